// Encoders of the packed 16- and 256-colour formats (layouts in graphics/pic.h).
//
// The stream is built greedily over the pixels in row order, two at a time: the longest
// back-reference whose source lies inside the picture and inside the ring; where none
// matches, a run of literal pairs (which needs the position code to repeat the previous one,
// and must be followed by a copy, so a run ends only where a copy can follow).
#include "graphics/pic_encode.h"

#include <cstring>

#include "graphics/decode_io.h"
#include "graphics/pic.h"

namespace graphics {
namespace {

using io::BitWriter;

void WritePosition(BitWriter& out, int p) {
  if (p < 2) {
    out.Bits(static_cast<std::uint32_t>(p), 2);
  } else if (p < 4) {
    out.Bits(2, 2);
    out.Bit(static_cast<std::uint32_t>(p - 2));
  } else if (p < 7) {
    out.Bits(3, 2);
    out.Bits(static_cast<std::uint32_t>(p - 4), 2);
  } else if (p < 10) {
    out.Bits(3, 2);
    out.Bits(3, 2);
    out.Bits(static_cast<std::uint32_t>(p - 7), 2);
  } else {
    out.Bits(3, 2);
    out.Bits(3, 2);
    out.Bits(3, 2);
    out.Bit(static_cast<std::uint32_t>(p - 10));
  }
}

void WriteLength(BitWriter& out, std::uint64_t pairs) {
  int n = 0;
  while ((pairs >> (n + 1)) != 0) ++n;
  for (int i = 0; i < n; ++i) out.Bit(0);
  out.Bit(1);
  std::uint64_t m = pairs - (std::uint64_t{1} << n);
  for (int i = 0; i < n; ++i) out.Bit(static_cast<std::uint32_t>(m >> i));
}

struct Mtf {
  std::uint8_t list[16][16];
  Mtf() {
    for (int t = 0; t < 16; ++t)
      for (int i = 0; i < 16; ++i) list[t][i] = pic::StartMtf(t, i);
  }
  void Write(BitWriter& out, std::uint8_t t, std::uint8_t colour) {
    std::uint8_t* l = list[t & 15];
    int index = 0;
    while (l[index] != colour) ++index;
    if (index < 2) {
      out.Bit(0);
      out.Bit(static_cast<std::uint32_t>(index));
    } else if (index < 4) {
      out.Code("10");
      out.Bit(static_cast<std::uint32_t>(index - 2));
    } else if (index < 8) {
      out.Code("110");
      out.Bits(static_cast<std::uint32_t>(index - 4), 2);
    } else {
      out.Code("111");
      out.Bits(static_cast<std::uint32_t>(index - 8), 3);
    }
    std::memmove(l + 1, l, static_cast<std::size_t>(index));
    l[0] = colour;
  }
};

// Pairs that a copy from `distance` back reproduces at `pos`; 0 when the source is not usable.
std::uint64_t MatchPairs(const std::vector<std::uint8_t>& px, std::uint64_t pos,
                         std::int64_t distance) {
  if (distance < 1 || distance > static_cast<std::int64_t>(pic::kRingSize) ||
      static_cast<std::int64_t>(pos) < distance)
    return 0;
  const std::uint64_t total = px.size();
  std::uint64_t i = pos;
  while (i < total && px[i] == px[i - static_cast<std::uint64_t>(distance)]) ++i;
  // A pair counts when both its pixels match (or its second lies past the end).
  std::uint64_t pairs = (i - pos) / 2;
  if (i == total && (i - pos) % 2 == 1) ++pairs;
  return pairs;
}

struct Best {
  int position = -1;
  std::uint64_t pairs = 0;
};

Best BestCopy(const std::vector<std::uint8_t>& px, std::uint64_t pos, std::int64_t row_length,
              int excluded) {
  Best best;
  for (int p = 0; p < 12; ++p) {
    if (p == excluded) continue;
    const pic::Position& r = pic::kPositions[p];
    std::uint64_t n = MatchPairs(px, pos, r.dx + static_cast<std::int64_t>(r.rows) * row_length);
    if (n > best.pairs) best = {p, n};
  }
  return best;
}

// Writes the stream after the header. `literal` writes one literal pair at a position.
template <typename Literal>
void EncodeStream(BitWriter& out, const std::vector<std::uint8_t>& px, std::int64_t row_length,
                  Literal literal) {
  const std::uint64_t total = px.size();
  std::uint64_t pos = 0;
  literal(pos, true);
  pos += 2;
  int previous = 0;
  while (pos < total) {
    Best copy = BestCopy(px, pos, row_length, previous);
    if (copy.pairs > 0) {
      WritePosition(out, copy.position);
      WriteLength(out, copy.pairs);
      previous = copy.position;
      pos += 2 * copy.pairs;
      continue;
    }
    // A run of literal pairs; it ends where some copy can take over.
    WritePosition(out, previous);
    previous = -1;
    for (;;) {
      literal(pos, false);
      pos += 2;
      if (pos >= total) break;
      bool more = BestCopy(px, pos, row_length, -1).pairs == 0;
      out.Bit(more ? 1 : 0);
      if (!more) break;
    }
  }
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

EncodeResult Fail(std::string why) {
  EncodeResult r;
  r.error = std::move(why);
  return r;
}

bool CheckCommon(const IndexedImage& image, std::string& why) {
  if (image.width < 0 || image.height < 0 || image.height > 0xFFFF) {
    why = "the height must be 0 to 65535";
    return false;
  }
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    why = "pixel count does not match the size";
    return false;
  }
  if (image.x < -32768 || image.x > 32767 || image.y < -32768 || image.y > 32767) {
    why = "the position must fit 16 bits";
    return false;
  }
  return true;
}

}  // namespace

EncodeResult EncodePic256(const IndexedImage& image) {
  std::string why;
  if (!CheckCommon(image, why)) return Fail(why);
  if (image.width > 0xFFFF || image.width % 2 != 0) return Fail("the width must be even and at most 65535");
  if (image.key > 0xFFFE) return Fail("the key must be an index 0 to 65534");
  EncodeResult r;
  std::vector<std::uint8_t>& out = r.bytes;
  out.push_back(0);
  Put16(out, image.key < 0 ? 0xFFFF : static_cast<std::uint32_t>(image.key));
  Put16(out, static_cast<std::uint16_t>(image.x));
  Put16(out, static_cast<std::uint16_t>(image.y));
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(image.width));
  Put16(out, static_cast<std::uint32_t>(image.height));
  for (int i = 0; i < 256; ++i) {
    bool stored = i < image.colours;
    out.push_back(stored ? 1 : 0);
    out.push_back(stored ? image.palette[i * 4 + 1] : 0);
    out.push_back(stored ? image.palette[i * 4 + 2] : 0);
    out.push_back(stored ? image.palette[i * 4 + 0] : 0);
  }
  if (image.width > 0 && image.height > 0) {
    BitWriter bits(out);
    const auto& px = image.pixels;
    EncodeStream(bits, px, image.width, [&](std::uint64_t pos, bool) {
      std::uint32_t b = pos + 1 < px.size() ? px[pos + 1] : 0;
      bits.Bits(px[pos] | b << 8, 16);
    });
  }
  r.ok = true;
  return r;
}

