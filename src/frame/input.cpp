// Input routing.
//
// Mouse buttons are followed the way a hit test polls them: at every pointer event over a
// window the asynchronous state of the primary, secondary and middle buttons is compared
// with its holder (the window that saw it go down; 0 none, -1 pressed outside the picture,
// so it must be released before it counts again).
//
// On-screen buttons: 256 records of a command identifier, the hit rectangle in a window and
// three looks (normal, hover, pressed: a window and a position each); a pressed-look x of -2
// makes a button swallow clicks without a command.
#include "frame/input.h"

#include <array>

#include "base/error.h"
#include "frame/app.h"
#include "frame/tick.h"
#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "script/calls.h"
#include "script/variables.h"
#include "text/choice.h"
#include "text/message.h"

namespace frame {
namespace {

struct Look {
  std::int32_t window = 0, x = 0, y = 0;
};

struct Button {
  bool used = false;
  std::uint32_t command = 0;           // sent as a menu command on release
  std::int32_t window = 0;             // the window whose picture holds the hit rectangle
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  Look normal, hover, pressed;
};

enum class Lit : std::uint8_t { None, Hover, Pressed };

// A window message the wheel posts: key down 0x100, key up 0x101, command 0x111 (the
// messages a script maps the wheel onto); 0 is an empty entry.
struct WheelEntry {
  std::uint32_t message = 0, first = 0, second = 0;
};
constexpr std::uint32_t kMessageKeyDown = 0x100, kMessageKeyUp = 0x101, kMessageCommand = 0x111;

struct Input {
  std::int32_t drag_x = 3;                  // horizontal drag tolerance, pixels
  std::int32_t drag_y = 3;                  // vertical drag tolerance, pixels
  std::array<std::int8_t, 256> event_keys{};      // input-event key table
  std::array<std::uint32_t, 256> advance_keys{};  // 1: the key ends a click wait
  std::uint32_t last_input_code = 0;        // the input that fired the input event
  std::uint32_t last_input_kind = 0;        //   1 down, 2 up
  std::uint32_t last_choice_input = 0;      // the code last used in a choice
  bool click_on_press = false;              // a primary press counts as a click at once
  std::array<int, 3> holders{};             // primary, secondary, middle: window + 1, 0 none, -1 outside
  std::array<Button, 256> buttons{};        // on-screen buttons
  bool any_button = false;                  // some button is used
  Lit lit = Lit::None;                      // how the lit button is drawn
  int lit_button = 0;                       // which one
  bool wheel_installed = false;             // wheel support switched on
  bool wheel_enabled = false;               // the mapping is in force (only while installed)
  std::array<WheelEntry, 8> wheel_up{};     // posted for a turn away from the user
  std::array<WheelEntry, 8> wheel_down{};   // posted for a turn toward the user
  bool hooks = false;                       // right button -> Escape, keypad -> arrows, Space -> Enter
};
Input s_input;


constexpr int kKeyIndexCodes[36] = {1,    2,    0x0D, 0x1B, 0x26, 0x28, 0x25, 0x27, 0x21, 0x22, 0x60, 0x61,
                                    0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x70, 0x71, 0x72, 0x73,
                                    0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F};

bool InReleaseWait() {
  const std::uint32_t s = base::CurrentState();
  return s == base::kReleaseWait || s == base::kReleaseWaitTicking;
}

bool InputEventOn() { return script::EventRegistered(script::ScriptEvent::Input); }

void FireInput(std::uint32_t code, std::uint32_t kind) {
  s_input.last_input_code = code;
  s_input.last_input_kind = kind;
  script::FireEvent(script::ScriptEvent::Input);
}

bool Held(int key) { return (platform::Active().KeyState(key) & 0x8000) != 0; }

// --- on-screen buttons ---
void DrawLook(const Button& b, const Look& look) {
  graphics::GraphicWindow* source = graphics::FindWindow(look.window);
  graphics::GraphicWindow* target = graphics::FindWindow(b.window);
  if (!source || !target) return;
  graphics::CopyRect(0, -1, false, *source, look.x, look.y, b.w, b.h, *target, b.x, b.y, true);
}

int HitButton(int window, std::int32_t x, std::int32_t y) {
  for (int i = 0; i < 256; ++i) {
    const Button& b = s_input.buttons[static_cast<std::size_t>(i)];
    if (b.used && b.window == window && x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return i;
  }
  return -1;
}

Button& ButtonAt(int i) { return s_input.buttons[static_cast<std::size_t>(i)]; }

void UnlightButton() {
  if (s_input.lit != Lit::None) DrawLook(ButtonAt(s_input.lit_button), ButtonAt(s_input.lit_button).normal);
  s_input.lit = Lit::None;
}

bool ButtonsHover(int window, std::int32_t x, std::int32_t y) {
  if (!s_input.any_button) return false;
  const int hit = HitButton(window, x, y);
  if (hit < 0) {
    UnlightButton();
    return false;
  }
  if (s_input.lit != Lit::None && s_input.lit_button == hit) return true;
  UnlightButton();
  DrawLook(ButtonAt(hit), ButtonAt(hit).hover);
  s_input.lit = Lit::Hover;
  s_input.lit_button = hit;
  return true;
}

bool ButtonsDown(int window, std::int32_t x, std::int32_t y) {
  if (!s_input.any_button) return false;
  const int hit = HitButton(window, x, y);
  if (hit < 0) return false;
  if (ButtonAt(hit).pressed.x == -2) return true;
  if (s_input.lit == Lit::Pressed && s_input.lit_button == hit) return true;
  UnlightButton();
  DrawLook(ButtonAt(hit), ButtonAt(hit).pressed);
  s_input.lit = Lit::Pressed;
  s_input.lit_button = hit;
  return true;
}

bool ButtonsUp(int window, std::int32_t x, std::int32_t y) {
  if (!s_input.any_button) return false;
  const int hit = HitButton(window, x, y);
  if (hit < 0) return false;
  if (ButtonAt(hit).pressed.x == -2) return true;
  UnlightButton();
  DrawLook(ButtonAt(hit), ButtonAt(hit).normal);
  script::MenuCommandEvent(ButtonAt(hit).command);
  ButtonsHover(window, x, y);
  return true;
}

// --- the state reactions ---
void PopWait() { base::StatePop(); }

void SecondaryOrMiddleUp(int code, int window, std::int32_t x, std::int32_t y) {
  (void)window;
  if (InReleaseWait()) return;
  if (InputEventOn() && (s_input.event_keys[static_cast<std::size_t>(code)] & 2)) {
    FireInput(static_cast<std::uint32_t>(code), 2);
    return;
  }
  switch (base::CurrentState()) {
    case base::kClickWait:
      if (s_input.advance_keys[static_cast<std::size_t>(code)] == 1) text::Advance(static_cast<std::uint32_t>(code));
      break;
    case base::kAnyKeyWait:
    case base::kMovieWaitSkippable:
    case base::kMediaWaitSkippable: PopWait(); break;
    case base::kChoice:
      s_input.last_choice_input = static_cast<std::uint32_t>(code);
      text::ChoiceButtonUp(code, x, y);
      break;
    default: break;
  }
}

void ButtonDownReport(int index, int window, std::int32_t x, std::int32_t y) {
  if (index == 0) {
    PrimaryDown(window, x, y);
    if (s_input.click_on_press) PrimaryUp(window, x, y);
    return;
  }
  // Secondary and middle downs only reach the input event.
  const int code = index == 1 ? 2 : 4;
  if (!InReleaseWait() && InputEventOn() && (s_input.event_keys[static_cast<std::size_t>(code)] & 1)) {
    FireInput(static_cast<std::uint32_t>(code), 1);
  }
}

void ButtonUpReport(int index, int window, std::int32_t x, std::int32_t y) {
  if (index == 0) PrimaryUp(window, x, y);
  else SecondaryOrMiddleUp(index == 1 ? 2 : 4, window, x, y);
}

// The hit-test poll of the three buttons at a pointer event inside or outside the picture.
// A button event says itself whether its button is down: a quick click reaches us as two
// events after the button is already up again.
void PollButtons(int window, std::int32_t x, std::int32_t y, bool inside, int event_key, bool event_down) {
  if (!inside) {
    s_input.holders.fill(-1);
    return;
  }
  const bool swapped = platform::Active().ButtonsSwapped();
  const int keys[3] = {swapped ? 2 : 1, swapped ? 1 : 2, 4};
  for (int i = 0; i < 3; ++i) {
    int& holder = s_input.holders[static_cast<std::size_t>(i)];
    const bool down = keys[i] == event_key ? event_down : Held(keys[i]);
    if (down) {
      if (holder == 0) {
        holder = window + 1;
        ButtonDownReport(i, window, x, y);
      }
    } else {
      if (holder == window + 1) ButtonUpReport(i, window, x, y);
      holder = 0;
    }
  }
}

bool IsDebugKey(int code) { return code == 'D' || code == 'F' || code == 'P' || code == 'R' || code == 'W'; }

enum class DebugWindow { Log, Files, Variables, Windows };
// The developer windows other than the palette window are not built: their keys reach here
// and nothing opens.
void OpenDebugWindowNotBuilt(DebugWindow /*which*/) {}

// Shift + D, F, P, R, W open the developer windows.
void DebugKey(int code) {
  if (!Held(kKeyShift)) return;
  switch (code) {
    case 'P': graphics::TogglePaletteWindow(); break;
    case 'D': OpenDebugWindowNotBuilt(DebugWindow::Log); break;
    case 'F': OpenDebugWindowNotBuilt(DebugWindow::Files); break;
    case 'R': OpenDebugWindowNotBuilt(DebugWindow::Variables); break;
    case 'W': OpenDebugWindowNotBuilt(DebugWindow::Windows); break;
    default: break;
  }
}

bool AdvanceEntry(int code) { return s_input.advance_keys[static_cast<std::size_t>(code & 0xFF)] == 1; }

// Keypad 0, 2, 4, 6, 8 also count as Escape, Down, Left, Right, Up.
int PadAlias(int code) {
  switch (code) {
    case 0x60: return kKeyEscape;
    case 0x62: return kKeyDown;
    case 0x64: return kKeyLeft;
    case 0x66: return kKeyRight;
    case 0x68: return kKeyUp;
    default: return -1;
  }
}

// The keyboard hook: keypad 2, 8, 4, 6 become Down, Up, Left, Right, keypad 0 Escape, Space
// Enter.
int HookedKey(int code) {
  if (!s_input.hooks) return code;
  switch (code) {
    case 0x62: return kKeyDown;
    case 0x68: return kKeyUp;
    case 0x64: return kKeyLeft;
    case 0x66: return kKeyRight;
    case 0x60: return kKeyEscape;
    case kKeySpace: return kKeyEnter;
    default: return code;
  }
}

void PostWheelEntry(int window, const WheelEntry& e) {
  switch (e.message) {
    case kMessageKeyDown: KeyDown(window, static_cast<int>(e.first)); break;
    case kMessageKeyUp: KeyUp(window, static_cast<int>(e.first)); break;
    case kMessageCommand: script::MenuCommandEvent(e.first & 0xFFFF); break;
    default: break;
  }
}

// A wheel turn posts its table's entries in order, skipping empty ones.
void Wheel(int window, int delta) {
  if (!s_input.wheel_installed || !s_input.wheel_enabled) return;
  for (const WheelEntry& e : delta > 0 ? s_input.wheel_up : s_input.wheel_down) {
    if (e.message != 0) PostWheelEntry(window, e);
  }
}

}  // namespace

int KeyIndexCode(std::int32_t index) { return index >= 0 && index < 36 ? kKeyIndexCodes[index] : -1; }

void SetDragTolerance(std::int32_t horizontal, std::int32_t vertical) {
  s_input.drag_x = horizontal;
  s_input.drag_y = vertical;
}

std::int32_t DragToleranceX() { return s_input.drag_x; }
std::int32_t DragToleranceY() { return s_input.drag_y; }

void PrimaryDown(int window, std::int32_t x, std::int32_t y) {
  if (InReleaseWait()) return;
  if (InputEventOn() && (s_input.event_keys[1] & 1)) {
    FireInput(1, 1);
    return;
  }
  if (ButtonsDown(window, x, y)) return;
  if (base::CurrentState() == base::kChoice) text::ChoicePrimaryDown(window, x, y);
}

void PrimaryUp(int window, std::int32_t x, std::int32_t y) {
  if (InReleaseWait()) return;
  if (InputEventOn() && (s_input.event_keys[1] & 2)) {
    FireInput(1, 2);
    return;
  }
  if (ButtonsUp(window, x, y)) return;
  switch (base::CurrentState()) {
    case base::kMessagePrinting: text::InstantComplete(false); break;
    case base::kClickWait: text::Advance(1); break;
    case base::kAnyKeyWait:
    case base::kMovieWaitSkippable:
    case base::kMediaWaitSkippable: PopWait(); break;
    case base::kChoice:
      s_input.last_choice_input = 1;
      text::ChoicePrimaryUp(window, x, y);
      break;
    default: break;
  }
}

void SecondaryUp(int window, std::int32_t x, std::int32_t y) { SecondaryOrMiddleUp(2, window, x, y); }
void MiddleUp(int window, std::int32_t x, std::int32_t y) { SecondaryOrMiddleUp(4, window, x, y); }

void PointerMove(int window, std::int32_t x, std::int32_t y) {
  if (ButtonsHover(window, x, y)) return;
  if (base::CurrentState() == base::kChoice) text::ChoicePointerMove(window, x, y);
}

void KeyDown(int /*window*/, int code) {
  code &= 0xFF;
  if (InputEventOn()) {
    const std::int8_t mode = s_input.event_keys[static_cast<std::size_t>(code)];
    if (mode == 1 || mode == 3) {
      FireInput(static_cast<std::uint32_t>(code), 1);
      return;
    }
    if (mode == 2) return;
  }
  const std::uint32_t state = base::CurrentState();
  if (code == kKeyTab) {
    if (state == base::kChoice) {
      s_input.last_choice_input = kKeyTab;
      text::ChoiceKeyDown(code, Held(kKeyShift));
    }
    return;
  }
  if (code == kKeyEnter || code == kKeySpace) {
    if (state == base::kClickWait) text::Advance(static_cast<std::uint32_t>(code));
    else if (state == base::kAnyKeyWait || state == base::kMovieWaitSkippable || state == base::kMediaWaitSkippable)
      PopWait();
    else if (state == base::kChoice) text::ChoiceKeyDown(code, false);
    return;
  }
  if (code >= kKeyLeft && code <= kKeyDown) {
    if (state == base::kClickWait && AdvanceEntry(code)) text::Advance(static_cast<std::uint32_t>(code));
    else if (state == base::kAnyKeyWait) PopWait();
    else if (state == base::kChoice) text::ChoiceKeyDown(code, false);
    return;
  }
  if (const int alias = PadAlias(code); alias >= 0) {
    if (state == base::kClickWait && (AdvanceEntry(code) || AdvanceEntry(alias)))
      text::Advance(static_cast<std::uint32_t>(code));
    else if (state == base::kAnyKeyWait) PopWait();
    else if ((state == base::kMovieWaitSkippable || state == base::kMediaWaitSkippable) && code == kKeyPad0) PopWait();
    else if (state == base::kChoice) text::ChoiceKeyDown(code, false);
    return;
  }
  if (IsDebugKey(code)) {
    if (state == base::kClickWait && AdvanceEntry(code)) text::Advance(static_cast<std::uint32_t>(code));
    else if (state == base::kAnyKeyWait) PopWait();
    else if (state == base::kChoice && text::ChoiceTriggerBound(code)) text::ChoiceKeyDown(code, false);
    else DebugKey(code);
    return;
  }
  if (state == base::kClickWait && AdvanceEntry(code)) {
    text::Advance(static_cast<std::uint32_t>(code));
  } else if (state == base::kAnyKeyWait) {
    PopWait();
  } else if ((state == base::kMovieWaitSkippable || state == base::kMediaWaitSkippable) && code == kKeyEscape) {
    PopWait();
  } else if (state == base::kChoice) {
    s_input.last_choice_input = static_cast<std::uint32_t>(code);
    text::ChoiceKeyDown(code, Held(kKeyShift));
  }
}

void KeyUp(int /*window*/, int code) {
  code &= 0xFF;
  if (InputEventOn()) {
    const std::int8_t mode = s_input.event_keys[static_cast<std::size_t>(code)];
    if (mode == 2 || mode == 3) {
      FireInput(static_cast<std::uint32_t>(code), 2);
      return;
    }
    if (mode == 1) return;
  }
  if (code != kKeyEnter && code != kKeySpace) return;
  if (base::CurrentState() == base::kMessagePrinting) text::InstantComplete(true);
  else if (base::CurrentState() == base::kChoice) text::ChoiceKeyUp(code);
}

void RouteInputEvent(const platform::Event& event) {
  const int window = event.display;  // display n shows window n
  const graphics::GraphicWindow* record = graphics::FindWindow(window);
  if (!record) return;
  switch (event.kind) {
    case platform::EventKind::MouseMove:
    case platform::EventKind::MouseDown:
    case platform::EventKind::MouseUp: {
      // The pointer and the buttons are followed only while the program is the active one.
      if (!ProgramActive()) return;
      const std::int32_t zx = graphics::ZoomX() > 0 ? graphics::ZoomX() : 100;
      const std::int32_t zy = graphics::ZoomY() > 0 ? graphics::ZoomY() : 100;
      const std::int32_t x = event.x * 100 / zx, y = event.y * 100 / zy;
      const bool inside = x >= 0 && y >= 0 && x < record->picture.width && y < record->picture.height;
      const bool button_event = event.kind != platform::EventKind::MouseMove;
      PollButtons(window, x, y, inside, button_event ? event.key : 0,
                  event.kind == platform::EventKind::MouseDown);
      if (event.kind == platform::EventKind::MouseMove && inside) PointerMove(window, x, y);
      break;
    }
    case platform::EventKind::KeyDown: KeyDown(window, HookedKey(event.key)); break;
    case platform::EventKind::KeyUp: KeyUp(window, HookedKey(event.key)); break;
    case platform::EventKind::Wheel: Wheel(window, event.wheel); break;
    default: break;
  }
  // The mouse hook: the right button also presses and releases Escape.
  if (s_input.hooks && event.key == 2 && event.kind == platform::EventKind::MouseDown) KeyDown(window, kKeyEscape);
  if (s_input.hooks && event.key == 2 && event.kind == platform::EventKind::MouseUp) KeyUp(window, kKeyEscape);
}

std::uint32_t AdvanceKey(int code) { return s_input.advance_keys[static_cast<std::size_t>(code & 0xFF)]; }
void SetLastChoiceInput(std::uint32_t code) { s_input.last_choice_input = code; }

void ResetInputForRestart() {
  // Kept: the drag tolerance, the wheel's installation and tables, the hooks.
  Input kept = s_input;
  s_input = {};
  s_input.drag_x = kept.drag_x;
  s_input.drag_y = kept.drag_y;
  s_input.wheel_installed = kept.wheel_installed;
  s_input.wheel_up = kept.wheel_up;
  s_input.wheel_down = kept.wheel_down;
  s_input.hooks = kept.hooks;
}

void ResetInput() { s_input = {}; }

namespace cmd {

// 0x0AB var code, var kind: the input that fired the input event last.
script::Flow _get_input() {
  const std::int32_t code = script::EvalVarIndex(), kind = script::EvalVarIndex();
  script::SetVar(code, static_cast<std::int32_t>(s_input.last_input_code));
  script::SetVar(kind, static_cast<std::int32_t>(s_input.last_input_kind));
  return script::Flow::Continue;
}

// 0x0AC code, mode / 0x0AD var, code.
script::Flow _set_input_key() {
  const std::int32_t code = script::EvalValue(), mode = script::EvalValue();
  s_input.event_keys[static_cast<std::size_t>(code & 0xFF)] = static_cast<std::int8_t>(mode);
  return script::Flow::Continue;
}

script::Flow _get_input_key() {
  const std::int32_t var = script::EvalVarIndex(), code = script::EvalValue();
  script::SetVar(var, s_input.event_keys[static_cast<std::size_t>(code & 0xFF)]);
  return script::Flow::Continue;
}

// 0x09A n, identifier, window, x, y, width, height, then normal, hover and pressed looks.
script::Flow _set_button() {
  const std::int32_t n = script::EvalValue();
  std::int32_t v[15];
  for (std::int32_t& value : v) value = script::EvalValue();
  Button& b = s_input.buttons[static_cast<std::size_t>(n & 0xFF)];
  b.used = true;
  b.command = static_cast<std::uint32_t>(v[0]);
  b.window = v[1];
  b.x = v[2], b.y = v[3], b.w = v[4], b.h = v[5];
  b.normal = {v[6], v[7], v[8]};
  b.hover = {v[9], v[10], v[11]};
  b.pressed = {v[12], v[13], v[14]};
  s_input.any_button = true;
  return script::Flow::Continue;
}

script::Flow _delete_button() {
  const std::int32_t n = script::EvalValue() & 0xFF;
  s_input.buttons[static_cast<std::size_t>(n)].used = false;
  if (s_input.lit != Lit::None && s_input.lit_button == n) s_input.lit = Lit::None;
  bool any = false;
  for (const Button& b : s_input.buttons) any = any || b.used;
  s_input.any_button = any;
  return script::Flow::Continue;
}

script::Flow _clear_buttons() {
  for (Button& b : s_input.buttons) b.used = false;
  s_input.any_button = false;
  s_input.lit = Lit::None;
  return script::Flow::Continue;
}

// 0x0C1 var / 0x0C2 value: the right button and Escape as advance keys.
script::Flow _get_cancel_advance() {
  script::SetVar(script::EvalVarIndex(), static_cast<std::int32_t>(s_input.advance_keys[2] | s_input.advance_keys[0x1B]));
  return script::Flow::Continue;
}

script::Flow _set_cancel_advance() {
  const auto value = static_cast<std::uint32_t>(script::EvalValue());
  s_input.advance_keys[0x1B] = value;
  s_input.advance_keys[2] = value;
  return script::Flow::Continue;
}

script::Flow _click_on_press_on() {
  s_input.click_on_press = true;
  return script::Flow::Continue;
}

script::Flow _click_on_press_off() {
  s_input.click_on_press = false;
  return script::Flow::Continue;
}

// 0x0D6 [flags = 3]: bit 1 drops the pending clicks and keys, bit 0 waits until every key is
// released.
script::Flow _release_wait() {
  const std::int32_t flags = script::AtInstructionEnd() ? 3 : script::EvalValue();
  if (flags & 2) platform::DiscardPendingInput();
  if (flags & 1) {
    base::ClearReleaseHistory();
    base::StatePush(base::kReleaseWaitTicking);
  }
  return script::Flow::Yield;
}

// 0x0D8 key index, value.
script::Flow _set_advance_key_index() {
  const std::int32_t index = script::EvalValue();
  const auto value = static_cast<std::uint32_t>(script::EvalValue());
  if (const int code = KeyIndexCode(index); code >= 0) s_input.advance_keys[static_cast<std::size_t>(code)] = value;
  return script::Flow::Continue;
}

script::Flow _get_choice_input() {
  script::SetVar(script::EvalVarIndex(), static_cast<std::int32_t>(s_input.last_choice_input));
  return script::Flow::Continue;
}

// 0x0E0 14 / 15 code, value.
script::Flow _clear_advance_keys() {
  s_input.advance_keys.fill(0);
  return script::Flow::Continue;
}

script::Flow _set_advance_key() {
  const std::int32_t code = script::EvalValue();
  const auto value = static_cast<std::uint32_t>(script::EvalValue());
  s_input.advance_keys[static_cast<std::size_t>(code & 0xFF)] = value;
  return script::Flow::Continue;
}

// --- the wheel library (0x0E6) ---
script::Flow _wheel_install() {
  s_input.wheel_installed = true;
  s_input.wheel_enabled = false;
  s_input.wheel_up = {};
  s_input.wheel_down = {};
  return script::Flow::Continue;
}

script::Flow _wheel_disable() {
  s_input.wheel_enabled = false;
  return script::Flow::Continue;
}

script::Flow _wheel_get_installed() {
  script::SetVar(script::EvalVarIndex(), s_input.wheel_installed ? 1 : 0);
  return script::Flow::Continue;
}

script::Flow _wheel_enable() {
  if (s_input.wheel_installed) s_input.wheel_enabled = true;
  return script::Flow::Continue;
}

script::Flow _wheel_disable_if_installed() {
  if (s_input.wheel_installed) s_input.wheel_enabled = false;
  return script::Flow::Continue;
}

script::Flow _wheel_get_enabled() {
  script::SetVar(script::EvalVarIndex(), s_input.wheel_enabled ? 1 : 0);
  return script::Flow::Continue;
}

script::Flow _wheel_clear_up() {
  s_input.wheel_up = {};
  return script::Flow::Continue;
}

script::Flow _wheel_clear_down() {
  s_input.wheel_down = {};
  return script::Flow::Continue;
}

namespace {
script::Flow SetWheelEntry(std::array<WheelEntry, 8>& table) {
  const std::int32_t i = script::EvalValue();
  const auto message = static_cast<std::uint32_t>(script::EvalValue());
  const auto first = static_cast<std::uint32_t>(script::EvalValue());
  const auto second = static_cast<std::uint32_t>(script::EvalValue());
  // Indices outside the eight entries are refused.
  if (i >= 0 && i < 8) table[static_cast<std::size_t>(i)] = {message, first, second};
  return script::Flow::Continue;
}
}  // namespace

script::Flow _wheel_set_up() { return SetWheelEntry(s_input.wheel_up); }
script::Flow _wheel_set_down() { return SetWheelEntry(s_input.wheel_down); }

script::Flow _input_hooks() {
  s_input.hooks = script::EvalValue() != 0;
  return script::Flow::Continue;
}

// --- windows, pointer and coordinates ---
// 0x034 var, window: 1 when the window has its picture.
script::Flow _window_exists() {
  const std::int32_t var = script::EvalVarIndex();
  const graphics::GraphicWindow* w = graphics::FindWindow(script::EvalValue());
  script::SetVar(var, w && w->Exists() ? 1 : 0);
  return script::Flow::Continue;
}

// 0x066 x, y: the pointer to that screen position.
script::Flow _set_cursor_pos() {
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  platform::Active().SetCursorPos(x, y);
  return script::Flow::Continue;
}

namespace {
script::Flow ConvertPoint(int sign) {
  const std::int32_t vx = script::EvalVarIndex(), vy = script::EvalVarIndex();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const platform::Rect client = platform::Active().ClientRect(0);
  script::SetVar(vx, x + sign * client.x);
  script::SetVar(vy, y + sign * client.y);
  return script::Flow::Continue;
}
}  // namespace

// 0x068 / 0x069 var x, var y, x, y: main-window client <-> screen coordinates.
script::Flow _client_to_screen() { return ConvertPoint(1); }
script::Flow _screen_to_client() { return ConvertPoint(-1); }

// 0x070 left, top, right, bottom: the hit margins of every window.
script::Flow _set_all_hit_margins() {
  const std::int32_t l = script::EvalValue(), t = script::EvalValue();
  const std::int32_t r = script::EvalValue(), b = script::EvalValue();
  for (int n = 0; n < graphics::kWindowCount; ++n) {
    graphics::GraphicWindow& w = graphics::Window(n);
    w.hit_left = l, w.hit_top = t, w.hit_right = r, w.hit_bottom = b;
  }
  return script::Flow::Continue;
}

// 0x075 var x, var y: the main window's zoom percentages.
script::Flow _get_window_zoom() {
  const std::int32_t vx = script::EvalVarIndex(), vy = script::EvalVarIndex();
  script::SetVar(vx, graphics::ZoomX());
  script::SetVar(vy, graphics::ZoomY());
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace frame
