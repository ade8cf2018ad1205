// Save data: the game state as the engine saves it, its files and the 255 snapshot slots.
//
// StateImage (4260 + 4 * N bytes, N the saved-variable count; little-endian, no header):
//   offset 0          4000 bytes  variables 0-999
//   offset 4000       4 * N       variables 2000 .. 2000 + N - 1
//   offset 4000 + 4N  260 bytes   the main script's name buffer, all of it
// Variables 1000-1999 (system settings) and those from 2000 + N on are never saved.
//
// Raw state file: exactly a StateImage.
// Data file: 00 FF 80 flag, then the body: flag 0 the bytes as they are, any other flag an
// LZSS container (written with flag 1; its first u32 the container's whole length, which
// readers ignore, its second u32 the decoded length).
//
// Snapshot slots 0-254 each hold one StateImage or nothing. A slot's memory is had when it
// is first filled and kept until RuntimeReset (start-up and every load) empties them all.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace archive {

inline constexpr int kSnapshotSlots = 255;
inline constexpr std::uint8_t kDataFileHeader[3] = {0x00, 0xFF, 0x80};

// Bytes of a StateImage with the saved-variable count of this run.
std::size_t StateImageSize();
// The running state as an image.
std::vector<std::uint8_t> StateImageBuild();
// Puts the first StateImageSize() bytes of `image` back: variables 0-999, the saved
// variables, the name buffer. A shorter image changes nothing and gives false.
bool StateImageApply(std::span<const std::uint8_t> image);

// Fills a slot with the running state; false for a slot outside 0-254 or when the memory
// cannot be had.
bool SnapshotStore(int slot);
// Applies a slot's image: false (nothing changed) when the slot is empty or outside 0-254.
bool SnapshotRestore(int slot);
// A slot's image, empty when the slot is empty or outside 0-254. The snapshot copies read
// and write its words in place.
std::span<std::uint8_t> SnapshotImage(int slot);
void SnapshotFreeAll();

// Writes a raw state file (FileSave).
bool StateFileWrite(std::string_view sjis_name, std::span<const std::uint8_t> image, bool interactive);
// Reads a raw state file over the running state: the file's bytes, as many as it holds up to
// StateImageSize(), replace the image's first bytes; a short file leaves the rest as it was
// and a long one has its tail ignored. The file layer prompts; false after Cancel.
bool StateFileLoad(std::string_view sjis_name);

// Writes a data file: header with `flag`, then `body`.
bool DataFileWrite(std::string_view sjis_name, std::span<const std::uint8_t> body, std::uint8_t flag,
                   bool interactive);
// Writes an image as a data file; compressed (flag 1) when `compress` and the container is
// smaller than the image, else as it is (flag 0).
bool DataFileWriteImage(std::string_view sjis_name, std::span<const std::uint8_t> image, bool compress,
                        bool interactive);
// Reads a data file holding a StateImage and applies it. False, with the state unchanged
// unless the body is stored as it is, for a missing file, a wrong or short header (no
// message), a container that is damaged or decodes to less than an image.
bool DataFileLoadState(std::string_view sjis_name);
// Reads a data file's body, from `offset` and at most `limit` bytes (0: no limit), into
// `destination`, no further than its end.
bool DataFileLoadPart(std::string_view sjis_name, std::span<std::uint8_t> destination, std::uint32_t offset,
                      std::uint32_t limit);

}  // namespace archive
