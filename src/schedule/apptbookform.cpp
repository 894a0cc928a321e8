/*
 * Searches for free appointment times while its dialog stays usable. RunSearch opens the dialog
 * modally and starts a timer; its ticks run SearchSome, which searches a few days and hands new
 * slots to ListNew, until StopSearch ends the ticking. Booking, cancelling or skipping past the
 * end closes the dialog through Answer, and RunSearch then books, cancels or just ends the search.
 * Rows of the list and entries of the search's Offers share their index, so the two have to grow
 * in step. A skip that finds no later slot yet is remembered in m_waitFor and settled by ListNew
 * or StopSearch.
 */
#include "schedule/apptbookform.h"

#include "data/engine/errors.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "schedule/freeapptsearch.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TApptBookForm *ApptBookForm = nullptr;

TApptBookForm::TApptBookForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ApptBookForm"));
    setWindowTitle(QStringLiteral("Open Time Found"));
    LabelDate = Named<QLabel>(this, "LabelDate");
    LabelTime = Named<QLabel>(this, "LabelTime");
    ListOffers = Named<QListWidget>(this, "ListOffers");
    ProgressSearch = Named<QProgressBar>(this, "ProgressSearch");
    BitBtnBook = NamedButton(this, "BitBtnBook", QStringLiteral("&Book Appointment"));
    BitBtnNextTime = NamedButton(this, "BitBtnNextTime", QStringLiteral("Skip to Next &Time"));
    BitBtnNextDay = NamedButton(this, "BitBtnNextDay", QStringLiteral("Skip to Next &Day"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel Search"));
    BitBtnStop = NamedButton(this, "BitBtnStop", QStringLiteral("&Stop"));
    BitBtnBook->setDefault(true);
    m_step = new QTimer(this);
    // An interval of 0 fires when the event loop has nothing else waiting, so clicks and repaints
    // get in between the search steps.
    m_step->setInterval(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelDate);
    layout->addWidget(LabelTime);
    layout->addWidget(ListOffers);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(ProgressSearch);
    progressRow->addWidget(BitBtnStop);
    layout->addLayout(progressRow);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnBook, BitBtnNextTime, BitBtnNextDay, BitBtnCancel})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(BitBtnBook, &QPushButton::clicked, this, [this] {
        if (CurrentOffer() >= 0)
            Answer(TFreeApptSearch::ChoiceBook);
    });
    connect(ListOffers, &QListWidget::itemActivated, this, [this] {
        if (CurrentOffer() >= 0)
            Answer(TFreeApptSearch::ChoiceBook);
    });
    connect(BitBtnNextTime, &QPushButton::clicked, this,
            [this] { Skip(TFreeApptSearch::ChoiceNextTime); });
    connect(BitBtnNextDay, &QPushButton::clicked, this,
            [this] { Skip(TFreeApptSearch::ChoiceNextDay); });
    connect(BitBtnCancel, &QPushButton::clicked, this,
            [this] { Answer(TFreeApptSearch::ChoiceCancel); });
    connect(BitBtnStop, &QPushButton::clicked, this, [this] { StopSearch(false); });
    connect(ListOffers, &QListWidget::currentRowChanged, this, [this] { ShowCurrent(); });
    connect(m_step, &QTimer::timeout, this, [this] { SearchSome(); });
}

TApptBookForm::~TApptBookForm()
{
    // Another form may stand in the global pointer by now, and that one must stay.
    if (ApptBookForm == this)
        ApptBookForm = nullptr;
}

void TApptBookForm::Answer(int choice)
{
    Choice = choice;
    done(choice);
}

// Esc and the window's close button both arrive here; the base version would close the dialog
// without setting Choice.
void TApptBookForm::reject()
{
    // Closing the window cancels.
    Answer(TFreeApptSearch::ChoiceCancel);
}

int TApptBookForm::CurrentOffer() const
{
    if (!m_search)
        return -1;
    const int row = ListOffers->currentRow();
    return row >= 0 && row < int(m_search->Offers.size()) ? row : -1;
}

int TApptBookForm::RunSearch(TFreeApptSearch &search)
{
    m_search = &search;
    m_waitFor = 0;
    m_failed = false;
    Choice = TFreeApptSearch::ChoiceCancel;
    ListOffers->clear();
    LabelDate->clear();
    LabelTime->clear();
    search.Begin();
    // A range of 0 to 0 would turn the bar into a busy indicator, hence at least 1.
    ProgressSearch->setRange(0, std::max(1, search.DaysInRange()));
    ProgressSearch->setValue(0);
    m_searching = true;
    UpdateButtons();
    m_step->start();
    try {
        Choice = ExecModalDialog(*this);
        // The answer may come while the search still runs. The timer stops first, so that an event
        // loop opened during the booking cannot start another step.
        m_step->stop();
        m_searching = false;
        if (Choice == TFreeApptSearch::ChoiceBook)
            search.BookOffer(ListOffers->currentRow());
        else if (Choice == TFreeApptSearch::ChoiceCancel)
            search.Cancel();
    } catch (...) {
        m_step->stop();
        m_searching = false;
        m_search = nullptr;
        search.Abort();
        throw;
    }
    if (m_failed)
        search.Abort();
    else
        search.End();
    m_search = nullptr;
    return Choice;
}

