#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <deque>
#include <string>

#include "platform/host.h"

extern char** environ;

namespace platform {
namespace {
struct ActiveHost {
  Host* host = nullptr;            // the host the engine talks to
  std::deque<Event> deferred;      // taken from it during a command, not yet handled
};
ActiveHost s_active;
}  // namespace

Host& Active() {
  assert(s_active.host && "no host set");
  return *s_active.host;
}

void SetActive(Host* host) {
  s_active.host = host;
  s_active.deferred.clear();
}

void DeferEvent(const Event& event) { s_active.deferred.push_back(event); }

bool NextEvent(Host& host, Event& out) {
  if (s_active.deferred.empty()) return host.PollEvent(out);
  out = s_active.deferred.front();
  s_active.deferred.pop_front();
  return true;
}

bool SpawnProcess(std::string_view utf8_command_line, std::string_view utf8_folder) {
  // The command line is the game's own (scripts name the program to start); a shell runs it
  // in the working folder, as a command line is run on the desktop.
  std::string script;
  if (!utf8_folder.empty()) {
    script = "cd \"$1\" && exec sh -c \"$2\"";
  } else {
    script = "exec sh -c \"$2\"";
  }
  const std::string folder(utf8_folder), command(utf8_command_line);
  const char* argv[] = {"sh", "-c", script.c_str(), "sh", folder.c_str(), command.c_str(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0;
}

}  // namespace platform
