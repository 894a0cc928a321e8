#pragma once

#include <QString>

#include <stdexcept>

// A text or number that cannot be read as the value asked for (a date typed into a date
// edit, an integer date yyyymmdd). The window that called shows the message; the edit keeps
// its text.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};
