#pragma once
#include "platform/Desktop.h"
#include "platform/SoundLoader.h"

namespace pictile::platform {

// The desktop as Qt reaches it. One exists per process; it owns the process's sound player, which it loads
// from the sound module beside the program.
class QtDesktop final : public Desktop {
public:
    // opener: the program that hands a document or a web address to the desktop's default handler.
    explicit QtDesktop(QString opener = QStringLiteral("xdg-open"));
    ~QtDesktop() override;

    void shellOpen(const QByteArray& target, const QByteArray& workingDirectory) override;
    void playSound(const QString& resourceName) override;
    // Loads the sound module in the background as soon as `window` has painted its first frame, so that the
    // first sound the game asks for finds the player ready. Without this call it loads at the first sound.
    void loadSoundAfterFirstPaint(QWidget* window);
    qint64 currentTimeSeconds() override;
    QByteArray executableFileName() override;
    QSize screenSize() override;
    QSize availableScreenSize(const QWidget* window) override;
    bool windowMemoryAvailable(const QList<WindowSize>& windows) override;

protected:
    int showMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) override;
    bool showOpenFileDialog(QWidget* owner, OpenDialogState& state) override;

private:
    QString opener_;
    SoundLoader sound_;
};

// The least width of a message box whose caption a window manager can show whole: the caption in a title
// bar's font and room for the frame's buttons beside it.
int captionedBoxWidth(const QString& caption);

// Before the application object exists: X11 (through XWayland on a Wayland desktop) unless the player's
// QT_QPA_PLATFORM names a platform. A Wayland client cannot place its own windows, and this program centres
// its window and puts the example window beside it; Wayland stays the fallback where no X server runs.
void preferXcbPlatform();

} // namespace pictile::platform
