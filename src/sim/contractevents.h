#pragma once

#include "sim/simevent.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

// The events of org.qelt.QeltPc1 as the contract declares them: each signal's
// name and its arguments' names and types, read from the adaptor generated
// from the interface file, sorted by name (ignoring case). The window builds its
// argument form from this, so that a signal added to the contract appears
// there by itself.
struct ContractEvent
{
    struct Argument
    {
        QString name;
        QMetaType type; // int, QString or bool
    };
    QString name;
    QList<Argument> arguments;
};

const QList<ContractEvent>& contractEvents();
// nullptr when org.qelt.QeltPc1 has no signal of this name.
const ContractEvent* findContractEvent(const QString& name);

// The event with its arguments read from texts, one per argument: a whole
// number for int, "true"/"false" (or 1/0) for bool, any text for QString.
// Gives nothing, with a sentence naming the argument in `error`, when a text
// does not fit its type or the number of texts is not the signal's.
std::optional<SimEvent> eventFromTexts(const ContractEvent& event, const QStringList& texts,
                                       QString* error = nullptr);
