// CD audio over ripped tracks: where tracks are found, and what a play range sounds like in
// the mixer's output (headless, virtual time).
#include "sound/cdda.h"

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
#include "sound/ripped_tracks.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace sound {
namespace {

using test::Byte;
using test::Bytes;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kPlayCdda = 0x056, kStopCdda = 0x057, kWaitCdda = 0x058, kCddaPlaying = 0x059,
                        kCddaLibrary = 0x0E4, kWait = 0x008, kEnd = 0x000;
enum CdSub : std::uint8_t { kReadTable = 0, kTrackCount = 1, kTrack = 2, kErrorText = 8, kFindDrive = 12 };

// Frame i of a test track: a pair no other frame of the track has.
std::int16_t LeftOf(std::uint64_t i) { return static_cast<std::int16_t>(i % 30011 - 15000); }
std::int16_t RightOf(std::uint64_t i, int track) { return static_cast<std::int16_t>(i / 30011 + 1000 * track); }

std::vector<std::int16_t> Ramp(std::uint64_t frames, int track) {
  std::vector<std::int16_t> pcm(2 * frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    pcm[2 * i] = LeftOf(i);
    pcm[2 * i + 1] = RightOf(i, track);
  }
  return pcm;
}
Bytes RampWave(std::uint64_t frames, int track) { return MakeWave(Ramp(frames, track), 2, 44100); }
Bytes RampRaw(std::uint64_t frames, int track) {
  const std::vector<std::int16_t> pcm = Ramp(frames, track);
  const auto* p = reinterpret_cast<const std::uint8_t*>(pcm.data());
  return Bytes(p, p + pcm.size() * 2);
}

// _play_cdda var, from, to, count with positions as (track, minute, second, frame).
test::ImageBuilder& Play(test::ImageBuilder& b, std::uint32_t var, std::array<int, 4> from, std::array<int, 4> to,
                         int count) {
  return b.Op(kPlayCdda, {VarRef(var), Value(from[0]), Value(from[1]), Value(from[2]), Value(from[3]), Value(to[0]),
                          Value(to[1]), Value(to[2]), Value(to[3]), Value(count)});
}

// Where the frame (left, right) first stands in the recording; npos when it does not.
std::size_t Find(const std::vector<std::int16_t>& out, std::int16_t left, std::int16_t right) {
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    if (out[i] == left && out[i + 1] == right) return i / 2;
  }
  return std::string::npos;
}

class CdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive::ResetFileLayer();
    archive::ResetHostNames();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    archive::SetProgramFolder(platform::Utf8ToSjis(game.path()) + "/");
    SetCdOptions("", false);
  }
  void TearDown() override {
    archive::ResetFileLayer();
    archive::ResetFolders();
  }
  test::TempFolder game;
};

TEST(RippedTracks, EveryNamingSchemeInAnyCaseAndTheOrderOfPreference) {
  test::TempFolder disc, game;
  const Bytes any = {1, 2, 3};
  disc.Write("Track01.OGG", any);
  game.Write("track01.wav", any);       // the disc folder comes first
  game.Write("MUSIC/track2.flac", any);
  game.Write("02.wav", any);            // a folder before its sub-folders
  disc.Write("Audio/TRACK_03.Mp3", any);
  game.Write("cd/track_4.wav", any);
  game.Write("05.WAV", any);
  game.Write("Track_5.wav", any);       // track_N before NN
  game.Write("track06.aac", any);       // not an extension that is looked for
  game.Write("playlist.txt", std::string("ignored.wav\n\n\n\n\nSix.Ogg\r\nnone.wav\n"));
  game.Write("six.ogg", any);
  game.Write("track09.flac", any);
  const std::vector<RippedTrack> t = FindRippedTracks({disc.path(), game.path()});
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(t[0].path, disc / "Track01.OGG");
  EXPECT_EQ(t[1].path, game / "02.wav");
  EXPECT_EQ(t[2].path, disc / "Audio/TRACK_03.Mp3");
  EXPECT_EQ(t[3].path, game / "cd/track_4.wav");
  EXPECT_EQ(t[4].path, game / "Track_5.wav");
  EXPECT_EQ(t[5].path, game / "six.ogg");  // from the playlist, found whatever its case
  EXPECT_EQ(t[6].path, "");                // the playlist names a file that is not there
  EXPECT_EQ(t[7].path, "");
  EXPECT_EQ(t[8].path, game / "track09.flac");
}

