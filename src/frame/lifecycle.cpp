#include "frame/lifecycle.h"

#include "archive/commands.h"
#include "archive/copy_meter.h"
#include "archive/file_layer.h"
#include "archive/save_data.h"
#include "base/error.h"
#include "frame/input.h"
#include "frame/startup.h"
#include "graphics/anime.h"
#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/plugin.h"
#include "graphics/screen.h"
#include "graphics/transition.h"
#include "graphics/window.h"
#include "platform/font.h"
#include "script/calls.h"
#include "script/machine.h"
#include "script/variables.h"
#include "sound/cdda.h"
#include "sound/families.h"
#include "sound/midi.h"
#include "sound/movie.h"
#include "sound/pcm.h"
#include "system/menus.h"
#include "system/status.h"
#include "text/choice.h"
#include "text/glyphs.h"
#include "text/message.h"

namespace frame {

// Each step is the named module's own; a module that arrives adds its step in its place.
void RuntimeReset() {
  script::ResetScriptCalls();     // the SocStack, label events and interpreter states
  graphics::BuildCopyTables();    // the copy family's lookup tables
  graphics::ResetCopyPatterns();  // the copy-pattern table and the pattern reveal
  archive::SnapshotFreeAll();     // the game-state snapshots
  ResetInputForRestart();         // advance keys, auto-advance, the input-event keys
  script::ResetRunModes();        // fast mode off, no extra-slice credit
  graphics::ResetAnimes();        // the animations and the icon library's number
  text::ResetMessagesForRestart();
  text::ResetChoicesForRestart();
  sys::StatusRuntimeReset();      // the mouse cursor shown again, activation handling on
  text::ResetGlyphsForRestart();  // backup-kanji recording and supersampling off
}

void CleanUp() {
  if (!base::BeginCleanUp()) return;
  sound::ShutdownSound();                // the streaming thread, playback and fades
  sound::MediaEnd();                     // the media player
  sound::MixerShutdown();                // the volume families put back what they found
  sys::DestroyMenus();                   // the menu slot table
  graphics::RestoreDisplayModeAtExit();  // the display mode back from full screen
  archive::ResetFileLayer();             // the archives
  archive::ResetFileCommands();
  archive::ResetCopyMeter();
  ReleaseInstanceLock();
  script::ReleaseImages();               // owned images of every level, library images
  graphics::ReleasePalette();
  graphics::ReleaseAllWindows();
  graphics::UnloadSpiPlugins();
  archive::SnapshotFreeAll();
  script::FreeVariables();
  sound::CdShutdown();
  sound::MidiClose();
  sound::MovieClose();
  text::ResetGlyphs();  // fonts and glyphs
  platform::ReleaseFonts();
}

}  // namespace frame
