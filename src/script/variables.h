// VariableMemory and the expression byte code.
//
// VariableMemory is one array of signed 32-bit entries: 0-999 script variables, 1000-1999
// system variables, then the saved and the extra ranges. String variable s (0-1023) is a
// 256-byte buffer over the 64 entries from index 7000 + 64 * s.
//
// Expression byte code, postfix, ending in code 0:
//   1 i32   push constant          2 u32   push variable n
//   130     drop the variable tag  131-134 neg, not, logical not, address-of
//   135     indirection            136-153 binary operators (b on top, a below)
//   155     assignment a := b      other   skipped
#pragma once

#include <cstdint>
#include <span>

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

// Checked access: reads outside give 0, writes outside are dropped.
std::int32_t GetVar(std::int64_t index);
void SetVar(std::int64_t index, std::int32_t value);
bool VarInRange(std::int64_t index);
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

}  // namespace script
