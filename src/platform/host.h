// The host layer: everything the engine needs from the operating system, in engine units.
//
// The engine talks to exactly one Host at a time (set at start-up, reached through Active()).
// Two backends implement it: platform/sdl (a real window, input and audio device) and
// platform/headless (no devices, a virtual clock, scripted answers, frames kept in memory).
// No SDL or operating-system type appears in this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Rect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// A finished picture to show: 8 bits with a 256-entry palette, or 24-bit BGR.
// Rows are `stride` bytes apart, the first row is the top one.
struct PixelView {
  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0, height = 0, stride = 0;
  int depth = 8;                            // 8 or 24
  const std::uint8_t* palette = nullptr;    // 256 entries of blue, green, red, unused (8-bit only)
};

// Message-box style bits and the buttons a box returns, as the games know them: the low four
// bits choose the buttons, the next four the icon, 0x100 and 0x200 make the second or third
// button the default one.
namespace box {
inline constexpr int kOk = 0x00, kOkCancel = 0x01, kAbortRetryIgnore = 0x02, kYesNoCancel = 0x03, kYesNo = 0x04,
                     kRetryCancel = 0x05, kButtonMask = 0x0F;
inline constexpr int kIconStop = 0x10, kIconQuestion = 0x20, kIconExclamation = 0x30, kIconInformation = 0x40,
                     kIconMask = 0xF0;
inline constexpr int kDefaultSecond = 0x100, kDefaultThird = 0x200, kDefaultMask = 0x300;
inline constexpr int kAnswerOk = 1, kAnswerCancel = 2, kAnswerAbort = 3, kAnswerRetry = 4, kAnswerIgnore = 5,
                     kAnswerYes = 6, kAnswerNo = 7;
}  // namespace box

enum class EventKind : std::uint8_t {
  CloseRequest,   // the main window's close button (or the desktop asked us to quit)
  Maximise,       // maximise box or caption double click on the main window
  Activate,       // the program gained the input focus
  Deactivate,     // the program lost it
  MouseMove,
  MouseDown,
  MouseUp,
  Wheel,
  KeyDown,
  KeyUp,
  Expose,         // a display window needs its picture again
  Destroyed,      // the main window was destroyed from outside: the program must stop
  FullscreenKey,  // the player pressed Alt+Enter: the engine switches full screen
};

// Mouse buttons and keys use the engine's virtual-key numbers (1 left button, 2 right,
// 4 middle, 0x0D return, 0x1B escape, 0x20 space, 0x25-0x28 arrows, 0x30-0x39 and 0x41-0x5A
// digits and letters, 0x60-0x69 keypad 0-9, 0x70-0x7F F1-F16, ...).
struct Event {
  EventKind kind = EventKind::Expose;
  int display = 0;          // which display window it concerns (0 the main window)
  std::int32_t x = 0, y = 0;  // client coordinates of the pointer
  int key = 0;              // virtual-key number (keys and mouse buttons)
  int wheel = 0;            // wheel steps, positive away from the user
  bool repeat = false;      // key auto-repeat
};

struct DisplayMode {
  std::int32_t width = 0, height = 0, bits = 32, refresh = 60;
};

// Audio: the host pulls mixed 16-bit stereo frames from the engine's mixer on its own thread.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Mix(std::int16_t* stereo_frames, std::size_t frame_count) = 0;
  // Moves on by `frame_count` frames that nobody hears (headless, when nothing is recorded):
  // the state afterwards is as after Mix.
  virtual void Skip(std::size_t frame_count) {
    std::int16_t scratch[2 * 512];
    for (std::size_t done = 0; done < frame_count;) {
      const std::size_t n = frame_count - done < 512 ? frame_count - done : 512;
      Mix(scratch, n);
      done += n;
    }
  }
};

// The frame of a display window: the picture size at 100 %, as last presented.
struct CapturedFrame {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgr;   // width * height * 3, top row first
};

// A modal dialog the engine fills in and reads back: pages of controls (shown as tabs when
// there are several), OK and, when its text is not empty, Cancel. Texts are UTF-8.
struct FormControl {
  enum class Kind : std::uint8_t {
    Text,    // a static text
    Edit,    // an edit field: `text`, at most `limit` bytes
    Radio,   // one of the radio buttons with the same `group`; `value` 1 on the chosen one
    Check,   // a check box: `value` 1 or 0
    Slider,  // `value` from 0 to `max`
    List,    // `options`; `value` the chosen index, -1 for none
    Button,  // a button: pressed, it copies `text` into control `target` (an edit), or with
             // `target` -1 sets `value` to 1 and disables itself
    Browse,  // a button opening a folder chooser titled `text` for the edit `target`
  };
  Kind kind = Kind::Text;
  std::string label;
  std::string text;
  std::int32_t value = 0;
  std::int32_t max = 0;
  std::int32_t group = 0;
  std::int32_t target = -1;
  std::size_t limit = 0;
  bool enabled = true;
  std::vector<std::string> options;
};
struct FormPage {
  std::string tab;
  std::vector<FormControl> controls;
};
struct FormDialog {
  std::string caption;
  std::vector<FormPage> pages;
  int page = 0;                  // the page shown first; afterwards the page last shown
  std::string ok = "OK";
  std::string cancel;            // empty: no Cancel button
};

