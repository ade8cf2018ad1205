// Message boxes: an icon, the text, and the buttons the flags ask for, with the captions a
// Japanese desktop gives them. The box is modal: until a button is pressed, input to the
// program's other windows is dropped (their pictures are still kept up to date). Keys: Enter
// and Space press the focused button (at first the default one), Escape answers Cancel or No
// where the box has one (OK in an OK-only box), Left, Right, Up, Down and Tab move the focus.
// Closing the box's window answers as Escape does; a quit request does too (Abort in an
// Abort/Retry/Ignore box) and is put back for the main loop once the box is gone.
#include "platform/sdl/message_box.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/sdl/imgui_layer.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/x11_watch.h"

namespace platform {
namespace {

constexpr float kFontPixels = 16;
constexpr float kMargin = 16;           // around the icon and text, and beside the buttons
constexpr float kIconSize = 32;
constexpr float kIconGap = 14;          // between the icon and the text
constexpr float kTextMaxWidth = 440;    // longer lines wrap
constexpr float kMinWidth = 200;
constexpr float kButtonMinWidth = 88, kButtonHeight = 26, kButtonGap = 8, kButtonPadding = 24;
constexpr float kBandHeight = 44;       // the grey band that holds the buttons
constexpr float kCaptionHeight = 26;    // the caption bar drawn when the box is drawn over the main window
constexpr Uint32 kIdleRedrawMs = 250;   // a box with nothing happening is drawn again this often
constexpr float kPi = 3.14159265f;

struct Button {
  const char* caption;
  int answer;
};

std::vector<Button> ButtonsFor(int flags) {
  switch (flags & box::kButtonMask) {
    case box::kOkCancel: return {{"OK", box::kAnswerOk}, {"キャンセル", box::kAnswerCancel}};
    case box::kAbortRetryIgnore: return {{"中止", box::kAnswerAbort}, {"再試行", box::kAnswerRetry}, {"無視", box::kAnswerIgnore}};
    case box::kYesNoCancel: return {{"はい", box::kAnswerYes}, {"いいえ", box::kAnswerNo}, {"キャンセル", box::kAnswerCancel}};
    case box::kYesNo: return {{"はい", box::kAnswerYes}, {"いいえ", box::kAnswerNo}};
    case box::kRetryCancel: return {{"再試行", box::kAnswerRetry}, {"キャンセル", box::kAnswerCancel}};
    default: return {{"OK", box::kAnswerOk}};
  }
}

// What Escape (and closing the box) answers: Cancel, else No, else OK when it is the only
// button; 0 for a box that must be answered with a button.
int EscapeAnswer(const std::vector<Button>& buttons) {
  for (int wanted : {box::kAnswerCancel, box::kAnswerNo}) {
    for (const Button& b : buttons) {
      if (b.answer == wanted) return wanted;
    }
  }
  return buttons.size() == 1 ? buttons[0].answer : 0;
}

int DefaultButton(int flags, std::size_t count) {
  const std::size_t wanted = static_cast<std::size_t>((flags & box::kDefaultMask) >> 8);
  return wanted < count ? static_cast<int>(wanted) : 0;
}

ImU32 Rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// The icons, drawn in a square of kIconSize at `at`.
void DrawIcon(ImDrawList& draw, int icon, ImVec2 at) {
  const ImVec2 c(at.x + kIconSize / 2, at.y + kIconSize / 2);
  const float r = kIconSize / 2;
  const ImU32 white = Rgb(255, 255, 255);
  switch (icon) {
    case box::kIconStop:
      draw.AddCircleFilled(c, r, Rgb(212, 32, 40), 32);
      draw.AddLine(ImVec2(c.x - 7, c.y - 7), ImVec2(c.x + 7, c.y + 7), white, 4);
      draw.AddLine(ImVec2(c.x + 7, c.y - 7), ImVec2(c.x - 7, c.y + 7), white, 4);
      break;
    case box::kIconQuestion:
      draw.AddCircleFilled(c, r, Rgb(32, 96, 192), 32);
      draw.PathArcTo(ImVec2(c.x, c.y - 5), 6, kPi * 1.05f, kPi * 2.45f, 16);
      draw.PathLineTo(ImVec2(c.x, c.y + 3));
      draw.PathStroke(white, 0, 3.5f);
      draw.AddCircleFilled(ImVec2(c.x, c.y + 9), 2.3f, white, 12);
      break;
    case box::kIconExclamation: {
      const ImVec2 top(c.x, at.y + 1), left(at.x + 1, at.y + kIconSize - 3), right(at.x + kIconSize - 1, at.y + kIconSize - 3);
      draw.AddTriangleFilled(top, right, left, Rgb(250, 190, 20));
      draw.AddTriangle(top, right, left, Rgb(150, 100, 0), 1.5f);
      draw.AddRectFilled(ImVec2(c.x - 1.8f, c.y - 6), ImVec2(c.x + 1.8f, c.y + 5), Rgb(0, 0, 0), 1.5f);
      draw.AddCircleFilled(ImVec2(c.x, c.y + 9), 2.2f, Rgb(0, 0, 0), 12);
      break;
    }
    case box::kIconInformation:
      draw.AddCircleFilled(c, r, Rgb(32, 96, 192), 32);
      draw.AddCircleFilled(ImVec2(c.x, c.y - 8), 2.6f, white, 12);
      draw.AddRectFilled(ImVec2(c.x - 2, c.y - 3), ImVec2(c.x + 2, c.y + 9), white, 1);
      break;
    default:
      break;
  }
}

bool HasIcon(int icon) {
  return icon == box::kIconStop || icon == box::kIconQuestion || icon == box::kIconExclamation ||
         icon == box::kIconInformation;
}

// Where everything goes, relative to the box's top left corner.
struct Layout {
  float width = 0, height = 0;     // the whole box (the caption bar included)
  float caption = 0;               // the caption bar's height; 0 when the window's own caption serves
  ImVec2 icon, text;               // top left corners
  float wrap = 0;                  // the text's wrap width
  std::vector<ImVec2> buttons;     // top left corners
  std::vector<float> button_widths;
};

Layout Arrange(ImFont& font, const std::string& text, int icon, const std::vector<Button>& buttons, bool with_caption) {
  Layout l;
  l.caption = with_caption ? kCaptionHeight : 0;
  const char* end = text.data() + text.size();
  ImVec2 size = font.CalcTextSizeA(kFontPixels, FLT_MAX, 0, text.data(), end);
  l.wrap = FLT_MAX;
  if (size.x > kTextMaxWidth) {
    l.wrap = kTextMaxWidth;
    size = font.CalcTextSizeA(kFontPixels, FLT_MAX, l.wrap, text.data(), end);
  }
  const float icon_width = HasIcon(icon) ? kIconSize + kIconGap : 0;
  float buttons_width = 0;
  for (const Button& b : buttons) {
    const float caption = std::ceil(font.CalcTextSizeA(kFontPixels, FLT_MAX, 0, b.caption).x);
    const float w = std::max(kButtonMinWidth, caption + kButtonPadding);
    l.button_widths.push_back(w);
    buttons_width += w + (buttons_width > 0 ? kButtonGap : 0);
  }
  l.width = std::ceil(std::max({kMargin + icon_width + size.x + kMargin, buttons_width + 2 * kMargin, kMinWidth}));
  const float body = std::ceil(std::max(HasIcon(icon) ? kIconSize : 0.0f, size.y));
  l.icon = ImVec2(kMargin, l.caption + kMargin + std::floor((body - kIconSize) / 2));
  l.text = ImVec2(kMargin + icon_width, l.caption + kMargin + std::floor((body - size.y) / 2));
  const float band_top = l.caption + kMargin + body + kMargin;
  l.height = band_top + kBandHeight;
  float x = l.width - kMargin - buttons_width;
  for (float w : l.button_widths) {
    l.buttons.emplace_back(x, band_top + std::floor((kBandHeight - kButtonHeight) / 2));
    x += w + kButtonGap;
  }
  return l;
}

// Reads what the renderer drew (before it is presented).
bool ReadRenderer(SDL_Renderer* renderer, CapturedFrame& out) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), w * 4) != 0) return false;
  out.width = w;
  out.height = h;
  out.bgr.resize(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    out.bgr[3 * i] = static_cast<std::uint8_t>(pixels[i]);
    out.bgr[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    out.bgr[3 * i + 2] = static_cast<std::uint8_t>(pixels[i] >> 16);
  }
  return true;
}

