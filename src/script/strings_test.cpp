/*
 * Runs the string and character commands one instruction at a time through the script engine and
 * checks the bytes or the variable each one leaves behind. Most tests are tables of opcode,
 * operands and expected result. For each row a small image is built, the variables are prepared,
 * the engine runs to the end instruction, and the result is read back from VariableMemory. That
 * memory is global state belonging to the live engine, so preparation has to follow the engine's
 * construction and checks have to precede its destruction. Variable 10 serves as the result
 * variable, and strings 2 to 6 as sources and targets.
 */
#include "script/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "script/catalogue.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

using test::Bytes;
using test::ImageBuilder;
using test::Str;
using test::Value;
using test::VarRef;

// Looks a command up by name and checks that its catalogue row exists and has a function. Both
// checks are non-fatal, so the conditionals keep a missing row from being dereferenced, and 0xFFF
// is returned to let the test go on after the failure is recorded.
std::uint16_t Opcode(std::string_view name) {
  const CommandInfo* row = FindCommandByName(name);
  EXPECT_NE(row, nullptr) << name;
  EXPECT_NE(row ? row->fn : nullptr, nullptr) << name;
  return row ? row->opcode : 0xFFF;
}

// Index of the last variable. A string based here has just four bytes before VariableMemory ends,
// which is what the end-of-memory test relies on.
constexpr std::int32_t kLastVar = 74095;

// Puts raw bytes (a terminating 0 is added) into string variable s.
void SetString(std::int32_t s, std::string_view bytes, std::int32_t offset = 0) {
  // Writes directly through the pointer with no bounds check, so offset, text and terminator must
  // fit in the memory behind s. Bytes after the terminator keep their old content, which lets a
  // test place markers there.
  char* buffer = StringVariable(s);
  std::memcpy(buffer + offset, bytes.data(), bytes.size());
  buffer[offset + static_cast<std::int32_t>(bytes.size())] = 0;
}

// Stops at the first 0, so it suits checks of the text alone. Raw takes a fixed number of bytes,
// zeros included, and is needed wherever padding, a missing terminator or untouched neighbours
// matter.
std::string GetString(std::int32_t s, std::int32_t offset = 0) { return std::string(StringVariable(s) + offset); }
std::string Raw(std::int32_t s, std::int32_t offset, std::size_t count) {
  return std::string(StringVariable(s) + offset, count);
}
// Literals here are UTF-8 while string variables hold Shift-JIS, so expected kana have to be
// converted first. A kana such as あ is then two bytes, 82 A0.
std::string Sjis(std::string_view utf8) { return platform::Utf8ToSjis(utf8); }

// Joins operands into one byte run, because OneInstruction takes everything after the opcode as a
// single Bytes value.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Operand for the raw text commands: the bytes as given plus a terminating 0. The tables expect
// "$A1" to arrive as those same three characters.
Bytes RawStr(std::string_view bytes) {
  Bytes out(bytes.begin(), bytes.end());
  out.push_back(0);
  return out;
}

// One instruction (then _end) run on a fresh engine prepared by `setup`; the engine and its
// VariableMemory live as long as this object.
class OneInstruction {
 public:
  // The member engine is constructed before this body runs, so setup already works on the new
  // engine's memory. Callers keep the object in a named variable, since a temporary would be gone,
  // together with the memory, before the result could be read.
  template <typename Setup>
  OneInstruction(std::uint16_t opcode, const Bytes& operands, Setup setup) {
    setup();
    ImageBuilder b;
    b.Op(opcode, {operands}).Op(0x000);
    m_engine.Run(b.bytes());
    // An instruction that ran without complaint leaves no message box, so every use of this class
    // also checks for that.
    EXPECT_TRUE(m_engine.Boxes().empty());
  }

 private:
  test::Engine m_engine;
};

