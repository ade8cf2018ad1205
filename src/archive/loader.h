// The whole-file loader: reads a file by name through the file layer, decompressing LZSS
// containers, into one buffer with kSpareBytes zero bytes behind the content.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace archive {

// The zero bytes behind the content of every buffer the loader fills: the script machine
// reads an instruction's head and operands without a bounds test of its own within them.
inline constexpr std::uint32_t kSpareBytes = 8192;

struct FileBuffer {
  std::vector<std::uint8_t> bytes;  // size + 8192 spare zero bytes
  std::uint32_t size = 0;           // content length
};

// How LoadFileToBuffer reads a file (the numbers are the engine's own).
enum LoadMode : int {
  kLoadContainer = 0,  // always an LZSS container
  kLoadDetect = 1,     // a container when its header says so, else raw
  kLoadRaw = 2,        // raw
};

// Loads in one of the LoadModes. Failures have been reported to the player when this returns
// false.
bool LoadFileToBuffer(std::string_view sjis_name, FileBuffer& out, int mode);
void ReleaseFileBuffer(FileBuffer& buffer);

}  // namespace archive