void TApptBookForm::SearchSome()
{
    if (!m_searching || !m_search)
        return;
    // A step searches days for a few hundredths of a second, so the window answers at
    // once; the first slot found is shown without waiting for the rest of its step.
    static constexpr qint64 StepMs = 30;
    QElapsedTimer clock;
    clock.start();
    const size_t before = m_search->Offers.size();
    bool more = true;
    try {
        // At least one day is searched, however long it takes. With days of 12 ms the clock shows
        // 12, 24 and 36, so a step covers three.
        do
            more = m_search->SearchDay();
        while (more && clock.elapsed() < StepMs && !(before == 0 && !m_search->Offers.empty()));
    } catch (const std::exception &error) {
        // The book is put back where the search started; the slots found stay bookable.
        m_failed = true;
        ListNew(before);
        // The timer has to stop before the message opens, as the message's event loop would
        // otherwise run the next step.
        StopSearch(false);
        const auto *database = dynamic_cast<const EDatabaseError *>(&error);
        TranslatedMessageDlg(database ? database->Message() : QString::fromUtf8(error.what()),
                             mtError, mbOK);
        return;
    }
    ProgressSearch->setValue(m_search->DaysDone());
    // Listed before StopSearch, so that a waiting skip can land on these slots instead of being
    // taken for one past the end.
    ListNew(before);
    if (!more)
        StopSearch(true);
}

// finished tells a search that ran out of days from one that was stopped or failed; the latter
// leaves the dialog open with the slots found.
void TApptBookForm::StopSearch(bool finished)
{
    m_step->stop();
    m_searching = false;
    if (m_search && m_search->Offers.empty()) {
        if (finished) {
            // Run to its end without a slot, the search ends: Book One says so, the main
            // search silently; the day book stays on the last day read.
            if (m_search->BookOne) {
                m_search->NothingFound = true;
                TranslatedMessageDlg(QString::fromLatin1(NoFreeApptText), mtInformation, mbOK);
            }
            Answer(TFreeApptSearch::ChoiceNextDay);
            return;
        }
        LabelDate->clear();
        LabelTime->setText(TranslateText(QString::fromLatin1(NoFreeApptText)));
    }
    UpdateButtons();
    // A skip past the last slot, and the search found no more: it has ended there, as it
    // does when the last slot is skipped after the search.
    const int waited = m_waitFor;
    // When the search was stopped early, a pending skip is dropped here and the current slot
    // stays.
    m_waitFor = 0;
    if (finished && waited != 0)
        Answer(waited);
}

void TApptBookForm::ListNew(size_t from)
{
    if (!m_search)
        return;
    const std::vector<TFreeOffer> &offers = m_search->Offers;
    for (size_t i = from; i < offers.size(); ++i)
        ListOffers->addItem(TFreeApptSearch::DateText(offers[i].Day) + QStringLiteral("   ")
                            + m_search->OfferTimeText(offers[i]));
    int land = -1;
    if (m_waitFor != 0) {
        // Skip has already looked through the older slots, so just the new ones are tried. Waiting
        // for a day after 10, new slots on days 10, 10 and 12 land on the third.
        for (size_t i = from; i < offers.size() && land < 0; ++i)
            if (m_waitFor == TFreeApptSearch::ChoiceNextTime || offers[i].Day > m_waitAfterDay)
                land = int(i);
        if (land >= 0)
            m_waitFor = 0;
    } else if (ListOffers->currentRow() < 0 && !offers.empty()) {
        // The first slot found becomes current by itself, which fills the labels through
        // ShowCurrent.
        land = 0;
    }
    if (land >= 0)
        ListOffers->setCurrentRow(land);
    UpdateButtons();
}

void TApptBookForm::Skip(int choice)
{
    if (!m_search)
        return;
    const std::vector<TFreeOffer> &offers = m_search->Offers;
    const int current = CurrentOffer();
    // Without a current slot, day 0 lets a slot on any positive day count as later.
    const int day = current >= 0 ? offers[size_t(current)].Day : 0;
    for (int i = current + 1; i < int(offers.size()); ++i) {
        if (choice == TFreeApptSearch::ChoiceNextTime || offers[size_t(i)].Day > day) {
            ListOffers->setCurrentRow(i);
            return;
        }
    }
    if (!m_searching) {
        // Past the last slot of a search that has ended: the search is over.
        Answer(choice);
        return;
    }
    // The current slot stays and can still be booked until ListNew finds a match; another skip
    // that has to wait replaces this one.
    m_waitFor = choice;
    m_waitAfterDay = day;
}

void TApptBookForm::ShowCurrent()
{
    const int current = CurrentOffer();
    if (current < 0)
        return;
    const TFreeOffer &offer = m_search->Offers[size_t(current)];
    LabelTime->setText(m_search->OfferTimeText(offer));
    LabelDate->setText(TFreeApptSearch::DateText(offer.Day));
    UpdateButtons();
}

// The skip buttons are left enabled, since Skip handles a running and an ended search alike.
void TApptBookForm::UpdateButtons()
{
    BitBtnBook->setEnabled(CurrentOffer() >= 0);
    BitBtnStop->setEnabled(m_searching);
}

