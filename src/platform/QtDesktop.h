#pragma once
#include "platform/Desktop.h"
#include "platform/SoundPlayer.h"

namespace pictile::platform {

// The desktop as Qt reaches it. One exists per process; it owns the process's sound player.
class QtDesktop final : public Desktop {
public:
    // opener: the program that hands a document or a web address to the desktop's default handler.
    explicit QtDesktop(QString opener = QStringLiteral("xdg-open"));
    ~QtDesktop() override;

    void shellOpen(const QByteArray& target, const QByteArray& workingDirectory) override;
    void playSound(const QString& resourceName) override;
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
    SoundPlayer sound_;
};

// The least width of a message box whose caption a window manager can show whole: the caption in a title
// bar's font and room for the frame's buttons beside it.
int captionedBoxWidth(const QString& caption);

// Before the application object exists: X11 (through XWayland on a Wayland desktop) unless the player's
// QT_QPA_PLATFORM names a platform. A Wayland client cannot place its own windows, and this program centres
// its window and puts the example window beside it; Wayland stays the fallback where no X server runs.
void preferXcbPlatform();

} // namespace pictile::platform
