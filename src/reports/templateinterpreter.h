#pragma once

#include "framework/runnotice.h"
#include "reports/itemlayout.h"
#include "reports/reporttext.h"
#include "reports/templatebase.h"
#include "reports/templatereader.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class TReportForm;
class TTable;

// A value of a condition's operand, typed as the field or special field that gave it.
struct TTemplateValue
{
    enum class TKind { Text, Integer, Boolean, Floating, Date, Other };
    TKind Kind = TKind::Text;
    QString Text;
    qint64 Integer = 0;
    bool Boolean = false;
    long double Floating = 0;
    QDate Date;
    // The time of day of a date that is an instant ({TODAY}, {DATE}); null for a day.
    QTime Time;
};

// The text a field of a template or report column prints as: numbers with two decimals,
// whole numbers, short dates, "True"/"False"; empty for a null value.
QString TemplateFieldText(TTable &table, const QString &field);

// The HL7 time stamps a part may be written in: "HL7DATE(" the day as YYYYMMDD,
// "HL7DATETIME(" the day and the time to the minute as YYYYMMDDHHMM. A value without a time
// of day stops at the day (a shorter stamp is still a valid one, and a lab must not read a
// made-up time); empty for no date or another function.
QString HL7DateFunctionValue(const QString &function, const QDate &date, const QTime &time);

// The interpreter of the print-template language: reads the setting sections of a
// template into a report form and prints its printable sections (statements, print lines
// with free text and items, boxes, images and signatures), taking the values of items and
// conditions from the run's source slots and the practice's tables. The custom print
// window owns one per run and fills its slots; the encounter print uses it in external
// mode with tables of its own.
class TTemplateInterpreter : public TTemplateBase
{
public:
    static constexpr int SlotCount = 31;
    static constexpr int MaxFontLines = 50;
    static constexpr int MaxFreeText = 4000;

    TTemplateInterpreter();
    ~TTemplateInterpreter();
    TTemplateInterpreter(const TTemplateInterpreter &) = delete;
    TTemplateInterpreter &operator=(const TTemplateInterpreter &) = delete;

    // The report form the run prints on; not owned.
    TReportForm *Report = nullptr;
    // The definition's code (named in error messages) and type ("C" column report, "F"
    // form or label sheet, "S" statement, claim or encounter template).
    QString ReportCode;
    QString DefinitionType = QStringLiteral("F");

    // Slot 0 the primary table; in custom-report mode 1-5 the secondary files, 6-10 the
    // related files, 11-30 the column files; in external mode 1-22 the caller's tables.
    // Not owned.
    std::array<TTable *, SlotCount> SourceSlots{};
    // A caller's table that templates name by SourceName (the lab print's "LAB").
    TTable *SourceQuery = nullptr;
    QString SourceName;
    bool UseSourceQuery = false;
    bool ExternalMode = false;
    QDateTime ReportDate;
    // The employee whose signature PIN was confirmed in this run.
    QString ConfirmedSigner;

    // The window's own tables the data-source words name (clones of Contact, Patient and
    // Code, and the deposit lines of the deposit print); index 1 to 4. Not owned.
    std::array<TTable *, 5> AddressTables{};
    std::array<TTable *, 5> PatientTables{};
    std::array<TTable *, 5> ClientAddressTables{};
    std::array<TTable *, 5> ClientPatientTables{};
    TTable *OrderTable = nullptr;
    TTable *DepositTable = nullptr;
    // The day view's print and resource tables while the appointment book exists.
    TTable *DayViewPrintTable = nullptr;
    TTable *DayViewResourceTable = nullptr;

    // Points added to an item's Y other than 0 (which keeps the current row): a label's top
    // on its sheet while the label prints, so that its items are measured from its corner.
    int RowOffset = 0;
    // Band printing as [MARGIN sets it.
    bool BandPrinting = false;
    double BandHeight = 0;
    // Per font slot, the number its [FONTS line gave it.
    std::array<qint16, MaxFontLines> FontNumbers{};
    int FontNumberCount = 0;

