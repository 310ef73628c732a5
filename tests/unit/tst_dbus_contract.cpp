/*
 * Holds the D-Bus contract's XML files against the code that depends on them: signals, methods,
 * names and member counts. Signals are compared through the proxy generated from the XML, once
 * with the component's table and once with the events of QELTApi. Methods and names are read from
 * the files in the source tree. The helpers reduce meta-objects and files to plain strings, so a
 * failed comparison shows which entry differs.
 */
#include "contract/qeltpc1methods.h"
#include "contract/qeltpccontract.h"
#include "designfigures.h"
#include "platform/dbusqeltapi.h"
#include "qeltpc1_interface.h"

#include <QDBusMetaType>
#include <QFile>
#include <QMetaMethod>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// name -> D-Bus signature of every signal a meta-object declares itself.
QMap<QString, QString> signalSignatures(const QMetaObject& meta)
{
    // Sorted by name, so the order in which signals are declared plays no part in the comparisons.
    QMap<QString, QString> result;
    // Starting at methodOffset leaves out inherited signals such as QObject::destroyed, which are
    // not part of the contract.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        QString signature;
        // The parameters' signatures are joined without separators, as D-Bus writes them: a
        // QString and an int give "si".
        for (int p = 0; p < method.parameterCount(); ++p)
            signature += QLatin1StringView(QDBusMetaType::typeToSignature(method.parameterMetaType(p)));
        result.insert(QString::fromLatin1(method.name()), signature);
    }
    return result;
}

// What an introspection file declares: "node <path>" and "interface <name>"
// lines, in order.
QStringList declaredNames(const QString& path)
{
    QFile file(path);
    // The failure is returned as a list entry, so the caller's comparison fails and prints the
    // path instead of a bare empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    QStringList names;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        // An element also has an end token; taking only the start gives one entry per element.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString kind = reader.name().toString();
        if (kind == QLatin1StringView("node") || kind == QLatin1StringView("interface"))
            names.append(kind + QLatin1Char(' ') +
                         reader.attributes().value(QLatin1StringView("name")).toString());
    }
    return names;
}

// "name(in signature) -> reply signature" of every method an introspection
// file declares, in order.
QStringList declaredMethods(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    QStringList methods;
    QString name;
    QString in;
    QString out;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1StringView("method")) {
            // The name also marks that the reader is inside a method. It stays set until the
            // closing tag, while the arguments are collected.
            name = reader.attributes().value(QLatin1StringView("name")).toString();
            in.clear();
            out.clear();
        } else if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1StringView("arg") &&
                   !name.isEmpty()) {
            // Signals have arg elements too, but outside a method the name is empty and they are
            // passed over. An argument without a direction counts as in, the D-Bus default for
            // methods.
            const QString type = reader.attributes().value(QLatin1StringView("type")).toString();
            (reader.attributes().value(QLatin1StringView("direction")) == QLatin1StringView("out") ? out
                                                                                                   : in) +=
                type;
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1StringView("method")) {
            // Two in arguments of type s and one out argument of type b give "Name(ss) -> b". The
            // entry is written at the closing tag, because only then are all the arguments known.
            methods.append(QStringLiteral("%1(%2) -> %3").arg(name, in, out));
            name.clear();
        }
    }
    return methods;
}

} // namespace

class TestDbusContract : public QObject
{
    Q_OBJECT

private slots:
    void componentListensToEverySignalOfTheContract();
    void contractSignalsMatchTheComponentEvents();
    void contractNamesMatchTheInterfaceFiles_data();
    void contractNamesMatchTheInterfaceFiles();
    void errorPrefixBelongsToTheInterface();
    void generatedMethodsMatchTheInterfaceFile();
    void interfaceFilesHaveTheWrittenFigures_data();
    void interfaceFilesHaveTheWrittenFigures();
};

void TestDbusContract::componentListensToEverySignalOfTheContract()
{
    // The proxy is generated from the contract's XML: the component's table
    // of accepted signals must be exactly the XML's signals.
    QMap<QString, QString> listened;
    for (const DbusQeltApi::SignalEntry& entry : DbusQeltApi::signalTable())
        listened.insert(QString::fromLatin1(entry.name), QString::fromLatin1(entry.signature));

    // Whole maps are compared, so a signal missing from the table, one too many and one with other
    // types all fail.
    QCOMPARE(listened, signalSignatures(OrgQeltQeltPc1Interface::staticMetaObject));
}

void TestDbusContract::contractSignalsMatchTheComponentEvents()
{
    // Every event but the two presence events comes from a signal of the
    // same name and types.
    QMap<QString, QString> events = signalSignatures(QELTApi::staticMetaObject);
    // take removes the event from the map and hands back its signature, which must be empty. What
    // is left for the last comparison are the events that need a signal in the contract.
    QCOMPARE(events.take(QStringLiteral("PeerConnected")), QString());
    QCOMPARE(events.take(QStringLiteral("PeerLost")), QString());

    QCOMPARE(signalSignatures(OrgQeltQeltPc1Interface::staticMetaObject), events);
}

void TestDbusContract::contractNamesMatchTheInterfaceFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");

    QTest::newRow("softphone") << QStringLiteral("org.qelt.QeltPc1.xml")
                               << QString::fromLatin1(QeltPcContract::Interface);
    QTest::newRow("simulator") << QStringLiteral("org.qelt.QeltPcSimulator1.xml")
                               << QString::fromLatin1(QeltPcContract::SimulatorInterface);
}

