// Movie playback. A playback decodes its pictures ahead on a thread of its own (in place under
// the headless host, so that what is shown is the same every run) and its whole sound track
// into the movie voice of our mixer when it starts; one movie at a time has sound.
#include "sound/movie.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/window.h"
#include "platform/host.h"
#include "sound/cdda.h"
#include "sound/media_decode.h"
#include "sound/media_file.h"
#include "sound/mixer.h"
#include "sound/movie_decode.h"
#include "sound/pcm.h"

namespace sound {
namespace {

// A sound track is held whole; longer ones are cut here (20 minutes).
constexpr std::uint64_t kMaxSoundFrames = 20ull * 60 * kMixRate;

// Frames in the order of their times, decoded a few ahead.
class FrameSource {
 public:
  FrameSource(std::unique_ptr<VideoDecoder> decoder, bool threaded) : m_decoder(std::move(decoder)) {
    if (threaded) m_thread = std::thread([this] { Run(); });
  }
  ~FrameSource() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  // The time of the next frame; false when none is ready yet or none is left (Ended()).
  bool Peek(std::int64_t& ms) {
    if (!m_thread.joinable()) DecodeOne();
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_frames.empty()) return false;
    ms = m_frames.front().ms;
    return true;
  }
  void Pop(std::vector<std::uint8_t>& into) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_frames.empty()) return;
      into.swap(m_frames.front().bgr);
      m_frames.pop_front();
    }
    m_wake.notify_all();
  }
  bool Ended() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_done && m_frames.empty();
  }

 private:
  static constexpr std::size_t kAhead = 4;
  struct Frame {
    std::vector<std::uint8_t> bgr;
    std::int64_t ms = 0;
  };
  // In place: one frame when none is waiting.
  void DecodeOne() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_done || !m_frames.empty()) return;
    }
    Frame f;
    const bool ok = m_decoder->Next(f.bgr, f.ms);
    std::lock_guard<std::mutex> hold(m_lock);
    if (ok) m_frames.push_back(std::move(f));
    else m_done = true;
  }
  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(m_lock);
        m_wake.wait(hold, [this] { return m_stop || m_frames.size() < kAhead; });
        if (m_stop) return;
      }
      Frame f;
      const bool ok = m_decoder->Next(f.bgr, f.ms);
      std::lock_guard<std::mutex> hold(m_lock);
      if (!ok) {
        m_done = true;
        return;
      }
      m_frames.push_back(std::move(f));
    }
  }

  std::unique_ptr<VideoDecoder> m_decoder;  // used by the thread alone while it runs
  std::mutex m_lock;                        // guards the fields below
  std::condition_variable m_wake;           // a frame was taken, or stop
  std::deque<Frame> m_frames;
  bool m_done = false;                      // the decoder gave its last frame
  bool m_stop = false;                      // the playback is closing
  std::thread m_thread;                     // the decoding thread (none under the headless host)
};

struct Playback {
  std::unique_ptr<FrameSource> video;   // nullptr: nothing plays
  std::int32_t window = 0;              // the GraphicWindow whose display shows it
  int display = 0;                      // that host display
  platform::Rect area;                  // where on the display, in its frame's pixels
  std::vector<std::uint8_t> shown;      // the frame on the display
  bool video_done = false;              // the last frame was shown
  bool has_sound = false;               // the sound track plays in the movie voice
  std::int64_t sync_ms = 0;             // the movie's time at the clock value below
  std::uint32_t sync_clock = 0;
};

struct MovieState {
  // The digital-video player.
  Playback mci;
  bool mci_playing = false;
  std::string mci_path;
  std::int32_t window = 0, x = 0, y = 0, width = 0, height = 0, selector = 0, mode = 0;
  std::int32_t mci_repeat = 1;  // 1 once, n n times, 0 endlessly
  // The media player.
  Playback media;
  bool media_ready = false;     // initialised
  bool media_playing = false;
  std::int32_t media_repeat = 1;  // 1 once, n > 1 n times, 0 or negative endlessly
  std::string media_path;
  std::int32_t media_window = 0, media_x = 0, media_y = 0, media_w = 0, media_h = 0, media_full = 0;
};
MovieState s_movie;

std::uint32_t Now() { return platform::Active().Millis(); }

