#include "archive/vrx_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace archive {
namespace {

TEST(VrxFormat, NameEqualFoldsAsciiAndFullWidth) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"init.so4", "INIT.SO4", true},
      {"Init.So4", "iNIT.sO4", true},
      {"INIT.SO4", "INIT.SO", false},
      {"", "", true},
      {"A", "", false},
      {"\x82\x81\x82\x82", "\x82\x60\x82\x61", true},  // full-width ab / AB
      {"\x83\xBF", "\x83\x9F", true},                  // Greek alpha / ALPHA
      {"\x84\x70", "\x84\x40", true},                  // Cyrillic a / A
      {"\x84\x80", "\x84\x4F", true},                  // Cyrillic o / O, after the gap
      {"\x84\x91", "\x84\x60", true},                  // Cyrillic ya / YA
      {"\x82\xA0", "\x82\xA1", false},                 // kana do not fold
      {"\x82\x61", "a", false},                        // full-width is not ASCII
      {"\x8A\x61", "\x8A\x41", false},                 // a trail byte 'a' is not a letter
      {"AB\x81", "AB", true},                          // a lead byte before the end is the end
      {std::string("AB\0CD", 5), "ab", true},          // a NUL ends the name
      {"\xB1", "\xB1", true},                          // half-width kana, single byte
      {"\xB1", "\xD1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(NameEqual(c.b, c.a), c.equal) << c.b << " / " << c.a;
    char fa[64], fb[64];
    bool ok_a = false, ok_b = false;
    const std::size_t na = FoldName(c.a, fa, sizeof fa, ok_a), nb = FoldName(c.b, fb, sizeof fb, ok_b);
    EXPECT_EQ(std::string_view(fa, na) == std::string_view(fb, nb), c.equal) << c.a << " / " << c.b;
  }
}

std::vector<std::uint8_t> ListOf(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> list;
  std::uint32_t offset = 0;
  for (const std::string& n : names) {
    AppendListRecord(list, n, offset, static_cast<std::uint32_t>(n.size()));
    offset += 7;
  }
  return list;
}

std::int64_t Scan(ByteView list, std::string_view name) {
  for (std::uint32_t i = 0; i < ListCount(list); ++i) {
    if (NameEqual(RecordName(list, i), name)) return i;
  }
  return -1;
}

// The index must give what a scan from the first record gives, for every query.
TEST(VrxFormat, IndexFindsWhatTheScanFinds) {
  std::mt19937 rng(2024);
  const std::string alphabet[] = {"a", "A", "b", "B", "_", "1", ".", "\x82\x81", "\x82\x60",
                                  "\x82\xA0", "\x84\x70", "\x84\x40", "\xB1"};
  auto random_name = [&] {
    std::string n;
    const std::size_t len = rng() % 7;
    for (std::size_t i = 0; i < len; ++i) n += alphabet[rng() % std::size(alphabet)];
    return n;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> names;
    const int count = static_cast<int>(rng() % 300);
    for (int i = 0; i < count; ++i) names.push_back(random_name());
    const auto list = ListOf(names);
    MemberIndex index;
    index.Build(list);
    for (int q = 0; q < 300; ++q) {
      const std::string query = (q % 2 == 0 && !names.empty()) ? names[rng() % names.size()] : random_name();
      ASSERT_EQ(index.Find(list, query), Scan(list, query)) << "round " << round << " query " << query;
    }
  }
  MemberIndex empty;
  EXPECT_EQ(empty.Find({}, "X"), -1);
  const auto list = ListOf({"ABC"});
  MemberIndex one;
  one.Build(list);
  EXPECT_EQ(one.Find(list, "abc"), 0);
  EXPECT_EQ(one.Find(list, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), -1);
}

