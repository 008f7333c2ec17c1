/*
 * Exercises the command-line and drop helpers with Qt's data-driven tests: each slot's _data twin
 * fills a table of rows, and QTest runs the slot once per row, fetching the columns with QFETCH
 * and comparing the helper's result. pictureArgument and droppedPicture both yield a
 * PictureArgument holding a byte path or a refusal text. A refused name gets the same missing-file
 * message whether it came from argv or a dropped text/uri-list. optionsEnd is checked against a
 * real argv array, and readableName's shortening is checked both directly and inside those
 * refusals.
 */
#include "platform/CommandLine.h"
#include "platform/ReadableName.h"

#include <QMimeData>
#include <QTest>

#include <vector>

using pictile::platform::droppedPicture;
using pictile::platform::optionsEnd;
using pictile::platform::pictureArgument;

// QTest pairs each slot with the slot of the same name plus _data, and runs it once per row that
// slot adds.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void picture_data();
    void picture();
    void optionsEndAtFirstDoubleDash_data();
    void optionsEndAtFirstDoubleDash();
    void dropped_data();
    void dropped();
    void readableName_data();
    void readableName();
    void longNamesRefusedReadably_data();
    void longNamesRefusedReadably();
};

void TestCommandLine::picture_data() {
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("refusal"); // empty: none

    // Every row puts "Pictile" first as the program name, so the listed arguments start at
    // argv[1]; a row with no arguments is the program name alone.
    const auto row = [](const char* name, const QList<QByteArray>& arguments, const QByteArray& path) {
        QTest::newRow(name) << (QList<QByteArray>{"Pictile"} + arguments) << path << QString();
    };
    // The expected refusal quotes the argument read as Latin-1, so each byte becomes one
    // character; the path stays empty.
    const auto refused = [](const char* name, const QByteArray& argument) {
        QTest::newRow(name) << QList<QByteArray>{"Pictile", argument} << QByteArray()
                            << QStringLiteral("Cannot open file \"%1\". No such file or directory")
                                   .arg(QString::fromLatin1(argument));
    };
    row("nothing", {}, {});
    row("a relative name", {"photo.jpg"}, "photo.jpg");
    row("an absolute name", {"/home/me/photo.jpg"}, "/home/me/photo.jpg");
    // Bytes that are not UTF-8 come back unchanged, since paths are compared as QByteArray and
    // never decoded as text.
    row("a name that is no UTF-8", {"caf\xE9 \xFF.jpg"}, "caf\xE9 \xFF.jpg");
    // Only the first name is taken; later ones do not change the result.
    row("only the first name", {"a.jpg", "b.jpg"}, "a.jpg");
    // "--" ends the options and names nothing; what follows is a name, however it looks.
    row("--", {"--"}, {});
    row("-- photo.jpg", {"--", "photo.jpg"}, "photo.jpg");
    row("-- -x.jpg", {"--", "-x.jpg"}, "-x.jpg");
    row("-- --", {"--", "--"}, "--");
    row("a name before --", {"a.jpg", "--", "b.jpg"}, "a.jpg");
    // A file URI after -- is still decoded, so -- stops option handling but not URI handling.
    row("a URI after --", {"--", "file:///p/a.jpg"}, "/p/a.jpg");
    // Names that merely hold a colon are names.
    row("a colon without //", {"file:photo.jpg"}, "file:photo.jpg");
    row("a drive letter", {"C:\\photo.jpg"}, "C:\\photo.jpg");
    row("12:30 beach.jpg", {"12:30 beach.jpg"}, "12:30 beach.jpg");
    // A % outside a file URI is left alone: only URI paths are percent-decoded.
    row("a relative name with % in it", {"100%.jpg"}, "100%.jpg");
    // Local files by URI, their paths percent-decoded into bytes.
    row("file:///path", {"file:///home/me/photo.jpg"}, "/home/me/photo.jpg");
    row("file://localhost/path", {"file://localhost/home/me/photo.jpg"}, "/home/me/photo.jpg");
    // The scheme and the localhost host match regardless of case.
    row("host and scheme in capitals", {"FILE://LocalHost/a.jpg"}, "/a.jpg");
    row("escaped blank", {"file:///home/me/holiday%20photo.jpg"}, "/home/me/holiday photo.jpg");
    // Escapes decode to raw bytes, upper- or lower-case hex alike: %E9 gives 0xE9 and %ff gives
    // 0xFF, with no UTF-8 check.
    row("escapes that are no UTF-8", {"file:///p/caf%E9%20%ff.jpg"}, "/p/caf\xE9 \xFF.jpg");
    row("escaped UTF-8", {"file:///p/caf%C3%A9.jpg"}, "/p/caf\xC3\xA9.jpg");
    row("an escape at the very end", {"file:///p/a.jpg%20"}, "/p/a.jpg ");
    row("an escape at the end of a short name", {"file:///%41"}, "/A");
    // Decoding happens once: %25 gives a literal %, and %3F and %23 give a ? and a # that belong
    // to the name rather than starting a query or fragment.
    row("escaped % ? and #", {"file:///p/a%25b%3Fc%23d.jpg"}, "/p/a%b?c#d.jpg");
    row("unescaped UTF-8", {"file:///p/caf\xC3\xA9.jpg"}, "/p/caf\xC3\xA9.jpg");
    // Nothing local: refused as a missing file is.
    refused("file://otherhost/path", "file://otherhost/home/me/photo.jpg");
    refused("http://", "http://example.com/photo.jpg");
    refused("https://", "https://example.com/photo.jpg");
    refused("smb://", "smb://server/share/photo.jpg");
    refused("file:// without a path", "file://localhost");
    // Escapes that are not two hex digits, or that decode to NUL or a slash, make the whole URI
    // refused rather than kept literally.
    refused("a broken escape", "file:///p/a%G0.jpg");
    refused("an escape cut short", "file:///p/a.jpg%F");
    refused("an escaped NUL", "file:///p/a%00.jpg");
    refused("an escaped slash", "file:///p/a%2Fb.jpg");
    // A raw ? or # makes the URI refused instead of being cut off there.
    refused("a query", "file:///p/a.jpg?x=1");
    refused("a fragment", "file:///p/a.jpg#top");
}