    // State carried from line to line.
    QString FreeText;
    struct TPendingMemo
    {
        QStringList Lines;
        int X = 0;
        int Width = 0;
        int Justify = 0;
        int Font = 0;
    };
    TPendingMemo PendingMemo;
    QString LastGuidanceHeading;
    std::array<QString, 8> DiagnosisDescriptions;
    std::array<QString, 8> ProcedureDescriptions;
    QString MedicationName, MedicationDose, MedicationDispense, MedicationFrequency,
        MedicationFormula, MedicationRefill;

    // Seams. The run's record filters and the positioning of the secondary files belong
    // to the custom print window (every record passes until it sets them); the signature
    // PIN asks the signed-on employee through the PIN window unless replaced; the growth
    // percentiles, the dental chart and the image overlay come from the patient-record
    // and EMR libraries when they provide them (a percentile of 0 prints nothing, a chart
    // without a drawer prints nothing, a picture without an overlay reader prints bare).
    std::function<bool()> RecordPassesFilters;
    std::function<void()> PositionSecondaryFiles;
    std::function<bool()> ConfirmSignaturePin;
    using TPercentile = std::function<int(TTable &chart, const QString &sex, double value,
                                          double months)>;
    TPercentile StatureForAgePercentile;
    TPercentile WeightForAgePercentile;
    std::function<QImage(TTable &patient, bool perio)> DrawChart;
    std::function<void(QImage &picture, TTable &record)> LoadImageOverlay;

    // Starts a Print or Preview: the signature must be confirmed again.
    void BeginRun();

    // Setting sections.
    void ReadMargins();
    void ReadFonts();
    void ReadLabelMargins(double &left, double &top);
    void ReadLabelSheet(double &width, double &height, int &across, int &down);
    int RegisterFont(const QString &name, int size, int style);
    // The slot of an item's font number.
    int FontSlot(int number) const;

    // Printing.
    void PrintSection(const QString &key);
    void PrintTemplateLine(const QString &line);
    int RunIfBlock(int index);
    int RunRepeatBlock(int index, bool nested);

    // Values.
    TTable *ResolveDataSource(const QString &word);
    QString SpecialFieldValue(const QString &token, TTemplateValue *typed = nullptr);
    QString LookupCodeValue(const QString &line, int &position);
    void ReadMedicationTexts(TTable &table);
    bool EvaluateCondition(const QString &header);

    // Whether a table stands on a record the run may print (open, not at its end, not
    // left on no record by a key that was not found).
    bool StandsOnRecord(TTable *table) const;
    // Marks a table as standing on no record (its items print nothing) or clears the mark.
    void SetNoRecord(TTable *table, bool none);
    // What the run has to tell the user, in order (a print line's error with its line number
    // is the last); the window that started the run shows it once the run has returned.
    TRunNotices Notices;

private:
    using TItemPart = TTemplatePart;
    using TItem = TTemplateItem;

    const QString &LineAt(int index) const { return TemplateLines().at(index); }
    int RunLines(int index, bool stopAtElse, bool nestedRepeat, bool *ranNested);
    int SkipBlock(int index, bool stopAtElse);
    void PrintLineAt(int index);
    void PrintItem(const QString &line, const TItem &item, int &xAfter);
    void FlushFreeText(int xAfter);
    void PrintPendingMemo();
    void PrintBoxToken(const QString &token, const TItem &item);
    void PrintImageToken(const QString &token);
    void PrintSignature(const TItem &item);
    void PrintPictureField(const TItemPart &part, TTable &table, const TItem &item);
    QStringList WrapMemo(const QString &text, const TItem &item) const;
    int TextWidthPoints(const QString &text, int slot) const;

    TTable *SubstitutePrimary(TTable *table) const;
    TTable *ResolveForRead(const QString &word);
    void MoveToKey(TTable &table, const QVariantList &key);
    TTable *PatientSlot() const;
    TTable *MoveClientTable(int level);
    bool PrimaryIs(TTable *dataModuleTable) const;
    QString LookupDescription(const QString &type, const QString &code) const;
    TTable &EmployeeCursor();

    // Cursors of the run's own for employee and lookup rows (made on first use).
    std::unique_ptr<TTable> m_employeeCursor;
    mutable std::unique_ptr<TTable> m_lookupCursor;
    QSet<int> m_sectionsPrinting;
    int m_nesting = 0; // of RunLines
    // Tables moved to a key that was not found: they stand on no record.
    QSet<const TTable *> m_noRecord;
};
