// Named locks: a lock file in the user's runtime folder ($XDG_RUNTIME_DIR, else
// /tmp/kobal-<uid>), "kobal-<name>.lock", held with an advisory lock for as long as its
// NamedLock lives. They stand in for the system's named mutexes: one program holds a name at
// a time, and a name held by this program is held for a second taker in it too.
#pragma once

#include <string_view>

namespace platform {

enum class LockResult {
  Taken,   // the lock is now `out`'s
  Held,    // someone holds the name already
  Failed,  // no lock file could be made
};
class NamedLock;
// Slashes and NUL bytes in the name become "_".
LockResult TakeNamedLock(std::string_view utf8_name, NamedLock& out);

class NamedLock {
 public:
  NamedLock() = default;
  NamedLock(NamedLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  ~NamedLock() { Release(); }
  bool Held() const { return m_fd >= 0; }
  void Release();

 private:
  friend LockResult TakeNamedLock(std::string_view utf8_name, NamedLock& out);
  int m_fd = -1;
};

}  // namespace platform
