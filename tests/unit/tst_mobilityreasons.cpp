/*
 * Checks the texts for mobility reason codes and the log lines built around them, with a data
 * table feeding each of the two tests. LoginReason and LogoutReason get the same code side by
 * side, because one code can read differently for the two. The line builders already run while
 * lines_data fills its table, so lines itself only compares two finished strings.
 */
#include "core/agent/mobilityreasons.h"

#include <QtTest>
#include <limits>

class TestMobilityReasons : public QObject
{
    Q_OBJECT

private slots:
    void reasons_data();
    void reasons();
    void lines_data();
    void lines();
};

void TestMobilityReasons::reasons_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("logout");

    QTest::newRow("0") << 0 << u"No error"_qs << u"No error"_qs;
    QTest::newRow("1") << 1 << u"Invalid server address"_qs << u"Invalid server address"_qs;
    // Codes 2, 3 and 5 have a text for login alone and fall back to "Unknown error" for logout,
    // while 1, 4 and 6 read the same for both.
    QTest::newRow("2") << 2 << u"Another user logged on"_qs << u"Unknown error"_qs;
    QTest::newRow("3") << 3 << u"Device does not allow logon"_qs << u"Unknown error"_qs;
    QTest::newRow("4") << 4 << u"Unknown device"_qs << u"Unknown device"_qs;
    QTest::newRow("5") << 5 << u"Authentication failed"_qs << u"Unknown error"_qs;
    QTest::newRow("6") << 6 << u"MSXML component failed to load"_qs << u"MSXML component failed to load"_qs;
    // 7 lies just past the last known code. Like -1 and the two ends of qint32 it must give the
    // fallback text, so the functions have to accept the full range of the type.
    QTest::newRow("7") << 7 << u"Unknown error"_qs << u"Unknown error"_qs;
    QTest::newRow("-1") << -1 << u"Unknown error"_qs << u"Unknown error"_qs;
    QTest::newRow("100") << 100 << u"Unknown error"_qs << u"Unknown error"_qs;
    QTest::newRow("min") << std::numeric_limits<qint32>::min() << u"Unknown error"_qs << u"Unknown error"_qs;
    QTest::newRow("max") << std::numeric_limits<qint32>::max() << u"Unknown error"_qs << u"Unknown error"_qs;
}

void TestMobilityReasons::reasons()
{
    QFETCH(qint32, code);
    QFETCH(QString, login);
    QFETCH(QString, logout);
    QCOMPARE(LoginReason(code), login);
    QCOMPARE(LogoutReason(code), logout);
}

void TestMobilityReasons::lines_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("login button true")
        << MobilityButtonLine(true, true) << u"Extension Mobility Login: Success"_qs;
    QTest::newRow("login button false")
        << MobilityButtonLine(true, false) << u"Extension Mobility Login: Failed"_qs;
    QTest::newRow("logout button true")
        << MobilityButtonLine(false, true) << u"Extension Mobility Logout: Success"_qs;
    QTest::newRow("logout button false")
        << MobilityButtonLine(false, false) << u"Extension Mobility Logout: Failed"_qs;

    // A success leaves the code out of the line, even a code with a text of its own, such as 5.
    QTest::newRow("login success ignores code") << LoginOutcomeLine(true, 5) << u"Login -> Successful"_qs;
    QTest::newRow("login failed 5") << LoginOutcomeLine(false, 5)
                                    << u"Login -> Failed. Reason code 5 (Authentication failed)"_qs;
    QTest::newRow("login failed 2") << LoginOutcomeLine(false, 2)
                                    << u"Login -> Failed. Reason code 2 (Another user logged on)"_qs;
    // The flag decides, not the code: a failure with code 0 still reads as failed, with "No error"
    // in the brackets.
    QTest::newRow("login failed 0") << LoginOutcomeLine(false, 0)
                                    << u"Login -> Failed. Reason code 0 (No error)"_qs;
    QTest::newRow("login failed -1") << LoginOutcomeLine(false, -1)
                                     << u"Login -> Failed. Reason code -1 (Unknown error)"_qs;
    QTest::newRow("login failed 7") << LoginOutcomeLine(false, 7)
                                    << u"Login -> Failed. Reason code 7 (Unknown error)"_qs;

    QTest::newRow("logout success ignores code") << LogoutOutcomeLine(true, 2) << u"Logout -> Successful"_qs;
    // Code 2 tells the two sets of texts apart: a logout line that used the login texts would say
    // "Another user logged on" here.
    QTest::newRow("logout failed 2") << LogoutOutcomeLine(false, 2)
                                     << u"Logout -> Failed. Reason code 2 (Unknown error)"_qs;
    QTest::newRow("logout failed 4") << LogoutOutcomeLine(false, 4)
                                     << u"Logout -> Failed. Reason code 4 (Unknown device)"_qs;
    QTest::newRow("logout failed -1")
        << LogoutOutcomeLine(false, -1) << u"Logout -> Failed. Reason code -1 (Unknown error)"_qs;
}

void TestMobilityReasons::lines()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestMobilityReasons)
#include "tst_mobilityreasons.moc"
