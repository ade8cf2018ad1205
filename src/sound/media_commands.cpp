// Script commands of CD audio, MIDI and movies: the core commands and the cdda/avi library
// (0x0E4). CD, movie and media commands report failures only through their result variables.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/error.h"
#include "platform/host.h"
#include "script/text_expand.h"
#include "script/variables.h"
#include "sound/cdda.h"
#include "sound/commands.h"
#include "sound/messages.h"
#include "sound/midi.h"
#include "sound/movie.h"

namespace sound::cmd {
namespace {

using script::Flow;


std::uint32_t ReadTmsf() {
  std::uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) packed |= (static_cast<std::uint32_t>(script::EvalValue()) & 0xFF) << (8 * i);
  return packed;
}

}  // namespace

// _play_cdda var, from (track, minute, second, frame), to (the same), repeat count
Flow _play_cdda() {
  const std::int32_t var = script::EvalVarIndex();
  const std::uint32_t from = ReadTmsf();
  const std::uint32_t to = ReadTmsf();
  const std::uint32_t count = static_cast<std::uint32_t>(script::EvalValue());
  script::SetVar(var, CdPlay(from, to, count));
  return Flow::Continue;
}

// _stop_cdda: the result is dropped.
Flow _stop_cdda() {
  CdStop();
  return Flow::Continue;
}

// _wait_cdda: waits in state 11 until the CD playing flag is 0.
Flow _wait_cdda() {
  base::StatePush(base::kCdWait);
  return Flow::Yield;
}

// _get_cdda_playing var
Flow _get_cdda_playing() {
  script::SetVar(script::EvalVarIndex(), CdPlaying() ? 1 : 0);
  return Flow::Continue;
}

// _play_midi name, repeat count: a file that is not found asks Retry/Cancel; Cancel stops.
Flow _play_midi() {
  const std::string name = script::ReadExpandedText();
  const std::int32_t count = script::EvalValue();
  while (PlayMidiFile(name, count) == 0) {
    const int answer = base::ErrorBox(Messages().play_midi_failed,
                                       platform::box::kIconExclamation | platform::box::kRetryCancel);
    if (answer != platform::box::kAnswerRetry) {
      base::StopProgram();
      return Flow::Stop;
    }
  }
  return Flow::Continue;
}

// _close_midi
Flow _close_midi() {
  MidiClose();
  return Flow::Continue;
}

// _get_midi_playing var
Flow _get_midi_playing() {
  script::SetVar(script::EvalVarIndex(), MidiPlaying() ? 1 : 0);
  return Flow::Continue;
}

// 0 var := the table read's result
Flow _read_cdda_table() {
  script::SetVar(script::EvalVarIndex(), CdReadTable());
  return Flow::Continue;
}

// 1 var := the track count of the last table read
Flow _get_cdda_track_count() {
  script::SetVar(script::EvalVarIndex(), static_cast<std::int32_t>(CdTrackCount()));
  return Flow::Continue;
}

// 2 a, b, track: a := start, b := length (packed MSF); 0 for a track outside the table.
Flow _get_cdda_track() {
  const std::int32_t a = script::EvalVarIndex();
  const std::int32_t b = script::EvalVarIndex();
  const std::int32_t track = script::EvalValue();
  std::uint32_t length = 0;
  const std::uint32_t start = CdTrack(static_cast<std::uint32_t>(track), length);
  script::SetVar(a, static_cast<std::int32_t>(start));
  script::SetVar(b, static_cast<std::int32_t>(length));
  return Flow::Continue;
}

