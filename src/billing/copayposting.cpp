#include "billing/copayposting.h"

#include "billing/billposting.h"
#include "billing/tablefields.h"
#include "data/engine/query.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/tableviews.h"
#include "patients/patientrules.h"

using namespace billing;

namespace {

// The provider of a new bill: an employee's supervising doctor stands in for the employee.
QString BillProvider(const QString &provider)
{
    auto employees = OwnCursor(*PracticeData().Employee, QStringLiteral("EMPLOYEE"));
    if (!employees->FindKey({provider}))
        return provider;
    const QString supervisor = Text(*employees, "SUPER_DR");
    return supervisor.isEmpty() ? Text(*employees, "EMPLOYEE") : supervisor;
}

void ShowWarnings(TBillPosting &posting)
{
    for (const QString &warning : posting.TakeWarnings())
        TranslatedMessageDlg(warning, mtWarning, mbOK);
}

void ShowRefusal(const QString &refusal)
{
    if (!refusal.isEmpty())
        TranslatedMessageDlg(refusal, mtError, mbOK);
}

// Opens the bill as it is on file: its patient, date, provider and visit, none taken from
// elsewhere when missing. False (said why) when a rule refuses it.
bool OpenBillOnFile(TBillPosting &posting, qint64 number)
{
    QString patient;
    QDate date;
    QString provider;
    TTable &bills = *posting.Tables().Invoice;
    bills.CancelRange();
    bills.SetIndexName(QStringLiteral("INVOICE"));
    if (bills.FindKey({number})) {
        patient = Text(bills, "PATIENT");
        date = Field(bills, "DATE").AsDate();
        provider = Text(bills, "EMPLOYEE");
        posting.State().VisitNo = Field(bills, "VISIT").AsInteger();
    }
    try {
        posting.OpenBill(patient, number, date, provider);
    } catch (const EBillRefused &refusal) {
        ShowRefusal(refusal.Message);
        return false;
    }
    return true;
}

bool OpenNewBill(TBillPosting &posting, const QString &patient, const QString &provider)
{
    // The bill is dated today, its lines the system date.
    TBillState &state = posting.State();
    state.NextLineDate = SystemDate.date();
    state.CoPayBill = true;
    try {
        posting.OpenBill(patient, 0, Today(), BillProvider(provider));
    } catch (const EBillRefused &refusal) {
        ShowRefusal(refusal.Message);
        return false;
    }
    return true;
}

} // namespace

TCoPayResult PostCoPay(const TCoPayRequest &request)
{
    TBillPosting posting;
    TCoPayResult result;
    result.BillNo = request.ExistingBill ? request.BillNo : 0;
    result.Word = request.ExistingBill ? QStringLiteral("updated.") : QStringLiteral("created.");
    // The bill's stored lines keep their item balances through the opening; the co-pay's
    // line brings them up to date when it is posted.
    const bool showItemBalances = posting.ShowItemBalances;
    posting.ShowItemBalances = false;
    const bool opened = request.ExistingBill ? OpenBillOnFile(posting, request.BillNo)
                                             : OpenNewBill(posting, request.Patient,
                                                           request.Provider);
    if (!opened)
        return result;
    posting.ShowItemBalances = showItemBalances;
    const qint64 bill = posting.State().BillNumber;
    result.BillNo = bill;
    ShowWarnings(posting);

    TTable &line = posting.NewLine();
    Field(line, "INVOICE").SetAsInteger(bill);
    Field(line, "AMOUNT").SetAsMoney(request.Amount);
    Field(line, "UNITS").SetAsDecimal(TDecimal::FromInteger(1));
    Field(line, "CODE").SetAsString(request.Code);
    Field(line, "NOTES").SetAsString(request.Notes);
    if (!request.CardRouting.isEmpty())
        Field(line, "CC_TROUTD").SetAsString(request.CardRouting);
    result.Posted = posting.PostLine();
    if (!result.Posted) {
        ShowRefusal(posting.Refusal());
        if (Editing(line))
            line.Cancel();
    }

    // The bill is finished either way: its totals and the balances take the payment now, and
    // a new bill left without a line is removed.
    if (!posting.FinishBill()) {
        ShowRefusal(posting.Refusal());
        posting.AbandonBill();
        return result;
    }
    TBillPosting::RefreshShared();
    ShowWarnings(posting);
    TFileForm &files = PracticeData();
    for (const TTable *shared : {files.Patient, files.Invoice, files.Tran})
        RefreshTableViews(shared->TableName());
    return result;
}

QString CoPayOtherPatientQuestion(const TCoPayRequest &request)
{
    const QString patient = request.Patient.trimmed();
    if (!request.ExistingBill || patient.isEmpty())
        return QString();
    auto bills = OwnCursor(*PracticeData().Invoice, QStringLiteral("INVOICE"));
    if (!bills->FindKey({request.BillNo}))
        return QString();
    const QString owner = Text(*bills, "PATIENT");
    if (owner.compare(patient, Qt::CaseInsensitive) == 0)
        return QString();
    QString name;
    auto patients = OwnCursor(*PracticeData().Patient, QStringLiteral("CODE"));
    if (patients->FindKey({owner}))
        name = PatientFullName(Text(*patients, "LASTNAME"), Text(*patients, "FIRSTNAME"),
                               Text(*patients, "MIDDLE"));
    const QString whose = name.isEmpty() ? owner : name + QStringLiteral(" (") + owner + u')';
    return QStringLiteral("Bill %1 belongs to %2, not to this patient. Apply the co-pay to "
                          "that bill?")
        .arg(request.BillNo)
        .arg(whose);
}

QString CoPayDoneText(const TCoPayResult &result)
{
    return QStringLiteral("Invioce number ") + QString::number(result.BillNo)
           + QStringLiteral(" has been ") + result.Word;
}

qint64 UnappliedCoPayBill(const QString &patient)
{
    const QString code = patient.trimmed();
    if (code.isEmpty())
        return 0;
    // The bill table is addressed by its stored name, never by typed text; the patient
    // code travels as a bound value.
    TQuery &query = *PracticeData().SQL;
    query.Close();
    query.SetSQL(QStringLiteral("select INVOICE from ") + PracticeName
                 + QStringLiteral("11 where PATIENT = ? and COPAY = ?"));
    query.SetParams({code, true});
    query.Open();
    const qint64 bill =
        query.IsEmpty() ? 0 : query.FieldByName(QStringLiteral("INVOICE")).AsInteger();
    query.Close();
    return bill;
}
