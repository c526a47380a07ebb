#pragma once

#include <memory>

#include "runtime/link.h"

namespace vostrel {

// Builds the program's root schema: the main window and everything in it.
// The main window it makes is MainForm::Main().
std::unique_ptr<Element> BuildRootSchema();

}  // namespace vostrel
