#include "frame/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "archive/host_names.h"
#include "base/config.h"
#include "base/error.h"
#include "base/registry.h"
#include "frame/input.h"
#include "frame/lifecycle.h"
#include "frame/startup.h"
#include "frame/tick.h"
#include "graphics/screen.h"
#include "platform/folder.h"
#include "platform/font.h"
#include "platform/host.h"
#include "platform/host_folders.h"
#include "platform/screenshot.h"
#include "platform/text_codec.h"
#include "script/calls.h"
#include "sound/movie.h"
#include "script/machine.h"
#include "script/variables.h"
#include "system/status.h"

namespace frame {
namespace {

constexpr const char* kUsage =
    "usage: kobal [OPTIONS] [GAME_DIR]\n"
    "Plays the game in GAME_DIR (default: the current folder).\n"
    "\n"
    "  --headless         no window and no audio device; a virtual clock\n"
    "  --answer LIST      headless: answers for successive message boxes\n"
    "                     (comma-separated: ok, cancel, retry, yes, no)\n"
    "  --input FILE       headless: keys, mouse and window events to deliver, one a line,\n"
    "                     \"<tick> <event> [args]\" (key, move, button, wheel, close, command, focus)\n"
    "  --audio-out FILE.wav\n"
    "                     headless: write everything the mixer produced, in virtual time,\n"
    "                     as 44 100 Hz 16-bit stereo, when the program ends\n"
    "  --max-ticks N      stop after N timer ticks (exit status 3)\n"
    "  --name NAME        base name of the configuration file (default KOBAL)\n"
    "  --no-sound         no sound output\n"
    "  --save-dir DIR     write the game's files into DIR (made if missing)\n"
    "  --allow-outside-files\n"
    "                     let the game's scripts name files outside its folders\n"
    "  --screenshot-at-exit FILE.png\n"
    "                     write the screen to FILE.png when the program ends\n"
    "  --cd-dir DIR       the folder of the ripped CD tracks (track02.flac, …)\n"
    "  --soundfont FILE   the SoundFont MIDI plays with (else the settings' soundfont=,\n"
    "                     $SDL_SOUNDFONTS, the system's General MIDI font)\n"
    "  --font-gothic FILE font file for the gothic face (default: found through fontconfig)\n"
    "  --font-mincho FILE font file for the mincho face\n"
    "  -v, --verbose      print the folders in use and where each CD track was found\n"
    "  --help, --version\n"
    "\n"
    "Keys of the window: Print Screen saves a screenshot into the pictures folder, Alt+Enter\n"
    "switches full screen; every other key (F1-F16 included) goes to the game.\n"
    "\n"
    "Exit status: 0 orderly stop, 1 start-up failed, 2 usage, 3 tick limit.\n"
    "\n"
    "Files the game writes under a plain name (saves, settings: a name without a folder part)\n"
    "go to the install folder: --save-dir DIR when given, else the folder the registry file\n"
    "names for the game, else the game folder itself; a game folder that cannot be written\n"
    "gets a folder of its own under $XDG_DATA_HOME/kobal/ (TITLE-HASH), which is then read\n"
    "before the game folder. A name with a folder part is written where it leads from the game\n"
    "folder. Names that lead outside the game, install and disc folders are refused.\n";

bool ParseAnswers(std::string_view list, std::vector<int>& out) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    if (word == "ok") out.push_back(platform::box::kAnswerOk);
    else if (word == "cancel") out.push_back(platform::box::kAnswerCancel);
    else if (word == "retry") out.push_back(platform::box::kAnswerRetry);
    else if (word == "yes") out.push_back(platform::box::kAnswerYes);
    else if (word == "no") out.push_back(platform::box::kAnswerNo);
    else return false;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return true;
}

// A switch word with the letters D, S, N in a row (any case) turns sound off.
bool IsNoSoundSwitch(std::string_view word) {
  if (word.empty() || (word[0] != '-' && word[0] != '/')) return false;
  for (std::size_t i = 0; i + 3 <= word.size(); ++i) {
    auto up = [&](std::size_t k) { return static_cast<char>(word[i + k] & ~0x20); };
    if (up(0) == 'D' && up(1) == 'S' && up(2) == 'N') return true;
  }
  return false;
}

bool ParseCount(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  if (!text || !*text || *text == '-') return false;
  out = std::strtoull(text, &end, 10);
  return *end == 0;
}

int UsageError(const char* what, const char* arg) {
  std::fprintf(stderr, "kobal: %s%s%s (try --help)\n", what, arg ? ": " : "", arg ? arg : "");
  return kExitUsage;
}

}  // namespace

