// The RIFF reader and the two clips the game ships: their exact form, their sound, that the generator
// reproduces them, and that malformed files are refused without reading past the buffer.

#include "platform/WaveReader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using pictile::platform::parseWave;

namespace {

// Splits the value into two bytes with the low byte first, as RIFF stores its numbers; 0x1234
// gives the bytes 0x34 then 0x12.
QByteArray le16(quint16 v) {
    const char bytes[2] = {char(v & 0xff), char(v >> 8)};
    return QByteArray(bytes, 2);
}

// Puts the low 16 bits first, so 2206 (0x089E) becomes 9E 08 00 00.
QByteArray le32(quint32 v) {
    return le16(quint16(v & 0xffff)) + le16(quint16(v >> 16));
}

// A chunk with its pad byte when the body's length is odd.
QByteArray chunk(const char* tag, const QByteArray& body) {
    // The tag is taken as exactly four bytes, and the length field counts the body only, never the
    // pad byte.
    QByteArray out = QByteArray(tag, 4) + le32(quint32(body.size())) + body;
    // A three-byte body gives 4 + 4 + 3 + 1 = 12 bytes, while its length field still says 3.
    if (body.size() % 2)
        out += '\0';
    return out;
}

// Writes whatever length it is given and adds no pad byte, so rows can build chunks whose length
// field disagrees with the bytes that follow.
QByteArray chunkWithLength(const char* tag, quint32 length, const QByteArray& body) {
    return QByteArray(tag, 4) + le32(length) + body;
}

// The 16-byte fmt body in RIFF order: format tag, channels, rate, byte rate, block align, bits.
// The byte rate is derived as rate times block align, e.g. 44100 * 4 = 176400 for 16-bit stereo.
QByteArray formatBody(quint16 tag, quint16 channels, quint32 rate, quint16 blockAlign, quint16 bits) {
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits);
}

// Format tag 1 with the block align derived from the frame: 2 channels of 16 bits give 4, and 3
// channels of 8 bits give 3.
QByteArray pcm(quint16 channels, quint32 rate, quint16 bits) {
    return chunk("fmt ", formatBody(1, channels, rate, quint16(channels * bits / 8), bits));
}

// "RIFF", the length field (by default the true length of "WAVE" and the chunks), "WAVE", the chunks.
QByteArray riff(const QByteArray& chunks, std::optional<quint32> lengthField = std::nullopt) {
    // The default length counts "WAVE" and the chunks but not the first 8 bytes, so a file's RIFF
    // body ends at 8 plus this field: 8 + 2206 = 2214 for the click.
    return "RIFF" + le32(lengthField.value_or(quint32(4 + chunks.size()))) + "WAVE" + chunks;
}

// An unopenable path gives an empty array, which the callers' isEmpty checks catch. Both ":/"
// resource paths and disk paths go through here.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The source directory is a string literal, joined to "/resources/" at compile time.
QString committed(const QString& name) {
    return QStringLiteral(PICTILE_SOURCE_DIR "/resources/") + name;
}

} // namespace

class TestWaveReader : public QObject {
    Q_OBJECT
private slots:
    void committedClips_data();
    void committedClips();
    void clickSound();
    void everyPrefixOfAClip_data();
    void everyPrefixOfAClip();
    void generatorReproducesClips_data();
    void generatorReproducesClips();
    void packerRefusesAnotherCheerLength();
    void parse_data();
    void parse();
};

