/*
 * Turns the command line's words into settings, or into one sentence saying why they are wrong. A
 * single pass over the arguments splits each option from its value, checks the value and stores
 * it, while a few local notes record which kinds of option were seen. Rules about combinations are
 * mostly judged after the pass, from those notes, so the order in which options are given does not
 * matter to them. The first problem found ends the work. The count is checked more closely than
 * the other field texts, which are stored as they are given.
 */
#include "batch/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "batch/forms.h"
#include "runtime/data.h"

namespace vostrel {

namespace {

using FieldText = std::optional<std::string> BatchOptions::*;

// Ties an option's name to the member it fills. Since the member is held as a pointer to member,
// one branch of the parser can store any of the fields.
struct FieldOption {
  std::string_view Name;
  FieldText Field;
};

// A row here is enough for the parser to accept an option, demand a value for it and store that
// value as text. Checks beyond that, such as those for --count, --prefix and --separator, go by
// name in the parser.
constexpr FieldOption kFieldOptions[] = {
    {"--from", &BatchOptions::From},       {"--to", &BatchOptions::To},
    {"--count", &BatchOptions::Count},     {"--k", &BatchOptions::K},
    {"--formula", &BatchOptions::Formula}, {"--prefix", &BatchOptions::Prefix},
    {"--separator", &BatchOptions::Separator}, {"--per-line", &BatchOptions::PerLine},
};

// The options that take no value.
constexpr std::string_view kFlags[] = {"--help", "-h",     "--version", "--values", "--eval",   "--hex",
                                       "--dec",  "--byte", "--word",    "--signed", "--binary", "--float"};

// The options that take a value and are no field.
constexpr std::string_view kValued[] = {"-o",      "--output",    "--c-array", "--jobs",
                                        "--asm",   "--syntax",    "--attribute", "--include"};

// The options that write the entries in a form of their own.
constexpr std::string_view kForms[] = {"--c-array", "--binary", "--asm"};

// Serves both as a test and as a lookup: null means the name is no field option. The pointer leads
// into the constant table, so it stays valid for the whole run.
const FieldOption* FindField(std::string_view name) {
  for (const FieldOption& option : kFieldOptions)
    if (option.Name == name) return &option;
  return nullptr;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The cast matters where char is signed: the bytes of a UTF-8 letter, such as 0xC3 0xA9, would be
// negative there and so count as below 0x20.
bool Control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A count of jobs: decimal digits alone, from 1 to kMostJobs.
std::optional<int> JobCount(std::string_view text) {
  // Every character is tested because from_chars stops quietly at the first one it cannot use:
  // "4x" would otherwise pass as 4.
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int jobs = 0;
  // A number too large for int comes back as an error and is refused like one out of range. So "0"
  // and "1025" give nothing, while "007" gives 7.
  if (std::from_chars(text.data(), text.data() + text.size(), jobs).ec != std::errc() || jobs < 1 || jobs > kMostJobs)
    return std::nullopt;
  return jobs;
}

}  // namespace

// Only a table written as text has a file as its default. Both settings are looked at, so a table
// run with --binary goes to standard output just as a values run does.
std::string BatchOptions::OutputPath() const {
  if (Output) return *Output;
  return Run == Mode::Table && Written == Form::Text ? "table.txt" : "-";
}

// Works in two steps: digits alone within the limit are accepted at once; anything else is a
// problem, and the rest of the function only chooses the most helpful ending for the message.
std::string CountProblem(std::string_view text) {
  if (!text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    // Leading zeros are dropped but one digit is kept: "007" becomes "7", and "000", where the
    // search finds nothing, becomes "0".
    const std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    long count = 0;
    // Digits that overflow long fail here through the error code, and those that fit but exceed
    // kMostValues through the comparison. Both go on to the message below.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), count).ec == std::errc() &&
        count <= kMostValues)
      return {};
  }
  // The window reads the field's leading decimal digits, wrapping at 32 bits.
  constexpr std::size_t kLongest = 40;
  // A long text, or one with control characters, is described by its size, so that the message
  // stays short and on one line.
  const std::string shown =
      text.size() > kLongest || std::ranges::any_of(text, Control)
          ? "a text of " + std::to_string(text.size()) + " bytes"
          : Quoted(text);
  std::string problem = "--count takes a plain decimal number from 0 to " + std::to_string(kMostValues) + ", not " +
                        shown + ": the window would read it as " + std::to_string(TextToInteger(text));
  // From here the text is read generously, to guess which number was meant. Spaces around it and
  // one leading plus are removed, since from_chars accepts neither; a text of spaces alone ends up
  // empty.
  std::string_view meant = text;
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  meant.remove_prefix(std::min(meant.find_first_not_of(kSpace), meant.size()));
  meant = meant.substr(0, meant.find_last_not_of(kSpace) + 1);
  if (meant.starts_with('+')) meant.remove_prefix(1);
  double number = 0;
  // The whole text must be a finite number. "1e3" is one; "0x10" stops at the x, and "inf" parses
  // but is not finite, so both get the general advice.
  const auto [end, error] = std::from_chars(meant.data(), meant.data() + meant.size(), number);
  if (meant.empty() || error != std::errc() || end != meant.data() + meant.size() || !std::isfinite(number))
    return problem + "; write the count in decimal digits, such as --count 256";
  // "-0" is not less than zero, so it passes this test and ends with the advice to write 0.
  if (number < 0) return problem + ", which makes no values; a count is 0 or more";
  // Must come before the conversion to long at the end, which is defined only for a value that
  // fits.
  if (number > static_cast<double>(kMostValues))
    return problem + "; a run makes at most " + std::to_string(kMostValues) + " values";
  if (number != std::floor(number)) return problem + "; a count is a whole number";
  // Reached by whole numbers in range that were not written as plain digits: "+256" leads to
  // "write --count 256", and "1e3" to "write --count 1000".
  return problem + "; write --count " + std::to_string(static_cast<long>(number));
}

// A caller must look at Error before using Options: after a failure they hold whatever was read up
// to that point.
ParsedArguments ParseBatchArguments(const std::vector<std::string_view>& arguments) {
  ParsedArguments parsed;
  BatchOptions& options = parsed.Options;
  bool values = false;
  bool eval = false;
  bool optionsEnded = false;  // by "--": every later argument is an operand
  std::string tableOption;   // the first option that only a table run uses
  std::string form;          // --c-array, --binary or --asm, when given
  std::string markupOption;  // --prefix or --separator, when given
  std::string arrayOption;   // --attribute or --include, when given
  bool syntax = false;
  // Returns a copy of the result with the error set, so that each check can fail in a single
  // return statement.
  auto fail = [&parsed](std::string error) {
    parsed.Error = std::move(error);
    return parsed;
  };

  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    // Kept because name may be cut below and the iterator may move on to a value; Remade needs the
    // arguments as they were given.
    const auto first = it;
    std::string_view name = *it;
    // The tool takes no operands; "-" alone is one, as it is to every tool.
    if (optionsEnded || !name.starts_with("-") || name == "-") return fail("unexpected argument " + Quoted(name));
    if (name == "--") {
      optionsEnded = true;
      continue;
    }
    // Absent and empty differ: "--prefix=" gives an empty value, while "--prefix" alone takes the
    // next argument.
    std::optional<std::string_view> value;
    if (name.starts_with("--")) {
      // The search starts at the fourth character, so a name has at least one letter before the
      // sign. Only the first sign splits: "--formula=X=1" gives the value "X=1".
      if (const std::size_t equals = name.find('=', 3); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
    } else if (name.starts_with("-o") && name.size() > 2) {  // -oFILE
      // All that follows the letter is the file name, an equals sign included: "-o=x" names the
      // file "=x".
      value = name.substr(2);
      name = "-o";
    }
    const bool output = name == "-o" || name == "--output";
    const bool takesValue = FindField(name) || std::ranges::find(kValued, name) != std::end(kValued);
    if (!takesValue && std::ranges::find(kFlags, name) == std::end(kFlags))
      return fail("unknown option " + Quoted(*it));
    if (takesValue && !value) {
      if (std::next(it) == arguments.end()) return fail(std::string(name) + " needs a value");
      // Moving the loop's own iterator uses up the value, so a value such as "--" is never read as
      // an option.
      value = *++it;
    }
    if (!takesValue && value) return fail(std::string(name) + " takes no value");

    if (name == "--help" || name == "-h") {
      options.Run = BatchOptions::Mode::Help;
      return parsed;
    }
    if (name == "--version") {
      options.Run = BatchOptions::Mode::Version;
      return parsed;
    }
    // Leaves the loop body early, so the output enters neither Remade nor tableOption; that is
    // what lets -o go with --eval.
    if (output) {
      if (value->empty()) return fail(std::string(name) + " needs a file name, or - for standard output");
      options.Output = std::string(*value);
      continue;
    }
    // Has to follow the reading of the value: the range then covers two arguments for "--k -5" and
    // one for "--k=-5".
    if (name != "--jobs") options.Remade.insert(options.Remade.end(), first, std::next(it));
    if (name == "--jobs") {
      options.Jobs = JobCount(*value);
      if (!options.Jobs)
        return fail("--jobs takes a number from 1 to " + std::to_string(kMostJobs) + ", not " + Quoted(*value));
    } else if (name == "--values") {
      values = true;
    } else if (name == "--eval") {
      eval = true;
    } else if (const FieldOption* field = FindField(name)) {
      if (name == "--count") {
        if (const std::string problem = CountProblem(*value); !problem.empty()) return fail(problem);
      }
      options.*(field->Field) = std::string(*value);
    } else if (name == "--hex" || name == "--dec") {
      options.Hex = name == "--hex";
    } else if (name == "--byte" || name == "--word") {
      options.Byte = name == "--byte";
    } else if (name == "--signed") {
      options.Signed = true;
    } else if (name == "--c-array" || name == "--asm") {
      // Both forms share ArrayName, but each has its own rule for a valid name. Giving both
      // options is refused further down in the same pass.
      const std::string problem = name == "--asm" ? AsmLabelProblem(*value) : CArrayNameProblem(*value);
      if (!problem.empty()) return fail(std::string(name) + ": " + problem);
      options.Written = name == "--asm" ? BatchOptions::Form::Asm : BatchOptions::Form::CArray;
      options.ArrayName = std::string(*value);
    } else if (name == "--binary") {
      options.Written = BatchOptions::Form::Binary;
    } else if (name == "--float") {
      options.Float = true;
    } else if (name == "--syntax") {
      if (*value == "gas") {
        options.Assembler = AsmSyntax::Gas;
      } else if (*value == "nasm") {
        options.Assembler = AsmSyntax::Nasm;
      } else if (*value == "ca65") {
        options.Assembler = AsmSyntax::Ca65;
      } else {
        return fail("--syntax takes gas, nasm or ca65, not " + Quoted(*value));
      }
      syntax = true;
    } else if (name == "--attribute" || name == "--include") {
      // These texts go into the generated header, where a line break would split the line they
      // stand in.
      if (std::ranges::any_of(*value, Control)) return fail(std::string(name) + ": the text holds a control character");
      if (name == "--attribute") {
        options.Attribute = std::string(*value);
      } else {
        // The name is written between angle brackets, and a ">" inside would close it too early.
        if (value->empty() || value->find('>') != std::string_view::npos)
          return fail("--include takes a header name without \">\", such as avr/pgmspace.h, not " + Quoted(*value));
        options.Includes.emplace_back(*value);
      }
      arrayOption = name;
    }
    if (std::ranges::find(kForms, name) != std::end(kForms)) {
      // Repeating the same form is allowed and the later name wins: "--asm a --asm b" writes b.
      if (!form.empty() && form != name) return fail(form + " and " + std::string(name) + " exclude each other");
      form = name;
    }
    if (name == "--prefix" || name == "--separator") markupOption = name;
    // Reached by --jobs too, so --eval refuses it although it is left out of Remade.
    if (name != "--values" && name != "--eval" && tableOption.empty()) tableOption = name;
  }

  if (values && eval) return fail("--values and --eval exclude each other");
  // Past this check an --eval run has no form, markup or array option, so the checks that follow
  // concern only table and values runs.
  if (eval && !tableOption.empty())
    return fail("--eval reads its formulas from standard input; " + tableOption + " does not apply to it");
  if (!form.empty()) {
    // The values go as a C array of reals; no other form holds them.
    if (values && form != "--c-array")
      return fail(form + " writes the table's entries; --values does not combine with it");
    if (!markupOption.empty())
      return fail(markupOption + " does not apply to " + form + ", which writes no table text");
  }
  // Stands outside the block above so that it also catches --attribute or --include given with no
  // form at all.
  if (!arrayOption.empty() && form != "--c-array") return fail(arrayOption + " applies only to --c-array");
  if (syntax && form != "--asm") return fail("--syntax applies only to --asm");
  if (options.Float && !(values && form == "--c-array"))
    return fail("--float applies only to --values --c-array, an array of the values as computed");
  // The mode is set last, when at most one of the two flags can be true; with neither, Run keeps
  // its default, Table.
  if (values) options.Run = BatchOptions::Mode::Values;
  if (eval) options.Run = BatchOptions::Mode::Eval;
  return parsed;
}

std::string_view BatchUsage() {
  // A raw literal, so the \r and \n in the --eval entry are printed as written. A closing
  // parenthesis directly followed by a double quote would end the text. The limits and defaults in
  // it are typed by hand and have to be kept in step with kMostValues and OutputPath.
  return R"(Usage: vostrel-batch [OPTION]...
       vostrel-batch --eval [-o FILE] < formulas

Builds the table as the Vostrel window does: the settings are typed into the
fields and clicked as a person would, the calculate button is pressed, and the
program's own network writes the table. Each option left out keeps the
window's initial setting. Texts are UTF-8, and may hold only characters of
Windows-1251, the code page of the fields and the table.

  --from TEXT        first value of X                    (0)
  --to TEXT          last value of X, never reached      (2*pi)
  --count N          number of values, in decimal digits (256)
                     from 0 to 2147483647
  --k TEXT           the constant K                      (128)
  --formula TEXT     the formula in X and K              (K*sin(X) + K)
  --prefix TEXT      text before each number             (&)
  --separator TEXT   text after each number              (", ")
  --per-line TEXT    numbers per line                    (16)
  --hex | --dec      hexadecimal or zero-filled decimal  (--hex)
  --byte | --word    range 0..255 or 0..65535            (--byte)
  --signed           take the sign into account (two's complement)
  --c-array NAME     write the table's entries as a C header of the array
                     NAME: an include guard, <stdint.h>, and a declaration
                     that compiles as C and C++, lines cut where the table
                     cuts them, entries 0x80, -0x0C, 128 or -12
  --include HEADER   with --c-array, also #include <HEADER> (repeatable)
  --attribute TEXT   with --c-array, TEXT before the "=", such as PROGMEM
                     (with --include avr/pgmspace.h: the table in AVR flash)
  --asm NAME         write the entries as assembler data: the label NAME,
                     then a directive for each line of the table; no
                     section, to be included where it belongs
  --syntax gas|nasm|ca65
                     for --asm: GNU as .byte/.2byte (any target), nasm
                     db/dw, ca65 .byte/.word             (gas)
  --binary           write the entries as raw bytes, one a byte, or two
                     (little-endian) for --word; never to a terminal
  --jobs N           share a large table out among N processes at most (one
                     for each CPU); the output stays the same
  -o, --output FILE  where the output goes; - is standard output
                     (table.txt in the current folder; standard output
                     for --values, --eval, --c-array, --asm and --binary)
  --values           write the values as the formula computed them, one per
                     line, instead of the table; with --c-array, as a C
                     array of double, before any clamping
  --float            with --values --c-array, an array of float
  --eval             read formulas from standard input, one per line (\r and
                     \n inside a line stand for carriage return and line
                     feed); write each result, or "syntax error at L:C" or
                     "evaluation error at L:C"; %0 reads the previous result
  -h, --help         print this text and exit
  --version          print the version and exit

A value outside the entries' range (or beyond float's, for --float) is
clamped to it, and one line on standard error says how many were:
  vostrel-batch: warning: 7 of 256 values were outside 0..255 and were clamped
That is no failure: the output is written, and the run ends with 0.

The output is written only when the run succeeds. A file is written under a
temporary name in its own folder and then renamed over the old one (through
a symbolic link, to the file it names), keeping the old file's permissions:
nobody sees it half-written, and after a failure it is left exactly as it
was. Standard output gets nothing after a failure. --eval writes every result
even when a formula fails: its line says so.

Exit codes: 0 done; 1 a formula error stopped the run, or an --eval formula
failed; 2 a wrong command line; 3 the output could not be written (also when
the table could not be written in the temporary folder, $TMPDIR or /tmp, a
process that made a part of it died, or --eval could not read standard
input); 4 out of memory; 128+n stopped by signal n (SIGINT, SIGTERM, SIGHUP,
SIGQUIT, SIGALRM, SIGUSR1, SIGXCPU or any other from outside that would end
it), with nothing left behind.
)";
}

}  // namespace vostrel
