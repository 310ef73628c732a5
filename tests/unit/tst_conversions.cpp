/*
 * Pins down how text becomes a 32-bit number: the accepted notation, the rounding, the edges of
 * the range and the failures thrown. run turns both endings of a conversion, a return or a throw,
 * into an Outcome, so one column can expect either. ToLong and IsNumeric are tested on the same
 * table, which keeps the two in step, while NumericOrMinusOne has a table of its own. The last
 * test checks the failures' numbers and descriptions directly.
 */
#include "core/app/apierror.h"
#include "core/app/conversions.h"

#include <QtTest>
#include <functional>
#include <limits>

namespace {

// What a conversion did: a value, or the number of the failure it threw.
struct Outcome
{
    qint32 value = 0;
    qint32 error = 0; // 0 when it returned a value

    // Both fields count, so a converted zero {0, 0} differs from a failure, whose value is also 0
    // but whose error is not.
    bool operator==(const Outcome&) const = default;
};

Outcome valueOf(qint32 value)
{
    return {value, 0};
}

// The value must be 0 here, because that is what run fills in after a throw.
const Outcome Mismatch{0, ConsoleError::TypeMismatchNumber};
const Outcome Overflow{0, ConsoleError::OverflowNumber};

// Only ApiError becomes an Outcome; an exception of another type passes through to the caller.
Outcome run(const std::function<qint32(const QString&)>& convert, const QString& text)
{
    try {
        return valueOf(convert(text));
    } catch (const ApiError& error) {
        return {0, error.number};
    }
}

constexpr qint32 Max = std::numeric_limits<qint32>::max();
constexpr qint32 Min = std::numeric_limits<qint32>::min();

} // namespace

QT_BEGIN_NAMESPACE
namespace QTest {
// QCOMPARE uses this to print both sides when they differ, for example "failure #6" against "42".
// It releases the text with delete[], so the result has to be a fresh copy from qstrdup; the
// QByteArray it is made from is gone after the return.
template <> char* toString(const Outcome& outcome)
{
    if (outcome.error != 0)
        return qstrdup(QByteArray("failure #" + QByteArray::number(outcome.error)).constData());
    return qstrdup(QByteArray::number(outcome.value).constData());
}
} // namespace QTest
QT_END_NAMESPACE

Q_DECLARE_METATYPE(Outcome)

class TestConversions : public QObject
{
    Q_OBJECT

private slots:
    void toLong_data();
    void toLong();
    void isNumericAcceptsWhatToLongParses_data();
    void isNumericAcceptsWhatToLongParses();
    void numericOrMinusOne_data();
    void numericOrMinusOne();
    void failuresCarryTheConsoleDescriptions();

private:
    static void addToLongCases();
};

