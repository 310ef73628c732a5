#pragma once

#include <QString>

struct SimConfig;

// The ACD agent of the phone: logged out, not ready (with an optional reason)
// or ready, on the one ACD server and port of the configuration. An operation
// that cannot be done answers false and changes nothing; none of them throws
// and none raises an event. The Query operations fetch a text that the
// matching getter returns afterwards, as the call server's protocol does.
class AcdAgent
{
public:
    explicit AcdAgent(const SimConfig& config);

    // Logged out, nothing fetched.
    void reset();

    bool login(const QString& server, const QString& port, const QString& userId, const QString& password,
               const QString& extension);
    bool ready(const QString& server, const QString& port);
    bool notReady(const QString& server, const QString& port, const QString& reason);
    bool logout(const QString& server, const QString& port, const QString& reason);
    bool queryStatus(const QString& server, const QString& port);
    bool queryNotReadyStates(const QString& server, const QString& port);
    bool queryLogoutStates(const QString& server, const QString& port);

    QString fetchedStatus() const { return m_fetchedStatus; }
    QString fetchedNotReadyStates() const { return m_fetchedNotReady; }
    QString fetchedLogoutStates() const { return m_fetchedLogout; }
    // "Logged out", "Ready", "Not ready" or "Not ready - <reason>".
    QString stateText() const;

private:
    enum class State
    {
        LoggedOut,
        NotReady,
        Ready
    };

    bool serverMatches(const QString& server, const QString& port) const;

    const SimConfig& m_config;
    State m_state = State::LoggedOut;
    QString m_agent;
    QString m_extension;
    QString m_reason;
    QString m_fetchedStatus;
    QString m_fetchedNotReady;
    QString m_fetchedLogout;
};
