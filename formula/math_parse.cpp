#include "formula/math_parse.h"

#include <string>
#include <string_view>

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// The message box texts, by error code, in Windows-1251 as the network holds
// its texts; the error place follows them directly.
constexpr std::string_view kFailureTexts[] = {
    // "Ошибка синтаксиса в элементе MathParser\r\nОбнаружена в строке:позиции - "
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xE8\xED\xF2\xE0\xEA\xF1\xE8\xF1\xE0 \xE2 \xFD\xEB\xE5\xEC\xE5\xED\xF2\xE5 MathParser\r\n"
    "\xCE\xE1\xED\xE0\xF0\xF3\xE6\xE5\xED\xE0 \xE2 \xF1\xF2\xF0\xEE\xEA\xE5:\xEF\xEE\xE7\xE8\xF6\xE8\xE8 - ",
    // "Ошибка вычисления в элементе MathParser\r\nОбнаружена в строке:позиции - "
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xE2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xFF \xE2 \xFD\xEB\xE5\xEC\xE5\xED\xF2\xE5 MathParser\r\n"
    "\xCE\xE1\xED\xE0\xF0\xF3\xE6\xE5\xED\xE0 \xE2 \xF1\xF2\xF0\xEE\xEA\xE5:\xEF\xEE\xE7\xE8\xF6\xE8\xE8 - ",
};

}  // namespace

void MathParse::wCalc(TData& record, std::uint16_t) {
  EventData = record;
  Calculate();
  if (ErrorCode() == -1) {
    if (ResultKind == 0) {
      ForwardInteger(record, eResult, RoundToInt32(Result()));
    } else {
      ForwardReal(record, eResult, Result());
    }
  } else if (eError.Connected()) {
    ForwardInteger(record, eError, ErrorCode());
  } else {
    std::string text(kFailureTexts[ErrorCode()]);
    text += ErrorPlace();
    DebugMessage(text);
  }
}

void MathParse::wFormula(TData& record, std::uint16_t) {
  if (IsText(record)) SetFormula(record.Text);
}

}  // namespace vostrel
