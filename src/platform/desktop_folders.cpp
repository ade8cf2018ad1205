#include "platform/desktop_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const std::string value = Env(name);
  return value.empty() || value[0] != '/' ? fallback : value;
}

}  // namespace

std::string HomeFolder() { return Env("HOME"); }
std::string ConfigHome() { return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config"); }
std::string DataHome() { return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"); }
std::string CacheHome() { return EnvOr("XDG_CACHE_HOME", HomeFolder() + "/.cache"); }

std::string UserFolder(std::string_view xdg_name, std::string_view fallback) {
  const std::string home = HomeFolder();
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  const std::string key = "XDG_" + std::string(xdg_name) + "_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (!value.empty() && value.back() == '"') value.pop_back();
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return home + "/" + std::string(fallback);
}

std::string ApplicationsFolder() { return DataHome() + "/applications"; }

bool MakeFolders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string OwnExecutable() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "kobal";
}

}  // namespace platform
