#include "text/str_cat.h"

#include <utility>

#include "runtime/dispatch.h"
#include "text/copy_short.h"

namespace vostrel {

// True when dFirst is linked to this element's own vResult: pulling it then
// gives Result as a text, once the network runs.
bool StrCat::FirstIsOwnResult() const noexcept {
  return dFirst.Routine == RoutineOf<&StrCat::vResult>() && dFirst.Target == this &&
         DispatchEnabled();
}

void StrCat::wConcat(TData& record, std::uint16_t) {
  // The first part linked to vResult is Result as it is now, without the
  // pull. Result is let go of before the append (not before the second
  // part is read, which may ask vResult too); that leaves `joined` the only
  // holder of the collected line, so the append grows it in place instead
  // of copying the whole line on every entry.
  const bool collecting = FirstIsOwnResult();
  ByteString joined = collecting ? Result : TakeText(record, dFirst, First);
  const ByteString second = TakeText(record, dSecond, Second);
  Result = ByteString();
  // A line collected anew takes the room of the last line cleared at once,
  // rather than growing step by step to it.
  if (collecting && joined.empty()) joined.reserve(clearedLength_);
  CopyShort(joined.Extend(second.size()), second.data(), second.size());
  Result = std::move(joined);
  ForwardText(record, eResult, Result);
}

void StrCat::wClear(TData&, std::uint16_t) {
  clearedLength_ = Result.size();
  Result = ByteString();
}

void StrCat::vResult(TData& record, std::uint16_t) { SetText(record, Result); }

}  // namespace vostrel
