#include "script/arith.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/error.h"
#include "script/catalogue.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

using test::Bytes;
using test::Expr;
using test::ImageBuilder;
using test::Value;
using test::VarRef;

std::uint16_t Opcode(std::string_view name) {
  const CommandInfo* row = FindCommandByName(name);
  EXPECT_NE(row, nullptr) << name;
  EXPECT_NE(row ? row->fn : nullptr, nullptr) << name;
  return row ? row->opcode : 0xFFF;
}

// The last variable of the default VariableMemory (2000 + 42000 + 30096 entries).
constexpr std::int32_t kLastVar = 74095;

TEST(ArithTest, TwoOperandCommands) {
  struct Case {
    const char* name;
    std::int32_t a, b, expected;
  };
  const Case cases[] = {
      {"_add", INT_MAX, 1, INT_MIN},
      {"_sub", INT_MIN, 1, INT_MAX},
      {"_mul", 0x10000, 0x10001, 0x10000},
      {"_and", 0x0FF0, 0x00FF, 0x00F0},
      {"_or", 0x0F00, 0x00F0, 0x0FF0},
      {"_xor", 0x0FF0, 0x00FF, 0x0F0F},
      {"_div", -7, 2, -3},
      {"_div", 7, 0, 0},
      {"_div", 0, 5, 0},
      {"_div", INT_MIN, -1, INT_MIN},
      {"_mod", -7, 2, -1},
      {"_mod", 7, 0, 0},
      {"_mod", INT_MIN, -1, 0},
      {"_divu", -1, 2, 0x7FFFFFFF},
      {"_divu", 0, 0, 0},
      {"_divu", 9, 0, 0},
      {"_modu", -1, 10, 5},
      {"_modu", 0, 3, 0},
      {"_modu", 9, 0, 0},
      {"_shl", 1, 33, 2},
      {"_shr", -8, 1, 0x7FFFFFFC},
      {"_sar", -8, 1, -4},
      {"_sar", -8, 33, -4},
      {"_rol", static_cast<std::int32_t>(0x80000001u), 1, 3},
      {"_rol", 0x1234, 32, 0x1234},
      {"_ror", 1, 1, INT_MIN},
      {"_ror", 6, 33, 3},
      {"_bit_set", 0, 35, 8},
      {"_bit_clear", -1, 31, INT_MAX},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    ImageBuilder b;
    b.Op(Opcode(c.name), {VarRef(10), Value(c.a), Value(c.b)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.expected) << c.name << " " << c.a << ", " << c.b;
    EXPECT_TRUE(engine.Boxes().empty()) << c.name;
  }
}

TEST(ArithTest, OneOperandCommandsReadOnlyTheirOperand) {
  struct Case {
    const char* name;
    std::int32_t a, expected;
  };
  const Case cases[] = {
      {"_let", 42, 42},
      {"_let_not", 0, -1},
      {"_let_neg", 5, -5},
      {"_let_neg", INT_MIN, INT_MIN},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    ImageBuilder b;
    // The next instruction must run: the command may not read a second operand into it.
    b.Op(Opcode(c.name), {VarRef(10), Value(c.a)}).Op(Opcode("_let_const"), {VarRef(11), test::Dword(7)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.expected) << c.name;
    EXPECT_EQ(GetVar(11), 7) << c.name;
  }
}

TEST(ArithTest, InPlaceCommands) {
  struct Case {
    const char* name;
    std::int32_t start;
    bool has_operand;
    std::int32_t b, expected;
  };
  const Case cases[] = {
      {"_inc", INT_MAX, false, 0, INT_MIN},
      {"_dec", 0, false, 0, -1},
      {"_not_in_place", 0x0F, false, 0, ~0x0F},
      {"_neg_in_place", 3, false, 0, -3},
      {"_shl_in_place", 1, true, 33, 2},
      {"_shr_in_place", -8, true, 1, 0x7FFFFFFC},
      {"_sar_in_place", -8, true, 1, -4},
      {"_rol_in_place", static_cast<std::int32_t>(0x80000001u), true, 1, 3},
      {"_ror_in_place", 1, true, 1, INT_MIN},
      {"_and_in_place", 0x0FF0, true, 0x00FF, 0x00F0},
      {"_or_in_place", 0x0F00, true, 0x00F0, 0x0FF0},
      {"_xor_in_place", 0x0FF0, true, 0x00FF, 0x0F0F},
      {"_bit_set_in_place", 0, true, 32, 1},
      {"_bit_clear_in_place", 3, true, 33, 1},
      {"_add_in_place", 5, true, -7, -2},
      {"_sub_in_place", 5, true, 7, -2},
      {"_mul_in_place", -3, true, 7, -21},
      {"_divu_in_place", -1, true, 2, 0x7FFFFFFF},
      {"_divu_in_place", 5, true, 0, 0},
      {"_div_in_place", -7, true, 2, -3},
      {"_div_in_place", 0, true, 0, 0},
      {"_div_in_place", INT_MIN, true, -1, INT_MIN},
      {"_modu_in_place", -1, true, 10, 5},
      {"_mod_in_place", -7, true, 2, -1},
      {"_mod_in_place", 7, true, 0, 0},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    ImageBuilder b;
    b.Op(Opcode("_let_const"), {VarRef(10), test::Dword(static_cast<std::uint32_t>(c.start))});
    if (c.has_operand) {
      b.Op(Opcode(c.name), {VarRef(10), Value(c.b)});
    } else {
      b.Op(Opcode(c.name), {VarRef(10)});
    }
    b.Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.expected) << c.name << " " << c.start << ", " << c.b;
  }
}

TEST(ArithTest, SharedOpcodesBehaveAlike) {
  struct Case {
    std::uint16_t opcode;
    bool in_place;
    std::int32_t a, b, expected;
  };
  const Case cases[] = {
      {0x271, false, 1, 33, 2},   // _shl
      {0x20F, false, -3, 7, -21}, // _mul
      {0x272, true, 1, 33, 2},    // _shl_in_place
      {0x26C, true, -3, 7, -21},  // _mul_in_place
  };
  for (const Case& c : cases) {
    test::Engine engine;
    ImageBuilder b;
    if (c.in_place) {
      b.Op(Opcode("_let_const"), {VarRef(10), test::Dword(static_cast<std::uint32_t>(c.a))});
      b.Op(c.opcode, {VarRef(10), Value(c.b)});
    } else {
      b.Op(c.opcode, {VarRef(10), Value(c.a), Value(c.b)});
    }
    b.Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.expected) << std::hex << c.opcode;
  }
}

