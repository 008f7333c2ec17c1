#pragma once
#include "forms/BoardDrawing.h"
#include "forms/BoardKeys.h"
#include "forms/PendingPicture.h"
#include "game/Board.h"
#include "game/Random.h"

#include "platform/Desktop.h"
#include "platform/ErrorReport.h"
#include "platform/ScreenCentring.h"
#include "platform/WindowInput.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class QMenu;
class TfrmExample;
namespace Ui {
class TfrmMain;
}

// The main window: the board, its menus and everything the game does in answer to them. All game state
// lives here (or in the board it owns), so every window is independent of every other.
class TfrmMain : public QMainWindow, private pictile::forms::BoardKeysHost {
    Q_OBJECT
public:
    explicit TfrmMain(pictile::platform::Desktop& desktop, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Read-only views for the other windows and for tests.
    const pictile::game::Board& gameBoard() const { return board; }
    bool isPlaying() const override { return playing; }
    int assistanceMode() const { return assistMode; }
    bool isFirstPick() const { return firstPick; }
    QPoint selection() const { return {selX, selY}; }
    int stepCount() const override { return steps; }
    // The keyboard cursor's cell (column, row), when it is shown.
    std::optional<QPoint> keyCursorCell() const {
        const auto cell = keys->cursorCell();
        return cell ? std::optional<QPoint>(QPoint(cell->col, cell->row)) : std::nullopt;
    }
    bool soundOption() const { return soundOn; }
    bool voiceOption() const { return voiceOn; }
    bool fitToScreenOption() const { return fitToScreen; }
    const QImage& picture() const { return pic; }
    QString statusText() const;

    // The Open command for a picture chosen elsewhere (named on the command line): everything it does once
    // its dialog has given a file, refusals and error boxes included. The path is the file system's bytes:
    // a name that is no UTF-8 still opens.
    void openPicture(const QByteArray& path);
    // The same, once the window is on the screen: for a picture named when the program starts
    // (PendingPicture::openOnceShown).
    void openPictureOnceShown(const QByteArray& path, const QString& refusal = {}) {
        pending.openOnceShown(path, refusal);
    }

    // The example window, created after this one; it shows picture() and tells when the player closes it.
    // The board's keys pressed there play the board as they do here.
    void setExampleWindow(TfrmExample* window);

    // Every drawing step copies and frames every cell, as if nothing were known of what the view shows:
    // what tests and benchmarks hold the drawing by cells against. Off unless asked for.
    void setDrawEveryCell(bool on) { drawing->setDrawEveryCell(on); }

signals:
    // The player closed the window: the run is over.
    void closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls of fMain.ui, made by setupUi; the generated header stays out of this one.
    std::unique_ptr<Ui::TfrmMain> ui;

    // Event handlers.
    void FormCreate();
    void FormDestroy();
    void FormKeyPress(char& key);
    void mnuGameExitClick();
    void menuHelpLanguageEnglishClick();
    void menuHelpLanguageJapaneseClick();
    void mnuAssistanceSelect(QAction* sender);
    void mnuGameStartClick();
    void mnuDifficultySelectClick(QAction* sender);
    void imgMainMouseDown(Qt::MouseButton button, QPoint position);
    void mnuGameOptionSoundsClick();
    void mnuGameOptionVoicesClick();
    void mnuGameOpenClick();
    void fitToScreenToggled();
    void mnuExampleClick();
    void mnuHelpIndexClick();
    void mnuVersionClick();
    void Button2Click();

    void InitGame();
    void PlaySoundEffect(const QString& resourceName);
    void PlayVoice(const QString& resourceName);
    void ShowDebugInfo();

    // The Open command's work once a file is named: from the dialog, the command line or a drop.
    void openPictureFile(const QByteArray& path);

    // Drawing: each routine draws the whole board, unless the drawing state takes its step by cells.
    void DrawParts();
    void DrawAssistance();
    void drawSelectionFrame();
    // The board's grid changed: the view takes a full redraw next, and the cursor's cell goes.
    void forgetView();
    std::unique_ptr<pictile::forms::BoardDrawing> drawing;

    // The board's keys, and what they ask of the window: its grid, the pick, and its handlers.
    std::unique_ptr<pictile::forms::BoardKeys> keys;
    pictile::game::Grid keyGrid() const override;
    std::optional<pictile::game::Cell> pickedCell() const override;
    void pressCell(pictile::game::Cell cell) override;
    void contextMenuAt(QPoint at) override;
    void keyPress(char& key) override { FormKeyPress(key); }

    // The settings file's full name; empty when there is none to read or write.
    QByteArray settingsPath() const;
    void LoadSettings();
    void SaveSettings();
    void fitWindow();
    void refitExample();
    void setStatusText(const QString& text);
    // Runs an event handler of the window's controls inside the general error report; while the input is
    // blocked it does not run at all: a command that got through to its item all the same (a menu's key
    // typed before the box came up) would show a second modal window over the first.
    template <class Handler> void runHandler(Handler&& handler) {
        if (!modalInput.blocking())
            pictile::platform::guarded(desktop, this, std::forward<Handler>(handler));
    }
    // Connects a menu item to a handler that runs through runHandler().
    void bind(QAction* item, void (TfrmMain::*handler)());
    void bind(QAction* item, void (TfrmMain::*handler)(QAction*));

    pictile::platform::Desktop& desktop;
    // Input while a modal window is up goes nowhere.
    pictile::platform::ModalInputBlock modalInput{desktop, *this};
    QMenu* PopupMenu = nullptr;
    pictile::platform::OpenDialogState OpenDialog1;
    QPointer<TfrmExample> frmExample;
    pictile::platform::WindowCentring centring{*this, desktop};
    pictile::forms::PendingPicture pending{*this, desktop, modalInput, centring,
                                           [this](const QByteArray& path) { openPicture(path); }};

    pictile::game::Board board;
    pictile::game::Random random;
    bool playing = false;
    int selX = 0;
    int selY = 0;
    QImage pic;         // the current picture, whole: what the example window shows
    QImage bmp;         // the last opened picture as a bitmap
    QByteArray appPath; // as the file system spells it; empty when the executable cannot be found

    bool soundOn = false;
    bool voiceOn = false;
    // Fit to Screen: whether pictures opened from now on are shrunk to the screen, and whether the settings
    // file is to hold the option (it held the key, or the option was turned on in this run): a file that
    // never used the option keeps its bytes.
    bool fitToScreen = false;
    bool fitToScreenKept = false;
    int assistMode = 0;
    bool firstPick = false;
    int steps = 0;
};
