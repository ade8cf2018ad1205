// What a careless or hostile game does with files, run by the kobal binary on crafted game
// folders: saves are never torn, names never lead out of the game's folders.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "archive/lzss.h"
#include "archive/vrx_format.h"
#include "tests/support/game_folder.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// Waits (at most 20 s) until the file at `path` has been put in place `count` more times: each
// save renames a new file over it, so each one has a new inode. A kill that follows lands in
// the middle of the saving, however slowly the machine starts the program.
void WaitForReplacements(const std::string& path, int count) {
  struct stat st {};
  ino_t last = stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  for (int i = 0; i < 4000 && count > 0; ++i) {
    if (stat(path.c_str(), &st) == 0 && st.st_ino != last) {
      last = st.st_ino;
      --count;
      continue;
    }
    usleep(5000);
  }
}
using test::Bytes;

// Assembles `source` into GAME/INIT.SO4 with the build's assembler.
void WriteScript(const test::TempFolder& root, const std::string& source) {
  root.Write("INIT.kas", source);
  fs::create_directories(root / "game");
  const std::string command = std::string(KOBAL_BUILD_DIR) + "/kobal-asm assemble '" + (root / "INIT.kas") +
                              "' -o '" + (root / "game/INIT.SO4") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << source;
}

std::vector<std::string> Env(const test::TempFolder& root) {
  return {"XDG_RUNTIME_DIR=" + root.path(), "XDG_CONFIG_HOME=" + root / "config", "XDG_DATA_HOME=" + root / "data"};
}

// Variables 0-9 as the script left them in GAME/RESULT.DAT.
std::vector<std::int32_t> Results(const test::TempFolder& root) {
  const Bytes bytes = root.Read("game/RESULT.DAT");
  std::vector<std::int32_t> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Lowers the file-size limit of what is started while it lives.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit lowered = m_old;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

 private:
  rlimit m_old{};
};

struct Row {
  std::string what;                   // the row of the fault it guards against
  std::string script;                 // INIT.kas; "@" stands for the root folder's path
  std::vector<std::string> options;   // before the game folder
  std::vector<std::int32_t> results;  // RESULT.DAT's variables; empty: none written
  std::string box;                    // a part of the one box expected, or "" for none
  std::string err;                    // a part of standard error, or ""
};

std::string WithRoot(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
  return text;
}

