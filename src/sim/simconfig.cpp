/*
 * Turns the simulator's INI settings into a SimConfig. fromSettings() starts from the defaults and
 * replaces what the file gives; a value it cannot use leaves the default in place and adds a
 * warning, while an array over the cap adds an error. The helpers read keys relative to the group
 * or array QSettings has open, so each one opened must be closed before the next section is read.
 * The far-end rules read here are looked up later by farEndFor().
 */
#include "sim/simconfig.h"

#include <QSettings>

// Reads "answer:500" as an answer after 500 ms, and "answer" or "answer:" as one with the default
// delay. Case and outer blanks do not matter. On false, *rule is left as it was.
bool FarEndRule::parse(const QString& text, FarEndRule* rule)
{
    const QString word = text.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    // Takes everything after the first colon, so "answer:1:2" yields "1:2", which is no number and
    // is refused.
    const QString delay = text.section(QLatin1Char(':'), 1).trimmed();
    FarEndRule parsed;
    // Only an answer takes a delay.
    if (word != QLatin1String("answer") && !delay.isEmpty())
        return false;
    if (word == QLatin1String("answer")) {
        parsed.kind = Kind::Answer;
        if (!delay.isEmpty()) {
            bool ok = false;
            parsed.delayMs = delay.toInt(&ok);
            if (!ok || parsed.delayMs < 0)
                return false;
        }
    } else if (word == QLatin1String("busy")) {
        parsed.kind = Kind::Busy;
    } else if (word == QLatin1String("noanswer")) {
        parsed.kind = Kind::NoAnswer;
    } else if (word == QLatin1String("reject")) {
        parsed.kind = Kind::Reject;
    } else {
        return false;
    }
    *rule = parsed;
    return true;
}

FarEndRule SimConfig::farEndFor(const QString& number) const
{
    // The number must equal the key in the settings exactly; any other gets the default rule.
    return farEndByNumber.value(number, defaultFarEnd);
}

