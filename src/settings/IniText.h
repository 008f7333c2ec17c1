#pragma once
// The private-profile rules applied to the bytes of a settings file, apart from any file: IniFile reads and
// writes through these, and the fuzz target drives them in memory.
//
// A file is read and written in its own encoding, the way the Windows profile functions treat it:
//  - A file that starts with the UTF-16LE byte order mark (FF FE) is UTF-16LE text after it, and one that
//    starts with the UTF-16BE mark (FE FF) UTF-16BE text, and each stays so: the mark is kept, every line
//    written is in the file's own byte order, and names and values may hold any character.
//  - Any other file, and a new one, is 8-bit text: every byte is one Latin-1 character, so a byte that comes
//    in goes out unchanged. A UTF-8 byte order mark before the first line is skipped, and kept.
//  - But for one kind of it: UTF-16 text without a mark, known by its first two units (its first one in a
//    file of 2 or 3 bytes), each an ASCII character other than NUL in one and the same byte order: an ASCII
//    byte and a NUL, which no 8-bit text holds. It is read as 8-bit, as the profile functions read it, and
//    never written: an 8-bit line in it would leave a file of two encodings.
// Either way a unit that comes in (a byte, or a UTF-16 unit, lone surrogates too) goes out unchanged.
//
// Reading:
//  - A line ends at CR LF, LF or CR.
//  - Blanks are space and tab. A line whose first non-blank character is ';' is a comment.
//  - A line whose first non-blank character is '[' and that holds a ']' is a section header; the name is
//    the text up to the first ']', blanks stripped, and whatever follows that ']' is ignored. A '[' line
//    without ']' is no header and is read like any other line.
//  - Any other line with an '=' is a key: the name is the text before the first '=', the value the text
//    after it, both with blanks stripped. A line without '=' is never a key.
//  - Keys before the first header belong to no section. Only the first section of a name counts (later
//    ones of the same name are never consulted), and in it only the first key of a name.
//  - Names are compared without regard to letter case (Latin-1's in an 8-bit file, Unicode's simple case
//    folding in a UTF-16 one), after stripping blanks from the name asked for. An empty name is a name like
//    any other ("[]" is the section "", "=x" the key "").
//  - A value loses one pair of matching outer quotes (" or ') and is then cut to kMaxValueLength.
//
// Writing keeps every line it does not write byte for byte, line breaks included. The lines it writes
// (a replaced key, a new key, a new section header) are "name=value" or "[name]" ending in CR LF:
//  - an existing key's whole line is replaced in place, keeping the name as the file spells it;
//  - a new key goes right after the last key of the section (after the header when it has none), so
//    comments and blank lines that close a section stay where they are;
//  - a new section goes at the end of the file, after a CR LF when the file does not end in a line break;
//  - a line the new text must follow but that ends the file without a line break gets a CR LF.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace pictile::settings::ini {

// Longest value a read returns, in characters (the profile read's 2048-character buffer, less its NUL).
inline constexpr qsizetype kMaxValueLength = 2047;

enum class Encoding {
    EightBit,
    Utf16Le,          // after its byte order mark
    Utf16Be,          // after its byte order mark
    Utf16WithoutMark, // read as 8-bit, never written
};

// The encoding of the file's bytes, by the rules above.
Encoding encodingOf(QByteArrayView file);

// The value of key in the first section named section, or nullopt when there is no such section or key.
std::optional<QString> findValue(QByteArrayView file, QStringView section, QStringView key);

// Whether withValue can write these into the file: all three must be free of CR and LF, section must not
// hold ']', and key must not hold '=' nor start with ';' or '[' (after its blanks are stripped); in an 8-bit
// file all three must be Latin-1 without NUL. Anything else would not read back as written. A UTF-16 file
// without its mark takes nothing.
bool canWrite(QByteArrayView file, QStringView section, QStringView key, QStringView value);

// The file's bytes with key in section set to value, by the rules above, in the file's own encoding. The
// value is written as given; the names with their blanks stripped. Throws std::invalid_argument when
// canWrite refuses the three.
QByteArray withValue(QByteArrayView file, QStringView section, QStringView key, QStringView value);

} // namespace pictile::settings::ini
