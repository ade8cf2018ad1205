#include "archive/save_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/lzss.h"
#include "base/config.h"
#include "base/error.h"
#include "platform/text_codec.h"
#include "script/assembler.h"
#include "script/machine.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace archive {
namespace {

using test::Byte;
using test::Bytes;
using test::Str;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kSaveVars = 0x030, kLoadVars = 0x031, kSetGame2 = 0x086, kSaveGame2 = 0x087,
                        kFileLib = 0x0E3, kLet = 0x200, kEnd = 0x000;
constexpr std::uint8_t kSaveVarsEx = 28, kSaveGame2Ex = 29, kLoadVarsEx = 30, kLoadDataEx = 31, kSetGame3 = 34,
                       kSaveGame3 = 36, kSaveGame3Ex = 37;
constexpr std::size_t kImage = 4260 + 4 * 42000;  // the default saved-variable count

void PutLe32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Le32(const Bytes& in, std::size_t at) {
  return std::uint32_t{in[at]} | std::uint32_t{in[at + 1]} << 8 | std::uint32_t{in[at + 2]} << 16 |
         std::uint32_t{in[at + 3]} << 24;
}

// Variables 0-999, 1000-1999 and 2000.. with values that tell them apart, and a name buffer
// with bytes behind its NUL.
void FillState(std::int32_t round) {
  for (int i = 0; i < 1000; ++i) script::SetVar(i, round * 100000 + i);
  for (int i = 1100; i < 1110; ++i) script::SetVar(i, round);
  for (int i = 2000; i < 2000 + 42000; i += 997) script::SetVar(i, round * 100000 + i);
  script::SetVar(2000 + 41999, round);
  script::SetMainScriptName("LONGER_NAME.SO4");
  script::SetMainScriptName("TEST.SO4");  // "_NAME.SO4" stays behind the NUL
}

// The image of the running state, written here from the layout.
Bytes ReferenceImage() {
  Bytes out(kImage, 0);
  for (int i = 0; i < 1000; ++i) PutLe32(out, 4 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(script::GetVar(i)));
  for (int i = 0; i < 42000; ++i) {
    PutLe32(out, 4000 + 4 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(script::GetVar(2000 + i)));
  }
  std::memcpy(out.data() + 4000 + 4 * 42000, script::MainScriptBuffer().data(), 260);
  return out;
}

Bytes DataFile(std::uint8_t flag, const Bytes& body) {
  Bytes out(4 + body.size());
  out[1] = 0xFF;
  out[2] = 0x80;
  out[3] = flag;
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}

class SaveDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileLayer();
    ResetHostNames();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    archive::SetProgramFolder(platform::Utf8ToSjis(dir.path()) + "/");
    archive::SetInstallFolder(platform::Utf8ToSjis(dir.path()) + "/");
  }
  void TearDown() override {
    ResetFileLayer();
    archive::ResetFolders();
  }
  // The main script as a file, for the restart after a load.
  void WriteMainScript(const Bytes& image) { dir.Write("TEST.SO4", test::LiteralContainer(image)); }
  test::TempFolder dir;
};