// The operands are the result variable and the value to test. Codes up to 0x432 look at the low 8
// bits, so 0x17F counts as 0x7F and passes the ASCII test. The codes from 0x440 look at the low 16
// bits, so 0x182A0 counts as the hiragana 0x82A0. Several rows sit on both sides of a range limit,
// and 0x837F is refused inside the katakana range because 7F cannot be a trail byte.
TEST(StringsTest, CharacterTestsOnAValue) {
  struct Case {
    std::uint16_t opcode;
    std::int32_t c;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0x400, 'a', 1}, {0x400, '7', 1}, {0x400, '_', 0}, {0x400, 0xE1, 0},
      {0x402, 'Z', 1}, {0x402, '1', 0},
      {0x404, 0x7F, 1}, {0x404, 0x80, 0}, {0x404, 0x17F, 1},  // the low 8 bits only
      {0x406, 0x1F, 1}, {0x406, 0x7F, 1}, {0x406, ' ', 0},
      {0x408, '_', 1}, {0x408, '9', 1}, {0x408, '-', 0},
      {0x40A, '_', 1}, {0x40A, '9', 0},
      {0x40C, '0', 1}, {0x40C, 'a', 0},
      {0x40E, ' ', 1}, {0x40E, '~', 1}, {0x40E, 0xB1, 0},
      {0x410, ' ', 0}, {0x410, '!', 1},
      {0x412, '!', 1}, {0x412, 'a', 0},
      {0x414, '\t', 1}, {0x414, ' ', 1}, {0x414, 'x', 0},
      {0x416, 'a', 1}, {0x416, 'A', 0},
      {0x418, 'A', 1}, {0x418, 'a', 0},
      {0x41A, 'f', 1}, {0x41A, 'F', 1}, {0x41A, 'g', 0},
      {0x420, 0xB1, 1}, {0x420, 0x82, 0}, {0x420, 'q', 1},
      {0x422, 0xDF, 1}, {0x422, 0xA5, 0},
      {0x424, 0xA1, 1}, {0x424, ' ', 0},
      {0x426, 0xA1, 1}, {0x426, 0xDF, 1}, {0x426, 0xA0, 0}, {0x426, 0xE0, 0},
      {0x428, 0xA6, 1}, {0x428, 0xA5, 0},
      {0x42A, 0xA5, 1}, {0x42A, 0xA6, 0},
      {0x42C, 0x81, 1}, {0x42C, 0x9F, 1}, {0x42C, 0xA0, 0}, {0x42C, 0xE0, 1}, {0x42C, 0xFD, 0},
      {0x42E, 0xA1, 1}, {0x42E, '.', 1}, {0x42E, 0xB1, 0},
      {0x430, 0xDF, 1}, {0x430, ' ', 1}, {0x430, 0x80, 0},
      {0x432, 0x40, 1}, {0x432, 0x7F, 0}, {0x432, 0xFC, 1}, {0x432, 0xFD, 0},
      // multibyte classes: codes above 0xFF are double-byte characters
      {0x440, 0x8260, 1}, {0x440, 0x82A0, 1}, {0x440, 0x889F, 1}, {0x440, 0x8141, 0},
      {0x440, 0xB1, 1}, {0x440, 'A', 1}, {0x440, '1', 0},
      {0x442, 0x824F, 1}, {0x442, '5', 1}, {0x442, 0x8260, 0},
      {0x444, 0x82A0, 1}, {0x444, 0x829F, 1}, {0x444, 0x82F2, 0}, {0x444, 0xA0, 0},
      {0x446, 0x8340, 1}, {0x446, 0x837F, 0}, {0x446, 0x8396, 1}, {0x446, 0x8397, 0},
      {0x448, 0x8140, 1}, {0x448, 0x889E, 1}, {0x448, 0x889F, 0}, {0x448, 0x817F, 0}, {0x448, 'a', 0},
      {0x44A, 0x889F, 1}, {0x44A, 0x9872, 1}, {0x44A, 0x989F, 0},
      {0x44C, 0x989F, 1}, {0x44C, 0xEAA4, 1}, {0x44C, 0x9873, 0}, {0x44C, 0xEAA5, 0},  // valid, past the limit
      {0x44E, 0x8281, 1}, {0x44E, 0x8260, 0}, {0x44E, 'z', 1}, {0x44E, 0x83BF, 1},       // Greek small alpha
      {0x450, 0x8140, 1}, {0x450, 0x817F, 0}, {0x450, 0xA0A0, 0}, {0x450, 0x41, 0},
      {0x452, 0x8140, 1}, {0x452, 0xA1, 1}, {0x452, 0x85A0, 0}, {0x452, 0x7F, 0},         // 0x85A0 is unassigned
      {0x454, 0x8140, 1}, {0x454, 0x8141, 0}, {0x454, ' ', 1},
      {0x456, 0x8141, 1}, {0x456, 0x81AC, 1}, {0x456, 0x817F, 0}, {0x456, 0x81AD, 0},
      {0x458, 0x8260, 1}, {0x458, 0x839F, 1}, {0x458, 0x8281, 0}, {0x458, 'Q', 1},
      {0x444, 0x182A0, 1},  // the low 16 bits of the value
  };
  for (const Case& c : cases) {
    // Variable 10 starts at 77, so neither a 0 nor a 1 can pass unless the command really stored
    // it.
    const OneInstruction run(c.opcode, Concat({VarRef(10), Value(c.c)}), [] { SetVar(10, 77); });
    // The hex format stays in force for the rest of the message, so the tested value is printed in
    // hex as well.
    EXPECT_EQ(GetVar(10), c.expected) << std::hex << c.opcode << " on " << c.c;
  }
}

