// Every sound decoder on untrusted bytes: the first byte picks the decoder, the rest is the
// file. Each must stay inside its input and output and never hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t which = data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  std::string error;
  switch (which % 4) {
    case 0: {
      sound::WaveLayout l;
      sound::ParseSlotImage(bytes, l);
      sound::ParseCanonicalHeader(bytes, l);
      std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
      sound::Convert32kTo44k(image);
      sound::Convert22kTo44k(image);
      break;
    }
    case 1: {
      sound::AdpcmHeader h;
      if (!sound::ParseAdpcmHeader(bytes, h)) break;
      const auto coded = bytes.subspan(sound::kAdpcmHeaderSize);
      const std::uint64_t n = std::min<std::uint64_t>(h.layout.data_bytes, sound::AdpcmMaxDecoded(h.effective, coded.size()));
      std::vector<std::uint8_t> out(n);
      sound::AdpcmDecode(h.effective, coded, out);
      break;
    }
    case 2: {
      const std::uint32_t codec = which >> 2;
      std::vector<std::uint8_t> out(std::min<std::uint64_t>(sound::AdpcmMaxDecoded(codec, bytes.size()), 1 << 20));
      sound::AdpcmDecode(codec, bytes, out);
      break;
    }
    default: {
      sound::OggInfo info;
      if (!sound::OggProbe(bytes, info, error) || info.decoded_bytes > (16u << 20)) break;
      std::vector<std::uint8_t> out(info.decoded_bytes);
      sound::OggDecode(bytes, out, error);
      break;
    }
  }
  return 0;
}
