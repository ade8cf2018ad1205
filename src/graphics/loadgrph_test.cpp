#include "graphics/loadgrph.h"

#include <filesystem>
#include <functional>
#include <string>

#include "archive/folders.h"
#include "graphics/bmp.h"
#include "graphics/graphics_fixture.h"
#include "graphics/pic_encode.h"
#include "graphics/plugin.h"
#include "graphics/pt1.h"
#include "tests/support/game_folder.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::Opcode;
using testing::R;
using testing::V;

constexpr std::uint16_t kCopyLibrary = 0x0D1;

// A 16-colour picture 8 x 2, value = (x + y) % 16, colour i = (i, 2i, 3i) * 17 mod 256.
IndexedImage SixteenColours() {
  IndexedImage im;
  im.width = 8;
  im.height = 2;
  im.colours = 16;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) im.pixels.push_back(static_cast<std::uint8_t>((x + y) % 16));
  for (int i = 0; i < 16; ++i) {
    im.palette[i * 4 + 0] = static_cast<std::uint8_t>(i % 16 * 17);
    im.palette[i * 4 + 1] = static_cast<std::uint8_t>(2 * i % 16 * 17);
    im.palette[i * 4 + 2] = static_cast<std::uint8_t>(3 * i % 16 * 17);
  }
  return im;
}

std::int32_t Rgb(const std::uint8_t* bgr) { return bgr[2] | bgr[1] << 8 | bgr[0] << 16; }

std::vector<std::string> BoxesContaining(GraphicsEngine& e, std::string_view part) {
  std::vector<std::string> found;
  for (const std::string& t : e.BoxTexts())
    if (t.find(part) != std::string::npos) found.push_back(t);
  return found;
}

TEST(LoadPic, SixteenColoursGoToTheirBankAndTheirDestination) {
  const IndexedImage im = SixteenColours();
  EncodeResult e = EncodePic16(im);
  ASSERT_TRUE(e.ok);
  test::TempFolder dir;
  dir.Write("a.pic", e.bytes);
  struct Case {
    std::string_view name;
    std::int32_t mode;
    std::int32_t first_variable;  // where colour 0 lands, -1 none
    bool script_palette;
  };
  const Case cases[] = {
      {"mode 0: variable + offset + i", 0, 100 + 32, false},
      {"mode -4: the variable itself", -4, 100, false},
      {"mode -2: nowhere", -2, -1, false},
      {"mode -3: the script palette", -3, -1, true},
      {"mode 1: the script palette, applied", 1, -1, true},
  };
  for (const Case& c : cases) {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("create_window"), {V(5), V(0), V(0), V(0), V(16), V(4), V(0), V(0)});
    b.Op(Opcode("_load_pic16"), {V(5), V(-2), V(0), V(4), V(1), V(c.mode), R(100), V(32), test::Str(dir / "a.pic")});
    testing::End(b);
    engine.Run(b.bytes());
    const Picture& p = Window(5).picture;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(p.At(4 + x, 1 + y)[0], 32 + (x + y) % 16) << c.name;
    EXPECT_EQ(p.At(3, 1)[0], 0) << c.name;
    for (int i = 0; i < 16; ++i) {
      const std::int32_t want = Rgb(&im.palette[i * 4]);
      if (c.first_variable >= 0) {
        EXPECT_EQ(script::GetVar(c.first_variable + i), want) << c.name << " colour " << i;
      }
      if (c.script_palette) {
        EXPECT_EQ(Rgb(ScriptPalette() + (32 + i) * 4), want) << c.name << " entry " << 32 + i;
      }
    }
    if (!c.script_palette) {
      EXPECT_EQ(Rgb(ScriptPalette() + 33 * 4), 0) << c.name;  // entry 33 stays black
    }
    EXPECT_TRUE(engine.Boxes().empty()) << c.name;
  }
}

