// libFuzzer target for the settings file: the INI reader and writer on arbitrary bytes, in memory, and the
// profile number parser on whatever they read.
//
// The input is split into a section, a key and a value to write, a second section and key to look at, and
// the file's bytes. Beyond "no crash, no undefined behaviour, no leak", each run checks what must hold for
// any file:
//  - a written key reads back as written (blanks and one pair of quotes stripped, cut to 2047);
//  - writing the same value again changes no byte;
//  - a write changes no other key's value and keeps the bytes before and after the line it touches;
//  - the number parser agrees with an independent reading of its rules;
//  - a file keeps its encoding, and one in UTF-16 without a byte order mark is never written. Each input is
//    tried as it comes (UTF-16 when it starts with a UTF-16 byte order mark) and once more as the same text
//    in UTF-16LE and in UTF-16BE, with the mark and without.

#include "settings/IniText.h"
#include "settings/ProfileNumber.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>

namespace ini = pictile::settings::ini;
using pictile::settings::parseProfileNumber;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString stripBlanks(QString s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// What a read returns for a value written as given.
QString asRead(const QString& written) {
    QString s = stripBlanks(written);
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front())
        s = s.mid(1, s.size() - 2);
    return s.left(2047);
}

bool sameName(const QString& a, const QString& b) {
    return stripBlanks(a).compare(stripBlanks(b), Qt::CaseInsensitive) == 0;
}

// The number rules read once more, differently: classify the whole text first, then convert with strtoull.
std::optional<qint32> referenceNumber(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
    }
    std::string s = text.toStdString();
    const size_t start = s.find_first_not_of(" \t");
    if (start == std::string::npos)
        return std::nullopt;
    s = s.substr(start);
    const auto allOf = [](const std::string& t, const char* set) {
        return !t.empty() && t.find_first_not_of(set) == std::string::npos;
    };
    std::string digits;
    int base = 10;
    bool negative = false;
    if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
        digits = s.substr(2);
        base = 16;
    } else if (s[0] == '$' || s[0] == 'x' || s[0] == 'X') {
        digits = s.substr(1);
        base = 16;
    } else {
        negative = s[0] == '-';
        digits = (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
    }
    if (!allOf(digits, base == 16 ? "0123456789abcdefABCDEF" : "0123456789"))
        return std::nullopt;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 10)
        return std::nullopt;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, base);
    if (base == 16)
        return value <= 0xFFFFFFFFull ? std::optional<qint32>(qint32(quint32(value))) : std::nullopt;
    if (value > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return std::nullopt;
    return qint32(negative ? -qint64(value) : qint64(value));
}

void checkNumber(const QString& text) {
    check(parseProfileNumber(text) == referenceNumber(text));
}

bool hasUtf16Mark(const QByteArray& file) {
    const ini::Encoding encoding = ini::encodingOf(file);
    return encoding == ini::Encoding::Utf16Le || encoding == ini::Encoding::Utf16Be;
}

// The file's units, whichever its encoding: bytes, or UTF-16 units after a UTF-16 mark (a last odd byte
// counts as one more unit, so that it too must survive).
QList<char32_t> unitsOf(const QByteArray& file) {
    QList<char32_t> units;
    if (hasUtf16Mark(file)) {
        const int high = ini::encodingOf(file) == ini::Encoding::Utf16Be ? 0 : 1;
        for (qsizetype i = 2; i < file.size(); i += 2)
            units << (i + 1 < file.size() ? char32_t(quint8(file[i + 1 - high]) | quint8(file[i + high]) << 8)
                                          : char32_t(0x10000 | quint8(file[i])));
    } else {
        for (char c : file)
            units << char32_t(quint8(c));
    }
    return units;
}

void checkFile(const QByteArray& text, const QString& section, const QString& key, const QString& value,
               const QString& otherSection, const QString& otherKey) {
    // The reader, and the number parser on what it reads and on the value as it comes.
    const auto before = ini::findValue(text, section, key);
    if (before) {
        check(before->size() <= ini::kMaxValueLength);
        checkNumber(*before);
    }
    checkNumber(value);
    checkNumber(QString::fromUtf8(value.toLatin1())); // characters beyond Latin-1 too
    if (const auto difficulty = ini::findValue(text, u"General", u"Difficulty"))
        checkNumber(*difficulty);

    // UTF-16 without its mark takes no line of 8-bit text.
    if (ini::encodingOf(text) == ini::Encoding::Utf16WithoutMark)
        check(!ini::canWrite(text, section, key, value));
    if (!ini::canWrite(text, section, key, value))
        return;
    const QByteArray after = ini::withValue(text, section, key, value);
    // The file keeps its encoding: its own mark, or none. (An 8-bit file of NUL bytes may come to look like
    // unmarked UTF-16 by what it holds; the mark is what is written.)
    const auto mark = [](const QByteArray& file) { return file.first(std::min<qsizetype>(file.size(), 2)); };
    check(mark(after) == mark(text) || (!hasUtf16Mark(after) && !hasUtf16Mark(text)));
    check(ini::findValue(after, section, key) == asRead(value));
    check(ini::withValue(after, section, key, value) == after);

    // Every other key keeps its value.
    const QString sections[] = {section, otherSection};
    const QString keys[] = {key, otherKey};
    for (const QString& s : sections) {
        for (const QString& k : keys) {
            if (sameName(s, section) && sameName(k, key))
                continue;
            check(ini::findValue(after, s, k) == ini::findValue(text, s, k));
        }
    }

    // One splice: the old units up to some point, new units, then the old units from some later point,
    // where what was cut out is at most one line.
    const QList<char32_t> was = unitsOf(text);
    const QList<char32_t> is = unitsOf(after);
    qsizetype prefix = 0;
    while (prefix < was.size() && prefix < is.size() && was[prefix] == is[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < was.size() - prefix && suffix < is.size() - prefix &&
           was[was.size() - 1 - suffix] == is[is.size() - 1 - suffix])
        ++suffix;
    const QList<char32_t> removed = was.mid(prefix, was.size() - prefix - suffix);
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < removed.size(); ++i) {
        if (removed[i] == u'\n' ||
            (removed[i] == u'\r' && (i + 1 == removed.size() || removed[i + 1] != u'\n')))
            ++breaks;
    }
    check(breaks <= 1);
    check(is.size() >= was.size() - removed.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const QString section = QString::fromLatin1(input.ConsumeRandomLengthString(24));
    const QString key = QString::fromLatin1(input.ConsumeRandomLengthString(24));
    const QString value = QString::fromLatin1(input.ConsumeRandomLengthString(64));
    const QString otherSection = QString::fromLatin1(input.ConsumeRandomLengthString(24));
    const QString otherKey = QString::fromLatin1(input.ConsumeRandomLengthString(24));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray text(rest.data(), qsizetype(rest.size()));

    // The file as it comes (UTF-16 when it starts with a mark), and the same text as UTF-16 files of either
    // byte order, each byte one unit, so that every shape the fuzzer finds for 8-bit files is tried in
    // UTF-16 too; with the mark, and without it, where it must not be written.
    checkFile(text, section, key, value, otherSection, otherKey);
    QByteArray little, big;
    for (char c : text) {
        little.append(c).append('\0');
        big.append('\0').append(c);
    }
    for (const QByteArray* wide : {&little, &big}) {
        const QByteArray mark = wide == &big ? "\xFE\xFF" : "\xFF\xFE";
        checkFile(mark + *wide, section, key, value, otherSection, otherKey);
        checkFile(*wide, section, key, value, otherSection, otherKey);
    }
    return 0;
}
