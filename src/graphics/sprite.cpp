// The chip and sprite stores, their captures and draws, and their commands.
#include "graphics/sprite.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "archive/file_layer.h"
#include "base/error.h"
#include "graphics/commands.h"
#include "graphics/operands.h"
#include "graphics/palette.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace graphics {
namespace {

constexpr std::int64_t kEntryBytes = 20;
// Larger stores are refused like memory that could not be had.
constexpr std::int64_t kMaxStoreBytes = std::int64_t{1} << 30;
constexpr std::int32_t kNoKey24 = INT_MIN;    // 0x80000000: a 24-bit chip without a key
constexpr std::int32_t kKeyed24 = 0x1000000;  // added to a 24-bit chip's key

struct Block {
  platform::ByteBuffer bytes;       // capacity bytes; empty: no store
  std::int64_t count = 0;           // directory entries
  std::int64_t used = 0;            // bytes in use
};

struct Stores {
  std::array<Block, 3> blocks;  // Store::Chips, Store::Sprites, Store::Icons
};
Stores s_stores;

struct Messages {
  std::string no_memory, chip_alloc, get_chip, sprite_alloc, get_sprite08, get_sprite24;
  std::string sprite_from_24, sprite_no_room, sprite24_from_8, put24_into_8;
};
const Messages& Text() {
  static const Messages m{
      platform::Utf8ToSjis("メモリーが確保できません"),
      platform::Utf8ToSjis("ChipAllocに失敗しました"),
      platform::Utf8ToSjis("GetChipに失敗しました"),
      platform::Utf8ToSjis("SpriteAllocに失敗しました"),
      platform::Utf8ToSjis("GetSprite08に失敗しました"),
      platform::Utf8ToSjis("GetSprite24に失敗しました"),
      platform::Utf8ToSjis("24bit window から GetSprite は出来ません"),
      platform::Utf8ToSjis("sprite memory が足らないので、GetSprite は出来ません"),
      platform::Utf8ToSjis("8bit window から GetSprite24 は出来ません"),
      platform::Utf8ToSjis("8bit window から PutSprite24 は出来ません"),
  };
  return m;
}

Block& BlockOf(Store store) { return s_stores.blocks[static_cast<std::size_t>(store)]; }

std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Store32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Field f (0 key, 1 width, 2 height, 3 size, 4 offset) of entry n.
std::uint8_t* Field(Block& b, std::int64_t n, int f) { return b.bytes.data() + kEntryBytes * n + 4 * f; }
std::int64_t Get(Block& b, std::int64_t n, int f) { return static_cast<std::int32_t>(Load32(Field(b, n, f))); }
void Set(Block& b, std::int64_t n, int f, std::int64_t v) { Store32(Field(b, n, f), static_cast<std::uint32_t>(v)); }

// Moves the bytes from `at` to the end of what is in use by `delta` (positive: up), and the
// data offsets of the entries from `first` on with them.
void Shift(Block& b, std::int64_t at, std::int64_t delta, std::int64_t first) {
  std::uint8_t* base = b.bytes.data();
  std::memmove(base + at + delta, base + at, static_cast<std::size_t>(b.used - at));
  if (delta < 0) std::memset(base + b.used + delta, 0, static_cast<std::size_t>(-delta));
  b.used += delta;
  for (std::int64_t i = first; i < b.count; ++i) Set(b, i, 4, Get(b, i, 4) + delta);
}

void EmptyItem(Block& b, std::int64_t n) {
  if (n >= b.count || Get(b, n, 1) == 0) return;
  const std::int64_t offset = Get(b, n, 4), size = Get(b, n, 3);
  if (n == b.count - 1) {
    // The last entry goes, its data and all behind it with it.
    std::memset(b.bytes.data() + offset, 0, static_cast<std::size_t>(b.used - offset));
    b.used = offset;
    const std::int64_t dir_end = kEntryBytes * b.count;
    --b.count;
    Shift(b, dir_end, -kEntryBytes, 0);
    return;
  }
  Shift(b, offset + size, -size, n + 1);
  Set(b, n, 1, 0);
  Set(b, n, 2, 0);
  Set(b, n, 3, 0);
}

// Makes room for item n's s data bytes; false when the store cannot take them.
bool MakeRoom(Block& b, std::int64_t n, std::int64_t s) {
  if (b.bytes.empty() || n < 0) return false;
  const std::int64_t grow = std::max<std::int64_t>(0, n - b.count + 1);
  if (b.used + kEntryBytes * grow + s >= static_cast<std::int64_t>(b.bytes.size())) return false;
  for (std::int64_t i = b.count; i <= n; ++i) {
    const std::int64_t dir_end = kEntryBytes * b.count;
    Shift(b, dir_end, kEntryBytes, 0);
    const std::int64_t offset = i == 0 ? kEntryBytes : Get(b, i - 1, 4) + Get(b, i - 1, 3);
    ++b.count;
    std::memset(Field(b, i, 0), 0, kEntryBytes);
    Set(b, i, 0, -1);
    Set(b, i, 4, i == 0 ? kEntryBytes * b.count : offset);
  }
  Shift(b, Get(b, n, 4), s, n + 1);
  Set(b, n, 3, s);
  return true;
}

bool RectInside(const Picture& p, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return w > 0 && h > 0 && x >= 0 && y >= 0 && std::int64_t{x} + w <= p.width && std::int64_t{y} + h <= p.height;
}

// Writes one item: its entry and its data.
bool Capture(Store store, std::int32_t n, std::int32_t key, std::int32_t w, std::int32_t h,
             const std::vector<std::uint8_t>& data) {
  Block& b = BlockOf(store);
  if (b.bytes.empty() || n < 0) return false;
  EmptyItem(b, n);
  if (!MakeRoom(b, n, static_cast<std::int64_t>(data.size()))) return false;
  Set(b, n, 0, key);
  Set(b, n, 1, w);
  Set(b, n, 2, h);
  std::memcpy(b.bytes.data() + Get(b, n, 4), data.data(), data.size());
  return true;
}

void PadTo4(std::vector<std::uint8_t>& data) { data.resize((data.size() + 3) & ~std::size_t{3}, 0); }

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The run form of a rectangle: `unit` bytes a pixel, `transparent` tells key pixels; counts
// in pixels (8-bit) or bytes (24-bit).
template <class Transparent>
std::vector<std::uint8_t> RunForm(const Picture& p, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                  int unit, Transparent transparent) {
  std::vector<std::uint8_t> out;
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* row = p.At(x, y + j);
    std::int32_t i = 0;
    while (i < w) {
      const bool clear = transparent(row + unit * i);
      std::int32_t end = i;
      while (end < w && transparent(row + unit * end) == clear) ++end;
      if (clear) {
        if (end < w) {
          out.push_back(0x03);
          Put32(out, static_cast<std::uint32_t>((end - i) * unit));
        }
      } else {
        out.push_back(0x01);
        Put32(out, static_cast<std::uint32_t>((end - i) * unit));
        out.insert(out.end(), row + unit * i, row + unit * end);
      }
      i = end;
    }
    out.push_back(j + 1 < h ? 0x02 : 0x00);
  }
  return out;
}

