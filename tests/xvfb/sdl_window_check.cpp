// The SDL backend's window under a virtual X server, as a player meets it.
//
//   sdl-window-check box     a message box with Japanese text, drawn over the main window and
//                            in a window of its own, read back and compared with the same text
//                            rasterised here by FreeType from the same font file and size
//   sdl-window-check keys    the buttons of every box style, answered from the keyboard
//   sdl-window-check close   a window manager's close request reaches the engine as one close
//                            request; a window destroyed by another program ends in a
//                            Destroyed event, and the host stops without an X error
// Exit status 0 when everything holds.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace {

constexpr std::string_view kText = "セーブデータが壊れています（漢字とかな）";

// Coverage of the text, 0-1 a pixel, row by row.
struct Coverage {
  int width = 0, height = 0;
  std::vector<float> ink;
  float At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : ink[static_cast<std::size_t>(y) * width + x];
  }
};

std::vector<char32_t> Codepoints(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

long Ceil26_6(long v) { return (v + 63) / 64; }

// The text as FreeType draws it: the size request and the placement rules of the box's
// rasteriser (line top at 0, baseline at the rounded-up ascender, whole-pixel advances).
bool Reference(const std::string& font_file, float pixels, std::string_view text, Coverage& out) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Face(library, font_file.c_str(), 0, &face) == 0;
  if (ok) {
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(std::floor(pixels * 64));
    ok = FT_Request_Size(face, &request) == 0;
  }
  if (ok) {
    const long ascender = Ceil26_6(face->size->metrics.ascender);
    out.height = static_cast<int>(ascender + Ceil26_6(-face->size->metrics.descender) + 2);
    out.width = static_cast<int>(pixels * 2 * static_cast<float>(text.size()));
    out.ink.assign(static_cast<std::size_t>(out.width) * out.height, 0.0f);
    long pen = 0;
    for (char32_t c : Codepoints(text)) {
      if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        ok = false;
        break;
      }
      const FT_Bitmap& b = face->glyph->bitmap;
      for (unsigned y = 0; y < b.rows; ++y) {
        for (unsigned x = 0; x < b.width; ++x) {
          const long px = pen + face->glyph->bitmap_left + x, py = ascender - face->glyph->bitmap_top + y;
          if (px < 0 || py < 0 || px >= out.width || py >= out.height) continue;
          float& cell = out.ink[static_cast<std::size_t>(py) * out.width + px];
          cell = std::max(cell, b.buffer[y * b.pitch + x] / 255.0f);
        }
      }
      pen += Ceil26_6(face->glyph->metrics.horiAdvance);
    }
    // Cut to the text's own width.
    const int used = std::min(out.width, static_cast<int>(pen) + 2);
    std::vector<float> cut(static_cast<std::size_t>(used) * out.height);
    for (int y = 0; y < out.height; ++y) {
      std::copy_n(out.ink.begin() + static_cast<std::ptrdiff_t>(y) * out.width, used,
                  cut.begin() + static_cast<std::ptrdiff_t>(y) * used);
    }
    out.width = used;
    out.ink = std::move(cut);
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

// Dark text on a light box: the coverage of the read-back pixels.
Coverage Shown(const platform::CapturedFrame& frame, int x0, int y0, int w, int h) {
  Coverage c{w, h, std::vector<float>(static_cast<std::size_t>(w) * h, 0.0f)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int fx = x0 + x, fy = y0 + y;
      if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) continue;
      const std::uint8_t* p = &frame.bgr[(static_cast<std::size_t>(fy) * frame.width + fx) * 3];
      c.ink[static_cast<std::size_t>(y) * w + x] = 1.0f - (p[0] + p[1] + p[2]) / (3 * 255.0f);
    }
  }
  return c;
}

// The difference between shown and reference text, relative to the reference's ink, at the
// best shift of up to two pixels each way (rounding of the text's position may differ).
float Difference(const platform::SdlBoxPicture& picture, const Coverage& reference) {
  constexpr int kSlack = 2;
  const Coverage shown = Shown(picture.pixels, picture.text_x - kSlack, picture.text_y - kSlack,
                               reference.width + 2 * kSlack, reference.height + 2 * kSlack);
  float total = 0;
  for (float v : reference.ink) total += v;
  if (total < 100) return 1e9f;  // FreeType drew next to nothing: no comparison possible
  float best = 1e9f;
  for (int dy = 0; dy <= 2 * kSlack; ++dy) {
    for (int dx = 0; dx <= 2 * kSlack; ++dx) {
      float diff = 0;
      for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) diff += std::fabs(shown.At(x + dx, y + dy) - reference.At(x, y));
      }
      best = std::min(best, diff / total);
    }
  }
  return best;
}

int CheckBox(platform::Host& host, const char* where) {
  platform::SdlBoxPicture picture;
  if (!platform::SdlPictureOfBox(host, kText, "キャプション", platform::box::kIconExclamation | platform::box::kYesNoCancel,
                                 picture)) {
    std::fprintf(stderr, "%s: no box was drawn\n", where);
    return 1;
  }
  if (picture.font_file.empty()) {
    std::fprintf(stderr, "%s: the box found no Japanese font\n", where);
    return 1;
  }
  Coverage reference;
  if (!Reference(picture.font_file, picture.font_pixels, kText, reference)) {
    std::fprintf(stderr, "%s: FreeType cannot draw the text with %s\n", where, picture.font_file.c_str());
    return 1;
  }
  // Measured: 0.000 for the box's text; the same text from ImGui's own rasteriser instead of
  // FreeType 0.54, replacement glyphs ('?') for the Japanese ones 1.2-1.9.
  const float difference = Difference(picture, reference);
  std::printf("%s: %dx%d, text at %d,%d, %s, difference %.3f\n", where, picture.pixels.width, picture.pixels.height,
              picture.text_x, picture.text_y, picture.font_file.c_str(), difference);
  return difference < 0.3f ? 0 : 1;
}

