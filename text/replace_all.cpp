#include "text/replace_all.h"

namespace vostrel {

ByteString ReplaceAll(const ByteString& text, std::string_view pattern, std::string_view substitute,
                      const ReplaceVeto& veto) {
  if (pattern.empty()) return text;
  const std::string_view s = text.view();
  std::size_t at = s.find(pattern);
  if (at == std::string_view::npos) return text;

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
      at = s.find(pattern, at + 1);
      continue;
    }
    result.append(s.substr(copied, at - copied));
    result.append(substitute);
    copied = at + pattern.size();
    at = s.find(pattern, copied);
  }
  result.append(s.substr(copied));
  return result;
}

}  // namespace vostrel
