// The sound player: requests return at once, a request replaces the clip still playing, and missing or
// unreadable clips and machines without sound give silence. Runs with or without an audio device (ctest runs
// it both ways); what the device actually sounded is checked by recording it, not here.

#include "platform/SoundPlayer.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>

using pictile::platform::SoundPlayer;

namespace {

const QString click = QStringLiteral("ID_WAVECHOICE");
const QString cheer = QStringLiteral("ID_WAVEYATTA");

// Far less than either clip lasts, far more than posting a request takes.
constexpr qint64 kAtOnceMs = 100;

// Asked after a player has run where the order matters, so that the player's own thread is the first to
// reach the device, as in the game.
bool hasAudioDevice() {
    return !QMediaDevices::defaultAudioOutput().isNull();
}

// The player's account of what it did, as one line per event.
class Log {
public:
    explicit Log(SoundPlayer& player) {
        QObject::connect(&player, &SoundPlayer::started, &context_,
                         [this](const QString& name) { lines_ << "started " + name; });
        QObject::connect(&player, &SoundPlayer::finished, &context_,
                         [this](const QString& name, bool complete) {
                             lines_ << (complete ? "complete " : "cut ") + name;
                         });
    }
    const QStringList& lines() const { return lines_; }

private:
    QObject context_;
    QStringList lines_;
};

} // namespace

class TestSoundPlayer : public QObject {
    Q_OBJECT
private slots:
    void requestReturnsAtOnce_data();
    void requestReturnsAtOnce();
    void requestsReplaceEachOther_data();
    void requestsReplaceEachOther();
    void clipCompletesNoSoonerThanItLasts_data();
    void clipCompletesNoSoonerThanItLasts();
    void destroyingThePlayerCutsTheClip();
};

void TestSoundPlayer::requestReturnsAtOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("click") << click;
    QTest::newRow("cheer") << cheer;
    QTest::newRow("missing") << QStringLiteral("ID_NOSUCHCLIP");
    QTest::newRow("not a clip") << QStringLiteral("NOT_A_WAVE");
    QTest::newRow("empty name") << QString();
}

// The first request of a fresh player (nothing read, no device opened yet) and a repeat.
void TestSoundPlayer::requestReturnsAtOnce() {
    QFETCH(QString, name);
    SoundPlayer player;
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer clock;
        clock.start();
        player.play(name);
        QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(50);
    }
}

void TestSoundPlayer::requestsReplaceEachOther_data() {
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("withDevice");

    QTest::newRow("cheer replaces click")
        << QStringList{click, cheer}
        << QStringList{"started " + click, "cut " + click, "started " + cheer, "complete " + cheer};
    QTest::newRow("click replaces cheer")
        << QStringList{cheer, click}
        << QStringList{"started " + cheer, "cut " + cheer, "started " + click, "complete " + click};
    QTest::newRow("click restarts click")
        << QStringList{click, click}
        << QStringList{"started " + click, "cut " + click, "started " + click, "complete " + click};
    QTest::newRow("missing clip silences the click")
        << QStringList{click, "ID_NOSUCHCLIP"} << QStringList{"started " + click, "cut " + click};
    QTest::newRow("unreadable clip silences the click")
        << QStringList{click, "NOT_A_WAVE"} << QStringList{"started " + click, "cut " + click};
    QTest::newRow("click after a missing clip")
        << QStringList{"ID_NOSUCHCLIP", click} << QStringList{"started " + click, "complete " + click};
}

// Requests in quick succession, as on the completing swap: only the last one plays on.
void TestSoundPlayer::requestsReplaceEachOther() {
    QFETCH(QStringList, requests);
    QFETCH(QStringList, withDevice);
    SoundPlayer player;
    Log log(player);
    for (const QString& name : requests)
        player.play(name);
    if (hasAudioDevice()) {
        QTRY_COMPARE_WITH_TIMEOUT(log.lines(), withDevice, 5000);
        QTest::qWait(100); // nothing more comes
        QCOMPARE(log.lines(), withDevice);
    } else {
        QTest::qWait(500);
        QCOMPARE(log.lines(), QStringList());
    }
}

void TestSoundPlayer::clipCompletesNoSoonerThanItLasts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lastsMs");
    QTest::newRow("click") << click << 2170 * 1000 / 11025;
    QTest::newRow("cheer") << cheer << 22052 * 1000 / 22050;
}

// The player calls a clip complete only once the device has taken all of it: a clip that went silent early
// (a sink stopped as soon as it had read the last byte) would be reported complete too soon.
void TestSoundPlayer::clipCompletesNoSoonerThanItLasts() {
    QFETCH(QString, name);
    QFETCH(int, lastsMs);
    if (!hasAudioDevice())
        QSKIP("no audio device");
    SoundPlayer player;
    QSignalSpy started(&player, &SoundPlayer::started);
    QSignalSpy finished(&player, &SoundPlayer::finished);
    player.play(name);
    QVERIFY(started.wait(3000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(finished.wait(lastsMs + 5000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY2(clock.elapsed() >= lastsMs, qPrintable(QString::number(clock.elapsed())));
}

// Closing the game with the cheer still playing neither waits for it nor leaves the audio thread behind.
void TestSoundPlayer::destroyingThePlayerCutsTheClip() {
    QElapsedTimer clock;
    {
        SoundPlayer player;
        QSignalSpy started(&player, &SoundPlayer::started);
        player.play(cheer);
        if (hasAudioDevice())
            QVERIFY(started.wait(3000));
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"
