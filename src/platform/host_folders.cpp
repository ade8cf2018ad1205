#include "platform/host_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

std::string UserFolderPath(XdgFolder which) {
  struct Rule {
    const char* variable;     // the XDG variable
    const char* under_home;   // the folder under $HOME, or nullptr for none
  };
  static constexpr Rule kRules[] = {{"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"},
                                    {"XDG_RUNTIME_DIR", nullptr}};
  const Rule& rule = kRules[static_cast<int>(which)];
  if (std::string set = Environment(rule.variable); !set.empty()) return set;
  if (rule.under_home) {
    if (std::string home = Environment("HOME"); !home.empty()) return home + rule.under_home;
  }
  switch (which) {
    case XdgFolder::kConfig: return ".";
    case XdgFolder::kData: return "/tmp";
    case XdgFolder::kRuntime: break;
  }
  std::string folder = "/tmp/kobal-" + std::to_string(getuid());
  MakeFolder(folder);
  return folder;
}

bool MakeFolder(const std::string& utf8_path) { return mkdir(utf8_path.c_str(), 0700) == 0 || errno == EEXIST; }

bool IsPlainFile(const std::string& utf8_path) {
  struct stat info {};
  return stat(utf8_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderWritable(const std::string& utf8_path, std::string& why) {
  if (access(utf8_path.c_str(), W_OK | X_OK) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool ChangeFolder(const std::string& utf8_path, std::string& why) {
  if (chdir(utf8_path.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

FileLockResult TakeFileLock(const std::string& utf8_path, FileLock& lock, std::string& why) {
  const int fd = open(utf8_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    return FileLockResult::kCannotCreate;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return FileLockResult::kHeldElsewhere;
    why = std::strerror(error);
    return FileLockResult::kCannotTake;
  }
  ReleaseFileLock(lock);
  lock.fd = fd;
  return FileLockResult::kTaken;
}

void ReleaseFileLock(FileLock& lock) {
  if (lock.fd >= 0) close(lock.fd);
  lock.fd = -1;
}

}  // namespace platform
