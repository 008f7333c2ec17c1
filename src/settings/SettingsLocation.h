#pragma once
#include <QByteArray>

namespace pictile::settings {

// Where a build keeps the settings file. A copy of the program that its player owns keeps it beside
// itself; a copy installed for everyone (the Debian package) cannot, and keeps one per user instead.
enum class SettingsPlace {
    BesideProgram, // programFolder + "Pictile.ini"
    UserConfig,    // $XDG_CONFIG_HOME/pictile/Pictile.ini, ~/.config/pictile/Pictile.ini when that is unset
};

// The place this build was configured for (PICTILE_SETTINGS_IN_CONFIG_HOME).
SettingsPlace builtSettingsPlace();

// The settings file's path, as the file system spells it (bytes: a folder's name need not be UTF-8).
// programFolder ends in '/'; an empty one (the program's folder is unknown) gives an empty path beside the
// program, which names no file. For UserConfig an XDG_CONFIG_HOME that is empty or relative is ignored, as
// the XDG base directory rules ask; without a usable HOME either, the path is empty. The folder is taken
// as its words say, ".." and "." and doubled slashes cleaned out: "/home/a/q/../r" is "/home/a/r", and
// needs no q.
QByteArray settingsFilePath(SettingsPlace place, const QByteArray& programFolder);

// Makes the folder that will hold the settings file at path, for UserConfig: a first save must not fail
// only because the player has never run a program that made ~/.config. Does nothing for BesideProgram,
// whose folder is the program's own. A folder that cannot be made is left to the write to report.
void makeSettingsFolder(SettingsPlace place, const QByteArray& path);

} // namespace pictile::settings
