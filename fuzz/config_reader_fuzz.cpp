// The configuration reader on arbitrary file contents, with the base name "KOBAL".
//
// Checked: 19 values, each within its buffer (259 bytes for lines 6-10, 255 for the others),
// none holding a control byte or a "*"; and reading the same text again gives the same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/config.h"
#include "frame/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Config config, again;
  frame::ParseConfiguration(text, "KOBAL", config);
  frame::ParseConfiguration(text, "KOBAL", again);
  for (std::size_t i = 0; i < config.values.size(); ++i) {
    const std::string& value = config.values[i];
    const std::size_t buffer = (i >= 5 && i <= 9) ? 260 : 256;
    if (value.size() > buffer - 1 || value != again.values[i]) std::abort();
    for (const char c : value) {
      if (static_cast<unsigned char>(c) < 0x20 || c == '*') std::abort();
    }
  }
  return 0;
}
