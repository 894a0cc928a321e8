#include "remitpractice.h"

#include "claims/claimsforms.h"
#include "claims/remitposting.h"
#include "data/engine/table.h"
#include "data/versionupgrade.h"
#include "framework/moneytext.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>

// Remittance files generated the way payers send them, posted through the remittance run, and
// every bill line, bill and deposit compared with what the payers meant, as a model kept here
// and apart from the posting's own classes reads their files.
//
// The model reads an 835 claim as the payer's adjudication of the claim's lines: per bill
// line, what the payer paid, what it adjusted under each group and reason, the share it left
// to the patient; the claim's own adjustments are of the bill as a whole, the lines' payments
// less them being what the claim pays. A payer's account of a line is the money of every
// adjudication of it that stands and the adjustments of the latest.
// - A processed claim (1, 2, 3, 19, 20, 21) stands: its adjustments and patient share are the
//   payer's now, its money is added as sent. A line the payer paid before and did not take
//   back is paid twice: the money is the payer's, the line may be left in credit.
// - A denial (4) stands with its adjustments and moves no money; one that pays means nothing.
// - A reversal (22) answers one adjudication of the payer's on the bill, amount for amount
//   negated, or the whole of what the payer has on it; then that adjudication no longer
//   stands. A correction and its reversal end where the payer's files net, in either order
//   and in one check or two.
// - A predetermination (25), a claim that is not the payer's (23) and a status nobody knows
//   move nothing.
// - Every group but PR counts against what a line owes, of a line or of the claim. OA-23 is
//   an earlier payer's part, on the bill already: it moves nothing where an earlier payer is
//   known (the claim says it was processed after another, the bill names the payer after
//   another, or another payer's account of the lines is on file); else whose part it names
//   cannot be known.
// - A payer's meaning cannot be known, and its claim is held with nothing of it written,
//   where: a group is empty or unknown; a reversal answers nothing of the payer's, or lines
//   whose payer the ledger cannot tell; a processed claim takes money back or pays more than
//   it charges; a line would be left owing less than nothing (unless paid twice) or more
//   than its charge; two claims of one check answer one line.
// - A check's claims of one bill are the payer's one answer: they post together or are
//   held together. Other bills' claims are not touched by it.
// - A check is one deposit per payer and trace number, written with the check's amount
//   whatever of it posts: applied what its posted claims pay, the rest (a held claim's
//   money, the provider adjustments) unapplied. The same check again posts nothing more; a
//   check of that payer and trace number for another amount is held whole.

namespace {

using TCents = qint64;

// Scenario kinds whose payers' meaning the model knows but the posting does not yet answer
// as they mean it. Each is generated while its switch is true; one set false leaves that
// kind out of the files, so the rest still run, and stays open until the posting answers it.
// Set true to see where it stands. Every kind is on today.
struct TOpenKinds
{
    // The payer pays a claim twice, then reverses the later payment: its earlier
    // adjudication stands again, its adjustments with it.
    static constexpr bool ReverseLaterOfTwoPayments = true;
    // The payer reverses a payment a version before lines named their payer posted (its
    // lines with no deposit) while another payment of it stands.
    static constexpr bool ReverseOlderPaymentBesideAnother = true;
    // The payer reverses one of two payments whose claims carry adjustments of their own.
    static constexpr bool ReverseOneOfTwoWithClaimAdjustments = true;
    // A secondary's claim-level OA-23 arrives before the primary's claim.
    static constexpr bool SecondaryFirstWithClaimLevelOa23 = true;
};

struct TPayerInfo
{
    QString Code;
    QString Id;
    QString Name;
};

const QList<TPayerInfo> &Payers()
{
    static const QList<TPayerInfo> payers{{QStringLiteral("AETNA"), QStringLiteral("99999"),
                                           QStringLiteral("AETNA")},
                                          {QStringLiteral("MEDI"), QStringLiteral("88888"),
                                           QStringLiteral("MEDICARE")},
                                          {QStringLiteral("THIRD"), QStringLiteral("77777"),
                                           QStringLiteral("THIRD PARTY")}};
    return payers;
}

const TPayerInfo &PayerOf(const QString &code)
{
    for (const TPayerInfo &payer : Payers())
        if (payer.Code == code)
            return payer;
    return Payers().first();
}

const QStringList Patients{QStringLiteral("SMITH"), QStringLiteral("JONES"),
                           QStringLiteral("DOE")};
const QStringList ClaimCodes{QStringLiteral("99212"), QStringLiteral("99213"),
                             QStringLiteral("99214"), QStringLiteral("85025"),
                             QStringLiteral("81002"), QStringLiteral("93000")};
const QString PatientChargeCode = QStringLiteral("SUPPLY");
const QString DeskCode = QStringLiteral("CASH");

// ---- What the scenario is made of ----

struct TBillLine
{
    int Item = 0;
    QString Code;
    TCents Charge = 0;
    bool PatientCharge = false; // billed to the patient, never on a claim
    QDate Date;
    TCents Desk = 0; // paid at the desk before any payer answered
};

struct TBill
{
    qint64 Number = 0;
    QString Patient;
    QStringList Payers; // by insurance level
    QList<TBillLine> Lines;
    QStringList Story;
    QSet<QString> Classes; // what the bill is: its lines and the desk's payments

    const TBillLine *Line(int item) const
    {
        for (const TBillLine &line : Lines)
            if (line.Item == item)
                return &line;
        return nullptr;
    }
    QList<int> ClaimedItems() const
    {
        QList<int> items;
        for (const TBillLine &line : Lines)
            if (!line.PatientCharge)
                items << line.Item;
        return items;
    }
};

struct TCas
{
    QString Group;
    QString Reason;
    TCents Amount = 0;
};

struct TSvc
{
    int Item = 0;       // the bill line it answers (the generator's knowledge, not the file's)
    QString Code;       // SVC01 as the payer adjudicated it
    QString Submitted;  // SVC06, the code billed, where the payer changed it
    TCents Charge = 0;
    TCents Paid = 0;
    QDate Date;
    QList<TCas> Cas;
    bool Control = false;   // REF*6R
    bool OneCas = false;    // a group's reasons in one CAS segment
};

struct TClaim
{
    qint64 Bill = 0;
    QString Patient;
    QString Status = QStringLiteral("1");
    QList<TSvc> Lines;
    QList<TCas> Cas;         // the claim's own adjustments, of no line
    bool ClaimDates = false; // DTM*232/233 instead of each line's DTM*472
    bool Name = true;        // NM1*QC
    QString What;            // for the report
    QSet<QString> Classes;   // the kinds of payer answer and form it stands for

    TCents Charge() const
    {
        TCents sum = 0;
        for (const TSvc &line : Lines)
            sum += line.Charge;
        return sum;
    }
    // CLP04: what the lines pay less the claim's own adjustments.
    TCents Paid() const
    {
        TCents sum = 0;
        for (const TSvc &line : Lines)
            sum += line.Paid;
        for (const TCas &cas : Cas)
            sum -= cas.Amount;
        return sum;
    }
    TCents PatientShare() const
    {
        TCents sum = 0;
        for (const TSvc &line : Lines)
            for (const TCas &cas : line.Cas)
                if (cas.Group == u"PR")
                    sum += cas.Amount;
        for (const TCas &cas : Cas)
            if (cas.Group == u"PR")
                sum += cas.Amount;
        return sum;
    }
};

// A provider-level adjustment: money of the check that is no claim's.
struct TPlb
{
    QString Code; // L6 interest, FB forward balance, WO recoupment, CS adjustment
    QString Reference;
    TCents Amount = 0; // kept back from the check; below nothing when paid to the practice
};

struct TCheck
{
    QString Payer;
    QString Trace;
    QList<TClaim> Claims;
    int Group = 0;   // the functional group (GS) it is sent in
    QList<TPlb> Plbs;
    bool SecondLx = false;

    TCents ClaimsPaid() const
    {
        TCents sum = 0;
        for (const TClaim &claim : Claims)
            sum += claim.Paid();
        return sum;
    }
    TCents Total() const
    {
        TCents sum = ClaimsPaid();
        for (const TPlb &plb : Plbs)
            sum -= plb.Amount;
        return sum;
    }
};

struct TFile
{
    QList<TCheck> Checks;
    QString What; // what kind of file, when it is one sent again
};

// A claim a version before this one posted, when ledger lines named no payer: the mark of
// its run names the payer; where another payer's run marked the bill the same day, the lines
// cannot be told to be either's.
struct TOlderRun
{
    QString Payer;
    TClaim Claim;
    QString AlsoMarked; // the other payer whose run marked the bill that day
};

struct TScenario
{
    quint32 Seed = 0;
    QList<TBill> Bills;
    QList<TFile> Files;
    QList<TOlderRun> OlderRuns;

