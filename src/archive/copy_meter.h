// The file copies and the metered copy that runs one chunk per time slice.
#pragma once

#include "script/machine.h"

namespace archive {

// One step of the metered copy waiting in interpreter state 12 or 18: copies a chunk and
// draws the bar; when the copy is done or has failed, tells its variable and pops the state
// (a failure without a variable, which the player was asked about, stops the program).
void MeteredCopyTick();
// Drops a metered copy left running; its destination stays as it was (clean-up and tests).
void ResetCopyMeter();

namespace cmd {
script::Flow CopyFileExp();                   // 0x06A  source, destination, [status]
script::Flow CopyFileMeter();                 // 0x0B0  source, destination, chunk, 8 bar values, [status]
script::Flow _copy_file_vrx_to_file();        // 0x0E3 17  member, destination
script::Flow _copy_file_vrx_to_file_lzss();   // 0x0E3 18  member, destination
script::Flow CopyVRX2FileMeter();             // 0x0E3 41  source, destination, chunk, 8 bar values, var
}  // namespace cmd

}  // namespace archive
