#include "archive/file_layer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "archive/datafile.h"
#include "archive/folders.h"
#include "archive/loader.h"
#include "archive/lzss.h"
#include "base/config.h"
#include "base/error.h"
#include "base/registry.h"
#include "platform/text_codec.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace archive {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct Member {
  std::string name;
  Bytes bytes;
  TagRecord tag;
};

ArchiveTables Tables(const std::vector<Member>& members) {
  std::vector<ArchiveMember> list;
  for (const Member& m : members) list.push_back({m.name, m.bytes, m.tag});
  return BuildArchive(list);
}

class FileLayerTest : public ::testing::Test {
 protected:
  explicit FileLayerTest(std::vector<int> answers = {}) : engine(std::move(answers)) {}
  void SetUp() override {
    ResetFileLayer();
    ResetHostNames();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    archive::SetProgramFolder(dir.path() + "/");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  void TearDown() override {
    ResetFileLayer();
    archive::ResetFolders();
  }
  // Writes NAME.DAT, NAME.LST and (unless without_tag) NAME.TAG into the game folder.
  void WriteArchive(const std::string& base, const std::vector<Member>& members, bool with_tag = true) {
    const ArchiveTables t = Tables(members);
    dir.Write(base + ".DAT", t.data);
    dir.Write(base + ".LST", t.list);
    if (with_tag) dir.Write(base + ".TAG", t.tag);
  }
  bool Open(int slot, const std::string& base, bool with_tag = true, bool must_exist = true) {
    const std::string tag = base + ".TAG";
    return ArchiveOpen(slot, base + ".DAT", base + ".LST",
                       with_tag ? std::optional<std::string_view>(tag) : std::nullopt, must_exist);
  }
  Bytes Load(const std::string& name, int mode = 2) {
    FileBuffer b;
    if (!LoadFileToBuffer(name, b, mode)) return Text("<failed>");
    return Bytes(b.bytes.begin(), b.bytes.begin() + b.size);
  }
  std::vector<std::string> Boxes() { return engine.BoxTexts(); }

  test::TempFolder dir;
  test::Engine engine;
};

TEST_F(FileLayerTest, LookupOrderPlainFileThenSlotsInOrder) {
  WriteArchive("A", {{"INIT.SO4", Text("slot two"), {}}, {"ONLY.TXT", Text("only in 2"), {}}});
  WriteArchive("B", {{"init.so4", Text("slot seven"), {}}, {"SEVEN.TXT", Text("seven"), {}}});
  ASSERT_TRUE(Open(2, "A"));
  ASSERT_TRUE(Open(7, "B"));
  EXPECT_EQ(Load("Init.So4"), Text("slot two"));
  EXPECT_EQ(Load("seven.txt"), Text("seven"));
  EXPECT_EQ(Load("ONLY.TXT"), Text("only in 2"));
  MemberInfo m;
  ASSERT_TRUE(FindMember("init.so4", m));
  EXPECT_EQ(m.slot, 2);

  // A plain file of the same name wins every read, but not the member queries.
  dir.Write("Init.so4", "plain");
  EXPECT_EQ(Load("INIT.SO4"), Text("plain"));
  EXPECT_TRUE(FileExists("INIT.SO4"));
  ASSERT_TRUE(FindMember("INIT.SO4", m));
  EXPECT_EQ(m.slot, 2);
  ArchiveClose(2);
  EXPECT_EQ(Load("ONLY.TXT"), Text("<failed>"));
  EXPECT_FALSE(FileExists("ONLY.TXT"));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"ONLY.TXT が open できません (TEST.SO4)"}));
}