// Writes a pixel of an item into the picture, clipped.
struct Writer {
  Picture& p;
  bool Inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < p.width && y < p.height; }
  // An index: as it is into 8 bits, through the ScriptPalette into 24.
  void Index(std::int64_t x, std::int64_t y, std::uint8_t index) const {
    if (!Inside(x, y)) return;
    std::uint8_t* at = p.At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    if (p.depth == 8) {
      *at = index;
    } else {
      std::memcpy(at, ScriptPalette() + 4 * index, 3);
    }
  }
  // A byte of a 24-bit row, `byte` counted from the row's first pixel.
  void Byte(std::int64_t byte, std::int64_t y, std::uint8_t value) const {
    if (y < 0 || y >= p.height || byte < 0 || byte >= std::int64_t{p.width} * 3) return;
    p.Row(static_cast<std::int32_t>(y))[byte] = value;
  }
};

// Replays an item's runs: opaque(column, byte) for each opaque unit; false on a code that
// does not belong or data that end early.
template <class Opaque>
void ReplayRuns(const std::uint8_t* data, std::int64_t size, Opaque opaque) {
  std::int64_t at = 0, column = 0, row = 0;
  auto count = [&](std::int64_t& n) {
    if (at + 4 > size) return false;
    n = Load32(data + at);
    at += 4;
    return true;
  };
  while (at < size) {
    const std::uint8_t code = data[at++];
    std::int64_t n = 0;
    if (code == 0x00) return;
    if (code == 0x02) {
      ++row;
      column = 0;
    } else if (code == 0x03) {
      if (!count(n)) return;
      column += n;
    } else if (code == 0x01) {
      if (!count(n) || n > size - at) return;
      for (std::int64_t i = 0; i < n; ++i) opaque(column + i, row, data[at + i]);
      at += n;
      column += n;
    } else {
      return;
    }
  }
}

