#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "archive/commands.h"
#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/lzss.h"
#include "archive/vrx_format.h"
#include "base/config.h"
#include "base/error.h"
#include "platform/text_codec.h"
#include "script/assembler.h"
#include "script/strings.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace archive {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes Asm(const std::string& source) {
  const script::AsmResult r = script::Assemble(source, "test.kas");
  EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : script::FormatAsmError(r.errors[0]));
  return r.image;
}

std::vector<std::int32_t> Vars(std::int64_t first, int count) {
  std::vector<std::int32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(script::GetVar(first + i));
  return out;
}

// A container whose length field holds its stream's length, as files that may or may not be
// containers are told apart.
Bytes Detectable(Bytes container) {
  const auto stream = static_cast<std::uint32_t>(container.size() - 8);
  for (int i = 0; i < 4; ++i) container[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stream >> (8 * i));
  return container;
}

std::string String(std::int32_t s) { return script::ReadText(script::TextPosition(s, 0)); }

// The game folder GAME is the current folder, the program folder and the drive root; OUTSIDE
// beside it holds what no name may reach.
class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileLayer();
    ResetHostNames();
    ResetFileCommands();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    root.Write("outside/x", "precious");
    fs::create_directories(root / "game");
    game = root / "game";
    m_old = fs::current_path();
    fs::current_path(game);
    archive::SetProgramFolder(platform::Utf8ToSjis(game) + "/");
    SetDriveRoot(game);
    SetConfinement(true);
  }
  void TearDown() override {
    fs::current_path(m_old);
    ResetFileLayer();
    ResetFileCommands();
    ResetHostNames();
    archive::ResetFolders();
  }
  void Write(const std::string& name, const std::string& text) const { root.Write("game/" + name, text); }
  test::TempFolder root;
  std::string game;

 private:
  fs::path m_old;
};

TEST_F(FileCommandsTest, TextFilesAreSplitIntoLines) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> lines;
  };
  const std::string mixed = "A\r\nB\rC\n\rD";
  const Case cases[] = {
      {"CR LF and LF CR break, a lone CR is text", Bytes(mixed.begin(), mixed.end()), {"A", "B\rC", "D"}},
      {"a break at the end gives an empty line", {'A', '\r', '\n'}, {"A", ""}},
      {"a lone LF as the last byte breaks too", {'A', '\n'}, {"A", ""}},
      {"one byte", {'A'}, {"A"}},
      {"empty", {}, {""}},
      {"0x1A ends the text", {'A', '\r', '\n', 'B', 0x1A, '\r', '\n', 'C'}, {"A", "B"}},
      {"CR CR is no break", {'A', '\r', '\r', 'B'}, {"A\r\rB"}},
      {"an LZSS container is read through", Detectable(LzssCompress(Bytes{'X', '\n', '\r', 'Y', 'Y'})), {"X", "YY"}},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    root.Write("game/T.TXT", c.file);
    std::string source = "_text_load \"T.TXT\"\n_text_get_count v[10]\n";
    for (std::size_t i = 0; i <= c.lines.size(); ++i) {
      source += "_text_get_line " + std::to_string(i + 1) + ", 0, " + std::to_string(i) + "\n";
    }
    source += "_text_free\n_text_get_count v[11]\n_end\n";
    script::WriteText(script::TextPosition(static_cast<std::int32_t>(c.lines.size() + 1), 0), "junk");
    engine.Run(Asm(source));
    EXPECT_TRUE(engine.Boxes().empty()) << c.what;
    EXPECT_EQ(script::GetVar(10), static_cast<std::int32_t>(c.lines.size())) << c.what;
    EXPECT_EQ(script::GetVar(11), 0) << c.what;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(String(static_cast<std::int32_t>(i + 1)), c.lines[i]) << c.what << " line " << i;
    }
    EXPECT_EQ(String(static_cast<std::int32_t>(c.lines.size() + 1)), "") << c.what << ": the index past the last line";
  }
  test::Engine engine;
  engine.Run(Asm("_text_load \"NONE.TXT\"\n_let v[10], 5\n_end\n"));
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{"NONE.TXT が open できません (TEST.SO4)",
                                                         "_text_load が失敗しました (TEST.SO4)"}));
  EXPECT_EQ(script::GetVar(10), 0);
}