// Every row runs on the same kind of folder: GAME (the program folder), OUTSIDE beside it
// with files the game must not touch, and the archives ONE and TWO in GAME.
TEST(FileSafetyTest, HostileNamesAndFailedWritesLeaveEverythingAsItWas) {
  const std::string long_name = [] {
    std::string s;
    for (int i = 0; i < 4095; ++i) s += "./";
    return s + "SAVE01.DAT";
  }();
  const Row rows[] = {
      {"escape: writes through .., absolute paths and links",
       "_let v[0], 5\n"
       "_write_vars v[100], 4, \"..\\\\outside\\\\x\", v[1]\n"
       "_write_vars v[100], 4, \"../outside/x\", v[2]\n"
       "_write_vars v[100], 4, \"@/outside/x\", v[3]\n"
       "_write_vars v[100], 4, \"LINK\", v[4]\n"
       "save_grph 0, 0, 0, 0, 4, 4, \"../outside/x\", v[5]\n"
       "_exist v[6], \"@/outside/x\"\n"
       "_exist v[7], \"INSIDE.TXT\"\n"
       "_write_vars v[0], 8, \"RESULT.DAT\"\n_end\n",
       {},
       {5, 1, 1, 1, 1, 1, 0, 1},
       "",
       "leads outside the game's folders"},
      {"escape: a read of any host file", "_read_vars v[3000], \"@/outside/x\"\n_end\n", {}, {},
       "outside/x が open できません", "refused the file name"},
      {"escape: an archive outside", "_open_vrx \"@/outside/ONE.DAT\", \"@/outside/ONE.LST\"\n_end\n", {}, {},
       "outside/ONE.LST が open できません", "refused the file name"},
      {"escape: control bytes in a name",
       "_write_vars v[100], 4, \"A\\x1b[2J\", v[1]\n_write_vars v[0], 2, \"RESULT.DAT\"\n_end\n", {}, {0, 1}, "",
       "\\x1b[2J"},
      {"allowed outside", "_write_vars v[100], 4, \"../outside/y\", v[1]\n_write_vars v[0], 2, \"RESULT.DAT\"\n_end\n",
       {"--allow-outside-files"}, {0, 0}, "", ""},
      {"archive destroyed: the merge's output names an input",
       "_merge_vrx \"ONE\", \"TWO\", \"one\", v[1]\n_merge_vrx \"ONE\", \"TWO\", \"THREE\", v[2]\n"
       "_write_vars v[0], 3, \"RESULT.DAT\"\n_end\n",
       {}, {0, 1, 0}, "", ""},
      {"4 GiB for nothing: a member past the data file's end", "_open_vrx \"BAD.DAT\", \"BAD.LST\"\n_end\n", {}, {},
       "BAD.DAT が open できません", ""},
      {"silent truncation: a name longer than a text",
       "_write_vars v[100], 4, \"" + long_name + "\", v[1]\n_write_vars v[0], 2, \"RESULT.DAT\"\n_end\n", {}, {0, 1},
       "", "longer than a text can be"},
      {"save folder: made with its parents; .. leaves it",
       "_write_vars v[100], 4, \"SLOT.DAT\", v[1]\n_write_vars v[100], 4, \"../../x\", v[2]\n"
       "_write_vars v[0], 3, \"..\\\\game\\\\RESULT.DAT\"\n_end\n",
       {"--save-dir", "@/deep/er/save"}, {0, 0, 1}, "", "leads outside"},
  };
  for (const Row& row : rows) {
    test::TempFolder root;
    root.Write("game/INSIDE.TXT", "inside");
    root.Write("outside/x", "precious");
    fs::create_symlink(root / "outside/x", root / "game/LINK");
    const Bytes bytes_one = Text("one"), bytes_two = Text("two"), bytes_init(46, 'i');
    const std::vector<ArchiveMember> members_one = {{"A.TXT", bytes_one, {}}}, members_two = {{"B.TXT", bytes_two, {}}},
                                     members_bad = {{"INIT.SO4", bytes_init, {}}};
    const ArchiveTables one = BuildArchive(members_one);
    const ArchiveTables two = BuildArchive(members_two);
    for (const char* folder : {"game/", "outside/"}) {
      root.Write(std::string(folder) + "ONE.DAT", one.data);
      root.Write(std::string(folder) + "ONE.LST", one.list);
      root.Write(std::string(folder) + "ONE.TAG", one.tag);
    }
    root.Write("game/TWO.DAT", two.data);
    root.Write("game/TWO.LST", two.list);
    root.Write("game/TWO.TAG", two.tag);
    // A list entry of 4 GiB over a data file of 46 bytes.
    Bytes bad_list = BuildArchive(members_bad).list;
    for (int i = 18; i < 22; ++i) bad_list[static_cast<std::size_t>(i)] = 0xFF;
    root.Write("game/BAD.LST", bad_list);
    root.Write("game/BAD.DAT", Bytes(46, 'i'));
    WriteScript(root, WithRoot(row.script, root.path()));

    std::vector<std::string> args = {"--headless", "--max-ticks", "100"};
    for (const std::string& o : row.options) args.push_back(WithRoot(o, root.path()));
    args.push_back(root / "game");
    const test::RunResult r = test::RunKobal(args, Env(root));
    EXPECT_EQ(r.status, 0) << row.what << "\n" << r.err;
    EXPECT_EQ(Results(root), row.results) << row.what << "\n" << r.err;
    if (row.box.empty()) {
      EXPECT_TRUE(r.boxes.empty()) << row.what << "\n" << r.err;
    } else {
      ASSERT_EQ(r.boxes.size(), 1u) << row.what << "\n" << r.err;
      EXPECT_NE(r.boxes[0].find(row.box), std::string::npos) << row.what << "\n" << r.boxes[0];
    }
    EXPECT_NE(r.err.find(row.err), std::string::npos) << row.what << "\n" << r.err;
    EXPECT_EQ(root.Read("outside/x"), Text("precious")) << row.what;
    EXPECT_TRUE(fs::is_symlink(root / "game/LINK")) << row.what;
    EXPECT_EQ(root.Read("game/ONE.DAT"), one.data) << row.what;
    EXPECT_EQ(root.Read("game/ONE.LST"), one.list) << row.what;
    EXPECT_FALSE(fs::exists(root / "game/S")) << row.what;
    if (!row.options.empty() && row.options[0] == "--save-dir") {
      EXPECT_EQ(root.Read("deep/er/save/SLOT.DAT").size(), 16u);
    }
    if (!row.options.empty() && row.options[0] == "--allow-outside-files") {
      EXPECT_EQ(root.Read("outside/y").size(), 16u);
    }
  }
}

