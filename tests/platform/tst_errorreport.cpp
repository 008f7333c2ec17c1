/*
 * Checks guarded against a scripted desktop that records message boxes: any exception escaping the
 * handler, whatever its type, ends the handler and yields exactly one box with the expected text,
 * caption Pictile and style 0x10. A handler that returns normally runs once and shows nothing.
 */
#include "ScriptedDesktop.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"

#include <QTest>
#include <new>

using namespace pictile::platform;

class TestErrorReport : public QObject {
    Q_OBJECT

private slots:
    void escapedErrorsAreShownAndStopTheHandler_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("program error") << 0 << "Picture is broken";
        QTest::newRow("invalid picture") << 1 << "Bitmap image is not valid";
        QTest::newRow("out of memory") << 2 << "Out of memory.";
        QTest::newRow("anything else") << 3 << "An unexpected error occurred.";
    }
    void escapedErrorsAreShownAndStopTheHandler() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        ScriptedDesktop desktop;
        bool rest = false;
        // Each case throws, so the assignment after the switch is never reached and rest must stay
        // false.
        guarded(desktop, nullptr, [&] {
            switch (kind) {
            case 0:
                throw pictile::Error("Picture is broken");
            case 1:
                throw pictile::InvalidGraphic("Bitmap image is not valid");
            case 2:
                throw std::bad_alloc();
            default:
                // An int is no exception class, which reaches the catch-all text.
                throw 42;
            }
            rest = true;
        });
        QVERIFY(!rest);
        QCOMPARE(desktop.boxes.size(), 1);
        QCOMPARE(desktop.boxes[0].text, text);
        QCOMPARE(desktop.boxes[0].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop.boxes[0].style, 0x10u);
    }

    void quietHandlerShowsNothing() {
        ScriptedDesktop desktop;
        int runs = 0;
        guarded(desktop, nullptr, [&] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY(desktop.boxes.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
