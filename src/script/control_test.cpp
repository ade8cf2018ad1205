#include "script/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "script/machine.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

using test::Bytes;
using test::Dword;
using test::Expr;
using test::ImageBuilder;
using test::Value;

constexpr std::uint16_t kEnd = 0x001, kGoto = 0x21A, kSwitch = 0x21D, kEndSwitch = 0x21E,
                        kCase = 0x21F, kDefault = 0x220, kBreak = 0x221, kWhile = 0x222,
                        kWhile2 = 0x223, kEndWhile = 0x224, kDo = 0x225, kLoop = 0x226,
                        kLoop2 = 0x227, kIf = 0x228, kIf2 = 0x229, kElse = 0x22A, kElseIf = 0x22B,
                        kElseIf2 = 0x22C, kEndIf = 0x22D, kFor = 0x22E, kEndFor = 0x22F,
                        kGotoValue = 0x240, kOnGoto = 0x242, kLabel = 0x245, kFindLabel = 0x246,
                        kGotoIf = 0x24E, kGotoUnless = 0x24F;

constexpr std::uint32_t kTrace = 100;  // the variable the test programs record their path in

// Statements are _label instructions: their number is evaluated, so an assignment inside it
// runs and nothing else happens.
Bytes Tr(std::int32_t digit) {  // trace := trace * 10 + digit
  return Expr().Var(kTrace).Var(kTrace).Const(10).Code(136).Const(digit).Code(139).Code(155).End();
}
Bytes TrVar(std::uint32_t v) {  // trace := trace * 100 + v
  return Expr().Var(kTrace).Var(kTrace).Const(100).Code(136).Var(v).Code(139).Code(155).End();
}
Bytes Inc(std::uint32_t v) { return Expr().Var(v).Var(v).Const(1).Code(139).Code(155).End(); }
Bytes Set(std::uint32_t v, std::int32_t value) { return Expr().Var(v).Const(value).Code(155).End(); }
Bytes Less(std::uint32_t v, std::int32_t c) { return Expr().Var(v).Const(c).Code(146).End(); }
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
Bytes True() { return Value(1); }
Bytes False() { return Value(0); }

