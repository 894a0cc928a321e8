/*
 * Lets the user choose which insurance claims to print, preview, validate or send, and drives the
 * claim run that follows. The window's edits are gathered into a set of run options, a shared run
 * object is started with them, and a dialogs object asks the questions and shows the notes of that
 * run. When a run stops for its preview, a watcher object takes over the dialogs and resumes the
 * run once the preview is closed or printed, even if the claim window has gone by then. One
 * callback reports the end in both cases, and the window then unlocks its buttons, closes or
 * offers the next batch number. Opening needs a fixed order: clear the controls, load the stored
 * defaults, then set paper or electronic mode.
 */
#include "claims/printinsuranceform.h"
#include "reports/profilelist.h"

#include "claims/claimexchange.h"
#include "claims/formcommunications.h"
#include "claims/claimrulesform.h"
#include "claims/insurance.h"
#include "claims/insurancelabelform.h"
#include "claims/modulelistform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/schemadictionary.h"
#include "framework/formglobals.h"
#include "data/engine/errors.h"
#include "framework/autofill.h"
#include "framework/callback.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/picklist.h"
#include "framework/messagedlg.h"
#include "framework/textroutines.h"
#include "reports/reportform.h"
#include "reports/reportlistform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The window's number in the form registry, counted from 1. The array of created flags counts from
// 0, which is why closeEvent clears entry 89 for number 90.
constexpr int RegistryNumber = 90;
// Position of the "Direct Module" choice in the employee's option string.
constexpr int DirectModuleOption = 16;

// Surrounding blanks are dropped but the case is kept; the bill number edits are read through
// this, the code edits through UpperTrimmed.
QString Trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed();
}

// Codes are compared and handed to the run in upper case, so " ab1 " typed in an edit becomes
// "AB1".
QString UpperTrimmed(const QLineEdit *edit)
{
    return edit->text().trimmed().toUpper();
}

// An empty edit and one that holds just the blank date pattern both give a null date, which leaves
// that end of a date range unset. Other text goes to TextToDate as typed, without its surrounding
// blanks.
QDate DateOf(const QLineEdit *edit)
{
    QString text = edit->text().trimmed();
    if (text.isEmpty() || text == BlankDate.trimmed())
        return {};
    return TextToDate(text);
}

// Reads a yes/no default from the practice's own record. Without an open FileForm the answer is
// false, so the window can be built and set up before the data is there.
bool StoredFlag(const char *field)
{
    return FileForm && FileForm->Firm->FieldByName(QLatin1String(field)).AsBoolean();
}

// A claim run stopped for its preview: goes on once the user has closed the preview or
// printed its pages, tells and asks what is left, calls finished and goes. Holds no window:
// the claim window may have closed meanwhile.
class TPreviewWatch : public QObject
{
public:
    // Made without a parent: the watch must be able to outlive the claim window, and it deletes
    // itself at the end of GoOn. The run is held by reference, so whoever starts the watch has to
    // keep the run alive until finished has been called.
    TPreviewWatch(TClaimRun &run, std::unique_ptr<TClaimRunDialogs> dialogs, TReportForm &preview,
                  std::function<void(TClaimRunEnd)> finished)
        : m_run(run), m_dialogs(std::move(dialogs)), m_preview(&preview),
          m_finished(std::move(finished))
    {
        // The filter sees the close before the preview handles it, while LastPrint can still be
        // read. The destroyed signal covers a preview that is deleted without a close event, which
        // would otherwise leave the run waiting for good.
        preview.installEventFilter(this);
        connect(&preview, &QObject::destroyed, this, &TPreviewWatch::Later);
        // Connected after the preview's own print, so this comes once the pages are printed.
        if (auto *print = preview.findChild<QPushButton *>(QStringLiteral("BitBtnPrint")))
            connect(print, &QPushButton::clicked, this, &TPreviewWatch::Printed);
    }

protected:
    // Only looks on: the event goes to the base class in each case, so the preview closes as it
    // would without the watch.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            // Pages that went out after a failed print (a PDF, say) count as printed.
            if (m_preview && m_preview->LastPrint == TReportForm::TPrintOutcome::Printed)
                m_printFailed = false;
            // A failed print that was not made good stays in m_printFailed, so GoOn ends the run
            // as unprinted. A close with no print at all goes on to the normal question.
            Later();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Only pages a printer took go on to the question. A print that failed is said at once
    // and the preview stays for another try; closed after it, the run ends unprinted.
    void Printed()
    {
        // A click that comes after the continuation is already queued must not change
        // m_printFailed or tell an error twice.
        if (m_going || !m_preview)
            return;
        // Printed and Failed act; a cancelled print leaves everything as it was, including an
        // earlier failure. So a failure, then a cancelled retry, then a close still ends the run
        // as unprinted.
        switch (m_preview->LastPrint) {
        case TReportForm::TPrintOutcome::Printed:
            m_printFailed = false;
            Later();
            break;
        case TReportForm::TPrintOutcome::Failed:
            m_printFailed = true;
            // No call of Later here: the run keeps waiting, and the next print or the close
            // decides.
            m_dialogs->TellError(ClaimsNotPrintedText(m_preview->PrintError));
            break;
        case TReportForm::TPrintOutcome::Cancelled:
        case TReportForm::TPrintOutcome::None:
            break;
        }
    }

    // The question comes after the preview's own handling of the close or the print.
    void Later()
    {
        // Several signals can come for one preview, such as a print, then the close, then the
        // destruction. The first one queues GoOn and the rest are dropped, so the run is continued
        // once.
        if (m_going)
            return;
        m_going = true;
        // A zero timer runs from the event loop, after the handler now on the stack has returned.
        // With this as its context the call is dropped if the watch is deleted first.
        QTimer::singleShot(0, this, &TPreviewWatch::GoOn);
    }

    // Continues the run by one of two ways, chosen by m_printFailed, shows the notes not yet told,
    // hands the end to finished and deletes the watch.
    void GoOn()
    {
        // The pointer is null when the preview has been destroyed. Otherwise the filter goes
        // first, so that closing the preview while the run continues no longer passes through the
        // watch.
        if (m_preview)
            m_preview->removeEventFilter(this);
        // The end reported if the continuation throws: the error is told and the claim window is
        // closed as after a finished run. A normal return replaces it with the report's own end.
        TClaimRunEnd end = TClaimRunEnd::Closed;
        try {
            // The exception is caught here because this runs from a timer, with no caller above it
            // but the event loop.
            const TClaimRunReport report =
                m_printFailed ? m_run.ContinueUnprinted(*m_dialogs) : m_run.ContinueRun(*m_dialogs);
            m_dialogs->Tell(report);
            end = report.End;
        } catch (const std::exception &error) {
            m_dialogs->TellError(QString::fromStdString(error.what()));
        }
        // The callback may own the run, so it is moved to a local: it lives until this method
        // returns and then releases the run, after the last use of m_run. Deletion is only
        // scheduled by deleteLater, so the watch still exists while finished is called.
        const auto finished = std::move(m_finished);
        deleteLater();
        if (finished)
            finished(end);
    }

