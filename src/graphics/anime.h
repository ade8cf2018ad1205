// Animations and icons: two small interpreters of one set of drawing codes.
//
// A program is a run of 32-bit entries, each instruction a code and its operands:
//   code >= 0   5   window, x, y, present      PutSprite08 of sprite `code`
//   -1          1                              end (an animation stops and rewinds)
//   -2          2   n                          wait n eligible ticks (animations only)
//   -3          2   k                          go to entry k (animations only)
//   -4 / -8     11  pattern, key, source, sx, sy, w, h, destination, dx, dy: the copy
//   -5 / -9     11  the same with an RGB key                  (-4, -5 show it)
//   -6 / -10    8   pattern, colour, window, x, y, w, h: the fill
//   -7 / -11    8   the same with an RGB colour               (-6, -7 show it)
//   -12         3   window A, window B: their pictures change places
//   -13 .. -52      the copy library's members 0-29, 31-34, 42-47 in pairs, the odd code
//                   showing; their operands in the member's order (11 entries for -51, -52)
// Icons may use the codes down to -42 except -2 and -3. Programs use pattern 0; a pattern
// given to a copy or fill is drawn at once.
//
// 32 animation slots of 2048 entries run from the per-tick step while enabled: a slot runs
// on the ticks its 12-bit phase mask selects (the phase counts 11 down to 0 and round), and
// executes codes until it waits or ends. A slot that neither waits nor ends within 4096
// codes in one tick goes on from there on its next tick.
#pragma once

#include <cstdint>


namespace graphics {

inline constexpr int kAnimeSlots = 32;
inline constexpr int kAnimeEntries = 2048;

void AnimeStep();
void StartAnime(int slot);
void StopAnime(int slot);
void RewindAnimes();
// The animation part of RuntimeReset: disabled, phase 11, slot limit 31, every slot
// rewound, the icon library's stored number 0. Programs, masks and the icon store stay.
void ResetAnimes();
// Runs the icon program at value `index` of the icon store.
void DrawIcon(std::int32_t index);
// The hit list at value `index`: rectangles x, y, width, height in the choice's target
// window, ended by -1 in place of an x (or by the store's end).
bool IconHit(std::int32_t index, std::int32_t px, std::int32_t py);
// Its first rectangle; false when the list is empty.
bool IconFirstRect(std::int32_t index, std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h);

struct AnimeSlotState {
  std::int32_t running, position, wait, phase_mask;
};
AnimeSlotState AnimeSlot(int slot);
std::int32_t AnimeData(int slot, int entry);

}  // namespace graphics
