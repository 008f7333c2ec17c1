#pragma once
// Drags and drops as a file manager hands them to a window, for the tests of what a window takes.
#include <QApplication>
#include <QByteArray>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

// A drag that enters a window over one of its controls and is dropped there, as Qt hands both to the
// window: whether the window took the drag as it entered, and the drop, and with what action.
struct DragOutcome {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};
inline DragOutcome dragOnto(QWidget* window, QWidget* over, const QMimeData& data,
                            Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    const QPointF at = over->mapTo(window, QPointF(over->width() / 2.0, over->height() / 2.0));
    DragOutcome outcome;
    QDragEnterEvent enter(at.toPoint(), possible, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    outcome.entered = enter.isAccepted();
    // A drop follows only a drag the window took.
    if (!outcome.entered) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
        return outcome;
    }
    QDropEvent drop(at, possible, &data, {}, {});
    QApplication::sendEvent(window, &drop);
    outcome.dropped = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

// What a file manager puts in a drag of files: their URIs, one a line.
inline std::unique_ptr<QMimeData> fileDrag(const QList<QByteArray>& uris) {
    auto data = std::make_unique<QMimeData>();
    QByteArray list;
    for (const QByteArray& uri : uris)
        list += uri + "\r\n";
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}
inline QByteArray fileUri(const QString& path) {
    return QUrl::fromLocalFile(path).toEncoded();
}
