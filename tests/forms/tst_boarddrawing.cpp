// The board's drawing state on two bare image controls, without a window. A stand-in for the window's
// drawing routines plays short scripts of the game's events (a deal, picks, put-downs, swaps, changes of
// assistance) exactly as the window calls them: each routine hands its step to the drawing state first,
// and draws the whole board only when the state declines. After every showing, the view's pixels must be
// what drawing the whole board from scratch gives, and what was repainted must be exactly the cells whose
// pixels that changed.

#include "PaintSpy.h"
#include "forms/BoardDrawing.h"
#include "game/Board.h"
#include "game/Random.h"
#include "platform/ImageControl.h"

#include <QPaintEvent>
#include <QTest>
#include <optional>

using pictile::forms::BoardDrawing;
using pictile::game::Board;
using pictile::platform::Canvas;
using pictile::platform::ImageControl;
using pictile::testing::PaintSpy;

namespace {

constexpr QRgb blue = 0x0000FF;
constexpr QRgb fuchsia = 0xFF00FF;

// A picture in which no two pieces of any grid look alike, so that every change of a cell's piece changes
// its pixels.
QImage hashed(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            quint32 h = quint32(x) * 0x9E3779B1u ^ quint32(y) * 0x85EBCA77u;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            image.setPixel(x, y, 0xFF000000u | (h & 0xFFFFFFu));
        }
    }
    return image;
}

// The view, the source and the board as the main window holds them, with its drawing routines.
struct Stage {
    ImageControl source;
    ImageControl view;
    Board board;
    BoardDrawing drawing{view, source, board};
    PaintSpy spy{&view};
    int assistMode = 0;
    int selX = 0, selY = 0;
    bool firstPick = true;

    // What the whole drawing steps since the last deal of pieces leave: frames, and the inverted cell.
    bool framed = false;
    std::optional<QPoint> inverted;

    explicit Stage(const QImage& picture) {
        source.setPicture(picture);
        view.setPicture(picture);
        view.setFixedSize(picture.size());
    }

    QRgb frameOf(int r, int c) const {
        const bool home = board.isHome(r, c);
        if ((home && assistMode == 1) || (!home && assistMode == 2))
            return home ? blue : fuchsia;
        return BoardDrawing::kNoFrame;
    }

    void drawParts() {
        framed = false;
        inverted.reset();
        if (drawing.recordPieces())
            return;
        const int k = board.kazu(), w = board.partsW(), h = board.partsH();
        QList<Canvas::Blit> pieces;
        for (int r = 0; r < k; ++r)
            for (int c = 0; c < k; ++c)
                pieces.append(
                    {QPoint(c * w, r * h), QRect(board.at(r, c) % k * w, board.at(r, c) / k * h, w, h)});
        view.canvas().copyRects(source, pieces);
        drawing.drewWhole();
    }
    void drawAssistance() {
        Canvas& canvas = view.canvas();
        canvas.pen.mode = Canvas::PenMode::Copy;
        canvas.pen.width = 1;
        if (assistMode == 0)
            return;
        framed = true;
        if (drawing.recordFrames([this](int r, int c) { return frameOf(r, c); }))
            return;
        for (int r = 0; r < board.kazu(); ++r) {
            for (int c = 0; c < board.kazu(); ++c) {
                if (const QRgb frame = frameOf(r, c); frame != BoardDrawing::kNoFrame) {
                    canvas.brush.style = Canvas::BrushStyle::Clear;
                    canvas.pen.color = QColor::fromRgb(frame);
                    canvas.rectangle(c * board.partsW(), r * board.partsH(), (c + 1) * board.partsW(),
                                     (r + 1) * board.partsH());
                }
            }
        }
    }
    void drawSelectionFrame() {
        inverted = inverted ? std::nullopt : std::optional<QPoint>(QPoint(selX, selY));
        Canvas& canvas = view.canvas();
        canvas.brush.style = Canvas::BrushStyle::Clear;
        canvas.pen.mode = Canvas::PenMode::Not;
        canvas.pen.width = 2;
        if (drawing.toggleSelection(selY, selX))
            return;
        canvas.rectangle(selX * board.partsW(), selY * board.partsH(), (selX + 1) * board.partsW(),
                         (selY + 1) * board.partsH());
    }

