#pragma once
#include <QString>

namespace pictile::settings {

// Where a build keeps the settings file. A copy of the program that its player owns keeps it beside
// itself; a copy installed for everyone (the Debian package) cannot, and keeps one per user instead.
enum class SettingsPlace {
    BesideProgram, // programFolder + "Pictile.ini"
    UserConfig,    // $XDG_CONFIG_HOME/pictile/Pictile.ini, ~/.config/pictile/Pictile.ini when that is unset
};

// The place this build was configured for (PICTILE_SETTINGS_IN_CONFIG_HOME).
SettingsPlace builtSettingsPlace();

// The settings file's path. programFolder ends in '/'. For UserConfig an XDG_CONFIG_HOME that is empty
// or relative is ignored, as the XDG base directory rules ask.
QString settingsFilePath(SettingsPlace place, const QString& programFolder);

// Makes the folder that will hold the settings file at path, for UserConfig: a first save must not fail
// only because the player has never run a program that made ~/.config. Does nothing for BesideProgram,
// whose folder is the program's own. A folder that cannot be made is left to the write to report.
void makeSettingsFolder(SettingsPlace place, const QString& path);

} // namespace pictile::settings
