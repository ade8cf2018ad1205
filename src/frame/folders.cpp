#include "frame/folders.h"

namespace frame {
namespace {
Folders s_folders;  // the folders in force
}  // namespace

std::string WithSeparator(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  return out;
}

const Folders& GetFolders() { return s_folders; }
void SetProgramFolder(std::string_view f) { s_folders.program = WithSeparator(f); }
void SetInstallFolder(std::string_view f) { s_folders.install = WithSeparator(f); }
void SetDiscFolder(std::string_view f) { s_folders.disc = WithSeparator(f); }
void SetExecutable(std::string_view path, std::string_view base) {
  s_folders.exe_path = std::string(path);
  s_folders.exe_base = std::string(base);
}
void ResetFolders() { s_folders = {}; }

}  // namespace frame