// Here the operands are the result variable, a string number and a byte offset. Offset 1 of "a" is
// the terminator, which gives 0 in the nonzero test. The double-byte tests read two bytes with the
// first as the low half, so the bytes 40 81 form 0x8140, the full-width space.
TEST(StringsTest, CharacterTestsAtAStringPosition) {
  struct Case {
    std::uint16_t opcode;
    std::string bytes;
    std::int32_t offset;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0x401, "a", 0, 1}, {0x401, "a", 1, 0}, {0x41B, "a", 0, 1}, {0x40F, "", 0, 0},  // odd opcodes: byte not 0
      {0x421, "\xB1", 0, 1}, {0x421, "\x82", 0, 0},
      {0x42D, "a\x82\xA0", 1, 1}, {0x42D, "a\x82\xA0", 2, 0},
      {0x433, "\x82\xA0", 1, 1},
      // The code is read little-endian: bytes 82 A0 make 0xA082, no hiragana.
      {0x445, "\x82\xA0", 0, 0}, {0x445, "\xA0\x82", 0, 1},
      {0x451, "\x40\x81", 0, 1},
      {0x443, "5", 0, 1},  // 0x35 followed by the terminator: the code 0x0035
  };
  for (const Case& c : cases) {
    // The bytes are stored as they are, without conversion, so a row can hold half a character or
    // a pair in swapped order.
    const OneInstruction run(c.opcode, Concat({VarRef(10), Value(2), Value(c.offset)}), [&] {
      SetVar(10, 77);
      SetString(2, c.bytes);
    });
    EXPECT_EQ(GetVar(10), c.expected) << std::hex << c.opcode << " at " << c.offset;
  }
}

// Results are 0 for a single-byte character, 1 for a lead byte, 2 for a trail byte and -1 for none
// of these. A nonzero type asks for the trail test. In _byte_type the type has to be a variable
// reference: variable 1 holds 1 and selects the trail test, so 0x40 gives 2, while the constant 1
// does not select it and 0x40 gives 0.
TEST(StringsTest, ByteTypeTakesItsTypeAsAVariableIndex) {
  struct Case {
    const char* name;
    Bytes type;
    std::int32_t c, expected;
  };
  const Case cases[] = {
      {"names variable 1: trail test", VarRef(1), 0x40, 2},
      {"names variable 1: no trail", VarRef(1), 0x7F, -1},
      {"constant 1 is not a variable", Value(1), 0x40, 0},
      {"lead byte", VarRef(2), 0x81, 1},
      {"half-width katakana", VarRef(2), 0xB1, 0},
      {"neither", VarRef(2), 0x80, -1},
      {"control byte", VarRef(2), 0x0A, -1},
  };
  for (const Case& c : cases) {
    const OneInstruction run(Opcode("_byte_type"), Concat({VarRef(10), c.type, Value(c.c)}), [] { SetVar(1, 1); });
    EXPECT_EQ(GetVar(10), c.expected) << c.name;
  }
  {
    // The position form does accept its type as a plain constant: with type 1, the byte A0 at
    // offset 1 is recognised as a trail byte.
    const OneInstruction run(Opcode("_byte_type_at"), Concat({VarRef(10), Value(2), Value(1), Value(1)}), [] { SetString(2, "\x82\xA0"); });
    EXPECT_EQ(GetVar(10), 2);
  }
  // With type 0 the byte 82 at offset 0 is classed as a lead byte.
  const OneInstruction run(Opcode("_byte_type_at"), Concat({VarRef(10), Value(2), Value(0), Value(0)}), [] { SetString(2, "\x82\xA0"); });
  EXPECT_EQ(GetVar(10), 1);
}

