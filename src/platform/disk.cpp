#include "platform/disk.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

namespace platform {

bool QueryDiskSpace(std::string_view utf8_folder, DiskSpace& out) {
  const std::string folder(utf8_folder);
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return false;
  out.block_bytes = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  out.free_blocks = info.f_bavail;
  out.total_blocks = info.f_blocks;
  return out.block_bytes != 0;
}

bool FolderExists(std::string_view utf8_folder) {
  const std::string folder(utf8_folder);
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace platform
