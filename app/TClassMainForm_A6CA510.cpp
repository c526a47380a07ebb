/*
 * Assembles the whole window: it creates the form, four empty hosts, the layout and two hubs,
 * links them, and only then lets each host build its group. During a run the formula group drives
 * everything: it pulls its settings from the input data group, and its start and values pass
 * through the hubs to the preview and the table markup. The end of the run goes to the table
 * markup alone.
 */
#include "app/TClassMainForm_A6CA510.h"

#include "app/TClassChildGroupBox_A33E730.h"
#include "app/TClassChildGroupBox_A33ED60.h"
#include "app/TClassChildGroupBox_A514D00.h"
#include "app/TClassChildGroupBox_A514DB0.h"
#include "runtime/codepage.h"
#include "gui/colour.h"

namespace vostrel {

TClassMainForm_A6CA510::TClassMainForm_A6CA510() {
  MainWindow = std::make_unique<MainForm>();
  MainForm& window = *MainWindow;
  window.Left = 382;
  window.Top = 309;
  window.Width = 437;
  window.Height = 482;
  window.Align = 0;
  window.Color = ColorBtnFace;
  window.Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  window.ParentFont = false;
  window.Visible = true;
  window.Enabled = true;
  window.Cursor = 0;
  window.ParentKeysFirst = true;
  window.TabOrder = 0;
  window.Ctl3D = 1;
  window.EdgeStyle = 0;
  window.Hint = ByteString();
  window.LayoutShare = 0;
  window.MouseCapture = false;
  window.AlphaBlend = 255;
  window.SetCaption(Cp1251("Дрельвин"));
  window.SetBorderStyle(3);
  window.WindowState = 0;
  window.SetIcon("ICON0");
  window.SetAppToolWindow(false);
  window.DragByClient = false;
  window.SavePosition = ByteString();
  window.ClientSize = false;
  // Keeper stays the one that does nothing: positions are not kept.
  window.AnchorX = 0;
  window.AnchorY = 0;
  // The hosts and the layout below take window.Control(), so the control has to exist before them.
  window.CreateControl();

  // The last two arguments match the event outputs and data inputs linked below: the formula host,
  // with 3 and 4, sends on three pins and pulls from four.
  InputDataHost = MakeHost(window.Control(), this, 0, 0);
  TableMarkupHost = MakeHost(window.Control(), this, 2, 0);
  FormulaHost = MakeHost(window.Control(), this, 3, 4);
  PreviewHost = MakeHost(window.Control(), this, 0, 0);

  // Must exist before the first SetFactory, because the groups reach it through this schema while
  // they are being built.
  PanelsLayout = std::make_unique<VBoxLayout>(window.Control());
  PanelsLayout->Name = "panels";
  PanelsLayout->Spacing = 0;
  PanelsLayout->Padding = 5;
  PanelsLayout->LayoutParameter = 0;
  PanelsLayout->LayoutShare = 0;
  PanelsLayout->ArrangeOrder = PanelsLayout->OwnSort();

  ValueHub = MakeHub(1, 2);
  BeginHub = MakeHub(1, 2);

  // The preview hears the start and every value before the table markup group does.
  TableMarkupHost->eOut[0] = MakeLink<&MultiElement::wIn>(2, PreviewHost.get());
  // A table that could not be written ends the run as a failure of the formula group.
  TableMarkupHost->eOut[1] = MakeLink<&MultiElement::wIn>(0, FormulaHost.get());
  FormulaHost->eOut[0] = MakeLink<&Hub::wIn>(0, BeginHub.get());
  FormulaHost->eOut[1] = MakeLink<&Hub::wIn>(0, ValueHub.get());
  // Linked directly and not through a hub, since the preview has no part in the end of a run.
  FormulaHost->eOut[2] = MakeLink<&MultiElement::wIn>(2, TableMarkupHost.get());
  FormulaHost->dIn[0] = MakeLink<&MultiElement::vOut>(0, InputDataHost.get());
  FormulaHost->dIn[1] = MakeLink<&MultiElement::vOut>(1, InputDataHost.get());
  FormulaHost->dIn[2] = MakeLink<&MultiElement::vOut>(2, InputDataHost.get());
  FormulaHost->dIn[3] = MakeLink<&MultiElement::vOut>(3, InputDataHost.get());
  ValueHub->eOut[0] = MakeLink<&MultiElement::wIn>(1, PreviewHost.get());
  // The table markup answers within this step: it sends the integer back to the preview's input 2,
  // so the preview has the real value before the integer made from it.
  ValueHub->eOut[1] = MakeLink<&MultiElement::wIn>(1, TableMarkupHost.get());
  BeginHub->eOut[0] = MakeLink<&MultiElement::wIn>(0, PreviewHost.get());
  BeginHub->eOut[1] = MakeLink<&MultiElement::wIn>(0, TableMarkupHost.get());

  // The links between the hosts are all in place by now, so a group finds its pins connected as
  // soon as it is built. RunTable uses the groups right after this constructor, so all four must
  // be built here.
  InputDataHost->SetFactory(MakeChildGroupBox_A514D00);

  window.AttachHint(nullptr);
  window.AttachLayout(nullptr);

  // Each group's box joins PanelsLayout as it is built; the layout's sort by
  // top stacks them input data, formula, preview, table markup.
  TableMarkupHost->SetFactory(MakeChildGroupBox_A514DB0);
  FormulaHost->SetFactory(MakeChildGroupBox_A33E730);
  PreviewHost->SetFactory(MakeChildGroupBox_A33ED60);

  PanelsLayout->AttachTo(nullptr);
  EnableFocusNavigation(window.Control());
}

TClassMainForm_A6CA510::~TClassMainForm_A6CA510() {
  // Spelled out because the members are not declared in creation order: InputDataHost stands
  // before MainWindow, so the default order would destroy the window while that host and its group
  // still stood on it.
  BeginHub.reset();
  ValueHub.reset();
  PanelsLayout.reset();
  PreviewHost.reset();
  FormulaHost.reset();
  TableMarkupHost.reset();
  InputDataHost.reset();
  MainWindow.reset();
}

}  // namespace vostrel
