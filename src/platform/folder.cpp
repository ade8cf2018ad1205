// Folders and file metadata over the POSIX *at calls.
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

FileTime FromTimespec(const struct timespec& t) { return {static_cast<std::int64_t>(t.tv_sec), static_cast<std::int32_t>(t.tv_nsec)}; }

struct timespec ToTimespec(const FileTime& t) {
  struct timespec out {};
  out.tv_sec = static_cast<time_t>(t.seconds);
  out.tv_nsec = t.nanoseconds;
  return out;
}

// DOS attributes of an entry: a folder or an archive-marked file, read-only when the owner
// may not write it, hidden when its name starts with a dot.
std::uint32_t Attributes(const struct stat& st, const std::string& name) {
  std::uint32_t a = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  return a;
}

// Fills times and size; the creation time is the birth time where the file system keeps
// one, else the last change of the file's data.
void FillInfo(int dir_fd, const char* path, int flags, const struct stat& st, EntryInfo& out) {
  out.access = FromTimespec(st.st_atim);
  out.write = FromTimespec(st.st_mtim);
  out.creation = out.write;
#ifdef STATX_BTIME
  struct statx sx {};
  if (statx(dir_fd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    out.creation = {static_cast<std::int64_t>(sx.stx_btime.tv_sec), static_cast<std::int32_t>(sx.stx_btime.tv_nsec)};
  }
#else
  (void)dir_fd;
  (void)path;
  (void)flags;
#endif
  out.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

LocalTime FromTm(const struct tm& tm, int millisecond) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_wday, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond};
}

}  // namespace

LocalTime LocalNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return ToLocal(FromTimespec(now));
}

LocalTime ToLocal(const FileTime& t) {
  const auto seconds = static_cast<time_t>(t.seconds);
  struct tm tm {};
  if (!localtime_r(&seconds, &tm)) return {};
  return FromTm(tm, t.nanoseconds / 1000000);
}

bool FromLocal(const LocalTime& t, FileTime& out) {
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 61 || t.millisecond < 0 || t.millisecond > 999) {
    return false;
  }
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  const time_t seconds = mktime(&tm);
  if (seconds == static_cast<time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) return false;
  out.seconds = static_cast<std::int64_t>(seconds);
  out.nanoseconds = t.millisecond * 1000000;
  return true;
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool Folder::Open(const std::string& path) {
  Close();
  m_fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return m_fd >= 0;
}

void Folder::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

std::string Folder::RealPath() const {
  if (m_fd < 0) return {};
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", m_fd);
  char target[PATH_MAX + 1];
  const ssize_t n = readlink(proc, target, PATH_MAX);
  if (n <= 0 || target[0] != '/') return {};
  std::string out(target, static_cast<std::size_t>(n));
  // The folder must still be there under that name (" (deleted)" is no path).
  struct stat named {}, opened {};
  if (stat(out.c_str(), &named) != 0 || fstat(m_fd, &opened) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return {};
  }
  return out;
}

bool Folder::MakeFolder(const std::string& name) const { return m_fd >= 0 && mkdirat(m_fd, name.c_str(), 0777) == 0; }

bool Folder::RemoveFolder(const std::string& name) const {
  return m_fd >= 0 && unlinkat(m_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool Folder::RemoveFile(const std::string& name) const {
  struct stat st {};
  if (m_fd < 0 || fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlinkat(m_fd, name.c_str(), 0) == 0;
}

bool Folder::Move(const std::string& name, const Folder& to, const std::string& new_name) const {
  return m_fd >= 0 && to.m_fd >= 0 && renameat(m_fd, name.c_str(), to.m_fd, new_name.c_str()) == 0;
}

bool Folder::Info(const std::string& name, EntryInfo& out) const {
  struct stat st {};
  if (m_fd < 0 || fstatat(m_fd, name.c_str(), &st, 0) != 0) return false;
  out = {};
  out.name = name;
  out.attributes = Attributes(st, name);
  FillInfo(m_fd, name.c_str(), 0, st, out);
  return true;
}

std::vector<std::string> Folder::List() const {
  std::vector<std::string> out = {".", ".."};
  if (m_fd < 0) return out;
  const int fd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return out;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  out.insert(out.end(), names.begin(), names.end());
  return out;
}

bool Folder::Enter() const { return m_fd >= 0 && fchdir(m_fd) == 0; }

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : p.substr(0, slash);
  name = slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string CurrentFolder() {
  char* here = getcwd(nullptr, 0);
  if (!here) return {};
  std::string out = here;
  std::free(here);
  return out;
}

bool SetFileTimes(int fd, const FileTime* access, const FileTime& write) {
  struct timespec times[2] = {};
  if (access) {
    times[0] = ToTimespec(*access);
  } else {
    times[0].tv_nsec = UTIME_OMIT;
  }
  times[1] = ToTimespec(write);
  return futimens(fd, times) == 0;
}

bool FileInfoOf(int fd, EntryInfo& out) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  out = {};
  out.attributes = Attributes(st, {});
  FillInfo(fd, "", AT_EMPTY_PATH, st, out);
  return true;
}

bool SetFileAttributes(int fd, std::uint32_t attributes) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) mode &= static_cast<mode_t>(~0222);
  else mode |= S_IWUSR;
  return fchmod(fd, mode) == 0;
}

}  // namespace platform
