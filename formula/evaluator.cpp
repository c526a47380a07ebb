#include "formula/evaluator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "formula/arithmetic.h"
#include "runtime/accessors.h"
#include "runtime/dispatch.h"

namespace vostrel {

using formula::EvaluationError;
using formula::SyntaxError;

namespace {

enum class Tok : std::uint8_t { None, Name, Integer, Real, Hex, Arg, Symbol, Compare, BitOp };

constexpr char kEndMarker = '\1';
// Brackets nested deeper than this fail with an evaluation error at the
// opening bracket instead of exhausting the stack (each level costs eight
// grammar frames).
constexpr int kMaxNesting = 256;
constexpr double kDegree = 0.017453292519943295;  // the double nearest pi/180

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Names hold A-Z, a-z, the underscore and the bytes 0xC0-0xFF (the Cyrillic
// letters of Windows-1251, without Ё and ё); after the first, digits too.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0xC0;
}
bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint32_t HexValue(char c) {
  if (IsDigit(c)) return static_cast<std::uint32_t>(c - '0');
  return static_cast<std::uint32_t>(Lower(c) - 'a' + 10);
}

bool IsReserved(std::string_view word) {
  return word == "and" || word == "or" || word == "xor" || word == "not" || word == "div" || word == "mod";
}

// The comparison operators as the token reader codes them: "{" is <=, "}" is
// >= and "#" is <>.
bool Holds(char op, double a, double b) {
  switch (op) {
    case '=': return a == b;
    case '#': return a != b;
    case '<': return a < b;
    case '>': return a > b;
    case '{': return a <= b;
    default: return a >= b;
  }
}

bool IsAnswer(const TData& answer) { return answer.Kind != KindNull && answer.Kind != KindNoSource; }

// A value a pin supplies, read as a real. A text beyond the double range
// overflows as it is read, as a literal does, so no infinity or NaN ever
// enters a calculation.
double Supplied(const TData& value) {
  const double x = AsReal(value);
  if (!std::isfinite(x)) throw EvaluationError{};
  return x;
}

// A request handed to a pin (a call's arguments, or a name and its
// arguments): a head record and the chain items behind it, built with
// AppendChain and freed when the request goes, also when reading fails.
class Request {
 public:
  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() { FreeChain(head_); }

  void Add(const TData& item) {
    AppendChain(*last_, item);  // from the last record, so each append is O(1)
    if (last_->Next) last_ = last_->Next;
  }
  void Add(double x) {
    TData item;
    SetReal(item, x);
    Add(item);
  }
  // The pin gets a copy of the head (heading the same chain) and leaves its
  // answer in it.
  TData Ask(const EventLink& pin) const {
    TData answer = head_;
    PullValue(answer, pin);
    return answer;
  }

 private:
  TData head_;
  TData* last_ = &head_;
};

}  // namespace

// One reading of the formula. It keeps its own counted copy of the text and
// its own place, so a pin that sets a new formula (or even calculates this
// evaluator again) while being pulled cannot pull the text from under it.
class FormulaReader {
 public:
  explicit FormulaReader(Evaluator& evaluator)
      : ev_(evaluator), formula_(evaluator.formula_), s_(formula_.data()) {}

  double Run();
  std::int64_t TokStart() const { return static_cast<std::int64_t>(tokStart_); }
  std::int64_t TokLen() const { return static_cast<std::int64_t>(tokLen_); }

 private:
  // One more level of brackets for as long as it lives.
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(depth) {
      if (depth_ >= kMaxNesting) throw EvaluationError{};
      ++depth_;
    }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --depth_; }

