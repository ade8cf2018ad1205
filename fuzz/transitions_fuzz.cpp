// Every transition type and the vertical scroll over pictures of arbitrary small sizes and
// both depths, on the headless host: the screen snapshot, the displayed picture and the
// source need not fit each other, and nothing may be read or written outside a picture.
//
// Input bytes: type, depth bits, screen w and h, displayed w and h, source w and h, then the
// scroll's step and total height; missing bytes count as 0.
#include <cstddef>
#include <cstdint>

#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/transition.h"
#include "graphics/window.h"
#include "tests/support/script_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto at = [&](std::size_t i) { return i < size ? data[i] : std::uint8_t{0}; };
  test::Engine engine({}, 10000);
  using namespace graphics;
  const int type = at(0) < 128 ? at(0) % 20 : 100 + at(0) % 16;
  InitWindows(1 + at(2) % 48, 1 + at(3) % 48);
  ResetScreen();
  ResetTransitions();
  CreatePalette();
  BuildCopyTables();
  BuildTransitionTables();
  if (!CreateScreenPicture()) return 0;
  SnapshotScreenSize();
  GraphicWindow& shown = Window(3);
  GraphicWindow& source = Window(4);
  if (!OpenWindow(shown, 1, 0, 0, 0, 1 + at(4) % 48, 1 + at(5) % 48, 0, 0)) return 0;
  if (!OpenWindow(source, 0, 0, 0, 0, 1 + at(6) % 48, 1 + at(7) % 200, 0, 0)) return 0;
  if (at(1) & 1) CreatePicture(shown, 24);
  if (at(1) & 2) CreatePicture(source, 24);
  for (std::size_t i = 0; i < source.picture.pixels.size(); ++i) source.picture.pixels[i] = static_cast<std::uint8_t>(at(8 + i % 64) + i);
  if (at(1) & 4) {
    RunScroll(shown, source, 1, static_cast<std::int8_t>(at(8)), at(9));
  } else {
    RunTransition(type, (at(1) & 8) ? Window(0) : shown, source);
  }
  ReleaseAllWindows();
  return 0;
}
