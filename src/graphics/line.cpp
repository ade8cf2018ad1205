// Line clipping and drawing, and the drawing library's commands.
#include "graphics/line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/commands.h"
#include "graphics/operands.h"
#include "script/machine.h"

namespace graphics {
namespace {

// A point list holds at most this many points; further operands are read and ignored.
constexpr std::size_t kMaxPoints = 64;

// Coordinates during clipping: ends may lie anywhere in 32 bits, and the products of the
// side formulas need more than 64.
struct Wide {
  std::int64_t x, y;
};

// The coordinate on the line through a and b where the other coordinate is `at`.
std::int64_t Across(std::int64_t a_along, std::int64_t a_across, std::int64_t b_along, std::int64_t b_across,
                    std::int64_t at) {
  const __int128 offset = static_cast<__int128>(b_across - a_across) * (at - a_along) / (b_along - a_along);
  return a_across + static_cast<std::int64_t>(offset);
}

// Clips a-b to x in 0..w-1 and y in 0..h-1; false when nothing is left.
bool Clip(Wide& a, Wide& b, std::int64_t w, std::int64_t h) {
  // Left, right, top, bottom, each moving the end beyond it.
  if (a.x < 0 && b.x < 0) return false;
  if (a.x < 0 || b.x < 0) {
    Wide& p = a.x < 0 ? a : b;
    p = {0, Across(a.x, a.y, b.x, b.y, 0)};
  }
  if (a.x > w - 1 && b.x > w - 1) return false;
  if (a.x > w - 1 || b.x > w - 1) {
    Wide& p = a.x > w - 1 ? a : b;
    p = {w - 1, Across(a.x, a.y, b.x, b.y, w - 1)};
  }
  if (a.y < 0 && b.y < 0) return false;
  if (a.y < 0 || b.y < 0) {
    Wide& p = a.y < 0 ? a : b;
    p = {Across(a.y, a.x, b.y, b.x, 0), 0};
  }
  if (a.y > h - 1 && b.y > h - 1) return false;
  if (a.y > h - 1 || b.y > h - 1) {
    Wide& p = a.y > h - 1 ? a : b;
    p = {Across(a.y, a.x, b.y, b.x, h - 1), h - 1};
  }
  return true;
}

class Plotter {
 public:
  Plotter(Picture& p, std::uint32_t colour) : m_p(p) {
    m_index = static_cast<std::uint8_t>(colour);
    m_bgr[0] = static_cast<std::uint8_t>(colour >> 16);
    m_bgr[1] = static_cast<std::uint8_t>(colour >> 8);
    m_bgr[2] = static_cast<std::uint8_t>(colour);
  }
  void Plot(std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= m_p.width || y >= m_p.height) return;  // clipping keeps ends inside
    std::uint8_t* at = m_p.At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    if (m_p.depth == 8) {
      *at = m_index;
    } else {
      std::memcpy(at, m_bgr, 3);
    }
  }
  void Span(std::int64_t x0, std::int64_t x1, std::int64_t y) {
    if (y < 0 || y >= m_p.height) return;
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, m_p.width - 1);
    if (x1 < x0) return;
    std::uint8_t* at = m_p.At(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y));
    const std::size_t n = static_cast<std::size_t>(x1 - x0 + 1);
    if (m_p.depth == 8) {
      std::memset(at, m_index, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) std::memcpy(at + 3 * i, m_bgr, 3);
    }
  }

 private:
  Picture& m_p;
  std::uint8_t m_index = 0;
  std::uint8_t m_bgr[3] = {0, 0, 0};
};

}  // namespace

