#include "forms/fMain.h"

#include "forms/fAbout.h"
#include "forms/fExample.h"
#include "pictures/BmpReader.h"
#include "pictures/PictureLoader.h"
#include "settings/IniFile.h"
#include "settings/ProfileNumber.h"
#include "settings/SettingsLocation.h"
#include "platform/Desktop.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/MenuItems.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <utility>

using pictile::forms::BoardCellPlace;
using pictile::forms::BoardDrawing;
using pictile::game::CursorKey;
using pictile::platform::Canvas;
using pictile::platform::guarded;

namespace {

QImage builtinPicture() {
    QFile file(QStringLiteral(":/builtin.bmp"));
    if (!file.open(QIODevice::ReadOnly))
        throw pictile::Error("The built-in picture is missing.");
    return pictile::pictures::readBmp(file.readAll());
}

using pictile::platform::IdNo;
using pictile::platform::MbIconWarning;
using pictile::platform::MbIconInformation;
using pictile::platform::MbYesNo;

const QString title = QStringLiteral("Pictile");
const QString settingsSection = QStringLiteral("General");
const QString idleText = QStringLiteral("Click the picture to start.");

constexpr QRgb clBlue = 0x0000FF;
constexpr QRgb clFuchsia = 0xFF00FF;

// Hands the keys pressed in another window (the example window) to the main window first.
class ExampleKeys : public QObject {
public:
    ExampleKeys(TfrmMain& frmMain, QObject* parent) : QObject(parent), frmMain(frmMain) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            return frmMain.exampleKeyPress(*static_cast<QKeyEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmMain& frmMain;
};

} // namespace

TfrmMain::TfrmMain(pictile::platform::Desktop& desktop, QWidget* parent) : QMainWindow(parent), desktop(desktop) {
    // Before any control exists, so that assistive technology meets each through our interface first.
    pictile::forms::installAccessibility();
    setupUi(this);
    // What assistive technology is to make of the controls is settled before anything can ask: the view
    // is a table of the board's cells, and the diagnostics readout is no object for a screen reader.
    pictile::forms::setBoardCells(imgMain, this);
    pictile::forms::leaveOutHiddenChildren(clientArea);
    drawing = std::make_unique<BoardDrawing>(*imgMain, *imgBack, board);

    OpenDialog1.filter = QStringLiteral("Supported Image|*.jpg; *.jpeg; *.jpe; *.bmp|JPEG Image( *.jpg; *.jpeg; "
                                        "*jpe)|*.jpg;*.jpeg;*.jpe|Bitmap Image( *.bmp)|*.bmp");
    OpenDialog1.filterIndex = 1;

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addActions({popNotUse, popCorrect, popIncorrect});
    imgMain->setPopupMenu(PopupMenu);

    // Fixed single border with a minimise box and no maximise box; the layout below keeps the size fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/pictile.ico")));
    QFont font;
    font.setFamilies({QStringLiteral("MS PGothic"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPixelSize(12);
    setFont(font);

    // The window wraps the view and the status bar exactly and follows every change of the view's size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    menuHelpLanguage->menuAction()->setVisible(false);
    mnuBookmarks->menuAction()->setVisible(false);
    pictile::forms::settleNeverShownItems(this);

    pictile::platform::adoptCheckMarks(this);
    bind(mnuGameStart, &TfrmMain::mnuGameStartClick);
    bind(mnuGameOpen, &TfrmMain::mnuGameOpenClick);
    bind(fitToScreenItem, &TfrmMain::fitToScreenToggled);
    bind(mnuExample, &TfrmMain::mnuExampleClick);
    bind(mnuGameExit, &TfrmMain::mnuGameExitClick);
    bind(mnuHelpIndex, &TfrmMain::mnuHelpIndexClick);
    bind(mnuVersion, &TfrmMain::mnuVersionClick);
    connect(Button2, &QPushButton::clicked, this, [this] { runHandler([this] { Button2Click(); }); });
    bind(mnuGameOptionSounds, &TfrmMain::mnuGameOptionSoundsClick);
    bind(mnuGameOptionVoices, &TfrmMain::mnuGameOptionVoicesClick);
    for (QAction* item : grpDifficulty->actions())
        bind(item, &TfrmMain::mnuDifficultySelectClick);
    connect(imgMain, &pictile::platform::ImageControl::mouseDown, this, [this](Qt::MouseButton button, QPoint at) {
        runHandler([&] {
            // A player who takes the mouse is done with the keyboard cursor for now.
            hideKeyCursor();
            imgMainMouseDown(button, at);
        });
    });
    // The view takes the keyboard, so that assistive technology follows the cursor's moves as the view's:
    // for a screen reader a table of the board's cells (given above), the cursor's cell the focused one.
    imgMain->setAccessibleName(QStringLiteral("Puzzle board"));
    // The diagnostics readout is never shown: out of the keyboard's way (and out of a screen reader's).
    for (QWidget* control : std::initializer_list<QWidget*>{Button1, Button2})
        control->setFocusPolicy(Qt::NoFocus);
    imgMain->setFocusPolicy(Qt::StrongFocus);
    imgMain->setFocus();
    bind(menuHelpLanguageEnglish, &TfrmMain::menuHelpLanguageEnglishClick);
    bind(menuHelpLanguageJapanese, &TfrmMain::menuHelpLanguageJapaneseClick);
    for (QAction* item : {mnuAssistanceNot, mnuAssistanceCorrect, mnuAssistanceIncorrect, popNotUse, popCorrect,
                          popIncorrect})
        bind(item, &TfrmMain::mnuAssistanceSelect);

    // Key preview: the window sees every key before the control that has the focus.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // The design holds the built-in picture as the source control's picture.
    guarded(desktop, this, [this] { imgBack->setPicture(builtinPicture()); });
    guarded(desktop, this, [this] { FormCreate(); });
}

TfrmMain::~TfrmMain() {
    guarded(desktop, this, [this] { FormDestroy(); });
    // The view outlives the game's state by a moment: it has no cells to tell of from now on.
    pictile::forms::setBoardCells(imgMain, nullptr);
}

void TfrmMain::bind(QAction* item, void (TfrmMain::*handler)()) {
    pictile::platform::onClick(item, [this, handler] { runHandler([&] { (this->*handler)(); }); });
}

void TfrmMain::bind(QAction* item, void (TfrmMain::*handler)(QAction*)) {
    pictile::platform::onClick(item, [this, item, handler] { runHandler([&] { (this->*handler)(item); }); });
}

void TfrmMain::FormCreate() {
    // Later handlers divide by the board's size: it has its default before anything here can fail, so a
    // start-up cut short by an error still leaves a playable window.
    board.setKazu(3);
    random.seed(static_cast<std::uint32_t>(desktop.currentTimeSeconds()));
    bmp = QImage();
    pic = QImage();
    // As bytes: a folder's name need not be valid UTF-8, and every name built on it must reach the file
    // system as it is. Empty when the executable cannot be found, and then nothing is looked for anywhere.
    const QByteArray exe = desktop.executableFileName();
    appPath = exe.left(exe.lastIndexOf('/') + 1);
    LoadSettings();
    pictile::platform::setChecked(mnuGameOptionSounds, soundOn);
    pictile::platform::setChecked(mnuGameOptionVoices, voiceOn);
    pictile::platform::setChecked(fitToScreenItem, fitToScreen);
    board.setKazu(board.kazu);
    QAction* difficulty = mnuGameD3;
    for (QAction* item : grpDifficulty->actions())
        if (item->property("Tag").toInt() == board.kazu)
            difficulty = item;
    pictile::platform::setChecked(difficulty, true);
    // Until the first game the piece size comes from the source control's own size, not its picture's:
    // only the assistance command draws with it.
    board.partsW = imgBack->width() / board.kazu;
    board.partsH = imgBack->height() / board.kazu;
    playing = false;
    setStatusText(idleText);
    pic = imgBack->picture();
    imgMain->setFixedSize(pic.size());
    imgMain->canvas().copyRect(0, 0, *imgBack, QRect(QPoint(0, 0), pic.size()));
    fitWindow();
}

void TfrmMain::FormDestroy() {
    SaveSettings();
    pic = QImage();
    bmp = QImage();
}

QByteArray TfrmMain::settingsPath() const {
    return pictile::settings::settingsFilePath(pictile::settings::builtSettingsPlace(), appPath);
}

void TfrmMain::LoadSettings() {
    // Without the program's folder the path is empty, which names no file: every value is its default,
    // never one read from whatever folder the program was started from.
    const pictile::settings::IniFile ini(settingsPath());
    const int kazu = ini.readInteger(settingsSection, QStringLiteral("Difficulty"), 3);
    // The board holds at most 20 x 20 pieces and a size must divide the picture: a stored size outside that
    // plays as the default.
    board.kazu = kazu >= 1 && kazu <= pictile::game::Board::maxKazu ? kazu : 3;
    soundOn = ini.readBool(settingsSection, QStringLiteral("Sound"), true);
    voiceOn = ini.readBool(settingsSection, QStringLiteral("Voice"), false);
    // No stored value can hold a line break: this default comes back only when the key is missing. Read
    // as the other boolean keys are, off unless a number other than 0.
    const QString missing = QStringLiteral("\n");
    const QString fit = ini.readString(settingsSection, QStringLiteral("FitToScreen"), missing);
    fitToScreenKept = fit != missing;
    fitToScreen = fitToScreenKept && pictile::settings::parseProfileNumber(fit).value_or(0) != 0;
}

void TfrmMain::SaveSettings() {
    using namespace pictile::settings;
    const QByteArray path = settingsPath();
    if (path.isEmpty())
        throw pictile::IniWriteError(builtSettingsPlace() == SettingsPlace::BesideProgram
                                         ? "Unable to write to Pictile.ini: the program's folder cannot be found."
                                         : "Unable to write to Pictile.ini: there is no home folder to keep it in.");
    makeSettingsFolder(builtSettingsPlace(), path);
    IniFile ini(path);
    ini.writeBool(settingsSection, QStringLiteral("Sound"), soundOn);
    ini.writeBool(settingsSection, QStringLiteral("Voice"), voiceOn);
    ini.writeInteger(settingsSection, QStringLiteral("Difficulty"), board.kazu);
    if (fitToScreenKept)
        ini.writeBool(settingsSection, QStringLiteral("FitToScreen"), fitToScreen);
}

void TfrmMain::fitWindow() {
    // The layouts size the window from the view and the status bar; settle them now, not at the next
    // turn of the event loop, so the window's size is right as soon as this returns.
    centralWidget()->layout()->activate();
    layout()->activate();
}

void TfrmMain::setStatusText(const QString& text) { StatusBar->showMessage(text); }

QString TfrmMain::statusText() const { return StatusBar->currentMessage(); }

void TfrmMain::FormKeyPress(char& key) {
    if (key == 27 && !isMinimized())
        close();
}

void TfrmMain::formKeyDown(int& key, Qt::KeyboardModifiers shift, bool repeated) {
    if (isContextMenuKey(key, shift)) {
        key = 0;
        if (!repeated)
            contextMenuKey();
        return;
    }
    // With Shift, Ctrl, Alt or Meta held these keys mean something else, or nothing, and pass on.
    if (shift & ~Qt::KeypadModifier)
        return;
    // The arrows of the keypad arrive as these keys too, with Num Lock off.
    static constexpr std::pair<int, CursorKey> cursorKeys[] = {
        {Qt::Key_Left, CursorKey::Left}, {Qt::Key_Right, CursorKey::Right}, {Qt::Key_Up, CursorKey::Up},
        {Qt::Key_Down, CursorKey::Down}, {Qt::Key_Home, CursorKey::Home},   {Qt::Key_End, CursorKey::End},
    };
    for (const auto& [qtKey, cursorKey] : cursorKeys) {
        if (key == qtKey) {
            key = 0;
            moveKeyCursor(cursorKey);
            return;
        }
    }
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = 0;
        // A key held down presses once, as a held mouse button does.
        if (!repeated)
            pressKeyCursor();
        break;
    default:
        break;
    }
}

void TfrmMain::mnuGameExitClick() { close(); }

void TfrmMain::menuHelpLanguageEnglishClick() { pictile::platform::setChecked(menuHelpLanguageEnglish, true); }

void TfrmMain::menuHelpLanguageJapaneseClick() { pictile::platform::setChecked(menuHelpLanguageJapanese, true); }

void TfrmMain::mnuAssistanceSelect(QAction* sender) {
    assistMode = sender->property("Tag").toInt();
    for (QAction* item : {mnuAssistanceNot, mnuAssistanceCorrect, mnuAssistanceIncorrect, popNotUse, popCorrect,
                          popIncorrect})
        if (item->property("Tag").toInt() == assistMode)
            pictile::platform::setChecked(item, true);
    DrawParts();
    DrawAssistance();
    drawing->showView(true);
}

void TfrmMain::mnuGameStartClick() {
    if (playing && desktop.messageBox(this, QStringLiteral("Do you restart the game?"), title,
                                      MbIconInformation | MbYesNo) == IdNo)
        return;
    desktop.messageBox(this, QStringLiteral("%1 x %1 Game\n Start!").arg(board.kazu), title, MbIconInformation);
    playing = true;
    InitGame();
}

void TfrmMain::InitGame() {
    // A new game draws the whole view, whatever it showed.
    forgetView();
    board.fitPicture(imgBack->picture().width(), imgBack->picture().height());
    steps = 0;
    firstPick = true;
    setStatusText(QStringLiteral("Ready"));
    board.ShufflePieces(random);
    // The view's bitmap keeps the picture's size; the control shows only the board.
    imgMain->setFixedSize(board.fullW, board.fullH);
    fitWindow();
    ShowDebugInfo();
    DrawParts();
    DrawAssistance();
    drawing->showView(true);
}

void TfrmMain::imgMainMouseDown(Qt::MouseButton button, QPoint position) {
    // The game knows three buttons; others (a mouse's back and forward buttons) mean nothing to it.
    if (button != Qt::LeftButton && button != Qt::MiddleButton && button != Qt::RightButton)
        return;
    if (!playing) {
        // This press starts a game, whatever the button: it opens no context menu as well.
        imgMain->cancelPopup();
        mnuGameStartClick();
        return;
    }
    if (button == Qt::RightButton)
        return;
    // A picture narrower or lower than the board has pieces of no size: nothing can be pressed then.
    if (board.partsW <= 0 || board.partsH <= 0 || position.x() < 0 || position.y() < 0)
        return;
    const int col = position.x() / board.partsW;
    const int row = position.y() / board.partsH;
    if (col >= board.kazu || row >= board.kazu)
        return;
    PlaySoundEffect(QStringLiteral("ID_WAVECHOICE"));
    if (firstPick) {
        selX = col;
        selY = row;
        firstPick = false;
        DrawParts();
        DrawAssistance();
        drawSelectionFrame();
        drawing->showView(false);
    } else {
        board.swapCells(row, col, selY, selX);
        // The new arrangement is on the screen before anything else happens.
        DrawParts();
        drawing->showView(true);
        ++steps;
        if (board.IsComplete()) {
            // The game is over: the finished picture shows without the keyboard cursor.
            hideKeyCursor();
            const QString text = QStringLiteral("Complete!\nSteps : %1\n").arg(steps);
            // Asked for before the box, so the cheer sounds while the box is up.
            PlayVoice(QStringLiteral("ID_WAVEYATTA"));
            desktop.messageBox(this, text, QStringLiteral("Complete!"), MbIconInformation);
            setStatusText(idleText);
            playing = false;
        } else {
            DrawAssistance();
            drawing->showView(false);
        }
        firstPick = true;
    }
    Label2->setText(QStringLiteral("X = %1 Y = %2").arg(col).arg(row));
}

void TfrmMain::mnuDifficultySelectClick(QAction* sender) {
    if (sender->isChecked())
        return;
    if (playing && desktop.messageBox(this, QStringLiteral("Do you restart the game?"), title,
                                      MbIconInformation | MbYesNo) == IdNo)
        return;
    pictile::platform::setChecked(sender, true);
    board.setKazu(sender->property("Tag").toInt());
    forgetView();
    // The abandoned board stays on the screen until the next press starts a game of the new size.
    playing = false;
}

void TfrmMain::mnuGameOptionSoundsClick() {
    pictile::platform::setChecked(mnuGameOptionSounds, !mnuGameOptionSounds->isChecked());
    soundOn = mnuGameOptionSounds->isChecked();
}

void TfrmMain::mnuGameOptionVoicesClick() {
    pictile::platform::setChecked(mnuGameOptionVoices, !mnuGameOptionVoices->isChecked());
    voiceOn = mnuGameOptionVoices->isChecked();
}

void TfrmMain::fitToScreenToggled() {
    // Takes effect at the next picture opened: what is on the screen, and a game running, stay as they are.
    fitToScreen = !fitToScreenItem->isChecked();
    pictile::platform::setChecked(fitToScreenItem, fitToScreen);
    if (fitToScreen)
        fitToScreenKept = true;
}

void TfrmMain::mnuGameOpenClick() {
    if (!desktop.openFileDialog(this, OpenDialog1))
        return;
    openPictureFile(QFile::encodeName(OpenDialog1.fileName));
}

void TfrmMain::openPicture(const QByteArray& path) {
    guarded(desktop, this, [&] { openPictureFile(path); });
}

void TfrmMain::openPictureFile(const QByteArray& path) {
    QImage opened;
    try {
        // Read and convert in one go; nothing changes until the whole file has become a picture.
        QSize bound;
        if (fitToScreen) {
            // What the window adds around the picture (menu bar, status bar), as it is now: the window wraps
            // the view exactly, whatever the view's size.
            fitWindow();
            bound = centring.fitBound(size() - imgMain->size());
        }
        opened = pictile::pictures::loadPictureFile(path, bound);
    } catch (const pictile::InvalidGraphic&) {
        desktop.messageBox(this, QStringLiteral("Unsupported File."), QStringLiteral("Error"), MbIconWarning);
        return;
    }
    // One buffer serves the work bitmap, the picture and the source; the view gets its own copy only when
    // the first game draws into it.
    bmp = opened;
    pic = bmp;
    imgMain->setPicture(pic);
    imgBack->setPicture(pic);
    forgetView();
    imgBack->resize(bmp.size());
    imgMain->setFixedSize(imgBack->size());
    fitWindow();
    // Centred by the outer size; a window larger than the screen keeps its negative place.
    centring.centre(false);
    playing = false;
    setStatusText(idleText);
    // Only '/' separates folders here: ':' and '\\' are ordinary characters of a file's name.
    setWindowTitle(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)) + QStringLiteral(" - ") + title);
    refitExample();
}

void TfrmMain::setExampleWindow(TfrmExample* window) {
    frmExample = window;
    if (!window)
        return;
    // The filter goes with this window: should the example window outlive it, its keys find nothing.
    window->installEventFilter(new ExampleKeys(*this, this));
    // While a modal window is up its input goes nowhere, as this window's does.
    modalInput.cover(*window);
    connect(window, &TfrmExample::closedByPlayer, this, [this] { pictile::platform::setChecked(mnuExample, false); });
    // The check mark says whether the player can see the window: minimised, it is off.
    connect(window, &TfrmExample::minimisedOrRestored, this,
            [this] { pictile::platform::setChecked(mnuExample, frmExample && frmExample->seenByPlayer()); });
}

void TfrmMain::mnuExampleClick() {
    if (!frmExample)
        return;
    if (frmExample->seenByPlayer()) {
        frmExample->hide();
        pictile::platform::setChecked(mnuExample, false);
        return;
    }
    frmExample->setClientSize(imgBack->picture().size());
    frmExample->placeBeside(*this, desktop.screenSize().height());
    // Shown means seen: a window the player minimised comes back.
    frmExample->setWindowState(frmExample->windowState() & ~Qt::WindowMinimized);
    frmExample->show();
    frmExample->raise();
    pictile::platform::setChecked(mnuExample, true);
}

void TfrmMain::refitExample() {
    if (!frmExample || !frmExample->isVisible())
        return;
    frmExample->setClientSize(imgBack->picture().size());
    frmExample->repaint();
}

void TfrmMain::PlaySoundEffect(const QString& resourceName) {
    if (soundOn)
        desktop.playSound(resourceName);
}

void TfrmMain::PlayVoice(const QString& resourceName) {
    if (voiceOn)
        desktop.playSound(resourceName);
}

void TfrmMain::ShowDebugInfo() {
    const QList<QPair<const char*, int>> lines{
        {"partsW", board.partsW},
        {"partsH", board.partsH},
        {"fullW", board.fullW},
        {"fullH", board.fullH},
        {"kazu", board.kazu},
        {"kazu2", board.kazu2},
        {"imgMain->Width", imgMain->width()},
        {"imgMain->Height", imgMain->height()},
        {"imgBack->Width", imgBack->width()},
        {"imgBack->Height", imgBack->height()},
        {"bmp->Width", bmp.width()},
        {"bmp->Height", bmp.height()},
        {"imgMain->Picture->Width", imgMain->picture().width()},
        {"imgMain->Picture->Height", imgMain->picture().height()},
    };
    QStringList text;
    for (const auto& [name, value] : lines)
        text << QStringLiteral("%1 : %2").arg(QLatin1String(name)).arg(value);
    Label1->setText(text.join(u'\n'));
}

void TfrmMain::Button2Click() { ShowDebugInfo(); }

void TfrmMain::mnuHelpIndexClick() {
    // The read-me lies beside the program: without the program's folder there is none to open, and a bare
    // name would open whatever file of that name the current folder holds.
    if (!appPath.isEmpty())
        desktop.shellOpen(appPath + "Readmej.txt", appPath);
}

void TfrmMain::mnuVersionClick() {
    TfrmAbout about(desktop, appPath, this);
    about.versionText = QStringLiteral("Pictile Ver 1.03");
    const pictile::platform::Desktop::ModalWindow up(desktop);
    about.exec();
}

pictile::game::CursorGrid TfrmMain::keyCursorGrid() const {
    // The grid of the game in progress, or of the next one: during a game both are the same.
    const QSize picture = imgBack->picture().size();
    return pictile::game::cursorGrid(board.kazu, picture.width(), picture.height());
}

std::optional<pictile::game::CursorCell> TfrmMain::pickedCell() const {
    if (playing && !firstPick)
        return pictile::game::CursorCell{selX, selY};
    return std::nullopt;
}

bool TfrmMain::exampleKeyPress(const QKeyEvent& event) {
    // Nothing reaches the example window while a modal window is up, as nothing reaches this one.
    if (desktop.modalWindowUp() || QApplication::activeModalWidget())
        return true;
    if (menusHaveTheKeyboard())
        return false;
    int code = event.key();
    guarded(desktop, this, [&] { formKeyDown(code, event.modifiers(), heldKeys.isRepeat(event)); });
    return code == 0;
}

void TfrmMain::moveKeyCursor(pictile::game::CursorKey key) {
    if (keyCursor.move(keyCursorGrid(), key, pickedCell()) != pictile::game::CursorMove::NoEffect)
        showKeyCursor();
}

void TfrmMain::pressKeyCursor() {
    // While no game runs a press anywhere starts one, the cursor shown or not.
    if (!playing) {
        imgMainMouseDown(Qt::LeftButton, QPoint(0, 0));
        return;
    }
    // No press on a cell the player cannot see: the key shows the cursor first.
    if (!keyCursor.isShown()) {
        if (keyCursor.show(keyCursorGrid(), pickedCell()) != pictile::game::CursorMove::NoEffect)
            showKeyCursor();
        return;
    }
    const pictile::game::CursorCell cell = keyCursor.cell();
    const bool wasFirstPick = firstPick;
    const BoardCellPlace picked{selY, selX};
    imgMainMouseDown(Qt::LeftButton, QPoint(cell.col * board.partsW, cell.row * board.partsH));
    // A press that ended the game hid the cursor; the completion box speaks for itself.
    if (keyCursor.isShown())
        announcePress(wasFirstPick, picked, {cell.row, cell.col});
}

void TfrmMain::announcePress(bool wasFirstPick, BoardCellPlace picked, BoardCellPlace pressed) {
    if (wasFirstPick == firstPick)
        return;
    if (wasFirstPick) {
        cursorNews = QStringLiteral("Picked row %1, column %2").arg(pressed.row + 1).arg(pressed.col + 1);
        pictile::forms::boardCellSelection(imgMain, pressed, true);
    } else {
        const QString count = steps == 1 ? QStringLiteral("1 step") : QStringLiteral("%1 steps").arg(steps);
        // The step count makes every swap's news new, even where a swap leaves the cell as it was.
        cursorNews = picked == pressed ? QStringLiteral("Put down; ") + count
                                       : QStringLiteral("Swapped with row %1, column %2; ")
                                                 .arg(picked.row + 1)
                                                 .arg(picked.col + 1) +
                                             count;
        pictile::forms::boardCellSelection(imgMain, picked, false);
        if (picked != pressed)
            pictile::forms::boardCellRenamed(imgMain, picked);
    }
    pictile::forms::boardCellRenamed(imgMain, pressed);
    pictile::forms::boardCellNewsChanged(imgMain, pressed);
}

QString TfrmMain::pendingPickNews() const {
    const std::optional<pictile::game::CursorCell> picked = pickedCell();
    if (!picked || *picked == keyCursor.cell())
        return {};
    return QStringLiteral("Row %1, column %2 is picked").arg(picked->row + 1).arg(picked->col + 1);
}

void TfrmMain::showKeyCursor() {
    const pictile::game::CursorGrid grid = keyCursorGrid();
    const pictile::game::CursorCell cell = keyCursor.cell();
    imgMain->setKeyCursor(QRect(cell.col * grid.cellW, cell.row * grid.cellH, grid.cellW, grid.cellH));
    // Away from the pick, the news says where the pick waits.
    cursorNews = pendingPickNews();
    // Announced as the cell taking the focus, which screen readers follow and read out.
    pictile::forms::boardCellFocused(imgMain, {cell.row, cell.col});
}

void TfrmMain::hideKeyCursor() {
    if (!keyCursor.hide())
        return;
    imgMain->setKeyCursor(QRect());
    cursorNews.clear();
}

int TfrmMain::boardSide() const {
    const pictile::game::CursorGrid grid = keyCursorGrid();
    return grid.cellW > 0 && grid.cellH > 0 ? grid.kazu : 0;
}

QRect TfrmMain::boardCellRect(BoardCellPlace cell) const {
    const pictile::game::CursorGrid grid = keyCursorGrid();
    return QRect(cell.col * grid.cellW, cell.row * grid.cellH, grid.cellW, grid.cellH);
}

QString TfrmMain::boardCellName(BoardCellPlace cell) const {
    QString text = QStringLiteral("Row %1, column %2").arg(cell.row + 1).arg(cell.col + 1);
    if (!playing)
        return text + QStringLiteral(", no game in progress");
    // The piece named by its home, the cell it belongs in: what a player who cannot see it needs to
    // know to send it there.
    const int piece = board.at(cell.row, cell.col);
    if (board.isHome(cell.row, cell.col))
        text += QStringLiteral(": piece home");
    else
        text += QStringLiteral(": the piece of row %1, column %2").arg(piece / board.kazu + 1).arg(piece % board.kazu + 1);
    if (boardCellPicked(cell))
        text += QStringLiteral(", picked");
    return text;
}

QString TfrmMain::boardCellNews(BoardCellPlace cell) const {
    const std::optional<BoardCellPlace> cursor = boardCursor();
    return cursor && *cursor == cell ? cursorNews : QString();
}

bool TfrmMain::boardCellPicked(BoardCellPlace cell) const {
    return pickedCell() == pictile::game::CursorCell{cell.col, cell.row};
}

std::optional<BoardCellPlace> TfrmMain::boardCursor() const {
    if (!keyCursor.isShown())
        return std::nullopt;
    return BoardCellPlace{keyCursor.cell().row, keyCursor.cell().col};
}

bool TfrmMain::isContextMenuKey(int key, Qt::KeyboardModifiers shift) {
    const Qt::KeyboardModifiers held = shift & ~Qt::KeypadModifier;
    return (key == Qt::Key_Menu && held == Qt::NoModifier) || (key == Qt::Key_F10 && held == Qt::ShiftModifier);
}

void TfrmMain::contextMenuKey() {
    // Where a right press would land: the middle of the cursor's cell, else of the board.
    QPoint at(imgMain->width() / 2, imgMain->height() / 2);
    if (keyCursor.isShown()) {
        const QRect cell = boardCellRect(*boardCursor());
        at = cell.center();
    }
    // Outside a game the press starts one and opens no menu; during a game it is the menu's alone.
    const bool menu = playing;
    imgMainMouseDown(Qt::RightButton, at);
    if (menu)
        PopupMenu->popup(imgMain->mapToGlobal(at));
}

void TfrmMain::forgetView() {
    drawing->forgetView();
    // The view is forgotten when the board's grid changes (a start, a difficulty, an Open); the keyboard
    // cursor's cell belongs to the old grid and goes with it.
    hideKeyCursor();
}

void TfrmMain::DrawParts() {
    if (drawing->recordPieces())
        return;
    const int k = board.kazu;
    const int w = board.partsW;
    const int h = board.partsH;
    QList<Canvas::Blit> pieces;
    pieces.reserve(k * k);
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            const int p = board.at(r, c);
            pieces.append({QPoint(c * w, r * h), QRect(p % k * w, p / k * h, w, h)});
        }
    }
    imgMain->canvas().copyRects(*imgBack, pieces);
    drawing->drewWhole();
}

