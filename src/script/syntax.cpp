#include "script/syntax.h"

#include <array>
#include <unordered_map>

namespace script {
namespace {

// The structured control-flow commands by the catalogue name of their rows. Every row with
// one of these names plays that part (both opcodes of _while, _loop, _if and _elseif).
struct RoleRow {
  BlockRole role;
  std::string_view name;
};
constexpr RoleRow kRoles[] = {
    {BlockRole::If, "_if"},           {BlockRole::ElseIf, "_elseif"},     {BlockRole::Else, "_else"},
    {BlockRole::EndIf, "_endif"},     {BlockRole::While, "_while"},       {BlockRole::EndWhile, "_endwhile"},
    {BlockRole::Do, "_do"},           {BlockRole::Loop, "_loop"},         {BlockRole::For, "_for"},
    {BlockRole::EndFor, "_endfor"},   {BlockRole::Switch, "_switch"},     {BlockRole::Case, "_case"},
    {BlockRole::Default, "_default"}, {BlockRole::EndSwitch, "_endswitch"}, {BlockRole::Break, "_break"},
};

struct Names {
  bool built = false;                                   // the maps below are filled
  std::unordered_map<std::string, NamedRow> by_name;    // script name -> first row
  std::array<BlockRole, 0x1000> roles{};                // block role by opcode
  const CommandInfo* embedded = nullptr;                // the row "F" signatures embed
};
Names s_names;

void Build() {
  if (s_names.built) return;
  s_names.built = true;
  for (const CommandInfo& c : Commands()) {
    s_names.by_name.emplace(ScriptName(c.name), NamedRow{&c, nullptr, nullptr});
    s_names.roles[c.opcode & 0xFFF] = RoleOfName(c.name);
    if (c.name == kEmbeddedName && !s_names.embedded) s_names.embedded = &c;
  }
  for (const SubLibrary& library : SubLibraries()) {
    const CommandInfo* dispatcher = FindCommand(library.opcode);
    if (!dispatcher) continue;
    for (const SubCommandInfo& m : library.members) {
      if (m.name.empty()) continue;
      s_names.by_name.emplace(ScriptName(m.name), NamedRow{dispatcher, &library, &m});
    }
  }
}

}  // namespace

const CommandInfo* EmbeddedRow() {
  Build();
  return s_names.embedded;
}

std::string ScriptName(std::string_view catalogue_name) {
  std::string out(catalogue_name);
  for (char& c : out) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) c = '_';
  }
  return out;
}

NamedRow FindByScriptName(std::string_view word) {
  Build();
  auto it = s_names.by_name.find(std::string(word));
  return it == s_names.by_name.end() ? NamedRow{} : it->second;
}

BlockRole RoleOfName(std::string_view catalogue_name) {
  for (const RoleRow& r : kRoles) {
    if (r.name == catalogue_name) return r.role;
  }
  return BlockRole::None;
}

BlockRole RoleOfOpcode(std::uint16_t opcode) {
  Build();
  return opcode < 0x1000 ? s_names.roles[opcode] : BlockRole::None;
}

bool OpensBlock(BlockRole role) {
  return role == BlockRole::If || role == BlockRole::While || role == BlockRole::Do || role == BlockRole::For ||
         role == BlockRole::Switch;
}

bool ClosesBlock(BlockRole role) { return OpenerOf(role) != BlockRole::None; }

BlockRole OpenerOf(BlockRole closer) {
  switch (closer) {
    case BlockRole::EndIf: return BlockRole::If;
    case BlockRole::EndWhile: return BlockRole::While;
    case BlockRole::Loop: return BlockRole::Do;
    case BlockRole::EndFor: return BlockRole::For;
    case BlockRole::EndSwitch: return BlockRole::Switch;
    default: return BlockRole::None;
  }
}

std::string_view RoleName(BlockRole role) {
  for (const RoleRow& r : kRoles) {
    if (r.role == role) return r.name;
  }
  return "";
}

std::string BlockChecker::Step(BlockRole role, std::size_t at) {
  auto innermost = [&]() -> std::string {
    if (m_open.empty()) return "no block is open";
    return "the innermost open block is " + std::string(RoleName(m_open.back().role));
  };
  switch (role) {
    case BlockRole::None:
      return {};
    case BlockRole::If: case BlockRole::While: case BlockRole::Do: case BlockRole::For: case BlockRole::Switch:
      m_open.push_back({role, at, false});
      return {};
    case BlockRole::ElseIf: case BlockRole::Else:
      if (m_open.empty() || m_open.back().role != BlockRole::If) {
        return std::string(RoleName(role)) + " must stand in an _if block (" + innermost() + ")";
      }
      if (m_open.back().else_seen) return std::string(RoleName(role)) + " after the _else of this _if";
      if (role == BlockRole::Else) m_open.back().else_seen = true;
      return {};
    case BlockRole::Case: case BlockRole::Default:
      if (m_open.empty() || m_open.back().role != BlockRole::Switch) {
        return std::string(RoleName(role)) + " must stand directly in a _switch block (" + innermost() + ")";
      }
      return {};
    case BlockRole::Break:
      for (const Open& o : m_open) {
        if (o.role != BlockRole::If) return {};
      }
      return "_break must stand inside a _while, _do, _for or _switch block";
    default: {
      const BlockRole opener = OpenerOf(role);
      if (m_open.empty() || m_open.back().role != opener) {
        return std::string(RoleName(role)) + " does not close a " + std::string(RoleName(opener)) + " block (" +
               innermost() + ")";
      }
      m_open.pop_back();
      return {};
    }
  }
}

}  // namespace script