TEST_F(SaveDataTest, FilesHoldTheLayoutByteForByte) {
  test::Engine engine;
  FillState(1);
  const Bytes state1 = ReferenceImage();
  test::ImageBuilder b;
  b.Op(kSetGame2)
      .Op(kFileLib, {Byte(kSetGame3), Value(254)})
      .Op(kLet, {VarRef(5), Value(-5)})  // after the snapshots: only the running state has it
      .Op(kSaveVars, {Str("RAW.DAT")})
      .Op(kFileLib, {Byte(kSaveVarsEx), Str("PLAIN.DAT"), Value(0)})
      .Op(kFileLib, {Byte(kSaveVarsEx), Str("PACKED.DAT"), Value(1)})
      .Op(kSaveGame2, {Str("SLOT0.DAT")})
      .Op(kFileLib, {Byte(kSaveGame2Ex), Str("SLOT0X.DAT"), Value(0)})
      .Op(kFileLib, {Byte(kSaveGame3), Value(254), Str("SLOT254.DAT")})
      .Op(kFileLib, {Byte(kSaveGame3Ex), Value(254), Str("SLOT254X.DAT"), Value(1)})
      .Op(kEnd);
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.Boxes().empty());
  const Bytes running = ReferenceImage();
  ASSERT_EQ(running.size(), 172260u);
  EXPECT_EQ(dir.Read("RAW.DAT"), running);
  EXPECT_EQ(dir.Read("PLAIN.DAT"), DataFile(0, running));
  EXPECT_EQ(dir.Read("SLOT0.DAT"), state1);
  EXPECT_EQ(dir.Read("SLOT0X.DAT"), DataFile(0, state1));
  EXPECT_EQ(dir.Read("SLOT254.DAT"), state1);
  // Compressed: flag 1, the container's whole length, then the image's length.
  for (const auto& [name, image] : {std::pair{"PACKED.DAT", running}, std::pair{"SLOT254X.DAT", state1}}) {
    const Bytes packed = dir.Read(name);
    ASSERT_GT(packed.size(), 12u) << name;
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), (Bytes{0x00, 0xFF, 0x80, 0x01})) << name;
    const Bytes container(packed.begin() + 4, packed.end());
    EXPECT_LT(container.size(), image.size() / 4) << name;
    EXPECT_EQ(Le32(container, 0), container.size()) << name;
    EXPECT_EQ(Le32(container, 4), image.size()) << name;
    Bytes decoded(image.size());
    EXPECT_TRUE(LzssDecode(container, decoded).complete) << name;
    EXPECT_EQ(decoded, image) << name;
  }
}

// Assembles a test script; an error fails the test.
Bytes Asm(const std::string& source) {
  const script::AsmResult r = script::Assemble(source, "test.kas");
  EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : script::FormatAsmError(r.errors[0]));
  return r.image;
}

// Each load puts the state back and starts the main script again; the script tells the
// rounds apart by a variable that no save holds (one of the extra range).
TEST_F(SaveDataTest, LoadsRestoreTheStateAndRestartTheMainScript) {
  struct Case {
    const char* what;
    const char* save;
    const char* load;
  };
  const Case cases[] = {
      {"raw file", "_save_vars \"S.DAT\"", "_load_vars \"S.DAT\""},
      {"data file", "_save_vars_ex \"S.DAT\", 0", "_load_vars_ex \"S.DAT\""},
      {"compressed data file", "_save_vars_ex \"S.DAT\", 1", "_load_vars_ex \"S.DAT\""},
      {"snapshot slot", "SetGame3 5", "_restore_game3 5"},
      {"slot 0 through a file", "SetGame2\n_save_game2 \"S.DAT\"", "_load_vars \"S.DAT\""},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    const Bytes image = Asm(std::string(
        "_add_in_place v[50000], 1\n"
        "_if v[50000] == 1\n"
        "  _let v[1], 11\n  _let v[2000], 21\n  _let v[43999], 41\n  _let v[1100], 31\n") +
        c.save + "\n"
        "  _let v[1], 0\n  _let v[2000], 0\n  _let v[43999], 0\n  _let v[1100], 32\n  _let v[44000], 51\n" +
        c.load + "\n"
        "  _let v[50001], -1\n"  // never reached: the load restarts the script
        "_endif\n"
        "_let v[50002], v[1]\n_let v[50003], v[2000]\n_let v[50004], v[43999]\n_let v[50005], v[1100]\n"
        "_let v[50006], v[44000]\n"
        "_restore_game3 5\n"  // every slot was emptied by the restart: nothing happens
        "_let v[50007], 1\n"
        "_end\n");
    WriteMainScript(image);
    engine.Run(image);
    EXPECT_TRUE(engine.Boxes().empty()) << c.what;
    EXPECT_EQ(script::GetVar(50000), 2) << c.what;
    EXPECT_EQ(script::GetVar(50001), 0) << c.what;
    const std::vector<std::int32_t> expected = {11, 21, 41, 32, 51, 1};
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(script::GetVar(50002 + static_cast<std::int64_t>(i)), expected[i]) << c.what << " " << i;
    }
    EXPECT_TRUE(SnapshotImage(5).empty()) << c.what;
  }
}

