/*
 * Makes the panel's control before the common creation step, then requests painting; clicks fire
 * eClick.
 */
#include "gui/panel.h"

#include "runtime/dispatch.h"

namespace vostrel {

Panel::Panel(ControlHandle parentControl) : Win(parentControl) {}

void Panel::CreateControl() {
  MakeControl(ControlKind::Panel);
  Win::CreateControl();
  Repaint();
}

void Panel::Click() { FireNull(eClick); }

}  // namespace vostrel
