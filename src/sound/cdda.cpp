// CD audio over ripped tracks. The "device" is always there: opening it means nothing more
// than the open flag; the tracks are looked up when the table is read or a range is played.
// A range is decoded into the CD voice of our mixer (on a thread of its own under a real
// audio device, at once under the headless host so that what plays is the same every run).
#include "sound/cdda.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "archive/folders.h"
#include "archive/host_names.h"
#include "platform/host.h"
#include "sound/media_decode.h"
#include "sound/mixer.h"
#include "sound/pcm.h"
#include "sound/ripped_tracks.h"

namespace sound {
namespace {

constexpr std::uint32_t kLeadIn = 150;  // track 1 starts at 00:02:00
// A range is held whole in memory; longer ones are cut here (20 minutes, 212 MB).
constexpr std::uint64_t kMaxRangeFrames = 20ull * 60 * kCdFramesPerSecond;

// One stretch of a track to decode into the range's buffer.
struct Piece {
  const RippedTrack* track = nullptr;  // nullptr: silence
  std::uint64_t first = 0;             // first sample inside the track
  std::uint64_t samples = 0;           // samples to write
};

struct TableEntry {
  std::uint32_t start = 0;   // CD frames from the disc's start
  std::uint32_t length = 0;  // CD frames
};

struct CdAudio {
  std::int32_t drive = -1;        // -1: the default device; 0-25 drives A-Z
  char element[3] = {'A', ':', 0};  // the drive letter and a colon
  bool element_flag = false;      // a drive 0-25 is chosen
  bool open = false;              // the play device is open
  bool playing = false;           // a playback started here has not ended or been stopped
  std::uint32_t from = 0, to = 0; // the play range, packed TMSF
  std::uint32_t repeat = 1;       // 1 once, n n times, 0 endlessly
  std::uint32_t loop_method = 0;  // engine switch 5
  std::uint32_t track_count = 0;  // of the last table read
  std::vector<TableEntry> read_table;  // the last table read (track t at t - 1)
  std::vector<RippedTrack> tracks;     // the tracks found by the last lookup (track t at t - 1)
  std::vector<TableEntry> layout;      // where those tracks lie on the disc
  bool looked_up = false;              // `tracks` is valid
  std::set<std::uint32_t> reported;    // tracks already named on standard error
  std::uint32_t started_ms = 0;        // clock at the playback's start (without an audio device)
  std::uint32_t duration_ms = 0;       // of the range (without an audio device)
  std::thread decoder;                 // fills the CD voice while it plays
  std::atomic<bool> cancel{false};     // asks the decoder thread to stop
};
CdAudio s_cd;

struct CdOptions {
  std::string cd_dir;    // --cd-dir, UTF-8
  bool verbose = false;  // -v: where each track was found
};
CdOptions s_options;

std::uint32_t PackMsf(std::uint32_t frames) {
  const std::uint32_t m = frames / (60 * kCdFramesPerSecond);
  const std::uint32_t s = frames / kCdFramesPerSecond % 60;
  const std::uint32_t f = frames % kCdFramesPerSecond;
  return std::min<std::uint32_t>(m, 255) | s << 8 | f << 16;
}

std::uint32_t Byte(std::uint32_t v, int n) { return v >> (8 * n) & 0xFF; }

void JoinDecoder() {
  if (!s_cd.decoder.joinable()) return;
  s_cd.cancel = true;
  s_cd.decoder.join();
  s_cd.cancel = false;
}

void StopVoice() {
  JoinDecoder();
  MixerFreeBuffer(kCdVoice);
}

std::vector<std::string> SearchFolders() {
  std::vector<std::string> bases;
  if (!s_options.cd_dir.empty()) bases.push_back(s_options.cd_dir);
  const archive::Folders& f = archive::GetFolders();
  for (const std::string* sjis : {&f.disc, &f.program}) {
    if (!sjis->empty()) bases.push_back(archive::HostPath(*sjis));
  }
  if (bases.empty()) bases.push_back(".");
  return bases;
}

void LookUp() {
  s_cd.tracks = FindRippedTracks(SearchFolders());
  s_cd.layout.clear();
  std::uint32_t at = kLeadIn;
  for (std::size_t i = 0; i < s_cd.tracks.size(); ++i) {
    RippedTrack& t = s_cd.tracks[i];
    std::string error;
    if (!t.path.empty() && !ResolveTrackLength(t, error)) {
      std::fprintf(stderr, "kobal: CD track %zu: %s %s; it plays as silence\n", i + 1, t.path.c_str(), error.c_str());
      s_cd.reported.insert(static_cast<std::uint32_t>(i + 1));
      t.path.clear();
    }
    const std::uint32_t length = static_cast<std::uint32_t>((t.samples + kSamplesPerCdFrame - 1) / kSamplesPerCdFrame);
    s_cd.layout.push_back({at, length});
    at += length;
    if (s_options.verbose) {
      std::fprintf(stderr, "kobal: CD track %zu: %s\n", i + 1, t.path.empty() ? "(not found)" : t.path.c_str());
    }
  }
  s_cd.looked_up = true;
}

void EnsureLookedUp() {
  if (!s_cd.looked_up) LookUp();
}

std::uint32_t DiscEnd() { return s_cd.layout.empty() ? kLeadIn : s_cd.layout.back().start + s_cd.layout.back().length; }

// A packed TMSF position as CD frames from the disc's start; `fallback` for a track outside
// the table.
std::uint32_t Position(std::uint32_t tmsf, std::uint32_t fallback) {
  const std::uint32_t t = Byte(tmsf, 0);
  if (t < 1 || t > s_cd.layout.size()) return fallback;
  const std::uint32_t offset = (Byte(tmsf, 1) * 60 + Byte(tmsf, 2)) * kCdFramesPerSecond + Byte(tmsf, 3);
  return std::min(s_cd.layout[t - 1].start + offset, DiscEnd());
}

void ReportMissing(std::uint32_t track) {
  if (!s_cd.reported.insert(track).second) return;
  std::fprintf(stderr, "kobal: CD track %u: no ripped file found (trackNN.ogg/.flac/.mp3/.wav, playlist.txt or a .cue sheet in --cd-dir, the disc or the game folder); it plays as silence\n",
               track);
}

// The pieces of the range [from, to) in CD frames.
std::vector<Piece> Pieces(std::uint32_t from, std::uint32_t to) {
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < s_cd.layout.size(); ++i) {
    const TableEntry& e = s_cd.layout[i];
    const std::uint32_t a = std::max(from, e.start), b = std::min(to, e.start + e.length);
    if (a >= b) continue;
    const RippedTrack& t = s_cd.tracks[i];
    if (t.path.empty()) ReportMissing(static_cast<std::uint32_t>(i + 1));
    Piece p;
    p.track = t.path.empty() ? nullptr : &t;
    p.first = std::uint64_t{a - e.start} * kSamplesPerCdFrame;
    p.samples = std::uint64_t{b - a} * kSamplesPerCdFrame;
    pieces.push_back(p);
  }
  return pieces;
}

// Writes the pieces one after another into `area` (zeroed), publishing as it goes.
void Decode(std::vector<Piece> pieces, std::int16_t* area) {
  std::uint64_t at = 0;
  for (const Piece& p : pieces) {
    if (s_cd.cancel) return;
    if (p.track) {
      AudioDecoder decoder;
      std::string error;
      if (decoder.Open(p.track->path, p.track->raw, error)) {
        decoder.Skip(p.track->first + p.first);
        const std::uint64_t available = p.track->samples > p.first ? p.track->samples - p.first : 0;
        std::uint64_t left = std::min(p.samples, available);
        std::int16_t* out = area + 2 * at;
        while (left > 0 && !s_cd.cancel) {
          const std::uint64_t n = decoder.Read(out, std::min<std::uint64_t>(left, kMixRate));
          if (n == 0) break;
          out += 2 * n;
          left -= n;
          MixerPublish(kCdVoice, static_cast<std::size_t>((out - area) * 2));
        }
        if (decoder.Failed()) std::fprintf(stderr, "kobal: CD audio: %s could not be decoded to its end\n", p.track->path.c_str());
      } else {
        std::fprintf(stderr, "kobal: CD audio: %s %s\n", p.track->path.c_str(), error.c_str());
      }
    }
    at += p.samples;
    MixerPublish(kCdVoice, static_cast<std::size_t>(at * 4));
  }
}

void StartVoice() {
  platform::Host& host = platform::Active();
  s_cd.started_ms = host.Millis();
  MixerPlay(kCdVoice, s_cd.repeat == 0);
}

// Decodes the stored range into the CD voice and starts it.
void PlayRange() {
  StopVoice();
  EnsureLookedUp();
  const std::uint32_t from = Position(s_cd.from, DiscEnd());
  std::uint32_t to = Position(s_cd.to, DiscEnd());
  if (Byte(s_cd.from, 0) < 1 || Byte(s_cd.from, 0) > s_cd.layout.size()) ReportMissing(Byte(s_cd.from, 0));
  if (to < from) to = from;
  if (to - from > kMaxRangeFrames) {
    std::fprintf(stderr, "kobal: CD audio: a range of %u frames plays its first 20 minutes\n", to - from);
    to = from + static_cast<std::uint32_t>(kMaxRangeFrames);
  }
  const std::uint64_t samples = std::uint64_t{to - from} * kSamplesPerCdFrame;
  s_cd.duration_ms = static_cast<std::uint32_t>(samples * 1000 / kMixRate);
  const WaveFormat format{1, 2, kMixRate, kMixRate * 4, 4, 16};
  MixerSetBuffer(kCdVoice, std::vector<std::uint8_t>(samples * 4), format, 0);
  MixerSetVolume(kCdVoice, 0);
  auto* area = reinterpret_cast<std::int16_t*>(MixerFillArea(kCdVoice));
  std::vector<Piece> pieces = Pieces(from, to);
  if (platform::Active().IsHeadless() || !SoundOutputOpen()) {
    Decode(std::move(pieces), area);
  } else {
    s_cd.decoder = std::thread(Decode, std::move(pieces), area);
  }
  StartVoice();
}

bool Ended() {
  if (!SoundOutputOpen()) {
    return static_cast<std::int32_t>(platform::Active().Millis() - s_cd.started_ms - s_cd.duration_ms) >= 0;
  }
  return !MixerPlaying(kCdVoice);
}

void Close() {
  s_cd.open = false;
}

// The end of a playback, as the device reports it.
void Notify() {
  if (!s_cd.playing) return;
  if (s_cd.loop_method != 0) {
    s_cd.playing = false;
    Close();
    if (s_cd.repeat == 1) return;
    if (s_cd.repeat != 0) --s_cd.repeat;
    s_cd.open = true;
    StartVoice();  // the range is decoded already: reopening changes nothing else
    s_cd.playing = true;
    return;
  }
  if (s_cd.repeat == 1) {
    s_cd.playing = false;
    Close();
    return;
  }
  if (s_cd.repeat != 0) --s_cd.repeat;
  StartVoice();
}

}  // namespace