// A state file of another length loads what it holds: a short one leaves the rest of the
// state as it was (a game patched to save more variables still loads its old saves), a long
// one has its tail ignored; the name buffer is read no further than its 260 bytes.
TEST_F(SaveDataTest, StateFilesOfAnotherLengthAndUnterminatedNames) {
  const Bytes main = Asm("_let v[50000], 1\n_end\n");
  struct Case {
    const char* what;
    std::size_t size;           // of the file, filled with 0x01 bytes, then the name
    bool name;                  // the file's name buffer holds "TEST.SO4"
    std::int32_t var2000;       // expected afterwards
    std::int32_t var43999;
  };
  const Case cases[] = {
      {"short: only variables 0-999 and 2000", 4004, false, 0x01010101, 7},
      {"empty", 0, false, 7, 7},
      {"exact", kImage, true, 0x01010101, 0x01010101},
      {"long", kImage + 5000, true, 0x01010101, 0x01010101},
  };
  for (const Case& c : cases) {
    for (const bool data_file : {false, true}) {
      test::Engine engine;
      WriteMainScript(main);
      Bytes file(c.size, 0x01);
      if (c.name) {
        std::fill(file.begin() + 4000 + 4 * 42000, file.begin() + kImage, 0);
        std::memcpy(file.data() + 4000 + 4 * 42000, "TEST.SO4", 8);
      }
      dir.Write("S.DAT", data_file ? DataFile(0, file) : file);
      script::SetVar(2000, 7);
      script::SetVar(43999, 7);
      test::ImageBuilder b;
      if (data_file) b.Op(kFileLib, {Byte(kLoadVarsEx), Str("S.DAT")});
      else b.Op(kLoadVars, {Str("S.DAT")});
      b.Op(kEnd);
      engine.Run(b.bytes());
      const std::string what = std::string(c.what) + (data_file ? " data file" : " raw file");
      EXPECT_TRUE(engine.Boxes().empty()) << what;
      EXPECT_EQ(script::GetVar(50000), 1) << what << ": the main script ran again";
      EXPECT_EQ(script::GetVar(999), c.size >= 4000 ? 0x01010101 : 0) << what;
      EXPECT_EQ(script::GetVar(2000), c.var2000) << what;
      EXPECT_EQ(script::GetVar(43999), c.var43999) << what;
      EXPECT_EQ(script::MainScriptName(), "TEST.SO4") << what;
    }
  }
  // A buffer without a NUL: the name is its 260 bytes and nothing behind them.
  test::Engine engine;
  Bytes file(kImage + 16, 'A');
  std::fill(file.begin(), file.begin() + 4000 + 4 * 42000, 0);
  dir.Write("S.DAT", file);
  test::ImageBuilder b;
  b.Op(kLoadVars, {Str("S.DAT")}).Op(kEnd);
  engine.Run(b.bytes());
  EXPECT_EQ(script::MainScriptName(), std::string(260, 'A'));
  EXPECT_TRUE(base::StopRequested());
  ASSERT_FALSE(engine.BoxTexts().empty());
  EXPECT_EQ(engine.BoxTexts()[0].substr(0, 261), std::string(260, 'A') + " ");
}

