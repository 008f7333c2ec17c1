// The keyboard cursor's rules, on their own: which cell a key leaves the cursor on, and whether the key
// showed it, moved it or changed nothing.

#include "game/KeyCursor.h"

#include <QTest>

using pictile::game::CursorCell;
using pictile::game::CursorGrid;
using pictile::game::CursorKey;
using pictile::game::CursorMove;
using pictile::game::KeyCursor;

using Picked = std::optional<CursorCell>;
Q_DECLARE_METATYPE(CursorGrid)
Q_DECLARE_METATYPE(CursorCell)
Q_DECLARE_METATYPE(Picked)
Q_DECLARE_METATYPE(CursorKey)
Q_DECLARE_METATYPE(CursorMove)

// What a failed comparison prints.
namespace pictile::game {
char* toString(const CursorCell& cell) {
    return qstrdup("column " + QByteArray::number(cell.col) + ", row " + QByteArray::number(cell.row));
}
char* toString(CursorMove move) {
    return qstrdup(move == CursorMove::Shown ? "shown" : move == CursorMove::Moved ? "moved" : "no effect");
}
char* toString(const CursorGrid& grid) {
    return qstrdup(QByteArray::number(grid.kazu) + " cells of " + QByteArray::number(grid.cellW) + " x " +
                   QByteArray::number(grid.cellH));
}
} // namespace pictile::game

class TestKeyCursor : public QObject {
    Q_OBJECT

private slots:
    void gridOfAPicture_data() {
        QTest::addColumn<int>("kazu");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<CursorGrid>("grid");
        QTest::newRow("3 over 400 x 300") << 3 << QSize(400, 300) << CursorGrid{3, 133, 100};
        QTest::newRow("20 over 1003 x 997") << 20 << QSize(1003, 997) << CursorGrid{20, 50, 49};
        QTest::newRow("cells of no width") << 20 << QSize(13, 300) << CursorGrid{20, 0, 15};
        QTest::newRow("kazu 0") << 0 << QSize(400, 300) << CursorGrid{};
        QTest::newRow("kazu past the board") << 21 << QSize(400, 300) << CursorGrid{};
    }
    void gridOfAPicture() {
        QFETCH(int, kazu);
        QFETCH(QSize, picture);
        QFETCH(CursorGrid, grid);
        QCOMPARE(pictile::game::cursorGrid(kazu, picture.width(), picture.height()), grid);
    }

