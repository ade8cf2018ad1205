// Sound commands run on the headless host; what they play is the mixer's output as rendered
// in virtual time.
#include "sound/pcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/host_names.h"
#include "base/config.h"
#include "base/error.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "sound/encode.h"
#include "sound/formats.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace sound {
namespace {

using test::Byte;
using test::Bytes;
using test::Str;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kLoadSound = 0x061, kPlaySound = 0x062, kStopSound = 0x063, kMixer = 0x0E1,
                        kEnd = 0x000;
enum Sub : std::uint8_t {
  kSlotLength = 6, kSetup = 7, kFromSlot = 33, kLoad = 34, kPlay = 35, kStop = 36, kRelease = 38,
  kFilter = 40, kIsOn = 41, kInit = 42, kLength = 43, kPlaying = 44, kShutdown = 45, kPlayVoice = 47,
  kSlotVar = 48, kSlotRange = 51, kSetFader = 54, kGetFader = 55, kFade = 56, kFadeEnd = 57, kStream = 58,
  kPlayPan = 60, kPick = 61, kSetStored = 52,
};

// A constant level: every frame of the output is that level times the channel's gain.
std::vector<std::int16_t> Level(std::size_t frames, std::int16_t left, std::int16_t right) {
  std::vector<std::int16_t> pcm(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    pcm[2 * i] = left;
    pcm[2 * i + 1] = right;
  }
  return pcm;
}

// The attenuation the engine uses for base x fader, in hundredths of a decibel.
int Attenuation(std::int64_t base, std::int64_t fader) {
  const std::int64_t v = base * fader / 65536;
  if (v < 100) return -10000;
  if (v < 1296) return -4000;
  return static_cast<int>(2000.0 * std::log10(static_cast<double>(v * 100 / 65535) / 100.0));
}
double Gain(int attenuation) { return attenuation <= -10000 ? 0 : std::pow(10.0, attenuation / 2000.0); }

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive::ResetFileLayer();
    archive::ResetHostNames();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    archive::SetProgramFolder(platform::Utf8ToSjis(dir.path()) + "/");
  }
  void TearDown() override {
    archive::ResetFileLayer();
    archive::ResetFolders();
  }
  // Frames `from` .. `from + count` of the recorded output, left or right.
  static std::vector<std::int16_t> Side(const std::vector<std::int16_t>& out, int side) {
    std::vector<std::int16_t> s;
    for (std::size_t i = static_cast<std::size_t>(side); i < out.size(); i += 2) s.push_back(out[i]);
    return s;
  }
  static std::size_t TickFrame(int tick) { return static_cast<std::size_t>(tick) * 44100 * 55 / 1000; }
  test::TempFolder dir;
};

// _wait 1: the script goes on two ticks later (one tick pops the wait state).
constexpr std::uint16_t kWaitOp = 0x008;
test::ImageBuilder& Wait(test::ImageBuilder& b) { return b.Op(kWaitOp, {Value(1)}); }
// Instructions between waits run at ticks 1, 3, 5, ...
constexpr int GroupTick(int group) { return 1 + 2 * group; }

// The left sample heard late in the audio of tick `tick` (what its changes made).
std::int16_t Heard(const std::vector<std::int16_t>& out, int tick, int side = 0) {
  return out[2 * (static_cast<std::size_t>(tick + 1) * 44100 * 55 / 1000 - 10) + static_cast<std::size_t>(side)];
}

