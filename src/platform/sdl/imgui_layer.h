// Dear ImGui on an SDL renderer, for the desktop backend's own dialogs and boxes.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// An ImGui context of its own, drawing into `renderer` and fed with the events of `window`;
// made current while it lives (the one before is current again afterwards). Its font is
// the Japanese dialog font at `font_pixels`, rasterised by FreeType, with printable ASCII,
// every character of `texts`, and with `common_japanese` the common kana and kanji too.
class ImGuiLayer {
 public:
  ImGuiLayer(SDL_Window* window, SDL_Renderer* renderer, float font_pixels,
             std::initializer_list<std::string_view> texts, bool common_japanese);
  ~ImGuiLayer();
  ImGuiLayer(const ImGuiLayer&) = delete;
  ImGuiLayer& operator=(const ImGuiLayer&) = delete;

  bool ok() const { return m_backend; }
  ImFont* Font() const { return m_font; }
  // The font file in use; empty when no Japanese font was found (ImGui's own font then).
  const std::string& FontFile() const { return m_font_file; }

  void ProcessEvent(const SDL_Event& e);
  void NewFrame();
  // Ends the frame and draws it into the renderer (the caller presents).
  void Draw();

  // The window an input or window event belongs to; 0 for events of no window.
  static Uint32 EventWindow(const SDL_Event& e);

 private:
  SDL_Renderer* m_renderer = nullptr;   // where the frames are drawn
  SDL_Texture* m_atlas = nullptr;       // the font atlas on that renderer
  ImGuiContext* m_context = nullptr;    // this layer's context
  ImGuiContext* m_previous = nullptr;   // the context current before, restored at the end
  ImVector<ImWchar> m_ranges;           // the characters the font holds (read when the atlas is built)
  ImFont* m_font = nullptr;             // the font every widget uses
  std::string m_font_file;              // its file, empty for ImGui's built-in font
  bool m_backend = false;               // ImGui's SDL platform backend is initialised
  int m_cursor_shown = SDL_ENABLE;      // the pointer's visibility before, restored at the end
};

// What one wait of a modal dialog's loop saw.
enum class ModalWait {
  Nothing,     // events for the dialog (given to `layer`) or for nobody
  Closed,      // its window's close button, or the program asked to quit (`quit_seen` set)
  WindowLost,  // its window or its parent was destroyed by another program
};

// Waits up to 100 ms for events and takes all that are pending: the window system's go to the
// X11 watch, a quit or the close of `window` close the dialog, and input for `window` (or for
// no window) goes to `layer`.
ModalWait WaitModalEvents(ImGuiLayer& layer, SDL_Window* window, SDL_Window* parent, bool& quit_seen);

// A quit seen by a dialog's own loop is posted again for the main loop.
void RepostQuit(bool quit_seen);

}  // namespace platform