std::uint32_t AreaDword(std::uint32_t offset) {
  const std::uint8_t* p = LevelImage(0)->data() + offset;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

struct TraceCase {
  const char* name;
  Bytes image;
  std::int32_t trace;
};

void RunTraceCases(const std::vector<TraceCase>& cases) {
  for (const TraceCase& c : cases) {
    test::Engine engine;
    engine.Run(c.image);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(GetVar(kTrace), c.trace) << c.name;
  }
}

TEST(ControlTest, IfElseIfElse) {
  auto b = [] { return ImageBuilder(); };
  std::vector<TraceCase> cases;
  cases.push_back({"true runs the first branch",
                   b().Op(kIf, {True()}).Op(kLabel, {Tr(1)}).Op(kElse).Op(kLabel, {Tr(2)}).Op(kEndIf)
                       .Op(kLabel, {Tr(3)}).Op(kEnd).bytes(), 13});
  cases.push_back({"false runs the else branch",
                   b().Op(kIf, {False()}).Op(kLabel, {Tr(1)}).Op(kElse).Op(kLabel, {Tr(2)}).Op(kEndIf)
                       .Op(kLabel, {Tr(3)}).Op(kEnd).bytes(), 23});
  cases.push_back({"false without else skips to endif",
                   b().Op(kIf2, {False()}).Op(kLabel, {Tr(1)}).Op(kEndIf).Op(kLabel, {Tr(3)}).Op(kEnd).bytes(), 3});
  cases.push_back({"first true elseif wins",
                   b().Op(kIf, {False()}).Op(kLabel, {Tr(1)}).Op(kElseIf, {False()}).Op(kLabel, {Tr(2)})
                       .Op(kElseIf2, {True()}).Op(kLabel, {Tr(3)}).Op(kElseIf, {True()}).Op(kLabel, {Tr(4)})
                       .Op(kElse).Op(kLabel, {Tr(5)}).Op(kEndIf).Op(kLabel, {Tr(6)}).Op(kEnd).bytes(), 36});
  cases.push_back({"no elseif holds: else",
                   b().Op(kIf, {False()}).Op(kLabel, {Tr(1)}).Op(kElseIf, {False()}).Op(kLabel, {Tr(2)})
                       .Op(kElse).Op(kLabel, {Tr(5)}).Op(kEndIf).Op(kEnd).bytes(), 5});
  cases.push_back({"nested branches of a skipped block are not ours",
                   b().Op(kIf, {False()})
                       .Op(kIf, {True()}).Op(kLabel, {Tr(1)}).Op(kElseIf, {True()}).Op(kElse).Op(kLabel, {Tr(2)}).Op(kEndIf)
                       .Op(kElse).Op(kLabel, {Tr(3)}).Op(kEndIf).Op(kLabel, {Tr(4)}).Op(kEnd).bytes(), 34});
  cases.push_back({"a taken branch skips nested blocks of the others",
                   b().Op(kIf, {True()}).Op(kLabel, {Tr(1)})
                       .Op(kElse).Op(kIf, {True()}).Op(kLabel, {Tr(2)}).Op(kEndIf).Op(kLabel, {Tr(3)}).Op(kEndIf)
                       .Op(kLabel, {Tr(4)}).Op(kEnd).bytes(), 14});
  cases.push_back({"an elseif branch runs to endif",
                   b().Op(kIf, {False()}).Op(kElseIf, {True()}).Op(kLabel, {Tr(2)}).Op(kElseIf, {True()})
                       .Op(kLabel, {Tr(3)}).Op(kElse).Op(kLabel, {Tr(4)}).Op(kEndIf).Op(kEnd).bytes(), 2});
  RunTraceCases(cases);
}

TEST(ControlTest, ElseIfConditionIsEvaluatedOnceWhenTheBranchBeforeRan) {
  // The condition is evaluated and dropped: its assignment takes effect, its value does not.
  const Bytes assign_seven = Expr().Var(7).Const(7).Code(155).End();
  ImageBuilder b;
  b.Op(kIf, {True()}).Op(kLabel, {Tr(1)}).Op(kElseIf, {assign_seven}).Op(kLabel, {Tr(2)}).Op(kEndIf)
      .Op(kLabel, {Inc(7)}).Op(kEnd);
  test::Engine engine;
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(kTrace), 1);
  EXPECT_EQ(GetVar(7), 8);
}

