#include "gui/main_form.h"

#include <algorithm>
#include <vector>

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

MainForm* g_main = nullptr;

void KeepNothing(MainForm&, std::int32_t) {}

// The frame of each BorderStyle as the classic desktop draws it: border
// width on every side and caption height. Width and Height give the outer
// size; the client area is what is left inside this frame.
struct FrameMeasure {
  int Border;
  int Caption;
};
constexpr FrameMeasure kFrames[10] = {{0, 0}, {3, 19}, {4, 19}, {3, 19}, {3, 15},
                                      {4, 15}, {3, 0}, {4, 0},  {5, 0},  {6, 0}};

}  // namespace

std::vector<MainForm*>& SecondaryWindows() {
  static std::vector<MainForm*> secondary;
  return secondary;
}

MainForm::MainForm() : Win(nullptr) {
  Keeper = {&KeepNothing, this};
  if (!g_main) g_main = this;
  MakeControl(ControlKind::Window);
  ApplyWindowFlags();
  RegisterStartHandler([](void* form) { static_cast<MainForm*>(form)->RunStart(); }, this);
}

MainForm::~MainForm() {
  std::erase(SecondaryWindows(), this);
  if (g_main == this) {
    g_main = nullptr;
    LeaveSession();
  }
}

MainForm* MainForm::Main() noexcept { return g_main; }

void MainForm::SetCaption(const ByteString& caption) { ShowCaption(caption); }

void MainForm::SetBorderStyle(std::uint8_t style) {
  if (style > 9) return;
  borderStyle_ = style;
  ApplyWindowFlags();
}

void MainForm::SetAppToolWindow(bool tool) {
  if (!tool || !IsMain()) return;
  appToolWindow_ = true;
  ApplyWindowFlags();
}

void MainForm::SetIcon(std::string_view resource) { ShowIcon(resource); }

FrameSize MainForm::FrameExtent() const {
  const FrameMeasure& frame = kFrames[borderStyle_];
  return {2 * frame.Border, 2 * frame.Border + frame.Caption};
}

void MainForm::CreateControl() {
  const bool visible = Visible;
  Visible = false;
  if (!IsMain()) SecondaryWindows().push_back(this);
  UnlockSize();
  Win::CreateControl();
  LockSize();
  Keeper.Call(*Keeper.Form, 0);
  if (!SavePosition.empty())
    Keeper = {SavePosition.view().find(".ini\\") != std::string_view::npos ? &KeepInFile : &KeepInRegistry, this};
  Visible = visible;
  FinishWindow();
}

void MainForm::Start() {
  EnableDispatch();
  RunStartHandlers();
}

// This window's start handler: eStart, then the window appears, all of it on
// the screen it opens on.
void MainForm::RunStart() {
  FireNull(eStart);
  ShowWindow();
}

void MainForm::Shown() {
  if (!shownOnce_) {
    ApplyWindowState();
    Keeper.Call(*Keeper.Form, 0);
    shownOnce_ = true;
  }
  Win::Shown();
}

void MainForm::MouseDown(const MouseNote& note) {
  if (DragByClient) BeginDrag();
  Win::MouseDown(note);
}

}  // namespace vostrel
