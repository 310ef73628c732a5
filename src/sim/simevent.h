#pragma once

#include <QString>
#include <QVariantList>

// One event of the softphone, named and typed exactly as the signal of
// org.qelt.QeltPc1 that carries it (int, QString or bool arguments).
struct SimEvent
{
    QString name;
    QVariantList args;

    // Readable form for logs and tests: LineUpdate(1, 2, "Line 1", ...).
    QString toString() const;
    bool operator==(const SimEvent& other) const = default;
};

// Formats a call or an event as Name(arg, ...): texts quoted as a scenario
// writes them (quotedText: \\, \", \n and \r escaped), integers in decimal,
// Booleans as true/false. The arguments at the masked positions print as *** (secrets).
QString formatCall(const QString& name, const QVariantList& args, const QList<int>& masked = {});
