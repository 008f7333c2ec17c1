// What a screen reader meets of the main window's board: a table of cells, their names and accessible
// descriptions, the focus and the selection, and the events that tell of each press.

#include "MainWindowFixture.h"
#include "ScriptedDesktop.h"
#include "forms/BoardNarration.h"
#include "forms/fExample.h"
#include "forms/fMain.h"
#include "game/Board.h"
#include "game/KeyCursor.h"
#include "platform/ImageControl.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

using pictile::game::Cell;

namespace {

// The window as the narration asks it: a 3 x 3 grid of 100 x 80 cells, the pick and the steps as set.
class FakeHost : public pictile::forms::BoardKeysHost {
public:
    bool playing = false;
    std::optional<Cell> picked;
    int steps = 0;

    pictile::game::Grid keyGrid() const override { return {3, 100, 80}; }
    std::optional<Cell> pickedCell() const override { return playing ? picked : std::nullopt; }
    bool isPlaying() const override { return playing; }
    int stepCount() const override { return steps; }
    void pressCell(Cell) override {}
    void contextMenuAt(QPoint) override {}
    void keyPress(char&) override {}
};

} // namespace

namespace pictile::game {
char* toString(const Cell& cell) {
    return qstrdup("row " + QByteArray::number(cell.row) + ", column " + QByteArray::number(cell.col));
}
} // namespace pictile::game

