// Registry, win.ini, programs, the desktop's shell services, shortcuts and the uninstall.
//
// Registry values live in the per-user registry file and win.ini values in the per-user
// win.ini beside it (system/registry.h). Programs start only from inside the game's folders,
// and never through a shell; a Windows executable cannot run here and is refused with a
// message. Shell "open" is handed to the desktop's opener for files inside the game's folders
// and for http(s) links. Shortcuts and Program Manager items become desktop entries in the
// user's applications folder (a group is a sub-folder), each starting kobal on this game and
// marked with the game's folder. The uninstall removes what kobal itself made for this game
// (its per-user data folder, its registry keys, its desktop entries) after the player has
// confirmed it, and touches the game's own folder only after a second confirmation.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/folders.h"
#include "archive/host_names.h"
#include "base/config.h"
#include "base/error.h"
#include "base/registry.h"
#include "frame/startup.h"
#include "platform/atomic_file.h"
#include "platform/desktop_folders.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/strings.h"
#include "script/variables.h"
#include "system/commands.h"
#include "system/messages.h"

namespace sys {
namespace {

using script::Flow;

constexpr int kPromptFlags = platform::box::kIconExclamation | platform::box::kRetryCancel;  // 53
// Marks the desktop entries kobal writes, with the game folder they start.
constexpr std::string_view kGameMark = "X-Kobal-Game=";

// Asks Retry/Cancel with `message` until `step` succeeds; false after Cancel, with the
// program stopping.
template <typename Step>
bool WithRetry(const std::string& message, Step step) {
  while (!step()) {
    if (base::ErrorBox(message, kPromptFlags) != platform::box::kAnswerRetry) {
      base::StopProgram();
      return false;
    }
  }
  return true;
}

std::string VariableBytes(std::int32_t var, std::int64_t count) {
  std::string bytes;
  const std::span<std::int32_t> vars = script::Variables();
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t index = std::int64_t{var} + i;
    if (index < 0 || index >= static_cast<std::int64_t>(vars.size())) break;
    const auto v = static_cast<std::uint32_t>(vars[static_cast<std::size_t>(index)]);
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(v >> (8 * b));
  }
  return bytes;
}

// Writes bytes into VariableMemory from variable var on, stopping at its end.
void StoreBytes(std::int32_t var, std::string_view bytes) {
  const std::int64_t pos = std::int64_t{var} * 4;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    script::SetTextByte(pos + static_cast<std::int64_t>(i), static_cast<std::uint8_t>(bytes[i]));
  }
}

Flow WriteValue(std::string_view path, const base::RegValue& value) {
  const base::RegPath split = base::SplitValuePath(path);
  if (!WithRetry(Messages().reg_set_failed, [&] { return base::RegWriteValue(split, value); })) return Flow::Stop;
  return Flow::Continue;
}

