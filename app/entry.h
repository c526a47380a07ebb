#pragma once

#include <string>
#include <string_view>

namespace vostrel {

// The first argument after the program's name, by the program's rule: a
// token of at least two characters that begins and ends with a double quote
// loses both quotes. Empty when there is none.
std::string FirstArgument(int argc, const char* const* argv);

// The runs the first argument chooses between, with the application object
// and the platform services already made. The exact, case-sensitive "/ih"
// only shows the information box; anything else builds the root schema,
// starts it, runs the message loop until the main window closes and frees
// the root schema. Returns the exit code.
int RunEntry(std::string_view firstArgument);

// The text "vostrel --help" prints; no line is wider than 79 columns.
std::string_view ProgramUsage();

// The whole program. A first argument "--help" or "--version" prints its
// text on standard output and ends (1 when it cannot be written), with no
// window and no display needed. Otherwise it refuses to start without a
// graphical display, makes the application object, the platform services
// and the tooltip manager, then RunEntry.
int RunProgram(int argc, char** argv);

}  // namespace vostrel
