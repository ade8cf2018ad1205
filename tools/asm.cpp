// kobal-asm: assembles the script language into compiled scripts and disassembles them.
//
//   kobal-asm assemble [-o OUT] [--raw] SOURCE     (OUT defaults to SOURCE with ".so4")
//   kobal-asm disassemble [-o OUT] [--raw] [--offsets] IMAGE
//   kobal-asm reference                            (the command reference, Markdown)
//
// Exit status: 0 done, 1 the input has errors or cannot be read or written, 2 usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/file_io.h"
#include "archive/lzss.h"
#include "script/assembler.h"
#include "script/disassembler.h"
#include "script/reference.h"
#include "platform/memory.h"

namespace {

constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;

constexpr const char* kUsage =
    "usage: kobal-asm assemble [-o OUT] [--raw] SOURCE\n"
    "       kobal-asm disassemble [-o OUT] [--raw] [--offsets] IMAGE\n"
    "       kobal-asm reference\n"
    "\n"
    "assemble     reads SOURCE (the script language, UTF-8) and writes a compiled script:\n"
    "             an LZSS container, or the bare image with --raw. OUT defaults to SOURCE\n"
    "             with the extension .so4.\n"
    "disassemble  reads a compiled script (a container, or a bare image with --raw) and\n"
    "             writes its source to OUT or standard output. --offsets ends every\n"
    "             instruction's line with its offset in hex and in decimal (the engine's\n"
    "             messages give offsets in decimal). Bytes it cannot decode are written\n"
    "             as data and reported on standard error.\n"
    "reference    writes the command reference (every command with its opcode, operands\n"
    "             and meaning) as Markdown to standard output.\n"
    "\n"
    "Exit status: 0 done, 1 errors in the input or a file that cannot be read or written,\n"
    "2 usage.\n"
    "\n"
    "kobal-asm --version prints the version.\n";



int Usage(const char* what) {
  std::fprintf(stderr, "kobal-asm: %s (try --help)\n", what);
  return kExitUsage;
}

int AssembleCommand(const std::string& source, std::string out, bool raw) {
  std::string text;
  if (!tools::ReadWholeFile(source, text)) {
    std::fprintf(stderr, "kobal-asm: cannot read %s\n", source.c_str());
    return kExitFailed;
  }
  const script::AsmResult r = script::Assemble(text, source, [](const std::string& path, std::string& t) {
    return tools::ReadWholeFile(path, t);
  });
  if (!r.ok()) {
    for (const script::AsmError& e : r.errors) std::fprintf(stderr, "%s\n", script::FormatAsmError(e).c_str());
    return kExitFailed;
  }
  if (out.empty()) {
    const std::size_t dot = source.find_last_of('.');
    const std::size_t slash = source.find_last_of('/');
    out = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? source.substr(0, dot) : source) + ".so4";
  }
  std::vector<std::uint8_t> bytes = r.image;
  if (!raw) bytes = archive::LzssCompress(r.image);
  if (!tools::WriteWholeFile(out, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "kobal-asm: cannot write %s\n", out.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

int DisassembleCommand(const std::string& input, const std::string& out, bool raw, bool offsets) {
  std::string file;
  if (!tools::ReadWholeFile(input, file)) {
    std::fprintf(stderr, "kobal-asm: cannot read %s\n", input.c_str());
    return kExitFailed;
  }
  std::vector<std::uint8_t> image(file.begin(), file.end());
  if (!raw) {
    const std::uint32_t length = archive::LzssDecodedLength(image);
    if (image.size() < archive::kLzssHeader || length > archive::LzssMaxDecoded(image.size() - archive::kLzssHeader)) {
      std::fprintf(stderr, "kobal-asm: %s is not an LZSS container (a bare image needs --raw)\n", input.c_str());
      return kExitFailed;
    }
    std::vector<std::uint8_t> decoded(length);
    const archive::LzssResult d = archive::LzssDecode(image, decoded);
    if (!d.complete) {
      std::fprintf(stderr, "kobal-asm: %s: the LZSS stream ends after %u of %u bytes\n", input.c_str(), d.written, length);
      return kExitFailed;
    }
    image = std::move(decoded);
  }
  script::DisasmOptions options;
  options.offsets = offsets;
  const script::DisasmResult r = script::Disassemble(image, options);
  for (const script::DisasmNote& n : r.notes) {
    std::fprintf(stderr, "%s: offset 0x%04X (%u): %s\n", input.c_str(), n.offset, n.offset, n.message.c_str());
  }
  if (!tools::WriteWholeFile(out.empty() ? "-" : out, r.text.data(), r.text.size())) {
    std::fprintf(stderr, "kobal-asm: cannot write %s\n", out.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallOutOfMemoryHandler("kobal-asm");
  const int standard = tools::StandardArguments(argc, argv, "kobal-asm", "assemble|disassemble|reference", kUsage);
  if (standard >= 0) return standard;
  const std::string command = argv[1];
  if (command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "reference") {
    if (argc != 2) return Usage("reference takes no arguments");
    std::fputs(script::CommandReference().c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
  }
  if (command != "assemble" && command != "disassemble") return Usage(("unknown command " + command).c_str());
  std::string input, out;
  bool raw = false, offsets = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (a == "-o") {
      if (i + 1 >= argc) return Usage("-o needs a file name");
      out = argv[++i];
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--offsets" && command == "disassemble") {
      offsets = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage(("unknown option " + a).c_str());
    } else if (!input.empty()) {
      return Usage("more than one input file");
    } else {
      input = a;
    }
  }
  if (input.empty()) return Usage("an input file is needed");
  return command == "assemble" ? AssembleCommand(input, out, raw) : DisassembleCommand(input, out, raw, offsets);
}
