#pragma once
// Where the system keeps the folders that Windows names as known folders. Results are native
// paths without a trailing '/'.

#include <string>

namespace Platform {

// The running executable (/proc/self/exe).
bool getExecutablePath(std::string& out);
// $HOME, else the password database's home folder.
bool getHomeDir(std::string& out);
// Local application data: $XDG_DATA_HOME when it is absolute, else $HOME/.local/share.
bool getLocalAppDataDir(std::string& out);
// Settings of our own: $XDG_CONFIG_HOME when it is absolute, else $HOME/.config.
bool getConfigDir(std::string& out);
// Documents: XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Documents.
bool getDocumentsDir(std::string& out);
bool getCurrentDirectory(std::string& out);

}  // namespace Platform
