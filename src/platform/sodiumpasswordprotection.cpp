/*
 * Seals passwords into prefixed text and opens them again with one key, which is read from a file
 * and kept in memory. Sealing and opening both go through loadKey first, but only sealing lets it
 * create a missing file. The file helpers return a result code plus a reason text; protect turns
 * that reason into an exception, while unprotect drops it and returns nothing. Once a load
 * succeeds, the object keeps using the key in memory.
 */
#include "platform/sodiumpasswordprotection.h"

#include "core/app/apierror.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char prefixText[] = "qelt-secretbox:v1:";
// sizeof also counts the terminating NUL, so one is taken off: 18 characters remain.
constexpr qsizetype prefixLength = sizeof(prefixText) - 1;
constexpr size_t keyBytes = crypto_secretbox_KEYBYTES;
constexpr qsizetype nonceBytes = crypto_secretbox_NONCEBYTES;
constexpr qsizetype macBytes = crypto_secretbox_MACBYTES;

bool sodiumReady()
{
    // sodium_init is safe to call more than once, but once is enough.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

unsigned char* bytes(QByteArray& array)
{
    return reinterpret_cast<unsigned char*>(array.data());
}

const unsigned char* bytes(const QByteArray& array)
{
    return reinterpret_cast<const unsigned char*>(array.constData());
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns one descriptor and closes it on whichever return path is taken. Copying is deleted because
// two owners would close the same number twice, and by then it could belong to another file.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Gives up ownership, so the destructor closes nothing. createKeyFile needs this to close the
    // file itself and look at the result.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Missing is kept apart from Refused because only a missing file may lead to a new key; a refused
// one stays where it is and is reported.
enum class KeyRead
{
    Loaded,
    Missing,
    Refused
};

// Reads the key file into `key` when it is one the user alone controls.
// O_NOFOLLOW refuses a symbolic link in the last place; O_NONBLOCK keeps a
// FIFO put there from blocking the open.
KeyRead readKeyFile(const QByteArray& path, unsigned char* key, QString& reason)
{
    const FileDescriptor fd(
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            reason = QStringLiteral("it does not exist");
            return KeyRead::Missing;
        }
        reason = error == ELOOP ? QStringLiteral("it is a symbolic link") : systemError(error);
        return KeyRead::Refused;
    }
    struct stat st
    {
    };
    // Asks about the open descriptor, not the path, so the checks and the read below concern the
    // same file even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) {
        reason = systemError(errno);
        return KeyRead::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("it is not a regular file");
        return KeyRead::Refused;
    }
    if (st.st_uid != ::geteuid()) {
        reason = QStringLiteral("it is not owned by the user");
        return KeyRead::Refused;
    }
    // One group or other bit is enough to refuse: 0640 fails, while 0600 and 0400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        reason = QStringLiteral("other users may read or change it (its mode must be 0600)");
        return KeyRead::Refused;
    }
    if (st.st_size != static_cast<off_t>(keyBytes)) {
        reason = QStringLiteral("it does not hold a key of %1 bytes").arg(keyBytes);
        return KeyRead::Refused;
    }
    size_t done = 0;
    // read() may return less than asked: 20 bytes and then 12 bring done to 32. A zero means the
    // file shrank after the size check, and the partial key is wiped.
    while (done < keyBytes) {
        const ssize_t got = ::read(fd.get(), key + done, keyBytes - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            reason = got < 0 ? systemError(errno)
                             : QStringLiteral("it does not hold a key of %1 bytes").arg(keyBytes);
            sodium_memzero(key, keyBytes);
            return KeyRead::Refused;
        }
        done += static_cast<size_t>(got);
    }
    return KeyRead::Loaded;
}

