// File copies: the decompressing copy, archive members to plain files, and the two copies
// with a progress bar that run one chunk per time slice (interpreter states 12 and 18).
//
// Every destination is a new image until the copy is whole: a copy that fails or is cut
// short by a crash leaves the old file as it was.
#include "archive/copy_meter.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "archive/commands.h"
#include "archive/datafile.h"
#include "archive/file_layer.h"
#include "archive/loader.h"
#include "archive/lzss.h"
#include "archive/messages.h"
#include "base/error.h"
#include "graphics/blit.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace archive {
namespace {

using script::Flow;

constexpr int kNotice = platform::box::kIconExclamation;
constexpr std::uint32_t kMemberChunk = 1u << 20;  // bytes per read of a member copy

// The bar: a strip of the source picture copied to the destination, as wide as the part
// already copied.
struct Bar {
  std::int32_t source = 0, sx = 0, sy = 0, width = 0, height = 0, dest = 0, dx = 0, dy = 0;
};

// What a metered copy was asked to do.
struct MeterSetup {
  bool from_archive = false;            // CopyVRX2FileMeter (state 18)
  bool interactive = true;              // prompts on failure
  std::optional<std::int32_t> status;   // the variable told 0 (done) or 1 (failed)
  std::string source, destination;      // names as given, for messages
  std::uint32_t chunk = 1;              // bytes copied per time slice
  Bar bar;
};

// The one metered copy that may run.
struct Meter {
  bool running = false;
  MeterSetup setup;
  std::string destination_path;         // the engine path the copy is made under
  HostFile in;                          // the source, at the next byte to copy
  platform::AtomicFile out;             // the copy, put in place when it is whole
  std::vector<std::uint8_t> chunk;      // one chunk
  std::uint32_t total = 0, remaining = 0;
  bool has_tag = false;                 // the source is a member of a slot with a tag table
  TagRecord tag;
};
Meter s_meter;

std::string Name() { return script::ReadExpandedName(); }

Flow Stop() {
  base::StopProgram();
  return Flow::Stop;
}


// The one attribute a copied member gets: the highest of archive, folder, system, hidden and
// read-only that its tag sets.
std::uint32_t TagAttribute(std::uint16_t attributes) {
  for (const std::uint32_t bit : {0x20u, 0x10u, 0x04u, 0x02u, 0x01u}) {
    if (attributes & bit) return bit;
  }
  return 0;
}

// The tag's local time as the copy's last-write time, and its attribute.
void ApplyTag(const std::string& path, const TagRecord& tag) {
  const HostFile copy = OpenHostFile(path, Access::ReadWrite);
  if (!copy) return;
  const CalendarTime c = CalendarFromDos(tag.date, tag.time);
  platform::FileTime when;
  if (platform::FromLocal({c.year, c.month, c.day_of_week, c.day, c.hour, c.minute, c.second, 0}, when)) {
    copy.SetTimes(nullptr, when);
  }
  copy.SetAttributes(TagAttribute(tag.attributes));
}

// The source's access and write times and its read-only bit on the copy.
void ApplySource(const std::string& path, const HostFile& source) {
  platform::EntryInfo info;
  const HostFile copy = OpenHostFile(path, Access::ReadWrite);
  if (!copy || !source.Info(info)) return;
  copy.SetTimes(&info.access, info.write);
  copy.SetAttributes(info.attributes);
}

// --- member copies ---

enum class MemberCopy { Ok, Failed };

// Writes `bytes` as the destination (FileCreate's location, not interactive) and applies
// the member's tag.
bool WriteMemberCopy(const std::string& destination, std::span<const std::uint8_t> bytes, const MemberInfo& m) {
  if (!FileSave(destination, bytes, false)) return false;
  if (m.has_tag) ApplyTag(CreatedFilePath(destination), m.tag);
  return true;
}

// _copy_file_vrx_to_file: the member's bytes in 1 MiB reads.
bool CopyMember(const std::string& member, const std::string& destination) {
  MemberInfo m;
  OwnFile in;
  if (!FindMember(member, m) || !OpenMemberHandle(m, in)) return false;
  if (!FileCreate(destination, false)) return false;
  std::vector<std::uint8_t> chunk;
  if (!platform::AssignZeroed(chunk, std::min(m.size, kMemberChunk))) {
    FileClose();
    return false;
  }
  for (std::uint32_t left = m.size; left > 0;) {
    const std::uint32_t want = std::min(left, kMemberChunk);
    const std::size_t n = in.file.Read(chunk.data(), want);
    if (n == 0 || !FileWrite(chunk.data(), static_cast<std::uint32_t>(n), false)) {
      FileClose();  // an unwritten image is dropped: the old file stays
      return false;
    }
    left -= static_cast<std::uint32_t>(n);
  }
  if (!FileClose()) return false;
  if (m.has_tag) ApplyTag(CreatedFilePath(destination), m.tag);
  return true;
}

// _copy_file_vrx_to_file_lzss: the whole member, decoded when it is an LZSS container.
bool CopyMemberDecoded(const std::string& member, const std::string& destination) {
  MemberInfo m;
  OwnFile in;
  if (!FindMember(member, m) || !OpenMemberHandle(m, in)) return false;
  std::vector<std::uint8_t> bytes;
  if (!platform::AssignZeroed(bytes, m.size) || in.file.Read(bytes.data(), m.size) != m.size) return false;
  if (!LooksLikeLzss(bytes)) return WriteMemberCopy(destination, bytes, m);
  const std::uint32_t length = LzssDecodedLength(bytes);
  if (length > LzssMaxDecoded(m.size - kLzssHeader)) return false;
  std::vector<std::uint8_t> decoded;
  while (!platform::AssignZeroed(decoded, length)) {
    if (!base::AskRetry(destination, Messages().no_memory)) return false;
  }
  if (!LzssDecode(bytes, decoded).complete) return false;
  return WriteMemberCopy(destination, decoded, m);
}

// --- the metered copy ---

void DrawMeter() {
  const Meter& m = s_meter;
  std::int32_t w = m.setup.bar.width;
  if (m.total >= 1) {
    const double done = static_cast<double>(m.total - std::min(m.remaining, m.total));
    w = static_cast<std::int32_t>(done * m.setup.bar.width / m.total);
    w = std::clamp(w, 0, std::max(m.setup.bar.width, 0));
  }
  if (w <= 0) return;
  graphics::GraphicWindow* source = graphics::FindWindow(m.setup.bar.source);
  graphics::GraphicWindow* dest = graphics::FindWindow(m.setup.bar.dest);
  if (!source || !dest || !source->Exists() || !dest->Exists()) return;
  graphics::CopyRect(0, -1, false, *source, m.setup.bar.sx, m.setup.bar.sy, w, m.setup.bar.height, *dest, m.setup.bar.dx, m.setup.bar.dy, true);
}

void CloseMeter() {
  s_meter.out.Abandon();
  s_meter = Meter{};
}

// Opens the source and the destination and takes the chunk buffer; false after a failure
// that was not retried (each prompts when the copy is interactive).
bool InitMeter(std::uint32_t chunk) {
  Meter& m = s_meter;
  if (m.setup.from_archive) {
    OwnFile own;
    if (!FileOpenOwnHandle(m.setup.source, own)) return false;
    m.in = std::move(own.file);
    m.total = own.size;
    m.has_tag = false;
    MemberInfo member;
    if (!OpenDataFile(m.setup.source, Access::Read, false) && FindMember(m.setup.source, member)) {
      m.has_tag = member.has_tag;
      m.tag = member.tag;
    }
  } else {
    for (;;) {
      m.in = OpenDataFile(m.setup.source, Access::Read, false);
      std::uint64_t size = 0;
      if (m.in && m.in.Size(size)) {
        m.total = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
        break;
      }
      if (!m.setup.interactive || !base::AskRetry(m.setup.source, Messages().cannot_open)) return false;
    }
  }
  m.remaining = m.total;
  m.destination_path = CreatedFilePath(m.setup.destination);
  while (!CreateHostFile(m.destination_path, m.out)) {
    if (!m.setup.interactive || !base::AskRetry(m.setup.destination, Messages().cannot_create)) return false;
  }
  // No chunk needs to be larger than the file; a chunk of 0 would never move on.
  const std::uint32_t size = std::max<std::uint32_t>(1, std::min(chunk, std::max<std::uint32_t>(m.total, 1)));
  while (!platform::AssignZeroed(m.chunk, size)) {
    if (!m.setup.interactive || !base::AskRetry(m.setup.source, Messages().no_memory)) return false;
  }
  return true;
}

// Starts a metered copy: reads the bar operands, initialises (the init message on a failure
// without a status variable), then waits in its state.
Flow StartMeter(bool from_archive) {
  MeterSetup setup;
  setup.from_archive = from_archive;
  setup.source = Name();
  setup.destination = Name();
  const std::int32_t chunk = script::EvalValue();
  setup.chunk = chunk > 0 ? static_cast<std::uint32_t>(chunk) : 1;
  Bar& bar = setup.bar;
  bar.source = script::EvalValue();
  bar.sx = script::EvalValue();
  bar.sy = script::EvalValue();
  bar.width = script::EvalValue();
  bar.height = script::EvalValue();
  bar.dest = script::EvalValue();
  bar.dx = script::EvalValue();
  bar.dy = script::EvalValue();
  if (from_archive) {
    // The archive copy always has its variable, and always prompts.
    setup.status = script::EvalVarIndex();
  } else if (!script::AtInstructionEnd()) {
    setup.status = script::EvalVarIndex();
    setup.interactive = false;
  }
  for (;;) {
    CloseMeter();  // a copy left running is replaced
    s_meter.setup = setup;
    if (InitMeter(setup.chunk)) break;
    CloseMeter();
    if (!setup.interactive) {
      script::SetVar(*setup.status, 1);
      return Flow::Continue;
    }
    if (!base::AskRetry(from_archive ? Messages().init_vrx_meter_failed : Messages().init_copy_meter_failed)) return Stop();
  }
  s_meter.running = true;
  DrawMeter();
  base::StatePush(from_archive ? base::kArchiveCopy : base::kFileCopy);
  return Flow::Yield;
}

enum class Step { InProgress, Done, Failed };

// The copy's end: the image is put in place, then the source's times and attributes (or the
// member's tag) are given to it.
Step FinishCopy() {
  Meter& m = s_meter;
  if (!m.out.Commit()) {
    if (m.setup.interactive) base::ErrorBox2(m.setup.destination, Messages().meter_cannot_write, kNotice);
    return Step::Failed;
  }
  if (m.has_tag) ApplyTag(m.destination_path, m.tag);
  else ApplySource(m.destination_path, m.in);
  return Step::Done;
}

Step CopyOneChunk() {
  Meter& m = s_meter;
  if (m.remaining < 1) {
    // Nothing was left to copy: the copy must be as long as the source.
    const Step end = FinishCopy();
    if (end != Step::Done) return end;
    const HostFile copy = OpenHostFile(m.destination_path, Access::Read);
    platform::EntryInfo info;
    if (copy && copy.Info(info) && info.size == m.total) return Step::Done;
    if (m.setup.interactive) base::ErrorBox2(m.setup.source, Messages().meter_not_copied, kNotice);
    return Step::Failed;
  }
  const std::uint32_t want = std::min<std::uint32_t>(m.remaining, static_cast<std::uint32_t>(m.chunk.size()));
  std::size_t n = 0;
  for (;;) {
    n = m.in.Read(m.chunk.data(), want);
    if (n > 0) break;  // a read of nothing while bytes remain is a failure
    const std::string& message = m.setup.from_archive ? Messages().vrx_meter_cannot_read : Messages().meter_cannot_read;
    if (!m.setup.interactive || !base::AskRetry(m.setup.source, message)) return Step::Failed;
  }
  while (!m.out.Write(m.chunk.data(), n)) {
    if (!m.setup.interactive || !base::AskRetry(m.setup.destination, Messages().meter_cannot_write)) return Step::Failed;
  }
  m.remaining -= static_cast<std::uint32_t>(n);
  DrawMeter();
  if (m.remaining > 0) return Step::InProgress;
  return FinishCopy();
}

}  // namespace

