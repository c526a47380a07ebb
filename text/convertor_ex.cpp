#include "text/convertor_ex.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>

#include "runtime/dispatch.h"
#include "text/copy_short.h"

namespace vostrel {

namespace {

// The digits of HexDigits written to end right before `end` (at most 15
// bytes before it, as 32 bits need 8 and the minimum is below 16). Gives
// their start.
char* PutHexDigits(std::uint32_t u, std::int32_t digits, char* end) noexcept {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // As many digits as u needs, at least the minimum and at least one; they
  // are written from the least significant up, zeros beyond u's own.
  const auto needed = static_cast<std::size_t>((std::bit_width(u) + 3) / 4);
  const std::size_t size = std::max(needed, static_cast<std::size_t>(std::max(digits & 0xF, 1)));
  char* const start = end - size;
  for (; end > start; u >>= 4U) *--end = kDigits[u & 0xFU];
  return start;
}

}  // namespace

ByteString HexDigits(std::uint32_t u, std::int32_t digits) {
  char buffer[16];
  const char* const start = PutHexDigits(u, digits, buffer + sizeof buffer);
  return ByteString(std::string_view(start, static_cast<std::size_t>(buffer + sizeof buffer - start)));
}

void ConvertorEx::wConvert(TData& record, std::uint16_t) {
  const std::int32_t value = TakeInteger(record, dValue, 0);
  // Text still in the storage of the text made for the same value and
  // minimum reads as the conversion: it is sent again as it is.
  if (value == madeValue_ && Digits == madeDigits_ && !made_.empty() && Text.SharesStorage(made_)) {
    ForwardText(record, eResult, Text);
    return;
  }
  // A negative value is written as its 32-bit two's complement.
  char buffer[16];
  const char* const start = PutHexDigits(static_cast<std::uint32_t>(value), Digits, buffer + sizeof buffer);
  const std::string_view digits(start, static_cast<std::size_t>(buffer + sizeof buffer - start));
  // Neighbouring values of a table are often the same: the text of the last
  // one is sent again, in its own storage, when it reads the same.
  SetUnlessSame(Text, digits);
  made_ = Text;
  madeValue_ = value;
  madeDigits_ = Digits;
  ForwardText(record, eResult, Text);
}

}  // namespace vostrel