TEST_F(SoundTest, FaderStepsAndPanGiveTheMappedAttenuation) {
  dir.Write("LEVEL.WAV", MakeWave(Level(44100 * 4, 16000, -16000), 2, 44100));
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kLoad), Value(0), Str("LEVEL.WAV"), Value(3)})
      .Op(kMixer, {Byte(kPlay), Value(0), Value(1), Value(0)})
      .Op(kMixer, {Byte(kIsOn), VarRef(10)})
      .Op(kMixer, {Byte(kLength), VarRef(11), Value(0)});
  const std::int32_t faders[] = {65535, 32768, 20000, 5000, 2000, 1000, 0};
  for (std::int32_t fader : faders) Wait(b.Op(kMixer, {Byte(kSetFader), Value(0), Value(fader)}));
  // Pan: a negative pan attenuates the right side only.
  b.Op(kMixer, {Byte(kSetFader), Value(0), Value(65535)})
      .Op(kMixer, {Byte(kPlayPan), Value(0), Value(1), Value(0), Value(0), Value(-602)});
  Wait(b).Op(kEnd);
  engine.Run(b.bytes(), 40);
  ASSERT_EQ(script::GetVar(10), 1);
  EXPECT_EQ(script::GetVar(11), 4000);
  EXPECT_TRUE(engine.Boxes().empty());
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  for (int i = 0; i < 7; ++i) {
    const double g = Gain(Attenuation(65535, faders[i]));
    EXPECT_NEAR(Heard(out, GroupTick(i), 0), 16000 * g, 1.5) << "fader " << faders[i];
    EXPECT_NEAR(Heard(out, GroupTick(i), 1), -16000 * g, 1.5) << "fader " << faders[i];
  }
  EXPECT_EQ(Attenuation(65535, 32768), -619);
  EXPECT_EQ(Attenuation(65535, 1000), -4000);
  EXPECT_EQ(Attenuation(65535, 65535), -8);  // base and fader at 65535 are not quite 0 dB
  EXPECT_NEAR(Heard(out, GroupTick(7), 0), 16000 * Gain(-8), 1.5);
  EXPECT_NEAR(Heard(out, GroupTick(7), 1), -16000 * Gain(-8 - 602), 1.5);
}

TEST_F(SoundTest, FadeOutFollowsItsCurveTickByTickAndStopsTheChannel) {
  dir.Write("LEVEL.WAV", MakeWave(Level(44100 * 4, 20000, 20000), 2, 44100));
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kLoad), Value(0), Str("LEVEL.WAV"), Value(0)})
      .Op(kMixer, {Byte(kPlay), Value(0), Value(0), Value(0)})
      .Op(kMixer, {Byte(kFade), Value(0), Value(-10000), Value(1)})
      .Op(kMixer, {Byte(kFadeEnd), Value(0), Value(1)});
  for (std::uint32_t i = 0; i < 6; ++i) {
    Wait(b.Op(kMixer, {Byte(kGetFader), Value(0), VarRef(200 + i)}).Op(kMixer, {Byte(kPlaying), VarRef(300 + i), Value(0)}));
  }
  b.Op(kEnd);
  engine.Run(b.bytes(), 40);
  // Every time slice from tick 2 on moves the fader by the step; the clamp at 0 stops the
  // channel (end mode 1).
  auto fader_after = [](int tick) { return std::max(0, 65535 - 10000 * (tick - 1)); };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(script::GetVar(200 + i), fader_after(GroupTick(i))) << "read " << i;
    EXPECT_EQ(script::GetVar(300 + i), fader_after(GroupTick(i)) > 0 ? 1 : 0) << "read " << i;
  }
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  for (int tick = 1; tick <= 10; ++tick) {
    EXPECT_NEAR(Heard(out, tick), 20000 * Gain(Attenuation(65535, fader_after(tick))), 1.5) << "tick " << tick;
  }
}

