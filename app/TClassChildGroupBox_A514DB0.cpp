/*
 * Turns each computed value into an entry of table.txt, in lines of a set number of entries. The
 * host starts a table through StartHub, sends values through WidthHost and finishes through
 * EndHub, in that order. WidthHost passes a value back to the host and on to EntryFormat; LineText
 * gathers entries until LineFull finds the line complete, and FlushHub then writes the line and
 * clears it. LineText and LineCounter are the state these steps share, and they are reset
 * together. A failed write is reported at host output 1, and the file is opened for the user only
 * when the stream reports no failure.
 */
#include "app/TClassChildGroupBox_A514DB0.h"

#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "app/TClassMainForm_A6CA510.h"
#include "app/win_defaults.h"
#include "runtime/codepage.h"
#include "gui/colour.h"

namespace vostrel {

namespace {

// An explanation to the right of its edit, sized to its text.
std::unique_ptr<Label> MakeExplanation(ControlHandle box, std::int32_t left, std::int32_t top, std::int32_t width,
                                       const ByteString& caption) {
  auto label = std::make_unique<Label>(box);
  WriteWindowDefaults(*label);
  SetGeometry(*label, left, top, width, 17);
  label->MouseCapture = false;
  label->Flat = false;
  label->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  label->Color = ColorBtnFace;
  label->Ctl3D = 1;
  label->Caption = caption;
  label->SetAlignment(0);
  label->SetAutoSize(true);
  label->HoverColor = 0;
  label->HoverUnderline = false;
  label->ClickSendsText = false;
  label->CreateControl();
  return label;
}

// A markup setting in a small edit, 30 by 20 pixels; tabOrder is its place
// when Tab goes through the group.
std::unique_ptr<Edit> MakeSettingEdit(ControlHandle box, std::int32_t left, std::int32_t top, const ByteString& text,
                                      std::uint8_t alignment, Edit::DataKind kind, std::int32_t tabOrder) {
  auto edit = std::make_unique<Edit>(box);
  WriteWindowDefaults(*edit);
  edit->TabOrder = tabOrder;
  SetGeometry(*edit, left, top, 30, 20);
  edit->MouseCapture = false;
  edit->Flat = false;
  edit->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  edit->Color = ColorWindow;
  edit->Ctl3D = 0;
  edit->Text = text;
  edit->Alignment = alignment;
  edit->SetDataKind(kind);
  edit->ClearAfterEnter = true;
  edit->Password = false;
  edit->ReadOnly = false;
  edit->MaxLength = 0;
  edit->CreateControl();
  return edit;
}

}  // namespace

TClassChildGroupBox_A514DB0::TClassChildGroupBox_A514DB0(MultiElement* host, ControlHandle parentControl,
                                                         TClassMainForm_A6CA510* parentSchema)
    : ParentSchema(parentSchema) {
  MarkupBox = SetRootControl(std::make_unique<GroupBox>(parentControl));
  WriteWindowDefaults(*MarkupBox);
  SetGeometry(*MarkupBox, 5, 357, 420, 88);
  MarkupBox->TabOrder = 4;  // the last group on screen, and for Tab
  MarkupBox->MouseCapture = false;
  MarkupBox->Flat = false;
  MarkupBox->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  MarkupBox->Color = ColorBtnFace;
  MarkupBox->Ctl3D = 1;
  MarkupBox->SetCaption(Cp1251("Разметка таблицы"));
  MarkupBox->CreateControl();

  MarkupBoundary = &MakeBoundary(3, 0);

  ControlHandle box = MarkupBox->Control();
  PrefixLabel = MakeExplanation(box, 44, 63, 80, Cp1251("- перед числом"));
  // Tab follows the reading order, row by row: count per line, sign, HEX/DEC,
  // byte/word (the panels, 3 and 4), prefix, separator.
  PrefixEdit = MakeSettingEdit(box, 10, 59, "&", 1, Edit::DataKind::Text, 5);
  SeparatorLabel = MakeExplanation(box, 164, 63, 75, Cp1251("- разделитель"));
  SeparatorEdit = MakeSettingEdit(box, 130, 59, ", ", 0, Edit::DataKind::Text, 6);
  TableStream = std::make_unique<FileStream>();
  // The same name stands in TableEraser and TableOpener; all three have to change together, along
  // with the text in the formula group's error line.
  TableStream->FileName = "table.txt";
  TableStream->Mode = FileStream::Write;
  LineWriter = std::make_unique<DataToFile>();
  TableEraser = std::make_unique<FileTools>();
  TableEraser->Permanent = 1;
  TableEraser->FileName = "table.txt";
  LineText = std::make_unique<StrCat>();
  LineText->First = ByteString();
  LineText->Second = ByteString();
  PerLineLabel = MakeExplanation(box, 44, 26, 147, Cp1251("- количество чисел в строке"));
  // Integer, because LineFull compares it with LineCounter; the prefix and the separator are kept
  // as text.
  PerLineEdit = MakeSettingEdit(box, 10, 22, "16", 2, Edit::DataKind::Integer, 1);
  LineFull = std::make_unique<If_else>();
  // Type 1 asks whether the counter is still below the number per line. With 16, entries 1 to 15
  // move the counter on, and entry 16 finds 16 < 16 false and flushes the line. With 1, each entry
  // is flushed at once.
  LineFull->Type = 1;
  SetNull(LineFull->Op1);
  SetNull(LineFull->Op2);
  LineCounter = std::make_unique<CounterEx>();
  LineCounter->Min = 1;
  LineCounter->Max = 100;
  LineCounter->Step = 1;
  LineCounter->SetDirection(0);
  // Counts the entry being added, not those already in the line, hence the start at 1.
  LineCounter->Value = 1;
  EntryFormat = std::make_unique<FormatStr>();
  EntryFormat->SetArgCount(3);
  // %2 is the value's text, which comes with the event; prefix and separator are pulled. A value
  // text of 80 with the starting settings gives &80 followed by a comma and a space.
  EntryFormat->Mask = "%1%2%3";
  ResetHub = MakeHub(2, 2);
  FlushHub = MakeHub(2, 2);
  LineFlush = std::make_unique<DoData>();
  SetNull(LineFlush->Data);
  StartHub = MakeHub(1, 3);
  EndHub = MakeHub(1, 3);
  TableOpener = std::make_unique<WinExec>();
  TableOpener->FileName = "table.txt";
  TableOpener->Params = ByteString();
  TableOpener->Folder = ByteString();
  TableOpener->Verb = "open";
  TableOpener->ShowMode = 1;
  // RadixHost has no event outputs and pulls nothing; WidthHost has two event outputs and two
  // values to pull.
  RadixHost = MakeHost(MarkupBox->Control(), this, 0, 0);
  WidthHost = MakeHost(MarkupBox->Control(), this, 2, 2);
  SignCheck = std::make_unique<CheckBox>(box);
  WriteWindowDefaults(*SignCheck);
  SignCheck->TabOrder = 2;
  SetGeometry(*SignCheck, 245, 23, 145, 20);
  SignCheck->MouseCapture = false;
  SignCheck->Flat = false;
  SignCheck->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  SignCheck->Color = ColorBtnFace;
  SignCheck->Ctl3D = 1;
  SignCheck->SetCaption(Cp1251("- учитывать знак числа"));
  SignCheck->SetChecked(1);  // clear at start
  SignCheck->CreateControl();
  OpenGate = std::make_unique<If_else>();
  OpenGate->Type = 0;
  SetInteger(OpenGate->Op2, 0);

  BindBoundary(host);
  MarkupBoundary->eIn[0] = MakeLink<&Hub::wIn>(0, StartHub.get());
  MarkupBoundary->eIn[1] = MakeLink<&MultiElement::wIn>(0, WidthHost.get());
  MarkupBoundary->eIn[2] = MakeLink<&Hub::wIn>(0, EndHub.get());
  LineWriter->dStream = MakeLink<&FileStream::vStream>(0, TableStream.get());
  LineText->eResult = MakeLink<&If_else::wCompare>(0, LineFull.get());
  // The first part is LineText's own last result, so an entry is appended to the line so far:
  // "&80, " and then "&FF, " give "&80, &FF, ".
  LineText->dFirst = MakeLink<&StrCat::vResult>(0, LineText.get());
  LineFull->eTrue = MakeLink<&CounterEx::wNext>(0, LineCounter.get());
  LineFull->eFalse = MakeLink<&Hub::wIn>(0, FlushHub.get());
  LineFull->dOp1 = MakeLink<&CounterEx::vValue>(0, LineCounter.get());
  LineFull->dOp2 = MakeLink<&Edit::vValue>(0, PerLineEdit.get());
  EntryFormat->eResult = MakeLink<&StrCat::wConcat>(0, LineText.get());
  EntryFormat->dArg(1) = MakeLink<&Edit::vValue>(0, PrefixEdit.get());
  EntryFormat->dArg(3) = MakeLink<&Edit::vValue>(0, SeparatorEdit.get());
  ResetHub->eOut[0] = MakeLink<&StrCat::wClear>(1, LineText.get());
  ResetHub->eOut[1] = MakeLink<&CounterEx::wReset>(1, LineCounter.get());
  // The write comes before the reset, which empties LineText; the other way round the line would
  // be lost.
  FlushHub->eOut[0] = MakeLink<&DoData::wDo>(0, LineFlush.get());
  FlushHub->eOut[1] = MakeLink<&Hub::wIn>(0, ResetHub.get());
  LineFlush->eOut = MakeLink<&DataToFile::wPut>(0, LineWriter.get());
  // The line is pulled at the moment of the flush, so a flush works the same from LineFull and
  // from EndHub, whichever data their events carry.
  LineFlush->dData = MakeLink<&StrCat::vResult>(0, LineText.get());
  // The old file goes before the new one is opened, and the reset drops entries left from an
  // earlier table.
  StartHub->eOut[0] = MakeLink<&FileTools::wDelete>(2, TableEraser.get());
  StartHub->eOut[1] = MakeLink<&Hub::wIn>(1, ResetHub.get());
  StartHub->eOut[2] = MakeLink<&FileStream::wOpen>(0, TableStream.get());
  // The order matters: the last short line is written first (20 values at 16 per line leave 4),
  // the stream is closed next, and OpenGate then decides whether the finished file is shown.
  EndHub->eOut[0] = MakeLink<&Hub::wIn>(1, FlushHub.get());
  EndHub->eOut[1] = MakeLink<&FileStream::wClose>(1, TableStream.get());
  EndHub->eOut[2] = MakeLink<&If_else::wCompare>(0, OpenGate.get());
  WidthHost->eOut[0] = MakeLink<&EditMulti::wOut>(0, MarkupBoundary);
  WidthHost->eOut[1] = MakeLink<&FormatStr::wFormat>(0, EntryFormat.get());
  WidthHost->dIn[0] = MakeLink<&CheckBox::vChecked>(0, SignCheck.get());
  // This pull is the link between the two panels: the one in WidthHost asks the one in RadixHost.
  WidthHost->dIn[1] = MakeLink<&MultiElement::vOut>(0, RadixHost.get());
  LineWriter->eFailed = MakeLink<&EditMulti::wOut>(1, MarkupBoundary);
  OpenGate->eTrue = MakeLink<&WinExec::wShellOpen>(1, TableOpener.get());
  OpenGate->eFalse = MakeLink<&EditMulti::wOut>(1, MarkupBoundary);
  OpenGate->dOp1 = MakeLink<&FileStream::vFailed>(0, TableStream.get());

  MarkupBox->AttachHint(nullptr);
  MarkupBox->AttachLayout(ParentSchema->PanelsLayout->Port());
  for (Win* control : {static_cast<Win*>(PrefixLabel.get()), static_cast<Win*>(PrefixEdit.get()),
                       static_cast<Win*>(SeparatorLabel.get()), static_cast<Win*>(SeparatorEdit.get()),
                       static_cast<Win*>(PerLineLabel.get()), static_cast<Win*>(PerLineEdit.get())}) {
    control->AttachHint(nullptr);
    control->AttachLayout(nullptr);
  }
  // The panels are built here, the HEX/DEC panel first: Deferred is 0.
  RadixHost->SetFactory(&MakeChildPanel_A5151D0);
  // Setting the factory builds the panel, so it comes after the links of both hosts above.
  WidthHost->SetFactory(&MakeChildPanel_A515280);
  SignCheck->AttachHint(nullptr);
  SignCheck->AttachLayout(nullptr);

  EnableFocusNavigation(MarkupBox->Control());
}

// parentSchema must point to the main form, as the cast is not checked.
EditMulti* MakeChildGroupBox_A514DB0(MultiElement* host, void* parentControl, void* parentSchema) {
  auto* group = new TClassChildGroupBox_A514DB0(host, static_cast<ControlHandle>(parentControl),
                                                static_cast<TClassMainForm_A6CA510*>(parentSchema));
  return group->Boundary();
}

}  // namespace vostrel
