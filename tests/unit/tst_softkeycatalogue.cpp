/*
 * Pins the names returned by SoftkeyCatalogue() to fixed positions, so a reordered, renamed,
 * missing or extra entry fails a test.
 */
#include "core/app/softkeycatalogue.h"

#include <QtTest>

class TestSoftkeyCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void holdsExactlyTwentyFourNames();
    void nameAtIndex_data();
    void nameAtIndex();
};

void TestSoftkeyCatalogue::holdsExactlyTwentyFourNames()
{
    // A trailing separator or a lost one between the joined pieces would change the count.
    const QStringList names = SoftkeyCatalogue();
    // A mismatch returns from the test here, so the loop runs only on a full list.
    QCOMPARE(names.size(), 24);
    for (const QString& name : names)
        QVERIFY2(!name.isEmpty(), "empty softkey name");
}

void TestSoftkeyCatalogue::nameAtIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");

    const char* const expected[] = {"redial",   "newcall", "hold",      "transfer",     "cfwdall",
                                    "endcall",  "resume",  "answer",    "conference",   "park",
                                    "join",     "meetme",  "pickup",    "grouppickup",  "droplastconferee",
                                    "callback", "barge",   "cbarge",    "dnd",          "divertall",
                                    "idivert",  "watch",   "intercept", "transfervmail"};
    // Array order is the expected order: "hold" gets index 2 and the row tag "2 hold". Inserting a
    // name shifts every later index.
    int index = 0;
    for (const char* name : expected) {
        QTest::addRow("%d %s", index, name) << index << QString::fromLatin1(name);
        ++index;
    }
}

void TestSoftkeyCatalogue::nameAtIndex()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    const QStringList names = SoftkeyCatalogue();
    // Must precede at(), which requires a valid index; a short list then fails the row cleanly.
    QVERIFY(index < names.size());
    QCOMPARE(names.at(index), name);
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSoftkeyCatalogue)
#include "tst_softkeycatalogue.moc"