    TClaimRun &m_run; // not owned: kept by finished, or by the caller until it is called
    // The same dialogs object that served the first part of the run. It carries the count of notes
    // already told, so nothing is shown twice after the preview.
    std::unique_ptr<TClaimRunDialogs> m_dialogs;
    // Becomes null by itself when the preview is destroyed, and is tested before each use for that
    // reason.
    QPointer<TReportForm> m_preview;
    std::function<void(TClaimRunEnd)> m_finished;
    // Set once and never cleared: a watch serves one preview and one continuation.
    bool m_going = false;
    bool m_printFailed = false; // the last print from the preview failed
};

} // namespace

// The notes gathered so far are shown before the question, so the user knows of problems before
// answering. The preview passed in is not used here.
bool TClaimRunDialogs::ConfirmMarkPrinted(const TClaimRunReport &sofar, TReportForm *)
{
    Tell(sofar);
    // Anything but a Yes, such as dismissing the box, counts as no, and the billings are then not
    // confirmed as printed.
    return TranslatedMessageDlg(QStringLiteral("Update Insurance billings as having been printed?"),
                                mtConfirmation, mbYes | mbNo)
           == mrYes;
}

// Shows the label dialog for the given format and returns what the user chose, or nothing when it
// was left by any other way than its print or preview button.
std::optional<TClaimLabelChoice> TClaimRunDialogs::AskLabelRun(const QString &format,
                                                               const TClaimRunReport &sofar)
{
    Tell(sofar);
    TInsuranceLabelForm *dialog = nullptr;
    CreateLocalisedForm(dialog);
    // CreateLocalisedForm hands back a plain pointer without a parent; this owner deletes the
    // dialog on both ways out. The choice is copied from the dialog before that happens.
    const std::unique_ptr<TInsuranceLabelForm> owned(dialog);
    dialog->Setup(format);
    const int result = ExecModalDialog(*dialog);
    if (result != TInsuranceLabelForm::PrintResult && result != TInsuranceLabelForm::PreviewResult)
        return std::nullopt;
    TClaimLabelChoice choice;
    // The two accepted results differ only in this flag; the batch, format and starting position
    // are read alike for both.
    choice.Preview = result == TInsuranceLabelForm::PreviewResult;
    choice.Batch = dialog->Batch();
    choice.Format = dialog->LabelFormat();
    choice.StartRow = dialog->StartRow();
    choice.StartColumn = dialog->StartColumn();
    return choice;
}

// As with the other questions, pending notes are told first, and only a Yes starts the sending.
bool TClaimRunDialogs::ConfirmSendNow(const TClaimRunReport &sofar)
{
    Tell(sofar);
    return TranslatedMessageDlg(QStringLiteral("Would you like to send claims now?"),
                                mtConfirmation, mbYes | mbNo)
           == mrYes;
}

void TClaimRunDialogs::TransmitNow(const QString &moduleCode)
{
    TransmitModuleClaims(moduleCode);
}

void TClaimRunDialogs::TellError(const QString &text)
{
    TranslatedMessageDlg(text, mtError, mbOK);
}

// Shows the notes from m_told onwards and moves m_told along. With two notes told and a report
// that now holds three, only the third appears. This relies on later reports of the same run
// keeping the earlier notes at the front, and on one dialogs object serving one run.
void TClaimRunDialogs::Tell(const TClaimRunReport &report)
{
    for (; m_told < report.Notes.size(); ++m_told) {
        const TClaimRunNote &note = report.Notes.at(m_told);
        TranslatedMessageDlg(note.Text,
                             note.Kind == TClaimRunNote::Information ? mtInformation : mtError,
                             mbOK);
    }
}

// There is something to wait for only while a preview exists and is on the screen; a null or
// hidden one lets the run go straight on.
bool TClaimRunDialogs::WaitForPreview(TReportForm *preview)
{
    return preview && preview->isVisible();
}

// Runs the claims and calls finished exactly once when the run ends or is handed to a watch that
// ends it. Without a preview to wait for, finished is called before this returns, so callers must
// have their state ready beforehand. With one, it returns Waiting and finished comes later; the
// run has to stay alive until then.
TClaimRunEnd ShowClaimRun(TClaimRun &run, std::function<void(TClaimRunEnd)> finished)
{
    auto dialogs = std::make_unique<TClaimRunDialogs>();
    const TClaimRunReport report = run.ProcessClaims(*dialogs);
    dialogs->Tell(report);
    if (report.End == TClaimRunEnd::Waiting && run.LastReport) {
        // The watch is not leaked: it deletes itself after continuing. Both the dialogs and the
        // callback move into it, so neither may be used here afterwards.
        new TPreviewWatch(run, std::move(dialogs), *run.LastReport, std::move(finished));
        return report.End;
    }
    if (finished)
        finished(report.End);
    return report.End;
}

