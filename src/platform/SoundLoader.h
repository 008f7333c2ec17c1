#pragma once
// The sound player, brought in only once the game needs it: the audio stack it stands on (Qt Multimedia
// with PulseAudio and everything they pull in) is a module of its own beside the program, loaded in the
// background after the window is up, so that starting the program does not wait for it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

class QLibrary;

namespace pictile::platform {

// The name of the module's one entry point: it makes a sound player (a QObject with an invokable
// play(QString) and the player's started and finished signals) and hands it over.
inline constexpr char kSoundModuleEntry[] = "pictileCreateSoundPlayer";
// The module's file name, as the build writes it beside the program and the install rules put it there.
inline constexpr char kSoundModuleFileName[] = "pictile-sound.so";

// Loads the sound module on a thread of its own and plays through it. A request that comes while it loads
// waits for it and is played as soon as it is in, in order; once it is known that no module can be loaded
// (none of the files, an unloadable file, no entry point), every request is silence, as without an audio
// device. Create and use it on one thread, the one that has the event loop.
class SoundLoader : public QObject {
    Q_OBJECT
public:
    // moduleFiles: where to look, in order; the first file that loads is taken.
    explicit SoundLoader(QStringList moduleFiles, QObject* parent = nullptr);
    // Waits for a load still going on (the module's own start, a few milliseconds), then ends the player.
    ~SoundLoader() override;

    // Starts loading the module unless it is loading or done. Returns at once.
    void load();
    // Plays the clip named as SoundPlayer::play does; starts loading first if nobody asked yet.
    void play(const QString& resourceName);

    enum class State { Idle, Loading, Ready, Unavailable };
    State state() const { return state_; }
    // The module's player once it is Ready, for tests that follow its signals; null before and without one.
    QObject* player() const { return player_.get(); }

signals:
    // Loading has ended: with a player (Ready) or without (Unavailable).
    void loadEnded();

private:
    using Create = QObject* (*)();
    void finishLoad(Create create);

    QStringList moduleFiles_;
    State state_ = State::Idle;
    std::thread loading_;
    std::unique_ptr<QLibrary> library_; // kept, never unloaded: the audio stack does not survive leaving
    std::unique_ptr<QObject> player_;
    QStringList pending_; // requests made while it loads, oldest first
};

} // namespace pictile::platform
