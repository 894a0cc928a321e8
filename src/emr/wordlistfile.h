#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// One template word of an exam as a word-list file carries it: the exam and system fields
// repeat in every record.
struct TWordListRecord
{
    QString ExamCode;
    QString ExamDesc;
    QString ExamKind;
    qint64 PrintOrder = 0;
    bool ShowNotRecorded = false;
    QString SystemCode;
    QString SystemDesc;
    QString Category;
    qint64 SystemOrder = 0;
    bool Required = false;
    QString Word;
    QString Expanded; // empty: the record has eleven fields

    bool operator==(const TWordListRecord &) const = default;
};

// A file that is not a word list, refused before anything of the practice changes.
class EWordListError : public std::runtime_error
{
public:
    explicit EWordListError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// Word-list files carry one exam template between practices: records ended by "^^",
// twelve fields separated by "~~", no header, no quoting, in the Windows-1252 code page
// (a character outside it is written "?"). Everything here works on the practice's
// tables through cursors of its own.
class TWordListFile
{
public:
    static const QString NotAWordList; // "The file is not a valid word list."

    // A code as an exact key segment, so a range on "ENT" does not take "ENT2".
    static QString ExactKey(const QString &code);

    // The file's text, record after record.
    static QString Compose(const QList<TWordListRecord> &records);
    // The records of a whole file; throws EWordListError unless every record has at least
    // eleven fields, a whole system order and "True" or "False" in both logical fields.
    // Blanks and line breaks after the last record are tolerated (an editor may add them).
    static QList<TWordListRecord> Parse(const QString &text);

    static QByteArray EncodeWindows1252(const QString &text);
    static QString DecodeWindows1252(const QByteArray &bytes);

    // The exam's template rows (VISIT 0, blank PATIENT) by system code, the rows of one
    // system in storage order, each with its system and exam row.
    static QList<TWordListRecord> ReadTemplate(const QString &examCode);
    // Writes the exam's template to the file, replacing it; false when the file cannot be
    // created or written (nothing is left half written in its place).
    static bool Export(const QString &examCode, const QString &fileName);
    // Replaces the exam's template with the file's: the whole file is read and checked
    // first (EFileReadError, EWordListError leave the practice as it was), then the old
    // exam row, systems and template rows are deleted and the new ones inserted in one
    // transaction. A system code that any exam already uses is not created again. Returns
    // the number of words imported.
    static int Import(const QString &examCode, const QString &fileName);
    // The same from records already read.
    static void ReplaceTemplate(const QString &examCode, const QList<TWordListRecord> &records);
};
