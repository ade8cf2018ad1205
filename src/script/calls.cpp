// Script calls and the SocStack.
//
// SocStack: 8192 u32 entries and a depth (0-8192). An entry is a return offset or a data word
// pushed by the script. A return offset counts from the first byte of the image it returns
// to: the current image for a call inside one image, the caller's image for a call that adds
// an ImageStack level (script files, libraries, file events).
//
// _call_frame (0x0E8) carries a whole _frame_end instruction (0x0E9) as its operand; the
// subroutine returns onto that inner instruction, which then runs as an instruction of its own:
//
//   offset  width  field
//   0       u16    0x0E8
//   2       u16    length: 4 + the inner instruction's length
//   4       u16    0x0E9
//   6       u16    inner length
//   8       u32    target (offset in the image)
//   12      ...    frame variable (variable expression), frame size (expression), then up to
//                  the inner end argument entries: u8 tag, expression (tag 0: a value that
//                  goes into the frame; tag 1: a variable that receives the frame's result)
//
// Library slots 0-1023 each hold one loaded image or none; a call borrows the slot's image
// for a new level, and leaving that level leaves the library loaded.
#include "script/calls.h"

#include <array>
#include <string>

#include "archive/host_names.h"
#include "archive/loader.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/control.h"
#include "script/messages.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace script {
namespace {

constexpr std::size_t kNameLimit = 259;  // the name buffers hold 260 bytes with the NUL
constexpr std::uint16_t kFrameEnd = 0x0E9;

enum class Registration : std::uint8_t { None, Label, File };

struct Event {
  Registration kind = Registration::None;
  int level = 0;             // label: the ImageStack level whose image holds the label
  std::uint32_t offset = 0;  // label: offset in that image
  std::string file;          // file: the expanded script name
};

struct LibrarySlot {
  ScriptImage image;         // the library's code; its address is stable while loaded
  bool loaded = false;       // the slot holds an image (which may be empty)
};

struct Calls {
  std::array<std::uint32_t, kSocDepth> stack{};      // SocStack entries
  int depth = 0;                                     // entries in use
  std::array<LibrarySlot, kLibrarySlots> libraries;  // library slots
  std::string gosub_name;                            // the script file of the last _gosub_text
  std::string library_name;                          // the file of the last _load_lib
  Event menu;                                        // menu commands, the close button
  Event timer;                                       // fired by the countdown below
  Event input;                                       // fired by the input routing
  Event input_saved;                                 // input registration while suspended
  Event exit;                                        // registered and cleared only
  std::uint32_t last_menu_command = 0;               // _get_menu_command reads it
  std::uint32_t timer_countdown = 0;                 // pre-slice steps until the timer fires
  std::uint32_t timer_reload = 0;                    // the interval: fires every reload + 1
};
Calls s_calls;

struct CallMessages {
  std::string soc_overflow;      // push beyond 8192 entries, pop from an empty stack
  std::string levels;            // a level beyond 255, or _return_text at level 0
  std::string levels_after;      // follows the name as written
  std::string gosub_unreadable;  // follows the expanded name
  std::string so4_unreadable;
  std::string lib_number;        // %d: the slot
  std::string lib_unreadable;    // %s: the expanded name
  std::string lib_empty;
  std::string lib_running;       // %d: the slot, borrowed by a running level
};

const CallMessages& Text() {
  static const CallMessages messages{
      platform::Utf8ToSjis("SocStack が overflow しました"),
      platform::Utf8ToSjis("gosub text の stack が足りません"),
      platform::Utf8ToSjis(" を呼び出しましたが gosub text の stack が足りません"),
      platform::Utf8ToSjis("(so4 file) を _gosub_text しようとしましたが読み込めません"),
      platform::Utf8ToSjis("so4 file が読み込めません"),
      platform::Utf8ToSjis("lib 番号が異常です(%d)"),
      platform::Utf8ToSjis("%s がライブラリーとして読み込めません"),
      platform::Utf8ToSjis("lib が登録されていません"),
      platform::Utf8ToSjis("実行中の lib は解放できません(%d)"),
  };
  return messages;
}

std::string Format(const std::string& format, std::string_view field, std::string_view value) {
  const std::size_t at = format.find(field);
  if (at == std::string::npos) return format;
  std::string out = format.substr(0, at);
  out.append(value).append(format, at + field.size());
  return out;
}

Flow Fail(const std::string& message) {
  base::ErrorBox(message, platform::box::kIconExclamation);
  base::StopProgram();
  return Flow::Stop;
}

Flow Fail2(std::string_view first, const std::string& second) {
  base::ErrorBox2(first, second, platform::box::kIconExclamation);
  base::StopProgram();
  return Flow::Stop;
}

// A script name given to a command, expanded into a name buffer (at most 259 bytes); a
// longer one is marked, so that it does not load as the script its first bytes name.
std::string ExpandScriptName(const char* written) { return ExpandName(written, kNameLimit); }

Event& EventOf(ScriptEvent event) {
  switch (event) {
    case ScriptEvent::Menu:
      return s_calls.menu;
    case ScriptEvent::Timer:
      return s_calls.timer;
    case ScriptEvent::Input:
      return s_calls.input;
    case ScriptEvent::Exit:
      break;
  }
  return s_calls.exit;
}

// The level above the current one, for a call that loads or borrows an image; -1 when all 256
// are in use.
int NextLevel() {
  const int level = CurrentLevel() + 1;
  return level < kImageLevels ? level : -1;
}

// Loads a script file into the level above the current one and makes it current.
bool EnterFileLevel(int level, const std::string& name) {
  if (!LoadScriptImage(name, level)) return false;
  SetCurrentLevel(level);
  SetIp(0);
  return true;
}

Flow ReturnToCaller() {
  std::uint32_t offset = 0;
  if (!SocPop(offset)) return Flow::Stop;
  SetIp(offset);
  return Flow::Continue;
}

Flow ReturnFromLevel() {
  if (CurrentLevel() == 0) return Fail(Text().levels);
  std::uint32_t offset = 0;
  if (!SocPop(offset)) return Flow::Stop;
  LeaveLevel();
  SetIp(offset);
  return Flow::Continue;
}

bool CheckSlot(std::int32_t slot) {
  if (slot >= 0 && slot < kLibrarySlots) return true;
  Fail(Format(Text().lib_number, "%d", std::to_string(slot)));
  return false;
}

// True when a level at or below the current one runs the slot's image.
bool SlotRunning(const LibrarySlot& slot) {
  for (int level = 0; level <= CurrentLevel(); ++level) {
    if (LevelBorrowed(level) && LevelImage(level) == &slot.image) return true;
  }
  return false;
}

void FreeSlot(LibrarySlot& slot) {
  // Levels above the current one are not running but may still point at the image.
  for (int level = CurrentLevel() + 1; level < kImageLevels; ++level) {
    if (LevelBorrowed(level) && LevelImage(level) == &slot.image) ReleaseLevel(level);
  }
  slot = LibrarySlot{};
}

Flow CallAt(std::uint32_t target, std::uint32_t return_offset) {
  if (!SocPush(return_offset)) return Flow::Stop;
  AddExtraSlice();
  SetIp(target);
  return Flow::Continue;
}

// The registration commands: a label or a file name operand, or none.
bool RegisterLabelOperand(ScriptEvent event) {
  const std::uint32_t label = ReadInlineDword();
  if (Faulted()) return false;
  RegisterEventLabel(event, label);
  return true;
}

bool RegisterFileOperand(ScriptEvent event) {
  const char* written = ReadInlineString();
  if (Faulted()) return false;
  RegisterEventFile(event, ExpandScriptName(written));
  return true;
}

Flow ClearWithoutOperands(ScriptEvent event) {
  ClearEvent(event);
  return Flow::Continue;
}

// A command whose one operand names the variable that receives `value`.
Flow StoreIntoOperand(std::int32_t value) {
  const std::int32_t var = EvalVarIndex();
  if (!Faulted()) SetVar(var, value);
  return Flow::Continue;
}

void ClearLabelsAt(int level) {
  for (Event* e : {&s_calls.menu, &s_calls.timer, &s_calls.input, &s_calls.input_saved, &s_calls.exit}) {
    if (e->kind == Registration::Label && e->level == level) *e = Event{};
  }
}

}  // namespace

