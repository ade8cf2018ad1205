// The operators of expression byte code, one row each: read by the evaluator, the assembler
// and the disassembler.
//
// Byte code is postfix. Code 1 pushes the 4-byte constant behind it, code 2 the variable whose
// index follows (and remembers the index), code 0 ends the expression, and every code that is
// neither these nor an operator is skipped. A unary operator works on the top entry (entry 0,
// value 0 index 0, when nothing was pushed); a binary one takes the top entry b off and puts
// its result into the entry a below. Every result but that of & and * has no index (-1).
//
//   code  spelling  arity   result            code  spelling  arity   result
//   130   +         unary   a                 143   >=        binary  a >= b
//   131   -         unary   -a                144   >         binary  a > b
//   132   ~         unary   ~a                145   <=        binary  a <= b
//   133   !         unary   a == 0            146   <         binary  a < b
//   134   &         unary   the index of a    147   ==        binary  a == b
//   135   *         unary   v[a], index a     148   !=        binary  a != b
//   136   *         binary  a * b             149   &         binary  a & b
//   137   /         binary  a / b             150   ^         binary  a ^ b
//   138   %         binary  a % b             151   |         binary  a | b
//   139   +         binary  a + b             152   &&        binary  a != 0 && b != 0
//   140   -         binary  a - b             153   ||        binary  a != 0 || b != 0
//   141   <<        binary  a << (b & 31)     155   =         binary  b, stored into a's
//   142   >>        binary  a >> (b & 31)                               variable when a has one
// Arithmetic wraps at 32 bits; division and remainder by zero, and the most negative value by
// -1, give 0. Code 154 is no operator.
#pragma once

#include <cstdint>
#include <string_view>

namespace script {

enum class Arity : std::uint8_t { Unary, Binary };

// The operators on values alone; & and * read the index stack or variables, and = stores, so
// the evaluator does those three itself.
using OperatorFn = std::int32_t (*)(std::int32_t a, std::int32_t b);

namespace ops {
constexpr std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
constexpr std::int32_t Plus(std::int32_t a, std::int32_t) { return a; }
constexpr std::int32_t Negate(std::int32_t a, std::int32_t) { return Wrap(-std::int64_t{a}); }
constexpr std::int32_t Complement(std::int32_t a, std::int32_t) { return ~a; }
constexpr std::int32_t Not(std::int32_t a, std::int32_t) { return a == 0; }
constexpr std::int32_t Mul(std::int32_t a, std::int32_t b) { return Wrap(std::int64_t{a} * b); }
constexpr std::int32_t Div(std::int32_t a, std::int32_t b) {
  return b == 0 || (b == -1 && a == INT32_MIN) ? 0 : a / b;
}
constexpr std::int32_t Mod(std::int32_t a, std::int32_t b) { return b == 0 || b == -1 ? 0 : a % b; }
constexpr std::int32_t Add(std::int32_t a, std::int32_t b) { return Wrap(std::int64_t{a} + b); }
constexpr std::int32_t Sub(std::int32_t a, std::int32_t b) { return Wrap(std::int64_t{a} - b); }
constexpr std::int32_t Shl(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (b & 31));
}
constexpr std::int32_t Shr(std::int32_t a, std::int32_t b) { return a >> (b & 31); }
constexpr std::int32_t Ge(std::int32_t a, std::int32_t b) { return a >= b; }
constexpr std::int32_t Gt(std::int32_t a, std::int32_t b) { return a > b; }
constexpr std::int32_t Le(std::int32_t a, std::int32_t b) { return a <= b; }
constexpr std::int32_t Lt(std::int32_t a, std::int32_t b) { return a < b; }
constexpr std::int32_t Eq(std::int32_t a, std::int32_t b) { return a == b; }
constexpr std::int32_t Ne(std::int32_t a, std::int32_t b) { return a != b; }
constexpr std::int32_t And(std::int32_t a, std::int32_t b) { return a & b; }
constexpr std::int32_t Xor(std::int32_t a, std::int32_t b) { return a ^ b; }
constexpr std::int32_t Or(std::int32_t a, std::int32_t b) { return a | b; }
constexpr std::int32_t LogicalAnd(std::int32_t a, std::int32_t b) { return a != 0 && b != 0; }
constexpr std::int32_t LogicalOr(std::int32_t a, std::int32_t b) { return a != 0 || b != 0; }
}  // namespace ops

