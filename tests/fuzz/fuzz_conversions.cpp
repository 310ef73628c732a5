// Fuzzes the number rules of the console's fields (ToLong, NumericOrMinusOne) against a second,
// independent reading of the same notation: the value is rounded by comparing the fraction's digits
// with one half as text, and range-checked in 128-bit arithmetic. Any difference aborts.

#include "core/app/apierror.h"
#include "core/app/conversions.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// What a conversion gave: a value, or the number of the failure it threw.
struct Outcome
{
    qint64 value = 0;
    qint32 error = 0;

    bool operator==(const Outcome&) const = default;
};

template <typename Convert> Outcome run(Convert convert, const QString& text)
{
    try {
        return {convert(text), 0};
    } catch (const ApiError& error) {
        return {0, error.number};
    }
}

// The expected outcome of ToLong, worked out on the UTF-16 code units.
Outcome expectedToLong(const QString& text)
{
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = begin + text.size();
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    while (begin != end && blank(*begin))
        ++begin;
    while (end != begin && blank(end[-1]))
        --end;

    bool negative = false;
    if (begin != end && (*begin == u'+' || *begin == u'-')) {
        negative = *begin == u'-';
        ++begin;
    }
    const char16_t* integerBegin = begin;
    while (begin != end && digit(*begin))
        ++begin;
    const char16_t* integerEnd = begin;
    const char16_t* fractionBegin = begin;
    const char16_t* fractionEnd = begin;
    if (begin != end && *begin == u'.') {
        fractionBegin = ++begin;
        while (begin != end && digit(*begin))
            ++begin;
        fractionEnd = begin;
        if (fractionBegin == fractionEnd)
            return {0, ConsoleError::TypeMismatchNumber};
    }
    if (integerBegin == integerEnd || begin != end)
        return {0, ConsoleError::TypeMismatchNumber};

    // The integer part, saturated far above the 32-bit range.
    constexpr __int128 saturated = __int128(1) << 80;
    __int128 magnitude = 0;
    for (const char16_t* p = integerBegin; p != integerEnd; ++p) {
        magnitude = magnitude * 10 + (*p - u'0');
        if (magnitude > saturated)
            magnitude = saturated;
    }

    // The fraction against one half: drop its trailing zeros, then "5" is exactly one half, and
    // any other digit string is below or above it in plain text order.
    while (fractionEnd != fractionBegin && fractionEnd[-1] == u'0')
        --fractionEnd;
    int versusHalf = -1; // empty fraction: zero
    if (fractionBegin != fractionEnd) {
        if (*fractionBegin != u'5')
            versusHalf = *fractionBegin < u'5' ? -1 : 1;
        else
            versusHalf = fractionEnd - fractionBegin == 1 ? 0 : 1;
    }
    if (versusHalf > 0 || (versusHalf == 0 && magnitude % 2 == 1))
        magnitude += 1;

    const __int128 value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return {0, ConsoleError::OverflowNumber};
    return {static_cast<qint64>(value), 0};
}

void check(const char* what, const QString& text, const Outcome& got, const Outcome& expected)
{
    if (got == expected)
        return;
    std::fprintf(stderr, "%s(\"%s\"): got value %lld / failure %d, expected value %lld / failure %d\n", what,
                 text.toUtf8().constData(), static_cast<long long>(got.value), got.error,
                 static_cast<long long>(expected.value), expected.error);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Outcome expected = expectedToLong(text);
    check("ToLong", text, run(ToLong, text), expected);

    // NumericOrMinusOne: -1 for what is not a number, ToLong's outcome otherwise.
    const Outcome expectedOrMinusOne =
        expected.error == ConsoleError::TypeMismatchNumber ? Outcome{-1, 0} : expected;
    check("NumericOrMinusOne", text, run(NumericOrMinusOne, text), expectedOrMinusOne);
    check("IsNumeric", text, {IsNumeric(text) ? 1 : 0, 0},
          {expected.error == ConsoleError::TypeMismatchNumber ? 0 : 1, 0});
    return 0;
}
