#pragma once

#include <QString>

class EventOutbox;
struct SimConfig;

// The codes of the recording settings as the softphone takes them. The
// console has a table of its own (src/core/media/recordingcodes.h); the simulator
// keeps this copy because it stands for the softphone on the other side of
// the bus and links nothing of the console.
namespace RecordingCode {
// SetRecordingFileFormat
inline constexpr int VtaFileFormat = 0;
inline constexpr int WavFileFormat = 1;
// SetCompressionFormat
inline constexpr int PcmRawCompression = 100;
inline constexpr int PcmAdpcmCompression = 101;
inline constexpr int PcmuRtpPayloadCompression = 0;
inline constexpr int GsmRtpPayloadCompression = 3;
} // namespace RecordingCode

// The phone's audio: microphone and speaker levels and mute, the recording
// settings, playback of a file and "voice with smile". Levels run from 0 to
// MaxLevel and stay at the ends. Nothing is played, recorded or written: the
// settings are stored and the events a phone gives are posted. Which calls
// are being recorded is the calls' business; they ask recordsNewCalls().
class SoftphoneAudio
{
public:
    static constexpr int MaxLevel = 10;

    SoftphoneAudio(const SimConfig& config, EventOutbox& events);

    // The start levels of the configuration, no mute, default settings.
    void reset();

    void micVolumeUp();
    void micVolumeDown();
    void speakerVolumeUp();
    void speakerVolumeDown();
    void muteMic(int state);
    void muteSpeaker(bool mute);

    void setRecordAllCalls(bool on);
    void setRecording(bool on);
    void setRecordingFileDir(const QString& dir);
    void setRecordingFileName(const QString& fileName);
    void setRecordingFileFormat(int format);
    void setCompressionFormat(int format);
    // A call that connects from now on is recorded.
    bool recordsNewCalls() const { return m_recordAllCalls || m_recording; }

    void playFile(const QString& fileName);
    // Stops a playback; false when nothing plays.
    bool stopPlayback();
    void setVoiceWithSmile(bool on);

    int micLevel() const { return m_micLevel; }
    int speakerLevel() const { return m_speakerLevel; }
    bool micMuted() const { return m_micMuted; }
    bool speakerMuted() const { return m_speakerMuted; }
    bool recordAllCalls() const { return m_recordAllCalls; }
    bool recording() const { return m_recording; }
    int recordingFileFormat() const { return m_fileFormat; }
    int compressionFormat() const { return m_compression; }
    QString recordingFileDir() const { return m_recordingDir; }
    QString recordingFileName() const { return m_recordingFileName; }
    bool playing() const { return m_playing; }
    bool voiceWithSmile() const { return m_voiceWithSmile; }

private:
    void postMicVolume();
    void postSpkVolume();

    const SimConfig& m_config;
    EventOutbox& m_events;
    int m_micLevel = 5;
    int m_speakerLevel = 5;
    bool m_micMuted = false;
    bool m_speakerMuted = false;
    bool m_recordAllCalls = false;
    bool m_recording = false;
    int m_fileFormat = RecordingCode::VtaFileFormat;
    int m_compression = RecordingCode::PcmRawCompression;
    QString m_recordingDir;
    QString m_recordingFileName;
    bool m_playing = false;
    bool m_voiceWithSmile = false;
};
