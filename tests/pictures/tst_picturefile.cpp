#include "pictures/PictureFile.h"
#include "pictures/PictureLimits.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A picture file opened and read on its own, with no decoder behind it: what is refused at the open, and
// every change the reads or the last look catch.

using pictile::Error;
using pictile::InvalidGraphic;
using pictile::pictures::PictureFile;

namespace {

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).count());
}

// What opening the file gives: "ok SIZE", or the error's class and text.
QString opened(const QByteArray& path) {
    try {
        const PictureFile file(path);
        return QStringLiteral("ok %1").arg(file.size());
    } catch (const InvalidGraphic& e) {
        return QStringLiteral("invalid: ") + QString::fromUtf8(e.what());
    } catch (const Error& e) {
        return QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

class TestPictureFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Only a regular file no larger than the largest picture's opens; the descriptor is closed whatever the
    // outcome. `expected` has %1 for the path.
    void opens_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a file") << "file"
                                << "ok 1000";
        QTest::newRow("an empty file") << "empty"
                                       << "ok 0";
        QTest::newRow("the largest picture file")
            << "largest" << QStringLiteral("ok %1").arg(pictile::pictures::kMaxPictureFileBytes);
        QTest::newRow("a byte larger") << "larger"
                                       << "invalid: File \"%1\" is too large for a picture";
        QTest::newRow("missing") << "missing"
                                 << "error: Cannot open file \"%1\". No such file or directory";
        QTest::newRow("a folder") << "folder"
                                  << "error: Cannot open file \"%1\". It is not a regular file.";
        QTest::newRow("a named pipe") << "fifo"
                                      << "error: Cannot open file \"%1\". It is not a regular file.";
        QTest::newRow("a link to /dev/zero") << "zero"
                                             << "error: Cannot open file \"%1\". It is not a regular file.";
    }
    void opens() {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        const QString path = dir_.filePath(what);
        if (what == QLatin1String("file")) {
            QVERIFY(!write(what, pattern(1000)).isEmpty());
        } else if (what == QLatin1String("empty")) {
            QVERIFY(!write(what, {}).isEmpty());
        } else if (what == QLatin1String("largest") || what == QLatin1String("larger")) {
            // Sparse: the size is the file system's, no byte is written or read.
            QVERIFY(!write(what, {}).isEmpty());
            QVERIFY(QFile::resize(path, pictile::pictures::kMaxPictureFileBytes +
                                            (what == QLatin1String("larger"))));
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (what == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (what == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
        const int before = openDescriptors();
        QCOMPARE(opened(QFile::encodeName(path)),
                 expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
        QCOMPARE(openDescriptors(), before);
    }

    // The file is changed after the first read: grown, cut, or rewritten in place with its modification time
    // put back (only the change time tells). Read whole, or in pieces as a decoder reads it and then looked
    // at once more; either way the change is caught, and a file left alone reads back as it was written.
    void reads_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("whole");
        for (const bool whole : {true, false})
            for (const char* change : {"none", "grown", "cut", "rewritten"})
                QTest::addRow("%s, %s", change, whole ? "whole" : "in pieces")
                    << QString::fromLatin1(change) << whole;
    }
    void reads() {
        QFETCH(QString, change);
        QFETCH(bool, whole);
        const QByteArray content = pattern(10000);
        const QString path = write(QStringLiteral("read.bmp"), content);
        QVERIFY(!path.isEmpty());
        // The rewrite must stamp a later change time than the file bears.
        QThread::msleep(30);
        const QByteArray name = QFile::encodeName(path);
        int reads = 0;
        std::vector<std::pair<qint64, qint64>> heard;
        const auto afterRead = [&](qint64 offset, qint64 length) {
            heard.emplace_back(offset, length);
            if (++reads != 1 || change == QLatin1String("none"))
                return;
            if (change == QLatin1String("cut")) {
                QVERIFY(::truncate(name.constData(), 5000) == 0);
                return;
            }
            struct stat before {};
            QVERIFY(::stat(name.constData(), &before) == 0);
            const int fd = ::open(name.constData(),
                                  O_WRONLY | O_CLOEXEC | (change == QLatin1String("grown") ? O_APPEND : 0));
            QVERIFY(fd >= 0);
            const QByteArray other = pattern(10000).toUpper();
            QVERIFY(::write(fd, other.constData(), 100) == 100);
            if (change == QLatin1String("rewritten")) {
                const timespec times[2] = {before.st_atim, before.st_mtim};
                QVERIFY(::futimens(fd, times) == 0);
            }
            ::close(fd);
        };
        QString outcome;
        QByteArray got;
        try {
            const PictureFile file(name, afterRead);
            QCOMPARE(file.size(), content.size());
            if (whole) {
                const pictile::pictures::WholeFile bytes = file.readWhole();
                got = QByteArray(bytes.bytes.get(), qsizetype(bytes.size));
            } else {
                got.resize(content.size());
                for (qint64 at = 0; at < content.size(); at += 4000)
                    file.read(at, got.data() + at, std::min<qint64>(4000, content.size() - at));
                file.checkUnchanged();
            }
            outcome = QStringLiteral("ok");
        } catch (const Error& e) {
            outcome = QString::fromUtf8(e.what());
        }
        if (change == QLatin1String("none")) {
            QCOMPARE(outcome, QStringLiteral("ok"));
            QCOMPARE(got, content);
            // Every read is heard, the one that finds the end included.
            QCOMPARE(heard.front(), std::make_pair(qint64(0), whole ? qint64(10000) : qint64(4000)));
            if (whole)
                QCOMPARE(heard.back(), std::make_pair(qint64(10000), qint64(0)));
        } else {
            QCOMPARE(outcome,
                     QStringLiteral("Cannot read file \"%1\". It changed while it was read.").arg(path));
        }
    }

    // A look at the header reads what is there, whatever the size at the open; read() holds the file to
    // that size.
    void peekDoesNotJudge() {
        const QString path = write(QStringLiteral("peek.jpg"), pattern(100));
        const PictureFile file(QFile::encodeName(path));
        QFile grown(path);
        QVERIFY(grown.open(QIODevice::Append));
        QCOMPARE(grown.write(pattern(50)), qint64(50));
        grown.close();
        char into[200];
        QCOMPARE(file.peek(0, into, 200), qint64(150));
        QCOMPARE(file.peek(140, into, 20), qint64(10));
        QCOMPARE(file.read(0, into, 100), qint64(100));
        QVERIFY_THROWS_EXCEPTION(Error, file.read(0, into, 200));
        QVERIFY_THROWS_EXCEPTION(Error, file.checkUnchanged());
    }
};

QTEST_GUILESS_MAIN(TestPictureFile)
#include "tst_picturefile.moc"
