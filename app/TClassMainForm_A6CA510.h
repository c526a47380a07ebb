#pragma once

#include <memory>

#include "gui/layout.h"
#include "gui/main_form.h"
#include "runtime/link.h"
#include "runtime/multi.h"
#include "runtime/routing.h"

namespace vostrel {

// The root schema: the main window, the vertical box that stacks the four
// groups, one host per group and the two hubs that hand the formula group's
// start and values to the preview first and to the table markup group second.
// The groups reach PanelsLayout through the parent schema their host gives
// their factory.
class TClassMainForm_A6CA510 final : public Element {
 public:
  TClassMainForm_A6CA510();
  // Frees the elements in the reverse order of creation, each host its group first.
  ~TClassMainForm_A6CA510() override;

  // One reference per element, in this order; created in another (see the constructor).
  std::unique_ptr<MultiElement> InputDataHost;
  std::unique_ptr<MainForm> MainWindow;
  std::unique_ptr<MultiElement> TableMarkupHost;
  std::unique_ptr<MultiElement> FormulaHost;
  std::unique_ptr<MultiElement> PreviewHost;
  std::unique_ptr<VBoxLayout> PanelsLayout;
  std::unique_ptr<Hub> ValueHub;
  std::unique_ptr<Hub> BeginHub;
};

}  // namespace vostrel