TEST(ArithTest, InPlaceReadsTheVariableAfterItsOperand) {
  // b assigns 5 to the variable itself: the sum uses the variable's new value.
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_let_const"), {VarRef(10), test::Dword(1)})
      .Op(Opcode("_add_in_place"), {VarRef(10), Expr().Var(10).Const(5).Code(155).End()})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 10);
}

TEST(ArithTest, DivmodGivesQuotientAndRemainder) {
  struct Case {
    std::int32_t a, b, q, r;
  };
  const Case cases[] = {
      {-7, 2, -3, -1}, {7, -2, -3, 1}, {0, 5, 0, 0}, {7, 0, 0, 0}, {INT_MIN, -1, INT_MIN, 0},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    SetVar(10, 99);
    SetVar(11, 99);
    ImageBuilder b;
    b.Op(Opcode("_divmod"), {VarRef(10), VarRef(11), Value(c.a), Value(c.b)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.q) << c.a << " / " << c.b;
    EXPECT_EQ(GetVar(11), c.r) << c.a << " % " << c.b;
  }
}

TEST(ArithTest, ArrayGetAndSetSumTheirTerms) {
  test::Engine engine;
  SetVar(0, 17);
  SetVar(103, 55);
  ImageBuilder b;
  b.Op(Opcode("_array_get"), {VarRef(10), Value(100), Value(3)})
      .Op(Opcode("_array_get"), {VarRef(11)})                        // no terms: variable 0
      .Op(Opcode("_array_set"), {Value(200), Value(-5), Value(9)})   // [195] := 9
      .Op(Opcode("_array_set"), {Value(300), Value(4), Value(1), Value(8)})  // [305] := 8
      .Op(Opcode("_array_set"), {Value(7)})                          // [0] := 7
      .Op(Opcode("_array_get"), {VarRef(12), Value(kLastVar), Value(1)})  // past the end reads 0
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 55);
  EXPECT_EQ(GetVar(11), 17);
  EXPECT_EQ(GetVar(195), 9);
  EXPECT_EQ(GetVar(305), 8);
  EXPECT_EQ(GetVar(0), 7);
  EXPECT_EQ(GetVar(12), 0);

  test::Engine empty;
  SetVar(0, 5);
  ImageBuilder e;
  e.Op(Opcode("_array_set")).Op(0x000);
  empty.Run(e.bytes());
  EXPECT_EQ(GetVar(0), 0);
}

