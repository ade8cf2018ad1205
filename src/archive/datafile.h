// The data-file search: where a plain file that the engine reads is looked for.
//
// A name without a backslash is tried in the disc folder, the install folder and the program
// folder (each as folder + name), then as given; a name with a backslash only as given.
// When every try failed, the disc folder is set and the caller asked for it, the disc prompt
// lets the player name the disc's folder, and the disc folder is tried once more.
#pragma once

#include <string>
#include <string_view>

#include "archive/host_names.h"

namespace archive {

// Opens an existing plain file (access Read or ReadWrite). `sjis_path_used` receives the
// engine path that was opened.
HostFile OpenDataFile(std::string_view sjis_name, Access access, bool ask_for_disc,
                               std::string* sjis_path_used = nullptr);

// Whether the name contains a backslash (double-byte characters are stepped over whole).
bool HasBackslash(std::string_view sjis_name);

}  // namespace archive
