#pragma once

#include "claims/claimfilterresolver.h"
#include "claims/prioradjudication.h"
#include "data/engine/decimal.h"
#include "framework/runnotice.h"
#include "reports/reporttext.h"
#include "reports/templatebase.h"
#include "reports/templatereader.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

class TReportForm;
class TTable;

// An error of a claim template line, with the line and the claim form named after the
// error's own text. It ends the claim run.
class EClaimTemplateError : public std::runtime_error
{
public:
    explicit EClaimTemplateError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The options a claim template's [FORMOPTIONS] section sets for one run.
struct TClaimOptions
{
    bool UB92 = false;
    bool ANSI = false;
    QString DateFormat = QStringLiteral("mm/dd/yyyy");
    int MaxLines = 6;
    int DetailLines = 2;
    QChar RecordSeparator = u'~';
    QChar FieldSeparator = u'*';
    QChar SubFieldSeparator = u':';
    QString SubmitterId;
    QString BillingId;
    QString ReceiverName;
    QString ReceiverId;
    QString VersionNSF;
    QString VersionANSI;
    QString VersionLocal;
    QString TransmissionType;
    QString Password;
    bool Group = false;
    int BlockSize = 0;
    // The file "FILE=" asked for, as resolved in the practice's data folder.
    QString OutputFileName;
};

// The lines of a NOTES memo still to be printed after the next line end.
struct TClaimPendingNotes
{
    QStringList Lines;
    int X = 0;
    int Width = 0;
    int Font = 0;
    int Justify = 0;
};

// The tables a claim reads, set by the claim run for each claim; none is owned. Words
// whose table is not set here read the practice's shared tables (practice record,
// employees, address file, billing codes, fees, provider numbers, modules, prescriptions).
struct TClaimTables
{
    TTable *Invoice = nullptr; // the run's bills (or estimates)
    TTable *Tran = nullptr;    // the run's lines; DETAIL is its current service line
    TTable *Patient = nullptr; // the claim's patient; the shared patient table when unset
    TTable *Primary = nullptr; // payer, other payer and third payer of the claim
    TTable *Secondary = nullptr;
    TTable *Tertiary = nullptr;
    std::array<TTable *, 3> Contacts{}; // insured parties kept in the address file
    std::array<TTable *, 3> Patients{}; // insured parties who are patients
    TTable *Address = nullptr;          // the run's own address clone
    TTable *Super = nullptr;            // the supervising provider
    TTable *Claim = nullptr;            // electronic work tables
    TTable *NSF = nullptr;
    TTable *UB92 = nullptr;
};

// The claim engine: reads a claim template's options, margins and fonts into the claim
// report form and interprets its sections, conditions and item lines for one claim at a
// time, from the tables the claim run positions. It holds the run's claim output state
// (pending text and notes, payer levels, insured parties, money totals, segment count);
// the claim window keeps one and hands it its inputs.
class TClaimEngine : public TTemplateBase
{
public:
    static constexpr int MaxPendingText = 4000;

    TClaimEngine();
    ~TClaimEngine();
    TClaimEngine(const TClaimEngine &) = delete;
    TClaimEngine &operator=(const TClaimEngine &) = delete;

    // The claim report form (TInsurance); not owned.
    TReportForm *Report = nullptr;
    // The claim form's code, named in error messages.
    QString FormCode;
    // Inputs of the run.
    bool ValidationRun = false;
    bool MedEAmericaRun = false;
    int BatchNumber = 0;
    // The claim rules of a validation run, one rule per index.
    QStringList RuleFiles, RuleFields, RuleOperators, RuleValues;
    bool RuleFailed = false;
    // The error of a line inside a condition, with its line, that ended the run; the run
    // reports it in place of the error it ends on.
    TRunNotices Notices;
    // Values the template's own [FORMOPTIONS] keys store (text or boolean); they live as
    // long as the window, and every run sets "LAST_PAGE" to false first.
    QMap<QString, QVariant> ClaimUserValues;

