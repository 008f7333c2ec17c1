#include "platform/QtDesktop.h"
#include "platform/WindowMemory.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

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

void preferXcbPlatform() {
    // Qt takes an empty value for none, and tries a list's platforms in order.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

namespace {

// Where the sound module may be: beside the running program, where the build writes it and an install of
// the build puts it, and then where the program was configured to install it (the package's place).
QStringList soundModuleFiles(const QByteArray& executable) {
    QStringList files;
    const qsizetype slash = executable.lastIndexOf('/');
    if (slash >= 0)
        files << QFile::decodeName(executable.left(slash + 1) + kSoundModuleFileName);
#ifdef PICTILE_INSTALLED_SOUND_MODULE_DIR
    const QString installed =
        QStringLiteral(PICTILE_INSTALLED_SOUND_MODULE_DIR "/") + QLatin1String(kSoundModuleFileName);
    if (!files.contains(installed))
        files << installed;
#endif
    return files;
}

// Starts the load once the first paint of the window has gone through: the next turn of the event loop
// comes after the frame is on the screen.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, SoundLoader& loader) : QObject(window), loader_(loader) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, &loader_, &SoundLoader::load);
            deleteLater();
        }
        return false;
    }

private:
    SoundLoader& loader_;
};

} // namespace

QtDesktop::QtDesktop(QString opener)
    : opener_(std::move(opener)), sound_(soundModuleFiles(executableFileName())) {}
QtDesktop::~QtDesktop() = default;

void QtDesktop::loadSoundAfterFirstPaint(QWidget* window) {
    new FirstPaintWatch(window, sound_);
}

namespace {

// A box is as wide as its text and buttons need, and a short text leaves a box too narrow for its caption:
// the window manager then cuts the caption down ("Pi...le"). An item of the box's layout that holds nothing
// but width makes it wide enough, as a Windows message box is made for its caption; the text and the buttons
// keep their places in the layout. (Qt's box fixes its own size from its layout and ignores a minimum width
// set on it.)
void widenForCaption(QMessageBox& box, const QString& caption) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    const int width = captionedBoxWidth(caption) - margins.left() - margins.right();
    // In the text's row, where its nil height changes nothing: a row of its own, or one shared with the
    // buttons, changes the box's height.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 0, 1,
                  grid->columnCount());
}

// A box that leaves only by its buttons when `buttonsOnly` is set: a Yes/No question has no cancel, as on
// Windows. Qt's box would take No for its escape button and answer No to Escape, the close box and Alt+F4.
class MessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool buttonsOnly = false;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (buttonsOnly && event->matches(QKeySequence::Cancel))
            return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // An answered box closes itself through done(), not through a close event.
        if (buttonsOnly)
            event->ignore();
        else
            QMessageBox::closeEvent(event);
    }
};

} // namespace

int captionedBoxWidth(const QString& caption) {
    // The window manager draws the caption in its own font, which no program can ask it for: desktops'
    // title fonts run from openbox's 8-point bold to GNOME's 11-point bold, so measure at the larger of the
    // desktop's title font and 11 points, bold. Beside the caption the frame holds its buttons (close,
    // minimise, maximise, a window menu or icon) and its padding: six lines' height of that font leaves
    // room for four buttons and the gaps between them.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    if (font.pointSizeF() > 0 && font.pointSizeF() < 11)
        font.setPointSizeF(11);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) + 6 * metrics.height();
}

int QtDesktop::showMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) {
    MessageBox box(owner);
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
    widenForCaption(box, caption);
    if ((style & 0x0Fu) == MbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.buttonsOnly = true;
        return box.exec() == QMessageBox::No ? IdNo : IdYes;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IdOk;
}

bool QtDesktop::showOpenFileDialog(QWidget* owner, OpenDialogState& state) {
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

void QtDesktop::shellOpen(const QByteArray& target, const QByteArray& workingDirectory) {
    // An argument list, never a command line: the target cannot become a command, whatever it holds.
    // The desktop's opener has no way to ask for a maximised window: its handler decides.
    // QProcess takes its arguments and working directory as text and would turn a name that is no valid
    // UTF-8 into another name, so the opener is started here, by bytes, detached as QProcess would: an
    // intermediate child starts it in a session of its own and ends at once, leaving no zombie behind.
    const QString found = QStandardPaths::findExecutable(opener_);
    if (found.isEmpty())
        return;
    QByteArray program = QFile::encodeName(found);
    QByteArray argument = target;
    QByteArray directory = workingDirectory;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // Between fork and exec only async-signal-safe calls: everything above is ready before the fork.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            ::setsid();
            if (directory.isEmpty() || ::chdir(directory.constData()) == 0)
                ::execve(argv[0], argv, environ);
            ::_exit(127);
        }
        ::_exit(0);
    }
    if (child > 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void QtDesktop::playSound(const QString& resourceName) {
    sound_.play(resourceName);
}

qint64 QtDesktop::currentTimeSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray QtDesktop::executableFileName() {
    // The kernel's link to the running executable, kept as bytes: Qt's applicationFilePath() goes through
    // text and comes out empty for a folder whose name is no valid UTF-8.
    QByteArray link(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", link.data(), size_t(link.size()));
        if (length < 0)
            return {};
        if (length < link.size()) {
            link.truncate(length);
            break;
        }
        link.resize(link.size() * 2);
    }
    // A link that names no absolute path is no file name to go by.
    return link.startsWith('/') ? link : QByteArray();
}

QSize QtDesktop::screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

QSize QtDesktop::availableScreenSize(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

bool QtDesktop::windowMemoryAvailable(const QList<WindowSize>& windows) {
    return pictile::platform::windowMemoryAvailable(windows);
}

} // namespace pictile::platform
