// The sound player as the program gets it: loaded from its module on a thread of its own. Requests made
// while it loads are played once it is in, in order, the first one included; no module, a file that is no
// library and a library without the player's entry give silence and a game that goes on. Runs with or
// without an audio device (ctest runs it both ways).

#include "platform/SoundLoader.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using pictile::platform::SoundLoader;

namespace {

const QString click = QStringLiteral("ID_WAVECHOICE");
const QString cheer = QStringLiteral("ID_WAVEYATTA");
const QString module = QStringLiteral(PICTILE_SOUND_MODULE);

// Far less than a clip lasts, far more than posting a request takes.
constexpr qint64 kAtOnceMs = 100;

// Asked only after a loader has run, so that the module's player is the first to reach the device, as in
// the game.
bool hasAudioDevice() {
    return !QMediaDevices::defaultAudioOutput().isNull();
}

} // namespace

// The module's player's account of what it did, one line per event. It follows the player from the
// moment the load ends: the requests made while it loaded are handed to the player just before that, and
// what the player reports comes later, from its audio thread.
class Log : public QObject {
    Q_OBJECT
public:
    explicit Log(SoundLoader& loader) {
        connect(&loader, &SoundLoader::loadEnded, this, [this, &loader] {
            if (QObject* player = loader.player()) {
                connect(player, SIGNAL(started(QString)), this, SLOT(onStarted(QString)));
                connect(player, SIGNAL(finished(QString, bool)), this, SLOT(onFinished(QString, bool)));
            }
        });
    }
    QStringList lines;

private slots:
    void onStarted(const QString& name) { lines << "started " + name; }
    void onFinished(const QString& name, bool complete) { lines << (complete ? "complete " : "cut ") + name; }
};

class TestSoundLoader : public QObject {
    Q_OBJECT
private slots:
    void requestsWhileLoadingPlay_data();
    void requestsWhileLoadingPlay();
    void withoutModuleSilent_data();
    void withoutModuleSilent();
    void destroyedWhileLoading();
};

void TestSoundLoader::requestsWhileLoadingPlay_data() {
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("withDevice");
    QTest::newRow("the first click") << QStringList{click}
                                     << QStringList{"started " + click, "complete " + click};
    QTest::newRow("click, then cheer")
        << QStringList{click, cheer}
        << QStringList{"started " + click, "cut " + click, "started " + cheer, "complete " + cheer};
}

// The first sound of the game asks for the player before it is there: the request starts the load (no
// call to load() first, as when the window never painted) and the clip plays whole once it is in.
void TestSoundLoader::requestsWhileLoadingPlay() {
    QFETCH(QStringList, requests);
    QFETCH(QStringList, withDevice);
    SoundLoader loader({module});
    Log log(loader);
    QSignalSpy ended(&loader, &SoundLoader::loadEnded);
    QElapsedTimer clock;
    clock.start();
    for (const QString& name : requests)
        loader.play(name);
    QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(loader.state(), SoundLoader::State::Loading);
    QVERIFY(ended.wait(10000));
    QCOMPARE(loader.state(), SoundLoader::State::Ready);
    QVERIFY(loader.player());
    if (hasAudioDevice()) {
        QTRY_COMPARE_WITH_TIMEOUT(log.lines, withDevice, 5000);
        QTest::qWait(100); // nothing more comes
        QCOMPARE(log.lines, withDevice);
    } else {
        QTest::qWait(500);
        QCOMPARE(log.lines, QStringList());
    }
    // Once it is in, a request goes straight to the player.
    clock.restart();
    loader.play(click);
    QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
    if (hasAudioDevice())
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.value(withDevice.size()), "started " + click, 5000);
}

void TestSoundLoader::withoutModuleSilent_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("ready");
    const QString nowhere = QStringLiteral("/nonexistent/pictile-sound.so");
    // A library that loads but is not ours: one the process has anyway.
    const QString other = QStringLiteral("libm.so.6");
    QTest::newRow("no file") << QStringList{nowhere} << false;
    QTest::newRow("no place to look") << QStringList{} << false;
    QTest::newRow("not a library") << QStringList{QStringLiteral("NOT_A_LIBRARY")} << false;
    QTest::newRow("a library without the entry") << QStringList{other} << false;
    QTest::newRow("the module in the last place")
        << QStringList{nowhere, QStringLiteral("NOT_A_LIBRARY"), other, module} << true;
}

// Where no module can be loaded every request is silence, returns at once and leaves the loader usable;
// the places are tried in order until one holds the module.
void TestSoundLoader::withoutModuleSilent() {
    QFETCH(QStringList, files);
    QFETCH(bool, ready);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (QString& file : files) {
        if (file == QLatin1String("NOT_A_LIBRARY")) {
            file = dir.filePath(QStringLiteral("pictile-sound.so"));
            QFile junk(file);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a library\n");
        }
    }
    SoundLoader loader(files);
    QSignalSpy ended(&loader, &SoundLoader::loadEnded);
    loader.load();
    loader.play(click);
    QVERIFY(ended.wait(10000));
    QCOMPARE(loader.state(), ready ? SoundLoader::State::Ready : SoundLoader::State::Unavailable);
    QCOMPARE(loader.player() != nullptr, ready);
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        loader.play(i % 2 ? cheer : click);
        QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
    }
    loader.load(); // asked again: nothing new
    QTest::qWait(50);
    QCOMPARE(ended.size(), 1);
}

// Closing the game while the module still loads waits for the load's thread, and no answer arrives late.
void TestSoundLoader::destroyedWhileLoading() {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i) {
        SoundLoader loader({module});
        loader.play(cheer);
    }
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(50); // any answer posted by a load would come now, to a loader that is gone
}

QTEST_GUILESS_MAIN(TestSoundLoader)
#include "tst_soundloader.moc"
