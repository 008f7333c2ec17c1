#include "ScriptedDesktop.h"
#include "forms/fMain.h"
#include "platform/ImageControl.h"

#include <QActionGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QtEndian>
#include <memory>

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

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDesktop> desktop;
    std::unique_ptr<TfrmMain> window;

    TfrmMain& open() {
        window = std::make_unique<TfrmMain>(*desktop);
        window->show();
        [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(window.get());
        return *window;
    }
    template <class T> T* child(const char* name) { return window->findChild<T*>(QString::fromLatin1(name)); }
    QAction* action(const char* name) { return child<QAction>(name); }
    ImageControl* view() { return child<ImageControl>("imgMain"); }
    QSize clientArea() {
        return QSize(window->width(), window->height() - window->menuBar()->height());
    }
    QImage shown() { return view()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

private slots:
    void init() { desktop = std::make_unique<ScriptedDesktop>(); }
    void cleanup() {
        window.reset();
        desktop.reset();
    }

    void firstStartShowsTheWholeBuiltinPicture() {
        open();
        QCOMPARE(clientArea(), QSize(400, 319));
        QCOMPARE(window->menuBar()->height() + 319, window->height());
        QCOMPARE(child<QStatusBar>("StatusBar")->height(), 19);
        QCOMPARE(view()->geometry(), QRect(0, 0, 400, 300));
        const QImage builtin = builtinFromFile();
        QVERIFY(!builtin.isNull());
        QCOMPARE(view()->picture(), builtin);
        QCOMPARE(shown(), builtin);
        QCOMPARE(window->picture(), builtin);
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));
        QCOMPARE(window->windowTitle(), QStringLiteral("Pictile"));
        QVERIFY(!window->isPlaying());
        QVERIFY(desktop->boxes.isEmpty());
    }

    void firstStartCheckMarks() {
        open();
        for (const char* name : {"mnuGameD3", "mnuGameOptionSounds", "mnuAssistanceNot", "popNotUse",
                                 "menuHelpLanguageEnglish"})
            QVERIFY2(action(name)->isChecked(), name);
        for (const char* name : {"mnuGameOptionVoices", "mnuExample", "mnuGameD4", "mnuGameD20",
                                 "mnuAssistanceCorrect", "popIncorrect"})
            QVERIFY2(!action(name)->isChecked(), name);
        QCOMPARE(window->assistanceMode(), 0);
        QCOMPARE(window->gameBoard().kazu, 3);
        QCOMPARE(window->gameBoard().kazu2, 9);
    }

    // What the player can see of the menus, in order; hidden items exist but never show.
    void menusShowOnlyTheirVisibleItems() {
        open();
        auto visibleTexts = [](const QList<QAction*>& actions) {
            QStringList texts;
            for (QAction* a : actions)
                if (a->isVisible())
                    texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return texts;
        };
        QCOMPARE(visibleTexts(window->menuBar()->actions()), (QStringList{"&Game", "&Help"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuGame")->actions()),
                 (QStringList{"&Start", "&Open...", "-", "Sou&nd", "&Assistance", "&Example", "&Difficulty", "-",
                              "E&xit"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuGameOption")->actions()), (QStringList{"&Sounds", "&Voices"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuGameAssistance")->actions()),
                 (QStringList{"Not Use", "&Correct", "&Incorrect"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuGameDifficulty")->actions()),
                 (QStringList{" &3 x 3", " &4 x 4", " &5 x 5", " &6 x 6", " &7 x 7", " &8 x 8", " &9 x 9",
                              "1&0 x 10", "15 &x 15", "&20 x 20"}));
        QCOMPARE(visibleTexts(child<QMenu>("mnuHelp")->actions()),
                 (QStringList{"&ReadMe", "-", "&About Pictile..."}));
        QCOMPARE(visibleTexts(child<QMenu>("PopupMenu")->actions()),
                 (QStringList{"&Not Use", "Correct", "&Incorrect"}));

        for (const char* name : {"mnuGameOptionMidi", "mnuGameLoadState", "mnuGameSaveState", "N5", "N1"})
            QVERIFY2(!action(name)->isVisible(), name);
        QVERIFY(!child<QMenu>("mnuBookmarks")->menuAction()->isVisible());
        QVERIFY(!child<QMenu>("menuHelpLanguage")->menuAction()->isVisible());
        QCOMPARE(action("mnuHelpIndex")->shortcut(), QKeySequence(Qt::Key_F1));
    }

    void designTags() {
        open();
        const QList<QPair<const char*, int>> tags{{"mnuGameD3", 3},   {"mnuGameD9", 9},       {"mnuGameD10", 10},
                                                  {"mnuGameD15", 15}, {"mnuGameD20", 20},     {"mnuAssistanceNot", 0},
                                                  {"popCorrect", 1},  {"mnuAssistanceIncorrect", 2}};
        for (const auto& [name, tag] : tags)
            QCOMPARE(action(name)->property("Tag").toInt(), tag);
        QCOMPARE(child<QActionGroup>("grpDifficulty")->actions().size(), 10);
        QVERIFY(child<QActionGroup>("grpDifficulty")->isExclusive());
    }

    void hiddenControlsKeepTheirDesign() {
        open();
        const QList<QPair<const char*, QRect>> places{{"imgBack", QRect(16, 96, 161, 65)},
                                                       {"Label1", QRect(16, 216, 76, 12)},
                                                       {"Label2", QRect(56, 192, 33, 12)},
                                                       {"Label3", QRect(56, 176, 33, 12)},
                                                       {"Button2", QRect(192, 104, 57, 25)},
                                                       {"Button1", QRect(152, 48, 75, 25)}};
        for (const auto& [name, place] : places) {
            auto* w = child<QWidget>(name);
            QVERIFY2(w, name);
            QCOMPARE(w->geometry(), place);
            QVERIFY2(!w->isVisible(), name);
        }
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("Debug Window."));
        QCOMPARE(child<QLabel>("Label2")->text(), QStringLiteral("Label2"));
    }

    // Before any game every cell holds piece 0 at the start-up piece size, 161 / 3 by 65 / 3.
    void assistanceBeforeAnyGame_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("mode");
        QTest::newRow("correct, main menu") << "mnuAssistanceCorrect" << 1;
        QTest::newRow("incorrect, context menu") << "popIncorrect" << 2;
    }
    void assistanceBeforeAnyGame() {
        QFETCH(QString, item);
        QFETCH(int, mode);
        open();
        const QImage builtin = builtinFromFile();
        action(item.toLatin1())->trigger();

        QCOMPARE(window->assistanceMode(), mode);
        for (const char* name : {"mnuAssistanceNot", "mnuAssistanceCorrect", "mnuAssistanceIncorrect",
                                 "popNotUse", "popCorrect", "popIncorrect"})
            QCOMPARE(action(name)->isChecked(), action(name)->property("Tag").toInt() == mode);

        const int w = 53, h = 21;
        const QImage view = shown();
        QCOMPARE(view, this->view()->picture());
        const QRgb blue = qRgb(0, 0, 255), fuchsia = qRgb(255, 0, 255);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const bool framed = (r == 0 && c == 0) == (mode == 1);
                const QRgb colour = mode == 1 ? blue : fuchsia;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                        const QRgb expected = framed && edge ? colour : builtin.pixel(x, y);
                        if (view.pixel(c * w + x, r * h + y) != expected)
                            QFAIL(qPrintable(QStringLiteral("cell %1,%2 pixel %3,%4").arg(r).arg(c).arg(x).arg(y)));
                    }
                }
            }
        }
        // Beyond the 159 x 63 board area the view still shows the picture.
        QCOMPARE(view.copy(159, 0, 241, 300), builtin.copy(159, 0, 241, 300));
        QCOMPARE(view.copy(0, 63, 400, 237), builtin.copy(0, 63, 400, 237));

        // Back to no overlay: the pieces again, without frames.
        action("popNotUse")->trigger();
        QCOMPARE(shown().pixel(0, 0), builtin.pixel(0, 0));
        QVERIFY(action("mnuAssistanceNot")->isChecked());
    }

    void escapeClosesButNotWhileMinimised() {
        open();
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        window->showMinimized();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 0);
        window->showNormal();
        QTest::keyClick(view(), Qt::Key_A);
        QCOMPARE(closed.size(), 0);
        QTest::keyClick(view(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!window->isVisible());
    }

    void exitAndCloseBoxClose() {
        open();
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        action("mnuGameExit")->trigger();
        QCOMPARE(closed.size(), 1);
        open();
        QSignalSpy closedAgain(window.get(), &TfrmMain::closed);
        window->close();
        QCOMPARE(closedAgain.size(), 1);
        QVERIFY(desktop->boxes.isEmpty());
    }

    void hiddenLanguageItemsCheckThemselves() {
        open();
        action("menuHelpLanguageJapanese")->trigger();
        QVERIFY(action("menuHelpLanguageJapanese")->isChecked());
        QVERIFY(!action("menuHelpLanguageEnglish")->isChecked());
        action("menuHelpLanguageEnglish")->trigger();
        QVERIFY(action("menuHelpLanguageEnglish")->isChecked());
        QVERIFY(!action("menuHelpLanguageJapanese")->isChecked());
    }

    // An error inside a handler is shown with the general error report; the rest of that handler is
    // skipped and the program goes on.
    void errorInsideStartUpIsReported() {
        desktop->clockFails = true;
        open();
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].text, QStringLiteral("The clock failed."));
        QCOMPARE(desktop->boxes[0].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[0].style, 0x10u);
        QVERIFY(window->statusText().isEmpty());
        // The window still works.
        action("mnuAssistanceIncorrect")->trigger();
        QCOMPARE(window->assistanceMode(), 2);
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

QTEST_MAIN(TestMainWindow)
#include "tst_fmain.moc"
