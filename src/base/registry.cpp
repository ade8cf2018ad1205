#include "base/registry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/host_folders.h"
#include "platform/text_codec.h"

namespace base {
namespace {

constexpr std::string_view kDwordTag = "dword:", kHexTag = "hex:", kStringTag = "str:", kStringHexTag = "strhex:";

std::string ConfigHome() { return platform::UserFolderPath(platform::XdgFolder::kConfig); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool StartsWithName(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  platform::MakeFolder(ConfigHome());
  platform::MakeFolder(ConfigHome() + "/kobal");
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return platform::WriteFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The value path of a line, or empty for comments and blank lines.
std::string_view KeyOf(std::string_view line) {
  if (line.empty() || line[0] == '#') return {};
  const std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view{} : line.substr(0, eq);
}

// The stored (UTF-8) form of a path: "d:\key\value", or "d:\value" under the root.
std::string StoredPath(const RegPath& path) {
  std::string out{path.root, ':', '\\'};
  if (!path.key.empty()) out += platform::SjisToUtf8(path.key) + "\\";
  return out + platform::SjisToUtf8(path.value);
}

// The key part of a stored path: "d:\key" (up to its last backslash).
std::string_view StoredKey(std::string_view stored) {
  const std::size_t slash = stored.rfind('\\');
  return slash == std::string_view::npos || slash < 2 ? stored.substr(0, 2) : stored.substr(0, slash);
}

std::string StoredKeyOf(const RegPath& path) {
  std::string out{path.root, ':'};
  if (!path.key.empty()) {
    out += '\\';
    out += platform::SjisToUtf8(path.key);
  }
  return out;
}

// Whether a stored key lies at or below `key` ("d:" for the whole root).
bool KeyUnder(std::string_view stored_key, std::string_view key) {
  if (!StartsWithName(stored_key, key)) return false;
  return stored_key.size() == key.size() || stored_key[key.size()] == '\\' || key.size() == 2;
}

char HexDigit(int v) { return "0123456789abcdef"[v & 15]; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string HexList(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    out += HexDigit(b >> 4);
    out += HexDigit(b);
  }
  return out;
}

bool ParseHexList(std::string_view text, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 2 > text.size()) return false;
    const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
    if (i < text.size() && text[i++] != ',') return false;
  }
  return true;
}

bool FitsOneLine(std::string_view sjis_text) {
  for (char c : sjis_text) {
    if (static_cast<std::uint8_t>(c) < 0x20) return false;
  }
  return platform::Utf8ToSjis(platform::SjisToUtf8(sjis_text)) == sjis_text;
}

std::string EncodeData(const RegValue& value) {
  switch (value.type) {
    case RegType::Dword: {
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < 4 && i < value.bytes.size(); ++i) {
        v |= std::uint32_t{static_cast<std::uint8_t>(value.bytes[i])} << (8 * i);
      }
      char text[16];
      std::snprintf(text, sizeof text, "%08X", v);
      return std::string(kDwordTag) + text;
    }
    case RegType::Binary:
      return std::string(kHexTag) + HexList(value.bytes);
    case RegType::String:
      break;
  }
  if (!FitsOneLine(value.bytes)) return std::string(kStringHexTag) + HexList(value.bytes);
  const std::string text = platform::SjisToUtf8(value.bytes);
  for (std::string_view tag : {kDwordTag, kHexTag, kStringTag, kStringHexTag}) {
    if (text.starts_with(tag)) return std::string(kStringTag) + text;
  }
  return text;
}

RegValue DecodeData(std::string_view data) {
  RegValue value;
  if (data.starts_with(kDwordTag)) {
    const std::uint32_t v = static_cast<std::uint32_t>(std::strtoul(std::string(data.substr(kDwordTag.size())).c_str(), nullptr, 16));
    value.type = RegType::Dword;
    for (int i = 0; i < 4; ++i) value.bytes += static_cast<char>(v >> (8 * i));
  } else if (data.starts_with(kHexTag) && ParseHexList(data.substr(kHexTag.size()), value.bytes)) {
    value.type = RegType::Binary;
  } else if (data.starts_with(kStringHexTag) && ParseHexList(data.substr(kStringHexTag.size()), value.bytes)) {
    value.type = RegType::String;
  } else if (data.starts_with(kStringTag)) {
    value.bytes = platform::Utf8ToSjis(data.substr(kStringTag.size()));
  } else {
    value.bytes = platform::Utf8ToSjis(data);
  }
  return value;
}

// Splits the Shift-JIS text at its last backslash that is not a trail byte; npos if none.
std::size_t LastSeparator(std::string_view text) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;
    } else if (c == '\\') {
      last = i;
    }
  }
  return last;
}

std::string_view AfterRootPrefix(std::string_view path) {
  std::string_view rest = path.size() > 3 ? path.substr(3) : std::string_view{};
  if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
  return rest;
}

char RootOf(std::string_view path) {
  return !path.empty() && path[0] >= '0' && path[0] <= '9' ? path[0] : '0';
}

std::string StripTrailingSeparator(std::string_view key) {
  std::string out(key);
  while (!out.empty() && LastSeparator(out) == out.size() - 1) out.pop_back();
  return out;
}

}  // namespace

std::string RegistryFilePath() { return ConfigHome() + "/kobal/registry"; }
std::string ProfileFilePath() { return ConfigHome() + "/kobal/win.ini"; }

