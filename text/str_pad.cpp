#include "text/str_pad.h"

#include <cstring>
#include <string>
#include <utility>

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// Writes count bytes of fill repeated from its start: ("ab", 5) is "ababa".
char* PutRepeated(char* out, std::string_view fill, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = fill[i % fill.size()];
  return out + count;
}

// text widened to width as the mode says, into `into`; a text already as
// wide or wider comes back unchanged, never cut. A widened text is exactly
// width bytes long: for both sides, each side gets half the shortfall
// rounded up and the surplus byte of an odd shortfall is cut from the
// right-hand end.
void PadText(const ByteString& text, std::string_view fill, std::int32_t width, std::int32_t mode, ByteString& into) {
  if (fill.empty()) fill = " ";
  const std::int64_t shortfall = std::int64_t{width} - static_cast<std::int64_t>(text.size());
  if (shortfall <= 0 || mode < 0 || mode > 3) {
    into = text;
    return;
  }
  const auto n = static_cast<std::size_t>(shortfall);
  char* out = nullptr;
  ByteString result = ByteString::ForOverwrite(static_cast<std::size_t>(width), out);
  const auto putText = [&text](char* at) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at + text.size();
  };
  switch (mode) {
    case 0:
      putText(PutRepeated(out, fill, n));
      break;
    case 1:
      PutRepeated(putText(out), fill, n);
      break;
    default: {
      const std::size_t side = (n + 1) / 2;
      char* right = putText(PutRepeated(out, fill, side));
      // The right-hand side, reversed for mode 3, keeps its first n - side bytes.
      for (std::size_t i = 0; i < n - side; ++i) {
        const std::size_t at = mode == 3 ? side - 1 - i : i;
        right[i] = fill[at % fill.size()];
      }
      break;
    }
  }
  into = std::move(result);
}

}  // namespace

void StrPad::wPad(TData& record, std::uint16_t) {
  const ByteString text = TakeText(record, dText, Text);
  const ByteString fill = TakeText(record, dFill, Fill);
  const std::int32_t width = TakeInteger(record, dLength, Length);
  PadText(text, fill, width, Mode, Result);
  ForwardText(record, eResult, Result);
}

}  // namespace vostrel
