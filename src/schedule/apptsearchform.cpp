/*
 * Runs the appointment search from two dialogs: one takes the text and the date range, the other
 * shows a hit and returns the user's choice as its dialog result. The OK handler lends the
 * schedule window's day book to a TApptSearch, whose callbacks keep a progress box alive between
 * days and swap it for the hit window. Afterwards the schedule window reads its day again, since
 * the search has moved the book and read with day locking off.
 */
#include "schedule/apptsearchform.h"

#include "data/engine/errors.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/reportprocessform.h"
#include "schedule/apptsearch.h"
#include "schedule/scheduleform.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TApptSearchForm *ApptSearchForm = nullptr;
TApptSearchPauseForm *ApptSearchPauseForm = nullptr;

namespace {

bool DateBlank(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    // BlankDate is trimmed too, because the text it is compared with has already lost its outer
    // spaces.
    return text.isEmpty() || text == BlankDate.trimmed();
}

// The "Reports" progress box of the search.
std::unique_ptr<TReportProcessForm> ShowProgress(QWidget *parent)
{
    auto progress = std::make_unique<TReportProcessForm>(parent);
    progress->setWindowTitle(TranslateText(QStringLiteral("Appointment Search")));
    if (auto *label = progress->findChild<QLabel *>(QStringLiteral("Label1")))
        label->setText(TranslateText(QStringLiteral("Searching"))
                       + TranslateText(QStringLiteral("...")) + TranslateText(QStringLiteral("Please Wait")));
    progress->show();
    return progress;
}

} // namespace

// ---------------------------------------------------------------------------
// Appointment Found

TApptSearchPauseForm::TApptSearchPauseForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ApptSearchPauseForm"));
    setWindowTitle(QStringLiteral("Appointment Found"));
    Label1 = Named<QLabel>(this, "Label1");
    BitBtnContinue = NamedButton(this, "BitBtnContinue", QStringLiteral("Continue &Search"));
    BitBtnGoTo = NamedButton(this, "BitBtnGoTo", QStringLiteral("&Go to Appointment"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel Search"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnContinue, BitBtnGoTo, BitBtnCancel})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(BitBtnContinue, &QPushButton::clicked, this,
            [this] { Answer(TApptSearch::ChoiceContinue); });
    connect(BitBtnGoTo, &QPushButton::clicked, this, [this] { Answer(TApptSearch::ChoiceGoTo); });
    connect(BitBtnCancel, &QPushButton::clicked, this,
            [this] { Answer(TApptSearch::ChoiceCancel); });
}

TApptSearchPauseForm::~TApptSearchPauseForm()
{
    // The global is cleared only if it still points at this window, so destroying a second
    // instance leaves the registered one reachable.
    if (ApptSearchPauseForm == this)
        ApptSearchPauseForm = nullptr;
}

void TApptSearchPauseForm::Answer(int choice)
{
    Choice = choice;
    // The choice doubles as the dialog's result code. QDialog's own Rejected is 0, the same number
    // as ChoiceContinue, so Escape ends the dialog with the same result as Continue Search.
    done(choice);
}

int TApptSearchPauseForm::ShowModal()
{
    Choice = TApptSearch::ChoiceContinue;
    Choice = ExecModalDialog(*this);
    return Choice;
}

// ---------------------------------------------------------------------------
// Search Appointments

