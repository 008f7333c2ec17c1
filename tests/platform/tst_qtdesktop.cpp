#include "platform/QtDesktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The real desktop, with a harmless stand-in for the opener that records what it was given.
class TestQtDesktop : public QObject {
    Q_OBJECT

private slots:
    // Whatever a path or an address holds, it reaches the opener as one argument, and no shell ever reads
    // it: nothing hidden in it runs.
    void shellTargetIsOneArgument_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("blanks") << "/tmp/my pictures/Readmej.txt";
        QTest::newRow("command substitution") << "/tmp/$(touch INJECTED)/Readmej.txt";
        QTest::newRow("back quotes and semicolon") << "/tmp/`touch INJECTED`; touch INJECTED/Readmej.txt";
        QTest::newRow("quotes and ampersand") << "https://example.com/?a='1'&b=\"2\" && touch INJECTED";
    }
    void shellTargetIsOneArgument() {
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("args"));
        const QString opener = dir.filePath(QStringLiteral("opener"));
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n{ echo \"$#\"; pwd; printf '%s' \"$1\"; } > \"$0.tmp\" && mv \"$0.tmp\" \"" +
                     record.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        pictile::platform::QtDesktop desktop(opener);
        desktop.shellOpen(target, dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile result(record);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = result.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("1"));
        QCOMPARE(QDir(QString::fromUtf8(lines.value(1))).canonicalPath(), QDir(dir.path()).canonicalPath());
        QCOMPARE(QString::fromUtf8(lines.mid(2).join('\n')), target);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("INJECTED"))));
    }

    // A desktop without the opener: nothing is reported and nothing breaks.
    void missingOpenerIsQuiet() {
        pictile::platform::QtDesktop desktop(QStringLiteral("/nonexistent/opener"));
        desktop.shellOpen(QStringLiteral("/tmp/Readmej.txt"), QDir::tempPath());
    }

    // X11 first (XWayland on a Wayland desktop) unless the player named a platform; Qt reads an empty value
    // as none. The real program on a display shows the outcome: tests/e2e/platform_choice.sh.
    void platformChoice_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("chosen");
        QTest::newRow("unset") << false << QByteArray() << QByteArray("xcb;wayland");
        QTest::newRow("empty") << true << QByteArray() << QByteArray("xcb;wayland");
        QTest::newRow("player's wayland") << true << QByteArray("wayland") << QByteArray("wayland");
        QTest::newRow("player's offscreen") << true << QByteArray("offscreen") << QByteArray("offscreen");
    }
    void platformChoice() {
        QFETCH(bool, set);
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, chosen);
        const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
        if (set)
            qputenv("QT_QPA_PLATFORM", given);
        else
            qunsetenv("QT_QPA_PLATFORM");
        pictile::platform::preferXcbPlatform();
        const QByteArray result = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", saved);
        QCOMPARE(result, chosen);
    }
};

QTEST_MAIN(TestQtDesktop)
#include "tst_qtdesktop.moc"