void SetCdOptions(std::string utf8_cd_dir, bool verbose) {
  s_options.cd_dir = std::move(utf8_cd_dir);
  s_options.verbose = verbose;
}

int CdPlay(std::uint32_t from, std::uint32_t to, std::uint32_t repeat_count) {
  s_cd.from = from;
  s_cd.to = to;
  s_cd.repeat = repeat_count;
  s_cd.open = true;
  PlayRange();
  s_cd.playing = true;
  return 0;
}

int CdStop() {
  s_cd.playing = false;
  s_cd.open = true;
  JoinDecoder();
  MixerStop(kCdVoice);
  return 0;
}

int CdReadTable() {
  if (s_cd.open) {
    s_cd.playing = false;
    StopVoice();
    Close();
  }
  LookUp();
  s_cd.read_table = s_cd.layout;
  s_cd.track_count = static_cast<std::uint32_t>(s_cd.layout.size());
  return 0;
}

std::uint32_t CdTrackCount() { return s_cd.track_count; }

std::uint32_t CdTrack(std::uint32_t track, std::uint32_t& length) {
  if (track < 1 || track > s_cd.read_table.size()) {
    length = 0;
    return 0;
  }
  const TableEntry& e = s_cd.read_table[track - 1];
  length = PackMsf(e.length);
  return PackMsf(e.start);
}

