// Pictures of any movie FFmpeg's libraries read (AVI with Cinepak or Indeo where the library
// decodes them, MPEG-1, and the rest), as 24-bit BGR frames of a chosen size with their times.
// The sound track is read by AudioDecoder (sound/media_decode.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sound {

class VideoDecoder {
 public:
  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Opens the first video stream; false with a reason.
  bool Open(const std::string& utf8_path, std::string& error);
  std::int32_t Width() const;
  std::int32_t Height() const;
  // Frames are scaled to this size (the movie's own size until it is set).
  void SetOutputSize(std::int32_t width, std::int32_t height);
  // Decodes the next frame into `bgr` (width * 3 bytes a row, top row first) and its time in
  // milliseconds from the start; false at the end of the stream.
  bool Next(std::vector<std::uint8_t>& bgr, std::int64_t& ms);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// Writes a movie of generated frames (24-bit BGR, `width` x `height`) at `fps` with an
// optional 44 100 Hz stereo sound track: MPEG-1 video in an AVI file, for tests and the demo.
// `frame(i, bgr)` fills frame i. False when the file cannot be written.
bool EncodeMovie(const std::string& utf8_path, std::int32_t width, std::int32_t height, int fps, int frames,
                 void (*frame)(int index, std::vector<std::uint8_t>& bgr, std::int32_t width, std::int32_t height),
                 const std::vector<std::int16_t>& stereo_pcm);

}  // namespace sound
