// The whole-file loader. Every buffer it fills ends in kSpareBytes zero bytes, which lets
// readers run a little past the content and lets the decoder copy in whole pieces.
//
// A container whose header promises more than its stream can hold, or whose stream ends
// before the promised length, is reported like a read failure of the file.
#include "archive/loader.h"

#include <cstdlib>

#include "archive/file_layer.h"
#include "archive/lzss.h"
#include "archive/messages.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace archive {
namespace {

constexpr std::uint32_t kSpare = kSpareBytes;

enum class Load { Ok, Failed, Broken };


Load LoadOnce(std::string_view name, FileBuffer& out, int mode) {
  std::uint32_t size = 0;
  if (!FileOpenRead(name, size)) return Load::Failed;
  std::vector<std::uint8_t> raw;
  while (!platform::AssignZeroed(raw, std::uint64_t{size} + kSpare)) {
    if (!base::AskRetry(name, Messages().no_memory)) {
      FileClose();
      return Load::Failed;
    }
  }
  if (!FileRead(raw.data(), size)) return Load::Failed;
  FileClose();

  const std::span<const std::uint8_t> file(raw.data(), size);
  const bool container = mode == kLoadContainer || (mode == kLoadDetect && LooksLikeLzss(file));
  if (!container) {
    out.bytes = std::move(raw);
    out.size = size;
    return Load::Ok;
  }
  const std::uint32_t length = LzssDecodedLength(file);
  if (size < kLzssHeader || length > LzssMaxDecoded(size - kLzssHeader)) return Load::Broken;
  std::vector<std::uint8_t> decoded;
  while (!platform::AssignZeroed(decoded, std::uint64_t{length} + kSpare)) {
    if (!base::AskRetry(name, Messages().no_memory)) return Load::Failed;
  }
  if (!LzssDecode(file, decoded).complete) return Load::Broken;
  out.bytes = std::move(decoded);
  out.size = length;
  return Load::Ok;
}

}  // namespace

bool LoadFileToBuffer(std::string_view name, FileBuffer& out, int mode) {
  for (;;) {
    ReleaseFileBuffer(out);
    switch (LoadOnce(name, out, mode)) {
      case Load::Ok: return true;
      case Load::Failed: return false;
      case Load::Broken:
        if (!base::AskRetry(name, Messages().cannot_read)) return false;
        break;
    }
  }
}

void ReleaseFileBuffer(FileBuffer& buffer) {
  buffer.bytes = {};
  buffer.size = 0;
}

}  // namespace archive
