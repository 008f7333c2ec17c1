#include "ScriptedDesktop.h"
#include "forms/fAbout.h"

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
    static QColor linkColour(const TfrmAbout& about) {
        return about.findChild<QLabel*>(QStringLiteral("lblURL"))->palette().color(QPalette::WindowText);
    }

private slots:
    void init() { desktop.shellRequests.clear(); }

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
            QVERIFY2(face.family() == QStringLiteral("Liberation Sans") || face.family() == QStringLiteral("Arial"),
                     qPrintable(name + QStringLiteral(" is drawn in ") + face.family() +
                                QStringLiteral(": install fonts-liberation")));
            QVERIFY2(client.contains(control->geometry()),
                     qPrintable(name + QStringLiteral(" lies at ") + QDebug::toString(control->geometry())));
            // The text itself fits its control: a label as wide as its text, a button with room around it.
            const QSize needed = control->sizeHint();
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
