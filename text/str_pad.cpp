#include "text/str_pad.h"

#include <string_view>
#include <utility>

#include "runtime/dispatch.h"
#include "text/copy_short.h"
#include "text/take_read.h"

namespace vostrel {

namespace {

// Writes count bytes of fill repeated from its start: ("ab", 5) is "ababa".
[[gnu::always_inline]] inline char* PutRepeated(char* out, std::string_view fill, std::size_t count) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = fill[from];
    if (++from == fill.size()) from = 0;
  }
  return out + count;
}

// Writes text widened by a shortfall of n bytes as mode 0 to 3 says, into
// room for text.size() + n bytes at `out`. For both sides, each side gets
// half the shortfall rounded up and the surplus byte of an odd shortfall is
// cut from the right-hand end.
[[gnu::always_inline]] inline void PutPadded(std::string_view text, std::string_view fill, std::size_t n, std::int32_t mode, char* out) {
  const auto putText = [&text](char* at) {
    CopyShort(at, text.data(), text.size());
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
}

// Widths up to this are padded on the stack first, so that a result that
// reads as the last one keeps the last one's storage.
constexpr std::int32_t kShortWidth = 32;

// text widened to width as the mode says, into `into`; a text already as
// wide or wider comes back unchanged, never cut. A widened text is exactly
// width bytes long.
void PadText(const TakenText& text, std::string_view fill, std::int32_t width, std::int32_t mode, ByteString& into) {
  if (fill.empty()) fill = " ";
  if (width <= 0 || text.size() >= static_cast<std::size_t>(width) || mode < 0 || mode > 3) {
    // Unchanged: the very string read, or the digits as TakeText gives them.
    if (text.Digits()) {
      SetUnlessSame(into, text.view());
    } else {
      into = text.String();
    }
    return;
  }
  const std::size_t n = static_cast<std::size_t>(width) - text.size();
  if (width <= kShortWidth) {
    // The text is shorter than the width, so it fits the room on the stack.
    if (text.size() >= kShortWidth) __builtin_unreachable();
    // Neighbouring values of a table are often the same: the last result
    // is sent again, in its own storage, when the new one reads the same.
    char padded[kShortWidth];
    PutPadded(text.view(), fill, n, mode, padded);
    const std::string_view result(padded, static_cast<std::size_t>(width));
    SetUnlessSame(into, result);
    return;
  }
  char* out = nullptr;
  ByteString result = ByteString::ForOverwrite(static_cast<std::size_t>(width), out);
  PutPadded(text.view(), fill, n, mode, out);
  into = std::move(result);
}

}  // namespace

void StrPad::wPad(TData& record, std::uint16_t) {
  TakenText text;
  text.Take(record, dText, Text, &digits_);
  const ByteString fill = TakeText(record, dFill, Fill);
  const std::int32_t width = TakeInteger(record, dLength, Length);
  // Result still in the storage of the text made from the same integer,
  // fill, width and mode reads as the padding of them: it is sent again as
  // it is.
  const bool digits = text.Digits();
  if (!digits || made_.empty() || !Result.SharesStorage(made_) || text.Number() != madeNumber_ ||
      !fill.SharesStorage(madeFill_) || width != madeWidth_ || Mode != madeMode_) {
    PadText(text, fill, width, Mode, Result);
    if (digits) {
      made_ = Result;
      madeNumber_ = text.Number();
      madeFill_ = fill;
      madeWidth_ = width;
      madeMode_ = Mode;
    } else {
      made_.clear();
    }
  }
  ForwardText(record, eResult, Result);
}

}  // namespace vostrel
