/*
 * Asks for a report code and up to five filter rows, then runs that report to the printer or a
 * preview. A code found in Run.TableHeader fills the rows from its definition, and the user may
 * change them before the run. PrintOrPreview loads the definition and gathers the rows,
 * CreateReportForm makes the output window, and RunReport prints under a progress box and closes
 * the form. Run carries the definition, the cancel callback and the notices between these steps.
 * The window serves one run: its close also closes Run and schedules its deletion.
 */
#include "reports/customprintform.h"
#include "reports/profilelist.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/autofill.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/namedwidgets.h"
#include "framework/runnotice.h"
#include "framework/tableviews.h"
#include "reports/customreportform.h"
#include "reports/insurancefileform.h"
#include "reports/outputfilename.h"
#include "reports/reportform.h"
#include "reports/reportlistform.h"
#include "reports/reportprocessform.h"
#include "reports/textfilewriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

TCustomPrintForm *CustomPrintForm = nullptr;

namespace {

// The position is the operator number: FLTR_OP holds it and the run receives it, so 2 is "less
// than", as in CompareNumbers. Reordering the texts would change the meaning of stored
// definitions.
const QStringList kFilterOps = {QStringLiteral("equal to"),     QStringLiteral("not equal to"),
                                QStringLiteral("less than"),    QStringLiteral("greater than"),
                                QStringLiteral("contains"),     QStringLiteral("contains whole word")};

} // namespace

