// The folders the engine finds and writes files in, fixed at start-up.
//
// Each is a Shift-JIS path ending in a separator ("\" or "/"), or empty. The data-file search
// looks in the disc folder, the install folder and the program folder, in that order; files
// that scripts create go into the install folder (the game folder when it is empty).
#pragma once

#include <string>
#include <string_view>

namespace archive {

struct Folders {
  std::string program;   // the game folder: where the original's executable stood
  std::string install;   // from the registry value of configuration line 10, --save-dir, or
                         // a per-user folder when the game folder cannot be written
  std::string disc;      // from the registry value of line 16; the disc prompt changes it
  std::string exe_path;  // the game's own KOBAL.EXE when it exists, else our binary
  std::string exe_base;  // the executable's file name up to its first "."
};

const Folders& GetFolders();
void SetProgramFolder(std::string_view sjis_folder);
void SetInstallFolder(std::string_view sjis_folder);
void SetDiscFolder(std::string_view sjis_folder);
void SetExecutable(std::string_view sjis_path, std::string_view sjis_base_name);
// Appends a backslash unless the path is empty or already ends in a separator.
std::string WithSeparator(std::string_view folder);
void ResetFolders();

}  // namespace archive
