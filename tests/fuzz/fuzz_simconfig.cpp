// Fuzzes the simulator's configuration reader with arbitrary INI files. Whatever the file holds,
// reading it must not crash, and every number it keeps must lie in the range the reader promises
// (a value outside it is warned about and the default kept).

#include "sim/simconfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMessageLogContext>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace {

QString directory;

void removeDirectory()
{
    if (!directory.isEmpty())
        QDir(directory).removeRecursively();
}

void checkRange(const char* key, int value, int min, int max)
{
    if (value >= min && value <= max)
        return;
    std::fprintf(stderr, "%s is %d, outside %d..%d\n", key, value, min, max);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/qelt-fuzz-simconfig-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    directory = QString::fromLocal8Bit(pattern);
    std::atexit(removeDirectory);
    // QSettings warns about every odd key (an empty one, say); arbitrary files are full of them.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QSettings keeps what it read of a file by name, and may not notice that a file rewritten
    // within the same millisecond has changed; a name is therefore used again only after 63
    // others. A bounded set of names also keeps that cache from growing with every input, which
    // would make libFuzzer look for leaks after each one.
    static unsigned serial = 0;
    serial = (serial + 1) % 64;
    const QString path = directory + QStringLiteral("/sim-%1.ini").arg(serial);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                static_cast<qint64>(size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::abort();
        }
    }

    QStringList warnings;
    QStringList errors;
    SimConfig config;
    {
        QSettings settings(path, QSettings::IniFormat);
        config = SimConfig::fromSettings(settings, &warnings, &errors);
    }
    QFile::remove(path);
    // A refused configuration starts no simulator: nothing of it is used.
    if (!errors.isEmpty())
        return 0;

    checkRange("KeepAliveSeconds", config.keepAliveSeconds, 0, 3600);
    checkRange("RegisterDelayMs", config.registerDelayMs, 0, 60000);
    checkRange("RingbackDelayMs", config.ringbackDelayMs, 0, 60000);
    checkRange("ParkReturnMs", config.parkReturnMs, 0, 3600000);
    checkRange("Audio/MicLevel", config.micLevel, 0, 10);
    checkRange("Audio/SpeakerLevel", config.speakerLevel, 0, 10);
    checkRange("FarEnd/Default delay", config.defaultFarEnd.delayMs, 0, std::numeric_limits<int>::max());
    for (const FarEndRule& rule : config.farEndByNumber)
        checkRange("FarEnd delay", rule.delayMs, 0, std::numeric_limits<int>::max());
    return 0;
}
