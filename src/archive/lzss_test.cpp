#include "archive/lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace archive {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Container(std::uint32_t length, const Bytes& stream) {
  const std::uint32_t total = static_cast<std::uint32_t>(8 + stream.size());
  Bytes c;
  c.reserve(total);
  for (std::uint32_t field : {total, length}) {
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<std::uint8_t>(field >> (8 * i)));
  }
  c.insert(c.end(), stream.begin(), stream.end());
  return c;
}

// The plain ring-window decoder, one byte at a time, as the oracle for the fast paths.
Bytes RingDecode(const Bytes& c) {
  const std::uint32_t length = LzssDecodedLength(c);
  std::uint8_t window[4096];
  std::copy(LzssInitialWindow(), LzssInitialWindow() + 4096, window);
  unsigned r = 0xFEE;
  Bytes out;
  std::size_t in = 8;
  while (out.size() < length && in < c.size()) {
    const unsigned flags = c[in++];
    for (int bit = 0; bit < 8 && out.size() < length; ++bit) {
      if (flags & (1u << bit)) {
        if (in >= c.size()) return out;
        window[r] = c[in++];
        out.push_back(window[r]);
        r = (r + 1) & 0xFFF;
      } else {
        if (in + 2 > c.size()) return out;
        unsigned p = c[in] | (c[in + 1] & 0xF0u) << 4;
        unsigned n = (c[in + 1] & 0x0Fu) + 3;
        in += 2;
        while (n-- && out.size() < length) {
          const std::uint8_t b = window[p];
          p = (p + 1) & 0xFFF;
          window[r] = b;
          r = (r + 1) & 0xFFF;
          out.push_back(b);
        }
      }
    }
  }
  return out;
}

Bytes Decode(const Bytes& c, std::int64_t limit = -1, bool* complete = nullptr) {
  Bytes out(std::size_t{LzssDecodedLength(c)} + 8192, 0);
  const LzssResult r = LzssDecode(c, out, limit);
  if (complete) *complete = r.complete;
  for (std::size_t i = r.written; i < out.size(); ++i) {
    if (out[i] != 0) ADD_FAILURE() << "spare byte " << i << " is not zero";
  }
  out.resize(r.written);
  return out;
}

TEST(Lzss, DecodesHandMadeStreams) {
  struct Case {
    std::string name;
    Bytes container;
    Bytes expected;
  };
  Bytes thirteen_zero_five_one(13, 0);
  thirteen_zero_five_one.insert(thirteen_zero_five_one.end(), 5, 1);
  const Case cases[] = {
      {"empty", Container(0, {}), {}},
      {"eight literals", Container(8, {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}),
       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
      {"reference at the write position", Container(3, {0x00, 0xEE, 0xF0}), {0, 0, 0}},
      {"reference to position 0", Container(18, {0x00, 0x00, 0x0F}), thirteen_zero_five_one},
      // Position 0xFEA: the run of blanks just before the start position.
      {"reference to the blanks", Container(4, {0x00, 0xEA, 0xF1}), {0x20, 0x20, 0x20, 0x20}},
      {"literal then overlapping run",
       Container(10, {0x01, 'x', 0xEE, 0xF6}), Bytes(10, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.container), c.expected) << c.name;
    EXPECT_EQ(RingDecode(c.container), c.expected) << c.name;
  }
}

TEST(Lzss, LimitAndTruncatedStreamsStopCleanly) {
  const Bytes data(100, 'q');
  const Bytes c = LzssCompress(data);
  bool complete = false;
  EXPECT_EQ(Decode(c, 5, &complete), Bytes(5, 'q'));
  EXPECT_TRUE(complete);
  EXPECT_EQ(Decode(c, 0, &complete), Bytes{});
  EXPECT_TRUE(complete);

  // A stream that ends early: every cut of a real container decodes a prefix and says so.
  std::mt19937 rng(7);
  Bytes text;
  for (int i = 0; i < 3000; ++i) text.push_back(static_cast<std::uint8_t>("abcab "[rng() % 6]));
  const Bytes full = LzssCompress(text);
  for (std::size_t cut = 0; cut < full.size(); cut += 37) {
    const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    const Bytes got = Decode(part, -1, &complete);
    EXPECT_FALSE(complete) << cut;
    ASSERT_LE(got.size(), text.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), text.begin())) << cut;
  }

  // A destination smaller than L: filled, not overrun, reported incomplete.
  Bytes small(10, 0);
  const LzssResult r = LzssDecode(c, small);
  EXPECT_EQ(r.written, 10u);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(small, Bytes(10, 'q'));
}

