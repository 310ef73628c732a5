#include "lineupdates.h"

#include "softphone/eventlines.h"
#include "softphone/qeltapi.h"

#include <array>

namespace LineUpdates {

namespace {

struct Args
{
    qint32 lineRef;
    qint32 callRef;
    const QString& label;
    const QString& number;
    qint32 state;
    const QString& otherParty;
    qint32 origin;
    qint32 mwi;
    qint32 button;
};

const std::array<QString, 4>& labels()
{
    static const std::array<QString, 4> values = {QStringLiteral("Line 1"), QStringLiteral("Line 2"),
                                                  QStringLiteral("Sales"), QStringLiteral("Support")};
    return values;
}

const std::array<QString, 4>& numbers()
{
    static const std::array<QString, 4> values = {QStringLiteral("2001"), QStringLiteral("2002"),
                                                  QStringLiteral("3100"), QStringLiteral("3200")};
    return values;
}

const std::array<QString, 3>& parties()
{
    static const std::array<QString, 3> values = {QString(), QStringLiteral("5551234"),
                                                  QStringLiteral("Reception <1000>")};
    return values;
}

Args args(int i)
{
    const int line = i % 4;
    return {line + 1,         1000 + i, labels()[line], numbers()[line], i % 9,
            parties()[i % 3], i % 2,    (i / 7) % 2,    line + 1};
}

} // namespace

void deliver(QELTApi& api, int i)
{
    const Args a = args(i);
    emit api.LineUpdate(a.lineRef, a.callRef, a.label, a.number, a.state, a.otherParty, a.origin, a.mwi,
                        a.button);
}

QString traceLine(int i)
{
    const Args a = args(i);
    return EventLines::LineUpdate(a.lineRef, a.callRef, a.label, a.number, a.state, a.otherParty, a.origin,
                                  a.mwi, a.button);
}

QString labelText(int i)
{
    const Args a = args(i);
    return EventLines::LineUpdateLabel(a.lineRef, a.callRef, a.label, a.number, a.state, a.otherParty,
                                       a.origin, a.mwi, a.button);
}

} // namespace LineUpdates