// Converts a count of characters into a count of bytes, stopping at the terminator. あaい occupies 2
// + 1 + 2 bytes, so two characters take 3 bytes, and three or nine take 5. A zero or negative
// count gives 0.
TEST(StringsTest, CharBytesCountsWholeCharacters) {
  struct Case {
    std::string text;
    std::int32_t n, expected;
  };
  const Case cases[] = {
      {Sjis("あaい"), 2, 3}, {Sjis("あaい"), 3, 5}, {Sjis("あaい"), 9, 5}, {Sjis("あaい"), 0, 0},
      {Sjis("あaい"), -3, 0}, {"a\x82", 5, 1},  // a lead byte before the terminator is no character
  };
  for (const Case& c : cases) {
    const OneInstruction run(Opcode("_char_bytes"), Concat({VarRef(10), Value(2), Value(0), Value(c.n)}), [&] { SetString(2, c.text); });
    EXPECT_EQ(GetVar(10), c.expected) << c.n;
  }
}

// Covers the whole-text, n-byte and n-character appends, each with an inline text, a string
// position and a raw text. The count comes last in all of them. A negative byte count appends
// nothing, and a count beyond the source stops at its end. Counting characters keeps pairs
// together: two characters of かaき are three bytes.
TEST(StringsTest, AppendForms) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
    Bytes operands;  // after s
    std::string expected;
  };
  const Case cases[] = {
      {"text", 0x45D, Str("cd"), "abcd"},
      {"text, second opcode", 0x45F, Str("cd"), "abcd"},
      {"string position", 0x45E, Concat({Value(4), Value(1)}), "abxy"},
      {"string position, second opcode", 0x460, Concat({Value(4), Value(1)}), "abxy"},
      {"raw", 0x484, RawStr("$A1"), "ab$A1"},
      {"raw, second opcode", 0x485, RawStr("`1"), "ab`1"},
      {"n bytes", 0x461, Concat({Str("cdef"), Value(2)}), "abcd"},
      {"n bytes of a position", 0x462, Concat({Value(4), Value(0), Value(2)}), "abwx"},
      {"n bytes raw", 0x486, Concat({RawStr("cdef"), Value(9)}), "abcdef"},
      {"n bytes, negative n", 0x461, Concat({Str("cdef"), Value(-1)}), "ab"},
      {"n characters", 0x463, Concat({Str("あいう"), Value(2)}), "ab" + Sjis("あい")},
      {"n characters of a position", 0x464, Concat({Value(5), Value(0), Value(2)}), "ab" + Sjis("かa")},
      {"n characters raw", 0x487, Concat({RawStr(Sjis("あい")), Value(1)}), "ab" + Sjis("あ")},
      {"n characters, lead byte at the end", 0x487, Concat({RawStr("c\x82"), Value(2)}), "abc"},
  };
  for (const Case& c : cases) {
    const OneInstruction run(c.opcode, Concat({Value(2), c.operands}), [] {
      SetString(2, "ab");
      // The 'Z' makes a missing terminator visible. When only "c" is appended, it lands at index 2
      // and its 0 must replace the 'Z' at index 3, or the result would read on past "abc".
      StringVariable(2)[3] = 'Z';  // past the terminator: overwritten by the append
      SetString(4, "wxy");
      SetString(5, Sjis("かaき"));
    });
    EXPECT_EQ(GetString(2), c.expected) << c.name;
  }
}

