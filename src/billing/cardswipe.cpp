/*
 * Splits the characters of one swipe into fields with a small state machine. Start must come
 * before each swipe; Feed then only moves m_state forward, from 0 before the number to 8 once
 * track 2 has ended, where further characters are ignored.
 */
#include "billing/cardswipe.h"

void TCardSwipe::Start()
{
    m_state = 0;
    m_number.clear();
    m_name.clear();
    m_expiry.clear();
    m_service.clear();
    m_track2.clear();
}

void TCardSwipe::Feed(const QString &text)
{
    for (const QChar c : text)
        Feed(c);
}

void TCardSwipe::Feed(QChar c)
{
    const bool digit = c >= u'0' && c <= u'9';
    switch (m_state) {
    case 0:
        if (digit) {
            m_number = c;
            m_state = 1;
        }
        break;
    case 1:
        if (c == u'^')
            m_state = 2;
        else if (digit)
            m_number += c;
        break;
    case 2:
        if (c == u'^')
            m_state = 3;
        else
            m_name += c;
        break;
    case 3:
        if (m_expiry.size() < 4) {
            m_expiry += c;
        } else {
            // The fifth character after the name already belongs to the service code, so state 4
            // adds just two more.
            m_service += c;
            m_state = 4;
        }
        break;
    case 4:
        if (m_service.size() < 3)
            m_service += c;
        else
            m_state = 5;
        break;
    case 5:
        if (c == u'?')
            m_state = 6;
        break;
    case 6:
        if (c == u';')
            m_state = 7;
        break;
    case 7:
        if (c == u'?')
            m_state = 8;
        else
            m_track2 += c;
        break;
    default:
        break;
    }
}

QString TCardSwipe::ExpirationText() const
{
    if (m_expiry.size() <= 3)
        return {};
    // The expiry is stored year first: "2512" becomes "12/25".
    return m_expiry.mid(2, 2) + u'/' + m_expiry.left(2);
}

QString TCardSwipe::MemberName() const
{
    const qsizetype slash = m_name.indexOf(u'/');
    const QString last = slash < 0 ? QString() : m_name.left(slash);
    // Without a slash indexOf gives -1, so mid starts at 0 and the whole name counts as the first.
    const QString first = m_name.mid(slash + 1);
    return first.trimmed() + u' ' + last.trimmed();
}

QString TCardSwipe::TrackData() const
{
    return m_track2.left(50);
}
