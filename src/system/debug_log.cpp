#include "system/debug_log.h"

#include <cstdio>

#include "platform/text_codec.h"
#include "script/strings.h"

namespace sys {
namespace {

struct Log {
  std::vector<std::string> lines;  // the lines in use, oldest first
  std::size_t bytes = 0;           // their bytes with a terminator each
  bool echo = false;               // every line also to standard error
};
Log s_log;

}  // namespace

void DebugLog(std::string_view sjis_line) {
  std::string line(sjis_line.substr(0, kDebugBytes - 1));
  if (s_log.lines.size() >= static_cast<std::size_t>(kDebugLines) || s_log.bytes + line.size() + 1 > kDebugBytes) {
    s_log.lines.clear();
    s_log.bytes = 0;
  }
  s_log.bytes += line.size() + 1;
  if (s_log.echo) std::fprintf(stderr, "debug: %s\n", platform::SjisToUtf8(line).c_str());
  s_log.lines.push_back(std::move(line));
}

const std::vector<std::string>& DebugLogLines() { return s_log.lines; }
void SetDebugEcho(bool on) { s_log.echo = on; }

void ResetDebugLog() {
  const bool echo = s_log.echo;
  s_log = {};
  s_log.echo = echo;
}

namespace cmd {

// text: one log line.
script::Flow _debug_print() {
  DebugLog(script::ReadTextOperand(0));
  return script::Flow::Continue;
}

// text, value: the text followed by the value in decimal and, in parentheses, in hexadecimal
// ("x=255(0X000000FF)").
script::Flow _debug_print_value() {
  std::string line(script::ReadTextOperand(0));
  const std::int32_t value = script::EvalValue();
  char number[40];
  std::snprintf(number, sizeof number, "%d(0X%08X)", value, static_cast<unsigned>(value));
  DebugLog(line + number);
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace sys
