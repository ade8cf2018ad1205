// The desktop backend's forms (a window of their own drawn with Dear ImGui).
#pragma once

struct SDL_Window;

namespace platform {

struct FormDialog;

// Runs the form modally over `parent`; returns box::kAnswerOk or box::kAnswerCancel.
int RunFormDialog(SDL_Window* parent, FormDialog& form);

}  // namespace platform
