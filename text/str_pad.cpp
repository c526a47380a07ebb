#include "text/str_pad.h"

#include <string>

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// fill repeated from its start and cut to exactly count bytes: ("ab", 5) is "ababa".
std::string Repeat(std::string_view fill, std::size_t count) {
  std::string result;
  result.reserve(count + fill.size());
  while (result.size() < count) result.append(fill);
  result.resize(count);
  return result;
}

// text widened to width as the mode says; a text already as wide or wider
// comes back unchanged, never cut.
ByteString PadText(const ByteString& text, std::string_view fill, std::int32_t width, std::int32_t mode) {
  if (fill.empty()) fill = " ";
  const std::int64_t shortfall = std::int64_t{width} - static_cast<std::int64_t>(text.size());
  if (shortfall <= 0 || mode < 0 || mode > 3) return text;
  const auto n = static_cast<std::size_t>(shortfall);

  std::string result;
  switch (mode) {
    case 0:
      result = Repeat(fill, n);
      result.append(text.view());
      break;
    case 1:
      result = text.str();
      result.append(Repeat(fill, n));
      break;
    default: {
      // Both sides get half the shortfall rounded up; for an odd shortfall
      // the surplus byte is cut from the right-hand end.
      const std::string side = Repeat(fill, (n + 1) / 2);
      result = side;
      result.append(text.view());
      if (mode == 3) {
        result.append(side.rbegin(), side.rend());
      } else {
        result.append(side);
      }
      result.resize(static_cast<std::size_t>(width));
      break;
    }
  }
  return ByteString(result);
}

}  // namespace

void StrPad::wPad(TData& record, std::uint16_t) {
  Result = TakeText(record, dText, Text);
  const ByteString fill = TakeText(record, dFill, Fill);
  const std::int32_t width = TakeInteger(record, dLength, Length);
  Result = PadText(Result, fill, width, Mode);
  ForwardText(record, eResult, Result);
}

}  // namespace vostrel
