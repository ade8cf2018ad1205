// Screenshots: a display's frame written as a PNG file.
#pragma once

#include <string>

#include "platform/host.h"

namespace platform {

// The user's pictures folder (XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures) when it
// exists, else the program's data folder ($XDG_DATA_HOME/kobal, created when missing).
std::string ScreenshotFolder();
bool WritePng(const std::string& utf8_path, const CapturedFrame& frame);
// Writes the display's frame to `utf8_path`. False when nothing was written.
bool SaveScreenshot(Host& host, int display, const std::string& utf8_path);
// Writes the display's frame to a new file "kobal-YYYYMMDD-HHMMSS-mmm.png" in
// ScreenshotFolder() and returns its path; empty when nothing was written.
std::string SaveNewScreenshot(Host& host, int display);
// "FOLDER/kobal-STAMP.png", or with "-2", "-3", ... after the stamp when that name is taken:
// a screenshot never replaces a file. Empty when no name is free.
std::string FreeScreenshotPath(const std::string& folder, const std::string& stamp);

}  // namespace platform
