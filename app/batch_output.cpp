#include "app/batch_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "app/stop_signals.h"

namespace vostrel {

namespace {

// Streamed in pieces of this size: a table of ten million values is 50 MB.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// As the kernel counts: more links in a row than this is a loop.
constexpr int kMostLinks = 40;
// Tries at a temporary name nobody else uses, as mkstemp makes.
constexpr int kNameTries = 100;
constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string Reason(int error) { return std::strerror(error); }

// The file a name stands for: a symbolic link is followed to the file it
// names, which need not exist. Empty, with the error number, when the links
// cannot be read or go round in a loop.
std::filesystem::path FollowLinks(std::filesystem::path path, int& error) {
  for (int hops = 0; hops < kMostLinks; ++hops) {
    std::error_code code;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, code))) return path;
    const std::filesystem::path target = std::filesystem::read_symlink(path, code);
    if (code) {
      error = code.value();
      return {};
    }
    path = path.parent_path() / target;  // an absolute target replaces the whole
  }
  error = ELOOP;
  return {};
}

// A name for a new file in folder beside the file called name.
std::filesystem::path TemporaryName(const std::filesystem::path& folder, const std::string& name,
                                    std::random_device& random) {
  std::string suffix(6, '\0');
  for (char& letter : suffix) letter = kNameLetters[random() % kNameLetters.size()];
  return folder / ("." + name + ".vostrel-" + suffix);
}

}  // namespace

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::Close() noexcept {
  if (fd_ < 0) return 0;
  // Linux frees the descriptor even when close fails, so it is never retried.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

int WriteAll(int fd, std::string_view& bytes) noexcept {
  while (!bytes.empty()) {
    // A write that a signal cut short returns what it wrote, not EINTR.
    if (StopSignal() != 0) return EINTR;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0 || errno != EINTR) {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

BatchOutput::BatchOutput(std::string name) : name_(std::move(name)), direct_(name_ == "-") {}

BatchOutput::~BatchOutput() {
  if (temporary_.empty()) return;
  file_.Close();
  ::unlink(temporary_.c_str());
}

std::string BatchOutput::Prepare() {
  if (direct_) return {};
  const std::string cannot = "cannot write " + name_ + ": ";
  struct stat status {};
  if (::stat(name_.c_str(), &status) == 0) {
    existed_ = true;
    if (S_ISDIR(status.st_mode)) return cannot + Reason(EISDIR);
    if (!S_ISREG(status.st_mode)) {
      direct_ = true;
      return {};
    }
    // A file its owner made read-only is not replaced behind their back.
    if (::faccessat(AT_FDCWD, name_.c_str(), W_OK, AT_EACCESS) != 0) return cannot + Reason(errno);
  } else if (errno != ENOENT) {
    return cannot + Reason(errno);
  }

  int error = 0;
  const std::filesystem::path followed = FollowLinks(name_, error);
  if (followed.empty()) return cannot + Reason(error);
  std::error_code code;
  destination_ = std::filesystem::absolute(followed, code);
  if (code) return cannot + code.message();

  // Made with the old file's permissions from the start (the umask may take
  // some away until fchmod), so that the content is never more open than it was.
  const mode_t permissions = existed_ ? (status.st_mode & 07777) : 0666;
  const std::filesystem::path folder = destination_.parent_path();
  std::random_device random;
  for (int tries = 0; tries < kNameTries && !file_.Open(); ++tries) {
    const std::filesystem::path name = TemporaryName(folder, destination_.filename().string(), random);
    file_ = FileDescriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions & 0777));
    if (file_.Open()) {
      temporary_ = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (!file_.Open()) return cannot + "cannot create a temporary file in " + folder.string() + ": " + Reason(errno);
  if (existed_ && ::fchmod(file_.Get(), permissions) != 0)
    return cannot + "cannot keep its permissions: " + Reason(errno);
  return {};
}

int BatchOutput::Target(std::string& why) {
  if (!direct_) return file_.Get();
  if (name_ == "-") return STDOUT_FILENO;
  file_ = FileDescriptor(::open(name_.c_str(), O_WRONLY | O_CLOEXEC));
  if (!file_.Open()) why = "cannot open " + name_ + ": " + Reason(errno);
  return file_.Get();
}

std::string BatchOutput::Put(int fd, std::string_view bytes) {
  std::string_view rest = bytes;
  const int error = WriteAll(fd, rest);
  if (rest.size() < bytes.size()) touched_ = true;
  return error == 0 ? "" : "cannot write " + Shown() + ": " + Reason(error);
}

std::string BatchOutput::Deliver(std::string_view bytes) {
  std::string why;
  const int fd = Target(why);
  if (fd < 0) return why;
  return Commit(Put(fd, bytes));
}

std::string BatchOutput::DeliverFiles(std::span<const std::filesystem::path> sources) {
  // All are opened first: the destination is not touched for a source that is missing.
  std::vector<FileDescriptor> inputs;
  for (const std::filesystem::path& source : sources) {
    inputs.emplace_back(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!inputs.back().Open()) return "cannot read " + source.string() + ": " + Reason(errno);
  }
  std::string why;
  const int fd = Target(why);
  if (fd < 0) return why;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  // Put stops at a stop signal, so a copy cut short always has its reason.
  for (std::size_t i = 0; i < inputs.size() && why.empty(); ++i) {
    while (why.empty()) {
      const ssize_t got = ::read(inputs[i].Get(), buffer.get(), kChunk);
      if (got == 0) break;
      if (got > 0) {
        why = Put(fd, {buffer.get(), static_cast<std::size_t>(got)});
      } else if (errno != EINTR || StopSignal() != 0) {
        why = "cannot read " + sources[i].string() + ": " + Reason(errno);
      }
    }
  }
  return Commit(std::move(why));
}

std::string BatchOutput::Commit(std::string why) {
  if (const int error = file_.Close(); error != 0 && why.empty())
    why = "cannot write " + Shown() + ": " + Reason(error);
  if (!why.empty() || direct_) return why;
  if (StopSignal() != 0) return "stopped before " + name_ + " was replaced";
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return "cannot replace " + name_ + ": " + Reason(errno);
  temporary_.clear();
  return {};
}

std::string BatchOutput::Shown() const { return name_ == "-" ? "standard output" : name_; }

std::string BatchOutput::Outcome() const {
  if (direct_) return touched_ ? Shown() + " got only part of the output" : "nothing was written to " + Shown();
  return name_ + (existed_ ? " was left unchanged" : " was not created");
}

}  // namespace vostrel
