#include "formula/arithmetic.h"

#include <array>
#include <cfenv>
#include <cmath>

// Every fault is read from the flags, so the compiler must neither fold nor
// move an operation that may raise one. g++ keeps that by default
// (-ftrapping-math); clang needs to be told.
#ifdef __clang__
#pragma STDC FENV_ACCESS ON
#endif

namespace vostrel::formula {

namespace {

constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr long double kTwo63 = 9223372036854775808.0L;
constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
// Natural logarithms divide by the base-2 logarithm of this decimal constant,
// held in extended precision (not the double nearest e).
constexpr long double kDecimalE = 2.718281828459045L;

// The fault flags raised so far among kFaults. On x86-64 the flags are read
// straight from the x87 status word and MXCSR (the same bits glibc's
// fetestexcept reads), which saves a library call per checked operation.
int RaisedFaults() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  std::uint16_t x87 = 0;
  std::uint32_t sse = 0;
  __asm__ volatile("fnstsw %0" : "=am"(x87) : : "memory");
  __asm__ volatile("stmxcsr %0" : "=m"(sse) : : "memory");
  return static_cast<int>((x87 | sse) & static_cast<std::uint32_t>(kFaults));
#else
  return std::fetestexcept(kFaults);
#endif
}

// Starts a checked operation with clear fault flags: a harmless earlier step
// (reading a number text, a pin's own work) may have left one behind. Testing
// is far cheaper than clearing, so the flags are cleared only when set.
void ClearFaults() noexcept {
  if (RaisedFaults() != 0) std::feclearexcept(kFaults);
}

// Ends a checked operation: the extended result rounded to the double it is
// stored as, failing if the operation or the rounding raised a fault. The
// volatile store keeps the rounding ahead of the flag test.
double Store(long double x) {
  volatile double stored = static_cast<double>(x);
  if (RaisedFaults() != 0) throw EvaluationError{};
  return stored;
}

// The four operations on finite operands (no other value ever enters a
// calculation) fault only in ways their result shows: the sum, difference,
// product or quotient of two doubles always fits the extended range, so it
// overflows only when rounded to a double, which gives an infinity, and a
// division faults by zero divisors alone. Looking at the result spares the
// flag reads, which wait for the x87 unit to finish.
double Finite(long double x) {
  const auto stored = static_cast<double>(x);
  if (!std::isfinite(stored)) throw EvaluationError{};
  return stored;
}

// A whole number in extended precision as a 64-bit integer.
std::int64_t ToInt64(long double whole) {
  if (!(std::fabs(whole) < kTwo63)) throw EvaluationError{};
  return static_cast<std::int64_t>(whole);
}

std::int64_t TruncToInt64(long double x) { return ToInt64(std::trunc(x)); }

// The shift count is the lowest byte of the count read as a signed byte:
// 0 to 63 shift by that much, 64 to 127 shift everything out, and a negative
// count shifts by its lowest five bits.
std::uint64_t Shift(std::uint64_t bits, std::int64_t count, bool left) {
  const auto c = static_cast<std::int8_t>(static_cast<std::uint8_t>(count & 0xFF));
  if (c >= 64) return 0;
  const int by = c >= 0 ? c : (c & 31);
  return left ? bits << by : bits >> by;
}

// a to the whole power n: for n <= 0 the base is inverted first (so 0^0 fails
// like 0 to a negative power), then the bits of |n| are taken from the lowest,
// the base squared only between bits.
long double WholePower(long double base, std::int32_t n) {
  if (n <= 0) base = 1.0L / base;
  std::uint32_t bits = n < 0 ? 0U - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  long double result = 1.0L;
  while (bits != 0) {
    if (bits & 1U) result *= base;
    bits >>= 1U;
    if (bits != 0) base *= base;
  }
  return result;
}

long double Ln(long double v) { return std::log2(v) / std::log2(kDecimalE); }

long double Radians(double a, double angle) { return static_cast<long double>(a) * angle; }

// Out of the range the processor reduces (2^63 and beyond) sine and cosine are 0.
long double SineOf(long double x) { return std::fabs(x) < kTwo63 ? std::sin(x) : 0.0L; }
long double CosineOf(long double x) { return std::fabs(x) < kTwo63 ? std::cos(x) : 0.0L; }

// In radians the argument is the double itself, and the library's double
// sine and cosine are within the last bit of the extended ones rounded, at a
// fraction of their cost (no extended argument reduction). Of a finite
// argument they raise none of the faults looked for (their value lies in
// [-1, 1], and a library that follows IEC 60559 raises no fault a result does
// not deserve), so their result needs no look at the flags.
double Cos(double a, double, double angle) {
  if (angle == 1.0 && std::fabs(a) < static_cast<double>(kTwo63)) return std::cos(a);
  ClearFaults();
  return Store(CosineOf(Radians(a, angle)));
}

double Sin(double a, double, double angle) {
  if (angle == 1.0 && std::fabs(a) < static_cast<double>(kTwo63)) return std::sin(a);
  ClearFaults();
  return Store(SineOf(Radians(a, angle)));
}

double Tg(double a, double, double angle) {
  ClearFaults();
  const long double x = Radians(a, angle);
  if (!(std::fabs(x) < kTwo63)) throw EvaluationError{};
  return Store(std::tan(x));
}

double Ctg(double a, double, double angle) {
  ClearFaults();
  const long double x = Radians(a, angle);
  if (!(std::fabs(x) < kTwo63)) throw EvaluationError{};  // sine and cosine are both 0 there: 0/0
  return Store(std::cos(x) / std::sin(x));
}

double Arccos(double a, double, double angle) {
  ClearFaults();
  const long double x = a;
  return Store(std::atan2(std::sqrt(1.0L - x * x), x) / angle);
}

double Arcsin(double a, double, double angle) {
  ClearFaults();
  const long double x = a;
  return Store(std::atan2(x, std::sqrt(1.0L - x * x)) / angle);
}

double Arctg(double a, double, double angle) {
  ClearFaults();
  return Store(std::atan2(static_cast<long double>(a), 1.0L) / angle);
}

double Arcctg(double a, double, double angle) {
  ClearFaults();
  return Store(std::atan2(1.0L, static_cast<long double>(a)) / angle);
}

// The hyperbolic functions start from e^a (or e^2a) rounded to a double.
double Ch(double a, double, double) {
  ClearFaults();
  const long double t = Store(std::exp(static_cast<long double>(a)));
  return Store((1.0L / t + t) / 2.0L);
}

double Sh(double a, double, double) {
  ClearFaults();
  const long double t = Store(std::exp(static_cast<long double>(a)));
  return Store((t - 1.0L / t) / 2.0L);
}

double Th(double a, double, double) {
  ClearFaults();
  const long double t = Store(std::exp(2.0L * a));
  return Store((t - 1.0L) / (t + 1.0L));
}

double Cth(double a, double, double) {
  ClearFaults();
  const long double t = Store(std::exp(2.0L * a));
  return Store((t + 1.0L) / (t - 1.0L));
}

double Arcch(double a, double, double) {
  ClearFaults();
  const long double x = a;
  return Store(Ln(x + std::sqrt(x * x - 1.0L)));
}

double Arcsh(double a, double, double) {
  ClearFaults();
  const long double x = a;
  return Store(Ln(x + std::sqrt(x * x + 1.0L)));
}

double Arcth(double a, double, double) {
  ClearFaults();
  const long double x = a;
  return Store(Ln((1.0L + x) / (1.0L - x)) / 2.0L);
}

double Arccth(double a, double, double) {
  ClearFaults();
  const long double x = a;
  return Store(Ln((x + 1.0L) / (x - 1.0L)) / 2.0L);
}

double Lg(double a, double, double) {
  ClearFaults();
  return Store(std::log2(static_cast<long double>(a)) / std::log2(10.0L));
}

double LnOf(double a, double, double) {
  ClearFaults();
  return Store(Ln(a));
}

double Exp(double a, double, double) {
  ClearFaults();
  return Store(std::exp(static_cast<long double>(a)));
}

double Sqr(double a, double, double) {
  ClearFaults();
  return Store(static_cast<long double>(a) * a);
}

double Sqrt(double a, double, double) {
  ClearFaults();
  return Store(std::sqrt(static_cast<long double>(a)));
}

double Abs(double a, double, double) { return a < 0 ? -a : a; }

double Sign(double a, double, double) {
  if (a < 0) return -1.0;
  if (a > 0) return 1.0;
  return a;
}

double Odd(double a, double, double) { return (RoundToInt64(a) & 1) != 0 ? 1.0 : 0.0; }
double Even(double a, double, double) { return (RoundToInt64(a) & 1) == 0 ? 1.0 : 0.0; }

// frac truncates in extended precision and never converts to an integer.
double Frac(double a, double s, double) {
  if (s == 0) return 0.0;
  ClearFaults();
  const long double v = static_cast<long double>(a) / s;
  return Store((v - std::trunc(v)) * s);
}

// trunc, round, floor and ceil: a / s made whole through a 64-bit integer,
// times s; s = 0 leaves a unchanged.
double ToMultiple(double a, double s, long double (*whole)(long double)) {
  if (s == 0) return a;
  ClearFaults();
  const long double v = static_cast<long double>(a) / s;
  return Store(whole(v) * s);
}

long double TruncWhole(long double v) { return static_cast<long double>(TruncToInt64(v)); }
long double RoundWhole(long double v) { return static_cast<long double>(RoundToInt64(v)); }

long double FloorWhole(long double v) {
  const long double t = TruncWhole(v);
  return v - t < 0 ? t - 1.0L : t;
}

long double CeilWhole(long double v) {
  const long double t = TruncWhole(v);
  return v - t > 0 ? t + 1.0L : t;
}

double Trunc(double a, double s, double) { return ToMultiple(a, s, TruncWhole); }
double Round(double a, double s, double) { return ToMultiple(a, s, RoundWhole); }
double Floor(double a, double s, double) { return ToMultiple(a, s, FloorWhole); }
double Ceil(double a, double s, double) { return ToMultiple(a, s, CeilWhole); }

// log(b, x): the logarithm of x to the base b.
double Log(double b, double x, double) {
  ClearFaults();
  return Store(std::log2(static_cast<long double>(x)) / std::log2(static_cast<long double>(b)));
}

double Atan(double y, double x, double angle) {
  ClearFaults();
  return Store(std::atan2(static_cast<long double>(y), static_cast<long double>(x)) / angle);
}

// min and max keep the earliest argument unless a later one is strictly smaller (greater).
double Min(double a, double b, double) { return b < a ? b : a; }
double Max(double a, double b, double) { return b > a ? b : a; }

constexpr std::array<Builtin, 34> kBuiltins{{
    {"cos", Arity::One, Cos},         {"sin", Arity::One, Sin},           {"tg", Arity::One, Tg},
    {"ctg", Arity::One, Ctg},         {"arccos", Arity::One, Arccos},     {"arcsin", Arity::One, Arcsin},
    {"arctg", Arity::One, Arctg},     {"arcctg", Arity::One, Arcctg},     {"ch", Arity::One, Ch},
    {"sh", Arity::One, Sh},           {"th", Arity::One, Th},             {"cth", Arity::One, Cth},
    {"arcch", Arity::One, Arcch},     {"arcsh", Arity::One, Arcsh},       {"arcth", Arity::One, Arcth},
    {"arccth", Arity::One, Arccth},   {"lg", Arity::One, Lg},             {"ln", Arity::One, LnOf},
    {"exp", Arity::One, Exp},         {"sqr", Arity::One, Sqr},           {"sqrt", Arity::One, Sqrt},
    {"abs", Arity::One, Abs},         {"sign", Arity::One, Sign},         {"odd", Arity::One, Odd},
    {"even", Arity::One, Even},       {"frac", Arity::OneOrTwo, Frac},    {"trunc", Arity::OneOrTwo, Trunc},
    {"round", Arity::OneOrTwo, Round}, {"floor", Arity::OneOrTwo, Floor}, {"ceil", Arity::OneOrTwo, Ceil},
    {"log", Arity::Two, Log},         {"atan", Arity::Two, Atan},         {"min", Arity::TwoOrMore, Min},
    {"max", Arity::TwoOrMore, Max},
}};

}  // namespace

