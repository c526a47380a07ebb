#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/byte_string.h"

namespace vostrel {

// Copies a few bytes: the stretches and values of the text elements are
// mostly shorter than a formula line, so overlapping moves of a fixed width
// (16 bytes at a time up to 64) beat a loop or a library call; longer runs
// go to memcpy.
[[gnu::always_inline]] inline void CopyShort(char* out, const char* from, std::size_t size) noexcept {
  if (size > 16) {
    if (size > 64) {
      std::memcpy(out, from, size);
      return;
    }
    // The first 16 and 32 bytes, then the last 32 and 16: together every
    // byte of 17 to 64, the moves overlapping where the size is shorter.
    std::memcpy(out, from, 16);
    if (size > 32) {
      std::memcpy(out + 16, from + 16, 16);
      std::memcpy(out + size - 32, from + size - 32, 16);
    }
    std::memcpy(out + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    out[0] = from[0];
    out[size / 2] = from[size / 2];
    out[size - 1] = from[size - 1];
  }
}

// True when the `size` bytes at a and at b are the same, for the few bytes
// of a number's text: overlapping compares of a fixed width, as CopyShort
// moves them; longer runs go to memcmp.
[[gnu::always_inline]] inline bool SameShort(const char* a, const char* b, std::size_t size) noexcept {
  const auto same = [a, b](std::size_t at, auto width) {
    decltype(width) x;
    decltype(width) y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
  };
  if (size > 16) return std::memcmp(a, b, size) == 0;
  if (size >= 8) return same(0, std::uint64_t{}) && same(size - 8, std::uint64_t{});
  if (size >= 4) return same(0, std::uint32_t{}) && same(size - 4, std::uint32_t{});
  if (size > 0) return a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1];
  return true;
}

// Makes `into` read as text. Where it already does, it keeps its storage:
// a result that comes again goes out again in the storage it went in before.
[[gnu::always_inline]] inline void SetUnlessSame(ByteString& into, std::string_view text) {
  if (into.size() != text.size() || !SameShort(into.data(), text.data(), text.size())) into = ByteString(text);
}

}  // namespace vostrel
