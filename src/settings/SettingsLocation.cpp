#include "settings/SettingsLocation.h"

#include <QDir>
#include <QFileInfo>

namespace pictile::settings {

namespace {
const QString fileName = QStringLiteral("Pictile.ini");

QString configHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}
} // namespace

SettingsPlace builtSettingsPlace() {
#ifdef PICTILE_SETTINGS_IN_CONFIG_HOME
    return SettingsPlace::UserConfig;
#else
    return SettingsPlace::BesideProgram;
#endif
}

QString settingsFilePath(SettingsPlace place, const QString& programFolder) {
    if (place == SettingsPlace::BesideProgram)
        return programFolder + fileName;
    return configHome() + QStringLiteral("/pictile/") + fileName;
}

void makeSettingsFolder(SettingsPlace place, const QString& path) {
    if (place == SettingsPlace::BesideProgram)
        return;
    const QString folder = QFileInfo(path).path();
    const QString base = QFileInfo(folder).path();
    // The base folder holds every program's settings: private to its user, as the XDG rules ask of a base
    // folder that a program has to create.
    if (!QFileInfo::exists(base))
        QDir().mkdir(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkdir(folder);
}

} // namespace pictile::settings
