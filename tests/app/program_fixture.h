#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QLineEdit>
#include <QTest>

#include "app/TClassChildGroupBox_A33E730.h"
#include "app/TClassChildGroupBox_A33ED60.h"
#include "app/TClassChildGroupBox_A514D00.h"
#include "app/TClassChildGroupBox_A514DB0.h"
#include "app/TClassMainForm_A6CA510.h"
#include "gui/codepage.h"
#include "tests/files/temp_folder.h"
#include "tests/gui/qt_app.h"
#include "gui/qt_control.h"

namespace vostrel::testing {

// The whole program over real widgets, started as the entry starts it, with
// the manual clock and the shell recorder, in a fresh current folder.
class WholeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    ResetRuntime();
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    root = std::make_unique<TClassMainForm_A6CA510>();
    root->MainWindow->Start();
  }
  void TearDown() override {
    root.reset();
    std::filesystem::current_path(previousFolder_);
    ResetRuntime();
  }

  template <class Group>
  static Group& GroupOf(const MultiElement& host) {
    return *static_cast<Group*>(host.Boundary()->Child);
  }
  TClassChildGroupBox_A514D00& Input() const { return GroupOf<TClassChildGroupBox_A514D00>(*root->InputDataHost); }
  TClassChildGroupBox_A33E730& Formula() const { return GroupOf<TClassChildGroupBox_A33E730>(*root->FormulaHost); }
  TClassChildGroupBox_A33ED60& Preview() const { return GroupOf<TClassChildGroupBox_A33ED60>(*root->PreviewHost); }
  TClassChildGroupBox_A514DB0& Markup() const {
    return GroupOf<TClassChildGroupBox_A514DB0>(*root->TableMarkupHost);
  }

  // Replaces the field's text as a person would (the edit sees the change).
  static void Type(Edit& edit, std::string_view utf8) {
    static_cast<QLineEdit*>(Widget(edit))->setText(QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())));
  }
  static void Click(Win& control) { QTest::mouseClick(Widget(control), Qt::LeftButton); }
  void SetInputs(std::string_view from, std::string_view to, std::string_view count, std::string_view k) {
    Type(*Input().FromEdit, from);
    Type(*Input().ToEdit, to);
    Type(*Input().CountEdit, count);
    Type(*Input().KEdit, k);
  }
  // Presses "Расчитать" and lets the start delay run out: the whole run.
  void Calculate() {
    Click(*Formula().CalcButton);
    platform.Advance(20);
  }

  // The status lines as the network holds them, in UTF-8.
  std::string Status() const { return FromCp1251(Formula().StatusLabel->Caption).toStdString(); }
  std::string Error() const { return FromCp1251(Formula().ErrorLabel->Caption).toStdString(); }
  // The values the preview plotted in the last run.
  std::vector<double> Plotted() const {
    std::vector<double> values;
    for (const ChartPoint& point : Preview().Plot->Points()) values.push_back(point.Y);
    return values;
  }
  std::vector<std::string> ShellFiles() const {
    std::vector<std::string> files;
    for (const ShellRequest& request : platform.ShellRequests) files.push_back(request.File);
    return files;
  }

  TestPlatform platform;
  TempFolder folder;
  std::unique_ptr<TClassMainForm_A6CA510> root;

 private:
  std::filesystem::path previousFolder_;
};

}  // namespace vostrel::testing
