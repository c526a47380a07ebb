#include "files/win_exec.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "files/file_name.h"
#include "runtime/dispatch.h"
#include "runtime/platform.h"

namespace vostrel {

namespace {

// The installed copy of a bare file name missing from the current folder,
// else the name as it is. A name with a folder in it, an address and a name
// given with a working folder are left alone.
std::string InstalledUnlessHere(const std::string& file, const std::string& folder) {
  if (file.empty() || !folder.empty() || file.find_first_of("/\\:") != std::string::npos) return file;
  const std::optional<std::string> name = FileNameOf(file);
  std::error_code error;
  if (!name || std::filesystem::exists(*name, error)) return file;
  const std::string data = Services().DataFolder();
  if (data.empty()) return file;
  const std::filesystem::path installed = std::filesystem::path(data) / *name;
  return std::filesystem::is_regular_file(installed, error) ? installed.string() : file;
}

}  // namespace

void WinExec::wShellOpen(TData& record, std::uint16_t) {
  ShellRequest request;
  request.File = TakeText(record, dFileName, FileName).str();
  request.Parameters = TakeText(record, dParams, Params).str();
  request.Folder = TakeText(record, dFolder, Folder).str();
  request.Verb = TakeText(record, dVerb, Verb).str();
  request.ShowMode = ShowMode;
  request.File = InstalledUnlessHere(request.File, request.Folder);
  // The shell's answer is not looked at; it may show its own message.
  Services().ShellExecute(request);
}

}  // namespace vostrel
