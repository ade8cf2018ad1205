#include "script/text_expand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/host_names.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

void SetString(int s, std::string_view text) {
  char* buffer = StringVariable(s);
  std::memset(buffer, 0, kStringBytes);
  std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), kStringBytes));
}

std::string Expand(std::string_view source, ExpandMode mode = ExpandMode::Plain) {
  std::array<char, kExpandBytes> out{};
  const std::size_t n = ExpandText(out, source, mode);
  return std::string(out.data(), n);
}

TEST(TextExpand, CodesInBothModes) {
  test::Engine engine;
  SetVar(10, 123);
  SetVar(3, -7);
  SetVar(4, 10);
  SetString(2, "hello");
  SetString(1, "<`2>");
  struct Case {
    std::string source, plain, message;
  };
  const Case cases[] = {
      {"a$A5b", "a5b", "a5b"},
      {"$AR10", "123", "123"},
      {"$ar10", "123", "123"},
      {"$AVR4", "123", "123"},            // variable 4 holds 10, variable 10 holds 123
      {"$N-12", "-12", "-12"},            // no number after $N: the code goes, the rest stays
      {"$AR3", "-7", "#-7"},
      {"$NR3", "\x81\x5C\x82\x56", "\x81\x5C\x82\x56"},
      {"$N2024", "\x82\x51\x82\x4F\x82\x51\x82\x53", "\x82\x51\x82\x4F\x82\x51\x82\x53"},
      {"$D65", "A", "A"},
      {"$D33410", "\x82\x82", "\x82\x82"},  // 0x8282: a lead byte low, so both bytes
      {"$P2", "hello", "hello"},
      {"$P2.3", "lo", "lo"},
      {"$P2.9", "", ""},
      {"$S2!", "hello!", "hello!"},
      {"`2", "hello", "hello"},
      {"`1", "<hello>", "<hello>"},      // insertions nest
      {"`x", "x", "x"},                  // no number: the backquote goes
      {"`", "", ""},
      {"a$.b", "ab", "a$.b"},
      {"$?", "?", "$?"},
      {"$x", "$x", "$x"},
      {"x$", "x$", "x$"},
      {"x$A", "x", "x"},
      {"$AV5", "5", "5"},                // V without R: nothing read, the rest copied
      {"\x82$A1", "\x82$A1", "\x82$A1"},  // the lead byte takes the "$" as its trail byte
      {"a\x82", "a", "a"},               // a lead byte at the end is dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.source), c.plain) << c.source;
    EXPECT_EQ(Expand(c.source, ExpandMode::Message), c.message) << c.source;
  }
}

// A string that refers to itself used to expand without end.
TEST(TextExpand, NestingStopsAtItsDepth) {
  test::Engine engine;
  SetString(5, "a`5");
  EXPECT_EQ(Expand("`5"), std::string(kExpandDepth, 'a'));
}

// Five strings each inserting the next 85 times made one expansion take 85^5 insertions
// (minutes) while producing nothing; the work of an expansion is bounded, and a string that
// inserts another a few times over still expands whole.
TEST(TextExpand, WorkIsBoundedWhenStringsInsertEachOtherManyTimes) {
  test::Engine engine;
  std::string repeated[5];
  for (int s = 0; s < 5; ++s) {
    for (int k = 0; k < 85; ++k) repeated[s] += "$S" + std::to_string(s + 1);
    SetString(s, repeated[s]);
  }
  SetString(5, "");
  const std::uint64_t before = platform::WorkCharged();
  EXPECT_EQ(Expand("<$S0>"), "<");
  EXPECT_LE(platform::WorkCharged() - before, kExpandWork);
  std::array<char, kExpandBytes> out{};
  bool cut = false;
  ExpandText(out, "<$S0>", ExpandMode::Plain, &cut);
  EXPECT_TRUE(cut);  // a name cut this way is not taken for a whole one

  SetString(5, "ab");
  SetString(4, "$S5$S5$S5");
  SetString(3, "$S4$S4");
  EXPECT_EQ(Expand("<$S3>"), "<abababababab>");
  ExpandText(out, "<$S3>", ExpandMode::Plain, &cut);
  EXPECT_FALSE(cut);
  SetString(4, repeated[4]);
  SetString(3, repeated[3]);
  SetString(5, "x");
  EXPECT_EQ(Expand("$S0").size(), kExpandBytes - 1);  // 85^5 x: the output bound comes first
}

TEST(TextExpand, ResultIsBoundedAndNeverSplitsACharacter) {
  test::Engine engine;
  std::string wide = "a";
  for (int i = 0; i < 127; ++i) wide += "\x82\xA0";
  SetString(0, wide);  // 255 bytes
  std::string source;
  for (int i = 0; i < 40; ++i) source += "`0";
  const std::string out = Expand(source);
  EXPECT_LE(out.size(), kExpandBytes - 1);
  EXPECT_GT(out.size(), kExpandBytes - 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (platform::IsSjisLead(static_cast<unsigned char>(out[i]))) {
      ASSERT_LT(i + 1, out.size()) << "split character at the end";
      ++i;
    }
  }
  // A small destination bounds it too.
  std::array<char, 4> small{};
  EXPECT_EQ(ExpandText(small, "\x82\xA0\x82\xA1", ExpandMode::Plain), 2u);
  EXPECT_EQ(std::string(small.data()), "\x82\xA0");
}

TEST(TextExpand, ExpandsIntoAStringItReads) {
  test::Engine engine;
  SetString(7, "abc");
  ExpandText(std::span<char>(StringVariable(7), kStringBytes), "`7`7", ExpandMode::Plain);
  EXPECT_STREQ(StringVariable(7), "abcabc");
}

// A file name cut at the bound named another file: "./" x 4095 + "SAVE01.DAT" wrote "S".
TEST(TextExpand, NamesThatDoNotFitAreMarkedNotShortened) {
  test::Engine engine;
  SetString(1, "ABCDEFGH");
  std::string long_name;
  for (int i = 0; i < 4095; ++i) long_name += "./";
  struct Case {
    std::string source;
    std::size_t limit;
    bool cut;
  };
  const Case cases[] = {
      {long_name + "SAVE01.DAT", kExpandBytes - 1, true},
      {long_name + "S", kExpandBytes - 1, false},  // exactly 8191 bytes fit
      {"$S1$S1", 16, false},
      {"$S1$S1", 15, true},
      {"\x82\xa0", 1, true},  // a double-byte character is not split
  };
  for (const Case& c : cases) {
    const std::string name = ExpandName(c.source, c.limit);
    EXPECT_EQ(!name.empty() && name.back() == archive::kCutNameMark, c.cut) << c.source.size() << " " << c.limit;
    bool cut = false;
    std::string out(c.limit + 1, '\0');
    ExpandText(out, c.source, ExpandMode::Plain, &cut);
    EXPECT_EQ(cut, c.cut);
  }
}

}  // namespace
}  // namespace script
