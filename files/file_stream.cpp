#include "files/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "files/file_name.h"
#include "runtime/dispatch.h"

namespace vostrel {

// An open file; or, when the file could not be opened, a stream whose writes
// do nothing and whose content reads as empty. A writing stream notices
// every failed open, failed or short write and failed cut: from then on it is
// failed and writes nothing more.
class FileHandleStream final : public Stream {
 public:
  // cutAtEachWrite: every write sets the end of the file where it ended.
  // writing: a file that could not be opened is a failure, not just a
  // missing file to read; and the name must still lead to the file written
  // when it is closed. name: what the file was opened by. gather: lines
  // after the first may be gathered into blocks (see Gather).
  FileHandleStream(int fd, bool cutAtEachWrite, bool writing, std::string name, bool gather = false)
      : fd_(fd),
        cut_(cutAtEachWrite),
        writing_(writing),
        gather_(gather),
        failed_(writing && fd < 0),
        name_(std::move(name)) {}
  FileHandleStream(const FileHandleStream&) = delete;
  FileHandleStream& operator=(const FileHandleStream&) = delete;
  // Closing the file also releases its lock.
  ~FileHandleStream() override { Close(); }

  void Write(const char* bytes, std::size_t size) override { WriteLine(std::string_view(bytes, size), {}); }

  void WriteLine(std::string_view text, std::string_view end) override {
    if (fd_ < 0 || failed_) return;
    if (gather_ && cutDone_ && Gather(text, end)) return;
    WriteNow(text, end);
  }

  bool Failed() const override { return failed_; }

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

  // Closes the file; a close that reports an error (a delayed write that
  // failed) fails the stream. So does a written file that its name no
  // longer leads to: another program renamed its own file over the name, or
  // removed the name, while we wrote. What the name shows then is not what
  // we wrote, and must not be reported or handed on as ours. This is looked
  // at while the lock is still held.
  void Close() {
    if (fd_ < 0) return;
    Flush();
    // Room set aside and not used goes back to the disk: the file already
    // ends here, and cutting it there gives that room up.
    if (reservedEnd_ > position_) {
      while (::ftruncate(fd_, position_) != 0 && errno == EINTR) {
      }
    }
    if (writing_ && !failed_ && !NameLeadsHere()) failed_ = true;
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) failed_ = true;
  }

