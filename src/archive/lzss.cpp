// LZSS: the decoder works by distance straight into the output, the encoder is the
// binary-tree match finder over the pre-filled ring window.
//
// Decoding by distance: the ring position p read at output index i (ring write position
// r = 0xFEE + i) holds the output byte d = ((r - p - 1) mod 4096) + 1 places back, or the
// window's start content when i - d < 0. Matches whose source lies in the output are copied
// in 8- or 16-byte pieces, which may run up to 32 bytes past the match; the fast loops run
// only while the destination has that room.
#include "archive/lzss.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace archive {
namespace {

constexpr std::array<std::uint8_t, kLzssWindow> MakeWindow() {
  std::array<std::uint8_t, kLzssWindow> w{};
  std::size_t i = 0;
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < 13; ++k) w[i++] = static_cast<std::uint8_t>(v);
  }
  for (int v = 0; v < 256; ++v) w[i++] = static_cast<std::uint8_t>(v);
  for (int v = 255; v >= 0; --v) w[i++] = static_cast<std::uint8_t>(v);
  while (i < 3968) w[i++] = 0x00;
  while (i < 4078) w[i++] = 0x20;
  while (i < kLzssWindow) w[i++] = 0x00;
  return w;
}
constexpr std::array<std::uint8_t, kLzssWindow> kWindow = MakeWindow();

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Distance back from output index `pos` to ring position `p` (1 to 4096).
inline std::size_t Distance(std::size_t pos, unsigned p) {
  return ((kLzssStart + pos - p - 1) & (kLzssWindow - 1)) + 1;
}

// A match of n bytes whose source (o - d) lies in the output; `o` has 32 bytes of room.
inline void CopyFromOutput(std::uint8_t* o, std::size_t d, std::size_t n) {
  const std::uint8_t* s = o - d;
  if (d >= 16) {
    std::memcpy(o, s, 16);
    if (n > 16) std::memcpy(o + 16, s + 16, 16);
  } else if (d >= 8) {
    std::memcpy(o, s, 8);
    std::memcpy(o + 8, s + 8, 8);
    if (n > 16) std::memcpy(o + 16, s + 16, 8);
  } else if (d == 1) {
    std::memset(o, s[0], n);
  } else {
    for (std::size_t k = 0; k < n; ++k) o[k] = s[k];
  }
}

// A match that may reach back before the output's first byte, into the start window.
inline void CopyCareful(std::uint8_t* base, std::size_t pos, unsigned p, std::size_t d,
                        std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    base[pos + k] = pos + k >= d ? base[pos + k - d] : kWindow[(p + k) & (kLzssWindow - 1)];
  }
}

}  // namespace

const std::uint8_t* LzssInitialWindow() { return kWindow.data(); }

std::uint32_t LzssLengthField(std::span<const std::uint8_t> c) {
  return c.size() >= kLzssHeader ? Le32(c.data()) : 0;
}
std::uint32_t LzssDecodedLength(std::span<const std::uint8_t> c) {
  return c.size() >= kLzssHeader ? Le32(c.data() + 4) : 0;
}
bool LooksLikeLzss(std::span<const std::uint8_t> file) {
  return file.size() >= kLzssHeader && Le32(file.data()) == file.size() - kLzssHeader;
}
std::uint64_t LzssMaxDecoded(std::uint64_t stream_bytes) {
  return (stream_bytes + 16) / 17 * 8 * kLzssMaxMatch;
}

