#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// The section reader of print templates. A section starts at a header line found by its
// first characters and ends at the first following line that starts with "[END". Lines
// are compared in their comparison form (ComparisonForm), so a header written
// "[ Margin" is found by the key "[MARGIN", and a key also finds a longer header that
// starts with it; the first matching header wins. The reader never changes the text.
class TReportText
{
public:
    TReportText() = default;

    // The lines of the template, not owned: the caller keeps them alive and unchanged
    // while the reader is used. Forgets the found sections; the values stay.
    void SetLines(const QStringList *lines);
    const QStringList *Lines() const { return m_lines; }

    // The index of the line after the header that starts with key (compared as given).
    bool FindSection(const QString &key, int &line);
    // Empties the values, then reads the section's KEY=VALUE lines into them.
    bool ReadSection(const QString &key);
    // The value under the upper-cased key; value is left as it was when there is none.
    bool GetValue(const QString &key, QString &value) const;
    bool SetValue(const QString &key, const QString &value);

    // The line with every blank outside double quotes removed, upper-cased.
    static QString ComparisonForm(const QString &line);
    // Whether the line's comparison form starts with the keyword.
    static bool StartsWithKeyword(const QString &line, const QString &keyword);

private:
    const QStringList *m_lines = nullptr; // not owned
    QHash<QString, int> m_sections;
    QMap<QString, QString> m_values;
};
