// The sound module's player-visible messages, Shift-JIS, converted once from the UTF-8 source
// text.
#pragma once

#include <string>

namespace sound {

struct SoundMessages {
  std::string wav_unreadable;     // "wav file が読み込めません"
  std::string ogg_unreadable;     // "ogg file が読み込めません"
  std::string ogg_no_memory;      // "load ogg allocateに失敗しました" (a stream that breaks while decoding)
  std::string dsound_vol;         // "_mixer_set_dsound_vol の値が高すぎますす"
  std::string dsound_fader_vol;   // "_mixer_set_dsound_fader_vol の値が高すぎますす"
  std::string slider_count;       // "ミキサースライダーの数が異常です"
  std::string play_midi_failed;   // "PlayMciMidiFIle に失敗しました"
};

const SoundMessages& Messages();

}  // namespace sound
