// Files written whole. The image is an O_TMPFILE file (no name until it is complete, so a
// crash leaves nothing behind) where the file system allows it, else a hidden file named
// after the target; either way it is linked under its temporary name only once it is flushed,
// then renamed over the target, which never follows a link at the target's name.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/host.h"

namespace platform {
namespace {

constexpr int kTempTries = 64;          // names tried before giving up on a temporary file
constexpr std::size_t kTempStem = 160;  // bytes of the target's name kept in a temporary name

// A size limit (RLIMIT_FSIZE) would end the process with SIGXFSZ in the middle of a write;
// ignored, the write fails with EFBIG and the caller reports it like any other failure.
void IgnoreSizeLimitSignal() {
  static const bool once = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)once;
}

std::string TempName(const std::string& target) {
  static unsigned counter = 0;
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%x-%x.part", static_cast<unsigned>(getpid()), ++counter);
  std::string name = ".";
  name.append(target, 0, kTempStem);
  return name + suffix;
}

int OpenFolder(const std::string& folder) { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  m_dir = other.m_dir;
  m_fd = other.m_fd;
  m_folder = static_cast<std::string&&>(other.m_folder);
  m_name = static_cast<std::string&&>(other.m_name);
  m_temp = static_cast<std::string&&>(other.m_temp);
  m_replaces = other.m_replaces;
  m_mode = other.m_mode;
  m_size = other.m_size;
  m_failed = other.m_failed;
  other.m_dir = other.m_fd = -1;
  other.m_temp.clear();
  return *this;
}

bool AtomicFile::Prepare(const std::string& utf8_path, Links links) {
  Abandon();
  IgnoreSizeLimitSignal();
  std::string path = utf8_path;
  struct stat info {};
  if (links == Links::Follow && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return false;  // a dangling link, or a loop
    path = real;
    std::free(real);
  }
  const std::size_t slash = path.rfind('/');
  m_folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
  m_name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (m_name.empty() || m_name == "." || m_name == "..") return false;
  m_dir = OpenFolder(m_folder);
  if (m_dir < 0) return false;
  m_replaces = false;
  if (fstatat(m_dir, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(info.st_mode)) {  // a folder, a FIFO, a device, or a link not to be followed
      Abandon();
      return false;
    }
    m_replaces = true;
    m_mode = info.st_mode & 07777;
  }
  return true;
}

bool AtomicFile::Start() {
  if (m_dir < 0 || m_fd >= 0) return false;
#ifdef O_TMPFILE
  m_fd = openat(m_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
  for (int i = 0; m_fd < 0 && i < kTempTries; ++i) {
    const std::string temp = TempName(m_name);
    m_fd = openat(m_dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd >= 0) m_temp = temp;
    else if (errno != EEXIST) break;
  }
  if (m_fd < 0) {
    Abandon();
    return false;
  }
  // A replaced file keeps its permissions.
  if (m_replaces) (void)fchmod(m_fd, static_cast<mode_t>(m_mode));
  m_size = 0;
  m_failed = false;
  return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  if (m_fd < 0 || m_failed) return false;
  ChargeWork(BytesWork(size));
  const char* p = static_cast<const char*>(data);
  std::uint64_t written = 0;
  while (written < size) {
    const ssize_t n = write(m_fd, p + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Back to the image before this write, so that it may be tried again.
      const auto whole = static_cast<off_t>(m_size);
      if (ftruncate(m_fd, whole) != 0 || lseek(m_fd, whole, SEEK_SET) != whole) m_failed = true;
      return false;
    }
    written += static_cast<std::uint64_t>(n);
  }
  m_size += written;
  return true;
}

bool AtomicFile::Commit() {
  if (m_fd < 0) return false;
  // Waiting for the disc is the dearest part of a write.
  ChargeWork(kSyncWork);
  if (m_failed || fsync(m_fd) != 0) {
    Abandon();
    return false;
  }
  // An unnamed image gets its temporary name now that it is whole.
  for (int i = 0; m_temp.empty() && i < kTempTries; ++i) {
    const std::string temp = TempName(m_name);
    int linked = linkat(m_fd, "", m_dir, temp.c_str(), AT_EMPTY_PATH);
    if (linked != 0 && errno != EEXIST) {
      char proc[64];
      std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", m_fd);
      linked = linkat(AT_FDCWD, proc, m_dir, temp.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (linked == 0) m_temp = temp;
    else if (errno != EEXIST) break;
  }
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0 || m_temp.empty() || renameat(m_dir, m_temp.c_str(), m_dir, m_name.c_str()) != 0) {
    Abandon();
    return false;
  }
  m_temp.clear();
  // The rename is done: the new file stands whatever the folder's flush says.
  (void)fsync(m_dir);
  Abandon();
  return true;
}

void AtomicFile::Abandon() {
  if (m_fd >= 0) close(m_fd);
  if (!m_temp.empty() && m_dir >= 0) unlinkat(m_dir, m_temp.c_str(), 0);
  if (m_dir >= 0) close(m_dir);
  m_fd = m_dir = -1;
  m_temp.clear();
  m_replaces = false;
  m_size = 0;
  m_failed = false;
}

std::string AtomicFile::FolderRealPath() const {
  if (m_dir < 0) return {};
  char* real = realpath(m_folder.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  struct stat named {}, opened {};
  if (stat(out.c_str(), &named) != 0 || fstat(m_dir, &opened) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return {};  // the folder was moved or replaced since it was opened
  }
  return out;
}

bool WriteFileAtomically(const std::string& utf8_path, std::span<const std::uint8_t> bytes, Links links) {
  AtomicFile file;
  return file.Begin(utf8_path, links) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

}  // namespace platform