TEST(RippedTracks, CueSheetOfOneImageWithADataTrack) {
  test::TempFolder disc;
  disc.Write("game.cue", std::string("FILE \"GAME.BIN\" BINARY\n"
                                     "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:10:00\n"
                                     "  TRACK 03 AUDIO\n    INDEX 00 00:20:00\n    INDEX 01 00:22:37\n"));
  disc.Write("game.bin", Bytes{0});
  const std::vector<RippedTrack> t = FindRippedTracks({disc.path()});
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].path, "");  // data: silence for its length
  EXPECT_EQ(t[0].samples, 750u * 588);
  EXPECT_EQ(t[1].path, disc / "game.bin");
  EXPECT_TRUE(t[1].raw);
  EXPECT_EQ(t[1].first, 750u * 588);
  EXPECT_EQ(t[1].samples, (22u * 75 + 37 - 750) * 588);
  EXPECT_EQ(t[2].first, (22u * 75 + 37) * 588);
  EXPECT_EQ(t[2].samples, 0u);  // to the image's end
  // Two sheets in one folder: neither is taken.
  disc.Write("other.cue", std::string("FILE \"GAME.BIN\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"));
  EXPECT_TRUE(FindRippedTracks({disc.path()}).empty());
}

// A range inside track 2, one across tracks 2 and 3 to the disc's end, each heard exactly as
// the files hold it; the table lays the tracks out from 00:02:00.
TEST_F(CdTest, RangesPlaySampleExactAndTheTableDescribesTheTracks) {
  const std::uint64_t two = 3 * 44100 + 100, three = 2 * 44100;  // track 2 ends inside a CD frame
  game.Write("track02.wav", RampWave(two, 2));
  game.Write("CD/Track03.WAV", RampWave(three, 3));
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kCddaLibrary, {Byte(kReadTable), VarRef(10)})
      .Op(kCddaLibrary, {Byte(kTrackCount), VarRef(11)})
      .Op(kCddaLibrary, {Byte(kTrack), VarRef(12), VarRef(13), Value(2)})
      .Op(kCddaLibrary, {Byte(kTrack), VarRef(14), VarRef(15), Value(3)});
  Play(b, 20, {2, 0, 1, 10}, {2, 0, 2, 0}, 1).Op(kWaitCdda).Op(kCddaPlaying, {VarRef(21)});
  Play(b, 22, {2, 0, 2, 74}, {0, 0, 0, 0}, 1).Op(kWaitCdda).Op(kEnd);
  engine.Run(b.bytes(), 400);
  EXPECT_EQ(script::GetVar(10), 0);
  EXPECT_EQ(script::GetVar(11), 3);
  EXPECT_EQ(script::GetVar(12), 2 << 8);           // 00:02:00 (track 1 is missing: length 0)
  EXPECT_EQ(script::GetVar(13), 3 << 8 | 1 << 16);  // 00:03:01 (the last frame is partly filled)
  EXPECT_EQ(script::GetVar(14), 5 << 8 | 1 << 16);  // 00:05:01
  EXPECT_EQ(script::GetVar(15), 2 << 8);
  EXPECT_EQ(script::GetVar(20), 0);
  EXPECT_EQ(script::GetVar(21), 0);
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  // First range: frames 85 .. 150 of track 2.
  const std::uint64_t a = 85 * 588, n = 65 * 588;
  const std::size_t at = Find(out, LeftOf(a), RightOf(a, 2));
  ASSERT_NE(at, std::string::npos);
  for (std::uint64_t i = 0; i < n; ++i) {
    ASSERT_EQ(out[2 * (at + i)], LeftOf(a + i)) << i;
    ASSERT_EQ(out[2 * (at + i) + 1], RightOf(a + i, 2)) << i;
  }
  EXPECT_EQ(out[2 * (at + n)], 0);  // and nothing after it
  // Second range: from 00:02:74 of track 2 to its end, silence to its last CD frame's end,
  // then all of track 3.
  const std::uint64_t b2 = (2 * 75 + 74) * 588;
  const std::size_t at2 = Find(out, LeftOf(b2), RightOf(b2, 2));
  ASSERT_NE(at2, std::string::npos);
  const std::uint64_t tail = two - b2, pad = (two + 587) / 588 * 588 - two;
  for (std::uint64_t i = 0; i < tail; ++i) ASSERT_EQ(out[2 * (at2 + i)], LeftOf(b2 + i)) << i;
  for (std::uint64_t i = 0; i < pad; ++i) ASSERT_EQ(out[2 * (at2 + tail + i) + 1], 0) << i;
  const std::size_t three_at = at2 + tail + pad;
  for (std::uint64_t i = 0; i < three; ++i) {
    ASSERT_EQ(out[2 * (three_at + i)], LeftOf(i)) << i;
    ASSERT_EQ(out[2 * (three_at + i) + 1], RightOf(i, 3)) << i;
  }
}

