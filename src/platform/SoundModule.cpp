// The sound module: the player with Qt Multimedia under it, built as a library of its own that the program
// loads when it first needs sound (see SoundLoader).

#include "platform/SoundLoader.h"
#include "platform/SoundPlayer.h"

extern "C" Q_DECL_EXPORT QObject* pictileCreateSoundPlayer() {
    return new pictile::platform::SoundPlayer;
}
