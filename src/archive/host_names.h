// Host file names: the one place where an engine file name becomes a file on this machine.
//
// Engine names are Shift-JIS and written the way the games wrote them:
//   "BG\TITLE.BMP"     backslash (or slash) separates folders; a trail byte 0x5C of a
//                      double-byte character is not a separator
//   "c:\SAVE\A.DAT"    a drive letter maps to the drive root (SetDriveRoot); so does a
//                      leading backslash
//   "/home/x/game/"    a leading slash is a host path (the folders start-up sets)
// Each existing component is found whatever its case (games name their files in any case);
// the first component that does not exist and everything after it are used as written.
// ".." is followed like any other folder, also out of the game's folders: scripts are the
// game's own code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace archive {

enum class Access : std::uint8_t {
  Read,       // an existing file, for reading
  ReadWrite,  // an existing file, for reading and writing
  Create,     // a new or truncated file, for writing
};

// An open host file; closed when it goes out of scope.
class HostFile {
 public:
  HostFile() = default;
  explicit HostFile(std::FILE* file) : m_file(file) {}
  bool IsOpen() const { return m_file != nullptr; }
  explicit operator bool() const { return IsOpen(); }
  std::size_t Read(void* buffer, std::size_t count);
  std::size_t Write(const void* buffer, std::size_t count);
  bool Seek(std::uint64_t position);
  // The file's length; false when it cannot be told.
  bool Size(std::uint64_t& out);
  bool Flush();
  void Close() { m_file.reset(); }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> m_file;
};

// The UTF-8 host path of an engine name (see the head of this file).
std::string HostPath(std::string_view sjis_name);
// Opens the file an engine name stands for. Read and ReadWrite open plain files only.
HostFile OpenHostFile(std::string_view sjis_name, Access access);
// Whether the engine name stands for an existing plain file.
bool HostFileExists(std::string_view sjis_name);

// Where "X:\" (any drive letter) and a leading backslash lead: a host folder, UTF-8
// (empty: the current folder).
void SetDriveRoot(std::string_view utf8_folder);

// The game's own executable: `base_name` + ".EXE" in `utf8_game_dir`, whatever the case of
// its name; empty when there is no such file.
std::string FindGameExecutable(std::string_view utf8_game_dir, std::string_view utf8_base_name);

// Forgets the folder listings kept for case-insensitive lookups and the drive root (tests).
void ResetHostNames();

}  // namespace archive
