// Decoders of the packed 16- and 256-colour formats (byte layouts in graphics/pic.h).
//
// Both share one scheme: pixels come in pairs into a 4096-byte history ring; a position code
// either names one of twelve back-references (then a length code says how many pairs to copy,
// byte by byte, overlapping allowed) or repeats the previous position, which switches to a run
// of literal pairs. Decoded pixels go to the picture in row order; the ring starts cleared for
// every picture, so a stream that refers to data before its own start reads zeros.
#include "graphics/pic.h"

#include <algorithm>
#include <cstring>

#include "graphics/decode.h"
#include "graphics/decode_io.h"

namespace graphics {
namespace {

using io::BitReader;

// Position code: 2 bits v; v < 2 -> v; v = 2 -> 2 + 1 bit; v = 3 -> 2 bits w: w < 3 -> 4 + w,
// else 2 bits u: u < 3 -> 7 + u, else 10 + 1 bit.
int ReadPosition(BitReader& in) {
  std::uint32_t v = in.Bits(2);
  if (v < 2) return static_cast<int>(v);
  if (v == 2) return 2 + static_cast<int>(in.Bit());
  std::uint32_t w = in.Bits(2);
  if (w < 3) return 4 + static_cast<int>(w);
  std::uint32_t u = in.Bits(2);
  if (u < 3) return 7 + static_cast<int>(u);
  return 10 + static_cast<int>(in.Bit());
}

// Length code: n zero bits, a one bit, n bits m; length 2^n + m pairs. Lengths that cannot fit
// any picture saturate (the copy is cut at the picture's end anyway).
std::uint64_t ReadLength(BitReader& in) {
  int n = 0;
  while (in.Bit() == 0) {
    if (in.Exhausted()) return 0;
    ++n;
  }
  if (n > 40) {
    for (int i = 0; i < n; ++i) in.Bit();
    return std::uint64_t{1} << 40;
  }
  std::uint64_t m = 0;
  for (int i = 0; i < n; ++i) m |= std::uint64_t{in.Bit()} << i;
  return (std::uint64_t{1} << n) + m;
}

// The pixel sink: ring plus picture, with the count of pixels written.
struct PairWriter {
  std::uint8_t ring[pic::kRingSize] = {};
  std::uint64_t pos = 0;        // pixels written so far
  std::uint64_t total = 0;      // row length * height
  std::uint8_t* out = nullptr;  // picture pixels, `total` bytes
  std::uint8_t last = 0;        // the last pixel written

