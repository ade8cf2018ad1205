#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace platform {
namespace {

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

StartRead ReadFileStart(const std::string& path, std::size_t limit, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return StartRead::kMissing;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return StartRead::kNotPlain;
  }
  bytes.resize(limit);
  std::size_t have = 0;
  for (ssize_t n; have < limit && (n = read(fd, bytes.data() + have, limit - have)) > 0;) {
    have += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(have);
  return StartRead::kRead;
}

std::FILE* OpenRegularFile(const std::string& path, bool writable, std::string* real_path) {
  if (real_path) real_path->clear();
  // Not blocking: a FIFO must not hold the open up before it is seen not to be a file.
  const int fd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat opened {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  if (real_path) {
    // The file that was opened is named, not the path: a link swapped in between cannot lie.
    std::string real = RealPath(path);
    struct stat named {};
    if (!real.empty() && stat(real.c_str(), &named) == 0 && SameInode(named, opened)) *real_path = std::move(real);
  }
  std::FILE* file = fdopen(fd, writable ? "r+b" : "rb");
  if (!file) close(fd);
  return file;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

bool IsFileAt(std::FILE* file, const std::string& path) {
  struct stat sa {}, sb {};
  return file && fstat(fileno(file), &sa) == 0 && stat(path.c_str(), &sb) == 0 && SameInode(sa, sb);
}

}  // namespace platform
