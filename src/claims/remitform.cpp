/*
 * Runs the window that posts an insurer's remittance file to the practice's accounts.
 * OpenRemitForm builds the form, fills its boxes through FormSetup and shows it; OK then starts
 * Run, which checks the codes, the date and the file in that order before handing the text to
 * PostFile. PostFile sends text beginning with ISA through Post835 and other text through a parse
 * and then a post, both on one TRemitPosting that gathers the refusal, errors and log. Results
 * come back as a message box, the log window or an error list laid over the form. The code boxes
 * share PracticeData().Code, whose current record carries a picked code back to the form.
 */
#include "claims/remitform.h"

#include "billing/tablefields.h"
#include "claims/logform.h"
#include "claims/remitdefaults.h"
#include "claims/remitposting.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/codelist.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/systemroutines.h"
#include "framework/textroutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using billing::Field;
using billing::Text;

namespace {

// The leading > turns typed letters to capitals, each c takes one optional character, the 0 keeps
// mask literals out of the text, and the last part makes the blank a space. Because unused
// positions are spaces, the code is trimmed wherever it is read from a box.
const char *const CodeMask = ">ccccccccccccccc;0; ";

QToolButton *ToolButton(const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("..."));
    return button;
}

TMaskEdit *CodeEdit(const char *name, QWidget *parent)
{
    auto *edit = new TMaskEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetEditMask(QLatin1String(CodeMask));
    return edit;
}

