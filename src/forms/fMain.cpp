#include "forms/fMain.h"
#include "ui_fMain.h"

#include "forms/CellPixels.h"
#include "forms/fAbout.h"
#include "forms/fExample.h"
#include "pictures/BmpReader.h"
#include "pictures/PictureLoader.h"
#include "platform/AccessibleControls.h"
#include "platform/Desktop.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/MenuItems.h"
#include "settings/IniFile.h"
#include "settings/ProfileNumber.h"
#include "settings/SettingsLocation.h"

#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

using pictile::forms::BoardDrawing;
using pictile::forms::cellPixels;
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
using pictile::platform::MbIconInformation;
using pictile::platform::MbIconWarning;
using pictile::platform::MbYesNo;

const QString kTitle = QStringLiteral("Pictile");
const QString kSettingsSection = QStringLiteral("General");
const QString kIdleText = QStringLiteral("Click the picture to start.");

constexpr QRgb clBlue = 0x0000FF;
constexpr QRgb clFuchsia = 0xFF00FF;

// A frame on a cell's outermost pixels, in the canvas's pen.
void frameCell(Canvas& canvas, const pictile::game::CellRect& cell) {
    canvas.rectangle(cell.x, cell.y, cell.x + cell.width, cell.y + cell.height);
}

} // namespace

