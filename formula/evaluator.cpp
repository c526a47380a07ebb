#include "formula/evaluator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formula/arithmetic.h"
#include "runtime/accessors.h"
#include "runtime/dispatch.h"

namespace vostrel {

using formula::EvaluationError;
using formula::SyntaxError;

namespace {

enum class Tok : std::uint8_t { None, Name, Integer, Real, Hex, Arg, Symbol, Compare, BitOp };

// The grammar level an operator belongs to. The token reader works it out
// once, so after an operand each level tests one byte.
enum class Infix : std::uint8_t { None, Logic, Compare, Sum, Term, Power, Bits };

// The current token: its kind, its operator code and that operator's level.
// Codes are unique: symbols are their character, comparisons "<", "=", ">"
// and "{" for <=, "}" for >=, "#" for <>; bit operators "!", "&", "|" and
// "<", ">" for the shifts (level Bits); the words "and", "or", "xor", "not",
// "div" and "mod" are coded 'a', 'o', 'x', 'n', 'd' and 'm'. Any other token
// has code 0.
struct Token {
  Tok Kind = Tok::None;
  char Op = 0;
  Infix Level = Infix::None;
  std::uint8_t Unused = 0;  // makes it four bytes, copied in one move
};

constexpr char kEndMarker = '\1';
// Brackets nested deeper than this fail with an evaluation error at the
// opening bracket instead of exhausting the stack.
constexpr int kMaxNesting = 256;
constexpr double kDegree = 0.017453292519943295;  // the double nearest pi/180

// What a byte is to the token reader: the token it begins (the low four bits)
// and the tokens it continues (the flags above them).
enum : std::uint8_t {
  kStop,     // begins no token: the end marker and every character not below
  kBlank,    // tab, line feed, carriage return and blank are skipped
  kSingle,   // ( ) * + , - / [ ] ^ ~ ! & | are tokens by themselves
  kCompare,  // < = >, alone or paired
  kDigit,    // a number; 0x is a hexadecimal prefix
  kPoint,    // a number
  kDollar,   // a hexadecimal number
  kPercent,  // an argument reference
  kLetter,   // a name: A-Z, a-z, the underscore and 0xC0-0xFF (Ё and ё are not among them)
  kBegins = 0x0F,
  kIsHexDigit = 0x10,
  kIsNamePart = 0x20,  // letters and digits
};

constexpr std::array<std::uint8_t, 256> kChars = [] {
  std::array<std::uint8_t, 256> table{};
  const auto set = [&table](std::string_view chars, int bits) {
    for (const char c : chars) table[static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(bits);
  };
  set("\t\n\r ", kBlank);
  set("()*+,-/[]^~!&|", kSingle);
  set("<=>", kCompare);
  set("0123456789", kDigit | kIsHexDigit | kIsNamePart);
  set(".", kPoint);
  set("$", kDollar);
  set("%", kPercent);
  set("ABCDEFabcdef", kLetter | kIsHexDigit | kIsNamePart);
  set("GHIJKLMNOPQRSTUVWXYZghijklmnopqrstuvwxyz_", kLetter | kIsNamePart);
  for (int c = 0xC0; c <= 0xFF; ++c) table[static_cast<std::size_t>(c)] = kLetter | kIsNamePart;
  return table;
}();

// The tokens that are one character by themselves.
constexpr std::array<Token, 256> kSingles = [] {
  std::array<Token, 256> table{};
  const auto set = [&table](std::string_view chars, Tok kind, Infix level) {
    for (const char c : chars) table[static_cast<unsigned char>(c)] = Token{kind, c, level, 0};
  };
  set("(),[]~", Tok::Symbol, Infix::None);
  set("+-", Tok::Symbol, Infix::Sum);
  set("*/", Tok::Symbol, Infix::Term);
  set("^", Tok::Symbol, Infix::Power);
  set("!&|", Tok::BitOp, Infix::Bits);
  return table;
}();

bool IsDigit(unsigned char c) { return c - unsigned{'0'} < 10U; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint32_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  return static_cast<std::uint32_t>(Lower(c) - 'a' + 10);
}

// The operator words, in any letter case, with their codes and levels ("not"
// only opens a comparison).
struct Word {
  std::string_view Text;
  char Op;
  Infix Level;
};
constexpr Word kWords[] = {{"and", 'a', Infix::Logic}, {"or", 'o', Infix::Logic}, {"xor", 'x', Infix::Logic},
                           {"not", 'n', Infix::None},  {"div", 'd', Infix::Term}, {"mod", 'm', Infix::Term}};

// The word a name may be, by its first character: one more than its place in
// kWords, or 0. No two words begin alike.
constexpr std::array<std::uint8_t, 256> kWordByFirst = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < std::size(kWords); ++i) {
    const char first = kWords[i].Text[0];
    table[static_cast<unsigned char>(first)] = static_cast<std::uint8_t>(i + 1);
    table[static_cast<unsigned char>(first - 'a' + 'A')] = static_cast<std::uint8_t>(i + 1);
  }
  return table;
}();
// More than any evaluator has argument pins.
constexpr std::uint64_t kManyArguments = std::uint64_t{1} << 32;

// The steps of a kept reading, with what each does to the values it holds
// (the last one held rightmost).
enum StepCode : std::uint8_t {
  kPush,        // -> Values[Index]: a literal or constant
  kLast,        // -> the last good result (%0)
  kTake,        // -> pin Index, read (the first plain %k of a calculation)
  kKept,        // -> the value the pin taken as Pins[Index] gave earlier in the calculation
  kNegate,      // a -> -a
  kAdd,         // a b -> a + b, and so on
  kSubtract,
  kMultiply,
  kDivide,
  kDiv,
  kMod,
  kPower,
  kBits,        // a b -> a Op b, a bit operation
  kComplement,  // a -> ~a
  kChainFirst,  // a b -> (a Op b) b: a chain's first comparison
  kChainNext,   // t a b -> (t and a Op b) b
  kChainEnd,    // t b -> t
  kComparison,  // a b -> (a Op b): a comparison alone
  kNot,         // a -> not a
  kLogic,       // a b -> a Op b
  kApply1,      // a -> Apply(a, 1)
  kApply2,      // a b -> Apply(a, b)
};
// How many values each step adds (or takes away).
constexpr int kStackEffect[] = {1, 1, 1, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, -1, -1, -1, 0, -1, 0, -1};
static_assert(std::size(kStackEffect) == kApply2 + 1);

// The most values the steps hold at once.
template <class Steps>
std::size_t MostHeld(const Steps& steps) {
  std::ptrdiff_t held = 0;
  std::ptrdiff_t most = 0;
  for (const auto& step : steps) {
    held += kStackEffect[step.Code];
    most = std::max(most, held);
  }
  return static_cast<std::size_t>(most);
}

// The steps of a replay. A binary operation has four codes: with both
// operands held (a b -> a op b), with the right one from Values[B]
// (a -> a op Values[B]), with both from Values (-> Values[A] op Values[B]),
// and with the left one from Values[A] (b -> Values[A] op b). The last three
// stand for the pushes of those values, which a replay then spares; the
// operation itself, and every operation before and after it, stays the
// same. Each of the four has a twin for the last step, which gives the
// value it computes as the result instead of holding it for oEnd. A value
// of Values is the same wherever a replay reads it: literals and constants
// do not change while it runs, and the place of a pin's value is written
// once, by the step that takes it, before any step reads it.
enum OpCode : std::uint8_t {
  oLoad,        // -> Values[A]
  oLast,        // -> the last good result (%0)
  oTake,        // -> the next event item (the pin being unconnected), kept as Values[B]
  oNegate,      // the one-operand steps as recorded
  oComplement,
  oNot,
  oApply1,
  oChainFirst,
  oChainNext,
  oChainEnd,
  oEnd,         // the last step, after any but a binary operation: the value held is the result
  oBinary,      // the first binary code
};
enum Binary : std::uint8_t {
  bAdd, bSubtract, bMultiply, bDivide, bDiv, bMod, bPower, bBits,
  bEqual, bUnequal, bLess, bGreater, bAtMost, bAtLeast,
  bAnd, bOr, bXor, bApply2, bCount,
};
// form 0: both operands held, 1: the right one from Values, 2: both from
// Values, 3: the left one from Values; kLastForm more for the last step.
constexpr int kLastForm = 4;
constexpr std::uint8_t BinaryCode(Binary operation, int form) {
  return static_cast<std::uint8_t>(oBinary + 2 * kLastForm * operation + form);
}
static_assert(oBinary + 2 * kLastForm * bCount <= 255);
// A push a binary operation has taken over, dropped when Compile is done.
constexpr std::uint8_t kTakenOver = 255;

// The binary operation a recorded step applies, or bCount for none.
Binary BinaryOf(std::uint8_t code, char op) {
  switch (code) {
    case kAdd: return bAdd;
    case kSubtract: return bSubtract;
    case kMultiply: return bMultiply;
    case kDivide: return bDivide;
    case kDiv: return bDiv;
    case kMod: return bMod;
    case kPower: return bPower;
    case kBits: return bBits;
    case kComparison:
      switch (op) {  // as Holds reads the codes
        case '=': return bEqual;
        case '#': return bUnequal;
        case '<': return bLess;
        case '>': return bGreater;
        case '{': return bAtMost;
        default: return bAtLeast;
      }
    case kLogic: return op == 'a' ? bAnd : op == 'o' ? bOr : bXor;  // as LogicOf reads them
    case kApply2: return bApply2;
    default: return bCount;
  }
}

// The comparison operators by their codes.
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

// "and", "or" and "xor" by their codes: 1.0 or 0.0.
double LogicOf(char op, double a, double b) {
  const bool left = a != 0;
  const bool right = b != 0;
  const bool result = op == 'a' ? left && right : op == 'o' ? left || right : left != right;
  return result ? 1.0 : 0.0;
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

// The token reader: the current token of a text that ends with the end
// marker, and the place where the next one starts.
class Scanner {
 public:
  Scanner(const char* text, std::size_t pos) : s_(text), pos_(pos) {}

  // Reads the next token. Most tokens are one-character operators and
  // symbols right where the last one ended: those are read here, inline.
  [[gnu::always_inline]] void Next() {
    const Token& single = kSingles[At(pos_)];
    if (single.Kind == Tok::None) {
      ReadToken();
      return;
    }
    token_ = single;
    tokStart_ = pos_++;
  }
  void ReadToken();

  bool IsNumber() const { return token_.Kind == Tok::Integer || token_.Kind == Tok::Real; }
  // The value of the current number token as reading it gives it, which
  // for a literal beyond the double range is no finite number.
  double LiteralValue() const { return IsShortWhole() ? Whole() : TextToReal(Text()); }
  // Where the current token ends.
  std::size_t End() const { return pos_; }

 protected:
  [[gnu::always_inline]] void ReadHex(std::size_t pos);
  [[gnu::always_inline]] void ReadNumber(std::size_t pos);
  [[gnu::always_inline]] void ReadComparison(std::size_t pos, unsigned char c);
  [[gnu::always_inline]] void ReadArgument(std::size_t pos);
  void ReadName(std::size_t pos);

  bool Is(char symbol) const { return token_.Op == symbol; }
  unsigned char At(std::size_t pos) const { return static_cast<unsigned char>(s_[pos]); }
  std::string_view Text() const { return {s_ + tokStart_, pos_ - tokStart_}; }
  // Up to fifteen digits with no point or exponent spell their value exactly
  // (all stays below 2^53), as reading the text gives it.
  bool IsShortWhole() const { return token_.Kind == Tok::Integer && pos_ - tokStart_ <= 15; }
  double Whole() const { return static_cast<double>(static_cast<std::int64_t>(whole_)); }

  const char* const s_;
  std::size_t pos_;           // the next character to read: the end of the current token
  Token token_;
  std::size_t tokStart_ = 0;  // where the current token starts
  std::uint64_t whole_ = 0;   // the value of a number's digits before the point, of hex digits or of the k of %k
};

// The eight bytes at p as one word, the first one lowest.
std::uint64_t EightBytes(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  return word;
}

// The place of the lowest differing byte of two words that differ.
std::size_t FirstDifference(std::uint64_t x, std::uint64_t y) {
  return static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
}

// How many bytes a and b have alike from their start, up to length: sixteen
// and then eight at a time where the first differing byte is the lowest
// differing one, and the last few bytes as the last eight (the bytes before
// them being alike).
[[gnu::always_inline]] inline std::size_t Alike(const char* a, const char* b, std::size_t length) {
  std::size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (length >= 8) {
      for (; n + 16 <= length; n += 16) {
        const std::uint64_t x0 = EightBytes(a + n);
        const std::uint64_t y0 = EightBytes(b + n);
        const std::uint64_t x1 = EightBytes(a + n + 8);
        const std::uint64_t y1 = EightBytes(b + n + 8);
        if (((x0 ^ y0) | (x1 ^ y1)) != 0) {
          return x0 != y0 ? n + FirstDifference(x0, y0) : n + 8 + FirstDifference(x1, y1);
        }
      }
      if (n + 8 <= length) {
        const std::uint64_t x = EightBytes(a + n);
        const std::uint64_t y = EightBytes(b + n);
        if (x != y) return n + FirstDifference(x, y);
        n += 8;
      }
      if (n == length) return n;
      const std::size_t last = length - 8;
      const std::uint64_t x = EightBytes(a + last);
      const std::uint64_t y = EightBytes(b + last);
      return x == y ? length : last + FirstDifference(x, y);
    }
  }
  while (n < length && a[n] == b[n]) ++n;
  return n;
}

// How far a from `from` and b from `to` are alike, counting their end
// markers (which they are without) as alike where both end.
[[gnu::always_inline]] inline std::size_t AlikeFrom(std::string_view a, std::size_t from, std::string_view b,
                                                    std::size_t to) {
  const std::size_t n = Alike(a.data() + from, b.data() + to, std::min(a.size() - from, b.size() - to));
  return n + (from + n == a.size() && to + n == b.size() ? 1 : 0);
}

constexpr std::uint64_t kOnes = 0x0101010101010101;

// The high bit of each byte of a word that is above 9: one of 10 to 127
// (which 118 more carries to the high bit), or 128 and beyond.
std::uint64_t AboveNine(std::uint64_t bytes) {
  return (((bytes & (kOnes * 0x7F)) + kOnes * 0x76) | bytes) & (kOnes * 0x80);
}

// The value of up to eight digits held one a byte, the last one in the
// highest byte and zeros in the bytes below the first: summed pairwise, by
// fours and by eights.
std::uint64_t DigitsValue(std::uint64_t v) {
  v = (v * 10) + (v >> 8);  // pairs
  return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >> 32;
}

// Fewer than eight digits at the start of at least eight bytes: their value
// and where they end (from text's start, added to end). False (nothing set)
// for eight digits or more, and for fewer than eight bytes. The eight bytes
// are read as one word: each byte less '0' is a digit's value where below 10,
// and the digits before the first other byte are moved up so that zeros
// stand in front of them.
bool LeadingDigits(const char* text, std::size_t length, std::uint64_t& value, std::size_t& end) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (length < 8) return false;
  const std::uint64_t digits = EightBytes(text) ^ (kOnes * '0');  // a digit's byte is its value
  const std::uint64_t others = AboveNine(digits);
  if (others == 0) return false;
  const auto count = static_cast<unsigned>(std::countr_zero(others)) / 8;
  if (count == 0) return false;
  value = DigitsValue(digits << (8 * (8 - count)));  // the first digit highest but count
  end += count;
  return true;
}

