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

}  // namespace platform
