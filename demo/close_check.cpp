// demo-close-check: plays the demo on the headless host and presses the main window's close
// button at a given tick; the demo must end by itself (status 0) within a few ticks of it.
//
// usage: demo-close-check GAME_DIR CLOSE_TICK
// Exit status: 0 the demo ended in time, 1 it did not, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "frame/app.h"
#include "frame/tick.h"
#include "platform/host.h"

namespace {

// Ticks the demo may take to answer the close request.
constexpr std::uint64_t kAnswerTicks = 3;

struct Closing {
  std::uint32_t at = 0;  // headless clock value at which the close button is pressed
  bool done = false;     // the close request has been delivered
};
Closing s_closing;

// The headless host with a close button that is pressed once, at s_closing.at.
class ClosingHost final : public platform::Host {
 public:
  explicit ClosingHost(std::unique_ptr<platform::Host> inner) : m(std::move(inner)) {}

  bool PollEvent(platform::Event& out) override {
    if (!s_closing.done && static_cast<std::int32_t>(m->Millis() - s_closing.at) >= 0) {
      s_closing.done = true;
      out = platform::Event{};
      out.kind = platform::EventKind::CloseRequest;
      return true;
    }
    return m->PollEvent(out);
  }

  std::uint32_t Millis() override { return m->Millis(); }
  void WaitUntil(std::uint32_t ms) override { m->WaitUntil(ms); }
  bool SliceOver(std::uint32_t deadline, std::uint64_t n) override { return m->SliceOver(deadline, n); }
  bool IsHeadless() const override { return m->IsHeadless(); }
  std::uint16_t KeyState(int key) override { return m->KeyState(key); }
  void CursorPos(std::int32_t& x, std::int32_t& y) override { m->CursorPos(x, y); }
  void SetCursorPos(std::int32_t x, std::int32_t y) override { m->SetCursorPos(x, y); }
  void ShowCursor(bool shown) override { m->ShowCursor(shown); }
  bool ButtonsSwapped() override { return m->ButtonsSwapped(); }
  void SetTitle(int d, std::string_view t) override { m->SetTitle(d, t); }
  void SetClientSize(int d, std::int32_t w, std::int32_t h) override { m->SetClientSize(d, w, h); }
  void SetPosition(int d, std::int32_t x, std::int32_t y) override { m->SetPosition(d, x, y); }
  void ShowDisplay(int d, bool shown) override { m->ShowDisplay(d, shown); }
  void SetFullscreen(int d, bool on) override { m->SetFullscreen(d, on); }
  void Present(int d, const platform::PixelView& p, platform::Rect r) override { m->Present(d, p, r); }
  std::vector<platform::DisplayMode> DisplayModes() override { return m->DisplayModes(); }
  platform::DisplayMode DesktopMode() override { return m->DesktopMode(); }
  bool OpenDisplay(int d, std::string_view t, platform::Rect c, bool deco) override { return m->OpenDisplay(d, t, c, deco); }
  void CloseDisplay(int d) override { m->CloseDisplay(d); }
  void SetZoom(int d, std::int32_t px, std::int32_t py) override { m->SetZoom(d, px, py); }
  void PresentAt(int d, const platform::PixelView& p, platform::Rect s, std::int32_t x, std::int32_t y) override {
    m->PresentAt(d, p, s, x, y);
  }
  void StackDisplays(const std::vector<int>& order) override { m->StackDisplays(order); }
  platform::Rect ClientRect(int d) override { return m->ClientRect(d); }
  bool CaptureFrame(int d, platform::CapturedFrame& out) override { return m->CaptureFrame(d, out); }
  int AskBox(std::string_view text, std::string_view caption, int flags) override {
    std::fprintf(stderr, "demo-close-check: a message box was shown\n");
    return m->AskBox(text, caption, flags);
  }
  bool StartProcess(std::string_view c, std::string_view f) override { return m->StartProcess(c, f); }
  bool OpenAudio(platform::AudioSource* s, int rate) override { return m->OpenAudio(s, rate); }
  void CloseAudio() override { m->CloseAudio(); }
  int AskFolder(std::string_view c, std::string_view t, std::string_view b, std::string& f) override {
    return m->AskFolder(c, t, b, f);
  }
  void VolumeDialog(std::string_view t, platform::VolumeDialogModel& model, platform::VolumeDialogListener& l) override {
    m->VolumeDialog(t, model, l);
  }

 private:
  std::unique_ptr<platform::Host> m;
};

std::unique_ptr<platform::Host> MakeClosingHost(const platform::HostOptions& options) {
  return std::make_unique<ClosingHost>(platform::CreateHeadlessHost(options));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: demo-close-check GAME_DIR CLOSE_TICK\n", stderr);
    return 2;
  }
  const std::uint64_t close_tick = std::strtoull(argv[2], nullptr, 10);
  s_closing.at = platform::kHeadlessClockStart + static_cast<std::uint32_t>(close_tick * frame::kTickMs);
  frame::Options options;
  options.game_dir = argv[1];
  options.game_dir_given = true;
  options.headless = true;
  options.max_ticks = close_tick + kAnswerTicks;
  const int status = frame::Run(options, &MakeClosingHost);
  if (!s_closing.done || status != frame::kExitOk) {
    std::fprintf(stderr, "demo-close-check: the close button at tick %llu %s (status %d)\n",
                 static_cast<unsigned long long>(close_tick), s_closing.done ? "did not end the demo in time" : "was never pressed",
                 status);
    return 1;
  }
  return 0;
}
