#include "ScriptedDesktop.h"
#include "forms/fMain.h"
#include "platform/ImageControl.h"

#include <QActionGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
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

    std::unique_ptr<QTemporaryDir> programDir;
    std::unique_ptr<ScriptedDesktop> desktop;
    std::unique_ptr<TfrmMain> window;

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
    QString label2() { return child<QLabel>("Label2")->text(); }

    // A press in the middle of a cell of the running game's board.
    void press(int row, int col, Qt::MouseButton button = Qt::LeftButton) {
        const auto& b = window->gameBoard();
        QTest::mouseClick(view(), button, {}, QPoint(col * b.partsW + b.partsW / 2, row * b.partsH + b.partsH / 2));
    }
    // Puts every piece home, one swap at a time, after first swapping a cell with itself until only the
    // needed swaps are left to reach `steps` in all.
    void solve(int steps) {
        const auto& b = window->gameBoard();
        QList<QPair<int, int>> swaps;
        int cells[20][20];
        for (int r = 0; r < b.kazu; ++r)
            for (int c = 0; c < b.kazu; ++c)
                cells[r][c] = b.at(r, c);
        for (int i = 0; i < b.kazu2; ++i) {
            const int r = i / b.kazu, c = i % b.kazu;
            if (cells[r][c] == i)
                continue;
            for (int j = i + 1; j < b.kazu2; ++j) {
                if (cells[j / b.kazu][j % b.kazu] == i) {
                    std::swap(cells[r][c], cells[j / b.kazu][j % b.kazu]);
                    swaps << qMakePair(i, j);
                    break;
                }
            }
        }
        QVERIFY(swaps.size() <= steps);
        for (int n = int(swaps.size()); n < steps; ++n) {
            press(b.kazu - 1, 0);
            press(b.kazu - 1, 0);
        }
        for (const auto& [i, j] : swaps) {
            press(i / b.kazu, i % b.kazu);
            press(j / b.kazu, j % b.kazu);
        }
    }
    // What the view must hold for the running board: every cell's piece copied from the picture.
    QImage arranged(const QImage& picture) {
        const auto& b = window->gameBoard();
        QImage image = picture;
        for (int r = 0; r < b.kazu; ++r)
            for (int c = 0; c < b.kazu; ++c) {
                const int p = b.at(r, c);
                const QImage piece = picture.copy(p % b.kazu * b.partsW, p / b.kazu * b.partsH, b.partsW, b.partsH);
                for (int y = 0; y < b.partsH; ++y)
                    for (int x = 0; x < b.partsW; ++x)
                        image.setPixel(c * b.partsW + x, r * b.partsH + y, piece.pixel(x, y));
            }
        return image;
    }
    QList<int> cells() {
        QList<int> list;
        const auto& b = window->gameBoard();
        for (int r = 0; r < b.kazu; ++r)
            for (int c = 0; c < b.kazu; ++c)
                list << b.at(r, c);
        return list;
    }