TEST(ControlTest, Loops) {
  auto b = [] { return ImageBuilder(); };
  std::vector<TraceCase> cases;
  cases.push_back({"while counts to three",
                   b().Op(kWhile, {Less(1, 3)}).Op(kLabel, {Inc(1)}).Op(kLabel, {TrVar(1)}).Op(kEndWhile, {Zeros(4)})
                       .Op(kEnd).bytes(), 10203});
  cases.push_back({"while false never runs",
                   b().Op(kWhile2, {False()}).Op(kLabel, {Tr(1)}).Op(kEndWhile, {Zeros(4)}).Op(kLabel, {Tr(2)})
                       .Op(kEnd).bytes(), 2});
  cases.push_back({"do runs once before the test",
                   b().Op(kDo).Op(kLabel, {Tr(1)}).Op(kLoop, {Zeros(4), False()}).Op(kLabel, {Tr(2)}).Op(kEnd).bytes(), 12});
  cases.push_back({"do loops while true",
                   b().Op(kDo).Op(kLabel, {Inc(1)}).Op(kLabel, {TrVar(1)}).Op(kLoop2, {Zeros(4), Less(1, 3)})
                       .Op(kEnd).bytes(), 10203});
  cases.push_back({"for 1 to 3",
                   b().Op(kFor, {test::VarRef(1), Value(1), Value(3), Value(1)}).Op(kLabel, {TrVar(1)})
                       .Op(kEndFor, {Zeros(16)}).Op(kLabel, {TrVar(1)}).Op(kEnd).bytes(), 1020303});
  cases.push_back({"for 5 to 1 does not run and keeps 5",
                   b().Op(kFor, {test::VarRef(1), Value(5), Value(1), Value(1)}).Op(kLabel, {Tr(9)})
                       .Op(kEndFor, {Zeros(16)}).Op(kLabel, {TrVar(1)}).Op(kEnd).bytes(), 5});
  cases.push_back({"for 10 to 5 step -2 runs 10, 8, 6 and keeps 6",
                   b().Op(kFor, {test::VarRef(1), Value(10), Value(5), Value(-2)}).Op(kLabel, {TrVar(1)})
                       .Op(kEndFor, {Zeros(16)}).Op(kLabel, {TrVar(1)}).Op(kEnd).bytes(), 10080606});
  cases.push_back({"end and step are those of the start",
                   b().Op(kLabel, {Set(2, 2)})
                       .Op(kFor, {test::VarRef(1), Value(1), Expr().Var(2).End(), Expr().Var(2).Const(1).Code(140).End()})
                       .Op(kLabel, {Set(2, 9)}).Op(kLabel, {TrVar(1)}).Op(kEndFor, {Zeros(16)}).Op(kEnd).bytes(), 102});
  cases.push_back({"nested for loops",
                   b().Op(kFor, {test::VarRef(1), Value(1), Value(2), Value(1)})
                       .Op(kFor, {test::VarRef(2), Value(1), Value(3), Value(1)}).Op(kLabel, {Tr(1)})
                       .Op(kEndFor, {Zeros(16)}).Op(kLabel, {Tr(2)}).Op(kEndFor, {Zeros(16)}).Op(kEnd).bytes(), 11121112});
  cases.push_back({"break inside if inside while leaves the while",
                   b().Op(kWhile, {True()}).Op(kLabel, {Inc(1)}).Op(kIf, {Expr().Var(1).Const(2).Code(147).End()})
                       .Op(kBreak).Op(kEndIf).Op(kLabel, {Tr(1)}).Op(kEndWhile, {Zeros(4)}).Op(kLabel, {TrVar(1)})
                       .Op(kEnd).bytes(), 102});
  cases.push_back({"break leaves the innermost loop only, keeping the variable",
                   b().Op(kFor, {test::VarRef(1), Value(1), Value(2), Value(1)})
                       .Op(kDo).Op(kBreak).Op(kLoop, {Zeros(4), True()}).Op(kLabel, {TrVar(1)})
                       .Op(kEndFor, {Zeros(16)}).Op(kEnd).bytes(), 102});
  cases.push_back({"break in a for keeps the variable's value",
                   b().Op(kFor, {test::VarRef(1), Value(1), Value(9), Value(1)})
                       .Op(kIf, {Expr().Var(1).Const(4).Code(147).End()}).Op(kBreak).Op(kEndIf)
                       .Op(kEndFor, {Zeros(16)}).Op(kLabel, {TrVar(1)}).Op(kEnd).bytes(), 4});
  RunTraceCases(cases);
}

TEST(ControlTest, Switch) {
  // switch (v1) { case 1: T1 break; case 2: T2 (falls through); case 3: T3 break;
  //               default: T4 } T5, run for v1 = 1..4.
  auto program = [](std::int32_t value, bool default_first) {
    ImageBuilder b;
    b.Op(kSwitch, {Value(value)});
    if (default_first) b.Op(kDefault).Op(kLabel, {Tr(4)});
    b.Op(kCase, {Value(1)}).Op(kLabel, {Tr(1)}).Op(kBreak)
        .Op(kCase, {Value(2)}).Op(kLabel, {Tr(2)})
        .Op(kCase, {Value(3)}).Op(kLabel, {Tr(3)}).Op(kBreak);
    if (!default_first) b.Op(kDefault).Op(kLabel, {Tr(4)});
    b.Op(kEndSwitch, {Zeros(5)}).Op(kLabel, {Tr(5)}).Op(kEnd);
    return b.bytes();
  };
  ImageBuilder no_match;
  no_match.Op(kSwitch, {Value(7)}).Op(kCase, {Value(1)}).Op(kLabel, {Tr(1)}).Op(kCase, {Value(2)})
      .Op(kLabel, {Tr(2)}).Op(kEndSwitch, {Zeros(5)}).Op(kLabel, {Tr(5)}).Op(kEnd);
  ImageBuilder nested;
  nested.Op(kSwitch, {Value(2)}).Op(kCase, {Value(1)}).Op(kLabel, {Tr(1)})
      .Op(kSwitch, {Value(1)}).Op(kCase, {Value(1)}).Op(kLabel, {Tr(7)}).Op(kEndSwitch, {Zeros(5)})
      .Op(kCase, {Value(2)}).Op(kLabel, {Tr(2)})
      .Op(kSwitch, {Value(3)}).Op(kCase, {Value(3)}).Op(kLabel, {Tr(8)}).Op(kBreak).Op(kDefault).Op(kLabel, {Tr(9)})
      .Op(kEndSwitch, {Zeros(5)}).Op(kLabel, {Tr(3)})
      .Op(kEndSwitch, {Zeros(5)}).Op(kLabel, {Tr(5)}).Op(kEnd);
  RunTraceCases({
      {"case 1 with break", program(1, false), 15},
      {"case 2 falls through into case 3", program(2, false), 235},
      {"case 3", program(3, false), 35},
      {"no case: the default", program(4, false), 45},
      {"a default before the matching case is taken and falls through", program(3, true), 415},
      {"no match and no default", no_match.bytes(), 5},
      {"nested switches keep their own state", nested.bytes(), 2835},
  });
}

