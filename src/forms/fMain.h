#pragma once
#include "forms/BoardAccessible.h"
#include "forms/BoardDrawing.h"
#include "forms/PendingPicture.h"
#include "game/Board.h"
#include "game/KeyCursor.h"
#include "game/Random.h"
#include "ui_fMain.h"

#include "platform/Desktop.h"
#include "platform/ErrorReport.h"
#include "platform/ScreenCentring.h"
#include "platform/WindowInput.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;
class TfrmExample;

// The main window: the board, its menus and everything the game does in answer to them. All game state
// lives here (or in the board it owns), so every window is independent of every other.
class TfrmMain : public QMainWindow, private Ui::TfrmMain, private pictile::forms::BoardCellsSource {
    Q_OBJECT
public:
    explicit TfrmMain(pictile::platform::Desktop& desktop, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Read-only views for the other windows and for tests.
    const pictile::game::Board& gameBoard() const { return board; }
    bool isPlaying() const { return playing; }
    int assistanceMode() const { return assistMode; }
    bool isFirstPick() const { return firstPick; }
    QPoint selection() const { return {selX, selY}; }
    int stepCount() const { return steps; }
    // The keyboard cursor's cell (column, row), when it is shown.
    std::optional<QPoint> keyCursorCell() const {
        return keyCursor.isShown() ? std::optional<QPoint>(QPoint(keyCursor.cell().col, keyCursor.cell().row))
                                   : std::nullopt;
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
    void setExampleWindow(TfrmExample* window);

    // A key pressed in the example window: the board's keys (the cursor's, Space, Return, the context menu's)
    // act on the board as they do here; true when the key was the board's. While a modal window is up no
    // key is anyone's.
    bool exampleKeyPress(const QKeyEvent& event);

    // Every drawing step copies and frames every cell, as if nothing were known of what the view shows:
    // what tests and benchmarks hold the drawing by cells against. Off unless asked for.
    void setDrawEveryCell(bool on) { drawing->setDrawEveryCell(on); }

signals:
    // The player closed the window: the run is over.
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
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

    // The keys the board takes before any control sees them (the cursor's), and the Open command's work
    // once a file is named: from the dialog, the command line or a drop.
    void formKeyDown(int& key, Qt::KeyboardModifiers shift, bool repeated);
    void openPictureFile(const QByteArray& path);

    // Drawing: each routine draws the whole board, unless the drawing state takes its step by cells.
    void DrawParts();
    void DrawAssistance();
    void drawSelectionFrame();
    // The board's grid changed: the view is drawn the whole way next, and the cursor's cell goes.
    void forgetView();
    std::unique_ptr<pictile::forms::BoardDrawing> drawing;

    // The keyboard cursor: a cell of the board's grid that the arrow keys move and Space or Return presses.
    // While no game runs the grid is the current difficulty over the current picture, the grid the next
    // game will have. The cursor is drawn by the view over its bitmap, never into it.
    pictile::game::CursorGrid keyCursorGrid() const;
    std::optional<pictile::game::CursorCell> pickedCell() const;
    void moveKeyCursor(pictile::game::CursorKey key);
    void pressKeyCursor();
    void showKeyCursor();
    void hideKeyCursor();
    pictile::game::KeyCursor keyCursor;
    // The Menu key and Shift+F10: the context menu at the cursor's cell, as a right press there opens it.
    static bool isContextMenuKey(int key, Qt::KeyboardModifiers shift);
    void contextMenuKey();

    // The board for screen readers: each cell's name says which piece lies there; what the last press did
    // at the cursor's cell (a pick, a swap), or where the pick waits, is that cell's news.
    int boardSide() const override;
    QRect boardCellRect(pictile::forms::BoardCellPlace cell) const override;
    QString boardCellName(pictile::forms::BoardCellPlace cell) const override;
    QString boardCellNews(pictile::forms::BoardCellPlace cell) const override;
    bool boardCellPicked(pictile::forms::BoardCellPlace cell) const override;
    std::optional<pictile::forms::BoardCellPlace> boardCursor() const override;
    void announcePress(bool wasFirstPick, pictile::forms::BoardCellPlace picked,
                       pictile::forms::BoardCellPlace pressed);
    QString pendingPickNews() const;
    QString cursorNews;

    // The settings file's full name; empty when there is none to read or write.
    QByteArray settingsPath() const;
    bool menusHaveTheKeyboard() const;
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
    // Input while a modal window is up goes nowhere; a key held down presses the board once.
    pictile::platform::ModalInputBlock modalInput{desktop, *this};
    pictile::platform::HeldKeys heldKeys;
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
    QImage pic; // the current picture, whole: what the example window shows
    QImage bmp; // the last opened picture as a bitmap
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
