// Animation and icon programs made of arbitrary entries, run on the headless host over
// windows of both depths, a sprite store and an icon store.
//
// Each two input bytes are one entry (a signed 16-bit value, so that codes, window numbers
// and coordinates are small enough to mean something): the first half fills animation slot
// 0, the second the icon store. The slot runs for 30 ticks on every phase, then the icon
// program at every fourth value is drawn. Nothing may read or write outside a picture or a
// store, and every tick must end: a program that never waits is cut at its budget.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "graphics/anime.h"
#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "graphics/transition.h"
#include "graphics/window.h"
#include "script/catalogue.h"
#include "script/machine.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace {

void SetUpPictures() {
  using namespace graphics;
  InitWindows(64, 48);
  ResetScreen();
  CreatePalette();
  BuildCopyTables();
  BuildTransitionTables();
  CreateScreenPicture();
  for (int n = 1; n <= 4; ++n) {
    OpenWindow(Window(n), 0, 0, 0, 0, 16 + 8 * n, 12 + 4 * n, 0, 0);
    if (n % 2 == 0) CreatePicture(Window(n), 24);
  }
  ResetStores();
  AllocStore(Store::Sprites, 4096);
  GetSprite08(Window(1), 0, -1, 0, 0, 8, 8);
  GetSprite08(Window(1), 1, 0, 2, 2, 6, 5);
  GetSprite24(Window(2), 2, -1, 0, 0, 5, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::Engine engine({}, 10000);
  SetUpPictures();
  std::vector<std::int32_t> entries;
  for (std::size_t i = 0; i + 1 < size; i += 2) entries.push_back(static_cast<std::int16_t>(data[i] | data[i + 1] << 8));
  const std::size_t half = entries.size() / 2;
  const std::vector<std::int32_t> slot(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(half, 2000)));
  const std::vector<std::int32_t> icons(entries.begin() + static_cast<std::ptrdiff_t>(half),
                                        entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), half + 2000)));

  // Both programs written through the commands, as a script writes them.
  test::ImageBuilder b;
  auto op = [&](std::uint16_t opcode, test::Bytes head, const std::vector<std::int32_t>& values) {
    for (std::int32_t v : values) {
      const test::Bytes e = test::Value(v);
      head.insert(head.end(), e.begin(), e.end());
    }
    b.Op(opcode, {head});
  };
  auto named = [](const char* name) { return script::FindCommandByName(name)->opcode; };
  op(0x0E0, test::Byte(1), {static_cast<std::int32_t>(4 * icons.size() + 4)});
  std::vector<std::int32_t> icon_values = {0};
  icon_values.insert(icon_values.end(), icons.begin(), icons.end());
  op(0x0E0, test::Byte(2), icon_values);
  std::vector<std::int32_t> program = {0, 0};
  program.insert(program.end(), slot.begin(), slot.end());
  op(named("_set_anime_data"), {}, program);
  op(named("_set_anime_value"), {}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  op(named("_anime"), {}, {0, 1, 0, 0});
  op(named("_anime_on"), {}, {});
  op(named("_wait"), {}, {30 * 55});
  b.Op(0x000);
  engine.Run(b.bytes(), 32);
  for (std::size_t i = 0; i < icons.size(); i += 4) graphics::DrawIcon(static_cast<std::int32_t>(i));
  return 0;
}
