#include "platform/memory.h"

#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

namespace platform {
namespace {
std::string s_oom_message;  // what the out-of-memory handler writes, newline included
}  // namespace

bool ByteBuffer::Allocate(std::uint64_t count) {
  Release();
  if (count == 0) return true;
  if (count > SIZE_MAX / 2) return false;
  void* block = std::calloc(static_cast<std::size_t>(count), 1);
  if (!block) return false;
  m_data = static_cast<std::uint8_t*>(block);
  m_size = static_cast<std::size_t>(count);
  return true;
}

bool AssignZeroed(std::vector<std::uint8_t>& bytes, std::uint64_t count) {
  if (count > std::uint64_t{1} << 40) return false;
  void* probe = std::malloc(static_cast<std::size_t>(count == 0 ? 1 : count));
  if (!probe) return false;
  std::free(probe);
  bytes.assign(static_cast<std::size_t>(count), 0);
  return true;
}

void InstallOutOfMemoryHandler(std::string_view program) {
  s_oom_message = std::string(program) + ": out of memory\n";
  std::set_new_handler([] {
    // Nothing here may allocate: the message was composed in advance.
    const ssize_t ignored = write(STDERR_FILENO, s_oom_message.data(), s_oom_message.size());
    (void)ignored;
    _exit(1);
  });
}

}  // namespace platform
