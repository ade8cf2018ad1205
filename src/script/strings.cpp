// Library 4: character-class tests and string commands over the string variables.
//
// Operand forms (the catalogue names them): a test takes a value c, its _at form the byte or
// the two bytes at a string position (s, o); a string command takes a text operand expanded
// in plain mode, its _var form a second string position (s2, o2), its _raw form an inline
// text used as it stands. Results go to the first (var) operand: tests 1 or 0, comparisons
// 0 when equal and 1 otherwise.
//
// Shift-JIS: a byte 0x81-0x9F or 0xE0-0xFC leads a two-byte character. Commands that count
// characters never split one: a lead byte followed by the terminating 0 ends the string.
//
// Bytes live in VariableMemory (see strings.h): a string reaches its end at its terminating 0
// or at the end of VariableMemory, and writes beyond either end of VariableMemory are
// dropped. Counts below 0 count as 0.
#include "script/strings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <span>

#include "platform/text_codec.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace script {
namespace {

static_assert(std::endian::native == std::endian::little,
              "string variables overlay VariableMemory's entries low byte first");

// A position that no offset brings back into VariableMemory.
constexpr std::int64_t kNowhere = INT64_MIN / 4;

std::span<std::uint8_t> Memory() {
  const std::span<std::int32_t> vars = Variables();
  return {reinterpret_cast<std::uint8_t*>(vars.data()), vars.size() * 4};
}

std::int64_t MemorySize() { return VariableCount() * 4; }


std::int64_t Count(std::int32_t n) { return n < 0 ? 0 : n; }

std::uint8_t Low8(std::int32_t v) { return static_cast<std::uint8_t>(v); }

// Bytes of the string at pos up to (not including) its terminating 0.
std::int64_t TextLength(std::int64_t pos) {
  const std::int64_t size = MemorySize();
  if (pos < 0 || pos >= size) return 0;
  const std::uint8_t* start = Memory().data() + pos;
  const void* nul = std::memchr(start, 0, static_cast<std::size_t>(size - pos));
  return nul ? static_cast<const std::uint8_t*>(nul) - start : size - pos;
}

// Writes `bytes` from pos on, then 0 bytes until `total` bytes are written; only the part
// inside VariableMemory is touched, so a long run of padding costs nothing outside it.
void WritePadded(std::int64_t pos, std::string_view bytes, std::int64_t total) {
  const std::int64_t size = MemorySize();
  const std::int64_t first = std::max<std::int64_t>(pos, 0);
  const std::int64_t last = std::min(pos + total, size);  // exclusive
  std::span<std::uint8_t> memory = Memory();
  for (std::int64_t at = first; at < last; ++at) {
    const std::int64_t i = at - pos;
    memory[static_cast<std::size_t>(at)] =
        i < static_cast<std::int64_t>(bytes.size()) ? static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]) : 0;
  }
}

void WriteTextZ(std::int64_t pos, std::string_view bytes) {
  WritePadded(pos, bytes, static_cast<std::int64_t>(bytes.size()) + 1);
}

std::string_view ReadRawOperand() { return ReadInlineString(); }

// The text up to the first n characters, a character whole or not at all; a lead byte at the
// end (before the terminating 0) is no character.
std::string FirstChars(std::string_view text, std::int64_t n) {
  std::size_t i = 0;
  for (std::int64_t k = 0; k < n && i < text.size(); ++k) {
    if (IsLeadByte(static_cast<std::uint8_t>(text[i]))) {
      if (i + 1 >= text.size()) break;
      i += 2;
    } else {
      i += 1;
    }
  }
  return std::string(text.substr(0, i));
}

std::int64_t CharCount(std::string_view text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    if (IsLeadByte(static_cast<std::uint8_t>(text[i]))) {
      if (i + 1 >= text.size()) break;
      i += 2;
    } else {
      i += 1;
    }
  }
  return n;
}