void TestCommandLine::picture() {
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, path);
    QFETCH(QString, refusal);
    // Both fields are checked on every row, so an accepted name must leave refusal empty and a
    // refused one must leave path empty.
    const pictile::platform::PictureArgument found = pictureArgument(arguments);
    QCOMPARE(found.path, path);
    QCOMPARE(found.refusal, refusal);
}

void TestCommandLine::optionsEndAtFirstDoubleDash_data() {
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("end");
    // The expected value is the index of the first -- after argv[0], or argc when there is none:
    // here 1 for a lone program name.
    QTest::newRow("no options") << QList<QByteArray>{"Pictile"} << 1;
    QTest::newRow("no --") << QList<QByteArray>{"Pictile", "-reverse", "a.jpg"} << 3;
    // Only the first -- counts: {Pictile, -reverse, --, -style, --} gives 2, and the later -- does
    // not change it.
    QTest::newRow("--") << QList<QByteArray>{"Pictile", "-reverse", "--", "-style", "--"} << 2;
    QTest::newRow("-- first") << QList<QByteArray>{"Pictile", "--"} << 1;
    // The program's own name is never an option's end.
    QTest::newRow("a program named --") << QList<QByteArray>{"--", "a.jpg"} << 2;
}

void TestCommandLine::optionsEndAtFirstDoubleDash() {
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, end);
    // optionsEnd takes argc/argv as main receives them, so pointers into each QByteArray's buffer
    // are collected; arguments outlives the call, which keeps them valid.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    // The trailing null mirrors main's argv, where argv[argc] is null; the count passed excludes
    // it.
    argv.push_back(nullptr);
    QCOMPARE(optionsEnd(int(arguments.size()), argv.data()), end);
}

