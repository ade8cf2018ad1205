// The floors of the source tree (docs/architecture.md): a file includes headers of its own
// folder and of the floors below it, never above. Read from the #include lines of every
// source file under src/, tests and test fixtures left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top. The domain modules are in a line of their own: a module may use the ones
// before it (text draws into graphics' windows, and so do movies).
constexpr std::string_view kFloors[] = {
    "platform",  // the host layer: the only door to the operating system
    "base",      // the services every module may use: boxes, stop, states, configuration
    "archive", "graphics", "text", "sound", "system",  // the domain modules
    "script",    // the script machine
    "frame",     // start-up, the tick, reset and clean-up: calls every module
};

// The command layer stands above the script machine and below the frame: a module's
// commands.cpp and commands.h (or NAME_commands.cpp) read operands through the script machine
// and call any domain module, and the catalogue lists the handlers of every folder, the
// frame's included. The copy library, the picture library and the metered copies are whole
// sets of commands in files of their own names.
bool InCommandLayer(std::string_view file) {
  static const std::set<std::string_view> kNamed = {"graphics/copy_library.cpp", "graphics/loadgrph.cpp",
                                                    "archive/copy_meter.h"};
  const std::string_view name = file.substr(file.rfind('/') + 1);
  return name.ends_with("commands.cpp") || name.ends_with("commands.h") || kNamed.count(file) != 0;
}

// The arrows that still point up, each a file and the folder it reaches into. Every entry
// must still be needed: when code moves, its line goes.
struct Allowed {
  std::string_view file;
  std::string_view folder;
};
constexpr Allowed kStillUp[] = {
    // A load restarts the runtime, the reset that calls every module.
    {"archive/save_commands.cpp", "frame"},
    // A game state holds the saved variables and the main script's name.
    {"archive/save_data.cpp", "script"},
    // These picture modules keep their command handlers beside their state, still to go to
    // graphics/commands.cpp; the palette's fade also lives in system variables, and a window
    // operand out of range is a fault of the running instruction.
    {"graphics/anime.cpp", "script"},
    {"graphics/gauge.cpp", "script"},
    {"graphics/line.cpp", "script"},
    {"graphics/palette.cpp", "script"},
    {"graphics/screen.cpp", "script"},
    {"graphics/sprite.cpp", "script"},
    {"graphics/transition.cpp", "script"},
    {"graphics/window.cpp", "script"},
    // The text module's handlers and the script-variable reads of its layout and choices.
    {"text/choice.cpp", "script"},
    {"text/choice.h", "script"},
    {"text/glyphs.cpp", "script"},
    {"text/message.cpp", "script"},
    {"text/message.h", "script"},
    // Input routing (frame/input) holds the key codes and the key-index table the choices
    // read and the drag tolerance a core query sets.
    {"text/choice.cpp", "frame"},
    {"script/core_queries.cpp", "frame"},
    // The sound volumes read the script variables a volume slot names; the volume dialog
    // keeps its command handlers beside its state.
    {"sound/pcm.cpp", "script"},
    {"sound/volume_dialog.cpp", "script"},
    // The system module keeps its dialog, menu, service and debug-log handlers beside their
    // state; dialogs and menus read the tick (frame/tick), and the services and the status
    // commands reach the program's own start-up (frame/startup, frame/app).
    {"system/debug_log.cpp", "script"},
    {"system/debug_log.h", "script"},
    {"system/dialogs.cpp", "frame"},
    {"system/dialogs.cpp", "script"},
    {"system/dialogs.h", "script"},
    {"system/menus.cpp", "frame"},
    {"system/menus.cpp", "script"},
    {"system/menus.h", "script"},
    {"system/services.cpp", "frame"},
    {"system/services.cpp", "script"},
    {"system/status_commands.cpp", "frame"},
};

int FloorOf(std::string_view folder) {
  const auto at = std::find(std::begin(kFloors), std::end(kFloors), folder);
  return at == std::end(kFloors) ? -1 : static_cast<int>(at - std::begin(kFloors));
}

bool IsTestFile(std::string_view name) {
  return name.ends_with("_test.cpp") || name.ends_with("_fixture.h");
}

// The folder parts of the quoted #include lines ("script/machine.h" -> "script").
std::vector<std::string> IncludedFolders(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view kInclude = "#include \"";
    if (!line.starts_with(kInclude)) continue;
    const std::string target = line.substr(kInclude.size(), line.find('"', kInclude.size()) - kInclude.size());
    if (const std::size_t slash = target.find('/'); slash != std::string::npos) out.push_back(target.substr(0, slash));
  }
  return out;
}

TEST(FloorsTest, IncludesPointDownExceptThroughTheCommandLayer) {
  const fs::path src = fs::path(KOBAL_SOURCE_DIR) / "src";
  std::set<std::pair<std::string, std::string>> used_allowances;
  int files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
    const std::string file = fs::relative(entry.path(), src).generic_string();
    if (IsTestFile(file)) continue;
    const std::size_t slash = file.find('/');
    if (slash == std::string::npos) continue;  // main.cpp stands above every floor
    const std::string folder = file.substr(0, slash);
    const int floor = FloorOf(folder);
    ASSERT_GE(floor, 0) << "src/" << folder << "/ has no floor: give it one in kFloors and docs/architecture.md";
    ++files;
    for (const std::string& target : IncludedFolders(entry.path())) {
      const int target_floor = FloorOf(target);
      if (target_floor < 0 || target_floor <= floor) continue;  // a library's own folder, or down
      if (file == "script/catalogue.cpp" || (InCommandLayer(file) && target != "frame")) continue;
      const auto allowed = std::find_if(std::begin(kStillUp), std::end(kStillUp), [&](const Allowed& a) {
        return a.file == file && a.folder == target;
      });
      if (allowed != std::end(kStillUp)) {
        used_allowances.insert({file, target});
        continue;
      }
      ADD_FAILURE() << "src/" << file << " includes a header of " << target << "/, a floor above " << folder << "/";
    }
  }
  EXPECT_GT(files, 100);  // the tree was found and read
  for (const Allowed& a : kStillUp) {
    EXPECT_TRUE(used_allowances.count({std::string(a.file), std::string(a.folder)}))
        << "src/" << a.file << " no longer includes " << a.folder << "/: drop its line from kStillUp";
  }
}

}  // namespace
