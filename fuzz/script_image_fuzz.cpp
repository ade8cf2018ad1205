// Runs arbitrary bytes as a script image on the headless host for a few ticks. Every box is
// answered by the default policy, so the run ends in an orderly stop or at the tick cap.
//
// Scripts write files, and their names may climb out of any folder with "..". The fuzzer
// therefore works in a fresh scratch folder, keeps the scripts' names inside it as the engine
// keeps them inside a game's folders, and when started as root it gives up root for
// the unprivileged "nobody" user first (the corpus folders it was given are handed over),
// so a generated name can never overwrite a file of the system. Give corpus folders as
// absolute paths: the working folder changes before the fuzzer reads them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/folders.h"
#include "archive/host_names.h"
#include "tests/support/script_builder.h"

namespace {
constexpr uid_t kNobody = 65534;

[[noreturn]] void Refuse(const char* why) {
  std::fprintf(stderr, "script fuzzer: %s\n", why);
  std::exit(1);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  char pattern[] = "/tmp/kobal-script-fuzz-XXXXXX";
  const char* scratch = mkdtemp(pattern);
  if (!scratch) Refuse("cannot make its scratch folder");
  if (geteuid() == 0) {
    // Corpus folders are the arguments that are not flags; the fuzzer writes new inputs there.
    for (int i = 1; i < *argc; ++i) {
      struct stat st;
      const char* arg = (*argv)[i];
      if (arg[0] != '-' && stat(arg, &st) == 0 && S_ISDIR(st.st_mode) && chown(arg, kNobody, kNobody) != 0) {
        Refuse("cannot hand a corpus folder to nobody");
      }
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