TEST(ControlTest, SwitchAreaHoldsValueAndStateWhileRunning) {
  ImageBuilder b;
  b.Op(kSwitch, {Value(-5)}).Op(kCase, {Value(-5)});
  const std::uint32_t probe = b.Here();
  b.Op(0x1000);  // a data instruction to stop at
  b.Op(kEndSwitch, {Zeros(5)});
  const std::uint32_t area = b.Here() - 5;
  b.Op(kEnd);
  test::Engine engine;
  SetLevelImage(0, MakeImage(b.bytes().data(), b.bytes().size()));
  SetIp(0);
  RunInstruction(&cmd::_switch);
  EXPECT_EQ(AreaDword(area), static_cast<std::uint32_t>(-5));
  EXPECT_EQ(LevelImage(0)->data()[area + 4], 1);
  RunInstruction(&cmd::_case);
  EXPECT_EQ(Ip(), probe);
  EXPECT_EQ(LevelImage(0)->data()[area + 4], 2);
  SetIp(area - 4);
  RunInstruction(&cmd::_endswitch);
  EXPECT_EQ(AreaDword(area), 0u);
  EXPECT_EQ(LevelImage(0)->data()[area + 4], 0);
  EXPECT_EQ(Ip(), area + 5);
}

TEST(ControlTest, LoopAreasAreFilledAndReusedOnTheSecondPass) {
  // Two passes over the same loops (a _goto back with other bounds): every area is written
  // afresh by its opening instruction, and the second pass runs with the new values.
  ImageBuilder b;
  b.Op(kLabel, {Set(5, 2)});
  const std::uint32_t top = b.Here();
  const std::uint32_t while_at = b.Here();
  b.Op(kWhile, {Less(1, 2)}).Op(kLabel, {Inc(1)}).Op(kEndWhile, {Zeros(4)});
  const std::uint32_t endwhile_area = b.Here() - 4;
  b.Op(kDo);
  const std::uint32_t do_body = b.Here();
  b.Op(kLabel, {Inc(2)}).Op(kLoop, {Zeros(4), Less(2, 3)});
  const std::uint32_t loop_area = do_body + 8 + static_cast<std::uint32_t>(Inc(2).size());
  b.Op(kFor, {test::VarRef(3), Value(1), Expr().Var(5).End(), Value(1)});
  const std::uint32_t for_body = b.Here();
  b.Op(kLabel, {Inc(4)}).Op(kEndFor, {Zeros(16)});
  const std::uint32_t endfor_area = b.Here() - 16;
  b.Op(kLabel, {Set(5, 4)}).Op(kLabel, {Inc(6)})
      .Op(kGotoIf, {Dword(top), Expr().Var(6).Const(2).Code(146).End()}).Op(kEnd);
  test::Engine engine;
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.Boxes().empty());
  EXPECT_EQ(AreaDword(endwhile_area), while_at);
  EXPECT_EQ(AreaDword(loop_area), do_body);
  EXPECT_EQ(AreaDword(endfor_area), for_body);
  EXPECT_EQ(AreaDword(endfor_area + 4), 3u);
  EXPECT_EQ(AreaDword(endfor_area + 8), 4u);  // the end of the second pass
  EXPECT_EQ(AreaDword(endfor_area + 12), 1u);
  EXPECT_EQ(GetVar(1), 2);      // the second pass finds the condition false at once
  EXPECT_EQ(GetVar(2), 4);      // a do body runs at least once
  EXPECT_EQ(GetVar(4), 2 + 4);  // for 1..2, then for 1..4
  EXPECT_EQ(GetVar(3), 4);
}

