#pragma once

#include "framework/runnotice.h"
#include "reports/itemlayout.h"
#include "reports/reporttext.h"
#include "reports/templateinterpreter.h"
#include "statements/statementrun.h"

#include <QString>

#include <functional>
#include <memory>

class TTable;

// The statement side's reader of a statement template (TYPE "S"): reads its option
// sections into the run's report form, runs named sections with their conditions, prints
// template lines with their field items and computes the statement's named values. It
// works on the state of a run, which the statement window holds.
class TStatementInterpreter
{
public:
    explicit TStatementInterpreter(TStatementRun &run);
    ~TStatementInterpreter();

    TStatementRun &Run;
    TReportText ReportText;

    // Attaches the run's template lines (after TStatementRun::SetTemplate).
    void AttachTemplate();

    // Option sections, in this order at the start of a run.
    void CheckTextFileOption();
    void ReadMargins();
    void ReadFonts();
    // False when the output file question of "FILE=" was abandoned.
    bool ReadFormOptions();
    void SetLedgerFooter();

    // Sections and lines.
    void PrintSection(const QString &key);
    int EvaluateIf(int lineIndex);
    void PrintTemplateLine(const QString &line);
    QString EvaluateLookupCode(const QString &line, int &position);

    // Values.
    QString StatementValue(const QString &name);
    TTable *DataSetOfWord(const QString &word);
    // The report font slot of an item's font number.
    int FontSlot(int number) const;

    // The page heading the report form runs at the start of every page.
    void PrintPageHeading();

    // A template line's error has been told, with its line number, during this run.
    bool LineErrorShown() const { return m_errorShown; }
    // What the run has to tell the user; the window that started it shows it once the run
    // has returned.
    TRunNotices Notices;

private:
    struct TItemPart
    {
        QString Word;     // data-source word; empty for a literal, a value or a lookup
        QString Text;     // literal text, value name in braces, field name or lookup result
        QString Function; // "DAY(" ... "CENTS(" or empty
        bool Named = false;
    };
    struct TItem
    {
        QList<TItemPart> Parts;
        TItemLayout Place; // Font is the item's font number
    };

    bool AtKeyword(int index, const QString &keyword) const;
    void PrintLineReported(int index);
    void ReportLineError(int index, const std::exception &error);
    void PageBreak();
    int RunBranch(int index);
    int SkipBranch(int index, bool stopAtElse);
    bool Condition(const QString &form);
    void PrintItem(const TItem &item, int &position);
    QString PartText(const TItemPart &part, const TItem &item, QString text);
    void PrintPictureItem(const TItem &item);
    void PrintImage(const QString &token);
    void PrintBoxItem(const QString &token);
    QStringList WrapNotes(const QString &notes, const TItem &item) const;
    int TextWidthPoints(const QString &text) const;
    QString Money(const TMoney &amount);
    TTable *LookupTable(const QString &word);
    TTable &OwnCursor(std::unique_ptr<TTable> &cursor, TTable &shared, const QString &index);

    bool m_errorShown = false;
    std::unique_ptr<TTable> m_codeCursor, m_diagnosisCursor;
    int m_nesting = 0;           // of EvaluateIf
    bool m_printingHead = false; // while the sections that head a page print
};
