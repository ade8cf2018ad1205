#include "archive/messages.h"

#include "platform/text_codec.h"

namespace archive {

const ArchiveMessages& Messages() {
  static const ArchiveMessages messages{
      platform::Utf8ToSjis(" が open できません"),
      platform::Utf8ToSjis(" が読み込めません"),
      platform::Utf8ToSjis(" が create できません"),
      platform::Utf8ToSjis(" が書き込めません"),
      platform::Utf8ToSjis(" の memory が確保できません"),
      platform::Utf8ToSjis("_open_vrx_exe が失敗しました"),
      platform::Utf8ToSjis("_open_vrx_multi が失敗しました"),
      platform::Utf8ToSjis("ファイルが壊れています。ファイルを確認してください。(InitVRXExe)"),
  };
  return messages;
}

}  // namespace archive
