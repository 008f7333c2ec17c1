#pragma once
#include "platform/Desktop.h"

#include <exception>
#include <utility>

class QWidget;

namespace pictile::platform {

// The application's title: the caption of the general error report and the program's name on the
// task bar.
inline constexpr char kApplicationTitle[] = "Pictile";

// The general error report: an error's own text in a message box captioned with the application title,
// with the error icon and an OK button.
void reportError(Desktop& desktop, QWidget* owner, const std::exception& error);
void reportUnknownError(Desktop& desktop, QWidget* owner);

// Every event handler runs inside this: an error that escapes it is reported and the handler ends there,
// so no exception ever crosses into the event loop.
template <class Handler> void guarded(Desktop& desktop, QWidget* owner, Handler&& handler) noexcept {
    try {
        try {
            std::forward<Handler>(handler)();
        } catch (const std::exception& error) {
            reportError(desktop, owner, error);
        } catch (...) {
            reportUnknownError(desktop, owner);
        }
    } catch (...) {
        // The report itself failed (out of memory, say): there is nobody left to tell.
    }
}

} // namespace pictile::platform
