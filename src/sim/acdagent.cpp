/*
 * Keeps one agent's session as a small state machine: login leads from logged out to not ready,
 * ready and notReady move between the two working states, and logout leads back. The operations
 * compare the given server and port with the configuration before they touch any member. The query
 * methods copy a text into a member of its own, which stays as it was until the same query or
 * reset runs again, whatever happens to the session meanwhile.
 */
#include "sim/acdagent.h"

#include "sim/simconfig.h"

// The configuration is kept by reference, so it must outlive this object.
AcdAgent::AcdAgent(const SimConfig& config) : m_config(config)
{
}

void AcdAgent::reset()
{
    m_state = State::LoggedOut;
    m_agent.clear();
    m_extension.clear();
    m_reason.clear();
    m_fetchedStatus.clear();
    m_fetchedNotReady.clear();
    m_fetchedLogout.clear();
}

bool AcdAgent::serverMatches(const QString& server, const QString& port) const
{
    // The server name ignores case but the port is compared as text: "02000" does not match
    // "2000".
    return server.compare(m_config.acdServer, Qt::CaseInsensitive) == 0 && port == m_config.acdPort;
}

bool AcdAgent::login(const QString& server, const QString& port, const QString& userId,
                     const QString& password, const QString& extension)
{
    if (!serverMatches(server, port) || m_state != State::LoggedOut)
        return false;
    for (const AcdAgentConfig& agent : m_config.acdAgents) {
        // An entry without an extension admits its user on any extension. The loop goes on after a
        // mismatch, so one user may be listed several times with different extensions.
        if (agent.user == userId && agent.password == password &&
            (agent.extension.isEmpty() || agent.extension == extension)) {
            m_state = State::NotReady;
            m_agent = userId;
            m_extension = extension;
            m_reason.clear();
            return true;
        }
    }
    return false;
}

bool AcdAgent::ready(const QString& server, const QString& port)
{
    if (!serverMatches(server, port) || m_state == State::LoggedOut)
        return false;
    m_state = State::Ready;
    m_reason.clear();
    return true;
}

bool AcdAgent::notReady(const QString& server, const QString& port, const QString& reason)
{
    if (!serverMatches(server, port) || m_state == State::LoggedOut)
        return false;
    // An empty list in the configuration accepts any reason, even an empty one. With a list, the
    // reason must be in it exactly, case included.
    if (!m_config.notReadyReasons.isEmpty() && !m_config.notReadyReasons.contains(reason))
        return false;
    m_state = State::NotReady;
    m_reason = reason;
    return true;
}

bool AcdAgent::logout(const QString& server, const QString& port, const QString& reason)
{
    if (!serverMatches(server, port) || m_state == State::LoggedOut)
        return false;
    if (!m_config.logoutReasons.isEmpty() && !m_config.logoutReasons.contains(reason))
        return false;
    m_state = State::LoggedOut;
    // The fetched texts are not cleared here: fetchedStatus still answers with the text from
    // before the logout until queryStatus runs again.
    m_agent.clear();
    m_extension.clear();
    m_reason.clear();
    return true;
}

bool AcdAgent::queryStatus(const QString& server, const QString& port)
{
    if (!serverMatches(server, port))
        return false;
    m_fetchedStatus = stateText();
    return true;
}

bool AcdAgent::queryNotReadyStates(const QString& server, const QString& port)
{
    if (!serverMatches(server, port))
        return false;
    // Reasons "Break" and "Lunch" become "Break:Lunch"; an empty list gives an empty text.
    m_fetchedNotReady = m_config.notReadyReasons.join(QLatin1Char(':'));
    return true;
}

bool AcdAgent::queryLogoutStates(const QString& server, const QString& port)
{
    if (!serverMatches(server, port))
        return false;
    m_fetchedLogout = m_config.logoutReasons.join(QLatin1Char(':'));
    return true;
}

QString AcdAgent::stateText() const
{
    switch (m_state) {
    case State::LoggedOut:
        return QStringLiteral("Logged out");
    case State::Ready:
        return QStringLiteral("Ready");
    case State::NotReady:
        return m_reason.isEmpty() ? QStringLiteral("Not ready") : QStringLiteral("Not ready - ") + m_reason;
    }
    return QString();
}
