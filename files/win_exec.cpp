#include "files/win_exec.h"

#include "runtime/dispatch.h"
#include "runtime/platform.h"

namespace vostrel {

void WinExec::wShellOpen(TData& record, std::uint16_t) {
  ShellRequest request;
  request.File = TakeText(record, dFileName, FileName).str();
  request.Parameters = TakeText(record, dParams, Params).str();
  request.Folder = TakeText(record, dFolder, Folder).str();
  request.Verb = TakeText(record, dVerb, Verb).str();
  request.ShowMode = ShowMode;
  // The shell's answer is not looked at; it may show its own message.
  Services().ShellExecute(request);
}

}  // namespace vostrel
