// Script commands of files and folders and the file/time library's own members: file times,
// finding files, text files split into lines, full-width conversion, folders.
//
// Names lead from the current folder as given; every one goes through the host-name helper,
// so none leads outside the game's folders. String destinations (string number, byte offset)
// are written no further than VariableMemory's end.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "archive/commands.h"
#include "archive/datafile.h"
#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/loader.h"
#include "archive/messages.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/strings.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace archive {
namespace {

using script::Flow;

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;  // bytes per read of a plain copy
constexpr std::uint8_t kEndOfText = 0x1A;

// Where the Windows and system folders of the games' machines are taken to lie: under the
// drive root, that is inside the game folder.
constexpr std::string_view kWindowsFolder = "C:\\WINDOWS", kSystemFolder = "C:\\WINDOWS\\SYSTEM";

struct FileCommands {
  // The enumeration of _find_first/_find_next: the entries that matched, the next to give,
  // and whether it is open; `found` is the entry last found, kept after it closes.
  std::vector<platform::EntryInfo> matches;
  std::size_t next = 0;
  bool finding = false;
  platform::EntryInfo found;
  // The loaded text of _text_load and each line's start and length in its buffer.
  FileBuffer text;
  std::vector<std::uint32_t> line_starts, line_lengths;
};
FileCommands s_commands;

std::string Name() { return script::ReadExpandedName(); }

Flow Stop() {
  base::StopProgram();
  return Flow::Stop;
}


std::optional<std::int32_t> ReadStatus() {
  if (script::AtInstructionEnd()) return std::nullopt;
  return script::EvalVarIndex();
}

// Writes a text and its NUL at a string position; with a size, at most size bytes in all.
void PutString(std::int32_t s, std::int32_t o, std::string text, std::optional<std::int32_t> size = std::nullopt) {
  if (size) {
    if (*size < 1) return;
    if (text.size() >= static_cast<std::size_t>(*size)) text.resize(static_cast<std::size_t>(*size) - 1);
  }
  text.push_back('\0');
  script::WriteText(script::TextPosition(s, o), text);
}

// The eight time variables, read as operands, and written with a time.
std::array<std::int32_t, 8> ReadTimeVars() {
  std::array<std::int32_t, 8> vars{};
  for (std::int32_t& v : vars) v = script::EvalVarIndex();
  return vars;
}
void SetTimeVars(const std::array<std::int32_t, 8>& vars, const platform::LocalTime& t) {
  const std::int32_t values[8] = {t.year, t.month, t.day_of_week, t.day, t.hour, t.minute, t.second, t.millisecond};
  for (std::size_t i = 0; i < 8; ++i) script::SetVar(vars[i], values[i]);
}

platform::LocalTime FromCalendar(const CalendarTime& c) {
  return {c.year, c.month, c.day_of_week, c.day, c.hour, c.minute, c.second, c.millisecond};
}

// The plain file's last-write time (local), when the data-file search finds one.
bool PlainFileTime(std::string_view name, platform::LocalTime& out) {
  const HostFile file = OpenDataFile(name, Access::Read, false);
  platform::EntryInfo info;
  if (!file || !file.Info(info)) return false;
  out = platform::ToLocal(info.write);
  return true;
}

// A member's tag time (already local; all 0 when its slot has no tag table).
bool MemberTime(std::string_view name, platform::LocalTime& out) {
  MemberInfo m;
  if (!FindMember(name, m)) return false;
  out = m.has_tag ? FromCalendar(CalendarFromDos(m.tag.date, m.tag.time)) : platform::LocalTime{};
  return true;
}

enum class TimeSource { Either, Archive, Plain };

// _get_file_time and its two halves.
Flow GetFileTime(TimeSource source, const std::string& failure) {
  const std::array<std::int32_t, 8> vars = ReadTimeVars();
  const std::string name = Name();
  for (;;) {
    platform::LocalTime t;
    const bool found = (source != TimeSource::Archive && PlainFileTime(name, t)) ||
                       (source != TimeSource::Plain && MemberTime(name, t));
    if (found) {
      SetTimeVars(vars, t);
      return Flow::Continue;
    }
    if (!base::AskRetry(failure)) return Stop();
  }
}

void CloseFind() {
  s_commands.matches.clear();
  s_commands.next = 0;
  s_commands.finding = false;
}

// The next entry of the enumeration into the find state; false (and closed) when none.
bool FindNext() {
  if (!s_commands.finding) return false;
  if (s_commands.next >= s_commands.matches.size()) {
    CloseFind();
    return false;
  }
  s_commands.found = s_commands.matches[s_commands.next++];
  return true;
}

void FreeText() {
  ReleaseFileBuffer(s_commands.text);
  s_commands.line_starts.clear();
  s_commands.line_lengths.clear();
}

// Splits the loaded text into lines: CR LF and LF CR are line breaks, a lone CR or LF is
// text, except as the text's very last byte, where it too ends a line; 0x1A ends the text.
void SplitLines() {
  const std::uint8_t* b = s_commands.text.bytes.data();
  const std::uint32_t size = s_commands.text.size;
  const std::uint32_t end = static_cast<std::uint32_t>(std::find(b, b + size, kEndOfText) - b);
  auto is_break = [](std::uint8_t c) { return c == '\r' || c == '\n'; };
  std::uint32_t start = 0, i = 0;
  while (i < end) {
    if (is_break(b[i]) && i + 1 < end && is_break(b[i + 1]) && b[i] != b[i + 1]) {
      s_commands.line_starts.push_back(start);
      s_commands.line_lengths.push_back(i - start);
      i += 2;
      start = i;
    } else if (is_break(b[i]) && i + 1 == end) {
      s_commands.line_starts.push_back(start);
      s_commands.line_lengths.push_back(i - start);
      start = i = end;
    } else {
      ++i;
    }
  }
  s_commands.line_starts.push_back(start);
  s_commands.line_lengths.push_back(end - start);
}

// The full-width form of a single-byte character (Shift-JIS, high byte first), or 0.
std::uint16_t FullWidth(std::uint8_t c) {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    auto put = [&](std::uint8_t from, const char* utf8) {
      const std::string sjis = platform::Utf8ToSjis(utf8);
      if (sjis.size() == 2) {
        t[from] = static_cast<std::uint16_t>(static_cast<unsigned char>(sjis[0]) << 8 | static_cast<unsigned char>(sjis[1]));
      }
    };
    put(0x20, "\u3000");
    for (int c = 0x21; c <= 0x7E; ++c) {
      // U+FF01-U+FF5E are the full-width forms of 0x21-0x7E.
      const char32_t u = 0xFF01 + static_cast<char32_t>(c - 0x21);
      const char utf8[4] = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                            static_cast<char>(0x80 | (u & 0x3F)), 0};
      put(static_cast<std::uint8_t>(c), utf8);
    }
    // Half-width katakana 0xA1-0xDF, in their order.
    static const char* const kana[] = {
        "。", "「", "」", "、", "・", "ヲ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ", "ョ", "ッ", "ー",
        "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
        "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
        "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "゛", "゜"};
    for (int i = 0; i < 63; ++i) put(static_cast<std::uint8_t>(0xA1 + i), kana[i]);
    return t;
  }();
  return table[c];
}