TEST_F(SoundTest, LoopSeamIsSmoothAndAStoppedSoundEnds) {
  // 441 frames hold exactly four periods of 400 Hz.
  std::vector<std::int16_t> sine(2 * 441);
  for (std::size_t i = 0; i < 441; ++i) {
    sine[2 * i] = sine[2 * i + 1] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 400 * static_cast<double>(i) / 44100));
  }
  dir.Write("LOOP.WAV", MakeWave(sine, 2, 44100));
  dir.Write("ONCE.WAV", MakeWave(Level(4410, 5000, 5000), 2, 44100));  // 100 ms
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kLoad), Value(0), Str("LOOP.WAV"), Value(0)})
      .Op(kMixer, {Byte(kPlay), Value(0), Value(1), Value(0)})
      .Op(kMixer, {Byte(kLoad), Value(1), Str("ONCE.WAV"), Value(1)})
      .Op(kMixer, {Byte(kPlay), Value(1), Value(0), Value(0)})
      .Op(kMixer, {Byte(kPlaying), VarRef(10), Value(1)});
  Wait(Wait(Wait(b)))
      .Op(kMixer, {Byte(kPlaying), VarRef(11), Value(1)})
      .Op(kMixer, {Byte(kPlaying), VarRef(12), Value(0)})
      .Op(kMixer, {Byte(kStop), Value(0)});
  Wait(b).Op(kMixer, {Byte(kPlaying), VarRef(13), Value(0)}).Op(kEnd);
  engine.Run(b.bytes(), 20);
  EXPECT_EQ(script::GetVar(10), 1);
  EXPECT_EQ(script::GetVar(11), 0);  // played to its end
  EXPECT_EQ(script::GetVar(12), 1);  // the loop goes on
  EXPECT_EQ(script::GetVar(13), 0);
  const std::vector<std::int16_t> left = Side(platform::HeadlessRecordedAudio(engine.host()), 0);
  // Once the short sound has ended only the loop is heard; its biggest step between frames
  // is the sine's own slope, at the seams too.
  const double slope = 10000 * 2 * M_PI * 400 / 44100 + 2;
  std::size_t rises = 0;
  for (std::size_t i = TickFrame(4) + 1; i < TickFrame(7); ++i) {
    ASSERT_LE(std::abs(left[i] - left[i - 1]), slope) << "frame " << i;
    if (left[i - 1] < 0 && left[i] >= 0) ++rises;
  }
  EXPECT_GT(rises, 20u);  // more than five seams passed
  // Silence after the stop.
  EXPECT_EQ(left[TickFrame(9) - 10], 0);
}

TEST_F(SoundTest, StreamingAFileLargerThanItsBlocksGivesTheSamplesOfLoadingItWhole) {
  // 3 MB of a ramp, so every block lands where it belongs.
  std::vector<std::int16_t> ramp(3 * 1024 * 1024 / 2);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>((i * 7) & 0x7FFF);
  dir.Write("BIG.WAV", MakeWave(ramp, 2, 44100));
  std::vector<std::vector<std::int16_t>> outputs;
  for (int stream : {1, 0}) {
    test::Engine engine({}, 1'000'000, true);
    test::ImageBuilder b;
    b.Op(kMixer, {Byte(kInit)})
        .Op(kMixer, {Byte(kSetup), VarRef(100)})
        .Op(kMixer, {Byte(kStream), Value(stream), Value(2), Str("BIG.WAV"), Value(9), Value(0), Value(0), Value(0)})
        .Op(kMixer, {Byte(kLength), VarRef(10), Value(2)});
    for (int i = 0; i < 200; ++i) b.Op(kWaitOp, {Value(1)});
    b.Op(kEnd);
    engine.Run(b.bytes(), 450);
    EXPECT_EQ(script::GetVar(10), static_cast<std::int32_t>(3ll * 1024 * 1024 * 1000 / 176400));
    EXPECT_TRUE(engine.Boxes().empty());
    outputs.push_back(platform::HeadlessRecordedAudio(engine.host()));
  }
  ASSERT_EQ(outputs[0].size(), outputs[1].size());
  EXPECT_TRUE(outputs[0] == outputs[1]);
  // And the output is the ramp itself at the channel's volume, from the first tick on.
  const std::size_t first = TickFrame(1) * 2;
  const double g = Gain(Attenuation(65535, 65535));
  for (std::size_t i = 0; i < ramp.size(); i += 4099) {
    ASSERT_NEAR(outputs[0][first + i], ramp[i] * g, 1.5) << i;
  }
}

