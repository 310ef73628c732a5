#pragma once

#include <QString>
#include <optional>

// Turns a password into a stored form tied to the user, and back.
class PasswordProtection
{
public:
    virtual ~PasswordProtection() = default;
    // True when the stored text is in protected form (has the recognisable prefix).
    virtual bool isProtected(const QString& stored) const = 0;
    // Throws ApiError (ConsoleError::PasswordProtectionNumber) when it cannot protect.
    virtual QString protect(const QString& plain) = 0;
    // Empty when the value cannot be unprotected (another user's, damaged, no key).
    virtual std::optional<QString> unprotect(const QString& stored) = 0;
    // True when the text is in protected form but no key could ever open it
    // (cut short, mangled). A well-formed value that this user's key does not
    // open is not damaged: the key it was sealed with may come back.
    virtual bool isDamaged(const QString& stored) const = 0;
};
