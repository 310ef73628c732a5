// Recording configuration and control; the code tables live in recordingcodes.
#include "core/media/recordingcodes.h"
#include "gui/app/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

namespace {

// Empty once leading and trailing space characters are removed.
bool onlySpaces(const QString& text)
{
    // True for an empty text as well, since all_of holds over no characters. Only U+0020 counts: a
    // lone tab makes this false.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == QLatin1Char(' '); });
}

} // namespace

void Form1::Command51_Click()
{
    trapped([this] {
        // The setters run in this order, so if one throws, those before it have been called and
        // the rest are skipped.
        qelt().SetRecordAllCalls(chkRecordAllCalls->isChecked());
        qelt().SetRecordingFileFormat(FileFormatCode(cmbFileFormat->currentText()));
        // Without a code for the chosen text, no compression format is sent at all.
        if (const auto code = CompressionCode(cmbCompressionFormat->currentText()))
            qelt().SetCompressionFormat(*code);
        // Tested for blanks but passed on untrimmed.
        if (const QString dir = txtRecordingFileDir->text(); !onlySpaces(dir))
            qelt().SetRecordingFileDir(dir);
        if (const QString name = txtRecordingFileName->text(); !onlySpaces(name))
            qelt().SetRecordingFileName(name);
    });
}

void Form1::Command49_Click()
{
    trapped([this] { qelt().SetRecording(true); });
}

void Form1::Command50_Click()
{
    trapped([this] { qelt().SetRecording(false); });
}
