// The system module's player-visible messages, Shift-JIS, converted once from the UTF-8
// source text.
#pragma once

#include <string>

namespace sys {

struct SystemMessages {
  std::string disk_free_failed;     // "GetDiskFreeSpaceに失敗しました"
  std::string reg_create_failed;    // "RegCreateKeyExができません"
  std::string reg_set_failed;       // "RegSetValueExができません"
  std::string reg_open_failed;      // "RegOpenKeyExができません"
  std::string reg_query_failed;     // "RegQueryValueExができません"
  std::string reg_delete_key_failed;    // "RegDeleteKeyができません"
  std::string reg_delete_value_failed;  // "RegDeleteValueができません"
  std::string start_failed;         // " の起動に失敗しました dir:" (after the command line)
  std::string profile_failed;       // "win.ini file への書き込みが出来ません"
  std::string shortcut_failed;      // "short cut の作成に失敗しました"
  std::string progman_failed;       // "Program Manager の起動に失敗しました"
  std::string not_runnable;         // "このプログラムはここでは起動できません: " (before the name)
  std::string outside_game;         // "ゲームのフォルダーの外のプログラムは起動しません: "
  std::string uninstall_confirm;    // "このゲームの設定とセーブデータを削除しますか?"
  std::string uninstall_folder;     // "ゲームのフォルダーも削除しますか?\n"
  std::string uninstall_done;       // "削除しました。"
  std::string option_text_failed;   // "set_configoption_stringが出来ません"
};

const SystemMessages& Messages();

}  // namespace sys