std::int64_t RoundToInt64(long double x) { return ToInt64(std::nearbyint(x)); }

double Add(double a, double b) { return Finite(static_cast<long double>(a) + b); }

double Subtract(double a, double b) { return Finite(static_cast<long double>(a) - b); }

double Multiply(double a, double b) { return Finite(static_cast<long double>(a) * b); }

double Divide(double a, double b) {
  if (b == 0.0) throw EvaluationError{};
  return Finite(static_cast<long double>(a) / b);
}

// "div" and "mod" divide as signed 64-bit integers: the quotient truncates
// toward zero, the remainder takes the sign of the dividend. Neither operand
// can be -2^63, so the quotient never overflows.
double IntegerDivide(double a, double b) {
  const std::int64_t n = RoundToInt64(a);
  const std::int64_t d = RoundToInt64(b);
  if (d == 0) throw EvaluationError{};
  return static_cast<double>(n / d);
}

double Modulo(double a, double b) {
  const std::int64_t n = RoundToInt64(a);
  const std::int64_t d = RoundToInt64(b);
  if (d == 0) throw EvaluationError{};
  return static_cast<double>(n % d);
}

double BitOperation(char op, double a, double b) {
  const auto x = static_cast<std::uint64_t>(RoundToInt64(a));
  const std::int64_t y = RoundToInt64(b);
  std::uint64_t result = 0;
  switch (op) {
    case '&': result = x & static_cast<std::uint64_t>(y); break;
    case '|': result = x | static_cast<std::uint64_t>(y); break;
    case '!': result = x ^ static_cast<std::uint64_t>(y); break;
    case '<': result = Shift(x, y, true); break;
    case '>': result = Shift(x, y, false); break;
  }
  return static_cast<double>(static_cast<std::int64_t>(result));
}

double Complement(double a) { return static_cast<double>(~RoundToInt64(a)); }

// A whole exponent (its low 32 bits read back as the same value) is taken by
// repeated squaring; any other is e^(b ln 2 log2 a), which fails for a
// negative base and for 0 to a negative power.
double Power(double a, double b) {
  const auto n = static_cast<std::int32_t>(static_cast<std::uint64_t>(RoundToInt64(b)) & 0xFFFFFFFFU);
  ClearFaults();
  if (static_cast<double>(n) == b) return Store(WholePower(a, n));
  if (a == 0 && b > 0) return 0.0;
  return Store(std::exp(b * kLn2 * std::log2(static_cast<long double>(a))));
}

const Builtin* FindBuiltin(std::string_view lowered) noexcept {
  for (const Builtin& builtin : kBuiltins) {
    // Length and first letter first: they rule out nearly every name at once.
    if (builtin.Name.size() == lowered.size() && builtin.Name[0] == lowered[0] && builtin.Name == lowered) {
      return &builtin;
    }
  }
  return nullptr;
}

}  // namespace vostrel::formula
