// Library 2's arithmetic and variable commands.
//
// Operands are read in the order listed above each handler: a result variable with
// EvalVarIndex, every other number with EvalValue. Optional trailing operands are present only
// when the instruction has bytes left. Arithmetic is on 32 bits and wraps. Every variable
// access goes through GetVar/SetVar, so indices outside VariableMemory read 0 and drop their
// writes; block commands visit only the part of their run that lies inside it.
//
// Division never traps: a zero dividend or divisor gives 0 (quotient and remainder), and the
// most negative value divided by -1 gives the wrapped quotient (itself) and remainder 0.
#include "script/arith.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <ctime>

#include "platform/host.h"
#include "script/strings.h"
#include "script/variables.h"

namespace script {
namespace {

struct Arith {
  std::uint32_t random_state = 1;  // the generator's state; 1 at program start
};
Arith s_arith;

using BinaryFn = std::int32_t (*)(std::int32_t, std::int32_t);

std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::int32_t S(std::uint32_t v) { return static_cast<std::int32_t>(v); }


std::int32_t OpLet(std::int32_t a, std::int32_t) { return a; }
std::int32_t OpNot(std::int32_t a, std::int32_t) { return ~a; }
std::int32_t OpNeg(std::int32_t a, std::int32_t) { return S(0u - U(a)); }
std::int32_t OpShl(std::int32_t a, std::int32_t b) { return S(U(a) << (b & 31)); }
std::int32_t OpShr(std::int32_t a, std::int32_t b) { return S(U(a) >> (b & 31)); }
std::int32_t OpSar(std::int32_t a, std::int32_t b) { return a >> (b & 31); }
std::int32_t OpRol(std::int32_t a, std::int32_t b) { return S(std::rotl(U(a), b & 31)); }
std::int32_t OpRor(std::int32_t a, std::int32_t b) { return S(std::rotr(U(a), b & 31)); }
std::int32_t OpAnd(std::int32_t a, std::int32_t b) { return a & b; }
std::int32_t OpOr(std::int32_t a, std::int32_t b) { return a | b; }
std::int32_t OpXor(std::int32_t a, std::int32_t b) { return a ^ b; }
std::int32_t OpBitSet(std::int32_t a, std::int32_t b) { return S(U(a) | (1u << (b & 31))); }
std::int32_t OpBitClear(std::int32_t a, std::int32_t b) { return S(U(a) & ~(1u << (b & 31))); }
std::int32_t OpAdd(std::int32_t a, std::int32_t b) { return S(U(a) + U(b)); }
std::int32_t OpSub(std::int32_t a, std::int32_t b) { return S(U(a) - U(b)); }
std::int32_t OpMul(std::int32_t a, std::int32_t b) { return S(U(a) * U(b)); }
std::int32_t OpInc(std::int32_t a, std::int32_t) { return OpAdd(a, 1); }
std::int32_t OpDec(std::int32_t a, std::int32_t) { return OpSub(a, 1); }

std::int32_t OpDivu(std::int32_t a, std::int32_t b) { return (a == 0 || b == 0) ? 0 : S(U(a) / U(b)); }
std::int32_t OpModu(std::int32_t a, std::int32_t b) { return (a == 0 || b == 0) ? 0 : S(U(a) % U(b)); }
std::int32_t OpDiv(std::int32_t a, std::int32_t b) {
  if (a == 0 || b == 0) return 0;
  if (b == -1) return OpNeg(a, 0);  // INT32_MIN / -1 wraps to itself instead of trapping
  return a / b;
}
std::int32_t OpMod(std::int32_t a, std::int32_t b) {
  if (a == 0 || b == 0 || b == -1) return 0;
  return a % b;
}

// var, a[, b]: var := f(a, b); b is read only by the two-operand forms.
template <BinaryFn F, bool kTwo>
Flow Compute() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t a = EvalValue();
  const std::int32_t b = kTwo ? EvalValue() : 0;
  SetVar(var, F(a, b));
  return Flow::Continue;
}

// var[, b]: var := f(var, b), the variable read after b (b may assign to it).
template <BinaryFn F, bool kOperand>
Flow InPlace() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t b = kOperand ? EvalValue() : 0;
  SetVar(var, F(GetVar(var), b));
  return Flow::Continue;
}

std::int32_t OptionalValue(std::int32_t absent) { return AtInstructionEnd() ? absent : EvalValue(); }

