#pragma once

#include <cstdint>

#include "runtime/link.h"

namespace vostrel {

// u as uppercase hexadecimal, most significant digit first, at least as many
// digits as the low four bits of `digits` say and never fewer than u needs.
ByteString HexDigits(std::uint32_t u, std::int32_t digits);

// Writes an integer as uppercase hexadecimal with at least Digits digits:
// the table's HEX entries.
class ConvertorEx final : public Element {
 public:
  // Minimum number of digits; only its low four bits count (0 to 15).
  std::int32_t Digits = 0;
  // The text of the last conversion.
  ByteString Text;

  EventLink dValue;   // the number; unconnected, the event's own value is used
  EventLink eResult;  // the hexadecimal text

  void wConvert(TData& record, std::uint16_t index);

 private:
  // The text last made, held so that its storage (and so its bytes) stays
  // as it is, and the value and minimum it was made for (none while empty).
  ByteString made_;
  std::int32_t madeValue_ = 0;
  std::int32_t madeDigits_ = 0;
};

}  // namespace vostrel
