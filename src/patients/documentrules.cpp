/*
 * Numbers, creates and references the documents of a patient. DOC_NO on the practice row holds the
 * next free number: it is read and changed only while a private cursor has that row in edit, so
 * two workstations cannot take the same one. The issued text serves as TNewDocument::Id, from
 * which CreateDocument names the file. CreateDocument copies the template first and adds the row
 * afterwards, while AttachDocument adds a row for a file that stays where it is. Expected failures
 * come back as a message in error; exceptions of the tables pass through to the caller.
 */
#include "patients/documentrules.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DocumentRules {

namespace {

constexpr int LockAttempts = 100;

// The practice row of a cursor of its own, in edit; false when it stays held elsewhere.
bool EditFirm(TTable &firm)
{
    CloneTableSettings(firm, *PracticeData().Firm);
    firm.Open();
    firm.First();
    // An empty practice table is reported like a held row, so callers have one failure to handle.
    if (firm.IsEmpty())
        return false;
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        try {
            firm.Edit();
            return true;
        } catch (const ERecordLocked &) {
            // Rereads the row before the next attempt, so the edit that succeeds starts from the
            // number the other workstation posted. Only a lock is retried; another error leaves
            // the loop at once.
            firm.Refresh();
        }
    }
    return false;
}

} // namespace

QStringList DocumentTypes()
{
    return {QStringLiteral("DOC - MS Word Document"), QStringLiteral("WPD - WordPerfect Document"),
            QStringLiteral("SXW - StarOffice Document"), QStringLiteral("XLS - Excel Spreadsheet"),
            QStringLiteral("SXC - StarOffice Spreadsheet"), QString()};
}

QString TypeExtension(const QString &typeEntry)
{
    // "XLS - Excel Spreadsheet" gives "XLS". The case is kept, and CreateDocument uses it for the
    // template's name as well as the new file's.
    return typeEntry.left(3);
}

QString FormatDocumentId(qint64 number)
{
    // 8 is a minimum width: 57 gives "00000057", while 123456789 keeps its nine digits.
    return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}

bool IssueDocumentNumber(QString &id, QString &error)
{
    TTable firm;
    if (!EditFirm(firm)) {
        error = QStringLiteral("Firm file in use.  Cannot issue document number");
        return false;
    }
    // Read after EditFirm, never before, since the number may change until the row is in edit.
    // With 57 stored, the caller gets "00000057" and 58 is posted; id is set only once the post
    // has gone through.
    const qint64 number = firm.FieldByName(QStringLiteral("DOC_NO")).AsInteger();
    firm.FieldByName(QStringLiteral("DOC_NO")).SetAsInteger(number + 1);
    firm.Post();
    id = FormatDocumentId(number);
    return true;
}

void ReturnDocumentNumber(const QString &id)
{
    TTable firm;
    // A held row is passed over silently: the number then simply stays used.
    if (!EditFirm(firm))
        return;
    const qint64 next = firm.FieldByName(QStringLiteral("DOC_NO")).AsInteger();
    // Only the last number issued can go back. With 58 stored, "00000057" matches and 57 is stored
    // again; "00000056" does not, and the edit is cancelled. The whole text is compared, so the id
    // must come exactly as it was issued.
    if (id == FormatDocumentId(next - 1)) {
        firm.FieldByName(QStringLiteral("DOC_NO")).SetAsInteger(next - 1);
        firm.Post();
    } else {
        firm.Cancel();
    }
}

QString DocumentFolder()
{
    TTable firm;
    CloneTableSettings(firm, *PracticeData().Firm);
    firm.Open();
    firm.First();
    QString folder = firm.IsEmpty() ? QString()
                                    : firm.FieldByName(QStringLiteral("DOC_PATH")).AsString();
    folder = folder.trimmed();
    if (folder.isEmpty())
        folder = DataRoot + QStringLiteral("Documents");
    // Converted before the check of the ending, so that on Windows a path ending in a backslash
    // does not get a second separator.
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString CreateDocument(TTable &documents, const TNewDocument &document, QString &error)
{
    const QString folder = DocumentFolder();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Error creating ") + folder + u'.';
        return {};
    }
    const QString templateFile =
        ProgramFolder + QStringLiteral("default.") + document.Extension;
    const QString name = document.Id.trimmed() + u'.' + document.Extension;
    const QString target = folder + name;
    if (!QFileInfo::exists(templateFile)) {
        error = QStringLiteral("Could not find ") + templateFile + QStringLiteral(". ")
                + TranslateText(QStringLiteral(
                    "This file is used as a starting point for your new document."));
        return {};
    }
    if (QFileInfo::exists(target)) {
        error = QStringLiteral("Document ") + target
                + QStringLiteral(" already exists.  Cannot create.");
        return {};
    }
    // QFile::copy never replaces a file that exists meanwhile.
    if (!QFile::copy(templateFile, target)) {
        error = QStringLiteral("Error creating ") + target + u'.';
        return {};
    }
    // Reached only when the copy succeeded, so a failed creation leaves no row behind. PATH keeps
    // its closing "/", so PATH and NAME joined give the target.
    documents.Append();
    documents.FieldByName(QStringLiteral("PATH")).SetAsString(folder);
    documents.FieldByName(QStringLiteral("NAME")).SetAsString(name);
    documents.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(document.Employee.trimmed());
    documents.FieldByName(QStringLiteral("PATIENT")).SetAsString(document.Patient.trimmed());
    documents.FieldByName(QStringLiteral("DOC_CAT")).SetAsString(document.Category.trimmed());
    documents.FieldByName(QStringLiteral("DESC")).SetAsString(document.Description);
    documents.FieldByName(QStringLiteral("DATE")).SetAsDate(document.Created);
    documents.Post();
    return target;
}

void AttachDocument(TTable &documents, const QString &patient, const QString &fileName)
{
    const QFileInfo given(QDir::fromNativeSeparators(fileName));
    // canonicalFilePath resolves links but is empty for a file that does not exist; the cleaned
    // absolute path stands in then.
    const QString full = given.exists() ? given.canonicalFilePath()
                                        : QDir::cleanPath(given.absoluteFilePath());
    const QFileInfo info(full);
    QString folder = info.path();
    // The path of a root folder already ends in "/", hence the check.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    documents.Append();
    documents.FieldByName(QStringLiteral("DATE")).SetAsDate(Today());
    documents.FieldByName(QStringLiteral("PATH")).SetAsString(folder);
    documents.FieldByName(QStringLiteral("NAME")).SetAsString(info.fileName());
    documents.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient.trimmed());
    documents.Post();
}

QString DeleteReferenceQuestion()
{
    return QStringLiteral("Delete reference to document?\n\r\n\rThis will not delete the "
                          "document - only the reference to it from this client.");
}

} // namespace DocumentRules