// What the volume dialog shows: per family a slider 0 … 1000, a method list and a restore
// check box; eight slot sliders.
struct VolumeDialogModel {
  struct Family {
    std::string caption;               // UTF-8
    std::vector<std::string> methods;  // UTF-8, list order
    int method = 0;                    // the selected entry
    bool restore = false;
    int volume = 0;                    // 0 … 1000
  };
  struct Slot {
    std::string label;  // UTF-8
    bool shown = false; // the slot has a slider
    int max = 0;        // its range is 0 … max
    int position = 0;
  };
  std::string restore_text;  // the check boxes' text
  Family families[4];
  Slot slots[8];
};

class VolumeDialogListener {
 public:
  virtual ~VolumeDialogListener() = default;
  virtual void FamilyVolumeMoved(int family, int volume) = 0;
  virtual void FamilyMethodChosen(int family, int method) = 0;
  virtual void RestoreChanged(int family, bool restore) = 0;
  virtual void SlotMoved(int slot, int position) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // --- clock and time ---
  // Multimedia clock in milliseconds; wraps at 2^32.
  virtual std::uint32_t Millis() = 0;
  // Sleeps until the clock reaches `ms` or an event arrives, presenting pending frames
  // meanwhile. The headless clock jumps straight to `ms`.
  virtual void WaitUntil(std::uint32_t ms) = 0;
  // Whether the script slice that started with `deadline` (clock + 55 ms) has used up its time
  // after `instructions` instructions (ChargeWork's units included). Headless treats a slice
  // as full after a fixed count, so runs stay deterministic.
  virtual bool SliceOver(std::uint32_t deadline, std::uint64_t instructions) = 0;
  // True for the deterministic backend (tests, --headless).
  virtual bool IsHeadless() const = 0;

  // --- events and input ---
  virtual bool PollEvent(Event& out) = 0;
  // Removes from the main window's queue the oldest pending message of each input kind whose
  // bit is set in `kinds` (bit n: InputKind n) and clears the bits of the kinds it removed.
  virtual void DropPendingInput(std::uint8_t& kinds) = 0;
  // Asynchronous key state: bit 15 set while the key or button is down.
  virtual std::uint16_t KeyState(int key) = 0;
  virtual void CursorPos(std::int32_t& screen_x, std::int32_t& screen_y) = 0;
  virtual void SetCursorPos(std::int32_t screen_x, std::int32_t screen_y) = 0;
  virtual void ShowCursor(bool shown) = 0;
  virtual bool ButtonsSwapped() = 0;

  // --- display windows (0 is the main window; others are opened on demand) ---
  virtual void SetTitle(int display, std::string_view utf8_title) = 0;
  virtual void SetClientSize(int display, std::int32_t width, std::int32_t height) = 0;
  virtual void SetPosition(int display, std::int32_t x, std::int32_t y) = 0;
  virtual void ShowDisplay(int display, bool shown) = 0;
  virtual void SetFullscreen(int display, bool fullscreen) = 0;
  // Brings the display window to the top and gives it the input focus.
  virtual void RaiseDisplay(int /*display*/) {}
  // Copies the rectangle of the picture into the display window's frame; it reaches the
  // screen at the next present. The picture has the display window's client size.
  virtual void Present(int display, const PixelView& picture, Rect dirty) = 0;
  virtual std::vector<DisplayMode> DisplayModes() = 0;
  virtual DisplayMode DesktopMode() = 0;
  // A display's frame keeps the picture size (SetClientSize); the window shows it scaled by
  // the zoom, or fitted to the desktop with its aspect kept while full screen.
  // Opens display window `display` (1 and up), owned by the main window, its client origin
  // at (client.x, client.y) on the screen and its frame client.w x client.h; `decorated`
  // gives it a caption. False when it could not be created.
  virtual bool OpenDisplay(int display, std::string_view utf8_title, Rect client, bool decorated) = 0;
  virtual void CloseDisplay(int display) = 0;
  // Shows the display's frame scaled by the percentages (100 = 1:1).
  virtual void SetZoom(int display, std::int32_t percent_x, std::int32_t percent_y) = 0;
  // Copies `source` of the picture to (x, y) of the display's frame, clipped to the frame.
  virtual void PresentAt(int display, const PixelView& picture, Rect source, std::int32_t x, std::int32_t y) = 0;
  // Stacks the display windows, bottom first.
  virtual void StackDisplays(const std::vector<int>& bottom_to_top) = 0;
  // The client area of a display on the screen: origin, and size at the current zoom.
  virtual Rect ClientRect(int display) = 0;
  // A copy of the display's frame; false when the display does not exist.
  virtual bool CaptureFrame(int display, CapturedFrame& out) = 0;

