#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "archive/folders.h"
#include "archive/host_names.h"
#include "base/config.h"
#include "base/error.h"
#include "base/registry.h"
#include "platform/desktop_folders.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/catalogue.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace sys {
namespace {

using test::Bytes;
using test::ImageBuilder;
using test::Str;
using test::Value;
using test::VarRef;

std::uint16_t Opcode(std::string_view name) { return script::FindCommandByName(name)->opcode; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every test runs with its own home: config, data and desktop folders in a temporary folder.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", m_home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_home / ".local/share").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    archive::ResetHostNames();
    archive::ResetFolders();
  }
  std::string Registry() { return ReadAll(base::RegistryFilePath()); }
  test::TempFolder m_home;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(ServicesTest, ValuePathsSplitIntoRootKeyAndValue) {
  struct Case {
    std::string path, key, value;
    char root;
  };
  const std::string table = platform::Utf8ToSjis("表");  // its trail byte is 0x5C
  const Case cases[] = {
      {"1:\\Software\\Game\\Level", "Software\\Game", "Level", '1'},
      {"1:\\Software\\Game\\", "Software\\Game", "", '1'},
      {"1:\\Level", "", "Level", '1'},
      {"1:\\\\Software\\Level", "Software", "Level", '1'},
      {"2:\\" + table + "\\" + table, table, table, '2'},
  };
  for (const Case& c : cases) {
    const base::RegPath split = base::SplitValuePath(c.path);
    EXPECT_EQ(split.root, c.root) << c.path;
    EXPECT_EQ(split.key, c.key) << c.path;
    EXPECT_EQ(split.value, c.value) << c.path;
  }
}

TEST_F(ServicesTest, ValuesOfEveryTypeRoundTripAndTheFileStaysByteStable) {
  // A file written by hand: its comment and order stay as they are.
  std::filesystem::create_directories(m_home / ".config/kobal");
  {
    std::ofstream(base::RegistryFilePath()) << "# mine\n1:\\Soft\\Old=kept\n";
  }
  test::Engine engine;
  script::SetVar(100, 0x12345678);
  script::SetVar(101, -2);
  ImageBuilder b;
  b.Op(Opcode("_reg_write_dword"), {Str("1:\\Soft\\Game\\Count"), VarRef(100)})
      .Op(Opcode("_reg_write_string"), {Str("1:\\Soft\\Game\\Name"), Str("名前")})
      .Op(Opcode("_reg_write_string"), {Str("1:\\Soft\\Game\\"), Str("hex:not binary")})
      .Op(Opcode("_reg_write_bin"), {VarRef(100), Value(2), Str("1:\\Soft\\Game\\Blob")})
      .Op(Opcode("_reg_read"), {VarRef(200), Str("1:\\Soft\\Game\\Count")})
      .Op(Opcode("_reg_read"), {VarRef(210), Str("1:\\Soft\\Game\\Name")})
      .Op(Opcode("_reg_read"), {VarRef(220), Str("1:\\Soft\\Game\\Blob")})
      .Op(Opcode("_reg_read"), {VarRef(230), Str("1:\\soft\\GAME\\")})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.Boxes().empty());
  EXPECT_EQ(script::GetVar(200), 0x12345678);
  EXPECT_EQ(platform::SjisToUtf8(reinterpret_cast<const char*>(&script::Variables()[210])), "名前");
  EXPECT_EQ(script::GetVar(220), 0x12345678);
  EXPECT_EQ(script::GetVar(221), -2);
  EXPECT_STREQ(reinterpret_cast<const char*>(&script::Variables()[230]), "hex:not binary");
  const std::string expected =
      "# mine\n1:\\Soft\\Old=kept\n1:\\Soft\\Game\\Count=dword:12345678\n1:\\Soft\\Game\\Name=名前\n"
      "1:\\Soft\\Game\\=str:hex:not binary\n1:\\Soft\\Game\\Blob=hex:78,56,34,12,fe,ff,ff,ff\n";
  EXPECT_EQ(Registry(), expected);
  // Writing what is there already changes no byte.
  ASSERT_TRUE(base::RegWriteValue(base::SplitValuePath("1:\\Soft\\Game\\Count"), {base::RegType::Dword, std::string("\x78\x56\x34\x12", 4)}));
  EXPECT_EQ(Registry(), expected);
}