// A drop names what its one file list entry names, as a URI on the command line does; a drop that is no
// file list, or lists more than one entry, names nothing and is not taken.
void TestCommandLine::dropped_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("refusal"); // empty: none

    // The MIME type for a list of URIs, one per line; all rows but the last two use it.
    const QByteArray list = "text/uri-list";
    const auto opened = [&](const char* name, const QByteArray& content, const QByteArray& path) {
        QTest::newRow(name) << list << content << true << path << QString();
    };
    const auto refused = [&](const char* name, const QByteArray& content, const char* uri) {
        QTest::newRow(name) << list << content << true << QByteArray()
                            << QStringLiteral("Cannot open file \"%1\". No such file or directory")
                                   .arg(QString::fromLatin1(uri));
    };
    // notTaken rows expect no value at all, which is not the same as a refusal; their path and
    // refusal columns go unchecked because the slot returns early.
    const auto notTaken = [](const char* name, const QByteArray& format, const QByteArray& content) {
        QTest::newRow(name) << format << content << false << QByteArray() << QString();
    };
    opened("one file", "file:///home/me/photo.jpg\r\n", "/home/me/photo.jpg");
    // The line end is optional, and LF alone is accepted as well as CRLF.
    opened("no line end", "file:///home/me/photo.jpg", "/home/me/photo.jpg");
    opened("LF only", "file:///home/me/photo.jpg\n", "/home/me/photo.jpg");
    opened("localhost", "file://localhost/a.jpg\r\n", "/a.jpg");
    opened("escapes that are no UTF-8", "file:///p/caf%E9%20%ff.jpg\r\n", "/p/caf\xE9 \xFF.jpg");
    // Lines starting with # are comments in a URI list and do not count as entries.
    opened("a comment besides", "# dragged from a file manager\r\nfile:///p/a.bmp\r\n", "/p/a.bmp");
    refused("another host", "file://otherhost/p/a.jpg\r\n", "file://otherhost/p/a.jpg");
    refused("a web address", "https://example.com/photo.jpg\r\n", "https://example.com/photo.jpg");
    refused("a query", "file:///p/a.jpg?x=1\r\n", "file:///p/a.jpg?x=1");
    // A bare path in the list is refused, quoted as written, whereas the same text on the command
    // line is taken as a name.
    refused("no URI", "/home/me/photo.jpg\r\n", "/home/me/photo.jpg");
    // More than one entry means not taken, whether or not each entry would open on its own.
    notTaken("two files", list, "file:///p/a.jpg\r\nfile:///p/b.jpg\r\n");
    notTaken("a file and a web address", list, "file:///p/a.jpg\r\nhttps://example.com/b.jpg\r\n");
    // An empty list, or one holding only comments, names nothing and is not taken.
    notTaken("an empty list", list, "");
    notTaken("comments only", list, "# nothing\r\n");
    // Only the URI-list format is read; a URI offered as text/plain is ignored.
    notTaken("text", "text/plain", "file:///home/me/photo.jpg");
    notTaken("a picture's pixels", "image/png", "\x89PNG\r\n");
}

void TestCommandLine::dropped() {
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, content);
    QFETCH(bool, taken);
    QFETCH(QByteArray, path);
    QFETCH(QString, refusal);
    QMimeData data;
    data.setData(QString::fromLatin1(format), content);
    const std::optional<pictile::platform::PictureArgument> found = droppedPicture(data);
    QCOMPARE(found.has_value(), taken);
    // Without a value there is nothing more to compare.
    if (!found)
        return;
    QCOMPARE(found->path, path);
    QCOMPARE(found->refusal, refusal);
}

// A name as a message shows it: whole up to a long line's 160 characters (a path as deep as people keep
// their photos); longer, its two ends around an ellipsis, 160 characters in all, no character cut in two.
void TestCommandLine::readableName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // U+2026, a single-character ellipsis that counts as one of the 160 units.
    const QString ellipsis(QChar(0x2026));
    // Exactly 160 UTF-16 units, the longest name shown unshortened.
    const QString line = QString(80, u'a') + QString(80, u'b');
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("photo.jpg") << QStringLiteral("photo.jpg");
    QTest::newRow("a line exactly") << line << line;
    // 161 units are shortened to 160: 79 from the head, the ellipsis, then the last 80 (79 b and
    // the c).
    QTest::newRow("one past a line") << (line + u'c')
                                     << (QString(79, u'a') + ellipsis + QString(79, u'b') + u'c');
    // A 4 Mi-unit middle is cut the same way: the 19-unit prefix plus 60 x make the 79-unit head,
    // and 72 x plus the 8 units of /end.jpg make the 80-unit tail.
    QTest::newRow("megabytes") << (QStringLiteral("http://example.com/") + QString(4 << 20, u'x') +
                                   QStringLiteral("/end.jpg"))
                               << (QStringLiteral("http://example.com/") + QString(60, u'x') + ellipsis +
                                   QString(72, u'x') + QStringLiteral("/end.jpg"));
    // A character outside the basic plane is two UTF-16 units: where the cut would split one, it goes whole.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The head would end on the pair's first unit, so the pair is left out and the head keeps 78
    // units, giving 159 in all.
    QTest::newRow("a pair at the head's cut") << (QString(78, u'a') + face + QString(200, u'b'))
                                              << (QString(78, u'a') + ellipsis + QString(80, u'b'));
    // The 80-unit tail would start on the pair's second unit, so the pair is left out and the tail
    // keeps 79, again 159 in all.
    QTest::newRow("a pair at the tail's cut") << (QString(200, u'a') + face + QString(79, u'b'))
                                              << (QString(79, u'a') + ellipsis + QString(79, u'b'));
}

