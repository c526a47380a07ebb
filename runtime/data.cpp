/*
 * Reads and writes tagged TData records: it converts their values between integer, real and text,
 * and copies or frees the chains they form through Next. The As functions choose by Kind and give
 * zero, an empty text or null for a kind they cannot convert. Number texts are read leniently and
 * never fail, and reals are written with at most 15 significant digits.
 */
#include "runtime/data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace vostrel {

namespace {

void SetKind(TData& d, std::uint8_t kind) noexcept {
  SetNull(d);
  d.Kind = kind;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// 10 to the power n in extended precision, by repeated squaring.
long double PowerOfTen(std::uint64_t n) noexcept {
  // Each set bit of n multiplies in its own power: n = 5 takes 10 and 10^4. A power beyond the
  // range becomes infinity.
  long double result = 1.0L;
  long double base = 10.0L;
  while (n != 0) {
    if (n & 1U) result *= base;
    n >>= 1U;
    if (n != 0) base *= base;
  }
  return result;
}

}  // namespace

void SetStream(TData& d, Stream* stream) noexcept {
  SetKind(d, KindStream);
  d.Ref = stream;
}

void SetArray(TData& d, ArrayAccess* array) noexcept {
  SetKind(d, KindArray);
  d.Ref = array;
}

void SetMatrix(TData& d, MatrixAccess* matrix) noexcept {
  SetKind(d, KindMatrix);
  d.Ref = matrix;
}

std::int32_t RoundToInt32(double x) noexcept {
  if (!std::isfinite(x)) return 0;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double whole = std::nearbyint(x);
  if (whole >= -2147483648.0 && whole < 2147483648.0) return static_cast<std::int32_t>(whole);
  // Beyond, the rounded value is an integer-valued double, so its remainder
  // modulo 2^32 is exact and equals the low 32 bits of its two's complement.
  constexpr double kTwo32 = 4294967296.0;
  // 3000000000 stays as it is and becomes -1294967296 as a signed number; -3000000000 is first
  // lifted to 1294967296, since a negative double must not be cast to unsigned.
  double m = std::fmod(whole, kTwo32);
  if (m < 0) m += kTwo32;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

std::int32_t AsInteger(const TData& d) noexcept {
  switch (d.Kind) {
    case KindInteger: return d.IntValue;
    case KindText: return TextToInteger(d.Text);
    case KindReal: return RoundToInt32(d.RealValue);
    default: return 0;
  }
}

double AsReal(const TData& d) noexcept {
  switch (d.Kind) {
    case KindInteger: return d.IntValue;
    case KindText: return TextToReal(d.Text);
    case KindReal: return d.RealValue;
    default: return 0.0;
  }
}

ByteString AsText(const TData& d) {
  switch (d.Kind) {
    case KindInteger: return IntegerToText(d.IntValue);
    case KindText: return d.Text;
    case KindReal: return RealToText(d.RealValue);
    default: return {};
  }
}

Stream* AsStream(const TData& d) noexcept {
  // Ref also holds arrays and matrices, so the kind must be checked before the cast.
  return d.Kind == KindStream ? static_cast<Stream*>(d.Ref) : nullptr;
}

std::int32_t TextToInteger(std::string_view s) noexcept {
  std::size_t i = 0;
  bool minus = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    minus = s[0] == '-';
    i = 1;
  }
  std::uint32_t value = 0;  // wraps like 32-bit arithmetic, without overflow checks
  // Stops at the first character that is no digit: "12.7" gives 12, and a text without leading
  // digits gives 0.
  for (; i < s.size() && IsDigit(s[i]); ++i) value = value * 10U + static_cast<std::uint32_t>(s[i] - '0');
  if (minus) value = 0U - value;
  return static_cast<std::int32_t>(value);
}

double TextToReal(std::string_view s) noexcept {
  if (s.empty()) return 0.0;
  std::size_t i = 0;
  bool minus = false;
  if (s[0] == '-') {
    minus = true;
    i = 1;
  }
  // Up to fifteen whole digits every step below is exact (all stays below
  // 2^53), so they simply spell the integer; that is most number texts.
  std::uint64_t whole = 0;
  for (const std::size_t stop = std::min(s.size(), i + 15); i < stop && IsDigit(s[i]); ++i)
    whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
  // Each step runs in extended precision and is rounded to a double.
  constexpr long double kTenth = 0.1L;
  double result = static_cast<double>(whole);
  double scale = 1.0;
  bool fraction = false;
  // Goes on where the exact part stopped. Characters other than digits, a point or an exponent
  // sign are passed over, so "1 234" gives 1234; a second point ends the number.
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      const int digit = c - '0';
      if (!fraction) {
        result = static_cast<double>(static_cast<long double>(result) * 10.0L + digit);
      } else {
        // For "2.5" the scale drops to 0.1 and 5 * 0.1 is added to 2.
        scale = static_cast<double>(static_cast<long double>(scale) * kTenth);
        result = static_cast<double>(static_cast<long double>(result) + digit * static_cast<long double>(scale));
      }
    } else if (c == '.') {
      if (fraction) break;
      fraction = true;
    } else if (c == 'e' || c == 'E') {
      // Held in 64 bits so that negating the lowest 32-bit value cannot overflow.
      const std::int64_t n = TextToInteger(s.substr(i + 1));
      // Zero is left alone, as zero times an infinite power would be NaN.
      if (result != 0.0) {
        const long double power = PowerOfTen(static_cast<std::uint64_t>(n < 0 ? -n : n));
        const long double factor = n < 0 ? 1.0L / power : power;
        result = static_cast<double>(static_cast<long double>(result) * factor);
      }
      break;
    }
  }
  return minus ? -result : result;
}