// Whether a and b, size bytes long (at least eight), are alike wherever
// the mask m holds 0xFF: sixteen bytes at a time where there are sixteen,
// else eight, and the last few bytes as the last sixteen (or eight), which
// overlap the ones before.
bool AlikeOutside(const char* a, const char* b, const char* m, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (size >= 16) {
    const auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto masked = [&](std::size_t at) {
      return _mm_and_si128(_mm_xor_si128(load(a + at), load(b + at)), load(m + at));
    };
    __m128i differ = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) differ = _mm_or_si128(differ, masked(i));
    if (i < size) differ = _mm_or_si128(differ, masked(size - 16));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
  }
#endif
  std::uint64_t differ = 0;
  for (; i + 8 <= size; i += 8) differ |= (EightBytes(a + i) ^ EightBytes(b + i)) & EightBytes(m + i);
  if (i < size) differ |= (EightBytes(a + size - 8) ^ EightBytes(b + size - 8)) & EightBytes(m + size - 8);
  return differ == 0;
}

// A formula as the evaluator holds it: the text and the end marker.
ByteString WithEndMarker(std::string_view text) {
  char* out = nullptr;
  ByteString formula = ByteString::ForOverwrite(text.size() + 1, out);
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = kEndMarker;
  return formula;
}

// The number literal at start of text (which has no end marker), read by
// the token reader from text with its end marker, made into marked unless
// it is made already: its value and end. False where it is no number literal
// with a finite value.
[[gnu::noinline]] bool ReadLiteral(std::string_view text, std::size_t start, ByteString& marked, double& value,
                                   std::size_t& end) {
  if (marked.empty()) marked = WithEndMarker(text);
  Scanner scanner(marked.data(), start);
  scanner.ReadToken();
  if (!scanner.IsNumber()) return false;
  value = scanner.LiteralValue();
  end = scanner.End();
  return std::isfinite(value);
}

}  // namespace

