#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "tests/app/program_fixture.h"

namespace vostrel::testing {
namespace {

// help.txt lies in the repository root, two folders above this file.
std::string HelpText() {
  const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "help.txt";
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HelpExamplesTest : public WholeProgramTest {
 protected:
  TClassChildPanel_A5151D0& Radix() const { return GroupOf<TClassChildPanel_A5151D0>(*Markup().RadixHost); }
  TClassChildPanel_A515280& Width() const { return GroupOf<TClassChildPanel_A515280>(*Markup().WidthHost); }
};

// The worked examples of the help, run as a person would set them up: the
// table written is the one the help shows, line for line.
TEST_F(HelpExamplesTest, TheHelpShowsWhatTheProgramWrites) {
  const std::string help = HelpText();
  ASSERT_FALSE(help.empty());
  const auto expectShown = [&help](const std::string& lines) {
    std::size_t start = 0;
    while (start < lines.size()) {
      const std::size_t end = lines.find("\r\n", start);
      const std::string line = lines.substr(start, end - start);
      if (!line.empty()) {
        EXPECT_NE(help.find("    " + line + "\n"), std::string::npos) << line;
      }
      start = end + 2;
    }
  };

  // 1: the initial settings; the help shows the first line.
  Calculate();
  const std::string sine = folder.Read("table.txt");
  expectShown(sine.substr(0, sine.find("\r\n") + 2));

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
  expectShown(signedSine);

  // 3: squares in decimal words without a prefix.
  SetInputs("0", "16", "16", "128");
  Type(*Formula().FormulaEdit, "X*X");
  Click(*Markup().SignCheck);
  Type(*Markup().PrefixEdit, "");
  Click(*Radix().DecRadio);
  Click(*Width().WordRadio);
  Calculate();
  const std::string squares = folder.Read("table.txt");
  EXPECT_EQ(squares,
            "00000, 00001, 00004, 00009, 00016, 00025, 00036, 00049, \r\n"
            "00064, 00081, 00100, 00121, 00144, 00169, 00196, 00225, \r\n"
            "\r\n");
  expectShown(squares);
}

}  // namespace
}  // namespace vostrel::testing
