// Start-up and configuration.
//
// Configuration file: GAME_DIR/<base>.cfg, found whatever the case of its name, 19 lines in
// a fixed order (title, width, height, saved and extra variable counts, main script, archive
// data/list/tag files, install-folder registry value, kanji window size, version file, work
// window size, disc-folder registry value, disc prompt caption and text, instance name).
// Each value is cut at its first control byte and every "*" becomes the executable's base
// name. Without the file the built-in values stand in.
#include "frame/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/host_names.h"
#include "base/config.h"
#include "base/error.h"
#include "base/registry.h"
#include "frame/lifecycle.h"
#include "graphics/gauge.h"
#include "graphics/transition.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/window.h"
#include "platform/desktop_folders.h"
#include "platform/folder.h"
#include "platform/host.h"
#include "platform/host_folders.h"
#include "platform/regular_file.h"
#include "platform/text_codec.h"
#include "script/calls.h"
#include "script/machine.h"
#include "script/variables.h"
#include "sound/cdda.h"
#include "sound/families.h"
#include "sound/midi.h"
#include "sound/movie.h"
#include "sound/pcm.h"
#include "system/debug_log.h"
#include "system/menus.h"
#include "text/glyphs.h"

namespace frame {
namespace {

struct Startup {
  platform::FileLock instance_lock;  // the single-instance lock, when taken
  std::string exit_command;      // program to start after the loop (Shift-JIS), or empty
  std::string exit_folder;       // its working folder, or empty (inherited)
};
Startup s_startup;

struct StartupMessages {
  std::string init_pre_failed = platform::Utf8ToSjis("初期化に失敗しました(InitPre)");
  std::string init_next_failed = platform::Utf8ToSjis("初期化に失敗しました(InitNext)");
  std::string no_memory = platform::Utf8ToSjis("メモリーが確保できません");
  std::string too_few_variables = platform::Utf8ToSjis("変数の数が少なすぎます(文字列変数が収まりません)");
  std::string kanji_window_failed = platform::Utf8ToSjis("CreateKanjiWindowに失敗しました");
  std::string exit_program_failed = platform::Utf8ToSjis(" の起動に失敗しました dir:");
};
const StartupMessages& Messages() {
  static const StartupMessages messages;
  return messages;
}

// Line lengths of the configuration reader (a longer line continues as the next value).
constexpr int kLineBuffer = 260;

std::string AbsoluteCurrentFolder() {
  const std::string here = platform::CurrentFolder();
  return here.empty() ? std::string(".") : here;
}

std::string OwnBinary() {
  const std::string binary = platform::OwnExecutable();
  return binary.empty() ? std::string("kobal") : binary;
}

// Cut at the first control byte, then "*" -> base name, bounded like the original buffers.
std::string CleanValue(std::string value, const std::string& base_name, std::size_t buffer) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (static_cast<unsigned char>(value[i]) < 0x20) {
      value.resize(i);
      break;
    }
  }
  std::string out;
  for (char c : value) {
    if (c == '*') out += base_name;
    else out += c;
  }
  if (out.size() > buffer - 1) out.resize(buffer - 1);
  return out;
}

// The configuration file's bytes: false when there is none, or it is not a plain file (a
// folder, a pipe or a device is reported on standard error and counts as no file). Opened
// without blocking, so a pipe cannot hold start-up.
bool ReadConfigurationFile(const std::string& utf8_path, std::string& text) {
  // Only the first 19 lines of at most 259 bytes each can matter.
  const platform::StartRead read = platform::ReadFileStart(utf8_path, base::kConfigLines * kLineBuffer, text);
  if (read == platform::StartRead::kNotPlain) {
    std::fprintf(stderr, "kobal: %s is not a plain file; the built-in configuration is used\n", utf8_path.c_str());
  }
  return read == platform::StartRead::kRead;
}

// The line reader: lines of at most 259 bytes; a longer line continues as the next value,
// and a value ends at its first NUL byte.
void ParseLines(std::string_view text, base::Config& config) {
  for (std::string& value : config.values) {
    const std::size_t newline = text.substr(0, kLineBuffer - 1).find('\n');
    const std::size_t take = newline == std::string_view::npos ? std::min<std::size_t>(text.size(), kLineBuffer - 1)
                                                               : newline + 1;
    const std::string_view line = text.substr(0, take);
    value = std::string(line.substr(0, line.find('\0')));
    text.remove_prefix(take);
  }
}

void CleanValues(const std::string& base_name, base::Config& config) {
  for (std::size_t i = 0; i < config.values.size(); ++i) {
    const std::size_t buffer = (i >= 5 && i <= 9) ? 260 : 256;
    config.values[i] = CleanValue(config.values[i], base_name, buffer);
  }
}

