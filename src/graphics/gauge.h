// The gauge display (extend01): a bar 442 x 51 at (348, 4) of a 24-bit window with an
// over-limit part, a needle, a four-frame cursor, a badge and an overlay, drawn from the
// skin windows 32 (bar: over-limit, filled and empty looks in rows 0, 51, 102), 33 (needle
// and badge), 34 (cursor) and 35 (overlay), each piece through its mask 26, 32, 51 or 42
// rows below it. Scripts give values 0-1000, shown as 0-413 pixels; the shown values glide
// towards their targets by a few pixels per draw.
#pragma once

#include <cstdint>

namespace graphics {

// Start-up: mode -1 (nothing is drawn), not active.
void GaugeInit();
// The per-tick redraw: while active and in mode 0.
void GaugeTick();
// Draws once; the tick flag advances the cursor's and the badge's animation.
void GaugeDraw(bool tick);

// A script value 0-1000 as pixels, and back.
std::int32_t GaugeScale(std::int32_t value);
std::int32_t GaugeUnscale(std::int32_t pixels);
// One glide of a shown value towards its target.
std::int32_t GaugeEase(std::int32_t shown, std::int32_t target);

}  // namespace graphics
