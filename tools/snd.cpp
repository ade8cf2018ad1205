// kobal-snd: makes the sound files the engine reads (its ADPCM container, Ogg Vorbis) from
// WAVE files, and decodes any of them back to WAVE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/encode.h"
#include "sound/formats.h"
#include "tools/cli.h"
#include "tools/file_io.h"

namespace {

constexpr const char* kUsage =
    "usage: kobal-snd encode --codec N INPUT.wav OUTPUT\n"
    "       kobal-snd ogg [--quality Q] INPUT.wav OUTPUT.ogg\n"
    "       kobal-snd decode INPUT OUTPUT.wav\n"
    "\n"
    "encode  writes the 16-bit PCM WAVE file INPUT as an ADPCM container with codec N:\n"
    "        0, 1 (Yamaha), 2 (OKI), 3 (OKI, 8-bit output), 4 (Yamaha, prefix code) for\n"
    "        mono; 8 (Yamaha), 9 (Yamaha, 8-bit output), 12 (Yamaha, prefix code) for stereo.\n"
    "ogg     writes INPUT as Ogg Vorbis at quality Q (0.1 to 1.0, default 0.4).\n"
    "decode  writes a WAVE, OGG or ADPCM file as the 16-bit WAVE file the engine plays.\n"
    "\n"
    "Exit status: 0 done, 1 bad input or a file that cannot be read or written, 2 usage.\n";

using Bytes = std::vector<std::uint8_t>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "kobal-snd: %s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The 16-bit PCM samples of a WAVE file.
bool ReadPcm(const std::string& path, std::vector<std::int16_t>& pcm, sound::WaveFormat& format, std::string& error) {
  Bytes in;
  if (!tools::ReadWholeFile(path, in)) {
    error = "cannot read " + path;
    return false;
  }
  sound::WaveLayout l;
  if (sound::KindOf(in) != sound::SoundKind::Riff || !sound::ParseSlotImage(in, l) || !l.format.Playable() ||
      l.format.bits != 16 || l.data_offset > in.size()) {
    error = path + " is not a 16-bit PCM WAVE file";
    return false;
  }
  const std::size_t bytes = std::min<std::size_t>(l.data_bytes, in.size() - l.data_offset) / 2 * 2;
  pcm.resize(bytes / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(sound::ReadU16(&in[l.data_offset + 2 * i]));
  }
  format = l.format;
  return true;
}

int Encode(std::uint32_t codec, const std::string& in_path, const std::string& out_path) {
  std::vector<std::int16_t> pcm;
  sound::WaveFormat f;
  std::string error;
  if (!ReadPcm(in_path, pcm, f, error)) return Fail(error);
  if (f.channels != (sound::AdpcmStereo(codec) ? 2 : 1)) {
    return Fail(in_path + ": codec " + std::to_string(codec) + " takes " + (sound::AdpcmStereo(codec) ? "stereo" : "mono"));
  }
  if (!tools::WriteWholeFile(out_path, sound::EncodeAdpcm(codec, pcm, f.rate))) return Fail("cannot write " + out_path);
  return 0;
}

int Ogg(float quality, const std::string& in_path, const std::string& out_path) {
  std::vector<std::int16_t> pcm;
  sound::WaveFormat f;
  std::string error;
  if (!ReadPcm(in_path, pcm, f, error)) return Fail(error);
  const Bytes out = sound::EncodeOggVorbis(pcm, f.channels, f.rate, quality);
  if (out.empty()) return Fail("the Vorbis encoder refused " + in_path);
  if (!tools::WriteWholeFile(out_path, out)) return Fail("cannot write " + out_path);
  return 0;
}

int Decode(const std::string& in_path, const std::string& out_path) {
  Bytes in;
  if (!tools::ReadWholeFile(in_path, in)) return Fail("cannot read " + in_path);
  std::string error;
  Bytes out;
  switch (sound::KindOf(in)) {
    case sound::SoundKind::Riff:
      out = in;
      break;
    case sound::SoundKind::Ogg: {
      sound::OggInfo info;
      if (!sound::OggProbe(in, info, error)) return Fail(in_path + ": " + error);
      out.resize(sound::kWaveHeaderSize + info.decoded_bytes);
      const sound::WaveFormat f{1, info.channels, info.rate, info.rate * info.channels * 2u,
                                static_cast<std::uint16_t>(info.channels * 2), 16};
      sound::WriteWaveHeader(out.data(), f, static_cast<std::uint32_t>(info.decoded_bytes), false);
      if (!sound::OggDecode(in, std::span(out).subspan(sound::kWaveHeaderSize), error)) return Fail(in_path + ": " + error);
      break;
    }
    case sound::SoundKind::Adpcm: {
      sound::AdpcmHeader h;
      if (!sound::ParseAdpcmHeader(in, h)) return Fail(in_path + ": the ADPCM header is cut short");
      const std::uint64_t size = std::min<std::uint64_t>(
          h.layout.data_bytes, sound::AdpcmMaxDecoded(h.effective, in.size() - sound::kAdpcmHeaderSize));
      out.resize(sound::kWaveHeaderSize + size);
      std::memcpy(out.data(), in.data() + 4, sound::kWaveHeaderSize);
      sound::PutU32(out.data() + 40, static_cast<std::uint32_t>(size));
      sound::PutU32(out.data() + 4, static_cast<std::uint32_t>(size + 36));
      sound::AdpcmDecode(h.effective, std::span(in).subspan(sound::kAdpcmHeaderSize),
                         std::span(out).subspan(sound::kWaveHeaderSize));
      break;
    }
  }
  if (!tools::WriteWholeFile(out_path, out)) return Fail("cannot write " + out_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int standard = tools::StandardArguments(argc, argv, "kobal-snd", "encode|ogg|decode", kUsage);
  if (standard >= 0) return standard;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "encode" && args[1] == "--codec") {
    char* end = nullptr;
    const unsigned long codec = std::strtoul(args[2].c_str(), &end, 10);
    if (*end != 0 || !(codec <= 4 || codec == 8 || codec == 9 || codec == 12)) return Usage();
    return Encode(static_cast<std::uint32_t>(codec), args[3], args[4]);
  }
  if (args.size() >= 3 && args[0] == "ogg") {
    float quality = 0.4f;
    std::size_t at = 1;
    if (args.size() == 5 && args[1] == "--quality") {
      quality = std::strtof(args[2].c_str(), nullptr);
      if (!(quality >= 0.1f && quality <= 1.0f)) return Usage();
      at = 3;
    }
    if (args.size() != at + 2) return Usage();
    return Ogg(quality, args[at], args[at + 1]);
  }
  if (args.size() == 3 && args[0] == "decode") return Decode(args[1], args[2]);
  return Usage();
}