TEST(LoadPic, PackedPicturesArePlacedByThePlacementOperand) {
  IndexedImage im = SixteenColours();
  im.x = 8;
  im.y = 1;
  im.key = 3;
  EncodeResult e16 = EncodePic16(im), e256 = EncodePic256(im);
  ASSERT_TRUE(e16.ok && e256.ok);
  test::TempFolder dir;
  dir.Write("a16.pic", e16.bytes);
  dir.Write("a256.pic", e256.bytes);
  struct Case {
    std::string_view name;
    std::string_view command;
    std::string file;
    std::int32_t key, placement, x, y;
    std::int32_t at_x, at_y;   // where the picture's (0, 0) lands
    bool keyed;                // value 3 is left out
  };
  const Case cases[] = {
      {"16: file position, file key", "_load_pic16", "a16.pic", -1, -1, 0, 0, 8, 1, true},
      {"16: operands, no key", "_load_pic16", "a16.pic", -2, 0, 2, 3, 2, 3, false},
      {"16: file plus operands", "_load_pic16", "a16.pic", -2, 5, -8, 2, 0, 3, false},
      {"256: file position, key operand", "_load_pic256", "a256.pic", 3, -1, 0, 0, 8, 1, true},
      {"256: cut at the window's right edge", "_load_pic256", "a256.pic", -2, 0, 20, 0, 20, 0, false},
  };
  for (const Case& c : cases) {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("create_window"), {V(5), V(0), V(0), V(0), V(24), V(6), V(0), V(0)});
    b.Op(Opcode("_cls"), {V(0), V(200), V(5), V(0), V(0), V(24), V(6)});
    if (c.command == "_load_pic16")
      b.Op(Opcode("_load_pic16"), {V(5), V(c.key), V(c.placement), V(c.x), V(c.y), V(-2), R(0), V(0), test::Str(dir / c.file)});
    else
      b.Op(Opcode("_load_pic256"), {V(5), V(c.key), V(c.placement), V(c.x), V(c.y), V(-2), R(0), test::Str(dir / c.file)});
    testing::End(b);
    engine.Run(b.bytes());
    const Picture& p = Window(5).picture;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 24; ++x) {
        const int sx = x - c.at_x, sy = y - c.at_y;
        int want = 200;
        if (sx >= 0 && sx < 8 && sy >= 0 && sy < 2) {
          const int v = (sx + sy) % 16;
          if (!(c.keyed && v == 3)) want = v;
        }
        ASSERT_EQ(p.At(x, y)[0], want) << c.name << " at " << x << "," << y;
      }
    EXPECT_TRUE(engine.Boxes().empty()) << c.name;
  }
}

TEST(LoadPic, BitmapsThroughTheEightBitLoader) {
  std::vector<std::uint8_t> px(8 * 2);
  for (int i = 0; i < 16; ++i) px[i] = static_cast<std::uint8_t>(i * 3);
  std::uint8_t palette[1024] = {};
  for (int i = 0; i < 256; ++i) palette[i * 4] = static_cast<std::uint8_t>(i), palette[i * 4 + 2] = 7;
  test::TempFolder dir;
  dir.Write("a.bmp", EncodeSaveBmp({px.data(), 8, 2, 8, 8}, 0, 0, 8, 2, palette));
  std::vector<std::uint8_t> rgb(6 * 3, 9);
  dir.Write("b.bmp", EncodeSaveBmp({rgb.data(), 2, 3, 6, 24}, 0, 0, 2, 3, nullptr));

  {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("create_window"), {V(5), V(0), V(0), V(0), V(16), V(4), V(0), V(0)});
    // Key, placement and position are not used: the rows land at the top-left corner.
    b.Op(Opcode("_load_pic256"), {V(5), V(3), V(0), V(5), V(1), V(0), R(300), test::Str(dir / "a.bmp")});
    testing::End(b);
    engine.Run(b.bytes());
    const Picture& p = Window(5).picture;
    for (int i = 0; i < 16; ++i) ASSERT_EQ(p.At(i % 8, i / 8)[0], i * 3) << i;
    // The table entries as their bytes lie: blue in the low byte.
    EXPECT_EQ(script::GetVar(300 + 5), 5 | 7 << 16);
    EXPECT_TRUE(engine.Boxes().empty());
  }
  {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("create_window"), {V(5), V(0), V(0), V(0), V(16), V(4), V(0), V(0)});
    b.Op(Opcode("_load_pic256"), {V(5), V(-2), V(0), V(0), V(0), V(0), R(300), test::Str(dir / "b.bmp")});
    b.Op(Opcode("_get_window_bit"), {R(10), V(5)});  // not reached: the program stops
    testing::End(b);
    engine.Run(b.bytes());
    EXPECT_EQ(BoxesContaining(engine, ".bmp file が 8bit color 以外です").size(), 1u);
    EXPECT_EQ(script::GetVar(10), 0);
    EXPECT_TRUE(base::Quitting() || base::StopRequested());
  }
}