// --- single-byte classes: plain ASCII, bytes from 0x80 up in none of them ---
bool IsUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
bool IsAlpha(std::uint8_t c) { return IsUpper(c) || IsLower(c); }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool IsAlnum(std::uint8_t c) { return IsAlpha(c) || IsDigit(c); }
bool IsAscii(std::uint8_t c) { return c < 0x80; }
bool IsCntrl(std::uint8_t c) { return c < 0x20 || c == 0x7F; }
bool IsCsym(std::uint8_t c) { return IsAlnum(c) || c == '_'; }
bool IsCsymf(std::uint8_t c) { return IsAlpha(c) || c == '_'; }
bool IsPrint(std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }
bool IsGraph(std::uint8_t c) { return c >= 0x21 && c <= 0x7E; }
bool IsPunct(std::uint8_t c) { return IsGraph(c) && !IsAlnum(c); }
bool IsSpace(std::uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool IsXdigit(std::uint8_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsNonzero(std::uint8_t c) { return c != 0; }

// Half-width katakana: letters 0xA6-0xDF, symbols 0xA1-0xA5.
bool IsKanaLetter(std::uint8_t c) { return c >= 0xA6 && c <= 0xDF; }
bool IsKanaSymbol(std::uint8_t c) { return c >= 0xA1 && c <= 0xA5; }
bool IsKana(std::uint8_t c) { return c >= 0xA1 && c <= 0xDF; }
bool IsAlnumKana(std::uint8_t c) { return IsAlnum(c) || IsKanaLetter(c); }
bool IsAlphaKana(std::uint8_t c) { return IsAlpha(c) || IsKanaLetter(c); }
bool IsGraphKana(std::uint8_t c) { return IsGraph(c) || IsKana(c); }
bool IsPunctKana(std::uint8_t c) { return IsPunct(c) || IsKanaSymbol(c); }
bool IsPrintKana(std::uint8_t c) { return IsPrint(c) || IsKana(c); }
bool IsLead(std::uint8_t c) { return IsLeadByte(c); }
bool IsTrail(std::uint8_t c) { return IsTrailByte(c); }

// --- double-byte classes, from code page 932's mapping to Unicode ---
enum : std::uint8_t {
  kDbPrint = 1,  // an assigned character
  kDbAlpha = 2,  // a letter: Latin, Greek, Cyrillic, kana, kanji and the iteration marks
  kDbDigit = 4,
  kDbUpper = 8,
  kDbLower = 16,
  kDbSpace = 32,
};

bool ValidDoubleByte(std::uint16_t c) {
  return IsLeadByte(static_cast<std::uint8_t>(c >> 8)) && IsTrailByte(static_cast<std::uint8_t>(c));
}

char32_t DecodeUtf8(const std::string& s) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0) return char32_t((b(0) & 0x1F) << 6 | (b(1) & 0x3F));
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0) {
    return char32_t((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
  }
  return 0xFFFD;  // no single character of the planes code page 932 maps to
}

std::uint8_t ClassOf(char32_t u) {
  const auto in = [u](char32_t lo, char32_t hi) { return u >= lo && u <= hi; };
  if (u == 0xFFFD) return 0;
  std::uint8_t bits = kDbPrint;
  if (u == 0x3000) bits |= kDbSpace;
  if (in(0xFF10, 0xFF19)) bits |= kDbDigit;
  if (in(0xFF21, 0xFF3A) || in(0x0391, 0x03A9) || in(0x0410, 0x042F) || u == 0x0401) bits |= kDbUpper | kDbAlpha;
  if (in(0xFF41, 0xFF5A) || in(0x03B1, 0x03C9) || in(0x0430, 0x044F) || u == 0x0451) bits |= kDbLower | kDbAlpha;
  const bool hiragana = in(0x3041, 0x3096) || in(0x309D, 0x309E);
  const bool katakana = in(0x30A1, 0x30FA) || in(0x30FC, 0x30FE);
  const bool ideograph = in(0x3400, 0x9FFF) || in(0xF900, 0xFAFF) || in(0x3005, 0x3007);
  if (hiragana || katakana || ideograph) bits |= kDbAlpha;
  return bits;
}

// Class bits of every double-byte code, indexed by (lead - 0x80) * 256 + trail; built once.
const std::array<std::uint8_t, 128 * 256>& DoubleByteClasses() {
  static const std::array<std::uint8_t, 128 * 256> table = [] {
    std::array<std::uint8_t, 128 * 256> t{};
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLeadByte(static_cast<std::uint8_t>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsTrailByte(static_cast<std::uint8_t>(trail))) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        t[(lead - 0x80) * 256 + trail] = ClassOf(DecodeUtf8(platform::SjisToUtf8(std::string_view(pair, 2))));
      }
    }
    return t;
  }();
  return table;
}