// Builds the three tabs and the buttons, wires them, then sets the starting state. The object
// names are more than labels: names of companion buttons are derived from them, and
// findChild-style lookups depend on them. Paper or electronic mode is not set here but by
// FormSetup.
TPrintInsuranceForm::TPrintInsuranceForm(QWidget *parent)
    : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("PrintInsuranceForm"));
    setWindowTitle(TranslateText(QStringLiteral("Print Insurance Claims")));
    // Ten characters is the default limit of an edit; the filter values ask for 20.
    const auto edit = [this](const char *name, int length = 10) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(length);
        return e;
    };
    const auto check = [this](const char *name, const char *caption) {
        auto *c = new QCheckBox(TranslateText(QLatin1String(caption)), this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    const auto combo = [this](const char *name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        for (const QString &item : items)
            c->addItem(TranslateText(item));
        return c;
    };
    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    auto *options = new QWidget;
    options->setObjectName(QStringLiteral("TabSheetOptions"));
    auto *optionsForm = new QFormLayout(options);
    ComboBoxType = combo("ComboBoxType", {QStringLiteral("Medical Paper"),
                                          QStringLiteral("Medical Electronic")});
    optionsForm->addRow(TranslateText(QStringLiteral("Claim Type")), ComboBoxType);
    MaskEditForm = edit("MaskEditForm");
    SpeedButtonForm = button("SpeedButtonForm", "...");
    SpeedButtonForm->setToolTip(TranslateText(QStringLiteral("List all claim forms [F5]")));
    auto *formRow = new QHBoxLayout;
    formRow->addWidget(MaskEditForm);
    formRow->addWidget(SpeedButtonForm);
    optionsForm->addRow(TranslateText(QStringLiteral("Claim Form")), formRow);
    ComboBoxInsurance = combo("ComboBoxInsurance",
                              {QStringLiteral("All Insurance"), QStringLiteral("Primary Only"),
                               QStringLiteral("Secondary Only"), QStringLiteral("Tertiary Only")});
    optionsForm->addRow(TranslateText(QStringLiteral("Insurance to Print")), ComboBoxInsurance);
    LabelBatch = new QLabel(this);
    LabelBatch->setObjectName(QStringLiteral("LabelBatch"));
    optionsForm->addRow(TranslateText(QStringLiteral("Batch Number")), LabelBatch);
    CheckBoxInsPmt = check("CheckBoxInsPmt", "Show Insurance Payments");
    CheckBoxPatPmt = check("CheckBoxPatPmt", "Show Patient Payments");
    CheckBoxLabels = check("CheckBoxLabels", "Print Insurance Labels");
    CheckBoxPlain = check("CheckBoxPlain", "Print on Plain Paper");
    CheckBoxLog = check("CheckBoxLog", "Create Billing Log");
    CheckBoxMedEAmerica = check("CheckBoxMedEAmerica", "MedE America Claims");
    for (QCheckBox *box : {CheckBoxInsPmt, CheckBoxPatPmt, CheckBoxLabels, CheckBoxPlain,
                           CheckBoxLog, CheckBoxMedEAmerica})
        optionsForm->addRow(box);
    // A date edit's calendar button and its previous/next spin.
    const auto dateButtons = [this](QLineEdit *date) {
        auto *box = new QWidget(this);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        // Cuts off "MaskEdit", 8 characters, so "MaskEditPrinted1" leaves "Printed1" and its
        // buttons become "SpeedButtonPrinted1", "SpinButtonDownPrinted1" and
        // "SpinButtonUpPrinted1". An edit passed in must have that prefix.
        const QString suffix = date->objectName().mid(8);
        const auto button = [&](const QString &name, const QString &text, auto action) {
            auto *b = new QToolButton(box);
            b->setObjectName(name + suffix);
            b->setText(text);
            // The date edit keeps the focus while its buttons are clicked.
            b->setFocusPolicy(Qt::NoFocus);
            row->addWidget(b);
            connect(b, &QToolButton::clicked, this, action);
        };
        button(QStringLiteral("SpeedButton"), QStringLiteral("..."), [date] {
            // Text that is no date raises a conversion error. It is told here, and the edit keeps
            // its text because setText is not reached.
            try {
                QString text = DateEditText(date);
                PickDate(text);
                date->setText(text);
            } catch (const EConvertError &error) {
                TranslatedMessageDlg(error.Message(), mtError, mbOK);
            }
        });
        button(QStringLiteral("SpinButtonDown"), QStringLiteral("<"),
               [date] { DateEditPrevDay(date); });
        button(QStringLiteral("SpinButtonUp"), QStringLiteral(">"),
               [date] { DateEditNextDay(date); });
        return box;
    };
    auto *reprint = new QGroupBox(TranslateText(QStringLiteral("Reprint Claims")), this);
    auto *reprintForm = new QFormLayout(reprint);
    ComboBoxReprint = combo("ComboBoxReprint",
                            {QStringLiteral("Print Pending Only"), QStringLiteral("Reprint All Unpaid"),
                             QStringLiteral("Reprint All Claims")});
    reprintForm->addRow(TranslateText(QStringLiteral("Print Options")), ComboBoxReprint);
    MaskEditPrinted1 = edit("MaskEditPrinted1");
    MaskEditPrinted2 = edit("MaskEditPrinted2");
    for (QLineEdit *date : {MaskEditPrinted1, MaskEditPrinted2}) {
        auto *row = new QHBoxLayout;
        row->addWidget(date);
        row->addWidget(dateButtons(date));
        reprintForm->addRow(date == MaskEditPrinted1
                                ? TranslateText(QStringLiteral("Dates Last Printed")) + u' '
                                      + TranslateText(QStringLiteral("From:"))
                                : TranslateText(QStringLiteral("To:")),
                            row);
    }
    optionsForm->addRow(reprint);
    // Holds the choice between an insurance form and a direct module; ApplyMode hides the whole
    // group for paper claims.
    PanelElectronic = new QGroupBox(this);
    PanelElectronic->setObjectName(QStringLiteral("PanelElectronic"));
    auto *electronic = new QGridLayout(PanelElectronic);
    RadioButtonInsForm = new QRadioButton(TranslateText(QStringLiteral("Insurance Form")), this);
    RadioButtonInsForm->setObjectName(QStringLiteral("RadioButtonInsForm"));
    RadioButtonDirectModule = new QRadioButton(TranslateText(QStringLiteral("Direct Module")), this);
    RadioButtonDirectModule->setObjectName(QStringLiteral("RadioButtonDirectModule"));
    MaskEditInsForm = edit("MaskEditInsForm");
    MaskEditDirectModule = edit("MaskEditDirectModule");
    electronic->addWidget(RadioButtonInsForm, 0, 0);
    electronic->addWidget(MaskEditInsForm, 0, 1);
    electronic->addWidget(RadioButtonDirectModule, 1, 0);
    SpeedButtonModule = button("SpeedButtonModule", "...");
    SpeedButtonModule->setToolTip(TranslateText(QStringLiteral("List all direct modules [F5]")));
    electronic->addWidget(MaskEditDirectModule, 1, 1);
    electronic->addWidget(SpeedButtonModule, 1, 2);
    optionsForm->addRow(PanelElectronic);
    PageControl->addTab(options, TranslateText(QStringLiteral("Options")));

    auto *ranges = new QWidget;
    ranges->setObjectName(QStringLiteral("TabSheetRanges"));
    auto *rangeGrid = new QGridLayout(ranges);
    int row = 0;
    // Adds one From/To row to the grid and sets the two edit members through the references.
    // Columns 0 to 5 hold caption, From, its button, "To:", To, its button. A row of kind None
    // gets no list button, no type-ahead and no place in m_ranges.
    const auto range = [&](const char *caption, QLineEdit *&from, const char *fromName,
                           QLineEdit *&to, const char *toName, TRangePick kind = TRangePick::None) {
        from = edit(fromName);
        to = edit(toName);
        rangeGrid->addWidget(new QLabel(TranslateText(QLatin1String(caption))), row, 0);
        rangeGrid->addWidget(from, row, 1);
        rangeGrid->addWidget(new QLabel(TranslateText(QStringLiteral("To:"))), row, 3);
        rangeGrid->addWidget(to, row, 4);
        if (kind != TRangePick::None) {
            for (QLineEdit *e : {from, to}) {
                auto *list = new QPushButton(QStringLiteral("..."), this);
                list->setObjectName(QStringLiteral("SpeedButton") + e->objectName().mid(8));
                // Taking the focus would send a FocusOut to the edit, and the event filter would
                // then accept the type-ahead suggestion before the list opens.
                list->setFocusPolicy(Qt::NoFocus);
                rangeGrid->addWidget(list, row, e == from ? 2 : 5);
                connect(list, &QPushButton::clicked, this, [this, e] { PickRange(e); });
                e->installEventFilter(this);
            }
            // The order of the range calls below is the order PickRange walks. Bills and bill
            // dates are not in the list, so after a pick in the patients' To edit the focus moves
            // to the providers' From edit.
            m_ranges.append({from, to, kind});
            // textEdited fires on typing alone. Codes put in by setText, as PickRange does, start
            // no type-ahead.
            for (QLineEdit *e : {from, to})
                connect(e, &QLineEdit::textEdited, this, [this, e, kind] { AutoFillRange(e, kind); });
        }
        ++row;
    };
    range("Guarantors From:", MaskEditGuarantor1, "MaskEditGuarantor1", MaskEditGuarantor2,
          "MaskEditGuarantor2", TRangePick::Guarantor);
    range("Patients From:", MaskEditPatient1, "MaskEditPatient1", MaskEditPatient2,
          "MaskEditPatient2", TRangePick::Patient);
    range("Bills From:", MaskEditInvoice1, "MaskEditInvoice1", MaskEditInvoice2,
          "MaskEditInvoice2");
    range("Bill Dates From:", MaskEditDate1, "MaskEditDate1", MaskEditDate2, "MaskEditDate2");
    // The range call has already moved row on, hence row - 1: the bill dates are the fourth row,
    // row is 4 by now and the buttons belong in grid row 3. Columns 2 and 5 are free because a row
    // of kind None adds no list buttons.
    rangeGrid->addWidget(dateButtons(MaskEditDate1), row - 1, 2);
    rangeGrid->addWidget(dateButtons(MaskEditDate2), row - 1, 5);
    range("Providers From:", MaskEditProvider1, "MaskEditProvider1", MaskEditProvider2,
          "MaskEditProvider2", TRangePick::Provider);
    range("Insurances From:", MaskEditInsurance1, "MaskEditInsurance1", MaskEditInsurance2,
          "MaskEditInsurance2", TRangePick::Insurance);
    range("Patient Type 1 From:", MaskEditType11, "MaskEditType11", MaskEditType12,
          "MaskEditType12", TRangePick::PatientType1);
    range("Patient Type 2 From:", MaskEditType21, "MaskEditType21", MaskEditType22,
          "MaskEditType22", TRangePick::PatientType2);
    range("Insurance Types From:", MaskEditInsType1, "MaskEditInsType1", MaskEditInsType2,
          "MaskEditInsType2", TRangePick::InsuranceType);
    PageControl->addTab(ranges, TranslateText(QStringLiteral("Ranges")));

    auto *filters = new QWidget;
    filters->setObjectName(QStringLiteral("TabSheetFilters"));
    auto *filterGrid = new QGridLayout(filters);
    int column = 0;
    for (const char *caption : {"File", "Field", "Compare with", "Value"})
        filterGrid->addWidget(new QLabel(TranslateText(QLatin1String(caption))), 0, column++);
    // Five filter rows. Names count from 1 and grid row 0 holds the headings, so n = 0 gives
    // "ComboBoxFile1" in grid row 1.
    for (int n = 0; n < 5; ++n) {
        const QByteArray suffix = QByteArray::number(n + 1);
        ComboBoxFile[size_t(n)] = combo(("ComboBoxFile" + suffix).constData(),
                                        {QString(), QStringLiteral("Patient"), QStringLiteral("Billing"),
                                         QStringLiteral("Billing Detail"), QStringLiteral("Billing Code"),
                                         QStringLiteral("Employee")});
        ComboBoxField[size_t(n)] = combo(("ComboBoxField" + suffix).constData(), {});
        // Editable, so a field name can be typed that is not in the list; RunOptions then takes
        // the text as it stands.
        ComboBoxField[size_t(n)]->setEditable(true);
        ComboBoxOp[size_t(n)] = combo(("ComboBoxOp" + suffix).constData(),
                                      {QStringLiteral("equal to"), QStringLiteral("not equal to"),
                                       QStringLiteral("less than"), QStringLiteral("greater than"),
                                       QStringLiteral("contains"), QStringLiteral("contains whole word")});
        EditData[size_t(n)] = edit(("EditData" + suffix).constData(), 20);
        filterGrid->addWidget(ComboBoxFile[size_t(n)], n + 1, 0);
        filterGrid->addWidget(ComboBoxField[size_t(n)], n + 1, 1);
        filterGrid->addWidget(ComboBoxOp[size_t(n)], n + 1, 2);
        filterGrid->addWidget(EditData[size_t(n)], n + 1, 3);
        // Choosing another file refills the field list of the same row; n is captured by value,
        // since the loop variable is gone when the signal comes.
        connect(ComboBoxFile[size_t(n)], &QComboBox::currentIndexChanged, this,
                [this, n] { FillFieldList(n); });
    }
    PageControl->addTab(filters, TranslateText(QStringLiteral("Filters")));

    BitBtnPrint = button("BitBtnPrint", "&Print Claims");
    BitBtnPreview = button("BitBtnPreview", "Previe&w Claims");
    ButtonValidate = button("ButtonValidate", "Validate Claims...");
    BitBtnProfile = button("BitBtnProfile", "Prof&ile...");
    BitBtnCancel = button("BitBtnCancel", "&Cancel");
    BitBtnHelp = button("BitBtnHelp", "&Help");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtnPrint, BitBtnPreview, ButtonValidate, BitBtnProfile,
                           BitBtnCancel, BitBtnHelp})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    // activated comes from the user's choice alone. Code that sets the index must therefore set
    // the mode itself, as FormSetup and OpenPrintInsuranceForm do.
    connect(ComboBoxType, &QComboBox::activated, this, [this] { ComboBoxTypeChange(); });
    // The button passed on tells BitBtnPrintClick which kind of run is wanted.
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { BitBtnPrintClick(BitBtnPrint); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { BitBtnPreviewClick(); });
    connect(ButtonValidate, &QPushButton::clicked, this, [this] { ButtonValidateClick(); });
    connect(BitBtnProfile, &QPushButton::clicked, this, [this] { BitBtnProfileClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { close(); });
    ConnectHelpButton(BitBtnHelp);
    connect(SpeedButtonForm, &QPushButton::clicked, this, [this] { PickClaimForm(); });
    AutoFill = CreateAutoFillPanel(this);
    AutoFill.LabelAutoDesc->setText(
        TranslateText(QStringLiteral("Press: [Enter] to accept, [F5] for more.")));
    // [F5] picks a date in the calendar, "+" and "-" step a day.
    for (QLineEdit *date : {MaskEditPrinted1, MaskEditPrinted2, MaskEditDate1, MaskEditDate2})
        AttachDateEditKeys(date);
    // These three edits are outside the ranges, so they need the filter installed here for their
    // F5 key to work.
    MaskEditForm->installEventFilter(this);
    MaskEditInsForm->installEventFilter(this);
    MaskEditDirectModule->installEventFilter(this);
    connect(SpeedButtonModule, &QPushButton::clicked, this, [this] { PickDirectModule(); });

    // Created: the Options tab, guarantor and bill-number edits empty, the next batch number
    // shown, the "Direct Module" choice as this employee left it.
    PageControl->setCurrentIndex(0);
    for (QLineEdit *e : {MaskEditGuarantor1, MaskEditGuarantor2, MaskEditInvoice1, MaskEditInvoice2})
        e->clear();
    // The insurance form is the choice when no employee is signed on or the options cannot be
    // loaded. With a stored flag of false the setChecked below changes nothing, and this choice
    // stands.
    RadioButtonInsForm->setChecked(true);
    TEmployeeOptionSet employee;
    if (!CurrentEmployee.isEmpty() && employee.Load(CurrentEmployee))
        RadioButtonDirectModule->setChecked(employee.GetFlag(DirectModuleOption));
    ShowNextBatch();
}

