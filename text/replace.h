#pragma once

#include <cstdint>

#include "runtime/link.h"

namespace vostrel {

// Replaces every occurrence of one text in another; a connected dSkip may
// spare single occurrences.
class Replace final : public Element {
 public:
  ByteString Pattern;     // default of dPattern
  ByteString Substitute;  // default of dSubstitute
  // The text being worked on, then the last result.
  ByteString Text;

  EventLink dText;  // no default
  EventLink dPattern;
  EventLink dSubstitute;
  EventLink dSkip;  // pulled once per occurrence found: non-zero leaves it
  EventLink eResult;

  void wReplace(TData& record, std::uint16_t index);
};

}  // namespace vostrel
