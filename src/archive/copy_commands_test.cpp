#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "archive/commands.h"
#include "archive/copy_meter.h"
#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/lzss.h"
#include "archive/vrx_format.h"
#include "base/config.h"
#include "base/error.h"
#include "graphics/graphics_fixture.h"
#include "platform/text_codec.h"
#include "script/assembler.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"

namespace archive {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes Asm(const std::string& source) {
  const script::AsmResult r = script::Assemble(source, "test.kas");
  EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : script::FormatAsmError(r.errors[0]));
  return r.image;
}

Bytes Pattern(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return out;
}

// A container as the loader's detection knows one: its length field holds the stream's length.
Bytes Detectable(Bytes container) {
  const auto stream = static_cast<std::uint32_t>(container.size() - 8);
  for (int i = 0; i < 4; ++i) container[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stream >> (8 * i));
  return container;
}

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileLayer();
    ResetHostNames();
    ResetCopyMeter();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    m_old = fs::current_path();
    fs::current_path(dir.path());
    archive::SetProgramFolder(platform::Utf8ToSjis(dir.path()) + "/");
    SetConfinement(true);
    TagRecord old_tag, plain_tag;
    DosFromCalendar({2009, 1, 0, 7, 10, 20, 30, 0}, old_tag.date, old_tag.time);
    old_tag.attributes = 0x21;
    plain_tag = old_tag;
    plain_tag.attributes = 0x01;
    const std::vector<ArchiveMember> members = {
        {"BIG.BIN", big, old_tag}, {"PACKED.BIN", packed, old_tag}, {"LOCKED.BIN", small, plain_tag}};
    const ArchiveTables t = BuildArchive(members);
    dir.Write("A.DAT", t.data);
    dir.Write("A.LST", t.list);
    dir.Write("A.TAG", t.tag);
    dir.Write("PLAIN.BIN", big);
  }
  void TearDown() override {
    fs::current_path(m_old);
    ResetCopyMeter();
    ResetFileLayer();
    ResetHostNames();
    archive::ResetFolders();
  }
  std::time_t Written(const std::string& name) const {
    struct stat st {};
    stat((dir / name).c_str(), &st);
    return st.st_mtime;
  }
  test::TempFolder dir;
  const Bytes big = Pattern(3u << 20);  // more than one read of 1 MiB
  const Bytes small = Pattern(40);
  const Bytes packed = Detectable(LzssCompress(Pattern(5000)));

 private:
  fs::path m_old;
};

TEST_F(CopyTest, MembersAndDecompressingCopies) {
  dir.Write("OLD.BIN", Bytes{'o', 'l', 'd'});
  dir.Write("SRC.SO4", test::LiteralContainer(small));
  test::Engine engine;
  engine.Run(Asm(
      "_open_vrx_multi 0, \"A.DAT\", \"A.LST\", \"A.TAG\"\n"
      "_copy_file_vrx_to_file \"big.bin\", \"OUT1.BIN\"\n"
      "_copy_file_vrx_to_file \"PACKED.BIN\", \"OUT2.BIN\"\n"
      "_copy_file_vrx_to_file_lzss \"PACKED.BIN\", \"OUT3.BIN\"\n"
      "_copy_file_vrx_to_file_lzss \"LOCKED.BIN\", \"OUT4.BIN\"\n"
      "CopyFileExp \"SRC.SO4\", \"OUT5.BIN\", v[10]\n"
      "CopyFileExp \"NONE.SO4\", \"OUT6.BIN\", v[11]\n"
      "_copy_file_vrx_to_file \"PLAIN.BIN\", \"OLD.BIN\"\n"  // plain files are not looked at
      "_let v[12], 1\n"
      "_end\n"));
  EXPECT_EQ(dir.Read("OUT1.BIN"), big);
  EXPECT_EQ(dir.Read("OUT2.BIN"), packed);
  EXPECT_EQ(dir.Read("OUT3.BIN"), Pattern(5000));
  EXPECT_EQ(dir.Read("OUT4.BIN"), small);
  EXPECT_EQ(dir.Read("OUT5.BIN"), small);
  EXPECT_FALSE(fs::exists(dir / "OUT6.BIN"));
  EXPECT_EQ(dir.Read("OLD.BIN"), (Bytes{'o', 'l', 'd'})) << "a failed copy leaves the old file";
  EXPECT_EQ(script::GetVar(10), 0);
  EXPECT_EQ(script::GetVar(11), 1);
  EXPECT_EQ(script::GetVar(12), 0) << "Cancel stopped the program";
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{"NONE.SO4 が open できません (TEST.SO4)",
                                                         "source file が読み込めません (TEST.SO4)",
                                                         "_copy_file_vrx_to_file が失敗しました (TEST.SO4)"}));
  // The tag's time (local) and its one attribute: 0x21 copies as 0x20, 0x01 as read-only.
  struct tm local {};
  local.tm_year = 109;
  local.tm_mon = 0;
  local.tm_mday = 7;
  local.tm_hour = 10;
  local.tm_min = 20;
  local.tm_sec = 30;
  local.tm_isdst = -1;
  EXPECT_EQ(Written("OUT1.BIN"), std::mktime(&local));
  EXPECT_EQ(Written("OUT3.BIN"), std::mktime(&local));
  EXPECT_NE(fs::status(dir / "OUT1.BIN").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(fs::status(dir / "OUT4.BIN").permissions() & fs::perms::owner_write, fs::perms::none);
}

