// The application-wide input block: while one of the program's modal windows is up, the input on its way to
// the main window (its controls, its menu bar, its menus shown or hidden, its items' shortcuts, the drags
// over it) and to the windows it covers goes nowhere; the box keeps its own, releases pass, and without a
// box everything passes.
#include "ScriptedDesktop.h"
#include "platform/WindowInput.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

using pictile::platform::Desktop;
using pictile::platform::ModalInputBlock;

namespace {

// A control that counts the input it is handed.
class Control : public QWidget {
public:
    using QWidget::QWidget;
    int seen = 0;

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
            ++seen;
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

class TestWindowInput : public QObject {
    Q_OBJECT

    // A main window as the program's: a control in the middle, a menu bar with a Game menu whose item
    // has a mnemonic and a shortcut, and a second window (as the example window) that the block covers.
    struct Windows {
        ScriptedDesktop desktop;
        QMainWindow window;
        Control* control = new Control;
        QMenu* menu = nullptr;
        QAction* item = nullptr;
        int triggered = 0;
        Control beside;
        QDialog* box = new QDialog(&window);
        Control* boxControl = new Control(box);
        std::unique_ptr<ModalInputBlock> block;
        Windows() {
            window.setCentralWidget(control);
            control->setMinimumSize(100, 80);
            control->setAcceptDrops(true);
            menu = window.menuBar()->addMenu(QStringLiteral("&Game"));
            item = menu->addAction(QStringLiteral("&Open..."));
            item->setShortcut(QKeySequence(Qt::Key_F2));
            QObject::connect(item, &QAction::triggered, [this] { ++triggered; });
            block = std::make_unique<ModalInputBlock>(desktop, window);
            block->cover(beside);
            window.show();
            beside.show();
        }
    };

    // The ways input reaches the windows; true when it got through (the target saw it, or it did what it
    // does).
    using Poke = std::function<bool(Windows&)>;
    static bool handedTo(Control& control, QEvent& event) {
        const int before = control.seen;
        QApplication::sendEvent(&control, &event);
        return control.seen > before;
    }

private slots:
    void inputGoesNowhereWhileABoxIsUp_data() {
        QTest::addColumn<Poke>("poke");
        const QPointF at(10, 10);
        QTest::newRow("a key to a control") << Poke([](Windows& w) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "));
            return handedTo(*w.control, press);
        });
        QTest::newRow("a press on a control") << Poke([at](Windows& w) {
            QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
            return handedTo(*w.control, press);
        });
        QTest::newRow("a double click on a control") << Poke([at](Windows& w) {
            QMouseEvent press(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton, Qt::LeftButton, {});
            return handedTo(*w.control, press);
        });
        QTest::newRow("the wheel over a control") << Poke([at](Windows& w) {
            QWheelEvent wheel(at, at, {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            return handedTo(*w.control, wheel);
        });
        QTest::newRow("a context menu asked for") << Poke([](Windows& w) {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(10, 10));
            return handedTo(*w.control, menu);
        });
        QTest::newRow("a drag over a control") << Poke([at](Windows& w) {
            QMimeData data;
            data.setData(QStringLiteral("text/uri-list"), "file:///p/a.jpg\r\n");
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
            enter.accept();
            const bool seen = handedTo(*w.control, enter);
            // Refused, so that the drag's source learns that nothing was taken.
            return seen || enter.isAccepted();
        });
        // The Game menu is a window of its own, hidden or shown, but the main window's: a key typed into
        // it (its item's mnemonic) runs no item.
        QTest::newRow("a key to the hidden Game menu") << Poke([](Windows& w) {
            QTest::keyClick(w.menu, Qt::Key_O);
            return w.triggered > 0;
        });
        QTest::newRow("a key to the shown Game menu") << Poke([](Windows& w) {
            w.menu->popup(w.window.mapToGlobal(QPoint(0, 0)));
            QTest::keyClick(w.menu, Qt::Key_O);
            w.menu->hide();
            return w.triggered > 0;
        });
        QTest::newRow("an item's shortcut") << Poke([](Windows& w) {
            QShortcutEvent shortcut(w.item->shortcut(), 0);
            QApplication::sendEvent(w.item, &shortcut);
            return w.triggered > 0;
        });
        // A press on the menu bar's Game title would open the menu.
        QTest::newRow("a press on the menu bar") << Poke([](Windows& w) {
            QMenuBar* bar = w.window.menuBar();
            const QPoint title = bar->actionGeometry(w.menu->menuAction()).center();
            QMouseEvent press(QEvent::MouseButtonPress, title, bar->mapToGlobal(title), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(bar, &press);
            const bool opened = w.menu->isVisible() || QApplication::activePopupWidget();
            w.menu->hide();
            return opened;
        });
        QTest::newRow("a key to the window beside") << Poke([](Windows& w) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, {});
            return handedTo(w.beside, press);
        });
        QTest::newRow("a press on the window beside") << Poke([at](Windows& w) {
            QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
            return handedTo(w.beside, press);
        });
    }
    void inputGoesNowhereWhileABoxIsUp() {
        QFETCH(Poke, poke);
        Windows without;
        QVERIFY(!without.block->blocking());
        QVERIFY2(poke(without), "without a box the input did not get through: the test shows nothing");
        Windows with;
        {
            const Desktop::ModalWindow up(with.desktop);
            QVERIFY(with.block->blocking());
            QVERIFY2(!poke(with), "the input got through while a box was up");
        }
        QVERIFY(!with.block->blocking());
        QVERIFY2(poke(with), "the input did not get through once the box had gone");
    }

    // The box keeps its input: keys and presses for it and its controls, however the window owns it.
    void theBoxKeepsItsInput() {
        Windows w;
        const Desktop::ModalWindow up(w.desktop);
        w.box->show();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, {});
        QVERIFY(handedTo(*w.boxControl, key));
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
        QVERIFY(handedTo(*w.boxControl, press));
    }

    // Key releases pass: what a release ends never began while the box was up, and others watch them
    // (the held keys).
    void keyReleasesPass() {
        Windows w;
        const Desktop::ModalWindow up(w.desktop);
        QKeyEvent key(QEvent::KeyRelease, Qt::Key_Space, {});
        QVERIFY(handedTo(*w.control, key));
    }

    // Windows neither the main one's nor covered keep their input while its box is up.
    void otherWindowsKeepTheirs() {
        Windows w;
        Control other;
        other.show();
        const Desktop::ModalWindow up(w.desktop);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, {});
        QVERIFY(handedTo(other, key));
    }
};

QTEST_MAIN(TestWindowInput)
#include "tst_windowinput.moc"