// Shows the number the next batch would get. It reserves nothing: the run takes its own number. If
// the database fails, the error is told and the number known before stays on the label.
void TPrintInsuranceForm::ShowNextBatch()
{
    try {
        BatchNumber = NextClaimBatchNumber();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    LabelBatch->setText(QString::number(BatchNumber));
}

TPrintInsuranceForm::~TPrintInsuranceForm() = default;

// Writes the label from BatchNumber again without asking the database, so a number set while the
// window was hidden is the one seen.
void TPrintInsuranceForm::showEvent(QShowEvent *event)
{
    LabelBatch->setText(QString::number(BatchNumber));
    TMdiChildForm::showEvent(event);
}

// Empties the controls found under the window by type. Radio buttons are left alone, so the
// employee's "Direct Module" choice survives. The claim form edits and the check boxes lose their
// stored defaults, which FormSetup must put back afterwards.
void TPrintInsuranceForm::ResetControls()
{
    // The edit inside an editable combo box is a child of that combo box and is skipped; its text
    // belongs to the combo box.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(e->parentWidget()))
            e->clear();
    // A combo box with no items has no index 0 to select. Setting a file combo box back to its
    // blank first item also empties its field list through FillFieldList.
    for (QComboBox *c : findChildren<QComboBox *>())
        if (c->count() > 0)
            c->setCurrentIndex(0);
    for (QCheckBox *c : findChildren<QCheckBox *>())
        c->setChecked(false);
}

// Loads the defaults of a freshly opened window: no ranges for the edits listed, paper claims, and
// the payment and log boxes as the practice has them stored. It ends in paper mode, so an
// electronic opening has to switch the mode after this call.
void TPrintInsuranceForm::FormSetup()
{
    PageControl->setCurrentIndex(0);
    // No comparison is preselected. A row left like this gives Op the value -1 in the run options.
    for (QComboBox *op : ComboBoxOp)
        op->setCurrentIndex(-1);
    for (QLineEdit *e : {MaskEditProvider1, MaskEditProvider2, MaskEditPatient1, MaskEditPatient2,
                         MaskEditType11, MaskEditType12, MaskEditType21, MaskEditType22,
                         MaskEditDate1, MaskEditDate2})
        e->clear();
    ComboBoxType->setCurrentIndex(0);
    ComboBoxInsurance->setCurrentIndex(0);
    CheckBoxPatPmt->setChecked(StoredFlag("INS_PP"));
    CheckBoxInsPmt->setChecked(StoredFlag("INS_IP"));
    CheckBoxLog->setChecked(StoredFlag("INS_LOG"));
    GroupProfileRecNo = 0;
    GroupPreview = false;
    MaskEditForm->setFocus();
    // Setting the index in code does not send activated, so the mode that goes with it is applied
    // by hand. This also fills the claim form edits and the label and plain paper boxes.
    ComboBoxTypeChange();
    CheckBoxMedEAmerica->setVisible(DentalMode);
}

void TPrintInsuranceForm::SetPaperMode()
{
    ApplyMode(false);
}

void TPrintInsuranceForm::SetElectronicMode()
{
    ApplyMode(true);
}

// Labels and plain paper belong to paper claims; an electronic run has no preview.
void TPrintInsuranceForm::ApplyMode(bool electronic)
{
    // Kept for later: RunOptions and SetRunning read this flag, not the claim type combo box.
    ElectronicMode = electronic;
    PanelElectronic->setVisible(electronic);
    // The practice keeps one default form for both kinds of run: the form offered is one
    // the run can use.
    const QString form = ClaimFormFor(
        electronic, FileForm ? FileForm->Firm->FieldByName(QStringLiteral("INS_FORM")).AsString().trimmed()
                             : QString());
    // Both form edits are overwritten, so a form typed before a change of claim type is replaced
    // by the default for the new mode.
    MaskEditForm->setText(form);
    MaskEditInsForm->setText(form);
    CheckBoxLabels->setEnabled(!electronic);
    CheckBoxPlain->setEnabled(!electronic);
    // Greying a box does not untick it, and RunOptions reads the ticks without asking whether the
    // box is enabled. Electronic runs therefore untick both boxes here; back in paper mode the
    // stored defaults return, not the user's last ticks.
    CheckBoxLabels->setChecked(!electronic && StoredFlag("INS_LBL"));
    CheckBoxPlain->setChecked(!electronic && StoredFlag("INS_PLAIN"));
    BitBtnPreview->setEnabled(!electronic);
    BitBtnPrint->setText(TranslateText(electronic ? QStringLiteral("&Process Claims")
                                                  : QStringLiteral("&Print Claims")));
}

// Index 1 is "Medical Electronic"; any other index, even none, means paper.
void TPrintInsuranceForm::ComboBoxTypeChange()
{
    if (ComboBoxType->currentIndex() == 1)
        SetElectronicMode();
    else
        SetPaperMode();
}

void TPrintInsuranceForm::TableInvoiceBeforePost(TTable &bill)
{
    ClaimPendingRule(bill);
}

// Takes a copy of the window's state, so the run needs nothing from the window once started. Empty
// edits become empty codes, null dates or the number 0. Preview and Validation are not set here,
// since they depend on the button pressed.
TClaimRunOptions TPrintInsuranceForm::RunOptions() const
{
    TClaimRunOptions o;
    o.Electronic = ElectronicMode;
    o.DentalMode = DentalMode;
    // Outside dental mode the box is hidden, so its tick must not count.
    o.MedEAmerica = DentalMode && CheckBoxMedEAmerica->isChecked();
    // The radio button can be on while its panel is hidden, because the employee's choice is
    // loaded in paper mode too. Without the mode test a paper run would be taken for a direct one.
    o.DirectModule = ElectronicMode && RadioButtonDirectModule->isChecked();
    o.ModuleCode = UpperTrimmed(MaskEditDirectModule);
    o.FormCode = UpperTrimmed(MaskEditForm);
    // A paper run uses the one visible form edit for both codes; the separate insurance form edit
    // is on the hidden panel.
    o.InsFormCode = ElectronicMode ? UpperTrimmed(MaskEditInsForm) : o.FormCode;
    // The index itself is the value: 0 is all insurance, 1 primary, 2 secondary, 3 tertiary.
    // Reprint below works the same way, so the order of items in both combo boxes must not change.
    o.InsuranceLevel = ComboBoxInsurance->currentIndex();
    o.Reprint = ComboBoxReprint->currentIndex();
    o.PrintedFrom = DateOf(MaskEditPrinted1);
    o.PrintedTo = DateOf(MaskEditPrinted2);
    o.BillDateFrom = DateOf(MaskEditDate1);
    o.BillDateTo = DateOf(MaskEditDate2);
    // An empty edit or one that is not a whole number gives 0.
    o.InvoiceFrom = Trimmed(MaskEditInvoice1).toLongLong();
    o.InvoiceTo = Trimmed(MaskEditInvoice2).toLongLong();
    o.GuarantorFrom = UpperTrimmed(MaskEditGuarantor1);
    o.GuarantorTo = UpperTrimmed(MaskEditGuarantor2);
    o.PatientFrom = UpperTrimmed(MaskEditPatient1);
    o.PatientTo = UpperTrimmed(MaskEditPatient2);
    o.ProviderFrom = UpperTrimmed(MaskEditProvider1);
    o.ProviderTo = UpperTrimmed(MaskEditProvider2);
    o.InsuranceFrom = UpperTrimmed(MaskEditInsurance1);
    o.InsuranceTo = UpperTrimmed(MaskEditInsurance2);
    o.Type1From = UpperTrimmed(MaskEditType11);
    o.Type1To = UpperTrimmed(MaskEditType12);
    o.Type2From = UpperTrimmed(MaskEditType21);
    o.Type2To = UpperTrimmed(MaskEditType22);
    o.InsTypeFrom = UpperTrimmed(MaskEditInsType1);
    o.InsTypeTo = UpperTrimmed(MaskEditInsType2);
    o.ShowInsurancePayments = CheckBoxInsPmt->isChecked();
    o.ShowPatientPayments = CheckBoxPatPmt->isChecked();
    o.Labels = CheckBoxLabels->isChecked();
    o.PlainPaper = CheckBoxPlain->isChecked();
    o.BillingLog = CheckBoxLog->isChecked();
    o.EstimateMode = EstimateMode;
    for (size_t n = 0; n < 5; ++n) {
        o.Filters[n].File = ComboBoxFile[n]->currentText();
        // The list shows labels while the run needs field names. Text that matches an item gives
        // the name stored as its data; typed text that matches none is passed on unchanged. The
        // combo box's current index is not used, as it need not agree with typed text.
        const int chosen = ComboBoxField[n]->findText(ComboBoxField[n]->currentText());
        o.Filters[n].Field = chosen >= 0 && ComboBoxField[n]->itemData(chosen).isValid()
                                 ? ComboBoxField[n]->itemData(chosen).toString()
                                 : ComboBoxField[n]->currentText();
        o.Filters[n].Op = ComboBoxOp[n]->currentIndex();
        o.Filters[n].Value = EditData[n]->text();
    }
    return o;
}

// Starts the run for all three buttons; the sender tells them apart. The validate button must come
// through ButtonValidateClick, which fills the rules first. The run is shared with the callback,
// so it stays alive after this method returns and even after the window closes.
void TPrintInsuranceForm::BitBtnPrintClick(QObject *sender)
{
    // The buttons are greyed during a run, but ApplyMode can enable Preview again when the claim
    // type changes; this test refuses the second run in any case.
    if (m_running) // one run at a time; the last one waits for its preview
        return;
    // The run takes its batch number itself, under the claim run lock: the number shown may
    // have gone to another workstation's batch meanwhile.
    auto owned = std::make_shared<TClaimRun>();
    // The reference is taken while owned still points to the run. Further down owned is moved into
    // the callback, which then keeps the run alive for it.
    TClaimRun &run = *owned;
    run.Options = RunOptions();
    // A direct run without a module cannot start. The responses waiting from the modules are still
    // read before leaving.
    if (run.Options.DirectModule && run.Options.ModuleCode.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("Select a direct module"), mtError, mbOK);
        MaskEditDirectModule->setFocus();
        ReadModuleResponses();
        return;
    }
    run.Options.Validation = sender == ButtonValidate;
    // The rules are copied into the run's engine, so a later change of the window's rules does not
    // reach a run under way.
    if (run.Options.Validation) {
        run.Engine.RuleFiles = ValidationRules.Files;
        run.Engine.RuleFields = ValidationRules.Fields;
        run.Engine.RuleOperators = ValidationRules.Operators;
        run.Engine.RuleValues = ValidationRules.Values;
    }
    // A validation is shown on the screen like a preview.
    run.Options.Preview = sender == BitBtnPreview || run.Options.Validation;
    // The range edits keep what the run read: trimmed and upper case.
    for (QLineEdit *e : {MaskEditProvider1, MaskEditProvider2, MaskEditGuarantor1,
                         MaskEditGuarantor2, MaskEditPatient1, MaskEditPatient2,
                         MaskEditInsurance1, MaskEditInsurance2, MaskEditInvoice1,
                         MaskEditInvoice2, MaskEditType11, MaskEditType12, MaskEditType21,
                         MaskEditType22})
        e->setText(UpperTrimmed(e));
    // An optional hook that may change the run when its options and rules are filled in. The two
    // flags below are read after it, so they follow its changes.
    if (PrepareRun)
        PrepareRun(run);
    const bool direct = run.Options.DirectModule;
    // Decided now because the callback comes later, when the edits may hold something else. The
    // claim form edit gets the focus after a paper run, or when no form was given.
    const bool focusForm = run.Options.FormCode.isEmpty() || !run.Options.Electronic;
    // Must come before ShowClaimRun: a run without a preview calls RunEnded inside that call, and
    // setting the flag afterwards would leave the window locked.
    SetRunning(true);
    // The run outlives the window when it waits for its preview and the window is closed.
    ShowClaimRun(run, [window = QPointer<TPrintInsuranceForm>(this), owned = std::move(owned),
                       direct, focusForm](TClaimRunEnd end) {
        // The window pointer turns null when the window is deleted during the wait; the run then
        // ends without touching it.
        if (window)
            window->RunEnded(end, direct, focusForm);
    });
}

