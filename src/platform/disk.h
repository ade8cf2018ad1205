// Disk queries of the host's file systems.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct DiskSpace {
  std::uint64_t block_bytes = 0;   // allocation unit of the file system
  std::uint64_t free_blocks = 0;   // units free for an unprivileged user
  std::uint64_t total_blocks = 0;  // units in all
};

// The space of the file system holding the folder `utf8_folder`; false when it cannot be had.
bool QueryDiskSpace(std::string_view utf8_folder, DiskSpace& out);
// True when `utf8_folder` names an existing folder.
bool FolderExists(std::string_view utf8_folder);
// The real path of the running executable, links followed; empty when it cannot be had.
std::string ExecutablePath();

}  // namespace platform
