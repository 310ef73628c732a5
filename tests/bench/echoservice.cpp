#include "echoservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <csignal>
#include <cstdio>

int EchoService::run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    EchoService service;
    if (!bus.registerObject(QString::fromLatin1(ObjectPath), &service, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QString::fromLatin1(ServiceName))) {
        std::fprintf(stderr, "qelt-bench: echo service: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // SIGTERM from the benchmark ends the process at once; it holds nothing to save.
    std::signal(SIGTERM, SIG_DFL);
    return app.exec();
}