    // The whole board drawn from scratch on the picture: every piece, the frames, the inverted cell.
    QImage wholeBoard() const {
        ImageControl fresh;
        fresh.setPicture(source.picture());
        Canvas& canvas = fresh.canvas();
        const int k = board.kazu(), w = board.partsW(), h = board.partsH();
        for (int r = 0; r < k; ++r)
            for (int c = 0; c < k; ++c)
                canvas.copyRect(c * w, r * h, source,
                                QRect(board.at(r, c) % k * w, board.at(r, c) / k * h, w, h));
        canvas.brush.style = Canvas::BrushStyle::Clear;
        for (int r = 0; r < k && framed; ++r) {
            for (int c = 0; c < k; ++c) {
                if (const QRgb frame = frameOf(r, c); frame != BoardDrawing::kNoFrame) {
                    canvas.pen = {QColor::fromRgb(frame), 1, Canvas::PenMode::Copy};
                    canvas.rectangle(c * w, r * h, (c + 1) * w, (r + 1) * h);
                }
            }
        }
        if (inverted) {
            canvas.pen = {Qt::black, 2, Canvas::PenMode::Not};
            canvas.rectangle(inverted->x() * w, inverted->y() * h, (inverted->x() + 1) * w,
                             (inverted->y() + 1) * h);
        }
        return fresh.picture().copy();
    }
};

// The cells whose pixels differ between two drawings of a board.
QRegion changedCells(const QImage& before, const QImage& after, const Board& board) {
    QRegion changed;
    for (int r = 0; r < board.kazu(); ++r) {
        for (int c = 0; c < board.kazu(); ++c) {
            const QRect cell(c * board.partsW(), r * board.partsH(), board.partsW(), board.partsH());
            if (before.copy(cell) != after.copy(cell))
                changed += cell;
        }
    }
    return changed;
}

} // namespace

