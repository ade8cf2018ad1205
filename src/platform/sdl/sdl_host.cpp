// The desktop host: SDL2 windows, input, message boxes and audio.
//
// The main window's client area is display 0. Presenting copies the picture into the
// window's software framebuffer (no GPU is assumed); the frame reaches the screen once per
// loop iteration, and only when something changed.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/screenshot.h"
#include "platform/sdl/folder_dialog.h"
#include "platform/sdl/form_dialog.h"
#include "platform/sdl/volume_dialog.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/x11_watch.h"

namespace platform {
namespace {

// SDL scancodes to the engine's virtual-key numbers.
int VirtualKey(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 0x41 + (code - SDL_SCANCODE_A);
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return 0x31 + (code - SDL_SCANCODE_1);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return 0x70 + (code - SDL_SCANCODE_F1);
  if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F16) return 0x7C + (code - SDL_SCANCODE_F13);
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) return 0x61 + (code - SDL_SCANCODE_KP_1);
  switch (code) {
    case SDL_SCANCODE_0: return 0x30;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    default: return 0;
  }
}

// Starts SDL's video on a real display. Left to itself SDL falls back to drawing off screen
// when no display can be reached, and the game would play unseen: only X11 and Wayland are
// taken, unless SDL_VIDEODRIVER names a driver on purpose.
bool InitVideo() {
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
  X11WatchStart();
  if (std::getenv("SDL_VIDEODRIVER")) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  const char* x11 = std::getenv("DISPLAY");
  if (x11 && *x11) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  }
  return false;
}

class SdlHost final : public Host {
 public:
  explicit SdlHost(const HostOptions& options) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Closing the last window is one close request (the window's own event), not two.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (!InitVideo()) return;
    m_title = options.title;
    m_ok = !options.main_window || m_video.OpenMain(options.title, options.width, options.height);
    // Input-method editing stays off in the game window; text-input dialogs switch it on.
    if (m_ok) SDL_StopTextInput();
  }
  ~SdlHost() override {
    CloseAudio();
    X11WatchConnection(Window(0));
    m_video.CloseAll();
    X11WatchStop();
    SDL_Quit();
  }
  bool ok() const { return m_ok; }

