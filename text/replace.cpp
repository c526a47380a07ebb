#include "text/replace.h"

#include <algorithm>
#include <utility>

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// Texts and patterns up to this length are held for their occurrences, and
// results up to this length as the spare. A bound keeps the hold cheap for a
// text that its owner would otherwise grow in place: it then copies at most
// this many bytes.
constexpr std::size_t kHeldLength = 256;
// The longest wait between holds of texts that did not come again.
constexpr int kLongestWait = 63;

}  // namespace

void Replace::wReplace(TData& record, std::uint16_t) {
  // The last result, once the text to work on takes its place: when nothing
  // else holds it any more, the new result is written into its storage.
  ByteString last = std::exchange(Text, TakeText(record, dText, ByteString()));
  const ByteString pattern = TakeText(record, dPattern, Pattern);
  const ByteString substitute = TakeText(record, dSubstitute, Substitute);
  // An empty text is sent as it is, without asking dSkip anything.
  if (!Text.empty()) {
    if (dSkip.Connected()) {
      Text = ReplaceAll(Text, pattern, substitute, [this](std::string_view, std::size_t) { return PullInteger(dSkip) != 0; });
    } else {
      // Asking an unconnected dSkip gives 0 every time: no veto at all.
      // A last result still held by whoever received it becomes the spare,
      // and the spare, which that holder has let go of by the next pass as
      // a rule, is written into instead.
      if (last.use_count() > 1 && last.size() <= kHeldLength) std::swap(last, spare_);
      ReplaceUnvetoed(pattern, substitute, last);
      Text = std::move(last);
    }
  }
  ForwardText(record, eResult, Text);
}

// `into` made Text with every occurrence of pattern replaced. The occurrences
// of the text and pattern of the last call are used again when both are the
// very strings of that call (the formula and the name of X come so on every
// value).
void Replace::ReplaceUnvetoed(const ByteString& pattern, std::string_view substitute, ByteString& into) {
  if (pattern.empty()) {
    into = Text;
    return;
  }
  if (!Text.SharesStorage(foundText_) || !pattern.SharesStorage(foundPattern_)) {
    if (!foundText_.empty()) {
      holdBackoff_ = static_cast<std::uint8_t>(std::min(2 * holdBackoff_ + 1, kLongestWait));
      holdWait_ = holdBackoff_;
    }
    foundText_.clear();
    foundPattern_.clear();
    // A text that is not to be held needs no list of its occurrences.
    if (holdWait_ > 0 && pattern.size() == 1 && ReplaceByteInShortText(Text, pattern[0], substitute, into)) {
      --holdWait_;
      return;
    }
    if (!FindOccurrences(Text, pattern, found_)) {
      into = ReplaceAll(Text, pattern, substitute);
      return;
    }
    // A string held nowhere else cannot come again.
    if (holdWait_ > 0) {
      --holdWait_;
    } else if (Text.use_count() > 1 && Text.size() <= kHeldLength && pattern.size() <= kHeldLength) {
      foundText_ = Text;
      foundPattern_ = pattern;
    }
  } else {
    holdBackoff_ = 0;
  }
  ReplaceOccurrences(Text, found_, pattern.size(), substitute, into);
}

}  // namespace vostrel
