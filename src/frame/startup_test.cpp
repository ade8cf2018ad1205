// Start-up end to end: game folders on disk run by the kobal binary on the headless host.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <png.h>

#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace {

using test::ImageBuilder;
using test::RunKobal;
using test::TempFolder;

test::Bytes EndScript() {
  ImageBuilder b;
  b.Op(0x1000, {test::Dword(1)}).Op(0x000);
  return b.bytes();
}

// A configuration of 19 lines; `lines` replaces the first ones.
std::string Config(std::vector<std::string> lines) {
  const char* defaults[] = {"TEST GAME", "640", "480", "42000", "30096", "INIT.SO4", "", "", "", "",
                            "1632", "1204", "*.VER", "1632", "1204", "", "TEST GAME", "disc", ""};
  std::string out;
  for (std::size_t i = 0; i < 19; ++i) out += (i < lines.size() ? lines[i] : std::string(defaults[i])) + "\r\n";
  return out;
}

std::vector<std::string> Env(const TempFolder& home) {
  return {"XDG_RUNTIME_DIR=" + home.path(), "XDG_CONFIG_HOME=" + home / "config", "XDG_DATA_HOME=" + home / "data"};
}

TEST(StartupTest, RunsTheMainScriptToItsEnd) {
  TempFolder game, home;
  game.Write("kobal.CFG", Config({}));  // found whatever the case of its name
  game.Write("INIT.SO4", test::LiteralContainer(EndScript()));
  const test::RunResult r = RunKobal({"--headless", game.path()}, Env(home));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.boxes.empty()) << r.err;
}