TEST_F(SoundTest, StreamingStereoAdpcmGivesTheSamplesOfDecodingItWhole) {
  // Codec 8 streams from 4 MB decoded on: 5 MB in blocks behind the first 4 MB, and exactly
  // 4 MB, which is all in before it plays (it once left the mixer waiting for a thread).
  for (std::size_t megabytes : {5u, 4u}) {
    std::vector<std::int16_t> pcm(megabytes * 1024 * 1024 / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i / 2) / (i % 2 ? 7 : 11)));
    }
    dir.Write("BIG.ADP", EncodeAdpcm(8, pcm, 44100));
    std::vector<std::vector<std::int16_t>> outputs;
    for (int stream : {1, 0}) {
      test::Engine engine({}, 1'000'000, true);
      test::ImageBuilder b;
      b.Op(kMixer, {Byte(kInit)})
          .Op(kMixer, {Byte(kSetup), VarRef(100)})
          .Op(kMixer, {Byte(kStream), Value(stream), Value(3), Str("BIG.ADP"), Value(9), Value(0), Value(0), Value(0)})
          .Op(kWaitOp, {Value(31000)})
          .Op(kEnd);
      engine.Run(b.bytes(), 700);
      EXPECT_TRUE(engine.Boxes().empty());
      outputs.push_back(platform::HeadlessRecordedAudio(engine.host()));
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    EXPECT_TRUE(outputs[0] == outputs[1]) << megabytes << " MB";
    // The last second of the sound is there, not silence.
    const std::size_t last = TickFrame(1) * 2 + pcm.size() - 44100;
    std::size_t loud = 0;
    for (std::size_t i = last; i < last + 44100; ++i) loud += std::abs(outputs[0][i]) > 1000;
    EXPECT_GT(loud, 10000u) << megabytes << " MB";
  }
}

TEST_F(SoundTest, NoiseWaitMutesAPlayingChannelBeforeItStops) {
  dir.Write("LEVEL.WAV", MakeWave(Level(44100, 16000, 16000), 2, 44100));
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kLoad), Value(0), Str("LEVEL.WAV"), Value(0)})
      .Op(kMixer, {Byte(kPlay), Value(0), Value(1), Value(0)})
      .Op(0x053, {VarRef(10)})  // the clock
      .Op(kMixer, {Byte(kStop), Value(0)})
      .Op(0x053, {VarRef(11)})
      .Op(kEnd);
  SetNoiseWait(100);
  engine.Run(b.bytes(), 5);
  EXPECT_EQ(script::GetVar(11) - script::GetVar(10), 100);
  // The 100 ms were silent.
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  ASSERT_GE(out.size(), 2 * (TickFrame(1) + 4410));
  for (std::size_t i = 2 * TickFrame(1); i < 2 * (TickFrame(1) + 4410); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(SoundTest, AnOggSlotImagePlaysOnAChannelAsDecoded) {
  std::vector<std::int16_t> pcm(2 * 22050);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(7000 * std::sin(static_cast<double>(i) / 20));
  const Bytes ogg = EncodeOggVorbis(pcm, 2, 44100);
  dir.Write("TUNE.OGG", ogg);
  OggInfo info;
  std::string error;
  ASSERT_TRUE(OggProbe(ogg, info, error));
  Bytes decoded(info.decoded_bytes);
  ASSERT_TRUE(OggDecode(ogg, decoded, error));
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kLoadSound, {Value(5), Str("TUNE.OGG")})
      .Op(kMixer, {Byte(kSlotLength), VarRef(10), Value(5)})  // the 46-byte header has no "data" at 36
      .Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kFromSlot), Value(1), Value(5)})
      .Op(kMixer, {Byte(kSetFader), Value(1), Value(65535)})
      .Op(kMixer, {Byte(kPlay), Value(1), Value(0), Value(0)})
      .Op(kMixer, {Byte(kLength), VarRef(11), Value(1)})
      .Op(kWaitOp, {Value(1000)})
      .Op(kEnd);
  engine.Run(b.bytes(), 40);
  EXPECT_EQ(script::GetVar(10), 0);
  EXPECT_EQ(script::GetVar(11), static_cast<std::int32_t>(info.decoded_bytes * 1000 / 176400));
  const Bytes image(SlotImage(5).begin(), SlotImage(5).end());
  ASSERT_EQ(image.size(), kOggSlotHeaderSize + decoded.size());
  EXPECT_EQ(ReadU32(image.data() + 16), 18u);
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  const double g = Gain(Attenuation(65535, 65535));
  const std::size_t first = TickFrame(1) * 2;
  for (std::size_t i = 0; i < decoded.size() / 2; i += 97) {
    ASSERT_NEAR(out[first + i], static_cast<std::int16_t>(ReadU16(&decoded[2 * i])) * g, 1.5) << i;
  }
}

