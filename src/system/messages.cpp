#include "system/messages.h"

#include "platform/text_codec.h"

namespace sys {

const SystemMessages& Messages() {
  static const SystemMessages messages{
      platform::Utf8ToSjis("GetDiskFreeSpaceに失敗しました"),
      platform::Utf8ToSjis("RegCreateKeyExができません"),
      platform::Utf8ToSjis("RegSetValueExができません"),
      platform::Utf8ToSjis("RegOpenKeyExができません"),
      platform::Utf8ToSjis("RegQueryValueExができません"),
      platform::Utf8ToSjis("RegDeleteKeyができません"),
      platform::Utf8ToSjis("RegDeleteValueができません"),
      platform::Utf8ToSjis(" の起動に失敗しました dir:"),
      platform::Utf8ToSjis("win.ini file への書き込みが出来ません"),
      platform::Utf8ToSjis("short cut の作成に失敗しました"),
      platform::Utf8ToSjis("Program Manager の起動に失敗しました"),
      platform::Utf8ToSjis("このプログラムはここでは起動できません: "),
      platform::Utf8ToSjis("ゲームのフォルダーの外のプログラムは起動しません: "),
      platform::Utf8ToSjis("このゲームの設定とセーブデータを削除しますか?"),
      platform::Utf8ToSjis("ゲームのフォルダーも削除しますか?\n"),
      platform::Utf8ToSjis("削除しました。"),
      platform::Utf8ToSjis("set_configoption_stringが出来ません"),
  };
  return messages;
}

}  // namespace sys
