#include "script/messages.h"

#include "platform/text_codec.h"

namespace script {

const MachineMessages& Messages() {
  static const MachineMessages messages{
      platform::Utf8ToSjis("未定義命令です(%d)"),
      platform::Utf8ToSjis("未定義命令です"),
      platform::Utf8ToSjis("(so4 file) が読み込めません"),
      platform::Utf8ToSjis("スクリプトの命令が壊れています(%d)"),
      platform::Utf8ToSjis("スクリプトのジャンプ先が範囲外です(%d)"),
      platform::Utf8ToSjis("スクリプトの式が壊れています(%d)"),
  };
  return messages;
}

}  // namespace script
