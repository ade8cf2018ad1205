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
      platform::Utf8ToSjis("SetGame2に失敗しました"),
      platform::Utf8ToSjis("SetGame3に失敗しました"),
      platform::Utf8ToSjis("_get_file_time が失敗しました"),
      platform::Utf8ToSjis("_get_file_time_vrx が失敗しました"),
      platform::Utf8ToSjis("_get_file_time_file が失敗しました"),
      platform::Utf8ToSjis("_set_file_time が失敗しました"),
      platform::Utf8ToSjis("_text_load が失敗しました"),
      platform::Utf8ToSjis(" へ Current Directory の移動ができません"),
      platform::Utf8ToSjis(" directory を作成できません"),
      platform::Utf8ToSjis(" directory を削除できません"),
      platform::Utf8ToSjis("CopyFileに失敗しました"),
      platform::Utf8ToSjis(" を削除できません"),
      platform::Utf8ToSjis("source file が読み込めません"),
      platform::Utf8ToSjis("CopyFileExpに失敗しました"),
      platform::Utf8ToSjis("_copy_file_vrx_to_file が失敗しました"),
      platform::Utf8ToSjis("_copy_file_vrx_to_file_lzss が失敗しました"),
      platform::Utf8ToSjis("CopyFileExMeterに失敗しました"),
      platform::Utf8ToSjis("InitCopyFileMeterに失敗しました"),
      platform::Utf8ToSjis(" が copy できませんでした(CopyFileMeter)"),
      platform::Utf8ToSjis(" が read できません(CopyFileMeter)"),
      platform::Utf8ToSjis(" が write できません(CopyFileMeter)"),
      platform::Utf8ToSjis(" が read できません(CopyVRX2FileMeter)"),
      platform::Utf8ToSjis("InitCopyVRX2FileMeterに失敗しました"),
  };
  return messages;
}

}  // namespace archive