int ParseOptions(int argc, char** argv, Options& out) {
  bool have_dir = false, input_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::printf("Registry file (one VALUE-PATH=DATA a line): %s\n", base::RegistryFilePath().c_str());
      return kExitOk;
    } else if (a == "--version") {
      std::printf("kobal %s\n", KOBAL_VERSION);
      return kExitOk;
    } else if (a == "--headless") {
      out.headless = true;
    } else if (a == "--answer") {
      const char* list = value();
      if (!list || !ParseAnswers(list, out.answers)) return UsageError("bad --answer list", list);
    } else if (a == "--max-ticks") {
      const char* n = value();
      if (!ParseCount(n, out.max_ticks)) return UsageError("bad --max-ticks value", n);
    } else if (a == "--name") {
      const char* n = value();
      if (!n || !*n) return UsageError("--name needs a value", nullptr);
      out.name = n;
    } else if (a == "--save-dir") {
      const char* d = value();
      if (!d || !*d) return UsageError("--save-dir needs a folder", nullptr);
      out.save_dir = d;
    } else if (a == "--screenshot-at-exit") {
      const char* f = value();
      if (!f || !*f) return UsageError("--screenshot-at-exit needs a file name", nullptr);
      out.screenshot_at_exit = f;
    } else if (a == "--input") {
      const char* f = value();
      if (!f || !*f) return UsageError("--input needs a file", nullptr);
      std::string error;
      if (!ReadScriptedInput(f, out.input, error)) return UsageError("bad --input file", error.c_str());
      input_given = true;
    } else if (a == "--font-gothic" || a == "--font-mincho") {
      const char* f = value();
      if (!f || !*f) return UsageError(a == "--font-gothic" ? "--font-gothic needs a file" : "--font-mincho needs a file", nullptr);
      (a == "--font-gothic" ? out.font_gothic : out.font_mincho) = f;
    } else if (a == "--audio-out") {
      const char* f = value();
      if (!f || !*f) return UsageError("--audio-out needs a file name", nullptr);
      out.audio_out = f;
    } else if (a == "--cd-dir") {
      const char* d = value();
      if (!d || !*d) return UsageError("--cd-dir needs a folder", nullptr);
      // Taken where kobal was started, before it moves into the game's folder.
      std::error_code ec;
      const std::filesystem::path absolute = std::filesystem::absolute(d, ec);
      out.cd_dir = ec ? std::string(d) : absolute.string();
    } else if (a == "--soundfont") {
      const char* f = value();
      if (!f || !*f) return UsageError("--soundfont needs a file name", nullptr);
      std::error_code ec;
      const std::filesystem::path absolute = std::filesystem::absolute(f, ec);
      out.soundfont = ec ? std::string(f) : absolute.string();
    } else if (a == "--allow-outside-files") {
      out.allow_outside_files = true;
    } else if (a == "--no-sound") {
      out.no_sound = true;
    } else if (a == "-v" || a == "--verbose") {
      out.verbose = true;
    } else if (IsNoSoundSwitch(a) && a.rfind("--", 0) != 0) {
      out.no_sound = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option", argv[i]);
    } else if (have_dir) {
      return UsageError("more than one game folder", argv[i]);
    } else {
      out.game_dir = argv[i];
      out.game_dir_given = have_dir = true;
    }
  }
  if (input_given && !out.headless) return UsageError("--input works with --headless", nullptr);
  if (!out.audio_out.empty() && !out.headless) return UsageError("--audio-out needs --headless", nullptr);
  return -1;
}

