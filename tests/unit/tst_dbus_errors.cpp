/*
 * Pins down how failures of the softphone's D-Bus calls become numbered errors with a description.
 * Data-driven tests feed error names and messages through the mapping and compare the result, then
 * check which names count as transport failures and which as answers from the peer. Two further
 * tests look at the whole set: numbers must not collide across the two ranges, and the table in
 * the user documentation must agree with the one in the code. The tests share no state, so they
 * can run singly and in any order.
 */
#include "contract/qeltpccontract.h"
#include "platform/dbuserrors.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestDbusErrors : public QObject
{
    Q_OBJECT

private slots:
    void softphoneErrors_data();
    void softphoneErrors();
    void numbersAreUniqueAndInTheirBlocks();
    void transportErrors_data();
    void transportErrors();
    void documentedTableMatches();
};

void TestDbusErrors::softphoneErrors_data()
{
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("description");

    // The prefix comes from the contract, but the expected descriptions below spell it out, so
    // changing the constant makes those rows fail.
    const QString prefix = QString::fromLatin1(QeltPcContract::ErrorPrefix);
    // The numbers are written out again rather than taken from DbusErrors::reasons(), so
    // renumbering a reason in the code fails the test.
    const struct
    {
        const char* reason;
        qint32 number;
    } known[] = {{"InvalidCallId", 1001},   {"InvalidLine", 1002}, {"InvalidState", 1003},
                 {"InvalidArgument", 1004}, {"NotFound", 1005},    {"NotConnected", 1006},
                 {"Failed", 1007}};
    for (const auto& row : known) {
        const QString message = QStringLiteral("why %1 failed").arg(QLatin1StringView(row.reason));
        // A known reason yields the bare message: InvalidLine with "why InvalidLine failed"
        // becomes 1002 and just that text, with no error name in front.
        QTest::newRow(row.reason) << prefix + QLatin1StringView(row.reason) << message << row.number
                                  << message;
    }
    // The message is the description as it came, with no trimming.
    QTest::newRow("message kept as is") << prefix + QStringLiteral("InvalidLine")
                                        << QStringLiteral(" Line 7 ") << 1002 << QStringLiteral(" Line 7 ");
    // For a known reason an empty message stays empty; the error name does not step in for it.
    QTest::newRow("empty message") << prefix + QStringLiteral("NotFound") << QString() << 1005 << QString();

    // Anything else: one number, and the name in front of the message.
    QTest::newRow("unknown reason") << prefix + QStringLiteral("Exploded") << QStringLiteral("boom") << 1000
                                    << QStringLiteral("org.qelt.QeltPc1.Error.Exploded: boom");
    // Reasons match case-sensitively, so this one falls to 1000 although InvalidCallId has 1001.
    QTest::newRow("reason in wrong case")
        << prefix + QStringLiteral("invalidcallid") << QStringLiteral("x") << 1000
        << QStringLiteral("org.qelt.QeltPc1.Error.invalidcallid: x");
    // With the prefix removed nothing is left, and an empty reason counts as unknown.
    QTest::newRow("prefix only") << prefix << QStringLiteral("x") << 1000
                                 << QStringLiteral("org.qelt.QeltPc1.Error.: x");
    QTest::newRow("reason without the prefix") << QStringLiteral("InvalidCallId") << QStringLiteral("x")
                                               << 1000 << QStringLiteral("InvalidCallId: x");
    // The full prefix decides, not the last part of the name: InvalidCallId of another interface
    // does not become 1001.
    QTest::newRow("reason under another interface")
        << QStringLiteral("org.qelt.QeltPcSimulator1.Error.InvalidCallId") << QStringLiteral("x") << 1000
        << QStringLiteral("org.qelt.QeltPcSimulator1.Error.InvalidCallId: x");
    QTest::newRow("bus error") << QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")
                               << QStringLiteral("No such method 'Foo'") << 1000
                               << QStringLiteral(
                                      "org.freedesktop.DBus.Error.UnknownMethod: No such method 'Foo'");
}

void TestDbusErrors::softphoneErrors()
{
    QFETCH(QString, errorName);
    QFETCH(QString, message);
    QFETCH(qint32, number);
    QFETCH(QString, description);

    const ApiError error = DbusErrors::fromSoftphone(errorName, message);

    QCOMPARE(error.number, number);
    QCOMPARE(error.description, description);
}