TEST_F(FileCommandsTest, FileTimesOfPlainFilesAndMembers) {
  const Bytes one = {'1'};
  TagRecord tag;
  DosFromCalendar({2009, 1, 0, 7, 10, 20, 30, 0}, tag.date, tag.time);
  const std::vector<ArchiveMember> members = {{"MEMBER.BIN", one, tag}, {"PLAIN.TXT", one, tag}};
  const ArchiveTables t = BuildArchive(members);
  root.Write("game/A.DAT", t.data);
  root.Write("game/A.LST", t.list);
  root.Write("game/A.TAG", t.tag);
  Write("PLAIN.TXT", "plain");
  // The plain file's time, set here as local 2001-02-03 04:05:06.
  struct tm local {};
  local.tm_year = 101;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 4;
  local.tm_min = 5;
  local.tm_sec = 6;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "game/PLAIN.TXT").c_str(), times, 0), 0);

  test::Engine engine;
  engine.Run(Asm(
      "_open_vrx_multi 2, \"A.DAT\", \"A.LST\", \"A.TAG\"\n"
      "_get_file_time v[100], v[101], v[102], v[103], v[104], v[105], v[106], v[107], \"member.bin\"\n"
      "_get_file_time v[110], v[111], v[112], v[113], v[114], v[115], v[116], v[117], \"PLAIN.TXT\"\n"
      "_get_file_time_vrx v[120], v[121], v[122], v[123], v[124], v[125], v[126], v[127], \"PLAIN.TXT\"\n"
      "_open_vrx_multi 3, \"A.DAT\", \"A.LST\"\n"
      "_close_vrx_multi 2\n"
      "_let v[130], 9\n"
      "_get_file_time_vrx v[130], v[131], v[132], v[133], v[134], v[135], v[136], v[137], \"MEMBER.BIN\"\n"
      "_set_file_time 2010, 12, 0, 24, 23, 59, 58, 0, \"PLAIN.TXT\"\n"
      "_set_file_time 2010, 12, 0, 24, 23, 59, 58, 0, \"MEMBER.BIN\"\n"
      "_get_file_time_file v[140], v[141], v[142], v[143], v[144], v[145], v[146], v[147], \"PLAIN.TXT\"\n"
      "_get_file_time_file v[150], v[151], v[152], v[153], v[154], v[155], v[156], v[157], \"MEMBER.BIN\"\n"
      "_let v[160], 1\n"
      "_end\n"));
  EXPECT_EQ(Vars(100, 8), (std::vector<std::int32_t>{2009, 1, 3, 7, 10, 20, 30, 0}));
  EXPECT_EQ(Vars(110, 8), (std::vector<std::int32_t>{2001, 2, 6, 3, 4, 5, 6, 0}));
  EXPECT_EQ(Vars(120, 8), (std::vector<std::int32_t>{2009, 1, 3, 7, 10, 20, 30, 0}));
  EXPECT_EQ(Vars(130, 8), std::vector<std::int32_t>(8, 0)) << "a slot without a tag table";
  EXPECT_EQ(Vars(140, 8), (std::vector<std::int32_t>{2010, 12, 5, 24, 23, 59, 58, 0}));
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"_get_file_time_file が失敗しました (TEST.SO4)"});
  EXPECT_EQ(script::GetVar(160), 0);
  EXPECT_EQ(Vars(150, 8), std::vector<std::int32_t>(8, 0)) << "written only on success";
}

