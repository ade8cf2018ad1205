#include "sound/encode.h"

#include <algorithm>

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>

namespace sound {
namespace {

// Bit strings of the prefix code, in writing order (least significant bit first).
constexpr const char* kPrefixBits[16] = {"01",     "101",     "1101",     "11101",    "111101",
                                         "1111101", "11111110", "11111101", "00",       "100",
                                         "1100",   "11100",   "111100",   "1111100",  "11111111",
                                         "11111100"};

class CodeWriter {
 public:
  CodeWriter(std::vector<std::uint8_t>& out, bool prefix, bool high_first)
      : m_out(out), m_prefix(prefix), m_high_first(high_first) {}
  void Put(unsigned code) {
    if (!m_prefix) {
      if ((m_pos & 1) == 0) m_out.push_back(0);
      const bool first = (m_pos & 1) == 0;
      m_out.back() |= static_cast<std::uint8_t>(first == m_high_first ? code << 4 : code);
      ++m_pos;
      return;
    }
    for (const char* b = kPrefixBits[code]; *b; ++b) {
      if ((m_pos & 7) == 0) m_out.push_back(0);
      if (*b == '1') m_out.back() |= static_cast<std::uint8_t>(1u << (m_pos & 7));
      ++m_pos;
    }
  }

 private:
  std::vector<std::uint8_t>& m_out;
  bool m_prefix, m_high_first;
  std::size_t m_pos = 0;
};

template <typename State, typename Step>
void EncodeChannel(CodeWriter& w, std::span<const std::int16_t> pcm, std::size_t first, std::size_t stride, Step step) {
  State state;
  for (std::size_t i = first; i < pcm.size(); i += stride) {
    unsigned best = 0;
    std::int64_t best_error = INT64_MAX;
    for (unsigned code = 0; code < 16; ++code) {
      State trial = state;
      const std::int64_t error = std::llabs(std::int64_t{step(trial, code)} - pcm[i]);
      if (error < best_error) {
        best_error = error;
        best = code;
      }
    }
    step(state, best);
    w.Put(best);
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeAdpcm(std::uint32_t codec, std::span<const std::int16_t> pcm, std::uint32_t rate) {
  const bool stereo = AdpcmStereo(codec);
  const bool eight_bit = codec == 3 || codec == 9;
  const bool oki = codec == 2 || codec == 3;
  const bool prefix = codec == 4 || codec == 12;
  const std::uint16_t channels = stereo ? 2 : 1;
  const std::size_t frames = pcm.size() / channels;
  WaveFormat f;
  f.tag = 1;
  f.channels = channels;
  f.rate = rate;
  f.bits = eight_bit ? 8 : 16;
  f.block_align = static_cast<std::uint16_t>(channels * f.bits / 8);
  f.bytes_per_second = rate * f.block_align;
  std::vector<std::uint8_t> out(kAdpcmHeaderSize);
  PutU32(out.data(), codec);
  WriteWaveHeader(out.data() + 4, f, static_cast<std::uint32_t>(frames * AdpcmFrameBytes(codec)), false);
  std::vector<std::uint8_t> codes;
  CodeWriter w(codes, prefix, !oki);
  const std::span<const std::int16_t> used = pcm.first(frames * channels);
  for (std::size_t c = 0; c < channels; ++c) {
    if (oki) {
      // The OKI predictor has 10 bits: compare in its units.
      EncodeChannel<OkiState>(w, used, c, channels, [](OkiState& s, unsigned code) { return OkiNext(s, code); });
    } else {
      EncodeChannel<YamahaState>(w, used, c, channels, [](YamahaState& s, unsigned code) { return YamahaNext(s, code); });
    }
  }
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

std::vector<std::uint8_t> EncodeOggVorbis(std::span<const std::int16_t> pcm, int channels, std::uint32_t rate,
                                          float quality) {
  std::vector<std::uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x4B4F4241);  // a fixed serial number: the same input gives the same bytes
  auto write_page = [&](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) write_page(page);
  const std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
  std::size_t done = 0;
  bool eos = false;
  while (!eos) {
    const std::size_t n = std::min<std::size_t>(frames - done, 4096);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][i] = pcm[(done + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] / 32768.0f;
        }
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          write_page(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &page) != 0) write_page(page);
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<std::uint8_t> MakeWave(std::span<const std::int16_t> pcm, int channels, std::uint32_t rate) {
  WaveFormat f;
  f.tag = 1;
  f.channels = static_cast<std::uint16_t>(channels);
  f.rate = rate;
  f.bits = 16;
  f.block_align = static_cast<std::uint16_t>(2 * channels);
  f.bytes_per_second = rate * f.block_align;
  std::vector<std::uint8_t> out(kWaveHeaderSize + pcm.size() * 2);
  WriteWaveHeader(out.data(), f, static_cast<std::uint32_t>(pcm.size() * 2), false);
  for (std::size_t i = 0; i < pcm.size(); ++i) PutU16(&out[kWaveHeaderSize + 2 * i], static_cast<std::uint16_t>(pcm[i]));
  return out;
}

namespace {

void PutVarLength(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 5);
  while (n-- > 0) out.push_back(static_cast<std::uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
}

}  // namespace

std::vector<std::uint8_t> MakeMidi(std::uint32_t tempo, std::span<const std::int16_t> programs,
                                   std::span<const MidiNote> notes) {
  struct Event {
    std::uint32_t time;
    int order;  // note-offs before note-ons at the same time
    std::uint8_t bytes[3];
  };
  std::vector<Event> events;
  for (const MidiNote& n : notes) {
    const auto ch = static_cast<std::uint8_t>(n.channel & 0x0F);
    events.push_back({n.start, 1, {static_cast<std::uint8_t>(0x90 | ch), n.key, n.velocity}});
    events.push_back({n.start + n.length, 0, {static_cast<std::uint8_t>(0x80 | ch), n.key, 0}});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.time != b.time ? a.time < b.time : a.order < b.order; });
  std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16),
                                     static_cast<std::uint8_t>(tempo >> 8), static_cast<std::uint8_t>(tempo)};
  for (std::size_t ch = 0; ch < programs.size() && ch < 16; ++ch) {
    if (programs[ch] < 0) continue;
    track.insert(track.end(), {0x00, static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(programs[ch] & 0x7F)});
  }
  std::uint32_t now = 0;
  for (const Event& e : events) {
    PutVarLength(track, e.time - now);
    now = e.time;
    track.insert(track.end(), e.bytes, e.bytes + 3);
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // The file head and the track head, then the track, copied into place: GCC 12 at -O3
  // misreads an insert behind a freshly built short vector as a read past its end.
  const auto size = static_cast<std::uint32_t>(track.size());
  const std::uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k',
                               static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                               static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  std::vector<std::uint8_t> out(sizeof head + track.size());
  std::memcpy(out.data(), head, sizeof head);
  std::memcpy(out.data() + sizeof head, track.data(), track.size());
  return out;
}

}  // namespace sound
