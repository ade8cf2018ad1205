// Draws the same pictures through the SDL host and the headless host and compares what the
// SDL window shows (read back through SDL) with the headless frame, at 100 % and 200 % zoom.
// Run under a virtual X server; exit status 0 when every pixel matches.
#include <cstdio>
#include <cstring>

#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/window.h"
#include "platform/host.h"

namespace {

constexpr std::int32_t kW = 64, kH = 48;

void Draw() {
  using namespace graphics;
  InitWindows(kW, kH);
  ResetScreen();
  CreatePalette();
  BuildCopyTables();
  CreateScreenPicture();
  SetPaletteEntryRgb(20, 0x00336699);
  ApplyPalette();
  FillRect(0, 20, false, Window(0), 4, 4, 30, 20, true);
  FillRect(0, 249, false, Window(0), 40, 10, 10, 30, true);
  GraphicWindow& w = Window(3);
  OpenWindow(w, 0, 0, 0, 0, 16, 16, 0, 0);
  FillRect(0, 250, false, w, 0, 0, 16, 16, false);
  FillRect(0, 0, false, w, 4, 4, 8, 8, false);
  CopyRect(0, 0, false, w, 0, 0, 16, 16, Window(0), 20, 20, true);
}

bool Compare(const platform::CapturedFrame& shown, const platform::CapturedFrame& frame, int zoom) {
  if (shown.width != kW * zoom / 100 || shown.height != kH * zoom / 100) {
    std::fprintf(stderr, "window is %dx%d, expected %dx%d\n", shown.width, shown.height, kW * zoom / 100, kH * zoom / 100);
    return false;
  }
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const std::uint8_t* a = &shown.bgr[(static_cast<std::size_t>(y) * shown.width + x) * 3];
      const std::uint8_t* b = &frame.bgr[(static_cast<std::size_t>(y * 100 / zoom) * frame.width + x * 100 / zoom) * 3];
      if (std::memcmp(a, b, 3) != 0) {
        std::fprintf(stderr, "zoom %d: pixel %d,%d differs\n", zoom, x, y);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main() {
  platform::HostOptions options;
  options.width = kW;
  options.height = kH;
  std::unique_ptr<platform::Host> headless = platform::CreateHeadlessHost(options);
  platform::SetActive(headless.get());
  Draw();
  const platform::CapturedFrame reference = *platform::HeadlessFrame(*headless, 0);

  std::unique_ptr<platform::Host> sdl = platform::CreateSdlHost(options);
  if (!sdl) {
    std::fprintf(stderr, "no SDL display\n");
    return 2;
  }
  platform::SetActive(sdl.get());
  Draw();
  int failures = 0;
  for (int zoom : {100, 200}) {
    graphics::SetZoom(zoom, zoom);
    graphics::PresentWhole(graphics::Window(0));
    platform::Event e;
    while (sdl->PollEvent(e)) {
    }
    platform::CapturedFrame shown;
    if (!platform::SdlReadBack(*sdl, 0, shown) || !Compare(shown, reference, zoom)) ++failures;
  }
  graphics::ReleaseAllWindows();
  platform::SetActive(nullptr);
  std::printf("%s\n", failures == 0 ? "match" : "MISMATCH");
  return failures == 0 ? 0 : 1;
}