TEST(ArithTest, SwapLetConstAndEval) {
  test::Engine engine;
  SetVar(20, 1);
  SetVar(21, 2);
  ImageBuilder b;
  b.Op(Opcode("_swap"), {VarRef(20), VarRef(21)})
      .Op(Opcode("_let_const"), {VarRef(22), test::Dword(0xFFFFFFFE)})
      .Op(Opcode("_eval"), {Expr().Var(23).Const(4).Code(155).End(), Expr().Var(24).Const(6).Code(155).End()})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(20), 2);
  EXPECT_EQ(GetVar(21), 1);
  EXPECT_EQ(GetVar(22), -2);
  EXPECT_EQ(GetVar(23), 4);
  EXPECT_EQ(GetVar(24), 6);
}

TEST(ArithTest, CompareSeqStopsAtTheFirstUnequalPair) {
  // A term that would assign 99 to variable 50: evaluated only if the comparison reaches it.
  const Bytes probe = Expr().Var(50).Const(99).Code(155).End();
  struct Case {
    const char* name;
    std::vector<Bytes> pairs;
    std::int32_t expected;
    bool probe_evaluated;
  };
  const Case cases[] = {
      {"greater", {Value(1), Value(1), Value(3), Value(2), probe, probe}, 1, false},
      {"less", {Value(1), Value(1), Value(-3), Value(2), probe, probe}, -1, false},
      {"all equal", {Value(1), Value(1), probe, Value(99)}, 0, true},
      {"none", {}, 0, false},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    SetVar(10, 1234);
    ImageBuilder b;
    Bytes operands = VarRef(10);
    for (const Bytes& p : c.pairs) operands.insert(operands.end(), p.begin(), p.end());
    b.Op(Opcode("_compare_seq"), {operands}).Op(Opcode("_let_const"), {VarRef(11), test::Dword(1)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.expected) << c.name;
    EXPECT_EQ(GetVar(50), c.probe_evaluated ? 99 : 0) << c.name;
    EXPECT_EQ(GetVar(11), 1) << c.name << ": the next instruction runs";
  }
}

TEST(ArithTest, ClearVarsTakesEitherOrderAndStopsAtTheEnd) {
  test::Engine engine;
  for (int i = 9; i <= 21; ++i) SetVar(i, 5);
  SetVar(kLastVar - 1, 5);
  SetVar(kLastVar, 5);
  ImageBuilder b;
  b.Op(Opcode("_clear_vars"), {VarRef(20), VarRef(10)})
      .Op(Opcode("_clear_vars_at"), {Value(kLastVar), Value(INT_MAX)})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(9), 5);
  for (int i = 10; i <= 20; ++i) EXPECT_EQ(GetVar(i), 0) << i;
  EXPECT_EQ(GetVar(21), 5);
  EXPECT_EQ(GetVar(kLastVar - 1), 5);
  EXPECT_EQ(GetVar(kLastVar), 0);
}

