#pragma once

#include <cstdint>

#include "runtime/data.h"
#include "runtime/dispatch.h"
#include "runtime/link.h"

namespace vostrel {

// Holds one value for others to pull.
class Memory final : public Element {
 public:
  const TData& Default() const noexcept { return default_; }
  // Also becomes the stored value. Only the value itself is kept: a chain
  // behind it belongs to whoever built it.
  void SetDefault(const TData& value);

  // A copy of the stored value: what the reader does to it stays with the reader.
  void vValue(TData& record, std::uint16_t index);

 private:
  static PullRoute TextPullRoute(void* target, std::uint16_t index);
  static const bool routeKnown_;
  TData default_;
  TData stored_;
};

}  // namespace vostrel