QCheckBox *CheckBox(const char *name, const char *caption, bool checked, QWidget *parent)
{
    auto *box = new QCheckBox(TranslateText(QLatin1String(caption)), parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

QPushButton *Button(const char *name, const char *caption, QWidget *parent)
{
    auto *button = new QPushButton(TranslateText(QLatin1String(caption)), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The hourglass for as long as it lives.
class TWaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair
    // to a scope gives the cursor back on an early return or an exception as well.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Builds the widgets and wires their signals, but reads no billing data: the starting date and
// codes come from FormSetup, which has to run afterwards. Widgets are made with the form as
// parent, so they are deleted with it.
TRemitForm::TRemitForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("RemitForm"));
    setWindowTitle(TranslateText(QStringLiteral("Post Online Remittance")));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    const auto label = [&](const char *caption, int row) {
        grid->addWidget(new QLabel(TranslateText(QLatin1String(caption)), this), row, 0);
    };

    label("File Name", 0);
    EditFile = new QLineEdit(this);
    EditFile->setObjectName(QStringLiteral("EditFile"));
    grid->addWidget(EditFile, 0, 1, 1, 3);
    SpeedButtonFile = ToolButton("SpeedButtonFile", this);
    grid->addWidget(SpeedButtonFile, 0, 4);

    label("Payment Code", 1);
    MaskEditCode = CodeEdit("MaskEditCode", this);
    grid->addWidget(MaskEditCode, 1, 1);
    SpeedButtonCode = ToolButton("SpeedButtonCode", this);
    SpeedButtonCode->setToolTip(TranslateText(QStringLiteral("List all payment codes [F5]")));
    grid->addWidget(SpeedButtonCode, 1, 2);

    label("Adjustment Code", 2);
    MaskEditWO = CodeEdit("MaskEditWO", this);
    grid->addWidget(MaskEditWO, 2, 1);
    SpeedButtonWO = ToolButton("SpeedButtonWO", this);
    grid->addWidget(SpeedButtonWO, 2, 2);

    label("Deductible Code", 3);
    MaskEditDeduct = CodeEdit("MaskEditDeduct", this);
    grid->addWidget(MaskEditDeduct, 3, 1);
    SpeedButtonDeduct = ToolButton("SpeedButtonDeduct", this);
    grid->addWidget(SpeedButtonDeduct, 3, 2);

    label("Effective Date", 4);
    MaskEditDate = new TMaskEdit(this);
    MaskEditDate->setObjectName(QStringLiteral("MaskEditDate"));
    MaskEditDate->SetEditMask(DateEditMask);
    AttachDateEditKeys(MaskEditDate);
    grid->addWidget(MaskEditDate, 4, 1);
    auto *spin = new QVBoxLayout;
    spin->setSpacing(0);
    SpinButtonDateUp = new QToolButton(this);
    SpinButtonDateUp->setObjectName(QStringLiteral("SpinButtonDateUp"));
    SpinButtonDateUp->setArrowType(Qt::UpArrow);
    SpinButtonDateDown = new QToolButton(this);
    SpinButtonDateDown->setObjectName(QStringLiteral("SpinButtonDateDown"));
    SpinButtonDateDown->setArrowType(Qt::DownArrow);
    spin->addWidget(SpinButtonDateUp);
    spin->addWidget(SpinButtonDateDown);
    grid->addLayout(spin, 4, 2);
    SpeedButtonDate = ToolButton("SpeedButtonDate", this);
    SpeedButtonDate->setToolTip(TranslateText(QStringLiteral("Select date [F5]")));
    grid->addWidget(SpeedButtonDate, 4, 3);

    label("Reference", 5);
    EditReference = new QLineEdit(this);
    EditReference->setObjectName(QStringLiteral("EditReference"));
    grid->addWidget(EditReference, 5, 1, 1, 3);

    // The two patient boxes start with one ticked and one clear, which agrees with the rule their
    // click handlers keep: they may both be clear, but ticking one clears the other.
    CheckBoxPatientNow = CheckBox("CheckBoxPatientNow", "Bill Patient Now", true, this);
    CheckBoxPatientPending = CheckBox("CheckBoxPatientPending",
                                      "Bill Patient If No Insurance Pending", false, this);
    CheckBoxSecondary = CheckBox("CheckBoxSecondary", "Bill Secondary", true, this);
    CheckBoxTertiary = CheckBox("CheckBoxTertiary", "Bill Tertiary", true, this);
    CheckBoxAdjustments = CheckBox("CheckBoxAdjustments", "Post Adjustments", true, this);
    int row = 6;
    for (QCheckBox *box : {CheckBoxPatientNow, CheckBoxPatientPending, CheckBoxSecondary,
                           CheckBoxTertiary, CheckBoxAdjustments})
        grid->addWidget(box, row++, 1, 1, 3);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    ButtonOK = Button("ButtonOK", "&OK", this);
    ButtonPrint = Button("ButtonPrint", "&Print...", this);
    // Stays hidden until ShowErrorList puts it in the place of OK, since the only thing it prints
    // is the error list in Memo1.
    ButtonPrint->hide();
    Button2 = Button("Button2", "&Cancel", this);
    ButtonHelp = Button("ButtonHelp", "&Help", this);
    ConnectHelpButton(ButtonHelp);
    for (QPushButton *button : {ButtonOK, ButtonPrint, Button2, ButtonHelp})
        buttons->addWidget(button);

    // Left out of the layout on purpose: it is hidden at first and later laid over the other
    // controls, so ShowErrorList gives it its position and size by hand.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->hide();

    AutoFill = CreateAutoFillPanel(this);
    AutoFill.LabelAutoDesc->setText(
        TranslateText(QStringLiteral("Press: [Enter] to accept, [F5] for more.")));

    connect(ButtonOK, &QPushButton::clicked, this, &TRemitForm::ButtonOKClick);
    connect(Button2, &QPushButton::clicked, this, &TRemitForm::Button2Click);
    connect(ButtonPrint, &QPushButton::clicked, this, &TRemitForm::ButtonPrintClick);
    connect(SpeedButtonFile, &QToolButton::clicked, this, &TRemitForm::SpeedButtonFileClick);
    // The second argument is where the focus goes after a pick, so picking leads the user from
    // payment to adjustment to deductible to date. The F5 branch of eventFilter repeats the same
    // pairs and must be kept in step.
    connect(SpeedButtonCode, &QToolButton::clicked, this,
            [this] { PickCode(MaskEditCode, MaskEditWO); });
    connect(SpeedButtonWO, &QToolButton::clicked, this,
            [this] { PickCode(MaskEditWO, MaskEditDeduct); });
    connect(SpeedButtonDeduct, &QToolButton::clicked, this,
            [this] { PickCode(MaskEditDeduct, MaskEditDate); });
    // The clicked signal comes from the user's click and not from setChecked, so one handler
    // clearing the other box doesn't set off the other handler in turn.
    connect(CheckBoxPatientNow, &QCheckBox::clicked, this, &TRemitForm::CheckBoxPatientNowClick);
    connect(CheckBoxPatientPending, &QCheckBox::clicked, this,
            &TRemitForm::CheckBoxPatientPendingClick);
    connect(SpinButtonDateUp, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditDate); });
    connect(SpinButtonDateDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditDate); });
    // Errors are caught inside the lambda because an exception must not escape from a slot into
    // Qt's event loop. If the date in the box can't be converted, the box keeps its text and the
    // message is shown.
    connect(SpeedButtonDate, &QToolButton::clicked, this, [this] {
        try {
            QString text = DateEditText(MaskEditDate);
            PickDate(text);
            MaskEditDate->setText(text);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    // The filter gives these three boxes their F5 and focus handling in eventFilter. The lambda
    // takes edit by value, since the loop variable is gone by the time the user types.
    for (TMaskEdit *edit : {MaskEditCode, MaskEditWO, MaskEditDeduct}) {
        edit->installEventFilter(this);
        // textEdited is sent for typing only, not for setText, so filling the boxes from FormSetup
        // or PickCode doesn't open the suggestion panel.
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
            try {
                AutoFillLookup(edit, PracticeData().Code, QString(), afRight, AutoFill);
            } catch (const EDatabaseError &error) {
                TranslatedMessageDlg(error.Message(), mtError, mbOK);
            }
            Q_UNUSED(text);
        });
    }
}

