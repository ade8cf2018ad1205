// Plays a sound through our mixer on the SDL host's audio device and checks that the device
// received exactly the mixed frames. Run with SDL's disk audio driver, which writes what the
// device plays to a file: SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=FILE sdl-audio-check FILE
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/host.h"
#include "sound/formats.h"
#include "sound/mixer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: sdl-audio-check RAW_FILE\n", stderr);
    return 2;
  }
  platform::HostOptions options;
  options.width = 64;
  options.height = 48;
  std::unique_ptr<platform::Host> host = platform::CreateSdlHost(options);
  if (!host) return 1;
  platform::SetActive(host.get());

  // Half a second of two sines at full volume: the mixer passes them through unchanged.
  constexpr std::size_t kFrames = 22050;
  std::vector<std::int16_t> pcm(2 * kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    pcm[2 * i] = static_cast<std::int16_t>(9000 * std::sin(static_cast<double>(i + 1) / 9));
    pcm[2 * i + 1] = static_cast<std::int16_t>(-6000 * std::sin(static_cast<double>(i + 1) / 13));
  }
  std::vector<std::uint8_t> bytes(pcm.size() * 2);
  std::memcpy(bytes.data(), pcm.data(), bytes.size());
  const sound::WaveFormat f{1, 2, 44100, 176400, 4, 16};
  sound::MixerSetBuffer(0, bytes, f, bytes.size());
  sound::MixerSetVolume(0, 0);
  sound::MixerSetPan(0, 0);
  if (!host->OpenAudio(&sound::MixerSource(), sound::kMixRate)) {
    std::fputs("sdl-audio-check: no audio device\n", stderr);
    return 1;
  }
  sound::MixerPlay(0, false);
  const std::uint32_t until = host->Millis() + 1200;
  while (static_cast<std::int32_t>(until - host->Millis()) > 0) host->WaitUntil(until);
  const bool still_playing = sound::MixerPlaying(0);
  host->CloseAudio();
  sound::MixerReset();
  platform::SetActive(nullptr);
  host.reset();

  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> got(raw.size() / 2);
  std::memcpy(got.data(), raw.data(), got.size() * 2);
  std::size_t first = 0;
  while (first < got.size() && got[first] == 0) ++first;
  first &= ~std::size_t{1};
  if (still_playing || got.size() < first + pcm.size()) {
    std::fprintf(stderr, "sdl-audio-check: the device received %zu samples (sound %s)\n", got.size(),
                 still_playing ? "still playing" : "ended");
    return 1;
  }
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    if (got[first + i] != pcm[i]) {
      std::fprintf(stderr, "sdl-audio-check: sample %zu is %d, mixed %d\n", i, got[first + i], pcm[i]);
      return 1;
    }
  }
  for (std::size_t i = first + pcm.size(); i < got.size(); ++i) {
    if (got[i] != 0) {
      std::fprintf(stderr, "sdl-audio-check: sample %zu after the end is %d\n", i, got[i]);
      return 1;
    }
  }
  std::printf("sdl-audio-check: %zu frames played as mixed\n", kFrames);
  return 0;
}
