// A long, seeded stream of everything a player can do to the main window, answered by the scripted
// desktop. After every event the game must still make sense: a running board deals each piece exactly
// once, the view shows the board or the whole picture, and no error reaches the general error report
// unless the event was one that must (a valid icon, a missing file).

#include "ScriptedDesktop.h"
#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/ImageControl.h"

#include <QActionGroup>
#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>
#include <set>

using pictile::platform::ImageControl;

// Builds a small set of picture files once, then plays seeded random games against the main
// window, checking the board and view after each event.
class TestSoak : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QStringList goodFiles;
    QStringList badFiles;     // refused with "Unsupported File."
    QStringList failingFiles; // reach the general error report

    // Returns the path whether or not the file could be opened, so a failed write shows up later
    // as a file the game cannot read.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }
    // The pixel values change with x and y, so the encoded file is not one flat colour.
    QByteArray encoded(QSize size, const char* format) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x * 13, y * 7, x ^ y));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        const QByteArray jpeg = encoded(QSize(97, 61), "JPEG");
        const QByteArray bmp = encoded(QSize(64, 130), "BMP");
        // Four readable pictures of different sizes, one with an upper-case extension.
        goodFiles << write("a.jpg", jpeg) << write("b.bmp", bmp)
                  << write("tiny.bmp", encoded(QSize(5, 3), "BMP"))
                  << write("c.JPEG", encoded(QSize(240, 180), "JPEG"));
        // Copies the valid BMP and writes 65500 into the 32-bit width and height fields at offsets
        // 18 and 22 of its info header, so the header claims far more pixels than the file holds.
        QByteArray huge = bmp;
        qToLittleEndian<qint32>(65500, huge.data() + 18);
        qToLittleEndian<qint32>(65500, huge.data() + 22);
        // A truncated JPEG, an empty file, contents that do not match the extension, a ".jpe"
        // extension, no extension, and the oversized BMP.
        badFiles << write("cut.jpg", jpeg.left(jpeg.size() / 2)) << write("empty.jpg", {})
                 << write("jpeg.bmp", jpeg) << write("bmp.jpg", bmp) << write("photo.jpe", jpeg)
                 << write("noext", jpeg) << write("huge.bmp", huge);
        // An icon file, and a path that is never written.
        failingFiles << write("icon.ico", encoded(QSize(16, 16), "ICO")) << dir.filePath("missing.bmp");
    }

    void randomPlay_data() {
        QTest::addColumn<quint32>("seed");
        // qEnvironmentVariableIntValue returns 0 when the variable is unset or not a number, so by
        // default seeds 1 to 4 run.
        const int seeds = qEnvironmentVariableIntValue("PICTILE_SOAK_SEEDS");
        for (quint32 seed = 1; seed <= quint32(seeds > 0 ? seeds : 4); ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void randomPlay() {
        QFETCH(quint32, seed);
        const int eventsWanted = qEnvironmentVariableIntValue("PICTILE_SOAK_EVENTS");
        const int events = eventsWanted > 0 ? eventsWanted : 1500;
        // Everything random comes from this seeded generator, so a failing seed replays the same
        // events.
        QRandomGenerator random(seed);

        ScriptedDesktop desktop;
        desktop.seconds = seed;
        desktop.executable = QFile::encodeName(dir.filePath(QStringLiteral("Pictile")));
        auto window = std::make_unique<TfrmMain>(desktop);
        // The example window refers to the main window, so it is destroyed first at the end.
        auto example = std::make_unique<TfrmExample>(*window);
        window->setExampleWindow(example.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* view = window->findChild<ImageControl*>(QStringLiteral("imgMain"));
        QList<QAction*> commands;
        for (const char* name :
             {"mnuGameStart", "mnuGameOpen", "mnuExample", "mnuGameOptionSounds", "mnuGameOptionVoices",
              "mnuHelpIndex", "mnuAssistanceNot", "mnuAssistanceCorrect", "mnuAssistanceIncorrect",
              "popNotUse", "popCorrect", "popIncorrect"})
            commands << window->findChild<QAction*>(QLatin1String(name));
        // Each difficulty action joins the pool on its own, so it is drawn as often as any single
        // menu command.
        commands << window->findChild<QActionGroup*>(QStringLiteral("grpDifficulty"))->actions();
        // Any object name that is not found fails the run before any event is played.
        for (QAction* a : commands)
            QVERIFY(a);

        QString last;
        for (int n = 0; n < events; ++n) {
            // Only the message boxes this event adds are checked; earlier boxes are skipped.
            const qsizetype boxesBefore = desktop.boxes.size();
            bool errorAllowed = false;
            // Kinds 0 to 5 are presses on the view and 6 to 10 are commands. Kind 11 solves the
            // game, but only while a game is running with nonzero part sizes; otherwise it falls
            // through to the command branch.
            const int kind = random.bounded(12);
            const auto& current = window->gameBoard();
            if (kind == 11 && window->isPlaying() && current.partsW() > 0 && current.partsH() > 0) {
                // A player who knows the answer: every piece home by presses, so games complete too.
                last = QStringLiteral("solve");
                // Presses the top-left corner of a cell. For example, with kazu 4, partsW 30 and
                // partsH 20, cell 6 is column 2, row 1, so the press lands at (60, 20).
                auto pressCell = [&](int cell) {
                    QTest::mouseClick(view, Qt::LeftButton, {},
                                      QPoint(cell % current.kazu() * current.partsW(),
                                             cell / current.kazu() * current.partsH()));
                };
                for (int i = 0; i < current.kazu2() && window->isPlaying(); ++i) {
                    if (!window->isFirstPick())
                        pressCell(i);
                    // The search starts at i because each earlier cell has already been given its
                    // piece. Both loops stop as soon as the game ends.
                    for (int j = i; j < current.kazu2() && window->isPlaying(); ++j) {
                        if (current.at(j / current.kazu(), j % current.kazu()) == i) {
                            pressCell(i);
                            pressCell(j);
                            break;
                        }
                    }
                }
            } else if (kind < 6) {
                // Left appears twice, so half of all presses use the left button.
                static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::MiddleButton,
                                                          Qt::RightButton};
                const Qt::MouseButton button = buttons[random.bounded(4)];
                // bounded needs a positive bound, so a view of zero width or height still gives 0.
                const QPoint at(random.bounded(std::max(1, view->width())),
                                random.bounded(std::max(1, view->height())));
                last = QStringLiteral("press %1 at %2,%3").arg(int(button)).arg(at.x()).arg(at.y());
                QTest::mouseClick(view, button, {}, at);
            } else {
                QAction* command = commands[random.bounded(int(commands.size()))];
                if (command->objectName() == QStringLiteral("mnuGameOpen")) {
                    // Picks 0 to 4 choose a good file, 5 to 8 a bad one and 9 a failing one.
                    const int pick = random.bounded(10);
                    const QStringList& pool = pick < 5 ? goodFiles : pick < 9 ? badFiles : failingFiles;
                    errorAllowed = &pool == &failingFiles;
                    desktop.filesToChoose.enqueue(pool[random.bounded(int(pool.size()))]);
                }
                // Queues two random yes or no answers for any questions the command asks. The
                // leftovers are cleared afterwards so they cannot answer a later event.
                for (int i = 0; i < 2; ++i)
                    desktop.answers.enqueue(random.bounded(2) ? pictile::platform::IdYes
                                                              : pictile::platform::IdNo);
                last = command->objectName();
                command->trigger();
                desktop.answers.clear();
            }

            const QString where = QStringLiteral("seed %1, event %2 (%3)").arg(seed).arg(n).arg(last);
            for (qsizetype b = boxesBefore; b < desktop.boxes.size(); ++b)
                if (desktop.boxes[b].style == 0x10u && !errorAllowed)
                    QFAIL(qPrintable(where + QStringLiteral(": error box: ") + desktop.boxes[b].text));
            const auto& board = window->gameBoard();
            QVERIFY2(board.kazu() >= 1 && board.kazu() <= 20, qPrintable(where));
            if (window->isPlaying()) {
                // kazu2 distinct values running from 0 to kazu2 - 1 can only be each piece once.
                // With kazu 3, the nine cells must hold 0 to 8.
                std::set<int> pieces;
                for (int r = 0; r < board.kazu(); ++r)
                    for (int c = 0; c < board.kazu(); ++c)
                        pieces.insert(board.at(r, c));
                QVERIFY2(int(pieces.size()) == board.kazu2() && *pieces.begin() == 0 &&
                             *pieces.rbegin() == board.kazu2() - 1,
                         qPrintable(where + QStringLiteral(": not a permutation")));
                QVERIFY2(view->size() == QSize(board.fullW(), board.fullH()), qPrintable(where));
            } else {
                // Outside a game, the view may show either the board size or the whole picture at
                // its own size.
                QVERIFY2(view->size() == QSize(board.fullW(), board.fullH()) ||
                             view->size() == window->picture().size(),
                         qPrintable(where + QStringLiteral(": view size")));
            }
            // Checked after every kind of event, so a new picture always reaches the view.
            QVERIFY2(view->picture().size() == window->picture().size(), qPrintable(where));
        }
        // The totals are counted over every box of the run, including those raised by the failing
        // files.
        int starts = 0, completions = 0, refusals = 0;
        for (const auto& box : desktop.boxes) {
            starts += box.text.endsWith(QStringLiteral(" Game\n Start!"));
            completions += box.caption == QStringLiteral("Complete!");
            refusals += box.text == QStringLiteral("Unsupported File.");
        }
        qInfo("seed %u: %d events, %d games started, %d completed, %d files refused", seed, events, starts,
              completions, refusals);
        example.reset();
        window.reset();
    }
};

// Generates the test main for this class. The moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
