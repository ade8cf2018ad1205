// The script machine: image stack, registers, operand readers and the instruction loop.
#include "script/machine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/loader.h"
#include "archive/save_data.h"
#include "base/error.h"
#include "platform/host.h"
#include "script/calls.h"
#include "script/catalogue.h"
#include "script/disassembler.h"
#include "script/messages.h"
#include "script/variables.h"

namespace script {

static_assert(kSpareBytes == archive::kSpareBytes, "images are held in the loader's buffers");

// One instruction head as the loop runs it: read, checked (the length is at least 4 and the
// instruction lies inside the image) and its handler bound, at its first run.
struct DecodedHead {
  std::uint32_t pos = UINT32_MAX;  // image offset of the instruction; UINT32_MAX: empty
  std::uint16_t opcode = 0;
  std::uint16_t length = 0;
  Handler handler = nullptr;       // nullptr: data (opcode 0x1000 and above), stepped over
};

// What the machine has read out of one image. A head depends on its four bytes, an expression
// entry on its byte code, a block end on the instruction heads its scan walked; those bytes are marked in `read`, and a
// write that changes a marked byte clears everything (only an image that rewrites its own code
// does that; the run-time areas are never read into an entry). An image that does it again and
// again is read the plain way from then on, so clearing never costs more than it saves. The
// tables are direct-mapped by image offset: the entries of any stretch of code shorter than a
// table never collide.
struct ImageCache {
  std::vector<DecodedHead> heads;   // slot pos & head_mask
  std::uint32_t head_mask = 0;
  std::vector<ExprSlot> exprs;      // slot pos & expr_mask
  std::uint32_t expr_mask = 0;
  std::vector<ExprStep> steps;      // the steps of Steps-form expressions, replaced ones too
  std::vector<BlockEndSlot> ends;   // slot (from ^ kind) & end_mask
  std::uint32_t end_mask = 0;
  std::vector<std::uint8_t> read;   // one bit per image byte: an entry was read from it
  std::uint32_t rewrites = 0;       // clears caused by writes to marked bytes
  bool off = false;                 // rewritten too often: nothing more is kept
};

void ImageCacheDeleter::operator()(ImageCache* cache) const { delete cache; }

detail::Registers detail::s_registers;

namespace {

constexpr detail::Registers& regs = detail::s_registers;

// The table an image without a cache reads heads from: its one slot never matches.
const DecodedHead kNoHead;

struct Level {
  ScriptImage owned;              // the image this level loaded (borrowed == false)
  ScriptImage* image = nullptr;   // the image executing at this level, or none
  bool borrowed = false;          // true: the image belongs to the library table
};

struct Machine {
  std::array<Level, kImageLevels> levels;  // the ImageStack; level 0 holds the main script
  int level = 0;                  // current level
  // The current level's image and its cache once it has one (none: nullptr, nullptr); its
  // bytes, size and decoded expressions are in the registers.
  ScriptImage* image = nullptr;
  ImageCache* cache = nullptr;
  // The current image's decoded instruction heads, direct-mapped by offset (slot pos &
  // head_mask); an empty one-slot table while the image has no cache.
  const DecodedHead* heads = &kNoHead;
  std::uint32_t head_mask = 0;
  // The head the loop runs when the image reads the plain way and keeps none.
  DecodedHead plain_head;
  std::int32_t extra_slices = 0;  // credit for immediate extra slices, never below 0
  std::uint32_t moves_at_start = 0;  // `moves` when the instruction being run began
  bool fast_mode = false;         // run slices back to back
  std::string fault_message;      // the first fault's Shift-JIS format text
  std::array<char, kScriptNameBuffer> main_script{};  // the main script's name buffer
};
Machine s_machine;

// Instructions between two looks at the clock; a slice may overrun by a fraction of this.
constexpr std::uint64_t kDeadlineStride = 256;

// Table sizes of an image's cache: a power of two that covers the image, within these bounds.
constexpr std::uint32_t kMinTable = 64;
constexpr std::uint32_t kMaxExprs = 4096;
constexpr std::uint32_t kMaxHeads = 16384;
constexpr std::uint32_t kMaxEnds = 1024;
// Decoded steps an image keeps before it starts over (entries that were replaced leave their
// steps behind).
constexpr std::size_t kMaxSteps = std::size_t{1} << 16;
// Clears by writes an image may cause before it is read the plain way.
constexpr std::uint32_t kMaxRewrites = 64;

std::uint32_t Size() { return regs.size; }
std::uint8_t* Base() { return regs.base; }

std::uint32_t LoadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// True when `count` bytes from the instruction pointer lie inside the image.
bool Fits(std::uint32_t count) {
  if (std::uint64_t{regs.ip} + count <= Size()) return true;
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
  base::ErrorBox(FormatOffset(s_machine.fault_message, regs.start), platform::box::kIconExclamation);
  regs.faulted = false;
  base::StopProgram();
  return Flow::Stop;
}

std::uint32_t TableSize(std::uint32_t image_size, std::uint32_t most) {
  std::uint32_t n = kMinTable;
  while (n < image_size && n < most) n *= 2;
  return n;
}

// Drops the decoded expressions and their steps.
void ForgetExpressions(ImageCache& cache) {
  std::fill(cache.exprs.begin(), cache.exprs.end(), ExprSlot{});
  cache.steps.clear();
}

// Empties every table of the cache: bytes an entry was read from are about to change.
void Forget(ImageCache& cache) {
  ForgetExpressions(cache);
  std::fill(cache.heads.begin(), cache.heads.end(), DecodedHead{});
  std::fill(cache.ends.begin(), cache.ends.end(), BlockEndSlot{});
  std::fill(cache.read.begin(), cache.read.end(), 0);
  if (++cache.rewrites >= kMaxRewrites) cache.off = true;
}

// Points the loop and the readers at `cache`'s tables (nullptr: the empty ones).
void Bind(ImageCache* cache) {
  s_machine.cache = cache;
  s_machine.heads = cache ? cache->heads.data() : &kNoHead;
  s_machine.head_mask = cache ? cache->head_mask : 0;
  regs.exprs = cache ? cache->exprs.data() : detail::kNoExpressions;
  regs.expr_mask = cache ? cache->expr_mask : 0;
  regs.ends = cache ? cache->ends.data() : detail::kNoBlockEnds;
  regs.end_mask = cache ? cache->end_mask : 0;
}

// The current image's cache, made on first use.
ImageCache& CurrentCache() {
  if (!s_machine.cache) {
    ScriptImage& image = *s_machine.image;
    image.cache.reset(new ImageCache);
    ImageCache& c = *image.cache;
    c.heads.resize(TableSize(image.size, kMaxHeads));
    c.head_mask = static_cast<std::uint32_t>(c.heads.size() - 1);
    c.exprs.resize(TableSize(image.size, kMaxExprs));
    c.expr_mask = static_cast<std::uint32_t>(c.exprs.size() - 1);
    c.ends.resize(TableSize(image.size, kMaxEnds));
    c.end_mask = static_cast<std::uint32_t>(c.ends.size() - 1);
    c.read.assign(image.size / 8 + 1, 0);
    Bind(&c);
  }
  return *s_machine.cache;
}

// Marks bytes [offset, offset + count) of the image as read into an entry (inside the image).
void MarkRead(ImageCache& cache, std::uint32_t offset, std::uint32_t count) {
  for (std::uint32_t at = offset; at < offset + count; ++at) cache.read[at / 8] |= 1 << (at % 8);
}

bool WasRead(const ImageCache& cache, std::uint32_t offset, std::uint32_t count) {
  for (std::uint32_t at = offset; at < offset + count; ++at) {
    if (cache.read[at / 8] & 1 << (at % 8)) return true;
  }
  return false;
}

// Every write into the current image comes here before it changes bytes [offset, offset +
// count), checked to lie inside the image: an entry read from them is about to go stale.
void Changing(std::uint32_t offset, std::uint32_t count) {
  if (s_machine.cache && WasRead(*s_machine.cache, offset, count)) Forget(*s_machine.cache);
}

// Every change of the current image, or of the image object at the current level, goes
// through here.
void PointAt(ScriptImage* image) {
  ++regs.moves;
  s_machine.image = image;
  regs.base = image ? image->bytes.data() : nullptr;
  regs.size = image ? image->size : 0;
  Bind(image ? image->cache.get() : nullptr);
}

void SelectLevel(int level) {
  s_machine.level = level;
  PointAt(s_machine.levels[static_cast<std::size_t>(level)].image);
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
  if (level == s_machine.level) PointAt(l.image);
}

void BorrowLevelImage(int level, ScriptImage* image) {
  Level& l = s_machine.levels[static_cast<std::size_t>(level)];
  l.owned = {};
  l.image = image;
  l.borrowed = true;
  if (level == s_machine.level) PointAt(l.image);
}

void ReleaseLevel(int level) {
  Level& l = s_machine.levels[static_cast<std::size_t>(level)];
  l = Level{};
  if (level == s_machine.level) PointAt(nullptr);
}

bool LevelBorrowed(int level) { return s_machine.levels[static_cast<std::size_t>(level)].borrowed; }
const ScriptImage* LevelImage(int level) { return s_machine.levels[static_cast<std::size_t>(level)].image; }
int CurrentLevel() { return s_machine.level; }
const ScriptImage* CurrentImage() { return s_machine.image; }
void SetCurrentLevel(int level) { SelectLevel(level & 0xFF); }

bool LoadScriptImage(std::string_view name, int level) {
  archive::FileBuffer buffer;
  if (!archive::LoadFileToBuffer(name, buffer, archive::kLoadContainer)) return false;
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
  if (!LoadScriptImage(MainScriptName(), 0)) {
    base::ErrorBox2(MainScriptName(), Messages().cannot_load_script, platform::box::kIconExclamation);
    base::StopProgram();
    return Flow::Stop;
  }
  SelectLevel(0);
  regs.ip = 0;
  return Flow::Continue;
}

std::string_view MainScriptName() {
  const char* name = s_machine.main_script.data();
  return {name, strnlen(name, kScriptNameBuffer)};
}
void SetMainScriptName(std::string_view name) {
  name = name.substr(0, std::min(name.find('\0'), kScriptNameBuffer - 1));
  std::copy(name.begin(), name.end(), s_machine.main_script.begin());
  s_machine.main_script[name.size()] = '\0';
  base::SetScriptNameSource(&MainScriptName);
}
std::span<char, kScriptNameBuffer> MainScriptBuffer() { return s_machine.main_script; }

// --- registers ---

bool InstructionMoved() { return regs.moves != s_machine.moves_at_start; }
void AddExtraSlice() { ++s_machine.extra_slices; }
std::int32_t ExtraSlices() { return s_machine.extra_slices; }
void SetExtraSlices(std::int32_t credit) { s_machine.extra_slices = credit < 0 ? 0 : credit; }
bool FastMode() { return s_machine.fast_mode; }
void SetFastMode(bool on) { s_machine.fast_mode = on; }

void Fault(std::string_view sjis_message) {
  if (regs.faulted) return;
  regs.faulted = true;
  s_machine.fault_message = std::string(sjis_message);
}

void detail::FaultBadInstruction() { Fault(Messages().bad_instruction); }
void detail::FaultBadJump() { Fault(Messages().bad_jump); }

// --- operand readers ---

namespace {
// The expression at the instruction pointer read the plain way, then decoded for the next time
// it runs; a malformed one is not kept and faults each time.
[[gnu::noinline]] ExprValue EvalFirstTime() {
  const std::uint32_t ip = regs.ip;
  if (ip >= Size()) {
    Fault(Messages().bad_expression);
    return {};
  }
  const std::uint8_t* code = Base() + ip;
  const std::uint8_t* end = Base() + Size();
  const EvalResult r = Evaluate(code, end);
  if (!r.ok) {
    Fault(Messages().bad_expression);
    regs.ip = Size();
    return {};
  }
  regs.ip = ip + r.used;
  ImageCache& cache = CurrentCache();
  if (cache.off) return {r.value, r.index};
  if (cache.steps.size() >= kMaxSteps) ForgetExpressions(cache);
  DecodedExpr decoded;
  if (DecodeExpression(code, end, cache.steps, decoded)) {
    cache.exprs[ip & cache.expr_mask] = {ip, decoded};
    MarkRead(cache, ip, decoded.used);
  }
  return {r.value, r.index};
}

}  // namespace

std::int32_t detail::EvalValueFirstTime() { return EvalFirstTime().value; }
std::int32_t detail::EvalVarIndexFirstTime() { return EvalFirstTime().index; }
std::int32_t detail::SlotValue(const DecodedExpr& expr) {
  return EvaluateDecoded(expr, s_machine.cache->steps.data()).value;
}
std::int32_t detail::SlotIndex(const DecodedExpr& expr) {
  return EvaluateDecoded(expr, s_machine.cache->steps.data()).index;
}

const char* ReadInlineString() {
  const std::uint32_t size = Size();
  if (regs.ip >= size) {
    Fault(Messages().bad_instruction);
    return "";
  }
  const char* text = reinterpret_cast<const char*>(Base() + regs.ip);
  const void* nul = std::memchr(text, 0, size - regs.ip);
  if (!nul) {
    Fault(Messages().bad_instruction);
    regs.ip = size;
    return "";
  }
  regs.ip += static_cast<std::uint32_t>(static_cast<const char*>(nul) - text) + 1;
  return text;
}

std::uint8_t ReadInlineByte() {
  if (!Fits(1)) return 0;
  return Base()[regs.ip++];
}

void WriteInlineDword(std::uint32_t value) {
  if (!Fits(4)) return;
  WriteImageDword(regs.ip, value);
  regs.ip += 4;
}

void WriteInlineByte(std::uint8_t value) {
  if (!Fits(1)) return;
  WriteImageByte(regs.ip++, value);
}

std::uint32_t ReadImageDword(std::uint32_t offset) {
  if (std::uint64_t{offset} + 4 > Size()) {
    Fault(Messages().bad_instruction);
    return 0;
  }
  return LoadLe32(Base() + offset);
}

void detail::ChangeImageDword(std::uint32_t offset, std::uint32_t value) {
  if (std::uint64_t{offset} + 4 > Size()) {
    Fault(Messages().bad_instruction);
    return;
  }
  std::uint8_t* p = Base() + offset;
  if (LoadLe32(p) == value) return;
  Changing(offset, 4);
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
  if (Base()[offset] == value) return;
  Changing(offset, 1);
  Base()[offset] = value;
}

// --- remembered block ends ---

void RememberBlockEnd(std::uint8_t kind, std::uint32_t from, const BlockEnd& found) {
  if (!s_machine.image || found.pos < from || std::uint64_t{found.pos} + 4 > Size()) return;
  ImageCache& cache = CurrentCache();
  if (cache.off) return;
  // The heads the scan read, walked again; a walk that does not arrive at `found` is not the
  // scan's, and nothing is kept.
  const std::uint8_t* base = Base();
  for (std::uint32_t pos = from;;) {
    MarkRead(cache, pos, 4);
    if (pos == found.pos) break;
    const std::uint32_t length = base[pos + 2] | std::uint32_t{base[pos + 3]} << 8;
    if (length < 4 || pos + length > found.pos) return;
    pos += length;
  }
  cache.ends[(from ^ kind) & cache.end_mask] = {from, kind, found};
}

// --- the loop ---

namespace {
#ifdef NDEBUG
constexpr bool kCheckEnds = false;
#else
constexpr bool kCheckEnds = true;
#endif

// Debug builds: a handler that neither jumped, stopped nor faulted ends at start + length. An
// instruction whose bytes are not the operands of its letters (a broken script) may leave it
// elsewhere, as it always has; on one that fits them, another end is a fault of the handler.
[[maybe_unused, gnu::noinline]] void CheckHandlerEnd(Flow result) {
  if (result == Flow::Stop || regs.faulted || InstructionMoved() || regs.ip == InstructionEnd()) return;
  if (!FitsLetters({Base(), Size()}, regs.start)) return;
  const CommandInfo* row = FindCommand(regs.opcode);
  std::fprintf(stderr, "kobal: the handler of %.*s (0x%03X at %u) ended at %u, not at %u\n",
               row ? static_cast<int>(row->name.size()) : 1, row ? row->name.data() : "?", regs.opcode,
               regs.start, regs.ip, InstructionEnd());
  std::abort();
}

// The instruction pointer has no whole head in front of it. At the image's end it meets the
// zero spare bytes: opcode 0, the end of the script. Anywhere else the image is broken.
[[gnu::noinline]] Flow NoHead(std::uint32_t ip) {
  regs.start = ip;
  if (s_machine.image && ip == Size()) {
    regs.opcode = 0;
    regs.length = 4;
    return cmd::_end();
  }
  Fault(Messages().bad_instruction);
  return ReportFault();
}
// The head at `ip` read and checked, its handler bound, and kept for its next run unless the
// image reads the plain way; nullptr when no whole, well-formed instruction starts there.
[[gnu::noinline]] const DecodedHead* DecodeHead(std::uint32_t ip) {
  if (std::uint64_t{ip} + 4 > regs.size) return nullptr;
  const std::uint8_t* bytes = regs.base + ip;
  const auto opcode = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  const auto length = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
  if (length < 4 || std::uint64_t{ip} + length > regs.size) return nullptr;
  const DecodedHead head{ip, opcode, length, opcode >= 0x1000 ? nullptr : CommandHandler(opcode)};
  ImageCache& cache = CurrentCache();
  if (cache.off) {
    s_machine.plain_head = head;
    return &s_machine.plain_head;
  }
  MarkRead(cache, ip, 4);
  DecodedHead& slot = cache.heads[ip & cache.head_mask];
  slot = head;
  return &slot;
}

// What the loop reports for an instruction DecodeHead refused.
[[gnu::noinline]] Flow BadHead(std::uint32_t ip) {
  if (std::uint64_t{ip} + 4 > regs.size) return NoHead(ip);
  const std::uint8_t* bytes = regs.base + ip;
  regs.start = ip;
  regs.opcode = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  regs.length = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
  Fault(Messages().bad_instruction);
  return ReportFault();
}
}  // namespace

Flow RunSlice(std::uint32_t deadline) {
  platform::Host& host = platform::Active();
  std::uint64_t executed = 0;
  // Work the commands do besides being run (files, pictures, text) counts toward the slice as
  // well; a slice that did some is looked at after each instruction that added to it.
  const std::uint64_t work_at_start = platform::WorkCharged();
  std::uint64_t work_seen = work_at_start;
  for (;;) {
    const std::uint32_t ip = regs.ip;
    const DecodedHead* head = &s_machine.heads[ip & s_machine.head_mask];
    if (head->pos != ip) [[unlikely]] {
      head = DecodeHead(ip);
      if (!head) return BadHead(ip);
    }
    regs.start = ip;
    regs.opcode = head->opcode;
    regs.length = head->length;
    if (!head->handler) [[unlikely]] {
      regs.ip = ip + head->length;
    } else {
      regs.ip = ip + 4;
      if constexpr (kCheckEnds) s_machine.moves_at_start = regs.moves;
      const Flow result = head->handler();
      if constexpr (kCheckEnds) CheckHandlerEnd(result);
      if (s_machine.extra_slices > 0) --s_machine.extra_slices;
      if (result != Flow::Continue || regs.faulted) [[unlikely]] {
        if (regs.faulted) return ReportFault();
        if (result == Flow::Stop || result == Flow::Yield) return result;
      }
    }
    ++executed;
    const std::uint64_t work = platform::WorkCharged();
    if (executed % kDeadlineStride == 0 || work != work_seen) [[unlikely]] {
      work_seen = work;
      if (host.SliceOver(deadline, executed + (work - work_at_start))) return Flow::Continue;
    }
  }
}

Flow RunInstruction(Handler handler) {
  const std::uint32_t ip = regs.ip;
  if (!s_machine.image || std::uint64_t{ip} + 4 > Size()) {
    regs.start = ip;
    Fault(Messages().bad_instruction);
    return ReportFault();
  }
  const std::uint8_t* head = Base() + ip;
  regs.start = ip;
  regs.opcode = static_cast<std::uint16_t>(head[0] | head[1] << 8);
  regs.length = static_cast<std::uint16_t>(head[2] | head[3] << 8);
  regs.ip = ip + 4;
  s_machine.moves_at_start = regs.moves;
  const Flow result = handler();
  if constexpr (kCheckEnds) CheckHandlerEnd(result);
  return regs.faulted ? ReportFault() : result;
}

Flow UndefinedCommand() {
  base::ErrorBox(FormatOffset(Messages().undefined_command, regs.start), platform::box::kIconExclamation);
  regs.ip = InstructionEnd();
  return Flow::Continue;
}

namespace cmd {
// Ends the script: the script events are cleared and the program stops in order.
Flow _end() {
  ClearEventRegistrations();
  base::StopProgram();
  return Flow::Stop;
}
}  // namespace cmd

void ResetRunModes() {
  s_machine.fast_mode = false;
  s_machine.extra_slices = 0;
}

void ReleaseImages() {
  for (int level = 0; level < kImageLevels; ++level) {
    if (!LevelBorrowed(level)) ReleaseLevel(level);
  }
  ReleaseLibraries();
}

void ResetMachine() {
  s_machine = {};
  regs = {};
  ResetCalls();
}

}  // namespace script
