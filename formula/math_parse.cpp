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

// The failure of a calculation goes to a connected error pin, or else into
// the message box. Out of line, so that a calculation that succeeds carries
// none of its weight.
[[gnu::noinline]] void ReportFailure(MathParse& element, TData& record) {
  if (element.eError.Connected()) {
    ForwardInteger(record, element.eError, element.ErrorCode());
  } else {
    std::string text(kFailureTexts[element.ErrorCode()]);
    text += element.ErrorPlace();
    DebugMessage(text);
  }
}

}  // namespace

void MathParse::wCalc(TData& record, std::uint16_t) {
  EventData = record;
  Calculate();
  if (ErrorCode() != -1) {
    ReportFailure(*this, record);
  } else if (ResultKind == 0) {
    ForwardInteger(record, eResult, RoundToInt32(Result()));
  } else {
    ForwardReal(record, eResult, Result());
  }
}

void MathParse::wFormula(TData& record, std::uint16_t) {
  if (IsText(record)) SetFormula(record.Text);
}

}  // namespace vostrel
