// Process entry: the command line, the host, start-up and the loop of ticks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/scripted_input.h"
#include "platform/host.h"

namespace frame {

struct Options {
  std::string game_dir = ".";        // the game's folder (the original's program folder)
  bool game_dir_given = false;       // GAME_DIR was on the command line
  std::string demo_dir;              // the bundled demo game, played when no game is found
  std::string name = "KOBAL";        // base name of the configuration file and executable
  bool headless = false;             // no window, no audio device, a virtual clock
  std::vector<int> answers;          // headless answers for successive boxes
  std::uint64_t max_ticks = 0;       // stop after this many ticks (0: no limit)
  bool no_sound = false;             // no sound output (also a switch with D, S, N in a row)
  bool verbose = false;              // print the folders in use at start-up
  std::string save_dir;              // the install folder, where scripts' files are written
  std::string screenshot_at_exit;    // PNG written from window 0's frame at exit
  std::string font_gothic;           // font file standing for the gothic face (UTF-8 path)
  std::string font_mincho;           // font file standing for the mincho face
  std::vector<ScriptedEvent> input;  // headless: events delivered at given ticks (--input)
  std::string audio_out;             // headless: WAVE file of everything the mixer produced
  bool allow_outside_files = false;  // script file names may lead outside the game's folders
  std::string cd_dir;                // the folder of ripped CD tracks, looked in first
  std::string soundfont;             // the SoundFont MIDI plays with
};

enum ExitStatus : int { kExitOk = 0, kExitStartFailed = 1, kExitUsage = 2, kExitTickLimit = 3 };

// Parses the command line; on a usage error prints one line and returns kExitUsage, for
// --help and --version prints them and returns kExitOk; otherwise returns -1.
int ParseOptions(int argc, char** argv, Options& out);

// Routes one host event (window messages) to the engine; the loop calls it between ticks.
void HandleHostEvent(const platform::Event& event);

// Whether the program is the active application (it has the input focus).
bool ProgramActive();
void SetProgramActive(bool active);

// Makes the host once the configuration is known (the window's title and size).
using HostFactory = std::unique_ptr<platform::Host> (*)(const platform::HostOptions&);

// Runs the program to its end and returns the exit status.
int Run(const Options& options, HostFactory make_host);

}  // namespace frame
