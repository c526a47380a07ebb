#include "files/file_tools.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "files/file_name.h"
#include "runtime/dispatch.h"
#include "runtime/platform.h"

namespace vostrel {

namespace {

namespace fs = std::filesystem;

// "*" and "?" are the only wildcards of a mask: a "[" stands for itself, so
// "t[1].txt" never reaches "t1.txt". A mask holds no "\" (names are split
// there), so escaping "[" with it is safe.
std::string MaskPattern(std::string_view mask) {
  std::string pattern;
  for (char c : mask) {
    if (c == '[') pattern.push_back('\\');
    pattern.push_back(c);
  }
  return pattern;
}

// The regular files of folder whose names match mask, each as folder + name,
// in the order the folder lists them. A folder that cannot be listed gives none.
std::vector<std::string> MatchingFiles(const std::string& folder, std::string_view mask) {
  std::vector<std::string> found;
  const std::string pattern = MaskPattern(mask);
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
  for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    std::error_code kindError;
    if (!entries->is_regular_file(kindError)) continue;
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) found.push_back(folder + name);
  }
  return found;
}

// Deletes a file unless another program holds it under a lock: an open
// stream of this program or of another that locks its files the same way
// keeps its file, as an open file with no sharing of deletion does on other
// systems. The lock is held while the name goes, so no such program can take
// it in between. A file that cannot be opened to ask is deleted if the
// folder allows it.
bool DeleteUnlessHeld(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  const bool deleted = ::unlink(file.c_str()) == 0;
  if (fd >= 0) ::close(fd);
  return deleted;
}

// Splits after the last ":", "\" or "/". The folder part keeps that
// character; one that ends in ":" or "\" gets a "/" as well, since on this
// system both are ordinary characters of a folder's name. Gives the name as
// read here, folder part and name part joined ("d:x.txt" is "d:/x.txt"), so
// that the question whether it is gone is asked of the same file.
std::string DeleteForGood(const std::string& name) {
  const std::size_t split = name.find_last_of(":\\/");
  std::string folder = split == std::string::npos ? std::string() : name.substr(0, split + 1);
  const std::string_view mask = std::string_view(name).substr(folder.size());
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  // Collected first, then deleted in that order; the first failure ends it.
  for (const std::string& file : MatchingFiles(folder, mask)) {
    if (!DeleteUnlessHeld(file)) break;
  }
  return folder.append(mask);
}

void MoveToTrash(const std::string& names) {
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    if (end > start) Services().MoveToTrash(names.substr(start, end - start));
    start = end + 1;
  }
}

// True when name denotes an existing file that is not a folder.
bool FileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

void FileTools::wDelete(TData& record, std::uint16_t) {
  const std::optional<std::string> name = FileNameOf(TakeText(record, dFileName, FileName).view());
  std::string left;  // the name whose file must be gone
  if (name && Permanent != 0) {
    left = DeleteForGood(*name);
  } else if (name) {
    MoveToTrash(*name);
    left = *name;
  }
  if (!name || !FileExists(left)) ForwardNull(record, eDeleted);
}

}  // namespace vostrel
