/*
 * Turns the signals of the generated D-Bus adaptor into a list of event descriptions, and typed
 * texts into an event that fits one of them. The list is read from Qt's meta-object on first use
 * and then shared by all callers. A caller picks a description from it, directly or by name, and
 * hands it to eventFromTexts together with the texts.
 */
#include "sim/contractevents.h"

#include "qeltpc1adaptor.h"

#include <QMetaMethod>
#include <algorithm>

namespace {

QList<ContractEvent> readAdaptor()
{
    QList<ContractEvent> events;
    const QMetaObject& meta = QeltPc1Adaptor::staticMetaObject;
    // Starting at methodOffset leaves out what the base classes declare, such as QObject's
    // destroyed signal, which is no part of the contract.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        ContractEvent event{QString::fromLatin1(method.name()), {}};
        const QList<QByteArray> names = method.parameterNames();
        // value(k) gives an empty name instead of reading past the end if there are fewer names
        // than parameters.
        for (int k = 0; k < method.parameterCount(); ++k)
            event.arguments.append({QString::fromLatin1(names.value(k)), method.parameterMetaType(k)});
        events.append(event);
    }
    std::sort(events.begin(), events.end(), [](const ContractEvent& a, const ContractEvent& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return events;
}

void fail(QString* error, const QString& text)
{
    if (error != nullptr)
        *error = text;
}

} // namespace

const QList<ContractEvent>& contractEvents()
{
    // Built once and never changed, so the pointers that findContractEvent returns stay valid
    // until the program's static objects are destroyed.
    static const QList<ContractEvent> events = readAdaptor();
    return events;
}

const ContractEvent* findContractEvent(const QString& name)
{
    for (const ContractEvent& event : contractEvents()) {
        // The match is exact, although the list is sorted without regard to case.
        if (event.name == name)
            return &event;
    }
    return nullptr;
}

std::optional<SimEvent> eventFromTexts(const ContractEvent& event, const QStringList& texts, QString* error)
{
    // Checked first because the loop below uses one index for both lists.
    if (texts.size() != event.arguments.size()) {
        fail(error, QStringLiteral("%1 takes %2 arguments, not %3")
                        .arg(event.name)
                        .arg(event.arguments.size())
                        .arg(texts.size()));
        return std::nullopt;
    }
    SimEvent result{event.name, {}};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const ContractEvent::Argument& argument = event.arguments[i];
        const QString& text = texts[i];
        switch (argument.type.id()) {
        case QMetaType::Int: {
            bool ok = false;
            // Surrounding spaces are allowed: " 12 " gives 12. An empty text, "1.5" or a number
            // beyond the range of int is refused.
            const int value = text.trimmed().toInt(&ok);
            if (!ok) {
                fail(error, QStringLiteral("%1: %2 must be a whole number, not \"%3\"")
                                .arg(event.name, argument.name, text));
                return std::nullopt;
            }
            result.args.append(value);
            break;
        }
        case QMetaType::Bool: {
            const QString word = text.trimmed().toLower();
            if (word == u"true" || word == u"1") {
                result.args.append(true);
            } else if (word == u"false" || word == u"0") {
                result.args.append(false);
            } else {
                fail(error, QStringLiteral("%1: %2 must be true or false, not \"%3\"")
                                .arg(event.name, argument.name, text));
                return std::nullopt;
            }
            break;
        }
        case QMetaType::QString:
            // Taken as typed, without trimming; an empty text is a valid argument.
            result.args.append(text);
            break;
        // A type other than these three is refused by name, and the arguments converted so far are
        // dropped with the result.
        default:
            fail(error, QStringLiteral("%1: %2 has a type the simulator cannot send (%3)")
                            .arg(event.name, argument.name, QString::fromLatin1(argument.type.name())));
            return std::nullopt;
        }
    }
    return result;
}