// One reading of the formula. It keeps its own counted copy of the text and
// its own place, so a pin that sets a new formula (or even calculates this
// evaluator again) while being pulled cannot pull the text from under it.
//
// Each grammar level reads its first operand through the level below, inlined,
// and hands every further operator to a step of its own. So an operand that
// stands alone at most levels (as nearly all do) passes them as a few tests of
// the current token, without a call per level.
//
// Given a reading to record into, it writes each value it pushes and each
// operation it applies there as it goes. Anything a replay could not repeat
// exactly (a pin pulled, an item, a call, a name looked up) ends the
// recording: the reading is then left incomplete.
class FormulaReader : private Scanner {
 public:
  // The reader's copy of the text shares the evaluator's storage, which the
  // scanner reads.
  FormulaReader(Evaluator& evaluator, Evaluator::Reading* record)
      : Scanner(evaluator.formula_.data(), 0),
        ev_(evaluator),
        formula_(evaluator.formula_),
        size_(formula_.size()),
        record_(record) {}
  FormulaReader(const FormulaReader&) = delete;
  FormulaReader& operator=(const FormulaReader&) = delete;

  double Run();
  std::int64_t TokStart() const { return static_cast<std::int64_t>(tokStart_); }
  // A character that begins no token is one character long, though the
  // reader does not move past it.
  std::int64_t TokLen() const { return static_cast<std::int64_t>(std::max<std::size_t>(pos_ - tokStart_, 1)); }
  // Whether the reading recorded every step it took.
  bool Recorded() const { return record_ != nullptr; }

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

  void Expect(char symbol) const {
    if (!Is(symbol)) throw SyntaxError{};
  }
  // The current operator, passed.
  char TakeOperator() {
    const char op = token_.Op;
    Next();
    return op;
  }

  void Record(StepCode code, char op = 0, std::uint32_t index = 0,
              double (*apply)(double, double, double) = nullptr) {
    if (record_) AddStep(code, op, index, apply);
  }
  void AddStep(StepCode code, char op, std::uint32_t index, double (*apply)(double, double, double));
  void RecordValue(double value);
  void StopRecording() { record_ = nullptr; }

  double Logic();
  double LogicStep(double value);
  [[gnu::always_inline]] double Compare();
  double Not();
  [[gnu::always_inline]] double Comparison();
  double Chain(double left);
  [[gnu::always_inline]] double Sum();
  double SignedTerm();
  double SumStep(double value);
  [[gnu::always_inline]] double Term();
  double TermStep(double value);
  [[gnu::always_inline]] double Power();
  double PowerStep(double value);
  [[gnu::always_inline]] double Bits();
  double BitsStep(double value);
  [[gnu::always_inline]] double Factor();
  double Complemented();
  [[gnu::always_inline]] double Primary();
  [[gnu::always_inline]] double Parenthesis();
  [[gnu::always_inline]] double Number();

  double Hex();
  [[gnu::always_inline]] double Argument();
  double Plain(std::size_t index);
  // The pin is a copy: pins may be rebuilt while the indexes or arguments are read.
  double Item(EventLink pin);
  double MatrixItem(const EventLink& pin, double first);
  double Call(EventLink pin);
  double Name();
  double Function(const formula::Builtin& function);
  double External();
  void ReadArguments(Request& request);

  Evaluator& ev_;
  const ByteString formula_;
  const std::size_t size_;  // with the end marker
  Evaluator::Reading* record_;  // null once the recording has ended
  int depth_ = 0;
};

// Reads the token at pos_. Blanks, tabs and line ends before it are skipped.
// Each kind of token is read to its end, which becomes pos_; a character
// that begins no token stops the reader where it is: kind None, one
// character long (pos_ stays on it).
void Scanner::ReadToken() {
  std::size_t pos = pos_;
  while (kChars[At(pos)] == kBlank) ++pos;
  tokStart_ = pos;
  const unsigned char c = At(pos);
  switch (kChars[c] & kBegins) {
    case kSingle:
      token_ = kSingles[c];
      pos_ = pos + 1;
      return;
    case kCompare: return ReadComparison(pos, c);
    case kDigit:
      if (c == '0' && At(pos + 1) == 'x') return ReadHex(pos + 2);  // only a lowercase x: 0XFF is 0 and the name XFF
      return ReadNumber(pos);
    case kPoint: return ReadNumber(pos);
    case kDollar: return ReadHex(pos + 1);
    case kPercent: return ReadArgument(pos + 1);
    case kLetter: return ReadName(pos);
    default:  // the end marker, any other character
      token_ = Token{};
      pos_ = pos;
      return;
  }
}

// The digits after a "$" or "0x" prefix; none is no token. They are counted
// up in 32 bits, so only the last eight count.
inline void Scanner::ReadHex(std::size_t pos) {
  const std::size_t start = pos;
  std::uint32_t value = 0;
  for (; kChars[At(pos)] & kIsHexDigit; ++pos) value = value * 16U + HexValue(s_[pos]);
  whole_ = value;
  token_ = Token{pos > start ? Tok::Hex : Tok::None};
  pos_ = pos;
}

