#include "text/replace_all.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/copy_short.h"

namespace vostrel {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Up to this many candidate places a plain loop finds a byte sooner than the
// library's search, whose set-up costs more than the few compares.
constexpr std::size_t kShortSearch = 16;

// The first place from `from` to `last` (both included, from <= last) that
// holds byte c, or kNone.
inline std::size_t FindByte(std::string_view s, char c, std::size_t from, std::size_t last) noexcept {
  if (last - from < kShortSearch) {
    for (; from <= last; ++from)
      if (s[from] == c) return from;
    return kNone;
  }
  const void* hit = std::memchr(s.data() + from, c, last - from + 1);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : kNone;
}

// The first occurrence of a pattern (not empty) in s at or after `from`, or
// kNone, as std::string_view::find gives it. The patterns are a few bytes
// long, so after the first byte is found the rest is compared here rather
// than by a library call for every candidate.
inline std::size_t Find(std::string_view s, std::string_view pattern, std::size_t from) noexcept {
  const std::size_t n = pattern.size();
  if (n > s.size()) return kNone;
  const std::size_t last = s.size() - n;  // the last place an occurrence can start
  while (from <= last) {
    from = FindByte(s, pattern[0], from, last);
    if (from == kNone) break;
    std::size_t i = 1;
    while (i < n && s[from + i] == pattern[i]) ++i;
    if (i == n) return from;
    ++from;
  }
  return kNone;
}

// Without a veto every occurrence is replaced, so the result's length is
// known after one search and the result is written straight into place: the
// path for texts with more occurrences than a fixed list holds.
ByteString ReplaceEvery(std::string_view s, std::size_t first, std::string_view pattern, std::string_view substitute) {
  std::size_t occurrences = 0;
  for (std::size_t at = first; at != kNone; at = Find(s, pattern, at + pattern.size())) ++occurrences;
  char* out = nullptr;
  ByteString result = ByteString::ForOverwrite(s.size() - occurrences * pattern.size() + occurrences * substitute.size(), out);
  const auto put = [&out](std::string_view piece) {
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  std::size_t copied = 0;
  for (std::size_t at = first; at != kNone; at = Find(s, pattern, copied)) {
    put(s.substr(copied, at - copied));
    put(substitute);
    copied = at + pattern.size();
  }
  put(s.substr(copied));
  return result;
}

}  // namespace

namespace {

#if defined(__SSE2__)
// The places of the 16 bytes from p + from that hold the byte of needle.
inline unsigned Hits(const char* p, std::size_t from, __m128i needle) noexcept {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, needle)));
}

// The places of the `size` bytes at p (16 to 64 of them) that hold byte c,
// as a set of bits: up to four compares see every place, the later ones
// overlapping the earlier where the size is shorter.
inline std::uint64_t PlacesOf(const char* p, std::size_t size, char c) noexcept {
  const __m128i needle = _mm_set1_epi8(c);
  std::uint64_t places = Hits(p, 0, needle) | std::uint64_t{Hits(p, size - 16, needle)} << (size - 16);
  if (size > 32) {
    places |= std::uint64_t{Hits(p, 16, needle)} << 16 | std::uint64_t{Hits(p, size - 32, needle)} << (size - 32);
  }
  return places;
}
#endif

// Calls `visit` with every place from 0 to last (included) that holds byte
// c, in increasing order, while it returns true. False when it stopped.
template <class Visit>
bool VisitByte(std::string_view s, char c, std::size_t last, Visit visit) {
  const char* const p = s.data();
  const std::size_t size = last + 1;  // the bytes looked at
  std::size_t at = 0;
#if defined(__SSE2__)
  if (size >= 16) {
    if (size <= 64) {
      for (std::uint64_t places = PlacesOf(p, size, c); places != 0; places &= places - 1)
        if (!visit(static_cast<std::size_t>(std::countr_zero(places)))) return false;
      return true;
    }
    // Sixteen bytes per compare; the last block overlaps the one before it
    // and drops the places already seen.
    const __m128i needle = _mm_set1_epi8(c);
    const auto visitAll = [&visit](unsigned mask, std::size_t from) {
      for (; mask != 0; mask &= mask - 1)
        if (!visit(from + static_cast<std::size_t>(std::countr_zero(mask)))) return false;
      return true;
    };
    for (; at + 16 <= size; at += 16)
      if (!visitAll(Hits(p, at, needle), at)) return false;
    if (at < size) {
      const std::size_t from = size - 16;
      if (!visitAll(Hits(p, from, needle) & (0xFFFFU << (at - from)), from)) return false;
    }
    return true;
  }
#endif
  for (; at < size; ++at)
    if (p[at] == c && !visit(at)) return false;
  return true;
}

