// Screenshots: a display's frame written as a PNG file.
#pragma once

#include <string>

#include "platform/host.h"

namespace platform {

// The user's pictures folder (XDG_PICTURES_DIR of user-dirs.dirs) when it exists, else the
// program's data folder ($XDG_DATA_HOME/kobal, created when missing).
std::string ScreenshotFolder();
bool WritePng(const std::string& utf8_path, const CapturedFrame& frame);
// Writes the display's frame to `utf8_path`; an empty path names a new file
// "kobal-YYYYMMDD-HHMMSS.png" in ScreenshotFolder(). False when nothing was written.
bool SaveScreenshot(Host& host, int display, const std::string& utf8_path);

}  // namespace platform
