#pragma once

#include <cstddef>
#include <cstring>

namespace vostrel {

// Copies a few bytes: the stretches and values of the text elements are
// mostly shorter than a word, so two overlapping moves of a fixed width beat
// a loop or a library call; longer runs go to memcpy.
[[gnu::always_inline]] inline void CopyShort(char* out, const char* from, std::size_t size) noexcept {
  if (size >= 8) {
    if (size > 16) {
      std::memcpy(out, from, size);
      return;
    }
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
