// The script machine: image stack, registers, operand readers and the instruction loop.
#include "script/machine.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/loader.h"
#include "frame/error.h"
#include "graphics/blit.h"
#include "platform/host.h"
#include "script/catalogue.h"
#include "script/messages.h"
#include "script/variables.h"

namespace script {
namespace {

struct Level {
  ScriptImage owned;              // the image this level loaded (borrowed == false)
  ScriptImage* image = nullptr;   // the image executing at this level, or none
  bool borrowed = false;          // true: the image belongs to the library table
};

struct Machine {
  std::array<Level, kImageLevels> levels;  // the ImageStack; level 0 holds the main script
  int level = 0;                  // current level
  ScriptImage* image = nullptr;   // the current level's image, cached for the loop
  std::uint32_t ip = 0;           // offset of the next byte to execute in the current image
  std::uint32_t start = 0;        // offset of the instruction being executed
  std::uint16_t opcode = 0;       // of that instruction, stored before dispatch
  std::uint16_t length = 0;       // its length field, stored before dispatch
  std::int32_t extra_slices = 0;  // credit for immediate extra slices, never below 0
  bool fast_mode = false;         // run slices back to back
  bool faulted = false;           // the current instruction read outside its image
  std::string fault_message;      // the first fault's Shift-JIS format text
  std::string main_script;        // the main script's name, at most 259 bytes
};
Machine s_machine;

// Instructions between two looks at the clock; a slice may overrun by a fraction of this.
constexpr std::uint64_t kDeadlineStride = 256;

std::uint32_t Size() { return s_machine.image ? s_machine.image->size : 0; }
std::uint8_t* Base() { return s_machine.image ? s_machine.image->bytes.data() : nullptr; }

std::uint32_t LoadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// True when `count` bytes from the instruction pointer lie inside the image.
bool Fits(std::uint32_t count) {
  if (std::uint64_t{s_machine.ip} + count <= Size()) return true;
  Fault(Messages().bad_instruction);
  return false;
}

std::string FormatOffset(const std::string& format, std::int64_t value) {
  std::string out;
  const std::size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  out = format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
  return out;
}

// Shows the remembered fault and stops the program in order.
Flow ReportFault() {
  frame::ErrorBox(FormatOffset(s_machine.fault_message, s_machine.start), platform::box::kIconExclamation);
  s_machine.faulted = false;
  frame::StopProgram();
  return Flow::Stop;
}

void SelectLevel(int level) {
  s_machine.level = level;
  s_machine.image = s_machine.levels[static_cast<std::size_t>(level)].image;
}

}  // namespace

ScriptImage MakeImage(const std::uint8_t* content, std::size_t size) {
  ScriptImage image;
  image.bytes.assign(size + kSpareBytes, 0);
  if (size > 0) std::memcpy(image.bytes.data(), content, size);
  image.size = static_cast<std::uint32_t>(size);
  return image;
}

// --- image stack ---

void SetLevelImage(int level, ScriptImage&& image) {
  Level& l = s_machine.levels[static_cast<std::size_t>(level)];
  l.owned = std::move(image);
  l.image = &l.owned;
  l.borrowed = false;
  if (level == s_machine.level) s_machine.image = l.image;
}

void BorrowLevelImage(int level, ScriptImage* image) {
  Level& l = s_machine.levels[static_cast<std::size_t>(level)];
  l.owned = {};
  l.image = image;
  l.borrowed = true;
  if (level == s_machine.level) s_machine.image = l.image;
}

void ReleaseLevel(int level) {
  Level& l = s_machine.levels[static_cast<std::size_t>(level)];
  l = Level{};
  if (level == s_machine.level) s_machine.image = nullptr;
}

bool LevelBorrowed(int level) { return s_machine.levels[static_cast<std::size_t>(level)].borrowed; }
const ScriptImage* LevelImage(int level) { return s_machine.levels[static_cast<std::size_t>(level)].image; }
int CurrentLevel() { return s_machine.level; }
void SetCurrentLevel(int level) { SelectLevel(level & 0xFF); }

bool LoadScriptImage(std::string_view name, int level) {
  archive::FileBuffer buffer;
  if (!archive::LoadFileToBuffer(name, buffer, 0)) return false;
  ScriptImage image;
  image.bytes = std::move(buffer.bytes);
  image.size = buffer.size;
  SetLevelImage(level, std::move(image));
  return true;
}

Flow RestartMainScript() {
  for (int level = 0; level < kImageLevels; ++level) {
    if (!LevelBorrowed(level)) ReleaseLevel(level);
  }
  SelectLevel(0);
  if (!LoadScriptImage(s_machine.main_script, 0)) {
    frame::ErrorBox2(s_machine.main_script, Messages().cannot_load_script, platform::box::kIconExclamation);
    frame::StopProgram();
    return Flow::Stop;
  }
  SelectLevel(0);
  s_machine.ip = 0;
  return Flow::Continue;
}

std::string_view MainScriptName() { return s_machine.main_script; }
void SetMainScriptName(std::string_view name) { s_machine.main_script = std::string(name.substr(0, 259)); }

// --- registers ---

std::uint32_t Ip() { return s_machine.ip; }

void SetIp(std::uint32_t offset) {
  if (offset > Size()) {
    Fault(Messages().bad_jump);
    return;
  }
  s_machine.ip = offset;
}

std::uint32_t InstructionStart() { return s_machine.start; }
std::uint32_t InstructionEnd() { return s_machine.start + s_machine.length; }
std::uint16_t CurrentOpcode() { return s_machine.opcode; }
std::uint16_t CurrentLength() { return s_machine.length; }
bool AtInstructionEnd() { return s_machine.ip >= InstructionEnd(); }
void StepOverHead() { s_machine.ip = s_machine.start + 4; }
void AddExtraSlice() { ++s_machine.extra_slices; }
std::int32_t ExtraSlices() { return s_machine.extra_slices; }
void SetExtraSlices(std::int32_t credit) { s_machine.extra_slices = credit < 0 ? 0 : credit; }
bool FastMode() { return s_machine.fast_mode; }
void SetFastMode(bool on) { s_machine.fast_mode = on; }

void Fault(std::string_view sjis_message) {
  if (s_machine.faulted) return;
  s_machine.faulted = true;
  s_machine.fault_message = std::string(sjis_message);
}

bool Faulted() { return s_machine.faulted; }

// --- operand readers ---

namespace {
EvalResult EvalHere() {
  const std::uint8_t* base = Base();
  if (s_machine.ip >= Size()) {
    Fault(Messages().bad_expression);
    return {};
  }
  EvalResult r = Evaluate(base + s_machine.ip, base + Size());
  if (!r.ok) {
    Fault(Messages().bad_expression);
    s_machine.ip = Size();
    return {};
  }
  s_machine.ip += r.used;
  return r;
}
}  // namespace

std::int32_t EvalValue() { return EvalHere().value; }
std::int32_t EvalVarIndex() { return EvalHere().index; }

const char* ReadInlineString() {
  const std::uint32_t size = Size();
  if (s_machine.ip >= size) {
    Fault(Messages().bad_instruction);
    return "";
  }
  const char* text = reinterpret_cast<const char*>(Base() + s_machine.ip);
  const void* nul = std::memchr(text, 0, size - s_machine.ip);
  if (!nul) {
    Fault(Messages().bad_instruction);
    s_machine.ip = size;
    return "";
  }
  s_machine.ip += static_cast<std::uint32_t>(static_cast<const char*>(nul) - text) + 1;
  return text;
}

std::uint32_t ReadInlineDword() {
  if (!Fits(4)) return 0;
  const std::uint32_t v = LoadLe32(Base() + s_machine.ip);
  s_machine.ip += 4;
  return v;
}

std::uint8_t ReadInlineByte() {
  if (!Fits(1)) return 0;
  return Base()[s_machine.ip++];
}

void WriteInlineDword(std::uint32_t value) {
  if (!Fits(4)) return;
  WriteImageDword(s_machine.ip, value);
  s_machine.ip += 4;
}

void WriteInlineByte(std::uint8_t value) {
  if (!Fits(1)) return;
  Base()[s_machine.ip++] = value;
}

std::uint32_t ReadImageDword(std::uint32_t offset) {
  if (std::uint64_t{offset} + 4 > Size()) {
    Fault(Messages().bad_instruction);
    return 0;
  }
  return LoadLe32(Base() + offset);
}

void WriteImageDword(std::uint32_t offset, std::uint32_t value) {
  if (std::uint64_t{offset} + 4 > Size()) {
    Fault(Messages().bad_instruction);
    return;
  }
  std::uint8_t* p = Base() + offset;
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint8_t ReadImageByte(std::uint32_t offset) {
  if (offset >= Size()) {
    Fault(Messages().bad_instruction);
    return 0;
  }
  return Base()[offset];
}

void WriteImageByte(std::uint32_t offset, std::uint8_t value) {
  if (offset >= Size()) {
    Fault(Messages().bad_instruction);
    return;
  }
  Base()[offset] = value;
}

// --- the loop ---

Flow RunSlice(std::uint32_t deadline) {
  platform::Host& host = platform::Active();
  std::uint64_t executed = 0;
  for (;;) {
    const std::uint32_t size = Size();
    const std::uint32_t ip = s_machine.ip;
    if (ip == size && s_machine.image) {
      // Falling off the end meets the zero spare bytes: opcode 0, the end of the script.
      s_machine.start = ip;
      s_machine.opcode = 0;
      s_machine.length = 4;
      return cmd::_end();
    }
    if (!s_machine.image || std::uint64_t{ip} + 4 > size) {
      s_machine.start = ip;
      Fault(Messages().bad_instruction);
      return ReportFault();
    }
    const std::uint8_t* head = Base() + ip;
    s_machine.start = ip;
    s_machine.opcode = static_cast<std::uint16_t>(head[0] | head[1] << 8);
    s_machine.length = static_cast<std::uint16_t>(head[2] | head[3] << 8);
    if (s_machine.length < 4 || std::uint64_t{ip} + s_machine.length > size) {
      Fault(Messages().bad_instruction);
      return ReportFault();
    }
    if (s_machine.opcode >= 0x1000) {
      s_machine.ip = ip + s_machine.length;
    } else {
      const Flow result = CommandHandler(s_machine.opcode)();
      if (s_machine.extra_slices > 0) --s_machine.extra_slices;
      if (s_machine.faulted) return ReportFault();
      if (result == Flow::Stop) return Flow::Stop;
      if (result == Flow::Yield) return Flow::Yield;
    }
    if (++executed % kDeadlineStride == 0 && host.SliceOver(deadline, executed)) return Flow::Continue;
  }
}

Flow RunInstruction(Handler handler) {
  const std::uint32_t ip = s_machine.ip;
  if (!s_machine.image || std::uint64_t{ip} + 4 > Size()) {
    s_machine.start = ip;
    Fault(Messages().bad_instruction);
    return ReportFault();
  }
  const std::uint8_t* head = Base() + ip;
  s_machine.start = ip;
  s_machine.opcode = static_cast<std::uint16_t>(head[0] | head[1] << 8);
  s_machine.length = static_cast<std::uint16_t>(head[2] | head[3] << 8);
  const Flow result = handler();
  return s_machine.faulted ? ReportFault() : result;
}

Flow UndefinedCommand() {
  frame::ErrorBox(FormatOffset(Messages().undefined_command, s_machine.start), platform::box::kIconExclamation);
  s_machine.ip = InstructionEnd();
  return Flow::Continue;
}

namespace cmd {
// Ends the script: the script events are cleared and the program stops in order.
Flow _end() {
  // The menu, timer and input event registrations are cleared with the script calls.
  frame::StopProgram();
  return Flow::Stop;
}
}  // namespace cmd

void RuntimeReset() {
  // The steps run in this order; each belongs to the module named.
  // 1. frame metrics and menu-bar height (graphics: screen).
  // 2. script calls: SocStack emptied, label events cleared, interpreter states reset.
  frame::StateReset();
  // 3. copy-family lookup tables (graphics: blits); text state (text: fonts).
  graphics::BuildCopyTables();
  // 4. copy-pattern table and pattern reveal (graphics: transitions).
  // 5. game-state snapshots (archive: save data).
  // 6. choice triggers (text: choices).
  // 7. on-screen buttons, wheel mapping (frame: input).
  // 8. advance-key table, auto-advance, last advance cause and choice input (frame: input).
  // 9. fast mode off.
  s_machine.fast_mode = false;
  // 10. animations and the click-wait marker (graphics: animations; text: messages).
  // 11. input-event key table, click-on-press (frame: input).
  // 12. vertical writing, choice pointer-ignore flag, icon library number (text, graphics).
  // 13. mouse cursor shown again if a command hid it (system: status).
  // 14. extra-slice credit 0; activation handling enabled (frame: tick).
  s_machine.extra_slices = 0;
  // 15. backup-kanji recording off (text: fonts).
}

void ResetMachine() { s_machine = {}; }

}  // namespace script
