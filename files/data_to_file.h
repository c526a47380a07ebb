#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/link.h"

namespace vostrel {

// Writes the event's value as one line (its text, carriage return, line
// feed) into the stream pulled from dStream, byte for byte, in one write.
class DataToFile final : public Element {
 public:
  // What ends each line it writes.
  static constexpr std::string_view kLineEnd = "\r\n";

  EventLink dStream;  // pulled without fallback
  // Null, when the line did not reach the file whole: the stream could not
  // open its file, or this or an earlier write through it failed.
  EventLink eFailed;

  void wPut(TData& record, std::uint16_t index);
};

}  // namespace vostrel
