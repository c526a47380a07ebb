#pragma once

#include <cstdint>

#include "runtime/link.h"

namespace vostrel {

// Asks the desktop shell to perform a verb ("open") on a file or address. A
// bare file name that is not in the working folder is looked for among the
// program's installed files, so that "help.txt" opens wherever the program
// was installed; a file in the working folder comes first.
class WinExec final : public Element {
 public:
  ByteString FileName;  // default of dFileName
  ByteString Params;    // default of dParams
  ByteString Folder;    // default of dFolder; empty: the current folder
  ByteString Verb;      // default of dVerb
  // The window show command handed to the shell (1 = show normally).
  std::uint8_t ShowMode = 0;

  EventLink dFileName;
  EventLink dParams;
  EventLink dFolder;
  EventLink dVerb;

  // The values go to the shell service separately; no command line is built.
  void wShellOpen(TData& record, std::uint16_t index);
};

}  // namespace vostrel
