/*
 * Tests for the puzzle board and its random source: the generator's fixed output, a known 3 x 3
 * deal, deals that are permutations at every size, completion checks under swaps, and the part and
 * picture sizes for a given side count. Each test makes its own Board and seeds its own Random, so
 * every deal is reproducible. ShufflePieces takes the source and advances it, which the deal tests
 * count on.
 */
#include "game/Board.h"
#include "game/Random.h"

#include <QTest>
#include <set>

using pictile::game::Board;
using pictile::game::Random;

class TestBoard : public QObject {
    Q_OBJECT

private slots:
    // The exact values pin the generator's arithmetic: any change to it changes every deal, and
    // this test fails first.
    void randomSequenceIsFixed() {
        Random r;
        r.seed(1);
        const QList<int> expected{346, 130, 10982, 1090, 11656, 7117};
        QList<int> got;
        for (int i = 0; i < expected.size(); ++i)
            got << r.draw();
        QCOMPARE(got, expected);

        r.seed(0);
        QCOMPARE(r.draw(), 0);
    }

    void knownDealForSeedOne() {
        Board b;
        b.setKazu(3);
        Random r;
        r.seed(1);
        // The shuffle draws from r itself, so r is left advanced by however many draws the deal
        // took.
        b.ShufflePieces(r);
        const int expected[3][3] = {{4, 2, 1}, {7, 0, 5}, {6, 3, 8}};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                QCOMPARE(b.at(row, col), expected[row][col]);

        // The deal above takes exactly 19 draws: the 20th draw of a fresh source must be the next one.
        Random reference;
        reference.seed(1);
        for (int i = 0; i < 19; ++i)
            reference.draw();
        QCOMPARE(r.draw(), reference.draw());
    }

    void dealIsAPermutationForEverySize() {
        // Seed 0 and the largest 32-bit seed reach both ends of the seed range; one source serves
        // every size in turn, so later sizes start from wherever the earlier deals left it.
        for (std::uint32_t seed : {0u, 1u, 1765432109u, 0xFFFFFFFFu}) {
            Random r;
            r.seed(seed);
            for (int k = 1; k <= Board::kMaxKazu; ++k) {
                Board b;
                b.setKazu(k);
                b.ShufflePieces(r);
                std::set<int> seen;
                for (int row = 0; row < k; ++row)
                    for (int col = 0; col < k; ++col)
                        seen.insert(b.at(row, col));
                // A set of k * k values whose smallest is 0 and largest is k * k - 1 can only hold
                // each of 0 to k * k - 1 once.
                QCOMPARE(int(seen.size()), k * k);
                QCOMPARE(*seen.begin(), 0);
                QCOMPARE(*seen.rbegin(), k * k - 1);
            }
        }
    }

    void smallerGameLeavesTheRestOfTheGridAlone() {
        Board b;
        Random r;
        r.seed(7);
        b.setKazu(20);
        b.ShufflePieces(r);
        // A 20 x 20 deal fills the corner cell; the 3 x 3 shuffle that follows must leave cells
        // outside its own 3 x 3 corner untouched.
        const int corner = b.at(19, 19);
        b.setKazu(3);
        b.ShufflePieces(r);
        QCOMPARE(b.at(19, 19), corner);
    }

    void completionFollowsSwaps() {
        Board b;
        b.setKazu(4);
        // Reach the solved board by swapping each home piece into place.
        Random r;
        r.seed(3);
        b.ShufflePieces(r);
        // A selection sort by swaps: for each index i, find the cell at or after i holding piece i
        // and swap it into cell i (row i / 4, column i % 4), so cell i ends holding i.
        for (int i = 0; i < b.kazu2(); ++i) {
            for (int j = i; j < b.kazu2(); ++j) {
                if (b.at(j / 4, j % 4) == i) {
                    b.swapCells(i / 4, i % 4, j / 4, j % 4);
                    break;
                }
            }
        }
        QVERIFY(b.IsComplete());
        // A swap undone by the same swap restores completion, and swapping a cell with itself
        // changes nothing.
        b.swapCells(0, 1, 3, 2);
        QVERIFY(!b.IsComplete());
        b.swapCells(3, 2, 0, 1);
        QVERIFY(b.IsComplete());
        b.swapCells(2, 2, 2, 2);
        QVERIFY(b.IsComplete());
    }

    // A solved board with one pair of cells swapped is not complete, wherever the pair lies: the check
    // must look at every row and every column up to the last.
    void anyMisplacedPairIsIncomplete_data() {
        QTest::addColumn<int>("kazu");
        QTest::addColumn<QList<int>>("cells"); // row1, col1, row2, col2
        QTest::newRow("top row") << 4 << QList<int>{0, 0, 0, 3};
        QTest::newRow("bottom row") << 4 << QList<int>{3, 1, 3, 2};
        QTest::newRow("bottom row, 3 x 3") << 3 << QList<int>{2, 0, 2, 2};
        QTest::newRow("right column") << 5 << QList<int>{1, 4, 3, 4};
        QTest::newRow("last cell and its neighbour") << 20 << QList<int>{19, 18, 19, 19};
        QTest::newRow("2 x 2") << 2 << QList<int>{1, 0, 1, 1};
    }
    void anyMisplacedPairIsIncomplete() {
        QFETCH(int, kazu);
        QFETCH(QList<int>, cells);
        Board b;
        b.setKazu(kazu);
        Random r;
        r.seed(11);
        b.ShufflePieces(r);
        for (int i = 0; i < b.kazu2(); ++i)
            for (int j = i; j < b.kazu2(); ++j)
                if (b.at(j / kazu, j % kazu) == i) {
                    b.swapCells(i / kazu, i % kazu, j / kazu, j % kazu);
                    break;
                }
        QVERIFY(b.IsComplete());
        b.swapCells(cells[0], cells[1], cells[2], cells[3]);
        QVERIFY(!b.IsComplete());
    }

    void oneByOneIsAlwaysSolved() {
        Board b;
        b.setKazu(1);
        Random r;
        r.seed(99);
        b.ShufflePieces(r);
        QCOMPARE(b.at(0, 0), 0);
        QVERIFY(b.IsComplete());
    }

    void geometry_data() {
        QTest::addColumn<int>("kazu");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("expected"); // partsW, partsH, fullW, fullH
        // Part sizes are the picture's sides divided by kazu, rounded down, and the full sizes are
        // the parts times kazu: 400 / 7 = 57 and 300 / 7 = 42, giving 399 by 294.
        QTest::newRow("builtin 3") << 3 << 400 << 300 << QList<int>{133, 100, 399, 300};
        QTest::newRow("builtin 7") << 7 << 400 << 300 << QList<int>{57, 42, 399, 294};
        QTest::newRow("builtin 20") << 20 << 400 << 300 << QList<int>{20, 15, 400, 300};
        // 9 / 10 rounds down to 0, so both the part width and the full width are 0.
        QTest::newRow("narrower than kazu") << 10 << 9 << 300 << QList<int>{0, 30, 0, 300};
    }
    void geometry() {
        QFETCH(int, kazu);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<int>, expected);
        Board b;
        b.setKazu(kazu);
        b.fitPicture(width, height);
        QCOMPARE((QList<int>{b.partsW(), b.partsH(), b.fullW(), b.fullH()}), expected);
        QCOMPARE(b.kazu2(), kazu * kazu);
    }
};

// Runs without a QApplication object, since none of these tests needs one.
QTEST_APPLESS_MAIN(TestBoard)
#include "tst_board.moc"
