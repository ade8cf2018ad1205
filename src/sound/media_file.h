// Where MIDI files and movies are found: a name with a folder part only as given; otherwise
// in the install folder, then the program folder, then as given. No archive, no disc folder
// and no disc prompt.
#pragma once

#include <string>
#include <string_view>

namespace sound {

// The UTF-8 host path of the first candidate that is an existing plain file; empty when none is.
std::string FindMediaFile(std::string_view sjis_name);

}  // namespace sound
