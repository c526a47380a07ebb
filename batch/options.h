#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/forms.h"

namespace vostrel {

// What a vostrel-batch command line asks for. Every setting left out keeps
// the program's initial state: the field keeps its text, the radio button
// and the check box stay as the window starts.
struct BatchOptions {
  enum class Mode {
    Table,   // the network writes the table; it goes to the output
    Values,  // the values as the formula computed them, one per line
    Eval,    // formulas from standard input, one result per line
    Help,
    Version,
  };
  Mode Run = Mode::Table;

  // Field texts as given on the command line (UTF-8), typed into the fields.
  std::optional<std::string> From, To, Count, K, Formula, Prefix, Separator, PerLine;
  std::optional<bool> Hex;   // true clicks "HEX", false "DEC"
  std::optional<bool> Byte;  // true clicks "Byte", false "Word"
  bool Signed = false;       // clicks the sign check box, which starts clear

  // What a run writes. A table run: the table text, or its entries as a C
  // array, as raw bytes or as assembler data, each named ArrayName. A
  // values run: the values one per line, or as a C array of double (of
  // float with Float).
  enum class Form { Text, CArray, Binary, Asm };
  Form Written = Form::Text;
  std::string ArrayName;
  // For a C array: what stands between its declarator and "=", and the
  // headers it includes after <stdint.h>, in order.
  std::string Attribute;
  std::vector<std::string> Includes;
  bool Float = false;
  AsmSyntax Assembler = AsmSyntax::Gas;  // for --asm

  // The output file; "-" is standard output. Absent: "table.txt" in the
  // current folder for the table, standard output for values and results.
  std::optional<std::string> Output;

  // How many processes a large table run may share out among themselves,
  // from 1 to kMostJobs. Absent: one for each CPU the tool may run on. The
  // output is the same for any number, so Remade leaves it out.
  std::optional<int> Jobs;

  // The arguments as given, but for the output and the jobs, which do not
  // change what is written: the options that make the same output again.
  std::vector<std::string> Remade;

  std::string OutputPath() const;
};

// As many jobs as a set of CPUs can name (CPU_SETSIZE).
inline constexpr int kMostJobs = 1024;

// The most values a run makes: the loop counts them in 32 bits.
inline constexpr long kMostValues = 2147483647;

// Why text is no count of values the window reads as it is meant (a plain
// decimal integer from 0 to kMostValues), saying how the window would read
// it and what to write instead; else empty.
std::string CountProblem(std::string_view text);

// The options, or the reason the command line is wrong.
struct ParsedArguments {
  BatchOptions Options;
  std::string Error;  // empty when the command line is good
};

// Reads the arguments after the program's name. An option's value is the
// next argument whatever it looks like (so "--k -5" and "--prefix --" work),
// or follows "=" in a long option's argument, or follows -o directly
// ("-ofile"). "--" ends the options; the tool takes no operands, so any
// argument after it is an error. --help, -h and --version end the reading:
// what follows them is not looked at. A later setting of the same field or
// choice replaces an earlier one, as typing or clicking again would.
ParsedArguments ParseBatchArguments(const std::vector<std::string_view>& arguments);

// The text --help prints; no line is wider than 79 columns.
std::string_view BatchUsage();

}  // namespace vostrel
