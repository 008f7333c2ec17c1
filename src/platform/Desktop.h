#pragma once
#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace pictile::platform {

// Answers of a message box, as the game's code compares them.
enum MessageAnswer : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

// Message box styles: icon and buttons in one number.
enum MessageStyle : unsigned {
    MbOk = 0x00,
    MbYesNo = 0x04,
    MbIconError = 0x10,
    MbIconWarning = 0x30,
    MbIconInformation = 0x40,
};

// A file-open dialog that is kept for the whole run: each use starts on the last chosen file and filter.
struct OpenDialogState {
    QString filter;      // "Description|*.a;*.b|Other|*.c"
    int filterIndex = 1; // 1-based entry of filter
    QString fileName;    // the last chosen file
};

// A top-level window and a size it is to take, in its own pixels.
struct WindowSize {
    const QWidget* window = nullptr;
    QSize size;
    bool operator==(const WindowSize&) const = default;
};

// Everything the windows ask of the world outside them. The program passes the Qt implementation; tests
// pass a scripted double that answers message boxes in order and records every request.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Modal; returns the answer (MessageAnswer).
    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) {
        const ModalWindow up(*this);
        return showMessageBox(owner, text, caption, style);
    }
    // Modal; true with state.fileName and state.filterIndex updated when a file was chosen.
    bool openFileDialog(QWidget* owner, OpenDialogState& state) {
        const ModalWindow up(*this);
        return showOpenFileDialog(owner, state);
    }

    // Whether one of the program's modal windows is up: a message box, the file dialog, the About box.
    // Meanwhile the windows take no input and run no command. The toolkit's own modality is not enough:
    // keys typed before the box came up still reach a menu of the window (its popup is never counted as
    // blocked, hidden or not) and run its items from inside the box's event loop.
    bool modalWindowUp() const { return modalWindows_ > 0; }
    // Marks a modal window as up for as long as it lives: the boxes and the dialog here, the About box
    // where it is shown.
    class ModalWindow {
    public:
        explicit ModalWindow(Desktop& desktop) : desktop_(desktop) { ++desktop_.modalWindows_; }
        ~ModalWindow() { --desktop_.modalWindows_; }
        ModalWindow(const ModalWindow&) = delete;
        ModalWindow& operator=(const ModalWindow&) = delete;

    private:
        Desktop& desktop_;
    };
    // Hands a document or a web address to the desktop's default handler; the outcome is not reported.
    // Both arrive as the handler's process gets them, in bytes: a file's name as the file system spells it
    // (which need not be valid UTF-8, so no text could carry it), a web address in UTF-8.
    virtual void shellOpen(const QByteArray& target, const QByteArray& workingDirectory) = 0;
    // Plays a clip of the program's own asynchronously, replacing any clip still playing.
    virtual void playSound(const QString& resourceName) = 0;
    virtual qint64 currentTimeSeconds() = 0;
    // The running executable's full file name as the file system spells it; empty when it cannot be found.
    virtual QByteArray executableFileName() = 0;
    // Size in pixels of the primary display.
    virtual QSize screenSize() = 0;
    // Size of the part of the screen that `window` is on that windows may take (panels and docks left out),
    // in the window's own pixels; the primary display's when the window is on none yet.
    virtual QSize availableScreenSize(const QWidget* window) = 0;
    // Whether the top-level windows can have the memory to be drawn, all at once, at the sizes given. One
    // that cannot stays blank on the screen: what would make it so is refused instead.
    virtual bool windowMemoryAvailable(const QList<WindowSize>& windows) = 0;

protected:
    // The two modal windows themselves, shown while they are marked as up.
    virtual int showMessageBox(QWidget* owner, const QString& text, const QString& caption,
                               unsigned style) = 0;
    virtual bool showOpenFileDialog(QWidget* owner, OpenDialogState& state) = 0;

private:
    int modalWindows_ = 0;
};

} // namespace pictile::platform
