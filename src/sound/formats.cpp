#include "sound/formats.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace sound {
namespace {

bool Tag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

WaveFormat ReadFormat(const std::uint8_t* p) {
  WaveFormat f;
  f.tag = ReadU16(p);
  f.channels = ReadU16(p + 2);
  f.rate = ReadU32(p + 4);
  f.bytes_per_second = ReadU32(p + 8);
  f.block_align = ReadU16(p + 12);
  f.bits = ReadU16(p + 14);
  return f;
}

// --- Yamaha and OKI ADPCM ---
constexpr std::int32_t kYamahaScale[8] = {57, 57, 57, 57, 77, 102, 128, 153};
constexpr std::int32_t kOkiStep[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
constexpr std::int32_t kOkiIndexMove[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

inline std::int32_t YamahaStep(YamahaState& s, unsigned code) {
  const std::int32_t d = s.step * (2 * static_cast<std::int32_t>(code & 7) + 1) / 8;
  s.predictor = std::clamp(code & 8 ? s.predictor - d : s.predictor + d, -32768, 32767);
  s.step = std::clamp(s.step * kYamahaScale[code & 7] / 64, 127, 24576);
  return s.predictor;
}

inline std::int32_t OkiStep(OkiState& s, unsigned code) {
  const std::int32_t d = kOkiStep[s.index] * (2 * static_cast<std::int32_t>(code & 7) + 1) / 8;
  s.predictor = std::clamp(code & 8 ? s.predictor - d : s.predictor + d, -512, 511);
  s.index = std::clamp(s.index + kOkiIndexMove[code & 7], 0, 48);
  return s.predictor * 64;
}

// Codes as a stream of nibbles (high or low first) or of prefix codes.
class CodeReader {
 public:
  CodeReader(std::span<const std::uint8_t> bytes, bool prefix, bool high_first)
      : m_bytes(bytes), m_prefix(prefix), m_high_first(high_first) {}
  // False when the codes have run out.
  bool Next(unsigned& code) { return m_prefix ? NextPrefix(code) : NextNibble(code); }

 private:
  bool NextNibble(unsigned& code) {
    const std::size_t byte = m_pos / 2;
    if (byte >= m_bytes.size()) return false;
    const bool first = (m_pos & 1) == 0;
    const unsigned b = m_bytes[byte];
    code = first == m_high_first ? b >> 4 : b & 15;
    ++m_pos;
    return true;
  }
  bool Bit(unsigned& bit) {
    const std::size_t byte = m_pos / 8;
    if (byte >= m_bytes.size()) return false;
    bit = (m_bytes[byte] >> (m_pos & 7)) & 1;
    ++m_pos;
    return true;
  }
  // k ones (k < 6), a zero, then a sign bit (1: code k, 0: code k + 8); after six ones two
  // bits: 1 0 → 6, 1 1 → 14, 0 1 → 7, 0 0 → 15.
  bool NextPrefix(unsigned& code) {
    unsigned ones = 0, bit = 0;
    while (ones < 6) {
      if (!Bit(bit)) return false;
      if (bit == 0) break;
      ++ones;
    }
    if (ones < 6) {
      if (!Bit(bit)) return false;
      code = bit ? ones : ones + 8;
      return true;
    }
    unsigned a = 0, b = 0;
    if (!Bit(a) || !Bit(b)) return false;
    code = a ? (b ? 14 : 6) : (b ? 7 : 15);
    return true;
  }

  std::span<const std::uint8_t> m_bytes;
  bool m_prefix;
  bool m_high_first;
  std::size_t m_pos = 0;  // in nibbles or bits
};

// Vorbis reads from memory.
struct MemoryStream {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};
std::size_t MemRead(void* out, std::size_t size, std::size_t count, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  if (size == 0) return 0;
  const std::size_t n = std::min(count, (m->bytes.size() - m->pos) / size);
  std::memcpy(out, m->bytes.data() + m->pos, n * size);
  m->pos += n * size;
  return n;
}
int MemSeek(void* user, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemoryStream*>(user);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                  : static_cast<ogg_int64_t>(m->bytes.size());
  const ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes.size())) return -1;
  m->pos = static_cast<std::size_t>(to);
  return 0;
}
long MemTell(void* user) { return static_cast<long>(static_cast<MemoryStream*>(user)->pos); }

// An "hOg" stream is an Ogg stream whose first byte was changed; the decoder gets "Ogg".
class VorbisFile {
 public:
  explicit VorbisFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 3 && bytes[0] == 'h') {
      m_copy.assign(bytes.begin(), bytes.end());
      m_copy[0] = 'O';
      m_copy[1] = 'g';
      m_copy[2] = 'g';
      bytes = m_copy;
    }
    m_stream.bytes = bytes;
    const ov_callbacks callbacks = {&MemRead, &MemSeek, nullptr, &MemTell};
    m_ok = ov_open_callbacks(&m_stream, &m_file, nullptr, 0, callbacks) == 0;
  }
  ~VorbisFile() {
    if (m_ok) ov_clear(&m_file);
  }
  bool ok() const { return m_ok; }
  OggVorbis_File* get() { return &m_file; }

 private:
  std::vector<std::uint8_t> m_copy;
  MemoryStream m_stream;
  OggVorbis_File m_file{};
  bool m_ok = false;
};

}  // namespace

