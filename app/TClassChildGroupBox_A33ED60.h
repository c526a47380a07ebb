#pragma once

#include <memory>

#include "gui/controls.h"
#include "gui/grapher.h"
#include "runtime/multi.h"
#include "runtime/routing.h"

namespace vostrel {

class TClassMainForm_A6CA510;

// The preview group: plots a calculation while it runs. Host inputs: 0 clears
// the graph, 1 each value as the formula computed it, 2 each value as the
// table holds it. The two radio buttons choose which of the two streams is
// plotted; the other one is dropped. No outputs.
class TClassChildGroupBox_A33ED60 final : public TClassMultiBase {
 public:
  TClassChildGroupBox_A33ED60(MultiElement* host, ControlHandle parentControl, TClassMainForm_A6CA510* parentSchema);

  TClassMainForm_A6CA510* ParentSchema;
  // The root control PreviewBox and the boundary PreviewBoundary are the
  // base's; the others in creation order, so that they are freed in reverse.
  GroupBox* PreviewBox;
  EditMulti* PreviewBoundary;
  std::unique_ptr<Grapher> Plot;
  std::unique_ptr<If_else> TableGate;    // passes the table stream while TableRadio is checked
  std::unique_ptr<If_else> FormulaGate;  // passes the formula stream otherwise
  std::unique_ptr<RadioButton> FormulaRadio;
  std::unique_ptr<RadioButton> TableRadio;
};

// The factory of PreviewHost: builds the group on parentControl (the main
// window's control) for the root schema parentSchema and returns its boundary.
EditMulti* MakeChildGroupBox_A33ED60(MultiElement* host, void* parentControl, void* parentSchema);

}  // namespace vostrel