TfrmMain::TfrmMain(pictile::platform::Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()), desktop(desktop) {
    // Before any control exists, so that assistive technology meets each through our interface first.
    pictile::platform::installAccessibility();
    ui->setupUi(this);
    keys = std::make_unique<pictile::forms::BoardKeys>(static_cast<BoardKeysHost&>(*this), *this,
                                                       *ui->imgMain, board, desktop);
    // What assistive technology is to make of the controls is settled before anything can ask: the view
    // is a table of the board's cells, and the diagnostics readout is no object for a screen reader.
    pictile::forms::setBoardCells(ui->imgMain, &keys->narration());
    pictile::platform::leaveOutHiddenChildren(ui->clientArea);
    drawing = std::make_unique<BoardDrawing>(*ui->imgMain, *ui->imgBack, board);

    OpenDialog1.filter =
        QStringLiteral("Supported Image|*.jpg; *.jpeg; *.jpe; *.bmp|JPEG Image( *.jpg; *.jpeg; "
                       "*jpe)|*.jpg;*.jpeg;*.jpe|Bitmap Image( *.bmp)|*.bmp");
    OpenDialog1.filterIndex = 1;

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addActions({ui->popNotUse, ui->popCorrect, ui->popIncorrect});
    ui->imgMain->setPopupMenu(PopupMenu);

    // Fixed single border with a minimise box and no maximise box; the layout below keeps the size fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/pictile.ico")));
    QFont font;
    font.setFamilies(
        {QStringLiteral("MS PGothic"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPixelSize(12);
    setFont(font);

    // The window wraps the view and the status bar exactly and follows every change of the view's size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->menuHelpLanguage->menuAction()->setVisible(false);
    ui->mnuBookmarks->menuAction()->setVisible(false);
    pictile::platform::settleNeverShownItems(this);

    pictile::platform::adoptCheckMarks(this);
    bind(ui->mnuGameStart, &TfrmMain::mnuGameStartClick);
    bind(ui->mnuGameOpen, &TfrmMain::mnuGameOpenClick);
    bind(ui->fitToScreenItem, &TfrmMain::fitToScreenToggled);
    bind(ui->mnuExample, &TfrmMain::mnuExampleClick);
    bind(ui->mnuGameExit, &TfrmMain::mnuGameExitClick);
    bind(ui->mnuHelpIndex, &TfrmMain::mnuHelpIndexClick);
    bind(ui->mnuVersion, &TfrmMain::mnuVersionClick);
    connect(ui->Button2, &QPushButton::clicked, this, [this] { runHandler([this] { Button2Click(); }); });
    bind(ui->mnuGameOptionSounds, &TfrmMain::mnuGameOptionSoundsClick);
    bind(ui->mnuGameOptionVoices, &TfrmMain::mnuGameOptionVoicesClick);
    for (QAction* item : ui->grpDifficulty->actions())
        bind(item, &TfrmMain::mnuDifficultySelectClick);
    connect(ui->imgMain, &pictile::platform::ImageControl::mouseDown, this,
            [this](Qt::MouseButton button, QPoint at) {
                runHandler([&] {
                    // A player who takes the mouse is done with the keyboard cursor for now.
                    keys->hideCursor();
                    imgMainMouseDown(button, at);
                });
            });
    // The view takes the keyboard, so that assistive technology follows the cursor's moves as the view's:
    // for a screen reader a table of the board's cells (given above), the cursor's cell the focused one.
    ui->imgMain->setAccessibleName(QStringLiteral("Puzzle board"));
    // The diagnostics readout is never shown: out of the keyboard's way (and out of a screen reader's).
    for (QWidget* control : std::initializer_list<QWidget*>{ui->Button1, ui->Button2})
        control->setFocusPolicy(Qt::NoFocus);
    ui->imgMain->setFocusPolicy(Qt::StrongFocus);
    ui->imgMain->setFocus();
    bind(ui->menuHelpLanguageEnglish, &TfrmMain::menuHelpLanguageEnglishClick);
    bind(ui->menuHelpLanguageJapanese, &TfrmMain::menuHelpLanguageJapaneseClick);
    for (QAction* item : {ui->mnuAssistanceNot, ui->mnuAssistanceCorrect, ui->mnuAssistanceIncorrect,
                          ui->popNotUse, ui->popCorrect, ui->popIncorrect})
        bind(item, &TfrmMain::mnuAssistanceSelect);

    // The key preview, on the window and on every control in it (the menus too) once all are there.
    keys->watchWindow();

    // The design holds the built-in picture as the source control's picture.
    guarded(desktop, this, [this] { ui->imgBack->setPicture(builtinPicture()); });
    guarded(desktop, this, [this] { FormCreate(); });
}

TfrmMain::~TfrmMain() {
    guarded(desktop, this, [this] { FormDestroy(); });
    // The view outlives the game's state by a moment: it has no cells to tell of from now on.
    pictile::forms::setBoardCells(ui->imgMain, nullptr);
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
    pictile::platform::setChecked(ui->mnuGameOptionSounds, soundOn);
    pictile::platform::setChecked(ui->mnuGameOptionVoices, voiceOn);
    pictile::platform::setChecked(ui->fitToScreenItem, fitToScreen);
    QAction* difficulty = ui->mnuGameD3;
    for (QAction* item : ui->grpDifficulty->actions())
        if (item->property("Tag").toInt() == board.kazu())
            difficulty = item;
    pictile::platform::setChecked(difficulty, true);
    // Until the first game the piece size comes from the source control's own size, not its picture's:
    // only the assistance command draws with it.
    board.sizePieces(ui->imgBack->width(), ui->imgBack->height());
    playing = false;
    setStatusText(kIdleText);
    pic = ui->imgBack->picture();
    ui->imgMain->setFixedSize(pic.size());
    ui->imgMain->canvas().copyRect(0, 0, *ui->imgBack, QRect(QPoint(0, 0), pic.size()));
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
    const int kazu = ini.readInteger(kSettingsSection, QStringLiteral("Difficulty"), 3);
    // The board holds at most 20 x 20 pieces and a size must divide the picture: a stored size outside that
    // plays as the default.
    board.setKazu(kazu >= 1 && kazu <= pictile::game::Board::kMaxKazu ? kazu : 3);
    soundOn = ini.readBool(kSettingsSection, QStringLiteral("Sound"), true);
    voiceOn = ini.readBool(kSettingsSection, QStringLiteral("Voice"), false);
    // No stored value can hold a line break: this default comes back only when the key is missing. Read
    // as the other boolean keys are, off unless a number other than 0.
    const QString missing = QStringLiteral("\n");
    const QString fit = ini.readString(kSettingsSection, QStringLiteral("FitToScreen"), missing);
    fitToScreenKept = fit != missing;
    fitToScreen = fitToScreenKept && pictile::settings::parseProfileNumber(fit).value_or(0) != 0;
}

void TfrmMain::SaveSettings() {
    using namespace pictile::settings;
    const QByteArray path = settingsPath();
    if (path.isEmpty())
        throw pictile::IniWriteError(
            builtSettingsPlace() == SettingsPlace::BesideProgram
                ? "Unable to write to Pictile.ini: the program's folder cannot be found."
                : "Unable to write to Pictile.ini: there is no home folder to keep it in.");
    makeSettingsFolder(builtSettingsPlace(), path);
    IniFile ini(path);
    ini.writeBool(kSettingsSection, QStringLiteral("Sound"), soundOn);
    ini.writeBool(kSettingsSection, QStringLiteral("Voice"), voiceOn);
    ini.writeInteger(kSettingsSection, QStringLiteral("Difficulty"), board.kazu());
    if (fitToScreenKept)
        ini.writeBool(kSettingsSection, QStringLiteral("FitToScreen"), fitToScreen);
}

void TfrmMain::fitWindow() {
    // The layouts size the window from the view and the status bar; settle them now, not at the next
    // turn of the event loop, so the window's size is right as soon as this returns.
    centralWidget()->layout()->activate();
    layout()->activate();
}

void TfrmMain::setStatusText(const QString& text) {
    ui->StatusBar->showMessage(text);
}

QString TfrmMain::statusText() const {
    return ui->StatusBar->currentMessage();
}

void TfrmMain::FormKeyPress(char& key) {
    if (key == 27 && !isMinimized())
        close();
}

void TfrmMain::mnuGameExitClick() {
    close();
}

void TfrmMain::menuHelpLanguageEnglishClick() {
    pictile::platform::setChecked(ui->menuHelpLanguageEnglish, true);
}

void TfrmMain::menuHelpLanguageJapaneseClick() {
    pictile::platform::setChecked(ui->menuHelpLanguageJapanese, true);
}

void TfrmMain::mnuAssistanceSelect(QAction* sender) {
    assistMode = sender->property("Tag").toInt();
    for (QAction* item : {ui->mnuAssistanceNot, ui->mnuAssistanceCorrect, ui->mnuAssistanceIncorrect,
                          ui->popNotUse, ui->popCorrect, ui->popIncorrect})
        if (item->property("Tag").toInt() == assistMode)
            pictile::platform::setChecked(item, true);
    DrawParts();
    DrawAssistance();
    drawing->showView(true);
}

void TfrmMain::mnuGameStartClick() {
    if (playing && desktop.messageBox(this, QStringLiteral("Do you restart the game?"), kTitle,
                                      MbIconInformation | MbYesNo) == IdNo)
        return;
    desktop.messageBox(this, QStringLiteral("%1 x %1 Game\n Start!").arg(board.kazu()), kTitle,
                       MbIconInformation);
    playing = true;
    InitGame();
}

void TfrmMain::InitGame() {
    // A new game draws the whole view, whatever it showed.
    forgetView();
    board.fitPicture(ui->imgBack->picture().width(), ui->imgBack->picture().height());
    steps = 0;
    firstPick = true;
    setStatusText(QStringLiteral("Ready"));
    board.ShufflePieces(random);
    // The view's bitmap keeps the picture's size; the control shows only the board.
    ui->imgMain->setFixedSize(board.fullW(), board.fullH());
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
        ui->imgMain->cancelPopup();
        mnuGameStartClick();
        return;
    }
    if (button == Qt::RightButton)
        return;
    // A picture narrower or lower than the board has pieces of no size: nothing can be pressed then.
    const std::optional<pictile::game::Cell> cell = board.cellAt(position.x(), position.y());
    if (!cell)
        return;
    const int col = cell->col;
    const int row = cell->row;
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
            keys->hideCursor();
            const QString text = QStringLiteral("Complete!\nSteps : %1\n").arg(steps);
            // Asked for before the box, so the cheer sounds while the box is up.
            PlayVoice(QStringLiteral("ID_WAVEYATTA"));
            desktop.messageBox(this, text, QStringLiteral("Complete!"), MbIconInformation);
            setStatusText(kIdleText);
            playing = false;
        } else {
            DrawAssistance();
            drawing->showView(false);
        }
        firstPick = true;
    }
    ui->Label2->setText(QStringLiteral("X = %1 Y = %2").arg(col).arg(row));
}

