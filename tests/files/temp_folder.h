/*
 * Gives each test a directory of its own to fill, inspect and make undeletable. Names passed in
 * are resolved against one root path, so tests work with short relative names. Protection takes
 * one of two routes, permissions or the immutable flag, and the destructor undoes both before it
 * deletes the tree.
 */
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vostrel::testing {

// A fresh folder under the system's temporary folder, removed with all it
// holds (read-only or not) when the test ends.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running at the same time apart, the counter the folders
    // within one process.
    root_ = std::filesystem::temp_directory_path() /
            ("vostrel-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // Flags go first: neither an immutable file nor an entry of an immutable folder can be
    // removed, even by root.
    for (const std::string& path : locked_) SetImmutable(path, false);
    std::error_code error;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, error);
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      // The iterator yields a folder before descending into it, so access is restored in time for
      // the next increment.
      if (it->is_directory()) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, error);
    }
    std::filesystem::remove_all(root_, error);
  }

  std::string Path(const std::string& name = "") const { return name.empty() ? root_.string() : (root_ / name).string(); }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  void MakeFolder(const std::string& name) const { std::filesystem::create_directories(Path(name)); }
  // A missing file reads as "", just like an empty one; Exists tells them apart.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  // The names of the entries of a folder, sorted.
  std::vector<std::string> List(const std::string& folder = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(folder))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Makes a folder's entries impossible to add or remove (an immutable file
  // impossible to delete). Permissions stop everybody but root; root needs
  // the immutable flag. False when neither works here.
  bool Protect(const std::string& name) {
    const std::string path = Path(name);
    if (::geteuid() != 0) {
      // Deleting a file needs write permission on its folder, not on the file, so permissions
      // cannot protect a single file.
      if (!std::filesystem::is_directory(path)) return false;
      std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      return true;
    }
    if (!SetImmutable(path, true)) return false;
    // Only flagged paths are recorded; changed permissions are found again by the destructor's
    // walk.
    locked_.push_back(path);
    return true;
  }

 private:
  static bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      // The flags are written back as a whole, so the others must be carried over.
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path root_;
  std::vector<std::string> locked_;
};

}  // namespace vostrel::testing
