#include "script/variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/script_builder.h"

namespace script {
namespace {

using test::Expr;

class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override { AllocateVariables(42000, 30096); }
  EvalResult Eval(const Expr& e) {
    const test::Bytes code = e.End();
    return Evaluate(code.data(), code.data() + code.size());
  }
};

TEST_F(VariablesTest, MemoryHasDefaultSizeAndSystemStartValues) {
  EXPECT_EQ(VariableCount(), 74096);
  EXPECT_EQ(GetVar(1000), 256);
  EXPECT_EQ(GetVar(1002), 0xFFFFFF);
  EXPECT_EQ(GetVar(1004), 8);
  EXPECT_EQ(GetVar(1012), 7);
  EXPECT_EQ(GetVar(1017), 255);
  EXPECT_EQ(GetVar(1020), 3);
  EXPECT_EQ(GetVar(1023), 0);
  EXPECT_EQ(GetVar(0), 0);
}

TEST_F(VariablesTest, OutOfRangeReadsGiveZeroAndWritesAreDropped) {
  SetVar(74096, 5);
  SetVar(-1, 5);
  EXPECT_EQ(GetVar(74096), 0);
  EXPECT_EQ(GetVar(-1), 0);
  SetVar(74095, 9);
  EXPECT_EQ(GetVar(74095), 9);
}

TEST_F(VariablesTest, StringVariablesOverlayTheArray) {
  EXPECT_EQ(StringStartIndex(3), 7192);
  StringVariable(3)[0] = 0x41;
  EXPECT_EQ(GetVar(7192) & 0xFF, 0x41);
  // Outside 0-1023 a scratch buffer keeps writes away from the array.
  char* scratch = StringVariable(1024);
  std::memset(scratch, 'x', kStringBytes);
  EXPECT_EQ(StringVariable(-1)[0], 0);
}

TEST_F(VariablesTest, StringsOutsideSmallMemoryUseScratch) {
  AllocateVariables(0, 0);  // 2000 entries: no string fits
  char* s = StringVariable(0);
  std::memset(s, 'x', kStringBytes);  // must not write outside the array
  EXPECT_EQ(VariableCount(), 2000);
}

TEST_F(VariablesTest, MovedStringsKeepTheirBufferInsideTheArray) {
  SetStringStartIndex(4, 100);
  EXPECT_EQ(StringStartIndex(4), 100);
  StringVariable(4)[1] = 0x42;
  EXPECT_EQ(GetVar(100), 0x4200);
  // A buffer that would run past the end, or start before the array, is the scratch buffer.
  for (std::int32_t start : {74096 - 63, -1}) {
    SetStringStartIndex(4, start);
    std::memset(StringVariable(4), 'x', kStringBytes);
    EXPECT_EQ(GetVar(74095), 0) << start;
  }
  SetStringStartIndex(1024, 5);  // not a string: ignored
  EXPECT_EQ(StringStartIndex(1024), 7000 + 64 * 1024);
  // A new VariableMemory builds the table again.
  AllocateVariables(42000, 30096);
  EXPECT_EQ(StringStartIndex(4), 7000 + 64 * 4);
}

struct EvalCase {
  const char* name;
  Expr expr;
  std::int32_t value;
  std::int32_t index;
};

TEST_F(VariablesTest, Codes) {
  SetVar(10, 77);
  SetVar(11, 10);
  const EvalCase cases[] = {
      {"empty", Expr(), 0, 0},
      {"constant", Expr().Const(-5), -5, -1},
      {"variable", Expr().Var(10), 77, 10},
      {"untag", Expr().Var(10).Code(130), 77, -1},
      {"negate", Expr().Const(4).Code(131), -4, -1},
      {"negate min", Expr().Const(INT32_MIN).Code(131), INT32_MIN, -1},
      {"not", Expr().Const(0).Code(132), -1, -1},
      {"logical not", Expr().Const(7).Code(133), 0, -1},
      {"address of", Expr().Var(10).Code(134), 10, -1},
      {"address then indirection", Expr().Var(10).Code(134).Code(135), 77, 10},
      {"indirection", Expr().Var(11).Code(135), 77, 10},
      {"multiply wraps", Expr().Const(0x10000).Const(0x10000).Code(136), 0, -1},
      {"divide", Expr().Const(5).Const(3).Code(137), 1, -1},
      {"divide negative", Expr().Const(-5).Const(3).Code(137), -1, -1},
      {"remainder negative", Expr().Const(-5).Const(3).Code(138), -2, -1},
      {"divide by zero", Expr().Const(5).Const(0).Code(137), 0, -1},
      {"remainder by zero", Expr().Const(5).Const(0).Code(138), 0, -1},
      {"min divided by -1", Expr().Const(INT32_MIN).Const(-1).Code(137), 0, -1},
      {"min remainder -1", Expr().Const(INT32_MIN).Const(-1).Code(138), 0, -1},
      {"add wraps", Expr().Const(INT32_MAX).Const(1).Code(139), INT32_MIN, -1},
      {"subtract", Expr().Const(3).Const(5).Code(140), -2, -1},
      {"shift left mod 32", Expr().Const(1).Const(33).Code(141), 2, -1},
      {"shift right arithmetic", Expr().Const(-8).Const(1).Code(142), -4, -1},
      {"ge", Expr().Const(3).Const(3).Code(143), 1, -1},
      {"gt", Expr().Const(3).Const(3).Code(144), 0, -1},
      {"le", Expr().Const(-1).Const(0).Code(145), 1, -1},
      {"lt", Expr().Const(0).Const(-1).Code(146), 0, -1},
      {"eq", Expr().Const(4).Const(4).Code(147), 1, -1},
      {"ne", Expr().Const(4).Const(4).Code(148), 0, -1},
      {"and", Expr().Const(12).Const(10).Code(149), 8, -1},
      {"xor", Expr().Const(12).Const(10).Code(150), 6, -1},
      {"or", Expr().Const(12).Const(10).Code(151), 14, -1},
      {"logical and", Expr().Const(0).Const(7).Code(152), 0, -1},
      {"logical and both", Expr().Const(-3).Const(7).Code(152), 1, -1},
      {"logical or", Expr().Const(0).Const(7).Code(153), 1, -1},
      {"unknown codes skipped", Expr().Code(200).Const(6).Code(154).Code(3), 6, -1},
  };
  for (const EvalCase& c : cases) {
    const EvalResult r = Eval(c.expr);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.index, c.index) << c.name;
  }
}