// Goes on after short writes and interruptions; true means that all size bytes were accepted, not
// that they are on disk, so the caller still syncs.
bool writeAll(int fd, const unsigned char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Syncing a file need not make its new directory entry survive a crash, so the directory is synced
// as well. This is best effort: a failure is not reported.
void syncDirectory(const QString& directory)
{
    const FileDescriptor fd(
        ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

enum class KeyCreate
{
    Created,
    LostRace,
    Failed
};

// Makes a new random key and puts it in place without ever showing a partial
// key file: the key is written and synced to a new file of its own (opened
// O_CREAT | O_EXCL, mode 0600), which is then hard-linked to the key file
// name. link() fails when that name exists, so of two consoles creating the
// key at once exactly one wins and the other goes on with the winner's key.
KeyCreate createKeyFile(const QString& keyPath, unsigned char* key, QString& reason)
{
    const QFileInfo info(keyPath);
    const QString directory = info.absolutePath();
    if (!QFileInfo(directory).isDir()) {
        // The parents get default permissions, the last directory owner-only ones. The second
        // isDir accepts a directory that another process made between the first check and mkdir.
        if (!QDir().mkpath(QFileInfo(directory).absolutePath()) ||
            (!QDir().mkdir(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
             !QFileInfo(directory).isDir())) {
            reason = QStringLiteral("its directory cannot be created");
            return KeyCreate::Failed;
        }
    }

    unsigned char suffix[8];
    randombytes_buf(suffix, sizeof suffix);
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    // The 8 random bytes become 16 hex digits. The new file sits beside the final name because a
    // hard link cannot cross file systems.
    const QByteArray newName =
        finalName + ".new-" + QByteArray(reinterpret_cast<const char*>(suffix), sizeof suffix).toHex();

    FileDescriptor fd(
        ::open(newName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        reason = systemError(errno);
        return KeyCreate::Failed;
    }
    randombytes_buf(key, keyBytes);
    // The mode given to open() passes through the umask; make it exact.
    const bool written =
        ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), key, keyBytes) && ::fsync(fd.get()) == 0;
    // Saved at once, since close() and unlink() below may overwrite errno.
    const int writeErrno = errno;
    // Some file systems report a failed write only at close, so its result counts before the file
    // is linked into place.
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed) {
        ::unlink(newName.constData());
        sodium_memzero(key, keyBytes);
        reason = systemError(written ? errno : writeErrno);
        return KeyCreate::Failed;
    }

    const int linked = ::link(newName.constData(), finalName.constData());
    // The unlink may change errno, and EEXIST must still be recognised afterwards.
    const int linkErrno = errno;
    ::unlink(newName.constData());
    if (linked != 0) {
        // This key never reached the key file. Keeping it would seal passwords that could not be
        // opened after a restart.
        sodium_memzero(key, keyBytes);
        if (linkErrno == EEXIST) {
            return KeyCreate::LostRace;
        }
        reason = systemError(linkErrno);
        return KeyCreate::Failed;
    }
    syncDirectory(directory);
    return KeyCreate::Created;
}

} // namespace

SodiumPasswordProtection::SodiumPasswordProtection() : SodiumPasswordProtection(defaultKeyFilePath())
{
}

SodiumPasswordProtection::SodiumPasswordProtection(const QString& keyFilePath) : m_keyFilePath(keyFilePath)
{
}

SodiumPasswordProtection::~SodiumPasswordProtection()
{
    if (m_key != nullptr) {
        sodium_free(m_key); // wipes the key before it gives the memory back
    }
}

QString SodiumPasswordProtection::defaultKeyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/QELT API Tester/password.key");
}

QString SodiumPasswordProtection::protectedPrefix()
{
    return QString::fromLatin1(prefixText);
}

bool SodiumPasswordProtection::isProtected(const QString& stored) const
{
    return stored.startsWith(QLatin1StringView(prefixText, prefixLength));
}

// Wipes the key but keeps the allocation, so the next loadKey reads the file into the same memory.
void SodiumPasswordProtection::forgetKey()
{
    if (m_key != nullptr) {
        sodium_memzero(m_key, keyBytes);
    }
    m_keyLoaded = false;
}

// After a success, later calls return at once without looking at the file. A failure is not
// remembered, so the next call tries afresh.
QString SodiumPasswordProtection::loadKey(bool create)
{
    if (m_keyLoaded) {
        return QString();
    }
    // sodium_init must have succeeded before the allocation here and the random bytes in
    // createKeyFile.
    if (!sodiumReady()) {
        return QStringLiteral("the cryptography library cannot be initialised");
    }
    if (m_key == nullptr) {
        m_key = static_cast<unsigned char*>(sodium_malloc(keyBytes));
        if (m_key == nullptr) {
            return QStringLiteral("no memory for the key");
        }
    }

    const QByteArray path = QFile::encodeName(m_keyFilePath);
    QString reason;
    KeyRead read = readKeyFile(path, m_key, reason);
    if (read == KeyRead::Missing && create) {
        switch (createKeyFile(m_keyFilePath, m_key, reason)) {
        case KeyCreate::Created:
            m_keyLoaded = true;
            return QString();
        case KeyCreate::LostRace:
            // The winner's file goes through the same checks as an existing one and can still be
            // refused.
            read = readKeyFile(path, m_key, reason);
            break;
        case KeyCreate::Failed:
            forgetKey();
            return reason;
        }
    }
    if (read != KeyRead::Loaded) {
        forgetKey();
        return reason;
    }
    m_keyLoaded = true;
    return QString();
}