// Creates the columns as well as the rows, so each _data method that calls it needs nothing else.
// A new row is at once a case for ToLong and for IsNumeric.
void TestConversions::addToLongCases()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Outcome>("expected");

    // Plain integers, signs and blanks.
    QTest::newRow("42") << u"42"_qs << valueOf(42);
    // Blanks are spaces and tabs, at either end and in any mix. Line breaks and Unicode spaces are
    // refused further down.
    QTest::newRow("spaces around") << u" 42 "_qs << valueOf(42);
    QTest::newRow("leading tab") << u"\t42"_qs << valueOf(42);
    QTest::newRow("trailing tab") << u"42\t"_qs << valueOf(42);
    QTest::newRow("mixed blanks") << u" \t  42\t "_qs << valueOf(42);
    QTest::newRow("plus sign") << u"+7"_qs << valueOf(7);
    QTest::newRow("minus sign") << u"-7"_qs << valueOf(-7);
    QTest::newRow("zero") << u"0"_qs << valueOf(0);
    QTest::newRow("minus zero") << u"-0"_qs << valueOf(0);
    QTest::newRow("plus zero") << u"+0"_qs << valueOf(0);
    // The length of the text says nothing about its size: leading zeros must not count towards a
    // digit limit.
    QTest::newRow("leading zeros") << u"000000000000000000000000042"_qs << valueOf(42);
    QTest::newRow("400 zeros then 7") << QString(400, u'0') + u"7"_qs << valueOf(7);
    QTest::newRow("minus 400 zeros") << u"-"_qs + QString(400, u'0') << valueOf(0);

    // Rounding: nearest, exact half to even, decided on the exact decimal text.
    QTest::newRow("2.5 to even") << u"2.5"_qs << valueOf(2);
    QTest::newRow("3.5 to even") << u"3.5"_qs << valueOf(4);
    QTest::newRow("-2.5 to even") << u"-2.5"_qs << valueOf(-2);
    QTest::newRow("-3.5 to even") << u"-3.5"_qs << valueOf(-4);
    QTest::newRow("0.5 to even") << u"0.5"_qs << valueOf(0);
    QTest::newRow("-0.5 to even") << u"-0.5"_qs << valueOf(0);
    QTest::newRow("1.5 to even") << u"1.5"_qs << valueOf(2);
    QTest::newRow("half with trailing zeros") << u"2.5000"_qs << valueOf(2);
    QTest::newRow("just below half") << u"2.4999"_qs << valueOf(2);
    QTest::newRow("just above half") << u"2.5001"_qs << valueOf(3);
    // A double cannot tell this from 0.5, which would go to the even 0. The last digit makes it
    // more than half, so the answer is 1.
    QTest::newRow("above half far down") << u"0.5000000000000000001"_qs << valueOf(1);
    // The opposite trap: as a double this becomes 3.5 and would round to 4.
    QTest::newRow("below half beyond double precision") << u"3.49999999999999999999"_qs << valueOf(3);
    // Nearest goes by distance, so a negative number just past the half moves away from zero, to
    // -3.
    QTest::newRow("negative above half far down") << u"-2.50000000000000000000001"_qs << valueOf(-3);
    QTest::newRow("fraction 0.0") << u"7.0"_qs << valueOf(7);
    QTest::newRow("fraction rounds up") << u"7.9"_qs << valueOf(8);
    // Rounding up has to carry from the fraction into the integer part, however long the fraction
    // is.
    QTest::newRow("long fraction of nines") << u"4."_qs + QString(400, u'9') << valueOf(5);
    QTest::newRow("tiny fraction") << u"0."_qs + QString(400, u'0') + u"1"_qs << valueOf(0);

    // The edges of the 32-bit range, before and after rounding.
    QTest::newRow("max") << u"2147483647"_qs << valueOf(Max);
    QTest::newRow("min") << u"-2147483648"_qs << valueOf(Min);
    QTest::newRow("max with leading zeros") << u"00002147483647"_qs << valueOf(Max);
    QTest::newRow("max + 1") << u"2147483648"_qs << Overflow;
    QTest::newRow("min - 1") << u"-2147483649"_qs << Overflow;
    QTest::newRow("max + 1 with leading zeros") << u"00002147483648"_qs << Overflow;
    // The range is checked after rounding: the half lies between 2147483647 and the even
    // 2147483648, which no longer fits.
    QTest::newRow("max.5 rounds out") << u"2147483647.5"_qs << Overflow;
    QTest::newRow("max.4999 stays in") << u"2147483647.4999"_qs << valueOf(Max);
    QTest::newRow("max-1 .5 to even") << u"2147483646.5"_qs << valueOf(2147483646);
    // Here the even neighbour is -2147483648 itself, so the same half stays in range. The next row
    // adds a little to it and falls out.
    QTest::newRow("min.5 to even stays in") << u"-2147483648.5"_qs << valueOf(Min);
    QTest::newRow("min above half rounds out") << u"-2147483648.5000001"_qs << Overflow;
    QTest::newRow("-max.5 rounds to min") << u"-2147483647.5"_qs << valueOf(Min);
    QTest::newRow("3000000000") << u"3000000000"_qs << Overflow;
    QTest::newRow("ten nines") << u"9999999999"_qs << Overflow;
    QTest::newRow("ten nines .9") << u"9999999999.9"_qs << Overflow;
    QTest::newRow("eleven digits") << u"10000000000"_qs << Overflow;
    // Far beyond 64 bits too, so adding up the digits without a limit would wrap and could land on
    // a value that looks valid.
    QTest::newRow("400 nines") << QString(400, u'9') << Overflow;
    QTest::newRow("minus 400 digits") << u"-1"_qs + QString(399, u'0') << Overflow;

    // Text that is not a number in the accepted notation.
    QTest::newRow("null") << QString() << Mismatch;
    QTest::newRow("empty") << u""_qs << Mismatch;
    QTest::newRow("one space") << u" "_qs << Mismatch;
    QTest::newRow("blanks only") << u" \t  \t"_qs << Mismatch;
    QTest::newRow("abc") << u"abc"_qs << Mismatch;
    QTest::newRow("digits then letter") << u"12a"_qs << Mismatch;
    QTest::newRow("letter then digits") << u"a12"_qs << Mismatch;
    QTest::newRow("inner blank") << u"4 2"_qs << Mismatch;
    QTest::newRow("blank after sign") << u"- 1"_qs << Mismatch;
    QTest::newRow("blank before point") << u"1 .5"_qs << Mismatch;
    // Exponents, which common number parsers accept, are not part of this notation.
    QTest::newRow("exponent") << u"1e3"_qs << Mismatch;
    QTest::newRow("fraction with exponent") << u"1.5E2"_qs << Mismatch;
    QTest::newRow("hexadecimal") << u"0x10"_qs << Mismatch;
    QTest::newRow("hex with ampersand") << u"&H10"_qs << Mismatch;
    QTest::newRow("grouping comma") << u"1,000"_qs << Mismatch;
    QTest::newRow("decimal comma") << u"1,5"_qs << Mismatch;
    QTest::newRow("underscore grouping") << u"1_000"_qs << Mismatch;
    // QChar::isDigit is true for these and for the fullwidth digits below, so a digit has to be
    // tested as ASCII 0 to 9.
    QTest::newRow("arabic-indic digits") << u"\u0664\u0662"_qs << Mismatch;
    QTest::newRow("fullwidth digits") << u"\uFF14\uFF12"_qs << Mismatch;
    QTest::newRow("superscript two") << u"\u00B2"_qs << Mismatch;
    QTest::newRow("double minus") << u"--1"_qs << Mismatch;
    QTest::newRow("plus minus") << u"+-1"_qs << Mismatch;
    QTest::newRow("trailing sign") << u"1-"_qs << Mismatch;
    QTest::newRow("plus only") << u"+"_qs << Mismatch;
    QTest::newRow("minus only") << u"-"_qs << Mismatch;
    QTest::newRow("point only") << u"."_qs << Mismatch;
    // A point needs a digit on both sides: "1.0" would do, while "1." and ".5" are refused.
    QTest::newRow("no digit after point") << u"1."_qs << Mismatch;
    QTest::newRow("no digit before point") << u".5"_qs << Mismatch;
    QTest::newRow("signed no digit before point") << u"-.5"_qs << Mismatch;
    QTest::newRow("two points") << u"1.2.3"_qs << Mismatch;
    QTest::newRow("leading newline") << u"\n42"_qs << Mismatch;
    QTest::newRow("trailing newline") << u"42\n"_qs << Mismatch;
    QTest::newRow("trailing carriage return") << u"42\r"_qs << Mismatch;
    // The escape takes exactly four hex digits, so this is U+00A0 followed by 42. QString::trimmed
    // would remove that space, the em space and the line breaks above, and so accept too much.
    QTest::newRow("no-break space") << u"\u00A042"_qs << Mismatch;
    QTest::newRow("em space") << u"42\u2003"_qs << Mismatch;
    // The nul is a character of the text and not its end; cut off there, the text would read as
    // 42.
    QTest::newRow("embedded nul") << u"42\0"_qs << Mismatch;
    QTest::newRow("infinity") << u"Infinity"_qs << Mismatch;
    QTest::newRow("nan") << u"NaN"_qs << Mismatch;
    // A wrong character anywhere outranks the size: the 400 nines alone overflow, but with the x
    // it is a type mismatch.
    QTest::newRow("huge but not numeric") << QString(400, u'9') + u"x"_qs << Mismatch;
}