void CdSelectDrive(std::int32_t drive) {
  if (s_cd.open) {
    s_cd.playing = false;
    StopVoice();
    Close();
  }
  if (drive == -1) {
    s_cd.element_flag = false;
    s_cd.drive = -1;
    return;
  }
  s_cd.element[0] = static_cast<char>('A' + drive);
  s_cd.element_flag = true;
  s_cd.drive = drive;
}

std::int32_t CdDrive() { return s_cd.drive; }

// Ripped tracks stand for a disc in drive D: (or in the chosen drive); without any the
// search finds no drive. The chosen drive is never changed.
std::int32_t CdFindDrive() {
  if (s_cd.open) {
    s_cd.playing = false;
    StopVoice();
    Close();
  }
  LookUp();
  const bool any = std::any_of(s_cd.tracks.begin(), s_cd.tracks.end(), [](const RippedTrack& t) { return !t.path.empty(); });
  if (!any) return -1;
  return s_cd.drive >= 0 && s_cd.drive <= 25 ? s_cd.drive : 3;
}

bool CdPlaying() { return s_cd.playing; }
void SetCdLoopMethod(std::uint32_t method) { s_cd.loop_method = method; }
std::uint32_t CdLoopMethod() { return s_cd.loop_method; }


void CdPoll() {
  if (s_cd.playing && Ended()) Notify();
}

void CdShutdown() {
  CdStop();
  StopVoice();
  s_cd.read_table.clear();
}

void ResetCd() {
  StopVoice();
  s_cd.drive = -1;
  s_cd.element_flag = false;
  s_cd.open = s_cd.playing = false;
  s_cd.from = s_cd.to = 0;
  s_cd.repeat = 1;
  s_cd.loop_method = 0;
  s_cd.track_count = 0;
  s_cd.read_table.clear();
  s_cd.tracks.clear();
  s_cd.layout.clear();
  s_cd.looked_up = false;
  s_cd.reported.clear();
  s_cd.started_ms = s_cd.duration_ms = 0;
}

std::string MediaErrorText(std::int32_t code) {
  switch (code) {
    case 0: return "The specified command was carried out.";
    case kMediaErrorFile: return "The file could not be played: it is missing or cannot be decoded.";
    default: return "Unknown media error " + std::to_string(code) + ".";
  }
}

}  // namespace sound
