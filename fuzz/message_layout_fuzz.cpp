// Message layout: random Shift-JIS with control codes printed into a random text area at a
// random speed and style, horizontally or vertically, with click waits advanced by
// themselves. Nothing may crash, read outside a buffer or loop without end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/window.h"
#include "script/catalogue.h"
#include "tests/support/script_builder.h"
#include "text/glyphs.h"

namespace {

std::uint16_t Op(const char* name) { return script::FindCommandByName(name)->opcode; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  test::Engine engine({}, 20000);
  graphics::InitWindows(160, 120);
  graphics::ResetScreen();
  graphics::CreatePalette();
  graphics::CreateScreenPicture();
  text::ResetGlyphs();
  text::CreateKanjiWindow(256, 128);
  const std::int32_t x = static_cast<std::int8_t>(data[0]), y = static_cast<std::int8_t>(data[1]);
  const std::int32_t w = data[2], h = data[3] / 2;
  test::Bytes text(data + 8, data + size);
  for (std::uint8_t& b : text) {
    if (b == 0) b = '$';
  }
  text.push_back(0);
  test::ImageBuilder b;
  b.Op(Op("_set_vertical"), {test::Value(data[4] & 1)});
  b.Op(Op("_set_mes_area"), {test::Value(0), test::Value(x), test::Value(y), test::Value(w), test::Value(h)});
  b.Op(Op("_set_mes_tab"), {test::Value(0), test::Value(data[5] & 31)});
  b.Op(Op("_set_mes_margin"), {test::Value(0), test::Value(data[5] >> 5)});
  b.Op(Op("_let"), {test::VarRef(text::kVarTextStyle), test::Value(data[6] & 15)});
  b.Op(Op("_let"), {test::VarRef(text::kVarMessageSpeed), test::Value(data[7] & 15)});
  b.Op(Op("_auto_advance_on"));
  b.Op(Op("_mes"), {test::Value(0), text});
  b.Op(0x0E7, {test::Byte(0), test::Value(0), text});  // _mes_flush
  b.Op(0x000);
  engine.Run(b.bytes(), 400);
  text::ResetGlyphs();
  return 0;
}