void TfrmMain::mnuDifficultySelectClick(QAction* sender) {
    if (sender->isChecked())
        return;
    if (playing && desktop.messageBox(this, QStringLiteral("Do you restart the game?"), kTitle,
                                      MbIconInformation | MbYesNo) == IdNo)
        return;
    pictile::platform::setChecked(sender, true);
    board.setKazu(sender->property("Tag").toInt());
    forgetView();
    // The abandoned board stays on the screen until the next press starts a game of the new size.
    playing = false;
}

void TfrmMain::mnuGameOptionSoundsClick() {
    pictile::platform::setChecked(ui->mnuGameOptionSounds, !ui->mnuGameOptionSounds->isChecked());
    soundOn = ui->mnuGameOptionSounds->isChecked();
}

void TfrmMain::mnuGameOptionVoicesClick() {
    pictile::platform::setChecked(ui->mnuGameOptionVoices, !ui->mnuGameOptionVoices->isChecked());
    voiceOn = ui->mnuGameOptionVoices->isChecked();
}

void TfrmMain::fitToScreenToggled() {
    // Takes effect at the next picture opened: what is on the screen, and a game running, stay as they are.
    fitToScreen = !ui->fitToScreenItem->isChecked();
    pictile::platform::setChecked(ui->fitToScreenItem, fitToScreen);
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
            bound = centring.fitBound(size() - ui->imgMain->size());
        }
        opened = pictile::pictures::loadPictureFile(path, bound);
    } catch (const pictile::InvalidGraphic&) {
        desktop.messageBox(this, QStringLiteral("Unsupported File."), QStringLiteral("Error"), MbIconWarning);
        return;
    }
    // A window that cannot have the memory to draw the picture would stay blank: refused as a picture too
    // large for memory is, with everything as it was. The example window, when up, takes the picture's size.
    QList<pictile::platform::WindowSize> windows{{this, size() - ui->imgMain->size() + opened.size()}};
    if (frmExample && frmExample->isVisible())
        windows.append({frmExample.data(), opened.size()});
    if (!desktop.windowMemoryAvailable(windows))
        throw std::bad_alloc();
    // One buffer serves the work bitmap, the picture and the source; the view gets its own copy only when
    // the first game draws into it.
    bmp = opened;
    pic = bmp;
    ui->imgMain->setPicture(pic);
    ui->imgBack->setPicture(pic);
    forgetView();
    ui->imgBack->resize(bmp.size());
    ui->imgMain->setFixedSize(ui->imgBack->size());
    fitWindow();
    // Centred by the outer size; a window larger than the screen keeps its negative place.
    centring.centre(false);
    playing = false;
    setStatusText(kIdleText);
    // Only '/' separates folders here: ':' and '\\' are ordinary characters of a file's name.
    setWindowTitle(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)) + QStringLiteral(" - ") + kTitle);
    refitExample();
}

