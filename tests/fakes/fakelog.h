#pragma once

#include "core/app/apierror.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// One shared record of what the fakes were asked to do, in order, so that a
// test can check the order across both components and the factory.
struct FakeCall
{
    QString name;
    QVariantList args;
    bool operator==(const FakeCall& other) const = default;
};

class FakeLog
{
public:
    // Records the call; throws the failure set for its name, else returns its result.
    QVariant call(const QString& name, const QVariantList& args);
    void note(const QString& name) { m_calls.append({name, {}}); }

    void setResult(const QString& name, const QVariant& result) { m_results.insert(name, result); }
    // Results given one per call, in order; after the last, setResult's answer.
    void queueResults(const QString& name, const QVariantList& results) { m_queued[name] = results; }
    void failOn(const QString& name, const ApiError& error) { m_failures.insert(name, error); }
    // Runs the action inside every call of that name, after it is recorded
    // and before it answers: a component that waits for its answer in an
    // event loop of its own runs one there.
    void during(const QString& name, const std::function<void()>& action) { m_during.insert(name, action); }
    void clearFailures() { m_failures.clear(); }
    void clear();

    const QList<FakeCall>& calls() const { return m_calls; }
    // Calls whose `during` action is running: they wait for their answer.
    int waiting() const { return m_waiting; }
    QStringList names() const;

private:
    QList<FakeCall> m_calls;
    QHash<QString, QVariant> m_results;
    QHash<QString, QVariantList> m_queued;
    QHash<QString, ApiError> m_failures;
    QHash<QString, std::function<void()>> m_during;
    int m_waiting = 0;
};

QString toString(const FakeCall& call);
