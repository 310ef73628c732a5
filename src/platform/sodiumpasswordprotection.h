#pragma once

#include "core/app/passwordprotection.h"

#include <QString>

// Protects stored passwords with a secret key of the user's own: each value is
// sealed with libsodium's crypto_secretbox (XSalsa20-Poly1305) under a fresh
// random nonce and stored as "qelt-secretbox:v1:" + base64(nonce + box).
//
// The 32-byte key lives in a key file in the user's data directory, created on
// the first protect. A key file that anyone but its owner could read or
// change, that is not a plain regular file of exactly 32 bytes, or that is not
// owned by the user is refused: nothing is protected with it and nothing is
// opened with it.
//
// It keeps the stored text unreadable to other users and to anyone who copies
// the settings file without the key file; it does not hide the passwords from
// programs that run as the same user.
class SodiumPasswordProtection : public PasswordProtection
{
public:
    // The key file in the user's data directory (see defaultKeyFilePath).
    SodiumPasswordProtection();
    explicit SodiumPasswordProtection(const QString& keyFilePath);
    ~SodiumPasswordProtection() override;
    SodiumPasswordProtection(const SodiumPasswordProtection&) = delete;
    SodiumPasswordProtection& operator=(const SodiumPasswordProtection&) = delete;

    bool isProtected(const QString& stored) const override;
    QString protect(const QString& plain) override;
    std::optional<QString> unprotect(const QString& stored) override;
    bool isDamaged(const QString& stored) const override;

    QString keyFilePath() const { return m_keyFilePath; }
    // "<GenericDataLocation>/QELT API Tester/password.key"
    static QString defaultKeyFilePath();
    // What every protected value starts with.
    static QString protectedPrefix();

private:
    // Makes the key available in m_key, creating the key file first when it is
    // missing and `create` is set. Returns why the key cannot be used, or the
    // empty text.
    QString loadKey(bool create);
    void forgetKey();

    QString m_keyFilePath;
    unsigned char* m_key = nullptr; // guarded libsodium memory, wiped when freed
    bool m_keyLoaded = false;
};
