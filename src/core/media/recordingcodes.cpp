/*
 * Supplies the entry texts of the two recording lists and turns a chosen text back into its code.
 * The texts in the lists and in the comparisons must stay identical.
 */
#include "core/media/recordingcodes.h"

QStringList FileFormatEntries()
{
    return {QStringLiteral("VTA"), QStringLiteral("WAV")};
}

QStringList CompressionEntries()
{
    return {QStringLiteral("PCM_RAW"), QStringLiteral("PCM_ADPCM"), QStringLiteral("PCMU_RTP_PAYLOAD"),
            QStringLiteral("GSM_RTP_PAYLOAD")};
}

qint32 FileFormatCode(const QString& listText)
{
    return listText == u"VTA" ? VtaFileFormat : WavFileFormat;
}

// Test the optional itself, not the number: PCMU_RTP_PAYLOAD has the valid code 0.
std::optional<qint32> CompressionCode(const QString& listText)
{
    if (listText == u"PCM_RAW")
        return PcmRawCompression;
    if (listText == u"PCM_ADPCM")
        return PcmAdpcmCompression;
    if (listText == u"PCMU_RTP_PAYLOAD")
        return PcmuRtpPayloadCompression;
    if (listText == u"GSM_RTP_PAYLOAD")
        return GsmRtpPayloadCompression;
    return std::nullopt;
}
