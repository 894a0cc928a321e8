#include "../data/childpractice.h"
#include "remitpractice.h"

#include "billing/applypaymentsform.h"
#include "billing/billingforms.h"
#include "billing/billposting.h"
#include "billing/depositform.h"

#include "claims/ansi835parser.h"
#include "claims/claimsforms.h"
#include "claims/logform.h"
#include "claims/remitform.h"
#include "claims/remitposting.h"
#include "claims/remitreconciliation.h"
#include "data/engine/database.h"
#include "data/engine/sqldriver.h"
#include "data/fileform.h"
#include "data/datasetrules.h"
#include "data/ledgerlinetypes.h"
#include "data/versionupgrade.h"
#include "shell/maincommands.h"
#include "framework/converterror.h"
#include "framework/datagrid.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "framework/moneytext.h"
#include "framework/textroutines.h"

#include <QPointer>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTemporaryDir>

#include <iostream>

namespace {

// An 835 interchange around the claim segments (segments end with "~"), paying total.
QString Interchange(const QString &claims, const QString &payer = QStringLiteral("99999"),
                    const QString &total = QStringLiteral("300.00"))
{
    const QString isa = QStringLiteral(
        "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
        "*240301*1200*^*00501*000000001*0*P*:~");
    return isa
           + QStringLiteral("GS*HP*SENDER*RECEIVER*20240301*1200*1*X*005010X221A1~ST*835*0001~"
                            "BPR*I*")
           + total + QStringLiteral("*C*CHK************20240301~TRN*1*CHK3*1") + payer
           + QStringLiteral("~DTM*405*20240301~N1*PR*AETNA~N3*1 MAIN ST~N1*PE*CLINIC*XX*123~")
           + claims
           // ST to SE: the seven segments before the claims, the claims' and the SE.
           + QStringLiteral("SE*%1*0001~GE*1*1~IEA*1*000000001~").arg(7 + claims.count(u'~') + 1);
}

// The codes and date the window's tests choose, for runs without the window.
TRemitOptions PostingOptions()
{
    TRemitOptions options;
    options.PaymentCode = QStringLiteral("IPAY");
    options.AdjustmentCode = QStringLiteral("WO");
    options.EffectiveDate = QDate(2024, 3, 1);
    return options;
}

// The claims of the check of 300.00: two claims under LX 1, one under LX 2, a PLB. The
// third claim's co-insurance is adjusted on the claim: its line is paid whole, the claim less.
const char *const CheckClaims =
    "LX*1~CLP*SMITHB10025*1*300*180.00**MC*CTRL1~NM1*QC*1*SMITH*JOHN~"
    "SVC*HC:99213*100*60.00**1~DTM*472*20240215~CAS*CO*45*40.00~REF*6R*10025001~"
    "SVC*HC:85025*200*120.00**1~DTM*472*20240215~CAS*CO*45*50.00~CAS*PR*1*30.00~"
    "REF*6R*10025002~"
    "CLP*JONESB10026*1*140*90.00**MC*CTRL2~NM1*QC*1*JONES*MARY~"
    "SVC*HC:99212*80*50.00**1~DTM*472*20240215~CAS*CO*45*30.00~REF*6R*10026001~"
    "SVC*HC:81002*60*40.00**1~DTM*472*20240215~CAS*CO*45*20.00~REF*6R*10026002~"
    "LX*2~CLP*DOEB10027*1*80*50.00**MC*CTRL3~CAS*PR*2*30.00~NM1*QC*1*DOE*JANE~"
    "SVC*HC:99211*80*80.00**1~DTM*472*20240215~"
    "PLB*123*20241231*WO:JONESB10026*20.00~";

// One check's transaction set, numbered number, whose segments balance as a payer's must:
// the claims' payments add up to the check's total (BPR02) and SE counts the set's segments.
QString CheckSet(const QString &trace, const char *total, const QString &claims,
                 int number = 1, const QString &payer = QStringLiteral("99999"))
{
    const QString control = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
    const QString set = QStringLiteral("ST*835*%3~BPR*I*%1*C*CHK************20240301~"
                                       "TRN*1*%2*1%4~DTM*405*20240301~N1*PR*AETNA~"
                                       "N1*PE*CLINIC*XX*123~")
                            .arg(QLatin1String(total), trace, control, payer)
                        + claims;
    return set + QStringLiteral("SE*%1*%2~").arg(set.count(u'~') + 1).arg(control);
}

// An interchange of the sets given, in one functional group.
QString Checks(const QStringList &sets)
{
    return QStringLiteral("ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
                          "*240301*1200*^*00501*000000001*0*P*:~"
                          "GS*HP*SENDER*RECEIVER*20240301*1200*1*X*005010X221A1~")
           + sets.join(QString()) + QStringLiteral("GE*%1*1~IEA*1*000000001~").arg(sets.size());
}

QString Check(const QString &trace, const char *total, const QString &claims)
{
    return Checks({CheckSet(trace, total, claims)});
}

// Claims that balance line by line: SMITH's bill 10025 paid 180.00 (a PR line), JONES's 10026
// 90.00, DOE's 10027 50.00.
const char *const ClaimSmith =
    "CLP*SMITHB10025*1*300*180.00**MC*CTRL1~NM1*QC*1*SMITH*JOHN~"
    "SVC*HC:99213*100*60.00**1~DTM*472*20240215~CAS*CO*45*40.00~REF*6R*10025001~"
    "SVC*HC:85025*200*120.00**1~DTM*472*20240215~CAS*CO*45*50.00~CAS*PR*1*30.00~"
    "REF*6R*10025002~";
const char *const ClaimJones =
    "CLP*JONESB10026*1*140*90.00**MC*CTRL2~NM1*QC*1*JONES*MARY~"
    "SVC*HC:99212*80*50.00**1~DTM*472*20240215~CAS*CO*45*30.00~REF*6R*10026001~"
    "SVC*HC:81002*60*40.00**1~DTM*472*20240215~CAS*CO*45*20.00~REF*6R*10026002~";
const char *const ClaimDoe = "CLP*DOEB10027*1*80*50.00**MC*CTRL3~NM1*QC*1*DOE*JANE~"
                             "SVC*HC:99211*80*50.00**1~DTM*472*20240215~CAS*PR*2*30.00~";
// JONES's payment taken back whole, and paid again as 100.00; the three share CTRL2.
const char *const ReversalJones = "CLP*JONESB10026*22*-140*-90.00**MC*CTRL2~CAS*CO*45*-50.00~";
const char *const CorrectionJones = "CLP*JONESB10026*1*140*100.00**MC*CTRL2~CAS*CO*45*40.00~";

// The notes of the fixture's payment lines, which no run wrote.
const QString OnFile = QStringLiteral("on file before the run");

// "LX*1~" and the claims.
QString LX(std::initializer_list<const char *> claims)
{
    QString text = QStringLiteral("LX*1~");
    for (const char *claim : claims)
        text += QLatin1String(claim);
    return text;
}

// The bills of the check two workstations post at once: one line each, paid 60.00.
constexpr int StationBills = 40;

QString StationClaims()
{
    QString claims = QStringLiteral("LX*1~");
    const char *const patients[] = {"SMITH", "JONES", "DOE"};
    for (int n = 0; n < StationBills; ++n) {
        const int bill = 20001 + n;
        claims += QStringLiteral("CLP*%1B%2*1*100*60.00**MC*C%2~SVC*HC:99213*100*60.00**1~"
                                 "DTM*472*20240215~CAS*CO*45*40.00~REF*6R*%3~")
                      .arg(QLatin1String(patients[n % 3]), QString::number(bill),
                           QString::number(bill * 1000 + 1));
    }
    return claims;
}

// The other workstation: opens the practice, says READY, waits for a line on its input, then
// posts the 835 file QUIL_CHILD_FILE through the posting rules and says "RESULT" and what
// Post835 returned.
int RunChild()
{
    try {
        TChildPractice practice(QStringLiteral("ANN"));
        if (!practice.Form)
            return 3;
        TMessageRecorder messages;
        // A workstation given a file of its own ("QUIL_CHILD_FILE_WS3") posts that one.
        const QString station =
            QStringLiteral("QUIL_CHILD_FILE_") + qEnvironmentVariable("QUIL_CHILD_HOLDER").section(u' ', -1);
        QFile file(qEnvironmentVariable(station.toLatin1().constData(),
                                        qEnvironmentVariable("QUIL_CHILD_FILE")));
        if (!file.open(QIODevice::ReadOnly))
            return 4;
        const QString text = QString::fromLatin1(file.readAll());
        TRemitOptions options;
        options.PaymentCode = QStringLiteral("IPAY");
        options.AdjustmentCode = QStringLiteral("WO");
        options.DeductibleCode = QStringLiteral("DD");
        options.EffectiveDate = QDate(2024, 3, 1);
        std::cout << "READY" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        TRemitPosting posting(options);
        const TRemitPosting::TResult result = posting.Post835(text);
        std::cout << "RESULT " << int(result) << ' ' << posting.Refusal().toStdString();
        for (const QString &held : posting.Held())
            std::cout << " HELD " << held.toStdString();
        std::cout << std::endl;
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

// kind bill item provider code amount group reason
QStringList Describe(const QList<TANSI835Parser::TTransaction> &postings)
{
    QStringList lines;
    for (const auto &p : postings)
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                     .arg(p.Kind)
                     .arg(p.BillNumber)
                     .arg(p.ItemNumber)
                     .arg(p.Provider, p.BillingCode, p.Amount.ToString(), p.AdjGroup,
                          p.AdjReason)
                     .trimmed();
    return lines;
}

} // namespace

// Remittance files posted to the bills: the 835 parser's postings, and the "Post Online
// Remittance" window's runs through transaction entry.
class TstRemittance : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;
    QTemporaryDir m_dir;
    TRemitForm *m_window = nullptr;

    void AddBill(qint64 number, const QString &patient)
    {
        m_fx.Add(*m_fx.Form->Invoice,
                 {{"INVOICE", number}, {"PATIENT", patient}, {"CLIENT", patient},
                  {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"}, {"DATE", QDate(2024, 2, 15)},
                  {"INS1_CODE", "AETNA"}, {"INS2_CODE", "MEDI"}, {"INS3_CODE", "THIRD"}});
    }

    void AddLine(qint64 bill, int item, const QString &patient, const QString &code,
                 const char *amount, const QDate &date = QDate(2024, 2, 15))
    {
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", bill}, {"ITEM", item}, {"PATIENT", patient}, {"CLIENT", patient},
                  {"CLIENTTYPE", "S"}, {"CODE", code}, {"CODE_TYPE", "CH"},
                  {"AMOUNT", Money(amount)}, {"UNITS", 1}, {"EXTENDED", Money(amount)},
                  {"EMPLOYEE", "DR1"}, {"DATE", date}});
    }

