// The copy library (0x0D1): per-pixel effect copies on 24-bit pictures, pixel transfers to
// and from VariableMemory, the stretch copy and the swaps.
//
// Every member ends with a present flag of its own: of each pair the first presents the
// destination rectangle (when the destination is shown) and the second does not. Colours of
// factors and levels are 0x00BBGGRR (blue scales blue); members "one by one" read blue,
// green, red and combine them as (blue << 16) | (green << 8) | red. Channel operands pick a
// byte of a 24-bit pixel: 0 blue, 1 green, 2 red; other values make the member do nothing.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/error.h"
#include "graphics/blit.h"
#include "graphics/commands.h"
#include "graphics/operands.h"
#include "graphics/palette.h"
#include "graphics/window.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/variables.h"

namespace graphics {
namespace {

struct Messages {
  std::string effect_on_8bit;  // an effect copy that touches an 8-bit picture
  std::string cmp_depths;      // compare copy: source and compare window differ in depth
  std::string cmp_24_to_8;     // compare copy: 24-bit source into an 8-bit destination
};
const Messages& Text() {
  static const Messages m{
      platform::Utf8ToSjis("8 bit window へ gradationt copy を実行しようとしました。"),
      platform::Utf8ToSjis("CmpCopy source と cmp の colorbit が違います。"),
      platform::Utf8ToSjis("CmpCopy source の colorbit が 24bit で dist の colorbit が 8bit です。"),
  };
  return m;
}

std::int32_t EvalValue() { return OperandValue(); }
using script::Flow;

struct Bgr {
  std::uint8_t c[3];
};
Bgr SplitColour(std::uint32_t rgb) {
  return {{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)}};
}
bool Equals(const std::uint8_t* px, const Bgr& key) { return px[0] == key.c[0] && px[1] == key.c[1] && px[2] == key.c[2]; }

std::uint32_t ReadColour(bool one_by_one) {
  if (!one_by_one) return static_cast<std::uint32_t>(EvalValue());
  const std::uint32_t b = static_cast<std::uint32_t>(EvalValue());
  const std::uint32_t g = static_cast<std::uint32_t>(EvalValue());
  const std::uint32_t r = static_cast<std::uint32_t>(EvalValue());
  return (b << 16) | (g << 8) | r;
}

// A window operand with its position.
struct Place {
  GraphicWindow* window = nullptr;
  Origin at{nullptr, 0, 0};
  std::uint8_t* Row(std::int32_t j) const { return window->picture.At(at.x, at.y + j); }
};
Place ReadPlace() {
  Place p;
  p.window = WindowOperand(EvalValue());
  p.at.x = EvalValue();
  p.at.y = EvalValue();
  if (p.window) p.at.picture = &p.window->picture;
  return p;
}
void ReadSize(std::int32_t& w, std::int32_t& h) {
  w = EvalValue();
  h = EvalValue();
}

// The effect copies work on 24-bit pictures only: an 8-bit one is reported and the member
// does nothing (its rows are a third as long as 24-bit addressing would assume).
bool Usable(std::initializer_list<const Place*> places) {
  bool ok = true;
  for (const Place* p : places) {
    if (!p->window || !p->window->Exists()) ok = false;
  }
  for (const Place* p : places) {
    if (p->window && p->window->Exists() && p->window->picture.depth != 24) {
      base::ErrorBox(Text().effect_on_8bit, 0);
      return false;
    }
  }
  return ok;
}

bool Clip(std::int32_t& w, std::int32_t& h, std::initializer_list<Place*> places) {
  for (Place* p : places) {
    if (!p->window) return false;
  }
  // Up to four places take part in one copy.
  Origin* o[4] = {nullptr, nullptr, nullptr, nullptr};
  std::size_t n = 0;
  for (Place* p : places) o[n++] = &p->at;
  switch (n) {
    case 1: return ClipTogether(w, h, {o[0]});
    case 2: return ClipTogether(w, h, {o[0], o[1]});
    case 3: return ClipTogether(w, h, {o[0], o[1], o[2]});
    default: return ClipTogether(w, h, {o[0], o[1], o[2], o[3]});
  }
}

void Present(const Place& dest, std::int32_t w, std::int32_t h, bool present) {
  if (present && dest.window->Shown()) PresentRect(*dest.window, dest.at.x, dest.at.y, w, h);
}

bool ValidChannel(std::int32_t ch) { return ch >= 0 && ch <= 2; }

void BrightnessRows(const Bgr& f, const Place& src, const Place& dst, std::int32_t w, std::int32_t h) {
  for (std::int32_t j = 0; j < h; ++j) BrightnessRow24(dst.Row(j), src.Row(j), static_cast<std::size_t>(w), f.c);
}

// Source pixels equal to the shadow key darken or lighten the destination in place; others
// are copied. A transparent key (when `keyed`) leaves the destination as it is.
void ShadowRows(const Bgr& f, const Bgr& shadow, bool keyed, const Bgr& transparent, const Place& src,
                const Place& dst, std::int32_t w, std::int32_t h) {
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* in = src.Row(j);
    std::uint8_t* out = dst.Row(j);
    for (std::int32_t i = 0; i < w; ++i, in += 3, out += 3) {
      if (Equals(in, shadow)) {
        for (int c = 0; c < 3; ++c) out[c] = Brightness(f.c[c], out[c]);
      } else if (!keyed || !Equals(in, transparent)) {
        std::memcpy(out, in, 3);
      }
    }
  }
}

