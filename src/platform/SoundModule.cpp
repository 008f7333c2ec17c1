// The sound module: the player with Qt Multimedia under it, built as a library of its own that the program
// loads when it first needs sound (see SoundLoader).

#include "platform/SoundLoader.h"
#include "platform/SoundPlayer.h"

// The player comes ready for the game's first click: its clips read and the sound server reached on its own
// thread while the player waits for a press.
extern "C" Q_DECL_EXPORT QObject* pictileCreateSoundPlayer() {
    auto* player = new pictile::platform::SoundPlayer;
    player->prepare({QStringLiteral("ID_WAVECHOICE"), QStringLiteral("ID_WAVEYATTA")});
    return player;
}
