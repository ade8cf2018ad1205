// The command catalogue and the tables derived from it.
#include "script/catalogue.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "frame/error.h"
#include "frame/tick.h"
#include "platform/host.h"
#include "platform/text_codec.h"

namespace script {
namespace {

// One row per filled opcode, sorted by opcode.
constexpr CommandInfo kCommands[] = {
    {0x000, "_end", "", &cmd::_end},
    {0x001, "_end", "", &cmd::_end},  // same handler; also the end-of-image marker
    {0x008, "_wait", "e", &frame::cmd::_wait},
    {0x054, "_wait_clock", "e", &frame::cmd::_wait_clock},
    {0x055, "_wait_clock_busy", "e", &frame::cmd::_wait_clock_busy},
};

// Sub-library members, one array per library, and the libraries themselves.
constexpr SubLibrary kSubLibraries[] = {
    {0x0E3, "file/time lib", "file/time lib:未定義命令です", false, 43, {}},
};

constexpr bool SortedWithoutRepeats() {
  for (std::size_t i = 1; i < std::size(kCommands); ++i) {
    if (kCommands[i - 1].opcode >= kCommands[i].opcode) return false;
  }
  return true;
}
static_assert(SortedWithoutRepeats(), "catalogue rows must be sorted with no opcode twice");

constexpr bool RowsInCommandSpace() {
  for (const CommandInfo& c : kCommands) {
    if (c.opcode >= 0x1000) return false;
  }
  return true;
}
static_assert(RowsInCommandSpace());

using Table = std::array<Handler, 0x1000>;

constexpr Table BuildTable() {
  Table table{};
  for (Handler& h : table) h = &UndefinedCommand;
  for (const CommandInfo& c : kCommands) {
    if (c.fn) table[c.opcode] = c.fn;
  }
  return table;
}

// Constant-initialised in optimised builds; the sanitizer build computes it at start-up.
const Table kCommandTable = BuildTable();

// Unknown-number messages converted to Shift-JIS once, by library.
const std::string& UnknownMessage(const SubLibrary& library) {
  static std::unordered_map<std::uint16_t, std::string> converted;
  auto it = converted.find(library.opcode);
  if (it == converted.end()) {
    it = converted.emplace(library.opcode, platform::Utf8ToSjis(library.unknown_message)).first;
  }
  return it->second;
}

}  // namespace

std::span<const CommandInfo> Commands() { return kCommands; }
std::span<const SubLibrary> SubLibraries() { return kSubLibraries; }

const CommandInfo* FindCommand(std::uint16_t opcode) {
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), opcode,
                             [](const CommandInfo& c, std::uint16_t op) { return c.opcode < op; });
  return (it != std::end(kCommands) && it->opcode == opcode) ? &*it : nullptr;
}

const CommandInfo* FindCommandByName(std::string_view name) {
  for (const CommandInfo& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const SubLibrary* FindSubLibrary(std::uint16_t opcode) {
  for (const SubLibrary& l : kSubLibraries) {
    if (l.opcode == opcode) return &l;
  }
  return nullptr;
}

Handler CommandHandler(std::uint16_t opcode) { return kCommandTable[opcode & 0xFFF]; }

Flow DispatchSub(const SubLibrary& library) {
  const std::uint32_t end = InstructionEnd();
  StepOverHead();
  const std::int32_t number = library.wide_number
                                  ? static_cast<std::int32_t>(ReadInlineDword())
                                  : static_cast<std::int8_t>(ReadInlineByte());
  Handler fn = nullptr;
  if (number >= 0 && number < library.count) {
    for (const SubCommandInfo& m : library.members) {
      if (m.number == number) fn = m.fn;
    }
  }
  if (!fn) {
    if (!library.unknown_message.empty()) {
      frame::ErrorBox(UnknownMessage(library), platform::box::kIconExclamation);
    }
    SetIp(end);
    return Flow::Continue;
  }
  return fn();
}

}  // namespace script
