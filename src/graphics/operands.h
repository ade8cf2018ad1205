// Helpers shared by the graphics command handlers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/window.h"

namespace graphics {

// The record of a window-number operand; a number outside 0-260 is reported as a fault of
// the script (the program stops in order) and gives nullptr.
GraphicWindow* WindowOperand(std::int32_t n);

// Drawing programs (animations, icons) run the copy library's members on operands of their
// own: while a feed is set, OperandValue takes its values in order (0 past its end) instead
// of the script's, and a window number outside the table makes the member do nothing
// instead of stopping the script. nullptr ends the feed.
void FeedOperands(const std::int32_t* values, std::size_t count);
std::int32_t OperandValue();

}  // namespace graphics
