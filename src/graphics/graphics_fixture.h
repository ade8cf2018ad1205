// Shared by the graphics tests: a headless engine with the window table, the palette and a
// small screen, and helpers to build graphics instructions by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "script/catalogue.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace graphics::testing {

inline constexpr std::int32_t kScreenW = 64, kScreenH = 48;

class GraphicsEngine : public test::Engine {
 public:
  explicit GraphicsEngine(std::vector<int> answers = {}) : test::Engine(std::move(answers)) {
    InitWindows(kScreenW, kScreenH);
    ResetScreen();
    CreatePalette();
    EXPECT_TRUE(CreateScreenPicture());
  }
  const platform::CapturedFrame& Frame(int display = 0) {
    const platform::CapturedFrame* f = platform::HeadlessFrame(host(), display);
    EXPECT_NE(f, nullptr);
    static const platform::CapturedFrame empty;
    return f ? *f : empty;
  }
  // Blue, green, red of frame pixel (x, y).
  std::uint32_t FramePixel(int display, int x, int y) {
    const platform::CapturedFrame& f = Frame(display);
    const std::uint8_t* p = f.bgr.data() + (static_cast<std::size_t>(y) * f.width + x) * 3;
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }
};

inline std::uint16_t Opcode(std::string_view name) {
  const script::CommandInfo* c = script::FindCommandByName(name);
  EXPECT_NE(c, nullptr) << name;
  return c ? c->opcode : 0;
}

inline test::Bytes V(std::int32_t value) { return test::Value(value); }
inline test::Bytes R(std::uint32_t variable) { return test::VarRef(variable); }

inline void End(test::ImageBuilder& b) { b.Op(0x000); }

// A 24-bit picture filled from a seed, for effect tests.
inline void FillPattern(GraphicWindow& w, std::uint32_t seed) {
  Picture& p = w.picture;
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& byte : p.pixels) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<std::uint8_t>(x);
  }
}

}  // namespace graphics::testing
