// The folder prompt: caption, text, an edit field, "参照" (a folder chooser inside the same
// window), OK and Cancel. It opens a small window with its own renderer and ImGui context,
// runs until a button is pressed or the window is closed, and leaves the caller's windows as
// they were. Events for other windows are dropped meanwhile, except a quit request, which is
// put back for the main loop once the prompt is gone.
#include "platform/sdl/folder_dialog.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/host.h"
#include "platform/sdl/folder_chooser.h"
#include "platform/sdl/imgui_layer.h"
#include "platform/sdl/x11_watch.h"

namespace platform {
namespace {

constexpr int kWidth = 560, kHeight = 220;
constexpr float kFontSize = 16.0f;

class Dialog {
 public:
  Dialog(SDL_Window* parent, std::string_view caption, std::string_view text, std::string_view browse_title)
      : m_parent(parent) {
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
    const auto texts = {caption, text, browse_title, std::string_view("参照キャンセル")};
    m_layer = std::make_unique<ImGuiLayer>(m_window, m_renderer, kFontSize, texts, true);
    SDL_StartTextInput();
  }
  ~Dialog() {
    m_layer.reset();
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) DestroyWindow(m_window);
    SDL_StopTextInput();
  }
  bool ok() const { return m_layer && m_layer->ok(); }

  int Run(std::string_view text, std::string_view browse_title, std::string& folder) {
    std::array<char, 1024> edit{};
    std::memcpy(edit.data(), folder.data(), std::min(folder.size(), edit.size() - 1));
    const std::string text_z(text), title_z(browse_title);
    Chooser chooser;
    bool quit_seen = false;
    int answer = 0;
    while (answer == 0) {
      const ModalWait wait = WaitModalEvents(*m_layer, m_window, m_parent, quit_seen);
      if (wait == ModalWait::WindowLost) {
        answer = box::kAnswerCancel;  // destroyed by another program
        break;
      }
      if (wait == ModalWait::Closed) answer = box::kAnswerCancel;
      m_layer->NewFrame();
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
      ChooserPopup(title_z, chooser, edit.data(), edit.size(), ImVec2(kWidth - 40, kHeight - 20));
      ImGui::End();
      SDL_SetRenderDrawColor(m_renderer, 240, 240, 240, 255);
      SDL_RenderClear(m_renderer);
      m_layer->Draw();
      SDL_RenderPresent(m_renderer);
    }
    RepostQuit(quit_seen);
    if (answer == box::kAnswerOk) folder = edit.data();
    return answer;
  }

 private:
  SDL_Window* m_parent = nullptr;        // the main window, or nullptr
  SDL_Window* m_window = nullptr;        // the prompt's own window
  SDL_Renderer* m_renderer = nullptr;    // its renderer
  std::unique_ptr<ImGuiLayer> m_layer;   // ImGui on that renderer
};

}  // namespace

int RunFolderDialog(SDL_Window* parent, std::string_view caption, std::string_view text,
                    std::string_view browse_title, std::string& folder) {
  Dialog dialog(parent, caption, text, browse_title);
  if (!dialog.ok()) return box::kAnswerCancel;
  return dialog.Run(text, browse_title, folder);
}

}  // namespace platform
