// The main window's place on the screen: the largest picture the screen holds beside the window's own
// parts, and the centring by the outer size that follows the window's own events.
#include "ScriptedDesktop.h"
#include "platform/ScreenCentring.h"

#include <QTest>
#include <QWidget>

using pictile::platform::WindowCentring;

class TestScreenCentring : public QObject {
    Q_OBJECT

private slots:
    void fitBound_data() {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("chrome");
        QTest::addColumn<QSize>("bound");
        const QSize chrome(0, 43); // a menu bar and a status bar
        QTest::newRow("a known frame")
            << QSize(1280, 1000) << QSize(1280, 1024) << QMargins(4, 20, 4, 4) << chrome << QSize(1272, 933);
        // Not on the screen yet: a caption bar of 32 and borders of 6 are assumed.
        QTest::newRow("no frame yet")
            << QSize(1280, 1000) << QSize(1280, 1024) << QMargins() << chrome << QSize(1268, 919);
        QTest::newRow("nothing known of the panels")
            << QSize() << QSize(800, 600) << QMargins(1, 2, 3, 4) << chrome << QSize(796, 551);
        QTest::newRow("chrome across too") << QSize(1024, 768) << QSize(1024, 768) << QMargins(2, 2, 2, 2)
                                           << QSize(10, 43) << QSize(1010, 721);
        QTest::newRow("a screen smaller than the chrome")
            << QSize(10, 30) << QSize(10, 30) << QMargins() << chrome << QSize(1, 1);
    }
    void fitBound() {
        QFETCH(QSize, available);
        QFETCH(QSize, screen);
        QFETCH(QMargins, frame);
        QFETCH(QSize, chrome);
        QFETCH(QSize, bound);
        QCOMPARE(pictile::platform::fitBound(available, screen, frame, chrome), bound);
    }

    // The window's own bound: the part of the screen windows may take, and the frame assumed before the
    // window has one (the offscreen platform never gives one).
    void windowsBoundGoesByTheAvailableArea() {
        ScriptedDesktop desktop;
        desktop.screen = QSize(1280, 1024);
        desktop.availableScreen = QSize(1280, 990);
        QWidget window;
        const WindowCentring centring(window, desktop);
        QCOMPARE(centring.fitBound(QSize(0, 43)), QSize(1268, 909));
    }

    // Shown the first time, the window is centred by its outer size, halves truncated, never above or left
    // of the screen's corner; later showings leave it where it is. Centred when asked, a window larger
    // than the screen keeps its negative place: -7 / 2 is -3. The offscreen platform frames a window with
    // 2 pixels each side once it is on the screen.
    void centredOnFirstShowing_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("atFirstShowing");
        QTest::addColumn<QPoint>("whenAsked");
        QTest::newRow("room around") << QSize(1000, 700) << QSize(401, 300) << QPoint(297, 198)
                                     << QPoint(297, 198);
        QTest::newRow("larger than the screen")
            << QSize(300, 200) << QSize(303, 260) << QPoint(0, 0) << QPoint(-3, -32);
    }
    void centredOnFirstShowing() {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, atFirstShowing);
        QFETCH(QPoint, whenAsked);
        ScriptedDesktop desktop;
        desktop.screen = screen;
        QWidget widget;
        widget.setFixedSize(window);
        WindowCentring centring(widget, desktop);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTRY_VERIFY(centring.settled());
        QCOMPARE(widget.frameGeometry().size(), window + QSize(4, 4));
        QCOMPARE(widget.frameGeometry().topLeft(), atFirstShowing);

        widget.hide();
        widget.move(5, 6);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QCOMPARE(widget.frameGeometry().topLeft(), QPoint(5, 6));

        centring.centre(false);
        QCOMPARE(widget.frameGeometry().topLeft(), whenAsked);
        bool ran = false;
        centring.whenSettled([&] { ran = true; });
        QTRY_VERIFY(ran);
        QCOMPARE(widget.frameGeometry().topLeft(), whenAsked);
    }
};

QTEST_MAIN(TestScreenCentring)
#include "tst_screencentring.moc"
