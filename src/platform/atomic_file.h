// Files written whole: every file the engine and the tools write goes through here.
//
// A new image of the target is written into a temporary file in the target's folder (an
// unnamed one where the file system has them), flushed to the disc, renamed over the target,
// and the folder is flushed. A crash, a full disc or a size limit therefore leaves either the
// old file or the new one, never a part; a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

// What to do when the target is a symbolic link.
enum class Links : std::uint8_t {
  Follow,  // write the file the link leads to (a dangling link fails)
  Refuse,  // fail: the link and whatever it leads to stay as they are
};

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(AtomicFile&& other) noexcept { *this = static_cast<AtomicFile&&>(other); }
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { Abandon(); }

  // Starts a new image of `utf8_path`. False when its folder cannot be opened, the target
  // exists but is not a regular file (a folder, a FIFO, a device, or a link under Refuse),
  // or no temporary file can be made there.
  bool Begin(const std::string& utf8_path, Links links) { return Prepare(utf8_path, links) && Start(); }
  // Begin in two steps, for a caller that judges the folder (FolderRealPath) before anything
  // is made in it: Prepare opens the target's folder and looks at the target, Start makes
  // the temporary file.
  bool Prepare(const std::string& utf8_path, Links links);
  bool Start();
  bool IsOpen() const { return m_fd >= 0; }
  explicit operator bool() const { return IsOpen(); }
  // Appends to the image. A failed write leaves the image as it was before it, so it may be
  // tried again; when even that cannot be made sure of, Commit fails.
  bool Write(const void* data, std::size_t size);
  // Puts the image in place of the target. False: the target is as it was before Begin.
  bool Commit();
  // Drops the image; the target is left as it was.
  void Abandon();
  // The real path (links resolved) of the folder the image will be put in, checked to be the
  // folder that is open; empty when that cannot be told.
  std::string FolderRealPath() const;
  // The target's file name in that folder.
  const std::string& TargetName() const { return m_name; }

 private:
  int m_dir = -1;          // the target's folder, open
  int m_fd = -1;           // the image being written
  std::string m_folder;    // the folder's path as opened
  std::string m_name;      // the target's name in the folder
  std::string m_temp;      // the temporary file's name; empty while the image has no name
  bool m_replaces = false;    // the target exists (a regular file)
  std::uint32_t m_mode = 0;   // its permissions, which the new image takes
  std::uint64_t m_size = 0;  // bytes of the image written whole
  bool m_failed = false;   // a failed write could not be undone: the image is not whole
};

// Writes `bytes` as the whole new content of `utf8_path`, following a link at the target.
bool WriteFileAtomically(const std::string& utf8_path, std::span<const std::uint8_t> bytes,
                         Links links = Links::Follow);

}  // namespace platform
