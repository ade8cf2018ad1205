#include "system/status.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "platform/host.h"
#include "platform/named_lock.h"
#include "platform/text_codec.h"
#include "text/message.h"

namespace sys {
namespace {

struct Status {
  std::int32_t switches[kSwitchCount] = {1};  // the switches kept here (0, 3-6); 0 starts at 1
  bool cursor_hidden = false;                 // a script hid the cursor and has not shown it
  bool activation_handling = false;           // focus changes are handled (from the first reset on)
};
Status s_status;

// The classic desktop scheme, indices 0-30, in 0x00BBGGRR.
constexpr std::int32_t kClassicColours[] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xD77800, 0xC8D0D4,
};

constexpr int kOverflowSwitch = 3;  // kept by the text module, which reads it

}  // namespace

std::int32_t EngineSwitch(int n) { return n >= 0 && n < kSwitchCount ? s_status.switches[n] : 0; }

void SetEngineSwitch(int n, std::int32_t value) {
  if (n >= 0 && n < kSwitchCount) s_status.switches[n] = value;
  if (n == kOverflowSwitch) text::SetOverflowCheck(value != 0);
}

void HideCursor() {
  if (s_status.cursor_hidden) return;
  s_status.cursor_hidden = true;
  platform::Active().ShowCursor(false);
}

void ShowCursor() {
  if (!s_status.cursor_hidden) return;
  s_status.cursor_hidden = false;
  platform::Active().ShowCursor(true);
}

bool CursorHidden() { return s_status.cursor_hidden; }

bool ActivationHandling() { return s_status.activation_handling; }
void SetActivationHandling(bool on) { s_status.activation_handling = on; }

bool NamedLockHeld(std::string_view sjis_name) {
  platform::NamedLock probe;
  return platform::TakeNamedLock(platform::SjisToUtf8(sjis_name), probe) == platform::LockResult::Held;
}

OsVersion QueryOsVersion() {
  OsVersion version;
  utsname names;
  if (uname(&names) != 0) return version;
  char* rest = names.release;
  version.major = static_cast<std::int32_t>(std::strtol(rest, &rest, 10));
  if (*rest == '.') version.minor = static_cast<std::int32_t>(std::strtol(rest + 1, &rest, 10));
  if (*rest == '.') version.build = static_cast<std::int32_t>(std::strtol(rest + 1, &rest, 10));
  return version;
}

std::int32_t SystemColour(std::int32_t index) {
  constexpr std::int32_t count = static_cast<std::int32_t>(std::size(kClassicColours));
  return index >= 0 && index < count ? kClassicColours[index] : 0;
}

void StatusRuntimeReset() {
  if (s_status.cursor_hidden && platform::HasActive()) ShowCursor();
  s_status.cursor_hidden = false;
  s_status.activation_handling = true;
}

void ResetStatus() {
  s_status = {};
  text::SetOverflowCheck(false);
}

}  // namespace sys