bool ItemOf(Store store, std::int32_t n, StoreEntry& e) { return GetStoreEntry(store, n, e) && e.width > 0 && e.height > 0; }

bool Is24BitChip(std::int32_t key) { return key == kNoKey24 || key >= kKeyed24; }

// A directory as every store operation expects it: entries of no negative field whose data
// follow each other from the directory's end and end where the bytes in use do.
bool DirectoryHolds(Block& b) {
  if (b.count < 0 || kEntryBytes * b.count > b.used || b.used > static_cast<std::int64_t>(b.bytes.size())) return false;
  std::int64_t next = kEntryBytes * b.count;
  for (std::int64_t n = 0; n < b.count; ++n) {
    if (Get(b, n, 1) < 0 || Get(b, n, 2) < 0 || Get(b, n, 3) < 0 || Get(b, n, 4) != next) return false;
    next += Get(b, n, 3);
  }
  return next == b.used;
}

}  // namespace

bool AllocStore(Store store, std::int64_t size) {
  Block& b = BlockOf(store);
  b = {};
  if (size == 0) return true;
  while (size < 0 || size > kMaxStoreBytes || !b.bytes.Allocate(static_cast<std::uint64_t>(size))) {
    if (base::ErrorBox(Text().no_memory, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
        platform::box::kAnswerCancel) {
      return false;
    }
  }
  return true;
}

bool GetStoreEntry(Store store, std::int32_t n, StoreEntry& out) {
  Block& b = BlockOf(store);
  if (n < 0 || n >= b.count) return false;
  out = {static_cast<std::int32_t>(Get(b, n, 0)), static_cast<std::int32_t>(Get(b, n, 1)),
         static_cast<std::int32_t>(Get(b, n, 2)), static_cast<std::int32_t>(Get(b, n, 3)),
         static_cast<std::int32_t>(Get(b, n, 4))};
  return true;
}

std::int32_t StoreCount(Store store) { return static_cast<std::int32_t>(BlockOf(store).count); }
std::int64_t StoreBytesInUse(Store store) { return BlockOf(store).used; }
const platform::ByteBuffer& StoreBlock(Store store) { return BlockOf(store).bytes; }
platform::ByteBuffer& StoreBlockForWriting(Store store) { return BlockOf(store).bytes; }
void ResetStores() { s_stores = {}; }

bool SaveSpriteStore(std::string_view header_name, std::string_view data_name, bool interactive) {
  Block& b = BlockOf(Store::Sprites);
  std::uint8_t header[16];
  Store32(header, static_cast<std::uint32_t>(b.count));
  Store32(header + 4, static_cast<std::uint32_t>(b.used));
  Store32(header + 8, static_cast<std::uint32_t>(b.bytes.size()));
  Store32(header + 12, 0);  // data offsets are kept from the block's start: base 0
  return archive::FileSave(header_name, header, interactive) &&
         archive::FileSave(data_name, std::span<const std::uint8_t>(b.bytes.data(), static_cast<std::size_t>(b.used)),
                           interactive);
}

bool LoadSpriteStore(std::string_view header_name, std::string_view data_name) {
  Block& b = BlockOf(Store::Sprites);
  std::uint8_t header[16] = {};
  std::uint32_t read = 0;
  if (!archive::FileLoadPart(header_name, header, 0, 16, &read) || read < 16) return false;
  const std::int64_t count = static_cast<std::int32_t>(Load32(header));
  const std::int64_t used = static_cast<std::int32_t>(Load32(header + 4));
  const std::uint32_t base = Load32(header + 12);
  // The store keeps its own capacity; what does not fit it is refused.
  if (used < 0 || used > static_cast<std::int64_t>(b.bytes.size())) return false;
  std::fill(b.bytes.begin(), b.bytes.end(), 0);
  if (!archive::FileLoadPart(data_name, std::span<std::uint8_t>(b.bytes.data(), b.bytes.size()), 0,
                             static_cast<std::uint32_t>(used), &read) ||
      read < static_cast<std::uint64_t>(used)) {
    b.count = b.used = 0;
    std::fill(b.bytes.begin(), b.bytes.end(), 0);
    return false;
  }
  b.count = count;
  b.used = used;
  if (kEntryBytes * count <= used) {
    for (std::int64_t n = 0; n < count; ++n) Set(b, n, 4, static_cast<std::int64_t>(Load32(Field(b, n, 4)) - base));
  }
  if (!DirectoryHolds(b)) {
    // A directory that does not describe its data would send the draws astray.
    b.count = b.used = 0;
    std::fill(b.bytes.begin(), b.bytes.end(), 0);
    return false;
  }
  return true;
}

bool GetChip(const GraphicWindow& record, std::int32_t n, std::int32_t key, std::int32_t x, std::int32_t y,
             std::int32_t w, std::int32_t h) {
  Block& b = BlockOf(Store::Chips);
  if (n >= 0) EmptyItem(b, n);
  const Picture& p = record.picture;
  if (!record.Exists() || !RectInside(p, x, y, w, h)) return false;
  const std::size_t row = static_cast<std::size_t>(w) * static_cast<std::size_t>(p.BytesPerPixel());
  std::vector<std::uint8_t> data;
  data.reserve(row * static_cast<std::size_t>(h));
  for (std::int32_t j = 0; j < h; ++j) data.insert(data.end(), p.At(x, y + j), p.At(x, y + j) + row);
  const std::int32_t stored = p.depth == 8 ? key : key == -1 ? kNoKey24 : static_cast<std::int32_t>(static_cast<std::uint32_t>(key) + kKeyed24);
  return Capture(Store::Chips, n, stored, w, h, data);
}

void PutChip(std::int32_t n, GraphicWindow& record, std::int32_t x, std::int32_t y, std::int32_t key, std::int32_t sx,
             std::int32_t sy, std::int32_t w, std::int32_t h, bool present) {
  StoreEntry e;
  if (!record.Exists() || !ItemOf(Store::Chips, n, e)) return;
  Picture& p = record.picture;
  const bool chip24 = Is24BitChip(e.key);
  if (chip24 && p.depth == 8) return;  // a 24-bit chip has no place in an 8-bit picture
  bool keyed = false;
  std::uint32_t k = 0;
  if (e.key == kNoKey24) {
    keyed = key >= 0, k = static_cast<std::uint32_t>(key);
  } else if (chip24) {
    keyed = key != -2, k = key == -1 ? static_cast<std::uint32_t>(e.key - kKeyed24) : static_cast<std::uint32_t>(key);
  } else {
    keyed = key == -1 ? e.key != -1 : key != -2, k = static_cast<std::uint32_t>(key == -1 ? e.key : key);
  }
  if (w == -1) w = e.width - sx;
  if (h == -1) h = e.height - sy;
  // Only the part that lies in the chip is drawn; the picture clips the rest.
  const std::int32_t i0 = std::max(0, -sx), j0 = std::max(0, -sy);
  const std::int32_t i1 = static_cast<std::int32_t>(std::min<std::int64_t>(w, std::int64_t{e.width} - sx));
  const std::int32_t j1 = static_cast<std::int32_t>(std::min<std::int64_t>(h, std::int64_t{e.height} - sy));
  const Block& b = BlockOf(Store::Chips);
  const std::uint8_t* data = b.bytes.data() + e.offset;
  const int unit = chip24 ? 3 : 1;
  const Writer out{p};
  const std::uint8_t key_bgr[3] = {static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
                                   static_cast<std::uint8_t>(k)};
  for (std::int32_t j = j0; j < j1; ++j) {
    const std::uint8_t* row = data + (static_cast<std::int64_t>(sy) + j) * e.width * unit;
    for (std::int32_t i = i0; i < i1; ++i) {
      const std::uint8_t* px = row + (static_cast<std::int64_t>(sx) + i) * unit;
      const std::int64_t dx = std::int64_t{x} + i, dy = std::int64_t{y} + j;
      if (!chip24) {
        if (!keyed || px[0] != static_cast<std::uint8_t>(k)) out.Index(dx, dy, px[0]);
      } else if (!keyed || std::memcmp(px, key_bgr, 3) != 0) {
        for (int c = 0; c < 3; ++c) out.Byte(3 * dx + c, dy, px[c]);
      }
    }
  }
  if (present && record.kind == 1) PresentRect(record, x, y, w, h);
}

bool GetSprite08(const GraphicWindow& record, std::int32_t n, std::int32_t key, std::int32_t x, std::int32_t y,
                 std::int32_t w, std::int32_t h) {
  if (record.Exists() && record.picture.depth == 24) {
    base::ErrorBox(Text().sprite_from_24, 0);
    return false;
  }
  Block& b = BlockOf(Store::Sprites);
  if (n >= 0) EmptyItem(b, n);
  const Picture& p = record.picture;
  if (!record.Exists() || !RectInside(p, x, y, w, h)) return false;
  std::vector<std::uint8_t> data;
  if (key == -1) {
    for (std::int32_t j = 0; j < h; ++j) data.insert(data.end(), p.At(x, y + j), p.At(x, y + j) + w);
  } else {
    const std::uint8_t k = static_cast<std::uint8_t>(key);
    data = RunForm(p, x, y, w, h, 1, [k](const std::uint8_t* px) { return *px == k; });
  }
  PadTo4(data);
  if (!Capture(Store::Sprites, n, key, w, h, data)) {
    base::ErrorBox(Text().sprite_no_room, 0);
    return false;
  }
  return true;
}

bool GetSprite24(const GraphicWindow& record, std::int32_t n, std::int32_t key, std::int32_t x, std::int32_t y,
                 std::int32_t w, std::int32_t h) {
  if (record.Exists() && record.picture.depth == 8) {
    base::ErrorBox(Text().sprite24_from_8, 0);
    return false;
  }
  Block& b = BlockOf(Store::Sprites);
  if (n >= 0) EmptyItem(b, n);
  const Picture& p = record.picture;
  if (!record.Exists() || !RectInside(p, x, y, w, h)) return false;
  std::vector<std::uint8_t> data;
  if (key == -1) {
    for (std::int32_t j = 0; j < h; ++j) data.insert(data.end(), p.At(x, y + j), p.At(x, y + j) + 3 * w);
  } else {
    // Counts in bytes, whole pixels compared with the key's blue, green, red.
    const std::uint8_t k[3] = {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                               static_cast<std::uint8_t>(key)};
    data = RunForm(p, x, y, w, h, 3, [&k](const std::uint8_t* px) { return std::memcmp(px, k, 3) == 0; });
  }
  PadTo4(data);
  if (!Capture(Store::Sprites, n, key, w, h, data)) {
    base::ErrorBox(Text().sprite_no_room, 0);
    return false;
  }
  return true;
}

void PutSprite08(std::int32_t n, GraphicWindow& record, std::int32_t x, std::int32_t y, bool present) {
  StoreEntry e;
  if (!record.Exists() || !ItemOf(Store::Sprites, n, e)) return;
  const std::uint8_t* data = BlockOf(Store::Sprites).bytes.data() + e.offset;
  const Writer out{record.picture};
  if (e.key == -1) {
    const std::int64_t pixels = std::min<std::int64_t>(std::int64_t{e.width} * e.height, e.size);
    for (std::int64_t i = 0; i < pixels; ++i) out.Index(x + i % e.width, y + i / e.width, data[i]);
  } else {
    ReplayRuns(data, e.size, [&](std::int64_t column, std::int64_t row, std::uint8_t v) { out.Index(x + column, y + row, v); });
  }
  if (present && record.kind == 1) PresentRect(record, x, y, e.width, e.height);
}

void PutSprite24(std::int32_t n, GraphicWindow& record, std::int32_t x, std::int32_t y, bool present) {
  if (record.Exists() && record.picture.depth == 8) {
    base::ErrorBox(Text().put24_into_8, 0);
    return;
  }
  StoreEntry e;
  if (!record.Exists() || !ItemOf(Store::Sprites, n, e)) return;
  const std::uint8_t* data = BlockOf(Store::Sprites).bytes.data() + e.offset;
  const Writer out{record.picture};
  const std::int64_t row_bytes = std::int64_t{e.width} * 3;
  if (e.key == -1) {
    const std::int64_t bytes = std::min<std::int64_t>(row_bytes * e.height, e.size);
    for (std::int64_t i = 0; i < bytes; ++i) out.Byte(3 * std::int64_t{x} + i % row_bytes, y + i / row_bytes, data[i]);
  } else {
    ReplayRuns(data, e.size, [&](std::int64_t byte, std::int64_t row, std::uint8_t v) { out.Byte(3 * std::int64_t{x} + byte, y + row, v); });
  }
  if (present && record.kind == 1) PresentRect(record, x, y, e.width, e.height);
}

// --- commands ---
namespace cmd {
namespace {

// Retry repeats `attempt`; Cancel stops the program.
template <class Attempt>
script::Flow WithRetry(const std::string& text, Attempt attempt) {
  while (!attempt()) {
    if (base::ErrorBox(text, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
        platform::box::kAnswerCancel) {
      base::StopProgram();
      return script::Flow::Stop;
    }
  }
  return script::Flow::Continue;
}

script::Flow Alloc(Store store, const std::string& text) {
  const std::int64_t size = script::EvalValue();
  if (script::Faulted()) return script::Flow::Continue;
  return WithRetry(text, [&] { return AllocStore(store, size); });
}

using Capturer = bool (*)(const GraphicWindow&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t);
script::Flow CaptureCommand(Capturer capture, const std::string& text) {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t n = script::EvalValue(), key = script::EvalValue();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t w = script::EvalValue(), h = script::EvalValue();
  if (!record || script::Faulted()) return script::Flow::Continue;
  return WithRetry(text, [&] { return capture(*record, n, key, x, y, w, h); });
}

script::Flow PutChipCommand(bool present) {
  const std::int32_t n = script::EvalValue();
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t x = script::EvalValue(), y = script::EvalValue(), key = script::EvalValue();
  const std::int32_t sx = script::EvalValue(), sy = script::EvalValue();
  const std::int32_t w = script::EvalValue(), h = script::EvalValue();
  if (record && !script::Faulted()) graphics::PutChip(n, *record, x, y, key, sx, sy, w, h, present);
  return script::Flow::Continue;
}

std::int32_t ChipWidth(std::int32_t n) {
  StoreEntry e;
  return GetStoreEntry(Store::Chips, n, e) ? e.width : 0;
}
std::int32_t ChipHeight(std::int32_t n) {
  StoreEntry e;
  return GetStoreEntry(Store::Chips, n, e) ? e.height : 0;
}

script::Flow PutChipFrameCommand(bool present) {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t columns = script::EvalValue(), rows = script::EvalValue();
  std::array<std::int32_t, 9> chip{}, key{};
  for (std::size_t i = 0; i < 9; ++i) {
    chip[i] = script::EvalValue();
    key[i] = script::EvalValue();
  }
  if (!record || script::Faulted() || columns < 1 || rows < 1) return script::Flow::Continue;
  // Pieces 0-8: top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right.
  std::int64_t cy = y, total_height = 0, top_width = 0;
  auto draw_row = [&](std::size_t first) {
    std::int64_t cx = x;
    auto piece = [&](std::size_t i) {
      graphics::PutChip(chip[i], *record, static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), key[i], 0, 0, -1, -1, false);
      cx += ChipWidth(chip[i]);
    };
    piece(first);
    for (std::int32_t c = 0; c < columns - 2; ++c) piece(first + 1);
    if (columns >= 2) piece(first + 2);
    const std::int64_t height = ChipHeight(chip[first]);
    cy += height;
    total_height += height;
    return cx - x;
  };
  top_width = draw_row(0);
  for (std::int32_t r = 0; r < rows - 2; ++r) draw_row(3);
  if (rows >= 2) draw_row(6);
  if (present && record->kind == 1) {
    PresentRect(*record, x, y, static_cast<std::int32_t>(std::min<std::int64_t>(top_width, INT_MAX)),
                static_cast<std::int32_t>(std::min<std::int64_t>(total_height, INT_MAX)));
  }
  return script::Flow::Continue;
}

script::Flow PutSpriteCommand(void (*put)(std::int32_t, GraphicWindow&, std::int32_t, std::int32_t, bool)) {
  const std::int32_t n = script::EvalValue();
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  if (record && !script::Faulted()) put(n, *record, x, y, true);
  return script::Flow::Continue;
}

}  // namespace

// 0x076 / 0x079 size: a new empty store of that many bytes (0: none).
script::Flow ChipAlloc() { return Alloc(Store::Chips, Text().chip_alloc); }
script::Flow SpriteAlloc() { return Alloc(Store::Sprites, Text().sprite_alloc); }
// 0x077 / 0x07A / 0x0D3 window, item, key, x, y, w, h.
script::Flow GetChip() { return CaptureCommand(&graphics::GetChip, Text().get_chip); }
script::Flow GetSprite08() { return CaptureCommand(&graphics::GetSprite08, Text().get_sprite08); }
script::Flow GetSprite24() { return CaptureCommand(&graphics::GetSprite24, Text().get_sprite24); }
// 0x078 / 0x0DE item, window, x, y, key, sx, sy, w, h (-1: to the chip's edge).
script::Flow PutChip() { return PutChipCommand(true); }
script::Flow PutChipHidden() { return PutChipCommand(false); }
// 0x0A1 / 0x0DF window, x, y, columns, rows, nine pairs of chip and key.
script::Flow PutChipFrame() { return PutChipFrameCommand(true); }
script::Flow PutChipFrameHidden() { return PutChipFrameCommand(false); }
// 0x0C3 header name, data name, [status]: the sprite store into two files.
script::Flow _save_sprite() {
  const std::string header_name = script::ReadExpandedName();
  const std::string data_name = script::ReadExpandedName();
  const bool has_status = !script::AtInstructionEnd();
  const std::int32_t status = has_status ? script::EvalVarIndex() : 0;
  const bool saved = SaveSpriteStore(header_name, data_name, !has_status);
  if (has_status) {
    script::SetVar(status, saved ? 0 : 1);
    return script::Flow::Continue;
  }
  if (saved) return script::Flow::Continue;
  base::StopProgram();
  return script::Flow::Stop;
}

// 0x0C4 header name, data name: the sprite store back from its two files.
script::Flow _load_sprite() {
  const std::string header_name = script::ReadExpandedName();
  const std::string data_name = script::ReadExpandedName();
  if (LoadSpriteStore(header_name, data_name)) return script::Flow::Continue;
  base::StopProgram();
  return script::Flow::Stop;
}

// 0x07B / 0x0D4 item, window, x, y.
script::Flow PutSprite08() { return PutSpriteCommand(&graphics::PutSprite08); }
script::Flow PutSprite24() { return PutSpriteCommand(&graphics::PutSprite24); }

}  // namespace cmd
}  // namespace graphics