TEST_F(ServicesTest, ExistsAndDeleteTellKeysFromValues) {
  ASSERT_TRUE(base::RegistryWrite("1:\\Soft\\Game\\Sub\\A", "a"));
  ASSERT_TRUE(base::RegistryWrite("1:\\Soft\\Game\\B", "b"));
  ASSERT_TRUE(base::RegistryWrite("1:\\Soft\\Game", "value named Game under Soft"));
  ASSERT_TRUE(base::RegistryWrite("1:\\Soft\\Gamer\\C", "c"));
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_reg_exists"), {VarRef(10), Str("1:\\Soft\\Game\\Sub")})
      .Op(Opcode("_reg_exists"), {VarRef(11), Str("1:\\Soft\\Game\\B")})
      .Op(Opcode("_reg_exists"), {VarRef(12), Str("1:\\Soft\\Missing\\X")})
      .Op(Opcode("_reg_delete"), {Str("1:\\Soft\\Game")})  // the key, with all below it
      .Op(Opcode("_reg_exists"), {VarRef(13), Str("1:\\Soft\\Game\\B")})
      .Op(Opcode("_reg_exists"), {VarRef(14), Str("1:\\Soft\\Gamer\\C")})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(10), 1);
  EXPECT_EQ(script::GetVar(11), 1);
  EXPECT_EQ(script::GetVar(12), 0);
  EXPECT_EQ(script::GetVar(13), 0);
  EXPECT_EQ(script::GetVar(14), 1);
  EXPECT_TRUE(engine.Boxes().empty());
  // The value named Game beside the key stays: the key went, not its parent's value.
  EXPECT_EQ(Registry(), "1:\\Soft\\Game=value named Game under Soft\n1:\\Soft\\Gamer\\C=c\n");
}

TEST_F(ServicesTest, ReadingAMissingValuePromptsAndCancelStops) {
  ASSERT_TRUE(base::RegistryWrite("1:\\Soft\\Game\\B", "b"));
  struct Case {
    const char* path;
    const char* box;
  };
  const Case cases[] = {
      {"1:\\Soft\\Nothing\\A", "RegOpenKeyExができません (TEST.SO4)"},
      {"1:\\Soft\\Game\\A", "RegQueryValueExができません (TEST.SO4)"},
  };
  for (const Case& c : cases) {
    test::Engine engine({platform::box::kAnswerRetry, platform::box::kAnswerCancel});
    ImageBuilder b;
    b.Op(Opcode("_reg_read"), {VarRef(10), Str(c.path)}).Op(Opcode("_let"), {VarRef(11), Value(1)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{c.box, c.box})) << c.path;
    EXPECT_EQ(script::GetVar(11), 0) << c.path;  // stopped before the next instruction
  }
}

TEST_F(ServicesTest, ProfileKeysGoIntoTheirSection) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_write_profile"), {Str("Game"), Str("Mode"), Str("1")})
      .Op(Opcode("_write_profile"), {Str("Other"), Str("X"), Str("y")})
      .Op(Opcode("_write_profile"), {Str("game"), Str("Level"), Str("高")})
      .Op(Opcode("_write_profile"), {Str("Game"), Str("mode"), Str("2")})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(ReadAll(base::ProfileFilePath()), "[Game]\nMode=2\nLevel=高\n[Other]\nX=y\n");
  std::string value;
  EXPECT_TRUE(base::ProfileRead("GAME", "LEVEL", value));
  EXPECT_EQ(platform::SjisToUtf8(value), "高");
}

TEST_F(ServicesTest, ShortcutsAreValidDesktopEntriesStartingThisGame) {
  test::TempFolder game;
  archive::SetProgramFolder(platform::Utf8ToSjis(game.path() + "/"));
  test::Engine engine;
  const std::string link = platform::DataHome() + "/applications/My Game.lnk";
  ImageBuilder b;
  b.Op(Opcode("_shortcut"), {Str("C:\\Game\\Start.exe"), Str(link)}).Op(0x000);
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.Boxes().empty());
  const std::string entry = m_home / ".local/share/applications/My Game.desktop";
  const std::string text = ReadAll(entry);
  EXPECT_NE(text.find("Comment=Shortcut to Start.exe\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=" + game.path() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Kobal-Game=" + game.path() + "\n"), std::string::npos) << text;
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
  }
}

