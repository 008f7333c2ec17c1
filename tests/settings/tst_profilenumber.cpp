/*
 * Table-driven QtTest checks of parseProfileNumber: parse_data builds rows of text and the
 * expected result, and parse feeds each row's text to the function and compares the answer. An
 * empty optional stands for text that must be rejected so the caller falls back to its default.
 * The rows cover decimal and hexadecimal forms, the 32-bit edges, misplaced prefixes and signs,
 * and stray characters. decimalRoundTrip then checks that values printed in decimal, or as 0x plus
 * their unsigned hex, parse back to themselves.
 */
#include "settings/ProfileNumber.h"

#include <QTest>
#include <climits>
#include <optional>

using pictile::settings::parseProfileNumber;

// Registering the optional as a metatype lets addColumn and QFETCH carry it through the test
// table.
Q_DECLARE_METATYPE(std::optional<qint32>)

namespace QTest {
template <> inline char* toString(const std::optional<qint32>& value) {
    // QTest frees what toString returns with delete[], so the literal is copied with qstrdup
    // rather than returned directly; an empty optional prints as "default" in failure messages.
    return value ? QTest::toString(*value) : qstrdup("default");
}
} // namespace QTest

namespace {
// Rows expecting rejection use this name, so they read alike and never get confused with a zero
// result.
const std::optional<qint32> kDefault = std::nullopt;
}

