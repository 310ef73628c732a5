#include "platform/dbusqeltapi.h"
#include "qeltpc1_interface.h"

#include <QDBusMetaType>
#include <QMetaMethod>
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

} // namespace

class TestDbusContract : public QObject
{
    Q_OBJECT

private slots:
    void componentListensToEverySignalOfTheContract();
    void contractSignalsMatchTheComponentEvents();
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

QTEST_GUILESS_MAIN(TestDbusContract)
#include "tst_dbus_contract.moc"
