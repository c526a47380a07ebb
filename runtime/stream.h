#pragma once

#include <cstddef>
#include <string>

namespace vostrel {

// An open file lent through a value record of kind KindStream.
class Stream {
 public:
  virtual ~Stream() = default;
  // Writes the bytes at the current position and advances.
  virtual void Write(const char* bytes, std::size_t size) = 0;
  // The whole content from its start to its end; empty when it cannot be read.
  virtual std::string ReadAll() = 0;
};

}  // namespace vostrel
