/*
 * Builds three small dialogs that work beside the day book: one moves it to another day, one
 * triggers its paste, and one asks for a date range and paper size before printing. They reach the
 * book through the global ScheduleForm and test it for null before use. Each show event runs
 * FormShow, which sets the starting values or the position again, so earlier entries in the date
 * edits do not survive a new showing. The print dialog prints nothing itself: it stores the paper
 * size and leaves CloseResult and the two dates to be read from its members.
 */
#include "schedule/apptdialogs.h"

#include "data/optionset.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "schedule/scheduleform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// These start as null and the constructors do not set them. Each destructor resets its own
// pointer, so a test for null is enough to learn whether the window still exists.
TGotoDateForm *GotoDateForm = nullptr;
TApptPasteForm *ApptPasteForm = nullptr;
TPrintPlannerPageForm *PrintPlannerPageForm = nullptr;

// ScheduleForm is looked up at each call, not when the function is set up, so the paste follows
// whichever book is registered at that moment.
std::function<void()> TApptPasteForm::DayBookPaste = [] {
    if (ScheduleForm)
        ScheduleForm->SpeedButtonPasteClick();
};

namespace {

// Counted from 1, so the code below subtracts 1 to index the string.
constexpr int PlannerPosition = 25;

// The parent owns the button and deletes it. The object name makes it reachable through findChild,
// the way the paste window finds parts of the day book.
QToolButton *Button(QWidget *parent, const char *name, const QString &text,
                    const QString &hint = {})
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

QLineEdit *DateEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    AttachDateEditKeys(edit);
    return edit;
}

} // namespace

// ---------------------------------------------------------------------------

TGotoDateForm::TGotoDateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GotoDateForm"));
    setWindowTitle(QStringLiteral("Schedule Date"));
    MaskEditDate = DateEdit(this, "MaskEditDate");
    SpeedButtonDate = Button(this, "SpeedButtonDate", QStringLiteral("..."));
    SpinButtonUp = Button(this, "SpinButtonUp", QStringLiteral("+"));
    SpinButtonDown = Button(this, "SpinButtonDown", QStringLiteral("-"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    auto *row = new QHBoxLayout;
    row->addWidget(MaskEditDate);
    row->addWidget(SpeedButtonDate);
    row->addWidget(SpinButtonUp);
    row->addWidget(SpinButtonDown);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Go to Date"), this));
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(SpeedButtonDate, &QToolButton::clicked, this, [this] { PickInto(MaskEditDate); });
    connect(SpinButtonUp, &QToolButton::clicked, this, [this] { DateEditNextDay(MaskEditDate); });
    connect(SpinButtonDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditDate); });
    // The dialog closes only when the date was accepted; after a conversion error it stays open
    // with the typed text still there to correct.
    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        if (BitBtnOKClick())
            accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Static because the print dialog uses it for its own two edits. The edit receives whatever the
// text holds after PickDate, with no check of its own.
void TGotoDateForm::PickInto(QLineEdit *edit)
{
    QString text = edit->text();
    PickDate(text);
    edit->setText(text);
}

TGotoDateForm::~TGotoDateForm()
{
    // Only the registered instance clears the pointer; destroying a second one leaves the
    // registered window reachable.
    if (GotoDateForm == this)
        GotoDateForm = nullptr;
}

TApptPasteForm::~TApptPasteForm()
{
    if (ApptPasteForm == this)
        ApptPasteForm = nullptr;
}

TPrintPlannerPageForm::~TPrintPlannerPageForm()
{
    if (PrintPlannerPageForm == this)
        PrintPlannerPageForm = nullptr;
}

void TGotoDateForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TGotoDateForm::FormShow()
{
    // Starts from today, not from the day the book is showing.
    MaskEditDate->setText(DateToShortText(Today()));
}

