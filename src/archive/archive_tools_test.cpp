// The command-line tools, run as the preparers run them: the archive and LZSS tools, and
// the arguments every tool answers alike.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "archive/vrx_format.h"

#include "archive/lzss.h"
#include "tests/support/game_folder.h"

namespace archive {
namespace {

using test::Bytes;

int RunTool(const std::string& tool, const std::string& args) {
  const std::string command = std::string(KOBAL_BUILD_DIR) + "/" + tool + " " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Captured {
  int status = -1;
  std::string out, err;
};

Captured Capture(const std::string& tool, const std::string& args) {
  test::TempFolder scratch;
  const std::string command = std::string(KOBAL_BUILD_DIR) + "/" + tool + " " + args + " >'" + (scratch / "out") +
                              "' 2>'" + (scratch / "err") + "'";
  const int status = std::system(command.c_str());
  Captured c;
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes out = scratch.Read("out"), err = scratch.Read("err");
  c.out.assign(out.begin(), out.end());
  c.err.assign(err.begin(), err.end());
  return c;
}

TEST(ArchiveTools, EveryToolAnswersVersionHelpAndNoArguments) {
  struct Case {
    std::string tool, commands;
  };
  const Case cases[] = {
      {"kobal-asm", "assemble|disassemble|reference"},
      {"kobal-vrx", "create|list|extract|merge|append"},
      {"kobal-lzss", "compress|decompress"},
      {"kobal-pic", "encode|decode"},
  };
  for (const Case& c : cases) {
    const Captured version = Capture(c.tool, "--version");
    EXPECT_EQ(version.status, 0) << c.tool;
    EXPECT_EQ(version.out, c.tool + " " + KOBAL_VERSION + "\n");
    const Captured help = Capture(c.tool, "--help");
    EXPECT_EQ(help.status, 0) << c.tool;
    EXPECT_EQ(help.out.rfind("usage: " + c.tool + " ", 0), 0u) << help.out;
    const Captured none = Capture(c.tool, "");
    EXPECT_EQ(none.status, 2) << c.tool;
    EXPECT_EQ(none.err, "usage: " + c.tool + " " + c.commands + " ... (" + c.tool + " --help for more)\n");
    EXPECT_EQ(none.out, "") << c.tool;
  }
}

TEST(ArchiveTools, FolderToArchiveAndBackIsIdentical) {
  test::TempFolder dir;
  Bytes random(70000);
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  dir.Write("in/INIT.SO4", LzssCompress(Bytes(500, 'x')));
  dir.Write("in/bg01.bmp", random);
  dir.Write("in/EMPTY.TXT", Bytes{});
  // An old time, so an extraction that did not set it would show.
  for (const char* name : {"INIT.SO4", "bg01.bmp", "EMPTY.TXT"}) {
    std::filesystem::last_write_time(dir / (std::string("in/") + name),
                                     std::filesystem::last_write_time(dir / "in") - std::chrono::hours(24 * 4000));
  }
  const std::string q = "'" + dir.path() + "/";
  ASSERT_EQ(RunTool("kobal-vrx", "create " + q + "in' " + q + "GAME'"), 0);
  ASSERT_EQ(RunTool("kobal-vrx", "extract " + q + "GAME' " + q + "out'"), 0);
  for (const char* name : {"INIT.SO4", "bg01.bmp", "EMPTY.TXT"}) {
    EXPECT_EQ(dir.Read(std::string("out/") + name), dir.Read(std::string("in/") + name)) << name;
    const auto apart = std::filesystem::last_write_time(dir / (std::string("out/") + name)) -
                       std::filesystem::last_write_time(dir / (std::string("in/") + name));
    EXPECT_LT(std::chrono::abs(apart), std::chrono::seconds(2)) << name;  // DOS times have 2 s steps
  }
  // Appended to a host file, listed and extracted from there.
  dir.Write("HOST.EXE", Bytes(333, 'M'));
  ASSERT_EQ(RunTool("kobal-vrx", "append " + q + "HOST.EXE' " + q + "GAME'"), 0);
  ASSERT_EQ(RunTool("kobal-vrx", "extract --appended " + q + "HOST.EXE' " + q + "out2' init.so4"), 0);
  EXPECT_EQ(dir.Read("out2/INIT.SO4"), dir.Read("in/INIT.SO4"));
  ASSERT_EQ(RunTool("kobal-vrx", "merge " + q + "GAME' " + q + "GAME' " + q + "MERGED'"), 0);
  EXPECT_EQ(dir.Read("MERGED.DAT"), dir.Read("GAME.DAT"));
  ASSERT_EQ(RunTool("kobal-lzss", "compress " + q + "in/bg01.bmp' " + q + "bg.lz'"), 0);
  EXPECT_TRUE(LooksLikeLzss(dir.Read("bg.lz")));
  ASSERT_EQ(RunTool("kobal-lzss", "decompress " + q + "bg.lz' " + q + "bg.out'"), 0);
  EXPECT_EQ(dir.Read("bg.out"), random);
}

// A folder or a device given as an input aborted the tools (an uncaught stream failure, or
// an allocation of everything /dev/zero holds), and so did a PNG promising 65535 x 65535
// pixels. Each is refused with a message and status 1.
TEST(ArchiveTools, InputsThatAreNotPlainFilesOrTooLargeAreRefused) {
  test::TempFolder dir;
  dir.Write("folder/inside", std::string("x"));
  std::filesystem::create_directory(dir / "folder.kas");
  dir.Write("include_folder.kas", ".include \"folder\"\n_end\n");
  dir.Write("include_zero.kas", ".include \"/dev/zero\"\n_end\n");
  // A PNG header for 65535 x 65535 true-colour pixels and no pixel data.
  const Bytes huge_png = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x08, 0x02, 0x00, 0x00, 0x00, 0x39, 0x67, 0x4E, 0x07, 0x00,
      0x00, 0x00, 0x08, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x48, 0x06,
      0x89, 0xD2, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  dir.Write("huge.png", huge_png);
  struct Case {
    const char* tool;
    std::string args;
    const char* message;
  };
  const std::string d = "'" + dir.path() + "/";
  const Case cases[] = {
      {"kobal-asm", "assemble " + d + "folder.kas' -o " + d + "out.so4'", "cannot read"},
      {"kobal-asm", "assemble " + d + "include_folder.kas' -o " + d + "out.so4'", "folder\""},
      {"kobal-asm", "assemble " + d + "include_zero.kas' -o " + d + "out.so4'", "cannot read \"/dev/zero\""},
      {"kobal-lzss", "decompress " + d + "folder' " + d + "out.bin'", "cannot read"},
      {"kobal-pic", "decode " + d + "folder' " + d + "out.png'", "cannot be read"},
      {"kobal-vrx", "list " + d + "folder'", "cannot read"},
      {"kobal-vrx", "list --appended " + d + "folder'", "cannot read"},
      {"kobal-pic", "encode pt1 " + d + "huge.png' " + d + "out.pt1'", "the picture is too large (65535 x 65535"},
  };
  for (const Case& c : cases) {
    const Captured r = Capture(c.tool, c.args);
    EXPECT_EQ(r.status, 1) << c.tool << " " << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.tool << " " << c.args << "\n" << r.err;
  }
}

// An allocation a tool could not get ended it with an abort; it ends it with a message and
// status 1.
TEST(ArchiveTools, MemoryThatRunsOutEndsAToolWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  test::TempFolder dir;
  dir.Write("big", Bytes(std::size_t{64} << 20, 'x'));
  const std::string command = "ulimit -v 50000; '" + std::string(KOBAL_BUILD_DIR) + "/kobal-lzss' compress '" +
                              (dir / "big") + "' '" + (dir / "big.lz") + "' 2>'" + (dir / "err") + "'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const Bytes err = dir.Read("err");
  EXPECT_EQ(std::string(err.begin(), err.end()), "kobal-lzss: out of memory\n");
}

TEST(ArchiveTools, AnArchiveIsMadeOfFilesAndFolders) {
  test::TempFolder dir;
  dir.Write("in/B.TXT", "bb");
  dir.Write("in/A.TXT", "a");
  dir.Write("C.SO4", "ccc");
  const std::string q = "'" + dir.path() + "/";
  ASSERT_EQ(RunTool("kobal-vrx", "create " + q + "C.SO4' " + q + "in' " + q + "G'"), 0);
  const Captured list = Capture("kobal-vrx", "list " + q + "G'");
  ASSERT_EQ(list.status, 0) << list.err;
  // In the order given, a folder's files by name.
  std::vector<std::string> names;
  std::istringstream lines(list.out);
  for (std::string name, rest; lines >> name && std::getline(lines, rest);) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"C.SO4", "A.TXT", "B.TXT"}));
  ASSERT_EQ(RunTool("kobal-vrx", "extract " + q + "G' " + q + "out'"), 0);
  EXPECT_EQ(dir.Read("out/C.SO4"), dir.Read("C.SO4"));
  EXPECT_EQ(dir.Read("out/B.TXT"), dir.Read("in/B.TXT"));
  // The same name twice, and a file that is not there.
  EXPECT_EQ(RunTool("kobal-vrx", "create " + q + "in/A.TXT' " + q + "in' " + q + "H'"), 1);
  EXPECT_EQ(RunTool("kobal-vrx", "create " + q + "NONE' " + q + "H'"), 1);
  EXPECT_EQ(RunTool("kobal-vrx", "create " + q + "H'"), 2);
}

