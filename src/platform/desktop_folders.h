// The user's folders on the desktop: the XDG base folders and the user folders of
// user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop" and the like).
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string HomeFolder();
std::string ConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
std::string DataHome();    // $XDG_DATA_HOME, else ~/.local/share
std::string CacheHome();   // $XDG_CACHE_HOME, else ~/.cache
// A user folder of user-dirs.dirs by its name ("DESKTOP", "DOCUMENTS", "MUSIC", ...), else
// ~/`fallback`.
std::string UserFolder(std::string_view xdg_name, std::string_view fallback);
// Where desktop entries go: DataHome()/applications.
std::string ApplicationsFolder();
// Makes the folder and the folders on its way; false when it is not a folder afterwards.
bool MakeFolders(const std::string& utf8_path);
// Our own binary's path.
std::string OwnExecutable();

}  // namespace platform