TEST(ArithTest, FillVarsWithOptionalValueAndStride) {
  struct Case {
    const char* name;
    std::vector<Bytes> operands;  // after the start operand
    std::vector<std::int32_t> expected;  // variables 100-109 afterwards (all start at 1)
  };
  const Case cases[] = {
      {"count only clears", {Value(3)}, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1}},
      {"value", {Value(2), Value(7)}, {7, 7, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"value and stride", {Value(3), Value(7), Value(3)}, {7, 1, 1, 7, 1, 1, 7, 1, 1, 1}},
      {"negative stride", {Value(3), Value(4), Value(-2)}, {1, 1, 1, 1, 1, 4, 1, 4, 1, 4}},
      {"count zero", {Value(0), Value(7)}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"count negative", {Value(-4), Value(7)}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"stride zero", {Value(5), Value(6), Value(0)}, {6, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (bool at_form : {false, true}) {
      test::Engine engine;
      for (int i = 100; i < 110; ++i) SetVar(i, 1);
      const std::int32_t start = c.name == std::string("negative stride") ? 109 : 100;
      Bytes operands = at_form ? Value(start) : VarRef(static_cast<std::uint32_t>(start));
      for (const Bytes& o : c.operands) operands.insert(operands.end(), o.begin(), o.end());
      ImageBuilder b;
      b.Op(Opcode(at_form ? "_fill_vars_at" : "_fill_vars"), {operands}).Op(0x000);
      engine.Run(b.bytes());
      for (int i = 0; i < 10; ++i) EXPECT_EQ(GetVar(100 + i), c.expected[static_cast<std::size_t>(i)]) << c.name << " " << i;
    }
  }
}

TEST(ArithTest, FillVarsNearTheEndWritesOnlyInside) {
  test::Engine engine;
  ImageBuilder b;
  // A run of two billion entries from near the end: two land inside, the rest nowhere.
  b.Op(Opcode("_fill_vars_at"), {Value(kLastVar - 1), Value(INT_MAX), Value(3)})
      .Op(Opcode("_fill_vars_at"), {Value(-5), Value(10), Value(4), Value(1)})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(kLastVar - 2), 0);
  EXPECT_EQ(GetVar(kLastVar - 1), 3);
  EXPECT_EQ(GetVar(kLastVar), 3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetVar(i), 4) << i;
  EXPECT_EQ(GetVar(5), 0);
}

TEST(ArithTest, CopyVarsRunsInIncreasingOrderWithStrides) {
  struct Case {
    const char* name;
    std::int32_t source, destination;
    std::vector<Bytes> rest;             // count and strides
    std::vector<std::int32_t> expected;  // variables 100-109 afterwards
  };
  // Variables 100-109 start as 10, 11, ..., 19.
  const Case cases[] = {
      {"plain", 100, 105, {Value(3)}, {10, 11, 12, 13, 14, 10, 11, 12, 18, 19}},
      {"overlap forward reads what it wrote", 100, 101, {Value(3)}, {10, 10, 10, 10, 14, 15, 16, 17, 18, 19}},
      {"overlap backward", 101, 100, {Value(3)}, {11, 12, 13, 13, 14, 15, 16, 17, 18, 19}},
      {"source stride is both strides", 100, 101, {Value(3), Value(2)}, {10, 10, 12, 12, 14, 14, 16, 17, 18, 19}},
      {"separate strides", 100, 106, {Value(2), Value(3), Value(2)}, {10, 11, 12, 13, 14, 15, 10, 17, 13, 19}},
      {"count zero", 100, 105, {Value(0)}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    for (bool at_form : {false, true}) {
      test::Engine engine;
      for (int i = 0; i < 10; ++i) SetVar(100 + i, 10 + i);
      Bytes operands = at_form ? Value(c.source) : VarRef(static_cast<std::uint32_t>(c.source));
      const Bytes dest = at_form ? Value(c.destination) : VarRef(static_cast<std::uint32_t>(c.destination));
      operands.insert(operands.end(), dest.begin(), dest.end());
      for (const Bytes& o : c.rest) operands.insert(operands.end(), o.begin(), o.end());
      ImageBuilder b;
      b.Op(Opcode(at_form ? "_copy_vars_at" : "_copy_vars"), {operands}).Op(0x000);
      engine.Run(b.bytes());
      for (int i = 0; i < 10; ++i) EXPECT_EQ(GetVar(100 + i), c.expected[static_cast<std::size_t>(i)]) << c.name << " " << i;
    }
  }
}

TEST(ArithTest, CopyVarsAcrossTheEndsOfMemory) {
  test::Engine engine;
  SetVar(kLastVar, 8);
  SetVar(0, 3);
  ImageBuilder b;
  // Sources past the end read 0; destinations past it are dropped.
  b.Op(Opcode("_copy_vars_at"), {Value(kLastVar), Value(10), Value(3)})
      .Op(Opcode("_copy_vars_at"), {Value(0), Value(kLastVar), Value(INT_MAX)})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 8);
  EXPECT_EQ(GetVar(11), 0);
  EXPECT_EQ(GetVar(12), 0);
  EXPECT_EQ(GetVar(kLastVar), 3);
}

TEST(ArithTest, RandomNumbersFollowTheGenerator) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_randomize"), {Value(1)}).Op(Opcode("_random"), {VarRef(10), Value(0), Value(32767)});
  for (int i = 0; i < 50; ++i) b.Op(Opcode("_random"), {VarRef(static_cast<std::uint32_t>(100 + i)), Value(10), Value(5)});
  b.Op(Opcode("_random"), {VarRef(11), Value(INT_MIN), Value(INT_MAX)}).Op(Opcode("_random"), {VarRef(12), Value(-4), Value(-4)});
  b.Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 41);
  bool saw_low = false, saw_high = false;
  for (int i = 0; i < 50; ++i) {
    const std::int32_t v = GetVar(100 + i);
    EXPECT_GE(v, 5);
    EXPECT_LE(v, 10);
    saw_low |= v == 5;
    saw_high |= v == 10;
  }
  EXPECT_TRUE(saw_low && saw_high);
  EXPECT_GE(GetVar(11), INT_MIN);
  EXPECT_LE(GetVar(11), INT_MIN + 32767);
  EXPECT_EQ(GetVar(12), -4);
}

