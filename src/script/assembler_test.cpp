// The assembler against the catalogue: expression byte code, operand letters, block checks,
// errors with their positions, and assemble -> disassemble -> assemble on the script tests
// and on random images built from the catalogue's letters.
#include "script/assembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "platform/text_codec.h"
#include "script/catalogue.h"
#include "script/disassembler.h"
#include "script/syntax.h"
#include "tests/support/script_builder.h"

namespace {

using test::Bytes;
using test::Expr;
using test::ImageBuilder;

Bytes Assembled(std::string_view source) {
  const script::AsmResult r = script::Assemble(source, "t.kas");
  std::string errors;
  for (const script::AsmError& e : r.errors) errors += script::FormatAsmError(e) + "\n";
  EXPECT_TRUE(r.ok()) << errors;
  return r.image;
}

std::string FirstError(std::string_view source, const script::SourceReader& reader = {}) {
  const script::AsmResult r = script::Assemble(source, "t.kas", reader);
  return r.errors.empty() ? std::string("(no error)") : script::FormatAsmError(r.errors.front());
}

// Disassembles, assembles the text again and expects the same bytes.
void ExpectRoundTrip(const Bytes& image, const std::string& what) {
  const script::DisasmResult d = script::Disassemble(image);
  const script::AsmResult again = script::Assemble(d.text, "disassembled.kas");
  std::string errors;
  for (const script::AsmError& e : again.errors) errors += script::FormatAsmError(e) + "\n";
  ASSERT_TRUE(again.ok()) << what << "\n" << errors << d.text;
  EXPECT_EQ(again.image, image) << what << "\n" << d.text;
}

TEST(AssemblerTest, ExpressionsCompileToPostfixCode) {
  struct Case {
    const char* text;
    Bytes code;
  };
  const Case cases[] = {
      {"5", Expr().Const(5).End()},
      {"-5", Expr().Const(-5).End()},  // the minus belongs to the literal
      {"-(5)", Expr().Const(5).Code(131).End()},
      {"v[7]", Expr().Var(7).End()},
      {"v[3 + 4]", Expr().Var(7).End()},  // an index known now names the variable
      {"v[v[1]]", Expr().Var(1).Code(135).End()},
      {"*v[1]", Expr().Var(1).Code(135).End()},
      {"&v[9]", Expr().Var(9).Code(134).End()},
      {"+v[9]", Expr().Var(9).Code(130).End()},
      {"~!v[2]", Expr().Var(2).Code(133).Code(132).End()},
      {"1 + 2 * 3", Expr().Const(1).Const(2).Const(3).Code(136).Code(139).End()},
      {"(1 + 2) * 3", Expr().Const(1).Const(2).Code(139).Const(3).Code(136).End()},
      {"10 - 4 - 3", Expr().Const(10).Const(4).Code(140).Const(3).Code(140).End()},
      {"1 << 2 < 3 == 1", Expr().Const(1).Const(2).Code(141).Const(3).Code(146).Const(1).Code(147).End()},
      {"v[1] & 3 ^ 1 | 8", Expr().Var(1).Const(3).Code(149).Const(1).Code(150).Const(8).Code(151).End()},
      {"v[1] > 0 && v[2] >= 1 || v[3] <= 2",
       Expr().Var(1).Const(0).Code(144).Var(2).Const(1).Code(143).Code(152).Var(3).Const(2).Code(145).Code(153).End()},
      {"v[1] = v[2] = 9", Expr().Var(1).Var(2).Const(9).Code(155).Code(155).End()},
      {"v[1] != 7 % 4 / 2", Expr().Var(1).Const(7).Const(4).Code(138).Const(2).Code(137).Code(148).End()},
      {"0xFFFFFFFF", Expr().Const(-1).End()},
      {"-2147483648 >> 31", Expr().Const(INT32_MIN).Const(31).Code(142).End()},
      {"{1 v[2] #139 #200}", Expr().Const(1).Var(2).Code(139).Code(200).End()},
      {"{}", Bytes{0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> code;
    std::string error;
    ASSERT_TRUE(script::CompileExpression(c.text, code, &error)) << c.text << ": " << error;
    EXPECT_EQ(code, c.code) << c.text;
    std::uint32_t used = 0;
    const std::string back = script::DisassembleExpression(code, used);
    EXPECT_EQ(used, code.size()) << c.text;
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(script::CompileExpression(back, again, &error)) << back << ": " << error;
    EXPECT_EQ(again, code) << c.text << " came back as " << back;
  }
}

TEST(AssemblerTest, InstructionsFollowTheirRows) {
  struct Case {
    const char* name;
    const char* source;
    Bytes image;
  };
  auto image = [](auto build) {
    ImageBuilder b;
    build(b);
    return b.bytes();
  };
  const Case cases[] = {
      {"name and operands", "_let v[100], 3",
       image([](ImageBuilder& b) { b.Op(0x200, {test::VarRef(100), test::Value(3)}); })},
      {"named variable and constant", ".var score = 100\n.const N = 2 * 3\n_add_in_place score, N",
       image([](ImageBuilder& b) { b.Op(0x269, {test::VarRef(100), test::Value(6)}); })},
      {"string in Shift-JIS", "_mes 0, \"あ\\x81\\n\"",
       image([](ImageBuilder& b) {
         Bytes s = test::Str("あ");
         s.insert(s.end() - 1, {0x81, '\n'});
         b.Op(0x009, {test::Value(0), s});
       })},
      {"raw opcode uses its row", "0x223 v[1]\n_endwhile",
       image([](ImageBuilder& b) { b.Op(0x223, {test::VarRef(1)}).Op(0x224, {test::Dword(0)}); })},
      {"forward label", "_goto there\nthere:\n_end",
       image([](ImageBuilder& b) { b.Op(0x21A, {test::Dword(8)}).Op(0x000); })},
      {"label in an expression", "_gosub_value here + 1\nhere:",
       image([](ImageBuilder& b) { b.Op(0x241, {Expr().Const(16).Const(1).Code(139).End()}); })},
      {"run-time areas written as 0", "_do\n_loop v[1] < 3",
       image([](ImageBuilder& b) {
         b.Op(0x225).Op(0x226, {test::Dword(0), Expr().Var(1).Const(3).Code(146).End()});
       })},
      {"run-time areas given", "_switch 1\n_endswitch 7, 2",
       image([](ImageBuilder& b) { b.Op(0x21D, {test::Value(1)}).Op(0x21E, {test::Dword(7), test::Byte(2)}); })},
      {"optional operand absent and present", "_save_vars \"a\"\n_save_vars \"a\", v[3]",
       image([](ImageBuilder& b) { b.Op(0x030, {test::Str("a")}).Op(0x030, {test::Str("a"), test::VarRef(3)}); })},
      {"repeated operands", "_on_goto v[0], 4, 8, 12",
       image([](ImageBuilder& b) { b.Op(0x242, {test::VarRef(0), test::Dword(4), test::Dword(8), test::Dword(12)}); })},
      {"sub-library member by name", "_save_vars_ex \"f\", 2",
       image([](ImageBuilder& b) { b.Op(0x0E3, {test::Byte(28), test::Str("f"), test::Value(2)}); })},
      {"sub-library by number", "file_time_library 28, \"f\", 2",
       image([](ImageBuilder& b) { b.Op(0x0E3, {test::Byte(28), test::Str("f"), test::Value(2)}); })},
      {"wide sub-command number", "save_grph 0, 1, 2, 3, 4, 5, \"p.bmp\"",
       image([](ImageBuilder& b) {
         b.Op(0x0D0, {test::Dword(0), test::Value(1), test::Value(2), test::Value(3), test::Value(4), test::Value(5),
                      test::Str("p.bmp")});
       })},
      {"embedded frame instruction", "_call_frame 0, v[5], 2, 7, out v[9]",
       image([](ImageBuilder& b) {
         ImageBuilder inner;
         Bytes args = {0};
         const Bytes seven = test::Value(7);
         args.insert(args.end(), seven.begin(), seven.end());
         args.push_back(1);
         const Bytes nine = test::VarRef(9);
         args.insert(args.end(), nine.begin(), nine.end());
         inner.Op(0x0E9, {test::Dword(0), test::VarRef(5), test::Value(2), args});
         b.Op(0x0E8, {inner.bytes()});
       })},
      {"data instruction with a label inside", "_read_image_table v[1], t, 1\n.data\nt:\n.dword 5, 6\n.byte 1\n.enddata",
       image([](ImageBuilder& b) {
         b.Op(0x0AF, {test::VarRef(1), test::Dword(24), test::Value(1)});
         b.Op(0x1000, {test::Dword(5), test::Dword(6), test::Byte(1)});
       })},
      {"line continued after a comma", "_on_goto v[0], 1,\n   2 ; the second\n",
       image([](ImageBuilder& b) { b.Op(0x242, {test::VarRef(0), test::Dword(1), test::Dword(2)}); })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Assembled(c.source), c.image) << c.name;
  }
}

TEST(AssemblerTest, ErrorsSayWhereAndWhatWasExpected) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"_mes 0", "t.kas:1:7: error: expected a string in quotes for operand 2 of _mes"},
      {"_mes 0 \"x\"", "t.kas:1:8: error: expected ',' or the end of the line after operand 1 of _mes, found a string"},
      {"_mes 0, 5", "t.kas:1:9: error: expected a string in quotes for operand 2 of _mes, found the number 5"},
      {"_let v[1], 2, 3", "t.kas:1:13: error: _let takes no more than 2 operands here (letters \"v e\")"},
      {"_let 5, 2", "t.kas:1:6: error: expected a variable for operand 1 of _let (write v[n] or a .var name)"},
      {"_frobnicate 1", "t.kas:1:1: error: unknown command '_frobnicate'"},
      {"  _let v[1], (2 + ", "t.kas:1:18: error: expected a value (a number, v[n], a name or '('), found the end of the line"},
      {"_let v[1], (2 + 3", "t.kas:1:18: error: expected ')', found the end of the line"},
      {"_mes 0, \"open", "t.kas:1:9: error: the string is not closed (expected '\"')"},
      {"_mes 0, \"a\\qb\"", "t.kas:1:11: error: unknown escape; expected \\n, \\t, \\r, \\\\, \\\" or \\xHH"},
      {"_mes 0, \"😀\"", "t.kas:1:9: error: the string holds a character that Shift-JIS cannot represent"},
      {"_goto nowhere", "t.kas:1:7: error: unknown name 'nowhere' (not a constant, variable or label)"},
      {"a:\na:", "t.kas:2:1: error: 'a' is already defined at t.kas:1:1"},
      {"_let v[1], 4294967296", "t.kas:1:12: error: the number does not fit 32 bits (the most is 4294967295)"},
      {".data\n.byte 256\n.enddata", "t.kas:2:7: error: the value 256 does not fit a byte (-128..255)"},
      {"0x026", "t.kas:1:1: error: the catalogue has no row for opcode 0x026; write it as a .data 0x026 block"},
      {"0x1000", "t.kas:1:1: error: opcodes from 0x1000 up are data instructions; write them with .data"},
      {"file_time_library 99", "t.kas:1:19: error: file/time library has no sub-command 99; write it as a .data 0x0E3 block"},
      {"_endwhile 1, 2", "t.kas:1:1: error: _endwhile does not close a _while block (no block is open)"},
      {"_while 1\n_if 1\n_endwhile", "t.kas:3:1: error: _endwhile does not close a _while block (the innermost open block is _if)"},
      {"_if 1\n_else\n_elseif 2\n_endif", "t.kas:3:1: error: _elseif after the _else of this _if"},
      {"_switch 1\n_if 1\n_case 1", "t.kas:3:1: error: _case must stand directly in a _switch block (the innermost open block is _if)"},
      {"_if 1\n_break\n_endif", "t.kas:2:1: error: _break must stand inside a _while, _do, _for or _switch block"},
      {"\n  _for v[1], 1, 3, 1\n", "t.kas:2:3: error: _for is not closed (expected _endfor)"},
      {".data\n.dword 1", "t.kas:1:1: error: .data is not closed (expected .enddata)"},
      {".const X = v[1]", "t.kas:1:12: error: a variable has no value when the script is assembled; expected a constant"},
      {".const X = 1 / 0", "t.kas:1:14: error: division by zero"},
      {".frob", "t.kas:1:1: error: unknown directive '.frob'; expected .const, .var, .include, .data, .byte, .dword or .string"},
      {"_let: _end", "t.kas:1:1: error: '_let' is a command name and cannot be defined"},
      {"_let v[1], 1 $", "t.kas:1:14: error: unexpected character '$'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstError(c.source), c.error) << c.source;
  }
}

// Deep nesting and long operator chains are refused with a message instead of exhausting the
// stack of the recursive parser; the disassembler writes deep trees in the postfix form.
TEST(AssemblerTest, DeepExpressionsAreRefusedOrWrittenFlat) {
  const std::string parens = "_wait " + std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ(FirstError(parens), "t.kas:1:107: error: the expression nests deeper than 200 levels");
  std::string chain = "_wait v[1]";
  for (int i = 0; i < 100000; ++i) chain += " = v[1]";
  EXPECT_NE(FirstError(chain).find("error: the expression nests deeper than 200 levels"), std::string::npos);
  std::string sum = "_wait 1";
  for (int i = 0; i < 20000; ++i) sum += " + 1";
  EXPECT_NE(FirstError(sum).find("error: the expression is longer than an instruction can hold"), std::string::npos);

  Expr deep;
  deep.Var(1);
  for (int i = 0; i < 5000; ++i) deep.Code(131);
  ImageBuilder b;
  b.Op(0x008, {deep.End()});
  const script::DisasmResult d = script::Disassemble(b.bytes());
  EXPECT_NE(d.text.find("_wait {v[1] #131 #131"), std::string::npos);
  ExpectRoundTrip(b.bytes(), "deep unary chain");
}

TEST(AssemblerTest, IncludesReadThroughTheReaderAndRefuseCycles) {
  const std::map<std::string, std::string> files = {
      {"dir/main.kas", ".include \"defs.kas\"\n_let score, LIMIT\n"},
      {"dir/defs.kas", ".var score = 100\n.const LIMIT = 10\n"},
      {"dir/loop.kas", ".include \"loop.kas\"\n"},
      {"dir/bad.kas", "\n  _mes\n"},
      {"dir/uses_bad.kas", ".include \"bad.kas\"\n"},
  };
  script::SourceReader reader = [&](const std::string& path, std::string& text) {
    auto it = files.find(path);
    if (it == files.end()) return false;
    text = it->second;
    return true;
  };
  const script::AsmResult r = script::Assemble(files.at("dir/main.kas"), "dir/main.kas", reader);
  ASSERT_TRUE(r.ok()) << script::FormatAsmError(r.errors.front());
  ImageBuilder b;
  b.Op(0x200, {test::VarRef(100), test::Value(10)});
  EXPECT_EQ(r.image, b.bytes());

  const script::AsmResult cyc = script::Assemble(files.at("dir/loop.kas"), "dir/loop.kas", reader);
  ASSERT_FALSE(cyc.ok());
  EXPECT_EQ(script::FormatAsmError(cyc.errors.front()), "dir/loop.kas:1:10: error: \"loop.kas\" includes itself");
  // An error inside an included file names that file.
  const script::AsmResult bad = script::Assemble(files.at("dir/uses_bad.kas"), "dir/uses_bad.kas", reader);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(script::FormatAsmError(bad.errors.front()), "dir/bad.kas:2:7: error: expected an expression for operand 1 of _mes");
  EXPECT_EQ(FirstError(".include \"none.kas\""), "t.kas:1:10: error: cannot read \"none.kas\"");
}

// Images the disassembler cannot fully decode: it says where and writes the bytes as data,
// and the text still assembles to the same bytes.
TEST(DisassemblerTest, MalformedImagesAreNotedAndKeptAsData) {
  struct Case {
    const char* name;
    Bytes image;
    std::uint32_t offset;
    const char* note;
  };
  auto with = [](auto build) {
    ImageBuilder b;
    build(b);
    return b.bytes();
  };
  const Case cases[] = {
      {"length past the end", with([](ImageBuilder& b) { b.Op(0x008, {test::Value(1)}).Raw({0x08, 0x00, 0x40, 0x00, 1}); }), 10,
       "the length field 64 runs past the end of the image (5 bytes left); the rest is written as bytes"},
      {"length shorter than the head", with([](ImageBuilder& b) { b.Raw({0x08, 0x00, 0x02, 0x00, 9, 9}); }), 0,
       "the length field 2 is shorter than the instruction head; the rest is written as bytes"},
      {"a few bytes at the end", with([](ImageBuilder& b) { b.Op(0x000).Raw({1, 2}); }), 4,
       "2 bytes at the end are too few for an instruction head"},
      {"no row", with([](ImageBuilder& b) { b.Op(0x026, {test::Byte(7)}); }), 0, "no catalogue row for opcode 0x026"},
      {"expression past its instruction", with([](ImageBuilder& b) { b.Op(0x008, {Bytes{1, 5, 0, 0}}); }), 0,
       "an expression runs past the end of the instruction"},
      {"bytes left over", with([](ImageBuilder& b) { b.Op(0x008, {test::Value(1), test::Byte(3)}); }), 0,
       "1 bytes are left after the operands"},
      {"unknown sub-command", with([](ImageBuilder& b) { b.Op(0x0E3, {test::Byte(99)}); }), 0,
       "file/time library has no sub-command 99"},
      {"negative sub-command", with([](ImageBuilder& b) { b.Op(0x0E3, {test::Byte(0xFF)}); }), 0,
       "file/time library has no sub-command -1"},
      {"argument tag", with([](ImageBuilder& b) { b.Op(0x0E9, {test::Dword(0), test::VarRef(1), test::Value(0), Bytes{2}, test::Value(1)}); }), 0,
       "an argument has the tag 2 (0 or 1 expected)"},
      {"embedded head wrong", with([](ImageBuilder& b) { b.Op(0x0E8, {test::Dword(0x000800E9)}); }), 0,
       "the embedded _frame_end instruction does not fill the instruction"},
      {"unmatched block end", with([](ImageBuilder& b) { b.Op(0x22D).Op(0x000); }), 0,
       "_endif without its partner in the block structure"},
      {"unclosed block", with([](ImageBuilder& b) { b.Op(0x228, {test::Value(1)}).Op(0x222, {test::Value(1)}).Op(0x224, {test::Dword(0)}); }), 0,
       "_if without its partner in the block structure"},
  };
  for (const Case& c : cases) {
    const script::DisasmResult d = script::Disassemble(c.image);
    bool found = false;
    for (const script::DisasmNote& n : d.notes) found |= n.offset == c.offset && n.message == c.note;
    EXPECT_TRUE(found) << c.name << "\n" << d.text;
    ExpectRoundTrip(c.image, c.name);
  }
}

TEST(DisassemblerTest, PrintsNamesLabelsAndBlocks) {
  const char* source =
      "L0000:\n"
      "_for v[1], 1, 3, 1\n"
      "    _if v[1] == 2\n"
      "        _mes 0, \"二\"\n"
      "    _else\n"
      "        _goto L0000\n"
      "    _endif\n"
      "_endfor\n"
      "0x229 -(5)\n"
      "_endif\n"
      "_save_vars_ex \"x\", 5, {5}\n";
  const Bytes image = Assembled(source);
  const script::DisasmResult d = script::Disassemble(image);
  EXPECT_TRUE(d.notes.empty());
  EXPECT_EQ(d.text, "; " + std::to_string(image.size()) + " bytes\n" + source);
}

TEST(DisassemblerTest, OffsetsAreGivenInHexAndAsTheEngineMessagesShowThem) {
  const Bytes image = Assembled("_let v[1], 1\n_let v[2], 2\n_end\n");
  script::DisasmOptions options;
  options.offsets = true;
  const std::string text = script::Disassemble(image, options).text;
  const std::size_t second = text.find("_let v[2]");
  ASSERT_NE(second, std::string::npos) << text;
  const std::string line = text.substr(second, text.find('\n', second) - second);
  const std::size_t first_length = image[2] | image[3] << 8;
  char expected[32];
  std::snprintf(expected, sizeof expected, "  ; 0x%04zX (%zu)", first_length, first_length);
  EXPECT_EQ(line.substr(line.find("  ;")), expected) << text;
}

TEST(DisassemblerTest, ScriptTestsRoundTrip) {
  const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "../../tests/scripts";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".kas") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    script::SourceReader reader = [](const std::string& path, std::string& out) {
      std::ifstream f(path, std::ios::binary);
      if (!f) return false;
      out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      return true;
    };
    const script::AsmResult r = script::Assemble(text, entry.path().string(), reader);
    ASSERT_TRUE(r.ok()) << script::FormatAsmError(r.errors.front());
    ExpectRoundTrip(r.image, entry.path().filename().string());
    ++seen;
  }
  EXPECT_GT(seen, 0) << "no scripts in " << dir;
}

