// Finding the files of a ripped CD. In each folder given and in its "cd", "music" and "audio"
// folders (any case), track n is, in this order of preference:
//   trackNN, trackN, track_NN, track_N, NN   with .ogg, .flac, .mp3 or .wav (any case)
//   line n of playlist.txt                    a file name beside the list
//   track n of the folder's one .cue sheet    FILE "image" BINARY|WAVE|…, TRACK nn AUDIO,
//                                             INDEX 01 mm:ss:ff (frames of 1/75 s)
// A BINARY image is headerless 44 100 Hz 16-bit stereo; a data track in it keeps its length
// but plays as silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound {

struct RippedTrack {
  std::string path;           // UTF-8 host path; empty: no audio found for the track
  bool raw = false;           // a cue sheet's BINARY image
  std::uint64_t first = 0;    // first sample of the track inside the file
  std::uint64_t samples = 0;  // the track's length in samples; 0 with a path: to the file's end
};

// Tracks 1 … the highest track found (track n at n - 1) over the folders, in order.
std::vector<RippedTrack> FindRippedTracks(const std::vector<std::string>& utf8_folders);
// Gives a track whose length is "to the file's end" its length; false when it does not decode.
bool ResolveTrackLength(RippedTrack& track, std::string& error);

}  // namespace sound
