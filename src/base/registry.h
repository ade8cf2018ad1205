// The per-user registry file that stands in for the system registry, and the per-user
// win.ini beside it.
//
// $XDG_CONFIG_HOME/kobal/registry (or ~/.config/kobal/registry): UTF-8 text, one value a line,
//   <value path>=<data>
// where the value path is written as the games write it: a root digit, ":", "\", the key path,
// "\" and the value name (empty for the key's default value), for example
//   2:\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\KOBAL.EXE\Path=/home/me/game/
// The data says its type:
//   dword:0000002A            a 32-bit number, eight hexadecimal digits
//   hex:01,ff,20              binary bytes (empty after "hex:" for no bytes)
//   str:<text>                a string whose text itself starts with "dword:", "hex:" or "str:"
//   <text>                    any other string
// Lines starting with "#" and blank lines are kept as they are. Names compare without regard
// to ASCII case. A key exists while a value lies in it or in a key below it.
//
// $XDG_CONFIG_HOME/kobal/win.ini: UTF-8, "[section]" lines and "key=value" lines under them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The files' locations (UTF-8 host paths).
std::string RegistryFilePath();
std::string ProfileFilePath();

// Reads a string value (Shift-JIS path and data); false when the file or the value does not
// exist (a number or binary value reads as its bytes).
bool RegistryRead(std::string_view sjis_value_path, std::string& sjis_data);
// Writes or replaces a string value; false when the file cannot be written.
bool RegistryWrite(std::string_view sjis_value_path, std::string_view sjis_data);

enum class RegType : std::uint8_t { String, Dword, Binary };
struct RegValue {
  RegType type = RegType::String;
  std::string bytes;  // string: the Shift-JIS text (no NUL); dword: 4 bytes, lowest first
};

// A value path as the games write it, split: the root digit, the key path (no leading or
// trailing backslash) and the value name. A trail byte 0x5C of a double-byte character is
// not a separator.
struct RegPath {
  char root = '0';
  std::string key;
  std::string value;
};
RegPath SplitValuePath(std::string_view sjis_path);
// The whole string after character 3 (leading backslash skipped) taken as a key path.
RegPath WholeAsKey(std::string_view sjis_path);

bool RegWriteValue(const RegPath& path, const RegValue& value);
bool RegReadValue(const RegPath& path, RegValue& out);
bool RegKeyExists(const RegPath& path);
// Removes the key with every value and key below it; false when the file cannot be written.
bool RegDeleteKey(const RegPath& path);
// Removes one value; false when it does not exist or the file cannot be written.
bool RegDeleteValue(const RegPath& path);
// Removes every value whose key path lies under `sjis_key_prefix` (root digit, ":\" and the
// key path); false when the file cannot be written.
bool RegDeleteTree(std::string_view sjis_key_prefix);

// win.ini: writes key=value into the section (both made when missing).
bool ProfileWrite(std::string_view sjis_section, std::string_view sjis_key, std::string_view sjis_value);
bool ProfileRead(std::string_view sjis_section, std::string_view sjis_key, std::string& sjis_value);

}  // namespace base
