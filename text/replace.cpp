#include "text/replace.h"

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// Texts and patterns up to this length are held for their occurrences. A
// bound keeps the hold cheap for a text that its owner would otherwise grow
// in place: it then copies at most this many bytes.
constexpr std::size_t kHeldLength = 256;

}  // namespace

void Replace::wReplace(TData& record, std::uint16_t) {
  Text = TakeText(record, dText, ByteString());
  const ByteString pattern = TakeText(record, dPattern, Pattern);
  const ByteString substitute = TakeText(record, dSubstitute, Substitute);
  // An empty text is sent as it is, without asking dSkip anything.
  if (!Text.empty()) {
    if (dSkip.Connected()) {
      Text = ReplaceAll(Text, pattern, substitute, [this](std::string_view, std::size_t) { return PullInteger(dSkip) != 0; });
    } else {
      // Asking an unconnected dSkip gives 0 every time: no veto at all.
      Text = ReplaceUnvetoed(pattern, substitute);
    }
  }
  ForwardText(record, eResult, Text);
}

// Text with every occurrence of pattern replaced. The occurrences of the text
// and pattern of the last call are used again when both are the very strings
// of that call (the formula and the name of X come so on every value).
ByteString Replace::ReplaceUnvetoed(const ByteString& pattern, std::string_view substitute) {
  if (pattern.empty()) return Text;
  if (!Text.SharesStorage(foundText_) || !pattern.SharesStorage(foundPattern_)) {
    foundText_.clear();
    foundPattern_.clear();
    if (!FindOccurrences(Text, pattern, found_)) return ReplaceAll(Text, pattern, substitute);
    // A text new on every call is not worth holding, and a string held
    // nowhere else cannot come again.
    const auto bytes = reinterpret_cast<std::uintptr_t>(Text.data());
    const bool again = bytes == lastBytes_;
    lastBytes_ = bytes;
    if (again && Text.use_count() > 1 && Text.size() <= kHeldLength && pattern.size() <= kHeldLength) {
      foundText_ = Text;
      foundPattern_ = pattern;
    }
  }
  return ReplaceOccurrences(Text, found_, pattern.size(), substitute);
}

}  // namespace vostrel
