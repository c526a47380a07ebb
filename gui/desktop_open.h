#pragma once

#include <functional>
#include <string>

namespace vostrel {

// Has the desktop open a file or an address with its opener, xdg-open,
// started from an argument list in a session of its own: what it opens
// outlives the program and gets none of its terminal's signals. The opener
// is watched from the message loop and reaped when it ends, so no zombie is
// left; when there is no opener, it cannot start, or it ends with a failure
// (nothing is set to open such files, the file is missing), onFailure runs
// on the message loop. target is a local file name or an address, as bytes.
void OpenWithDesktop(const std::string& target, std::function<void()> onFailure);

// Openers started and not yet ended.
int DesktopOpensRunning();

}  // namespace vostrel