// Without a recording the headless host skips the frames it does not keep: the channels end
// where they would have ended, and a busy wait of weeks takes no time.
TEST_F(SoundTest, UnrecordedAudioIsSkippedToTheSameState) {
  dir.Write("ONCE.WAV", MakeWave(Level(5000, 100, 100), 2, 22050));   // 227 ms at 22.05 kHz
  dir.Write("LOOP.WAV", MakeWave(Level(777, 100, 100), 1, 32000));
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kLoad), Value(0), Str("ONCE.WAV"), Value(0)})
      .Op(kMixer, {Byte(kLoad), Value(1), Str("LOOP.WAV"), Value(1)})
      .Op(kMixer, {Byte(kPlay), Value(0), Value(0), Value(0)})
      .Op(kMixer, {Byte(kPlay), Value(1), Value(1), Value(0)});
  for (std::uint32_t i = 0; i < 6; ++i) b.Op(kMixer, {Byte(kPlaying), VarRef(10 + i), Value(0)}).Op(kWaitOp, {Value(40)});
  b.Op(0x053, {VarRef(20)})
      .Op(0x055, {test::Expr().Var(20).Const(2'000'000'000).Code(139).End()})
      .Op(kMixer, {Byte(kPlaying), VarRef(21), Value(1)})
      .Op(kEnd);
  std::vector<std::int32_t> seen[2];
  for (bool record : {true, false}) {
    test::Engine engine({}, 1'000'000, record);
    // The recorded run stops before the long busy wait.
    engine.Run(b.bytes(), record ? 12 : 20);
    for (int i = 0; i < 6; ++i) seen[record].push_back(script::GetVar(10 + i));
    if (!record) {
      EXPECT_EQ(script::GetVar(21), 1);  // the loop still plays weeks later
    }
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1], (std::vector<std::int32_t>{1, 1, 1, 0, 0, 0}));  // 227 ms: over by tick 7
}

TEST_F(SoundTest, VolumeSlotsPickTheBaseVolume) {
  dir.Write("LEVEL.WAV", MakeWave(Level(44100, 16000, 16000), 2, 44100));
  test::Engine engine({}, 1'000'000, true);
  script::SetVar(500, 32768);
  script::SetVar(501, 20000);
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kLoad), Value(0), Str("LEVEL.WAV"), Value(0)})
      .Op(kMixer, {Byte(kSlotVar), Value(2), VarRef(500)})
      .Op(kMixer, {Byte(kSlotVar), Value(4), VarRef(501)})
      .Op(kMixer, {Byte(kSlotRange), Value(4), Value(100), Value(199)})
      .Op(kMixer, {Byte(46), Value(0), Value(1), Value(0), Value(2)})
      .Op(kWaitOp, {Value(1)})
      .Op(kMixer, {Byte(kPlayVoice), Value(0), Value(1), Value(0), Value(120)})
      .Op(kWaitOp, {Value(1)})
      .Op(kMixer, {Byte(kPlayVoice), Value(0), Value(1), Value(0), Value(99)})
      .Op(kWaitOp, {Value(1)})
      .Op(kEnd);
  engine.Run(b.bytes(), 10);
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  const int want[3] = {Attenuation(32768, 65535), Attenuation(20000, 65535), Attenuation(65535, 65535)};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Heard(out, GroupTick(i)), 16000 * Gain(want[i]), 1.5) << "play " << i;
  EXPECT_EQ(Volume(0).base, 65535);
  EXPECT_EQ(Volume(0).mode, 2);
  EXPECT_EQ(Volume(0).value, 99);
}

