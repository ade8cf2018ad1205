// CD audio played from ripped tracks: the track table, the drive choice, play ranges in
// frames (75 a second, 588 samples of 44 100 Hz each), repeats and the playing flag.
//
// Track n is looked for in the --cd-dir folder, then the disc folder and the game folder and
// a "cd", "music" or "audio" folder inside either (names in any case): trackNN, trackN,
// track_NN, track_N or NN with .ogg, .flac, .mp3 or .wav; then line n of a playlist.txt
// there; then a .cue sheet there with its image. The table lays the tracks out as on a
// disc: track 1 at 00:02:00, each next track where the one before ends.
//
// Positions: packed TMSF is byte 0 track, 1 minutes, 2 seconds, 3 frames (the offset inside
// the track); packed MSF is byte 0 minutes, 1 seconds, 2 frames, 3 zero.
#pragma once

#include <cstdint>
#include <string>

namespace sound {

inline constexpr std::uint32_t kCdFramesPerSecond = 75;
inline constexpr std::uint32_t kSamplesPerCdFrame = 588;
// The result of a movie or MIDI play whose file cannot be opened or decoded.
inline constexpr std::int32_t kMediaErrorFile = 275;

// Where ripped tracks are looked for first (UTF-8 host folder, may be empty); `verbose`
// prints where each track was found.
void SetCdOptions(std::string utf8_cd_dir, bool verbose);

int CdPlay(std::uint32_t from_tmsf, std::uint32_t to_tmsf, std::uint32_t repeat_count);
int CdStop();
int CdReadTable();
std::uint32_t CdTrackCount();
// Start of track t as packed MSF; `length` its length (0 for a track outside the table).
std::uint32_t CdTrack(std::uint32_t track, std::uint32_t& length);
void CdSelectDrive(std::int32_t drive);
std::int32_t CdDrive();
std::int32_t CdFindDrive();
bool CdPlaying();
// Engine switch 5: 0 seeks and replays for a repeat, any other value reopens the device.
void SetCdLoopMethod(std::uint32_t method);
std::uint32_t CdLoopMethod();

// Once a tick: the end of a playback is its notification (repeats, the playing flag).
void CdPoll();
void CdShutdown();
// Everything back to its start values (tests; start-up).
void ResetCd();

// The text for an error code the CD, MIDI and movie players return.
std::string MediaErrorText(std::int32_t code);

}  // namespace sound