// A .pt1 file of the given type holding `bgr` (w x h).
std::vector<std::uint8_t> Pt1(int type, std::int32_t w, std::int32_t h, std::function<std::uint32_t(int, int)> f,
                              std::int32_t x = 0, std::int32_t y = 0, std::int64_t key = -1) {
  ColourImage c;
  c.width = w;
  c.height = h;
  c.x = x;
  c.y = y;
  c.key = key;
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      std::uint32_t v = f(xx, yy);  // 0x00RRGGBB
      c.bgr.insert(c.bgr.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v >> 16)});
    }
  EncodeResult e = EncodePt1(c, type);
  EXPECT_TRUE(e.ok) << e.error;
  return e.bytes;
}

std::uint32_t PixelRgb(int window, int x, int y) {
  const std::uint8_t* p = Window(window).picture.At(x, y);
  return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16;   // 0x00RRGGBB
}

TEST(Loadgrph, TrueColourPicturesIntoATwentyFourBitWindow) {
  test::TempFolder dir;
  dir.Write("grey.pt1", Pt1(1, 4, 2, [](int x, int) { return 0x010101u * static_cast<std::uint32_t>(40 + x); }));
  dir.Write("keyed.pt1", Pt1(2, 4, 2, [](int x, int y) { return x == 1 && y == 0 ? 0x00FF00u : 0x102030u + x; }, 3, 2, 0x00FF00));
  dir.Write("notbm.bmp", Pt1(0, 2, 2, [](int, int) { return 0x445566u; }));
  std::vector<std::uint8_t> wide(100 * 2 * 3, 0x77);
  dir.Write("wide.bmp", EncodeSaveBmp({wide.data(), 100, 2, 300, 24}, 0, 0, 100, 2, nullptr));
  struct Case {
    std::string_view name;
    std::string file;
    std::int32_t key, placement, x, y, mask;
    std::int32_t out_x, out_y, out_w, out_h;
    std::function<void(std::string_view)> check;
  };
  const Case cases[] = {
      {"grey, red channel only", "grey.pt1", -2, 0, 1, 1, 4, 1, 1, 4, 2, [](std::string_view n) {
         EXPECT_EQ(PixelRgb(6, 2, 1), 0x292211u) << n;   // red 41, green and blue as filled
       }},
      {"grey, all channels", "grey.pt1", -2, 0, 0, 0, 7, 0, 0, 4, 2, [](std::string_view n) {
         EXPECT_EQ(PixelRgb(6, 3, 1), 0x2B2B2Bu) << n;
       }},
      {"file key, file position plus operands", "keyed.pt1", -1, 1, 10, 1, 7, 13, 3, 4, 2, [](std::string_view n) {
         EXPECT_EQ(PixelRgb(6, 14, 3), 0x332211u) << n;  // the key pixel shows the fill
         EXPECT_EQ(PixelRgb(6, 13, 3), 0x102030u) << n;
         EXPECT_EQ(PixelRgb(6, 16, 4), 0x102033u) << n;
       }},
      {"a .bmp name without the signature is a .pt1", "notbm.bmp", -2, 0, 0, 0, 7, 0, 0, 2, 2,
       [](std::string_view n) { EXPECT_EQ(PixelRgb(6, 1, 1), 0x445566u) << n; }},
      // 100 pixels wide at x = 60 in a window 128 wide: 68 columns; the out-values give the
      // whole bitmap.
      {"bitmap cut at the right edge", "wide.bmp", -2, -1, 60, 5, 7, 60, 5, 100, 2, [](std::string_view n) {
         EXPECT_EQ(PixelRgb(6, 127, 6), 0x777777u) << n;
         EXPECT_EQ(PixelRgb(6, 59, 6), 0x332211u) << n;
       }},
  };
  for (const Case& c : cases) {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("create_window"), {V(6), V(0), V(0), V(0), V(128), V(8), V(0), V(0)});
    b.Op(Opcode("_change_window_bit"), {V(6), V(24)});
    b.Op(Opcode("_cls_rgb"), {V(0), V(0x112233), V(6), V(0), V(0), V(128), V(8)});
    b.Op(Opcode("loadgrph"), {V(6), V(c.key), V(c.placement), V(c.x), V(c.y), test::Str(dir / c.file), R(20), R(21),
                              R(22), R(23), V(c.mask)});
    testing::End(b);
    engine.Run(b.bytes());
    c.check(c.name);
    EXPECT_EQ(script::GetVar(20), c.out_x) << c.name;
    EXPECT_EQ(script::GetVar(21), c.out_y) << c.name;
    EXPECT_EQ(script::GetVar(22), c.out_w) << c.name;
    EXPECT_EQ(script::GetVar(23), c.out_h) << c.name;
    EXPECT_TRUE(engine.Boxes().empty()) << c.name;
  }
}

