#include "platform/plugin_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform {

PluginModule& PluginModule::operator=(PluginModule&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = other.m_handle;
    other.m_handle = nullptr;
  }
  return *this;
}

bool PluginModule::Open(const std::string& utf8_path) {
  Close();
  // Each plug-in keeps its own symbols: two plug-ins export the same four names.
  m_handle = dlopen(utf8_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* why = dlerror();
    m_error = why ? why : "cannot be loaded";
    return false;
  }
  return true;
}

void PluginModule::Close() {
  if (m_handle) dlclose(m_handle);
  m_handle = nullptr;
}

void* PluginModule::Symbol(const char* name) const {
  return m_handle ? dlsym(m_handle, name) : nullptr;
}

std::vector<std::string> ListFilesWithSuffix(const std::string& utf8_folder, std::string_view suffix) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ec;
  fs::directory_iterator it(utf8_folder.empty() ? fs::path(".") : fs::path(utf8_folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    if (name.size() < suffix.size()) continue;
    bool match = std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                            [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                            });
    if (match) found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace platform
