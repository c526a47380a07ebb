/*
 * Cuts a text into the lines held in lines_, then forwards the one at a requested index.
 */
#include "text/str_list.h"

#include "runtime/dispatch.h"

namespace vostrel {

void StrList::SetLines(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
      lines_.emplace_back(text.substr(start));
      break;
    }
    lines_.emplace_back(text.substr(start, cr - start));
    start = cr + 1;
    // Only here is a line feed dropped: "a\n\rb" gives "a\n" and "b".
    if (start < text.size() && text[start] == '\n') ++start;
  }
}

void StrList::wGetLine(TData& record, std::uint16_t) {
  const std::int32_t i = TakeInteger(record, dIndex, 0);
  const bool inside = i >= 0 && static_cast<std::size_t>(i) < lines_.size();
  // Outside the list an empty line is still sent; LineIndex -1 tells it from a stored empty one.
  Line = inside ? lines_[static_cast<std::size_t>(i)] : ByteString();
  LineIndex = inside ? i : -1;
  ForwardText(record, eLine, Line);
}

}  // namespace vostrel