    // Bills with charges whose stored totals are the sums of their lines.
    void AddBills()
    {
        AddBill(10025, "SMITH");
        AddLine(10025, 1, "SMITH", "99213", "100");
        AddLine(10025, 2, "SMITH", "85025", "200");
        // A service given without charge: the bill's charges are what its claim charges.
        AddLine(10025, 5, "SMITH", "99215", "0");
        AddBill(10026, "JONES");
        AddLine(10026, 1, "JONES", "99212", "80");
        AddLine(10026, 2, "JONES", "81002", "60");
        AddBill(10027, "DOE");
        AddLine(10027, 1, "DOE", "99211", "80");
        AddBill(10028, "SMITH");
        AddLine(10028, 1, "SMITH", "99213", "100", QDate(2007, 12, 31));
        // A later station's bill: its line reference needs more than 32 bits.
        AddBill(10000025, "DOE");
        AddLine(10000025, 1, "DOE", "99213", "100", QDate(2024, 2, 20));
        // A second bill of SMITH's the same day, with the same code.
        AddBill(10040, "SMITH");
        AddLine(10040, 1, "SMITH", "99213", "100");
        // One code twice.
        AddBill(10041, "JONES");
        AddLine(10041, 1, "JONES", "99212", "80");
        AddLine(10041, 2, "JONES", "99212", "50");
        // A bill another payer settled.
        AddBill(10042, "DOE");
        AddLine(10042, 1, "DOE", "99211", "80");
        AddPaymentOnFile(10042, 1, "DOE", "MEDI", "80");
        // A bill insured by other payers alone.
        AddBill(10043, "DOE");
        AddLine(10043, 1, "DOE", "99213", "60");
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10042},
                       {{"INS1_CODE", "MEDI"}, {"INS2_CODE", ""}, {"INS3_CODE", ""}});
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10043},
                       {{"INS1_CODE", "MEDI"}, {"INS2_CODE", "THIRD"}, {"INS3_CODE", ""},
                        {"INS1_BILL", true}});
        for (qint64 bill : {10025, 10026, 10027, 10028, 10000025, 10040, 10041, 10042, 10043}) {
            const TMoney charges = LinesTotal(bill);
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {bill},
                           {{"CHARGES", QVariant::fromValue(charges.ToDecimal(2))},
                            {"BALANCE", QVariant::fromValue(charges.ToDecimal(2))}});
        }
    }

    // A payment of payer on file before the run, on the bill's item.
    void AddPaymentOnFile(qint64 bill, int item, const QString &patient, const char *payer,
                          const char *amount)
    {
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", bill}, {"ITEM", item}, {"PATIENT", patient}, {"CLIENT", patient},
                  {"CLIENTTYPE", "S"}, {"CODE", "IPAY"}, {"CODE_TYPE", "IP"},
                  {"AMOUNT", Money(amount)}, {"UNITS", 1},
                  {"EXTENDED", QVariant::fromValue((-*TMoney::Parse(QLatin1String(amount)))
                                                       .ToDecimal(2))},
                  {"EMPLOYEE", "DR1"}, {"DATE", QDate(2024, 2, 28)}, {"PAYOR_CODE", payer},
                  {"NOTES", OnFile}});
    }

    TMoney LinesTotal(qint64 bill) { return m_fx.LinesTotal(bill); }

    // The bills StationClaims pays: one charge of 100.00 each.
    void AddStationBills()
    {
        const char *const patients[] = {"SMITH", "JONES", "DOE"};
        for (int n = 0; n < StationBills; ++n) {
            const qint64 bill = 20001 + n;
            AddBill(bill, QLatin1String(patients[n % 3]));
            AddLine(bill, 1, QLatin1String(patients[n % 3]), "99213", "100");
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {bill},
                           {{"CHARGES", Money("100")}, {"BALANCE", Money("100")}});
        }
    }

    // Each claim's adjustment, line payment and claim rest, once, on every station bill.
    void CheckStationLines()
    {
        QMap<QString, QStringList> linesPerBill;
        for (const QVariantMap &line : Posted())
            linesPerBill[line.value("INVOICE").toString()]
                << line.value("CODE").toString() + u' ' + line.value("AMOUNT").toString();
        QCOMPARE(linesPerBill.size(), StationBills);
        for (auto it = linesPerBill.begin(); it != linesPerBill.end(); ++it) {
            it->sort();
            QVERIFY2(*it == QStringList({"IPAY 60.00", "WO 40.00"}),
                     qPrintable(it.key() + u' ' + it->join(u',')));
        }
    }

    QList<QVariantMap> Rows(TTable &shared, const QString &tag = {})
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(tag);
        cursor.Open();
        QList<QVariantMap> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            QVariantMap row;
            for (int i = 0; i < cursor.FieldCount(); ++i) {
                const QVariant value = cursor.Fields(i).Value();
                row.insert(cursor.FieldDefs()[i].Name.toUpper(),
                           value.typeId() == QMetaType::QDate
                               ? value.toDate().toString(Qt::ISODate)
                               : cursor.Fields(i).AsString());
            }
            rows << row;
        }
        return rows;
    }

    // The lines posted by a run: those not written by the fixture.
    QList<QVariantMap> Posted()
    {
        QList<QVariantMap> rows;
        for (const QVariantMap &row : Rows(*m_fx.Form->Tran))
            if (row.value("CODE_TYPE").toString() != u"CH" && row.value("NOTES") != OnFile)
                rows << row;
        return rows;
    }

    // A ledger line written past every rule, as a fault in a claim's writes would write it.
    void AddLedgerLine(qint64 bill, qint64 item, const char *code, const char *type,
                       const char *amount, qint64 deposit = 0)
    {
        const TMoney money = *TMoney::Parse(QLatin1String(amount));
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", bill}, {"ITEM", item}, {"PATIENT", "JONES"}, {"CLIENT", "JONES"},
                  {"CLIENTTYPE", "S"}, {"CODE", code}, {"CODE_TYPE", type},
                  {"AMOUNT", QVariant::fromValue(money.ToDecimal(2))}, {"UNITS", 1},
                  {"EXTENDED", QVariant::fromValue((-money).ToDecimal(2))},
                  {"EMPLOYEE", "DR1"}, {"DATE", QDate(2024, 3, 1)}, {"PAYOR_CODE", "AETNA"},
                  {"PMT_REC_NO", deposit}});
    }

    // Changes a row by its record number (0: removes it), past every rule.
    void EditRow(TTable &shared, qint64 recno, const QVariantMap &values)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        QVERIFY(cursor.GotoRecord(recno));
        if (values.isEmpty()) {
            cursor.Delete();
            return;
        }
        cursor.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
        cursor.Post();
    }

    // The record number of a bill's line of that item and code; 0 for none.
    qint64 LineOf(qint64 bill, qint64 item, const QString &code)
    {
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.Open();
        return lines.Locate(QStringLiteral("INVOICE;ITEM;CODE"), {bill, item, code})
                   ? lines.RecNo()
                   : 0;
    }

    // Adds to a deposit's APPLIED, as a fault would, past every rule.
    void SkewApplied(qint64 deposit, const char *amount)
    {
        TTable deposits;
        CloneTableSettings(deposits, *m_fx.Form->Deposit);
        deposits.Open();
        QVERIFY(deposits.GotoRecord(deposit));
        const TMoney applied = deposits.FieldByName(QStringLiteral("APPLIED")).AsMoney()
                               + *TMoney::Parse(QLatin1String(amount));
        deposits.Edit();
        deposits.FieldByName(QStringLiteral("APPLIED")).SetAsMoney(applied);
        deposits.Post();
    }

    // The notes the check's remittance history keeps beside its claims' marks.
    QStringList CheckNotes()
    {
        QStringList notes;
        for (const QVariantMap &row : Rows(*m_fx.Form->BillHistory, QStringLiteral("INVOICE")))
            if (row.value("INVOICE").toString() == u"0")
                notes << row.value("NOTES").toString();
        return notes;
    }

    // A line's provider or a bill's, as another window may have changed it.
    void SetProvider(TTable &shared, const QString &tag, const QVariantList &key,
                     const char *provider)
    {
        m_fx.SetFields(shared, tag, key, {{"EMPLOYEE", provider}});
    }

    // The payment lines' total.
    TMoney PaymentsPosted()
    {
        TMoney total;
        for (const QVariantMap &line : Posted())
            if (line.value("CODE").toString() == u"IPAY")
                total += *TMoney::Parse(line.value("AMOUNT").toString());
        return total;
    }

    // The marks of the file's claims as versions before this one wrote them: the claim's
    // control number (CLP07) and its place in the file.
    void WriteEarlierMarks(const QString &text)
    {
        TANSI835Parser parser;
        QVERIFY(parser.ReadDelimiters(text));
        parser.SplitSegments(text);
        TTable history;
        CloneTableSettings(history, *m_fx.Form->BillHistory);
        history.Open();
        for (int set = 0; set < parser.SetCount(); ++set) {
            QString errors;
            parser.Parse(errors, set);
            int position = 0;
            for (const TANSI835Parser::TClaimPostings &claim : parser.Claims()) {
                ++position;
                const QString mark =
                    QStringLiteral("Claim %1 status %2").arg(claim.Claim, claim.Status);
                QVERIFY(history.Locate(QStringLiteral("NOTES;DESC"),
                                       {mark, QStringLiteral("Check ") + parser.TraceNumber}));
                history.Edit();
                history.FieldByName(QStringLiteral("NOTES"))
                    .SetAsString(
                        QStringLiteral("Claim %1 (%2)").arg(claim.ControlNumber).arg(position));
                history.Post();
            }
        }
    }

    QString WriteFile(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".RMT"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(text.toLatin1());
        return path;
    }

    // What the reconciliation decides for each claim of the file, before anything is written:
    // its postings, or "HELD" and why; the lines it could not place go to errors.
    QStringList Decide(const QString &text, QString &errors)
    {
        TANSI835Parser parser;
        if (!parser.ReadDelimiters(text))
            return {QStringLiteral("unreadable")};
        parser.SplitSegments(text);
        parser.Parse(errors);
        TRemitReconciliation reconciliation({"IPAY", "WO", "DD"}, parser.PayerCode);
        QStringList decided;
        for (const TANSI835Parser::TClaimPostings &claim : parser.Claims()) {
            const TRemitReconciliation::TDecision decision =
                reconciliation.Reconcile(claim, TClaimHistory());
            for (const QString &error : decision.Errors)
                errors += error + QStringLiteral("\r\n");
            if (decision.Held.isEmpty())
                decided << Describe(decision.Postings);
            else
                decided << QStringLiteral("HELD ") + decision.Held;
        }
        return decided;
    }

    // The generated files: a line, claim and set in cents, balanced when rendered.
    struct TGenLine
    {
        QString Code;
        qint64 Charge = 0;
        qint64 Paid = 0;
        QDate Date;
        qint64 Control = -1;
    };
    struct TGenClaim
    {
        QString Clp01;
        QString Status = QStringLiteral("1");
        QList<TGenLine> Lines;
        qint64 ClaimCharge = 0; // a claim without lines
        qint64 ClaimAdjusted = 0; // CO on the claim itself
        QString Name;           // NM1*QC's last name; empty for none
    };
    struct TGenSet
    {
        QString Trace;
        QString PayerId = QStringLiteral("99999");
        QList<TGenClaim> Claims;
    };
    struct TGenBill
    {
        qint64 Number = 0;
        QString Patient;
        QList<TGenLine> Lines;
    };
    struct TGeneratedPractice
    {
        QList<TGenBill> Bills;
    };

    TGeneratedPractice ReadPractice()
    {
        QMap<qint64, TGenBill> bills;
        for (const QVariantMap &bill : Rows(*m_fx.Form->Invoice))
            bills[bill.value("INVOICE").toLongLong()] = {bill.value("INVOICE").toLongLong(),
                                                         bill.value("PATIENT").toString(), {}};
        for (const QVariantMap &line : Rows(*m_fx.Form->Tran, QStringLiteral("ITEM"))) {
            if (line.value("CODE_TYPE").toString() != u"CH")
                continue;
            const qint64 bill = line.value("INVOICE").toLongLong();
            TGenLine generated;
            generated.Code = line.value("CODE").toString();
            generated.Charge = TMoney::Parse(line.value("EXTENDED").toString())->Cents();
            generated.Date = QDate::fromString(line.value("DATE").toString(), Qt::ISODate);
            generated.Control = bill * 1000 + line.value("ITEM").toLongLong();
            bills[bill].Lines << generated;
        }
        return {bills.values()};
    }

    static QString Cents(qint64 cents)
    {
        return TMoney::FromUnits(cents * 100).ToString();
    }

    static qint64 ClaimCharge(const TGenClaim &claim)
    {
        if (claim.Lines.isEmpty())
            return claim.ClaimCharge;
        qint64 charge = 0;
        for (const TGenLine &line : claim.Lines)
            charge += line.Charge;
        return charge;
    }

    static qint64 ClaimPaid(const TGenClaim &claim)
    {
        qint64 paid = claim.Lines.isEmpty() ? claim.ClaimCharge : 0;
        for (const TGenLine &line : claim.Lines)
            paid += line.Paid;
        return paid - claim.ClaimAdjusted;
    }

    QString RenderFile(const QList<TGenSet> &sets)
    {
        QStringList rendered;
        int number = 0;
        for (const TGenSet &set : sets) {
            QString claims = QStringLiteral("LX*1~");
            qint64 total = 0;
            for (const TGenClaim &claim : set.Claims) {
                const qint64 paid = ClaimPaid(claim);
                total += paid;
                claims += QStringLiteral("CLP*%1*%2*%3*%4**MC*G~")
                              .arg(claim.Clp01, claim.Status, Cents(ClaimCharge(claim)),
                                   Cents(paid));
                const qint64 claimAdjusted =
                    claim.Lines.isEmpty() ? claim.ClaimCharge - paid : claim.ClaimAdjusted;
                if (claimAdjusted != 0)
                    claims += QStringLiteral("CAS*CO*45*%1~").arg(Cents(claimAdjusted));
                if (!claim.Name.isEmpty())
                    claims += QStringLiteral("NM1*QC*1*%1*A~").arg(claim.Name);
                for (const TGenLine &line : claim.Lines) {
                    claims += QStringLiteral("SVC*HC:%1*%2*%3**1~DTM*472*%4~")
                                  .arg(line.Code, Cents(line.Charge), Cents(line.Paid),
                                       line.Date.toString(QStringLiteral("yyyyMMdd")));
                    if (line.Charge != line.Paid)
                        claims +=
                            QStringLiteral("CAS*CO*45*%1~").arg(Cents(line.Charge - line.Paid));
                    if (line.Control >= 0)
                        claims += QStringLiteral("REF*6R*%1~").arg(line.Control);
                }
            }
            rendered << CheckSet(set.Trace, Cents(total).toLatin1().constData(), claims,
                                 ++number, set.PayerId);
        }
        return Checks(rendered);
    }

    // A claim of the bill as the payer would send it first: each line paid a part.
    TGenClaim ClaimOf(QRandomGenerator &random, const TGenBill &bill)
    {
        TGenClaim claim;
        claim.Clp01 = bill.Patient + u'B' + QString::number(bill.Number);
        claim.Name = random.bounded(2) ? bill.Patient : QString();
        for (TGenLine line : bill.Lines) {
            line.Paid = line.Charge * random.bounded(40, 101) / 100;
            claim.Lines << line;
        }
        return claim;
    }

    // A file of two to four claims of the practice's bills, then one to three mutations.
    QList<TGenSet> Mutated(QRandomGenerator &random, const TGeneratedPractice &practice,
                           const QList<TGenSet> &sent)
    {
        const auto anyBill = [&]() -> const TGenBill & {
            return practice.Bills[random.bounded(int(practice.Bills.size()))];
        };
        TGenSet set;
        set.Trace = QStringLiteral("G%1").arg(random.generate() % 1000000);
        const int claims = random.bounded(2, 5);
        for (int n = 0; n < claims; ++n)
            set.Claims << ClaimOf(random, anyBill());
        QList<TGenSet> sets{set};
        const auto anyClaim = [&]() -> TGenClaim & {
            TGenSet &in = sets[random.bounded(int(sets.size()))];
            return in.Claims[random.bounded(int(in.Claims.size()))];
        };
        const int mutations = random.bounded(1, 4);
        for (int m = 0; m < mutations; ++m) {
            switch (random.bounded(11)) {
            case 0: { // a line's control number dropped
                TGenClaim &claim = anyClaim();
                if (!claim.Lines.isEmpty())
                    claim.Lines[random.bounded(int(claim.Lines.size()))].Control = -1;
                break;
            }
            case 1: { // a line moved to another claim, with or without its control number
                TGenClaim &from = anyClaim();
                TGenClaim &to = anyClaim();
                if (&from == &to || from.Lines.size() < 2)
                    break;
                TGenLine line = from.Lines.takeAt(random.bounded(int(from.Lines.size())));
                if (random.bounded(3))
                    line.Control = -1;
                to.Lines << line;
                break;
            }
            case 2: { // CLP01 names another bill, of the same patient or not
                TGenClaim &claim = anyClaim();
                const TGenBill &other = anyBill();
                const QString patient = claim.Clp01.section(u'B', 0, 0);
                claim.Clp01 = (random.bounded(2) ? patient : other.Patient) + u'B'
                              + QString::number(random.bounded(8) ? other.Number : 99);
                if (random.bounded(2))
                    for (TGenLine &line : claim.Lines)
                        line.Control = -1;
                break;
            }
            case 3: { // amounts changed with their claim
                TGenClaim &claim = anyClaim();
                if (claim.Lines.isEmpty())
                    break;
                TGenLine &line = claim.Lines[random.bounded(int(claim.Lines.size()))];
                line.Paid = line.Charge * random.bounded(-50, 151) / 100
                            + random.bounded(3) - 1;
                if (random.bounded(3) == 0)
                    line.Charge += random.bounded(1, 2000);
                break;
            }
            case 4: { // part of a line's write-off said on the claim
                TGenClaim &claim = anyClaim();
                if (claim.Lines.isEmpty())
                    break;
                TGenLine &line = claim.Lines[0];
                const qint64 part = random.bounded(1, 1000);
                line.Paid += part;
                claim.ClaimAdjusted += part;
                break;
            }
            case 5: { // the check split into two sets
                if (sets[0].Claims.size() < 2)
                    break;
                TGenSet second;
                second.Trace = random.bounded(4) ? sets[0].Trace + QStringLiteral("S")
                                                 : sets[0].Trace;
                second.Claims << sets[0].Claims.takeLast();
                sets << second;
                break;
            }
            case 6: // a trace number of a check posted before
                if (!sent.isEmpty())
                    sets[0].Trace = sent[random.bounded(int(sent.size()))].Trace;
                break;
            case 7: { // a reversal of a claim paid before, in a check of its own
                if (sent.isEmpty())
                    break;
                const TGenSet &earlier = sent[random.bounded(int(sent.size()))];
                TGenClaim reversal = earlier.Claims[random.bounded(int(earlier.Claims.size()))];
                reversal.Status = QStringLiteral("22");
                reversal.ClaimCharge = -reversal.ClaimCharge;
                reversal.ClaimAdjusted = -reversal.ClaimAdjusted;
                for (TGenLine &line : reversal.Lines) {
                    line.Charge = -line.Charge;
                    line.Paid = -line.Paid * random.bounded(50, 151) / 100;
                }
                TGenSet taking;
                taking.Trace = QStringLiteral("R%1").arg(random.generate() % 1000000);
                taking.PayerId = earlier.PayerId;
                taking.Claims << reversal;
                sets << taking;
                break;
            }
            case 8: // the other payer
                sets[random.bounded(int(sets.size()))].PayerId = QStringLiteral("88888");
                break;
            case 9: { // a claim sent again in another check of the file
                TGenSet again;
                again.Trace = QStringLiteral("A%1").arg(random.generate() % 1000000);
                again.Claims << anyClaim();
                sets << again;
                break;
            }
            default: { // a claim of lines folded into one paid as a whole
                TGenClaim &claim = anyClaim();
                claim.ClaimCharge = ClaimCharge(claim);
                claim.ClaimAdjusted = 0;
                claim.Lines.clear();
                break;
            }
            }
        }
        for (TGenSet &each : sets)
            each.Claims.removeIf([](const TGenClaim &claim) {
                return claim.Lines.isEmpty() && claim.ClaimCharge == 0;
            });
        sets.removeIf([](const TGenSet &each) { return each.Claims.isEmpty(); });
        return sets;
    }

    // Every bill's rows and lines, every deposit, as they stand.
    struct TLedgerPicture
    {
        QMap<qint64, QList<QVariantMap>> Lines; // per bill
        QMap<qint64, QVariantMap> Bills;
        QList<QVariantMap> Deposits;
        QList<QVariantMap> AllLines;
    };

    TLedgerPicture Picture()
    {
        TLedgerPicture picture;
        for (const QVariantMap &bill : Rows(*m_fx.Form->Invoice))
            picture.Bills[bill.value("INVOICE").toLongLong()] = bill;
        picture.AllLines = Rows(*m_fx.Form->Tran, QStringLiteral("ITEM"));
        for (const QVariantMap &line : picture.AllLines)
            picture.Lines[line.value("INVOICE").toLongLong()] << line;
        TTable deposits;
        CloneTableSettings(deposits, *m_fx.Form->Deposit);
        deposits.Open();
        for (deposits.First(); !deposits.Eof(); deposits.Next()) {
            QVariantMap row;
            row.insert("RECNO", deposits.RecNo());
            for (const char *field : {"CHECK_NO", "PAYMENT", "APPLIED", "UNAPPLIED"})
                row.insert(field, deposits.FieldByName(QLatin1String(field)).AsString());
            picture.Deposits << row;
        }
        return picture;
    }

    void CheckInvariants(const QList<TGenSet> &sets, const TRemitPosting &posting,
                         const TLedgerPicture &before, const TLedgerPicture &after,
                         const QString &where)
    {
        static const QRegularExpression billOf(QStringLiteral(", bill (\\d+),"));
        // The bills the file's claims name, and how many of its claims name each.
        QHash<qint64, int> named;
        for (const TGenSet &set : sets)
            for (const TGenClaim &claim : set.Claims)
                ++named[claim.Clp01.section(u'B', -1).toLongLong()];
        QHash<qint64, int> heldOf;
        for (const QString &line : posting.Held()) {
            const QRegularExpressionMatch match = billOf.match(line);
            if (match.hasMatch())
                ++heldOf[match.captured(1).toLongLong()];
        }
        for (const QString &line : posting.PaidTwice()) {
            const QRegularExpressionMatch match = billOf.match(line);
            if (match.hasMatch())
                m_paidTwiceBills.insert(match.captured(1).toLongLong());
        }
        const bool checkHeld = std::any_of(posting.Held().begin(), posting.Held().end(),
                                           [](const QString &line) {
                                               return line.startsWith(u"Check ");
                                           });
        for (auto it = after.Lines.cbegin(); it != after.Lines.cend(); ++it) {
            const qint64 bill = it.key();
            const bool changed = it.value() != before.Lines.value(bill)
                                 || after.Bills.value(bill) != before.Bills.value(bill);
            // Money only on the bills the file's claims name.
            QVERIFY2(!changed || named.contains(bill),
                     qPrintable(where + QStringLiteral("bill %1 changed").arg(bill)));
            // A bill whose claims were all held is as it was.
            if (!checkHeld && heldOf.value(bill) >= named.value(bill) && named.contains(bill))
                QVERIFY2(!changed,
                         qPrintable(where + QStringLiteral("held bill %1 changed").arg(bill)));
            // No line below nothing or past its charge, unless paid twice.
            if (m_paidTwiceBills.contains(bill))
                continue;
            QHash<qint64, TMoney> charge, left;
            for (const QVariantMap &line : it.value()) {
                const qint64 item = line.value("ITEM").toLongLong();
                const TMoney extended = *TMoney::Parse(line.value("EXTENDED").toString());
                if (line.value("CODE_TYPE").toString() == u"CH")
                    charge[item] += extended;
                left[item] += extended;
            }
            for (auto c = charge.cbegin(); c != charge.cend(); ++c)
                QVERIFY2(left.value(c.key()) >= TMoney() && left.value(c.key()) <= *c,
                         qPrintable(where + QStringLiteral("bill %1 line %2 left %3 of %4")
                                                .arg(bill)
                                                .arg(c.key())
                                                .arg(left.value(c.key()).ToString(),
                                                     c->ToString())));
        }
        // Each deposit applied what its payment lines add up to.
        for (const QVariantMap &deposit : after.Deposits) {
            TMoney lines;
            for (const QVariantMap &line : after.AllLines)
                if (line.value("CODE_TYPE").toString() == u"IP"
                    && line.value("PMT_REC_NO").toLongLong() == deposit.value("RECNO").toLongLong())
                    lines += *TMoney::Parse(line.value("AMOUNT").toString());
            QVERIFY2(*TMoney::Parse(deposit.value("APPLIED").toString()) == lines,
                     qPrintable(where + QStringLiteral("deposit %1 applied %2, its lines %3")
                                            .arg(deposit.value("CHECK_NO").toString(),
                                                 deposit.value("APPLIED").toString(),
                                                 lines.ToString())));
        }
    }

    QSet<qint64> m_paidTwiceBills;

    void OpenWindow()
    {
        CreateLocalisedForm(m_window);
        m_window->FormSetup();
    }

    // A run of the window on the file; the defaults are those of the check of 300.00.
    void Run(const QString &path, const QString &date = QStringLiteral("03/01/2024"))
    {
        m_window->EditFile->setText(path);
        m_window->MaskEditDate->setText(date);
        m_window->ButtonOKClick();
    }