// The k in [0, count) for which start + k * stride lies inside VariableMemory, as [first, last]
// (first > last when there is none). Keeps long runs over missing memory from costing time.
struct KRange {
  std::int64_t first = 0, last = -1;
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

KRange InsideRun(std::int64_t start, std::int64_t count, std::int64_t stride) {
  KRange r;
  const std::int64_t n = VariableCount();
  if (count < 1 || n < 1) return r;
  r.first = 0;
  r.last = count - 1;
  if (stride == 0) {
    if (!VarInRange(start)) r.last = -1;
    return r;
  }
  // 0 <= start + k * stride <= n - 1
  std::int64_t lo, hi;
  if (stride > 0) {
    lo = CeilDiv(-start, stride);
    hi = FloorDiv(n - 1 - start, stride);
  } else {
    lo = CeilDiv(n - 1 - start, stride);
    hi = FloorDiv(-start, stride);
  }
  r.first = std::max(r.first, lo);
  r.last = std::min(r.last, hi);
  return r;
}

void Fill(std::int64_t start, std::int64_t count, std::int32_t value, std::int64_t stride) {
  const KRange r = InsideRun(start, count, stride);
  if (stride == 0) {
    if (r.first <= r.last) SetVar(start, value);
    return;
  }
  for (std::int64_t k = r.first; k <= r.last; ++k) SetVar(start + k * stride, value);
  if (r.first <= r.last) platform::ChargeWork(platform::VariablesWork(std::uint64_t(r.last - r.first + 1)));
}

// In increasing k with no overlap handling: a destination that overlaps its own source later
// in the run reads values already written. Only the k whose destination lies inside
// VariableMemory are visited (the others would write nowhere).
void Copy(std::int64_t source, std::int64_t destination, std::int64_t count, std::int64_t source_stride,
          std::int64_t destination_stride) {
  const KRange r = InsideRun(destination, count, destination_stride);
  for (std::int64_t k = r.first; k <= r.last; ++k) {
    SetVar(destination + k * destination_stride, GetVar(source + k * source_stride));
  }
  if (r.first <= r.last) platform::ChargeWork(platform::VariablesWork(std::uint64_t(r.last - r.first + 1)));
}

void Clear(std::int64_t a, std::int64_t b) {
  const std::int64_t lo = std::max<std::int64_t>(std::min(a, b), 0);
  const std::int64_t hi = std::min<std::int64_t>(std::max(a, b), VariableCount() - 1);
  for (std::int64_t i = lo; i <= hi; ++i) SetVar(i, 0);
  if (lo <= hi) platform::ChargeWork(platform::VariablesWork(std::uint64_t(hi - lo + 1)));
}

// start, count[, value = 0][, stride = 1] with the start read by `read_start`.
Flow FillCommand(std::int32_t (*read_start)()) {
  const std::int32_t start = read_start();
  const std::int32_t count = EvalValue();
  const std::int32_t value = OptionalValue(0);
  const std::int32_t stride = OptionalValue(1);
  Fill(start, count, value, stride);
  return Flow::Continue;
}

// source, destination, count[, source stride = 1][, destination stride = source stride].
Flow CopyCommand(std::int32_t (*read_index)()) {
  const std::int32_t source = read_index();
  const std::int32_t destination = read_index();
  const std::int32_t count = EvalValue();
  const std::int32_t source_stride = OptionalValue(1);
  const std::int32_t destination_stride = OptionalValue(source_stride);
  Copy(source, destination, count, source_stride, destination_stride);
  return Flow::Continue;
}

// s, o, value: `bytes` bytes of value, little-endian, at (s, o).
Flow Poke(int bytes) {
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::uint32_t value = U(EvalValue());
  const std::int64_t pos = TextPosition(s, o);
  for (int i = 0; i < bytes; ++i) SetTextByte(pos + i, static_cast<std::uint8_t>(value >> (8 * i)));
  return Flow::Continue;
}

// var, s, o: var := `bytes` bytes at (s, o), little-endian, zero-extended.
Flow Peek(int bytes) {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::int64_t pos = TextPosition(s, o);
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint32_t{TextByte(pos + i)} << (8 * i);
  SetVar(var, S(value));
  return Flow::Continue;
}

// s, o, text: the expanded text's bytes at (s, o), with or without a terminating 0.
Flow PutText(bool terminate) {
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::string_view text = ReadTextOperand(0);
  const std::int64_t pos = TextPosition(s, o);
  WriteText(pos, text);
  if (terminate) SetTextByte(pos + static_cast<std::int64_t>(text.size()), 0);
  return Flow::Continue;
}

}  // namespace

