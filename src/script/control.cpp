// Structured control flow and jumps.
//
// Blocks keep no table of their ends. Whenever a block is entered or left the machine walks
// forward over instruction heads by their length fields, counting nesting, until it meets the
// instruction it needs; opcode 0x001 (and the end of the image) ends such a scan with the
// construct's message. Loops that run their body again keep the way back in an area of their
// closing instruction, reserved by the compiler and filled here (image offsets, little-endian):
//
//   closing instruction   offset  width  contents
//   _endwhile  0x224      +4      u32    offset of the _while (written each time it runs true)
//   _loop      0x226/227  +4      u32    offset of the body, behind the _do; the condition follows
//   _endfor    0x22F      +4      u32    offset of the body, behind the _for's operands
//                         +8      u32    index of the loop variable
//                         +12     i32    end value
//                         +16     i32    step
//   _endswitch 0x21E      +4      i32    switch value
//                         +8      u8     state: 0 no switch running, 1 running, 2 a case taken
//
// The areas live as long as the image; a freshly loaded image holds the compiler's zeros.
// Jump targets written by the compiler are offsets in the image of the instruction.
#include "script/control.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/catalogue.h"
#include "script/messages.h"
#include "script/syntax.h"
#include "script/variables.h"

namespace script {
namespace {

// Every image ends with this opcode (the second row of _end); a scan that meets it has run
// out of code.
constexpr std::uint16_t kEndOfImage = 0x001;

struct ControlMessages {
  std::string if_endif;           // a false _if found no _else, _elseif or _endif
  std::string elseif_endif;       // an _else or _elseif found no _endif
  std::string while_endwhile;
  std::string do_loop;
  std::string for_endfor;
  std::string switch_nest;        // no _endswitch for a _switch or a label
  std::string case_outside;       // a label whose switch is not running
  std::string endswitch_case;     // the labels of a switch run into the end of the image
  std::string break_end;          // a _break found no closing instruction
  std::string endwhile_outside;   // an _endwhile whose _while never ran in this image
  std::string loop_outside;       // a _loop whose _do never ran in this image
  std::string endfor_outside;     // an _endfor whose _for never ran in this image
};

const ControlMessages& Text() {
  static const ControlMessages messages{
      platform::Utf8ToSjis("if と endif の対応が異常です"),
      platform::Utf8ToSjis("elseif と endif の対応が異常です"),
      platform::Utf8ToSjis("while と endwhile の対応が異常です"),
      platform::Utf8ToSjis("do と loop の対応が異常です"),
      platform::Utf8ToSjis("for と endfor の対応が異常です"),
      platform::Utf8ToSjis("switch の nest が異常です"),
      platform::Utf8ToSjis("switch を通過していないのに case があります"),
      platform::Utf8ToSjis("endswitch と case の対応が異常です"),
      platform::Utf8ToSjis("endswitch/endfor/endwhile と break の対応が異常です"),
      platform::Utf8ToSjis("while を通過していないのに endwhile があります"),
      platform::Utf8ToSjis("do を通過していないのに loop があります"),
      platform::Utf8ToSjis("for を通過していないのに endfor があります"),
  };
  return messages;
}

// --- the forward scan ---

// What an opcode means to one kind of scan. Close ends the scan at depth 0 and leaves a level
// deeper; Stop ends it at depth 0 only; Any ends it at any depth.
enum class Role : std::uint8_t { None, Open, Close, Stop, Any };

enum Kind : std::uint8_t {
  kScanIfFalse,    // a false _if looks for its _elseif, _else or _endif
  kScanEndIf,      // an _else or _elseif looks for its _endif
  kScanWhile,
  kScanDo,
  kScanFor,
  kScanSwitch,     // the _endswitch of a _switch or of a label
  kScanCaseLabel,  // the next label of a switch, or its _endswitch
  kScanBreak,      // the closing instruction of the innermost loop or switch
  kScanNumberLabel,
  kScanKinds,
};

// What a command's block role means to one kind of scan.
Role ScanRole(Kind kind, BlockRole block) {
  using B = BlockRole;
  const bool opens_loop = block == B::Switch || block == B::While || block == B::Do || block == B::For;
  const bool closes_loop = block == B::EndSwitch || block == B::EndWhile || block == B::Loop || block == B::EndFor;
  switch (kind) {
    case kScanIfFalse:
      if (block == B::Else || block == B::ElseIf) return Role::Stop;
      [[fallthrough]];
    case kScanEndIf:
      return block == B::If ? Role::Open : block == B::EndIf ? Role::Close : Role::None;
    case kScanWhile:
      return block == B::While ? Role::Open : block == B::EndWhile ? Role::Close : Role::None;
    case kScanDo:
      return block == B::Do ? Role::Open : block == B::Loop ? Role::Close : Role::None;
    case kScanFor:
      return block == B::For ? Role::Open : block == B::EndFor ? Role::Close : Role::None;
    case kScanCaseLabel:
      if (block == B::Case || block == B::Default) return Role::Stop;
      [[fallthrough]];
    case kScanSwitch:
      return block == B::Switch ? Role::Open : block == B::EndSwitch ? Role::Close : Role::None;
    case kScanBreak:  // _if blocks do not count for _break
      return opens_loop ? Role::Open : closes_loop ? Role::Close : Role::None;
    default:
      return Role::None;
  }
}

// The row that a number-label scan looks for.
constexpr std::string_view kNumberLabelName = "_label";

// The catalogue's rows as the scans and the handlers look at them.
struct RoleTables {
  std::array<std::array<Role, 0x1000>, kScanKinds> scan{};  // by kind and opcode
  std::array<BlockRole, 0x1000> block{};                    // block role by opcode
};

RoleTables BuildRoles() {
  RoleTables t;
  for (const CommandInfo& row : Commands()) {
    const BlockRole block = RoleOfName(row.name);
    t.block[row.opcode] = block;
    for (int kind = 0; kind < kScanKinds; ++kind) {
      t.scan[kind][row.opcode] = ScanRole(static_cast<Kind>(kind), block);
    }
    if (row.name == kNumberLabelName) t.scan[kScanNumberLabel][row.opcode] = Role::Any;
  }
  return t;
}

const RoleTables s_roles = BuildRoles();

BlockRole BlockOf(std::uint32_t opcode) { return opcode < 0x1000 ? s_roles.block[opcode] : BlockRole::None; }

enum class Outcome : std::uint8_t { Found, End, Bad };

// The instruction a scan stopped at.
using Hit = BlockEnd;

// Walks from `pos` (an instruction start) with depth 0 and fills `hit` with the instruction
// found. Heads are read from the image directly and checked: a head that runs past the image
// or a length below 4 faults (Outcome::Bad), so a scan always advances and never reads
// outside. Running into the image's end without meeting 0x001 counts as meeting it.
[[gnu::noinline]] Outcome Walk(Kind kind, std::uint32_t pos, Hit& hit) {
  const ScriptImage* image = CurrentImage();
  if (!image) return Outcome::End;
  const std::uint8_t* base = image->data();
  const std::uint32_t size = image->size;
  const auto& roles = s_roles.scan[kind];
  std::uint32_t depth = 0;
  for (;;) {
    if (pos >= size) return Outcome::End;
    if (size - pos < 4) break;
    const std::uint8_t* head = base + pos;
    const std::uint32_t opcode = head[0] | std::uint32_t{head[1]} << 8;
    const std::uint32_t length = head[2] | std::uint32_t{head[3]} << 8;
    if (length < 4 || length > size - pos) break;
    if (opcode == kEndOfImage) return Outcome::End;
    if (opcode < 0x1000) {
      const Role role = roles[opcode];
      if (role == Role::Open) {
        ++depth;
      } else if (role != Role::None) {
        if (depth == 0 || role == Role::Any) {
          hit = {pos, static_cast<std::uint16_t>(opcode), static_cast<std::uint16_t>(length)};
          return Outcome::Found;
        }
        if (role == Role::Close) --depth;
      }
    }
    pos += length;
  }
  Fault(Messages().bad_instruction);
  return Outcome::Bad;
}

// A walk's find depends on nothing but the heads it read, so the machine keeps it with the
// image: a loop finds its end once, not on every pass. What ends a scan otherwise (the end of
// the image, a fault) is read afresh each time.
Outcome Scan(Kind kind, std::uint32_t pos, Hit& hit) {
  if (RecallBlockEnd(kind, pos, hit)) return Outcome::Found;
  const Outcome outcome = Walk(kind, pos, hit);
  if (outcome == Outcome::Found) RememberBlockEnd(kind, pos, hit);
  return outcome;
}

Flow Structural(const std::string& message) {
  base::ErrorBox(message, platform::box::kIconExclamation);
  base::StopProgram();
  return Flow::Stop;
}

// A scan that found nothing: the construct's message, or the fault the loop reports.
Flow Unmatched(Outcome outcome, const std::string& message) {
  return outcome == Outcome::Bad ? Flow::Continue : Structural(message);
}

// The run-time area of a closing instruction must lie inside it; a shorter instruction would
// have the area written over the head of the next one.
bool AreaFits(const Hit& hit, std::uint32_t bytes) {
  if (hit.length >= 4 + bytes) return true;
  Fault(Messages().bad_instruction);
  return false;
}

bool AreaFitsHere(std::uint32_t bytes) {
  if (CurrentLength() >= 4 + bytes) return true;
  Fault(Messages().bad_instruction);
  return false;
}

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

bool WhileAt(std::uint32_t pos) {
  std::uint16_t opcode = 0;
  return OpcodeAt(pos, opcode) && BlockOf(opcode) == BlockRole::While;
}

std::int32_t AddWrapping(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

bool ReadTableEntry(std::int32_t n, std::uint32_t& out) {
  const std::int64_t at = std::int64_t{Ip()} + std::int64_t{n} * 4;
  if (n < 0 || at + 4 > InstructionEnd()) {
    Fault(Messages().bad_jump);
    return false;
  }
  out = ReadImageDword(static_cast<std::uint32_t>(at));
  return !Faulted();
}

namespace cmd {

// _goto target: jumps to the offset.
Flow _goto() {
  const std::uint32_t target = ReadInlineDword();
  if (!Faulted()) SetIp(target);
  return Flow::Continue;
}

// _switch value: hands the value to its _endswitch's area and marks the switch running.
Flow _switch() {
  const std::int32_t value = EvalValue();
  if (Faulted()) return Flow::Continue;
  Hit end;
  if (const Outcome o = Scan(kScanSwitch, Ip(), end); o != Outcome::Found) return Unmatched(o, Text().switch_nest);
  if (!AreaFits(end, 5)) return Flow::Continue;
  WriteImageDword(end.pos + 4, static_cast<std::uint32_t>(value));
  WriteImageByte(end.pos + 8, 1);
  SetIp(InstructionEnd());
  return Flow::Continue;
}

// _endswitch: the switch is over; its area goes back to no switch running.
Flow _endswitch() {
  if (!AreaFitsHere(5)) return Flow::Continue;
  WriteInlineDword(0);
  WriteInlineByte(0);
  return Flow::Continue;
}

// _case value / _default, reached by running into them: the labels from this one on are
// examined in order; the first _case whose value matches (any label once a case has been
// taken) or the first _default is taken, and the body behind it runs. With none taken the
// _endswitch runs next.
Flow _case() {
  Hit end;
  if (const Outcome o = Scan(kScanSwitch, InstructionEnd(), end); o != Outcome::Found) return Unmatched(o, Text().switch_nest);
  if (!AreaFits(end, 5)) return Flow::Continue;
  const auto value = static_cast<std::int32_t>(ReadImageDword(end.pos + 4));
  const std::uint8_t state = ReadImageByte(end.pos + 8);
  if (state == 0) return Structural(Text().case_outside);
  Hit label{InstructionStart(), CurrentOpcode(), CurrentLength()};
  for (;;) {
    SetIp(label.pos + 4);
    bool take = true;
    if (BlockOf(label.opcode) == BlockRole::Case) {
      const std::int32_t v = EvalValue();
      if (Faulted()) return Flow::Continue;
      take = v == value || state == 2;
    }
    if (take) {
      WriteImageByte(end.pos + 8, 2);
      return Flow::Continue;
    }
    Hit next;
    if (const Outcome o = Scan(kScanCaseLabel, label.next(), next); o != Outcome::Found) return Unmatched(o, Text().endswitch_case);
    if (BlockOf(next.opcode) == BlockRole::EndSwitch) {
      SetIp(next.pos);
      return Flow::Continue;
    }
    label = next;
  }
}

// _break: leaves the innermost switch or loop behind its closing instruction, which does not
// run (a loop variable keeps its value, a switch its state).
Flow _break() {
  Hit end;
  if (const Outcome o = Scan(kScanBreak, InstructionEnd(), end); o != Outcome::Found) return Unmatched(o, Text().break_end);
  SetIp(end.next());
  return Flow::Continue;
}

// _while condition: true runs the body and points the _endwhile back here; false continues
// behind the _endwhile.
Flow _while() {
  const std::int32_t condition = EvalValue();
  if (Faulted()) return Flow::Continue;
  if (condition == 0) {
    Hit end;
    if (const Outcome o = Scan(kScanWhile, Ip(), end); o != Outcome::Found) return Unmatched(o, Text().while_endwhile);
    SetIp(end.next());
    return Flow::Continue;
  }
  const std::uint32_t body = InstructionEnd();
  Hit end;
  if (const Outcome o = Scan(kScanWhile, body, end); o != Outcome::Found) return Unmatched(o, Text().while_endwhile);
  if (!AreaFits(end, 4)) return Flow::Continue;
  WriteImageDword(end.pos + 4, InstructionStart());
  SetIp(body);
  return Flow::Continue;
}

// _endwhile: back to its _while, which tests the condition again.
Flow _endwhile() {
  const std::uint8_t* area = InstructionArea(4);
  if (!area) return Flow::Continue;
  const std::uint32_t back = Le32(area);
  // Only a _while writes the area, always with its own offset.
  if (!WhileAt(back)) return Structural(Text().endwhile_outside);
  SetIp(back);
  return Flow::Continue;
}

// _do: points its _loop back at the body behind it.
Flow _do() {
  Hit end;
  if (const Outcome o = Scan(kScanDo, InstructionEnd(), end); o != Outcome::Found) return Unmatched(o, Text().do_loop);
  if (!AreaFits(end, 4)) return Flow::Continue;
  WriteImageDword(end.pos + 4, InstructionEnd());
  SetIp(InstructionEnd());
  return Flow::Continue;
}

// _loop back-jump condition: true runs the body again.
Flow _loop() {
  if (!AreaFitsHere(4)) return Flow::Continue;
  const std::uint32_t back = ReadInlineDword();
  const std::int32_t condition = EvalValue();
  if (Faulted()) return Flow::Continue;
  if (condition == 0) {
    SetIp(InstructionEnd());
    return Flow::Continue;
  }
  // The body lies behind a _do, never at offset 0: 0 is the area as the compiler left it.
  if (back == 0) return Structural(Text().loop_outside);
  SetIp(back);
  return Flow::Continue;
}

// _if condition: false continues behind the matching _else or _endif, or in the first
// _elseif whose condition holds.
Flow _if() {
  const std::int32_t condition = EvalValue();
  if (Faulted()) return Flow::Continue;
  if (condition != 0) {
    SetIp(InstructionEnd());
    return Flow::Continue;
  }
  std::uint32_t from = InstructionEnd();
  for (;;) {
    Hit hit;
    if (const Outcome o = Scan(kScanIfFalse, from, hit); o != Outcome::Found) return Unmatched(o, Text().if_endif);
    if (const BlockRole found = BlockOf(hit.opcode); found == BlockRole::EndIf || found == BlockRole::Else) {
      SetIp(hit.next());
      return Flow::Continue;
    }
    SetIp(hit.pos + 4);
    const std::int32_t taken = EvalValue();
    if (Faulted()) return Flow::Continue;
    if (taken != 0) return Flow::Continue;  // the branch behind the condition runs
    from = hit.next();
  }
}

// _else / _elseif condition, reached at the end of the branch before them: the condition of an
// _elseif is evaluated and dropped; control continues behind the matching _endif.
Flow _else() {
  if (BlockOf(CurrentOpcode()) != BlockRole::Else) {
    EvalValue();
    if (Faulted()) return Flow::Continue;
  }
  Hit end;
  if (const Outcome o = Scan(kScanEndIf, InstructionEnd(), end); o != Outcome::Found) return Unmatched(o, Text().elseif_endif);
  SetIp(end.next());
  return Flow::Continue;
}

// _endif: nothing to do.
Flow _endif() {
  SetIp(InstructionEnd());
  return Flow::Continue;
}

// _for variable start end step: the variable gets the start value; when the loop runs, its
// _endfor's area receives the body offset, the variable, end and step.
Flow _for() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t start = EvalValue();
  const std::int32_t end_value = EvalValue();
  const std::int32_t step = EvalValue();
  if (Faulted()) return Flow::Continue;
  SetVar(var, start);
  const std::int32_t now = GetVar(var);
  const bool runs = step >= 0 ? now <= end_value : now >= end_value;
  const std::uint32_t body = Ip();
  Hit end;
  if (const Outcome o = Scan(kScanFor, body, end); o != Outcome::Found) return Unmatched(o, Text().for_endfor);
  if (!runs) {
    SetIp(end.next());
    return Flow::Continue;
  }
  if (!AreaFits(end, 16)) return Flow::Continue;
  WriteImageDword(end.pos + 4, body);
  WriteImageDword(end.pos + 8, static_cast<std::uint32_t>(var));
  WriteImageDword(end.pos + 12, static_cast<std::uint32_t>(end_value));
  WriteImageDword(end.pos + 16, static_cast<std::uint32_t>(step));
  SetIp(body);
  return Flow::Continue;
}

// _endfor: steps the variable; the body runs again while the end is not passed, otherwise the
// variable keeps the last value the body ran with.
Flow _endfor() {
  const std::uint8_t* area = InstructionArea(16);
  if (!area) return Flow::Continue;
  const std::uint32_t body = Le32(area);
  const auto var = static_cast<std::int32_t>(Le32(area + 4));
  const auto end_value = static_cast<std::int32_t>(Le32(area + 8));
  const auto step = static_cast<std::int32_t>(Le32(area + 12));
  const std::int32_t next = AddWrapping(GetVar(var), step);
  SetVar(var, next);
  if (step < 0 ? next >= end_value : next <= end_value) {
    // The body lies behind a _for's operands, never at offset 0: 0 is the area as the
    // compiler left it.
    if (body == 0) return Structural(Text().endfor_outside);
    SetIp(body);
    return Flow::Continue;
  }
  SetVar(var, AddWrapping(GetVar(var), -step));
  SetIp(InstructionEnd());
  return Flow::Continue;
}

// _goto_value offset
Flow _goto_value() {
  const std::int32_t target = EvalValue();
  if (!Faulted()) SetIp(static_cast<std::uint32_t>(target));
  return Flow::Continue;
}

// _on_goto n, targets...: jumps to entry n of the table.
Flow _on_goto() {
  const std::int32_t n = EvalValue();
  std::uint32_t target = 0;
  if (!Faulted() && ReadTableEntry(n, target)) SetIp(target);
  return Flow::Continue;
}

// _label number: a mark for _find_label; the number is evaluated and nothing else happens.
Flow _label() {
  EvalValue();
  return Flow::Continue;
}

// _find_label var number: var := offset of the first later _label with that number, or -1.
Flow _find_label() {
  const std::int32_t var = EvalVarIndex();
  const std::int32_t number = EvalValue();
  if (Faulted()) return Flow::Continue;
  std::int32_t found = -1;
  std::uint32_t from = InstructionEnd();
  for (;;) {
    Hit hit;
    const Outcome outcome = Scan(kScanNumberLabel, from, hit);
    if (outcome == Outcome::Bad) return Flow::Continue;
    if (outcome == Outcome::End) break;
    SetIp(hit.pos + 4);
    const std::int32_t v = EvalValue();
    if (Faulted()) return Flow::Continue;
    if (v == number) {
      found = static_cast<std::int32_t>(hit.pos);
      break;
    }
    from = hit.next();
  }
  SetVar(var, found);
  SetIp(InstructionEnd());
  return Flow::Continue;
}

namespace {
Flow GotoWhen(bool when_true) {
  const std::uint32_t target = ReadInlineDword();
  const std::int32_t condition = EvalValue();
  if (Faulted()) return Flow::Continue;
  SetIp((condition != 0) == when_true ? target : InstructionEnd());
  return Flow::Continue;
}
}  // namespace

// _goto_if target condition
Flow _goto_if() { return GotoWhen(true); }
// _goto_unless target condition
Flow _goto_unless() { return GotoWhen(false); }

}  // namespace cmd
}  // namespace script