namespace {

// A second close request this soon after the first, while the script ignores them, offers
// the player a way out.
constexpr std::uint32_t kCloseEscapeMs = 3000;

struct Loop {
  bool close_pending = false;        // a close request reached the script and is unanswered
  std::uint32_t close_clock = 0;     // when it came
  bool active = true;                // the program has the input focus
  std::uint32_t activations = 0;     // focus gained, counted
  std::uint32_t deactivations = 0;   // focus lost, counted
};
Loop s_loop;

// The close button and the caption's maximise reach the script as menu commands.
constexpr std::uint32_t kCloseCommand = 0xFFFE;
constexpr std::uint32_t kMaximiseCommand = 0xFFFD;

void OnCloseRequest(platform::Host& host) {
  const std::uint32_t now = host.Millis();
  if (s_loop.close_pending && now - s_loop.close_clock < kCloseEscapeMs) {
    s_loop.close_pending = false;
    if (base::MessageBox("Quit?", base::GetConfig().title(), platform::box::kYesNo | 0x20) ==
        platform::box::kAnswerYes) {
      base::StopProgram();
    }
    return;
  }
  s_loop.close_pending = true;
  s_loop.close_clock = now;
  script::MenuCommandEvent(kCloseCommand);
}

void RouteEvent(platform::Host& host, const platform::Event& event) {
  switch (event.kind) {
    case platform::EventKind::CloseRequest:
      if (event.display == 0) OnCloseRequest(host);
      break;
    case platform::EventKind::Destroyed:
      // The window went away under us: the close reaches the script, then the program stops.
      script::MenuCommandEvent(kCloseCommand);
      base::StopProgram();
      break;
    case platform::EventKind::FullscreenKey:
      if (event.display == 0) graphics::ToggleFullscreenByKey();
      break;
    case platform::EventKind::Maximise:
      if (event.display == 0) script::MenuCommandEvent(kMaximiseCommand);
      break;
    // The display mode is never changed (full screen is a desktop window), so losing the
    // focus leaves full screen as it is; the host repaints its windows from their frames.
    case platform::EventKind::Activate:
      if (!sys::ActivationHandling()) break;
      // The click that brought the program to the front is not the game's.
      base::WaitForRelease({1, 2, 4});
      ++s_loop.activations;
      s_loop.active = true;
      break;
    case platform::EventKind::Deactivate:
      if (!sys::ActivationHandling()) break;
      ++s_loop.deactivations;
      s_loop.active = false;
      break;
    default:
      RouteInputEvent(event);
      break;
  }
}

int StartFailed(const std::string& sjis_text, const std::string& sjis_caption) {
  base::MessageBox(sjis_text, sjis_caption, platform::box::kIconExclamation);
  CleanUp();
  platform::SetActive(nullptr);
  return kExitStartFailed;
}

// A start-up failure before the game's window exists: one line on standard error and, on a
// desktop, the same text in a box of its own (a program started from a menu has no terminal).
int EarlyFailure(const Options& options, HostFactory make_host, const std::string& utf8_text) {
  std::fprintf(stderr, "kobal: %s\n", utf8_text.c_str());
  if (!options.headless) {
    platform::HostOptions box_only;
    box_only.title = "kobal";
    box_only.main_window = false;
    if (std::unique_ptr<platform::Host> host = make_host(box_only)) {
      host->AskBox(utf8_text, "kobal", platform::box::kIconExclamation);
    }
  }
  return kExitStartFailed;
}

std::unique_ptr<platform::Host> MakeHost(const Options& options, HostFactory make_host) {
  const base::Config& config = base::GetConfig();
  platform::HostOptions host_options;
  host_options.title = platform::SjisToUtf8(config.title());
  host_options.width = base::ConfiguredSize(config.width(), 800);
  host_options.height = base::ConfiguredSize(config.height(), 600);
  host_options.answers = options.answers;
  host_options.record_audio = !options.audio_out.empty();
  return make_host(host_options);
}

// Paths on the command line name places as seen from the folder kobal was started in; the
// game's folder becomes the working folder later.
std::string FromStartFolder(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const std::string here = platform::CurrentFolder();
  if (here.empty()) return path;
  return here + "/" + path;
}

// The save folder is made with the folders on its way; when it cannot be, the player is told
// why and the program does not start (it could keep nothing).
bool MakeSaveFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "kobal: cannot make the save folder %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "kobal: the save folder %s is not a folder\n", folder.c_str());
    return false;
  }
  if (std::string why; !platform::FolderWritable(folder, why)) {
    std::fprintf(stderr, "kobal: the save folder %s cannot be written: %s\n", folder.c_str(), why.c_str());
    return false;
  }
  return true;
}

// A game folder holds the configuration file, or without one the files the built-in values
// name: the main script, the archive, the game's executable. Looks in the current folder.
bool LooksLikeAGame(const std::string& name) {
  const base::Config defaults = base::DefaultConfig(platform::Utf8ToSjis(name));
  for (const std::string& file : {platform::Utf8ToSjis(name + ".cfg"), defaults.main_script(), defaults.archive_data()}) {
    if (archive::HostFileExists(file)) return true;
  }
  return !archive::FindGameExecutable(".", name).empty();
}

// ASCII letters compare without regard to case; every other byte as it is.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// GAME_DIR may name the game's executable or configuration file: its folder is the game's.
// Returns false, with the reason in `why`, for another file.
bool GameFolderOfFile(std::string& path, const std::string& name, std::string& why) {
  if (!platform::IsPlainFile(path)) return true;
  const std::size_t slash = path.rfind('/');
  const std::string_view file = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!SameNameIgnoringCase(file, name + ".EXE") && !SameNameIgnoringCase(file, name + ".cfg")) {
    why = path + " is a file; give the game folder, or its " + name + ".EXE or " + name +
          ".cfg (--name for another name)";
    return false;
  }
  path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return true;
}

