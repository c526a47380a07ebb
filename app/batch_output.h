#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vostrel {

// An open descriptor, closed when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;

  int Get() const noexcept { return fd_; }
  bool Open() const noexcept { return fd_ >= 0; }
  // Closes now; the error number of a failed close (a write-back failure),
  // else 0.
  int Close() noexcept;

 private:
  int fd_ = -1;
};

// Writes all of bytes; 0, or the error number of the failed write, with
// bytes left on what was not written. Once a stop signal has arrived it
// fails with EINTR; any other interruption is taken up again. (A signal
// that arrives just before a write that then blocks is seen when that write
// returns.)
int WriteAll(int fd, std::string_view& bytes) noexcept;

// Where the batch tool's output goes: a file, or standard output ("-").
// Nothing reaches it unless the run succeeded.
//
// A file is written to a fresh temporary file in its own folder and renamed
// over it once complete, so that no reader ever sees it half-written and a
// failure leaves it exactly as it was. The new file keeps the old one's
// permissions (a file that did not exist gets 0666 less the umask), but it
// is a new file: its owner is the tool's user and other hard links to the
// old one keep the old content. A symbolic link is followed: the file it
// names is replaced and the link stays. There is no fsync: like a
// compiler's output, the file is made again by the next build, and the
// rename alone is what keeps readers from seeing half a file.
//
// Standard output, and a destination that is no regular file (a pipe, a
// terminal, /dev/null), are written directly, from the first byte after the
// run has succeeded.
class BatchOutput {
 public:
  explicit BatchOutput(std::string name);
  // Removes the temporary file unless the output was delivered.
  ~BatchOutput();
  BatchOutput(const BatchOutput&) = delete;
  BatchOutput& operator=(const BatchOutput&) = delete;

  // Before the run: checks that the file may be written and makes its
  // temporary file, so that a run whose output has nowhere to go does not
  // start. Why not, else empty. Standard output needs nothing.
  std::string Prepare();

  // After a successful run: writes the bytes, or streams the files'
  // contents one after the other, and puts the output in place. Why that
  // failed, else empty. A stop signal that arrives before the output is in
  // place fails it.
  std::string Deliver(std::string_view bytes);
  std::string DeliverFiles(std::span<const std::filesystem::path> sources);

  // For the report of a failure: what became of the destination.
  std::string Outcome() const;

 private:
  // The descriptor the output goes to; the reason in why when there is none.
  int Target(std::string& why);
  // Writes bytes to fd; why that failed, else empty.
  std::string Put(int fd, std::string_view bytes);
  // Closes the output and, for a file, renames it into place.
  std::string Commit(std::string why);
  std::string Shown() const;  // the destination's name in messages

  std::string name_;                   // as given, for messages
  bool direct_;                        // written in place: standard output, a pipe, a device
  std::filesystem::path destination_;  // the file that is replaced, links followed
  bool existed_ = false;               // the destination was there before
  std::filesystem::path temporary_;    // beside the destination, until delivered
  FileDescriptor file_;                // the temporary file, or the direct destination
  bool touched_ = false;               // some bytes were written
};

}  // namespace vostrel
