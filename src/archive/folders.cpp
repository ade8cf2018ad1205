#include "archive/folders.h"

#include "archive/host_names.h"

namespace archive {
namespace {
Folders s_folders;  // the folders in force

// The host-name helper keeps file names inside these folders; the executable may be read
// (its appended archive) wherever it lies.
void Publish() {
  SetAllowedFolders({s_folders.program, s_folders.install, s_folders.disc}, {s_folders.exe_path});
}
}  // namespace

std::string WithSeparator(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  return out;
}

const Folders& GetFolders() { return s_folders; }
void SetProgramFolder(std::string_view f) {
  s_folders.program = WithSeparator(f);
  Publish();
}
void SetInstallFolder(std::string_view f) {
  s_folders.install = WithSeparator(f);
  Publish();
}
void SetDiscFolder(std::string_view f) {
  s_folders.disc = WithSeparator(f);
  Publish();
}
void SetExecutable(std::string_view path, std::string_view base) {
  s_folders.exe_path = std::string(path);
  s_folders.exe_base = std::string(base);
  Publish();
}
void ResetFolders() {
  s_folders = {};
  Publish();
}

}  // namespace archive
