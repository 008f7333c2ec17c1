#include "platform/SoundLoader.h"

#include <QLibrary>
#include <QMetaObject>

#include <utility>

namespace pictile::platform {

SoundLoader::SoundLoader(QStringList moduleFiles, QObject* parent)
    : QObject(parent), moduleFiles_(std::move(moduleFiles)) {}

SoundLoader::~SoundLoader() {
    // The loading thread only opens the library and posts its answer, which goes with this object unread.
    if (loading_.joinable())
        loading_.join();
    // The player goes first: its code lives in the library, which stays mapped until the process ends.
    player_.reset();
}

void SoundLoader::load() {
    if (state_ != State::Idle)
        return;
    state_ = State::Loading;
    library_ = std::make_unique<QLibrary>();
    loading_ = std::thread([this, library = library_.get(), files = moduleFiles_] {
        Create create = nullptr;
        for (const QString& file : files) {
            library->setFileName(file);
            if (!library->load())
                continue;
            create = reinterpret_cast<Create>(library->resolve(kSoundModuleEntry));
            if (create)
                break;
            library->unload(); // some other library under that name: not ours to keep
        }
        QMetaObject::invokeMethod(
            this, [this, create] { finishLoad(create); }, Qt::QueuedConnection);
    });
}

void SoundLoader::finishLoad(Create create) {
    loading_.join(); // it has posted its answer and is ending
    player_.reset(create ? create() : nullptr);
    state_ = player_ ? State::Ready : State::Unavailable;
    const QStringList pending = std::exchange(pending_, {});
    if (player_)
        for (const QString& name : pending)
            QMetaObject::invokeMethod(player_.get(), "play", Qt::DirectConnection, Q_ARG(QString, name));
    emit loadEnded();
}

void SoundLoader::play(const QString& resourceName) {
    switch (state_) {
    case State::Ready:
        QMetaObject::invokeMethod(player_.get(), "play", Qt::DirectConnection, Q_ARG(QString, resourceName));
        return;
    case State::Unavailable:
        return;
    case State::Idle:
        load();
        [[fallthrough]];
    case State::Loading:
        pending_.append(resourceName);
        return;
    }
}

} // namespace pictile::platform