  // --- boxes, dialogs, processes ---
  // Shows a modal message box and returns the button pressed (box::kAnswer...).
  virtual int AskBox(std::string_view utf8_text, std::string_view utf8_caption, int flags) = 0;
  // Starts a program with a command line in a working folder (empty: inherited).
  virtual bool StartProcess(std::string_view utf8_command_line, std::string_view utf8_folder) = 0;
  // Opens a file or an http(s) link with the desktop's opener (xdg-open); headless keeps the
  // target in a list instead.
  virtual bool OpenInDesktop(std::string_view utf8_target);

  // --- audio ---
  // Starts pulling from `source` at `rate` frames a second; false without a device.
  virtual bool OpenAudio(AudioSource* source, int rate) = 0;
  virtual void CloseAudio() = 0;

  // --- dialogs ---
  // A modal folder prompt: the caption, the text, an edit field holding `utf8_folder`, a
  // "参照" button that opens a folder chooser titled `utf8_browse_title`, OK and Cancel.
  // Returns box::kAnswerOk with the edited folder in `utf8_folder`, or box::kAnswerCancel
  // (also when the dialog is closed). Headless: answered from the answer list like a box
  // (Cancel when it is empty), OK giving the folder queued by HeadlessQueueFolder.
  virtual int AskFolder(std::string_view utf8_caption, std::string_view utf8_text,
                        std::string_view utf8_browse_title, std::string& utf8_folder) = 0;
  // Shows the form modally and returns box::kAnswerOk with the controls as the player left
  // them, or box::kAnswerCancel (also when the window is closed), the controls then as they
  // were left too. Headless: answered from the answer list like a box (OK when the form has
  // no Cancel, else Cancel, when the list is empty), the controls unchanged; listed among the
  // boxes with the caption as text.
  virtual int AskForm(FormDialog& form);
  // The modal volume dialog over `model` (texts UTF-8): every change the player makes is
  // passed to `listener` at once, which may move other controls through the model; returns
  // when OK or Cancel is pressed or the dialog is closed. Headless: returns at once.
  virtual void VolumeDialog(std::string_view utf8_title, VolumeDialogModel& model, VolumeDialogListener& listener) = 0;
};

struct HostOptions {
  std::string title = "KOBAL";        // UTF-8 caption of the main window
  std::int32_t width = 800, height = 600;
  std::vector<int> answers;           // headless: answers for successive boxes (box::kAnswer...)
  std::uint64_t slice_instructions = 1'000'000;  // headless: instructions that fill a slice
  bool record_audio = false;          // headless: keep every frame rendered in virtual time
  bool main_window = true;            // false: no window until a box needs one (start-up failures)
};

std::unique_ptr<Host> CreateSdlHost(const HostOptions& options);
std::unique_ptr<Host> CreateHeadlessHost(const HostOptions& options);

// The host the engine uses; set once at start-up (and by tests). Setting it empties the
// deferred events.
Host& Active();
void SetActive(Host* host);
bool HasActive();

// Events that an operation running inside one command (a transition) took from the host
// while it kept the window alive, for the main loop to handle once the command is over.
void DeferEvent(const Event& event);
// The main loop's next event: the deferred ones first, oldest first, then the host's.
bool NextEvent(Host& host, Event& out);

// The kinds of pending input DiscardPendingInput drops, as bit numbers: left, right and middle
// button down, the same buttons up, key down, key up. -1 for any other event.
enum InputKind : int {
  kLeftDown, kRightDown, kMiddleDown, kLeftUp, kRightUp, kMiddleUp, kKeyDown, kKeyUp, kInputKinds
};
int InputKindOf(const Event& event);
// Removes at most one pending message of each input kind meant for the main window, the
// oldest, from the deferred events and then the host's queue; the others stay queued.
// Used after a dialog, so the clicks and keys that closed it do not reach the game.
void DiscardPendingInput();