TEST(VrxFormat, ListRecordsKeepTheirFields) {
  std::vector<std::uint8_t> list;
  AppendListRecord(list, "INIT.SO4", 0x1234, 99);
  AppendListRecord(list, "ABCDEFGHIJKLMNOP", 5, 6);           // cut to 13 bytes
  AppendListRecord(list, "ABCDEFGHIJKL\x82\xA0", 7, 8);       // a character that does not fit
  ASSERT_EQ(list.size(), 66u);
  EXPECT_EQ(ListCount(list), 3u);
  EXPECT_EQ(RecordName(list, 0), "INIT.SO4");
  EXPECT_EQ(RecordOffset(list, 0), 0x1234u);
  EXPECT_EQ(RecordSize(list, 0), 99u);
  EXPECT_EQ(list[14], 0x34);  // offset field at 14, little-endian
  EXPECT_EQ(RecordName(list, 1), "ABCDEFGHIJKLM");
  EXPECT_EQ(RecordName(list, 2), "ABCDEFGHIJKL");
  // A name filling the whole field ends at the field's end.
  std::vector<std::uint8_t> full(22, 'Z');
  EXPECT_EQ(RecordName(full, 0), std::string(14, 'Z'));
  // A partial record at the end is not a record.
  list.resize(list.size() + 5);
  EXPECT_EQ(ListCount(list), 3u);
}

TEST(VrxFormat, TagRecordsAndStamps) {
  std::vector<std::uint8_t> tag;
  std::uint16_t date = 0, time = 0;
  CalendarTime t;
  t.year = 2009, t.month = 1, t.day = 7, t.hour = 10, t.minute = 20, t.second = 30;
  DosFromCalendar(t, date, time);
  AppendTagRecord(tag, {0x21, date, time});
  ASSERT_EQ(tag.size(), 16u);
  const TagRecord r = ReadTag(tag, 0);
  EXPECT_EQ(r.attributes, 0x21);
  const CalendarTime back = CalendarFromDos(r.date, r.time);
  EXPECT_EQ((std::vector<int>{back.year, back.month, back.day_of_week, back.day, back.hour, back.minute,
                              back.second, back.millisecond}),
            (std::vector<int>{2009, 1, 3, 7, 10, 20, 30, 0}));
  EXPECT_EQ(ReadTag(tag, 1).Stamp(), 0u);  // no such record
  TagRecord later = r;
  later.time = static_cast<std::uint16_t>(later.time + 1);  // two seconds newer
  EXPECT_GT(later.Stamp(), r.Stamp());
}

TEST(VrxFormat, MergeHashFollowsItsCodes) {
  EXPECT_EQ(MergeHash(""), 0u);
  EXPECT_EQ(MergeHash("A"), 11u);
  EXPECT_EQ(MergeHash("a"), 38u);
  EXPECT_EQ(MergeHash("AB"), 11u * 64 + 12);
  EXPECT_EQ(MergeHash("."), 0u);
  // Four characters overflow 16 bits and fold the carry back in.
  const std::uint32_t t3 = (((63u * 64 + 63) * 64) + 63);   // "zzz"
  const std::uint32_t h3 = t3 % 65536 + t3 / 65536;
  const std::uint32_t t4 = h3 * 64 + 63;
  EXPECT_EQ(MergeHash("zzzz"), (t4 % 65536 + t4 / 65536) % 65536);
  EXPECT_NE(MergeHash("abc"), MergeHash("ABC"));
}

TEST(VrxFormat, TrailerRoundTripAndRejection) {
  Trailer t;
  t.base = 0x1000;
  t.list_offset = 10, t.list_size = 44, t.tag_offset = 54, t.tag_size = 32;
  auto bytes = MakeTrailer(t);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "VRX SYSTEM K-DEV");
  Trailer back;
  ASSERT_TRUE(ParseTrailer(bytes, back));
  EXPECT_EQ(back.base, 0x1000u);
  EXPECT_EQ(back.tag_size, 32u);
  struct Damage {
    std::size_t at;
    std::uint8_t value;
  };
  for (const Damage& d : {Damage{16, 1}, Damage{0, 'v'}, Damage{63, 'V'}}) {
    auto bad = bytes;
    bad[d.at] = d.value;
    EXPECT_FALSE(ParseTrailer(bad, back)) << d.at;
  }
  EXPECT_FALSE(ParseTrailer(ByteView(bytes.data(), 63), back));
}

}  // namespace
}  // namespace archive