void TfrmMain::setExampleWindow(TfrmExample* window) {
    frmExample = window;
    if (!window)
        return;
    // The filter goes with this window: should the example window outlive it, its keys find nothing.
    keys->watch(window);
    // While a modal window is up its input goes nowhere, as this window's does.
    modalInput.cover(*window);
    connect(window, &TfrmExample::closedByPlayer, this,
            [this] { pictile::platform::setChecked(ui->mnuExample, false); });
    // The check mark says whether the player can see the window: minimised, it is off.
    connect(window, &TfrmExample::minimisedOrRestored, this, [this] {
        pictile::platform::setChecked(ui->mnuExample, frmExample && frmExample->seenByPlayer());
    });
}

void TfrmMain::mnuExampleClick() {
    if (!frmExample)
        return;
    if (frmExample->seenByPlayer()) {
        frmExample->hide();
        pictile::platform::setChecked(ui->mnuExample, false);
        return;
    }
    frmExample->setClientSize(ui->imgBack->picture().size());
    frmExample->placeBeside(*this, desktop.screenSize().height());
    // Shown means seen: a window the player minimised comes back.
    frmExample->setWindowState(frmExample->windowState() & ~Qt::WindowMinimized);
    frmExample->show();
    frmExample->raise();
    pictile::platform::setChecked(ui->mnuExample, true);
}

void TfrmMain::refitExample() {
    if (!frmExample || !frmExample->isVisible())
        return;
    frmExample->setClientSize(ui->imgBack->picture().size());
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
        {"partsW", board.partsW()},
        {"partsH", board.partsH()},
        {"fullW", board.fullW()},
        {"fullH", board.fullH()},
        {"kazu", board.kazu()},
        {"kazu2", board.kazu2()},
        {"imgMain->Width", ui->imgMain->width()},
        {"imgMain->Height", ui->imgMain->height()},
        {"imgBack->Width", ui->imgBack->width()},
        {"imgBack->Height", ui->imgBack->height()},
        {"bmp->Width", bmp.width()},
        {"bmp->Height", bmp.height()},
        {"imgMain->Picture->Width", ui->imgMain->picture().width()},
        {"imgMain->Picture->Height", ui->imgMain->picture().height()},
    };
    QStringList text;
    for (const auto& [name, value] : lines)
        text << QStringLiteral("%1 : %2").arg(QLatin1String(name)).arg(value);
    ui->Label1->setText(text.join(u'\n'));
}

