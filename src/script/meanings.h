// One line of meaning for every catalogue row and sub-library member, for the command
// reference (`kobal-asm reference`, docs/commands.md). Kept apart from the rows so that the
// catalogue stays the list of opcodes, names and operands; a test checks that the two cover
// the same commands.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace script {

inline constexpr std::int32_t kNoSubCommand = -1;

struct CommandMeaning {
  std::uint16_t opcode;
  std::int32_t number;    // sub-command number, or kNoSubCommand for the command itself
  std::string_view text;  // one sentence, UTF-8
  // The operands' names in order, one for each letter of the row's signature, separated by
  // ", "; empty for a row without operands, a dispatcher ("#") and "F".
  std::string_view operands = {};
};

// Sorted by opcode, then number.
std::span<const CommandMeaning> CommandMeanings();
// The meaning of a command row or a sub-library member; nullptr when there is none.
const CommandMeaning* FindMeaning(std::uint16_t opcode, std::int32_t number = kNoSubCommand);
// Its text; empty when there is none.
std::string_view MeaningOf(std::uint16_t opcode, std::int32_t number = kNoSubCommand);

}  // namespace script
