// A drag source for the end-to-end tests: a small window that, pressed with the mouse, starts a drag of what
// it was given, as a file manager drags files, through the display's own drag-and-drop protocol (XDND on
// X11). It writes how each drag ended ("copy", "move", "link" or "ignore") to its output, a line each.
//
// Usage: drag-source [--text TEXT] [--list-file FILE] [URI...]
//   the URIs go as a file list ("text/uri-list", one a line, each ended by CR LF); TEXT as plain text;
//   FILE's bytes, as they are, as the file list (for a list far longer than a command line takes).
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>

namespace {

const char* actionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

class DragSource : public QWidget {
public:
    DragSource(QByteArray uriList, QString text) : uriList_(std::move(uriList)), text_(std::move(text)) {
        setWindowTitle(QStringLiteral("Drag source"));
        resize(160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto* data = new QMimeData;
        if (!uriList_.isEmpty())
            data->setData(QStringLiteral("text/uri-list"), uriList_);
        if (!text_.isEmpty())
            data->setText(text_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // A file manager offers every action and proposes a move within one disk.
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        std::printf("%s\n", actionName(action));
        std::fflush(stdout);
    }

private:
    QByteArray uriList_;
    QString text_;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QByteArray uriList;
    QString text;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--text") && i + 1 < arguments.size()) {
            text = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--list-file") && i + 1 < arguments.size()) {
            QFile file(arguments[++i]);
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            uriList += file.readAll();
        } else
            uriList += arguments[i].toUtf8() + "\r\n";
    }
    DragSource source(uriList, text);
    source.show();
    return QApplication::exec();
}
