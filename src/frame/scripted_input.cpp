#include "frame/scripted_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frame/app.h"
#include "script/calls.h"

namespace frame {
namespace {

bool Number(const std::string& word, std::int64_t& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  out = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
  return end && *end == 0;
}

// Parses one line's words after the tick; an empty string when it is well formed, else what
// was expected.
std::string ParseEvent(std::istringstream& in, ScriptedEvent& e) {
  std::string kind;
  in >> kind;
  std::string a, b, c, d, extra;
  std::int64_t n1 = 0, n2 = 0, n3 = 0;
  if (kind == "key") {
    in >> a >> b;
    if (!Number(a, n1) || n1 < 0 || n1 > 255 || (b != "down" && b != "up")) return "key <vk 0-255> down|up";
    e.event.kind = b == "down" ? platform::EventKind::KeyDown : platform::EventKind::KeyUp;
    e.event.key = static_cast<int>(n1);
    e.key_state = static_cast<int>(n1);
    e.key_down = b == "down";
  } else if (kind == "move") {
    in >> a >> b;
    if (!Number(a, n1) || !Number(b, n2)) return "move <x> <y>";
    e.event.kind = platform::EventKind::MouseMove;
    e.event.x = static_cast<std::int32_t>(n1);
    e.event.y = static_cast<std::int32_t>(n2);
  } else if (kind == "button") {
    in >> a >> b >> c >> d;
    const int key = a == "left" ? 1 : a == "right" ? 2 : a == "middle" ? 4 : 0;
    if (key == 0 || (b != "down" && b != "up") || !Number(c, n1) || !Number(d, n2)) {
      return "button left|right|middle down|up <x> <y>";
    }
    e.event.kind = b == "down" ? platform::EventKind::MouseDown : platform::EventKind::MouseUp;
    e.event.key = key;
    e.event.x = static_cast<std::int32_t>(n1);
    e.event.y = static_cast<std::int32_t>(n2);
    e.key_state = key;
    e.key_down = b == "down";
  } else if (kind == "wheel") {
    in >> a;
    if (!Number(a, n3)) return "wheel <n>";
    e.event.kind = platform::EventKind::Wheel;
    e.event.wheel = static_cast<int>(n3);
  } else if (kind == "close") {
    e.event.kind = platform::EventKind::CloseRequest;
  } else if (kind == "command") {
    in >> a;
    if (!Number(a, n1) || n1 < 0 || n1 > 0xFFFFFFFFLL) return "command <id>";
    e.menu_command = true;
    e.event.key = static_cast<int>(static_cast<std::uint32_t>(n1));
  } else if (kind == "focus") {
    in >> a;
    if (a != "in" && a != "out") return "focus in|out";
    e.event.kind = a == "in" ? platform::EventKind::Activate : platform::EventKind::Deactivate;
  } else {
    return "an event: key, move, button, wheel, close, command or focus";
  }
  if (in >> extra) return "the end of the line after the " + kind + " event";
  return {};
}

}  // namespace

bool ReadScriptedInput(const std::string& path, std::vector<ScriptedEvent>& out, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string tick_word;
    if (!(in >> tick_word)) continue;
    ScriptedEvent e;
    std::int64_t tick = 0;
    std::string expected;
    if (!Number(tick_word, tick) || tick < 0) expected = "a tick number";
    else expected = ParseEvent(in, e);
    if (!expected.empty()) {
      error = path + ":" + std::to_string(number) + ": expected " + expected;
      return false;
    }
    e.tick = static_cast<std::uint64_t>(tick);
    out.push_back(e);
  }
  std::stable_sort(out.begin(), out.end(), [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.tick < b.tick; });
  return true;
}

void DeliverScriptedInput(const std::vector<ScriptedEvent>& events, std::size_t& next, std::uint64_t ticks) {
  platform::Host& host = platform::Active();
  while (next < events.size() && events[next].tick <= ticks) {
    const ScriptedEvent& e = events[next++];
    if (e.key_state >= 0) platform::HeadlessSetKey(host, e.key_state, e.key_down);
    if (e.event.kind == platform::EventKind::MouseMove || e.event.kind == platform::EventKind::MouseDown ||
        e.event.kind == platform::EventKind::MouseUp) {
      const platform::Rect client = host.ClientRect(0);
      host.SetCursorPos(client.x + e.event.x, client.y + e.event.y);
    }
    if (e.menu_command) script::MenuCommandEvent(static_cast<std::uint32_t>(e.event.key));
    else HandleHostEvent(e.event);
  }
}

}  // namespace frame
