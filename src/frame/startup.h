// Start-up: configuration, the single-instance lock, folders, the main script.
#pragma once

#include <string>
#include <string_view>

#include "base/config.h"
#include "frame/app.h"

namespace frame {

enum class InitResult { Ok, Failed, QuietExit };

// Reads the configuration, takes the single-instance lock and resets the engine's tables.
InitResult InitPre(const Options& options);
// Allocates VariableMemory, finds the folders, opens the archive and loads the main script.
bool InitNext(const Options& options);

// A program to start once the loop has ended (command line and working folder, Shift-JIS).
void SetExitProgram(std::string_view command_line, std::string_view folder);
// Starts it, asking Retry/Cancel while starting fails.
void StartExitProgram();

// The configuration from the bytes of its file: 19 lines read as the line reader of at most
// 259 bytes a line reads them (a longer line goes on as the next value, a missing line is
// empty), each cut at its first control byte, every "*" replaced by the base name.
void ParseConfiguration(std::string_view text, const std::string& sjis_base, base::Config& config);

// Releases the single-instance lock.
void ReleaseInstanceLock();
// Gives up the single-instance lock and takes one of another name; `existed` tells whether
// that name was held already (then no lock is kept). False when no lock is kept.
bool ReplaceInstanceLock(std::string_view sjis_name, bool& existed);

// Puts this module's state back (tests).
void ResetStartup();

}  // namespace frame
