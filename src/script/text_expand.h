// Text expansion: string variables and numbers inserted into a text operand.
//
// Codes (Shift-JIS text; a double-byte character is copied whole and is never a code):
//   `n        string variable n                 $Sn       string variable n
//   $Pn[.m]   string n from its byte m          $An       n in decimal ("#" before "-" in
//   $Nn       n in full-width digits                      message mode)
//   $Dn       the character with code n         $.  $?    kept in message mode; in plain
//                                                         mode "$." goes, "$?" becomes "?"
// A number n is decimal digits, or Rd (variable d), or VRd (the variable whose index is in
// variable d); letters in either case. Inserted strings are expanded in turn, 64 deep at most
// (a deeper insertion ends the expansion). The result holds at most 8191 bytes and is cut
// before a character that does not fit whole. The expansion also ends after kExpandWork
// steps (a byte read, or a string entered or left): strings that insert each other many
// times over grow without bound while producing nothing, and must not hold the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace script {

inline constexpr std::size_t kExpandBytes = 8192;
inline constexpr int kExpandDepth = 64;
inline constexpr std::uint64_t kExpandWork = 4 * kExpandBytes;

enum class ExpandMode : std::uint8_t { Plain = 0, Message = 1 };

// Expands `source` into `dest` (at most dest.size() - 1 bytes and a NUL; dest.size() > 0).
// Returns the length written. `dest` may be a string variable that the text refers to.
// `cut`, when given, tells whether the expansion ended before the text did.
std::size_t ExpandText(std::span<char> dest, std::string_view source, ExpandMode mode, bool* cut = nullptr);

// Reads a number at p (bounded by end) and moves p behind it. False when none can be read:
// p is then behind whatever prefix was taken.
bool ReadNumber(const char*& p, const char* end, std::int32_t& value);

// Reads a text operand (ReadInlineString) and expands it into work buffer `which` (0 for a
// command's first text, 1 for its second). Valid until the next expansion into that buffer.
const char* ReadExpandedText(int which = 0, ExpandMode mode = ExpandMode::Plain);

// Reads a file-name operand like ReadExpandedText (plain mode). A name that did not fit is
// not used shortened: it comes back ending in archive::kCutNameMark, which no file operation
// takes, so the command fails as for a file that cannot be opened.
std::string ReadExpandedName();
// The same for a name already read, expanded into at most `limit` bytes.
std::string ExpandName(std::string_view written, std::size_t limit);

}  // namespace script
