/*
 * Builds the group with the input fields and publishes their texts on four value pins of the
 * boundary. No value is pushed or parsed here: a reader pulls a pin, the link asks the edit's
 * vValue, and the typed text comes back, so an expression such as 2*pi is a legal entry that the
 * formula evaluator works out later. The pin order (from, to, count, K) is the contract with the
 * reader and does not depend on the creation order. The site link is the one event chain, from a
 * click on SiteLink to SiteLauncher.
 */
#include "app/TClassChildGroupBox_A514D00.h"

#include <string>

#include "app/TClassMainForm_A6CA510.h"
#include "app/win_defaults.h"
#include "runtime/codepage.h"
#include "gui/colour.h"

namespace vostrel {

namespace {

// An input field: centred text, read as typed; tabOrder is its place when
// Tab goes through the group.
std::unique_ptr<Edit> MakeInputEdit(ControlHandle box, std::int32_t left, std::int32_t top, const char* text,
                                    std::int32_t tabOrder) {
  auto edit = std::make_unique<Edit>(box);
  WriteWindowDefaults(*edit);
  edit->TabOrder = tabOrder;
  SetGeometry(*edit, left, top, 65, 21);
  edit->Color = ColorWindow;
  edit->Font = MakeFontRec("Times New Roman", 9, 0, 0, 1);
  edit->Ctl3D = 0;
  edit->Text = text;
  edit->Alignment = 2;
  // Text, not a number kind, keeps entries such as 2*pi as they are typed.
  edit->SetDataKind(Edit::DataKind::Text);
  edit->Password = false;
  edit->ReadOnly = false;
  edit->MaxLength = 0;
  edit->ClearAfterEnter = false;
  edit->CreateControl();
  return edit;
}

// A caption that sizes itself to its text; the hover settings make it a link.
std::unique_ptr<Label> MakeCaption(ControlHandle box, std::int32_t left, std::int32_t top, std::int32_t width,
                                   const ByteString& caption, std::uint32_t hoverColor = 0,
                                   bool hoverUnderline = false) {
  auto label = std::make_unique<Label>(box);
  WriteWindowDefaults(*label);
  SetGeometry(*label, left, top, width, 17);
  label->Color = ColorBtnFace;
  label->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  label->Ctl3D = 1;
  label->SetAutoSize(true);
  label->SetAlignment(0);
  // With the default arguments, colour 0 and no underline, the caption is plain text; SiteLink is
  // the one caller that passes others.
  label->HoverColor = hoverColor;
  label->HoverUnderline = hoverUnderline;
  label->ClickSendsText = false;
  label->Caption = caption;
  label->CreateControl();
  return label;
}

}  // namespace

TClassChildGroupBox_A514D00::TClassChildGroupBox_A514D00(MultiElement* host, ControlHandle parentControl,
                                                         TClassMainForm_A6CA510* parentSchema)
    : ParentSchema(parentSchema) {
  InputBox = SetRootControl(std::make_unique<GroupBox>(parentControl));
  WriteWindowDefaults(*InputBox);
  SetGeometry(*InputBox, 5, 0, 420, 71);
  InputBox->TabOrder = 1;  // the first group Tab goes through
  InputBox->Color = ColorBtnFace;
  InputBox->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  InputBox->Ctl3D = 1;
  InputBox->Flat = false;
  InputBox->SetCaption(Cp1251("Исходные данные"));
  InputBox->CreateControl();

  // No event inputs and four values: the host can only pull from this group.
  InputBoundary = &MakeBoundary(0, 4);

  ControlHandle box = InputBox->Control();
  // Tab follows the reading order (from, to, count, K), not the order of creation.
  FromEdit = MakeInputEdit(box, 115, 15, "0", 1);
  VariableLabel = MakeCaption(box, 10, 20, 81, Cp1251("Переменная  X"));
  ToEdit = MakeInputEdit(box, 205, 15, "2*pi", 2);
  ConstantLabel = MakeCaption(box, 265, 45, 70, Cp1251("Константа  K"));
  // With the formula field's starting text K*sin(X) + K, 128 gives values between 0 and 256.
  KEdit = MakeInputEdit(box, 345, 40, "128", 4);
  ToLabel = MakeCaption(box, 185, 20, 16, Cp1251("до"));
  // From 0 to 2*pi, 256 values lie 2*pi/256 = pi/128 apart.
  CountEdit = MakeInputEdit(box, 115, 40, "256", 3);
  CountLabel = MakeCaption(box, 10, 45, 88, Cp1251("Кол-во значений"));
  FromLabel = MakeCaption(box, 100, 20, 15, Cp1251("от"));
  SiteLink = MakeCaption(box, 325, 15, 87, ByteString(MakerSiteHost), 0x00FF00, true);
  SiteLauncher = std::make_unique<WinExec>();
  // Built by appending the host to the scheme, so that the caption and the address share one host
  // constant.
  std::string site(MakerSiteScheme);
  site += MakerSiteHost;
  SiteLauncher->FileName = ByteString(site);
  SiteLauncher->Params = ByteString();
  SiteLauncher->Folder = ByteString();
  SiteLauncher->ShowMode = 1;
  SiteLauncher->Verb = "open";

  BindBoundary(host);
  InputBoundary->dOut[0] = MakeLink<&Edit::vValue>(0, FromEdit.get());
  InputBoundary->dOut[1] = MakeLink<&Edit::vValue>(0, ToEdit.get());
  // A swap of pins 2 and 3 would hand out 128 as the count and 256 as K.
  InputBoundary->dOut[2] = MakeLink<&Edit::vValue>(0, CountEdit.get());
  InputBoundary->dOut[3] = MakeLink<&Edit::vValue>(0, KEdit.get());
  SiteLink->eClick = MakeLink<&WinExec::wShellOpen>(1, SiteLauncher.get());

  InputBox->AttachHint(nullptr);
  // Reads through ParentSchema, so the main form must have made PanelsLayout before it builds this
  // group.
  InputBox->AttachLayout(ParentSchema->PanelsLayout->Port());
  for (Win* control : {static_cast<Win*>(FromEdit.get()), static_cast<Win*>(VariableLabel.get()),
                       static_cast<Win*>(ToEdit.get()), static_cast<Win*>(ConstantLabel.get()),
                       static_cast<Win*>(KEdit.get()), static_cast<Win*>(ToLabel.get()),
                       static_cast<Win*>(CountEdit.get()), static_cast<Win*>(CountLabel.get()),
                       static_cast<Win*>(FromLabel.get()), static_cast<Win*>(SiteLink.get())}) {
    control->AttachHint(nullptr);
    control->AttachLayout(nullptr);
  }

  EnableFocusNavigation(InputBox->Control());
}

// Returns the boundary alone; the group made with new is not deleted here.
EditMulti* MakeChildGroupBox_A514D00(MultiElement* host, void* parentControl, void* parentSchema) {
  auto* group = new TClassChildGroupBox_A514D00(host, static_cast<ControlHandle>(parentControl),
                                                static_cast<TClassMainForm_A6CA510*>(parentSchema));
  return group->Boundary();
}

}  // namespace vostrel
