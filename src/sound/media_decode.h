// Audio of any file FFmpeg's libraries read (ripped CD tracks in .ogg, .flac, .mp3, .wav, a
// CD image's raw samples, a movie's sound track), as 44 100 Hz 16-bit stereo frames.
//
// A decoder counts its output frames from the first sample of the stream, so that skipping
// to frame n and reading gives exactly the frames a decode from the start gives at n.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sound {

class AudioDecoder {
 public:
  AudioDecoder();
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // Opens the first audio stream of the file at the UTF-8 host path; false with a reason.
  // `raw_cd` reads the file as headerless 44 100 Hz 16-bit little-endian stereo (a .bin image).
  bool Open(const std::string& utf8_path, bool raw_cd, std::string& error);
  // The stream's length in output frames as the container states it (0 when it does not).
  std::uint64_t StatedFrames() const;
  // Reads up to `frames` frames into `out` (interleaved left, right); fewer at the stream's
  // end or on a decoding error (then Failed()).
  std::uint64_t Read(std::int16_t* out, std::uint64_t frames);
  // Decodes and drops `frames` frames; the number dropped.
  std::uint64_t Skip(std::uint64_t frames);
  bool Failed() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The length of the file's audio in 44 100 Hz frames: what the container states, else what
// a full decode gives. False when the file does not decode.
bool AudioFrames(const std::string& utf8_path, bool raw_cd, std::uint64_t& frames, std::string& error);

}  // namespace sound