void TestCommandLine::readableName() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QString got = pictile::platform::readableName(name);
    QCOMPARE(got, shown);
    // Whatever the expected text, the result must never exceed kReadableNameMost.
    QVERIFY(got.size() <= pictile::platform::kReadableNameMost);
}

// Whatever length a name has, its refusal names it shortened to a line; a dropped list far longer than any
// path is refused without its entries being read: one that would open a file, or that lists two, too.
void TestCommandLine::longNamesRefusedReadably_data() {
    QTest::addColumn<QByteArray>("list"); // a dropped file list; empty: `argument` is on the command line
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QString>("shown"); // the name as the refusal shows it
    const QString ellipsis(QChar(0x2026));
    // 131,000 bytes of w; the refusal shows the 19-unit prefix plus 60 w before the ellipsis, and
    // 76 w plus .jpg after it, the same 79 + 1 + 80 split.
    const QByteArray web = "http://example.com/" + QByteArray(131000, 'w') + ".jpg";
    const QString webShown = QStringLiteral("http://example.com/") + QString(60, u'w') + ellipsis +
                             QString(76, u'w') + QStringLiteral(".jpg");
    QTest::newRow("a web address of 131,000 bytes named") << QByteArray() << web << webShown;
    // Dropped in a URI list, the same address gives the same refusal as on the command line; the
    // CRLF is not part of the shown name.
    QTest::newRow("a web address of 131,000 bytes dropped") << (web + "\r\n") << QByteArray() << webShown;
    const QByteArray within = "https://example.com/" + QByteArray(5000, 'v') + ".jpg";
    QTest::newRow("a long address within the list's bound")
        << (within + "\r\n") << QByteArray()
        << (QStringLiteral("https://example.com/") + QString(59, u'v') + ellipsis + QString(76, u'v') +
            QStringLiteral(".jpg"));
    // About 2 MB inline; the head is data:image/jpeg;base64, (23 units) plus 56 A, making 79.
    const QByteArray data = "data:image/jpeg;base64," + QByteArray(2000000, 'A') + "==";
    QTest::newRow("a picture inlined as a data: address")
        << (data + "\r\n") << QByteArray()
        << (QStringLiteral("data:image/jpeg;base64,") + QString(56, u'A') + ellipsis + QString(78, u'A') +
            QStringLiteral("=="));
    // A file URI that would otherwise be decoded is still refused once the list passes its bound,
    // named shortened like any other.
    const QByteArray local = "file:///p/" + QByteArray(70000, 'f') + ".jpg";
    QTest::newRow("a local file past the list's bound")
        << (local + "\r\n") << QByteArray()
        << (QStringLiteral("file:///p/") + QString(69, u'f') + ellipsis + QString(76, u'f') +
            QStringLiteral(".jpg"));
    const QByteArray two = "file:///p/a.jpg\r\nfile:///p/" + QByteArray(70000, 'g') + ".jpg";
    QTest::newRow("two files past the list's bound")
        << (two + "\r\n") << QByteArray()
        << (QStringLiteral("file:///p/a.jpg file:///p/") + QString(53, u'g') + ellipsis + QString(76, u'g') +
            QStringLiteral(".jpg"));
}

void TestCommandLine::longNamesRefusedReadably() {
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, argument);
    QFETCH(QString, shown);
    pictile::platform::PictureArgument found;
    // An empty list column means the argument is tested as argv[1] instead of as a drop.
    if (list.isEmpty()) {
        found = pictureArgument({"Pictile", argument});
    } else {
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), list);
        const std::optional<pictile::platform::PictureArgument> dropped = droppedPicture(data);
        // An over-long drop must be taken and refused, not ignored, so a missing value fails here.
        QVERIFY(dropped);
        found = *dropped;
    }
    // Every row ends refused: no path, and the message quotes the shortened name.
    QCOMPARE(found.path, QByteArray());
    QCOMPARE(found.refusal, QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(shown));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