std::uint8_t DoubleByteClass(std::uint16_t c) {
  if (!ValidDoubleByte(c)) return 0;
  return DoubleByteClasses()[static_cast<std::size_t>(((c >> 8) - 0x80) * 256 + (c & 0xFF))];
}

// A code up to 0xFF is a single-byte character; above, lead byte in bits 8-15.
bool MbAlpha(std::uint16_t c) { return c <= 0xFF ? IsAlphaKana(Low8(c)) : (DoubleByteClass(c) & kDbAlpha) != 0; }
bool MbDigit(std::uint16_t c) { return c <= 0xFF ? IsDigit(Low8(c)) : (DoubleByteClass(c) & kDbDigit) != 0; }
bool MbLower(std::uint16_t c) { return c <= 0xFF ? IsLower(Low8(c)) : (DoubleByteClass(c) & kDbLower) != 0; }
bool MbUpper(std::uint16_t c) { return c <= 0xFF ? IsUpper(Low8(c)) : (DoubleByteClass(c) & kDbUpper) != 0; }
bool MbPrint(std::uint16_t c) { return c <= 0xFF ? IsPrintKana(Low8(c)) : (DoubleByteClass(c) & kDbPrint) != 0; }
bool MbSpace(std::uint16_t c) { return c <= 0xFF ? IsSpace(Low8(c)) : (DoubleByteClass(c) & kDbSpace) != 0; }
bool Hiragana(std::uint16_t c) { return c >= 0x829F && c <= 0x82F1; }
bool Katakana(std::uint16_t c) { return c >= 0x8340 && c <= 0x8396 && c != 0x837F; }
bool NonKanji(std::uint16_t c) { return c > 0xFF && ValidDoubleByte(c) && c < 0x889F; }
bool Kanji1(std::uint16_t c) { return ValidDoubleByte(c) && c >= 0x889F && c <= 0x9872; }
bool Kanji2(std::uint16_t c) { return ValidDoubleByte(c) && c >= 0x989F && c <= 0xEAA4; }
bool DoubleByte(std::uint16_t c) { return c > 0xFF && ValidDoubleByte(c); }
bool Symbol(std::uint16_t c) { return c >= 0x8141 && c <= 0x81AC && c != 0x817F; }

// var, c: var := P(low 8 bits of c). The operand is evaluated once for both conditions.
template <bool (*P)(std::uint8_t)>
Flow ByteTest() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t c = EvalValue();
  SetVar(var, P(Low8(c)) ? 1 : 0);
  return Flow::Continue;
}

// var, s, o: var := P(byte at (s, o)).
template <bool (*P)(std::uint8_t)>
Flow ByteTestAt() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  SetVar(var, P(TextByte(TextPosition(s, o))) ? 1 : 0);
  return Flow::Continue;
}

// var, c: var := P(low 16 bits of c).
template <bool (*P)(std::uint16_t)>
Flow CharTest() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t c = EvalValue();
  SetVar(var, P(static_cast<std::uint16_t>(c)) ? 1 : 0);
  return Flow::Continue;
}

// var, s, o: var := P(the two bytes at (s, o) as a little-endian code: byte o low).
template <bool (*P)(std::uint16_t)>
Flow CharTestAt() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::int64_t pos = TextPosition(s, o);
  const std::uint16_t code = static_cast<std::uint16_t>(TextByte(pos) | TextByte(pos + 1) << 8);
  SetVar(var, P(code) ? 1 : 0);
  return Flow::Continue;
}

// The byte type of c given the type of the byte before it: after a lead byte (type 1) 2 for a
// trail byte, else 1 for a lead byte, 0 for a printable single byte or half-width katakana;
// -1 otherwise.
std::int32_t ByteType(std::uint8_t c, std::int32_t type) {
  if (type == 1) return IsTrailByte(c) ? 2 : -1;
  if (IsLeadByte(c)) return 1;
  return IsPrintKana(c) ? 0 : -1;
}

// --- text sources of the three operand forms ---
enum class Source { Text, Var, Raw };

// Reads the source string of a command: an expanded text, a string position, or raw text.
std::string ReadSource(Source form, int buffer) {
  switch (form) {
    case Source::Text: return std::string(ReadTextOperand(buffer));
    case Source::Raw: return std::string(ReadRawOperand());
    case Source::Var: {
      const std::int32_t s2 = EvalValue();
      const std::int32_t o2 = EvalValue();
      return ReadText(TextPosition(s2, o2));
    }
  }
  return {};
}

