// Memory that may not be there: buffers whose size a game chooses, and the last resort when
// an ordinary allocation fails.
//
// The build has no exceptions, so a container handed a size it cannot get ends the process.
// Sizes that come from a game (pictures, files, frames) go into a ByteBuffer instead: its
// allocation answers false rather than ending anything, and the caller takes its own
// failure path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {

// Zero-filled bytes from the C allocator. Large blocks come straight from the system as
// untouched zero pages, so asking costs nothing until the bytes are written.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept : m_data(other.m_data), m_size(other.m_size) {
    other.m_data = nullptr;
    other.m_size = 0;
  }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      std::free(m_data);
      m_data = other.m_data;
      m_size = other.m_size;
      other.m_data = nullptr;
      other.m_size = 0;
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer() { std::free(m_data); }

  // Replaces the contents with `count` zero bytes; false (and empty) when they cannot be had.
  bool Allocate(std::uint64_t count);
  void Release() { *this = ByteBuffer(); }

  std::uint8_t* data() { return m_data; }
  const std::uint8_t* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::uint8_t* begin() { return m_data; }
  std::uint8_t* end() { return m_data + m_size; }
  const std::uint8_t* begin() const { return m_data; }
  const std::uint8_t* end() const { return m_data + m_size; }
  std::uint8_t& operator[](std::size_t i) { return m_data[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return m_data[i]; }

 private:
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
};

// Replaces `bytes` with `count` zero bytes, or answers false when the allocator refuses them:
// the allocator is asked first, so a failure is an answer rather than the end of the process.
bool AssignZeroed(std::vector<std::uint8_t>& bytes, std::uint64_t count);

// Makes a failed ordinary allocation print "PROGRAM: out of memory" on standard error and
// end the process with status 1, instead of an abort. It is the last resort: sizes a game
// chooses are checked before they reach an ordinary container.
void InstallOutOfMemoryHandler(std::string_view program);

}  // namespace platform
