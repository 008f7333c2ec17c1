// The drawing by cells against the drawing of every cell. Two main windows play the same long, seeded
// stream of events side by side: one draws only the cells whose look changed, the other copies and frames
// every cell at every step. After every event, and while every message box is up, both views must hold
// the same pixels; and what the first window has painted of its view must be what its view holds, so
// that no changed cell is left unrepainted on the screen.

#include "ScriptedDesktop.h"
#include "forms/fMain.h"
#include "platform/ImageControl.h"

#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using pictile::platform::ImageControl;

namespace {

// Keeps a copy of every part of the view that is painted, as the screen would show it.
class ScreenMirror : public QObject {
public:
    explicit ScreenMirror(ImageControl* view) : view_(view) { view->installEventFilter(this); }

    QRegion painted; // everything painted since the test last cleared it

    // Where the view shows pixels of its bitmap that were never painted since, or that differ from it.
    QString staleAt() const {
        const QRect shown = view_->rect() & view_->picture().rect();
        if (shown.isEmpty())
            return {};
        if (mirror_.size() != view_->picture().size())
            return QStringLiteral("nothing painted since the picture changed size");
        for (int y = shown.top(); y <= shown.bottom(); ++y)
            for (int x = shown.left(); x <= shown.right(); ++x)
                if (mirror_.pixel(x, y) != view_->picture().pixel(x, y))
                    return QStringLiteral("%1,%2").arg(x).arg(y);
        return {};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::Paint) {
            const QImage& bitmap = view_->picture();
            if (mirror_.size() != bitmap.size()) {
                // A colour no picture here has, so that an unpainted pixel never passes for a painted one.
                mirror_ = QImage(bitmap.size(), QImage::Format_RGB32);
                mirror_.fill(qRgb(1, 254, 3));
            }
            QPainter painter(&mirror_);
            painted += static_cast<QPaintEvent*>(event)->region();
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region() & bitmap.rect())
                painter.drawImage(r.topLeft(), bitmap, r);
        }
        return false;
    }

private:
    ImageControl* view_;
    QImage mirror_;
};

// One player's window with everything the stream drives.
struct Player {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    std::unique_ptr<TfrmMain> window;
    ImageControl* view = nullptr;
    QList<QImage> viewsAtBoxes;
    QStringList staleAtBoxes;
    std::unique_ptr<ScreenMirror> mirror;

    Player(quint32 seed, bool everyCell) {
        desktop.seconds = seed;
        desktop.executable = QFile::encodeName(dir.filePath(QStringLiteral("Pictile")));
        window = std::make_unique<TfrmMain>(desktop);
        window->setDrawEveryCell(everyCell);
        view = window->findChild<ImageControl*>(QStringLiteral("imgMain"));
        mirror = std::make_unique<ScreenMirror>(view);
        desktop.onBox = [this](const ScriptedDesktop::Box&) {
            viewsAtBoxes << view->picture().copy();
            staleAtBoxes << mirror->staleAt();
        };
        window->show();
    }
    QAction* action(const QString& name) const { return window->findChild<QAction*>(name); }
};

// A press and a release straight to the view. QTest's clicks take the point 0,0 for "the middle of the
// widget", and Qt tells double clicks by time and place whatever the window, so that the same press on the
// second window right after the first would become a double click there alone.
void click(QWidget* view, Qt::MouseButton button, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), button, button, {});
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), button, {}, {});
    QApplication::sendEvent(view, &release);
}

QImage patterned(QSize size, int salt) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb((x * 7 + salt) & 0xFF, (y * 5 + salt * 3) & 0xFF, (x ^ y ^ salt) & 0xFF));
    return image;
}

} // namespace

