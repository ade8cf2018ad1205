// Encoder of the .pt1 format (layout and codes in graphics/pt1.h).
//
// Types 0 and 1 use a greedy LZSS over hash chains of 3-byte prefixes; references only reach
// bytes of the picture itself, never the ring's start content. Type 2 picks, per pixel, the
// shortest code that reproduces it exactly.
#include <cstring>
#include <string>

#include "archive/lzss.h"
#include "graphics/decode_io.h"
#include "graphics/pic_encode.h"
#include "graphics/pt1.h"

namespace graphics {
namespace {

using io::BitWriter;

constexpr std::size_t kMinMatch = 3, kMaxMatch = archive::kLzssMaxMatch;
constexpr std::size_t kMaxDistance = archive::kLzssWindow - kMaxMatch;
constexpr int kChainDepth = 128;

void LzssEncode(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
  const std::size_t n = in.size();
  std::vector<std::int32_t> head(1 << 16, -1), prev(n, -1);
  auto hash = [&](std::size_t i) {
    return (static_cast<std::uint32_t>(in[i]) * 506832829u ^ in[i + 1] * 2654435761u ^ in[i + 2]) >> 16 & 0xFFFF;
  };
  auto insert = [&](std::size_t i) {
    if (i + kMinMatch > n) return;
    std::uint32_t h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<std::int32_t>(i);
  };
  archive::LzssStreamWriter writer(out);
  std::size_t i = 0;
  while (i < n) {
    std::size_t best_len = 0, best_from = 0;
    if (i + kMinMatch <= n) {
      std::int32_t cand = head[hash(i)];
      for (int depth = 0; cand >= 0 && depth < kChainDepth; ++depth, cand = prev[static_cast<std::size_t>(cand)]) {
        std::size_t j = static_cast<std::size_t>(cand);
        if (i - j > kMaxDistance) break;
        std::size_t len = 0;
        while (len < kMaxMatch && i + len < n && in[j + len] == in[i + len]) ++len;
        if (len > best_len) {
          best_len = len;
          best_from = j;
          if (len == kMaxMatch) break;
        }
      }
    }
    std::size_t step;
    if (best_len >= kMinMatch) {
      writer.Reference(archive::LzssRingPosition(best_from), best_len);
      step = best_len;
    } else {
      writer.Literal(in[i]);
      step = 1;
    }
    for (std::size_t k = 0; k < step; ++k) insert(i + k);
    i += step;
  }
}

int DeltaBits(int d) {
  for (const auto& c : pt1::kDeltaCodes)
    if (c.value == d) return static_cast<int>(std::strlen(c.bits));
  return 0;
}
const char* DeltaCode(int d) {
  for (const auto& c : pt1::kDeltaCodes)
    if (c.value == d) return c.bits;
  return "";
}

struct Px {
  std::uint8_t c[3];
  bool operator==(const Px&) const = default;
};

// Cost in bits of reaching `v` from `pred` with three delta codes; -1 when out of range.
int DeltaCost(Px pred, Px v, int d[3]) {
  int bits = 0;
  for (int k = 0; k < 3; ++k) {
    d[k] = static_cast<std::int8_t>(static_cast<std::uint8_t>(v.c[k] - pred.c[k]));
    if (d[k] < pt1::kMinDelta || d[k] > pt1::kMaxDelta) return -1;
    bits += DeltaBits(d[k]);
  }
  return bits;
}

struct Choice {
  const char* code = nullptr;
  bool delta = false, raw = false;
  Px pred{};
  int cost = 1 << 30;
};

void Consider(Choice& best, const char* code, Px pred, Px v, bool delta) {
  int base = static_cast<int>(std::strlen(code));
  int cost;
  if (delta) {
    int d[3];
    int c = DeltaCost(pred, v, d);
    if (c < 0) return;
    cost = base + c;
  } else {
    if (!(pred == v)) return;
    cost = base;
  }
  if (cost < best.cost) best = {code, delta, false, pred, cost};
}

void EncodePredictive(const ColourImage& image, std::vector<std::uint8_t>& out) {
  const std::size_t w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
  auto at = [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = image.bgr.data() + (y * w + x) * 3;
    return Px{{p[0], p[1], p[2]}};
  };
  out.insert(out.end(), image.bgr.begin(), image.bgr.begin() + 3);
  BitWriter bits(out);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = (y == 0 ? 1 : 0); x < w; ++x) {
      Px v = at(x, y);
      Choice best;
      const char* raw_code;
      if (y == 0 || x == 0) {
        Px base = y == 0 ? at(x - 1, 0) : at(0, y - 1);
        Consider(best, pt1::kFirstRowLeft, base, v, false);
        Consider(best, pt1::kFirstRowLeftDelta, base, v, true);
        raw_code = pt1::kFirstRowRaw;
      } else {
        Px left = at(x - 1, y), up = at(x, y - 1), up_left = at(x - 1, y - 1);
        Px med;
        for (int k = 0; k < 3; ++k)
          med.c[k] = static_cast<std::uint8_t>(left.c[k] + up.c[k] - up_left.c[k]);
        Consider(best, pt1::kMed, med, v, false);
        Consider(best, pt1::kMedDelta, med, v, true);
        Consider(best, pt1::kLeft, left, v, false);
        Consider(best, pt1::kLeftDelta, left, v, true);
        Consider(best, pt1::kUpLeft, up_left, v, false);
        Consider(best, pt1::kUp, up, v, false);
        Consider(best, pt1::kUpLeftDelta, up_left, v, true);
        Consider(best, pt1::kUpDelta, up, v, true);
        raw_code = pt1::kRaw;
      }
      int raw_cost = static_cast<int>(std::strlen(raw_code)) + 24;
      if (raw_cost < best.cost) {
        bits.Code(raw_code);
        bits.Bits(static_cast<std::uint32_t>(v.c[0] | v.c[1] << 8 | v.c[2] << 16), 24);
        continue;
      }
      bits.Code(best.code);
      if (best.delta) {
        int d[3];
        DeltaCost(best.pred, v, d);
        for (int k = 0; k < 3; ++k) bits.Code(DeltaCode(d[k]));
      }
    }
  }
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

}  // namespace

