// The script disassembler. A first pass decodes every instruction by its catalogue row and
// collects jump targets; a second settles the block structure (unmatched block commands
// become data); a third prints, with labels at the targets and blocks indented.
#include "script/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "platform/compiler.h"
#include "platform/text_codec.h"
#include "script/assembler.h"
#include "script/catalogue.h"
#include "script/operators.h"
#include "script/syntax.h"

namespace script {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

std::string LabelName(std::uint32_t offset) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "L%04X", offset);
  return buf;
}

// A dword operand: small values in decimal, others in hexadecimal.
std::string DwordText(std::uint32_t v) {
  const std::int32_t s = static_cast<std::int32_t>(v);
  if (s >= -65536 && s <= 65535) return std::to_string(s);
  return Hex(v, 8);
}

// --- expressions ---

struct ENode {
  enum Kind : std::uint8_t { Const, Var, Unary, Binary } kind;
  std::uint8_t code = 0;
  std::uint32_t value = 0;
  int a = -1, b = -1;
  int height = 1;  // levels of the tree below and including this node
};

// Deeper trees are written in the postfix form, which the assembler reads without nesting
// (the assembler refuses infix nesting deeper than 200 levels).
constexpr int kMaxInfixHeight = 100;

int Precedence(const ENode& n) {
  if (n.kind != ENode::Binary) return kUnaryPrecedence;
  return FindOperator(n.code)->precedence;
}

std::string_view OperatorText(std::uint8_t code) {
  const OperatorInfo* op = FindOperator(code);
  return op ? op->spelling : "?";
}

void Print(const std::vector<ENode>& nodes, int index, std::string& out) {
  const ENode& n = nodes[static_cast<std::size_t>(index)];
  switch (n.kind) {
    case ENode::Const:
      out += std::to_string(static_cast<std::int32_t>(n.value));
      return;
    case ENode::Var:
      out += "v[" + std::to_string(n.value) + "]";
      return;
    case ENode::Unary: {
      out += OperatorText(n.code);
      const ENode& a = nodes[static_cast<std::size_t>(n.a)];
      // Parentheses keep a following unary or a literal from joining the operator
      // ("-(5)" is not the literal -5, "&(&x)" not "&&").
      const bool wrap = a.kind == ENode::Binary || a.kind == ENode::Unary || a.kind == ENode::Const;
      if (wrap) out += "(";
      Print(nodes, n.a, out);
      if (wrap) out += ")";
      return;
    }
    case ENode::Binary: {
      const int p = Precedence(n);
      const bool right_assoc = n.code == kOpAssign;
      const int pa = Precedence(nodes[static_cast<std::size_t>(n.a)]);
      const int pb = Precedence(nodes[static_cast<std::size_t>(n.b)]);
      const bool wrap_a = right_assoc ? pa <= p : pa < p;
      const bool wrap_b = right_assoc ? pb < p : pb <= p;
      if (wrap_a) out += "(";
      Print(nodes, n.a, out);
      if (wrap_a) out += ")";
      out += " ";
      out += OperatorText(n.code);
      out += " ";
      if (wrap_b) out += "(";
      Print(nodes, n.b, out);
      if (wrap_b) out += ")";
      return;
    }
  }
}

std::string PostfixText(const std::uint8_t* p, std::uint32_t length) {
  std::string out = "{";
  std::uint32_t i = 0;
  while (i < length && p[i] != 0) {
    if (out.size() > 1) out += " ";
    const std::uint8_t code = p[i];
    if ((code == 1 || code == 2) && i + 5 <= length) {
      const std::uint32_t v = Le32(p + i + 1);
      out += code == 1 ? std::to_string(static_cast<std::int32_t>(v)) : "v[" + std::to_string(v) + "]";
      i += 5;
    } else {
      KOBAL_GCC12_NO_RESTRICT(out += "#" + std::to_string(code);)
      ++i;
    }
  }
  return out + "}";
}

