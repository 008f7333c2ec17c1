#include "settings/ProfileNumber.h"

#include <algorithm>

namespace pictile::settings {

namespace {

constexpr bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

constexpr int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<qint32> parseHex(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int digit = digitValue(c.unicode());
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<qint32>(static_cast<quint32>(value));
}

std::optional<qint32> parseDecimal(QStringView text) {
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    // Magnitudes are kept no larger than 2^31 (INT_MIN's), so the sum never overflows however many digits.
    constexpr qint64 limit = qint64(1) << 31;
    qint64 magnitude = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        magnitude = std::min(magnitude * 10 + (u - u'0'), limit + 1);
    }
    if (magnitude > (negative ? limit : limit - 1))
        return std::nullopt;
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

bool startsWithHexPrefix(QStringView text) {
    return text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
}

} // namespace

std::optional<qint32> parseProfileNumber(QStringView text) {
    // Rule 1 ("0x" at the very start of text longer than 2) is the case of no leading blanks below: the same
    // prefix, the same digits, the same 32-bit limit.
    while (!text.isEmpty() && isBlank(text.front().unicode()))
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    if (startsWithHexPrefix(text))
        return parseHex(text.sliced(2));
    const char16_t first = text.front().unicode();
    if (first == u'$' || first == u'x' || first == u'X')
        return parseHex(text.sliced(1));
    return parseDecimal(text);
}

} // namespace pictile::settings