void TfrmMain::Button2Click() {
    ShowDebugInfo();
}

void TfrmMain::mnuHelpIndexClick() {
    // The read-me lies beside the program: without the program's folder there is none to open, and a bare
    // name would open whatever file of that name the current folder holds.
    if (!appPath.isEmpty())
        desktop.shellOpen(appPath + "Readmej.txt", appPath);
}

void TfrmMain::mnuVersionClick() {
    TfrmAbout about(desktop, appPath, this);
    about.versionText = QStringLiteral("Pictile Ver " PICTILE_VERSION);
    const pictile::platform::Desktop::ModalWindow up(desktop);
    about.exec();
}

pictile::game::Grid TfrmMain::keyGrid() const {
    const QSize picture = ui->imgBack->picture().size();
    return pictile::game::cursorGrid(board.kazu(), picture.width(), picture.height());
}

std::optional<pictile::game::Cell> TfrmMain::pickedCell() const {
    return playing && !firstPick ? std::optional<pictile::game::Cell>({selY, selX}) : std::nullopt;
}

void TfrmMain::pressCell(pictile::game::Cell cell) {
    imgMainMouseDown(Qt::LeftButton, cellPixels(board.cellRect(cell.row, cell.col)).topLeft());
}

void TfrmMain::contextMenuAt(QPoint at) {
    // Outside a game the press starts one and opens no menu; during a game it is the menu's alone.
    const bool menu = playing;
    imgMainMouseDown(Qt::RightButton, at);
    if (menu)
        PopupMenu->popup(ui->imgMain->mapToGlobal(at));
}

void TfrmMain::forgetView() {
    drawing->forgetView();
    // The view is forgotten when the board's grid changes (a start, a difficulty, an Open); the keyboard
    // cursor's cell belongs to the old grid and goes with it.
    keys->hideCursor();
}

void TfrmMain::DrawParts() {
    if (drawing->recordPieces())
        return;
    const int k = board.kazu();
    QList<Canvas::Blit> pieces;
    pieces.reserve(k * k);
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            // Each piece is copied from its home, the cell it belongs in.
            const int p = board.at(r, c);
            pieces.append(
                {cellPixels(board.cellRect(r, c)).topLeft(), cellPixels(board.cellRect(p / k, p % k))});
        }
    }
    ui->imgMain->canvas().copyRects(*ui->imgBack, pieces);
    drawing->drewWhole();
}

void TfrmMain::DrawAssistance() {
    Canvas& canvas = ui->imgMain->canvas();
    canvas.pen.mode = Canvas::PenMode::Copy;
    canvas.pen.width = 1;
    if (assistMode == 0)
        return;
    // The colour a cell is framed in, if any.
    auto frameOf = [this](int r, int c) {
        const bool home = board.isHome(r, c);
        if ((home && assistMode == 1) || (!home && assistMode == 2))
            return home ? clBlue : clFuchsia;
        return BoardDrawing::kNoFrame;
    };
    if (drawing->recordFrames(frameOf))
        return;
    for (int r = 0; r < board.kazu(); ++r) {
        for (int c = 0; c < board.kazu(); ++c) {
            if (const QRgb frame = frameOf(r, c); frame != BoardDrawing::kNoFrame) {
                canvas.brush.style = Canvas::BrushStyle::Clear;
                canvas.pen.color = QColor::fromRgb(frame);
                frameCell(canvas, board.cellRect(r, c));
            }
        }
    }
}

void TfrmMain::drawSelectionFrame() {
    Canvas& canvas = ui->imgMain->canvas();
    canvas.brush.style = Canvas::BrushStyle::Clear;
    canvas.pen.mode = Canvas::PenMode::Not;
    canvas.pen.width = 2;
    if (drawing->toggleSelection(selY, selX))
        return;
    frameCell(canvas, board.cellRect(selY, selX));
}

bool TfrmMain::event(QEvent* event) {
    // The status bar shows one text that only the game changes; menu hovers must not wipe it.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
