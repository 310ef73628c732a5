/*
 * Checks that the factory hands out the D-Bus component, both by direct call and by class name,
 * and that failed creation arrives as an ApiError with a number and a text. The program has two
 * roles: main normally runs the tests, but with one special argument it only tries to create the
 * component and prints the outcome. The last test starts its own executable in that second role,
 * with an unusable bus address, and judges the printed line.
 */
#include "failureof.h"
#include "platform/dbuserrors.h"
#include "platform/dbusqeltapi.h"
#include "platform/platformcomponentfactory.h"

#include <QProcess>
#include <QtTest>
#include <cstdio>

class TestDbusFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createsTheDbusComponent();
    void createsByClassName();
    void unknownClassFails_data();
    void unknownClassFails();
    void noSessionBusFails();
};

void TestDbusFactory::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestDbusFactory::createsTheDbusComponent()
{
    PlatformComponentFactory factory;

    const std::unique_ptr<QELTApi> api = factory.createQELTApi();

    QVERIFY(dynamic_cast<DbusQeltApi*>(api.get()));
    // No softphone runs on this private bus.
    QCOMPARE(failureOf([&] { api->EndCall(); }).number, DbusErrors::NotRunningNumber);
}

void TestDbusFactory::createsByClassName()
{
    PlatformComponentFactory factory;

    const std::unique_ptr<QObject> api = factory.create(QStringLiteral("QELTApi"));

    QVERIFY(qobject_cast<DbusQeltApi*>(api.get()));
}

void TestDbusFactory::unknownClassFails_data()
{
    QTest::addColumn<QString>("className");
    QTest::newRow("other class") << QStringLiteral("Softphone");
    // The class name is matched with regard to case: the name that works in createsByClassName()
    // fails here in lower case.
    QTest::newRow("wrong case") << QStringLiteral("qeltapi");
    QTest::newRow("empty") << QString();
}

void TestDbusFactory::unknownClassFails()
{
    QFETCH(QString, className);
    PlatformComponentFactory factory;

    const ApiError error = failureOf([&] { factory.create(className); });

    QCOMPARE(error.number, DbusErrors::NoSuchComponentNumber);
    QCOMPARE(error.description, QStringLiteral("No component of class %1 is available").arg(className));
}

void TestDbusFactory::noSessionBusFails()
{
    // The session bus connection is made once per process: ask a child
    // process with no reachable bus.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any address copied from the parent's environment, so the child cannot reach the bus
    // that this process uses.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--create-qeltapi")});
    QVERIFY(child.waitForFinished(20000));

    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();

    QVERIFY2(output.startsWith(QStringLiteral("1104 No D-Bus session bus: ")), qPrintable(output));
    // The prefix alone is not enough: some text must follow the colon.
    QVERIFY2(output.size() > QStringLiteral("1104 No D-Bus session bus: ").size(),
             "the bus's reason is missing");
}

int main(int argc, char** argv)
{
    // Tested before QTest sees the arguments, since QTest would not know this option.
    if (argc == 2 && qstrcmp(argv[1], "--create-qeltapi") == 0) {
        QCoreApplication app(argc, argv);
        try {
            PlatformComponentFactory().createQELTApi();
            std::puts("created");
        } catch (const ApiError& error) {
            std::printf("%d %s\n", error.number, qPrintable(error.description));
        }
        // Also zero after a caught error, so the parent has to read the output and not the exit
        // code.
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestDbusFactory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbus_factory.moc"