TEST_F(FileCommandsTest, FindingFiles) {
  Write("A.DAT", "aaaa");
  Write("b.dat", "bb");
  Write("C.TXT", "c");
  Write("NODOT", "");
  fs::create_directories(game + "/SUB");
  chmod((game + "/b.dat").c_str(), 0444);
  test::Engine engine;
  engine.Run(Asm(
      "_find_first v[10], \"*.DAT\"\n_find_get_name 1, 0\n_find_get_size v[20], v[21]\n_find_get_attr v[22]\n"
      "_find_next v[11]\n_find_get_name 2, 0\n_find_get_attr v[23]\n"
      "_find_next v[12]\n_find_next v[13]\n_find_get_name 3, 0\n"  // the last found stays
      "_find_first v[14], \"SUB\"\n_find_get_attr v[24]\n_find_close\n_find_next v[15]\n"
      "_find_file v[30], \"*.txt\"\n_find_file v[31], \"*.XYZ\"\n_find_file v[32], \"NODOT.*\"\n"
      "_find_file v[33], \"?.DAT\"\n_find_file v[34], \"..\\\\..\\\\outside\\\\*\"\n"
      "_find_first v[16], \"\\\\*.TXT\"\n_find_get_name 4, 0\n"
      "_end\n"));
  EXPECT_TRUE(engine.Boxes().empty());
  EXPECT_EQ(Vars(10, 7), (std::vector<std::int32_t>{1, 1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(String(1), "A.DAT");
  EXPECT_EQ(String(2), "b.dat");
  EXPECT_EQ(String(3), "b.dat");
  EXPECT_EQ(String(4), "C.TXT");
  EXPECT_EQ(Vars(20, 5), (std::vector<std::int32_t>{4, 0, 0x20, 0x21, 0x10}));
  EXPECT_EQ(Vars(30, 5), (std::vector<std::int32_t>{1, 0, 1, 1, 0}));
}

TEST_F(FileCommandsTest, FullWidthAndShortPaths) {
  test::Engine engine;
  script::WriteText(script::TextPosition(1, 0), std::string("A1 ~\xB1\xDE") + '\0');
  script::WriteText(script::TextPosition(2, 0), std::string("x\x82\xA0\x80y") + '\0');
  script::WriteText(script::TextPosition(5, 0), std::string("C:\\GAME\\SAVE") + '\0');
  engine.Run(Asm("_to_full_width 3, 0, 1, 0\n_to_full_width 4, 0, 2, 0\n"
                 "_get_short_path 5, 0, 6, 0, 260\n_get_short_path 5, 0, 7, 0, 5\n_get_short_path_self 5, 0, 3\n_end\n"));
  EXPECT_EQ(String(3), platform::Utf8ToSjis("Ａ１　～ア゛"));
  const std::string wide = script::ReadText(script::TextPosition(4, 0));
  EXPECT_EQ(wide, platform::Utf8ToSjis("ｘ") + "\x82\xA0");  // then 0 and 0x80: the string ends there
  EXPECT_EQ(script::TextByte(script::TextPosition(4, 5)), 0x80);
  EXPECT_EQ(String(6), "C:\\GAME\\SAVE");
  EXPECT_EQ(String(7), "C:\\G");
  EXPECT_EQ(String(5), "C:");
}

TEST_F(FileCommandsTest, FoldersAndFiles) {
  Write("OLD.TXT", "old");
  Write("RO.TXT", "read-only");
  chmod((game + "/RO.TXT").c_str(), 0444);
  test::Engine engine;
  engine.Run(Asm(
      "_get_current_dir 1, 0, 260\n"
      "_make_dir \"SAVE\"\n_make_dir \"save\\\\deep\"\n"
      "_set_current_dir \"SAVE\\\\DEEP\"\n_get_current_dir 2, 0, 260\n_get_current_dir 3, 0, 4\n"
      "_set_current_dir \"C:\\\\\"\n"
      "_rename_file v[10], \"OLD.TXT\", \"SAVE\\\\NEW.TXT\"\n_rename_file v[11], \"OLD.TXT\", \"X.TXT\"\n"
      "_copy_file \"SAVE\\\\NEW.TXT\", \"COPY.TXT\", v[12]\n_copy_file \"NONE.TXT\", \"COPY2.TXT\", v[13]\n"
      "_copy_file_file \"COPY.TXT\", \"COPY3.TXT\"\n"
      "_delete_file \"RO.TXT\"\n"
      "_remove_dir \"SAVE\", v[14]\n_remove_dir \"SAVE\\\\DEEP\", v[15]\n"
      "_get_exe_dir 4, 0\n"
      "_get_windows_dir 5, 0, 260\n_get_system_dir 6, 0, 260\n"
      "_end\n"));
  EXPECT_TRUE(engine.Boxes().empty()) << engine.BoxTexts()[0];
  EXPECT_EQ(String(1), "C:");
  EXPECT_EQ(String(2), "C:\\SAVE\\deep");
  EXPECT_EQ(String(3), "C:\\");
  EXPECT_EQ(Vars(10, 6), (std::vector<std::int32_t>{0, 1, 0, 1, 1, 0}));
  EXPECT_EQ(root.Read("game/SAVE/NEW.TXT"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(root.Read("game/COPY.TXT"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(root.Read("game/COPY3.TXT"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(fs::last_write_time(game + "/COPY3.TXT"), fs::last_write_time(game + "/SAVE/NEW.TXT"));
  EXPECT_FALSE(fs::exists(game + "/RO.TXT"));
  EXPECT_FALSE(fs::exists(game + "/SAVE/deep"));
  EXPECT_TRUE(fs::exists(game + "/SAVE"));
  EXPECT_EQ(String(4), platform::Utf8ToSjis(game));
  EXPECT_EQ(String(5), "C:\\WINDOWS");
  EXPECT_EQ(String(6), "C:\\WINDOWS\\SYSTEM");
}

// A game folder that cannot be written: what the game makes in it goes to the install folder
// at the same place, and the game reads its own copy back.
TEST_F(FileCommandsTest, AReadOnlyGameFolderIsOverlaidByTheInstallFolder) {
  Write("DATA/CONF.DAT", "ship");
  Write("DATA/OTHER.DAT", "other");
  fs::create_directories(root / "overlay");
  archive::SetInstallFolder(platform::Utf8ToSjis(root / "overlay") + "/");
  SetWriteOverlay(game, root / "overlay");
  test::Engine engine;
  script::SetVar(0, 0x44434241);  // "ABCD"
  engine.Run(Asm(
      "_write_vars v[0], 1, \"DATA\\\\CONF.DAT\"\n"
      "_read_vars v[10], \"data\\\\conf.dat\"\n"
      "_make_dir \"SAVE\"\n"
      "_write_vars v[0], 1, \"save\\\\01.DAT\"\n"
      "_find_file v[11], \"SAVE\\\\*.DAT\"\n"
      "_find_first v[12], \"DATA\\\\*.DAT\"\n_find_next v[13]\n_find_next v[14]\n"
      "_exist v[15], \"SAVE\\\\01.DAT\"\n"
      "_copy_file \"DATA\\\\OTHER.DAT\", \"DATA\\\\COPY.DAT\", v[16]\n"
      "_rename_file v[17], \"SAVE\\\\01.DAT\", \"SAVE\\\\02.DAT\"\n"
      "_read_vars v[18], \"SAVE\\\\02.DAT\"\n"
      "_end\n"));
  EXPECT_TRUE(engine.Boxes().empty()) << engine.BoxTexts()[0];
  EXPECT_EQ(script::GetVar(10), 0x44434241);
  EXPECT_EQ(Vars(11, 8), (std::vector<std::int32_t>{1, 1, 1, 0, 1, 0, 0, 0x44434241}));
  EXPECT_EQ(root.Read("game/DATA/CONF.DAT"), (Bytes{'s', 'h', 'i', 'p'}));
  EXPECT_EQ(root.Read("overlay/DATA/CONF.DAT"), (Bytes{'A', 'B', 'C', 'D'}));
  EXPECT_EQ(root.Read("overlay/DATA/COPY.DAT"), (Bytes{'o', 't', 'h', 'e', 'r'}));
  EXPECT_TRUE(fs::exists(root / "overlay/SAVE/02.DAT"));
  EXPECT_FALSE(fs::exists(game + "/SAVE"));
  EXPECT_FALSE(fs::exists(game + "/DATA/COPY.DAT"));
}

// Every new folder and file command refuses names that lead out of the game's folders, and
// leaves what is outside as it was.
TEST_F(FileCommandsTest, NamesOutsideTheGameAreRefused) {
  fs::create_symlink(root / "outside", game + "/LINK");
  fs::create_directories(root / "outside/empty");
  const std::string out = platform::Utf8ToSjis(root / "outside");
  const std::string escapes[] = {"..\\\\outside\\\\", "../outside/", "LINK\\\\", out + "/", "C:\\\\..\\\\outside\\\\"};
  struct Command {
    const char* what;
    std::string line;  // "@" stands for the escaping folder
    std::vector<std::int32_t> result;
  };
  const Command commands[] = {
      {"_make_dir", "_make_dir \"@new\"", {}},
      {"_remove_dir", "_remove_dir \"@empty\", v[10]", {1}},
      {"_delete_file", "_delete_file \"@x\"", {}},
      {"_rename_file out", "_rename_file v[10], \"@x\", \"IN.TXT\"", {1}},
      {"_rename_file in", "_rename_file v[10], \"INSIDE.TXT\", \"@y\"", {1}},
      {"_copy_file out", "_copy_file \"@x\", \"IN.TXT\", v[10]", {1}},
      {"_copy_file in", "_copy_file \"INSIDE.TXT\", \"@y\", v[10]", {1}},
      {"_copy_file_file", "_copy_file_file \"@x\", \"IN.TXT\"", {}},
      {"_find_file", "_find_file v[10], \"@*\"", {0}},
      {"_find_first", "_find_first v[10], \"@*\"", {0}},
      {"_set_current_dir", "_set_current_dir \"@\"", {}},
      {"_read_file_part", "_read_file_part v[100], 0, 0, \"@x\"", {}},
      {"_text_load", "_text_load \"@x\"", {}},
      {"_set_file_time", "_set_file_time 2000, 1, 0, 1, 0, 0, 0, 0, \"@x\"", {}},
  };
  for (const std::string& escape : escapes) {
    for (const Command& c : commands) {
      Write("INSIDE.TXT", "inside");
      test::Engine engine;
      std::string line = c.line;
      line.replace(line.find('@'), 1, escape);
      script::SetVar(10, 7);
      engine.Run(Asm(line + "\n_end\n"));
      const std::string what = std::string(c.what) + " " + escape;
      for (std::size_t i = 0; i < c.result.size(); ++i) EXPECT_EQ(script::GetVar(10), c.result[i]) << what;
      if (c.result.empty()) {
        EXPECT_TRUE(base::StopRequested()) << what << ": refused like a failure";
      }
      EXPECT_EQ(root.Read("outside/x"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'})) << what;
      EXPECT_TRUE(fs::exists(root / "outside/empty")) << what;
      EXPECT_FALSE(fs::exists(root / "outside/new")) << what;
      EXPECT_FALSE(fs::exists(root / "outside/y")) << what;
      EXPECT_FALSE(fs::exists(game + "/IN.TXT")) << what;
      EXPECT_EQ(fs::current_path(), fs::path(game)) << what;
      EXPECT_EQ(script::GetVar(100), 0) << what;
      struct stat st {};
      stat((root / "outside/x").c_str(), &st);
      EXPECT_GT(st.st_mtime, 1000000000) << what;
    }
  }
}

}  // namespace
}  // namespace archive
