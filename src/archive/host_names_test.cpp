#include "archive/host_names.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/text_codec.h"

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

namespace archive {
namespace {

// Names that led out of the game's folders were followed: reads of any host file, writes
// through "..", absolute paths and links to outside files, control bytes in names.
TEST(HostNamesConfinementTest, NamesStayInsideTheGameFolders) {
  test::TempFolder root;
  namespace fs = std::filesystem;
  root.Write("game/INSIDE.TXT", "inside");
  root.Write("game/save/SLOT.DAT", "slot");
  root.Write("disc/DISC.TXT", "disc");
  root.Write("outside/secret", "secret");
  fs::create_symlink(root / "outside/secret", root / "game/LINKOUT");
  fs::create_symlink(root / "game/INSIDE.TXT", root / "game/LINKIN");
  fs::create_symlink(root / "outside", root / "game/DIROUT");
  ASSERT_EQ(mkfifo((root / "game/PIPE").c_str(), 0600), 0);
  ResetHostNames();
  const std::string game = platform::Utf8ToSjis(root / "game/");
  SetAllowedFolders({game, game + "save/", platform::Utf8ToSjis(root / "disc/"), ""}, {});
  SetConfinement(true);

  struct Case {
    std::string name;  // Shift-JIS engine name
    bool reads;        // opens for reading
    bool writes;       // a new image can be made and put in place
    bool reported;     // named on standard error
  };
  const Case cases[] = {
      {game + "INSIDE.TXT", true, true, false},
      {game + "SAVE\\..\\inside.txt", true, true, false},
      {platform::Utf8ToSjis(root / "disc/disc.txt"), true, true, false},
      {game + "..\\outside\\secret", false, false, true},
      {game + "../outside/NEW", false, false, true},
      {platform::Utf8ToSjis(root / "outside/secret"), false, false, true},
      {game + "LINKOUT", false, false, true},
      {game + "DIROUT\\secret", false, false, true},
      {game + "LINKIN", true, true, false},
      {game + "PIPE", false, false, false},
      {game + "A\x1b" "B.DAT", false, false, true},
      {game + "BELL\a", false, false, true},
      {game + "DEL\x7f", false, false, true},
      {game + "CUT.DA" + kCutNameMark, false, false, true},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenHostFile(c.name, Access::Read).IsOpen(), c.reads) << c.name;
    EXPECT_EQ(HostFileExists(c.name), c.reads) << c.name;
    platform::AtomicFile f;
    const bool began = CreateHostFile(c.name, f);
    EXPECT_EQ(began && f.Write("new", 3) && f.Commit(), c.writes) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!err.empty(), c.reported) << c.name << ": " << err;
    if (c.reported) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // once, not per try
    }
  }
  EXPECT_EQ(root.Read("outside/secret"), test::Bytes({'s', 'e', 'c', 'r', 'e', 't'}));
  EXPECT_FALSE(fs::exists(root / "outside/NEW"));
  EXPECT_TRUE(fs::is_symlink(root / "game/LINKIN"));
  EXPECT_EQ(root.Read("game/INSIDE.TXT"), test::Bytes({'n', 'e', 'w'}));  // through the inside link

  // Control bytes are shown escaped.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenHostFile(game + "ESC\x1b[2J", Access::Read).IsOpen());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ESC\\x1b[2J"), std::string::npos);

  // The executable may be read wherever it lies; confinement off, anything opens.
  SetAllowedFolders({game}, {platform::Utf8ToSjis(root / "outside/secret")});
  EXPECT_TRUE(OpenHostFile(platform::Utf8ToSjis(root / "outside/secret"), Access::Read).IsOpen());
  EXPECT_FALSE(OpenHostFile(platform::Utf8ToSjis(root / "outside/secret"), Access::ReadWrite).IsOpen());
  SetConfinement(false);
  EXPECT_TRUE(OpenHostFile(game + "LINKOUT", Access::Read).IsOpen());
  ResetHostNames();
}

}  // namespace
}  // namespace archive
