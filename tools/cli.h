// The arguments every tool answers alike: none at all, --help and --version.
#pragma once

#include <cstdio>
#include <cstring>

namespace tools {

// `commands` lists the tool's commands ("create|list|..."), `help` is its whole usage text.
// With no arguments prints the one usage line and returns 2; for --help (or -h) prints the
// help and returns 0; for --version prints "NAME VERSION" and returns 0; else returns -1.
inline int StandardArguments(int argc, char** argv, const char* name, const char* commands, const char* help) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s %s ... (%s --help for more)\n", name, commands, name);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(help, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", name, KOBAL_VERSION);
    return 0;
  }
  return -1;
}

}  // namespace tools
