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
  std::string set_game2_failed;       // "SetGame2に失敗しました"
  std::string set_game3_failed;       // "SetGame3に失敗しました"
  std::string get_file_time_failed;       // "_get_file_time が失敗しました"
  std::string get_file_time_vrx_failed;   // "_get_file_time_vrx が失敗しました"
  std::string get_file_time_file_failed;  // "_get_file_time_file が失敗しました"
  std::string set_file_time_failed;       // "_set_file_time が失敗しました"
  std::string text_load_failed;           // "_text_load が失敗しました"
  std::string cannot_change_dir;      // " へ Current Directory の移動ができません"
  std::string cannot_make_dir;        // " directory を作成できません"
  std::string cannot_remove_dir;      // " directory を削除できません"
  std::string copy_file_failed;       // "CopyFileに失敗しました"
  std::string cannot_delete;          // " を削除できません"
  std::string source_unreadable;      // "source file が読み込めません"
  std::string copy_file_exp_failed;   // "CopyFileExpに失敗しました"
  std::string vrx_to_file_failed;     // "_copy_file_vrx_to_file が失敗しました"
  std::string vrx_to_file_lzss_failed;  // "_copy_file_vrx_to_file_lzss が失敗しました"
  std::string copy_meter_failed;      // "CopyFileExMeterに失敗しました"
  std::string init_copy_meter_failed;   // "InitCopyFileMeterに失敗しました"
  std::string meter_not_copied;       // " が copy できませんでした(CopyFileMeter)"
  std::string meter_cannot_read;      // " が read できません(CopyFileMeter)"
  std::string meter_cannot_write;     // " が write できません(CopyFileMeter)"
  std::string vrx_meter_cannot_read;  // " が read できません(CopyVRX2FileMeter)"
  std::string init_vrx_meter_failed;  // "InitCopyVRX2FileMeterに失敗しました"
};

const ArchiveMessages& Messages();

}  // namespace archive
