// The keyboard cursor's rules, on their own: which cell a key leaves the cursor on, and whether the key
// showed it, moved it or changed nothing.

#include "game/KeyCursor.h"

#include <QTest>

using pictile::game::Cell;
using pictile::game::CursorKey;
using pictile::game::CursorMove;
using pictile::game::Grid;
using pictile::game::KeyCursor;

using Picked = std::optional<Cell>;
// Declaring these types as metatypes lets QTest::addColumn and QFETCH carry them through the data
// tables; the Picked alias gives the optional cell one name to declare and fetch.
Q_DECLARE_METATYPE(Grid)
Q_DECLARE_METATYPE(Cell)
Q_DECLARE_METATYPE(Picked)
Q_DECLARE_METATYPE(CursorKey)
Q_DECLARE_METATYPE(CursorMove)

// What a failed comparison prints.
namespace pictile::game {
// QCOMPARE finds these overloads in the types' own namespace when a comparison fails, and QTest
// frees the text with delete[], which is why each result is made with qstrdup.
char* toString(const Cell& cell) {
    return qstrdup("column " + QByteArray::number(cell.col) + ", row " + QByteArray::number(cell.row));
}
char* toString(CursorMove move) {
    // Any value that is neither Shown nor Moved prints as no effect.
    return qstrdup(move == CursorMove::Shown ? "shown" : move == CursorMove::Moved ? "moved" : "no effect");
}
char* toString(const Grid& grid) {
    return qstrdup(QByteArray::number(grid.kazu) + " cells of " + QByteArray::number(grid.cellW) + " x " +
                   QByteArray::number(grid.cellH));
}
} // namespace pictile::game

class TestKeyCursor : public QObject {
    Q_OBJECT

private slots:
    // Each side of a cell is the picture's side divided by kazu, truncated: 400 / 3 gives 133, 300
    // / 3 gives 100, 1003 / 20 gives 50 and 997 / 20 gives 49. A kazu of 0 or of 21 expects a
    // default Grid.
    void gridOfAPicture_data() {
        QTest::addColumn<int>("kazu");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<Grid>("grid");
        QTest::newRow("3 over 400 x 300") << 3 << QSize(400, 300) << Grid{3, 133, 100};
        QTest::newRow("20 over 1003 x 997") << 20 << QSize(1003, 997) << Grid{20, 50, 49};
        // 13 / 20 truncates to a width of 0 while the height still comes to 15, and the expected
        // grid keeps its kazu rather than becoming a default one.
        QTest::newRow("cells of no width") << 20 << QSize(13, 300) << Grid{20, 0, 15};
        QTest::newRow("kazu 0") << 0 << QSize(400, 300) << Grid{};
        QTest::newRow("kazu past the board") << 21 << QSize(400, 300) << Grid{};
    }
    void gridOfAPicture() {
        QFETCH(int, kazu);
        QFETCH(QSize, picture);
        QFETCH(Grid, grid);
        QCOMPARE(pictile::game::cursorGrid(kazu, picture.width(), picture.height()), grid);
    }

