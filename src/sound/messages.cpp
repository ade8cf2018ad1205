#include "sound/messages.h"

#include "platform/text_codec.h"

namespace sound {

const SoundMessages& Messages() {
  static const SoundMessages messages{
      platform::Utf8ToSjis("wav file が読み込めません"),
      platform::Utf8ToSjis("ogg file が読み込めません"),
      platform::Utf8ToSjis("load ogg allocateに失敗しました"),
      platform::Utf8ToSjis("_mixer_set_dsound_vol の値が高すぎますす"),
      platform::Utf8ToSjis("_mixer_set_dsound_fader_vol の値が高すぎますす"),
      platform::Utf8ToSjis("ミキサースライダーの数が異常です"),
      platform::Utf8ToSjis("PlayMciMidiFIle に失敗しました"),
  };
  return messages;
}

}  // namespace sound
