#pragma once

#include "reports/recordfilter.h"
#include "reports/templateinterpreter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class TReportForm;
class TTable;

// The run of a report definition by code: a column report over the primary file, or a
// template printed as one form per record, as bands or as a label sheet, each record
// checked against up to five filters. The custom print window owns one and drives it;
// the run itself needs no window, so other prints and the tests call it directly.
class TCustomPrintRun
{
public:
    static constexpr int MaxColumns = 20;
    static constexpr int FilterCount = 5;

    TCustomPrintRun();
    ~TCustomPrintRun();
    TCustomPrintRun(const TCustomPrintRun &) = delete;
    TCustomPrintRun &operator=(const TCustomPrintRun &) = delete;

    // The run's own cursors: the definitions (order CODE) and their columns, the client,
    // address and patient clones the template words name (index 1 to 4), the billing
    // codes of "ORDER", the primary of a run, and the deposit lines of the deposit sheet,
    // open only when the bank deposit sheet opens it.
    std::unique_ptr<TTable> TableHeader;
    std::unique_ptr<TTable> TableColumn;
    std::array<std::unique_ptr<TTable>, 5> TableClientPatient;
    std::array<std::unique_ptr<TTable>, 5> TableClientAddress;
    std::array<std::unique_ptr<TTable>, 5> TableAddress;
    std::array<std::unique_ptr<TTable>, 5> TablePatient;
    std::unique_ptr<TTable> TableOrder;
    std::unique_ptr<TTable> TableData;
    std::unique_ptr<TTable> TableDeposit;
    // The growth table a form's percentiles read (source slot 14), open when the practice
    // has it.
    std::unique_ptr<TTable> TableChart;

    TTemplateInterpreter Interpreter;
    std::array<TRecordFilter, FilterCount> Filters;

    // Print only the form (or label) of this record number of the primary; 0 for all.
    qint64 SingleRecord = 0;
    int LabelStartRow = 0;
    int LabelStartColumn = 0;
    bool AskLabelOptions = true;
    // A caller's temporary table, removed when the run ends or the window is cancelled.
    TTable *TempTable = nullptr;

    // Asks where a label sheet starts (0-based); false when the question was cancelled.
    // "Label Options" unless replaced.
    std::function<bool(int &row, int &column)> AskLabelPosition;
    // Lets window messages through once; true when the user cancelled the run.
    std::function<bool()> Cancelled;

    // The growth percentiles of "{HEIGHTPERCENTILE}" and "{WEIGHTPERCENTILE}" come from the
    // EMR library, which registers them at start-up; every run made afterwards hands them to
    // its interpreter. Until then the keys print no percentile.
    static void SetGrowthPercentiles(TTemplateInterpreter::TPercentile stature,
                                     TTemplateInterpreter::TPercentile weight);
    // The pictures of "CHART" and "PERIO" come from the patient records in the same way.
    static void SetChartDrawer(std::function<QImage(TTable &patient, bool perio)> drawer);
    // And the annotations an "OVERLAY" picture prints with.
    static void SetImageOverlayLoader(
        std::function<void(QImage &picture, TTable &record)> loader);

    // Makes and opens the cursors; needs an open practice.
    void Open();
    void Close();

    // Presets of other windows.
    void SetSourceQuery(TTable *query, const QString &name);
    void SetFilterFiles(const QStringList &files);
    void SetFilterFields(const QStringList &fields);
    void SetFilterValues(const QStringList &values);
    void SetFilterOps(const QList<int> &ops);
    // The deposit sheet's lines: a clone of the work table, on its index KEY.
    void SetDepositTable(const TTable &workTable);

    // Moves TableHeader to the definition and reads its template; false for an unknown
    // code, and for a statement definition outside external mode.
    bool LoadDefinition(const QString &code);
    QString DefinitionType() const;
    // The definition's description, the name its output goes by.
    QString DefinitionTitle() const;

    // The run on a started report form (not owned).
    void PrintForm(const QStringList &files, const QStringList &values, const QList<int> &ops,
                   const QStringList &fields);
    void PrintColumnReport();

    void OpenDataSources();
    void AliasSourcesToPrimary();
    void PositionSecondaryFiles();
    bool RecordPassesFilters();
    void PrintSubTotals();
    void ApplyDateRange();
    // The sort expression of SORT_FLD1 to SORT_FLD5 over the primary's fields; empty when
    // none is given. A name that is no field of the primary throws an error naming it.
    QString SortExpression(TTable &primary) const;

    // The page heading of a form printed in bands, and of an external caller's pages: in
    // external mode the template's first-page title on a client's first page, its page
    // title on the others.
    void PrintPageTitle();

    // The column layout the last column report set up.
    int ColumnTotal() const { return m_columnTotal; }

private:
    TReportForm *Report() const { return Interpreter.Report; }
    bool RunCancelled();
    void PrintLabel(int &r, int &c, int across, int down, double rowPitch, double colPitch,
                    double labelLeft, double labelTop, bool &stop);
    QString ColumnValueText(int i, bool *numeric, long double *value);
    QString BreakText(int k);
    // Column i's total by the type of its field; other fields print countLabel and the count.
    void PrintTotal(int i, long double total, const QString &countLabel);
    bool TableIsDataModule(TTable *table) const;

    struct TColumn
    {
        int TitleFont = 0;
        int DetailFont = 0;
        int DetailJustify = 0;
        QString Field;
        int SubTotalColumn = 0;
        bool GrandTotal = false;
        long double SubTotal = 0;
        long double GrandTotalValue = 0;
        int SubCount = 0;
        int GrandCount = 0;
    };
    QList<TColumn> m_columns;
    std::array<QString, 6> m_breakValue;
    bool m_totalsOnly = false;
    int m_columnTotal = 0;
    bool m_tempIndex = false;
};
