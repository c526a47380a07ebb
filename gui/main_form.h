#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gui/win.h"

namespace vostrel {

struct WindowBackend;
class MainForm;

// The top-level windows other than the main one, in the order they were made.
std::vector<MainForm*>& SecondaryWindows();

// A top-level window element. The first one made is the program's main
// window: it starts the network when the program runs and ends the program
// when it is closed.
class MainForm : public Win {
 public:
  // Loads (0) or saves (1) the window's position and size.
  struct PositionKeeper {
    void (*Call)(MainForm& form, std::int32_t save) = nullptr;
    MainForm* Form = nullptr;
  };

  MainForm();
  ~MainForm() override;

  // The program's main window, or null while there is none.
  static MainForm* Main() noexcept;
  bool IsMain() const noexcept { return this == Main(); }

  // Applied to the control when set, not stored.
  void SetCaption(const ByteString& caption);
  // 0..9, the frame kinds of the desktop's windows; values over 9 are ignored.
  void SetBorderStyle(std::uint8_t style);
  // Main window only: 1 keeps the program off the task bar; 0 changes nothing.
  void SetAppToolWindow(bool tool);
  // An icon resource of the program, such as "ICON0".
  void SetIcon(std::string_view resource);

  ControlHandle WindowToReactivate = nullptr;
  ControlAccessRecord Anchor;  // the control a secondary window follows
  std::int32_t AnchorX = 0;
  std::int32_t AnchorY = 0;
  bool DragByClient = false;
  std::uint8_t AlphaBlend = 255;
  std::uint8_t WindowState = 0;  // at the first show: 0 as is, 1 minimized, 2 maximized
  ByteString SavePosition;       // "file.ini\section" or a registry key name; empty: not kept
  bool ClientSize = false;       // Width and Height give the client area
  PositionKeeper Keeper;         // initially one that does nothing

  EventLink dCanClose, dCanEndSession;
  EventLink eEndSession;
  EventLink eActivate, eDeactivate, eStart, eClose;

  void CreateControl() override;
  // Called once by the program entry after the root schema is built: enables
  // dispatch and runs the start handlers, this window's among them (eStart,
  // then the window is shown).
  void Start();

  bool ShownOnce() const noexcept { return shownOnce_; }

  // The position keepers SavePosition chooses between. The platform's.
  static void KeepInFile(MainForm& form, std::int32_t save);
  static void KeepInRegistry(MainForm& form, std::int32_t save);

 protected:
  void MouseDown(const MouseNote& note) override;
  void Shown() override;
  FrameSize FrameExtent() const override;

 private:
  friend struct WindowBackend;

  void RunStart();
  // The window as the platform has it. The platform's.
  void ApplyWindowFlags();
  void ShowIcon(std::string_view resource);
  void UnlockSize();
  void LockSize();
  // Opacity, and the client size when ClientSize is set.
  void FinishWindow();
  // Shows or hides the window at the start, all of it on its screen.
  void ShowWindow();
  void ApplyWindowState();
  void BeginDrag();
  void LeaveSession();

  std::uint8_t borderStyle_ = 2;
  bool appToolWindow_ = false;
  bool shownOnce_ = false;
  bool closeFromParent_ = false;
};

}  // namespace vostrel
