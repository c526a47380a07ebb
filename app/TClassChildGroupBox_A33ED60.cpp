/*
 * Builds the preview group: a graph with two radio buttons over it, fed by two streams of values
 * from the host. Each stream enters its own If_else gate, and both gates pull the state of
 * TableRadio when a value arrives, one passing on a match and the other on a mismatch, so one
 * stream at a time reaches the graph. A gate hands a value on or drops it, which means that a
 * change of button affects later values and leaves the points already plotted. All wiring is done
 * in the constructor, once the elements exist.
 */
#include "app/TClassChildGroupBox_A33ED60.h"

#include "app/TClassMainForm_A6CA510.h"
#include "app/win_defaults.h"
#include "runtime/codepage.h"
#include "gui/colour.h"

namespace vostrel {

namespace {

// Chooses a stream; made after Plot, so it stays above the graph's top
// margin, visible and clickable.
std::unique_ptr<RadioButton> MakeStreamChoice(ControlHandle box, std::int32_t left, std::int32_t width,
                                              std::int32_t checked, const ByteString& caption) {
  auto radio = std::make_unique<RadioButton>(box);
  WriteWindowDefaults(*radio);
  SetGeometry(*radio, left, 15, width, 20);
  radio->Ctl3D = 1;
  radio->Flat = false;
  radio->Color = ColorBtnFace;
  radio->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  // The scale is inverted: 0 checks the button and 1 leaves it clear, while vChecked gives 1 for a
  // checked one.
  radio->SetChecked(checked);
  radio->SetCaption(caption);
  radio->CreateControl();
  return radio;
}

// Lets a value through to the plot when TableRadio's state (pulled into
// dOp1) compares with 1 as type says.
std::unique_ptr<If_else> MakeGate(std::uint8_t type) {
  // Type 0 passes on equal, type 5 on not equal. With TableRadio checked, dOp1 is 1: the type 0
  // gate passes its value and the type 5 gate drops it.
  auto gate = std::make_unique<If_else>();
  gate->Type = type;
  SetInteger(gate->Op2, 1);
  return gate;
}

}  // namespace

TClassChildGroupBox_A33ED60::TClassChildGroupBox_A33ED60(MultiElement* host, ControlHandle parentControl,
                                                         TClassMainForm_A6CA510* parentSchema)
    : ParentSchema(parentSchema) {
  PreviewBox = SetRootControl(std::make_unique<GroupBox>(parentControl));
  WriteWindowDefaults(*PreviewBox);
  // The box ends at 174 + 183 = 357, where the markup group starts, so a new height has to be
  // matched there.
  SetGeometry(*PreviewBox, 5, 174, 420, 183);
  PreviewBox->TabOrder = 3;  // Tab goes through the groups as they stand on screen
  PreviewBox->Ctl3D = 1;
  PreviewBox->Flat = false;
  PreviewBox->Color = ColorBtnFace;
  PreviewBox->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  PreviewBox->SetCaption(Cp1251("Превью"));
  PreviewBox->CreateControl();

  PreviewBoundary = &MakeBoundary(3, 0);

  ControlHandle box = PreviewBox->Control();
  Plot = std::make_unique<Grapher>(box);
  WriteWindowDefaults(*Plot);
  SetGeometry(*Plot, 2, 15, 416, 166);
  Plot->Align = 5;  // fills the group's client area
  Plot->Ctl3D = 1;
  Plot->Flat = false;
  Plot->Color = ColorBtnFace;
  Plot->Font = MakeFontRec("MS Sans Serif", 6, 0, 0, 1);
  Plot->SetGridCount(4);
  Plot->GridColor = 0xC0C0C0;
  Plot->FrameColor = 0;
  Plot->LabelColor = 0;
  Plot->Step = 1.0;
  Plot->MinY = 0;
  Plot->MaxY = 0;
  Plot->MaxPoints = 0;
  Plot->MarginLeft = 30;
  Plot->MarginRight = 15;
  Plot->MarginTop = 15;
  Plot->MarginBottom = 15;
  Plot->LineWidth = 3;
  Plot->LineColor = 65280;  // green
  Plot->CreateControl();
  TableGate = MakeGate(0);
  FormulaGate = MakeGate(5);
  FormulaRadio = MakeStreamChoice(box, 50, 160, 0, Cp1251(" - значения после формулы"));  // checked at start
  TableRadio = MakeStreamChoice(box, 220, 165, 1, Cp1251(" - значения для таблицы"));

  BindBoundary(host);
  PreviewBoundary->eIn[0] = MakeLink<&Grapher::wClear>(1, Plot.get());
  PreviewBoundary->eIn[1] = MakeLink<&If_else::wCompare>(0, FormulaGate.get());
  PreviewBoundary->eIn[2] = MakeLink<&If_else::wCompare>(0, TableGate.get());
  TableGate->eTrue = MakeLink<&Grapher::wAdd>(0, Plot.get());
  TableGate->dOp1 = MakeLink<&RadioButton::vChecked>(0, TableRadio.get());
  FormulaGate->eTrue = MakeLink<&Grapher::wAdd>(0, Plot.get());
  // Reads TableRadio as well, not FormulaRadio: with one source the two gates cannot both pass or
  // both drop.
  FormulaGate->dOp1 = MakeLink<&RadioButton::vChecked>(0, TableRadio.get());

  PreviewBox->AttachHint(nullptr);
  // parentSchema has to be non-null, with its PanelsLayout in place.
  PreviewBox->AttachLayout(ParentSchema->PanelsLayout->Port());
  for (Win* control : {static_cast<Win*>(Plot.get()), static_cast<Win*>(FormulaRadio.get()),
                       static_cast<Win*>(TableRadio.get())}) {
    control->AttachHint(nullptr);
    control->AttachLayout(nullptr);
  }

  EnableFocusNavigation(PreviewBox->Control());
}

// Both pointers are cast without a check, so the caller must pass a ControlHandle and the main
// form.
EditMulti* MakeChildGroupBox_A33ED60(MultiElement* host, void* parentControl, void* parentSchema) {
  auto* group = new TClassChildGroupBox_A33ED60(host, static_cast<ControlHandle>(parentControl),
                                                static_cast<TClassMainForm_A6CA510*>(parentSchema));
  return group->Boundary();
}

}  // namespace vostrel
