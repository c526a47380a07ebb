#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_options.h"

namespace vostrel {

// A formula error that stopped a run, as the window shows it.
struct RunFailure {
  std::string Shown;    // the red status text, UTF-8
  std::size_t Index;    // of the value whose formula failed
  std::string Place;    // line:column in the evaluated formula
  std::string Formula;  // the formula as evaluated (X and K replaced), UTF-8
};

struct TableRun {
  // A field did not take its text as given (the count per line takes only
  // an integer): a command-line error, and nothing ran.
  std::string Rejected;
  std::string Table;           // "table.txt" byte for byte
  std::vector<double> Values;  // as the formula computed them, in order
  std::optional<RunFailure> Failure;
};

// One run of the program's own network without a window on screen: builds
// the root schema, types and clicks the options into its controls, presses
// "Расчитать" and runs the message loop until the run has ended. The table is
// written in a private temporary folder used as the current folder meanwhile.
// Needs the application object; the runtime must be in its Building state.
// The desktop is never asked to open anything.
TableRun RunTable(const BatchOptions& options);

// Values one per line, each as RealToText writes it.
std::string ValuesText(const std::vector<double>& values);

// --eval: every line of in is a formula ("\r" and "\n" in it stand for
// carriage return and line feed; a carriage return that ends the line is the
// line end), evaluated by one formula element set up as the formula group
// sets up its own, so %0 reads the previous result. Appends one line per
// formula to out: the result as RealToText writes it, or "syntax error at
// L:C" / "evaluation error at L:C". Returns whether every formula succeeded.
// Enables dispatch for the element.
bool EvalFormulas(std::istream& in, std::string& out);

// The whole tool: the arguments after the program's name; returns the exit code.
int RunBatch(int argc, char** argv);

}  // namespace vostrel
