// VariableMemory and the expression evaluator.
#include "script/variables.h"

#include <array>
#include <cstring>
#include <new>
#include <vector>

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

std::int32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

// Division and remainder never trap: by zero, and the most negative value by -1, give 0.
std::int32_t Divide(std::int32_t a, std::int32_t b) {
  if (b == 0 || (b == -1 && a == INT32_MIN)) return 0;
  return a / b;
}
std::int32_t Remainder(std::int32_t a, std::int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

std::int32_t Binary(std::uint8_t code, std::int32_t a, std::int32_t b) {
  switch (code) {
    case 136: return Wrap(std::int64_t{a} * b);
    case 137: return Divide(a, b);
    case 138: return Remainder(a, b);
    case 139: return Wrap(std::int64_t{a} + b);
    case 140: return Wrap(std::int64_t{a} - b);
    case 141: return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (b & 31));
    case 142: return a >> (b & 31);
    case 143: return a >= b;
    case 144: return a > b;
    case 145: return a <= b;
    case 146: return a < b;
    case 147: return a == b;
    case 148: return a != b;
    case 149: return a & b;
    case 150: return a ^ b;
    case 151: return a | b;
    case 152: return a != 0 && b != 0;
    case 153: return a != 0 || b != 0;
    default: return 0;
  }
}

}  // namespace

bool AllocateVariables(std::int64_t saved_count, std::int64_t extra_count) {
  const std::int64_t count = kSavedBase + saved_count + extra_count;
  if (saved_count < 0 || extra_count < 0 || count > (std::int64_t{1} << 28)) return false;
  s_memory.vars.assign(static_cast<std::size_t>(count), 0);
  s_memory.saved_count = static_cast<std::int32_t>(saved_count);
  s_memory.string_starts = DefaultStringStarts();
  for (const SystemStart& s : kSystemStarts) s_memory.vars[static_cast<std::size_t>(s.index)] = s.value;
  return true;
}

void FreeVariables() {
  s_memory.vars = {};
  s_memory.saved_count = 0;
}

std::int64_t VariableCount() { return static_cast<std::int64_t>(s_memory.vars.size()); }
std::int32_t SavedCount() { return s_memory.saved_count; }

bool VarInRange(std::int64_t index) { return index >= 0 && index < VariableCount(); }

std::int32_t GetVar(std::int64_t index) {
  return VarInRange(index) ? s_memory.vars[static_cast<std::size_t>(index)] : 0;
}

void SetVar(std::int64_t index, std::int32_t value) {
  if (VarInRange(index)) s_memory.vars[static_cast<std::size_t>(index)] = value;
}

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

EvalResult Evaluate(const std::uint8_t* code, const std::uint8_t* end) {
  auto& values = s_memory.values;
  auto& indices = s_memory.indices;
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
    if (op == 1 || op == 2) {
      if (end - p < 4 || top + 1 >= kEvalDepth) {
        result.ok = false;
        break;
      }
      const std::int32_t operand = LoadLe32(p);
      p += 4;
      ++top;
      if (op == 1) {
        values[top] = operand;
        indices[top] = -1;
      } else {
        values[top] = GetVar(static_cast<std::uint32_t>(operand));
        indices[top] = operand;
      }
      continue;
    }
    switch (op) {
      case 130: indices[top] = -1; break;
      case 131: values[top] = Wrap(-std::int64_t{values[top]}); indices[top] = -1; break;
      case 132: values[top] = ~values[top]; indices[top] = -1; break;
      case 133: values[top] = values[top] == 0; indices[top] = -1; break;
      case 134: values[top] = indices[top]; indices[top] = -1; break;
      case 135: {
        const std::int32_t n = values[top];
        indices[top] = n;
        values[top] = GetVar(static_cast<std::uint32_t>(n));
        break;
      }
      case 155: {
        if (top < 1) {  // nothing pushed: a malformed expression
          result.ok = false;
          return result;
        }
        const std::int32_t b = values[top];
        --top;
        if (indices[top] >= 0) SetVar(indices[top], b);
        values[top] = b;
        indices[top] = -1;
        break;
      }
      default:
        if (op >= 136 && op <= 153) {
          if (top < 1) {
            result.ok = false;
            return result;
          }
          const std::int32_t b = values[top];
          --top;
          values[top] = Binary(op, values[top], b);
          indices[top] = -1;
        }
        // Every other code is skipped.
        break;
    }
  }
  result.value = values[top];
  result.index = indices[top];
  result.used = static_cast<std::uint32_t>(p - code);
  return result;
}

}  // namespace script