TEST(ArithTest, GeneratorStartsAtOneAndRandomizeOnlySetsTheState) {
  test::Engine engine;
  ImageBuilder b;
  // Without _randomize the state is 1 at start; seed 1 later repeats the same first number.
  b.Op(Opcode("_random"), {VarRef(10), Value(0), Value(32767)})
      .Op(Opcode("_randomize"), {Value(1)})
      .Op(Opcode("_random"), {VarRef(11), Value(0), Value(32767)})
      .Op(Opcode("_randomize"), {Value(12345)})
      .Op(Opcode("_random"), {VarRef(12), Value(0), Value(32767)})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 41);
  EXPECT_EQ(GetVar(11), 41);
  // 12345 * 214013 + 2531011 = 2644521496 (mod 2^32); bits 16-30: 7584.
  EXPECT_EQ(GetVar(12), 7584);
}

TEST(ArithTest, PokeAndPeekAddressStringBytes) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_poke32"), {Value(3), Value(0), Value(0x11223344)})   // string 3 = variable 7192
      .Op(Opcode("_poke16"), {Value(3), Value(5), Value(0x7ABCD)})    // two bytes only
      .Op(Opcode("_poke24"), {Value(3), Value(8), Value(-1)})
      .Op(Opcode("_poke8"), {Value(3), Value(12), Value(0x1FE)})
      .Op(Opcode("_peek8"), {VarRef(10), Value(3), Value(12)})
      .Op(Opcode("_peek16"), {VarRef(11), Value(3), Value(5)})
      .Op(Opcode("_peek24"), {VarRef(12), Value(3), Value(8)})
      .Op(Opcode("_peek32"), {VarRef(13), Value(3), Value(0)})
      .Op(Opcode("_peek32"), {VarRef(14), Value(3), Value(2)})       // unaligned, across two
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(7192), 0x11223344);
  EXPECT_EQ(GetVar(7193), 0x00ABCD00);
  EXPECT_EQ(GetVar(7194), 0x00FFFFFF);
  EXPECT_EQ(GetVar(7195), 0xFE);
  EXPECT_EQ(GetVar(10), 0xFE);
  EXPECT_EQ(GetVar(11), 0xABCD);
  EXPECT_EQ(GetVar(12), 0xFFFFFF);
  EXPECT_EQ(GetVar(13), 0x11223344);
  EXPECT_EQ(GetVar(14), 0xCD001122);
}