// The _for writes its end value and step into the _endfor's area each time it starts. Here
// the body jumps into that area and runs it as code: the end value is the head of a
// _goto_value, the step the start of its expression (`1 t0 t1 t2`), finished by the first two
// bytes of the _end (opcode 0x000) behind the _endfor. The second start writes another step,
// and the jump must follow it rather than what the first pass decoded.
TEST(ControlTest, CodeInALoopAreaIsReadAsWrittenOnTheSecondPass) {
  constexpr std::int32_t kAreaHead = kGotoValue | 10 << 16;
  constexpr std::uint32_t kSetValue = 4 + 6;  // the constant of a _label Set(v, value)
  const auto step_to = [](std::uint32_t target) { return 1 | target << 8; };
  ImageBuilder b;
  const std::uint32_t first_step = b.Here() + kSetValue;
  b.Op(kLabel, {Set(7, 0)});
  const std::uint32_t loop = b.Here();
  b.Op(kFor, {test::VarRef(1), Value(0), Value(kAreaHead), test::VarRef(7)});
  const std::uint32_t jump = b.Here() + 4;
  b.Op(kGoto, {Dword(0)});
  const std::uint32_t end_for = b.Here();
  b.Op(kEndFor, {Zeros(16)}).Op(0x000);
  const std::uint32_t first_target = b.Here();
  const std::uint32_t second_step = b.Here() + 4 + static_cast<std::uint32_t>(Tr(1).size()) + kSetValue;
  b.Op(kLabel, {Tr(1)}).Op(kLabel, {Set(7, 0)}).Op(kGoto, {Dword(loop)});
  const std::uint32_t second_target = b.Here();
  b.Op(kLabel, {Tr(2)}).Op(kEnd);
  b.Patch(first_step, step_to(first_target));
  b.Patch(second_step, step_to(second_target));
  b.Patch(jump, end_for + 12);
  test::Engine engine;
  engine.Run(b.bytes(), 10);
  EXPECT_TRUE(base::StopRequested());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(GetVar(kTrace), 12);
}

// A loop finds its end once and keeps it; a write to a head its scan walked over must make the
// next pass walk again. The write turns a data instruction in the body into a second _while,
// which takes the _endwhile, so the first _while has none left.
TEST(ControlTest, AWriteToAWalkedHeadIsWalkedAgain) {
  constexpr std::uint32_t kNewHead = kWhile2 | 10u << 16;  // the data instruction's length kept
  struct Case {
    const char* name;
    void (*write)(std::uint32_t at);
  };
  const Case cases[] = {
      {"image dword", [](std::uint32_t at) { WriteImageDword(at, kNewHead); }},
      {"inline dword", [](std::uint32_t at) { SetIp(at); WriteInlineDword(kNewHead); }},
      {"image bytes", [](std::uint32_t at) { WriteImageByte(at, kWhile2 & 0xFF); WriteImageByte(at + 1, kWhile2 >> 8); }},
      {"inline bytes", [](std::uint32_t at) { SetIp(at); WriteInlineByte(kWhile2 & 0xFF); WriteInlineByte(kWhile2 >> 8); }},
  };
  ImageBuilder b;
  b.Op(kWhile, {Less(1, 2)});
  const std::uint32_t data = b.Here();
  b.Op(0x1000, {False()}).Op(kLabel, {Inc(1)}).Op(kEndWhile, {Zeros(4)}).Op(kLabel, {Set(3, 7)}).Op(kEnd);
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(b.bytes());
    ASSERT_EQ(GetVar(3), 7) << c.name;
    SetVar(1, 0);
    SetVar(3, 0);
    c.write(data);
    base::ResetErrors();  // the first run's _end asked the program to stop
    SetIp(0);
    engine.Continue(10);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"while と endwhile の対応が異常です (TEST.SO4)"}) << c.name;
    EXPECT_EQ(GetVar(3), 0) << c.name;
  }
}

