/*
 * Stores the audio settings of the simulated phone and posts events when levels, mutes, recording
 * or playback are set. The setters that validate do so before they store, so a refused value
 * leaves the old one in place. Level and mute are kept apart, which lets a level survive muting.
 * The recording directory, file name and formats, the record-all flag and voice with smile are
 * stored without an event. reset() puts everything back to the start values and posts nothing
 * either.
 */
#include "sim/softphoneaudio.h"

#include "sim/simconfig.h"
#include "sim/simerror.h"
#include "sim/softphoneevents.h"

#include <QFileInfo>

namespace {
[[noreturn]] void refuse(const QString& message)
{
    throw SimError{SimReason::InvalidArgument, message};
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}
} // namespace

SoftphoneAudio::SoftphoneAudio(const SimConfig& config, EventOutbox& events)
    : m_config(config), m_events(events)
{
}

void SoftphoneAudio::reset()
{
    // The configured levels are clamped here, since the volume steps rely on a start value in
    // range: 12 becomes 10 and -3 becomes 0.
    m_micLevel = qBound(0, m_config.micLevel, MaxLevel);
    m_speakerLevel = qBound(0, m_config.speakerLevel, MaxLevel);
    m_micMuted = false;
    m_speakerMuted = false;
    m_recordAllCalls = false;
    m_recording = false;
    m_fileFormat = RecordingCode::VtaFileFormat;
    m_compression = RecordingCode::PcmRawCompression;
    m_recordingDir.clear();
    m_recordingFileName.clear();
    m_playing = false;
    m_voiceWithSmile = false;
}

void SoftphoneAudio::postMicVolume()
{
    // The microphone's stored level is sent even while muted, with the mute as a separate
    // argument; the speaker event has no such argument and sends 0 instead.
    m_events.post(&SoftphoneEvents::MicVolume, m_micLevel, m_micMuted ? 1 : 0);
}

// The level heard: nothing while the speaker is muted.
void SoftphoneAudio::postSpkVolume()
{
    m_events.post(&SoftphoneEvents::SpkVolume, m_speakerMuted ? 0 : m_speakerLevel);
}

void SoftphoneAudio::micVolumeUp()
{
    // At MaxLevel the value stays, but the event is still posted, so every press gets a response.
    m_micLevel = qMin(m_micLevel + 1, MaxLevel);
    postMicVolume();
}

void SoftphoneAudio::micVolumeDown()
{
    m_micLevel = qMax(m_micLevel - 1, 0);
    postMicVolume();
}

void SoftphoneAudio::speakerVolumeUp()
{
    // While muted, the stored level still moves: from 5 this stores 6 and posts 0, and unmuting
    // then posts 6.
    m_speakerLevel = qMin(m_speakerLevel + 1, MaxLevel);
    postSpkVolume();
}

void SoftphoneAudio::speakerVolumeDown()
{
    m_speakerLevel = qMax(m_speakerLevel - 1, 0);
    postSpkVolume();
}

void SoftphoneAudio::muteMic(int state)
{
    if (state != 0 && state != 1)
        refuse(QStringLiteral("Mute state must be 0 or 1, not %1").arg(state));
    m_micMuted = state == 1;
    postMicVolume();
}

void SoftphoneAudio::muteSpeaker(bool mute)
{
    m_speakerMuted = mute;
    postSpkVolume();
}

void SoftphoneAudio::setRecordAllCalls(bool on)
{
    m_recordAllCalls = on;
}

void SoftphoneAudio::setRecording(bool on)
{
    // Calls read this flag when they connect, through recordsNewCalls().
    m_recording = on;
    m_events.post(&SoftphoneEvents::DisplayUpdate, QStringLiteral("Recording ") + onOff(on), 0);
}

void SoftphoneAudio::setRecordingFileDir(const QString& dir)
{
    // Trimming serves the test alone; the directory is stored as given, outer blanks included.
    if (dir.trimmed().isEmpty())
        refuse(QStringLiteral("No recording directory given"));
    m_recordingDir = dir;
}

void SoftphoneAudio::setRecordingFileName(const QString& fileName)
{
    if (fileName.trimmed().isEmpty())
        refuse(QStringLiteral("No recording file name given"));
    // Both separators are refused on every platform, so the directory can come only from
    // setRecordingFileDir.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        refuse(QStringLiteral("A recording file name must not contain a directory"));
    m_recordingFileName = fileName;
}

void SoftphoneAudio::setRecordingFileFormat(int format)
{
    if (format != RecordingCode::VtaFileFormat && format != RecordingCode::WavFileFormat)
        refuse(QStringLiteral("Unknown recording file format %1").arg(format));
    m_fileFormat = format;
}

void SoftphoneAudio::setCompressionFormat(int format)
{
    // The codes have gaps (0, 3, 100, 101), so each is compared by name; a range test would let 50
    // through.
    if (format != RecordingCode::PcmRawCompression && format != RecordingCode::PcmAdpcmCompression &&
        format != RecordingCode::PcmuRtpPayloadCompression &&
        format != RecordingCode::GsmRtpPayloadCompression)
        refuse(QStringLiteral("Unknown compression format %1").arg(format));
    m_compression = format;
}

void SoftphoneAudio::playFile(const QString& fileName)
{
    if (fileName.isEmpty())
        refuse(QStringLiteral("No file name given"));
    const QFileInfo info(fileName);
    // isFile() is false for a directory as well as for a missing path, so both are reported as
    // NotFound.
    if (!info.isFile())
        throw SimError{SimReason::NotFound, QStringLiteral("File not found: %1").arg(fileName)};
    if (!info.isReadable())
        throw SimError{SimReason::Failed, QStringLiteral("Cannot read the file %1").arg(fileName)};
    // Nothing ends a playback by itself: the flag stays until stopPlayback() or reset(). Playing
    // another file meanwhile just posts the new name.
    m_playing = true;
    m_events.post(&SoftphoneEvents::DisplayUpdate, QStringLiteral("Playing ") + info.fileName(), 0);
}

bool SoftphoneAudio::stopPlayback()
{
    if (!m_playing)
        return false;
    m_playing = false;
    m_events.post(&SoftphoneEvents::DisplayUpdate, QStringLiteral("Playback stopped"), 0);
    return true;
}

void SoftphoneAudio::setVoiceWithSmile(bool on)
{
    m_voiceWithSmile = on;
}