// Locks or frees the buttons that start a run. Cancel and Help stay usable, so the window can be
// closed while its preview is open.
void TPrintInsuranceForm::SetRunning(bool running)
{
    m_running = running;
    for (QPushButton *button : {BitBtnPrint, ButtonValidate, BitBtnProfile})
        button->setEnabled(!running);
    // Preview needs both conditions, or the end of an electronic run would enable a button that
    // mode does not offer.
    BitBtnPreview->setEnabled(!running && !ElectronicMode);
}

// Frees the buttons first, then reads the module responses, which has to happen before the window
// may close. An end of Closed closes the window; any other end keeps it ready for another run.
void TPrintInsuranceForm::RunEnded(TClaimRunEnd end, bool direct, bool focusForm)
{
    SetRunning(false);
    if (direct)
        ReadModuleResponses();
    if (end == TClaimRunEnd::Closed) {
        close();
        return;
    }
    // The finished run may have used the number on the label, so the next one is fetched.
    ShowNextBatch();
    if (focusForm)
        MaskEditForm->setFocus();
}

// Failures are told and not passed on, so RunEnded still goes on to close the window or show the
// next batch.
void TPrintInsuranceForm::ReadModuleResponses()
{
    try {
        ReadClaimResponses();
    } catch (const std::exception &error) {
        TranslatedMessageDlg(QString::fromStdString(error.what()), mtError, mbOK);
    }
}

