// VariableMemory and the expression byte code.
//
// VariableMemory is one array of signed 32-bit entries: 0-999 script variables, 1000-1999
// system variables, then the saved and the extra ranges. String variable s (0-1023) is a
// 256-byte buffer over the 64 entries from index 7000 + 64 * s.
//
// Expression byte code, postfix, ending in code 0:
//   1 i32   push constant          2 u32   push variable n
//   130-155 the operators of script/operators.h            other   skipped
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "script/operators.h"

namespace script {

inline constexpr int kStringCount = 1024;
inline constexpr int kStringBytes = 256;
inline constexpr std::int32_t kFirstStringIndex = 7000;
// Entries the string variables need: 7000 + 64 * 1024.
inline constexpr std::int64_t kStringAreaEnd = kFirstStringIndex + std::int64_t{64} * kStringCount;
inline constexpr int kSystemBase = 1000;
inline constexpr int kSavedBase = 2000;

// Allocates VariableMemory of 2000 + saved + extra entries, zero-filled, with the system
// variables at their start values. False when the memory cannot be had.
bool AllocateVariables(std::int64_t saved_count, std::int64_t extra_count);
void FreeVariables();
std::int64_t VariableCount();
std::int32_t SavedCount();

namespace detail {
// VariableMemory's entries as the inline accessors below see them; variables.cpp points it at
// the memory whenever the memory is made or freed.
struct VariableView {
  std::int32_t* data = nullptr;  // entry 0
  std::uint64_t count = 0;       // entries
};
extern VariableView s_variables;
// The operators' functions by code (a code without one gives 0).
extern const std::array<OperatorFn, 256> kOperatorFns;
}  // namespace detail

// Checked access: reads outside give 0, writes outside are dropped.
inline bool VarInRange(std::int64_t index) { return static_cast<std::uint64_t>(index) < detail::s_variables.count; }
inline std::int32_t GetVar(std::int64_t index) {
  return VarInRange(index) ? detail::s_variables.data[static_cast<std::uint64_t>(index)] : 0;
}
inline void SetVar(std::int64_t index, std::int32_t value) {
  if (VarInRange(index)) detail::s_variables.data[static_cast<std::uint64_t>(index)] = value;
}
// The whole array as bytes, for block and byte commands (bounded by its end).
std::span<std::int32_t> Variables();

// The 256-byte buffer of string variable s. Outside 0-1023, or when the buffer would lie
// outside VariableMemory, a zeroed scratch buffer is returned so callers never write out.
char* StringVariable(std::int32_t s);
// Start index of string s in VariableMemory (the start-index table; 7000 + 64 * s until a
// script moves it). Outside 0-1023 the formula's value.
std::int32_t StringStartIndex(std::int32_t s);
// Moves string s to start at variable `index`; s outside 0-1023 is ignored. The table is
// built with VariableMemory and nothing but this call changes it.
void SetStringStartIndex(std::int32_t s, std::int32_t index);

// Evaluates the expression at `code` (bounded by `end`); returns the value and the index of
// the variable on top (-1 when it is not a variable). `used` receives the bytes consumed.
// Sets `ok` to false on a malformed expression (runs past end, deeper than 1023 entries).
struct EvalResult {
  std::int32_t value = 0;
  std::int32_t index = 0;
  std::uint32_t used = 0;
  bool ok = true;
};
EvalResult Evaluate(const std::uint8_t* code, const std::uint8_t* end);

// --- decoded expressions ---
// An expression that runs again and again is decoded once: its operands read, the codes that
// are skipped left out, its stack depth checked. Evaluating the decoded form gives the value,
// the index and the variable writes that Evaluate gives for the byte code it came from.

// One code with its operand (codes 1 and 2 only).
struct ExprStep {
  std::uint8_t code = 0;
  std::int32_t operand = 0;
};

enum class ExprForm : std::uint8_t {
  Constant,  // `1 k 0`: operand is k
  Variable,  // `2 n 0`: operand is n
  Binary,    // `x y op 0`, x and y each a constant or a variable: operand and operand2,
             // code a binary operator other than =
  Steps,     // anything else: `count` steps from `first` of the step pool
};

struct DecodedExpr {
  std::uint32_t used = 0;     // bytes of byte code, the final 0 included
  ExprForm form = ExprForm::Steps;
  std::uint8_t code = 0;      // Binary: the operator
  bool variable = false;      // Binary: operand names a variable
  bool variable2 = false;     // Binary: operand2 names a variable
  std::int32_t operand = 0;
  std::int32_t operand2 = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// Decodes the expression at `code` (bounded by `end`), appending its steps to `pool` when it
// needs them. False, with `pool` as it was, for an expression Evaluate reports as malformed:
// such an expression is read the plain way every time it runs.
bool DecodeExpression(const std::uint8_t* code, const std::uint8_t* end, std::vector<ExprStep>& pool,
                      DecodedExpr& out);

struct ExprValue {
  std::int32_t value = 0;
  std::int32_t index = 0;
};
ExprValue EvaluateDecoded(const DecodedExpr& expr, const ExprStep* pool);

// The value of a Binary-form expression.
inline std::int32_t DecodedBinary(const DecodedExpr& expr) {
  const std::int32_t a = expr.variable ? GetVar(static_cast<std::uint32_t>(expr.operand)) : expr.operand;
  const std::int32_t b = expr.variable2 ? GetVar(static_cast<std::uint32_t>(expr.operand2)) : expr.operand2;
  return detail::kOperatorFns[expr.code](a, b);
}

// The value alone, and the index alone. A constant's value and the index of a form without
// assignments are known without evaluating: reading a variable changes nothing.
inline std::int32_t DecodedValue(const DecodedExpr& expr, const ExprStep* pool) {
  switch (expr.form) {
    case ExprForm::Constant:
      return expr.operand;
    case ExprForm::Variable:
      return GetVar(static_cast<std::uint32_t>(expr.operand));
    case ExprForm::Binary:
      return DecodedBinary(expr);
    case ExprForm::Steps:
      break;
  }
  return EvaluateDecoded(expr, pool).value;
}
inline std::int32_t DecodedIndex(const DecodedExpr& expr, const ExprStep* pool) {
  switch (expr.form) {
    case ExprForm::Constant:
    case ExprForm::Binary:
      return -1;
    case ExprForm::Variable:
      return expr.operand;
    case ExprForm::Steps:
      break;
  }
  return EvaluateDecoded(expr, pool).index;
}

}  // namespace script
