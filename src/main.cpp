#include <filesystem>
#include <string>
#include <system_error>

#include "frame/app.h"
#include "platform/disk.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace {

// The bundled demo game, found from where this executable really is: demo/game beside it in
// the build tree, KOBAL_INSTALLED_DEMO (relative to the folder of executables) once
// installed. No path of the build is kept in the program, so an installed copy works
// wherever its prefix is moved. Empty when neither folder exists.
std::string DemoDir() {
  namespace fs = std::filesystem;
  const std::string executable = platform::ExecutablePath();
  if (executable.empty()) return {};
  const fs::path here = fs::path(executable).parent_path();
  for (const fs::path& folder : {here / "demo" / "game", here / KOBAL_INSTALLED_DEMO}) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return folder.lexically_normal().string();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallOutOfMemoryHandler("kobal");
  frame::Options options;
  options.demo_dir = DemoDir();
  const int parsed = frame::ParseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  return frame::Run(options, options.headless ? &platform::CreateHeadlessHost : &platform::CreateSdlHost);
}
