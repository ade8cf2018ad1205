// The system status library (0x0E2) and the system/mouse library (0x0E5): engine switches,
// facts about the program and the machine, the saved script position, the cursor, the main
// window's focus, named locks, keys and the free disk space. The dispatcher has read the
// sub-command number when a member runs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/folders.h"
#include "base/config.h"
#include "base/error.h"
#include "frame/app.h"
#include "frame/startup.h"
#include "platform/disk.h"
#include "platform/host.h"
#include "script/calls.h"
#include "script/core_queries.h"
#include "script/machine.h"
#include "script/strings.h"
#include "script/variables.h"
#include "sound/pcm.h"
#include "system/commands.h"
#include "system/messages.h"
#include "system/status.h"

namespace sys {
namespace {

using script::Flow;

constexpr int kPromptFlags = platform::box::kIconExclamation | platform::box::kRetryCancel;  // 53

// The switches the sound module keeps; the others are the status module's.
std::int32_t ReadSwitch(int n) {
  switch (n) {
    case 1: return sound::Flag32k();
    case 2: return sound::Flag22k();
    case 7: return sound::StopInBackground();
    case 8: return sound::CooperativeLevel();
    case 9: return sound::NoiseWait();
    default: return EngineSwitch(n);
  }
}

void WriteSwitch(int n, std::int32_t value) {
  switch (n) {
    case 1: sound::SetFlag32k(value); break;
    case 2: sound::SetFlag22k(value); break;
    case 7: sound::SetStopInBackground(value); break;
    case 8: sound::SetCooperativeLevel(value); break;
    case 9: sound::SetNoiseWait(value); break;
    default: SetEngineSwitch(n, value); break;
  }
}

// Copies `text` into string variable s (its 256 bytes: at most 255 and the terminator; a
// double-byte character is never cut in two).
void StoreString(std::int32_t s, std::string_view text, std::int64_t offset = 0) {
  std::size_t n = 0;
  constexpr std::size_t kMax = script::kStringBytes - 1;
  while (n < text.size() && n < kMax) {
    const std::size_t step = script::IsLeadByte(static_cast<std::uint8_t>(text[n])) ? 2 : 1;
    if (n + step > kMax || n + step > text.size()) break;
    n += step;
  }
  const std::int64_t pos = script::TextPosition(s, offset);
  script::WriteText(pos, text.substr(0, n));
  script::SetTextByte(pos + static_cast<std::int64_t>(n), 0);
}

Flow StoreStringOperand(std::string_view text) {
  StoreString(script::EvalValue(), text);
  return Flow::Continue;
}

// Keys 1 and 2 are the confirm button and the other one, whichever way the buttons lie.
int PhysicalKey(platform::Host& host, int key) {
  if ((key == 1 || key == 2) && host.ButtonsSwapped()) return 3 - key;
  return key;
}

bool IsMouseButton(int key) { return key == 1 || key == 2 || key == 4; }

bool CursorInMainClient(platform::Host& host) {
  std::int32_t x = 0, y = 0;
  host.CursorPos(x, y);
  const platform::Rect client = host.ClientRect(0);
  return x >= client.x && y >= client.y && x < client.x + client.w && y < client.y + client.h;
}

// var ← 1 when any listed key is down; the operands after the first hit are not read.
Flow KeysDown(bool only_in_window) {
  const std::int32_t var = script::EvalVarIndex();
  platform::Host& host = platform::Active();
  const bool counts = !only_in_window || frame::ProgramActive();
  std::int32_t down = 0;
  while (!script::AtInstructionEnd() && !script::Faulted()) {
    const int key = script::EvalValue();
    if (!counts) continue;
    if (only_in_window && IsMouseButton(key) && !CursorInMainClient(host)) continue;
    if (host.KeyState(PhysicalKey(host, key)) & 0x8000) {
      down = 1;
      script::SetIp(script::InstructionEnd());
      break;
    }
  }
  script::SetVar(var, down);
  return Flow::Continue;
}

}  // namespace

namespace cmd {

// --- system status library (0x0E2) ---

// var, n: switch n (0-9); other numbers leave var as it is.
Flow _get_switch() {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t n = script::EvalValue();
  if (n >= 0 && n < kSwitchCount) script::SetVar(var, ReadSwitch(n));
  return Flow::Continue;
}

// n, value: switch n ← value; other numbers do nothing.
Flow _set_switch() {
  const std::int32_t n = script::EvalValue();
  const std::int32_t value = script::EvalValue();
  if (n >= 0 && n < kSwitchCount) WriteSwitch(n, value);
  return Flow::Continue;
}

// string number: the game's title, the install folder, the disc folder, the executable's
// name without folder and extension, its full path.
Flow _get_title() { return StoreStringOperand(base::GetConfig().title()); }
Flow _get_install_dir() { return StoreStringOperand(archive::GetFolders().install); }
Flow _get_disc_dir() { return StoreStringOperand(archive::GetFolders().disc); }
Flow _get_exe_name() { return StoreStringOperand(archive::GetFolders().exe_base); }
Flow _get_exe_path() { return StoreStringOperand(archive::GetFolders().exe_path); }

// var: fast mode (1 or 0).
Flow _get_fast_mode() {
  script::SetVar(script::EvalVarIndex(), script::FastMode() ? 1 : 0);
  return Flow::Continue;
}

// value: the extra-slice credit grows by it (and never goes below 0).
Flow _add_slice_credit() {
  const std::int64_t credit = std::int64_t{script::ExtraSlices()} + script::EvalValue();
  script::SetExtraSlices(static_cast<std::int32_t>(std::clamp<std::int64_t>(credit, 0, INT32_MAX)));
  return Flow::Continue;
}

// var: the extra-slice credit.
Flow _get_slice_credit() {
  script::SetVar(script::EvalVarIndex(), script::ExtraSlices());
  return Flow::Continue;
}

// var: 1 while the program has the input focus.
Flow _get_active() {
  script::SetVar(script::EvalVarIndex(), frame::ProgramActive() ? 1 : 0);
  return Flow::Continue;
}

// var ×4: major and minor version, build number and platform id of the system.
Flow _get_os_version() {
  std::int32_t vars[4];
  for (std::int32_t& v : vars) v = script::EvalVarIndex();
  const OsVersion version = QueryOsVersion();
  script::SetVar(vars[0], version.major);
  script::SetVar(vars[1], version.minor);
  script::SetVar(vars[2], version.build);
  script::SetVar(vars[3], version.platform);
  return Flow::Continue;
}

// string number, byte offset: the system's service-pack text, which is empty here.
Flow _get_os_csd() {
  const std::int32_t s = script::EvalValue();
  const std::int32_t offset = script::EvalValue();
  script::SetTextByte(script::TextPosition(s, offset), 0);
  return Flow::Continue;
}

// var: variables var, var + 1, var + 2 ← the SocStack depth, the image level and the offset
// after this instruction.
Flow _save_script_pos() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, script::SocDepth());
  script::SetVar(std::int64_t{var} + 1, script::CurrentLevel());
  script::SetVar(std::int64_t{var} + 2, static_cast<std::int32_t>(script::InstructionEnd()));
  return Flow::Continue;
}

