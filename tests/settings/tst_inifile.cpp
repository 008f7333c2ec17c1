#include "RemoveByBytes.h"
#include "platform/Errors.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using pictile::IniWriteError;
using pictile::settings::FileCalls;
using pictile::settings::IniFile;
using pictile::settings::saveText;

namespace {

// A byte string from a literal, embedded NULs included.
template <qsizetype N> QByteArray bytes(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

const QString kDefault = QStringLiteral("<default>");

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

enum class Mark { With, Without };

// A file's text in UTF-16, little-endian or big-endian, with its byte order mark (as the Windows profile
// functions keep it) or without.
QByteArray utf16(const QString& text, bool bigEndian = false, Mark mark = Mark::With) {
    QByteArray bytes;
    if (mark == Mark::With)
        bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
        if (bigEndian)
            bytes.append(high).append(low);
        else
            bytes.append(low).append(high);
    }
    return bytes;
}

struct stat statOf(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// Holds a file open to tell afterwards whether a save rewrote that very file or put another in its name.
// (Comparing inode numbers alone would not do: a freed number comes back for the next new file.)
class HeldFile {
public:
    explicit HeldFile(const QByteArray& path) : fd_(::open(path.constData(), O_RDONLY | O_CLOEXEC)) {}
    ~HeldFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Whether the file still bears its name: false once another file has been renamed over it.
    bool stillNamed() const {
        struct stat st {};
        return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
    }

private:
    int fd_;
};

// The names in a folder given by its bytes, as bytes.
QList<QByteArray> entriesOf(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A folder that takes no new file, not even from root, while the files in it may still be written: the
// immutable attribute. Needs a file system that keeps it and the capability to set it (root has it outside
// containers that drop it). Cleared again when this goes.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& path) : path_(QFile::encodeName(path)) {
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            active_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
    }
    ~ImmutableFolder() {
        if (!active_)
            return;
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool active() const { return active_; }

private:
    QByteArray path_;
    bool active_ = false;
};

// A QSaveFile whose temporary file the folder refuses, as a folder without write permission refuses it to
// anyone but root.
class RefusedSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
    bool open(OpenMode) override {
        setErrorString(QStringLiteral("Permission denied"));
        return false;
    }
};

// Whether this process can create a file in dir despite its permissions (root can).
bool canCreateIn(const QString& dir) {
    const QString probe = dir + QStringLiteral("/probe");
    QFile file(probe);
    const bool created = file.open(QIODevice::WriteOnly);
    file.close();
    QFile::remove(probe);
    return created;
}

// Makes every write of this process past `limit` bytes of a regular file fail with EFBIG instead of
// killing it with SIGXFSZ, for as long as it lives. Root is bound by this limit too, unlike by permissions.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
    bool active_ = false;
};

// The calls of a save, each of which a test can make fail once, as a disk or a file system makes it fail.
// A write fails after a short one that has put in all its bytes but the last, as on a disk that fills up on
// the way.
struct Fault {
    // ShortWrite is no failure: one write puts in all its bytes but the last, and the next goes on.
    enum Call { None, Fallocate, Pwrite, Ftruncate, Fsync, ShortWrite };
    Call call = None;
    int error = 0;
    bool noFallocate = false; // the file system has no fallocate, and glibc could not stand in for it
    bool fired = false;
    int writes = 0;
    int pwrites = 0; // every write made, failed or not
};
Fault fault;

bool fires(Fault::Call call) {
    if (fault.call != call || fault.fired)
        return false;
    fault.fired = true;
    errno = fault.error;
    return true;
}

ssize_t faultyPwrite(int fd, const void* data, size_t size, off_t offset) {
    ++fault.pwrites;
    if (fault.call == Fault::ShortWrite && size > 1 && fires(Fault::ShortWrite))
        return ::pwrite(fd, data, size - 1, offset);
    if (fault.call == Fault::Pwrite && !fault.fired && ++fault.writes == 1 && size > 1)
        return ::pwrite(fd, data, size - 1, offset);
    return fires(Fault::Pwrite) ? -1 : ::pwrite(fd, data, size, offset);
}
int faultyFtruncate(int fd, off_t length) {
    return fires(Fault::Ftruncate) ? -1 : ::ftruncate(fd, length);
}
int faultyFallocate(int fd, off_t offset, off_t length) {
    if (fault.noFallocate)
        return EOPNOTSUPP;
    return fires(Fault::Fallocate) ? fault.error : ::posix_fallocate(fd, offset, length);
}
int faultyFsync(int fd) {
    return fires(Fault::Fsync) ? -1 : ::fsync(fd);
}
const FileCalls faultyCalls{faultyPwrite, faultyFtruncate, faultyFallocate, faultyFsync};

// A tmpfs of its own size and number of inodes mounted on a folder for as long as this lives, to fill up
// for real. Needs root with CAP_SYS_ADMIN.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, const char* options) : folder_(QFile::encodeName(folder)) {
        mounted_ = ::mount("pictile-test", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                           options) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    QString error() const { return QString::fromLocal8Bit(std::strerror(error_)); }

