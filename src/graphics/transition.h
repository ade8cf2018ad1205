// Timed screen changes: the pattern reveal that the tick advances one step at a time, the
// copy-pattern table it reads, and the transition library (extend00) that runs a whole
// wipe, blind, scroll or soft wipe inside one command.
//
// Copy-pattern table: sets 2-17, each 8 entries of 8 bytes; an entry is an 8 x 8 cell, one
// byte per row, the most significant bit the leftmost pixel. Applied to a rectangle, row r
// uses byte (8 - r % 8) % 8 and column c bit 7 - c % 8. Every set starts as a square growing
// from the cell's centre.
//
// A reveal writes in step s (1-8) the pixels whose bit is set in entry s - 1 of its set;
// pattern 1 is built in: in row r with n = height - r rows to go, column c has the phase
// ((n & 2) | (n & 1) << 2) + c (mod 8) and step s writes phase s - 1. One step is drawn
// every (variable 1024 + 1) ticks, so a reveal takes 8 * (wait count + 1) ticks.
//
// Transitions draw into the displayed window's picture (or show straight from the source)
// in frames paced by the clock: a frame that is already late is not drawn, and the next
// drawn frame covers what the skipped ones would have. Key and mouse-button messages stop
// an effect early; other events wait for the main loop. They work in the screen size that
// sub-command 0 took of window 0; whatever an effect leaves out is completed by copying the
// whole source at the end. Types 101-111 read four frames stacked in a 24-bit source, each
// one screen high: 0 the final picture, 1 the old, 2 the new, 3 the mask (its blue byte).
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/window.h"

namespace graphics {

// --- copy patterns and the pattern reveal ---
// Start contents of every set; any reveal ends. Runs at start-up and in RuntimeReset.
void ResetCopyPatterns();
// Starts a reveal for FillRect / CopyRect; false for a pattern outside 1-17 (the caller then
// draws at once). The colour is resolved by the caller.
bool StartFillReveal(int pattern, GraphicWindow& record, Rect rect, const std::uint8_t bgr[3], std::uint8_t index);
bool StartCopyReveal(int pattern, std::int32_t key, bool key_is_rgb, const GraphicWindow& source, std::int32_t sx,
                     std::int32_t sy, std::int32_t w, std::int32_t h, GraphicWindow& dest, std::int32_t dx,
                     std::int32_t dy);
// The per-tick step of interpreter states 2 and 3; pops the state after the eighth step.
void RevealStep();
bool RevealRunning();
// One set's 64 bytes (set 2-17), for tests.
const std::uint8_t* CopyPatternSet(int set);

// --- transitions ---
// The wave, ramp and jitter tables; built once (start-up).
void BuildTransitionTables();
std::uint8_t WaveEntry(int amplitude, int phase);
std::uint8_t RampEntry(int row, int value);
std::uint8_t JitterEntry(int index);
// Takes window 0's size as the screen size of the transitions.
void SnapshotScreenSize();
// Runs transition `type` from `source` into `shown`.
void RunTransition(int type, GraphicWindow& shown, GraphicWindow& source);
// The vertical scroll; false when input stopped it.
bool RunScroll(GraphicWindow& shown, GraphicWindow& source, std::uint32_t interval, std::int32_t step,
               std::int32_t total);
// Called after every frame a transition draws, with its number (tests and screenshots).
void WatchTransitionFrames(std::function<void(int frame)> watcher);
// Screen snapshot back to 0 (tests).
void ResetTransitions();

}  // namespace graphics