class MessageBoxRun {
 public:
  MessageBoxRun(SdlVideo& video, std::string_view text, std::string_view caption, int flags)
      : m_video(video), m_caption(caption), m_icon(flags & box::kIconMask), m_buttons(ButtonsFor(flags)),
        m_focus(DefaultButton(flags, m_buttons.size())) {
    // Line ends as the engine writes them; ImGui breaks lines at '\n' alone.
    for (char c : text) {
      if (c != '\r') m_text += c;
    }
  }
  ~MessageBoxRun() {
    m_layer.reset();
    if (m_overlay) m_video.EndOverlay(0);
    if (m_own_renderer) SDL_DestroyRenderer(m_own_renderer);
    if (m_own_window) DestroyWindow(m_own_window);
  }

  // Over the main window when it is shown and the box fits, else in a window of its own.
  bool Open() {
    if (OpenOverMain()) return true;
    return OpenOwnWindow();
  }

  // Draws the box twice (ImGui lays out in the first frame) and reads back the second.
  void Picture(SdlBoxPicture& picture) {
    Draw(nullptr);
    Draw(&picture);
  }

  int Run() {
    bool quit_seen = false;
    int answer = 0;
    while (answer == 0) {
      // A box whose window, or the main window, another program destroyed is answered as if
      // the program were asked to quit: the program stops next.
      if (X11WindowLost(m_target) || X11WindowLost(m_video.Window(0))) {
        answer = QuitAnswer();
        break;
      }
      Draw(nullptr);
      answer = m_clicked;
      if (answer != 0) break;
      SDL_Event e;
      if (!SDL_WaitEventTimeout(&e, kIdleRedrawMs)) continue;
      do {
        answer = Handle(e, quit_seen);
      } while (answer == 0 && SDL_PollEvent(&e));
    }
    if (quit_seen) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    return answer;
  }