// 8 s, o, n, e: the text of error e, at most n bytes with its 0, at byte o of string s
// (kept inside the string's 256 bytes).
Flow _get_mci_error_text() {
  const std::int32_t s = script::EvalValue();
  const std::int32_t o = script::EvalValue();
  const std::int32_t n = script::EvalValue();
  const std::int32_t e = script::EvalValue();
  if (o < 0 || o >= script::kStringBytes || n <= 0) return Flow::Continue;
  const std::string text = MediaErrorText(e);
  const std::size_t room = static_cast<std::size_t>(std::min(n, script::kStringBytes - o));
  const std::size_t len = std::min(text.size(), room - 1);
  char* dest = script::StringVariable(s) + o;
  std::memcpy(dest, text.data(), len);
  dest[len] = 0;
  return Flow::Continue;
}

// 10 var := the chosen drive
Flow _get_cd_drive() {
  script::SetVar(script::EvalVarIndex(), CdDrive());
  return Flow::Continue;
}

// 11 drive
Flow _set_cd_drive() {
  CdSelectDrive(script::EvalValue());
  return Flow::Continue;
}

// 12 var := the first drive that holds a readable disc, or -1
Flow _find_cd_drive() {
  script::SetVar(script::EvalVarIndex(), CdFindDrive());
  return Flow::Continue;
}

// 3 var, name, window, x, y, width, height, device type, play mode, repeat count
Flow _play_movie() {
  const std::int32_t var = script::EvalVarIndex();
  const std::string name = script::ReadExpandedText();
  std::int32_t v[8];
  for (std::int32_t& x : v) x = script::EvalValue();
  script::SetVar(var, MoviePlay(name, false, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
  return Flow::Continue;
}

// 4 var, name, window, device type: whether the movie opens.
Flow _test_movie() {
  const std::int32_t var = script::EvalVarIndex();
  const std::string name = script::ReadExpandedText();
  const std::int32_t window = script::EvalValue();
  const std::int32_t selector = script::EvalValue();
  script::SetVar(var, MoviePlay(name, true, window, 0, 0, 0, 0, selector, 0, 0));
  return Flow::Continue;
}

// 5
Flow _close_movie() {
  MovieClose();
  return Flow::Continue;
}

// 6: waits in state 15 until the movie has ended; nothing skips it.
Flow _wait_movie_end() {
  base::StatePush(base::kMovieWait);
  return Flow::Yield;
}

// 7 var
Flow _get_movie_playing() {
  script::SetVar(script::EvalVarIndex(), MoviePlaying() ? 1 : 0);
  return Flow::Continue;
}

// 13
Flow _media_end() {
  MediaEnd();
  return Flow::Continue;
}

// 14 var := 0 (started now) or 1 (already started)
Flow _media_init() {
  script::SetVar(script::EvalVarIndex(), MediaInit());
  return Flow::Continue;
}

// 15 var
Flow _get_media_ready() {
  script::SetVar(script::EvalVarIndex(), MediaReady() ? 1 : 0);
  return Flow::Continue;
}

// 16 var, name, window, x, y, width, height, full-screen flag, repeat count
Flow _play_media() {
  const std::int32_t var = script::EvalVarIndex();
  const std::string name = script::ReadExpandedText();
  std::int32_t v[7];
  for (std::int32_t& x : v) x = script::EvalValue();
  script::SetVar(var, MediaPlay(name, v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
  return Flow::Continue;
}

// 17
Flow _stop_media() {
  MediaRelease();
  return Flow::Continue;
}

// 18: waits in state 17 until the media file has ended; nothing skips it.
Flow _wait_media_end() {
  base::StatePush(base::kMediaWait);
  return Flow::Yield;
}

// 19 var
Flow _get_media_playing() {
  script::SetVar(script::EvalVarIndex(), MediaPlaying() ? 1 : 0);
  return Flow::Continue;
}

// 20: waits in state 16; a mouse button skips the wait (the media plays on).
Flow _wait_media() {
  base::StatePush(base::kMediaWaitSkippable);
  return Flow::Yield;
}

// mes library 7: waits in state 8; a mouse button skips the wait (the movie plays on).
Flow _wait_movie() {
  base::StatePush(base::kMovieWaitSkippable);
  return Flow::Yield;
}

}  // namespace sound::cmd