// The bar is the source strip as wide as the part copied: it grows from its left end, one
// chunk per tick, while the script waits.
TEST_F(CopyTest, MeteredCopiesShowTheirProgress) {
  for (const bool from_archive : {false, true}) {
    graphics::testing::GraphicsEngine engine;
    graphics::GraphicWindow& screen = graphics::Window(0);
    ASSERT_TRUE(screen.Exists());
    graphics::Picture& p = screen.picture;
    for (std::int32_t y = 40; y < 44; ++y) std::fill_n(p.At(0, y), 40 * p.BytesPerPixel(), std::uint8_t{0xAB});
    const std::string copy = from_archive
                                 ? "_open_vrx_multi 0, \"A.DAT\", \"A.LST\", \"A.TAG\"\n"
                                   "CopyVRX2FileMeter \"BIG.BIN\", \"COPY.BIN\", 1048576, 0, 0, 40, 40, 4, 0, 0, 0, v[10]\n"
                                 : "CopyFileMeter \"PLAIN.BIN\", \"COPY.BIN\", 1048576, 0, 0, 40, 40, 4, 0, 0, 0, v[10]\n";
    script::SetVar(10, 7);
    const Bytes image = Asm(copy + "_let v[11], 1\n_end\n");
    script::SetLevelImage(0, script::MakeImage(image.data(), image.size()));
    script::SetCurrentLevel(0);
    script::SetIp(0);
    std::vector<int> widths;
    for (int tick = 0; tick < 8 && script::GetVar(11) == 0; ++tick) {
      engine.Continue(1);
      int w = 0;
      while (w < 40 && *p.At(w, 0) == 0xAB) ++w;
      widths.push_back(w);
    }
    EXPECT_EQ(widths, (std::vector<int>{0, 13, 26, 40, 40})) << from_archive;
    EXPECT_EQ(script::GetVar(10), 0) << from_archive;
    EXPECT_EQ(dir.Read("COPY.BIN"), big) << from_archive;
    EXPECT_TRUE(engine.Boxes().empty()) << from_archive;
    fs::remove(dir / "COPY.BIN");
  }
}

TEST_F(CopyTest, MeteredCopyFailures) {
  struct Case {
    const char* what;
    std::string line;
    std::vector<std::int32_t> vars;  // v[10], v[11]
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"a missing source with status", "CopyFileMeter \"NONE.BIN\", \"C.BIN\", 100, 0, 0, 0, 10, 2, 0, 0, 0, v[10]",
       {1, 1}, {}},
      {"a missing source without: Cancel stops", "CopyFileMeter \"NONE.BIN\", \"C.BIN\", 100, 0, 0, 0, 10, 2, 0, 0, 0",
       {7, 0}, {"NONE.BIN が open できません (TEST.SO4)", "InitCopyFileMeterに失敗しました (TEST.SO4)"}},
      {"a destination that cannot be made",
       "CopyFileMeter \"PLAIN.BIN\", \"NOFOLDER\\\\C.BIN\", 100, 0, 0, 0, 10, 2, 0, 0, 0, v[10]", {1, 1}, {}},
      {"an empty file", "CopyFileMeter \"EMPTY.BIN\", \"C.BIN\", 100, 0, 0, 0, 10, 2, 0, 0, 0, v[10]", {0, 1}, {}},
      {"a member that is not there", "CopyVRX2FileMeter \"NONE.BIN\", \"C.BIN\", 100, 0, 0, 0, 10, 2, 0, 0, 0, v[10]",
       {7, 0}, {"NONE.BIN が open できません (TEST.SO4)", "InitCopyVRX2FileMeterに失敗しました (TEST.SO4)"}},
  };
  dir.Write("EMPTY.BIN", Bytes{});
  for (const Case& c : cases) {
    graphics::testing::GraphicsEngine engine;
    script::SetVar(10, 7);
    engine.Run(Asm(c.line + "\n_let v[11], 1\n_end\n"));
    EXPECT_EQ(script::GetVar(10), c.vars[0]) << c.what;
    EXPECT_EQ(script::GetVar(11), c.vars[1]) << c.what;
    EXPECT_EQ(engine.BoxTexts(), c.boxes) << c.what;
  }
  EXPECT_EQ(dir.Read("C.BIN"), Bytes{});
}

}  // namespace
}  // namespace archive
