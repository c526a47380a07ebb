#include "text/replace.h"

#include "runtime/dispatch.h"
#include "text/replace_all.h"

namespace vostrel {

void Replace::wReplace(TData& record, std::uint16_t) {
  Text = TakeText(record, dText, ByteString());
  const ByteString pattern = TakeText(record, dPattern, Pattern);
  const ByteString substitute = TakeText(record, dSubstitute, Substitute);
  // An empty text is sent as it is, without asking dSkip anything.
  if (!Text.empty()) {
    // Asking an unconnected dSkip gives 0 every time: no veto at all.
    ReplaceVeto skip;
    if (dSkip.Connected()) skip = [this](std::string_view, std::size_t) { return PullInteger(dSkip) != 0; };
    Text = ReplaceAll(Text, pattern, substitute, skip);
  }
  ForwardText(record, eResult, Text);
}

}  // namespace vostrel