// Each header is spelled out field by field. The click's is 12 + 24 + 8 = 44 bytes and 44 + 2170 =
// 2214, so its field 2206 is 2214 - 8. The cheer's fmt body has 18 bytes and is followed by a fact
// chunk: 12 + 26 + 12 + 8 = 58, then 58 + 22052 - 8 = 22102.
void TestWaveReader::committedClips_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("header");   // everything before the samples
    QTest::addColumn<int>("sampleCount");     // one byte each
    QTest::addColumn<QByteArray>("trailing"); // after the RIFF body
    QTest::addColumn<int>("rate");

    // The click carries four midpoint bytes after its RIFF body, outside the length its field
    // gives.
    QTest::newRow("click") << QStringLiteral(":/ID_WAVECHOICE") << QStringLiteral("click.wav")
                           << "RIFF" + le32(2206) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) +
                                  le32(11025) + le32(11025) + le16(1) + le16(8) + "data" + le32(2170)
                           << 2170 << QByteArray(4, '\x80') << 11025;
    // The cheer has no trailing bytes, and its 22052 samples are even in number, so no pad byte
    // follows them.
    QTest::newRow("cheer") << QStringLiteral(":/ID_WAVEYATTA") << QStringLiteral("cheer.wav")
                           << "RIFF" + le32(22102) + "WAVE" + "fmt " + le32(18) + le16(1) + le16(1) +
                                  le32(22050) + le32(22050) + le16(1) + le16(8) + le16(0) + "fact" + le32(4) +
                                  le32(22052) + "data" + le32(22052)
                           << 22052 << QByteArray() << 22050;
}

// The clips are compiled in under their names, byte for byte the committed files, in the form the game
// ships, and the reader takes the samples from the data chunk and nothing after it.
void TestWaveReader::committedClips() {
    QFETCH(QString, resource);
    QFETCH(QString, file);
    QFETCH(QByteArray, header);
    QFETCH(int, sampleCount);
    QFETCH(QByteArray, trailing);
    QFETCH(int, rate);

    const QByteArray bytes = readFile(resource);
    // The sizes are compared first, so that a mismatch reports the two counts before the longer
    // byte comparison.
    QCOMPARE(bytes.size(), header.size() + sampleCount + trailing.size());
    QCOMPARE(bytes, readFile(committed(file)));
    QCOMPARE(bytes.left(header.size()), header);
    // For the cheer the trailing array is empty and right(0) is empty too, so this line holds
    // trivially.
    QCOMPARE(bytes.right(trailing.size()), trailing);

    const auto clip = parseWave(bytes);
    QVERIFY(clip);
    QCOMPARE(clip->format.sampleFormat(), QAudioFormat::UInt8);
    QCOMPARE(clip->format.channelCount(), 1);
    QCOMPARE(clip->format.sampleRate(), rate);
    // The samples must be exactly the data chunk's bytes: the click's four trailing bytes must not
    // be among them.
    QCOMPARE(clip->samples, bytes.mid(header.size(), sampleCount));
}

// A click tone that starts at full scale and fades evenly to silence.
void TestWaveReader::clickSound() {
    const auto clip = parseWave(readFile(committed("click.wav")));
    QVERIFY(clip);
    const QByteArray& s = clip->samples;
    // The distance from the unsigned 8-bit midpoint 128, from 0 to 128: a sample of 0 gives 128
    // and 255 gives 127.
    const auto level = [&](qsizetype i) { return qAbs(int(quint8(s[i])) - 128); };

    // Full scale may lie at either extreme, depending on which way the tone starts.
    QVERIFY(quint8(s[0]) == 255 || quint8(s[0]) == 0);
    // The last eight samples must sit exactly on the midpoint.
    for (qsizetype i = s.size() - 8; i < s.size(); ++i)
        QCOMPARE(quint8(s[i]), quint8(128));

    // The peak of each 32-sample window never rises and stays on the straight line from full scale to 0.
    constexpr int window = 32;
    // Starts at the largest level, so the first window can never fail the no-rise check.
    int previous = 128;
    // Only whole windows are checked: 2170 samples give 67 windows covering 2144 samples, and the
    // last 26 samples are left out.
    for (qsizetype from = 0; from + window <= s.size(); from += window) {
        int peak = 0;
        for (qsizetype i = from; i < from + window; ++i)
            peak = qMax(peak, level(i));
        // The expected peak falls from 128 at sample 0 to 0 at the last sample; at from = 1085 it
        // is 128 * 1084 / 2169, about 64.
        const double line = 128.0 * double(s.size() - 1 - from) / double(s.size() - 1);
        QVERIFY2(peak <= previous, qPrintable(QStringLiteral("rises at sample %1").arg(from)));
        // Three levels of slack around the line.
        QVERIFY2(qAbs(peak - line) <= 3.0,
                 qPrintable(QStringLiteral("peak %1 at sample %2, line %3").arg(peak).arg(from).arg(line)));
        previous = peak;
    }

    // A tone between 1 and 2 kHz: count the swings across the centre in the first 1000 samples.
    int crossings = 0;
    // Stays 0 until the first nonzero sample, so the first sign taken is not counted as a
    // crossing. Midpoint samples leave the sign unchanged.
    int sign = 0;
    for (qsizetype i = 0; i < 1000; ++i) {
        const int v = int(quint8(s[i])) - 128;
        if (v != 0 && (v > 0 ? 1 : -1) != sign) {
            crossings += sign != 0;
            sign = v > 0 ? 1 : -1;
        }
    }
    // 1000 samples last 1000 / rate seconds, and each cycle crosses twice: 300 crossings at 11025
    // Hz give 150 / 0.0907, about 1654 Hz.
    const double hertz = crossings / 2.0 / (1000.0 / clip->format.sampleRate());
    QVERIFY2(hertz >= 1000 && hertz <= 2000, qPrintable(QString::number(hertz)));
}

