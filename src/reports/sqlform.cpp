/*
 * Runs a typed SQL query on a worker thread and shows, cancels or prints its result. ExecuteClick
 * checks the text, hands m_run and m_query to the thread and locks the buttons. Until the thread
 * has been joined, the window may only ask the run to cancel, and the grid's model reports no
 * rows. The finished signal leads to RunEnded, which joins the thread and then shows the failure
 * or the note. Closing, quitting and destroying the window each stop the thread before the result
 * is released.
 */
#include "reports/sqlform.h"

#include "data/engine/errors.h"
#include "data/engine/querycursor.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/untranslatedmessage.h"
#include "framework/windowplacement.h"
#include "reports/reportform.h"
#include "reports/reportprocessform.h"
#include "sqlquery/sqlqueryrun.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TSQLForm *SQLForm = nullptr;

// The rows of the window's query for the grid: the run reads its whole result (within the
// window's bounds) before it ends, so the grid shows every row held, and nothing is read
// as it scrolls.
class TQueryResultModel : public QAbstractTableModel
{
public:
    TQueryResultModel(TQueryCursor *query, QObject *parent)
        : QAbstractTableModel(parent), m_query(query)
    {}

    // Running: the query is being read on another thread, and nothing of it is shown.
    void Reload(bool running = false)
    {
        // The state changes between the two reset calls, so the view drops what it knew and asks
        // for the counts again.
        beginResetModel();
        m_running = running;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A valid parent means a cell, and cells of a table have no children.
        return parent.isValid() || !Shown() ? 0 : m_query->RowCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !Shown() ? 0 : m_query->FieldCount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || !Shown())
            return {};
        const TFieldKind kind = m_query->FieldDefs().at(index.column()).Kind;
        const bool number = kind == TFieldKind::Integer || kind == TFieldKind::Numeric;
        if (role == Qt::TextAlignmentRole)
            return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        // Reading a cell moves the query itself to that row, so its current row changes whenever
        // the grid repaints.
        if (!m_query->GotoRow(index.row()))
            return {};
        return m_query->Fields(index.column()).AsString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && Shown()
            && section < m_query->FieldCount())
            return m_query->FieldDefs().at(section).Name;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // The window's result is going: the window's closing, which comes after, asks the
    // headers again.
    void Forget()
    {
        beginResetModel();
        // With the pointer gone Shown() is false, and late calls from the view get empty answers
        // instead of reaching a destroyed query.
        m_query = nullptr;
        endResetModel();
    }

private:
    // The order matters: m_running is tested before the query is touched, because the query
    // belongs to the worker thread while a run lasts.
    bool Shown() const { return m_query && !m_running && m_query->Active(); }

    TQueryCursor *m_query; // not owned
    bool m_running = false;
};

