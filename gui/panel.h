#pragma once

#include <cstdint>

#include "gui/win.h"

namespace vostrel {

// A bevelled container that paints itself: outer bevel, border, inner
// bevel, then the caption on one line.
class Panel final : public Win {
 public:
  explicit Panel(ControlHandle parentControl);

  ByteString Caption;
  std::uint8_t BevelInner = 0;  // 0 none, 1 lowered, 2 raised
  std::uint8_t BevelOuter = 0;
  std::uint16_t BevelWidth = 1;
  std::uint8_t BorderStyle = 0;  // 0 none, else a single line around everything
  std::int16_t BorderWidth = 0;  // lines in the panel colour between the bevels
  std::uint8_t Alignment = 0;    // caption: 0 left, 1 right, 2 centre
  EventLink eClick;

  void CreateControl() override;
  // The platform reports a click.
  void Click();
};

}  // namespace vostrel
