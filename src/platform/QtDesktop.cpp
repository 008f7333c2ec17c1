#include "platform/QtDesktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

namespace pictile::platform {

namespace {

// "Text|*.a;*.b|Other|*.c" to Qt's "Text (*.a *.b)" entries, kept in order so indices match.
QStringList qtFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
    }
    return result;
}

} // namespace

void preferXcbPlatform() {
    // Qt takes an empty value for none, and tries a list's platforms in order.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

QtDesktop::QtDesktop(QString opener) : opener_(std::move(opener)) {}
QtDesktop::~QtDesktop() = default;

int QtDesktop::messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) {
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (style & 0xF0u) {
    case MbIconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case MbIconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MbIconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    if ((style & 0x0Fu) == MbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Like the Windows box with Yes and No, it has no cancel: Escape and the close box do nothing.
        box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
        return box.exec() == QMessageBox::No ? IdNo : IdYes;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IdOk;
}

bool QtDesktop::openFileDialog(QWidget* owner, OpenDialogState& state) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = qtFilters(state.filter);
    dialog.setNameFilters(filters);
    if (state.filterIndex >= 1 && state.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[state.filterIndex - 1]);
    if (!state.fileName.isEmpty())
        dialog.selectFile(state.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    state.fileName = dialog.selectedFiles().constFirst();
    state.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (state.filterIndex < 1)
        state.filterIndex = 1;
    return true;
}

void QtDesktop::shellOpen(const QString& target, const QString& workingDirectory) {
    // An argument list, never a command line: the target cannot become a command, whatever it holds.
    // The desktop's opener has no way to ask for a maximised window: its handler decides.
    QProcess::startDetached(opener_, {target}, workingDirectory);
}

void QtDesktop::playSound(const QString& resourceName) { sound_.play(resourceName); }

qint64 QtDesktop::currentTimeSeconds() { return QDateTime::currentSecsSinceEpoch(); }

QString QtDesktop::executableFileName() { return QCoreApplication::applicationFilePath(); }

QSize QtDesktop::screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

} // namespace pictile::platform
