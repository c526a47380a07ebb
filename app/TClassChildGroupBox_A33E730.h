#pragma once

#include <memory>

#include "files/win_exec.h"
#include "formula/math_parse.h"
#include "gui/controls.h"
#include "gui/edit.h"
#include "runtime/loop.h"
#include "runtime/memory.h"
#include "runtime/multi.h"
#include "runtime/routing.h"
#include "runtime/timer.h"
#include "text/format_str.h"
#include "text/replace.h"
#include "text/str_list.h"

namespace vostrel {

class TClassMainForm_A6CA510;

// The formula group: computes the table. "Расчитать" (or Enter in the
// formula field) shows "считаю ...", and 20 ms later runs a loop over the
// count pulled from the host: each pass fills the X template with the input
// texts and the index, puts it in place of every X of the formula, the K text
// in place of every K, and evaluates. Host outputs: 0 a run begins (null),
// 1 each value (a real), 2 the run has ended (null). Host data pins: 0 first
// X, 1 last X, 2 count, 3 K. Host input 0: the table could not be written.
// A formula error, a table that could not be written, running out of memory
// and the user's request to stop (Esc, closing the window) each end the run
// after the current pass with a red text of its own for two seconds.
class TClassChildGroupBox_A33E730 final : public TClassMultiBase {
 public:
  TClassChildGroupBox_A33E730(MultiElement* host, ControlHandle parentControl, TClassMainForm_A6CA510* parentSchema);

  TClassMainForm_A6CA510* ParentSchema;
  // The root control FormulaBox and the boundary FormulaBoundary are the
  // base's; the others in creation order, so that they are freed in reverse.
  GroupBox* FormulaBox;
  EditMulti* FormulaBoundary;
  std::unique_ptr<Button> HelpButton;
  std::unique_ptr<WinExec> HelpOpener;
  std::unique_ptr<Button> DraftButton;
  std::unique_ptr<WinExec> DraftOpener;
  std::unique_ptr<Label> ErrorLabel;
  std::unique_ptr<Button> CalcButton;
  std::unique_ptr<Edit> FormulaEdit;
  std::unique_ptr<For> ValueLoop;
  std::unique_ptr<Hub> RunHub;
  std::unique_ptr<StrList> ErrorTexts;
  std::unique_ptr<Hub> ErrorHub;
  std::unique_ptr<Timer> ErrorTimer;
  std::unique_ptr<Replace> XReplace;
  std::unique_ptr<FormatStr> XBuilder;
  std::unique_ptr<Memory> XName;
  std::unique_ptr<MathParse> Evaluator;
  std::unique_ptr<Hub> EvalHub;
  std::unique_ptr<Replace> KReplace;
  std::unique_ptr<Memory> KName;
  std::unique_ptr<StrList> StatusTexts;
  std::unique_ptr<Timer> StatusTimer;
  std::unique_ptr<ChanelToIndex> StatusIndex;
  std::unique_ptr<Hub> DoneHub;
  std::unique_ptr<Hub> CalcHub;
  std::unique_ptr<Timer> StartDelay;
  std::unique_ptr<Label> StatusLabel;
  std::unique_ptr<If_else> StatusGate;
  std::unique_ptr<DoData> StatusClear;
  // The failures that do not come from the formula, as ErrorTexts line numbers.
  std::unique_ptr<ChanelToIndex> FaultIndex;
  // Running out of memory: first the pass's texts go (wForgetPass), then the
  // red text is shown.
  std::unique_ptr<Hub> NoMemoryHub;

  // Lets go of the texts the last pass left in the elements: the formula
  // with X and K in place, which the user's texts can make as large as all
  // the memory there was, in the two replacements and in the evaluator.
  // Every pass sets them anew, so nothing reads them after a run. The freed
  // memory goes back to the system.
  void wForgetPass(TData& record, std::uint16_t index);
};

// The factory of FormulaHost: builds the group on parentControl (the main
// window's control) for the root schema parentSchema and returns its boundary.
EditMulti* MakeChildGroupBox_A33E730(MultiElement* host, void* parentControl, void* parentSchema);

}  // namespace vostrel