void TfrmMain::DrawAssistance() {
    Canvas& canvas = imgMain->canvas();
    canvas.pen.mode = Canvas::PenMode::Copy;
    canvas.pen.width = 1;
    if (assistMode == 0)
        return;
    // The colour a cell is framed in, if any.
    auto frameOf = [this](int r, int c) {
        const bool home = board.isHome(r, c);
        if ((home && assistMode == 1) || (!home && assistMode == 2))
            return home ? clBlue : clFuchsia;
        return BoardDrawing::noFrame;
    };
    if (drawing->recordFrames(frameOf))
        return;
    const int w = board.partsW;
    const int h = board.partsH;
    for (int r = 0; r < board.kazu; ++r) {
        for (int c = 0; c < board.kazu; ++c) {
            if (const QRgb frame = frameOf(r, c); frame != BoardDrawing::noFrame) {
                canvas.brush.style = Canvas::BrushStyle::Clear;
                canvas.pen.color = QColor::fromRgb(frame);
                canvas.rectangle(c * w, r * h, (c + 1) * w, (r + 1) * h);
            }
        }
    }
}

void TfrmMain::drawSelectionFrame() {
    Canvas& canvas = imgMain->canvas();
    canvas.brush.style = Canvas::BrushStyle::Clear;
    canvas.pen.mode = Canvas::PenMode::Not;
    canvas.pen.width = 2;
    if (drawing->toggleSelection(selX, selY))
        return;
    const int w = board.partsW;
    const int h = board.partsH;
    canvas.rectangle(selX * w, selY * h, (selX + 1) * w, (selY + 1) * h);
}

