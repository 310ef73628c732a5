/*
 * Derives the LineUpdate parameters from the event number alone, so that what deliver emits can be
 * compared with the text that traceLine or labelText builds for the same number. All three go
 * through values.
 */
#include "lineupdates.h"

#include "core/softphone/eventlines.h"
#include "core/softphone/qeltapi.h"

#include <array>

namespace LineUpdates {

namespace {

// Static, because Values keeps references to these strings after the call; the other two tables
// are static for the same reason.
const std::array<QString, 4>& labels()
{
    static const std::array<QString, 4> texts = {QStringLiteral("Line 1"), QStringLiteral("Line 2"),
                                                 QStringLiteral("Sales"), QStringLiteral("Support")};
    return texts;
}

const std::array<QString, 4>& numbers()
{
    static const std::array<QString, 4> texts = {QStringLiteral("2001"), QStringLiteral("2002"),
                                                 QStringLiteral("3100"), QStringLiteral("3200")};
    return texts;
}

const std::array<QString, 3>& parties()
{
    static const std::array<QString, 3> texts = {QString(), QStringLiteral("5551234"),
                                                 QStringLiteral("Reception <1000>")};
    return texts;
}

} // namespace

Values values(int i)
{
    const int line = i % 4;
    return {line + 1,         1000 + i, labels()[line], numbers()[line], i % 9,
            parties()[i % 3], i % 2,    (i / 7) % 2,    line + 1};
}

void deliver(QELTApi& api, int i)
{
    const Values a = values(i);
    emit api.LineUpdate(a.lineRef, a.callRef, a.label, a.number, a.state, a.otherParty, a.origin, a.mwi,
                        a.button);
}

QString traceLine(int i)
{
    const Values a = values(i);
    return EventLines::LineUpdate(a.lineRef, a.callRef, a.label, a.number, a.state, a.otherParty, a.origin,
                                  a.mwi, a.button);
}

QString labelText(int i)
{
    const Values a = values(i);
    return EventLines::LineUpdateLabel(a.lineRef, a.callRef, a.label, a.number, a.state, a.otherParty,
                                       a.origin, a.mwi, a.button);
}

} // namespace LineUpdates
