// MIDI through FluidSynth. Each playback has a synthesiser of its own, rendered by the mixer
// as the MIDI voice plays, so the song's clock is the audio clock: the player is driven by the
// samples rendered (sample timing), and the same under the headless host every run.
#include "sound/midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/host_names.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "sound/media_file.h"
#include "sound/mixer.h"
#include "sound/pcm.h"

namespace sound {
namespace {

constexpr int kBlock = 64;  // FluidSynth's own rendering block
// Where distributions install a General MIDI font (looked for when the program runs).
constexpr const char* kDistributionFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
};

bool IsFile(const std::string& path) {
  std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void Quiet() {
  static const bool once = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
    return true;
  }();
  (void)once;
}

std::int16_t ToSample(float v) {
  return static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0f), -32768l, 32767l));
}

// One synthesiser playing one file.
class Song final : public Generator {
 public:
  ~Song() override {
    if (m_player) delete_fluid_player(m_player);
    if (m_synth) delete_fluid_synth(m_synth);
    if (m_settings) delete_fluid_settings(m_settings);
  }
  bool Open(const std::string& path, const std::string& soundfont) {
    Quiet();
    m_settings = new_fluid_settings();
    if (!m_settings) return false;
    fluid_settings_setnum(m_settings, "synth.sample-rate", kMixRate);
    fluid_settings_setstr(m_settings, "player.timing-source", "sample");
    fluid_settings_setint(m_settings, "synth.cpu-cores", 1);
    m_synth = new_fluid_synth(m_settings);
    if (!m_synth) return false;
    if (!soundfont.empty() && fluid_synth_sfload(m_synth, soundfont.c_str(), 1) == FLUID_FAILED) {
      std::fprintf(stderr, "kobal: MIDI: the SoundFont %s cannot be read; MIDI is silent\n", soundfont.c_str());
    }
    m_player = new_fluid_player(m_synth);
    return m_player && fluid_player_add(m_player, path.c_str()) == FLUID_OK && fluid_player_play(m_player) == FLUID_OK;
  }
  std::size_t Render(std::int16_t* out, std::size_t frames) override {
    std::size_t done = 0;
    while (done < frames) {
      if (Over()) break;
      const int n = static_cast<int>(std::min<std::size_t>(kBlock, frames - done));
      // Floats, converted here: FluidSynth's own 16-bit output adds dither noise, which would
      // make silence audible as a hiss of +-1.
      float left[kBlock], right[kBlock];
      fluid_synth_write_float(m_synth, n, left, 0, 1, right, 0, 1);
      for (int i = 0; i < n; ++i) {
        out[2 * (done + i)] = ToSample(left[i]);
        out[2 * (done + i) + 1] = ToSample(right[i]);
      }
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  // The song ends at its last event (FluidSynth's player would go on while notes fade).
  bool Over() {
    if (fluid_player_get_status(m_player) != FLUID_PLAYER_PLAYING) return true;
    const int total = fluid_player_get_total_ticks(m_player);
    return total > 0 && fluid_player_get_current_tick(m_player) >= total;
  }

  fluid_settings_t* m_settings = nullptr;
  fluid_synth_t* m_synth = nullptr;
  fluid_player_t* m_player = nullptr;
};

struct MidiPlayer {
  bool open = false;            // a playback is set up (the device is open)
  bool playing = false;         // it has not ended or been closed
  std::string path;             // the file found
  std::int32_t repeat = 1;      // 1 once, n n times, 0 endlessly
  std::shared_ptr<Song> song;      // the playback's synthesiser (also held by the mixer)
  std::uint32_t rendered_at = 0;   // without an audio device: the clock up to which it ran
};
MidiPlayer s_midi;

struct SoundFontChoice {
  std::string option, setting;  // --soundfont and the per-user setting
  std::string found;            // the result of the search
  bool searched = false;
  bool reported = false;        // "no SoundFont" was said
  bool system_fonts = true;     // the distribution's fonts are looked for
};
SoundFontChoice s_font;

// Opens the stored file and plays it; a file that does not play leaves the flag at 0.
void MidiStart() {
  MidiClose();
  if (!fluid_is_midifile(s_midi.path.c_str())) {
    std::fprintf(stderr, "kobal: MIDI: %s is not a MIDI file\n", s_midi.path.c_str());
    return;
  }
  if (SoundFont().empty() && !s_font.reported) {
    s_font.reported = true;
    std::fprintf(stderr, "kobal: MIDI: no SoundFont found (--soundfont FILE, or install the timgm6mb-soundfont package); MIDI plays silently\n");
  }
  auto song = std::make_shared<Song>();
  if (!song->Open(s_midi.path, SoundFont())) {
    std::fprintf(stderr, "kobal: MIDI: %s cannot be played\n", s_midi.path.c_str());
    return;
  }
  s_midi.song = song;
  s_midi.rendered_at = platform::Active().Millis();
  MixerSetGenerator(kMidiVoice, std::move(song));
  MixerSetVolume(kMidiVoice, 0);
  MixerPlay(kMidiVoice, false);
  s_midi.open = true;
  s_midi.playing = true;
}

}  // namespace

void SetSoundFontChoices(std::string option, std::string setting, bool system_fonts) {
  s_font = {};
  s_font.system_fonts = system_fonts;
  s_font.option = std::move(option);
  s_font.setting = std::move(setting);
}

const std::string& SoundFont() {
  if (s_font.searched) return s_font.found;
  s_font.searched = true;
  if (IsFile(s_font.option)) return s_font.found = s_font.option;
  if (!s_font.option.empty()) std::fprintf(stderr, "kobal: --soundfont %s: no such file\n", s_font.option.c_str());
  if (IsFile(s_font.setting)) return s_font.found = s_font.setting;
  if (const char* env = std::getenv("SDL_SOUNDFONTS")) {
    std::string list = env;
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t colon = std::min(list.find(':', at), list.size());
      const std::string one = list.substr(at, colon - at);
      if (IsFile(one)) return s_font.found = one;
      at = colon + 1;
    }
  }
  for (const char* path : kDistributionFonts) {
    if (s_font.system_fonts && IsFile(path)) return s_font.found = path;
  }
  return s_font.found;
}