int Boxes() {
  platform::HostOptions options;
  options.width = 640;
  options.height = 480;
  int failures = 0;
  {
    std::unique_ptr<platform::Host> host = platform::CreateSdlHost(options);
    if (!host) return 2;
    failures += CheckBox(*host, "over the main window");
  }
  options.main_window = false;
  std::unique_ptr<platform::Host> host = platform::CreateSdlHost(options);
  if (!host) return 2;
  failures += CheckBox(*host, "in a window of its own");
  return failures == 0 ? 0 : 1;
}

// The buttons each style asks for, the default one, and moving between them.
int Keys() {
  constexpr int kTab = 0x09, kReturn = 0x0D, kEscape = 0x1B, kSpace = 0x20, kLeft = 0x25, kRight = 0x27;
  namespace b = platform::box;
  struct Case {
    int flags;
    std::vector<int> keys;
    int answer;
  };
  const Case cases[] = {
      {48, {kReturn}, b::kAnswerOk},
      {48, {kEscape}, b::kAnswerOk},
      {b::kOkCancel, {kRight, kSpace}, b::kAnswerCancel},
      {53, {kReturn}, b::kAnswerRetry},
      {53, {kEscape}, b::kAnswerCancel},
      {53, {kRight, kReturn}, b::kAnswerCancel},
      {51, {kReturn}, b::kAnswerYes},
      {51, {kTab, kReturn}, b::kAnswerNo},
      {51, {kLeft, kReturn}, b::kAnswerCancel},  // round from the first to the last
      {51, {kRight, kRight, kRight, kReturn}, b::kAnswerYes},
      {51, {kEscape}, b::kAnswerCancel},
      {b::kYesNo | b::kIconQuestion, {kEscape}, b::kAnswerNo},
      {b::kYesNo | b::kDefaultSecond, {kReturn}, b::kAnswerNo},
      {b::kAbortRetryIgnore | b::kIconStop, {kEscape, kReturn}, b::kAnswerAbort},  // no Escape answer
      {b::kAbortRetryIgnore | b::kDefaultThird, {kReturn}, b::kAnswerIgnore},
      {b::kAbortRetryIgnore, {kRight, kReturn}, b::kAnswerRetry},
      {b::kOkCancel | b::kDefaultThird, {kReturn}, b::kAnswerOk},  // no third button: the first
      {b::kRetryCancel | b::kIconInformation, {kTab, kTab, kReturn}, b::kAnswerRetry},
  };
  int failures = 0;
  for (bool main_window : {true, false}) {
    platform::HostOptions options;
    options.main_window = main_window;
    std::unique_ptr<platform::Host> host = platform::CreateSdlHost(options);
    if (!host) return 2;
    for (const Case& c : cases) {
      if (!platform::SdlQueueKeys(*host, c.keys)) return 2;
      const int answer = host->AskBox("ボタン", "キー", c.flags);
      if (answer != c.answer) {
        std::fprintf(stderr, "%s: flags %d, %zu keys: answer %d, expected %d\n",
                     main_window ? "over the main window" : "own window", c.flags, c.keys.size(), answer, c.answer);
        ++failures;
      }
    }
  }
  std::printf("%zu key cases twice, %d failed\n", std::size(cases), failures);
  return failures == 0 ? 0 : 1;
}

// Polls for `ms` of the host's clock, counting events of `kind`.
int Count(platform::Host& host, platform::EventKind kind, std::uint32_t ms) {
  int count = 0;
  const std::uint32_t end = host.Millis() + ms;
  while (static_cast<std::int32_t>(host.Millis() - end) < 0) {
    platform::Event e;
    while (host.PollEvent(e)) count += e.kind == kind && e.display == 0;
    host.WaitUntil(host.Millis() + 10);
  }
  return count;
}

int Close() {
  platform::HostOptions options;
  options.width = 320;
  options.height = 240;
  std::unique_ptr<platform::Host> host = platform::CreateSdlHost(options);
  if (!host) return 2;
  Count(*host, platform::EventKind::Expose, 300);
  int failures = 0;
  if (!platform::SdlCloseFromOutside(*host, 0, false)) return 2;
  const int closes = Count(*host, platform::EventKind::CloseRequest, 500);
  std::printf("one close from the window manager: %d close request(s)\n", closes);
  failures += closes != 1;

  if (!platform::SdlCloseFromOutside(*host, 0, true)) return 2;
  // Drawing into the window that is gone must not end the process.
  std::vector<std::uint8_t> pixels(320 * 240 * 3, 0x80);
  const platform::PixelView view{pixels.data(), 320, 240, 320 * 3, 24, nullptr};
  host->Present(0, view, {0, 0, 320, 240});
  const int destroyed = Count(*host, platform::EventKind::Destroyed, 500);
  host->Present(0, view, {0, 0, 320, 240});
  Count(*host, platform::EventKind::Destroyed, 100);
  std::printf("window destroyed from outside: %d Destroyed event(s)\n", destroyed);
  failures += destroyed != 1;
  host.reset();
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "box") return Boxes();
  if (what == "close") return Close();
  if (what == "keys") return Keys();
  std::fprintf(stderr, "usage: sdl-window-check box|keys|close\n");
  return 2;
}
