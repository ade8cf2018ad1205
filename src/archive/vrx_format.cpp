#include "archive/vrx_format.h"

#include <array>
#include <cstring>

#include "platform/text_codec.h"

namespace archive {
namespace {

constexpr char kMarkUpper[] = "VRX SYSTEM K-DEV";
constexpr char kMarkLower[] = "vrx system k-dev";

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// ASCII letters to upper case; every other single byte stays.
constexpr std::array<unsigned char, 256> MakeSingleFold() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
  return t;
}
constexpr std::array<unsigned char, 256> kSingleFold = MakeSingleFold();

// One character of a name in folded form: one byte, or a lead and a trail byte. Returns the
// bytes consumed from `s` at `i` (0 at the end of the name).
[[gnu::always_inline]] inline std::size_t NextUnit(std::string_view s, std::size_t i, unsigned char& a,
                                                   unsigned char& b) {
  if (i >= s.size() || s[i] == 0) return 0;
  a = static_cast<unsigned char>(s[i]);
  b = 0;
  if (!platform::IsSjisLead(a)) {
    a = kSingleFold[a];
    return 1;
  }
  if (i + 1 >= s.size() || s[i + 1] == 0) return 0;
  b = static_cast<unsigned char>(s[i + 1]);
  if (a == 0x82 && b >= 0x81 && b <= 0x9A) {
    b = static_cast<unsigned char>(b - 0x21);  // full-width a-z
  } else if (a == 0x83 && b >= 0xBF && b <= 0xD6) {
    b = static_cast<unsigned char>(b - 0x20);  // Greek
  } else if (a == 0x84 && b >= 0x70 && b <= 0x91 && b != 0x7F) {
    b = static_cast<unsigned char>(0x40 + (b <= 0x7E ? b - 0x70 : b - 0x71));  // Cyrillic
  }
  return 2;
}

std::uint32_t HashBytes(const char* p, std::size_t n) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
  // Names differ in a digit or two; mixing spreads that over the low bits the table uses.
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

}  // namespace

std::string_view RecordName(ByteView list, std::uint32_t i) {
  const char* field = reinterpret_cast<const char*>(list.data() + std::size_t{i} * kListRecordSize);
  std::size_t n = 0;
  while (n < kNameField && field[n] != 0) ++n;
  return {field, n};
}
std::uint32_t RecordOffset(ByteView list, std::uint32_t i) {
  return Le32(list.data() + std::size_t{i} * kListRecordSize + 14);
}
std::uint32_t RecordSize(ByteView list, std::uint32_t i) {
  return Le32(list.data() + std::size_t{i} * kListRecordSize + 18);
}
void SetRecordOffset(std::span<std::uint8_t> list, std::uint32_t i, std::uint32_t offset) {
  PutLe32(list.data() + std::size_t{i} * kListRecordSize + 14, offset);
}

TagRecord ReadTag(ByteView tag, std::uint32_t i) {
  TagRecord r;
  const std::size_t at = std::size_t{i} * kTagRecordSize;
  if (at + kTagRecordSize > tag.size()) return r;
  r.attributes = Le16(tag.data() + at);
  r.date = Le16(tag.data() + at + 2);
  r.time = Le16(tag.data() + at + 4);
  return r;
}

void AppendListRecord(std::vector<std::uint8_t>& list, std::string_view name,
                      std::uint32_t offset, std::uint32_t size) {
  std::uint8_t record[kListRecordSize] = {};
  std::size_t n = 0;
  while (n < name.size() && name[n] != 0) {
    const std::size_t unit = platform::IsSjisLead(static_cast<unsigned char>(name[n])) ? 2 : 1;
    if (n + unit > kNameField - 1 || n + unit > name.size()) break;
    n += unit;
  }
  if (n > 0) std::memcpy(record, name.data(), n);
  PutLe32(record + 14, offset);
  PutLe32(record + 18, size);
  list.insert(list.end(), record, record + kListRecordSize);
}

void AppendTagRecord(std::vector<std::uint8_t>& tag, const TagRecord& r) {
  std::uint8_t record[kTagRecordSize] = {};
  PutLe16(record, r.attributes);
  PutLe16(record + 2, r.date);
  PutLe16(record + 4, r.time);
  tag.insert(tag.end(), record, record + kTagRecordSize);
}

bool NameEqual(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    unsigned char a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    const std::size_t na = NextUnit(a, i, a0, a1), nb = NextUnit(b, j, b0, b1);
    if (na == 0 || nb == 0) return na == nb;
    if (na != nb || a0 != b0 || a1 != b1) return false;
    i += na;
    j += nb;
  }
}

std::size_t FoldName(std::string_view name, char* out, std::size_t cap, bool& fitted) {
  std::size_t i = 0, n = 0;
  fitted = true;
  for (;;) {
    unsigned char a = 0, b = 0;
    const std::size_t used = NextUnit(name, i, a, b);
    if (used == 0) return n;
    if (n + used > cap) {
      fitted = false;
      return n;
    }
    out[n++] = static_cast<char>(a);
    if (used == 2) out[n++] = static_cast<char>(b);
    i += used;
  }
}

std::uint32_t MergeHash(std::string_view name) {
  std::uint32_t h = 0;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    std::uint32_t code = 0;
    if (c >= '0' && c <= '9') code = c - '0';
    else if (c == '@') code = 10;
    else if (c >= 'A' && c <= 'Z') code = c - 'A' + 11;
    else if (c == '_') code = 37;
    else if (c >= 'a' && c <= 'z') code = c - 'a' + 38;
    const std::uint32_t t = h * 64 + code;
    h = (t % 65536) + (t / 65536);
  }
  return h % 65536;
}

// --- lookup ---

void MemberIndex::Clear() {
  m_entries.clear();
  m_folded.clear();
  m_mask = 0;
}