// The expression at p (at most `avail` bytes); `used` 0 when it does not end in them.
std::string ExpressionText(const std::uint8_t* p, std::uint32_t avail, std::uint32_t& used, bool want_variable) {
  used = 0;
  std::vector<ENode> nodes;
  std::vector<int> stack;
  bool infix = true;
  std::uint32_t i = 0;
  for (;;) {
    if (i >= avail) return {};
    const std::uint8_t code = p[i++];
    if (code == 0) break;
    if (code == 1 || code == 2) {
      if (avail - i < 4) return {};
      nodes.push_back({code == 1 ? ENode::Const : ENode::Var, 0, Le32(p + i), -1, -1, 1});
      stack.push_back(static_cast<int>(nodes.size() - 1));
      i += 4;
    } else if (IsUnaryCode(code)) {
      if (stack.empty()) {
        infix = false;
        continue;
      }
      const int height = nodes[static_cast<std::size_t>(stack.back())].height + 1;
      if (height > kMaxInfixHeight) infix = false;
      nodes.push_back({ENode::Unary, code, 0, stack.back(), -1, height});
      stack.back() = static_cast<int>(nodes.size() - 1);
    } else if (IsBinaryCode(code)) {
      if (stack.size() < 2) {
        infix = false;
        continue;
      }
      const int b = stack.back();
      stack.pop_back();
      const int height = std::max(nodes[static_cast<std::size_t>(stack.back())].height,
                                  nodes[static_cast<std::size_t>(b)].height) + 1;
      if (height > kMaxInfixHeight) infix = false;
      nodes.push_back({ENode::Binary, code, 0, stack.back(), b, height});
      stack.back() = static_cast<int>(nodes.size() - 1);
    } else {
      infix = false;  // a code the evaluator skips
    }
  }
  used = i;
  if (stack.size() != 1) infix = false;
  if (infix && want_variable && nodes[static_cast<std::size_t>(stack.back())].kind == ENode::Const) infix = false;
  if (infix) {
    std::string text;
    Print(nodes, stack.back(), text);
    std::vector<std::uint8_t> check;
    if (CompileExpression(text, check) && check.size() == used && std::equal(check.begin(), check.end(), p)) {
      return text;
    }
  }
  return PostfixText(p, used);
}

// A Shift-JIS string as a literal; bytes that do not convert both ways are escaped.
std::string StringLiteral(const std::uint8_t* p, std::uint32_t length) {
  std::string out = "\"";
  std::uint32_t i = 0;
  auto escape = [&](std::uint8_t c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  };
  while (i < length) {
    const std::uint8_t c = p[i];
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) escape(c);
    else if (c < 0x80) out += static_cast<char>(c);
    else {
      const std::uint32_t n = platform::IsSjisLead(c) && i + 1 < length ? 2 : 1;
      const std::string chunk(reinterpret_cast<const char*>(p + i), n);
      const std::string utf8 = platform::SjisToUtf8(chunk);
      if (utf8.find("\xEF\xBF\xBD") == std::string::npos && platform::Utf8ToSjis(utf8) == chunk) {
        out += utf8;
      } else {
        for (char b : chunk) escape(static_cast<std::uint8_t>(b));
      }
      i += n;
      continue;
    }
    ++i;
  }
  return out + "\"";
}

// --- instructions ---

struct Operand {
  std::string text;            // what is printed, unless this is a jump target
  bool target = false;         // an l operand: a label when one can stand there
  std::uint32_t value = 0;
};

struct Item {
  enum Kind : std::uint8_t { Command, Data, Tail } kind = Command;
  std::uint32_t offset = 0, length = 0;
  std::uint16_t opcode = 0;
  std::string word;                // command word (Command)
  std::vector<Operand> operands;   // Command
  BlockRole role = BlockRole::None;
  std::string comment;             // shown on the line above (a data block's reason)
};

// Decodes operand places of one signature from `cur` up to `end`.
class Decoder {
 public:
  Decoder(const std::uint8_t* image, std::uint32_t end) : m_image(image), m_end(end) {}