TEST_F(FileLayerTest, ListAndTagTablesOfEverySize) {
  WriteArchive("TWO", {{"A", Text("a"), {0x20, 0x3A27, 0x528F}}, {"B", Text("bb"), {}}});
  EXPECT_EQ(dir.Read("TWO.LST").size(), 44u);
  ASSERT_TRUE(Open(0, "TWO"));
  EXPECT_EQ(SlotMemberCount(0), 2u);
  MemberInfo m;
  ASSERT_TRUE(FindMember("a", m));
  EXPECT_TRUE(m.has_tag);
  EXPECT_EQ(m.tag.attributes, 0x20);
  EXPECT_EQ(m.tag.Stamp(), 0x3A27528Fu);

  WriteArchive("EMPTY", {});
  ASSERT_TRUE(Open(1, "EMPTY"));
  EXPECT_TRUE(SlotInUse(1));
  EXPECT_EQ(SlotMemberCount(1), 0u);

  WriteArchive("NOTAG", {{"C", Text("c"), {0x20, 1, 1}}}, false);
  ASSERT_TRUE(Open(3, "NOTAG", false));
  ASSERT_TRUE(FindMember("C", m));
  EXPECT_FALSE(m.has_tag);
  EXPECT_EQ(m.tag.Stamp(), 0u);

  // A tag table shorter than its list: the members past its end have no tag data.
  WriteArchive("SHORT", {{"D", Text("d"), {0x21, 2, 2}}, {"E", Text("e"), {0x21, 3, 3}}});
  Bytes tag = dir.Read("SHORT.TAG");
  tag.resize(16);
  dir.Write("SHORT.TAG", tag);
  ASSERT_TRUE(Open(4, "SHORT"));
  ASSERT_TRUE(FindMember("E", m));
  EXPECT_EQ(m.tag.attributes, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FileLayerTest, MissingArchiveFilesWithAndWithoutMustExist) {
  EXPECT_TRUE(Open(5, "NONE", true, false));
  EXPECT_FALSE(SlotInUse(5));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Open(5, "NONE", true, true));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"NONE.LST が open できません (TEST.SO4)"}));
  // The data file prompts even when the list may be missing.
  WriteArchive("NODATA", {{"X", Text("x"), {}}});
  std::remove((dir / "NODATA.DAT").c_str());
  EXPECT_FALSE(Open(6, "NODATA", true, false));
  EXPECT_EQ(Boxes().back(), "NODATA.DAT が open できません (TEST.SO4)");
  EXPECT_FALSE(SlotInUse(6));
}

TEST_F(FileLayerTest, LoadPartBounds) {
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  WriteArchive("P", {{"PAD", Text("xyz"), {}}, {"M300", data, {}}});
  ASSERT_TRUE(Open(7, "P"));
  struct Case {
    std::uint32_t offset, limit, capacity, expected_first, expected_count;
  };
  const Case cases[] = {
      {0, 0, 400, 0, 300}, {0, 100, 400, 0, 100}, {100, 0, 400, 100, 200},
      {300, 0, 400, 0, 0}, {500, 0, 400, 0, 0},    {10, 0, 50, 10, 50},
  };
  for (const Case& c : cases) {
    Bytes buffer(c.capacity, 0xEE);
    std::uint32_t read = 99;
    ASSERT_TRUE(FileLoadPart("m300", buffer, c.offset, c.limit, &read)) << c.offset;
    EXPECT_EQ(read, c.expected_count) << c.offset;
    if (c.expected_count) {
      EXPECT_EQ(buffer[0], c.expected_first) << c.offset;
    }
    if (c.expected_count < c.capacity) {
      EXPECT_EQ(buffer[c.expected_count], 0xEE) << "wrote past the count at offset " << c.offset;
    }
  }
}

