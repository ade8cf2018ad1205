// Input routing state.
#include "frame/input.h"

namespace frame {
namespace {

struct Input {
  std::int32_t drag_x = 3;  // horizontal drag tolerance, pixels
  std::int32_t drag_y = 3;  // vertical drag tolerance, pixels
};
Input s_input;

}  // namespace

void SetDragTolerance(std::int32_t horizontal, std::int32_t vertical) {
  s_input.drag_x = horizontal;
  s_input.drag_y = vertical;
}

std::int32_t DragToleranceX() { return s_input.drag_x; }
std::int32_t DragToleranceY() { return s_input.drag_y; }

void ResetInput() { s_input = {}; }

}  // namespace frame
