#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class TTable;

// The numbered documents of a patient: files on disk made from the program's templates,
// referenced by rows of Document. Every message is returned for the window to show.
namespace DocumentRules {

// The dialog's type list, in order; the extension is the first three characters of an entry
// (the last, empty entry gives an empty one).
QStringList DocumentTypes();
QString TypeExtension(const QString &typeEntry);

// "%08.8d": eight digits with leading zeros, never cut.
QString FormatDocumentId(qint64 number);

// Takes the practice's next number: the practice row is put in edit (up to 100 immediate
// attempts while another workstation holds it), DOC_NO is raised and posted at once. False
// with the message when the row stays held.
bool IssueDocumentNumber(QString &id, QString &error);
// Gives an issued number back when nobody has issued a later one; otherwise it is skipped
// for good.
void ReturnDocumentNumber(const QString &id);

// DOC_PATH with a "/" added, or "Documents/" under the data root when it is blank.
QString DocumentFolder();

struct TNewDocument
{
    QString Id;
    QString Extension;
    QString Patient;
    QString Employee;
    QString Category;
    QString Description;
    QDate Created;
};

// Copies the type's template ("default." + extension in the program folder) to the new
// document in the documents folder (made when missing) and adds its row to documents;
// returns the file made, or an empty text with the message in error. Nothing is
// overwritten.
QString CreateDocument(TTable &documents, const TNewDocument &document, QString &error);

// References an existing file for the patient: PATH its folder ending in "/", NAME the
// rest, DATE today. The file is neither copied nor moved.
void AttachDocument(TTable &documents, const QString &patient, const QString &fileName);

QString DeleteReferenceQuestion();

} // namespace DocumentRules