// s, source[, n]: appends to string s at its terminating 0 (counted from its start).
enum class Limit { None, Bytes, Chars };

template <Source kForm, Limit kLimit>
Flow Append() {
  const std::int32_t s = EvalValue();
  std::string text = ReadSource(kForm, 0);
  if constexpr (kLimit != Limit::None) {
    const std::int64_t n = Count(EvalValue());
    text = kLimit == Limit::Bytes ? text.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(n, text.size())))
                                  : FirstChars(text, n);
  }
  const std::int64_t start = TextPosition(s, 0);
  WriteTextZ(start + TextLength(start), text);
  return Flow::Continue;
}

// s, o, source: the source with its terminating 0 at (s, o).
template <Source kForm>
Flow CopyTo() {
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::string text = ReadSource(kForm, 0);
  WriteTextZ(TextPosition(s, o), text);
  return Flow::Continue;
}

// s, o, source, n: exactly n bytes, the source's bytes and then 0 bytes (no terminator when
// the source has n bytes or more).
template <Source kForm>
Flow CopyBytes() {
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::string text = ReadSource(kForm, 0);
  const std::int64_t n = Count(EvalValue());
  WritePadded(TextPosition(s, o), text, n);
  return Flow::Continue;
}

// s, o, source, n: at most n characters, whole; the terminating 0 and the characters not
// copied each take one 0 byte. A lead byte before the terminator is written as 0 with it.
template <Source kForm>
Flow CopyChars() {
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::string text = ReadSource(kForm, 0);
  std::int64_t left = Count(EvalValue());
  std::string out;
  std::size_t i = 0;
  while (left > 0) {
    --left;
    const std::uint8_t c = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    if (c != 0 && IsLeadByte(c)) {
      if (i + 1 >= text.size()) {
        out.append(2, '\0');
        break;
      }
      out.append(text, i, 2);
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
      ++i;
      if (c == 0) break;
    }
  }
  WritePadded(TextPosition(s, o), out, static_cast<std::int64_t>(out.size()) + left);
  return Flow::Continue;
}

// Leading blanks, an optional sign, decimal digits up to the first other byte; 0 without.
std::int32_t DecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(static_cast<std::uint8_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  while (i < text.size() && IsDigit(static_cast<std::uint8_t>(text[i]))) {
    value = value * 10u + static_cast<std::uint32_t>(text[i++] - '0');
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// var, source: var := the decimal number at the start of the source.
template <Source kForm>
Flow ToNumber() {
  const std::int32_t var = EvalVarIndex();
  const std::string text = ReadSource(kForm, 0);
  SetVar(var, DecimalPrefix(text));
  return Flow::Continue;
}

// --- comparisons: 0 when equal, 1 otherwise ---
enum class Unit { Bytes, Chars };

std::uint8_t FoldAscii(std::uint8_t c) { return IsUpper(c) ? static_cast<std::uint8_t>(c + 0x20) : c; }

// The part of a string that a comparison looks at, case folded when asked: bytewise A-Z for
// byte comparisons; for character comparisons single-byte A-Z and full-width A-Z, and the
// trail bytes of other characters left alone.
std::string Canonical(std::string_view text, Unit unit, bool fold, std::int64_t limit) {
  std::string out;
  if (unit == Unit::Bytes) {
    out = text.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(limit, text.size())));
    if (fold) {
      for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<std::uint8_t>(c)));
    }
    return out;
  }
  out = FirstChars(text, limit);
  if (!fold) return out;
  for (std::size_t i = 0; i < out.size();) {
    const std::uint8_t c = static_cast<std::uint8_t>(out[i]);
    if (IsLeadByte(c)) {
      const std::uint16_t code = static_cast<std::uint16_t>(c << 8 | static_cast<std::uint8_t>(out[i + 1]));
      if (code >= 0x8260 && code <= 0x8279) out[i + 1] = static_cast<char>(static_cast<std::uint8_t>(out[i + 1]) + 0x21);
      i += 2;
    } else {
      out[i] = static_cast<char>(FoldAscii(c));
      i += 1;
    }
  }
  return out;
}

