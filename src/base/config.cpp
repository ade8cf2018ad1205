#include "base/config.h"

#include <cstdlib>

#include "platform/text_codec.h"

namespace base {
namespace {

struct ConfigState {
  Config config = DefaultConfig("KOBAL");  // the values in force
};
ConfigState s_config;

}  // namespace

Config DefaultConfig(const std::string& base_name) {
  const std::string app_paths = "2:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + base_name + ".EXE\\";
  Config c;
  c.values = {
      "KOBAL",
      "800",
      "600",
      "42000",
      "30096",
      "INIT.SO4",
      base_name + ".DAT",
      base_name + ".LST",
      base_name + ".TAG",
      app_paths + "Path",
      "1632",
      "1204",
      base_name + ".VER",
      "1632",
      "1204",
      app_paths + "CDROM",
      "KOBAL",
      platform::Utf8ToSjis("【ＧＡＭＥＤＩＳＣ】を入れてください(ドライブを指定して下さい)"),
      "ZEMRA_KOBAL_MAIN",
  };
  return c;
}

std::int32_t ConfiguredSize(const std::string& text, std::int32_t fallback) {
  const long v = std::strtol(text.c_str(), nullptr, 10);
  return v > 0 && v <= 16384 ? static_cast<std::int32_t>(v) : fallback;
}

const Config& GetConfig() { return s_config.config; }
Config& MutableConfig() { return s_config.config; }

}  // namespace base