TEST(ArchiveTools, BadInputAndUsage) {
  test::TempFolder dir;
  dir.Write("in/A.TXT", "aaaa");
  dir.Write("in/B.TXT", "bbbbbbbb");
  const std::string q = "'" + dir.path() + "/";
  ASSERT_EQ(RunTool("kobal-vrx", "create " + q + "in' " + q + "G'"), 0);
  Bytes list = dir.Read("G.LST");
  list.resize(list.size() - 1);
  dir.Write("T.LST", list);
  dir.Write("T.DAT", dir.Read("G.DAT"));
  Bytes data = dir.Read("G.DAT");
  data.resize(6);
  dir.Write("S.LST", dir.Read("G.LST"));
  dir.Write("S.DAT", data);
  Bytes container = LzssCompress(Bytes(3000, 'q'));
  container.resize(container.size() - 2);
  dir.Write("cut.lz", container);
  dir.Write("tiny.lz", "abc");
  dir.Write("in/LONGER-THAN-13.TXT", "x");
  struct Case {
    std::string tool, args;
    int status;
  };
  const Case cases[] = {
      {"kobal-vrx", "list " + q + "T'", 1},                  // truncated list file
      {"kobal-vrx", "extract " + q + "S' " + q + "o'", 1},   // member beyond the data's end
      {"kobal-vrx", "list --appended " + q + "G.DAT'", 1},   // no trailer
      {"kobal-vrx", "extract " + q + "G' " + q + "o' NONE", 1},
      {"kobal-vrx", "create " + q + "in' " + q + "H'", 1},   // a name too long for a member
      {"kobal-vrx", "list " + q + "MISSING'", 1},
      {"kobal-vrx", "frobnicate", 2},
      {"kobal-vrx", "", 2},
      {"kobal-vrx", "--help", 0},
      {"kobal-lzss", "decompress " + q + "cut.lz' " + q + "x'", 1},
      {"kobal-lzss", "decompress " + q + "tiny.lz' " + q + "x'", 1},
      {"kobal-lzss", "compress " + q + "none' " + q + "x'", 1},
      {"kobal-lzss", "compress onlyone", 2},
      {"kobal-lzss", "--help", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RunTool(c.tool, c.args), c.status) << c.tool << " " << c.args;
}

// Tools that destroyed or leaked what they were given: a merge into one of its inputs
// emptied it, an append under a size limit cut the host file, an extraction wrote through a
// link named like a member, and a listing sent a member's control bytes to the terminal.
TEST(ArchiveTools, OutputsNeverDestroyInputsNorFollowLinks) {
  test::TempFolder dir, outside;
  dir.Write("in/A.TXT", "aaaa");
  dir.Write("in2/B.TXT", "bbbbbbbb");
  const std::string q = "'" + dir.path() + "/";
  ASSERT_EQ(RunTool("kobal-vrx", "create " + q + "in' " + q + "ONE'"), 0);
  ASSERT_EQ(RunTool("kobal-vrx", "create " + q + "in2' " + q + "TWO'"), 0);
  const Bytes one_list = dir.Read("ONE.LST"), one_data = dir.Read("ONE.DAT");
  // A member whose name holds ESC and a bell.
  const Bytes weird = {'x'};
  const std::vector<ArchiveMember> members = {{"E\x1b[2J\a", weird, {}}};
  const ArchiveTables t = BuildArchive(members);
  dir.Write("W.DAT", t.data);
  dir.Write("W.LST", t.list);
  outside.Write("victim", "outside");
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_symlink(outside / "victim", dir / "out/A.TXT");
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"merge " + q + "ONE' " + q + "TWO' " + q + "ONE'", 1},
      {"merge " + q + "ONE' " + q + "TWO' " + q + "one'", 1},
      {"merge " + q + "ONE' " + q + "TWO' " + q + "TWO'", 1},
      {"extract " + q + "ONE' " + q + "out'", 1},
      {"extract " + q + "W' " + q + "out2'", 1},
      {"merge " + q + "ONE' " + q + "TWO' " + q + "THREE'", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RunTool("kobal-vrx", c.args), c.status) << c.args;
  EXPECT_EQ(dir.Read("ONE.LST"), one_list);
  EXPECT_EQ(dir.Read("ONE.DAT"), one_data);
  EXPECT_EQ(outside.Read("victim"), (Bytes{'o', 'u', 't', 's', 'i', 'd', 'e'}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out/A.TXT"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out2"));  // the member with control bytes is not written

  const std::string listing = std::string(KOBAL_BUILD_DIR) + "/kobal-vrx list " + q + "W' > " + q + "listing'";
  ASSERT_EQ(std::system(listing.c_str()), 0);
  const Bytes printed = dir.Read("listing");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), 0x1B), 0);
  EXPECT_NE(std::string(printed.begin(), printed.end()).find("E\\x1b[2J\\x07"), std::string::npos);

  // Appending under a size limit fails and leaves the host file whole.
  const Bytes host(30000, 'M');
  dir.Write("HOST.EXE", host);
  {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lowered = old;
    lowered.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &lowered);
    EXPECT_EQ(RunTool("kobal-vrx", "append " + q + "HOST.EXE' " + q + "ONE'"), 1);
    setrlimit(RLIMIT_FSIZE, &old);
  }
  EXPECT_EQ(dir.Read("HOST.EXE"), host);
}

}  // namespace
}  // namespace archive