bool DrawLine(Picture& picture, std::uint32_t colour, LinePoint pa, LinePoint pb) {
  if (!picture.Exists()) return false;
  Wide a{pa.x, pa.y}, b{pb.x, pb.y};
  if (!Clip(a, b, picture.width, picture.height)) return false;
  Plotter plot(picture, colour);
  if (a.x == b.x) {
    const std::int64_t step = b.y >= a.y ? 1 : -1;
    for (std::int64_t y = a.y;; y += step) {
      plot.Plot(a.x, y);
      if (y == b.y) break;
    }
    return true;
  }
  if (a.y == b.y) {
    plot.Span(std::min(a.x, b.x), std::max(a.x, b.x), a.y);
    return true;
  }
  const std::int64_t dx = std::llabs(b.x - a.x), dy = std::llabs(b.y - a.y);
  const std::int64_t sx = b.x > a.x ? 1 : -1, sy = b.y > a.y ? 1 : -1;
  const bool x_major = dx >= dy;
  const std::int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
  std::int64_t x = a.x, y = a.y, error = 0;
  for (std::int64_t k = 0; k <= major; ++k) {
    error += minor;
    plot.Plot(x, y);
    if (error >= major) {
      (x_major ? y : x) += x_major ? sy : sx;
      error -= major;
    }
    (x_major ? x : y) += x_major ? sx : sy;
  }
  return true;
}

Rect LinePresentRect(const Picture& picture, LinePoint a, LinePoint b) {
  if (!picture.Exists()) return {};
  auto clamp_x = [&](std::int32_t v) { return std::clamp(v, 0, std::max(picture.width - 1, 0)); };
  auto clamp_y = [&](std::int32_t v) { return std::clamp(v, 0, std::max(picture.height - 1, 0)); };
  const std::int32_t x0 = clamp_x(a.x), x1 = clamp_x(b.x), y0 = clamp_y(a.y), y1 = clamp_y(b.y);
  return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

namespace cmd {
namespace {

enum class Shape { Line, Polyline, Segments };

script::Flow LineCommand(int depth, Shape shape, bool present) {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::uint32_t colour = static_cast<std::uint32_t>(script::EvalValue());
  std::vector<LinePoint> points;
  const std::size_t fixed = shape == Shape::Segments ? 0 : 2;
  for (std::size_t i = 0; i < fixed; ++i) {
    const std::int32_t x = script::EvalValue(), y = script::EvalValue();
    points.push_back({x, y});
  }
  if (shape != Shape::Line) {
    while (!script::AtInstructionEnd() && !script::Faulted()) {
      const std::int32_t x = script::EvalValue();
      if (script::AtInstructionEnd()) break;  // a coordinate without its pair
      const std::int32_t y = script::EvalValue();
      if (points.size() < kMaxPoints) points.push_back({x, y});
    }
  }
  if (!record || script::Faulted() || !record->Exists() || record->picture.depth != depth) return script::Flow::Continue;
  Picture& p = record->picture;
  // A polyline joins each point to the next; segments pair the points up.
  const std::size_t stride = shape == Shape::Polyline ? 1 : 2;
  for (std::size_t i = 0; i + 1 < points.size(); i += stride) {
    DrawLine(p, colour, points[i], points[i + 1]);
    if (present && record->kind == 1) {
      const Rect r = LinePresentRect(p, points[i], points[i + 1]);
      PresentRect(*record, r.x, r.y, r.w, r.h);
    }
  }
  return script::Flow::Continue;
}

}  // namespace

// 0x500-0x50B window, colour, then the points; even opcodes show what they drew.
script::Flow _line8() { return LineCommand(8, Shape::Line, true); }
script::Flow _line8_hidden() { return LineCommand(8, Shape::Line, false); }
script::Flow _line24() { return LineCommand(24, Shape::Line, true); }
script::Flow _line24_hidden() { return LineCommand(24, Shape::Line, false); }
script::Flow _polyline8() { return LineCommand(8, Shape::Polyline, true); }
script::Flow _polyline8_hidden() { return LineCommand(8, Shape::Polyline, false); }
script::Flow _polyline24() { return LineCommand(24, Shape::Polyline, true); }
script::Flow _polyline24_hidden() { return LineCommand(24, Shape::Polyline, false); }
script::Flow _segments8() { return LineCommand(8, Shape::Segments, true); }
script::Flow _segments8_hidden() { return LineCommand(8, Shape::Segments, false); }
script::Flow _segments24() { return LineCommand(24, Shape::Segments, true); }
script::Flow _segments24_hidden() { return LineCommand(24, Shape::Segments, false); }

}  // namespace cmd
}  // namespace graphics
