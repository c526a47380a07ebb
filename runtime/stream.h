#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vostrel {

// An open file lent through a value record of kind KindStream.
class Stream {
 public:
  virtual ~Stream() = default;
  // Writes the bytes at the current position and advances.
  virtual void Write(const char* bytes, std::size_t size) = 0;
  // Writes text and then end as one write: a line and its break, without
  // first joining them into a copy of the line.
  virtual void WriteLine(std::string_view text, std::string_view end) {
    std::string line;
    line.reserve(text.size() + end.size());
    line.append(text).append(end);
    Write(line.data(), line.size());
  }
  // True once the stream could not take what it was given: the file could
  // not be opened, or a write did not reach it whole. Nothing is written
  // after that, so the file never holds a later line without an earlier one.
  virtual bool Failed() const { return false; }
  // The whole content from its start to its end; empty when it cannot be read.
  virtual std::string ReadAll() = 0;
};

}  // namespace vostrel