std::string ProgramFolderHost() {
  std::string folder = archive::HostPath(archive::GetFolders().program.empty() ? "." : archive::GetFolders().program);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  folder = ec ? folder : absolute.lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool StartsWithWindowsHeader(std::string_view sjis_name) {
  archive::HostFile file = archive::OpenHostFile(sjis_name, archive::Access::Read);
  char head[2] = {};
  return file && file.Read(head, 2) == 2 && head[0] == 'M' && head[1] == 'Z';
}

enum class ProgramCheck { Runnable, WindowsProgram, Outside };

// The program a command line names (its first word) must be a file inside the game's folders
// that this system can run. `words` receives the line's words with the program as a host path.
ProgramCheck CheckProgram(std::string_view sjis_command_line, std::vector<std::string>& words) {
  words = platform::SplitCommandLine(platform::SjisToUtf8(sjis_command_line));
  if (words.empty()) return ProgramCheck::Outside;
  const std::string sjis_program = platform::Utf8ToSjis(words[0]);
  if (!archive::HostFileExists(sjis_program)) return ProgramCheck::Outside;
  if (StartsWithWindowsHeader(sjis_program)) return ProgramCheck::WindowsProgram;
  std::string host = archive::HostPath(sjis_program);
  if (host.find('/') == std::string::npos) host = "./" + host;
  if (!platform::IsExecutableFile(host)) return ProgramCheck::WindowsProgram;
  words[0] = host;
  return ProgramCheck::Runnable;
}

// Tells the player why a program is not started; true when it may be started.
bool ProgramAllowed(std::string_view sjis_command_line, std::vector<std::string>& words) {
  switch (CheckProgram(sjis_command_line, words)) {
    case ProgramCheck::Runnable: return true;
    case ProgramCheck::WindowsProgram:
      base::ErrorBox(Messages().not_runnable + std::string(sjis_command_line), platform::box::kIconExclamation);
      return false;
    case ProgramCheck::Outside:
      base::ErrorBox(Messages().outside_game + std::string(sjis_command_line), platform::box::kIconExclamation);
      return false;
  }
  return false;
}

std::string QuoteWord(const std::string& word) {
  std::string out = "\"";
  for (char c : word) out += c == '"' ? std::string("\\\"") : std::string(1, c);
  return out + "\"";
}

// --- desktop entries ---

// A name that may stand as a file name in the applications folder.
std::string SafeFileName(std::string name) {
  for (char& c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "game";
  return name;
}

std::string BaseNameOf(std::string_view utf8_path) {
  const std::size_t slash = utf8_path.find_last_of("/\\");
  std::string base(slash == std::string_view::npos ? utf8_path : utf8_path.substr(slash + 1));
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

// Desktop-entry values escape backslashes and line ends; Exec arguments are quoted.
std::string EntryValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

std::string ExecArgument(std::string_view word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  // The key's value escapes each backslash once more.
  return EntryValue(out);
}

bool WriteDesktopEntry(const std::string& folder, const std::string& name, const std::string& comment) {
  if (!platform::MakeFolders(folder)) return false;
  const std::string game = ProgramFolderHost();
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + EntryValue(name) + "\n";
  text += "Comment=" + EntryValue(comment) + "\n";
  text += "Exec=" + ExecArgument(platform::OwnExecutable()) + " " + ExecArgument(game) + "\n";
  text += "Path=" + EntryValue(game) + "\n";
  text += "Terminal=false\nCategories=Game;\n";
  text += std::string(kGameMark) + EntryValue(game) + "\n";
  const std::string path = folder + "/" + SafeFileName(name) + ".desktop";
  return platform::WriteFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Whether a desktop entry is one kobal wrote for this game.
bool OurEntry(const std::filesystem::path& file) {
  if (file.extension() != ".desktop") return false;
  std::ifstream in(file);
  const std::string mark = std::string(kGameMark) + EntryValue(ProgramFolderHost());
  for (std::string line; std::getline(in, line);) {
    if (line == mark) return true;
  }
  return false;
}

// Removes this game's desktop entries in the folder and its sub-folders, and the
// sub-folders that are left empty. Returns how many entries went.
int RemoveOurEntries(const std::filesystem::path& folder) {
  std::error_code ec;
  int removed = 0;
  std::vector<std::filesystem::path> subfolders;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      subfolders.push_back(entry.path());
    } else if (entry.is_regular_file(ec) && OurEntry(entry.path())) {
      removed += std::filesystem::remove(entry.path(), ec) ? 1 : 0;
    }
  }
  for (const auto& sub : subfolders) {
    const int n = RemoveOurEntries(sub);
    removed += n;
    if (n > 0) std::filesystem::remove(sub, ec);  // only when empty
  }
  return removed;
}

// --- Program Manager commands ---

// The group the Program Manager commands of this run work in.
std::string s_group;

std::string GroupFolder(const std::string& group) {
  std::string folder = platform::ApplicationsFolder();
  if (!group.empty()) {
    folder += '/';
    folder += SafeFileName(group);
  }
  return folder;
}

// The arguments of "[Name(a,b,...)]", unquoted.
std::vector<std::string> CommandArguments(std::string_view text) {
  std::vector<std::string> args;
  const std::size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return args;
  std::string current;
  bool quoted = false;
  for (char c : text.substr(open + 1, close - open - 1)) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  args.push_back(current);
  return args;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Runs each bracketed command: CreateGroup and ShowGroup choose the group, AddItem adds an
// entry for this game, DeleteGroup and DeleteItem remove this game's entries. Others are
// accepted and do nothing.
bool RunProgmanCommands(const std::string& utf8_commands) {
  std::size_t at = 0;
  bool ok = true;
  while ((at = utf8_commands.find('[', at)) != std::string::npos) {
    const std::size_t end = utf8_commands.find(']', at);
    if (end == std::string::npos) break;
    const std::string_view command = std::string_view(utf8_commands).substr(at + 1, end - at - 1);
    at = end + 1;
    const std::string name(command.substr(0, command.find('(')));
    const std::vector<std::string> args = CommandArguments(command);
    if (SameWord(name, "CreateGroup") || SameWord(name, "ShowGroup")) {
      s_group = args.empty() ? "" : args[0];
      if (SameWord(name, "CreateGroup")) ok = platform::MakeFolders(GroupFolder(s_group)) && ok;
    } else if (SameWord(name, "AddItem")) {
      const std::string target = args.empty() ? "" : args[0];
      const std::string title = args.size() > 1 && !args[1].empty() ? args[1] : BaseNameOf(target);
      ok = WriteDesktopEntry(GroupFolder(s_group), title, "Shortcut to " + BaseNameOf(target)) && ok;
    } else if (SameWord(name, "DeleteGroup")) {
      const std::string folder = GroupFolder(args.empty() ? "" : args[0]);
      if (!args.empty() && !args[0].empty()) {
        RemoveOurEntries(folder);
        std::error_code ec;
        std::filesystem::remove(folder, ec);
      }
    } else if (SameWord(name, "DeleteItem")) {
      if (!args.empty()) {
        std::error_code ec;
        const std::filesystem::path file = GroupFolder(s_group) + "/" + SafeFileName(args[0]) + ".desktop";
        if (OurEntry(file)) std::filesystem::remove(file, ec);
      }
    }
  }
  return ok;
}

// --- special folders ---

std::string SpecialFolder(std::int32_t id) {
  switch (id & 0xFF) {
    case 0x00: case 0x10: case 0x19: return platform::UserFolder("DESKTOP", "Desktop");
    case 0x02: case 0x0B: case 0x16: case 0x17: return platform::ApplicationsFolder();
    case 0x05: case 0x0C: case 0x2E: return platform::UserFolder("DOCUMENTS", "Documents");
    case 0x07: case 0x18: return platform::ConfigHome() + "/autostart";
    case 0x08: return platform::DataHome() + "/recent";
    case 0x0D: case 0x35: return platform::UserFolder("MUSIC", "Music");
    case 0x0E: case 0x37: return platform::UserFolder("VIDEOS", "Videos");
    case 0x14: return platform::DataHome() + "/fonts";
    case 0x15: return platform::DataHome() + "/templates";
    case 0x1A: case 0x23: return platform::ConfigHome();
    case 0x1C: return platform::DataHome();
    case 0x20: return platform::CacheHome();
    case 0x27: case 0x36: return platform::UserFolder("PICTURES", "Pictures");
    case 0x28: return platform::HomeFolder();
    default: return "";
  }
}

// --- uninstall ---

bool IsPerGameDataFolder(const std::string& utf8_folder) {
  std::string folder = utf8_folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string root = platform::DataHome() + "/kobal/";
  return folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
         folder.find('/', root.size()) == std::string::npos;
}

// The registry keys kobal keeps for this game: those of the install and disc values.
void RemoveOwnRegistryKeys() {
  const base::Config& config = base::GetConfig();
  for (int line : {9, 15}) {
    if (config.values[static_cast<std::size_t>(line)].empty()) continue;
    const base::RegPath split = base::SplitValuePath(config.values[static_cast<std::size_t>(line)]);
    base::RegDeleteValue(split);
  }
}

// Confirms, then removes what kobal made for this game; with a second confirmation also the
// game's own executable and its folder when that is left empty.
void Uninstall() {
  const std::string title = base::GetConfig().title();
  if (base::MessageBox(Messages().uninstall_confirm, title,
                        platform::box::kYesNo | platform::box::kIconQuestion | platform::box::kDefaultSecond) !=
      platform::box::kAnswerYes) {
    return;
  }
  std::error_code ec;
  const std::string install = archive::HostPath(archive::GetFolders().install);
  if (!archive::GetFolders().install.empty() && IsPerGameDataFolder(install)) {
    std::filesystem::remove_all(install, ec);
  }
  RemoveOwnRegistryKeys();
  RemoveOurEntries(platform::ApplicationsFolder());
  RemoveOurEntries(platform::UserFolder("DESKTOP", "Desktop"));
  const std::string game = ProgramFolderHost();
  const std::string ask = Messages().uninstall_folder + platform::Utf8ToSjis(game);
  if (base::MessageBox(ask, title, platform::box::kYesNo | platform::box::kIconQuestion | platform::box::kDefaultSecond) ==
      platform::box::kAnswerYes) {
    const std::string exe = archive::FindGameExecutable(game, platform::SjisToUtf8(archive::GetFolders().exe_base));
    if (!exe.empty()) std::filesystem::remove(exe, ec);
    std::filesystem::remove(game, ec);  // only when it is empty
  }
  base::MessageBox(Messages().uninstall_done, title, platform::box::kIconInformation);
}

}  // namespace

namespace cmd {

// var, count, path: 4 × count bytes from variable var on, as a binary value.
Flow _reg_write_bin() {
  const std::int32_t var = script::EvalVarIndex();
  const std::int64_t count = std::max<std::int64_t>(script::EvalValue(), 0);
  const std::string path(script::ReadTextOperand(0));
  return WriteValue(path, {base::RegType::Binary, VariableBytes(var, count)});
}

// path, var: the variable's value as a number value.
Flow _reg_write_dword() {
  const std::string path(script::ReadTextOperand(0));
  const std::int32_t var = script::EvalVarIndex();
  return WriteValue(path, {base::RegType::Dword, VariableBytes(var, 1)});
}

// path, text: a string value.
Flow _reg_write_string() {
  const std::string path(script::ReadTextOperand(0));
  const std::string text(script::ReadTextOperand(1));
  return WriteValue(path, {base::RegType::String, text});
}

// var, path: the value's bytes (a string with its NUL) into VariableMemory from var on,
// as far as VariableMemory goes.
Flow _reg_read() {
  const std::int32_t var = script::EvalVarIndex();
  const std::string path(script::ReadTextOperand(0));
  const base::RegPath split = base::SplitValuePath(path);
  if (!WithRetry(Messages().reg_open_failed, [&] { return base::RegKeyExists(split); })) return Flow::Stop;
  base::RegValue value;
  if (!WithRetry(Messages().reg_query_failed, [&] { return base::RegReadValue(split, value); })) return Flow::Stop;
  if (value.type == base::RegType::String) value.bytes += '\0';
  StoreBytes(var, value.bytes);
  return Flow::Continue;
}

// var, path: 1 when the whole path is a key, or its value exists; never a message.
Flow _reg_exists() {
  const std::int32_t var = script::EvalVarIndex();
  const std::string path(script::ReadTextOperand(0));
  base::RegValue value;
  const bool exists = base::RegKeyExists(base::WholeAsKey(path)) || base::RegReadValue(base::SplitValuePath(path), value);
  script::SetVar(var, exists ? 1 : 0);
  return Flow::Continue;
}

// path: a key when the whole path is one, else the value.
Flow _reg_delete() {
  const std::string path(script::ReadTextOperand(0));
  const base::RegPath whole = base::WholeAsKey(path);
  if (!whole.key.empty() && base::RegKeyExists(whole)) {
    if (!WithRetry(Messages().reg_delete_key_failed, [&] { return base::RegDeleteKey(whole); })) return Flow::Stop;
    return Flow::Continue;
  }
  const base::RegPath split = base::SplitValuePath(path);
  if (!WithRetry(Messages().reg_open_failed, [&] { return base::RegKeyExists(split); })) return Flow::Stop;
  if (!WithRetry(Messages().reg_delete_value_failed, [&] { return base::RegDeleteValue(split); })) return Flow::Stop;
  return Flow::Continue;
}

// command line, folder: starts a program of the game's folders, not waiting for it.
Flow _run_program() {
  const std::uint32_t operands = script::Ip();
  for (;;) {
    script::SetIp(operands);
    const std::string command(script::ReadTextOperand(0));
    const std::string folder(script::ReadTextOperand(1));
    std::vector<std::string> words;
    if (!ProgramAllowed(command, words)) return Flow::Continue;
    if (platform::SpawnWords(words, folder.empty() ? std::string() : archive::HostPath(folder))) return Flow::Continue;
    const std::string text = command + Messages().start_failed + folder;
    if (base::ErrorBox(text, kPromptFlags) != platform::box::kAnswerRetry) {
      base::StopProgram();
      return Flow::Stop;
    }
  }
}

// command line, folder: the program started once the program has ended; then _end.
Flow _run_at_exit() {
  const std::string command(script::ReadTextOperand(0));
  const std::string folder(script::ReadTextOperand(1));
  std::vector<std::string> words;
  if (ProgramAllowed(command, words)) {
    std::string line;
    for (const std::string& w : words) {
      if (!line.empty()) line += ' ';
      line += QuoteWord(w);
    }
    frame::SetExitProgram(platform::Utf8ToSjis(line), folder.empty() ? std::string() : platform::Utf8ToSjis(archive::HostPath(folder)));
  }
  return script::cmd::_end();
}

// Removes what kobal made for this game, after the player confirms; the script goes on.
Flow _uninstall_batch() {
  Uninstall();
  return Flow::Continue;
}

// The same uninstall, then _end.
Flow _uninstall_copy() {
  Uninstall();
  return script::cmd::_end();
}

// command: Program Manager commands, kept as desktop entries.
Flow _progman() {
  const std::string command = platform::SjisToUtf8(script::ReadTextOperand(0));
  base::StatePush(1);
  const bool ok = WithRetry(Messages().progman_failed, [&] { return RunProgmanCommands(command); });
  base::StatePop();
  return ok ? Flow::Continue : Flow::Stop;
}

// section, key, value: into the per-user win.ini.
Flow _write_profile() {
  const std::string section(script::ReadTextOperand(0));
  const std::string key(script::ReadTextOperand(1));
  const std::string value(script::ReadTextOperand(0));
  if (!WithRetry(Messages().profile_failed, [&] { return base::ProfileWrite(section, key, value); })) return Flow::Stop;
  return Flow::Continue;
}

// action, number, text, flags: the desktop's settings are the player's, so a request to
// change one is accepted and leaves them as they are.
Flow _system_param() {
  script::EvalValue();
  script::EvalValue();
  script::ReadTextOperand(0);
  script::EvalValue();
  return Flow::Continue;
}

// string number, byte offset, folder id: the folder's path (empty for an unknown id).
Flow _special_folder() {
  const std::int32_t s = script::EvalValue();
  const std::int32_t offset = script::EvalValue();
  const std::int32_t id = script::EvalValue();
  const std::string path = platform::Utf8ToSjis(SpecialFolder(id));
  const std::int64_t pos = script::TextPosition(s, offset);
  script::WriteText(pos, path);
  script::SetTextByte(pos + static_cast<std::int64_t>(path.size()), 0);
  return Flow::Continue;
}

// target, link file: a desktop entry starting kobal on this game, named after the link file,
// in the applications folder (on the desktop when the link lies in the desktop folder).
Flow _shortcut() {
  const std::string target = platform::SjisToUtf8(script::ReadTextOperand(0));
  const std::string link = platform::SjisToUtf8(script::ReadTextOperand(1));
  const std::string desktop = platform::UserFolder("DESKTOP", "Desktop");
  const bool on_desktop = link.rfind(desktop + "/", 0) == 0;
  const std::string folder = on_desktop ? desktop : platform::ApplicationsFolder();
  const std::size_t slash = target.find_last_of("/\\");
  const std::string comment = "Shortcut to " + (slash == std::string::npos ? target : target.substr(slash + 1));
  if (!WithRetry(Messages().shortcut_failed, [&] { return WriteDesktopEntry(folder, BaseNameOf(link), comment); })) {
    return Flow::Stop;
  }
  return Flow::Continue;
}

// operation, file, show: "open" (or "explore") of a file inside the game's folders or of an
// http(s) link, through the desktop's opener; anything else does nothing.
Flow _shell_execute() {
  const std::string operation = platform::SjisToUtf8(script::ReadTextOperand(0));
  const std::string file(script::ReadTextOperand(1));
  script::EvalValue();
  if (!operation.empty() && !SameWord(operation, "open") && !SameWord(operation, "explore")) return Flow::Continue;
  const std::string utf8 = platform::SjisToUtf8(file);
  if (utf8.rfind("http://", 0) == 0 || utf8.rfind("https://", 0) == 0) {
    platform::Active().OpenInDesktop(utf8);
  } else if (archive::HostFileExists(file)) {
    platform::Active().OpenInDesktop(archive::HostPath(file));
  }
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace sys