    void move_data() {
        QTest::addColumn<CursorGrid>("grid");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<CursorCell>("cell");
        QTest::addColumn<Picked>("picked");
        QTest::addColumn<CursorKey>("key");
        QTest::addColumn<CursorCell>("to");
        QTest::addColumn<CursorMove>("outcome");

        const CursorGrid g3{3, 100, 80};
        const CursorGrid g20{20, 50, 49};
        const Picked none;
        using K = CursorKey;
        using M = CursorMove;

        QTest::newRow("left") << g3 << true << CursorCell{1, 1} << none << K::Left << CursorCell{0, 1} << M::Moved;
        QTest::newRow("right") << g3 << true << CursorCell{1, 1} << none << K::Right << CursorCell{2, 1} << M::Moved;
        QTest::newRow("up") << g3 << true << CursorCell{1, 1} << none << K::Up << CursorCell{1, 0} << M::Moved;
        QTest::newRow("down") << g3 << true << CursorCell{1, 1} << none << K::Down << CursorCell{1, 2} << M::Moved;
        QTest::newRow("home") << g20 << true << CursorCell{7, 5} << none << K::Home << CursorCell{0, 5} << M::Moved;
        QTest::newRow("end") << g20 << true << CursorCell{7, 5} << none << K::End << CursorCell{19, 5} << M::Moved;

        // No wrap: a key against its edge changes nothing.
        QTest::newRow("left at the left edge")
            << g3 << true << CursorCell{0, 2} << none << K::Left << CursorCell{0, 2} << M::NoEffect;
        QTest::newRow("right at the right edge")
            << g20 << true << CursorCell{19, 4} << none << K::Right << CursorCell{19, 4} << M::NoEffect;
        QTest::newRow("up at the top edge")
            << g3 << true << CursorCell{2, 0} << none << K::Up << CursorCell{2, 0} << M::NoEffect;
        QTest::newRow("down at the bottom edge")
            << g20 << true << CursorCell{3, 19} << none << K::Down << CursorCell{3, 19} << M::NoEffect;
        QTest::newRow("home at the first column")
            << g3 << true << CursorCell{0, 1} << none << K::Home << CursorCell{0, 1} << M::NoEffect;
        QTest::newRow("end at the last column")
            << g3 << true << CursorCell{2, 1} << none << K::End << CursorCell{2, 1} << M::NoEffect;
        QTest::newRow("a 1 x 1 grid has nowhere to go")
            << CursorGrid{1, 400, 300} << true << CursorCell{0, 0} << none << K::End << CursorCell{0, 0}
            << M::NoEffect;

        // The first key only shows the cursor, whichever key it is.
        QTest::newRow("first key shows where it was")
            << g3 << false << CursorCell{1, 2} << none << K::Right << CursorCell{1, 2} << M::Shown;
        QTest::newRow("first key at an edge still shows")
            << g3 << false << CursorCell{0, 0} << none << K::Left << CursorCell{0, 0} << M::Shown;
        QTest::newRow("first key shows on the picked cell")
            << g20 << false << CursorCell{1, 2} << Picked(CursorCell{13, 8}) << K::Home << CursorCell{13, 8}
            << M::Shown;
        QTest::newRow("a pick does not pull a shown cursor")
            << g20 << true << CursorCell{1, 2} << Picked(CursorCell{13, 8}) << K::Down << CursorCell{1, 3}
            << M::Moved;
        // A grid that shrank since the cursor was last shown: one past its last column or row is outside.
        QTest::newRow("one past a shrunk grid's last column")
            << g3 << false << CursorCell{3, 1} << none << K::Up << CursorCell{0, 0} << M::Shown;
        QTest::newRow("one past a shrunk grid's last row")
            << g3 << false << CursorCell{1, 3} << none << K::Up << CursorCell{0, 0} << M::Shown;
        QTest::newRow("on a shrunk grid's last cell")
            << g3 << false << CursorCell{2, 2} << none << K::Up << CursorCell{2, 2} << M::Shown;
        QTest::newRow("a cell before the grid")
            << g3 << false << CursorCell{-1, 1} << none << K::Up << CursorCell{0, 0} << M::Shown;

        // Cells of no size have nothing to show, and the cursor stays as it was.
        QTest::newRow("cells of no width")
            << CursorGrid{20, 0, 15} << false << CursorCell{1, 1} << none << K::Right << CursorCell{1, 1}
            << M::NoEffect;
        QTest::newRow("cells of no height")
            << CursorGrid{20, 15, 0} << false << CursorCell{1, 1} << Picked(CursorCell{4, 4}) << K::Right
            << CursorCell{1, 1} << M::NoEffect;
        QTest::newRow("no grid at all") << CursorGrid{} << false << CursorCell{0, 0} << none << K::Down
                                        << CursorCell{0, 0} << M::NoEffect;
    }
    void move() {
        QFETCH(CursorGrid, grid);
        QFETCH(bool, shown);
        QFETCH(CursorCell, cell);
        QFETCH(Picked, picked);
        QFETCH(CursorKey, key);
        QFETCH(CursorCell, to);
        QFETCH(CursorMove, outcome);

        KeyCursor cursor(shown, cell);
        QCOMPARE(cursor.move(grid, key, picked), outcome);
        QCOMPARE(cursor.cell(), to);
        QCOMPARE(cursor.isShown(), shown || outcome == CursorMove::Shown);
    }

    // Showing outright (a press with the cursor hidden) follows the first key's rules; a shown cursor
    // stays put; hiding keeps the cell for the next showing.
    void showAndHide() {
        const CursorGrid grid{4, 10, 10};
        KeyCursor cursor(false, {3, 3});
        QCOMPARE(cursor.show(grid, CursorCell{1, 2}), CursorMove::Shown);
        QCOMPARE(cursor.cell(), (CursorCell{1, 2}));
        QCOMPARE(cursor.show(grid, CursorCell{0, 0}), CursorMove::NoEffect);
        QCOMPARE(cursor.cell(), (CursorCell{1, 2}));
        QVERIFY(cursor.hide());
        QVERIFY(!cursor.isShown());
        QVERIFY(!cursor.hide());
        QCOMPARE(cursor.move(grid, CursorKey::End, std::nullopt), CursorMove::Shown);
        QCOMPARE(cursor.cell(), (CursorCell{1, 2}));
        QCOMPARE(cursor.show(CursorGrid{4, 0, 10}, std::nullopt), CursorMove::NoEffect);
    }
};

QTEST_APPLESS_MAIN(TestKeyCursor)
#include "tst_keycursor.moc"
