#include "script/operators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/assembler.h"
#include "script/disassembler.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

// Every row's spelling assembles to its code and disassembles back, and the evaluator gives
// the row's result.
TEST(OperatorsTest, AssemblerDisassemblerAndEvaluatorReadTheSameRows) {
  test::Engine engine;
  SetVar(1, 12);
  SetVar(2, 5);
  for (const OperatorInfo& op : kOperators) {
    const std::string text = op.arity == Arity::Binary ? "v[1] " + std::string(op.spelling) + " v[2]"
                                                       : std::string(op.spelling) + "v[1]";
    std::vector<std::uint8_t> code;
    ASSERT_TRUE(CompileExpression(text, code)) << text;
    ASSERT_GE(code.size(), 2u) << text;
    EXPECT_EQ(code[code.size() - 2], op.code) << text;
    std::uint32_t used = 0;
    EXPECT_EQ(DisassembleExpression(code, used), text);
    EXPECT_EQ(used, code.size()) << text;
    if (op.fn) {
      const EvalResult r = Evaluate(code.data(), code.data() + code.size());
      EXPECT_EQ(r.value, op.fn(12, 5)) << text;
    }
  }
}

}  // namespace
}  // namespace script
