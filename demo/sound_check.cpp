// demo-sound-check: plays the demo headless to its end with --audio-out and checks what was
// heard, second by second: the music from the start, the voice over the title, the chime
// where the true-colour part begins, the music faded out, then the ripped CD track and the
// MIDI tune of the encore, and silence at the end.
//
// usage: demo-sound-check KOBAL GAME_DIR OUT.wav INPUT   (INPUT: the --input file that plays
// the text scene)
//
// Exit status: 0 every check holds, 1 a check failed, 2 usage.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

int Fail(const char* what, double value) {
  std::fprintf(stderr, "demo-sound-check: %s (%.0f)\n", what, value);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: demo-sound-check KOBAL GAME_DIR OUT.wav INPUT\n", stderr);
    return 2;
  }
  const std::string out = argv[3];
  // INPUT plays the text scene, which waits for the player.
  const std::string command = std::string("'") + argv[1] + "' --headless --max-ticks 1500 --input '" + argv[4] +
                              "' --audio-out '" + out + "' '" + argv[2] + "' 2>&1 | grep -q 'box ' && exit 9; exit 0";
  const int status = std::system(command.c_str());
  if (status != 0) return Fail("the demo showed a message box or did not run", WEXITSTATUS(status));
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || Le(b, 24, 4) != 44100 || Le(b, 22, 2) != 2 || Le(b, 34, 2) != 16 || Le(b, 40, 4) != b.size() - 44) {
    return Fail("OUT.wav is not a whole 44 100 Hz 16-bit stereo WAVE file", static_cast<double>(b.size()));
  }
  // Loudness of each second (RMS over both sides).
  const std::size_t frames = (b.size() - 44) / 4;
  std::vector<double> rms;
  for (std::size_t start = 0; start + 44100 <= frames; start += 44100) {
    double sum = 0;
    for (std::size_t i = 2 * start; i < 2 * (start + 44100); ++i) {
      const double s = static_cast<std::int16_t>(Le(b, 44 + 2 * i, 2));
      sum += s * s;
    }
    rms.push_back(std::sqrt(sum / 88200));
  }
  if (rms.size() < 36) return Fail("the demo's sound is shorter than 36 s", static_cast<double>(rms.size()));
  // The last twelve seconds are the music's fade-out and the encore.
  const std::size_t n = rms.size();
  for (std::size_t s = 0; s + 12 < n; ++s) {
    if (s != 10 && s != 11 && (rms[s] < 1000 || rms[s] > 3000)) return Fail("the music is not at its level", rms[s]);
  }
  if (rms[0] < rms[2] + 200) return Fail("the voice is not heard over the title", rms[0]);
  if (std::max(rms[10], rms[11]) < 2500) return Fail("the chime is not heard", std::max(rms[10], rms[11]));
  // The encore: the CD track (louder than the music was), the MIDI tune, then a silent movie
  // of three seconds.
  if (std::max(rms[n - 9], rms[n - 8]) < 2500) return Fail("the CD track is not heard", std::max(rms[n - 9], rms[n - 8]));
  // The tune follows the track at once: the three seconds after the track's last loud one.
  std::size_t cd_end = n - 8;
  while (cd_end + 1 < n && rms[cd_end + 1] >= 2500) ++cd_end;
  if (cd_end + 4 > n) return Fail("nothing follows the CD track", static_cast<double>(cd_end));
  for (std::size_t s = cd_end + 1; s < cd_end + 4; ++s) {
    if (rms[s] < 150) return Fail("the MIDI tune is not heard", rms[s]);
  }
  double tail = 0;  // the last quarter of a second
  for (std::size_t i = 2 * (frames - 11025); i < 2 * frames; ++i) {
    const double v = static_cast<std::int16_t>(Le(b, 44 + 2 * i, 2));
    tail += v * v;
  }
  tail = std::sqrt(tail / 22050);
  if (tail > 100) return Fail("the sound has not ended at the end", tail);
  std::printf("demo-sound-check: %zu s of sound, as the demo plays it\n", rms.size());
  return 0;
}