// Every place that holds byte c is an occurrence of it, and no two overlap.
// The count is kept here and stored once.
bool FindByteOccurrences(std::string_view text, char c, Occurrences& found) noexcept {
  std::size_t count = 0;
  const bool listed = VisitByte(text, c, text.size() - 1, [&found, &count](std::size_t at) {
    if (count == Occurrences::kCapacity) return false;
    found.at[count++] = at;
    return true;
  });
  found.count = count;
  return listed;
}

// The candidates are the places of the pattern's first byte, seen in one
// pass; a candidate inside the last occurrence found is passed over, so the
// occurrences are the ones the search from left to right finds. For a
// pattern of two bytes or more, no longer than the text.
[[gnu::noinline]] bool FindLongerOccurrences(std::string_view text, std::string_view pattern, Occurrences& found) noexcept {
  const std::size_t n = pattern.size();
  std::size_t next = 0;  // the first place an occurrence may start
  return VisitByte(text, pattern[0], text.size() - n, [&](std::size_t at) {
    if (at < next) return true;
    for (std::size_t i = 1; i < n; ++i)
      if (text[at + i] != pattern[i]) return true;
    if (found.count == Occurrences::kCapacity) return false;
    found.at[found.count++] = at;
    next = at + n;
    return true;
  });
}

}  // namespace

bool FindOccurrences(std::string_view text, std::string_view pattern, Occurrences& found) noexcept {
  found.count = 0;
  if (pattern.empty()) return false;
  if (pattern.size() > text.size()) return true;
  if (pattern.size() == 1) return FindByteOccurrences(text, pattern[0], found);
  return FindLongerOccurrences(text, pattern, found);
}

void ReplaceOccurrences(const ByteString& text, const Occurrences& found, std::size_t patternSize,
                        std::string_view substitute, ByteString& into) {
  if (found.count == 0) {
    into = text;
    return;
  }
  const std::string_view s = text.view();
  char* out = nullptr;
  into.Overwrite(s.size() - found.count * patternSize + found.count * substitute.size(), out);
  std::size_t copied = 0;
  for (std::size_t i = 0; i < found.count; ++i) {
    const std::size_t at = found.at[i];
    CopyShort(out, s.data() + copied, at - copied);
    out += at - copied;
    CopyShort(out, substitute.data(), substitute.size());
    out += substitute.size();
    copied = at + patternSize;
  }
  CopyShort(out, s.data() + copied, s.size() - copied);
}

bool ReplaceByteInShortText(const ByteString& text, char c, std::string_view substitute, ByteString& into) {
#if defined(__SSE2__)
  const std::string_view s = text.view();
  if (s.size() < 16 || s.size() > 64) return false;
  std::uint64_t places = PlacesOf(s.data(), s.size(), c);
  if (places == 0) {
    into = text;
    return true;
  }
  const auto count = static_cast<std::size_t>(std::popcount(places));
  char* out = nullptr;
  into.Overwrite(s.size() - count + count * substitute.size(), out);
  // The places come in increasing order, each within the text, so no
  // stretch between them is longer than the text.
  const auto stretch = [&out, &s](std::size_t from, std::size_t to) {
    if (to < from || to - from > 64) __builtin_unreachable();
    CopyShort(out, s.data() + from, to - from);
    out += to - from;
  };
  std::size_t copied = 0;
  for (; places != 0; places &= places - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(places));
    stretch(copied, at);
    CopyShort(out, substitute.data(), substitute.size());
    out += substitute.size();
    copied = at + 1;
  }
  stretch(copied, s.size());
  return true;
#else
  static_cast<void>(text);
  static_cast<void>(c);
  static_cast<void>(substitute);
  static_cast<void>(into);
  return false;
#endif
}

ByteString ReplaceAll(const ByteString& text, std::string_view pattern, std::string_view substitute,
                      const ReplaceVeto& veto) {
  if (pattern.empty()) return text;
  const std::string_view s = text.view();
  if (!veto) {
    Occurrences found;
    if (FindOccurrences(s, pattern, found)) {
      ByteString result;
      ReplaceOccurrences(text, found, pattern.size(), substitute, result);
      return result;
    }
    return ReplaceEvery(s, found.at[0], pattern, substitute);
  }
  std::size_t at = Find(s, pattern, 0);
  if (at == kNone) return text;

  // The result is assembled from the untouched stretches and the substitutes
  // rather than edited in place, which would move the tail once per occurrence.
  ByteString result;
  // Room for the text and the growth of four substitutes, so that the usual
  // result is assembled without moving it; more occurrences grow it as usual.
  const std::size_t growth = substitute.size() > pattern.size() ? substitute.size() - pattern.size() : 0;
  result.reserve(s.size() + 4 * growth);
  std::size_t copied = 0;
  while (at != kNone) {
    if (veto(s, at)) {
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
