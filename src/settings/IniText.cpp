#include "settings/IniText.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace pictile::settings::ini {

namespace {

constexpr QByteArrayView kUtf8Bom = "\xEF\xBB\xBF";
constexpr QByteArrayView kUtf16LeBom = "\xFF\xFE";
constexpr QByteArrayView kUtf16BeBom = "\xFE\xFF";

// The rules below work on code units of either kind of file: a byte of an 8-bit file, a UTF-16 unit of a
// UTF-16 one. Every character they look for (blanks, line breaks, [ ] = ; and quotes) is ASCII, the same
// number in both.
char16_t unitAt(QByteArrayView text, qsizetype i) {
    return static_cast<unsigned char>(text[i]);
}
char16_t unitAt(QStringView text, qsizetype i) {
    return text[i].unicode();
}

constexpr bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
constexpr bool isLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

template <class View> View stripBlanks(View s) {
    while (!s.isEmpty() && isBlank(unitAt(s, 0)))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(unitAt(s, s.size() - 1)))
        s.chop(1);
    return s;
}

template <class View> qsizetype indexOfUnit(View s, char16_t c) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (unitAt(s, i) == c)
            return i;
    }
    return -1;
}

// In an 8-bit file, Latin-1 letters pair upper and lower case 0x20 apart: A-Z with a-z, and 0xC0-0xDE (but
// 0xD7, the multiplication sign) with 0xE0-0xFE. A UTF-16 file compares by Unicode's simple case folding.
char16_t foldCase(char16_t c, bool wide) {
    if (wide)
        return QChar(c).toCaseFolded().unicode();
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 0x20);
    return c;
}

template <class View> bool sameName(View a, View b) {
    constexpr bool wide = std::is_same_v<View, QStringView>;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldCase(unitAt(a, i), wide) != foldCase(unitAt(b, i), wide))
            return false;
    }
    return true;
}

