#include "sound/movie_decode.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace sound {

struct VideoDecoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  std::int32_t out_w = 0, out_h = 0;  // the size frames are scaled to
  bool input_done = false;
  bool ended = false;
  std::int64_t last_ms = -1;          // time of the frame handed out last

  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::Open(const std::string& utf8_path, std::string& error) {
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  m_state = std::make_unique<State>();
  State& s = *m_state;
  if (avformat_open_input(&s.format, utf8_path.c_str(), nullptr, nullptr) < 0) {
    error = "cannot be opened";
    return false;
  }
  if (avformat_find_stream_info(s.format, nullptr) < 0) {
    error = "has no readable streams";
    return false;
  }
  const AVCodec* decoder = nullptr;
  s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (s.stream < 0 || !decoder) {
    error = "has no picture that can be decoded";
    return false;
  }
  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec || avcodec_parameters_to_context(s.codec, s.format->streams[s.stream]->codecpar) < 0 ||
      avcodec_open2(s.codec, decoder, nullptr) < 0 || s.codec->width <= 0 || s.codec->height <= 0 ||
      s.codec->width > 8192 || s.codec->height > 8192) {
    error = "has pictures in a form that cannot be decoded";
    return false;
  }
  s.out_w = s.codec->width;
  s.out_h = s.codec->height;
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.packet || !s.frame) {
    error = "cannot be decoded (no memory)";
    return false;
  }
  return true;
}

std::int32_t VideoDecoder::Width() const { return m_state && m_state->codec ? m_state->codec->width : 0; }
std::int32_t VideoDecoder::Height() const { return m_state && m_state->codec ? m_state->codec->height : 0; }

void VideoDecoder::SetOutputSize(std::int32_t width, std::int32_t height) {
  if (!m_state || width <= 0 || height <= 0) return;
  m_state->out_w = std::min(width, 8192);
  m_state->out_h = std::min(height, 8192);
}

