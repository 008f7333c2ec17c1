// The board's keys in the main window: the keyboard cursor, the presses, held keys, the context menu's
// keys and the example window's, each against what the mouse does.

#include "KeyScript.h"
#include "MainWindowFixture.h"
#include "PaintSpy.h"
#include "ScriptedDesktop.h"
#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/ImageControl.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <tuple>

using pictile::testing::PaintSpy;

class TestMainWindowKeys : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Every key in every state of a game, beside a second window played with the mouse: a movement key
    // moves the cursor and changes nothing else; Space, Return and Enter do what a left press on the
    // cursor's cell does there, to the pixel of the view's bitmap, the boxes, the cues and the label.
    void keysInEachGameState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("code");
        const QList<QPair<const char*, Qt::Key>> keys{
            {"Left", Qt::Key_Left},   {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},
            {"Down", Qt::Key_Down},   {"Home", Qt::Key_Home},     {"End", Qt::Key_End},
            {"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}};
        for (const char* state : {"idle", "first pick", "second pick", "completing swap"})
            for (const auto& [name, code] : keys)
                QTest::addRow("%s, %s", state, name) << QString::fromLatin1(state) << int(code);
    }
    void keysInEachGameState() {
        QFETCH(QString, state);
        QFETCH(int, code);
        open();
        MouseTwin mouse;
        QVERIFY(QTest::qWaitForWindowExposed(mouse.window.get()));
        TfrmMain& twin = *mouse.window;
        ScriptedDesktop& twinDesktop = mouse.desktop;
        ImageControl* twinView = mouse.view;
        auto twinPress = [&](QPoint cell) {
            const auto& b = twin.gameBoard();
            QTest::mouseClick(
                twinView, Qt::LeftButton, {},
                QPoint(cell.x() * b.partsW() + b.partsW() / 2, cell.y() * b.partsH() + b.partsH() / 2));
        };
        auto bothPress = [&](QPoint cell) {
            press(cell.y(), cell.x());
            twinPress(cell);
        };

        QPoint target(1, 1); // column, row
        if (state != QStringLiteral("idle")) {
            action("mnuGameStart")->trigger();
            twin.findChild<QAction*>(QStringLiteral("mnuGameStart"))->trigger();
            // Seeded with 1, the deal is 4 2 1 / 7 0 5 / 6 3 8.
            QCOMPARE(cells(), (QList<int>{4, 2, 1, 7, 0, 5, 6, 3, 8}));
        }
        if (state == QStringLiteral("second pick"))
            bothPress(QPoint(2, 0));
        if (state == QStringLiteral("completing swap")) {
            // Three swaps put this deal right; the last swaps cells 3 and 7.
            for (const auto& [a, b] : {qMakePair(0, 4), qMakePair(1, 2)}) {
                bothPress(QPoint(a % 3, a / 3));
                bothPress(QPoint(b % 3, b / 3));
            }
            bothPress(QPoint(0, 1));
            target = QPoint(1, 2);
        }
        cursorTo(target.y(), target.x());
        QCOMPARE(view()->picture(), twinView->picture());

        key(Qt::Key(code));
        const bool pressKey = code == Qt::Key_Space || code == Qt::Key_Return || code == Qt::Key_Enter;
        if (pressKey)
            twinPress(target);

        QCOMPARE(view()->picture(), twinView->picture());
        QCOMPARE(desktop->boxes.size(), twinDesktop.boxes.size());
        for (qsizetype i = 0; i < desktop->boxes.size(); ++i) {
            QCOMPARE(desktop->boxes[i].text, twinDesktop.boxes[i].text);
            QCOMPARE(desktop->boxes[i].caption, twinDesktop.boxes[i].caption);
            QCOMPARE(desktop->boxes[i].style, twinDesktop.boxes[i].style);
        }
        QCOMPARE(desktop->sounds, twinDesktop.sounds);
        QCOMPARE(label2(), twin.findChild<QLabel*>(QStringLiteral("Label2"))->text());
        QCOMPARE(window->isPlaying(), twin.isPlaying());
        QCOMPARE(window->isFirstPick(), twin.isFirstPick());
        QCOMPARE(window->stepCount(), twin.stepCount());
        QCOMPARE(window->selection(), twin.selection());
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(window->gameBoard().at(r, c), twin.gameBoard().at(r, c));
        if (state == QStringLiteral("completing swap") && pressKey) {
            QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("Complete!\nSteps : 3\n"));
            QVERIFY(!window->isPlaying());
        }

        std::optional<QPoint> expected = target;
        switch (code) {
        case Qt::Key_Left:
            expected->rx() -= 1;
            break;
        case Qt::Key_Right:
            expected->rx() += 1;
            break;
        case Qt::Key_Up:
            expected->ry() -= 1;
            break;
        case Qt::Key_Down:
            expected->ry() += 1;
            break;
        case Qt::Key_Home:
            expected->setX(0);
            break;
        case Qt::Key_End:
            expected->setX(2);
            break;
        default:
            // A press that starts a game or ends one changes the grid: the cursor goes.
            if (state == QStringLiteral("idle") || state == QStringLiteral("completing swap"))
                expected.reset();
        }
        if (expected)
            *expected = QPoint(std::clamp(expected->x(), 0, 2), std::clamp(expected->y(), 0, 2));
        QCOMPARE(window->keyCursorCell(), expected);
        if (expected)
            ringOnScreen(*expected);
        else
            QCOMPARE(shown(), twinView->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // A whole game from the keyboard beside the same game played with the mouse, with frames on: after
    // every key the two views hold the same pixels, and the completion box counts the same steps.
    void wholeGameFromTheKeyboard() {
        open();
        MouseTwin mouse;
        QVERIFY(QTest::qWaitForWindowExposed(mouse.window.get()));
        TfrmMain& twin = *mouse.window;
        ScriptedDesktop& twinDesktop = mouse.desktop;
        ImageControl* twinView = mouse.view;
        action("mnuAssistanceCorrect")->trigger();
        twin.findChild<QAction*>(QStringLiteral("mnuAssistanceCorrect"))->trigger();
        key(Qt::Key_Space);
        QTest::mouseClick(twinView, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(view()->picture(), twinView->picture());
        // Seeded with 1 the deal is 4 2 1 / 7 0 5 / 6 3 8; three swaps put it right.
        const QList<int> order{0, 4, 1, 2, 3, 7};
        for (int cell : order) {
            cursorTo(cell / 3, cell % 3);
            QCOMPARE(view()->picture(), twinView->picture());
            key(Qt::Key_Return);
            const auto& b = twin.gameBoard();
            QTest::mouseClick(twinView, Qt::LeftButton, {},
                              QPoint(cell % 3 * b.partsW() + 5, cell / 3 * b.partsH() + 5));
            QCOMPARE(view()->picture(), twinView->picture());
        }
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("Complete!\nSteps : 3\n"));
        QCOMPARE(twinDesktop.boxes.constLast().text, QStringLiteral("Complete!\nSteps : 3\n"));
        QVERIFY(!window->isPlaying());
        QCOMPARE(shown(), builtinFromFile().copy(0, 0, 399, 300));
    }

    // The cursor walks cell by cell and stops at the board's edges; Home and End go to the ends of its
    // row. Each key repaints the cell left and the cell reached, and a key at an edge repaints nothing.
    void cursorMovesAndRepaints_data() {
        QTest::addColumn<QPoint>("from"); // column, row of a 4 x 4 board
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("left") << QPoint(2, 1) << int(Qt::Key_Left) << QPoint(1, 1);
        QTest::newRow("right") << QPoint(2, 1) << int(Qt::Key_Right) << QPoint(3, 1);
        QTest::newRow("up") << QPoint(2, 1) << int(Qt::Key_Up) << QPoint(2, 0);
        QTest::newRow("down") << QPoint(2, 1) << int(Qt::Key_Down) << QPoint(2, 2);
        QTest::newRow("home") << QPoint(2, 3) << int(Qt::Key_Home) << QPoint(0, 3);
        QTest::newRow("end") << QPoint(1, 2) << int(Qt::Key_End) << QPoint(3, 2);
        QTest::newRow("left edge") << QPoint(0, 2) << int(Qt::Key_Left) << QPoint(0, 2);
        QTest::newRow("right edge") << QPoint(3, 2) << int(Qt::Key_Right) << QPoint(3, 2);
        QTest::newRow("top edge") << QPoint(1, 0) << int(Qt::Key_Up) << QPoint(1, 0);
        QTest::newRow("bottom edge") << QPoint(1, 3) << int(Qt::Key_Down) << QPoint(1, 3);
        QTest::newRow("home at the first cell") << QPoint(0, 1) << int(Qt::Key_Home) << QPoint(0, 1);
        QTest::newRow("end at the last cell") << QPoint(3, 1) << int(Qt::Key_End) << QPoint(3, 1);
        QTest::newRow("no wrap at the corner") << QPoint(3, 3) << int(Qt::Key_Right) << QPoint(3, 3);
    }
    void cursorMovesAndRepaints() {
        QFETCH(QPoint, from);
        QFETCH(int, code);
        QFETCH(QPoint, to);
        open();
        action("mnuGameD4")->trigger();
        action("mnuGameStart")->trigger();
        cursorTo(from.y(), from.x());
        QCoreApplication::processEvents();
        PaintSpy spy(view());
        key(Qt::Key(code));
        QCoreApplication::processEvents();
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(to));
        QCOMPARE(view()->keyCursor(), QRect(to.x() * 100, to.y() * 75, 100, 75));
        QCOMPARE(spy.painted, from == to ? QRegion() : QRegion(cursorCell(from)) + QRegion(cursorCell(to)));
    }

    // The keypad's keys with Num Lock off arrive as the arrows, Home, End and Enter, marked as the
    // keypad's: they move and press the cursor as the main keys do.
    void keypadKeys_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("to"); // column, row of a 4 x 4 board, from column 2, row 1
        QTest::addColumn<bool>("picks");
        QTest::newRow("left") << int(Qt::Key_Left) << QPoint(1, 1) << false;
        QTest::newRow("right") << int(Qt::Key_Right) << QPoint(3, 1) << false;
        QTest::newRow("up") << int(Qt::Key_Up) << QPoint(2, 0) << false;
        QTest::newRow("down") << int(Qt::Key_Down) << QPoint(2, 2) << false;
        QTest::newRow("home") << int(Qt::Key_Home) << QPoint(0, 1) << false;
        QTest::newRow("end") << int(Qt::Key_End) << QPoint(3, 1) << false;
        QTest::newRow("enter") << int(Qt::Key_Enter) << QPoint(2, 1) << true;
    }
    void keypadKeys() {
        QFETCH(int, code);
        QFETCH(QPoint, to);
        QFETCH(bool, picks);
        open();
        action("mnuGameD4")->trigger();
        action("mnuGameStart")->trigger();
        cursorTo(1, 2);
        key(Qt::Key(code), Qt::KeypadModifier);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(to));
        QCOMPARE(!window->isFirstPick(), picks);
        if (picks)
            QCOMPARE(window->selection(), QPoint(2, 1));
    }

    // A key held down, its repeats coming as fast as the keyboard sends them: the cursor runs to the edge
    // and stays there, each repeat repainting two cells until then and nothing after; a held Space
    // presses once.
    void heldKeys() {
        open();
        action("mnuGameD20")->trigger();
        action("mnuGameStart")->trigger();
        cursorTo(5, 0);
        QCoreApplication::processEvents();
        auto repeat = [&](Qt::Key code) {
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(view(), &press);
        };
        PaintSpy spy(view());
        for (int i = 0; i < 50; ++i) {
            const QPoint before = *window->keyCursorCell();
            spy.painted = QRegion();
            repeat(Qt::Key_Right);
            QCoreApplication::processEvents();
            const QPoint after = *window->keyCursorCell();
            QCOMPARE(after, QPoint(std::min(19, i + 1), 5));
            QCOMPARE(spy.painted,
                     before == after ? QRegion() : QRegion(cursorCell(before)) + QRegion(cursorCell(after)));
        }
        key(Qt::Key_Space);
        QVERIFY(!window->isFirstPick());
        const int sounds = int(desktop->sounds.size());
        for (int i = 0; i < 10; ++i)
            repeat(Qt::Key_Space);
        QVERIFY(!window->isFirstPick());
        QCOMPARE(window->stepCount(), 0);
        QCOMPARE(desktop->sounds.size(), sounds);
    }

    // A key held down as the X server repeats it: a release and a press of one time stamp each time, seldom
    // marked as a repeat, or presses with no release between them (p a press, r a release, capitals marked
    // as repeats, a number the time stamp; "box:" sends to another window, as to a box in front; x a modal
    // window blocks the main window, d the program loses the keyboard). However the repeats come, one
    // physical press of Space, Return or Enter is one press of the board; keys let go and pressed again are
    // presses, even a millisecond apart.
    void heldPressKeys_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("presses");
        QTest::newRow("pressed twice") << int(Qt::Key_Space) << "p100 r150 p400 r450" << 2;
        QTest::newRow("pressed again a millisecond after")
            << int(Qt::Key_Space) << "p100 r150 p151 r200" << 2;
        QTest::newRow("held, repeats unmarked")
            << int(Qt::Key_Space) << "p100 r760 p760 r800 p800 r840 p840 r900" << 1;
        QTest::newRow("held, repeats marked") << int(Qt::Key_Space) << "p100 R760 P760 R800 P800 r900" << 1;
        QTest::newRow("held, repeats partly marked")
            << int(Qt::Key_Space) << "p100 r760 p760 R800 P800 r840 p840 r900" << 1;
        QTest::newRow("held, presses without releases")
            << int(Qt::Key_Space) << "p100 p760 p800 p840 r900" << 1;
        QTest::newRow("Return held, repeats unmarked")
            << int(Qt::Key_Return) << "p100 r760 p760 r800 p800 r900" << 1;
        QTest::newRow("Enter held, presses without releases")
            << int(Qt::Key_Enter) << "p100 p760 p800 r900" << 1;
        QTest::newRow("the press that answered a box, its repeats here")
            << int(Qt::Key_Return) << "box:p100 r760 p760 r800 p800 r900" << 0;
        QTest::newRow("the press that answered a box, repeats without releases")
            << int(Qt::Key_Return) << "box:p100 p760 p800 r900" << 0;
        QTest::newRow("the press that answered a box, then a press here")
            << int(Qt::Key_Return) << "box:p100 box:r760 box:p760 r800 p800 r900 p1500 r1550" << 1;
        QTest::newRow("a release lost behind a modal window")
            << int(Qt::Key_Space) << "p100 x p400 r450" << 2;
        QTest::newRow("a release lost to another program") << int(Qt::Key_Space) << "p100 d p400 r450" << 2;
        // The example window hands the board's keys on: held there, a key presses once too.
        QTest::newRow("held in the example window, repeats unmarked")
            << int(Qt::Key_Space) << "ex:p100 ex:r760 ex:p760 ex:r800 ex:p800 ex:r900" << 1;
        QTest::newRow("held in the example window, presses without releases")
            << int(Qt::Key_Return) << "ex:p100 ex:p760 ex:p800 ex:r900" << 1;
        QTest::newRow("pressed twice in the example window")
            << int(Qt::Key_Space) << "ex:p100 ex:r150 ex:p400 ex:r450" << 2;
    }
    void heldPressKeys() {
        QFETCH(int, code);
        QFETCH(QString, script);
        QFETCH(int, presses);
        open();
        action("mnuGameD4")->trigger();
        action("mnuGameStart")->trigger();
        cursorTo(1, 1);
        if (script.contains(QStringLiteral("ex:"))) {
            action("mnuExample")->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(example.get()));
        }
        QPushButton box(QStringLiteral("OK"));
        const qsizetype sounds = desktop->sounds.size();
        for (QString step : script.split(u' ')) {
            QObject* to = view();
            if (step.startsWith(QStringLiteral("box:"))) {
                to = &box;
                step = step.mid(4);
            } else if (step.startsWith(QStringLiteral("ex:"))) {
                to = example.get();
                step = step.mid(3);
            }
            playKeyStep(step, to, window.get(), code, QString());
        }
        // Each press of the board on the cursor's cell sounds the click: a pick, then a swap with itself.
        QCOMPARE(desktop->sounds.size() - sounds, presses);
        QCOMPARE(window->isFirstPick(), presses % 2 == 0);
        QCOMPARE(window->stepCount(), presses / 2);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(1, 1)));
    }

    // When the cursor comes and goes, and where it comes back.
    void cursorAppearsAndDisappears() {
        open();
        const QImage builtin = builtinFromFile();
        QVERIFY(!window->keyCursorCell());
        QCOMPARE(view()->keyCursor(), QRect());
        // Before any game the grid is the difficulty over the picture; the first arrow only shows it.
        key(Qt::Key_Down);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));
        QCOMPARE(view()->keyCursor(), QRect(0, 0, 133, 100));
        QCOMPARE(view()->picture(), builtin);
        ringOnScreen(QPoint(0, 0));
        key(Qt::Key_End);
        key(Qt::Key_Down);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(2, 1)));

        // A start changes the grid: the cursor goes, and comes back where it was.
        key(Qt::Key_Space);
        QVERIFY(window->isPlaying());
        QVERIFY(!window->keyCursorCell());
        QCOMPARE(shown(), view()->picture().copy(0, 0, 399, 300));
        key(Qt::Key_Left);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(2, 1)));

        // A mouse press on the view takes it away; it comes back on the picked cell.
        press(0, 1);
        QVERIFY(!window->keyCursorCell());
        QCOMPARE(window->selection(), QPoint(1, 0));
        key(Qt::Key_Up);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(1, 0)));
        // The assistance command redraws but keeps the grid, and the cursor.
        action("popIncorrect")->trigger();
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(1, 0)));
        key(Qt::Key_Left);
        key(Qt::Key_Return);
        QCOMPARE(window->stepCount(), 1);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));

        // A mouse press while the cursor is hidden, then Space: the key shows the cursor and presses nothing.
        press(2, 2);
        QVERIFY(!window->keyCursorCell());
        key(Qt::Key_Space);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(2, 2)));
        QVERIFY(!window->isFirstPick());
        QCOMPARE(window->stepCount(), 1);

        // A change of difficulty changes the grid, and the cursor comes back on the new one.
        key(Qt::Key_Right); // at the edge already
        action("mnuGameD5")->trigger();
        QVERIFY(!window->isPlaying());
        QVERIFY(!window->keyCursorCell());
        key(Qt::Key_Down);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(2, 2)));
        QCOMPARE(view()->keyCursor(), QRect(160, 120, 80, 60));
        action("mnuGameD3")->trigger();
        key(Qt::Key_End);
        key(Qt::Key_End);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(2, 2)));
        action("mnuGameD20")->trigger();
        key(Qt::Key_End);
        key(Qt::Key_End);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(19, 2)));
        action("mnuGameD4")->trigger();
        key(Qt::Key_Down);
        // Off the smaller grid: the top-left cell.
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));

        // An opened picture changes the grid too; the cursor's cells are that picture's.
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("wide.bmp"), QSize(203, 151), "BMP"));
        action("mnuGameOpen")->trigger();
        QVERIFY(!window->keyCursorCell());
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        QCOMPARE(view()->keyCursor(), QRect(0, 37, 50, 37));
        // A picture smaller than the grid has no cells to show a cursor on.
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("tiny.bmp"), QSize(3, 2), "BMP"));
        action("mnuGameOpen")->trigger();
        key(Qt::Key_Down);
        QVERIFY(!window->keyCursorCell());
        QCOMPARE(view()->keyCursor(), QRect());
    }

    // The ring over both kinds of frame: it leaves a cell's outer two pixels, where the assistance frame
    // and the selection frame lie, to them.
    void ringLeavesTheFramesVisible() {
        open();
        action("mnuAssistanceIncorrect")->trigger();
        action("mnuGameStart")->trigger();
        press(0, 0);
        const QImage framed = view()->picture();
        cursorTo(0, 0);
        QCOMPARE(view()->picture(), framed);
        ringOnScreen(QPoint(0, 0));
        const QRect cell = cursorCell(QPoint(0, 0));
        const QRegion outer = QRegion(cell) - QRegion(cell.adjusted(2, 2, -2, -2));
        QVERIFY(!ImageControl::keyCursorRing(cell).intersects(outer));
    }

    // The Menu key and Shift+F10 do what a right press on the view does: during a game they open the
    // Assistance context menu, at the middle of the cursor's cell, else of the board, and change nothing
    // else; outside a game they start one, with no menu. F10 alone and the Menu key with Ctrl are nothing.
    void contextMenuKeys_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("opens");
        for (const auto& [name, code, modifiers] :
             {std::tuple{"Menu", int(Qt::Key_Menu), int(Qt::NoModifier)},
              std::tuple{"Shift+F10", int(Qt::Key_F10), int(Qt::ShiftModifier)}}) {
            for (const char* state : {"idle", "game, cursor", "game, no cursor", "game, picked"})
                QTest::addRow("%s, %s", name, state)
                    << code << modifiers << QString::fromLatin1(state) << true;
        }
        QTest::newRow("F10 alone") << int(Qt::Key_F10) << int(Qt::NoModifier)
                                   << QStringLiteral("game, cursor") << false;
        QTest::newRow("Ctrl+Menu") << int(Qt::Key_Menu) << int(Qt::ControlModifier)
                                   << QStringLiteral("game, cursor") << false;
        QTest::newRow("F10 alone, idle")
            << int(Qt::Key_F10) << int(Qt::NoModifier) << QStringLiteral("idle") << false;
    }
    void contextMenuKeys() {
        QFETCH(int, code);
        QFETCH(int, modifiers);
        QFETCH(QString, state);
        QFETCH(bool, opens);
        open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* popup = child<QMenu>("PopupMenu");
        const bool idle = state == QStringLiteral("idle");
        if (!idle) {
            action("mnuGameStart")->trigger();
            if (state == QStringLiteral("game, picked"))
                press(2, 0);
            // The middle cell: a menu there fits the test screen, which would push it off an edge cell.
            if (state != QStringLiteral("game, no cursor"))
                cursorTo(1, 1);
        }
        const QList<int> before = cells();
        const qsizetype boxes = desktop->boxes.size();
        const qsizetype sounds = desktop->sounds.size();
        const bool firstPick = window->isFirstPick();
        key(Qt::Key(code), Qt::KeyboardModifiers(modifiers));
        if (idle) {
            QVERIFY(!QApplication::activePopupWidget());
            if (opens) {
                QVERIFY(window->isPlaying());
                QCOMPARE(desktop->boxes.size(), boxes + 1);
                QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("3 x 3 Game\n Start!"));
            } else {
                QVERIFY(!window->isPlaying());
                QCOMPARE(desktop->boxes.size(), boxes);
            }
            return;
        }
        if (!opens) {
            QVERIFY(!QApplication::activePopupWidget());
            QVERIFY(!popup->isVisible());
            return;
        }
        QCOMPARE(QApplication::activePopupWidget(), popup);
        const QPoint at = state == QStringLiteral("game, no cursor") ? QPoint(399 / 2, 300 / 2)
                                                                     : QRect(133, 100, 133, 100).center();
        QCOMPARE(popup->pos(), view()->mapToGlobal(at));
        // The menu works from the keyboard as it does after a right press.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(window->assistanceMode(), 1);
        // Nothing else changed: the board, the pick, the boxes, the cues, the cursor.
        QCOMPARE(cells(), before);
        QCOMPARE(window->isFirstPick(), firstPick);
        QCOMPARE(desktop->boxes.size(), boxes);
        QCOMPARE(desktop->sounds.size(), sounds);
        QCOMPARE(window->keyCursorCell(), state == QStringLiteral("game, no cursor")
                                              ? std::optional<QPoint>()
                                              : std::optional<QPoint>(QPoint(1, 1)));
    }

    // Once the example window is up, the board's keys pressed there play the board as they do in the main
    // window: the arrows, Home, End, Space, Return, the Menu key and Shift+F10. Every other key stays the
    // example window's: Escape there does not end the run, F1 opens no read-me, a letter does nothing.
    void exampleWindowKeys() {
        open();
        action("mnuExample")->trigger();
        QVERIFY(example->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(example.get()));
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        auto exampleKey = [&](Qt::Key code, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(example.get(), code, modifiers);
        };
        exampleKey(Qt::Key_Space);
        QVERIFY(window->isPlaying());
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("3 x 3 Game\n Start!"));
        exampleKey(Qt::Key_Right); // shows the cursor
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));
        exampleKey(Qt::Key_Right);
        exampleKey(Qt::Key_Down);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(1, 1)));
        exampleKey(Qt::Key_Space);
        QVERIFY(!window->isFirstPick());
        QCOMPARE(window->selection(), QPoint(1, 1));
        exampleKey(Qt::Key_End);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(2, 1)));
        exampleKey(Qt::Key_Home);
        exampleKey(Qt::Key_Up);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));
        exampleKey(Qt::Key_Return);
        QCOMPARE(window->stepCount(), 1);
        // Seeded with 1 the deal was 4 2 1 / 7 0 5 / 6 3 8; cells 0 and 4 swapped.
        QCOMPARE(cells(), (QList<int>{0, 2, 1, 7, 4, 5, 6, 3, 8}));
        auto* popup = child<QMenu>("PopupMenu");
        for (const auto& [code, modifiers] :
             {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            exampleKey(code, modifiers);
            QCOMPARE(QApplication::activePopupWidget(), popup);
            QCOMPARE(popup->pos(), view()->mapToGlobal(QRect(0, 0, 133, 100).center()));
            QTest::keyClick(popup, Qt::Key_Escape);
            QTRY_VERIFY(!popup->isVisible());
        }

        const QList<int> before = cells();
        const qsizetype boxes = desktop->boxes.size();
        for (const auto& [code, modifiers] :
             {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_F1, Qt::KeyboardModifiers()}, std::pair{Qt::Key_A, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_Right, Qt::KeyboardModifiers(Qt::ShiftModifier)},
              std::pair{Qt::Key_F10, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_Tab, Qt::KeyboardModifiers()}})
            exampleKey(code, modifiers);
        QCOMPARE(closed.size(), 0);
        QVERIFY(window->isVisible());
        QVERIFY(example->isVisible());
        QVERIFY(desktop->shellRequests.isEmpty());
        QCOMPARE(desktop->boxes.size(), boxes);
        QCOMPARE(cells(), before);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));
        QVERIFY(!QApplication::activePopupWidget());

        // Hidden again, the example window is no way to the board (its keys would not come anyway).
        action("mnuExample")->trigger();
        QVERIFY(!example->isVisible());
    }

    // While a box is up (a message box, the About box), keys to the example window reach neither it nor the
    // board: nothing moves, nothing is picked, no menu opens, no second box comes.
    void exampleKeysWhileABoxIsUp() {
        open();
        action("mnuExample")->trigger();
        action("mnuGameStart")->trigger();
        cursorTo(0, 0);
        QStringList problems;
        auto tryKeys = [&] {
            const QList<int> before = cells();
            const qsizetype boxes = desktop->boxes.size();
            for (const auto& [code, modifiers] :
                 {std::pair{Qt::Key_Right, Qt::KeyboardModifiers()},
                  std::pair{Qt::Key_Space, Qt::KeyboardModifiers()},
                  std::pair{Qt::Key_Down, Qt::KeyboardModifiers()},
                  std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                  std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                  std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                  std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()}}) {
                QKeyEvent press(QEvent::KeyPress, code, modifiers);
                QApplication::sendEvent(example.get(), &press);
                if (!press.isAccepted())
                    problems << QStringLiteral("key %1 went on past the example window").arg(code);
            }
            if (window->keyCursorCell() != std::optional<QPoint>(QPoint(0, 0)))
                problems << QStringLiteral("the cursor moved");
            if (!window->isFirstPick())
                problems << QStringLiteral("a cell was picked");
            if (cells() != before || desktop->boxes.size() != boxes)
                problems << QStringLiteral("the board or the boxes changed");
            if (QApplication::activePopupWidget())
                problems << QStringLiteral("a menu opened");
        };
        int seen = 0;
        desktop->onBox = [&](const ScriptedDesktop::Box&) {
            QMessageBox box(window.get());
            box.setModal(true);
            box.show();
            ++seen;
            tryKeys();
        };
        // The restart question, answered No: the game goes on.
        desktop->answers.enqueue(7);
        action("mnuGameStart")->trigger();
        QTimer::singleShot(0, this, [&] {
            if (!QApplication::activeModalWidget())
                return;
            ++seen;
            tryKeys();
            QApplication::activeModalWidget()->close();
        });
        desktop->onBox = nullptr;
        action("mnuVersion")->trigger();
        QCOMPARE(seen, 2);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
        // Once the boxes have gone the keys are the board's again.
        QTest::keyClick(example.get(), Qt::Key_Right);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(1, 0)));
    }

    // Keys the board does not take keep their meaning, and those it takes reach no other control: Space
    // on a button that has the focus presses the board, not the button; while the menu bar holds the
    // keyboard the arrows are the menus'.
    void keysOfOthersStayTheirs() {
        open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), view());
        auto* button = child<QPushButton>("Button2");
        const QString readout = child<QLabel>("Label1")->text();
        button->show();
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(window->isPlaying());
        QCOMPARE(child<QLabel>("Label1")->text().startsWith(QStringLiteral("partsW : 133")), true);
        const QString afterStart = child<QLabel>("Label1")->text();
        QTest::keyClick(button, Qt::Key_Space); // shows the cursor
        QCOMPARE(child<QLabel>("Label1")->text(), afterStart);
        QVERIFY(readout != afterStart);
        button->hide();
        view()->setFocus();

        // A shifted arrow, a letter: nothing.
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));
        key(Qt::Key_Right, Qt::ShiftModifier);
        key(Qt::Key_A);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));

        QTest::keyClick(window.get(), Qt::Key_G, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), window->menuBar());
        QAction* active = window->menuBar()->activeAction();
        QVERIFY(active);
        QTest::keyClick(window->menuBar(), Qt::Key_Right);
        QVERIFY(window->menuBar()->activeAction() != active);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(0, 0)));
    }

    // A key held down through the press that opens a box (the start box, the completion box, the restart
    // question, the About box) never answers that box, its repeats marked as such or not: the box stays up
    // until the key, let go, is pressed anew; then it answers it, and the game goes on as after any answer
    // (the completion box has counted the steps).
    void heldKeyLeavesItsBoxUp_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("marked");
        for (const auto& [name, code, modifiers] :
             {std::tuple{"Return", int(Qt::Key_Return), int(Qt::NoModifier)},
              std::tuple{"Enter", int(Qt::Key_Enter), int(Qt::KeypadModifier)},
              std::tuple{"Space", int(Qt::Key_Space), int(Qt::NoModifier)}})
            for (const char* box : {"start", "completion", "restart", "About"})
                for (bool marked : {false, true})
                    // Space opens no menu item: neither the restart question nor the About box.
                    if (code != Qt::Key_Space || box == QLatin1String("start") ||
                        box == QLatin1String("completion"))
                        QTest::addRow("%s held, %s box, repeats %s", name, box,
                                      marked ? "marked" : "unmarked")
                            << code << modifiers << QString::fromLatin1(box) << marked;
    }
    void heldKeyLeavesItsBoxUp() {
        QFETCH(int, code);
        QFETCH(int, modifiers);
        QFETCH(QString, box);
        QFETCH(bool, marked);
        const bool restart = box == QStringLiteral("restart");
        const bool about = box == QStringLiteral("About");
        open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QObject* first = view();
        if (box != QStringLiteral("start"))
            action("mnuGameStart")->trigger();
        if (box == QStringLiteral("completion")) {
            // Seeded with 1 the deal is 4 2 1 / 7 0 5 / 6 3 8: the last of three swaps takes cells 3 and 7.
            for (const auto& [a, b] : {qMakePair(0, 4), qMakePair(1, 2)}) {
                press(a / 3, a % 3);
                press(b / 3, b % 3);
            }
            press(1, 0);
            cursorTo(2, 1);
        }
        // The held key on the menu item: Game > Start, or Help > About (below the read-me).
        if (restart || about) {
            QTest::keyClick(window.get(), about ? Qt::Key_H : Qt::Key_G, Qt::AltModifier);
            first = QApplication::activePopupWidget();
            QVERIFY(first);
            if (about)
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        }
        const QString text = code == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        const auto held = Qt::KeyboardModifiers(modifiers);
        auto send = [&](QObject* to, QEvent::Type type, quint64 at, bool repeat) {
            QKeyEvent event(type, code, held, text, repeat);
            event.setTimestamp(at);
            QApplication::sendEvent(to, &event);
        };
        QStringList problems;
        // Up is the box, its default button given the keyboard as on a desktop (the offscreen platform gives
        // it none by itself): the server's repeats past its delay (a release and a press of one instant each
        // time, or both marked as repeats), the key let go, then pressed anew.
        auto holdOn = [&](QDialog& real, QWidget* target) {
            if (!target) {
                problems << QStringLiteral("the box has no default button");
                return real.reject();
            }
            target->setFocus();
            for (quint64 at : {760, 800, 840, 880}) {
                send(target, QEvent::KeyRelease, at, marked);
                send(target, QEvent::KeyPress, at, marked);
                if (!real.isVisible())
                    return void(problems << QStringLiteral("a repeat answered the box"));
            }
            send(target, QEvent::KeyRelease, 900, false);
            if (!real.isVisible())
                return void(problems << QStringLiteral("the held key's release answered the box"));
            send(target, QEvent::KeyPress, 1500, false);
            send(target, QEvent::KeyRelease, 1550, false);
            if (real.isVisible()) {
                problems << QStringLiteral("the key pressed anew did not answer the box");
                real.reject();
            }
        };
        const qsizetype boxes = desktop->boxes.size();
        int shown = 0;
        desktop->onBox = [&](const ScriptedDesktop::Box& asked) {
            // The box that follows a restart answered Yes (the start box) is answered at once.
            if (++shown > 1)
                return;
            QMessageBox real(QMessageBox::Information, asked.caption, asked.text,
                             restart ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, window.get());
            if (restart)
                real.setDefaultButton(QMessageBox::Yes);
            QTimer::singleShot(
                0, &real, [&] { holdOn(real, real.button(restart ? QMessageBox::Yes : QMessageBox::Ok)); });
            real.exec();
        };
        if (about)
            QTimer::singleShot(0, this, [&] {
                auto* real = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!real)
                    return void(problems << QStringLiteral("no About box"));
                ++shown;
                holdOn(*real, real->findChild<QPushButton*>(QStringLiteral("Button1")));
            });
        send(first, QEvent::KeyPress, 100, false);
        QCOMPARE(shown, restart ? 2 : 1);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
        if (about) {
            QVERIFY(!QApplication::activeModalWidget());
            QCOMPARE(desktop->boxes.size(), boxes);
            return;
        }
        QVERIFY(desktop->boxes.size() > boxes);
        const QString asked = desktop->boxes[boxes].text;
        if (box == QStringLiteral("completion")) {
            QCOMPARE(asked, QStringLiteral("Complete!\nSteps : 3\n"));
            QVERIFY(!window->isPlaying());
        } else {
            QCOMPARE(asked, restart ? QStringLiteral("Do you restart the game?")
                                    : QStringLiteral("3 x 3 Game\n Start!"));
            QVERIFY(window->isPlaying());
            QCOMPARE(window->stepCount(), 0);
        }
    }
};

QTEST_MAIN(TestMainWindowKeys)
#include "tst_fmain_keys.moc"