// Writes backwards from end and returns the first character, without a terminator. The caller
// provides 11 bytes before end, enough for "-2147483648".
char* PutDecimal(std::int32_t n, char* end) noexcept {
  std::uint32_t magnitude = n < 0 ? 0U - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  // The body runs at least once, so 0 gives "0".
  do {
    *--end = static_cast<char>('0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0);
  if (n < 0) *--end = '-';
  return end;
}

ByteString IntegerToText(std::int32_t n) {
  char buffer[12];
  char* end = buffer + sizeof buffer;
  const char* p = PutDecimal(n, end);
  return ByteString(std::string_view(p, static_cast<std::size_t>(end - p)));
}

ByteString RealToText(double value) {
  // Zero, of either sign, and infinity must leave before the scaling loops, which would never end
  // for them.
  if (value == 0.0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const bool minus = value < 0;
  long double x = minus ? -static_cast<long double>(value) : value;
  // Throughout the scaling the magnitude stays x * 10^(n - 15), so n ends as the place of the
  // decimal point among the 15 digits. 2.5 ends with n = 1 and the digits 250000000000000.
  int n = 15;
  bool multiplied = false;
  while (x < 5000000000000.0L) {
    x *= 10.0L;
    --n;
    multiplied = true;
  }
  // A value that was multiplied up may have passed 1e13, as 2.5 does at 2.5e13, and must not be
  // divided back.
  if (!multiplied) {
    while (x >= 10000000000000.0L) {
      x /= 10.0L;
      ++n;
    }
  }
  // x is now below 1e13, so m stays below 1e14 until the loop lifts it to
  // exactly 15 digits.
  auto m = static_cast<std::int64_t>(std::nearbyintl(x));
  while (m < 100000000000000LL) {
    x *= 10.0L;
    --n;
    // Rounded again from x, not from m, which has already lost the further digits.
    m = static_cast<std::int64_t>(std::nearbyintl(x));
  }
  const std::string digits = std::to_string(m);
  std::string out;
  if (minus) out += '-';
  // All digits are whole here: 1e15 has n = 16 and gets one more zero.
  if (n >= 15) {
    out += digits;
    out.append(static_cast<std::size_t>(n - 15), '0');
    return ByteString(out);
  }
  if (n > 0) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else {
    // 0.05 has n = -1, so one zero goes between the point and the digits.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  }
  while (out.back() == '0') out.pop_back();
  // The point stopped the removal of zeros, so 100 arrives here as "100." and keeps its own zeros.
  if (out.back() == '.') out.pop_back();
  return ByteString(out);
}

// Copies src and its followers to the end of dst, up to the first null record. src must not belong
// to dst's chain, or the loop would keep meeting its own copies.
void AppendChain(TData& dst, const TData& src) {
  TData* last = &dst;
  const TData* item = &src;
  if (IsNull(dst)) {
    dst = src;
    // Cut so that dst never links to nodes of src's chain, which would then be freed twice.
    dst.Next = nullptr;
    item = src.Next;
  } else {
    while (last->Next) last = last->Next;
  }
  for (; item && item->Kind != KindNull; item = item->Next) {
    auto* copy = new TData(*item);
    copy->Next = nullptr;
    last->Next = copy;
    last = copy;
  }
}

// Deletes the followers only; d itself and its value stay. The loop needs no recursion, so a long
// chain costs no stack.
void FreeChain(TData& d) noexcept {
  TData* item = d.Next;
  d.Next = nullptr;
  while (item) {
    TData* next = item->Next;
    delete item;
    item = next;
  }
}

}  // namespace vostrel
