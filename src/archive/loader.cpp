// The whole-file loader (plain files in the working folder; archives arrive with the file layer).
#include "archive/loader.h"

#include <cstdio>
#include <string>

namespace archive {
namespace {

constexpr std::uint32_t kSpare = 8192;

bool ReadPlainFile(std::string_view name, std::vector<std::uint8_t>& out) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::uint8_t chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Decodes an LZSS container, bounded by its input.
bool Decode(const std::vector<std::uint8_t>& raw, FileBuffer& out) {
  if (raw.size() < 8) return false;
  const std::uint32_t length = Le32(raw.data() + 4);
  std::uint8_t window[4096];
  int w = 0;
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 13; ++k) window[w++] = static_cast<std::uint8_t>(v);
  for (int v = 0; v < 256; ++v) window[w++] = static_cast<std::uint8_t>(v);
  for (int v = 255; v >= 0; --v) window[w++] = static_cast<std::uint8_t>(v);
  while (w < 3968) window[w++] = 0;
  while (w < 4078) window[w++] = 0x20;
  while (w < 4096) window[w++] = 0;
  out.bytes.assign(std::size_t{length} + kSpare, 0);
  out.size = length;
  std::size_t in = 8, produced = 0;
  unsigned r = 0xFEE;
  while (produced < length && in < raw.size()) {
    const std::uint8_t flags = raw[in++];
    for (int bit = 0; bit < 8 && produced < length; ++bit) {
      if (flags & (1 << bit)) {
        if (in >= raw.size()) return false;
        const std::uint8_t c = raw[in++];
        window[r] = c;
        r = (r + 1) & 0xFFF;
        out.bytes[produced++] = c;
      } else {
        if (in + 2 > raw.size()) return false;
        unsigned p = raw[in] + ((raw[in + 1] & 0xF0u) << 4);
        std::size_t n = (raw[in + 1] & 0x0Fu) + 3;
        in += 2;
        if (n > length - produced) n = length - produced;
        while (n--) {
          const std::uint8_t c = window[p];
          p = (p + 1) & 0xFFF;
          window[r] = c;
          r = (r + 1) & 0xFFF;
          out.bytes[produced++] = c;
        }
      }
    }
  }
  return produced == length;
}

}  // namespace

bool LoadFileToBuffer(std::string_view sjis_name, FileBuffer& out, int mode) {
  ReleaseFileBuffer(out);
  std::vector<std::uint8_t> raw;
  if (!ReadPlainFile(sjis_name, raw)) return false;
  const bool container = mode == 0 || (mode == 1 && raw.size() >= 8 && Le32(raw.data()) == raw.size() - 8);
  if (!container) {
    out.size = static_cast<std::uint32_t>(raw.size());
    raw.resize(raw.size() + kSpare, 0);
    out.bytes = std::move(raw);
    return true;
  }
  return Decode(raw, out);
}

void ReleaseFileBuffer(FileBuffer& buffer) {
  buffer.bytes = {};
  buffer.size = 0;
}

}  // namespace archive
