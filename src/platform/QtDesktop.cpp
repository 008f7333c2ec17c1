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

// The 1-based entry the dialog ended on. With the patterns hidden, Qt 6.4 reports the entry as it shows
// it, without its patterns, so look for that too.
int chosenEntry(const QStringList& filters, const QString& chosen) {
    qsizetype index = filters.indexOf(chosen);
    for (qsizetype i = 0; index < 0 && i < filters.size(); ++i)
        if (filters[i].left(filters[i].lastIndexOf(u'(')).trimmed() == chosen.trimmed())
            index = i;
    return index < 0 ? 1 : int(index) + 1;
}

} // namespace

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
    // The descriptions already name their patterns: show them as written, without Qt's copy of the patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    if (state.filterIndex >= 1 && state.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[state.filterIndex - 1]);
    if (!state.fileName.isEmpty())
        dialog.selectFile(state.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    state.fileName = dialog.selectedFiles().constFirst();
    state.filterIndex = chosenEntry(filters, dialog.selectedNameFilter());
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