// Random streams reach every kind of reference: into the start window, across its end,
// short and long distances, overlapping runs.
TEST(Lzss, FastDecoderMatchesRingDecoderOnArbitraryStreams) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    Bytes stream(rng() % 3000);
    const int style = round % 3;
    for (std::uint8_t& b : stream) {
      b = static_cast<std::uint8_t>(rng());
      if (style == 1 && (rng() % 4) != 0) b &= 0xF1;  // favour near positions and runs
      if (style == 2) b = static_cast<std::uint8_t>(b & 0x0F);
    }
    const Bytes c = Container(static_cast<std::uint32_t>(rng() % 20000), stream);
    EXPECT_EQ(Decode(c), RingDecode(c)) << "round " << round;
  }
}

TEST(Lzss, EncodeRoundTrips) {
  std::mt19937 rng(99);
  std::vector<std::pair<std::string, Bytes>> inputs;
  inputs.push_back({"empty", {}});
  inputs.push_back({"100 A", Bytes(100, 0x41)});
  inputs.push_back({"one byte", {0x7F}});
  Bytes text, runs, random;
  const char* words[] = {"the ", "window ", "of ", "ring ", "\x82\xA0", "\r\n", "message "};
  while (text.size() < 20000) {
    const char* w = words[rng() % 7];
    text.insert(text.end(), w, w + std::char_traits<char>::length(w));
  }
  while (runs.size() < 20000) runs.insert(runs.end(), rng() % 40 + 1, static_cast<std::uint8_t>(rng() % 4));
  for (int i = 0; i < 20000; ++i) random.push_back(static_cast<std::uint8_t>(rng()));
  inputs.push_back({"text", text});
  inputs.push_back({"runs", runs});
  inputs.push_back({"random", random});
  // Lengths around the window size and the first look-ahead.
  for (std::size_t n : {17u, 18u, 19u, 4095u, 4096u, 4097u, 8210u}) {
    inputs.push_back({"text prefix " + std::to_string(n), Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n))});
  }
  for (const auto& [name, data] : inputs) {
    const Bytes c = LzssCompress(data);
    ASSERT_GE(c.size(), 8u) << name;
    EXPECT_EQ(LzssLengthField(c), c.size()) << name;
    EXPECT_EQ(LzssDecodedLength(c), data.size()) << name;
    EXPECT_EQ(Decode(c), data) << name;
    EXPECT_EQ(RingDecode(c), data) << name;
  }
  EXPECT_EQ(LzssCompress(Bytes(100, 0x41)).size(), 22u);  // a literal, then six run references
  EXPECT_LT(LzssCompress(text).size(), text.size() / 3);
}

TEST(Lzss, EncodeReportsWhatDoesNotFit) {
  std::mt19937 rng(3);
  Bytes random(5000);
  for (std::uint8_t& b : random) b = static_cast<std::uint8_t>(rng());
  Bytes out(random.size());
  EXPECT_EQ(LzssEncode(random, out), 0u);
  Bytes tiny(7);
  EXPECT_EQ(LzssEncode({}, tiny), 0u);
  // Exactly the needed capacity succeeds, one byte less fails.
  const Bytes c = LzssCompress(random);
  Bytes exact(c.size());
  EXPECT_EQ(LzssEncode(random, exact), c.size());
  EXPECT_EQ(exact, c);
  Bytes short_by_one(c.size() - 1);
  EXPECT_EQ(LzssEncode(random, short_by_one), 0u);
}

TEST(Lzss, ContainerTests) {
  Bytes c = LzssCompress(Bytes(300, 'z'));
  EXPECT_FALSE(LooksLikeLzss(c));  // the engine writes the total length
  const std::uint32_t stream = static_cast<std::uint32_t>(c.size() - 8);
  for (int i = 0; i < 4; ++i) c[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stream >> (8 * i));
  EXPECT_TRUE(LooksLikeLzss(c));
  EXPECT_FALSE(LooksLikeLzss(Bytes{1, 2, 3}));
  EXPECT_GE(LzssMaxDecoded(c.size() - 8), 300u);
}

}  // namespace
}  // namespace archive
