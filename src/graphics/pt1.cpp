// Decoder of the .pt1 true-colour format (byte layout and codes in graphics/pt1.h).
#include "graphics/pt1.h"

#include <algorithm>

#include "archive/lzss.h"

#include "graphics/decode.h"
#include "graphics/decode_io.h"

namespace graphics {
namespace {

using io::BitReader;

// Decodes up to `n` bytes of the LZSS stream starting at `start`; returns how many were
// produced before the input (and its spare zeros) ran out.
std::size_t LzssDecode(Bytes file, std::size_t start, std::uint8_t* out, std::size_t n) {
  const std::size_t stop = std::max(file.size(), start) + io::kSpareReadBytes;
  std::size_t at = start;
  return archive::LzssDecodeStream([&] { return io::U8(file, at++); }, [&] { return at < stop; }, out, n);
}

// Reads `n` bits as a string in reading order: the first bit read is the highest.
std::uint32_t Str(BitReader& in, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 1 | in.Bit();
  return v;
}

int ReadDelta(BitReader& in) {
  if (in.Bit()) return 0;                       // 1
  if (in.Bit()) {                               // 01
    if (!in.Bit()) return 1;                    // 010
    return in.Bit() ? -2 : 2;                   // 0111, 0110
  }
  if (in.Bit()) return -1;                      // 001
  if (in.Bit()) return -3;                      // 0001
  static constexpr int k3[8] = {0, 6, -6, 5, -5, 4, -4, 3};  // 0000 + 3 bits
  if (std::uint32_t s = Str(in, 3)) return k3[s];
  // 0000000 + 2 bits, then three more levels of 2 bits each; 00 descends.
  static constexpr int k2[4][4] = {
      {0, -8, 7, -7}, {0, 9, -9, 8}, {0, -11, 10, -10}, {-13, 12, -12, 11}};
  for (int level = 0; level < 4; ++level) {
    std::uint32_t s = Str(in, 2);
    if (s != 0 || level == 3) return k2[level][s];
  }
  return 0;  // not reached
}

struct Bgr {
  std::uint8_t c[3];
};

Bgr Load(const std::uint8_t* p) { return {{p[0], p[1], p[2]}}; }
void StorePx(std::uint8_t* p, Bgr v) {
  p[0] = v.c[0];
  p[1] = v.c[1];
  p[2] = v.c[2];
}
Bgr AddDelta(BitReader& in, Bgr v) {
  for (auto& c : v.c) c = static_cast<std::uint8_t>(c + ReadDelta(in));
  return v;
}
Bgr Raw(BitReader& in) {
  std::uint32_t v = in.Bits(24);
  return {{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
           static_cast<std::uint8_t>(v >> 16)}};
}
Bgr Med(Bgr left, Bgr up, Bgr up_left) {
  Bgr m;
  for (int k = 0; k < 3; ++k) m.c[k] = static_cast<std::uint8_t>(left.c[k] + up.c[k] - up_left.c[k]);
  return m;
}

// Returns the number of pixels decoded.
std::int64_t DecodePredictive(Bytes file, DecodedPicture& pic) {
  const std::int64_t w = pic.width, h = pic.height;
  const std::size_t stride = static_cast<std::size_t>(w) * 3;
  std::uint8_t* px = pic.pixels.data();
  px[0] = io::U8(file, pt1::kHeaderSize);
  px[1] = io::U8(file, pt1::kHeaderSize + 1);
  px[2] = io::U8(file, pt1::kHeaderSize + 2);
  BitReader in(file, pt1::kHeaderSize + 3);
  for (std::int64_t y = 0; y < h; ++y) {
    std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* up_row = row - stride;
    for (std::int64_t x = (y == 0 ? 1 : 0); x < w; ++x) {
      if (in.Exhausted()) return y * w + x;
      std::uint8_t* p = row + x * 3;
      Bgr v;
      if (y == 0 || x == 0) {
        Bgr base = y == 0 ? Load(p - 3) : Load(up_row);
        if (in.Bit()) v = base;
        else if (in.Bit()) v = AddDelta(in, base);
        else v = Raw(in);
      } else {
        Bgr left = Load(p - 3), up = Load(up_row + x * 3), up_left = Load(up_row + x * 3 - 3);
        if (in.Bit()) {
          v = AddDelta(in, Med(left, up, up_left));          // 1
        } else if (in.Bit()) {
          v = Med(left, up, up_left);                        // 01
        } else {
          std::uint32_t s = Str(in, 2);
          if (s == 3) v = left;                              // 0011
          else if (s == 1) v = Raw(in);                      // 0001
          else if (s == 2) v = AddDelta(in, left);           // 0010
          else {
            s = Str(in, 2);
            if (s == 0) v = up_left;                         // 000000
            else if (s == 1) v = up;                         // 000001
            else if (s == 2) v = AddDelta(in, up_left);      // 000010
            else v = AddDelta(in, up);                       // 000011
          }
        }
      }
      StorePx(p, v);
    }
  }
  return w * h;
}

}  // namespace

DecodeResult DecodePt1(Bytes file, std::int64_t max_pixels) {
  DecodeResult r;
  DecodedPicture& pic = r.picture;
  std::uint32_t type = io::U32(file, 0);
  if (type > 2) {
    r.status = DecodeStatus::BadVersion;
    return r;
  }
  pic.type = static_cast<std::int32_t>(type);
  pic.key = io::U32(file, 4);
  pic.x = io::S32(file, 8);
  pic.y = io::S32(file, 12);
  std::int64_t w = io::S32(file, 16), h = io::S32(file, 20);
  pic.stored_width = static_cast<std::int32_t>(w);
  pic.stored_height = static_cast<std::int32_t>(h);
  if (w <= 0 || h <= 0) {
    // Nothing to draw; the size is still reported to the script as stored.
    pic.depth = type == 1 ? 8 : 24;
    pic.grey = type == 1;
    return r;
  }
  if (w * h > max_pixels) {
    r.status = DecodeStatus::BadSize;
    return r;
  }
  pic.width = static_cast<std::int32_t>(w);
  pic.height = static_cast<std::int32_t>(h);
  pic.depth = type == 1 ? 8 : 24;
  pic.grey = type == 1;
  const std::size_t bpp = type == 1 ? 1 : 3;
  pic.pixels.assign(static_cast<std::size_t>(w * h) * bpp, 0);
  if (type == 2) {
    pic.valid = DecodePredictive(file, pic);
  } else {
    std::size_t done = LzssDecode(file, pt1::kHeaderSize, pic.pixels.data(), pic.pixels.size());
    pic.valid = static_cast<std::int64_t>(done / bpp);
  }
  return r;
}

}  // namespace graphics
