#include "text/convertor_ex.h"

#include "runtime/dispatch.h"

namespace vostrel {

ByteString HexDigits(std::uint32_t u, std::int32_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Eight digits hold any 32-bit value and the minimum is at most 15.
  char buffer[16];
  std::size_t first = sizeof buffer;
  std::int32_t left = digits & 0xF;
  do {
    buffer[--first] = kDigits[u & 0xFU];
    --left;
    u >>= 4U;
  } while (u != 0 || left > 0);
  return ByteString(std::string_view(buffer + first, sizeof buffer - first));
}

void ConvertorEx::wConvert(TData& record, std::uint16_t) {
  const std::int32_t value = TakeInteger(record, dValue, 0);
  // A negative value is written as its 32-bit two's complement.
  Text = HexDigits(static_cast<std::uint32_t>(value), Digits);
  ForwardText(record, eResult, Text);
}

}  // namespace vostrel
