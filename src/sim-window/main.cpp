// qelt-pc-sim: a stand-in softphone program on the session bus.

#include "qeltversion.h"
#include "shared/quitsignals.h"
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
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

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

// Step 1: the command line. It is read before any application object exists,
// so that a bad option is refused without a display, too.
struct CommandLine
{
    Options options;
    QCommandLineParser parser;
    bool infoOnly = false;
    bool headless = false;
};

bool readCommandLine(int argc, char** argv, CommandLine& commandLine)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser& parser = commandLine.parser;
    commandLine.options.addTo(parser);
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return false;
    }
    commandLine.infoOnly = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version")) ||
                           parser.isSet(QStringLiteral("help-all"));
    commandLine.headless = parser.isSet(commandLine.options.headless);
    return true;
}

// Step 2: the application object. Headless (and --help, --version) make no
// window and need no display: a plain core application. --silent without a
// display gets the offscreen platform so that SetVisible(true) still has a
// window to show. --help and --version print and end the program here.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, CommandLine& commandLine)
{
    std::unique_ptr<QCoreApplication> app;
    if (commandLine.headless || commandLine.infoOnly) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        if (commandLine.parser.isSet(commandLine.options.silent) && !hasDisplay())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    if (commandLine.infoOnly)
        commandLine.parser.process(*app);
    return app;
}

// Step 3: the scenario and the configuration files, each checked before
// anything goes on the bus.
struct Configuration
{
    std::optional<Scenario> scenario;
    SimConfig sim;
    MobilityServiceConfig mobility;
};

bool readConfigurationFile(const QString& file, Configuration& configuration)
{
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) {
        printError(QStringLiteral("cannot read the configuration file %1").arg(file));
        return false;
    }
    if (QFileInfo(file).size() > MaxConfigFileBytes) {
        printError(QStringLiteral("the configuration file %1 is larger than %2 MiB")
                       .arg(file)
                       .arg(MaxConfigFileBytes / (qint64{1024} * 1024)));
        return false;
    }
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        printError(QStringLiteral("the configuration file %1 is not a valid INI file").arg(file));
        return false;
    }
    QStringList warnings;
    QStringList errors;
    configuration.sim = SimConfig::fromSettings(settings, &warnings, &errors);
    configuration.mobility = MobilityServiceConfig::fromSettings(settings, &errors);
    for (const QString& warning : warnings)
        printError(QStringLiteral("%1: %2").arg(file, warning));
    for (const QString& error : errors)
        printError(QStringLiteral("%1: %2").arg(file, error));
    return errors.isEmpty();
}

std::optional<Configuration> readConfiguration(const CommandLine& commandLine)
{
    Configuration configuration;
    if (commandLine.parser.isSet(commandLine.options.scenario)) {
        configuration.scenario = readScenario(commandLine.parser.value(commandLine.options.scenario));
        if (!configuration.scenario)
            return std::nullopt;
    }
    if (commandLine.parser.isSet(commandLine.options.config) &&
        !readConfigurationFile(commandLine.parser.value(commandLine.options.config), configuration))
        return std::nullopt;
    return configuration;
}

// Step 4: the service on the bus and the bus name. ExitOk once the softphone
// owns the name; otherwise the code to end with, the reason printed.
int ownBusName(QDBusConnection& bus, SoftphoneService& service)
{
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
    return ExitOk;
}

bool startMobility(MobilityService& mobility, const MobilityServiceConfig& config)
{
    if (!config.enabled)
        return true;
    QString error;
    if (!mobility.start(config, &error)) {
        printError(QStringLiteral("mobility service: ") + error);
        return false;
    }
    std::printf("qelt-pc-sim: mobility service at %s\n", qPrintable(mobility.baseUrl().toString()));
    std::fflush(stdout);
    return true;
}

// The bus may drop the simulator (it ended, or refused a message of ours);
// without a connection nobody can reach the softphone, so it ends and says
// why instead of living on unreachable.
void watchBusConnection(QTimer& busCheck, QDBusConnection& bus)
{
    QObject::connect(&busCheck, &QTimer::timeout, QCoreApplication::instance(), [&bus, &busCheck] {
        if (bus.isConnected())
            return;
        busCheck.stop();
        printError(QStringLiteral("lost the connection to the session bus; exiting"));
        QCoreApplication::exit(ExitNoBus);
    });
    busCheck.start(BusCheckIntervalMs);
}