  void Put(std::uint8_t v) {
    ring[pos & (pic::kRingSize - 1)] = v;
    if (pos < total) out[pos] = v;
    ++pos;
    last = v;
  }
  void Pair(std::uint8_t a, std::uint8_t b) {
    Put(a);
    Put(b);
  }
  bool Done() const { return pos >= total; }
  // Copies `pairs` pairs from `distance` pixels back (negative: ahead, where the ring still
  // holds older data).
  void Copy(std::int64_t distance, std::uint64_t pairs) {
    std::uint64_t left = (total - pos + 1) / 2;
    if (pairs > left) pairs = left;
    for (std::uint64_t i = 0; i < 2 * pairs; ++i)
      Put(ring[(pos - static_cast<std::uint64_t>(distance)) & (pic::kRingSize - 1)]);
  }
};

struct Mtf {
  std::uint8_t list[16][16];
  Mtf() {
    for (int t = 0; t < 16; ++t)
      for (int i = 0; i < 16; ++i) list[t][i] = pic::StartMtf(t, i);
  }
  // Colour code: 0b -> b; 10b -> 2 + b; 110vv -> 4 + v; 111vvv -> 8 + v; then the colour is
  // moved to the front of list t.
  std::uint8_t Read(BitReader& in, std::uint8_t t) {
    int index;
    if (in.Bit() == 0) index = static_cast<int>(in.Bit());
    else if (in.Bit() == 0) index = 2 + static_cast<int>(in.Bit());
    else if (in.Bit() == 0) index = 4 + static_cast<int>(in.Bits(2));
    else index = 8 + static_cast<int>(in.Bits(3));
    std::uint8_t* l = list[t & 15];
    std::uint8_t colour = l[index];
    std::memmove(l + 1, l, static_cast<std::size_t>(index));
    l[0] = colour;
    return colour;
  }
};

// The decoding loop common to both formats. `literal_pair` reads one pair of a colour run
// (and the first pair) given the writer.
template <typename LiteralPair>
void DecodeStream(BitReader& in, PairWriter& w, std::int64_t row_length, LiteralPair literal_pair) {
  literal_pair(w);
  int previous = 0;
  while (!w.Done() && !in.Exhausted()) {
    int p = ReadPosition(in);
    if (p == previous) {
      previous = -1;
      for (;;) {
        literal_pair(w);
        if (w.Done() || in.Exhausted() || in.Bit() == 0) break;
      }
    } else {
      previous = p;
      std::uint64_t pairs = ReadLength(in);
      const pic::Position& r = pic::kPositions[p];
      w.Copy(r.dx + static_cast<std::int64_t>(r.rows) * row_length, pairs);
    }
  }
}

bool SizePicture(DecodedPicture& pic, std::int64_t width, std::int64_t height,
                 std::int64_t max_pixels) {
  if (width * height > max_pixels) return false;
  pic.width = static_cast<std::int32_t>(width);
  pic.height = static_cast<std::int32_t>(height);
  pic.pixels.assign(static_cast<std::size_t>(width * height), 0);
  return true;
}

// Only complete rows count as decoded.
void SetValid(DecodedPicture& pic, const PairWriter& w) {
  std::uint64_t done = std::min(w.pos, w.total);
  pic.valid = pic.width == 0 ? 0 : static_cast<std::int64_t>(done / pic.width * pic.width);
}

}  // namespace

DecodeResult DecodePic16(Bytes file, std::int64_t max_pixels) {
  DecodeResult r;
  DecodedPicture& pic = r.picture;
  std::uint8_t flags = io::U8(file, 0);
  pic.key = io::U8(file, 1);
  pic.x = io::S16(file, 2) * 8;
  pic.y = io::S16(file, 4);
  std::int64_t width = std::int64_t{io::U16(file, 8)} * 8;
  std::int64_t height = io::U16(file, 10);
  pic.stored_width = static_cast<std::int32_t>(width);
  pic.stored_height = static_cast<std::int32_t>(height);

  std::size_t at = pic::kHeader16;
  if (!(flags & pic::kFlagNoPalette)) {
    std::uint16_t mask = 0xFFFF;
    if (flags & pic::kFlagMask) {
      mask = io::U16(file, at);
      at += 2;
    }
    std::uint8_t c[48];
    if (flags & pic::kFlagNibbles) {
      for (int k = 0; k < 48; ++k) {
        std::uint8_t b = io::U8(file, at + static_cast<std::size_t>(k / 2));
        c[k] = (k & 1) ? b >> 4 : b & 15;
      }
      at += 24;
    } else {
      for (int k = 0; k < 48; ++k) c[k] = io::U8(file, at + static_cast<std::size_t>(k)) & 15;
      at += 48;
    }
    pic.palette_size = 16;
    for (int i = 0; i < 16; ++i) {
      if (!(mask >> i & 1)) continue;
      // Stored green, red, blue; the table holds blue, green, red, 0.
      pic.palette[i * 4 + 0] = static_cast<std::uint8_t>(c[i * 3 + 2] * 17);
      pic.palette[i * 4 + 1] = static_cast<std::uint8_t>(c[i * 3 + 0] * 17);
      pic.palette[i * 4 + 2] = static_cast<std::uint8_t>(c[i * 3 + 1] * 17);
      pic.stored[i] = true;
    }
  }
  if (width == 0 || height == 0) return r;
  if (!SizePicture(pic, width, height, max_pixels)) {
    r.status = DecodeStatus::BadSize;
    return r;
  }

  BitReader in(file, at);
  PairWriter w;
  w.total = static_cast<std::uint64_t>(width * height);
  w.out = pic.pixels.data();
  Mtf mtf;
  bool first = true;
  DecodeStream(in, w, width, [&](PairWriter& pw) {
    std::uint8_t a;
    if (first) {
      a = static_cast<std::uint8_t>(in.Bits(4));
      first = false;
    } else {
      a = mtf.Read(in, pw.last);
    }
    std::uint8_t b = mtf.Read(in, a);
    pw.Pair(a, b);
  });
  SetValid(pic, w);
  return r;
}

DecodeResult DecodePic256(Bytes file, std::int64_t max_pixels) {
  DecodeResult r;
  DecodedPicture& pic = r.picture;
  pic.key = io::U16(file, 1);
  pic.x = io::S16(file, 3);
  pic.y = io::S16(file, 5);
  std::int64_t width = io::U16(file, 9);
  std::int64_t height = io::U16(file, 11);
  pic.stored_width = static_cast<std::int32_t>(width);
  pic.stored_height = static_cast<std::int32_t>(height);

  pic.palette_size = 256;
  for (int i = 0; i < 256; ++i) {
    std::size_t e = pic::kHeader256 + static_cast<std::size_t>(i) * 4;
    if (!(io::U8(file, e) & 1)) continue;
    pic.palette[i * 4 + 0] = io::U8(file, e + 3);
    pic.palette[i * 4 + 1] = io::U8(file, e + 1);
    pic.palette[i * 4 + 2] = io::U8(file, e + 2);
    pic.stored[i] = true;
  }
  if (width == 0 || height == 0) return r;
  if (!SizePicture(pic, width, height, max_pixels)) {
    r.status = DecodeStatus::BadSize;
    return r;
  }

  BitReader in(file, pic::kStream256);
  PairWriter w;
  w.total = static_cast<std::uint64_t>(width * height);
  w.out = pic.pixels.data();
  DecodeStream(in, w, width, [&](PairWriter& pw) {
    std::uint32_t v = in.Bits(16);
    pw.Pair(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8));
  });
  SetValid(pic, w);
  return r;
}

}  // namespace graphics
