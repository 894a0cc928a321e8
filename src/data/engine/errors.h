#pragma once

#include <QString>

#include <stdexcept>

// Errors of the table engine. The data layer never shows a dialog: it throws one
// of these and the window decides what the user sees. Message() is for the user;
// Detail() names the statement it came from, for developers and logs only.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString &message, const QString &detail = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail)
    {}
    const QString &Message() const { return m_message; }
    const QString &Detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

// A record (or a whole table, for an exclusive open) is held by another
// connection. Holder() is "employee on workstation" as that connection named
// itself, or empty when it could not be learned.
class ERecordLocked : public EDatabaseError
{
public:
    ERecordLocked(const QString &table, const QString &holder, const QString &message)
        : EDatabaseError(message), m_table(table), m_holder(holder)
    {}
    const QString &Table() const { return m_table; }
    const QString &Holder() const { return m_holder; }

private:
    QString m_table;
    QString m_holder;
};

// A filter or key expression text that does not parse; the message names the text.
class EExpressionError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The silent abort: an event handler throws it to stop the operation that called
// it (a before-post check after it has shown its own message). Callers of Post,
// Delete and the like catch it and show nothing.
class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() { throw EAbort(); }