// Opens the module list for a choice; the F5 key and the list button both lead here.
void TPrintInsuranceForm::PickDirectModule()
{
    MaskEditDirectModule->setFocus();
    TModuleListForm *list = nullptr;
    CreateLocalisedForm(list, this);
    const std::unique_ptr<TModuleListForm> owned(list);
    // Any other result leaves the edit as it was.
    if (list->ShowSelectMode() != 13)
        return;
    // The code is read from the record RegisteredModules stands on after the dialog, so nothing
    // may move that table in between.
    MaskEditDirectModule->setText(
        FileForm->RegisteredModules->FieldByName(QStringLiteral("CODE")).AsString().trimmed());
}

void TPrintInsuranceForm::BitBtnPreviewClick()
{
    BitBtnPrintClick(BitBtnPreview);
}

void TPrintInsuranceForm::BitBtnProfileClick()
{
    RunProfileButton(this, QStringLiteral("INSURANCE"), GroupProfileRecNo, GroupPreview,
                     BitBtnPrint, BitBtnPreview);
}

// Checks the claim form, lets the user set the rules, then starts a run marked as validation.
// Leaving the rules dialog in another way starts nothing and keeps the rules of the last time.
void TPrintInsuranceForm::ButtonValidateClick()
{
    TTable header;
    // An empty text means the form opened; otherwise it is the reason to show. Testing this first
    // spares the user from entering rules for a form that cannot be used.
    if (const QString refusal = OpenClaimForm(header, UpperTrimmed(MaskEditForm));
        !refusal.isEmpty()) {
        TranslatedMessageDlg(refusal, mtError, mbOK);
        MaskEditForm->setFocus();
        return;
    }
    // Opening was only the test, so the table is closed before the dialog appears.
    header.Close();
    TClaimRulesForm *rules = nullptr;
    CreateLocalisedForm(rules, this);
    const std::unique_ptr<TClaimRulesForm> owned(rules);
    rules->SetFormCode(UpperTrimmed(MaskEditForm));
    if (ExecModalDialog(*rules) != TClaimRulesForm::ValidateResult)
        return;
    // Copied because the dialog and its rules are deleted when this method ends. It has to precede
    // the click, which reads ValidationRules.
    ValidationRules = rules->Rules;
    BitBtnPrintClick(ButtonValidate);
}