private slots:
    void initTestCase()
    {
        if (!StartRemitPractice(m_fx))
            QSKIP("no practice engine for this run");
        RegisterClaimForms();
        for (const char *code : {"SMITH", "JONES", "DOE"})
            AddRemitPatient(
                m_fx, code,
                {{"INS1_CODE", "AETNA"}, {"INS2_CODE", "MEDI"}, {"INS3_CODE", "THIRD"}});
        for (const char *code : {"99211", "99212", "99213", "99215", "85025", "81002"})
            m_fx.AddCode(code, "CH");
        AddRemitCodes(m_fx);
        m_fx.AddCode("PPAY", "PP");
        m_fx.AddCode("SUPPLY", "PC");
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "0"}, {"DESC", "Standard"}});
        m_fx.Add(*m_fx.Form->FeeDetail,
                 {{"BILL_CODE", "99213"}, {"FEE_CODE", "0"}, {"CPT_CODE", "99213"}});
        AddInsurer(m_fx, "AETNA", "Aetna", "99999");
        AddInsurer(m_fx, "MEDI", "Medi");
        AddInsurer(m_fx, "THIRD", "Third");
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void init()
    {
        m_fx.SecurityOff();
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Tran);
        m_fx.Clear(*m_fx.Form->Deposit);
        m_fx.Clear(*m_fx.Form->BillHistory);
        AddBills();
        m_paidTwiceBills.clear();
    }

    void cleanup()
    {
        if (m_window) {
            delete m_window;
            m_window = nullptr;
        }
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Every line gets its payment, every claim its rest, and the PLB is listed.
    void checkWithSeveralClaims()
    {
        QString errors;
        const QStringList postings = Decide(Interchange(QLatin1String(CheckClaims)), errors);
        QCOMPARE(postings, (QStringList{
                               "0 10025 1 DR1 WO 40.00 CO 45",
                               "1 10025 1 DR1 IPAY 60.00",
                               "0 10025 2 DR1 WO 50.00 CO 45",
                               "0 10025 2 DR1 DD 30.00 PR 1",
                               "1 10025 2 DR1 IPAY 120.00",
                               "0 10026 1 DR1 WO 30.00 CO 45",
                               "1 10026 1 DR1 IPAY 50.00",
                               "0 10026 2 DR1 WO 20.00 CO 45",
                               "1 10026 2 DR1 IPAY 40.00",
                               // The claim's patient share comes off its line's payment.
                               "1 10027 1 DR1 IPAY 50.00",
                               "0 10027 0 DR1 DD 30.00 PR 2",
                           }));
        QCOMPARE(errors, QStringLiteral("Provider adjustment WO reference JONESB10026 of $20.00 "
                                        "not posted\r\n"));
    }

    // Each provider adjustment is listed as what it is, its sign as the payer meant it, and
    // where its money waits: beside the claims' payments in the check's deposit.
    void providerAdjustmentsSayWhereTheMoneyWaits()
    {
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        TRemitPosting posting(options);
        QCOMPARE(posting.Post835(Check(QStringLiteral("CHK3"), "65.00",
                                       LX({ClaimJones})
                                           + QStringLiteral("PLB*123*20241231*L6:INT*-5.00*"
                                                            "FB:F1*10.00*WO:JONESB10026*20.00~"))),
                 TRemitPosting::TResult::Posted);
        QCOMPARE(posting.ProviderAdjustments(),
                 QStringList({"Interest (PLB L6) reference INT: $5.00 paid with check CHK3 "
                              "beside its claims; it waits unapplied in the check's deposit.",
                              "Forward balance (PLB FB) reference F1: $10.00 kept back from check "
                              "CHK3; its deposit holds that much less than its claims' payments.",
                              "Recoupment of an overpayment (PLB WO) reference JONESB10026: "
                              "$20.00 kept back from check CHK3; its deposit holds that much less "
                              "than its claims' payments."}));
        QCOMPARE(posting.Unapplied(),
                 QStringList{"Check CHK3 of AETNA: its deposit of $65.00 is applied $90.00, and "
                             "($25.00) of it is unapplied."});
        QVERIFY(!posting.LogText().contains(QStringLiteral("** ERRORS")));
    }

    // Each claim's lines are placed on its own bill alone: by line control number, else by
    // code and date, then by charge, each bill line taken once. A line that cannot be placed,
    // or charges what its bill line does not, holds the claim with nothing of it to write.
    void placement_data()
    {
        QTest::addColumn<QString>("claims");
        QTest::addColumn<QStringList>("decided");
        QTest::addColumn<QString>("errors");
        const QStringList jones{"0 10026 1 DR1 WO 30.00 CO 45", "1 10026 1 DR1 IPAY 50.00",
                                "0 10026 2 DR1 WO 20.00 CO 45", "1 10026 2 DR1 IPAY 40.00"};
        QTest::newRow("line control numbers") << LX({ClaimJones}) << jones << QString();
        QTest::newRow("code and date")
            << LX({ClaimJones}).remove(QRegularExpression(QStringLiteral("REF\\*6R\\*\\d+~")))
            << jones << QString();
        QTest::newRow("second bill of the patient that day")
            << "LX*1~CLP*SMITHB10040*1*100*60.00~SVC*HC:99213*100*60.00~DTM*472*20240215~"
               "CAS*CO*45*40.00~"
            << QStringList{"0 10040 1 DR1 WO 40.00 CO 45", "1 10040 1 DR1 IPAY 60.00"}
            << QString();
        QTest::newRow("one code twice, placed by charge")
            << "LX*1~CLP*JONESB10041*1*130*100.00~SVC*HC:99212*50*40.00~DTM*472*20240215~"
               "CAS*CO*45*10.00~SVC*HC:99212*80*60.00~DTM*472*20240215~CAS*CO*45*20.00~"
            << QStringList{"0 10041 2 DR1 WO 10.00 CO 45", "1 10041 2 DR1 IPAY 40.00",
                           "0 10041 1 DR1 WO 20.00 CO 45", "1 10041 1 DR1 IPAY 60.00"}
            << QString();
        const QString jones41 =
            QStringLiteral("HELD Claim JONESB10041 of patient JONES, bill 10041, not posted: ");
        QTest::newRow("one code twice, each bill line taken once")
            << "LX*1~CLP*JONESB10041*1*160*100.00~SVC*HC:99212*80*50.00~DTM*472*20240215~"
               "CAS*CO*45*30.00~SVC*HC:99212*80*50.00~DTM*472*20240215~CAS*CO*45*30.00~"
            << QStringList{jones41 + "its line 99212 charges $80.00, but the bill's line 2 "
                                     "charges $50.00."}
            << QString();
        const QString smith =
            QStringLiteral("HELD Claim SMITHB10025 of patient SMITH, bill 10025, not posted: ");
        QTest::newRow("code not on the bill")
            << "LX*1~CLP*SMITHB10025*1*300*60.00~SVC*HC:99214*100*60.00~DTM*472*20240215~"
               "CAS*CO*45*40.00~"
            << QStringList{smith + "its line 99214 of $100.00 cannot be placed on the bill."}
            << "Could not transaction for patient SMITH with billing code 99214 and date of "
               "02/15/2024\r\nCould not find charge\r\n";
        QTest::newRow("line control number of an item not on the bill")
            << "LX*1~CLP*SMITHB10025*1*300*60.00~SVC*HC:99213*100*60.00~REF*6R*10025003~"
            << QStringList{smith + "its line 99213 of $100.00 cannot be placed on the bill."}
            << "Could not find invoice 10025 item 3\r\nCould not find charge\r\n";
        QTest::newRow("line control number of another bill")
            << "LX*1~CLP*SMITHB10025*1*300*60.00~SVC*HC:99213*100*60.00~REF*6R*10000025001~"
            << QStringList{smith + "its line 99213 of $100.00 cannot be placed on the bill."}
            << "Could not find invoice 10000025 item 1\r\nCould not find charge\r\n";
        // Held, not the whole file: the other claims of the check are whole.
        QTest::newRow("line control number that cannot be read")
            << "LX*1~CLP*SMITHB10025*1*300*60.00~SVC*HC:99213*100*60.00~REF*6R*10025X01~"
            << QStringList{smith + "its line 99213 has a line control number (REF*6R) 10025X01 "
                                   "that names no line of a bill."}
            << QString();
        QTest::newRow("line charges what its bill line does not")
            << "LX*1~CLP*SMITHB10025*1*300*60.00~SVC*HC:99213*90*60.00~REF*6R*10025001~"
            << QStringList{smith + "its line 99213 charges $90.00, but the bill's line 1 "
                                   "charges $100.00."}
            << QString();
        QTest::newRow("bill not on file")
            << "LX*1~CLP*SMITHB99*1*100*70.00~"
            << QStringList{"HELD Claim SMITHB99 of patient SMITH, bill 99, not posted: no bill "
                           "of that number is on file."}
            << "Could not find invoice 99\r\nCould not find a bill with invoice #99\r\n";
        QTest::newRow("patient not the bill's")
            << "LX*1~CLP*DOEB10026*1*140*140.00~"
            << QStringList{"HELD Claim DOEB10026 of patient JONES, bill 10026, not posted: it "
                           "names patient DOE, but the bill is JONES's."}
            << QString();
        QTest::newRow("NM1*QC names another patient")
            << "LX*1~CLP*10026*1*140*140.00~NM1*QC*1*DOE*JANE~"
            << QStringList{"HELD Claim 10026 of patient JONES, bill 10026, not posted: it names "
                           "patient DOE, but the bill is JONES's (JONES)."}
            << QString();
        QTest::newRow("claim without lines")
            << "LX*1~CLP*JONESB10026*1*140*70.00~CAS*CO*45*70.00~"
            << QStringList{"0 10026 0 DR1 WO 70.00 CO 45", "1 10026 0 DR1 IPAY 70.00"}
            << QString();
        QTest::newRow("bill number alone, zeros before it")
            << "LX*1~CLP*B010026*1*140*140.00~" << QStringList{"1 10026 0 DR1 IPAY 140.00"}
            << QString();
        QTest::newRow("adjustment of nothing")
            << "LX*1~CLP*JONESB10026*1*140*140.00~CAS*CO*45*0.00~SVC*HC:99212*80*80.00~"
               "CAS*CO*45*0~REF*6R*10026001~SVC*HC:81002*60*60.00~REF*6R*10026002~"
            << QStringList{"1 10026 1 DR1 IPAY 80.00", "1 10026 2 DR1 IPAY 60.00"}
            << QString();
    }

    void placement()
    {
        QFETCH(QString, claims);
        QFETCH(QStringList, decided);
        QFETCH(QString, errors);
        QString found;
        QCOMPARE(Decide(Interchange(claims), found), decided);
        QCOMPARE(found, errors);
    }

    // Line breaks after the terminators and a decimal comma of the locale change nothing.
    void sameFileOtherwiseWritten()
    {
        QString errors;
        const QString text = Interchange(QLatin1String(CheckClaims));
        const QStringList expected = Decide(text, errors);
        QString broken = text;
        broken.replace(QStringLiteral("~"), QStringLiteral("~\r\n"));
        QCOMPARE(Decide(broken, errors), expected);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(Decide(text, errors), expected);
    }

    void unreadableNumber()
    {
        QString errors;
        TANSI835Parser parser;
        const QString text = Interchange(QStringLiteral("LX*1~CLP*SMITHB10025*1*100*12.3X~"));
        QVERIFY(parser.ReadDelimiters(text));
        parser.SplitSegments(text);
        QVERIFY_THROWS_EXCEPTION(EConvertError, parser.Parse(errors));
    }

    // The window posts the check: lines dated and noted, bills flagged and balanced, a log,
    // a deposit, the file marked as posted.
    void postCheck()
    {
        TMessageRecorder messages;
        const QString path =
            WriteFile(QStringLiteral("check3.rmt"), Interchange(QLatin1String(CheckClaims)));
        OpenWindow();
        m_window->MaskEditDeduct->setText(QStringLiteral("DD"));
        m_window->EditReference->setText(QStringLiteral("  EOB 77 "));
        Run(path);
        QCOMPARE(messages.Count(), 0);

        const QList<QVariantMap> lines = Posted();
        // No line for a claim whose lines took all it paid; DOE's claim-level patient share
        // comes off its line's payment.
        QCOMPARE(lines.size(), 11);
        TMoney payments;
        for (const QVariantMap &line : lines) {
            QCOMPARE(line.value("DATE").toString(), QStringLiteral("2024-03-01"));
            QCOMPARE(line.value("NOTES").toString(), QStringLiteral("Posting Reference: EOB 77"));
            if (line.value("CODE").toString() == u"IPAY")
                payments += *TMoney::Parse(line.value("AMOUNT").toString());
        }
        QCOMPARE(payments.ToString(), QStringLiteral("320.00"));
        for (qint64 number : {10025, 10026, 10027}) {
            const QVariantMap bill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {number});
            QCOMPARE(bill.value("BILL_PAT").toString(), QStringLiteral("True"));
            QCOMPARE(bill.value("INS2_BILL").toString(), QStringLiteral("True"));
            QCOMPARE(bill.value("INS3_BILL").toString(), QStringLiteral("True"));
            QCOMPARE(*TMoney::Parse(bill.value("BALANCE").toString()), LinesTotal(number));
        }
        QVERIFY(m_window->LogForm);
        const QString log = m_window->LogForm->LogText;
        // What the payer kept back is no error of the file: it is listed with what it is,
        // and the deposit says what of it is unapplied.
        QVERIFY(log.startsWith(QStringLiteral("ADDED ")));
        const QString logLines = QStringLiteral("\r\n") + log;
        QVERIFY(log.contains(QStringLiteral(
            "** Provider adjustments (PLB), on no bill\r\nRecoupment of an overpayment (PLB WO) "
            "reference JONESB10026: $20.00 kept back from check CHK3; its deposit holds that much "
            "less than its claims' payments.\r\n")));
        QVERIFY(log.contains(QStringLiteral(
            "** Unapplied in the check's deposit\r\nCheck CHK3 of AETNA: its deposit of $300.00 "
            "is applied $320.00, and ($20.00) of it is unapplied.\r\n")));
        QVERIFY(logLines.contains(QStringLiteral("\r\nADDED PAYMENT of $60.00 to invoice 10025\r\n")));
        QVERIFY(logLines.contains(QStringLiteral("\r\nADDED DEDUCTIBLE of $30.00 to invoice 10025\r\n")));
        QVERIFY(logLines.contains(QStringLiteral("\r\nADDED ADJUSTMENT of $40.00 to invoice 10025\r\n")));
        QVERIFY(!log.contains(QStringLiteral("$0.00")));
        QVERIFY(log.endsWith(QStringLiteral("\r\n")));
        m_window->LogForm->close();

        // The check of 300.00 paid 320.00 to the bills; the payer kept 20.00 back.
        const QList<QVariantMap> deposits = Rows(*m_fx.Form->Deposit);
        QCOMPARE(deposits.size(), 1);
        QCOMPARE(deposits[0].value("PAYMENT").toString(), QStringLiteral("300.00"));
        QCOMPARE(deposits[0].value("APPLIED").toString(), QStringLiteral("320.00"));
        QCOMPARE(deposits[0].value("UNAPPLIED").toString(), QStringLiteral("-20.00"));
        QCOMPARE(CheckNotes(), QStringList{"Provider adjustment WO reference JONESB10026 of "
                                           "$20.00"});
        QCOMPARE(deposits[0].value("PAYOR").toString(), QStringLiteral("AETNA"));
        QCOMPARE(deposits[0].value("CHECK_NO").toString(), QStringLiteral("CHK3"));
        QCOMPARE(deposits[0].value("DATE").toString(), QStringLiteral("2024-03-01"));
        QCOMPARE(deposits[0].value("ELECTRONIC").toString(), QStringLiteral("True"));
        QCOMPARE(deposits[0].value("EMPLOYEE").toString(), QStringLiteral("ANN"));
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
    }

    // A check posted from a remittance, opened again from the deposit list, shows the bills
    // its lines went to, paid or not, and what of it is applied: where the check went. A
    // deposit typed at the batch window beside it changes nothing of that.
    void depositOpenedFromTheList()
    {
        m_fx.Add(*m_fx.Form->Deposit, {{"PAYOR", "AETNA"}, {"CHECK_NO", "HAND1"},
                                       {"DATE", QDate(2024, 2, 1)}, {"PATIENT", "SMITH"},
                                       {"PAYMENT", Money("25")}, {"APPLIED", Money("0")},
                                       {"UNAPPLIED", Money("25")}});
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        TRemitPosting posting(options);
        QCOMPARE(posting.Post835(Check(QStringLiteral("CHK3"), "140.00",
                                       LX({ClaimJones, ClaimDoe}))),
                 TRemitPosting::TResult::Posted);
        RegisterBillingForms();
        TDialogRecorder shown(TDialogRecorder::OnlyEach);
        shown.AnswerEach<TDepositForm>([](TDepositForm &list) {
            // The check's row clicked, then Edit.
            QAbstractItemModel *rows = list.DBGrid1->model();
            for (int row = 0; row < rows->rowCount(); ++row) {
                const QModelIndex cell = rows->index(row, 1);
                if (rows->data(cell).toString().trimmed() == u"CHK3")
                    QTest::mouseClick(list.DBGrid1->viewport(), Qt::LeftButton, {},
                                      list.DBGrid1->visualRect(cell).center());
            }
            QTest::mouseClick(list.BitBtnEdit, Qt::LeftButton);
        });
        QVERIFY(RunCommandAction(QStringLiteral("MenuBatchPayments")));
        QCOMPARE(shown.Count(), 1);
        QVERIFY(ApplyPaymentsForm && ApplyPaymentsForm->isVisible());
        TApplyPaymentsForm &window = *ApplyPaymentsForm;
        const auto closed = qScopeGuard([&window] { window.close(); });
        QCOMPARE(window.EditCheckNo->text(), QStringLiteral("CHK3"));
        QAbstractItemModel *bills = window.DBGridBills->model();
        QVERIFY(window.DBGridBills->isVisible());
        QStringList shownBills;
        for (int row = 0; row < bills->rowCount(); ++row)
            shownBills << bills->data(bills->index(row, 0)).toString().trimmed();
        shownBills.sort();
        QCOMPARE(shownBills, (QStringList{"10026", "10027"}));
        QCOMPARE(window.LabelApplied->text(), MoneyText(*TMoney::Parse(QStringLiteral("140.00"))));
        QCOMPARE(window.LabelUnapplied->text(), MoneyText(TMoney()));
        QCOMPARE(messages.Count(), 0);
    }

    // The patient's last payment is the latest payment line: one paid at the desk, then a
    // check whose lines post one after another on a later date, leaves the check's last line
    // (of the same day, the one posted last), as the ledger read again from its lines says;
    // a check dated before the desk payment leaves the desk payment.
    void lastPaymentIsTheLatest_data()
    {
        QTest::addColumn<QDate>("checkDate");
        QTest::addColumn<QDate>("lastDate");
        QTest::addColumn<QString>("lastPayment");
        QTest::newRow("check after the desk") << QDate(2024, 3, 1) << QDate(2024, 3, 1) << "-40.00";
        QTest::newRow("check the same day") << QDate(2024, 2, 20) << QDate(2024, 2, 20) << "-40.00";
        QTest::newRow("check dated before the desk")
            << QDate(2024, 2, 10) << QDate(2024, 2, 20) << "-20.00";
    }
    void lastPaymentIsTheLatest()
    {
        QFETCH(QDate, checkDate);
        QFETCH(QDate, lastDate);
        QFETCH(QString, lastPayment);
        m_fx.SetFields(*m_fx.Form->Patient, "CODE", {"JONES"},
                       {{"LAST_PDATE", QVariant()}, {"LAST_PMT", QVariant()}});
        TMessageRecorder messages;
        {
            TBillPosting desk;
            QVERIFY(desk.OpenBillOnFile(10026));
            TTable &line = desk.NewLine();
            line.FieldByName(QStringLiteral("DATE")).SetAsDate(QDate(2024, 2, 20));
            line.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("PPAY"));
            line.FieldByName(QStringLiteral("AMOUNT")).SetAsMoney(*TMoney::Parse(QStringLiteral("20")));
            QVERIFY2(desk.PostLine(), qPrintable(desk.Refusal()));
            QVERIFY2(desk.FinishBill(), qPrintable(desk.Refusal()));
        }
        const auto last = [this] {
            const QVariantMap patient = m_fx.Row(*m_fx.Form->Patient, "CODE", {"JONES"});
            return patient.value("LAST_PDATE").toString() + u' '
                   + patient.value("LAST_PMT").toString();
        };
        QCOMPARE(last(), QStringLiteral("02/20/2024 -20.00"));
        // JONES's claim pays 50.00 on its first line and 40.00 on its second.
        TRemitOptions options = PostingOptions();
        options.EffectiveDate = checkDate;
        TRemitPosting posting(options);
        QCOMPARE(posting.Post835(Check(QStringLiteral("CHK3"), "90.00", LX({ClaimJones}))),
                 TRemitPosting::TResult::Posted);
        const QString expected = lastDate.toString(QStringLiteral("MM/dd/yyyy")) + u' ' + lastPayment;
        QCOMPARE(last(), expected);
        const TLedgerAccountTotals read =
            ComputeLedgerTotals(*m_fx.Form->Tran, false).Patients.value(QStringLiteral("JONES"));
        QVERIFY(read.LastPayment);
        QCOMPARE(read.LastPayDate.toString(QStringLiteral("MM/dd/yyyy")) + u' '
                     + read.LastPayment->ToString(),
                 expected);
        QCOMPARE(messages.Count(), 0);
    }

    // A payer without a match posts nothing and keeps the file, saying so in the log alone;
    // a contact with that identifier makes the same file post.
    void unknownPayer()
    {
        TMessageRecorder messages;
        const QString path = WriteFile(
            QStringLiteral("payer.rmt"),
            Interchange(QStringLiteral("LX*1~CLP*JONESB10026*1*140*70.00~CAS*CO*45*70.00~"),
                        "99'9", "70.00"));
        OpenWindow();
        Run(path);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(m_window->LogForm);
        QCOMPARE(m_window->LogForm->LogText,
                 QStringLiteral("** ERRORS\r\nInvalid Electronic Claims Payor ID: 99'9\r\n"
                                "** Postings\r\n"));
        // The log is left open: the next run's log replaces it.
        const QPointer<TLogForm> firstLog = m_window->LogForm;
        QCOMPARE(Posted().size(), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 0);
        QVERIFY(QFile::exists(path));

        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "ODD"}, {"TYPE", "I"}, {"EMC_ID1", "99'9"}});
        Run(path);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!firstLog);
        if (m_window->LogForm) {
            QVERIFY(!m_window->LogForm->LogText.contains(QStringLiteral("Invalid Electronic")));
            QTest::mouseClick(m_window->LogForm->ButtonOK, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!m_window->LogForm);
        }
        QCOMPARE(Posted().size(), 2);
        QCOMPARE(Rows(*m_fx.Form->Deposit).value(0).value("PAYOR").toString(),
                 QStringLiteral("ODD"));
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        m_fx.Clear(*m_fx.Form->Contact);
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "AETNA"}, {"TYPE", "I"}, {"EMC_ID1", "99999"}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "MEDI"}, {"TYPE", "I"}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "THIRD"}, {"TYPE", "I"}});
    }

    // Runs that end before anything is written: nothing posted, no deposit, the name kept.
    void runsThatWriteNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message"); // "%1" stands for the path
        QTest::newRow("unreadable amount")
            << Interchange(QStringLiteral("LX*1~CLP*SMITHB10025*1*100*12.3X~"))
            << "03/01/2024"
            << "The remittance file was not posted: it is incomplete or does not add up. "
               "Nothing of it was written.\r\nClaim SMITHB10025, segment 11 "
               "(CLP*SMITHB10025*1*100*12.3X): the claim's payment (CLP04) '12.3X' is not an "
               "amount.";
        QTest::newRow("unreadable check total")
            << Interchange(QLatin1String(CheckClaims))
                   .replace(QStringLiteral("BPR*I*300.00*"), QStringLiteral("BPR*I*3OO.00*"))
            << "03/01/2024"
            << "The remittance file was not posted: it is incomplete or does not add up. "
               "Nothing of it was written.\r\nSegment 4 (BPR*I*3OO.00*C*CHK************20240301): "
               "the check's total payment (BPR02) '3OO.00' is not an amount.";
        QTest::newRow("short file") << QStringLiteral("ISA*00*").leftJustified(80, u' ')
                                    << "03/01/2024"
                                    << "The remittance file was not posted: its interchange "
                                       "header (ISA) is 80 characters long where it must be "
                                       "106, so its separators cannot be read. Nothing of it "
                                       "was written.";
        // A sender that trims the padded fields: the separators are not where they belong.
        QTest::newRow("ISA with trimmed fields")
            << Interchange(QLatin1String(CheckClaims))
                   .replace(QStringLiteral("SENDER         *"), QStringLiteral("SENDER*"))
            << "03/01/2024"
            << "The remittance file was not posted: its interchange header (ISA) is 97 "
               "characters long where it must be 106, so its separators cannot be read. "
               "Nothing of it was written.";
        QTest::newRow("invalid date") << Interchange(QLatin1String(CheckClaims))
                                      << "13/45/2024" << "Invalid date entered.";
        // Refused whole from what the checks of the file say of themselves.
        QTest::newRow("two checks with one trace number")
            << Checks({CheckSet(QStringLiteral("CHK3"), "90.00", LX({ClaimJones}), 1),
                       CheckSet(QStringLiteral("CHK3"), "180.00", LX({ClaimSmith}), 2)})
            << "03/01/2024"
            << "The remittance file was not posted: its checks 1 and 2 have the same trace "
               "number CHK3 (TRN02). Nothing of it was written.";
        QTest::newRow("a notice that pays")
            << Check(QStringLiteral("CHK3"), "90.00", LX({ClaimJones}))
                   .replace(QStringLiteral("BPR*I*"), QStringLiteral("BPR*H*"))
            << "03/01/2024"
            << "The remittance file was not posted: check CHK3 is a notice only (BPR01 H) but "
               "pays $90.00. Nothing of it was written.";
        QTest::newRow("trace number past 50 characters")
            << Check(QStringLiteral("T").repeated(51), "90.00", LX({ClaimJones}))
            << "03/01/2024"
            << "The remittance file was not posted: the trace number (TRN02) of check 1 is "
               "longer than 50 characters. Nothing of it was written.";
        QTest::newRow("unknown patient") << QStringLiteral("\"zz99,02/15/2024,99213,60.00,0\"\r\n")
                                         << "03/01/2024" << "";
    }

    void runsThatWriteNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, date);
        QFETCH(QString, message);
        TMessageRecorder messages;
        const QString path = WriteFile(QStringLiteral("nothing.rmt"), text);
        OpenWindow();
        m_window->MaskEditDeduct->setText(QStringLiteral("DD"));
        Run(path, date);
        if (message.isEmpty()) {
            QCOMPARE(messages.Count(), 0);
            QVERIFY(m_window->Memo1->isVisibleTo(m_window));
            QCOMPARE(m_window->Memo1->toPlainText().split(u'\n').value(0),
                     QStringLiteral("Missing Patient Code: ZZ99"));
            QVERIFY(!m_window->ButtonOK->isVisibleTo(m_window));
            QVERIFY(m_window->ButtonPrint->isVisibleTo(m_window));
        } else {
            QCOMPARE(messages.Last().text,
                     message.contains(u'%') ? message.arg(path) : message);
        }
        QCOMPARE(Posted().size(), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 0);
        QVERIFY(QFile::exists(path));
    }

    // A line refused half-way through the first claim leaves nothing of the run; once
    // mended, the run posts every line once.
    void refusedLineTakesTheRunBack()
    {
        TMessageRecorder messages;
        const QString path =
            WriteFile(QStringLiteral("refused.rmt"), Interchange(QLatin1String(CheckClaims)));
        // The second line's provider is no longer on file.
        SetProvider(*m_fx.Form->Tran, QStringLiteral("ITEM"), {10025, 2}, "GONE");
        const QList<QVariantMap> bills = Rows(*m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        // Another window shows the bill the refused claim finished before its refusal.
        TTable &shown = *m_fx.Form->Invoice;
        if (!shown.Active())
            shown.Open();
        shown.SetIndexName(QStringLiteral("INVOICE"));
        QVERIFY(shown.FindKey({10025}));
        const QString balance = shown.FieldByName(QStringLiteral("BALANCE")).AsString();
        OpenWindow();
        m_window->MaskEditDeduct->setText(QStringLiteral("DD"));
        Run(path);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid Employee"));
        QCOMPARE(Posted().size(), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->BillHistory), 0);
        QCOMPARE(Rows(*m_fx.Form->Invoice, QStringLiteral("INVOICE")), bills);
        QCOMPARE(shown.FieldByName(QStringLiteral("BALANCE")).AsString(), balance);
        QVERIFY(QFile::exists(path));
        // Nothing was posted, so there is no log to show beside the refusal.
        QVERIFY(!m_window->LogForm);

        SetProvider(*m_fx.Form->Tran, QStringLiteral("ITEM"), {10025, 2}, "DR1");
        Run(path);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(Posted().size(), 11);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 1);
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
    }

    // A refusal is not shown while its claim's transaction is open (a message box would
    // hold the data file's write lock): its text waits for the caller.
    void refusalWaitsForTheRollback_data()
    {
        QTest::addColumn<QString>("claims");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("line") << QString::fromLatin1(CheckClaims)
                              << QStringLiteral("Invalid Employee");
        QTest::newRow("bill") << QStringLiteral("LX*1~CLP*GHOSTB10030*1*300*300.00~")
                              << QStringLiteral("Invalid patient entered.");
    }

    void refusalWaitsForTheRollback()
    {
        QFETCH(QString, claims);
        QFETCH(QString, refusal);
        AddBill(10030, "GHOST"); // a patient no longer on file
        AddLine(10030, 1, "GHOST", "99213", "300");
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10030},
                       {{"CHARGES", Money("300")}, {"BALANCE", Money("300")}});
        SetProvider(*m_fx.Form->Tran, QStringLiteral("ITEM"), {10025, 2}, "GONE");
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        TRemitPosting posting(options);
        QCOMPARE(posting.Post835(Interchange(claims)), TRemitPosting::TResult::Refused);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(posting.Refusal(), refusal);
        QCOMPARE(Posted().size(), 0);
    }

    // A row another workstation holds refuses the claim when its bill opens or when the bill
    // is finished. The refusal waits for the rollback like any other; the claims before it
    // stay, and once the row is let go the run posts the rest, each line once.
    void heldRowRefusesTheClaim_data()
    {
        QTest::addColumn<QString>("heldTable"); // Patient or Invoice
        QTest::addColumn<QString>("heldKey");
        QTest::addColumn<QString>("patient");
        QTest::addColumn<qint64>("bill");
        QTest::addColumn<QString>("refusal"); // a pattern
        QTest::newRow("family at the opening")
            << "Patient" << "JONES" << "JONES" << qint64(10026)
            << QRegularExpression::escape(
                   "Patient or guarantor is in use on another workstation.");
        QTest::newRow("bill at the opening")
            << "Invoice" << "10026" << "JONES" << qint64(10026)
            << QRegularExpression::escape("Invoice in use on another workstation.");
        // The guarantor's row is held from the opening; the patient's is written at the finish.
        QTest::newRow("patient at the finish")
            << "Patient" << "KIDD" << "KIDD" << qint64(10031)
            << "Record \\d+ of \\S+ is locked by WS2";
    }

    void heldRowRefusesTheClaim()
    {
        QFETCH(QString, heldTable);
        QFETCH(QString, heldKey);
        QFETCH(QString, patient);
        QFETCH(qint64, bill);
        QFETCH(QString, refusal);
        const QRegularExpression expected(QRegularExpression::anchoredPattern(refusal));
        TTable &contacts = *m_fx.Form->Contact;
        if (m_fx.Row(contacts, "CODE", {QStringLiteral("GUAR")}).isEmpty())
            m_fx.Add(contacts, {{"CODE", "GUAR"}, {"TYPE", "G"}, {"LASTNAME", "Kidd"}});
        TTable &patients = *m_fx.Form->Patient;
        if (m_fx.Row(patients, "CODE", {QStringLiteral("KIDD")}).isEmpty())
            m_fx.Add(patients, {{"CODE", "KIDD"}, {"LASTNAME", "KIDD"}, {"FIRSTNAME", "A"},
                                {"CLIENTTYPE", "G"}, {"CLIENT", "GUAR"}, {"PROVIDER", "DR1"},
                                {"INS1_CODE", "AETNA"}});
        m_fx.Add(*m_fx.Form->Invoice,
                 {{"INVOICE", 10031}, {"PATIENT", "KIDD"}, {"CLIENT", "GUAR"},
                  {"CLIENTTYPE", "G"}, {"EMPLOYEE", "DR1"}, {"DATE", QDate(2024, 2, 15)},
                  {"INS1_CODE", "AETNA"}, {"CHARGES", Money("80")}, {"BALANCE", Money("80")}});
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", 10031}, {"ITEM", 1}, {"PATIENT", "KIDD"}, {"CLIENT", "GUAR"},
                  {"CLIENTTYPE", "G"}, {"CODE", "99212"}, {"CODE_TYPE", "CH"},
                  {"AMOUNT", Money("80")}, {"UNITS", 1}, {"EXTENDED", Money("80")},
                  {"EMPLOYEE", "DR1"}, {"DATE", QDate(2024, 2, 15)}});

        // A claim that posts, then the one whose row is held; a bill of two lines has its
        // second written off whole.
        const bool twoLines = bill == 10026;
        const QString claims =
            QStringLiteral("LX*1~CLP*DOEB10027*1*80*50.00**MC*CTRL1~SVC*HC:99211*80*50.00**1~"
                           "DTM*472*20240215~CAS*CO*45*30.00~REF*6R*10027001~"
                           "CLP*%1B%2*1*%4*50.00**MC*CTRL4~SVC*HC:99212*80*50.00**1~"
                           "DTM*472*20240215~CAS*CO*45*30.00~REF*6R*%3~%5")
                .arg(patient, QString::number(bill), QString::number(bill * 1000 + 1),
                     twoLines ? "140" : "80",
                     twoLines ? "SVC*HC:81002*60*0**1~DTM*472*20240215~CAS*CO*45*60.00~"
                                "REF*6R*10026002~"
                              : "");
        const QString text = Interchange(claims, QStringLiteral("99999"), QStringLiteral("100.00"));
        const QString path = WriteFile(QStringLiteral("held.rmt"), text);
        const QVariantMap refusedBill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {bill});

        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto held = heldTable == u"Invoice"
                        ? m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"))
                        : m_fx.OtherCursor(*other, patients, QStringLiteral("CODE"));
        QVERIFY(heldTable == u"Invoice" ? held->FindKey({heldKey.toLongLong()})
                                        : held->FindKey({heldKey}));
        held->Edit();

        // Nothing is shown while the claim's transaction is open: the text is handed over.
        TMessageRecorder messages;
        const TRemitOptions options = PostingOptions();
        {
            TRemitPosting posting(options);
            QCOMPARE(posting.Post835(text), TRemitPosting::TResult::Refused);
            QCOMPARE(messages.Count(), 0);
            QVERIFY2(expected.match(posting.Refusal()).hasMatch(),
                     qPrintable(posting.Refusal()));
        }
        QCOMPARE(Posted().size(), 2);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {bill}), refusedBill);

        // The window shows it after the rollback and keeps the file's name.
        OpenWindow();
        Run(path);
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(expected.match(messages.Last().text).hasMatch(),
                 qPrintable(messages.Last().text));
        QCOMPARE(Posted().size(), 2);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {bill}), refusedBill);
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(path + QStringLiteral(".RMT")));

        // The other workstation lets go; the server may take a moment to release its lock.
        held->Cancel();
        held.reset();
        other.reset();
        auto probeSession = m_fx.OtherSession(QStringLiteral("PROBE"));
        auto probe = heldTable == u"Invoice"
                         ? m_fx.OtherCursor(*probeSession, *m_fx.Form->Invoice,
                                            QStringLiteral("INVOICE"))
                         : m_fx.OtherCursor(*probeSession, patients, QStringLiteral("CODE"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const bool found = heldTable == u"Invoice" ? probe->FindKey({heldKey.toLongLong()})
                                                           : probe->FindKey({heldKey});
                if (!found)
                    return false;
                try {
                    probe->Edit();
                } catch (const ERecordLocked &) {
                    return false;
                }
                probe->Cancel();
                return true;
            },
            10000));
        probe.reset();
        probeSession.reset();

        Run(path);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(Posted().size(), twoLines ? 5 : 4);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 1);
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        for (qint64 number : {qint64(10027), bill})
            QCOMPARE(*TMoney::Parse(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {number})
                                        .value("BALANCE")
                                        .toString()),
                     LinesTotal(number));
    }

    // A claim refused after others were posted: those stay, marked with the check and
    // applied to its deposit, the log shows them with the refusal, and the run again posts
    // the rest, each line once, with one deposit; a file posted whole and run again posts
    // nothing more.
    void laterClaimRefused()
    {
        TMessageRecorder messages;
        QString claims = QLatin1String(CheckClaims);
        claims.replace(QStringLiteral("CAS*CO*45*50.00~CAS*PR*1*30.00~"),
                       QStringLiteral("CAS*CO*45*80.00~"));
        const QString path = WriteFile(QStringLiteral("later.rmt"), Interchange(claims));
        // The third claim's bill names a provider no longer on file.
        SetProvider(*m_fx.Form->Invoice, QStringLiteral("INVOICE"), {10027}, "GONE");
        const QVariantMap refusedBill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10027});
        OpenWindow();
        m_window->MaskEditDeduct->setText(QStringLiteral("DD"));
        Run(path);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid provider entered."));
        QCOMPARE(Posted().size(), 8);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10027}), refusedBill);
        QVERIFY(QFile::exists(path));
        QVERIFY(m_window->LogForm);
        const QString log = m_window->LogForm->LogText;
        QVERIFY(log.contains(QStringLiteral("\r\nADDED PAYMENT of $120.00 to invoice 10025\r\n")));
        QVERIFY(log.contains(QStringLiteral("\r\nADDED PAYMENT of $40.00 to invoice 10026\r\n")));
        QVERIFY(!log.contains(QStringLiteral("invoice 10027")));
        QVERIFY2(log.endsWith(QStringLiteral("ADDED PAYMENT of $40.00 to invoice 10026\r\n"
                                             "** Provider adjustments (PLB), on no bill\r\n"
                                             "Recoupment of an overpayment (PLB WO) reference "
                                             "JONESB10026: $20.00 kept back from check CHK3; its "
                                             "deposit holds that much less than its claims' "
                                             "payments.\r\n"
                                             "** Refused, not posted from here on\r\n"
                                             "Invalid provider entered.\r\n")),
                 qPrintable(log));
        m_window->LogForm->close();
        // The deposit holds what reached the bills so far: 180.00 and 90.00 of 300.00.
        QList<QVariantMap> deposits = Rows(*m_fx.Form->Deposit);
        QCOMPARE(deposits.size(), 1);
        QCOMPARE(deposits[0].value("APPLIED").toString(), QStringLiteral("270.00"));
        QCOMPARE(deposits[0].value("UNAPPLIED").toString(), QStringLiteral("30.00"));
        const QList<QVariantMap> marks = Rows(*m_fx.Form->BillHistory, QStringLiteral("INVOICE"));
        QCOMPARE(marks.size(), 3);
        QCOMPARE(marks[0].value("INVOICE").toString(), QStringLiteral("0"));
        QCOMPARE(marks[0].value("NOTES").toString(),
                 QStringLiteral("Provider adjustment WO reference JONESB10026 of $20.00"));
        QCOMPARE(marks[0].value("DESC").toString(), QStringLiteral("Check CHK3"));
        QCOMPARE(marks[1].value("INVOICE").toString(), QStringLiteral("10025"));
        QCOMPARE(marks[1].value("DESC").toString(), QStringLiteral("Check CHK3"));
        QCOMPARE(marks[1].value("NOTES").toString(), QStringLiteral("Claim SMITHB10025 status 1"));
        QCOMPARE(marks[1].value("BILL_CODE").toString(), QStringLiteral("AETNA"));
        QCOMPARE(marks[1].value("METHOD").toString(), QStringLiteral("R"));

        SetProvider(*m_fx.Form->Invoice, QStringLiteral("INVOICE"), {10027}, "DR1");
        Run(path);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(Posted().size(), 10);
        deposits = Rows(*m_fx.Form->Deposit);
        QCOMPARE(deposits.size(), 1);
        QCOMPARE(deposits[0].value("APPLIED").toString(), QStringLiteral("320.00"));
        QCOMPARE(deposits[0].value("UNAPPLIED").toString(), QStringLiteral("-20.00"));
        QCOMPARE(CheckNotes().size(), 1);
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        for (qint64 number : {10025, 10026, 10027})
            QCOMPARE(*TMoney::Parse(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {number})
                                        .value("BALANCE")
                                        .toString()),
                     LinesTotal(number));

        QVERIFY(QFile::rename(path + QStringLiteral(".RMT"), path));
        Run(path);
        QCOMPARE(Posted().size(), 10);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 1);
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        m_fx.Clear(*m_fx.Form->BillHistory);
    }

    // Files refused whole before anything is written, as staff meet them in the window:
    // PR adjustments with the Deductible Code left as the window opens (or not a billing
    // code), and interchanges of other transaction sets. The message says what is wrong.
    void refusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("setCode");  // ST01 of the file
        QTest::addColumn<QString>("deductible"); // typed into Deductible Code
        QTest::addColumn<QString>("message");    // "%1" stands for the path
        QTest::addColumn<bool>("focusOnDeductible");
        QTest::newRow("PR, Deductible Code empty")
            << "835" << ""
            << "The file holds patient responsibility (PR) adjustments and Deductible Code is "
               "empty. Enter the billing code to post them with."
            << true;
        QTest::newRow("PR, Deductible Code not a billing code")
            << "835" << "NOPE"
            << "The file holds patient responsibility (PR) adjustments and Deductible Code NOPE "
               "is not a billing code."
            << true;
        QTest::newRow("a claim file") << "837" << "DD"
                                      << "%1 is not an 835 remittance file (ST*837)." << false;
        QTest::newRow("an acknowledgment") << "999" << "DD"
                                           << "%1 is not an 835 remittance file (ST*999)." << false;
        QTest::newRow("no transaction set") << "" << "DD"
                                            << "%1 is not an 835 remittance file (no ST segment)."
                                            << false;
    }

    void refusedBeforeWriting()
    {
        QFETCH(QString, setCode);
        QFETCH(QString, deductible);
        QFETCH(QString, message);
        QFETCH(bool, focusOnDeductible);
        QString text = Interchange(QLatin1String(CheckClaims));
        text.replace(QStringLiteral("ST*835*0001~"),
                     setCode.isEmpty() ? QString() : QStringLiteral("ST*%1*0001~").arg(setCode));
        const QString path = WriteFile(QStringLiteral("refused-whole.rmt"), text);
        TMessageRecorder messages;
        OpenWindow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTest::keyClicks(m_window->EditFile, path);
        m_window->MaskEditDate->setText(QStringLiteral("03/01/2024"));
        if (!deductible.isEmpty()) {
            m_window->MaskEditDeduct->setFocus();
            QTest::keyClicks(m_window->MaskEditDeduct, deductible);
        }
        m_window->EditReference->setFocus();
        QTest::mouseClick(m_window->ButtonOK, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message.contains(u'%') ? message.arg(path) : message);
        QCOMPARE(m_window->focusWidget() == m_window->MaskEditDeduct, focusOnDeductible);
        QCOMPARE(Posted().size(), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->BillHistory), 0);
        QVERIFY(!m_window->LogForm);
        QVERIFY(QFile::exists(path));
    }

    // Amounts of a text remittance are read exactly or refused, naming the field and the
    // record, with nothing posted.
    void textAmounts_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("adjustment");
        QTest::addColumn<QStringList>("posted"); // code amount; empty when refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("grouped") << "1,234.56" << "" << QStringList{"IPAY 1234.56"} << "";
        QTest::newRow("parentheses") << "(5.00)" << "" << QStringList{"IPAY -5.00"} << "";
        QTest::newRow("leading minus") << "-5" << "2.50"
                                       << QStringList{"IPAY -5.00", "WO 2.50"} << "";
        QTest::newRow("decimal comma") << "12,34" << "" << QStringList{}
                                       << "Invalid paid amount in record 2: 12,34";
        QTest::newRow("inner minus") << "12-34" << "" << QStringList{}
                                     << "Invalid paid amount in record 2: 12-34";
        QTest::newRow("trailing minus") << "60.00" << "5-" << QStringList{}
                                        << "Invalid adjustment amount in record 2: 5-";
        QTest::newRow("letter O") << "1O0.00" << "" << QStringList{}
                                  << "Invalid paid amount in record 2: 1O0.00";
        QTest::newRow("two points") << "12.34.56" << "" << QStringList{}
                                    << "Invalid paid amount in record 2: 12.34.56";
    }

    void textAmounts()
    {
        QFETCH(QString, paid);
        QFETCH(QString, adjustment);
        QFETCH(QStringList, posted);
        QFETCH(QString, refusal);
        TMessageRecorder messages;
        // A good record first: a refusal of the second posts neither.
        const QString text =
            QStringLiteral("\"SMITH,02/15/2024,99213,1.00,0\"\r\n"
                           "\"SMITH,12/31/2007,99213,\"\"%1\"\",\"\"%2\"\"\"\r\n")
                .arg(paid, adjustment);
        const QString path = WriteFile(QStringLiteral("amounts.rmt"), text);
        OpenWindow();
        Run(path);
        QCOMPARE(messages.Count(), 0);
        QStringList found;
        for (const QVariantMap &line : Posted())
            if (line.value("INVOICE").toString() == u"10028")
                found << line.value("CODE").toString() + u' ' + line.value("AMOUNT").toString();
        QCOMPARE(found, posted);
        if (refusal.isEmpty()) {
            QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        } else {
            QCOMPARE(Posted().size(), 0);
            QCOMPARE(m_window->Memo1->toPlainText(), refusal);
            QVERIFY(QFile::exists(path));
        }
    }

    // A claim that cannot be right for its bill is held: nothing of it is written, the rest
    // of the check posts, and the run lists the claim, its patient and bill, and why. The file
    // keeps its name while a claim of it is held, so it can be run again once that is settled.
    void claimHeld_data()
    {
        QTest::addColumn<QString>("claim"); // to JONES's bill 10026 of 140.00, before DOE's
        QTest::addColumn<QString>("total"); // of the check
        QTest::addColumn<QString>("paidBy"); // a payer whose mark says it paid the claim
        QTest::addColumn<QString>("paidLine"); // what that payer's lines on file hold: paid/CO
        QTest::addColumn<QString>("owed");   // the bill's BALANCE; empty: its charges
        QTest::addColumn<QString>("held");  // the run's line; empty when the claim posts
        const QString who =
            QStringLiteral("Claim JONESB10026 of patient JONES, bill 10026, not posted: ");
        const QString neverPaid = who + QStringLiteral("it takes back $90.00 paid by AETNA, but "
                                                       "no payment of this claim by AETNA is "
                                                       "on file.");
        QTest::newRow("reversal never paid") << ReversalJones << "-40.00" << "" << "" << ""
                                             << neverPaid;
        QTest::newRow("reversal of another payer's payment")
            << ReversalJones << "-40.00" << "MEDI" << "90" << "50" << neverPaid;
        // Its account: 90.00 paid, 50.00 written off under CO.
        QTest::newRow("reversal of its payment")
            << ReversalJones << "-40.00" << "AETNA" << "90/50" << "50" << "";
        // The marks say the claim was processed; its lines say what it paid.
        QTest::newRow("reversal of a claim that paid nothing")
            << ReversalJones << "-40.00" << "AETNA" << "" << "" << neverPaid;
        QTest::newRow("reversal past what was paid")
            << ReversalJones << "-40.00" << "AETNA" << "50" << "90"
            << who + "it takes back $90.00 paid by AETNA, but the payments of AETNA on the bill "
                     "hold $50.00.";
        QTest::newRow("charges not the bill's")
            << "CLP*JONESB10026*1*100*70.00**MC*CTRL2~CAS*CO*45*30.00~" << "120.00" << "" << ""
            << "" << who + "the payer's claim charges $100.00, but the bill's charges are $140.00.";
        QTest::newRow("pays past what is owed")
            << "CLP*JONESB10026*1*140*99999999879.99**MC*CTRL2~CAS*CO*45*-99999999739.99~"
            << "99999999929.99" << "" << "" << ""
            << who + "it pays $99,999,999,879.99, more than the $140.00 the bill owes.";
        // Another payer paid 90.00 of the bill: what this one pays and writes off is more
        // than the rest.
        QTest::newRow("pays and writes off past what is owed")
            << "CLP*JONESB10026*1*140*40.00**MC*CTRL2~CAS*CO*45*100.00~" << "90.00" << "MEDI"
            << "90" << "50"
            << who + "it pays $40.00 and adjusts $100.00 off, more than the $50.00 the bill owes.";
        QTest::newRow("takes money back without a reversal")
            << "CLP*JONESB10026*1*140*-10.00**MC*CTRL2~CAS*CO*45*150.00~" << "40.00" << "" << ""
            << "" << who + "it pays ($10.00) and is no reversal (status 22).";
        QTest::newRow("patient owes past the charge")
            << "CLP*JONESB10026*1*140*0**MC*CTRL2~CAS*PR*1*150.00~CAS*CO*45*-10.00~" << "50.00"
            << "" << "" << ""
            << who + "it makes the patient owe $150.00, more than its charge of $140.00.";
        QTest::newRow("denied, paying")
            << "CLP*JONESB10026*4*140*140.00**MC*CTRL2~" << "190.00" << "" << "" << ""
            << who + "it is denied (status 4), but pays $140.00.";
        QTest::newRow("pays what is owed")
            << "CLP*JONESB10026*1*140*140.00**MC*CTRL2~" << "190.00" << "" << "" << "" << "";
    }

    void claimHeld()
    {
        QFETCH(QString, claim);
        QFETCH(QString, total);
        QFETCH(QString, paidBy);
        QFETCH(QString, paidLine);
        QFETCH(QString, owed);
        QFETCH(QString, held);
        if (!paidBy.isEmpty())
            m_fx.Add(*m_fx.Form->BillHistory,
                     {{"INVOICE", 10026}, {"DATE", QDate(2024, 2, 20)}, {"METHOD", "R"},
                      {"BILL_CODE", paidBy}, {"DESC", "Check CHK1"},
                      {"NOTES", "Claim JONESB10026 status 1"}});
        if (!paidLine.isEmpty())
            AddPaymentOnFile(10026, 1, "JONES", paidBy.toLatin1().constData(),
                             paidLine.section(u'/', 0, 0).toLatin1().constData());
        if (paidLine.contains(u'/'))
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", 10026}, {"ITEM", 1}, {"PATIENT", "JONES"}, {"CLIENT", "JONES"},
                      {"CLIENTTYPE", "S"}, {"CODE", "WO"}, {"CODE_TYPE", "WO"},
                      {"AMOUNT", Money(paidLine.section(u'/', 1).toLatin1().constData())},
                      {"UNITS", 1},
                      {"EXTENDED", QVariant::fromValue(
                                       (-*TMoney::Parse(paidLine.section(u'/', 1))).ToDecimal(2))},
                      {"EMPLOYEE", "DR1"}, {"DATE", QDate(2024, 2, 28)}, {"PAYOR_CODE", paidBy},
                      {"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}, {"NOTES", OnFile}});
        if (!owed.isEmpty())
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026},
                           {{"BALANCE", Money(owed.toLatin1().constData())}});
        const QString text = Check(QStringLiteral("CHK3"), total.toLatin1().constData(),
                                   QStringLiteral("LX*1~") + claim + QLatin1String(ClaimDoe));
        const QVariantMap before = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026});
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        TRemitPosting posting(options);
        // A held claim holds no other: DOE's 50.00 posts whatever the check's total, and the
        // deposit, the check's whole amount, says what of it waits unapplied and for which
        // claim.
        QCOMPARE(posting.Post835(text), TRemitPosting::TResult::Posted);
        QCOMPARE(posting.Held(), held.isEmpty() ? QStringList() : QStringList{held});
        QStringList bills;
        for (const QVariantMap &line : Posted())
            bills << line.value("INVOICE").toString();
        bills.removeDuplicates();
        bills.sort();
        QCOMPARE(bills, held.isEmpty() ? QStringList({"10026", "10027"}) : QStringList{"10027"});
        const QList<QVariantMap> deposits = Rows(*m_fx.Form->Deposit);
        QCOMPARE(deposits.size(), 1);
        const TMoney heldPays = held.isEmpty() ? TMoney()
                                               : *TMoney::Parse(total) - TMoney::FromCents(5000);
        QCOMPARE(deposits.constFirst().value("PAYMENT").toString(), total);
        QCOMPARE(*TMoney::Parse(deposits.constFirst().value("APPLIED").toString()),
                 *TMoney::Parse(total) - heldPays);
        QCOMPARE(*TMoney::Parse(deposits.constFirst().value("UNAPPLIED").toString()), heldPays);
        if (!held.isEmpty()) {
            QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026}), before);
            QVERIFY(posting.LogText().contains(QStringLiteral("** Held, not posted\r\n") + held
                                               + QStringLiteral("\r\n")));
            if (heldPays != TMoney())
                QCOMPARE(posting.Unapplied(),
                         QStringList({QStringLiteral("Check CHK3 of AETNA: its deposit of %1 is "
                                                     "applied $50.00, and %2 of it is unapplied.")
                                          .arg(MoneyText(*TMoney::Parse(total)),
                                               MoneyText(heldPays)),
                                      QStringLiteral("  Claim JONESB10026 of patient JONES, "
                                                     "bill 10026, held: its %1 waits to be "
                                                     "posted by hand.")
                                          .arg(MoneyText(heldPays))}));
        }

        // The window lists it after the run, and the run again holds it again.
        const QString path = WriteFile(QStringLiteral("held.rmt"), text);
        OpenWindow();
        m_window->MaskEditDeduct->setText(QStringLiteral("DD"));
        Run(path);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 1);
        if (held.isEmpty()) {
            QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        } else {
            QVERIFY(m_window->LogForm);
            QVERIFY(m_window->LogForm->LogText.contains(held));
            // The reason is read whole where the list opens, with no sideways scrolling.
            auto *memo = m_window->LogForm->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
            QVERIFY(memo && memo->isVisible());
            QCoreApplication::processEvents();
            QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
            QVERIFY(QFile::exists(path));
            QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026}), before);
        }
    }

    // The log opens as wide as its longest line, and a line wider than the screen wraps:
    // nothing of a line is ever out of sight to the right.
    void logShowsWholeLines_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("short") << 40;
        QTest::newRow("wider than the window's default") << 95;
        QTest::newRow("wider than the screen") << 600;
    }
    void logShowsWholeLines()
    {
        QFETCH(int, length);
        QString line;
        while (line.size() < length)
            line += QStringLiteral("held claim reason ");
        line.truncate(length);
        auto *log = new TLogForm;
        const QScopeGuard closed([log] { log->close(); });
        ShowLogText(log, QStringLiteral("** Held, not posted\r\n") + line + QStringLiteral("\r\n"),
                    false);
        QVERIFY(QTest::qWaitForWindowExposed(log));
        QCoreApplication::processEvents();
        QCOMPARE(log->Memo1->horizontalScrollBar()->maximum(), 0);
        const int room = log->screen()->availableGeometry().width();
        // A line well inside the screen stays one line.
        const bool fits = QFontMetrics(log->Memo1->font()).horizontalAdvance(line) < room - 150;
        if (fits)
            QCOMPARE(log->Memo1->document()->findBlockByNumber(1).layout()->lineCount(), 1);
        QVERIFY(log->width() <= room);
    }

    // Each claim states the payer's account of its bill lines as it now stands, read from
    // that payer's own lines: files posted in order to JONES's bill 10026 (99212 80.00 and
    // 81002 60.00; AETNA first, MEDI second), then the bill's non-charge lines summed by
    // code, its balance, what was held, and what the logs said.
    void accountOfEachPayer_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("ledger"); // code and sum of the bill's other lines
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("said"); // found in the logs of the runs
        const QString who =
            QStringLiteral("Claim JONESB10026 of patient JONES, bill 10026, not posted: ");
        const auto medi = [](const char *trace, const char *total, const QString &claims) {
            return Checks({CheckSet(QLatin1String(trace), total, claims, 1,
                                    QStringLiteral("88888"))});
        };
        const QString paidJones = Check("CHK3", "90.00", LX({ClaimJones}));
        const QStringList settled{"IPAY 90.00", "WO 50.00"};
        // The standard shape of a reversal: every amount negated, SVC02 too.
        const char *const reversal =
            "CLP*JONESB10026*22*-140*-90.00**MC*CTRL2~"
            "SVC*HC:99212*-80*-50.00**1~DTM*472*20240215~CAS*CO*45*-30.00~REF*6R*10026001~"
            "SVC*HC:81002*-60*-40.00**1~DTM*472*20240215~CAS*CO*45*-20.00~REF*6R*10026002~";
        const char *const correction =
            "CLP*JONESB10026*1*140*100.00**MC*CTRL2~"
            "SVC*HC:99212*80*60.00**1~DTM*472*20240215~CAS*CO*45*20.00~REF*6R*10026001~"
            "SVC*HC:81002*60*40.00**1~DTM*472*20240215~CAS*CO*45*20.00~REF*6R*10026002~";
        QTest::newRow("reversal with negated lines, then its correction")
            << "" << QStringList{paidJones, Check("CHK4", "10.00", LX({reversal, correction}))}
            << QStringList{"IPAY 100.00", "WO 40.00"} << "0.00" << QStringList{}
            << QStringList{};
        QTest::newRow("correction, then the reversal it corrects")
            << "" << QStringList{paidJones, Check("CHK4", "10.00", LX({correction, reversal}))}
            << QStringList{"IPAY 100.00", "WO 40.00"} << "0.00" << QStringList{}
            << QStringList{};
        // A reversal answers one payment of the claim: after a payment twice, or a
        // correction sent before the reversal of its original, the ledger ends where the
        // payer's files net.
        const QString paidAgain = QStringLiteral("Claim JONESB10026 of patient JONES, bill 10026, "
                                                 "was paid in check CHK3 too: its payment of %1 "
                                                 "is posted again, its adjustments %2.");
        QTest::newRow("paid twice, one payment recouped")
            << ""
            << QStringList{paidJones, Check("CHK4", "90.00", LX({ClaimJones})),
                           Check("CHK5", "-90.00", LX({reversal}))}
            << settled << "0.00" << QStringList{}
            << QStringList{paidAgain.arg("$90.00", "are not"),
                           "Claim JONESB10026 of patient JONES, bill 10026, reversal (status 22): "
                           "it takes back the payment of $90.00 in check CHK3 alone; AETNA's other "
                           "payments of it stand."};
        QTest::newRow("correction in a check before the reversal of its original")
            << ""
            << QStringList{paidJones, Check("CHK4", "100.00", LX({correction})),
                           Check("CHK5", "-90.00", LX({reversal}))}
            << QStringList{"IPAY 100.00", "WO 40.00"} << "0.00" << QStringList{}
            << QStringList{paidAgain.arg("$100.00", "replace the ones before"),
                           "Claim JONESB10026 of patient JONES, bill 10026, posted: it leaves "
                           "the bill in credit by $90.00, a refund due."};
        // The first payment was posted before lines named their check: it is one payment
        // all the same.
        QTest::newRow("paid twice, the payment older than checks on lines recouped")
            << "paid without its check"
            << QStringList{Check("CHK4", "90.00",
                                 LX({"CLP*JONESB10026*1*140*90.00**MC*CTRL2~CAS*CO*45*50.00~"})),
                           Check("CHK5", "-90.00", LX({ReversalJones}))}
            << settled << "0.00" << QStringList{}
            << QStringList{"it takes back the payment of $90.00 in a check posted before lines "
                           "named theirs alone",
                           "was paid in check"};
        QTest::newRow("reversal of neither payment nor both")
            << ""
            << QStringList{paidJones, Check("CHK4", "90.00", LX({ClaimJones})),
                           Check("CHK5", "-70.00",
                                 LX({"CLP*JONESB10026*22*-140*-70.00**MC*CTRL2~"
                                     "CAS*CO*45*-70.00~"}))}
            << QStringList{"IPAY 180.00", "WO 50.00"} << "-90.00"
            << QStringList{who + "it takes back $70.00 paid by AETNA, line by line neither one "
                                 "of AETNA's payments of the claim ($90.00 in check CHK3, "
                                 "$90.00 in check CHK4) nor all of them ($180.00)."}
            << QStringList{paidAgain.arg("$90.00", "are not")};
        QTest::newRow("reversal of the correction while its original stands")
            << ""
            << QStringList{paidJones, Check("CHK4", "100.00", LX({correction})),
                           Check("CHK5", "-100.00",
                                 LX({"CLP*JONESB10026*22*-140*-100.00**MC*CTRL2~"
                                     "SVC*HC:99212*-80*-60.00**1~DTM*472*20240215~"
                                     "CAS*CO*45*-20.00~REF*6R*10026001~"
                                     "SVC*HC:81002*-60*-40.00**1~DTM*472*20240215~"
                                     "CAS*CO*45*-20.00~REF*6R*10026002~"}))}
            << settled << "0.00" << QStringList{}
            << QStringList{paidAgain.arg("$100.00", "replace the ones before"),
                           "Claim JONESB10026 of patient JONES, bill 10026, reversal (status 22): "
                           "it takes back the payment of $100.00 in check CHK4 alone; AETNA's "
                           "other payments of it stand."};
        // The later claim put a patient's share where the earlier one wrote off: its reversal
        // takes the share away and the write-off stands again.
        QTest::newRow("paid again with a patient's share, that payment recouped")
            << ""
            << QStringList{paidJones,
                           Check("CHK4", "100.00",
                                 LX({"CLP*JONESB10026*1*140*100.00*20*MC*CTRL2~"
                                     "SVC*HC:99212*80*60.00**1~DTM*472*20240215~"
                                     "CAS*PR*1*20.00~REF*6R*10026001~"
                                     "SVC*HC:81002*60*40.00**1~DTM*472*20240215~"
                                     "CAS*CO*45*20.00~REF*6R*10026002~"})),
                           Check("CHK5", "-100.00",
                                 LX({"CLP*JONESB10026*22*-140*-100.00*-20*MC*CTRL2~"
                                     "SVC*HC:99212*-80*-60.00**1~DTM*472*20240215~"
                                     "CAS*PR*1*-20.00~REF*6R*10026001~"
                                     "SVC*HC:81002*-60*-40.00**1~DTM*472*20240215~"
                                     "CAS*CO*45*-20.00~REF*6R*10026002~"}))}
            << settled << "0.00" << QStringList{}
            << QStringList{paidAgain.arg("$100.00", "replace the ones before"),
                           "it takes back the payment of $100.00 in check CHK4 alone"};
        QTest::newRow("denial, then the payment")
            << ""
            << QStringList{Check("CHK3", "0.00",
                                 LX({"CLP*JONESB10026*4*140*0**MC*CTRL2~CAS*CO*50*140.00~"})),
                           Check("CHK4", "90.00", LX({ClaimJones}))}
            << settled << "0.00" << QStringList{}
            << QStringList{"ADDED DENIED ADJUSTMENT of $140.00 to invoice 10026 (CO-50)",
                           "Claim JONESB10026 of patient JONES, bill 10026, denied (status 4): "
                           "its adjustments CO-50 $140.00 were posted as denied.",
                           "Claim JONESB10026 of patient JONES, bill 10026, posted: its "
                           "adjustments CO-50 ($140.00) take back what AETNA's denial (status 4) "
                           "in check CHK3 wrote off."};
        QTest::newRow("CR counts against what is owed")
            << ""
            << QStringList{medi("CHK5", "90.00",
                                LX({"CLP*JONESB10026*1*140*90.00**MC*M1~CAS*CO*45*20.00~"
                                    "CAS*PR*1*30.00~"})),
                           Check("CHK3", "30.00",
                                 LX({"CLP*JONESB10026*2*140*30.00**MC*CTRL2~CAS*CR*45*110.00~"}))}
            << QStringList{"DD 30.00", "IPAY 90.00", "WO 20.00"} << "30.00"
            << QStringList{who + "it pays $30.00 and adjusts $110.00 off, more than the $30.00 "
                                 "the bill owes."}
            << QStringList{};
        // The claim as a whole owes no more than the bill, but its first line takes off
        // what MEDI paid of that line again.
        QTest::newRow("line past what it owes")
            << ""
            << QStringList{medi("CHK5", "50.00",
                                LX({"CLP*JONESB10026*1*80*50.00**MC*M1~SVC*HC:99212*80*50.00**1~"
                                    "CAS*PR*1*30.00~REF*6R*10026001~"})),
                           Check("CHK3", "50.00",
                                 LX({"CLP*JONESB10026*2*140*50.00**MC*CTRL2~"
                                     "SVC*HC:99212*80*50.00**1~CAS*CO*45*30.00~REF*6R*10026001~"
                                     "SVC*HC:81002*60*0**1~CAS*PR*1*60.00~REF*6R*10026002~"}))}
            << QStringList{"DD 30.00", "IPAY 50.00"} << "90.00"
            << QStringList{who + "its line for the bill's line 1 pays and adjusts $80.00 off, "
                                 "more than the $30.00 the line owes."}
            << QStringList{};
        QTest::newRow("adjustment of no group")
            << ""
            << QStringList{Check("CHK3", "100.00",
                                 LX({"CLP*JONESB10026*1*140*100.00**MC*CTRL2~CAS**45*40.00~"}))}
            << QStringList{} << "140.00"
            << QStringList{who + "its adjustment 45 of $40.00 has no group (CAS01)."}
            << QStringList{};
        QTest::newRow("adjustment of an unknown group")
            << ""
            << QStringList{Check("CHK3", "100.00",
                                 LX({"CLP*JONESB10026*1*140*100.00**MC*CTRL2~CAS*XX*45*40.00~"}))}
            << QStringList{} << "140.00"
            << QStringList{who + "its adjustment group XX (CAS01) is not one of CO, CR, OA, PI "
                                 "and PR."}
            << QStringList{};
        QTest::newRow("OA-23 on a primary with no earlier payer")
            << ""
            << QStringList{Check("CHK3", "10.00",
                                 LX({"CLP*JONESB10026*1*140*10.00**MC*CTRL2~CAS*OA*23*130.00~"}))}
            << QStringList{} << "140.00"
            << QStringList{who + "it adjusts $130.00 under OA-23, an earlier payer's share, but "
                                 "no other payer's account of the bill is on file and the claim "
                                 "is not one processed after another payer (status 1)."}
            << QStringList{};
        QTest::newRow("reversal putting back more write-off than written")
            << ""
            << QStringList{paidJones,
                           Check("CHK4", "-90.00",
                                 LX({"CLP*JONESB10026*22*-140*-90.00**MC*CTRL2~"
                                     "CAS*CO*45*-80.00~CAS*PR*1*30.00~"}))}
            << settled << "0.00"
            << QStringList{who + "it takes back the adjustments CO $80.00, PR ($30.00), but "
                                 "AETNA's adjustments of the claim hold CO $50.00."}
            << QStringList{};
        QTest::newRow("reversal leaving a line of the payer's")
            << ""
            << QStringList{paidJones,
                           Check("CHK4", "-50.00",
                                 LX({"CLP*JONESB10026*22*-80*-50.00**MC*CTRL2~"
                                     "SVC*HC:99212*-80*-50.00**1~DTM*472*20240215~"
                                     "CAS*CO*45*-30.00~REF*6R*10026001~"}))}
            << settled << "0.00"
            << QStringList{who + "it does not take back AETNA's account of the bill's line 2, so "
                                 "it is not the whole of what AETNA paid and adjusted."}
            << QStringList{};
        QTest::newRow("processed claim taking an adjustment back")
            << ""
            << QStringList{Check("CHK3", "100.00",
                                 LX({"CLP*JONESB10026*1*140*100.00**MC*CTRL2~CAS*CO*45*50.00~"
                                     "CAS*OA*94*-10.00~"}))}
            << QStringList{} << "140.00"
            << QStringList{who + "it adjusts ($10.00) under OA-94 and is no reversal (status 22)."}
            << QStringList{};
        // The first line was paid in a check before: paid again, its write-off stands; the
        // second is paid for the first time.
        QTest::newRow("line paid before under another check")
            << ""
            << QStringList{Check("CHK3", "50.00",
                                 LX({"CLP*JONESB10026*1*80*50.00**MC*CTRL2~SVC*HC:99212*80*50.00"
                                     "**1~DTM*472*20240215~CAS*CO*45*30.00~REF*6R*10026001~"})),
                           Check("CHK4", "90.00", LX({ClaimJones}))}
            << QStringList{"IPAY 140.00", "WO 50.00"} << "-50.00" << QStringList{}
            << QStringList{"Claim JONESB10026 of patient JONES, bill 10026, was paid in check "
                           "CHK3 too: its payment of $90.00 is posted again, its adjustments "
                           "are not."};
        // The check is on file: its claim again, its status changed, is no second payment.
        QTest::newRow("check sent again, a claim's status changed")
            << ""
            << QStringList{paidJones,
                           Check("CHK3", "90.00",
                                 LX({ClaimJones}).replace(QStringLiteral("JONESB10026*1*"),
                                                          QStringLiteral("JONESB10026*19*")))}
            << settled << "0.00" << QStringList{} << QStringList{};
        QTest::newRow("reversal that pays")
            << ""
            << QStringList{paidJones,
                           Check("CHK4", "10.00",
                                 LX({"CLP*JONESB10026*22*-140*10.00**MC*CTRL2~"
                                     "CAS*CO*45*-150.00~"}))}
            << settled << "0.00"
            << QStringList{who + "it takes back ($10.00) paid by AETNA, but the payments of "
                                 "AETNA on the bill hold $90.00."}
            << QStringList{};
        const auto listed = [](const char *paid, const char *claim) {
            return QStringList{Check("CHK3", paid, LX({claim}))};
        };
        QTest::newRow("predetermination")
            << ""
            << listed("100.00", "CLP*JONESB10026*25*140*100.00**MC*CTRL2~CAS*CO*45*40.00~")
            << QStringList{} << "140.00" << QStringList{}
            << QStringList{"** Moving no money, not posted\r\nClaim JONESB10026 of patient "
                           "JONES, bill 10026, not posted: it is a predetermination (status "
                           "25), which moves no money."};
        QTest::newRow("not the payer's claim")
            << "" << listed("0.00", "CLP*JONESB10026*23*140*0**MC*CTRL2~CAS*CO*45*140.00~")
            << QStringList{} << "140.00" << QStringList{}
            << QStringList{"not posted: the payer says it is not its claim (status 23), which "
                           "moves no money."};
        QTest::newRow("status not read")
            << "" << listed("0.00", "CLP*JONESB10026*5*140*0**MC*CTRL2~CAS*CO*45*140.00~")
            << QStringList{} << "140.00" << QStringList{}
            << QStringList{"not posted: its status 5 (CLP02) is not one that is posted, so no "
                           "money of it moves."};
        // The file posts the check's other claim.
        QTest::newRow("line control number that cannot be read")
            << ""
            << QStringList{Check("CHK3", "140.00",
                                 LX({ClaimJones, ClaimDoe})
                                     .replace(QStringLiteral("REF*6R*10026001"),
                                              QStringLiteral("REF*6R*10026X01")))}
            << QStringList{} << "140.00"
            << QStringList{who + "its line 99212 has a line control number (REF*6R) 10026X01 "
                                 "that names no line of a bill."}
            << QStringList{"ADDED PAYMENT of $50.00 to invoice 10027"};
        // Valid files that must post.
        QTest::newRow("bill with a patient charge")
            << "patient charge"
            << QStringList{Check("CHK3", "100.00",
                                 LX({"CLP*JONESB10026*1*140*100.00**MC*CTRL2~CAS*CO*45*40.00~"}))}
            << QStringList{"IPAY 100.00", "WO 40.00"} << "25.00" << QStringList{}
            << QStringList{};
        QTest::newRow("claim split over two checks")
            << ""
            << QStringList{Check("CHK3", "50.00",
                                 LX({"CLP*JONESB10026*1*80*50.00**MC*CTRL2~SVC*HC:99212*80*50.00"
                                     "**1~DTM*472*20240215~CAS*CO*45*30.00~REF*6R*10026001~"})),
                           Check("CHK4", "40.00",
                                 LX({"CLP*JONESB10026*1*60*40.00**MC*CTRL2~SVC*HC:81002*60*40.00"
                                     "**1~DTM*472*20240215~CAS*CO*45*20.00~REF*6R*10026002~"}))}
            << settled << "0.00" << QStringList{} << QStringList{};
        QTest::newRow("downcoded line named by SVC06")
            << ""
            << QStringList{Check("CHK3", "90.00",
                                 LX({"CLP*JONESB10026*1*140*90.00**MC*CTRL2~"
                                     "SVC*HC:99211*80*50.00**1*HC:99212~DTM*472*20240215~"
                                     "CAS*CO*45*30.00~SVC*HC:81002*60*40.00**1~"
                                     "DTM*472*20240215~CAS*CO*45*20.00~"}))}
            << settled << "0.00" << QStringList{} << QStringList{};
        QTest::newRow("lines dated at claim level")
            << ""
            << QStringList{Check("CHK3", "90.00",
                                 LX({"CLP*JONESB10026*1*140*90.00**MC*CTRL2~DTM*232*20240214~"
                                     "DTM*233*20240216~SVC*HC:99212*80*50.00**1~"
                                     "CAS*CO*45*30.00~SVC*HC:81002*60*40.00**1~"
                                     "CAS*CO*45*20.00~"}))}
            << settled << "0.00" << QStringList{} << QStringList{};
        const QString primary = QStringLiteral("CLP*JONESB10026*1*140*90.00**MC*CTRL2~"
                                               "CAS*CO*45*20.00~CAS*PR*1*30.00~");
        const QString secondary =
            QStringLiteral("CLP*JONESB10026*2*140*30.00**MC*M1~CAS*OA*23*110.00~");
        QTest::newRow("secondary with OA-23 after the primary")
            << ""
            << QStringList{Check("CHK3", "90.00", QStringLiteral("LX*1~") + primary),
                           medi("CHK5", "30.00", QStringLiteral("LX*1~") + secondary)}
            << QStringList{"DD 30.00", "IPAY 120.00", "WO 20.00"} << "0.00" << QStringList{}
            << QStringList{};
        // The prior payer's share stated at claim level comes off the lines as it would
        // stated on them: Σ SVC03 − the claim's CAS is CLP04.
        const QString primaryOfTwoLines =
            Check("CHK3", "90.00",
                  LX({"CLP*JONESB10026*1*140*90.00**MC*CTRL2~"
                      "SVC*HC:99212*80*50.00**1~DTM*472*20240215~CAS*CO*45*10.00~"
                      "CAS*PR*1*20.00~REF*6R*10026001~"
                      "SVC*HC:81002*60*40.00**1~DTM*472*20240215~CAS*CO*45*10.00~"
                      "CAS*PR*1*10.00~REF*6R*10026002~"}));
        const QString secondaryOfTwoLines =
            medi("CHK5", "30.00",
                 LX({"CLP*JONESB10026*2*140*30.00**MC*M1~CAS*OA*23*110.00~"
                     "SVC*HC:99212*80*80.00**1~DTM*472*20240215~REF*6R*10026001~"
                     "SVC*HC:81002*60*60.00**1~DTM*472*20240215~REF*6R*10026002~"}));
        QTest::newRow("secondary with OA-23 at claim level after a primary on its lines")
            << "" << QStringList{primaryOfTwoLines, secondaryOfTwoLines}
            << QStringList{"DD 30.00", "IPAY 120.00", "WO 20.00"} << "0.00" << QStringList{}
            << QStringList{"ADDED PAYMENT of $20.00 to invoice 10026",
                           "ADDED PAYMENT of $10.00 to invoice 10026"};
        // Before the primary's, with two lines: which line holds how much of the primary's
        // part is not told, so the secondary's 30.00 stands for the bill as a whole and both
        // of the primary's lines still fit.
        QTest::newRow("secondary with OA-23 at claim level on two lines before its primary")
            << "" << QStringList{secondaryOfTwoLines, primaryOfTwoLines}
            << QStringList{"DD 30.00", "IPAY 120.00", "WO 20.00"} << "0.00" << QStringList{}
            << QStringList{"ADDED PAYMENT of $30.00 to invoice 10026"};
        // Sent before the primary's, the secondary's claim-level OA-23 comes off its line:
        // it paid the line 20.00, and the primary's 50.00 and 10.00 still fit.
        QTest::newRow("secondary with OA-23 at claim level before its primary")
            << ""
            << QStringList{medi("CHK5", "20.00",
                                LX({"CLP*JONESB10026*2*80*20.00**MC*M1~CAS*OA*23*60.00~"
                                    "SVC*HC:99212*80*80.00**1~DTM*472*20240215~"
                                    "REF*6R*10026001~"})),
                           Check("CHK3", "50.00",
                                 LX({"CLP*JONESB10026*1*80*50.00**MC*CTRL2~"
                                     "SVC*HC:99212*80*50.00**1~DTM*472*20240215~CAS*CO*45*10.00~"
                                     "CAS*PR*1*20.00~REF*6R*10026001~"}))}
            << QStringList{"DD 20.00", "IPAY 70.00", "WO 10.00"} << "60.00" << QStringList{}
            << QStringList{"ADDED PAYMENT of $20.00 to invoice 10026"};
        QTest::newRow("two payers' checks of one trace number in one file")
            << ""
            << QStringList{Checks({CheckSet("CHK3", "90.00", QStringLiteral("LX*1~") + primary,
                                            1),
                                   CheckSet("CHK3", "30.00", QStringLiteral("LX*1~") + secondary,
                                            2, QStringLiteral("88888"))})}
            << QStringList{"DD 30.00", "IPAY 120.00", "WO 20.00"} << "0.00" << QStringList{}
            << QStringList{};
        QTest::newRow("payment onto a bill written off by hand")
            << "written off" << QStringList{paidJones}
            << QStringList{"IPAY 90.00", "WO 190.00"} << "-140.00" << QStringList{}
            << QStringList{"Claim JONESB10026 of patient JONES, bill 10026, posted: it leaves "
                           "the bill in credit by $140.00, a refund due."};
        // A payer answering each line of the bill as a claim of its own: both post when
        // each answers its own line; two answering one line are held together, the check's
        // other bill posted.
        const QString lineOne = QStringLiteral(
            "CLP*JONESB10026*1*80*50.00**MC*CTRL2~SVC*HC:99212*80*50.00**1~DTM*472*20240215~"
            "CAS*CO*45*30.00~REF*6R*10026001~");
        const QString lineTwo = QStringLiteral(
            "CLP*JONESB10026*1*60*40.00**MC*CTRL2~SVC*HC:81002*60*40.00**1~DTM*472*20240215~"
            "CAS*CO*45*20.00~REF*6R*10026002~");
        QTest::newRow("two claims of one bill in one check, a line each")
            << "" << QStringList{Check("CHK3", "90.00", QStringLiteral("LX*1~") + lineOne + lineTwo)}
            << settled << "0.00" << QStringList{} << QStringList{};
        // A claim the payer split in two, each part with the patient's share stated for it as
        // a whole: each part's share is its own lines', however large next to the other's.
        QTest::newRow("two claims of one bill in one check, each with a claim-level share")
            << ""
            << QStringList{Check(
                   "CHK3", "40.00",
                   QStringLiteral("LX*1~CLP*JONESB10026*1*80*10.00**MC*CTRL2~CAS*PR*1*50.00~"
                                  "SVC*HC:99212*80*60.00**1~DTM*472*20240215~CAS*CO*45*20.00~"
                                  "REF*6R*10026001~CLP*JONESB10026*1*60*30.00**MC*CTRL2~"
                                  "CAS*PR*1*15.00~SVC*HC:81002*60*45.00**1~DTM*472*20240215~"
                                  "CAS*CO*45*15.00~REF*6R*10026002~"))}
            << QStringList{"DD 65.00", "IPAY 40.00", "WO 35.00"} << "65.00" << QStringList{}
            << QStringList{"ADDED PAYMENT of $10.00 to invoice 10026",
                           "ADDED PAYMENT of $30.00 to invoice 10026"};
        QTest::newRow("two claims of one bill in one check, one line")
            << ""
            << QStringList{Check("CHK3", "150.00",
                                 QStringLiteral("LX*1~") + lineOne + lineOne
                                     + QLatin1String(ClaimDoe))}
            << QStringList{} << "140.00"
            << QStringList{who + "it goes with claim JONESB10026 (status 1) of the same check, "
                                 "which is held.",
                           who + "it answers the bill's line 1, which claim JONESB10026 (status "
                                 "1) of the same check answers too."}
            << QStringList{"ADDED PAYMENT of $50.00 to invoice 10027"};
        QTest::newRow("patient paid ahead of the payer")
            << "patient paid" << QStringList{paidJones}
            << QStringList{"IPAY 90.00", "PPAY 70.00", "WO 50.00"} << "-70.00" << QStringList{}
            << QStringList{};
        // Lines posted before lines named their payer: what the payer holds cannot be told.
        QTest::newRow("reversal of money that names no payer")
            << "no payer" << QStringList{Check("CHK4", "10.00", LX({ReversalJones,
                                                                   CorrectionJones}))}
            << settled << "0.00"
            << QStringList{who + "it takes back $90.00 paid by AETNA, but payment and write-off "
                                 "lines on the bill posted before lines named their payer name "
                                 "none, so what AETNA holds of it cannot be told. Post it by "
                                 "hand.",
                           who + "it goes with claim JONESB10026 (status 22) of the same "
                                 "check, which is held."}
            << QStringList{};
        // The upgrade gave the payment its payer by its deposit; the write-off has none.
        QTest::newRow("reversal of a write-off that names no payer")
            << "no payer write-off"
            << QStringList{Check("CHK4", "10.00", LX({ReversalJones, CorrectionJones}))}
            << settled << "0.00"
            << QStringList{who + "it takes back $90.00 paid by AETNA, but write-off lines on the "
                                 "bill posted before lines named their payer name none, so what "
                                 "AETNA holds of it cannot be told. Post it by hand.",
                           who + "it goes with claim JONESB10026 (status 22) of the same "
                                 "check, which is held."}
            << QStringList{};
    }

    void accountOfEachPayer()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, files);
        QFETCH(QStringList, ledger);
        QFETCH(QString, balance);
        QFETCH(QStringList, held);
        QFETCH(QStringList, said);
        m_fx.SetFields(*m_fx.Form->Contact, "CODE", {QStringLiteral("MEDI")},
                       {{"EMC_ID1", "88888"}});
        const auto restore = qScopeGuard([this] {
            m_fx.SetFields(*m_fx.Form->Contact, "CODE", {QStringLiteral("MEDI")},
                           {{"EMC_ID1", ""}});
        });
        const auto line = [this](int item, const char *code, const char *type,
                                 const char *amount, const char *extended,
                                 const QVariantMap &more) {
            QVariantMap row{{"INVOICE", 10026}, {"ITEM", item}, {"PATIENT", "JONES"},
                            {"CLIENT", "JONES"}, {"CLIENTTYPE", "S"}, {"CODE", code},
                            {"CODE_TYPE", type}, {"AMOUNT", Money(amount)}, {"UNITS", 1},
                            {"EXTENDED", Money(extended)}, {"EMPLOYEE", "DR1"},
                            {"DATE", QDate(2024, 2, 15)}, {"NOTES", OnFile}};
            row.insert(more);
            m_fx.Add(*m_fx.Form->Tran, row);
        };
        if (setup == u"patient charge") {
            line(3, "SUPPLY", "PC", "25", "25", {});
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026},
                           {{"CHARGES", Money("165")}, {"BALANCE", Money("165")}});
        } else if (setup == u"patient paid") {
            line(1, "PPAY", "PP", "70", "-70", {});
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"BALANCE", Money("70")}});
        } else if (setup.startsWith(u"no payer")) {
            line(1, "IPAY", "IP", "90", "-90",
                 setup == u"no payer" ? QVariantMap{} : QVariantMap{{"PAYOR_CODE", "AETNA"}});
            line(1, "WO", "WO", "50", "-50", {{"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}});
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"BALANCE", Money("0")}});
        } else if (setup == u"paid without its check") {
            line(1, "IPAY", "IP", "90", "-90", {{"PAYOR_CODE", "AETNA"}});
            line(1, "WO", "WO", "50", "-50",
                 {{"PAYOR_CODE", "AETNA"}, {"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}});
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"BALANCE", Money("0")}});
        } else if (setup == u"written off") {
            // By the staff, on the bill as a whole.
            line(3, "WO", "WO", "140", "-140", {});
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"BALANCE", Money("0")}});
        }
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        QStringList heldFound;
        QString logs;
        for (const QString &file : std::as_const(files)) {
            TRemitPosting posting(options);
            const TRemitPosting::TResult result = posting.Post835(file);
            QVERIFY2(result == TRemitPosting::TResult::Posted
                         || result == TRemitPosting::TResult::NothingPosted
                         || result == TRemitPosting::TResult::AlreadyPosted,
                     qPrintable(QString::number(int(result)) + u' ' + posting.LogText()));
            heldFound += posting.Held();
            logs += posting.LogText();
        }
        QCOMPARE(messages.Count(), 0);
        QMap<QString, TMoney> sums;
        for (const QVariantMap &row : Rows(*m_fx.Form->Tran))
            if (row.value("INVOICE").toString() == u"10026"
                && !IsChargeType(row.value("CODE_TYPE").toString()))
                sums[row.value("CODE").toString()] +=
                    *TMoney::Parse(row.value("AMOUNT").toString());
        QStringList found;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            if (*it != TMoney())
                found << it.key() + u' ' + it->ToString();
        QCOMPARE(found, ledger);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026}).value("BALANCE").toString(),
                 balance);
        QCOMPARE(heldFound, held);
        for (const QString &words : std::as_const(said))
            QVERIFY2(logs.contains(words), qPrintable(logs));
        // Every check that carries money has its deposit of its amount, whatever of it was
        // held.
        static const QRegularExpression checkMoney(
            QStringLiteral("BPR\\*I\\*([-0-9.]+)\\*[^~]*~TRN\\*1\\*([^*~]+)\\*"));
        QSet<QString> deposits;
        for (const QVariantMap &deposit : Rows(*m_fx.Form->Deposit))
            deposits << deposit.value("CHECK_NO").toString() + u' '
                            + deposit.value("PAYMENT").toString();
        for (const QString &file : std::as_const(files))
            for (const QRegularExpressionMatch &check : checkMoney.globalMatch(file))
                if (*TMoney::Parse(check.captured(1)) != TMoney())
                    QVERIFY2(deposits.contains(check.captured(2) + u' ' + check.captured(1)),
                             qPrintable(check.captured(0)));
        // No run took a payment for a second one unless the row says so.
        if (!said.join(QString()).contains(QStringLiteral("was paid in check")))
            QVERIFY2(!logs.contains(QStringLiteral("was paid in check")), qPrintable(logs));
    }

    // A bill that names the payer at no insurance level is posted and said so; no level of
    // it is marked paid (not the one the claim's status would name).
    void payerAtNoLevelOfTheBill()
    {
        const QString text = Check(
            QStringLiteral("CHK3"), "40.00",
            QStringLiteral("LX*1~CLP*DOEB10043*1*60*40.00**MC*CTRL9~SVC*HC:99213*60*40.00**1~"
                           "DTM*472*20240215~CAS*CO*45*20.00~REF*6R*10043001~"));
        TRemitPosting posting(PostingOptions());
        QCOMPARE(posting.Post835(text), TRemitPosting::TResult::Posted);
        const QString note = QStringLiteral("Claim DOEB10043 of patient DOE, bill 10043, posted: "
                                            "the bill names AETNA at no insurance level, so no "
                                            "level of it was marked paid.");
        QCOMPARE(posting.Notes(), QStringList{note});
        QVERIFY(posting.LogText().contains(QStringLiteral("** Posted, to be looked at\r\n") + note));
        QVERIFY(posting.Held().isEmpty());
        const QVariantMap bill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10043});
        QVERIFY(bill.value("INS1_PAID").toString() != u"True");
        QCOMPARE(PaymentsPosted().ToString(), QStringLiteral("40.00"));
    }

    // The payer's level of the bill is marked paid by its claim that states the account,
    // whichever the payer put first of it and its reversal; a reversal alone opens the claim
    // again and marks nothing.
    void payersLevelMarkedPaid_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("paid"); // INS1_PAID after the last file
        const QString paidJones = Check("CHK3", "90.00", LX({ClaimJones}));
        QTest::newRow("its claim processed") << QStringList{paidJones} << true;
        QTest::newRow("a reversal alone")
            << QStringList{paidJones, Check("CHK4", "90.00", LX({ReversalJones, ClaimSmith}))}
            << false;
        QTest::newRow("a reversal, then its correction")
            << QStringList{paidJones, Check("CHK4", "10.00", LX({ReversalJones, CorrectionJones}))}
            << true;
        QTest::newRow("a correction, then the reversal it corrects")
            << QStringList{paidJones, Check("CHK4", "10.00", LX({CorrectionJones, ReversalJones}))}
            << true;
    }

    void payersLevelMarkedPaid()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, paid);
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        for (const QString &file : std::as_const(files)) {
            // What the file before marked is not this file's doing.
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026},
                           {{"INS1_BILL", true}, {"INS1_PAID", false}});
            TRemitPosting posting(options);
            QCOMPARE(posting.Post835(file), TRemitPosting::TResult::Posted);
            QVERIFY2(posting.Held().isEmpty(), qPrintable(posting.LogText()));
        }
        const QVariantMap bill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026});
        QCOMPARE(bill.value("INS1_PAID").toString() == u"True", paid);
    }

    // A payer is found by the identifier after TRN03's first character, else by REF*2U, else
    // by N1*PR's identifier; a file naming no payer on file posts nothing.
    void payerFound_data()
    {
        QTest::addColumn<QString>("trn03"); // without its leading "1"
        QTest::addColumn<QString>("payerLoop"); // the segments that name the payer
        QTest::addColumn<QString>("errors");
        QTest::newRow("payer ID in TRN03") << "99999" << "N1*PR*AETNA~" << "";
        QTest::newRow("tax ID in TRN03, payer ID in REF*2U")
            << "512345678" << "N1*PR*AETNA~REF*2U*99999~" << "";
        QTest::newRow("tax ID in TRN03, payer ID in N1*PR")
            << "512345678" << "N1*PR*AETNA*XV*99999~" << "";
        QTest::newRow("no identifier on file")
            << "512345678" << "N1*PR*AETNA*XV*12121~REF*2U*34343~"
            << "Invalid Electronic Claims Payor ID: 512345678";
    }

    void payerFound()
    {
        QFETCH(QString, trn03);
        QFETCH(QString, payerLoop);
        QFETCH(QString, errors);
        const QString set =
            CheckSet(QStringLiteral("CHK3"), "90.00", LX({ClaimJones}), 1, trn03)
                .replace(QStringLiteral("N1*PR*AETNA~"), payerLoop);
        // SE counts the set's segments as they now are.
        static const QRegularExpression trailer(QStringLiteral("SE\\*\\d+\\*"));
        const QString text = Checks({QString(set).replace(
            trailer, QStringLiteral("SE*%1*").arg(set.count(u'~')))});
        TRemitPosting posting(PostingOptions());
        QCOMPARE(posting.Post835(text), errors.isEmpty()
                                            ? TRemitPosting::TResult::Posted
                                            : TRemitPosting::TResult::NothingPosted);
        QCOMPARE(posting.ErrorText(), errors);
        QCOMPARE(PaymentsPosted().ToString(),
                 errors.isEmpty() ? QStringLiteral("90.00") : QStringLiteral("0.00"));
        if (errors.isEmpty())
            QCOMPARE(Rows(*m_fx.Form->Deposit).value(0).value("PAYOR").toString(),
                     QStringLiteral("AETNA"));
    }

    // Every check (transaction set) of a file posts, each with its own deposit, and only then
    // is the file renamed; run again under that name it posts nothing and keeps the name. A
    // file with a check whose payer is not on file posts none of its checks.
    void everyCheckOfAFile()
    {
        TMessageRecorder messages;
        const QString unknown =
            Checks({CheckSet(QStringLiteral("CHK3"), "180.00", LX({ClaimSmith}), 1),
                    CheckSet(QStringLiteral("CHK4"), "90.00", LX({ClaimJones}), 2,
                             QStringLiteral("77777"))});
        QString path = WriteFile(QStringLiteral("two.rmt"), unknown);
        OpenWindow();
        m_window->MaskEditDeduct->setText(QStringLiteral("DD"));
        Run(path);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Posted().size(), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 0);
        QVERIFY(QFile::exists(path));
        QVERIFY(m_window->LogForm);
        QVERIFY(m_window->LogForm->LogText.contains(
            QStringLiteral("Invalid Electronic Claims Payor ID: 77777")));

        path = WriteFile(QStringLiteral("two.rmt"),
                         Checks({CheckSet(QStringLiteral("CHK3"), "180.00", LX({ClaimSmith}), 1),
                                 CheckSet(QStringLiteral("CHK4"), "90.00", LX({ClaimJones}), 2)}));
        Run(path);
        QCOMPARE(messages.Count(), 0);
        const auto deposits = [this] {
            QStringList found;
            for (const QVariantMap &deposit : Rows(*m_fx.Form->Deposit))
                found << deposit.value("CHECK_NO").toString() + u' '
                             + deposit.value("PAYMENT").toString() + u' '
                             + deposit.value("APPLIED").toString();
            found.sort();
            return found;
        };
        QCOMPARE(deposits(), (QStringList{"CHK3 180.00 180.00", "CHK4 90.00 90.00"}));
        QCOMPARE(PaymentsPosted().ToString(), QStringLiteral("270.00"));
        const qsizetype lines = Posted().size();
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));

        Run(path + QStringLiteral(".RMT"));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Posted().size(), lines);
        QCOMPARE(deposits().size(), 2);
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        QVERIFY(!QFile::exists(path + QStringLiteral(".RMT.RMT")));
    }

    // An editor that saved the file as UTF-8 put a byte-order mark before the ISA.
    void byteOrderMarkBeforeTheHeader()
    {
        TMessageRecorder messages;
        const QString path =
            WriteFile(QStringLiteral("bom.rmt"),
                      QStringLiteral("\u00EF\u00BB\u00BF")
                          + Check(QStringLiteral("CHK3"), "90.00", LX({ClaimJones})));
        OpenWindow();
        Run(path);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Posted().size(), 4);
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
    }

    // The comma-separated format: dates in either form under any system format, tiny
    // adjustments, and adjustments switched off.
    void textFormat_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("systemFormat");
        QTest::addColumn<bool>("adjustments");
        QTest::addColumn<QStringList>("posted"); // bill item code amount
        QTest::newRow("month first") << "\"smith, 12/31/2007, 99213, 60.00, 40.00\""
                                     << "MM/dd/yyyy" << true
                                     << QStringList{"10028 1 IPAY 60.00", "10028 1 WO 40.00"};
        QTest::newRow("number") << "\"SMITH,20071231,99213,60.00,40.00\""
                                << "MM/dd/yyyy" << true
                                << QStringList{"10028 1 IPAY 60.00", "10028 1 WO 40.00"};
        QTest::newRow("day-first system") << "\"SMITH,12/31/2007,99213,60.00,40.00\""
                                          << "dd/MM/yyyy" << true
                                          << QStringList{"10028 1 IPAY 60.00", "10028 1 WO 40.00"};
        QTest::newRow("tiny adjustment") << "\"SMITH,12/31/2007,99213,60.00,0.0005\""
                                         << "MM/dd/yyyy" << true
                                         << QStringList{"10028 1 IPAY 60.00"};
        QTest::newRow("adjustments off") << "\"SMITH,12/31/2007,99213,60.00,40.00\""
                                         << "MM/dd/yyyy" << false
                                         << QStringList{"10028 1 IPAY 60.00"};
    }

    void textFormat()
    {
        QFETCH(QString, record);
        QFETCH(QString, systemFormat);
        QFETCH(bool, adjustments);
        QFETCH(QStringList, posted);
        TMessageRecorder messages;
        ShortDateFormat = systemFormat;
        const QString path = WriteFile(QStringLiteral("text.rmt"), record + QStringLiteral("\r\n"));
        OpenWindow();
        m_window->CheckBoxAdjustments->setChecked(adjustments);
        if (!adjustments)
            m_window->MaskEditWO->setText(QStringLiteral("NOPE"));
        Run(path, DateToShortText(QDate(2024, 3, 1)));
        QCOMPARE(messages.Count(), 0);
        QStringList found;
        for (const QVariantMap &line : Posted()) {
            QCOMPARE(line.value("DATE").toString(), QStringLiteral("2024-03-01"));
            found << QStringLiteral("%1 %2 %3 %4")
                         .arg(line.value("INVOICE").toString(), line.value("ITEM").toString(),
                              line.value("CODE").toString(), line.value("AMOUNT").toString());
        }
        QCOMPARE(found, posted);
        QCOMPARE(ShortDateFormat, systemFormat);
        QCOMPARE(*TMoney::Parse(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10028})
                                    .value("BALANCE")
                                    .toString()),
                 LinesTotal(10028));
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
    }

    // A file sent again: in another order its claims are still the ones posted; a reversal
    // (status 22) is a claim of its own; marks an earlier version wrote count as well. Each
    // check's deposit holds what its claims paid, and the deposits hold every payment line.
    void fileSentAgain_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("earlierMarks"); // the first run's marks as earlier versions wrote
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("result");    // of the second run
        QTest::addColumn<int>("secondLines"); // lines the second run posted
        QTest::addColumn<QStringList>("applied"); // check and APPLIED of each deposit
        QTest::addColumn<QStringList>("paidTwice"); // listed by the second run
        const QString threeClaims =
            Check("CHK3", "320.00", LX({ClaimSmith, ClaimJones, ClaimDoe}));
        const QString swapped = Check("CHK3", "320.00", LX({ClaimJones, ClaimSmith, ClaimDoe}));
        const int already = int(TRemitPosting::TResult::AlreadyPosted);
        const int posted = int(TRemitPosting::TResult::Posted);
        QTest::newRow("claims swapped") << threeClaims << false << swapped << already << 0
                                        << QStringList{"CHK3 320.00"} << QStringList{};
        QTest::newRow("claims swapped, earlier marks")
            << threeClaims << true << swapped << already << 0 << QStringList{"CHK3 320.00"}
            << QStringList{};
        // The payer pays the same claims again: the money is posted, the write-offs are not.
        QTest::newRow("same claims under another check")
            << Check("CHK3", "270.00", LX({ClaimSmith, ClaimJones})) << false
            << Check("CHK5", "270.00", LX({ClaimSmith, ClaimJones})) << posted << 4
            << QStringList{"CHK3 270.00", "CHK5 270.00"}
            << QStringList{"Claim SMITHB10025 of patient SMITH, bill 10025, was paid in check "
                           "CHK3 too: its payment of $180.00 is posted again, its adjustments "
                           "are not.",
                           "Claim JONESB10026 of patient JONES, bill 10026, was paid in check "
                           "CHK3 too: its payment of $90.00 is posted again, its adjustments "
                           "are not."};
        // A trace number on file for another amount is not this check's: its set is held.
        QTest::newRow("trace number on file for another amount")
            << Check("CHK3", "90.00", LX({ClaimJones})) << false
            << Check("CHK3", "-90.00", LX({ReversalJones}))
            << int(TRemitPosting::TResult::NothingPosted) << 0 << QStringList{"CHK3 90.00"}
            << QStringList{};
        QTest::newRow("reversal and correction in a later check")
            << Check("CHK3", "90.00", LX({ClaimJones})) << false
            << Check("CHK4", "10.00", LX({ReversalJones, CorrectionJones})) << posted << 6
            << QStringList{"CHK3 90.00", "CHK4 10.00"} << QStringList{};
        // Two checks whose trace numbers agree in their first 40 characters are two deposits.
        const QString longTrace = QStringLiteral("T").repeated(44);
        QTest::newRow("long trace numbers alike at the start")
            << Check(longTrace + "1", "90.00", LX({ClaimJones})) << false
            << Check(longTrace + "2", "180.00", LX({ClaimSmith})) << posted << 5
            << QStringList{longTrace + QStringLiteral("1 90.00"),
                           longTrace + QStringLiteral("2 180.00")}
            << QStringList{};
        // The payment they correct came in a check of its own, in the same file.
        const QString both = Check("CHK4", "10.00", LX({ReversalJones, CorrectionJones}));
        QTest::newRow("reversal and correction run again, earlier marks")
            << Checks({CheckSet("CHK3", "90.00", LX({ClaimJones}), 1),
                       CheckSet("CHK4", "10.00", LX({ReversalJones, CorrectionJones}), 2)})
            << true << both << already << 0 << QStringList{"CHK3 90.00", "CHK4 10.00"}
            << QStringList{};
    }

    void fileSentAgain()
    {
        QFETCH(QString, first);
        QFETCH(bool, earlierMarks);
        QFETCH(QString, second);
        QFETCH(int, result);
        QFETCH(int, secondLines);
        QFETCH(QStringList, applied);
        QFETCH(QStringList, paidTwice);
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        QCOMPARE(TRemitPosting(options).Post835(first), TRemitPosting::TResult::Posted);
        if (earlierMarks)
            WriteEarlierMarks(first);
        const qsizetype firstLines = Posted().size();
        const int marks = m_fx.Count(*m_fx.Form->BillHistory);
        const TMoney paidFirst = PaymentsPosted();

        TRemitPosting again(options);
        QCOMPARE(int(again.Post835(second)), result);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Posted().size(), firstLines + secondLines);
        QCOMPARE(again.PaidTwice(), paidTwice);
        if (result == int(TRemitPosting::TResult::NothingPosted))
            QCOMPARE(again.Held(),
                     QStringList{"Check CHK3 of AETNA not posted: a check of AETNA with that "
                                 "trace number is on file already, paying $90.00, but this one "
                                 "pays ($90.00). None of its claims was posted."});
        if (!paidTwice.isEmpty()) {
            QVERIFY(again.LogText().contains(QStringLiteral("** Paid before in another check\r\n")
                                             + paidTwice.join(QStringLiteral("\r\n"))));
            // The 30.00 the patient owes, less the 180.00 paid twice: no write-off again.
            QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10025}).value("BALANCE").toString(),
                     QStringLiteral("-150.00"));
            QCOMPARE(PaymentsPosted(), paidFirst + paidFirst);
        }
        if (result == int(TRemitPosting::TResult::AlreadyPosted)) {
            QCOMPARE(m_fx.Count(*m_fx.Form->BillHistory), marks);
            QVERIFY(again.LogText().contains(QStringLiteral("Nothing posted")));
        }
        QStringList found;
        TMoney deposits;
        for (const QVariantMap &deposit : Rows(*m_fx.Form->Deposit)) {
            found << deposit.value("CHECK_NO").toString() + u' '
                         + deposit.value("APPLIED").toString();
            deposits += *TMoney::Parse(deposit.value("APPLIED").toString());
        }
        found.sort();
        QCOMPARE(found, applied);
        QCOMPARE(deposits, PaymentsPosted());
    }

    // Two workstations post one check at the same moment: each claim is posted once, by one
    // of them, and the deposit's APPLIED is what the payment lines add up to.
    void twoStationsPostOneCheck()
    {
        AddStationBills();
        const QString path = WriteFile(QStringLiteral("stations.rmt"),
                                       Check("CHK7", "2400.00", StationClaims()));
        QString why;
        QStringList results = m_fx.Practice->Engine().RunChildrenAtOnce(
            QStringLiteral("post"), {QStringLiteral("ANN on WS2"), QStringLiteral("ANN on WS3")},
            {{"QUIL_CHILD_FILE", path}}, why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        results.sort();
        // One posted the check; the other posted the claims it came to first, or none.
        const QString posted = QStringLiteral("RESULT %1 ")
                                   .arg(int(TRemitPosting::TResult::Posted))
                                   .trimmed();
        QVERIFY2(results[0] == posted, qPrintable(results.join(u'|')));
        QVERIFY2(results[1] == posted
                     || results[1]
                            == QStringLiteral("RESULT %1")
                                   .arg(int(TRemitPosting::TResult::AlreadyPosted)),
                 qPrintable(results.join(u'|')));

        CheckStationLines();
        QCOMPARE(m_fx.Count(*m_fx.Form->BillHistory), StationBills);
        const QList<QVariantMap> deposits = Rows(*m_fx.Form->Deposit);
        QCOMPARE(deposits.size(), 1);
        QCOMPARE(deposits[0].value("APPLIED").toString(), QStringLiteral("2400.00"));
        QCOMPARE(*TMoney::Parse(deposits[0].value("APPLIED").toString()), PaymentsPosted());
        QCOMPARE(deposits[0].value("UNAPPLIED").toString(), QStringLiteral("0.00"));
    }

    // A run reads the billing codes, fee rows and providers its bills look up once, not once
    // a bill, and posts what a bill-by-bill read posts.
    void lookupsReadOncePerRun()
    {
        AddStationBills();
        TFileForm &files = *m_fx.Form;
        QHash<QString, int> reads;
        for (TTable *table : {files.Code, files.FeeDetail, files.FeeSchedule, files.Employee})
            reads.insert(QStringLiteral(" FROM \"%1\" ").arg(table->SqlName()), 0);
        TSqlDriver &driver = files.Database()->Driver();
        driver.SetStatementTrace([&reads](const QString &sql, const TSqlParams &) {
            for (auto it = reads.begin(); it != reads.end(); ++it)
                if (sql.startsWith(u"SELECT") && sql.contains(it.key()))
                    ++*it;
        });
        const auto untrace = qScopeGuard([&driver] { driver.SetStatementTrace({}); });
        TRemitPosting posting(PostingOptions());
        QCOMPARE(posting.Post835(Check("CHK7", "2400.00", StationClaims())),
                 TRemitPosting::TResult::Posted);
        for (auto it = reads.begin(); it != reads.end(); ++it)
            QVERIFY2(*it < StationBills / 2, qPrintable(it.key() + QString::number(*it)));
        CheckStationLines();
        for (int n = 0; n < StationBills; ++n)
            QCOMPARE(*TMoney::Parse(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {20001 + n})
                                        .value("BALANCE")
                                        .toString()),
                     LinesTotal(20001 + n));
    }

    // The check's deposit held by another workstation that posts nothing (a window on it):
    // the claim is refused naming the holder, with nothing of it written; once the row is let
    // go the same file posts it.
    void depositHeldElsewhere()
    {
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        // The first run posts SMITH's claim and holds JONES's, whose bill names another
        // patient for the moment.
        const QString second =
            Check("CHK3", "270.00", QStringLiteral("LX*1~") + ClaimSmith + ClaimJones);
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"PATIENT", "DOE"}});
        QCOMPARE(TRemitPosting(options).Post835(second), TRemitPosting::TResult::Posted);
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"PATIENT", "JONES"}});
        const qsizetype lines = Posted().size();
        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto held = m_fx.OtherCursor(*other, *m_fx.Form->Deposit, QString());
        held->First();
        held->Edit();

        TMessageRecorder messages;
        TRemitPosting posting(options);
        QCOMPARE(posting.Post835(second), TRemitPosting::TResult::Refused);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(posting.Refusal(), QStringLiteral("Check CHK3 is in use on another workstation "
                                                   "(WS2). Run the file again to post the claims "
                                                   "not posted yet."));
        QCOMPARE(Posted().size(), lines);

        held->Cancel();
        QCOMPARE(TRemitPosting(options).Post835(second), TRemitPosting::TResult::Posted);
        QCOMPARE(Posted().size(), lines + 4);
        const QList<QVariantMap> deposits = Rows(*m_fx.Form->Deposit);
        QCOMPARE(deposits.size(), 1);
        QCOMPARE(deposits[0].value("APPLIED").toString(), QStringLiteral("270.00"));
    }

    // "Bill Secondary" and "Bill Tertiary", ticked as the window opens, claim only from an
    // insurer the bill names: a bill without one is not left pending for it.
    void secondInsurersOnlyWhereTheBillNamesThem_data()
    {
        QTest::addColumn<QString>("secondary"); // INS2_CODE of the bill
        QTest::addColumn<QString>("tertiary");
        QTest::addColumn<QString>("flags"); // INS2_BILL INS3_BILL PENDING after the run
        QTest::newRow("neither") << "" << "" << "False False N";
        QTest::newRow("secondary") << "MEDI" << "" << "True False Y";
        QTest::newRow("both") << "MEDI" << "THIRD" << "True True Y";
    }

    void secondInsurersOnlyWhereTheBillNamesThem()
    {
        QFETCH(QString, secondary);
        QFETCH(QString, tertiary);
        QFETCH(QString, flags);
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026},
                       {{"INS2_CODE", secondary}, {"INS3_CODE", tertiary}});
        TMessageRecorder messages;
        const QString path = WriteFile(QStringLiteral("second.rmt"),
                                       Check("CHK3", "90.00", QStringLiteral("LX*1~")
                                                                  + QLatin1String(ClaimJones)));
        OpenWindow();
        QVERIFY(m_window->CheckBoxSecondary->isChecked());
        QVERIFY(m_window->CheckBoxTertiary->isChecked());
        Run(path);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Posted().size(), 4);
        const QVariantMap bill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026});
        QCOMPARE(QStringList({bill.value("INS2_BILL").toString(),
                              bill.value("INS3_BILL").toString(),
                              bill.value("PENDING").toString()})
                     .join(u' '),
                 flags);
    }

    // The check after a claim's writes reads back what they wrote, not what the claim meant:
    // a fault in them (planted here inside the claim's transaction) rolls the claim back and
    // holds it with nothing of it written, and the rest of the check posts.
    void checkAfterTheWritesFindsAFault_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("found");
        QTest::newRow("a line on another bill") << 0 << "it wrote a line of bill 10043.";
        QTest::newRow("another bill changed") << 1 << "it changed bill 10043.";
        QTest::newRow("a line removed") << 2 << "it removed a ledger line.";
        QTest::newRow("another bill removed") << 8 << "it removed a bill.";
        QTest::newRow("another check's deposit changed")
            << 3 << "it changed a deposit other than its check's.";
        QTest::newRow("a payment moved to a line it leaves owing less than nothing")
            << 4 << "it leaves the bill's line 2 owing ($50.00) of its charge $60.00.";
        QTest::newRow("the deposit applied past its payment lines")
            << 5 << "the deposit was applied $100.00 while its payment lines on the bill came "
                    "to $90.00.";
        QTest::newRow("the deposit applied past its check")
            << 6 << "its check's deposit would be applied $150.00, past the $140.00 the check "
                    "pays its claims.";
        QTest::newRow("lines other than meant")
            << 7 << "its lines moved the bill by ($145.00) where ($140.00) was meant.";
    }

    void checkAfterTheWritesFindsAFault()
    {
        QFETCH(int, fault);
        QFETCH(QString, found);
        // Another payer's check on file, which no claim of this one may touch.
        const qint64 other = m_fx.Add(*m_fx.Form->Deposit,
                                      {{"PAYOR", "MEDI"}, {"CHECK_NO", "M1"},
                                       {"PAYMENT", Money("80")}, {"APPLIED", Money("80")},
                                       {"UNAPPLIED", Money("0")}, {"ELECTRONIC", true}});
        const QVariantMap jones = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026});
        const QVariantMap otherBill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10043});
        const QVariantMap otherDeposit = Rows(*m_fx.Form->Deposit).value(0);
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        TRemitPosting posting(options);
        int planted = 0;
        posting.AfterClaimWrites = [&](qint64 bill, qint64 deposit) {
            if (bill != 10026)
                return;
            ++planted;
            switch (fault) {
            case 0:
                AddLedgerLine(10043, 0, "IPAY", "IP", "10");
                break;
            case 1:
                m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10043},
                               {{"BALANCE", Money("1")}});
                break;
            case 2:
                EditRow(*m_fx.Form->Tran, LineOf(10026, 2, QStringLiteral("81002")), {});
                break;
            case 3:
                SkewApplied(other, "1");
                break;
            case 4:
                EditRow(*m_fx.Form->Tran, LineOf(10026, 1, QStringLiteral("IPAY")),
                        {{"ITEM", 2}});
                break;
            case 5:
                SkewApplied(deposit, "10");
                break;
            case 6:
                AddLedgerLine(10026, 0, "IPAY", "IP", "60", deposit);
                SkewApplied(deposit, "60");
                break;
            case 8: {
                TTable bills;
                CloneTableSettings(bills, *m_fx.Form->Invoice);
                bills.Open();
                QVERIFY(bills.Locate(QStringLiteral("INVOICE"), {10043}));
                bills.Delete();
                break;
            }
            default:
                AddLedgerLine(10026, 0, "WO", "WO", "5");
                break;
            }
        };
        QCOMPARE(posting.Post835(Check("CHK3", "140.00", LX({ClaimJones, ClaimDoe}))),
                 TRemitPosting::TResult::Posted);
        QCOMPARE(planted, 1);
        QCOMPARE(posting.Held(),
                 QStringList{QStringLiteral("Claim JONESB10026 of patient JONES, bill 10026, not "
                                            "posted: ")
                             + found});
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026}), jones);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10043}), otherBill);
        QStringList bills;
        for (const QVariantMap &line : Posted())
            bills << line.value("INVOICE").toString();
        bills.removeDuplicates();
        QCOMPARE(bills, QStringList{"10027"});
        QCOMPARE(LineOf(10026, 2, QStringLiteral("81002")) > 0, true);
        const QList<QVariantMap> deposits = Rows(*m_fx.Form->Deposit);
        QCOMPARE(deposits.size(), 2);
        QCOMPARE(deposits.value(0), otherDeposit);
        QCOMPARE(deposits.value(1).value("APPLIED").toString(), QStringLiteral("50.00"));
        QCOMPARE(*TMoney::Parse(deposits.value(1).value("APPLIED").toString()), PaymentsPosted());
    }

    // The check sent again with the bill's second line denied, a claim of another status: the
    // first line's claim, marked from the check before, is passed over, and the denial, held
    // by a fault in its writes, is named with its patient, nothing of it written.
    void checkAfterTheWritesHoldsAClaimBesideOneMarkedBefore()
    {
        const char *const firstLine =
            "CLP*JONESB10026*1*80*50.00**MC*CTRL2~NM1*QC*1*JONES*MARY~"
            "SVC*HC:99212*80*50.00**1~DTM*472*20240215~CAS*CO*45*30.00~REF*6R*10026001~";
        const char *const secondLine =
            "CLP*JONESB10026*4*60*0**MC*CTRL2~NM1*QC*1*JONES*MARY~"
            "SVC*HC:81002*60*0**1~DTM*472*20240215~CAS*CO*50*60.00~REF*6R*10026002~";
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        QCOMPARE(TRemitPosting(options).Post835(Check("CHK9", "50.00", LX({firstLine}))),
                 TRemitPosting::TResult::Posted);
        const QList<QVariantMap> lines = Posted();
        const QVariantMap jones = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026});
        const QList<QVariantMap> marks = Rows(*m_fx.Form->BillHistory, QStringLiteral("INVOICE"));
        const QList<QVariantMap> deposits = Rows(*m_fx.Form->Deposit);

        TRemitPosting posting(options);
        int planted = 0;
        posting.AfterClaimWrites = [&](qint64 bill, qint64) {
            if (bill != 10026)
                return;
            ++planted;
            AddLedgerLine(10043, 0, "IPAY", "IP", "10");
        };
        QCOMPARE(posting.Post835(Check("CHK9", "50.00", LX({firstLine, secondLine}))),
                 TRemitPosting::TResult::NothingPosted);
        QCOMPARE(planted, 1);
        QCOMPARE(posting.Held(),
                 QStringList{"Claim JONESB10026 of patient JONES, bill 10026, not posted: it "
                             "wrote a line of bill 10043."});
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Posted(), lines);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026}), jones);
        QCOMPARE(Rows(*m_fx.Form->BillHistory, QStringLiteral("INVOICE")), marks);
        QCOMPARE(Rows(*m_fx.Form->Deposit), deposits);
    }

    // A check is one deposit, whole: a check on file takes no claim its payment does not
    // hold, whatever the file that names it; the same check sent again with a claim's status
    // changed is posted before; a check whose reversal pays for its correction posts whole
    // in whichever order the payer listed them.
    void checkIsOneDepositWhole_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("result");      // of the second run
        QTest::addColumn<int>("secondLines"); // lines the second run posted
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("applied"); // check and APPLIED of each deposit
        const int already = int(TRemitPosting::TResult::AlreadyPosted);
        const int posted = int(TRemitPosting::TResult::Posted);
        const int nothing = int(TRemitPosting::TResult::NothingPosted);
        const char *const otherBill = "CLP*JONESB10041*1*130*90.00**MC*C41~CAS*CO*45*40.00~";
        QTest::newRow("another claim under a check on file")
            << Check("CHK9", "90.00", LX({ClaimJones}))
            << Check("CHK9", "90.00", LX({otherBill})) << nothing << 0
            << QStringList{"Claim JONESB10041 of patient JONES, bill 10041, not posted: check "
                           "CHK9 of AETNA pays its claims $90.00, and $90.00 of it is applied "
                           "already; this claim's $90.00 would apply it past that."}
            << QStringList{"CHK9 90.00"};
        // The first run held JONES's claim (its bill named another patient then): the same
        // check run again posts it, as the check still holds its payment.
        QTest::newRow("a claim held before, under its check on file")
            << Check("CHK9", "270.00", LX({ClaimSmith, ClaimJones}))
            << Check("CHK9", "270.00", LX({ClaimSmith, ClaimJones})) << posted << 4
            << QStringList{} << QStringList{"CHK9 270.00"};
        QString changed = Check("CHK9", "270.00", LX({ClaimSmith, ClaimJones}));
        changed.replace(QStringLiteral("CLP*JONESB10026*1*"), QStringLiteral("CLP*JONESB10026*2*"));
        QTest::newRow("the same check, a claim's status changed")
            << Check("CHK9", "270.00", LX({ClaimSmith, ClaimJones})) << changed << already << 0
            << QStringList{} << QStringList{"CHK9 270.00"};
        QTest::newRow("correction listed before the reversal that pays for it")
            << Check("CHK3", "90.00", LX({ClaimJones}))
            << Check("CHK4", "10.00", LX({CorrectionJones, ReversalJones})) << posted << 6
            << QStringList{} << QStringList{"CHK3 90.00", "CHK4 10.00"};
        // The check pays less than DOE's claim: only JONES's reversal, listed after it, makes
        // room for it.
        QTest::newRow("another bill's claim listed before the reversal that pays for it")
            << Check("CHK3", "90.00", LX({ClaimJones}))
            << Check("CHK4", "-40.00", LX({ClaimDoe, ReversalJones})) << posted << 6
            << QStringList{} << QStringList{"CHK3 90.00", "CHK4 -40.00"};
    }

    void checkIsOneDepositWhole()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, result);
        QFETCH(int, secondLines);
        QFETCH(QStringList, held);
        QFETCH(QStringList, applied);
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        const bool heldBefore = QByteArray(QTest::currentDataTag()).contains("held before");
        if (heldBefore)
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"PATIENT", "DOE"}});
        QCOMPARE(TRemitPosting(options).Post835(first), TRemitPosting::TResult::Posted);
        if (heldBefore)
            m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"PATIENT", "JONES"}});
        const qsizetype firstLines = Posted().size();
        const QVariantMap otherBill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10041});

        TRemitPosting again(options);
        QCOMPARE(int(again.Post835(second)), result);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(again.Held(), held);
        QCOMPARE(Posted().size(), firstLines + secondLines);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10041}), otherBill);
        QStringList found;
        TMoney deposits;
        for (const QVariantMap &deposit : Rows(*m_fx.Form->Deposit)) {
            found << deposit.value("CHECK_NO").toString() + u' '
                         + deposit.value("APPLIED").toString();
            deposits += *TMoney::Parse(deposit.value("APPLIED").toString());
        }
        found.sort();
        QCOMPARE(found, applied);
        QCOMPARE(deposits, PaymentsPosted());
        // A correction posted after its reversal is no payment twice: its write-off stands.
        if (QByteArray(QTest::currentDataTag()).startsWith("correction"))
            QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026}).value("BALANCE").toString(),
                     QStringLiteral("0.00"));
    }

    // A trace number is the payer's own: two payers' checks that share one, in one file or
    // in two, are two checks with a deposit each.
    void traceNumberIsThePayers_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("applied"); // payer, check and APPLIED of each deposit
        const QString medi = QStringLiteral("88888");
        // The second payer answers JONES's claim as the patient's to pay.
        const QString secondary =
            QStringLiteral("LX*1~CLP*JONESB10026*2*140*0**MC*CTRL2~CAS*PR*3*140.00~");
        QTest::newRow("one file")
            << QStringList{Checks({CheckSet("CHK3", "90.00", LX({ClaimJones}), 1),
                                   CheckSet("CHK3", "0.00", secondary, 2, medi)})}
            << QStringList{"AETNA CHK3 90.00", "MEDI CHK3 0.00"};
        QTest::newRow("two files, other amounts")
            << QStringList{Check("CHK3", "90.00", LX({ClaimJones})),
                           Checks({CheckSet("CHK3", "0.00", secondary, 1, medi)})}
            << QStringList{"AETNA CHK3 90.00", "MEDI CHK3 0.00"};
    }

    void traceNumberIsThePayers()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, applied);
        m_fx.SetFields(*m_fx.Form->Contact, "CODE", {QStringLiteral("MEDI")},
                       {{"EMC_ID1", "88888"}});
        const auto restore = qScopeGuard([this] {
            m_fx.SetFields(*m_fx.Form->Contact, "CODE", {QStringLiteral("MEDI")},
                           {{"EMC_ID1", ""}});
        });
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        for (const QString &file : files) {
            TRemitPosting posting(options);
            QCOMPARE(posting.Post835(file), TRemitPosting::TResult::Posted);
            QVERIFY2(posting.Held().isEmpty(), qPrintable(posting.LogText()));
        }
        QCOMPARE(messages.Count(), 0);
        QStringList found;
        for (const QVariantMap &deposit : Rows(*m_fx.Form->Deposit))
            found << QStringList{deposit.value("PAYOR").toString(),
                                 deposit.value("CHECK_NO").toString(),
                                 deposit.value("APPLIED").toString()}
                         .join(u' ');
        found.sort();
        QCOMPARE(found, applied);
        QStringList payers;
        for (const QVariantMap &line : Posted())
            payers << line.value("CODE").toString() + u' ' + line.value("PAYOR_CODE").toString();
        payers.sort();
        QCOMPARE(payers, (QStringList{"DD MEDI", "IPAY AETNA", "IPAY AETNA", "WO AETNA",
                                      "WO AETNA"}));
    }

    // Two workstations post checks of one payer and trace number, for other totals, at the
    // same moment: the check on file is compared under its lock, so whichever comes second
    // finds the first one's deposit and holds its check, nothing of it written.
    void twoStationsPostOneTraceNumberForOtherTotals()
    {
        const QString jones =
            WriteFile(QStringLiteral("jones.rmt"), Check("CHK8", "90.00", LX({ClaimJones})));
        const QString smith =
            WriteFile(QStringLiteral("smith.rmt"), Check("CHK8", "180.00", LX({ClaimSmith})));
        for (int round = 0; round < 3; ++round) {
            init();
            QString why;
            QStringList results = m_fx.Practice->Engine().RunChildrenAtOnce(
                QStringLiteral("post"), {QStringLiteral("ANN on WS2"), QStringLiteral("ANN on WS3")},
                {{"QUIL_CHILD_FILE_WS2", jones}, {"QUIL_CHILD_FILE_WS3", smith}}, why);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            results.sort();
            const QString posted =
                QStringLiteral("RESULT %1").arg(int(TRemitPosting::TResult::Posted));
            const QString nothing =
                QStringLiteral("RESULT %1  HELD Check CHK8 of AETNA not posted: a check of "
                               "AETNA with that trace number is on file already, paying ")
                    .arg(int(TRemitPosting::TResult::NothingPosted));
            QVERIFY2(results.value(0) == posted && results.value(1).startsWith(nothing),
                     qPrintable(results.join(u'|')));
            const QList<QVariantMap> deposits = Rows(*m_fx.Form->Deposit);
            QCOMPARE(deposits.size(), 1);
            const QString amount = deposits[0].value("PAYMENT").toString();
            QCOMPARE(deposits[0].value("APPLIED").toString(), amount);
            QCOMPARE(PaymentsPosted().ToString(), amount);
            QStringList bills;
            for (const QVariantMap &line : Posted())
                bills << line.value("INVOICE").toString();
            bills.removeDuplicates();
            QCOMPARE(bills, QStringList{amount == u"90.00" ? "10026" : "10025"});
        }
    }

    // JONES's payment and write-off as a version before lines named their payer left them,
    // with its mark: once the data upgrade gives them their payer, the payer's reversal of
    // that payment posts, and its correction with it (not as a payment twice).
    void olderPaymentReversedAfterTheUpgrade()
    {
        const QDate posted(2024, 2, 28);
        m_fx.Add(*m_fx.Form->BillHistory,
                 {{"INVOICE", 10026}, {"DATE", posted}, {"METHOD", "R"}, {"BILL_CODE", "AETNA"},
                  {"DESC", "Check CHK3"}, {"NOTES", "Claim JONESB10026 status 1"}});
        AddPaymentOnFile(10026, 0, "JONES", "", "90");
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", 10026}, {"ITEM", 0}, {"PATIENT", "JONES"}, {"CLIENT", "JONES"},
                  {"CLIENTTYPE", "S"}, {"CODE", "WO"}, {"CODE_TYPE", "WO"},
                  {"AMOUNT", Money("50")}, {"UNITS", 1}, {"EXTENDED", Money("-50")},
                  {"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}, {"EMPLOYEE", "DR1"},
                  {"DATE", posted}, {"NOTES", OnFile}});
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"BALANCE", Money("0")}});
        GiveLedgerLinesTheirPayer(*m_fx.Form);

        TMessageRecorder messages;
        TRemitPosting posting(PostingOptions());
        const TRemitPosting::TResult result =
            posting.Post835(Check("CHK4", "10.00", LX({ReversalJones, CorrectionJones})));
        QVERIFY2(result == TRemitPosting::TResult::Posted, qPrintable(posting.LogText()));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(posting.Held(), QStringList());
        QCOMPARE(posting.PaidTwice(), QStringList());
        QCOMPARE(Posted().size(), 4);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {10026}).value("BALANCE").toString(),
                 QStringLiteral("0.00"));
    }

    // Files a payer could send, balanced inside themselves, made from a balanced file of the
    // practice's claims by seeded mutations: lines moved between claims, line control numbers
    // dropped, CLP01 naming another bill or patient, amounts changed with their claim, checks
    // split into sets, trace numbers used again, reversals, the other payer, a claim sent in
    // two checks. Whatever each run posts or holds, the practice keeps its invariants: money
    // only on the bills the file's claims name, no bill line below nothing or past its charge
    // unless the claim was listed as paid twice, each deposit applied exactly what its
    // payment lines add up to, and a held claim's bill as it was. Faults planted in some
    // claims' writes are found by the check after them and held.
    void seededMutationsKeepTheLedgerWhole()
    {
        m_fx.SetFields(*m_fx.Form->Contact, "CODE", {QStringLiteral("MEDI")},
                       {{"EMC_ID1", "88888"}});
        const auto restore = qScopeGuard([this] {
            m_fx.SetFields(*m_fx.Form->Contact, "CODE", {QStringLiteral("MEDI")},
                           {{"EMC_ID1", ""}});
        });
        TMessageRecorder messages;
        TRemitOptions options = PostingOptions();
        options.DeductibleCode = QStringLiteral("DD");
        int held = 0, posted = 0, refused = 0, faults = 0;
        for (const quint32 seed : {11u, 2024u, 77077u}) {
            QRandomGenerator random(seed);
            TGeneratedPractice practice = ReadPractice();
            QList<TGenSet> sent; // sets posted since the practice was set up
            for (int file = 0; file < 40; ++file) {
                if (file % 10 == 0 && file > 0) {
                    init();
                    sent.clear();
                }
                QList<TGenSet> sets = Mutated(random, practice, sent);
                const QString text = RenderFile(sets);
                const TLedgerPicture before = Picture();
                TRemitPosting posting(options);
                // Now and then a fault in the first claim's writes, which the check after
                // them must find: money on a bill the file does not name, or a deposit
                // applied past its payment lines. Either breaks the invariants if posted.
                const int fault = random.bounded(4);
                qint64 unnamed = 0;
                for (const TGenBill &bill : practice.Bills)
                    if (!text.contains(u'B' + QString::number(bill.Number) + u'*'))
                        unnamed = bill.Number;
                QString planted;
                if (fault < 2 && unnamed > 0)
                    posting.AfterClaimWrites = [&](qint64, qint64 deposit) {
                        if (!planted.isEmpty())
                            return;
                        if (fault == 0) {
                            AddLedgerLine(unnamed, 0, "IPAY", "IP", "1.00");
                            planted = QStringLiteral("it wrote a line of bill %1.").arg(unnamed);
                        } else {
                            SkewApplied(deposit, "1.00");
                            planted = QStringLiteral("the deposit was applied");
                        }
                    };
                TRemitPosting::TResult result = TRemitPosting::TResult::Unbalanced;
                try {
                    result = posting.Post835(text);
                } catch (const std::exception &error) {
                    QFAIL(qPrintable(QStringLiteral("seed %1 file %2: %3\n%4")
                                         .arg(seed)
                                         .arg(file)
                                         .arg(QString::fromLocal8Bit(error.what()), text)));
                }
                const TLedgerPicture after = Picture();
                const QString where = QStringLiteral("seed %1 file %2 (%3)\n%4\n%5\n")
                                          .arg(seed)
                                          .arg(file)
                                          .arg(int(result))
                                          .arg(text, posting.LogText());
                QVERIFY2(result != TRemitPosting::TResult::Refused, qPrintable(where));
                CheckInvariants(sets, posting, before, after, where);
                if (QTest::currentTestFailed())
                    return;
                if (!planted.isEmpty()) {
                    ++faults;
                    QVERIFY2(std::any_of(posting.Held().begin(), posting.Held().end(),
                                         [&planted](const QString &line) {
                                             return line.contains(QStringLiteral("not posted: ") + planted);
                                         }),
                             qPrintable(where + planted));
                }
                held += int(posting.Held().size());
                refused += result == TRemitPosting::TResult::Unbalanced ? 1 : 0;
                posted += result == TRemitPosting::TResult::Posted ? 1 : 0;
                if (result == TRemitPosting::TResult::Posted)
                    sent += sets;
            }
            init();
        }
        QCOMPARE(messages.Count(), 0);
        // The mutations reach every outcome.
        QVERIFY2(held > 10 && posted > 10 && refused > 5 && faults > 10,
                 qPrintable(QStringLiteral("%1 held, %2 posted, %3 refused, %4 faults")
                                .arg(held)
                                .arg(posted)
                                .arg(refused)
                                .arg(faults)));
    }

    void commaList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("records") << "\"a,b\"\r\n\"c \"\"d\"\"\"" << QStringList{"a,b", "c \"d\""};
        QTest::newRow("fields") << "a,,b," << QStringList{"a", "", "b", ""};
        QTest::newRow("blanks") << "  a b , c" << QStringList{"a", "b", "c"};
        // A NUL byte of a padded file separates like a blank instead of stopping the read.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                             << QStringList{"a", "b"};
    }

    void commaList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(CommaList(text), items);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstRemittance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_remittance.moc"