  // False with `why` when the bytes do not fit the letters.
  bool Places(const Signature& sig, std::uint32_t& cur, std::vector<Operand>& out, std::string& why) {
    for (const OperandPlace& place : sig.places) {
      if (place.repeat == Repeat::Once) {
        if (!Group(place.letters, cur, out, why)) return false;
      } else if (place.repeat == Repeat::Optional) {
        if (cur < m_end && !Group(place.letters, cur, out, why)) return false;
      } else {
        while (cur < m_end) {
          if (!Group(place.letters, cur, out, why)) return false;
        }
      }
    }
    if (cur != m_end) {
      why = std::to_string(m_end - cur) + " bytes are left after the operands";
      return false;
    }
    return true;
  }

  bool nonzero_area = false;  // some run-time area holds a value other than 0
  std::vector<std::size_t> areas;  // indices in `out` of run-time area operands

 private:
  bool Group(std::string_view letters, std::uint32_t& cur, std::vector<Operand>& out, std::string& why) {
    for (char c : letters) {
      if (!One(c, cur, out, why)) return false;
    }
    return true;
  }

  bool One(char letter, std::uint32_t& cur, std::vector<Operand>& out, std::string& why) {
    const std::uint32_t left = m_end - cur;
    const std::uint8_t* p = m_image + cur;
    switch (letter) {
      case 'e': case 'v': {
        std::uint32_t used = 0;
        std::string text = ExpressionText(p, left, used, letter == 'v');
        if (used == 0) {
          why = "an expression runs past the end of the instruction";
          return false;
        }
        out.push_back({std::move(text), false, 0});
        cur += used;
        return true;
      }
      case 'd': case 'l': case 'D': {
        if (left < 4) {
          why = "a 4-byte operand runs past the end of the instruction";
          return false;
        }
        const std::uint32_t v = Le32(p);
        if (letter == 'D') {
          if (v != 0) nonzero_area = true;
          areas.push_back(out.size());
          out.push_back({Hex(v, 8), false, v});
        } else {
          out.push_back({DwordText(v), letter == 'l', v});
        }
        cur += 4;
        return true;
      }
      case 'b': case 'B': {
        if (left < 1) {
          why = "a byte operand runs past the end of the instruction";
          return false;
        }
        if (letter == 'B') {
          if (*p != 0) nonzero_area = true;
          areas.push_back(out.size());
        }
        out.push_back({std::to_string(*p), false, *p});
        cur += 1;
        return true;
      }
      case 's': {
        std::uint32_t n = 0;
        while (n < left && p[n] != 0) ++n;
        if (n == left) {
          why = "a string runs past the end of the instruction";
          return false;
        }
        out.push_back({StringLiteral(p, n), false, 0});
        cur += n + 1;
        return true;
      }
      case 'a': {
        if (left < 1) {
          why = "an argument runs past the end of the instruction";
          return false;
        }
        if (*p > 1) {
          why = "an argument has the tag " + std::to_string(*p) + " (0 or 1 expected)";
          return false;
        }
        std::uint32_t used = 0;
        std::string text = ExpressionText(p + 1, left - 1, used, *p == 1);
        if (used == 0) {
          why = "an expression runs past the end of the instruction";
          return false;
        }
        out.push_back({(*p == 1 ? "out " : "") + text, false, 0});
        cur += 1 + used;
        return true;
      }
    }
    why = std::string("the catalogue's letter '") + letter + "' is not known";
    return false;
  }

  const std::uint8_t* m_image;
  std::uint32_t m_end;
};

// The word that names `row` in the language, or its opcode when the name means another row.
std::string CommandWord(const CommandInfo& row) {
  const std::string name = ScriptName(row.name);
  const NamedRow named = FindByScriptName(name);
  if (named.command == &row && !named.member) return name;
  return Hex(row.opcode, 3);
}

