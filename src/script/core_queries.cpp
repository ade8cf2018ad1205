// Core queries: clock, pointer and keys, disks and drives, the running image, fast mode, the
// drag tolerance, the variable search of the extension library, and that library's
// undefined slots.
//
// Drives: scripts name disks by drive letter. Drive-letter paths map to one host folder,
// DriveRootFolder(), which stands for drive C:. So the drive queries answer for C: alone:
// the logical-drive mask is 4 (bit 2), C:'s type is fixed (3) and its space is that of the
// file system holding the folder; every other root does not exist (type 1). Space figures
// are given as 512-byte sectors in clusters of the file system's block size, with the free
// and total cluster counts capped so that neither byte total exceeds 2^31 - 1 (scripts
// multiply them in 32 bits).
#include "script/core_queries.h"

#include "archive/host_names.h"

#include <algorithm>
#include <cstdint>

#include "archive/folders.h"
#include "base/error.h"
#include "frame/input.h"
#include "platform/disk.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/catalogue.h"
#include "script/messages.h"
#include "script/strings.h"
#include "script/variables.h"

namespace script {
namespace {

struct QueryMessages {
  std::string disk_space_failed;  // "GetDiskFreeSpaceに失敗しました"
  std::string drives_failed;      // "GetLogicalDrivesに失敗しました"
};

const QueryMessages& Texts() {
  static const QueryMessages messages{
      platform::Utf8ToSjis("GetDiskFreeSpaceに失敗しました"),
      platform::Utf8ToSjis("GetLogicalDrivesに失敗しました"),
  };
  return messages;
}

constexpr int kPromptFlags = platform::box::kIconExclamation | platform::box::kRetryCancel;  // 53
constexpr std::int32_t kDriveNoRoot = 1;
constexpr std::int32_t kDriveFixed = 3;
constexpr std::uint32_t kSectorBytes = 512;


char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A root directory as GetDriveType takes it: "X:", "X:\", a lone separator, or empty (the
// current drive's root).
bool IsRootPath(std::string_view path) {
  if (path.empty()) return true;
  if (path.size() == 1) return IsSeparator(path[0]);
  if (path[1] != ':') return false;
  return path.size() == 2 || (path.size() == 3 && IsSeparator(path[2]));
}

std::uint32_t ExistingDrives() { return platform::FolderExists(DriveRootFolder()) ? 1u << ('C' - 'A') : 0u; }

struct SpaceFigures {
  std::int32_t sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
};

bool QuerySpace(std::string_view sjis_path, SpaceFigures& out) {
  if (DriveOfPath(sjis_path) != 'C') return false;
  platform::DiskSpace space;
  if (!platform::QueryDiskSpace(DriveRootFolder(), space)) return false;
  const std::uint64_t sectors = std::max<std::uint64_t>(space.block_bytes / kSectorBytes, 1);
  const std::uint64_t cluster_bytes = sectors * kSectorBytes;
  const auto clusters = [&](std::uint64_t blocks) {
    const std::uint64_t count = blocks * space.block_bytes / cluster_bytes;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(count, 0x7FFFFFFFu / cluster_bytes));
  };
  out.sectors_per_cluster = static_cast<std::int32_t>(std::min<std::uint64_t>(sectors, 0x7FFFFFFFu / kSectorBytes));
  out.bytes_per_sector = static_cast<std::int32_t>(kSectorBytes);
  out.free_clusters = clusters(space.free_blocks);
  out.total_clusters = clusters(space.total_blocks);
  return true;
}

// Asks Retry/Cancel with `message` until `query` succeeds; false after Cancel (the program is
// then stopping).
template <typename Query>
bool WithRetry(const std::string& message, Query query) {
  while (!query()) {
    if (base::ErrorBox(message, kPromptFlags) != platform::box::kAnswerRetry) {
      base::StopProgram();
      return false;
    }
  }
  return true;
}

}  // namespace

Flow ExtUndefinedCommand() {
  base::ErrorBox(Messages().undefined_ext, platform::box::kIconExclamation);
  SetIp(InstructionEnd());
  return Flow::Continue;
}

std::string DriveRootFolder() { return archive::HostPath("C:\\"); }

char DriveOfPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = Upper(path[0]);
    return (letter >= 'A' && letter <= 'Z') ? letter : 0;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return 0;
  return 'C';
}

