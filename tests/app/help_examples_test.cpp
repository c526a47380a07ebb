#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "formula/evaluator.h"
#include "runtime/data.h"
#include "tests/app/program_fixture.h"

namespace vostrel::testing {
namespace {

// The help in both languages: help.txt (Russian) and help.en.txt lie in the
// repository root, two folders above this file.
const char* const kHelpFiles[] = {"help.txt", "help.en.txt"};

std::string HelpText(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / name;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HelpExamplesTest : public WholeProgramTest {
 protected:
  TClassChildPanel_A5151D0& Radix() const { return GroupOf<TClassChildPanel_A5151D0>(*Markup().RadixHost); }
  TClassChildPanel_A515280& Width() const { return GroupOf<TClassChildPanel_A515280>(*Markup().WidthHost); }

  // Every non-empty line of the table, indented by four spaces, is shown in
  // both helps.
  static void ExpectShown(const std::string& table) {
    for (const char* name : kHelpFiles) {
      const std::string help = HelpText(name);
      ASSERT_FALSE(help.empty()) << name;
      std::size_t start = 0;
      while (start < table.size()) {
        const std::size_t end = table.find("\r\n", start);
        const std::string line = table.substr(start, end - start);
        if (!line.empty()) {
          EXPECT_NE(help.find("    " + line + "\n"), std::string::npos) << name << ": " << line;
        }
        start = end + 2;
      }
    }
  }
};

// The worked examples of the help, run as a person would set them up: the
// table written is the one the help shows, line for line.
TEST_F(HelpExamplesTest, TheHelpShowsWhatTheProgramWrites) {
  // 1: the initial settings, the whole sine table.
  Calculate();
  ExpectShown(folder.Read("table.txt"));

  // 2: a signed sine.
  SetInputs("0", "2*pi", "16", "127");
  Type(*Formula().FormulaEdit, "K*sin(X)");
  Click(*Markup().SignCheck);
  Type(*Markup().PerLineEdit, "8");
  Calculate();
  const std::string signedSine = folder.Read("table.txt");
  EXPECT_EQ(signedSine,
            "&00, &31, &5A, &75, &7F, &75, &5A, &31, \r\n"
            "&00, &CF, &A6, &8B, &81, &8B, &A6, &CF, \r\n"
            "\r\n");
  ExpectShown(signedSine);

  // 5: the same sine clamped by the formula, and by the table itself.
  Type(*Formula().FormulaEdit, "max(-100, min(100, K*sin(X)))");
  Calculate();
  const std::string clamped = folder.Read("table.txt");
  EXPECT_EQ(clamped,
            "&00, &31, &5A, &64, &64, &64, &5A, &31, \r\n"
            "&00, &CF, &A6, &9C, &9C, &9C, &A6, &CF, \r\n"
            "\r\n");
  ExpectShown(clamped);
  Type(*Formula().FormulaEdit, "2*K*sin(X)");
  Calculate();
  const std::string overdriven = folder.Read("table.txt");
  EXPECT_EQ(overdriven,
            "&00, &61, &7F, &7F, &7F, &7F, &7F, &61, \r\n"
            "&00, &9F, &80, &80, &80, &80, &80, &9F, \r\n"
            "\r\n");
  ExpectShown(overdriven);

  // 4: a gamma ramp, unsigned, with a C prefix.
  SetInputs("0", "16", "16", "15");
  Type(*Formula().FormulaEdit, "255*(X/K)^2.2");
  Click(*Markup().SignCheck);
  Type(*Markup().PrefixEdit, "0x");
  Calculate();
  const std::string gamma = folder.Read("table.txt");
  EXPECT_EQ(gamma,
            "0x00, 0x01, 0x03, 0x07, 0x0E, 0x17, 0x22, 0x30, \r\n"
            "0x40, 0x53, 0x69, 0x81, 0x9C, 0xBA, 0xDB, 0xFF, \r\n"
            "\r\n");
  ExpectShown(gamma);

  // 3: squares in decimal words without a prefix.
  SetInputs("0", "16", "16", "128");
  Type(*Formula().FormulaEdit, "X*X");
  Type(*Markup().PrefixEdit, "");
  Click(*Radix().DecRadio);
  Click(*Width().WordRadio);
  Calculate();
  const std::string squares = folder.Read("table.txt");
  EXPECT_EQ(squares,
            "00000, 00001, 00004, 00009, 00016, 00025, 00036, 00049, \r\n"
            "00064, 00081, 00100, 00121, 00144, 00169, 00196, 00225, \r\n"
            "\r\n");
  ExpectShown(squares);
}

// What a formula gives, written as "vostrel-batch --eval" writes it.
std::string Evaluated(const std::string& formula) {
  Evaluator evaluator;
  evaluator.SetArgCount(0);
  evaluator.SetFormula(formula);
  evaluator.SetDefaultValue(0);
  evaluator.SetAngleUnit(0);
  evaluator.Calculate();
  switch (evaluator.ErrorCode()) {
    case -1:
      return RealToText(evaluator.Result()).str();
    case 0:
      return "syntax error at " + evaluator.ErrorPlace();
    default:
      return "evaluation error at " + evaluator.ErrorPlace();
  }
}

// The formula reference shows its examples as "    formula -> result"
// lines: each gives what the evaluator gives, and both languages show the
// same examples.
TEST(HelpReferenceTest, EveryExampleGivesWhatTheHelpSays) {
  std::vector<std::string> examples[std::size(kHelpFiles)];
  for (std::size_t i = 0; i < std::size(kHelpFiles); ++i) {
    for (const std::string& line : Lines(HelpText(kHelpFiles[i]))) {
      const std::size_t arrow = line.find(" -> ");
      if (!line.starts_with("    ") || line[4] == ' ' || arrow == std::string::npos) continue;
      examples[i].push_back(line);
      const std::size_t formulaEnd = line.find_last_not_of(' ', arrow) + 1;
      const std::string formula = line.substr(4, formulaEnd - 4);
      EXPECT_EQ(Evaluated(formula), line.substr(arrow + 4)) << kHelpFiles[i] << ": " << formula;
    }
    EXPECT_FALSE(examples[i].empty()) << kHelpFiles[i];
  }
  EXPECT_EQ(examples[0], examples[1]);
}

}  // namespace
}  // namespace vostrel::testing