// --- SocStack ---

int SocDepth() { return s_calls.depth; }

void SetSocDepth(int depth) { s_calls.depth = depth < 0 ? 0 : depth > kSocDepth ? kSocDepth : depth; }

bool SocPush(std::uint32_t value) {
  if (s_calls.depth >= kSocDepth) {
    Fail(Text().soc_overflow);
    return false;
  }
  s_calls.stack[static_cast<std::size_t>(s_calls.depth++)] = value;
  return true;
}

bool SocPop(std::uint32_t& value) {
  if (s_calls.depth <= 0) {
    Fail(Text().soc_overflow);
    return false;
  }
  value = s_calls.stack[static_cast<std::size_t>(--s_calls.depth)];
  return true;
}

void LeaveLevel() {
  const int level = CurrentLevel();
  ClearLabelsAt(level);
  ReleaseLevel(level);
  SetCurrentLevel(level > 0 ? level - 1 : 0);
}

// --- script events ---

void RegisterEventLabel(ScriptEvent event, std::uint32_t offset) {
  Event& e = EventOf(event);
  e = Event{};
  e.kind = Registration::Label;
  e.level = CurrentLevel();
  e.offset = offset;
}

void RegisterEventFile(ScriptEvent event, std::string_view sjis_name) {
  Event& e = EventOf(event);
  e = Event{};
  e.kind = Registration::File;
  // A longer name keeps its last byte, the mark of a name cut short, so it never loads.
  e.file = sjis_name.size() <= kNameLimit ? std::string(sjis_name)
                                          : std::string(sjis_name.substr(0, kNameLimit - 1)) + archive::kCutNameMark;
}