bool VideoDecoder::Next(std::vector<std::uint8_t>& bgr, std::int64_t& ms) {
  if (!m_state || !m_state->codec) return false;
  State& s = *m_state;
  while (!s.ended) {
    const int r = avcodec_receive_frame(s.codec, s.frame);
    if (r == 0) {
      s.scaler = sws_getCachedContext(s.scaler, s.frame->width, s.frame->height, static_cast<AVPixelFormat>(s.frame->format),
                                      s.out_w, s.out_h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!s.scaler) {
        av_frame_unref(s.frame);
        s.ended = true;
        return false;
      }
      bgr.assign(static_cast<std::size_t>(s.out_w) * s.out_h * 3, 0);
      std::uint8_t* planes[1] = {bgr.data()};
      const int strides[1] = {s.out_w * 3};
      sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides);
      const AVStream* st = s.format->streams[s.stream];
      const std::int64_t pts = s.frame->best_effort_timestamp;
      std::int64_t t = pts == AV_NOPTS_VALUE ? s.last_ms + 33
                                             : av_rescale_q(pts - (st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time),
                                                            st->time_base, AVRational{1, 1000});
      t = std::max<std::int64_t>(t, s.last_ms + 1);
      s.last_ms = t;
      ms = t;
      av_frame_unref(s.frame);
      return true;
    }
    if (r == AVERROR_EOF) {
      s.ended = true;
      return false;
    }
    if (r != AVERROR(EAGAIN)) {
      s.ended = true;
      return false;
    }
    if (s.input_done) {
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    if (av_read_frame(s.format, s.packet) < 0) {
      s.input_done = true;
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    if (s.packet->stream_index == s.stream) avcodec_send_packet(s.codec, s.packet);
    av_packet_unref(s.packet);
  }
  return false;
}

namespace {

bool EncodeStream(AVFormatContext* out, AVCodecContext* c, AVStream* st, AVFrame* frame, AVPacket* pkt) {
  if (avcodec_send_frame(c, frame) < 0) return false;
  for (;;) {
    const int r = avcodec_receive_packet(c, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    av_packet_rescale_ts(pkt, c->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(out, pkt) < 0) return false;
  }
}

}  // namespace

bool EncodeMovie(const std::string& path, std::int32_t width, std::int32_t height, int fps, int frames,
                 void (*fill)(int, std::vector<std::uint8_t>&, std::int32_t, std::int32_t),
                 const std::vector<std::int16_t>& pcm) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0 || !out) return false;
  bool ok = true;
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  const AVCodec* acodec = pcm.empty() ? nullptr : avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
  AVStream* vs = vcodec ? avformat_new_stream(out, nullptr) : nullptr;
  AVCodecContext* vc = vcodec ? avcodec_alloc_context3(vcodec) : nullptr;
  AVStream* as = acodec ? avformat_new_stream(out, nullptr) : nullptr;
  AVCodecContext* ac = acodec ? avcodec_alloc_context3(acodec) : nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* vf = av_frame_alloc();
  AVFrame* af = av_frame_alloc();
  SwsContext* sws = nullptr;
  if (!vs || !vc || !pkt || !vf || !af || (!pcm.empty() && (!as || !ac))) ok = false;
  if (ok) {
    vc->width = width;
    vc->height = height;
    vc->time_base = AVRational{1, fps};
    vc->framerate = AVRational{fps, 1};
    vc->pix_fmt = AV_PIX_FMT_YUV420P;
    vc->gop_size = 10;
    vc->max_b_frames = 0;
    vc->bit_rate = 4000000;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(vc, vcodec, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, vc) >= 0;
    vs->time_base = vc->time_base;
  }
  if (ok && ac) {
    ac->sample_rate = 44100;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&ac->ch_layout, &stereo);
    ac->sample_fmt = AV_SAMPLE_FMT_S16;
    ac->time_base = AVRational{1, 44100};
    ok = avcodec_open2(ac, acodec, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, ac) >= 0;
    as->time_base = ac->time_base;
  }
  if (ok) ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  if (ok) {
    vf->format = vc->pix_fmt;
    vf->width = width;
    vf->height = height;
    ok = av_frame_get_buffer(vf, 0) >= 0;
    sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    ok = ok && sws;
  }
  std::vector<std::uint8_t> bgr;
  for (int i = 0; ok && i < frames; ++i) {
    bgr.assign(static_cast<std::size_t>(width) * height * 3, 0);
    fill(i, bgr, width, height);
    ok = av_frame_make_writable(vf) >= 0;
    const std::uint8_t* src[1] = {bgr.data()};
    const int stride[1] = {width * 3};
    sws_scale(sws, src, stride, 0, height, vf->data, vf->linesize);
    vf->pts = i;
    ok = ok && EncodeStream(out, vc, vs, vf, pkt);
  }
  if (ok) ok = EncodeStream(out, vc, vs, nullptr, pkt);
  if (ok && ac) {
    const int chunk = ac->frame_size > 0 ? ac->frame_size : 1024;
    const std::size_t total = pcm.size() / 2;
    for (std::size_t at = 0; ok && at < total; at += static_cast<std::size_t>(chunk)) {
      const int n = static_cast<int>(std::min<std::size_t>(chunk, total - at));
      av_frame_unref(af);
      af->format = AV_SAMPLE_FMT_S16;
      af->nb_samples = n;
      af->sample_rate = 44100;
      av_channel_layout_copy(&af->ch_layout, &ac->ch_layout);
      ok = av_frame_get_buffer(af, 0) >= 0;
      if (ok) std::memcpy(af->data[0], pcm.data() + 2 * at, static_cast<std::size_t>(n) * 4);
      af->pts = static_cast<std::int64_t>(at);
      ok = ok && EncodeStream(out, ac, as, af, pkt);
    }
    if (ok) ok = EncodeStream(out, ac, as, nullptr, pkt);
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  sws_freeContext(sws);
  av_frame_free(&vf);
  av_frame_free(&af);
  av_packet_free(&pkt);
  avcodec_free_context(&vc);
  avcodec_free_context(&ac);
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace sound
