/*
 * Shows an error that escaped a handler in a modal error box captioned with the application title,
 * with only an OK button; an exception of no standard type gets a fixed sentence.
 */
#include "platform/ErrorReport.h"

#include <QString>
#include <new>

namespace pictile::platform {

void reportError(Desktop& desktop, QWidget* owner, const std::exception& error) {
    // Out of memory gets a fixed message; any other exception shows its what() text as UTF-8.
    const QString text = dynamic_cast<const std::bad_alloc*>(&error) ? QStringLiteral("Out of memory.")
                                                                     : QString::fromUtf8(error.what());
    desktop.messageBox(owner, text, QString::fromLatin1(kApplicationTitle), MbOk | MbIconError);
}

void reportUnknownError(Desktop& desktop, QWidget* owner) {
    desktop.messageBox(owner, QStringLiteral("An unexpected error occurred."),
                       QString::fromLatin1(kApplicationTitle), MbOk | MbIconError);
}

} // namespace pictile::platform
