// The desktop backend's forms: a window of their own over the main window, drawn with Dear
// ImGui in the Japanese dialog font; pages become tabs, and every control is reached with Tab
// and the arrow keys (Space or Return presses, Return in an edit field is OK, Escape Cancel).
// Events for other windows are dropped meanwhile, except a quit request, which is put back
// for the main loop once the form is gone.
#include "platform/sdl/form_dialog.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/sdl/folder_chooser.h"
#include "platform/sdl/imgui_layer.h"
#include "platform/sdl/x11_watch.h"

namespace platform {
namespace {

constexpr float kFontSize = 16.0f;
constexpr int kLineHeight = 22;
using Kind = FormControl::Kind;
using EditBuffer = std::array<char, 1024>;

// "スピード(&S)" is shown as "スピード(S)": ImGui has no mnemonics, its keyboard navigation
// reaches every control instead.
std::string Shown(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size() && label[i + 1] != '&') continue;
    out += label[i];
  }
  return out;
}

int Lines(std::string_view text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

int PageHeight(const FormPage& page) {
  int h = 0;
  for (const FormControl& c : page.controls) {
    switch (c.kind) {
      case Kind::Slider: case Kind::List: h += kLineHeight * (Lines(c.label) + 1) + 8; break;
      case Kind::Text: h += kLineHeight * Lines(c.label) + 6; break;
      default: h += kLineHeight * Lines(c.label) + 10; break;
    }
  }
  return h;
}

void AllTexts(const FormDialog& form, std::string& out) {
  out += form.caption + form.ok + form.cancel + "参照キャンセル";
  for (const FormPage& page : form.pages) {
    out += page.tab;
    for (const FormControl& c : page.controls) {
      out += c.label + c.text;
      for (const std::string& o : c.options) out += o;
    }
  }
}

class Form {
 public:
  Form(SDL_Window* parent, FormDialog& form) : m_parent(parent), m_form(form) {
    int height = 0;
    for (const FormPage& page : form.pages) height = std::max(height, PageHeight(page));
    const bool tabs = form.pages.size() > 1;
    m_width = tabs ? 640 : 520;
    m_height = std::clamp(height + (tabs ? 110 : 70), 120, 720);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (parent) {
      int px = 0, py = 0, pw = 0, ph = 0;
      SDL_GetWindowPosition(parent, &px, &py);
      SDL_GetWindowSize(parent, &pw, &ph);
      x = px + (pw - m_width) / 2;
      y = py + (ph - m_height) / 2;
    }
    m_window = SDL_CreateWindow(form.caption.c_str(), x, y, m_width, m_height, SDL_WINDOW_SHOWN);
    if (!m_window) return;
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) return;
    std::string texts;
    AllTexts(form, texts);
    m_layer = std::make_unique<ImGuiLayer>(m_window, m_renderer, kFontSize, std::initializer_list<std::string_view>{texts}, true);
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    SDL_StartTextInput();
    for (const FormPage& page : form.pages) {
      for (const FormControl& c : page.controls) {
        EditBuffer buffer{};
        std::memcpy(buffer.data(), c.text.data(), std::min(c.text.size(), buffer.size() - 1));
        m_edits.push_back(buffer);
      }
    }
  }
  ~Form() {
    m_layer.reset();
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) DestroyWindow(m_window);
    SDL_StopTextInput();
  }
  bool ok() const { return m_layer && m_layer->ok(); }

  int Run() {
    bool quit_seen = false;
    int answer = 0;
    while (answer == 0) {
      const ModalWait wait = WaitModalEvents(*m_layer, m_window, m_parent, quit_seen);
      if (wait == ModalWait::WindowLost) {
        answer = box::kAnswerCancel;  // destroyed by another program
        break;
      }
      if (wait == ModalWait::Closed) answer = box::kAnswerCancel;
      if (answer == 0) answer = Frame();
    }
    RepostQuit(quit_seen);
    std::size_t n = 0;
    for (FormPage& page : m_form.pages) {
      for (FormControl& c : page.controls) {
        if (c.kind == Kind::Edit) c.text = m_edits[n].data();
        ++n;
      }
    }
    return answer;
  }

 private:
  int Frame() {
    int answer = 0;
    m_layer->NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##form", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    bool entered = false;
    std::size_t first = 0;
    if (m_form.pages.size() > 1) {
      if (ImGui::BeginTabBar("##pages")) {
        for (std::size_t p = 0; p < m_form.pages.size(); ++p) {
          const ImGuiTabItemFlags flags =
              m_frames == 0 && static_cast<int>(p) == m_form.page ? ImGuiTabItemFlags_SetSelected : 0;
          const std::string tab = m_form.pages[p].tab + "##tab" + std::to_string(p);
          if (ImGui::BeginTabItem(tab.c_str(), nullptr, flags)) {
            m_form.page = static_cast<int>(p);
            ImGui::BeginChild("##page", ImVec2(0, -40), false);
            entered = Controls(m_form.pages[p], first) || entered;
            ImGui::EndChild();
            ImGui::EndTabItem();
          }
          first += m_form.pages[p].controls.size();
        }
        ImGui::EndTabBar();
      }
    } else if (!m_form.pages.empty()) {
      entered = Controls(m_form.pages[0], 0);
    }
    ImGui::Spacing();
    if (ImGui::Button(m_form.ok.c_str(), ImVec2(110, 0)) || entered) answer = box::kAnswerOk;
    if (!m_form.cancel.empty()) {
      ImGui::SameLine();
      if (ImGui::Button((m_form.cancel + "##cancel").c_str(), ImVec2(110, 0))) answer = box::kAnswerCancel;
    }
    if (!m_chooser.open && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
      answer = m_form.cancel.empty() ? box::kAnswerOk : box::kAnswerCancel;
    }
    if (m_chooser_edit >= 0) {
      EditBuffer& edit = m_edits[static_cast<std::size_t>(m_chooser_edit)];
      ChooserPopup(m_chooser_title, m_chooser, edit.data(), edit.size(), ImVec2(static_cast<float>(m_width - 40), static_cast<float>(m_height - 30)));
    }
    ImGui::End();
    SDL_SetRenderDrawColor(m_renderer, 240, 240, 240, 255);
    SDL_RenderClear(m_renderer);
    m_layer->Draw();
    SDL_RenderPresent(m_renderer);
    ++m_frames;
    return answer;
  }

  // Draws a page's controls; true when Return was pressed in an edit field. `first` is the
  // index of the page's first control among all of the form's.
  bool Controls(FormPage& page, std::size_t first) {
    bool entered = false;
    for (std::size_t i = 0; i < page.controls.size(); ++i) {
      FormControl& c = page.controls[i];
      const std::string id = "##c" + std::to_string(first + i);
      const std::string label = Shown(c.label);
      ImGui::BeginDisabled(!c.enabled);
      switch (c.kind) {
        case Kind::Text:
          ImGui::TextWrapped("%s", label.c_str());
          break;
        case Kind::Edit: {
          if (m_frames == 0) ImGui::SetKeyboardFocusHere();
          ImGui::SetNextItemWidth(-90);
          EditBuffer& edit = m_edits[first + i];
          entered = ImGui::InputText(id.c_str(), edit.data(), edit.size(), ImGuiInputTextFlags_EnterReturnsTrue) || entered;
          break;
        }
        case Kind::Radio:
          if (ImGui::RadioButton((label + id).c_str(), c.value != 0)) {
            for (FormControl& other : page.controls) {
              if (other.kind == Kind::Radio && other.group == c.group) other.value = 0;
            }
            c.value = 1;
          }
          break;
        case Kind::Check: {
          bool checked = c.value != 0;
          if (ImGui::Checkbox((label + id).c_str(), &checked)) c.value = checked ? 1 : 0;
          break;
        }
        case Kind::Slider:
          ImGui::TextUnformatted(label.c_str());
          ImGui::SetNextItemWidth(-20);
          ImGui::SliderInt(id.c_str(), &c.value, 0, std::max(c.max, 0));
          break;
        case Kind::List: {
          ImGui::TextUnformatted(label.c_str());
          ImGui::SetNextItemWidth(-20);
          const bool valid = c.value >= 0 && c.value < static_cast<int>(c.options.size());
          if (ImGui::BeginCombo(id.c_str(), valid ? c.options[static_cast<std::size_t>(c.value)].c_str() : "")) {
            for (std::size_t o = 0; o < c.options.size(); ++o) {
              const std::string option = c.options[o] + "##o" + std::to_string(o);
              if (ImGui::Selectable(option.c_str(), static_cast<int>(o) == c.value)) c.value = static_cast<int>(o);
            }
            ImGui::EndCombo();
          }
          break;
        }
        case Kind::Button:
          if (ImGui::Button((label + id).c_str())) {
            if (c.target >= 0 && static_cast<std::size_t>(c.target) < page.controls.size()) {
              EditBuffer& edit = m_edits[first + static_cast<std::size_t>(c.target)];
              edit.fill(0);
              std::memcpy(edit.data(), c.text.data(), std::min(c.text.size(), edit.size() - 1));
            } else {
              c.value = 1;
              c.enabled = false;
            }
          }
          break;
        case Kind::Browse:
          if (i > 0) ImGui::SameLine();
          if (ImGui::Button((label + id).c_str()) && c.target >= 0) {
            m_chooser_edit = static_cast<int>(first) + c.target;
            m_chooser_title = c.text;
            const char* current = m_edits[static_cast<std::size_t>(m_chooser_edit)].data();
            m_chooser.Enter(current[0] ? std::filesystem::path(current) : std::filesystem::current_path());
            m_chooser.open = true;
            ImGui::OpenPopup(m_chooser_title.c_str());
          }
          break;
      }
      ImGui::EndDisabled();
    }
    return entered;
  }

  SDL_Window* m_parent = nullptr;       // the main window, or nullptr
  FormDialog& m_form;                   // what is shown and edited
  int m_width = 0, m_height = 0;        // the form window's size
  SDL_Window* m_window = nullptr;       // the form's own window
  SDL_Renderer* m_renderer = nullptr;   // its renderer
  std::unique_ptr<ImGuiLayer> m_layer;  // ImGui on that renderer
  std::vector<EditBuffer> m_edits;      // one buffer per control, used by the edit fields
  int m_frames = 0;                     // frames drawn so far
  Chooser m_chooser;                    // the folder chooser of a Browse button
  int m_chooser_edit = -1;              // the edit it fills (an index into m_edits), -1 none
  std::string m_chooser_title;          // its title
};

}  // namespace

int RunFormDialog(SDL_Window* parent, FormDialog& form) {
  Form dialog(parent, form);
  if (!dialog.ok()) return form.cancel.empty() ? box::kAnswerOk : box::kAnswerCancel;
  return dialog.Run();
}

}  // namespace platform
