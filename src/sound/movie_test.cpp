// Movies on the headless host: each frame on the display at its time on the virtual clock,
// the sound track in the mixer, the waits and their skipping, and files that do not play.
#include "sound/movie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/host_names.h"
#include "base/config.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "sound/movie_decode.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace sound {
namespace {

using test::Byte;
using test::Bytes;
using test::Str;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kCddaAvi = 0x0E4, kEnd = 0x000, kWait = 0x008;
enum Sub : std::uint8_t {
  kPlayMovie = 3, kTestMovie = 4, kWaitMovieEnd = 6, kMoviePlaying = 7, kMediaReady = 15, kPlayMedia = 16,
  kMediaPlaying = 19, kWaitMedia = 20,
};
constexpr int kFps = 25, kFrames = 50;  // two seconds

// Frame i is one flat colour: its red level tells the frame.
void Flat(int i, std::vector<std::uint8_t>& bgr, std::int32_t, std::int32_t) {
  for (std::size_t p = 0; p < bgr.size(); p += 3) {
    bgr[p] = 40;
    bgr[p + 1] = 80;
    bgr[p + 2] = static_cast<std::uint8_t>(10 + 5 * i);
  }
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive::ResetFileLayer();
    archive::ResetHostNames();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    archive::SetProgramFolder(platform::Utf8ToSjis(game.path()) + "/");
    std::vector<std::int16_t> tone(2 * 44100 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(6000 * std::sin(static_cast<double>(i / 2) / 7));
    ASSERT_TRUE(EncodeMovie(game / "OPENING.AVI", 64, 48, kFps, kFrames, &Flat, tone));
    game.Write("BROKEN.AVI", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
  }
  test::TempFolder game;
};

// The red level of the display at (x, y).
int RedAt(platform::Host& host, int x, int y) {
  platform::CapturedFrame f;
  if (!host.CaptureFrame(0, f) || x >= f.width || y >= f.height) return -1;
  return f.bgr[(static_cast<std::size_t>(y) * f.width + x) * 3 + 2];
}

// The frame on the display at a known tick is the one whose time has come; the movie plays in
// the rectangle given, scaled to it; the wait ends with the movie, and the sound was heard.
TEST_F(MovieTest, FramesAtTheirTimesInTheirRectangle) {
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kCddaAvi, {Byte(kTestMovie), VarRef(9), Str("opening.avi"), Value(0), Value(0)})
      .Op(kCddaAvi, {Byte(kPlayMovie), VarRef(10), Str("opening.avi"), Value(0), Value(100), Value(50), Value(128),
                     Value(96), Value(0), Value(0), Value(1)})
      .Op(kCddaAvi, {Byte(kMoviePlaying), VarRef(11)})
      .Op(kCddaAvi, {Byte(kWaitMovieEnd)})
      .Op(kCddaAvi, {Byte(kMoviePlaying), VarRef(12)})
      .Op(kEnd);
  // The movie starts within the first two ticks: at tick 11 one of frames 11-13 is shown,
  // and ten ticks (550 ms, 13.75 frames) later the frame 13 or 14 further on.
  engine.Run(b.bytes(), 11);
  const int red = RedAt(engine.host(), 100 + 127, 50 + 95);
  EXPECT_GE(red, 10 + 5 * 11 - 3);
  EXPECT_LE(red, 10 + 5 * 13 + 3);
  EXPECT_NEAR(RedAt(engine.host(), 100, 50), red, 2);
  EXPECT_NE(RedAt(engine.host(), 99, 50), red);  // outside the rectangle
  EXPECT_NE(RedAt(engine.host(), 100 + 128, 50), red);
  engine.Continue(10);
  EXPECT_NEAR(RedAt(engine.host(), 100, 50) - red, 5 * 13.75, 6);
  engine.Continue(60);
  EXPECT_EQ(script::GetVar(9), 0);
  EXPECT_EQ(script::GetVar(10), 0);
  EXPECT_EQ(script::GetVar(11), 1);
  EXPECT_EQ(script::GetVar(12), 0);
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  std::size_t loud = 0;
  for (std::int16_t s : out) loud += std::abs(s) > 3000;
  EXPECT_GT(loud, 44100u);  // two seconds of the tone
}

// A click during the skippable media wait ends the wait while the media plays on; it ends by
// itself after its repeats and the player stays initialised.
TEST_F(MovieTest, MediaWaitSkippedByAClickAndRepeats) {
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kCddaAvi, {Byte(kPlayMedia), VarRef(10), Str("OPENING.AVI"), Value(0), Value(0), Value(0), Value(0), Value(0),
                  Value(0), Value(2)})
      .Op(kCddaAvi, {Byte(kWaitMedia)})
      .Op(kCddaAvi, {Byte(kMediaPlaying), VarRef(11)})
      .Op(kWait, {Value(5000)})
      .Op(kCddaAvi, {Byte(kMediaPlaying), VarRef(12)})
      .Op(kCddaAvi, {Byte(kMediaReady), VarRef(13)})
      .Op(kEnd);
  engine.Run(b.bytes(), 5);
  platform::HeadlessSetKey(engine.host(), 1, true);
  engine.Continue(2);
  platform::HeadlessSetKey(engine.host(), 1, false);
  engine.Continue(4);
  EXPECT_EQ(script::GetVar(10), 0);
  EXPECT_EQ(script::GetVar(11), 1);  // the wait was skipped while it played
  engine.Continue(100);
  EXPECT_EQ(script::GetVar(12), 0);  // two playbacks of 2 s are over after 5 s
  EXPECT_EQ(script::GetVar(13), 1);
}

// A file that is not there gives -1; one that does not decode ends at once with a line on
// standard error (no box), and the game goes on.
TEST_F(MovieTest, MissingAndUndecodableFiles) {
  test::Engine engine;
  test::ImageBuilder b;
  b.Op(kCddaAvi, {Byte(kPlayMovie), VarRef(10), Str("NONE.AVI"), Value(0), Value(0), Value(0), Value(0), Value(0),
                  Value(0), Value(0), Value(1)})
      .Op(kCddaAvi, {Byte(kPlayMovie), VarRef(11), Str("BROKEN.AVI"), Value(0), Value(0), Value(0), Value(0), Value(0),
                     Value(0), Value(0), Value(1)})
      .Op(kCddaAvi, {Byte(kWaitMovieEnd)})
      .Op(kCddaAvi, {Byte(kPlayMedia), VarRef(12), Str("BROKEN.AVI"), Value(0), Value(0), Value(0), Value(0), Value(0),
                     Value(0), Value(1)})
      .Op(kCddaAvi, {Byte(kMediaReady), VarRef(13)})
      .Op(kEnd);
  testing::internal::CaptureStderr();
  const int ticks = engine.Run(b.bytes(), 20);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LT(ticks, 10);
  EXPECT_TRUE(engine.Boxes().empty());
  EXPECT_EQ(script::GetVar(10), -1);
  EXPECT_EQ(script::GetVar(11), 275);
  EXPECT_EQ(script::GetVar(12), 1);
  EXPECT_EQ(script::GetVar(13), 0);  // a failed play releases the player
  EXPECT_NE(err.find("BROKEN.AVI"), std::string::npos) << err;
}

}  // namespace
}  // namespace sound
