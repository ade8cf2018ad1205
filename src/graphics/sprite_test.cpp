// The chip and sprite stores: their layout, the sprite run form, the key rules of the draws,
// the chip frame and the messages.
#include "graphics/sprite.h"

#include <cstring>

#include "archive/folders.h"
#include "graphics/graphics_fixture.h"
#include "platform/text_codec.h"
#include "tests/support/game_folder.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::Opcode;
using testing::V;
using Bytes = std::vector<std::uint8_t>;

// An 8-bit off-screen window of w x h whose pixels are given row by row.
GraphicWindow& Picture8(int n, std::int32_t w, std::int32_t h, const Bytes& pixels) {
  GraphicWindow& record = Window(n);
  EXPECT_TRUE(OpenWindow(record, 0, 0, 0, 0, w, h, 0, 0));
  for (std::int32_t y = 0; y < h; ++y) std::memcpy(record.picture.Row(y), pixels.data() + y * w, static_cast<std::size_t>(w));
  return record;
}

Bytes ItemData(Store store, std::int32_t n) {
  StoreEntry e;
  EXPECT_TRUE(GetStoreEntry(store, n, e));
  const platform::ByteBuffer& block = StoreBlock(store);
  return Bytes(block.begin() + e.offset, block.begin() + e.offset + e.size);
}

TEST(SpriteStoreTest, ItemsKeepTheirPlacesAsOthersGrowShrinkAndFail) {
  GraphicsEngine engine;
  ResetStores();
  ASSERT_TRUE(AllocStore(Store::Chips, 400));
  GraphicWindow& w = Picture8(3, 8, 8, Bytes(64, 1));
  for (std::int32_t y = 0; y < 8; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) w.picture.Row(y)[x] = static_cast<std::uint8_t>(8 * y + x);
  }
  // Item 5 into an empty store: entries 0-4 empty, then item 5.
  ASSERT_TRUE(GetChip(w, 5, -1, 0, 0, 4, 2));
  EXPECT_EQ(StoreCount(Store::Chips), 6);
  EXPECT_EQ(StoreBytesInUse(Store::Chips), 6 * 20 + 8);
  for (int n = 0; n < 5; ++n) {
    StoreEntry e;
    ASSERT_TRUE(GetStoreEntry(Store::Chips, n, e));
    EXPECT_EQ(e.width, 0) << n;
    EXPECT_EQ(e.key, -1) << n;
    EXPECT_EQ(e.offset, 120) << n;  // no data: every empty item starts where item 5 does
  }
  ASSERT_TRUE(GetChip(w, 2, 9, 1, 1, 2, 2));                 // a middle item
  const Bytes five = ItemData(Store::Chips, 5);
  ASSERT_TRUE(GetChip(w, 2, 9, 0, 4, 5, 3));                 // recaptured larger
  EXPECT_EQ(ItemData(Store::Chips, 5), five);                // the later item moved intact
  EXPECT_EQ(ItemData(Store::Chips, 2), (Bytes{32, 33, 34, 35, 36, 40, 41, 42, 43, 44, 48, 49, 50, 51, 52}));
  EXPECT_EQ(StoreBytesInUse(Store::Chips), 6 * 20 + 8 + 15);
  EXPECT_FALSE(GetChip(w, 2, 9, 0, 0, 8, 8 * 40));           // does not fit: item 2 is empty now
  StoreEntry e;
  ASSERT_TRUE(GetStoreEntry(Store::Chips, 2, e));
  EXPECT_EQ(e.width, 0);
  EXPECT_EQ(ItemData(Store::Chips, 5), five);
  ASSERT_TRUE(GetChip(w, 5, -1, 0, 0, 1, 1));                // the last item, smaller
  EXPECT_EQ(StoreBytesInUse(Store::Chips), 6 * 20 + 1);
  EXPECT_FALSE(GetChip(w, 6, -1, 6, 6, 4, 4));               // outside the picture: refused
}