void ClearEvent(ScriptEvent event) { EventOf(event) = Event{}; }
bool EventRegistered(ScriptEvent event) { return EventOf(event).kind != Registration::None; }

void SuspendInputEvent() {
  s_calls.input_saved = s_calls.input;
  s_calls.input = Event{};
}

void ResumeInputEvent() { s_calls.input = s_calls.input_saved; }

EventCall FireEvent(ScriptEvent event) {
  const Event& e = EventOf(event);
  if (e.kind == Registration::None || base::StopRequested()) return EventCall::NotMade;
  const ScriptImage* image = LevelImage(CurrentLevel());
  if (!image) return EventCall::NotMade;
  if (e.kind == Registration::Label) {
    // The label is an offset in the image that registered it, which runs at its level only.
    if (e.level != CurrentLevel()) return EventCall::NotMade;
    if (e.offset > image->size) {
      Fail(Format(Messages().bad_jump, "%d", std::to_string(e.offset)));
      return EventCall::Failed;
    }
    if (!SocPush(Ip())) return EventCall::Failed;
    AddExtraSlice();
    SetIp(e.offset);
  } else {
    if (!SocPush(Ip())) return EventCall::Failed;
    AddExtraSlice();
    const int level = NextLevel();
    if (level < 0) {
      Fail(Text().levels);
      return EventCall::Failed;
    }
    if (!EnterFileLevel(level, e.file)) {
      Fail(Text().so4_unreadable);
      return EventCall::Failed;
    }
  }
  base::StatePush(base::kRunning);
  return EventCall::Made;
}

