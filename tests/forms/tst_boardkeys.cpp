// The board's keys on their own, against a window that only records what they ask of it: which key, with
// which modifiers, held or pressed anew, in which state of the game, does what (shows or moves the
// cursor, presses a cell, opens the context menu at a point, goes to the window's key handler, nothing).

#include "ScriptedDesktop.h"
#include "forms/BoardKeys.h"
#include "game/Board.h"
#include "platform/ImageControl.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QStringList>
#include <QTest>

namespace {

// A window of a 3 x 3 grid of 100 x 80 cells that records every press and key it is handed.
class FakeHost : public pictile::forms::BoardKeysHost {
public:
    bool playing = false;
    std::optional<pictile::game::Cell> picked;
    QStringList asked;

    pictile::game::Grid keyGrid() const override { return {3, 100, 80}; }
    std::optional<pictile::game::Cell> pickedCell() const override { return playing ? picked : std::nullopt; }
    bool isPlaying() const override { return playing; }
    int stepCount() const override { return 0; }
    void pressCell(pictile::game::Cell cell) override {
        asked << QStringLiteral("press %1,%2").arg(cell.row).arg(cell.col);
    }
    void contextMenuAt(QPoint at) override { asked << QStringLiteral("menu %1,%2").arg(at.x()).arg(at.y()); }
    void keyPress(char& key) override { asked << QStringLiteral("key %1").arg(int(key)); }
};

} // namespace

class TestBoardKeys : public QObject {
    Q_OBJECT

