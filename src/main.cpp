#include "frame/app.h"
#include "platform/host.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  platform::InstallOutOfMemoryHandler("kobal");
  frame::Options options;
#ifdef KOBAL_DEMO_DIR
  options.demo_dir = KOBAL_DEMO_DIR;
#endif
  const int parsed = frame::ParseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  return frame::Run(options, options.headless ? &platform::CreateHeadlessHost : &platform::CreateSdlHost);
}