bool TimerEventStep() {
  // The countdown fires when it stands at 0 and then starts again at the interval: with
  // interval n the event fires on every (n + 1)-th step.
  bool ok = true;
  if (s_calls.timer_countdown == 0) {
    ok = FireEvent(ScriptEvent::Timer) != EventCall::Failed;
    s_calls.timer_countdown = s_calls.timer_reload + 1;
  }
  --s_calls.timer_countdown;
  return ok;
}

bool MenuCommandEvent(std::uint32_t id) {
  s_calls.last_menu_command = id;
  return FireEvent(ScriptEvent::Menu) != EventCall::NotMade;
}

std::uint32_t LastMenuCommand() { return s_calls.last_menu_command; }

void ClearEventRegistrations() {
  s_calls.menu = Event{};
  s_calls.timer = Event{};
  s_calls.input = Event{};
  s_calls.input_saved = Event{};
}

void ResetScriptCalls() {
  s_calls.depth = 0;
  if (s_calls.input.kind == Registration::Label) s_calls.input_saved = Event{};
  // The callers go on to replace the images, so no label registration is kept: the saved
  // input registration's and the exit event's go too.
  for (Event* e : {&s_calls.menu, &s_calls.timer, &s_calls.input, &s_calls.input_saved, &s_calls.exit}) {
    if (e->kind == Registration::Label) *e = Event{};
  }
  base::StateReset();
}

void ReleaseLibraries() {
  for (int level = 0; level < kImageLevels; ++level) {
    if (LevelBorrowed(level)) ReleaseLevel(level);
  }
  for (LibrarySlot& slot : s_calls.libraries) slot = LibrarySlot{};
}

void ResetCalls() {
  ReleaseLibraries();
  s_calls.depth = 0;
  s_calls.gosub_name.clear();
  s_calls.library_name.clear();
  s_calls.menu = s_calls.timer = s_calls.input = s_calls.input_saved = s_calls.exit = Event{};
  s_calls.last_menu_command = 0;
  s_calls.timer_countdown = 0;
  s_calls.timer_reload = 0;
}

