// kobal-lzss: compresses files into the engine's LZSS container and back.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/file_io.h"
#include "archive/lzss.h"
#include "platform/memory.h"

namespace {

constexpr const char* kUsage =
    "usage: kobal-lzss compress [--total-length] INPUT OUTPUT\n"
    "       kobal-lzss decompress INPUT OUTPUT\n"
    "\n"
    "compress    writes INPUT as an LZSS container. The length field holds the stream's\n"
    "            length, which lets the loader tell a container from a plain file;\n"
    "            --total-length writes the container's whole length instead, as the\n"
    "            engine does for the files it saves.\n"
    "decompress  writes the content of the container INPUT.\n"
    "\n"
    "Exit status: 0 done, 1 bad input or a file that cannot be read or written, 2 usage.\n"
    "\n"
    "kobal-lzss --version prints the version.\n";

using Bytes = std::vector<std::uint8_t>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "kobal-lzss: %s\n", message.c_str());
  return 1;
}



int Compress(const std::string& in_path, const std::string& out_path, bool total_length) {
  Bytes in;
  if (!tools::ReadWholeFile(in_path, in)) return Fail("cannot read " + in_path);
  if (in.size() > 0xFFFFFFFFu) return Fail(in_path + " is larger than a container can hold (4 GiB)");
  Bytes out = archive::LzssCompress(in);
  if (!total_length) {
    const auto stream = static_cast<std::uint32_t>(out.size() - archive::kLzssHeader);
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stream >> (8 * i));
  }
  if (!tools::WriteWholeFile(out_path, out)) return Fail("cannot write " + out_path);
  return 0;
}

int Decompress(const std::string& in_path, const std::string& out_path) {
  Bytes in;
  if (!tools::ReadWholeFile(in_path, in)) return Fail("cannot read " + in_path);
  if (in.size() < archive::kLzssHeader) {
    return Fail(in_path + ": " + std::to_string(in.size()) + " bytes is too short for a container header (8 bytes)");
  }
  const std::uint32_t length = archive::LzssDecodedLength(in);
  if (length > archive::LzssMaxDecoded(in.size() - archive::kLzssHeader)) {
    return Fail(in_path + ": the header promises " + std::to_string(length) + " bytes, more than a stream of " +
                std::to_string(in.size() - archive::kLzssHeader) + " bytes can hold");
  }
  Bytes out(std::size_t{length} + archive::kLzssOverrun, 0);
  const archive::LzssResult r = archive::LzssDecode(in, out);
  if (!r.complete) {
    return Fail(in_path + ": the stream ends early, after " + std::to_string(r.written) + " of " +
                std::to_string(length) + " bytes");
  }
  out.resize(length);
  if (!tools::WriteWholeFile(out_path, out)) return Fail("cannot write " + out_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallOutOfMemoryHandler("kobal-lzss");
  if (const int status = tools::StandardArguments(argc, argv, "kobal-lzss", "compress|decompress", kUsage); status >= 0) {
    return status;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string command = args[0];
  args.erase(args.begin());
  bool total_length = false;
  if (command == "compress" && !args.empty() && args[0] == "--total-length") {
    total_length = true;
    args.erase(args.begin());
  }
  if ((command != "compress" && command != "decompress") || args.size() != 2) {
    std::fprintf(stderr, "kobal-lzss: expected compress or decompress with INPUT and OUTPUT (try --help)\n");
    return 2;
  }
  return command == "compress" ? Compress(args[0], args[1], total_length) : Decompress(args[0], args[1]);
}