    // Each row gives the cursor's state before the key (shown flag and cell), an optional picked
    // cell and the key, then the cell and outcome expected after it.
    void move_data() {
        QTest::addColumn<Grid>("grid");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<Cell>("cell");
        QTest::addColumn<Picked>("picked");
        QTest::addColumn<CursorKey>("key");
        QTest::addColumn<Cell>("to");
        QTest::addColumn<CursorMove>("outcome");

        // Indices run from 0 to kazu minus 1, so the last row and column are 2 on g3 and 19 on
        // g20.
        const Grid g3{3, 100, 80};
        const Grid g20{20, 50, 49};
        const Picked none;
        using K = CursorKey;
        using M = CursorMove;

        // In Cell{a, b} Left and Right change the second value and Up and Down the first, so the
        // second is the column that toString prints first.
        QTest::newRow("left") << g3 << true << Cell{1, 1} << none << K::Left << Cell{1, 0} << M::Moved;
        QTest::newRow("right") << g3 << true << Cell{1, 1} << none << K::Right << Cell{1, 2} << M::Moved;
        QTest::newRow("up") << g3 << true << Cell{1, 1} << none << K::Up << Cell{0, 1} << M::Moved;
        QTest::newRow("down") << g3 << true << Cell{1, 1} << none << K::Down << Cell{2, 1} << M::Moved;
        // Home and End keep the row and jump to column 0 or to the last column, here 19 on a kazu
        // of 20.
        QTest::newRow("home") << g20 << true << Cell{5, 7} << none << K::Home << Cell{5, 0} << M::Moved;
        QTest::newRow("end") << g20 << true << Cell{5, 7} << none << K::End << Cell{5, 19} << M::Moved;

        // No wrap: a key against its edge changes nothing.
        QTest::newRow("left at the left edge")
            << g3 << true << Cell{2, 0} << none << K::Left << Cell{2, 0} << M::NoEffect;
        QTest::newRow("right at the right edge")
            << g20 << true << Cell{4, 19} << none << K::Right << Cell{4, 19} << M::NoEffect;
        QTest::newRow("up at the top edge")
            << g3 << true << Cell{0, 2} << none << K::Up << Cell{0, 2} << M::NoEffect;
        QTest::newRow("down at the bottom edge")
            << g20 << true << Cell{19, 3} << none << K::Down << Cell{19, 3} << M::NoEffect;
        QTest::newRow("home at the first column")
            << g3 << true << Cell{1, 0} << none << K::Home << Cell{1, 0} << M::NoEffect;
        QTest::newRow("end at the last column")
            << g3 << true << Cell{1, 2} << none << K::End << Cell{1, 2} << M::NoEffect;
        // With a kazu of 1 every key's target is the cell the cursor is on, so even End reports
        // NoEffect rather than Moved.
        QTest::newRow("a 1 x 1 grid has nowhere to go")
            << Grid{1, 400, 300} << true << Cell{0, 0} << none << K::End << Cell{0, 0} << M::NoEffect;

        // The first key only shows the cursor, whichever key it is.
        QTest::newRow("first key shows where it was")
            << g3 << false << Cell{2, 1} << none << K::Right << Cell{2, 1} << M::Shown;
        QTest::newRow("first key at an edge still shows")
            << g3 << false << Cell{0, 0} << none << K::Left << Cell{0, 0} << M::Shown;
        // While the cursor is hidden a picked cell replaces the stored one: it shows at {8, 13},
        // not {2, 1}, and Home does not move it.
        QTest::newRow("first key shows on the picked cell")
            << g20 << false << Cell{2, 1} << Picked(Cell{8, 13}) << K::Home << Cell{8, 13} << M::Shown;
        // Once the cursor is shown the stored cell counts and the pick is ignored: Down takes {2,
        // 1} to {3, 1}.
        QTest::newRow("a pick does not pull a shown cursor")
            << g20 << true << Cell{2, 1} << Picked(Cell{8, 13}) << K::Down << Cell{3, 1} << M::Moved;
        // A grid that shrank since the cursor was last shown: one past its last column or row is outside.
        QTest::newRow("one past a shrunk grid's last column")
            << g3 << false << Cell{1, 3} << none << K::Up << Cell{0, 0} << M::Shown;
        // On g3 indices 0 to 2 are inside, so a stored 3 in either place, as in the row above, is
        // outside and the cursor shows at {0, 0}; {2, 2} is inside and is kept.
        QTest::newRow("one past a shrunk grid's last row")
            << g3 << false << Cell{3, 1} << none << K::Up << Cell{0, 0} << M::Shown;
        QTest::newRow("on a shrunk grid's last cell")
            << g3 << false << Cell{2, 2} << none << K::Up << Cell{2, 2} << M::Shown;
        // A negative index is outside too and also sends the cursor to {0, 0}.
        QTest::newRow("a cell before the grid")
            << g3 << false << Cell{1, -1} << none << K::Up << Cell{0, 0} << M::Shown;

        // Cells of no size have nothing to show, and the cursor stays as it was.
        QTest::newRow("cells of no width")
            << Grid{20, 0, 15} << false << Cell{1, 1} << none << K::Right << Cell{1, 1} << M::NoEffect;
        // Cells of no height refuse to show even with a pick, and the stored cell stays {1, 1}
        // rather than taking the picked {4, 4}.
        QTest::newRow("cells of no height") << Grid{20, 15, 0} << false << Cell{1, 1} << Picked(Cell{4, 4})
                                            << K::Right << Cell{1, 1} << M::NoEffect;
        QTest::newRow("no grid at all")
            << Grid{} << false << Cell{0, 0} << none << K::Down << Cell{0, 0} << M::NoEffect;
    }
    void move() {
        QFETCH(Grid, grid);
        QFETCH(bool, shown);
        QFETCH(Cell, cell);
        QFETCH(Picked, picked);
        QFETCH(CursorKey, key);
        QFETCH(Cell, to);
        QFETCH(CursorMove, outcome);

        // The cursor is built directly in the row's state, so each row checks a single key from a
        // chosen starting point.
        KeyCursor cursor(shown, cell);
        QCOMPARE(cursor.move(grid, key, picked), outcome);
        QCOMPARE(cursor.cell(), to);
        // The cursor must be shown afterwards exactly when it was shown before or this key showed
        // it; a NoEffect on a hidden cursor, as with cells of no size, leaves it hidden.
        QCOMPARE(cursor.isShown(), shown || outcome == CursorMove::Shown);
    }

    // Showing outright (a press with the cursor hidden) follows the first key's rules; a shown cursor
    // stays put; hiding keeps the cell for the next showing.
    void showAndHide() {
        const Grid grid{4, 10, 10};
        // Hidden at {3, 3}; showing with {2, 1} takes that cell, as a pick does for the first key.
        KeyCursor cursor(false, {3, 3});
        QCOMPARE(cursor.show(grid, Cell{2, 1}), CursorMove::Shown);
        QCOMPARE(cursor.cell(), (Cell{2, 1}));
        // show on a shown cursor reports NoEffect and ignores the cell it is given.
        QCOMPARE(cursor.show(grid, Cell{0, 0}), CursorMove::NoEffect);
        QCOMPARE(cursor.cell(), (Cell{2, 1}));
        // hide returns true only when it hides a shown cursor; the second call finds it hidden and
        // returns false.
        QVERIFY(cursor.hide());
        QVERIFY(!cursor.isShown());
        QVERIFY(!cursor.hide());
        // After hiding, the next key only shows the cursor again at the kept {2, 1}, even End,
        // which on a shown cursor would move it to {2, 3}.
        QCOMPARE(cursor.move(grid, CursorKey::End, std::nullopt), CursorMove::Shown);
        QCOMPARE(cursor.cell(), (Cell{2, 1}));
        // With cells of no width, show reports NoEffect.
        QCOMPARE(cursor.show(Grid{4, 0, 10}, std::nullopt), CursorMove::NoEffect);
    }
};

// The main this builds creates no application object, as these tests use only the cursor's value
// types.
QTEST_APPLESS_MAIN(TestKeyCursor)
#include "tst_keycursor.moc"
