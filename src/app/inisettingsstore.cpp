#include "app/inisettingsstore.h"

#include "app/apierror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

namespace {

constexpr QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions privateDirectory = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The application title becomes a directory and a file name: keep it one
// path component.
QString fileNameComponent(const QString& application)
{
    QString name = application;
    for (QChar& ch : name) {
        if (ch == u'/' || ch == u'\\' || ch.isNull()) {
            ch = u'_';
        }
    }
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        name.prepend(u'_');
    }
    return name;
}

QString statusText(QSettings::Status status)
{
    return status == QSettings::FormatError ? QStringLiteral("the file is not a valid settings file")
                                            : QStringLiteral("the file cannot be accessed");
}

ApiError readError(const QString& path, const QString& reason)
{
    return {ConsoleError::SettingsStoreNumber, QStringLiteral("Cannot read the settings file \"%1\": %2")
                                                   .arg(QDir::toNativeSeparators(path), reason)};
}

ApiError writeError(const QString& path, const QString& reason)
{
    return {ConsoleError::SettingsStoreNumber, QStringLiteral("Cannot write the settings file \"%1\": %2")
                                                   .arg(QDir::toNativeSeparators(path), reason)};
}

// QSettings quietly treats a file it cannot open as an empty one; a store
// that exists but cannot be read must not look like a first run.
void checkReadable(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw readError(path, QStringLiteral("it is not a regular file"));
    }
    if (info.exists() && !info.isReadable()) {
        throw readError(path, QStringLiteral("access denied"));
    }
}

// Creates the file (mode 0600) and, when missing, its directory (mode 0700)
// before QSettings writes it: QSettings replaces the file by a new one that
// keeps the permissions of the old, so the values are never readable by others.
void preparePrivateFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw writeError(path, QStringLiteral("it is not a regular file"));
    }
    if (!info.exists()) {
        const QString directory = info.absolutePath();
        if (!QFileInfo(directory).isDir()) {
            const QFileInfo directoryInfo(directory);
            if (!QDir().mkpath(directoryInfo.absolutePath()) || !QDir().mkdir(directory, privateDirectory)) {
                throw writeError(path, QStringLiteral("its directory cannot be created"));
            }
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, privateFile) && !QFileInfo(path).isFile()) {
            throw writeError(path, file.errorString());
        }
    }
    if (!QFile::setPermissions(path, privateFile)) {
        throw writeError(path, QStringLiteral("its permissions cannot be restricted to the user"));
    }
}

// QSettings gives back what an INI file holds as the type it spells; a value
// written by this store always comes back as a QString. A value typed into the
// file by hand as a list ("a, b") is read as its items joined by commas.
QString storedText(const QVariant& value)
{
    if (!value.isValid()) {
        return QString();
    }
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value.toStringList().join(u',');
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

} // namespace

IniSettingsStore::IniSettingsStore() = default;

IniSettingsStore::IniSettingsStore(const QString& filePath) : m_filePath(filePath)
{
}

// Held writes that were never ended still go out, as the settings object
// goes; only EndWrites can report that they failed.
IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::filePath(const QString& application) const
{
    if (!m_filePath.isEmpty()) {
        return m_filePath;
    }
    const QString name = fileNameComponent(application);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name + u'/' +
           name + QStringLiteral(".ini");
}

QString IniSettingsStore::ReadSetting(const QString& application, const QString& section, const QString& key)
{
    const QString path = filePath(application);
    checkReadable(path);
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        throw readError(path, statusText(settings.status()));
    }
    settings.beginGroup(section);
    const QVariant value = settings.value(key);
    settings.endGroup();
    return storedText(value);
}

void IniSettingsStore::WriteSetting(const QString& application, const QString& section, const QString& key,
                                    const QString& text)
{
    const QString path = filePath(application);
    if (m_held && path != m_heldPath) {
        // Another file: what is held for the first one goes out first.
        std::unique_ptr<QSettings> held = std::move(m_held);
        writeOut(*held, m_heldPath);
    }
    std::unique_ptr<QSettings> opened;
    QSettings* settings = m_held.get();
    if (settings == nullptr) {
        preparePrivateFile(path);
        opened = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (opened->status() != QSettings::NoError) {
            throw writeError(path, statusText(opened->status()));
        }
        settings = opened.get();
    }
    settings->beginGroup(section);
    // A key that already holds the text is not written again: the file is
    // not rewritten for nothing. An absent key is always written, so that
    // every key exists after an unload. The file was read afresh when the
    // settings object was made, so a value another console wrote in the
    // meantime counts as a change and is replaced.
    const QVariant current = settings->value(key);
    const bool unchanged =
        current.isValid() && current.typeId() == QMetaType::QString && current.toString() == text;
    // QSettings' own INI escaping keeps any text intact: values with leading or
    // trailing blanks, commas, '=' or ';' are written in double quotes, a value
    // starting with '@' gets a second '@' (so it is never read as a typed
    // value), and quotes, backslashes and control characters are escaped;
    // other text, non-ASCII included, is written as UTF-8 as it is. So plain
    // values stay readable in the file and no encoding of our own is needed.
    // A null QString is stored as the empty text, never as "no value".
    if (!unchanged)
        settings->setValue(key, text.isNull() ? QStringLiteral("") : text);
    settings->endGroup();
    if (m_holding) {
        if (opened) {
            m_held = std::move(opened);
            m_heldPath = path;
        }
        return;
    }
    if (!unchanged)
        writeOut(*settings, path);
}

void IniSettingsStore::writeOut(QSettings& settings, const QString& path)
{
    // Written out now, so that a failure is seen here. QSettings keeps a
    // change it could not write in its per-process cache of the file and
    // tries it again at the next access to the same file; the console writes
    // nothing more after a failed write, so the failed keys are not retried.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw writeError(path, statusText(settings.status()));
    }
}

void IniSettingsStore::BeginWrites()
{
    m_holding = true;
}

void IniSettingsStore::EndWrites()
{
    m_holding = false;
    if (!m_held)
        return;
    std::unique_ptr<QSettings> held = std::move(m_held);
    writeOut(*held, m_heldPath);
}
