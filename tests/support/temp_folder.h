// Test support: a fresh folder on disk for tests that read and write files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A new folder under the system's temporary folder; removed with its content at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // UTF-8 host path, without a trailing slash.
  const std::string& path() const { return m_path; }
  // path() + "/" + relative (a UTF-8 relative path with slashes).
  std::string File(std::string_view relative) const;
  // Writes a file, creating its folders.
  void Write(std::string_view relative, const std::vector<std::uint8_t>& bytes) const;
  void Write(std::string_view relative, std::string_view text) const;
  // The file's bytes; empty when it cannot be read.
  std::vector<std::uint8_t> Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

 private:
  std::string m_path;
};

}  // namespace test