bool TGotoDateForm::BitBtnOKClick()
{
    QDate day;
    try {
        day = ShortTextToDate(MaskEditDate->text());
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    // CurrentDate is set first, so the month is drawn and the appointments are read with the new
    // day in place. Without a day book a valid date still answers true and the dialog closes.
    if (ScheduleForm) {
        ScheduleForm->CurrentDate = DateToYMD(day);
        ScheduleForm->DrawMonth();
        ScheduleForm->ReadAppts();
    }
    return true;
}

// ---------------------------------------------------------------------------

TApptPasteForm::TApptPasteForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ApptPasteForm"));
    setWindowTitle(QStringLiteral("Paste Appointment"));
    // Keeps the window above the day book while the user clicks in it. The flag is set before the
    // first show because Qt hides a visible window when its flags change.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral(
        "Highlight the desired date and time for\n"
        "the new appointment in the appointment\n"
        "book, then click the paste icon below.\n"
        "The appointment is pasted with the\n"
        "patient's name and code\n"
        "to the selected date and time."));
    SpeedButtonPaste = Button(this, "SpeedButtonPaste", QStringLiteral("Paste"),
                              QStringLiteral("Paste appointment"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addWidget(SpeedButtonPaste);
    connect(SpeedButtonPaste, &QToolButton::clicked, this,
            &TApptPasteForm::SpeedButtonPasteClick);
}

void TApptPasteForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TApptPasteForm::FormShow()
{
    // With no visible book there is nothing to stand beside, so the window keeps its position.
    if (!ScheduleForm || !ScheduleForm->isVisible())
        return;
    // Beside the day book's task grid, below its toolbar.
    QWidget *book = ScheduleForm;
    // Found by object name, so renaming either widget in the day book makes findChild return null.
    // The position then falls back to the book's left edge, or counts the toolbar as 0 high.
    QWidget *tasks = book->findChild<QWidget *>(QStringLiteral("DBGrid1"));
    QWidget *toolbar = book->findChild<QWidget *>(QStringLiteral("Panel1"));
    const QPoint origin = book->mapToGlobal(QPoint(0, 0));
    // The height of the title bar and borders, which the client height leaves out.
    const int frame = book->frameGeometry().height() - book->height();
    const int left = tasks ? tasks->mapToGlobal(QPoint(0, 0)).x() : origin.x();
    // With the book's client area at 100, a toolbar 40 high, a frame of 30 and the grid at 5, the
    // top is 100 + 80 + 30 + 5 + 14 = 229.
    const int top = origin.y() + 2 * (toolbar ? toolbar->height() : 0) + frame
                    + (tasks ? tasks->y() : 0) + 14;
    move(left, top);
}

void TApptPasteForm::SpeedButtonPasteClick()
{
    // The last test matters because DayBookPaste can be replaced, and calling an empty
    // std::function throws. The window stays open afterwards, so the user can paste again.
    if (ScheduleForm && ScheduleForm->isVisible() && DayBookPaste)
        DayBookPaste();
}

// ---------------------------------------------------------------------------

TPrintPlannerPageForm::TPrintPlannerPageForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintPlannerPageForm"));
    setWindowTitle(QStringLiteral("Print Appointments and Tasks"));
    MaskEditDate1 = DateEdit(this, "MaskEditDate1");
    MaskEditDate2 = DateEdit(this, "MaskEditDate2");
    SpeedButtonDate1 = Button(this, "SpeedButtonDate1", QStringLiteral("..."),
                              QStringLiteral("Select date [F5]"));
    SpeedButtonDate2 = Button(this, "SpeedButtonDate2", QStringLiteral("..."),
                              QStringLiteral("Select date [F5]"));
    ComboBoxPaper = new QComboBox(this);
    ComboBoxPaper->setObjectName(QStringLiteral("ComboBoxPaper"));
    // The order counts: FormShow and BitBtnPrintClick take index 1 as the smaller page and store
    // it as '2'.
    ComboBoxPaper->addItems({QStringLiteral("8 1/2\" x 11\""), QStringLiteral("5 1/2\" x 8 1/2\"")});
    BitBtnPrint = new QPushButton(QStringLiteral("&Print"), this);
    BitBtnPrint->setObjectName(QStringLiteral("BitBtnPrint"));
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnHelp = new QPushButton(QStringLiteral("&Help"), this);
    BitBtnHelp->setObjectName(QStringLiteral("BitBtnHelp"));
    auto *grid = new QGridLayout;
    int row = 0;
    // Builds one grid line for each date; row also picks the object names of the spin buttons, 0
    // for the first pair and 1 for the second.
    for (auto [edit, button] : {std::pair{MaskEditDate1, SpeedButtonDate1},
                                std::pair{MaskEditDate2, SpeedButtonDate2}}) {
        grid->addWidget(edit, row, 0);
        grid->addWidget(button, row, 1);
        // A plain copy for the lambdas, which outlive this pass of the loop; capturing a
        // structured binding directly is not allowed before C++20.
        QLineEdit *target = edit;
        auto *up = Button(this, row == 0 ? "SpinButton1Up" : "SpinButton2Up", QStringLiteral("+"),
                          QStringLiteral("Increase/Decrease date [Shift-Up/Shift-Down]"));
        auto *down = Button(this, row == 0 ? "SpinButton1Down" : "SpinButton2Down",
                            QStringLiteral("-"),
                            QStringLiteral("Increase/Decrease date [Shift-Up/Shift-Down]"));
        grid->addWidget(up, row, 2);
        grid->addWidget(down, row, 3);
        connect(up, &QToolButton::clicked, this, [target] { DateEditNextDay(target); });
        connect(down, &QToolButton::clicked, this, [target] { DateEditPrevDay(target); });
        ++row;
    }
    // row is 2 after the loop, so the paper choice goes under both dates and spans all four
    // columns.
    grid->addWidget(ComboBoxPaper, row, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnPrint);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(SpeedButtonDate1, &QToolButton::clicked, this, [this] {
        TGotoDateForm::PickInto(MaskEditDate1);
        MaskEditDate2->setFocus();
    });
    connect(SpeedButtonDate2, &QToolButton::clicked, this,
            [this] { TGotoDateForm::PickInto(MaskEditDate2); });
    // The dialog closes as accepted even if the paper size could not be saved, since
    // BitBtnPrintClick swallows that failure.
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] {
        BitBtnPrintClick();
        accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] {
        CloseResult = 0;
        reject();
    });
    ConnectHelpButton(BitBtnHelp);
}

void TPrintPlannerPageForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPrintPlannerPageForm::FormShow()
{
    // Reset on every show, so closing with Esc leaves 0 and not the 13 of an earlier print.
    CloseResult = 0;
    const QDate day = ScheduleForm ? DayDate(ScheduleForm->CurrentDate) : Today();
    // An invalid current day in the book falls back to today. Both edits start with the same day,
    // a range of one.
    MaskEditDate1->setText(DateToShortText(day.isValid() ? day : Today()));
    MaskEditDate2->setText(MaskEditDate1->text());
    TPracticeOptionSet options;
    options.Load();
    const QString text = options.Options();
    // The size test comes first because the stored string may be shorter than 25 characters, and
    // reading past its end is not allowed. A short string, or any character other than '2',
    // selects the larger page.
    const bool small = text.size() >= PlannerPosition && text.at(PlannerPosition - 1) == u'2';
    ComboBoxPaper->setCurrentIndex(small ? 1 : 0);
}

void TPrintPlannerPageForm::BitBtnPrintClick()
{
    // Set before the options are touched, so a failed save still counts as a print and not as a
    // cancel.
    CloseResult = 13;
    try {
        TPracticeOptionSet options;
        options.Load();
        // Padding with blanks makes sure that character 25 exists before it is written.
        // leftJustified does not shorten a longer string, so left() cuts it to Length below. The
        // options are loaded again here, and apart from padding and cutting only this one
        // character changes.
        QString text = options.Options().leftJustified(TPracticeOptionSet::Length, u' ');
        text[PlannerPosition - 1] = ComboBoxPaper->currentIndex() == 1 ? u'2' : u'1';
        options.SetOptions(text.left(TPracticeOptionSet::Length));
        options.Save();
    } catch (const std::exception &) {
        // The practice row held elsewhere: the page size stays as it was.
    }
}
