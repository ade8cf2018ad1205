// MIDI through FluidSynth into the mixer: what we play against FluidSynth's own rendering of
// the file, repeats and the playing flag, and the files that do not play.
#include "sound/midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/host_names.h"
#include "base/config.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "sound/encode.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace sound {
namespace {

using test::Bytes;
using test::Str;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kPlayMidi = 0x06B, kCloseMidi = 0x06C, kMidiPlaying = 0x095, kWait = 0x008, kEnd = 0x000;

// Half a second of a C major arpeggio on a piano, at 120 beats a minute.
Bytes Tune() {
  const std::int16_t programs[] = {0};
  const MidiNote notes[] = {{0, 100, 0, 60, 100}, {120, 100, 0, 64, 100}, {240, 100, 0, 67, 100}, {360, 120, 0, 72, 100}};
  return MakeMidi(500000, programs, notes);
}

class MidiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive::ResetFileLayer();
    archive::ResetHostNames();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    archive::SetProgramFolder(platform::Utf8ToSjis(game.path()) + "/");
    SetSoundFontChoices("", "");
    game.Write("TUNE.MID", Tune());
  }
  void TearDown() override {
    archive::ResetFileLayer();
    archive::ResetFolders();
  }
  test::TempFolder game;
};

std::size_t FirstSound(const std::vector<std::int16_t>& pcm) {
  const auto it = std::find_if(pcm.begin(), pcm.end(), [](std::int16_t s) { return s != 0; });
  return static_cast<std::size_t>(it - pcm.begin()) / 2 * 2;
}

// Played twice through the mixer, each playback is FluidSynth's own rendering of the file,
// sample for sample; the flag is 1 while it plays and 0 once the second playback has ended.
TEST_F(MidiTest, PlaysAsFluidSynthRendersItAndRepeats) {
  if (SoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (scripts/install-deps)";
  std::vector<std::int16_t> direct;
  ASSERT_TRUE(RenderMidiFile(game / "TUNE.MID", SoundFont(), direct));
  ASSERT_GT(direct.size(), 2u * 44100 * 45 / 100);
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kPlayMidi, {Str("tune.mid"), Value(2)})
      .Op(kMidiPlaying, {VarRef(10)})
      .Op(kWait, {Value(3000)})
      .Op(kMidiPlaying, {VarRef(11)})
      .Op(kEnd);
  engine.Run(b.bytes(), 100);
  EXPECT_TRUE(engine.Boxes().empty());
  EXPECT_EQ(script::GetVar(10), 1);
  EXPECT_EQ(script::GetVar(11), 0);
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  const std::size_t d0 = FirstSound(direct), o0 = FirstSound(out);
  ASSERT_LT(o0, out.size());
  // The song's end is seen at one of FluidSynth's 64-frame blocks, which lie where the
  // mixer's pulls put them: the last block may differ.
  const std::size_t n = direct.size() - d0 - 2 * 64;
  ASSERT_GE(out.size(), o0 + n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[o0 + i], direct[d0 + i]) << i;
  // The second playback starts within a tick of the first one's end and sounds the same.
  std::size_t o1 = o0 + n;
  while (o1 + 64 < out.size() && !std::equal(direct.begin() + static_cast<std::ptrdiff_t>(d0),
                                             direct.begin() + static_cast<std::ptrdiff_t>(d0 + 64),
                                             out.begin() + static_cast<std::ptrdiff_t>(o1))) {
    o1 += 2;
  }
  ASSERT_LT(o1 + n, out.size());
  EXPECT_LE(o1 - (o0 + n), 2u * 44100 * 56 / 1000 + 2 * d0 + 2 * 128);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[o1 + i], direct[d0 + i]) << i;
}

// A file with a bad header plays nothing and says so on standard error, with no box; a file
// that is not there asks Retry/Cancel, and Cancel stops the program.
TEST_F(MidiTest, BadAndMissingFiles) {
  game.Write("BAD.MID", Bytes{'M', 'T', 'h', 'x', 0, 0, 0, 6});
  {
    test::Engine engine;
    test::ImageBuilder b;
    b.Op(kPlayMidi, {Str("BAD.MID"), Value(1)}).Op(kMidiPlaying, {VarRef(10)}).Op(kCloseMidi).Op(kEnd);
    testing::internal::CaptureStderr();
    engine.Run(b.bytes(), 10);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(engine.Boxes().empty());
    EXPECT_EQ(script::GetVar(10), 0);
    EXPECT_NE(err.find("not a MIDI file"), std::string::npos) << err;
  }
  {
    test::Engine engine({platform::box::kAnswerRetry, platform::box::kAnswerCancel});
    test::ImageBuilder b;
    b.Op(kPlayMidi, {Str("GONE.MID"), Value(1)}).Op(kMidiPlaying, {VarRef(10)}).Op(kEnd);
    script::SetVar(10, 7);
    engine.Run(b.bytes(), 10);
    const std::vector<std::string> boxes = engine.BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind("PlayMciMidiFIle に失敗しました", 0), 0u) << boxes[0];
    EXPECT_EQ(script::GetVar(10), 7);  // the program stopped before reading the flag
  }
}

// Without any SoundFont MIDI is a silent device: the playback runs its time and ends.
TEST_F(MidiTest, WithoutASoundFontASilentDevice) {
  test::Engine engine({}, 1'000'000, true);
  SetSoundFontChoices(game / "none.sf2", "", false);
  ::setenv("SDL_SOUNDFONTS", (game / "missing.sf2").c_str(), 1);
  test::ImageBuilder b;
  b.Op(kPlayMidi, {Str("TUNE.MID"), Value(2)}).Op(kMidiPlaying, {VarRef(10)}).Op(kWait, {Value(700)})
      .Op(kMidiPlaying, {VarRef(11)}).Op(kWait, {Value(700)}).Op(kMidiPlaying, {VarRef(12)}).Op(kEnd);
  testing::internal::CaptureStderr();
  engine.Run(b.bytes(), 60);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(script::GetVar(10), 1);
  EXPECT_EQ(script::GetVar(11), 1);  // the second playback
  EXPECT_EQ(script::GetVar(12), 0);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // --soundfont, then the package
  EXPECT_NE(err.find("timgm6mb-soundfont"), std::string::npos) << err;
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
  ::unsetenv("SDL_SOUNDFONTS");
}

}  // namespace
}  // namespace sound
