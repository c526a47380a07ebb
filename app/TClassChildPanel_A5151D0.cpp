/*
 * Puts two radio buttons on a panel and exposes the choice as a single value to be pulled. The
 * constructor makes the controls, binds the boundary to the host and then links the boundary's
 * data pin. A click sends nothing by itself, so a new choice counts from the next time the host
 * asks.
 */
#include "app/TClassChildPanel_A5151D0.h"

#include "app/TClassChildGroupBox_A514DB0.h"
#include "app/format_panel.h"

namespace vostrel {

TClassChildPanel_A5151D0::TClassChildPanel_A5151D0(MultiElement* host, ControlHandle parentControl,
                                                   TClassChildGroupBox_A514DB0* parentSchema)
    : ParentSchema(parentSchema) {
  RadixPanel = SetRootControl(MakeFormatPanel(parentControl, 245, 3));

  RadixBoundary = &MakeBoundary(0, 1);

  ControlHandle panel = RadixPanel->Control();
  HexRadio = MakePanelChoice(panel, 0, "HEX", 0);  // chosen at start
  DecRadio = MakePanelChoice(panel, 20, "DEC", 1);

  BindBoundary(host);
  // DecRadio needs no link of its own, since HEX not being checked already means decimal.
  RadixBoundary->dOut[0] = MakeLink<&RadioButton::vChecked>(0, HexRadio.get());

  // The panel and its choices keep their absolute geometry.
  for (Win* control : {static_cast<Win*>(RadixPanel), static_cast<Win*>(HexRadio.get()),
                       static_cast<Win*>(DecRadio.get())}) {
    control->AttachHint(nullptr);
    control->AttachLayout(nullptr);
  }

  EnableFocusNavigation(RadixPanel->Control());
}

EditMulti* MakeChildPanel_A5151D0(MultiElement* host, void* parentControl, void* parentSchema) {
  // Both casts are unchecked, so the host has to pass exactly these two types.
  auto* panel = new TClassChildPanel_A5151D0(host, static_cast<ControlHandle>(parentControl),
                                             static_cast<TClassChildGroupBox_A514DB0*>(parentSchema));
  return panel->Boundary();
}

}  // namespace vostrel
