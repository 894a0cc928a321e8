#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

// The page margins of an RTF document in inches.
struct TRichTextMargins
{
    double Left = 1, Top = 1, Right = 1, Bottom = 1;
};

// The values of the bracketed fields a document may hold.
struct TRichTextFields
{
    QDate Date;
    QHash<QString, QString> Practice; // by field word: "Name", "Address1" ...
    bool HasPatient = false;
    QHash<QString, QString> Patient;
};

struct TFormattedRichText
{
    QString Text;   // from the first "\pard" on, fields filled, page breaks marked
    QString Header; // the text before the first "\pard"
    bool HadPageBreaks = false;
    bool HadFields = false;
    TRichTextMargins Margins;
};

// Reads the margins, fills the fields and marks every "\page" with "[Page Break]".
TFormattedRichText FormatRichText(const QString &text, const TRichTextFields &fields);

// The practice's and the current patient's values (the shared tables); the clock's date.
TRichTextFields CurrentRichTextFields();

// A value as RTF text: backslash and braces escaped, characters beyond ASCII as \uN?.
QString RtfEscaped(const QString &value);

// The formatted text cut at each "[Page Break]".
QStringList RichTextPages(const QString &formattedText);