// --- random well-formed images from the catalogue's letters ---

class RandomImage {
 public:
  explicit RandomImage(std::uint32_t seed) : m_rng(seed) {}

  Bytes Build(int instructions) {
    ImageBuilder b;
    const auto commands = script::Commands();
    for (int i = 0; i < instructions; ++i) {
      const int kind = Pick(20);
      if (kind == 0) {
        Bytes payload;
        for (int k = Pick(12); k > 0; --k) payload.push_back(static_cast<std::uint8_t>(Pick(256)));
        b.Op(static_cast<std::uint16_t>(0x1000 + Pick(0xF000)), {payload});
        continue;
      }
      const script::CommandInfo& row = commands[static_cast<std::size_t>(Pick(static_cast<int>(commands.size())))];
      const script::Signature sig = script::ParseSignature(row.operands);
      Bytes operands;
      if (sig.dispatcher) {
        const script::SubLibrary* library = script::FindSubLibrary(row.opcode);
        if (!library || library->members.empty()) continue;
        const script::SubCommandInfo& m = library->members[static_cast<std::size_t>(Pick(static_cast<int>(library->members.size())))];
        if (library->wide_number) Append(operands, test::Dword(static_cast<std::uint32_t>(m.number)));
        else operands.push_back(static_cast<std::uint8_t>(m.number));
        Places(script::ParseSignature(m.operands), operands);
      } else if (sig.embedded) {
        const script::CommandInfo* inner = script::EmbeddedRow();
        Bytes inner_ops;
        Places(script::ParseSignature(inner->operands), inner_ops);
        ImageBuilder ib;
        ib.Op(inner->opcode, {inner_ops});
        operands = ib.bytes();
      } else {
        Places(sig, operands);
      }
      if (operands.size() + 4 > 0xFFFF) continue;
      b.Op(row.opcode, {operands});
    }
    return b.bytes();
  }