QString SodiumPasswordProtection::protect(const QString& plain)
{
    const QString reason = loadKey(true);
    if (!reason.isEmpty()) {
        throw ApiError{ConsoleError::PasswordProtectionNumber,
                       QStringLiteral("Cannot protect the password with the key file \"%1\": %2")
                           .arg(QDir::toNativeSeparators(m_keyFilePath), reason)};
    }

    QByteArray message = plain.toUtf8();
    // Layout is nonce (24 bytes), then MAC (16), then ciphertext. A 5-byte password gives 45
    // bytes, 60 base64 characters and, with the prefix, 78 in all.
    QByteArray sealed(nonceBytes + macBytes + message.size(), Qt::Uninitialized);
    unsigned char* nonce = bytes(sealed);
    // The nonce must not repeat under one key, or the secrecy of both messages suffers. Protecting
    // the same password twice therefore gives different texts.
    randombytes_buf(nonce, nonceBytes);
    crypto_secretbox_easy(nonce + nonceBytes, bytes(std::as_const(message)),
                          static_cast<unsigned long long>(message.size()), nonce, m_key);
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return protectedPrefix() + QString::fromLatin1(sealed.toBase64());
}

namespace {

// The nonce and box of a protected value, or nothing when the text is not a
// well-formed one.
std::optional<QByteArray> sealOf(QStringView stored)
{
    if (!stored.startsWith(QLatin1StringView(prefixText, prefixLength))) {
        return std::nullopt;
    }
    const QStringView encoded = stored.sliced(prefixLength);
    // Base64 is plain ASCII; other characters are refused before the conversion to Latin-1 could
    // alter them.
    for (const QChar ch : encoded) {
        if (ch.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    auto decoded =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Exactly 40 bytes is valid and stands for an empty password. Anything shorter is refused,
    // which also keeps the message size in unprotect from going negative.
    if (!decoded || decoded.decoded.size() < nonceBytes + macBytes) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

} // namespace

// Judges the form alone: the prefix is there, but the rest is bad base64 or too short. A
// well-formed value sealed with another key is not damaged here, though unprotect returns nothing
// for it.
bool SodiumPasswordProtection::isDamaged(const QString& stored) const
{
    return isProtected(stored) && !sealOf(stored);
}

// Gives nullopt for malformed text, an unusable key, a failed authentication and invalid UTF-8
// alike. An empty password comes back as an empty string inside the optional, so callers must test
// the optional, not the text.
std::optional<QString> SodiumPasswordProtection::unprotect(const QString& stored)
{
    const std::optional<QByteArray> seal = sealOf(stored);
    if (!seal) {
        return std::nullopt;
    }
    // No key file means nothing was ever protected for this user: do not make one.
    if (!loadKey(false).isEmpty()) {
        return std::nullopt;
    }

    const QByteArray& sealed = *seal;
    const unsigned char* nonce = bytes(sealed);
    QByteArray message(sealed.size() - nonceBytes - macBytes, Qt::Uninitialized);
    // The MAC is checked as part of opening, so a wrong key or one changed byte ends here and the
    // uninitialised buffer is never decoded.
    if (crypto_secretbox_open_easy(bytes(message), nonce + nonceBytes,
                                   static_cast<unsigned long long>(sealed.size() - nonceBytes), nonce,
                                   m_key) != 0) {
        return std::nullopt;
    }
    // A U+FEFF that starts the password is part of it, not a byte order mark.
    QStringDecoder fromUtf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString plain = fromUtf8.decode(message);
    const bool valid = !fromUtf8.hasError();
    // Wiped before the validity check so that both ways out leave no decrypted bytes in this
    // buffer.
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    if (!valid) {
        return std::nullopt;
    }
    return plain;
}
