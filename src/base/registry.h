// The per-user registry file that stands in for the system registry.
//
// $XDG_CONFIG_HOME/kobal/registry (or ~/.config/kobal/registry): UTF-8 text, one value a line,
//   <value path>=<data>
// where the value path is written as the games write it: a root digit, ":", "\", the key path,
// "\" and the value name, for example
//   2:\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\KOBAL.EXE\Path=/home/me/game/
// Lines starting with "#" and blank lines are ignored. Names compare without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The file's location (UTF-8 host path).
std::string RegistryFilePath();
// Reads a value (Shift-JIS path and data); false when the file or the value does not exist.
bool RegistryRead(std::string_view sjis_value_path, std::string& sjis_data);
// Writes or replaces a value; false when the file cannot be written.
bool RegistryWrite(std::string_view sjis_value_path, std::string_view sjis_data);

}  // namespace base