    const TBill *Bill(qint64 number) const
    {
        for (const TBill &bill : Bills)
            if (bill.Number == number)
                return &bill;
        return nullptr;
    }
    TBill &BillRef(qint64 number) { return *const_cast<TBill *>(Bill(number)); }
};

QString Ymd(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// ---- The 835 as payers write it ----

// The claim and line numbers are spelled here as the 837 companion guide has them
// (patient, "B", bill; bill times 1000 plus item), not through the program's own
// numbering, so that a fault there shows as a difference.
QString RenderClaim(const TClaim &claim)
{
    QString text = QStringLiteral("CLP*%1*%2*%3*%4*%5*MC*9%6~")
                       .arg(claim.Patient + u'B' + QString::number(claim.Bill), claim.Status,
                            X12Amount(claim.Charge()), X12Amount(claim.Paid()),
                            X12Amount(claim.PatientShare()))
                       .arg(claim.Bill);
    for (const TCas &cas : claim.Cas)
        text += QStringLiteral("CAS*%1*%2*%3~").arg(cas.Group, cas.Reason, X12Amount(cas.Amount));
    if (claim.Name)
        text += QStringLiteral("NM1*QC*1*%1*A~").arg(claim.Patient);
    if (claim.ClaimDates) {
        QDate from, to;
        for (const TSvc &line : claim.Lines) {
            if (!from.isValid() || line.Date < from)
                from = line.Date;
            if (!to.isValid() || line.Date > to)
                to = line.Date;
        }
        text += QStringLiteral("DTM*232*%1~DTM*233*%2~").arg(Ymd(from), Ymd(to));
    }
    for (const TSvc &line : claim.Lines) {
        text += QStringLiteral("SVC*HC:%1*%2*%3**1").arg(line.Code, X12Amount(line.Charge),
                                                         X12Amount(line.Paid));
        if (!line.Submitted.isEmpty())
            text += QStringLiteral("*HC:") + line.Submitted;
        text += u'~';
        if (!claim.ClaimDates)
            text += QStringLiteral("DTM*472*%1~").arg(Ymd(line.Date));
        for (qsizetype n = 0; n < line.Cas.size(); ++n) {
            const TCas &cas = line.Cas[n];
            const bool continues = line.OneCas && n > 0 && line.Cas[n - 1].Group == cas.Group;
            if (continues)
                text.chop(1); // the reason joins the group's segment
            text += continues ? QStringLiteral("**%1*%2~").arg(cas.Reason, X12Amount(cas.Amount))
                              : QStringLiteral("CAS*%1*%2*%3~")
                                    .arg(cas.Group, cas.Reason, X12Amount(cas.Amount));
        }
        if (line.Control)
            text += QStringLiteral("REF*6R*%1~").arg(claim.Bill * 1000 + line.Item);
    }
    return text;
}

QString RenderCheck(const TCheck &check, int number)
{
    const TPayerInfo &payer = PayerOf(check.Payer);
    const QString control = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
    QString set = QStringLiteral("ST*835*%1~BPR*I*%2*C*CHK************20240301~TRN*1*%3*1%4~"
                                 "DTM*405*20240301~N1*PR*%5~N3*1 MAIN ST~N1*PE*CLINIC*XX*1234567893~")
                      .arg(control, X12Amount(check.Total()), check.Trace, payer.Id, payer.Name);
    set += QStringLiteral("LX*1~");
    for (qsizetype n = 0; n < check.Claims.size(); ++n) {
        if (check.SecondLx && n == check.Claims.size() / 2 && n > 0)
            set += QStringLiteral("LX*2~");
        set += RenderClaim(check.Claims[n]);
    }
    for (const TPlb &plb : check.Plbs)
        set += QStringLiteral("PLB*1234567893*20241231*%1%2*%3~")
                   .arg(plb.Code, plb.Reference.isEmpty() ? QString() : u':' + plb.Reference,
                        X12Amount(plb.Amount));
    return set + QStringLiteral("SE*%1*%2~").arg(set.count(u'~') + 1).arg(control);
}

QString Render(const TFile &file)
{
    QString text = QStringLiteral("ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
                                  "*240301*1200*^*00501*000000001*0*P*:~");
    int groups = 0;
    int number = 0;
    for (int group = 0; group < 2; ++group) {
        QString sets;
        int count = 0;
        for (const TCheck &check : file.Checks)
            if (check.Group == group) {
                sets += RenderCheck(check, ++number);
                ++count;
            }
        if (!count)
            continue;
        ++groups;
        text += QStringLiteral("GS*HP*SENDER*RECEIVER*20240301*1200*%1*X*005010X221A1~").arg(group + 1)
                + sets + QStringLiteral("GE*%1*%2~").arg(count).arg(group + 1);
    }
    return text + QStringLiteral("IEA*%1*000000001~").arg(groups);
}

// ---- The generator ----

class TGenerator
{
public:
    explicit TGenerator(quint32 seed) : m_random(seed) { m_scenario.Seed = seed; }

    TScenario Make()
    {
        const int bills = Between(2, 4);
        for (int n = 0; n < bills; ++n)
            m_scenario.Bills << MakeBill(30001 + n);
        for (TBill &bill : m_scenario.Bills)
            Tell(bill);
        Assemble();
        SendAgain();
        return m_scenario;
    }

private:
    struct TEvent
    {
        int File = 0;
        QString Payer;
        int Slot = 0;
        TClaim Claim;
        int Order = 0;
    };
    struct TWhere
    {
        int File = 0;
        int Slot = 0;
    };

    int R(int n) { return n <= 1 ? 0 : int(m_random.bounded(n)); }
    int Between(int low, int high) { return low + R(high - low + 1); }
    bool Chance(int percent) { return R(100) < percent; }
    TCents Part(TCents amount, int lowPercent, int highPercent)
    {
        return amount * Between(lowPercent, highPercent) / 100;
    }

    TBill MakeBill(qint64 number)
    {
        TBill bill;
        bill.Number = number;
        bill.Patient = Patients[R(Patients.size())];
        QStringList payers;
        for (const TPayerInfo &payer : Payers())
            payers << payer.Code;
        bill.Payers << payers.takeAt(R(payers.size()));
        if (Chance(55))
            bill.Payers << payers.takeAt(R(payers.size()));
        const QDate date = QDate(2024, 2, 1).addDays(R(20));
        const int claimed = Between(1, 3);
        const bool patientCharge = Chance(35);
        const int patientItem = patientCharge ? Between(1, claimed + 1) : 0;
        QStringList codes = ClaimCodes;
        int item = 0;
        for (int n = 0; n < claimed + (patientCharge ? 1 : 0); ++n) {
            TBillLine line;
            line.Item = ++item;
            line.Date = Chance(20) ? date.addDays(1) : date;
            if (item == patientItem) {
                line.PatientCharge = true;
                line.Code = PatientChargeCode;
                line.Charge = Between(10, 60) * 100;
                if (Chance(50))
                    line.Desk = Part(line.Charge, 30, 100);
            } else {
                // Now and then a code twice on the bill.
                line.Code = !bill.Lines.isEmpty() && Chance(12) ? bill.Lines.last().Code
                                                                 : codes.takeAt(R(codes.size()));
                line.Charge = Between(40, 400) * 100 + (Chance(25) ? R(100) : 0);
                // A co-payment at the desk, before any payer answered: what the payers
                // leave to the patient later may be more or less.
                if (Chance(20))
                    line.Desk = std::min<TCents>(line.Charge, Between(1, 8) * 500);
            }
            bill.Lines << line;
        }
        if (patientCharge)
            bill.Classes << QStringLiteral("patient-charge line");
        for (const TBillLine &line : bill.Lines)
            if (line.Desk && !line.PatientCharge)
                bill.Classes << QStringLiteral("patient paid ahead at the desk");
        return bill;
    }

    bool CodeTwice(const TBill &bill) const
    {
        QSet<QString> seen;
        for (const TBillLine &line : bill.Lines)
            if (seen.contains(line.Code))
                return true;
            else
                seen.insert(line.Code);
        return false;
    }

    // The line as a payer sends it back: its code (SVC06 when the payer changed it), date and
    // control number, in one of the forms payers use.
    TSvc Form(const TBill &bill, const TBillLine &line)
    {
        TSvc svc;
        svc.Item = line.Item;
        svc.Code = line.Code;
        svc.Charge = line.Charge;
        svc.Date = line.Date;
        svc.Control = CodeTwice(bill) || Chance(55);
        svc.OneCas = Chance(50);
        static const QHash<QString, QString> lower{{QStringLiteral("99213"), QStringLiteral("99212")},
                                                   {QStringLiteral("99214"), QStringLiteral("99213")},
                                                   {QStringLiteral("99212"), QStringLiteral("99211")}};
        if (lower.contains(line.Code) && Chance(25)) {
            svc.Submitted = line.Code;
            svc.Code = lower.value(line.Code);
        }
        return svc;
    }

    TClaim NewClaim(TBill &bill, const QString &status)
    {
        TClaim claim;
        claim.Bill = bill.Number;
        claim.Patient = bill.Patient;
        claim.Status = status;
        claim.Name = Chance(70);
        claim.ClaimDates = !CodeTwice(bill) && Chance(30);
        return claim;
    }

    static void NoteForms(TClaim &claim)
    {
        if (claim.ClaimDates)
            claim.Classes << QStringLiteral("dates at claim level");
        for (const TCas &cas : claim.Cas)
            claim.Classes << QStringLiteral("claim-level %1%2")
                                 .arg(cas.Group,
                                      cas.Reason == u"23" ? QStringLiteral("-23") : QString());
        for (const TSvc &line : claim.Lines) {
            if (!line.Submitted.isEmpty())
                claim.Classes << (line.Control ? QStringLiteral("SVC06 with REF*6R")
                                               : QStringLiteral("SVC06 without REF*6R"));
            if (!line.Control)
                claim.Classes << QStringLiteral("line without REF*6R");
            if (claim.Status != u"22")
                for (const TCas &cas : line.Cas)
                    if (((cas.Group == u"OA" && cas.Reason != u"23") || cas.Group == u"PI"
                         || cas.Group == u"CR")
                        || (cas.Group == u"CO" && cas.Reason == u"253"))
                        claim.Classes << QStringLiteral("adjusted under ") + cas.Group;
        }
    }

    // A line processed: part paid, the rest under CO and the other groups, some to the patient.
    TSvc ProcessedLine(TBill &bill, const TBillLine &line)
    {
        TSvc svc = Form(bill, line);
        svc.Paid = std::max<TCents>(1, Part(line.Charge, 30, 90));
        const TCents rest = line.Charge - svc.Paid;
        TCents patient = Chance(70) ? Part(rest, 0, 80) : 0;
        TCents other = rest - patient;
        if (other > 0 && Chance(35)) {
            static const QList<TCas> kinds{{QStringLiteral("OA"), QStringLiteral("94"), 0},
                                           {QStringLiteral("PI"), QStringLiteral("104"), 0},
                                           {QStringLiteral("CR"), QStringLiteral("45"), 0},
                                           {QStringLiteral("CO"), QStringLiteral("253"), 0}};
            TCas cas = kinds[R(kinds.size())];
            cas.Amount = std::max<TCents>(1, Part(other, 10, 100));
            other -= cas.Amount;
            svc.Cas << cas;
        }
        if (other > 0)
            svc.Cas.prepend({QStringLiteral("CO"), QStringLiteral("45"), other});
        if (patient > 0) {
            const TCents deductible = Chance(40) ? Part(patient, 0, 100) : 0;
            if (deductible > 0)
                svc.Cas << TCas{QStringLiteral("PR"), QStringLiteral("1"), deductible};
            if (patient - deductible > 0)
                svc.Cas << TCas{QStringLiteral("PR"), Chance(50) ? QStringLiteral("2") : QStringLiteral("3"),
                                patient - deductible};
        }
        return svc;
    }

    TClaim Processed(TBill &bill, const QString &payer, const QList<int> &items,
                     const QString &status, bool claimLevel = true)
    {
        TClaim claim = NewClaim(bill, status);
        for (int item : items)
            claim.Lines << ProcessedLine(bill, *bill.Line(item));
        if (Chance(15) && claimLevel)
            ToClaimLevel(claim);
        claim.What = payer + QStringLiteral(" processes (") + status + u')';
        return claim;
    }

    TClaim Denial(TBill &bill, const QString &payer, const QList<int> &items)
    {
        TClaim claim = NewClaim(bill, QStringLiteral("4"));
        const int kind = R(3);
        for (int item : items) {
            const TBillLine &line = *bill.Line(item);
            TSvc svc = Form(bill, line);
            svc.Cas << (kind == 0   ? TCas{QStringLiteral("CO"), QStringLiteral("50"), line.Charge}
                        : kind == 1 ? TCas{QStringLiteral("PR"), QStringLiteral("96"), line.Charge}
                                    : TCas{QStringLiteral("CO"), QStringLiteral("16"), line.Charge});
            claim.Lines << svc;
        }
        claim.What = payer + QStringLiteral(" denies");
        claim.Classes << (kind == 1 ? QStringLiteral("denial to the patient (PR)")
                                   : QStringLiteral("denial written off (CO)"));
        return claim;
    }

    // The payer takes back what its standing claim of the lines said, each amount negated.
    TClaim Reversal(TBill &bill, const QString &payer)
    {
        TClaim claim = NewClaim(bill, QStringLiteral("22"));
        for (auto it = m_standing[payer].cbegin(); it != m_standing[payer].cend(); ++it) {
            TSvc svc = Form(bill, *bill.Line(it.key()));
            svc.Code = it->Code;
            svc.Submitted = it->Submitted;
            svc.Charge = -it->Charge;
            svc.Paid = -it->Paid;
            for (TCas cas : it->Cas) {
                cas.Amount = -cas.Amount;
                svc.Cas << cas;
            }
            claim.Lines << svc;
        }
        claim.What = payer + QStringLiteral(" reverses");
        return claim;
    }

    // The payer takes back one claim it sent: every amount of it negated.
    TClaim ReversalOf(TBill &bill, const QString &payer, const TClaim &paid)
    {
        TClaim claim = NewClaim(bill, QStringLiteral("22"));
        for (const TSvc &line : paid.Lines) {
            TSvc svc = Form(bill, *bill.Line(line.Item));
            svc.Code = line.Code;
            svc.Submitted = line.Submitted;
            svc.Charge = -line.Charge;
            svc.Paid = -line.Paid;
            for (TCas cas : line.Cas) {
                cas.Amount = -cas.Amount;
                svc.Cas << cas;
            }
            claim.Lines << svc;
        }
        for (TCas cas : paid.Cas) {
            cas.Amount = -cas.Amount;
            claim.Cas << cas;
        }
        claim.What = payer + QStringLiteral(" reverses one of its payments");
        return claim;
    }

    // Part of a line's adjustment said of the claim instead: the line's payment (SVC03) grows
    // by it and the claim's payment (CLP04) stays, as the claim's own adjustment takes it
    // off. The group at claim level is any of the five.
    void ToClaimLevel(TClaim &claim)
    {
        for (TSvc &line : claim.Lines) {
            if (line.Cas.isEmpty())
                continue;
            TCas &from = line.Cas[R(line.Cas.size())];
            if (from.Amount <= 0)
                continue;
            static const QList<TCas> kinds{{QStringLiteral("CO"), QStringLiteral("45"), 0},
                                           {QStringLiteral("PI"), QStringLiteral("104"), 0},
                                           {QStringLiteral("CR"), QStringLiteral("45"), 0},
                                           {QStringLiteral("OA"), QStringLiteral("94"), 0},
                                           {QStringLiteral("PR"), QStringLiteral("1"), 0}};
            TCas cas = kinds[R(kinds.size())];
            cas.Amount = std::max<TCents>(1, Part(from.Amount, 10, 100));
            from.Amount -= cas.Amount;
            line.Paid += cas.Amount;
            line.Cas.removeIf([](const TCas &each) { return each.Amount == 0; });
            claim.Cas << cas;
            return;
        }
    }

    // The secondary's answer after the primary: the primary's part under OA-23, and of what
    // the primary left to the patient, part paid, part its own contractual, the rest still
    // the patient's.
    TClaim Secondary(TBill &bill, const QString &primary, const QString &status,
                     bool claimLevel = true)
    {
        TClaim claim = NewClaim(bill, status);
        for (auto it = m_standing[primary].cbegin(); it != m_standing[primary].cend(); ++it) {
            const TBillLine &line = *bill.Line(it.key());
            TSvc svc = Form(bill, line);
            TCents prior = it->Paid;
            TCents patient = 0;
            for (const TCas &cas : it->Cas)
                (cas.Group == u"PR" ? patient : prior) += cas.Amount;
            const TCents open = patient;
            svc.Paid = Part(open, 40, 100);
            const TCents own = Chance(30) ? Part(open - svc.Paid, 0, 100) : 0;
            const TCents left = patient - svc.Paid - own;
            if (prior > 0)
                svc.Cas << TCas{QStringLiteral("OA"), QStringLiteral("23"), prior};
            if (own > 0)
                svc.Cas << TCas{QStringLiteral("CO"), QStringLiteral("45"), own};
            if (left > 0)
                svc.Cas << TCas{QStringLiteral("PR"), QStringLiteral("2"), left};
            claim.Lines << svc;
        }
        // The earlier payer's part said once for the claim: each line's payment (SVC03)
        // holds it, the claim's OA-23 takes it off.
        if (Chance(35) && claimLevel) {
            TCents prior = 0;
            for (TSvc &line : claim.Lines)
                for (qsizetype n = line.Cas.size() - 1; n >= 0; --n)
                    if (line.Cas[n].Group == u"OA" && line.Cas[n].Reason == u"23") {
                        prior += line.Cas[n].Amount;
                        line.Paid += line.Cas.takeAt(n).Amount;
                    }
            if (prior > 0)
                claim.Cas << TCas{QStringLiteral("OA"), QStringLiteral("23"), prior};
        }
        claim.What = bill.Payers.value(1) + QStringLiteral(" pays as secondary (") + status
                     + QStringLiteral("), OA-23 for ") + primary;
        return claim;
    }

    // Claims that move no money: a predetermination (with or without the amount it would
    // pay), a claim that is not the payer's, a status no reader knows.
    TClaim Predetermination(TBill &bill, const QList<int> &items)
    {
        TClaim claim = NewClaim(bill, QStringLiteral("25"));
        const bool priced = Chance(30);
        for (int item : items) {
            const TBillLine &line = *bill.Line(item);
            TSvc svc = Form(bill, line);
            const TCents contract = Part(line.Charge, 0, 40);
            if (contract > 0)
                svc.Cas << TCas{QStringLiteral("CO"), QStringLiteral("45"), contract};
            if (priced)
                svc.Paid = line.Charge - contract;
            else if (line.Charge - contract > 0)
                svc.Cas << TCas{QStringLiteral("OA"), QStringLiteral("101"), line.Charge - contract};
            claim.Lines << svc;
        }
        claim.What = QStringLiteral("predetermination (25)");
        claim.Classes << (priced ? QStringLiteral("predetermination (25) paying")
                                : QStringLiteral("predetermination (25)"));
        return claim;
    }

    TClaim NotOurs(TBill &bill, const QList<int> &items)
    {
        TClaim claim = NewClaim(bill, QStringLiteral("23"));
        for (int item : items) {
            TSvc svc = Form(bill, *bill.Line(item));
            svc.Cas << TCas{QStringLiteral("CO"), QStringLiteral("109"), svc.Charge};
            claim.Lines << svc;
        }
        claim.What = QStringLiteral("not our claim (23)");
        claim.Classes << QStringLiteral("not ours (23)");
        return claim;
    }

    // ---- Where each claim goes: a file, and one of two checks of its payer there ----

    bool Fits(const TClaim &claim, const QString &payer, const TWhere &where) const
    {
        const bool reversal = claim.Status == u"22";
        for (const TEvent &event : m_events)
            if (event.File == where.File && event.Payer == payer && event.Slot == where.Slot
                && event.Claim.Bill == claim.Bill && (event.Claim.Status == u"22") == reversal)
                return false;
        return true;
    }

    TWhere Place(const TClaim &claim, const QString &payer, int fromFile)
    {
        for (int file = fromFile;; ++file) {
            const int first = R(2);
            for (int slot : {first, 1 - first}) {
                const TWhere where{file, slot};
                if (Fits(claim, payer, where)) {
                    PlaceAt(claim, payer, where);
                    return where;
                }
            }
        }
    }

    // Two claims of one bill in one check, in that order: a reversal and the claim it makes
    // room for.
    void PlaceTogether(const TClaim &first, const TClaim &second, const QString &payer,
                       int fromFile)
    {
        for (int file = fromFile;; ++file) {
            const int slot = R(2);
            for (int each : {slot, 1 - slot}) {
                const TWhere where{file, each};
                if (Fits(first, payer, where) && Fits(second, payer, where)) {
                    PlaceAt(first, payer, where);
                    PlaceAt(second, payer, where);
                    return;
                }
            }
        }
    }

    void PlaceAt(TClaim claim, const QString &payer, const TWhere &where)
    {
        NoteForms(claim);
        m_events << TEvent{where.File, payer, where.Slot, claim, int(m_events.size())};
        QStringList classes(claim.Classes.begin(), claim.Classes.end());
        classes.sort();
        m_scenario.BillRef(claim.Bill).Story << QStringLiteral("file %1 check %2/%3: %4 [%5]")
                                                    .arg(where.File)
                                                    .arg(payer)
                                                    .arg(where.Slot)
                                                    .arg(claim.What, classes.join(QStringLiteral("; ")));
    }

    // A processed claim becomes the payer's standing word on its lines; a reversal ends it.
    void Stands(const QString &payer, const TClaim &claim)
    {
        for (const TSvc &line : claim.Lines)
            m_standing[payer][line.Item] = line;
    }

    // ---- The stories ----

    void Tell(TBill &bill)
    {
        m_standing.clear();
        const QString primary = bill.Payers[0];
        const QList<int> items = bill.ClaimedItems();
        int file = R(2);
        if (Chance(12))
            file = Place(Predetermination(bill, items), primary, file).File;
        if (Chance(7)) {
            QStringList others;
            for (const TPayerInfo &payer : Payers())
                if (payer.Code != primary)
                    others << payer.Code;
            Place(NotOurs(bill, items), others[R(others.size())], file);
        }
        if (Chance(5)) {
            TClaim unknown = Processed(bill, primary, items, QStringLiteral("13"));
            unknown.What = QStringLiteral("a status nobody knows (13)");
            unknown.Classes << QStringLiteral("unknown status");
            file = Place(unknown, primary, file).File;
        }
        const bool meaningless = Chance(18);
        const int flow = R(100);
        if (flow < 55 || items.size() < 2)
            PayFlow(bill, file, meaningless);
        else if (flow < 80)
            DenyFlow(bill, file, meaningless);
        else
            SplitFlow(bill, file, meaningless);
    }

    enum class TBad {
        Off,
        Unsigned,
        NoAccount,
        OtherGroup,
        OffWithCorrection,
        EmptyGroup,
        UnknownGroup,
        PayingDenial,
        SecondaryWritesOff,
        OverAdjusted,
        PrimaryOa23
    };

    // A claim no payer could mean: held, nothing of it written. Ends the bill's story.
    void Meaningless(TBill &bill, TBad bad, int file)
    {
        const QString primary = bill.Payers[0];
        switch (bad) {
        case TBad::Off:
        case TBad::OffWithCorrection: {
            TClaim reversal = Reversal(bill, primary);
            TSvc &line = reversal.Lines[R(reversal.Lines.size())];
            // Taking back a little more or less than was paid, never turning into a payment.
            TCents by = Between(1, 500) * (Chance(50) ? 1 : -1);
            if (line.Paid + by > 0)
                by = -by;
            line.Paid += by;
            if (line.Cas.isEmpty())
                line.Cas << TCas{QStringLiteral("CO"), QStringLiteral("45"), 0};
            line.Cas[0].Amount -= by;
            if (line.Cas[0].Amount == 0)
                line.Cas.removeFirst();
            reversal.What += QStringLiteral(" (one line off by %1)").arg(X12Amount(by));
            if (bad == TBad::Off) {
                reversal.Classes << QStringLiteral("meaningless: reversal off by cents");
                Place(reversal, primary, file);
                return;
            }
            reversal.Classes << QStringLiteral("meaningless: reversal off, its correction in the check");
            TClaim correction = Processed(bill, primary, bill.ClaimedItems(), QStringLiteral("1"));
            correction.Classes = reversal.Classes;
            correction.What += QStringLiteral(" (correction)");
            PlaceTogether(correction, reversal, primary, file);
            return;
        }
        case TBad::Unsigned: {
            TClaim reversal = NewClaim(bill, QStringLiteral("22"));
            for (TSvc line : m_standing[primary])
                reversal.Lines << line;
            reversal.What = primary + QStringLiteral(" reverses with its amounts not negated");
            reversal.Classes << QStringLiteral("meaningless: reversal not negated");
            Place(reversal, primary, file);
            return;
        }
        case TBad::NoAccount: {
            TClaim reversal = Reversal(bill, primary);
            QString stranger;
            for (const TPayerInfo &payer : Payers())
                if (payer.Code != primary)
                    stranger = payer.Code;
            reversal.What = stranger + QStringLiteral(" reverses what it never paid");
            reversal.Classes << QStringLiteral("meaningless: reversal by a payer with nothing on file");
            Place(reversal, stranger, file);
            return;
        }
        case TBad::OtherGroup: {
            TClaim reversal = Reversal(bill, primary);
            TSvc &line = reversal.Lines[R(reversal.Lines.size())];
            if (line.Cas.isEmpty())
                line.Cas << TCas{QStringLiteral("OA"), QStringLiteral("94"), -1}
                         << TCas{QStringLiteral("CO"), QStringLiteral("45"), 1};
            else
                line.Cas[0].Group = line.Cas[0].Group == u"CO" ? QStringLiteral("OA")
                                                               : QStringLiteral("CO");
            reversal.What += QStringLiteral(" (a line under another group)");
            reversal.Classes << QStringLiteral("meaningless: reversal under another group");
            Place(reversal, primary, file);
            return;
        }
        case TBad::EmptyGroup:
        case TBad::UnknownGroup: {
            TClaim claim = Processed(bill, primary, bill.ClaimedItems(), QStringLiteral("1"));
            TSvc &line = claim.Lines[R(claim.Lines.size())];
            if (line.Cas.isEmpty()) {
                line.Paid -= 1;
                line.Cas << TCas{QString(), QStringLiteral("45"), 1};
            }
            line.Cas[R(line.Cas.size())].Group =
                bad == TBad::EmptyGroup ? QString() : QStringLiteral("XX");
            claim.What += bad == TBad::EmptyGroup ? QStringLiteral(" (an empty CAS group)")
                                                  : QStringLiteral(" (CAS group XX)");
            claim.Classes << (bad == TBad::EmptyGroup ? QStringLiteral("meaningless: empty CAS group")
                                                     : QStringLiteral("meaningless: unknown CAS group"));
            Place(claim, primary, file);
            return;
        }
        case TBad::PrimaryOa23: {
            // The first payer of the bill says part of a line is an earlier payer's.
            TClaim claim = Processed(bill, primary, bill.ClaimedItems(), QStringLiteral("1"));
            TSvc &line = claim.Lines[R(claim.Lines.size())];
            const TCents prior = std::max<TCents>(1, Part(line.Paid, 20, 60));
            line.Paid -= prior;
            line.Cas << TCas{QStringLiteral("OA"), QStringLiteral("23"), prior};
            claim.What += QStringLiteral(" (OA-23 with no earlier payer)");
            claim.Classes << QStringLiteral("meaningless: OA-23 on a primary");
            Place(claim, primary, file);
            return;
        }
        case TBad::PayingDenial: {
            TClaim claim = Processed(bill, primary, bill.ClaimedItems(), QStringLiteral("4"));
            claim.What = primary + QStringLiteral(" denies and pays");
            claim.Classes << QStringLiteral("meaningless: denial that pays");
            Place(claim, primary, file);
            return;
        }
        case TBad::OverAdjusted: {
            // Another payer processes the lines the primary settled as if nobody had: its
            // write-off, under any group, is past what the lines owe.
            QString other = bill.Payers.value(1);
            for (const TPayerInfo &payer : Payers())
                if (other.isEmpty() && payer.Code != primary)
                    other = payer.Code;
            static const QList<TCas> kinds{{QStringLiteral("CO"), QStringLiteral("45"), 0},
                                           {QStringLiteral("CR"), QStringLiteral("45"), 0},
                                           {QStringLiteral("OA"), QStringLiteral("94"), 0},
                                           {QStringLiteral("PI"), QStringLiteral("104"), 0}};
            const TCas kind = kinds[R(kinds.size())];
            TClaim claim = NewClaim(bill, QStringLiteral("1"));
            for (int item : bill.ClaimedItems()) {
                TSvc svc = Form(bill, *bill.Line(item));
                svc.Paid = std::max<TCents>(1, Part(svc.Charge, 0, 30));
                svc.Cas << TCas{kind.Group, kind.Reason, svc.Charge - svc.Paid};
                claim.Lines << svc;
            }
            claim.What = other + QStringLiteral(" processes it whole, writing off under ") + kind.Group;
            claim.Classes << QStringLiteral("meaningless: another payer writes off what was settled");
            Place(claim, other, file);
            return;
        }
        case TBad::SecondaryWritesOff: {
            TClaim claim = Secondary(bill, primary, QStringLiteral("2"));
            static const QList<TCas> kinds{{QStringLiteral("CO"), QStringLiteral("45"), 0},
                                           {QStringLiteral("CR"), QStringLiteral("45"), 0},
                                           {QStringLiteral("OA"), QStringLiteral("94"), 0},
                                           {QStringLiteral("PI"), QStringLiteral("104"), 0}};
            const TCas kind = kinds[R(kinds.size())];
            for (TSvc &line : claim.Lines)
                for (TCas &cas : line.Cas)
                    if (cas.Group == u"OA" && cas.Reason == u"23") {
                        cas.Group = kind.Group;
                        cas.Reason = kind.Reason;
                    }
            // All the patient's share paid, so the write-off is past what the line owes.
            for (TSvc &line : claim.Lines)
                for (qsizetype n = line.Cas.size() - 1; n >= 0; --n)
                    if (line.Cas[n].Group == u"PR")
                        line.Paid += line.Cas.takeAt(n).Amount;
            claim.What += QStringLiteral(" (the primary's part written off as %1-%2)").arg(kind.Group, kind.Reason);
            claim.Classes << QStringLiteral("meaningless: secondary writes off the primary's part");
            Place(claim, bill.Payers[1], file);
            return;
        }
        }
    }

    TBad AnyBadAfterPayment(const TBill &bill)
    {
        QList<TBad> kinds{TBad::Off, TBad::Unsigned, TBad::NoAccount, TBad::OtherGroup,
                          TBad::OffWithCorrection, TBad::OverAdjusted, TBad::OverAdjusted};
        if (bill.Payers.size() > 1)
            kinds << TBad::SecondaryWritesOff << TBad::SecondaryWritesOff;
        return kinds[R(kinds.size())];
    }

    void PayFlow(TBill &bill, int file, bool meaningless)
    {
        const QString primary = bill.Payers[0];
        const QString secondary = bill.Payers.value(1);
        const QList<int> items = bill.ClaimedItems();
        if (meaningless && Chance(40)) {
            const TBad bad = std::array{TBad::EmptyGroup, TBad::UnknownGroup, TBad::PayingDenial,
                                        TBad::PrimaryOa23}[R(4)];
            Meaningless(bill, bad, file);
            return;
        }
        enum {
            Nothing,
            Twice,
            TwiceReversed,
            SameCheck,
            Later,
            CorrectionFirst,
            Alone,
            ToSecondary,
            SecondaryFirst
        } next = Nothing;
        const int roll = R(100);
        if (roll < 9)
            next = Twice;
        else if (roll < 19)
            next = TwiceReversed;
        else if (roll < 31)
            next = SameCheck;
        else if (roll < 39)
            next = Later;
        else if (roll < 47)
            next = CorrectionFirst;
        else if (roll < 53)
            next = Alone;
        else if (roll < 82 && !secondary.isEmpty())
            next = Chance(30) ? SecondaryFirst : ToSecondary;
        const QString status = next == ToSecondary && Chance(60) ? QStringLiteral("19")
                                                                 : QStringLiteral("1");
        const bool twoWithClaimLevel =
            next != TwiceReversed || TOpenKinds::ReverseOneOfTwoWithClaimAdjustments;
        TClaim first = Processed(bill, primary, items, status, twoWithClaimLevel);
        first.Classes << QStringLiteral("paid");
        if (status == u"19")
            first.Classes << QStringLiteral("forwarded (19)");
        // The secondary as payers send it: processed as secondary (2), or as processed (1)
        // by the payer the bill names second.
        const QString secondaryStatus = Chance(30) ? QStringLiteral("1") : QStringLiteral("2");
        if (next == SecondaryFirst) {
            Stands(primary, first);
            TClaim paid = Secondary(bill, primary, secondaryStatus,
                                    TOpenKinds::SecondaryFirstWithClaimLevelOa23);
            paid.Classes << QStringLiteral("secondary before its primary");
            const TWhere at = Place(paid, secondary, file);
            Place(first, primary, at.File + 1 + R(2));
            return;
        }
        // Now and then the first payment was posted by the version before this one.
        TWhere where;
        const bool another = next == TwiceReversed || next == CorrectionFirst;
        if (!meaningless && Chance(10)
            && (!another || TOpenKinds::ReverseOlderPaymentBesideAnother)) {
            QString also;
            if (Chance(40))
                for (const TPayerInfo &payer : Payers())
                    if (payer.Code != primary)
                        also = payer.Code;
            first.Cas.clear(); // that version's lines, each on its bill line
            m_scenario.OlderRuns << TOlderRun{primary, first, also};
            bill.Classes << (also.isEmpty()
                                 ? QStringLiteral("paid before the upgrade, payer told by its mark")
                                 : QStringLiteral("paid before the upgrade, payer not told"));
            bill.Story << QStringLiteral("before the upgrade: %1").arg(first.What);
            where = TWhere{file - 1, 0};
        } else {
            where = Place(first, primary, file);
        }
        Stands(primary, first);
        if (meaningless) {
            Meaningless(bill, AnyBadAfterPayment(bill), where.File + 1);
            return;
        }
        switch (next) {
        case Nothing:
        case SecondaryFirst:
            break;
        case Twice:
        case TwiceReversed: {
            TClaim again = Chance(50) ? first
                                      : Processed(bill, primary, items, QStringLiteral("1"),
                                                  twoWithClaimLevel);
            again.What = primary + QStringLiteral(" pays it again under another check");
            again.Classes = {QStringLiteral("paid twice")};
            const TWhere at = Place(again, primary, where.File + 1 + R(2));
            if (next == Twice)
                break;
            // The payer takes one of the two payments back.
            const bool firstBack = Chance(50) || !TOpenKinds::ReverseLaterOfTwoPayments;
            TClaim back = ReversalOf(bill, primary, firstBack ? first : again);
            back.Classes << (firstBack ? QStringLiteral("paid twice, the first payment reversed")
                                       : QStringLiteral("paid twice, the second payment reversed"));
            Place(back, primary, at.File + 1);
            break;
        }
        case SameCheck:
        case Later:
        case CorrectionFirst:
        case Alone: {
            TClaim reversal = ReversalOf(bill, primary, first);
            m_standing[primary].clear();
            TClaim correction = Processed(bill, primary, items, QStringLiteral("1"));
            correction.What += QStringLiteral(" (correction)");
            const auto both = [&](const QString &kind) {
                reversal.Classes << kind;
                correction.Classes << kind;
            };
            if (next == SameCheck) {
                const bool reversalFirst = Chance(50);
                both(reversalFirst ? QStringLiteral("reversal and correction in one check")
                                   : QStringLiteral("correction before its reversal in one check"));
                PlaceTogether(reversalFirst ? reversal : correction,
                              reversalFirst ? correction : reversal, primary, where.File + 1);
                Stands(primary, correction);
            } else if (next == Later) {
                both(QStringLiteral("reversal, correction in a later check"));
                const TWhere at = Place(reversal, primary, where.File + 1);
                Place(correction, primary, at.File + 1 + R(2));
                Stands(primary, correction);
            } else if (next == CorrectionFirst) {
                both(QStringLiteral("correction, its reversal in a later check"));
                const TWhere at = Place(correction, primary, where.File + 1);
                Place(reversal, primary, at.File + 1 + R(2));
                Stands(primary, correction);
            } else {
                reversal.Classes << QStringLiteral("reversal alone");
                Place(reversal, primary, where.File + 1);
            }
            break;
        }
        case ToSecondary: {
            TClaim paid = Secondary(bill, primary, secondaryStatus);
            paid.Classes << (status == u"19" ? QStringLiteral("forwarded (19), secondary pays with OA-23")
                                             : QStringLiteral("secondary pays with OA-23"));
            Place(paid, secondary, where.File + 1 + R(2));
            break;
        }
        }
    }

    void DenyFlow(TBill &bill, int file, bool meaningless)
    {
        const QString primary = bill.Payers[0];
        const QList<int> items = bill.ClaimedItems();
        if (meaningless && Chance(40)) {
            Meaningless(bill, TBad::PayingDenial, file);
            return;
        }
        TClaim denial = Denial(bill, primary, items);
        const TWhere where = Place(denial, primary, file);
        Stands(primary, denial);
        if (meaningless) {
            const TBad bad = std::array{TBad::Off, TBad::Unsigned, TBad::NoAccount,
                                        TBad::OffWithCorrection}[R(4)];
            Meaningless(bill, bad, where.File + 1);
            return;
        }
        const int roll = R(100);
        if (roll < 45) {
            TClaim paid = Processed(bill, primary, items, QStringLiteral("1"));
            paid.What += QStringLiteral(" after its denial");
            paid.Classes << QStringLiteral("denied, then paid");
            const TWhere at = Place(paid, primary, where.File + 1 + R(2));
            Stands(primary, paid);
            if (bill.Payers.size() > 1 && Chance(35)) {
                TClaim secondary = Secondary(bill, primary, QStringLiteral("2"));
                secondary.Classes << QStringLiteral("secondary pays with OA-23");
                Place(secondary, bill.Payers[1], at.File + 1);
            }
        } else if (roll < 62) {
            TClaim reversal = Reversal(bill, primary);
            m_standing[primary].clear();
            TClaim paid = Processed(bill, primary, items, QStringLiteral("1"));
            paid.What += QStringLiteral(" (correction of the denial)");
            reversal.Classes << QStringLiteral("denial reversed and paid in one check");
            paid.Classes = reversal.Classes;
            PlaceTogether(reversal, paid, primary, where.File + 1);
        } else if (roll < 72) {
            TClaim reversal = Reversal(bill, primary);
            reversal.Classes << QStringLiteral("denial reversed");
            Place(reversal, primary, where.File + 1);
        }
    }

    void SplitFlow(TBill &bill, int file, bool meaningless)
    {
        const QString primary = bill.Payers[0];
        QList<int> items = bill.ClaimedItems();
        const int cut = Between(1, int(items.size()) - 1);
        TClaim first = Processed(bill, primary, items.mid(0, cut), QStringLiteral("1"));
        TClaim second = Processed(bill, primary, items.mid(cut), QStringLiteral("1"));
        second.What += QStringLiteral(" (the rest of the claim)");
        // Each line answered as a claim of its own, in one check; or the claim's parts in
        // two checks.
        const int kind = R(3);
        const bool sameCheck = kind == 0;
        const bool sameFile = kind == 1;
        first.Classes << (sameCheck  ? QStringLiteral("two claims of one bill in one check")
                          : sameFile ? QStringLiteral("split over two checks of one file")
                                     : QStringLiteral("split over two checks in two files"));
        second.Classes = first.Classes;
        if (meaningless) {
            TSvc &line = second.Lines[0];
            if (line.Cas.isEmpty()) {
                line.Paid -= 1;
                line.Cas << TCas{QStringLiteral("CO"), QStringLiteral("45"), 1};
            }
            line.Cas[0].Group = QString();
            second.What += QStringLiteral(" (an empty CAS group)");
            second.Classes << QStringLiteral("meaningless: empty CAS group");
        }
        if (sameCheck) {
            PlaceTogether(first, second, primary, file);
            return;
        }
        const TWhere where = Place(first, primary, file);
        Place(second, primary, sameFile ? where.File : where.File + 1);
    }

    // ---- The files ----

    void Assemble()
    {
        int files = 0;
        for (const TEvent &event : m_events)
            files = std::max(files, event.File + 1);
        // A bill's claims keep their order within a check; the bills are mixed.
        QHash<qint64, int> billOrder;
        for (const TBill &bill : m_scenario.Bills)
            billOrder.insert(bill.Number, R(1000));
        int trace = 0;
        for (int f = 0; f < files; ++f) {
            TFile file;
            for (const TPayerInfo &payer : Payers())
                for (int slot : {0, 1}) {
                    QList<TEvent> events;
                    for (const TEvent &event : m_events)
                        if (event.File == f && event.Payer == payer.Code && event.Slot == slot)
                            events << event;
                    if (events.isEmpty())
                        continue;
                    std::stable_sort(events.begin(), events.end(), [&](const TEvent &a, const TEvent &b) {
                        return std::pair(billOrder.value(a.Claim.Bill), a.Order)
                               < std::pair(billOrder.value(b.Claim.Bill), b.Order);
                    });
                    TCheck check;
                    check.Payer = payer.Code;
                    check.Trace = QStringLiteral("%1%2").arg(m_scenario.Seed).arg(++trace, 3, 10, QLatin1Char('0'));
                    for (const TEvent &event : events)
                        check.Claims << event.Claim;
                    check.SecondLx = Chance(30);
                    AddProviderAdjustments(check);
                    // Money taken back beyond what the check pays is carried forward.
                    if (check.Total() < 0)
                        check.Plbs << TPlb{QStringLiteral("FB"), check.Trace, check.Total()};
                    NoteTakeBack(check);
                    file.Checks << check;
                }
            const bool twoGroups = file.Checks.size() > 1 && Chance(40);
            for (TCheck &check : file.Checks)
                check.Group = twoGroups ? R(2) : 0;
            if (twoGroups) {
                file.Checks.first().Group = 0;
                file.Checks.last().Group = 1;
            }
            // In the order the file holds them.
            std::stable_sort(file.Checks.begin(), file.Checks.end(),
                             [](const TCheck &a, const TCheck &b) { return a.Group < b.Group; });
            // Two payers' checks of one file under one trace number.
            bool shared = !Chance(20);
            for (qsizetype a = 0; a < file.Checks.size() && !shared; ++a)
                for (qsizetype b = a + 1; b < file.Checks.size() && !shared; ++b)
                        if (file.Checks[a].Payer != file.Checks[b].Payer) {
                            shared = true;
                            file.Checks[b].Trace = file.Checks[a].Trace;
                            file.What = QStringLiteral("two payers' checks share trace %1").arg(file.Checks[a].Trace);
                            for (qsizetype c : {a, b})
                                for (TClaim &claim : file.Checks[c].Claims)
                                    claim.Classes << QStringLiteral("two payers, one trace number");
                        }
            if (!file.Checks.isEmpty())
                m_scenario.Files << file;
        }
    }

    // Money of the check that is no claim's: interest paid with it, a forward balance kept
    // back or paid out, an earlier claim's overpayment taken back, an adjustment kept back.
    void AddProviderAdjustments(TCheck &check)
    {
        if (!Chance(30))
            return;
        const TBill &bill = m_scenario.Bills[R(m_scenario.Bills.size())];
        const QString claim = bill.Patient + u'B' + QString::number(bill.Number);
        switch (R(4)) {
        case 0:
            check.Plbs << TPlb{QStringLiteral("L6"), claim, -Between(1, 3000)};
            break;
        case 1:
            check.Plbs << TPlb{QStringLiteral("FB"), check.Trace, Between(-3000, 3000) | 1};
            break;
        case 2:
            check.Plbs << TPlb{QStringLiteral("WO"), claim, Between(1, 5000)};
            break;
        default:
            check.Plbs << TPlb{QStringLiteral("CS"), QString(), Between(1, 2000)};
            break;
        }
        for (TClaim &each : check.Claims)
            each.Classes << QStringLiteral("provider adjustment ") + check.Plbs.last().Code;
    }

    // A take-back no payer's account answers, sent with other bills' claims.
    static void NoteTakeBack(TCheck &check)
    {
        const auto meaningless = [](const TClaim &claim) {
            return std::any_of(
                claim.Classes.cbegin(), claim.Classes.cend(),
                [](const QString &kind) { return kind.startsWith(QLatin1String("meaningless")); });
        };
        for (const TClaim &bad : check.Claims)
            if (bad.Paid() < 0 && meaningless(bad))
                for (const TClaim &good : check.Claims)
                    if (good.Bill != bad.Bill && !meaningless(good)) {
                        for (TClaim &each : check.Claims)
                            each.Classes
                                << QStringLiteral("take-back matching nothing beside valid claims");
                        return;
                    }
    }

    static void Mark(TFile &file, const QString &kind)
    {
        for (TCheck &check : file.Checks)
            for (TClaim &claim : check.Claims)
                claim.Classes << kind;
    }

    // Files sent again: the same file; the same checks with one claim's status changed; a
    // check of a payer's trace number on file for another amount.
    void SendAgain()
    {
        const int base = int(m_scenario.Files.size());
        if (Chance(25)) {
            const int from = R(base);
            TFile again = m_scenario.Files[from];
            again.What = QStringLiteral("file %1 sent again").arg(from);
            Mark(again, QStringLiteral("file sent again"));
            m_scenario.Files.insert(Between(from + 1, int(m_scenario.Files.size())), again);
        }
        if (Chance(12)) {
            const int from = R(base);
            TFile again = m_scenario.Files[from];
            for (TCheck &check : again.Checks)
                for (TClaim &claim : check.Claims)
                    if (claim.Status == u"1" || claim.Status == u"19") {
                        claim.Status = claim.Status == u"1" ? QStringLiteral("19") : QStringLiteral("1");
                        again.What = QStringLiteral("file %1 sent again, bill %2's status changed")
                                         .arg(from)
                                         .arg(claim.Bill);
                        claim.Classes << QStringLiteral("check sent again, a status changed");
                        m_scenario.Files.insert(Between(from + 1, int(m_scenario.Files.size())), again);
                        return;
                    }
        }
        if (Chance(12)) {
            const int from = R(base);
            const TCheck &old = m_scenario.Files[from].Checks[R(m_scenario.Files[from].Checks.size())];
            TCheck check = old;
            check.Claims = {old.Claims.first()};
            if (check.Claims.first().Lines.isEmpty())
                return;
            TSvc &line = check.Claims.first().Lines.first();
            if (line.Paid > 0 && !line.Cas.isEmpty()) {
                line.Paid -= 1;
                line.Cas.first().Amount += 1;
            }
            check.Plbs.clear();
            if (check.Total() == old.Total() || check.Total() < 0)
                return;
            TFile file;
            file.Checks << check;
            file.What = QStringLiteral("a check of %1 under trace %2, on file for another amount")
                            .arg(check.Payer, check.Trace);
            Mark(file, QStringLiteral("trace number on file for another amount"));
            m_scenario.Files.insert(Between(from + 1, int(m_scenario.Files.size())), file);
        }
    }

    QRandomGenerator m_random;
    TScenario m_scenario;
    QList<TEvent> m_events;
    QMap<QString, QMap<int, TSvc>> m_standing; // per payer, of the bill being told
};

// ---- The model ----

// What one payer's claim said of one of the bill's lines (item 0: of the claim as a whole):
// its money, and its adjustments by "GROUP REASON".
struct TSaid
{
    TCents Paid = 0;
    QMap<QString, TCents> Adjusted;
};

// One adjudication of a payer's that stands: a processed claim or a denial, as it said each
// line, until a reversal answers it.
struct TAdjudication
{
    QString Check;
    QMap<int, TSaid> Lines; // by item; 0 the claim's own amounts
};

using TLineKey = std::tuple<qint64, int, QString>; // bill, item, payer

// A payer's account of a bill line as its adjudications leave it: the money of every one
// that stands, the adjustments of the latest.
struct TAccount
{
    TCents Paid = 0;
    QMap<QString, TCents> Adjusted; // "GROUP REASON"

    TCents Group(const QString &group) const
    {
        TCents sum = 0;
        for (auto it = Adjusted.cbegin(); it != Adjusted.cend(); ++it)
            if (it.key().section(u' ', 0, 0) == group)
                sum += *it;
        return sum;
    }
    // What the payer took off what the line owes: every group but the patient's share, and
    // not the earlier payer's part (OA-23), which is on the line already.
    TCents WrittenOff(const QString &group) const
    {
        return Group(group) - (group == u"OA" ? Adjusted.value(QStringLiteral("OA 23")) : 0);
    }
    TCents WrittenOff() const
    {
        TCents sum = 0;
        for (const char *group : {"CO", "OA", "PI", "CR"})
            sum += WrittenOff(QLatin1String(group));
        return sum;
    }
};

enum class TFate { Posted, PostedBefore, Held, CheckHeld, Listed, NotWritten };

struct TOutcome
{
    QSet<qint64> HeldBills;     // must be listed as held
    QSet<qint64> MayBeHeld;     // may be listed as held or not
    QSet<QString> HeldChecks;   // "payer trace"
    QSet<qint64> PaidTwice;
    QStringList Fates;          // per claim, for the report
};

class TModel
{
public:
    using TStanding = QMap<std::pair<qint64, QString>, QList<TAdjudication>>; // bill, payer

    explicit TModel(const TScenario &scenario) : m_bills(scenario.Bills)
    {
        // What the older runs posted stands for the payer the upgrade can tell; where it
        // cannot, for nobody the ledger can name.
        for (const TOlderRun &run : scenario.OlderRuns)
            m_standing[{run.Claim.Bill, run.AlsoMarked.isEmpty() ? run.Payer : QString()}]
                << TAdjudication{QStringLiteral("an older run"), Said(run.Claim)};
    }

    struct TDeposit
    {
        TCents Payment = 0;
        TCents Applied = 0;
        QSet<QString> Claims; // bill and status posted from it
        QSet<qint64> Bills;
    };

    TOutcome Apply(const TFile &file)
    {
        TOutcome outcome;
        for (const TCheck &check : file.Checks) {
            const QString key = check.Payer + u' ' + check.Trace;
            auto deposit = m_deposits.find(key);
            const bool onFile = deposit != m_deposits.end();
            // The payer's check of that trace number on file for another amount: which of
            // the two it means cannot be known.
            if (onFile && deposit->Payment != check.Total()) {
                outcome.HeldChecks << key;
                for (const TClaim &claim : check.Claims) {
                    outcome.MayBeHeld << claim.Bill;
                    outcome.Fates << Fate(check, claim, QStringLiteral("held with its check"));
                }
                continue;
            }
            // The check is deposited whole, whatever of it posts: what its claims do not
            // apply, a held claim's and the provider adjustments', waits unapplied.
            if (!onFile)
                deposit = m_deposits.insert(key, TDeposit{check.Total(), 0, {}, {}});
            QList<qint64> bills;
            for (const TClaim &claim : check.Claims)
                if (!bills.contains(claim.Bill))
                    bills << claim.Bill;
            for (qint64 bill : bills) {
                QList<const TClaim *> claims;
                for (const TClaim &claim : check.Claims)
                    if (claim.Bill == bill)
                        claims << &claim;
                // A reversal answers what stood before the check; the claim sent with it
                // states the account anew, whichever the payer put first.
                std::stable_sort(claims.begin(), claims.end(), [](const TClaim *a, const TClaim *b) {
                    return (a->Status == u"22") > (b->Status == u"22");
                });
                TStanding trial = m_standing;
                QString held;
                TCents paid = 0;
                QSet<int> twice;
                QSet<int> answered; // lines a processed claim of this check answered
                QList<std::pair<const TClaim *, TFate>> fates;
                for (const TClaim *claim : claims) {
                    const QString signature = QString::number(bill) + u' ' + claim->Status;
                    if (onFile && deposit->Claims.contains(signature)) {
                        fates.append({claim, TFate::PostedBefore});
                        continue;
                    }
                    if (onFile && deposit->Bills.contains(bill)) {
                        fates.append({claim, TFate::NotWritten});
                        continue;
                    }
                    const QString why = Judge(*claim, check.Payer, key, trial, twice, answered);
                    if (why == u"listed") {
                        fates.append({claim, TFate::Listed});
                        continue;
                    }
                    if (!why.isEmpty() && held.isEmpty())
                        held = why;
                    fates.append({claim, TFate::Posted});
                    paid += claim->Paid();
                }
                for (auto &[claim, fate] : fates) {
                    if (fate == TFate::Posted && !held.isEmpty()) {
                        fate = TFate::Held;
                        outcome.HeldBills << bill;
                    } else if (fate == TFate::NotWritten || fate == TFate::Listed) {
                        outcome.MayBeHeld << bill;
                    } else if (fate == TFate::Posted) {
                        deposit->Claims << QString::number(bill) + u' ' + claim->Status;
                        deposit->Bills << bill;
                    }
                    outcome.Fates << Fate(check, *claim, FateWord(fate) + (fate == TFate::Held ? QStringLiteral(" (") + held + u')' : QString()));
                }
                if (held.isEmpty()) {
                    m_standing = trial;
                    deposit->Applied += paid;
                    if (!twice.isEmpty())
                        outcome.PaidTwice << bill;
                }
            }
        }
        return outcome;
    }

    // Every payer's account of every line (item 0: of the bill as a whole).
    QMap<TLineKey, TAccount> Accounts() const { return AccountsOf(m_standing); }

    // What the payers left of a bill line's charge: less every payer's payment and write-off.
    TCents Left(const QMap<TLineKey, TAccount> &accounts, qint64 bill, int item) const
    {
        const TBillLine *line = BillOf(bill)->Line(item);
        TCents left = line ? line->Charge : 0;
        for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
            if (std::get<0>(it.key()) == bill && std::get<1>(it.key()) == item)
                left -= it->Paid + it->WrittenOff();
        return left;
    }
    // What the line owes: what the payers left, less what the patient paid at the desk (a
    // patient who paid ahead of the payers is owed the difference back).
    TCents Balance(qint64 bill, int item) const
    {
        const TBillLine *line = BillOf(bill)->Line(item);
        return Left(Accounts(), bill, item) - (line ? line->Desk : 0);
    }
    // The bills a payer's claim adjusted as a whole: which lines the product puts those
    // amounts on is its own, so they are compared bill by bill.
    const QSet<qint64> &WholeBills() const { return m_whole; }

    const QMap<QString, TDeposit> &Deposits() const { return m_deposits; }
    const QList<TBill> &Bills() const { return m_bills; }

private:
    const TBill *BillOf(qint64 number) const
    {
        for (const TBill &bill : m_bills)
            if (bill.Number == number)
                return &bill;
        return nullptr;
    }

    // A line's adjustments are the latest adjudication's of it. What a claim said of itself
    // as a whole stands beside what another claim of other lines said of itself, until a
    // claim of all its lines says it anew.
    static QMap<TLineKey, TAccount> AccountsOf(const TStanding &standing)
    {
        QMap<TLineKey, TAccount> accounts;
        for (auto it = standing.cbegin(); it != standing.cend(); ++it) {
            const QList<TAdjudication> &adjudications = *it;
            for (qsizetype n = 0; n < adjudications.size(); ++n) {
                const TAdjudication &adjudication = adjudications[n];
                for (auto line = adjudication.Lines.cbegin(); line != adjudication.Lines.cend();
                     ++line) {
                    TAccount &account = accounts[{it.key().first, line.key(), it.key().second}];
                    account.Paid += line->Paid;
                    if (line.key() != 0) {
                        account.Adjusted = line->Adjusted;
                        continue;
                    }
                    bool restated = false;
                    for (qsizetype later = n + 1; later < adjudications.size() && !restated;
                         ++later)
                        restated = adjudications[later].Lines.contains(0)
                                   && Lines(adjudications[later]).contains(Lines(adjudication));
                    if (!restated)
                        for (auto each = line->Adjusted.cbegin(); each != line->Adjusted.cend();
                             ++each)
                            account.Adjusted[each.key()] += *each;
                }
            }
        }
        return accounts;
    }

    static QSet<int> Lines(const TAdjudication &adjudication)
    {
        QSet<int> lines;
        for (auto it = adjudication.Lines.keyBegin(); it != adjudication.Lines.keyEnd(); ++it)
            if (*it)
                lines << *it;
        return lines;
    }

    static QString FateWord(TFate fate)
    {
        switch (fate) {
        case TFate::Posted: return QStringLiteral("posted");
        case TFate::PostedBefore: return QStringLiteral("posted before");
        case TFate::Held: return QStringLiteral("held");
        case TFate::CheckHeld: return QStringLiteral("held with its check");
        case TFate::Listed: return QStringLiteral("no money (listed)");
        case TFate::NotWritten: return QStringLiteral("not written again");
        }
        return {};
    }

    static QString Fate(const TCheck &check, const TClaim &claim, const QString &fate)
    {
        return QStringLiteral("  %1 check %2: bill %3 status %4 -> %5")
            .arg(check.Payer, check.Trace)
            .arg(claim.Bill)
            .arg(claim.Status, fate);
    }

    static QMap<QString, TCents> ByReason(const QList<TCas> &adjustments)
    {
        QMap<QString, TCents> adjusted;
        for (const TCas &cas : adjustments)
            adjusted[cas.Group + u' ' + cas.Reason] += cas.Amount;
        return adjusted;
    }

    // What the claim says of each line, and of itself as a whole (item 0: what its lines pay
    // beyond what it pays, its own adjustments).
    static QMap<int, TSaid> Said(const TClaim &claim)
    {
        QMap<int, TSaid> said;
        TCents lines = 0;
        for (const TSvc &line : claim.Lines) {
            TSaid &each = said[line.Item];
            each.Paid += line.Paid;
            for (const TCas &cas : line.Cas)
                each.Adjusted[cas.Group + u' ' + cas.Reason] += cas.Amount;
            lines += line.Paid;
        }
        if (!claim.Cas.isEmpty())
            said[0] = TSaid{claim.Paid() - lines, ByReason(claim.Cas)};
        return said;
    }

    static QMap<QString, TCents> ByGroup(const QMap<QString, TCents> &byReason, int sign = 1)
    {
        QMap<QString, TCents> groups;
        for (auto it = byReason.cbegin(); it != byReason.cend(); ++it)
            groups[it.key().section(u' ', 0, 0)] += sign * *it;
        groups.removeIf([](const auto &entry) { return entry.value() == 0; });
        return groups;
    }

    // Whether the reversal's lines are exactly the negation of what was said.
    static bool Negates(const QMap<int, TSaid> &reversal, const QMap<int, TSaid> &said)
    {
        // The items something is said of.
        const auto items = [](const QMap<int, TSaid> &lines) {
            QSet<int> items;
            for (auto it = lines.cbegin(); it != lines.cend(); ++it)
                if (it->Paid != 0 || !ByGroup(it->Adjusted).isEmpty())
                    items << it.key();
            return items;
        };
        if (items(reversal) != items(said))
            return false;
        for (auto it = said.cbegin(); it != said.cend(); ++it) {
            const TSaid &back = reversal.value(it.key());
            if (back.Paid != -it->Paid || ByGroup(back.Adjusted, -1) != ByGroup(it->Adjusted))
                return false;
        }
        return true;
    }

    // Why the claim means nothing the ledger can take ("" when it is taken; "listed" when
    // it moves no money), taking it into trial when it is.
    QString Judge(const TClaim &claim, const QString &payer, const QString &check, TStanding &trial,
                  QSet<int> &twice, QSet<int> &answered)
    {
        static const QSet<QString> groups{QStringLiteral("CO"), QStringLiteral("OA"),
                                          QStringLiteral("PI"), QStringLiteral("CR"),
                                          QStringLiteral("PR")};
        static const QSet<QString> processed{QStringLiteral("1"), QStringLiteral("2"),
                                             QStringLiteral("3"), QStringLiteral("19"),
                                             QStringLiteral("20"), QStringLiteral("21")};
        QList<TCas> every = claim.Cas;
        for (const TSvc &line : claim.Lines)
            every += line.Cas;
        for (const TCas &cas : every)
            if (!groups.contains(cas.Group))
                return QStringLiteral("adjustment group '%1' says nothing of whose the amount is")
                    .arg(cas.Group);
        const bool reversal = claim.Status == u"22";
        if (!reversal && claim.Status != u"4" && !processed.contains(claim.Status))
            return QStringLiteral("listed");
        const TBill &bill = *BillOf(claim.Bill);
        for (const TSvc &line : claim.Lines) {
            const TBillLine *billLine = bill.Line(line.Item);
            if (!billLine || billLine->PatientCharge
                || line.Charge != (reversal ? -billLine->Charge : billLine->Charge))
                return QStringLiteral("a line that is not the bill's");
        }
        const auto key = std::pair(claim.Bill, payer);
        const QMap<int, TSaid> said = Said(claim);
        if (!claim.Cas.isEmpty())
            m_whole << claim.Bill;
        if (reversal) {
            // A reversal answers one adjudication of the payer's, or the whole of what it
            // has on the bill; the payer's words for anything else are not known.
            QList<TAdjudication> &standing = trial[key];
            for (qsizetype n = standing.size() - 1; n >= 0; --n)
                if (Negates(said, standing[n].Lines)) {
                    standing.removeAt(n);
                    return {};
                }
            QMap<int, TSaid> whole;
            const QMap<TLineKey, TAccount> accounts = AccountsOf(TStanding{{key, standing}});
            for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
                whole[std::get<1>(it.key())] = TSaid{it->Paid, it->Adjusted};
            if (!standing.isEmpty() && Negates(said, whole)) {
                standing.clear();
                return {};
            }
            if (standing.isEmpty())
                return trial.value({claim.Bill, QString()}).isEmpty()
                           ? QStringLiteral("a reversal of what the payer has nothing of on file")
                           : QStringLiteral(
                               "a reversal of lines posted before they named their payer, "
                               "whose payer the ledger cannot tell");
            return QStringLiteral("a reversal that answers none of the payer's payments");
        }
        if (claim.Paid() < 0)
            return QStringLiteral("a claim that takes money back and is no reversal");
        for (const TSvc &line : claim.Lines)
            if (line.Paid < 0)
                return QStringLiteral("a negative payment that is no reversal");
        for (const TCas &cas : every)
            if (cas.Amount < 0)
                return QStringLiteral("a negative adjustment that is no reversal");
        if (claim.Status == u"4" && claim.Paid() != 0)
            return QStringLiteral("a denial that pays");
        if (claim.Paid() > claim.Charge())
            return QStringLiteral("a claim that pays more than it charges");
        QSet<int> items(said.keyBegin(), said.keyEnd());
        // A claim of every line of the bill speaks for the bill as a whole too.
        const QList<int> claimedItems = bill.ClaimedItems();
        if (items.contains(QSet<int>(claimedItems.cbegin(), claimedItems.cend())))
            items << 0;
        // OA-23 is an earlier payer's part: the claim says it was processed after another,
        // the bill names the payer after another, or another payer's account of the lines
        // is on file. Else nobody's part is known.
        const bool oa23 = std::any_of(every.cbegin(), every.cend(), [](const TCas &cas) {
            return cas.Group == u"OA" && cas.Reason == u"23";
        });
        if (oa23) {
            static const QSet<QString> after{QStringLiteral("2"), QStringLiteral("3"),
                                             QStringLiteral("20"), QStringLiteral("21")};
            bool another = after.contains(claim.Status) || bill.Payers.indexOf(payer) > 0;
            for (auto it = trial.cbegin(); it != trial.cend() && !another; ++it)
                if (it.key().first == claim.Bill && it.key().second != payer)
                    for (const TAdjudication &adjudication : *it)
                        for (int item : items)
                            if (item && adjudication.Lines.contains(item))
                                another = true;
            if (!another)
                return QStringLiteral(
                    "OA-23 names an earlier payer's part where no earlier payer is known");
        }
        // Two claims of one check that answer one line: which the payer means is not known.
        for (int item : items)
            if (item && answered.contains(item))
                return QStringLiteral("two claims of the check answer line %1").arg(item);
        // A line the payer paid and did not take back is paid again: the money is the
        // payer's, so it stands, and the line may be left in credit.
        const QMap<TLineKey, TAccount> before = AccountsOf(trial);
        for (int item : items)
            if (item && before.value({claim.Bill, item, payer}).Paid > 0 && claim.Status != u"4")
                twice << item;
        for (int item : items)
            answered << item;
        TAdjudication adjudication{check, said};
        // A claim of the whole bill restates what the payer said of the bill as a whole.
        if (items.contains(0) && !adjudication.Lines.contains(0)) {
            bool had = false;
            for (const TAdjudication &each : trial[key])
                had = had || each.Lines.contains(0);
            if (had)
                adjudication.Lines[0] = TSaid{};
        }
        trial[key] << adjudication;
        return Bounds(claim, trial, twice, items);
    }

    // A line is never left owing less than nothing (unless paid twice) or more than its
    // charge: a payer that says so says what cannot be. A claim with amounts of its own is
    // held to that as a whole, its lines and the bill as a whole together.
    QString Bounds(const TClaim &claim, const TStanding &trial, const QSet<int> &twice,
                   const QSet<int> &items) const
    {
        const QMap<TLineKey, TAccount> accounts = AccountsOf(trial);
        const TBill &bill = *BillOf(claim.Bill);
        // Where any claim of the bill said amounts of itself as a whole, which lines they
        // are of is not known: the claim's lines are held to it together, with the lines of
        // every claim whose amounts of the bill as a whole stand beside its own (a payer
        // that split one claim in two answers each part's lines with its own amounts).
        bool whole = !claim.Cas.isEmpty();
        QSet<int> together = items;
        for (auto it = trial.cbegin(); it != trial.cend(); ++it)
            if (it.key().first == claim.Bill)
                for (const TAdjudication &adjudication : *it)
                    if (adjudication.Lines.contains(0)) {
                        whole = true;
                        together.unite(Lines(adjudication));
                    }
        if (!whole) {
            for (int item : items) {
                if (!item || twice.contains(item))
                    continue;
                const TCents owed = Left(accounts, claim.Bill, item);
                const TCents charge = bill.Line(item)->Charge;
                if (owed < 0 || owed > charge)
                    return QStringLiteral("line %1 would owe %2 of %3")
                        .arg(item)
                        .arg(X12Amount(owed), X12Amount(charge));
            }
            return {};
        }
        TCents owed = Left(accounts, claim.Bill, 0);
        TCents charge = 0;
        bool anyTwice = false;
        for (int item : together)
            if (item) {
                owed += Left(accounts, claim.Bill, item);
                charge += bill.Line(item)->Charge;
                anyTwice = anyTwice || twice.contains(item);
            }
        if (!anyTwice && (owed < 0 || owed > charge))
            return QStringLiteral("its lines would owe %1 of %2").arg(X12Amount(owed), X12Amount(charge));
        return {};
    }

    QList<TBill> m_bills;
    TStanding m_standing;
    QMap<QString, TDeposit> m_deposits;
    QSet<qint64> m_whole;
};

// ---- The ledger as the product left it ----

struct TLedger
{
    QMap<std::pair<qint64, int>, TCents> ItemBalance;
    // bill, item, payer, what: "paid", "written off <group>", "patient share", "desk", ...
    QMap<std::tuple<qint64, int, QString, QString>, TCents> Sums;
    QMap<qint64, TCents> BillBalance;
    struct TDeposit
    {
        TCents Payment = 0;
        TCents Applied = 0;
        TCents Unapplied = 0;
        int Rows = 0;
    };
    QMap<QString, TDeposit> Deposits;
};

} // namespace

class TstRemitModel : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;