// --- members ---

// 0-3: factor colour, source, sx, sy, w, h, destination, dx, dy.
template <bool kOneByOne, bool kPresent>
Flow BrightnessCopy() {
  const Bgr f = SplitColour(ReadColour(kOneByOne));
  Place src = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (!Usable({&src, &dst}) || !Clip(w, h, {&src, &dst})) return Flow::Continue;
  BrightnessRows(f, src, dst, w, h);
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 4-11: factor colour, shadow key, [transparent key,] source, sx, sy, w, h, destination, dx, dy.
template <bool kOneByOne, bool kTransparent, bool kPresent>
Flow ShadowCopy() {
  const Bgr f = SplitColour(ReadColour(kOneByOne));
  const std::int32_t shadow = EvalValue();
  const std::int32_t transparent = kTransparent ? EvalValue() : -1;
  Place src = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (!Usable({&src, &dst})) return Flow::Continue;
  if (shadow == -1 && transparent != -1) {
    CopyRect(0, transparent, true, *src.window, src.at.x, src.at.y, w, h, *dst.window, dst.at.x, dst.at.y, kPresent);
    return Flow::Continue;
  }
  if (!Clip(w, h, {&src, &dst})) return Flow::Continue;
  if (shadow == -1) {
    BrightnessRows(f, src, dst, w, h);
  } else {
    ShadowRows(f, SplitColour(static_cast<std::uint32_t>(shadow)), transparent != -1,
               SplitColour(static_cast<std::uint32_t>(transparent)), src, dst, w, h);
  }
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 12-15: factor colour, shadow key, transparent key, background, bx, by, overlay, ox, oy, w, h,
// destination, dx, dy. A key of -1 matches no pixel.
template <bool kOneByOne, bool kPresent>
Flow ShadowCompose() {
  const Bgr f = SplitColour(ReadColour(kOneByOne));
  const std::int32_t shadow = EvalValue();
  const std::int32_t transparent = EvalValue();
  Place back = ReadPlace();
  Place over = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (!Usable({&back, &over, &dst}) || !Clip(w, h, {&back, &over, &dst})) return Flow::Continue;
  const Bgr sk = SplitColour(static_cast<std::uint32_t>(shadow)), tk = SplitColour(static_cast<std::uint32_t>(transparent));
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* b = back.Row(j);
    const std::uint8_t* o = over.Row(j);
    std::uint8_t* out = dst.Row(j);
    for (std::int32_t i = 0; i < w; ++i, b += 3, o += 3, out += 3) {
      if (shadow != -1 && Equals(o, sk)) {
        for (int c = 0; c < 3; ++c) out[c] = Brightness(f.c[c], b[c]);
      } else if (transparent != -1 && Equals(o, tk)) {
        std::memmove(out, b, 3);
      } else {
        std::memmove(out, o, 3);
      }
    }
  }
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 16, 17: source, sx, sy, compare window, cx, cy, w, h, destination, dx, dy: source pixels that
// differ from the compare pixel are written.
template <bool kPresent>
Flow CompareCopy() {
  Place src = ReadPlace();
  Place cmp = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (!src.window || !cmp.window || !dst.window || !src.window->Exists() || !cmp.window->Exists() ||
      !dst.window->Exists()) {
    return Flow::Continue;
  }
  const int sd = src.window->picture.depth, dd = dst.window->picture.depth;
  if (sd != cmp.window->picture.depth) {
    base::ErrorBox(Text().cmp_depths, 0);
    return Flow::Continue;
  }
  if (sd == 24 && dd == 8) {
    base::ErrorBox(Text().cmp_24_to_8, 0);
    return Flow::Continue;
  }
  if (!Clip(w, h, {&src, &cmp, &dst})) return Flow::Continue;
  const std::uint8_t* palette = ScriptPalette();
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* s = src.Row(j);
    const std::uint8_t* c = cmp.Row(j);
    std::uint8_t* out = dst.Row(j);
    for (std::int32_t i = 0; i < w; ++i) {
      if (sd == 8) {
        if (s[i] == c[i]) continue;
        if (dd == 8) {
          out[i] = s[i];
        } else {
          std::memcpy(out + 3 * i, palette + 4 * s[i], 3);
        }
      } else if (std::memcmp(s + 3 * i, c + 3 * i, 3) != 0) {
        std::memmove(out + 3 * i, s + 3 * i, 3);
      }
    }
  }
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 18-21: level colour, window A, ax, ay, window B, bx, by, w, h, destination, dx, dy.
template <bool kOneByOne, bool kPresent>
Flow BlendCopy() {
  const Bgr levels = SplitColour(ReadColour(kOneByOne));
  Place a = ReadPlace();
  Place b = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (!Usable({&a, &b, &dst}) || !Clip(w, h, {&a, &b, &dst})) return Flow::Continue;
  for (std::int32_t j = 0; j < h; ++j) BlendRow24(dst.Row(j), a.Row(j), b.Row(j), static_cast<std::size_t>(w), levels.c);
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 22-25: [mask ch,] window A, ax, ay, window B, bx, by, mask window, mx, my, w, h, destination,
// dx, dy: the mask's channel (or the one channel chosen) is the level.
template <bool kOneChannel, bool kPresent>
Flow MaskBlend() {
  const std::int32_t ch = kOneChannel ? EvalValue() : 0;
  Place a = ReadPlace();
  Place b = ReadPlace();
  Place m = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (!ValidChannel(ch) || !Usable({&a, &b, &m, &dst}) || !Clip(w, h, {&a, &b, &m, &dst})) return Flow::Continue;
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* pa = a.Row(j);
    const std::uint8_t* pb = b.Row(j);
    const std::uint8_t* pm = m.Row(j);
    std::uint8_t* out = dst.Row(j);
    for (std::int32_t i = 0; i < 3 * w; ++i) {
      const int level = kOneChannel ? pm[i - i % 3 + ch] : pm[i];
      out[i] = static_cast<std::uint8_t>(pa[i] + BlendDelta(level, pb[i] - pa[i]));
    }
  }
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 26, 27: ch A, window A, ax, ay, ch B, window B, bx, by, w, h, ch D, destination, dx, dy.
template <bool kPresent>
Flow ChannelMinimum() {
  const std::int32_t cha = EvalValue();
  Place a = ReadPlace();
  const std::int32_t chb = EvalValue();
  Place b = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  const std::int32_t chd = EvalValue();
  Place dst = ReadPlace();
  if (!ValidChannel(cha) || !ValidChannel(chb) || !ValidChannel(chd)) return Flow::Continue;
  if (!Usable({&a, &b, &dst}) || !Clip(w, h, {&a, &b, &dst})) return Flow::Continue;
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* pa = a.Row(j);
    const std::uint8_t* pb = b.Row(j);
    std::uint8_t* out = dst.Row(j);
    for (std::int32_t i = 0; i < w; ++i) out[3 * i + chd] = std::min(pa[3 * i + cha], pb[3 * i + chb]);
  }
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 28, 29 (minimum) and 42, 43 (copy): ch S, source, sx, sy, w, h, ch D, destination, dx, dy.
template <bool kMinimum, bool kPresent>
Flow ChannelInto() {
  const std::int32_t chs = EvalValue();
  Place src = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  const std::int32_t chd = EvalValue();
  Place dst = ReadPlace();
  if (!ValidChannel(chs) || !ValidChannel(chd)) return Flow::Continue;
  if (!Usable({&src, &dst}) || !Clip(w, h, {&src, &dst})) return Flow::Continue;
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* s = src.Row(j);
    std::uint8_t* out = dst.Row(j);
    for (std::int32_t i = 0; i < w; ++i) {
      const std::uint8_t v = s[3 * i + chs];
      if (!kMinimum || v < out[3 * i + chd]) out[3 * i + chd] = v;
    }
  }
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 30: source, sx, sy, w, h, destination, dx, dy: the source rectangle straight into the
// destination's display window; neither picture changes.
Flow DirectPresent() {
  Place src = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (src.window && dst.window) PresentInto(*dst.window, *src.window, {src.at.x, src.at.y, w, h}, dst.at.x, dst.at.y);
  return Flow::Continue;
}

// 31, 32: window A, ax, ay, window B, bx, by, w, h, destination, dx, dy: A's own value is the
// level of each channel.
template <bool kPresent>
Flow SelfBlend() {
  Place a = ReadPlace();
  Place b = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (!Usable({&a, &b, &dst}) || !Clip(w, h, {&a, &b, &dst})) return Flow::Continue;
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* pa = a.Row(j);
    const std::uint8_t* pb = b.Row(j);
    std::uint8_t* out = dst.Row(j);
    for (std::int32_t i = 0; i < 3 * w; ++i) out[i] = static_cast<std::uint8_t>(pa[i] + BlendDelta(pa[i], pb[i] - pa[i]));
  }
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// 33, 34: window A, ax, ay, w, h, destination, dx, dy: in place, the destination is B.
template <bool kPresent>
Flow SelfBlendInPlace() {
  Place a = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place dst = ReadPlace();
  if (!Usable({&a, &dst}) || !Clip(w, h, {&a, &dst})) return Flow::Continue;
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* pa = a.Row(j);
    std::uint8_t* out = dst.Row(j);
    for (std::int32_t i = 0; i < 3 * w; ++i) out[i] = static_cast<std::uint8_t>(pa[i] + BlendDelta(pa[i], out[i] - pa[i]));
  }
  Present(dst, w, h, kPresent);
  return Flow::Continue;
}

// Pixel (i, j) of a w x h rectangle lies at byte (j * w + i) * 3 of the packed block that
// starts at the first byte of variable `var`; pixels outside the picture and bytes outside
// VariableMemory are skipped, so the packing never shifts.
template <bool kToVariables>
void TransferPixels(std::int32_t var, GraphicWindow& window, std::int32_t x, std::int32_t y, std::int32_t w,
                    std::int32_t h) {
  Picture& p = window.picture;
  if (!window.Exists() || w <= 0 || h <= 0) return;
  const int bpp = p.BytesPerPixel();
  std::span<std::int32_t> vars = script::Variables();
  auto* bytes = reinterpret_cast<std::uint8_t*>(vars.data());
  const std::int64_t total = static_cast<std::int64_t>(vars.size()) * 4;
  const std::int64_t base = std::int64_t{var} * 4;
  const Rect inside = ClipToPicture({x, y, w, h}, p.width, p.height);
  for (std::int32_t j = inside.y; j < inside.y + inside.h; ++j) {
    for (std::int32_t i = inside.x; i < inside.x + inside.w; ++i) {
      const std::int64_t at = base + ((std::int64_t{j - y} * w) + (i - x)) * bpp;
      if (at < 0 || at + bpp > total) continue;
      std::uint8_t* px = p.At(i, j);
      if (kToVariables) {
        std::memcpy(bytes + at, px, static_cast<std::size_t>(bpp));
      } else {
        std::memcpy(px, bytes + at, static_cast<std::size_t>(bpp));
      }
    }
  }
}

// 37: window, x, y, w, h, variable: the rectangle's pixel bytes, rows packed, into variables.
Flow PixelsToVariables() {
  GraphicWindow* window = WindowOperand(EvalValue());
  const std::int32_t x = EvalValue(), y = EvalValue(), w = EvalValue(), h = EvalValue();
  const std::int32_t var = script::EvalVarIndex();
  if (window) TransferPixels<true>(var, *window, x, y, w, h);
  return Flow::Continue;
}

// 38, 39: variable, window, x, y, w, h: the reverse of 37.
template <bool kPresent>
Flow VariablesToPixels() {
  const std::int32_t var = script::EvalVarIndex();
  GraphicWindow* window = WindowOperand(EvalValue());
  const std::int32_t x = EvalValue(), y = EvalValue(), w = EvalValue(), h = EvalValue();
  if (!window) return Flow::Continue;
  TransferPixels<false>(var, *window, x, y, w, h);
  if (kPresent && window->Shown()) PresentRect(*window, x, y, w, h);
  return Flow::Continue;
}

// The palette index nearest to a colour, as a stretch into an 8-bit picture maps colours.
std::uint8_t NearestIndex(const std::uint8_t* bgr) {
  const std::uint8_t* pal = ShownPalette();
  int best = 0, best_distance = 1 << 30;
  for (int i = 0; i < kPaletteEntries; ++i) {
    const int db = pal[4 * i] - bgr[0], dg = pal[4 * i + 1] - bgr[1], dr = pal[4 * i + 2] - bgr[2];
    const int d = db * db + dg * dg + dr * dr;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// 40, 41: source, sx, sy, sw, sh, destination, dx, dy, dw, dh: rows and columns are dropped
// or repeated (nearest pixel), never averaged.
template <bool kPresent>
Flow StretchCopy() {
  Place src = ReadPlace();
  std::int32_t sw, sh;
  ReadSize(sw, sh);
  Place dst = ReadPlace();
  std::int32_t dw, dh;
  ReadSize(dw, dh);
  if (!src.window || !dst.window || !src.window->Exists() || !dst.window->Exists()) return Flow::Continue;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return Flow::Continue;
  const Picture& sp = src.window->picture;
  Picture& dp = dst.window->picture;
  const Rect out = ClipToPicture({dst.at.x, dst.at.y, dw, dh}, dp.width, dp.height);
  const std::uint8_t* palette = ShownPalette();
  for (std::int32_t y = out.y; y < out.y + out.h; ++y) {
    const std::int64_t syy = src.at.y + (std::int64_t{y - dst.at.y} * sh) / dh;
    if (syy < 0 || syy >= sp.height) continue;
    for (std::int32_t x = out.x; x < out.x + out.w; ++x) {
      const std::int64_t sxx = src.at.x + (std::int64_t{x - dst.at.x} * sw) / dw;
      if (sxx < 0 || sxx >= sp.width) continue;
      const std::uint8_t* in = sp.At(static_cast<std::int32_t>(sxx), static_cast<std::int32_t>(syy));
      std::uint8_t* o = dp.At(x, y);
      if (sp.depth == dp.depth) {
        std::memcpy(o, in, static_cast<std::size_t>(sp.BytesPerPixel()));
      } else if (sp.depth == 8) {
        std::memcpy(o, palette + 4 * in[0], 3);
      } else {
        o[0] = NearestIndex(in);
      }
    }
  }
  if (kPresent && dst.window->Shown()) PresentRect(*dst.window, out.x, out.y, out.w, out.h);
  return Flow::Continue;
}

// 44, 45: ch A, window A, ax, ay, w, h, ch B, window B, bx, by: exchanges one channel; presents B.
template <bool kPresent>
Flow ChannelSwap() {
  const std::int32_t cha = EvalValue();
  Place a = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  const std::int32_t chb = EvalValue();
  Place b = ReadPlace();
  if (!ValidChannel(cha) || !ValidChannel(chb)) return Flow::Continue;
  if (!Usable({&a, &b}) || !Clip(w, h, {&a, &b})) return Flow::Continue;
  for (std::int32_t j = 0; j < h; ++j) {
    std::uint8_t* pa = a.Row(j);
    std::uint8_t* pb = b.Row(j);
    for (std::int32_t i = 0; i < w; ++i) std::swap(pa[3 * i + cha], pb[3 * i + chb]);
  }
  Present(b, w, h, kPresent);
  return Flow::Continue;
}

// 46, 47: window A, ax, ay, w, h, window B, bx, by: exchanges whole pixels; presents both.
template <bool kPresent>
Flow PixelSwap() {
  Place a = ReadPlace();
  std::int32_t w, h;
  ReadSize(w, h);
  Place b = ReadPlace();
  if (!Usable({&a, &b}) || !Clip(w, h, {&a, &b})) return Flow::Continue;
  for (std::int32_t j = 0; j < h; ++j) {
    std::uint8_t* pa = a.Row(j);
    std::uint8_t* pb = b.Row(j);
    for (std::int32_t i = 0; i < 3 * w; ++i) std::swap(pa[i], pb[i]);
  }
  Present(a, w, h, kPresent);
  Present(b, w, h, kPresent);
  return Flow::Continue;
}

}  // namespace

namespace cmd {
// The members by number; 35, 36 (picture loading) and 48 (glyph registration) belong to
// other modules.
script::Flow _brightness_copy_rgb() { return BrightnessCopy<false, true>(); }
script::Flow _brightness_copy_rgb_hidden() { return BrightnessCopy<false, false>(); }
script::Flow _brightness_copy() { return BrightnessCopy<true, true>(); }
script::Flow _brightness_copy_hidden() { return BrightnessCopy<true, false>(); }
script::Flow _shadow_copy_rgb() { return ShadowCopy<false, false, true>(); }
script::Flow _shadow_copy_rgb_hidden() { return ShadowCopy<false, false, false>(); }
script::Flow _shadow_copy() { return ShadowCopy<true, false, true>(); }
script::Flow _shadow_copy_hidden() { return ShadowCopy<true, false, false>(); }
script::Flow _shadow_copy_keyed_rgb() { return ShadowCopy<false, true, true>(); }
script::Flow _shadow_copy_keyed_rgb_hidden() { return ShadowCopy<false, true, false>(); }
script::Flow _shadow_copy_keyed() { return ShadowCopy<true, true, true>(); }
script::Flow _shadow_copy_keyed_hidden() { return ShadowCopy<true, true, false>(); }
script::Flow _shadow_compose_rgb() { return ShadowCompose<false, true>(); }
script::Flow _shadow_compose_rgb_hidden() { return ShadowCompose<false, false>(); }
script::Flow _shadow_compose() { return ShadowCompose<true, true>(); }
script::Flow _shadow_compose_hidden() { return ShadowCompose<true, false>(); }
script::Flow _compare_copy() { return CompareCopy<true>(); }
script::Flow _compare_copy_hidden() { return CompareCopy<false>(); }
script::Flow _blend_copy_rgb() { return BlendCopy<false, true>(); }
script::Flow _blend_copy_rgb_hidden() { return BlendCopy<false, false>(); }
script::Flow _blend_copy() { return BlendCopy<true, true>(); }
script::Flow _blend_copy_hidden() { return BlendCopy<true, false>(); }
script::Flow _mask_blend() { return MaskBlend<false, true>(); }
script::Flow _mask_blend_hidden() { return MaskBlend<false, false>(); }
script::Flow _mask_blend_channel() { return MaskBlend<true, true>(); }
script::Flow _mask_blend_channel_hidden() { return MaskBlend<true, false>(); }
script::Flow _channel_minimum() { return ChannelMinimum<true>(); }
script::Flow _channel_minimum_hidden() { return ChannelMinimum<false>(); }
script::Flow _channel_minimum_into() { return ChannelInto<true, true>(); }
script::Flow _channel_minimum_into_hidden() { return ChannelInto<true, false>(); }
script::Flow _direct_present() { return DirectPresent(); }
script::Flow _self_blend() { return SelfBlend<true>(); }
script::Flow _self_blend_hidden() { return SelfBlend<false>(); }
script::Flow _self_blend_in_place() { return SelfBlendInPlace<true>(); }
script::Flow _self_blend_in_place_hidden() { return SelfBlendInPlace<false>(); }
script::Flow _pixels_to_vars() { return PixelsToVariables(); }
script::Flow _vars_to_pixels() { return VariablesToPixels<true>(); }
script::Flow _vars_to_pixels_hidden() { return VariablesToPixels<false>(); }
script::Flow _stretch_copy() { return StretchCopy<true>(); }
script::Flow _stretch_copy_hidden() { return StretchCopy<false>(); }
script::Flow _channel_copy() { return ChannelInto<false, true>(); }
script::Flow _channel_copy_hidden() { return ChannelInto<false, false>(); }
script::Flow _channel_swap() { return ChannelSwap<true>(); }
script::Flow _channel_swap_hidden() { return ChannelSwap<false>(); }
script::Flow _pixel_swap() { return PixelSwap<true>(); }
script::Flow _pixel_swap_hidden() { return PixelSwap<false>(); }

script::Handler CopyLibraryMember(int number) {
  static constexpr script::Handler kMembers[48] = {
      &_brightness_copy_rgb, &_brightness_copy_rgb_hidden, &_brightness_copy, &_brightness_copy_hidden,
      &_shadow_copy_rgb, &_shadow_copy_rgb_hidden, &_shadow_copy, &_shadow_copy_hidden,
      &_shadow_copy_keyed_rgb, &_shadow_copy_keyed_rgb_hidden, &_shadow_copy_keyed, &_shadow_copy_keyed_hidden,
      &_shadow_compose_rgb, &_shadow_compose_rgb_hidden, &_shadow_compose, &_shadow_compose_hidden,
      &_compare_copy, &_compare_copy_hidden, &_blend_copy_rgb, &_blend_copy_rgb_hidden,
      &_blend_copy, &_blend_copy_hidden, &_mask_blend, &_mask_blend_hidden,
      &_mask_blend_channel, &_mask_blend_channel_hidden, &_channel_minimum, &_channel_minimum_hidden,
      &_channel_minimum_into, &_channel_minimum_into_hidden, &_direct_present, &_self_blend,
      &_self_blend_hidden, &_self_blend_in_place, &_self_blend_in_place_hidden, nullptr,
      nullptr, &_pixels_to_vars, &_vars_to_pixels, &_vars_to_pixels_hidden,
      &_stretch_copy, &_stretch_copy_hidden, &_channel_copy, &_channel_copy_hidden,
      &_channel_swap, &_channel_swap_hidden, &_pixel_swap, &_pixel_swap_hidden,
  };
  return number >= 0 && number < 48 ? kMembers[number] : nullptr;
}
}  // namespace cmd

}  // namespace graphics
