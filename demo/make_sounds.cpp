// demo-sounds: synthesises the demo game's sounds into a folder, as 16-bit WAVE files.
//
// | file       | kind                                   | becomes                            |
// |------------|----------------------------------------|------------------------------------|
// | music.wav  | 44 100 Hz stereo, an 8 s seamless loop | MUSIC.OGG (kobal-snd ogg)          |
// | VOICE.WAV  | 22 050 Hz mono, vowel-like syllables   | itself                             |
// | chime.wav  | 22 050 Hz mono, a bell                 | CHIME.ADP (kobal-snd encode, 4)    |
// | track02.wav| 44 100 Hz stereo, a 3 s tune            | cd/Track02.ogg, a ripped CD track  |
// | TUNE.MID   | a standard MIDI file, 3 s for piano    | itself (played through FluidSynth) |
// | OPENING.AVI| 3 s of 320 x 240 MPEG-1 at 25 frames/s | itself (a movie without sound)     |
//
// Every note's envelope starts and ends at zero, so the loop has no click at its seam.
//
// usage: demo-sounds FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/encode.h"
#include "sound/movie_decode.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void PutU32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& o, std::uint16_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}

bool WriteWave(const std::string& path, const std::vector<double>& samples, int channels, std::uint32_t rate) {
  std::vector<std::uint8_t> o;
  const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
  o.insert(o.end(), {'R', 'I', 'F', 'F'});
  PutU32(o, bytes + 36);
  o.insert(o.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(o, 16);
  PutU16(o, 1);
  PutU16(o, static_cast<std::uint16_t>(channels));
  PutU32(o, rate);
  PutU32(o, rate * 2 * static_cast<std::uint32_t>(channels));
  PutU16(o, static_cast<std::uint16_t>(2 * channels));
  PutU16(o, 16);
  o.insert(o.end(), {'d', 'a', 't', 'a'});
  PutU32(o, bytes);
  for (double s : samples) {
    const double c = s > 1 ? 1 : s < -1 ? -1 : s;
    PutU16(o, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767))));
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(o.data(), 1, o.size(), f) == o.size();
  return std::fclose(f) == 0 && ok;
}

double Note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Four bars of two seconds (C, A minor, F, G): a soft pad and an arpeggio of plucked notes,
// the arpeggio panned from side to side.
std::vector<double> Music() {
  constexpr std::uint32_t rate = 44100;
  constexpr double bar = 2.0, step = 0.25;
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const std::size_t frames = static_cast<std::size_t>(4 * bar * rate);
  std::vector<double> out(2 * frames, 0.0);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const int b = static_cast<int>(t / bar);
    const double in_bar = t - b * bar;
    double pad = 0;
    for (int n : chords[b]) pad += std::sin(2 * kPi * Note(n - 12) * t);
    pad *= 0.06 * std::sin(kPi * in_bar / bar);
    const int s = static_cast<int>(in_bar / step);
    const double in_step = in_bar - s * step;
    const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    const double f = Note(chords[b][pattern[s]] + 12);
    const double x = in_step / step;
    const double env = std::sin(kPi * std::min(1.0, x * 20) / 2) * (1 - x) * (1 - x);
    const double pluck = 0.25 * env * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t));
    const double pan = 0.5 + 0.4 * std::sin(2 * kPi * t / (4 * bar));
    out[2 * i] = pad + pluck * (1 - pan);
    out[2 * i + 1] = pad + pluck * pan;
  }
  return out;
}

// Syllables of a pulse voice shaped by two formants that move from vowel to vowel.
std::vector<double> Voice() {
  constexpr std::uint32_t rate = 22050;
  const double formants[][2] = {{730, 1090}, {270, 2290}, {570, 840}, {300, 870}, {530, 1840}, {660, 1700}};
  constexpr double syllable = 0.2, gap = 0.06;
  std::vector<double> out;
  double phase = 0;
  for (int k = 0; k < 6; ++k) {
    const std::size_t n = static_cast<std::size_t>(syllable * rate);
    for (std::size_t i = 0; i < n; ++i) {
      const double x = static_cast<double>(i) / static_cast<double>(n);
      const double f0 = 190 + 30 * std::sin(kPi * x) - 8 * k;
      phase += 2 * kPi * f0 / rate;
      double s = 0;
      for (int h = 1; h * f0 < 4000; ++h) {
        double weight = 0;
        for (double fm : formants[k]) weight += 1.0 / (1 + std::pow((h * f0 - fm) / 120, 2));
        s += weight * std::sin(h * phase) / std::sqrt(h);
      }
      out.push_back(0.18 * s * std::sin(kPi * x));
    }
    out.insert(out.end(), static_cast<std::size_t>(gap * rate), 0.0);
  }
  return out;
}

