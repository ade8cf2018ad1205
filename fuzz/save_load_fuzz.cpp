// Loads arbitrary bytes as a save: as a raw state file, as a data file holding a state, and
// as a data file read in part (offset and limit from the first bytes). A load that succeeds
// restarts the main script, a small one in the scratch folder, which ends at once.
//
// The files are written into a scratch folder of their own, made at start.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive/folders.h"
#include "tests/support/script_builder.h"

namespace {

void WriteFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// An LZSS container of literals: the main script, one _end.
void WriteMainScript() {
  const std::uint8_t end[] = {0x00, 0x00, 0x04, 0x00};
  const std::uint8_t container[] = {13, 0, 0, 0, 4, 0, 0, 0, 0x0F, end[0], end[1], end[2], end[3]};
  WriteFile("TEST.SO4", container, sizeof container);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kobal-save-fuzz-XXXXXX";
  const char* scratch = mkdtemp(pattern);
  if (!scratch || chdir(scratch) != 0) {
    std::fprintf(stderr, "save fuzzer: cannot make its scratch folder\n");
    std::exit(1);
  }
  archive::SetProgramFolder(std::string(scratch) + "/");
  WriteMainScript();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteFile("F.DAT", data, size);
  const std::int32_t offset = size > 0 ? data[0] % 16 : 0, limit = size > 1 ? data[1] % 64 : 0;
  const test::Bytes loads[] = {
      test::ImageBuilder().Op(0x031, {test::Str("F.DAT")}).Op(0x000).bytes(),
      test::ImageBuilder().Op(0x0E3, {test::Byte(30), test::Str("F.DAT")}).Op(0x000).bytes(),
      test::ImageBuilder()
          .Op(0x0E3, {test::Byte(31), test::VarRef(100), test::Value(offset), test::Value(limit), test::Str("F.DAT")})
          .Op(0x000)
          .bytes(),
  };
  for (const test::Bytes& image : loads) {
    test::Engine engine;
    engine.Run(image, 4);
  }
  return 0;
}
