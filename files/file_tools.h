#pragma once

#include <cstdint>

#include "runtime/link.h"

namespace vostrel {

// Deletes files: for good, by name or wildcard mask, or into the trash.
class FileTools final : public Element {
 public:
  // Non-zero: delete for good; zero: move to the trash.
  std::uint8_t Permanent = 0;
  ByteString FileName;  // default of dFileName

  EventLink dFileName;  // a name or a mask with "*" and "?"; for the trash, names separated by ";"
  EventLink eDeleted;   // a null value, when afterwards no file of that name exists

  void wDelete(TData& record, std::uint16_t index);
};

}  // namespace vostrel