namespace cmd {

// _change_so4 name: the script calls are reset and the named file becomes the main script.
Flow _change_so4() {
  const char* written = ReadInlineString();
  if (Faulted()) return Flow::Continue;
  const std::string name = ExpandScriptName(written);
  ResetScriptCalls();
  SetMainScriptName(name);
  return RestartMainScript();
}

// _gosub_text name: calls a script file, loaded into a new level and freed on its return.
Flow _gosub_text() {
  const char* written = ReadInlineString();
  if (Faulted()) return Flow::Continue;
  if (!SocPush(Ip())) return Flow::Stop;
  AddExtraSlice();
  const int level = NextLevel();
  if (level < 0) return Fail2(written, Text().levels_after);
  s_calls.gosub_name = ExpandScriptName(written);
  if (!EnterFileLevel(level, s_calls.gosub_name)) return Fail2(s_calls.gosub_name, Text().gosub_unreadable);
  return Flow::Continue;
}

// _return_text: back from a script file or a library into the caller's image.
Flow _return_text() {
  return ReturnFromLevel();
}

// _set_menu_event label
Flow _set_menu_event() {
  RegisterLabelOperand(ScriptEvent::Menu);
  return Flow::Continue;
}

// _set_menu_event_file name
Flow _set_menu_event_file() {
  RegisterFileOperand(ScriptEvent::Menu);
  return Flow::Continue;
}

// _clear_menu_event
Flow _clear_menu_event() { return ClearWithoutOperands(ScriptEvent::Menu); }

// _set_input_event label / _set_input_event_file name
Flow _set_input_event() {
  RegisterLabelOperand(ScriptEvent::Input);
  return Flow::Continue;
}

Flow _set_input_event_file() {
  RegisterFileOperand(ScriptEvent::Input);
  return Flow::Continue;
}

// _suspend_input_event: the registration is kept aside and the event is off until
// _resume_input_event puts it back.
Flow _suspend_input_event() {
  SuspendInputEvent();
  return Flow::Continue;
}

Flow _resume_input_event() {
  ResumeInputEvent();
  return Flow::Continue;
}

// _get_menu_command var: the identifier of the last menu command (0xFFFE close, 0xFFFD
// maximise).
Flow _get_menu_command() { return StoreIntoOperand(static_cast<std::int32_t>(s_calls.last_menu_command)); }

// _return_event: back from a label event; the interrupted state returns.
Flow _return_event() {
  if (ReturnToCaller() == Flow::Stop) return Flow::Stop;
  base::StatePop();
  return Flow::Yield;
}

// _return_text_event: back from a file event.
Flow _return_text_event() {
  if (ReturnFromLevel() == Flow::Stop) return Flow::Stop;
  base::StatePop();
  return Flow::Yield;
}

// _set_exit_event label
Flow _set_exit_event() {
  RegisterLabelOperand(ScriptEvent::Exit);
  return Flow::Continue;
}

// _set_exit_event_file name
Flow _set_exit_event_file() {
  RegisterFileOperand(ScriptEvent::Exit);
  return Flow::Continue;
}

// _clear_exit_event
Flow _clear_exit_event() { return ClearWithoutOperands(ScriptEvent::Exit); }

// _get_exit_reason var: always 0; nothing fires the exit event.
Flow _get_exit_reason() { return StoreIntoOperand(0); }

// _set_timer_event label: the countdown starts again.
Flow _set_timer_event() {
  if (RegisterLabelOperand(ScriptEvent::Timer)) s_calls.timer_countdown = s_calls.timer_reload + 1;
  return Flow::Continue;
}

// _set_timer_event_file name: the countdown starts again.
Flow _set_timer_event_file() {
  if (RegisterFileOperand(ScriptEvent::Timer)) s_calls.timer_countdown = s_calls.timer_reload + 1;
  return Flow::Continue;
}

// _clear_timer_event
Flow _clear_timer_event() { return ClearWithoutOperands(ScriptEvent::Timer); }

// _set_timer_interval n: the timer event fires every n + 1 ticks.
Flow _set_timer_interval() {
  const std::int32_t n = EvalValue();
  if (Faulted()) return Flow::Continue;
  s_calls.timer_reload = static_cast<std::uint32_t>(n);
  s_calls.timer_countdown = s_calls.timer_reload + 1;
  return Flow::Continue;
}

// _return_text_drop n: back from a file event, dropping n states.
Flow _return_text_drop() {
  const std::int32_t n = EvalValue();
  if (Faulted()) return Flow::Continue;
  if (ReturnFromLevel() == Flow::Stop) return Flow::Stop;
  base::StateDrop(n);
  return Flow::Yield;
}

// _call_frame: fills the argument frame below the frame variable's value, lowers the frame
// variable by the frame size and calls the target; the return lands on the inner _frame_end.
Flow _call_frame() {
  const std::uint32_t inner = Ip();
  const std::uint32_t inner_head = ReadImageDword(inner);
  const std::uint32_t inner_end = inner + (inner_head >> 16);
  if (Faulted()) return Flow::Continue;
  if ((inner_head & 0xFFFF) != kFrameEnd || (inner_head >> 16) < 4 || inner_end > InstructionEnd()) {
    Fault(Messages().bad_instruction);
    return Flow::Continue;
  }
  SetIp(inner + 4);
  const std::uint32_t target = ReadInlineDword();
  const std::int32_t frame_var = EvalVarIndex();
  const std::int32_t size = EvalValue();
  if (Faulted()) return Flow::Continue;
  const std::int32_t top = GetVar(frame_var);
  std::int64_t slot = top;
  while (Ip() < inner_end) {
    const std::uint8_t tag = ReadInlineByte();
    std::int32_t value = 0;
    if (tag == 0) {
      value = EvalValue();
    } else if (tag == 1) {
      value = GetVar(EvalVarIndex());
    } else {
      Fault(Messages().bad_instruction);
    }
    if (Faulted()) return Flow::Continue;
    SetVar(slot--, value);
  }
  SetVar(frame_var, static_cast<std::int32_t>(static_cast<std::uint32_t>(top) - static_cast<std::uint32_t>(size)));
  return CallAt(target, inner);
}

// _frame_end: the frame variable goes back up by the frame size; value arguments are evaluated
// again, result variables receive the word at the frame position the subroutine ended with.
Flow _frame_end() {
  ReadInlineDword();
  const std::int32_t frame_var = EvalVarIndex();
  const std::int32_t size = EvalValue();
  if (Faulted()) return Flow::Continue;
  const std::int32_t top = GetVar(frame_var);
  SetVar(frame_var, static_cast<std::int32_t>(static_cast<std::uint32_t>(top) + static_cast<std::uint32_t>(size)));
  const std::uint32_t end = InstructionEnd();
  while (Ip() < end) {
    const std::uint8_t tag = ReadInlineByte();
    if (tag == 0) {
      EvalValue();
    } else if (tag == 1) {
      const std::int32_t var = EvalVarIndex();
      if (!Faulted()) SetVar(var, GetVar(top));
    } else {
      Fault(Messages().bad_instruction);
    }
    if (Faulted()) return Flow::Continue;
  }
  return Flow::Continue;
}

// _return_drop n: back from a label event, dropping n states.
Flow _return_drop() {
  const std::int32_t n = EvalValue();
  if (Faulted()) return Flow::Continue;
  if (ReturnToCaller() == Flow::Stop) return Flow::Stop;
  base::StateDrop(n);
  return Flow::Yield;
}

// _push value
Flow _push() {
  const std::int32_t value = EvalValue();
  if (Faulted()) return Flow::Continue;
  return SocPush(static_cast<std::uint32_t>(value)) ? Flow::Continue : Flow::Stop;
}

// _pop var
Flow _pop() {
  const std::int32_t var = EvalVarIndex();
  if (Faulted()) return Flow::Continue;
  std::uint32_t value = 0;
  if (!SocPop(value)) return Flow::Stop;
  SetVar(var, static_cast<std::int32_t>(value));
  return Flow::Continue;
}

// _push_range a b: pushes the variables from the lower index up to the higher one.
Flow _push_range() {
  const std::int32_t a = EvalVarIndex();
  const std::int32_t b = EvalVarIndex();
  if (Faulted()) return Flow::Continue;
  const std::int64_t low = a < b ? a : b;
  const std::int64_t high = a < b ? b : a;
  for (std::int64_t v = low; v <= high; ++v) {
    if (!SocPush(static_cast<std::uint32_t>(GetVar(v)))) return Flow::Stop;
  }
  return Flow::Continue;
}

// _pop_range a b: pops into the variables from the higher index down to the lower one.
Flow _pop_range() {
  const std::int32_t a = EvalVarIndex();
  const std::int32_t b = EvalVarIndex();
  if (Faulted()) return Flow::Continue;
  const std::int64_t low = a < b ? a : b;
  const std::int64_t high = a < b ? b : a;
  for (std::int64_t v = high; v >= low; --v) {
    std::uint32_t value = 0;
    if (!SocPop(value)) return Flow::Stop;
    SetVar(v, static_cast<std::int32_t>(value));
  }
  return Flow::Continue;
}

// _gosub label
Flow _gosub() {
  const std::uint32_t target = ReadInlineDword();
  if (Faulted()) return Flow::Continue;
  return CallAt(target, Ip());
}

// _return
Flow _return() {
  return ReturnToCaller();
}

// _gosub_value offset
Flow _gosub_value() {
  const std::int32_t target = EvalValue();
  if (Faulted()) return Flow::Continue;
  return CallAt(static_cast<std::uint32_t>(target), Ip());
}

// _on_gosub n, labels...: calls entry n of the table; the call returns behind the table.
Flow _on_gosub() {
  const std::int32_t n = EvalValue();
  std::uint32_t target = 0;
  if (Faulted() || !ReadTableEntry(n, target)) return Flow::Continue;
  return CallAt(target, InstructionEnd());
}

// _on_gosub_text n, name offsets...: calls the script file named by the string at entry n.
Flow _on_gosub_text() {
  const std::int32_t n = EvalValue();
  std::uint32_t entry = 0;
  if (Faulted() || !ReadTableEntry(n, entry)) return Flow::Continue;
  if (!SocPush(InstructionEnd())) return Flow::Stop;
  SetIp(entry);
  const char* written = ReadInlineString();
  if (Faulted()) return Flow::Continue;
  AddExtraSlice();
  const int level = NextLevel();
  if (level < 0) return Fail(Text().levels);
  s_calls.gosub_name = ExpandScriptName(written);
  if (!EnterFileLevel(level, s_calls.gosub_name)) return Fail(Text().so4_unreadable);
  return Flow::Continue;
}

// _call_lib slot: runs the slot's library image in a new level.
Flow _call_lib() {
  const std::int32_t n = EvalValue();
  if (Faulted()) return Flow::Continue;
  if (!CheckSlot(n)) return Flow::Stop;
  const int level = NextLevel();
  if (level < 0) return Fail(Text().levels);
  if (!SocPush(Ip())) return Flow::Stop;
  LibrarySlot& slot = s_calls.libraries[static_cast<std::size_t>(n)];
  if (!slot.loaded) return Fail(Text().lib_empty);
  BorrowLevelImage(level, &slot.image);
  AddExtraSlice();
  SetCurrentLevel(level);
  SetIp(0);
  return Flow::Continue;
}

// _lib_loaded var slot: 1 when the slot holds an image.
Flow _lib_loaded() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t n = EvalValue();
  if (Faulted()) return Flow::Continue;
  if (!CheckSlot(n)) return Flow::Stop;
  SetVar(var, s_calls.libraries[static_cast<std::size_t>(n)].loaded ? 1 : 0);
  return Flow::Continue;
}

