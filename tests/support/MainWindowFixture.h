#pragma once
// What the main window's tests share: a window on a scripted desktop with its program folder of its own,
// and the helpers that press, key and look at it as a player would.
#include "RemoveByBytes.h"
#include "ScriptedDesktop.h"
#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/ImageControl.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QRegion>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <optional>

using pictile::platform::ImageControl;

// The built-in picture decoded straight from the committed file's 16-bit pixels, independently of the
// program's reader: 5-bit channels widened so that full scale stays full scale.
inline QImage builtinFromFile() {
    QFile file(QStringLiteral(PICTILE_SOURCE_DIR "/resources/builtin.bmp"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 offset = qFromLittleEndian<quint32>(data + 10);
    QImage image(400, 300, QImage::Format_RGB32);
    auto widen = [](int v) { return (v << 3) | (v >> 2); };
    for (int y = 0; y < 300; ++y) {
        const uchar* row = data + offset + (299 - y) * 800;
        for (int x = 0; x < 400; ++x) {
            const int v = qFromLittleEndian<quint16>(row + 2 * x);
            image.setPixel(x, y, qRgb(widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31)));
        }
    }
    return image;
}

// A second window with a settings folder of its own, played with the mouse beside one played from the
// keyboard: the two must end up alike in every respect.
struct MouseTwin {
    QTemporaryDir folder;
    ScriptedDesktop desktop;
    std::unique_ptr<TfrmMain> window;
    ImageControl* view = nullptr;
    MouseTwin() {
        desktop.executable = QFile::encodeName(folder.filePath(QStringLiteral("Pictile")));
        window = std::make_unique<TfrmMain>(desktop);
        window->show();
        view = window->findChild<ImageControl*>(QStringLiteral("imgMain"));
    }
};

class MainWindowFixture : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> programDir;
    std::unique_ptr<ScriptedDesktop> desktop;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<TfrmExample> example;

    // The program's end: the example window goes first, then the main window saves the settings.
    void closeProgram() {
        example.reset();
        window.reset();
    }

    QString settingsPath() const { return programDir->filePath(QStringLiteral("Pictile.ini")); }
    void writeSettings(const QByteArray& bytes) {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readSettings() {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    TfrmMain& open() {
        closeProgram();
        window = std::make_unique<TfrmMain>(*desktop);
        example = std::make_unique<TfrmExample>(*window);
        window->setExampleWindow(example.get());
        window->show();
        [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(window.get());
        return *window;
    }
    template <class T> T* child(const char* name) { return window->findChild<T*>(QString::fromLatin1(name)); }
    QAction* action(const char* name) { return child<QAction>(name); }
    ImageControl* view() { return child<ImageControl>("imgMain"); }
    QSize clientArea() { return QSize(window->width(), window->height() - window->menuBar()->height()); }
    QImage shown() { return view()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QString label2() { return child<QLabel>("Label2")->text(); }

    // A press in the middle of a cell of the running game's board.
    void press(int row, int col, Qt::MouseButton button = Qt::LeftButton) {
        const auto& b = window->gameBoard();
        QTest::mouseClick(view(), button, {},
                          QPoint(col * b.partsW() + b.partsW() / 2, row * b.partsH() + b.partsH() / 2));
    }
    // Puts every piece home, one swap at a time, after first swapping a cell with itself until only the
    // needed swaps are left to reach `steps` in all.
    void solve(int steps) {
        const auto& b = window->gameBoard();
        QList<QPair<int, int>> swaps;
        int cells[20][20];
        for (int r = 0; r < b.kazu(); ++r)
            for (int c = 0; c < b.kazu(); ++c)
                cells[r][c] = b.at(r, c);
        for (int i = 0; i < b.kazu2(); ++i) {
            const int r = i / b.kazu(), c = i % b.kazu();
            if (cells[r][c] == i)
                continue;
            for (int j = i + 1; j < b.kazu2(); ++j) {
                if (cells[j / b.kazu()][j % b.kazu()] == i) {
                    std::swap(cells[r][c], cells[j / b.kazu()][j % b.kazu()]);
                    swaps << qMakePair(i, j);
                    break;
                }
            }
        }
        QVERIFY(swaps.size() <= steps);
        for (int n = int(swaps.size()); n < steps; ++n) {
            press(b.kazu() - 1, 0);
            press(b.kazu() - 1, 0);
        }
        for (const auto& [i, j] : swaps) {
            press(i / b.kazu(), i % b.kazu());
            press(j / b.kazu(), j % b.kazu());
        }
    }
    // What the view must hold for the running board: every cell's piece copied from the picture.
    QImage arranged(const QImage& picture) {
        const auto& b = window->gameBoard();
        QImage image = picture;
        for (int r = 0; r < b.kazu(); ++r)
            for (int c = 0; c < b.kazu(); ++c) {
                const int p = b.at(r, c);
                const QImage piece = picture.copy(p % b.kazu() * b.partsW(), p / b.kazu() * b.partsH(),
                                                  b.partsW(), b.partsH());
                for (int y = 0; y < b.partsH(); ++y)
                    for (int x = 0; x < b.partsW(); ++x)
                        image.setPixel(c * b.partsW() + x, r * b.partsH() + y, piece.pixel(x, y));
            }
        return image;
    }
    // A picture file made for the test; its pixels are a gradient with detail, so a misplaced row shows.
    QString makePicture(const QString& name, QSize size, const char* format, int truncateTo = -1) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x * y) & 0xFF));
        const QString path = programDir->filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        if (!image.save(path, format, 100))
            return QString();
        if (truncateTo >= 0)
            QFile(path).resize(truncateTo);
        return path;
    }
    QImage fileImage(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }
    QImage shownExample() { return example->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A start-up cut short before it knew the program's folder saves the settings in the current folder:
    // make that the test's own until the window is gone.
    auto insideProgramDir() {
        const QString current = QDir::currentPath();
        QDir::setCurrent(programDir->path());
        return qScopeGuard([this, current] {
            closeProgram();
            QDir::setCurrent(current);
        });
    }

    QList<int> cells() {
        QList<int> list;
        const auto& b = window->gameBoard();
        for (int r = 0; r < b.kazu(); ++r)
            for (int c = 0; c < b.kazu(); ++c)
                list << b.at(r, c);
        return list;
    }

    // The keyboard: a key as the player types it, to the control that has the keyboard.
    void key(Qt::Key code, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window.get();
        QTest::keyClick(target, code, modifiers);
    }
    // Shows the keyboard cursor if it is hidden, then walks it to a cell with the arrow keys.
    void cursorTo(int row, int col) {
        if (!window->keyCursorCell())
            key(Qt::Key_Home);
        key(Qt::Key_Home);
        for (int i = 0; i < pictile::game::Board::kMaxKazu; ++i)
            key(Qt::Key_Up);
        for (int i = 0; i < row; ++i)
            key(Qt::Key_Down);
        for (int i = 0; i < col; ++i)
            key(Qt::Key_Right);
        QCOMPARE(window->keyCursorCell(), std::optional<QPoint>(QPoint(col, row)));
    }
    // The rectangle of a cell of the keyboard cursor's grid: the current difficulty over the picture.
    QRect cursorCell(QPoint cell) {
        const int k = window->gameBoard().kazu();
        const QSize picture = view()->picture().size();
        return QRect(cell.x() * (picture.width() / k), cell.y() * (picture.height() / k), picture.width() / k,
                     picture.height() / k);
    }
    // What the screen shows against the view's bitmap: equal outside the keyboard cursor's ring, and
    // inside it black and white dashes, both.
    void ringOnScreen(QPoint cell) {
        const QImage screen = shown();
        const QImage& bitmap = view()->picture();
        const QRegion ring = ImageControl::keyCursorRing(cursorCell(cell));
        QVERIFY(!ring.isEmpty());
        QSet<QRgb> ringColours;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                if (ring.contains(QPoint(x, y)))
                    ringColours << screen.pixel(x, y);
                else if (screen.pixel(x, y) != bitmap.pixel(x, y))
                    QFAIL(qPrintable(
                        QStringLiteral("pixel %1,%2 off the ring differs from the view").arg(x).arg(y)));
            }
        QCOMPARE(ringColours, (QSet<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
    }
    // What a refusal must leave as it was, taken once a game is started with a pick pending: the view's
    // bitmap, the window's place and the number of boxes said so far.
    struct BeforeARefusal {
        QImage view;
        QRect geometry;
        int boxes = 0;
    };
    BeforeARefusal startGameWithAPick() {
        open();
        action("mnuGameStart")->trigger();
        press(2, 1);
        return {view()->picture(), window->geometry(), int(desktop->boxes.size())};
    }
    // What a refused picture leaves: the view and the window as they were, the built-in picture, and the
    // game going on, its pending pick still swapping at the next press.
    void gameGoesOnAfterARefusal(const QImage& viewBefore, const QRect& geometryBefore) {
        QCOMPARE(view()->picture(), viewBefore);
        QCOMPARE(window->picture(), builtinFromFile());
        QCOMPARE(window->geometry(), geometryBefore);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QCOMPARE(window->statusText(), QStringLiteral("Ready"));
        QVERIFY(window->isPlaying());
        press(0, 0);
        QCOMPARE(window->stepCount(), 1);
    }

    // For each test's init() and cleanup().
    void setUp() {
        programDir = std::make_unique<QTemporaryDir>();
        desktop = std::make_unique<ScriptedDesktop>();
        desktop->executable = QFile::encodeName(programDir->filePath(QStringLiteral("Pictile")));
    }
    void tearDown() {
        closeProgram();
        desktop.reset();
        // Some tests make names in it that are no UTF-8, which QTemporaryDir cannot remove.
        pictile::test::removeByBytes(QFile::encodeName(programDir->path()));
        programDir.reset();
    }
};