// Offers the statement forms, starting from the code in MaskEditForm. The picked code goes into
// both form edits, whichever of them had the F5 key.
void TPrintInsuranceForm::PickClaimForm()
{
    EnsureRegisteredForm(36);
    auto *list = qobject_cast<TReportListForm *>(RegisteredForm(36));
    if (!list)
        return;
    const int result = ReportListSetup(list, UpperTrimmed(MaskEditForm), TReportListForm::OnlyStatements);
    if (result == TReportListForm::PickedResult) {
        const QString code = FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        MaskEditForm->setText(code);
        MaskEditInsForm->setText(code);
    }
}

// The fields of the row's file, shown by their display labels; the name is the item's data.
void TPrintInsuranceForm::FillFieldList(int row)
{
    QComboBox *fields = ComboBoxField[size_t(row)];
    fields->clear();
    // Indexed by the position in the file combo box, so both orders must agree: "Billing Detail"
    // is item 3 and takes tables[3], which is 12. Entry 0 stands for the blank item and is never
    // used.
    static const int tables[] = {0, 4, 11, 12, 10, 2}; // Patient, Invoice, Tran, Code, Employee
    const int index = ComboBoxFile[size_t(row)]->currentIndex();
    // The blank item, or no choice, leaves the list empty, as it has just been cleared.
    if (index <= 0 || index >= int(std::size(tables)))
        return;
    for (const TFieldEntry &entry : GetTableStructure(tables[index])) {
        const QString name = FieldEntryName(entry);
        const QString label = FieldEntryLabel(entry);
        // A field without a label is shown by its name. The name is stored with the item in both
        // cases, which is what RunOptions hands to the run.
        fields->addItem(label.isEmpty() ? name : label, name);
    }
}

