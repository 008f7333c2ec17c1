#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QMimeData;

namespace pictile::platform {

// Where the options end: the index of the first "--" in argv, or argc. Only the arguments before it go to
// the application object, so that what follows is the program's own, even a name Qt would take for one of
// its options ("-reverse", "-style").
int optionsEnd(int argc, char** argv);

// What the command line names to open at start-up.
struct PictureArgument {
    QByteArray path; // the file, as the file system's bytes; empty when nothing is named
    QString refusal; // instead, when what is named is no local file: the text of the error it gets
};

// The picture named by `arguments`: the program's name, what the application object left of the arguments
// before "--", then that "--" and everything after it. The first "--" ends the options and is no name; the
// first name after the program's is the picture, whether it came before "--" or after it.
//
// A name is a path as it is (relative to the working folder or absolute), unless it is a URI
// ("scheme://..."). A "file:" URI names the local file at its path, percent-decoded into bytes (so "%FF"
// is the byte 0xFF: names that are no UTF-8 come through); its host must be empty or "localhost". Any other
// URI names no local file, nor does a "file:" URI of another host, with a query or a fragment, or with a
// broken escape or one that gives a NUL or a '/'. The refusal is then the one a missing file gets, naming
// the argument as it was given (shortened to a line when longer: readableName).
PictureArgument pictureArgument(const QList<QByteArray>& arguments);

// The longest file list a drop may hold to be read: 64 KiB, sixteen times the longest path Linux takes.
inline constexpr qsizetype kDroppedListMostBytes = 64 * 1024;

// The picture a drop onto the window names, judged as a URI on the command line is: the local file of a
// "file:" URI, else the refusal a missing file gets. Nothing when the drop is no list of files (text, say)
// or lists more than one: such a drop is not taken at all. An entry of the list that is no URI names no
// local file. A list longer than kDroppedListMostBytes is refused unread, as a missing file is. A refusal
// names what was given shortened to a line (readableName).
std::optional<PictureArgument> droppedPicture(const QMimeData& data);

} // namespace pictile::platform