class TestBoardDrawing : public QObject {
    Q_OBJECT

private slots:
    void scripts_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("kazu");
        // Steps: "deal", "pick N" and "press N" (cell N in reading order; a press on the picked cell puts
        // it down, on another swaps the two), "assist M" (0 none, 1 the correct pieces, 2 the incorrect).
        QTest::addColumn<QStringList>("script");
        const QSize small(301, 257), large(1003, 997);
        const QStringList plain{"deal",    "pick 4", "press 4", "pick 0",
                                "press 8", "pick 8", "press 2", "pick 2"};
        const QStringList assisted{"assist 1", "deal",     "pick 3",  "press 3",  "pick 5", "press 1",
                                   "assist 2", "pick 7",   "press 0", "assist 0", "pick 6", "assist 1",
                                   "press 6",  "assist 2", "pick 2",  "assist 2", "press 5"};
        QTest::newRow("3 x 3, deal, pick, put down, swap") << small << 3 << plain;
        QTest::newRow("3 x 3, every assistance mode, frames over the pick") << small << 3 << assisted;
        QTest::newRow("20 x 20, deal, pick, put down, swap")
            << large << 20 << QStringList{"deal",      "pick 21",  "press 21", "pick 0",
                                          "press 399", "pick 399", "press 19", "pick 380"};
        QTest::newRow("20 x 20, every assistance mode, frames over the pick")
            << large << 20
            << QStringList{"assist 2",  "deal",     "pick 57",  "press 57", "pick 210", "press 398",
                           "assist 1",  "pick 0",   "press 1",  "assist 0", "pick 12",  "assist 2",
                           "press 300", "pick 399", "assist 1", "press 20"};
    }

    void scripts() {
        QFETCH(QSize, picture);
        QFETCH(int, kazu);
        QFETCH(QStringList, script);
        Stage stage(hashed(picture));
        stage.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        QCoreApplication::processEvents();
        pictile::game::Random random;
        random.seed(kazu * 1000u + quint32(picture.width()));

        QImage shown = stage.view.picture().copy();
        bool dealt = false;
        // Shows the view as the window does, then checks its pixels and what was repainted.
        auto showView = [&](bool now, const QString& where) {
            stage.spy.painted = QRegion();
            stage.drawing.showView(now);
            QCoreApplication::processEvents();
            const QImage whole = stage.wholeBoard();
            if (stage.view.picture() != whole)
                return QStringLiteral("%1: the view differs from the whole board").arg(where);
            // A deal repaints the whole board (the window sizes its view to the board then); before any
            // deal nothing is known of the view, and all of it is repainted.
            const QRegion expected = dealt ? changedCells(shown, whole, stage.board)
                                     : stage.board.kazu() > 0
                                         ? QRegion(0, 0, stage.board.fullW(), stage.board.fullH())
                                         : QRegion(stage.view.rect());
            if (stage.spy.painted != expected)
                return QStringLiteral("%1: repainted %2 rectangles over %3 pixels, wanted %4 over %5")
                    .arg(where)
                    .arg(stage.spy.painted.rectCount())
                    .arg(QString::number(stage.spy.painted.boundingRect().width()) + "x" +
                         QString::number(stage.spy.painted.boundingRect().height()))
                    .arg(expected.rectCount())
                    .arg(QString::number(expected.boundingRect().width()) + "x" +
                         QString::number(expected.boundingRect().height()));
            shown = whole;
            dealt = stage.board.kazu() > 0;
            return QString();
        };

        for (const QString& step : script) {
            const QStringList words = step.split(' ');
            const int n = words.value(1).toInt();
            QString fault;
            if (words[0] == "deal") {
                // As a new game: the grid changes, and the view is drawn the whole way.
                stage.drawing.forgetView();
                stage.board.setKazu(kazu);
                stage.board.fitPicture(picture.width(), picture.height());
                stage.board.ShufflePieces(random);
                stage.firstPick = true;
                dealt = false;
                stage.drawParts();
                stage.drawAssistance();
                fault = showView(true, step);
            } else if (words[0] == "assist") {
                stage.assistMode = n;
                stage.drawParts();
                stage.drawAssistance();
                fault = showView(true, step);
            } else if (words[0] == "pick") {
                QVERIFY2(stage.firstPick, qPrintable(step + ": a pick is held already"));
                stage.selX = n % kazu;
                stage.selY = n / kazu;
                stage.firstPick = false;
                stage.drawParts();
                stage.drawAssistance();
                stage.drawSelectionFrame();
                fault = showView(false, step);
            } else if (words[0] == "press") {
                QVERIFY2(!stage.firstPick, qPrintable(step + ": nothing is picked"));
                stage.board.swapCells(n / kazu, n % kazu, stage.selY, stage.selX);
                stage.drawParts();
                fault = showView(true, step + " (pieces)");
                if (fault.isEmpty() && !stage.board.IsComplete()) {
                    stage.drawAssistance();
                    fault = showView(false, step + " (assistance)");
                }
                stage.firstPick = true;
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    // Where the board cannot be drawn by cells the state declines every step, and the whole drawing
    // stays the only one: a grid larger than the picture has pieces of no size, and with every-cell
    // drawing asked for nothing is ever taken by cells.
    void declinesWhatItCannotDraw_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("kazu");
        QTest::addColumn<bool>("everyCell");
        QTest::newRow("pieces of no size") << QSize(13, 7) << 20 << false;
        QTest::newRow("every cell asked for") << QSize(301, 257) << 3 << true;
    }
    void declinesWhatItCannotDraw() {
        QFETCH(QSize, picture);
        QFETCH(int, kazu);
        QFETCH(bool, everyCell);
        Stage stage(hashed(picture));
        stage.drawing.setDrawEveryCell(everyCell);
        stage.board.setKazu(kazu);
        stage.board.fitPicture(picture.width(), picture.height());
        pictile::game::Random random;
        random.seed(5);
        stage.board.ShufflePieces(random);
        stage.drawParts();
        QVERIFY(!stage.drawing.recordPieces());
        QVERIFY(!stage.drawing.recordFrames([](int, int) { return blue; }));
        QVERIFY(!stage.drawing.toggleSelection(0, 0));
    }
};

QTEST_MAIN(TestBoardDrawing)
#include "tst_boarddrawing.moc"
