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
//
// Confinement: while it is on (the engine turns it on at start-up), a name must lead into one
// of the game's folders (SetAllowedFolders): ".." past their top, an absolute host path or a
// symbolic link whose target lies outside is refused like a file that does not exist, with
// one line on standard error naming it. What counts is where the file that was opened lies,
// so a link swapped in between the check and the open cannot lead out. A name holding a
// control byte (below 0x20, or 0x7F) is always refused, and so is a name that did not fit the
// text-expansion bound (it ends in kCutNameMark).
// Every file opened by name is a regular file: a folder, a FIFO or a device does not open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/folder.h"

namespace archive {

enum class Access : std::uint8_t {
  Read,       // an existing file, for reading
  ReadWrite,  // an existing file, for reading and writing
};

// Ends a file name that was cut short; no file operation takes such a name.
inline constexpr char kCutNameMark = '\x1A';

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
  // Whether this is the file at the host path `utf8_path` (links followed).
  bool IsFileAt(const std::string& utf8_path) const;
  // Times, size and attributes of the open file, and setting its times and attributes.
  bool Info(platform::EntryInfo& out) const;
  bool SetTimes(const platform::FileTime* access, const platform::FileTime& write) const;
  bool SetAttributes(std::uint32_t dos_attributes) const;
  void Close() { m_file.reset(); }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> m_file;
};

// The UTF-8 host path of an engine name (see the head of this file).
std::string HostPath(std::string_view sjis_name);
// Opens the file an engine name stands for; regular files only.
HostFile OpenHostFile(std::string_view sjis_name, Access access);
// Starts a new image of the file an engine name stands for (platform/atomic_file.h): nothing
// reaches the file until `out.Commit()`. A link at the name is followed where it stays inside
// the folders. False when the name is refused or the file cannot be made.
bool CreateHostFile(std::string_view sjis_name, platform::AtomicFile& out);
// Whether the engine name stands for an existing plain file.
bool HostFileExists(std::string_view sjis_name);

// Folder work by engine name, confined like the opens: the folder that holds the entry is
// opened and judged before anything in it changes. False when the name is refused (or is
// "." or "..") or the work fails.
bool MakeHostFolder(std::string_view sjis_name);
bool RemoveHostFolder(std::string_view sjis_name);  // an empty folder
bool RemoveHostFile(std::string_view sjis_name);    // anything but a folder
bool RenameHostFile(std::string_view sjis_old, std::string_view sjis_new);
// Makes the folder the current folder; relative names lead from it from then on.
bool EnterHostFolder(std::string_view sjis_name);
// The entries of the folder a pattern names whose names match its last component ("*" any
// characters, "?" one, case folded; "*.*" also matches names without a dot), with their
// metadata ("." and ".." too when they match). Empty when the folder is refused or unread.
std::vector<platform::EntryInfo> FindHostFiles(std::string_view sjis_pattern);
// Whether a Shift-JIS name matches a pattern as FindHostFiles matches them.
bool WildcardMatch(std::string_view sjis_pattern, std::string_view sjis_name);
// The current folder as a game names it: "C:" and the path below the drive root when it lies
// inside it ("C:" alone at the root), else the host path (Shift-JIS).
std::string CurrentFolderName();

// The folders names may lead into while confinement is on (Shift-JIS engine paths; empty
// ones are skipped), and files outside them that may be read (the executable).
void SetAllowedFolders(std::vector<std::string> sjis_folders, std::vector<std::string> sjis_readable_files);
void SetConfinement(bool on);

// A game folder that cannot be written: files and folders the game makes inside it are made
// at the same place under `utf8_overlay` instead, and a name inside it is read from there
// first, so the game sees what it wrote (UTF-8 host folders; empty: no overlay).
void SetWriteOverlay(std::string_view utf8_game_folder, std::string_view utf8_overlay);

// Where "X:\" (any drive letter) and a leading backslash lead: a host folder, UTF-8
// (empty: the current folder).
void SetDriveRoot(std::string_view utf8_folder);

// The game's own executable: `base_name` + ".EXE" in `utf8_game_dir`, whatever the case of
// its name; empty when there is no such file.
std::string FindGameExecutable(std::string_view utf8_game_dir, std::string_view utf8_base_name);

// Forgets the folder listings kept for case-insensitive lookups, the drive root, the allowed
// folders and the names already reported, and turns confinement off (tests).
void ResetHostNames();

}  // namespace archive
