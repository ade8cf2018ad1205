// The SDL backend's display windows: frames, zoom, full screen and presenting.
//
// Every display keeps a frame of its picture size (XRGB8888). Presents write into the
// frame and remember the changed rectangle; Flush shows what changed, once per loop
// iteration and whenever a wait begins, and nothing when nothing changed.
//
// Two ways to the screen, chosen once at start:
//   texture path      a hardware renderer: the changed rectangle is uploaded to a streaming
//                     texture, which the renderer draws at the zoom
//   framebuffer path  no GPU (or only a software GL): the window's own framebuffer; the
//                     changed rectangle is scaled into it here (nearest pixel) and only that
//                     part is pushed to the screen
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform {

class SdlVideo {
 public:
  static constexpr int kDisplays = 261;

  SdlVideo() : m_displays(kDisplays) {}
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // Creates the main window (display 0) and chooses the path; false without a window.
  void CloseAll();
  bool OpenMain(const std::string& utf8_title, std::int32_t width, std::int32_t height);
  bool Open(int display, const std::string& utf8_title, Rect client, bool decorated);
  void Close(int display);

  SDL_Window* Window(int display) const;
  int DisplayOf(Uint32 window_id) const;

  void SetFrameSize(int display, std::int32_t width, std::int32_t height);
  void SetPosition(int display, std::int32_t x, std::int32_t y);
  void SetZoom(int display, std::int32_t percent_x, std::int32_t percent_y);
  void SetFullscreen(int display, bool fullscreen);
  void Stack(const std::vector<int>& bottom_to_top);
  Rect ClientRect(int display) const;
  void PresentAt(int display, const PixelView& picture, Rect source, std::int32_t x, std::int32_t y);
  bool Capture(int display, CapturedFrame& out) const;
  // The window must be drawn whole again (exposed, resized).
  void Invalidate(int display);
  // Window coordinates to client coordinates at the zoom (full screen letterboxing removed).
  void ToClient(int display, std::int32_t& x, std::int32_t& y) const;
  // Shows every display whose frame changed.
  void Flush();

  // Drawing over a display window (the host's message boxes): a renderer for the window
  // while the overlay lasts, the display's own on the texture path, one drawing into the
  // window's surface otherwise; nullptr when the display is not open.
  SDL_Renderer* BeginOverlay(int display);
  // Draws the display's frame, the layer under the overlay.
  void DrawUnderOverlay(int display);
  // Shows what was drawn.
  void PresentOverlay(int display);
  // Ends the overlay; the next flush draws the window whole again.
  void EndOverlay(int display);

  bool UsesTexturePath() const { return m_texture_path; }
  // Reads back what the window shows (tests): w x h BGR at the window's pixel size.
  bool ReadBack(int display, CapturedFrame& out);

 private:
  struct Display {
    SDL_Window* window = nullptr;      // the display window; nullptr = not open
    SDL_Renderer* renderer = nullptr;  // texture path only
    SDL_Texture* texture = nullptr;    // texture path only: the frame on the GPU
    std::vector<Uint32> frame;         // XRGB8888, width * height
    std::int32_t width = 0, height = 0;      // frame size = picture size
    std::int32_t zoom_x = 100, zoom_y = 100; // zoom percentages
    bool fullscreen = false;           // fitted to the desktop, aspect kept
    SDL_Rect dirty{};                  // frame rectangle changed since the last show
    bool has_dirty = false;            // dirty holds something
    bool repaint = false;              // the whole window must be drawn again
    SDL_Renderer* overlay = nullptr;   // framebuffer path: draws into the window's surface while an overlay lasts
  };

  Display* Find(int display);
  const Display* Find(int display) const;
  bool AttachRenderer(Display& d);
  void DetachRenderer(Display& d);
  void ResizeWindow(Display& d);
  // Where the frame lands in an output of out_w x out_h.
  SDL_Rect OutputRect(const Display& d, int out_w, int out_h) const;
  // Draw the frame to the window; `push` puts the result on the screen as well.
  void ShowTexture(Display& d, bool push = true);
  void ShowFramebuffer(Display& d, bool push = true);

  std::vector<Display> m_displays;  // display n; 0 is the main window
  bool m_texture_path = false;      // a hardware renderer was found
  std::vector<int> m_stack;         // last stacking order, bottom first
};

}  // namespace platform
