// qelt-pc-sim: a stand-in softphone program on the session bus.

#include "qeltversion.h"
#include "sim-window/simwindow.h"
#include "sim/mobilityservice.h"
#include "sim/scenario.h"
#include "sim/scenariorecorder.h"
#include "sim/scenariorunner.h"
#include "sim/simconfig.h"
#include "sim/softphonemodel.h"
#include "sim/softphoneservice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {
enum ExitCode
{
    ExitOk = 0,
    ExitNoBus = 1,
    ExitScenarioMissed = 1,
    ExitUsage = 2,
    ExitNameTaken = 3,
    ExitReportLost = 2,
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

struct Options
{
    QCommandLineOption silent{QStringLiteral("silent"), QStringLiteral("Start without showing the window.")};
    QCommandLineOption headless{QStringLiteral("headless"),
                                QStringLiteral("Run without any display and without a window; everything "
                                               "stays reachable over org.qelt.QeltPcSimulator1.")};
    QCommandLineOption config{
        QStringLiteral("config"),
        QStringLiteral("Read lines, far-end behaviour, ACD agents and delays from FILE."),
        QStringLiteral("FILE")};
    QCommandLineOption scenario{
        QStringLiteral("scenario"),
        QStringLiteral("Run the scenario in FILE from the start; headless, exit 0 when "
                       "every expectation was met, 1 when one was missed."),
        QStringLiteral("FILE")};
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("Write the scenario's result to FILE as JUnit XML; exit 2 "
                                             "when it cannot be written."),
                              QStringLiteral("FILE")};
    QCommandLineOption record{QStringLiteral("record"),
                              QStringLiteral("Write what the simulator received and sent to FILE as a "
                                             "scenario when it ends."),
                              QStringLiteral("FILE")};

    void addTo(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(
            QStringLiteral("Softphone simulator: owns org.qelt.QeltPc on the session bus."));
        parser.addHelpOption();
        parser.addVersionOption();
        for (const QCommandLineOption* option : {&silent, &headless, &config, &scenario, &report, &record})
            parser.addOption(*option);
    }
};

