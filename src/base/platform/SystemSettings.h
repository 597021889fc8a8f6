#pragma once
// Settings of our own for what Windows keeps in its registry: the file "system.ini" in
// $XDG_CONFIG_HOME/dravik/ (default ~/.config/dravik/), lines "key = value", '#' starts a
// comment line. The file is read at each look-up (look-ups are rare).

#include <string>

namespace Platform {

// Path of the settings file.
std::string systemSettingsPath();
// Value of key; false when the file or the key is missing or the value is empty.
bool getSystemSetting(const std::string& key, std::string& out);

// The game's installation folder: "game.installLocation", else the Steam library entry of the
// application number "game.steamAppId" (steamapps/appmanifest_<id>.acf, folder
// steamapps/common/<installdir>, which must exist). False when neither gives a folder.
bool findGameInstallLocation(std::string& out);

}  // namespace Platform