// Digits, a point and digits, then an exponent: E or e, an optional sign and
// at least one digit (2e and 2e+ are no numbers). A second point ends it.
// The digits before the point are counted up on the way.
inline void Scanner::ReadNumber(std::size_t pos) {
  std::uint64_t whole = 0;  // wraps beyond 19 digits, but is used only up to 15
  for (unsigned digit = At(pos) - unsigned{'0'}; digit < 10; digit = At(++pos) - unsigned{'0'}) {
    whole = whole * 10 + digit;
  }
  whole_ = whole;
  Tok kind = Tok::Integer;
  if (At(pos) == '.') {
    ++pos;
    while (IsDigit(At(pos))) ++pos;
    kind = pos - tokStart_ == 1 ? Tok::None : Tok::Real;  // "." alone is no number
  }
  if (kind != Tok::None && (At(pos) == 'E' || At(pos) == 'e')) {
    ++pos;
    if (At(pos) == '+' || At(pos) == '-') ++pos;
    kind = IsDigit(At(pos)) ? Tok::Real : Tok::None;
    while (IsDigit(At(pos))) ++pos;
  }
  token_ = Token{kind};
  pos_ = pos;
}

// "<", "=", ">", and the pairs <=, >= and <>; << and >> are bit operators.
inline void Scanner::ReadComparison(std::size_t pos, unsigned char c) {
  const unsigned char next = At(pos + 1);
  const char op = static_cast<char>(c);
  if (c == '<' && next == '=') {
    token_ = Token{Tok::Compare, '{', Infix::Compare};
  } else if (c == '<' && next == '>') {
    token_ = Token{Tok::Compare, '#', Infix::Compare};
  } else if (c == '>' && next == '=') {
    token_ = Token{Tok::Compare, '}', Infix::Compare};
  } else if (c != '=' && next == c) {
    token_ = Token{Tok::BitOp, op, Infix::Bits};
  } else {
    token_ = Token{Tok::Compare, op, Infix::Compare};
    pos_ = pos + 1;
    return;
  }
  pos_ = pos + 2;
}

// The digits after a "%"; none is no token. Their value is counted up, held
// at kManyArguments once it gets there.
inline void Scanner::ReadArgument(std::size_t pos) {
  const std::size_t start = pos;
  std::uint64_t k = 0;
  for (; IsDigit(At(pos)); ++pos) k = std::min<std::uint64_t>(k * 10 + (At(pos) - unsigned{'0'}), kManyArguments);
  whole_ = k;
  token_ = Token{pos > start ? Tok::Arg : Tok::None};
  pos_ = pos;
}

// A name: letters, then letters and digits. An operator word gets its code
// and level.
void Scanner::ReadName(std::size_t pos) {
  const std::size_t start = pos;
  do {
    ++pos;
  } while (kChars[At(pos)] & kIsNamePart);
  pos_ = pos;
  token_ = Token{Tok::Name};
  const std::size_t which = kWordByFirst[At(start)];
  if (which == 0) return;
  const Word& word = kWords[which - 1];
  if (pos - start != word.Text.size()) return;
  for (std::size_t i = 1; i < word.Text.size(); ++i) {
    if (Lower(s_[start + i]) != word.Text[i]) return;
  }
  token_ = Token{Tok::Name, word.Op, word.Level};
}

void FormulaReader::AddStep(StepCode code, char op, std::uint32_t index, double (*apply)(double, double, double)) {
  record_->Steps.push_back({code, op, index, apply});
}

// A literal's or constant's value, pushed.
void FormulaReader::RecordValue(double value) {
  AddStep(kPush, 0, static_cast<std::uint32_t>(record_->Values.size()), nullptr);
  record_->Values.push_back(value);
}

// Formula := Logic, then nothing but the end marker (the text's last character).
double FormulaReader::Run() {
  Next();
  const double value = Logic();
  if (tokStart_ + 1 != size_) throw SyntaxError{};
  return value;
}

// In the steps below an operator is applied as soon as its right operand has
// been read, while the token after that operand is current: a failing
// operation stops there.

// Logic := Compare {("and" | "or" | "xor") Compare}
double FormulaReader::Logic() {
  double value = Compare();
  while (token_.Level == Infix::Logic) value = LogicStep(value);
  return value;
}

// Both sides are always evaluated.
double FormulaReader::LogicStep(double value) {
  const char op = TakeOperator();
  const double right = Compare();
  Record(kLogic, op);
  return LogicOf(op, value, right);
}

// Compare := ["not"] Sum {("=" | "<>" | "<" | ">" | "<=" | ">=") Sum}
inline double FormulaReader::Compare() { return Is('n') ? Not() : Comparison(); }

// "not" covers all that follows it: 1.0 if that is 0, else 0.0.
double FormulaReader::Not() {
  Next();
  const double value = Comparison();
  Record(kNot);
  return value == 0 ? 1.0 : 0.0;
}

// A Compare without its "not".
inline double FormulaReader::Comparison() {
  const double value = Sum();
  return token_.Level == Infix::Compare ? Chain(value) : value;
}

// A chain of comparisons: 1.0 if each operand compares as its operator says
// with the next one, else 0.0.
double FormulaReader::Chain(double left) {
  bool holds = true;
  StepCode step = kChainFirst;  // then kChainNext
  do {
    const char op = TakeOperator();
    const double right = Sum();
    holds = Holds(op, left, right) && holds;
    left = right;
    Record(step, op);
    step = kChainNext;
  } while (token_.Level == Infix::Compare);
  if (record_) {
    if (record_->Steps.back().Code == kChainFirst) {
      record_->Steps.back().Code = kComparison;  // one comparison: no chain to carry
    } else {
      AddStep(kChainEnd, 0, 0, nullptr);
    }
  }
  return holds ? 1.0 : 0.0;
}

// Sum := ["+" | "-"] Term {("+" | "-") Term}
inline double FormulaReader::Sum() {
  double value = token_.Level == Infix::Sum ? SignedTerm() : Term();
  while (token_.Level == Infix::Sum) value = SumStep(value);
  return value;
}

// A leading "-" negates the first term only.
double FormulaReader::SignedTerm() {
  const bool negate = TakeOperator() == '-';
  const double value = Term();
  if (!negate) return value;
  Record(kNegate);
  return -value;
}

double FormulaReader::SumStep(double value) {
  const char op = TakeOperator();
  const double right = Term();
  const double sum = op == '+' ? formula::Add(value, right) : formula::Subtract(value, right);
  Record(op == '+' ? kAdd : kSubtract);
  return sum;
}

// Term := Power {("*" | "/" | "div" | "mod") Power}
inline double FormulaReader::Term() {
  double value = Power();
  while (token_.Level == Infix::Term) value = TermStep(value);
  return value;
}

double FormulaReader::TermStep(double value) {
  const char op = TakeOperator();
  const double right = Power();
  double result = 0;
  switch (op) {
    case '*':
      result = formula::Multiply(value, right);
      Record(kMultiply);
      break;
    case '/':
      result = formula::Divide(value, right);
      Record(kDivide);
      break;
    case 'd':
      result = formula::IntegerDivide(value, right);
      Record(kDiv);
      break;
    default:
      result = formula::Modulo(value, right);
      Record(kMod);
      break;
  }
  return result;
}

// Power := Bits {"^" Bits}, left to right
inline double FormulaReader::Power() {
  double value = Bits();
  while (token_.Level == Infix::Power) value = PowerStep(value);
  return value;
}

double FormulaReader::PowerStep(double value) {
  Next();
  const double right = Bits();
  const double result = formula::Power(value, right);
  Record(kPower);
  return result;
}

// Bits := Factor {("!" | "&" | "|" | "<<" | ">>") Factor}
inline double FormulaReader::Bits() {
  double value = Factor();
  while (token_.Level == Infix::Bits) value = BitsStep(value);
  return value;
}

double FormulaReader::BitsStep(double value) {
  const char op = TakeOperator();
  const double right = Factor();
  const double result = formula::BitOperation(op, value, right);
  Record(kBits, op);
  return result;
}

