/*
 * Signs a visit record into the archive and prints signed records back with a check of their
 * signature. SignEncounter renders the text, digests it with the time stamp, the provider code and
 * a constant, and stores the text, these parts and the digest in one archive row.
 * PrintArchivedEncounter finds that row, has FromArchive rebuild the stamp and digest from it, and
 * sends the lines to a report. Both directions share SignatureStampText and EncounterSignature, so
 * a change to what either returns makes stored signatures stop matching.
 */
#include "emr/signencounter.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "emr/emrclock.h"
#include "emr/emrformprivate.h"
#include "emr/printvisitform.h"
#include "emr/recordtext.h"
#include "emr/visitrecord.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "reports/reportform.h"

#include <QCryptographicHash>
#include <QPushButton>

#include <memory>
#include <utility>

using EMRFormDetail::Text;

namespace {

// The width of a printed line, in points.
constexpr int SignedPrintTextWidth = 640;

// The record text as the encounter dialog renders it for signing.
QString RenderedRecord(qint64 visitNumber, const QString &patientCode, qint64 recordNumber)
{
    // The dialog is driven from code: its fields are set before FormSetup, and RecordText is read
    // only after the OK click. The text is returned as a copy, since the form goes away with this
    // function.
    const auto form = FreshLocalisedWindow<TPrintVisitForm>();
    form->VisitNumber = visitNumber;
    form->PatientCode = patientCode;
    form->VisitRecordNo = recordNumber;
    form->BitBtnOK->show();
    form->WriteToFile = false;
    form->FormSetup();
    form->BitBtnOKClick();
    return form->RecordText;
}

} // namespace

