// CD audio and MIDI cost: decoding a ripped track and synthesising a MIDI tune, each per
// second of audio produced (the share of a core they take while they play is time / 1 s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/encode.h"
#include "sound/media_decode.h"
#include "sound/midi.h"
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A file of the benchmark's own in the temporary folder, removed at the end.
class TempFile {
 public:
  TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
      : m_path((std::filesystem::temp_directory_path() / ("kobal-bench-" + std::to_string(getpid()) + "-" + name)).string()) {
    std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

std::vector<std::int16_t> Tone(std::size_t frames) {
  std::vector<std::int16_t> pcm(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100;
    pcm[2 * i] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * t) + 3000 * std::sin(2 * 3.14159265 * 1234 * t));
    pcm[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 330 * t));
  }
  return pcm;
}

// Ten seconds of a ripped Ogg Vorbis track decoded into 44 100 Hz frames.
void BM_CdTrackDecode(benchmark::State& state) {
  const TempFile track("track02.ogg", sound::EncodeOggVorbis(Tone(441000), 2, 44100));
  std::vector<std::int16_t> out(2 * 441000);
  for (auto _ : state) {
    sound::AudioDecoder decoder;
    std::string error;
    if (!decoder.Open(track.path(), false, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(decoder.Read(out.data(), 441000));
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CdTrackDecode)->Unit(benchmark::kMillisecond);

// A 16-bar tune for piano, bass and strings, synthesised by FluidSynth with the system's
// General MIDI font.
void BM_MidiSynthesis(benchmark::State& state) {
  if (sound::SoundFont().empty()) {
    state.SkipWithError("no General MIDI SoundFont installed");
    return;
  }
  const std::int16_t programs[] = {0, 32, 48};
  std::vector<sound::MidiNote> notes;
  for (std::uint32_t k = 0; k < 128; ++k) notes.push_back({k * 240, 220, 0, static_cast<std::uint8_t>(60 + k % 12), 100});
  for (std::uint32_t k = 0; k < 16; ++k) notes.push_back({k * 1920, 1900, 1, static_cast<std::uint8_t>(36 + k % 5), 90});
  for (std::uint32_t k = 0; k < 16; ++k) {
    for (std::uint8_t key : {60, 64, 67}) notes.push_back({k * 1920, 1900, 2, key, 70});
  }
  const TempFile tune("tune.mid", sound::MakeMidi(500000, programs, notes));
  std::size_t frames = 0;
  for (auto _ : state) {
    std::vector<std::int16_t> out;
    sound::RenderMidiFile(tune.path(), sound::SoundFont(), out);
    frames += out.size() / 2;
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(frames) / 44100, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MidiSynthesis)->Unit(benchmark::kMillisecond);

}  // namespace
