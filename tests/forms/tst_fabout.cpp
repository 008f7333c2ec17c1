#include "ScriptedDesktop.h"
#include "forms/fAbout.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// Calls back at every mouse release that reaches the watched object.
class ReleaseWatch : public QObject {
public:
    explicit ReleaseWatch(std::function<void()> onRelease) : onRelease(std::move(onRelease)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            onRelease();
        return false;
    }

private:
    std::function<void()> onRelease;
};

} // namespace

// The About box on its own, shown the way the main window shows it, without its modal loop.
class TestAboutBox : public QObject {
    Q_OBJECT

    ScriptedDesktop desktop;

    std::unique_ptr<TfrmAbout> show() {
        auto about = std::make_unique<TfrmAbout>(desktop, QByteArray("/opt/pictile/"), nullptr);
        about->versionText = QStringLiteral("Pictile Ver 1.03");
        about->show();
        if (!QTest::qWaitForWindowExposed(about.get()))
            return nullptr;
        return about;
    }
    // The rows a label's text covers, from its top: painted on a twin of it twice as high.
    static int paintedHeight(const QLabel& label) {
        QLabel twin(label.text());
        twin.setFont(label.font());
        twin.setAlignment(label.alignment());
        twin.setFocusPolicy(label.focusPolicy());
        twin.setAutoFillBackground(true);
        QPalette palette = twin.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        twin.setPalette(palette);
        twin.resize(label.width(), label.height() * 2);
        twin.ensurePolished();
        QImage image(twin.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        twin.render(&image);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    rows = y + 1;
        return rows;
    }
    static QColor linkColour(const TfrmAbout& about) {
        return about.findChild<QLabel*>(QStringLiteral("lblURL"))->palette().color(QPalette::WindowText);
    }

private slots:
    void init() { desktop.shellRequests.clear(); }

    // The link without the mouse: Tab brings the keyboard to it from OK, Return or Space opens the page as a
    // click does (the box stays up), and Tab goes back to OK, whose Return closes the box. A click leaves
    // the keyboard where it was.
    void linkFromTheKeyboard() {
        const auto about = show();
        QVERIFY(about);
        about->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(about.get()));
        auto* link = about->findChild<QLabel*>(QStringLiteral("lblURL"));
        auto* ok = about->findChild<QPushButton*>(QStringLiteral("Button1"));
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(20, 9));
        QCOMPARE(desktop.shellRequests.size(), 1);
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), link);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
            QTest::keyClick(link, key);
            QCOMPARE(linkColour(*about), QColor(0, 0, 255));
        }
        QCOMPARE(desktop.shellRequests.size(), 4);
        QCOMPARE(desktop.shellRequests.constLast().target, QByteArray("https://pictile.example.com/"));
        QCOMPARE(desktop.shellRequests.constLast().workingDirectory, QByteArray("/opt/pictile/"));
        QVERIFY(about->isVisible());
        // A key with Ctrl or Alt held is not a press of the link.
        QTest::keyClick(link, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(desktop.shellRequests.size(), 4);
        QTest::keyClick(link, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(ok, Qt::Key_Return);
        QVERIFY(!about->isVisible());
        QCOMPARE(about->result(), 1);
    }

    // What a screen reader finds in the box: its texts in the order they stand, top to bottom, the link as a
    // link that it can press, the OK button last, and no spare label.
    void screenReaderReadsTheBoxInOrder() {
        const auto about = show();
        QVERIFY(about);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(about.get());
        QVERIFY(box);
        QStringList names;
        QList<QAccessible::Role> roles;
        for (int i = 0; i < box->childCount(); ++i) {
            names << box->child(i)->text(QAccessible::Name);
            roles << box->child(i)->role();
        }
        QCOMPARE(names, (QStringList{"Pictile Ver 1.03", "Pictile, a picture puzzle for the desktop",
                                     "Copyright (C) 2026 The Pictile developers",
                                     "https://pictile.example.com/", "OK"}));
        QCOMPARE(roles,
                 (QList<QAccessible::Role>{QAccessible::StaticText, QAccessible::StaticText,
                                           QAccessible::StaticText, QAccessible::Link, QAccessible::Button}));
        QAccessibleInterface* link = box->child(3);
        QVERIFY(link->state().focusable);
        QAccessibleActionInterface* actions = link->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(desktop.shellRequests.size(), 1);
        QCOMPARE(box->indexOfChild(link), 3);
    }

    // A double click is one click and one double click: the page opens once, and each of the two presses
    // turns the link red until its release. The presses travel the way the platform sends them, through
    // the window, so the second one arrives as the double click it is.
    void doubleClickOnTheLinkOpensThePageOnce() {
        const auto about = show();
        QVERIFY(about);
        auto* link = about->findChild<QLabel*>(QStringLiteral("lblURL"));
        // The colour each press left, seen as its release arrives, before the box handles the release.
        QList<QColor> whilePressed;
        ReleaseWatch watch([&] { whilePressed << linkColour(*about); });
        link->installEventFilter(&watch);
        const QPoint on = link->mapTo(about.get(), QPoint(20, 9));
        QTest::mouseDClick(about->windowHandle(), Qt::LeftButton, {}, on);
        QCOMPARE(whilePressed, (QList<QColor>{QColor(255, 0, 0), QColor(255, 0, 0)}));
        QCOMPARE(linkColour(*about), QColor(0, 0, 255));
        QCOMPARE(desktop.shellRequests.size(), 1);
        QCOMPARE(desktop.shellRequests[0].target, QByteArray("https://pictile.example.com/"));

        // The next press and release is a click of its own.
        QTest::mouseClick(about->windowHandle(), Qt::LeftButton, {}, on);
        QCOMPARE(whilePressed.size(), 3);
        QCOMPARE(whilePressed.constLast(), QColor(255, 0, 0));
        QCOMPARE(desktop.shellRequests.size(), 2);
        QCOMPARE(linkColour(*about), QColor(0, 0, 255));
    }

    // Every visible text of the box lies wholly inside its client area, in the face the box asks for (the
    // build installs Liberation Sans, Arial's metrics): nothing is cut at either edge.
    void textsFitTheBox() {
        const auto about = show();
        QVERIFY(about);
        const QRect client = about->rect();
        QCOMPARE(client.size(), QSize(354, 210));
        for (QWidget* control : about->findChildren<QWidget*>()) {
            if (!control->isVisible())
                continue;
            const QString name = control->objectName();
            const QFontInfo face(control->font());
            QVERIFY2(face.family() == QStringLiteral("Liberation Sans") ||
                         face.family() == QStringLiteral("Arial"),
                     qPrintable(name + QStringLiteral(" is drawn in ") + face.family() +
                                QStringLiteral(": install fonts-liberation")));
            QVERIFY2(client.contains(control->geometry()),
                     qPrintable(name + QStringLiteral(" lies at ") + QDebug::toString(control->geometry())));
            // The text itself fits its control: a label as wide as its text, a button with room around it.
            QSize needed = control->sizeHint();
            // A label that takes the keyboard (the link) lays its text out as a document, whose line adds the
            // font's leading below the text: what must fit is what it paints, seen on a twin twice as high.
            if (auto* label = qobject_cast<QLabel*>(control); label && label->focusPolicy() != Qt::NoFocus) {
                needed.setHeight(paintedHeight(*label));
                QVERIFY2(needed.height() > label->height() / 2,
                         qPrintable(name + QStringLiteral(" paints no text")));
            }
            QVERIFY2(needed.width() <= control->width() && needed.height() <= control->height(),
                     qPrintable(QStringLiteral("%1 needs %2 x %3, has %4 x %5")
                                    .arg(name)
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(control->width())
                                    .arg(control->height())));
        }
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_fabout.moc"