// Decodes the instruction at `item.offset` (its length already checked) into a command item,
// or turns it into data with the reason.
void DecodeInstruction(const std::uint8_t* image, Item& item) {
  const std::uint32_t end = item.offset + item.length;
  std::uint32_t cur = item.offset + 4;
  const CommandInfo* row = item.opcode < 0x1000 ? FindCommand(item.opcode) : nullptr;
  if (item.opcode >= 0x1000) {
    item.kind = Item::Data;
    return;
  }
  auto fail = [&](const std::string& why) {
    item.kind = Item::Data;
    item.operands.clear();
    item.comment = why;
  };
  if (!row) return fail("no catalogue row for opcode " + Hex(item.opcode, 3));
  Signature sig = ParseSignature(row->operands);
  if (!sig.valid) return fail("the catalogue's letters for " + std::string(row->name) + " are not known here");
  Decoder decoder(image, end);
  std::string why;
  item.word = CommandWord(*row);
  if (sig.dispatcher) {
    const SubLibrary* library = FindSubLibrary(row->opcode);
    if (!library) return fail(std::string(row->name) + " has no sub-library in the catalogue");
    const std::uint32_t width = library->wide_number ? 4 : 1;
    if (end - cur < width) return fail("the sub-command number runs past the end of the instruction");
    const std::int32_t number = library->wide_number ? static_cast<std::int32_t>(Le32(image + cur))
                                                     : static_cast<std::int8_t>(image[cur]);
    cur += width;
    const SubCommandInfo* member = nullptr;
    for (const SubCommandInfo& m : library->members) {
      if (m.number == number) member = &m;
    }
    if (!member) return fail(std::string(library->label) + " has no sub-command " + std::to_string(number));
    sig = ParseSignature(member->operands);
    if (!sig.valid) return fail("the catalogue's letters for sub-command " + std::to_string(number) + " are not known here");
    const std::string member_name = ScriptName(member->name);
    const NamedRow named = member->name.empty() ? NamedRow{} : FindByScriptName(member_name);
    if (named.member == member) {
      item.word = member_name;
    } else {
      item.operands.push_back({std::to_string(number), false, 0});
    }
  } else if (sig.embedded) {
    const CommandInfo* inner = EmbeddedRow();
    if (!inner) return fail("the embedded row is not in the catalogue");
    if (end - cur < 4 || Le16(image + cur) != inner->opcode || Le16(image + cur + 2) != end - cur) {
      return fail("the embedded " + std::string(kEmbeddedName) + " instruction does not fill the instruction");
    }
    cur += 4;
    sig = ParseSignature(inner->operands);
    if (!sig.valid || sig.dispatcher || sig.embedded) return fail("the embedded row's letters are not known here");
  } else {
    item.role = RoleOfOpcode(item.opcode);
  }
  const std::size_t before = item.operands.size();
  if (!decoder.Places(sig, cur, item.operands, why)) return fail(why);
  if (sig.has_areas) {
    if (!decoder.nonzero_area) {
      // Areas of 0 are what the assembler writes by itself.
      std::vector<Operand> kept(item.operands.begin(), item.operands.begin() + static_cast<std::ptrdiff_t>(before));
      std::set<std::size_t> areas(decoder.areas.begin(), decoder.areas.end());
      for (std::size_t i = before; i < item.operands.size(); ++i) {
        if (!areas.count(i)) kept.push_back(std::move(item.operands[i]));
      }
      item.operands = std::move(kept);
    } else if (static_cast<int>(item.operands.size() - before) != sig.fixed_letters) {
      return fail("run-time areas hold values and the operand count varies");
    }
  }
}

std::string InstructionLine(const Item& item, const std::map<std::uint32_t, std::string>* labels) {
  std::string line = item.word;
  for (std::size_t i = 0; i < item.operands.size(); ++i) {
    line += i == 0 ? " " : ", ";
    const Operand& o = item.operands[i];
    if (o.target && labels) {
      auto it = labels->find(o.value);
      line += it != labels->end() ? it->second : o.text;
    } else {
      line += o.text;
    }
  }
  return line;
}