// Runs one of the build's tools; true when it exits 0.
bool Tool(const std::string& command) {
  return std::system((std::string(KOBAL_BUILD_DIR) + "/" + command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(StartupTest, ArchivesHoldTheMainScript) {
  // The trio named by lines 7-9, and an archive appended to the game's own KOBAL.EXE ("EXE").
  for (const char* where : {"trio", "exe"}) {
    TempFolder game, home, members;
    ImageBuilder b;
    b.Op(0x026).Op(0x000);
    members.Write("INIT.SO4", test::LiteralContainer(b.bytes()));
    ASSERT_TRUE(Tool("kobal-vrx create " + members.path() + " " + (game / "KOBAL")));
    if (std::string(where) == "exe") {
      game.Write("stub", std::string("MZ a program of the original"));
      ASSERT_TRUE(Tool("kobal-vrx append " + (game / "stub") + " " + (game / "KOBAL") + " " + (game / "kobal.exe")));
      for (const char* ext : {".DAT", ".LST", ".TAG"}) std::remove((game / "KOBAL").append(ext).c_str());
      game.Write("KOBAL.cfg", Config({"T", "640", "480", "42000", "30096", "INIT.SO4", "EXE"}));
    } else {
      game.Write("KOBAL.cfg", Config({"T", "640", "480", "42000", "30096", "INIT.SO4", "*.DAT", "*.LST", "*.TAG"}));
    }
    const test::RunResult r = RunKobal({"--headless", game.path()}, Env(home));
    EXPECT_EQ(r.status, 0) << where << r.err;
    EXPECT_EQ(r.boxes, std::vector<std::string>{"box 48: 未定義命令です(0) (INIT.SO4)"}) << where << r.err;
  }
}

TEST(StartupTest, ConfigurationValuesAreCutAndExpanded) {
  TempFolder game, home;
  // Line 6 "*.SO4" names KOBAL.SO4; a control byte cuts the value.
  game.Write("KOBAL.cfg", Config({"TITLE\x01ignored", "640", "480", "42000", "30096", "*.SO4"}));
  ImageBuilder b;
  b.Op(0x026).Op(0x000);
  game.Write("KOBAL.SO4", test::LiteralContainer(b.bytes()));
  const test::RunResult r = RunKobal({"--headless", game.path()}, Env(home));
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.boxes.size(), 1u) << r.err;
  EXPECT_EQ(r.boxes[0], "box 48: 未定義命令です(0) (KOBAL.SO4)");
}

TEST(StartupTest, StartFailuresExitWithStatusOne) {
  struct Case {
    const char* name;
    std::string config;
    bool with_script;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      // The file layer asks Retry/Cancel first; headless answers Cancel.
      {"missing main script", Config({}), false,
       {"box 53: INIT.SO4 が open できません (INIT.SO4)", "box 48: 初期化に失敗しました(InitNext)"}},
      {"three lines only", "A\r\nB\r\nC\r\n", true,
       {"box 48: 変数の数が少なすぎます(文字列変数が収まりません) ()", "box 48: 初期化に失敗しました(InitNext)"}},
  };
  for (const Case& c : cases) {
    TempFolder game, home;
    game.Write("KOBAL.cfg", c.config);
    if (c.with_script) game.Write("INIT.SO4", test::LiteralContainer(EndScript()));
    const test::RunResult r = RunKobal({"--headless", game.path()}, Env(home));
    EXPECT_EQ(r.status, 1) << c.name << r.err;
    EXPECT_EQ(r.boxes, c.boxes) << c.name << r.err;
  }
}

TEST(StartupTest, SecondInstanceExitsQuietly) {
  TempFolder game, home;
  game.Write("KOBAL.cfg", Config({"T", "640", "480", "42000", "30096", "INIT.SO4", "", "", "", "", "", "", "", "",
                                  "", "", "", "", "ONE_ONLY"}));
  game.Write("INIT.SO4", test::LiteralContainer({0x26, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00}));
  const int held = open((home / "kobal-ONE_ONLY.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  test::RunResult r = RunKobal({"--headless", game.path()}, Env(home));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.boxes.empty()) << r.err;  // it never ran the script
  close(held);
  r = RunKobal({"--headless", game.path()}, Env(home));
  EXPECT_EQ(r.boxes.size(), 1u) << r.err;  // now it runs
}

// Any failure to make the lock was taken for a second instance (a silent exit, the script
// never ran), and a configuration that was a pipe blocked start-up for good. A lock that
// cannot be made is reported and done without; a configuration that is not a plain file is
// reported and the built-in values stand in.
TEST(StartupTest, LockAndConfigurationFailuresAreReportedAndStartUpGoesOn) {
  struct Case {
    const char* name;
    std::string instance;  // configuration line 19
    bool runtime_missing;  // XDG_RUNTIME_DIR names no folder
    char configuration;    // 'f' a plain file, 'p' a pipe, 'd' a folder
    const char* reported;  // on standard error
  };
  const Case cases[] = {
      {"lock name too long", std::string(250, 'A'), false, 'f', "cannot create the instance lock"},
      {"no runtime folder", "NAME", true, 'f', "cannot create the instance lock"},
      {"configuration pipe", "", false, 'p', "KOBAL.cfg is not a plain file"},
      {"configuration folder", "", false, 'd', "KOBAL.cfg is not a plain file"},
  };
  for (const Case& c : cases) {
    TempFolder game, home;
    game.Write("INIT.SO4", test::LiteralContainer({0x26, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00}));
    if (c.configuration == 'p') {
      ASSERT_EQ(mkfifo((game / "KOBAL.cfg").c_str(), 0600), 0);
    } else if (c.configuration == 'd') {
      game.Write("KOBAL.cfg/inside", std::string("x"));
    } else {
      const std::vector<std::string> lines = {"T", "640", "480", "42000", "30096", "INIT.SO4", "", "", "", "", "", "", "", "", "", "", "", "",
                                              c.instance};
      game.Write("KOBAL.cfg", Config(lines));
    }
    std::vector<std::string> env = Env(home);
    if (c.runtime_missing) env[0] = "XDG_RUNTIME_DIR=" + home / "nonexistent";
    const test::RunResult r = RunKobal({"--headless", "--max-ticks", "10", game.path()}, env);
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.boxes, std::vector<std::string>{"box 48: 未定義命令です(0) (INIT.SO4)"}) << c.name << r.err;
    EXPECT_NE(r.err.find(c.reported), std::string::npos) << c.name << r.err;
  }
}

TEST(StartupTest, ScreenshotAtExitHoldsTheScreen) {
  TempFolder game, home;
  game.Write("KOBAL.cfg", Config({}));
  ImageBuilder b;
  using test::Value;
  // The 8-bit 640 x 480 screen filled with the static palette's red (entry 249), then white
  // (entry 255) on the lower half, each presented, then the end.
  b.Op(0x006, {Value(0), Value(249), Value(0), Value(0), Value(0), Value(640), Value(480)})
      .Op(0x006, {Value(0), Value(255), Value(0), Value(0), Value(240), Value(640), Value(240)})
      .Op(0x000);
  game.Write("INIT.SO4", test::LiteralContainer(b.bytes()));
  const test::RunResult r = RunKobal({"--headless", "--screenshot-at-exit", home / "shot.png", game.path()}, Env(home));
  EXPECT_EQ(r.status, 0) << r.err;
  const test::Bytes png = home.Read("shot.png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << r.err;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  EXPECT_EQ(rgb[0], 0xFF);
  EXPECT_EQ(rgb[1], 0x00);
  EXPECT_EQ(rgb[2], 0x00);
  EXPECT_EQ(rgb[rgb.size() - 2], 0xFF);
  EXPECT_TRUE(r.boxes.empty()) << r.err;
}

// Relative paths of --screenshot-at-exit and --save-dir were taken in the game's folder (the
// working folder while the game runs) instead of the folder kobal was started in.
TEST(StartupTest, RelativePathsOfTheCommandLineStartInTheCallersFolder) {
  TempFolder game, home;
  game.Write("KOBAL.cfg", Config({}));
  ImageBuilder b;
  // Two variables into OUT.DAT, a file of the game's own, then the end.
  b.Op(0x02E, {test::VarRef(0), test::Value(2), test::Str("OUT.DAT")}).Op(0x000);
  game.Write("INIT.SO4", test::LiteralContainer(b.bytes()));
  char* start = getcwd(nullptr, 0);
  ASSERT_NE(start, nullptr);
  ASSERT_EQ(chdir(home.path().c_str()), 0);
  const test::RunResult r =
      RunKobal({"--headless", "--screenshot-at-exit", "shot.png", "--save-dir", "saves", game.path()}, Env(home));
  EXPECT_EQ(chdir(start), 0);
  std::free(start);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(access((home / "shot.png").c_str(), F_OK), 0);
  EXPECT_EQ(access((home / "saves/OUT.DAT").c_str(), F_OK), 0);
  EXPECT_NE(access((game / "shot.png").c_str(), F_OK), 0);
  EXPECT_NE(access((game / "saves").c_str(), F_OK), 0);
}

TEST(StartupTest, CommandLineErrorsAndInformation) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"--bogus"}, 2},
      {{"--max-ticks", "x"}, 2},
      {{"--answer", "ok,maybe"}, 2},
      {{"a", "b"}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(RunKobal(c.args).status, c.status) << c.args[0];
}

TEST(StartupTest, ReadOnlyGameFolderWritesToAPerGameFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "root can write anywhere";
  TempFolder game, home;
  game.Write("KOBAL.cfg", Config({}));
  game.Write("INIT.SO4", test::LiteralContainer(EndScript()));
  chmod(game.path().c_str(), 0555);
  const test::RunResult r = RunKobal({"--headless", "-v", game.path()}, Env(home));
  chmod(game.path().c_str(), 0755);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(home / "data/kobal/TEST GAME-"), std::string::npos) << r.err;
}

TEST(StartupTest, TheGameIsFoundFromItsExecutableOrConfigurationFile) {
  TempFolder game, home;
  game.Write("Kobal.Cfg", Config({}));
  game.Write("INIT.SO4", test::LiteralContainer(EndScript()));
  game.Write("kobal.exe", std::string("MZ"));
  game.Write("GAME.cfg", Config({}));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--headless", game / "kobal.exe"}, 0},
      {{"--headless", game / "Kobal.Cfg"}, 0},
      {{"--headless", "--name", "GAME", game / "GAME.cfg"}, 0},
      {{"--headless", game / "GAME.cfg"}, 1},  // another name needs --name
      {{"--headless", game / "INIT.SO4"}, 1},
  };
  for (const Case& c : cases) {
    const test::RunResult r = RunKobal(c.args, Env(home));
    EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
    EXPECT_TRUE(r.boxes.empty()) << r.err;
  }
}

TEST(StartupTest, AFolderWithoutAGameIsExplainedInOneLine) {
  TempFolder empty, home;
  empty.Write("README.TXT", std::string("not a game"));
  const test::RunResult r = RunKobal({"--headless", empty.path()}, Env(home));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.boxes.empty()) << r.err;
  EXPECT_EQ(r.err, "kobal: " + empty.path() +
                       " is not a game folder: a game folder holds KOBAL.cfg, or the game's main script (INIT.SO4) "
                       "and its archive (KOBAL.DAT, .LST, .TAG)\n");
  // The archive alone is enough to be taken for a game: its own start-up messages follow.
  empty.Write("KOBAL.DAT", std::string());
  EXPECT_FALSE(RunKobal({"--headless", empty.path()}, Env(home)).boxes.empty());
}

TEST(StartupTest, WithoutAGameFolderTheDemoPlays) {
  TempFolder here, home;
  const test::RunResult r = RunKobal({"--headless", "--max-ticks", "20"}, Env(home), here.path());
  EXPECT_EQ(r.status, 3) << r.err;  // still playing when the tick limit came
  EXPECT_TRUE(r.boxes.empty()) << r.err;
}

}  // namespace
