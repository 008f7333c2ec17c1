#pragma once
// The game's sound output: plays one of the clips compiled in as Qt resources, at most one at a time.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

namespace pictile::platform {

class SoundOutput;

// One player for the process. A request stops the clip still playing and starts the named one; it returns
// at once, since opening the device and feeding it happen on the player's own audio thread. Each clip
// sounds to its last sample unless a later request cuts it off. A missing or unreadable clip, or a machine
// without an audio device, gives silence and no message. Create and use it on one thread.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Plays the resource ":/" + resourceName (e.g. "ID_WAVECHOICE"). Each resource is read and parsed once.
    Q_INVOKABLE void play(const QString& resourceName);
    // Gets ready on the audio thread for the first request: reads and parses the named clips and reaches
    // the audio device (on PulseAudio, the connection to the server), so that the first clip asked for
    // starts as soon as a later one would. Returns at once; a request made meanwhile waits for it.
    void prepare(const QStringList& resourceNames);

signals:
    // The audio thread's account of what it did, for tests and diagnostics; the game needs neither.
    // A clip was handed to the audio device.
    void started(const QString& resourceName);
    // A started clip left the device: played to its last sample (complete), or cut off by a later request
    // or by a device error.
    void finished(const QString& resourceName, bool complete);

private:
    QThread audioThread_;
    SoundOutput* output_; // lives on audioThread_, which deletes it when it ends
};

} // namespace pictile::platform
