// Whole-file reads and writes shared by the command-line tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/atomic_file.h"

namespace tools {

// Reads the whole file into `out` (a byte vector or a string).
template <class Container>
bool ReadWholeFile(const std::string& path, Container& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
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
