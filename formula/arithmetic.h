#pragma once

#include <cstdint>
#include <string_view>

// The numeric rules of the formula language: every operator and built-in
// function, computed in 80-bit extended precision and rounded to a double when
// stored. An invalid operation, a division by zero or an overflow throws
// EvaluationError; underflow and inexact results pass.

namespace vostrel::formula {

// The two failures the evaluator raises itself. Only SyntaxError yields error
// code 0; everything else that reaches the evaluator's catch yields 1.
struct SyntaxError {};
struct EvaluationError {};

double Add(double a, double b);
double Subtract(double a, double b);
double Multiply(double a, double b);
double Divide(double a, double b);
double IntegerDivide(double a, double b);  // "div"
double Modulo(double a, double b);         // "mod"
// The integer operators: '&', '|', '!' (exclusive or), '<' (<<) and '>' (>>).
double BitOperation(char op, double a, double b);
double Complement(double a);  // "~"
double Power(double a, double b);

// A real rounded to a 64-bit integer, nearest with ties to even. A value of
// magnitude 2^63 or more (or NaN) cannot be converted: EvaluationError.
std::int64_t RoundToInt64(long double x);

enum class Arity : std::uint8_t { One, Two, OneOrTwo, TwoOrMore };

// A built-in function. Apply gets the first argument and the second (1 when an
// optional second argument is omitted); min and max fold their arguments
// through it pairwise. angle is the element's angle factor.
struct Builtin {
  std::string_view Name;
  Arity Args;
  double (*Apply)(double a, double b, double angle);
};

// The built-in function of that lowered name, or null.
const Builtin* FindBuiltin(std::string_view lowered) noexcept;

}  // namespace vostrel::formula