// The loop keeps every head it has run. Here the switch value is the head of an instruction
// run from the _endswitch's area: a _label whose number appends 5 to the trace on the first
// pass, a data instruction of the same length on the second, the _label again on the third.
// Each pass must run the head the _switch wrote, not the one run before.
TEST(ControlTest, AHeadWrittenAfterItRanIsRunAsWritten) {
  const Bytes number = [] {  // the area's state byte 1 pushes the next 4 bytes, then Tr(5)
    Bytes bytes = Zeros(4);
    const Bytes trace = Tr(5);
    bytes.insert(bytes.end(), trace.begin(), trace.end());
    return bytes;
  }();
  const std::uint32_t length = 4 + 1 + static_cast<std::uint32_t>(number.size());
  const std::int32_t label_head = static_cast<std::int32_t>(kLabel | length << 16);
  const std::int32_t data_head = static_cast<std::int32_t>(0x1000 | length << 16);
  ImageBuilder b;
  b.Op(kLabel, {Set(1, label_head)});
  const std::uint32_t loop = b.Here();
  b.Op(kLabel, {Inc(2)}).Op(kSwitch, {Expr().Var(1).End()});
  const std::uint32_t jump = b.Here() + 4;
  b.Op(kGoto, {Dword(0)});
  const std::uint32_t area = b.Here() + 4;
  Bytes end_switch = Zeros(5);
  end_switch.insert(end_switch.end(), number.begin(), number.end());
  b.Op(kEndSwitch, {end_switch});
  b.Op(kLabel, {Expr().Var(1).Var(1).Const(label_head ^ data_head).Code(150).Code(155).End()});
  b.Op(kGotoIf, {Dword(loop), Less(2, 3)}).Op(kEnd);
  b.Patch(jump, area);
  test::Engine engine;
  engine.Run(b.bytes(), 10);
  EXPECT_TRUE(base::StopRequested());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(GetVar(2), 3);
  EXPECT_EQ(GetVar(kTrace), 55);
}

TEST(ControlTest, WhileFalseAtTheStartNeverWritesTheBackJump) {
  ImageBuilder b;
  b.Op(kWhile, {False()}).Op(kEndWhile, {Bytes{0xAA, 0xBB, 0xCC, 0xDD}}).Op(kEnd);
  test::Engine engine;
  engine.Run(b.bytes());
  EXPECT_EQ(AreaDword(b.Here() - 8), 0xDDCCBBAAu);
}

TEST(ControlTest, Jumps) {
  auto b = [] { return ImageBuilder(); };
  // _on_goto table of three targets: each lands on its own trace.
  auto on_goto = [](std::int32_t n) {
    ImageBuilder p;
    p.Op(kOnGoto, {Value(n), Dword(0), Dword(0), Dword(0)});
    std::uint32_t targets[3];
    for (int i = 0; i < 3; ++i) {
      targets[i] = p.Here();
      p.Op(kLabel, {Tr(i + 1)}).Op(kEnd);
    }
    const std::uint32_t table = 4 + static_cast<std::uint32_t>(Value(n).size());
    for (int i = 0; i < 3; ++i) p.Patch(table + 4 * static_cast<std::uint32_t>(i), targets[i]);
    return p.bytes();
  };
  auto conditional = [](std::uint16_t op, bool condition) {
    ImageBuilder p;
    p.Op(op, {Dword(0), condition ? True() : False()}).Op(kLabel, {Tr(1)}).Op(kEnd);
    p.Patch(4, p.Here());
    p.Op(kLabel, {Tr(2)}).Op(kEnd);
    return p.bytes();
  };
  ImageBuilder go;
  go.Op(kGoto, {Dword(0)}).Op(kLabel, {Tr(1)});
  go.Patch(4, go.Here());
  go.Op(kLabel, {Tr(2)}).Op(kEnd);
  ImageBuilder go_value;
  go_value.Op(kGotoValue, {Value(0)}).Op(kLabel, {Tr(1)});
  const std::uint32_t after = go_value.Here();
  go_value.Op(kLabel, {Tr(2)}).Op(kEnd);
  Bytes go_value_image = go_value.bytes();
  go_value_image[5] = static_cast<std::uint8_t>(after);
  RunTraceCases({
      {"goto", go.bytes(), 2},
      {"goto_value", go_value_image, 2},
      {"on_goto 0", on_goto(0), 1},
      {"on_goto 2", on_goto(2), 3},
      {"goto_if true", conditional(kGotoIf, true), 2},
      {"goto_if false", conditional(kGotoIf, false), 1},
      {"goto_unless false", conditional(kGotoUnless, false), 2},
      {"goto_unless true", conditional(kGotoUnless, true), 1},
      {"a backward goto loop", b().Op(kLabel, {Inc(1)}).Op(kGotoIf, {Dword(0), Less(1, 5)}).Op(kLabel, {TrVar(1)})
                                   .Op(kEnd).bytes(), 5},
  });
}