void MemberIndex::Build(ByteView list) {
  const std::uint32_t count = ListCount(list);
  std::uint64_t capacity = 8;
  while (capacity < std::uint64_t{count} * 2) capacity *= 2;
  m_entries.assign(capacity, 0);
  m_folded.assign(count, {});
  m_mask = capacity - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::array<char, 16>& folded = m_folded[i];
    bool fitted = true;
    const std::size_t n = FoldName(RecordName(list, i), folded.data(), kNameField, fitted);
    folded[15] = static_cast<char>(n);
    const std::uint32_t h = HashBytes(folded.data(), n);
    std::uint64_t at = h & m_mask;
    bool seen = false;
    while (m_entries[at] != 0) {
      const std::uint64_t e = m_entries[at];
      if (static_cast<std::uint32_t>(e >> 32) == h && m_folded[static_cast<std::uint32_t>(e) - 1] == folded) {
        seen = true;  // an earlier record has this name and wins every lookup
        break;
      }
      at = (at + 1) & m_mask;
    }
    if (!seen) m_entries[at] = std::uint64_t{h} << 32 | (std::uint64_t{i} + 1);
  }
}

std::int64_t MemberIndex::Find(ByteView, std::string_view name) const {
  if (m_entries.empty()) return -1;
  std::array<char, 16> folded{};
  bool fitted = true;
  const std::size_t n = FoldName(name, folded.data(), kNameField, fitted);
  if (!fitted) return -1;  // longer than any record's name
  folded[15] = static_cast<char>(n);
  const std::uint32_t h = HashBytes(folded.data(), n);
  for (std::uint64_t at = h & m_mask; m_entries[at] != 0; at = (at + 1) & m_mask) {
    const std::uint64_t e = m_entries[at];
    if (static_cast<std::uint32_t>(e >> 32) != h) continue;
    const std::uint32_t record = static_cast<std::uint32_t>(e) - 1;
    if (m_folded[record] == folded) return record;
  }
  return -1;
}

// --- appended archive ---

bool ParseTrailer(ByteView t, Trailer& out) {
  if (t.size() != kTrailerSize) return false;
  if (std::memcmp(t.data(), kMarkUpper, 16) != 0 || std::memcmp(t.data() + 48, kMarkLower, 16) != 0) {
    return false;
  }
  if (Le32(t.data() + 16) != 0) return false;
  out.base = Le32(t.data() + 24);
  out.list_offset = Le32(t.data() + 32);
  out.list_size = Le32(t.data() + 36);
  out.tag_offset = Le32(t.data() + 40);
  out.tag_size = Le32(t.data() + 44);
  return true;
}

std::array<std::uint8_t, kTrailerSize> MakeTrailer(const Trailer& tr) {
  std::array<std::uint8_t, kTrailerSize> t{};
  std::memcpy(t.data(), kMarkUpper, 16);
  PutLe32(t.data() + 24, tr.base);
  PutLe32(t.data() + 32, tr.list_offset);
  PutLe32(t.data() + 36, tr.list_size);
  PutLe32(t.data() + 40, tr.tag_offset);
  PutLe32(t.data() + 44, tr.tag_size);
  std::memcpy(t.data() + 48, kMarkLower, 16);
  return t;
}

// --- building archives ---

ArchiveTables BuildArchive(std::span<const ArchiveMember> members) {
  ArchiveTables t;
  for (const ArchiveMember& m : members) {
    AppendListRecord(t.list, m.sjis_name, static_cast<std::uint32_t>(t.data.size()),
                     static_cast<std::uint32_t>(m.bytes.size()));
    AppendTagRecord(t.tag, m.tag);
    t.data.insert(t.data.end(), m.bytes.begin(), m.bytes.end());
  }
  return t;
}

std::vector<std::uint8_t> AppendArchive(std::span<const std::uint8_t> host, const ArchiveTables& tables) {
  std::vector<std::uint8_t> out(host.begin(), host.end());
  Trailer trailer;
  trailer.base = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), tables.data.begin(), tables.data.end());
  trailer.list_offset = static_cast<std::uint32_t>(out.size());
  trailer.list_size = static_cast<std::uint32_t>(tables.list.size());
  out.insert(out.end(), tables.list.begin(), tables.list.end());
  trailer.tag_offset = static_cast<std::uint32_t>(out.size());
  trailer.tag_size = static_cast<std::uint32_t>(tables.tag.size());
  out.insert(out.end(), tables.tag.begin(), tables.tag.end());
  const auto bytes = MakeTrailer(trailer);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// --- DOS stamps ---

CalendarTime CalendarFromDos(std::uint16_t date, std::uint16_t time) {
  CalendarTime c;
  c.year = 1980 + (date >> 9);
  c.month = (date >> 5) & 15;
  c.day = date & 31;
  c.hour = time >> 11;
  c.minute = (time >> 5) & 63;
  c.second = (time & 31) * 2;
  // Day of the week from the year, month and day; 0 = Sunday.
  static constexpr int kMonthShift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int m = c.month >= 1 && c.month <= 12 ? c.month : 1;
  const int y = c.year - (m < 3 ? 1 : 0);
  c.day_of_week = (y + y / 4 - y / 100 + y / 400 + kMonthShift[m - 1] + c.day) % 7;
  return c;
}

void DosFromCalendar(const CalendarTime& t, std::uint16_t& date, std::uint16_t& time) {
  if (t.year < 1980) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  date = static_cast<std::uint16_t>(((t.year - 1980) & 127) << 9 | (t.month & 15) << 5 | (t.day & 31));
  time = static_cast<std::uint16_t>((t.hour & 31) << 11 | (t.minute & 63) << 5 | ((t.second / 2) & 31));
}

}  // namespace archive
