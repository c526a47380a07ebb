#include "text/format_str.h"

#include <charconv>
#include <string>

#include "runtime/dispatch.h"
#include "text/replace_all.h"

namespace vostrel {

namespace {

// Stands for a "%%" of the mask while the placeholders are filled.
constexpr std::string_view kPercentMarker("\0", 1);
// Put in front of every inserted value, so that a placeholder directly
// followed by a value that begins with a digit still counts as ended.
constexpr std::string_view kValueMarker("\1", 1);

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Drops the value markers and turns the percent markers back into "%". Both
// markers are single bytes and neither replacement makes the other's marker,
// so one pass gives what the two replacements in turn would.
ByteString Unmark(const ByteString& text) {
  const std::string_view s = text.view();
  const auto isMarker = [](char c) { return c == kPercentMarker[0] || c == kValueMarker[0]; };
  std::size_t at = 0;
  while (at < s.size() && !isMarker(s[at])) ++at;
  if (at == s.size()) return text;
  ByteString result;
  result.reserve(s.size());
  std::size_t copied = 0;
  for (; at < s.size(); ++at) {
    if (!isMarker(s[at])) continue;
    result.append(s.substr(copied, at - copied));
    if (s[at] == kPercentMarker[0]) result.push_back('%');
    copied = at + 1;
  }
  result.append(s.substr(copied));
  return result;
}

}  // namespace

void FormatStr::SetArgCount(std::int32_t count) { args_.assign(count > 0 ? static_cast<std::size_t>(count) : 0, {}); }

void FormatStr::wFormat(TData& record, std::uint16_t) {
  ByteString s = ReplaceAll(Mask, "%%", kPercentMarker);
  for (std::size_t i = 1; i <= args_.size(); ++i) {
    char digits[24] = {'%'};
    const char* end = std::to_chars(digits + 1, digits + sizeof digits, i).ptr;
    const std::string_view placeholder(digits, static_cast<std::size_t>(end - digits));
    const ByteString value = TakeText(record, args_[i - 1], ByteString());
    // Filled only once the value is read: reading it may run this very
    // element again, which uses the buffer for its own values.
    substitute_.clear();
    substitute_.append(kValueMarker);
    substitute_.append(value.view());
    // "%1" of "%12" is not a placeholder: a digit right after it vetoes.
    const auto followedByDigit = [placeholder](std::string_view text, std::size_t at) {
      const std::size_t after = at + placeholder.size();
      return after < text.size() && IsDigit(text[after]);
    };
    s = ReplaceAll(s, placeholder, substitute_, followedByDigit);
  }
  Result = Unmark(s);
  ForwardText(record, eResult, Result);
}

}  // namespace vostrel
