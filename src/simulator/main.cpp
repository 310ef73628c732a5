// qelt-pc-sim: a stand-in softphone program on the session bus.

#include "qeltversion.h"
#include "simulator/mobilityservice.h"
#include "simulator/simconfig.h"
#include "simulator/simwindow.h"
#include "simulator/softphonemodel.h"
#include "simulator/softphoneservice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
enum ExitCode
{
    ExitOk = 0,
    ExitNoBus = 1,
    ExitUsage = 2,
    ExitNameTaken = 3,
};

// A configuration file is small; one larger than this is refused before it is
// parsed, so that no file can make the simulator swallow memory at start.
constexpr qint64 MaxConfigFileBytes = qint64{16} * 1024 * 1024;
// How often the simulator looks whether it still has its bus connection.
constexpr int BusCheckIntervalMs = 500;

int g_signalPipe[2] = {-1, -1};

// Only writes a byte: everything else happens on the event loop.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

void printError(const QString& text)
{
    std::fprintf(stderr, "qelt-pc-sim: %s\n", qPrintable(text));
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
} // namespace

int main(int argc, char** argv)
{
    // --silent, --help and --version must also run where there is no display
    // at all; the window toolkit then gets the offscreen platform before it
    // starts.
    bool needsNoDisplay = false;
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--silent", "--help", "-h", "--help-all", "--version", "-v"}) {
            if (qstrcmp(argv[i], option) == 0)
                needsNoDisplay = true;
        }
    }
    if (needsNoDisplay && !hasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qelt-pc-sim"));
    QApplication::setApplicationVersion(QStringLiteral(QELT_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Softphone simulator: owns org.qelt.QeltPc on the session bus."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption silentOption(QStringLiteral("silent"),
                                          QStringLiteral("Start without showing the window."));
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("Read lines, far-end behaviour, "
                                                         "ACD agents and delays from FILE."),
                                          QStringLiteral("FILE"));
    parser.addOption(silentOption);
    parser.addOption(configOption);
    // A bad option is a usage error like an unreadable file (exit 2); what is
    // left for process() is answering --help, --help-all and --version.
    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return ExitUsage;
    }
    parser.process(app);

    SimConfig config;
    MobilityServiceConfig mobilityConfig;
    if (parser.isSet(configOption)) {
        const QString file = parser.value(configOption);
        if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) {
            printError(QStringLiteral("cannot read the configuration file %1").arg(file));
            return ExitUsage;
        }
        if (QFileInfo(file).size() > MaxConfigFileBytes) {
            printError(QStringLiteral("the configuration file %1 is larger than %2 MiB")
                           .arg(file)
                           .arg(MaxConfigFileBytes / (qint64{1024} * 1024)));
            return ExitUsage;
        }
        QSettings settings(file, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) {
            printError(QStringLiteral("the configuration file %1 is not a valid INI file").arg(file));
            return ExitUsage;
        }
        QStringList warnings;
        QStringList errors;
        config = SimConfig::fromSettings(settings, &warnings, &errors);
        mobilityConfig = MobilityServiceConfig::fromSettings(settings, &errors);
        for (const QString& warning : warnings)
            printError(QStringLiteral("%1: %2").arg(file, warning));
        for (const QString& error : errors)
            printError(QStringLiteral("%1: %2").arg(file, error));
        if (!errors.isEmpty())
            return ExitUsage;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        printError(QStringLiteral("no session bus: %1").arg(bus.lastError().message()));
        return ExitNoBus;
    }

    SoftphoneModel model(config);
    SoftphoneService service(&model);
    SimWindow window(&model, &service);
    QObject::connect(&service, &SoftphoneService::visibilityRequested, &window, &QWidget::setVisible);
    QObject::connect(&service, &SoftphoneService::exitRequested, &app, &QCoreApplication::quit);
    QObject::connect(&window, &SimWindow::closeRequested, &app, &QCoreApplication::quit);

    // Termination signals end the program cleanly from the moment anyone can
    // see it: the handlers go in before the name is owned, so a SIGTERM sent as
    // soon as the name appears still releases it through the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
            QCoreApplication::quit();
        });
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }

    if (!service.registerOn(bus)) {
        printError(QStringLiteral("cannot export %1: %2")
                       .arg(SoftphoneService::objectPath(), bus.lastError().message()));
        return ExitNoBus;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus.interface()->registerService(
        SoftphoneService::serviceName(), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid() || owned.value() != QDBusConnectionInterface::ServiceRegistered) {
        printError(owned.isValid() ? QStringLiteral("another softphone already owns %1 on the session bus; "
                                                    "this instance exits")
                                         .arg(SoftphoneService::serviceName())
                                   : QStringLiteral("cannot own %1: %2")
                                         .arg(SoftphoneService::serviceName(), owned.error().message()));
        bus.unregisterObject(SoftphoneService::objectPath());
        return ExitNameTaken;
    }

    MobilityService mobility;
    if (mobilityConfig.enabled) {
        QString error;
        if (!mobility.start(mobilityConfig, &error)) {
            printError(QStringLiteral("mobility service: ") + error);
            return ExitUsage;
        }
        std::printf("qelt-pc-sim: mobility service at %s\n", qPrintable(mobility.baseUrl().toString()));
        std::fflush(stdout);
    }

    // The bus may drop the simulator (it ended, or refused a message of
    // ours); without a connection nobody can reach the softphone, so it ends
    // and says why instead of living on unreachable.
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, &app, [&bus, &busCheck] {
        if (bus.isConnected())
            return;
        busCheck.stop();
        printError(QStringLiteral("lost the connection to the session bus; exiting"));
        QCoreApplication::exit(ExitNoBus);
    });
    busCheck.start(BusCheckIntervalMs);

    if (!parser.isSet(silentOption))
        window.show();
    model.start();

    const int code = app.exec();
    busCheck.stop();
    window.hide();
    if (bus.isConnected())
        bus.interface()->unregisterService(SoftphoneService::serviceName());
    bus.unregisterObject(SoftphoneService::objectPath());
    return code == 0 ? ExitOk : code;
}
