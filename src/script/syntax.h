// What the script language reads from the catalogue: the script names of rows and sub-library
// members, and the block roles of the structured control-flow commands. Shared by the
// assembler, the disassembler and the debug views; operand signatures are parsed by
// ParseSignature (script/catalogue.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/catalogue.h"

namespace script {

// The row that a "F" signature embeds after its own head.
inline constexpr std::string_view kEmbeddedName = "_frame_end";
const CommandInfo* EmbeddedRow();

// The name a row is written with in the language: every character other than a letter, a
// digit or '_' becomes '_' ("save grph" -> save_grph, "file/time library" -> file_time_library).
std::string ScriptName(std::string_view catalogue_name);

// What a command word names. A name shared by several rows names the first of them; the
// members of sub-libraries come after all command rows.
struct NamedRow {
  const CommandInfo* command = nullptr;  // a command row, or the member's dispatcher row
  const SubLibrary* library = nullptr;   // set for a sub-library member
  const SubCommandInfo* member = nullptr;
};
NamedRow FindByScriptName(std::string_view word);

// The part a command plays in the block structure, from its row's name.
enum class BlockRole : std::uint8_t {
  None, If, ElseIf, Else, EndIf, While, EndWhile, Do, Loop, For, EndFor,
  Switch, Case, Default, EndSwitch, Break,
};
BlockRole RoleOfOpcode(std::uint16_t opcode);
// The role of the rows with this catalogue name (None for other names); it reads only
// constants, so it may run while the program's statics are being set up.
BlockRole RoleOfName(std::string_view catalogue_name);
bool OpensBlock(BlockRole role);
bool ClosesBlock(BlockRole role);
// The opening role a closing role ends (If for EndIf, ...).
BlockRole OpenerOf(BlockRole closer);
std::string_view RoleName(BlockRole role);

// Checks the nesting of block roles in order, as the assembler requires it: every block is
// closed by its own end, _else/_elseif stand in an _if (no _elseif after _else), _case and
// _default directly in a _switch, _break inside some loop or switch.
class BlockChecker {
 public:
  struct Open {
    BlockRole role;
    std::size_t at;  // caller's reference of the opening instruction
    bool else_seen;
  };
  // Empty string: accepted. Otherwise the reason, and the nesting is left unchanged.
  std::string Step(BlockRole role, std::size_t at);
  const std::vector<Open>& open() const { return m_open; }
 private:
  std::vector<Open> m_open;
};

}  // namespace script
