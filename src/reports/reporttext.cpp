/*
 * Looks up sections of a template by header and reads their KEY=VALUE lines into a map.
 * ReadSection finds the start through FindSection and replaces the map; GetValue and SetValue then
 * work on that map alone.
 */
#include "reports/reporttext.h"

#include "framework/textroutines.h"

void TReportText::SetLines(const QStringList *lines)
{
    m_lines = lines;
    m_sections.clear();
}

QString TReportText::ComparisonForm(const QString &line)
{
    return FilterChars(line, u' ').toUpper();
}

bool TReportText::StartsWithKeyword(const QString &line, const QString &keyword)
{
    return ComparisonForm(line).startsWith(keyword);
}

bool TReportText::FindSection(const QString &key, int &line)
{
    const auto cached = m_sections.constFind(key);
    if (cached != m_sections.constEnd()) {
        line = *cached;
        return true;
    }
    // Only sections that were found are remembered; a missing one is searched for again on each
    // call.
    if (!m_lines)
        return false;
    for (int i = 0; i < m_lines->size(); ++i) {
        if (ComparisonForm(m_lines->at(i)).left(key.size()) == key) {
            line = i + 1;
            m_sections.insert(key, line);
            return true;
        }
    }
    return false;
}

bool TReportText::ReadSection(const QString &key)
{
    // Cleared before the search, so a missing section leaves no values of the previous one behind.
    m_values.clear();
    int line = 0;
    if (!FindSection(key, line))
        return false;
    for (; line < m_lines->size(); ++line) {
        const QString &text = m_lines->at(line);
        if (StartsWithKeyword(text, QStringLiteral("[END")))
            break;
        // The first equals sign splits the line: "A=B=C" gives key A with value "B=C". A repeated
        // key keeps its last value.
        const qsizetype equals = text.indexOf(u'=');
        if (equals >= 0)
            m_values.insert(text.left(equals).trimmed().toUpper(), text.mid(equals + 1).trimmed());
        else
            m_values.insert(text.trimmed().toUpper(), QString());
    }
    return true;
}

bool TReportText::GetValue(const QString &key, QString &value) const
{
    const auto it = m_values.constFind(key.toUpper());
    if (it == m_values.constEnd())
        return false;
    value = *it;
    return true;
}

bool TReportText::SetValue(const QString &key, const QString &value)
{
    m_values.insert(key.toUpper(), value);
    return true;
}
