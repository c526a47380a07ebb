#pragma once

#include <memory>

#include "formula/math_parse.h"
#include "gui/controls.h"
#include "gui/panel.h"
#include "runtime/multi.h"
#include "runtime/routing.h"
#include "text/convertor_ex.h"
#include "text/str_pad.h"

namespace vostrel {

class TClassChildGroupBox_A514DB0;

// The byte/word panel of the table markup group. For each value on host
// input 0 it asks host data pin 0 for the sign setting (1: signed) and pin 1
// for the form (1: HEX), limits the value to the chosen range, rounds it
// (halves to even), maps a signed negative to its two's complement, and sends
// the integer on host output 0, then its text on output 1: 2 or 4 uppercase
// hexadecimal digits, or 3 or 5 decimal digits filled with "0".
class TClassChildPanel_A515280 final : public TClassMultiBase {
 public:
  TClassChildPanel_A515280(MultiElement* host, ControlHandle parentControl, TClassChildGroupBox_A514DB0* parentSchema);

  TClassChildGroupBox_A514DB0* ParentSchema;
  // The root control WidthPanel and the boundary WidthBoundary are the base's;
  // the others in creation order, so that they are freed in reverse.
  Panel* WidthPanel;
  EditMulti* WidthBoundary;
  std::unique_ptr<RadioButton> ByteRadio;
  std::unique_ptr<RadioButton> WordRadio;
  std::unique_ptr<ConvertorEx> SignedByteHex;
  std::unique_ptr<If_else> SignedWidthTest;
  std::unique_ptr<If_else> SignedByteForm;
  std::unique_ptr<ConvertorEx> SignedWordHex;
  std::unique_ptr<If_else> SignedWordForm;
  std::unique_ptr<If_else> SignTest;
  std::unique_ptr<MathParse> SignedByteClamp;
  std::unique_ptr<MathParse> ByteComplement;
  std::unique_ptr<MathParse> SignedWordClamp;
  std::unique_ptr<MathParse> WordComplement;
  std::unique_ptr<ConvertorEx> UnsignedByteHex;
  std::unique_ptr<If_else> UnsignedWidthTest;
  std::unique_ptr<If_else> UnsignedByteForm;
  std::unique_ptr<ConvertorEx> UnsignedWordHex;
  std::unique_ptr<If_else> UnsignedWordForm;
  std::unique_ptr<MathParse> UnsignedByteClamp;
  std::unique_ptr<MathParse> UnsignedWordClamp;
  std::unique_ptr<Hub> SignedByteHub;
  std::unique_ptr<Hub> SignedWordHub;
  std::unique_ptr<Hub> UnsignedByteHub;
  std::unique_ptr<Hub> UnsignedWordHub;
  std::unique_ptr<StrPad> SignedByteDec;
  std::unique_ptr<StrPad> SignedWordDec;
  std::unique_ptr<StrPad> UnsignedByteDec;
  std::unique_ptr<StrPad> UnsignedWordDec;
};

// The factory of WidthHost: builds the panel on parentControl (the markup
// group box) for the markup group parentSchema and returns its boundary.
EditMulti* MakeChildPanel_A515280(MultiElement* host, void* parentControl, void* parentSchema);

}  // namespace vostrel