TEST_F(FileLayerTest, AppendedArchiveAddsItsBase) {
  Bytes host(0x1000, 0x90);
  const Bytes pad(0x20, 0);
  const ArchiveTables t = Tables({{"PAD", pad, {}}, {"HELLO.TXT", Text("hello"), {0x20, 0x3A27, 0x528F}}});
  dir.Write("GAME.EXE", AppendArchive(host, t));
  ASSERT_TRUE(ArchiveOpenAppended(dir / "GAME.EXE"));
  MemberInfo m;
  ASSERT_TRUE(FindMember("hello.txt", m));
  EXPECT_EQ(m.slot, 7);
  EXPECT_EQ(m.offset, 0x1020u);
  EXPECT_EQ(Load("HELLO.TXT"), Text("hello"));

  // Damaged or missing trailers fail without a message.
  Bytes damaged = AppendArchive(host, t);
  damaged[damaged.size() - 64 + 16] = 1;
  dir.Write("BAD.EXE", damaged);
  ResetFileLayer();
  EXPECT_FALSE(ArchiveOpenAppended(dir / "BAD.EXE"));
  EXPECT_FALSE(ArchiveOpenAppended(dir / "NONE.EXE"));
  dir.Write("TINY.EXE", "MZ");
  EXPECT_FALSE(ArchiveOpenAppended(dir / "TINY.EXE"));
  EXPECT_FALSE(SlotInUse(7));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FileLayerTest, LoaderModesAndBrokenContainers) {
  // Mode 1 decides by the length field: the stream's length means a container.
  const Bytes content = Text("decoded text");
  Bytes container = LzssCompress(content);
  const auto stream = static_cast<std::uint32_t>(container.size() - 8);
  Bytes engine_written = container;  // the engine writes the total length
  for (int i = 0; i < 4; ++i) container[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stream >> (8 * i));
  dir.Write("AUTO.BIN", container);
  dir.Write("RAW.BIN", engine_written);
  EXPECT_EQ(Load("AUTO.BIN", 1), content);
  EXPECT_EQ(Load("RAW.BIN", 1), engine_written);
  EXPECT_EQ(Load("RAW.BIN", 0), content);
  EXPECT_EQ(Load("AUTO.BIN", 2), container);
  FileBuffer b;
  ASSERT_TRUE(LoadFileToBuffer("AUTO.BIN", b, 1));
  ASSERT_EQ(b.bytes.size(), content.size() + 8192);
  EXPECT_EQ(b.bytes.back(), 0);

  // A stream that ends early, and a header that promises far more than the stream holds.
  Bytes cut = LzssCompress(Bytes(5000, 'z'));
  cut.resize(cut.size() - 3);
  dir.Write("CUT.BIN", cut);
  Bytes huge = LzssCompress(Text("x"));
  huge[4] = huge[5] = huge[6] = 0xFF;
  huge[7] = 0x7F;
  dir.Write("HUGE.BIN", huge);
  EXPECT_EQ(Load("CUT.BIN", 0), Text("<failed>"));
  EXPECT_EQ(Load("HUGE.BIN", 0), Text("<failed>"));
  dir.Write("SHORT.BIN", "abc");
  EXPECT_EQ(Load("SHORT.BIN", 0), Text("<failed>"));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"CUT.BIN が読み込めません (TEST.SO4)",
                                               "HUGE.BIN が読み込めません (TEST.SO4)",
                                               "SHORT.BIN が読み込めません (TEST.SO4)"}));
}

// A member past the data file's end was read as gigabytes of zeros before "cannot read":
// such an archive does not open.
TEST_F(FileLayerTest, MemberBeyondTheDataFileEndKeepsTheSlotClosed) {
  WriteArchive("T", {{"A", Text("aaaa"), {}}, {"B", Text("bbbbbbbb"), {}}});
  Bytes data = dir.Read("T.DAT");
  data.resize(6);
  dir.Write("T.DAT", data);
  EXPECT_FALSE(Open(7, "T"));
  EXPECT_FALSE(SlotInUse(7));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"T.DAT が open できません (TEST.SO4)"}));
  // The same list over a data file that holds it opens.
  WriteArchive("T", {{"A", Text("aaaa"), {}}, {"B", Text("bbbbbbbb"), {}}});
  EXPECT_TRUE(Open(7, "T"));
}

