/*
 * Tests how the texts of the recording lists become numeric codes. The two conversions treat
 * unknown text differently: FileFormatCode falls back to 1, the code of "WAV", while
 * CompressionCode returns an empty optional. The last two tests tie the list entries and the fixed
 * constants to these conversions, so that a change on one side shows.
 */
#include "core/media/recordingcodes.h"

#include <QtTest>
#include <optional>

// Lets the optional serve as a column type in the table for the compression codes.
Q_DECLARE_METATYPE(std::optional<qint32>)

class TestRecordingCodes : public QObject
{
    Q_OBJECT

private slots:
    void fileFormatCode_data();
    void fileFormatCode();
    void compressionCode_data();
    void compressionCode();
    void listEntriesInOrder();
    void fixedConfigurationConstants();
};

void TestRecordingCodes::fileFormatCode_data()
{
    QTest::addColumn<QString>("listText");
    QTest::addColumn<qint32>("code");

    QTest::newRow("VTA") << u"VTA"_qs << 0;
    QTest::newRow("WAV") << u"WAV"_qs << 1;
    // Only the exact text "VTA" gives 0. Case and blanks count, and whatever does not match gives
    // 1, even an empty text.
    QTest::newRow("lower case vta") << u"vta"_qs << 1;
    QTest::newRow("VTA with leading space") << u" VTA"_qs << 1;
    QTest::newRow("VTA with trailing space") << u"VTA "_qs << 1;
    QTest::newRow("empty") << u""_qs << 1;
    QTest::newRow("other format") << u"MP3"_qs << 1;
}

void TestRecordingCodes::fileFormatCode()
{
    QFETCH(QString, listText);
    QFETCH(qint32, code);
    QCOMPARE(FileFormatCode(listText), code);
}

void TestRecordingCodes::compressionCode_data()
{
    QTest::addColumn<QString>("listText");
    QTest::addColumn<std::optional<qint32>>("code");

    QTest::newRow("PCM_RAW") << u"PCM_RAW"_qs << std::optional<qint32>(100);
    QTest::newRow("PCM_ADPCM") << u"PCM_ADPCM"_qs << std::optional<qint32>(101);
    // 0 is a real code here, so "no code" needs the empty optional and could not be expressed by
    // 0.
    QTest::newRow("PCMU_RTP_PAYLOAD") << u"PCMU_RTP_PAYLOAD"_qs << std::optional<qint32>(0);
    QTest::newRow("GSM_RTP_PAYLOAD") << u"GSM_RTP_PAYLOAD"_qs << std::optional<qint32>(3);
    // Near misses are neither trimmed nor matched without regard to case, and there is no fallback
    // code as there is for the file format.
    QTest::newRow("lower case") << u"pcm_raw"_qs << std::optional<qint32>();
    QTest::newRow("leading space") << u" PCM_RAW"_qs << std::optional<qint32>();
    QTest::newRow("trailing space") << u"PCM_ADPCM "_qs << std::optional<qint32>();
    QTest::newRow("prefix only") << u"PCM"_qs << std::optional<qint32>();
    QTest::newRow("empty") << u""_qs << std::optional<qint32>();
    QTest::newRow("file format name") << u"WAV"_qs << std::optional<qint32>();
}

void TestRecordingCodes::compressionCode()
{
    QFETCH(QString, listText);
    QFETCH(std::optional<qint32>, code);
    QCOMPARE(CompressionCode(listText), code);
}

void TestRecordingCodes::listEntriesInOrder()
{
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces for one between macro arguments.
    QCOMPARE(FileFormatEntries(), (QStringList{u"VTA"_qs, u"WAV"_qs}));
    QCOMPARE(CompressionEntries(),
             (QStringList{u"PCM_RAW"_qs, u"PCM_ADPCM"_qs, u"PCMU_RTP_PAYLOAD"_qs, u"GSM_RTP_PAYLOAD"_qs}));
    // Every entry the user can pick has a compression code, so Apply always sends one.
    for (const QString& entry : CompressionEntries())
        QVERIFY2(CompressionCode(entry).has_value(), qPrintable(entry));
}

void TestRecordingCodes::fixedConfigurationConstants()
{
    // The codes sent at start-up and on a far-end answer are those of "WAV" and "PCM_ADPCM".
    QCOMPARE(WavFileFormat, FileFormatCode(u"WAV"_qs));
    // Wrapped in an optional so that both sides have the same type. The comparison then also fails
    // if the text has no code at all.
    QCOMPARE(std::optional<qint32>(PcmAdpcmCompression), CompressionCode(u"PCM_ADPCM"_qs));
    // Backslashes kept as characters (an unescaped "\v" would be a vertical tab).
    const QString dir = PickUpRecordingDir;
    // Two characters for the drive, a backslash, the nine of "voicetemp" and the closing backslash
    // make 13. The final backslash counts, as the file name can follow directly.
    QCOMPARE(dir.size(), 13);
    QCOMPARE(dir.count(QChar(u'\\')), 2);
    QCOMPARE(dir, u"c:\\voicetemp\\"_qs);
    QCOMPARE(QString(PickUpRecordingFileName), u"abc"_qs);
}

QTEST_GUILESS_MAIN(TestRecordingCodes)
#include "tst_recordingcodes.moc"
