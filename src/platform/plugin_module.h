// Native plug-in modules: shared objects loaded at run time, and finding them in a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One loaded shared object; closed when the object goes.
class PluginModule {
 public:
  PluginModule() = default;
  ~PluginModule() { Close(); }
  PluginModule(PluginModule&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
  PluginModule& operator=(PluginModule&& other) noexcept;
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads the module at `utf8_path`; false (and Error() says why) when it cannot be loaded.
  bool Open(const std::string& utf8_path);
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }
  // The address of an exported symbol, or nullptr.
  void* Symbol(const char* name) const;
  const std::string& Error() const { return m_error; }

 private:
  void* m_handle = nullptr;   // the dynamic loader's handle
  std::string m_error;        // the loader's message for the last failed Open
};

// Regular files of `utf8_folder` whose names end in `suffix`, compared without regard to
// case, as full paths sorted by name. An unreadable folder gives none.
std::vector<std::string> ListFilesWithSuffix(const std::string& utf8_folder, std::string_view suffix);

}  // namespace platform
