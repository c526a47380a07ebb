#pragma once

#include <cstdint>

#include "runtime/link.h"
#include "text/take_read.h"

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

 private:
  // The text last made from the digits of an integer, held so that its
  // storage (and so its bytes) stays as it is, and what it was made from:
  // the integer, the fill (held, for its storage), the width and the mode.
  // None while empty.
  ByteString made_;
  std::int32_t madeNumber_ = 0;
  ByteString madeFill_;
  std::int32_t madeWidth_ = 0;
  std::int32_t madeMode_ = 0;
  // Writes the digits of the integers dText gives.
  LastDigits digits_;
};

}  // namespace vostrel