void TestConversions::toLong_data()
{
    addToLongCases();
}

void TestConversions::toLong()
{
    QFETCH(QString, text);
    QFETCH(Outcome, expected);
    QCOMPARE(run(ToLong, text), expected);
}

void TestConversions::isNumericAcceptsWhatToLongParses_data()
{
    addToLongCases();
}

void TestConversions::isNumericAcceptsWhatToLongParses()
{
    // The numeric test accepts exactly what ToLong does not refuse as a type mismatch, however large.
    QFETCH(QString, text);
    QFETCH(Outcome, expected);
    // Overflow rows expect true: "3000000000" is numeric although ToLong cannot return it.
    QCOMPARE(IsNumeric(text), expected != Mismatch);
}

// Text that is no number gives -1, but a number out of range still throws Overflow; the fallback
// must not hide it.
void TestConversions::numericOrMinusOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Outcome>("expected");

    QTest::newRow("empty") << u""_qs << valueOf(-1);
    QTest::newRow("blanks only") << u"  "_qs << valueOf(-1);
    QTest::newRow("abc") << u"abc"_qs << valueOf(-1);
    QTest::newRow("no digit after point") << u"1."_qs << valueOf(-1);
    QTest::newRow("newline around") << u"\n7"_qs << valueOf(-1);
    QTest::newRow("huge but not numeric") << QString(400, u'9') + u"x"_qs << valueOf(-1);
    QTest::newRow("7") << u"7"_qs << valueOf(7);
    QTest::newRow("7 with blanks") << u" 7\t"_qs << valueOf(7);
    // A typed -1 gives the same result as the fallback, so callers cannot tell the two apart.
    QTest::newRow("typed -1") << u"-1"_qs << valueOf(-1);
    QTest::newRow("zero") << u"0"_qs << valueOf(0);
    QTest::newRow("rounded half to even") << u"2.5"_qs << valueOf(2);
    QTest::newRow("min") << u"-2147483648"_qs << valueOf(Min);
    QTest::newRow("3000000000 overflows") << u"3000000000"_qs << Overflow;
    QTest::newRow("max.5 overflows") << u"2147483647.5"_qs << Overflow;
    QTest::newRow("400 digits overflow") << QString(400, u'9') << Overflow;
}