std::int32_t YamahaNext(YamahaState& state, unsigned code) { return YamahaStep(state, code); }
std::int32_t OkiNext(OkiState& state, unsigned code) { return OkiStep(state, code); }

std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool WaveFormat::Playable() const {
  return tag == 1 && (channels == 1 || channels == 2) && (bits == 8 || bits == 16) &&
         block_align == channels * bits / 8 && rate >= 100 && rate <= 384000 && bytes_per_second != 0;
}

SoundKind KindOf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 3 && (std::memcmp(bytes.data(), "Ogg", 3) == 0 || std::memcmp(bytes.data(), "hOg", 3) == 0)) {
    return SoundKind::Ogg;
  }
  if (bytes.size() >= 4 && Tag(bytes.data(), "RIFF")) return SoundKind::Riff;
  return SoundKind::Adpcm;
}

bool ParseCanonicalHeader(std::span<const std::uint8_t> h, WaveLayout& out) {
  if (h.size() < kWaveHeaderSize) return false;
  out.format = ReadFormat(h.data() + 20);
  out.data_offset = kWaveHeaderSize;
  out.data_bytes = ReadU32(h.data() + 40);
  return true;
}

bool ParseSlotImage(std::span<const std::uint8_t> image, WaveLayout& out) {
  if (image.size() < 20) return false;
  const std::uint32_t fmt_size = ReadU32(image.data() + 16);
  if (fmt_size < 16 || fmt_size > 64 || image.size() < 20 + std::size_t{fmt_size} + 8) return false;
  out.format = ReadFormat(image.data() + 20);
  const std::uint8_t* data_tag = image.data() + 20 + fmt_size;
  out.data_offset = 20 + std::size_t{fmt_size} + 8;
  out.data_bytes = ReadU32(data_tag + 4);
  return true;
}

void WriteWaveHeader(std::uint8_t* o, const WaveFormat& f, std::uint32_t data_bytes, bool fmt18) {
  const std::uint32_t fmt_size = fmt18 ? 18 : 16;
  std::memcpy(o, "RIFF", 4);
  PutU32(o + 4, data_bytes + 20 + fmt_size);
  std::memcpy(o + 8, "WAVEfmt ", 8);
  PutU32(o + 16, fmt_size);
  PutU16(o + 20, f.tag);
  PutU16(o + 22, f.channels);
  PutU32(o + 24, f.rate);
  PutU32(o + 28, f.bytes_per_second);
  PutU16(o + 32, f.block_align);
  PutU16(o + 34, f.bits);
  std::uint8_t* d = o + 36;
  if (fmt18) {
    PutU16(d, 0);
    d += 2;
  }
  std::memcpy(d, "data", 4);
  PutU32(d + 4, data_bytes);
}

