#include "archive/datafile.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/folders.h"
#include "base/config.h"
#include "base/error.h"
#include "base/registry.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace archive {
namespace {

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    root.Write("disc/ON_DISC.TXT", "disc");
    root.Write("install/BOTH.TXT", "install");
    root.Write("program/BOTH.TXT", "program");
    root.Write("program/PROG.TXT", "program");
  }
  void TearDown() override { archive::ResetFolders(); }
  std::string Folder(const std::string& name) { return platform::Utf8ToSjis(root / name) + "/"; }
  // The file's content and the path used, or "" when it was not found.
  std::string Find(const std::string& name, bool ask, std::string* used = nullptr) {
    archive::HostFile f = OpenDataFile(name, archive::Access::Read, ask, used);
    if (!f) return "";
    char buffer[32] = {};
    return std::string(buffer, f.Read(buffer, sizeof buffer));
  }
  test::TempFolder root;
};

TEST_F(DataFileTest, SearchOrderAndTheBackslashRule) {
  test::Engine engine;
  archive::SetDiscFolder(Folder("disc"));
  archive::SetInstallFolder(Folder("install"));
  archive::SetProgramFolder(Folder("program"));
  std::string used;
  EXPECT_EQ(Find("on_disc.txt", false, &used), "disc");
  EXPECT_EQ(used, Folder("disc") + "on_disc.txt");
  EXPECT_EQ(Find("BOTH.TXT", true), "install");
  // Only in the program folder: found with no prompt although the disc folder is set.
  EXPECT_EQ(Find("PROG.TXT", true), "program");
  // A name with a backslash is only tried as given.
  EXPECT_EQ(Find("sub\\PROG.TXT", false), "");
  EXPECT_EQ(Find(platform::Utf8ToSjis(root.path()) + "\\program\\prog.txt", false), "program");
  // Missing everywhere without the ask flag: no prompt.
  EXPECT_EQ(Find("NONE.TXT", false), "");
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST_F(DataFileTest, DiscPromptStoresTheChosenFolder) {
  test::Engine engine({platform::box::kAnswerOk});
  archive::SetDiscFolder(Folder("empty"));
  root.Write("disc2/LATE.TXT", "found");
  platform::HeadlessQueueFolder(engine.host(), root / "disc2");  // no trailing separator
  EXPECT_EQ(Find("LATE.TXT", true), "found");
  const std::string expected = platform::Utf8ToSjis(root / "disc2") + "\\";
  EXPECT_EQ(archive::GetFolders().disc, expected);
  std::string stored;
  ASSERT_TRUE(base::RegistryRead(base::GetConfig().values[15], stored));
  EXPECT_EQ(stored, expected);
  ASSERT_EQ(engine.Boxes().size(), 1u);
  EXPECT_EQ(engine.Boxes()[0].text, "【ＧＡＭＥＤＩＳＣ】を入れてください(ドライブを指定して下さい)");
  EXPECT_EQ(engine.Boxes()[0].caption, "KOBAL");
  // The prompt is followed by a release wait.
  EXPECT_EQ(base::CurrentState(), 13u);
}

TEST_F(DataFileTest, CancelledDiscPromptFails) {
  test::Engine engine;  // headless answers Cancel
  archive::SetDiscFolder(Folder("empty"));
  EXPECT_EQ(Find("LATE.TXT", true), "");
  EXPECT_EQ(engine.Boxes().size(), 1u);
  EXPECT_EQ(archive::GetFolders().disc, Folder("empty"));
  // Without a disc folder there is no prompt at all.
  archive::ResetFolders();
  EXPECT_EQ(Find("LATE.TXT", true), "");
  EXPECT_EQ(engine.Boxes().size(), 1u);
}

}  // namespace
}  // namespace archive