namespace cmd {

// horizontal, vertical: the drag tolerance.
Flow _set_drag_tolerance() {
  const std::int32_t horizontal = EvalValue();
  const std::int32_t vertical = EvalValue();
  frame::SetDragTolerance(horizontal, vertical);
  return Flow::Continue;
}

// var: the clock, milliseconds, 32 bits wrapping.
Flow _get_clock() {
  const std::int32_t var = EvalVarIndex();
  SetVar(var, static_cast<std::int32_t>(platform::Active().Millis()));
  return Flow::Continue;
}

// var x, var y: the pointer's screen position.
Flow _get_cursor_pos() {
  const std::int32_t var_x = EvalVarIndex();
  const std::int32_t var_y = EvalVarIndex();
  std::int32_t x = 0, y = 0;
  platform::Active().CursorPos(x, y);
  SetVar(var_x, x);
  SetVar(var_y, y);
  return Flow::Continue;
}

// var, key: 128 while the key is down, else 0. Keys 1 and 2 are the primary and secondary
// mouse buttons, so they trade places when the buttons are swapped.
Flow _get_key_state() {
  const std::int32_t var = EvalVarIndex();
  int key = EvalValue();
  platform::Host& host = platform::Active();
  if ((key == 1 || key == 2) && host.ButtonsSwapped()) key = 3 - key;
  SetVar(var, (host.KeyState(key) >> 8) & 0xFF);
  return Flow::Continue;
}

// text path, then var 1-4 (read after the query): sectors per cluster, bytes per sector, free
// clusters, total clusters of the path's disk.
Flow _get_disk_space() {
  const std::string path(ReadTextOperand(0));
  SpaceFigures figures;
  if (!WithRetry(Texts().disk_space_failed, [&] { return QuerySpace(path, figures); })) return Flow::Stop;
  const std::int32_t v1 = EvalVarIndex();
  const std::int32_t v2 = EvalVarIndex();
  const std::int32_t v3 = EvalVarIndex();
  const std::int32_t v4 = EvalVarIndex();
  SetVar(v1, figures.sectors_per_cluster);
  SetVar(v2, figures.bytes_per_sector);
  SetVar(v3, figures.free_clusters);
  SetVar(v4, figures.total_clusters);
  return Flow::Continue;
}

// var, text root path: 0 unknown, 1 no such root, 2 removable, 3 fixed, 4 network, 5 CD-ROM,
// 6 RAM disk.
Flow _get_drive_type() {
  const std::int32_t var = EvalVarIndex();
  const std::string_view root = ReadTextOperand(0);
  std::int32_t type = kDriveNoRoot;
  if (IsRootPath(root) && DriveOfPath(root) == 'C' && ExistingDrives() != 0) type = kDriveFixed;
  SetVar(var, type);
  return Flow::Continue;
}

// var (read after the query): the mask of existing drives, bit 0 = A:. A mask of 0 fails.
Flow _get_logical_drives() {
  std::uint32_t mask = 0;
  if (!WithRetry(Texts().drives_failed, [&] { return (mask = ExistingDrives()) != 0; })) return Flow::Stop;
  const std::int32_t var = EvalVarIndex();
  SetVar(var, static_cast<std::int32_t>(mask));
  return Flow::Continue;
}

Flow _fast_mode_off() {
  SetFastMode(false);
  return Flow::Continue;
}

Flow _fast_mode_on() {
  SetFastMode(true);
  return Flow::Continue;
}

// var, offset (inline dword), index terms up to the instruction's end: var := the 32-bit
// word at image offset (offset + 4 * the sum of the terms). A word outside the image is a
// malformed image.
Flow _read_image_table() {
  const std::int32_t var = EvalVarIndex();
  std::uint32_t address = ReadInlineDword();
  while (!AtInstructionEnd()) address += 4u * static_cast<std::uint32_t>(EvalValue());
  const std::uint32_t word = ReadImageDword(address);
  if (!Faulted()) SetVar(var, static_cast<std::int32_t>(word));
  return Flow::Continue;
}

// var: the image offset of this instruction's first byte.
Flow _get_position() {
  const std::int32_t var = EvalVarIndex();
  SetVar(var, static_cast<std::int32_t>(InstructionStart()));
  return Flow::Continue;
}

// var result, k, var first, count: result := the index of the (k + 1)-th variable above 0
// among first ... first + count - 1, or -1.
Flow _var_search_nth() {
  const std::int32_t result = EvalVarIndex();
  std::int64_t k = EvalValue();
  const std::int64_t first = EvalVarIndex();
  const std::int64_t count = EvalValue();
  std::int64_t found = -1;
  const std::int64_t end = std::min(first + count, VariableCount());
  for (std::int64_t i = std::max<std::int64_t>(first, 0); i < end; ++i) {
    if (GetVar(i) <= 0) continue;
    if (k-- == 0) {
      found = i;
      break;
    }
  }
  SetVar(result, static_cast<std::int32_t>(found));
  return Flow::Continue;
}

// base, var destination, var first, count: destination ... destination + 15 := eight
// (position, value) pairs of the variables above 0 at positions base, base + 1, ... below
// count (positions counted from first); unused pairs are (-1, 0).
Flow _var_search_pairs() {
  const std::int64_t base = EvalValue();
  const std::int64_t destination = EvalVarIndex();
  const std::int64_t first = EvalVarIndex();
  const std::int64_t count = EvalValue();
  constexpr int kPairs = 8;
  for (int i = 0; i < kPairs; ++i) {
    SetVar(destination + 2 * i, -1);
    SetVar(destination + 2 * i + 1, 0);
  }
  int written = 0;
  const std::int64_t end = std::min(count, VariableCount() - first);
  for (std::int64_t p = std::max(base, -first); p < end && written < kPairs; ++p) {
    const std::int32_t value = GetVar(first + p);
    if (value <= 0) continue;
    SetVar(destination + 2 * written, static_cast<std::int32_t>(p));
    SetVar(destination + 2 * written + 1, value);
    ++written;
  }
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace script
