#include "contract/qeltpccontract.h"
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
    QMap<QString, QString> result;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        QString signature;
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
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    QStringList names;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString kind = reader.name().toString();
        if (kind == QLatin1StringView("node") || kind == QLatin1StringView("interface"))
            names.append(kind + QLatin1Char(' ') +
                         reader.attributes().value(QLatin1StringView("name")).toString());
    }
    return names;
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
};

void TestDbusContract::componentListensToEverySignalOfTheContract()
{
    // The proxy is generated from the contract's XML: the component's table
    // of accepted signals must be exactly the XML's signals.
    QMap<QString, QString> listened;
    for (const DbusQeltApi::SignalEntry& entry : DbusQeltApi::signalTable())
        listened.insert(QString::fromLatin1(entry.name), QString::fromLatin1(entry.signature));

    QCOMPARE(listened, signalSignatures(OrgQeltQeltPc1Interface::staticMetaObject));
}

void TestDbusContract::contractSignalsMatchTheComponentEvents()
{
    // Every event but the two presence events comes from a signal of the
    // same name and types.
    QMap<QString, QString> events = signalSignatures(QELTApi::staticMetaObject);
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

    const QStringList expected{QStringLiteral("node ") + QLatin1StringView(QeltPcContract::ObjectPath),
                               QStringLiteral("interface ") + name};
    QCOMPARE(declaredNames(QStringLiteral(QELT_SOURCE_DIR "/dbus/") + file), expected);
}

void TestDbusContract::errorPrefixBelongsToTheInterface()
{
    QCOMPARE(QString::fromLatin1(QeltPcContract::ErrorPrefix),
             QString::fromLatin1(OrgQeltQeltPc1Interface::staticInterfaceName()) + QStringLiteral(".Error."));
}

QTEST_GUILESS_MAIN(TestDbusContract)
#include "tst_dbus_contract.moc"
