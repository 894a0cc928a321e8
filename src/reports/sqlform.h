#pragma once

#include "framework/mdichildform.h"

#include <functional>
#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTableView;
class TQueryCursor;
class TQueryResultModel;
class TReadOnlyQueryRun;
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

    void ExecuteClick();
    void ClearClick();
    void OpenClick();
    void SaveClick();
    void PrintClick();

    // The result shown; its rows are read as the grid or the printing reaches them.
    TQueryCursor &Query() { return *m_query; }
    // The connection the queries run on; none before the first run.
    TReadOnlyQueryRun *QueryRun() { return m_run.get(); }

    // Called on the report form of a print after InitReport (tests give it their device).
    std::function<void(TReportForm &)> PrepareReport;
    // Asks for a query file to open or save; tests replace them. Empty when cancelled.
    std::function<QString()> ChooseOpenFile;
    std::function<QString()> ChooseSaveFile;

    QPlainTextEdit *Memo1; // the query text
    QTableView *DBGrid1; // the query's result
    QPushButton *ButtonExecute;
    QPushButton *ButtonClear;
    QPushButton *ButtonOpen;
    QPushButton *ButtonSave;
    QPushButton *ButtonClose;
    QPushButton *ButtonPrint;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void EndQuery();

    std::unique_ptr<TQueryCursor> m_query;
    std::unique_ptr<TReadOnlyQueryRun> m_run;
    TQueryResultModel *m_model; // owned by the window
};

extern TSQLForm *SQLForm;