// Type-ahead on the range edits: guarantors and insurance companies among the addresses of
// their kind, patients, providers and the lookup codes of the patient and insurance types.
void TPrintInsuranceForm::AutoFillRange(QLineEdit *edit, TRangePick kind)
{
    // Suggestions are made only for the edit the user is in; a suggestion for another one could
    // not be accepted on leaving it.
    if (!FileForm || QApplication::focusWidget() != edit)
        return;
    TTable *table = nullptr;
    QString type;
    // Tables shared by several kinds of entry need the type to narrow them; patients and employees
    // have tables of their own and leave it empty.
    switch (kind) {
    case TRangePick::Guarantor: table = FileForm->Contact; type = QStringLiteral("G"); break;
    case TRangePick::Insurance: table = FileForm->Contact; type = QStringLiteral("I"); break;
    case TRangePick::Patient: table = FileForm->Patient; break;
    case TRangePick::Provider: table = FileForm->Employee; break;
    case TRangePick::PatientType1: table = FileForm->Lookup; type = QStringLiteral("1"); break;
    case TRangePick::PatientType2: table = FileForm->Lookup; type = QStringLiteral("2"); break;
    case TRangePick::InsuranceType: table = FileForm->Lookup; type = QStringLiteral("18"); break;
    case TRangePick::None: return;
    }
    try {
        AutoFillLookup(edit, table, type, afRight, AutoFill);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Serves the range edits and the three form and module edits. Leaving a range edit accepts its
// suggestion, and F5 opens the fitting list. Returning true keeps the handled key from the edit;
// other events go on to the base class.
bool TPrintInsuranceForm::eventFilter(QObject *watched, QEvent *event)
{
    // The FocusOut is not consumed, since the edit needs it itself.
    if (event->type() == QEvent::FocusOut) {
        for (const TRangeRow &range : std::as_const(m_ranges))
            if (watched == range.From || watched == range.To)
                AutoFillAccept(static_cast<QLineEdit *>(watched), AutoFill.PanelAutoFill);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F5 && (watched == MaskEditForm || watched == MaskEditInsForm)) {
            PickClaimForm();
            return true;
        }
        if (key->key() == Qt::Key_F5 && watched == MaskEditDirectModule) {
            PickDirectModule();
            return true;
        }
        // The patient edits pick whatever the Shift state, the others only without it.
        for (const TRangeRow &range : std::as_const(m_ranges)) {
            if (key->key() != Qt::Key_F5 || (watched != range.From && watched != range.To))
                continue;
            // The key belongs to this row but is not ours with Shift held, so the search stops and
            // the key goes on as usual.
            if (range.Kind != TRangePick::Patient && (key->modifiers() & Qt::ShiftModifier))
                break;
            PickRange(static_cast<QLineEdit *>(watched));
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// A "From" pick fills both edits of the range and moves to "To"; a "To" pick fills "To"
// and moves to the next range's "From".
void TPrintInsuranceForm::PickRange(QLineEdit *edit)
{
    int index = 0;
    while (index < m_ranges.size() && m_ranges[index].From != edit && m_ranges[index].To != edit)
        ++index;
    // An edit in no range has nothing to pick from, and the tables read below exist only with
    // FileForm.
    if (index >= m_ranges.size() || !FileForm)
        return;
    const TRangeRow &range = m_ranges[index];
    edit->setFocus();
    QString code;
    // The three lookup kinds differ only in the type passed in. A cancelled list leaves code
    // empty.
    const auto fromList = [&](const QString &type) {
        auto list = FreshLocalisedWindow<TLookupList>();
        list->LookupType = type;
        list->SearchText = edit->text();
        if (list->ShowModal() == PickAccepted && list->ListTable())
            code = list->ListTable()->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    };
    switch (range.Kind) {
    case TRangePick::Guarantor:
    case TRangePick::Insurance: {
        auto list = FreshLocalisedWindow<TContactList>();
        // The address list's guarantor and insurance-company views.
        const int view = range.Kind == TRangePick::Guarantor ? 1 : 4;
        if (list->PickContact(edit->text(), view, TContactList::HideEditButtons) == PickAccepted)
            code = FileForm->Contact->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        list.Reset();
        break;
    }
    // Patients and providers come from registered lists; after an accepted pick the code is read
    // from the table's current record.
    case TRangePick::Patient:
        if (PickFromRegisteredList(70, edit) == PickAccepted)
            code = FileForm->Patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        break;
    case TRangePick::Provider:
        if (PickFromRegisteredList(5, edit) == PickAccepted)
            code = FileForm->Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
        break;
    case TRangePick::PatientType1:
        fromList(QStringLiteral("1"));
        break;
    case TRangePick::PatientType2:
        fromList(QStringLiteral("2"));
        break;
    case TRangePick::InsuranceType:
        fromList(QStringLiteral("18"));
        break;
    case TRangePick::None:
        break;
    }
    // A cancelled pick, or a record without a code, leaves both edits and the focus alone.
    if (code.isEmpty())
        return;
    // After a From pick the range covers just that one code, until To is changed. In the last
    // range a To pick has no next row, so the focus stays where it is.
    if (edit == range.From) {
        range.From->setText(code);
        range.To->setText(code);
        range.To->setFocus();
    } else {
        range.To->setText(code);
        if (index + 1 < m_ranges.size())
            m_ranges[index + 1].From->setFocus();
    }
}

// Saves the employee's choice, gives up the registry entry, hides the window and schedules its
// deletion.
void TPrintInsuranceForm::closeEvent(QCloseEvent *event)
{
    // A further close event while the window is already going is accepted at once, so the steps
    // below run a single time.
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    // The next opening creates a new window, with a new batch number.
    RegisteredFormCreated[RegistryNumber - 1] = false;
    TEmployeeOptionSet employee;
    // The option is written only if it differs from the stored one. An error in loading or saving
    // it is dropped, because it must not keep the window from closing.
    try {
        if (!CurrentEmployee.isEmpty() && employee.Load(CurrentEmployee)
            && employee.GetFlag(DirectModuleOption) != RadioButtonDirectModule->isChecked()) {
            employee.SetFlag(DirectModuleOption, RadioButtonDirectModule->isChecked());
            employee.Save();
        }
    } catch (const std::exception &) {
    }
    HideMDIChild(this, event);
    // In the MDI area the frame owns the window, so deleting the frame takes both. Deletion has to
    // wait for the event loop, as this handler still runs inside the window.
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}

// Brings up the claim window set for paper or electronic claims and returns it, or null when the
// registry has no window of this type.
TPrintInsuranceForm *OpenPrintInsuranceForm(bool electronic)
{
    EnsureRegisteredForm(RegistryNumber);
    auto *window = qobject_cast<TPrintInsuranceForm *>(RegisteredForm(RegistryNumber));
    if (!window)
        return nullptr;
    // This order matters: ResetControls wipes the edits and ticks that FormSetup then fills from
    // the stored defaults.
    window->ResetControls();
    window->FormSetup();
    if (electronic) {
        // The index alone would not switch the mode, as the combo box reports only the user's own
        // choice.
        window->ComboBoxType->setCurrentIndex(1);
        window->SetElectronicMode();
    } else {
        window->SetPaperMode();
    }
    ShowMDIChild(window);
    return window;
}

// Makes the window without a parent and does not show it or fill in its defaults.
TPrintInsuranceForm *CreatePrintInsuranceForm()
{
    TPrintInsuranceForm *window = nullptr;
    CreateLocalisedForm(window);
    return window;
}
