#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "runtime/byte_string.h"

namespace vostrel {

// Asked once for each occurrence found: true leaves the occurrence at byte
// offset `at` of `text` as it is. From `at` on, `text` reads exactly as the
// partly replaced text does, so a look at what follows the occurrence is
// a look at the text being worked on.
using ReplaceVeto = std::function<bool(std::string_view text, std::size_t at)>;

// Replaces the occurrences of pattern in text, left to right. Inserted text is
// never searched again; after a vetoed occurrence the search goes on one byte
// further, so overlapping occurrences are still found. An empty pattern
// replaces nothing. Linear in the length of the text and the result.
ByteString ReplaceAll(const ByteString& text, std::string_view pattern, std::string_view substitute,
                      const ReplaceVeto& veto = {});

}  // namespace vostrel
