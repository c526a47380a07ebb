#pragma once

#include <cstdint>

#include "runtime/link.h"

namespace vostrel {

// Widens a text to a width with a repeated fill text: the table's DEC
// entries are decimal numbers filled with "0" on the left.
class StrPad final : public Element {
 public:
  // 0 fill on the left, 1 on the right, 2 on both sides, 3 on both sides with
  // the right-hand fill reversed; any other value leaves the text unchanged.
  std::int32_t Mode = 0;
  ByteString Text;          // default of dText
  ByteString Fill;          // default of dFill
  std::int32_t Length = 0;  // default of dLength
  // The last result.
  ByteString Result;

  EventLink dText;
  EventLink dFill;  // an empty fill counts as one space
  EventLink dLength;
  EventLink eResult;

  void wPad(TData& record, std::uint16_t index);
};

}  // namespace vostrel
