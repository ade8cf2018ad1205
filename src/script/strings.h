// Library 4: character-class tests and string commands over the string variables, and the
// byte-level view of VariableMemory that they and library 2's byte commands share.
//
// A string position (s, o) is byte o of string variable s, counted from the variable where
// the start-index table puts string s. A string may run on past its 256 bytes into the
// following variables; every read and write stops at the ends of VariableMemory: bytes
// outside read as 0 and writes there are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/machine.h"

namespace script {

// Byte offset of (s, o) from the first byte of VariableMemory; a position that is never
// inside when s is not a string number.
std::int64_t TextPosition(std::int32_t s, std::int64_t o);
std::uint8_t TextByte(std::int64_t pos);
void SetTextByte(std::int64_t pos, std::uint8_t value);
// Writes the bytes from pos on (no terminator added).
void WriteText(std::int64_t pos, std::string_view bytes);
// The string at pos, up to its terminating 0 (or the end of VariableMemory).
std::string ReadText(std::int64_t pos);

// Reads a command's inline text operand into work buffer `buffer` (0 for its first text, 1
// for its second); the result stays valid until that buffer is used again.
std::string_view ReadTextOperand(int buffer);

// Shift-JIS byte classes.
constexpr bool IsLeadByte(std::uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool IsTrailByte(std::uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

namespace cmd {
// character tests on a value, and on the byte (or two bytes) at a string position
Flow _is_alnum();
Flow _is_nonzero_at();
Flow _is_alpha();
Flow _is_ascii();
Flow _is_cntrl();
Flow _is_csym();
Flow _is_csymf();
Flow _is_digit();
Flow _is_print();
Flow _is_graph();
Flow _is_punct();
Flow _is_space();
Flow _is_lower();
Flow _is_upper();
Flow _is_xdigit();
Flow _is_alnum_kana();
Flow _is_alnum_kana_at();
Flow _is_alpha_kana();
Flow _is_alpha_kana_at();
Flow _is_graph_kana();
Flow _is_graph_kana_at();
Flow _is_kana();
Flow _is_kana_at();
Flow _is_kana_letter();
Flow _is_kana_letter_at();
Flow _is_kana_symbol();
Flow _is_kana_symbol_at();
Flow _is_lead_byte();
Flow _is_lead_byte_at();
Flow _is_punct_kana();
Flow _is_punct_kana_at();
Flow _is_print_kana();
Flow _is_print_kana_at();
Flow _is_trail_byte();
Flow _is_trail_byte_at();
Flow _is_mb_alpha();
Flow _is_mb_alpha_at();
Flow _is_mb_digit();
Flow _is_mb_digit_at();
Flow _is_hiragana();
Flow _is_hiragana_at();
Flow _is_katakana();
Flow _is_katakana_at();
Flow _is_non_kanji();
Flow _is_non_kanji_at();
Flow _is_kanji1();
Flow _is_kanji1_at();
Flow _is_kanji2();
Flow _is_kanji2_at();
Flow _is_mb_lower();
Flow _is_mb_lower_at();
Flow _is_double_byte();
Flow _is_double_byte_at();
Flow _is_mb_print();
Flow _is_mb_print_at();
Flow _is_mb_space();
Flow _is_mb_space_at();
Flow _is_symbol();
Flow _is_symbol_at();
Flow _is_mb_upper();
Flow _is_mb_upper_at();
Flow _byte_type();
Flow _byte_type_at();
Flow _char_bytes();
// append, copy, convert, compare, measure (text, string position and raw text forms)
Flow _strcat();
Flow _strcat_var();
Flow _strcat_raw();
Flow _strncat();
Flow _strncat_var();
Flow _strncat_raw();
Flow _mbsncat();
Flow _mbsncat_var();
Flow _mbsncat_raw();
Flow _strcpy();
Flow _strcpy_var();
Flow _strcpy_raw();
Flow _strncpy();
Flow _strncpy_var();
Flow _strncpy_raw();
Flow _mbsncpy();
Flow _mbsncpy_var();
Flow _mbsncpy_raw();
Flow _atoi();
Flow _atoi_var();
Flow _atoi_raw();
Flow _itoa();
Flow _strcmp();
Flow _strcmp_var();
Flow _strcmp_raw();
Flow _stricmp();
Flow _stricmp_var();
Flow _stricmp_raw();
Flow _strncmp();
Flow _strncmp_var();
Flow _strncmp_raw();
Flow _strnicmp();
Flow _strnicmp_var();
Flow _strnicmp_raw();
Flow _mbscmp();
Flow _mbscmp_var();
Flow _mbscmp_raw();
Flow _mbsicmp();
Flow _mbsicmp_var();
Flow _mbsicmp_raw();
Flow _mbsncmp();
Flow _mbsncmp_var();
Flow _mbsncmp_raw();
Flow _mbsnicmp();
Flow _mbsnicmp_var();
Flow _mbsnicmp_raw();
Flow _strlen();
Flow _strlen_var();
Flow _strlen_raw();
Flow _mbslen();
Flow _mbslen_var();
Flow _mbslen_raw();
// lists of strings inside a string variable, and the exchange
Flow _list_insert();
Flow _list_insert_raw();
Flow _list_insert_value();
Flow _list_insert_value_raw();
Flow _strswap();
}  // namespace cmd

}  // namespace script
