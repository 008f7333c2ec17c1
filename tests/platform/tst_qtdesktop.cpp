#include "platform/QtDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

    // The keys a player answers a box with. Return takes the default button, which for the restart
    // question is Yes; Tab moves to No first. A Yes/No box has no cancel: Escape and closing the window
    // (-1 below: the close box, Alt+F4) leave it up, so the next key still answers it. A box with OK alone
    // closes with any of them.
    void messageBoxKeys_data() {
        QTest::addColumn<unsigned>("style");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("answer");
        const unsigned question = pictile::platform::MbIconInformation | pictile::platform::MbYesNo;
        QTest::newRow("yes/no, Return") << question << QList<int>{Qt::Key_Return} << int(pictile::platform::IdYes);
        QTest::newRow("yes/no, Enter") << question << QList<int>{Qt::Key_Enter} << int(pictile::platform::IdYes);
        QTest::newRow("yes/no, Tab and Return") << question << QList<int>{Qt::Key_Tab, Qt::Key_Return}
                                                << int(pictile::platform::IdNo);
        QTest::newRow("yes/no, Escape then Return") << question << QList<int>{Qt::Key_Escape, Qt::Key_Return}
                                                    << int(pictile::platform::IdYes);
        QTest::newRow("yes/no, closed then Return") << question << QList<int>{-1, Qt::Key_Return}
                                                    << int(pictile::platform::IdYes);
        for (const auto& [name, key] : {std::pair{"Return", int(Qt::Key_Return)}, std::pair{"Escape", int(Qt::Key_Escape)},
                                        std::pair{"closed", -1}})
            QTest::addRow("OK, %s", name) << unsigned(pictile::platform::MbIconInformation) << QList<int>{key}
                                          << int(pictile::platform::IdOk);
    }
    void messageBoxKeys() {
        QFETCH(unsigned, style);
        QFETCH(QList<int>, keys);
        QFETCH(int, answer);
        pictile::platform::QtDesktop desktop;
        QStringList typed;
        // Keys go to whatever has the focus inside the box once it is up, one at a time, as a player's do.
        std::function<void()> typeNext = [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !QApplication::focusWidget()) {
                QTimer::singleShot(10, typeNext);
                return;
            }
            if (keys.isEmpty())
                return;
            const int key = keys.takeFirst();
            typed << QString::number(key, 16);
            if (key < 0)
                box->close();
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QTimer::singleShot(10, typeNext);
        };
        QTimer::singleShot(0, typeNext);
        QCOMPARE(desktop.messageBox(nullptr, QStringLiteral("Do you restart the game?"), QStringLiteral("Pictile"),
                                    style),
                 answer);
        QVERIFY2(keys.isEmpty(), qPrintable(QStringLiteral("answered after only %1").arg(typed.join(u' '))));
    }

    // A desktop without the opener: nothing is reported and nothing breaks.
    void missingOpenerIsQuiet() {
        pictile::platform::QtDesktop desktop(QStringLiteral("/nonexistent/opener"));
        desktop.shellOpen(QStringLiteral("/tmp/Readmej.txt"), QDir::tempPath());
    }
};

QTEST_MAIN(TestQtDesktop)
#include "tst_qtdesktop.moc"