TEST(ArithTest, StringBaseMovesAString) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_set_string_base"), {Value(5), VarRef(100)})
      .Op(Opcode("_get_string_base"), {VarRef(10), Value(5)})
      .Op(Opcode("_get_string_base"), {VarRef(11), Value(6)})
      .Op(Opcode("_poke8"), {Value(5), Value(0), Value(0x41)})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 100);
  EXPECT_EQ(GetVar(11), 7000 + 64 * 6);
  EXPECT_EQ(GetVar(100), 0x41);
  EXPECT_EQ(GetVar(7000 + 64 * 5), 0);
}

TEST(ArithTest, PutTextWritesFromItsOffset) {
  test::Engine engine;
  SetVar(7192, 0x44434241);      // "ABCD"
  SetVar(7193, 0x48474645);      // "EFGH"
  SetVar(7194, 0x4C4B4A49);      // "IJKL"
  ImageBuilder b;
  b.Op(Opcode("_put_text_z"), {Value(3), Value(4), test::Str("xy")})
      .Op(Opcode("_put_text"), {Value(3), Value(8), test::Str("pq")})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(7192), 0x44434241);  // bytes 0-3 untouched
  EXPECT_EQ(GetVar(7193), 0x48007978);  // "xy", 0, then H
  EXPECT_EQ(GetVar(7194), 0x4C4B7170);  // "pq" and no terminator
}

TEST(ArithTest, ByteWritesStopAtTheEndOfMemory) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_set_string_base"), {Value(5), VarRef(kLastVar)})
      .Op(Opcode("_poke32"), {Value(5), Value(2), Value(0x11223344)})
      .Op(Opcode("_put_text_z"), {Value(5), Value(-2), test::Str("abcdefghijkl")})
      .Op(Opcode("_peek32"), {VarRef(10), Value(5), Value(3)})
      .Op(Opcode("_poke32"), {Value(1024), Value(0), Value(-1)})      // not a string: nothing
      .Op(Opcode("_peek32"), {VarRef(11), Value(-1), Value(0)})
      .Op(0x000);
  engine.Run(b.bytes());
  // "ab" went into the variable before, "cdef" into the last one, the rest nowhere.
  EXPECT_EQ(GetVar(kLastVar), 0x66656463);
  EXPECT_EQ(GetVar(kLastVar - 1) >> 16 & 0xFFFF, 0x6261);
  EXPECT_EQ(GetVar(10), 0x66);
  EXPECT_EQ(GetVar(11), 0);
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST(ArithTest, MissingInlineConstantStopsWithAMessage) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_let_const"), {VarRef(10), test::Byte(1)});  // a dword cut short by the image end
  engine.Run(b.bytes());
  ASSERT_EQ(engine.BoxTexts().size(), 1u);
  EXPECT_EQ(engine.BoxTexts()[0], "スクリプトの命令が壊れています(0) (TEST.SO4)");
  EXPECT_TRUE(base::StopRequested());
}

}  // namespace
}  // namespace script