void TestDbusErrors::numbersAreUniqueAndInTheirBlocks()
{
    // The softphone's reasons live in 1000-1099, the component's own
    // failures in 1100-1199, and no two causes share a number, so users and
    // scripts can tell every cause apart (the one 1101 for "not running" and
    // "exited before answering" is one cause: the softphone is absent).
    QSet<qint32> numbers{DbusErrors::GenericNumber};
    for (const DbusErrors::Reason& reason : DbusErrors::reasons()) {
        // Both bounds are exclusive: 1000 is what unknown errors get, so no listed reason may use
        // it.
        QVERIFY2(reason.number > 1000 && reason.number < 1100, reason.reason);
        QVERIFY2(!numbers.contains(reason.number), reason.reason);
        numbers.insert(reason.number);
    }
    // The arguments are fillers, as the checks concern number and timedOut. A new failure of this
    // kind must be added by hand, or its number goes unchecked.
    const QList<ApiError> own = {
        DbusErrors::notRunning(),
        DbusErrors::timeout(QStringLiteral("M"), 1),
        DbusErrors::cannotStartProgram(QStringLiteral("/p"), QStringLiteral("why")),
        DbusErrors::noSessionBus(QStringLiteral("e")),
        DbusErrors::badReply(QStringLiteral("M"), QStringLiteral("s"), QStringLiteral("b")),
        DbusErrors::noSuchComponent(QStringLiteral("X"))};
    for (const ApiError& error : own) {
        QVERIFY2(error.number > 1100 && error.number < 1200, qPrintable(error.description));
        // The set already holds the generic number and the softphone's reasons, so this finds
        // clashes across the blocks as well as within this one.
        QVERIFY2(!numbers.contains(error.number), qPrintable(error.description));
        numbers.insert(error.number);
    }
    // exitedDuringCall stays out of the list above because it shares its number with notRunning
    // and would fail the uniqueness check.
    QCOMPARE(DbusErrors::exitedDuringCall(QStringLiteral("M")).number, DbusErrors::notRunning().number);
    // Only the time-out says it is one (the Calls window shows it as such);
    // a softphone gone before its answer is not a time-out.
    for (const ApiError& error : own)
        QCOMPARE(error.timedOut, error.number == DbusErrors::TimeoutNumber);
    QVERIFY(!DbusErrors::exitedDuringCall(QStringLiteral("M")).timedOut);
    QVERIFY(!DbusErrors::fromSoftphone(QStringLiteral("org.qelt.QeltPc1.Error.Failed"), QStringLiteral("m"))
                 .timedOut);
}

void TestDbusErrors::transportErrors_data()
{
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<DbusErrors::Transport>("kind");

    using T = DbusErrors::Transport;
    // Three different bus names for a missing answer must lead to the same kind.
    QTest::newRow("no reply") << QStringLiteral("org.freedesktop.DBus.Error.NoReply") << T::NoAnswer;
    QTest::newRow("timeout") << QStringLiteral("org.freedesktop.DBus.Error.Timeout") << T::NoAnswer;
    QTest::newRow("timed out") << QStringLiteral("org.freedesktop.DBus.Error.TimedOut") << T::NoAnswer;
    QTest::newRow("service unknown") << QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")
                                     << T::NoOwner;
    QTest::newRow("name has no owner")
        << QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") << T::NoOwner;
    QTest::newRow("disconnected") << QStringLiteral("org.freedesktop.DBus.Error.Disconnected")
                                  << T::Disconnected;
    // Errors a peer sends are its answer, not the transport's.
    QTest::newRow("unknown method") << QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod") << T::None;
    QTest::newRow("softphone reason") << QStringLiteral("org.qelt.QeltPc1.Error.Failed") << T::None;
    // Ends like the bus's NoReply but carries the softphone's prefix, so the last part of a name
    // is not enough to classify it.
    QTest::newRow("look-alike") << QStringLiteral("org.qelt.QeltPc1.Error.NoReply") << T::None;
}

void TestDbusErrors::transportErrors()
{
    QFETCH(QString, errorName);
    QFETCH(DbusErrors::Transport, kind);

    QCOMPARE(DbusErrors::classify(errorName), kind);
}

void TestDbusErrors::documentedTableMatches()
{
    // The user documentation lists every reason with its number.
    QFile doc(QStringLiteral(QELT_SOURCE_DIR "/docs/dbus-errors.md"));
    // Without this stop a missing file would read as empty text and show up as a misleading table
    // mismatch.
    QVERIFY2(doc.open(QIODevice::ReadOnly), qPrintable(doc.fileName()));
    const QString text = QString::fromUtf8(doc.readAll());

    QMap<QString, qint32> documented;
    // The first group takes the number, the second the reason, such as 1001 and InvalidCallId.
    // MultilineOption lets ^ match at the start of each line; without it, rows below the first
    // line of the document would go unseen.
    const QRegularExpression row(QStringLiteral(R"(^\| (\d+) \| `org\.qelt\.QeltPc1\.Error\.(\w+)` \|)"),
                                 QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        documented.insert(match.captured(2), match.captured(1).toInt());
    }
    QMap<QString, qint32> implemented;
    for (const DbusErrors::Reason& reason : DbusErrors::reasons())
        implemented.insert(QString::fromLatin1(reason.reason), reason.number);

    // Comparing whole maps catches a reason missing on either side as well as a differing number.
    QCOMPARE(documented, implemented);
}

QTEST_GUILESS_MAIN(TestDbusErrors)
#include "tst_dbus_errors.moc"