void TestDbusContract::contractNamesMatchTheInterfaceFiles()
{
    // The proxy and the adaptors are generated from these files: the names
    // the code writes must be the ones the files declare.
    QFETCH(QString, file);
    QFETCH(QString, name);

    // The list is exact: one node with the object path, then one interface. A second interface or
    // a nested node in the file would fail as well.
    const QStringList expected{QStringLiteral("node ") + QLatin1StringView(QeltPcContract::ObjectPath),
                               QStringLiteral("interface ") + name};
    QCOMPARE(declaredNames(QStringLiteral(QELT_SOURCE_DIR "/dbus/") + file), expected);
}

void TestDbusContract::errorPrefixBelongsToTheInterface()
{
    // The prefix ends with a dot, so an error's own name can follow it directly.
    QCOMPARE(QString::fromLatin1(QeltPcContract::ErrorPrefix),
             QString::fromLatin1(OrgQeltQeltPc1Interface::staticInterfaceName()) + QStringLiteral(".Error."));
}

void TestDbusContract::generatedMethodsMatchTheInterfaceFile()
{
    // The component's calls are checked against these constants when it
    // compiles; they must say what the file says, method for method.
    QStringList generated;
    // Lists are compared in order, so the constants must stand in the same order as the methods in
    // the file, not only have the same content.
    for (const ContractMethod* method : QeltPc1::Methods)
        generated.append(QStringLiteral("%1(%2) -> %3")
                             .arg(QLatin1StringView(method->name), QLatin1StringView(method->arguments),
                                  QLatin1StringView(method->reply)));
    QCOMPARE(generated, declaredMethods(QStringLiteral(QELT_SOURCE_DIR "/dbus/org.qelt.QeltPc1.xml")));
}

// Each row ties one kind of element in one file to its figure in DesignFigures. The last column
// plays no part in the check; it is the advice printed when the count is off.
void TestDbusContract::interfaceFilesHaveTheWrittenFigures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("figure");
    QTest::addColumn<QString>("alsoNeeded");

    const QString softphoneMethod = QStringLiteral(
        "the operation on QELTApi (src/core/softphone/qeltapi.h) and DbusQeltApi "
        "(src/platform/dbusqeltapi.*), "
        "the fake (tests/fakes/fakeqeltapi.*), the simulator's slot (src/sim/softphoneservice.*) and its "
        "behaviour, a MethodCase in tests/e2e/tst_dbus_component.cpp");
    const QString softphoneSignal = QStringLiteral(
        "the event on QELTApi, its line in src/core/softphone/eventlines.*, its handler in "
        "src/gui/softphone/eventtrace.cpp, its row in DbusQeltApi's dispatch table, the simulator's signal "
        "(src/sim/softphoneevents.h)");
    const QString simulatorMethod =
        QStringLiteral("the slot of SoftphoneService (src/sim/softphoneservice.*) and a test in "
                       "tests/e2e/tst_sim_bus.cpp");
    QTest::newRow("softphone methods") << QStringLiteral("org.qelt.QeltPc1.xml") << QStringLiteral("method")
                                       << DesignFigures::SoftphoneMethods << softphoneMethod;
    QTest::newRow("softphone signals") << QStringLiteral("org.qelt.QeltPc1.xml") << QStringLiteral("signal")
                                       << DesignFigures::SoftphoneSignals << softphoneSignal;
    QTest::newRow("simulator methods")
        << QStringLiteral("org.qelt.QeltPcSimulator1.xml") << QStringLiteral("method")
        << DesignFigures::SimulatorMethods << simulatorMethod;
    // Shares its advice with the simulator's methods.
    QTest::newRow("simulator signals")
        << QStringLiteral("org.qelt.QeltPcSimulator1.xml") << QStringLiteral("signal")
        << DesignFigures::SimulatorSignals << simulatorMethod;
}

void TestDbusContract::interfaceFilesHaveTheWrittenFigures()
{
    // The one place where the contract's size meets its written figure: a
    // member added to or dropped from a file fails here, and the message
    // says what the change needs besides.
    QFETCH(QString, file);
    QFETCH(QString, element);
    QFETCH(int, figure);
    QFETCH(QString, alsoNeeded);

    QFile xml(QStringLiteral(QELT_SOURCE_DIR "/dbus/") + file);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    // Counts start tags by element name at any depth, so the figure covers the whole file.
    int count = 0;
    QXmlStreamReader reader(&xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element)
            ++count;
    }
    // A parse error also ends the loop, with too low a count. Checking it first keeps a malformed
    // file from being reported as a change of the contract.
    QVERIFY(!reader.hasError());
    // QVERIFY2 is used because it takes a message of its own, where the advice for this row can
    // stand.
    QVERIFY2(count == figure,
             qPrintable(QStringLiteral("%1 has %2 %3 elements, %4 are written down: a change of the contract "
                                       "needs %5; then update tests/designfigures.h")
                            .arg(file)
                            .arg(count)
                            .arg(element)
                            .arg(figure)
                            .arg(alsoNeeded)));
}

// The tests use only static data of the proxy and the component and create neither, so no session
// bus has to be running.
QTEST_GUILESS_MAIN(TestDbusContract)
#include "tst_dbus_contract.moc"
