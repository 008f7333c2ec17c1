#pragma once
// The game's sound output: plays one of the clips compiled in as Qt resources, at most one at a time.

#include <QObject>
#include <QString>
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
