#pragma once

#include <memory>
#include <string_view>

#include "files/win_exec.h"
#include "gui/controls.h"
#include "gui/edit.h"
#include "runtime/multi.h"

namespace vostrel {

class TClassMainForm_A6CA510;

// The maker's web site: the link's caption shows the host, and the link opens
// it with its scheme. A reserved example host, not a real site.
inline constexpr std::string_view MakerSiteHost = "vostrel.example";
inline constexpr std::string_view MakerSiteScheme = "https://";

// The input data group: where X starts and ends, how many values, the
// constant K, and the link to the maker's site. It only answers pulls: the
// host's value pins 0 to 3 give the texts of FromEdit, ToEdit, CountEdit and
// KEdit as typed.
class TClassChildGroupBox_A514D00 final : public TClassMultiBase {
 public:
  TClassChildGroupBox_A514D00(MultiElement* host, ControlHandle parentControl, TClassMainForm_A6CA510* parentSchema);

  TClassMainForm_A6CA510* ParentSchema;
  // The root control InputBox and the boundary InputBoundary are the base's;
  // the others in creation order, so that they are freed in reverse.
  GroupBox* InputBox;
  EditMulti* InputBoundary;
  std::unique_ptr<Edit> FromEdit;
  std::unique_ptr<Label> VariableLabel;
  std::unique_ptr<Edit> ToEdit;
  std::unique_ptr<Label> ConstantLabel;
  std::unique_ptr<Edit> KEdit;
  std::unique_ptr<Label> ToLabel;
  std::unique_ptr<Edit> CountEdit;
  std::unique_ptr<Label> CountLabel;
  std::unique_ptr<Label> FromLabel;
  std::unique_ptr<Label> SiteLink;
  std::unique_ptr<WinExec> SiteLauncher;
};

// The factory of InputDataHost: builds the group on parentControl (the main
// window's control) for the root schema parentSchema and returns its boundary.
EditMulti* MakeChildGroupBox_A514D00(MultiElement* host, void* parentControl, void* parentSchema);

}  // namespace vostrel
