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
// writers below. The machine decodes each expression once per image offset and remembers the
// block ends the control commands find; both are kept with the image and depend on the bytes
// they were read from, so a write into those bytes makes the image forget them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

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

// --- registers ---
std::uint32_t Ip();                 // offset of the next byte in the current image
void SetIp(std::uint32_t offset);   // a jump; an offset outside the image faults
std::uint32_t InstructionStart();   // offset of the instruction being executed
std::uint32_t InstructionEnd();     // its start + length field
std::uint16_t CurrentOpcode();
std::uint16_t CurrentLength();
bool AtInstructionEnd();            // no operand bytes left in this instruction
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
std::int32_t EvalValue();
std::int32_t EvalVarIndex();
// Returns the string at the instruction pointer (NUL-terminated inside the image buffer).
const char* ReadInlineString();
std::uint32_t ReadInlineDword();
std::uint8_t ReadInlineByte();
void WriteInlineDword(std::uint32_t value);
void WriteInlineByte(std::uint8_t value);
// The `count` bytes behind the head of the instruction being executed, read in place (its
// run-time area); nullptr, with a fault, when they do not lie inside the instruction.
const std::uint8_t* InstructionArea(std::uint32_t count);
// Reads and writes at an image offset of the current image (checked); used by handlers that
// keep run-time data inside the image.
std::uint32_t ReadImageDword(std::uint32_t offset);
void WriteImageDword(std::uint32_t offset, std::uint32_t value);
std::uint8_t ReadImageByte(std::uint32_t offset);
void WriteImageByte(std::uint32_t offset, std::uint8_t value);

// --- remembered block ends ---
// A control command's forward scan walks instruction heads by their length fields from
// `from` to the instruction it looks for. Its find in the current image can be kept under
// the scan's kind (any small number the caller uses consistently) and `from`; the heads
// walked are marked, so a write to them forgets it.
struct BlockEnd {
  std::uint32_t pos = 0;     // start of the instruction found
  std::uint16_t opcode = 0;
  std::uint16_t length = 0;
  std::uint32_t next() const { return pos + length; }
};
bool RecallBlockEnd(std::uint8_t kind, std::uint32_t from, BlockEnd& found);
void RememberBlockEnd(std::uint8_t kind, std::uint32_t from, const BlockEnd& found);

// Reports a malformed image: the first fault of an instruction is remembered with its text,
// and the loop stops the program in order after the handler returns.
void Fault(std::string_view sjis_message);
bool Faulted();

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
