/*
 * Pins down how a TData record converts between integer, real and text, how records chain through
 * Next, and how ByteString shares its storage. The conversion tests mostly run tables of input and
 * expected result, with records built by the three small helpers. The chain and string tests walk
 * through one sequence of states instead, so their later checks rest on the steps before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/data.h"

namespace vostrel {
namespace {

TData Text(std::string_view s) {
  TData d;
  SetText(d, ByteString(s));
  return d;
}
TData Real(double x) {
  TData d;
  SetReal(d, x);
  return d;
}
TData Integer(std::int32_t n) {
  TData d;
  SetInteger(d, n);
  return d;
}

// A text gives its leading sign and digits and stops at the first other character: "3.9" is cut to
// 3, and " 5" is 0 because of the blank. A real is rounded instead, halves to the even neighbour:
// 2.5 gives 2, 3.5 gives 4. Both wrap modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, and 3e9 -
// 2^32 is -1294967296.
TEST(Conversions, AsIntegerByKind) {
  struct Case {
    TData value;
    std::int32_t expected;
  } cases[] = {
      {Text("0x1F"), 0},      {Text("-17kg"), -17},   {Text("12abc"), 12},   {Text("3.9"), 3},
      {Text(" 5"), 0},        {Text("-"), 0},         {Text("+7"), 7},       {Text(""), 0},
      {Text("4294967297"), 1}, {Real(255.5), 256},    {Real(254.5), 254},    {Real(2.5), 2},
      {Real(3.5), 4},         {Real(-2.5), -2},       {Real(-0.5), 0},       {Real(3e9), -1294967296},
      {Integer(-9), -9},      {TData{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AsInteger(c.value), c.expected) << AsText(c.value).str();
}

TEST(Conversions, AsIntegerOfHugeAndNonFiniteRealsIsDefined) {
  EXPECT_EQ(AsInteger(Real(std::numeric_limits<double>::quiet_NaN())), 0);
  EXPECT_EQ(AsInteger(Real(std::numeric_limits<double>::infinity())), 0);
  EXPECT_EQ(AsInteger(Real(-std::numeric_limits<double>::infinity())), 0);
  EXPECT_EQ(AsInteger(Real(9223372036854775808.0)), 0);     // 2^63: low 32 bits are 0
  // Doubles near 2^64 lie 4096 apart, so the added 32768 is held exactly and is what remains after
  // the wrap.
  EXPECT_EQ(AsInteger(Real(18446744073709551616.0 + 32768.0)), 32768);  // wraps modulo 2^32
  EXPECT_EQ(AsInteger(Real(1e300)), RoundToInt32(1e300));  // ends, wraps modulo 2^32
  EXPECT_EQ(AsInteger(Real(-4294967297.0)), -1);
}

// Unlike the integer conversion, this one passes over blanks, commas and an inner minus: "1 000,5"
// is 10005 and "5-3" is 53. A second point ends the number, and an exponent without digits counts
// for nothing, so "1e" is 1.
TEST(Conversions, AsRealByKind) {
  struct Case {
    TData value;
    double expected;
  } cases[] = {
      {Text("3.25e2"), 325},  {Text("1 000,5"), 10005}, {Text("e5"), 0},       {Text("--5"), -5},
      {Text("1,5"), 15},      {Text("5-3"), 53},        {Text("2*pi"), 2},      {Text("1.2.3"), 1.2},
      {Text("1e-2"), 0.01},   {Text("1E+2"), 100},      {Text("1e2x"), 100},    {Text("1e"), 1},
      {Text("0.1"), 0.1},     {Text("1e-400"), 0},      {Text("0e99999"), 0},   {Integer(-3), -3},
      {Real(-0.0), -0.0},     {TData{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AsReal(c.value), c.expected) << c.value.Text.str();
  // -0.0 compares equal to 0.0, so it takes signbit to see that a lone minus gives minus zero.
  EXPECT_TRUE(std::signbit(TextToReal("-")));
  EXPECT_EQ(TextToReal("1e99999"), std::numeric_limits<double>::infinity());
}

TEST(Conversions, AsTextByKind) {
  struct Case {
    TData value;
    const char* expected;
  } cases[] = {
      {Integer(-128), "-128"}, {Integer(0), "0"}, {Integer(INT32_MIN), "-2147483648"}, {Real(128.0), "128"},
      {Real(0.1), "0.1"},      {TData{}, ""},     {Text("abc"), "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(AsText(c.value), c.expected);
  TData stream;
  SetStream(stream, nullptr);
  EXPECT_EQ(AsText(stream), "");
}

// Texts carry at most 15 significant digits, never an exponent: 12345678901234567 is rounded to
// 123456789012346 and filled up with two zeros, and 0.9999999999999999 becomes 1. Minus zero loses
// its sign.
TEST(Conversions, RealToText) {
  struct Case {
    double value;
    std::string expected;
  } cases[] = {
      {1, "1"},
      {100, "100"},
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {0.001, "0.001"},
      {1e-5, "0.00001"},
      {123.456, "123.456"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {2 * M_PI, "6.28318530717959"},
      {1e15, "1" + std::string(15, '0')},
      {1.5e20, "15" + std::string(19, '0')},
      {12345678901234567.0, "123456789012346" + std::string(2, '0')},
      {1e-20, "0." + std::string(19, '0') + "1"},
      {-0.0, "0"},
      {0.9999999999999999, "1"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(RealToText(c.value), c.expected) << c.value;
}

TEST(Conversions, RealToTextEndsAtTheExtremes) {
  EXPECT_EQ(RealToText(std::numeric_limits<double>::max()).size(), 309U);
  const ByteString tiny = RealToText(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.view().substr(0, 2), "0.");
  // The smallest double is about 4.9e-324, so its first digit other than zero follows "0." and 323
  // zeros, at position 2 + 323 = 325.
  EXPECT_EQ(tiny.view().substr(0, 326).find_first_not_of("0.", 0), 325U);  // 323 zeros, then digits
}

TEST(Conversions, TextsOfAnyBytesConvert) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(TextToInteger(all), 0);
  // "." (0x2E) comes before the digits, which become the fraction; "E" ends the walk.
  EXPECT_NEAR(TextToReal(all), 0.0123456789, 1e-17);
  const std::string long_digits(100000, '9');
  EXPECT_NO_FATAL_FAILURE(TextToInteger(long_digits));
  EXPECT_EQ(TextToReal(long_digits), std::numeric_limits<double>::infinity());
}

TEST(Chains, AppendAndFree) {
  TData src;
  SetInteger(src, 10);
  TData second;
  SetInteger(second, 20);
  TData stop;  // a null item ends the copy
  TData after;
  SetInteger(after, 99);
  src.Next = &second;
  second.Next = &stop;
  stop.Next = &after;

  TData head;
  // A null head takes the first value itself, and the rest follow as copies. The copying ends at
  // stop, so the 99 behind it never arrives.
  AppendChain(head, src);
  ASSERT_EQ(head.IntValue, 10);
  ASSERT_NE(head.Next, nullptr);
  EXPECT_EQ(head.Next->IntValue, 20);
  EXPECT_EQ(head.Next->Next, nullptr);

  TData more;
  SetText(more, "x");
  AppendChain(head, more);
  ASSERT_NE(head.Next->Next, nullptr);
  EXPECT_EQ(head.Next->Next->Text, "x");

  TData copy = head;  // shares the chain by bare reference
  EXPECT_EQ(copy.Next, head.Next);
  // From here on copy.Next points to freed items and must not be followed; head keeps its own
  // value and just loses its chain.
  FreeChain(head);
  EXPECT_EQ(head.Next, nullptr);
  EXPECT_EQ(head.IntValue, 10);

  TData single;
  TData one;
  SetReal(one, 1.5);
  AppendChain(single, one);
  EXPECT_EQ(single.Kind, KindReal);
  EXPECT_EQ(single.Next, nullptr);
}

TEST(ByteStringTest, CopyIsSharedAndWritesAreNotSeenByCopies) {
  ByteString a(std::string(1 << 20, 'a'));
  ByteString b = a;
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a.use_count(), 2U);
  b.append("z");
  EXPECT_NE(a.data(), b.data());
  EXPECT_EQ(a.size(), 1U << 20);
  EXPECT_EQ(b.size(), (1U << 20) + 1);
  EXPECT_EQ(b.view().back(), 'z');

  ByteString self("ab");
  self.append(self);
  // The bytes to append lie in the text's own storage, so they must be read before that is
  // released: "abab" plus its "ba" gives "ababba".
  self.append(self.view().substr(1, 2));
  EXPECT_EQ(self, "ababba");
  // Assigned to itself, alone and shared, a text stays as it was.
  const ByteString& same = self;
  // As the only holder, the text would lose its bytes if the old reference were dropped before the
  // new one is taken.
  self = same;
  EXPECT_EQ(self, "ababba");
  EXPECT_EQ(self.use_count(), 1U);
  b = a;
  const ByteString& sameShared = b;
  b = sameShared;
  EXPECT_EQ(b.data(), a.data());
  EXPECT_EQ(a.use_count(), 2U);
  TData d;
  SetText(d, a);
  TData e = d;
  EXPECT_EQ(e.Text.data(), a.data());
}

// A text built again in place keeps its storage only while nobody else holds
// it and the new text is about its size: a copy made before never changes.
TEST(ByteStringTest, OverwriteReusesOnlyStorageHeldHereAlone) {
  const auto overwrite = [](ByteString& text, std::string_view bytes) {
    char* out = nullptr;
    text.Overwrite(bytes.size(), out);
    // memcpy needs valid pointers even for zero bytes, so an empty text skips it.
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  };
  ByteString text("first text");
  const char* storage = text.data();
  overwrite(text, "second");
  EXPECT_EQ(text, "second");
  EXPECT_EQ(text.data(), storage);

  const ByteString kept = text;
  // kept now shares the storage, so writing in place would change it too; the text has to move to
  // new storage.
  overwrite(text, "third");
  EXPECT_EQ(kept, "second");
  EXPECT_EQ(text, "third");
  EXPECT_NE(text.data(), kept.data());

  ByteString large(std::string(4096, 'x'));
  overwrite(large, "small");
  EXPECT_EQ(large, "small");
  EXPECT_LT(large.size(), 4096U);
  overwrite(large, "");
  EXPECT_TRUE(large.empty());
  ByteString empty;
  overwrite(empty, "new");
  EXPECT_EQ(empty, "new");
}

}  // namespace
}  // namespace vostrel