TEST_F(SoundTest, VolumesAboveTheLimitAndSliderNumbersAreRefused) {
  struct Case {
    std::uint8_t sub;
    Bytes operand;
    const char* box;
    bool stops;
  } cases[] = {
      {kSetFader, Value(65536), "_mixer_set_dsound_fader_vol の値が高すぎますす (TEST.SO4)", true},
      {kSetStored, Value(70000), "_mixer_set_dsound_vol の値が高すぎますす (TEST.SO4)", true},
      {kSlotVar, VarRef(5), "ミキサースライダーの数が異常です (TEST.SO4)", false},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    test::ImageBuilder b;
    const Bytes first = c.sub == kSlotVar ? Value(8) : Value(1);
    b.Op(kMixer, {Byte(c.sub), first, c.operand}).Op(kEnd);
    const int ticks = engine.Run(b.bytes(), 5);
    ASSERT_EQ(engine.BoxTexts().size(), 1u) << int{c.sub};
    EXPECT_EQ(engine.BoxTexts()[0], c.box);
    EXPECT_EQ(base::StopRequested(), true);  // the stop, or _end a tick later
    EXPECT_EQ(ticks, c.stops ? 1 : 2) << int{c.sub};
    if (c.sub == kSetFader) {
      EXPECT_EQ(Volume(1).fader, 65536);  // stored before the test
    }
  }
}

TEST_F(SoundTest, PickByChar) {
  struct Case {
    std::int32_t mode, m1, m2;
    char c;
    std::int32_t want;
  } cases[] = {
      {0, 0, 0, 'a', 99}, {1, 0, 0, 'a', 1}, {1, 0, 0, 'b', 99}, {1, 0, 1, 'a', 99},
      {1, 1, 0, 'a', 2},  {1, 1, 0, 'b', 3}, {1, 1, 0, 'c', 99}, {1, 1, 2, 'a', 99},
      {1, 1, 1, 'a', 1},  {1, 1, 1, 'b', 4}, {1, 1, 1, 'c', 5},  {1, 1, 1, 'd', 99},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    std::strcpy(script::StringVariable(1), "xa");
    std::strcpy(script::StringVariable(2), "yb");
    std::strcpy(script::StringVariable(3), "zc");
    const char text[] = {'-', '-', c.c, 0};
    test::ImageBuilder b;
    b.Op(kMixer, {Byte(kPick), VarRef(10), Value(2), Value(1), Str(text), Value(c.mode), Value(1), Value(c.m1),
                  Value(2), Value(c.m2), Value(3), Value(1), Value(2), Value(3), Value(4), Value(5), Value(99)})
        .Op(kEnd);
    engine.Run(b.bytes(), 2);
    EXPECT_EQ(script::GetVar(10), c.want) << c.mode << c.m1 << c.m2 << c.c;
  }
}

