// The deterministic host: no window, no audio device, a virtual clock; the audio source is
// pulled in virtual time.
//
// The clock starts at kHeadlessClockStart and moves only when the engine waits: a wait jumps
// straight to its end, so a tick loop advances 55 ms per tick. A script slice counts as full
// after a fixed number of instructions, the work charged by commands counted as instructions
// (HostOptions::slice_instructions). Boxes are answered from the answer list, then OK for
// OK-only boxes and Cancel otherwise. Presented frames are kept in memory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

#include "platform/atomic_file.h"
#include "platform/frame_copy.h"
#include "platform/host.h"

namespace platform {
namespace {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const HostOptions& options)
      : m_answers(options.answers.begin(), options.answers.end()),
        m_slice_instructions(options.slice_instructions),
        m_record_audio(options.record_audio) {
    SetClientSize(0, options.width, options.height);
    // The main window is centred on the virtual 1920 x 1080 desktop.
    m_places[0] = Place{(1920 - options.width) / 2, (1080 - options.height) / 2};
  }

  std::uint32_t Millis() override { return m_clock; }
  void WaitUntil(std::uint32_t ms) override {
    const std::int32_t ahead = static_cast<std::int32_t>(ms - m_clock);
    if (ahead <= 0) return;
    m_clock = ms;
    m_elapsed_ms += static_cast<std::uint64_t>(ahead);
    RenderDue();
  }
  bool SliceOver(std::uint32_t, std::uint64_t instructions) override { return instructions >= m_slice_instructions; }
  bool IsHeadless() const override { return true; }

  bool PollEvent(Event& out) override {
    if (m_events.empty()) return false;
    out = m_events.front();
    m_events.pop_front();
    return true;
  }
  std::uint16_t KeyState(int key) override { return m_keys[key] ? 0x8000 : 0; }
  void CursorPos(std::int32_t& x, std::int32_t& y) override { x = m_cursor_x; y = m_cursor_y; }
  void SetCursorPos(std::int32_t x, std::int32_t y) override { m_cursor_x = x; m_cursor_y = y; }
  void ShowCursor(bool) override {}
  bool ButtonsSwapped() override { return m_buttons_swapped; }

  void SetTitle(int, std::string_view) override {}
  // A size below 0 counts as 0; a frame that would take the frames past kMaxFrameBytes is
  // left 0 x 0 (it shows nothing).
  void SetClientSize(int display, std::int32_t width, std::int32_t height) override {
    width = std::max(width, 0);
    height = std::max(height, 0);
    CapturedFrame& f = m_frames[display];
    if (f.width == width && f.height == height) return;
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 3;
    std::uint64_t others = 0;
    for (const auto& [n, frame] : m_frames) others += n == display ? 0 : frame.bgr.size();
    f.bgr = {};
    if (bytes > kMaxFrameBytes || others > kMaxFrameBytes - bytes) width = height = 0;
    f.width = width;
    f.height = height;
    f.bgr.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    ChargeWork(BytesWork(f.bgr.size()));
  }
  void SetPosition(int display, std::int32_t x, std::int32_t y) override {
    m_places[display].x = x;
    m_places[display].y = y;
  }
  void ShowDisplay(int, bool) override {}
  void SetFullscreen(int display, bool fullscreen) override { m_places[display].fullscreen = fullscreen; }