RegPath SplitValuePath(std::string_view sjis_path) {
  RegPath out;
  out.root = RootOf(sjis_path);
  const std::string_view rest = AfterRootPrefix(sjis_path);
  const std::size_t slash = LastSeparator(rest);
  if (slash == std::string_view::npos) {
    out.value = std::string(rest);
  } else {
    out.key = StripTrailingSeparator(rest.substr(0, slash));
    out.value = std::string(rest.substr(slash + 1));
  }
  return out;
}

RegPath WholeAsKey(std::string_view sjis_path) {
  RegPath out;
  out.root = RootOf(sjis_path);
  out.key = StripTrailingSeparator(AfterRootPrefix(sjis_path));
  return out;
}

bool RegWriteValue(const RegPath& path, const RegValue& value) {
  const std::string key = StoredPath(path);
  const std::string entry = key + "=" + EncodeData(value);
  std::vector<std::string> lines = ReadLines(RegistryFilePath());
  bool replaced = false;
  for (std::string& line : lines) {
    if (SameName(KeyOf(line), key)) {
      line = entry;
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(entry);
  return WriteLines(RegistryFilePath(), lines);
}

bool RegReadValue(const RegPath& path, RegValue& out) {
  const std::string key = StoredPath(path);
  for (const std::string& line : ReadLines(RegistryFilePath())) {
    if (SameName(KeyOf(line), key)) {
      out = DecodeData(std::string_view(line).substr(key.size() + 1));
      return true;
    }
  }
  return false;
}

bool RegKeyExists(const RegPath& path) {
  const std::string key = StoredKeyOf(path);
  for (const std::string& line : ReadLines(RegistryFilePath())) {
    const std::string_view stored = KeyOf(line);
    if (!stored.empty() && KeyUnder(StoredKey(stored), key)) return true;
  }
  return false;
}

bool RegDeleteKey(const RegPath& path) {
  const std::string key = StoredKeyOf(path);
  std::vector<std::string> lines = ReadLines(RegistryFilePath()), kept;
  for (std::string& line : lines) {
    const std::string_view stored = KeyOf(line);
    if (stored.empty() || !KeyUnder(StoredKey(stored), key)) kept.push_back(std::move(line));
  }
  return WriteLines(RegistryFilePath(), kept);
}

bool RegDeleteValue(const RegPath& path) {
  const std::string key = StoredPath(path);
  std::vector<std::string> lines = ReadLines(RegistryFilePath()), kept;
  bool found = false;
  for (std::string& line : lines) {
    if (SameName(KeyOf(line), key)) {
      found = true;
    } else {
      kept.push_back(std::move(line));
    }
  }
  return found && WriteLines(RegistryFilePath(), kept);
}

bool RegDeleteTree(std::string_view sjis_key_prefix) {
  return RegDeleteKey(WholeAsKey(sjis_key_prefix));
}

bool RegistryRead(std::string_view sjis_value_path, std::string& sjis_data) {
  RegValue value;
  if (!RegReadValue(SplitValuePath(sjis_value_path), value)) return false;
  sjis_data = value.bytes;
  return true;
}

bool RegistryWrite(std::string_view sjis_value_path, std::string_view sjis_data) {
  return RegWriteValue(SplitValuePath(sjis_value_path), {RegType::String, std::string(sjis_data)});
}

// --- win.ini ---

namespace {

std::string_view SectionOf(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return {};
  return line.substr(1, line.size() - 2);
}

}  // namespace

bool ProfileWrite(std::string_view sjis_section, std::string_view sjis_key, std::string_view sjis_value) {
  const std::string section = platform::SjisToUtf8(sjis_section), key = platform::SjisToUtf8(sjis_key);
  const std::string entry = key + "=" + platform::SjisToUtf8(sjis_value);
  std::vector<std::string> lines = ReadLines(ProfileFilePath());
  bool in_section = false;
  std::size_t insert_at = lines.size();
  bool have_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with('[')) {
      if (in_section) break;
      in_section = SameName(SectionOf(line), section);
      if (in_section) {
        have_section = true;
        insert_at = i + 1;
      }
      continue;
    }
    if (!in_section) continue;
    if (!line.empty() && line[0] != ';') insert_at = i + 1;
    if (SameName(KeyOf(line), key)) {
      lines[i] = std::string(KeyOf(line)) + "=" + platform::SjisToUtf8(sjis_value);  // the key keeps its spelling
      return WriteLines(ProfileFilePath(), lines);
    }
  }
  if (!have_section) {
    lines.push_back("[" + section + "]");
    insert_at = lines.size();
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
  return WriteLines(ProfileFilePath(), lines);
}

bool ProfileRead(std::string_view sjis_section, std::string_view sjis_key, std::string& sjis_value) {
  const std::string section = platform::SjisToUtf8(sjis_section), key = platform::SjisToUtf8(sjis_key);
  bool in_section = false;
  for (const std::string& line : ReadLines(ProfileFilePath())) {
    if (line.starts_with('[')) {
      in_section = SameName(SectionOf(line), section);
    } else if (in_section && SameName(KeyOf(line), key)) {
      sjis_value = platform::Utf8ToSjis(std::string_view(line).substr(key.size() + 1));
      return true;
    }
  }
  return false;
}

}  // namespace base