TEST_F(SaveDataTest, BadDataFilesStopTheProgram) {
  const Bytes image(kImage, 0);
  Bytes damaged = DataFile(1, LzssCompress(image));
  damaged.resize(damaged.size() / 2);  // the stream ends early
  Bytes boasting = DataFile(1, LzssCompress(Bytes(16, 0)));
  PutLe32(boasting, 8, 0x7FFFFFFF);  // a decoded length no stream of its size can give
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> boxes;  // Cancel is the answer
  };
  const Case cases[] = {
      {"second byte 0xFE", [&] { Bytes f = DataFile(0, image); f[1] = 0xFE; return f; }(), {}},
      {"shorter than its header", Bytes{0x00, 0xFF, 0x80}, {}},
      {"compressed, too short an image", DataFile(1, LzssCompress(Bytes(100, 0))), {}},
      {"the stream ends early", damaged, {"S.DAT が読み込めません (TEST.SO4)"}},
      {"a decoded length beyond the stream", boasting, {"S.DAT が読み込めません (TEST.SO4)"}},
  };
  for (const Case& c : cases) {
    for (const std::uint8_t sub : {kLoadVarsEx, kLoadDataEx}) {
      test::Engine engine;
      dir.Write("S.DAT", c.file);
      script::SetVar(10, 5);
      test::ImageBuilder b;
      if (sub == kLoadVarsEx) b.Op(kFileLib, {Byte(sub), Str("S.DAT")});
      else b.Op(kFileLib, {Byte(sub), VarRef(100), Value(0), Value(0), Str("S.DAT")});
      b.Op(kLet, {VarRef(10), Value(6)}).Op(kEnd);
      engine.Run(b.bytes());
      if (sub == kLoadDataEx && std::string(c.what) == "compressed, too short an image") {
        EXPECT_EQ(script::GetVar(10), 6) << c.what << ": any length of data loads";
        continue;
      }
      EXPECT_TRUE(base::StopRequested()) << c.what;
      EXPECT_EQ(script::GetVar(10), 5) << c.what << ": ran on after the failure";
      EXPECT_EQ(engine.BoxTexts(), c.boxes) << c.what << " " << int{sub};
    }
  }
  test::Engine engine;
  test::ImageBuilder b;
  b.Op(kFileLib, {Byte(kLoadVarsEx), Str("NONE.DAT")}).Op(kEnd);
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"NONE.DAT が open できません (TEST.SO4)"});
}

TEST_F(SaveDataTest, LoadDataExReadsAPartOfTheBody) {
  Bytes body(64);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i + 1);
  struct Case {
    std::int32_t offset, limit;
    std::size_t first, count;  // the body's bytes expected at variable 100 on
  };
  const Case cases[] = {
      {0, 0, 0, 64}, {8, 4, 8, 4}, {0, 4, 0, 4}, {60, 0, 60, 4}, {64, 0, 0, 0}, {100, 8, 0, 0}, {0, 1000, 0, 64},
  };
  for (const std::uint8_t flag : {0, 1}) {
    dir.Write("D.DAT", DataFile(flag, flag ? LzssCompress(body) : body));
    for (const Case& c : cases) {
      test::Engine engine;
      for (int v = 100; v < 120; ++v) script::SetVar(v, -1);
      test::ImageBuilder b;
      b.Op(kFileLib, {Byte(kLoadDataEx), VarRef(100), Value(c.offset), Value(c.limit), Str("D.DAT")}).Op(kEnd);
      engine.Run(b.bytes());
      EXPECT_TRUE(engine.Boxes().empty());
      Bytes expected(80, 0xFF);
      std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(c.first), c.count, expected.begin());
      Bytes got(80);
      std::memcpy(got.data(), script::Variables().data() + 100, got.size());
      EXPECT_EQ(got, expected) << "flag " << int{flag} << " offset " << c.offset << " limit " << c.limit;
    }
  }
  // At the end of VariableMemory the body stops: nothing is written past it.
  test::Engine engine;
  dir.Write("D.DAT", DataFile(1, LzssCompress(Bytes(4096, 0x22))));
  const std::int64_t last = script::VariableCount() - 2;
  test::ImageBuilder b;
  b.Op(kFileLib, {Byte(kLoadDataEx), VarRef(static_cast<std::uint32_t>(last)), Value(0), Value(0), Str("D.DAT")}).Op(kEnd);
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(last + 1), 0x22222222);
}

