// Existing files opened by name: regular files only, and where they really lie.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens an existing regular file for reading (or reading and writing). A folder, a FIFO or
// a device does not open, and a FIFO does not hold the open up. When `real_path` is given it
// receives the real path (links resolved) of the file that was opened, checked to be that
// very file, or stays empty when that cannot be told.
std::FILE* OpenRegularFile(const std::string& utf8_path, bool writable, std::string* real_path = nullptr);

// Reads at most `limit` bytes from the start of a file, opened without blocking, so a pipe
// cannot hold the caller up. kNotPlain: it exists but is a folder, a pipe or a device.
enum class StartRead { kRead, kMissing, kNotPlain };
StartRead ReadFileStart(const std::string& utf8_path, std::size_t limit, std::string& bytes);

// The real path of an existing host path (links resolved, absolute), or empty.
std::string RealPath(const std::string& utf8_path);

// Whether an open file is the one at `utf8_path` (links followed).
bool IsFileAt(std::FILE* file, const std::string& utf8_path);

}  // namespace platform
