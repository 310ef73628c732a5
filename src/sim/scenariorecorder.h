#pragma once

#include "sim/simevent.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class SoftphoneService;

// Writes down what the simulator receives and sends from the moment it is
// made, and gives it back as a scenario: each event at the offset it was sent
// (counted from the call that came before it, or from the start), and the
// calls, in order, as the scenario's expectations. Replayed, such a scenario
// sends the same events at the same offsets instead of the model's own.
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
    };
    void add(bool call, const QString& name, const QVariantList& args);

    QElapsedTimer m_clock;
    QList<Entry> m_entries;
};