TEST(SpriteStoreTest, SpritesDropTheirKeyPixelsIntoRuns) {
  GraphicsEngine engine;
  ResetStores();
  ASSERT_TRUE(AllocStore(Store::Sprites, 1000));
  // Key 0. Row 0 ends in key pixels (no skip code at its end); row 1 starts with them;
  // row 2 is all key.
  GraphicWindow& w = Picture8(3, 5, 3, {7, 8, 0, 0, 0,  //
                                        0, 0, 9, 0, 6,  //
                                        0, 0, 0, 0, 0});
  ASSERT_TRUE(GetSprite08(w, 0, 0, 0, 0, 5, 3));
  const Bytes runs = {0x01, 2, 0, 0, 0, 7, 8, 0x02,                                      //
                      0x03, 2, 0, 0, 0, 0x01, 1, 0, 0, 0, 9, 0x03, 1, 0, 0, 0, 0x01, 1, 0, 0, 0, 6, 0x02,  //
                      0x00};
  Bytes padded = runs;
  padded.resize((runs.size() + 3) & ~std::size_t{3}, 0);
  EXPECT_EQ(ItemData(Store::Sprites, 0), padded);
  GraphicWindow& all_key = Picture8(4, 3, 2, Bytes(6, 0));
  ASSERT_TRUE(GetSprite08(all_key, 1, 0, 0, 0, 3, 2));
  EXPECT_EQ(ItemData(Store::Sprites, 1), (Bytes{0x02, 0x00, 0, 0}));
  // Drawn back over a picture of 5s at (1, 1): only the opaque pixels change.
  GraphicWindow& d = Picture8(5, 8, 6, Bytes(48, 5));
  PutSprite08(0, d, 1, 1, false);
  const Bytes expected = {5, 5, 5, 5, 5, 5, 5, 5,  //
                          5, 7, 8, 5, 5, 5, 5, 5,  //
                          5, 5, 5, 9, 5, 6, 5, 5,  //
                          5, 5, 5, 5, 5, 5, 5, 5};
  for (std::int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(Bytes(d.picture.Row(y), d.picture.Row(y) + 8), Bytes(expected.begin() + 8 * y, expected.begin() + 8 * y + 8)) << y;
  }
  // Into a 24-bit picture the indices go through the palette; hanging over the edge is cut.
  SetPaletteEntry(9, 0x11, 0x22, 0x33);
  GraphicWindow& d24 = Window(6);
  ASSERT_TRUE(OpenWindow(d24, 0, 0, 0, 0, 4, 4, 0, 0));
  ASSERT_TRUE(CreatePicture(d24, 24));
  PutSprite08(0, d24, 1, 0, false);
  EXPECT_EQ(d24.picture.At(3, 1)[0], 0x33);
  EXPECT_EQ(d24.picture.At(3, 1)[2], 0x11);
  EXPECT_EQ(d24.picture.At(1, 1)[0], 0);  // a key pixel
  PutSprite08(0, d, -3, 4, false);        // half outside: no write outside the picture
}

TEST(SpriteStoreTest, ChipKeysFollowTheStoredKeyAndTheOperand) {
  GraphicsEngine engine;
  ResetStores();
  ASSERT_TRUE(AllocStore(Store::Chips, 1000));
  GraphicWindow& src = Picture8(3, 3, 1, {5, 7, 1});
  ASSERT_TRUE(GetChip(src, 0, 5, 0, 0, 3, 1));
  struct Case {
    std::int32_t key;
    Bytes row;
  };
  const Case cases[] = {{-1, {9, 7, 1}}, {-2, {5, 7, 1}}, {7, {5, 9, 1}}};
  for (const Case& c : cases) {
    GraphicWindow& d = Picture8(4, 3, 1, {9, 9, 9});
    PutChip(0, d, 0, 0, c.key, 0, 0, -1, -1, false);
    EXPECT_EQ(Bytes(d.picture.Row(0), d.picture.Row(0) + 3), c.row) << c.key;
  }
  // A part of the chip: sx 1, one pixel.
  GraphicWindow& d = Picture8(4, 3, 1, {9, 9, 9});
  PutChip(0, d, 2, 0, -2, 1, 0, 1, -1, false);
  EXPECT_EQ(Bytes(d.picture.Row(0), d.picture.Row(0) + 3), (Bytes{9, 9, 7}));
  // A 24-bit chip captured with key 0 keeps black transparent when drawn with key -1.
  GraphicWindow& s24 = Window(7);
  ASSERT_TRUE(OpenWindow(s24, 0, 0, 0, 0, 2, 1, 0, 0));
  ASSERT_TRUE(CreatePicture(s24, 24));
  std::memcpy(s24.picture.Row(0), Bytes{0, 0, 0, 1, 2, 3}.data(), 6);
  ASSERT_TRUE(GetChip(s24, 1, 0, 0, 0, 2, 1));
  StoreEntry e;
  ASSERT_TRUE(GetStoreEntry(Store::Chips, 1, e));
  EXPECT_EQ(e.key, 0x1000000);
  GraphicWindow& d24 = Window(8);
  ASSERT_TRUE(OpenWindow(d24, 0, 0, 0, 0, 2, 1, 0, 0));
  ASSERT_TRUE(CreatePicture(d24, 24));
  std::memset(d24.picture.Row(0), 0x55, 6);
  PutChip(1, d24, 0, 0, -1, 0, 0, -1, -1, false);
  EXPECT_EQ(Bytes(d24.picture.Row(0), d24.picture.Row(0) + 6), (Bytes{0x55, 0x55, 0x55, 1, 2, 3}));
  PutChip(1, Window(4), 0, 0, -2, 0, 0, -1, -1, false);  // 24-bit chip into 8 bits: nothing
  EXPECT_EQ(Window(4).picture.Row(0)[0], 9);
}

