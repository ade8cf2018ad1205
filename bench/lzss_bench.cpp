// LZSS decode and encode in MB/s (of uncompressed bytes) on three kinds of data, side by side
// with zlib (levels 1 and 6), a plain byte-at-a-time ring-window decoder and the classic
// tree encoder. The engine's encoder must give the classic encoder's bytes: checked first.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "archive/lzss.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSize = 1 << 20;

// Text-like: words, Shift-JIS kana and line breaks, as in scripts and message files.
Bytes TextLike() {
  std::mt19937 rng(1);
  const char* words[] = {"the ", "message ", "window ", "\x82\xA0\x82\xA2", "\x82\xCD", "\x81\x42", "\r\n",
                         "$AR10", "select ", "\x8E\x84\x82\xCD", "choice ", "sound ", "0123 "};
  Bytes out;
  while (out.size() < kSize) {
    const char* w = words[rng() % std::size(words)];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(kSize);
  return out;
}

// Picture-like: 8-bit rows of runs and gradients, each row close to the one above.
Bytes PictureLike() {
  std::mt19937 rng(2);
  constexpr int kWidth = 640;
  Bytes out(kSize);
  for (std::size_t y = 0; y * kWidth < kSize; ++y) {
    for (int x = 0; x < kWidth && y * kWidth + x < kSize; ++x) {
      std::uint8_t v;
      if (y > 0 && rng() % 8 != 0) {
        v = out[(y - 1) * kWidth + static_cast<std::size_t>(x)];
      } else if (x > 0 && rng() % 4 != 0) {
        v = out[y * kWidth + static_cast<std::size_t>(x) - 1];
      } else {
        v = static_cast<std::uint8_t>((x / 16 + y / 8 + rng() % 3) & 0xFF);
      }
      out[y * kWidth + static_cast<std::size_t>(x)] = v;
    }
  }
  return out;
}

Bytes Random() {
  std::mt19937 rng(3);
  Bytes out(kSize);
  for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

const Bytes& Input(int kind) {
  static const Bytes inputs[3] = {TextLike(), PictureLike(), Random()};
  return inputs[kind];
}

// The plain decoder: every byte through the ring window.
std::size_t RingDecode(const Bytes& c, std::uint8_t* out) {
  std::uint8_t window[4096];
  std::memcpy(window, archive::LzssInitialWindow(), sizeof window);
  const std::uint32_t length = archive::LzssDecodedLength(c);
  unsigned r = 0xFEE;
  std::size_t in = 8, produced = 0;
  while (produced < length && in < c.size()) {
    const unsigned flags = c[in++];
    for (int bit = 0; bit < 8 && produced < length; ++bit) {
      if (flags & (1u << bit)) {
        if (in >= c.size()) return produced;
        const std::uint8_t b = c[in++];
        window[r] = b;
        r = (r + 1) & 0xFFF;
        out[produced++] = b;
      } else {
        if (in + 2 > c.size()) return produced;
        unsigned p = c[in] | (c[in + 1] & 0xF0u) << 4;
        unsigned n = (c[in + 1] & 0x0Fu) + 3;
        in += 2;
        while (n-- && produced < length) {
          const std::uint8_t b = window[p];
          p = (p + 1) & 0xFFF;
          window[r] = b;
          r = (r + 1) & 0xFFF;
          out[produced++] = b;
        }
      }
    }
  }
  return produced;
}

// The classic tree encoder, written as it is usually given: module arrays, a byte source
// and a byte sink.
struct ClassicEncoder {
  static constexpr int N = 4096, F = 18, THRESHOLD = 2, NIL = N;
  unsigned char text_buf[N + F - 1];
  int match_position, match_length, lson[N + 1], rson[N + 257], dad[N + 1];
  const std::uint8_t* src;
  const std::uint8_t* src_end;
  Bytes out;

  int getc() { return src < src_end ? *src++ : -1; }
  void InitTree() {
    for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
    for (int i = 0; i < N; i++) dad[i] = NIL;
  }
  void InsertNode(int r) {
    int i, p, cmp = 1;
    unsigned char* key = &text_buf[r];
    p = N + 1 + key[0];
    rson[r] = lson[r] = NIL;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != NIL) p = rson[p];
        else { rson[p] = r; dad[r] = p; return; }
      } else {
        if (lson[p] != NIL) p = lson[p];
        else { lson[p] = r; dad[r] = p; return; }
      }
      for (i = 1; i < F; i++)
        if ((cmp = key[i] - text_buf[p + i]) != 0) break;
      if (i > match_length) {
        match_position = p;
        if ((match_length = i) >= F) break;
      }
    }
    dad[r] = dad[p]; lson[r] = lson[p]; rson[r] = rson[p];
    dad[lson[p]] = r; dad[rson[p]] = r;
    if (rson[dad[p]] == p) rson[dad[p]] = r;
    else lson[dad[p]] = r;
    dad[p] = NIL;
  }
  void DeleteNode(int p) {
    int q;
    if (dad[p] == NIL) return;
    if (rson[p] == NIL) q = lson[p];
    else if (lson[p] == NIL) q = rson[p];
    else {
      q = lson[p];
      if (rson[q] != NIL) {
        do { q = rson[q]; } while (rson[q] != NIL);
        rson[dad[q]] = lson[q]; dad[lson[q]] = dad[q];
        lson[q] = lson[p]; dad[lson[p]] = q;
      }
      rson[q] = rson[p]; dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p) rson[dad[p]] = q;
    else lson[dad[p]] = q;
    dad[p] = NIL;
  }
  Bytes Encode(const Bytes& in) {
    src = in.data();
    src_end = in.data() + in.size();
    out.assign(8, 0);
    int i, c, len, r, s, last_match_length, code_buf_ptr;
    unsigned char code_buf[17], mask;
    InitTree();
    code_buf[0] = 0;
    code_buf_ptr = mask = 1;
    s = 0;
    r = N - F;
    std::memcpy(text_buf, archive::LzssInitialWindow(), N);
    for (len = 0; len < F && (c = getc()) != -1; len++) text_buf[r + len] = static_cast<unsigned char>(c);
    if (len > 0) {
      for (i = 1; i <= F; i++) InsertNode(r - i);
      InsertNode(r);
      do {
        if (match_length > len) match_length = len;
        if (match_length <= THRESHOLD) {
          match_length = 1;
          code_buf[0] |= mask;
          code_buf[code_buf_ptr++] = text_buf[r];
        } else {
          code_buf[code_buf_ptr++] = static_cast<unsigned char>(match_position);
          code_buf[code_buf_ptr++] =
              static_cast<unsigned char>(((match_position >> 4) & 0xf0) | (match_length - (THRESHOLD + 1)));
        }
        if ((mask <<= 1) == 0) {
          for (i = 0; i < code_buf_ptr; i++) out.push_back(code_buf[i]);
          code_buf[0] = 0;
          code_buf_ptr = mask = 1;
        }
        last_match_length = match_length;
        for (i = 0; i < last_match_length && (c = getc()) != -1; i++) {
          DeleteNode(s);
          text_buf[s] = static_cast<unsigned char>(c);
          if (s < F - 1) text_buf[s + N] = static_cast<unsigned char>(c);
          s = (s + 1) & (N - 1);
          r = (r + 1) & (N - 1);
          InsertNode(r);
        }
        while (i++ < last_match_length) {
          DeleteNode(s);
          s = (s + 1) & (N - 1);
          r = (r + 1) & (N - 1);
          if (--len) InsertNode(r);
        }
      } while (len > 0);
      if (code_buf_ptr > 1) for (i = 0; i < code_buf_ptr; i++) out.push_back(code_buf[i]);
    }
    const auto total = static_cast<std::uint32_t>(out.size()), length = static_cast<std::uint32_t>(in.size());
    for (int k = 0; k < 4; ++k) {
      out[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(total >> (8 * k));
      out[static_cast<std::size_t>(4 + k)] = static_cast<std::uint8_t>(length >> (8 * k));
    }
    return out;
  }
};