TEST(ControlTest, FindLabelFindsOnlyLaterLabels) {
  struct Case {
    const char* name;
    std::int32_t number;
    bool expect_found;
  };
  const Case cases[] = {{"a later label", 7, true}, {"an earlier label only", 3, false}, {"no such label", 9, false}};
  for (const Case& c : cases) {
    ImageBuilder b;
    b.Op(kLabel, {Value(3)}).Op(kFindLabel, {test::VarRef(1), Value(c.number)}).Op(kLabel, {Tr(1)});
    const std::uint32_t later = b.Here();
    // Label numbers are evaluated while searching: the trace label runs once in the search
    // and once when execution reaches it.
    b.Op(kLabel, {Expr().Var(2).Const(5).Code(155).End()}).Op(kLabel, {Value(7)}).Op(kEnd);
    const std::uint32_t seven = later + 4 + static_cast<std::uint32_t>(Expr().Var(2).Const(5).Code(155).End().size());
    test::Engine engine;
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(1), c.expect_found ? static_cast<std::int32_t>(seven) : -1) << c.name;
    EXPECT_EQ(GetVar(kTrace), 11) << c.name;  // execution goes on behind _find_label
    EXPECT_EQ(GetVar(2), 5) << c.name;
  }
}

TEST(ControlTest, StructuralErrorsReportAndStop) {
  struct Case {
    const char* name;
    Bytes image;
    std::string box;  // empty: the program runs to its end
  };
  auto b = [] { return ImageBuilder(); };
  const std::string suffix = " (TEST.SO4)";
  const Case cases[] = {
      {"if false without endif", b().Op(kIf, {False()}).Op(kLabel, {Tr(1)}).Op(kEnd).bytes(), "if と endif の対応が異常です"},
      {"if true without endif runs on", b().Op(kIf, {True()}).Op(kLabel, {Tr(1)}).Op(kEnd).bytes(), ""},
      {"elseif false without endif", b().Op(kIf, {False()}).Op(kElseIf, {False()}).Op(kEnd).bytes(), "if と endif の対応が異常です"},
      {"else without endif", b().Op(kIf, {True()}).Op(kElse).Op(kEnd).bytes(), "elseif と endif の対応が異常です"},
      {"elseif without endif", b().Op(kIf, {True()}).Op(kElseIf2, {True()}).Op(kEnd).bytes(), "elseif と endif の対応が異常です"},
      {"while true without endwhile", b().Op(kWhile, {True()}).Op(kEnd).bytes(), "while と endwhile の対応が異常です"},
      {"while false without endwhile", b().Op(kWhile, {False()}).Op(kEnd).bytes(), "while と endwhile の対応が異常です"},
      {"nested while hides the endwhile",
       b().Op(kWhile, {True()}).Op(kWhile2, {True()}).Op(kEndWhile, {Zeros(4)}).Op(kEnd).bytes(), "while と endwhile の対応が異常です"},
      {"do without loop", b().Op(kDo).Op(kEnd).bytes(), "do と loop の対応が異常です"},
      {"for without endfor", b().Op(kFor, {test::VarRef(1), Value(1), Value(2), Value(1)}).Op(kEnd).bytes(), "for と endfor の対応が異常です"},
      {"for not running without endfor", b().Op(kFor, {test::VarRef(1), Value(3), Value(2), Value(1)}).Op(kEnd).bytes(), "for と endfor の対応が異常です"},
      {"switch without endswitch", b().Op(kSwitch, {Value(1)}).Op(kCase, {Value(1)}).Op(kEnd).bytes(), "switch の nest が異常です"},
      {"case without endswitch", b().Op(kCase, {Value(1)}).Op(kEnd).bytes(), "switch の nest が異常です"},
      {"case outside a running switch", b().Op(kCase, {Value(1)}).Op(kEndSwitch, {Zeros(5)}).Op(kEnd).bytes(),
       "switch を通過していないのに case があります"},
      {"a switch that is over", b().Op(kSwitch, {Value(1)}).Op(kEndSwitch, {Zeros(5)}).Op(kDefault).Op(kEndSwitch, {Zeros(5)}).Op(kEnd).bytes(),
       "switch を通過していないのに case があります"},
      {"break outside loops", b().Op(kIf, {True()}).Op(kBreak).Op(kEndIf).Op(kEnd).bytes(), "endswitch/endfor/endwhile と break の対応が異常です"},
      {"endwhile without its while", b().Op(kEndWhile, {Zeros(4)}).Op(kEnd).bytes(), "while を通過していないのに endwhile があります"},
      {"loop without its do", b().Op(kLoop, {Zeros(4), True()}).Op(kEnd).bytes(), "do を通過していないのに loop があります"},
      {"loop without its do, false", b().Op(kLoop, {Zeros(4), False()}).Op(kLabel, {Tr(1)}).Op(kEnd).bytes(), ""},
      {"endfor without its for", b().Op(kEndFor, {Zeros(16)}).Op(kEnd).bytes(), "for を通過していないのに endfor があります"},
      // Its zero area steps variable 0 by 0 against the end 0: with variable 0 above 0 the
      // loop is over and nothing jumps.
      {"endfor without its for, loop over", b().Op(kLabel, {Set(0, 1)}).Op(kEndFor, {Zeros(16)}).Op(kEnd).bytes(), ""},
      // The image ends without 0x001: the scan stops there as at the end marker.
      {"if false at the image end", b().Op(kIf, {False()}).Op(kLabel, {Tr(1)}).bytes(), "if と endif の対応が異常です"},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(c.image);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    const std::vector<std::string> expected =
        c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box + suffix};
    EXPECT_EQ(engine.BoxTexts(), expected) << c.name;
    if (!c.box.empty()) {
      EXPECT_EQ(engine.Boxes()[0].flags, 48) << c.name;
    }
  }
}

