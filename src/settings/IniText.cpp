#include "settings/IniText.h"

#include <algorithm>
#include <stdexcept>

namespace pictile::settings::ini {

namespace {

constexpr QByteArrayView kLineBreak = "\r\n";
constexpr QByteArrayView kUtf8Bom = "\xEF\xBB\xBF";

constexpr bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Latin-1 letters pair upper and lower case 0x20 apart: A-Z with a-z, and 0xC0-0xDE (but 0xD7, the
// multiplication sign) with 0xE0-0xFE.
constexpr unsigned char foldCase(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

bool sameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

QStringView stripBlanks(QStringView s) {
    while (!s.isEmpty() && isBlank(s.front().unicode()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back().unicode()))
        s.chop(1);
    return s;
}

QByteArrayView stripBlanks(QByteArrayView s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

bool isLatin1(QStringView s) {
    for (QChar c : s) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// The name as the file would spell it, or nullopt when no byte sequence can spell it.
std::optional<QByteArray> latin1Name(QStringView name) {
    name = stripBlanks(name);
    if (!isLatin1(name))
        return std::nullopt;
    return name.toLatin1();
}

enum class LineKind { Other, Section, Key };

struct Line {
    qsizetype begin = 0;
    qsizetype end = 0; // past the line break
    bool hasBreak = false;
    LineKind kind = LineKind::Other;
    QByteArrayView name;  // section or key, blanks stripped
    QByteArrayView value; // keys only, blanks stripped
};

// Walks the text a line at a time. One pass over the bytes in all, with nothing kept from line to line, so a
// file of any size or shape costs time in proportion to its length and no memory beyond its own.
class LineReader {
public:
    explicit LineReader(QByteArrayView text) : text_(text), pos_(text.startsWith(kUtf8Bom) ? 3 : 0) {}

    bool next(Line& line) {
        if (pos_ >= text_.size())
            return false;
        line = Line{};
        line.begin = pos_;
        qsizetype contentEnd = pos_;
        while (contentEnd < text_.size() && !isLineBreak(text_[contentEnd]))
            ++contentEnd;
        pos_ = contentEnd;
        if (pos_ < text_.size()) {
            line.hasBreak = true;
            const bool crlf = text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n';
            pos_ += crlf ? 2 : 1;
        }
        line.end = pos_;
        classify(line, text_.sliced(line.begin, contentEnd - line.begin));
        return true;
    }

private:
    static void classify(Line& line, QByteArrayView content) {
        qsizetype start = 0;
        while (start < content.size() && isBlank(content[start]))
            ++start;
        content = content.sliced(start);
        if (content.isEmpty() || content.front() == ';')
            return;
        if (content.front() == '[') {
            const qsizetype close = content.indexOf(']');
            if (close >= 0) {
                line.kind = LineKind::Section;
                line.name = stripBlanks(content.sliced(1, close - 1));
                return;
            }
        }
        const qsizetype equals = content.indexOf('=');
        if (equals < 0)
            return;
        line.kind = LineKind::Key;
        line.name = stripBlanks(content.first(equals));
        line.value = stripBlanks(content.sliced(equals + 1));
    }

    QByteArrayView text_;
    qsizetype pos_;
};

QString readValue(QByteArrayView raw) {
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.sliced(1, raw.size() - 2);
    return QString::fromLatin1(raw.first(std::min(raw.size(), kMaxValueLength)));
}

QByteArray keyLine(QByteArrayView name, QByteArrayView value) {
    QByteArray line;
    line.reserve(name.size() + value.size() + 3);
    line.append(name).append('=').append(value).append(kLineBreak);
    return line;
}

} // namespace

std::optional<QString> findValue(QByteArrayView text, QStringView section, QStringView key) {
    const auto sectionName = latin1Name(section);
    const auto keyName = latin1Name(key);
    if (!sectionName || !keyName)
        return std::nullopt;

    LineReader reader(text);
    Line line;
    bool inSection = false;
    while (reader.next(line)) {
        if (line.kind == LineKind::Section) {
            if (inSection)
                return std::nullopt; // the first section of the name had no such key
            inSection = sameName(line.name, *sectionName);
        } else if (inSection && line.kind == LineKind::Key && sameName(line.name, *keyName)) {
            return readValue(line.value);
        }
    }
    return std::nullopt;
}

bool canWrite(QStringView section, QStringView key, QStringView value) {
    const auto breaksLine = [](QStringView s) { return s.contains(u'\r') || s.contains(u'\n'); };
    section = stripBlanks(section);
    key = stripBlanks(key);
    if (!isLatin1(section) || !isLatin1(key) || !isLatin1(value))
        return false;
    if (breaksLine(section) || breaksLine(key) || breaksLine(value))
        return false;
    if (section.contains(u']') || key.contains(u'='))
        return false;
    return !key.startsWith(u';') && !key.startsWith(u'[');
}

QByteArray withValue(QByteArrayView text, QStringView section, QStringView key, QStringView value) {
    if (!canWrite(section, key, value))
        throw std::invalid_argument("A settings section, key or value that the file cannot hold");
    const QByteArray sectionName = stripBlanks(section).toLatin1();
    const QByteArray keyName = stripBlanks(key).toLatin1();
    const QByteArray valueText = value.toLatin1();

    LineReader reader(text);
    Line line;
    bool inSection = false;
    bool found = false;
    qsizetype insertAt = 0;
    bool insertNeedsBreak = false;
    while (reader.next(line)) {
        if (line.kind == LineKind::Section) {
            if (inSection)
                break;
            inSection = found = sameName(line.name, sectionName);
        } else if (!inSection || line.kind != LineKind::Key) {
            continue;
        } else if (sameName(line.name, keyName)) {
            QByteArray result;
            result.reserve(text.size() + valueText.size() + 2);
            result.append(text.first(line.begin))
                .append(keyLine(line.name, valueText))
                .append(text.sliced(line.end));
            return result;
        }
        if (inSection) {
            insertAt = line.end;
            insertNeedsBreak = !line.hasBreak;
        }
    }

    QByteArray result;
    result.reserve(text.size() + sectionName.size() + keyName.size() + valueText.size() + 10);
    if (found) {
        result.append(text.first(insertAt));
        if (insertNeedsBreak)
            result.append(kLineBreak);
        result.append(keyLine(keyName, valueText)).append(text.sliced(insertAt));
    } else {
        result.append(text);
        if (!text.isEmpty() && !isLineBreak(text.back()))
            result.append(kLineBreak);
        result.append('[').append(sectionName).append(']').append(kLineBreak);
        result.append(keyLine(keyName, valueText));
    }
    return result;
}

} // namespace pictile::settings::ini
