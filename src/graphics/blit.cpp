// The core copy, its row kernels and the copy family's lookup tables.
//
// The kernels compute exactly what the tables give; on x86-64 they work on 16 bytes at a
// time (compare-and-select for keys, 16-bit multiplies for the blend and brightness
// formulas), the tails go through the tables.
#include "graphics/blit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error.h"
#include "graphics/palette.h"
#include "graphics/transition.h"
#include "platform/host.h"
#include "platform/text_codec.h"

namespace graphics {
namespace {

struct CopyTables {
  std::array<std::array<std::uint8_t, 256>, 256> brightness{};  // [factor][value]
  std::array<std::array<std::uint8_t, 511>, 256> blend{};       // [level][difference + 255]
  bool built = false;  // the tables depend on nothing, so one build serves every reset
};
CopyTables s_tables;

struct Messages {
  std::string copy_24_to_8;  // a 24-bit source into an 8-bit destination
};
const Messages& Text() {
  static const Messages m{platform::Utf8ToSjis("24bit から 8bit への copy は出来ません")};
  return m;
}

// The key colour of a 24-bit source, or false for an opaque copy.
bool KeyColour24(std::int32_t key, bool key_is_rgb, std::uint8_t bgr[3]) {
  if (key == -1) return false;
  const std::uint32_t k = static_cast<std::uint32_t>(key);
  if (key_is_rgb) {
    if ((k >> 24) != 0) return false;
    bgr[0] = static_cast<std::uint8_t>(k >> 16);
    bgr[1] = static_cast<std::uint8_t>(k >> 8);
    bgr[2] = static_cast<std::uint8_t>(k);
    return true;
  }
  if (key < 0 || key > 63) return false;
  std::memcpy(bgr, ScriptPalette() + 4 * key, 3);
  return true;
}

#if defined(__SSE2__)
// Per-lane constants of a 24-bit row: lane j of a 16-byte block that starts at byte phase p
// belongs to channel (p + j) % 3.
struct LaneVectors {
  __m128i lo[3], hi[3];  // 16-bit lanes 0-7 and 8-15 for phases 0, 1, 2
};
LaneVectors ChannelLanes(const std::uint16_t values[3]) {
  LaneVectors v;
  for (int p = 0; p < 3; ++p) {
    alignas(16) std::uint16_t lanes[16];
    for (int j = 0; j < 16; ++j) lanes[j] = values[(p + j) % 3];
    v.lo[p] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    v.hi[p] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 8));
  }
  return v;
}

// a + trunc((b - a) * level / 256), modulo 256, on 16-bit lanes holding bytes.
inline __m128i BlendLanes(__m128i a, __m128i b, __m128i level) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i sign = _mm_srai_epi16(d, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, sign), sign);
  const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(magnitude, level), 8);
  const __m128i signed_scaled = _mm_sub_epi16(_mm_xor_si128(scaled, sign), sign);
  return _mm_and_si128(_mm_add_epi16(a, signed_scaled), _mm_set1_epi16(0xFF));
}
#endif

}  // namespace

void BuildCopyTables() {
  if (s_tables.built) return;
  s_tables.built = true;
  for (int f = 0; f < 256; ++f) {
    for (int v = 0; v < 256; ++v) {
      int out = f < 128 ? (f * v) >> 7 : v + (((f - 128) * (255 - v)) >> 7);
      if (f == 0) out = 0;
      if (f == 128) out = v;
      if (f == 255) out = 255;
      s_tables.brightness[static_cast<std::size_t>(f)][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(out);
    }
    for (int d = -255; d <= 255; ++d) {
      s_tables.blend[static_cast<std::size_t>(f)][static_cast<std::size_t>(d + 255)] =
          static_cast<std::uint8_t>((d * f) / 256);
    }
  }
}

std::uint8_t Brightness(int factor, int value) {
  return s_tables.brightness[static_cast<std::size_t>(factor & 0xFF)][static_cast<std::size_t>(value & 0xFF)];
}

std::uint8_t BlendDelta(int level, int difference) {
  return s_tables.blend[static_cast<std::size_t>(level & 0xFF)][static_cast<std::size_t>(difference + 255)];
}

bool ClipTogether(std::int32_t& w, std::int32_t& h, std::initializer_list<Origin*> origins) {
  if (w <= 0 || h <= 0) return false;
  std::int64_t cut_x = 0, cut_y = 0;
  for (const Origin* o : origins) {
    if (!o->picture || !o->picture->Exists()) return false;
    cut_x = std::max<std::int64_t>(cut_x, -std::int64_t{o->x});
    cut_y = std::max<std::int64_t>(cut_y, -std::int64_t{o->y});
  }
  std::int64_t width = std::int64_t{w} - cut_x, height = std::int64_t{h} - cut_y;
  for (const Origin* o : origins) {
    width = std::min<std::int64_t>(width, o->picture->width - (std::int64_t{o->x} + cut_x));
    height = std::min<std::int64_t>(height, o->picture->height - (std::int64_t{o->y} + cut_y));
  }
  if (width <= 0 || height <= 0) return false;
  for (Origin* o : origins) {
    o->x = static_cast<std::int32_t>(o->x + cut_x);
    o->y = static_cast<std::int32_t>(o->y + cut_y);
  }
  w = static_cast<std::int32_t>(width);
  h = static_cast<std::int32_t>(height);
  // Every copy clips here first: the pixels it will go over are work the slice pays for.
  platform::ChargeWork(platform::PixelsWork(std::uint64_t(width) * std::uint64_t(height)));
  return true;
}

void CopyRow(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) { std::memmove(dst, src, bytes); }

void CopyRowKeyed8(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t key) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi8(static_cast<char>(key));
  for (; i + 16 <= n; i += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i keep = _mm_cmpeq_epi8(s, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, s)));
  }
