#include "platform/WindowMemory.h"

#include <QBackingStore>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pictile::platform;

namespace {

constexpr qint64 mib = 1024 * 1024;

// The address space the process takes now, in bytes.
qint64 addressSpaceUsed() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long long pages = -1;
    const int read = std::fscanf(statm, "%lld", &pages);
    std::fclose(statm);
    return read == 1 ? pages * sysconf(_SC_PAGESIZE) : -1;
}

// Runs `check` in a child process whose address space may grow by `room` bytes at most; its answer comes
// back as the child's exit status. The limit never touches this process.
bool underLimit(qint64 room, const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        const qint64 used = addressSpaceUsed();
        const rlimit limit{rlim_t(used + room), rlim_t(used + room)};
        if (used < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        qFatal("the child process that checks under a limit failed");
    return WEXITSTATUS(status) == 0;
}

} // namespace

class TestWindowMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Four bytes a device pixel: the window's own pixels, scaled on a screen of a whole scale factor (run at
    // 2 and 3 too). The count is the one Qt's own backing store holds for a window shown at the size.
    void backingStoreBytesOfASize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("bytes"); // unscaled
        QTest::newRow("built-in picture's window") << QSize(400, 338) << qint64(400 * 338 * 4);
        QTest::newRow("wide") << QSize(1900, 57) << qint64(1900 * 57 * 4);
        QTest::newRow("empty") << QSize(0, 338) << qint64(0);
        // Past what 32 bits count, and not shown: a window of the largest picture.
        QTest::newRow("largest picture") << QSize(32767, 32805) << qint64(32767) * 32805 * 4;
    }
    void backingStoreBytesOfASize() {
        QFETCH(QSize, size);
        QFETCH(qint64, bytes);
        const int factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                               ? qEnvironmentVariableIntValue("QT_SCALE_FACTOR")
                               : 1;
        QWidget window;
        QCOMPARE(window.devicePixelRatioF(), qreal(factor));
        QCOMPARE(backingStoreBytes(window, size), bytes * factor * factor);
        if (size.isEmpty() || bytes > 64 * mib)
            return;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.backingStore()->size(), size);
        QPaintDevice* const device = window.backingStore()->paintDevice();
        QCOMPARE(device->devType(), int(QInternal::Image));
        QCOMPARE(static_cast<QImage*>(device)->sizeInBytes(), backingStoreBytes(window, size));
    }

    // The address space itself answers: room for what the limit leaves, none for more; nothing stays taken.
    void addressSpaceAsTheLimitLeavesIt() {
        QVERIFY(addressSpaceFor(0));
        QVERIFY(addressSpaceFor(256 * mib));
        QVERIFY(underLimit(64 * mib, [] { return addressSpaceFor(16 * mib); }));
        QVERIFY(!underLimit(64 * mib, [] { return addressSpaceFor(256 * mib); }));
        // Each answer gives its mapping back: the same room answers again and again.
        QVERIFY(underLimit(64 * mib, [] {
            for (int i = 0; i < 8; ++i)
                if (!addressSpaceFor(48 * mib))
                    return false;
            return true;
        }));
        QVERIFY(!addressSpaceFor(std::numeric_limits<qint64>::max()));
    }

    // A window asks for what its backing store grows by: the memory it holds already is let go first.
    void windowAsksForItsGrowth() {
        QWidget window;
        window.resize(2000, 2000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.backingStore()->size(), QSize(2000, 2000));
        // 16 MB held; 56 MB of room. The same size, or one smaller, needs nothing more; one of 64 MB, which
        // grows by 48 MB, fits; one that grows by 128 MB does not.
        QVERIFY(underLimit(56 * mib, [&] { return windowMemoryAvailable(window, QSize(2000, 2000)); }));
        QVERIFY(underLimit(56 * mib, [&] { return windowMemoryAvailable(window, QSize(500, 500)); }));
        QVERIFY(underLimit(56 * mib, [&] { return windowMemoryAvailable(window, QSize(4000, 4000)); }));
        QVERIFY(!underLimit(56 * mib, [&] { return windowMemoryAvailable(window, QSize(6000, 6000)); }));
        // A window not yet shown holds nothing: 81 MB do not fit, 49 MB do.
        QWidget hidden;
        QVERIFY(!underLimit(56 * mib, [&] { return windowMemoryAvailable(hidden, QSize(4500, 4500)); }));
        QVERIFY(underLimit(56 * mib, [&] { return windowMemoryAvailable(hidden, QSize(3500, 3500)); }));
    }

    // Several windows drawn at once need room for all their growths together, each less what it holds.
    void windowsAskTogether() {
        QWidget shown;
        shown.resize(2000, 2000);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QTRY_COMPARE(shown.backingStore()->size(), QSize(2000, 2000));
        QWidget hidden;
        // 48 MB of growth for the one shown (64 MB less its 16), 36 MB for the other: each fits 56 MB of
        // room, both together do not; a window's size that needs nothing more adds nothing.
        const QList<WindowSize> both{{&shown, QSize(4000, 4000)}, {&hidden, QSize(3000, 3000)}};
        QVERIFY(underLimit(56 * mib, [&] { return windowMemoryAvailable(both.mid(0, 1)); }));
        QVERIFY(underLimit(56 * mib, [&] { return windowMemoryAvailable(both.mid(1, 1)); }));
        QVERIFY(!underLimit(56 * mib, [&] { return windowMemoryAvailable(both); }));
        QVERIFY(underLimit(56 * mib, [&] {
            return windowMemoryAvailable({{&shown, QSize(1000, 1000)}, {&hidden, QSize(3000, 3000)}});
        }));
        QVERIFY(windowMemoryAvailable(QList<WindowSize>{}));
    }
};

QTEST_MAIN(TestWindowMemory)
#include "tst_windowmemory.moc"