void TestWaveReader::everyPrefixOfAClip_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("riffEnd");
    // Each value is 8 plus the RIFF length field: 8 + 2206 and 8 + 22102.
    QTest::newRow("click") << QStringLiteral("click.wav") << 2214;
    QTest::newRow("cheer") << QStringLiteral("cheer.wav") << 22110;
}

// Cut anywhere, a clip is refused until its whole RIFF body is there; the click's four bytes after the body
// are not needed. (With AddressSanitizer this also shows that no cut makes the reader look past the buffer.)
void TestWaveReader::everyPrefixOfAClip() {
    QFETCH(QString, file);
    QFETCH(int, riffEnd);
    const QByteArray bytes = readFile(committed(file));
    QVERIFY(!bytes.isEmpty());
    // The loop runs up to the whole file: for the 2218-byte click, the prefixes of 2214 to 2218
    // bytes must be accepted.
    for (qsizetype n = 0; n <= bytes.size(); ++n) {
        // A copy, so the reader sees a buffer that really ends there.
        const QByteArray prefix(bytes.constData(), n);
        QVERIFY2(parseWave(prefix).has_value() == (n >= riffEnd), qPrintable(QString::number(n)));
    }
}

void TestWaveReader::generatorReproducesClips_data() {
    QTest::addColumn<QString>("file");
    // Set for the cheer, whose samples come from a speech synthesizer, so only the packing step
    // can be reproduced here.
    QTest::addColumn<bool>("fromSamples"); // packs the committed clip's own samples, as make-clips.sh does
    QTest::newRow("click") << QStringLiteral("click.wav") << false;
    QTest::newRow("cheer") << QStringLiteral("cheer.wav") << true;
}

