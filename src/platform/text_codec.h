// Shift-JIS (code page 932) <-> UTF-8. The engine keeps Shift-JIS bytes everywhere; these two
// conversions are used only where text crosses into the host (titles, boxes, file names, fonts).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Bytes that do not convert become U+FFFD (or '?' the other way round); never fails.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

// True when `c` starts a double-byte Shift-JIS character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsSjisLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace platform
