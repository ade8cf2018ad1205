#include "archive/host_names.h"

#include <gtest/gtest.h>

#include "platform/text_codec.h"
#include <filesystem>

#include "tests/support/game_folder.h"

namespace archive {
namespace {

class HostNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHostNames(); }
  void TearDown() override { ResetHostNames(); }
  // An engine name for a path inside the temporary folder.
  std::string Name(std::string_view utf8_relative) const {
    return platform::Utf8ToSjis(dir.path() + "/" + std::string(utf8_relative));
  }
  std::string File(const std::string& relative) const { return dir / relative; }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(dir / relative); }
  test::TempFolder dir;
};

TEST_F(HostNamesTest, FindsFilesWhateverTheCaseOfEachComponent) {
  dir.Write("Data/Bg/Title01.Bmp", "x");
  dir.Write("全角/ＡＢＣ.txt", "y");
  dir.Write("表/a.txt", "z");  // 表 is 0x95 0x5C: its trail byte is a backslash
  struct Case {
    std::string name;           // engine spelling, Shift-JIS after conversion
    std::string expected;       // host path relative to the folder, "" when absent
  };
  const Case cases[] = {
      {"Data/Bg/Title01.Bmp", "Data/Bg/Title01.Bmp"},
      {"DATA\\BG\\TITLE01.BMP", "Data/Bg/Title01.Bmp"},
      {"data/bg\\title01.bmp", "Data/Bg/Title01.Bmp"},
      {"data\\.\\bg\\..\\bg\\TITLE01.bmp", "Data/Bg/../Bg/Title01.Bmp"},
      {"全角\\ａｂｃ.TXT", "全角/ＡＢＣ.txt"},
      {"表\\A.TXT", "表/a.txt"},
  };
  for (const Case& c : cases) {
    const std::string path = HostPath(Name(c.name));
    EXPECT_EQ(path, File(c.expected)) << c.name;
    EXPECT_TRUE(HostFileExists(Name(c.name))) << c.name;
    HostFile f = OpenHostFile(Name(c.name), Access::Read);
    EXPECT_TRUE(f.IsOpen()) << c.name;
  }
  // A missing component keeps the rest as written; nothing opens, nothing breaks.
  EXPECT_EQ(HostPath(Name("data\\nothing\\Title01.bmp")), File("Data/nothing/Title01.bmp"));
  EXPECT_FALSE(OpenHostFile(Name("data\\nothing\\Title01.bmp"), Access::Read).IsOpen());
  // A folder is not a plain file.
  EXPECT_FALSE(OpenHostFile(Name("DATA"), Access::Read).IsOpen());
  EXPECT_FALSE(HostFileExists(Name("DATA")));
  // Leaving the folder upwards is followed, not refused.
  EXPECT_EQ(HostPath(Name("../../../../../../../../../../../../../nope")).substr(0, dir.path().size()), dir.path());
}

TEST_F(HostNamesTest, SeesFilesMadeJustNow) {
  EXPECT_FALSE(HostFileExists(Name("save\\A.DAT")));
  dir.Write("Save/a.dat", "1");
  EXPECT_TRUE(HostFileExists(Name("save\\A.DAT")));
  dir.Write("Save/b.dat", "2");
  EXPECT_TRUE(HostFileExists(Name("SAVE\\B.DAT")));
}

TEST_F(HostNamesTest, CreatesThroughExistingFoldersAndOverwritesTheFileOfAnyCase) {
  dir.Write("Save/Slot.DAT", "old");
  {
    platform::AtomicFile f;
    ASSERT_TRUE(CreateHostFile(Name("SAVE\\slot.dat"), f));
    EXPECT_TRUE(f.Write("new!", 4));
    EXPECT_EQ(dir.Read("Save/Slot.DAT"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));  // not before the commit
    EXPECT_TRUE(f.Commit());
  }
  EXPECT_EQ(dir.Read("Save/Slot.DAT"), (std::vector<std::uint8_t>{'n', 'e', 'w', '!'}));
  {
    platform::AtomicFile f;
    ASSERT_TRUE(CreateHostFile(Name("save\\other.dat"), f));
    EXPECT_TRUE(f.Commit());
  }
  EXPECT_TRUE(Exists("Save/other.dat"));
  HostFile rw = OpenHostFile(Name("SAVE\\OTHER.DAT"), Access::ReadWrite);
  std::uint64_t size = 99;
  ASSERT_TRUE(rw.Size(size));
  EXPECT_EQ(size, 0u);
}

TEST_F(HostNamesTest, DriveLettersMapToTheDriveRoot) {
  dir.Write("Windows/Win.ini", "[x]");
  SetDriveRoot(dir.path() + "/");
  EXPECT_EQ(HostPath("C:\\WINDOWS\\WIN.INI"), File("Windows/Win.ini"));
  EXPECT_EQ(HostPath("d:windows\\win.ini"), File("Windows/Win.ini"));
  EXPECT_EQ(HostPath("\\Windows\\Win.ini"), File("Windows/Win.ini"));
  EXPECT_TRUE(HostFileExists("c:\\windows\\win.ini"));
}

TEST_F(HostNamesTest, FindsTheGameExecutable) {
  EXPECT_EQ(FindGameExecutable(dir.path(), "KOBAL"), "");
  dir.Write("Kobal.exe", "MZ");
  EXPECT_EQ(FindGameExecutable(dir.path(), "KOBAL"), File("Kobal.exe"));
  EXPECT_EQ(FindGameExecutable(dir.path() + "/", "kobal"), File("Kobal.exe"));
  EXPECT_EQ(FindGameExecutable(dir.path(), "OTHER"), "");
}

}  // namespace
}  // namespace archive