EncodeResult EncodePic16(const IndexedImage& image, const Pic16Options& options) {
  std::string why;
  if (!CheckCommon(image, why)) return Fail(why);
  if (image.width % 8 != 0 || image.width / 8 > 0xFFFF) return Fail("the width must be a multiple of 8");
  if (image.x % 8 != 0) return Fail("x must be a multiple of 8");
  if (image.key > 15) return Fail("the key must be an index 0 to 15");
  for (std::uint8_t v : image.pixels)
    if (v > 15) return Fail("a pixel uses a colour above 15");
  std::uint8_t c[48] = {};
  if (options.palette) {
    for (int i = 0; i < 16 && i < image.colours; ++i) {
      // Stored order green, red, blue.
      const int from[3] = {1, 2, 0};
      for (int k = 0; k < 3; ++k) {
        std::uint8_t v = image.palette[i * 4 + from[k]];
        if (v % 17 != 0) return Fail("palette colour " + std::to_string(i) + " has a component that is not a multiple of 17");
        c[i * 3 + k] = static_cast<std::uint8_t>(v / 17);
      }
    }
  }
  EncodeResult r;
  std::vector<std::uint8_t>& out = r.bytes;
  std::uint8_t flags = 0;
  if (!options.palette) flags |= pic::kFlagNoPalette;
  if (options.nibbles) flags |= pic::kFlagNibbles;
  if (options.mask) flags |= pic::kFlagMask;
  out.push_back(flags);
  out.push_back(image.key < 0 ? 0xFF : static_cast<std::uint8_t>(image.key));
  Put16(out, static_cast<std::uint16_t>(image.x / 8));
  Put16(out, static_cast<std::uint16_t>(image.y));
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(image.width / 8));
  Put16(out, static_cast<std::uint32_t>(image.height));
  if (options.palette) {
    if (options.mask) {
      int n = image.colours < 16 ? image.colours : 16;
      Put16(out, (1u << n) - 1);
    }
    if (options.nibbles) {
      for (int k = 0; k < 48; k += 2) out.push_back(static_cast<std::uint8_t>(c[k] | c[k + 1] << 4));
    } else {
      out.insert(out.end(), c, c + 48);
    }
  }
  if (image.width > 0 && image.height > 0) {
    BitWriter bits(out);
    const auto& px = image.pixels;
    Mtf mtf;
    EncodeStream(bits, px, image.width, [&](std::uint64_t pos, bool first) {
      std::uint8_t a = px[pos], b = px[pos + 1];  // widths are multiples of 8: pairs are whole
      if (first) bits.Bits(a, 4);
      else mtf.Write(bits, px[pos - 1], a);
      mtf.Write(bits, a, b);
    });
  }
  r.ok = true;
  return r;
}

}  // namespace graphics