// Copies a plain file (names as given, no search, no archive) in 1 MiB reads; the copy is a
// new image of the destination until it is whole. `keep_times` gives it the source's times.
bool CopyPlain(std::string_view source, std::string_view destination, bool keep_times) {
  HostFile in = OpenHostFile(source, Access::Read);
  if (!in) return false;
  platform::AtomicFile out;
  if (!CreateHostFile(destination, out)) return false;
  std::vector<std::uint8_t> chunk(kCopyChunk);
  for (;;) {
    const std::size_t n = in.Read(chunk.data(), chunk.size());
    if (n == 0) break;
    if (!out.Write(chunk.data(), n)) return false;
  }
  if (!out.Commit()) return false;
  platform::EntryInfo info;
  if (keep_times && in.Info(info)) {
    const HostFile copy = OpenHostFile(destination, Access::ReadWrite);
    if (copy) copy.SetTimes(&info.access, info.write);
  }
  return true;
}

// A folder command with the usual prompt: Retry tries again, Cancel stops.
Flow FolderCommand(bool (*work)(std::string_view), const std::string& message) {
  const std::string name = Name();
  while (!work(name)) {
    if (!base::AskRetry(name, message)) return Stop();
  }
  return Flow::Continue;
}

}  // namespace

bool CopyPlainFile(std::string_view source, std::string_view destination, bool keep_times) {
  return CopyPlain(source, destination, keep_times);
}

void ResetFileCommands() {
  FreeText();
  CloseFind();
  s_commands = {};
}

namespace cmd {

// _get_local_time 8 x var: year, month, day of week, day, hour, minute, second, ms.
Flow _get_local_time() {
  SetTimeVars(ReadTimeVars(), platform::LocalNow());
  return Flow::Continue;
}

// _get_windows_dir s, o, size
Flow _get_windows_dir() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue(), size = script::EvalValue();
  PutString(s, o, std::string(kWindowsFolder), size);
  return Flow::Continue;
}