// The click comes from make-clips alone; the cheer's speech comes from espeak-ng, so what is checked is that
// make-clips packs its samples into exactly the committed file.
void TestWaveReader::generatorReproducesClips() {
    QFETCH(QString, file);
    QFETCH(bool, fromSamples);
    const QByteArray expected = readFile(committed(file));
    QVERIFY(!expected.isEmpty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(file);
    QStringList args;
    // The committed clip's parsed samples are written as a raw file for the packer to read.
    if (fromSamples) {
        const auto clip = parseWave(expected);
        QVERIFY(clip);
        QFile samples(dir.filePath("samples.u8"));
        QVERIFY(samples.open(QIODevice::WriteOnly));
        QCOMPARE(samples.write(clip->samples), clip->samples.size());
        samples.close();
        args << "cheer" << samples.fileName() << out;
    } else {
        args << "click" << out;
    }
    QProcess packer;
    packer.start(PICTILE_MAKE_CLIPS, args);
    // This fails if the packer could not start or did not finish within the default wait.
    QVERIFY(packer.waitForFinished());
    QCOMPARE(packer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(packer.exitCode(), 0);
    // The output must match the committed file byte for byte.
    QCOMPARE(readFile(out), expected);
}

// The cheer is one second long; the packer will not quietly make another length from what the script gave it.
void TestWaveReader::packerRefusesAnotherCheerLength() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // One sample either side of the committed 22052.
    for (const int count : {22051, 22053}) {
        QFile samples(dir.filePath("samples.u8"));
        QVERIFY(samples.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Midpoint silence, so only the count differs from an acceptable input.
        samples.write(QByteArray(count, '\x80'));
        samples.close();
        const QString out = dir.filePath("cheer.wav");
        QProcess packer;
        packer.start(PICTILE_MAKE_CLIPS, {"cheer", samples.fileName(), out});
        QVERIFY(packer.waitForFinished());
        QVERIFY2(packer.exitCode() != 0, qPrintable(QString::number(count)));
        // A refused count must leave no output file behind.
        QVERIFY(!QFile::exists(out));
    }
}

void TestWaveReader::parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("samples");

    const QByteArray four("\x10\x20\x30\x40", 4);
    // An odd-sized body, used to exercise pad bytes.
    const QByteArray three("\x11\x22\x33", 3);
    const QByteArray mono8 = pcm(1, 8000, 8);
    const QByteArray data = chunk("data", four);

    // Accepted
    QTest::newRow("8-bit mono") << riff(mono8 + data) << true << 8000 << 1 << 8 << four;
    // Eight bytes make two 16-bit stereo frames, of 4 bytes each.
    QTest::newRow("16-bit stereo") << riff(pcm(2, 44100, 16) + chunk("data", four + four)) << true << 44100
                                   << 2 << 16 << four + four;
    // The two extra bytes are an extension-size field of 0.
    QTest::newRow("fmt of 18 bytes") << riff(chunk("fmt ", formatBody(1, 1, 8000, 1, 8) + le16(0)) + data)
                                     << true << 8000 << 1 << 8 << four;
    QTest::newRow("fmt of 40 bytes")
        << riff(chunk("fmt ", formatBody(1, 1, 8000, 1, 8) + QByteArray(24, 'x')) + data) << true << 8000 << 1
        << 8 << four;
    QTest::newRow("fact and unknown chunks skipped")
        << riff(mono8 + chunk("fact", le32(4)) + chunk("LIST", QByteArray("INFOISFT\x04\0\0\0abcd", 16)) +
                data)
        << true << 8000 << 1 << 8 << four;
    QTest::newRow("odd unknown chunk and its pad byte skipped")
        << riff(mono8 + chunk("junk", three) + data) << true << 8000 << 1 << 8 << four;
    QTest::newRow("odd data chunk with its pad byte")
        << riff(mono8 + chunk("data", three) + chunk("junk", four)) << true << 8000 << 1 << 8 << three;
    // The data chunk is the last one and the buffer ends at its final sample, with no pad byte.
    QTest::newRow("odd data chunk last, pad byte left off")
        << riff(mono8 + chunkWithLength("data", 3, three)) << true << 8000 << 1 << 8 << three;
    QTest::newRow("data before fmt") << riff(data + mono8) << true << 8000 << 1 << 8 << four;
    QTest::newRow("empty data chunk")
        << riff(mono8 + chunk("data", {})) << true << 8000 << 1 << 8 << QByteArray();
    // A 16-bit mono frame is 2 bytes, so 5 bytes give two frames and the fifth byte is dropped.
    QTest::newRow("partial frame dropped")
        << riff(pcm(1, 8000, 16) + chunk("data", four + "\x50")) << true << 8000 << 1 << 16 << four;
    QTest::newRow("bytes after the RIFF body ignored")
        << riff(mono8 + data) + "\x80\x80\x80\x80" << true << 8000 << 1 << 8 << four;
    // This chunk lies outside the RIFF length, so it is not counted as a second data chunk.
    QTest::newRow("a chunk after the RIFF body is no chunk")
        << riff(mono8 + data) + chunk("data", three) << true << 8000 << 1 << 8 << four;

    // Refused
    const QByteArray none;
    // The zeros and the empty array fill columns that parse() never reads for refused rows.
    const auto refuse = [&](const char* name, const QByteArray& bytes) {
        QTest::newRow(name) << bytes << false << 0 << 0 << 0 << none;
    };
    refuse("empty", {});
    // The RIFF header is 12 bytes, so cutting at 11 loses the last byte of "WAVE".
    refuse("RIFF header cut short", riff(mono8 + data).left(11));
    refuse("not RIFF", "RIFX" + riff(mono8 + data).mid(4));
    refuse("not WAVE", riff(mono8 + data).replace(8, 4, "AVI "));
    // The length field claims two bytes more than the buffer holds.
    refuse("RIFF length past the buffer", riff(mono8 + data, 4 + quint32((mono8 + data).size()) + 2));
    refuse("RIFF length 0xffffffff", riff(mono8 + data, 0xffffffffu));
    // A length below 4 cannot even hold "WAVE".
    refuse("RIFF length below 4", riff({}, 3));
    // The chunk claims 5 bytes where 4 follow, so it runs past the RIFF body and the buffer alike.
    refuse("chunk past the RIFF body", riff(mono8 + chunkWithLength("data", 5, four)));
    // The buffer holds the claimed 8 bytes, but they extend past the RIFF length, so the bound is
    // the RIFF body and not the buffer.
    refuse("chunk past the RIFF body, buffer long enough",
           riff(mono8 + chunkWithLength("data", 8, four)) + four + four);
    // Chunk lengths at the top of the 32-bit range.
    refuse("chunk length 0xffffffff", riff(mono8 + chunkWithLength("data", 0xffffffffu, four)));
    refuse("chunk length 0xfffffffe after the data",
           riff(mono8 + data + chunkWithLength("junk", 0xfffffffeu, four)));
    refuse("chunk header cut short", riff(mono8 + data + "LIST"));
    refuse("no fmt", riff(data));
    refuse("no data", riff(mono8 + chunk("fact", le32(4))));
    refuse("only the header", riff({}));
    // Fourteen bytes stop before the bits-per-sample field.
    refuse("fmt of 14 bytes", riff(chunk("fmt ", formatBody(1, 1, 8000, 1, 8).left(14)) + data));
    refuse("two fmt chunks", riff(mono8 + mono8 + data));
    refuse("two data chunks", riff(mono8 + data + data));
    refuse("IEEE float", riff(chunk("fmt ", formatBody(3, 1, 8000, 4, 32)) + data));
    refuse("ADPCM", riff(chunk("fmt ", formatBody(2, 1, 8000, 256, 4)) + data));
    refuse("extensible",
           riff(chunk("fmt ", formatBody(0xfffe, 1, 8000, 1, 8) + le16(22) + QByteArray(22, 0)) + data));
    // Block align 0 matches 0 * 8 / 8, so only the channel count itself refuses this row.
    refuse("zero channels", riff(chunk("fmt ", formatBody(1, 0, 8000, 0, 8)) + data));
    refuse("three channels", riff(pcm(3, 8000, 8) + data));
    refuse("zero rate", riff(chunk("fmt ", formatBody(1, 1, 0, 1, 8)) + data));
    // 0x80000000 does not fit the signed int that sampleRate() returns.
    refuse("rate past 32 bits signed", riff(chunk("fmt ", formatBody(1, 1, 0x80000000u, 1, 8)) + data));
    refuse("24 bits", riff(pcm(1, 8000, 24) + data));
    refuse("zero bits", riff(chunk("fmt ", formatBody(1, 1, 8000, 1, 0)) + data));
    // Block align 1 where a 16-bit mono frame takes 2 bytes.
    refuse("block align not the frame size", riff(chunk("fmt ", formatBody(1, 1, 8000, 1, 16)) + data));
}

void TestWaveReader::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(QByteArray, samples);

    const auto clip = parseWave(bytes);
    QCOMPARE(clip.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(clip->format.sampleRate(), rate);
    QCOMPARE(clip->format.channelCount(), channels);
    // Only 8-bit and 16-bit rows are accepted, so any other bit count maps to Int16 here.
    QCOMPARE(clip->format.sampleFormat(), bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    QCOMPARE(clip->samples, samples);
}

// A GUI-less main, since parsing and running processes need no windows.
QTEST_GUILESS_MAIN(TestWaveReader)
#include "tst_wavereader.moc"