// var, s, o, [n,] source (n after the source in the _var form).
template <Source kForm, Unit kUnit, bool kFold, bool kCounted>
Flow Compare() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  std::int64_t n = INT64_MAX;
  if (kCounted && kForm != Source::Var) n = Count(EvalValue());
  const std::string second = ReadSource(kForm, 0);
  if (kCounted && kForm == Source::Var) n = Count(EvalValue());
  const std::string first = ReadText(TextPosition(s, o));
  const bool equal = Canonical(first, kUnit, kFold, n) == Canonical(second, kUnit, kFold, n);
  SetVar(var, equal ? 0 : 1);
  return Flow::Continue;
}

// var, source: var := its length in bytes or in characters.
template <Source kForm, Unit kUnit>
Flow Length() {
  const std::int32_t var = EvalVarIndex();
  const std::string text = ReadSource(kForm, 0);
  SetVar(var, static_cast<std::int32_t>(kUnit == Unit::Bytes ? static_cast<std::int64_t>(text.size()) : CharCount(text)));
  return Flow::Continue;
}

// s, o, n, [value,] text1, text2: inserts text1 at p = (s, o) in front of the list of n
// entries there and writes text2 behind them. An entry is a string and its terminating 0,
// followed by 4 value bytes in lists with values; the value goes behind text2's 0.
template <bool kRaw, bool kValues>
Flow ListInsert() {
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::int64_t n = Count(EvalValue());
  const std::int32_t value = kValues ? EvalValue() : 0;
  const std::string text1(kRaw ? ReadRawOperand() : ReadTextOperand(0));
  const std::string text2(kRaw ? ReadRawOperand() : ReadTextOperand(1));
  const std::int64_t p = TextPosition(s, o);
  const std::int64_t extra = kValues ? 4 : 0;
  const std::int64_t size = MemorySize();
  // q := p advanced over n entries. Outside VariableMemory every entry is an empty string,
  // so those stretches are crossed in one step.
  std::int64_t q = p;
  std::int64_t left = n;
  while (left > 0) {
    if (q < 0 || q >= size) {
      const std::int64_t step = 1 + extra;
      std::int64_t take = left;
      if (q < 0) take = std::min(left, (-q + step - 1) / step);
      q += take * step;
      left -= take;
      continue;
    }
    q += TextLength(q) + 1 + extra;
    --left;
  }
  const std::int64_t l1 = static_cast<std::int64_t>(text1.size());
  // Move the q - p bytes at p to p + L1 (through a copy: the ranges overlap). Only bytes that
  // land inside VariableMemory matter; those read from outside it are 0.
  const std::int64_t first = std::max(p, -l1);
  const std::int64_t last = std::min(q, size);
  std::string moved;
  for (std::int64_t at = first; at < last; ++at) moved.push_back(static_cast<char>(TextByte(at)));
  WriteText(first + l1, moved);
  WriteTextZ(p, text1);
  const std::int64_t tail = q + l1;
  WriteTextZ(tail, text2);
  if (kValues) {
    const std::int64_t at = tail + static_cast<std::int64_t>(text2.size()) + 1;
    for (int i = 0; i < 4; ++i) SetTextByte(at + i, static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
  }
  return Flow::Continue;
}

}  // namespace

std::int64_t TextPosition(std::int32_t s, std::int64_t o) {
  if (s < 0 || s >= kStringCount) return kNowhere;
  return std::int64_t{StringStartIndex(s)} * 4 + o;
}

std::uint8_t TextByte(std::int64_t pos) {
  if (pos < 0 || pos >= MemorySize()) return 0;
  return Memory()[static_cast<std::size_t>(pos)];
}

void SetTextByte(std::int64_t pos, std::uint8_t value) {
  if (pos < 0 || pos >= MemorySize()) return;
  Memory()[static_cast<std::size_t>(pos)] = value;
}

void WriteText(std::int64_t pos, std::string_view bytes) {
  WritePadded(pos, bytes, static_cast<std::int64_t>(bytes.size()));
}

std::string ReadText(std::int64_t pos) {
  const std::int64_t length = TextLength(pos);
  if (length == 0) return {};
  return std::string(reinterpret_cast<const char*>(Memory().data() + pos), static_cast<std::size_t>(length));
}

std::string_view ReadTextOperand(int buffer) { return ReadExpandedText(buffer & 1); }

