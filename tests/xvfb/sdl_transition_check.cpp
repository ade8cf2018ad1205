// Runs transitions through the headless host and through the SDL host, and compares what the
// SDL window shows after every frame it drew (read back through SDL) with the headless
// frame of the same number. Run under a virtual X server; exit status 0 when every pixel of
// every compared frame matches and at least two frames of each transition were compared.
#include <cstdio>
#include <cstring>
#include <map>

#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/transition.h"
#include "graphics/window.h"
#include "platform/host.h"

namespace {

constexpr std::int32_t kW = 160, kH = 120;

void Paint(graphics::GraphicWindow& w, std::uint32_t seed) {
  graphics::Picture& p = w.picture;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width * p.BytesPerPixel(); ++x) {
      std::uint32_t v = seed * 2654435761u ^ static_cast<std::uint32_t>(x * 40503 + y * 9973);
      v ^= v >> 13;
      v *= 0x5bd1e995u;
      p.Row(y)[x] = static_cast<std::uint8_t>(v ^ (v >> 15));
    }
  }
}

// The screen and the source (four screens high) at `depth`, painted.
void SetUp(int depth) {
  using namespace graphics;
  InitWindows(kW, kH);
  ResetScreen();
  ResetTransitions();
  CreatePalette();
  BuildCopyTables();
  BuildTransitionTables();
  CreateScreenPicture();
  if (depth == 24) CreatePicture(Window(0), 24);
  OpenWindow(Window(5), 0, 0, 0, 0, kW, 4 * kH, 0, 0);
  if (depth == 24) CreatePicture(Window(5), 24);
  Paint(Window(0), 1);
  Paint(Window(5), 2);
  PresentWhole(Window(0));
  SnapshotScreenSize();
}

int Check(platform::Host& headless, platform::Host& sdl, int type, int depth) {
  std::map<int, platform::CapturedFrame> reference;
  platform::SetActive(&headless);
  SetUp(depth);
  graphics::WatchTransitionFrames([&](int f) { reference[f] = *platform::HeadlessFrame(headless, 0); });
  graphics::RunTransition(type, graphics::Window(0), graphics::Window(5));
  graphics::ReleaseAllWindows();

  platform::SetActive(&sdl);
  SetUp(depth);
  int compared = 0, failures = 0;
  graphics::WatchTransitionFrames([&](int f) {
    platform::CapturedFrame shown;
    if (!platform::SdlReadBack(sdl, 0, shown) || shown.width != kW || shown.height != kH) {
      std::fprintf(stderr, "type %d frame %d: no read-back of the window\n", type, f);
      ++failures;
      return;
    }
    ++compared;
    if (shown.bgr != reference[f].bgr) {
      std::fprintf(stderr, "type %d frame %d differs from the headless frame\n", type, f);
      ++failures;
    }
  });
  graphics::RunTransition(type, graphics::Window(0), graphics::Window(5));
  graphics::WatchTransitionFrames(nullptr);
  graphics::ReleaseAllWindows();
  std::printf("type %d: %d frames compared, %d differ\n", type, compared, failures);
  return failures == 0 && compared >= 2 ? 0 : 1;
}

}  // namespace

int main() {
  platform::HostOptions options;
  options.width = kW;
  options.height = kH;
  std::unique_ptr<platform::Host> headless = platform::CreateHeadlessHost(options);
  std::unique_ptr<platform::Host> sdl = platform::CreateSdlHost(options);
  if (!sdl) {
    std::fprintf(stderr, "no SDL display\n");
    return 2;
  }
  int failures = Check(*headless, *sdl, 2, 8) + Check(*headless, *sdl, 9, 8) + Check(*headless, *sdl, 106, 24);
  platform::SetActive(nullptr);
  std::printf("%s\n", failures == 0 ? "match" : "MISMATCH");
  return failures == 0 ? 0 : 1;
}
