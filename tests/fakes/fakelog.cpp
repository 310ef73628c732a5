/*
 * Answers the calls made on the fakes and keeps them in order. A call is recorded first, then its
 * during action runs, then its failure is thrown, and only then is a result looked up: queued ones
 * first, setResult's after them.
 */
#include "fakelog.h"

QVariant FakeLog::call(const QString& name, const QVariantList& args)
{
    m_calls.append({name, args});
    if (const auto during = m_during.constFind(name); during != m_during.constEnd()) {
        const std::function<void()> action = *during; // the action may change the hooks
        ++m_waiting;
        try {
            action();
        } catch (...) {
            // Undone on a throw too, or waiting() would stay above zero and held events would
            // never be raised.
            --m_waiting;
            throw;
        }
        --m_waiting;
    }
    if (const auto it = m_failures.constFind(name); it != m_failures.constEnd())
        throw *it;
    // A call that fails uses up no queued result.
    if (auto it = m_queued.find(name); it != m_queued.end() && !it->isEmpty())
        return it->takeFirst();
    return m_results.value(name);
}

void FakeLog::clear()
{
    // m_waiting is left alone, because a during action may call clear() while its own call is
    // still being counted.
    m_calls.clear();
    m_results.clear();
    m_queued.clear();
    m_failures.clear();
    m_during.clear();
}

QStringList FakeLog::names() const
{
    QStringList out;
    for (const FakeCall& c : m_calls)
        out.append(c.name);
    return out;
}

QString toString(const FakeCall& call)
{
    QStringList parts;
    for (const QVariant& v : call.args) {
        if (v.typeId() == QMetaType::QString)
            parts.append(QLatin1Char('"') + v.toString() + QLatin1Char('"'));
        else if (v.typeId() == QMetaType::Bool)
            parts.append(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else
            parts.append(v.toString());
    }
    return call.name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}
