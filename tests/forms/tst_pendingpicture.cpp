// The picture waiting to open, on a window of its own: named at start-up it opens once the window is on
// the screen, dropped it opens once the drop is over, refused it gets the general error report, and while
// a box is up it waits until the window is unblocked.
#include "ScriptedDesktop.h"
#include "forms/PendingPicture.h"
#include "platform/ScreenCentring.h"
#include "platform/WindowInput.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QWidget>

#include <memory>

using pictile::forms::PendingPicture;
using pictile::platform::Desktop;

class TestPendingPicture : public QObject {
    Q_OBJECT

    // A window as the main window holds its pending picture: the input block, the centring, and an Open
    // command that notes what it was asked to open.
    struct Window {
        ScriptedDesktop desktop;
        QWidget widget;
        pictile::platform::ModalInputBlock input{desktop, widget};
        pictile::platform::WindowCentring centring{widget, desktop};
        QList<QByteArray> opened;
        PendingPicture pending{widget, desktop, input, centring,
                               [this](const QByteArray& path) { opened << path; }};
        Window() { widget.resize(200, 150); }
        void show() {
            widget.show();
            QVERIFY(QTest::qWaitForWindowExposed(&widget));
        }
    };

    // A drag entering the window and dropped there: whether each was taken, and with what action.
    static std::pair<bool, Qt::DropAction> drop(QWidget& widget, const QByteArray& list,
                                                Qt::DropActions possible) {
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), list);
        QDragEnterEvent enter(QPoint(20, 20), possible, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&widget, &enter);
        if (!enter.isAccepted())
            return {false, Qt::IgnoreAction};
        QDropEvent dropped(QPointF(20, 20), possible, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&widget, &dropped);
        return {dropped.isAccepted(), dropped.dropAction()};
    }

private slots:
    // Named before the window is shown: nothing until it is on the screen, then opened from the event loop.
    void namedAtStartOpensOnceShown() {
        Window w;
        w.pending.openOnceShown("/p/named.jpg");
        QVERIFY(w.pending.waiting());
        QTest::qWait(50);
        QVERIFY(w.opened.isEmpty());
        w.show();
        QTRY_COMPARE(w.opened, QList<QByteArray>{"/p/named.jpg"});
        QVERIFY(!w.pending.waiting());
        // Shown already: not inside the call, at the next turn of the event loop.
        w.pending.openOnceShown("/p/second.jpg");
        QCOMPARE(w.opened.size(), 1);
        QTRY_COMPARE(w.opened.size(), 2);
        QCOMPARE(w.opened.last(), QByteArray("/p/second.jpg"));
        QVERIFY(w.desktop.boxes.isEmpty());
    }

    // A refusal named at start-up opens nothing and gets the general error report, once shown.
    void refusalReportedOnceShown() {
        Window w;
        const QString refusal =
            QStringLiteral("Cannot open file \"http://example.com/a.jpg\". No such file or directory");
        w.pending.openOnceShown({}, refusal);
        QTest::qWait(50);
        QVERIFY(w.desktop.boxes.isEmpty());
        w.show();
        QTRY_COMPARE(w.desktop.boxes.size(), 1);
        QCOMPARE(w.desktop.boxes.constFirst().text, refusal);
        QCOMPARE(w.desktop.boxes.constFirst().caption, QStringLiteral("Pictile"));
        QCOMPARE(w.desktop.boxes.constFirst().style, 0x10u);
        QVERIFY(w.opened.isEmpty());
    }

    // A drop is taken as a copy (or a link, when that is all its source offers), never as a move, and opens
    // once it is over; one that names no local file is refused with the report; others are not taken.
    void dropped_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("possible");
        QTest::addColumn<int>("action"); // Qt::IgnoreAction: not taken
        QTest::addColumn<QByteArray>("opened");
        QTest::addColumn<QString>("refusal");
        const int all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QTest::newRow("a file") << QByteArray("file:///p/a.jpg\r\n") << all << int(Qt::CopyAction)
                                << QByteArray("/p/a.jpg") << QString();
        QTest::newRow("linked") << QByteArray("file:///p/a.jpg\r\n") << int(Qt::LinkAction)
                                << int(Qt::LinkAction) << QByteArray("/p/a.jpg") << QString();
        QTest::newRow("moved only") << QByteArray("file:///p/a.jpg\r\n") << int(Qt::MoveAction)
                                    << int(Qt::IgnoreAction) << QByteArray() << QString();
        QTest::newRow("two files") << QByteArray("file:///p/a.jpg\r\nfile:///p/b.jpg\r\n") << all
                                   << int(Qt::IgnoreAction) << QByteArray() << QString();
        QTest::newRow("a web address")
            << QByteArray("https://example.com/a.jpg\r\n") << all << int(Qt::CopyAction) << QByteArray()
            << "Cannot open file \"https://example.com/a.jpg\". No such file or directory";
        const QChar ellipsis(0x2026);
        QTest::newRow("a list of megabytes")
            << ("data:image/jpeg;base64," + QByteArray(2000000, 'A') + "\r\n") << all << int(Qt::CopyAction)
            << QByteArray()
            << QStringLiteral("Cannot open file \"data:image/jpeg;base64,%1%2%3\". No such file or directory")
                   .arg(QString(16, u'A'), ellipsis, QString(40, u'A'));
    }
    void dropped() {
        QFETCH(QByteArray, list);
        QFETCH(int, possible);
        QFETCH(int, action);
        QFETCH(QByteArray, opened);
        QFETCH(QString, refusal);
        Window w;
        w.show();
        const auto [taken, took] = drop(w.widget, list, Qt::DropActions(possible));
        QCOMPARE(taken, action != Qt::IgnoreAction);
        if (taken)
            QCOMPARE(int(took), action);
        // Nothing inside the drop: its source is not kept waiting.
        QVERIFY(w.opened.isEmpty());
        QVERIFY(w.desktop.boxes.isEmpty());
        // Once the window sits where it was placed and the event loop turns.
        QTRY_VERIFY(w.centring.settled());
        if (!opened.isEmpty())
            QTRY_COMPARE(w.opened, QList<QByteArray>{opened});
        if (!refusal.isEmpty())
            QTRY_COMPARE(w.desktop.boxes.size(), 1);
        QTest::qWait(50);
        QCOMPARE(w.opened, opened.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{opened});
        QCOMPARE(w.desktop.boxes.size(), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QCOMPARE(w.desktop.boxes.constFirst().text, refusal);
    }

    // A box that comes up before the dropped picture opens keeps it waiting: not opened while the box is
    // up, opened once the window is unblocked.
    void waitsWhileABoxIsUp() {
        Window w;
        w.show();
        QVERIFY(drop(w.widget, "file:///p/later.jpg\r\n", Qt::CopyAction).first);
        {
            const Desktop::ModalWindow up(w.desktop);
            QDialog box(&w.widget);
            box.setWindowModality(Qt::ApplicationModal);
            box.show();
            QTest::qWait(50);
            QVERIFY(w.opened.isEmpty());
            QVERIFY(w.pending.waiting());
            box.hide();
        }
        QTRY_COMPARE(w.opened, QList<QByteArray>{"/p/later.jpg"});
        QVERIFY(w.desktop.boxes.isEmpty());
    }
};

QTEST_MAIN(TestPendingPicture)
#include "tst_pendingpicture.moc"