private:
    QByteArray folder_;
    bool mounted_ = false;
    int error_ = 0;
};

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;

    void put(const QByteArray& content) { QVERIFY(writeFile(path_, content)); }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("Pictile.ini"));
    }

    void cleanup() {
        // Tests that take write permission away give it back here, so the directory can go.
        QFile::setPermissions(dir_->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Some tests make names in it that are no UTF-8, which QTemporaryDir cannot remove.
        pictile::test::removeByBytes(QFile::encodeName(dir_->path()));
        dir_.reset();
    }

    // ---- reading ----

    void readString_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const QByteArray& file, const QString& section,
                            const QString& key, const QString& expected) {
            QTest::newRow(name) << file << section << key << expected;
        };
        const QByteArray general = bytes("[General]\r\nSound=1\r\n");

        // Names: letter case, blanks around them.
        row("plain", general, "General", "Sound", "1");
        row("section in other case", bytes("[gEnErAl]\r\nSound=1\r\n"), "General", "Sound", "1");
        row("key in other case", bytes("[General]\r\nDIFFICULTY=5\r\n"), "General", "difficulty", "5");
        row("Latin-1 letters in other case", bytes("[G\xC9N\xC9RAL]\r\nCL\xC9=\xE9t\xE9\r\n"),
            QStringLiteral(u"g\u00E9n\u00E9ral"), QStringLiteral(u"cl\u00E9"),
            QStringLiteral(u"\u00E9t\u00E9"));
        row("multiplication sign is no letter", bytes("[a\xD7]\r\nk=1\r\n"), QStringLiteral(u"a\u00F7"), "k",
            kDefault);
        row("name not in Latin-1", general, QStringLiteral(u"General\u20AC"), "Sound", kDefault);
        row("names asked for with blanks", general, " General\t", "\tSound ", "1");
        row("blanks inside brackets", bytes("[ General\t]\r\nSound=1\r\n"), "General", "Sound", "1");
        row("indented header and key", bytes("  [General]\r\n\tSound=1\r\n"), "General", "Sound", "1");
        row("blanks around key and value", bytes("[General]\r\n  Sound \t=\t 1  \r\n"), "General", "Sound",
            "1");
        row("blanks inside a name", bytes("[s]\r\nmy key=1\r\n"), "s", "my key", "1");
        row("inner blanks must match", bytes("[s]\r\nmy  key=1\r\n"), "s", "my key", kDefault);

        // Values.
        row("blanks inside value kept", bytes("[s]\r\nk= a  b \r\n"), "s", "k", "a  b");
        row("empty value is not the default", bytes("[s]\r\nk=\r\n"), "s", "k", "");
        row("blank value", bytes("[s]\r\nk= \t \r\n"), "s", "k", "");
        row("value holding =", bytes("[s]\r\nk=a=b\r\n"), "s", "k", "a=b");
        row("semicolon inside a line", bytes("[s]\r\nk=1 ;note\r\n"), "s", "k", "1 ;note");
        row("double quotes", bytes("[s]\r\nk=\"val\"\r\n"), "s", "k", "val");
        row("single quotes", bytes("[s]\r\nk='val'\r\n"), "s", "k", "val");
        row("quotes inside blanks", bytes("[s]\r\nk=  \"val\" \t\r\n"), "s", "k", "val");
        row("blanks inside quotes kept", bytes("[s]\r\nk=\" a \"\r\n"), "s", "k", " a ");
        row("one pair only", bytes("[s]\r\nk=\"\"val\"\"\r\n"), "s", "k", "\"val\"");
        row("mismatched quotes", bytes("[s]\r\nk=\"val'\r\n"), "s", "k", "\"val'");
        row("opening quote only", bytes("[s]\r\nk=\"val\r\n"), "s", "k", "\"val");
        row("closing quote only", bytes("[s]\r\nk=val'\r\n"), "s", "k", "val'");
        row("lone quote", bytes("[s]\r\nk=\"\r\n"), "s", "k", "\"");
        row("empty quotes", bytes("[s]\r\nk=''\r\n"), "s", "k", "");
        row("quotes not outermost", bytes("[s]\r\nk=a\"b\"\r\n"), "s", "k", "a\"b\"");

        // Which line is what.
        row("comment", bytes("[s]\r\n;k=1\r\nk=2\r\n"), "s", "k", "2");
        row("only a comment", bytes("[s]\r\n;k=1\r\n"), "s", "k", kDefault);
        row("indented comment", bytes("[s]\r\n \t;k=1\r\n"), "s", "k", kDefault);
        row("line without =", bytes("[s]\r\nk\r\n"), "s", "k", kDefault);
        row("line without = before the key", bytes("[s]\r\nk\r\nk=2\r\n"), "s", "k", "2");
        row("first key wins", bytes("[s]\r\nk=1\r\nK=2\r\n"), "s", "k", "1");
        row("first section wins", bytes("[s]\r\nk=1\r\n[S]\r\nk=2\r\n"), "s", "k", "1");
        row("later section of the name never read", bytes("[s]\r\na=1\r\n[s]\r\nk=2\r\n"), "s", "k",
            kDefault);
        row("section after others", bytes("[a]\r\nk=1\r\n[s]\r\nk=2\r\n"), "s", "k", "2");
        row("key of another section", bytes("[a]\r\nk=1\r\n[s]\r\n"), "s", "k", kDefault);
        row("key before any section", bytes("k=1\r\n[s]\r\n"), "s", "k", kDefault);
        row("empty section name", bytes("k=1\r\n[]\r\nk=2\r\n"), "", "k", "2");
        row("empty key name", bytes("[s]\r\n=v\r\n"), "s", "", "v");
        row("name ends at the first ]", bytes("[s]x]\r\nk=1\r\n"), "s", "k", "1");
        row("not at the last ]", bytes("[s]x]\r\nk=1\r\n"), "s]x", "k", kDefault);
        row("text after ] ignored", bytes("[s] ; note\r\nk=1\r\n"), "s", "k", "1");
        row("header holding =", bytes("[s=1]\r\nk=2\r\n"), "s=1", "k", "2");
        row("[ without ] is no header", bytes("[s\r\nk=1\r\n"), "s", "k", kDefault);
        row("[ without ] is read as a key", bytes("[s]\r\n[x=1\r\n"), "s", "[x", "1");
        row("empty file", QByteArray(), "s", "k", kDefault);
        row("no line break at the end", bytes("[s]\r\nk=1"), "s", "k", "1");

        // Line breaks.
        row("LF", bytes("[a]\nk=1\n[s]\nk=2\n"), "s", "k", "2");
        row("CR", bytes("[a]\rk=1\r[s]\rk=2\r"), "s", "k", "2");
        row("mixed", bytes("[a]\nk=1\r[s]\r\nk=2\n"), "s", "k", "2");
        row("LF CR is two breaks", bytes("[s]\n\rk=1\n\r"), "s", "k", "1");
        row("CR CR LF is two breaks", bytes("[a]\r\r\n[s]\r\r\nk=1"), "s", "k", "1");
        row("CR ends a value", bytes("[s]\r\nk=1\r2\r\n"), "s", "k", "1");

        // Bytes: every byte is one character.
        row("NUL in a value", bytes("[s]\r\nk=a\0b\r\n"), "s", "k", QString::fromLatin1("a\0b", 3));
        row("NUL in a key", bytes("[s]\r\nk\0=1\r\n"), "s", QString::fromLatin1("k\0", 2), "1");
        row("high bytes", bytes("[s]\r\nk=\x80\x9F\xFF\r\n"), "s", "k",
            QStringLiteral(u"\u0080\u009F\u00FF"));
        row("UTF-8 BOM skipped", bytes("\xEF\xBB\xBF[s]\r\nk=1\r\n"), "s", "k", "1");
        row("BOM only at the start", bytes("[a]\r\n\xEF\xBB\xBF[s]\r\nk=1\r\n"), "s", "k", kDefault);
    }

    void readString() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        put(file);
        QCOMPARE(IniFile(path_).readString(section, key, kDefault), expected);
        QCOMPARE(readFile(path_), file); // reading changes nothing
    }

    void valueIsCutTo2047_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        const auto digits = [](int n) {
            QByteArray s;
            for (int i = 0; i < n; ++i)
                s.append(char('0' + i % 10));
            return s;
        };
        for (int n : {2046, 2047, 2048, 100000})
            QTest::addRow("%d characters", n) << digits(n) << QString::fromLatin1(digits(std::min(n, 2047)));
        // Quotes go first, so the 2047 characters are the quoted text's own.
        QTest::newRow("quoted 2047") << "\"" + digits(2047) + "\"" << QString::fromLatin1(digits(2047));
        QTest::newRow("quoted 5000") << "\"" + digits(5000) + "\"" << QString::fromLatin1(digits(2047));
        QTest::newRow("blanks around 3000")
            << "   " + digits(3000) + "   " << QString::fromLatin1(digits(2047));
    }

    void valueIsCutTo2047() {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        put("[s]\r\nk=" + value + "\r\nnext=2\r\n");
        const IniFile ini(path_);
        QCOMPARE(ini.readString("s", "k", kDefault), expected);
        QCOMPARE(ini.readString("s", "next", kDefault), QStringLiteral("2"));
    }

    // What a read falls back to, whatever stands in the file's place.
    void defaultWhenNothingToRead_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const QString& setup, const QString& defaultValue,
                            const QString& expected) {
            QTest::newRow(name) << setup << defaultValue << expected;
        };
        row("no file", "none", "d", "d");
        row("no directory", "no directory", "d", "d");
        row("a directory in its place", "directory", "d", "d");
        // Opening a FIFO for reading would wait for a writer that never comes.
        row("a FIFO in its place", "fifo", "d", "d");
        row("empty default", "none", "", "");
        row("trailing blanks of the default dropped", "none", "d \t ", "d");
        row("leading blanks of the default kept", "none", "  d", "  d");
        row("quotes of the default kept", "none", "\"d\"", "\"d\"");
        row("default cut to 2047", "none", QString(3000, u'x'), QString(2047, u'x'));
    }

    void defaultWhenNothingToRead() {
        QFETCH(QString, setup);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);
        QString path = path_;
        if (setup == "no directory")
            path = dir_->filePath("missing/Pictile.ini");
        else if (setup == "directory")
            QVERIFY(QDir().mkdir(path));
        else if (setup == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(IniFile(path).readString("General", "Sound", defaultValue), expected);
        QCOMPARE(QFileInfo(path).isFile(), false); // reading creates nothing
    }

    void readInteger_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected");
        const auto row = [](const char* name, const QByteArray& file, int expected) {
            QTest::newRow(name) << file << expected;
        };
        row("0x0A", bytes("[General]\r\nDifficulty=0x0A\r\n"), 10);
        row("$A", bytes("[General]\r\nDifficulty=$A\r\n"), 10);
        row("10", bytes("[General]\r\nDifficulty=10\r\n"), 10);
        row("10x", bytes("[General]\r\nDifficulty=10x\r\n"), 3);
        row("other letter case", bytes("[general]\r\nDIFFICULTY=10\r\n"), 10);
        row("blanks stripped first", bytes("[General]\r\nDifficulty =  10  \r\n"), 10);
        row("quotes stripped first", bytes("[General]\r\nDifficulty=\"10\"\r\n"), 10);
        row("negative", bytes("[General]\r\nDifficulty=-7\r\n"), -7);
        row("0x80000000", bytes("[General]\r\nDifficulty=0x80000000\r\n"), INT_MIN);
        row("2147483648", bytes("[General]\r\nDifficulty=2147483648\r\n"), 3);
        row("empty", bytes("[General]\r\nDifficulty=\r\n"), 3);
        row("missing key", bytes("[General]\r\nSound=1\r\n"), 3);
        row("one bad value leaves the others", bytes("[General]\r\nSound=x\r\nDifficulty=11\r\n"), 11);
    }

    void readInteger() {
        QFETCH(QByteArray, file);
        QFETCH(int, expected);
        put(file);
        QCOMPARE(IniFile(path_).readInteger("General", "Difficulty", 3), expected);
    }

    void readBool_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("2") << QByteArray("2") << false << true;
        QTest::newRow("-1") << QByteArray("-1") << false << true;
        QTest::newRow("0x0") << QByteArray("0x0") << true << false;
        QTest::newRow("true is no number") << QByteArray("true") << false << false;
        QTest::newRow("yes is no number") << QByteArray("yes") << true << true;
        QTest::newRow("empty, default true") << QByteArray("") << true << true;
        QTest::newRow("empty, default false") << QByteArray("") << false << false;
    }

    void readBool() {
        QFETCH(QByteArray, value);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        put("[General]\r\nVoice=" + value + "\r\n");
        QCOMPARE(IniFile(path_).readBool("General", "Voice", defaultValue), expected);
    }

    void readsSeeEveryChangeToTheFile() {
        const IniFile ini(path_);
        QCOMPARE(ini.readString("s", "k", kDefault), kDefault);
        put("[s]\r\nk=1\r\n");
        QCOMPARE(ini.readString("s", "k", kDefault), QStringLiteral("1"));
        put("[s]\r\nk=2\r\n");
        QCOMPARE(ini.readString("s", "k", kDefault), QStringLiteral("2"));
        QVERIFY(QFile::remove(path_));
        QCOMPARE(ini.readString("s", "k", kDefault), kDefault);
    }

    void constructionTouchesNoDisk() {
        const QString path = dir_->filePath("sub/Pictile.ini");
        const IniFile ini(path);
        QCOMPARE(ini.fileName(), path);
        QCOMPARE(entries(dir_->path()), QStringList());
    }

    // ---- writing ----

    void writeString_data() {
        QTest::addColumn<QByteArray>("before"); // a null array: no file at all
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("readBack");
        const auto row = [](const char* name, const QByteArray& before, const QString& section,
                            const QString& key, const QString& value, const QByteArray& after) {
            QTest::newRow(name) << before << section << key << value << after << value;
        };

        row("no file", QByteArray(), "General", "Sound", "1", bytes("[General]\r\nSound=1\r\n"));
        row("empty file", bytes(""), "General", "Sound", "1", bytes("[General]\r\nSound=1\r\n"));
        row("names written without their blanks", QByteArray(), " General\t", "\tSound ", "1",
            bytes("[General]\r\nSound=1\r\n"));
        QTest::newRow("value written as given, read without blanks and quotes")
            << QByteArray() << QStringLiteral("s") << QStringLiteral("k") << QStringLiteral(" \"v\" ")
            << bytes("[s]\r\nk= \"v\" \r\n") << QStringLiteral("v");
        row("empty value", QByteArray(), "s", "k", "", bytes("[s]\r\nk=\r\n"));
        row("Latin-1 names and value", QByteArray(), QStringLiteral(u"\u00C9t\u00E9"),
            QStringLiteral(u"\u00FF"), QStringLiteral(u"\u00A0\u00B5"),
            bytes("[\xC9t\xE9]\r\n\xFF=\xA0\xB5\r\n"));

        // Replacing in place: the file's spelling of the names and the key's place are kept.
        row("replace keeps letter case and place", bytes("[general]\r\nSOUND=0\r\nVoice=1\r\n"), "General",
            "Sound", "1", bytes("[general]\r\nSOUND=1\r\nVoice=1\r\n"));
        row("replaced line is rewritten whole", bytes("[s]\r\n  k \t= \"0\"  \r\nx=1\r\n"), "s", "k", "1",
            bytes("[s]\r\nk=1\r\nx=1\r\n"));
        row("replaced line ends in CR LF", bytes("[s]\nk=0\nx=1\n"), "s", "k", "1",
            bytes("[s]\nk=1\r\nx=1\n"));
        row("replaced CR line", bytes("[s]\rk=0\rx=1\r"), "s", "k", "1", bytes("[s]\rk=1\r\nx=1\r"));
        row("replaced last line without break", bytes("[s]\r\nk=0"), "s", "k", "1", bytes("[s]\r\nk=1\r\n"));
        row("same value written again", bytes("[s]\r\nk=1\r\n"), "s", "k", "1", bytes("[s]\r\nk=1\r\n"));
        row("first of duplicate keys", bytes("[s]\r\nk=1\r\nK=2\r\n"), "s", "k", "3",
            bytes("[s]\r\nk=3\r\nK=2\r\n"));
        row("first of duplicate sections", bytes("[s]\r\nk=1\r\n[S]\r\nk=2\r\n"), "s", "k", "3",
            bytes("[s]\r\nk=3\r\n[S]\r\nk=2\r\n"));
        row("empty key name", bytes("[s]\r\n=1\r\n"), "s", "", "2", bytes("[s]\r\n=2\r\n"));

        // A new key: after the last key of its section.
        row("after the last key, before trailing comments",
            bytes("[a]\r\nx=1\r\n; about b\r\n\r\n[b]\r\ny=2\r\n"), "a", "z", "3",
            bytes("[a]\r\nx=1\r\nz=3\r\n; about b\r\n\r\n[b]\r\ny=2\r\n"));
        row("after the last key of the last section", bytes("[a]\r\nx=1\r\n[b]\r\ny=2\r\n"), "b", "z", "3",
            bytes("[a]\r\nx=1\r\n[b]\r\ny=2\r\nz=3\r\n"));
        row("past lines without =", bytes("[a]\r\nx=1\r\nstray\r\ny=2\r\nstray\r\n"), "a", "z", "3",
            bytes("[a]\r\nx=1\r\nstray\r\ny=2\r\nz=3\r\nstray\r\n"));
        row("section without keys", bytes("[a]\r\n; c\r\n[b]\r\n"), "a", "z", "3",
            bytes("[a]\r\nz=3\r\n; c\r\n[b]\r\n"));
        row("header ending the file without break", bytes("[a]"), "a", "z", "3", bytes("[a]\r\nz=3\r\n"));
        row("last key ending the file without break", bytes("[a]\r\nx=1"), "a", "z", "3",
            bytes("[a]\r\nx=1\r\nz=3\r\n"));
        row("after a CR line", bytes("[a]\rx=1\r[b]\r"), "a", "z", "3", bytes("[a]\rx=1\rz=3\r\n[b]\r"));
        row("after an LF line", bytes("[a]\nx=1\n[b]\n"), "a", "z", "3", bytes("[a]\nx=1\nz=3\r\n[b]\n"));
        row("comment is no key", bytes("[a]\r\n;z=1\r\n"), "a", "z", "3", bytes("[a]\r\nz=3\r\n;z=1\r\n"));
        row("line without = is no key", bytes("[a]\r\nz\r\n"), "a", "z", "3", bytes("[a]\r\nz=3\r\nz\r\n"));
        row("into the first of duplicate sections", bytes("[a]\r\nx=1\r\n[A]\r\nz=2\r\n"), "a", "z", "3",
            bytes("[a]\r\nx=1\r\nz=3\r\n[A]\r\nz=2\r\n"));

        // A new section: at the end of the file.
        row("new section at the end", bytes("[a]\r\nx=1\r\n"), "b", "y", "2",
            bytes("[a]\r\nx=1\r\n[b]\r\ny=2\r\n"));
        row("after a file without final break", bytes("[a]\r\nx=1"), "b", "y", "2",
            bytes("[a]\r\nx=1\r\n[b]\r\ny=2\r\n"));
        row("after a file ending in LF", bytes("[a]\nx=1\n"), "b", "y", "2",
            bytes("[a]\nx=1\n[b]\r\ny=2\r\n"));
        row("after a file ending in CR", bytes("[a]\rx=1\r"), "b", "y", "2",
            bytes("[a]\rx=1\r[b]\r\ny=2\r\n"));
        row("keys before any section stay there", bytes("y=1\r\n"), "b", "y", "2",
            bytes("y=1\r\n[b]\r\ny=2\r\n"));
        row("a [ line without ] is no section", bytes("[b\r\n"), "b", "y", "2",
            bytes("[b\r\n[b]\r\ny=2\r\n"));
        row("BOM kept", bytes("\xEF\xBB\xBF[a]\r\nx=1\r\n"), "a", "x", "2",
            bytes("\xEF\xBB\xBF[a]\r\nx=2\r\n"));
        row("binary bytes kept", bytes("\0\xFF\x1A\r\n"), "s", "k", "v",
            bytes("\0\xFF\x1A\r\n[s]\r\nk=v\r\n"));
    }

    void writeString() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QFETCH(QString, readBack);
        if (!before.isNull())
            put(before);
        IniFile ini(path_);
        ini.writeString(section, key, value);
        QCOMPARE(readFile(path_), after);
        QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"}); // no temporary file left
        QCOMPARE(ini.readString(section, key, kDefault), readBack);
    }

    void freshFileHoldsExactlyTheThreeKeys() {
        IniFile ini(path_);
        ini.writeBool("General", "Sound", true);
        ini.writeBool("General", "Voice", false);
        ini.writeInteger("General", "Difficulty", 3);
        QCOMPARE(readFile(path_), QByteArray("[General]\r\nSound=1\r\nVoice=0\r\nDifficulty=3\r\n"));
    }

    void typedWrites_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("0") << 0 << QByteArray("0");
        QTest::newRow("10") << 10 << QByteArray("10");
        QTest::newRow("-5") << -5 << QByteArray("-5");
        QTest::newRow("INT_MAX") << INT_MAX << QByteArray("2147483647");
        QTest::newRow("INT_MIN") << INT_MIN << QByteArray("-2147483648");
    }

    void typedWrites() {
        QFETCH(int, number);
        QFETCH(QByteArray, written);
        IniFile ini(path_);
        ini.writeInteger("s", "n", number);
        ini.writeBool("s", "t", true);
        ini.writeBool("s", "f", false);
        QCOMPARE(readFile(path_), "[s]\r\nn=" + written + "\r\nt=1\r\nf=0\r\n");
        QCOMPARE(ini.readInteger("s", "n", 42), number);
        QCOMPARE(ini.readBool("s", "t", false), true);
        QCOMPARE(ini.readBool("s", "f", true), false);
    }

    // A save of the three keys into a file full of things the program does not know: every other byte stays.
    void otherContentSurvivesByteForByte() {
        const QByteArray head = bytes("; settings\r\n"
                                      "orphan=1\n"
                                      "\r\n"
                                      "[Other]\r\n"
                                      "  Name = \"Some Value\"  \t\r\n"
                                      "Sound=7\r"
                                      "caf\xE9=\0\xFF\r\n"
                                      "\r\n"
                                      "[general]\n"
                                      "; sound on?\n"
                                      "SOUND = 0\n"
                                      "Extra=keep me\r\n"
                                      "no equals here\r\n");
        const QByteArray tail = bytes("\r\n"
                                      "; trailing comment\r\n"
                                      "[General]\r\n"
                                      "Voice=1\r\n"
                                      "[Last]\n"
                                      "x=\ty \n"
                                      "\n");
        const QByteArray voice = bytes("\tvoice\t=\t1\r\n");
        put(head + voice + tail);

        IniFile ini(path_);
        ini.writeBool("General", "Sound", true);
        ini.writeBool("General", "Voice", false);
        ini.writeInteger("General", "Difficulty", 3);

        QByteArray expected = head + voice + tail;
        expected.replace("SOUND = 0\n", "SOUND=1\r\n");
        expected.replace(voice, bytes("voice=0\r\nDifficulty=3\r\n"));
        QCOMPARE(readFile(path_), expected);
        QCOMPARE(ini.readString("Other", "Name", kDefault), QStringLiteral("Some Value"));
        QCOMPARE(ini.readString("Other", "Sound", kDefault), QStringLiteral("7"));
        QCOMPARE(ini.readString("Last", "x", kDefault), QStringLiteral("y"));
    }

    void writeKeepsTheFileMode_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0644") << 0644;
        QTest::newRow("0604") << 0604;
    }

    void writeKeepsTheFileMode() {
        QFETCH(int, mode);
        put("[s]\r\nk=0\r\n");
        QCOMPARE(chmod(QFile::encodeName(path_).constData(), mode_t(mode)), 0);
        IniFile(path_).writeString("s", "k", "1");
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(path_).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(readFile(path_), QByteArray("[s]\r\nk=1\r\n"));
    }

    // Names and values that would not read back as written are refused before the file is touched.
    void unwritableTextIsRefused_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const auto row = [](const char* name, const QString& section, const QString& key,
                            const QString& value) { QTest::newRow(name) << section << key << value; };
        row("] in section", "a]b", "k", "v");
        row("LF in section", "a\nb", "k", "v");
        row("= in key", "s", "a=b", "v");
        row("key starting with ;", "s", " ;k", "v");
        row("key starting with [", "s", "[k]", "v");
        row("CR in key", "s", "a\rb", "v");
        row("CR in value", "s", "k", "a\rb");
        row("LF in value", "s", "k", "a\nb=c");
        row("value not in Latin-1", "s", "k", QStringLiteral(u"\u20AC"));
        row("key not in Latin-1", "s", QStringLiteral(u"\u0100"), "v");
        row("NUL in value", "s", "k", QString::fromLatin1("a\0b", 3));
        row("NUL in section", QString::fromLatin1("\0s", 2), "k", "v");
    }

    void unwritableTextIsRefused() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before = bytes("[s]\r\nk=0\r\n");
        put(before);
        IniFile ini(path_);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ini.writeString(section, key, value));
        QCOMPARE(readFile(path_), before);
    }

    // ---- where the folder takes no new file ----

    // How a save reaches the file: by a new file renamed over the old one wherever the folder lets it be
    // made, else into the old file itself. Either way the text, the file's mode and the folder's content
    // come out the same, with no temporary file left.
    void saveGoesInPlaceOnlyWhereItMust_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("writable folder: atomic") << "writable" << false;
        QTest::newRow("immutable folder: in place") << "immutable" << true;
        QTest::newRow("read-only folder: in place") << "read-only" << true;
    }

    void saveGoesInPlaceOnlyWhereItMust() {
        QFETCH(QString, folder);
        QFETCH(bool, inPlace);
        put("; mine\r\n[General]\r\nSound=0\r\n");
        QCOMPARE(chmod(QFile::encodeName(path_).constData(), 0640), 0);
        const HeldFile before(QFile::encodeName(path_));
        std::unique_ptr<ImmutableFolder> immutable;
        if (folder == "immutable") {
            immutable = std::make_unique<ImmutableFolder>(dir_->path());
            if (!immutable->active())
                QSKIP("cannot make a folder immutable here (file system or capability)");
        } else if (folder == "read-only") {
            QVERIFY(QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            if (canCreateIn(dir_->path()))
                QSKIP("this user (root) creates files in a read-only directory; the process test covers it");
        }
        IniFile ini(path_);
        ini.writeBool("General", "Sound", true);
        ini.writeInteger("General", "Difficulty", 12);
        immutable.reset();
        const struct stat after = statOf(QFile::encodeName(path_));
        QCOMPARE(before.stillNamed(), inPlace);
        QCOMPARE(int(after.st_mode & 07777), 0640);
        QCOMPARE(readFile(path_), QByteArray("; mine\r\n[General]\r\nSound=1\r\nDifficulty=12\r\n"));
        QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"});
    }

    // The same decision seen from the saver, wherever the process runs: a QSaveFile that cannot open (its
    // folder refused the temporary file) leads to the file written in place, a longer text and a shorter
    // one alike; with no file to write in place, nothing is made.
    void refusedTemporaryFileMeansInPlace_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("saved");
        QTest::newRow("longer text") << QByteArray("[a]\r\nx=1\r\n") << QByteArray("[a]\r\nx=1\r\ny=22\r\n")
                                     << true;
        QTest::newRow("shorter text")
            << QByteArray("[a]\r\nx=1\r\n; a long comment\r\n") << QByteArray("[a]\r\nx=2\r\n") << true;
        QTest::newRow("no file") << QByteArray() << QByteArray("[a]\r\nx=2\r\n") << false;
    }

    void refusedTemporaryFileMeansInPlace() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, text);
        QFETCH(bool, saved);
        if (!before.isNull())
            put(before);
        const HeldFile held(QFile::encodeName(path_));
        RefusedSaveFile file(path_);
        QCOMPARE(saveText(file, text), saved);
        if (saved) {
            QCOMPARE(readFile(path_), text);
            QVERIFY(held.stillNamed());
            QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"});
        } else {
            QCOMPARE(entries(dir_->path()), QStringList());
        }
    }

    // ---- a file in a folder whose name is no UTF-8 ----

    // Qt would turn such a name into another one on the way to the file system; the file is read and saved,
    // atomically, right where its bytes say, and nothing is made anywhere else.
    void folderNamedByBytesThatAreNoUtf8() {
        const QByteArray folder = QFile::encodeName(dir_->path()) + "/caf\xE9 \xFF\xFE";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray path = folder + "/Pictile.ini";
        IniFile ini(path);
        QCOMPARE(ini.readString("General", "Sound", kDefault), kDefault);
        ini.writeBool("General", "Sound", false);
        const HeldFile first(path);
        QVERIFY(first.stillNamed());
        QCOMPARE(ini.readBool("General", "Sound", true), false);
        ini.writeInteger("General", "Difficulty", 7);
        QVERIFY(!first.stillNamed()); // replaced by a new file, not rewritten
        QCOMPARE(ini.readInteger("General", "Difficulty", 3), 7);
        QCOMPARE(entriesOf(folder), QList<QByteArray>{"Pictile.ini"});
        QCOMPARE(entriesOf(QFile::encodeName(dir_->path())), QList<QByteArray>{"caf\xE9 \xFF\xFE"});
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        char buffer[64] = {};
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        QCOMPARE(QByteArray(buffer, int(length)), QByteArray("[General]\r\nSound=0\r\nDifficulty=7\r\n"));
        QVERIFY(ini.fileName().endsWith(QStringLiteral("/Pictile.ini")));
    }

    // An empty name is no file: reads give their defaults, a write is refused, and nothing is made in the
    // current folder.
    void emptyNameIsNoFile() {
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_->path()));
        put("[General]\r\nSound=0\r\n");
        IniFile ini{QByteArray()};
        const bool sound = ini.readBool("General", "Sound", true);
        bool refused = false;
        try {
            ini.writeBool("General", "Sound", false);
        } catch (const IniWriteError&) {
            refused = true;
        }
        QVERIFY(QDir::setCurrent(cwd));
        QCOMPARE(sound, true);
        QVERIFY(refused);
        QCOMPARE(readFile(path_), QByteArray("[General]\r\nSound=0\r\n"));
        QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"});
    }

    // ---- UTF-16 files ----

    // A file in UTF-16 with its byte order mark, little-endian or big-endian, is read in UTF-16 and written
    // back in it, in its own byte order, mark kept; characters beyond Latin-1 are names and values like any
    // other there.
    void utf16File_data() {
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("readBefore");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after");
        const auto row = [](const char* name, const QString& before, const QString& section,
                            const QString& key, const QString& readBefore, const QString& value,
                            const QString& after) {
            for (const bool bigEndian : {false, true}) {
                QTest::addRow("%s: %s", bigEndian ? "BE" : "LE", name)
                    << bigEndian << before << section << key << readBefore << value << after;
            }
        };
        row("replace in place", "[General]\r\nSound=0\r\nVoice=1\r\n", "General", "Sound", "0", "1",
            "[General]\r\nSound=1\r\nVoice=1\r\n");
        row("other case, blanks and quotes", "[general]\r\n  SOUND = \"0\" \r\n", "General", "Sound", "0",
            "1", "[general]\r\nSOUND=1\r\n");
        row("new key after the last of its section", "[General]\r\nSound=0\r\n\r\n[Other]\r\nx=y\r\n",
            "General", "Difficulty", kDefault, "4",
            "[General]\r\nSound=0\r\nDifficulty=4\r\n\r\n[Other]\r\nx=y\r\n");
        row("new section at the end", "; only a comment", "General", "Voice", kDefault, "0",
            "; only a comment\r\n[General]\r\nVoice=0\r\n");
        row("empty but for the mark", "", "General", "Sound", kDefault, "1", "[General]\r\nSound=1\r\n");
        row("LF and CR line ends", "[a]\nx=1\rk=0\n", "a", "k", "0", "5", "[a]\nx=1\rk=5\r\n");
        row("characters beyond Latin-1", QStringLiteral(u"[\u8A2D\u5B9A]\r\n\u540D\u524D=\u20AC\r\n"),
            QStringLiteral(u"\u8A2D\u5B9A"), QStringLiteral(u"\u540D\u524D"), QStringLiteral(u"\u20AC"),
            QStringLiteral(u"\u03A9\U0001F600"),
            QStringLiteral(u"[\u8A2D\u5B9A]\r\n\u540D\u524D=\u03A9\U0001F600\r\n"));
        row("Unicode letter case", QStringLiteral(u"[\u0394\u0395]\r\nk=1\r\n"),
            QStringLiteral(u"\u03B4\u03B5"), "k", "1", "2", QStringLiteral(u"[\u0394\u0395]\r\nk=2\r\n"));
        row("lone surrogate kept", QStringLiteral(u"[a]\r\nx=") + QChar(0xD800) + QStringLiteral(u"\r\n"),
            "a", "y", kDefault, "1",
            QStringLiteral(u"[a]\r\nx=") + QChar(0xD800) + QStringLiteral(u"\r\ny=1\r\n"));
    }

    void utf16File() {
        QFETCH(bool, bigEndian);
        QFETCH(QString, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, readBefore);
        QFETCH(QString, value);
        QFETCH(QString, after);
        put(utf16(before, bigEndian));
        IniFile ini(path_);
        QCOMPARE(ini.readString(section, key, kDefault), readBefore);
        ini.writeString(section, key, value);
        QCOMPARE(readFile(path_), utf16(after, bigEndian));
        QCOMPARE(ini.readString(section, key, kDefault), value);
        QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"});
    }

    // The program's own three keys in a UTF-16 file that another program wrote, and a last odd byte, which
    // is no UTF-16 unit, kept at the end.
    void utf16FileKeepsItsEncodingAndTail_data() {
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("LE") << false;
        QTest::newRow("BE") << true;
    }

    void utf16FileKeepsItsEncodingAndTail() {
        QFETCH(bool, bigEndian);
        put(utf16("[General]\r\nDifficulty=7\r\n", bigEndian) + '\x01');
        IniFile ini(path_);
        QCOMPARE(ini.readInteger("General", "Difficulty", 3), 7);
        ini.writeBool("General", "Sound", true);
        ini.writeBool("General", "Voice", false);
        ini.writeInteger("General", "Difficulty", 10);
        QCOMPARE(readFile(path_),
                 utf16("[General]\r\nDifficulty=10\r\nSound=1\r\nVoice=0\r\n", bigEndian) + '\x01');
    }

    // UTF-16 text without a byte order mark is read as 8-bit, as the profile functions read it (the program
    // finds none of its keys there), but it is never written: an 8-bit line in it would leave a file half
    // one encoding and half another. The write is refused, saying why, and the file keeps its bytes.
    void unmarkedUtf16IsNeverWritten_data() {
        QTest::addColumn<QByteArray>("before");
        const QString text = QStringLiteral("[General]\r\nSound=0\r\nDifficulty=7\r\n");
        QTest::newRow("UTF-16LE without mark") << utf16(text, false, Mark::Without);
        QTest::newRow("UTF-16BE without mark") << utf16(text, true, Mark::Without);
        QTest::newRow("UTF-16LE without mark, starting with a line break")
            << utf16("\r\n" + text, false, Mark::Without);
        QTest::newRow("UTF-16BE without mark, one character") << utf16("x", true, Mark::Without);
    }

    void unmarkedUtf16IsNeverWritten() {
        QFETCH(QByteArray, before);
        put(before);
        IniFile ini(path_);
        QCOMPARE(ini.readBool("General", "Sound", true), true);
        QCOMPARE(ini.readInteger("General", "Difficulty", 3), 3);
        QString message;
        try {
            ini.writeBool("General", "Sound", true);
        } catch (const IniWriteError& e) {
            message = QString::fromStdString(e.what());
        }
        QCOMPARE(message, "Unable to write to " + path_ + ": its text is UTF-16 without a byte order mark.");
        QCOMPARE(readFile(path_), before);
        QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"});
    }

    // ---- huge and strange files ----

    // Each of these would take hours with work per line that grows with the file, or crash with a line
    // scanned past its end; they must read and write in one pass.
    void pathologicalFiles_data() {
        QTest::addColumn<QByteArray>("file");
        const qsizetype mb = 1024 * 1024;
        QTest::newRow("16 MB line of [") << QByteArray(16 * mb, '[');
        QTest::newRow("16 MB line of =") << QByteArray(16 * mb, '=');
        QTest::newRow("8 MB of CR") << QByteArray(8 * mb, '\r');
        QTest::newRow("8 MB of LF CR") << QByteArray("\n\r").repeated(4 * mb);
        QTest::newRow("8 MB of NUL") << QByteArray(8 * mb, '\0');
        QTest::newRow("1M headers") << QByteArray("[x]\r\n").repeated(mb);
        QTest::newRow("1M keys") << QByteArray("[s]\r\n") + QByteArray("k=1\n").repeated(mb);
        QByteArray noise(4 * mb, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 2654435761u) >> 13);
        QTest::newRow("4 MB of noise") << noise;
    }

    void pathologicalFiles() {
        QFETCH(QByteArray, file);
        put(file);
        IniFile ini(path_);
        QCOMPARE(ini.readString("General", "Sound", kDefault), kDefault);
        ini.writeString("General", "Sound", "1");
        const QByteArray written = readFile(path_);
        QCOMPARE(written.first(file.size()), file);
        QCOMPARE(ini.readString("General", "Sound", kDefault), QStringLiteral("1"));
    }

    void hugeFileWithTheKeysAtTheEnd() {
        const QByteArray filler = "[Other]\r\n" + QByteArray(8 * 1024 * 1024, 'x') + "\r\n" +
                                  QByteArray("key=value\r\n").repeated(200000);
        const QByteArray general =
            "[General]\r\nSound=" + QByteArray(4 * 1024 * 1024, 'v') + "\r\nVoice=0\r\n";
        put(filler + general);
        IniFile ini(path_);
        QCOMPARE(ini.readString("General", "Sound", kDefault), QString(2047, u'v'));
        QCOMPARE(ini.readBool("General", "Voice", true), false);
        ini.writeInteger("General", "Difficulty", 3);
        ini.writeBool("General", "Voice", true);
        QCOMPARE(readFile(path_), filler + "[General]\r\nSound=" + QByteArray(4 * 1024 * 1024, 'v') +
                                      "\r\nVoice=1\r\nDifficulty=3\r\n");
    }

    // ---- refused writes ----

    void refusedWrite_data() {
        QTest::addColumn<QString>("setup");
        QTest::newRow("directory missing") << "missing directory";
        QTest::newRow("a directory in the file's place") << "directory";
        QTest::newRow("a FIFO in the file's place") << "fifo";
        QTest::newRow("directory refusing new files (procfs)") << "procfs";
        QTest::newRow("read-only directory and file") << "read-only directory";
        QTest::newRow("read-only file") << "read-only file";
        QTest::newRow("unreadable file") << "unreadable file";
    }

    void refusedWrite() {
        QFETCH(QString, setup);
        QString path = path_;
        const QByteArray before = bytes("[General]\r\nSound=0\r\n");
        if (setup == "missing directory") {
            path = dir_->filePath("missing/Pictile.ini");
        } else if (setup == "directory") {
            QVERIFY(QDir().mkdir(path));
        } else if (setup == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (setup == "procfs") {
            // procfs lets nobody, root included, create a file in its top directory.
            if (!QFileInfo(QStringLiteral("/proc/self")).exists())
                QSKIP("no /proc here");
            path = QStringLiteral("/proc/Pictile.ini");
        } else if (setup == "read-only directory") {
            // A writable file in it is written in place (savedInPlace); a read-only one is refused.
            put(before);
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
            QVERIFY(QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            if (canCreateIn(dir_->path()))
                QSKIP("this user (root) creates files in a read-only directory");
        } else {
            put(before);
            const auto permissions =
                setup == "read-only file" ? QFileDevice::ReadOwner : QFileDevice::WriteOwner;
            QVERIFY(QFile::setPermissions(path, permissions));
            if (access(QFile::encodeName(path).constData(), setup == "read-only file" ? W_OK : R_OK) == 0)
                QSKIP("this user (root) ignores file permissions");
        }
        const QStringList entriesBefore = entries(dir_->path());

        IniFile ini(path);
        QString message;
        try {
            ini.writeBool("General", "Sound", true);
        } catch (const IniWriteError& e) {
            message = QString::fromStdString(e.what());
        }
        QCOMPARE(message, "Unable to write to " + path);
        QCOMPARE(entries(dir_->path()), entriesBefore);
        QCOMPARE(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("Pictile.ini*")}), QStringList());
        if (setup.endsWith("file") || setup == "read-only directory") {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QCOMPARE(readFile(path), before);
        }
    }

    // A save that fails part-way: the old file stays whole and no temporary file remains. The limit on file
    // size stops the temporary file short of the new text: a large text in the write itself, a small one only
    // when the buffer it sits in is flushed on the way to the commit (where Qt 6.4's own commit would not
    // notice the failure and put the cut-short file in place).
    void failedSaveLeavesTheOldFileWhole_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("limit");
        const QByteArray large = "[General]\r\n; " + QByteArray(2 * 1024 * 1024, '-') + "\r\nSound=0\r\n";
        QTest::newRow("in a write") << large << 1024 * 1024;
        QTest::newRow("in the last flush") << QByteArray("[General]\r\nSound=0\r\n") << 16;
    }

    void failedSaveLeavesTheOldFileWhole() {
        QFETCH(QByteArray, before);
        QFETCH(int, limit);
        put(before);
        IniFile ini(path_);
        QString message;
        {
            // Nothing may print while the limit holds: output going to a file would be cut short too.
            FileSizeLimit fileSizeLimit{rlim_t(limit)};
            QVERIFY(fileSizeLimit.active());
            try {
                ini.writeBool("General", "Sound", true);
            } catch (const IniWriteError& e) {
                message = QString::fromStdString(e.what());
            }
        }
        QCOMPARE(message, "Unable to write to " + path_);
        QCOMPARE(readFile(path_), before);
        QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"});

        // Nothing was left half done: the next save goes through.
        ini.writeBool("General", "Sound", true);
        QCOMPARE(ini.readBool("General", "Sound", false), true);
    }

    // A save into the file itself (the folder takes no temporary file) that fails at any step leaves the
    // file as it was, byte for byte: the room for a longer text is taken before a byte of it goes in, and a
    // failure after the first write puts the old bytes back, down to an I/O error that only fsync reports.
    void failedInPlaceSaveLeavesTheFileAsItWas_data() {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("noFallocate");
        QTest::addColumn<bool>("longer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("sizeLimit"); // a real limit on file size at the old file's length
        const auto row = [](const char* name, Fault::Call call, int error, bool noFallocate, bool longer,
                            bool saved, bool sizeLimit = false) {
            QTest::addRow("%s, %s text", name, longer ? "longer" : "shorter")
                << int(call) << error << noFallocate << longer << saved << sizeLimit;
        };
        row("no room (ENOSPC)", Fault::Fallocate, ENOSPC, false, true, false);
        row("quota used up (EDQUOT)", Fault::Fallocate, EDQUOT, false, true, false);
        row("file size limit (EFBIG)", Fault::Fallocate, EFBIG, false, true, false);
        row("disk full part-way, no fallocate (ENOSPC)", Fault::Pwrite, ENOSPC, true, true, false);
        for (const bool longer : {true, false}) {
            row("I/O error part-way through the write", Fault::Pwrite, EIO, false, longer, false);
            row("fsync: I/O error", Fault::Fsync, EIO, false, longer, false);
            row("fsync: disk found full (ENOSPC)", Fault::Fsync, ENOSPC, false, longer, false);
        }
        row("cutting off the old tail: I/O error", Fault::Ftruncate, EIO, false, false, false);
        // What is no failure: a file system that cannot sync (nothing to sync), or has no fallocate while
        // there is room.
        row("fsync not supported (EINVAL)", Fault::Fsync, EINVAL, false, true, true);
        row("no fallocate, room enough", Fault::None, 0, true, true, true);
        // The room for the whole new text is asked for, not only for what it adds: under a limit at the
        // old length the kernel refuses it, and not a byte is written.
        row("file size limit at the old length, for real", Fault::None, 0, false, true, false, true);
        // A short write goes on where it stopped.
        for (const bool longer : {true, false})
            row("a short write, then the rest", Fault::ShortWrite, 0, false, longer, true);
    }

    void failedInPlaceSaveLeavesTheFileAsItWas() {
        QFETCH(int, call);
        QFETCH(int, error);
        QFETCH(bool, noFallocate);
        QFETCH(bool, longer);
        QFETCH(bool, saved);
        QFETCH(bool, sizeLimit);
        const QByteArray before = "[General]\r\nSound=0\r\n; the player's own notes\r\nVoice=1\r\n";
        const QByteArray text =
            longer ? "[General]\r\nSound=1\r\n; the player's own notes\r\nVoice=1\r\nDifficulty=12\r\n"
                   : QByteArray("[General]\r\nSound=1\r\n");
        put(before);
        const HeldFile held(QFile::encodeName(path_));
        fault = Fault{};
        fault.call = Fault::Call(call);
        fault.error = error;
        fault.noFallocate = noFallocate;
        RefusedSaveFile file(path_);
        bool result = false;
        if (sizeLimit) {
            // Nothing may print while the limit holds.
            FileSizeLimit fileSizeLimit{rlim_t(before.size())};
            QVERIFY(fileSizeLimit.active());
            result = saveText(file, text, faultyCalls);
        } else {
            result = saveText(file, text, faultyCalls);
        }
        QVERIFY(fault.fired || fault.call == Fault::None);
        QCOMPARE(result, saved);
        QCOMPARE(readFile(path_), saved ? text : before);
        QVERIFY(held.stillNamed());
        QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"});
        // Where the room could not be had, the file was never touched.
        if (sizeLimit || fault.call == Fault::Fallocate)
            QCOMPARE(fault.pwrites, 0);
    }

    // A file with a second name (a hard link, here or in another folder) stays one file: the save rewrites
    // it, and every name gives the new settings. Nothing else is made beside either name.
    void hardLinkedFileIsSavedInPlace_data() {
        QTest::addColumn<QString>("otherName"); // relative to the test's folder
        QTest::newRow("second name beside it") << "other.ini";
        QTest::newRow("second name in another folder") << "elsewhere/Pictile.ini";
    }

    void hardLinkedFileIsSavedInPlace() {
        QFETCH(QString, otherName);
        put("; mine\r\n[General]\r\nSound=0\r\n");
        const QString other = dir_->filePath(otherName);
        QVERIFY(QDir().mkpath(QFileInfo(other).path()));
        QCOMPARE(::link(QFile::encodeName(path_).constData(), QFile::encodeName(other).constData()), 0);
        const HeldFile held(QFile::encodeName(path_));
        const QStringList entriesBefore = entries(dir_->path());

        IniFile ini(path_);
        ini.writeBool("General", "Sound", true);
        ini.writeInteger("General", "Difficulty", 12);
        const QByteArray expected = "; mine\r\n[General]\r\nSound=1\r\nDifficulty=12\r\n";
        QCOMPARE(readFile(path_), expected);
        QCOMPARE(readFile(other), expected);
        QVERIFY(held.stillNamed());
        QCOMPARE(statOf(QFile::encodeName(path_)).st_nlink, nlink_t(2));
        QCOMPARE(entries(dir_->path()), entriesBefore);
        if (QFileInfo(other).path() != dir_->path())
            QCOMPARE(entries(QFileInfo(other).path()), QStringList{"Pictile.ini"});
    }

    // The same for a save through a temporary file: an I/O error that fsync reports keeps the temporary
    // file from replacing the old one, and it goes.
    void failedFsyncKeepsTheOldFile() {
        const QByteArray before = "[General]\r\nSound=0\r\n";
        put(before);
        fault = Fault{};
        fault.call = Fault::Fsync;
        fault.error = EIO;
        QSaveFile file(path_);
        QCOMPARE(saveText(file, "[General]\r\nSound=1\r\nVoice=0\r\n", faultyCalls), false);
        QVERIFY(fault.fired);
        QCOMPARE(readFile(path_), before);
        QCOMPARE(entries(dir_->path()), QStringList{"Pictile.ini"});
    }

    // A disk that is full for real, on a small file system of its own: no block left, and no inode either
    // for the rows where the folder can take no temporary file, so that the save goes into the file itself.
    // The file ends where a new block would have to begin, so a longer text needs room that is not there;
    // a shorter one fits in the file's own blocks and is saved in place. Whatever is refused leaves the file
    // as it was and no temporary file, and the next save, once there is room, goes through.
    void fullDiskLeavesTheFileAsItWas_data() {
        QTest::addColumn<bool>("noInode");
        QTest::addColumn<bool>("longer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("through a temporary file, longer text") << false << true << false;
        QTest::newRow("through a temporary file, shorter text") << false << false << false;
        QTest::newRow("in place (no inode), longer text") << true << true << false;
        QTest::newRow("in place (no inode), shorter text") << true << false << true;
    }

    void fullDiskLeavesTheFileAsItWas() {
        QFETCH(bool, noInode);
        QFETCH(bool, longer);
        QFETCH(bool, saved);
        const QString folder = dir_->filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkdir(folder));
        const SmallFileSystem disk(folder, "size=64k,nr_inodes=16,mode=0700");
        if (!disk.mounted())
            QSKIP(qPrintable("cannot mount a small tmpfs here (" + disk.error() +
                             "; needs root with CAP_SYS_ADMIN): the in-process faults stand in for it"));
        const QString path = folder + QStringLiteral("/Pictile.ini");
        // 4090 bytes: the last of its block. The new key makes it longer than that, the value 1 shorter.
        const QByteArray before = "[General]\r\n; " + QByteArray(4064, 'x') + "\r\nSound=000\r\n";
        QCOMPARE(before.size(), 4090);
        QVERIFY(writeFile(path, before));

        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QStringList inodeEaters;
        if (noInode) {
            for (int i = 0;; ++i) {
                const QByteArray name = QFile::encodeName(folder) + "/inode" + QByteArray::number(i);
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0) {
                    QCOMPARE(errno, ENOSPC);
                    break;
                }
                ::close(fd);
                inodeEaters << QFile::decodeName(name);
            }
        }
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        QVERIFY(filler.size() > 0);
        const QStringList entriesBefore = entries(folder);

        IniFile ini(path);
        QString message;
        try {
            if (longer)
                ini.writeInteger("General", "Difficulty", 12);
            else
                ini.writeBool("General", "Sound", true);
        } catch (const IniWriteError& e) {
            message = QString::fromStdString(e.what());
        }
        QCOMPARE(message, saved ? QString() : "Unable to write to " + path);
        QByteArray expected = before;
        if (saved)
            expected.replace("Sound=000", "Sound=1");
        QCOMPARE(readFile(path), expected);
        QCOMPARE(entries(folder), entriesBefore);

        filler.close();
        QVERIFY(filler.remove());
        for (const QString& name : inodeEaters)
            QVERIFY(QFile::remove(name));
        ini.writeInteger("General", "Difficulty", 12);
        QCOMPARE(ini.readInteger("General", "Difficulty", 3), 12);
        QCOMPARE(ini.readBool("General", "Sound", false), saved);
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
