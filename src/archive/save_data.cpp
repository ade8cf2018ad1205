// Save data and the snapshot slots. Every file goes through the file layer, so a save is
// written whole or not at all, and every name stays inside the game's folders.
//
// Variables are held as host integers and written as they lie in memory: the engine runs on
// little-endian machines only, like the files it reads.
#include "archive/save_data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "archive/file_layer.h"
#include "archive/lzss.h"
#include "archive/messages.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "script/machine.h"
#include "script/variables.h"

static_assert(std::endian::native == std::endian::little, "save files hold variables as they lie in memory");

namespace archive {
namespace {

constexpr std::size_t kLowBytes = 4 * std::size_t{script::kSystemBase};  // variables 0-999
constexpr int kRetryCancel = platform::box::kIconExclamation | platform::box::kRetryCancel;

struct SaveData {
  // The snapshot slots; an empty vector is an empty slot.
  std::array<std::vector<std::uint8_t>, kSnapshotSlots> slots;
};
SaveData s_save;

bool ValidSlot(int slot) { return slot >= 0 && slot < kSnapshotSlots; }

std::size_t SavedBytes() { return 4 * static_cast<std::size_t>(std::max(script::SavedCount(), 0)); }

// Allocate with the prompt "<name> が open できません": Retry asks again, Cancel gives false.
bool AllocateOrAsk(std::string_view name, std::vector<std::uint8_t>& bytes, std::uint64_t count) {
  while (!platform::AssignZeroed(bytes, count)) {
    if (base::ErrorBox2(name, Messages().cannot_open, kRetryCancel) != platform::box::kAnswerRetry) return false;
  }
  return true;
}

// Opens a data file and reads its header; false (the file closed, no message beyond the
// file layer's own) when it cannot be opened or the header is not 00 FF 80 flag.
bool OpenDataFileBody(std::string_view name, std::uint8_t& flag, std::uint32_t& remaining) {
  std::uint32_t size = 0;
  if (!FileOpenRead(name, size)) return false;
  std::uint8_t header[4] = {};
  std::uint32_t read = 0;
  if (!FileRead(header, 4, &read)) return false;
  if (read != 4 || !std::equal(std::begin(kDataFileHeader), std::end(kDataFileHeader), header)) {
    FileClose();
    return false;
  }
  flag = header[3];
  remaining = size - 4;
  return true;
}

enum class Body { Ok, Failed, Broken };

// Reads the rest of an open data file (a container) into `out` and closes the file.
Body ReadContainer(std::string_view name, std::uint32_t remaining, std::vector<std::uint8_t>& out) {
  if (!AllocateOrAsk(name, out, remaining)) {
    FileClose();
    return Body::Failed;
  }
  if (!FileRead(out.data(), remaining)) return Body::Failed;
  FileClose();
  // A header that promises more than its stream can hold belongs to a damaged file.
  if (remaining < kLzssHeader || LzssDecodedLength(out) > LzssMaxDecoded(remaining - kLzssHeader)) return Body::Broken;
  return Body::Ok;
}

// Decodes a whole container into `out` (L bytes).
Body DecodeAll(std::string_view name, std::span<const std::uint8_t> container, std::vector<std::uint8_t>& out) {
  if (!AllocateOrAsk(name, out, LzssDecodedLength(container))) return Body::Failed;
  return LzssDecode(container, out).complete ? Body::Ok : Body::Broken;
}

// A damaged container is reported like a file that cannot be read: Retry reads it again.
bool RetryBroken(std::string_view name) {
  return base::ErrorBox2(name, Messages().cannot_read, kRetryCancel) == platform::box::kAnswerRetry;
}

Body LoadStateOnce(std::string_view name) {
  std::uint8_t flag = 0;
  std::uint32_t remaining = 0;
  if (!OpenDataFileBody(name, flag, remaining)) return Body::Failed;
  if (flag == 0) {
    std::vector<std::uint8_t> image = StateImageBuild();
    if (!FileRead(image.data(), static_cast<std::uint32_t>(image.size()))) return Body::Failed;
    FileClose();
    StateImageApply(image);
    return Body::Ok;
  }
  std::vector<std::uint8_t> container, image;
  if (const Body b = ReadContainer(name, remaining, container); b != Body::Ok) return b;
  if (const Body b = DecodeAll(name, container, image); b != Body::Ok) return b;
  return StateImageApply(image) ? Body::Ok : Body::Failed;
}

Body LoadPartOnce(std::string_view name, std::span<std::uint8_t> destination, std::uint32_t offset,
                  std::uint32_t limit) {
  std::uint8_t flag = 0;
  std::uint32_t remaining = 0;
  if (!OpenDataFileBody(name, flag, remaining)) return Body::Failed;
  if (flag == 0) {
    if (offset != 0) {
      FileSeek(offset);
      remaining = offset < remaining ? remaining - offset : 0;
    }
    if (limit != 0 && limit < remaining) remaining = limit;
    remaining = static_cast<std::uint32_t>(std::min<std::size_t>(remaining, destination.size()));
    if (!FileRead(destination.data(), remaining)) return Body::Failed;
    FileClose();
    return Body::Ok;
  }
  std::vector<std::uint8_t> container;
  if (const Body b = ReadContainer(name, remaining, container); b != Body::Ok) return b;
  const std::uint32_t length = LzssDecodedLength(container);
  if (offset == 0) {
    std::uint64_t n = length;
    if (limit != 0 && limit < n) n = limit;
    n = std::min<std::uint64_t>(n, destination.size());
    // Given exactly the bytes it is to write, the decoder writes nothing behind them: the
    // variables there stay as they are.
    const LzssResult r = LzssDecode(container, destination.first(static_cast<std::size_t>(n)), static_cast<std::int64_t>(n));
    return r.complete ? Body::Ok : Body::Broken;
  }
  std::vector<std::uint8_t> decoded;
  if (const Body b = DecodeAll(name, container, decoded); b != Body::Ok) return b;
  if (offset >= length) return Body::Ok;
  std::uint64_t n = length - offset;
  if (limit != 0 && limit < n) n = limit;
  n = std::min<std::uint64_t>(n, destination.size());
  std::copy_n(decoded.begin() + offset, n, destination.begin());
  return Body::Ok;
}

}  // namespace

std::size_t StateImageSize() { return kLowBytes + SavedBytes() + script::kScriptNameBuffer; }

namespace {

// Writes the running state into an image of StateImageSize() bytes.
void BuildInto(std::span<std::uint8_t> image) {
  const std::span<std::int32_t> vars = script::Variables();
  const std::size_t saved = SavedBytes();
  if (vars.size() >= static_cast<std::size_t>(script::kSavedBase) + saved / 4) {
    std::memcpy(image.data(), vars.data(), kLowBytes);
    std::memcpy(image.data() + kLowBytes, vars.data() + script::kSavedBase, saved);
  }
  const std::span<char, script::kScriptNameBuffer> name = script::MainScriptBuffer();
  std::memcpy(image.data() + kLowBytes + saved, name.data(), name.size());
}

}  // namespace

std::vector<std::uint8_t> StateImageBuild() {
  std::vector<std::uint8_t> image(StateImageSize());
  BuildInto(image);
  return image;
}

bool StateImageApply(std::span<const std::uint8_t> image) {
  if (image.size() < StateImageSize()) return false;
  const std::span<std::int32_t> vars = script::Variables();
  const std::size_t saved = SavedBytes();
  if (vars.size() >= static_cast<std::size_t>(script::kSavedBase) + saved / 4) {
    std::memcpy(vars.data(), image.data(), kLowBytes);
    std::memcpy(vars.data() + script::kSavedBase, image.data() + kLowBytes, saved);
  }
  const std::span<char, script::kScriptNameBuffer> name = script::MainScriptBuffer();
  std::memcpy(name.data(), image.data() + kLowBytes + saved, name.size());
  return true;
}

bool SnapshotStore(int slot) {
  if (!ValidSlot(slot)) return false;
  std::vector<std::uint8_t>& s = s_save.slots[static_cast<std::size_t>(slot)];
  // The slot's memory is had once and then written over.
  if (s.size() != StateImageSize() && !platform::AssignZeroed(s, StateImageSize())) return false;
  BuildInto(s);
  return true;
}

bool SnapshotRestore(int slot) {
  const std::span<std::uint8_t> image = SnapshotImage(slot);
  return !image.empty() && StateImageApply(image);
}

std::span<std::uint8_t> SnapshotImage(int slot) {
  if (!ValidSlot(slot)) return {};
  return s_save.slots[static_cast<std::size_t>(slot)];
}

void SnapshotFreeAll() {
  for (std::vector<std::uint8_t>& s : s_save.slots) s = {};
}

bool StateFileWrite(std::string_view name, std::span<const std::uint8_t> image, bool interactive) {
  return FileSave(name, image, interactive);
}

bool StateFileLoad(std::string_view name) {
  std::uint32_t size = 0;
  if (!FileOpenRead(name, size)) return false;
  std::vector<std::uint8_t> image = StateImageBuild();
  if (!FileRead(image.data(), static_cast<std::uint32_t>(image.size()))) return false;
  FileClose();
  return StateImageApply(image);
}

bool DataFileWrite(std::string_view name, std::span<const std::uint8_t> body, std::uint8_t flag, bool interactive) {
  std::vector<std::uint8_t> file(std::begin(kDataFileHeader), std::end(kDataFileHeader));
  file.push_back(flag);
  file.insert(file.end(), body.begin(), body.end());
  return FileSave(name, file, interactive);
}

bool DataFileWriteImage(std::string_view name, std::span<const std::uint8_t> image, bool compress, bool interactive) {
  if (compress) {
    std::vector<std::uint8_t> container(image.size());
    const std::size_t length = LzssEncode(image, container);
    if (length != 0) return DataFileWrite(name, std::span(container).first(length), 1, interactive);
  }
  return DataFileWrite(name, image, 0, interactive);
}

bool DataFileLoadState(std::string_view name) {
  for (;;) {
    switch (LoadStateOnce(name)) {
      case Body::Ok: return true;
      case Body::Failed: return false;
      case Body::Broken:
        if (!RetryBroken(name)) return false;
        break;
    }
  }
}

bool DataFileLoadPart(std::string_view name, std::span<std::uint8_t> destination, std::uint32_t offset,
                      std::uint32_t limit) {
  for (;;) {
    switch (LoadPartOnce(name, destination, offset, limit)) {
      case Body::Ok: return true;
      case Body::Failed: return false;
      case Body::Broken:
        if (!RetryBroken(name)) return false;
        break;
    }
  }
}

}  // namespace archive
