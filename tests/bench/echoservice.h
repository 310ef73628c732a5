#pragma once

#include <QObject>

// The round trip's baseline peer: a Qt program on the same bus whose one
// method does nothing, so a call to it costs the bus and the Qt D-Bus
// dispatch on both ends and nothing else.
class EchoService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qelt.BenchEcho1")

public:
    static constexpr char ServiceName[] = "org.qelt.BenchEcho";
    static constexpr char ObjectPath[] = "/org/qelt/BenchEcho";
    static constexpr char InterfaceName[] = "org.qelt.BenchEcho1";

    using QObject::QObject;

    // Runs the service on the session bus until terminated; the process's exit code.
    static int run(int argc, char** argv);

public slots:
    void Nop() {}
};