    TClaimOptions Options;
    // Per font slot, the template's number for it.
    std::array<qint16, 51> FontNumbers{};

    // Claim output state.
    QString PendingText;
    int CurrentX = 0;
    TClaimPendingNotes PendingNotes;
    int ClaimPage = 0;
    std::array<QString, 3> PayerPrefixes{QStringLiteral("INS1"), QStringLiteral("INS2"),
                                         QStringLiteral("INS3")};
    std::array<TTable *, 3> Guarantors{};
    bool HasUB92 = false;
    bool HasPrescription = false;
    bool ClaimContinues = false;
    TMoney Charges, Payments, InsurancePayments, PatientPayments;
    TMoney ClaimAllowed, ClaimPrimaryPaid, ClaimOTAF;
    TMoney LineAllowed, LinePrimaryPaid, LineOTAF;
    QString Adjustments;
    // The other payer an [OTHERPAYER] or [LINEOTHERPAYER] section is written for: its place
    // in PayerPrefixes (1 or 2), what it did with the claim, and with the service line.
    int OtherPayer = 1;
    TPriorAdjudication OtherAdjudication;
    TPriorAdjudication::TLine OtherLine;
    int SegmentCount = 0;
    struct TLastVariable
    {
        bool Number = false;
        QString Text;
        long double Value = 0;
    } LastVariable;

    TClaimTables Tables;

    // [FORMOPTIONS]: false only when the "FILE=" dialog was cancelled.
    bool ClaimFormOptions();
    void ReadClaimMargins();
    void ReadClaimFonts();
    // The slot of a template font number: its slot when the template named it, else the
    // number itself (slot 0 past the report form's slots).
    int FontSlot(int number) const;

    void PrintClaimSection(const QString &key);
    // Evaluates the condition at index and interprets its chosen branch; the index of the
    // line after its [END.
    int EvaluateClaimCondition(int index);
    void CheckClaimRule(TTable *table, const QString &word, const QString &field);
    // The stream's header row, left in insert state in the NSF work table.
    void AddSubmitterRow();

    void InterpretClaimLine(const QString &line);
    TTable *ClaimDataSource(const QString &word);
    // The field an item or condition reads: on the bill table INS1/INS2/INS3 follow the
    // claim's payer levels and ACCEPT becomes the billed level's _ASSGN.
    QString ClaimFieldName(TTable *table, const QString &field) const;
    QString ClaimVariable(const QString &variable, const QString &function, int width);
    void PositionInsuredTables(const QString &billed, const QString &second,
                               const QString &third);
    void SumClaimAdjudication(TTable &lines, TMoney &allowed, TMoney &primaryPaid,
                              TMoney &writeOff);
    QString LookupCodeValue(const QString &line, int &position);

    // Whether a table stands on a record whose fields items may print.
    static bool StandsOnRecord(TTable *table);

private:
    using TItemSource = TTemplatePart;
    struct TItemList;

    void InterpretLineAt(int index);
    int RunBranch(int index, bool stopAtElse);
    int SkipBranch(int index, bool stopAtElse);
    void PageBreak();
    void ApplySeparators();
    void EndOutputLine(const QString &line);
    void ItemValue(const QString &line, const TItemSource &source, const TItemList &list,
                   QString &output);
    void OutputItemList(const TItemList &list, const QString &text);
    QStringList LayoutNotes(const QString &text, int width, int slot) const;
    int TextWidthPoints(const QString &text, int slot) const;
    void PrintRuleFailure(const QString &word, const QString &field, const QString &value);
    TTable *SeekAddress(const QString &code);
    TTable &InsuranceIdCursor();
    TTable &EmployeeCursor();
    QString MoneyVariable(const QString &name, const QString &function);
    QString AdjustmentSegments(const QList<TPayerAccount::TEntry> &adjustments) const;

    std::unique_ptr<TTable> m_insuranceIds;
    std::unique_ptr<TTable> m_employees;
    int m_nesting = 0; // of EvaluateClaimCondition
};
