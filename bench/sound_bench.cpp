// The mixer's cost per second of audio (four channels with volume and pan), and decode speed of
// the ADPCM codecs and of Ogg Vorbis (ours against libvorbisfile's own read loop).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sound/encode.h"
#include "sound/formats.h"
#include "sound/mixer.h"

namespace {

std::vector<std::int16_t> Noise(std::size_t samples) {
  std::vector<std::int16_t> pcm(samples);
  std::uint32_t x = 1;
  for (auto& s : pcm) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(&s - pcm.data()) / 17) + static_cast<std::int16_t>(x >> 16) / 8);
  }
  return pcm;
}

// One second of 44.1 kHz stereo output from four looping channels (two at 44.1 kHz, one at
// 22.05 kHz, one mono at 32 kHz, so both the exact and the interpolating paths run).
void BM_MixFourChannels(benchmark::State& state) {
  const std::uint32_t rates[4] = {44100, 44100, 22050, 32000};
  const std::uint16_t channels[4] = {2, 2, 2, 1};
  for (int v = 0; v < 4; ++v) {
    const std::vector<std::int16_t> pcm = Noise(static_cast<std::size_t>(rates[v]) * channels[v] * 3);
    std::vector<std::uint8_t> bytes(pcm.size() * 2);
    std::memcpy(bytes.data(), pcm.data(), bytes.size());
    sound::WaveFormat f{1, channels[v], rates[v], rates[v] * channels[v] * 2u, static_cast<std::uint16_t>(channels[v] * 2), 16};
    const std::size_t n = bytes.size();
    sound::MixerSetBuffer(v, std::move(bytes), f, n);
    sound::MixerSetVolume(v, -300 * v);
    sound::MixerSetPan(v, 2000 * v - 3000);
    sound::MixerPlay(v, true);
  }
  std::vector<std::int16_t> out(2 * 1024);
  for (auto _ : state) {
    for (int block = 0; block < 44100 / 1024 + 1; ++block) sound::MixerSource().Mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of audio mixed per second of time: the real-time factor.
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  sound::MixerReset();
}
BENCHMARK(BM_MixFourChannels)->Unit(benchmark::kMicrosecond);

void BM_AdpcmDecode(benchmark::State& state) {
  const std::uint32_t codec = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::int16_t> pcm = Noise(22050 * 10 * (sound::AdpcmStereo(codec) ? 2 : 1));
  const std::vector<std::uint8_t> file = sound::EncodeAdpcm(codec, pcm, 22050);
  sound::AdpcmHeader h;
  sound::ParseAdpcmHeader(file, h);
  std::vector<std::uint8_t> out(h.layout.data_bytes);
  for (auto _ : state) {
    sound::AdpcmDecode(codec, std::span(file).subspan(sound::kAdpcmHeaderSize), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_AdpcmDecode)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t>& OggFile() {
  static const std::vector<std::uint8_t> ogg = sound::EncodeOggVorbis(Noise(44100 * 2 * 10), 2, 44100);
  return ogg;
}

void BM_OggDecodeOurs(benchmark::State& state) {
  const std::vector<std::uint8_t>& ogg = OggFile();
  sound::OggInfo info;
  std::string error;
  sound::OggProbe(ogg, info, error);
  std::vector<std::uint8_t> out(info.decoded_bytes);
  for (auto _ : state) {
    sound::OggDecode(ogg, out, error);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_OggDecodeOurs)->Unit(benchmark::kMillisecond);

// libvorbisfile's own loop over a memory stream, as its example decoder reads.
struct Mem {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos;
};
void BM_OggDecodeVorbisfileLoop(benchmark::State& state) {
  const std::vector<std::uint8_t>& ogg = OggFile();
  std::vector<char> out(1 << 24);
  std::size_t total = 0;
  for (auto _ : state) {
    Mem m{&ogg, 0};
    ov_callbacks cb{};
    cb.read_func = [](void* p, std::size_t s, std::size_t n, void* u) -> std::size_t {
      Mem* m = static_cast<Mem*>(u);
      const std::size_t k = std::min(n * s, m->bytes->size() - m->pos);
      std::memcpy(p, m->bytes->data() + m->pos, k);
      m->pos += k;
      return s ? k / s : 0;
    };
    OggVorbis_File vf;
    ov_open_callbacks(&m, &vf, nullptr, 0, cb);
    int section = 0;
    total = 0;
    for (long got; (got = ov_read(&vf, out.data() + total, 4096, 0, 2, 1, &section)) > 0;) total += static_cast<std::size_t>(got);
    ov_clear(&vf);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_OggDecodeVorbisfileLoop)->Unit(benchmark::kMillisecond);

}  // namespace