  void Present(int display, const PixelView& picture, Rect dirty) override {
    PresentAt(display, picture, dirty, dirty.x, dirty.y);
  }
  std::vector<DisplayMode> DisplayModes() override {
    return {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 720, 32, 60}, {1920, 1080, 32, 60}};
  }
  DisplayMode DesktopMode() override { return {1920, 1080, 32, 60}; }

  bool OpenDisplay(int display, std::string_view, Rect client, bool) override {
    if (display <= 0) return false;
    m_places[display] = Place{client.x, client.y};
    m_frames.erase(display);
    SetClientSize(display, client.w, client.h);
    const CapturedFrame& f = m_frames[display];
    if (f.width != std::max(client.w, 0) || f.height != std::max(client.h, 0)) {
      // No memory for its frame: the window cannot be made.
      m_frames.erase(display);
      m_places.erase(display);
      return false;
    }
    return true;
  }
  void CloseDisplay(int display) override {
    if (display <= 0) return;
    m_frames.erase(display);
    m_places.erase(display);
  }
  void SetZoom(int display, std::int32_t percent_x, std::int32_t percent_y) override {
    m_places[display].zoom_x = percent_x;
    m_places[display].zoom_y = percent_y;
  }
  void PresentAt(int display, const PixelView& picture, Rect source, std::int32_t x, std::int32_t y) override {
    auto it = m_frames.find(display);
    if (it == m_frames.end()) return;
    CapturedFrame& f = it->second;
    if (!ClipPresent(picture, source, x, y, f.width, f.height)) return;
    ChargeWork(BytesWork(std::uint64_t(source.w) * std::uint64_t(source.h) * 3));
    CopyPicture(
        picture, source, x, y,
        [&](std::int32_t row) { return f.bgr.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(f.width) * 3; },
        [](std::uint8_t* out, std::int32_t px, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
          out[3 * px] = b;
          out[3 * px + 1] = g;
          out[3 * px + 2] = r;
        });
  }
  void StackDisplays(const std::vector<int>& bottom_to_top) override { m_stack = bottom_to_top; }
  Rect ClientRect(int display) override {
    const auto place = m_places.find(display);
    const auto frame = m_frames.find(display);
    if (place == m_places.end() || frame == m_frames.end()) return {};
    const Place& p = place->second;
    if (p.fullscreen) return {0, 0, 1920, 1080};
    return {p.x, p.y, frame->second.width * p.zoom_x / 100, frame->second.height * p.zoom_y / 100};
  }
  bool CaptureFrame(int display, CapturedFrame& out) override {
    auto it = m_frames.find(display);
    if (it == m_frames.end()) return false;
    out = it->second;
    return true;
  }

  int AskBox(std::string_view text, std::string_view caption, int flags) override {
    int answer = (flags & box::kButtonMask) == box::kOk ? box::kAnswerOk : box::kAnswerCancel;
    if (!m_answers.empty()) {
      answer = m_answers.front();
      m_answers.pop_front();
    }
    m_boxes.push_back({std::string(text), std::string(caption), flags, answer});
    return answer;
  }
  bool StartProcess(std::string_view command, std::string_view folder) override { return SpawnProcess(command, folder); }
  int AskForm(FormDialog& form) override {
    if (m_form_edit) {
      m_form_edit(form);
      m_form_edit = nullptr;
    }
    m_last_form = form;
    return AskBox(form.caption, form.caption, form.cancel.empty() ? box::kOk : box::kOkCancel);
  }
  bool OpenInDesktop(std::string_view target) override {
    m_opened.emplace_back(target);
    return true;
  }

  int AskFolder(std::string_view caption, std::string_view text, std::string_view, std::string& folder) override {
    const int answer = AskBox(text, caption, box::kOkCancel);
    if (answer != box::kAnswerOk) return box::kAnswerCancel;
    if (!m_folders.empty()) {
      folder = m_folders.front();
      m_folders.pop_front();
    }
    return box::kAnswerOk;
  }

  void VolumeDialog(std::string_view, VolumeDialogModel&, VolumeDialogListener&) override {}

  bool OpenAudio(AudioSource* source, int rate) override {
    RenderDue();
    m_audio = source;
    if (rate > 0 && rate != m_rate) {
      // The frame count so far stays; later frames are counted at the new rate.
      m_rate_base_frames = m_rendered;
      m_rate_base_ms = m_elapsed_ms;
      m_rate = rate;
    }
    return true;
  }
  void CloseAudio() override {
    RenderDue();
    m_audio = nullptr;
  }

  // Extras for tests.
  const CapturedFrame* Frame(int display) const {
    auto it = m_frames.find(display);
    return it == m_frames.end() ? nullptr : &it->second;
  }
  void Push(const Event& e) { m_events.push_back(e); }
  void SetKey(int key, bool down) { m_keys[key] = down; }
  void SwapButtons(bool swapped) { m_buttons_swapped = swapped; }
  std::vector<std::int16_t> Render(std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2, 0);
    if (m_audio) m_audio->Mix(out.data(), frames);
    return out;
  }
  const std::vector<std::int16_t>& Recorded() const { return m_recorded; }
  int Rate() const { return m_rate; }

 private:
  // Bytes the frames of all displays may hold together.
  static constexpr std::uint64_t kMaxFrameBytes = std::uint64_t{2} << 30;
  std::uint32_t m_clock = kHeadlessClockStart;  // the virtual multimedia clock
  std::deque<int> m_answers;                    // answers still to give, in order
  std::uint64_t m_slice_instructions;           // instructions that count as a full slice
  std::deque<Event> m_events;                   // queued input
  std::unordered_map<int, bool> m_keys;         // keys and buttons held down
  std::int32_t m_cursor_x = 0, m_cursor_y = 0;  // pointer position
  bool m_buttons_swapped = false;               // the desktop swaps primary and secondary
  std::map<int, CapturedFrame> m_frames;        // the last frame of every display window
  struct Place {
    std::int32_t x = 0, y = 0;                    // client origin on the virtual screen
    std::int32_t zoom_x = 100, zoom_y = 100;      // zoom percentages
    bool fullscreen = false;                      // fitted to the virtual desktop
  };
  std::map<int, Place> m_places;                // where every display window is
  std::vector<int> m_stack;                     // stacking order, bottom first
  AudioSource* m_audio = nullptr;               // the engine's mixer, pulled on request
  std::vector<AskedBox> m_boxes;                // every box asked, in order
  std::vector<std::string> m_opened;            // what OpenInDesktop was given, in order
  std::function<void(FormDialog&)> m_form_edit; // changes the next form before it is answered
  FormDialog m_last_form;                       // the last form answered, as left
  std::deque<std::string> m_folders;            // folders for folder prompts answered OK
  // A WAVE file holds at most 4 GiB of samples.
  static constexpr std::size_t kMaxRecordedSamples = (0xFFFFFFFFull - 36) / 2 / 2 * 2;
  bool m_record_audio = false;                  // keep the frames rendered in virtual time
  int m_rate = 44100;                           // frames a second of the audio source
  std::uint64_t m_elapsed_ms = 0;               // virtual time since the clock's start
  std::uint64_t m_rendered = 0;                 // frames pulled in virtual time so far
  std::uint64_t m_rate_base_frames = 0;         // frames and time when the rate last changed
  std::uint64_t m_rate_base_ms = 0;
  std::vector<std::int16_t> m_recorded;         // every frame pulled, when recording
  std::vector<std::int16_t> m_scratch;          // one pull's frames

  // Pulls the frames due at the current virtual time. Frames nobody records are skipped (a
  // busy wait may jump the clock by weeks); a recording stops where a WAVE file must end.
  void RenderDue() {
    const std::uint64_t due = m_rate_base_frames + (m_elapsed_ms - m_rate_base_ms) * static_cast<std::uint64_t>(m_rate) / 1000;
    while (m_rendered < due && m_record_audio) {
      if (m_recorded.size() >= kMaxRecordedSamples) {
        std::fprintf(stderr, "kobal: the audio recording is full (%u hours); the rest is not kept\n",
                     static_cast<unsigned>(kMaxRecordedSamples / 2 / static_cast<std::uint64_t>(m_rate) / 3600));
        m_record_audio = false;
        break;
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - m_rendered, 4096));
      m_scratch.assign(2 * n, 0);
      if (m_audio) m_audio->Mix(m_scratch.data(), n);
      m_recorded.insert(m_recorded.end(), m_scratch.begin(), m_scratch.end());
      m_rendered += n;
    }
    if (m_rendered < due) {
      // Skip in pieces that fit a size_t everywhere.
      while (m_audio && m_rendered < due) {
        const std::uint64_t n = std::min<std::uint64_t>(due - m_rendered, 1ull << 30);
        m_audio->Skip(static_cast<std::size_t>(n));
        m_rendered += n;
      }
      m_rendered = due;
    }
  }

 public:
  const std::vector<AskedBox>& Boxes() const { return m_boxes; }
  const std::vector<std::string>& Opened() const { return m_opened; }
  void EditNextForm(std::function<void(FormDialog&)> edit) { m_form_edit = std::move(edit); }
  const FormDialog& LastForm() const { return m_last_form; }
  void QueueFolder(std::string folder) { m_folders.push_back(std::move(folder)); }
};