// Plain copies end with a 0, but counted copies follow strncpy: a source at least n long is stored
// without a terminator, and a shorter one is padded with zeros. Byte counts pad to n bytes, so
// "ab" with 5 gets three zeros. Character counts pad one zero per character still missing, so あ
// with 4 writes two bytes and three zeros. A lead byte at the end of the source is not stored: "a"
// is followed by three zeros.
TEST(StringsTest, CopyForms) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
    Bytes operands;        // after s, o (o = 2)
    std::string expected;  // bytes 0-9 of string 2 afterwards (all start as '.')
  };
  const Case cases[] = {
      {"text", 0x465, Str("abc"), std::string("..abc\0....", 10)},
      {"text, second opcode", 0x467, Str("abc"), std::string("..abc\0....", 10)},
      {"position", 0x466, Concat({Value(4), Value(1)}), std::string("..xy\0.....", 10)},
      {"position, second opcode", 0x468, Concat({Value(4), Value(0)}), std::string("..wxy\0....", 10)},
      {"raw", 0x488, RawStr("$A1"), std::string("..$A1\0....", 10)},
      {"raw, second opcode", 0x489, RawStr("q"), std::string("..q\0......", 10)},
      {"n bytes of a longer text: no terminator", 0x469, Concat({Str("abcdef"), Value(3)}), "..abc....."},
      {"n bytes of a shorter text: padding", 0x469, Concat({Str("ab"), Value(5)}), std::string("..ab\0\0\0...", 10)},
      {"n bytes of a position", 0x46A, Concat({Value(4), Value(0), Value(2)}), "..wx......"},
      {"n bytes raw", 0x48A, Concat({RawStr("abcdef"), Value(6)}), "..abcdef.."},
      {"n bytes, n zero", 0x469, Concat({Str("ab"), Value(0)}), ".........."},
      {"n characters, no terminator", 0x46B, Concat({Str("あいう"), Value(2)}), ".." + Sjis("あい") + "...."},
      {"n characters, padding per character left", 0x46B, Concat({Str("あ"), Value(4)}),
       ".." + Sjis("あ") + std::string("\0\0\0...", 6)},
      {"n characters of a position", 0x46C, Concat({Value(5), Value(0), Value(2)}), ".." + Sjis("かa") + "....."},
      {"n characters raw, lead byte at the end", 0x48B, Concat({RawStr("a\x82"), Value(3)}),
       std::string("..a\0\0\0....", 10)},
  };
  for (const Case& c : cases) {
    const OneInstruction run(c.opcode, Concat({Value(2), Value(2), c.operands}), [] {
      // Filling with dots shows exactly which bytes were written. Twelve are filled and ten
      // compared, with the copy starting at byte 2.
      std::memset(StringVariable(2), '.', 12);
      SetString(4, "wxy");
      SetString(5, Sjis("かaき"));
    });
    EXPECT_EQ(Raw(2, 0, 10), c.expected) << c.name;
  }
}

// Writing each byte before reading the next would overwrite the source's own terminator with "a"
// characters and never find an end. Taking the source first turns "abcd" into "aabcd".
TEST(StringsTest, CopyOntoItselfShiftsSafely) {
  // Copying a string one byte further into itself reads the source before writing.
  const OneInstruction run(Opcode("_strcpy_var"), Concat({Value(2), Value(1), Value(2), Value(0)}), [] { SetString(2, "abcd"); });
  EXPECT_EQ(GetString(2), "aabcd");
}

// Leading spaces and tabs and one sign are accepted, and conversion stops at the first other
// character. With no digit in place, as in "x12" or "- 5", the result is 0. 4294967297 is 2^32 + 1
// and therefore becomes 1. The preset 5 in variable 10 shows that such a 0 was really stored.
TEST(StringsTest, DecimalNumbers) {
  struct Case {
    std::uint16_t opcode;
    Bytes source;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0x46D, Str("  -123abc"), -123},
      {0x46D, Str("\t+7"), 7},
      {0x46D, Str("x12"), 0},
      {0x46D, Str("- 5"), 0},
      {0x46D, Str("4294967297"), 1},  // wraps at 32 bits
      {0x46E, Concat({Value(4), Value(1)}), 42},
      {0x48C, RawStr("99"), 99},
  };
  for (const Case& c : cases) {
    const OneInstruction run(c.opcode, Concat({VarRef(10), c.source}), [] {
      SetVar(10, 5);
      SetString(4, " 42z");
    });
    EXPECT_EQ(GetVar(10), c.expected) << std::hex << c.opcode;
  }
}

// Only radix 10 produces a minus sign; -1 in radix 16 comes out as its unsigned 32-bit pattern.
// Digits above 9 are lower-case letters, up to z for 35 in radix 36. A radix of 1 or 37 still
// stores an empty string, seen from the terminator that replaces the dot at offset 1.
TEST(StringsTest, NumberToTextInARadix) {
  struct Case {
    std::int32_t value, radix;
    std::string expected;
  };
  const Case cases[] = {
      {-255, 10, "-255"}, {INT_MIN, 10, "-2147483648"}, {-1, 16, "ffffffff"}, {5, 2, "101"},
      {35, 36, "z"},      {0, 8, "0"},                  {12, 1, ""},          {12, 37, ""},
  };
  for (const Case& c : cases) {
    // The string number is read as a variable index: the operand names variable 3.
    const OneInstruction run(Opcode("_itoa"), Concat({VarRef(3), Value(1), Value(c.value), Value(c.radix)}), [] {
      std::memset(StringVariable(3), '.', 16);
    });
    EXPECT_EQ(GetString(3, 1), c.expected) << c.value << " radix " << c.radix;
    // The text goes to offset 1, so the dot at offset 0 has to survive.
    EXPECT_EQ(Raw(3, 0, 1), ".");
  }
}

