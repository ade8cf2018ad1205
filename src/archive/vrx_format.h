// The archive formats: list, tag and data files, and the trailer of an appended archive.
// Everything here works on bytes in memory; the file layer (file_layer.h) does the files.
//
// List file (.LST): 22-byte records, no header; count = size / 22 (a partial record at the
// end is ignored).
//   offset 0   14 bytes  member name, Shift-JIS, NUL-terminated inside the field (a name
//                        that fills all 14 bytes ends at the field's end)
//   offset 14  u32       offset of the member's first byte in the data file
//   offset 18  u32       size in bytes
//
// Tag file (.TAG): 16-byte records, record i describes list record i (a list record with
// no tag record has all fields 0).
//   offset 0   u16       DOS attributes (low byte: 0x01 read-only, 0x02 hidden, 0x04 system,
//                        0x10 directory, 0x20 archive)
//   offset 2   u16       DOS date, local time (bits 15-9 year - 1980, 8-5 month, 4-0 day)
//   offset 4   u16       DOS time (bits 15-11 hour, 10-5 minute, 4-0 second / 2)
//   offset 6   10 bytes  zero
//
// Data file (.DAT): the members' bytes at the offsets of the list.
//
// Appended archive: list and tag tables inside a host file whose last 64 bytes are
//   offset 0   16 bytes  "VRX SYSTEM K-DEV"
//   offset 16  u32       0 (anything else: not a trailer)
//   offset 20  u32       reserved
//   offset 24  u32       base, added to every list record's offset after loading
//   offset 28  u32       reserved
//   offset 32  u32       file offset of the list table
//   offset 36  u32       its size in bytes
//   offset 40  u32       file offset of the tag table
//   offset 44  u32       its size in bytes
//   offset 48  16 bytes  "vrx system k-dev"
//
// All integers little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace archive {

inline constexpr std::size_t kListRecordSize = 22;
inline constexpr std::size_t kTagRecordSize = 16;
inline constexpr std::size_t kNameField = 14;
inline constexpr std::size_t kTrailerSize = 64;

using ByteView = std::span<const std::uint8_t>;

// --- list and tag records ---
inline std::uint32_t ListCount(ByteView list) {
  return static_cast<std::uint32_t>(list.size() / kListRecordSize);
}
// Record i's name, up to its NUL or the field's end. i must be below ListCount.
std::string_view RecordName(ByteView list, std::uint32_t i);
std::uint32_t RecordOffset(ByteView list, std::uint32_t i);
std::uint32_t RecordSize(ByteView list, std::uint32_t i);
void SetRecordOffset(std::span<std::uint8_t> list, std::uint32_t i, std::uint32_t offset);

struct TagRecord {
  std::uint16_t attributes = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  // Date high, time low: a greater stamp is a newer member.
  std::uint32_t Stamp() const { return std::uint32_t{date} << 16 | time; }
};
// Record i of a tag table; all fields 0 when the table has no such record.
TagRecord ReadTag(ByteView tag, std::uint32_t i);

// Appends records. A name longer than 13 bytes is cut at a character boundary; the rest of
// the field is zero.
void AppendListRecord(std::vector<std::uint8_t>& list, std::string_view sjis_name,
                      std::uint32_t offset, std::uint32_t size);
void AppendTagRecord(std::vector<std::uint8_t>& tag, const TagRecord& record);

// --- names ---
// Case-insensitive comparison of Shift-JIS names: ASCII letters fold, a double-byte
// character is one unit and full-width Latin, Greek and Cyrillic letters fold to upper case;
// a lead byte followed by the end counts as the end. A NUL inside a view ends it.
bool NameEqual(std::string_view a, std::string_view b);
// The name in folded form (upper-case units): NameEqual(a, b) exactly when the folded forms
// are equal. Stops after `cap` bytes and reports whether the whole name fitted.
std::size_t FoldName(std::string_view name, char* out, std::size_t cap, bool& fitted);

// The merge tool's bucket of a name: a 6-bit code per byte ('0'-'9' 0-9, '@' 10, 'A'-'Z'
// 11-36, '_' 37, 'a'-'z' 38-63, others 0), h = t mod 65536 + t div 65536 with t = h * 64 +
// code, bucket h mod 65536. It tells case apart; the chains compare with NameEqual.
std::uint32_t MergeHash(std::string_view name);

// --- lookup ---
// First-match lookup over one list table: the record a scan from the first record would
// find with NameEqual, in constant time. Built once when the table is loaded.
class MemberIndex {
 public:
  void Build(ByteView list);
  // Index of the first record of that name, or -1.
  std::int64_t Find(ByteView list, std::string_view name) const;
  void Clear();

 private:
  // Open addressing: each entry is hash << 32 | (record + 1); 0 marks a free entry.
  std::vector<std::uint64_t> m_entries;
  std::uint64_t m_mask = 0;
  // Each record's folded name (14 bytes) and its length (byte 15), so that confirming a
  // hit is one comparison.
  std::vector<std::array<char, 16>> m_folded;
};

// --- appended archive ---
struct Trailer {
  std::uint32_t base = 0;
  std::uint32_t list_offset = 0, list_size = 0;
  std::uint32_t tag_offset = 0, tag_size = 0;
};
// False when the bytes are not a valid trailer (marks or the zero field wrong).
bool ParseTrailer(ByteView last_64_bytes, Trailer& out);
std::array<std::uint8_t, kTrailerSize> MakeTrailer(const Trailer& trailer);

// --- building archives (tools and tests) ---
struct ArchiveMember {
  std::string_view sjis_name;
  std::span<const std::uint8_t> bytes;
  TagRecord tag;
};
struct ArchiveTables {
  std::vector<std::uint8_t> list, tag, data;  // the three files of a trio
};
// Members packed back to back in the given order.
ArchiveTables BuildArchive(std::span<const ArchiveMember> members);
// A host file with an archive appended: the host bytes, the data, the list and tag tables,
// the trailer. List offsets are stored relative to the data's start, which is the base.
std::vector<std::uint8_t> AppendArchive(std::span<const std::uint8_t> host, const ArchiveTables& tables);

// --- DOS stamps ---
struct CalendarTime {
  int year = 0, month = 0, day_of_week = 0, day = 0, hour = 0, minute = 0, second = 0,
      millisecond = 0;
};
// The eight values of a tag record's date and time (day of week 0 = Sunday).
CalendarTime CalendarFromDos(std::uint16_t date, std::uint16_t time);
// A local calendar time as DOS date and time (years before 1980 give 1980-01-01).
void DosFromCalendar(const CalendarTime& t, std::uint16_t& date, std::uint16_t& time);

}  // namespace archive