// Factor := ["~"] Primary
inline double FormulaReader::Factor() { return Is('~') ? Complemented() : Primary(); }

double FormulaReader::Complemented() {
  Next();
  const double result = formula::Complement(Primary());
  Record(kComplement);
  return result;
}

// Primary := Argument | "(" Logic ")" | number | hex number | Name
inline double FormulaReader::Primary() {
  switch (token_.Kind) {
    case Tok::Integer:
    case Tok::Real: return Number();
    case Tok::Symbol:
      if (Is('(')) return Parenthesis();
      break;
    case Tok::Arg: return Argument();
    case Tok::Hex: return Hex();
    case Tok::Name: return Name();
    default: break;
  }
  throw SyntaxError{};
}

// The formula group puts every number it inserts in brackets, so a bracket
// round a short whole number alone is read at once: Logic would give the
// number and stop at the ")" just the same.
inline double FormulaReader::Parenthesis() {
  const Nesting nesting(depth_);
  Next();
  double value = 0;
  if (IsShortWhole() && At(pos_) == ')') {
    value = Number();
  } else {
    value = Logic();
    Expect(')');
  }
  Next();
  return value;
}

// A literal beyond the double range fails at its own token. So does one
// whose digits overflow before a huge negative exponent scales them: the
// reading gives infinity times 0 there, which is no number.
inline double FormulaReader::Number() {
  const double value = LiteralValue();
  if (!std::isfinite(value)) throw EvaluationError{};
  if (record_) {
    record_->Literals.push_back({tokStart_, pos_, static_cast<std::uint32_t>(record_->Values.size())});
    RecordValue(value);
  }
  Next();
  return value;
}

// Only the last eight digits count: the value is a signed 32-bit integer.
double FormulaReader::Hex() {
  const double value = static_cast<std::int32_t>(static_cast<std::uint32_t>(whole_));
  if (record_) RecordValue(value);
  Next();
  return value;
}

// Argument := "%0" | "%k" ["[" Logic ["," Logic] "]" | "(" Logic {"," Logic} ")"]
inline double FormulaReader::Argument() {
  const auto k = static_cast<std::int64_t>(whole_);
  if (k == 0) {  // the last good result, whatever the number of pins
    Record(kLast);
    Next();
    return ev_.result_;
  }
  if (k > ev_.ArgCount() || k == ev_.NamePin) throw SyntaxError{};
  const auto index = static_cast<std::size_t>(k - 1);
  Next();
  if (Is('[')) return Item(ev_.args_[index].Pin);
  if (Is('(')) return Call(ev_.args_[index].Pin);
  if (ev_.Cached(index)) {
    Record(kKept, 0, ev_.args_[index].Taken);
    return ev_.args_[index].Value;
  }
  return Plain(index);
}

// The first plain %k of a calculation reads pin k (the later ones use the
// value kept by the evaluator).
double FormulaReader::Plain(std::size_t index) {
  if (ev_.args_[index].Pin.Connected()) {
    StopRecording();  // a pull may do anything
  } else if (record_) {
    ev_.args_[index].Taken = static_cast<std::uint32_t>(record_->Pins.size());
    record_->Pins.push_back(static_cast<std::uint32_t>(index));
  }
  const double x = ev_.TakeArgument(index);
  Record(kTake, 0, static_cast<std::uint32_t>(index));
  return x;
}

