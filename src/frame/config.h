// The 19 positional configuration values, read once at start-up.
#pragma once

#include <array>
#include <string>

namespace frame {

inline constexpr int kConfigLines = 19;

struct Config {
  // values[i] is file line i + 1, Shift-JIS, cut at the first control byte, "*" expanded.
  std::array<std::string, kConfigLines> values;

  const std::string& title() const { return values[0]; }
};

// The configuration in force. Before start-up reads a file it holds the built-in defaults.
const Config& GetConfig();
Config& MutableConfig();
// The built-in values standing in for the string table, with `base_name` for "*".
Config DefaultConfig(const std::string& base_name);

}  // namespace frame