EncodeResult EncodePt1(const ColourImage& image, int type) {
  EncodeResult r;
  if (type < 0 || type > 2) {
    r.error = "the .pt1 type must be 0, 1 or 2";
    return r;
  }
  if (image.width < 0 || image.height < 0 ||
      image.bgr.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
    r.error = "pixel count does not match the size";
    return r;
  }
  if (image.key > 0xFFFFFF) {
    r.error = "the key must be a colour 0xRRGGBB";
    return r;
  }
  std::vector<std::uint8_t>& out = r.bytes;
  Put32(out, static_cast<std::uint32_t>(type));
  Put32(out, image.key < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(image.key));
  Put32(out, static_cast<std::uint32_t>(image.x));
  Put32(out, static_cast<std::uint32_t>(image.y));
  Put32(out, static_cast<std::uint32_t>(image.width));
  Put32(out, static_cast<std::uint32_t>(image.height));
  Put32(out, 0);
  Put32(out, 0);
  if (image.width > 0 && image.height > 0) {
    if (type == 0) {
      LzssEncode(image.bgr, out);
    } else if (type == 1) {
      std::vector<std::uint8_t> grey(image.bgr.size() / 3);
      for (std::size_t i = 0; i < grey.size(); ++i) {
        const std::uint8_t* p = &image.bgr[i * 3];
        if (p[0] != p[1] || p[1] != p[2]) {
          r.error = "type 1 holds grey levels only, and pixel " + std::to_string(i) + " is not grey";
          r.bytes.clear();
          return r;
        }
        grey[i] = p[0];
      }
      LzssEncode(grey, out);
    } else {
      EncodePredictive(image, out);
    }
  }
  r.ok = true;
  return r;
}

}  // namespace graphics
