// The sound module's script commands: the memory slots and the PCM members of the mixer
// library (0x0E1).
#pragma once

#include "script/machine.h"

namespace sound::cmd {

script::Flow _load_sound();   // 0x061  slot, name
script::Flow _play_sound();   // 0x062  slot, flags
script::Flow _stop_sound();   // 0x063

// Members of the mixer library; the dispatcher has read the sub-command number.
script::Flow slot_duration();         // 6   var, slot
script::Flow mixer_setup();           // 7   first variable
script::Flow channel_from_slot();     // 33  channel, slot
script::Flow load_channel();          // 34  channel, name, slot
script::Flow play_channel();          // 35  channel, flags, priority
script::Flow stop_channel();          // 36  channel
script::Flow stop_all_channels();     // 37
script::Flow release_channel();       // 38  channel
script::Flow release_all_channels();  // 39
script::Flow priority_filter();       // 40  mode, threshold
script::Flow device_state();          // 41  var
script::Flow device_init();           // 42
script::Flow channel_duration();      // 43  var, channel
script::Flow channel_playing();       // 44  var, channel
script::Flow device_shutdown();       // 45
script::Flow play_channel_slot();     // 46  channel, flags, priority, volume slot
script::Flow play_channel_voice();    // 47  channel, flags, priority, voice number
script::Flow volume_slot_variable();  // 48  slot, var
script::Flow volume_slot_flag();      // 49  slot, value
script::Flow volume_slot_label();     // 50  slot, text
script::Flow volume_slot_range();     // 51  slot, low, high
script::Flow _mixer_set_dsound_vol();        // 52  channel, value
script::Flow get_dsound_vol();               // 53  channel, var
script::Flow _mixer_set_dsound_fader_vol();  // 54  channel, value
script::Flow get_dsound_fader_vol();         // 55  channel, var
script::Flow channel_fade();          // 56  channel, step, interval
script::Flow channel_fade_end();      // 57  channel, end mode
script::Flow load_and_play();         // 58  stream flag, channel, name, slot, flags, priority, volume slot
script::Flow unload_ogg();            // 59
script::Flow play_channel_pan();      // 60  channel, flags, priority, voice number, pan
script::Flow _pick_by_char();         // 61  see the handler

}  // namespace sound::cmd
