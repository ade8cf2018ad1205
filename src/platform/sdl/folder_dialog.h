// The desktop backend's folder prompt (a window of its own drawn with Dear ImGui).
#pragma once

#include <string>
#include <string_view>

struct SDL_Window;

namespace platform {

// Runs the prompt modally over `parent`; returns box::kAnswerOk or box::kAnswerCancel.
int RunFolderDialog(SDL_Window* parent, std::string_view utf8_caption, std::string_view utf8_text,
                    std::string_view utf8_browse_title, std::string& utf8_folder);

}  // namespace platform