TEST(Loadgrph, ALoadedShownWindowIsPresented) {
  test::TempFolder dir;
  dir.Write("a.pt1", Pt1(0, 3, 3, [](int, int) { return 0xC08040u; }));
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("_change_window_bit"), {V(0), V(24)});
  // No optional operands; the name is expanded: $S0 is string variable 0, the folder.
  b.Op(Opcode("loadgrph"), {V(0), V(-2), V(0), V(2), V(2), test::Str("$S0a.pt1")});
  testing::End(b);
  const std::string folder = dir.path() + "/";
  std::copy(folder.begin(), folder.end(), script::StringVariable(0));
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.Boxes().empty());
  EXPECT_EQ(engine.FramePixel(0, 3, 3), 0x4080C0u);  // the frame's blue, green, red
  EXPECT_EQ(engine.FramePixel(0, 1, 1), 0u);
}

TEST(Loadgrph, PicturesItCannotDrawAreReported) {
  test::TempFolder dir;
  std::vector<std::uint8_t> v3 = Pt1(0, 2, 2, [](int, int) { return 0u; });
  v3[0] = 3;
  dir.Write("v3.pt1", v3);
  std::vector<std::uint8_t> px(4 * 2 * 3, 1);
  std::vector<std::uint8_t> rle = EncodeSaveBmp({px.data(), 4, 2, 12, 24}, 0, 0, 4, 2, nullptr);
  rle[30] = 1;
  dir.Write("rle.bmp", rle);
  std::vector<std::uint8_t> b16 = EncodeSaveBmp({px.data(), 4, 2, 12, 24}, 0, 0, 4, 2, nullptr);
  b16[28] = 16;
  dir.Write("b16.bmp", b16);
  dir.Write("a.gif", std::string("GIF89a"));
  dir.Write("ok.pt1", Pt1(0, 2, 2, [](int, int) { return 0x010203u; }));
  struct Case {
    std::string_view name;
    std::string file;
    int window;
    std::string_view message;
  };
  const Case cases[] = {
      {".pt1 type 3", "v3.pt1", 6, " の .pt1 version が違います"},
      {"compressed bitmap", "rle.bmp", 6, "が 圧縮されています"},
      {"16-bit bitmap", "b16.bmp", 6, " は1/4/8/24bit以外です。1/4/8/24bit以外のSPIはロードできません(命令:loadgrph)"},
      {"no plug-in takes it", "a.gif", 6, " をロードすることは出来ません(命令:loadgrph)"},
      {"true colour into an 8-bit window", "ok.pt1", 5, " をロードすることは出来ません(命令:loadgrph)"},
  };
  for (const Case& c : cases) {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("create_window"), {V(5), V(0), V(0), V(0), V(8), V(8), V(0), V(0)});
    b.Op(Opcode("create_window"), {V(6), V(0), V(0), V(0), V(8), V(8), V(0), V(0)});
    b.Op(Opcode("_change_window_bit"), {V(6), V(24)});
    b.Op(Opcode("loadgrph"), {V(c.window), V(-2), V(0), V(0), V(0), test::Str(dir / c.file)});
    b.Op(Opcode("_get_window_bit"), {R(10), V(6)});  // the script goes on
    testing::End(b);
    engine.Run(b.bytes());
    std::vector<std::string> boxes = BoxesContaining(engine, c.message);
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].rfind(dir / c.file, 0), 0u) << c.name << ": " << boxes[0];  // the name comes first
    EXPECT_EQ(script::GetVar(10), 24) << c.name;
    EXPECT_EQ(Window(c.window).picture.At(0, 0)[0], 0) << c.name;
  }
}

