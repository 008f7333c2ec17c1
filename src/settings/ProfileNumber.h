#pragma once
#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace pictile::settings {

// The number in a settings value, read the way the original's integer conversion reads it; nullopt means
// "not a number: use the key's default".
//
//  1. Text longer than 2 characters that starts with "0x" or "0X": the rest must be hexadecimal.
//  2. Otherwise, after any leading blanks (spaces and tabs), either an optional '+' or '-' and decimal
//     digits, or one of "$", "x", "X", "0x", "0X" followed by hexadecimal digits, with no sign.
//  3. Anything else is not a number: empty text, a character in any other place (trailing blanks
//     included), a prefix or sign without a digit, a decimal value outside the signed 32-bit range.
//
// Hexadecimal takes any number of digits whose value fits in 32 bits (leading zeros are free), and those 32
// bits are the two's complement number: "0x80000000" is INT_MIN, "$FFFFFFFF" is -1. "-0" and "+0" are 0.
std::optional<qint32> parseProfileNumber(QStringView text);

} // namespace pictile::settings