    QString cellText(const std::optional<pictile::game::Cell>& cell) {
        return cell ? QStringLiteral("cursor %1,%2").arg(cell->row).arg(cell->col) : QString();
    }

private slots:
    void keyTable_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeated");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("action");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int keypad = Qt::KeypadModifier;
        struct Row {
            const char* name;
            int code;
            int modifiers;
            bool repeated;
            const char* state;
            const char* action;
        };
        const Row rows[] = {
            // The movement keys: the first only shows the cursor (on the pick, else top-left); then one cell.
            {"Left, idle", Qt::Key_Left, none, false, "idle", "cursor 0,0"},
            {"Left", Qt::Key_Left, none, false, "game, cursor", "cursor 1,0"},
            {"Right", Qt::Key_Right, none, false, "game, cursor", "cursor 1,2"},
            {"Up", Qt::Key_Up, none, false, "game, cursor", "cursor 0,1"},
            {"Down", Qt::Key_Down, none, false, "game, cursor", "cursor 2,1"},
            {"Home", Qt::Key_Home, none, false, "game, cursor", "cursor 1,0"},
            {"End", Qt::Key_End, none, false, "game, cursor", "cursor 1,2"},
            {"Right held", Qt::Key_Right, none, true, "game, cursor", "cursor 1,2"},
            {"Down, keypad", Qt::Key_Down, keypad, false, "game, cursor", "cursor 2,1"},
            {"Down, no cursor", Qt::Key_Down, none, false, "game", "cursor 0,0"},
            {"Down, picked", Qt::Key_Down, none, false, "picked", "cursor 2,0"},
            {"Down, idle, cursor", Qt::Key_Down, none, false, "idle, cursor", "cursor 2,1"},
            {"Shift+Right", Qt::Key_Right, shift, false, "game, cursor", ""},
            {"Ctrl+Home", Qt::Key_Home, int(Qt::ControlModifier), false, "game, cursor", ""},
            // The press keys: what a left press on the cursor's cell does; once for a key held down.
            {"Space, idle", Qt::Key_Space, none, false, "idle", "press 0,0"},
            {"Space, idle, cursor", Qt::Key_Space, none, false, "idle, cursor", "press 0,0"},
            {"Space, no cursor", Qt::Key_Space, none, false, "game", "cursor 0,0"},
            {"Space, no cursor, picked", Qt::Key_Space, none, false, "picked", "cursor 2,0"},
            {"Space", Qt::Key_Space, none, false, "game, cursor", "press 1,1"},
            {"Space, picked", Qt::Key_Space, none, false, "picked, cursor", "press 1,1"},
            {"Return", Qt::Key_Return, none, false, "game, cursor", "press 1,1"},
            {"Enter", Qt::Key_Enter, keypad, false, "game, cursor", "press 1,1"},
            {"Space held", Qt::Key_Space, none, true, "game, cursor", ""},
            {"Return held", Qt::Key_Return, none, true, "game, cursor", ""},
            {"Enter held, idle", Qt::Key_Enter, keypad, true, "idle", ""},
            {"Shift+Space", Qt::Key_Space, shift, false, "game, cursor", "key 32"},
            // The context menu's keys: a right press at the cursor's cell's middle, else the view's.
            {"Menu, idle", Qt::Key_Menu, none, false, "idle", "menu 150,120"},
            {"Menu, no cursor", Qt::Key_Menu, none, false, "game", "menu 150,120"},
            {"Menu", Qt::Key_Menu, none, false, "game, cursor", "menu 149,119"},
            {"Menu, picked", Qt::Key_Menu, none, false, "picked, cursor", "menu 149,119"},
            {"Shift+F10", Qt::Key_F10, shift, false, "game, cursor", "menu 149,119"},
            {"Shift+F10, keypad", Qt::Key_F10, shift | keypad, false, "game", "menu 150,120"},
            {"Menu held", Qt::Key_Menu, none, true, "game, cursor", ""},
            {"F10 alone", Qt::Key_F10, none, false, "game, cursor", ""},
            {"Ctrl+Menu", Qt::Key_Menu, int(Qt::ControlModifier), false, "game, cursor", ""},
            // Every other key with a character goes on to the window's key handler.
            {"Escape", Qt::Key_Escape, none, false, "game, cursor", "key 27"},
            {"Escape, idle", Qt::Key_Escape, none, false, "idle", "key 27"},
            {"a", Qt::Key_A, none, false, "game, cursor", "key 97"},
            {"Tab", Qt::Key_Tab, none, false, "game, cursor", "key 9"},
            {"F1", Qt::Key_F1, none, false, "game, cursor", ""},
        };
        for (const Row& row : rows)
            QTest::newRow(row.name) << row.code << row.modifiers << row.repeated
                                    << QString::fromLatin1(row.state) << QString::fromLatin1(row.action);
    }
    void keyTable() {
        QFETCH(int, code);
        QFETCH(int, modifiers);
        QFETCH(bool, repeated);
        QFETCH(QString, state);
        QFETCH(QString, action);
        ScriptedDesktop desktop;
        QMainWindow window;
        auto* view = new pictile::platform::ImageControl(&window);
        view->setFixedSize(300, 240);
        view->setFocusPolicy(Qt::StrongFocus);
        window.setCentralWidget(view);
        pictile::game::Board board;
        board.setKazu(3);
        FakeHost host;
        pictile::forms::BoardKeys keys(host, window, *view, board, desktop);
        keys.watchWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();

        host.playing = state != QStringLiteral("idle") && state != QStringLiteral("idle, cursor");
        if (state.endsWith(QStringLiteral("cursor"))) {
            for (int code : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
                QVERIFY(keys.keyDown(code, Qt::NoModifier, false));
            QCOMPARE(cellText(keys.cursorCell()), QStringLiteral("cursor 1,1"));
        }
        if (state.startsWith(QStringLiteral("picked")))
            host.picked = pictile::game::Cell{2, 0};
        host.asked.clear();

        const std::optional<pictile::game::Cell> before = keys.cursorCell();
        const QString text =
            QTest::keyToAscii(Qt::Key(code)) ? QString(QChar(QTest::keyToAscii(Qt::Key(code)))) : QString();
        QKeyEvent press(QEvent::KeyPress, code, Qt::KeyboardModifiers(modifiers),
                        code == Qt::Key_A ? QStringLiteral("a") : text, repeated);
        QApplication::sendEvent(view, &press);
        QStringList did = host.asked;
        if (keys.cursorCell() != before)
            did.prepend(cellText(keys.cursorCell()));
        QCOMPARE(did.join(QStringLiteral("; ")), action);
        // The ring on the screen is the cursor's cell.
        const auto cell = keys.cursorCell();
        QCOMPARE(view->keyCursor(), cell ? QRect(cell->col * 100, cell->row * 80, 100, 80) : QRect());
    }
};

QTEST_MAIN(TestBoardKeys)
#include "tst_boardkeys.moc"
