// The main window's pictures waiting to open and its place on the screen, as the player meets them: a
// picture named at start-up opens once the window is shown, a dropped one as the Open command opens it, a
// refused one with the box the command gives; no drop while a box is up; the window centred by its outer
// size.
#include "ScriptedDesktop.h"
#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/ImageControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <memory>
#include <sys/stat.h>

using pictile::platform::ImageControl;

namespace {

// The built-in picture decoded straight from the committed file's 16-bit pixels, independently of the
// program's reader: 5-bit channels widened so that full scale stays full scale.
QImage builtinFromFile() {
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

} // namespace

// A drag that enters a window over one of its controls and is dropped there, as Qt hands both to the
// window: whether the window took the drag as it entered, and the drop, and with what action.
struct DragOutcome {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};
DragOutcome dragOnto(QWidget* window, QWidget* over, const QMimeData& data,
                     Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    const QPointF at = over->mapTo(window, QPointF(over->width() / 2.0, over->height() / 2.0));
    DragOutcome outcome;
    QDragEnterEvent enter(at.toPoint(), possible, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    outcome.entered = enter.isAccepted();
    // A drop follows only a drag the window took.
    if (!outcome.entered) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
        return outcome;
    }
    QDropEvent drop(at, possible, &data, {}, {});
    QApplication::sendEvent(window, &drop);
    outcome.dropped = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

// What a file manager puts in a drag of files: their URIs, one a line.
std::unique_ptr<QMimeData> fileDrag(const QList<QByteArray>& uris) {
    auto data = std::make_unique<QMimeData>();
    QByteArray list;
    for (const QByteArray& uri : uris)
        list += uri + "\r\n";
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}
QByteArray fileUri(const QString& path) {
    return QUrl::fromLocalFile(path).toEncoded();
}

class TestPendingPictures : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> programDir;
    std::unique_ptr<ScriptedDesktop> desktop;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<TfrmExample> example;

    // The program's end: the example window goes first, then the main window saves the settings.
    void closeProgram() {
        example.reset();
        window.reset();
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

    // A press in the middle of a cell of the running game's board.
    void press(int row, int col, Qt::MouseButton button = Qt::LeftButton) {
        const auto& b = window->gameBoard();
        QTest::mouseClick(view(), button, {},
                          QPoint(col * b.partsW + b.partsW / 2, row * b.partsH + b.partsH / 2));
    }
    // A picture file made for the test; its pixels are a gradient with detail, so a misplaced row shows.
    QString makePicture(const QString& name, QSize size, const char* format) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x * y) & 0xFF));
        const QString path = programDir->filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        if (!image.save(path, format, 100))
            return QString();
        return path;
    }
    QImage fileImage(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }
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

