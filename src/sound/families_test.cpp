// Volume families: the value a volume and fader send, and what the families' gains do to
// what is heard (CD audio, whose own voice plays at full gain).
#include "sound/families.h"

#include <gtest/gtest.h>

#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/host_names.h"
#include "base/config.h"
#include "base/error.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "sound/cdda.h"
#include "sound/encode.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace sound {
namespace {

using test::Byte;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kMixer = 0x0E1, kPlayCdda = 0x056, kWait = 0x008, kEnd = 0x000;
enum Sub : std::uint8_t {
  kCdVolPair = 0, kCdVolPairGet = 1, kSetup = 7, kMainVol = 9, kMainVolGet = 10, kCdVol = 15, kCdFader = 17,
  kCdFade = 19, kCdFadeEnd = 20,
};

TEST(Families, ValueOfVolumeAndFader) {
  struct Case {
    std::int32_t volume, fader;
    std::uint32_t value;
  } cases[] = {{500, 65535, 32768}, {1000, 65535, 65535}, {5000, 65535, 65535}, {-1, 65535, 65535},
               {999, 65535, 65470}, {500, 0, 0}, {0, 65535, 0}, {500, 32768, 16384}};
  for (const Case& c : cases) EXPECT_EQ(FamilyValue(c.volume, c.fader), c.value) << c.volume << " " << c.fader;
}

class FamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive::ResetFileLayer();
    archive::ResetHostNames();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    archive::SetProgramFolder(platform::Utf8ToSjis(game.path()) + "/");
    SetCdOptions("", false);
    std::vector<std::int16_t> level(2 * 44100 * 4, 16000);
    game.Write("track02.wav", MakeWave(level, 2, 44100));
  }
  test::TempFolder game;
};

std::int16_t HeardAt(const std::vector<std::int16_t>& out, int tick) {
  return out[2 * (static_cast<std::size_t>(tick + 1) * 44100 * 55 / 1000 - 10)];
}

// Before the set-up a volume command changes nothing heard; after it the CD audio and main
// volumes multiply; a method that controls nothing leaves the gain alone; a fade with end
// mode 1 stops the CD.
TEST_F(FamilyTest, VolumesReachTheMixerOnlyWhenControlled) {
  test::Engine engine({}, 1'000'000, true);
  script::SetVar(100, 0);   // main: automatic
  script::SetVar(105, 0);   // CD audio: automatic
  script::SetVar(200, 1);   // main: none
  script::SetVar(205, 0);
  test::ImageBuilder b;
  b.Op(kPlayCdda, {VarRef(20), Value(2), Value(0), Value(0), Value(0), Value(0), Value(0), Value(0), Value(0), Value(1)})
      .Op(kMixer, {Byte(kCdVol), Value(500)}).Op(kWait, {Value(1)})                        // tick 1: full
      .Op(kMixer, {Byte(kSetup), VarRef(100)}).Op(kMixer, {Byte(kCdVol), Value(500)})
      .Op(kWait, {Value(1)})                                                               // tick 3: 1/2
      .Op(kMixer, {Byte(kMainVol), Value(500)}).Op(kWait, {Value(1)})                      // tick 5: 1/4
      .Op(kMixer, {Byte(kSetup), VarRef(200)}).Op(kMixer, {Byte(kMainVol), Value(1000)})
      .Op(kMixer, {Byte(kMainVolGet), VarRef(30)}).Op(kMixer, {Byte(kCdVolPairGet), VarRef(31), VarRef(32)})
      .Op(kWait, {Value(1)})                                                               // tick 7: main left alone
      .Op(kMixer, {Byte(kCdFadeEnd), Value(1)}).Op(kMixer, {Byte(kCdFade), Value(-20000), Value(1)})
      .Op(kWait, {Value(1000)})
      .Op(kEnd);
  script::SetVar(32, 5);
  engine.Run(b.bytes(), 60);
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  EXPECT_EQ(HeardAt(out, 1), 16000);
  EXPECT_EQ(HeardAt(out, 3), 16000 * 32768 / 65535);
  EXPECT_EQ(HeardAt(out, 5), 16000 * 32768 / 65535 * 32768 / 65535);
  // The second set-up took the gains it found as start values: the CD volume is 500 again.
  EXPECT_EQ(HeardAt(out, 7), 16000 * 32768 / 65535 * 32768 / 65535);
  EXPECT_EQ(script::GetVar(30), 1000);
  EXPECT_EQ(script::GetVar(31), 500);
  EXPECT_EQ(script::GetVar(32), 0);
  EXPECT_FALSE(CdPlaying());
  EXPECT_EQ(out[out.size() - 2], 0);
}

// A value above 65535 is stored, then reported, and the program stops; the CD-ROM drive
// method says it cannot be set up and controls nothing.
TEST_F(FamilyTest, TooHighValuesAndTheDriveMethod) {
  test::Engine engine;
  script::SetVar(105, 2);
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kSetup), VarRef(100)}).Op(kMixer, {Byte(kCdVolPair), Value(65536), Value(9)}).Op(kEnd);
  engine.Run(b.bytes(), 10);
  const std::vector<std::string> boxes = engine.BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "【CD-ROMドライブ内部のボリュームをコントロールする】の設定が出来ません");
  EXPECT_EQ(boxes[1].rfind("_set_cdda_vol の値が高すぎますす", 0), 0u) << boxes[1];
  EXPECT_EQ(FamilyAt(Family::Cd).volume, 65536);
  EXPECT_FALSE(FamilyControlled(Family::Cd));
  EXPECT_TRUE(base::StopRequested());
}

}  // namespace
}  // namespace sound
