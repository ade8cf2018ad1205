// The script machine's player-visible messages, Shift-JIS, converted once from the UTF-8
// source text.
#pragma once

#include <string>

namespace script {

struct MachineMessages {
  std::string undefined_command;   // "未定義命令です(%d)" (the instruction's image offset)
  std::string undefined_ext;       // "未定義命令です"
  std::string cannot_load_script;  // follows the script's name
  std::string bad_instruction;     // an instruction that runs past its image, or is too short
  std::string bad_jump;            // a jump target outside the image
  std::string bad_expression;      // an expression that runs past its image or too deep
};

const MachineMessages& Messages();

}  // namespace script