// The movie's clock: the sound track's position while it plays, else the host clock on from
// where the sound left it.
std::int64_t MovieTime(Playback& p) {
  if (p.has_sound && SoundOutputOpen() && MixerPlaying(kMovieVoice)) {
    p.sync_ms = static_cast<std::int64_t>(MixerPosition(kMovieVoice) / 4 * 1000 / kMixRate);
    p.sync_clock = Now();
    return p.sync_ms;
  }
  return p.sync_ms + static_cast<std::int32_t>(Now() - p.sync_clock);
}

void RestoreArea(const Playback& p) {
  graphics::GraphicWindow* record = graphics::FindWindow(p.window);
  if (record && !p.area.Empty()) graphics::PresentRect(*record, p.area.x, p.area.y, p.area.w, p.area.h);
}

void Stop(Playback& p) {
  if (!p.video) return;
  if (p.has_sound) MixerFreeBuffer(kMovieVoice);
  RestoreArea(p);
  p = Playback{};
}

void StartSound(Playback& p, const std::string& path) {
  AudioDecoder decoder;
  std::string error;
  if (!decoder.Open(path, false, error)) return;  // a movie without sound
  std::vector<std::int16_t> pcm;
  std::vector<std::int16_t> block(2 * kMixRate);
  while (pcm.size() / 2 < kMaxSoundFrames) {
    const std::uint64_t n = decoder.Read(block.data(), kMixRate);
    if (n == 0) break;
    pcm.insert(pcm.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * n));
  }
  if (pcm.empty()) return;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
  const WaveFormat format{1, 2, kMixRate, kMixRate * 4, 4, 16};
  MixerSetBuffer(kMovieVoice, std::vector<std::uint8_t>(bytes, bytes + pcm.size() * 2), format, pcm.size() * 2);
  MixerSetVolume(kMovieVoice, 0);
  MixerPlay(kMovieVoice, false);
  p.has_sound = true;
}

// Opens a playback of `path` shown in window's display: in `area` scaled to it (empty: at
// its top left corner in the movie's own size; `full`: over the whole window).
bool Start(Playback& p, const std::string& path, std::int32_t window, platform::Rect area, bool full) {
  Stop(p);
  auto video = std::make_unique<VideoDecoder>();
  std::string error;
  if (!video->Open(path, error)) {
    std::fprintf(stderr, "kobal: movie %s %s; it is skipped\n", path.c_str(), error.c_str());
    return false;
  }
  const graphics::GraphicWindow* record = graphics::FindWindow(window);
  p.window = window;
  p.display = record && record->Shown() ? record->display : 0;
  if (full && record) {
    area = {0, 0, record->width, record->height};
  } else if (area.Empty()) {
    area = {area.x, area.y, video->Width(), video->Height()};
  }
  p.area = area;
  video->SetOutputSize(area.w, area.h);
  p.video = std::make_unique<FrameSource>(std::move(video), !platform::Active().IsHeadless());
  p.sync_ms = 0;
  p.sync_clock = Now();
  StartSound(p, path);
  return true;
}

void Show(const Playback& p) {
  const platform::PixelView view{p.shown.data(), p.area.w, p.area.h, p.area.w * 3, 24, nullptr};
  platform::Active().PresentAt(p.display, view, platform::Rect{0, 0, p.area.w, p.area.h}, p.area.x, p.area.y);
}

// Shows the latest frame that is due (late ones are passed over); true when the playback has
// ended.
bool Advance(Playback& p) {
  if (!p.video) return false;
  const std::int64_t t = MovieTime(p);
  bool due = false;
  std::int64_t ms = 0;
  while (p.video->Peek(ms) && ms <= t) {
    p.video->Pop(p.shown);
    due = true;
  }
  if (p.video->Ended()) p.video_done = true;
  if (due) Show(p);
  return p.video_done && !(p.has_sound && SoundOutputOpen() && MixerPlaying(kMovieVoice));
}

platform::Rect MciArea() {
  // A width of 0 leaves the picture where the device puts it: the window's top left corner.
  if (s_movie.width == 0) return {0, 0, 0, 0};
  return {s_movie.x, s_movie.y, s_movie.width, s_movie.height};
}