std::string GameFolderExplanation(std::string folder, const std::string& name) {
  if (folder == ".") {
    if (std::string here = platform::CurrentFolder(); !here.empty()) folder = here;
  }
  return folder + " is not a game folder: a game folder holds " + name +
         ".cfg, or the game's main script (INIT.SO4) and its archive (" + name + ".DAT, .LST, .TAG)";
}

}  // namespace

bool ProgramActive() { return s_loop.active; }
void SetProgramActive(bool active) { s_loop.active = active; }

void HandleHostEvent(const platform::Event& event) { RouteEvent(platform::Active(), event); }

int Run(const Options& given, HostFactory make_host) {
  Options options = given;
  if (!options.game_dir_given && !options.demo_dir.empty() && !LooksLikeAGame(options.name)) {
    options.game_dir = options.demo_dir;
    options.name = Options().name;  // the demo's own files, whatever --name said
  }
  if (std::string why; !GameFolderOfFile(options.game_dir, options.name, why)) {
    return EarlyFailure(options, make_host, why);
  }
  options.screenshot_at_exit = FromStartFolder(options.screenshot_at_exit);
  options.save_dir = FromStartFolder(options.save_dir);
  platform::SetFontFiles(FromStartFolder(options.font_gothic), FromStartFolder(options.font_mincho));
  options.audio_out = FromStartFolder(options.audio_out);
  if (!options.save_dir.empty() && !MakeSaveFolder(options.save_dir)) return kExitStartFailed;
  if (std::string why; !platform::ChangeFolder(options.game_dir, why)) {
    return EarlyFailure(options, make_host, "cannot enter the game folder " + options.game_dir + ": " + why);
  }
  if (!LooksLikeAGame(options.name)) {
    return EarlyFailure(options, make_host, GameFolderExplanation(options.game_dir, options.name));
  }
  s_loop = {};
  const InitResult pre = InitPre(options);
  if (pre == InitResult::QuietExit) {
    CleanUp();
    return kExitOk;
  }
  std::unique_ptr<platform::Host> host = MakeHost(options, make_host);
  if (!host) {
    std::fprintf(stderr, "kobal: no display could be opened for the window; use --headless to play without one\n");
    CleanUp();
    return kExitStartFailed;
  }
  platform::SetActive(host.get());
  if (pre == InitResult::Failed) return StartFailed(platform::Utf8ToSjis("初期化に失敗しました(InitPre)"), "zemra");
  if (!InitNext(options)) {
    return StartFailed(platform::Utf8ToSjis("初期化に失敗しました(InitNext)"), base::GetConfig().title());
  }

  std::uint64_t ticks = 0;
  std::size_t next_input = 0;  // the first scripted event not yet delivered
  int status = kExitOk;
  std::uint32_t next_tick = host->Millis() + kTickMs;
  while (!base::StopRequested()) {
    platform::Event event;
    while (!base::StopRequested() && platform::NextEvent(*host, event)) HandleHostEvent(event);
    if (base::StopRequested()) break;
    if (static_cast<std::int32_t>(host->Millis() - next_tick) < 0) {
      // A playing movie's frames are shown at their own times between ticks.
      std::uint32_t wake = next_tick, frame_due = 0;
      if (sound::MovieNextFrameDue(frame_due) && static_cast<std::int32_t>(frame_due - wake) < 0) wake = frame_due;
      host->WaitUntil(wake);
      sound::MoviePoll();
      continue;
    }
    // A late tick is not made up for: the timer delivers at most one pending tick.
    next_tick += kTickMs;
    if (static_cast<std::int32_t>(host->Millis() - next_tick) >= 0) next_tick = host->Millis() + kTickMs;
    DeliverScriptedInput(options.input, next_input, ticks);
    if (base::StopRequested()) break;
    TimerTick();
    ++ticks;
    if (options.max_ticks != 0 && ticks >= options.max_ticks && !base::StopRequested()) {
      status = kExitTickLimit;
      break;
    }
  }
  if (!options.screenshot_at_exit.empty() && !platform::SaveScreenshot(*host, 0, options.screenshot_at_exit)) {
    std::fprintf(stderr, "kobal: cannot write %s\n", options.screenshot_at_exit.c_str());
  }
  CleanUp();
  if (!options.audio_out.empty() && !platform::HeadlessSaveAudio(*host, options.audio_out)) {
    std::fprintf(stderr, "kobal: cannot write %s\n", options.audio_out.c_str());
  }
  StartExitProgram();
  platform::SetActive(nullptr);
  return status;
}

}  // namespace frame
