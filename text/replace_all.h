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

// Where ReplaceAll replaces when nothing vetoes: the byte offsets of the
// occurrences, left to right and none overlapping, for up to kCapacity of them.
struct Occurrences {
  static constexpr std::size_t kCapacity = 16;
  std::size_t count = 0;
  std::size_t at[kCapacity];  // the first `count` are meaningful
};

// Finds the occurrences of pattern in text in one pass. False for an empty
// pattern and for more than kCapacity occurrences: `found` is then no list
// of them and must not be used.
bool FindOccurrences(std::string_view text, std::string_view pattern, Occurrences& found) noexcept;

// Makes `into` the text with the occurrences FindOccurrences found for a
// pattern of patternSize bytes replaced by substitute: what ReplaceAll gives
// without a veto; the text itself when there are none. The storage of `into`
// is written again when no other string holds it and it fits (Overwrite), so
// `into` must be another string than `text`, and substitute no bytes of it.
void ReplaceOccurrences(const ByteString& text, const Occurrences& found, std::size_t patternSize,
                        std::string_view substitute, ByteString& into);

// Makes `into` the text with every byte c replaced by substitute, as
// ReplaceOccurrences makes it from the occurrences FindOccurrences finds,
// in one pass and with no limit to their number, for a text of 16 to 64
// bytes: false for other texts, and `into` is left as it was. The same
// conditions on `into` and substitute hold.
bool ReplaceByteInShortText(const ByteString& text, char c, std::string_view substitute, ByteString& into);

}  // namespace vostrel
