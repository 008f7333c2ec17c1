#pragma once
#include <QString>

namespace pictile::settings {

// One settings file in the Windows INI form, with the rules of the Windows private-profile functions
// (settings/IniText.h lists them). Like those functions it keeps nothing: every read opens and parses the
// file afresh, every write rewrites it at once, and constructing one touches no disk.
//
// A write replaces the file atomically (QSaveFile: a temporary file beside it, flushed, renamed over it,
// the file's mode kept), so a crash or a full disk leaves the old file whole, never half of a new one.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& fileName() const { return path_; }

    // The value of key in section; defaultValue, its trailing blanks stripped and cut to 2047 characters as
    // the profile read does, when the file, the section or the key is missing. Reading never fails.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The value read as a profile number (settings/ProfileNumber.h); defaultValue when it is none.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // True when the value read as a profile number is not 0; a value that is no number gives defaultValue.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Each of these writes the file at once. Throws pictile::IniWriteError ("Unable to write to <path>") when
    // the file cannot be written, and std::invalid_argument for a section, key or value that an INI file
    // cannot hold (see ini::canWrite); either way the file is left as it was.
    void writeString(const QString& section, const QString& key, const QString& value);
    // In decimal, with a '-' when negative.
    void writeInteger(const QString& section, const QString& key, int value);
    // "1" for true, "0" for false.
    void writeBool(const QString& section, const QString& key, bool value);

private:
    QString path_;
};

} // namespace pictile::settings