// The result is 0 for equal and 1 for different, with no ordering: "abc" against "abd" gives 1,
// where strcmp would be negative. In the counted forms n stands before an inline or raw text but
// after a string position. A count of 0 compares equal, and a count past both ends compares the
// whole strings. Ignoring case, the byte forms fold each byte, so the pairs 83 41 and 83 61 match,
// while the multibyte forms treat those as two distinct characters but do fold full-width letters.
TEST(StringsTest, Comparisons) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::string first;
    Bytes operands;  // after var, s, o
    std::int32_t expected;
  };
  const std::string a = Sjis("あい");
  const std::string fullwidth_upper = Sjis("Ａ");
  const Case cases[] = {
      {"equal", 0x470, "abc", Str("abc"), 0},
      {"last byte differs", 0x470, "abc", Str("abd"), 1},
      {"prefix", 0x470, "abc", Str("ab"), 1},
      {"position", 0x471, "abc", Concat({Value(4), Value(0)}), 0},
      {"raw", 0x48D, "$A1", RawStr("$A1"), 0},
      {"case", 0x470, "ABC", Str("abc"), 1},
      {"ignoring case", 0x472, "ABC", Str("abc"), 0},
      {"ignoring case, position", 0x473, "aBc", Concat({Value(4), Value(0)}), 0},
      {"ignoring case raw", 0x48E, "ABC", RawStr("abd"), 1},
      {"first n bytes", 0x474, "abX", Concat({Value(2), Str("abY")}), 0},
      {"first n bytes differ", 0x474, "abX", Concat({Value(3), Str("abY")}), 1},
      {"first n bytes, position: n last", 0x475, "abQ", Concat({Value(4), Value(0), Value(2)}), 0},
      {"first n bytes, n past both ends", 0x48F, "ab", Concat({Value(9), RawStr("ab")}), 0},
      {"first n bytes, zero", 0x474, "x", Concat({Value(0), Str("y")}), 0},
      {"first n bytes ignoring case", 0x476, "ABx", Concat({Value(2), Str("aby")}), 0},
      {"first n bytes ignoring case, position", 0x477, "ABx", Concat({Value(4), Value(0), Value(3)}), 1},
      {"first n bytes ignoring case raw", 0x490, "AB", Concat({Value(2), RawStr("ab")}), 0},
      {"multibyte equal", 0x478, a, Str("あい"), 0},
      {"multibyte differs", 0x478, a, Str("あう"), 1},
      {"multibyte position", 0x479, "abc", Concat({Value(4), Value(0)}), 0},
      {"multibyte raw", 0x491, a, RawStr(a), 0},
      // A lead byte before the terminator is no character.
      {"multibyte, dangling lead byte", 0x491, "ab\x82", RawStr("ab"), 0},
      {"multibyte, full-width case", 0x47A, fullwidth_upper + "B", Str("ａb"), 0},
      {"multibyte, trail bytes are no letters", 0x47A, "\x83\x41", RawStr("\x83\x61"), 1},
      {"bytewise ignoring case folds trail bytes", 0x472, "\x83\x41", RawStr("\x83\x61"), 0},
      {"bytewise ignoring case leaves full-width letters", 0x472, fullwidth_upper, Str("ａ"), 1},
      {"multibyte ignoring case, position", 0x47B, "ABC", Concat({Value(4), Value(0)}), 0},
      {"multibyte ignoring case raw", 0x492, "x", RawStr("X"), 0},
      {"first n characters", 0x47C, a, Concat({Value(1), Str("あう")}), 0},
      {"first n characters differ", 0x47C, a, Concat({Value(2), Str("あう")}), 1},
      {"first n characters, position", 0x47D, "abZ", Concat({Value(4), Value(0), Value(2)}), 0},
      {"first n characters raw", 0x493, a, Concat({Value(5), RawStr(a)}), 0},
      {"first n characters ignoring case", 0x47E, "AbQ", Concat({Value(2), Str("aBR")}), 0},
      {"first n characters ignoring case, position", 0x47F, "ABZ", Concat({Value(4), Value(0), Value(3)}), 1},
      {"first n characters ignoring case raw", 0x494, "AB", Concat({Value(2), RawStr("ab")}), 0},
  };
  for (const Case& c : cases) {
    // The first string is read from string 2 at offset 0, and the position rows use "abc" in
    // string 4 as the second.
    const OneInstruction run(c.opcode, Concat({VarRef(10), Value(2), Value(0), c.operands}), [&] {
      SetVar(10, 77);
      SetString(2, c.first);
      SetString(4, "abc");
    });
    EXPECT_EQ(GetVar(10), c.expected) << c.name;
  }
}

