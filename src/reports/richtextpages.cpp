/*
 * Turns an RTF document with bracketed fields into text that can be printed page by page.
 * FormatRichText reads the margins, splits the text before the first "\pard", fills the fields in
 * the body and replaces page breaks with a marker. RichTextPages then cuts the body at that
 * marker. The header is kept apart so that the caller can put it before each page, which makes
 * every piece a document with its own font and colour tables. CurrentRichTextFields supplies the
 * values from the shared tables.
 */
#include "reports/richtextpages.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dateroutines.h"

#include <QLocale>

namespace {

const QString PageBreakMarker = QStringLiteral("[Page Break]");

// Finds the control word directly followed by a digit and converts its twips to inches:
// "\margl1800\margr" gives 1800 / 1440 = 1.25. Without a match the margin is 1 inch.
double MarginOf(const QString &text, const QString &word)
{
    // The digits are tried in turn, so a value starting with 1 is taken before one starting with
    // 2, even when it stands later in the text.
    for (char digit = '1'; digit <= '9'; ++digit) {
        const qsizetype at = text.indexOf(word + QChar::fromLatin1(digit), 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const qsizetype start = at + word.size();
        qsizetype end = text.indexOf(u'\\', start);
        if (end < 0)
            end = text.size();
        // Only digits count: "1800 " before the backslash is not a whole number.
        const QString value = text.mid(start, end - start);
        bool ok = !value.isEmpty();
        for (const QChar c : value)
            ok = ok && c.isDigit();
        const int twips = ok ? value.toInt() : 1440;
        return twips / 1440.0;
    }
    return 1;
}

void ReplaceField(QString &text, const QString &field, const QString &value)
{
    // Escaping keeps a brace or backslash in a value from being read as RTF and upsetting the
    // groups around it.
    text.replace(field, RtfEscaped(value), Qt::CaseInsensitive);
}

// Whether "\page" at this position is the whole control word (not "\pagebb", say).
bool IsPageWord(const QString &text, qsizetype at)
{
    const qsizetype after = at + 5;
    return after >= text.size() || !text.at(after).isLetter();
}

} // namespace

QString RtfEscaped(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\' || c == u'{' || c == u'}') {
            escaped += u'\\';
            escaped += c;
        } else if (c.unicode() > 127) {
            escaped += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

TFormattedRichText FormatRichText(const QString &text, const TRichTextFields &fields)
{
    TFormattedRichText result;
    result.Margins.Left = MarginOf(text, QStringLiteral("\\MARGL"));
    result.Margins.Top = MarginOf(text, QStringLiteral("\\MARGT"));
    result.Margins.Right = MarginOf(text, QStringLiteral("\\MARGR"));
    result.Margins.Bottom = MarginOf(text, QStringLiteral("\\MARGB"));
    // Looks for the field marks themselves in the whole text, header included, whether or not a
    // value exists to fill them.
    result.HadFields = text.contains(QLatin1String("[DATE]"), Qt::CaseInsensitive)
                       || text.contains(QLatin1String("[PRACTICE:"), Qt::CaseInsensitive)
                       || text.contains(QLatin1String("[PATIENT:"), Qt::CaseInsensitive);
    // Without a "\pard" the whole text becomes the header and the body stays empty.
    qsizetype pard = text.indexOf(QLatin1String("\\PARD"), 0, Qt::CaseInsensitive);
    if (pard < 0)
        pard = text.size();
    result.Header = text.left(pard);
    QString body = text.mid(pard);

    ReplaceField(body, QStringLiteral("[Date]"),
                 QLocale(QLocale::English, QLocale::UnitedStates)
                     .toString(fields.Date, QStringLiteral("MMMM d, yyyy")));
    for (auto it = fields.Practice.begin(); it != fields.Practice.end(); ++it)
        ReplaceField(body, QStringLiteral("[Practice:%1]").arg(it.key()), it.value());
    // Without a current patient the patient marks stay in the text as they were typed.
    if (fields.HasPatient)
        for (auto it = fields.Patient.begin(); it != fields.Patient.end(); ++it)
            ReplaceField(body, QStringLiteral("[Patient:%1]").arg(it.key()), it.value());

    qsizetype at = body.indexOf(QLatin1String("\\page"));
    while (at >= 0) {
        if (!IsPageWord(body, at)) {
            at = body.indexOf(QLatin1String("\\page"), at + 5);
            continue;
        }
        result.HadPageBreaks = true;
        // Checks whether a group was opened between the last closing brace and the break. Cutting
        // there would leave the opening brace on one page and its closing brace on the next.
        const qsizetype close = body.lastIndexOf(u'}', at);
        const qsizetype open = close < 0 ? -1 : body.indexOf(u'{', close);
        qsizetype next = 0;
        if (close >= 0 && open >= 0 && open < at) {
            // The marker moves out in front of the group: "a}{\b \page x}" becomes "a} \f0 [Page
            // Break] {\b  x}".
            body.remove(at, 5);
            const QString marker = QStringLiteral(" \\f0 ") + PageBreakMarker + u' ';
            body.insert(close + 1, marker);
            // The marker went in ahead of the removed word, so the text that followed the word now
            // starts at the old position plus the marker's length.
            next = at + marker.size();
        } else {
            const QString marker = QStringLiteral("\\f0 ") + PageBreakMarker;
            body.replace(at, 5, marker);
            next = at + marker.size();
        }
        at = body.indexOf(QLatin1String("\\page"), next);
    }
    result.Text = body;
    return result;
}

TRichTextFields CurrentRichTextFields()
{
    TRichTextFields fields;
    fields.Date = Today();
    // Without the file form only the date is filled; both value lists stay empty and HasPatient
    // stays false.
    if (!FileForm)
        return fields;
    const auto take = [](TTable &table, QHash<QString, QString> &into,
                         std::initializer_list<std::pair<const char *, const char *>> names) {
        for (const auto &[word, field] : names)
            into.insert(QLatin1String(word),
                        table.FieldByName(QLatin1String(field)).AsString().trimmed());
    };
    TTable &firm = *FileForm->Firm;
    if (firm.Active() && !firm.Eof())
        take(firm, fields.Practice,
             {{"Name", "NAME"}, {"Address1", "ADDRESS1"}, {"Address2", "ADDRESS2"},
              {"City", "CITY"}, {"State", "STATE"}, {"Zip", "ZIP"}, {"Phone", "PHONE"},
              {"Fax", "FAX"}, {"Contact", "CONTACT"}, {"PContact", "PCONTACT"}});
    TTable &patient = *FileForm->Patient;
    fields.HasPatient = patient.Active() && !patient.IsEmpty() && !patient.Eof();
    if (fields.HasPatient)
        take(patient, fields.Patient,
             {{"FullName", "FULLNAME"}, {"FirstName", "FIRSTNAME"}, {"Middle", "MIDDLE"},
              {"LastName", "LASTNAME"}, {"Address1", "ADDRESS1"}, {"Address2", "ADDRESS2"},
              {"City", "CITY"}, {"State", "STATE"}, {"Zip", "ZIP"}, {"Phone", "PHONE_HOME"}});
    return fields;
}

// The number of pages is the number of markers plus one. Empty pieces count too: a marker at the
// very end gives an empty last page, and an empty text gives one empty page.
QStringList RichTextPages(const QString &formattedText)
{
    QStringList pages;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = formattedText.indexOf(PageBreakMarker, start);
        if (at < 0)
            break;
        pages << formattedText.mid(start, at - start);
        start = at + PageBreakMarker.size();
    }
    pages << formattedText.mid(start);
    return pages;
}
