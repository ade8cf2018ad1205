// VariableMemory and the expression evaluator.
#include "script/variables.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "script/operators.h"

namespace script {
namespace {

struct SystemStart {
  int index;
  std::int32_t value;
};

// System variables with a start value other than 0.
constexpr SystemStart kSystemStarts[] = {
    {1000, 256}, {1001, 0},   {1002, 0xFFFFFF}, {1003, 256}, {1004, 8},   // palette tone
    {1005, 255}, {1006, 0},   {1007, 0},        {1008, 3},                // choice style 1
    {1009, 252}, {1010, 253}, {1011, 251},      {1012, 7},                // choice style 2
    {1013, 252}, {1014, 253}, {1015, 255},      {1016, 7},                // choice style 3
    {1017, 255}, {1018, 0},   {1019, 0},        {1020, 3},                // text colours, style
};

// The evaluator's stacks hold 1024 entries; the first push goes into entry 1.
constexpr int kEvalDepth = 1024;

constexpr std::array<std::int32_t, kStringCount> DefaultStringStarts() {
  std::array<std::int32_t, kStringCount> starts{};
  for (int s = 0; s < kStringCount; ++s) starts[static_cast<std::size_t>(s)] = kFirstStringIndex + 64 * s;
  return starts;
}

struct Memory {
  std::vector<std::int32_t> vars;     // VariableMemory, 2000 + saved + extra entries
  // Start index of each string variable in `vars`; scripts may move a string elsewhere.
  std::array<std::int32_t, kStringCount> string_starts = DefaultStringStarts();
  std::int32_t saved_count = 0;       // configuration line 4
  std::array<char, kStringBytes> scratch{};  // handed out for strings outside the memory
  // The evaluator's value and index stacks, kept here so an evaluation allocates nothing.
  std::array<std::int32_t, kEvalDepth> values{};
  std::array<std::int32_t, kEvalDepth> indices{};
};
Memory s_memory;

void ViewMemory() { detail::s_variables = {s_memory.vars.data(), s_memory.vars.size()}; }

std::int32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

std::int32_t Zero(std::int32_t, std::int32_t) { return 0; }

// The operators' functions by code. A constant where the compiler can compare function
// pointers while compiling; the sanitizer build fills it at start-up.
constexpr std::array<OperatorFn, 256> BuildOperatorFns() {
  std::array<OperatorFn, 256> fns{};
  fns.fill(&Zero);
  for (const OperatorInfo& op : kOperators) {
    if (op.fn) fns[op.code] = op.fn;
  }
  return fns;
}

}  // namespace

const std::array<OperatorFn, 256> detail::kOperatorFns = BuildOperatorFns();

namespace {
using detail::kOperatorFns;

[[gnu::always_inline]] inline std::int32_t Binary(std::uint8_t code, std::int32_t a, std::int32_t b) {
  return kOperatorFns[code](a, b);
}

}  // namespace

detail::VariableView detail::s_variables;

bool AllocateVariables(std::int64_t saved_count, std::int64_t extra_count) {
  const std::int64_t count = kSavedBase + saved_count + extra_count;
  if (saved_count < 0 || extra_count < 0 || count > (std::int64_t{1} << 28)) return false;
  // Asked of the allocator first, so that a failure is the caller's memory prompt rather
  // than the end of the process.
  void* probe = std::malloc(static_cast<std::size_t>(count) * sizeof(std::int32_t));
  if (!probe) return false;
  std::free(probe);
  s_memory.vars.assign(static_cast<std::size_t>(count), 0);
  ViewMemory();
  s_memory.saved_count = static_cast<std::int32_t>(saved_count);
  s_memory.string_starts = DefaultStringStarts();
  for (const SystemStart& s : kSystemStarts) s_memory.vars[static_cast<std::size_t>(s.index)] = s.value;
  return true;
}

void FreeVariables() {
  s_memory.vars = {};
  ViewMemory();
  s_memory.saved_count = 0;
}

std::int64_t VariableCount() { return static_cast<std::int64_t>(s_memory.vars.size()); }
std::int32_t SavedCount() { return s_memory.saved_count; }

std::span<std::int32_t> Variables() { return s_memory.vars; }

std::int32_t StringStartIndex(std::int32_t s) {
  if (s < 0 || s >= kStringCount) return static_cast<std::int32_t>(kFirstStringIndex + std::int64_t{64} * s);
  return s_memory.string_starts[static_cast<std::size_t>(s)];
}

void SetStringStartIndex(std::int32_t s, std::int32_t index) {
  if (s >= 0 && s < kStringCount) s_memory.string_starts[static_cast<std::size_t>(s)] = index;
}

char* StringVariable(std::int32_t s) {
  const std::int64_t start = StringStartIndex(s);
  if (s < 0 || s >= kStringCount || start < 0 || start + 64 > VariableCount()) {
    s_memory.scratch.fill(0);
    return s_memory.scratch.data();
  }
  return reinterpret_cast<char*>(s_memory.vars.data() + start);
}

namespace {

// What a code does to the stack depth; the plain reading and the decoder check it alike.
enum class Effect : std::uint8_t {
  Push,    // 1, 2: one entry more, a 4-byte operand follows
  Keep,    // a unary operator: works on the top entry (entry 0 when nothing was pushed)
  Pop,     // a binary operator: takes the top entry off, needs one below it
  Skip,    // every other code
};

constexpr std::array<Effect, 256> BuildEffects() {
  std::array<Effect, 256> effects{};
  effects.fill(Effect::Skip);
  effects[1] = effects[2] = Effect::Push;
  for (const OperatorInfo& op : kOperators) effects[op.code] = op.arity == Arity::Unary ? Effect::Keep : Effect::Pop;
  return effects;
}
constexpr std::array<Effect, 256> kEffects = BuildEffects();

constexpr Effect EffectOf(std::uint8_t code) { return kEffects[code]; }

// Runs one code on the stacks; the caller has checked its effect. Both evaluators go through
// here, so a decoded expression cannot come to differ from its byte code.
[[gnu::always_inline]] inline void Apply(std::uint8_t code, std::int32_t operand, std::int32_t* values, std::int32_t* indices, int& top) {
  switch (code) {
    case 1:
      ++top;
      values[top] = operand;
      indices[top] = -1;
      break;
    case 2:
      ++top;
      values[top] = GetVar(static_cast<std::uint32_t>(operand));
      indices[top] = operand;
      break;
    case kOpAddress: values[top] = indices[top]; indices[top] = -1; break;
    case kOpDeref: {
      const std::int32_t n = values[top];
      indices[top] = n;
      values[top] = GetVar(static_cast<std::uint32_t>(n));
      break;
    }
    case kOpAssign: {
      const std::int32_t b = values[top];
      --top;
      if (indices[top] >= 0) SetVar(indices[top], b);
      values[top] = b;
      indices[top] = -1;
      break;
    }
    default: {  // the operators on values alone
      if (EffectOf(code) == Effect::Keep) {
        values[top] = kOperatorFns[code](values[top], 0);
      } else {
        const std::int32_t b = values[top];
        --top;
        values[top] = Binary(code, values[top], b);
      }
      indices[top] = -1;
      break;
    }
  }
}

}  // namespace

EvalResult Evaluate(const std::uint8_t* code, const std::uint8_t* end) {
  std::int32_t* values = s_memory.values.data();
  std::int32_t* indices = s_memory.indices.data();
  values[0] = 0;
  indices[0] = 0;
  int top = 0;
  const std::uint8_t* p = code;
  EvalResult result;
  for (;;) {
    if (p >= end) {
      result.ok = false;
      break;
    }
    const std::uint8_t op = *p++;
    if (op == 0) break;
    std::int32_t operand = 0;
    switch (EffectOf(op)) {
      case Effect::Push:
        if (end - p < 4 || top + 1 >= kEvalDepth) {
          result.ok = false;
          break;
        }
        operand = LoadLe32(p);
        p += 4;
        break;
      case Effect::Pop:
        if (top < 1) {  // nothing pushed to take: a malformed expression
          result.ok = false;
          return result;
        }
        break;
      case Effect::Keep:
        break;
      case Effect::Skip:
        continue;
    }
    if (!result.ok) break;
    Apply(op, operand, values, indices, top);
  }
  result.value = values[top];
  result.index = indices[top];
  result.used = static_cast<std::uint32_t>(p - code);
  return result;
}

bool DecodeExpression(const std::uint8_t* code, const std::uint8_t* end, std::vector<ExprStep>& pool,
                      DecodedExpr& out) {
  const std::size_t first = pool.size();
  int top = 0;
  const std::uint8_t* p = code;
  for (;;) {
    bool ok = p < end;
    const std::uint8_t op = ok ? *p++ : 0;
    if (ok && op == 0) break;
    std::int32_t operand = 0;
    if (ok) {
      switch (EffectOf(op)) {
        case Effect::Push:
          ok = end - p >= 4 && top + 1 < kEvalDepth;
          if (ok) {
            operand = LoadLe32(p);
            p += 4;
            ++top;
          }
          break;
        case Effect::Pop:
          ok = top >= 1;
          --top;
          break;
        case Effect::Keep:
          break;
        case Effect::Skip:
          continue;
      }
    }
    if (!ok) {
      pool.resize(first);
      return false;
    }
    pool.push_back({op, operand});
  }
  out = {};
  out.used = static_cast<std::uint32_t>(p - code);
  const std::size_t count = pool.size() - first;
  if (count == 1 && (pool[first].code == 1 || pool[first].code == 2)) {
    out.form = pool[first].code == 1 ? ExprForm::Constant : ExprForm::Variable;
    out.operand = pool[first].operand;
    pool.resize(first);
    return true;
  }
  if (count == 3 && pool[first].code <= 2 && pool[first + 1].code <= 2 && IsPureBinaryCode(pool[first + 2].code)) {
    out.form = ExprForm::Binary;
    out.code = pool[first + 2].code;
    out.variable = pool[first].code == 2;
    out.operand = pool[first].operand;
    out.variable2 = pool[first + 1].code == 2;
    out.operand2 = pool[first + 1].operand;
    pool.resize(first);
    return true;
  }
  out.form = ExprForm::Steps;
  out.first = static_cast<std::uint32_t>(first);
  out.count = static_cast<std::uint32_t>(count);
  return true;
}

namespace {
[[gnu::noinline]] ExprValue EvaluateSteps(const ExprStep* step, std::uint32_t count) {
  std::int32_t* values = s_memory.values.data();
  std::int32_t* indices = s_memory.indices.data();
  values[0] = 0;
  indices[0] = 0;
  int top = 0;
  for (const ExprStep* stop = step + count; step != stop; ++step) {
    Apply(step->code, step->operand, values, indices, top);
  }
  return {values[top], indices[top]};
}
}  // namespace

ExprValue EvaluateDecoded(const DecodedExpr& expr, const ExprStep* pool) {
  switch (expr.form) {
    case ExprForm::Constant:
      return {expr.operand, -1};
    case ExprForm::Variable:
      return {GetVar(static_cast<std::uint32_t>(expr.operand)), expr.operand};
    case ExprForm::Binary:
      return {DecodedBinary(expr), -1};
    case ExprForm::Steps:
      break;
  }
  return EvaluateSteps(pool + expr.first, expr.count);
}

}  // namespace script