TEST_F(FileLayerTest, CreateWritesIntoTheInstallFolder) {
  archive::SetInstallFolder(dir.path() + "/save/");
  std::filesystem::create_directories(dir / "save");
  const Bytes bytes = Text("saved");
  ASSERT_TRUE(FileSave("SLOT1.DAT", bytes, true));
  EXPECT_EQ(dir.Read("save/SLOT1.DAT"), bytes);
  // Read back through the search, which tries the install folder before the program folder.
  EXPECT_EQ(Load("slot1.dat"), bytes);
  // A name with a backslash is created as given.
  ASSERT_TRUE(FileSave(platform::Utf8ToSjis(dir.path()) + "\\OUT.DAT", bytes, true));
  EXPECT_EQ(dir.Read("OUT.DAT"), bytes);
  EXPECT_FALSE(FileSave("NOFOLDER\\X\\Y.DAT", bytes, false));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(FileSave("NOFOLDER\\X\\Y.DAT", bytes, true));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"NOFOLDER\\X\\Y.DAT が create できません (TEST.SO4)"}));
}

TEST_F(FileLayerTest, OwnHandleIsIndependentOfTheCurrentFile) {
  WriteArchive("O", {{"FIRST", Text("11111"), {}}, {"SECOND", Text("22222"), {}}});
  ASSERT_TRUE(Open(9, "O"));
  OwnFile own;
  ASSERT_TRUE(FileOpenOwnHandle("second", own));
  EXPECT_EQ(own.size, 5u);
  std::uint32_t size = 0;
  ASSERT_TRUE(FileOpenRead("FIRST", size));
  char a[5], b[5];
  ASSERT_TRUE(FileRead(a, 5));
  ASSERT_EQ(own.file.Read(b, 5), 5u);
  FileClose();
  EXPECT_EQ(std::string(a, 5), "11111");
  EXPECT_EQ(std::string(b, 5), "22222");
}

TEST_F(FileLayerTest, MergeKeepsOrderAndTakesNewerStamps) {
  const TagRecord old_stamp{0x20, 0x3A27, 0x528F}, newer{0x21, 0x3A27, 0x5290};  // 2 s later
  WriteArchive("ONE", {{"SAME.TXT", Text("one"), old_stamp},
                       {"EQUAL.TXT", Text("one-eq"), old_stamp},
                       {"ONLY1.TXT", Text("1"), old_stamp}});
  WriteArchive("TWO", {{"ONLY2.TXT", Text("2"), old_stamp},
                       {"SAME.TXT", Text("two"), newer},
                       {"EQUAL.TXT", Text("two-eq"), old_stamp},
                       {"only1.TXT", Text("lower case"), newer}});
  // The merge uses its names as given (relative to the current folder).
  ASSERT_EQ(ArchiveMerge(dir / "ONE", dir / "TWO", dir / "OUT"), 0);
  const Bytes list = dir.Read("OUT.LST");
  const Bytes tag = dir.Read("OUT.TAG");
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < ListCount(list); ++i) names.emplace_back(RecordName(list, i));
  // The hash tells case apart, so "only1.TXT" lands in another bucket than "ONLY1.TXT" and
  // both are written; names only in the second archive follow all of the first's.
  EXPECT_EQ(names, (std::vector<std::string>{"SAME.TXT", "EQUAL.TXT", "ONLY1.TXT", "ONLY2.TXT", "only1.TXT"}));
  EXPECT_EQ(ReadTag(tag, 0).attributes, 0x21);  // the newer record's tag came along
  EXPECT_EQ(ReadTag(tag, 0).Stamp(), newer.Stamp());
  ASSERT_TRUE(Open(7, "OUT"));
  EXPECT_EQ(Load("SAME.TXT"), Text("two"));
  EXPECT_EQ(Load("EQUAL.TXT"), Text("one-eq"));
  EXPECT_EQ(Load("ONLY2.TXT"), Text("2"));
  // Packed back to back from offset 0.
  std::uint32_t expected_offset = 0;
  for (std::uint32_t i = 0; i < ListCount(list); ++i) {
    EXPECT_EQ(RecordOffset(list, i), expected_offset);
    expected_offset += RecordSize(list, i);
  }
  EXPECT_EQ(dir.Read("OUT.DAT").size(), expected_offset);
  EXPECT_EQ(ArchiveMerge(dir / "ONE", dir / "MISSING", dir / "OUT2"), 1);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace archive
