#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <deque>
#include <string>
#include <vector>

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

bool HasActive() { return s_active.host != nullptr; }

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      word += '"';
      in_word = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

bool SpawnWords(const std::vector<std::string>& words, std::string_view utf8_folder) {
  if (words.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string folder(utf8_folder);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

// The command line names the program and its arguments; no shell reads it, so nothing in it
// but the words themselves reaches the program.
bool SpawnProcess(std::string_view utf8_command_line, std::string_view utf8_folder) {
  return SpawnWords(SplitCommandLine(utf8_command_line), utf8_folder);
}

bool Host::OpenInDesktop(std::string_view utf8_target) {
  return SpawnWords({"xdg-open", std::string(utf8_target)}, {});
}

int Host::AskForm(FormDialog& form) { return form.cancel.empty() ? box::kAnswerOk : box::kAnswerCancel; }

bool IsExecutableFile(std::string_view utf8_path) {
  return access(std::string(utf8_path).c_str(), X_OK) == 0;
}

}  // namespace platform
