#include "settings/SettingsLocation.h"

#include <QList>

#include <sys/stat.h>

namespace pictile::settings {

namespace {
const QByteArray fileName = "Pictile.ini";

// An absolute path with every ".", ".." and empty name taken out as the words read (QDir::cleanPath on
// bytes, which need not be UTF-8): "/home/a/q/../r/" is "/home/a/r". The kernel would go through q to
// reach r, so q would have to exist; the folder meant is r, and only r's folders are made or used.
QByteArray cleanAbsolutePath(const QByteArray& path) {
    QList<QByteArray> names;
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        names.append(name);
    }
    QByteArray clean;
    for (const QByteArray& name : names)
        clean += '/' + name;
    return clean.isEmpty() ? QByteArray("/") : clean;
}

QByteArray configHome() {
    const QByteArray configured = qgetenv("XDG_CONFIG_HOME");
    if (configured.startsWith('/'))
        return configured;
    const QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/'))
        return {};
    return home + "/.config";
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray();
}
} // namespace

SettingsPlace builtSettingsPlace() {
#ifdef PICTILE_SETTINGS_IN_CONFIG_HOME
    return SettingsPlace::UserConfig;
#else
    return SettingsPlace::BesideProgram;
#endif
}

QByteArray settingsFilePath(SettingsPlace place, const QByteArray& programFolder) {
    if (place == SettingsPlace::BesideProgram)
        return programFolder.isEmpty() ? QByteArray() : programFolder + fileName;
    const QByteArray base = configHome();
    if (base.isEmpty())
        return {};
    return cleanAbsolutePath(base + "/pictile/" + fileName);
}

void makeSettingsFolder(SettingsPlace place, const QByteArray& path) {
    if (place == SettingsPlace::BesideProgram || path.isEmpty())
        return;
    const QByteArray folder = parentOf(path);
    if (folder.isEmpty())
        return;
    // The base folder holds every program's settings: private to its user, as the XDG rules ask of a base
    // folder that a program has to create, and so is every folder made on the way to it (XDG_CONFIG_HOME
    // may name one several levels below anything that exists). Any of them may exist already; a failure
    // is the write's to report.
    const qsizetype baseEnd = folder.lastIndexOf('/');
    for (qsizetype slash = folder.indexOf('/', 1); slash >= 0 && slash <= baseEnd;
         slash = folder.indexOf('/', slash + 1)) {
        if (folder[slash - 1] != '/')
            ::mkdir(folder.left(slash).constData(), 0700);
    }
    ::mkdir(folder.constData(), 0777);
}

} // namespace pictile::settings
