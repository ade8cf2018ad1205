// Folders and file metadata: what the file commands need beyond reading and writing files.
//
// A folder is opened first and then worked in by entry name, so that the folder judged (its
// real path, told from the open handle) is the one changed, whatever is swapped in by name
// between the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A point in time: seconds and nanoseconds since 1970-01-01 00:00:00 UTC.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
};

// Local calendar time, as the engine's scripts exchange it.
struct LocalTime {
  int year = 0, month = 0, day_of_week = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime LocalNow();
LocalTime ToLocal(const FileTime& t);
// False when the values name no time (month 13, say); the day of the week is not used.
bool FromLocal(const LocalTime& t, FileTime& out);

// DOS attribute bits as the engine reports them.
inline constexpr std::uint32_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrDirectory = 0x10,
                               kAttrArchive = 0x20, kAttrNormal = 0x80;

struct EntryInfo {
  std::string name;            // UTF-8, no folder part
  std::uint32_t attributes = 0;
  FileTime creation, access, write;
  std::uint64_t size = 0;
};

class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() { Close(); }

  // Opens an existing folder (a link to one is followed).
  bool Open(const std::string& utf8_path);
  bool IsOpen() const { return m_fd >= 0; }
  void Close();
  // The real path of the folder that is open; empty when it cannot be told.
  std::string RealPath() const;

  // Entry operations; a name is one path component.
  bool MakeFolder(const std::string& name) const;
  bool RemoveFolder(const std::string& name) const;  // empty folders only
  bool RemoveFile(const std::string& name) const;    // anything but a folder; a link itself
  bool Move(const std::string& name, const Folder& to, const std::string& new_name) const;
  // Metadata of an entry (a link is followed; false when it leads nowhere).
  bool Info(const std::string& name, EntryInfo& out) const;
  // Every entry, "." and ".." first.
  std::vector<std::string> List() const;
  // Makes this folder the process's current folder.
  bool Enter() const;

 private:
  int m_fd = -1;
};

// Splits a host path into its folder ("." for none) and its last component.
void SplitPath(const std::string& utf8_path, std::string& folder, std::string& name);

// The process's current folder, absolute; empty when it cannot be told.
std::string CurrentFolder();

// Times and attributes of an open file (by descriptor).
bool SetFileTimes(int fd, const FileTime* access, const FileTime& write);
bool FileInfoOf(int fd, EntryInfo& out);
// Applies the read-only bit of DOS attributes to an open file's permissions (the others have
// no counterpart here).
bool SetFileAttributes(int fd, std::uint32_t attributes);

}  // namespace platform