LzssResult LzssDecode(std::span<const std::uint8_t> container, std::span<std::uint8_t> out,
                      std::int64_t limit) {
  LzssResult result;
  if (container.size() < kLzssHeader) return result;
  std::uint64_t want = Le32(container.data() + 4);
  if (limit >= 0 && want > static_cast<std::uint64_t>(limit)) want = static_cast<std::uint64_t>(limit);
  const bool fits = want <= out.size();
  if (!fits) want = out.size();

  const std::uint8_t* in = container.data() + kLzssHeader;
  const std::uint8_t* const in_end = container.data() + container.size();
  std::uint8_t* const base = out.data();
  std::uint8_t* o = base;
  std::uint8_t* const end = base + want;
  std::uint8_t* const cap = base + out.size();
  bool overran = false;  // a piece copy wrote past its match

  // Fast loop: a whole group (at most 17 input bytes, 144 output bytes) fits without checks.
  constexpr std::ptrdiff_t kGroupIn = 17, kGroupOut = 8 * kLzssMaxMatch;
  while (in_end - in >= kGroupIn && end - o >= kGroupOut && cap - o >= kGroupOut + kLzssOverrun) {
    unsigned flags = *in++;
    if (flags == 0xFF) {
      std::memcpy(o, in, 8);
      o += 8;
      in += 8;
      continue;
    }
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
      if (flags & 1) {
        *o++ = *in++;
        continue;
      }
      const unsigned b0 = in[0], b1 = in[1];
      in += 2;
      const unsigned p = b0 | (b1 & 0xF0u) << 4;
      const std::size_t n = (b1 & 0x0Fu) + 3;
      const std::size_t pos = static_cast<std::size_t>(o - base);
      const std::size_t d = Distance(pos, p);
      if (d <= pos) {
        CopyFromOutput(o, d, n);
        overran = true;
      } else {
        CopyCareful(base, pos, p, d, n);
      }
      o += n;
    }
  }

  // Careful loop: every item checks the input's and the output's end.
  bool truncated = false;
  while (o < end && !truncated) {
    if (in >= in_end) {
      truncated = true;
      break;
    }
    unsigned flags = *in++;
    for (int bit = 0; bit < 8 && o < end; ++bit, flags >>= 1) {
      if (flags & 1) {
        if (in >= in_end) {
          truncated = true;
          break;
        }
        *o++ = *in++;
        continue;
      }
      if (in_end - in < 2) {
        truncated = true;
        break;
      }
      const unsigned b0 = in[0], b1 = in[1];
      in += 2;
      const unsigned p = b0 | (b1 & 0xF0u) << 4;
      const std::size_t n = std::min<std::size_t>((b1 & 0x0Fu) + 3, static_cast<std::size_t>(end - o));
      const std::size_t pos = static_cast<std::size_t>(o - base);
      CopyCareful(base, pos, p, Distance(pos, p), n);
      o += n;
    }
  }

  // Piece copies start at most at the final position and write at most 32 bytes.
  if (overran) std::memset(o, 0, std::min<std::size_t>(kLzssOverrun, static_cast<std::size_t>(cap - o)));
  result.written = static_cast<std::uint32_t>(o - base);
  result.complete = fits && !truncated && o == end;
  return result;
}

namespace {

// Binary trees of the strings in the window: node i is the 18-byte string at ring position
// i; roots kN + 1 + c hold the trees of strings beginning with byte c.
constexpr int kN = kLzssWindow, kF = kLzssMaxMatch, kThreshold = 2, kNil = kN;

struct Tree {
  std::array<std::uint8_t, kN + kF - 1> text;  // ring window, 17 bytes mirrored past its end
  std::array<std::int32_t, kN + 1> lson;       // left children
  std::array<std::int32_t, kN + 257> rson;     // right children and the 256 roots
  std::array<std::int32_t, kN + 1> dad;        // parents (kNil: not in a tree)
  std::int32_t match_position = 0;             // of the longest match InsertNode found
  std::int32_t match_length = 0;               // its length (0 to 18)

  void Init() {
    for (int i = kN + 1; i <= kN + 256; ++i) rson[static_cast<std::size_t>(i)] = kNil;
    for (int i = 0; i < kN; ++i) dad[static_cast<std::size_t>(i)] = kNil;
  }

  // Inserts string r and finds the longest match for it; a full-length match replaces the
  // older node.
  void Insert(int r) {
    int cmp = 1;
    const std::uint8_t* key = &text[static_cast<std::size_t>(r)];
    int p = kN + 1 + key[0];
    rson[static_cast<std::size_t>(r)] = lson[static_cast<std::size_t>(r)] = kNil;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[static_cast<std::size_t>(p)] != kNil) {
          p = rson[static_cast<std::size_t>(p)];
        } else {
          rson[static_cast<std::size_t>(p)] = r;
          dad[static_cast<std::size_t>(r)] = p;
          return;
        }
      } else {
        if (lson[static_cast<std::size_t>(p)] != kNil) {
          p = lson[static_cast<std::size_t>(p)];
        } else {
          lson[static_cast<std::size_t>(p)] = r;
          dad[static_cast<std::size_t>(r)] = p;
          return;
        }
      }
      const std::uint8_t* node = &text[static_cast<std::size_t>(p)];
      int i = 1;
      for (; i < kF; ++i) {
        cmp = key[i] - node[i];
        if (cmp != 0) break;
      }
      if (i > match_length) {
        match_position = p;
        match_length = i;
        if (match_length >= kF) break;
      }
    }
    const auto up = static_cast<std::size_t>(p), ur = static_cast<std::size_t>(r);
    dad[ur] = dad[up];
    lson[ur] = lson[up];
    rson[ur] = rson[up];
    dad[static_cast<std::size_t>(lson[up])] = r;
    dad[static_cast<std::size_t>(rson[up])] = r;
    const auto parent = static_cast<std::size_t>(dad[up]);
    if (rson[parent] == p) rson[parent] = r;
    else lson[parent] = r;
    dad[up] = kNil;
  }

  void Delete(int p) {
    const auto up = static_cast<std::size_t>(p);
    if (dad[up] == kNil) return;
    int q;
    if (rson[up] == kNil) {
      q = lson[up];
    } else if (lson[up] == kNil) {
      q = rson[up];
    } else {
      q = lson[up];
      if (rson[static_cast<std::size_t>(q)] != kNil) {
        do {
          q = rson[static_cast<std::size_t>(q)];
        } while (rson[static_cast<std::size_t>(q)] != kNil);
        const auto uq = static_cast<std::size_t>(q);
        rson[static_cast<std::size_t>(dad[uq])] = lson[uq];
        dad[static_cast<std::size_t>(lson[uq])] = dad[uq];
        lson[uq] = lson[up];
        dad[static_cast<std::size_t>(lson[up])] = q;
      }
      const auto uq = static_cast<std::size_t>(q);
      rson[uq] = rson[up];
      dad[static_cast<std::size_t>(rson[up])] = q;
    }
    dad[static_cast<std::size_t>(q)] = dad[up];
    const auto parent = static_cast<std::size_t>(dad[up]);
    if (rson[parent] == p) rson[parent] = q;
    else lson[parent] = q;
    dad[up] = kNil;
  }
};

}  // namespace

