// The desktop backend's message boxes, drawn with Dear ImGui: over the main window while it
// is on the screen and big enough, in a small window of their own otherwise.
#pragma once

#include <string_view>

#include "platform/host.h"

namespace platform {

class SdlVideo;

// Shows the box modally and returns the button pressed (box::kAnswer...). With `picture`,
// draws it once, reads it back into `picture` and returns 0 without waiting (tests).
int RunMessageBox(SdlVideo& video, std::string_view utf8_text, std::string_view utf8_caption, int flags,
                  SdlBoxPicture* picture = nullptr);

}  // namespace platform
