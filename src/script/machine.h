// The script machine: loaded images, the instruction loop and the operand readers.
//
// Instruction layout (little-endian):
//   offset 0  u16  opcode       0x000-0xFFF commands, 0x1000+ data stepped over by length
//   offset 2  u16  length       whole instruction, these 4 bytes included
//   offset 4  ...  operands     in the order the handler reads them
//
// The loop steps over the head before it calls the handler: a handler starts with the
// instruction pointer on its first operand (a sub-library member on the first operand behind
// the sub-command number), and one that does not jump leaves it at start + length.
//
// The instruction pointer is kept as an offset into the current image, and every read is
// checked against the image's end: a script that is not well formed gets a message box and
// an orderly stop, never a read outside its buffer.
//
// Images change while they run only in the run-time areas that handlers fill through the
// writers below. The machine decodes each instruction head (checked, its handler bound) and
// each expression once per image offset, and remembers the block ends the control commands
// find; all are kept with the image and depend on the bytes they were read from, so a write
// into those bytes makes the image forget them. The readers, the registers and the variable
// accessors the handlers call all the time are inline.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "script/variables.h"

namespace script {

enum class Flow : std::int32_t { Stop = -1, Continue = 0, Yield = 1 };
using Handler = Flow (*)();

// Whole files are held with this many zero bytes behind the content.
inline constexpr std::uint32_t kSpareBytes = 8192;

// What the machine has read out of one image: decoded expressions, remembered block ends.
struct ImageCache;
struct ImageCacheDeleter {
  void operator()(ImageCache* cache) const;
};

// The uncompressed bytes of one compiled script: `bytes` holds `size` content bytes followed
// by kSpareBytes zero bytes. Once the image has run, its bytes change only through the
// machine's writers; to put other bytes in, assign a whole new image.
struct ScriptImage {
  std::vector<std::uint8_t> bytes;
  std::uint32_t size = 0;
  // Made when the image first runs, freed with it; a move takes it along with the bytes.
  std::unique_ptr<ImageCache, ImageCacheDeleter> cache;
  const std::uint8_t* data() const { return bytes.data(); }
};

// Makes an image from raw content (adds the spare bytes).
ScriptImage MakeImage(const std::uint8_t* content, std::size_t size);

inline constexpr int kImageLevels = 256;

// --- the image stack ---
// Puts `image` at `level`, owned by the level (borrowed 0).
void SetLevelImage(int level, ScriptImage&& image);
// References a library image at `level` (borrowed 1); the caller keeps it alive.
void BorrowLevelImage(int level, ScriptImage* image);
void ReleaseLevel(int level);       // level -> no image, borrowed 0
bool LevelBorrowed(int level);
const ScriptImage* LevelImage(int level);
int CurrentLevel();
void SetCurrentLevel(int level);
const ScriptImage* CurrentImage();  // the current level's image, or nullptr
// Loads a script file (through LoadFileToBuffer mode 0) into `level`; false on failure.
bool LoadScriptImage(std::string_view name, int level);
// Frees every owned level image, loads the main script into level 0 and points at it.
Flow RestartMainScript();

// The main script's name buffer: 260 bytes holding a NUL-terminated Shift-JIS name. A save
// holds all of it, bytes after the NUL included, and a load puts all of it back.
inline constexpr std::size_t kScriptNameBuffer = 260;
// The name (up to the NUL, or the whole buffer when it holds none), shown in every error box.
std::string_view MainScriptName();
// Writes at most 259 bytes of `name` and its NUL; the bytes behind the NUL stay as they were.
void SetMainScriptName(std::string_view name);
std::span<char, kScriptNameBuffer> MainScriptBuffer();

// One decoded expression of an image, kept by its image offset; a power-of-two size makes a
// slot's address a shift.
struct alignas(32) ExprSlot {
  std::uint32_t pos = UINT32_MAX;  // image offset of the expression; UINT32_MAX: empty
  DecodedExpr expr;
};

struct BlockEnd {
  std::uint32_t pos = 0;     // start of the instruction found
  std::uint16_t opcode = 0;
  std::uint16_t length = 0;
  std::uint32_t next() const { return pos + length; }
};

// One remembered block end of an image, kept by the scan's kind and start.
struct BlockEndSlot {
  std::uint32_t from = UINT32_MAX;  // where the scan started; UINT32_MAX: empty
  std::uint8_t kind = 0;            // the caller's kind of scan
  BlockEnd found;
};

namespace detail {
// The tables an image without a cache reads from: their one slot never matches.
inline const ExprSlot kNoExpressions[1]{};
inline const BlockEndSlot kNoBlockEnds[1]{};

// The registers the loop and the inline readers below work on. machine.cpp keeps them with
// the rest of the machine and points them at every image it runs.
struct Registers {
  std::uint8_t* base = nullptr;   // the current image's bytes (no image: nullptr)
  std::uint32_t size = 0;         // its content size
  std::uint32_t ip = 0;           // offset of the next byte to execute in the current image
  std::uint32_t start = 0;        // offset of the instruction being executed
  std::uint16_t opcode = 0;       // of that instruction, stored before dispatch
  std::uint16_t length = 0;       // its length field, stored before dispatch
  bool faulted = false;           // the current instruction read outside its image
  std::uint32_t moves = 0;        // jumps and image changes so far (wraps); tells a handler
                                  // that jumped from one that ran to its end
  // The current image's decoded expressions, direct-mapped by offset (slot pos & expr_mask).
  const ExprSlot* exprs = kNoExpressions;
  std::uint32_t expr_mask = 0;
  // Its remembered block ends, direct-mapped by scan (slot (from ^ kind) & end_mask).
  const BlockEndSlot* ends = kNoBlockEnds;
  std::uint32_t end_mask = 0;
};
extern Registers s_registers;

// The slow paths of the inline functions below, out of line.
std::int32_t EvalValueFirstTime();
std::int32_t EvalVarIndexFirstTime();
std::int32_t SlotValue(const DecodedExpr& expr);  // the Steps form
std::int32_t SlotIndex(const DecodedExpr& expr);  // the Steps form
void ChangeImageDword(std::uint32_t offset, std::uint32_t value);
void FaultBadInstruction();
void FaultBadJump();
}  // namespace detail

// --- registers ---
inline std::uint32_t Ip() { return detail::s_registers.ip; }  // offset of the next byte
// A jump; an offset outside the image faults.
inline void SetIp(std::uint32_t offset) {
  detail::Registers& r = detail::s_registers;
  if (offset > r.size) [[unlikely]] {
    detail::FaultBadJump();
    return;
  }
  ++r.moves;
  r.ip = offset;
}
// Offset of the instruction being executed, and its start + length field.
inline std::uint32_t InstructionStart() { return detail::s_registers.start; }
inline std::uint32_t InstructionEnd() { return detail::s_registers.start + detail::s_registers.length; }
inline std::uint16_t CurrentOpcode() { return detail::s_registers.opcode; }
inline std::uint16_t CurrentLength() { return detail::s_registers.length; }
// No operand bytes left in this instruction.
inline bool AtInstructionEnd() { return detail::s_registers.ip >= InstructionEnd(); }
// True when the instruction being run has set the instruction pointer or changed the current
// image since it began (kept by RunInstruction, and by the loop in debug builds): it jumped,
// and the end check of handlers does not apply to it.
bool InstructionMoved();
void AddExtraSlice();               // a call pushed a return position
std::int32_t ExtraSlices();
void SetExtraSlices(std::int32_t credit);
bool FastMode();
void SetFastMode(bool on);

// --- operand readers (each advances the instruction pointer) ---
// An expression that has run before at its offset is taken decoded; any other is read from
// the bytes (and decoded for the next time).
inline std::int32_t EvalValue() {
  detail::Registers& r = detail::s_registers;
  const ExprSlot& slot = r.exprs[r.ip & r.expr_mask];
  if (slot.pos != r.ip) [[unlikely]] return detail::EvalValueFirstTime();
  r.ip += slot.expr.used;
  switch (slot.expr.form) {
    case ExprForm::Constant:
      return slot.expr.operand;
    case ExprForm::Variable:
      return GetVar(static_cast<std::uint32_t>(slot.expr.operand));
    case ExprForm::Binary:
      return DecodedBinary(slot.expr);
    case ExprForm::Steps:
      break;
  }
  return detail::SlotValue(slot.expr);
}

inline std::int32_t EvalVarIndex() {
  detail::Registers& r = detail::s_registers;
  const ExprSlot& slot = r.exprs[r.ip & r.expr_mask];
  if (slot.pos != r.ip) [[unlikely]] return detail::EvalVarIndexFirstTime();
  r.ip += slot.expr.used;
  switch (slot.expr.form) {
    case ExprForm::Constant:
    case ExprForm::Binary:
      return -1;
    case ExprForm::Variable:
      return slot.expr.operand;
    case ExprForm::Steps:
      break;
  }
  return detail::SlotIndex(slot.expr);
}

// Returns the string at the instruction pointer (NUL-terminated inside the image buffer).
const char* ReadInlineString();
inline std::uint32_t ReadInlineDword() {
  detail::Registers& r = detail::s_registers;
  if (std::uint64_t{r.ip} + 4 > r.size) [[unlikely]] {
    detail::FaultBadInstruction();
    return 0;
  }
  const std::uint8_t* p = r.base + r.ip;
  r.ip += 4;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint8_t ReadInlineByte();
void WriteInlineDword(std::uint32_t value);
void WriteInlineByte(std::uint8_t value);
// The `count` bytes behind the head of the instruction being executed, read in place (its
// run-time area); nullptr, with a fault, when they do not lie inside the instruction.
inline const std::uint8_t* InstructionArea(std::uint32_t count) {
  const detail::Registers& r = detail::s_registers;
  if (r.length < std::uint64_t{4} + count || std::uint64_t{r.start} + 4 + count > r.size) [[unlikely]] {
    detail::FaultBadInstruction();
    return nullptr;
  }
  return r.base + r.start + 4;
}
// Reads and writes at an image offset of the current image (checked); used by handlers that
// keep run-time data inside the image.
std::uint32_t ReadImageDword(std::uint32_t offset);
// Loops write the same back-jump on every pass: a value already there is not written again.
inline void WriteImageDword(std::uint32_t offset, std::uint32_t value) {
  const detail::Registers& r = detail::s_registers;
  if (std::uint64_t{offset} + 4 <= r.size) {
    const std::uint8_t* p = r.base + offset;
    if ((std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24) == value) return;
  }
  detail::ChangeImageDword(offset, value);
}
std::uint8_t ReadImageByte(std::uint32_t offset);
// The opcode of the head at `offset` of the current image, without a fault; false when no
// whole head lies there.
inline bool OpcodeAt(std::uint32_t offset, std::uint16_t& opcode) {
  const detail::Registers& r = detail::s_registers;
  if (std::uint64_t{offset} + 4 > r.size) return false;
  opcode = static_cast<std::uint16_t>(r.base[offset] | r.base[offset + 1] << 8);
  return true;
}
void WriteImageByte(std::uint32_t offset, std::uint8_t value);

// --- remembered block ends ---
// A control command's forward scan walks instruction heads by their length fields from
// `from` to the instruction it looks for. Its find in the current image can be kept under
// the scan's kind (any small number the caller uses consistently) and `from`; the heads
// walked are marked, so a write to them forgets it.
inline bool RecallBlockEnd(std::uint8_t kind, std::uint32_t from, BlockEnd& found) {
  const detail::Registers& r = detail::s_registers;
  const BlockEndSlot& entry = r.ends[(from ^ kind) & r.end_mask];
  if (entry.from != from || entry.kind != kind) return false;
  found = entry.found;
  return true;
}
void RememberBlockEnd(std::uint8_t kind, std::uint32_t from, const BlockEnd& found);

// Reports a malformed image: the first fault of an instruction is remembered with its text,
// and the loop stops the program in order after the handler returns.
void Fault(std::string_view sjis_message);
inline bool Faulted() { return detail::s_registers.faulted; }

// --- the loop ---
// Runs instructions until a handler yields or stops or the slice's time is up.
Flow RunSlice(std::uint32_t deadline);

// Decodes the instruction at the instruction pointer into the registers, steps over its head
// and runs `handler` on it (tests and tools that check a handler against its operand letters).
Flow RunInstruction(Handler handler);

// The two handlers every table is built around.
Flow UndefinedCommand();
namespace cmd {
Flow _end();
}

// The machine's part of the reset before a run: fast mode off, no extra-slice credit.
void ResetRunModes();
// Releases the owned images of every level and the library images (at exit).
void ReleaseImages();
// Puts the whole machine back to its start state (images, registers); for start-up and tests.
void ResetMachine();

}  // namespace script