class TestBoardNarration : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Assistive technology: the view is the "Puzzle board", it has the keyboard, and its description reads
    // the cursor's cell: where it is, which piece lies there (named by its home), the pick, and the news of
    // the last press there or of where the pick waits. (The moves reach a screen reader as focus events of
    // the cells; Qt drops such events unless an accessibility bus is listening, which no test display has:
    // the end-to-end screen reader test hears them.)
    void cursorIsDescribed() {
        open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(view());
        QVERIFY(board);
        QCOMPARE(board->text(QAccessible::Name), QStringLiteral("Puzzle board"));
        QVERIFY(board->state().focusable);
        QVERIFY(board->state().focused);
        auto description = [&] { return board->text(QAccessible::Description); };
        QCOMPARE(description(), QString());
        key(Qt::Key_Right);
        QCOMPARE(description(), QStringLiteral("Row 1, column 1, no game in progress"));
        action("mnuGameStart")->trigger();
        QCOMPARE(description(), QString());
        // Seeded with 1, the deal is 4 2 1 / 7 0 5 / 6 3 8: piece 5 is home in row 2, column 3.
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_End);
        QCOMPARE(description(), QStringLiteral("Row 2, column 3: piece home"));
        key(Qt::Key_Space);
        QCOMPARE(description(),
                 QStringLiteral("Row 2, column 3: piece home, picked. Picked row 2, column 3"));
        key(Qt::Key_Left);
        QCOMPARE(description(),
                 QStringLiteral("Row 2, column 2: the piece of row 1, column 1. Row 2, column 3 is picked"));
        key(Qt::Key_Return);
        QCOMPARE(description(),
                 QStringLiteral("Row 2, column 2: the piece of row 2, column 3. Swapped with row 2, "
                                "column 3; 1 step"));
        // The news goes with the move; piece 2 lies in row 1, column 2.
        key(Qt::Key_Up);
        QCOMPARE(description(), QStringLiteral("Row 1, column 2: the piece of row 1, column 3"));
        key(Qt::Key_Space);
        key(Qt::Key_Right);
        QCOMPARE(description(),
                 QStringLiteral("Row 1, column 3: the piece of row 1, column 2. Row 1, column 2 is picked"));
        // A swap that brings the piece home, and a pick put down where it was: each says what it did, with
        // the steps, so that no two presses in a row leave the same text.
        key(Qt::Key_Space);
        QCOMPARE(description(),
                 QStringLiteral("Row 1, column 3: piece home. Swapped with row 1, column 2; 2 steps"));
        key(Qt::Key_Space);
        key(Qt::Key_Space);
        QCOMPARE(description(), QStringLiteral("Row 1, column 3: piece home. Put down; 3 steps"));
        key(Qt::Key_Space);
        key(Qt::Key_Space);
        QCOMPARE(description(), QStringLiteral("Row 1, column 3: piece home. Put down; 4 steps"));
        press(0, 0);
        QCOMPARE(description(), QString());
    }

    // The board is a table of kazu x kazu cells for a screen reader, not a generic filler: each cell a child
    // of role Cell with its row and column, named by where it is and which piece lies there; the pick is
    // the selected cell, the cursor's cell the focused one. A new grid has cells of its own.
    void boardIsATableOfCells() {
        open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(view());
        QVERIFY(board);
        QCOMPARE(board->role(), QAccessible::Table);
        QAccessibleTableInterface* table = board->tableInterface();
        QVERIFY(table);
        auto names = [&] {
            QStringList list;
            for (int i = 0; i < board->childCount(); ++i)
                list << board->child(i)->text(QAccessible::Name);
            return list;
        };
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(board->childCount(), 9);
        QCOMPARE(names().constFirst(), QStringLiteral("Row 1, column 1, no game in progress"));
        QCOMPARE(names().constLast(), QStringLiteral("Row 3, column 3, no game in progress"));
        for (int i = 0; i < 9; ++i) {
            QAccessibleInterface* cell = board->child(i);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->parent(), board);
            QCOMPARE(board->indexOfChild(cell), i);
            QCOMPARE(table->cellAt(i / 3, i % 3), cell);
            QCOMPARE(cell->tableCellInterface()->rowIndex(), i / 3);
            QCOMPARE(cell->tableCellInterface()->columnIndex(), i % 3);
            QCOMPARE(cell->rect(),
                     QRect(view()->mapToGlobal(QPoint(i % 3 * 133, i / 3 * 100)), QSize(133, 100)));
            QCOMPARE(board->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        }

        action("mnuGameStart")->trigger();
        // Seeded with 1, the deal is 4 2 1 / 7 0 5 / 6 3 8.
        const QStringList dealt{"Row 1, column 1: the piece of row 2, column 2",
                                "Row 1, column 2: the piece of row 1, column 3",
                                "Row 1, column 3: the piece of row 1, column 2",
                                "Row 2, column 1: the piece of row 3, column 2",
                                "Row 2, column 2: the piece of row 1, column 1",
                                "Row 2, column 3: piece home",
                                "Row 3, column 1: piece home",
                                "Row 3, column 2: the piece of row 2, column 1",
                                "Row 3, column 3: piece home"};
        QCOMPARE(names(), dealt);
        QVERIFY(!board->focusChild());
        cursorTo(0, 1);
        QAccessibleInterface* cell = table->cellAt(0, 1);
        QCOMPARE(board->focusChild(), cell);
        QVERIFY(cell->state().focused);
        QVERIFY(!table->cellAt(0, 0)->state().focused);
        QVERIFY(cell->state().selectable);
        QVERIFY(!cell->state().selected);
        QCOMPARE(cell->text(QAccessible::Description), QString());
        key(Qt::Key_Space);
        QVERIFY(cell->state().selected);
        QVERIFY(cell->tableCellInterface()->isSelected());
        QCOMPARE(table->selectedCells(), QList<QAccessibleInterface*>{cell});
        QCOMPARE(cell->text(QAccessible::Name), dealt[1] + QStringLiteral(", picked"));
        QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("Picked row 1, column 2"));
        key(Qt::Key_Right);
        QCOMPARE(cell->text(QAccessible::Description), QString());
        QCOMPARE(table->cellAt(0, 2)->text(QAccessible::Description),
                 QStringLiteral("Row 1, column 2 is picked"));
        key(Qt::Key_Return);
        QStringList swapped = dealt;
        swapped[1] = QStringLiteral("Row 1, column 2: piece home");
        swapped[2] = QStringLiteral("Row 1, column 3: piece home");
        QCOMPARE(names(), swapped);
        QCOMPARE(table->selectedCellCount(), 0);
        QVERIFY(!cell->state().selected);
        QCOMPARE(table->cellAt(0, 2)->text(QAccessible::Description),
                 QStringLiteral("Swapped with row 1, column 2; 1 step"));
        // A mouse press picks too: the cell is selected, though the cursor has gone.
        press(2, 1);
        QVERIFY(!board->focusChild());
        QVERIFY(table->cellAt(2, 1)->state().selected);
        QCOMPARE(table->cellAt(2, 1)->text(QAccessible::Name),
                 QStringLiteral("Row 3, column 2: the piece of row 2, column 1, picked"));

        // Another difficulty: the grid of the next game, 5 x 5 over the picture.
        action("mnuGameD5")->trigger();
        QCOMPARE(board->childCount(), 25);
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(board->child(24)->text(QAccessible::Name),
                 QStringLiteral("Row 5, column 5, no game in progress"));
        QCOMPARE(board->child(24)->rect().size(), QSize(80, 60));
        // A picture too small for the grid has no cells.
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("tiny.bmp"), QSize(3, 2), "BMP"));
        action("mnuGameOpen")->trigger();
        QCOMPARE(board->childCount(), 0);
        QVERIFY(!table->cellAt(0, 0));
    }

    // A new grid (another difficulty) has cells of its own: walked after the old grid's cells were met,
    // every child of the board is the new grid's cell at its own row and column, named for it; so after a
    // new picture.
    void newGridHasCellsOfItsOwn() {
        open();
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(view());
        QAccessibleTableInterface* table = board->tableInterface();
        auto cellsAre = [&](int side, QSize cell) {
            QCOMPARE(board->childCount(), side * side);
            for (int i = 0; i < side * side; ++i) {
                QAccessibleInterface* child = board->child(i);
                QVERIFY(child);
                QCOMPARE(child->tableCellInterface()->rowIndex(), i / side);
                QCOMPARE(child->tableCellInterface()->columnIndex(), i % side);
                QCOMPARE(table->cellAt(i / side, i % side), child);
                QCOMPARE(child->text(QAccessible::Name),
                         QStringLiteral("Row %1, column %2, no game in progress")
                             .arg(i / side + 1)
                             .arg(i % side + 1));
                QCOMPARE(child->rect(),
                         QRect(view()->mapToGlobal(QPoint(i % side * cell.width(), i / side * cell.height())),
                               cell));
            }
        };
        cellsAre(3, QSize(133, 100));
        if (QTest::currentTestFailed())
            return;
        action("mnuGameD5")->trigger();
        cellsAre(5, QSize(80, 60));
        if (QTest::currentTestFailed())
            return;
        action("mnuGameD4")->trigger();
        cellsAre(4, QSize(100, 75));
        if (QTest::currentTestFailed())
            return;
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("wide.bmp"), QSize(203, 151), "BMP"));
        action("mnuGameOpen")->trigger();
        cellsAre(4, QSize(50, 37));
    }

    // With the keyboard in another control, or in another window, no cell of the board says it is
    // focused, and the board has no focused child; back on the board, the cursor's cell is focused again.
    void noCellFocusedWithoutTheBoardsFocus() {
        open();
        action("mnuExample")->trigger();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        action("mnuGameStart")->trigger();
        cursorTo(1, 2);
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(view());
        auto focusedCells = [&] {
            QList<int> focused;
            for (int i = 0; i < board->childCount(); ++i)
                if (board->child(i)->state().focused)
                    focused << i;
            return focused;
        };
        QCOMPARE(focusedCells(), QList<int>{5});
        QCOMPARE(board->focusChild(), board->child(5));

        auto* button = child<QPushButton>("Button2");
        button->show();
        button->setFocus();
        QVERIFY(!view()->hasFocus());
        QCOMPARE(focusedCells(), QList<int>());
        QVERIFY(!board->focusChild());
        button->hide();
        view()->setFocus();
        QCOMPARE(focusedCells(), QList<int>{5});

        example->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(example.get()));
        QVERIFY(!view()->hasFocus());
        QCOMPARE(focusedCells(), QList<int>());
        QVERIFY(!board->focusChild());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(focusedCells(), QList<int>{5});
    }

    // The ring back on the picked cell: the cell's name says it is picked, and its description does not
    // tell again where the pick waits, as it does on every other cell.
    void ringBackOnThePickedCell() {
        open();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        action("mnuGameStart")->trigger();
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(view());
        QAccessibleTableInterface* table = board->tableInterface();
        cursorTo(1, 1);
        key(Qt::Key_Space);
        key(Qt::Key_Right);
        QCOMPARE(table->cellAt(1, 2)->text(QAccessible::Description),
                 QStringLiteral("Row 2, column 2 is picked"));
        key(Qt::Key_Left);
        QAccessibleInterface* picked = table->cellAt(1, 1);
        // Seeded with 1, the deal is 4 2 1 / 7 0 5 / 6 3 8: piece 0 lies in row 2, column 2.
        QCOMPARE(picked->text(QAccessible::Name),
                 QStringLiteral("Row 2, column 2: the piece of row 1, column 1, picked"));
        QCOMPARE(picked->text(QAccessible::Description), QString());
        QCOMPARE(board->text(QAccessible::Description),
                 QStringLiteral("Row 2, column 2: the piece of row 1, column 1, picked"));
        // Away again, the other cell tells where the pick waits.
        key(Qt::Key_Down);
        QCOMPARE(table->cellAt(2, 1)->text(QAccessible::Description),
                 QStringLiteral("Row 2, column 2 is picked"));
    }

    // A screen reader hears of both cells of a swap: the pick's cell leaves the selection and is renamed
    // (its piece changed), then the pressed cell is renamed and described, in that order; a pick is the
    // selection, the name and the description of its cell; a pick put down is its cell's alone.
    void swapAnnouncesBothCells() {
        QWidget view;
        pictile::game::Board board;
        board.setKazu(3);
        FakeHost host;
        host.playing = true;
        pictile::game::KeyCursor cursor(true, {0, 1});
        QList<QPair<int, Cell>> heard;
        pictile::forms::BoardNarration narration(
            view, board, host, cursor,
            [&](QAccessible::Event type, Cell cell) { heard << qMakePair(int(type), cell); });
        using E = QAccessible::Event;
        host.picked = Cell{0, 1};
        narration.pressed(std::nullopt, {0, 1});
        QCOMPARE(heard,
                 (QList<QPair<int, Cell>>{
                     {E::SelectionAdd, {0, 1}}, {E::NameChanged, {0, 1}}, {E::DescriptionChanged, {0, 1}}}));
        QCOMPARE(narration.boardCellDescription({0, 1}), QStringLiteral("Picked row 1, column 2"));

        heard.clear();
        cursor = pictile::game::KeyCursor(true, {2, 0});
        host.picked.reset();
        host.steps = 1;
        narration.pressed(Cell{0, 1}, {2, 0});
        QCOMPARE(heard, (QList<QPair<int, Cell>>{{E::SelectionRemove, {0, 1}},
                                                 {E::NameChanged, {0, 1}},
                                                 {E::NameChanged, {2, 0}},
                                                 {E::DescriptionChanged, {2, 0}}}));
        QCOMPARE(narration.boardCellDescription({2, 0}),
                 QStringLiteral("Swapped with row 1, column 2; 1 step"));

        heard.clear();
        host.picked = Cell{2, 0};
        narration.pressed(std::nullopt, {2, 0});
        heard.clear();
        host.picked.reset();
        host.steps = 2;
        narration.pressed(Cell{2, 0}, {2, 0});
        QCOMPARE(heard, (QList<QPair<int, Cell>>{{E::SelectionRemove, {2, 0}},
                                                 {E::NameChanged, {2, 0}},
                                                 {E::DescriptionChanged, {2, 0}}}));
        QCOMPARE(narration.boardCellDescription({2, 0}), QStringLiteral("Put down; 2 steps"));
    }
};

QTEST_MAIN(TestBoardNarration)
#include "tst_boardnarration.moc"
