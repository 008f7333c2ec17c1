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

    int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) override;
    bool openFileDialog(QWidget* owner, OpenDialogState& state) override;
    void shellOpen(const QByteArray& target, const QByteArray& workingDirectory) override;
    void playSound(const QString& resourceName) override;
    qint64 currentTimeSeconds() override;
    QByteArray executableFileName() override;
    QSize screenSize() override;

private:
    QString opener_;
    SoundPlayer sound_;
};

} // namespace pictile::platform
