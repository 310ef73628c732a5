#pragma once

#include "sim/simevent.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class SoftphoneService;

// Writes down what the simulator receives and sends from the moment it is
// made, and gives it back as a strict scenario: each event at the offset it
// was sent (counted from the call that came before it, or from the start),
// the calls, in order, as the scenario's expectations with exact counts, and
// the answer each call got as a rule (its result or its error). Replayed,
// such a scenario sends the same events at the same offsets instead of the
// model's own, gives every call its recorded answer whatever the model's
// state, and fails on a call the recording does not have.
class ScenarioRecorder : public QObject
{
    Q_OBJECT

public:
    explicit ScenarioRecorder(SoftphoneService* service, QObject* parent = nullptr);

    QString text() const;

    // A long session is bounded: entries beyond this are not kept.
    static constexpr int MaxEntries = 100000;

private:
    struct Entry
    {
        qint64 offsetMs;
        bool call;
        QString name;
        QVariantList args;
        // The answer of a call of org.qelt.QeltPc1 (the mobility requests
        // have none): the result, or the error's reason and message.
        bool replied = false;
        QVariant result;
        QString errorReason;
        QString errorMessage;
    };
    void add(bool call, const QString& name, const QVariantList& args);
    void reply(const QString& member, const QVariantList& values, const QString& errorName,
               const QString& errorMessage);

    QElapsedTimer m_clock;
    QList<Entry> m_entries;
};
