#include "files/win_exec.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "files/file_name.h"
#include "runtime/dispatch.h"
#include "runtime/interface_language.h"
#include "runtime/platform.h"

namespace vostrel {

std::string EnglishVersionOf(const std::string& name) {
  const std::string::size_type dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + ".en";
  return name.substr(0, dot) + ".en" + name.substr(dot);
}

namespace {

// The names to look for, best first: under an English interface a file the
// program installs in English too ("help.txt" beside "help.en.txt") is
// looked for in English first. Names the program installs nothing for
// ("table.txt", "temp.txt") are the user's own and go as they are.
std::vector<std::string> NamesToTry(const std::string& name, const std::filesystem::path& installed) {
  std::error_code error;
  const std::string english = EnglishVersionOf(name);
  if (!installed.empty() && !RussianInterface() && std::filesystem::is_regular_file(installed / english, error)) {
    return {english, name};
  }
  return {name};
}

// The file a bare name opens: in the current folder when it lies there,
// else the installed copy, else the name as it is. A name with a folder in
// it, an address and a name given with a working folder are left alone.
std::string Resolved(const std::string& file, const std::string& folder) {
  if (file.empty() || !folder.empty() || file.find_first_of("/\\:") != std::string::npos) return file;
  const std::optional<std::string> name = FileNameOf(file);
  if (!name) return file;
  const std::string data = Services().DataFolder();
  const std::filesystem::path installed = data.empty() ? std::filesystem::path() : std::filesystem::path(data);
  const std::vector<std::string> names = NamesToTry(*name, installed);
  std::error_code error;
  for (const std::string& here : names) {
    if (std::filesystem::exists(here, error)) return here;
  }
  if (installed.empty()) return file;
  for (const std::string& there : names) {
    const std::filesystem::path copy = installed / there;
    if (std::filesystem::is_regular_file(copy, error)) return copy.string();
  }
  return file;
}

// Creates the empty file a bare name names in the working folder (the
// current one when folder is empty), unless something of that name is there.
void CreateEmptyIfMissing(const std::string& file, const std::string& folder) {
  if (file.empty() || file.find_first_of("/\\:") != std::string::npos) return;
  const std::optional<std::string> name = FileNameOf(file);
  const std::optional<std::string> place = FileNameOf(folder);
  if (!name || !place) return;
  const std::string path = place->empty() ? *name : (std::filesystem::path(*place) / *name).string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd >= 0) ::close(fd);
}

}  // namespace

void WinExec::wShellOpen(TData& record, std::uint16_t) {
  ShellRequest request;
  request.File = TakeText(record, dFileName, FileName).str();
  request.Parameters = TakeText(record, dParams, Params).str();
  request.Folder = TakeText(record, dFolder, Folder).str();
  request.Verb = TakeText(record, dVerb, Verb).str();
  request.ShowMode = ShowMode;
  if (CreateMissing) CreateEmptyIfMissing(request.File, request.Folder);
  request.File = Resolved(request.File, request.Folder);
  // The shell's answer is not looked at; it may show its own message.
  Services().ShellExecute(request);
}

}  // namespace vostrel
