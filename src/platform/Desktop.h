#pragma once
#include <QByteArray>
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

// Everything the windows ask of the world outside them. The program passes the Qt implementation; tests
// pass a scripted double that answers message boxes in order and records every request.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Modal; returns the answer (MessageAnswer).
    virtual int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) = 0;
    // Modal; true with state.fileName and state.filterIndex updated when a file was chosen.
    virtual bool openFileDialog(QWidget* owner, OpenDialogState& state) = 0;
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
};

} // namespace pictile::platform
