#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/game_folder.h"

namespace platform {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Names in the folder besides the ones given: temporary files left behind.
std::vector<std::string> Leftovers(const test::TempFolder& dir, std::initializer_list<std::string> known) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

// Lowers the file-size limit while it lives.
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

TEST(AtomicFileTest, TheTargetChangesOnlyAtTheCommitAndKeepsItsPermissions) {
  test::TempFolder dir;
  dir.Write("SAVE.DAT", "old image");
  chmod((dir / "SAVE.DAT").c_str(), 0640);
  AtomicFile f;
  ASSERT_TRUE(f.Begin(dir / "SAVE.DAT", Links::Follow));
  EXPECT_TRUE(f.Write("new ", 4));
  EXPECT_TRUE(f.Write("image", 5));
  EXPECT_EQ(dir.Read("SAVE.DAT"), Text("old image"));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(dir.Read("SAVE.DAT"), Text("new image"));
  struct stat info {};
  ASSERT_EQ(stat((dir / "SAVE.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Abandoned, nothing changes and nothing is left behind.
  ASSERT_TRUE(f.Begin(dir / "SAVE.DAT", Links::Follow));
  EXPECT_TRUE(f.Write("lost", 4));
  f.Abandon();
  EXPECT_EQ(dir.Read("SAVE.DAT"), Text("new image"));
  EXPECT_TRUE(WriteFileAtomically(dir / "EMPTY.DAT", {}));
  EXPECT_EQ(dir.Read("EMPTY.DAT"), Bytes{});
  EXPECT_EQ(Leftovers(dir, {"SAVE.DAT", "EMPTY.DAT"}), std::vector<std::string>{});
}

// A write stopped by a size limit used to leave the file cut short.
TEST(AtomicFileTest, AWriteBeyondASizeLimitFailsAndLeavesTheOldFile) {
  test::TempFolder dir;
  dir.Write("SAVE.DAT", "old image");
  const Bytes big(64 * 1024, 'n');
  {
    const SizeLimit limit(16 * 1024);
    EXPECT_FALSE(WriteFileAtomically(dir / "SAVE.DAT", big));
    // A failed write can be tried again once there is room; the image holds what came before.
    AtomicFile f;
    ASSERT_TRUE(f.Begin(dir / "SAVE.DAT", Links::Follow));
    EXPECT_TRUE(f.Write("kept ", 5));
    EXPECT_FALSE(f.Write(big.data(), big.size()));
    EXPECT_EQ(dir.Read("SAVE.DAT"), Text("old image"));
    EXPECT_TRUE(f.Write("retried", 7));
    EXPECT_TRUE(f.Commit());
  }
  EXPECT_EQ(dir.Read("SAVE.DAT"), Text("kept retried"));
  EXPECT_EQ(Leftovers(dir, {"SAVE.DAT"}), std::vector<std::string>{});
}

TEST(AtomicFileTest, WhatIsNotARegularFileIsNotReplaced) {
  test::TempFolder dir, outside;
  outside.Write("victim", "outside");
  fs::create_directory(dir / "FOLDER");
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
  fs::create_symlink(outside / "victim", dir / "LINK");
  fs::create_symlink(outside / "missing", dir / "DANGLING");
  struct Case {
    const char* name;
    Links links;
    bool begins;
  };
  const Case cases[] = {
      {"FOLDER", Links::Follow, false},   {"FIFO", Links::Follow, false},   {"LINK", Links::Refuse, false},
      {"DANGLING", Links::Follow, false}, {"DANGLING", Links::Refuse, false}, {"NEW", Links::Refuse, true},
      {"", Links::Follow, false},
  };
  for (const Case& c : cases) {
    AtomicFile f;
    EXPECT_EQ(f.Begin(dir / c.name, c.links), c.begins) << c.name;
  }
  EXPECT_EQ(outside.Read("victim"), Text("outside"));
  EXPECT_TRUE(fs::is_symlink(dir / "LINK"));
  // Followed, a link's target gets the new image and the link stays a link.
  EXPECT_TRUE(WriteFileAtomically(dir / "LINK", Text("through"), Links::Follow));
  EXPECT_EQ(outside.Read("victim"), Text("through"));
  EXPECT_TRUE(fs::is_symlink(dir / "LINK"));
}

}  // namespace
}  // namespace platform