TEST(FileSafetyTest, ASaveThatDoesNotFitLeavesTheOldOne) {
  // Under a size limit the box came, but the old file was already cut short.
  struct Case {
    std::string status;  // ", v[1]" or nothing
    std::vector<std::int32_t> results;
    std::string box;
  };
  const Case cases[] = {
      {", v[1]", {0, 1}, ""},
      {"", {}, "SAVE.DAT が書き込めません"},
  };
  for (const Case& c : cases) {
    test::TempFolder root;
    const Bytes old(80000, 0x5A);
    root.Write("game/SAVE.DAT", old);
    WriteScript(root, "_fill_vars v[100], 20000, 7\n_write_vars v[100], 20000, \"SAVE.DAT\"" + c.status +
                          "\n_write_vars v[0], 2, \"RESULT.DAT\"\n_end\n");
    test::RunResult r;
    {
      const SizeLimit limit(20000);
      r = test::RunKobal({"--headless", "--max-ticks", "100", root / "game"}, Env(root));
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(root.Read("game/SAVE.DAT"), old);
    EXPECT_EQ(Results(root), c.results) << r.err;
    if (c.box.empty()) {
      EXPECT_TRUE(r.boxes.empty()) << r.err;
    } else {
      ASSERT_EQ(r.boxes.size(), 1u) << r.err;
      EXPECT_NE(r.boxes[0].find(c.box), std::string::npos) << r.boxes[0];
    }
  }
}

TEST(FileSafetyTest, ASaveFolderThatCannotBeMadeIsNamed) {
  test::TempFolder root;
  root.Write("file", "in the way");
  WriteScript(root, "_end\n");
  const test::RunResult r = test::RunKobal({"--headless", "--save-dir", root / "file/save", root / "game"}, Env(root));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot make the save folder " + root / "file/save"), std::string::npos) << r.err;
}

// Four of six kills left a save cut short. Killed at any moment of a long series of saves,
// every file holds a whole image: all its variables from the same round.
TEST(FileSafetyTest, AKillInTheMiddleOfSavingLeavesWholeFiles) {
  constexpr int kCount = 20000;  // variables per file
  test::TempFolder root;
  WriteScript(root,
              "_let v[10], 0\n"
              "_while 1\n"
              "  _inc v[10]\n"
              "  _fill_vars v[100], 20000, v[10]\n"
              "  _write_vars v[100], 20000, \"A.DAT\"\n"
              "  _write_vars v[100], 20000, \"B.DAT\"\n"
              "  _write_vars v[100], 20000, \"C.DAT\"\n"
              "_endwhile\n");
  const std::string kobal = std::string(KOBAL_BUILD_DIR) + "/kobal";
  const std::string game = root / "game";
  const std::vector<std::string> env = Env(root);
  for (int round = 0; round < 6; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::freopen("/dev/null", "w", stderr);
      execl(kobal.c_str(), kobal.c_str(), "--headless", game.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until this run has written every file at least once, then a while longer.
    WaitForReplacements(root / "game/C.DAT", 1);
    usleep(static_cast<useconds_t>(7000 * (round + 1)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the script ended by itself";
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
      const Bytes file = root.Read("game/" + std::string(name));
      ASSERT_EQ(file.size(), kCount * 4u) << name << " after kill " << round;
      std::vector<std::int32_t> vars(kCount);
      std::memcpy(vars.data(), file.data(), file.size());
      EXPECT_GT(vars[0], 0) << name;
      EXPECT_EQ(std::count(vars.begin(), vars.end(), vars[0]), kCount) << name << " holds two rounds";
    }
    // Nothing but the files and, at most, a temporary file of the one write that was cut.
    int temporaries = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(game)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 5 && n[0] == '.' && n.ends_with(".part")) ++temporaries;
    }
    EXPECT_LE(temporaries, 1) << "round " << round;
  }
}

// Killed at any moment of a long series of saves of the whole game state, raw, compressed and
// from a snapshot slot, every save file holds one whole image of one round.
TEST(FileSafetyTest, AKillInTheMiddleOfSavingGamesLeavesWholeSaves) {
  constexpr std::size_t kImage = 4260 + 4 * 42000;
  test::TempFolder root;
  WriteScript(root,
              "_while 1\n"
              "  _inc v[50000]\n"
              "  _fill_vars v[0], 1000, v[50000]\n"
              "  _fill_vars v[2000], 42000, v[50000]\n"
              "  _save_vars \"RAW.SAV\"\n"
              "  _save_vars_ex \"PACKED.SAV\", 1\n"
              "  SetGame2\n"
              "  _save_game2_ex \"SLOT.SAV\", 0\n"
              "_endwhile\n");
  const std::string kobal = std::string(KOBAL_BUILD_DIR) + "/kobal";
  const std::string game = root / "game";
  const std::vector<std::string> env = Env(root);
  const char* names[] = {"RAW.SAV", "PACKED.SAV", "SLOT.SAV"};
  std::int32_t last_round = 0;
  for (int round = 0; round < 6; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::freopen("/dev/null", "w", stderr);
      execl(kobal.c_str(), kobal.c_str(), "--headless", game.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until this run has saved two whole rounds, then a while longer.
    WaitForReplacements(root / "game/SLOT.SAV", 2);
    usleep(static_cast<useconds_t>(11000 * (round + 1)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the script ended by itself";
    for (const char* name : names) {
      Bytes file = root.Read("game/" + std::string(name));
      if (std::string(name) != "RAW.SAV") {
        ASSERT_GE(file.size(), 4u) << name;
        EXPECT_EQ(file[0], 0x00);
        EXPECT_EQ(file[1], 0xFF);
        EXPECT_EQ(file[2], 0x80);
        const Bytes body(file.begin() + 4, file.end());
        if (file[3] == 0) {
          file = body;
        } else {
          file.assign(kImage, 0);
          ASSERT_TRUE(LzssDecode(body, file).complete) << name << " after kill " << round;
        }
      }
      ASSERT_EQ(file.size(), kImage) << name << " after kill " << round;
      std::vector<std::int32_t> vars(42000 + 1000);
      std::memcpy(vars.data(), file.data(), vars.size() * 4);
      EXPECT_GT(vars[0], 0) << name;
      EXPECT_EQ(std::count(vars.begin(), vars.end(), vars[0]), 43000) << name << " holds two rounds";
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 4000 + 4 * 42000), "INIT.SO4") << name;
      last_round = std::max(last_round, vars[0]);
    }
  }
  EXPECT_GT(last_round, 1) << "every kill came before a second round of saves";
}

}  // namespace
}  // namespace archive