HeadlessHost* AsHeadless(Host& host) { return dynamic_cast<HeadlessHost*>(&host); }

}  // namespace

std::unique_ptr<Host> CreateHeadlessHost(const HostOptions& options) { return std::make_unique<HeadlessHost>(options); }

const CapturedFrame* HeadlessFrame(Host& host, int display) {
  HeadlessHost* h = AsHeadless(host);
  return h ? h->Frame(display) : nullptr;
}

void HeadlessPushEvent(Host& host, const Event& event) {
  if (HeadlessHost* h = AsHeadless(host)) h->Push(event);
}

void HeadlessSetKey(Host& host, int key, bool down) {
  if (HeadlessHost* h = AsHeadless(host)) h->SetKey(key, down);
}

void HeadlessSwapButtons(Host& host, bool swapped) {
  if (HeadlessHost* h = AsHeadless(host)) h->SwapButtons(swapped);
}

const std::vector<AskedBox>& HeadlessBoxes(Host& host) {
  static const std::vector<AskedBox> kNone;
  HeadlessHost* h = AsHeadless(host);
  return h ? h->Boxes() : kNone;
}

void HeadlessEditNextForm(Host& host, std::function<void(FormDialog&)> edit) {
  if (HeadlessHost* h = AsHeadless(host)) h->EditNextForm(std::move(edit));
}