bool TfrmMain::event(QEvent* event) {
    // The status bar shows one text that only the game changes; menu hovers must not wipe it.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // A key not taken by the control with the focus travels up to its parents: preview it once, where it
    // first arrives.
    QObject* firstReceiver = focusWidget() ? static_cast<QObject*>(focusWidget()) : this;
    if (event->type() == QEvent::KeyPress && watched == firstReceiver && !menusHaveTheKeyboard()) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        int code = keyEvent->key();
        guarded(desktop, this, [&] { formKeyDown(code, keyEvent->modifiers(), heldKeys.isRepeat(*keyEvent)); });
        // Taken by the board: no control with the focus sees it as well.
        if (code == 0)
            return true;
        const QString text = keyEvent->text();
        if (text.size() == 1 && text[0].unicode() < 0x80) {
            char key = char(text[0].unicode());
            guarded(desktop, this, [&] { FormKeyPress(key); });
            if (key == 0)
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmMain::menusHaveTheKeyboard() const {
    // An open menu, or the menu bar holding the keyboard with an item highlighted (after Alt, or after a
    // menu closed by Escape): their keys move through the menus and leave them, and are nothing of the
    // window's. The menu bar may keep the focus once it has let go of its item; from then on the keys are
    // the window's again.
    return QApplication::activePopupWidget() != nullptr || (menuBar()->hasFocus() && menuBar()->activeAction());
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
