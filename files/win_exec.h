#pragma once

#include <cstdint>
#include <string>

#include "runtime/link.h"

namespace vostrel {

// Asks the desktop shell to perform a verb ("open") on a file or address. A
// bare file name that is not in the working folder is looked for among the
// program's installed files, so that "help.txt" opens wherever the program
// was installed; a file in the working folder comes first. Under an English
// interface, a file that the program installs in English too (help.en.txt
// beside help.txt) opens in English: its English version is looked for
// first, in the working folder and then among the installed files. The name
// the element holds never changes.
class WinExec final : public Element {
 public:
  ByteString FileName;  // default of dFileName
  ByteString Params;    // default of dParams
  ByteString Folder;    // default of dFolder; empty: the current folder
  ByteString Verb;      // default of dVerb
  // The window show command handed to the shell (1 = show normally).
  std::uint8_t ShowMode = 0;
  // For a scratch file of the user's (the draft opener's temp.txt): a bare
  // file name missing from the working folder is created there, empty,
  // before the shell is asked to open it. An existing file, or anything else
  // of that name, is left as it is.
  bool CreateMissing = false;

  EventLink dFileName;
  EventLink dParams;
  EventLink dFolder;
  EventLink dVerb;

  // The values go to the shell service separately; no command line is built.
  void wShellOpen(TData& record, std::uint16_t index);
};

// The English version of a file name: "help.txt" gives "help.en.txt".
std::string EnglishVersionOf(const std::string& name);

}  // namespace vostrel
