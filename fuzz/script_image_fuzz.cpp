// Runs arbitrary bytes as a script image on the headless host for a few ticks. Every box is
// answered by the default policy, so the run ends in an orderly stop or at the tick cap.
//
// Scripts write files, and their names may climb out of any folder with "..". The fuzzer
// therefore works in a fresh scratch folder, keeps the scripts' names inside it as the engine
// keeps them inside a game's folders, and when started as root it gives up root for the
// unprivileged "nobody" user first (the corpus and artifact folders it was given are handed
// over), so a generated name can never overwrite a file of the system. Paths on the command
// line are made absolute before the working folder changes, and findings go to the scratch
// folder unless -artifact_prefix or -exact_artifact_path says otherwise.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/folders.h"
#include "archive/host_names.h"
#include "tests/support/script_builder.h"

namespace {
constexpr uid_t kNobody = 65534;

// Flags whose value is a path, as libFuzzer spells them.
constexpr std::string_view kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                           "-merge_control_file="};

// The command line the fuzzer reads after this harness has rewritten it.
struct CommandLine {
  std::vector<std::string> args;  // every argument, paths made absolute
  std::vector<char*> pointers;    // args as libFuzzer reads them, null-terminated
};
CommandLine s_command_line;

[[noreturn]] void Refuse(const char* why) {
  std::fprintf(stderr, "script fuzzer: %s\n", why);
  std::exit(1);
}

// `path` relative to the folder the fuzzer was started in; a trailing '/' is kept, since an
// artifact prefix is a folder only when it ends in one.
std::string Absolute(std::string_view path) {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (path.empty() || ec) return std::string(path);
  std::string out = (here / path).lexically_normal().string();
  if (path.back() == '/' && out.back() != '/') out += '/';
  return out;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes every path on the command line absolute and names the scratch folder as the artifact
// prefix when none is given. Returns the folders the fuzzer writes into (corpus, artifacts).
std::vector<std::string> RewriteCommandLine(int argc, char** argv, const std::string& scratch) {
  std::vector<std::string>& args = s_command_line.args;
  std::vector<std::string> written;
  bool artifacts_named = false;
  args.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg[0] != '-') {
      arg = Absolute(arg);
      if (IsFolder(arg)) written.push_back(arg);
    }
    for (std::string_view flag : kPathFlags) {
      if (arg.rfind(flag, 0) != 0) continue;
      arg = std::string(flag) + Absolute(std::string_view(arg).substr(flag.size()));
      if (flag == "-artifact_prefix=" || flag == "-exact_artifact_path=") artifacts_named = true;
      // Only a prefix that is a folder of its own is handed over, never the folder around it.
      if (flag == "-artifact_prefix=" && arg.back() == '/' && IsFolder(arg.substr(flag.size()))) {
        written.push_back(arg.substr(flag.size()));
      }
    }
    args.push_back(std::move(arg));
  }
  if (!artifacts_named) args.push_back("-artifact_prefix=" + scratch + "/");
  for (std::string& arg : args) s_command_line.pointers.push_back(arg.data());
  s_command_line.pointers.push_back(nullptr);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  char pattern[] = "/tmp/kobal-script-fuzz-XXXXXX";
  const char* scratch = mkdtemp(pattern);
  if (!scratch) Refuse("cannot make its scratch folder");
  const std::vector<std::string> written = RewriteCommandLine(*argc, *argv, scratch);
  *argc = static_cast<int>(s_command_line.args.size());
  *argv = s_command_line.pointers.data();
  if (geteuid() == 0) {
    for (const std::string& folder : written) {
      if (chown(folder.c_str(), kNobody, kNobody) != 0) Refuse("cannot hand a corpus or artifact folder to nobody");
    }
    if (chown(scratch, kNobody, kNobody) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      Refuse("cannot give up root");
    }
  }
  if (chdir(scratch) != 0) Refuse("cannot enter its scratch folder");
  archive::SetProgramFolder(std::string(scratch) + "/");
  archive::SetConfinement(true);
  std::fprintf(stderr, "script fuzzer: files written by scripts go to %s\n", scratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::Engine engine({}, 20'000);
  engine.Run(test::Bytes(data, data + size), 8);
  return 0;
}
