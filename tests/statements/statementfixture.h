#pragma once

#include "../data/fixturehelpers.h"
#include "../reports/reportfixture.h"

#include "framework/localisedform.h"
#include "statements/accountselection.h"
#include "statements/statement.h"
#include "statements/statementinterpreter.h"
#include "statements/statementrun.h"

#include <QCoreApplication>
#include <QPointer>

// A statement run on a template, printing in preview to the page items of a fresh report
// form; the window's part (loading the template, reading its options) done as a run does.
class TStatementTestRun
{
public:
    explicit TStatementTestRun(const QString &text, bool start = true)
    {
        Run.Options.FormCode = QStringLiteral("STMT1");
        Run.SetTemplate(text);
        Interpreter.AttachTemplate();
        TStatement *report = nullptr;
        CreateLocalisedForm(report);
        report->InitReport();
        report->Preview = true;
        report->NoPrinterDialog = true;
        report->Interpreter = &Interpreter;
        Report = report;
        Run.Report = report;
        Interpreter.CheckTextFileOption();
        Interpreter.ReadMargins();
        Interpreter.ReadFonts();
        if (start) {
            OptionsRead = Interpreter.ReadFormOptions();
            report->StartReport();
        }
    }
    ~TStatementTestRun()
    {
        if (Report)
            Report->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Print(const QString &key) { Interpreter.PrintSection(key); }

    QList<TStoredItem> Items() { return StoredItems(*Report); }
    // The texts printed, without the empty ones that line ends print.
    QStringList Texts()
    {
        QStringList texts;
        for (const TStoredItem &item : Items())
            if (item.code == picText && !item.text.isEmpty())
                texts << item.text;
        return texts;
    }
    QList<TStoredItem> Marks()
    {
        QList<TStoredItem> marks;
        for (const TStoredItem &item : Items())
            if (item.code == picEmailMark)
                marks << item;
        return marks;
    }

    TStatementRun Run;
    TStatementInterpreter Interpreter{Run};
    TAccountSelection Selection{Run};
    QPointer<TStatement> Report;
    bool OptionsRead = true;
};

// The fonts section every test template starts with: font number 1 is slot 0.
inline QString Fonts()
{
    return QStringLiteral("[FONTS]\n1=Arial,10,,Black\n2=Arial,12,BOLD,Black\n[END]\n");
}

// Previews a window's run through its preview handler and answers the items printed (none
// when the run showed no preview); the preview is closed.
template <class TWindow>
QList<TStoredItem> PreviewItemsOf(TWindow *window)
{
    ReportForm = nullptr;
    window->BitBtnPreviewClick();
    QPointer<TReportForm> report = ReportForm;
    // A report the run let go (nothing to print) is gone once the deferred deletes are
    // through.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<TStoredItem> items;
    if (report) {
        items = StoredItems(*report);
        report->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return items;
}

inline QVariant Amount(const char *text)
{
    return QVariant::fromValue(*TDecimal::Parse(QLatin1String(text), 2));
}

inline TMoney MoneyOf(const char *text)
{
    return *TMoney::Parse(QLatin1String(text));
}