const FormDialog* HeadlessLastForm(Host& host) {
  HeadlessHost* h = AsHeadless(host);
  return h ? &h->LastForm() : nullptr;
}

const std::vector<std::string>& HeadlessOpened(Host& host) {
  static const std::vector<std::string> kNone;
  HeadlessHost* h = AsHeadless(host);
  return h ? h->Opened() : kNone;
}

void HeadlessQueueFolder(Host& host, std::string folder) {
  if (HeadlessHost* h = AsHeadless(host)) h->QueueFolder(std::move(folder));
}

const std::vector<std::int16_t>& HeadlessRecordedAudio(Host& host) {
  static const std::vector<std::int16_t> kNone;
  HeadlessHost* h = AsHeadless(host);
  return h ? h->Recorded() : kNone;
}

bool HeadlessSaveAudio(Host& host, const std::string& utf8_path) {
  HeadlessHost* h = AsHeadless(host);
  if (!h) return false;
  const std::vector<std::int16_t>& samples = h->Recorded();
  const std::uint64_t bytes = samples.size() * 2;
  if (bytes > 0xFFFFFFFFull - 36) return false;
  std::uint8_t head[44];
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](int at, std::uint16_t v) {
    head[at] = static_cast<std::uint8_t>(v);
    head[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const std::uint32_t rate = static_cast<std::uint32_t>(h->Rate());
  std::memcpy(head, "RIFF", 4);
  put32(4, static_cast<std::uint32_t>(bytes + 36));
  std::memcpy(head + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 2);
  put32(24, rate);
  put32(28, rate * 4);
  put16(32, 4);
  put16(34, 16);
  std::memcpy(head + 36, "data", 4);
  put32(40, static_cast<std::uint32_t>(bytes));
  // Samples are written little-endian whatever the host's byte order.
  std::vector<std::uint8_t> le(bytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    le[2 * i] = static_cast<std::uint8_t>(samples[i]);
    le[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(samples[i]) >> 8);
  }
  AtomicFile file;
  return file.Begin(utf8_path, Links::Follow) && file.Write(head, sizeof head) &&
         (le.empty() || file.Write(le.data(), le.size())) && file.Commit();
}

std::vector<std::int16_t> HeadlessRenderAudio(Host& host, std::size_t frames) {
  HeadlessHost* h = AsHeadless(host);
  return h ? h->Render(frames) : std::vector<std::int16_t>{};
}

}  // namespace platform
