#include "text/replace_all.h"

#include <cstring>

namespace vostrel {

namespace {

// The first occurrence of a pattern (not empty) in s at or after `from`, or
// npos, as std::string_view::find gives it. The patterns are a few bytes
// long, so after the first byte is found the rest is compared here rather
// than by a library call for every candidate.
std::size_t Find(std::string_view s, std::string_view pattern, std::size_t from) noexcept {
  const std::size_t n = pattern.size();
  if (n > s.size()) return std::string_view::npos;
  const std::size_t last = s.size() - n;  // the last place an occurrence can start
  while (from <= last) {
    const void* hit = std::memchr(s.data() + from, pattern[0], last - from + 1);
    if (!hit) break;
    from = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
    std::size_t i = 1;
    while (i < n && s[from + i] == pattern[i]) ++i;
    if (i == n) return from;
    ++from;
  }
  return std::string_view::npos;
}

// Without a veto every occurrence is replaced, so the result's length is
// known after one search and the result is written straight into place.
ByteString ReplaceEvery(std::string_view s, std::size_t first, std::string_view pattern, std::string_view substitute) {
  std::size_t occurrences = 0;
  for (std::size_t at = first; at != std::string_view::npos; at = Find(s, pattern, at + pattern.size())) ++occurrences;
  char* out = nullptr;
  ByteString result = ByteString::ForOverwrite(s.size() - occurrences * pattern.size() + occurrences * substitute.size(), out);
  const auto put = [&out](std::string_view piece) {
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  std::size_t copied = 0;
  for (std::size_t at = first; at != std::string_view::npos; at = Find(s, pattern, copied)) {
    put(s.substr(copied, at - copied));
    put(substitute);
    copied = at + pattern.size();
  }
  put(s.substr(copied));
  return result;
}

}  // namespace

ByteString ReplaceAll(const ByteString& text, std::string_view pattern, std::string_view substitute,
                      const ReplaceVeto& veto) {
  if (pattern.empty()) return text;
  const std::string_view s = text.view();
  std::size_t at = Find(s, pattern, 0);
  if (at == std::string_view::npos) return text;
  if (!veto) return ReplaceEvery(s, at, pattern, substitute);

  // The result is assembled from the untouched stretches and the substitutes
  // rather than edited in place, which would move the tail once per occurrence.
  ByteString result;
  // Room for the text and the growth of four substitutes, so that the usual
  // result is assembled without moving it; more occurrences grow it as usual.
  const std::size_t growth = substitute.size() > pattern.size() ? substitute.size() - pattern.size() : 0;
  result.reserve(s.size() + 4 * growth);
  std::size_t copied = 0;
  while (at != std::string_view::npos) {
    if (veto && veto(s, at)) {
      at = Find(s, pattern, at + 1);
      continue;
    }
    result.append(s.substr(copied, at - copied));
    result.append(substitute);
    copied = at + pattern.size();
    at = Find(s, pattern, copied);
  }
  result.append(s.substr(copied));
  return result;
}

}  // namespace vostrel
