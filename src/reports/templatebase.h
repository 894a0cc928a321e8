#pragma once

#include "reports/reporttext.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// What the print-template interpreter and the claim engine hold alike: the template's
// lines with the section reader over them, and the clock their date words read. Not
// copyable: the reader points at the lines of the object that holds it.
class TTemplateBase
{
public:
    TTemplateBase(const TTemplateBase &) = delete;
    TTemplateBase &operator=(const TTemplateBase &) = delete;

    // The template: its lines split at line breaks only, read through TemplateText.
    void SetTemplate(const QString &text);
    const QStringList &TemplateLines() const { return m_lines; }
    TReportText TemplateText;

    // Now; the machine's clock unless replaced.
    std::function<QDateTime()> Clock;
    // The replaced clock's time, else the machine's time of day on Today() (so a replaced
    // date clock moves it too).
    QDateTime Now() const;

protected:
    TTemplateBase() = default;
    ~TTemplateBase() = default;

    // Puts the lines in the template's place; the reader forgets the sections it found.
    void SetTemplateLines(QStringList lines);

private:
    QStringList m_lines;
};

// The number template conditions and claim rules compare dates by: days from 30 December
// 1899, so that date is day 0, and so is no date.
long double TemplateDateNumber(const QDate &date);

// The digits of a text in their order, everything else dropped (font lines' numbers).
QString TemplateDigits(const QString &text);