TEST_F(ServicesTest, UninstallRemovesExactlyWhatKobalMadeForThisGame) {
  test::TempFolder game;
  game.Write("KOBAL.EXE", std::string("MZ"));
  game.Write("DATA.DAT", std::string("data"));
  const std::string data = m_home / ".local/share/kobal/GAME-0000abcd";
  std::filesystem::create_directories(data);
  std::ofstream(data + "/SAVE.DAT") << "save";
  const std::string other_data = m_home / ".local/share/kobal/OTHER-00001234";
  std::filesystem::create_directories(other_data);
  archive::SetProgramFolder(platform::Utf8ToSjis(game.path() + "/"));
  archive::SetInstallFolder(platform::Utf8ToSjis(data + "/"));
  archive::SetExecutable(platform::Utf8ToSjis(game / "KOBAL.EXE"), "KOBAL");
  base::MutableConfig().values[9] = "2:\\SOFTWARE\\Game\\Path";
  ASSERT_TRUE(base::RegistryWrite("2:\\SOFTWARE\\Game\\Path", "/x/"));
  ASSERT_TRUE(base::RegistryWrite("1:\\Other\\Keep", "k"));
  const std::string apps = m_home / ".local/share/applications";
  std::filesystem::create_directories(apps);
  std::ofstream(apps + "/foreign.desktop") << "[Desktop Entry]\nX-Kobal-Game=/somewhere/else\n";
  struct Case {
    const char* name;
    std::vector<int> answers;
    bool data_gone, exe_gone;
  };
  const Case cases[] = {
      {"declined", {platform::box::kAnswerNo}, false, false},
      {"game folder kept", {platform::box::kAnswerYes, platform::box::kAnswerNo, platform::box::kAnswerOk}, true, false},
      {"game folder too", {platform::box::kAnswerYes, platform::box::kAnswerYes, platform::box::kAnswerOk}, true, true},
  };
  for (const Case& c : cases) {
    test::Engine engine(c.answers);
    ImageBuilder b;
    b.Op(Opcode("_shortcut"), {Str("C:\\KOBAL.EXE"), Str("Game.lnk")})
        .Op(Opcode("_progman"), {Str("[CreateGroup(Games)][AddItem(C:\\KOBAL.EXE,Game)]")})
        .Op(Opcode("_uninstall_batch"))
        .Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(!std::filesystem::exists(data), c.data_gone) << c.name;
    EXPECT_EQ(!std::filesystem::exists(game / "KOBAL.EXE"), c.exe_gone) << c.name;
    EXPECT_EQ(std::filesystem::exists(apps + "/Game.desktop"), !c.data_gone) << c.name;
    EXPECT_EQ(std::filesystem::exists(apps + "/Games"), !c.data_gone) << c.name;
    EXPECT_TRUE(std::filesystem::exists(apps + "/foreign.desktop")) << c.name;
    EXPECT_TRUE(std::filesystem::exists(other_data)) << c.name;
    EXPECT_TRUE(std::filesystem::exists(game / "DATA.DAT")) << c.name;  // the folder is not emptied
    std::string value;
    EXPECT_EQ(base::RegistryRead("2:\\SOFTWARE\\Game\\Path", value), !c.data_gone) << c.name;
    EXPECT_TRUE(base::RegistryRead("1:\\Other\\Keep", value)) << c.name;
  }
  base::MutableConfig() = base::DefaultConfig("KOBAL");
}

TEST_F(ServicesTest, ProgramsAndOpenRequestsStayInsideTheGame) {
  test::TempFolder game;
  game.Write("SETUP.EXE", std::string("MZ\x90"));
  archive::SetAllowedFolders({platform::Utf8ToSjis(game.path() + "/")}, {});
  archive::SetConfinement(true);
  archive::SetDriveRoot(game.path());
  game.Write("README.TXT", std::string("hello"));
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_run_program"), {Str("C:\\SETUP.EXE /q"), Str("")})
      .Op(Opcode("_run_program"), {Str("/bin/sh -c 'touch x'"), Str("")})
      .Op(Opcode("_shell_execute"), {Str("open"), Str("https://example.org/"), Value(1)})
      .Op(Opcode("_shell_execute"), {Str("open"), Str("C:\\README.TXT"), Value(1)})
      .Op(Opcode("_shell_execute"), {Str("open"), Str("/etc/passwd"), Value(1)})
      .Op(Opcode("_shell_execute"), {Str("open"), Str("file:///etc/passwd"), Value(1)})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{
                                   "このプログラムはここでは起動できません: C:\\SETUP.EXE /q (TEST.SO4)",
                                   "ゲームのフォルダーの外のプログラムは起動しません: /bin/sh -c 'touch x' (TEST.SO4)",
                               }));
  EXPECT_EQ(platform::HeadlessOpened(engine.host()),
            (std::vector<std::string>{"https://example.org/", game / "README.TXT"}));
}

}  // namespace
}  // namespace sys