TEST_F(SoundTest, WithoutTheDeviceTheFallbackPlayerPlaysOneSlotImageAtATime) {
  dir.Write("ONE.WAV", MakeWave(Level(44100, 1000, 1000), 2, 44100));
  dir.Write("TWO.WAV", MakeWave(Level(44100, 3000, 3000), 2, 44100));
  dir.Write("THIRTY.WAV", MakeWave(Level(32000, 100, 100), 2, 32000));
  test::Engine engine({}, 1'000'000, true);
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kLoad), Value(1), Str("ONE.WAV"), Value(1)})
      .Op(kMixer, {Byte(kLoad), Value(2), Str("TWO.WAV"), Value(2)})
      .Op(kMixer, {Byte(kPlay), Value(1), Value(1), Value(0)})
      .Op(kMixer, {Byte(kLength), VarRef(10), Value(1)})
      .Op(kMixer, {Byte(kPlaying), VarRef(11), Value(1)})
      .Op(kMixer, {Byte(kIsOn), VarRef(12)})
      .Op(kWaitOp, {Value(1)})
      .Op(kMixer, {Byte(kPlay), Value(2), Value(1), Value(0)})  // replaces channel 1's sound
      .Op(kWaitOp, {Value(1)})
      .Op(kMixer, {Byte(kFilter), Value(0), Value(5)})
      .Op(kMixer, {Byte(kPlay), Value(1), Value(1), Value(4)})  // below the threshold: not played
      .Op(kWaitOp, {Value(1)})
      .Op(kMixer, {Byte(kStop), Value(1)})                      // not the fallback's channel
      .Op(kWaitOp, {Value(1)})
      .Op(kMixer, {Byte(kStop), Value(2)})
      .Op(kWaitOp, {Value(1)})
      .Op(kLoadSound, {Value(7), Str("THIRTY.WAV")})
      .Op(kMixer, {Byte(kSlotLength), VarRef(13), Value(7)})
      .Op(kPlaySound, {Value(7), Value(9)})
      .Op(kWaitOp, {Value(1)})
      .Op(kStopSound)
      .Op(kEnd);
  engine.Run(b.bytes(), 20);
  EXPECT_EQ(script::GetVar(10), 1000);
  EXPECT_EQ(script::GetVar(11), 0);  // only the device's channels report playing
  EXPECT_EQ(script::GetVar(12), 0);
  EXPECT_EQ(script::GetVar(13), 1000);
  const std::vector<std::int16_t>& out = platform::HeadlessRecordedAudio(engine.host());
  const std::int16_t want[] = {1000, 3000, 3000, 3000, 0, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Heard(out, GroupTick(i)), want[i]) << "group " << i;
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST_F(SoundTest, DisabledSoundAnswersEveryCommandWithoutADevice) {
  dir.Write("ONE.WAV", MakeWave(Level(44100, 1000, 1000), 2, 44100));
  test::Engine engine({}, 1'000'000, true);
  ResetSound(true);
  OpenSoundOutput();
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kIsOn), VarRef(10)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kLoad), Value(1), Str("ONE.WAV"), Value(1)})
      .Op(kMixer, {Byte(kPlay), Value(1), Value(1), Value(0)})
      .Op(kMixer, {Byte(kLength), VarRef(11), Value(1)})
      .Op(kMixer, {Byte(kPlaying), VarRef(12), Value(1)})
      .Op(kMixer, {Byte(kStream), Value(1), Value(0), Str("ONE.WAV"), Value(2), Value(0), Value(0), Value(0)})
      .Op(kMixer, {Byte(kSetFader), Value(0), Value(100)})
      .Op(kMixer, {Byte(kFade), Value(0), Value(-20), Value(1)})
      .Op(kWaitOp, {Value(1)})
      .Op(kMixer, {Byte(kGetFader), Value(0), VarRef(13)})
      .Op(kMixer, {Byte(kRelease), Value(1)})
      .Op(kMixer, {Byte(kShutdown)})
      .Op(kPlaySound, {Value(1), Value(0)})
      .Op(kStopSound)
      .Op(kEnd);
  engine.Run(b.bytes(), 10);
  EXPECT_EQ(script::GetVar(10), 0);
  EXPECT_EQ(script::GetVar(11), 1000);
  EXPECT_EQ(script::GetVar(12), 0);
  EXPECT_EQ(script::GetVar(13), 60);  // two time slices of fading
  EXPECT_EQ(DeviceState(), kDeviceDisabled);
  for (std::int16_t s : platform::HeadlessRecordedAudio(engine.host())) ASSERT_EQ(s, 0);
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST_F(SoundTest, BadSoundFiles) {
  const Bytes good = MakeWave(Level(100, 1000, 1000), 2, 44100);
  Bytes past_end = good;
  PutU32(past_end.data() + 40, 1u << 30);  // a data size past the end
  Bytes adpcm = EncodeAdpcm(0, Level(100, 1000, 1000), 22050);
  Bytes adpcm_claim = adpcm;
  PutU32(adpcm_claim.data() + 44, 0x7FFFFFFF);
  Bytes ogg = EncodeOggVorbis(Level(10000, 1000, 1000), 2, 44100);
  dir.Write("CUT.WAV", Bytes(good.begin(), good.begin() + 30));
  dir.Write("PAST.WAV", past_end);
  dir.Write("CLAIM.ADP", adpcm_claim);
  dir.Write("SHORT.ADP", Bytes(adpcm.begin(), adpcm.begin() + 20));
  dir.Write("BAD.OGG", Bytes(ogg.begin(), ogg.begin() + 60));
  struct Case {
    const char* name;
    bool device;
    std::vector<std::string> boxes;
  } cases[] = {
      {"CUT.WAV", true, {}},     // the channel stays empty; the program stops without a box
      {"PAST.WAV", true, {}},    // plays what is there
      {"CLAIM.ADP", true, {}},   // decodes what the codes hold
      {"SHORT.ADP", false, {"wav file が読み込めません (TEST.SO4)"}},
      {"BAD.OGG", false, {"ogg file が読み込めません (TEST.SO4)"}},
      {"NONE.WAV", false, {"NONE.WAV が open できません (TEST.SO4)", "wav file が読み込めません (TEST.SO4)"}},
  };
  for (const Case& c : cases) {
    test::Engine engine({platform::box::kAnswerCancel}, 1'000'000, true);
    test::ImageBuilder b;
    if (c.device) b.Op(kMixer, {Byte(kInit)}).Op(kMixer, {Byte(kSetup), VarRef(100)});
    b.Op(kMixer, {Byte(kLoad), Value(0), Str(c.name), Value(0)})
        .Op(kMixer, {Byte(kPlay), Value(0), Value(0), Value(0)})
        .Op(kWaitOp, {Value(1)})
        .Op(kEnd);
    engine.Run(b.bytes(), 5);
    EXPECT_EQ(engine.BoxTexts(), c.boxes) << c.name;
    // Never noise at full scale: at most the encoder's overshoot of the 1000 it was given.
    for (std::int16_t s : platform::HeadlessRecordedAudio(engine.host())) ASSERT_LE(std::abs(s), 1200) << c.name;
  }
}