// %k "[" e "]": item e of the array pin k supplies; a missing accessor or item
// fails at the token after the index.
double FormulaReader::Item(EventLink pin) {
  StopRecording();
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
double FormulaReader::Call(EventLink pin) {
  StopRecording();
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
  const std::string_view name = Text();
  char lowered[8];
  const std::size_t length = std::min(name.size(), sizeof lowered);
  for (std::size_t i = 0; i < length; ++i) lowered[i] = Lower(name[i]);
  // Longer names are no word of the language; an empty word matches none.
  const std::string_view word(lowered, name.size() <= sizeof lowered ? length : 0);
  if (word == "pi") {
    if (record_) RecordValue(std::numbers::pi);
    Next();
    return std::numbers::pi;
  }
  if (word == "e") {
    if (record_) RecordValue(std::numbers::e);
    Next();
    return std::numbers::e;
  }
  if (const formula::Builtin* function = formula::FindBuiltin(word)) return Function(*function);
  if (token_.Op != 0) throw SyntaxError{};  // an operator word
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
  double b = 1.0;  // when an optional second argument is left out
  bool two = false;
  switch (function.Args) {
    case formula::Arity::One:
      break;
    case formula::Arity::OneOrTwo:
      if (Is(',')) {
        Next();
        b = Logic();
        two = true;
      }
      break;
    case formula::Arity::Two:
      Expect(',');
      Next();
      b = Logic();
      two = true;
      break;
    case formula::Arity::TwoOrMore:
      Expect(',');
      while (Is(',')) {
        Next();
        const double next = Logic();
        a = function.Apply(a, next, ev_.angleFactor_);
        Record(kApply2, 0, 0, function.Apply);
      }
      Expect(')');
      Next();
      return a;
  }
  Expect(')');
  const double value = function.Apply(a, b, ev_.angleFactor_);
  Record(two ? kApply2 : kApply1, 0, 0, function.Apply);
  Next();
  return value;
}

// Any other name is asked of the pin NamePin designates: the name as typed,
// then its arguments when "(" follows. No answer is a syntax error at the
// name, although its arguments were read.
double FormulaReader::External() {
  const std::int32_t namePin = ev_.NamePin;
  if (namePin < 1 || namePin > ev_.ArgCount()) throw SyntaxError{};
  StopRecording();
  const EventLink pin = ev_.args_[static_cast<std::size_t>(namePin) - 1].Pin;
  const std::size_t nameStart = tokStart_;
  const std::size_t nameEnd = pos_;
  Request request;
  TData name;
  SetText(name, ByteString(Text()));
  request.Add(name);
  Next();
  const bool called = Is('(');
  if (called) ReadArguments(request);
  const TData answer = request.Ask(pin);
  if (!IsAnswer(answer)) {
    tokStart_ = nameStart;  // the reading ends here, so its place may go back
    pos_ = nameEnd;
    throw SyntaxError{};
  }
  const double value = Supplied(answer);
  if (called) Next();
  return value;
}

// New pins go with the kept reading, which read the pins as they were: a
// kept reading's pins are therefore always among the pins there are.
void Evaluator::SetArgCount(std::int32_t n) {
  args_.assign(static_cast<std::size_t>(std::max(n, 0)), Argument{});
  DropReading();
}

// The kept reading goes with the text where it differs from the last one
// only inside number literals; the same text again (the same storage, or the
// same bytes) keeps the formula with its end marker too.
void Evaluator::SetFormula(const ByteString& text) {
  if (text.SharesStorage(text_)) return;
  if (!reading_.Valid || !CarryChanged(text.view())) return TakeFormula(text);
  text_ = text;
  formula_.clear();
}

// A new text that the quick way does not carry over: the full comparison
// decides what becomes of the kept reading. Out of line, so that the quick
// way keeps none of its weight.
void Evaluator::TakeFormula(const ByteString& text) {
  ByteString marked;  // text with its end marker, once made
  if (reading_.Valid) {
    const Carry carry = CarryReading(text_.view(), text.view(), marked);
    if (carry == Carry::Same) {
      text_ = text;
      return;
    }
    if (carry == Carry::Lost) DropReading();
  }
  text_ = text;
  formula_ = std::move(marked);
}

// The kept reading no longer reads the formula. Its room stays for the next
// reading, unless a long text made it large: that goes at once, as the text did.
void Evaluator::DropReading() {
  constexpr std::size_t kKeptSteps = 1024;
  reading_.Valid = false;
  if (reading_.Steps.capacity() > kKeptSteps) reading_ = Reading{};
}

// The quick way to carry the kept reading over to a new text, for the
// formula group's texts: the new text is as long as the formula and differs
// from it only inside the literals the last new text changed, each of which
// holds a whole number of up to fifteen digits over the same place again.
// MarkChanged has made sure, from the formula, that such a literal begins
// where a digit began and ends where no digit, point, exponent or x follows,
// so the token reader reads the same tokens as before but for those
// literals, each a whole number that it reads as it is read here (see
// CarryReading for why). Every byte outside them is compared, under the
// mask Outside. False where the text is otherwise: the full comparison then
// decides.
bool Evaluator::CarryChanged(std::string_view text) {
  const std::vector<char>& outside = reading_.Outside;
  const std::size_t size = text.size();
  if (outside.empty() || outside.size() != size) return false;  // as long as the formula, where made
  const char* const o = text_.data();
  const char* const t = text.data();
  const char* const m = outside.data();
  if (!AlikeOutside(o, t, m, size)) return false;
  // Each literal's value goes straight into its place: a failure on a later
  // literal leaves the earlier ones holding what any reading of their digits
  // gives, which the full comparison then keeps or reads again.
  // A literal of the same length as the one before and spelled alike (X's
  // number in both its places) has its value.
  double* const kept = reading_.Values.data();
  std::uint64_t lastDigits = 0;
  std::uint64_t lastMask = 0;  // 0 where the literal before was not read from one word
  double last = 0;
  for (const Change& change : reading_.Changed) {
    std::uint64_t whole = 0;
    if (change.Mask != 0) {
      const std::uint64_t digits = ((EightBytes(t + change.Word) ^ (kOnes * '0')) << change.Shift) & change.Mask;
      if (change.Mask == lastMask && digits == lastDigits) {
        kept[change.Value] = last;
        continue;
      }
      if (AboveNine(digits) != 0) return false;
      whole = DigitsValue(digits);
      lastDigits = digits;
      lastMask = change.Mask;
    } else {
      lastMask = 0;
      const Literal& literal = reading_.Literals[change.Literal];
      for (std::size_t p = literal.Start; p < literal.End; ++p) {
        const unsigned digit = static_cast<unsigned char>(t[p]) - unsigned{'0'};
        if (digit >= 10) return false;
        whole = whole * 10 + digit;
      }
    }
    last = static_cast<double>(static_cast<std::int64_t>(whole));
    kept[change.Value] = last;
  }
  return true;
}

// Prepares the quick way for the texts after text, the formula the kept
// reading has just been carried over to (Changed being the literals that
// changed): Outside masks every byte outside those literals. It is left
// empty, so that every text takes the full comparison, where the formula is
// shorter than eight bytes, where no or too many literals changed, or where
// one of them is no place for a whole number of up to fifteen digits: it
// must begin with a digit, as a whole number does, and be followed by none
// of what would go on with one.
void Evaluator::MarkChanged(std::string_view text) {
  std::vector<char>& outside = reading_.Outside;
  outside.clear();
  std::vector<Change>& changed = reading_.Changed;
  if (text.size() < 8 || changed.empty() || changed.size() > kQuickChanges) return;
  for (const Change& change : changed) {
    const Literal& literal = reading_.Literals[change.Literal];
    const auto after = static_cast<unsigned char>(literal.End < text.size() ? text[literal.End] : kEndMarker);
    if (literal.End - literal.Start > 15 || !IsDigit(static_cast<unsigned char>(text[literal.Start])) ||
        IsDigit(after) || after == '.' || (after | 0x20) == 'e' || after == 'x') {
      return;
    }
  }
  outside.assign(text.size(), static_cast<char>(0xFF));
  for (Change& change : changed) {
    const Literal& literal = reading_.Literals[change.Literal];
    std::fill(outside.begin() + static_cast<std::ptrdiff_t>(literal.Start),
              outside.begin() + static_cast<std::ptrdiff_t>(literal.End), 0);
    // The eight bytes that end where it ends (the first eight where it ends sooner).
    const std::size_t word = literal.End >= 8 ? literal.End - 8 : 0;
    change.Value = literal.Value;
    change.Word = static_cast<std::uint32_t>(word);
    change.Shift = static_cast<std::uint32_t>(8 * (8 - (literal.End - word)));
    const std::size_t length = literal.End - literal.Start;
    change.Mask = std::endian::native == std::endian::little && length <= 8 ? ~std::uint64_t{0} << (8 * (8 - length)) : 0;
  }
}

// Whether the kept reading of old reads text as well, where text is old with number literals changed:
// each literal's place and value are brought up to date on the way. It holds
// when
// - every byte outside the literals is the same, and
// - every changed literal of text reads as a number literal, with a finite
//   value, ending where the next unchanged part begins; and it begins with a
//   digit where the old one did, or with a point where the old one did.
// The token before a literal stopped at its first character, as the token
// reader stops at every digit alike (and at the point alike), and what comes
// after a literal is read from where it ends, as before: so the texts read as
// the same tokens but for the literals' own. A point could otherwise join a
// word to a number ("7 div.5" is 7 div 0.5; "7 div5" is 7 and a name).
// Same: text is old. Lost: the reading no longer holds, and is left half
// brought up to date; the caller drops it. A literal other than a short whole
// number is read by the token reader, from text with its end marker, made
// into marked for the caller.
Evaluator::Carry Evaluator::CarryReading(std::string_view old, std::string_view text, ByteString& marked) {
  reading_.Changed.clear();
  const char* const o = old.data();
  const char* const t = text.data();
  const std::size_t oldSize = old.size();
  const std::size_t size = text.size();
  std::size_t from = 0;  // where the part after the last literal read begins, in old ...
  std::size_t to = 0;    // ... and in text
  std::size_t run = AlikeFrom(old, from, text, to);
  Literal* literal = reading_.Literals.data();
  Literal* const last = literal + reading_.Literals.size();
  while (true) {
    // The literals that end before the run does (so the character after them
    // is alike too) are the same: they only move.
    const std::size_t alikeTo = from + run;
    if (to == from) {
      while (literal != last && literal->End < alikeTo) ++literal;
    } else {
      for (; literal != last && literal->End < alikeTo; ++literal) {
        literal->Start = literal->Start - from + to;
        literal->End = literal->End - from + to;
      }
    }
    if (literal == last) break;
    if (alikeTo < literal->Start) return Carry::Lost;  // a change outside the literals
    // Here text runs alike up to the literal's place (or to its end marker).
    const std::size_t start = literal->Start - from + to;
    if (start == size) return Carry::Lost;
    // A digit where a digit was, or a point where a point was (each old
    // literal begins with one or the other).
    const auto now = static_cast<unsigned char>(t[start]);
    if ((kChars[now] & kBegins) != (kChars[static_cast<unsigned char>(o[literal->Start])] & kBegins)) {
      return Carry::Lost;
    }
    // Up to fifteen digits with none of . e E after them (nor an x after a
    // lone 0) are a whole number, read as the token reader reads it.
    std::size_t end = start;
    std::uint64_t whole = 0;  // wraps beyond 19 digits, but is used only up to 15
    if (!LeadingDigits(t + start, size - start, whole, end)) {
      for (unsigned digit = 0; end < size && (digit = static_cast<unsigned char>(t[end]) - unsigned{'0'}) < 10; ++end) {
        whole = whole * 10 + digit;
      }
    }
    const char after = end < size ? t[end] : kEndMarker;
    double value = 0;
    if (end - start <= 15 && after != '.' && (after | 0x20) != 'e' && !(after == 'x' && now == '0' && end - start == 1)) {
      value = static_cast<double>(static_cast<std::int64_t>(whole));
    } else if (!ReadLiteral(text, start, marked, value, end)) {
      return Carry::Lost;
    }
    reading_.Values[literal->Value] = value;
    reading_.Changed.push_back({.Literal = static_cast<std::uint32_t>(literal - reading_.Literals.data())});
    from = literal->End;
    to = end;
    literal->Start = start;
    literal->End = end;
    ++literal;
    run = AlikeFrom(old, from, text, to);
  }
  if (run != oldSize + 1 - from || run != size + 1 - to) return Carry::Lost;
  MarkChanged(text);
  return from == 0 ? Carry::Same : Carry::Moved;  // the same where no literal was read
}

void Evaluator::SetDefaultValue(double x) {
  defaultValue_ = x;
  result_ = x;
  tokLen_ = 0;
  tokStart_ = -1;
  errorCode_ = -1;
}

void Evaluator::SetAngleUnit(std::int32_t unit) { angleFactor_ = unit == 1 ? kDegree : 1.0; }

void Evaluator::Calculate() {
  if (errorCode_ != -1) result_ = defaultValue_;  // what %0 reads after a failure
  errorCode_ = -1;
  if (reading_.Valid && KeepsReading && ReadingFits() && Replay()) return;
  ReadAfresh();
}

// The kept reading is taken out while the text is read (a calculation that a
// pulled pin starts meanwhile reads afresh and may keep its own), and the new
// one takes its place: complete, or as room for the next.
void Evaluator::ReadAfresh() {
  ++calculation_;  // no pin read yet
  Marked();
  Reading reading = std::exchange(reading_, Reading{});
  reading.Valid = false;
  reading.Steps.clear();
  reading.Values.clear();
  reading.Literals.clear();
  reading.Changed.clear();
  reading.Outside.clear();
  reading.Pins.clear();
  FormulaReader reader(*this, KeepsReading ? &reading : nullptr);
  try {
    const double value = reader.Run();
    result_ = value;
    errorCode_ = -1;
    tokStart_ = -1;
    tokLen_ = 0;
    if (reader.Recorded() && Compile(reading)) {
      reading.Valid = true;
      reading.Stack.resize(MostHeld(reading.Steps));
    }
  } catch (const SyntaxError&) {
    errorCode_ = 0;
  } catch (const std::bad_alloc&) {
    errorCode_ = 1;
    throw;
  } catch (...) {  // evaluation errors, and whatever a pulled pin raised
    errorCode_ = 1;
  }
  if (errorCode_ != -1) {
    tokStart_ = reader.TokStart();
    tokLen_ = reader.TokLen();
  }
  if (reading.Valid || !reading_.Valid) {
    reading_ = std::move(reading);
    if (!reading_.Valid) DropReading();
  }
}

// Turns the recorded steps into the steps of a replay: a push of a value
// from Values right before a binary operation goes into the operation, as
// its right operand, and then a push right before that as its left one; a
// push of its left operand from further back goes into it too. The values
// of the pins taken get places in Values after the literals. False (the
// reading is not kept) where the steps are not as a recording leaves them.
bool Evaluator::Compile(Reading& reading) {
  const auto literals = static_cast<std::uint32_t>(reading.Values.size());
  const auto pins = static_cast<std::uint32_t>(reading.Pins.size());
  std::vector<Op>& ops = reading.Ops;
  ops.clear();
  reading.Threaded = false;
  // For each value held, the push of it among ops, or kNoPush.
  constexpr std::size_t kNoPush = ~std::size_t{0};
  std::vector<std::size_t> pushes;
  std::uint32_t taken = 0;
  for (const Step& step : reading.Steps) {
    Op op;
    op.Sym = step.Op;
    op.Apply = step.Apply;
    const Binary binary = BinaryOf(step.Code, step.Op);
    if (binary != bCount) {
      if (pushes.size() < 2) return false;
      const std::size_t left = pushes[pushes.size() - 2];
      const bool rightLoaded = pushes.back() != kNoPush && pushes.back() + 1 == ops.size();
      pushes.pop_back();
      pushes.back() = kNoPush;
      int form = 0;
      if (rightLoaded) {
        form = 1;
        op.B = ops.back().A;
        ops.pop_back();
      }
      if (left != kNoPush) {
        form = rightLoaded ? 2 : 3;
        op.A = ops[left].A;
        ops[left].Code = kTakenOver;
      }
      op.Code = BinaryCode(binary, form);
      ops.push_back(op);
      continue;
    }
    std::size_t push = kNoPush;
    switch (step.Code) {
      case kPush:
        if (step.Index >= literals) return false;
        op.Code = oLoad;
        op.A = step.Index;
        push = ops.size();
        break;
      case kLast: op.Code = oLast; break;
      case kTake:
        if (taken >= pins || reading.Pins[taken] != step.Index) return false;
        op.Code = oTake;
        op.B = literals + taken++;
        break;
      case kKept:
        if (step.Index >= taken) return false;  // not taken before
        op.Code = oLoad;
        op.A = literals + step.Index;
        push = ops.size();
        break;
      case kNegate: op.Code = oNegate; break;
      case kComplement: op.Code = oComplement; break;
      case kNot: op.Code = oNot; break;
      case kApply1: op.Code = oApply1; break;
      case kChainFirst: op.Code = oChainFirst; break;
      case kChainNext: op.Code = oChainNext; break;
      case kChainEnd: op.Code = oChainEnd; break;
      default: return false;
    }
    // What the step does to the values held: a push adds one; any other
    // step takes some (pops) and leaves values of its own on top (marks),
    // which are no pushes that a binary operation could take over.
    std::size_t pops = 0;
    std::size_t marks = 1;  // the one-operand steps
    switch (op.Code) {
      case oLoad:
      case oLast:
      case oTake: marks = 0; break;
      case oChainFirst: marks = 2; break;
      case oChainNext: pops = 1; marks = 2; break;
      case oChainEnd: pops = 1; break;
      default: break;
    }
    if (pushes.size() < pops + marks) return false;
    pushes.resize(pushes.size() - pops);
    std::fill(pushes.end() - static_cast<std::ptrdiff_t>(marks), pushes.end(), kNoPush);
    if (marks == 0) pushes.push_back(push);
    ops.push_back(op);
  }
  if (taken != pins) return false;
  std::erase_if(ops, [](const Op& op) { return op.Code == kTakenOver; });
  if (!ops.empty() && ops.back().Code >= oBinary) {
    ops.back().Code = static_cast<std::uint8_t>(ops.back().Code + kLastForm);
  } else {
    ops.push_back(Op{.Code = oEnd});
  }
  reading.Values.resize(literals + pins);
  return true;
}

// The pins the steps read are still plain references to unconnected pins
// (they are among the pins there are, as SetArgCount sees to).
bool Evaluator::ReadingFits() const noexcept {
  for (const std::uint32_t index : reading_.Pins) {
    if (static_cast<std::int64_t>(index) + 1 == NamePin || args_[index].Pin.Connected()) {
      return false;
    }
  }
  return true;
}

namespace {

// What TakeValue gives an unconnected pin, as TakeArgument reads it: the
// event item at `item`, after which the next one is due; `left` is the last
// item taken. A null item (or none left) gives nothing, read as 0, and stays.
double TakeItem(const TData*& item, const TData*& left) {
  if (!item || IsNull(*item)) return 0.0;
  const double x = Supplied(*item);
  left = item;
  item = item->Next;
  return x;
}

}  // namespace

// Runs the kept steps. A step that fails (an operation, a value the event
// brought) leaves all as it was before: the text is then read afresh, which
// makes the failure's report. The pins read are unconnected, so taking
// their values moves on through the event's items alone; EventData is
// brought there once the steps succeed, as taking them one by one would
// have left it.
bool Evaluator::Replay() {
  nextItem_ = &EventData;
  lastItem_ = nullptr;
  try {
    result_ = RunSteps();
  } catch (...) {
    return false;
  }
  const TData* const item = nextItem_;
  const TData* const left = lastItem_;
  if (item != &EventData) {
    if (item) {
      EventData = *item;
    } else {  // the last item taken had no next one
      if (left != &EventData) EventData = *left;
      SetNull(EventData);
    }
  }
  tokStart_ = -1;
  tokLen_ = 0;
  return true;
}

// Each step ends by jumping straight to the code of the next one, by the
// address Compile's codes are turned into on the first run of the steps
// (label addresses, which g++ and clang take).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
double Evaluator::RunSteps() {
// A binary operation's forms (see OpCode), computing `value` of a and b.
#define VOSTREL_BINARY(operation, value) \
  operation##0 : {                       \
    --top;                               \
    const double a = top[-1];            \
    const double b = top[0];             \
    top[-1] = (value);                   \
    goto *(++step)->Label;               \
  }                                      \
  operation##1 : {                       \
    const double a = top[-1];            \
    const double b = values[step->B];    \
    top[-1] = (value);                   \
    goto *(++step)->Label;               \
  }                                      \
  operation##2 : {                       \
    const double a = values[step->A];    \
    const double b = values[step->B];    \
    *top++ = (value);                    \
    goto *(++step)->Label;               \
  }                                      \
  operation##3 : {                       \
    const double a = values[step->A];    \
    const double b = top[-1];            \
    top[-1] = (value);                   \
    goto *(++step)->Label;               \
  }                                      \
  operation##4 : {                       \
    const double a = top[-2];            \
    const double b = top[-1];            \
    return (value);                      \
  }                                      \
  operation##5 : {                       \
    const double a = top[-1];            \
    const double b = values[step->B];    \
    return (value);                      \
  }                                      \
  operation##6 : {                       \
    const double a = values[step->A];    \
    const double b = values[step->B];    \
    return (value);                      \
  }                                      \
  operation##7 : {                       \
    const double a = values[step->A];    \
    const double b = top[-1];            \
    return (value);                      \
  }