    TRemitOptions Options() const
    {
        TRemitOptions options;
        options.PaymentCode = QStringLiteral("IPAY");
        options.AdjustmentCode = QStringLiteral("WO");
        options.DeductibleCode = QStringLiteral("DD");
        options.EffectiveDate = QDate(2024, 3, 1);
        return options;
    }

    // What a run of the version before lines named their payer left: its lines without
    // payer or deposit, the mark of the claim in the form of that version.
    void WriteOlderRun(const TOlderRun &run, const TBill &bill)
    {
        const QDate date(2024, 2, 28);
        const auto add = [&](int item, const char *code, const char *type, TCents amount,
                             TCents moves, const TCas &cas) {
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", bill.Number}, {"ITEM", item}, {"PATIENT", bill.Patient},
                      {"CLIENT", bill.Patient}, {"CLIENTTYPE", "S"}, {"CODE", code},
                      {"CODE_TYPE", type}, {"AMOUNT", Money(amount)}, {"UNITS", 1},
                      {"EXTENDED", Money(moves)}, {"EMPLOYEE", "DR1"}, {"DATE", date},
                      {"ADJ_GROUP", cas.Group}, {"ADJ_RSN", cas.Reason}});
        };
        for (const TSvc &line : run.Claim.Lines) {
            if (line.Paid)
                add(line.Item, "IPAY", "IP", line.Paid, -line.Paid, {});
            for (const TCas &cas : line.Cas)
                if (cas.Group == u"PR")
                    add(line.Item, "DD", "DD", cas.Amount, 0, cas);
                else
                    add(line.Item, "WO", "WO", cas.Amount, -cas.Amount, cas);
        }
        QStringList payers{run.Payer};
        if (!run.AlsoMarked.isEmpty())
            payers << run.AlsoMarked;
        for (const QString &payer : payers)
            m_fx.Add(*m_fx.Form->BillHistory,
                     {{"INVOICE", bill.Number}, {"DATE", date}, {"METHOD", "R"},
                      {"BILL_CODE", payer}, {"DESC", QStringLiteral("Check OLD%1").arg(bill.Number)},
                      {"NOTES", QStringLiteral("Claim 9%1 (1)").arg(bill.Number)}});
    }

    // False when the practice holds older runs and could not be upgraded.
    bool SetUpPractice(const TScenario &scenario)
    {
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Tran);
        m_fx.Clear(*m_fx.Form->Deposit);
        m_fx.Clear(*m_fx.Form->BillHistory);
        for (const TBill &bill : scenario.Bills) {
            TCents charges = 0, balance = 0;
            for (const TBillLine &line : bill.Lines) {
                charges += line.Charge;
                balance += line.Charge - line.Desk;
            }
            for (const TOlderRun &run : scenario.OlderRuns)
                if (run.Claim.Bill == bill.Number) {
                    WriteOlderRun(run, bill);
                    for (const TSvc &line : run.Claim.Lines) {
                        balance -= line.Paid;
                        for (const TCas &cas : line.Cas)
                            if (cas.Group != u"PR")
                                balance -= cas.Amount;
                    }
                }
            m_fx.Add(*m_fx.Form->Invoice,
                     {{"INVOICE", bill.Number}, {"PATIENT", bill.Patient}, {"CLIENT", bill.Patient},
                      {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"}, {"DATE", bill.Lines.first().Date},
                      {"INS1_CODE", bill.Payers.value(0)}, {"INS2_CODE", bill.Payers.value(1)},
                      {"INS1_BILL", true}, {"INS2_BILL", bill.Payers.size() > 1},
                      {"CHARGES", Money(charges)}, {"BALANCE", Money(balance)}});
            for (const TBillLine &line : bill.Lines) {
                m_fx.Add(*m_fx.Form->Tran,
                         {{"INVOICE", bill.Number}, {"ITEM", line.Item}, {"PATIENT", bill.Patient},
                          {"CLIENT", bill.Patient}, {"CLIENTTYPE", "S"}, {"CODE", line.Code},
                          {"CODE_TYPE", line.PatientCharge ? "PC" : "CH"},
                          {"AMOUNT", Money(line.Charge)}, {"UNITS", 1},
                          {"EXTENDED", Money(line.Charge)}, {"EMPLOYEE", "DR1"},
                          {"DATE", line.Date}});
                if (line.Desk)
                    m_fx.Add(*m_fx.Form->Tran,
                             {{"INVOICE", bill.Number}, {"ITEM", line.Item}, {"PATIENT", bill.Patient},
                              {"CLIENT", bill.Patient}, {"CLIENTTYPE", "S"}, {"CODE", DeskCode},
                              {"CODE_TYPE", "PP"}, {"AMOUNT", Money(line.Desk)}, {"UNITS", 1},
                              {"EXTENDED", Money(-line.Desk)}, {"EMPLOYEE", "DR1"},
                              {"DATE", line.Date}, {"PAYOR_TYPE", "P"}});
            }
        }
        // The practice as the version before lines named their payer left it, upgraded.
        if (scenario.OlderRuns.isEmpty())
            return true;
        m_fx.SetFirm({{"VERSION", 80004}});
        return UpgradeDataVersion(*m_fx.Form);
    }

    static QVariant Money(TCents cents)
    {
        return QVariant::fromValue(TMoney::FromCents(cents).ToDecimal(2));
    }

    TLedger ReadLedger()
    {
        TLedger ledger;
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.Open();
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const qint64 bill = lines.FieldByName(QStringLiteral("INVOICE")).AsInteger();
            const int item = int(lines.FieldByName(QStringLiteral("ITEM")).AsInteger());
            const QString type = lines.FieldByName(QStringLiteral("CODE_TYPE")).AsString().trimmed().toUpper();
            const QString payer = lines.FieldByName(QStringLiteral("PAYOR_CODE")).AsString().trimmed();
            const TCents extended = lines.FieldByName(QStringLiteral("EXTENDED")).AsMoney().Cents();
            const TCents amount = lines.FieldByName(QStringLiteral("AMOUNT")).AsMoney().Cents();
            ledger.ItemBalance[{bill, item}] += extended;
            QString what;
            if (type == u"IP")
                what = QStringLiteral("paid");
            else if (type == u"WO")
                what = QStringLiteral("written off ")
                       + lines.FieldByName(QStringLiteral("ADJ_GROUP")).AsString().trimmed().toUpper();
            else if (type == u"DD")
                what = QStringLiteral("patient share");
            else if (type == u"PP")
                what = QStringLiteral("desk");
            else if (type != u"CH" && type != u"PC")
                what = QStringLiteral("a line of type ") + type;
            if (!what.isEmpty())
                ledger.Sums[{bill, item, type == u"PP" ? QString() : payer, what}] += amount;
        }
        TTable bills;
        CloneTableSettings(bills, *m_fx.Form->Invoice);
        bills.Open();
        for (bills.First(); !bills.Eof(); bills.Next())
            ledger.BillBalance[bills.FieldByName(QStringLiteral("INVOICE")).AsInteger()] =
                bills.FieldByName(QStringLiteral("BALANCE")).AsMoney().Cents();
        TTable deposits;
        CloneTableSettings(deposits, *m_fx.Form->Deposit);
        deposits.Open();
        for (deposits.First(); !deposits.Eof(); deposits.Next()) {
            TLedger::TDeposit &deposit =
                ledger.Deposits[deposits.FieldByName(QStringLiteral("PAYOR")).AsString().trimmed() + u' '
                                + deposits.FieldByName(QStringLiteral("CHECK_NO")).AsString().trimmed()];
            deposit.Payment = deposits.FieldByName(QStringLiteral("PAYMENT")).AsMoney().Cents();
            deposit.Applied = deposits.FieldByName(QStringLiteral("APPLIED")).AsMoney().Cents();
            deposit.Unapplied = deposits.FieldByName(QStringLiteral("UNAPPLIED")).AsMoney().Cents();
            ++deposit.Rows;
        }
        return ledger;
    }

    // Every difference between the ledger and the model, each with the bill it is about (0
    // for a deposit, whose bills the caller finds).
    QList<std::pair<qint64, QString>> Compare(const TModel &model, const TOutcome &outcome,
                                              const TRemitPosting &posting, const TLedger &ledger)
    {
        QList<std::pair<qint64, QString>> differences;
        QMap<std::tuple<qint64, int, QString, QString>, TCents> expected;
        // Where a payer adjusted a bill as a whole, which of its lines hold those amounts is
        // the product's to choose: that bill is compared whole.
        const auto itemOf = [&model](qint64 bill, int item) {
            return model.WholeBills().contains(bill) ? 0 : item;
        };
        for (const TBill &bill : model.Bills()) {
            const bool whole = model.WholeBills().contains(bill.Number);
            TCents billBalance = model.Balance(bill.Number, 0);
            for (const TBillLine &line : bill.Lines) {
                const TCents owed = model.Balance(bill.Number, line.Item);
                billBalance += owed;
                const TCents stored = ledger.ItemBalance.value({bill.Number, line.Item});
                if (line.Desk)
                    expected[{bill.Number, itemOf(bill.Number, line.Item), QString(),
                              QStringLiteral("desk")}] += line.Desk;
                if (whole)
                    continue;
                if (stored != owed)
                    differences.append(
                        {bill.Number, QStringLiteral("bill %1 line %2 owes %3, the model %4")
                                          .arg(bill.Number)
                                          .arg(line.Item)
                                          .arg(X12Amount(stored), X12Amount(owed))});
            }
            for (auto it = ledger.ItemBalance.cbegin(); it != ledger.ItemBalance.cend(); ++it)
                if (it.key().first == bill.Number && !bill.Line(it.key().second) && *it != 0
                    && !whole)
                    differences.append({bill.Number, QStringLiteral("bill %1 item %2, no line of the bill, holds %3")
                                                         .arg(bill.Number)
                                                         .arg(it.key().second)
                                                         .arg(X12Amount(*it))});
            const TCents stored = ledger.BillBalance.value(bill.Number);
            if (stored != billBalance)
                differences.append({bill.Number, QStringLiteral("bill %1's balance is %2, the model %3")
                                                     .arg(bill.Number)
                                                     .arg(X12Amount(stored), X12Amount(billBalance))});
        }
        const QMap<TLineKey, TAccount> accounts = model.Accounts();
        for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
            const auto &[bill, line, payer] = it.key();
            const int item = itemOf(bill, line);
            expected[{bill, item, payer, QStringLiteral("paid")}] += it->Paid;
            for (const char *group : {"CO", "OA", "PI", "CR"})
                expected[{bill, item, payer, QStringLiteral("written off ") + QLatin1String(group)}] +=
                    it->WrittenOff(QLatin1String(group));
            expected[{bill, item, payer, QStringLiteral("patient share")}] += it->Group(QStringLiteral("PR"));
        }
        QMap<std::tuple<qint64, int, QString, QString>, TCents> sums;
        for (auto it = ledger.Sums.cbegin(); it != ledger.Sums.cend(); ++it) {
            const auto &[bill, item, payer, what] = it.key();
            sums[{bill, itemOf(bill, item), payer, what}] += *it;
        }
        auto keys = expected.keys() + sums.keys();
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const auto &key : keys) {
            const TCents want = expected.value(key);
            const TCents have = sums.value(key);
            if (want != have)
                differences.append({std::get<0>(key), QStringLiteral("bill %1 line %2 %3 %4: %5, the model %6")
                                                          .arg(std::get<0>(key))
                                                          .arg(std::get<1>(key))
                                                          .arg(std::get<2>(key), std::get<3>(key),
                                                               X12Amount(have), X12Amount(want))});
        }
        // The deposits.
        for (auto it = model.Deposits().cbegin(); it != model.Deposits().cend(); ++it) {
            const auto stored = ledger.Deposits.constFind(it.key());
            const bool present = stored != ledger.Deposits.cend();
            // A check that moves no money may or may not stand as a deposit of nothing.
            if (it->Payment == 0 && it->Applied == 0 && !present)
                continue;
            QString fault;
            if (!present)
                fault = QStringLiteral("no deposit");
            else if (stored->Rows != 1)
                fault = QStringLiteral("%1 deposits").arg(stored->Rows);
            else if (stored->Payment != it->Payment || stored->Applied != it->Applied
                     || stored->Unapplied != it->Payment - it->Applied)
                fault = QStringLiteral("payment %1 applied %2 unapplied %3, the model %4 %5 %6")
                            .arg(X12Amount(stored->Payment), X12Amount(stored->Applied), X12Amount(stored->Unapplied),
                                 X12Amount(it->Payment), X12Amount(it->Applied), X12Amount(it->Payment - it->Applied));
            if (!fault.isEmpty())
                differences.append({0, QStringLiteral("deposit %1: %2").arg(it.key(), fault)});
        }
        for (auto it = ledger.Deposits.cbegin(); it != ledger.Deposits.cend(); ++it)
            if (!model.Deposits().contains(it.key()))
                differences.append({0, QStringLiteral("deposit %1 the model has none of").arg(it.key())});
        // What was held.
        static const QRegularExpression claimHeld(QStringLiteral(", bill (\\d+),"));
        static const QRegularExpression checkHeld(QStringLiteral("^Check (\\S+) of (\\S+) "));
        QSet<qint64> heldBills;
        QSet<QString> heldChecks;
        for (const QString &line : posting.Held()) {
            const QRegularExpressionMatch check = checkHeld.match(line);
            const QRegularExpressionMatch claim = claimHeld.match(line);
            if (check.hasMatch())
                heldChecks << check.captured(2) + u' ' + check.captured(1);
            else if (claim.hasMatch())
                heldBills << claim.captured(1).toLongLong();
            else
                differences.append({0, QStringLiteral("held, naming no bill: ") + line});
        }
        for (qint64 bill : outcome.HeldBills)
            if (!heldBills.contains(bill))
                differences.append({bill, QStringLiteral("bill %1's claim is not held").arg(bill)});
        for (qint64 bill : heldBills)
            if (!outcome.HeldBills.contains(bill) && !outcome.MayBeHeld.contains(bill))
                differences.append({bill, QStringLiteral("bill %1's claim is held, the model posts it").arg(bill)});
        for (const QString &check : outcome.HeldChecks)
            if (!heldChecks.contains(check))
                differences.append({0, QStringLiteral("check %1 is not held").arg(check)});
        for (const QString &check : heldChecks)
            if (!outcome.HeldChecks.contains(check))
                differences.append({0, QStringLiteral("check %1 is held, the model posts it").arg(check)});
        QSet<qint64> paidTwice;
        for (const QString &line : posting.PaidTwice()) {
            const QRegularExpressionMatch claim = claimHeld.match(line);
            if (claim.hasMatch())
                paidTwice << claim.captured(1).toLongLong();
        }
        for (qint64 bill : outcome.PaidTwice)
            if (!paidTwice.contains(bill))
                differences.append({bill, QStringLiteral("bill %1 is paid twice and not listed so").arg(bill)});
        return differences;
    }

    static QString Describe(const TScenario &scenario, int upTo)
    {
        QString text = QStringLiteral("seed %1 (QUIL_REMITMODEL_SEED=%1 runs it alone)\n").arg(scenario.Seed);
        for (const TBill &bill : scenario.Bills) {
            text += QStringLiteral("bill %1 of %2, payers %3\n").arg(bill.Number).arg(bill.Patient, bill.Payers.join(u','));
            for (const TBillLine &line : bill.Lines)
                text += QStringLiteral("  item %1 %2 %3 %4%5%6\n")
                            .arg(line.Item)
                            .arg(line.Code, line.PatientCharge ? QStringLiteral("(patient charge)") : QStringLiteral("(claimed)"),
                                 X12Amount(line.Charge), line.Desk ? QStringLiteral(" desk paid ") + X12Amount(line.Desk) : QString(),
                                 u' ' + line.Date.toString(Qt::ISODate));
            for (const QString &step : bill.Story)
                text += QStringLiteral("  ") + step + u'\n';
            QStringList classes(bill.Classes.begin(), bill.Classes.end());
            classes.sort();
            text += QStringLiteral("  classes: ") + classes.join(QStringLiteral("; ")) + u'\n';
        }
        for (int f = 0; f <= upTo && f < scenario.Files.size(); ++f) {
            text += QStringLiteral("file %1 %2\n").arg(f).arg(scenario.Files[f].What);
            text += Render(scenario.Files[f]).replace(u'~', QStringLiteral("~\n"));
        }
        return text;
    }

    struct TFailure
    {
        quint32 Seed = 0;
        QSet<QString> Classes;
        QString Report;
    };

    // Posts the scenario's files one by one and compares after each; empty when every file
    // posted as the model says.
    std::optional<TFailure> Run(const TScenario &scenario)
    {
        const bool upgraded = SetUpPractice(scenario);
        TModel model(scenario);
        for (int f = 0; f < scenario.Files.size(); ++f) {
            const TFile &file = scenario.Files[f];
            const QString text = Render(file);
            TRemitPosting posting(Options());
            QString thrown;
            TRemitPosting::TResult result = TRemitPosting::TResult::Unbalanced;
            try {
                result = posting.Post835(text);
            } catch (const std::exception &error) {
                thrown = QString::fromLocal8Bit(error.what());
            }
            const TOutcome outcome = model.Apply(file);
            auto differences = Compare(model, outcome, posting, ReadLedger());
            if (!thrown.isEmpty())
                differences.prepend({0, QStringLiteral("the run threw: ") + thrown});
            if (!upgraded)
                differences.prepend({0, QStringLiteral("the practice's upgrade failed")});
            if (result == TRemitPosting::TResult::Refused || result == TRemitPosting::TResult::Unbalanced
                || result == TRemitPosting::TResult::Unreadable)
                differences.prepend({0, QStringLiteral("the run ended %1: %2").arg(int(result)).arg(posting.Refusal())});
            if (differences.isEmpty())
                continue;
            TFailure failure;
            failure.Seed = scenario.Seed;
            QStringList lines;
            QSet<qint64> bills;
            for (const auto &[bill, what] : differences) {
                lines << what;
                if (bill)
                    bills << bill;
            }
            // A fault of a deposit or of the run is the fault of every bill the file pays.
            if (bills.isEmpty())
                for (const TCheck &check : file.Checks)
                    for (const TClaim &claim : check.Claims)
                        bills << claim.Bill;
            // What the failing bills are, and what their claims of the file were.
            for (qint64 bill : bills)
                if (const TBill *found = scenario.Bill(bill))
                    failure.Classes.unite(found->Classes);
            for (const TCheck &check : file.Checks)
                for (const TClaim &claim : check.Claims)
                    if (bills.contains(claim.Bill))
                        failure.Classes.unite(claim.Classes);
            failure.Report = Describe(scenario, f) + QStringLiteral("\nthe model, file %1:\n").arg(f)
                             + outcome.Fates.join(u'\n') + QStringLiteral("\nthe run's log:\n")
                             + posting.LogText().remove(u'\r') + QStringLiteral("\ndifferences after file %1:\n  ").arg(f)
                             + lines.join(QStringLiteral("\n  ")) + u'\n';
            return failure;
        }
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        if (!StartRemitPractice(m_fx))
            QSKIP("no practice engine for this run");
        RegisterClaimForms();
        for (const QString &code : Patients)
            AddRemitPatient(m_fx, code);
        for (const QString &code : ClaimCodes + QStringList{QStringLiteral("99211")})
            m_fx.AddCode(code, "CH");
        m_fx.AddCode(PatientChargeCode, "PC");
        m_fx.AddCode(DeskCode, "PP");
        AddRemitCodes(m_fx);
        for (const TPayerInfo &payer : Payers())
            AddInsurer(m_fx, payer.Code, payer.Name, payer.Id);
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void init() { m_fx.SecurityOff(); }

    // Scenarios of bills, payers and the payers' answers, each posted file by file through
    // the remittance run and compared with the model after every file.
    void generatedScenariosPostAsTheModelSays()
    {
        TMessageRecorder messages;
        const bool postgres = m_fx.Practice->Engine().IsPostgres();
        QList<quint32> seeds;
        bool alone = false;
        const quint32 only = qEnvironmentVariable("QUIL_REMITMODEL_SEED").toUInt(&alone);
        if (alone) {
            seeds << only;
        } else {
            const int count = qEnvironmentVariableIsSet("QUIL_REMITMODEL_COUNT")
                                  ? qEnvironmentVariable("QUIL_REMITMODEL_COUNT").toInt()
                                  : (postgres ? 60 : 300);
            for (int n = 1; n <= count; ++n)
                seeds << quint32(n * 7919);
        }
        QList<TFailure> failures;
        QMap<QString, int> scenariosOf; // class -> scenarios having it
        int files = 0;
        QElapsedTimer clock;
        clock.start();
        for (quint32 seed : seeds) {
            const TScenario scenario = TGenerator(seed).Make();
            files += int(scenario.Files.size());
            QSet<QString> classes;
            for (const TBill &bill : scenario.Bills)
                classes.unite(bill.Classes);
            for (const TFile &file : scenario.Files)
                for (const TCheck &check : file.Checks)
                    for (const TClaim &claim : check.Claims)
                        classes.unite(claim.Classes);
            for (const QString &kind : classes)
                ++scenariosOf[kind];
            if (std::optional<TFailure> failure = Run(scenario))
                failures << *failure;
        }
        qInfo("%d scenarios, %d files in %lld ms", int(seeds.size()), files, clock.elapsed());
        if (failures.isEmpty()) {
            QCOMPARE(messages.Count(), 0);
            return;
        }
        // The first few in full; QUIL_REMITMODEL_REPORTS sets how many.
        const int reports = qEnvironmentVariableIsSet("QUIL_REMITMODEL_REPORTS")
                                ? qEnvironmentVariable("QUIL_REMITMODEL_REPORTS").toInt()
                                : 3;
        for (int n = 0; n < failures.size() && n < reports; ++n)
            qInfo().noquote() << failures[n].Report;
        for (const TFailure &failure : failures) {
            QStringList classes(failure.Classes.begin(), failure.Classes.end());
            classes.sort();
            qInfo().noquote() << QStringLiteral("seed %1 fails: %2").arg(failure.Seed).arg(classes.join(QStringLiteral("; ")));
        }
        QMap<QString, int> failing;
        for (const TFailure &failure : failures)
            for (const QString &kind : failure.Classes)
                ++failing[kind];
        QStringList summary;
        for (auto it = scenariosOf.cbegin(); it != scenariosOf.cend(); ++it)
            summary << QStringLiteral("  %1 of %2 scenarios fail with %3").arg(failing.value(it.key())).arg(*it).arg(it.key());
        QStringList seedsFailing;
        for (const TFailure &failure : failures)
            seedsFailing << QString::number(failure.Seed);
        QFAIL(qPrintable(QStringLiteral("%1 of %2 scenarios differ from the model (seeds %3)\n")
                             .arg(failures.size())
                             .arg(seeds.size())
                             .arg(seedsFailing.join(u' '))
                         + summary.join(u'\n')));
    }
};

QTEST_MAIN(TstRemitModel)
#include "tst_remitmodel.moc"
