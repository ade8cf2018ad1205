#include "platform/host_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/game_folder.h"

namespace platform {
namespace {

// Sets or clears an environment variable for the life of the object, then puts it back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (m_old) setenv(m_name, m_old->c_str(), 1);
    else unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(HostFoldersTest, UserFoldersFollowTheVariableThenHomeThenTheFallback) {
  struct Case {
    XdgFolder which;
    const char* variable;
    std::optional<std::string> value, home;
    std::string expected;
  };
  const Case cases[] = {
      {XdgFolder::kConfig, "XDG_CONFIG_HOME", "/x/config", "/h", "/x/config"},
      {XdgFolder::kConfig, "XDG_CONFIG_HOME", "", "/h", "/h/.config"},
      {XdgFolder::kConfig, "XDG_CONFIG_HOME", std::nullopt, std::nullopt, "."},
      {XdgFolder::kData, "XDG_DATA_HOME", "/x/data", "/h", "/x/data"},
      {XdgFolder::kData, "XDG_DATA_HOME", std::nullopt, "/h", "/h/.local/share"},
      {XdgFolder::kData, "XDG_DATA_HOME", std::nullopt, "", "/tmp"},
      {XdgFolder::kRuntime, "XDG_RUNTIME_DIR", "/x/run", "/h", "/x/run"},
      {XdgFolder::kRuntime, "XDG_RUNTIME_DIR", "", "/h", "/tmp/kobal-" + std::to_string(getuid())},
  };
  for (const Case& c : cases) {
    const ScopedVariable variable(c.variable, c.value);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(UserFolderPath(c.which), c.expected) << c.variable << "=" << c.value.value_or("(unset)");
  }
}

TEST(HostFoldersTest, ALockIsHeldUntilReleased) {
  const test::TempFolder dir;
  const std::string path = dir / "game.lock";
  FileLock first, second;
  std::string why;
  EXPECT_EQ(TakeFileLock(path, first, why), FileLockResult::kTaken);
  EXPECT_EQ(TakeFileLock(path, second, why), FileLockResult::kHeldElsewhere);
  EXPECT_EQ(second.fd, -1);
  ReleaseFileLock(first);
  EXPECT_EQ(TakeFileLock(path, second, why), FileLockResult::kTaken);
  ReleaseFileLock(second);
  EXPECT_EQ(TakeFileLock(dir / "no/such/folder.lock", first, why), FileLockResult::kCannotCreate);
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace platform