 private:
  // Writes text and end at once.
  void WriteNow(std::string_view text, std::string_view end) {
    iovec pieces[2] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>(end.data()), end.size()}};
    iovec* piece = pieces;
    int count = 2;
    while (count > 0) {
      if (piece->iov_len == 0) {
        ++piece;
        --count;
        continue;
      }
      const ssize_t written = ::writev(fd_, piece, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {  // a full disk, a file-size limit or an I/O error
        failed_ = true;
        return;
      }
      position_ += written;
      // A short write leaves the rest of the pieces for the next round.
      for (auto left = static_cast<std::size_t>(written); left > 0;) {
        const std::size_t taken = std::min(left, piece->iov_len);
        piece->iov_base = static_cast<char*>(piece->iov_base) + taken;
        piece->iov_len -= taken;
        left -= taken;
        if (piece->iov_len == 0 && left > 0) {
          ++piece;
          --count;
        }
      }
    }
    // Once cut, the file ends where the last write ended: writes only ever
    // extend it, and nobody else writes while we hold the write lock. So
    // only the first write (over a possibly longer old content) cuts.
    if (cut_ && !cutDone_) {
      int result = 0;
      while ((result = ::ftruncate(fd_, position_)) != 0 && errno == EINTR) {
      }
      cutDone_ = result == 0;
      failed_ = !cutDone_;
    }
  }

  // A gathered line is taken only where the disk has room reserved for it,
  // so that it cannot fail when its block is written: a line that would
  // fail, fails when it comes, as it would written at once. Where no more
  // room can be reserved (a full disk, a file-size limit, a file system
  // that reserves none), the block is written and gathering ends: from then
  // on each line is written at once, and fails where it would. True when
  // the line was taken or the stream has failed.
  bool Gather(std::string_view text, std::string_view end) {
    const std::size_t size = text.size() + end.size();
    if (gathered_.size() + size > kBlock) {
      Flush();
      if (failed_) return true;
    }
    const off_t next = position_ + static_cast<off_t>(gathered_.size());
    if (next + static_cast<off_t>(size) > reservedEnd_) {
      const off_t length = static_cast<off_t>(std::max(size, kBlock));
      if (!Reserve(next, length)) {
        gather_ = false;
        Flush();
        return failed_;
      }
      reservedEnd_ = next + length;
    }
    if (gathered_.capacity() < kBlock) gathered_.reserve(kBlock);
    gathered_.append(text);
    gathered_.append(end);
    return true;
  }

  // Sets room aside on the disk for length bytes from offset, within the
  // file-size limit, which setting room aside does not look at.
  bool Reserve(off_t offset, off_t length) const {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    if (limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(offset + length) > limit.rlim_cur) return false;
    int result = 0;
    while ((result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, offset, length)) != 0 && errno == EINTR) {
    }
    return result == 0;
  }

  // Writes the gathered lines.
  void Flush() {
    if (gathered_.empty() || failed_) return;
    WriteNow(gathered_, {});
    gathered_.clear();
  }

  // The name still denotes the open file: same device and inode, and the
  // file is still linked into a folder.
  bool NameLeadsHere() const {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd_, &open) != 0 || open.st_nlink == 0) return false;
    if (::stat(name_.c_str(), &named) != 0) return false;
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  }

  // Gathered lines are written in blocks of this size at most, into room
  // reserved as much at a time: little enough that room set aside and not
  // yet used never takes much from other writers on a disk that is full.
  static constexpr std::size_t kBlock = 64 * 1024;

  int fd_;
  bool cut_;
  bool writing_;
  bool gather_;
  bool cutDone_ = false;
  bool failed_;
  std::string name_;
  off_t position_ = 0;  // writing starts at the beginning; what is written ends here
  std::string gathered_;  // lines taken, not yet written
  off_t reservedEnd_ = 0;  // the disk has room reserved up to here
};

namespace {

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

std::unique_ptr<FileHandleStream> OpenStream(std::string_view text, std::uint8_t mode, bool gather) {
  const std::optional<std::string> name = FileNameOf(text);
  switch (mode) {
    case FileStream::Write:
      // Created when missing; an existing file keeps its content until the
      // first write cuts it.
      return std::make_unique<FileHandleStream>(name ? OpenLocked(*name, O_WRONLY | O_CREAT, LOCK_EX) : -1, true,
                                                true, name.value_or(std::string()), gather);
    case FileStream::ReadWrite:
      return std::make_unique<FileHandleStream>(name ? OpenLocked(*name, O_RDWR | O_CREAT, LOCK_EX) : -1, false,
                                                true, name.value_or(std::string()));
    default: {
      const int fd = name ? OpenLocked(*name, O_RDONLY, LOCK_SH) : -1;
      if (fd < 0) return nullptr;
      return std::make_unique<FileHandleStream>(fd, false, false, *name);
    }
  }
}

}  // namespace

FileStream::FileStream() = default;

FileStream::~FileStream() = default;

void FileStream::wOpen(TData& record, std::uint16_t) {
  stream_.reset();
  closedFailed_ = false;
  const ByteString name = TakeText(record, dFileName, FileName);
  stream_ = OpenStream(name.view(), Mode, GatherLines);
  ForwardStream(record, eOpened, stream_.get());
}

void FileStream::wClose(TData&, std::uint16_t) {
  if (!stream_) return;
  stream_->Close();
  closedFailed_ = stream_->Failed();
  stream_.reset();
}

void FileStream::vFailed(TData& record, std::uint16_t) {
  SetInteger(record, (stream_ ? stream_->Failed() : closedFailed_) ? 1 : 0);
}

void FileStream::vStream(TData& record, std::uint16_t) {
  if (stream_) {
    SetStream(record, stream_.get());
  } else {
    SetNull(record);
  }
}

}  // namespace vostrel