   private:
    int& depth_;
  };

  void Next();
  void ReadHex();
  void ReadNumber();

  bool Is(char symbol) const { return kind_ == Tok::Symbol && op_ == symbol; }
  // Names are compared with A-Z lowered. Asked after every operand, so it is
  // defined here, where it can be inlined.
  bool IsWord(std::string_view lowered) const {
    if (kind_ != Tok::Name || textLen_ != lowered.size()) return false;
    for (std::size_t i = 0; i < textLen_; ++i) {
      if (Lower(s_[text_ + i]) != lowered[i]) return false;
    }
    return true;
  }
  void Expect(char symbol) const {
    if (!Is(symbol)) throw SyntaxError{};
  }
  std::string_view Text() const { return {s_ + text_, textLen_}; }

  double Logic();
  double Compare();
  double Sum();
  double Term();
  double Power();
  double Bits();
  double Factor();
  double Primary();

  double Parenthesis();
  double Number();
  double Hex();
  double Argument();
  double Plain(std::size_t index);
  double Item(const EventLink& pin);
  double MatrixItem(const EventLink& pin, double first);
  double Call(const EventLink& pin);
  double Name();
  double Function(const formula::Builtin& function);
  double External();
  void ReadArguments(Request& request);

  Evaluator& ev_;
  const ByteString formula_;
  const char* const s_;
  std::size_t pos_ = 0;       // the next character to read
  std::size_t tokStart_ = 0;  // the current token: where it starts ...
  std::size_t tokLen_ = 0;    // ... and how many characters it spans
  std::size_t text_ = 0;      // its text (digits only for hex and %k) ...
  std::size_t textLen_ = 0;   // ... kept as it was when a character stops the reader
  Tok kind_ = Tok::None;
  char op_ = 0;  // the symbol, comparison or bit operator; "<" and ">" under BitOp are the shifts
  int depth_ = 0;
};