// Byte and character lengths differ for double-byte text: ああa has 5 bytes but 3 characters. The
// two position rows both give 4 for different reasons: from offset 1 of かbcd the trail byte and
// three letters are counted as bytes, and from offset 0 かbcd is counted as four characters. A lead
// byte directly before the terminator adds no character.
TEST(StringsTest, Lengths) {
  struct Case {
    std::uint16_t opcode;
    Bytes source;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0x480, Str("ああa"), 5}, {0x482, Str("ああa"), 3}, {0x481, Concat({Value(4), Value(1)}), 4},
      {0x483, Concat({Value(4), Value(0)}), 4}, {0x495, RawStr("$A12"), 4}, {0x496, RawStr("a\x82"), 1},
      {0x495, RawStr(""), 0},
  };
  for (const Case& c : cases) {
    const OneInstruction run(c.opcode, Concat({VarRef(10), c.source}), [] {
      SetVar(10, 77);
      SetString(4, Sjis("か") + "bcd");
    });
    EXPECT_EQ(GetVar(10), c.expected) << std::hex << c.opcode;
  }
}

// The first n entries move up by the length of text1 without its 0, then text1 is written in front
// and text2 after the moved entries. With n = 2 the entries "" and "x" are three bytes. They move
// from p to p + 3, "new" fills p to p + 2, its 0 meets the empty first entry, and "end" starts at
// p + 6, over what was there, including the marker.
TEST(StringsTest, ListInsertMovesTheEntriesAndWritesBothTexts) {
  // p holds an empty string, then "x", "y" and a marker.
  const std::string list("\0x\0y\0Z", 6);
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::int32_t n;
    std::string expected;
  };
  const Case cases[] = {
      {"two entries", 0x497, 2, std::string("new\0x\0end\0", 10)},
      {"raw", 0x498, 2, std::string("new\0x\0end\0", 10)},
      {"one entry", 0x497, 1, std::string("new\0end\0\0\0", 10)},
      {"no entries: text2 lands on text1's terminator", 0x497, 0, std::string("newend\0\0\0\0", 10)},
  };
  for (const Case& c : cases) {
    const OneInstruction run(c.opcode, Concat({Value(2), Value(1), Value(c.n), Str("new"), Str("end")}), [&] {
      std::memset(StringVariable(2), 0, 32);
      StringVariable(2)[0] = '#';
      std::memcpy(StringVariable(2) + 1, list.data(), list.size());
    });
    // The insertion starts at offset 1, so the '#' before it has to stay.
    EXPECT_EQ(Raw(2, 0, 1), "#") << c.name;
    EXPECT_EQ(Raw(2, 1, 10), c.expected) << c.name;
  }
}

// Each entry is a string, its 0 and a four-byte value, six bytes for "a". The literals are split
// because a hex escape would otherwise take a following letter such as b or e as one more digit.
TEST(StringsTest, ListInsertWithValues) {
  // Entries: "a" 0 and four value bytes each; then a marker.
  const std::string list("a\0\x01\x02\x03\x04" "b\0\x05\x06\x07\x08" "Z", 13);
  // Both the plain and the raw opcode must give the same bytes. The entry moves up by 2, the
  // length of "nn", so "e" starts at 2 + 6 = 8. Its value 0x44332211 follows with the low byte
  // first.
  for (std::uint16_t opcode : {std::uint16_t{0x499}, std::uint16_t{0x49A}}) {
    const OneInstruction run(opcode, Concat({Value(2), Value(0), Value(1), Value(0x44332211), Str("nn"), Str("e")}), [&] {
      std::memset(StringVariable(2), 0, 32);
      std::memcpy(StringVariable(2), list.data(), list.size());
    });
    // "nn" and its 0, which lands on the moved entry's first byte; the rest of the moved
    // entry; then "e", its 0 and the value, over the second entry.
    EXPECT_EQ(Raw(2, 0, 16), std::string("nn\0\0\x01\x02\x03\x04" "e\0\x11\x22\x33\x44" "\0\0", 16)) << std::hex << opcode;
  }
}

