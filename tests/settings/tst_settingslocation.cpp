#include "settings/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using pictile::settings::SettingsPlace;

Q_DECLARE_METATYPE(SettingsPlace)

namespace {

// Sets or unsets an environment variable for as long as it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value, bool set) : name_(name) {
        had_ = qEnvironmentVariableIsSet(name);
        saved_ = qgetenv(name);
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray saved_;
    bool had_ = false;
};

} // namespace

class TestSettingsLocation : public QObject {
    Q_OBJECT
private slots:
    void path_data();
    void path();
    void userFolderIsMadeOnSave();
    void configHomeIsMadeWhole_data();
    void configHomeIsMadeWhole();
    void programFolderIsNeverMade();
};

void TestSettingsLocation::path_data() {
    QTest::addColumn<SettingsPlace>("place");
    QTest::addColumn<bool>("configSet");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("expected");

    const SettingsPlace beside = SettingsPlace::BesideProgram, user = SettingsPlace::UserConfig;
    // Beside the program the environment does not matter.
    using B = QByteArray;
    QTest::newRow("beside, no XDG") << beside << false << B() << B("/opt/game/Pictile.ini");
    QTest::newRow("beside, XDG set") << beside << true << B("/cfg") << B("/opt/game/Pictile.ini");
    QTest::newRow("user, XDG set") << user << true << B("/cfg") << B("/cfg/pictile/Pictile.ini");
    QTest::newRow("user, XDG unset") << user << false << B() << B("/home/player/.config/pictile/Pictile.ini");
    // The XDG rules: an empty value means unset, a relative one is invalid and ignored.
    QTest::newRow("user, XDG empty") << user << true << B() << B("/home/player/.config/pictile/Pictile.ini");
    QTest::newRow("user, XDG relative")
        << user << true << B("cfg") << B("/home/player/.config/pictile/Pictile.ini");
    // A folder named by bytes that are no UTF-8 comes back as those very bytes.
    QTest::newRow("user, XDG not UTF-8")
        << user << true << B("/c\xff\xfeg") << B("/c\xff\xfeg/pictile/Pictile.ini");
    // The folder as its words say: a name followed by ".." is passed over, never needed.
    QTest::newRow("user, XDG with ..")
        << user << true << B("/home/a/q/../r") << B("/home/a/r/pictile/Pictile.ini");
    QTest::newRow("user, XDG with . and doubled slashes")
        << user << true << B("//home/./a//r/") << B("/home/a/r/pictile/Pictile.ini");
    QTest::newRow("user, XDG .. past the root")
        << user << true << B("/../../cfg/..") << B("/pictile/Pictile.ini");
    QTest::newRow("user, XDG with a name of dots")
        << user << true << B("/cfg/.../r/..x") << B("/cfg/.../r/..x/pictile/Pictile.ini");
}

void TestSettingsLocation::path() {
    QFETCH(SettingsPlace, place);
    QFETCH(bool, configSet);
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, expected);
    const ScopedEnv home("HOME", "/home/player", true);
    const ScopedEnv xdg("XDG_CONFIG_HOME", config, configSet);
    QCOMPARE(pictile::settings::settingsFilePath(place, "/opt/game/"), expected);
}

void TestSettingsLocation::userFolderIsMadeOnSave() {
    // A fresh home without ~/.config: the base folder is made private, the program's folder inside it.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const ScopedEnv homeEnv("HOME", home.path().toUtf8(), true);
    const ScopedEnv xdg("XDG_CONFIG_HOME", {}, false);
    const QByteArray path = pictile::settings::settingsFilePath(SettingsPlace::UserConfig, "/x/");
    pictile::settings::makeSettingsFolder(SettingsPlace::UserConfig, path);
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/.config/pictile")).isDir());
    const QFileDevice::Permissions base = QFileInfo(home.path() + QStringLiteral("/.config")).permissions();
    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(base & owner, owner);
    QCOMPARE(base & others, QFileDevice::Permissions());
    // Made already: nothing changes, nothing fails.
    pictile::settings::makeSettingsFolder(SettingsPlace::UserConfig, path);
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/.config/pictile")).isDir());
}

// XDG_CONFIG_HOME may name folders that do not exist yet, several levels deep: all of them are made, private
// like the base folder, so that the first save finds its folder; the folders that exist are left alone.
void TestSettingsLocation::configHomeIsMadeWhole_data() {
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QStringList>("made"); // the folders made on the way, the last being the base folder
    const QStringList deep{"/new", "/new/deep", "/new/deep/cfg"};
    QTest::newRow("three levels to make") << QByteArray("/new/deep/cfg") << deep;
    QTest::newRow("doubled and trailing slashes") << QByteArray("//new//deep/cfg/") << deep;
    // What the path only passes through is not made.
    QTest::newRow("a folder and ..") << QByteArray("/q/../r") << QStringList{"/r"};
    QTest::newRow("folders, .. and .") << QByteArray("/new/q/../../r/./s") << QStringList{"/r", "/r/s"};
}

void TestSettingsLocation::configHomeIsMadeWhole() {
    QFETCH(QByteArray, configHome);
    QFETCH(QStringList, made);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QFileDevice::Permissions existing = QFileInfo(dir.path()).permissions();
    const ScopedEnv homeEnv("HOME", "/nonexistent", true);
    const ScopedEnv xdg("XDG_CONFIG_HOME", QFile::encodeName(dir.path()) + configHome, true);
    const QByteArray path = pictile::settings::settingsFilePath(SettingsPlace::UserConfig, "/x/");
    pictile::settings::makeSettingsFolder(SettingsPlace::UserConfig, path);

    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions user =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const QString& folder : made) {
        const QFileInfo info(dir.path() + folder);
        QVERIFY2(info.isDir(), qPrintable(folder));
        QCOMPARE(info.permissions() & ~user, owner);
    }
    QVERIFY(QFileInfo(dir.path() + made.last() + QStringLiteral("/pictile")).isDir());
    // Nothing else: the first folder made is the only one in the temporary folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{made.first().mid(1)});
    QCOMPARE(QFileInfo(dir.path()).permissions(), existing);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/nonexistent")));

    // The first save goes through.
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestSettingsLocation::programFolderIsNeverMade() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/missing/");
    pictile::settings::makeSettingsFolder(
        SettingsPlace::BesideProgram,
        pictile::settings::settingsFilePath(SettingsPlace::BesideProgram, QFile::encodeName(folder)));
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settingslocation.moc"
