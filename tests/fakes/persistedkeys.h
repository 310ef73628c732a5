#pragma once

#include <QString>
#include <QStringList>

// The console's persisted fields as their users know them, kept apart from
// the console's own list so that the tests catch a key that goes missing,
// changes its name or moves: the 15 text fields and then the 2 check boxes,
// in the order they are read at start-up and written at close.
namespace PersistedKeys {

inline const QString Application = QStringLiteral("QELT API Tester");
inline const QString Section = QStringLiteral("Settings");

inline const QStringList TextFields = {QStringLiteral("txtPhoneNumber"),
                                       QStringLiteral("txtTransferTo"),
                                       QStringLiteral("txtConferenceTo"),
                                       QStringLiteral("txtMeetMe"),
                                       QStringLiteral("txtAcdServer"),
                                       QStringLiteral("txtAcdPort"),
                                       QStringLiteral("txtAcdUID"),
                                       QStringLiteral("txtAcdPWD"),
                                       QStringLiteral("txtAcdExtension"),
                                       QStringLiteral("txtRecordingFileDir"),
                                       QStringLiteral("txtRecordingFileName"),
                                       QStringLiteral("txtPlaybackFileName"),
                                       QStringLiteral("txtExtMobilityServer"),
                                       QStringLiteral("txtExtMobilityUID"),
                                       QStringLiteral("txtExtMobilityPWD")};

inline const QStringList CheckBoxes = {QStringLiteral("chkRecordAllCalls"), QStringLiteral("chkMuteSpeaker")};

inline const QStringList All = TextFields + CheckBoxes;

} // namespace PersistedKeys
