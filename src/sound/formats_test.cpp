#include "sound/formats.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "sound/encode.h"

namespace sound {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- a reference ADPCM decoder, written straight from the codec tables ---
struct RefCodes {
  const Bytes& bytes;
  bool prefix, high_first;
  std::size_t pos = 0;
  int Bit() {
    if (pos / 8 >= bytes.size()) return -1;
    const int b = (bytes[pos / 8] >> (pos % 8)) & 1;
    ++pos;
    return b;
  }
  // The prefix code by matching its bit strings one bit at a time.
  int Next() {
    if (!prefix) {
      if (pos / 2 >= bytes.size()) return -1;
      const int b = bytes[pos / 2];
      const bool first = pos % 2 == 0;
      ++pos;
      return first == high_first ? b >> 4 : b & 15;
    }
    static const char* kBits[16] = {"01", "101", "1101", "11101", "111101", "1111101", "11111110", "11111101",
                                    "00", "100", "1100", "11100", "111100", "1111100", "11111111", "11111100"};
    std::string read;
    for (;;) {
      const int b = Bit();
      if (b < 0) return -1;
      read += static_cast<char>('0' + b);
      for (int c = 0; c < 16; ++c) {
        if (read == kBits[c]) return c;
      }
      if (read.size() > 8) return -1;
    }
  }
};

std::vector<std::int32_t> RefDecode(std::uint32_t codec, const Bytes& codes, std::size_t frames) {
  const bool oki = codec == 2 || codec == 3;
  const bool stereo = codec == 8 || codec == 9 || codec == 12;
  RefCodes r{codes, codec == 4 || codec == 12, !oki};
  std::vector<std::int32_t> out(frames * (stereo ? 2 : 1), 0);
  static const int yamaha[8] = {57, 57, 57, 57, 77, 102, 128, 153};
  static const int oki_move[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  // 16 * 1.1^i, rounded as the Dialogic table is.
  static const int oki_step[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,  50,  55,  60,  66,  73,
                                   80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371,
                                   408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
    long p = 0, s = 127, idx = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const int c = r.Next();
      if (c < 0) break;
      long v;
      if (oki) {
        const long d = oki_step[idx] * (2 * (c & 7) + 1) / 8;
        p = (c & 8) ? p - d : p + d;
        p = p < -512 ? -512 : p > 511 ? 511 : p;
        idx += oki_move[c & 7];
        idx = idx < 0 ? 0 : idx > 48 ? 48 : idx;
        v = p * 64;
      } else {
        const long d = s * (2 * (c & 7) + 1) / 8;
        p = (c & 8) ? p - d : p + d;
        p = p < -32768 ? -32768 : p > 32767 ? 32767 : p;
        s = s * yamaha[c & 7] / 64;
        s = s < 127 ? 127 : s > 24576 ? 24576 : s;
        v = p;
      }
      out[stereo ? 2 * i + static_cast<std::size_t>(ch) : i] = static_cast<std::int32_t>(v);
    }
  }
  return out;
}

std::vector<std::int16_t> Sine(std::size_t frames, int channels, double hz, std::uint32_t rate, double amp = 12000) {
  std::vector<std::int16_t> pcm(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      pcm[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<std::int16_t>(amp * std::sin(2 * M_PI * hz * (c + 1) * static_cast<double>(i) / rate));
    }
  }
  return pcm;
}

TEST(AdpcmTest, EveryCodecMatchesTheReferenceOnRandomCodes) {
  std::mt19937 rng(13);
  for (std::uint32_t codec : {0u, 1u, 2u, 3u, 4u, 8u, 9u, 12u}) {
    Bytes codes(3000);
    for (auto& b : codes) b = static_cast<std::uint8_t>(rng());
    const std::size_t frames = 2000;  // fewer than the codes hold: each channel ends early
    Bytes out(frames * AdpcmFrameBytes(codec));
    const std::size_t reached = AdpcmDecode(codec, codes, out);
    const std::vector<std::int32_t> ref = RefDecode(codec, codes, frames);
    const bool eight = codec == 3 || codec == 9;
    EXPECT_EQ(reached, out.size()) << "codec " << codec;
    for (std::size_t i = 0; i < ref.size(); ++i) {
      const std::int32_t got = eight ? out[i] : static_cast<std::int16_t>(ReadU16(&out[2 * i]));
      const std::int32_t want = eight ? ((ref[i] >> 8) + 128) & 255 : ref[i];
      ASSERT_EQ(got, want) << "codec " << codec << " sample " << i;
    }
  }
}

TEST(AdpcmTest, ShortCodesLeaveSilenceAndAHeaderClaimIsBounded) {
  const Bytes codes = {0x77, 0x77};
  Bytes out(100 * 2, 0xAA);
  EXPECT_EQ(AdpcmDecode(0, codes, out), 4u * 2);
  for (std::size_t i = 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
  Bytes eight(10, 0xAA);
  EXPECT_EQ(AdpcmDecode(3, codes, eight), 4u);
  EXPECT_EQ(eight[9], 0x80);
  EXPECT_EQ(AdpcmMaxDecoded(0, 10), 40u);
  EXPECT_EQ(AdpcmMaxDecoded(8, 10), 40u);
  EXPECT_EQ(AdpcmMaxDecoded(12, 10), 80u);
  AdpcmHeader h;
  Bytes file = EncodeAdpcm(0, Sine(10, 1, 440, 22050), 22050);
  PutU32(file.data(), 77);
  ASSERT_TRUE(ParseAdpcmHeader(file, h));
  EXPECT_EQ(h.codec, 77u);
  EXPECT_EQ(h.effective, 0u);  // outside the table: decoded as codec 0
  EXPECT_FALSE(ParseAdpcmHeader(std::span(file).first(47), h));
}

TEST(AdpcmTest, EncoderFollowsTheSignal) {
  const std::vector<std::int16_t> pcm = Sine(4000, 1, 300, 22050);
  for (std::uint32_t codec : {0u, 2u, 4u}) {
    const Bytes file = EncodeAdpcm(codec, pcm, 22050);
    AdpcmHeader h;
    ASSERT_TRUE(ParseAdpcmHeader(file, h));
    EXPECT_EQ(h.layout.data_bytes, pcm.size() * 2);
    Bytes out(h.layout.data_bytes);
    AdpcmDecode(codec, std::span(file).subspan(kAdpcmHeaderSize), out);
    double error = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i) error += std::abs(static_cast<std::int16_t>(ReadU16(&out[2 * i])) - pcm[i]);
    EXPECT_LT(error / static_cast<double>(pcm.size()), 600) << "codec " << codec;
  }
}

// Decodes with libvorbisfile on its own, from a file.
std::vector<std::int16_t> VorbisFileDecode(const std::string& path, int& channels, long& rate) {
  std::vector<std::int16_t> pcm;
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return pcm;
  channels = ov_info(&vf, -1)->channels;
  rate = ov_info(&vf, -1)->rate;
  char buffer[8192];
  int section = 0;
  for (long got; (got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) != 0;) {
    if (got < 0) continue;
    const auto* s = reinterpret_cast<const std::int16_t*>(buffer);
    pcm.insert(pcm.end(), s, s + got / 2);
  }
  ov_clear(&vf);
  return pcm;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
}

// Our decode of an OGG file against libvorbisfile's own loop over the same bytes.
void ExpectSameAsVorbisFile(const Bytes& ogg, const std::string& what) {
  const std::string path = TempPath("-probe.ogg");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
  int channels = 0;
  long rate = 0;
  const std::vector<std::int16_t> ref = VorbisFileDecode(path, channels, rate);
  std::filesystem::remove(path);
  OggInfo info;
  std::string error;
  ASSERT_TRUE(OggProbe(ogg, info, error)) << what << ": " << error;
  EXPECT_EQ(info.channels, channels) << what;
  EXPECT_EQ(info.rate, static_cast<std::uint32_t>(rate)) << what;
  EXPECT_EQ(info.decoded_bytes, ref.size() * 2) << what;
  Bytes out(info.decoded_bytes);
  ASSERT_TRUE(OggDecode(ogg, out, error)) << what << ": " << error;
  ASSERT_EQ(std::memcmp(out.data(), ref.data(), out.size()), 0) << what;
}

TEST(OggTest, OurDecodeIsLibvorbisfilesOwn) {
  const std::vector<std::int16_t> stereo = Sine(30000, 2, 440, 44100);
  const Bytes ogg = EncodeOggVorbis(stereo, 2, 44100);
  ASSERT_GT(ogg.size(), 100u);
  ExpectSameAsVorbisFile(ogg, "stereo 44.1 kHz");
  ExpectSameAsVorbisFile(EncodeOggVorbis(Sine(9000, 1, 200, 22050), 1, 22050), "mono 22.05 kHz");
  // An "hOg" stream decodes like "Ogg".
  Bytes hog = ogg;
  std::memcpy(hog.data(), "hOg", 3);
  EXPECT_EQ(KindOf(hog), SoundKind::Ogg);
  OggInfo a, b;
  std::string error;
  ASSERT_TRUE(OggProbe(ogg, a, error));
  ASSERT_TRUE(OggProbe(hog, b, error));
  Bytes out_a(a.decoded_bytes), out_b(b.decoded_bytes);
  ASSERT_TRUE(OggDecode(ogg, out_a, error));
  ASSERT_TRUE(OggDecode(hog, out_b, error));
  EXPECT_EQ(out_a, out_b);
}

TEST(OggTest, CorruptStreamsFailOrDecodeWithoutCrashing) {
  const Bytes ogg = EncodeOggVorbis(Sine(20000, 2, 440, 44100), 2, 44100);
  OggInfo info;
  std::string error;
  EXPECT_FALSE(OggProbe(std::span(ogg).first(40), info, error));
  Bytes broken = ogg;
  for (std::size_t i = ogg.size() / 2; i < ogg.size() / 2 + 64; ++i) broken[i] ^= 0x5A;
  if (OggProbe(broken, info, error)) {
    Bytes out(info.decoded_bytes);
    OggDecode(broken, out, error);  // a bad page is skipped or reported, never a crash
  }
  Bytes garbage(500, 0x4F);
  EXPECT_FALSE(OggProbe(garbage, info, error));
}

// Files made by other encoders, from the distribution's sound theme.
TEST(OggTest, SoundThemeFilesDecodeAsLibvorbisfileDecodesThem) {
  const std::filesystem::path dir = "/usr/share/sounds/freedesktop/stereo";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".oga") continue;
    ExpectSameAsVorbisFile(ReadFile(entry.path().string()), entry.path().filename().string());
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(WaveTest, SlotImagesWithBothFmtSizes) {
  const std::vector<std::int16_t> pcm = Sine(100, 2, 440, 44100);
  WaveFormat f{1, 2, 44100, 176400, 4, 16};
  for (bool fmt18 : {false, true}) {
    Bytes image(fmt18 ? kOggSlotHeaderSize : kWaveHeaderSize);
    WriteWaveHeader(image.data(), f, 400, fmt18);
    image.resize(image.size() + 400, 7);
    WaveLayout l;
    ASSERT_TRUE(ParseSlotImage(image, l));
    EXPECT_EQ(l.data_offset, fmt18 ? 46u : 44u);
    EXPECT_EQ(l.data_bytes, 400u);
    EXPECT_EQ(l.format.rate, 44100u);
    EXPECT_TRUE(l.format.Playable());
  }
  // Cut short, or a fmt size no loader writes.
  WaveLayout l;
  Bytes image(kWaveHeaderSize);
  WriteWaveHeader(image.data(), f, 0, false);
  EXPECT_FALSE(ParseSlotImage(std::span(image).first(30), l));
  PutU32(image.data() + 16, 4000);
  EXPECT_FALSE(ParseSlotImage(image, l));
  EXPECT_FALSE(ParseCanonicalHeader(std::span(image).first(43), l));
  // Formats the mixer refuses.
  for (WaveFormat bad : {WaveFormat{2, 2, 44100, 176400, 4, 16}, WaveFormat{1, 3, 44100, 264600, 6, 16},
                         WaveFormat{1, 2, 44100, 176400, 3, 16}, WaveFormat{1, 1, 44100, 44100, 1, 12}}) {
    EXPECT_FALSE(bad.Playable());
  }
}

TEST(WaveTest, RateConversionsForTheFallbackPlayer) {
  std::vector<std::int16_t> pcm(320);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(i);
  const Bytes at32 = MakeWave(pcm, 1, 32000);
  const Bytes up = Convert32kTo44k(at32);
  WaveLayout l;
  ASSERT_TRUE(ParseCanonicalHeader(up, l));
  EXPECT_EQ(l.format.rate, 44100u);
  EXPECT_EQ(l.format.bytes_per_second, 88200u);
  EXPECT_EQ(l.data_bytes, (640u * 441 + 319) / 320 / 2 * 2);
  for (std::size_t k = 0; k < l.data_bytes / 2; ++k) {
    ASSERT_EQ(static_cast<std::int16_t>(ReadU16(&up[44 + 2 * k])), static_cast<std::int16_t>(k * 320 / 441)) << k;
  }
  const Bytes at22 = MakeWave(std::vector<std::int16_t>{1, 2, 3, 4}, 2, 22050);
  const Bytes doubled = Convert22kTo44k(at22);
  ASSERT_TRUE(ParseCanonicalHeader(doubled, l));
  EXPECT_EQ(l.data_bytes, 16u);
  const std::int16_t want[8] = {1, 2, 1, 2, 3, 4, 3, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<std::int16_t>(ReadU16(&doubled[44 + 2 * i])), want[i]);
}

}  // namespace
}  // namespace sound
