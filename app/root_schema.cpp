#include "app/root_schema.h"

#include "gui/colour.h"
#include "gui/main_form.h"
#include "gui/codepage.h"

namespace vostrel {

namespace {

// The main window alone, as the root schema sets it up, until the schema
// classes with the groups take its place.
class MainWindowSchema final : public Element {
 public:
  MainWindowSchema() {
    MainForm& window = *main_;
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
    window.LayoutShare = 0;
    window.MouseCapture = false;
    window.AlphaBlend = 255;
    window.SetCaption(Cp1251("Дрельвин"));
    window.SetBorderStyle(3);
    window.WindowState = 0;
    window.SetIcon("ICON0");
    window.SetAppToolWindow(false);
    window.DragByClient = false;
    window.ClientSize = false;
    window.AnchorX = 0;
    window.AnchorY = 0;
    window.CreateControl();
    window.AttachHint(nullptr);
    window.AttachLayout(nullptr);
  }

 private:
  std::unique_ptr<MainForm> main_ = std::make_unique<MainForm>();
};

}  // namespace

std::unique_ptr<Element> BuildRootSchema() { return std::make_unique<MainWindowSchema>(); }

}  // namespace vostrel
