#include "files/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "files/file_name.h"
#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// An open file; or, when the file could not be opened, a stream whose writes
// do nothing and whose content reads as empty.
class FileHandleStream final : public Stream {
 public:
  // cutAtEachWrite: every write sets the end of the file where it ended.
  FileHandleStream(int fd, bool cutAtEachWrite) : fd_(fd), cut_(cutAtEachWrite) {}
  FileHandleStream(const FileHandleStream&) = delete;
  FileHandleStream& operator=(const FileHandleStream&) = delete;
  // Closing the file also releases its lock.
  ~FileHandleStream() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void Write(const char* bytes, std::size_t size) override {
    if (fd_ < 0) return;
    while (size > 0) {
      const ssize_t written = ::write(fd_, bytes, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;  // a full disk or an I/O error: the rest is lost
      bytes += written;
      size -= static_cast<std::size_t>(written);
      position_ += written;
    }
    // Once cut, the file ends where the last write ended: writes only ever
    // extend it, and nobody else writes while we hold the write lock. So
    // only the first write (over a possibly longer old content) cuts.
    if (cut_ && !cutDone_) {
      int result = 0;
      while ((result = ::ftruncate(fd_, position_)) != 0 && errno == EINTR) {
      }
      cutDone_ = result == 0;
    }
  }

  std::string ReadAll() override {
    std::string content;
    if (fd_ < 0) return content;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return {};  // not open for reading
      if (got == 0) return content;
      content.append(buffer, static_cast<std::size_t>(got));
      offset += got;
    }
  }

 private:
  int fd_;
  bool cut_;
  bool cutDone_ = false;
  off_t position_ = 0;  // writing starts at the beginning
};

// Opens a regular file with the flags given and takes the advisory lock that
// stands for "others may read, nobody else may write": exclusive when
// writing, shared when only reading, so that two writers, or a writer and a
// reader that both lock, exclude each other as the share mode would. A file
// already locked that way counts as one that cannot be opened. Gives -1 on
// any failure. Folders, pipes and devices are refused; opening does not
// wait for a pipe's other end.
int OpenLocked(const std::string& name, int flags, int lock) {
  const int fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, lock | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<Stream> OpenStream(std::string_view text, std::uint8_t mode) {
  const std::optional<std::string> name = FileNameOf(text);
  switch (mode) {
    case FileStream::Write:
      // Created when missing; an existing file keeps its content until the
      // first write cuts it.
      return std::make_unique<FileHandleStream>(name ? OpenLocked(*name, O_WRONLY | O_CREAT, LOCK_EX) : -1, true);
    case FileStream::ReadWrite:
      return std::make_unique<FileHandleStream>(name ? OpenLocked(*name, O_RDWR | O_CREAT, LOCK_EX) : -1, false);
    default: {
      const int fd = name ? OpenLocked(*name, O_RDONLY, LOCK_SH) : -1;
      if (fd < 0) return nullptr;
      return std::make_unique<FileHandleStream>(fd, false);
    }
  }
}

}  // namespace

void FileStream::wOpen(TData& record, std::uint16_t) {
  stream_.reset();
  const ByteString name = TakeText(record, dFileName, FileName);
  stream_ = OpenStream(name.view(), Mode);
  ForwardStream(record, eOpened, stream_.get());
}

void FileStream::wClose(TData&, std::uint16_t) { stream_.reset(); }

void FileStream::vStream(TData& record, std::uint16_t) {
  if (stream_) {
    SetStream(record, stream_.get());
  } else {
    SetNull(record);
  }
}

}  // namespace vostrel
