// The file layer: every file the engine reads by name, as a plain file or an archive member,
// and the 16 archive slots.
//
// Lookup order for reading: a plain file found by the data-file search (frame/datafile.h)
// wins; otherwise slots 0 to 15 in order, and in a slot the first record of that name (names
// compare with NameEqual). Each slot keeps an index of its list, so a lookup costs the same
// for ten members or a hundred thousand.
//
// One file at a time is the current file: opening or creating another closes a plain file
// left open. A member's handle is its slot's data file, shared by every member and never
// closed by FileClose.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/host_names.h"
#include "archive/vrx_format.h"

namespace archive {

inline constexpr int kSlotCount = 16;
inline constexpr int kDefaultSlot = 7;  // the start-up archive, _open_vrx and the appended one

// --- the current file ---
// Makes the name the current file, at its first byte, and gives its size. Not found: the
// Retry/Cancel prompt; false after Cancel.
bool FileOpenRead(std::string_view sjis_name, std::uint32_t& size);
// Reads count bytes (no further than the file's end) from the current file. A read error,
// or fewer bytes than the file holds there, prompts Retry/Cancel; false after Cancel.
bool FileRead(void* buffer, std::uint32_t count, std::uint32_t* read = nullptr);
// Moves the position forward by `distance` bytes.
bool FileSeek(std::uint32_t distance);
// Ends the current file. A created file is put in place of the old one only now, whole;
// false when that failed (the old file is then as it was).
bool FileClose();
// FileOpenRead, then reads from `offset` (0: the start) at most `limit` bytes (0: no limit)
// and no more than `buffer` holds, then FileClose. An offset at or past the end reads nothing.
bool FileLoadPart(std::string_view sjis_name, std::span<std::uint8_t> buffer, std::uint32_t offset,
                  std::uint32_t limit, std::uint32_t* read = nullptr);
// Creates a plain file: in the install folder when it is set and the name has no backslash,
// else as given. What is written goes into a new image that FileClose puts in place of the
// old file; until then, and whenever a write is given up on, the old file is untouched.
// Interactive: Retry/Cancel on failure.
bool FileCreate(std::string_view sjis_name, bool interactive);
// The engine path FileCreate makes a name's file under.
std::string CreatedFilePath(std::string_view sjis_name);
bool FileWrite(const void* buffer, std::uint32_t count, bool interactive);
// FileCreate, FileWrite, FileClose; a file that cannot be put in place prompts as a write.
bool FileSave(std::string_view sjis_name, std::span<const std::uint8_t> bytes, bool interactive);
// A plain file found by the data-file search (no disc prompt), or a member in any slot.
bool FileExists(std::string_view sjis_name);

// A handle of the caller's own, positioned at the file's or member's first byte.
struct OwnFile {
  HostFile file;
  std::uint32_t size = 0;
};
bool FileOpenOwnHandle(std::string_view sjis_name, OwnFile& out);

// --- archives ---
// Opens the trio into `slot` (the tag file may be absent). must_exist false: a missing list
// or tag file leaves the slot empty and succeeds. Prompts Retry/Cancel; false after Cancel.
bool ArchiveOpen(int slot, std::string_view sjis_data, std::string_view sjis_list,
                 std::optional<std::string_view> sjis_tag, bool must_exist);
void ArchiveClose(int slot);
void ArchiveCloseAll();
// Fills slot 7 from the tables appended to a host file; false (no message) when the file
// cannot be opened or has no valid trailer.
bool ArchiveOpenAppended(std::string_view sjis_path);
// Merges two archives (base names; ".LST", ".TAG", ".DAT" are appended) into a third:
// 0 success, 1 failure, no messages.
int ArchiveMerge(std::string_view sjis_first, std::string_view sjis_second, std::string_view sjis_output);

bool SlotInUse(int slot);
std::uint32_t SlotMemberCount(int slot);

// The first member of that name in slots 0 to 15 (plain files are not looked at).
struct MemberInfo {
  int slot = -1;
  std::uint32_t record = 0;
  std::uint32_t offset = 0, size = 0;
  bool has_tag = false;  // the slot has a tag table (without one, `tag` is all 0)
  TagRecord tag;
};
bool FindMember(std::string_view sjis_name, MemberInfo& out);
// A handle of the caller's own on a member found by FindMember, at its first byte.
bool OpenMemberHandle(const MemberInfo& member, OwnFile& out);

// The archive of configuration lines 7, 8 and 9: "DEBUG" and "EXE" read the archive appended
// to the executable (a failure of "EXE" is reported), otherwise the trio goes into slot 7.
// False when start-up must fail.
bool OpenStartupArchive();

// Closes everything and empties every slot (start-up, clean-up and tests).
void ResetFileLayer();

}  // namespace archive
