/*
 * Records each message box and file dialog before running the test's hook and taking a queued
 * answer; shell requests are only recorded.
 */
#include "ScriptedDesktop.h"
#include "platform/Errors.h"

using namespace pictile::platform;

int ScriptedDesktop::showMessageBox(QWidget*, const QString& text, const QString& caption, unsigned style) {
    const Box box{text, caption, style};
    boxes << box;
    if (onBox)
        onBox(box);
    if (!answers.isEmpty())
        return answers.dequeue();
    // With no answer queued, the low four bits of style pick the default: Yes for a Yes/No box,
    // otherwise OK.
    return (style & 0x0Fu) == MbYesNo ? IdYes : IdOk;
}

bool ScriptedDesktop::showOpenFileDialog(QWidget*, OpenDialogState& state) {
    dialogs << state;
    if (onDialog)
        onDialog();
    const QString file = filesToChoose.isEmpty() ? QString() : filesToChoose.dequeue();
    // An empty queue cancels, as a queued empty string does, leaving state.fileName untouched.
    if (file.isEmpty())
        return false;
    state.fileName = file;
    return true;
}

void ScriptedDesktop::shellOpen(const QByteArray& target, const QByteArray& workingDirectory) {
    shellRequests << ShellRequest{target, workingDirectory};
}

qint64 ScriptedDesktop::currentTimeSeconds() {
    if (clockFails)
        throw pictile::Error("The clock failed.");
    return seconds;
}