void ReadConfiguration(const std::string& base_name) {
  base::Config& config = base::MutableConfig();
  // The file is found whatever the case of its name.
  std::string text;
  if (ReadConfigurationFile(archive::HostPath(base_name + ".cfg"), text)) {
    ParseConfiguration(text, base_name, config);
  } else {
    config = base::DefaultConfig(base_name);
    CleanValues(base_name, config);
  }
}

enum class Lock { Taken, HeldElsewhere, Failed };

// The lock lives in the user's runtime folder, named after configuration line 19.
Lock TakeInstanceLock(const std::string& sjis_name) {
  std::string name = platform::SjisToUtf8(sjis_name);
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  const std::string path = platform::UserFolderPath(platform::XdgFolder::kRuntime) + "/kobal-" + name + ".lock";
  std::string why;
  switch (platform::TakeFileLock(path, s_startup.instance_lock, why)) {
    case platform::FileLockResult::kTaken: return Lock::Taken;
    case platform::FileLockResult::kHeldElsewhere: return Lock::HeldElsewhere;
    case platform::FileLockResult::kCannotCreate:
      std::fprintf(stderr, "kobal: cannot create the instance lock %s (%s); going on without it\n", path.c_str(),
                   why.c_str());
      return Lock::Failed;
    case platform::FileLockResult::kCannotTake: break;
  }
  std::fprintf(stderr, "kobal: cannot take the instance lock %s (%s); going on without it\n", path.c_str(),
               why.c_str());
  return Lock::Failed;
}

std::uint32_t Fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// A per-game folder for a game folder that cannot be written: $XDG_DATA_HOME/kobal/TITLE-HASH/.
std::string PerGameDataFolder(const std::string& game_folder) {
  const std::string data = platform::UserFolderPath(platform::XdgFolder::kData);
  std::string title = platform::SjisToUtf8(base::GetConfig().title());
  for (char& c : title) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", Fnv1a(game_folder));
  const std::string root = data + "/kobal";
  const std::string folder = root + "/" + title + "-" + hash;
  platform::MakeFolder(data);
  platform::MakeFolder(root);
  platform::MakeFolder(folder);
  return folder + "/";
}

std::int64_t ParseCount(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

bool AllocateVariableMemory() {
  const base::Config& config = base::GetConfig();
  const std::int64_t saved = ParseCount(config.saved_count()), extra = ParseCount(config.extra_count());
  // String variables occupy entries 7000-72535; smaller counts would put them outside.
  if (script::kSavedBase + saved + extra < script::kStringAreaEnd || saved < 0 || extra < 0) {
    base::ErrorBox(Messages().too_few_variables, platform::box::kIconExclamation);
    return false;
  }
  while (!script::AllocateVariables(saved, extra)) {
    if (base::ErrorBox(Messages().no_memory, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
        platform::box::kAnswerCancel) {
      return false;
    }
  }
  return true;
}

// A "key=value" line of the per-user settings file beside the registry file (settings); empty
// when the file or the key is not there.
std::string UserSetting(std::string_view key) {
  std::string path = base::RegistryFilePath();
  path.replace(path.rfind('/') + 1, std::string::npos, "settings");
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
      return line.substr(key.size() + 1);
    }
  }
  return {};
}

void ChooseFolders(const Options& options) {
  const base::Config& config = base::GetConfig();
  std::string value;
  if (!config.install_value().empty() && base::RegistryRead(config.install_value(), value)) {
    archive::SetInstallFolder(value);
  }
  if (!config.disc_value().empty() && base::RegistryRead(config.disc_value(), value)) archive::SetDiscFolder(value);
  if (!options.save_dir.empty()) archive::SetInstallFolder(platform::Utf8ToSjis(options.save_dir));
  std::string why;
  const bool read_only = !platform::FolderWritable(".", why);
  if (archive::GetFolders().install.empty() && read_only) {
    archive::SetInstallFolder(platform::Utf8ToSjis(PerGameDataFolder(AbsoluteCurrentFolder())));
  }
  // What the game makes in a game folder it cannot write goes into the install folder, at the
  // same place, and is read back from there.
  if (read_only && !archive::GetFolders().install.empty()) {
    archive::SetWriteOverlay(AbsoluteCurrentFolder(), platform::SjisToUtf8(archive::GetFolders().install));
  }
  // From here on the scripts' file names stay inside these folders.
  archive::SetConfinement(!options.allow_outside_files);
  if (options.verbose) {
    auto show = [](const char* what, const std::string& sjis) {
      std::fprintf(stderr, "kobal: %-15s %s\n", what, sjis.empty() ? "(none)" : platform::SjisToUtf8(sjis).c_str());
    };
    show("program folder", archive::GetFolders().program);
    show("install folder", archive::GetFolders().install);
    show("disc folder", archive::GetFolders().disc);
    show("executable", archive::GetFolders().exe_path);
    std::fprintf(stderr, "kobal: %-15s %s\n", "registry file", base::RegistryFilePath().c_str());
  }
}

}  // namespace

