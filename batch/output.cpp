#include "batch/output.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "batch/stop_signals.h"

namespace vostrel {

namespace {

// Streamed in pieces of this size: a table of ten million values is 50 MB.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// As the kernel counts: more links in a row than this is a loop.
constexpr int kMostLinks = 40;
// Tries at a temporary name nobody else uses, as mkstemp makes.
constexpr int kNameTries = 100;
constexpr const char* kLockedByAnother = "it is locked by another program";
constexpr const char* kNoCurrentFolder = "the current folder no longer exists";
constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string Reason(int error) { return std::strerror(error); }

// Where a name leads: the folder that holds the file written, and the
// file's name in it. Symbolic links are followed, each folder on the way as
// the system resolves it, except a link on procfs: that one stands for an
// open file (a descriptor, of this process or another), not for a name.
struct Place {
  FileDescriptor Folder;
  std::filesystem::path Path;  // the name, links followed
  std::string Leaf;
  bool OnProcfs = false;
  bool DescriptorLink = false;
};

bool IsOnProcfs(int folder) {
  struct statfs kind {};
  return ::fstatfs(folder, &kind) == 0 && kind.f_type == PROC_SUPER_MAGIC;
}

std::optional<std::string> ReadLink(int folder, const std::string& leaf) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folder, leaf.c_str(), target.data(), target.size());
  if (length < 0) return std::nullopt;
  if (static_cast<std::size_t>(length) >= target.size()) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// Not open, with the error number, when a folder on the way cannot be
// opened (the place says which), a link cannot be read or the links go
// round in a loop (no place at all).
Place Locate(std::filesystem::path path, int& error) {
  for (int hops = 0; hops < kMostLinks; ++hops) {
    Place place;
    place.Path = path;
    place.Leaf = path.filename().string();
    const std::filesystem::path parent = path.parent_path();
    place.Folder = FileDescriptor(::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!place.Folder.Open()) {
      error = errno;
      return place;
    }
    place.OnProcfs = IsOnProcfs(place.Folder.Get());
    struct stat status {};
    if (::fstatat(place.Folder.Get(), place.Leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode))
      return place;
    if (place.OnProcfs) {
      place.DescriptorLink = true;
      return place;
    }
    const std::optional<std::string> target = ReadLink(place.Folder.Get(), place.Leaf);
    if (!target) {
      error = errno;
      return {};
    }
    path = parent / *target;  // an absolute target replaces the whole
  }
  error = ELOOP;
  return {};
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The descriptor of this process that a link stands for, when its folder is
// this process's own list of descriptors (/dev/fd may lead to either list).
std::optional<int> OwnDescriptor(int folder, std::string_view leaf) {
  int fd = -1;
  const auto [end, problem] = std::from_chars(leaf.data(), leaf.data() + leaf.size(), fd);
  if (problem != std::errc() || end != leaf.data() + leaf.size() || fd < 0) return std::nullopt;
  struct stat listed {};
  if (::fstat(folder, &listed) != 0) return std::nullopt;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat ours {};
    if (::stat(own, &ours) == 0 && SameFile(ours, listed)) return fd;
  }
  return std::nullopt;
}

// Asks for the lock another program holds while it writes the file (the
// window holds its table so): true, with the lock held until held goes,
// unless somebody holds a lock on it. A file that cannot be opened to ask
// counts as free, as the window counts it.
bool LockFree(int folder, const std::string& leaf, FileDescriptor& held) {
  held = FileDescriptor(::openat(folder, leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  return !held.Open() || ::flock(held.Get(), LOCK_EX | LOCK_NB) == 0;
}

// The new file gets the old one's owner and group where the process may:
// root both, an owner a group of their own. Else the tool's user stays the
// owner; that is no reason to fail.
void KeepOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
}

// The longest start of name that takes at most room bytes, cut before a
// UTF-8 character, not inside one.
std::string_view Shortened(std::string_view name, std::size_t room) {
  if (name.size() <= room) return name;
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// A name for a new file in folder beside the file called name. Part of the
// name is left out where the whole would be longer than the folder allows.
std::string TemporaryName(int folder, std::string_view name, std::random_device& random) {
  constexpr std::string_view kMark = ".vostrel-";
  constexpr std::size_t kRandomLetters = 6;
  long most = ::fpathconf(folder, _PC_NAME_MAX);
  if (most <= 0) most = 255;
  const std::size_t added = 1 + kMark.size() + kRandomLetters;
  const std::size_t room = static_cast<std::size_t>(most) > added ? static_cast<std::size_t>(most) - added : 0;
  std::string temporary = "." + std::string(Shortened(name, room)) + std::string(kMark);
  for (std::size_t i = 0; i < kRandomLetters; ++i) temporary += kNameLetters[random() % kNameLetters.size()];
  return temporary;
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

BatchOutput::BatchOutput(std::string name)
    : name_(std::move(name)), direct_(name_ == "-"), descriptor_(direct_ ? STDOUT_FILENO : -1) {}

BatchOutput::~BatchOutput() { Discard(); }

void BatchOutput::Discard() noexcept {
  if (temporary_.empty()) return;
  file_.Close();
  ::unlinkat(folder_.Get(), temporary_.c_str(), 0);
  temporary_.clear();
}

std::string BatchOutput::Prepare() {
  if (descriptor_ >= 0) return {};
  const std::string cannot = "cannot write " + name_ + ": ";
  struct stat status {};
  if (::stat(name_.c_str(), &status) == 0) {
    existed_ = true;
    if (S_ISDIR(status.st_mode)) return cannot + Reason(EISDIR);
  } else if (errno != ENOENT) {
    return cannot + Reason(errno);
  }
  int error = 0;
  Place place = Locate(name_, error);
  if (!place.Folder.Open()) return place.Path.empty() ? cannot + Reason(error) : NoTemporary(place.Path, error);
  folder_ = std::move(place.Folder);
  leaf_ = std::move(place.Leaf);
  if (place.DescriptorLink) {
    if (const std::optional<int> own = OwnDescriptor(folder_.Get(), leaf_)) return UseDescriptor(*own);
  }
  // Nothing on procfs is replaced: it is no folder of files.
  if (place.OnProcfs || (existed_ && !S_ISREG(status.st_mode))) return OpenInPlace(status);
  return MakeTemporary(place.Path, status);
}

std::string BatchOutput::UseDescriptor(int fd) {
  direct_ = true;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY)
    return "cannot write " + name_ + ": " + Reason(EBADF);
  descriptor_ = fd;
  return {};
}

std::string BatchOutput::OpenInPlace(const struct stat& status) {
  direct_ = true;
  if (existed_ && S_ISFIFO(status.st_mode)) return {};  // opening waits for a reader: done at the end
  // Another process's open file is added to: what it holds stays.
  const int append = existed_ && S_ISREG(status.st_mode) ? O_APPEND : 0;
  // Not waiting for a device to come ready, then written as standard output is.
  file_ = FileDescriptor(::openat(folder_.Get(), leaf_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | append));
  if (!file_.Open() || ::fcntl(file_.Get(), F_SETFL, ::fcntl(file_.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
    return "cannot write " + name_ + ": " + Reason(errno);
  return {};
}

std::string BatchOutput::MakeTemporary(const std::filesystem::path& followed, const struct stat& status) {
  const std::string cannot = "cannot write " + name_ + ": ";
  if (existed_) {
    // A file its owner made read-only is not replaced behind their back.
    if (::faccessat(folder_.Get(), leaf_.c_str(), W_OK, AT_EACCESS) != 0) return cannot + Reason(errno);
    FileDescriptor asked;
    if (!LockFree(folder_.Get(), leaf_, asked)) return cannot + kLockedByAnother;
  }
  // Made with the old file's permissions from the start (the umask may take
  // some away until fchmod), so that the content is never more open than it was.
  const mode_t permissions = existed_ ? (status.st_mode & 07777) : 0666;
  std::random_device random;
  for (int tries = 0; tries < kNameTries && !file_.Open(); ++tries) {
    const std::string name = TemporaryName(folder_.Get(), leaf_, random);
    file_ = FileDescriptor(
        ::openat(folder_.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions & 0777));
    if (file_.Open()) {
      temporary_ = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (!file_.Open()) return NoTemporary(followed, errno);
  if (!existed_) return {};
  // Before fchmod: a change of owner clears the set-user and set-group bits.
  KeepOwner(file_.Get(), status);
  if (::fchmod(file_.Get(), permissions) != 0) return cannot + "cannot keep its permissions: " + Reason(errno);
  return {};
}

std::string BatchOutput::NoTemporary(const std::filesystem::path& followed, int error) const {
  const std::string cannot = "cannot write " + name_ + ": ";
  std::error_code code;
  const std::filesystem::path destination = std::filesystem::absolute(followed, code);
  if (code)
    return cannot + (code == std::errc::no_such_file_or_directory ? std::string(kNoCurrentFolder) : code.message());
  return cannot + "cannot create a temporary file in " + destination.parent_path().string() + ": " + Reason(error);
}

bool BatchOutput::Terminal() const {
  const int fd = descriptor_ >= 0 ? descriptor_ : (direct_ ? file_.Get() : -1);
  return fd >= 0 && ::isatty(fd) == 1;
}

int BatchOutput::Target(std::string& why) {
  if (descriptor_ >= 0) return descriptor_;
  if (direct_ && !file_.Open()) {
    file_ = FileDescriptor(::openat(folder_.Get(), leaf_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!file_.Open()) why = "cannot open " + name_ + ": " + Reason(errno);
  }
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
  if (why = Replace(); !why.empty()) return why;
  temporary_.clear();
  return {};
}

// The lock taken to ask is held across the rename, so that no other
// program can take the old file in between.
std::string BatchOutput::Replace() {
  FileDescriptor held;
  if (!LockFree(folder_.Get(), leaf_, held)) return "cannot replace " + name_ + ": " + kLockedByAnother;
  if (::renameat(folder_.Get(), temporary_.c_str(), folder_.Get(), leaf_.c_str()) != 0)
    return "cannot replace " + name_ + ": " + Reason(errno);
  return {};
}

std::string BatchOutput::Shown() const { return name_ == "-" ? "standard output" : name_; }

std::string BatchOutput::Outcome() const {
  if (direct_) return touched_ ? Shown() + " got only part of the output" : "nothing was written to " + Shown();
  return name_ + (existed_ ? " was left unchanged" : " was not created");
}

}  // namespace vostrel