#define VOSTREL_FORMS(operation) \
  &&operation##0, &&operation##1, &&operation##2, &&operation##3, &&operation##4, &&operation##5, &&operation##6, \
      &&operation##7
  // By OpCode, then each binary operation's four forms by Binary.
  static const void* const kLabels[] = {
      &&load, &&last, &&take, &&negate, &&complement, &&logicalNot, &&apply1, &&chainFirst, &&chainNext,
      &&chainEnd, &&end, VOSTREL_FORMS(add), VOSTREL_FORMS(subtract), VOSTREL_FORMS(multiply),
      VOSTREL_FORMS(divide), VOSTREL_FORMS(div), VOSTREL_FORMS(mod), VOSTREL_FORMS(power), VOSTREL_FORMS(bits),
      VOSTREL_FORMS(equal), VOSTREL_FORMS(unequal), VOSTREL_FORMS(less), VOSTREL_FORMS(greater),
      VOSTREL_FORMS(atMost), VOSTREL_FORMS(atLeast), VOSTREL_FORMS(logicalAnd), VOSTREL_FORMS(logicalOr),
      VOSTREL_FORMS(logicalXor), VOSTREL_FORMS(apply2)};
  static_assert(std::size(kLabels) == oBinary + 2 * kLastForm * bCount);
