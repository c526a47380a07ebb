#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/link.h"
#include "text/replace_all.h"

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

 private:
  void ReplaceUnvetoed(const ByteString& pattern, std::string_view substitute, ByteString& into);
  // The occurrences last found without a veto, and the text and pattern they
  // were found for, held so that their storage (and so their bytes) stays as
  // it is: a text and pattern that share it have the same occurrences. Both
  // empty when found_ describes nothing.
  ByteString foundText_;
  ByteString foundPattern_;
  Occurrences found_;
  // A held text that does not come again is a hold that did not pay: the
  // next hold waits until holdWait_ more texts have been searched, a wait of
  // holdBackoff_ texts that doubles with each such miss (up to a bound) and
  // is back to none once a hold pays. A hint, never a proof.
  std::uint8_t holdWait_ = 0;
  std::uint8_t holdBackoff_ = 0;
  // A result of an earlier pass, kept for its storage: a new result is
  // written into it when nothing else holds it any more.
  ByteString spare_;
};

}  // namespace vostrel