private slots:
    void init() {
        programDir = std::make_unique<QTemporaryDir>();
        desktop = std::make_unique<ScriptedDesktop>();
        desktop->executable = programDir->filePath(QStringLiteral("Pictile"));
    }
    void cleanup() {
        window.reset();
        desktop.reset();
        programDir.reset();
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


    // A whole game: a press starts it, picks and swaps follow, the completion box counts every swap, a swap
    // of a cell with itself included.
    void wholeGame() {
        open();
        action("mnuAssistanceCorrect")->trigger();
        const QImage builtin = builtinFromFile();
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].text, QStringLiteral("3 x 3 Game\n Start!"));
        QCOMPARE(desktop->boxes[0].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[0].style, 0x40u);
        QVERIFY(window->isPlaying());
        QCOMPARE(window->statusText(), QStringLiteral("Ready"));
        QCOMPARE(label2(), QStringLiteral("Label2")); // the starting press picks nothing
        QVERIFY(desktop->sounds.isEmpty());
        // Seeded with 1, the first deal is known.
        QCOMPARE(cells(), (QList<int>{4, 2, 1, 7, 0, 5, 6, 3, 8}));
        QCOMPARE(view()->size(), QSize(399, 300));
        QCOMPARE(clientArea(), QSize(399, 319));
        QCOMPARE(view()->picture().size(), QSize(400, 300));

        bool checkedAtBox = false;
        QString labelAtBox;
        desktop->onBox = [&](const ScriptedDesktop::Box& box) {
            if (box.caption != QStringLiteral("Complete!"))
                return;
            checkedAtBox = true;
            labelAtBox = label2();
            // The finished picture is on the screen, without frames, before the box shows.
            QCOMPARE(shown(), builtin.copy(0, 0, 399, 300));
            QVERIFY(window->isPlaying());
            QCOMPARE(window->statusText(), QStringLiteral("Ready"));
        };
        solve(12);
        QVERIFY(checkedAtBox);
        QCOMPARE(desktop->boxes.size(), 2);
        QCOMPARE(desktop->boxes[1].text, QStringLiteral("Complete!\nSteps : 12\n"));
        QCOMPARE(desktop->boxes[1].style, 0x40u);
        QCOMPARE(window->stepCount(), 12);
        QVERIFY(!window->isPlaying());
        QVERIFY(window->isFirstPick());
        QCOMPARE(window->statusText(), QStringLiteral("Click the picture to start."));
        // The last swap of this deal picks row 1, column 0, then completes at row 2, column 1: that press is
        // labelled only after the box has closed.
        QCOMPARE(labelAtBox, QStringLiteral("X = 0 Y = 1"));
        QCOMPARE(label2(), QStringLiteral("X = 1 Y = 2"));

        // The next press starts a new game of the same size without asking.
        desktop->onBox = nullptr;
        QTest::mouseClick(view(), Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(desktop->boxes.size(), 3);
        QCOMPARE(desktop->boxes[2].text, QStringLiteral("3 x 3 Game\n Start!"));
        QVERIFY(window->isPlaying());
        QCOMPARE(window->stepCount(), 0);
    }

    void startMessageNamesTheSize() {
        open();
        action("mnuGameD10")->trigger();
        QVERIFY(desktop->boxes.isEmpty());
        action("mnuGameStart")->trigger();
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("10 x 10 Game\n Start!"));
        QCOMPARE(window->gameBoard().partsW, 40);
        QCOMPARE(window->gameBoard().partsH, 30);
        action("mnuGameD7")->trigger(); // asks, answered Yes
        action("mnuGameStart")->trigger();
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("7 x 7 Game\n Start!"));
        QCOMPARE(view()->size(), QSize(399, 294));
        QCOMPARE(clientArea(), QSize(399, 294 + 19));
    }

    // Restarting or changing the difficulty during a game asks first; No keeps everything, a pending
    // first pick included.
    void restartQuestion_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::newRow("start, no") << "mnuGameStart" << 7;
        QTest::newRow("start, yes") << "mnuGameStart" << 6;
        QTest::newRow("difficulty, no") << "mnuGameD5" << 7;
        QTest::newRow("difficulty, yes") << "mnuGameD5" << 6;
    }
    void restartQuestion() {
        QFETCH(QString, command);
        QFETCH(int, answer);
        open();
        action("mnuGameStart")->trigger();
        press(1, 2);
        QVERIFY(!window->isFirstPick());
        const QList<int> before = cells();
        const QImage viewBefore = view()->picture();
        const int boxesBefore = int(desktop->boxes.size());

        desktop->answers.enqueue(answer);
        action(command.toLatin1())->trigger();
        QCOMPARE(desktop->boxes[boxesBefore].text, QStringLiteral("Do you restart the game?"));
        QCOMPARE(desktop->boxes[boxesBefore].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[boxesBefore].style, 0x44u);
        const bool isStart = command == QStringLiteral("mnuGameStart");
        if (answer == 7) {
            QCOMPARE(desktop->boxes.size(), boxesBefore + 1);
            QVERIFY(window->isPlaying());
            QVERIFY(!window->isFirstPick());
            QCOMPARE(window->selection(), QPoint(2, 1));
            QCOMPARE(cells(), before);
            QCOMPARE(window->gameBoard().kazu, 3);
            QVERIFY(action("mnuGameD3")->isChecked());
            QVERIFY(!action("mnuGameD5")->isChecked());
            // The pending pick still swaps.
            press(0, 0);
            QCOMPARE(window->stepCount(), 1);
        } else if (isStart) {
            QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("3 x 3 Game\n Start!"));
            QVERIFY(window->isPlaying());
            QVERIFY(window->isFirstPick());
            QCOMPARE(window->stepCount(), 0);
        } else {
            // The abandoned board stays as it was, frame included, until the next press starts 5 x 5.
            QCOMPARE(desktop->boxes.size(), boxesBefore + 1);
            QVERIFY(!window->isPlaying());
            QCOMPARE(window->gameBoard().kazu, 5);
            QCOMPARE(window->gameBoard().kazu2, 25);
            QVERIFY(action("mnuGameD5")->isChecked());
            QVERIFY(!action("mnuGameD3")->isChecked());
            QCOMPARE(view()->picture(), viewBefore);
            QCOMPARE(window->statusText(), QStringLiteral("Ready"));
            QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(3, 3));
            QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("5 x 5 Game\n Start!"));
        }
    }

    void checkedDifficultyDoesNothing() {
        open();
        action("mnuGameStart")->trigger();
        const int boxes = int(desktop->boxes.size());
        action("mnuGameD3")->trigger();
        QCOMPARE(desktop->boxes.size(), boxes);
        QVERIFY(window->isPlaying());
        QVERIFY(action("mnuGameD3")->isChecked());
    }

    void buttonsDuringAGame() {
        open();
        action("mnuGameStart")->trigger();
        QTest::mouseClick(view(), Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(window->isFirstPick());
        QCOMPARE(label2(), QStringLiteral("Label2"));
        QVERIFY(desktop->sounds.isEmpty());
        QTest::mouseClick(view(), Qt::BackButton, {}, QPoint(10, 10));
        QVERIFY(window->isFirstPick());

        // The middle button picks and swaps like the left one.
        const auto& b = window->gameBoard();
        QTest::mouseClick(view(), Qt::MiddleButton, {}, QPoint(b.partsW - 1, 0));
        QCOMPARE(label2(), QStringLiteral("X = 0 Y = 0"));
        QVERIFY(!window->isFirstPick());
        const QList<int> before = cells();
        QTest::mouseClick(view(), Qt::MiddleButton, {}, QPoint(b.partsW, b.partsH * 2));
        QCOMPARE(label2(), QStringLiteral("X = 1 Y = 2"));
        QCOMPARE(window->stepCount(), 1);
        QCOMPARE(cells()[0], before[7]);
        QCOMPARE(cells()[7], before[0]);
        QCOMPARE(desktop->sounds, (QStringList{"ID_WAVECHOICE", "ID_WAVECHOICE"}));
    }

    // A double click is two presses on one cell: a pick and a swap of the cell with itself. Qt delivers the
    // second click as a double-click event alone (seen on X11), which reaches the press handler too.
    void doubleClickSwapsACellWithItself() {
        open();
        action("mnuGameStart")->trigger();
        const QList<int> before = cells();
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(150, 150));
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(150, 150));
        QCOMPARE(window->stepCount(), 1);
        QVERIFY(window->isFirstPick());
        QCOMPARE(cells(), before);
    }

    // The first pick's frame: the cell's outer two pixels complemented once, the rest as drawn.
    void selectionFrameAndItsErasure() {
        open();
        action("mnuGameStart")->trigger();
        const QImage builtin = builtinFromFile();
        press(1, 1);
        QImage expected = arranged(builtin);
        const QRect cell(133, 100, 133, 100);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (x < cell.left() + 2 || x > cell.right() - 2 || y < cell.top() + 2 || y > cell.bottom() - 2)
                    expected.setPixel(x, y, expected.pixel(x, y) ^ 0x00FFFFFFu);
        QCOMPARE(view()->picture(), expected);
        QCOMPARE(shown(), expected.copy(0, 0, 399, 300));

        // The assistance command redraws without the frame; the pick stands.
        action("popNotUse")->trigger();
        QCOMPARE(view()->picture(), arranged(builtin));
        QVERIFY(!window->isFirstPick());
        press(0, 0);
        QCOMPARE(window->stepCount(), 1);
        QCOMPARE(view()->picture(), arranged(builtin));
    }

    // Which cues a game asks for, for every combination of the two options: the click on every accepted
    // press, the cheer just before the completion box.
    void soundCues_data() {
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("voice");
        QTest::newRow("both") << true << true;
        QTest::newRow("sounds only") << true << false;
        QTest::newRow("voices only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void soundCues() {
        QFETCH(bool, sound);
        QFETCH(bool, voice);
        open();
        if (!sound)
            action("mnuGameOptionSounds")->trigger();
        if (voice)
            action("mnuGameOptionVoices")->trigger();
        QCOMPARE(action("mnuGameOptionSounds")->isChecked(), sound);
        QCOMPARE(action("mnuGameOptionVoices")->isChecked(), voice);
        QCOMPARE(window->soundOption(), sound);
        QCOMPARE(window->voiceOption(), voice);

        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
        QStringList atBox;
        desktop->onBox = [&](const ScriptedDesktop::Box&) { atBox = desktop->sounds; };
        solve(8);
        QStringList expected;
        for (int i = 0; i < 16 && sound; ++i)
            expected << QStringLiteral("ID_WAVECHOICE");
        if (voice)
            expected << QStringLiteral("ID_WAVEYATTA");
        QCOMPARE(desktop->sounds, expected);
        QCOMPARE(atBox, expected);
    }


    void firstRunWritesTheDefaults() {
        open();
        QCOMPARE(readSettings(), QByteArray("<missing>"));
        window.reset();
        QCOMPARE(readSettings(), QByteArray("[General]\r\nSound=1\r\nVoice=0\r\nDifficulty=3\r\n"));
        QVERIFY(desktop->boxes.isEmpty());
    }

    void choicesComeBackAtTheNextStart() {
        open();
        action("mnuGameD10")->trigger();
        action("mnuGameOptionVoices")->trigger();
        window.reset();
        QCOMPARE(readSettings(), QByteArray("[General]\r\nSound=1\r\nVoice=1\r\nDifficulty=10\r\n"));
        open();
        QVERIFY(action("mnuGameD10")->isChecked());
        QVERIFY(!action("mnuGameD3")->isChecked());
        QVERIFY(action("mnuGameOptionSounds")->isChecked());
        QVERIFY(action("mnuGameOptionVoices")->isChecked());
        QCOMPARE(window->gameBoard().kazu, 10);
        QCOMPARE(window->gameBoard().kazu2, 100);
    }

    // How stored values read, and which difficulty item start-up checks for them.
    void storedValues_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("kazu");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("checkedItem");
        QTest::newRow("hex 0x") << QByteArray("[General]\nDifficulty=0x0A\n") << 10 << true << false << "mnuGameD10";
        QTest::newRow("hex $") << QByteArray("[General]\nDifficulty=$A\n") << 10 << true << false << "mnuGameD10";
        QTest::newRow("junk after digits") << QByteArray("[General]\nDifficulty=10x\n") << 3 << true << false
                                           << "mnuGameD3";
        QTest::newRow("words") << QByteArray("[General]\nSound=yes\nVoice=true\n") << 3 << true << false
                               << "mnuGameD3";
        QTest::newRow("non-zero is on") << QByteArray("[General]\nSound=-1\nVoice=2\n") << 3 << true << true
                                        << "mnuGameD3";
        QTest::newRow("zero is off") << QByteArray("[General]\nSound=0\n") << 3 << false << false << "mnuGameD3";
        QTest::newRow("other letter cases") << QByteArray("[general]\r\nDIFFICULTY=7\r\nvoice=1\r\n") << 7 << true
                                            << true << "mnuGameD7";
        QTest::newRow("no menu item") << QByteArray("[General]\nDifficulty=11\n") << 11 << true << false
                                      << "mnuGameD3";
        QTest::newRow("zero size") << QByteArray("[General]\nDifficulty=0\n") << 3 << true << false << "mnuGameD3";
        QTest::newRow("negative size") << QByteArray("[General]\nDifficulty=-4\n") << 3 << true << false
                                       << "mnuGameD3";
        QTest::newRow("too large") << QByteArray("[General]\nDifficulty=21\n") << 3 << true << false << "mnuGameD3";
        QTest::newRow("binary junk") << QByteArray("\x00\xff[General\x00]\nDifficulty=\x01\n\xfe", 27) << 3 << true
                                     << false << "mnuGameD3";
        QTest::newRow("empty file") << QByteArray() << 3 << true << false << "mnuGameD3";
    }
    void storedValues() {
        QFETCH(QByteArray, file);
        QFETCH(int, kazu);
        QFETCH(bool, sound);
        QFETCH(bool, voice);
        QFETCH(QString, checkedItem);
        writeSettings(file);
        open();
        QCOMPARE(window->gameBoard().kazu, kazu);
        QCOMPARE(window->gameBoard().kazu2, kazu * kazu);
        QCOMPARE(window->soundOption(), sound);
        QCOMPARE(window->voiceOption(), voice);
        QCOMPARE(action("mnuGameOptionSounds")->isChecked(), sound);
        QCOMPARE(action("mnuGameOptionVoices")->isChecked(), voice);
        QCOMPARE(child<QActionGroup>("grpDifficulty")->checkedAction()->objectName(), checkedItem);
        // Until the first game the piece size comes from the hidden source control, 161 x 65.
        QCOMPARE(window->gameBoard().partsW, 161 / kazu);
        QCOMPARE(window->gameBoard().partsH, 65 / kazu);
    }

    // A size without a menu item plays as it is; its item, " &3 x 3" stands checked, so choosing it does
    // nothing until another size has been chosen.
    void storedSizeWithoutAnItem() {
        writeSettings("[General]\r\nDifficulty=11\r\n");
        open();
        action("mnuGameD3")->trigger();
        QCOMPARE(window->gameBoard().kazu, 11);
        action("mnuGameStart")->trigger();
        QCOMPARE(desktop->boxes.constLast().text, QStringLiteral("11 x 11 Game\n Start!"));
        window.reset();
        QCOMPARE(readSettings(), QByteArray("[General]\r\nDifficulty=11\r\nSound=1\r\nVoice=0\r\n"));
    }

    void otherContentSurvivesASave() {
        const QByteArray before = "; kept\r\n[Window]\r\nLeft=3\r\n\r\n[GENERAL]\r\nvoice = 1\r\nTheme=dark\r\n"
                                  "\r\n[Other]\r\nx=y\r\n";
        writeSettings(before);
        open();
        action("mnuGameD4")->trigger();
        window.reset();
        QCOMPARE(readSettings(), QByteArray("; kept\r\n[Window]\r\nLeft=3\r\n\r\n[GENERAL]\r\nvoice=1\r\n"
                                            "Theme=dark\r\nSound=1\r\nDifficulty=4\r\n\r\n[Other]\r\nx=y\r\n"));
    }

    // A settings file that cannot be written: the game starts on what it can read, and at exit one error box
    // names the file; nothing is written and no temporary file is left behind. (A directory standing where
    // the file should be refuses the write even to root, which CI runs as.)
    void unwritableSettings() {
        QVERIFY(QDir(programDir->path()).mkdir(QStringLiteral("Pictile.ini")));
        open();
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(window->gameBoard().kazu, 3);
        window.reset();
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].caption, QStringLiteral("Pictile"));
        QCOMPARE(desktop->boxes[0].style, 0x10u);
        QVERIFY2(desktop->boxes[0].text.contains(settingsPath()), qPrintable(desktop->boxes[0].text));
        QCOMPARE(QDir(programDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Pictile.ini")});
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