namespace cmd {

// var, c: the single-byte ASCII classes of the low 8 bits of c.
Flow _is_alnum() { return ByteTest<IsAlnum>(); }
Flow _is_alpha() { return ByteTest<IsAlpha>(); }
Flow _is_ascii() { return ByteTest<IsAscii>(); }
Flow _is_cntrl() { return ByteTest<IsCntrl>(); }
Flow _is_csym() { return ByteTest<IsCsym>(); }
Flow _is_csymf() { return ByteTest<IsCsymf>(); }
Flow _is_digit() { return ByteTest<IsDigit>(); }
Flow _is_print() { return ByteTest<IsPrint>(); }
Flow _is_graph() { return ByteTest<IsGraph>(); }
Flow _is_punct() { return ByteTest<IsPunct>(); }
Flow _is_space() { return ByteTest<IsSpace>(); }
Flow _is_lower() { return ByteTest<IsLower>(); }
Flow _is_upper() { return ByteTest<IsUpper>(); }
Flow _is_xdigit() { return ByteTest<IsXdigit>(); }
// Every odd opcode 0x401-0x41B runs this one test: var, s, o: is the byte at (s, o) not 0?
Flow _is_nonzero_at() { return ByteTestAt<IsNonzero>(); }

// var, c / var, s, o: classes with half-width katakana (letters 0xA6-0xDF, symbols 0xA1-0xA5).
Flow _is_alnum_kana() { return ByteTest<IsAlnumKana>(); }
Flow _is_alnum_kana_at() { return ByteTestAt<IsAlnumKana>(); }
Flow _is_alpha_kana() { return ByteTest<IsAlphaKana>(); }
Flow _is_alpha_kana_at() { return ByteTestAt<IsAlphaKana>(); }
Flow _is_graph_kana() { return ByteTest<IsGraphKana>(); }
Flow _is_graph_kana_at() { return ByteTestAt<IsGraphKana>(); }
Flow _is_kana() { return ByteTest<IsKana>(); }
Flow _is_kana_at() { return ByteTestAt<IsKana>(); }
Flow _is_kana_letter() { return ByteTest<IsKanaLetter>(); }
Flow _is_kana_letter_at() { return ByteTestAt<IsKanaLetter>(); }
Flow _is_kana_symbol() { return ByteTest<IsKanaSymbol>(); }
Flow _is_kana_symbol_at() { return ByteTestAt<IsKanaSymbol>(); }
Flow _is_lead_byte() { return ByteTest<IsLead>(); }
Flow _is_lead_byte_at() { return ByteTestAt<IsLead>(); }
Flow _is_punct_kana() { return ByteTest<IsPunctKana>(); }
Flow _is_punct_kana_at() { return ByteTestAt<IsPunctKana>(); }
Flow _is_print_kana() { return ByteTest<IsPrintKana>(); }
Flow _is_print_kana_at() { return ByteTestAt<IsPrintKana>(); }
Flow _is_trail_byte() { return ByteTest<IsTrail>(); }
Flow _is_trail_byte_at() { return ByteTestAt<IsTrail>(); }

// var, c / var, s, o: classes of a character code (the _at forms read it little-endian).
Flow _is_mb_alpha() { return CharTest<MbAlpha>(); }
Flow _is_mb_alpha_at() { return CharTestAt<MbAlpha>(); }
Flow _is_mb_digit() { return CharTest<MbDigit>(); }
Flow _is_mb_digit_at() { return CharTestAt<MbDigit>(); }
Flow _is_hiragana() { return CharTest<Hiragana>(); }
Flow _is_hiragana_at() { return CharTestAt<Hiragana>(); }
Flow _is_katakana() { return CharTest<Katakana>(); }
Flow _is_katakana_at() { return CharTestAt<Katakana>(); }
Flow _is_non_kanji() { return CharTest<NonKanji>(); }
Flow _is_non_kanji_at() { return CharTestAt<NonKanji>(); }
Flow _is_kanji1() { return CharTest<Kanji1>(); }
Flow _is_kanji1_at() { return CharTestAt<Kanji1>(); }
Flow _is_kanji2() { return CharTest<Kanji2>(); }
Flow _is_kanji2_at() { return CharTestAt<Kanji2>(); }
Flow _is_mb_lower() { return CharTest<MbLower>(); }
Flow _is_mb_lower_at() { return CharTestAt<MbLower>(); }
Flow _is_double_byte() { return CharTest<DoubleByte>(); }
Flow _is_double_byte_at() { return CharTestAt<DoubleByte>(); }
Flow _is_mb_print() { return CharTest<MbPrint>(); }
Flow _is_mb_print_at() { return CharTestAt<MbPrint>(); }
Flow _is_mb_space() { return CharTest<MbSpace>(); }
Flow _is_mb_space_at() { return CharTestAt<MbSpace>(); }
Flow _is_symbol() { return CharTest<Symbol>(); }
Flow _is_symbol_at() { return CharTestAt<Symbol>(); }
Flow _is_mb_upper() { return CharTest<MbUpper>(); }
Flow _is_mb_upper_at() { return CharTestAt<MbUpper>(); }

// var, type, c: the type operand is read as a variable index, so only an operand that names
// variable 1 asks for the trail-byte test.
Flow _byte_type() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t type = EvalVarIndex();
  const std::int32_t c = EvalValue();
  SetVar(var, ByteType(Low8(c), type));
  return Flow::Continue;
}

