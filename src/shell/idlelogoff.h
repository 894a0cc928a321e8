#pragma once

#include <QDateTime>

#include <functional>

// The idle log-off rule, kept apart from the timer so that it can be driven with a clock of
// the caller's choosing: once the practice's minutes have passed without a key or mouse
// move, the employee must sign on again.
class TIdleLogOff
{
public:
    using TClock = std::function<QDateTime()>;

    // Without a clock the system clock is used.
    explicit TIdleLogOff(TClock clock = {});

    // Starts watching with the practice's log-off minutes; with no employees nobody could
    // sign on again, so the watch never runs.
    void Start(int logOffMinutes, bool hasEmployees);
    void Stop() { m_running = false; }
    void Resume() { m_running = m_canRun; }
    bool Running() const { return m_running; }

    // A key, system character or mouse move.
    void Stamp() { m_lastActivity = Now(); }
    QDateTime LastActivity() const { return m_lastActivity; }
    void SetLastActivity(const QDateTime &when) { m_lastActivity = when; }

    quint16 LogOffSeconds() const { return m_logOffSeconds; }
    void SetLogOffSeconds(quint16 seconds) { m_logOffSeconds = seconds; }

    // Whether the sign-on window is due now: strictly more whole seconds than the log-off
    // time have passed since the last activity. Never with a log-off time of 0.
    bool Due() const;

    QDateTime Now() const;

private:
    TClock m_clock;
    QDateTime m_lastActivity;
    quint16 m_logOffSeconds = 0;
    bool m_running = false;
    bool m_canRun = false;
};