// --audio-out writes what the mixer rendered in virtual time, as the in-process host renders it.
TEST_F(SoundTest, AudioOutIsTheRenderedOutputAsAWaveFile) {
  std::vector<std::int16_t> sine(2 * 44100);
  for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<std::int16_t>(9000 * std::sin(static_cast<double>(i) / 9));
  dir.Write("SINE.WAV", MakeWave(sine, 2, 44100));
  dir.Write("CHIME.ADP", EncodeAdpcm(12, sine, 22050));
  test::ImageBuilder b;
  b.Op(kMixer, {Byte(kInit)})
      .Op(kMixer, {Byte(kSetup), VarRef(100)})
      .Op(kMixer, {Byte(kLoad), Value(0), Str("SINE.WAV"), Value(0)})
      .Op(kMixer, {Byte(kPlayPan), Value(0), Value(1), Value(0), Value(0), Value(2000)})
      .Op(kMixer, {Byte(kStream), Value(1), Value(1), Str("CHIME.ADP"), Value(1), Value(0), Value(0), Value(0)})
      .Op(kWaitOp, {Value(700)})
      .Op(kMixer, {Byte(kFadeEnd), Value(0), Value(1)})
      .Op(kMixer, {Byte(kFade), Value(0), Value(-4000), Value(1)})
      .Op(kWaitOp, {Value(1500)})
      .Op(kEnd);
  dir.Write("INIT.SO4", test::LiteralContainer(b.bytes()));
  test::TempFolder out;
  const test::RunResult r = test::RunKobal({"--headless", "--audio-out", out / "out.wav", dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes file = out.Read("out.wav");
  WaveLayout l;
  ASSERT_TRUE(ParseCanonicalHeader(file, l));
  EXPECT_EQ(l.format.rate, 44100u);
  EXPECT_EQ(l.format.channels, 2);
  EXPECT_EQ(l.format.bits, 16);
  EXPECT_EQ(l.data_bytes, file.size() - 44);

  test::Engine engine({}, 1'000'000, true);
  const int ticks = engine.Run(b.bytes(), 200);
  const std::vector<std::int16_t>& want = platform::HeadlessRecordedAudio(engine.host());
  EXPECT_EQ(want.size(), static_cast<std::size_t>(ticks) * 55 * 441 / 10 * 2);
  ASSERT_EQ(l.data_bytes, want.size() * 2);
  std::size_t loud = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(static_cast<std::int16_t>(ReadU16(&file[44 + 2 * i])), want[i]) << "sample " << i;
    loud += std::abs(want[i]) > 1000;
  }
  EXPECT_GT(loud, want.size() / 4);
}

}  // namespace
}  // namespace sound
