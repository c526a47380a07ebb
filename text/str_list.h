#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/link.h"

namespace vostrel {

// Holds a list of lines and sends the line at an index.
class StrList final : public Element {
 public:
  // The index last asked for, or -1 when it lay outside the list.
  std::int32_t LineIndex = -1;
  // The line last sent.
  ByteString Line;

  EventLink dIndex;  // default 0
  EventLink eLine;

  // Replaces all lines by those of text, cut at each carriage return; a line
  // feed right after it belongs to the break. A final break adds no empty line.
  void SetLines(std::string_view text);
  std::size_t LineCount() const noexcept { return lines_.size(); }

  void wGetLine(TData& record, std::uint16_t index);

 private:
  std::vector<ByteString> lines_;
};

}  // namespace vostrel