private slots:
    void init() {
        programDir = std::make_unique<QTemporaryDir>();
        desktop = std::make_unique<ScriptedDesktop>();
        desktop->executable = QFile::encodeName(programDir->filePath(QStringLiteral("Pictile")));
    }
    void cleanup() {
        closeProgram();
        desktop.reset();
        programDir.reset();
    }

    // At start-up the picture waits for the window to be on the screen: a window manager places a window
    // it has not shown yet where it likes, and the Open command's centring would be lost.
    void namedPictureOpensOnceShown() {
        const QString path = makePicture(QStringLiteral("later.bmp"), QSize(120, 90), "BMP");
        closeProgram();
        window = std::make_unique<TfrmMain>(*desktop);
        window->openPictureOnceShown(QFile::encodeName(path));
        QTest::qWait(50);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("later.bmp - Pictile"));
        QCOMPARE(view()->picture(), fileImage(path));
        // Shown already: opened at the next turn of the event loop.
        const QString second = makePicture(QStringLiteral("second.bmp"), QSize(60, 30), "BMP");
        window->openPictureOnceShown(QFile::encodeName(second));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("second.bmp - Pictile"));
        QVERIFY(desktop->boxes.isEmpty());
    }

    // What the command line named instead of a local file (a web address) is refused once the window is on
    // the screen, with the general error report a missing file gets; the built-in picture stays.
    void namedRefusalShownOnceShown() {
        closeProgram();
        window = std::make_unique<TfrmMain>(*desktop);
        const QString refusal = QStringLiteral("Cannot open file \"http://example.com/a.jpg\". No such file");
        window->openPictureOnceShown(QByteArray(), refusal);
        QTest::qWait(50);
        QVERIFY(desktop->boxes.isEmpty());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes.constFirst().text, refusal);
        QCOMPARE(desktop->boxes.constFirst().caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes.constFirst().style, 0x10u);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QCOMPARE(view()->picture(), builtinFromFile());
    }

    // A picture dropped on the window opens as the Open command opens it: no dialog, the game in progress
    // ends, the window fits the picture and is centred, the caption names the file. The drag's source keeps
    // its file: the window takes it as a copy, never as the move a file manager proposes.
    void droppedPictureOpens() {
        desktop->screen = QSize(1000, 800);
        const QString path =
            makePicture(QStringLiteral("dir with blanks/dropped%.bmp"), QSize(150, 120), "BMP");
        QVERIFY(!path.isEmpty());
        open();
        action("mnuGameStart")->trigger();
        press(1, 1);
        const int boxes = int(desktop->boxes.size());

        const auto data = fileDrag({fileUri(path)});
        const DragOutcome outcome = dragOnto(window.get(), view(), *data);
        QVERIFY(outcome.entered);
        QVERIFY(outcome.dropped);
        QCOMPARE(outcome.action, Qt::CopyAction);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("dropped%.bmp - Pictile"));
        QCOMPARE(desktop->boxes.size(), boxes);
        QVERIFY(desktop->dialogs.isEmpty());
        QVERIFY(!window->isPlaying());
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));
        QCOMPARE(view()->picture(), fileImage(path));
        QCOMPARE(window->picture(), fileImage(path));
        QCOMPARE(clientArea(), QSize(150, 139));
        const QRect frame = window->frameGeometry();
        QCOMPARE(frame.left(), (1000 - frame.width()) / 2);
        QCOMPARE(frame.top(), (800 - frame.height()) / 2);

        // Dropped on the menu bar, and offered as a link only: taken all the same.
        const QString second = makePicture(QStringLiteral("second.jpg"), QSize(90, 60), "JPEG");
        const auto link = fileDrag({fileUri(second)});
        const DragOutcome linked = dragOnto(window.get(), window->menuBar(), *link, Qt::LinkAction);
        QVERIFY(linked.dropped);
        QCOMPARE(linked.action, Qt::LinkAction);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("second.jpg - Pictile"));
        QCOMPARE(view()->size(), QSize(90, 60));
    }

    // What the Open command or the command line refuses, a drop gets refused the same way, with the same
    // box; the picture, the window and the game in progress stay as they were.
    void refusedDrops_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("kind"); // a picture format, "folder", "fifo", "missing" or "uri"
        QTest::addColumn<QString>("caption"); // "Error": "Unsupported File."; "Pictile": the general report
        QTest::addColumn<QString>("text");    // the general report's text, where the test knows it
        QTest::newRow("unknown kind") << "photo.png" << QByteArray("PNG") << "Error" << QString();
        QTest::newRow("not what its name says") << "photo.bmp" << QByteArray("JPEG") << "Error" << QString();
        QTest::newRow("folder") << "pictures.jpg" << QByteArray("folder") << "Pictile" << QString();
        QTest::newRow("missing") << "gone.jpg" << QByteArray("missing") << "Pictile" << QString();
        QTest::newRow("named pipe") << "pipe.jpg" << QByteArray("fifo") << "Pictile"
                                    << "Cannot open file \"%1\". It is not a regular file.";
        QTest::newRow("web address") << "https://example.com/photo.jpg" << QByteArray("uri") << "Pictile"
                                     << "Cannot open file \"%1\". No such file or directory";
        QTest::newRow("another host") << "file://otherhost/p/photo.jpg" << QByteArray("uri") << "Pictile"
                                      << "Cannot open file \"%1\". No such file or directory";
    }
    void refusedDrops() {
        QFETCH(QString, name);
        QFETCH(QByteArray, kind);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QString path = programDir->filePath(name);
        QByteArray uri = fileUri(path);
        if (kind == "uri") {
            path = name;
            uri = name.toLatin1();
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind != "missing") {
            QVERIFY(!makePicture(name, QSize(64, 48), kind.constData()).isEmpty());
        }
        open();
        action("mnuGameStart")->trigger();
        press(2, 1);
        const QImage viewBefore = view()->picture();
        const QRect geometryBefore = window->geometry();
        const int boxes = int(desktop->boxes.size());

        const auto data = fileDrag({uri});
        QVERIFY(dragOnto(window.get(), view(), *data).dropped);
        QTRY_COMPARE(desktop->boxes.size(), boxes + 1);
        const auto& box = desktop->boxes.constLast();
        QCOMPARE(box.caption, caption);
        if (caption == QStringLiteral("Error")) {
            QCOMPARE(box.text, QStringLiteral("Unsupported File."));
            QCOMPARE(box.style, 0x30u);
        } else {
            QCOMPARE(box.style, 0x10u);
            QVERIFY2(box.text.contains(name), qPrintable(box.text));
            if (!text.isEmpty())
                QCOMPARE(box.text, text.arg(path));
        }
        QTest::qWait(20);
        QCOMPARE(desktop->boxes.size(), boxes + 1);
        gameGoesOnAfterARefusal(viewBefore, geometryBefore);
    }

    // A drag of anything but one file is not taken at all, as it enters: several files, text, a picture's
    // pixels, a file its source would only move. Nothing is said and nothing changes.
    void dropsNotTaken_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("files"); // picture files listed, for a file list
        QTest::addColumn<int>("actions");
        const int all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QTest::newRow("two files") << QByteArray("text/uri-list") << 2 << all;
        QTest::newRow("no file") << QByteArray("text/uri-list") << 0 << all;
        QTest::newRow("text") << QByteArray("text/plain") << 1 << all;
        QTest::newRow("pixels") << QByteArray("image/png") << 1 << all;
        QTest::newRow("move only") << QByteArray("text/uri-list") << 1 << int(Qt::MoveAction);
    }
    void dropsNotTaken() {
        QFETCH(QByteArray, format);
        QFETCH(int, files);
        QFETCH(int, actions);
        QList<QByteArray> uris;
        for (int i = 0; i < files; ++i)
            uris << fileUri(makePicture(QStringLiteral("p%1.bmp").arg(i), QSize(60, 40), "BMP"));
        auto data = fileDrag(uris);
        if (format != "text/uri-list") {
            const QByteArray content = data->data(QStringLiteral("text/uri-list"));
            data = std::make_unique<QMimeData>();
            data->setData(QString::fromLatin1(format), content);
        }
        open();
        action("mnuGameStart")->trigger();
        const QRect geometryBefore = window->geometry();
        const int boxes = int(desktop->boxes.size());

        const DragOutcome outcome = dragOnto(window.get(), view(), *data, Qt::DropActions(actions));
        QVERIFY(!outcome.entered);
        // Dropped all the same (a source that does not wait to be told): still nothing.
        QDropEvent drop(QPointF(50, 50), Qt::DropActions(actions), data.get(), {}, {});
        QApplication::sendEvent(window.get(), &drop);
        QVERIFY(!drop.isAccepted());
        QTest::qWait(20);
        QCOMPARE(desktop->boxes.size(), boxes);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QCOMPARE(window->picture(), builtinFromFile());
        QCOMPARE(window->geometry(), geometryBefore);
        QVERIFY(window->isPlaying());
    }

    // While a modal window is up (a message box, the About box), the main window takes no drop; once it
    // has gone, the same drop opens.
    void noDropWhileABoxIsUp() {
        const QString path = makePicture(QStringLiteral("waiting.bmp"), QSize(80, 60), "BMP");
        const auto data = fileDrag({fileUri(path)});
        open();
        QList<DragOutcome> seen;
        // The scripted desktop answers at once; a real box is modal to the application, as the program's
        // own message box is.
        desktop->onBox = [&](const ScriptedDesktop::Box&) {
            QMessageBox box(window.get());
            box.setModal(true);
            box.show();
            seen << dragOnto(window.get(), view(), *data);
        };
        action("mnuGameStart")->trigger();
        QTimer::singleShot(0, this, [&] {
            QWidget* about = QApplication::activeModalWidget();
            if (!about)
                return;
            seen << dragOnto(window.get(), view(), *data);
            about->close();
        });
        action("mnuVersion")->trigger();
        QCOMPARE(seen.size(), 2);
        for (const DragOutcome& outcome : seen) {
            QVERIFY(!outcome.entered);
            QVERIFY(!outcome.dropped);
        }
        QTest::qWait(20);
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QVERIFY(window->isPlaying());

        desktop->onBox = nullptr;
        QVERIFY(dragOnto(window.get(), view(), *data).dropped);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("waiting.bmp - Pictile"));
    }

    // A dropped picture opens from the event loop once the drop is over. A box that comes up before then (a
    // key pressed at once) keeps it waiting: it opens once the box has gone, not over it, and is not lost.
    void droppedPictureWaitsForABox() {
        const QString path = makePicture(QStringLiteral("later.bmp"), QSize(80, 60), "BMP");
        const auto data = fileDrag({fileUri(path)});
        open();
        QVERIFY(dragOnto(window.get(), view(), *data).dropped);
        QString titleWhileUp;
        desktop->onBox = [&](const ScriptedDesktop::Box&) {
            desktop->onBox = nullptr;
            QMessageBox box(window.get());
            box.setWindowModality(Qt::ApplicationModal);
            box.show();
            QTest::qWait(50);
            titleWhileUp = window->windowTitle();
            box.hide();
        };
        action("mnuGameStart")->trigger();
        QCOMPARE(titleWhileUp, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes.size(), 1);
        QVERIFY(window->isPlaying());
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("later.bmp - Pictile"));
        QCOMPARE(window->picture().size(), QSize(80, 60));
        QVERIFY(!window->isPlaying());
        QCOMPARE(desktop->boxes.size(), 1);
    }

    // Halving toward zero keeps a window larger than the screen partly off it: -7 / 2 is -3.
    void openCentresWithoutClamping() {
        desktop->screen = QSize(1024, 768);
        open();
        const int wide = 1024 + 7 - (window->frameGeometry().width() - window->width());
        desktop->filesToChoose.enqueue(makePicture(QStringLiteral("wide.bmp"), QSize(wide, 40), "BMP"));
        action("mnuGameOpen")->trigger();
        QCOMPARE(window->frameGeometry().width(), 1031);
        QCOMPARE(window->frameGeometry().left(), -3);
    }

    // A name of any length is shown shortened to a line, its two ends around an ellipsis: a dropped address
    // of megabytes (a browser's inline picture), and a picture named on the command line by a name far past
    // what the system takes. The game goes on as after any refusal.
    void longNamesShownShortened_data() {
        QTest::addColumn<QByteArray>(
            "dropped"); // a file list; empty: `named` is opened as the command line does
        QTest::addColumn<QByteArray>("named");
        QTest::addColumn<QString>("text");
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("a web address of 4 MiB")
            << ("http://example.com/" + QByteArray(4 << 20, 'w') + ".jpg\r\n") << QByteArray()
            << QStringLiteral("Cannot open file \"http://example.com/%1%2%3.jpg\". No such file or directory")
                   .arg(QString(20, u'w'), ellipsis, QString(36, u'w'));
        QTest::newRow("a data: address of 2 MB")
            << ("data:image/jpeg;base64," + QByteArray(2000000, 'Q') + "\r\n") << QByteArray()
            << QStringLiteral("Cannot open file \"data:image/jpeg;base64,%1%2%3\". No such file or directory")
                   .arg(QString(16, u'Q'), ellipsis, QString(40, u'Q'));
        QTest::newRow("a name of 131,000 bytes")
            << QByteArray() << ("/p/" + QByteArray(131000, 'n') + ".jpg")
            << QStringLiteral("Cannot open file \"/p/%1%2%3.jpg\". File name too long")
                   .arg(QString(36, u'n'), ellipsis, QString(36, u'n'));
    }
    void longNamesShownShortened() {
        QFETCH(QByteArray, dropped);
        QFETCH(QByteArray, named);
        QFETCH(QString, text);
        open();
        action("mnuGameStart")->trigger();
        press(2, 1);
        const QImage viewBefore = view()->picture();
        const QRect geometryBefore = window->geometry();
        const int boxes = int(desktop->boxes.size());
        if (dropped.isEmpty()) {
            window->openPicture(named);
        } else {
            QMimeData data;
            data.setData(QStringLiteral("text/uri-list"), dropped);
            QVERIFY(dragOnto(window.get(), view(), data).dropped);
        }
        QTRY_COMPARE(desktop->boxes.size(), boxes + 1);
        QCOMPARE(desktop->boxes.constLast().text, text);
        QCOMPARE(desktop->boxes.constLast().caption, QStringLiteral("Pictile"));
        gameGoesOnAfterARefusal(viewBefore, geometryBefore);
    }

    void centredOnFirstShowByOuterSize() {
        desktop->screen = QSize(1000, 700);
        open();
        const QRect frame = window->frameGeometry();
        QCOMPARE(frame.left(), (1000 - frame.width()) / 2);
        QCOMPARE(frame.top(), (700 - frame.height()) / 2);

        desktop->screen = QSize(300, 200);
        open();
        QCOMPARE(window->frameGeometry().topLeft(), QPoint(0, 0));
    }
};

QTEST_MAIN(TestPendingPictures)
#include "tst_pendingwindow.moc"
