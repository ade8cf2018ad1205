// Text expansion with string variables that insert each other. The input is split at its
// NUL bytes: the first piece's first byte says how many of the following pieces (0-8) become
// string variables 0.., its second byte's low bit picks the mode (1 message, 0 plain), and
// what is left is the text to expand. Variables 0-15 hold small numbers, so R and VR codes
// lead to strings too.
//
// Checked: the result fits its buffer and is terminated ("$D0" may put a NUL inside it), and
// the expansion's work stays within its bound. The slowest expansion so far is reported on
// standard error and its input kept as "slowest-expansion" in the working folder.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host.h"
#include "script/text_expand.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace {

test::Engine& Engine() {
  static test::Engine engine;
  return engine;
}

void SetString(int s, std::string_view text) {
  char* buffer = script::StringVariable(s);
  std::memset(buffer, 0, script::kStringBytes);
  if (!text.empty()) std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), script::kStringBytes - 1));
}

// Cuts the next NUL-terminated piece off `rest`.
std::string_view NextPiece(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view piece = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Engine();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view head = NextPiece(rest);
  const int strings = head.empty() ? 0 : static_cast<unsigned char>(head[0]) % 9;
  for (int s = 0; s < 8; ++s) SetString(s, s < strings ? NextPiece(rest) : std::string_view());
  for (int v = 0; v < 16; ++v) script::SetVar(v, v < static_cast<int>(head.size()) ? head[v] % 8 : v % 8);

  static std::array<char, script::kExpandBytes> out;
  static double slowest = 0;
  {
    const script::ExpandMode mode = head.size() > 1 && (head[1] & 1) ? script::ExpandMode::Message
                                                                      : script::ExpandMode::Plain;
    const std::uint64_t work_before = platform::WorkCharged();
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = script::ExpandText(out, rest, mode);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (n >= out.size() || out[n] != 0) std::abort();
    if (platform::WorkCharged() - work_before > script::kExpandWork) std::abort();
    if (ms > slowest) {
      slowest = ms;
      std::fprintf(stderr, "text expand fuzzer: slowest expansion so far %.3f ms\n", ms);
      if (std::FILE* f = std::fopen("slowest-expansion", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
      }
    }
  }
  return 0;
}
