#include "RemoveByBytes.h"
#include "platform/QtDesktop.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stand-in for the opener, in dir: it writes down how many arguments it got, its working folder and its
// first argument, byte for byte, into the file it returns the name of.
QString makeOpener(const QTemporaryDir& dir, QString& record) {
    record = dir.filePath(QStringLiteral("args"));
    const QString opener = dir.filePath(QStringLiteral("opener"));
    QFile script(opener);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n{ echo \"$#\"; pwd; printf '%s' \"$1\"; } > \"$0.tmp\" && mv \"$0.tmp\" \"" +
                 QFile::encodeName(record) + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return opener;
}

} // namespace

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
        QString record;
        const QString opener = makeOpener(dir, record);
        QVERIFY(!opener.isEmpty());

        pictile::platform::QtDesktop desktop(opener);
        desktop.shellOpen(target.toUtf8(), QFile::encodeName(dir.path()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile result(record);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = result.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("1"));
        QCOMPARE(QDir(QString::fromUtf8(lines.value(1))).canonicalPath(), QDir(dir.path()).canonicalPath());
        QCOMPARE(QString::fromUtf8(lines.mid(2).join('\n')), target);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("INJECTED"))));
    }

    // A read-me in a folder whose name is no UTF-8 reaches the opener by its exact bytes, and the opener
    // starts in that very folder.
    void namesThatAreNoUtf8ReachTheOpenerAsTheyAre() {
        QTemporaryDir dir;
        QString record;
        const QString opener = makeOpener(dir, record);
        QVERIFY(!opener.isEmpty());
        const QByteArray folder = QFile::encodeName(dir.path()) + "/\xE9t\xE9 \xFF\xFE";
        // QTemporaryDir cannot remove a name that is no UTF-8.
        const pictile::test::RemovedAtEnd gone(folder);
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        pictile::platform::QtDesktop desktop(opener);
        desktop.shellOpen(folder + "/Readmej.txt", folder + "/");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile result(record);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), "1\n" + folder + "\n" + folder + "/Readmej.txt");
    }

    // The program's own file name comes from the kernel's link to it.
    void executableFileNameIsTheRunningProgram() {
        pictile::platform::QtDesktop desktop;
        const QByteArray name = desktop.executableFileName();
        QVERIFY(name.startsWith('/'));
        struct stat mine {
        }, named{};
        QCOMPARE(::stat("/proc/self/exe", &mine), 0);
        QCOMPARE(::stat(name.constData(), &named), 0);
        QCOMPARE(named.st_ino, mine.st_ino);
        QCOMPARE(named.st_dev, mine.st_dev);
    }

    // The file dialog lists exactly the descriptions of the filter, and a file chosen under one of them
    // reports that entry.
    void openDialogShowsTheFilterDescriptions() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("photo.jpg"));
        QFile(file).open(QIODevice::WriteOnly);
        pictile::platform::OpenDialogState state;
        state.filter =
            QStringLiteral("Supported Image|*.jpg; *.jpeg; *.jpe; *.bmp|JPEG Image( *.jpg; *.jpeg; "
                           "*jpe)|*.jpg;*.jpeg;*.jpe|Bitmap Image( *.bmp)|*.bmp");
        state.filterIndex = 2;
        state.fileName = file;
        QStringList entries;
        QString shown;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < types->count(); ++i)
                    entries << types->itemText(i);
                shown = types->currentText();
            }
            // The dialog's own OK: it checks the chosen name as a player's OK would.
            static_cast<QDialog*>(dialog)->accept();
        });
        pictile::platform::QtDesktop desktop;
        QVERIFY(desktop.openFileDialog(nullptr, state));
        QCOMPARE(entries, (QStringList{QStringLiteral("Supported Image"),
                                       QStringLiteral("JPEG Image( *.jpg; *.jpeg; *jpe)"),
                                       QStringLiteral("Bitmap Image( *.bmp)")}));
        QCOMPARE(shown, QStringLiteral("JPEG Image( *.jpg; *.jpeg; *jpe)"));
        QCOMPARE(state.filterIndex, 2);
        QCOMPARE(QFileInfo(state.fileName).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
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
        QTest::newRow("yes/no, Return")
            << question << QList<int>{Qt::Key_Return} << int(pictile::platform::IdYes);
        QTest::newRow("yes/no, Enter")
            << question << QList<int>{Qt::Key_Enter} << int(pictile::platform::IdYes);
        QTest::newRow("yes/no, Tab and Return")
            << question << QList<int>{Qt::Key_Tab, Qt::Key_Return} << int(pictile::platform::IdNo);
        QTest::newRow("yes/no, Escape then Return")
            << question << QList<int>{Qt::Key_Escape, Qt::Key_Return} << int(pictile::platform::IdYes);
        QTest::newRow("yes/no, closed then Return")
            << question << QList<int>{-1, Qt::Key_Return} << int(pictile::platform::IdYes);
        for (const auto& [name, key] : {std::pair{"Return", int(Qt::Key_Return)},
                                        std::pair{"Escape", int(Qt::Key_Escape)}, std::pair{"closed", -1}})
            QTest::addRow("OK, %s", name) << unsigned(pictile::platform::MbIconInformation) << QList<int>{key}
                                          << int(pictile::platform::IdOk);
    }
    void messageBoxKeys() {
        QFETCH(unsigned, style);
        QFETCH(QList<int>, keys);
        QFETCH(int, answer);
        pictile::platform::QtDesktop desktop;
        QStringList typed;
        // The typing's timers end with this test: one still waiting for a box would otherwise type into the
        // next test's boxes, with this test's lists long gone.
        QObject typing;
        // Keys go to whatever has the focus inside the box once it is up, one at a time, as a player's do.
        std::function<void()> typeNext = [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !QApplication::focusWidget()) {
                QTimer::singleShot(10, &typing, typeNext);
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
            QTimer::singleShot(10, &typing, typeNext);
        };
        QTimer::singleShot(0, &typing, typeNext);
        QCOMPARE(desktop.messageBox(nullptr, QStringLiteral("Do you restart the game?"),
                                    QStringLiteral("Pictile"), style),
                 answer);
        QVERIFY2(keys.isEmpty(), qPrintable(QStringLiteral("answered after only %1").arg(typed.join(u' '))));
    }

    // A box is wide enough for its caption, with room for a title bar's buttons; a short caption leaves the
    // box as Qt makes it; the text and the buttons keep their places and the box its height either way.
    void boxWideEnoughForItsCaption_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<unsigned>("style");
        const unsigned info = pictile::platform::MbIconInformation,
                       warning = pictile::platform::MbIconWarning;
        QTest::newRow("start") << "3 x 3 Game\n Start!"
                               << "Pictile" << info;
        QTest::newRow("complete") << "Complete!\nSteps : 12"
                                  << "Complete!" << info;
        QTest::newRow("question") << "Do you restart the game?"
                                  << "Pictile" << unsigned(info | 0x04);
        QTest::newRow("unsupported") << "Unsupported File."
                                     << "Error" << warning;
        QTest::newRow("long caption") << "OK?"
                                      << "A caption far longer than its box's text and buttons" << info;
    }
    void boxWideEnoughForItsCaption() {
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(unsigned, style);
        // The same box as Qt makes it, unwidened.
        QMessageBox plain;
        plain.setWindowTitle(caption);
        plain.setText(text);
        plain.setIcon(style & 0x40 ? QMessageBox::Information : QMessageBox::Warning);
        plain.setStandardButtons((style & 0x0F) == 0x04 ? QMessageBox::Yes | QMessageBox::No
                                                        : QMessageBox::Ok);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        const QSize plainSize = plain.size();
        const QRect plainText = plain.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->geometry();
        const QRect plainButtons = plain.findChild<QDialogButtonBox*>()->geometry();
        plain.hide();

        QSize size;
        QRect textPlace, buttons;
        QTimer::singleShot(0, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            size = box->size();
            textPlace = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->geometry();
            buttons = box->findChild<QDialogButtonBox*>()->geometry();
            QTest::keyClick(box, Qt::Key_Return);
        });
        pictile::platform::QtDesktop desktop;
        desktop.messageBox(nullptr, text, caption, style);
        QVERIFY(size.isValid());
        const int least = pictile::platform::captionedBoxWidth(caption);
        // Room for a caption and four buttons of a title bar: the caption's own width and more.
        QVERIFY2(least > QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 60,
                 qPrintable(QString::number(least)));
        QCOMPARE(size.width(), std::max(least, plainSize.width()));
        QCOMPARE(size.height(), plainSize.height());
        QCOMPARE(textPlace.topLeft(), plainText.topLeft());
        QCOMPARE(buttons.top(), plainButtons.top());
        QCOMPARE(buttons.height(), plainButtons.height());
        // The buttons keep their distance from the box's right edge.
        QCOMPARE(size.width() - buttons.right(), plainSize.width() - plainButtons.right());
    }

    // A desktop without the opener: nothing is reported and nothing breaks.
    void missingOpenerIsQuiet() {
        pictile::platform::QtDesktop desktop(QStringLiteral("/nonexistent/opener"));
        desktop.shellOpen("/tmp/Readmej.txt", QFile::encodeName(QDir::tempPath()));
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
