// The script assembler. One pass over the source emits bytes; operands whose value depends on
// a label (jump targets, offsets in expressions) are written as fixups and filled in once
// every label is known. Instruction lengths never depend on a label.
//
// Expression byte code emitted for the infix forms (b on top, a below):
//   literal n          1 n            v[n], a .var name   2 n
//   v[e] (e not known) e 135          *e 135   &e 134   +e 130   -e 131   ~e 132   !e 133
//   -n (a literal)     1 -n           a op b   a b op   (136-153, = 155)
//   {1 v[2] #139}      the codes as written
#include "script/assembler.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/text_codec.h"
#include "script/catalogue.h"
#include "script/operators.h"
#include "script/syntax.h"

namespace script {
namespace {

constexpr int kMaxErrors = 100;
constexpr int kMaxIncludeDepth = 32;
// The evaluator holds at most this many pending operands.
constexpr int kMaxExpressionDepth = 1023;
// Operators and parentheses nest at most this deep in the infix form (deeper nesting is
// written in the postfix form), so parsing never runs out of stack.
constexpr int kMaxNesting = 200;
// An instruction of 65535 bytes holds fewer than 16384 values and operators.
constexpr std::size_t kMaxNodes = 16384;

enum class Tok : std::uint8_t { End, Ident, Number, String, Directive, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;          // identifier, directive (without the dot) or punctuation
  std::uint64_t number = 0;  // a number's value
  bool too_big = false;      // the number does not fit 32 bits
  std::string bytes;         // a string literal as Shift-JIS bytes
  int line = 0, column = 0;
};

struct Pos {
  int line = 0, column = 0;
};

// --- expressions ---

struct PostfixItem {
  enum Kind : std::uint8_t { Const, Var, Code, Name } kind;
  std::int64_t value = 0;
  std::string name;
  Pos pos;
};

struct Node {
  enum Kind : std::uint8_t { Const, Var, Name, Unary, Binary, Postfix } kind = Const;
  std::uint8_t code = 0;    // operator code of Unary and Binary
  std::int64_t value = 0;   // Const value, Var index
  std::string name;         // Name: a label (or a name not yet known)
  int a = -1, b = -1;       // operands
  std::vector<PostfixItem> postfix;
  Pos pos;
};

struct Expr {
  std::vector<Node> nodes;
  int root = -1;
  const Node& Root() const { return nodes[static_cast<std::size_t>(root)]; }
};

// The binary operator a token spells (C precedence; '=' binds loosest and groups to the right).
const OperatorInfo* FindBinary(const Token& t) {
  if (t.kind != Tok::Punct) return nullptr;
  return FindOperator(t.text, Arity::Binary);
}

std::uint8_t UnaryCode(const std::string& text) {
  const OperatorInfo* op = FindOperator(text, Arity::Unary);
  return op ? op->code : 0;
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void SetLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void SetLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string Hex(std::uint32_t v, int digits = 3) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// Characters before byte `at` of a UTF-8 line, plus one.
int ColumnOf(std::string_view line, std::size_t at) {
  int column = 1;
  for (std::size_t i = 0; i < at && i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

struct Symbol {
  enum Kind : std::uint8_t { Const, Var, Label } kind;
  std::int64_t value = 0;
  std::string file;
  Pos pos;
};

struct Fixup {
  std::size_t at;      // where in the image
  int width;           // 1 or 4
  Expr expr;           // a constant expression, evaluated once every label is known
  std::string file;
  bool expression_constant = false;  // a code-1 operand inside an expression
};

// What one expression compiled to.
struct Compiled {
  std::vector<std::uint8_t> code;
  struct NameRef {
    std::size_t at;  // offset of the 4-byte operand inside `code`
    Expr expr;       // the name as a constant expression
  };
  std::vector<NameRef> names;
  int depth = 0;
};

class Assembler {
 public:
  explicit Assembler(const SourceReader& reader) : m_reader(reader) {}

  void AssembleText(std::string_view text, const std::string& file);
  void Finish();
  AsmResult Result();

  // Used by CompileExpression: one operand from a line of tokens.
  bool CompileOne(std::string_view text, std::vector<std::uint8_t>& code, std::string* error);

 private:
  // --- messages ---
  void Error(Pos pos, std::string message);
  void Error(const Token& t, std::string message) { Error(Pos{t.line, t.column}, std::move(message)); }
  static std::string Describe(const Token& t);

  // --- lexing ---
  bool Lex(std::string_view line, int line_no, std::vector<Token>& out);

  // --- token cursor over the current logical line ---
  const Token& Peek(std::size_t ahead = 0) const {
    const std::size_t i = m_at + ahead;
    return i < m_tokens.size() ? m_tokens[i] : m_tokens.back();
  }
  const Token& Next() {
    const Token& t = Peek();
    if (m_at + 1 < m_tokens.size()) ++m_at;
    return t;
  }
  bool IsPunct(const Token& t, std::string_view p) const { return t.kind == Tok::Punct && t.text == p; }
  bool AtEnd() const { return Peek().kind == Tok::End; }

  // --- lines ---
  void Line();
  void Directive();
  void DataLine();
  void Instruction();
  void EmitRawList(const std::string& what);

  // --- expressions ---
  int ParseBinary(Expr& e, int min_precedence);
  int ParseUnary(Expr& e);
  int ParsePrimary(Expr& e);
  bool ParseExpression(Expr& e);
  bool ParsePostfix(Expr& e);
  int Add(Expr& e, Node n) {
    e.nodes.push_back(std::move(n));
    return static_cast<int>(e.nodes.size() - 1);
  }
  void CompileNode(const Expr& e, int index, Compiled& out, int& depth);
  std::optional<std::int64_t> Evaluate(const Expr& e, int index, bool labels_known, Pos& where, std::string& why);
  std::optional<std::int64_t> KnownValue(const Expr& e);

  // --- operands ---
  bool Operand(char letter, const std::string& what, int number);
  bool Operands(const Signature& sig, const std::string& what, bool explicit_areas);
  bool ExpressionOperand(bool want_variable, const std::string& what, int number);
  bool ConstantOperand(int width);
  bool ExpectSeparator(const std::string& what, int number);
  int WrittenOperands() const;

  void Define(const std::string& name, Symbol symbol, const Token& at);
  const Symbol* Lookup(const std::string& name) const {
    auto it = m_symbols.find(name);
    return it == m_symbols.end() ? nullptr : &it->second;
  }

  const SourceReader& m_reader;
  std::vector<std::uint8_t> m_out;                  // the image so far
  std::vector<Fixup> m_fixups;                      // operands waiting for labels
  std::unordered_map<std::string, Symbol> m_symbols;  // constants, variables, labels
  std::vector<AsmError> m_errors;
  BlockChecker m_blocks;                            // the nesting of structured blocks
  std::vector<std::pair<std::string, Pos>> m_block_pos;  // where each checked block began
  std::vector<std::string> m_files;                 // the include chain, outermost first
  std::vector<Token> m_tokens;                      // the current logical line
  std::size_t m_at = 0;                             // next token
  int m_end_column = 1;                             // column behind the last token lexed
  int m_nesting = 0;                                // unary levels being parsed
  bool m_in_data = false;                           // between .data and .enddata
  std::size_t m_data_start = 0;                     // image offset of the data instruction
  Pos m_data_pos;                                   // where its .data stands
  std::string m_data_file;
};

void Assembler::Error(Pos pos, std::string message) {
  if (static_cast<int>(m_errors.size()) >= kMaxErrors) return;
  m_errors.push_back({m_files.empty() ? std::string() : m_files.back(), pos.line, pos.column, std::move(message)});
}

std::string Assembler::Describe(const Token& t) {
  switch (t.kind) {
    case Tok::End: return "the end of the line";
    case Tok::Ident: return "'" + t.text + "'";
    case Tok::Number: return "the number " + std::to_string(t.number);
    case Tok::String: return "a string";
    case Tok::Directive: return "'." + t.text + "'";
    case Tok::Punct: return "'" + t.text + "'";
  }
  return "?";
}

// --- lexing ---

bool Assembler::Lex(std::string_view line, int line_no, std::vector<Token>& out) {
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < line.size() ? line[k] : '\0'; };
  // Columns are counted onwards from the last one asked for, so long lines stay linear.
  std::size_t counted = 0;
  int counted_column = 1;
  auto ColumnOf = [&](std::string_view, std::size_t to) {
    if (to < counted) {
      counted = 0;
      counted_column = 1;
    }
    for (; counted < to && counted < line.size(); ++counted) {
      if ((static_cast<unsigned char>(line[counted]) & 0xC0) != 0x80) ++counted_column;
    }
    return counted_column;
  };
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == ';') break;
    Token t;
    t.line = line_no;
    t.column = ColumnOf(line, i);
    if (IsIdentStart(c)) {
      const std::size_t start = i;
      while (i < line.size() && IsIdentChar(line[i])) ++i;
      t.kind = Tok::Ident;
      t.text = std::string(line.substr(start, i - start));
    } else if (c == '.' && IsIdentStart(at(i + 1))) {
      const std::size_t start = ++i;
      while (i < line.size() && IsIdentChar(line[i])) ++i;
      t.kind = Tok::Directive;
      t.text = std::string(line.substr(start, i - start));
    } else if (c >= '0' && c <= '9') {
      t.kind = Tok::Number;
      int base = 10;
      if (c == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
        base = 16;
        i += 2;
      } else if (c == '0' && (at(i + 1) == 'b' || at(i + 1) == 'B')) {
        base = 2;
        i += 2;
      }
      const std::size_t start = i;
      std::uint64_t v = 0;
      while (i < line.size()) {
        const char d = line[i];
        int digit = -1;
        if (d >= '0' && d <= '9') digit = d - '0';
        else if (d >= 'a' && d <= 'f') digit = d - 'a' + 10;
        else if (d >= 'A' && d <= 'F') digit = d - 'A' + 10;
        else if (d == '_') { ++i; continue; }
        if (digit < 0 || digit >= base) break;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (v > 0xFFFFFFFFull) t.too_big = true;
        ++i;
      }
      if (i == start || IsIdentChar(at(i))) {
        Error(Pos{line_no, t.column}, "malformed number");
        return false;
      }
      t.number = v;
    } else if (c == '"') {
      t.kind = Tok::String;
      ++i;
      std::string run;  // UTF-8 text not yet converted
      bool closed = false;
      auto flush = [&]() -> bool {
        if (run.empty()) return true;
        const std::string sjis = platform::Utf8ToSjis(run);
        if (platform::SjisToUtf8(sjis) != run) {
          Error(Pos{line_no, t.column}, "the string holds a character that Shift-JIS cannot represent");
          return false;
        }
        t.bytes += sjis;
        run.clear();
        return true;
      };
      while (i < line.size()) {
        const char d = line[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d != '\\') {
          run.push_back(d);
          ++i;
          continue;
        }
        const int escape_column = ColumnOf(line, i);
        const char e = at(i + 1);
        i += 2;
        char byte = 0;
        if (e == 'n') byte = '\n';
        else if (e == 't') byte = '\t';
        else if (e == 'r') byte = '\r';
        else if (e == '\\' || e == '"') byte = e;
        else if (e == 'x') {
          auto hex = [](char h) {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
          };
          const int hi = hex(at(i)), lo = hex(at(i + 1));
          if (hi < 0 || lo < 0) {
            Error(Pos{line_no, escape_column}, "expected two hexadecimal digits after \\x");
            return false;
          }
          byte = static_cast<char>(hi * 16 + lo);
          i += 2;
          if (byte == 0) {
            Error(Pos{line_no, escape_column}, "a string cannot hold a NUL byte (it ends the string)");
            return false;
          }
        } else {
          Error(Pos{line_no, escape_column}, "unknown escape; expected \\n, \\t, \\r, \\\\, \\\" or \\xHH");
          return false;
        }
        if (!flush()) return false;
        t.bytes.push_back(byte);
      }
      if (!closed) {
        Error(Pos{line_no, t.column}, "the string is not closed (expected '\"')");
        return false;
      }
      if (!flush()) return false;
    } else {
      static constexpr std::string_view kTwo[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
      t.kind = Tok::Punct;
      for (std::string_view two : kTwo) {
        if (line.substr(i, 2) == two) t.text = std::string(two);
      }
      if (t.text.empty()) {
        static constexpr std::string_view kOne = "()[]{},:+-*/%<>&^|=~!#";
        if (kOne.find(c) == std::string_view::npos) {
          Error(Pos{line_no, t.column}, std::string("unexpected character '") + c + "'");
          return false;
        }
        t.text = std::string(1, c);
      }
      i += t.text.size();
    }
    out.push_back(std::move(t));
    m_end_column = ColumnOf(line, i);
  }
  return true;
}

// --- the source ---

void Assembler::AssembleText(std::string_view text, const std::string& file) {
  if (static_cast<int>(m_files.size()) >= kMaxIncludeDepth) {
    Error(Pos{}, "includes nest deeper than " + std::to_string(kMaxIncludeDepth));
    return;
  }
  m_files.push_back(file);
  int line_no = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    // One logical line: physical lines joined while one ends in ','.
    m_tokens.clear();
    m_at = 0;
    bool lexed = true;
    int last_line = line_no;
    for (;;) {
      if (pos > text.size()) break;
      const std::size_t nl = text.find('\n', pos);
      const std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
      last_line = ++line_no;
      if (!Lex(line, line_no, m_tokens)) lexed = false;
      if (m_tokens.empty() || !IsPunct(m_tokens.back(), ",")) break;
    }
    Token end;
    end.line = last_line;
    end.column = m_tokens.empty() || m_tokens.back().line != last_line ? 1 : m_end_column;
    m_tokens.push_back(end);
    if (lexed && m_tokens.size() > 1) Line();
  }
  m_files.pop_back();
}

void Assembler::Line() {
  // A label may stand before an instruction on the same line.
  if (Peek().kind == Tok::Ident && IsPunct(Peek(1), ":")) {
    const Token& name = Next();
    Next();
    Define(name.text, Symbol{Symbol::Label, static_cast<std::int64_t>(m_out.size()), {}, {}}, name);
    if (AtEnd()) return;
  }
  if (m_in_data) {
    DataLine();
    return;
  }
  if (Peek().kind == Tok::Directive) {
    Directive();
    return;
  }
  Instruction();
}

void Assembler::Define(const std::string& name, Symbol symbol, const Token& at) {
  symbol.file = m_files.empty() ? std::string() : m_files.back();
  symbol.pos = Pos{at.line, at.column};
  if (name == "v" || name == "out") {
    Error(at, "'" + name + "' is a word of the language and cannot be defined");
    return;
  }
  if (FindByScriptName(name).command) {
    Error(at, "'" + name + "' is a command name and cannot be defined");
    return;
  }
  auto [it, inserted] = m_symbols.emplace(name, symbol);
  if (!inserted) {
    Error(at, "'" + name + "' is already defined at " + it->second.file + ":" + std::to_string(it->second.pos.line) +
                  ":" + std::to_string(it->second.pos.column));
  }
}

void Assembler::Directive() {
  const Token& word = Next();
  const std::string& d = word.text;
  if (d == "const" || d == "var") {
    const Token& name = Next();
    if (name.kind != Tok::Ident) {
      Error(name, "expected a name after ." + d + ", found " + Describe(name));
      return;
    }
    if (!IsPunct(Next(), "=")) {
      Error(Peek(), "expected '=' after the name");
      return;
    }
    Expr e;
    if (!ParseExpression(e)) return;
    if (!AtEnd()) {
      Error(Peek(), "expected the end of the line after the value, found " + Describe(Peek()));
      return;
    }
    Pos where;
    std::string why;
    std::optional<std::int64_t> v = Evaluate(e, e.root, false, where, why);
    if (!v) {
      Error(where, why);
      return;
    }
    if (d == "var" && (*v < 0 || *v > 0xFFFFFFFFll)) {
      Error(name, "a variable index must lie in 0..4294967295");
      return;
    }
    Define(name.text, Symbol{d == "var" ? Symbol::Var : Symbol::Const, *v, {}, {}}, name);
  } else if (d == "include") {
    const Token& path = Next();
    if (path.kind != Tok::String) {
      Error(path, "expected the file name in quotes after .include");
      return;
    }
    if (!AtEnd()) {
      Error(Peek(), "expected the end of the line after the file name");
      return;
    }
    const std::string name = platform::SjisToUtf8(path.bytes);
    std::string resolved = name;
    const std::string& current = m_files.back();
    const std::size_t slash = current.find_last_of('/');
    if (!name.empty() && name[0] != '/' && slash != std::string::npos) resolved = current.substr(0, slash + 1) + name;
    for (const std::string& f : m_files) {
      if (f == resolved) {
        Error(path, "\"" + name + "\" includes itself");
        return;
      }
    }
    std::string text;
    if (!m_reader || !m_reader(resolved, text)) {
      Error(path, "cannot read \"" + resolved + "\"");
      return;
    }
    // The included lines have their own tokens; this line is done.
    std::vector<Token> saved = std::move(m_tokens);
    AssembleText(text, resolved);
    m_tokens = std::move(saved);
    m_at = m_tokens.size() - 1;
  } else if (d == "data") {
    std::int64_t opcode = 0x1000;
    if (!AtEnd()) {
      Expr e;
      if (!ParseExpression(e)) return;
      std::optional<std::int64_t> v = KnownValue(e);
      if (!v || *v < 0 || *v > 0xFFFF) {
        Error(e.Root().pos, "expected the opcode of the data instruction (0..0xFFFF) after .data");
        return;
      }
      opcode = *v;
      if (!AtEnd()) {
        Error(Peek(), "expected the end of the line after the opcode");
        return;
      }
    }
    m_in_data = true;
    m_data_start = m_out.size();
    m_data_pos = Pos{word.line, word.column};
    m_data_file = m_files.back();
    PutLe16(m_out, static_cast<std::uint32_t>(opcode));
    PutLe16(m_out, 0);
  } else if (d == "enddata") {
    Error(word, ".enddata without .data");
  } else if (d == "byte" || d == "dword" || d == "string") {
    EmitRawList(d);
  } else {
    Error(word, "unknown directive '." + d + "'; expected .const, .var, .include, .data, .byte, .dword or .string");
  }
}

void Assembler::DataLine() {
  if (Peek().kind != Tok::Directive) {
    Error(Peek(), "expected .byte, .dword, .string or .enddata inside a data instruction, found " + Describe(Peek()));
    return;
  }
  const Token& word = Peek();
  if (word.text == "enddata") {
    Next();
    if (!AtEnd()) Error(Peek(), "expected the end of the line after .enddata");
    const std::size_t length = m_out.size() - m_data_start;
    if (length > 0xFFFF) {
      Error(m_data_pos, "the data instruction is " + std::to_string(length) + " bytes long; at most 65535 fit");
    } else {
      SetLe16(m_out, m_data_start + 2, static_cast<std::uint32_t>(length));
    }
    m_in_data = false;
    return;
  }
  if (word.text == "byte" || word.text == "dword" || word.text == "string") {
    Next();
    EmitRawList(word.text);
    return;
  }
  Error(word, "expected .byte, .dword, .string or .enddata inside a data instruction");
}

void Assembler::EmitRawList(const std::string& what) {
  if (Peek().kind == Tok::Directive) Next();  // the directive word itself, when not yet taken
  for (;;) {
    if (what == "string") {
      const Token& s = Next();
      if (s.kind != Tok::String) {
        Error(s, "expected a string in quotes after .string, found " + Describe(s));
        return;
      }
      m_out.insert(m_out.end(), s.bytes.begin(), s.bytes.end());
      m_out.push_back(0);
    } else if (!ConstantOperand(what == "byte" ? 1 : 4)) {
      return;
    }
    if (AtEnd()) return;
    if (!IsPunct(Peek(), ",")) {
      Error(Peek(), "expected ',' or the end of the line, found " + Describe(Peek()));
      return;
    }
    Next();
  }
}

// --- instructions ---

int Assembler::WrittenOperands() const {
  if (AtEnd()) return 0;
  int depth = 0, count = 1;
  for (std::size_t i = m_at; i < m_tokens.size(); ++i) {
    const Token& t = m_tokens[i];
    if (t.kind != Tok::Punct) continue;
    if (t.text == "(" || t.text == "[" || t.text == "{") ++depth;
    else if (t.text == ")" || t.text == "]" || t.text == "}") --depth;
    else if (t.text == "," && depth == 0) ++count;
  }
  return count;
}

void Assembler::Instruction() {
  const Token& word = Next();
  const CommandInfo* row = nullptr;
  const SubLibrary* library = nullptr;
  const SubCommandInfo* member = nullptr;
  std::string what;
  if (word.kind == Tok::Number) {
    if (word.number >= 0x1000) {
      Error(word, "opcodes from 0x1000 up are data instructions; write them with .data");
      return;
    }
    row = FindCommand(static_cast<std::uint16_t>(word.number));
    what = Hex(static_cast<std::uint32_t>(word.number));
    if (!row) {
      Error(word, "the catalogue has no row for opcode " + what + "; write it as a .data " + what + " block");
      return;
    }
  } else if (word.kind == Tok::Ident) {
    const NamedRow named = FindByScriptName(word.text);
    if (!named.command) {
      Error(word, "unknown command '" + word.text + "'");
      return;
    }
    row = named.command;
    library = named.library;
    member = named.member;
    what = word.text;
  } else {
    Error(word, "expected a command name, an opcode, a label or a directive, found " + Describe(word));
    return;
  }

  const BlockRole role = member ? BlockRole::None : RoleOfOpcode(row->opcode);
  if (role != BlockRole::None) {
    const std::string why = m_blocks.Step(role, m_block_pos.size());
    if (!why.empty()) {
      Error(word, why);
    } else if (OpensBlock(role)) {
      m_block_pos.push_back({m_files.back(), Pos{word.line, word.column}});
    }
  }

  const std::size_t start = m_out.size();
  PutLe16(m_out, row->opcode);
  PutLe16(m_out, 0);
  const Signature sig = ParseSignature(member ? member->operands : row->operands);
  bool ok = true;
  if (!sig.valid) {
    Error(word, "the catalogue gives " + what + " operand letters this assembler does not know (\"" +
                    std::string(member ? member->operands : row->operands) + "\")");
    ok = false;
  } else if (member) {
    if (library->wide_number) PutLe32(m_out, static_cast<std::uint32_t>(member->number));
    else m_out.push_back(static_cast<std::uint8_t>(member->number));
    ok = Operands(sig, what, sig.has_areas && WrittenOperands() == sig.fixed_letters);
  } else if (sig.dispatcher) {
    library = FindSubLibrary(row->opcode);
    if (!library) {
      Error(word, what + " dispatches to a sub-library the catalogue does not list");
      ok = false;
    } else if (AtEnd()) {
      Error(Peek(), "expected the sub-command number of " + what);
      ok = false;
    } else {
      Expr e;
      ok = ParseExpression(e);
      std::optional<std::int64_t> n = ok ? KnownValue(e) : std::nullopt;
      if (ok && !n) {
        Error(e.Root().pos, "expected the sub-command number of " + what + " as a number or a constant");
        ok = false;
      }
      if (ok) {
        for (const SubCommandInfo& m : library->members) {
          if (m.number == *n) member = &m;
        }
        if (!member) {
          Error(e.Root().pos, std::string(library->label) + " has no sub-command " + std::to_string(*n) +
                                  "; write it as a .data " + Hex(row->opcode) + " block");
          ok = false;
        }
      }
      if (ok) {
        if (library->wide_number) PutLe32(m_out, static_cast<std::uint32_t>(member->number));
        else m_out.push_back(static_cast<std::uint8_t>(member->number));
        const Signature msig = ParseSignature(member->operands);
        if (!msig.valid) {
          Error(word, "the catalogue gives sub-command " + std::to_string(*n) + " operand letters this assembler does not know");
          ok = false;
        } else if (!AtEnd()) {
          if (!IsPunct(Peek(), ",")) {
            Error(Peek(), "expected ',' after the sub-command number, found " + Describe(Peek()));
            ok = false;
          } else {
            Next();
            ok = Operands(msig, what + " " + std::to_string(*n), msig.has_areas && WrittenOperands() == msig.fixed_letters);
          }
        } else {
          ok = Operands(msig, what + " " + std::to_string(*n), false);
        }
      }
    }
  } else if (sig.embedded) {
    const CommandInfo* inner = EmbeddedRow();
    if (!inner) {
      Error(word, what + " embeds " + std::string(kEmbeddedName) + ", which the catalogue does not list");
      ok = false;
    } else {
      const std::size_t inner_start = m_out.size();
      PutLe16(m_out, inner->opcode);
      PutLe16(m_out, 0);
      const Signature isig = ParseSignature(inner->operands);
      if (!isig.valid || isig.embedded || isig.dispatcher) {
        Error(word, "the catalogue's letters for " + std::string(kEmbeddedName) + " cannot be embedded");
        ok = false;
      } else {
        ok = Operands(isig, what, isig.has_areas && WrittenOperands() == isig.fixed_letters);
      }
      if (ok && m_out.size() - inner_start <= 0xFFFF) {
        SetLe16(m_out, inner_start + 2, static_cast<std::uint32_t>(m_out.size() - inner_start));
      }
    }
  } else {
    ok = Operands(sig, what, sig.has_areas && WrittenOperands() == sig.fixed_letters);
  }
  if (!ok) {
    m_out.resize(start);
    return;
  }
  const std::size_t length = m_out.size() - start;
  if (length > 0xFFFF) {
    Error(word, "the instruction is " + std::to_string(length) + " bytes long; at most 65535 fit its length field");
    m_out.resize(start);
    return;
  }
  SetLe16(m_out, start + 2, static_cast<std::uint32_t>(length));
}

std::string SignatureText(const Signature& sig) {
  std::string s;
  for (const OperandPlace& p : sig.places) {
    if (!s.empty()) s += ' ';
    if (p.repeat == Repeat::Optional) s += '?';
    if (p.repeat == Repeat::Many) s += '*';
    if (p.letters.size() > 1) {
      s += '(';
      for (std::size_t i = 0; i < p.letters.size(); ++i) {
        if (i) s += ' ';
        s += p.letters[i];
      }
      s += ')';
    } else {
      s += p.letters;
    }
  }
  return s;
}

std::string LetterName(char letter) {
  switch (letter) {
    case 'e': return "an expression";
    case 'v': return "a variable";
    case 'd': return "a constant";
    case 'b': return "a byte constant";
    case 's': return "a string in quotes";
    case 'l': return "a label";
    case 'D': return "a run-time dword";
    case 'B': return "a run-time byte";
    case 'a': return "an argument (an expression, or out and a variable)";
  }
  return "an operand";
}

bool Assembler::ExpectSeparator(const std::string& what, int number) {
  if (AtEnd()) return true;
  if (IsPunct(Peek(), ",")) {
    Next();
    if (AtEnd()) {
      Error(Peek(), "expected operand " + std::to_string(number + 1) + " of " + what + " after ','");
      return false;
    }
    return true;
  }
  Error(Peek(), "expected ',' or the end of the line after operand " + std::to_string(number) + " of " + what +
                    ", found " + Describe(Peek()));
  return false;
}

bool Assembler::Operands(const Signature& sig, const std::string& what, bool explicit_areas) {
  int number = 0;
  bool first = true;
  auto one = [&](char letter) -> bool {
    if (!explicit_areas && IsAreaLetter(letter)) {
      if (letter == 'D') PutLe32(m_out, 0);
      else m_out.push_back(0);
      return true;
    }
    if (!first && !ExpectSeparator(what, number)) return false;
    first = false;
    ++number;
    if (AtEnd()) {
      Error(Peek(), "expected " + LetterName(letter) + " for operand " + std::to_string(number) + " of " + what);
      return false;
    }
    return Operand(letter, what, number);
  };
  auto more = [&]() {
    if (AtEnd()) return false;
    return first || IsPunct(Peek(), ",");
  };
  for (const OperandPlace& place : sig.places) {
    if (place.repeat == Repeat::Once) {
      for (char c : place.letters) {
        if (!one(c)) return false;
      }
    } else if (place.repeat == Repeat::Optional) {
      if (!more()) continue;
      for (char c : place.letters) {
        if (!one(c)) return false;
      }
    } else {
      while (more()) {
        for (char c : place.letters) {
          if (!one(c)) return false;
        }
      }
    }
  }
  if (!AtEnd()) {
    if (number == 0) {
      Error(Peek(), what + " takes no operands" +
                        (sig.has_areas ? " (its run-time areas are written as 0 unless all are given)" : "") +
                        ", found " + Describe(Peek()));
    } else if (IsPunct(Peek(), ",")) {
      Error(Peek(), what + " takes no more than " + std::to_string(number) + " operand" + (number == 1 ? "" : "s") +
                        " here (letters \"" + SignatureText(sig) + "\")");
    } else {
      Error(Peek(), "expected ',' or the end of the line after operand " + std::to_string(number) + " of " + what +
                        ", found " + Describe(Peek()));
    }
    return false;
  }
  return true;
}

bool Assembler::Operand(char letter, const std::string& what, int number) {
  switch (letter) {
    case 'e': return ExpressionOperand(false, what, number);
    case 'v': return ExpressionOperand(true, what, number);
    case 'd': case 'l': case 'D': return ConstantOperand(4);
    case 'b': case 'B': return ConstantOperand(1);
    case 's': {
      const Token& s = Next();
      if (s.kind != Tok::String) {
        Error(s, "expected a string in quotes for operand " + std::to_string(number) + " of " + what + ", found " +
                     Describe(s));
        return false;
      }
      m_out.insert(m_out.end(), s.bytes.begin(), s.bytes.end());
      m_out.push_back(0);
      return true;
    }
    case 'a': {
      const bool out = Peek().kind == Tok::Ident && Peek().text == "out";
      if (out) Next();
      m_out.push_back(out ? 1 : 0);
      return ExpressionOperand(out, what, number);
    }
  }
  Error(Peek(), "operand letter '" + std::string(1, letter) + "' is not known");
  return false;
}

bool Assembler::ExpressionOperand(bool want_variable, const std::string& what, int number) {
  Expr e;
  const Token& first = Peek();
  const bool postfix = IsPunct(first, "{");
  if (postfix ? !ParsePostfix(e) : !ParseExpression(e)) return false;
  if (want_variable && !postfix && (e.Root().kind == Node::Const || e.Root().kind == Node::Name)) {
    Error(first, "expected a variable for operand " + std::to_string(number) + " of " + what +
                     " (write v[n] or a .var name)");
    return false;
  }
  Compiled c;
  int depth = 0;
  CompileNode(e, e.root, c, depth);
  if (c.depth > kMaxExpressionDepth) {
    Error(first, "the expression holds more than " + std::to_string(kMaxExpressionDepth) + " pending operands");
    return false;
  }
  const std::size_t base = m_out.size();
  m_out.insert(m_out.end(), c.code.begin(), c.code.end());
  m_out.push_back(0);
  for (Compiled::NameRef& ref : c.names) {
    m_fixups.push_back({base + ref.at, 4, std::move(ref.expr), m_files.back(), true});
  }
  return true;
}

bool Assembler::ConstantOperand(int width) {
  Expr e;
  if (!ParseExpression(e)) return false;
  const std::size_t at = m_out.size();
  for (int i = 0; i < width; ++i) m_out.push_back(0);
  m_fixups.push_back({at, width, std::move(e), m_files.back(), false});
  return true;
}

// --- expressions ---

bool Assembler::ParseExpression(Expr& e) {
  e.root = ParseBinary(e, 0);
  return e.root >= 0;
}

int Assembler::ParseBinary(Expr& e, int min_precedence) {
  if (++m_nesting > kMaxNesting) {
    Error(Peek(), "the expression nests deeper than " + std::to_string(kMaxNesting) + " levels");
    return -1;
  }
  struct Leave {
    int& n;
    ~Leave() { --n; }
  } leave{m_nesting};
  int lhs = ParseUnary(e);
  if (lhs < 0) return -1;
  for (;;) {
    const OperatorInfo* op = FindBinary(Peek());
    if (!op || op->precedence < min_precedence) return lhs;
    if (e.nodes.size() > kMaxNodes) {
      Error(Peek(), "the expression is longer than an instruction can hold");
      return -1;
    }
    const Token& t = Next();
    const int next = op->precedence == kAssignPrecedence ? op->precedence : op->precedence + 1;
    const int rhs = ParseBinary(e, next);
    if (rhs < 0) return -1;
    Node n;
    n.kind = Node::Binary;
    n.code = op->code;
    n.a = lhs;
    n.b = rhs;
    n.pos = Pos{t.line, t.column};
    lhs = Add(e, std::move(n));
  }
}

int Assembler::ParseUnary(Expr& e) {
  const Token& t = Peek();
  if (++m_nesting > kMaxNesting) {
    Error(t, "the expression nests deeper than " + std::to_string(kMaxNesting) + " levels");
    return -1;
  }
  struct Leave {
    int& n;
    ~Leave() { --n; }
  } leave{m_nesting};
  if (t.kind == Tok::Punct) {
    const std::uint8_t code = UnaryCode(t.text);
    if (code != 0) {
      Next();
      if (code == kOpNegate && Peek().kind == Tok::Number) {
        // A minus written before a literal is part of the literal.
        const Token& n = Next();
        if (n.too_big || n.number > 0x80000000ull) {
          Error(n, "the number does not fit 32 bits (the least is -2147483648)");
          return -1;
        }
        Node c;
        c.kind = Node::Const;
        c.value = -static_cast<std::int64_t>(n.number);
        c.pos = Pos{t.line, t.column};
        return Add(e, std::move(c));
      }
      const int operand = ParseUnary(e);
      if (operand < 0) return -1;
      Node n;
      n.kind = Node::Unary;
      n.code = code;
      n.a = operand;
      n.pos = Pos{t.line, t.column};
      return Add(e, std::move(n));
    }
  }
  return ParsePrimary(e);
}

int Assembler::ParsePrimary(Expr& e) {
  const Token& t = Next();
  Node n;
  n.pos = Pos{t.line, t.column};
  if (t.kind == Tok::Number) {
    if (t.too_big) {
      Error(t, "the number does not fit 32 bits (the most is 4294967295)");
      return -1;
    }
    n.kind = Node::Const;
    n.value = static_cast<std::int64_t>(t.number);
    return Add(e, std::move(n));
  }
  if (t.kind == Tok::Ident && t.text == "v" && IsPunct(Peek(), "[")) {
    Next();
    const int index = ParseBinary(e, 0);
    if (index < 0) return -1;
    if (!IsPunct(Peek(), "]")) {
      Error(Peek(), "expected ']' after the variable index, found " + Describe(Peek()));
      return -1;
    }
    Next();
    Expr probe;
    probe.nodes = e.nodes;
    probe.root = index;
    std::optional<std::int64_t> known = KnownValue(probe);
    if (known) {
      if (*known < 0 || *known > 0xFFFFFFFFll) {
        Error(n.pos, "a variable index must lie in 0..4294967295");
        return -1;
      }
      n.kind = Node::Var;
      n.value = *known;
      return Add(e, std::move(n));
    }
    // An index known only at run time reads through indirection.
    n.kind = Node::Unary;
    n.code = kOpDeref;
    n.a = index;
    return Add(e, std::move(n));
  }
  if (t.kind == Tok::Ident) {
    if (const Symbol* s = Lookup(t.text)) {
      if (s->kind == Symbol::Var) {
        n.kind = Node::Var;
        n.value = s->value;
        return Add(e, std::move(n));
      }
      if (s->kind == Symbol::Const) {
        n.kind = Node::Const;
        n.value = s->value;
        return Add(e, std::move(n));
      }
    }
    if (t.text == "v" || t.text == "out" || FindByScriptName(t.text).command) {
      Error(t, "expected a value, found " + Describe(t));
      return -1;
    }
    n.kind = Node::Name;
    n.name = t.text;
    return Add(e, std::move(n));
  }
  if (IsPunct(t, "(")) {
    const int inner = ParseBinary(e, 0);
    if (inner < 0) return -1;
    if (!IsPunct(Peek(), ")")) {
      Error(Peek(), "expected ')', found " + Describe(Peek()));
      return -1;
    }
    Next();
    return inner;
  }
  Error(t, "expected a value (a number, v[n], a name or '('), found " + Describe(t));
  return -1;
}

bool Assembler::ParsePostfix(Expr& e) {
  const Token& open = Next();
  Node n;
  n.kind = Node::Postfix;
  n.pos = Pos{open.line, open.column};
  for (;;) {
    const Token& t = Peek();
    if (IsPunct(t, "}")) {
      Next();
      break;
    }
    PostfixItem item;
    item.pos = Pos{t.line, t.column};
    if (t.kind == Tok::Number || IsPunct(t, "-")) {
      const bool negative = IsPunct(t, "-");
      if (negative) Next();
      const Token& num = Next();
      if (num.kind != Tok::Number || num.too_big || (negative && num.number > 0x80000000ull)) {
        Error(num, "expected a 32-bit number in the postfix expression");
        return false;
      }
      item.kind = PostfixItem::Const;
      item.value = negative ? -static_cast<std::int64_t>(num.number) : static_cast<std::int64_t>(num.number);
    } else if (t.kind == Tok::Ident && t.text == "v" && IsPunct(Peek(1), "[")) {
      Next();
      Next();
      const Token& num = Next();
      if (num.kind != Tok::Number || num.too_big || !IsPunct(Peek(), "]")) {
        Error(num, "expected v[number] in the postfix expression");
        return false;
      }
      Next();
      item.kind = PostfixItem::Var;
      item.value = static_cast<std::int64_t>(num.number);
    } else if (IsPunct(t, "#")) {
      Next();
      const Token& num = Next();
      if (num.kind != Tok::Number || num.number < 3 || num.number > 255) {
        Error(num, "expected a code 3..255 after '#'");
        return false;
      }
      item.kind = PostfixItem::Code;
      item.value = static_cast<std::int64_t>(num.number);
    } else if (t.kind == Tok::Ident) {
      Next();
      const Symbol* s = Lookup(t.text);
      if (s && s->kind == Symbol::Var) {
        item.kind = PostfixItem::Var;
        item.value = s->value;
      } else if (s && s->kind == Symbol::Const) {
        item.kind = PostfixItem::Const;
        item.value = s->value;
      } else {
        item.kind = PostfixItem::Name;
        item.name = t.text;
      }
    } else {
      Error(t, "expected a number, v[n], a name, #code or '}' in the postfix expression, found " + Describe(t));
      return false;
    }
    n.postfix.push_back(std::move(item));
  }
  e.root = Add(e, std::move(n));
  return true;
}

void Assembler::CompileNode(const Expr& e, int index, Compiled& out, int& depth) {
  const Node& n = e.nodes[static_cast<std::size_t>(index)];
  auto push = [&](std::uint8_t code, std::uint32_t value) {
    out.code.push_back(code);
    PutLe32(out.code, value);
    ++depth;
    if (depth > out.depth) out.depth = depth;
  };
  switch (n.kind) {
    case Node::Const: push(1, static_cast<std::uint32_t>(n.value)); break;
    case Node::Var: push(2, static_cast<std::uint32_t>(n.value)); break;
    case Node::Name: {
      Expr ref;
      ref.nodes.push_back(n);
      ref.root = 0;
      out.names.push_back({out.code.size() + 1, std::move(ref)});
      push(1, 0);
      break;
    }
    case Node::Unary:
      CompileNode(e, n.a, out, depth);
      out.code.push_back(n.code);
      break;
    case Node::Binary:
      CompileNode(e, n.a, out, depth);
      CompileNode(e, n.b, out, depth);
      out.code.push_back(n.code);
      --depth;
      break;
    case Node::Postfix:
      for (const PostfixItem& item : n.postfix) {
        if (item.kind == PostfixItem::Code) {
          out.code.push_back(static_cast<std::uint8_t>(item.value));
          if (item.value >= 0 && item.value <= 0xFF && IsBinaryCode(static_cast<std::uint8_t>(item.value))) --depth;
        } else if (item.kind == PostfixItem::Name) {
          Expr ref;
          Node name;
          name.kind = Node::Name;
          name.name = item.name;
          name.pos = item.pos;
          ref.nodes.push_back(std::move(name));
          ref.root = 0;
          out.names.push_back({out.code.size() + 1, std::move(ref)});
          push(1, 0);
        } else {
          push(item.kind == PostfixItem::Const ? 1 : 2, static_cast<std::uint32_t>(item.value));
        }
      }
      break;
  }
}

std::optional<std::int64_t> Assembler::KnownValue(const Expr& e) {
  Pos where;
  std::string why;
  const std::size_t errors = m_errors.size();
  std::optional<std::int64_t> v = Evaluate(e, e.root, false, where, why);
  m_errors.resize(errors);
  return v;
}

std::optional<std::int64_t> Assembler::Evaluate(const Expr& e, int index, bool labels_known, Pos& where,
                                                std::string& why) {
  const Node& n = e.nodes[static_cast<std::size_t>(index)];
  where = n.pos;
  switch (n.kind) {
    case Node::Const:
      return n.value;
    case Node::Var:
    case Node::Postfix:
      why = "a variable has no value when the script is assembled; expected a constant";
      return std::nullopt;
    case Node::Name: {
      const Symbol* s = Lookup(n.name);
      if (s && (s->kind == Symbol::Const || s->kind == Symbol::Label)) return s->value;
      why = labels_known ? "unknown name '" + n.name + "' (not a constant, variable or label)"
                         : "'" + n.name + "' is not known at this point (a constant or an earlier label)";
      return std::nullopt;
    }
    case Node::Unary: {
      std::optional<std::int64_t> a = Evaluate(e, n.a, labels_known, where, why);
      if (!a) return std::nullopt;
      switch (n.code) {
        case kOpPlus: return *a;
        case kOpNegate: return -*a;
        case kOpComplement: return ~*a;
        case kOpNot: return *a == 0 ? 1 : 0;
        default:
          where = n.pos;
          why = "'&' and '*' name variables; a constant cannot use them";
          return std::nullopt;
      }
    }
    case Node::Binary: {
      if (n.code == kOpAssign) {
        where = n.pos;
        why = "an assignment has no value when the script is assembled";
        return std::nullopt;
      }
      std::optional<std::int64_t> a = Evaluate(e, n.a, labels_known, where, why);
      if (!a) return std::nullopt;
      std::optional<std::int64_t> b = Evaluate(e, n.b, labels_known, where, why);
      if (!b) return std::nullopt;
      switch (n.code) {
        case kOpMul: return *a * *b;
        case kOpDiv: case kOpMod:
          if (*b == 0) {
            where = n.pos;
            why = "division by zero";
            return std::nullopt;
          }
          return n.code == kOpDiv ? *a / *b : *a % *b;
        case kOpAdd: return *a + *b;
        case kOpSub: return *a - *b;
        case kOpShl: return static_cast<std::int64_t>(static_cast<std::uint64_t>(*a) << (*b & 63));
        case kOpShr: return *a >> (*b & 63);
        case kOpGe: return *a >= *b;
        case kOpGt: return *a > *b;
        case kOpLe: return *a <= *b;
        case kOpLt: return *a < *b;
        case kOpEq: return *a == *b;
        case kOpNe: return *a != *b;
        case kOpAnd: return *a & *b;
        case kOpXor: return *a ^ *b;
        case kOpOr: return *a | *b;
        case kOpLogicalAnd: return *a != 0 && *b != 0;
        case kOpLogicalOr: return *a != 0 || *b != 0;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void Assembler::Finish() {
  if (m_in_data) m_errors.push_back({m_data_file, m_data_pos.line, m_data_pos.column, ".data is not closed (expected .enddata)"});
  for (const BlockChecker::Open& open : m_blocks.open()) {
    const auto& [file, pos] = m_block_pos[open.at];
    if (static_cast<int>(m_errors.size()) >= kMaxErrors) break;
    const char* closer = "";
    switch (open.role) {
      case BlockRole::If: closer = "_endif"; break;
      case BlockRole::While: closer = "_endwhile"; break;
      case BlockRole::Do: closer = "_loop"; break;
      case BlockRole::For: closer = "_endfor"; break;
      case BlockRole::Switch: closer = "_endswitch"; break;
      default: break;
    }
    m_errors.push_back({file, pos.line, pos.column,
                        std::string(RoleName(open.role)) + " is not closed (expected " + closer + ")"});
  }
  for (Fixup& f : m_fixups) {
    Pos where;
    std::string why;
    std::optional<std::int64_t> v = Evaluate(f.expr, f.expr.root, true, where, why);
    if (!v) {
      if (static_cast<int>(m_errors.size()) < kMaxErrors) m_errors.push_back({f.file, where.line, where.column, why});
      continue;
    }
    const std::int64_t low = f.width == 1 ? -128 : -2147483648ll;
    const std::int64_t high = f.width == 1 ? 255 : 4294967295ll;
    if (*v < low || *v > high) {
      const Pos at = f.expr.Root().pos;
      if (static_cast<int>(m_errors.size()) < kMaxErrors) {
        m_errors.push_back({f.file, at.line, at.column,
                            "the value " + std::to_string(*v) + " does not fit " +
                                (f.width == 1 ? "a byte (-128..255)" : "32 bits")});
      }
      continue;
    }
    if (f.width == 1) m_out[f.at] = static_cast<std::uint8_t>(*v);
    else SetLe32(m_out, f.at, static_cast<std::uint32_t>(*v));
  }
}

AsmResult Assembler::Result() {
  AsmResult r;
  r.errors = std::move(m_errors);
  if (r.errors.empty()) r.image = std::move(m_out);
  return r;
}

bool Assembler::CompileOne(std::string_view text, std::vector<std::uint8_t>& code, std::string* error) {
  m_files.push_back("expression");
  m_tokens.clear();
  m_at = 0;
  bool ok = Lex(text, 1, m_tokens);
  Token end;
  end.line = 1;
  end.column = ColumnOf(text, text.size());
  m_tokens.push_back(end);
  if (ok) ok = ExpressionOperand(false, "the expression", 1);
  if (ok && !AtEnd()) {
    Error(Peek(), "expected the end of the expression, found " + Describe(Peek()));
    ok = false;
  }
  if (ok && !m_fixups.empty()) {
    Error(m_fixups.front().expr.Root().pos, "unknown name '" + m_fixups.front().expr.Root().name + "'");
    ok = false;
  }
  if (!ok) {
    if (error && !m_errors.empty()) *error = FormatAsmError(m_errors.front());
    return false;
  }
  code = std::move(m_out);
  return true;
}

}  // namespace

std::string FormatAsmError(const AsmError& error) {
  return error.file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": error: " + error.message;
}

AsmResult Assemble(std::string_view source, std::string_view file_name, const SourceReader& reader) {
  Assembler a(reader);
  a.AssembleText(source, std::string(file_name));
  a.Finish();
  return a.Result();
}

bool CompileExpression(std::string_view text, std::vector<std::uint8_t>& code, std::string* error) {
  SourceReader none;
  Assembler a(none);
  return a.CompileOne(text, code, error);
}

}  // namespace script
