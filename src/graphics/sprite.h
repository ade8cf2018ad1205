// The chip store and the sprite store: small pictures cut from windows and drawn back.
//
// Each store is one zero-filled block of its capacity:
//   directory   count entries of five u32: key, width, height, data size, data offset
//   data        the items' data in item order, without gaps
// An entry of width 0 is empty; the directory covers items 0 .. count - 1, so a capture of
// item n >= count first appends empty entries. The data offset is counted from the block's
// first byte. Bytes in use = 20 * count + the data sizes.
//
// Chip data: rows of width pixels (1 or 3 bytes each), packed. Chip key as stored: an 8-bit
// chip keeps the key operand (-1 none); a 24-bit chip 0x80000000 for none, else the RGB
// value + 0x1000000.
// Sprite data, rounded up to a multiple of 4 with zeros: key -1 the raw rows; otherwise runs
// per row: 01 n <n bytes> opaque, 03 n skip, 02 next row, 00 end (n u32, unaligned); a run
// of key pixels that ends its row is not written. 8-bit sprites count pixels, 24-bit ones
// bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/window.h"
#include "platform/memory.h"

namespace graphics {

enum class Store { Chips, Sprites, Icons };  // the icon store is only a block of values

// (Re)creates a store of `size` bytes (0: no store); false when the memory was not given.
bool AllocStore(Store store, std::int64_t size);
// The entry of item n, or false when n is not in the directory.
struct StoreEntry {
  std::int32_t key = -1, width = 0, height = 0, size = 0, offset = 0;
};
bool GetStoreEntry(Store store, std::int32_t n, StoreEntry& out);
std::int32_t StoreCount(Store store);
std::int64_t StoreBytesInUse(Store store);
// The block as it stands (the sprite-store files hold it byte for byte).
const platform::ByteBuffer& StoreBlock(Store store);
platform::ByteBuffer& StoreBlockForWriting(Store store);
void ResetStores();
// The sprite store's files: a 16-byte header (count, bytes in use, capacity, base) and the
// bytes in use. Data offsets are saved from base 0; a loaded header's base is taken off
// them. Loading keeps the store's capacity, and refuses data that do not fit it or a
// directory that does not describe its data (the store is then empty).
bool SaveSpriteStore(std::string_view header_name, std::string_view data_name, bool interactive);
bool LoadSpriteStore(std::string_view header_name, std::string_view data_name);

// Captures; false on failure (the item is empty then). Sprites show their informational
// message on failure.
bool GetChip(const GraphicWindow& record, std::int32_t n, std::int32_t key, std::int32_t x, std::int32_t y,
             std::int32_t w, std::int32_t h);
bool GetSprite08(const GraphicWindow& record, std::int32_t n, std::int32_t key, std::int32_t x, std::int32_t y,
                 std::int32_t w, std::int32_t h);
bool GetSprite24(const GraphicWindow& record, std::int32_t n, std::int32_t key, std::int32_t x, std::int32_t y,
                 std::int32_t w, std::int32_t h);
// Draws, clipped to the picture and the item.
void PutChip(std::int32_t n, GraphicWindow& record, std::int32_t x, std::int32_t y, std::int32_t key, std::int32_t sx,
             std::int32_t sy, std::int32_t w, std::int32_t h, bool present);
void PutSprite08(std::int32_t n, GraphicWindow& record, std::int32_t x, std::int32_t y, bool present);
void PutSprite24(std::int32_t n, GraphicWindow& record, std::int32_t x, std::int32_t y, bool present);

}  // namespace graphics