// Reads and checks the scenario file; a mistake names the file and its line.
std::optional<Scenario> readScenario(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("cannot read the scenario file %1").arg(file));
        return std::nullopt;
    }
    const QByteArray text = in.read(Scenario::MaxTextBytes + 1);
    int line = 0;
    QString error;
    std::optional<Scenario> scenario = Scenario::parse(text, &line, &error);
    if (!scenario)
        printError(line > 0 ? QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(error)
                            : QStringLiteral("%1: %2").arg(file, error));
    return scenario;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("qelt-pc-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QELT_VERSION));

    // The options are read before any application object exists, so that a
    // bad one is refused without a display, too.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return ExitUsage;
    }
    const bool infoOnly = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version")) ||
                          parser.isSet(QStringLiteral("help-all"));
    const bool headless = parser.isSet(options.headless);

    // Headless (and --help, --version) make no window and need no display:
    // a plain core application. --silent without a display gets the offscreen
    // platform so that SetVisible(true) still has a window to show.
    std::unique_ptr<QCoreApplication> app;
    if (headless || infoOnly) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        if (parser.isSet(options.silent) && !hasDisplay())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    if (infoOnly)
        parser.process(*app);

    std::optional<Scenario> scenario;
    if (parser.isSet(options.scenario)) {
        scenario = readScenario(parser.value(options.scenario));
        if (!scenario)
            return ExitUsage;
    }

    SimConfig config;
    MobilityServiceConfig mobilityConfig;
    if (parser.isSet(options.config)) {
        const QString file = parser.value(options.config);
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
    std::unique_ptr<SimWindow> window;
    if (!headless) {
        window = std::make_unique<SimWindow>(&model, &service);
        QObject::connect(&service, &SoftphoneService::visibilityRequested, window.get(),
                         &QWidget::setVisible);
        QObject::connect(window.get(), &SimWindow::closeRequested, app.get(), &QCoreApplication::quit);
    }
    QObject::connect(&service, &SoftphoneService::exitRequested, app.get(), &QCoreApplication::quit);

    std::unique_ptr<ScenarioRecorder> recorder;
    if (parser.isSet(options.record))
        recorder = std::make_unique<ScenarioRecorder>(&service);

    // Termination signals end the program cleanly from the moment anyone can
    // see it: the handlers go in before the name is owned, so a SIGTERM sent as
    // soon as the name appears still releases it through the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app.get());
        QObject::connect(notifier, &QSocketNotifier::activated, app.get(), [] {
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
    service.watchMobility(&mobility);
    if (mobilityConfig.enabled) {
        QString error;
        if (!mobility.start(mobilityConfig, &error)) {
            printError(QStringLiteral("mobility service: ") + error);
            return ExitUsage;
        }
        std::printf("qelt-pc-sim: mobility service at %s\n", qPrintable(mobility.baseUrl().toString()));
        std::fflush(stdout);
    }
    if (window)
        window->watchMobility(&mobility);

    // The bus may drop the simulator (it ended, or refused a message of
    // ours); without a connection nobody can reach the softphone, so it ends
    // and says why instead of living on unreachable.
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, app.get(), [&bus, &busCheck] {
        if (bus.isConnected())
            return;
        busCheck.stop();
        printError(QStringLiteral("lost the connection to the session bus; exiting"));
        QCoreApplication::exit(ExitNoBus);
    });
    busCheck.start(BusCheckIntervalMs);

    // A scenario's faults: off the bus for a while (the name released and
    // asked for again), or the end of the program.
    ScenarioRunner* runner = service.scenario();
    runner->setFaultHandlers(
        [&bus, runner](int ms) {
            bus.interface()->unregisterService(SoftphoneService::serviceName());
            QTimer::singleShot(ms, runner, [&bus, runner] {
                // Another client may own the name by now: the softphone
                // cannot come back, and the scenario learns it.
                const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> back =
                    bus.interface()->registerService(SoftphoneService::serviceName(),
                                                     QDBusConnectionInterface::DontQueueService,
                                                     QDBusConnectionInterface::DontAllowReplacement);
                const bool owns =
                    back.isValid() && back.value() == QDBusConnectionInterface::ServiceRegistered;
                if (!owns)
                    printError(QStringLiteral("the bus name %1 was taken while the softphone was away")
                                   .arg(SoftphoneService::serviceName()));
                runner->softphoneBack(owns);
            });
        },
        [] { QTimer::singleShot(0, [] { QCoreApplication::quit(); }); });
    const bool scenarioFromFile = scenario.has_value();
    const QString reportFile = parser.value(options.report);
    int scenarioCode = ExitOk;
    bool reportLost = false;
    QObject::connect(runner, &ScenarioRunner::finished, app.get(), [&](bool passed) {
        const QString name = runner->scenario().name.isEmpty()
                                 ? QStringLiteral("scenario")
                                 : QStringLiteral("scenario \"%1\"").arg(runner->scenario().name);
        for (const QString& row : runner->report())
            printError(QStringLiteral("%1: %2").arg(name, row));
        printError(
            QStringLiteral("%1: %2").arg(name, passed ? QStringLiteral("passed") : QStringLiteral("failed")));
        if (!reportFile.isEmpty()) {
            QString error;
            if (!runner->writeJUnit(reportFile, &error)) {
                printError(QStringLiteral("cannot write the report %1: %2").arg(reportFile, error));
                reportLost = true;
            }
        }
        // A CI job without its report must not pass: that outranks the verdict.
        scenarioCode = reportLost ? ExitReportLost : passed ? ExitOk : ExitScenarioMissed;
        if (headless && scenarioFromFile)
            QCoreApplication::exit(scenarioCode);
    });

    if (window && !parser.isSet(options.silent))
        window->show();
    model.start();
    if (scenario) {
        runner->load(*scenario);
        runner->run();
    }

    const int code = app->exec();
    busCheck.stop();
    // A scenario still running when the program ends gives its verdict now.
    runner->stop();
    if (window)
        window->hide();
    if (recorder) {
        QFile out(parser.value(options.record));
        const QByteArray text = recorder->text().toUtf8();
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
            printError(QStringLiteral("cannot write the recording %1").arg(parser.value(options.record)));
    }
    if (bus.isConnected())
        bus.interface()->unregisterService(SoftphoneService::serviceName());
    bus.unregisterObject(SoftphoneService::objectPath());
    // A scenario ended by its "exit" step still gives its verdict.
    if (code == 0 && headless && scenarioFromFile)
        return scenarioCode;
    if (code == 0 && reportLost)
        return ExitReportLost;
    return code == 0 ? ExitOk : code;
}
