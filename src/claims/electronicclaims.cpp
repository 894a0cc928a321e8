#include "claims/claimrun.h"

#include "claims/claimexchange.h"
#include "claims/claimformats.h"
#include "claims/claimnumbering.h"
#include "claims/payeraccount.h"
#include "claims/prioradjudication.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"

#include <QGuiApplication>

#include <algorithm>
#include <optional>

namespace {

QString Prefix(int level)
{
    return QStringLiteral("INS%1").arg(level);
}

void StandOnNoRow(TTable &table)
{
    table.Last();
    table.Next();
}

QString Text(TTable &table, const QString &field)
{
    return table.FieldByName(field).AsString().trimmed();
}

QString WorkTableName(const char *family, int number)
{
    return QLatin1String(family) + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

TFieldDef TextField(const char *name, int length)
{
    return {QLatin1String(name), TFieldKind::Char, length, 0};
}

TFieldDef IntegerField(const char *name)
{
    return {QLatin1String(name), TFieldKind::Integer, 0, 0};
}

TFieldDef LogicalField(const char *name)
{
    return {QLatin1String(name), TFieldKind::Logical, 0, 0};
}

TFieldDefs ClaimWorkFields()
{
    return {TextField("CLIENT", 10),      TextField("PATIENT", 10),
            {QStringLiteral("INVOICE"), TFieldKind::Numeric, 15, 0},
            TextField("EMPLOYEE", 10),    IntegerField("SEQUENCE"),
            IntegerField("BILL_COUNT"),   IntegerField("INS_COUNT"),
            LogicalField("PRINT_PRI"),    LogicalField("PRINT_SEC"),
            LogicalField("PRINT_TER")};
}

TFieldDefs StreamHeaderFields()
{
    const TFieldDef money = {QString(), TFieldKind::Numeric, 15, 2};
    TFieldDef insPaid = money, patPaid = money;
    insPaid.Name = QStringLiteral("INS_PAID");
    patPaid.Name = QStringLiteral("PAT_PAID");
    return {TextField("SUBMITTER", 20),  TextField("BILLINGID", 20), TextField("VERSION", 10),
            TextField("VER_LOCAL", 10),  IntegerField("LOOP1"),      IntegerField("LOOP2"),
            IntegerField("LOOP3"),       IntegerField("LINE_NO"),    IntegerField("LINE_COUNT"),
            TextField("TRANS_TYPE", 10), TextField("PASSWORD", 10),
            {QStringLiteral("DATE"), TFieldKind::Date, 0, 0},
            TextField("RECEIVER", 40),   TextField("RECEIVERID", 20), insPaid,
            patPaid,                     LogicalField("HAS_CHILD"),  LogicalField("GROUP"),
            IntegerField("BLOCK"),       TextField("LINE_CTRL", 20), IntegerField("OTHER_LEVEL"),
            LogicalField("OTHER_SELF")};
}

void DropWorkTable(std::unique_ptr<TTable> &table)
{
    if (!table)
        return;
    DropNumberedWorkTable(*table);
    table.reset();
}

// The claim's own condition [IF REPORT:RENDERING_PROVIDER=T]: a template condition compares a
// field with a written value only, never with another field.
QString RenderingProviderKey()
{
    return QStringLiteral("RENDERING_PROVIDER");
}

// Whether the bill's provider, on the employee table, rendered the claim under an NPI of her
// own: the file then names her apart from the practice that bills. A provider billing under
// the practice's NPI, or with none, is the billing provider.
bool RenderingProviderDiffers(TFileForm &f)
{
    if (!TClaimEngine::StandsOnRecord(f.Employee) || !TClaimEngine::StandsOnRecord(f.Firm))
        return false;
    const QString own = Text(*f.Employee, QStringLiteral("NPI"));
    return !own.isEmpty() && own != Text(*f.Firm, QStringLiteral("NPI"));
}

// Whether the insured of the slot is the patient himself: insured as "self", or named as
// another patient who is the patient (the insurance window once stored that), or related to
// the insured as himself. The payer then reads no patient loop: a claim sent with one would
// make the subscriber his own dependent.
bool SubscriberIsPatient(TTable &bill, const QString &payer, const QString &patient)
{
    const QString type = Text(bill, payer + QStringLiteral("_GTYPE")).toUpper();
    if (type == u"S" || Text(bill, payer + QStringLiteral("_GREL")).toUpper() == u"M")
        return true;
    // A guarantor's code is an address-file code, not a patient's.
    return type != u"G" && !patient.isEmpty()
           && Text(bill, payer + QStringLiteral("_GUAR")) == patient;
}

// The subscriber loop of a claim to the payer of the slot: its payer level, the payer and
// the insured as the loop names them. A subscriber who is the patient has a loop of his
// own, apart from the same person as his dependents' subscriber.
QString SubscriberLoopKey(TTable &bill, const QString &payer, int level, const QString &self)
{
    QStringList key{QString::number(level)};
    for (const char *suffix : {"_CODE", "_GTYPE", "_GUAR", "_ID", "_GROUP"})
        key << Text(bill, payer + QLatin1String(suffix));
    key << self;
    return key.join(QChar(0x1f));
}

// Keeps the hourglass up while the stream is written, whatever ends it.
struct TWaitCursor
{
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// ---------------------------------------------------------------------------------------
// Work tables

void TClaimRun::CreateClaimWorkTables()
{
    DropClaimWorkTables();
    TableClaim = std::make_unique<TTable>();
    SetTableLocation(*TableClaim);
    const QString claimName = CreateNumberedWorkTable(
        *TableClaim, [](int n) { return WorkTableName("claim", n); }, ClaimWorkFields(),
        TIndexDef{QStringLiteral("CLIENT"), QStringLiteral("CLIENT;PATIENT;INVOICE")},
        QStringLiteral("All claim work tables CLAIM00 to CLAIM99 are in use"));
    // The header table takes the claim table's number.
    const QString nsfName = QStringLiteral("nsf") + claimName.right(2);
    TableNSF = std::make_unique<TTable>();
    SetTableLocation(*TableNSF);
    CreateNumberedWorkTable(
        *TableNSF, [nsfName](int n) { return n == 0 ? nsfName : QString(); },
        StreamHeaderFields(), TIndexDef{QStringLiteral("LOOP1"), QStringLiteral("LOOP1")},
        QStringLiteral("The claim work table %1 is in use").arg(nsfName.toUpper()),
        [](const QString &name) { return name.isEmpty(); });
    Engine.Tables.Claim = TableClaim.get();
    Engine.Tables.NSF = TableNSF.get();
}

void TClaimRun::DropClaimWorkTables()
{
    if (TableNSF && TableNSF->Active() && TableNSF->State() != TDataSetState::Browse)
        TableNSF->Cancel();
    Engine.Tables.Claim = nullptr;
    Engine.Tables.NSF = nullptr;
    DropWorkTable(TableNSF);
    DropWorkTable(TableClaim);
}

void TClaimRun::AddClaimWorkRow(const std::array<bool, 3> &levels)
{
    TTable &bill = *TableInvoice;
    TTable &claim = *TableClaim;
    int levelsClaimed = 0, billed = 0;
    for (int n = 0; n < 3; ++n) {
        if (!levels[size_t(n)])
            continue;
        ++levelsClaimed;
        if (bill.FieldByName(Prefix(n + 1) + QStringLiteral("_BILL")).AsBoolean())
            ++billed;
    }
    claim.Append();
    for (const char *field : {"PATIENT", "CLIENT", "EMPLOYEE"})
        claim.FieldByName(QLatin1String(field)).SetValue(Text(bill, QLatin1String(field)));
    claim.FieldByName(QStringLiteral("INVOICE"))
        .SetValue(bill.FieldByName(QStringLiteral("INVOICE")).AsInteger());
    claim.FieldByName(QStringLiteral("PRINT_PRI")).SetValue(levels[0]);
    claim.FieldByName(QStringLiteral("PRINT_SEC")).SetValue(levels[1]);
    claim.FieldByName(QStringLiteral("PRINT_TER")).SetValue(levels[2]);
    claim.FieldByName(QStringLiteral("INS_COUNT")).SetValue(levelsClaimed);
    claim.FieldByName(QStringLiteral("BILL_COUNT")).SetValue(billed);
    claim.Post();
    ClaimsProcessed += billed;
}

QStringList TClaimRun::MissingAnsiClaimData(const std::array<bool, 3> &levels)
{
    TTable &firm = *FileForm->Firm;
    TTable &bill = *TableInvoice;
    TAnsiClaimFacts facts;
    if (TClaimEngine::StandsOnRecord(&firm)) {
        facts.PracticeNpi = Text(firm, QStringLiteral("NPI"));
        facts.PracticeTaxId = Text(firm, QStringLiteral("EID"));
        facts.PracticePhone = Text(firm, QStringLiteral("PHONE"));
        facts.PracticeAddress = Text(firm, QStringLiteral("ADDRESS1"));
        facts.PracticeCity = Text(firm, QStringLiteral("CITY"));
        facts.PracticeState = Text(firm, QStringLiteral("STATE"));
        facts.PracticeZip = Text(firm, QStringLiteral("ZIP"));
    }
    facts.Levels = levels;
    for (int n = 0; n < 3; ++n) {
        const QString payer = Prefix(n + 1);
        facts.SubscriberIds[size_t(n)] = Text(bill, payer + QStringLiteral("_ID"));
        if (!levels[size_t(n)])
            continue;
        // The subscriber and payer loops read the same rows when the claim is written.
        PositionPayerTable(*TablePrimary, Text(bill, payer + QStringLiteral("_CODE")));
        if (TClaimEngine::StandsOnRecord(TablePrimary.get()))
            facts.PayerIds[size_t(n)] = Text(*TablePrimary, QStringLiteral("EMC_ID1"));
        TAnsiInsuredFacts &insured = facts.Insured[size_t(n)];
        insured.IsPatient = Text(bill, payer + QStringLiteral("_GTYPE")).toUpper() == u"S";
        if (insured.IsPatient)
            continue;
        Engine.PositionInsuredTables(payer, QString(), QString());
        if (TTable *row = Engine.Guarantors[0]; TClaimEngine::StandsOnRecord(row)) {
            insured.Address = Text(*row, QStringLiteral("ADDRESS1"));
            insured.City = Text(*row, QStringLiteral("CITY"));
            insured.State = Text(*row, QStringLiteral("STATE"));
            insured.Zip = Text(*row, QStringLiteral("ZIP"));
            insured.BirthDate = row->FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
        }
    }
    if (TablePatient->FindKey({Text(bill, QStringLiteral("PATIENT"))})) {
        TTable &patient = *TablePatient;
        facts.PatientAddress = Text(patient, QStringLiteral("ADDRESS1"));
        facts.PatientCity = Text(patient, QStringLiteral("CITY"));
        facts.PatientState = Text(patient, QStringLiteral("STATE"));
        facts.PatientZip = Text(patient, QStringLiteral("ZIP"));
    } else {
        StandOnNoRow(*TablePatient);
    }
    for (int n = 1; n <= AnsiClaimDiagnoses; ++n)
        facts.Diagnoses << Text(bill, QStringLiteral("DIAG%1").arg(n));
    // The service lines the stream writes, in its order.
    TTable &lines = *TableTran;
    const qint64 start = lines.Eof() ? -1 : lines.RecNo();
    for (lines.First(); !lines.Eof(); lines.Next())
        if (IsClaimLine())
            facts.LinePointers << Text(lines, QStringLiteral("DIAG"));
    if (start > 0)
        GotoRecordNumber(lines, start);
    return ::MissingAnsiClaimData(facts);
}

// ---------------------------------------------------------------------------------------
// Adjustment segments

void TClaimRun::BuildAdjustmentSegments(qint64 invoice, qint64 item, bool lineLevel)
{
    Engine.Adjustments.clear();
    if (!m_lineSet)
        m_lineSet = OpenClaimCursor(*TableTran, QStringLiteral("ITEM"));
    TTable &lines = *m_lineSet;
    if (lineLevel)
        lines.SetRange({invoice, item}, {invoice, item});
    else
        lines.SetRange({invoice}, {invoice});

    struct TRow
    {
        qint64 Item = 0;
        QDate UserDate;
        QString UserTime;
        qint64 SubItem = 0;
        QString Type, Group, Reason;
        TMoney Amount;
    };
    std::vector<TRow> rows;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        TRow row;
        row.Type = Text(lines, QStringLiteral("CODE_TYPE")).toUpper();
        if (lineLevel && row.Type == LineType::Charge)
            continue;
        row.Item = lines.FieldByName(QStringLiteral("ITEM")).AsInteger();
        row.UserDate = lines.FieldByName(QStringLiteral("USER_DATE")).AsDate();
        row.UserTime = Text(lines, QStringLiteral("USER_TIME"));
        row.SubItem = lines.FieldByName(QStringLiteral("SUB_ITEM")).AsInteger();
        row.Group = Text(lines, QStringLiteral("ADJ_GROUP")).toUpper();
        row.Reason = Text(lines, QStringLiteral("ADJ_RSN"));
        const bool deductible = row.Type == LineType::Deductible;
        row.Amount = lines.FieldByName(deductible ? QStringLiteral("AMOUNT")
                                                  : QStringLiteral("EXTENDED"))
                         .AsMoney();
        rows.push_back(row);
    }
    lines.CancelRange();
    // Entered order within an item; rows entered in the same second keep their sub-item
    // and stored order, so a charge stays ahead of what was applied to it.
    std::stable_sort(rows.begin(), rows.end(), [](const TRow &a, const TRow &b) {
        if (a.Item != b.Item)
            return a.Item < b.Item;
        if (a.UserDate != b.UserDate)
            return a.UserDate < b.UserDate;
        if (a.UserTime != b.UserTime)
            return a.UserTime < b.UserTime;
        return a.SubItem < b.SubItem;
    });

    QList<TAnsiAdjustment> adjustments;
    bool skipGroup = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TRow &row = rows[i];
        const bool first = i == 0 || rows[i - 1].Item != row.Item;
        if (first)
            skipGroup = !lineLevel && row.Type == LineType::Charge;
        if (skipGroup || row.Group.isEmpty())
            continue;
        if (!ReportsClaimAdjustment(row.Type))
            continue;
        // The lines hold a write-off as a credit, the deductible as it was stated.
        adjustments.append(
            {row.Group, row.Reason, row.Amount < TMoney() ? -row.Amount : row.Amount});
    }
    Engine.Adjustments = AnsiAdjustmentSegments(adjustments, Engine.Options.FieldSeparator,
                                                Engine.Options.RecordSeparator);
}

// ---------------------------------------------------------------------------------------
// The stream

void TClaimRun::WriteElectronicClaims()
{
    TTable &claims = *TableClaim;
    TTable &nsf = *TableNSF;
    m_streamInvoice = 0;
    claims.SetIndexName(QStringLiteral("CLIENT"));
    claims.First();
    if (claims.Eof() || Engine.TemplateLines().isEmpty())
        return;
    TWaitCursor wait;
    TFileForm &f = *FileForm;
    Engine.AddSubmitterRow();
    const auto setHeader = [&nsf](const char *name, const QVariant &value) {
        nsf.FieldByName(QLatin1String(name)).SetValue(value);
    };
    const auto header = [&nsf](const char *name) {
        return int(nsf.FieldByName(QLatin1String(name)).AsInteger());
    };
    TTable &bills = *TableInvoice;
    bills.CancelRange();
    bills.SetIndexName(QStringLiteral("INVOICE"));
    const auto positionProvider = [&f](const QString &provider) {
        if (!f.Employee->Locate(QStringLiteral("EMPLOYEE"), {provider}))
            StandOnNoRow(*f.Employee);
    };

    // The bill's own adjustment lines are read for a template that writes them, not once per
    // claim and line for every template.
    const QStringList &form = Engine.TemplateLines();
    const bool adjustmentsWritten = std::any_of(form.begin(), form.end(), [](const QString &line) {
        return line.contains(QLatin1String("{ADJUSTMENTS}"), Qt::CaseInsensitive);
    });
    // Each line's own adjudication and the payers' accounts are read through it.
    if (!m_lineSet)
        m_lineSet = OpenClaimCursor(*TableTran, QStringLiteral("ITEM"));
    const auto buildAdjustments = [&](qint64 invoice, qint64 item, bool lineLevel) {
        if (adjustmentsWritten)
            BuildAdjustmentSegments(invoice, item, lineLevel);
        else
            Engine.Adjustments.clear();
    };

    // Counted from 2, so that with one segment to a template line the count less one at
    // the trailer is the number of segments from ST to SE.
    Engine.SegmentCount = 2;
    Engine.PrintClaimSection(QStringLiteral("[HEADER"));
    setHeader("HAS_CHILD", false);
    positionProvider(Text(claims, QStringLiteral("EMPLOYEE")));
    Engine.PrintClaimSection(QStringLiteral("[BILLINGPROVIDER"));

    // The subscriber and patient loops the last claim was written in: a claim goes into them
    // when it is billed to the same subscriber and payer for the same patient, else it opens
    // its own, whatever order the bills come in.
    QString openSubscriber, openPatient;
    for (; !claims.Eof(); claims.Next()) {
        const QString patient = Text(claims, QStringLiteral("PATIENT"));
        const qint64 invoice = claims.FieldByName(QStringLiteral("INVOICE")).AsInteger();
        m_streamInvoice = invoice;
        positionProvider(Text(claims, QStringLiteral("EMPLOYEE")));
        Engine.ClaimContinues = false;
        // The walk chose and marked this bill: its claim is written whoever holds the bill
        // now, so that what is billed is what is sent. A claim left without a charge since
        // (its lines deleted meanwhile) is not written, and the billing refuses the run.
        if (!bills.FindKey({invoice}) || !PositionClaimLines())
            continue;

        // Claim totals over the claim's lines; payments are never claim lines here.
        Engine.Charges = Engine.Payments = TMoney();
        Engine.InsurancePayments = Engine.PatientPayments = TMoney();
        TTable &lines = *TableTran;
        QMap<qint64, TMoney> lineCharges; // the claim's, by item
        for (lines.First(); !lines.Eof(); lines.Next()) {
            QString type;
            if (!IsClaimLine(&type))
                continue;
            const TMoney extended = lines.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
            if (type == LineType::Charge) {
                Engine.Charges += extended;
                lineCharges[lines.FieldByName(QStringLiteral("ITEM")).AsInteger()] += extended;
            } else if (type == LineType::PatientPayment)
                Engine.PatientPayments += extended;
            else if (type == LineType::InsurancePayment)
                Engine.InsurancePayments += extended;
        }
        // What every payer posted on the bill, read only for a claim to a later payer: most
        // claims are a primary's, which states no other payer's account.
        std::optional<TBillAccounts> accounts;
        const auto accountsRead = [&]() -> const TBillAccounts & {
            if (!accounts) {
                accounts.emplace().Read(*m_lineSet, invoice);
                m_lineSet->CancelRange();
            }
            return *accounts;
        };
        Engine.Payments = Engine.InsurancePayments + Engine.PatientPayments;
        const auto setAmount = [&](const char *name, bool shown, const TMoney &total) {
            if (shown)
                nsf.FieldByName(QLatin1String(name)).SetAsMoney(total);
            else
                nsf.FieldByName(QLatin1String(name)).Clear();
        };
        setAmount("INS_PAID", Options.ShowInsurancePayments, Engine.InsurancePayments);
        setAmount("PAT_PAID", Options.ShowPatientPayments, Engine.PatientPayments);

        Engine.HasUB92 = m_ub92->Locate(QStringLiteral("INVOICE"), {invoice});
        if (!Engine.HasUB92)
            StandOnNoRow(*m_ub92);
        if (!TablePatient->FindKey({patient}))
            StandOnNoRow(*TablePatient);
        const QString super = f.Employee->Eof()
                                  ? QString()
                                  : Text(*f.Employee, QStringLiteral("SUPER_DR"));
        if (super.isEmpty() || !TableSuper->FindKey({super}))
            StandOnNoRow(*TableSuper);

        const std::array<bool, 3> claimed{
            claims.FieldByName(QStringLiteral("PRINT_PRI")).AsBoolean(),
            claims.FieldByName(QStringLiteral("PRINT_SEC")).AsBoolean(),
            claims.FieldByName(QStringLiteral("PRINT_TER")).AsBoolean()};
        for (int level = 1; level <= 3; ++level) {
            if (!claimed[size_t(level - 1)])
                continue;
            setHeader("LOOP3", level);
            const QString payer = Prefix(level);
            const QString other = Prefix(level == 1 ? 2 : 1);
            const QString third = Prefix(level == 3 ? 2 : 3);
            Engine.PayerPrefixes = {payer, other, third};
            PositionPayerTable(*TablePrimary, Text(bills, payer + QStringLiteral("_CODE")));
            PositionPayerTable(*TableSecondary, Text(bills, other + QStringLiteral("_CODE")));
            PositionPayerTable(*TableTertiary, Text(bills, third + QStringLiteral("_CODE")));
            Engine.PositionInsuredTables(payer, other, third);
            PositionProvider(Text(bills, payer + QStringLiteral("_CODE")));

            // Who is insured is the bill's to say, as for the rest of the claim.
            const bool self = SubscriberIsPatient(bills, payer, patient);
            // Sent as himself, the subscriber is the patient's own row, whoever the bill
            // names as insured: the loop then says who is claimed for.
            if (self && TClaimEngine::StandsOnRecord(TablePatient.get()))
                Engine.Guarantors[0] = TablePatient.get();
            const QString subscriber =
                SubscriberLoopKey(bills, payer, level, self ? patient : QString());
            if (subscriber != openSubscriber) {
                // A subscriber who is not the patient has the patient's loop under his.
                setHeader("HAS_CHILD", !self);
                setHeader("LOOP1", header("LOOP1") + 1);
                setHeader("LOOP2", header("LOOP1"));
                Engine.PrintClaimSection(QStringLiteral("[SUBSCRIBERINFORMATION"));
                Engine.PrintClaimSection(QStringLiteral("[PAYORINFORMATION"));
                setHeader("HAS_CHILD", false);
                openSubscriber = subscriber;
                openPatient.clear();
            }
            const QString patientLoop =
                self ? QString()
                     : patient + QChar(0x1f) + Text(bills, payer + QStringLiteral("_GREL"));
            if (patientLoop != openPatient) {
                setHeader("LOOP1", header("LOOP1") + 1);
                Engine.PrintClaimSection(QStringLiteral("[PATIENTINFORMATION"));
                openPatient = patientLoop;
            }

            Engine.SumClaimAdjudication(lines, Engine.ClaimAllowed, Engine.ClaimPrimaryPaid,
                                        Engine.ClaimOTAF);
            buildAdjustments(invoice, 0, false);
            Engine.ClaimUserValues.insert(RenderingProviderKey(), RenderingProviderDiffers(f));
            Engine.PrintClaimSection(QStringLiteral("[CLAIMINFORMATION"));

            // The bill's other payers, each with what it did with the claim if it came before
            // this one (its account is the first level's that names it).
            std::array<TPriorAdjudication, 3> others;
            QSet<QString> accounted;
            for (int other = 1; other <= 2; ++other) {
                const QString prefix = Engine.PayerPrefixes[size_t(other)];
                const QString code = Text(bills, prefix + QStringLiteral("_CODE"));
                if (code.isEmpty() || accounted.contains(code))
                    continue;
                accounted.insert(code);
                const int otherLevel = prefix.right(1).toInt();
                if (otherLevel < level)
                    others[size_t(other)] =
                        TPriorAdjudication::Of(accountsRead().Of(code), lineCharges,
                                                 otherLevel > 1);
            }
            const auto writeOtherPayers = [&](const QString &section, qint64 item) {
                for (int other = 1; other <= 2; ++other) {
                    const QString prefix = Engine.PayerPrefixes[size_t(other)];
                    const TPriorAdjudication &account = others[size_t(other)];
                    if (Text(bills, prefix + QStringLiteral("_CODE")).isEmpty()
                        || (item > 0 && !account.Lines.contains(item)))
                        continue;
                    Engine.OtherPayer = other;
                    Engine.OtherAdjudication = account;
                    Engine.OtherLine = account.Lines.value(item);
                    const bool otherSelf = SubscriberIsPatient(bills, prefix, patient);
                    if (otherSelf && TClaimEngine::StandsOnRecord(TablePatient.get()))
                        Engine.Guarantors[size_t(other)] = TablePatient.get();
                    setHeader("OTHER_LEVEL", prefix.right(1).toInt());
                    setHeader("OTHER_SELF", otherSelf);
                    Engine.PrintClaimSection(section);
                }
                Engine.OtherPayer = 1;
                Engine.OtherAdjudication = TPriorAdjudication();
                Engine.OtherLine = TPriorAdjudication::TLine();
            };
            writeOtherPayers(QStringLiteral("[OTHERPAYER"), 0);

            int lineNo = 0;
            for (lines.First(); !lines.Eof(); lines.Next()) {
                if (!IsClaimLine())
                    continue;
                setHeader("LINE_NO", ++lineNo);
                const qint64 item = lines.FieldByName(QStringLiteral("ITEM")).AsInteger();
                // The payer echoes it in the 835, which places its line on this one by it;
                // an item that cannot be numbered goes out without one.
                setHeader("LINE_CTRL", TLineControlNumber::Text(invoice, item));
                buildAdjustments(invoice, item, true);
                m_lineSet->SetRange({invoice, item}, {invoice, item});
                Engine.SumClaimAdjudication(*m_lineSet, Engine.LineAllowed,
                                            Engine.LinePrimaryPaid, Engine.LineOTAF);
                m_lineSet->CancelRange();
                Engine.PrintClaimSection(QStringLiteral("[SERVICEDETAIL"));
                writeOtherPayers(QStringLiteral("[LINEOTHERPAYER"), item);
            }
        }
        m_written.insert(invoice);
    }
    m_streamInvoice = 0;
    Engine.ClaimUserValues.remove(RenderingProviderKey());
    setHeader("LINE_COUNT", Engine.SegmentCount - 1);
    Engine.PrintClaimSection(QStringLiteral("[FOOTER"));
    nsf.Cancel();
}
