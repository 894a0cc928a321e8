#pragma once

#include "framework/mdichildform.h"
#include "sqlquery/sqlqueryrun.h"

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QThread;
class QTimer;
class TQueryCursor;
class TQueryResultModel;
class TReportForm;

// "Quillomar SQL": queries typed by the user over the practice's tables, run read-only,
// shown in a grid, kept in files and printed as a column report.
class TSQLForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TSQLForm(QWidget *parent = nullptr);
    ~TSQLForm() override;

    void FormSetup();

    // Starts the query and returns at once; the window shows its end when it comes
    // (QueryEnded). Several windows run their queries side by side.
    void ExecuteClick();
    // Stops the query being run.
    void CancelClick();
    void ClearClick();
    void OpenClick();
    void SaveClick();
    void PrintClick();

    // The result shown: every row the last run read, held whole (nothing is read later).
    TQueryCursor &Query() { return *m_query; }
    // The connection the queries run on; none before the first run.
    TReadOnlyQueryRun *QueryRun() { return m_run.get(); }
    // Whether a query is being run.
    bool Running() const { return m_worker != nullptr; }

    // How far each query of the window may go.
    TQueryBounds Bounds;
    // Called on the report form of a print after InitReport (tests give it their device).
    std::function<void(TReportForm &)> PrepareReport;
    // Asks for a query file to open or save; tests replace them. Empty when cancelled.
    std::function<QString()> ChooseOpenFile;
    std::function<QString()> ChooseSaveFile;

    QPlainTextEdit *Memo1; // the query text
    QTableView *DBGrid1; // the query's result
    QPushButton *ButtonExecute;
    QPushButton *ButtonCancel; // live while a query runs
    QPushButton *ButtonClear;
    QPushButton *ButtonOpen;
    QPushButton *ButtonSave;
    QPushButton *ButtonClose;
    QPushButton *ButtonPrint;
    QLabel *LabelCut; // why the result shown is not all of it; hidden when it is

signals:
    // The query started last has ended, and what it came to is shown.
    void QueryEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Takes in the query's end on the window's thread; says nothing when the window closes.
    void RunEnded();
    // Lets go of the thread that ran the query, once it has ended.
    void JoinRun();
    // Stops the query being run and waits the moment its end takes (a process killed, a
    // cancel sent to the server); true when it has ended.
    bool StopRun(int milliseconds);
    void SetRunning(bool running);
    void ShowNote(const QString &note);

    std::unique_ptr<TQueryCursor> m_query;
    std::unique_ptr<TReadOnlyQueryRun> m_run;
    TQueryResultModel *m_model; // owned by the window
    QThread *m_worker = nullptr; // owned: the thread running a query, while it runs
    int m_runs = 0;              // the queries started, to know the end of the last one
    std::exception_ptr m_failure; // written by the running thread, read when it has ended
    QTimer *m_cancelAgain;       // owned by the window
    bool m_closeWhenDone = false;
};

// The most fields a printed result shows: the report form's column table.
constexpr int PrintedQueryFields = 41;

// Prints the rows an open query holds as columns on a started report form: a heading of
// the field names with a rule under each, then one line per row, numbers right-aligned.
// The widths are the columns' widths in points; cancelled is asked before every row. False
// when the run was cancelled.
bool PrintQueryRows(TReportForm &form, TQueryCursor &query, const QList<int> &widths,
                    const std::function<bool()> &cancelled);

extern TSQLForm *SQLForm;