int PlayMidiFile(std::string_view sjis_name, std::int32_t count) {
  const std::string path = FindMediaFile(sjis_name);
  if (path.empty()) return 0;
  s_midi.repeat = count;
  s_midi.path = path;
  MidiStart();
  return 1;
}

void MidiClose() {
  s_midi.playing = false;
  if (!s_midi.open) return;
  s_midi.open = false;
  MixerFreeBuffer(kMidiVoice);
  s_midi.song.reset();
}

namespace {

// Without an audio device nothing pulls the synthesiser: the clock moves it on, so that the
// song ends when it would have been heard to its end.
void RunWithoutDevice() {
  const std::uint32_t now = platform::Active().Millis();
  const std::uint64_t frames = std::uint64_t{now - s_midi.rendered_at} * kMixRate / 1000;
  s_midi.rendered_at += static_cast<std::uint32_t>(frames * 1000 / kMixRate);
  std::int16_t scratch[2 * kBlock];
  for (std::uint64_t left = frames; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
    if (s_midi.song->Render(scratch, n) < n) {
      MixerStop(kMidiVoice);
      return;
    }
    left -= n;
  }
}

}  // namespace

bool MidiPlaying() { return s_midi.playing; }


void MidiPoll() {
  if (s_midi.playing && s_midi.song && !SoundOutputOpen()) RunWithoutDevice();
  if (!s_midi.playing || MixerPlaying(kMidiVoice)) return;
  MidiClose();
  if (s_midi.repeat == 1) return;
  if (s_midi.repeat != 0) --s_midi.repeat;
  MidiStart();
}

void ResetMidi() {
  MidiClose();
  s_midi = {};
}

bool RenderMidiFile(const std::string& path, const std::string& soundfont, std::vector<std::int16_t>& out) {
  Song song;
  if (!fluid_is_midifile(path.c_str()) || !song.Open(path, soundfont)) return false;
  std::int16_t block[2 * kBlock];
  for (;;) {
    const std::size_t n = song.Render(block, kBlock);
    out.insert(out.end(), block, block + 2 * n);
    if (n < kBlock) return true;
  }
}

}  // namespace sound
