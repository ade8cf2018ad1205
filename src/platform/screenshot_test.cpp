// Where screenshots go, and that a new one never replaces an old one.
#include "platform/screenshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "tests/support/game_folder.h"

namespace platform {
namespace {

// Sets the desktop's folder variables for one test and puts them back afterwards.
class DesktopFolders {
 public:
  explicit DesktopFolders(const test::TempFolder& home) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      m_saved.push_back({name, old ? old : "", old != nullptr});
    }
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  }
  ~DesktopFolders() {
    for (const Saved& s : m_saved) s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
  }

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> m_saved;
};

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(ScreenshotTest, FolderIsThePicturesFolderWhenThereIsOne) {
  struct Case {
    const char* name;
    const char* user_dirs;     // contents of user-dirs.dirs, nullptr for none
    const char* make_folder;   // made below HOME before asking
    const char* expected;      // below HOME
  };
  const Case cases[] = {
      {"user-dirs.dirs names it", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder", "Bilder"},
      {"no user-dirs.dirs, ~/Pictures exists", nullptr, "Pictures", "Pictures"},
      {"user-dirs.dirs names a missing folder", "XDG_PICTURES_DIR=\"$HOME/Gone\"\n", "Pictures", "Pictures"},
      {"no pictures folder at all", nullptr, "Other", ".local/share/kobal"},
  };
  for (const Case& c : cases) {
    test::TempFolder home;
    DesktopFolders desktop(home);
    if (c.user_dirs) home.Write(".config/user-dirs.dirs", std::string(c.user_dirs));
    home.Write(std::string(c.make_folder) + "/.keep", std::string());
    EXPECT_EQ(ScreenshotFolder(), home / c.expected) << c.name;
    EXPECT_TRUE(IsFolder(home / c.expected)) << c.name;
  }
}

TEST(ScreenshotTest, NewScreenshotsNeverReplaceOldOnes) {
  test::TempFolder home;
  DesktopFolders desktop(home);
  home.Write("Pictures/.keep", std::string());
  HostOptions options;
  options.width = 8;
  options.height = 4;
  std::unique_ptr<Host> host = CreateHeadlessHost(options);
  // Taken quickly one after another (often within one millisecond): every name is new.
  std::set<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    const std::string path = SaveNewScreenshot(*host, 0);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(home / "Pictures/kobal-", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".png");
    paths.insert(path);
  }
  EXPECT_EQ(paths.size(), 5u);
  for (const std::string& path : paths) {
    struct stat st;
    EXPECT_TRUE(stat(path.c_str(), &st) == 0 && st.st_size > 0) << path;
  }
  EXPECT_EQ(SaveNewScreenshot(*host, 7), "");  // no such display: nothing written
}

TEST(ScreenshotTest, ATakenNameGetsACounter) {
  test::TempFolder folder;
  EXPECT_EQ(FreeScreenshotPath(folder.path(), "20240102-030405-006"), folder / "kobal-20240102-030405-006.png");
  folder.Write("kobal-20240102-030405-006.png", std::string("old"));
  folder.Write("kobal-20240102-030405-006-2.png/inside", std::string("a folder in the way"));
  EXPECT_EQ(FreeScreenshotPath(folder.path(), "20240102-030405-006"), folder / "kobal-20240102-030405-006-3.png");
}

}  // namespace
}  // namespace platform