void TestConversions::numericOrMinusOne()
{
    QFETCH(QString, text);
    QFETCH(Outcome, expected);
    QCOMPARE(run(NumericOrMinusOne, text), expected);
}

void TestConversions::failuresCarryTheConsoleDescriptions()
{
    // The thrown failures are the console's own, with the fixed numbers and
    // descriptions users see in the error box; the four are told apart by number.
    const auto thrownBy = [](const QString& text) -> ApiError {
        try {
            ToLong(text);
        } catch (const ApiError& error) {
            return error;
        }
        // Reached only if ToLong did not throw. Number 0 then fails the comparisons below with a
        // telling description.
        return ApiError{0, QStringLiteral("returned a value")};
    };
    const ApiError mismatch = thrownBy(u"abc"_qs);
    QCOMPARE(mismatch.number, 13);
    QCOMPARE(mismatch.description, u"Type mismatch"_qs);
    const ApiError overflow = thrownBy(u"2147483648"_qs);
    QCOMPARE(overflow.number, 6);
    QCOMPARE(overflow.description, u"Overflow"_qs);
    // The conversions tested here are not expected to throw these two, so they are taken straight
    // from the functions that build them.
    QCOMPARE(ConsoleError::objectNotSet().number, 91);
    QCOMPARE(ConsoleError::objectNotSet().description, u"Object variable not set"_qs);
    QCOMPARE(ConsoleError::invalidPropertyValue().number, 380);
    QCOMPARE(ConsoleError::invalidPropertyValue().description, u"Invalid property value"_qs);
    // A set drops duplicates: if two of the seven constants shared a number, the size would be 6.
    const QSet<qint32> numbers = {ConsoleError::TypeMismatchNumber,  ConsoleError::OverflowNumber,
                                  ConsoleError::ObjectNotSetNumber,  ConsoleError::InvalidPropertyValueNumber,
                                  ConsoleError::SettingsStoreNumber, ConsoleError::PasswordProtectionNumber,
                                  ConsoleError::InternalNumber};
    QCOMPARE(numbers.size(), 7);
}

QTEST_GUILESS_MAIN(TestConversions)
#include "tst_conversions.moc"
