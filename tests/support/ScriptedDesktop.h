#pragma once
#include "platform/Desktop.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

// The desktop as a test scripts it: message boxes are answered from a queue (an empty queue answers OK,
// or Yes to a question), and every request is recorded in order.
class ScriptedDesktop : public pictile::platform::Desktop {
public:
    struct Box {
        QString text;
        QString caption;
        unsigned style = 0;
    };
    struct ShellRequest {
        QByteArray target;
        QByteArray workingDirectory;
    };

    QQueue<int> answers;
    QList<Box> boxes;
    // Runs while a box is "up", before it is answered: a test looks at the window as the player would.
    std::function<void(const Box&)> onBox;
    // Runs while the file dialog is "up", before it answers.
    std::function<void()> onDialog;

    QQueue<QString> filesToChoose; // an empty string cancels the dialog
    QList<pictile::platform::OpenDialogState> dialogs;

    QList<ShellRequest> shellRequests;
    QStringList sounds;

    qint64 seconds = 1;
    bool clockFails = false;
    QByteArray executable = "/nonexistent/Pictile";
    QSize screen{1280, 1024};
    QSize availableScreen{1280, 1024}; // what windows may take of it
    // The windows' sizes asked about, a list each time, and whether the memory for them can be had.
    QList<QList<pictile::platform::WindowSize>> windowMemoryAsked;
    bool windowMemoryFails = false;

    void shellOpen(const QByteArray& target, const QByteArray& workingDirectory) override;
    void playSound(const QString& resourceName) override { sounds << resourceName; }
    qint64 currentTimeSeconds() override;
    QByteArray executableFileName() override { return executable; }
    QSize screenSize() override { return screen; }
    QSize availableScreenSize(const QWidget*) override { return availableScreen; }
    bool windowMemoryAvailable(const QList<pictile::platform::WindowSize>& windows) override {
        windowMemoryAsked << windows;
        return !windowMemoryFails;
    }

protected:
    int showMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) override;
    bool showOpenFileDialog(QWidget* owner, pictile::platform::OpenDialogState& state) override;
};
