// Message boxes, the interpreter-state stack and the orderly stop.
#include "base/error.h"

#include <array>
#include <cstdio>
#include <string>

#include "base/config.h"
#include "platform/host.h"
#include "platform/text_codec.h"

namespace base {
namespace {

struct Errors {
  std::array<std::uint32_t, kStateDepth> states{};  // entry 0 is always 0 (running)
  int depth = 0;                  // entries above entry 0 in use, 0-15
  bool stop_requested = false;    // StopProgram ran; the loop ends after this tick
  bool quitting = false;          // focus changes no longer switch display modes
  std::uint32_t wait_deadline = 0;  // the clock value that ends the timed wait (state 4)
  bool release_seen = false;      // release-wait history: a tick saw nothing held
  bool cleaned_up = false;        // frame::CleanUp has released everything
  NameSource script_name = nullptr;  // gives the main script's name for the boxes: the
                                     // script machine's, so ResetErrors leaves it
};
Errors s_errors;

// The composed text of a box must fit this buffer (the engine's messages are far shorter).
constexpr std::size_t kComposeLimit = 32 * 1024;

}  // namespace

int MessageBox(std::string_view sjis_text, std::string_view sjis_caption, int flags) {
  const std::string text = platform::SjisToUtf8(sjis_text);
  std::fprintf(stderr, "box %d: %s\n", flags, text.c_str());
  std::fflush(stderr);
  return platform::Active().AskBox(text, platform::SjisToUtf8(sjis_caption), flags);
}

int ErrorBox2(std::string_view first, std::string_view second, int flags) {
  StatePush(kModal);
  std::string composed;
  composed.reserve(first.size() + second.size() + 270);
  const std::string_view script = s_errors.script_name ? s_errors.script_name() : std::string_view();
  composed.append(first).append(second).append(" (").append(script).append(")");
  if (composed.size() >= kComposeLimit) composed.resize(kComposeLimit - 1);
  const int answer = MessageBox(composed, GetConfig().title(), flags);
  StatePop();
  return answer;
}

int ErrorBox(std::string_view sjis_text, int flags) { return ErrorBox2(sjis_text, {}, flags); }

void SetScriptNameSource(NameSource source) { s_errors.script_name = source; }

void StopProgram() {
  // Debug windows record their positions here once they exist.
  s_errors.quitting = true;
  s_errors.stop_requested = true;
}

bool StopRequested() { return s_errors.stop_requested; }
bool Quitting() { return s_errors.quitting; }

bool BeginCleanUp() {
  if (s_errors.cleaned_up) return false;
  s_errors.cleaned_up = true;
  return true;
}

int StatePush(std::uint32_t state) {
  // The engine never nests deeper than 15 states; a deeper push keeps the top entry.
  if (s_errors.depth < kStateDepth - 1) ++s_errors.depth;
  s_errors.states[static_cast<std::size_t>(s_errors.depth)] = state;
  return s_errors.depth;
}

std::uint32_t StatePop() {
  if (s_errors.depth > 0) --s_errors.depth;
  return CurrentState();
}

void StateDrop(int count) {
  s_errors.depth = count >= s_errors.depth ? 0 : s_errors.depth - count;
}

void StateReset() {
  s_errors.depth = 0;
  s_errors.states[0] = 0;
}

std::uint32_t CurrentState() { return s_errors.states[static_cast<std::size_t>(s_errors.depth)]; }
int StateDepthNow() { return s_errors.depth; }

void SetWaitDeadline(std::uint32_t clock) { s_errors.wait_deadline = clock; }
std::uint32_t WaitDeadline() { return s_errors.wait_deadline; }

void ClearReleaseHistory() { s_errors.release_seen = false; }
void NoteReleaseSeen() { s_errors.release_seen = true; }
bool ReleaseSeen() { return s_errors.release_seen; }

void WaitForRelease(std::initializer_list<int> keys) {
  platform::Host& host = platform::Active();
  const auto held = [&] {
    for (const int key : keys) {
      if (host.KeyState(key) & 0x8000) return true;
    }
    return false;
  };
  const std::uint32_t give_up = host.Millis() + 10000;
  while (held() && static_cast<std::int32_t>(host.Millis() - give_up) < 0) host.WaitUntil(host.Millis() + 10);
}

void SettleAfterDialog() {
  WaitForRelease({platform::Active().ButtonsSwapped() ? 2 : 1});
  ClearReleaseHistory();
  platform::DiscardPendingInput();
  StatePush(kReleaseWait);
}

void ResetErrors() {
  const NameSource script_name = s_errors.script_name;
  s_errors = {};
  s_errors.script_name = script_name;
}

bool AskRetry(std::string_view sjis_text) {
  return ErrorBox(sjis_text, platform::box::kIconExclamation | platform::box::kRetryCancel) == platform::box::kAnswerRetry;
}

bool AskRetry(std::string_view first, std::string_view second) {
  return ErrorBox2(first, second, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
         platform::box::kAnswerRetry;
}

}  // namespace base
