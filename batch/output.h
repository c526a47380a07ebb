#pragma once

#include <sys/stat.h>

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
// permissions, and its owner and group where the tool may give them (a file
// that did not exist gets 0666 less the umask), but it is a new file: other
// hard links to the old one keep the old content. A symbolic link is
// followed: the file it names is replaced and the link stays. A file that
// another program holds under a lock (as the window holds its table while
// writing it) is left alone. There is no fsync: like a compiler's output,
// the file is made again by the next build, and the rename alone is what
// keeps readers from seeing half a file.
//
// Standard output, and a destination that is no regular file (a pipe, a
// terminal, /dev/null), are written directly, from the first byte after the
// run has succeeded. A link that stands for an open descriptor
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is never replaced: one of the
// tool's own descriptors is written itself, as "-" writes standard output,
// so that an appending or shared descriptor keeps what it held; another
// process's open file is added to.
class BatchOutput {
 public:
  explicit BatchOutput(std::string name);
  // Removes the temporary file unless the output was delivered.
  ~BatchOutput();
  // Removes it now, for an end that runs no destructor.
  void Discard() noexcept;
  BatchOutput(const BatchOutput&) = delete;
  BatchOutput& operator=(const BatchOutput&) = delete;

  // Before the run: checks that the output may be written, makes a file's
  // temporary file and opens a device, so that a run whose output has
  // nowhere to go does not start. Why not, else empty. Standard output
  // needs nothing.
  std::string Prepare();

  // After Prepare: whether the output goes to a terminal. (A pipe is opened
  // only at the end, as opening it waits for a reader; it is no terminal.)
  bool Terminal() const;

  // After a successful run: writes the bytes, or streams the files'
  // contents one after the other, and puts the output in place. Why that
  // failed, else empty. A stop signal that arrives before the output is in
  // place fails it.
  std::string Deliver(std::string_view bytes);
  std::string DeliverFiles(std::span<const std::filesystem::path> sources);

  // For the report of a failure: what became of the destination.
  std::string Outcome() const;

 private:
  // The three ways Prepare goes for a name other than "-"; why not, else empty.
  std::string UseDescriptor(int fd);
  std::string OpenInPlace(const struct stat& status);
  std::string MakeTemporary(const std::filesystem::path& followed, const struct stat& status);
  // Why no temporary file can be made beside followed, the name with links followed.
  std::string NoTemporary(const std::filesystem::path& followed, int error) const;
  // The descriptor the output goes to; the reason in why when there is none.
  int Target(std::string& why);
  // Writes bytes to fd; why that failed, else empty.
  std::string Put(int fd, std::string_view bytes);
  // Closes the output and, for a file, renames it into place.
  std::string Commit(std::string why);
  std::string Replace();
  std::string Shown() const;  // the destination's name in messages

  std::string name_;       // as given, for messages
  bool direct_;            // written in place: a descriptor, a pipe, a device
  int descriptor_;         // the tool's own descriptor that is written, else -1
  FileDescriptor folder_;  // the folder of the file written, links followed
  std::string leaf_;       // that file's name in folder_
  bool existed_ = false;   // the destination was there before
  std::string temporary_;  // the temporary file's name in folder_, until delivered
  FileDescriptor file_;    // the temporary file, or the destination opened in place
  bool touched_ = false;   // some bytes were written
};

}  // namespace vostrel