// A scenario's faults: off the bus for a while (the name released and asked
// for again), or the end of the program.
void handleScenarioFaults(ScenarioRunner* runner, QDBusConnection& bus)
{
    runner->setFaultHandlers(
        [&bus, runner](int ms) {
            bus.interface()->unregisterService(SoftphoneService::serviceName());
            // A scenario time: a coarse timer could bring the softphone back early.
            QTimer::singleShot(ms, Qt::PreciseTimer, runner, [&bus, runner] {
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
}

// Step 6: the scenario's verdict. Printed (and written as JUnit XML) when the
// scenario finishes; a headless run of a scenario file ends with it.
class ScenarioVerdict
{
public:
    ScenarioVerdict(ScenarioRunner* runner, QString reportFile, bool endsTheProgram)
        : m_runner(runner), m_reportFile(std::move(reportFile)), m_endsTheProgram(endsTheProgram)
    {
        m_connection = QObject::connect(runner, &ScenarioRunner::finished, QCoreApplication::instance(),
                                        [this](bool passed) { finished(passed); });
    }
    ~ScenarioVerdict() { QObject::disconnect(m_connection); }
    ScenarioVerdict(const ScenarioVerdict&) = delete;
    ScenarioVerdict& operator=(const ScenarioVerdict&) = delete;

    // The program's exit code once its event loop returned `code`.
    int exitCode(int code) const
    {
        // A scenario ended by its "exit" step still gives its verdict.
        if (code == 0 && m_endsTheProgram)
            return m_code;
        if (code == 0 && m_reportLost)
            return ExitReportLost;
        return code == 0 ? ExitOk : code;
    }

private:
    void finished(bool passed)
    {
        const QString name = m_runner->scenario().name.isEmpty()
                                 ? QStringLiteral("scenario")
                                 : QStringLiteral("scenario \"%1\"").arg(m_runner->scenario().name);
        for (const QString& row : m_runner->report())
            printError(QStringLiteral("%1: %2").arg(name, row));
        printError(
            QStringLiteral("%1: %2").arg(name, passed ? QStringLiteral("passed") : QStringLiteral("failed")));
        if (!m_reportFile.isEmpty()) {
            QString error;
            if (!m_runner->writeJUnit(m_reportFile, &error)) {
                printError(QStringLiteral("cannot write the report %1: %2").arg(m_reportFile, error));
                m_reportLost = true;
            }
        }
        // A CI job without its report must not pass: that outranks the verdict.
        m_code = m_reportLost ? ExitReportLost : passed ? ExitOk : ExitScenarioMissed;
        if (m_endsTheProgram)
            QCoreApplication::exit(m_code);
    }

    ScenarioRunner* m_runner;
    QString m_reportFile;
    bool m_endsTheProgram;
    int m_code = ExitOk;
    bool m_reportLost = false;
    QMetaObject::Connection m_connection;
};

// Step 7, the end: the recording written, the name and the object released.
void writeRecording(const ScenarioRecorder& recorder, const QString& file)
{
    QFile out(file);
    const QByteArray text = recorder.text().toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
        printError(QStringLiteral("cannot write the recording %1").arg(file));
}

void leaveTheBus(QDBusConnection& bus)
{
    if (bus.isConnected())
        bus.interface()->unregisterService(SoftphoneService::serviceName());
    bus.unregisterObject(SoftphoneService::objectPath());
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("qelt-pc-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QELT_VERSION));

    CommandLine commandLine;
    if (!readCommandLine(argc, argv, commandLine))
        return ExitUsage;
    const QCommandLineParser& parser = commandLine.parser;
    const Options& options = commandLine.options;
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, commandLine);
    // Goes before everything that uses the event loop, so that its socket
    // notifier is gone before the application object.
    std::optional<QuitSignals> quitSignals;

    const std::optional<Configuration> configuration = readConfiguration(commandLine);
    if (!configuration)
        return ExitUsage;

    // Step 5: the services, the bus name and the window (or the headless run).
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        printError(QStringLiteral("no session bus: %1").arg(bus.lastError().message()));
        return ExitNoBus;
    }
    SoftphoneModel model(configuration->sim);
    SoftphoneService service(&model);
    std::unique_ptr<SimWindow> window;
    if (!commandLine.headless) {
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
    quitSignals.emplace([](int) { QCoreApplication::quit(); });

    if (const int code = ownBusName(bus, service); code != ExitOk)
        return code;

    MobilityService mobility;
    service.watchMobility(&mobility);
    if (!startMobility(mobility, configuration->mobility))
        return ExitUsage;
    if (window)
        window->watchMobility(&mobility);

    QTimer busCheck;
    watchBusConnection(busCheck, bus);
    ScenarioRunner* runner = service.scenario();
    handleScenarioFaults(runner, bus);
    const ScenarioVerdict verdict(runner, parser.value(options.report),
                                  commandLine.headless && configuration->scenario.has_value());

    if (window && !parser.isSet(options.silent))
        window->show();
    model.start();
    if (configuration->scenario) {
        runner->load(*configuration->scenario);
        runner->run();
    }

    const int code = app->exec();
    busCheck.stop();
    // A scenario still running when the program ends gives its verdict now.
    runner->stop();
    if (window)
        window->hide();
    if (recorder)
        writeRecording(*recorder, parser.value(options.record));
    leaveTheBus(bus);
    return verdict.exitCode(code);
}
