#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "runtime/byte_string.h"

namespace vostrel {

struct EventLink;
class Stream;
class ArrayAccess;
class MatrixAccess;

// Kind codes of a value record; the numbers are fixed.
enum : std::uint8_t {
  KindNull = 0,
  KindInteger = 1,
  KindText = 2,
  KindReal = 7,
  KindStream = 10,
  KindArray = 13,
  KindMatrix = 16,
  KindNoSource = 21,
};
// Set in Kind while the record carries a forward request.
constexpr std::uint8_t ForwardFlag = 0x80;

// The value record that travels along every link. Only the payload that
// belongs to Kind is meaningful. Stream, array and matrix records carry their
// object in Ref (the integer field is too narrow for a reference here).
struct TData {
  std::uint8_t Kind = KindNull;
  std::int32_t IntValue = 0;
  ByteString Text;
  double RealValue = 0.0;
  const EventLink* ForwardTo = nullptr;
  TData* Next = nullptr;
  void* Ref = nullptr;
};

// Builders: set Kind and payload, clear ForwardTo and Next. The four common
// ones run on every hop of a value, so they are inline. A record lets go of
// a text it no longer carries: a record that goes on living (an element's
// last value, a default) must not keep a large text from an earlier pass.
inline void SetNull(TData& d) noexcept {
  d.Kind = KindNull;
  d.Text.clear();
  d.ForwardTo = nullptr;
  d.Next = nullptr;
}
inline void SetInteger(TData& d, std::int32_t n) noexcept {
  SetNull(d);
  d.Kind = KindInteger;
  d.IntValue = n;
}
inline void SetText(TData& d, ByteString text) noexcept {
  d.Kind = KindText;
  d.Text = std::move(text);  // lets go of the old text
  d.ForwardTo = nullptr;
  d.Next = nullptr;
}
inline void SetReal(TData& d, double x) noexcept {
  SetNull(d);
  d.Kind = KindReal;
  d.RealValue = x;
}
void SetStream(TData& d, Stream* stream) noexcept;
void SetArray(TData& d, ArrayAccess* array) noexcept;
void SetMatrix(TData& d, MatrixAccess* matrix) noexcept;

inline bool IsNull(const TData& d) noexcept { return d.Kind == KindNull; }
inline bool IsInteger(const TData& d) noexcept { return d.Kind == KindInteger; }
inline bool IsText(const TData& d) noexcept { return d.Kind == KindText; }
inline bool IsStream(const TData& d) noexcept { return d.Kind == KindStream; }

// Conversions: never fail, never change the record.
std::int32_t AsInteger(const TData& d) noexcept;
double AsReal(const TData& d) noexcept;
ByteString AsText(const TData& d);
Stream* AsStream(const TData& d) noexcept;

// Number rules.
std::int32_t TextToInteger(std::string_view s) noexcept;
double TextToReal(std::string_view s) noexcept;
ByteString IntegerToText(std::int32_t n);
// The text IntegerToText gives, written backwards so that it ends right
// before `end`: at most 11 bytes, "-" and digits. Gives its start.
char* PutDecimal(std::int32_t n, char* end) noexcept;
ByteString RealToText(double x);

// A real rounded to an integer, nearest with ties to even, and the low 32 bits
// of that integer taken as signed (so values beyond the 32-bit range wrap).
// NaN and the infinities give 0.
std::int32_t RoundToInt32(double x) noexcept;

// Chains of values.
void AppendChain(TData& dst, const TData& src);
void FreeChain(TData& d) noexcept;

}  // namespace vostrel
