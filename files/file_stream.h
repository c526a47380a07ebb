#pragma once

#include <cstdint>
#include <memory>

#include "runtime/link.h"
#include "runtime/stream.h"

namespace vostrel {

// Opens and closes one file and lends the open file to others as a stream
// value. While the file is open others may read it but not write it: the
// stream holds an advisory lock (exclusive for writing, shared for reading),
// which programs that lock their writes respect.
class FileStream final : public Element {
 public:
  enum : std::uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

  ByteString FileName;  // default of dFileName
  // 0 read an existing file; 1 write (the file always ends where the last
  // write ended); 2 read and write; any other value reads.
  std::uint8_t Mode = Read;

  EventLink dFileName;
  EventLink eOpened;  // after every wOpen: the stream, or a stream value holding none

  void wOpen(TData& record, std::uint16_t index);
  void wClose(TData& record, std::uint16_t index);
  // The open stream, or a null value when none is held.
  void vStream(TData& record, std::uint16_t index);

 private:
  // Destroyed (closing the file) by the next wOpen, by wClose and with the element.
  std::unique_ptr<Stream> stream_;
};

}  // namespace vostrel