TApptSearchForm::TApptSearchForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ApptSearchForm"));
    setWindowTitle(QStringLiteral("Search Appointments"));
    EditSearch = Named<QLineEdit>(this, "EditSearch");
    MaskEditFrom = Named<QLineEdit>(this, "MaskEditFrom");
    MaskEditTo = Named<QLineEdit>(this, "MaskEditTo");
    AttachDateEditKeys(MaskEditFrom);
    AttachDateEditKeys(MaskEditTo);
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    // Builds one date box with its back, forward and calendar buttons. The button handlers capture
    // edit by value, since the parameter is gone by the time they run.
    auto dateRow = [this](QLineEdit *edit, const char *prev, const char *next, const char *pick) {
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        QToolButton *back = NamedToolButton(this, prev, QStringLiteral("-"), QString());
        QToolButton *on = NamedToolButton(this, next, QStringLiteral("+"), QString());
        QToolButton *calendar = NamedToolButton(this, pick, QStringLiteral("..."),
                                                QStringLiteral("Select date [F5]"));
        connect(back, &QToolButton::clicked, this, [edit] { DateEditPrevDay(edit); });
        connect(on, &QToolButton::clicked, this, [edit] { DateEditNextDay(edit); });
        connect(calendar, &QToolButton::clicked, this, [edit] {
            QString text = edit->text();
            // PickDate works on the text by reference; the box then takes whatever the text holds
            // afterwards.
            PickDate(text);
            edit->setText(text);
        });
        row->addWidget(back);
        row->addWidget(on);
        row->addWidget(calendar);
        return row;
    };
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Search for"), EditSearch);
    form->addRow(QStringLiteral("From"), dateRow(MaskEditFrom, "SpinButtonFromPrev",
                                                  "SpinButtonFromNext", "SpeedButtonFrom"));
    form->addRow(QStringLiteral("To"), dateRow(MaskEditTo, "SpinButtonToPrev", "SpinButtonToNext",
                                                "SpeedButtonTo"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        // Database and conversion errors are turned into messages here, because Qt does not
        // support exceptions that leave a slot. The dialog stays open after one, so the user can
        // correct the entry and try again.
        try {
            BitBtnOKClick();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectHelpButton(BitBtnHelp);

    AskFound = [](const QString &hitText) {
        EnsureRegisteredForm(21);
        // Without a hit window nobody can answer, so the search is cancelled rather than run on
        // past the hit.
        if (!ApptSearchPauseForm)
            return int(TApptSearch::ChoiceCancel);
        ApptSearchPauseForm->Label1->setText(hitText);
        return ApptSearchPauseForm->ShowModal();
    };
}

TApptSearchForm::~TApptSearchForm()
{
    if (ApptSearchForm == this)
        ApptSearchForm = nullptr;
}

void TApptSearchForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TApptSearchForm::FormShow()
{
    EditSearch->clear();
    EditSearch->setFocus();
    MaskEditFrom->setText(DateToShortText(Today()));
    // Both ends are searched, so the default range covers 91 days: from 03/05/2008 it runs to
    // 06/03/2008.
    MaskEditTo->setText(DateToShortText(Today().addDays(90)));
}

void TApptSearchForm::BitBtnOKClick()
{
    TApptSearch *running = nullptr;
    // Zero marks a blank box and is tested below, before the schedule window or its book is
    // touched.
    const int from = DateBlank(MaskEditFrom) ? 0 : DateToYMD(ShortTextToDate(MaskEditFrom->text()));
    const int to = DateBlank(MaskEditTo) ? 0 : DateToYMD(ShortTextToDate(MaskEditTo->text()));
    if (from == 0 || to == 0) {
        // With both boxes blank the focus goes to From. The dialog stays open.
        TranslatedMessageDlg(QString::fromLatin1(InvalidDateText), mtError, mbOK);
        (from == 0 ? MaskEditFrom : MaskEditTo)->setFocus();
        return;
    }
    EnsureRegisteredForm(4);
    if (!ScheduleForm)
        return;
    TDayBook &book = ScheduleForm->Book;
    book.Open();
    TApptSearch search(book);
    running = &search;
    search.SearchText = EditSearch->text();
    search.DateFrom = from;
    search.DateTo = to;
    std::unique_ptr<TReportProcessForm> progress = ShowProgress(this);
    // Handling pending events lets a click on the progress box's cancel button arrive between two
    // days. The pointer is captured by reference because the hit callback below replaces the box
    // during the run.
    search.KeepGoing = [&progress] {
        QCoreApplication::processEvents();
        return !(progress && progress->Cancelled);
    };
    // The progress box makes way for each hit and comes back after it.
    search.AskFound = [this, &progress](const QString &hit) {
        progress.reset();
        const int choice = AskFound ? AskFound(hit) : int(TApptSearch::ChoiceCancel);
        // The box comes back even when the answer ends the search; the reset after Run then
        // removes it.
        progress = ShowProgress(this);
        return choice;
    };
    // Called once the text, the dates and both callbacks are set, so the hook can read or replace
    // any of them.
    if (PrepareSearch)
        PrepareSearch(*running);
    // Held false while the search reads day after day, and set to true again on both ways out
    // before the schedule window's own read.
    ScheduleForm->RepaintAfterRead = false;
    TApptSearch::TOutcome outcome;
    try {
        outcome = search.Run();
    } catch (...) {
        // The day is read again, so its lock is taken back and the grid shows it.
        progress.reset();
        ScheduleForm->RepaintAfterRead = true;
        ScheduleForm->ReadAppts();
        throw;
    }
    // Closed before any message below, so that the box does not stay up beside it.
    progress.reset();
    ScheduleForm->RepaintAfterRead = true;
    ScheduleForm->DrawMonth();
    // Run has put DayLockMode back by now, so this read works in the book's normal mode on the day
    // the search ended on, or on today after a cancel.
    ScheduleForm->ReadAppts();
    if (outcome == TApptSearch::TOutcome::GoneTo) {
        ScheduleForm->SetCurrentSlot(search.FoundSlot);
        // The hit's row on top of the grid.
        QTableWidget *grid = ScheduleForm->DrawGrid1;
        // Slots count from 1 and grid rows from 0, so slot 5 is row 4.
        grid->scrollTo(grid->model()->index(search.FoundSlot - 1, 1),
                       QAbstractItemView::PositionAtTop);
    } else if (outcome == TApptSearch::TOutcome::NotFound) {
        TranslatedMessageDlg(QString::fromLatin1(ApptNotFoundText), mtInformation, mbOK);
    }
    // The dialog closes after every outcome of the search, also when it was cancelled or stopped;
    // those two show no message.
    accept();
}
