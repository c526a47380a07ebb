#pragma once

#include <memory>

#include "files/data_to_file.h"
#include "files/file_stream.h"
#include "files/file_tools.h"
#include "files/win_exec.h"
#include "gui/controls.h"
#include "gui/edit.h"
#include "runtime/loop.h"
#include "runtime/multi.h"
#include "runtime/routing.h"
#include "text/format_str.h"
#include "text/str_cat.h"

namespace vostrel {

class TClassMainForm_A6CA510;

// The table markup group: writes "table.txt". Host inputs: 0 a run begins
// (the file is deleted, the line state reset, the file opened for writing),
// 1 one computed value (a real), 2 the run has ended (the last line is
// written, the file closed and handed to the shell). Each entry is prefix,
// number text and separator, the count per line of them to a line, every line
// ended by carriage return and line feed. The number form comes from the two
// panels it hosts. Host output 0: each value as the integer the table holds,
// sent before its text is made. Host output 1 (null): the table could not be
// written completely; it is sent by every line that does not reach the file
// whole, and at the end in place of handing a failed file to the shell.
class TClassChildGroupBox_A514DB0 final : public TClassMultiBase {
 public:
  TClassChildGroupBox_A514DB0(MultiElement* host, ControlHandle parentControl, TClassMainForm_A6CA510* parentSchema);

  TClassMainForm_A6CA510* ParentSchema;
  // The root control MarkupBox and the boundary MarkupBoundary are the base's;
  // the others in creation order, so that they are freed in reverse.
  GroupBox* MarkupBox;
  EditMulti* MarkupBoundary;
  std::unique_ptr<Label> PrefixLabel;
  std::unique_ptr<Edit> PrefixEdit;
  std::unique_ptr<Label> SeparatorLabel;
  std::unique_ptr<Edit> SeparatorEdit;
  std::unique_ptr<FileStream> TableStream;
  std::unique_ptr<DataToFile> LineWriter;
  std::unique_ptr<FileTools> TableEraser;
  std::unique_ptr<StrCat> LineText;
  std::unique_ptr<Label> PerLineLabel;
  std::unique_ptr<Edit> PerLineEdit;
  std::unique_ptr<If_else> LineFull;
  std::unique_ptr<CounterEx> LineCounter;
  std::unique_ptr<FormatStr> EntryFormat;
  std::unique_ptr<Hub> ResetHub;
  std::unique_ptr<Hub> FlushHub;
  std::unique_ptr<DoData> LineFlush;
  std::unique_ptr<Hub> StartHub;
  std::unique_ptr<Hub> EndHub;
  std::unique_ptr<WinExec> TableOpener;
  std::unique_ptr<MultiElement> RadixHost;  // the HEX/DEC panel
  std::unique_ptr<MultiElement> WidthHost;  // the byte/word panel
  std::unique_ptr<CheckBox> SignCheck;
  // Hands the finished file to the shell unless it failed (pulled from
  // TableStream.vFailed: 0 passes).
  std::unique_ptr<If_else> OpenGate;
};

// The factory of TableMarkupHost: builds the group on parentControl (the main
// window's control) for the root schema parentSchema and returns its boundary.
EditMulti* MakeChildGroupBox_A514DB0(MultiElement* host, void* parentControl, void* parentSchema);

}  // namespace vostrel
