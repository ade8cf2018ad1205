// The archive module's player-visible messages, Shift-JIS, converted once from the UTF-8
// source text. Most follow the name of the file they concern.
#pragma once

#include <string>

namespace archive {

struct ArchiveMessages {
  std::string cannot_open;            // " が open できません"
  std::string cannot_read;            // " が読み込めません"
  std::string cannot_create;          // " が create できません"
  std::string cannot_write;           // " が書き込めません"
  std::string no_memory;              // " の memory が確保できません"
  std::string open_vrx_exe_failed;    // "_open_vrx_exe が失敗しました"
  std::string open_vrx_multi_failed;  // "_open_vrx_multi が失敗しました"
  std::string broken_executable;      // start-up: the appended archive is missing or damaged
};

const ArchiveMessages& Messages();

}  // namespace archive
