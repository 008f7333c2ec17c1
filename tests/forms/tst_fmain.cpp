#include "DropFixture.h"
#include "MainWindowFixture.h"
#include "PaintSpy.h"
#include "ScriptedDesktop.h"
#include "forms/fExample.h"
#include "forms/fMain.h"
#include "pictures/PictureLoader.h"
#include "platform/ImageControl.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QShortcutEvent>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTransform>
#include <QUrl>
#include <QtEndian>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include <sys/stat.h>

using pictile::platform::ImageControl;
using pictile::testing::PaintSpy;

namespace {

// A file's content, the file named by bytes (which Qt could not name when they are no UTF-8).
QByteArray contentAt(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray content;
    char buffer[4096];
    ssize_t length;
    while ((length = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, length);
    ::close(fd);
    return content;
}

} // namespace

class TestMainWindow : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void firstStartShowsTheWholeBuiltinPicture() {
        open();
        QCOMPARE(clientArea(), QSize(400, 319));
        QCOMPARE(window->menuBar()->height() + 319, window->height());
        QCOMPARE(child<QStatusBar>("StatusBar")->height(), 19);
        QCOMPARE(view()->geometry(), QRect(0, 0, 400, 300));
        const QImage builtin = builtinFromFile();
        QVERIFY(!builtin.isNull());
        QCOMPARE(view()->picture(), builtin);
        QCOMPARE(shown(), builtin);
        QCOMPARE(window->picture(), builtin);
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QVERIFY(!window->isPlaying());
        QVERIFY(desktop->boxes.isEmpty());
    }

    // The window at the screen's scale factor (run again with QT_SCALE_FACTOR 2 and 3): sized in the
    // desktop's pixels as at 96 dpi, each picture pixel an even, sharp square of factor x factor device
    // pixels, and a press on any device pixel of a piece picks that piece's cell.
    void pixelDensity() {
        open();
        const qreal factor = window->devicePixelRatio();
        QCOMPARE(factor, qreal(qRound(factor)));
        const int f = qRound(factor);
        QCOMPARE(clientArea(), QSize(400, 319));
        QCOMPARE(view()->geometry(), QRect(0, 0, 400, 300));

        const QImage builtin = builtinFromFile();
        const QImage onScreen = view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(onScreen.size(), QSize(400 * f, 300 * f));
        for (int y = 0; y < onScreen.height(); ++y)
            for (int x = 0; x < onScreen.width(); ++x)
                if (onScreen.pixel(x, y) != builtin.pixel(x / f, y / f))
                    QFAIL(qPrintable(QStringLiteral("device pixel %1,%2 does not show picture pixel %3,%4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(x / f)
                                         .arg(y / f)));

        action("mnuGameStart")->trigger();
        const auto& b = window->gameBoard();
        QCOMPARE(clientArea(), QSize(399, 319));
        // The first and last device pixels of cells on both sides of each boundary, and the far corner. A
        // press on device pixel d comes as the platform delivers it: at d / factor in the window, and
        // rounded to the nearest whole pixel for the view.
        const QPointF viewInWindow(view()->mapTo(window.get(), QPoint(0, 0)));
        const QList<QPoint> devicePixels{{0, 0},
                                         {b.partsW() * f - 1, b.partsH() * f - 1},
                                         {b.partsW() * f, b.partsH() * f},
                                         {2 * b.partsW() * f - 1, 0},
                                         {b.fullW() * f - 1, b.fullH() * f - 1}};
        for (const QPoint& d : devicePixels) {
            const QPointF at(qreal(d.x()) / factor, qreal(d.y()) / factor);
            const QPointF rounded = at.toPoint();
            QMouseEvent press(QEvent::MouseButtonPress, rounded, at + viewInWindow,
                              view()->mapToGlobal(rounded), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, rounded, at + viewInWindow,
                                view()->mapToGlobal(rounded), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view(), &release);
            const QString want =
                QStringLiteral("X = %1 Y = %2").arg(d.x() / f / b.partsW()).arg(d.y() / f / b.partsH());
            QVERIFY2(label2() == want,
                     qPrintable(QStringLiteral("device pixel %1,%2 at %3,%4 gave \"%5\", want \"%6\"")
                                    .arg(d.x())
                                    .arg(d.y())
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(label2(), want)));
        }
    }

    void firstStartCheckMarks() {
        open();
        for (const char* name :
             {"mnuGameD3", "mnuGameOptionSounds", "mnuAssistanceNot", "popNotUse", "menuHelpLanguageEnglish"})
            QVERIFY2(action(name)->isChecked(), name);
        for (const char* name : {"mnuGameOptionVoices", "mnuExample", "mnuGameD4", "mnuGameD20",
                                 "mnuAssistanceCorrect", "popIncorrect"})
            QVERIFY2(!action(name)->isChecked(), name);
        QCOMPARE(window->assistanceMode(), 0);
        QCOMPARE(window->gameBoard().kazu(), 3);
        QCOMPARE(window->gameBoard().kazu2(), 9);
    }

    // What the player can see of the menus, in order; hidden items exist but never show.
    void menusShowOnlyTheirVisibleItems() {
        open();
        auto visibleTexts = [](const QList<QAction*>& actions) {
            QStringList texts;
            for (QAction* a : actions)
                if (a->isVisible())
                    texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return texts;
        };
        QCOMPARE(visibleTexts(window->menuBar()->actions()), (QStringList{"&Game", "&Help"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuGame")->actions()),
                 (QStringList{"&Start", "&Open...", "&Fit to Screen", "-", "Sou&nd", "&Assistance",
                              "&Example", "&Difficulty", "-", "E&xit"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuGameOption")->actions()), (QStringList{"&Sounds", "&Voices"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuGameAssistance")->actions()),
                 (QStringList{"Not Use", "&Correct", "&Incorrect"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuGameDifficulty")->actions()),
                 (QStringList{" &3 x 3", " &4 x 4", " &5 x 5", " &6 x 6", " &7 x 7", " &8 x 8", " &9 x 9",
                              "1&0 x 10", "15 &x 15", "&20 x 20"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuHelp")->actions()),
                 (QStringList{"&ReadMe", "-", "&About Pictile..."}));
        QCOMPARE(visibleTexts(child<QMenu>("PopupMenu")->actions()),
                 (QStringList{"&Not Use", "Correct", "&Incorrect"}));

        for (const char* name : {"mnuGameOptionMidi", "mnuGameLoadState", "mnuGameSaveState", "N5", "N1"})
            QVERIFY2(!action(name)->isVisible(), name);
        QVERIFY(!child<QMenu>("mnuBookmarks")->menuAction()->isVisible());
        QVERIFY(!child<QMenu>("menuHelpLanguage")->menuAction()->isVisible());
        QCOMPARE(action("mnuHelpIndex")->shortcut(), QKeySequence(Qt::Key_F1));
    }

    void designTags() {
        open();
        const QList<QPair<const char*, int>> tags{
            {"mnuGameD3", 3},   {"mnuGameD9", 9},        {"mnuGameD10", 10}, {"mnuGameD15", 15},
            {"mnuGameD20", 20}, {"mnuAssistanceNot", 0}, {"popCorrect", 1},  {"mnuAssistanceIncorrect", 2}};
        for (const auto& [name, tag] : tags)
            QCOMPARE(action(name)->property("Tag").toInt(), tag);
        QCOMPARE(child<QActionGroup>("grpDifficulty")->actions().size(), 10);
        QVERIFY(child<QActionGroup>("grpDifficulty")->isExclusive());
    }

    void hiddenControlsKeepTheirDesign() {
        open();
        const QList<QPair<const char*, QRect>> places{
            {"imgBack", QRect(16, 96, 161, 65)},  {"Label1", QRect(16, 216, 76, 12)},
            {"Label2", QRect(56, 192, 33, 12)},   {"Label3", QRect(56, 176, 33, 12)},
            {"Button2", QRect(192, 104, 57, 25)}, {"Button1", QRect(152, 48, 75, 25)}};
        for (const auto& [name, place] : places) {
            auto* w = child<QWidget>(name);
            QVERIFY2(w, name);
            QCOMPARE(w->geometry(), place);
            QVERIFY2(!w->isVisible(), name);
        }
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("Debug Window."));
        QCOMPARE(child<QLabel>("Label2")->text(), QStringLiteral("Label2"));
    }

    // Before any game every cell holds piece 0 at the start-up piece size, 161 / 3 by 65 / 3.
    void assistanceBeforeAnyGame_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("mode");
        QTest::newRow("correct, main menu") << "mnuAssistanceCorrect" << 1;
        QTest::newRow("incorrect, context menu") << "popIncorrect" << 2;
    }
    void assistanceBeforeAnyGame() {
        QFETCH(QString, item);
        QFETCH(int, mode);
        open();
        const QImage builtin = builtinFromFile();
        action(item.toLatin1())->trigger();

        QCOMPARE(window->assistanceMode(), mode);
        for (const char* name : {"mnuAssistanceNot", "mnuAssistanceCorrect", "mnuAssistanceIncorrect",
                                 "popNotUse", "popCorrect", "popIncorrect"})
            QCOMPARE(action(name)->isChecked(), action(name)->property("Tag").toInt() == mode);

        const int w = 53, h = 21;
        const QImage view = shown();
        QCOMPARE(view, this->view()->picture());
        const QRgb blue = qRgb(0, 0, 255), fuchsia = qRgb(255, 0, 255);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const bool framed = (r == 0 && c == 0) == (mode == 1);
                const QRgb colour = mode == 1 ? blue : fuchsia;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                        const QRgb expected = framed && edge ? colour : builtin.pixel(x, y);
                        if (view.pixel(c * w + x, r * h + y) != expected)
                            QFAIL(qPrintable(
                                QStringLiteral("cell %1,%2 pixel %3,%4").arg(r).arg(c).arg(x).arg(y)));
                    }
                }
            }
        }
        // Beyond the 159 x 63 board area the view still shows the picture.
        QCOMPARE(view.copy(159, 0, 241, 300), builtin.copy(159, 0, 241, 300));
        QCOMPARE(view.copy(0, 63, 400, 237), builtin.copy(0, 63, 400, 237));

        // Back to no overlay: the pieces again, without frames.
        action("popNotUse")->trigger();
        QCOMPARE(shown().pixel(0, 0), builtin.pixel(0, 0));
        QVERIFY(action("mnuAssistanceNot")->isChecked());
    }

    // A whole game: a press starts it, picks and swaps follow, the completion box counts every swap, a swap
    // of a cell with itself included.
    void wholeGame() {
        open();
        action("mnuAssistanceCorrect")->trigger();
        const QImage builtin = builtinFromFile();
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].text, QStringLiteral("3 x 3 Game\n Start!"));
        QCOMPARE(desktop->boxes[0].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[0].style, 0x40u);
        QVERIFY(window->isPlaying());
        QCOMPARE(window->statusText(), QStringLiteral("Ready"));
        QCOMPARE(label2(), QStringLiteral("Label2")); // the starting press picks nothing
        QVERIFY(desktop->sounds.isEmpty());
        // Seeded with 1, the first deal is known.
        QCOMPARE(cells(), (QList<int>{4, 2, 1, 7, 0, 5, 6, 3, 8}));
        QCOMPARE(view()->size(), QSize(399, 300));
        QCOMPARE(clientArea(), QSize(399, 319));
        QCOMPARE(view()->picture().size(), QSize(400, 300));

