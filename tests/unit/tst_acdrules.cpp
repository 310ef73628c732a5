/*
 * Checks two ACD rules by table: how a colon-separated list is cut into entries, and which caption
 * a button shows for a result. Each _data method fills the rows, and Qt Test then runs the method
 * of the same name without the suffix once per row. QFETCH finds a column by its name and type, so
 * a renamed column must change in both methods.
 */
#include "core/agent/acdrules.h"

#include <QtTest>

Q_DECLARE_METATYPE(AcdButton)

class TestAcdRules : public QObject
{
    Q_OBJECT

private slots:
    void splitAcdList_data();
    void splitAcdList();
    void caption_data();
    void caption();
};

// The number of entries is the number of colons plus one, and nothing is trimmed or skipped:
// "A:B:" has two colons and gives three entries, the last one empty.
void TestAcdRules::splitAcdList_data()
{
    QTest::addColumn<QString>("listText");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("three pieces") << u"A:B:C"_qs << QStringList{u"A"_qs, u"B"_qs, u"C"_qs};
    QTest::newRow("trailing separator") << u"A:B:"_qs << QStringList{u"A"_qs, u"B"_qs, u""_qs};
    QTest::newRow("leading separator") << u":A"_qs << QStringList{u""_qs, u"A"_qs};
    QTest::newRow("adjacent separators") << u"A::B"_qs << QStringList{u"A"_qs, u""_qs, u"B"_qs};
    QTest::newRow("separator only") << u":"_qs << QStringList{u""_qs, u""_qs};
    QTest::newRow("two separators only") << u"::"_qs << QStringList{u""_qs, u""_qs, u""_qs};
    QTest::newRow("no separator") << u"A"_qs << QStringList{u"A"_qs};
    // The same rule with no colon at all: one entry, not an empty list.
    QTest::newRow("empty text is one empty entry") << u""_qs << QStringList{u""_qs};
    QTest::newRow("blanks kept") << u" A : B "_qs << QStringList{u" A "_qs, u" B "_qs};
    QTest::newRow("other separators not split") << u"a;b,c"_qs << QStringList{u"a;b,c"_qs};
    // U+FF1A looks like a colon, but only the ASCII character separates.
    QTest::newRow("fullwidth colon not split") << u"A\uFF1AB"_qs << QStringList{u"A\uFF1AB"_qs};
}

void TestAcdRules::splitAcdList()
{
    QFETCH(QString, listText);
    QFETCH(QStringList, entries);
    QCOMPARE(SplitAcdList(listText), entries);
}

// For Status with a true result the caption is the status text itself; the other combinations have
// a fixed caption.
void TestAcdRules::caption_data()
{
    QTest::addColumn<AcdButton>("button");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("caption");

    // Passed wherever the status text must not matter, so a rule that let it through would show it
    // in the failed comparison.
    const QString ignored = u"ignored status"_qs;
    QTest::newRow("Login true") << AcdButton::Login << true << ignored << u"Login successful"_qs;
    QTest::newRow("Login false") << AcdButton::Login << false << ignored << u"Login failed"_qs;
    QTest::newRow("Logout true") << AcdButton::Logout << true << ignored << u"ACDLogout successful"_qs;
    QTest::newRow("Logout false") << AcdButton::Logout << false << ignored << u"ACDLogout failed"_qs;
    QTest::newRow("Ready true") << AcdButton::Ready << true << ignored << u"ACDReady successful"_qs;
    QTest::newRow("Ready false") << AcdButton::Ready << false << ignored << u"ACDReady failed"_qs;
    QTest::newRow("NotReady true") << AcdButton::NotReady << true << ignored << u"ACDNotReady successful"_qs;
    QTest::newRow("NotReady false") << AcdButton::NotReady << false << ignored << u"ACDNotReady failed"_qs;
    QTest::newRow("Status true shows the text")
        << AcdButton::Status << true << u"Agent Ready"_qs << u"Agent Ready"_qs;
    QTest::newRow("Status true markup kept") << AcdButton::Status << true << u"<b>x</b>"_qs << u"<b>x</b>"_qs;
    // An empty status gives an empty caption, with no fallback wording.
    QTest::newRow("Status true empty text") << AcdButton::Status << true << u""_qs << u""_qs;
    QTest::newRow("Status false") << AcdButton::Status << false << ignored << u"Status failed"_qs;
    QTest::newRow("GetNotReady true")
        << AcdButton::GetNotReady << true << ignored << u"ACDNotReadyStates succeeded"_qs;
    QTest::newRow("GetNotReady false")
        << AcdButton::GetNotReady << false << ignored << u"ACDNotReadyStates failed"_qs;
    QTest::newRow("GetLogout true") << AcdButton::GetLogout << true << ignored
                                    << u"ACDLogoutStates succeeded"_qs;
    QTest::newRow("GetLogout false") << AcdButton::GetLogout << false << ignored
                                     << u"ACDLogoutStates failed"_qs;
}

void TestAcdRules::caption()
{
    QFETCH(AcdButton, button);
    QFETCH(bool, result);
    QFETCH(QString, statusText);
    QFETCH(QString, caption);
    QCOMPARE(AcdCaption(button, result, statusText), caption);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAcdRules)
#include "tst_acdrules.moc"
