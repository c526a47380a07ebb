#pragma once

#include <cstdint>

#include "runtime/link.h"

namespace vostrel {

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
};

}  // namespace vostrel