#endif
  for (; i < n; ++i) {
    if (src[i] != key) dst[i] = src[i];
  }
}

void BlendRow24(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels,
                const std::uint8_t levels[3]) {
  const std::size_t n = pixels * 3;
  std::size_t i = 0;
#if defined(__SSE2__)
  const std::uint16_t wide[3] = {levels[0], levels[1], levels[2]};
  const LaneVectors lanes = ChannelLanes(wide);
  const __m128i zero = _mm_setzero_si128();
  int phase = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = BlendLanes(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), lanes.lo[phase]);
    const __m128i hi = BlendLanes(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), lanes.hi[phase]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    phase = phase == 2 ? 0 : phase + 1;  // 16 bytes move the phase on by one
  }
#endif
  for (; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(a[i] + BlendDelta(levels[i % 3], b[i] - a[i]));
  }
}

void BlendBytesByLevel(std::uint8_t* out, const std::uint8_t* fresh, const std::uint8_t* old,
                       const std::uint16_t* levels, std::size_t bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= bytes; i += 16) {
    const __m128i vf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fresh + i));
    const __m128i vo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old + i));
    const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + i));
    const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + i + 8));
    const __m128i lo = BlendLanes(_mm_unpacklo_epi8(vf, zero), _mm_unpacklo_epi8(vo, zero), l0);
    const __m128i hi = BlendLanes(_mm_unpackhi_epi8(vf, zero), _mm_unpackhi_epi8(vo, zero), l1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(fresh[i] + ((old[i] - fresh[i]) * levels[i]) / 256);
}

void BrightnessRow24(std::uint8_t* out, const std::uint8_t* src, std::size_t pixels, const std::uint8_t factors[3]) {
  const std::size_t n = pixels * 3;
  std::size_t i = 0;
#if defined(__SSE2__)
  // brightness = ((v * low) + ((255 - v) * high)) >> 7, + v when f >= 128, | 255 when f = 255;
  // only one of low and high is non-zero, so one shift serves both formulas.
  std::uint16_t low[3], high[3], add_v[3], saturate[3];
  for (int c = 0; c < 3; ++c) {
    const int f = factors[c];
    low[c] = static_cast<std::uint16_t>(f < 128 ? f : 0);
    high[c] = static_cast<std::uint16_t>(f >= 128 ? f - 128 : 0);
    add_v[c] = static_cast<std::uint16_t>(f >= 128 ? 0xFFFF : 0);
    saturate[c] = static_cast<std::uint16_t>(f == 255 ? 0xFF : 0);
  }
  const LaneVectors lv = ChannelLanes(low), hv = ChannelLanes(high), av = ChannelLanes(add_v), sv = ChannelLanes(saturate);
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  int phase = 0;
  auto lanes = [&](__m128i v, __m128i l, __m128i h, __m128i add, __m128i sat) {
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(v, l), _mm_mullo_epi16(_mm_sub_epi16(full, v), h));
    return _mm_or_si128(_mm_add_epi16(_mm_srli_epi16(sum, 7), _mm_and_si128(v, add)), sat);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i lo = lanes(_mm_unpacklo_epi8(v, zero), lv.lo[phase], hv.lo[phase], av.lo[phase], sv.lo[phase]);
    const __m128i hi = lanes(_mm_unpackhi_epi8(v, zero), lv.hi[phase], hv.hi[phase], av.hi[phase], sv.hi[phase]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    phase = phase == 2 ? 0 : phase + 1;
  }
#endif
  for (; i < n; ++i) out[i] = Brightness(factors[i % 3], src[i]);
}