bool OggProbe(std::span<const std::uint8_t> bytes, OggInfo& out, std::string& error) {
  VorbisFile vf(bytes);
  if (!vf.ok()) {
    error = "not an Ogg Vorbis stream";
    return false;
  }
  const vorbis_info* info = ov_info(vf.get(), -1);
  const ogg_int64_t frames = ov_pcm_total(vf.get(), -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 100 || info->rate > 384000) {
    error = "an Ogg Vorbis stream of a shape the mixer cannot play (1 or 2 channels)";
    return false;
  }
  if (frames < 0 || static_cast<std::uint64_t>(frames) * info->channels * 2 > kMaxDecodedBytes) {
    error = "an Ogg Vorbis stream of no usable length";
    return false;
  }
  out.channels = static_cast<std::uint16_t>(info->channels);
  out.rate = static_cast<std::uint32_t>(info->rate);
  out.decoded_bytes = static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(info->channels) * 2;
  return true;
}

bool OggDecode(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out, std::string& error) {
  std::fill(out.begin(), out.end(), 0);
  VorbisFile vf(bytes);
  if (!vf.ok()) {
    error = "not an Ogg Vorbis stream";
    return false;
  }
  std::size_t done = 0;
  int section = 0;
  while (done < out.size()) {
    const int want = static_cast<int>(std::min<std::size_t>(out.size() - done, 1 << 16));
    const long got = ov_read(vf.get(), reinterpret_cast<char*>(out.data() + done), want, 0, 2, 1, &section);
    if (got == OV_HOLE) continue;  // a gap in the stream; decoding goes on after it
    if (got < 0) {
      error = "the Ogg Vorbis stream is corrupt";
      return false;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool ParseAdpcmHeader(std::span<const std::uint8_t> bytes, AdpcmHeader& out) {
  if (bytes.size() < kAdpcmHeaderSize) return false;
  out.codec = ReadU32(bytes.data());
  switch (out.codec) {
    case 0: case 1: case 2: case 3: case 4: case 8: case 9: case 12: out.effective = out.codec; break;
    default: out.effective = 0; break;
  }
  return ParseCanonicalHeader(bytes.subspan(4), out.layout);
}

std::uint32_t AdpcmFrameBytes(std::uint32_t codec) {
  switch (codec) {
    case 3: return 1;
    case 8: case 12: return 4;
    default: return 2;  // 0-2, 4 and 9
  }
}

bool AdpcmStereo(std::uint32_t codec) { return codec == 8 || codec == 9 || codec == 12; }

std::uint64_t AdpcmMaxDecoded(std::uint32_t codec, std::size_t coded_bytes) {
  // A nibble codec gives two codes a byte, the prefix code at most four; a stereo frame
  // takes two codes.
  const std::uint64_t codes = std::uint64_t{coded_bytes} * (codec == 4 || codec == 12 ? 4 : 2);
  const std::uint64_t frames = AdpcmStereo(codec) ? codes / 2 : codes;
  return frames * AdpcmFrameBytes(codec);
}

std::size_t AdpcmDecode(std::uint32_t codec, std::span<const std::uint8_t> coded, std::span<std::uint8_t> out) {
  const bool stereo = AdpcmStereo(codec);
  const bool eight_bit = codec == 3 || codec == 9;
  const bool oki = codec == 2 || codec == 3;
  const bool prefix = codec == 4 || codec == 12;
  const std::size_t frames = out.size() / AdpcmFrameBytes(codec);
  const std::size_t sample_bytes = eight_bit ? 1 : 2;
  std::fill(out.begin(), out.end(), eight_bit ? 0x80 : 0);
  if (frames == 0) return 0;  // no room: out may have no storage to point into
  CodeReader reader(coded, prefix, !oki);
  std::size_t reached = 0;
  for (int channel = 0; channel < (stereo ? 2 : 1); ++channel) {
    YamahaState yamaha;
    OkiState okis;
    const std::size_t stride = (stereo ? 2 : 1) * sample_bytes;
    std::uint8_t* o = out.data() + static_cast<std::size_t>(channel) * sample_bytes;
    std::size_t i = 0;
    for (unsigned code = 0; i < frames && reader.Next(code); ++i, o += stride) {
      const std::int32_t v = oki ? OkiStep(okis, code) : YamahaStep(yamaha, code);
      if (eight_bit) {
        *o = static_cast<std::uint8_t>((v >> 8) + 128);
      } else {
        PutU16(o, static_cast<std::uint16_t>(v));
      }
    }
    reached = channel == 0 ? i : std::min(reached, i);
  }
  return reached * AdpcmFrameBytes(codec);
}

std::size_t YamahaDecodeNibbles(YamahaState& state, std::span<const std::uint8_t> coded, std::int16_t* out,
                                std::size_t samples, std::size_t stride) {
  const std::size_t n = std::min(samples, coded.size() * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned b = coded[i / 2];
    out[i * stride] = static_cast<std::int16_t>(YamahaStep(state, i & 1 ? b & 15 : b >> 4));
  }
  return n;
}

std::vector<std::uint8_t> Convert32kTo44k(std::span<const std::uint8_t> image) {
  WaveLayout l;
  if (!ParseCanonicalHeader(image, l) || l.format.block_align == 0) return {};
  const std::uint32_t block = l.format.block_align;
  const std::uint64_t in_bytes = std::min<std::uint64_t>(l.data_bytes, image.size() - kWaveHeaderSize);
  const std::uint64_t in_frames = in_bytes / block;
  const std::uint64_t out_bytes = (std::uint64_t{l.data_bytes} * 441 + 319) / 320 / block * block;
  if (out_bytes > kMaxDecodedBytes) return {};
  std::vector<std::uint8_t> out(kWaveHeaderSize + out_bytes);
  std::memcpy(out.data(), image.data(), kWaveHeaderSize);
  for (std::uint64_t k = 0; k < out_bytes / block; ++k) {
    const std::uint64_t from = k * 320 / 441;
    if (from < in_frames) std::memcpy(&out[kWaveHeaderSize + k * block], &image[kWaveHeaderSize + from * block], block);
  }
  PutU32(out.data() + 24, 44100);
  PutU32(out.data() + 28, 44100 * block);
  PutU32(out.data() + 40, static_cast<std::uint32_t>(out_bytes));
  PutU32(out.data() + 4, static_cast<std::uint32_t>(out_bytes + 36));
  return out;
}

std::vector<std::uint8_t> Convert22kTo44k(std::span<const std::uint8_t> image) {
  WaveLayout l;
  if (!ParseCanonicalHeader(image, l) || l.format.block_align == 0) return {};
  const std::uint32_t block = l.format.block_align;
  const std::uint64_t in_bytes = std::min<std::uint64_t>(l.data_bytes, image.size() - kWaveHeaderSize) / block * block;
  if (in_bytes * 2 > kMaxDecodedBytes) return {};
  std::vector<std::uint8_t> out(kWaveHeaderSize + in_bytes * 2);
  std::memcpy(out.data(), image.data(), kWaveHeaderSize);
  for (std::uint64_t k = 0; k < in_bytes / block; ++k) {
    const std::uint8_t* from = &image[kWaveHeaderSize + k * block];
    std::memcpy(&out[kWaveHeaderSize + 2 * k * block], from, block);
    std::memcpy(&out[kWaveHeaderSize + (2 * k + 1) * block], from, block);
  }
  PutU32(out.data() + 24, 44100);
  PutU32(out.data() + 28, 44100 * block);
  PutU32(out.data() + 40, static_cast<std::uint32_t>(in_bytes * 2));
  PutU32(out.data() + 4, static_cast<std::uint32_t>(in_bytes * 2 + 36));
  return out;
}

}  // namespace sound