bool isLatin1(QStringView s) {
    for (QChar c : s) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// The kind of text a file holds: its code units, the buffer that holds them, and how a name or value
// becomes those units. An 8-bit file takes only Latin-1; a UTF-16 file takes any text.
template <class View> struct Units;

template <> struct Units<QByteArrayView> {
    using Buffer = QByteArray;
    static std::optional<Buffer> encode(QStringView s) {
        return isLatin1(s) ? std::optional<Buffer>(s.toLatin1()) : std::nullopt;
    }
    static QString decode(QByteArrayView s) { return QString::fromLatin1(s); }
};

template <> struct Units<QStringView> {
    using Buffer = QString;
    static std::optional<Buffer> encode(QStringView s) { return s.toString(); }
    static QString decode(QStringView s) { return s.toString(); }
};

template <class View> using Buffer = typename Units<View>::Buffer;

template <class View> void appendAscii(Buffer<View>& out, const char* ascii) {
    if constexpr (std::is_same_v<View, QStringView>)
        out.append(QLatin1StringView(ascii));
    else
        out.append(ascii);
}

enum class LineKind { Other, Section, Key };

template <class View> struct Line {
    qsizetype begin = 0;
    qsizetype end = 0; // past the line break
    bool hasBreak = false;
    LineKind kind = LineKind::Other;
    View name;  // section or key, blanks stripped
    View value; // keys only, blanks stripped
};

// Walks the text a line at a time. One pass over the units in all, with nothing kept from line to line, so
// a file of any size or shape costs time in proportion to its length and no memory beyond its own.
template <class View> class LineReader {
public:
    explicit LineReader(View text) : text_(text) {}

    bool next(Line<View>& line) {
        if (pos_ >= text_.size())
            return false;
        line = Line<View>{};
        line.begin = pos_;
        qsizetype contentEnd = pos_;
        while (contentEnd < text_.size() && !isLineBreak(unitAt(text_, contentEnd)))
            ++contentEnd;
        pos_ = contentEnd;
        if (pos_ < text_.size()) {
            line.hasBreak = true;
            const bool crlf =
                unitAt(text_, pos_) == u'\r' && pos_ + 1 < text_.size() && unitAt(text_, pos_ + 1) == u'\n';
            pos_ += crlf ? 2 : 1;
        }
        line.end = pos_;
        classify(line, text_.sliced(line.begin, contentEnd - line.begin));
        return true;
    }

private:
    static void classify(Line<View>& line, View content) {
        qsizetype start = 0;
        while (start < content.size() && isBlank(unitAt(content, start)))
            ++start;
        content = content.sliced(start);
        if (content.isEmpty() || unitAt(content, 0) == u';')
            return;
        if (unitAt(content, 0) == u'[') {
            const qsizetype close = indexOfUnit(content, u']');
            if (close >= 0) {
                line.kind = LineKind::Section;
                line.name = stripBlanks(content.sliced(1, close - 1));
                return;
            }
        }
        const qsizetype equals = indexOfUnit(content, u'=');
        if (equals < 0)
            return;
        line.kind = LineKind::Key;
        line.name = stripBlanks(content.first(equals));
        line.value = stripBlanks(content.sliced(equals + 1));
    }

    View text_;
    qsizetype pos_ = 0;
};

template <class View> QString readValue(View raw) {
    if (raw.size() >= 2 && (unitAt(raw, 0) == u'"' || unitAt(raw, 0) == u'\'') &&
        unitAt(raw, raw.size() - 1) == unitAt(raw, 0))
        raw = raw.sliced(1, raw.size() - 2);
    return Units<View>::decode(raw.first(std::min(raw.size(), kMaxValueLength)));
}

template <class View> Buffer<View> keyLine(View name, View value) {
    Buffer<View> line;
    line.reserve(name.size() + value.size() + 3);
    line.append(name);
    appendAscii<View>(line, "=");
    line.append(value);
    appendAscii<View>(line, "\r\n");
    return line;
}

template <class View> std::optional<QString> findIn(View text, QStringView section, QStringView key) {
    const auto sectionName = Units<View>::encode(stripBlanks(section));
    const auto keyName = Units<View>::encode(stripBlanks(key));
    if (!sectionName || !keyName)
        return std::nullopt;

    LineReader<View> reader(text);
    Line<View> line;
    bool inSection = false;
    while (reader.next(line)) {
        if (line.kind == LineKind::Section) {
            if (inSection)
                return std::nullopt; // the first section of the name had no such key
            inSection = sameName(line.name, View(*sectionName));
        } else if (inSection && line.kind == LineKind::Key && sameName(line.name, View(*keyName))) {
            return readValue(line.value);
        }
    }
    return std::nullopt;
}

template <class View>
Buffer<View> withValueIn(View text, QStringView section, QStringView key, QStringView value) {
    // canWrite has been asked: the three encode.
    const Buffer<View> sectionName = *Units<View>::encode(stripBlanks(section));
    const Buffer<View> keyName = *Units<View>::encode(stripBlanks(key));
    const Buffer<View> valueText = *Units<View>::encode(value);

    LineReader<View> reader(text);
    Line<View> line;
    bool inSection = false;
    bool found = false;
    qsizetype insertAt = 0;
    bool insertNeedsBreak = false;
    while (reader.next(line)) {
        if (line.kind == LineKind::Section) {
            if (inSection)
                break;
            inSection = found = sameName(line.name, View(sectionName));
        } else if (!inSection || line.kind != LineKind::Key) {
            continue;
        } else if (sameName(line.name, View(keyName))) {
            Buffer<View> result;
            result.reserve(text.size() + valueText.size() + 2);
            result.append(text.first(line.begin));
            result.append(keyLine(line.name, View(valueText)));
            result.append(text.sliced(line.end));
            return result;
        }
        if (inSection) {
            insertAt = line.end;
            insertNeedsBreak = !line.hasBreak;
        }
    }

    Buffer<View> result;
    result.reserve(text.size() + sectionName.size() + keyName.size() + valueText.size() + 10);
    if (found) {
        result.append(text.first(insertAt));
        if (insertNeedsBreak)
            appendAscii<View>(result, "\r\n");
        result.append(keyLine(View(keyName), View(valueText)));
        result.append(text.sliced(insertAt));
    } else {
        result.append(text);
        if (!text.isEmpty() && !isLineBreak(unitAt(text, text.size() - 1)))
            appendAscii<View>(result, "\r\n");
        appendAscii<View>(result, "[");
        result.append(sectionName);
        appendAscii<View>(result, "]\r\n");
        result.append(keyLine(View(keyName), View(valueText)));
    }
    return result;
}

// A UTF-16 file's text after its byte order mark, unit for unit: nothing is replaced, so a lone surrogate
// or any other unit that is no character goes out as it came in. A last odd byte is no unit; it stays as
// the file's tail.
struct WideText {
    QString units;
    QByteArray tail;
};

WideText fromUtf16(QByteArrayView bytes, bool bigEndian) {
    WideText text;
    const qsizetype count = bytes.size() / 2;
    const int high = bigEndian ? 0 : 1;
    text.units.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        text.units[i] = QChar(char16_t(quint8(bytes[2 * i + high]) << 8 | quint8(bytes[2 * i + 1 - high])));
    text.tail = bytes.sliced(2 * count).toByteArray();
    return text;
}

QByteArray toUtf16(const WideText& text, bool bigEndian) {
    const QByteArrayView bom = bigEndian ? kUtf16BeBom : kUtf16LeBom;
    QByteArray bytes;
    bytes.reserve(bom.size() + 2 * text.units.size() + text.tail.size());
    bytes.append(bom);
    for (QChar c : text.units) {
        const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
        if (bigEndian)
            bytes.append(high).append(low);
        else
            bytes.append(low).append(high);
    }
    bytes.append(text.tail);
    return bytes;
}

// Whether the unit at byte i of an unmarked file is an ASCII character other than NUL in one byte order:
// 1 for little-endian, 2 for big-endian, 0 for neither.
int asciiUnitOrder(QByteArrayView file, qsizetype i) {
    const auto ascii = [](char c) { return c > 0; };
    if (ascii(file[i]) && file[i + 1] == 0)
        return 1;
    if (file[i] == 0 && ascii(file[i + 1]))
        return 2;
    return 0;
}

QByteArrayView narrowText(QByteArrayView file) {
    return file.startsWith(kUtf8Bom) ? file.sliced(kUtf8Bom.size()) : file;
}

} // namespace