#undef VOSTREL_FORMS
  if (!reading_.Threaded) {
    for (Op& op : reading_.Ops) op.Label = kLabels[op.Code];
    reading_.Threaded = true;
  }
  double* const values = reading_.Values.data();
  double* top = reading_.Stack.data();  // one past the last value held
  const Op* step = reading_.Ops.data();
  goto *step->Label;
load:
  *top++ = values[step->A];
  goto *(++step)->Label;
last:
  *top++ = result_;
  goto *(++step)->Label;
take: {
  const double x = TakeItem(nextItem_, lastItem_);
  values[step->B] = x;
  *top++ = x;
  goto *(++step)->Label;
}
negate:
  top[-1] = -top[-1];
  goto *(++step)->Label;
complement:
  top[-1] = formula::Complement(top[-1]);
  goto *(++step)->Label;
logicalNot:
  top[-1] = top[-1] == 0 ? 1.0 : 0.0;
  goto *(++step)->Label;
apply1:
  top[-1] = step->Apply(top[-1], 1.0, angleFactor_);
  goto *(++step)->Label;
chainFirst:
  top[-2] = Holds(step->Sym, top[-2], top[-1]) ? 1.0 : 0.0;
  goto *(++step)->Label;
chainNext:
  --top;
  top[-2] = Holds(step->Sym, top[-1], top[0]) && top[-2] != 0 ? 1.0 : 0.0;
  top[-1] = top[0];
  goto *(++step)->Label;
chainEnd:
  --top;
  goto *(++step)->Label;
end:
  return top[-1];
  VOSTREL_BINARY(add, formula::Add(a, b))
  VOSTREL_BINARY(subtract, formula::Subtract(a, b))
  VOSTREL_BINARY(multiply, formula::Multiply(a, b))
  VOSTREL_BINARY(divide, formula::Divide(a, b))
  VOSTREL_BINARY(div, formula::IntegerDivide(a, b))
  VOSTREL_BINARY(mod, formula::Modulo(a, b))
  VOSTREL_BINARY(power, formula::Power(a, b))
  VOSTREL_BINARY(bits, formula::BitOperation(step->Sym, a, b))
  VOSTREL_BINARY(equal, a == b ? 1.0 : 0.0)
  VOSTREL_BINARY(unequal, a != b ? 1.0 : 0.0)
  VOSTREL_BINARY(less, a < b ? 1.0 : 0.0)
  VOSTREL_BINARY(greater, a > b ? 1.0 : 0.0)
  VOSTREL_BINARY(atMost, a <= b ? 1.0 : 0.0)
  VOSTREL_BINARY(atLeast, a >= b ? 1.0 : 0.0)
  VOSTREL_BINARY(logicalAnd, a != 0 && b != 0 ? 1.0 : 0.0)
  VOSTREL_BINARY(logicalOr, a != 0 || b != 0 ? 1.0 : 0.0)
  VOSTREL_BINARY(logicalXor, (a != 0) != (b != 0) ? 1.0 : 0.0)
  VOSTREL_BINARY(apply2, step->Apply(a, b, angleFactor_))
#undef VOSTREL_BINARY
}
#pragma GCC diagnostic pop

// A source may pass another evaluator's failure on as a null record with the
// text "MathParse Exception" and the error code in its integer.
double Evaluator::TakeArgument(std::size_t index) {
  const EventLink pin = args_[index].Pin;
  const TData value = TakeValue(EventData, pin, nullptr);
  if (IsNull(value) && value.Text == "MathParse Exception") {
    if (value.IntValue > 0) throw EvaluationError{};
    throw SyntaxError{};
  }
  const double x = Supplied(value);
  if (index < args_.size()) {  // the pins may have been rebuilt while pulled
    args_[index].Value = x;
    args_[index].ReadIn = calculation_;
  }
  return x;
}

// The formula with its end marker, made when first needed.
const ByteString& Evaluator::Marked() const {
  if (formula_.empty()) formula_ = WithEndMarker(text_.view());
  return formula_;
}

std::string Evaluator::ErrorPlace() const {
  return PlaceIn(text_.view(), tokStart_ < 0 ? 0 : static_cast<std::size_t>(tokStart_));
}

std::string PlaceIn(std::string_view text, std::size_t offset) {
  const std::size_t end = std::min(offset, text.size());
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