 private:
  int Pick(int n) { return static_cast<int>(m_rng() % static_cast<std::uint32_t>(n)); }
  static void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

  void Places(const script::Signature& sig, Bytes& out) {
    bool optional_left_out = false;  // an optional place is present only if the one before is
    for (const script::OperandPlace& p : sig.places) {
      int times = 1;
      if (p.repeat == script::Repeat::Optional) {
        times = optional_left_out ? 0 : Pick(2);
        if (times == 0) optional_left_out = true;
      }
      if (p.repeat == script::Repeat::Many) times = Pick(4);
      for (int t = 0; t < times; ++t) {
        for (char c : p.letters) Letter(c, out);
      }
    }
  }

  void Letter(char c, Bytes& out) {
    switch (c) {
      case 'e': Append(out, Expression(false)); break;
      case 'v': Append(out, Expression(true)); break;
      case 'd': case 'l': Append(out, test::Dword(Pick(3) == 0 ? m_rng() : static_cast<std::uint32_t>(Pick(200)))); break;
      case 'D': Append(out, test::Dword(Pick(4) == 0 ? m_rng() : 0)); break;
      case 'b': out.push_back(static_cast<std::uint8_t>(Pick(256))); break;
      case 'B': out.push_back(Pick(4) == 0 ? static_cast<std::uint8_t>(Pick(256)) : 0); break;
      case 's': {
        for (int k = Pick(8); k > 0; --k) out.push_back(static_cast<std::uint8_t>(1 + Pick(255)));
        out.push_back(0);
        break;
      }
      case 'a': {
        const bool var = Pick(2) == 1;
        out.push_back(var ? 1 : 0);
        Append(out, Expression(var));
        break;
      }
    }
  }