std::int32_t NextRandom() {
  s_arith.random_state = s_arith.random_state * 214013u + 2531011u;
  return S((s_arith.random_state >> 16) & 0x7FFF);
}

void SetRandomState(std::uint32_t state) { s_arith.random_state = state; }

void ResetArith() { s_arith = {}; }

namespace cmd {

// var, a (and b for the two-operand forms): var := f(a, b). Shift and bit counts are b & 31.
Flow _let() { return Compute<OpLet, false>(); }
Flow _let_not() { return Compute<OpNot, false>(); }
Flow _let_neg() { return Compute<OpNeg, false>(); }
Flow _shl() { return Compute<OpShl, true>(); }
Flow _shr() { return Compute<OpShr, true>(); }
Flow _sar() { return Compute<OpSar, true>(); }
Flow _rol() { return Compute<OpRol, true>(); }
Flow _ror() { return Compute<OpRor, true>(); }
Flow _and() { return Compute<OpAnd, true>(); }
Flow _or() { return Compute<OpOr, true>(); }
Flow _xor() { return Compute<OpXor, true>(); }
Flow _bit_set() { return Compute<OpBitSet, true>(); }
Flow _bit_clear() { return Compute<OpBitClear, true>(); }
Flow _add() { return Compute<OpAdd, true>(); }
Flow _sub() { return Compute<OpSub, true>(); }
Flow _mul() { return Compute<OpMul, true>(); }
Flow _divu() { return Compute<OpDivu, true>(); }
Flow _div() { return Compute<OpDiv, true>(); }
Flow _modu() { return Compute<OpModu, true>(); }
Flow _mod() { return Compute<OpMod, true>(); }

// var (and b for the binary forms): var := f(var, b).
Flow _inc() { return InPlace<OpInc, false>(); }
Flow _dec() { return InPlace<OpDec, false>(); }
Flow _not_in_place() { return InPlace<OpNot, false>(); }
Flow _neg_in_place() { return InPlace<OpNeg, false>(); }
Flow _shl_in_place() { return InPlace<OpShl, true>(); }
Flow _shr_in_place() { return InPlace<OpShr, true>(); }
Flow _sar_in_place() { return InPlace<OpSar, true>(); }
Flow _rol_in_place() { return InPlace<OpRol, true>(); }
Flow _ror_in_place() { return InPlace<OpRor, true>(); }
Flow _and_in_place() { return InPlace<OpAnd, true>(); }
Flow _or_in_place() { return InPlace<OpOr, true>(); }
Flow _xor_in_place() { return InPlace<OpXor, true>(); }
Flow _bit_set_in_place() { return InPlace<OpBitSet, true>(); }
Flow _bit_clear_in_place() { return InPlace<OpBitClear, true>(); }
Flow _add_in_place() { return InPlace<OpAdd, true>(); }
Flow _sub_in_place() { return InPlace<OpSub, true>(); }
Flow _mul_in_place() { return InPlace<OpMul, true>(); }
Flow _divu_in_place() { return InPlace<OpDivu, true>(); }
Flow _div_in_place() { return InPlace<OpDiv, true>(); }
Flow _modu_in_place() { return InPlace<OpModu, true>(); }
Flow _mod_in_place() { return InPlace<OpMod, true>(); }

// var q, var r, a, b: q := a / b (signed, towards zero), r := a - q * b; both 0 when a or b is.
Flow _divmod() {
  const std::int32_t q = EvalVarIndex();
  const std::int32_t r = EvalVarIndex();
  const std::int32_t a = EvalValue();
  const std::int32_t b = EvalValue();
  const std::int32_t quotient = OpDiv(a, b);
  SetVar(q, quotient);
  SetVar(r, (a == 0 || b == 0) ? 0 : OpSub(a, OpMul(quotient, b)));
  return Flow::Continue;
}

// var, terms...: var := VariableMemory[sum of the terms] (no terms: VariableMemory[0]).
Flow _array_get() {
  const std::int32_t var = EvalVarIndex();
  std::int32_t index = 0;
  while (!AtInstructionEnd()) index = OpAdd(index, EvalValue());
  SetVar(var, GetVar(index));
  return Flow::Continue;
}

// terms..., value: VariableMemory[sum of all terms but the last] := the last (none: [0] := 0).
Flow _array_set() {
  std::int32_t index = 0;
  std::int32_t last = 0;
  bool any = false;
  while (!AtInstructionEnd()) {
    if (any) index = OpAdd(index, last);
    last = EvalValue();
    any = true;
  }
  SetVar(index, last);
  return Flow::Continue;
}

// var a, var b: exchange the two variables.
Flow _swap() {
  const std::int32_t a = EvalVarIndex();
  const std::int32_t b = EvalVarIndex();
  const std::int32_t va = GetVar(a);
  SetVar(a, GetVar(b));
  SetVar(b, va);
  return Flow::Continue;
}

// var, inline dword: var := the constant.
Flow _let_const() {
  const std::int32_t var = EvalVarIndex();
  SetVar(var, S(ReadInlineDword()));
  return Flow::Continue;
}

// var, pairs (a, b)...: at the first unequal pair var := 1 (a > b) or -1 (a < b) and the rest
// of the instruction is skipped unevaluated; all equal (or none): var := 0. A lone term left
// at the end of the instruction has no partner and ends the comparison.
Flow _compare_seq() {
  const std::int32_t var = EvalVarIndex();
  std::int32_t result = 0;
  while (!AtInstructionEnd()) {
    const std::int32_t a = EvalValue();
    if (AtInstructionEnd()) break;
    const std::int32_t b = EvalValue();
    if (a != b) {
      result = a > b ? 1 : -1;
      SetIp(InstructionEnd());
      break;
    }
  }
  SetVar(var, result);
  return Flow::Continue;
}

// expressions...: each is evaluated for its assignments and its value dropped.
Flow _eval() {
  while (!AtInstructionEnd()) EvalValue();
  return Flow::Continue;
}

// var a, var b: every variable from the lower index to the higher (inclusive) := 0.
Flow _clear_vars() {
  const std::int32_t a = EvalVarIndex();
  const std::int32_t b = EvalVarIndex();
  Clear(a, b);
  return Flow::Continue;
}

// a, b: the same with the indices given as values.
Flow _clear_vars_at() {
  const std::int32_t a = EvalValue();
  const std::int32_t b = EvalValue();
  Clear(a, b);
  return Flow::Continue;
}

// var start, count[, value = 0][, stride = 1]: VariableMemory[start + k * stride] := value.
Flow _fill_vars() { return FillCommand(&EvalVarIndex); }
// start, count[, value][, stride]: the same with start given as a value.
Flow _fill_vars_at() { return FillCommand(&EvalValue); }
// var source, var destination, count[, source stride = 1][, destination stride = source's].
Flow _copy_vars() { return CopyCommand(&EvalVarIndex); }
// source, destination, count[, strides]: the same with the indices given as values.
Flow _copy_vars_at() { return CopyCommand(&EvalValue); }

// var, a, b: var := min(a, b) + (next random number mod (|a - b| + 1)).
Flow _random() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t a = EvalValue();
  const std::int32_t b = EvalValue();
  const std::int32_t lo = std::min(a, b);
  // |a - b| + 1 as an unsigned 32-bit count; 0 stands for 2^32 (a range of every value).
  const std::uint32_t n = U(std::max(a, b)) - U(lo) + 1u;
  const std::uint32_t r = U(NextRandom());
  SetVar(var, S(U(lo) + (n == 0 ? r : r % n)));
  return Flow::Continue;
}

