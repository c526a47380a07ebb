/*
 * Turns each computed real into the integer and the text of one table entry, by a network of
 * linked elements. A value passes the sign test and a width test and so enters one of four chains.
 * Each chain clamps and rounds it, the signed ones also fold negatives, and a hub then sends the
 * integer out and on to a form test that picks decimal or hexadecimal text. The settings are
 * pulled anew for each value, so the panel keeps no copy of them.
 */
#include "app/TClassChildPanel_A515280.h"

#include <string_view>

#include "app/TClassChildGroupBox_A514DB0.h"
#include "app/format_panel.h"

namespace vostrel {

namespace {

// The digit count is fixed by the width, so 10 reads 0A with two digits and 000A with four.
std::unique_ptr<ConvertorEx> MakeHexText(std::int32_t digits) {
  auto convertor = std::make_unique<ConvertorEx>();
  convertor->Digits = digits;
  return convertor;
}

// Compares the value's setting (pulled through dOp1) with the integer 1.
std::unique_ptr<If_else> MakeSettingTest(std::uint8_t type) {
  auto test = std::make_unique<If_else>();
  // Type 0 leaves by eTrue when the setting is 1; type 5 is the reverse and leaves by eTrue when
  // it is not 1.
  test->Type = type;
  SetNull(test->Op1);
  SetInteger(test->Op2, 1);
  return test;
}

// "%1" is the value that arrives; the result is rounded to an integer, halves to even.
std::unique_ptr<MathParse> MakeRangeFormula(std::string_view formula) {
  auto parse = std::make_unique<MathParse>();
  parse->SetArgCount(2);
  parse->SetFormula(formula);
  // Kind 0 is what makes the result an integer; the evaluator in EvalFormulas uses 1 and its
  // result is read as a real.
  parse->ResultKind = 0;
  parse->SetDefaultValue(0);
  parse->SetAngleUnit(0);
  parse->NamePin = 0;
  return parse;
}

std::unique_ptr<StrPad> MakeDecimalText(std::int32_t length) {
  auto pad = std::make_unique<StrPad>();
  pad->Mode = 0;
  pad->Text = ByteString();
  pad->Fill = "0";
  pad->Length = length;
  return pad;
}

}  // namespace

TClassChildPanel_A515280::TClassChildPanel_A515280(MultiElement* host, ControlHandle parentControl,
                                                   TClassChildGroupBox_A514DB0* parentSchema)
    : ParentSchema(parentSchema) {
  WidthPanel = SetRootControl(MakeFormatPanel(parentControl, 340, 4));

  WidthBoundary = &MakeBoundary(1, 0);

  ControlHandle panel = WidthPanel->Control();
  ByteRadio = MakePanelChoice(panel, 0, "Byte", 0);  // chosen at start
  WordRadio = MakePanelChoice(panel, 20, "Word", 1);
  SignedByteHex = MakeHexText(2);
  SignedWidthTest = MakeSettingTest(0);
  SignedByteForm = MakeSettingTest(5);
  SignedWordHex = MakeHexText(4);
  SignedWordForm = MakeSettingTest(5);
  SignTest = MakeSettingTest(0);
  // A comparison counts as 1 or 0, so just one of the three terms survives: 300 gives 127, -200
  // gives -128 and 5 stays 5. Rounding follows the clamp, so 126.5 becomes 126 and 127.4 is
  // already cut to 127.
  SignedByteClamp =
      MakeRangeFormula("((%1>127)*127) + ((%1<(-128))*(-128)) + %1*(%1>=(-128)and%1<=127) ");
  // Expects the clamped and rounded integer: -1 gives 255, -128 gives 128 and 5 stays 5, while 0
  // fails both comparisons and gives 0. Without the earlier rounding, -0.4 would become 255.6 and
  // round to 256, which no byte holds.
  ByteComplement = MakeRangeFormula("(%1<0)*(256+%1) + (%1>0)*%1 ");
  // The same scheme with the limits of a signed word: 40000 gives 32767 and -40000 gives -32768.
  SignedWordClamp =
      MakeRangeFormula("((%1>32767)*32767) + ((%1<(-32768))*(-32768)) + %1*(%1>=(-32768)and%1<=32767) ");
  // Here -1 gives 65535 and -32768 gives 32768.
  WordComplement = MakeRangeFormula("(%1<0)*(65536+%1) + (%1>0)*%1 ");
  UnsignedByteHex = MakeHexText(2);
  UnsignedWidthTest = MakeSettingTest(0);
  UnsignedByteForm = MakeSettingTest(5);
  UnsignedWordHex = MakeHexText(4);
  UnsignedWordForm = MakeSettingTest(5);
  // Zero and negatives fail both comparisons, so they give 0; 300 gives 255 and 254.5 rounds to
  // 254.
  UnsignedByteClamp = MakeRangeFormula("(%1>255)*255 + ((%1>0)and(%1<=255))*%1 ");
  UnsignedWordClamp = MakeRangeFormula("(%1>65535)*65535 + ((%1>0)and(%1<=65535))*%1 ");
  // Each branch's hub sends the integer out first, then to the form test.
  SignedByteHub = MakeHub(1, 2);
  SignedWordHub = MakeHub(1, 2);
  UnsignedByteHub = MakeHub(1, 2);
  UnsignedWordHub = MakeHub(1, 2);
  // Three digits are enough for 255 and five for 65535, the largest integers the chains let
  // through. No place for a minus sign is needed, because the signed chains hand over the
  // complement: -1 as a signed byte is written 255.
  SignedByteDec = MakeDecimalText(3);
  SignedWordDec = MakeDecimalText(5);
  UnsignedByteDec = MakeDecimalText(3);
  UnsignedWordDec = MakeDecimalText(5);

  BindBoundary(host);
  WidthBoundary->eIn[0] = MakeLink<&If_else::wCompare>(0, SignTest.get());
  SignedByteHex->eResult = MakeLink<&EditMulti::wOut>(1, WidthBoundary);
  SignedWidthTest->eTrue = MakeLink<&MathParse::wCalc>(0, SignedByteClamp.get());
  SignedWidthTest->eFalse = MakeLink<&MathParse::wCalc>(0, SignedWordClamp.get());
  // Only ByteRadio is asked, here and in the unsigned branch; whenever it is not checked the value
  // is treated as a word.
  SignedWidthTest->dOp1 = MakeLink<&RadioButton::vChecked>(0, ByteRadio.get());
  // The form test has type 5, so its true branch is the decimal one and HEX, which is 1, goes
  // through eFalse. The other three form tests are wired the same way.
  SignedByteForm->eTrue = MakeLink<&StrPad::wPad>(0, SignedByteDec.get());
  SignedByteForm->eFalse = MakeLink<&ConvertorEx::wConvert>(0, SignedByteHex.get());
  SignedByteForm->dOp1 = MakeLink<&EditMulti::vIn>(1, WidthBoundary);
  SignedWordHex->eResult = MakeLink<&EditMulti::wOut>(1, WidthBoundary);
  SignedWordForm->eTrue = MakeLink<&StrPad::wPad>(0, SignedWordDec.get());
  SignedWordForm->eFalse = MakeLink<&ConvertorEx::wConvert>(0, SignedWordHex.get());
  SignedWordForm->dOp1 = MakeLink<&EditMulti::vIn>(1, WidthBoundary);
  SignTest->eTrue = MakeLink<&If_else::wCompare>(0, SignedWidthTest.get());
  SignTest->eFalse = MakeLink<&If_else::wCompare>(0, UnsignedWidthTest.get());
  SignTest->dOp1 = MakeLink<&EditMulti::vIn>(0, WidthBoundary);
  // The clamp must come before the complement, which only folds correctly what already lies within
  // the signed range.
  SignedByteClamp->eResult = MakeLink<&MathParse::wCalc>(0, ByteComplement.get());
  ByteComplement->eResult = MakeLink<&Hub::wIn>(0, SignedByteHub.get());
  SignedWordClamp->eResult = MakeLink<&MathParse::wCalc>(0, WordComplement.get());
  WordComplement->eResult = MakeLink<&Hub::wIn>(0, SignedWordHub.get());
  UnsignedByteHex->eResult = MakeLink<&EditMulti::wOut>(1, WidthBoundary);
  UnsignedWidthTest->eTrue = MakeLink<&MathParse::wCalc>(0, UnsignedByteClamp.get());
  UnsignedWidthTest->eFalse = MakeLink<&MathParse::wCalc>(0, UnsignedWordClamp.get());
  UnsignedWidthTest->dOp1 = MakeLink<&RadioButton::vChecked>(0, ByteRadio.get());
  UnsignedByteForm->eTrue = MakeLink<&StrPad::wPad>(0, UnsignedByteDec.get());
  UnsignedByteForm->eFalse = MakeLink<&ConvertorEx::wConvert>(0, UnsignedByteHex.get());
  UnsignedByteForm->dOp1 = MakeLink<&EditMulti::vIn>(1, WidthBoundary);
  UnsignedWordHex->eResult = MakeLink<&EditMulti::wOut>(1, WidthBoundary);
  UnsignedWordForm->eTrue = MakeLink<&StrPad::wPad>(0, UnsignedWordDec.get());
  UnsignedWordForm->eFalse = MakeLink<&ConvertorEx::wConvert>(0, UnsignedWordHex.get());
  UnsignedWordForm->dOp1 = MakeLink<&EditMulti::vIn>(1, WidthBoundary);
  // No complement step here: after the unsigned clamp nothing is negative, so the integer goes
  // straight to the hub.
  UnsignedByteClamp->eResult = MakeLink<&Hub::wIn>(0, UnsignedByteHub.get());
  UnsignedWordClamp->eResult = MakeLink<&Hub::wIn>(0, UnsignedWordHub.get());
  // Output 0 has to stay the first: MarkupTap in batch.cpp sets a line cut after the entries
  // recorded so far, so an entry must be recorded before its text can fill a line.
  SignedByteHub->eOut[0] = MakeLink<&EditMulti::wOut>(0, WidthBoundary);
  SignedByteHub->eOut[1] = MakeLink<&If_else::wCompare>(0, SignedByteForm.get());
  SignedWordHub->eOut[0] = MakeLink<&EditMulti::wOut>(0, WidthBoundary);
  SignedWordHub->eOut[1] = MakeLink<&If_else::wCompare>(0, SignedWordForm.get());
  UnsignedByteHub->eOut[0] = MakeLink<&EditMulti::wOut>(0, WidthBoundary);
  UnsignedByteHub->eOut[1] = MakeLink<&If_else::wCompare>(0, UnsignedByteForm.get());
  UnsignedWordHub->eOut[0] = MakeLink<&EditMulti::wOut>(0, WidthBoundary);
  UnsignedWordHub->eOut[1] = MakeLink<&If_else::wCompare>(0, UnsignedWordForm.get());
  SignedByteDec->eResult = MakeLink<&EditMulti::wOut>(1, WidthBoundary);
  SignedWordDec->eResult = MakeLink<&EditMulti::wOut>(1, WidthBoundary);
  UnsignedByteDec->eResult = MakeLink<&EditMulti::wOut>(1, WidthBoundary);
  UnsignedWordDec->eResult = MakeLink<&EditMulti::wOut>(1, WidthBoundary);

  // The panel and its choices keep their absolute geometry.
  for (Win* control : {static_cast<Win*>(WidthPanel), static_cast<Win*>(ByteRadio.get()),
                       static_cast<Win*>(WordRadio.get())}) {
    control->AttachHint(nullptr);
    control->AttachLayout(nullptr);
  }

  EnableFocusNavigation(WidthPanel->Control());
}

EditMulti* MakeChildPanel_A515280(MultiElement* host, void* parentControl, void* parentSchema) {
  // The caller gets the boundary, not the panel; the panel itself is reached again through the
  // boundary's Child, as GroupOf in batch.cpp does.
  auto* panel = new TClassChildPanel_A515280(host, static_cast<ControlHandle>(parentControl),
                                             static_cast<TClassChildGroupBox_A514DB0*>(parentSchema));
  return panel->Boundary();
}

}  // namespace vostrel
