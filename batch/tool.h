#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "batch/forms.h"
#include "batch/options.h"

namespace vostrel {

// A formula error that stopped a run, as the window shows it.
struct RunFailure {
  std::string Shown;       // the red status text, UTF-8
  bool Syntax = false;     // a syntax error, else an evaluation error
  std::size_t Index = 0;   // of the value whose formula failed
  std::string Place;       // line:column in the evaluated formula
  // Where the place lies in what was typed ("1:5 of --formula", or inside
  // what X or K stands for); empty when that cannot be told.
  std::string Origin;
  // The formula as evaluated (X and K replaced), UTF-8 on one line, its
  // control characters escaped; of a long one only the stretch around
  // Place, with what was left out marked by its length.
  std::string Formula;
  std::size_t Caret = 0;  // the column of Formula under which Place lies
};

// How a run ended, as the formula group's red text tells.
enum class RunEnd {
  Done,
  FormulaError,  // Failure says where
  NotWritten,    // the table or the values could not be written completely
  OutOfMemory,
  Stopped,  // by a stop signal
};

struct TableRun {
  // A field did not take its text as given (the count per line takes only
  // an integer): a command-line error, and nothing ran.
  std::string Rejected;
  RunEnd End = RunEnd::Done;
  std::string Why;          // what could not be written, for NotWritten
  // How many values the formula sent; for a slice, the index after the
  // last one it sent, so that it counts as the whole run would have.
  std::size_t Values = 0;
  std::optional<RunFailure> Failure;
  // The output, in the private folder: "table.txt" as the network wrote it,
  // or for --values the values one per line, each as RealToText writes it.
  std::filesystem::path Output;
  // For --c-array and --binary: the entries the markup group sent, and the
  // width, sign and radix its controls held.
  TableEntries Entries;
};

// A fresh folder only this user can enter, under $TMPDIR (else /tmp),
// removed with its content when it goes.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Removes it now, for an end that runs no destructor.
  void Remove() const noexcept;

 private:
  std::filesystem::path path_;
};

// One whole run of the program's own network without a window on screen:
// builds the root schema, types and clicks the options into its controls,
// presses the calculate button and runs the message loop until the run has ended.
// The network writes its table in folder, the current folder meanwhile;
// for --values the values are written there as they arrive. A stop signal
// that arrived before the run keeps it from starting, and one that arrives
// during the run stops it after the current value. Runs on the headless
// backend; the runtime must be in its Building state. The desktop is never
// asked to open anything.
TableRun RunTable(const BatchOptions& options, const PrivateFolder& folder);

// --eval: every line read from the descriptor in is a formula ("\r" and
// "\n" in it stand for carriage return and line feed; a carriage return that
// ends the line is the line end, and a last line needs no line feed),
// evaluated by one formula element set up as the formula group sets up its
// own, so %0 reads the previous result. Appends one line per formula to
// out: the result as RealToText writes it, or "syntax error at L:C" /
// "evaluation error at L:C". Returns whether every formula succeeded. A
// read that fails is no end of the input: it throws std::system_error. A
// stop signal ends the reading where it is. Enables dispatch for the element.
bool EvalFormulas(int in, std::string& out);

// The whole tool: the arguments after the program's name; returns the exit code.
int RunBatch(int argc, char** argv);

}  // namespace vostrel