// Repeat counts 1, 2 and 0 under both loop methods: the range is heard once, twice, and
// without end (the playing flag stays 1 until _stop_cdda).
TEST_F(CdTest, RepeatCountsAndStop) {
  game.Write("track02.wav", RampWave(44100, 2));
  for (std::uint32_t method : {0u, 1u}) {
    for (int count : {1, 2, 0}) {
      test::Engine engine({}, 1'000'000, true);
      SetCdLoopMethod(method);
      test::ImageBuilder b;
      Play(b, 20, {2, 0, 0, 0}, {3, 0, 0, 0}, count)
          .Op(kWait, {Value(4000)})
          .Op(kCddaPlaying, {VarRef(21)})
          .Op(kStopCdda)
          .Op(kCddaPlaying, {VarRef(22)})
          .Op(kEnd);
      engine.Run(b.bytes(), 200);
      const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
      const std::size_t first = Find(out, LeftOf(0), RightOf(0, 2));
      ASSERT_NE(first, std::string::npos);
      int heard = 0;
      for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        if (out[i] == LeftOf(44099) && out[i + 1] == RightOf(44099, 2)) ++heard;
      }
      const int expected = count == 0 ? 4 : count;  // 4 s of endless play hold the second 4 times
      EXPECT_GE(heard, count == 0 ? 3 : expected) << "method " << method << " count " << count;
      if (count != 0) {
        EXPECT_EQ(heard, expected) << "method " << method << " count " << count;
      }
      EXPECT_EQ(script::GetVar(21), count == 0 ? 1 : 0) << "method " << method << " count " << count;
      EXPECT_EQ(script::GetVar(22), 0);
    }
  }
}

// A track that is not there: the play succeeds, ends at once and says so once; the wait
// returns; the drive search finds nothing; the error text fits its room.
TEST_F(CdTest, MissingTracksEndAtOnceAndSaySoOnce) {
  test::Engine engine;
  test::ImageBuilder b;
  Play(b, 20, {5, 0, 0, 0}, {6, 0, 0, 0}, 1).Op(kWaitCdda).Op(kCddaPlaying, {VarRef(21)});
  Play(b, 22, {5, 0, 0, 0}, {6, 0, 0, 0}, 1).Op(kWaitCdda);
  b.Op(kCddaLibrary, {Byte(kFindDrive), VarRef(23)})
      .Op(kCddaLibrary, {Byte(kErrorText), Value(3), Value(4), Value(8), Value(275)})
      .Op(kEnd);
  testing::internal::CaptureStderr();
  const int ticks = engine.Run(b.bytes(), 50);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LT(ticks, 10);
  EXPECT_EQ(script::GetVar(20), 0);
  EXPECT_EQ(script::GetVar(21), 0);
  EXPECT_EQ(script::GetVar(23), -1);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("CD track 5"), std::string::npos) << err;
  EXPECT_STREQ(script::StringVariable(3) + 4, "The fil");
}

// A cue sheet's BINARY image: the audio track plays from its INDEX 01; a corrupt track file
// is named once and plays as silence for the length the table gives it.
TEST_F(CdTest, CueImageAndCorruptFile) {
  game.Write("disc.cue", std::string("FILE \"disc.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                     " TRACK 02 AUDIO\n  INDEX 01 00:01:00\n"));
  Bytes image = RampRaw(75 * 588, 1);
  const Bytes second = RampRaw(44100, 2);
  image.insert(image.end(), second.begin(), second.end());
  game.Write("disc.bin", image);
  game.Write("track03.flac", Bytes{'f', 'L', 'a', 'C', 0, 0, 0});
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  Play(b, 20, {2, 0, 0, 0}, {0, 0, 0, 0}, 1).Op(kWaitCdda).Op(kEnd);
  testing::internal::CaptureStderr();
  engine.Run(b.bytes(), 200);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("track03.flac"), std::string::npos) << err;
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  const std::size_t at = Find(out, LeftOf(0), RightOf(0, 2));
  ASSERT_NE(at, std::string::npos);
  for (std::uint64_t i = 0; i < 44100; ++i) ASSERT_EQ(out[2 * (at + i) + 1], RightOf(i, 2)) << i;
}

}  // namespace
}  // namespace sound
