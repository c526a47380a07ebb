#include "text/str_cat.h"

#include <utility>

#include "runtime/dispatch.h"

namespace vostrel {

void StrCat::wConcat(TData& record, std::uint16_t) {
  ByteString joined = TakeText(record, dFirst, First);
  const ByteString second = TakeText(record, dSecond, Second);
  // When the first part came from vResult it shares Result's storage. Letting
  // go of Result first leaves `joined` the only holder, so the append grows
  // it in place instead of copying the whole line on every entry.
  Result = ByteString();
  joined.append(second.view());
  Result = std::move(joined);
  ForwardText(record, eResult, Result);
}

void StrCat::wClear(TData&, std::uint16_t) { Result = ByteString(); }

void StrCat::vResult(TData& record, std::uint16_t) { SetText(record, Result); }

}  // namespace vostrel
