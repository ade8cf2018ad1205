// Scripted input for the headless host (--input FILE): events delivered at given ticks.
//
// One event a line, "<tick> <event> [args]"; "#" starts a comment. tick is the number of
// timer ticks completed before the event is delivered (0: before the first tick); events of
// one tick are delivered in file order.
//   key <vk> down|up                          a key message; also the asynchronous key state
//   move <x> <y>                              the pointer, in window 0's client coordinates
//   button left|right|middle down|up <x> <y>  a mouse button there; also its key state
//   wheel <n>                                 a wheel turn, n > 0 away from the user
//   close | command <id> | focus in|out       close button, menu command, activation
// Numbers are decimal or 0x hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace frame {

struct ScriptedEvent {
  std::uint64_t tick = 0;
  platform::Event event;       // what the host would deliver
  bool menu_command = false;   // a menu command: event.key holds the identifier
  int key_state = -1;          // key or button whose asynchronous state changes; -1 none
  bool key_down = false;
};

// Reads the file; false with a message "FILE:LINE: expected ..." in `error`.
bool ReadScriptedInput(const std::string& path, std::vector<ScriptedEvent>& out, std::string& error);

// Delivers the events due after `ticks` completed ticks, from `next` on.
void DeliverScriptedInput(const std::vector<ScriptedEvent>& events, std::size_t& next, std::uint64_t ticks);

}  // namespace frame
