#include "platform/SoundPlayer.h"

#include "platform/WaveReader.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QMediaDevices>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

namespace pictile::platform {

namespace {

// A clip as the sink gets it: its samples and then a stretch of silence. A pull-mode sink turns idle as soon
// as it has read the last byte, while the stream's and the server's buffers still hold the end of the clip,
// and stopping a sink drops what they hold: on Qt 6.4 with PulseAudio the last 160-180 ms, measured on a
// null sink's monitor. With the silence behind it, what they hold at that moment is silence, so the clip has
// sounded to its last sample and the sink can be stopped at once.
struct PlayableClip {
    QAudioFormat format;
    QByteArray pcm;
};

// Well past those 160-180 ms; all it costs is a stream that stays open that much longer, in silence.
constexpr int kTailMs = 500;

std::shared_ptr<const PlayableClip> load(const QString& resourceName) {
    QFile file(QStringLiteral(":/") + resourceName);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    std::optional<WaveClip> wave = parseWave(file.readAll());
    if (!wave || wave->samples.isEmpty())
        return nullptr;
    const QAudioFormat& format = wave->format;
    const char silence = format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
    const qsizetype tailBytes = qsizetype(format.sampleRate()) * kTailMs / 1000 * format.bytesPerFrame();
    auto clip = std::make_shared<PlayableClip>();
    clip->format = format;
    clip->pcm = wave->samples + QByteArray(tailBytes, silence);
    return clip;
}

} // namespace

// The audio thread's half of the player: it owns the one sink that may be playing.
class SoundOutput : public QObject {
    Q_OBJECT
public:
    void start(const QString& name) {
        if (closing_.loadAcquire())
            return;     // queued before the player went: nobody is left to hear it
        release(false); // every request silences the clip before it, even one whose own clip is missing
        const std::shared_ptr<const PlayableClip> clip = clipNamed(name);
        if (!clip)
            return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        auto* sink = new QAudioSink(device, clip->format, this);
        auto* buffer = new QBuffer(sink); // goes with its sink, which reads it until it stops
        buffer->setData(clip->pcm);
        buffer->open(QIODevice::ReadOnly);
        sink->start(buffer);
        if (sink->state() == QAudio::StoppedState) { // the device refused the stream
            retire(sink);
            return;
        }
        sink_ = sink;
        name_ = name;
        connect(sink, &QAudioSink::stateChanged, this, [this, buffer](QAudio::State state) {
            // An underrun also turns the sink idle, with data still to come: only the end counts.
            if (state == QAudio::IdleState && buffer->atEnd())
                release(true);
            else if (state == QAudio::StoppedState) // the device went away
                release(false);
        });
        emit started(name);
    }

    void prepare(const QStringList& names) {
        if (closing_.loadAcquire())
            return;
        for (const QString& name : names)
            clipNamed(name);
        QMediaDevices::defaultAudioOutput();
    }

    // Set from the player's thread as it goes, before it asks for shutDown: requests still queued behind it
    // are dropped instead of each opening a stream that shutDown would close again.
    void close() { closing_.storeRelease(true); }

    // Frees every sink, the playing one and those stopped but not yet deleted, on this thread while its
    // event loop still runs. None may be left for the thread's end: the deferred deletions that a thread
    // runs as it finishes would destroy them with the thread's event loop gone and the sound server's
    // callbacks still on their way to them, which crashed the process at exit now and then.
    void shutDown() {
        if (sink_) {
            QAudioSink* sink = std::exchange(sink_, nullptr);
            sink->disconnect(this);
            sink->stop();
            retired_.append(sink);
        }
        // A destructor that runs the event loop may let a retirement's queued deleteRetired in: it finds
        // the list taken and does nothing.
        deleteRetired();
    }

signals:
    void started(const QString& resourceName);
    void finished(const QString& resourceName, bool complete);

private:
    void release(bool complete) {
        if (!sink_)
            return;
        QAudioSink* sink = std::exchange(sink_, nullptr);
        sink->disconnect(this); // stop() reports StoppedState, which is ours already
        sink->stop();
        retire(sink);
        emit finished(name_, complete);
    }

    // Not deleted at once: a sink's destructor runs this thread's event loop, which could deliver the next
    // request into the middle of this one. Nor by deleteLater, which would leave sinks still waiting at the
    // thread's end to be destroyed there (see shutDown): they are ours to delete, from the event loop's top
    // or in shutDown.
    void retire(QAudioSink* sink) {
        retired_.append(sink);
        if (retired_.size() == 1)
            QMetaObject::invokeMethod(this, &SoundOutput::deleteRetired, Qt::QueuedConnection);
    }

    void deleteRetired() {
        // Taken out first: a destructor that runs the event loop may retire or delete more meanwhile.
        const QList<QPointer<QAudioSink>> sinks = std::exchange(retired_, {});
        for (const QPointer<QAudioSink>& sink : sinks)
            delete sink.data();
    }

    std::shared_ptr<const PlayableClip> clipNamed(const QString& name) {
        auto found = clips_.constFind(name);
        if (found == clips_.constEnd())
            found = clips_.insert(name, load(name));
        return *found;
    }

    QHash<QString, std::shared_ptr<const PlayableClip>> clips_; // each resource read once; null if unusable
    QAudioSink* sink_ = nullptr;                                // the sink that is playing, if any
    QList<QPointer<QAudioSink>> retired_;                       // stopped, still to be deleted
    QString name_;
    QAtomicInteger<bool> closing_ = false;
};

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent), output_(new SoundOutput) {
    audioThread_.setObjectName(QStringLiteral("pictile-sound"));
    output_->moveToThread(&audioThread_);
    connect(&audioThread_, &QThread::finished, output_, &QObject::deleteLater);
    connect(output_, &SoundOutput::started, this, &SoundPlayer::started);
    connect(output_, &SoundOutput::finished, this, &SoundPlayer::finished);
    audioThread_.start();
}

SoundPlayer::~SoundPlayer() {
    // Requests still queued come to nothing; then the sinks go on their own thread, before the thread ends.
    output_->close();
    QMetaObject::invokeMethod(output_, &SoundOutput::shutDown, Qt::BlockingQueuedConnection);
    audioThread_.quit();
    audioThread_.wait();
}

void SoundPlayer::prepare(const QStringList& resourceNames) {
    QMetaObject::invokeMethod(
        output_, [output = output_, resourceNames] { output->prepare(resourceNames); }, Qt::QueuedConnection);
}

void SoundPlayer::play(const QString& resourceName) {
    // Even reading the resource waits for the audio thread: the caller only posts the request.
    QMetaObject::invokeMethod(
        output_, [output = output_, resourceName] { output->start(resourceName); }, Qt::QueuedConnection);
}

} // namespace pictile::platform

#include "SoundPlayer.moc"
