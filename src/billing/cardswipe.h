#pragma once

#include <QString>

// Reads the characters a keyboard-wedge card reader types after the "%" that starts track 1:
// "B", the card number, "^", the name (last name "/" first name), "^", the expiry (year then
// month), the service code and further data, "?", then track 2 between ";" and "?".
class TCardSwipe
{
public:
    void Start();
    void Feed(QChar c);
    void Feed(const QString &text);

    int State() const { return m_state; }
    const QString &CardNumber() const { return m_number; }
    const QString &Track2() const { return m_track2; }
    // "MM/YY" from the expiry; empty while fewer than four expiry characters were read.
    QString ExpirationText() const;
    // First name, a blank and last name.
    QString MemberName() const;
    // What the request carries as track data: the first 50 characters of track 2.
    QString TrackData() const;

private:
    int m_state = 0;
    QString m_number;
    QString m_name;
    QString m_expiry;
    QString m_service;
    QString m_track2;
};
