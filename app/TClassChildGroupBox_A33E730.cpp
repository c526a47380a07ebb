/*
 * Builds the formula group's controls and wires them, all in the constructor, into the chain that
 * computes the table; afterwards the elements drive one another through their links. A click or
 * Enter goes through CalcHub and StartDelay to RunHub, which runs ValueLoop between the host's
 * start and end outputs. A pass flows through XBuilder, XReplace, KReplace, EvalHub and Evaluator,
 * and the value leaves at host output 1. Failures, from the formula or elsewhere, meet in ErrorHub
 * as a line number of ErrorTexts. The elements must exist before the links that name them, because
 * a link is given a plain pointer.
 */
#include "app/TClassChildGroupBox_A33E730.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/TClassMainForm_A6CA510.h"
#include "app/win_defaults.h"
#include "runtime/codepage.h"
#include "gui/colour.h"

namespace vostrel {

namespace {

// The lines of ErrorTexts that tell failures other than the formula's.
constexpr std::uint16_t kWriteFailed = 2;
// Lines count from 0, so 3 picks the fourth text of ErrorTexts; a text inserted above these lines
// shifts the numbers.
constexpr std::uint16_t kOutOfMemory = 3;
constexpr std::uint16_t kStopped = 4;

// A button of the bottom row; tabOrder is its place when Tab goes through
// the group.
std::unique_ptr<Button> MakeButton(ControlHandle box, std::int32_t left, const ByteString& caption,
                                   std::int32_t tabOrder) {
  auto button = std::make_unique<Button>(box);
  WriteWindowDefaults(*button);
  button->TabOrder = tabOrder;
  SetGeometry(*button, left, 65, 75, 25);
  button->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  button->Ctl3D = 1;
  button->Flat = false;
  button->Caption = caption;
  button->DefaultButton = false;
  SetNull(button->Data);
  button->CreateControl();
  return button;
}

std::unique_ptr<WinExec> MakeOpener(const char* fileName) {
  auto opener = std::make_unique<WinExec>();
  opener->FileName = fileName;
  opener->Params = ByteString();
  opener->Folder = ByteString();
  opener->ShowMode = 1;
  opener->Verb = "open";
  return opener;
}

// A status line under the formula field, sized to its text, in a font colour
// of its own: red for errors, green for progress.
std::unique_ptr<Label> MakeStatusLine(ControlHandle box, std::uint32_t fontColor) {
  auto label = std::make_unique<Label>(box);
  WriteWindowDefaults(*label);
  SetGeometry(*label, 10, 45, 11, 17);
  label->Color = ColorBtnFace;
  label->Font = MakeFontRec("MS Sans Serif", 8, 0, fontColor, 1);
  label->Ctl3D = 1;
  label->SetAutoSize(true);
  label->SetAlignment(0);
  label->HoverColor = 0;
  label->HoverUnderline = false;
  label->ClickSendsText = false;
  label->Caption = ByteString();
  label->CreateControl();
  return label;
}

// A stopped one-shot timer.
std::unique_ptr<Timer> MakeOneShot(std::int32_t interval) {
  auto timer = std::make_unique<Timer>();
  timer->SetInterval(interval);
  timer->SetEnabled(false);
  timer->SetCount(1);
  timer->SetCatchUp(0);
  return timer;
}

std::unique_ptr<StrList> MakeLines(const char* utf8Lines) {
  auto list = std::make_unique<StrList>();
  list->SetLines(Cp1251(utf8Lines));
  return list;
}

// Both replacements pull their pattern through a link. XReplace also pulls the text and gets the
// substitute with the event, while KReplace pulls the substitute and gets the text with the event.
std::unique_ptr<Replace> MakeReplace() {
  auto replace = std::make_unique<Replace>();
  replace->Pattern = ByteString();
  replace->Substitute = ByteString();
  return replace;
}

std::unique_ptr<Memory> MakeName(const char* name) {
  auto memory = std::make_unique<Memory>();
  TData text;
  SetText(text, name);
  memory->SetDefault(text);
  return memory;
}

}  // namespace

TClassChildGroupBox_A33E730::TClassChildGroupBox_A33E730(MultiElement* host, ControlHandle parentControl,
                                                         TClassMainForm_A6CA510* parentSchema)
    : ParentSchema(parentSchema) {
  FormulaBox = SetRootControl(std::make_unique<GroupBox>(parentControl));
  WriteWindowDefaults(*FormulaBox);
  SetGeometry(*FormulaBox, 5, 75, 421, 96);
  FormulaBox->TabOrder = 2;  // Tab goes through the groups as they stand on screen
  FormulaBox->Color = ColorBtnFace;
  FormulaBox->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  FormulaBox->Ctl3D = 1;
  FormulaBox->Flat = false;
  FormulaBox->SetCaption(Cp1251("Формула для расчета таблицы"));
  FormulaBox->CreateControl();

  FormulaBoundary = &MakeBoundary(1, 0);

  ControlHandle box = FormulaBox->Control();
  // Tab follows the reading order (the formula, then the buttons left to
  // right), not the order of creation.
  HelpButton = MakeButton(box, 335, Cp1251("Помощь"), 4);
  HelpOpener = MakeOpener("help.txt");
  DraftButton = MakeButton(box, 255, Cp1251("Черновик"), 3);
  DraftOpener = MakeOpener("temp.txt");
  DraftOpener->CreateMissing = true;  // the draft is the user's scratch file: its first use makes it
  ErrorLabel = MakeStatusLine(box, 0x0000FF);
  CalcButton = MakeButton(box, 10, Cp1251("Расчитать"), 2);

  FormulaEdit = std::make_unique<Edit>(box);
  WriteWindowDefaults(*FormulaEdit);
  FormulaEdit->TabOrder = 1;
  SetGeometry(*FormulaEdit, 10, 20, 400, 21);
  FormulaEdit->Color = ColorWindow;
  FormulaEdit->Font = MakeFontRec("Times New Roman", 9, 0, 0, 1);
  FormulaEdit->Ctl3D = 0;
  FormulaEdit->Text = "K*sin(X) + K";
  FormulaEdit->Alignment = 0;
  FormulaEdit->SetDataKind(Edit::DataKind::Text);
  FormulaEdit->Password = false;
  FormulaEdit->ReadOnly = false;
  FormulaEdit->MaxLength = 0;
  FormulaEdit->ClearAfterEnter = false;
  FormulaEdit->CreateControl();

  ValueLoop = std::make_unique<For>();
  // Start stays 0 and the end is pulled through dEnd. With the end itself left out, a count of 256
  // gives the indices 0 to 255, which is 256 passes.
  ValueLoop->Start = 0;
  ValueLoop->End = 0;
  ValueLoop->Step = 1;
  ValueLoop->IncludeEnd = 0;
  ValueLoop->UseInput = 1;
  ValueLoop->BreakEvent = 0;

  RunHub = MakeHub(1, 4);
  ErrorTexts = MakeLines(
      "! синтаксическая ошибка !\r\n! ошибка вычислений !\r\n! не удалось записать table.txt !\r\n"
      "! не хватает памяти !\r\n! расчёт остановлен !");
  ErrorHub = MakeHub(1, 4);
  ErrorTimer = MakeOneShot(2000);
  XReplace = MakeReplace();

  XBuilder = std::make_unique<FormatStr>();
  XBuilder->SetArgCount(4);
  // Blends from the first X to the last: %1 and %2 are the two X texts, %3 the count, %4 the
  // index. For 0, 2*pi, 256 and index 64 it gives (1-64/256)*0 + 64/256*2*pi, that is pi/2; index
  // 255 stops one step short of the last X. The inner brackets keep a typed sum such as 1+2 whole,
  // and the outer pair keeps the result whole inside a formula such as 2*X.
  XBuilder->Mask = "((1-(%4)/(%3))*(%1)+((%4)/(%3))*(%2))";

  XName = MakeName("X");

  Evaluator = std::make_unique<MathParse>();
  // No arguments: X and K are already text inside the formula when it arrives.
  Evaluator->SetArgCount(0);
  Evaluator->SetFormula("");
  Evaluator->ResultKind = 1;
  Evaluator->SetDefaultValue(0);
  Evaluator->SetAngleUnit(0);
  Evaluator->NamePin = 0;

  EvalHub = MakeHub(1, 2);
  KReplace = MakeReplace();
  KName = MakeName("K");
  StatusTexts = MakeLines("считаю ...\r\nготово!");
  StatusTimer = MakeOneShot(2000);

  StatusIndex = std::make_unique<ChanelToIndex>();
  StatusIndex->Count = 2;

  DoneHub = MakeHub(1, 2);
  CalcHub = MakeHub(2, 2);
  // Starts the run from a timer tick 20 ms later instead of inside the click, after the status
  // text has been set.
  StartDelay = MakeOneShot(20);
  StatusLabel = MakeStatusLine(box, 0x00FF00);

  StatusGate = std::make_unique<If_else>();
  // With Op2 at 1, type 5 passes a text when ErrorTimer is not running. A failed run still reaches
  // DoneHub, and without this gate its closing text would appear on the same spot as the red one.
  StatusGate->Type = 5;
  SetNull(StatusGate->Op1);
  SetInteger(StatusGate->Op2, 1);

  StatusClear = std::make_unique<DoData>();
  SetNull(StatusClear->Data);

  FaultIndex = std::make_unique<ChanelToIndex>();
  FaultIndex->Count = 5;
  NoMemoryHub = MakeHub(1, 2);

  BindBoundary(host);
  HelpButton->eClick = MakeLink<&WinExec::wShellOpen>(1, HelpOpener.get());
  DraftButton->eClick = MakeLink<&WinExec::wShellOpen>(1, DraftOpener.get());
  CalcButton->eClick = MakeLink<&Hub::wIn>(1, CalcHub.get());
  FormulaEdit->eEnter = MakeLink<&Hub::wIn>(0, CalcHub.get());
  ValueLoop->eStep = MakeLink<&FormatStr::wFormat>(0, XBuilder.get());
  ValueLoop->dEnd = MakeLink<&EditMulti::vIn>(2, FormulaBoundary);
  // The order makes the run: the host hears of the start before the loop, and DoneHub and the
  // host's end output follow once wRun has returned.
  RunHub->eOut[0] = MakeLink<&EditMulti::wOut>(0, FormulaBoundary);
  RunHub->eOut[1] = MakeLink<&For::wRun>(0, ValueLoop.get());
  RunHub->eOut[2] = MakeLink<&Hub::wIn>(0, DoneHub.get());
  RunHub->eOut[3] = MakeLink<&EditMulti::wOut>(2, FormulaBoundary);
  ErrorTexts->eLine = MakeLink<&Label::wText>(0, ErrorLabel.get());
  // The event's data is the line number. ErrorTimer has to be running by the time DoneHub fires,
  // or StatusGate would let the closing text through.
  ErrorHub->eOut[0] = MakeLink<&StrList::wGetLine>(6, ErrorTexts.get());
  ErrorHub->eOut[1] = MakeLink<&For::wStop>(1, ValueLoop.get());
  ErrorHub->eOut[2] = MakeLink<&Timer::wStart>(0, ErrorTimer.get());
  ErrorHub->eOut[3] = MakeLink<&DoData::wDo>(0, StatusClear.get());
  ErrorTimer->eTick = MakeLink<&Label::wText>(0, ErrorLabel.get());
  // X goes before K, so a K typed into the X limits is replaced as well, whereas an X inside the K
  // text is left as it is. With K 128 and index 64, the starting formula becomes
  // 128*sin(((1-(64)/(256))*(0)+((64)/(256))*(2*pi))) + 128.
  XReplace->eResult = MakeLink<&Replace::wReplace>(0, KReplace.get());
  XReplace->dText = MakeLink<&Edit::vValue>(0, FormulaEdit.get());
  XReplace->dPattern = MakeLink<&Memory::vValue>(0, XName.get());
  XBuilder->eResult = MakeLink<&Replace::wReplace>(0, XReplace.get());
  XBuilder->dArg(1) = MakeLink<&EditMulti::vIn>(0, FormulaBoundary);
  XBuilder->dArg(2) = MakeLink<&EditMulti::vIn>(1, FormulaBoundary);
  XBuilder->dArg(3) = MakeLink<&EditMulti::vIn>(2, FormulaBoundary);
  Evaluator->eResult = MakeLink<&EditMulti::wOut>(1, FormulaBoundary);
  Evaluator->eError = MakeLink<&Hub::wIn>(0, ErrorHub.get());
  // The formula is set before wCalc, which evaluates what the evaluator holds.
  EvalHub->eOut[0] = MakeLink<&MathParse::wFormula>(1, Evaluator.get());
  EvalHub->eOut[1] = MakeLink<&MathParse::wCalc>(0, Evaluator.get());
  KReplace->eResult = MakeLink<&Hub::wIn>(0, EvalHub.get());
  KReplace->dPattern = MakeLink<&Memory::vValue>(0, KName.get());
  KReplace->dSubstitute = MakeLink<&EditMulti::vIn>(3, FormulaBoundary);
  StatusTexts->eLine = MakeLink<&If_else::wCompare>(0, StatusGate.get());
  StatusTimer->eTick = MakeLink<&If_else::wCompare>(0, StatusGate.get());
  StatusIndex->eIndex = MakeLink<&StrList::wGetLine>(6, StatusTexts.get());
  DoneHub->eOut[0] = MakeLink<&ChanelToIndex::wIn>(1, StatusIndex.get());
  DoneHub->eOut[1] = MakeLink<&Timer::wStart>(0, StatusTimer.get());
  CalcHub->eOut[0] = MakeLink<&ChanelToIndex::wIn>(0, StatusIndex.get());
  CalcHub->eOut[1] = MakeLink<&Timer::wStart>(0, StartDelay.get());
  StartDelay->eTick = MakeLink<&Hub::wIn>(0, RunHub.get());
  StatusGate->eTrue = MakeLink<&Label::wText>(0, StatusLabel.get());
  StatusGate->dOp1 = MakeLink<&Timer::vRunning>(0, ErrorTimer.get());
  // Goes straight to the label, past StatusGate, which is shut once ErrorTimer runs.
  StatusClear->eOut = MakeLink<&Label::wText>(0, StatusLabel.get());
  // The link indices are the lines of ErrorTexts, after the evaluator's two.
  FormulaBoundary->eIn[0] = MakeLink<&ChanelToIndex::wIn>(kWriteFailed, FaultIndex.get());
  ValueLoop->eNoMemory = MakeLink<&Hub::wIn>(0, NoMemoryHub.get());
  NoMemoryHub->eOut[0] = MakeLink<&TClassChildGroupBox_A33E730::wForgetPass>(0, this);
  NoMemoryHub->eOut[1] = MakeLink<&ChanelToIndex::wIn>(kOutOfMemory, FaultIndex.get());
  ValueLoop->eCancel = MakeLink<&ChanelToIndex::wIn>(kStopped, FaultIndex.get());
  FaultIndex->eIndex = MakeLink<&Hub::wIn>(0, ErrorHub.get());

  FormulaBox->AttachHint(nullptr);
  // ParentSchema must be valid and its PanelsLayout already made, as both are dereferenced here.
  FormulaBox->AttachLayout(ParentSchema->PanelsLayout->Port());
  // The casts give the list one element type; a braced list of mixed pointer types would not
  // compile here.
  for (Win* control : {static_cast<Win*>(HelpButton.get()), static_cast<Win*>(DraftButton.get()),
                       static_cast<Win*>(ErrorLabel.get()), static_cast<Win*>(CalcButton.get()),
                       static_cast<Win*>(FormulaEdit.get()), static_cast<Win*>(StatusLabel.get())}) {
    control->AttachHint(nullptr);
    control->AttachLayout(nullptr);
  }

  EnableFocusNavigation(FormulaBox->Control());
}

// The signature is the one that links call; record and index are not used. Patterns and links are
// left alone, so the next run needs no new setup.
void TClassChildGroupBox_A33E730::wForgetPass(TData&, std::uint16_t) {
  XReplace->Text = ByteString();
  KReplace->Text = ByteString();
  Evaluator->SetFormula("");
  Evaluator->EventData = TData();  // the last argument record, which may hold the formula's text
#if defined(__GLIBC__)
  // The allocator keeps what was freed for the next allocations; the rest
  // of a run that ran out of memory needs little of it.
  malloc_trim(0);
#endif
}

// The two void pointers are cast unchecked: parentControl must be a ControlHandle and parentSchema
// the main form. Nothing here deletes the group; the caller receives just its boundary.
EditMulti* MakeChildGroupBox_A33E730(MultiElement* host, void* parentControl, void* parentSchema) {
  auto* group = new TClassChildGroupBox_A33E730(host, static_cast<ControlHandle>(parentControl),
                                                static_cast<TClassMainForm_A6CA510*>(parentSchema));
  return group->Boundary();
}

}  // namespace vostrel
