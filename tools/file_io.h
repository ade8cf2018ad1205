// Whole-file reads and writes shared by the command-line tools.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/atomic_file.h"

namespace tools {

// Inputs larger than this are refused: every format the engine reads states its sizes in
// 32 bits.
inline constexpr std::uint64_t kMaxInputBytes = UINT32_MAX;

// Reads the whole file into `out` (a byte vector or a string). False when it cannot be
// opened, is not a plain file (a folder, a pipe, a device) or is larger than kMaxInputBytes.
template <class Container>
bool ReadWholeFile(const std::string& path, Container& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kMaxInputBytes) {
    close(fd);
    return false;
  }
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t have = 0;
  while (have < out.size()) {
    const ssize_t n = read(fd, reinterpret_cast<char*>(out.data()) + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  close(fd);
  // A file that shrank while it was read holds what was there.
  out.resize(have);
  return true;
}

// Writes `size` bytes as the whole file, which is replaced only once they are all on the
// disc (a failure leaves the old file); "-" writes to standard output.
inline bool WriteWholeFile(const std::string& path, const void* data, std::size_t size,
                           platform::Links links = platform::Links::Follow) {
  if (path == "-") {
    // An empty file has no data to pass: fwrite must not be given a null pointer.
    const bool ok = size == 0 || std::fwrite(data, 1, size, stdout) == size;
    return ok && std::fflush(stdout) == 0;
  }
  return platform::WriteFileAtomically(path, {static_cast<const std::uint8_t*>(data), size}, links);
}

template <class Container>
bool WriteWholeFile(const std::string& path, const Container& bytes, platform::Links links = platform::Links::Follow) {
  return WriteWholeFile(path, bytes.data(), bytes.size(), links);
}

}  // namespace tools