// Reads the token at pos_. Blanks, tabs and line ends before it are skipped.
// A character that begins no token stops the reader where it is: kind None,
// one character long, the previous token text kept.
void FormulaReader::Next() {
  kind_ = Tok::None;
  while (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r') ++pos_;
  tokStart_ = pos_;
  tokLen_ = 1;
  std::size_t text = pos_;
  const char c = s_[pos_];
  switch (c) {
    case '!':
    case '&':
    case '|':
      op_ = c;
      ++pos_;
      kind_ = Tok::BitOp;
      break;
    case '$':
      text = ++pos_;
      ReadHex();
      break;
    case '0':
      if (s_[pos_ + 1] == 'x') {  // only a lowercase x: 0XFF is 0 and the name XFF
        text = pos_ += 2;
        ReadHex();
      } else {
        ReadNumber();
      }
      break;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '.':
      ReadNumber();
      break;
    case '%':
      text = ++pos_;
      while (IsDigit(s_[pos_])) ++pos_;
      if (pos_ > text) kind_ = Tok::Arg;
      break;
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case '[':
    case ']':
    case '^':
    case '~':
      op_ = c;
      ++pos_;
      kind_ = Tok::Symbol;
      break;
    case '<':
    case '=':
    case '>':
      op_ = c;
      ++pos_;
      kind_ = Tok::Compare;
      if (c == '<' && s_[pos_] == '=') {
        op_ = '{';
        ++pos_;
      } else if (c == '<' && s_[pos_] == '>') {
        op_ = '#';
        ++pos_;
      } else if (c == '>' && s_[pos_] == '=') {
        op_ = '}';
        ++pos_;
      } else if (c != '=' && s_[pos_] == c) {  // << and >>
        kind_ = Tok::BitOp;
        ++pos_;
      }
      break;
    default:
      if (!IsNameStart(c)) return;  // the end marker, any other character
      while (IsNamePart(s_[pos_])) ++pos_;
      kind_ = Tok::Name;
      break;
  }
  text_ = text;
  textLen_ = pos_ - text;
  tokLen_ = pos_ - tokStart_;
}

// The digits after a "$" or "0x" prefix; none leaves the kind None.
void FormulaReader::ReadHex() {
  const std::size_t start = pos_;
  while (IsHexDigit(s_[pos_])) ++pos_;
  if (pos_ > start) kind_ = Tok::Hex;
}

// Digits, a point and digits, then an exponent: E or e, an optional sign and
// at least one digit (2e and 2e+ are no numbers). A second point ends it.
void FormulaReader::ReadNumber() {
  while (IsDigit(s_[pos_])) ++pos_;
  bool point = false;
  if (s_[pos_] == '.') {
    point = true;
    ++pos_;
    while (IsDigit(s_[pos_])) ++pos_;
  }
  if (point && pos_ - tokStart_ == 1) return;  // "." alone
  kind_ = point ? Tok::Real : Tok::Integer;
  if (s_[pos_] == 'E' || s_[pos_] == 'e') {
    ++pos_;
    if (s_[pos_] == '+' || s_[pos_] == '-') ++pos_;
    if (!IsDigit(s_[pos_])) {
      kind_ = Tok::None;
      return;
    }
    while (IsDigit(s_[pos_])) ++pos_;
    kind_ = Tok::Real;
  }
}

// Formula := Logic, then nothing but the end marker (the text's last character).
double FormulaReader::Run() {
  Next();
  const double value = Logic();
  if (tokStart_ + 1 != formula_.size()) throw SyntaxError{};
  return value;
}

// Logic := Compare {("and" | "or" | "xor") Compare}
double FormulaReader::Logic() {
  double value = Compare();
  for (;;) {
    char op = 0;
    if (IsWord("and")) {
      op = 'a';
    } else if (IsWord("or")) {
      op = 'o';
    } else if (IsWord("xor")) {
      op = 'x';
    } else {
      return value;
    }
    Next();
    const bool right = Compare() != 0;  // both sides are always evaluated
    const bool left = value != 0;
    const bool result = op == 'a' ? left && right : op == 'o' ? left || right : left != right;
    value = result ? 1.0 : 0.0;
  }
}

// Compare := ["not"] Sum {("=" | "<>" | "<" | ">" | "<=" | ">=") Sum}
double FormulaReader::Compare() {
  const bool negate = IsWord("not");
  if (negate) Next();
  double value = Sum();
  if (kind_ == Tok::Compare) {
    // A chain: each comparison of an operand with the next one must hold.
    bool holds = true;
    double left = value;
    do {
      const char op = op_;
      Next();
      const double right = Sum();
      holds = Holds(op, left, right) && holds;
      left = right;
    } while (kind_ == Tok::Compare);
    value = holds ? 1.0 : 0.0;
  }
  if (negate) value = value == 0 ? 1.0 : 0.0;
  return value;
}

// Sum := ["+" | "-"] Term {("+" | "-") Term}
double FormulaReader::Sum() {
  const bool negate = Is('-');
  if (negate || Is('+')) Next();
  double value = Term();
  if (negate) value = -value;  // the first term only
  while (Is('+') || Is('-')) {
    const bool subtract = Is('-');
    Next();
    const double right = Term();
    value = subtract ? formula::Subtract(value, right) : formula::Add(value, right);
  }
  return value;
}

// Term := Power {("*" | "/" | "div" | "mod") Power}
double FormulaReader::Term() {
  double value = Power();
  for (;;) {
    char op = 0;
    if (Is('*') || Is('/')) {
      op = op_;
    } else if (IsWord("div")) {
      op = 'd';
    } else if (IsWord("mod")) {
      op = 'm';
    } else {
      return value;
    }
    Next();
    const double right = Power();
    switch (op) {
      case '*': value = formula::Multiply(value, right); break;
      case '/': value = formula::Divide(value, right); break;
      case 'd': value = formula::IntegerDivide(value, right); break;
      default: value = formula::Modulo(value, right); break;
    }
  }
}

// Power := Bits {"^" Bits}, left to right
double FormulaReader::Power() {
  double value = Bits();
  while (Is('^')) {
    Next();
    const double right = Bits();
    value = formula::Power(value, right);
  }
  return value;
}

// Bits := Factor {("!" | "&" | "|" | "<<" | ">>") Factor}
double FormulaReader::Bits() {
  double value = Factor();
  while (kind_ == Tok::BitOp) {
    const char op = op_;
    Next();
    const double right = Factor();
    value = formula::BitOperation(op, value, right);
  }
  return value;
}

// Factor := ["~"] Primary
double FormulaReader::Factor() {
  if (!Is('~')) return Primary();
  Next();
  return formula::Complement(Primary());
}

// Primary := Argument | "(" Logic ")" | number | hex number | Name
double FormulaReader::Primary() {
  switch (kind_) {
    case Tok::Arg: return Argument();
    case Tok::Integer:
    case Tok::Real: return Number();
    case Tok::Hex: return Hex();
    case Tok::Name: return Name();
    case Tok::Symbol:
      if (op_ == '(') return Parenthesis();
      break;
    default: break;
  }
  throw SyntaxError{};
}

double FormulaReader::Parenthesis() {
  const Nesting nesting(depth_);
  Next();
  const double value = Logic();
  Expect(')');
  Next();
  return value;
}

// A literal beyond the double range fails at its own token. So does one
// whose digits overflow before a huge negative exponent scales them: the
// reading gives infinity times 0 there, which is no number.
double FormulaReader::Number() {
  const double value = TextToReal(Text());
  if (!std::isfinite(value)) throw EvaluationError{};
  Next();
  return value;
}

// Only the last eight digits count: the value is a signed 32-bit integer.
double FormulaReader::Hex() {
  std::uint32_t value = 0;
  for (const char c : Text()) value = value * 16U + HexValue(c);
  Next();
  return static_cast<std::int32_t>(value);
}

// Argument := "%0" | "%k" ["[" Logic ["," Logic] "]" | "(" Logic {"," Logic} ")"]
double FormulaReader::Argument() {
  std::int64_t k = 0;
  for (const char c : Text()) {
    k = k * 10 + (c - '0');
    if (k > ev_.ArgCount()) break;  // too great already: no need to read on
  }
  if (k == 0) {  // the last good result, whatever the number of pins
    Next();
    return ev_.result_;
  }
  if (k > ev_.ArgCount() || k == ev_.NamePin) throw SyntaxError{};
  const auto index = static_cast<std::size_t>(k - 1);
  const EventLink pin = ev_.args_[index].Pin;
  Next();
  if (Is('[')) return Item(pin);
  if (Is('(')) return Call(pin);
  return Plain(index);
}

// A plain %k reads its pin once per calculation. A source may pass another
// evaluator's failure on as a null record with the text "MathParse Exception"
// and the error code in its integer.
double FormulaReader::Plain(std::size_t index) {
  if (ev_.args_[index].Cached) return ev_.args_[index].Value;
  const EventLink pin = ev_.args_[index].Pin;
  const TData value = TakeValue(ev_.EventData, pin, nullptr);
  if (IsNull(value) && value.Text == "MathParse Exception") {
    if (value.IntValue > 0) throw EvaluationError{};
    throw SyntaxError{};
  }
  const double x = Supplied(value);
  if (index < ev_.args_.size()) {  // the pins may have been rebuilt while pulled
    ev_.args_[index].Value = x;
    ev_.args_[index].Cached = true;
  }
  return x;
}

// %k "[" e "]": item e of the array pin k supplies; a missing accessor or item
// fails at the token after the index.
double FormulaReader::Item(const EventLink& pin) {
  const Nesting nesting(depth_);
  Next();
  const double first = Logic();
  if (Is(',')) return MatrixItem(pin, first);
  ArrayAccess* array = PullArray(pin);
  if (!array) throw EvaluationError{};
  TData index;
  SetReal(index, first);
  TData item;
  if (!array->Lookup(index, item)) throw EvaluationError{};
  const double value = Supplied(item);
  Expect(']');
  Next();
  return value;
}

// %k "[" e1 "," e2 "]": a missing matrix accessor fails at the ",", a missing
// item at the "]". The indexes are rounded to 64-bit integers and passed on as
// their low 32 bits.
double FormulaReader::MatrixItem(const EventLink& pin, double first) {
  MatrixAccess* matrix = PullMatrix(pin);
  if (!matrix) throw EvaluationError{};
  Next();
  const double second = Logic();
  Expect(']');
  const auto row = static_cast<std::int32_t>(static_cast<std::uint64_t>(formula::RoundToInt64(first)) & 0xFFFFFFFFU);
  const auto column = static_cast<std::int32_t>(static_cast<std::uint64_t>(formula::RoundToInt64(second)) & 0xFFFFFFFFU);
  const TData item = matrix->Lookup(row, column);
  if (IsNull(item)) throw EvaluationError{};
  const double value = Supplied(item);
  Next();
  return value;
}

// %k "(" a1 {"," ai} ")": the arguments go to pin k, which leaves its answer;
// no answer fails at the ")". Asked again at every occurrence.
double FormulaReader::Call(const EventLink& pin) {
  Request request;
  ReadArguments(request);
  const TData answer = request.Ask(pin);
  if (!IsAnswer(answer)) throw EvaluationError{};
  const double value = Supplied(answer);
  Next();
  return value;
}

// "(" Logic {"," Logic} ")": each argument appended to the request, ending on the ")".
void FormulaReader::ReadArguments(Request& request) {
  const Nesting nesting(depth_);
  do {
    Next();
    request.Add(Logic());
  } while (Is(','));
  Expect(')');
}

// Name := "pi" | "e" | Function | external name; the words of the operators are no primaries.
double FormulaReader::Name() {
  char lowered[8];
  const std::size_t length = std::min(textLen_, sizeof lowered);
  for (std::size_t i = 0; i < length; ++i) lowered[i] = Lower(s_[text_ + i]);
  // Longer names are no word of the language; an empty word matches none.
  const std::string_view word(lowered, textLen_ <= sizeof lowered ? length : 0);
  if (word == "pi") {
    Next();
    return std::numbers::pi;
  }
  if (word == "e") {
    Next();
    return std::numbers::e;
  }
  if (const formula::Builtin* function = formula::FindBuiltin(word)) return Function(*function);
  if (IsReserved(word)) throw SyntaxError{};
  return External();
}

// Function := name "(" Logic {"," Logic} ")", with the arguments the function
// takes. It is computed while its ")" is current, so it fails there.
double FormulaReader::Function(const formula::Builtin& function) {
  Next();
  Expect('(');
  const Nesting nesting(depth_);
  Next();
  double a = Logic();
  double b = 1.0;
  switch (function.Args) {
    case formula::Arity::One:
      break;
    case formula::Arity::OneOrTwo:
      if (Is(',')) {
        Next();
        b = Logic();
      }
      break;
    case formula::Arity::Two:
      Expect(',');
      Next();
      b = Logic();
      break;
    case formula::Arity::TwoOrMore:
      Expect(',');
      while (Is(',')) {
        Next();
        const double next = Logic();
        a = function.Apply(a, next, ev_.angleFactor_);
      }
      Expect(')');
      Next();
      return a;
  }
  Expect(')');
  const double value = function.Apply(a, b, ev_.angleFactor_);
  Next();
  return value;
}

// Any other name is asked of the pin NamePin designates: the name as typed,
// then its arguments when "(" follows. No answer is a syntax error at the
// name, although its arguments were read.
double FormulaReader::External() {
  const std::int32_t namePin = ev_.NamePin;
  if (namePin < 1 || namePin > ev_.ArgCount()) throw SyntaxError{};
  const EventLink pin = ev_.args_[static_cast<std::size_t>(namePin) - 1].Pin;
  const std::size_t nameStart = tokStart_;
  const std::size_t nameLen = tokLen_;
  Request request;
  TData name;
  SetText(name, ByteString(Text()));
  request.Add(name);
  Next();
  const bool called = Is('(');
  if (called) ReadArguments(request);
  const TData answer = request.Ask(pin);
  if (!IsAnswer(answer)) {
    tokStart_ = nameStart;
    tokLen_ = nameLen;
    throw SyntaxError{};
  }
  const double value = Supplied(answer);
  if (called) Next();
  return value;
}

void Evaluator::SetArgCount(std::int32_t n) {
  args_.assign(static_cast<std::size_t>(std::max(n, 0)), Argument{});
}

void Evaluator::SetFormula(std::string_view text) {
  ByteString formula;
  formula.reserve(text.size() + 1);  // the end marker too, so the text is copied once
  formula.append(text);
  formula.push_back(kEndMarker);
  formula_ = std::move(formula);
}

void Evaluator::SetDefaultValue(double x) {
  defaultValue_ = x;
  result_ = x;
  tokLen_ = 0;
  tokStart_ = -1;
  errorCode_ = -1;
}

void Evaluator::SetAngleUnit(std::int32_t unit) { angleFactor_ = unit == 1 ? kDegree : 1.0; }

void Evaluator::Calculate() noexcept {
  for (Argument& argument : args_) argument.Cached = false;
  if (errorCode_ != -1) result_ = defaultValue_;  // what %0 reads after a failure
  errorCode_ = -1;
  FormulaReader reader(*this);
  try {
    const double value = reader.Run();
    result_ = value;
    errorCode_ = -1;
    tokStart_ = -1;
    tokLen_ = 0;
    return;
  } catch (const SyntaxError&) {
    errorCode_ = 0;
  } catch (...) {  // evaluation errors, and whatever a pulled pin raised
    errorCode_ = 1;
  }
  tokStart_ = reader.TokStart();
  tokLen_ = reader.TokLen();
}

std::string Evaluator::ErrorPlace() const {
  const std::string_view text = formula_.view();
  const std::size_t end = tokStart_ < 0 ? 0 : std::min(static_cast<std::size_t>(tokStart_), text.size());
  std::int64_t line = 1;
  std::int64_t column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    ++column;
    if (text[i] == '\r') {
      ++line;
      column = 1;
      if (i + 1 < end && text[i + 1] == '\n') ++i;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace vostrel