void ParseConfiguration(std::string_view text, const std::string& sjis_base, base::Config& config) {
  ParseLines(text, config);
  CleanValues(sjis_base, config);
}

InitResult InitPre(const Options& options) {
  s_startup.exit_command.clear();
  s_startup.exit_folder.clear();
  sys::SetDebugEcho(options.verbose);
  sys::ResetMenus();
  // The game's own executable stands in for the original's: its name and appended archive.
  const std::string game_folder = AbsoluteCurrentFolder();
  const std::string own_exe = archive::FindGameExecutable(game_folder, options.name);
  const std::string exe_path = own_exe.empty() ? OwnBinary() : own_exe;
  const std::string exe_name = exe_path.substr(exe_path.rfind('/') + 1);
  const std::string base_name = own_exe.empty() ? options.name : exe_name.substr(0, exe_name.find('.'));
  archive::SetExecutable(platform::Utf8ToSjis(exe_path), platform::Utf8ToSjis(base_name));
  archive::SetProgramFolder(platform::Utf8ToSjis(game_folder + "/"));
  // "C:\" stays the game folder when a script moves the current folder.
  archive::SetDriveRoot(game_folder);

  ReadConfiguration(platform::Utf8ToSjis(base_name));
  script::SetMainScriptName(base::GetConfig().main_script());
  const std::string& instance = base::GetConfig().instance_name();
  // Only another instance holding the lock ends start-up; a lock that cannot be made at all
  // (a name too long for a file, no runtime folder) was reported and is done without.
  if (!instance.empty() && TakeInstanceLock(instance) == Lock::HeldElsewhere) return InitResult::QuietExit;

  // Each module's start state, then the reset before a run.
  graphics::InitWindows(base::ConfiguredSize(base::GetConfig().width(), 800),
                        base::ConfiguredSize(base::GetConfig().height(), 600));
  graphics::ResetScreen();
  graphics::BuildTransitionTables();
  graphics::GaugeInit();
  text::InitGlyphs(1632, 1204);
  sound::ResetSound(options.no_sound);
  sound::ResetCd();
  sound::SetCdOptions(options.cd_dir, options.verbose);
  sound::ResetMidi();
  sound::ResetFamilies();
  sound::ResetMovies();
  sound::SetSoundFontChoices(options.soundfont, UserSetting("soundfont"));
  base::StateReset();
  RuntimeReset();
  return InitResult::Ok;
}

bool InitNext(const Options& options) {
  // The steps run in this order; a module adds its step in its place.
  sound::OpenSoundOutput();
  if (!AllocateVariableMemory()) return false;  // VariableMemory and the system variables
  for (int level = 0; level < script::kImageLevels; ++level) script::ReleaseLevel(level);
  ChooseFolders(options);                             // the install and disc folders
  if (!archive::OpenStartupArchive()) return false;  // by configuration lines 7, 8 and 9
  // The main script into level 0, then the script calls and the state stack.
  script::SetCurrentLevel(0);
  if (!script::LoadScriptImage(script::MainScriptName(), 0)) return false;
  script::SetIp(0);
  script::ResetScriptCalls();
  graphics::CreatePalette();
  while (!text::CreateKanjiWindow(base::ConfiguredSize(base::GetConfig().values[10], 1632),
                                  base::ConfiguredSize(base::GetConfig().values[11], 1204))) {
    if (base::ErrorBox(Messages().kanji_window_failed, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
        platform::box::kAnswerCancel) {
      return false;
    }
  }
  if (!graphics::CreateScreenPicture()) return false;
  return graphics::CreateWorkWindows(base::ConfiguredSize(base::GetConfig().work_width(), 1632),
                                     base::ConfiguredSize(base::GetConfig().work_height(), 1204), 8);
}

void SetExitProgram(std::string_view command_line, std::string_view folder) {
  s_startup.exit_command = std::string(command_line);
  s_startup.exit_folder = std::string(folder);
}

void StartExitProgram() {
  if (s_startup.exit_command.empty()) return;
  platform::Host& host = platform::Active();
  while (!host.StartProcess(platform::SjisToUtf8(s_startup.exit_command), platform::SjisToUtf8(s_startup.exit_folder))) {
    const std::string text = s_startup.exit_command + Messages().exit_program_failed + s_startup.exit_folder;
    if (base::MessageBox(text, base::GetConfig().title(),
                         platform::box::kIconExclamation | platform::box::kRetryCancel) == platform::box::kAnswerCancel) {
      break;
    }
  }
}

void ReleaseInstanceLock() {
  platform::ReleaseFileLock(s_startup.instance_lock);
}

bool ReplaceInstanceLock(std::string_view sjis_name, bool& existed) {
  ReleaseInstanceLock();
  const Lock result = TakeInstanceLock(std::string(sjis_name));
  existed = result == Lock::HeldElsewhere;
  return result == Lock::Taken;
}

void ResetStartup() {
  ReleaseInstanceLock();
  s_startup = {};
}

}  // namespace frame