void MeteredCopyTick() {
  if (!s_meter.running) {
    base::StatePop();
    return;
  }
  const Step step = CopyOneChunk();
  if (step == Step::InProgress) return;
  const std::optional<std::int32_t> status = s_meter.setup.status;
  CloseMeter();
  if (status) {
    script::SetVar(*status, step == Step::Done ? 0 : 1);
  } else if (step == Step::Failed) {
    // The player has been told and chose Cancel: nothing is left to wait for.
    base::StopProgram();
    return;
  }
  base::StatePop();
}

void ResetCopyMeter() { CloseMeter(); }

namespace cmd {

// CopyFileExp source, destination, [status]: the source decoded (it is an LZSS container)
// into the destination.
Flow CopyFileExp() {
  const std::string source = Name(), destination = Name();
  const std::optional<std::int32_t> status = script::AtInstructionEnd() ? std::nullopt
                                                                        : std::optional(script::EvalVarIndex());
  for (;;) {
    FileBuffer buffer;
    bool ok = LoadFileToBuffer(source, buffer, 0);
    if (!ok) base::ErrorBox(Messages().source_unreadable, kNotice);
    ok = ok && FileSave(destination, std::span(buffer.bytes).first(buffer.size), !status);
    if (status) {
      script::SetVar(*status, ok ? 0 : 1);
      return Flow::Continue;
    }
    if (ok) return Flow::Continue;
    if (!base::AskRetry(Messages().copy_file_exp_failed)) return Stop();
  }
}

// CopyFileMeter source, destination, chunk, bar (source window, x, y, width, height,
// destination window, x, y), [status]: one chunk per time slice.
Flow CopyFileMeter() {
  return StartMeter(false);
}

// _copy_file_vrx_to_file member, destination: archives only.
Flow _copy_file_vrx_to_file() {
  const std::string member = Name(), destination = Name();
  while (!CopyMember(member, destination)) {
    if (!base::AskRetry(Messages().vrx_to_file_failed)) return Stop();
  }
  return Flow::Continue;
}

// _copy_file_vrx_to_file_lzss member, destination: decoded when it is a container.
Flow _copy_file_vrx_to_file_lzss() {
  const std::string member = Name(), destination = Name();
  while (!CopyMemberDecoded(member, destination)) {
    if (!base::AskRetry(Messages().vrx_to_file_lzss_failed)) return Stop();
  }
  return Flow::Continue;
}

// CopyVRX2FileMeter source, destination, chunk, bar, var: a plain file or a member, one
// chunk per time slice; var <- 0 done, 1 failed.
Flow CopyVRX2FileMeter() { return StartMeter(true); }

}  // namespace cmd
}  // namespace archive
