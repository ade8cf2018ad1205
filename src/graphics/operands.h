// Helpers shared by the graphics command handlers.
#pragma once

#include <cstdint>

#include "graphics/window.h"

namespace graphics {

// The record of a window-number operand; a number outside 0-260 is reported as a fault of
// the script (the program stops in order) and gives nullptr.
GraphicWindow* WindowOperand(std::int32_t n);

}  // namespace graphics
