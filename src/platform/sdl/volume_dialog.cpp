// The volume dialog: for each family a slider, a method list and a restore check box, then
// the eight slot sliders that have labels or ranges, and OK / Cancel. Every change reaches the
// listener at once (the sound is heard as the slider moves). Like the folder prompt it has a
// window, renderer and ImGui context of its own, drops events of other windows meanwhile and
// puts a quit request back for the main loop.
#include "platform/sdl/volume_dialog.h"

#include <SDL.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "platform/sdl/imgui_layer.h"
#include "platform/sdl/x11_watch.h"

namespace platform {
namespace {

constexpr int kWidth = 640, kHeight = 600;
constexpr float kFontSize = 16.0f;

class Dialog {
 public:
  Dialog(SDL_Window* parent, std::string_view title, const VolumeDialogModel& model) : m_parent(parent) {
    m_window = SDL_CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                kHeight, SDL_WINDOW_SHOWN);
    if (!m_window) return;
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) return;
    std::string texts = model.restore_text + "キャンセル";
    for (const auto& f : model.families) {
      texts += f.caption;
      for (const std::string& m : f.methods) texts += m;
    }
    for (const auto& s : model.slots) texts += s.label;
    m_layer = std::make_unique<ImGuiLayer>(m_window, m_renderer, kFontSize, std::initializer_list<std::string_view>{texts}, true);
  }
  ~Dialog() {
    m_layer.reset();
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) DestroyWindow(m_window);
  }
  bool ok() const { return m_layer && m_layer->ok(); }

  void Run(VolumeDialogModel& model, VolumeDialogListener& listener) {
    bool quit_seen = false, done = false;
    while (!done) {
      const ModalWait wait = WaitModalEvents(*m_layer, m_window, m_parent, quit_seen);
      if (wait == ModalWait::WindowLost) break;
      if (wait == ModalWait::Closed) done = true;
      m_layer->NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("##volume", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
      for (int f = 0; f < 4; ++f) Family(model, listener, f);
      Slots(model, listener);
      ImGui::Spacing();
      if (ImGui::Button("OK", ImVec2(100, 0))) done = true;
      ImGui::SameLine();
      if (ImGui::Button("キャンセル", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) done = true;
      ImGui::End();
      SDL_SetRenderDrawColor(m_renderer, 240, 240, 240, 255);
      SDL_RenderClear(m_renderer);
      m_layer->Draw();
      SDL_RenderPresent(m_renderer);
    }
    RepostQuit(quit_seen);
  }

 private:
  static void Family(VolumeDialogModel& model, VolumeDialogListener& listener, int f) {
    VolumeDialogModel::Family& fam = model.families[f];
    ImGui::PushID(f);
    ImGui::Separator();
    ImGui::TextUnformatted(fam.caption.c_str());
    int volume = fam.volume;
    ImGui::SetNextItemWidth(-1);
    if (ImGui::SliderInt("##volume", &volume, 0, 1000)) {
      fam.volume = volume;
      listener.FamilyVolumeMoved(f, volume);
    }
    ImGui::SetNextItemWidth(-1);
    const char* shown = fam.method >= 0 && fam.method < static_cast<int>(fam.methods.size())
                            ? fam.methods[static_cast<std::size_t>(fam.method)].c_str() : "";
    if (ImGui::BeginCombo("##method", shown)) {
      for (int m = 0; m < static_cast<int>(fam.methods.size()); ++m) {
        if (ImGui::Selectable(fam.methods[static_cast<std::size_t>(m)].c_str(), m == fam.method) && m != fam.method) {
          fam.method = m;
          listener.FamilyMethodChosen(f, m);
        }
      }
      ImGui::EndCombo();
    }
    bool restore = fam.restore;
    if (ImGui::Checkbox(model.restore_text.c_str(), &restore)) {
      fam.restore = restore;
      listener.RestoreChanged(f, restore);
    }
    ImGui::PopID();
  }

  static void Slots(VolumeDialogModel& model, VolumeDialogListener& listener) {
    bool any = false;
    for (int i = 0; i < 8; ++i) {
      VolumeDialogModel::Slot& s = model.slots[i];
      if (!s.shown) continue;
      if (!any) ImGui::Separator();
      any = true;
      ImGui::PushID(100 + i);
      int position = s.position;
      ImGui::SetNextItemWidth(kWidth * 0.6f);
      if (ImGui::SliderInt(s.label.empty() ? "##slot" : s.label.c_str(), &position, 0, s.max)) {
        s.position = position;
        listener.SlotMoved(i, position);
      }
      ImGui::PopID();
    }
  }

  SDL_Window* m_parent = nullptr;       // the main window, or nullptr
  SDL_Window* m_window = nullptr;       // the dialog's own window
  SDL_Renderer* m_renderer = nullptr;   // its renderer
  std::unique_ptr<ImGuiLayer> m_layer;  // ImGui on that renderer
};

}  // namespace

void RunVolumeDialog(SDL_Window* parent, std::string_view title, VolumeDialogModel& model,
                     VolumeDialogListener& listener) {
  Dialog dialog(parent, title, model);
  if (!dialog.ok()) return;
  dialog.Run(model, listener);
}

}  // namespace platform