        bool checkedAtBox = false;
        QString labelAtBox;
        desktop->onBox = [&](const ScriptedDesktop::Box& box) {
            if (box.caption != QStringLiteral("Complete!"))
                return;
            checkedAtBox = true;
            labelAtBox = label2();
            // The finished picture is on the screen, without frames, before the box shows.
            QCOMPARE(shown(), builtin.copy(0, 0, 399, 300));
            QVERIFY(window->isPlaying());
            QCOMPARE(window->statusText(), QStringLiteral("Ready"));
        };
        solve(12);
        QVERIFY(checkedAtBox);
        QCOMPARE(desktop->boxes.size(), 2);
        QCOMPARE(desktop->boxes[1].text, QStringLiteral("Complete!\nSteps : 12\n"));
        QCOMPARE(desktop->boxes[1].style, 0x40u);
        QCOMPARE(window->stepCount(), 12);
        QVERIFY(!window->isPlaying());
        QVERIFY(window->isFirstPick());
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));
        // The last swap of this deal picks row 1, column 0, then completes at row 2, column 1: that press is
        // labelled only after the box has closed.
        QCOMPARE(labelAtBox, QStringLiteral("X = 0 Y = 1"));
        QCOMPARE(label2(), QStringLiteral("X = 1 Y = 2"));

        // The next press starts a new game of the same size without asking.
        desktop->onBox = nullptr;
        QTest::mouseClick(view(), Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(desktop->boxes.size(), 3);
        QCOMPARE(desktop->boxes[2].text, QStringLiteral("3 x 3 Game\n Start!"));
        QVERIFY(window->isPlaying());
        QCOMPARE(window->stepCount(), 0);
    }

    // The overlay is drawn over the dealt pieces at once: a start with an assistance mode on shows the
    // frames of the dealt board, one pixel wide on each framed cell's edge, before any press.
    void overlayRightAfterStart_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("framesHome");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("correct") << "mnuAssistanceCorrect" << true << qRgb(0, 0, 255);
        QTest::newRow("incorrect") << "popIncorrect" << false << qRgb(255, 0, 255);
    }
    void overlayRightAfterStart() {
        QFETCH(QString, item);
        QFETCH(bool, framesHome);
        QFETCH(QRgb, colour);
        open();
        action(item.toLatin1())->trigger();
        action("mnuGameStart")->trigger();
        // Seeded with 1, the first deal leaves pieces 5 and 8 home.
        QCOMPARE(cells(), (QList<int>{4, 2, 1, 7, 0, 5, 6, 3, 8}));
        const auto& b = window->gameBoard();
        QImage expected = arranged(builtinFromFile());
        for (int r = 0; r < b.kazu(); ++r)
            for (int c = 0; c < b.kazu(); ++c) {
                if (b.isHome(r, c) != framesHome)
                    continue;
                const QRect cell(c * b.partsW(), r * b.partsH(), b.partsW(), b.partsH());
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    for (int x = cell.left(); x <= cell.right(); ++x)
                        if (x == cell.left() || x == cell.right() || y == cell.top() || y == cell.bottom())
                            expected.setPixel(x, y, colour);
            }
        QCOMPARE(view()->picture(), expected);
        QCOMPARE(shown(), expected.copy(0, 0, b.fullW(), b.fullH()));
    }

    void startMessageNamesTheSize() {
        open();
        action("mnuGameD10")->trigger();
        QVERIFY(desktop->boxes.isEmpty());
        action("mnuGameStart")->trigger();
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("10 x 10 Game\n Start!"));
        QCOMPARE(window->gameBoard().partsW(), 40);
        QCOMPARE(window->gameBoard().partsH(), 30);
        action("mnuGameD7")->trigger(); // asks, answered Yes
        action("mnuGameStart")->trigger();
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("7 x 7 Game\n Start!"));
        QCOMPARE(view()->size(), QSize(399, 294));
        QCOMPARE(clientArea(), QSize(399, 294 + 19));
    }

    // Restarting or changing the difficulty during a game asks first; No keeps everything, a pending
    // first pick included.
    void restartQuestion_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::newRow("start, no") << "mnuGameStart" << 7;
        QTest::newRow("start, yes") << "mnuGameStart" << 6;
        QTest::newRow("difficulty, no") << "mnuGameD5" << 7;
        QTest::newRow("difficulty, yes") << "mnuGameD5" << 6;
    }
    void restartQuestion() {
        QFETCH(QString, command);
        QFETCH(int, answer);
        open();
        action("mnuGameStart")->trigger();
        press(1, 2);
        QVERIFY(!window->isFirstPick());
        const QList<int> before = cells();
        const QImage viewBefore = view()->picture();
        const int boxesBefore = int(desktop->boxes.size());

        desktop->answers.enqueue(answer);
        action(command.toLatin1())->trigger();
        QCOMPARE(desktop->boxes[boxesBefore].text, QStringLiteral("Do you restart the game?"));
        QCOMPARE(desktop->boxes[boxesBefore].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[boxesBefore].style, 0x44u);
        const bool isStart = command == QStringLiteral("mnuGameStart");
        if (answer == 7) {
            QCOMPARE(desktop->boxes.size(), boxesBefore + 1);
            QVERIFY(window->isPlaying());
            QVERIFY(!window->isFirstPick());
            QCOMPARE(window->selection(), QPoint(2, 1));
            QCOMPARE(cells(), before);
            QCOMPARE(window->gameBoard().kazu(), 3);
            QVERIFY(action("mnuGameD3")->isChecked());
            QVERIFY(!action("mnuGameD5")->isChecked());
            // The pending pick still swaps.
            press(0, 0);
            QCOMPARE(window->stepCount(), 1);
        } else if (isStart) {
            QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("3 x 3 Game\n Start!"));
            QVERIFY(window->isPlaying());
            QVERIFY(window->isFirstPick());
            QCOMPARE(window->stepCount(), 0);
        } else {
            // The abandoned board stays as it was, frame included, until the next press starts 5 x 5.
            QCOMPARE(desktop->boxes.size(), boxesBefore + 1);
            QVERIFY(!window->isPlaying());
            QCOMPARE(window->gameBoard().kazu(), 5);
            QCOMPARE(window->gameBoard().kazu2(), 25);
            QVERIFY(action("mnuGameD5")->isChecked());
            QVERIFY(!action("mnuGameD3")->isChecked());
            QCOMPARE(view()->picture(), viewBefore);
            QCOMPARE(window->statusText(), QStringLiteral("Ready"));
            QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(3, 3));
            QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("5 x 5 Game\n Start!"));
        }
    }

    void checkedDifficultyDoesNothing() {
        open();
        action("mnuGameStart")->trigger();
        const int boxes = int(desktop->boxes.size());
        action("mnuGameD3")->trigger();
        QCOMPARE(desktop->boxes.size(), boxes);
        QVERIFY(window->isPlaying());
        QVERIFY(action("mnuGameD3")->isChecked());
    }

    void buttonsDuringAGame() {
        open();
        action("mnuGameStart")->trigger();
        QTest::mouseClick(view(), Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(window->isFirstPick());
        QCOMPARE(label2(), QStringLiteral("Label2"));
        QVERIFY(desktop->sounds.isEmpty());
        QTest::mouseClick(view(), Qt::BackButton, {}, QPoint(10, 10));
        QVERIFY(window->isFirstPick());

        // The middle button picks and swaps like the left one.
        const auto& b = window->gameBoard();
        QTest::mouseClick(view(), Qt::MiddleButton, {}, QPoint(b.partsW() - 1, 0));
        QCOMPARE(label2(), QStringLiteral("X = 0 Y = 0"));
        QVERIFY(!window->isFirstPick());
        const QList<int> before = cells();
        QTest::mouseClick(view(), Qt::MiddleButton, {}, QPoint(b.partsW(), b.partsH() * 2));
        QCOMPARE(label2(), QStringLiteral("X = 1 Y = 2"));
        QCOMPARE(window->stepCount(), 1);
        QCOMPARE(cells()[0], before[7]);
        QCOMPARE(cells()[7], before[0]);
        QCOMPARE(desktop->sounds, (QStringList{"ID_WAVECHOICE", "ID_WAVECHOICE"}));
    }

    // A double click is two presses on one cell: a pick and a swap of the cell with itself. Qt delivers the
    // second click as a double-click event alone (seen on X11), which reaches the press handler too.
    void doubleClickSwapsACellWithItself() {
        open();
        action("mnuGameStart")->trigger();
        const QList<int> before = cells();
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(150, 150));
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(150, 150));
        QCOMPARE(window->stepCount(), 1);
        QVERIFY(window->isFirstPick());
        QCOMPARE(cells(), before);
    }

    // The first pick's frame: the cell's outer two pixels complemented once, the rest as drawn.
    void selectionFrameAndItsErasure() {
        open();
        action("mnuGameStart")->trigger();
        const QImage builtin = builtinFromFile();
        press(1, 1);
        QImage expected = arranged(builtin);
        const QRect cell(133, 100, 133, 100);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (x < cell.left() + 2 || x > cell.right() - 2 || y < cell.top() + 2 ||
                    y > cell.bottom() - 2)
                    expected.setPixel(x, y, expected.pixel(x, y) ^ 0x00FFFFFFu);
        QCOMPARE(view()->picture(), expected);
        QCOMPARE(shown(), expected.copy(0, 0, 399, 300));

        // The assistance command redraws without the frame; the pick stands.
        action("popNotUse")->trigger();
        QCOMPARE(view()->picture(), arranged(builtin));
        QVERIFY(!window->isFirstPick());
        press(0, 0);
        QCOMPARE(window->stepCount(), 1);
        QCOMPARE(view()->picture(), arranged(builtin));
    }

    // Which cues a game asks for, for every combination of the two options: the click on every accepted
    // press, the cheer just before the completion box.
    void soundCues_data() {
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("voice");
        QTest::newRow("both") << true << true;
        QTest::newRow("sounds only") << true << false;
        QTest::newRow("voices only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void soundCues() {
        QFETCH(bool, sound);
        QFETCH(bool, voice);
        open();
        if (!sound)
            action("mnuGameOptionSounds")->trigger();
        if (voice)
            action("mnuGameOptionVoices")->trigger();
        QCOMPARE(action("mnuGameOptionSounds")->isChecked(), sound);
        QCOMPARE(action("mnuGameOptionVoices")->isChecked(), voice);
        QCOMPARE(window->soundOption(), sound);
        QCOMPARE(window->voiceOption(), voice);

        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
        QStringList atBox;
        desktop->onBox = [&](const ScriptedDesktop::Box&) { atBox = desktop->sounds; };
        solve(8);
        QStringList expected;
        for (int i = 0; i < 16 && sound; ++i)
            expected << QStringLiteral("ID_WAVECHOICE");
        if (voice)
            expected << QStringLiteral("ID_WAVEYATTA");
        QCOMPARE(desktop->sounds, expected);
        QCOMPARE(atBox, expected);
    }

    void firstRunWritesTheDefaults() {
        open();
        QCOMPARE(readSettings(), QByteArray("<missing>"));
        closeProgram();
        QCOMPARE(readSettings(), QByteArray("[General]\r\nSound=1\r\nVoice=0\r\nDifficulty=3\r\n"));
        QVERIFY(desktop->boxes.isEmpty());
    }

    void choicesComeBackAtTheNextStart() {
        open();
        action("mnuGameD10")->trigger();
        action("mnuGameOptionVoices")->trigger();
        closeProgram();
        QCOMPARE(readSettings(), QByteArray("[General]\r\nSound=1\r\nVoice=1\r\nDifficulty=10\r\n"));
        open();
        QVERIFY(action("mnuGameD10")->isChecked());
        QVERIFY(!action("mnuGameD3")->isChecked());
        QVERIFY(action("mnuGameOptionSounds")->isChecked());
        QVERIFY(action("mnuGameOptionVoices")->isChecked());
        QCOMPARE(window->gameBoard().kazu(), 10);
        QCOMPARE(window->gameBoard().kazu2(), 100);
    }

    // How stored values read, and which difficulty item start-up checks for them.
    void storedValues_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("kazu");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("checkedItem");
        QTest::newRow("hex 0x") << QByteArray("[General]\nDifficulty=0x0A\n") << 10 << true << false
                                << "mnuGameD10";
        QTest::newRow("hex $") << QByteArray("[General]\nDifficulty=$A\n") << 10 << true << false
                               << "mnuGameD10";
        QTest::newRow("junk after digits")
            << QByteArray("[General]\nDifficulty=10x\n") << 3 << true << false << "mnuGameD3";
        QTest::newRow("words") << QByteArray("[General]\nSound=yes\nVoice=true\n") << 3 << true << false
                               << "mnuGameD3";
        QTest::newRow("non-zero is on")
            << QByteArray("[General]\nSound=-1\nVoice=2\n") << 3 << true << true << "mnuGameD3";
        QTest::newRow("zero is off") << QByteArray("[General]\nSound=0\n") << 3 << false << false
                                     << "mnuGameD3";
        QTest::newRow("other letter cases")
            << QByteArray("[general]\r\nDIFFICULTY=7\r\nvoice=1\r\n") << 7 << true << true << "mnuGameD7";
        QTest::newRow("no menu item")
            << QByteArray("[General]\nDifficulty=11\n") << 11 << true << false << "mnuGameD3";
        QTest::newRow("zero size") << QByteArray("[General]\nDifficulty=0\n") << 3 << true << false
                                   << "mnuGameD3";
        QTest::newRow("negative size")
            << QByteArray("[General]\nDifficulty=-4\n") << 3 << true << false << "mnuGameD3";
        QTest::newRow("too large") << QByteArray("[General]\nDifficulty=21\n") << 3 << true << false
                                   << "mnuGameD3";
        QTest::newRow("binary junk") << QByteArray("\x00\xff[General\x00]\nDifficulty=\x01\n\xfe", 27) << 3
                                     << true << false << "mnuGameD3";
        QTest::newRow("empty file") << QByteArray() << 3 << true << false << "mnuGameD3";
    }
    void storedValues() {
        QFETCH(QByteArray, file);
        QFETCH(int, kazu);
        QFETCH(bool, sound);
        QFETCH(bool, voice);
        QFETCH(QString, checkedItem);
        writeSettings(file);
        open();
        QCOMPARE(window->gameBoard().kazu(), kazu);
        QCOMPARE(window->gameBoard().kazu2(), kazu * kazu);
        QCOMPARE(window->soundOption(), sound);
        QCOMPARE(window->voiceOption(), voice);
        QCOMPARE(action("mnuGameOptionSounds")->isChecked(), sound);
        QCOMPARE(action("mnuGameOptionVoices")->isChecked(), voice);
        QCOMPARE(child<QActionGroup>("grpDifficulty")->checkedAction()->objectName(), checkedItem);
        // Until the first game the piece size comes from the hidden source control, 161 x 65.
        QCOMPARE(window->gameBoard().partsW(), 161 / kazu);
        QCOMPARE(window->gameBoard().partsH(), 65 / kazu);
    }

    // A size without a menu item plays as it is; its item, " &3 x 3" stands checked, so choosing it does
    // nothing until another size has been chosen.
    void storedSizeWithoutAnItem() {
        writeSettings("[General]\r\nDifficulty=11\r\n");
        open();
        action("mnuGameD3")->trigger();
        QCOMPARE(window->gameBoard().kazu(), 11);
        action("mnuGameStart")->trigger();
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("11 x 11 Game\n Start!"));
        closeProgram();
        QCOMPARE(readSettings(), QByteArray("[General]\r\nDifficulty=11\r\nSound=1\r\nVoice=0\r\n"));
    }

    void otherContentSurvivesASave() {
        const QByteArray before =
            "; kept\r\n[Window]\r\nLeft=3\r\n\r\n[GENERAL]\r\nvoice = 1\r\nTheme=dark\r\n"
            "\r\n[Other]\r\nx=y\r\n";
        writeSettings(before);
        open();
        action("mnuGameD4")->trigger();
        closeProgram();
        QCOMPARE(readSettings(),
                 QByteArray("; kept\r\n[Window]\r\nLeft=3\r\n\r\n[GENERAL]\r\nvoice=1\r\n"
                            "Theme=dark\r\nSound=1\r\nDifficulty=4\r\n\r\n[Other]\r\nx=y\r\n"));
    }

    // A settings file that cannot be written: the game starts on what it can read, and at exit one error box
    // names the file; nothing is written and no temporary file is left behind. (A directory standing where
    // the file should be refuses the write even to root, which CI runs as.)
    void unwritableSettings() {
        QVERIFY(QDir(programDir->path()).mkdir(QStringLiteral("Pictile.ini")));
        open();
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(window->gameBoard().kazu(), 3);
        closeProgram();
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[0].style, 0x10u);
        QVERIFY2(desktop->boxes[0].text.contains(settingsPath()), qPrintable(desktop->boxes[0].text));
        QCOMPARE(QDir(programDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Pictile.ini")});
    }

    // A program whose own folder cannot be found reads no settings and writes none, even where a settings
    // file lies in the folder it was started from; at exit one error box says why. F1 opens nothing either:
    // there is no read-me without the program's folder.
    void programFolderNotFound() {
        const QByteArray stranger = "[General]\r\nDifficulty=7\r\nSound=0\r\n";
        writeSettings(stranger);
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(programDir->path()));
        desktop->executable.clear();
        open();
        QCOMPARE(window->gameBoard().kazu(), 3);
        QCOMPARE(window->soundOption(), true);
        action("mnuHelpIndex")->trigger();
        QVERIFY(desktop->shellRequests.isEmpty());
        action("mnuGameD10")->trigger();
        closeProgram();
        QVERIFY(QDir::setCurrent(cwd));
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].text,
                 QStringLiteral("Unable to write to Pictile.ini: the program's folder cannot be found."));
        QCOMPARE(desktop->boxes[0].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[0].style, 0x10u);
        QCOMPARE(readSettings(), stranger);
        QCOMPARE(QDir(programDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Pictile.ini")});
    }

    // A program folder whose name is no valid UTF-8: the settings are read from and saved into that very
    // folder, and F1 hands on the read-me's name in the same bytes.
    void programFolderNamedByBytesThatAreNoUtf8() {
        const QByteArray folder = QFile::encodeName(programDir->path()) + "/Spiele \xE9t\xE9 \xFF";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray settings = folder + "/Pictile.ini";
        const int fd = ::open(settings.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray stored = "[General]\r\nDifficulty=7\r\n";
        QCOMPARE(::write(fd, stored.constData(), size_t(stored.size())), ssize_t(stored.size()));
        ::close(fd);
        desktop->executable = folder + "/Pictile";
        open();
        QCOMPARE(window->gameBoard().kazu(), 7);
        action("mnuHelpIndex")->trigger();
        QCOMPARE(desktop->shellRequests.size(), 1);
        QCOMPARE(desktop->shellRequests[0].target, folder + "/Readmej.txt");
        QCOMPARE(desktop->shellRequests[0].workingDirectory, folder + "/");
        action("mnuGameOptionVoices")->trigger();
        closeProgram();
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(contentAt(settings), QByteArray("[General]\r\nDifficulty=7\r\nSound=1\r\nVoice=1\r\n"));
        // Nothing was made beside that folder, such as a folder or file under the name decoded with U+FFFD.
        // (Qt lists no name that is no UTF-8, so the folder itself does not show.)
        QCOMPARE(QDir(programDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Open during a game: the game ends silently, the view shows the new picture whole, the window fits
    // it, centred by its outer size, and the caption names the file.
    void openDuringAGame() {
        desktop->screen = QSize(1000, 800);
        open();
        action("mnuGameStart")->trigger();
        press(0, 0);
        const int boxes = int(desktop->boxes.size());
        const QString jpeg = makePicture(QStringLiteral("sunset.jpg"), QSize(300, 200), "JPEG");
        desktop->filesToChoose.enqueue(jpeg);
        action("mnuGameOpen")->trigger();

        QCOMPARE(desktop->boxes.size(), boxes);
        QVERIFY(!window->isPlaying());
        QCOMPARE(window->windowTitle(), QStringLiteral("sunset.jpg - Pictile"));
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));
        QCOMPARE(view()->size(), QSize(300, 200));
        QCOMPARE(view()->picture().size(), QSize(300, 200));
        QCOMPARE(clientArea(), QSize(300, 219));
        QCOMPARE(window->picture(), view()->picture());
        const QRect frame = window->frameGeometry();
        QCOMPARE(frame.left(), (1000 - frame.width()) / 2);
        QCOMPARE(frame.top(), (800 - frame.height()) / 2);
        QCOMPARE(desktop->dialogs.size(), 1);
        QCOMPARE(
            desktop->dialogs[0].filter,
            QStringLiteral("Supported Image|*.jpg; *.jpeg; *.jpe; *.bmp|JPEG Image( *.jpg; *.jpeg; *jpe)|"
                           "*.jpg;*.jpeg;*.jpe|Bitmap Image( *.bmp)|*.bmp"));
        QCOMPARE(desktop->dialogs[0].filterIndex, 1);

        // A bitmap opens pixel for pixel, and the next press starts a game on it without asking.
        const QString bitmap = makePicture(QStringLiteral("dir.with.dots/Photo.BMP"), QSize(210, 90), "BMP");
        desktop->filesToChoose.enqueue(bitmap);
        action("mnuGameOpen")->trigger();
        QCOMPARE(desktop->dialogs[1].fileName, jpeg); // the dialog starts on the last chosen file
        QCOMPARE(window->windowTitle(), QStringLiteral("Photo.BMP - Pictile"));
        QCOMPARE(view()->picture(), fileImage(bitmap));
        QCOMPARE(shown(), fileImage(bitmap));
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("3 x 3 Game\n Start!"));
        QCOMPARE(window->gameBoard().partsW(), 70);
        QCOMPARE(window->gameBoard().partsH(), 30);
        QCOMPARE(view()->size(), QSize(210, 90));
    }

    // The caption names the file without its folders. Only '/' separates folders: ':' and '\\' are
    // ordinary characters of a name, and the kind still goes by the text after the last dot.
    void captionNamesTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("colon") << "12:30 beach.jpg" << QByteArray("JPEG");
        QTest::newRow("backslash") << "old\\photo.bmp" << QByteArray("BMP");
        QTest::newRow("folder with colon") << "C:/x.y/a:b.BMP" << QByteArray("BMP");
    }
    void captionNamesTheFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        const QString path = makePicture(name, QSize(60, 45), format.constData());
        QVERIFY(!path.isEmpty());
        open();
        desktop->filesToChoose.enqueue(path);
        action("mnuGameOpen")->trigger();
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(window->windowTitle(), name.mid(name.lastIndexOf(u'/') + 1) + QStringLiteral(" - Pictile"));
        QCOMPARE(view()->size(), QSize(60, 45));
    }

    // Files that are not pictures of the kind their names claim are refused, and nothing changes: the view,
    // the picture, the window, its caption, the status and the game in progress.
    void refusedFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format"); // how the file is made: a picture format, or "empty"
        QTest::addColumn<int>("truncate");
        QTest::addColumn<bool>("unsupported"); // "Unsupported File." rather than the general error report
        QTest::newRow("jpe") << "photo.jpe" << QByteArray("JPEG") << -1 << true;
        QTest::newRow("no extension") << "photo" << QByteArray("JPEG") << -1 << true;
        QTest::newRow("dot only in a folder") << "my.pics/photo" << QByteArray("JPEG") << -1 << true;
        QTest::newRow("jpeg named bmp") << "photo.bmp" << QByteArray("JPEG") << -1 << true;
        QTest::newRow("bitmap named jpg") << "photo.jpg" << QByteArray("BMP") << -1 << true;
        QTest::newRow("empty jpg") << "empty.jpg" << QByteArray("JPEG") << 0 << true;
        QTest::newRow("truncated jpg") << "cut.jpg" << QByteArray("JPEG") << 700 << true;
        QTest::newRow("valid icon") << "icon.ico" << QByteArray("ICO") << -1 << false;
        QTest::newRow("missing file") << "gone.bmp" << QByteArray() << -1 << false;
        // Without a writer, reading it would wait for ever: the window must not freeze.
        QTest::newRow("named pipe") << "pipe.jpg" << QByteArray("FIFO") << -1 << false;
    }
    void refusedFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(int, truncate);
        QFETCH(bool, unsupported);
        const bool fifo = format == "FIFO";
        const QString path = format.isEmpty() || fifo
                                 ? programDir->filePath(name)
                                 : makePicture(name, QSize(64, 48), format.constData(), truncate);
        QVERIFY(!path.isEmpty());
        if (fifo)
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const auto [viewBefore, geometryBefore, boxes] = startGameWithAPick();

        desktop->filesToChoose.enqueue(path);
        action("mnuGameOpen")->trigger();
        QCOMPARE(desktop->boxes.size(), boxes + 1);
        const auto& box = desktop->boxes.constLast();
        if (unsupported) {
            QCOMPARE(box.text, QStringLiteral("Unsupported File."));
            QCOMPARE(box.caption, QStringLiteral("Error"));
            QCOMPARE(box.style, 0x30u);
        } else {
            QCOMPARE(box.caption, QStringLiteral("Pictile"));
            QCOMPARE(box.style, 0x10u);
            QVERIFY(!box.text.isEmpty());
            if (fifo)
                QCOMPARE(box.text,
                         QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(path));
        }
        gameGoesOnAfterARefusal(viewBefore, geometryBefore);
        if (QTest::currentTestFailed())
            return;

        // And the next Open of a good file works.
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("good.bmp"), QSize(90, 60), "BMP"));
        action("mnuGameOpen")->trigger();
        QCOMPARE(view()->size(), QSize(90, 60));
        QCOMPARE(desktop->dialogs.constLast().fileName, path);
    }

    // A picture whose window could not have the memory to be drawn at its size is refused with the loader's
    // own answer to a picture too large for memory, whichever way it came: the memory is asked for at the
    // size the window would take (and the example window with it, when it is up), and the picture before it,
    // the windows and the game stay as they were. Once the memory can be had, the same file opens.
    void pictureRefusedWhenItsWindowCannotBeDrawn_data() {
        QTest::addColumn<bool>("dropped");      // dropped on the window rather than chosen in Game > Open
        QTest::addColumn<bool>("exampleShown"); // the example window up
        QTest::newRow("open") << false << false;
        QTest::newRow("drop") << true << false;
        QTest::newRow("open, example window up") << false << true;
    }
    void pictureRefusedWhenItsWindowCannotBeDrawn() {
        QFETCH(bool, dropped);
        QFETCH(bool, exampleShown);
        const QString large = makePicture(QStringLiteral("large.bmp"), QSize(320, 200), "BMP");
        const auto openLarge = [&] {
            if (!dropped) {
                desktop->filesToChoose.enqueue(large);
                action("mnuGameOpen")->trigger();
                return;
            }
            const auto data = fileDrag({fileUri(large)});
            QVERIFY(dragOnto(window.get(), view(), *data).dropped);
        };
        open();
        if (exampleShown)
            action("mnuExample")->trigger();
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("before.bmp"), QSize(90, 60), "BMP"));
        action("mnuGameOpen")->trigger();
        const QImage pictureBefore = window->picture();
        QCOMPARE(pictureBefore.size(), QSize(90, 60));
        QCOMPARE(example->isVisible(), exampleShown);
        action("mnuGameStart")->trigger();
        press(2, 1);
        const QImage viewBefore = view()->picture();
        const QRect geometryBefore = window->geometry();
        const QSize chrome = window->size() - view()->size();
        const QList<int> dealt = cells();
        const int boxes = int(desktop->boxes.size());

        desktop->windowMemoryFails = true;
        desktop->windowMemoryAsked.clear();
        openLarge();
        QTRY_COMPARE(desktop->boxes.size(), boxes + 1);
        QList<pictile::platform::WindowSize> asked{{window.get(), chrome + QSize(320, 200)}};
        if (exampleShown)
            asked.append({example.get(), QSize(320, 200)});
        QCOMPARE(desktop->windowMemoryAsked, QList<QList<pictile::platform::WindowSize>>{asked});
        const auto& box = desktop->boxes.constLast();
        QCOMPARE(box.text, QStringLiteral("Out of memory."));
        QCOMPARE(box.caption, QStringLiteral("Pictile"));
        QCOMPARE(box.style, 0x10u);
        QCOMPARE(window->picture(), pictureBefore);
        QCOMPARE(view()->picture(), viewBefore);
        QCOMPARE(window->geometry(), geometryBefore);
        QCOMPARE(window->windowTitle(), QStringLiteral("before.bmp - Pictile"));
        QCOMPARE(window->statusText(), QStringLiteral("Ready"));
        QVERIFY(window->isPlaying());
        QCOMPARE(cells(), dealt);
        if (exampleShown) {
            QCOMPARE(example->size(), QSize(90, 60));
            QCOMPARE(shownExample(), pictureBefore);
        }
        // The pick made before the refusal still swaps.
        press(0, 0);
        QCOMPARE(window->stepCount(), 1);

        desktop->windowMemoryFails = false;
        openLarge();
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("large.bmp - Pictile"));
        QCOMPARE(desktop->boxes.size(), boxes + 1);
        QCOMPARE(view()->size(), QSize(320, 200));
        QVERIFY(!window->isPlaying());
        if (exampleShown)
            QCOMPARE(example->size(), QSize(320, 200));
    }

    void cancelledOpenChangesNothing() {
        open();
        desktop->filesToChoose.enqueue(QString());
        action("mnuGameOpen")->trigger();
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QCOMPARE(view()->picture(), builtinFromFile());
    }

    // A picture named on the command line goes through the Open command's steps after its dialog: a good
    // file opens, centred, with its name in the caption; a refused or missing one gets the box Open would
    // give and leaves the built-in picture. No dialog is shown either way.
    void openNamedPicture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");  // empty: no such file; "folder": a folder of that name
        QTest::addColumn<QString>("boxCaption"); // empty: no box
        QTest::newRow("good") << "dir.with.dots/good.bmp" << QByteArray("BMP") << QString();
        QTest::newRow("refused") << "photo.bmp" << QByteArray("JPEG") << "Error";
        QTest::newRow("unsupported kind") << "photo.png" << QByteArray("PNG") << "Error";
        QTest::newRow("missing") << "gone.jpg" << QByteArray() << "Pictile";
        QTest::newRow("folder") << "gone.jpg" << QByteArray("folder") << "Pictile";
    }
    void openNamedPicture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QString, boxCaption);
        desktop->screen = QSize(1000, 800);
        QString path = programDir->filePath(name);
        if (format == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (!format.isEmpty())
            path = makePicture(name, QSize(150, 120), format.constData());
        QVERIFY(!path.isEmpty());
        open();
        const QRect geometryBefore = window->geometry();
        window->openPicture(QFile::encodeName(path));

        QVERIFY(desktop->dialogs.isEmpty());
        QVERIFY(!window->isPlaying());
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));
        if (boxCaption.isEmpty()) {
            QVERIFY(desktop->boxes.isEmpty());
            QCOMPARE(window->windowTitle(), QStringLiteral("good.bmp - Pictile"));
            QCOMPARE(view()->picture(), fileImage(path));
            QCOMPARE(clientArea(), QSize(150, 139));
            const QRect frame = window->frameGeometry();
            QCOMPARE(frame.left(), (1000 - frame.width()) / 2);
            QCOMPARE(frame.top(), (800 - frame.height()) / 2);
            return;
        }
        QCOMPARE(desktop->boxes.size(), 1);
        const auto& box = desktop->boxes.constFirst();
        QCOMPARE(box.caption, boxCaption);
        if (boxCaption == QStringLiteral("Error")) {
            QCOMPARE(box.text, QStringLiteral("Unsupported File."));
            QCOMPARE(box.style, 0x30u);
        } else {
            QCOMPARE(box.style, 0x10u);
            QVERIFY2(box.text.contains(QStringLiteral("gone.jpg")), qPrintable(box.text));
        }
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QCOMPARE(view()->picture(), builtinFromFile());
        QCOMPARE(window->picture(), builtinFromFile());
        QCOMPARE(window->geometry(), geometryBefore);
        // The built-in picture plays on.
        action("mnuGameStart")->trigger();
        QCOMPARE(window->gameBoard().partsW(), 400 / 3);
    }

    // A picture named by bytes that are no UTF-8 (a file manager hands such names on as they are) opens: a
    // round trip through QString would name another file.
    void namedPictureWhoseNameIsNoUtf8Opens() {
        const QString made = makePicture(QStringLiteral("made.bmp"), QSize(90, 60), "BMP");
        QVERIFY(!made.isEmpty());
        const QByteArray odd = QFile::encodeName(programDir->path()) + "/\xE9t\xE9 \xFF.bmp";
        QCOMPARE(::rename(QFile::encodeName(made).constData(), odd.constData()), 0);
        open();
        window->openPicture(odd);
        QVERIFY2(desktop->boxes.isEmpty(), qPrintable(desktop->boxes.value(0).text));
        QCOMPARE(window->picture().size(), QSize(90, 60));
        QCOMPARE(window->windowTitle(),
                 QFile::decodeName("\xE9t\xE9 \xFF.bmp") + QStringLiteral(" - Pictile"));
    }

    // The example window: sized to the picture, against the main window's right edge, vertically centred;
    // the check mark follows it; closing it hides it.
    void exampleWindowToggles() {
        desktop->screen = QSize(1200, 900);
        open();
        QVERIFY(!example->isVisible());
        action("mnuExample")->trigger();
        QVERIFY(example->isVisible());
        QVERIFY(action("mnuExample")->isChecked());
        QCOMPARE(example->size(), QSize(400, 300));
        QCOMPARE(example->windowTitle(), QStringLiteral("Example"));
        const QRect main = window->frameGeometry();
        QCOMPARE(example->frameGeometry().left(), main.left() + main.width());
        QCOMPARE(example->frameGeometry().top(), (900 - example->frameGeometry().height()) / 2);
        QCOMPARE(shownExample(), builtinFromFile());

        // It shows the picture whole while the board is shuffled.
        action("mnuGameStart")->trigger();
        QCOMPARE(shownExample(), builtinFromFile());

        action("mnuExample")->trigger();
        QVERIFY(!example->isVisible());
        QVERIFY(!action("mnuExample")->isChecked());

        action("mnuExample")->trigger();
        QVERIFY(example->isVisible());
        example->close();
        QVERIFY(!example->isVisible());
        QVERIFY(!action("mnuExample")->isChecked());
        action("mnuExample")->trigger();
        QVERIFY(example->isVisible());
        QVERIFY(action("mnuExample")->isChecked());
    }

    // The check mark says whether the player can see the window: minimised, it is off, and Example then
    // brings the window back rather than hiding it.
    void exampleMinimisedAndShownAgain() {
        open();
        action("mnuExample")->trigger();
        QVERIFY(action("mnuExample")->isChecked());
        example->showMinimized();
        QTRY_VERIFY(example->isMinimized());
        QVERIFY(!action("mnuExample")->isChecked());

        action("mnuExample")->trigger();
        QVERIFY(example->isVisible());
        QVERIFY(!example->isMinimized());
        QVERIFY(action("mnuExample")->isChecked());
        QCOMPARE(example->size(), QSize(400, 300));

        // Restored by the player, it is checked again; the next Example hides it.
        example->showMinimized();
        QTRY_VERIFY(!action("mnuExample")->isChecked());
        example->showNormal();
        QTRY_VERIFY(action("mnuExample")->isChecked());
        action("mnuExample")->trigger();
        QVERIFY(!example->isVisible());
        QVERIFY(!action("mnuExample")->isChecked());
    }

    void exampleFollowsAnOpenedPicture() {
        open();
        action("mnuExample")->trigger();
        const QPoint placed = example->pos();
        const QString bitmap = makePicture(QStringLiteral("next.bmp"), QSize(120, 80), "BMP");
        desktop->filesToChoose.enqueue(bitmap);
        action("mnuGameOpen")->trigger();
        QCOMPARE(example->size(), QSize(120, 80));
        QCOMPARE(example->pos(), placed);
        QCOMPARE(shownExample(), fileImage(bitmap));

        // Hidden, it changes nothing until it is shown again.
        action("mnuExample")->trigger();
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("other.bmp"), QSize(50, 70), "BMP"));
        action("mnuGameOpen")->trigger();
        QCOMPARE(example->size(), QSize(120, 80));
        action("mnuExample")->trigger();
        QCOMPARE(example->size(), QSize(50, 70));
    }

    // A photo stored on its side with EXIF orientation 6 reaches every holder upright: the view, the
    // source picture, the example window, the readout's sizes and the game's pieces.
    void sidewaysPhotoOpensUpright() {
        open();
        action("mnuExample")->trigger();
        QImage upright(60, 90, QImage::Format_RGB32);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 60; ++x)
                upright.setPixel(x, y, qRgb(x * 4, y * 2, x < 30 && y < 30 ? 255 : 0));
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(upright.transformed(QTransform().rotate(-90)).save(&buffer, "JPEG", 100));
        // One EXIF entry, big-endian: Orientation, SHORT, 1 value, 6 (turn a quarter clockwise).
        file.insert(2, QByteArray("\xFF\xE1\x00\x22"
                                  "Exif\0\0MM\x00\x2A\x00\x00\x00\x08\x00\x01"
                                  "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00",
                                  36));
        const QString path = programDir->filePath(QStringLiteral("sideways.jpg"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();

        desktop->filesToChoose.enqueue(path);
        action("mnuGameOpen")->trigger();
        QCOMPARE(window->windowTitle(), QStringLiteral("sideways.jpg - Pictile"));
        QCOMPARE(view()->picture().size(), QSize(60, 90));
        QCOMPARE(window->picture().size(), QSize(60, 90));
        QCOMPARE(example->size(), QSize(60, 90));
        QCOMPARE(clientArea(), QSize(60, 109));
        // The marked corner is at the top left everywhere.
        QVERIFY(qBlue(view()->picture().pixel(5, 5)) > 200);
        QVERIFY(qBlue(shownExample().pixel(5, 5)) > 200);
        QVERIFY(qBlue(view()->picture().pixel(50, 5)) < 50);

        action("mnuGameStart")->trigger();
        QCOMPARE(child<QLabel>("Label1")->text(),
                 QStringLiteral("partsW : 20\npartsH : 30\nfullW : 60\nfullH : 90\nkazu : 3\nkazu2 : 9\n"
                                "imgMain->Width : 60\nimgMain->Height : 90\nimgBack->Width : 60\n"
                                "imgBack->Height : 90\nbmp->Width : 60\nbmp->Height : 90\n"
                                "imgMain->Picture->Width : 60\nimgMain->Picture->Height : 90"));
    }

    void readoutAtGameStart() {
        open();
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("Debug Window."));
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(child<QLabel>("Label1")->text(),
                 QStringLiteral("partsW : 133\npartsH : 100\nfullW : 399\nfullH : 300\nkazu : 3\nkazu2 : 9\n"
                                "imgMain->Width : 399\nimgMain->Height : 300\nimgBack->Width : 161\n"
                                "imgBack->Height : 65\nbmp->Width : 0\nbmp->Height : 0\n"
                                "imgMain->Picture->Width : 400\nimgMain->Picture->Height : 300"));
        QCOMPARE(label2(), QStringLiteral("Label2"));

        // After an Open the lines follow the new picture.
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("p.bmp"), QSize(211, 95), "BMP"));
        action("mnuGameOpen")->trigger();
        action("mnuGameD20")->trigger();
        action("mnuGameStart")->trigger();
        QCOMPARE(child<QLabel>("Label1")->text(),
                 QStringLiteral("partsW : 10\npartsH : 4\nfullW : 200\nfullH : 80\nkazu : 20\nkazu2 : 400\n"
                                "imgMain->Width : 200\nimgMain->Height : 80\nimgBack->Width : 211\n"
                                "imgBack->Height : 95\nbmp->Width : 211\nbmp->Height : 95\n"
                                "imgMain->Picture->Width : 211\nimgMain->Picture->Height : 95"));
    }

    void hiddenDebugButtonWritesTheReadout() {
        open();
        child<QPushButton>("Button2")->click();
        QVERIFY(child<QLabel>("Label1")->text().startsWith(
            QStringLiteral("partsW : 53\npartsH : 21\nfullW : 0\n")));
        QVERIFY(!child<QLabel>("Label1")->isVisible());
    }

    // F1 asks the desktop to open the read-me beside the program, during a game too, and changes nothing
    // in the game. Whatever the program's folder is called, it travels as one argument.
    void readMeKey() {
        const QString folder = programDir->filePath(QStringLiteral("we ird;$(x) `y` 'q\" & z"));
        QVERIFY(QDir().mkpath(folder));
        desktop->executable = QFile::encodeName(folder + QStringLiteral("/Pictile"));
        open();
        action("mnuGameStart")->trigger();
        press(1, 1);
        const QList<int> before = cells();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_F1);
        QCOMPARE(desktop->shellRequests.size(), 1);
        QCOMPARE(desktop->shellRequests[0].target,
                 QFile::encodeName(folder + QStringLiteral("/Readmej.txt")));
        QCOMPARE(desktop->shellRequests[0].workingDirectory, QFile::encodeName(folder + QStringLiteral("/")));
        QVERIFY(window->isPlaying());
        QVERIFY(!window->isFirstPick());
        QCOMPARE(cells(), before);
        action("mnuHelpIndex")->trigger();
        QCOMPARE(desktop->shellRequests.size(), 2);
    }

    // The About box, looked at while it is up.
    void aboutBox() {
        open();
        QStringList problems;
        int showings = 0;
        auto inspect = [&] {
            auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!about || about->objectName() != QStringLiteral("frmAbout")) {
                problems << QStringLiteral("no About box");
                return;
            }
            ++showings;
            const qsizetype requests = desktop->shellRequests.size();
            auto* version = about->findChild<QLabel*>(QStringLiteral("Label1"));
            auto* link = about->findChild<QLabel*>(QStringLiteral("lblURL"));
            auto* spare = about->findChild<QLabel*>(QStringLiteral("Label4"));
            auto check = [&](bool ok, const QString& what) {
                if (!ok)
                    problems << what;
            };
            check(about->windowTitle() == QStringLiteral("About Pictile"), QStringLiteral("title"));
            check(about->size() == QSize(354, 210), QStringLiteral("size"));
            check(version->text() == QStringLiteral("Pictile Ver 1.03"), QStringLiteral("version"));
            check(version->x() == (354 - version->width()) / 2, QStringLiteral("version centred"));
            check(link->geometry() == QRect(12, 128, 329, 18), QStringLiteral("link place"));
            check(spare->x() == 175 && !spare->isVisible(), QStringLiteral("spare label"));
            check(link->toolTip() == QStringLiteral("GO TO OUR SITE!"), QStringLiteral("hint"));
            check(link->cursor().shape() == Qt::UpArrowCursor, QStringLiteral("cursor"));
            auto colour = [&] { return link->palette().color(QPalette::WindowText); };
            check(colour() == QColor(0, 0, 255), QStringLiteral("blue at first"));

            const QPoint on(20, 9);
            QTest::mousePress(link, Qt::RightButton, {}, on);
            check(colour() == QColor(255, 0, 0), QStringLiteral("red while held"));
            QTest::mouseRelease(link, Qt::RightButton, {}, on);
            check(colour() == QColor(0, 0, 255), QStringLiteral("blue after a right click"));
            QTest::mousePress(link, Qt::LeftButton, {}, on);
            QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(20, 60));
            check(desktop->shellRequests.size() == requests, QStringLiteral("nothing opened yet"));
            check(colour() == QColor(0, 0, 255), QStringLiteral("blue after release outside"));
            QTest::mouseClick(link, Qt::LeftButton, {}, on);
            check(desktop->shellRequests.size() == requests + 1, QStringLiteral("link opened"));
            check(colour() == QColor(0, 0, 255), QStringLiteral("blue after the click"));
            check(about->isVisible(), QStringLiteral("still open after the click"));

            QTest::keyClick(about, Qt::Key_Escape);
            check(about->isVisible(), QStringLiteral("Escape closed it"));
            QTest::keyClick(about, Qt::Key_Return);
            check(!about->isVisible(), QStringLiteral("Enter did not close it"));
            check(about->result() == 1, QStringLiteral("modal result"));
        };
        QTimer::singleShot(0, this, inspect);
        action("mnuVersion")->trigger();
        QCOMPARE(showings, 1);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
        QCOMPARE(desktop->shellRequests[0].target, QByteArray("https://pictile.example.com/"));
        QCOMPARE(desktop->shellRequests[0].workingDirectory,
                 QFile::encodeName(programDir->path() + QStringLiteral("/")));
        // Every showing starts again from the design.
        QTimer::singleShot(0, this, inspect);
        action("mnuVersion")->trigger();
        QCOMPARE(showings, 2);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
        QVERIFY(window->findChildren<QDialog*>().isEmpty());
    }

    // A 100-megapixel photo opens at its full size and a 20 x 20 game plays on it.
    // Fit to Screen: a check-marked item below "&Open...", off at the first start; choosing it toggles it
    // and changes nothing on the screen: not the view, not the window, not a game in progress.
    void fitToScreenItemToggles() {
        open();
        QAction* fit = action("fitToScreenItem");
        QVERIFY(fit);
        const QList<QAction*> items = child<QMenu>("mnuGame")->actions();
        QCOMPARE(items.indexOf(fit), items.indexOf(action("mnuGameOpen")) + 1);
        QVERIFY(fit->isCheckable());
        QVERIFY(!fit->isChecked());
        QVERIFY(!window->fitToScreenOption());

        action("mnuGameStart")->trigger();
        press(0, 1);
        const QImage viewBefore = view()->picture();
        const QSize sizeBefore = window->size();
        fit->trigger();
        QVERIFY(fit->isChecked());
        QVERIFY(window->fitToScreenOption());
        QCOMPARE(view()->picture(), viewBefore);
        QCOMPARE(window->size(), sizeBefore);
        QVERIFY(window->isPlaying());
        QVERIFY(!window->isFirstPick());
        press(2, 2);
        QCOMPARE(window->stepCount(), 1);
        fit->trigger();
        QVERIFY(!fit->isChecked());
        QVERIFY(!window->fitToScreenOption());
        QVERIFY(window->isPlaying());
    }

    // With the option on, a picture whose window would not fit the screen's available area is shrunk, its
    // proportions kept, to the largest size at which the whole window fits; every holder gets only that
    // picture.
    void fitToScreenShrinksALargePicture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("available");
        QTest::newRow("24 MP JPEG") << "photo.jpg" << QByteArray("JPEG") << QSize(6000, 4000)
                                    << QSize(1280, 1024);
        QTest::newRow("JPEG, screen with a panel")
            << "photo.jpg" << QByteArray("JPEG") << QSize(6000, 4000) << QSize(1024, 700);
        QTest::newRow("portrait JPEG")
            << "tall.jpg" << QByteArray("JPEG") << QSize(1200, 3000) << QSize(1280, 1024);
        QTest::newRow("only too wide")
            << "wide.jpg" << QByteArray("JPEG") << QSize(1500, 400) << QSize(1280, 1024);
        QTest::newRow("bitmap") << "photo.bmp" << QByteArray("BMP") << QSize(3000, 2000) << QSize(1280, 1024);
    }
    void fitToScreenShrinksALargePicture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QSize, available);
        desktop->availableScreen = available;
        const QString path = makePicture(name, size, format.constData());
        QVERIFY(!path.isEmpty());
        open();
        action("fitToScreenItem")->trigger();
        action("mnuExample")->trigger();
        desktop->filesToChoose.enqueue(path);
        action("mnuGameOpen")->trigger();
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(window->windowTitle(), name + QStringLiteral(" - Pictile"));
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));

        const QSize fitted = view()->picture().size();
        QVERIFY(fitted.width() < size.width());
        QCOMPARE(view()->size(), fitted);
        QCOMPARE(window->picture().size(), fitted);
        QCOMPARE(child<ImageControl>("imgBack")->picture().size(), fitted);
        QCOMPARE(example->size(), fitted);
        QCOMPARE(shownExample(), window->picture());
        // Proportions kept to within a pixel.
        QVERIFY2(std::abs(double(fitted.height()) - double(fitted.width()) * size.height() / size.width()) <=
                     1.0,
                 qPrintable(QStringLiteral("%1x%2").arg(fitted.width()).arg(fitted.height())));
        // The whole window fits, frame included (the offscreen platform's frame is 2 pixels all round), and
        // is no smaller than it need be: one side takes the whole available area but for a rounding pixel.
        const QSize outer = window->frameGeometry().size();
        QVERIFY2(outer.width() <= available.width() && outer.height() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(outer.width()).arg(outer.height())));
        QVERIFY(outer.width() >= available.width() - 1 || outer.height() >= available.height() - 1);
        // The picture is the photo, reduced: its corners keep the colours of the photo's corners.
        const QImage original = fileImage(path);
        for (const auto& [from, to] : {std::pair{QPoint(0, 0), QPoint(0, 0)},
                                       std::pair{QPoint(size.width() - 1, size.height() - 1),
                                                 QPoint(fitted.width() - 1, fitted.height() - 1)}}) {
            const QRgb a = original.pixel(from), b = window->picture().pixel(to);
            QVERIFY(std::abs(qRed(a) - qRed(b)) < 16 && std::abs(qGreen(a) - qGreen(b)) < 16);
        }
    }

    // A picture that fits is used exactly as decoded, the option on or off; off, a picture larger than the
    // screen still opens at its full size.
    void fitToScreenLeavesWhatFits_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fit");
        QTest::newRow("small JPEG, on") << "small.jpg" << QByteArray("JPEG") << QSize(300, 200) << true;
        QTest::newRow("small bitmap, on") << "small.bmp" << QByteArray("BMP") << QSize(300, 200) << true;
        QTest::newRow("large JPEG, off") << "large.jpg" << QByteArray("JPEG") << QSize(2000, 1500) << false;
        QTest::newRow("large bitmap, off") << "large.bmp" << QByteArray("BMP") << QSize(2000, 1500) << false;
    }
    void fitToScreenLeavesWhatFits() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(bool, fit);
        desktop->availableScreen = QSize(800, 600);
        const QString path = makePicture(name, size, format.constData());
        open();
        if (fit)
            action("fitToScreenItem")->trigger();
        desktop->filesToChoose.enqueue(path);
        action("mnuGameOpen")->trigger();
        QCOMPARE(view()->picture().size(), size);
        QCOMPARE(window->picture(), pictile::pictures::loadPicture(path));
        QCOMPARE(clientArea(), size + QSize(0, 19));
    }

    // Everything refused with the option off is refused the same way with it on, the scaled decoding of a
    // picture larger than the screen included.
    void fitToScreenRefusesWhatIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("truncate");
        QTest::newRow("jpe") << "photo.jpe" << QByteArray("JPEG") << QSize(2000, 1500) << -1;
        QTest::newRow("truncated large jpg") << "cut.jpg" << QByteArray("JPEG") << QSize(2000, 1500) << 20000;
        QTest::newRow("truncated large bmp") << "cut.bmp" << QByteArray("BMP") << QSize(2000, 1500) << 20000;
        QTest::newRow("bitmap named jpg") << "photo.jpg" << QByteArray("BMP") << QSize(2000, 1500) << -1;
    }
    void fitToScreenRefusesWhatIsRefused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(int, truncate);
        const QString path = makePicture(name, size, format.constData(), truncate);
        open();
        action("fitToScreenItem")->trigger();
        action("mnuGameStart")->trigger();
        const QRect geometryBefore = window->geometry();
        const int boxes = int(desktop->boxes.size());
        desktop->filesToChoose.enqueue(path);
        action("mnuGameOpen")->trigger();
        QCOMPARE(desktop->boxes.size(), boxes + 1);
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("Unsupported File."));
        QCOMPARE(desktop->boxes.constLast().caption, QStringLiteral("Error"));
        QCOMPARE(desktop->boxes.constLast().style, 0x30u);
        QCOMPARE(window->picture(), builtinFromFile());
        QCOMPARE(window->geometry(), geometryBefore);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QVERIFY(window->isPlaying());
    }

    // A game on a fitted picture is a game like any other, to its end.
    void gameOnAFittedPicture() {
        desktop->availableScreen = QSize(1024, 768);
        const QString path = makePicture(QStringLiteral("photo.jpg"), QSize(6000, 4000), "JPEG");
        open();
        action("fitToScreenItem")->trigger();
        action("mnuGameD4")->trigger();
        desktop->filesToChoose.enqueue(path);
        action("mnuGameOpen")->trigger();
        const QImage fitted = window->picture();
        QVERIFY(fitted.width() < 1024);
        action("mnuGameStart")->trigger();
        QCOMPARE(window->gameBoard().partsW(), fitted.width() / 4);
        QCOMPARE(window->gameBoard().partsH(), fitted.height() / 4);
        QCOMPARE(view()->picture().copy(0, 0, 1, 1).size(), QSize(1, 1));
        solve(window->gameBoard().kazu2());
        QCOMPARE(desktop->boxes.constLast().caption, QStringLiteral("Complete!"));
        QVERIFY(!window->isPlaying());
        QCOMPARE(view()->picture().copy(0, 0, window->gameBoard().fullW(), window->gameBoard().fullH()),
                 fitted.copy(0, 0, window->gameBoard().fullW(), window->gameBoard().fullH()));
    }

    // The option in the settings file: read like the other keys, and written only by a file that held it or
    // a run that turned it on, after the keys of old.
    void fitToScreenSetting_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<bool>("checkedAtStart");
        QTest::addColumn<QByteArray>("after");
        const QByteArray plain = "[General]\r\nSound=1\r\nVoice=0\r\nDifficulty=3\r\n";
        QTest::newRow("no file, never on") << QByteArray("<missing>") << 0 << false << plain;
        QTest::newRow("no file, turned on")
            << QByteArray("<missing>") << 1 << false << plain + "FitToScreen=1\r\n";
        QTest::newRow("no key, never on: bytes kept")
            << QByteArray("; mine\n[general]\nvoice = 0\nDifficulty=3\nSound=1\n\n[x]\ny=1\n") << 0 << false
            << QByteArray("; mine\n[general]\nvoice=0\r\nDifficulty=3\r\nSound=1\r\n\n[x]\ny=1\n");
        QTest::newRow("no key, on and off again") << plain << 2 << false << plain + "FitToScreen=0\r\n";
        QTest::newRow("stored on") << plain + "FitToScreen=1\r\n" << 0 << true << plain + "FitToScreen=1\r\n";
        QTest::newRow("stored on, turned off") << plain + "FitToScreen=1\r\n"
                                               << 1 << true << plain + "FitToScreen=0\r\n";
        QTest::newRow("stored off, kept in place")
            << QByteArray("[General]\r\nFitToScreen=0\r\nSound=1\r\n") << 0 << false
            << QByteArray("[General]\r\nFitToScreen=0\r\nSound=1\r\n"
                          "Voice=0\r\nDifficulty=3\r\n");
        QTest::newRow("other case, hex") << plain + "fittoscreen=0x1\r\n"
                                         << 0 << true << plain + "fittoscreen=1\r\n";
        QTest::newRow("unreadable is off") << plain + "FitToScreen=yes\r\n"
                                           << 0 << false << plain + "FitToScreen=0\r\n";
        QTest::newRow("empty is off") << plain + "FitToScreen=\r\n"
                                      << 0 << false << plain + "FitToScreen=0\r\n";
    }
    void fitToScreenSetting() {
        QFETCH(QByteArray, before);
        QFETCH(int, toggles);
        QFETCH(bool, checkedAtStart);
        QFETCH(QByteArray, after);
        if (before != "<missing>")
            writeSettings(before);
        open();
        QCOMPARE(action("fitToScreenItem")->isChecked(), checkedAtStart);
        QCOMPARE(window->fitToScreenOption(), checkedAtStart);
        for (int i = 0; i < toggles; ++i)
            action("fitToScreenItem")->trigger();
        closeProgram();
        QCOMPARE(readSettings(), after);
        QVERIFY(desktop->boxes.isEmpty());
        // What was written comes back at the next start.
        open();
        QCOMPARE(action("fitToScreenItem")->isChecked(), checkedAtStart != (toggles % 2 == 1));
    }

    void hundredMegapixelPhoto() {
        open();
        QImage photo(12000, 8400, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb(x / 47, y / 33, (x / 600 + y / 420) * 9);
        }
        const QString path = programDir->filePath(QStringLiteral("huge.jpg"));
        QVERIFY(photo.save(path, "JPEG", 90));
        desktop->filesToChoose.enqueue(path);
        action("mnuGameOpen")->trigger();
        QCOMPARE(window->windowTitle(), QStringLiteral("huge.jpg - Pictile"));
        QCOMPARE(view()->picture().size(), QSize(12000, 8400));
        action("mnuGameD20")->trigger();
        action("mnuGameStart")->trigger();
        QCOMPARE(window->gameBoard().partsW(), 600);
        QCOMPARE(window->gameBoard().partsH(), 420);
        QCOMPARE(view()->size(), QSize(12000, 8400));
        const QList<int> before = cells();
        press(0, 0);
        press(19, 19);
        QCOMPARE(window->stepCount(), 1);
        QCOMPARE(cells()[0], before[399]);
        QCOMPARE(cells()[399], before[0]);
        // The piece now at the top-left corner is the one that came from the bottom-right cell.
        const int p = cells()[0];
        QCOMPARE(view()->picture().pixel(300, 210),
                 window->picture().pixel(p % 20 * 600 + 300, p / 20 * 420 + 210));
    }

    // While a message box, the file dialog or the About box is up, the main window takes no input and runs
    // no command: keys at the board, a key that reached a hidden menu (the Open item's letter, typed before
    // the box came up), an item's shortcut, a command set off anyhow, a press on the board, Escape. None of
    // it waits behind the box either: once it has gone, nothing more happens.
    void noInputWhileAModalWindowIsUp_data() {
        QTest::addColumn<QString>("modal");
        QTest::newRow("message box") << QStringLiteral("message box");
        QTest::newRow("file dialog") << QStringLiteral("file dialog");
        QTest::newRow("About box") << QStringLiteral("About box");
    }
    void noInputWhileAModalWindowIsUp() {
        QFETCH(QString, modal);
        open();
        action("mnuGameStart")->trigger();
        cursorTo(1, 1);
        const QImage before = view()->picture();
        const qsizetype boxes = desktop->boxes.size();
        int pokes = 0;
        auto poke = [&] {
            ++pokes;
            QVERIFY(desktop->modalWindowUp());
            for (Qt::Key code : {Qt::Key_Space, Qt::Key_Right, Qt::Key_Return, Qt::Key_Escape})
                QTest::keyClick(view(), code);
            auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuGame"));
            QVERIFY(menu && !menu->isVisible());
            QTest::keyClick(menu, Qt::Key_O);
            QShortcutEvent readMe(action("mnuHelpIndex")->shortcut(), 0);
            QApplication::sendEvent(action("mnuHelpIndex"), &readMe);
            for (const char* item : {"mnuGameStart", "mnuGameOpen", "mnuGameD5", "popCorrect"})
                action(item)->trigger();
            QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
        };
        if (modal == QStringLiteral("message box")) {
            desktop->onBox = [&](const ScriptedDesktop::Box&) {
                desktop->onBox = nullptr;
                poke();
            };
            desktop->answers << pictile::platform::IdNo;
            action("mnuGameStart")->trigger();
        } else if (modal == QStringLiteral("file dialog")) {
            desktop->onDialog = [&] {
                desktop->onDialog = nullptr;
                poke();
            };
            action("mnuGameOpen")->trigger();
        } else {
            QTimer::singleShot(0, this, [&] {
                poke();
                if (QWidget* about = QApplication::activeModalWidget())
                    about->close();
            });
            action("mnuVersion")->trigger();
        }
        QCOMPARE(pokes, 1);
        QVERIFY(!desktop->modalWindowUp());
        QTest::qWait(20);
        QCOMPARE(desktop->boxes.size(), boxes + (modal == QStringLiteral("message box") ? 1 : 0));
        QCOMPARE(desktop->dialogs.size(), modal == QStringLiteral("file dialog") ? 1 : 0);
        QCOMPARE(desktop->shellRequests.size(), 0);
        QCOMPARE(desktop->sounds.size(), 0);
        QVERIFY(window->isVisible());
        QVERIFY(window->isPlaying());
        QVERIFY(window->isFirstPick());
        QCOMPARE(window->gameBoard().kazu(), 3);
        QCOMPARE(window->assistanceMode(), 0);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(1, 1)));
        QCOMPARE(view()->picture(), before);
        QVERIFY(window->findChildren<QDialog*>().isEmpty());

        // The window is itself again.
        key(Qt::Key_Space);
        QVERIFY(!window->isFirstPick());
        QCOMPARE(desktop->sounds.size(), 1);
    }

    // Nothing the player never sees is an object for a screen reader: the diagnostics readout's labels and
    // buttons are out of the tree and out of the keyboard's way; a menu item that never appears reports
    // itself invisible and disabled, with nothing below it. What does appear keeps Qt's own interfaces.
    void nothingHiddenWithinReach() {
        open();
        QStringList reached;
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* iface, int depth) {
            if (!iface || depth > 12)
                return;
            if (QObject* object = iface->object())
                reached << object->objectName();
            for (int i = 0; i < iface->childCount(); ++i)
                walk(iface->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(window.get()), 0);
        for (const char* name : {"Label1", "Label2", "Label3", "Button1", "Button2", "imgBack"}) {
            QVERIFY2(!reached.contains(QLatin1String(name)), name);
            QCOMPARE(child<QWidget>(name)->focusPolicy(), Qt::NoFocus);
        }
        for (const char* name : {"imgMain", "mnuGame", "mnuHelp", "mnuGameStart", "mnuVersion", "popCorrect"})
            QVERIFY2(reached.contains(QLatin1String(name)) ||
                         QLatin1String(name) == QLatin1String("popCorrect"),
                     name);
        QVERIFY(!reached.contains(QStringLiteral("mnuAlbumAdd")));
        QVERIFY(!reached.contains(QStringLiteral("menuHelpLanguageEnglish")));

        for (QAction* item :
             {action("mnuGameOptionMidi"), action("mnuGameLoadState"), action("mnuGameSaveState"),
              action("N5"), action("N1"), action("mnuAlbumAdd"), action("mnuBookmarksEdit"), action("N2"),
              action("mnuAlbumItems"), action("menuHelpLanguageEnglish"), action("menuHelpLanguageJapanese"),
              child<QMenu>("mnuBookmarks")->menuAction(), child<QMenu>("menuHelpLanguage")->menuAction()}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
            QVERIFY2(iface, qPrintable(item->objectName()));
            QVERIFY2(iface->state().invisible, qPrintable(item->objectName()));
            QVERIFY2(iface->state().disabled, qPrintable(item->objectName()));
            QVERIFY2(!iface->state().focusable, qPrintable(item->objectName()));
            QCOMPARE(iface->childCount(), 0);
            QVERIFY(!iface->actionInterface());
        }
        // The hidden items still do what they do when triggered.
        action("menuHelpLanguageJapanese")->trigger();
        QVERIFY(action("menuHelpLanguageJapanese")->isChecked());
        // Items that appear are Qt's menu items, enabled.
        for (QAction* item : {action("mnuGameStart"), action("mnuVersion"), action("popCorrect"),
                              child<QMenu>("mnuGame")->menuAction()}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
            QVERIFY2(!iface || !iface->state().disabled, qPrintable(item->objectName()));
        }
    }

    void escapeClosesButNotWhileMinimised() {
        open();
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        window->showMinimized();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 0);
        window->showNormal();
        QTest::keyClick(view(), Qt::Key_A);
        QCOMPARE(closed.size(), 0);
        QTest::keyClick(view(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!window->isVisible());
    }

    // Escape first closes a menu, then leaves the menu bar, and only then, back on the window, ends the run.
    void escapeLeavesTheMenusFirst() {
        open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        QTest::keyClick(window.get(), Qt::Key_G, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(QApplication::focusWidget(), window->menuBar());
        QTest::keyClick(window->menuBar(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 0);
        QVERIFY(!window->menuBar()->activeAction());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
    }

    void exitAndCloseBoxClose() {
        open();
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        action("mnuGameExit")->trigger();
        QCOMPARE(closed.size(), 1);
        open();
        QSignalSpy closedAgain(window.get(), &TfrmMain::closed);
        window->close();
        QCOMPARE(closedAgain.size(), 1);
        QVERIFY(desktop->boxes.isEmpty());
    }

    void hiddenLanguageItemsCheckThemselves() {
        open();
        action("menuHelpLanguageJapanese")->trigger();
        QVERIFY(action("menuHelpLanguageJapanese")->isChecked());
        QVERIFY(!action("menuHelpLanguageEnglish")->isChecked());
        action("menuHelpLanguageEnglish")->trigger();
        QVERIFY(action("menuHelpLanguageEnglish")->isChecked());
        QVERIFY(!action("menuHelpLanguageJapanese")->isChecked());
    }

    // An error inside a handler is shown with the general error report; the rest of that handler is
    // skipped and the program goes on.
    void errorInsideStartUpIsReported() {
        desktop->clockFails = true;
        const auto back = insideProgramDir();
        open();
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].text, QStringLiteral("The clock failed."));
        QCOMPARE(desktop->boxes[0].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[0].style, 0x10u);
        QVERIFY(window->statusText().isEmpty());
        // The window still works.
        action("mnuAssistanceIncorrect")->trigger();
        QCOMPARE(window->assistanceMode(), 2);
    }

    // The status bar's texts fit the 19-pixel bar of a window on the built-in picture, in the font the
    // build installs.
    void statusTextsFit() {
        open();
        auto* bar = window->statusBar();
        QCOMPARE(bar->height(), 19);
        auto fits = [&] {
            const QFontMetrics metrics(bar->font());
            const QString text = window->statusText();
            return metrics.height() <= bar->height() && metrics.horizontalAdvance(text) + 12 <= bar->width();
        };
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));
        QVERIFY(fits());
        action("mnuGameStart")->trigger();
        QCOMPARE(window->statusText(), QStringLiteral("Ready"));
        QVERIFY(fits());
    }

    // A start-up cut short before the settings were read still leaves a board size to play with: the
    // first press starts a 3 x 3 game, and it plays to its end.
    void playsAfterAFailedStartUp() {
        desktop->clockFails = true;
        const auto back = insideProgramDir();
        open();
        QCOMPARE(desktop->boxes.size(), 1);
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(window->isPlaying());
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("3 x 3 Game\n Start!"));
        QCOMPARE(window->gameBoard().partsW(), 133);
        solve(12);
        QVERIFY(!window->isPlaying());
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("Complete!\nSteps : 12\n"));
        QCOMPARE(shown(), builtinFromFile().copy(0, 0, 399, 300));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_fmain.moc"