// Takes the time as hours times 100 plus minutes and gives a 12-hour clock with no blank before AM
// or PM: 1330 becomes "01:30PM", and 5 becomes "12:05AM" because hour 0 is shown as 12.
QString SignatureStampText(const QDate &date, int hhmm)
{
    const int hour = hhmm / 100;
    const QChar zero(u'0');
    return QStringLiteral("%1/%2/%3 %4:%5%6")
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero)
        .arg(date.year(), 4, 10, zero)
        .arg(hour % 12 == 0 ? 12 : hour % 12, 2, 10, zero)
        .arg(hhmm % 100, 2, 10, zero)
        .arg(hour < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

// Gives "$" and 40 upper-case hex digits. The order of the joined parts and the letter case both
// count, since FromArchive compares the whole string.
QString EncounterSignature(const QString &text, const QString &stampText,
                           const QString &provider)
{
    const QByteArray digest = QCryptographicHash::hash(
        Windows1252Bytes(text + stampText + provider + EncounterSignConstant()),
        QCryptographicHash::Sha1);
    return u'$' + QString::fromLatin1(digest.toHex().toUpper());
}

// "Ann", "B", "Lee" gives "Ann B. Lee"; a blank middle name leaves out both the initial and its
// full stop.
QString SignerName(const QString &first, const QString &middle, const QString &last)
{
    QString name = first;
    if (!middle.trimmed().isEmpty())
        name += u' ' + middle + u'.';
    return name + u' ' + last;
}

void SignEncounter(TTable &visit, TTable &archive)
{
    const qint64 visitNumber = visit.FieldByName(QStringLiteral("VISIT")).AsInteger();
    const QString patientCode = Text(visit, "PATIENT");
    const QString text = RenderedRecord(visitNumber, patientCode, visit.RecNo());

    // The clock is read once, so date and time belong together even around midnight, and the
    // digest covers the same minute that is stored in TIME.
    const QDateTime now = EMRNow();
    const int hhmm = now.time().hour() * 100 + now.time().minute();
    const QString provider = CurrentEmployee.trimmed();
    const QString signature =
        EncounterSignature(text, SignatureStampText(now.date(), hhmm), provider);

    // A signer missing from the employee file still signs, under the code.
    QString signerName = provider;
    TTable employee;
    TVisitRecordCursors::OpenClone(employee, FileForm->Employee, "EMPLOYEE");
    if (!provider.isEmpty() && employee.FindKey({provider}))
        signerName = SignerName(Text(employee, "FIRSTNAME"), Text(employee, "MIDDLE"),
                                Text(employee, "LASTNAME"));
    TTable patient;
    TVisitRecordCursors::OpenClone(patient, FileForm->Patient, "CODE");
    const bool patientFound = patient.FindKey({patientCode});

    if (archive.State() == TDataSetState::Browse)
        archive.Refresh();
    // FindKey below searches the current index, so VISIT has to be selected before the visit
    // number and patient are looked up.
    if (archive.IndexName() != QLatin1String("VISIT"))
        archive.SetIndexName(QStringLiteral("VISIT"));
    const bool found = archive.FindKey({visitNumber, patientCode});
    const QString status = found ? Text(archive, "STATUS").trimmed() : QString();
    try {
        if (found)
            archive.Edit();
        else
            archive.Insert();
        const auto set = [&archive](const char *name, const QVariant &value) {
            archive.FieldByName(QLatin1String(name)).SetValue(value);
        };
        set("VISIT", visitNumber);
        set("PATIENT", patientCode);
        set("LASTNAME", patientFound ? Text(patient, "LASTNAME") : QString());
        set("FIRSTNAME", patientFound ? Text(patient, "FIRSTNAME") : QString());
        set("DATE", now.date());
        set("TIME", hhmm);
        set("VISIT_TEXT", text);
        set("PROVIDER", provider);
        set("SIGN", signature);
        set("PROV_NAME", signerName);
        set("STATUS", status == QLatin1String("S") ? QStringLiteral("R") : QStringLiteral("S"));
        archive.Post();
    } catch (...) {
        // A failed write must not leave the caller's cursor in edit or insert; the error still
        // goes on to the caller.
        if (archive.State() == TDataSetState::Edit || archive.State() == TDataSetState::Insert)
            archive.Cancel();
        throw;
    }
}

// Builds the printout from the archive row alone, so it shows the text as signed even if the visit
// has changed since.
TSignedEncounterPrint TSignedEncounterPrint::FromArchive(TTable &archive)
{
    TSignedEncounterPrint print;
    const QString text = Text(archive, "VISIT_TEXT");
    print.Lines = WrapMemoLines(text, SignedPrintMemoWidth);
    // Without text there is nothing to print: the signature lines stay empty and no check is made.
    if (print.Lines.isEmpty())
        return print;
    const QString stamp =
        SignatureStampText(archive.FieldByName(QStringLiteral("DATE")).AsDate(),
                           int(archive.FieldByName(QStringLiteral("TIME")).AsInteger()));
    const QString provider = Text(archive, "PROVIDER");
    const QString sign = Text(archive, "SIGN");
    print.Signature << Text(archive, "PROV_NAME") << stamp
                    << QStringLiteral("Digital Signature: (") + provider + sign + u')';
    if (Text(archive, "STATUS") == QLatin1String("R"))
        print.Signature << QStringLiteral("** RESIGNED **");
    // The digest is computed again from the stored text, date, time and provider; a change to one
    // of them after signing no longer fits the stored value and adds the warning line.
    if (EncounterSignature(text, stamp, provider) != sign.trimmed())
        print.Signature << QStringLiteral("** TEXT CHANGED **");
    return print;
}

// Closes the form with accept after printing, and also when the report does not start. A visit not
// signed, a missing patient or a database error shows a message and leaves the form open.
void PrintArchivedEncounter(TPrintVisitForm &form, bool preview)
{
    // Declared outside the try so that the handler can discard a half-built report; null means
    // there is nothing to discard.
    TReportForm *report = nullptr;
    try {
        TTable archive;
        TVisitRecordCursors::OpenClone(archive, FileForm->Archive, "VISIT");
        if (!archive.FindKey({form.VisitNumber, form.PatientCode})) {
            TranslatedMessageDlg(QStringLiteral("Visit has not yet been signed or approved."),
                                 mtError, mbOK);
            return;
        }
        TTable patient;
        TVisitRecordCursors::OpenClone(patient, FileForm->Patient, "CODE");
        if (!patient.FindKey({Text(archive, "PATIENT")})) {
            TranslatedMessageDlg(QStringLiteral("Invalid patient selected."), mtError, mbOK);
            return;
        }
        const TSignedEncounterPrint print = TSignedEncounterPrint::FromArchive(archive);

        CreateLocalisedForm(report);
        report->InitReport();
        report->Preview = preview;
        if (!report->StartReport()) {
            // The pointer is cleared before the window is given up, here and at EndReport, so an
            // error thrown from either call does not make the handler discard it a second time.
            DiscardWindow(std::exchange(report, nullptr));
            form.accept();
            return;
        }
        report->FontName[0] = QStringLiteral("MS Sans Serif");
        report->FontSize[0] = 8;
        report->FontStyle[0] = {};
        report->FontCount = std::max(report->FontCount, 1);
        const auto printLine = [report](const QString &line) {
            report->PrintAt(0, SignedPrintTextWidth, line, 0, 0);
            report->NewLine();
        };
        for (const QString &line : print.Lines)
            printLine(line);
        // Each printed line already ends with NewLine, so these two leave two blank lines before
        // the signature.
        if (!print.Lines.isEmpty()) {
            report->NewLine();
            report->NewLine();
            for (const QString &line : print.Signature)
                printLine(line);
        }
        std::exchange(report, nullptr)->EndReport();
    } catch (const EDatabaseError &error) {
        if (report)
            DiscardWindow(report);
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    form.accept();
}