TEST(LoadPic, TwoFiftySixColoursThroughTheirOwnTableIntoTwentyFourBits) {
  IndexedImage im;
  im.width = 4;
  im.height = 1;
  im.colours = 3;
  im.pixels = {0, 1, 2, 1};
  const std::uint8_t table[12] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
  std::copy(table, table + 12, im.palette.begin());
  im.key = 2;
  im.x = 1;
  EncodeResult e = EncodePic256(im);
  ASSERT_TRUE(e.ok);
  test::TempFolder dir;
  dir.Write("a.pic", e.bytes);
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("create_window"), {V(6), V(0), V(0), V(0), V(8), V(2), V(0), V(0)});
  b.Op(Opcode("_change_window_bit"), {V(6), V(24)});
  b.Op(kCopyLibrary, {test::Dword(35), V(6), V(-1), V(1), V(2), V(1), test::Str(dir / "a.pic"), R(20), R(21), R(22), R(23)});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(PixelRgb(6, 3, 1), 0x1E140Au);   // entry 0 at x = 1 + 2
  EXPECT_EQ(PixelRgb(6, 4, 1), 0x3C3228u);
  EXPECT_EQ(PixelRgb(6, 5, 1), 0u);          // index 2 is the file's key
  EXPECT_EQ(script::GetVar(20), 3);
  EXPECT_EQ(script::GetVar(21), 1);
  EXPECT_EQ(script::GetVar(22), 4);
  EXPECT_EQ(script::GetVar(23), 1);
  EXPECT_EQ(Rgb(ScriptPalette() + 40), 0);   // the shared palette is not touched
}

TEST(Loadgrph, PluginsFromTheProgramFolder) {
  test::TempFolder dir;
  std::filesystem::copy_file(std::filesystem::path(KOBAL_BUILD_DIR) / "spi" / "ppm.spi", dir / "ppm.spi");
  std::string ppm = "P6 2 1 255\n";
  ppm += std::string("\x0A\x14\x1E\x28\x32\x3C", 6);
  dir.Write("a.ppm", ppm);
  GraphicsEngine engine;
  archive::SetProgramFolder(dir.path() + "/");
  test::ImageBuilder b;
  b.Op(Opcode("create_window"), {V(6), V(0), V(0), V(0), V(8), V(2), V(0), V(0)});
  b.Op(Opcode("_change_window_bit"), {V(6), V(24)});
  b.Op(kCopyLibrary, {test::Dword(36)});
  b.Op(Opcode("loadgrph"), {V(6), V(-2), V(0), V(1), V(1), test::Str(dir / "a.ppm")});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(SpiPluginsLoaded(), 1);
  EXPECT_EQ(PixelRgb(6, 1, 1), 0x0A141Eu);
  EXPECT_EQ(PixelRgb(6, 2, 1), 0x28323Cu);
  EXPECT_TRUE(engine.Boxes().empty());
  UnloadSpiPlugins();
}

}  // namespace
}  // namespace graphics