namespace {
// QSettings turns a value with commas into a list; join it back so that a
// label such as "Smith, John" stays one text.
QString textValue(const QSettings& settings, const QString& key, const QString& fallback)
{
    // Only a missing key gives the fallback: a key with an empty value yields an empty text and so
    // overrides the default.
    if (!settings.contains(key))
        return fallback;
    const QVariant value = settings.value(key);
    // The blanks around the comma are not kept: "Smith,John" also comes back as "Smith, John".
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

void readInt(const QSettings& settings, const QString& key, int min, int max, int* target,
             QStringList* warnings)
{
    if (!settings.contains(key))
        return;
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    // Both bounds are allowed, and a value outside is not clamped: a MicLevel of 11 keeps the
    // default rather than becoming 10.
    if (!ok || value < min || value > max) {
        *warnings << QStringLiteral("%1: expected a whole number from %2 to %3, kept %4")
                         .arg(key)
                         .arg(min)
                         .arg(max)
                         .arg(*target);
        return;
    }
    *target = value;
}

QStringList reasonList(const QString& text)
{
    // Splitting an empty text would give a list with one empty reason instead of no reasons.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(':'));
}

// More lines than this are cut off with a warning, unlike the arrays checked by arrayWithinCap(),
// which are then not read at all.
constexpr int MaxLines = 16;

// The size an array declares, checked before a single entry is read: a size
// over the cap would otherwise cost a lookup and an entry per declared index.
bool arrayWithinCap(int size, const QString& key, QStringList* errors)
{
    if (size <= SimConfig::MaxArrayEntries)
        return true;
    *errors << QStringLiteral("%1: declares %2 entries, at most %3 are allowed")
                   .arg(key)
                   .arg(size)
                   .arg(SimConfig::MaxArrayEntries);
    return false;
}
} // namespace

// Both lists are written to without a null check, so the caller has to pass them. settings is not
// const because opening groups and arrays changes its position.
SimConfig SimConfig::fromSettings(QSettings& settings, QStringList* warnings, QStringList* errors)
{
    SimConfig config;

    // QSettings reads the INI section [General] as the keys without a group.
    readInt(settings, QStringLiteral("KeepAliveSeconds"), 0, 3600, &config.keepAliveSeconds, warnings);
    readInt(settings, QStringLiteral("RegisterDelayMs"), 0, 60000, &config.registerDelayMs, warnings);
    readInt(settings, QStringLiteral("RingbackDelayMs"), 0, 60000, &config.ringbackDelayMs, warnings);
    readInt(settings, QStringLiteral("ParkReturnMs"), 0, 3600000, &config.parkReturnMs, warnings);
    config.voicemailNumber = textValue(settings, QStringLiteral("VoicemailNumber"), config.voicemailNumber);

    settings.beginGroup(QStringLiteral("Audio"));
    readInt(settings, QStringLiteral("MicLevel"), 0, 10, &config.micLevel, warnings);
    readInt(settings, QStringLiteral("SpeakerLevel"), 0, 10, &config.speakerLevel, warnings);
    settings.endGroup();

    const int lineCount = settings.beginReadArray(QStringLiteral("Lines"));
    if (lineCount > MaxLines)
        *warnings << QStringLiteral("Lines: at most %1 lines, the rest ignored").arg(MaxLines);
    // A missing or empty Lines array keeps the default lines; a single declared line replaces them
    // all.
    if (lineCount > 0) {
        config.lines.clear();
        // With 20 lines declared, the first 16 are read.
        for (int i = 0; i < qMin(lineCount, MaxLines); ++i) {
            settings.setArrayIndex(i);
            const QString number = textValue(settings, QStringLiteral("Number"), QString::number(201 + i));
            const QString label =
                textValue(settings, QStringLiteral("Label"), QStringLiteral("Line %1").arg(i + 1));
            config.lines.append({number, label});
        }
    }
    settings.endArray();

    // The group is looked for first because the size is 0 both for a missing array and for an
    // empty one: a missing one keeps the default speed dials, an empty one clears them.
    if (settings.childGroups().contains(QStringLiteral("SpeedDials"))) {
        int count = settings.beginReadArray(QStringLiteral("SpeedDials"));
        if (arrayWithinCap(count, QStringLiteral("SpeedDials"), errors))
            config.speedDials.clear();
        else
            count = 0;
        // After an error the count is 0: nothing is read and the defaults stay, but the array
        // still has to be closed.
        for (int i = 0; i < count; ++i) {
            settings.setArrayIndex(i);
            config.speedDials.append({textValue(settings, QStringLiteral("Label"), QString()),
                                      textValue(settings, QStringLiteral("Number"), QString())});
        }
        settings.endArray();
    }

    settings.beginGroup(QStringLiteral("FarEnd"));
    // Each key is a phone number, except "Default" in any case, which sets the rule for all
    // numbers not listed.
    for (const QString& key : settings.childKeys()) {
        FarEndRule rule;
        const QString text = textValue(settings, key, QString());
        if (!FarEndRule::parse(text, &rule)) {
            *warnings << QStringLiteral("FarEnd/%1: cannot use \"%2\" (answer[:ms], busy, noanswer, reject)")
                             .arg(key, text);
            continue;
        }
        if (key.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
            config.defaultFarEnd = rule;
        else
            config.farEndByNumber.insert(key, rule);
    }
    settings.endGroup();

    settings.beginGroup(QStringLiteral("Acd"));
    config.acdServer = textValue(settings, QStringLiteral("Server"), config.acdServer);
    config.acdPort = textValue(settings, QStringLiteral("Port"), config.acdPort);
    // An empty value clears the reasons, while a missing key keeps the default ones.
    if (settings.contains(QStringLiteral("NotReadyReasons")))
        config.notReadyReasons =
            reasonList(textValue(settings, QStringLiteral("NotReadyReasons"), QString()));
    if (settings.contains(QStringLiteral("LogoutReasons")))
        config.logoutReasons = reasonList(textValue(settings, QStringLiteral("LogoutReasons"), QString()));
    // Opened inside the Acd group, so the entries are read from Acd/Agents.
    int agentCount = settings.beginReadArray(QStringLiteral("Agents"));
    if (!arrayWithinCap(agentCount, QStringLiteral("Acd/Agents"), errors))
        agentCount = 0;
    for (int i = 0; i < agentCount; ++i) {
        settings.setArrayIndex(i);
        AcdAgentConfig agent{textValue(settings, QStringLiteral("User"), QString()),
                             textValue(settings, QStringLiteral("Password"), QString()),
                             textValue(settings, QStringLiteral("Extension"), QString())};
        // An Extension may be missing. The number in the warning starts at 1, as array entries do
        // in the INI file.
        if (agent.user.isEmpty() || agent.password.isEmpty()) {
            *warnings
                << QStringLiteral("Acd/Agents/%1: an agent needs a User and a Password, ignored").arg(i + 1);
            continue;
        }
        config.acdAgents.append(agent);
    }
    // Closed in the reverse order of opening: the array first, then the group around it.
    settings.endArray();
    settings.endGroup();

    return config;
}