// _load_lib slot name: the slot's image is replaced by the named file.
Flow _load_lib() {
  const std::int32_t n = EvalValue();
  const char* written = ReadInlineString();
  if (Faulted()) return Flow::Continue;
  if (!CheckSlot(n)) return Flow::Stop;
  LibrarySlot& slot = s_calls.libraries[static_cast<std::size_t>(n)];
  // A level that runs the image would be left on released memory.
  if (SlotRunning(slot)) return Fail(Format(Text().lib_running, "%d", std::to_string(n)));
  s_calls.library_name = ExpandScriptName(written);
  FreeSlot(slot);
  archive::FileBuffer buffer;
  if (!archive::LoadFileToBuffer(s_calls.library_name, buffer, archive::kLoadContainer)) {
    return Fail(Format(Text().lib_unreadable, "%s", s_calls.library_name));
  }
  ScriptImage image;
  image.bytes = std::move(buffer.bytes);
  image.size = buffer.size;
  slot.image = std::move(image);
  slot.loaded = true;
  return Flow::Continue;
}

// _free_lib slot: the slot's image is freed (nothing when it is empty).
Flow _free_lib() {
  const std::int32_t n = EvalValue();
  if (Faulted()) return Flow::Continue;
  if (!CheckSlot(n)) return Flow::Stop;
  LibrarySlot& slot = s_calls.libraries[static_cast<std::size_t>(n)];
  if (SlotRunning(slot)) return Fail(Format(Text().lib_running, "%d", std::to_string(n)));
  FreeSlot(slot);
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace script
