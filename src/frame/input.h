// Input routing state: what the mouse and keyboard rules read. The drag tolerance is the
// distance the pointer may move with a button held before a press counts as a drag.
#pragma once

#include <cstdint>

namespace frame {

// Horizontal and vertical drag tolerance in pixels; 3 and 3 at start, kept for the whole run
// (RuntimeReset leaves them alone).
void SetDragTolerance(std::int32_t horizontal, std::int32_t vertical);
std::int32_t DragToleranceX();
std::int32_t DragToleranceY();

// Puts this module's state back to its start values (start-up and tests).
void ResetInput();

}  // namespace frame