Encoding encodingOf(QByteArrayView file) {
    if (file.startsWith(kUtf16LeBom))
        return Encoding::Utf16Le;
    if (file.startsWith(kUtf16BeBom))
        return Encoding::Utf16Be;
    // Two units where the file has them: a 4-byte start is never changed by a write, and a file too short
    // for that cannot come to look like UTF-16 by one (a write brings no NUL to an 8-bit file).
    if (file.size() >= 2) {
        const int order = asciiUnitOrder(file, 0);
        if (order != 0 && (file.size() < 4 || asciiUnitOrder(file, 2) == order))
            return Encoding::Utf16WithoutMark;
    }
    return Encoding::EightBit;
}

std::optional<QString> findValue(QByteArrayView file, QStringView section, QStringView key) {
    const Encoding encoding = encodingOf(file);
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        const WideText text = fromUtf16(file.sliced(kUtf16LeBom.size()), encoding == Encoding::Utf16Be);
        return findIn(QStringView(text.units), section, key);
    }
    return findIn(narrowText(file), section, key);
}

bool canWrite(QByteArrayView file, QStringView section, QStringView key, QStringView value) {
    const auto breaksLine = [](QStringView s) { return s.contains(u'\r') || s.contains(u'\n'); };
    section = stripBlanks(section);
    key = stripBlanks(key);
    const Encoding encoding = encodingOf(file);
    if (encoding == Encoding::Utf16WithoutMark)
        return false;
    // A NUL, which the profile functions cannot take either, could give an 8-bit file the look of UTF-16.
    const auto eightBit = [](QStringView s) { return isLatin1(s) && !s.contains(QChar(0)); };
    if (encoding == Encoding::EightBit && (!eightBit(section) || !eightBit(key) || !eightBit(value)))
        return false;
    if (breaksLine(section) || breaksLine(key) || breaksLine(value))
        return false;
    if (section.contains(u']') || key.contains(u'='))
        return false;
    return !key.startsWith(u';') && !key.startsWith(u'[');
}

QByteArray withValue(QByteArrayView file, QStringView section, QStringView key, QStringView value) {
    if (!canWrite(file, section, key, value))
        throw std::invalid_argument("A settings section, key or value that the file cannot hold");
    const Encoding encoding = encodingOf(file);
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        const bool bigEndian = encoding == Encoding::Utf16Be;
        WideText text = fromUtf16(file.sliced(kUtf16LeBom.size()), bigEndian);
        text.units = withValueIn(QStringView(text.units), section, key, value);
        return toUtf16(text, bigEndian);
    }
    const QByteArrayView text = narrowText(file);
    const QByteArrayView bom = file.first(file.size() - text.size());
    return bom.toByteArray() + withValueIn(text, section, key, value);
}

} // namespace pictile::settings::ini