TCustomPrintForm::TCustomPrintForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("CustomPrintForm"));
    setWindowTitle(QStringLiteral("Print Custom Report"));

    auto *codeLabel = new QLabel(QStringLiteral("Report Code"), this);
    MaskEditReport = Named<QLineEdit>(this, "MaskEditReport");
    MaskEditReport->setMaxLength(10);
    MaskEditReport->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9 ]{0,10}")), MaskEditReport));
    KeepUpperCase(MaskEditReport);
    codeLabel->setBuddy(MaskEditReport);
    SpeedButtonReport = NamedToolButton(this, "SpeedButtonReport", QStringLiteral("..."),
                                        QStringLiteral("List all reports [F5]"));
    CheckBox1 = Named<QCheckBox>(this, "CheckBox1");
    CheckBox1->setText(QStringLiteral("&Filter Data"));

    GroupBox1 = Named<QGroupBox>(this, "GroupBox1");
    GroupBox1->setTitle(QStringLiteral("Filters"));
    auto *grid = new QGridLayout(GroupBox1);
    const QStringList titles = {QStringLiteral("File"), QStringLiteral("Field"),
                                QStringLiteral("Compare with"), QStringLiteral("Value")};
    for (int c = 0; c < titles.size(); ++c)
        grid->addWidget(new QLabel(titles.at(c), GroupBox1), 0, c);
    for (int n = 0; n < 5; ++n) {
        const QByteArray suffix = QByteArray::number(n + 1);
        auto *file = new TDrawnListBox(GroupBox1);
        file->setObjectName(QLatin1String("ComboBoxFile" + suffix));
        file->setEditable(true);
        // Offers the files of the report whose code is typed at that moment. An unknown code gives
        // an empty list, but the text of the row is kept.
        file->OnDropDown = [this, file] {
            const QString current = file->currentText();
            const QSignalBlocker blocker(file);
            file->clear();
            file->addItems(DefinitionFiles());
            file->setEditText(current);
        };
        ComboBoxFile[n] = file;
        auto *field = new TDrawnListBox(GroupBox1);
        field->setObjectName(QLatin1String("ComboBoxField" + suffix));
        field->setEditable(true);
        field->OnDropDown = [field, file] {
            const QString current = field->currentText();
            const QSignalBlocker blocker(field);
            FillFieldList(field, file->currentText().left(20), current);
            if (field->isEditable())
                field->setEditText(current);
        };
        field->DrawText = [file](int index, const QString &name) {
            return ReportFieldCaption(file->currentText(), index, name);
        };
        ComboBoxField[n] = field;
        auto *op = new QComboBox(GroupBox1);
        op->setObjectName(QLatin1String("ComboBoxOp" + suffix));
        for (const QString &text : kFilterOps)
            op->addItem(TranslateText(text));
        // No operator is chosen until a definition or the user sets one; -1 marks the unused row
        // and is passed on as such.
        op->setCurrentIndex(-1);
        ComboBoxOp[n] = op;
        EditData[n] = new QLineEdit(GroupBox1);
        EditData[n]->setObjectName(QLatin1String("EditData" + suffix));
        grid->addWidget(file, n + 1, 0);
        grid->addWidget(field, n + 1, 1);
        grid->addWidget(op, n + 1, 2);
        grid->addWidget(EditData[n], n + 1, 3);
    }

    BitBtnPrint = NamedButton(this, "BitBtnPrint", QStringLiteral("&Print"));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", QStringLiteral("Previe&w"));
    BitBtnProfile = NamedButton(this, "BitBtnProfile", QStringLiteral("Prof&ile..."));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtn1 = NamedButton(this, "BitBtn1", QStringLiteral("&Help"));

    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(codeLabel);
    codeRow->addWidget(MaskEditReport);
    codeRow->addWidget(SpeedButtonReport);
    codeRow->addStretch();
    codeRow->addWidget(CheckBox1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnPrint, BitBtnPreview, BitBtnProfile, BitBtnCancel, BitBtn1})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(codeRow);
    layout->addLayout(buttons);
    layout->addWidget(GroupBox1);

    const TAutoFillPanel autoFill = CreateAutoFillPanel(this);
    m_autoFillPanel = autoFill.PanelAutoFill;
    // The text also changes when the program sets it, from the report list or OpenCustomPrint. The
    // focus test limits the lookup to moments when the user is in the field. The panel structure
    // is copied into the lambda, as the local one ends with the constructor.
    m_autoFillLookup = [this, autoFill] {
        if (FileForm && QApplication::focusWidget() == MaskEditReport)
            AutoFillLookup(MaskEditReport, FileForm->ReportHeader, QString(), afRight, autoFill);
    };
    connect(MaskEditReport, &QLineEdit::textChanged, this, &TCustomPrintForm::MaskEditReportChange);
    MaskEditReport->installEventFilter(this);
    connect(SpeedButtonReport, &QToolButton::clicked, this, &TCustomPrintForm::SpeedButtonReportClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TCustomPrintForm::CheckBox1Click);
    connect(BitBtnPrint, &QPushButton::clicked, this, &TCustomPrintForm::BitBtnPrintClick);
    connect(BitBtnPreview, &QPushButton::clicked, this, &TCustomPrintForm::BitBtnPreviewClick);
    connect(BitBtnProfile, &QPushButton::clicked, this, &TCustomPrintForm::BitBtnProfileClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TCustomPrintForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtn1);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TCustomPrintForm::BitBtnCancelClick);
}

TCustomPrintForm::~TCustomPrintForm()
{
    // Deletion is deferred, so a newer window may already have taken the global pointer; it is
    // cleared only if it still means this one.
    if (CustomPrintForm == this)
        CustomPrintForm = nullptr;
}

// Fixes the report date at the start, and {TODAY} in a filter value is later replaced from it. Run
// is opened before the code field is touched, because a change of the code searches
// Run.TableHeader.
void TCustomPrintForm::FormCreate()
{
    Run.Interpreter.ReportDate = QDateTime::currentDateTime();
    Run.Open();
    CheckBox1->setChecked(false);
    // Called directly because setChecked sends no toggled signal when the box was already clear,
    // and the filter group would stay visible.
    CheckBox1Click();
    MaskEditReport->clear();
    for (int n = 0; n < 5; ++n) {
        ComboBoxFile[n]->setEditText(QString());
        ComboBoxField[n]->setEditText(QString());
        ComboBoxOp[n]->setCurrentIndex(-1);
        EditData[n]->clear();
    }
}