// The number of bytes swapped is the longer length plus one for its terminator. "abc" and "de"
// therefore exchange four bytes each, and the 'P' at index 4 stays in place.
TEST(StringsTest, ExchangeSwapsUpToTheLongerTerminator) {
  {
    const OneInstruction run(Opcode("_strswap"), Concat({Value(2), Value(0), Value(3), Value(1)}), [] {
      SetString(2, "abc");
      StringVariable(2)[4] = 'P';
      std::memset(StringVariable(3), '.', 8);
      SetString(3, "de", 1);
    });
    EXPECT_EQ(Raw(2, 0, 5), std::string("de\0.P", 5));  // position 3 received the byte after "de"
    EXPECT_EQ(Raw(3, 0, 6), std::string(".abc\0.", 6));
  }
  // Two empty strings: nothing moves.
  const OneInstruction run(Opcode("_strswap"), Concat({Value(2), Value(0), Value(3), Value(0)}), [] {
    std::memcpy(StringVariable(2), "\0q", 2);
    std::memcpy(StringVariable(3), "\0r", 2);
  });
  EXPECT_EQ(Raw(2, 0, 2), std::string("\0q", 2));
  EXPECT_EQ(Raw(3, 0, 2), std::string("\0r", 2));
}

// Expected values are the last variable read as a little-endian number: "abcd" gives 0x64636261,
// and あい, stored as 82 A0 82 A2, gives 0xA282A082. Counts of INT_MAX must neither wrap the
// position round nor keep the run from ending.
TEST(StringsTest, WritesStopAtTheEndOfMemory) {
  // String 5 moved onto the last variable: four bytes fit, everything behind is dropped,
  // however long the run.
  struct Case {
    const char* name;
    std::uint16_t opcode;
    Bytes operands;  // after s = 5
    std::uint32_t expected_last;
  };
  const Case cases[] = {
      {"copy", 0x465, Concat({Value(0), Str("abcdefgh")}), 0x64636261},
      {"append", 0x45D, Str("abcdefgh"), 0x64636261},
      {"n bytes", 0x469, Concat({Value(1), Str("abc"), Value(INT_MAX)}), 0x63626100},
      {"n characters", 0x46B, Concat({Value(0), Str("あいう"), Value(INT_MAX)}), 0xA282A082},
      {"list insert", 0x497, Concat({Value(0), Value(INT_MAX), Str("ab"), Str("cd")}), 0x00006261},
      {"list insert with values", 0x499, Concat({Value(0), Value(INT_MAX), Value(-1), Str("ab"), Str("cd")}), 0x00006261},
      {"exchange", 0x49B, Concat({Value(0), Value(6), Value(0)}), 0x7A7A7A7A},
      {"number", 0x46F, Concat({Value(0), Value(-123456789), Value(10)}), 0x3332312D},
  };
  for (const Case& c : cases) {
    const std::uint16_t opcode = c.opcode;
    test::Engine engine;
    // Bytes that a command leaves alone then count as 0, as in the row that starts at offset 1 and
    // expects a low byte of 00.
    SetVar(kLastVar, 0);
    // Forty characters are far more than the four bytes available at the end of memory, so the
    // exchange has to drop most of what it moves.
    std::memset(StringVariable(6), 'z', 40);
    StringVariable(6)[40] = 0;
    ImageBuilder b;
    // This instruction changes the start-index table so that string 5 begins at the last variable.
    // It has to run before the command under test, in the same engine.
    b.Op(Opcode("_set_string_base"), {Value(5), VarRef(kLastVar)});
    // _itoa reads its string number as a variable index.
    b.Op(opcode, {Concat({opcode == 0x46F ? VarRef(5) : Value(5), c.operands})}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(static_cast<std::uint32_t>(GetVar(kLastVar)), c.expected_last) << c.name;
    EXPECT_TRUE(engine.Boxes().empty()) << c.name;
  }
}

// The numbers 1024, -1 and 5000 name no string. As a target such a number swallows the write, and
// as a source it reads as an empty string, so string 2 loses its "abc" and the measured length is
// 0.
TEST(StringsTest, StringNumbersOutsideTheTableReachNothing) {
  test::Engine engine;
  SetString(2, "abc");
  ImageBuilder b;
  b.Op(Opcode("_strcpy"), {Value(1024), Value(0), Str("xyz")})
      .Op(Opcode("_strcpy_var"), {Value(2), Value(0), Value(-1), Value(0)})
      .Op(Opcode("_strlen_var"), {VarRef(10), Value(5000), Value(0)})
      .Op(0x000);
  // The preset 9 shows that the length 0 was really written.
  SetVar(10, 9);
  engine.Run(b.bytes());
  EXPECT_EQ(GetString(2), "");  // an empty string was copied
  EXPECT_EQ(GetVar(10), 0);
}

}  // namespace
}  // namespace script
