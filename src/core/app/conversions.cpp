#include "core/app/conversions.h"

#include "core/app/apierror.h"

#include <QStringView>
#include <limits>
#include <optional>

namespace {

// The pieces of a text in the accepted notation. The views point into the caller's string.
struct DecimalText
{
    bool negative = false;
    QStringView integerDigits;
    QStringView fractionDigits; // empty when the text has no decimal point
};

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Length of the run of ASCII digits at the start of `text`.
qsizetype digitRun(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isAsciiDigit(text[n]))
        ++n;
    return n;
}

std::optional<DecimalText> parseDecimal(const QString& text)
{
    QStringView rest(text);
    while (!rest.isEmpty() && isBlank(rest.front()))
        rest = rest.sliced(1);
    while (!rest.isEmpty() && isBlank(rest.back()))
        rest.chop(1);

    DecimalText parsed;
    if (!rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-')) {
        parsed.negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }

    const qsizetype integerLength = digitRun(rest);
    if (integerLength == 0)
        return std::nullopt;
    parsed.integerDigits = rest.first(integerLength);
    rest = rest.sliced(integerLength);

    if (!rest.isEmpty() && rest.front() == u'.') {
        rest = rest.sliced(1);
        const qsizetype fractionLength = digitRun(rest);
        if (fractionLength == 0)
            return std::nullopt;
        parsed.fractionDigits = rest.first(fractionLength);
        rest = rest.sliced(fractionLength);
    }

    if (!rest.isEmpty())
        return std::nullopt;
    return parsed;
}

// Whether the fraction 0.<digits> rounds the integer part away from zero: above one half always,
// exactly one half only when that makes the integer part even.
bool roundsAwayFromZero(QStringView fractionDigits, bool integerIsOdd)
{
    if (fractionDigits.isEmpty() || fractionDigits.front() < u'5')
        return false;
    if (fractionDigits.front() > u'5')
        return true;
    for (QChar c : fractionDigits.sliced(1)) {
        if (c != u'0')
            return true;
    }
    return integerIsOdd;
}

} // namespace

bool IsNumeric(const QString& text)
{
    return parseDecimal(text).has_value();
}

qint32 ToLong(const QString& text)
{
    const std::optional<DecimalText> parsed = parseDecimal(text);
    if (!parsed)
        throw ConsoleError::typeMismatch();

    QStringView digits = parsed->integerDigits;
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    // Ten digits reach at most 9999999999, which still fits in 64 bits after rounding up; anything
    // longer is at least 10^10 and far outside the 32-bit range.
    if (digits.size() > 10)
        throw ConsoleError::overflow();

    qint64 magnitude = 0;
    for (QChar c : digits)
        magnitude = magnitude * 10 + (c.unicode() - u'0');
    if (roundsAwayFromZero(parsed->fractionDigits, magnitude % 2 != 0))
        ++magnitude;

    const qint64 value = parsed->negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw ConsoleError::overflow();
    return static_cast<qint32>(value);
}

qint32 NumericOrMinusOne(const QString& text)
{
    return IsNumeric(text) ? ToLong(text) : -1;
}
