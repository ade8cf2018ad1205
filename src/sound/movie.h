// Movies: the digital-video player (MCI style: a device per playback, repeats by reopening)
// and the media player (opened once, repeats by rewinding). Both decode through FFmpeg and
// show their frames in a display window's area, each frame when the clock reaches its time:
// the sound track's position in our mixer when it has one, else the host clock.
#pragma once

#include <cstdint>
#include <string_view>

namespace sound {

// The digital-video player. `test` only opens and closes the file. Results: 0, or
// kMediaErrorFile, or -1 when the file is not found.
int MoviePlay(std::string_view sjis_name, bool test, std::int32_t window, std::int32_t x, std::int32_t y,
              std::int32_t width, std::int32_t height, std::int32_t selector, std::int32_t mode, std::int32_t count);
void MovieClose();
bool MoviePlaying();

// The media player: 0 (initialised now) or 1 (already).
int MediaInit();
void MediaEnd();
void MediaRelease();
bool MediaReady();
bool MediaPlaying();
// 0, 1 (failed) or -1 (no file).
int MediaPlay(std::string_view sjis_name, std::int32_t window, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::int32_t full, std::int32_t count);

// Shows the frames that are due and handles the ends of playback; the host loop calls it
// between ticks as well as at each tick.
void MoviePoll();
// The clock value at which the next frame is due (the loop wakes for it); false when none is.
bool MovieNextFrameDue(std::uint32_t& clock);
void ResetMovies();

}  // namespace sound
