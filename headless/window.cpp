// The window elements without any toolkit: a control is the element itself,
// and there is nothing to show. What the network sees lives in the
// elements; this backend only answers for the screen that is not there.

#include "gui/controls.h"
#include "gui/colour.h"
#include "gui/edit.h"
#include "gui/grapher.h"
#include "gui/layout.h"
#include "gui/main_form.h"

namespace vostrel {

Win* Win::OfControl(ControlHandle control) noexcept { return reinterpret_cast<Win*>(control); }

std::uint32_t Win::ColorOfControl(ControlHandle control) {
  const Win* owner = OfControl(control);
  return owner ? owner->Color : ColorBtnFace;
}

void Win::MakeControl(ControlKind) { control_ = reinterpret_cast<ControlHandle>(this); }
void Win::FreeControl() {}
void Win::ApplyControl() {}
void Win::CaptureMouse(bool) {}
void Win::ShowCaption(const ByteString&) {}
void Win::ShowChecked(bool) {}
void Win::Repaint() {}
void EnableFocusNavigation(ControlHandle) {}

void Label::ShowAlignment(std::uint8_t) {}
void Label::FitToText() {}
void Label::ShowHover(bool) {}

bool Edit::ShowText(const ByteString& text) { return text != text_; }
std::int32_t Edit::Caret() const { return static_cast<std::int32_t>(text_.size()); }
void Edit::SetCaret(std::int32_t) {}

void Grapher::Invalidate() {}
bool Grapher::Drawn() noexcept { return false; }

void MainForm::ApplyWindowFlags() {}
void MainForm::ShowIcon(std::string_view) {}
void MainForm::UnlockSize() {}
void MainForm::LockSize() {}
void MainForm::FinishWindow() {}
void MainForm::ShowWindow() {}
void MainForm::ApplyWindowState() {}
void MainForm::BeginDrag() {}
void MainForm::LeaveSession() {}
void MainForm::KeepInFile(MainForm&, std::int32_t) {}
void MainForm::KeepInRegistry(MainForm&, std::int32_t) {}

void WinLayout::WatchContainer() {}
void WinLayout::UnwatchContainer() {}
std::int32_t WinLayout::ControlTop(ControlHandle control) { return Win::OfControl(control)->Top; }
std::int32_t WinLayout::ControlHeight(ControlHandle control) { return Win::OfControl(control)->Height; }
void WinLayout::PlaceControl(ControlHandle, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

}  // namespace vostrel
