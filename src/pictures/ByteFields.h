#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <cstring>

namespace pictile::pictures {

// Fields of a run of bytes, little-endian as the Windows formats (bitmaps, icons, metafiles) and an Intel
// TIFF store them, or big-endian when bigEndian is set (a Motorola TIFF). Every read is checked against the
// end: a field that does not lie wholly inside reads as 0, and has() tells beforehand whether it does. The
// bytes are not copied: they must outlive the fields.
class ByteFields {
public:
    ByteFields(const unsigned char* data, qint64 size) : data_(data), size_(size) {}
    explicit ByteFields(const QByteArray& bytes)
        : ByteFields(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()) {}

    qint64 size() const { return size_; }
    const unsigned char* data() const { return data_; }
    bool has(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= size_ - length; }

    quint16 u16(qint64 at) const {
        if (!has(at, 2))
            return 0;
        const unsigned char* p = data_ + at;
        return bigEndian ? quint16(p[0] << 8 | p[1]) : quint16(p[0] | p[1] << 8);
    }
    quint32 u32(qint64 at) const {
        if (!has(at, 4))
            return 0;
        const unsigned char* p = data_ + at;
        return bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3])
                         : quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    qint32 i32(qint64 at) const { return qint32(u32(at)); }
    bool startsWith(qint64 at, const char* bytes, qint64 length) const {
        return has(at, length) && std::memcmp(data_ + at, bytes, std::size_t(length)) == 0;
    }

    bool bigEndian = false;

private:
    const unsigned char* data_;
    qint64 size_;
};

} // namespace pictile::pictures
