#pragma once
// Scripts of a key's presses and releases as the X server hands them on, for the tests of held keys.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QString>

#include <functional>

// Plays one step of a script to `to`: p a press, r a release, capitals marked as repeats, the number the
// time stamp; x a modal window blocks `window`, d the program loses the keyboard. `sent` is handed each
// press or release once `to` has had it.
inline void playKeyStep(const QString& step, QObject* to, QObject* window, int code, const QString& text,
                        const std::function<void(const QKeyEvent&)>& sent = {}) {
    if (step == QStringLiteral("x")) {
        QEvent blocked(QEvent::WindowBlocked);
        QApplication::sendEvent(window, &blocked);
        return;
    }
    if (step == QStringLiteral("d")) {
        QEvent deactivated(QEvent::ApplicationDeactivate);
        QApplication::sendEvent(qApp, &deactivated);
        return;
    }
    const bool press = step[0].toLower() == u'p';
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, code, Qt::NoModifier, text,
                    step[0].isUpper());
    event.setTimestamp(step.mid(1).toULongLong());
    QApplication::sendEvent(to, &event);
    if (sent)
        sent(event);
}