// Byte lines for `count` bytes at `p`; dwords when the bytes come in whole dwords.
void DataLines(const std::uint8_t* p, std::uint32_t count, const std::string& indent, std::string& out) {
  const bool dwords = count % 4 == 0 && count > 0;
  const std::uint32_t per_line = dwords ? 8 : 16;
  std::uint32_t i = 0;
  while (i < count) {
    out += indent + (dwords ? ".dword " : ".byte ");
    for (std::uint32_t k = 0; k < per_line && i < count; ++k) {
      if (k) out += ", ";
      if (dwords) {
        out += Hex(Le32(p + i), 8);
        i += 4;
      } else {
        out += Hex(p[i], 2);
        i += 1;
      }
    }
    out += "\n";
  }
}

}  // namespace

std::string DisassembleInstruction(std::span<const std::uint8_t> image, std::uint32_t offset, std::uint32_t* next) {
  const std::uint32_t size = static_cast<std::uint32_t>(image.size());
  if (next) *next = size;
  if (offset > size || size - offset < 4) return "; no instruction head at " + Hex(offset, 4);
  Item item;
  item.offset = offset;
  item.opcode = Le16(image.data() + offset);
  item.length = Le16(image.data() + offset + 2);
  if (item.length < 4 || std::uint64_t{offset} + item.length > size) {
    return "; " + Hex(item.opcode, 3) + " with the length field " + std::to_string(item.length) + " that does not fit";
  }
  if (next) *next = offset + item.length;
  DecodeInstruction(image.data(), item);
  if (item.kind == Item::Command) return InstructionLine(item, nullptr);
  std::string line = ".data " + Hex(item.opcode, item.opcode >= 0x1000 ? 4 : 3) + "  ; " +
                     std::to_string(item.length - 4) + " bytes";
  if (!item.comment.empty()) line += ", " + item.comment;
  return line;
}

bool FitsLetters(std::span<const std::uint8_t> image, std::uint32_t offset) {
  const std::uint32_t size = static_cast<std::uint32_t>(image.size());
  if (offset > size || size - offset < 4) return false;
  Item item;
  item.offset = offset;
  item.opcode = Le16(image.data() + offset);
  item.length = Le16(image.data() + offset + 2);
  if (item.length < 4 || std::uint64_t{offset} + item.length > size) return false;
  DecodeInstruction(image.data(), item);
  return item.kind == Item::Command;
}

std::string DisassembleExpression(std::span<const std::uint8_t> code, std::uint32_t& used) {
  return ExpressionText(code.data(), static_cast<std::uint32_t>(code.size()), used, false);
}

