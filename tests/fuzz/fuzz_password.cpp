// Fuzzes the sealed password store with a key of its own in a temporary directory.
// The first input byte picks what the rest is:
//   0  a stored value as it is               unprotect must not crash
//   1  the text after the sealed prefix      unprotect must not crash
//   2  the bytes of a box (base64-encoded)   unprotect must refuse it: a box made without the key
//                                            never opens
//   3  a plain password as UTF-8             seal then open gives it back; one flipped bit in the
//   4  a plain password as UTF-16            box makes it refuse to open

#include "platform/sodiumpasswordprotection.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

QByteArray keyDirectory;
std::unique_ptr<SodiumPasswordProtection> protection;

void removeKeyDirectory()
{
    protection.reset();
    if (!keyDirectory.isEmpty())
        QDir(QString::fromLocal8Bit(keyDirectory)).removeRecursively();
}

[[noreturn]] void fail(const char* what, const QString& plain)
{
    std::fprintf(stderr, "%s (plain text \"%s\", %lld UTF-16 units)\n", what, plain.toUtf8().constData(),
                 static_cast<long long>(plain.size()));
    std::abort();
}

void roundTrip(const QString& plain, uint8_t flipSeed)
{
    const QString sealed = protection->protect(plain);
    if (!protection->isProtected(sealed))
        fail("a sealed value does not carry the sealed prefix", plain);

    // What the store can give back is the text as UTF-8 carries it: a lone surrogate becomes
    // "?" on the way in (what QString::toUtf8 makes of it), and a leading U+FEFF stays (so
    // not QString::fromUtf8, which drops it). Well-formed text comes back unchanged.
    QStringDecoder keepingBom(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString expected = plain.isValidUtf16() ? plain : QString(keepingBom.decode(plain.toUtf8()));
    const std::optional<QString> opened = protection->unprotect(sealed);
    if (!opened)
        fail("a sealed value does not open", plain);
    if (*opened != expected)
        fail("a sealed value opens to another text", plain);

    const qsizetype prefixLength = SodiumPasswordProtection::protectedPrefix().size();
    QByteArray box = QByteArray::fromBase64(sealed.mid(prefixLength).toLatin1());
    const qsizetype bit = (static_cast<qsizetype>(flipSeed) * 7919) % (box.size() * 8);
    box[bit / 8] = static_cast<char>(box[bit / 8] ^ (1 << (bit % 8)));
    const QString tampered =
        SodiumPasswordProtection::protectedPrefix() + QString::fromLatin1(box.toBase64());
    if (protection->unprotect(tampered))
        fail("a box with one bit flipped still opens", plain);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/qelt-fuzz-password-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    keyDirectory = pattern;
    std::atexit(removeKeyDirectory);
    protection = std::make_unique<SodiumPasswordProtection>(QString::fromLocal8Bit(keyDirectory) +
                                                            QStringLiteral("/password.key"));
    // Makes the key, so that unprotect gets as far as opening the box.
    protection->protect(QString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] % 5;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype restSize = static_cast<qsizetype>(size - 1);
    switch (mode) {
    case 0:
        protection->unprotect(QString::fromUtf8(rest, restSize));
        break;
    case 1:
        protection->unprotect(SodiumPasswordProtection::protectedPrefix() +
                              QString::fromUtf8(rest, restSize));
        break;
    case 2: {
        const QString forged = SodiumPasswordProtection::protectedPrefix() +
                               QString::fromLatin1(QByteArray(rest, restSize).toBase64());
        if (protection->unprotect(forged))
            fail("a box made without the key opens", forged);
        break;
    }
    case 3:
        roundTrip(QString::fromUtf8(rest, restSize), data[0]);
        break;
    case 4: {
        // Copied out first: the input bytes need not be aligned for char16_t.
        std::u16string units(static_cast<size_t>(restSize / 2), u'\0');
        std::memcpy(units.data(), rest, units.size() * sizeof(char16_t));
        roundTrip(QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())), data[0]);
        break;
    }
    }
    return 0;
}