const Bytes& Compressed(int kind) {
  static Bytes packed[3];
  if (packed[kind].empty()) {
    packed[kind] = archive::LzssCompress(Input(kind));
    auto classic = std::make_unique<ClassicEncoder>();
    if (classic->Encode(Input(kind)) != packed[kind]) {
      std::fprintf(stderr, "the engine's encoder differs from the classic tree encoder\n");
      std::abort();
    }
  }
  return packed[kind];
}

Bytes Deflate(const Bytes& in, int level) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  Bytes out(n);
  compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), level);
  out.resize(n);
  return out;
}

void Label(benchmark::State& state, int kind) {
  static const char* kNames[] = {"text", "picture", "random"};
  state.SetLabel(kNames[kind]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}

void BM_Decode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const Bytes& c = Compressed(kind);
  Bytes out(kSize + 8192);
  for (auto _ : state) {
    archive::LzssDecode(c, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (std::memcmp(out.data(), Input(kind).data(), kSize) != 0) state.SkipWithError("wrong output");
  state.counters["ratio"] = static_cast<double>(c.size()) / kSize;
  Label(state, kind);
}

void BM_DecodeRingBaseline(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const Bytes& c = Compressed(kind);
  Bytes out(kSize);
  for (auto _ : state) {
    RingDecode(c, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  if (out != Input(kind)) state.SkipWithError("wrong output");
  Label(state, kind);
}

void BM_Inflate(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const Bytes packed = Deflate(Input(kind), static_cast<int>(state.range(1)));
  Bytes out(kSize);
  for (auto _ : state) {
    uLongf n = kSize;
    uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ratio"] = static_cast<double>(packed.size()) / kSize;
  Label(state, kind);
}

void BM_Encode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Compressed(kind);  // checks the classic encoder's identity once
  for (auto _ : state) benchmark::DoNotOptimize(archive::LzssCompress(Input(kind)));
  Label(state, kind);
}

void BM_EncodeClassicTree(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  auto classic = std::make_unique<ClassicEncoder>();
  for (auto _ : state) benchmark::DoNotOptimize(classic->Encode(Input(kind)));
  Label(state, kind);
}

void BM_Deflate(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Deflate(Input(kind), static_cast<int>(state.range(1))));
  Label(state, kind);
}

BENCHMARK(BM_Decode)->DenseRange(0, 2);
BENCHMARK(BM_DecodeRingBaseline)->DenseRange(0, 2);
BENCHMARK(BM_Inflate)->ArgsProduct({{0, 1, 2}, {1, 6}});
BENCHMARK(BM_Encode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeClassicTree)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate)->ArgsProduct({{0, 1, 2}, {1, 6}})->Unit(benchmark::kMillisecond);

}  // namespace
