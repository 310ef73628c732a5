#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QSettings;

// What the far end does when a number is dialled.
struct FarEndRule
{
    enum class Kind
    {
        Answer,   // answers after delayMs of ringback
        Busy,     // reports busy as soon as it alerts
        NoAnswer, // rings until the call is ended
        Reject,   // refuses the call: it is cleared at once
    };
    Kind kind = Kind::Answer;
    int delayMs = 2000;

    // Parses "answer", "answer:1500", "busy", "noanswer" or "reject" (any case).
    static bool parse(const QString& text, FarEndRule* rule);
};

struct LineConfig
{
    QString number;
    QString label;
};

struct SpeedDialConfig
{
    QString label;
    QString number;
};

struct AcdAgentConfig
{
    QString user;
    QString password;
    QString extension; // empty: any extension is accepted
};

// Everything the simulator can be told by its INI file. A default-constructed
// SimConfig is what runs without a file: three lines, every number answers
// after two seconds, and no ACD agent, so no ACD login succeeds.
struct SimConfig
{
    QList<LineConfig> lines{{QStringLiteral("201"), QStringLiteral("Line 1")},
                            {QStringLiteral("202"), QStringLiteral("Line 2")},
                            {QStringLiteral("203"), QStringLiteral("Line 3")}};
    QList<SpeedDialConfig> speedDials{{QStringLiteral("Voicemail"), QStringLiteral("8000")}};
    QString voicemailNumber = QStringLiteral("8000");

    FarEndRule defaultFarEnd;
    QHash<QString, FarEndRule> farEndByNumber;

    int keepAliveSeconds = 30; // 0: no keep-alive events
    int registerDelayMs = 500;
    int ringbackDelayMs = 300;
    int parkReturnMs = 15000;
    int micLevel = 5;
    int speakerLevel = 5;

    QString acdServer = QStringLiteral("localhost");
    QString acdPort = QStringLiteral("4500");
    QList<AcdAgentConfig> acdAgents;
    QStringList notReadyReasons{QStringLiteral("Break"), QStringLiteral("Lunch"), QStringLiteral("Meeting"),
                                QStringLiteral("Training")};
    QStringList logoutReasons{QStringLiteral("End of shift"), QStringLiteral("Break"),
                              QStringLiteral("Other")};

    FarEndRule farEndFor(const QString& number) const;

    // The most entries the arrays Acd/Agents and SpeedDials may declare; a
    // file declaring more is refused (the simulator does not start).
    static constexpr int MaxArrayEntries = 10000;

    // Reads the keys present in settings over the defaults; every value that
    // cannot be used is reported in warnings and the default kept. What makes
    // the file unusable (an array over MaxArrayEntries, never read) goes to
    // errors.
    static SimConfig fromSettings(QSettings& settings, QStringList* warnings, QStringList* errors);
};