 private:
  bool OpenOverMain() {
    SDL_Window* main = m_video.Window(0);
    const Uint32 unseen = SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED;
    if (!main || (SDL_GetWindowFlags(main) & unseen) || X11WindowLost(main)) return false;
    SDL_Renderer* renderer = m_video.BeginOverlay(0);
    if (!renderer) return false;
    m_overlay = true;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    if (!MakeLayer(main, renderer, true) || m_layout.width > w || m_layout.height > h) {
      m_layer.reset();
      m_video.EndOverlay(0);
      m_overlay = false;
      return false;
    }
    m_origin = ImVec2(std::floor((w - m_layout.width) / 2), std::floor((h - m_layout.height) / 2));
    m_target = main;
    return true;
  }

  bool OpenOwnWindow() {
    SDL_Window* parent = m_video.Window(0);
    if (parent && X11WindowLost(parent)) parent = nullptr;
    m_own_window = SDL_CreateWindow(m_caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320, 160,
                                    SDL_WINDOW_HIDDEN);
    if (!m_own_window) return false;
    // Software drawing: a box is small, and needs no GPU driver.
    m_own_renderer = SDL_CreateRenderer(m_own_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_own_renderer || !MakeLayer(m_own_window, m_own_renderer, false)) return false;
    const int w = static_cast<int>(m_layout.width), h = static_cast<int>(m_layout.height);
    SDL_SetWindowSize(m_own_window, w, h);
    if (parent && !(SDL_GetWindowFlags(parent) & SDL_WINDOW_HIDDEN)) {
      int px = 0, py = 0, pw = 0, ph = 0;
      SDL_GetWindowPosition(parent, &px, &py);
      SDL_GetWindowSize(parent, &pw, &ph);
      SDL_SetWindowPosition(m_own_window, px + (pw - w) / 2, py + (ph - h) / 2);
      SDL_SetWindowModalFor(m_own_window, parent);
    } else {
      SDL_SetWindowPosition(m_own_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_ShowWindow(m_own_window);
    SDL_RaiseWindow(m_own_window);
    m_target = m_own_window;
    return true;
  }

  bool MakeLayer(SDL_Window* window, SDL_Renderer* renderer, bool with_caption) {
    std::string captions;
    for (const Button& b : m_buttons) captions += b.caption;
    m_layer = std::make_unique<ImGuiLayer>(window, renderer, kFontPixels,
                                           std::initializer_list<std::string_view>{m_text, m_caption, captions}, false);
    if (!m_layer->ok()) return false;
    m_layout = Arrange(*m_layer->Font(), m_text, m_icon, m_buttons, with_caption);
    m_renderer = renderer;
    return true;
  }

  // The answer when the program is asked to quit while the box is up.
  int QuitAnswer() const {
    const int escape = EscapeAnswer(m_buttons);
    return escape != 0 ? escape : m_buttons.front().answer;
  }

  int Handle(const SDL_Event& e, bool& quit_seen) {
    const Uint32 target = SDL_GetWindowID(m_target);
    if (e.type == SDL_QUIT) {
      quit_seen = true;
      return QuitAnswer();
    }
    if (e.type == SDL_SYSWMEVENT) {
      X11WatchEvent(e);
      return 0;
    }
    const Uint32 window = ImGuiLayer::EventWindow(e);
    if (e.type == SDL_WINDOWEVENT && window != target) {
      // The program's other windows keep their pictures.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        m_video.Invalidate(m_video.DisplayOf(window));
        m_video.Flush();
      }
      return 0;
    }
    if (window != target && window != 0) return 0;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return EscapeAnswer(m_buttons);
    if (e.type == SDL_KEYDOWN) return Key(e.key.keysym);
    if (e.type != SDL_KEYUP && e.type != SDL_TEXTINPUT && e.type != SDL_TEXTEDITING) m_layer->ProcessEvent(e);
    return 0;
  }

  int Key(const SDL_Keysym& key) {
    const int count = static_cast<int>(m_buttons.size());
    switch (key.scancode) {
      case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: case SDL_SCANCODE_SPACE:
        return m_buttons[static_cast<std::size_t>(m_focus)].answer;
      case SDL_SCANCODE_ESCAPE: return EscapeAnswer(m_buttons);
      case SDL_SCANCODE_LEFT: case SDL_SCANCODE_UP: m_focus = (m_focus + count - 1) % count; return 0;
      case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_DOWN: m_focus = (m_focus + 1) % count; return 0;
      case SDL_SCANCODE_TAB:
        m_focus = (key.mod & KMOD_SHIFT) ? (m_focus + count - 1) % count : (m_focus + 1) % count;
        return 0;
      default: return 0;
    }
  }

  void Draw(SdlBoxPicture* picture) {
    m_layer->NewFrame();
    int answer = 0;
    const Layout& l = m_layout;
    auto at = [&](ImVec2 p) { return ImVec2(m_origin.x + p.x, m_origin.y + p.y); };
    ImGui::SetNextWindowPos(m_origin);
    ImGui::SetNextWindowSize(ImVec2(l.width, l.height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, Rgb(255, 255, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, Rgb(0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, Rgb(173, 173, 173));
    ImGui::PushStyleColor(ImGuiCol_Button, Rgb(225, 225, 225));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Rgb(229, 241, 251));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, Rgb(204, 228, 247));
    ImGui::Begin("##box", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    if (l.caption > 0) {
      draw.AddRectFilled(at(ImVec2(0, 0)), at(ImVec2(l.width, l.caption)), Rgb(58, 96, 150));
      draw.AddText(m_layer->Font(), kFontPixels, at(ImVec2(kMargin / 2, std::floor((l.caption - kFontPixels) / 2))),
                   Rgb(255, 255, 255), m_caption.c_str());
    }
    const float band_top = l.height - kBandHeight;
    draw.AddRectFilled(at(ImVec2(0, band_top)), at(ImVec2(l.width, l.height)), Rgb(240, 240, 240));
    if (l.caption > 0) draw.AddRect(at(ImVec2(0, 0)), at(ImVec2(l.width, l.height)), Rgb(80, 80, 80));
    DrawIcon(draw, m_icon, at(l.icon));
    draw.AddText(m_layer->Font(), kFontPixels, at(l.text), Rgb(0, 0, 0), m_text.data(), m_text.data() + m_text.size(), l.wrap);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
      ImGui::SetCursorScreenPos(at(l.buttons[i]));
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Button(m_buttons[i].caption, ImVec2(l.button_widths[i], kButtonHeight))) answer = m_buttons[i].answer;
      ImGui::PopID();
      if (static_cast<int>(i) == m_focus) {
        const ImVec2 p = at(l.buttons[i]);
        draw.AddRect(p, ImVec2(p.x + l.button_widths[i], p.y + kButtonHeight), Rgb(0, 120, 215), 2.0f, 0, 2.0f);
      }
    }
    ImGui::End();
    ImGui::PopStyleColor(6);
    ImGui::PopStyleVar(5);

    if (m_overlay) {
      m_video.DrawUnderOverlay(0);
      // A shadow under the box sets it off from the game's picture.
      SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 70);
      const SDL_Rect shadow{static_cast<int>(m_origin.x) + 4, static_cast<int>(m_origin.y) + 4,
                            static_cast<int>(l.width), static_cast<int>(l.height)};
      SDL_RenderFillRect(m_renderer, &shadow);
      SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    } else {
      SDL_SetRenderDrawColor(m_renderer, 255, 255, 255, 255);
      SDL_RenderClear(m_renderer);
    }
    m_layer->Draw();
    if (picture) {
      ReadRenderer(m_renderer, picture->pixels);
      picture->text_x = static_cast<std::int32_t>(m_origin.x + l.text.x);
      picture->text_y = static_cast<std::int32_t>(m_origin.y + l.text.y);
      picture->font_file = m_layer->FontFile();
      picture->font_pixels = kFontPixels;
    }
    if (m_overlay) {
      m_video.PresentOverlay(0);
    } else {
      SDL_RenderPresent(m_renderer);
    }
    m_clicked = answer;
  }