  std::uint32_t Millis() override { return SDL_GetTicks(); }
  void WaitUntil(std::uint32_t ms) override {
    Flush();
    const std::int32_t left = static_cast<std::int32_t>(ms - SDL_GetTicks());
    if (left <= 0) return;
    // Events already queued (a busy wait inside a tick leaves them for the loop) would
    // wake the wait at once: sleep in short steps instead of spinning.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      SDL_Delay(static_cast<Uint32>(std::min(left, 10)));
    } else {
      SDL_WaitEventTimeout(nullptr, left);
    }
  }
  bool SliceOver(std::uint32_t deadline, std::uint64_t) override {
    return static_cast<std::int32_t>(SDL_GetTicks() - deadline) >= 0;
  }
  bool IsHeadless() const override { return false; }

  bool PollEvent(Event& out) override {
    EndNotice();
    if (!m_main_lost && X11WindowLost(Window(0))) {
      // Nothing can be shown any more: the program stops.
      m_main_lost = true;
      out = Event{};
      out.kind = EventKind::Destroyed;
      return true;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Translate(e, out)) return true;
    }
    Flush();
    return false;
  }
  // Takes every queued SDL event off and puts back all but the dropped ones, in their order.
  void DropPendingInput(std::uint8_t& kinds) override {
    SDL_PumpEvents();
    std::vector<SDL_Event> queued;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      // A window-system event points into its queue entry, which putting events back reuses;
      // it only ever feeds the X11 watch, so it is handed over now.
      if (e.type == SDL_SYSWMEVENT) {
        X11WatchEvent(e);
        continue;
      }
      queued.push_back(e);
    }
    const Uint32 main_id = Window(0) ? SDL_GetWindowID(Window(0)) : 0;
    for (const SDL_Event& q : queued) {
      const int kind = main_id != 0 ? InputKindOf(q, main_id) : -1;
      if (kind >= 0 && (kinds & (1u << kind))) {
        kinds = static_cast<std::uint8_t>(kinds & ~(1u << kind));
        continue;
      }
      SDL_Event copy = q;
      SDL_PeepEvents(&copy, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
  }
  std::uint16_t KeyState(int key) override {
    const Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
    if (key == 1) return (buttons & SDL_BUTTON_LMASK) ? 0x8000 : 0;
    if (key == 2) return (buttons & SDL_BUTTON_RMASK) ? 0x8000 : 0;
    if (key == 4) return (buttons & SDL_BUTTON_MMASK) ? 0x8000 : 0;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count; ++sc) {
      if (state[sc] && VirtualKey(static_cast<SDL_Scancode>(sc)) == key) return 0x8000;
    }
    return 0;
  }
  void CursorPos(std::int32_t& x, std::int32_t& y) override { SDL_GetGlobalMouseState(&x, &y); }
  void SetCursorPos(std::int32_t x, std::int32_t y) override { SDL_WarpMouseGlobal(x, y); }
  void ShowCursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
  void RaiseDisplay(int display) override {
    if (SDL_Window* w = Window(display)) SDL_RaiseWindow(w);
  }
  bool ButtonsSwapped() override { return false; }

  void SetTitle(int display, std::string_view title) override {
    if (display == 0) {
      m_title = title;
      if (m_notice_until != 0) return;  // shown once the notice is over
    }
    if (SDL_Window* w = Window(display)) SDL_SetWindowTitle(w, std::string(title).c_str());
  }
  void SetClientSize(int display, std::int32_t width, std::int32_t height) override {
    m_video.SetFrameSize(display, width, height);
  }
  void SetPosition(int display, std::int32_t x, std::int32_t y) override { m_video.SetPosition(display, x, y); }
  void ShowDisplay(int display, bool shown) override {
    if (SDL_Window* w = Window(display)) shown ? SDL_ShowWindow(w) : SDL_HideWindow(w);
  }
  void SetFullscreen(int display, bool fullscreen) override { m_video.SetFullscreen(display, fullscreen); }

  void Present(int display, const PixelView& picture, Rect dirty) override {
    m_video.PresentAt(display, picture, dirty, dirty.x, dirty.y);
  }
  std::vector<DisplayMode> DisplayModes() override {
    std::vector<DisplayMode> modes;
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0) {
        modes.push_back({m.w, m.h, static_cast<std::int32_t>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
      }
    }
    return modes;
  }
  DisplayMode DesktopMode() override {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
    return {m.w, m.h, static_cast<std::int32_t>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
  }
  bool OpenDisplay(int display, std::string_view title, Rect client, bool decorated) override {
    return m_video.Open(display, std::string(title), client, decorated);
  }
  void CloseDisplay(int display) override { m_video.Close(display); }
  void SetZoom(int display, std::int32_t percent_x, std::int32_t percent_y) override {
    m_video.SetZoom(display, percent_x, percent_y);
  }
  void PresentAt(int display, const PixelView& picture, Rect source, std::int32_t x, std::int32_t y) override {
    m_video.PresentAt(display, picture, source, x, y);
  }
  void StackDisplays(const std::vector<int>& bottom_to_top) override { m_video.Stack(bottom_to_top); }
  Rect ClientRect(int display) override { return m_video.ClientRect(display); }
  bool CaptureFrame(int display, CapturedFrame& out) override { return m_video.Capture(display, out); }
  SdlVideo& Video() { return m_video; }

  int AskBox(std::string_view text, std::string_view caption, int flags) override {
    Flush();
    return RunMessageBox(m_video, text, caption, flags);
  }
  bool StartProcess(std::string_view command, std::string_view folder) override { return SpawnProcess(command, folder); }

  int AskFolder(std::string_view caption, std::string_view text, std::string_view browse_title,
                std::string& folder) override {
    Flush();
    return RunFolderDialog(Window(0), caption, text, browse_title, folder);
  }
  int AskForm(FormDialog& form) override {
    Flush();
    return RunFormDialog(Window(0), form);
  }

  void VolumeDialog(std::string_view title, VolumeDialogModel& model, VolumeDialogListener& listener) override {
    Flush();
    RunVolumeDialog(Window(0), title, model, listener);
  }

  bool OpenAudio(AudioSource* source, int rate) override {
    CloseAudio();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void* user, Uint8* stream, int bytes) {
      static_cast<AudioSource*>(user)->Mix(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 4);
    };
    want.userdata = source;
    m_audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (m_audio == 0) return false;
    SDL_PauseAudioDevice(m_audio, 0);
    return true;
  }
  void CloseAudio() override {
    if (m_audio != 0) SDL_CloseAudioDevice(m_audio);
    m_audio = 0;
  }

 private:
  SDL_Window* Window(int display) { return m_video.Window(display); }
  int DisplayOf(Uint32 window_id) { return m_video.DisplayOf(window_id); }
  // Shows every display whose frame changed.
  void Flush() { m_video.Flush(); }
  // The input kind (platform::InputKind) of an SDL event for the window `window_id`, or -1.
  static int InputKindOf(const SDL_Event& e, Uint32 window_id) {
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.windowID != window_id) return -1;
        const int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                           : e.button.button == SDL_BUTTON_RIGHT  ? 1
                           : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                  : -1;
        if (button < 0) return -1;
        return (e.type == SDL_MOUSEBUTTONDOWN ? kLeftDown : kLeftUp) + button;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.windowID != window_id) return -1;
        return e.type == SDL_KEYDOWN ? kKeyDown : kKeyUp;
      default: return -1;
    }
  }
  bool Translate(const SDL_Event& e, Event& out) {
    out = Event{};
    switch (e.type) {
      case SDL_QUIT: out.kind = EventKind::CloseRequest; return true;
      case SDL_SYSWMEVENT: X11WatchEvent(e); return false;
      case SDL_WINDOWEVENT:
        out.display = DisplayOf(e.window.windowID);
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out.kind = EventKind::CloseRequest; return true;
          case SDL_WINDOWEVENT_MAXIMIZED:
            SDL_RestoreWindow(Window(out.display));
            out.kind = EventKind::Maximise;
            return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = EventKind::Activate; return true;
          case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = EventKind::Deactivate; return true;
          case SDL_WINDOWEVENT_EXPOSED:
            m_video.Invalidate(out.display);
            out.kind = EventKind::Expose;
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED: m_video.Invalidate(out.display); return false;
          default: return false;
        }
      case SDL_MOUSEMOTION:
        out = {EventKind::MouseMove, DisplayOf(e.motion.windowID), e.motion.x, e.motion.y, 0, 0, false};
        m_video.ToClient(out.display, out.x, out.y);
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int key = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 4;
        out = {e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp, DisplayOf(e.button.windowID),
               e.button.x, e.button.y, key, 0, false};
        m_video.ToClient(out.display, out.x, out.y);
        return true;
      }
      case SDL_MOUSEWHEEL:
        out = {EventKind::Wheel, DisplayOf(e.wheel.windowID), 0, 0, 0, e.wheel.y, false};
        SDL_GetMouseState(&out.x, &out.y);
        m_video.ToClient(out.display, out.x, out.y);
        return true;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Two keys belong to the host (F1-F16 are the game's): Print Screen saves a
        // screenshot of the main window, Alt+Enter switches full screen.
        if (e.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
          if (e.type == SDL_KEYDOWN && !e.key.repeat) TakeScreenshot();
          return false;
        }
        if ((e.key.keysym.scancode == SDL_SCANCODE_RETURN || e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
            (e.key.keysym.mod & KMOD_ALT)) {
          // The engine switches, so its own full-screen state follows.
          if (e.type != SDL_KEYDOWN || e.key.repeat) return false;
          out.kind = EventKind::FullscreenKey;
          return true;
        }
        const int key = VirtualKey(e.key.keysym.scancode);
        if (key == 0) return false;
        out = {e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp, DisplayOf(e.key.windowID), 0, 0, key, 0,
               e.key.repeat != 0};
        return true;
      }
      default: return false;
    }
  }

  // Writes the main window's frame to a new file and says where it went: on standard error
  // and, for a moment, in the window's title.
  void TakeScreenshot() {
    const std::string path = SaveNewScreenshot(*this, 0);
    std::string notice;
    if (path.empty()) {
      std::fprintf(stderr, "kobal: no screenshot written in %s\n", ScreenshotFolder().c_str());
      notice = "Screenshot failed";
    } else {
      std::fprintf(stderr, "kobal: screenshot written to %s\n", path.c_str());
      notice = "Screenshot: " + path;
    }
    if (SDL_Window* w = Window(0)) SDL_SetWindowTitle(w, notice.c_str());
    m_notice_until = SDL_GetTicks() + kNoticeMs;
    if (m_notice_until == 0) m_notice_until = 1;
  }
  // Puts the game's title back once a notice has been shown long enough.
  void EndNotice() {
    if (m_notice_until == 0 || static_cast<std::int32_t>(SDL_GetTicks() - m_notice_until) < 0) return;
    m_notice_until = 0;
    if (SDL_Window* w = Window(0)) SDL_SetWindowTitle(w, m_title.c_str());
  }

  static constexpr Uint32 kNoticeMs = 2000;  // how long the title shows a notice

  bool m_ok = false;                     // SDL and the main window are up
  SdlVideo m_video;                      // display windows, frames and presenting; 0 is the main window
  SDL_AudioDeviceID m_audio = 0;         // the open audio device, or 0
  std::string m_title;                   // the main window's title as the engine last set it
  Uint32 m_notice_until = 0;             // clock value at which a notice in the title ends; 0 none
  bool m_main_lost = false;              // the main window was destroyed from outside (and the engine told)
};

}  // namespace

