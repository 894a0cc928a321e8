#include "shell/idlelogoff.h"

#include <limits>

TIdleLogOff::TIdleLogOff(TClock clock)
    : m_clock(std::move(clock))
{
    m_lastActivity = Now();
}

QDateTime TIdleLogOff::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void TIdleLogOff::Start(int logOffMinutes, bool hasEmployees)
{
    const int maxMinutes = std::numeric_limits<quint16>::max() / 60;
    m_logOffSeconds = quint16(qBound(0, logOffMinutes, maxMinutes) * 60);
    m_canRun = hasEmployees;
    m_running = hasEmployees;
}

bool TIdleLogOff::Due() const
{
    if (m_logOffSeconds == 0 || !m_lastActivity.isValid())
        return false;
    // Full date-times, so an idle time across midnight or a clock change to summer time
    // counts the seconds that really passed.
    const qint64 elapsed = m_lastActivity.toUTC().secsTo(Now().toUTC());
    return elapsed > qint64(m_logOffSeconds);
}