  // A random expression: mostly well-formed trees, sometimes codes the evaluator skips or a
  // stack left with more than one value.
  Bytes Expression(bool variable) {
    Expr e;
    int depth = 0;
    const int steps = 1 + Pick(6);
    if (variable) {
      e.Var(static_cast<std::uint32_t>(Pick(3) == 0 ? m_rng() : static_cast<std::uint32_t>(Pick(5000))));
      depth = 1;
    }
    for (int i = 0; i < steps; ++i) {
      const int what = Pick(10);
      if (depth < 2 || what < 3) {
        if (Pick(2)) e.Const(static_cast<std::int32_t>(Pick(3) == 0 ? m_rng() : static_cast<std::uint32_t>(Pick(100))));
        else e.Var(static_cast<std::uint32_t>(Pick(2000)));
        ++depth;
      } else if (what < 5) {
        e.Code(static_cast<std::uint8_t>(130 + Pick(6)));
      } else if (what < 9) {
        const int op = Pick(19);
        e.Code(static_cast<std::uint8_t>(op == 18 ? 155 : 136 + op));
        --depth;
      } else {
        e.Code(static_cast<std::uint8_t>(3 + Pick(120)));
      }
    }
    while (depth > 1 && Pick(4) != 0) {
      e.Code(static_cast<std::uint8_t>(136 + Pick(18)));
      --depth;
    }
    return e.End();
  }

  std::mt19937 m_rng;
};

TEST(DisassemblerTest, RandomImagesRoundTrip) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    RandomImage gen(seed);
    const Bytes image = gen.Build(200);
    const script::DisasmResult d = script::Disassemble(image);
    for (const script::DisasmNote& n : d.notes) {
      // Only the block structure may be noted: every instruction was built from its letters.
      EXPECT_NE(n.message.find("without its partner"), std::string::npos)
          << "seed " << seed << ": " << n.message << " at " << n.offset << ": "
          << script::DisassembleInstruction(image, n.offset);
    }
    ExpectRoundTrip(image, "seed " + std::to_string(seed));
  }
}

}  // namespace