// var, s, o, type: the same for the byte at (s, o), with the type as a value.
Flow _byte_type_at() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::int32_t type = EvalValue();
  SetVar(var, ByteType(TextByte(TextPosition(s, o)), type));
  return Flow::Continue;
}

// var, s, o, n: bytes taken by the first n characters at (s, o).
Flow _char_bytes() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::int64_t n = Count(EvalValue());
  SetVar(var, static_cast<std::int32_t>(FirstChars(ReadText(TextPosition(s, o)), n).size()));
  return Flow::Continue;
}

// s, source: append; _strncat with n bytes at most, _mbsncat with n characters at most.
Flow _strcat() { return Append<Source::Text, Limit::None>(); }
Flow _strcat_var() { return Append<Source::Var, Limit::None>(); }
Flow _strcat_raw() { return Append<Source::Raw, Limit::None>(); }
Flow _strncat() { return Append<Source::Text, Limit::Bytes>(); }
Flow _strncat_var() { return Append<Source::Var, Limit::Bytes>(); }
Flow _strncat_raw() { return Append<Source::Raw, Limit::Bytes>(); }
Flow _mbsncat() { return Append<Source::Text, Limit::Chars>(); }
Flow _mbsncat_var() { return Append<Source::Var, Limit::Chars>(); }
Flow _mbsncat_raw() { return Append<Source::Raw, Limit::Chars>(); }

// s, o, source[, n]: copy with its terminator; exactly n bytes; at most n characters.
Flow _strcpy() { return CopyTo<Source::Text>(); }
Flow _strcpy_var() { return CopyTo<Source::Var>(); }
Flow _strcpy_raw() { return CopyTo<Source::Raw>(); }
Flow _strncpy() { return CopyBytes<Source::Text>(); }
Flow _strncpy_var() { return CopyBytes<Source::Var>(); }
Flow _strncpy_raw() { return CopyBytes<Source::Raw>(); }
Flow _mbsncpy() { return CopyChars<Source::Text>(); }
Flow _mbsncpy_var() { return CopyChars<Source::Var>(); }
Flow _mbsncpy_raw() { return CopyChars<Source::Raw>(); }

// var, source: the decimal number at its start.
Flow _atoi() { return ToNumber<Source::Text>(); }
Flow _atoi_var() { return ToNumber<Source::Var>(); }
Flow _atoi_raw() { return ToNumber<Source::Raw>(); }

// s, o, value, radix: value as text in the radix (2-36, lower-case letters) with its
// terminator at (s, o); signed in radix 10, unsigned in the others. The string number is read
// as a variable index. A radix outside 2-36 writes the empty string.
Flow _itoa() {
  const std::int32_t s = EvalVarIndex();
  const std::int32_t o = EvalValue();
  const std::int32_t value = EvalValue();
  const std::int32_t radix = EvalValue();
  std::string text;
  if (radix >= 2 && radix <= 36) {
    const bool negative = radix == 10 && value < 0;
    std::uint32_t u = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
      const std::uint32_t digit = u % static_cast<std::uint32_t>(radix);
      text.push_back(static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
      u /= static_cast<std::uint32_t>(radix);
    } while (u != 0);
    if (negative) text.push_back('-');
    std::reverse(text.begin(), text.end());
  }
  WriteTextZ(TextPosition(s, o), text);
  return Flow::Continue;
}

