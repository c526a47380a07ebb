#include "text/convertor_ex.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "runtime/dispatch.h"

namespace vostrel {

ByteString HexDigits(std::uint32_t u, std::int32_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // As many digits as u needs, at least the minimum and at least one; they
  // are written from the least significant up, zeros beyond u's own.
  const auto needed = static_cast<std::size_t>((std::bit_width(u) + 3) / 4);
  const std::size_t size = std::max(needed, static_cast<std::size_t>(std::max(digits & 0xF, 1)));
  char* out = nullptr;
  ByteString text = ByteString::ForOverwrite(size, out);
  for (std::size_t at = size; at > 0; u >>= 4U) out[--at] = kDigits[u & 0xFU];
  return text;
}

void ConvertorEx::wConvert(TData& record, std::uint16_t) {
  const std::int32_t value = TakeInteger(record, dValue, 0);
  // A negative value is written as its 32-bit two's complement.
  Text = HexDigits(static_cast<std::uint32_t>(value), Digits);
  ForwardText(record, eResult, Text);
}

}  // namespace vostrel
