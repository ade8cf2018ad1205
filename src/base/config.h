// The 19 positional configuration values, read once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace base {

inline constexpr int kConfigLines = 19;

struct Config {
  // values[i] is file line i + 1, Shift-JIS, cut at the first control byte, "*" expanded.
  std::array<std::string, kConfigLines> values;

  const std::string& title() const { return values[0]; }        // captions of the windows and boxes
  const std::string& width() const { return values[1]; }        // client size of the main window
  const std::string& height() const { return values[2]; }
  const std::string& saved_count() const { return values[3]; }  // saved variables
  const std::string& extra_count() const { return values[4]; }  // extra variables
  const std::string& main_script() const { return values[5]; }
  const std::string& archive_data() const { return values[6]; } // or "EXE" / "DEBUG"
  const std::string& archive_list() const { return values[7]; }
  const std::string& archive_tag() const { return values[8]; }
  const std::string& install_value() const { return values[9]; }  // registry value naming the
                                                                  // install folder
  const std::string& kanji_width() const { return values[10]; }
  const std::string& kanji_height() const { return values[11]; }
  const std::string& version_file() const { return values[12]; }  // shown by the About box
  const std::string& work_width() const { return values[13]; }    // the work windows 256-258
  const std::string& work_height() const { return values[14]; }
  const std::string& disc_value() const { return values[15]; }    // registry value of the disc
                                                                  // folder
  const std::string& disc_caption() const { return values[16]; }  // the disc prompt's caption
  const std::string& disc_text() const { return values[17]; }     // and text
  const std::string& instance_name() const { return values[18]; } // empty: several instances
};

// A size line's value: a decimal number from 1 to 16384, else `fallback`.
std::int32_t ConfiguredSize(const std::string& text, std::int32_t fallback);

// The configuration in force. Before start-up reads a file it holds the built-in defaults.
const Config& GetConfig();
Config& MutableConfig();
// The built-in values standing in for the string table, with `base_name` for "*".
Config DefaultConfig(const std::string& base_name);

}  // namespace base