TEST(SpriteStoreTest, ChipFramesLayOutRowsFromTheirOwnPieces) {
  struct Case {
    std::int32_t columns, rows;
    std::vector<std::string> rows_drawn;  // the top-left 12 pixels of the picture's rows
  };
  // Pieces 0-8 (top-left, top, top-right, left, centre, right, bottom-left, bottom,
  // bottom-right) are chips 0-8 of the colour number + 1, each 2 x 2, the centre 3 x 2.
  const Case cases[] = {
      {4, 3, {"112222330000", "112222330000", "445555556600", "445555556600", "778888990000", "778888990000"}},
      {1, 3, {"110000000000", "110000000000", "440000000000", "440000000000", "770000000000", "770000000000"}},
      {3, 1, {"112233000000", "112233000000", "000000000000"}},
      {0, 3, {"000000000000"}},
  };
  for (const Case& c : cases) {
    GraphicsEngine engine;
    ResetStores();
    ASSERT_TRUE(AllocStore(Store::Chips, 4000));
    for (int i = 0; i < 9; ++i) {
      const std::int32_t w = i == 4 ? 3 : 2;
      GraphicWindow& p = Picture8(3, w, 2, Bytes(static_cast<std::size_t>(2 * w), static_cast<std::uint8_t>(i + 1)));
      ASSERT_TRUE(GetChip(p, i, -1, 0, 0, w, 2));
    }
    GraphicWindow& d = Window(0);
    test::ImageBuilder b;
    std::vector<test::Bytes> ops = {V(0), V(0), V(0), V(c.columns), V(c.rows)};
    for (int i = 0; i < 9; ++i) {
      ops.push_back(V(i));
      ops.push_back(V(-1));
    }
    b.Op(Opcode("PutChipFrame"), {ops[0], ops[1], ops[2], ops[3], ops[4], ops[5], ops[6], ops[7], ops[8], ops[9], ops[10],
                                  ops[11], ops[12], ops[13], ops[14], ops[15], ops[16], ops[17], ops[18], ops[19],
                                  ops[20], ops[21], ops[22]});
    testing::End(b);
    engine.Run(b.bytes());
    for (std::size_t y = 0; y < c.rows_drawn.size(); ++y) {
      std::string row;
      for (int x = 0; x < 12; ++x) row += static_cast<char>('0' + d.picture.Row(static_cast<std::int32_t>(y))[x]);
      EXPECT_EQ(row, c.rows_drawn[y]) << c.columns << " x " << c.rows << " row " << y;
    }
  }
}

TEST(SpriteStoreTest, CommandsReportWrongDepthsAndFailedCaptures) {
  GraphicsEngine engine;
  ResetStores();
  ASSERT_TRUE(OpenWindow(Window(3), 0, 0, 0, 0, 8, 8, 0, 0));
  ASSERT_TRUE(CreatePicture(Window(3), 24));
  test::ImageBuilder b;
  b.Op(Opcode("SpriteAlloc"), {V(100)});
  b.Op(Opcode("PutSprite24"), {V(0), V(0), V(0), V(0)});          // into 8 bits: a message only
  b.Op(Opcode("GetSprite08"), {V(3), V(0), V(-1), V(0), V(0), V(2), V(2)});  // from 24 bits
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{"8bit window から PutSprite24 は出来ません (TEST.SO4)",
                                                         "24bit window から GetSprite は出来ません (TEST.SO4)",
                                                         "GetSprite08に失敗しました (TEST.SO4)"}));
  EXPECT_EQ(engine.Boxes()[2].flags, 53);
  EXPECT_TRUE(base::StopRequested());
}