namespace graphics {
namespace {

constexpr std::uint16_t kSaveGrph = 0x0D0;

TEST(SaveGrph, WritesTheRectangleOfTheWindow) {
  for (int depth : {8, 24}) {
    test::TempFolder dir;
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("create_window"), {V(5), V(0), V(0), V(0), V(6), V(4), V(0), V(0)});
    b.Op(Opcode("_change_window_bit"), {V(5), V(depth)});
    b.Op(Opcode("_cls"), {V(0), V(3), V(5), V(0), V(0), V(6), V(4)});
    b.Op(Opcode("_cls"), {V(0), V(7), V(5), V(2), V(1), V(3), V(2)});
    b.Op(kSaveGrph, {test::Dword(0), V(5), V(1), V(1), V(3), V(2), test::Str(dir / "out.bmp"), R(30)});
    testing::End(b);
    script::SetVar(30, 5);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(30), 0) << depth;
    const test::Bytes file = dir.Read("out.bmp");
    const Picture& p = Window(5).picture;
    const std::vector<std::uint8_t> want =
        EncodeSaveBmp({p.pixels.data(), p.width, p.height, p.stride, p.depth}, 1, 1, 3, 2, ScriptPalette());
    EXPECT_EQ(file, want) << depth;
    // Header fields: size, pixel offset, width, height, bit count.
    ASSERT_GE(file.size(), 54u);
    const std::uint32_t size = file[2] | file[3] << 8 | file[4] << 16;
    EXPECT_EQ(size, file.size());
    EXPECT_EQ(file[10] | file[11] << 8, depth == 8 ? 1078 : 54);
    EXPECT_EQ(file[18], 3);
    EXPECT_EQ(file[22], 2);
    EXPECT_EQ(file[28], depth);
    DecodeResult d = DecodeBmp(file);
    ASSERT_TRUE(d.ok());
    // Column 1 of the window kept the first fill, columns 2 and 3 got the second.
    if (depth == 8) {
      EXPECT_EQ(d.picture.pixels, (std::vector<std::uint8_t>{3, 7, 7, 3, 7, 7}));
    }
    EXPECT_TRUE(engine.Boxes().empty());
  }
}

TEST(SaveGrph, FailuresGoToTheStatusVariableOrStopTheProgram) {
  test::TempFolder dir;
  const std::string nowhere = dir / "no/such/folder/out.bmp";
  {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(kSaveGrph, {test::Dword(0), V(0), V(0), V(0), V(4), V(4), test::Str(nowhere), R(30)});
    b.Op(Opcode("_get_window_bit"), {R(10), V(0)});
    testing::End(b);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(30), 1);
    EXPECT_EQ(script::GetVar(10), 8);  // the script went on
    EXPECT_TRUE(engine.Boxes().empty());
  }
  {
    GraphicsEngine engine({platform::box::kAnswerCancel});
    test::ImageBuilder b;
    b.Op(kSaveGrph, {test::Dword(0), V(0), V(0), V(0), V(4), V(4), test::Str(nowhere)});
    b.Op(Opcode("_get_window_bit"), {R(10), V(0)});
    testing::End(b);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(10), 0);  // stopped after the prompt
    EXPECT_FALSE(engine.Boxes().empty());
  }
  {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(kSaveGrph, {test::Dword(1), V(0), V(0), V(0), V(4), V(4), test::Str(dir / "x.bmp")});
    b.Op(Opcode("_get_window_bit"), {R(10), V(0)});
    testing::End(b);
    engine.Run(b.bytes());
    EXPECT_EQ(BoxesContaining(engine, "save grph:未定義命令です").size(), 1u);
    EXPECT_EQ(script::GetVar(10), 8);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
  }
}

}  // namespace
}  // namespace graphics