// Headless backend extras, for tests and --screenshot-at-exit: the last frame of a display.
const CapturedFrame* HeadlessFrame(Host& host, int display);
// Queues an input event and sets key states for the headless backend (tests).
void HeadlessPushEvent(Host& host, const Event& event);
void HeadlessSetKey(Host& host, int key, bool down);
// Makes the headless desktop report swapped mouse buttons (tests).
void HeadlessSwapButtons(Host& host, bool swapped);
// Renders `frames` stereo frames from the audio source the engine opened (empty without one).
std::vector<std::int16_t> HeadlessRenderAudio(Host& host, std::size_t frames);
// The headless host pulls the audio source as its clock moves: the frames due from the clock's
// start to now, at the rate the source was opened with (44 100 before), silence while none is
// open. With HostOptions::record_audio they are kept (interleaved stereo) and can be written
// as a 16-bit stereo WAVE file.
const std::vector<std::int16_t>& HeadlessRecordedAudio(Host& host);
bool HeadlessSaveAudio(Host& host, const std::string& utf8_path);
// Every box the headless backend answered, in order (UTF-8).
struct AskedBox {
  std::string text, caption;
  int flags = 0;
  int answer = 0;
};
const std::vector<AskedBox>& HeadlessBoxes(Host& host);
// The folder the next folder prompt answered with OK returns (without one, the folder it
// was shown with). Folder prompts are listed among the boxes with flags box::kOkCancel.
void HeadlessQueueFolder(Host& host, std::string utf8_folder);
// SDL backend extra, for tests: what a display window shows, read back through SDL, at the
// window's pixel size (false for other hosts).
bool SdlReadBack(Host& host, int display, CapturedFrame& out);
// SDL backend extras, for tests: a message box drawn once (in the main window when the host
// has one, else in a window of its own) and read back: the pixels of that window, where the
// text starts, and the font file and size that drew it.
struct SdlBoxPicture {
  CapturedFrame pixels;
  std::int32_t text_x = 0, text_y = 0;   // top left corner of the text's first line
  std::string font_file;
  float font_pixels = 0;
};
bool SdlPictureOfBox(Host& host, std::string_view utf8_text, std::string_view utf8_caption, int flags,
                     SdlBoxPicture& out);
// Queues presses of keys (virtual-key numbers) as if typed, for the next box or window to read.
bool SdlQueueKeys(Host& host, const std::vector<int>& virtual_keys);
// Does to a display window what another X11 program would: a window manager's close request,
// or with `destroy` the window destroyed outright (false without an X11 window).
bool SdlCloseFromOutside(Host& host, int display, bool destroy);
// The headless clock's start value.
inline constexpr std::uint32_t kHeadlessClockStart = 100000;

// Work done inside instructions besides running them, in units of about one instruction's
// time: bytes read, written or cleared (BytesWork), pixels copied, blended or filled
// (PixelsWork), variables visited by block commands (VariablesWork), host names looked up
// (kNameWork) and files flushed to the disc (kSyncWork).
// The headless host counts it toward a slice as if it were instructions, so a command that
// moves much data per instruction cannot stretch a slice; the count is the same on every run.
inline constexpr std::uint64_t kNameWork = 1024;
inline constexpr std::uint64_t kSyncWork = std::uint64_t{1} << 20;
constexpr std::uint64_t BytesWork(std::uint64_t bytes) { return bytes / 64; }
constexpr std::uint64_t PixelsWork(std::uint64_t pixels) { return pixels / 8; }
constexpr std::uint64_t VariablesWork(std::uint64_t variables) { return variables / 4; }
namespace detail {
inline std::uint64_t s_work_charged = 0;  // all work charged so far; the loop reads it often
}  // namespace detail
inline void ChargeWork(std::uint64_t units) { detail::s_work_charged += units; }
// All work charged so far.
inline std::uint64_t WorkCharged() { return detail::s_work_charged; }


// Splits a command line into words: spaces and tabs separate, double quotes group, \" is a
// quote inside a word.
std::vector<std::string> SplitCommandLine(std::string_view utf8_line);
// Starts the program the first word names (a path, or found on PATH) with the other words as
// its arguments, in the folder (empty: inherited); no shell is involved. Not waited for.
bool SpawnWords(const std::vector<std::string>& words, std::string_view utf8_folder);
// Starts a process from a command line (shared by both backends): SpawnWords of its words.
bool SpawnProcess(std::string_view utf8_command_line, std::string_view utf8_folder);
bool IsExecutableFile(std::string_view utf8_path);
// Makes the headless host change the next form before it answers it, as a player would
// (tests); the forms after it are left as they come.
void HeadlessEditNextForm(Host& host, std::function<void(FormDialog&)> edit);
// The last form the headless host answered, as it left it (tests).
const FormDialog* HeadlessLastForm(Host& host);
// The targets OpenInDesktop was asked to open on the headless host, in order (tests).
const std::vector<std::string>& HeadlessOpened(Host& host);

}  // namespace platform
