// Whole-file reads and writes shared by the command-line tools.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace tools {

// Reads the whole file into `out` (a byte vector or a string).
template <class Container>
bool ReadWholeFile(const std::string& path, Container& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes `size` bytes as the whole file; "-" writes to standard output.
inline bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty file has no data to pass: fwrite must not be given a null pointer.
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (f == stdout) return ok && std::fflush(f) == 0;
  return std::fclose(f) == 0 && ok;
}

template <class Container>
bool WriteWholeFile(const std::string& path, const Container& bytes) {
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace tools
