#pragma once

#include <memory>

#include "gui/controls.h"
#include "gui/panel.h"
#include "runtime/multi.h"

namespace vostrel {

class TClassChildGroupBox_A514DB0;

// The HEX/DEC panel of the table markup group. It only offers the choice:
// the host's value pin 0 gives 1 while "HEX" is chosen and 0 while "DEC" is.
class TClassChildPanel_A5151D0 final : public TClassMultiBase {
 public:
  TClassChildPanel_A5151D0(MultiElement* host, ControlHandle parentControl, TClassChildGroupBox_A514DB0* parentSchema);

  TClassChildGroupBox_A514DB0* ParentSchema;
  // The root control RadixPanel and the boundary RadixBoundary are the base's;
  // the others in creation order, so that they are freed in reverse.
  Panel* RadixPanel;
  EditMulti* RadixBoundary;
  std::unique_ptr<RadioButton> HexRadio;
  std::unique_ptr<RadioButton> DecRadio;
};

// The factory of RadixHost: builds the panel on parentControl (the markup
// group box) for the markup group parentSchema and returns its boundary.
EditMulti* MakeChildPanel_A5151D0(MultiElement* host, void* parentControl, void* parentSchema);

}  // namespace vostrel
