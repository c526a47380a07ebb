#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/link.h"

namespace vostrel {

// Joins two texts and keeps the result. With dFirst linked to its own
// vResult, every wConcat appends its second part to what was collected so
// far: the table's line collector, which stays linear in the entries.
class StrCat final : public Element {
 public:
  ByteString First;   // default of dFirst
  ByteString Second;  // default of dSecond
  // The last joined text.
  ByteString Result;

  EventLink dFirst;
  EventLink dSecond;
  EventLink eResult;

  void wConcat(TData& record, std::uint16_t index);
  void wClear(TData& record, std::uint16_t index);
  void vResult(TData& record, std::uint16_t index);

 private:
  bool FirstIsOwnResult() const noexcept;
  // The length of Result when it was last cleared: the room a collected
  // line is likely to need again.
  std::size_t clearedLength_ = 0;
};

}  // namespace vostrel
