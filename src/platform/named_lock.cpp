#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

void NamedLock::Release() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

LockResult TakeNamedLock(std::string_view utf8_name, NamedLock& out) {
  std::string name(utf8_name);
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    folder = runtime;
  } else {
    folder = "/tmp/kobal-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
  }
  const std::string path = folder + "/kobal-" + name + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return LockResult::Held;
  }
  out.Release();
  out.m_fd = fd;
  return LockResult::Taken;
}

}  // namespace platform