// var, s, o, source: 0 when the strings are equal (byte for byte, ignoring the case of A-Z,
// as characters, as characters ignoring case), else 1.
Flow _strcmp() { return Compare<Source::Text, Unit::Bytes, false, false>(); }
Flow _strcmp_var() { return Compare<Source::Var, Unit::Bytes, false, false>(); }
Flow _strcmp_raw() { return Compare<Source::Raw, Unit::Bytes, false, false>(); }
Flow _stricmp() { return Compare<Source::Text, Unit::Bytes, true, false>(); }
Flow _stricmp_var() { return Compare<Source::Var, Unit::Bytes, true, false>(); }
Flow _stricmp_raw() { return Compare<Source::Raw, Unit::Bytes, true, false>(); }
Flow _mbscmp() { return Compare<Source::Text, Unit::Chars, false, false>(); }
Flow _mbscmp_var() { return Compare<Source::Var, Unit::Chars, false, false>(); }
Flow _mbscmp_raw() { return Compare<Source::Raw, Unit::Chars, false, false>(); }
Flow _mbsicmp() { return Compare<Source::Text, Unit::Chars, true, false>(); }
Flow _mbsicmp_var() { return Compare<Source::Var, Unit::Chars, true, false>(); }
Flow _mbsicmp_raw() { return Compare<Source::Raw, Unit::Chars, true, false>(); }
// var, s, o, n, text / var, s, o, s2, o2, n: the first n bytes or characters.
Flow _strncmp() { return Compare<Source::Text, Unit::Bytes, false, true>(); }
Flow _strncmp_var() { return Compare<Source::Var, Unit::Bytes, false, true>(); }
Flow _strncmp_raw() { return Compare<Source::Raw, Unit::Bytes, false, true>(); }
Flow _strnicmp() { return Compare<Source::Text, Unit::Bytes, true, true>(); }
Flow _strnicmp_var() { return Compare<Source::Var, Unit::Bytes, true, true>(); }
Flow _strnicmp_raw() { return Compare<Source::Raw, Unit::Bytes, true, true>(); }
Flow _mbsncmp() { return Compare<Source::Text, Unit::Chars, false, true>(); }
Flow _mbsncmp_var() { return Compare<Source::Var, Unit::Chars, false, true>(); }
Flow _mbsncmp_raw() { return Compare<Source::Raw, Unit::Chars, false, true>(); }
Flow _mbsnicmp() { return Compare<Source::Text, Unit::Chars, true, true>(); }
Flow _mbsnicmp_var() { return Compare<Source::Var, Unit::Chars, true, true>(); }
Flow _mbsnicmp_raw() { return Compare<Source::Raw, Unit::Chars, true, true>(); }

// var, source: length in bytes; in characters (a double-byte character counts 1).
Flow _strlen() { return Length<Source::Text, Unit::Bytes>(); }
Flow _strlen_var() { return Length<Source::Var, Unit::Bytes>(); }
Flow _strlen_raw() { return Length<Source::Raw, Unit::Bytes>(); }
Flow _mbslen() { return Length<Source::Text, Unit::Chars>(); }
Flow _mbslen_var() { return Length<Source::Var, Unit::Chars>(); }
Flow _mbslen_raw() { return Length<Source::Raw, Unit::Chars>(); }

Flow _list_insert() { return ListInsert<false, false>(); }
Flow _list_insert_raw() { return ListInsert<true, false>(); }
Flow _list_insert_value() { return ListInsert<false, true>(); }
Flow _list_insert_value_raw() { return ListInsert<true, true>(); }

// s, o, s2, o2: exchanges the two strings byte by byte from their start up to and including
// the longer one's terminator; two empty strings stay as they are.
Flow _strswap() {
  const std::int32_t s = EvalValue();
  const std::int32_t o = EvalValue();
  const std::int32_t s2 = EvalValue();
  const std::int32_t o2 = EvalValue();
  const std::int64_t a = TextPosition(s, o);
  const std::int64_t b = TextPosition(s2, o2);
  const std::int64_t la = TextLength(a);
  const std::int64_t lb = TextLength(b);
  if (la == 0 && lb == 0) return Flow::Continue;
  const std::int64_t span = std::max(la, lb);
  for (std::int64_t i = 0; i <= span; ++i) {
    const std::uint8_t x = TextByte(a + i);
    SetTextByte(a + i, TextByte(b + i));
    SetTextByte(b + i, x);
  }
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace script