CopyKey ResolveCopyKey(std::int32_t key, bool key_is_rgb, int source_depth) {
  CopyKey k;
  if (source_depth == 24) {
    k.keyed = KeyColour24(key, key_is_rgb, k.bgr);
  } else {
    k.keyed = key != -1;
    k.index = static_cast<std::uint8_t>(key);
  }
  return k;
}

void CopyPixel(const CopyKey& key, const Picture& source, std::int32_t sx, std::int32_t sy, Picture& dest,
               std::int32_t dx, std::int32_t dy) {
  const std::uint8_t* in = source.At(sx, sy);
  std::uint8_t* out = dest.At(dx, dy);
  if (source.depth == 24) {
    if (!key.keyed || in[0] != key.bgr[0] || in[1] != key.bgr[1] || in[2] != key.bgr[2]) std::memcpy(out, in, 3);
    return;
  }
  if (key.keyed && in[0] == key.index) return;
  if (dest.depth == 8) {
    out[0] = in[0];
  } else {
    std::memcpy(out, ScriptPalette() + 4 * in[0], 3);
  }
}

int CopyRect(int pattern, std::int32_t key, bool key_is_rgb, const GraphicWindow& source, std::int32_t sx,
             std::int32_t sy, std::int32_t w, std::int32_t h, GraphicWindow& dest, std::int32_t dx, std::int32_t dy,
             bool present) {
  // A pattern on a shown window with present is revealed step by step (the caller yields);
  // other kinds than off-screen with a pattern draw nothing. A pattern the reveal does not
  // know copies at once.
  if (dest.kind != 0 && pattern != 0) {
    if (!(dest.kind == 1 && present)) return 0;
    if (StartCopyReveal(pattern, key, key_is_rgb, source, sx, sy, w, h, dest, dx, dy)) return 1;
  }
  if (!source.Exists() || !dest.Exists()) return 0;
  const Picture& sp = source.picture;
  Picture& dp = dest.picture;
  if (sp.depth == 24 && dp.depth == 8) {
    base::ErrorBox(Text().copy_24_to_8, 0);
    return 0;
  }
  Origin s{&sp, sx, sy}, d{&dp, dx, dy};
  if (!ClipTogether(w, h, {&s, &d})) return 0;
  const std::uint8_t* palette = ScriptPalette();
  std::uint8_t key_bgr[3] = {0, 0, 0};
  const bool keyed = sp.depth == 24 ? KeyColour24(key, key_is_rgb, key_bgr) : key != -1;
  const std::uint8_t key8 = static_cast<std::uint8_t>(key);
  // Rows run bottom-up when a copy inside one picture moves downwards, so no row is read
  // after it was written.
  const bool upward = &sp == &dp && d.y > s.y;
  for (std::int32_t k = 0; k < h; ++k) {
    const std::int32_t j = upward ? h - 1 - k : k;
    const std::uint8_t* in = sp.At(s.x, s.y + j);
    std::uint8_t* out = dp.At(d.x, d.y + j);
    if (sp.depth == dp.depth) {
      if (!keyed) {
        CopyRow(out, in, static_cast<std::size_t>(w) * static_cast<std::size_t>(sp.BytesPerPixel()));
      } else if (sp.depth == 8) {
        CopyRowKeyed8(out, in, static_cast<std::size_t>(w), key8);
      } else {
        for (std::int32_t i = 0; i < w; ++i, in += 3, out += 3) {
          if (in[0] != key_bgr[0] || in[1] != key_bgr[1] || in[2] != key_bgr[2]) std::memcpy(out, in, 3);
        }
      }
    } else {
      for (std::int32_t i = 0; i < w; ++i, out += 3) {
        if (!keyed || in[i] != key8) std::memcpy(out, palette + 4 * in[i], 3);
      }
    }
  }
  if (dest.kind == 1 && present) PresentRect(dest, d.x, d.y, w, h);
  return 0;
}

}  // namespace graphics