TEST_F(VariablesTest, AssignmentStoresAndChains) {
  // v20 := v21 := 9
  const EvalResult r = Eval(Expr().Var(20).Var(21).Const(9).Code(155).Code(155));
  EXPECT_EQ(r.value, 9);
  EXPECT_EQ(r.index, -1);
  EXPECT_EQ(GetVar(20), 9);
  EXPECT_EQ(GetVar(21), 9);
  // A store through a non-variable or outside the memory is dropped.
  Eval(Expr().Const(5).Const(1).Code(155));
  Eval(Expr().Var(900000).Const(1).Code(155));
  EXPECT_EQ(GetVar(5), 0);
}

TEST_F(VariablesTest, MalformedExpressionsAreRejected) {
  const test::Bytes unterminated = {1, 5, 0, 0, 0};
  EXPECT_FALSE(Evaluate(unterminated.data(), unterminated.data() + unterminated.size()).ok);
  const test::Bytes short_operand = {2, 1, 0};
  EXPECT_FALSE(Evaluate(short_operand.data(), short_operand.data() + short_operand.size()).ok);
  const test::Bytes operator_on_empty = {139, 0};
  EXPECT_FALSE(Evaluate(operator_on_empty.data(), operator_on_empty.data() + operator_on_empty.size()).ok);
  Expr deep;
  for (int i = 0; i < 1024; ++i) deep.Const(i);
  EXPECT_FALSE(Eval(deep).ok);
  Expr deepest;
  for (int i = 0; i < 1023; ++i) deepest.Const(i);
  const EvalResult r = Eval(deepest);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, 1022);
}

}  // namespace
}  // namespace script

namespace script {
namespace {

// Random byte code, well formed or not, decoded and run both ways: the decoded form must give
// the plain reading's value, index, length and variable writes, and be refused exactly where
// the plain reading reports a malformed expression.
TEST_F(VariablesTest, DecodedExpressionsMatchThePlainReading) {
  std::mt19937 random(5);
  const auto pick = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  // Codes that mean something, and a few that are skipped.
  const std::uint8_t codes[] = {1,   2,   130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142,
                                143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 155, 3,   154, 200};
  const std::int32_t operands[] = {0, 1, 2, 3, 7, 15, -1, 31, 32, INT32_MIN, INT32_MAX, 74095, 74096, 1000};
  std::vector<std::int32_t> before;
  int decoded_count = 0;
  for (int round = 0; round < 2000; ++round) {
    test::Bytes code;
    const std::uint32_t length = 1 + pick(12);
    for (std::uint32_t i = 0; i < length; ++i) {
      // Pushes half the time, so that most operators find their operands.
      const std::uint8_t c = pick(2) == 0 ? static_cast<std::uint8_t>(1 + pick(2)) : codes[pick(std::size(codes))];
      code.push_back(c);
      if (c == 1 || c == 2) {
        const auto v = static_cast<std::uint32_t>(operands[pick(std::size(operands))]);
        for (int b = 0; b < 4; ++b) code.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
      }
    }
    if (pick(8) != 0) code.push_back(0);  // now and then an expression that runs off its end
    for (int v = 0; v < 16; ++v) SetVar(v, static_cast<std::int32_t>(pick(40)) - 8);
    before.assign(Variables().begin(), Variables().end());
    const EvalResult plain = Evaluate(code.data(), code.data() + code.size());
    const std::vector<std::int32_t> after(Variables().begin(), Variables().end());
    std::copy(before.begin(), before.end(), Variables().begin());
    std::vector<ExprStep> pool = {{1, 99}};  // steps of another expression stay where they are
    DecodedExpr decoded;
    const bool ok = DecodeExpression(code.data(), code.data() + code.size(), pool, decoded);
    ASSERT_EQ(ok, plain.ok) << round;
    if (!ok) {
      EXPECT_EQ(pool.size(), 1u) << round;
      continue;
    }
    ++decoded_count;
    const ExprValue value = EvaluateDecoded(decoded, pool.data());
    EXPECT_EQ(value.value, plain.value) << round;
    EXPECT_EQ(value.index, plain.index) << round;
    EXPECT_EQ(decoded.used, plain.used) << round;
    EXPECT_TRUE(std::equal(after.begin(), after.end(), Variables().begin())) << round;
    std::copy(before.begin(), before.end(), Variables().begin());
    EXPECT_EQ(DecodedValue(decoded, pool.data()), plain.value) << round;
    std::copy(before.begin(), before.end(), Variables().begin());
    EXPECT_EQ(DecodedIndex(decoded, pool.data()), plain.index) << round;
    EXPECT_EQ(pool[0].operand, 99) << round;
  }
  EXPECT_GT(decoded_count, 500);  // the rounds mostly test well-formed code
}

}  // namespace
}  // namespace script
