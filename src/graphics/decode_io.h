// Bounded readers shared by the picture decoders and encoders.
//
// Reads past the end of the input give 0 bytes, as the spare zero bytes behind a loaded file
// do; once a reader has gone more than kSpareReadBytes past the end it reports Exhausted()
// and the decoder stops, so no stream, however corrupt, decodes for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace graphics::io {

inline constexpr std::size_t kSpareReadBytes = 8192;

inline std::uint8_t U8(std::span<const std::uint8_t> d, std::size_t at) {
  return at < d.size() ? d[at] : 0;
}
inline std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(U8(d, at) | U8(d, at + 1) << 8);
}
inline std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(U16(d, at)) | static_cast<std::uint32_t>(U16(d, at + 2)) << 16;
}
inline std::int16_t S16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::int16_t>(U16(d, at));
}
inline std::int32_t S32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::int32_t>(U32(d, at));
}

// Bits are taken from each byte starting at its least significant bit; a field of n bits has
// its first-read bit as bit 0.
class BitReader {
 public:
  BitReader(std::span<const std::uint8_t> data, std::size_t start_byte)
      : m_data(data), m_byte(start_byte) {}

  std::uint32_t Bit() {
    if (m_left == 0) Refill();
    std::uint32_t b = m_cur & 1u;
    m_cur >>= 1;
    --m_left;
    return b;
  }
  // n <= 32.
  std::uint32_t Bits(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= Bit() << i;
    return v;
  }
  bool Exhausted() const { return m_byte > m_data.size() + kSpareReadBytes; }
  // Byte offset of the next unread byte (the current byte counts as read).
  std::size_t BytePosition() const { return m_byte; }

 private:
  void Refill() {
    m_cur = m_byte < m_data.size() ? m_data[m_byte] : 0;
    ++m_byte;
    m_left = 8;
  }
  std::span<const std::uint8_t> m_data;
  std::size_t m_byte = 0;     // next byte to load
  std::uint32_t m_cur = 0;    // unread bits of the current byte, next one in bit 0
  int m_left = 0;             // how many of them
};

// The counterpart of BitReader for the encoders.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
  ~BitWriter() { Flush(); }
  void Bit(std::uint32_t b) {
    if (m_used == 0) m_out.push_back(0);
    if (b & 1u) m_out.back() = static_cast<std::uint8_t>(m_out.back() | 1u << m_used);
    m_used = (m_used + 1) & 7;
  }
  void Bits(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bit(v >> i);
  }
  // A code written in reading order: the first bit of `code` (as a string of '0'/'1').
  void Code(const char* code) {
    for (; *code; ++code) Bit(*code == '1');
  }
  void Flush() { m_used = 0; }

 private:
  std::vector<std::uint8_t>& m_out;
  int m_used = 0;   // bits used in the last byte of m_out, 0 = start a new byte
};

}  // namespace graphics::io
