// The per-user folders, changing folder and the instance lock: what start-up and the
// registry file ask of the operating system outside the file layer.
#pragma once

#include <string>

namespace platform {

// The per-user base folders. Each is the environment variable when it is set and not empty,
// else the folder under $HOME, else the fallback:
//   kConfig   $XDG_CONFIG_HOME, ~/.config, "."
//   kData     $XDG_DATA_HOME, ~/.local/share, "/tmp"
//   kRuntime  $XDG_RUNTIME_DIR, else /tmp/kobal-UID (made, mode 0700)
enum class XdgFolder { kConfig, kData, kRuntime };
std::string UserFolderPath(XdgFolder which);

// Makes one folder (mode 0700; the folders above it must exist). False when it could not be
// made; a folder that was already there is not an error.
bool MakeFolder(const std::string& utf8_path);
// Whether `utf8_path` names a plain file (links followed).
bool IsPlainFile(const std::string& utf8_path);
// Whether files can be made in the folder; false with the system's reason in `why`.
bool FolderWritable(const std::string& utf8_path, std::string& why);
// Makes `utf8_path` the current folder; false with the system's reason in `why`. The
// current folder itself is told by platform/folder.h.
bool ChangeFolder(const std::string& utf8_path, std::string& why);

// An exclusive lock on a file (made when missing), held until released or the process ends.
enum class FileLockResult { kTaken, kHeldElsewhere, kCannotCreate, kCannotTake };
struct FileLock {
  int fd = -1;  // the descriptor holding the lock, or -1
};
// Tries once, without waiting. On kCannotCreate and kCannotTake `why` holds the reason.
FileLockResult TakeFileLock(const std::string& utf8_path, FileLock& lock, std::string& why);
void ReleaseFileLock(FileLock& lock);

}  // namespace platform
