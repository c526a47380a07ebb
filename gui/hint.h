#pragma once

#include <cstdint>
#include <memory>

#include "runtime/byte_string.h"
#include "gui/win.h"
#include "runtime/font.h"

namespace vostrel {

struct HintTip;
class HintManager;

// The operations through which window elements obtain tooltips, bound to
// the manager that serves them.
struct HintPort {
  HintManager* Manager = nullptr;
  HintTip* (*MakeTip)(HintManager& manager, ControlHandle control) = nullptr;
  void (*DestroyTip)(HintManager& manager, HintTip* tip) = nullptr;
  void (*SetText)(HintManager& manager, HintTip& tip, const ByteString& text) = nullptr;
  void (*SetTitle)(HintManager& manager, HintTip& tip, const ByteString& title) = nullptr;
  void (*MouseEntered)(HintManager& manager, HintTip& tip) = nullptr;
  void (*MouseLeft)(HintManager& manager, HintTip& tip) = nullptr;
  void (*MouseMoved)(HintManager& manager, HintTip& tip, std::int32_t x, std::int32_t y) = nullptr;
};

// The program's one maker of tooltips. Made once at start-up, before any
// schema; window elements with a Hint take its port.
class HintManager {
 public:
  HintManager();
  ~HintManager();
  HintManager(const HintManager&) = delete;
  HintManager& operator=(const HintManager&) = delete;

  // The manager in use, or null before start-up made it.
  static HintManager* Instance() noexcept { return instance_; }
  HintPort* Port() noexcept { return &port_; }

  std::int32_t MaxWidth = -1;   // -1: no wrapping
  bool Classic = true;          // rectangular tips; false: balloons
  std::uint32_t Background;     // info-background system colour
  std::int32_t InitialDelay = 500;
  std::int32_t ShowTime = 5000;
  std::int32_t Margin = 0;
  bool Tracking = false;        // tips follow the mouse
  TFontRec Font;                // Color is the tips' text colour

 private:
  static HintManager* instance_;
  HintPort port_;
};

}  // namespace vostrel