bool SdlReadBack(Host& host, int display, CapturedFrame& out) {
  auto* sdl = dynamic_cast<SdlHost*>(&host);
  return sdl && sdl->Video().ReadBack(display, out);
}

bool SdlPictureOfBox(Host& host, std::string_view text, std::string_view caption, int flags, SdlBoxPicture& out) {
  auto* sdl = dynamic_cast<SdlHost*>(&host);
  if (!sdl) return false;
  sdl->Video().Flush();
  RunMessageBox(sdl->Video(), text, caption, flags, &out);
  return !out.pixels.bgr.empty();
}

bool SdlQueueKeys(Host& host, const std::vector<int>& virtual_keys) {
  if (!dynamic_cast<SdlHost*>(&host)) return false;
  for (int key : virtual_keys) {
    int code = SDL_SCANCODE_UNKNOWN;
    while (code < SDL_NUM_SCANCODES && VirtualKey(static_cast<SDL_Scancode>(code)) != key) ++code;
    if (code == SDL_NUM_SCANCODES) return false;
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = static_cast<SDL_Scancode>(code);
      e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
      if (SDL_PushEvent(&e) < 0) return false;
    }
  }
  return true;
}

bool SdlCloseFromOutside(Host& host, int display, bool destroy) {
  auto* sdl = dynamic_cast<SdlHost*>(&host);
  return sdl && X11CloseFromOutside(sdl->Video().Window(display), destroy);
}

std::unique_ptr<Host> CreateSdlHost(const HostOptions& options) {
  auto host = std::make_unique<SdlHost>(options);
  if (!host->ok()) return nullptr;
  return host;
}

}  // namespace platform