// _get_system_dir s, o, size
Flow _get_system_dir() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue(), size = script::EvalValue();
  PutString(s, o, std::string(kSystemFolder), size);
  return Flow::Continue;
}

// _get_current_dir s, o, size: "C:" alone at the drive root.
Flow _get_current_dir() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue(), size = script::EvalValue();
  std::string here = CurrentFolderName();
  if (!here.empty() && here.back() == '\\') here.pop_back();
  PutString(s, o, here, size);
  return Flow::Continue;
}

// _get_exe_dir s, o: the program folder without its trailing separator.
Flow _get_exe_dir() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue();
  std::string folder = GetFolders().program;
  if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  PutString(s, o, folder);
  return Flow::Continue;
}

// _set_current_dir name
Flow _set_current_dir() {
  return FolderCommand(&EnterHostFolder, Messages().cannot_change_dir);
}

// _make_dir name
Flow _make_dir() {
  return FolderCommand(&MakeHostFolder, Messages().cannot_make_dir);
}

// _remove_dir name, [status]: an empty folder.
Flow _remove_dir() {
  const std::string name = Name();
  const std::optional<std::int32_t> status = ReadStatus();
  for (;;) {
    const bool ok = RemoveHostFolder(name);
    if (status) {
      script::SetVar(*status, ok ? 0 : 1);
      return Flow::Continue;
    }
    if (ok) return Flow::Continue;
    if (!base::AskRetry(name, Messages().cannot_remove_dir)) return Stop();
  }
}

// _find_file var, pattern: 1 when an entry matches; the find state is not touched.
Flow _find_file() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, FindHostFiles(Name()).empty() ? 0 : 1);
  return Flow::Continue;
}

// _copy_file source, destination, [status]: overwrites the destination.
Flow _copy_file() {
  const std::string source = Name(), destination = Name();
  const std::optional<std::int32_t> status = ReadStatus();
  for (;;) {
    const bool ok = CopyPlain(source, destination, true);
    if (status) {
      script::SetVar(*status, ok ? 0 : 1);
      return Flow::Continue;
    }
    if (ok) return Flow::Continue;
    if (!base::AskRetry(Messages().copy_file_failed)) return Stop();
  }
}

// _delete_file name: a read-only file is deleted too (its folder decides).
Flow _delete_file() {
  return FolderCommand(&RemoveHostFile, Messages().cannot_delete);
}

// --- members of the file/time library ---

// _read_file_part var, offset, limit, name: plain file first, then archives.
Flow _read_file_part() {
  const std::int32_t var = script::EvalVarIndex();
  const auto offset = static_cast<std::uint32_t>(script::EvalValue());
  const auto limit = static_cast<std::uint32_t>(script::EvalValue());
  const std::string name = Name();
  return FileLoadPart(name, VariableBytes(var), offset, limit) ? Flow::Continue : Stop();
}

Flow _get_file_time() { return GetFileTime(TimeSource::Either, Messages().get_file_time_failed); }
Flow _get_file_time_vrx() { return GetFileTime(TimeSource::Archive, Messages().get_file_time_vrx_failed); }
Flow _get_file_time_file() { return GetFileTime(TimeSource::Plain, Messages().get_file_time_file_failed); }

// _set_file_time 8 values, name: the plain file's last-write time (a member is left alone).
Flow _set_file_time() {
  std::int32_t v[8];
  for (std::int32_t& x : v) x = static_cast<std::int16_t>(script::EvalValue());
  const std::string name = Name();
  const platform::LocalTime t{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  for (;;) {
    platform::FileTime when;
    if (const HostFile file = OpenDataFile(name, Access::ReadWrite, false)) {
      if (platform::FromLocal(t, when) && file.SetTimes(nullptr, when)) return Flow::Continue;
    } else if (MemberInfo m; FindMember(name, m)) {
      return Flow::Continue;
    }
    if (!base::AskRetry(Messages().set_file_time_failed)) return Stop();
  }
}

// _find_first var, pattern
Flow _find_first() {
  const std::int32_t var = script::EvalVarIndex();
  CloseFind();
  s_commands.matches = FindHostFiles(Name());
  s_commands.finding = true;
  script::SetVar(var, FindNext() ? 1 : 0);
  return Flow::Continue;
}

// _find_next var
Flow _find_next() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, FindNext() ? 1 : 0);
  return Flow::Continue;
}

Flow _find_close() {
  CloseFind();
  return Flow::Continue;
}