class TestProfileNumber : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint32>>("expected");
        // Integer arguments convert implicitly to an engaged optional, so row("x", "2", 2) expects
        // the value 2, not a rejection.
        const auto row = [](const char* name, const QString& text, std::optional<qint32> expected) {
            QTest::newRow(name) << text << expected;
        };

        // The settings file's own examples.
        row("0x0A", "0x0A", 10);
        row("$A", "$A", 10);
        row("10", "10", 10);
        row("10x", "10x", kDefault);
        row("true", "true", kDefault);
        row("yes", "yes", kDefault);
        row("-1", "-1", -1);
        row("2", "2", 2);
        row("0", "0", 0);

        // Decimal: sign, leading blanks and zeros, the edges of the 32-bit range.
        row("plus sign", "+5", 5);
        row("minus zero", "-0", 0);
        row("plus zero", "+0", 0);
        row("leading zeros", "007", 7);
        row("many leading zeros", "0000000000000000000000000000010", 10);
        row("leading spaces", "   10", 10);
        row("leading tab", "\t10", 10);
        row("blanks then sign", "  -5", -5);
        row("INT_MAX", "2147483647", INT_MAX);
        row("INT_MIN", "-2147483648", INT_MIN);
        // Decimal text is range-checked rather than wrapped, unlike hex: 2147483648 is rejected
        // here, while its hex form on the 0x80000000 row is accepted.
        row("INT_MAX + 1", "2147483648", kDefault);
        row("INT_MIN - 1", "-2147483649", kDefault);
        row("2^32", "4294967296", kDefault);
        row("twenty digits", "99999999999999999999", kDefault);
        row("2^64 + 1", "18446744073709551617", kDefault);
        row("2^64 + 1 in hex", "0x10000000000000001", kDefault);
        row("leading zeros past the range", "-0000000000002147483649", kDefault);

        // Hexadecimal: every prefix, both cases, 32 bits taken as signed, digits beyond 8 only as zeros.
        row("0X upper", "0X0a", 10);
        row("x", "xA", 10);
        row("X", "XA", 10);
        row("$ lower digits", "$ff", 255);
        row("0x after blanks", "  0x1A", 26);
        row("$ after blanks", " $1A", 26);
        // Eight hex digits are read as a 32-bit pattern and then taken as signed: 0x80000000 is
        // 2147483648, and subtracting 2^32 gives -2147483648, which is INT_MIN.
        row("0x80000000", "0x80000000", INT_MIN);
        row("0xFFFFFFFF", "0xFFFFFFFF", -1);
        row("$FFFFFFFF", "$FFFFFFFF", -1);
        row("0x7FFFFFFF", "0x7FFFFFFF", INT_MAX);
        // The ninth digit is allowed because it is zero; 0x100000000 below has a nonzero ninth
        // digit and is rejected.
        row("nine digits, leading zero", "0x0FFFFFFFF", -1);
        row("many leading zeros hex", "$000000000000000A", 10);
        row("0x100000000", "0x100000000", kDefault);
        row("$100000000", "$100000000", kDefault);
        row("sixteen F", "xFFFFFFFFFFFFFFFF", kDefault);

        // Prefixes and signs without digits, or in the wrong place.
        row("empty", "", kDefault);
        row("blanks only", "   ", kDefault);
        row("0x alone", "0x", kDefault);
        row("0X alone", "0X", kDefault);
        row("$ alone", "$", kDefault);
        row("x alone", "x", kDefault);
        row("plus alone", "+", kDefault);
        row("minus alone", "-", kDefault);
        row("0x then sign", "0x-5", kDefault);
        row("0x then blank", "0x 5", kDefault);
        // A sign may only precede decimal digits, so a negative number can be written in hex only
        // as its wrapped 32-bit pattern.
        row("signed 0x", "-0x5", kDefault);
        row("signed $", "-$5", kDefault);
        row("plus $", "+$5", kDefault);
        row("$ then sign", "$-5", kDefault);
        row("two signs", "+-5", kDefault);
        row("sign then blank", "- 5", kDefault);
        row("double prefix", "0x0x5", kDefault);
        row("00x", "00x5", kDefault);
        row("0b", "0b1", kDefault);

        // Any other character anywhere, trailing blanks included (the INI reader has stripped those).
        row("trailing space", "10 ", kDefault);
        row("trailing space hex", "0xA ", kDefault);
        row("inner space", "1 0", kDefault);
        row("not hex", "0xG", kDefault);
        row("not hex $", "$G", kDefault);
        row("decimal point", "1.0", kDefault);
        row("exponent", "1e3", kDefault);
        row("hex digit in decimal", "1A", kDefault);
        row("leading newline", "\n10", kDefault);
        row("leading CR", "\r10", kDefault);
        // The explicit length of 3 keeps the NUL inside the QString; built from the plain literal,
        // the text would end before it.
        row("trailing NUL", QString::fromLatin1("10\0", 3), kDefault);
        // These characters count as digits or spaces in Unicode, but only ASCII digits and the
        // prefixes are expected to be accepted.
        row("fullwidth digits", QStringLiteral(u"\uFF11\uFF10"), kDefault);
        row("Arabic-Indic digit", QStringLiteral(u"\u0663"), kDefault);
        row("non-breaking space", QStringLiteral(u"\u00A010"), kDefault);
        row("superscript two", QStringLiteral(u"\u00B2"), kDefault);
    }

    void parse() {
        QFETCH(QString, text);
        QFETCH(std::optional<qint32>, expected);
        QCOMPARE(parseProfileNumber(text), expected);
    }

    // What writeInteger writes must read back as the same number, whatever the number.
    void decimalRoundTrip_data() {
        QTest::addColumn<qint32>("value");
        for (qint32 v : {0, 1, -1, 3, 20, 255, 65536, -65536, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1})
            QTest::addRow("%d", v) << v;
    }

    void decimalRoundTrip() {
        QFETCH(qint32, value);
        QCOMPARE(parseProfileNumber(QString::number(value)), std::optional<qint32>(value));
        // Casting to quint32 prints negative values as their two's-complement pattern, so -1
        // becomes "0xffffffff", which must read back as -1.
        QCOMPARE(parseProfileNumber(QStringLiteral("0x") + QString::number(quint32(value), 16)),
                 std::optional<qint32>(value));
    }
};

// The parser needs no application object, so no QCoreApplication is created.
QTEST_APPLESS_MAIN(TestProfileNumber)
#include "tst_profilenumber.moc"
