#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// The one home of the recording code tables: what each entry of the two recording lists means to
// the softphone component, and the fixed configuration sent without reading the lists.

// File format codes (argument of SetRecordingFileFormat).
inline constexpr qint32 VtaFileFormat = 0;
inline constexpr qint32 WavFileFormat = 1;

// Compression codes (argument of SetCompressionFormat).
inline constexpr qint32 PcmRawCompression = 100;
inline constexpr qint32 PcmAdpcmCompression = 101;
inline constexpr qint32 PcmuRtpPayloadCompression = 0;
inline constexpr qint32 GsmRtpPayloadCompression = 3;

// Directory and file name sent with the fixed configuration when the far end answers a call.
inline constexpr QLatin1StringView PickUpRecordingDir("c:\\voicetemp\\");
inline constexpr QLatin1StringView PickUpRecordingFileName("abc");

// The entries of the file format list, in the order they are added.
QStringList FileFormatEntries();

// The entries of the compression list, in the order they are added.
QStringList CompressionEntries();

// The file format code of a list text: VtaFileFormat for exactly "VTA", WavFileFormat for any other.
qint32 FileFormatCode(const QString& listText);

// The compression code of a list text (exact, case-sensitive), or nullopt when it has none.
std::optional<qint32> CompressionCode(const QString& listText);
