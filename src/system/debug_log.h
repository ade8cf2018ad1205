// The script log that _debug_print and _debug_print_value write: at most 1024 lines in a
// 128 KiB buffer; the line after the last one clears the log and starts it again at line 0
// (it is not a ring). With -v every line also goes to standard error as "debug: <line>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/machine.h"

namespace sys {

inline constexpr int kDebugLines = 1024;
inline constexpr std::size_t kDebugBytes = 131072;

// Appends one line (Shift-JIS).
void DebugLog(std::string_view sjis_line);
// The lines in the log, oldest first.
const std::vector<std::string>& DebugLogLines();
void SetDebugEcho(bool on);
void ResetDebugLog();

namespace cmd {
script::Flow _debug_print();         // 0x0BA  text
script::Flow _debug_print_value();   // 0x0BB  text, value
}  // namespace cmd

}  // namespace sys
