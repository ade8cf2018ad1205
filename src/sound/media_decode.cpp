#include "sound/media_decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "sound/mixer.h"

namespace sound {

struct AudioDecoder::State {
  AVFormatContext* format = nullptr;  // the open file
  AVCodecContext* codec = nullptr;    // the audio stream's decoder
  SwrContext* resampler = nullptr;    // to 44 100 Hz 16-bit stereo
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;                    // index of the audio stream
  std::vector<std::int16_t> pending;  // converted frames not yet handed out (interleaved)
  std::size_t pending_at = 0;         // first frame of `pending` not handed out
  bool input_done = false;            // every packet was sent to the decoder
  bool drained = false;               // the decoder and the resampler gave their last frames
  bool failed = false;

  ~State() {
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  std::size_t PendingFrames() const { return pending.size() / 2 - pending_at; }

  // Converts `in` (nullptr: flush the resampler) and appends to `pending`.
  void Convert(const AVFrame* in) {
    const int in_count = in ? in->nb_samples : 0;
    const int room = swr_get_out_samples(resampler, in_count);
    if (room <= 0) return;
    if (pending_at > 0) {
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(2 * pending_at));
      pending_at = 0;
    }
    const std::size_t old = pending.size();
    pending.resize(old + 2 * static_cast<std::size_t>(room));
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(pending.data() + old);
    const int got = swr_convert(resampler, &out, room, in ? const_cast<const std::uint8_t**>(in->extended_data) : nullptr,
                                in_count);
    pending.resize(old + 2 * static_cast<std::size_t>(std::max(got, 0)));
    if (got < 0) failed = true;
  }

  // Decodes until some frames are pending or the stream is over.
  void Fill() {
    while (PendingFrames() == 0 && !drained && !failed) {
      const int r = avcodec_receive_frame(codec, frame);
      if (r == 0) {
        Convert(frame);
        av_frame_unref(frame);
        continue;
      }
      if (r == AVERROR_EOF) {
        Convert(nullptr);
        drained = true;
        continue;
      }
      if (r != AVERROR(EAGAIN)) {
        failed = true;
        return;
      }
      if (input_done) {
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      const int read = av_read_frame(format, packet);
      if (read < 0) {
        input_done = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        // A damaged packet is dropped; the decoder goes on with the next one.
        avcodec_send_packet(codec, packet);
      }
      av_packet_unref(packet);
    }
  }
};

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::Open(const std::string& utf8_path, bool raw_cd, std::string& error) {
  // The library's own messages are not the player's business; failures are told as one line.
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  m_state = std::make_unique<State>();
  State& s = *m_state;
  const AVInputFormat* forced = nullptr;
  AVDictionary* options = nullptr;
  if (raw_cd) {
    forced = av_find_input_format("s16le");
    av_dict_set(&options, "sample_rate", "44100", 0);
    av_dict_set(&options, "ch_layout", "stereo", 0);
  }
  const int opened = avformat_open_input(&s.format, utf8_path.c_str(), forced, &options);
  av_dict_free(&options);
  if (opened < 0) {
    error = "cannot be opened";
    return false;
  }
  if (avformat_find_stream_info(s.format, nullptr) < 0) {
    error = "has no readable streams";
    return false;
  }
  const AVCodec* decoder = nullptr;
  s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (s.stream < 0 || !decoder) {
    error = "has no audio that can be decoded";
    return false;
  }
  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec || avcodec_parameters_to_context(s.codec, s.format->streams[s.stream]->codecpar) < 0 ||
      avcodec_open2(s.codec, decoder, nullptr) < 0) {
    error = "has audio in a form that cannot be decoded";
    return false;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout in_layout{};
  if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || s.codec->ch_layout.nb_channels <= 0) {
    av_channel_layout_default(&in_layout, std::max(1, s.codec->ch_layout.nb_channels));
  } else {
    av_channel_layout_copy(&in_layout, &s.codec->ch_layout);
  }
  const int made = swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_S16, kMixRate, &in_layout,
                                       s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  if (made < 0 || s.codec->sample_rate <= 0 || swr_init(s.resampler) < 0) {
    error = "has audio in a form that cannot be converted";
    return false;
  }
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.packet || !s.frame) {
    error = "cannot be decoded (no memory)";
    return false;
  }
  return true;
}

std::uint64_t AudioDecoder::StatedFrames() const {
  if (!m_state || !m_state->format) return 0;
  const AVStream* st = m_state->format->streams[m_state->stream];
  if (st->duration > 0 && st->time_base.den > 0) {
    return static_cast<std::uint64_t>(av_rescale_q(st->duration, st->time_base, AVRational{1, kMixRate}));
  }
  if (m_state->format->duration > 0) {
    return static_cast<std::uint64_t>(av_rescale(m_state->format->duration, kMixRate, AV_TIME_BASE));
  }
  return 0;
}

std::uint64_t AudioDecoder::Read(std::int16_t* out, std::uint64_t frames) {
  if (!m_state) return 0;
  State& s = *m_state;
  std::uint64_t done = 0;
  while (done < frames) {
    s.Fill();
    const std::size_t have = s.PendingFrames();
    if (have == 0) break;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(have, frames - done));
    if (out) std::memcpy(out + 2 * done, s.pending.data() + 2 * s.pending_at, n * 4);
    s.pending_at += n;
    done += n;
  }
  return done;
}

std::uint64_t AudioDecoder::Skip(std::uint64_t frames) { return Read(nullptr, frames); }

bool AudioDecoder::Failed() const { return !m_state || m_state->failed; }

bool AudioFrames(const std::string& utf8_path, bool raw_cd, std::uint64_t& frames, std::string& error) {
  AudioDecoder decoder;
  if (!decoder.Open(utf8_path, raw_cd, error)) return false;
  frames = decoder.StatedFrames();
  if (frames == 0) frames = decoder.Skip(~std::uint64_t{0});
  return true;
}

}  // namespace sound
