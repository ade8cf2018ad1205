// Runs arbitrary bytes as a script image on the headless host for a few ticks. Every box is
// answered by the default policy, so the run ends in an orderly stop or at the tick cap.
#include <cstddef>
#include <cstdint>

#include "tests/support/script_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::Engine engine({}, 20'000);
  engine.Run(test::Bytes(data, data + size), 8);
  return 0;
}
