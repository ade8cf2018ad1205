#include "base/registry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/host_folders.h"
#include "platform/text_codec.h"

namespace base {
namespace {

std::string ConfigHome() { return platform::UserFolderPath(platform::UserFolder::kConfig); }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> ReadLines() {
  std::vector<std::string> lines;
  std::ifstream in(RegistryFilePath());
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The value path of a line, or empty for comments and blank lines.
std::string_view KeyOf(std::string_view line) {
  if (line.empty() || line[0] == '#') return {};
  const std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view{} : line.substr(0, eq);
}

}  // namespace

std::string RegistryFilePath() { return ConfigHome() + "/kobal/registry"; }

bool RegistryRead(std::string_view sjis_value_path, std::string& sjis_data) {
  const std::string key = platform::SjisToUtf8(sjis_value_path);
  for (const std::string& line : ReadLines()) {
    if (SameName(KeyOf(line), key)) {
      sjis_data = platform::Utf8ToSjis(std::string_view(line).substr(key.size() + 1));
      return true;
    }
  }
  return false;
}

bool RegistryWrite(std::string_view sjis_value_path, std::string_view sjis_data) {
  const std::string key = platform::SjisToUtf8(sjis_value_path);
  const std::string entry = key + "=" + platform::SjisToUtf8(sjis_data);
  std::vector<std::string> lines = ReadLines();
  bool replaced = false;
  for (std::string& line : lines) {
    if (SameName(KeyOf(line), key)) {
      line = entry;
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(entry);
  const std::string dir = ConfigHome() + "/kobal";
  platform::MakeFolder(ConfigHome());
  platform::MakeFolder(dir);
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return platform::WriteFileAtomically(
      RegistryFilePath(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace base
