#include "billing/copayposting.h"

#include "billing/billposting.h"
#include "billing/tablefields.h"
#include "data/engine/query.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/engine/errors.h"
#include "framework/dateroutines.h"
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

void AddWarnings(TBillPosting &posting, TCoPayResult &result)
{
    for (const QString &warning : posting.TakeWarnings())
        result.Messages.append({mtWarning, warning});
}

void AddRefusal(const QString &refusal, TCoPayResult &result)
{
    if (!refusal.isEmpty())
        result.Messages.append({mtError, refusal});
}

// Opens the bill as it is on file: its patient, date, provider and visit, none taken from
// elsewhere when missing. False (why in the result) when a rule refuses it.
bool OpenBillOnFile(TBillPosting &posting, qint64 number, TCoPayResult &result)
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
        AddRefusal(refusal.Message, result);
        return false;
    }
    return true;
}

bool OpenNewBill(TBillPosting &posting, const QString &patient, const QString &provider,
                 TCoPayResult &result)
{
    // The bill is dated today, its lines the system date.
    TBillState &state = posting.State();
    state.NextLineDate = SystemDate.date();
    state.CoPayBill = true;
    try {
        posting.OpenBill(patient, 0, Today(), BillProvider(provider));
    } catch (const EBillRefused &refusal) {
        AddRefusal(refusal.Message, result);
        return false;
    }
    return true;
}

void PostInto(const TCoPayRequest &request, TCoPayResult &result)
{
    TBillPosting posting;
    posting.Rules().Tell = [&result](const QString &message, TMsgDlgType type) {
        result.Messages.append({type, message});
    };
    result.BillNo = request.ExistingBill ? request.BillNo : 0;
    result.Word = request.ExistingBill ? QStringLiteral("updated.") : QStringLiteral("created.");
    // The bill's stored lines keep their item balances through the opening; the co-pay's
    // line brings them up to date when it is posted.
    const bool showItemBalances = posting.ShowItemBalances;
    posting.ShowItemBalances = false;
    const bool opened = request.ExistingBill
                            ? OpenBillOnFile(posting, request.BillNo, result)
                            : OpenNewBill(posting, request.Patient, request.Provider, result);
    if (!opened)
        return;
    posting.ShowItemBalances = showItemBalances;
    const qint64 bill = posting.State().BillNumber;
    result.BillNo = bill;
    AddWarnings(posting, result);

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
        AddRefusal(posting.Refusal(), result);
        if (Editing(line))
            line.Cancel();
    }

    // The bill is finished either way: its totals and the balances take the payment now, and
    // a new bill left without a line is removed.
    if (!posting.FinishBill()) {
        AddRefusal(posting.Refusal(), result);
        posting.AbandonBill();
        return;
    }
    TBillPosting::RefreshShared();
    AddWarnings(posting, result);
    TFileForm &files = PracticeData();
    for (const TTable *shared : {files.Patient, files.Invoice, files.Tran})
        RefreshTableViews(shared->TableName());
}

} // namespace

TCoPayResult PostCoPay(const TCoPayRequest &request)
{
    TCoPayResult result;
    try {
        PostInto(request, result);
    } catch (const EDatabaseError &error) {
        // What was said before the failure still reaches the user, ahead of it.
        result.Posted = false;
        result.Messages.append({mtError, error.Message()});
    }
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