Flow _find_get_attr() {
  script::SetVar(script::EvalVarIndex(), static_cast<std::int32_t>(s_commands.found.attributes));
  return Flow::Continue;
}
Flow _find_get_creation_time() {
  SetTimeVars(ReadTimeVars(), platform::ToLocal(s_commands.found.creation));
  return Flow::Continue;
}
Flow _find_get_access_time() {
  SetTimeVars(ReadTimeVars(), platform::ToLocal(s_commands.found.access));
  return Flow::Continue;
}
Flow _find_get_write_time() {
  SetTimeVars(ReadTimeVars(), platform::ToLocal(s_commands.found.write));
  return Flow::Continue;
}

// _find_get_size var low, var high
Flow _find_get_size() {
  const std::int32_t low = script::EvalVarIndex(), high = script::EvalVarIndex();
  script::SetVar(low, static_cast<std::int32_t>(s_commands.found.size & 0xFFFFFFFFu));
  script::SetVar(high, static_cast<std::int32_t>(s_commands.found.size >> 32));
  return Flow::Continue;
}

// _find_get_name s, o: the name alone, Shift-JIS.
Flow _find_get_name() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue();
  PutString(s, o, platform::Utf8ToSjis(s_commands.found.name));
  return Flow::Continue;
}

// _text_load name: the file (an LZSS container when its header says so) split into lines.
Flow _text_load() {
  const std::string name = Name();
  FreeText();
  while (!LoadFileToBuffer(name, s_commands.text, 1)) {
    if (!base::AskRetry(Messages().text_load_failed)) return Stop();
  }
  SplitLines();
  return Flow::Continue;
}

Flow _text_free() {
  FreeText();
  return Flow::Continue;
}

Flow _text_get_count() {
  script::SetVar(script::EvalVarIndex(), static_cast<std::int32_t>(s_commands.line_starts.size()));
  return Flow::Continue;
}

// _text_get_line s, o, index: the line, or an empty string outside the lines.
Flow _text_get_line() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue(), index = script::EvalValue();
  std::string line;
  if (index >= 0 && static_cast<std::size_t>(index) < s_commands.line_starts.size()) {
    const auto i = static_cast<std::size_t>(index);
    line.assign(reinterpret_cast<const char*>(s_commands.text.bytes.data()) + s_commands.line_starts[i],
                s_commands.line_lengths[i]);
  }
  PutString(s, o, line);
  return Flow::Continue;
}

// _to_full_width s, o, source s, source o: single-byte characters become their full-width
// forms; one without a form is written as 0 and the byte, which ends the string there.
Flow _to_full_width() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue();
  const std::int32_t source_s = script::EvalValue(), source_o = script::EvalValue();
  const std::string in = script::ReadText(script::TextPosition(source_s, source_o));
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(in[i]);
    if (script::IsLeadByte(c) && i + 1 < in.size()) {
      out += in[i];
      out += in[++i];
    } else if (const std::uint16_t wide = FullWidth(c)) {
      out += static_cast<char>(wide >> 8);
      out += static_cast<char>(wide & 0xFF);
    } else {
      out += '\0';
      out += static_cast<char>(c);
    }
  }
  PutString(s, o, out);
  return Flow::Continue;
}

// _get_short_path source s, o, destination s, o, size: names here have no short form, so
// the path is copied as it stands.
Flow _get_short_path() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue();
  const std::int32_t ds = script::EvalValue(), dor = script::EvalValue(), size = script::EvalValue();
  PutString(ds, dor, script::ReadText(script::TextPosition(s, o)), size);
  return Flow::Continue;
}

// _get_short_path_self s, o, size: in place, so only the size can change it.
Flow _get_short_path_self() {
  const std::int32_t s = script::EvalValue(), o = script::EvalValue(), size = script::EvalValue();
  PutString(s, o, script::ReadText(script::TextPosition(s, o)), size);
  return Flow::Continue;
}

// _rename_file var, old name, new name: var <- 0 moved, 1 not; no message.
Flow _rename_file() {
  const std::int32_t var = script::EvalVarIndex();
  const std::string old_name = Name(), new_name = Name();
  script::SetVar(var, RenameHostFile(old_name, new_name) ? 0 : 1);
  return Flow::Continue;
}

// _copy_file_file source, destination: names as given, times kept.
Flow _copy_file_file() {
  const std::string source = Name(), destination = Name();
  while (!CopyPlain(source, destination, true)) {
    if (!base::AskRetry(Messages().vrx_to_file_lzss_failed)) return Stop();
  }
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace archive
