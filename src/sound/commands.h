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

// CD audio, MIDI and movies (media_commands.cpp).
script::Flow _play_cdda();         // 0x056  var, from TMSF, to TMSF, repeat count
script::Flow _stop_cdda();         // 0x057
script::Flow _wait_cdda();         // 0x058
script::Flow _get_cdda_playing();  // 0x059  var
script::Flow _play_midi();         // 0x06B  name, repeat count
script::Flow _close_midi();        // 0x06C
script::Flow _get_midi_playing();  // 0x095  var
// Members of the cdda/avi library (0x0E4).
script::Flow _read_cdda_table();       // 0   var
script::Flow _get_cdda_track_count();  // 1   var
script::Flow _get_cdda_track();        // 2   var, var, track
script::Flow _get_mci_error_text();    // 8   string, offset, size, error
script::Flow _get_cd_drive();          // 10  var
script::Flow _set_cd_drive();          // 11  drive
script::Flow _find_cd_drive();         // 12  var
script::Flow _play_movie();            // 3   var, name, window, x, y, width, height, type, mode, count
script::Flow _test_movie();            // 4   var, name, window, type
script::Flow _close_movie();           // 5
script::Flow _wait_movie_end();        // 6
script::Flow _get_movie_playing();     // 7   var
script::Flow _media_end();             // 13
script::Flow _media_init();            // 14  var
script::Flow _get_media_ready();       // 15  var
script::Flow _play_media();            // 16  var, name, window, x, y, width, height, full, count
script::Flow _stop_media();            // 17
script::Flow _wait_media_end();        // 18
script::Flow _get_media_playing();     // 19  var
script::Flow _wait_media();            // 20
script::Flow _wait_movie();            // mes library 7

// Volume families (family_commands.cpp).
script::Flow volume_dialog();               // 8   first variable (volume_dialog.cpp)
script::Flow _set_cdda_vol();               // 0   value, (ignored)
script::Flow get_cdda_vol_pair();           // 1   var, var
script::Flow _set_cdda_fader_vol();         // 2   value, (ignored)
script::Flow get_cdda_fader_pair();         // 3   var, var
script::Flow cdda_fade_pair();              // 4   step, (ignored), interval, (ignored)
script::Flow cdda_fade_end();               // 5, 20  end mode
script::Flow _mixer_set_main_vol();         // 9   value
script::Flow get_main_vol();                // 10  var
script::Flow _mixer_set_main_fader_vol();   // 11  value
script::Flow get_main_fader();              // 12  var
script::Flow main_fade();                   // 13  step, interval
script::Flow main_fade_end();               // 14  end mode
script::Flow _mixer_set_cdda_vol();         // 15  value
script::Flow get_cdda_vol();                // 16  var
script::Flow _mixer_set_cdda_fader_vol();   // 17  value
script::Flow get_cdda_fader();              // 18  var
script::Flow cdda_fade();                   // 19  step, interval
script::Flow _mixer_set_midi_vol();         // 21  value
script::Flow get_midi_vol();                // 22  var
script::Flow _mixer_set_midi_fader_vol();   // 23  value
script::Flow get_midi_fader();              // 24  var
script::Flow midi_fade();                   // 25  step, interval
script::Flow midi_fade_end();               // 26  end mode
script::Flow _mixer_set_wave_vol();         // 27  value
script::Flow get_wave_vol();                // 28  var
script::Flow _mixer_set_wave_fader_vol();   // 29  value
script::Flow get_wave_fader();              // 30  var
script::Flow wave_fade();                   // 31  step, interval
script::Flow wave_fade_end();               // 32  end mode

}  // namespace sound::cmd