void TCustomPrintForm::showEvent(QShowEvent *event)
{
    TMdiChildForm::showEvent(event);
    MaskEditReport->setFocus();
}

bool TCustomPrintForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MaskEditReport) {
        // Leaving the field accepts the suggested completion. The event is not consumed, since the
        // field needs it for its own focus handling.
        if (event->type() == QEvent::FocusOut)
            AutoFillAccept(MaskEditReport, m_autoFillPanel);
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            SpeedButtonReportClick();
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Looks the code up in the data module's report table, opening it if need be, and moves that
// table's current record when the code is found. The files come in definition order, primary
// first, without blanks.
QStringList TCustomPrintForm::DefinitionFiles() const
{
    QStringList files;
    TTable *header = FileForm ? FileForm->ReportHeader : nullptr;
    if (!header)
        return files;
    if (!header->Active())
        header->Open();
    if (!header->Locate(QStringLiteral("CODE"), {MaskEditReport->text().trimmed().toUpper()}))
        return files;
    for (const char *name : {"PRI_FILE", "SEC_FILE1", "SEC_FILE2", "SEC_FILE3", "SEC_FILE4",
                             "SEC_FILE5"}) {
        const QString file = header->FieldByName(QLatin1String(name)).AsString().trimmed();
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

// Runs at every change of the code, so most calls see an unfinished code; those return early and
// leave the rows as they are. Once a code is found, all five rows are overwritten with the filters
// of its definition.
void TCustomPrintForm::MaskEditReportChange()
{
    if (m_autoFillLookup)
        m_autoFillLookup();
    TTable &header = *Run.TableHeader;
    const QString code = MaskEditReport->text().trimmed();
    if (code.isEmpty() || !header.FindKey({code}))
        return;
    const auto text = [&header](const QString &field) {
        return header.FieldByName(field).AsString();
    };
    for (int n = 0; n < 5; ++n) {
        const QString suffix = QString::number(n + 1);
        const QString file = text(QStringLiteral("FLTR_FILE") + suffix).trimmed();
        ComboBoxFile[n]->setEditText(file);
        const QString field = text(QStringLiteral("FLTR_FLD") + suffix).trimmed();
        {
            // The refill clears and sets the box, which should not be reported as input; the inner
            // block ends the signal blocking before the rest of the row is set.
            const QSignalBlocker blocker(ComboBoxField[n]);
            FillFieldList(ComboBoxField[n], file.left(20), field);
            ComboBoxField[n]->setEditText(field);
        }
        ComboBoxOp[n]->setCurrentIndex(-1);
        if (!file.isEmpty()) {
            const int op = int(header.FieldByName(QStringLiteral("FLTR_OP") + suffix).AsInteger());
            // A stored number outside 0 to 5 falls back to "equal to": 5 selects "contains whole
            // word", while 6 or -1 selects entry 0. A row without a file keeps -1.
            ComboBoxOp[n]->setCurrentIndex(op >= 0 && op < kFilterOps.size() ? op : 0);
        }
        QString value = text(QStringLiteral("FLTR_VAL") + suffix);
        // The placeholder is matched without regard to case or outer blanks, so " {today} " counts
        // too. The user sees the real date and can still change it before the run.
        if (value.trimmed().toUpper() == u"{TODAY}")
            value = DateToShortText(Run.Interpreter.ReportDate.date());
        EditData[n]->setText(value);
    }
    // The first row decides whether the filters are opened. The box is ticked here but never
    // cleared, so a choice made by the user stays.
    if (!text(QStringLiteral("FLTR_FILE1")).trimmed().isEmpty())
        CheckBox1->setChecked(true);
}

void TCustomPrintForm::CheckBox1Click()
{
    GroupBox1->setVisible(CheckBox1->isChecked());
    adjustSize();
}

void TCustomPrintForm::SpeedButtonReportClick()
{
    EnsureRegisteredForm(36);
    auto *list = qobject_cast<TReportListForm *>(RegisteredForm(36));
    if (!list)
        return;
    const int result = ReportListSetup(list, MaskEditReport->text().trimmed(),
                                       TReportListForm::OnlyNotStatements);
    // The picked report is the current record of the data module's table. Setting its code runs
    // MaskEditReportChange, which loads the filters as if it had been typed.
    if (result == TReportListForm::PickedResult)
        MaskEditReport->setText(FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString());
}

void TCustomPrintForm::BitBtnProfileClick()
{
    RunProfileButton(this, QStringLiteral("CUSTOM"), GroupProfileRecNo, GroupPreview,
                     BitBtnPrint, BitBtnPreview);
}

void TCustomPrintForm::BitBtnPrintClick()
{
    PrintOrPreview(false);
}

void TCustomPrintForm::BitBtnPreviewClick()
{
    PrintOrPreview(true);
}

// Loads the definition before anything is hidden, so a wrong code leaves the window open with the
// cursor in the code field. The later steps rely on the definition now held in Run.
void TCustomPrintForm::PrintOrPreview(bool preview)
{
    Run.Interpreter.BeginRun();
    const QString code = MaskEditReport->text().trimmed();
    if (!LoadDefinition(code)) {
        TranslatedMessageDlg(QStringLiteral("Invalid report entered."), mtError, mbOK);
        MaskEditReport->setFocus();
        return;
    }
    if (IsMDIChild(this))
        HideMDIChild(this);
    QStringList files, values, fields;
    QList<int> ops;
    // The four lists run in parallel: entry n of each belongs to filter row n. Blank rows are
    // included, with an operator of -1, because leaving one out of a single list would shift the
    // rows against each other.
    for (int n = 0; n < 5; ++n) {
        files << ComboBoxFile[n]->currentText();
        values << EditData[n]->text();
        ops << ComboBoxOp[n]->currentIndex();
        fields << ComboBoxField[n]->currentText();
    }
    RunReport(code, files, preview, values, ops, fields);
}

// Returns false when the user gives no file name. ReportForm is set before that can happen, so the
// caller can still close the window already made.
bool TCustomPrintForm::CreateReportForm(bool preview)
{
    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    ReportForm = report;
    report->InitReport();
    report->Preview = preview;
    report->FontCount = 0;
    report->Title = Run.DefinitionTitle();
    Run.Interpreter.Report = report;
    QString fileName;
    // A definition of a type other than C whose template names a FILE is written as a text file.
    // Preview is then switched on whichever button was pressed, and the name from the template,
    // without its quotes, is offered for the user to confirm or change.
    if (Run.DefinitionType() != u"C"
        && Run.Interpreter.TemplateText.GetValue(QStringLiteral("FILE"), fileName)) {
        report->Preview = true;
        report->TextFileMode = true;
        const QString typed = TInsuranceFileForm::AskFileName(QString(fileName).remove(u'"'));
        if (typed.isEmpty())
            return false;
        report->TextFileName = ResolveOutputFileName(typed);
    }
    return true;
}

// Works on the definition LoadDefinition has put into Run. Whatever happens to the report, the
// path ends in removing the temporary table and closing this window.
void TCustomPrintForm::RunReport(const QString &code, const QStringList &files, bool preview,
                                 const QStringList &values, const QList<int> &ops,
                                 const QStringList &fields)
{
    Q_UNUSED(code);
    // Clears both references to the report window along with closing it, so nothing later prints
    // into a window that is gone.
    const auto discardReport = [this] {
        if (ReportForm)
            ReportForm->close();
        ReportForm = nullptr;
        Run.Interpreter.Report = nullptr;
    };
    const bool created = CreateReportForm(preview);
    if (!created || !ReportForm->StartReport()) {
        discardReport();
    } else {
        TReportForm *report = ReportForm;
        auto box = std::make_unique<TReportProcessForm>();
        box->setWindowTitle(TranslateText(QStringLiteral("Custom Report")));
        box->show();
        QCoreApplication::processEvents();
        TReportProcessForm *progress = box.get();
        // The run asks this callback whether to stop. Handling the waiting events here is what
        // lets a click on the progress box take effect during the run. It holds a plain pointer to
        // the box and so must be cleared before the box is destroyed.
        Run.Cancelled = [progress] {
            QCoreApplication::processEvents();
            return progress->Cancelled;
        };
        // Notices left from before would otherwise be shown as if they belonged to this run, and
        // could hide its error in the check below.
        Run.Interpreter.Notices.clear();
        bool failed = false;
        try {
            if (Run.DefinitionType() != u"C") {
                Run.PrintForm(files, values, ops, fields);
            } else {
                Run.SetFilterFiles(files);
                Run.SetFilterFields(fields);
                Run.SetFilterOps(ops);
                Run.SetFilterValues(values);
                Run.PrintColumnReport();
            }
        } catch (const EAbort &) {
            failed = true;
        } catch (const std::exception &error) {
            failed = true;
            // If the run has already ended its notices with an error, the exception adds nothing,
            // so the user is not told twice. A database error supplies its own message, other
            // exceptions their what() text. An EAbort, caught above, adds no notice at all.
            if (Run.Interpreter.Notices.isEmpty()
                || Run.Interpreter.Notices.last().Type != mtError) {
                const auto *database = dynamic_cast<const EDatabaseError *>(&error);
                Run.Interpreter.Notices
                    << TRunNotice{database ? database->Message() : QString::fromUtf8(error.what())};
            }
        }
        Run.Cancelled = nullptr;
        // The list is emptied as it is handed over, so the notices are shown once and Run keeps
        // none of them.
        ShowRunNotices(std::exchange(Run.Interpreter.Notices, {}));
        if (failed) {
            box.reset();
            discardReport();
        } else {
            // The box has to live until here because progress points into it. A cancelled run is
            // not discarded: the cancellation is printed and the report then ends like a complete
            // one.
            if (progress->Cancelled)
                report->PrintCancellation();
            else
                box->close();
            box.reset();
            // Ending the report can still fail when a text file is written; the message is shown
            // and the report window discarded as after a failed run.
            try {
                report->EndReport();
            } catch (const ETextFileError &error) {
                TranslatedMessageDlg(error.Message(), mtError, mbOK);
                discardReport();
            }
        }
        // The report window may stay open for the user, but the interpreter must not keep printing
        // into it.
        Run.Interpreter.Report = nullptr;
    }
    RemoveTempTable();
    close();
}

// Can be called more than once: the pointer in Run is cleared before the table is closed and
// removed, so a second call returns at once.
void TCustomPrintForm::RemoveTempTable()
{
    if (!Run.TempTable || !FileForm)
        return;
    TTable *table = Run.TempTable;
    Run.TempTable = nullptr;
    if (table->Active())
        table->Close();
    FileForm->RemoveTable(*table);
}

void TCustomPrintForm::BitBtnCancelClick()
{
    RemoveTempTable();
    close();
}

void TCustomPrintForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    GroupProfileRecNo = 0;
    GroupPreview = false;
    Run.Close();
    // Made for one run: the window goes with its close.
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}

// The presets run before the code is set, so a code that is found loads its filters over any rows
// the presets filled. The returned window deletes itself after its close, so callers must not
// delete it or keep the pointer beyond that.
TCustomPrintForm *OpenCustomPrint(const QString &code,
                                  const std::function<void(TCustomPrintForm &)> &presets)
{
    TCustomPrintForm *form = nullptr;
    CreateLocalisedForm(form);
    CustomPrintForm = form;
    if (presets)
        presets(*form);
    form->MaskEditReport->setText(code);
    ShowMDIChild(form);
    return form;
}