// The operator codes by name.
enum OperatorCode : std::uint8_t {
  kOpPlus = 130, kOpNegate, kOpComplement, kOpNot, kOpAddress, kOpDeref,
  kOpMul, kOpDiv, kOpMod, kOpAdd, kOpSub, kOpShl, kOpShr,
  kOpGe, kOpGt, kOpLe, kOpLt, kOpEq, kOpNe,
  kOpAnd, kOpXor, kOpOr, kOpLogicalAnd, kOpLogicalOr,
  kOpAssign = 155,
};

struct OperatorInfo {
  std::uint8_t code;
  std::string_view spelling;  // in the language of the assembler
  int precedence;             // C's: higher binds tighter; every unary operator binds tighter
                              // than any binary one, and = groups to the right
  Arity arity;
  OperatorFn fn;              // nullptr: &, * and =, which the evaluator does itself
};

inline constexpr int kUnaryPrecedence = 15;

inline constexpr OperatorInfo kOperators[] = {
    {kOpPlus, "+", kUnaryPrecedence, Arity::Unary, &ops::Plus},
    {kOpNegate, "-", kUnaryPrecedence, Arity::Unary, &ops::Negate},
    {kOpComplement, "~", kUnaryPrecedence, Arity::Unary, &ops::Complement},
    {kOpNot, "!", kUnaryPrecedence, Arity::Unary, &ops::Not},
    {kOpAddress, "&", kUnaryPrecedence, Arity::Unary, nullptr},
    {kOpDeref, "*", kUnaryPrecedence, Arity::Unary, nullptr},
    {kOpMul, "*", 13, Arity::Binary, &ops::Mul},
    {kOpDiv, "/", 13, Arity::Binary, &ops::Div},
    {kOpMod, "%", 13, Arity::Binary, &ops::Mod},
    {kOpAdd, "+", 12, Arity::Binary, &ops::Add},
    {kOpSub, "-", 12, Arity::Binary, &ops::Sub},
    {kOpShl, "<<", 11, Arity::Binary, &ops::Shl},
    {kOpShr, ">>", 11, Arity::Binary, &ops::Shr},
    {kOpGe, ">=", 10, Arity::Binary, &ops::Ge},
    {kOpGt, ">", 10, Arity::Binary, &ops::Gt},
    {kOpLe, "<=", 10, Arity::Binary, &ops::Le},
    {kOpLt, "<", 10, Arity::Binary, &ops::Lt},
    {kOpEq, "==", 9, Arity::Binary, &ops::Eq},
    {kOpNe, "!=", 9, Arity::Binary, &ops::Ne},
    {kOpAnd, "&", 8, Arity::Binary, &ops::And},
    {kOpXor, "^", 7, Arity::Binary, &ops::Xor},
    {kOpOr, "|", 6, Arity::Binary, &ops::Or},
    {kOpLogicalAnd, "&&", 5, Arity::Binary, &ops::LogicalAnd},
    {kOpLogicalOr, "||", 4, Arity::Binary, &ops::LogicalOr},
    {kOpAssign, "=", 2, Arity::Binary, nullptr},
};
inline constexpr int kAssignPrecedence = 2;

// The row of a code, or nullptr for a code that is no operator.
constexpr const OperatorInfo* FindOperator(std::uint8_t code) {
  for (const OperatorInfo& op : kOperators) {
    if (op.code == code) return &op;
  }
  return nullptr;
}

// The row of a spelling with the given arity, or nullptr.
constexpr const OperatorInfo* FindOperator(std::string_view spelling, Arity arity) {
  for (const OperatorInfo& op : kOperators) {
    if (op.spelling == spelling && op.arity == arity) return &op;
  }
  return nullptr;
}

constexpr bool IsUnaryCode(std::uint8_t code) {
  const OperatorInfo* op = FindOperator(code);
  return op && op->arity == Arity::Unary;
}
constexpr bool IsBinaryCode(std::uint8_t code) {
  const OperatorInfo* op = FindOperator(code);
  return op && op->arity == Arity::Binary;
}

// Binary operators whose result depends on the two values alone (all but =).
constexpr bool IsPureBinaryCode(std::uint8_t code) {
  const OperatorInfo* op = FindOperator(code);
  return op && op->arity == Arity::Binary && op->fn;
}

static_assert(FindOperator(kOpAssign)->precedence == kAssignPrecedence);

}  // namespace script