// var: back to a position _save_script_pos kept: the SocStack depth, then the levels above
// the saved one are left (their images freed, borrowed ones only cleared), then the jump.
Flow _restore_script_pos() {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t depth = script::GetVar(var);
  const std::int32_t level = std::max(script::GetVar(std::int64_t{var} + 1), 0);
  const std::int32_t offset = script::GetVar(std::int64_t{var} + 2);
  script::SetSocDepth(depth);
  while (script::CurrentLevel() > level) script::LeaveLevel();
  script::SetIp(static_cast<std::uint32_t>(offset));
  return Flow::Continue;
}

// --- system/mouse library (0x0E5) ---

Flow _cursor_show() {
  ShowCursor();
  return Flow::Continue;
}

Flow _cursor_hide() {
  HideCursor();
  return Flow::Continue;
}

// The main window to the top, with the input focus.
Flow _window_to_front() {
  platform::Active().RaiseDisplay(0);
  return Flow::Continue;
}

// value: focus changes of the main window are handled (nonzero) or ignored (0).
Flow _set_activation_handling() {
  SetActivationHandling(script::EvalValue() != 0);
  return Flow::Continue;
}

// value: the program's active flag.
Flow _set_active() {
  frame::SetProgramActive(script::EvalValue() != 0);
  return Flow::Continue;
}

// var, index: the system colour (0x00BBGGRR).
Flow _get_sys_color() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, SystemColour(script::EvalValue()));
  return Flow::Continue;
}

// var, name: 1 when a lock of that name is held (by anyone), else 0; none is kept.
Flow _mutex_exists() {
  const std::int32_t var = script::EvalVarIndex();
  const std::string name(script::ReadTextOperand(0));
  script::SetVar(var, NamedLockHeld(name) ? 1 : 0);
  return Flow::Continue;
}

// var, name: the program's own lock gives up its name and takes this one; var ← 1 when the
// name was held already (then no lock is kept), else 0.
Flow _mutex_own() {
  const std::int32_t var = script::EvalVarIndex();
  const std::string name(script::ReadTextOperand(0));
  bool existed = false;
  frame::ReplaceInstanceLock(name, existed);
  script::SetVar(var, existed ? 1 : 0);
  return Flow::Continue;
}

// var, key…: 1 when any of the keys is down.
Flow _key_down() { return KeysDown(false); }
// var, key…: as _key_down, but 0 while the program is in the background, and mouse buttons
// count only over the main window's client area.
Flow _key_down_in_window() { return KeysDown(true); }

// path, var low, var high, divisor: the free bytes of the path's disk divided by the
// divisor (0 counts as 1), as two 32-bit halves.
Flow _disk_free() {
  const std::string path(script::ReadTextOperand(0));
  const std::int32_t var_low = script::EvalVarIndex();
  const std::int32_t var_high = script::EvalVarIndex();
  const std::int64_t divisor = script::EvalValue();
  platform::DiskSpace space;
  const auto query = [&] {
    return script::DriveOfPath(path) == 'C' && platform::QueryDiskSpace(script::DriveRootFolder(), space);
  };
  while (!query()) {
    if (base::ErrorBox(Messages().disk_free_failed, kPromptFlags) != platform::box::kAnswerRetry) {
      base::StopProgram();
      return Flow::Stop;
    }
  }
  const std::uint64_t free_bytes = space.free_blocks * space.block_bytes;
  const std::int64_t bytes = static_cast<std::int64_t>(std::min<std::uint64_t>(free_bytes, INT64_MAX));
  const std::int64_t quotient = divisor == 0 ? bytes : bytes / divisor;
  const auto bits = static_cast<std::uint64_t>(quotient);
  script::SetVar(var_low, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
  script::SetVar(var_high, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace sys
