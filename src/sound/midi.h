// MIDI files played by FluidSynth, rendered into the MIDI voice of our mixer as it plays.
//
// The SoundFont is the first of: --soundfont FILE, the "soundfont" line of the per-user
// settings, the SDL_SOUNDFONTS environment variable (the first of its ':'-separated files
// that exists), the distribution's General MIDI font. Without one, MIDI plays as a silent
// device (its timing, the playing flag and its repeats as usual), and standard error says
// once what to install.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sound {

// `option` from the command line, `setting` from the per-user settings (UTF-8, may be empty);
// `system_fonts` false leaves the distribution's fonts out (tests of the silent device).
void SetSoundFontChoices(std::string option, std::string setting, bool system_fonts = true);
// The SoundFont MIDI plays with (empty: none), searched once.
const std::string& SoundFont();

// Finds the file (FindMediaFile) and plays it `count` times (0: endlessly); 1 when the file
// was found (whether or not it plays), 0 when it was not.
int PlayMidiFile(std::string_view sjis_name, std::int32_t count);
void MidiClose();
bool MidiPlaying();

// Once a tick: the end of a playback is its notification.
void MidiPoll();
void ResetMidi();

// Renders a MIDI file with FluidSynth alone, without the mixer: 44 100 Hz 16-bit stereo until
// the song's last event (tests compare the mixer's output with it). False when it does not play.
bool RenderMidiFile(const std::string& utf8_path, const std::string& utf8_soundfont, std::vector<std::int16_t>& out);

}  // namespace sound