DisasmResult Disassemble(std::span<const std::uint8_t> image, const DisasmOptions& options) {
  DisasmResult result;
  const std::uint8_t* bytes = image.data();
  const std::uint32_t size = static_cast<std::uint32_t>(image.size());
  std::vector<Item> items;

  // 1. Instructions, and bytes that form none.
  std::uint32_t off = 0;
  while (off < size) {
    Item item;
    item.offset = off;
    if (size - off < 4) {
      result.notes.push_back({off, std::to_string(size - off) + " bytes at the end are too few for an instruction head"});
    } else {
      item.opcode = Le16(bytes + off);
      item.length = Le16(bytes + off + 2);
      if (item.length < 4) {
        result.notes.push_back({off, "the length field " + std::to_string(item.length) +
                                         " is shorter than the instruction head; the rest is written as bytes"});
      } else if (std::uint64_t{off} + item.length > size) {
        result.notes.push_back({off, "the length field " + std::to_string(item.length) + " runs past the end of the image (" +
                                         std::to_string(size - off) + " bytes left); the rest is written as bytes"});
      } else {
        DecodeInstruction(bytes, item);
        if (!item.comment.empty()) result.notes.push_back({off, item.comment});
        items.push_back(std::move(item));
        off += items.back().length;
        continue;
      }
    }
    item.kind = Item::Tail;
    item.length = size - off;
    items.push_back(std::move(item));
    break;
  }

  // 2. Block structure: a block command without its partner becomes data, until the rest nests.
  for (;;) {
    BlockChecker checker;
    std::vector<std::size_t> demote;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind != Item::Command || items[i].role == BlockRole::None) continue;
      if (!checker.Step(items[i].role, i).empty()) demote.push_back(i);
    }
    for (const BlockChecker::Open& open : checker.open()) demote.push_back(open.at);
    if (demote.empty()) break;
    for (std::size_t i : demote) {
      Item& item = items[i];
      item.kind = Item::Data;
      item.comment = RoleName(item.role).empty() ? "unmatched block command"
                                                 : std::string(RoleName(item.role)) + " without its partner in the block structure";
      item.role = BlockRole::None;
      result.notes.push_back({item.offset, item.comment});
    }
  }

  // 3. Labels at the jump targets that a label can mark.
  std::map<std::uint32_t, std::string> labels;
  std::set<std::uint32_t> markable;  // instruction starts, data payload bytes, tail bytes, the end
  markable.insert(size);
  for (const Item& item : items) {
    if (item.kind == Item::Tail) {
      for (std::uint32_t k = 0; k < item.length; ++k) markable.insert(item.offset + k);
    } else {
      markable.insert(item.offset);
      if (item.kind == Item::Data) {
        for (std::uint32_t k = 4; k < item.length; ++k) markable.insert(item.offset + k);
      }
    }
  }
  for (const Item& item : items) {
    for (const Operand& o : item.operands) {
      if (o.target && markable.count(o.value)) labels.emplace(o.value, LabelName(o.value));
    }
  }

  // 4. The text.
  std::string& out = result.text;
  out += "; " + std::to_string(size) + " bytes\n";
  int depth = 0;
  auto indent = [&](int d) { return std::string(static_cast<std::size_t>(d < 0 ? 0 : d) * 4, ' '); };
  auto label_at = [&](std::uint32_t at) {
    auto it = labels.find(at);
    if (it != labels.end()) out += it->second + ":\n";
  };
  std::map<std::uint32_t, std::string> notes_at;
  for (const DisasmNote& n : result.notes) notes_at[n.offset] += "; " + Hex(n.offset, 4) + ": " + n.message + "\n";
  for (const Item& item : items) {
    if (item.kind == Item::Tail) {
      out += notes_at[item.offset];
      std::uint32_t k = 0;
      while (k < item.length) {
        label_at(item.offset + k);
        std::uint32_t run = 1;
        while (k + run < item.length && !labels.count(item.offset + k + run)) ++run;
        DataLines(bytes + item.offset + k, run, "", out);
        k += run;
      }
      continue;
    }
    if (item.kind == Item::Data) {
      label_at(item.offset);
      out += notes_at[item.offset];
      out += indent(depth) + ".data " + Hex(item.opcode, item.opcode >= 0x1000 ? 4 : 3) + "\n";
      std::uint32_t k = 4;
      while (k < item.length) {
        label_at(item.offset + k);
        std::uint32_t run = 1;
        while (k + run < item.length && !labels.count(item.offset + k + run)) ++run;
        DataLines(bytes + item.offset + k, run, indent(depth + 1), out);
        k += run;
      }
      out += indent(depth) + ".enddata\n";
      continue;
    }
    const BlockRole role = item.role;
    if (ClosesBlock(role)) --depth;
    label_at(item.offset);
    const bool middle = role == BlockRole::Else || role == BlockRole::ElseIf || role == BlockRole::Case ||
                        role == BlockRole::Default;
    std::string line = indent(middle ? depth - 1 : depth) + InstructionLine(item, &labels);
    // The decimal form is the one the engine's messages give ("...(%d)").
    if (options.offsets) line += "  ; " + Hex(item.offset, 4) + " (" + std::to_string(item.offset) + ")";
    out += line + "\n";
    if (OpensBlock(role)) ++depth;
  }
  label_at(size);
  return result;
}

}  // namespace script
