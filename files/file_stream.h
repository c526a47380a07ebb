#pragma once

#include <cstdint>
#include <memory>

#include "runtime/link.h"
#include "runtime/stream.h"

namespace vostrel {

class FileHandleStream;

// Opens and closes one file and lends the open file to others as a stream
// value. While the file is open others may read it but not write it: the
// stream holds an advisory lock (exclusive for writing, shared for reading),
// which programs that lock their writes respect. A file opened for writing
// that could not be opened, or that did not take every write whole (a full
// disk), or whose closing failed, or whose name no longer led to it when it
// was closed (another program renamed a file over it, or removed it), reads
// as failed through vFailed until the next wOpen.
class FileStream final : public Element {
 public:
  enum : std::uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

  ByteString FileName;  // default of dFileName
  // 0 read an existing file; 1 write (the file always ends where the last
  // write ended); 2 read and write; any other value reads.
  std::uint8_t Mode = Read;
  // For a program whose written files nobody reads until they are closed
  // (the batch tool's, in its private folder): a file opened for writing
  // from then on takes its lines after the first in blocks, written into
  // room reserved on the disk beforehand. A full disk or a file-size limit
  // still fails the line that would fail written at once; only the file on
  // disk lags behind the lines taken until it is closed.
  bool GatherLines = false;

  EventLink dFileName;
  EventLink eOpened;  // after every wOpen: the stream, or a stream value holding none

  FileStream();
  ~FileStream() override;

  void wOpen(TData& record, std::uint16_t index);
  void wClose(TData& record, std::uint16_t index);
  // The open stream, or a null value when none is held.
  void vStream(TData& record, std::uint16_t index);
  // The integer 1 when the file opened last for writing has failed, also
  // after wClose; else 0.
  void vFailed(TData& record, std::uint16_t index);

 private:
  // Destroyed (closing the file) by the next wOpen, by wClose and with the element.
  std::unique_ptr<FileHandleStream> stream_;
  bool closedFailed_ = false;  // the failure of the stream wClose closed
};

}  // namespace vostrel
