/*
 * Holds a template's lines for the section reader, tells the time its date words use, and turns
 * dates and texts into plain numbers and digits.
 */
#include "reports/templatebase.h"

#include "framework/dateroutines.h"
#include "reports/templatereader.h"

void TTemplateBase::SetTemplate(const QString &text)
{
    SetTemplateLines(SplitTemplateLines(text));
}

void TTemplateBase::SetTemplateLines(QStringList lines)
{
    m_lines = std::move(lines);
    TemplateText.SetLines(&m_lines);
}

QDateTime TTemplateBase::Now() const
{
    return Clock ? Clock() : QDateTime(Today(), QTime::currentTime());
}

long double TemplateDateNumber(const QDate &date)
{
    // 1 January 1900 gives 2; earlier dates than day 0 come out negative.
    return date.isValid() ? QDate(1899, 12, 30).daysTo(date) : 0;
}

QString TemplateDigits(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}
