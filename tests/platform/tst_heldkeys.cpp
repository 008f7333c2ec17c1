// The held-key watch on its own: which presses are a key held down, told from the toolkit's marks, the keys
// not yet released and the time stamps of the server's repeats; and a key held since before a modal window
// came up kept from that window until it is pressed anew.

#include "KeyScript.h"
#include "platform/WindowInput.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

namespace {

// Counts the key presses that reach a widget.
class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// Plays a script of Space presses and releases to a widget: p a press, r a release, capitals marked as
// repeats, the number the time stamp; x a modal window blocks the window, d the program loses the keyboard.
// Gives each press's verdict, n pressed anew or h held, when asked for them.
QString play(pictile::platform::HeldKeys* keys, QWidget* to, const QString& script) {
    QStringList verdicts;
    for (const QString& step : script.split(u' ', Qt::SkipEmptyParts))
        playKeyStep(step, to, to, Qt::Key_Space, QStringLiteral(" "), [&](const QKeyEvent& event) {
            if (event.type() == QEvent::KeyPress && keys)
                verdicts << (keys->isRepeat(event) ? QStringLiteral("h") : QStringLiteral("n"));
        });
    return verdicts.join(u' ');
}

} // namespace

class TestHeldKeys : public QObject {
    Q_OBJECT

private slots:
    void repeatsToldApart_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("verdicts");
        QTest::newRow("pressed twice") << "p100 r150 p400 r450"
                                       << "n n";
        QTest::newRow("pressed again a millisecond after") << "p100 r150 p151 r200"
                                                           << "n n";
        QTest::newRow("held, repeats unmarked") << "p100 r760 p760 r800 p800 r900"
                                                << "n h h";
        QTest::newRow("held, repeats marked") << "p100 R760 P760 R800 P800 r900"
                                              << "n h h";
        QTest::newRow("held, presses without releases") << "p100 p760 p800 r900"
                                                        << "n h h";
        QTest::newRow("no time stamps") << "p0 r0 p0 r0"
                                        << "n n";
        QTest::newRow("a release lost behind a modal window") << "p100 x p400 r450"
                                                              << "n n";
        QTest::newRow("a release lost to another program") << "p100 d p400 r450"
                                                           << "n n";
    }
    void repeatsToldApart() {
        QFETCH(QString, script);
        QFETCH(QString, verdicts);
        pictile::platform::HeldKeys keys;
        QWidget window;
        QCOMPARE(play(&keys, &window, script), verdicts);
    }

    // The presses that reach a modal window: before it comes up the script's first part goes to the window
    // behind it, then the second part to the modal window. A key held over it reaches it only once pressed
    // anew; keys pressed while it is up are its own, held or not.
    void modalWindowGetsOnlyPressesAnew_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("during");
        QTest::addColumn<int>("reaching");
        QTest::newRow("held over, repeats unmarked") << "p100"
                                                     << "r760 p760 r800 p800 r900" << 0;
        QTest::newRow("held over, repeats marked") << "p100"
                                                   << "R760 P760 R800 P800 r900" << 0;
        QTest::newRow("held over, then pressed anew") << "p100"
                                                      << "r760 p760 r900 p1500 r1550" << 1;
        QTest::newRow("held over, let go unseen, pressed anew") << "p100"
                                                                << "p1500 r1550" << 1;
        QTest::newRow("let go before") << "p100 r150"
                                       << "p400 r450" << 1;
        QTest::newRow("pressed while up, then held") << ""
                                                     << "p400 r1060 p1060 r1100 p1100 r1200" << 3;
    }
    void modalWindowGetsOnlyPressesAnew() {
        QFETCH(QString, before);
        QFETCH(QString, during);
        QFETCH(int, reaching);
        pictile::platform::HeldKeys keys;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        play(nullptr, &window, before);
        QDialog modal(&window);
        auto* control = new QWidget(&modal);
        PressCounter counter;
        control->installEventFilter(&counter);
        QTimer::singleShot(0, &modal, [&] {
            play(nullptr, control, during);
            modal.accept();
        });
        modal.exec();
        QCOMPARE(counter.presses, reaching);
        // Once the modal window has gone, the held key's presses reach the window again (its own watch
        // tells them held).
        PressCounter behind;
        window.installEventFilter(&behind);
        play(nullptr, &window, QStringLiteral("r2000 p2000"));
        QCOMPARE(behind.presses, 1);
    }
};

QTEST_MAIN(TestHeldKeys)
#include "tst_heldkeys.moc"
