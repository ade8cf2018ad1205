// The desktop backend's volume dialog (a window of its own drawn with Dear ImGui).
#pragma once

#include <string_view>

#include "platform/host.h"

struct SDL_Window;

namespace platform {

// Runs the dialog modally over `parent` until OK or Cancel is pressed or it is closed.
void RunVolumeDialog(SDL_Window* parent, std::string_view utf8_title, VolumeDialogModel& model,
                     VolumeDialogListener& listener);

}  // namespace platform