TEST_F(SaveDataTest, SlotWritesAndStatusVariables) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::int32_t> results;  // v[10], v[11], ...
    std::vector<std::string> boxes;
    bool stops;
  };
  const Case cases[] = {
      {"an empty slot fails like a write",
       "_save_game2 \"A.DAT\", v[10]\n_save_game3 7, \"A.DAT\", v[11]\n_save_game3_ex 300, \"A.DAT\", 1, v[12]\n"
       "_save_game2_ex \"A.DAT\", 0, v[13]\n_end\n",
       {1, 1, 1, 1}, {}, false},
      {"a name that cannot be made, with status", "SetGame2\n_save_game2 \"NOFOLDER\\\\X.DAT\", v[10]\n_end\n", {1},
       {}, false},
      {"without status: the prompt, and Cancel stops", "SetGame2\n_save_game2 \"NOFOLDER\\\\X.DAT\"\n_let v[10], 5\n_end\n",
       {0}, {"NOFOLDER\\X.DAT が create できません (TEST.SO4)"}, true},
      {"an empty slot without status", "_save_game2 \"A.DAT\"\n_let v[10], 5\n_end\n", {0},
       {"A.DAT が書き込めません (TEST.SO4)"}, true},
      {"slots outside 0-254", "SetGame3 255\n_let v[10], 5\n_end\n", {0}, {"SetGame3に失敗しました (TEST.SO4)"}, true},
      {"restoring a slot outside 0-254 does nothing", "_restore_game3 -1\n_restore_game3 9\n_let v[10], 5\n_end\n", {5},
       {}, false},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(Asm(c.source));
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      EXPECT_EQ(script::GetVar(10 + static_cast<std::int64_t>(i)), c.results[i]) << c.what << " " << i;
    }
    EXPECT_EQ(engine.BoxTexts(), c.boxes) << c.what;
    EXPECT_EQ(base::StopRequested() && !c.boxes.empty(), c.stops) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "A.DAT")) << c.what;
  }
}

// Copies between VariableMemory and slot images address the image by the positions the
// variables would have: 1000 + i for variable i < 1000, the index itself from 2000 on.
TEST_F(SaveDataTest, SnapshotCopiesAddressTheSlotImages) {
  test::Engine engine;
  engine.Run(Asm(
      "_let v[5], 55\n_let v[6], 66\n_let v[2001], 21\n_let v[43999], 99\n"
      "SetGame2\n"
      "SetGame3 3\n"
      "_let v[5], 0\n_let v[2001], 0\n"
      "_vars_from_snapshot v[1005], v[100], 2\n"      // 55 66
      "_vars_from_snapshot_at 2001, 102, 1\n"         // 21
      "_vars_from_snapshot_at 43999, 103, 1\n"        // 99, the last saved variable
      "_vars_from_snapshot_at 44000, 104, 3\n"        // the name buffer's first word, then more of it
      "_vars_from_snapshot_at 999, 107, 1\n"          // below the image: 0
      "_let v[200], 7\n_let v[201], 8\n"
      "_vars_to_snapshot v[200], v[1000], 2, 1, 2\n"  // saved copies of variables 0 and 2
      "_vars_from_snapshot_at 1000, 110, 3\n"         // 7 ? 8
      "_snapshot_copy v[1000], v[2001], 1\n"
      "_vars_from_snapshot_at 2001, 113, 1\n"         // 7
      "_let v[300], 3\n_let v[301], 4\n"
      "_vars_from_slot v[3], v[1005], v[120], 1\n"    // slot 3's copy of variable 5: 55
      "_vars_to_slot_at v[3], 300, 1010, 2\n"
      "_slot_copy_at v[3], v[0], 1010, 1020, 2\n"     // slot 3 into slot 0
      "_vars_from_slot_at v[0], 1020, 121, 2\n"       // 3 4
      "_vars_from_slot_at v[9], 1020, 123, 1\n"       // an empty slot reads 0
      "_vars_to_slot_at v[9], 300, 1020, 1\n"         // and takes nothing
      "_vars_from_snapshot_at 1000, 130, -5\n"        // a count below 1 copies nothing
      "_end\n"));
  EXPECT_TRUE(engine.Boxes().empty());
  const std::vector<std::int32_t> expected = {55, 66, 21, 99, 0x54534554 /* "TEST" */, 0x344F532E /* ".SO4" */, 0, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(script::GetVar(100 + static_cast<std::int64_t>(i)), expected[i]) << "variable " << 100 + i;
  }
  EXPECT_EQ(script::GetVar(110), 7);
  EXPECT_EQ(script::GetVar(112), 8);
  EXPECT_EQ(script::GetVar(113), 7);
  EXPECT_EQ(script::GetVar(120), 55);
  EXPECT_EQ(script::GetVar(121), 3);
  EXPECT_EQ(script::GetVar(122), 4);
  EXPECT_EQ(script::GetVar(123), 0);
  EXPECT_EQ(script::GetVar(130), 0);
  EXPECT_TRUE(SnapshotImage(9).empty());
}

}  // namespace
}  // namespace archive
