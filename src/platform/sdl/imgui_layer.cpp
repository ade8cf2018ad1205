#include "platform/sdl/imgui_layer.h"

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <cstdio>

#include "platform/sdl/ui_font.h"
#include "platform/sdl/x11_watch.h"

namespace platform {
namespace {

// Draws ImGui's lists with the SDL renderer (the packaged ImGui has no backend for it).
void RenderDrawData(SDL_Renderer* renderer, ImDrawData* data) {
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) continue;
      SDL_Rect clip{static_cast<int>(cmd.ClipRect.x), static_cast<int>(cmd.ClipRect.y),
                    static_cast<int>(cmd.ClipRect.z - cmd.ClipRect.x), static_cast<int>(cmd.ClipRect.w - cmd.ClipRect.y)};
      if (clip.w <= 0 || clip.h <= 0) continue;
      SDL_RenderSetClipRect(renderer, &clip);
      const ImDrawVert* v = vertices + cmd.VtxOffset;
      SDL_RenderGeometryRaw(renderer, static_cast<SDL_Texture*>(cmd.GetTexID()),
                            reinterpret_cast<const float*>(&v->pos), sizeof(ImDrawVert),
                            reinterpret_cast<const SDL_Color*>(&v->col), sizeof(ImDrawVert),
                            reinterpret_cast<const float*>(&v->uv), sizeof(ImDrawVert),
                            list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset),
                            list->IdxBuffer.Data + cmd.IdxOffset, static_cast<int>(cmd.ElemCount),
                            sizeof(ImDrawIdx));
    }
  }
  SDL_RenderSetClipRect(renderer, nullptr);
}

// Said once a process: without a Japanese font the dialogs show question marks.
bool s_missing_font_told = false;

}  // namespace

ImGuiLayer::ImGuiLayer(SDL_Window* window, SDL_Renderer* renderer, float font_pixels,
                       std::initializer_list<std::string_view> texts, bool common_japanese)
    : m_renderer(renderer) {
  m_previous = ImGui::GetCurrentContext();
  m_context = ImGui::CreateContext();
  ImGui::SetCurrentContext(m_context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();

  // The glyphs: the builder copies the ranges while the atlas is built below.
  ImFontGlyphRangesBuilder glyphs;
  glyphs.AddRanges(io.Fonts->GetGlyphRangesDefault());
  if (common_japanese) glyphs.AddRanges(io.Fonts->GetGlyphRangesJapanese());
  for (std::string_view text : texts) {
    const std::string text_z(text);
    glyphs.AddText(text_z.c_str());
  }
  glyphs.BuildRanges(&m_ranges);
  const UiFontFile& file = JapaneseUiFont();
  if (!file.path.empty()) {
    ImFontConfig config;
    config.FontNo = file.index;
    m_font = io.Fonts->AddFontFromFileTTF(file.path.c_str(), font_pixels, &config, m_ranges.Data);
    if (m_font) m_font_file = file.path;
  }
  if (!m_font) {
    if (!s_missing_font_told) std::fprintf(stderr, "kobal: no Japanese font found; boxes show Japanese text as '?'\n");
    s_missing_font_told = true;
    ImFontConfig config;
    config.SizePixels = font_pixels;
    m_font = io.Fonts->AddFontDefault(&config);
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  if (!pixels) return;
  m_atlas = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!m_atlas) return;
  SDL_UpdateTexture(m_atlas, nullptr, pixels, w * 4);
  SDL_SetTextureBlendMode(m_atlas, SDL_BLENDMODE_BLEND);
  io.Fonts->SetTexID(static_cast<ImTextureID>(m_atlas));
  m_cursor_shown = SDL_ShowCursor(SDL_QUERY);
  m_backend = ImGui_ImplSDL2_InitForSDLRenderer(window);
}

ImGuiLayer::~ImGuiLayer() {
  if (m_backend) {
    ImGui_ImplSDL2_Shutdown();
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(m_cursor_shown);
  }
  ImGui::DestroyContext(m_context);
  ImGui::SetCurrentContext(m_previous);
  if (m_atlas) SDL_DestroyTexture(m_atlas);
}

void ImGuiLayer::ProcessEvent(const SDL_Event& e) { ImGui_ImplSDL2_ProcessEvent(&e); }

void ImGuiLayer::NewFrame() {
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

void ImGuiLayer::Draw() {
  ImGui::Render();
  RenderDrawData(m_renderer, ImGui::GetDrawData());
}

ModalWait WaitModalEvents(ImGuiLayer& layer, SDL_Window* window, SDL_Window* parent, bool& quit_seen) {
  if (X11WindowLost(window) || X11WindowLost(parent)) return ModalWait::WindowLost;
  const Uint32 id = SDL_GetWindowID(window);
  ModalWait seen = ModalWait::Nothing;
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, 100)) return seen;
  do {
    if (e.type == SDL_SYSWMEVENT) {
      X11WatchEvent(e);
    } else if (e.type == SDL_QUIT) {
      quit_seen = true;
      seen = ModalWait::Closed;
    } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_CLOSE) {
      seen = ModalWait::Closed;
    } else if (ImGuiLayer::EventWindow(e) == id || ImGuiLayer::EventWindow(e) == 0) {
      layer.ProcessEvent(e);
    }
  } while (SDL_PollEvent(&e));
  return seen;
}

void RepostQuit(bool quit_seen) {
  if (!quit_seen) return;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

Uint32 ImGuiLayer::EventWindow(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN: case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

}  // namespace platform
