#pragma once

#include <cstdint>
#include <string>

#include "runtime/link.h"

namespace vostrel {

// Writes the event's value as one line (its text, carriage return, line
// feed) into the stream pulled from dStream, byte for byte.
class DataToFile final : public Element {
 public:
  EventLink dStream;  // pulled without fallback

  void wPut(TData& record, std::uint16_t index);

 private:
  // The line with its break, assembled here so that it goes out in a single
  // write; kept between calls so that its storage is reused.
  std::string line_;
};

}  // namespace vostrel