std::vector<double> Chime() {
  constexpr std::uint32_t rate = 22050;
  const std::size_t n = rate;
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double end = 1 - static_cast<double>(i) / static_cast<double>(n);
    out[i] = end * (0.35 * std::exp(-3 * t) * std::sin(2 * kPi * 880 * t) +
                    0.2 * std::exp(-5 * t) * std::sin(2 * kPi * 2430 * t) +
                    0.1 * std::exp(-8 * t) * std::sin(2 * kPi * 4750 * t)) *
             std::min(1.0, t * 400);
  }
  return out;
}

// A rising tune of plucked notes over a low drone, as a CD track would hold it.
std::vector<double> Track() {
  const int notes[] = {67, 71, 74, 79, 76, 72, 74, 67};
  const std::size_t frames = 3 * 44100;
  std::vector<double> out(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100;
    const std::size_t k = std::min<std::size_t>(7, static_cast<std::size_t>(t / 0.375));
    const double u = t - 0.375 * static_cast<double>(k);
    const double pluck = 0.3 * std::exp(-6 * u) * std::sin(2 * kPi * Note(notes[k]) * t) * std::min(1.0, u * 300);
    const double drone = 0.1 * std::sin(2 * kPi * Note(43) * t) * std::min({1.0, t * 4, (3 - t) * 4});
    out[2 * i] = pluck * 0.8 + drone;
    out[2 * i + 1] = pluck + drone * 0.8;
  }
  return out;
}

// The same kind of tune for the MIDI synthesiser: melody and bass, 120 beats a minute.
std::vector<std::uint8_t> Tune() {
  const std::int16_t programs[] = {0, 32};
  std::vector<sound::MidiNote> notes;
  const std::uint8_t melody[] = {72, 76, 79, 84, 83, 79, 77, 74, 72, 76, 79, 72};
  for (std::uint32_t k = 0; k < 12; ++k) notes.push_back({k * 240, 220, 0, melody[k], 100});
  const std::uint8_t bass[] = {48, 53, 55, 48};
  for (std::uint32_t k = 0; k < 4; ++k) notes.push_back({k * 720, 700, 1, bass[k], 90});
  return sound::MakeMidi(500000, programs, notes);
}

// A movie frame: a sky whose colour turns, and a sun that rises across it.
void MovieFrame(int i, std::vector<std::uint8_t>& bgr, std::int32_t w, std::int32_t h) {
  const double t = i / 75.0;
  const double sx = w * (0.15 + 0.7 * t), sy = h * (0.8 - 0.5 * std::sin(kPi * t));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * w + x) * 3];
      const double d = std::hypot(x - sx, y - sy);
      const double v = static_cast<double>(y) / h;
      p[0] = static_cast<std::uint8_t>(200 - 120 * v * t);
      p[1] = static_cast<std::uint8_t>(60 + 100 * (1 - v) * (1 - t) + 40 * t);
      p[2] = static_cast<std::uint8_t>(30 + 180 * t * v);
      if (d < 24) p[0] = 40, p[1] = 200, p[2] = 255;
    }
  }
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: demo-sounds FOLDER\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = WriteWave(dir + "/music.wav", Music(), 2, 44100) && WriteWave(dir + "/VOICE.WAV", Voice(), 1, 22050) &&
                  WriteWave(dir + "/chime.wav", Chime(), 1, 22050) && WriteWave(dir + "/track02.wav", Track(), 2, 44100) &&
                  WriteBytes(dir + "/TUNE.MID", Tune()) &&
                  sound::EncodeMovie(dir + "/OPENING.AVI", 320, 240, 25, 75, &MovieFrame, {});
  if (!ok) std::fprintf(stderr, "demo-sounds: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
