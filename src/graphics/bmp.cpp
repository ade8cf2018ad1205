// BMP reading (uncompressed 1/4/8/24-bit bitmaps) and the writer of saved pictures.
//
// File header (14 bytes): "BM", u32 file size, u32 reserved, u32 pixel-data offset.
// Info header: u32 size, then either the 12-byte core layout
//   4 u16 width   6 u16 height   8 u16 planes   10 u16 bit count   (3-byte colour entries)
// or the 40-byte layout and its longer versions (fields past the stated size read as 0)
//   4 s32 width   8 s32 height (negative: rows top-down)   12 u16 planes   14 u16 bit count
//   16 u32 compression   20 image size   24, 28 resolutions   32 colours used   36 important
// The colour table follows the info header (4-byte entries blue, green, red, reserved); rows
// are padded to a multiple of 4 bytes and stored bottom row first unless the height is
// negative; 1- and 4-bit pixels take the high bits of a byte first.
#include "graphics/bmp.h"

#include <algorithm>
#include <cstring>

#include "graphics/decode.h"
#include "graphics/decode_io.h"
#include "platform/memory.h"

namespace graphics {
namespace {

constexpr std::size_t kFileHeader = 14;

struct BitmapHeader {
  std::uint32_t size = 0;         // info header size as stored
  std::int64_t width = 0, height = 0;
  std::uint32_t planes = 0, bit_count = 0, compression = 0;
  bool core = false;              // 12-byte layout: 3-byte colour entries
  bool usable = false;            // a size we know how to read
};

BitmapHeader ReadHeader(Bytes info) {
  BitmapHeader h;
  h.size = io::U32(info, 0);
  if (h.size == 12) {
    h.core = true;
    h.width = io::U16(info, 4);
    h.height = io::U16(info, 6);
    h.planes = io::U16(info, 8);
    h.bit_count = io::U16(info, 10);
    h.usable = true;
    return h;
  }
  h.usable = h.size >= 16;
  h.width = io::S32(info, 4);
  h.height = io::S32(info, 8);
  h.planes = io::U16(info, 12);
  h.bit_count = io::U16(info, 14);
  h.compression = h.size >= 20 ? io::U32(info, 16) : 0;
  return h;
}

std::size_t RowBytes(std::int64_t width, std::uint32_t bit_count) {
  return static_cast<std::size_t>((width * bit_count + 31) / 32 * 4);
}

// Reads the colour table of `entries` entries starting at `at` (as stored, reserved bytes
// included; core entries get reserved 0). Entries past the end of `info` stay black.
void ReadTable(Bytes info, std::size_t at, bool core, int entries, DecodedPicture& pic) {
  const std::size_t entry = core ? 3 : 4;
  pic.palette_size = entries;
  for (int i = 0; i < entries; ++i) {
    std::size_t e = at + static_cast<std::size_t>(i) * entry;
    if (e + entry > info.size()) break;
    for (std::size_t k = 0; k < entry; ++k) pic.palette[i * 4 + k] = info[e + k];
    pic.stored[i] = true;
  }
}

// Unpacks the rows of `bits` into one byte (index) or three bytes per pixel, top row first.
// Bytes past the end of `bits` read as 0.
void ReadRows(Bytes bits, const BitmapHeader& h, DecodedPicture& pic) {
  const std::int64_t w = pic.width, rows = pic.height;
  if (w == 0 || rows == 0) return;
  const bool top_down = h.height < 0;
  const std::size_t row_bytes = RowBytes(w, h.bit_count);
  const std::size_t out_stride = static_cast<std::size_t>(w) * (h.bit_count == 24 ? 3 : 1);
  for (std::int64_t r = 0; r < rows; ++r) {
    std::uint8_t* out = pic.pixels.data() + static_cast<std::size_t>(top_down ? r : rows - 1 - r) * out_stride;
    const std::size_t start = static_cast<std::size_t>(r) * row_bytes;
    if (start >= bits.size()) break;  // the rest stays 0
    // Copy the row (zero-padded past the end of the bits), then unpack in place if needed.
    if (h.bit_count == 24 || h.bit_count == 8) {
      std::size_t n = std::min(out_stride, bits.size() - start);
      std::memcpy(out, bits.data() + start, n);
      continue;
    }
    const int per_byte = 8 / static_cast<int>(h.bit_count);
    const unsigned mask = (1u << h.bit_count) - 1;
    for (std::int64_t x = 0; x < w; ++x) {
      std::uint8_t b = io::U8(bits, start + static_cast<std::size_t>(x / per_byte));
      int shift = 8 - static_cast<int>(h.bit_count) * (1 + static_cast<int>(x % per_byte));
      out[x] = static_cast<std::uint8_t>(b >> shift & mask);
    }
  }
}

bool SizeFor(const BitmapHeader& h, std::int64_t max_pixels, DecodedPicture& pic) {
  std::int64_t rows = h.height < 0 ? -h.height : h.height;
  if (h.width < 0 || h.width * rows > max_pixels) return false;
  pic.width = static_cast<std::int32_t>(h.width);
  pic.height = static_cast<std::int32_t>(rows);
  pic.stored_width = pic.width;
  pic.stored_height = pic.height;
  pic.depth = h.bit_count == 24 ? 24 : 8;
  pic.pixels.assign(static_cast<std::size_t>(h.width * rows) * (pic.depth / 8), 0);
  pic.valid = h.width * rows;
  return true;
}

// The info block of a file: header plus colour table, up to the pixel data when the offset
// lies behind the header, else to the end of the file.
Bytes InfoOf(Bytes file) {
  if (file.size() <= kFileHeader) return {};
  std::uint32_t offset = io::U32(file, 10);
  std::size_t end = file.size();
  if (offset >= kFileHeader + io::U32(file, kFileHeader) && offset < file.size()) end = offset;
  return file.subspan(kFileHeader, end - kFileHeader);
}

Bytes BitsOf(Bytes file) {
  std::uint32_t offset = io::U32(file, 10);
  if (offset >= file.size()) return {};
  return file.subspan(offset);
}

}  // namespace

bool IsBmp(Bytes file) { return file.size() >= 2 && file[0] == 'B' && file[1] == 'M'; }

DecodeResult DecodeBitmap(Bytes info, Bytes bits, std::int64_t max_pixels) {
  DecodeResult r;
  BitmapHeader h = ReadHeader(info);
  if (h.compression != 0) {
    r.status = DecodeStatus::Compressed;
    return r;
  }
  if (h.bit_count != 1 && h.bit_count != 4 && h.bit_count != 8 && h.bit_count != 24) {
    r.status = DecodeStatus::BadBitCount;
    return r;
  }
  if (!h.usable || !SizeFor(h, max_pixels, r.picture)) {
    r.status = DecodeStatus::BadSize;
    return r;
  }
  if (h.bit_count != 24) ReadTable(info, h.size, h.core, 1 << h.bit_count, r.picture);
  ReadRows(bits, h, r.picture);
  return r;
}

DecodeResult DecodeBmp(Bytes file, std::int64_t max_pixels) {
  if (!IsBmp(file)) {
    DecodeResult r;
    r.status = DecodeStatus::NotBitmap;
    return r;
  }
  return DecodeBitmap(InfoOf(file), BitsOf(file), max_pixels);
}

DecodeResult DecodeBmp8(Bytes file, std::int64_t max_pixels) {
  DecodeResult r;
  if (!IsBmp(file)) {
    r.status = DecodeStatus::NotBitmap;
    return r;
  }
  Bytes info = file.size() > kFileHeader ? file.subspan(kFileHeader) : Bytes{};
  BitmapHeader h = ReadHeader(info);
  if (h.planes != 1) r.status = DecodeStatus::BadPlanes;
  else if (h.bit_count != 8) r.status = DecodeStatus::BadBitCount;
  else if (h.compression != 0) r.status = DecodeStatus::Compressed;
  else if (!h.usable || !SizeFor(h, max_pixels, r.picture)) r.status = DecodeStatus::BadSize;
  if (!r.ok()) return r;
  // The table is whatever lies between the info header and the pixel data.
  const std::int64_t entry = h.core ? 3 : 4;
  std::int64_t entries = (std::int64_t{io::U32(file, 10)} - h.size - std::int64_t{kFileHeader}) / entry;
  entries = std::clamp<std::int64_t>(entries, 0, 256);
  ReadTable(info, h.size, h.core, static_cast<int>(entries), r.picture);
  ReadRows(BitsOf(file), h, r.picture);
  return r;
}

bool EncodeSaveBmp(const PixelSource& src, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   const std::uint8_t* palette, platform::ByteBuffer& out) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  const bool eight = src.depth == 8;
  const std::uint64_t bpp = eight ? 1 : 3;
  const std::uint64_t row_bytes = (std::uint64_t(w) * bpp + 3) / 4 * 4;
  const std::uint64_t offset = eight ? 1078 : 54;
  const std::uint64_t file_size = row_bytes * std::uint64_t(h) + offset + 2;
  // The file states its size in 32 bits.
  if (file_size > UINT32_MAX || !out.Allocate(file_size)) {
    out.Release();
    return false;
  }
  std::uint8_t* at = out.data();
  auto u16 = [&](std::uint64_t v) {
    *at++ = static_cast<std::uint8_t>(v);
    *at++ = static_cast<std::uint8_t>(v >> 8);
  };
  auto u32 = [&](std::uint64_t v) {
    u16(v & 0xFFFF);
    u16((v >> 16) & 0xFFFF);
  };
  *at++ = 'B';
  *at++ = 'M';
  u32(file_size);
  u16(0);
  u16(0);
  u32(offset);
  u32(40);
  u32(static_cast<std::uint32_t>(w));
  u32(static_cast<std::uint32_t>(h));
  u16(1);
  u16(eight ? 8 : 24);
  for (int k = 0; k < 6; ++k) u32(0);
  if (eight) {
    for (int i = 0; i < 256; ++i) {
      *at++ = palette ? palette[i * 4 + 0] : 0;
      *at++ = palette ? palette[i * 4 + 1] : 0;
      *at++ = palette ? palette[i * 4 + 2] : 0;
      *at++ = 0;
    }
  }
  // Rows and the two closing bytes are zero already; only the columns x .. x + w - 1 that
  // lie inside the picture are copied.
  const std::int64_t c0 = std::max<std::int64_t>(x, 0), c1 = std::min<std::int64_t>(std::int64_t{x} + w, src.width);
  for (std::int64_t row = std::int64_t{y} + h - 1; row >= y; --row, at += row_bytes) {
    if (row < 0 || row >= src.height || !src.pixels || c1 <= c0) continue;
    const std::uint8_t* line = src.pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(src.stride);
    std::memcpy(at + static_cast<std::size_t>(c0 - x) * bpp, line + c0 * static_cast<std::int64_t>(bpp),
                static_cast<std::size_t>(c1 - c0) * bpp);
  }
  return true;
}

std::vector<std::uint8_t> EncodeSaveBmp(const PixelSource& src, std::int32_t x, std::int32_t y,
                                        std::int32_t w, std::int32_t h,
                                        const std::uint8_t* palette) {
  platform::ByteBuffer file;
  if (!EncodeSaveBmp(src, x, y, w, h, palette, file)) return {};
  return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace graphics
