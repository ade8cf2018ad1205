// The 256-colour palette that every 8-bit picture shares.
//
// Three tables of 256 entries:
//   ScriptPalette  blue, green, red, 0   what scripts and loaded pictures set
//   ShownPalette   blue, green, red, 0   ScriptPalette through the fade; every 8-bit picture
//                                        is shown through it
//   logical        red, green, blue, flags   the display-side mirror; flags 1 (reserved) on
//                                        10-245, 0 on the static entries
// Entries 0-9 and 246-255 hold the static system colours and never fade. The fade lives in
// system variables: 1000 level (0-511; 255 and 256 = none), 1001 colour towards which levels
// below 255 fade, 1002 colour for levels above 256, 1003 target level, 1004 step per tick.
#pragma once

#include <cstdint>

namespace graphics {

inline constexpr int kPaletteEntries = 256;
inline constexpr int kVarFadeLevel = 1000;
inline constexpr int kVarFadeLowColour = 1001;
inline constexpr int kVarFadeHighColour = 1002;
inline constexpr int kVarFadeTarget = 1003;
inline constexpr int kVarFadeStep = 1004;

// Tables of 256 * 4 bytes.
const std::uint8_t* ScriptPalette();
const std::uint8_t* ShownPalette();
const std::uint8_t* LogicalPalette();
// The colours the displays show: the ShownPalette as of the last ApplyPalette. Presents of
// 8-bit pictures go through it, so entries set without applying appear only when applied.
const std::uint8_t* AppliedPalette();

// Sets ScriptPalette entry i (0-255; others are ignored) and its shown and logical colours
// through the current fade. Does not repaint.
void SetPaletteEntry(int i, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void SetPaletteEntryRgb(int i, std::uint32_t rgb);  // 0x00BBGGRR
// Stores into ScriptPalette only (a decoder filling a whole palette); RecomputeShown follows.
void StoreScriptEntry(int i, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// ScriptPalette entry i as 0x00BBGGRR (0 outside 0-255).
std::uint32_t PaletteEntryRgb(int i);
bool FadeAble(int i);
void SetFadeAble(int i, bool fade_able);

// The shown colour of script channel s under fade colour channel t and amount k (0-255).
constexpr std::uint8_t FadeChannel(int s, int t, int k) {
  return static_cast<std::uint8_t>(((s * (256 - (((256 - t) * k) >> 8))) >> 8) + (((256 - s) * t * k) >> 16));
}

// Derives ShownPalette and the logical entries 10-245 from ScriptPalette and the fade level.
void RecomputeShown();
// Shows the ShownPalette: repaints every shown 8-bit window.
void ApplyPalette();
// ApplyPalette, unless the next instruction is a palette command 0x100-0x10F that applies.
void ApplyUnlessBatched();
// Per-tick: moves the fade level towards the target by the step; recomputes and applies when
// it moved.
void FadeTick();
// Asks for an ApplyPalette on the next tick (after size and display-mode changes).
void RequestRefresh();
// Serves the request (called by the tick before the state step).
void ServeRefresh();

// Start-up: static colours into 0-9 and 246-255, black fade-able entries 10-245.
void CreatePalette();
// Program end.
void ReleasePalette();

// Developer view of the palette in window 259: opens it when closed, closes it when open.
// False when it could not be opened (the program is stopping).
bool TogglePaletteWindow();
bool PaletteWindowOpen();

}  // namespace graphics
