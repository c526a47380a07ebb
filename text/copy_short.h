#pragma once

#include <cstddef>
#include <cstring>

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

}  // namespace vostrel