std::size_t LzssEncode(std::span<const std::uint8_t> source, std::span<std::uint8_t> out) {
  if (out.size() < kLzssHeader) return 0;
  auto tree = std::make_unique<Tree>();
  Tree& t = *tree;
  t.Init();
  std::memcpy(t.text.data(), kWindow.data(), kN);
  std::memcpy(t.text.data() + kN, kWindow.data(), kF - 1);

  std::size_t w = kLzssHeader;  // output position
  const std::uint8_t* src = source.data();
  const std::uint8_t* const src_end = src + source.size();
  std::uint8_t code[17];        // a group: flag byte and up to eight items
  std::size_t code_len = 1;
  unsigned mask = 1;
  code[0] = 0;

  int s = 0, r = kN - kF;
  int len = 0;
  for (; len < kF && src < src_end; ++len) t.text[static_cast<std::size_t>(r + len)] = *src++;
  if (len > 0) {
    for (int i = 1; i <= kF; ++i) t.Insert(r - i);
    t.Insert(r);
    do {
      if (t.match_length > len) t.match_length = len;
      if (t.match_length <= kThreshold) {
        t.match_length = 1;
        code[0] = static_cast<std::uint8_t>(code[0] | mask);
        code[code_len++] = t.text[static_cast<std::size_t>(r)];
      } else {
        code[code_len++] = static_cast<std::uint8_t>(t.match_position);
        code[code_len++] = static_cast<std::uint8_t>(((t.match_position >> 4) & 0xF0) |
                                                     (t.match_length - (kThreshold + 1)));
      }
      mask = (mask << 1) & 0xFF;
      if (mask == 0) {
        if (code_len > out.size() - w) return 0;
        std::memcpy(out.data() + w, code, code_len);
        w += code_len;
        code[0] = 0;
        code_len = 1;
        mask = 1;
      }
      const int last_match_length = t.match_length;
      int i = 0;
      for (; i < last_match_length && src < src_end; ++i) {
        const std::uint8_t c = *src++;
        t.Delete(s);
        t.text[static_cast<std::size_t>(s)] = c;
        if (s < kF - 1) t.text[static_cast<std::size_t>(s + kN)] = c;
        s = (s + 1) & (kN - 1);
        r = (r + 1) & (kN - 1);
        t.Insert(r);
      }
      while (i++ < last_match_length) {
        t.Delete(s);
        s = (s + 1) & (kN - 1);
        r = (r + 1) & (kN - 1);
        if (--len) t.Insert(r);
      }
    } while (len > 0);
    if (code_len > 1) {
      if (code_len > out.size() - w) return 0;
      std::memcpy(out.data() + w, code, code_len);
      w += code_len;
    }
  }
  PutLe32(out.data(), static_cast<std::uint32_t>(w));
  PutLe32(out.data() + 4, static_cast<std::uint32_t>(source.size()));
  return w;
}

std::vector<std::uint8_t> LzssCompress(std::span<const std::uint8_t> source) {
  std::vector<std::uint8_t> out(kLzssHeader + source.size() + source.size() / 8 + 1);
  out.resize(LzssEncode(source, out));
  return out;
}

}  // namespace archive
