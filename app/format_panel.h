#pragma once

#include <cstdint>
#include <memory>

#include "app/win_defaults.h"
#include "gui/colour.h"
#include "gui/controls.h"
#include "gui/panel.h"

namespace vostrel {

// The plain panel, 54 by 40 pixels, of a number format panel inside the
// markup group box: no bevels, no border, no caption. tabOrder is its place
// among the group's settings when Tab goes through them.
inline std::unique_ptr<Panel> MakeFormatPanel(ControlHandle box, std::int32_t left, std::int32_t tabOrder) {
  auto panel = std::make_unique<Panel>(box);
  WriteWindowDefaults(*panel);
  panel->TabOrder = tabOrder;
  SetGeometry(*panel, left, 42, 54, 40);
  panel->MouseCapture = false;
  panel->Flat = false;
  panel->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  panel->Color = ColorBtnFace;
  panel->Ctl3D = 1;
  panel->Caption = ByteString();
  panel->BevelInner = 0;
  panel->BevelOuter = 0;
  panel->BevelWidth = 1;
  panel->BorderStyle = 0;
  panel->BorderWidth = 0;
  panel->Alignment = 0;
  panel->CreateControl();
  return panel;
}

// One of the two choices of a number format panel: a radio button 55 by 20
// pixels at the panel's left edge. checked is 0 for the choice made at start.
inline std::unique_ptr<RadioButton> MakePanelChoice(ControlHandle panel, std::int32_t top, const ByteString& caption,
                                                    std::int32_t checked) {
  auto radio = std::make_unique<RadioButton>(panel);
  WriteWindowDefaults(*radio);
  SetGeometry(*radio, 0, top, 55, 20);
  radio->MouseCapture = false;
  radio->Flat = false;
  radio->Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  radio->Color = ColorBtnFace;
  radio->Ctl3D = 1;
  radio->SetCaption(caption);
  radio->SetChecked(checked);
  radio->CreateControl();
  return radio;
}

}  // namespace vostrel
