#include "sound/media_file.h"

#include "archive/folders.h"
#include "archive/host_names.h"

namespace sound {
namespace {

// Whether the name has a backslash that is not the trail byte of a double-byte character.
bool HasBackslash(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(name[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;  // the trail byte goes with its lead
      continue;
    }
    if (c == '\\') return true;
  }
  return false;
}

}  // namespace

std::string FindMediaFile(std::string_view name) {
  std::string candidates[3];
  int count = 0;
  if (!HasBackslash(name)) {
    const archive::Folders& f = archive::GetFolders();
    if (!f.install.empty()) candidates[count++] = archive::WithSeparator(f.install) + std::string(name);
    if (!f.program.empty()) candidates[count++] = archive::WithSeparator(f.program) + std::string(name);
  }
  candidates[count++] = std::string(name);
  for (int i = 0; i < count; ++i) {
    if (archive::HostFileExists(candidates[i])) return archive::HostPath(candidates[i]);
  }
  return {};
}

}  // namespace sound