TEST(ControlTest, MalformedImagesStopWithAMessage) {
  struct Case {
    const char* name;
    Bytes image;
    std::string box;
  };
  auto b = [] { return ImageBuilder(); };
  // A head of length 0 would keep a scan in place for ever.
  Bytes zero_length = b().Op(kIf, {False()}).bytes();
  zero_length.insert(zero_length.end(), {0x45, 0x02, 0x00, 0x00});
  // A closing instruction too short for its area would have it written over the next head.
  const Bytes short_endwhile = b().Op(kWhile, {True()}).Op(kEndWhile).Op(kEnd).bytes();
  const Bytes short_endfor = b().Op(kFor, {test::VarRef(1), Value(1), Value(2), Value(1)}).Op(kEndFor, {Zeros(12)}).Op(kEnd).bytes();
  const Bytes short_endswitch = b().Op(kSwitch, {Value(1)}).Op(kEndSwitch, {Zeros(4)}).Op(kEnd).bytes();
  const Bytes outside_table = b().Op(kOnGoto, {Value(2), Dword(0), Dword(0)}).Op(kEnd).bytes();
  const Bytes goto_outside = b().Op(kGoto, {Dword(1000)}).Op(kEnd).bytes();
  const Case cases[] = {
      {"zero-length head in a scan", zero_length, "スクリプトの命令が壊れています(0) (TEST.SO4)"},
      {"endwhile too short", short_endwhile, "スクリプトの命令が壊れています(0) (TEST.SO4)"},
      {"endfor too short", short_endfor, "スクリプトの命令が壊れています(0) (TEST.SO4)"},
      {"endswitch too short", short_endswitch, "スクリプトの命令が壊れています(0) (TEST.SO4)"},
      {"on_goto outside its table", outside_table, "スクリプトのジャンプ先が範囲外です(0) (TEST.SO4)"},
      {"goto outside the image", goto_outside, "スクリプトのジャンプ先が範囲外です(0) (TEST.SO4)"},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(c.image);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{c.box}) << c.name;
  }
}

}  // namespace
}  // namespace script