class TestDrawing : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QStringList pictures;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());

        // Sides that are no multiple of most grid sizes, so that strips right of and below the board stay
        // outside every piece; one picture too small for some grids (pieces of no size).
        const QSize sizes[] = {{97, 61}, {203, 151}, {64, 130}, {427, 311}, {400, 300}, {13, 7}};
        int salt = 0;
        for (const QSize& size : sizes) {
            const QString path =
                dir.filePath(QStringLiteral("p%1x%2.bmp").arg(size.width()).arg(size.height()));
            QVERIFY(patterned(size, salt += 40).save(path, "BMP"));
            pictures << path;
        }
    }

    // A press on a 20 x 20 board draws and repaints the cells it changes and nothing else: the pick its
    // cell, the swap its two (one when a cell is swapped with itself).
    void aPressRepaintsItsCells_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("swap") << 21 << 398;
        QTest::newRow("swap with itself") << 57 << 57;
    }
    void aPressRepaintsItsCells() {
        QFETCH(int, first);
        QFETCH(int, second);
        Player player(7, false);
        QVERIFY(QTest::qWaitForWindowExposed(player.window.get()));
        player.desktop.filesToChoose.enqueue(pictures[3]);
        player.action(QStringLiteral("mnuGameOpen"))->trigger();
        player.action(QStringLiteral("mnuGameD20"))->trigger();
        player.action(QStringLiteral("mnuGameStart"))->trigger();
        QCoreApplication::processEvents();
        const auto& board = player.window->gameBoard();
        QCOMPARE(board.kazu(), 20);
        auto cell = [&](int n) {
            return QRect(n % 20 * board.partsW(), n / 20 * board.partsH(), board.partsW(), board.partsH());
        };
        // Pieces of the two cells must differ for the swap to change both; pick cells that show other pieces.
        QVERIFY(first == second || board.at(first / 20, first % 20) != board.at(second / 20, second % 20));

        player.mirror->painted = QRegion();
        click(player.view, Qt::LeftButton, cell(first).center());
        QCoreApplication::processEvents();
        QCOMPARE(player.mirror->painted, QRegion(cell(first)));

        player.mirror->painted = QRegion();
        click(player.view, Qt::LeftButton, cell(second).center());
        QCoreApplication::processEvents();
        QCOMPARE(player.mirror->painted, QRegion(cell(first)) + QRegion(cell(second)));
        QCOMPARE(player.mirror->staleAt(), QString());
    }

    void cellsMatchEveryCell_data() {
        QTest::addColumn<quint32>("seed");
        const int seeds = qEnvironmentVariableIntValue("PICTILE_DRAWING_SEEDS");
        for (quint32 seed = 1; seed <= quint32(seeds > 0 ? seeds : 6); ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void cellsMatchEveryCell() {
        QFETCH(quint32, seed);
        const int eventsWanted = qEnvironmentVariableIntValue("PICTILE_DRAWING_EVENTS");
        const int events = eventsWanted > 0 ? eventsWanted : 1200;
        QRandomGenerator random(seed);
        Player cells(seed, false);
        Player every(seed, true);
        QVERIFY(QTest::qWaitForWindowExposed(cells.window.get()));
        QVERIFY(QTest::qWaitForWindowExposed(every.window.get()));
        QCoreApplication::processEvents();

        QStringList commands{
            "mnuGameStart", "mnuAssistanceNot", "mnuAssistanceCorrect", "mnuAssistanceIncorrect",
            "popNotUse",    "popCorrect",       "popIncorrect"};
        for (QAction* item :
             cells.window->findChild<QActionGroup*>(QStringLiteral("grpDifficulty"))->actions())
            commands << item->objectName();
        const auto& board = cells.window->gameBoard();

        // A right press opens the view's context menu, which would take the next press for itself.
        auto settle = [] {
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            QCoreApplication::processEvents();
        };
        // Both players get the same event; the scripted answers are dealt to both alike.
        auto both = [&](const std::function<void(Player&)>& act) {
            QQueue<int> answers;
            for (int i = 0; i < 2; ++i)
                answers << (random.bounded(3) ? pictile::platform::IdYes : pictile::platform::IdNo);
            for (Player* p : {&cells, &every}) {
                p->desktop.answers = answers;
                act(*p);
                p->desktop.answers.clear();
                settle();
            }
        };
        auto pressCell = [&](Player& p, int cell) {
            const int k = std::max(1, board.kazu());
            const QPoint at(cell % k * board.partsW() + random.bounded(std::max(1, board.partsW())),
                            cell / k * board.partsH() + random.bounded(std::max(1, board.partsH())));
            click(p.view, Qt::LeftButton, at);
        };

        QString last;
        for (int n = 0; n < events; ++n) {
            const int kind = random.bounded(20);
            const bool onBoard = cells.window->isPlaying() && board.partsW() > 0 && board.partsH() > 0;
            if (kind < 8 && onBoard) {
                const int cell = random.bounded(board.kazu2());
                // Press the same spot once more now and then: a swap of a cell with itself.
                const int again = random.bounded(4) == 0 ? cell : -1;
                last = QStringLiteral("press cell %1%2").arg(cell).arg(again >= 0 ? " twice" : "");
                const quint32 state = random.generate();
                for (Player* p : {&cells, &every}) {
                    QRandomGenerator spot(state);
                    const int k = board.kazu();
                    auto press = [&](int c) {
                        const QPoint at(c % k * board.partsW() + int(spot.bounded(quint32(board.partsW()))),
                                        c / k * board.partsH() + int(spot.bounded(quint32(board.partsH()))));
                        click(p->view, Qt::LeftButton, at);
                    };
                    press(cell);
                    if (again >= 0 && p->window->isPlaying())
                        press(again);
                    settle();
                }
            } else if (kind == 8 && onBoard) {
                // Every piece home by presses, so that games complete, with whatever overlay is on.
                last = QStringLiteral("solve");
                for (Player* p : {&cells, &every}) {
                    const auto& b = p->window->gameBoard();
                    for (int i = 0; i < b.kazu2() && p->window->isPlaying(); ++i) {
                        if (!p->window->isFirstPick())
                            pressCell(*p, i);
                        for (int j = i; j < b.kazu2() && p->window->isPlaying(); ++j) {
                            if (b.at(j / b.kazu(), j % b.kazu()) == i) {
                                pressCell(*p, i);
                                pressCell(*p, j);
                                break;
                            }
                        }
                    }
                    settle();
                }
            } else if (kind < 11) {
                const QPoint at(random.bounded(std::max(1, cells.view->width())),
                                random.bounded(std::max(1, cells.view->height())));
                const Qt::MouseButton button = random.bounded(3) ? Qt::LeftButton : Qt::RightButton;
                last = QStringLiteral("press %1 at %2,%3").arg(int(button)).arg(at.x()).arg(at.y());
                both([&](Player& p) { click(p.view, button, at); });
            } else if (kind == 11) {
                const QString file = pictures[random.bounded(int(pictures.size()))];
                last = QStringLiteral("open ") + file.section(u'/', -1);
                both([&](Player& p) {
                    p.desktop.filesToChoose.enqueue(file);
                    p.action(QStringLiteral("mnuGameOpen"))->trigger();
                });
            } else {
                const QString name = commands[random.bounded(int(commands.size()))];
                last = name;
                both([&](Player& p) { p.action(name)->trigger(); });
            }

            const QString where = QStringLiteral("seed %1, event %2 (%3)").arg(seed).arg(n).arg(last);
            QVERIFY2(cells.window->isPlaying() == every.window->isPlaying() &&
                         cells.window->stepCount() == every.window->stepCount() &&
                         cells.window->isFirstPick() == every.window->isFirstPick(),
                     qPrintable(where + QStringLiteral(": the games went apart: %1 %2 / %3 %4")
                                            .arg(cells.window->isPlaying())
                                            .arg(cells.window->stepCount())
                                            .arg(every.window->isPlaying())
                                            .arg(every.window->stepCount())));
            QCOMPARE(cells.viewsAtBoxes.size(), every.viewsAtBoxes.size());
            for (qsizetype b = 0; b < cells.viewsAtBoxes.size(); ++b) {
                QVERIFY2(cells.viewsAtBoxes[b] == every.viewsAtBoxes[b],
                         qPrintable(where + QStringLiteral(": views differ while a box is up")));
                QVERIFY2(cells.staleAtBoxes[b].isEmpty(),
                         qPrintable(where + QStringLiteral(": not yet on the screen while a box is up: ") +
                                    cells.staleAtBoxes[b]));
            }
            cells.viewsAtBoxes.clear();
            every.viewsAtBoxes.clear();
            cells.staleAtBoxes.clear();
            every.staleAtBoxes.clear();
            QCOMPARE(cells.view->size(), every.view->size());
            if (cells.view->picture() != every.view->picture()) {
                const QImage& a = cells.view->picture();
                const QImage& b = every.view->picture();
                QString at = QStringLiteral("size");
                for (int y = 0; a.size() == b.size() && y < a.height() && at == QStringLiteral("size"); ++y)
                    for (int x = 0; x < a.width(); ++x)
                        if (a.pixel(x, y) != b.pixel(x, y)) {
                            at = QStringLiteral("pixel %1,%2 (cell %3,%4)")
                                     .arg(x)
                                     .arg(y)
                                     .arg(board.partsW() > 0 ? x / board.partsW() : -1)
                                     .arg(board.partsH() > 0 ? y / board.partsH() : -1);
                            break;
                        }
                QFAIL(qPrintable(where + QStringLiteral(": views differ at ") + at));
            }
            const QString stale = cells.mirror->staleAt();
            QVERIFY2(stale.isEmpty(), qPrintable(where + QStringLiteral(": not repainted at ") + stale));
        }
        int starts = 0, completions = 0;
        for (const auto& box : cells.desktop.boxes) {
            starts += box.text.endsWith(QStringLiteral(" Game\n Start!"));
            completions += box.caption == QStringLiteral("Complete!");
        }
        qInfo("seed %u: %d events, %d games started, %d completed", seed, events, starts, completions);
    }
};

QTEST_MAIN(TestDrawing)
#include "tst_drawing.moc"
