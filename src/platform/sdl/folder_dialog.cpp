// The folder prompt: caption, text, an edit field, "参照" (a folder chooser inside the same
// window), OK and Cancel. It opens a small window with its own renderer and ImGui context,
// runs until a button is pressed or the window is closed, and leaves the caller's windows as
// they were. Events for other windows are dropped meanwhile, except a quit request, which is
// put back for the main loop once the prompt is gone.
#include "platform/sdl/folder_dialog.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/host.h"

namespace platform {
namespace {

constexpr int kWidth = 560, kHeight = 220;
constexpr float kFontSize = 16.0f;
constexpr const char* kFonts[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};

// Draws ImGui's lists with the SDL renderer.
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

// The chooser's state: the folder being looked at and its subfolders.
struct Chooser {
  bool open = false;
  std::filesystem::path folder;
  std::vector<std::string> entries;

  void Enter(const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::weakly_canonical(to, ec);
    if (ec || !std::filesystem::is_directory(target, ec)) target = std::filesystem::current_path(ec);
    folder = target;
    entries.clear();
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_directory(type_ec)) entries.push_back(it->path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
  }
};

class Dialog {
 public:
  Dialog(SDL_Window* parent, std::string_view caption) {
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (parent) {
      int px = 0, py = 0, pw = 0, ph = 0;
      SDL_GetWindowPosition(parent, &px, &py);
      SDL_GetWindowSize(parent, &pw, &ph);
      x = px + (pw - kWidth) / 2;
      y = py + (ph - kHeight) / 2;
    }
    m_window = SDL_CreateWindow(std::string(caption).c_str(), x, y, kWidth, kHeight, SDL_WINDOW_SHOWN);
    if (!m_window) return;
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) return;
    m_previous = ImGui::GetCurrentContext();
    m_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    for (const char* font : kFonts) {
      std::error_code ec;
      if (std::filesystem::exists(font, ec) &&
          io.Fonts->AddFontFromFileTTF(font, kFontSize, nullptr, io.Fonts->GetGlyphRangesJapanese())) {
        break;
      }
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    m_font = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!m_font) return;
    SDL_UpdateTexture(m_font, nullptr, pixels, w * 4);
    SDL_SetTextureBlendMode(m_font, SDL_BLENDMODE_BLEND);
    io.Fonts->SetTexID(static_cast<ImTextureID>(m_font));
    m_backend = ImGui_ImplSDL2_InitForSDLRenderer(m_window);
    SDL_StartTextInput();
  }
  ~Dialog() {
    if (m_backend) ImGui_ImplSDL2_Shutdown();
    if (m_context) {
      ImGui::DestroyContext(m_context);
      ImGui::SetCurrentContext(m_previous);
    }
    if (m_font) SDL_DestroyTexture(m_font);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_StopTextInput();
  }
  bool ok() const { return m_backend; }

  int Run(std::string_view text, std::string_view browse_title, std::string& folder) {
    std::array<char, 1024> edit{};
    std::memcpy(edit.data(), folder.data(), std::min(folder.size(), edit.size() - 1));
    const std::string text_z(text), title_z(browse_title);
    Chooser chooser;
    bool quit_seen = false;
    int answer = 0;
    const Uint32 id = SDL_GetWindowID(m_window);
    while (answer == 0) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100)) {
        do {
          if (e.type == SDL_QUIT) {
            quit_seen = true;
            answer = box::kAnswerCancel;
          } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_CLOSE) {
            answer = box::kAnswerCancel;
          } else if (EventWindow(e) == id || EventWindow(e) == 0) {
            ImGui_ImplSDL2_ProcessEvent(&e);
          }
        } while (SDL_PollEvent(&e));
      }
      ImGui_ImplSDL2_NewFrame();
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("##prompt", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      ImGui::TextWrapped("%s", text_z.c_str());
      ImGui::Spacing();
      ImGui::SetNextItemWidth(-80);
      if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
      const bool entered = ImGui::InputText("##folder", edit.data(), edit.size(), ImGuiInputTextFlags_EnterReturnsTrue);
      ImGui::SameLine();
      if (ImGui::Button("参照")) {
        chooser.Enter(edit[0] ? std::filesystem::path(edit.data()) : std::filesystem::current_path());
        chooser.open = true;
        ImGui::OpenPopup(title_z.c_str());
      }
      ImGui::Spacing();
      if (ImGui::Button("OK", ImVec2(100, 0)) || entered) answer = box::kAnswerOk;
      ImGui::SameLine();
      if (ImGui::Button("キャンセル", ImVec2(100, 0))) answer = box::kAnswerCancel;
      if (!chooser.open && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) answer = box::kAnswerCancel;
      ChooserPopup(title_z, chooser, edit);
      ImGui::End();
      ImGui::Render();
      SDL_SetRenderDrawColor(m_renderer, 240, 240, 240, 255);
      SDL_RenderClear(m_renderer);
      RenderDrawData(m_renderer, ImGui::GetDrawData());
      SDL_RenderPresent(m_renderer);
    }
    if (quit_seen) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    if (answer == box::kAnswerOk) folder = edit.data();
    return answer;
  }

 private:
  static Uint32 EventWindow(const SDL_Event& e) {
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

  static void ChooserPopup(const std::string& title, Chooser& chooser, std::array<char, 1024>& edit) {
    ImGui::SetNextWindowSize(ImVec2(kWidth - 40, kHeight - 20));
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
      chooser.open = false;
      return;
    }
    ImGui::TextUnformatted(chooser.folder.string().c_str());
    ImGui::BeginChild("##folders", ImVec2(0, -32), true);
    std::filesystem::path next;
    if (ImGui::Selectable("..", false, ImGuiSelectableFlags_AllowDoubleClick) && ImGui::IsMouseDoubleClicked(0)) {
      next = chooser.folder.parent_path();
    }
    for (const std::string& entry : chooser.entries) {
      if (ImGui::Selectable(entry.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick) && ImGui::IsMouseDoubleClicked(0)) {
        next = chooser.folder / entry;
      }
    }
    ImGui::EndChild();
    if (!next.empty()) chooser.Enter(next);
    if (ImGui::Button("OK", ImVec2(100, 0))) {
      const std::string chosen = chooser.folder.string();
      std::memset(edit.data(), 0, edit.size());
      std::memcpy(edit.data(), chosen.data(), std::min(chosen.size(), edit.size() - 1));
      chooser.open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("キャンセル", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
      chooser.open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }

  SDL_Window* m_window = nullptr;        // the prompt's own window
  SDL_Renderer* m_renderer = nullptr;    // its renderer
  SDL_Texture* m_font = nullptr;         // ImGui's font atlas
  ImGuiContext* m_context = nullptr;     // the prompt's ImGui context
  ImGuiContext* m_previous = nullptr;    // the context in use before, restored at the end
  bool m_backend = false;                // ImGui's SDL platform backend is initialised
};

}  // namespace

int RunFolderDialog(SDL_Window* parent, std::string_view caption, std::string_view text,
                    std::string_view browse_title, std::string& folder) {
  Dialog dialog(parent, caption);
  if (!dialog.ok()) return box::kAnswerCancel;
  return dialog.Run(text, browse_title, folder);
}

}  // namespace platform