int MovieStart() {
  MovieClose();
  if (!Start(s_movie.mci, s_movie.mci_path, s_movie.window, MciArea(), s_movie.mode == 1)) return kMediaErrorFile;
  s_movie.mci_playing = true;
  return 0;
}

bool StartMedia() {
  const bool sized = s_movie.media_w >= 1 && s_movie.media_h >= 1;
  const platform::Rect area = sized ? platform::Rect{s_movie.media_x, s_movie.media_y, s_movie.media_w, s_movie.media_h}
                                    : platform::Rect{0, 0, 0, 0};
  return Start(s_movie.media, s_movie.media_path, s_movie.media_window, area, s_movie.media_full == 1);
}

}  // namespace

int MoviePlay(std::string_view name, bool test, std::int32_t window, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::int32_t selector, std::int32_t mode, std::int32_t count) {
  s_movie.window = window;
  s_movie.x = x;
  s_movie.y = y;
  s_movie.width = width;
  s_movie.height = height;
  s_movie.selector = selector;
  s_movie.mode = mode;
  s_movie.mci_repeat = count;
  const std::string path = FindMediaFile(name);
  if (path.empty()) return -1;
  s_movie.mci_path = path;
  if (!test) return MovieStart();
  MovieClose();
  VideoDecoder probe;
  std::string error;
  if (!probe.Open(path, error)) {
    std::fprintf(stderr, "kobal: movie %s %s\n", path.c_str(), error.c_str());
    return kMediaErrorFile;
  }
  return 0;
}

void MovieClose() {
  s_movie.mci_playing = false;
  Stop(s_movie.mci);
}

bool MoviePlaying() { return s_movie.mci_playing; }

int MediaInit() {
  if (s_movie.media_ready) return 1;
  s_movie.media_ready = true;
  return 0;
}

void MediaRelease() {
  s_movie.media_playing = false;
  s_movie.media_repeat = 1;
  Stop(s_movie.media);
}

void MediaEnd() {
  s_movie.media_playing = false;
  if (!s_movie.media_ready) return;
  MediaRelease();
  s_movie.media_ready = false;
}

bool MediaReady() { return s_movie.media_ready; }
bool MediaPlaying() { return s_movie.media_playing; }

int MediaPlay(std::string_view name, std::int32_t window, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::int32_t full, std::int32_t count) {
  const std::string path = FindMediaFile(name);
  if (path.empty()) return -1;
  MediaInit();
  MediaRelease();  // a playback still held is let go first
  s_movie.media_path = path;
  s_movie.media_window = window;
  s_movie.media_x = x;
  s_movie.media_y = y;
  s_movie.media_w = width;
  s_movie.media_h = height;
  s_movie.media_full = full;
  if (!StartMedia()) {
    MediaEnd();
    return 1;
  }
  s_movie.media_playing = true;
  s_movie.media_repeat = count;
  return 0;
}

void MoviePoll() {
  if (s_movie.mci_playing && Advance(s_movie.mci)) {
    MovieClose();
    if (s_movie.mci_repeat != 1) {
      if (s_movie.mci_repeat != 0) --s_movie.mci_repeat;
      MovieStart();
    }
  }
  if (s_movie.media_playing && Advance(s_movie.media)) {
    if (s_movie.media_repeat == 1) {
      MediaRelease();
    } else {
      if (s_movie.media_repeat > 1) --s_movie.media_repeat;
      if (!StartMedia()) MediaRelease();  // back to the start
    }
  }
}

bool MovieNextFrameDue(std::uint32_t& clock) {
  bool any = false;
  for (Playback* p : {&s_movie.mci, &s_movie.media}) {
    std::int64_t ms = 0;
    if (!p->video || p->video_done) continue;
    // A frame still being decoded is looked for again shortly.
    const std::int64_t wait = p->video->Peek(ms) ? std::max<std::int64_t>(0, ms - MovieTime(*p)) : 5;
    const std::uint32_t due = Now() + static_cast<std::uint32_t>(wait);
    if (!any || static_cast<std::int32_t>(due - clock) < 0) clock = due;
    any = true;
  }
  return any;
}

void ResetMovies() {
  MovieClose();
  MediaEnd();
  s_movie = MovieState{};
}

}  // namespace sound