// seed: the generator state := seed; -1 takes the calendar time in seconds.
Flow _randomize() {
  const std::int32_t seed = EvalValue();
  s_arith.random_state = seed == -1 ? static_cast<std::uint32_t>(std::time(nullptr)) : U(seed);
  return Flow::Continue;
}

// s, var: string s now starts at the variable that var names.
Flow _set_string_base() {
  const std::int32_t s = EvalValue();
  const std::int32_t var = EvalVarIndex();
  SetStringStartIndex(s, var);
  return Flow::Continue;
}

// var, s: var := the start index of string s.
Flow _get_string_base() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t s = EvalValue();
  SetVar(var, StringStartIndex(s));
  return Flow::Continue;
}

// s, o, value: the low 8, 16, 24 or 32 bits of value at (s, o), little-endian.
Flow _poke8() { return Poke(1); }
Flow _poke16() { return Poke(2); }
Flow _poke24() { return Poke(3); }
Flow _poke32() { return Poke(4); }
// var, s, o: var := 8, 16, 24 or 32 bits at (s, o), zero-extended.
Flow _peek8() { return Peek(1); }
Flow _peek16() { return Peek(2); }
Flow _peek24() { return Peek(3); }
Flow _peek32() { return Peek(4); }
// s, o, text: the expanded text at (s, o); _put_text_z adds a terminating 0.
Flow _put_text() { return PutText(false); }
Flow _put_text_z() { return PutText(true); }

}  // namespace cmd
}  // namespace script