// Call once after construction and before the window is shown. If the codes can't be loaded, the
// message is shown and codes stays empty, so the window still opens with three blank code boxes
// for the user to fill.
void TRemitForm::FormSetup()
{
    MaskEditDate->setText(DateToShortText(Today()));
    TRemitDefaultCodes codes;
    try {
        codes = TRemitDefaultCodes::Load(PracticeData());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // A masked edit given an empty text keeps its cursor past the mask's blanks, where
    // nothing typed lands: an empty box is cleared instead.
    for (const auto &[edit, code] : {std::pair{MaskEditCode, codes.Payment},
                                     std::pair{MaskEditWO, codes.Adjustment},
                                     std::pair{MaskEditDeduct, codes.Deductible}}) {
        if (code.isEmpty())
            edit->clear();
        else
            edit->setText(code);
    }
}

// Sees the events of the three code boxes before they do. Losing focus settles the open suggestion
// and then lets the event go on, because the box needs it for its own focus handling.
bool TRemitForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::FocusOut)
        AutoFillAccept(edit, AutoFill.PanelAutoFill);
    if (edit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        if (edit == MaskEditCode)
            PickCode(MaskEditCode, MaskEditWO);
        else if (edit == MaskEditWO)
            PickCode(MaskEditWO, MaskEditDeduct);
        else if (edit == MaskEditDeduct)
            PickCode(MaskEditDeduct, MaskEditDate);
        // Reports F5 as handled, so the box doesn't process the key again after the list has
        // closed.
        return true;
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Lets the user choose a code from the list, starting from what the box holds, and moves on to
// next, which may be null. Without a code list, or when the list closes with another result than
// 13, the box and the focus stay as they were.
void TRemitForm::PickCode(QLineEdit *edit, QWidget *next)
{
    EnsureRegisteredForm(14);
    if (!CodeList)
        return;
    if (CodeList->PickCode(edit->text().trimmed(), TCodeList::FlagPayments) != 13)
        return;
    // The choice is read from the current record of the shared Code table, so nothing may move
    // that table between the pick and this line.
    edit->setText(Text(*PracticeData().Code, "CODE"));
    if (next)
        next->setFocus();
}

void TRemitForm::CheckBoxPatientNowClick()
{
    if (CheckBoxPatientNow->isChecked())
        CheckBoxPatientPending->setChecked(false);
}

void TRemitForm::CheckBoxPatientPendingClick()
{
    if (CheckBoxPatientPending->isChecked())
        CheckBoxPatientNow->setChecked(false);
}

void TRemitForm::SpeedButtonFileClick()
{
    TFileDialog dialog(this);
    dialog.setDefaultSuffix(QStringLiteral("rmt"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The list is tested for being empty because constFirst on an empty list is undefined. A
    // cancelled dialog leaves the file name already entered.
    if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        EditFile->setText(dialog.selectedFiles().constFirst());
}

void TRemitForm::Button2Click()
{
    close();
}

void TRemitForm::ButtonPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    // Splits at the same line break ShowErrorList joined the errors with, so each error is printed
    // as its own line again.
    PrintStrings(Memo1->toPlainText().split(u'\n'), &printer);
}

void TRemitForm::closeEvent(QCloseEvent *event)
{
    // Made for one use: released with its frame once closed.
    HideMDIChild(this, event);
    // The frame owns the form inside it, so deleting the frame deletes both; a form without a
    // frame deletes itself. deleteLater waits for the event loop, which lets this close event
    // finish on a living object.
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}

// Covers the entry boxes with the errors and swaps OK for Print. Nothing here brings OK back, so
// the corrected file is run from a newly opened window.
void TRemitForm::ShowErrorList(const QStringList &errors)
{
    Memo1->setPlainText(errors.join(u'\n'));
    // Leaves a margin of 8 on each side and above the buttons: with a width of 500 and OK at y
    // 320, the memo is 484 wide and 304 high and ends at 312. qMax keeps the height from going
    // negative in a very low window.
    Memo1->setGeometry(8, 8, width() - 16, qMax(0, ButtonOK->y() - 16));
    Memo1->show();
    Memo1->raise();
    ButtonPrint->setGeometry(ButtonOK->geometry());
    ButtonOK->hide();
    ButtonPrint->show();
}

// The outermost catch for a run, since no exception may pass from a slot into Qt. EAbort ends the
// run without a message.
void TRemitForm::ButtonOKClick()
{
    try {
        Run();
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EAbort &) {
    }
}

// Gathers the options and stops at the first thing wrong, with a message and, for a code or date,
// the focus on the box to correct. Posting starts only in PostFile, so each return here leaves the
// accounts untouched.
void TRemitForm::Run()
{
    TRemitOptions options;
    options.Reference = EditReference->text().trimmed();
    options.PaymentCode = MaskEditCode->text().trimmed();
    options.AdjustmentCode = MaskEditWO->text().trimmed();
    options.DeductibleCode = MaskEditDeduct->text().trimmed();
    options.BillPatientNow = CheckBoxPatientNow->isChecked();
    options.BillSecondary = CheckBoxSecondary->isChecked();
    options.BillTertiary = CheckBoxTertiary->isChecked();
    options.PostAdjustments = CheckBoxAdjustments->isChecked();
    // The codes say what the payer's money becomes: a code of another kind would book the
    // insurer's check as the patient's payment, with no word.
    if (const auto refused = RefuseRemitCodes(
            PracticeData(), {options.PaymentCode, options.AdjustmentCode, options.DeductibleCode},
            options.PostAdjustments)) {
        TranslatedMessageDlg(TranslateText(refused->FirstLine) + u'\n' + refused->Detail, mtError,
                             mbOK);
        (refused->Box == TRemitLine::Payment      ? MaskEditCode
         : refused->Box == TRemitLine::Adjustment ? MaskEditWO
                                                  : MaskEditDeduct)
            ->setFocus();
        return;
    }
    // Checked before anything is written: every line of the run is dated with it.
    const QString dateText = DateEditText(MaskEditDate);
    if (!IsValidDateText(dateText)) {
        TranslatedMessageDlg(QStringLiteral("Invalid date entered."), mtError, mbOK);
        MaskEditDate->setFocus();
        return;
    }
    // Converted only after IsValidDateText has accepted the same text, so the order of these two
    // steps matters.
    options.EffectiveDate = ShortTextToDate(dateText);
    Memo1->clear();

    const QString path = EditFile->text().trimmed();
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists() || !file.isFile()) {
        TranslatedMessageDlg(QStringLiteral("Remittance file not found: ") + path, mtError, mbOK);
        return;
    }
    const QString unreadable = QStringLiteral("Undable to read data from file: ") + path;
    QString text;
    try {
        QByteArray bytes = ReadFileToString(path);
        // An editor that saved the file as UTF-8 may put a byte-order mark before the ISA.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        // Latin-1 turns each byte into one character and can't fail, so positions in the text
        // match positions in the file. This is also why the byte-order mark is cut off first: it
        // would become three characters ahead of the ISA, and PostFile would not recognise an 835.
        text = QString::fromLatin1(bytes);
    } catch (const EFileReadError &) {
        TranslatedMessageDlg(unreadable, mtError, mbOK);
        return;
    }
    // Drops a leading tag up to its first >, so <x>ISA*00 becomes ISA*00. With no > in the text
    // indexOf gives -1, the cut starts at 0 and the whole text is kept.
    if (text.startsWith(u'<'))
        text = text.mid(text.indexOf(u'>') + 1);
    const QStringList records = CommaList(text);
    if (records.isEmpty()) {
        TranslatedMessageDlg(unreadable, mtError, mbOK);
        return;
    }
    PostFile(path, text, records, options);
}

// Chooses the format by the first record, which must exist: Run has already turned away an empty
// list. The posting object lives for this one file, so its refusal, log and held claims belong to
// this run alone.
void TRemitForm::PostFile(const QString &path, const QString &text, const QStringList &records,
                          const TRemitOptions &options)
{
    const QString unreadable = QStringLiteral("Undable to read data from file: ") + path;
    TRemitPosting posting(options);
    TRemitPosting::TResult result;
    if (records.constFirst().left(3) == u"ISA") {
        {
            // The inner block ends the hourglass before the switch, so the message boxes below
            // open with the normal cursor.
            TWaitCursor wait;
            // Post835 gets the text from the first ISA onward, so anything standing before the
            // envelope is left behind.
            result = posting.Post835(text.mid(text.indexOf(QStringLiteral("ISA"))));
        }
        switch (result) {
        case TRemitPosting::TResult::Unreadable:
            TranslatedMessageDlg(posting.Refusal().isEmpty() ? unreadable : posting.Refusal(),
                                 mtError, mbOK);
            return;
        // The message shows the transaction set that was found: a file with ST*837 is reported as
        // "is not an 835 remittance file (ST*837)."
        case TRemitPosting::TResult::NotRemittance:
            TranslatedMessageDlg(
                path + TranslateText(QStringLiteral(" is not an 835 remittance file"))
                    + (posting.TransactionSetCode().isEmpty()
                           ? TranslateText(QStringLiteral(" (no ST segment)."))
                           : QStringLiteral(" (ST*%1).").arg(posting.TransactionSetCode())),
                mtError, mbOK);
            return;
        case TRemitPosting::TResult::NoDeductibleCode:
            TranslatedMessageDlg(posting.Refusal(), mtError, mbOK);
            MaskEditDeduct->setFocus();
            return;
        case TRemitPosting::TResult::Unbalanced:
        case TRemitPosting::TResult::Refused:
            // The claims before the refused one are posted: the log says which.
            if (!posting.Refusal().isEmpty())
                TranslatedMessageDlg(posting.Refusal(), mtError, mbOK);
            // The log opens only when it has something to tell: lines posted, claims held or
            // claims paid twice. The return that follows skips the renaming, so the file keeps its
            // name and can be run again.
            if (!posting.PostingsText().isEmpty() || !posting.Held().isEmpty()
                || !posting.PaidTwice().isEmpty())
                ShowLog(posting.LogText());
            return;
        // The remaining results carry on to the renaming below, which tests for itself whether the
        // file is finished.
        default:
            if (!posting.LogText().isEmpty())
                ShowLog(posting.LogText());
            break;
        }
    } else {
        bool error = false;
        QStringList checked;
        {
            TWaitCursor wait;
            // Text remittances take two passes: all records are parsed first, and one error
            // anywhere ends in the error list before PostTextRemittance is called. Nothing from a
            // file with a bad record is therefore posted by this path.
            checked = posting.ParseTextRemittance(records, error);
        }
        if (error) {
            ShowErrorList(posting.Errors());
            return;
        }
        TWaitCursor wait;
        result = posting.PostTextRemittance(checked);
    }
    // Reached with Refused only by a text remittance, as the 835 switch has already returned for
    // that result.
    if (result == TRemitPosting::TResult::Refused) {
        if (!posting.Refusal().isEmpty())
            TranslatedMessageDlg(posting.Refusal(), mtError, mbOK);
        return;
    }
    // The name says the whole file is on file: not while a claim of it is held, and only
    // once (a posted file run again keeps its name).
    const QString posted = QStringLiteral(".RMT");
    // A finished day.txt becomes day.txt.RMT, and day.txt.RMT run again stays as it is. The
    // comparison heeds case, so day.rmt becomes day.rmt.RMT.
    if ((result == TRemitPosting::TResult::Posted
         || result == TRemitPosting::TResult::AlreadyPosted)
        && posting.Held().isEmpty() && !path.endsWith(posted))
        QFile::rename(path, path + posted);
}

void TRemitForm::ShowLog(const QString &text)
{
    // One log at a time: an earlier run's window left open would read as this run's.
    if (LogForm)
        LogForm->close();
    TLogForm *log = nullptr;
    CreateLocalisedForm(log);
    LogForm = log;
    ShowLogText(log, text, false);
}

// Brings the open window to the front or makes a new one. The QPointer turns null by itself when
// the form is deleted, so it can be kept between calls.
void OpenRemitForm()
{
    // One remittance window: a second beside the first could post the same file twice.
    static QPointer<TRemitForm> current;
    const QWidget *frame = current ? MdiSubWindowOf(current) : nullptr;
    // A closed window lives on, hidden, until its deleteLater is carried out. Testing for hidden
    // as well as null keeps such a window from being shown again just before it disappears; the
    // frame is asked first because it is what gets hidden in the main window.
    if (current && !(frame ? frame : current.data())->isHidden()) {
        ShowMDIChild(current);
        return;
    }
    TRemitForm *form = nullptr;
    CreateLocalisedForm(form);
    current = form;
    // Filled before it is shown, so the user doesn't see empty boxes, and a database error is
    // reported ahead of the window.
    form->FormSetup();
    ShowMDIChild(form);
}
