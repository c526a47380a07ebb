#pragma once

#include <cstdint>

#include "runtime/data.h"

namespace vostrel {

// The object behind a KindArray record: a lookup by one index.
class ArrayAccess {
 public:
  virtual ~ArrayAccess() = default;
  // index is a KindReal record; false when there is no such item.
  virtual bool Lookup(const TData& index, TData& result) = 0;
};

// The object behind a KindMatrix record: a lookup by two integers.
class MatrixAccess {
 public:
  virtual ~MatrixAccess() = default;
  // A null record when there is no such item.
  virtual TData Lookup(std::int32_t first, std::int32_t second) = 0;
};

}  // namespace vostrel