TEST(SpriteStoreTest, AllocationThatCannotBeHadPromptsTwiceAndStops) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("ChipAlloc"), {V(-1)});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{"メモリーが確保できません (TEST.SO4)", "ChipAllocに失敗しました (TEST.SO4)"}));
  EXPECT_TRUE(base::StopRequested());
}

// The sprite store's two files: saved with base 0, loaded into a store of its own capacity
// with the saved base taken off the offsets; files that do not describe a store are refused.
TEST(SpriteStoreTest, TheSpriteStoreGoesToItsTwoFilesAndBack) {
  GraphicsEngine engine;
  test::TempFolder dir;
  archive::SetInstallFolder(platform::Utf8ToSjis(dir.path()) + "/");
  ResetStores();
  ASSERT_TRUE(AllocStore(Store::Sprites, 500));
  GraphicWindow& w = Picture8(3, 5, 3, {7, 8, 0, 0, 0, 0, 0, 9, 0, 6, 1, 2, 3, 4, 5});
  ASSERT_TRUE(GetSprite08(w, 1, 0, 0, 0, 5, 3));
  ASSERT_TRUE(GetSprite08(w, 3, -1, 1, 1, 3, 2));
  const Bytes saved(StoreBlock(Store::Sprites).begin(), StoreBlock(Store::Sprites).begin() + StoreBytesInUse(Store::Sprites));
  test::ImageBuilder b;
  b.Op(Opcode("_save_sprite"), {test::Str("SP.HDR"), test::Str("SP.DAT")});
  b.Op(Opcode("SpriteAlloc"), {V(300)});
  b.Op(Opcode("_load_sprite"), {test::Str("sp.hdr"), test::Str("sp.dat")});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.BoxTexts().empty());
  EXPECT_EQ(dir.Read("SP.HDR"), (Bytes{4, 0, 0, 0, static_cast<std::uint8_t>(saved.size()), 0, 0, 0, 0xF4, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(dir.Read("SP.DAT"), saved);
  EXPECT_EQ(StoreBlock(Store::Sprites).size(), 300u);  // the capacity stays the store's
  EXPECT_EQ(Bytes(StoreBlock(Store::Sprites).begin(), StoreBlock(Store::Sprites).begin() + saved.size()), saved);
  EXPECT_EQ(StoreCount(Store::Sprites), 4);

  // A header whose base is 1000: the offsets in the data are 1000 higher.
  Bytes header = dir.Read("SP.HDR");
  header[12] = 0xE8, header[13] = 0x03;
  Bytes data = saved;
  for (int n = 0; n < 4; ++n) {
    std::uint32_t offset = 0;
    std::memcpy(&offset, data.data() + 20 * n + 16, 4);
    offset += 1000;
    std::memcpy(data.data() + 20 * n + 16, &offset, 4);
  }
  dir.Write("B.HDR", header);
  dir.Write("B.DAT", data);
  EXPECT_TRUE(LoadSpriteStore("B.HDR", "B.DAT"));
  EXPECT_EQ(Bytes(StoreBlock(Store::Sprites).begin(), StoreBlock(Store::Sprites).begin() + saved.size()), saved);
  // A directory whose offsets do not follow each other, and more data than the store holds.
  data = saved;
  data[20 * 2 + 16] += 4;
  dir.Write("C.DAT", data);
  EXPECT_FALSE(LoadSpriteStore("SP.HDR", "C.DAT"));
  EXPECT_EQ(StoreCount(Store::Sprites), 0);
  ASSERT_TRUE(AllocStore(Store::Sprites, 40));
  EXPECT_FALSE(LoadSpriteStore("SP.HDR", "SP.DAT"));
  archive::SetInstallFolder("");
}

}  // namespace
}  // namespace graphics
