// Message display.
//
// Text area of a window (GraphicWindow fields): text left, top, width, height; the cursor;
// the line start; the hanging margin (text parameter: pixels at the end of a line only
// full-width punctuation, lead byte 0x81, may enter); the tab step; the indent character.
// In vertical writing text left is the area's right edge and the cursor's x the right edge
// of the current column.
#include "text/message.h"

#include <array>
#include <cstring>
#include <string>

#include "base/error.h"
#include "graphics/anime.h"
#include "graphics/blit.h"
#include "graphics/operands.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/text_expand.h"
#include "script/variables.h"
#include "text/glyphs.h"

namespace text {
namespace {

constexpr std::size_t kMessageBytes = 32768;
constexpr int kStyleSlots = 7;  // "$C" slots: variables 1017-1023

enum class Layout { Drew, End, PageFull, WaitAdvance, TimedWait };
enum class Print { Done, Printing, WaitAdvance, TimedWait };

struct Marker {
  std::int32_t kind = -1;          // -1 none, 0 animation, 1 fill, 2 copy, 3 pause
  std::int32_t anime = 0;          // the marker's animation number
  std::int32_t second = -1;        // kind 3: the animation restarted at the stop; -1 none
  std::int32_t colour = 0;         // kind 1: fill colour (palette index)
  std::int32_t source = 0;         // kind 2: source window and position
  std::int32_t source_x = 0, source_y = 0;
  std::int32_t target = 0;         // window the fill or copy goes to
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

struct Messages {
  std::int32_t window = 0;                 // the current message's window
  std::array<char, kMessageBytes> buffer{};  // the expanded current message
  std::size_t p = 0;                       // text pointer into the buffer
  std::int32_t chars_per_step = 10000;     // characters laid out per printing step
  std::int32_t skip_ticks = 0;             // ticks passed over between steps
  std::int32_t skip_counter = 0;           // ticks passed over so far
  std::int32_t speed_from = 0;             // the variable 1023 these were computed from
  std::int32_t saved_chars = 10000;        // chars_per_step and skip_ticks as computed,
  std::int32_t saved_skip = 0;             //   restored after every step
  bool page_full = false;                  // the click wait came from a full area
  std::array<std::int32_t, kStyleSlots> style_saved{};  // "$C": values before the message
  std::array<bool, kStyleSlots> style_changed{};        //   and whether the slot was changed
  std::uint32_t wait_ms = 0;               // "$W": the timed wait's length
  bool auto_advance = false;               // click waits end by themselves
  bool overflow_check = false;             // engine switch 3: overflows are reported
  bool instant_complete = false;           // a click or key release finishes the printing
  std::uint32_t lockout = 0;               // ms after a message's start before a key release counts
  std::uint32_t lockout_deadline = 0;
  std::uint32_t advance_cause = 0;         // 1 left, 2 right, 4 middle, else the key's code
  Marker marker;                           // the click-wait marker
};
Messages s_msg;

std::int32_t Var(int index) { return script::VarInRange(index) ? script::GetVar(index) : 0; }

void ComputeSpeed() {
  const std::int32_t s = Var(kVarMessageSpeed);
  s_msg.speed_from = s;
  if (s == 0) {
    s_msg.saved_chars = 10000;
    s_msg.saved_skip = 0;
  } else if (s < 8) {
    s_msg.saved_chars = 8 - s;
    s_msg.saved_skip = 0;
  } else {
    s_msg.saved_chars = 1;
    s_msg.saved_skip = s - 7;
  }
  s_msg.chars_per_step = s_msg.saved_chars;
  s_msg.skip_ticks = s_msg.saved_skip;
}

void RestoreStyleSlots() {
  for (int n = 0; n < kStyleSlots; ++n) {
    if (s_msg.style_changed[static_cast<std::size_t>(n)]) script::SetVar(kVarTextColour + n, s_msg.style_saved[static_cast<std::size_t>(n)]);
    s_msg.style_changed[static_cast<std::size_t>(n)] = false;
  }
}

graphics::GraphicWindow& MessageWindow() {
  graphics::GraphicWindow* w = graphics::FindWindow(s_msg.window);
  return w ? *w : graphics::Window(0);
}

// --- area operations ---
void Home(graphics::GraphicWindow& w) {
  w.text_x = w.text_left;
  w.text_y = w.text_top;
  w.line_start_x = VerticalWriting() ? w.text_top : w.text_left;
}

void CarriageReturn(graphics::GraphicWindow& w) {
  if (VerticalWriting()) {
    w.text_x = w.text_left;
    w.text_y = w.line_start_x;
  } else {
    w.text_x = w.line_start_x;
    w.text_y = w.text_top;
  }
}

void Clear(graphics::GraphicWindow& w) {
  const std::int32_t x = VerticalWriting() ? w.text_left - w.text_width : w.text_left;
  if (w.text_clear_mode == 0) {
    graphics::FillRect(0, w.text_clear_colour, false, w, x, w.text_top, w.text_width, w.text_height, true);
  } else if (w.text_clear_mode == 1) {
    if (const graphics::GraphicWindow* backing = graphics::FindWindow(w.backing_window)) {
      graphics::CopyRect(0, w.backing_copy_mode, false, *backing, w.backing_x, w.backing_y, w.text_width,
                         w.text_height, w, x, w.text_top, true);
    }
  }
}

// --- the click-wait marker ---
// Its animation runs from its first frame while the click wait lasts; kind 3 pauses a second
// animation meanwhile and restarts it at the stop.
void StartMarker() {
  const Marker& m = s_msg.marker;
  if (m.kind == -1) return;
  if (m.second != -1) graphics::StopAnime(m.second);
  graphics::StartAnime(m.anime);
}

void StopMarker() {
  const Marker& m = s_msg.marker;
  if (m.kind == -1) return;
  graphics::StopAnime(m.anime);
  if (m.kind == 3 && m.second != -1) graphics::StartAnime(m.second);
  graphics::GraphicWindow* target = graphics::FindWindow(m.target);
  if (!target) return;
  if (m.kind == 1) {
    graphics::FillRect(0, m.colour, false, *target, m.x, m.y, m.w, m.h, true);
  } else if (m.kind == 2) {
    if (const graphics::GraphicWindow* source = graphics::FindWindow(m.source)) {
      graphics::CopyRect(0, -1, false, *source, m.source_x, m.source_y, m.w, m.h, *target, m.x, m.y, true);
    }
  }
}

// A number of a message code; false (p unchanged past what was read) when none is there.
bool CodeNumber(const char*& p, std::int32_t& value) { return script::ReadNumber(p, p + std::strlen(p), value); }

// The advance ("あ") of a column or the height of a paragraph's line.
CharMetrics MeasureRef(const char* sjis) { return MeasureChar(sjis); }
const std::string& Hiragana() {
  static const std::string a = platform::Utf8ToSjis("あ");
  return a;
}

// Places and draws one character (or registered character) of w x h; horizontal writing.
Layout PlaceHorizontal(graphics::GraphicWindow& win, const char* c, const CharMetrics& m, bool punctuation,
                       bool registered, std::int32_t registered_number_size, bool present) {
  const std::int32_t L = win.text_left, T = win.text_top, W = win.text_width, H = win.text_height;
  const std::int32_t M = win.text_parameter;
  if (!registered && m.bytes == 2 && win.indent_char != 0 &&
      win.indent_char == static_cast<std::uint16_t>(static_cast<unsigned char>(c[0]) | static_cast<unsigned char>(c[1]) << 8)) {
    win.line_start_x = win.text_x + m.w;
  }
  // A character that does not fit even at the line start stays there: no line holds it.
  const bool fits = win.text_x + m.w <= L + W - (punctuation ? 0 : M) || win.text_x == win.line_start_x;
  if (!fits) {
    win.text_x = win.line_start_x;
    win.text_y += m.h;
  }
  // A page that cannot hold one line would never make progress: its first line takes the
  // character anyway.
  if (win.text_y + m.h > T + H && win.text_y > T) return Layout::PageFull;
  if (registered) DrawRegisteredChar(win, c, registered_number_size, win.text_x, win.text_y, present);
  else DrawGlyph(win, c, win.text_x, win.text_y, present);
  win.text_x += m.w;
  return Layout::Drew;
}

Layout PlaceVertical(graphics::GraphicWindow& win, const char* c, const CharMetrics& m, bool punctuation,
                     bool registered, std::int32_t registered_size, bool present) {
  const std::int32_t L = win.text_left, T = win.text_top, W = win.text_width, H = win.text_height;
  const std::int32_t M = win.text_parameter;
  if (!registered && m.bytes == 2 && win.indent_char != 0 &&
      win.indent_char == static_cast<std::uint16_t>(static_cast<unsigned char>(c[0]) | static_cast<unsigned char>(c[1]) << 8)) {
    win.line_start_x = win.text_y + m.h;
  }
  const std::int32_t column = MeasureRef(Hiragana().c_str()).w;
  const bool fits = win.text_y + m.h <= T + H - (punctuation ? 0 : M) || win.text_y == win.line_start_x;
  if (!fits) {
    win.text_y = win.line_start_x;
    win.text_x -= column;
  }
  if (win.text_x - column < L - W && win.text_x < L) return Layout::PageFull;
  if (registered) DrawRegisteredChar(win, c, registered_size, win.text_x, win.text_y, present);
  else DrawGlyph(win, c, win.text_x, win.text_y, present);
  win.text_y += m.h;
  return Layout::Drew;
}

// After "-" or "/": end, page full or go on.
bool LineBreakEnds(graphics::GraphicWindow& win, std::int32_t h, std::int32_t w, Layout& out) {
  if (s_msg.buffer[s_msg.p] == 0) {
    out = Layout::End;
    return true;
  }
  const bool full = VerticalWriting() ? win.text_x - w < win.text_left - win.text_width
                                      : win.text_y + h > win.text_top + win.text_height;
  if (full) {
    out = Layout::PageFull;
    return true;
  }
  return false;
}

Layout LayoutStep(graphics::GraphicWindow& win, bool present) {
  const bool vertical = VerticalWriting();
  for (;;) {
    const char* c = &s_msg.buffer[s_msg.p];
    switch (*c) {
      case 0:
        return Layout::End;
      case '-':
      case '/': {
        const bool paragraph = *c == '-';
        const std::int32_t h = MeasureChar("-").h, w = MeasureRef(Hiragana().c_str()).w;
        if (!vertical) {
          win.text_x = paragraph ? win.text_left : win.line_start_x;
          if (paragraph) win.line_start_x = win.text_left;
          win.text_y += h;
        } else {
          win.text_y = paragraph ? win.text_top : win.line_start_x;
          win.text_x -= w;
        }
        ++s_msg.p;
        Layout out;
        if (LineBreakEnds(win, h, w, out)) return out;
        continue;
      }
      case '_': {
        const std::int32_t P = win.tab_step;
        if (P > 0) {
          if (!vertical) win.text_x = ((win.text_x - win.text_left + P - 1) / P) * P + win.text_left;
          else win.text_y = ((win.text_y - win.text_top + P - 1) / P) * P + win.text_top;
        }
        ++s_msg.p;
        if (s_msg.buffer[s_msg.p] == 0) return Layout::End;
        continue;
      }
      case '|':
        win.line_start_x = vertical ? win.text_y : win.text_x;
        ++s_msg.p;
        if (s_msg.buffer[s_msg.p] == 0) return Layout::End;
        continue;
      case '$': {
        const char letter = static_cast<char>(c[1] & ~0x20);
        const char* q = c + 2;
        std::int32_t a = 0, b = 0;
        if (c[1] == '.' || letter == 'O') {
          s_msg.p += 2;
          continue;
        }
        if (letter == 'B' && (c[2] & ~0x20) == 'R') {
          q = c + 3;
          if (CodeNumber(q, a) && *q == '=' && (++q, CodeNumber(q, b))) script::SetVar(a, b);
          s_msg.p = static_cast<std::size_t>(q - s_msg.buffer.data());
          continue;
        }
        if (letter == 'C') {
          if (CodeNumber(q, a) && *q == '=' && (++q, CodeNumber(q, b)) && a >= 0 && a < kStyleSlots) {
            const auto slot = static_cast<std::size_t>(a);
            if (!s_msg.style_changed[slot]) {
              s_msg.style_saved[slot] = Var(kVarTextColour + a);
              s_msg.style_changed[slot] = true;
            }
            script::SetVar(kVarTextColour + a, b);
          }
          s_msg.p = static_cast<std::size_t>(q - s_msg.buffer.data());
          continue;
        }
        if (letter == 'G') {
          const std::size_t code_start = s_msg.p;
          const char* number = q;
          const bool readable = CodeNumber(q, a) && a >= 0 && a <= 31;
          s_msg.p = static_cast<std::size_t>(q - s_msg.buffer.data());
          if (!readable) continue;
          const CharMetrics m = MeasureChar(Hiragana().c_str());
          const std::string text(number, static_cast<std::size_t>(q - number));
          const Layout r = vertical ? PlaceVertical(win, text.c_str(), m, false, true, m.w, present)
                                    : PlaceHorizontal(win, text.c_str(), m, false, true, m.w, present);
          if (r == Layout::PageFull) s_msg.p = code_start;  // drawn on the next page
          return r;
        }
        if (letter == 'H') {
          const bool readable = CodeNumber(q, a);
          s_msg.p = static_cast<std::size_t>(q - s_msg.buffer.data());
          if (readable && a == 0) return Layout::WaitAdvance;
          continue;
        }
        if (letter == 'M') {
          if (CodeNumber(q, a)) {
            if (a == 0 || a == 2 || a == 4) Clear(win);
            if (a == 1 || a == 2) Home(win);
            if (a == 3 || a == 4) CarriageReturn(win);
          }
          s_msg.p = static_cast<std::size_t>(q - s_msg.buffer.data());
          continue;
        }
        if (letter == 'W') {
          const bool readable = CodeNumber(q, a);
          s_msg.p = static_cast<std::size_t>(q - s_msg.buffer.data());
          if (readable) {
            s_msg.wait_ms = static_cast<std::uint32_t>(a);
            return Layout::TimedWait;
          }
          continue;
        }
        // Any other character after "$" is laid out as itself.
        ++s_msg.p;
        if (s_msg.buffer[s_msg.p] == 0) return Layout::End;
        c = &s_msg.buffer[s_msg.p];
        [[fallthrough]];
      }
      default: {
        const CharMetrics m = MeasureChar(c);
        const bool punctuation = m.bytes == 2 && static_cast<unsigned char>(c[0]) == 0x81;
        const Layout r = vertical ? PlaceVertical(win, c, m, punctuation, false, 0, present)
                                  : PlaceHorizontal(win, c, m, punctuation, false, 0, present);
        if (r == Layout::Drew) s_msg.p += static_cast<std::size_t>(m.bytes);
        return r;
      }
    }
  }
}

Print PrintStep() {
  struct Restore {
    ~Restore() {
      s_msg.chars_per_step = s_msg.saved_chars;
      s_msg.skip_ticks = s_msg.saved_skip;
    }
  } restore;
  if (s_msg.skip_counter < s_msg.skip_ticks) {
    ++s_msg.skip_counter;
    return Print::Printing;
  }
  s_msg.skip_counter = 0;
  graphics::GraphicWindow& win = MessageWindow();
  for (std::int32_t k = 0; k < s_msg.chars_per_step; ++k) {
    if (Var(kVarMessageSpeed) != s_msg.speed_from) {
      ComputeSpeed();
      k = 0;
    }
    const Layout r = LayoutStep(win, true);
    if (r == Layout::WaitAdvance) {
      s_msg.page_full = false;
      return Print::WaitAdvance;
    }
    if (r == Layout::TimedWait) return Print::TimedWait;
    if (s_msg.buffer[s_msg.p] == 0) {
      RestoreStyleSlots();
      return Print::Done;
    }
    if (r == Layout::PageFull) {
      s_msg.page_full = true;
      return Print::WaitAdvance;
    }
  }
  return Print::Printing;
}

void StartMessage(std::int32_t window, const char* text) {
  s_msg.window = window;
  script::ExpandText(std::span<char>(s_msg.buffer.data(), s_msg.buffer.size()), text, script::ExpandMode::Message);
  s_msg.p = 0;
  ComputeSpeed();
  s_msg.skip_counter = s_msg.skip_ticks;
  s_msg.lockout_deadline = platform::Active().Millis() + s_msg.lockout;
}

void EnterTimedWait() {
  base::SetWaitDeadline(platform::Active().Millis() + s_msg.wait_ms);
  base::StatePush(base::kTimedWait);
}

graphics::GraphicWindow* WindowArg() { return graphics::WindowOperand(script::EvalValue()); }

}  // namespace

void PrintingStateStep() {
  switch (PrintStep()) {
    case Print::Done: base::StatePop(); break;
    case Print::WaitAdvance:
      base::StatePush(kStateClickWait);
      StartMarker();
      break;
    case Print::TimedWait: EnterTimedWait(); break;
    case Print::Printing: break;
  }
}

void ClickWaitAutoAdvance() {
  if (s_msg.auto_advance && base::CurrentState() == kStateClickWait) Advance(s_msg.advance_cause);
}

void ClickWaitBookkeeping() { s_msg.lockout_deadline = platform::Active().Millis() + s_msg.lockout; }

void Advance(std::uint32_t cause) {
  s_msg.advance_cause = cause;
  base::StatePop();
  StopMarker();
  if (s_msg.page_full) {
    graphics::GraphicWindow& win = MessageWindow();
    Clear(win);
    CarriageReturn(win);
  }
}

void InstantComplete(bool key_release) {
  if (!s_msg.instant_complete) return;
  if (key_release && static_cast<std::int32_t>(platform::Active().Millis() - s_msg.lockout_deadline) <= 0) return;
  s_msg.chars_per_step = 10000;
  s_msg.skip_ticks = 0;
}

void SetAutoAdvance(bool on) { s_msg.auto_advance = on; }
void SetOverflowCheck(bool on) { s_msg.overflow_check = on; }
bool AutoAdvance() { return s_msg.auto_advance; }
std::uint32_t AdvanceCause() { return s_msg.advance_cause; }

void ResetMessagesForRestart() {
  SetVerticalWriting(false);
  s_msg.auto_advance = false;
  s_msg.advance_cause = 0;
  s_msg.instant_complete = false;
  s_msg.lockout = 0;
  s_msg.page_full = false;
  s_msg.style_changed.fill(false);
  s_msg.marker.kind = -1;
  s_msg.marker.second = -1;
}

void ResetMessages() { s_msg = {}; }

namespace cmd {

// 0x009 window, text: starts a message; yields while it prints or waits.
script::Flow _mes() {
  const std::int32_t window = script::EvalValue();
  const char* text = script::ReadInlineString();
  if (!graphics::WindowOperand(window)) return script::Flow::Continue;
  StartMessage(window, text);
  switch (PrintStep()) {
    case Print::Done: return script::Flow::Continue;
    case Print::Printing: base::StatePush(kStatePrinting); return script::Flow::Yield;
    case Print::WaitAdvance:
      // A message that needs an advance within its first step overflowed its area: switch 3
      // has it reported, and it then waits as usual.
      if (s_msg.overflow_check) {
        static const std::string overflow = platform::Utf8ToSjis("メッセージのオーバーフローです。(_mes)");
        base::ErrorBox(overflow, platform::box::kIconExclamation);
      }
      base::StatePush(kStatePrinting);
      base::StatePush(kStateClickWait);
      StartMarker();
      return script::Flow::Yield;
    case Print::TimedWait:
      base::StatePush(kStatePrinting);
      EnterTimedWait();
      return script::Flow::Yield;
  }
  return script::Flow::Continue;
}

// 0x0E7 0 window, text: the whole message at once, as far as the area holds it.
script::Flow _mes_flush() {
  const std::int32_t window = script::EvalValue();
  const char* text = script::ReadInlineString();
  if (!graphics::WindowOperand(window)) return script::Flow::Continue;
  StartMessage(window, text);
  graphics::GraphicWindow& win = MessageWindow();
  for (;;) {
    const Layout r = LayoutStep(win, false);
    if (r == Layout::PageFull || r == Layout::WaitAdvance || r == Layout::End) break;
  }
  RestoreStyleSlots();
  return script::Flow::Continue;
}

// 0x00A window, x, y, width, height.
script::Flow _set_mes_area() {
  graphics::GraphicWindow* w = WindowArg();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t width = script::EvalValue(), height = script::EvalValue();
  if (!w) return script::Flow::Continue;
  const bool vertical = VerticalWriting();
  w->text_left = vertical ? x + width : x;
  w->text_x = w->text_left;
  w->text_y = y;
  w->line_start_x = vertical ? y : x;
  w->text_top = y;
  w->text_width = width;
  w->text_height = height;
  return script::Flow::Continue;
}

// 0x00B window, margin.
script::Flow _set_mes_margin() {
  graphics::GraphicWindow* w = WindowArg();
  const std::int32_t margin = script::EvalValue();
  if (w) w->text_parameter = margin;
  return script::Flow::Continue;
}

// 0x00C window, step.
script::Flow _set_mes_tab() {
  graphics::GraphicWindow* w = WindowArg();
  const std::int32_t step = script::EvalValue();
  if (w) {
    w->tab_step = step;
    w->line_start_x = w->text_left;
  }
  return script::Flow::Continue;
}

// 0x00D window, text: its first two bytes, little-endian, or 0.
script::Flow _set_mes_indent_char() {
  graphics::GraphicWindow* w = WindowArg();
  const char* text = script::ReadExpandedText(0, script::ExpandMode::Plain);
  if (w) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    w->indent_char = b0 == 0 ? 0 : static_cast<std::uint16_t>(b0 | static_cast<unsigned char>(text[1]) << 8);
  }
  return script::Flow::Continue;
}

namespace {
script::Flow AreaCommand(bool home, bool clear, bool cr, bool clear_first) {
  graphics::GraphicWindow* w = WindowArg();
  if (!w) return script::Flow::Continue;
  if (home) Home(*w);
  if (clear && clear_first) Clear(*w);
  if (cr) CarriageReturn(*w);
  if (clear && !clear_first) Clear(*w);
  return script::Flow::Continue;
}
}  // namespace

script::Flow _mes_home() { return AreaCommand(true, false, false, false); }
script::Flow _mes_clear() { return AreaCommand(false, true, false, false); }
script::Flow _mes_home_clear() { return AreaCommand(true, true, false, false); }
script::Flow _mes_cr() { return AreaCommand(false, false, true, false); }
script::Flow _mes_clear_cr() { return AreaCommand(false, true, true, true); }

// 0x011 window: waits for an advance.
script::Flow _mes_wait() {
  const std::int32_t window = script::EvalValue();
  if (graphics::WindowOperand(window)) s_msg.window = window;
  s_msg.page_full = false;
  base::StatePush(kStateClickWait);
  StartMarker();
  return script::Flow::Yield;
}

script::Flow _auto_advance_on() {
  s_msg.auto_advance = true;
  return script::Flow::Yield;
}

script::Flow _auto_advance_off() {
  s_msg.auto_advance = false;
  return script::Flow::Yield;
}

// 0x05D window, mode / 0x05E window, colour / 0x05F window, backing window, x, y, copy mode.
script::Flow _set_mes_clear_mode() {
  graphics::GraphicWindow* w = WindowArg();
  const std::int32_t mode = script::EvalValue();
  if (w) w->text_clear_mode = mode;
  return script::Flow::Continue;
}

script::Flow _set_mes_clear_colour() {
  graphics::GraphicWindow* w = WindowArg();
  const std::int32_t colour = script::EvalValue();
  if (w) w->text_clear_colour = colour;
  return script::Flow::Continue;
}

script::Flow _set_mes_backing() {
  graphics::GraphicWindow* w = WindowArg();
  const std::int32_t backing = script::EvalValue(), x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t mode = script::EvalValue();
  if (w) {
    w->backing_window = backing;
    w->backing_x = x;
    w->backing_y = y;
    w->backing_copy_mode = mode;
  }
  return script::Flow::Continue;
}

// 0x0BC-0x0BF: the click-wait marker's kind and fields.
script::Flow _set_wait_mark() {
  s_msg.marker.anime = script::EvalValue();
  s_msg.marker.kind = 0;
  s_msg.marker.second = -1;
  return script::Flow::Continue;
}

script::Flow _set_wait_mark_fill() {
  Marker& m = s_msg.marker;
  m.anime = script::EvalValue();
  m.colour = script::EvalValue();
  m.x = script::EvalValue(), m.y = script::EvalValue(), m.w = script::EvalValue(), m.h = script::EvalValue();
  m.kind = 1;
  m.second = -1;
  return script::Flow::Continue;
}

script::Flow _set_wait_mark_copy() {
  Marker& m = s_msg.marker;
  m.anime = script::EvalValue();
  m.source = script::EvalValue();
  m.source_x = script::EvalValue(), m.source_y = script::EvalValue();
  m.w = script::EvalValue(), m.h = script::EvalValue();
  m.target = script::EvalValue();
  m.x = script::EvalValue(), m.y = script::EvalValue();
  m.kind = 2;
  m.second = -1;
  return script::Flow::Continue;
}

script::Flow _set_wait_mark_pause() {
  s_msg.marker.anime = script::EvalValue();
  s_msg.marker.second = script::EvalValue();
  s_msg.marker.kind = 3;
  return script::Flow::Continue;
}

script::Flow _clear_wait_mark() {
  s_msg.marker.kind = -1;
  s_msg.marker.second = -1;
  graphics::RewindAnimes();
  return script::Flow::Continue;
}

// 0x0CE flag / 0x0CF variable.
script::Flow _set_vertical() {
  SetVerticalWriting(script::EvalValue() != 0);
  return script::Flow::Continue;
}

script::Flow _get_vertical() {
  script::SetVar(script::EvalVarIndex(), VerticalWriting() ? 1 : 0);
  return script::Flow::Continue;
}

// 0x0D7 variable.
script::Flow _get_advance_cause() {
  script::SetVar(script::EvalVarIndex(), static_cast<std::int32_t>(s_msg.advance_cause));
  return script::Flow::Continue;
}

// 0x0D9 window, x, y: the text area moves, the cursor keeps its place in it.
script::Flow _move_mes_area() {
  graphics::GraphicWindow* w = WindowArg();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  if (!w) return script::Flow::Continue;
  w->text_y += y - w->text_top;
  w->text_top = y;
  if (!VerticalWriting()) {
    w->text_x += x - w->text_left;
    w->text_left = x;
    w->line_start_x = x;
  } else {
    w->text_x += x + w->text_width - w->text_left;
    w->text_left = x + w->text_width;
    w->line_start_x = y;
  }
  return script::Flow::Continue;
}

// 0x0E7 6: waits for any key or click.
script::Flow _wait_any_key() {
  base::StatePush(kStateAnyKey);
  return script::Flow::Yield;
}

// 0x0E5 22 flag / 23 milliseconds.
script::Flow _set_click_complete() {
  s_msg.instant_complete = script::EvalValue() != 0;
  return script::Flow::Continue;
}

script::Flow _set_click_lockout() {
  s_msg.lockout = static_cast<std::uint32_t>(script::EvalValue());
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace text