TSQLForm::TSQLForm(QWidget *parent) : TMdiChildForm(parent), m_query(std::make_unique<TQueryCursor>())
{
    setObjectName(QStringLiteral("SQLForm"));
    setWindowTitle(QStringLiteral("Quillomar SQL"));
    Memo1 = Named<QPlainTextEdit>(this, "Memo1");
    DBGrid1 = Named<QTableView>(this, "DBGrid1");
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setTabKeyNavigation(false);
    m_model = new TQueryResultModel(m_query.get(), this);
    DBGrid1->setModel(m_model);
    ButtonExecute = NamedButton(this, "ButtonExecute", QStringLiteral("E&xecute Query"));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("Ca&ncel Query"));
    ButtonCancel->setEnabled(false);
    ButtonClear = NamedButton(this, "ButtonClear", QStringLiteral("Clea&r Query"));
    ButtonOpen = NamedButton(this, "ButtonOpen", QStringLiteral("&Open Query..."));
    ButtonSave = NamedButton(this, "ButtonSave", QStringLiteral("&Save Query..."));
    ButtonClose = NamedButton(this, "ButtonClose", QStringLiteral("&Close Form"));
    ButtonPrint = NamedButton(this, "ButtonPrint", QStringLiteral("&Print"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {ButtonExecute, ButtonCancel, ButtonClear, ButtonOpen, ButtonSave, ButtonClose, ButtonPrint})
        buttons->addWidget(button);
    LabelCut = Named<QLabel>(this, "LabelCut");
    LabelCut->setWordWrap(true);
    LabelCut->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter SQL Query"), this));
    layout->addWidget(Memo1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Query Result"), this));
    layout->addWidget(DBGrid1, 3);
    layout->addWidget(LabelCut);
    layout->addLayout(buttons);
    // A cancel can reach the server before the statement it is meant for: it is said again
    // until the query has ended.
    m_cancelAgain = new QTimer(this);
    m_cancelAgain->setInterval(200);
    connect(m_cancelAgain, &QTimer::timeout, this, [this] {
        // The timer may still fire around the end of a run, so both pointers are checked.
        if (m_worker && m_run)
            m_run->Cancel();
    });

    const auto fileDialog = [this](bool save) {
        TFileDialog dialog(this);
        dialog.setDefaultSuffix(QStringLiteral("sql"));
        dialog.setNameFilter(QStringLiteral("SQL (*.sql);;All files (*)"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    // Both choosers are replaceable functions; an empty name means that no file was chosen.
    ChooseOpenFile = [fileDialog] { return fileDialog(false); };
    ChooseSaveFile = [fileDialog] { return fileDialog(true); };

    connect(ButtonExecute, &QPushButton::clicked, this, &TSQLForm::ExecuteClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TSQLForm::CancelClick);
    connect(ButtonClear, &QPushButton::clicked, this, &TSQLForm::ClearClick);
    connect(ButtonOpen, &QPushButton::clicked, this, &TSQLForm::OpenClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TSQLForm::SaveClick);
    connect(ButtonPrint, &QPushButton::clicked, this, &TSQLForm::PrintClick);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
    // Quitting the program ends the query at once, not at its bound: its thread is let go
    // before the program's end takes what the thread uses.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Each round sends the cancel again and waits up to 200 ms, so a cancel that came too
        // early is repeated until the thread has ended.
        while (m_worker && !StopRun(200)) {
        }
        if (m_worker)
            JoinRun();
    });
}

void TSQLForm::closeEvent(QCloseEvent *event)
{
    // A query being run is stopped first. Its end comes at once (its process is killed, the
    // server cancels it); a server that does not answer keeps the window hidden until it does.
    if (m_worker) {
        // Set before the wait, so that if the query ends only later, RunEnded releases the window
        // instead of showing a result or an error.
        m_closeWhenDone = true;
        // The close waits at most two seconds. After that the event is refused, because the thread
        // still uses the run and the result, and RunEnded finishes the job.
        if (!StopRun(2000)) {
            event->ignore();
            TMdiChildForm::closeEvent(event);
            if (!IsMDIChild(this))
                hide();
            return;
        }
        // Clears m_worker, so a finished signal still waiting in the event queue finds nothing
        // left to do.
        JoinRun();
    }
    // Made for one use: parked, then released.
    m_query->Close();
    TMdiChildForm::closeEvent(event);
    deleteLater();
}

TSQLForm::~TSQLForm()
{
    // The thread running a query uses the run and the result: both outlive it.
    while (m_worker && !StopRun(200)) {
    }
    // The loop above ended with the thread finished; deleting a QThread that still runs would
    // abort the program.
    delete m_worker;
    m_worker = nullptr;
    // The result was read over the run's connection, which goes first: it is closed before.
    m_query->Close();
    m_model->Forget();
    // Cleared only when it still points at this window, so the pointer to another one is not lost.
    if (SQLForm == this)
        SQLForm = nullptr;
}

// Asks the run to cancel and waits for the thread up to the given time. True means that no thread
// is running any more, but m_worker stays set: the caller still has to join or delete it.
bool TSQLForm::StopRun(int milliseconds)
{
    if (!m_worker)
        return true;
    if (m_run)
        m_run->Cancel();
    return m_worker->wait(QDeadlineTimer(milliseconds));
}

void TSQLForm::FormSetup()
{
    FitFormToScreen(this);
    ShowMDIChild(this);
    // The process that runs the queries starts and opens the data while the query is typed.
    if (!m_run && FileForm && FileForm->Database()) {
        // If either step fails, m_run becomes null again, and ExecuteClick tries to create it
        // anew.
        try {
            m_run = std::make_unique<TReadOnlyQueryRun>(FileForm->Database()->Params());
            m_run->Prepare();
        } catch (const EDatabaseError &) {
            // Said when a query is run.
            m_run.reset();
        }
    }
}

// The buttons that use the query or the text are locked during a run, which keeps their handlers
// away from what the worker is using.
void TSQLForm::SetRunning(bool running)
{
    for (QPushButton *button : {ButtonExecute, ButtonClear, ButtonOpen, ButtonSave, ButtonPrint})
        button->setEnabled(!running);
    Memo1->setReadOnly(running);
    ButtonCancel->setEnabled(running);
    // The repeated cancel must end with its run, or it would hit the next query.
    if (!running)
        m_cancelAgain->stop();
}

void TSQLForm::ShowNote(const QString &note)
{
    LabelCut->setText(note);
    LabelCut->setVisible(!note.isEmpty());
}

void TSQLForm::ExecuteClick()
{
    if (m_worker)
        return;
    // The old result is closed before the model is reset, so the grid is empty even when the new
    // text is refused below.
    m_query->Close();
    m_model->Reload();
    ShowNote({});
    const QString sql = Memo1->toPlainText();
    const QString word = RefusedSqlWord(sql);
    if (!word.isEmpty()) {
        TranslatedMessageDlg(RefusedCommandMessage(word), mtError, mbOK);
        return;
    }
    if (HoldsSeveralStatements(sql)) {
        TranslatedMessageDlg(QStringLiteral("Only one SQL statement can be run at a time."), mtError, mbOK);
        return;
    }
    // The run is kept from one query to the next and created here only when there is none yet.
    if (!m_run) {
        if (!FileForm || !FileForm->Database())
            return;
        try {
            m_run = std::make_unique<TReadOnlyQueryRun>(FileForm->Database()->Params());
        } catch (const EDatabaseError &error) {
            UntranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
    }
    // The query runs on a thread of its own, so that the window and the program go on
    // answering; the run's connection and the result are that thread's until it ends.
    m_run->Bounds = Bounds;
    m_failure = nullptr;
    // The thread gets plain pointers to what it needs and does not use the window itself. The
    // objects behind them must live until it has been joined.
    TReadOnlyQueryRun *run = m_run.get();
    TQueryCursor *query = m_query.get();
    std::exception_ptr *failure = &m_failure;
    // An exception must not leave the thread's function, as that would end the program. It is kept
    // in m_failure and thrown again in RunEnded on the window's thread.
    m_worker = QThread::create([run, query, sql, failure] {
        try {
            run->Run(sql, *query);
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    // The finished signal arrives through the event queue. The number tells a late signal of an
    // earlier run, already joined elsewhere, from that of the current one.
    const int started = ++m_runs;
    connect(m_worker, &QThread::finished, this, [this, started] {
        if (started == m_runs && m_worker)
            RunEnded();
    });
    // The grid is told to show nothing before the thread starts, so it never reads the query at
    // the same time.
    m_model->Reload(true);
    SetRunning(true);
    setCursor(Qt::BusyCursor);
    m_worker->start();
}

void TSQLForm::JoinRun()
{
    // The finished signal is sent just before the thread really ends, so the wait is needed before
    // deleting it.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    unsetCursor();
    SetRunning(false);
    // Only now, with the thread gone, may the model read the query again.
    m_model->Reload();
}

void TSQLForm::RunEnded()
{
    JoinRun();
    if (m_closeWhenDone) {
        // The window was closed during the run: neither result nor error is shown, and QueryEnded
        // is not emitted.
        m_query->Close();
        deleteLater();
        return;
    }
    if (m_failure) {
        try {
            // The exchange empties m_failure as it is thrown, so the same failure is not reported
            // twice. The handlers are tried from top to bottom, the particular types before
            // std::exception.
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        } catch (const EQueryStopped &stopped) {
            // A stop the user asked for is only noted below the grid; any other stop brings up a
            // message.
            if (m_run->Cancelled())
                ShowNote(stopped.Message());
            else
                TranslatedMessageDlg(stopped.Message(), mtError, mbOK);
        } catch (const ERefusedQuery &refusal) {
            TranslatedMessageDlg(refusal.Message(), mtError, mbOK);
        } catch (const EDatabaseError &error) {
            UntranslatedMessageDlg(error.Message(), mtError, mbOK);
        } catch (const std::exception &error) {
            UntranslatedMessageDlg(QString::fromLocal8Bit(error.what()), mtError, mbOK);
        }
    } else {
        // An empty note hides the label, so it shows only when the run has something to say.
        ShowNote(m_run->CutNote());
    }
    emit QueryEnded();
}

void TSQLForm::CancelClick()
{
    if (!m_worker || !m_run)
        return;
    // The first cancel goes out at once; the timer then repeats it every 200 ms until
    // SetRunning(false) stops it.
    m_run->Cancel();
    m_cancelAgain->start();
}

void TSQLForm::ClearClick()
{
    Memo1->clear();
    ShowNote({});
    // The query is closed before the reset, so the model finds it inactive and reports no rows or
    // columns.
    m_query->Close();
    m_model->Reload();
}

void TSQLForm::OpenClick()
{
    const QString name = ChooseOpenFile ? ChooseOpenFile() : QString();
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Read as UTF-8, the encoding SaveClick writes.
    Memo1->setPlainText(QString::fromUtf8(file.readAll()));
}

void TSQLForm::SaveClick()
{
    QString name = ChooseSaveFile ? ChooseSaveFile() : QString();
    if (name.isEmpty())
        return;
    // "list" becomes "list.sql", while "list.txt" keeps its own ending.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".sql");
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return;
    file.write(Memo1->toPlainText().toUtf8());
}

void TSQLForm::PrintClick()
{
    if (!m_query->Active() || m_query->RowCount() == 0) {
        TranslatedMessageDlg(QStringLiteral("The query result is empty."), mtError, mbOK);
        return;
    }
    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    report->InitReport();
    report->Preview = false;
    if (PrepareReport)
        PrepareReport(*report);
    // A report that does not start is discarded here, before any font or column has been set.
    if (!report->StartReport()) {
        DiscardWindow(report);
        return;
    }
    const QFont font = DBGrid1->font();
    report->FontName[0] = font.family();
    // Qt gives a point size of -1 for a font that was set in pixels; 9 is used then.
    report->FontSize[0] = font.pointSize() > 0 ? font.pointSize() : 9;
    TFontStyles style;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    report->FontStyle[0] = style;
    report->FontCount = std::max(report->FontCount, 1);
    QList<int> widths;
    // Screen pixels become points of 1/72 inch, so the printed columns follow the widths set in
    // the grid: 96 pixels at 96 per inch give 72.
    for (int i = 0; i < m_query->FieldCount(); ++i)
        widths << NearInt(DBGrid1->columnWidth(i) * 72.0 / ScreenPixelsPerInch());
    TReportProcessForm progress(this);
    progress.setWindowTitle(QStringLiteral("Practice Analysis"));
    progress.show();
    QString failure;
    try {
        // Events are handled on each call, otherwise a click on the progress window's cancel
        // button would never arrive.
        PrintQueryRows(*report, *m_query, widths, [&progress] {
            QCoreApplication::processEvents();
            return progress.Cancelled;
        });
    } catch (const EDatabaseError &error) {
        failure = error.Message();
    }
    progress.close();
    // Reached after a cancel or a database error as well, so the report is ended in each case
    // before the error is shown.
    report->EndReport();
    if (!failure.isEmpty())
        UntranslatedMessageDlg(failure, mtError, mbOK);
}

// Sets up headings and columns, then prints the rows until the query has no more or the callback
// asks to stop. False means that it was cancelled; the rows printed so far stay in the report.
bool PrintQueryRows(TReportForm &form, TQueryCursor &query, const QList<int> &widths,
                    const std::function<bool()> &cancelled)
{
    const int fields = std::min(query.FieldCount(), PrintedQueryFields);
    QList<int> justify;
    for (int i = 0; i < fields; ++i) {
        const TFieldKind kind = query.FieldDefs().at(i).Kind;
        // Integer and numeric fields get justification 2 and the others 0, the same split the grid
        // makes for its alignment.
        justify << (kind == TFieldKind::Integer || kind == TFieldKind::Numeric ? 2 : 0);
        form.AddHeading(1, i, 0, query.FieldDefs().at(i).Name, justify.at(i), 0);
        // A width list shorter than the field count is allowed: value() gives 0 for the missing
        // entries.
        form.ColumnWidth[i] = widths.value(i);
    }
    form.ColumnCount = fields;
    form.AddHeadingLine();
    for (int i = 0; i < fields; ++i)
        form.AddHeading(1, i, 0, QStringLiteral("\\-"), justify.at(i), 0);
    form.AddHeadingLine();
    bool stopped = false;
    // GotoRow returning false is what ends the loop; the row count is not needed.
    for (int row = 0; query.GotoRow(row); ++row) {
        if (cancelled && cancelled()) {
            stopped = true;
            break;
        }
        for (int i = 0; i < fields; ++i)
            form.PrintColumn(i, query.Fields(i).AsString(), justify.at(i), 0);
        form.NewLine();
    }
    if (stopped) {
        form.PrintCancellation();
        return false;
    }
    // Compares the query's full field count, not the limited one, so the reader learns that
    // columns were left out.
    if (query.FieldCount() > PrintedQueryFields) {
        form.NewLine();
        form.PrintText(
            2, 0, form.Row, 468,
            QStringLiteral("Only the first %1 fields are printed.").arg(PrintedQueryFields), 0, 0);
        form.NewLine();
    }
    return true;
}