 private:
  SdlVideo& m_video;
  std::string m_text;                    // the text, '\r' removed
  std::string m_caption;                 // the caption (the game's title)
  int m_icon;                            // box::kIcon... or 0
  std::vector<Button> m_buttons;         // left to right
  int m_focus;                           // the button Enter presses
  int m_clicked = 0;                     // the answer of a button clicked in the last frame
  bool m_overlay = false;                // drawn over the main window
  SDL_Window* m_own_window = nullptr;    // the box's own window, when not drawn over the main one
  SDL_Renderer* m_own_renderer = nullptr;
  SDL_Window* m_target = nullptr;        // the window the box is in
  SDL_Renderer* m_renderer = nullptr;    // what draws it
  std::unique_ptr<ImGuiLayer> m_layer;   // ImGui on that renderer
  Layout m_layout;                       // where everything goes
  ImVec2 m_origin{0, 0};                 // the box's top left corner in the target
};

}  // namespace

int RunMessageBox(SdlVideo& video, std::string_view text, std::string_view caption, int flags, SdlBoxPicture* picture) {
  MessageBoxRun run(video, text, caption, flags);
  if (!run.Open()) {
    return (flags & box::kButtonMask) == box::kOk ? box::kAnswerOk : box::kAnswerCancel;
  }
  if (!picture) return run.Run();
  run.Picture(*picture);
  return 0;
}

}  // namespace platform
