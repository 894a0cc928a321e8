/*
 * Runs the modal window that charges a card and gives the payment windows the routing number and
 * amount of the recorded sale. A "%" in the card edit starts a swipe: an application-wide filter
 * feeds key presses to m_swipe until a pause or a change of focus ends it, and txtCardExit then
 * fills the edits. Process checks the amount, sends the sale and has the reply recorded before it
 * sets ResultCode and RoutingNumber. Execute turns those two into the result, and
 * ChargeCardPayment reads the amount back from the recorded transaction.
 */
#include "billing/ccform.h"

#include "billing/cardcharge.h"
#include "billing/cardconnection.h"
#include "billing/paymentpickers.h"
#include "billing/tablefields.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/namedwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

using namespace billing;


// The reader types like a keyboard: while a swipe lasts every key of the program comes here
// first, and its presses are the swipe's and nobody else's.
class TCCForm::TSwipeHook : public QObject
{
public:
    explicit TSwipeHook(TCCForm &window) : m_window(window) {}

protected:
    // Key releases restart the timer but pass through; presses are consumed. The "%" itself
    // arrived before the filter was installed, so its release is normally what first starts the
    // timer.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        // Starting a running timer restarts it, so it fires only after a full interval without a
        // key event.
        m_window.TimerSwipe->start();
        if (event->type() == QEvent::KeyRelease)
            return false;
        // A modifier key such as Shift has empty text, which feeds nothing.
        m_window.SwipeKey(static_cast<QKeyEvent *>(event)->text());
        // Consuming the press keeps the card edit's text at "%", the mark by which txtCardExit
        // knows that a swipe took place.
        return true;
    }

private:
    TCCForm &m_window;
};

namespace {

QLineEdit *Edit(QWidget *parent, const char *name)
{
    return Named<QLineEdit>(parent, name);
}

} // namespace

TCCForm::TCCForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CCForm"));
    setWindowTitle(TranslateText(QStringLiteral("Credit Card Processing")));
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QFormLayout;
    layout->addLayout(fields);
    txtCard = Edit(this, "txtCard");
    txtIssuer = Edit(this, "txtIssuer");
    txtIssuer->setEnabled(false);
    txtMember = Edit(this, "txtMember");
    SpeedButtonMember = NamedButton(this, "SpeedButtonMember", QStringLiteral("..."));
    txtExpDate = Edit(this, "txtExpDate");
    txtAmount = Edit(this, "txtAmount");
    txtAmount->setText(QStringLiteral("1.00"));
    txtReference = Edit(this, "txtReference");
    txtZip = Edit(this, "txtZip");
    txtStreet = Edit(this, "txtStreet");
    comboAction = Named<QComboBox>(this, "comboAction");
    for (const char *action : {"Sale", "Credit", "Void", "Pre-Auth", "Post-Auth", "Void Credit",
                               "Void Post-Auth", "Batch Settle/Close"})
        comboAction->addItem(TranslateText(QLatin1String(action)));
    comboAction->hide();
    CheckBoxForce = Named<QCheckBox>(this, "CheckBoxForce");
    CheckBoxForce->setText(TranslateText(QStringLiteral("Force Transaction")));

    auto *member = new QHBoxLayout;
    member->addWidget(txtMember, 1);
    member->addWidget(SpeedButtonMember);
    fields->addRow(TranslateText(QStringLiteral("Card Number")), txtCard);
    fields->addRow(TranslateText(QStringLiteral("Card Issuer")), txtIssuer);
    fields->addRow(TranslateText(QStringLiteral("Card Member")), member);
    fields->addRow(TranslateText(QStringLiteral("Expiration Date")), txtExpDate);
    fields->addRow(TranslateText(QStringLiteral("Amount")), txtAmount);
    fields->addRow(TranslateText(QStringLiteral("Reference Number")), txtReference);
    fields->addRow(TranslateText(QStringLiteral("Zip")), txtZip);
    fields->addRow(TranslateText(QStringLiteral("Street")), txtStreet);
    fields->addRow(CheckBoxForce);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtnProcess = NamedButton(this, "BitBtnProcess", TranslateText(QStringLiteral("&Process")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    BitBtnClose = NamedButton(this, "BitBtnClose", TranslateText(QStringLiteral("&Close")));
    BitBtnCancel->hide();
    buttons->addStretch();
    for (QPushButton *button : {BitBtnProcess, BitBtnCancel, BitBtnClose})
        buttons->addWidget(button);

    TimerSwipe = new QTimer(this);
    TimerSwipe->setObjectName(QStringLiteral("TimerSwipe"));
    // 300 ms without a key event counts as the end of the swipe. A longer interval delays the
    // filled edits, while a shorter one may cut off a reader that pauses between characters.
    TimerSwipe->setInterval(300);
    TimerSwipe->setSingleShot(true);
    AutoFill = CreateAutoFillPanel(this);

    connect(txtCard, &QLineEdit::textChanged, this, [this] { txtCardChange(); });
    // textEdited fires for typing only, so the names set by a swipe or by FillMember do not open
    // the lookup.
    connect(txtMember, &QLineEdit::textEdited, this, [this](const QString &text) {
        try {
            AutoFillLookup(txtMember, PracticeData().Patient, text, afBelowRightAligned,
                           AutoFill);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    connect(SpeedButtonMember, &QPushButton::clicked, this, [this] { SpeedButtonMemberClick(); });
    connect(TimerSwipe, &QTimer::timeout, this, [this] { TimerSwipeTimer(); });
    connect(BitBtnProcess, &QPushButton::clicked, this, [this] { BitBtnProcessClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { reject(); });
    // These two edits do their work on losing focus, which eventFilter sees only through these
    // filters.
    txtCard->installEventFilter(this);
    txtMember->installEventFilter(this);
}

// The hook holds a reference to this window, so it comes off the application before the window's
// members are destroyed.
TCCForm::~TCCForm()
{
    RemoveHook();
}

TCardChargeResult TCCForm::Execute()
{
    FormShow();
    ExecModalDialog(*this);
    RemoveHook();
    // 13 is set only in BitBtnProcessClick after a completed sale. Cancel and Close both reject,
    // so the result rests on this code and not on how the dialog was closed.
    return {ResultCode == 13, RoutingNumber};
}

void TCCForm::FormShow()
{
    comboAction->setCurrentIndex(0);
    txtCard->setFocus();
}

// The exit handlers run before the edit handles its own loss of focus. The event is then passed
// on, never swallowed here.
bool TCCForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == txtCard)
            txtCardExit();
        else if (watched == txtMember)
            txtMemberExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TCCForm::closeEvent(QCloseEvent *event)
{
    RemoveHook();
    QDialog::closeEvent(event);
}

// Cancel and Close arrive here through reject. A hook left installed would go on taking the key
// presses of the whole program after the window is gone.
void TCCForm::done(int result)
{
    RemoveHook();
    QDialog::done(result);
}

void TCCForm::InstallHook()
{
    // A second call during a swipe must not reach Start, which would drop the characters read so
    // far.
    if (m_hook)
        return;
    HookActive = true;
    m_swipe.Start();
    m_hook = std::make_unique<TSwipeHook>(*this);
    qApp->installEventFilter(m_hook.get());
}

// May be called any number of times, with or without a hook. The timer is stopped as well, so that
// no late timeout moves the focus after the swipe has ended.
void TCCForm::RemoveHook()
{
    TimerSwipe->stop();
    if (m_hook)
        qApp->removeEventFilter(m_hook.get());
    m_hook.reset();
    HookActive = false;
}

void TCCForm::SwipeKey(const QString &text)
{
    m_swipe.Feed(text);
}

void TCCForm::txtCardChange()
{
    // Only a lone "%" starts a swipe, so the edit has to be empty before the card is drawn through
    // the reader.
    if (txtCard->text() == u"%")
        InstallHook();
}

void TCCForm::TimerSwipeTimer()
{
    TimerSwipe->stop();
    // Moving the focus normally runs txtCardExit through eventFilter, which clears HookActive. The
    // check below then skips a second run, which would find the number in place of "%" and set
    // Swiped back to false.
    txtMember->setFocus();
    // Without an active window no focus moves: the card edit is left all the same.
    if (HookActive)
        txtCardExit();
}

void TCCForm::txtCardExit()
{
    RemoveHook();
    // Each exit decides anew: when the edit is entered and left again later, its text is no longer
    // "%" and the sale goes out as not swiped.
    Swiped = false;
    if (txtCard->text() == u"%") {
        txtCard->setText(QString(m_swipe.CardNumber()).remove(u' '));
        const QString expiry = m_swipe.ExpirationText();
        if (!expiry.isEmpty())
            txtExpDate->setText(expiry);
        // Only track 2 makes the sale a swiped one. If just track 1 was read, the number, expiry
        // and name are still filled in, but Swiped stays false.
        if (!m_swipe.Track2().isEmpty()) {
            TrackData = m_swipe.TrackData();
            Swiped = true;
        }
        txtMember->setText(m_swipe.MemberName());
    }
    const TCardCheck check = CheckCardNumber(txtCard->text());
    if (check.Valid)
        txtIssuer->setText(check.Issuer);
}

// Reads the row the given table stands on, so the caller must have placed it on the patient first.
void TCCForm::FillMember(TTable &patient)
{
    txtMember->setText(Text(patient, "FIRSTNAME") + u' ' + Text(patient, "LASTNAME"));
    txtZip->setText(Text(patient, "ZIP"));
    txtStreet->setText(Text(patient, "ADDRESS1"));
}

void TCCForm::txtMemberExit()
{
    AutoFillAccept(txtMember, AutoFill.PanelAutoFill);
    // The text is tried as a patient code. With a match the code is replaced by the patient's name
    // and address; without one the text stays as the member's name.
    const QString code = txtMember->text().trimmed();
    if (code.isEmpty())
        return;
    try {
        auto patients = OwnCursor(*PracticeData().Patient, QStringLiteral("CODE"));
        if (patients->FindKey({code}))
            FillMember(*patients);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TCCForm::SpeedButtonMemberClick()
{
    QLineEdit picked;
    // The fields come from the row the shared Patient table stands on afterwards, so this relies
    // on the picker leaving it on the chosen patient.
    if (paymentpickers::PickPatient(&picked))
        FillMember(*PracticeData().Patient);
}

// Checks everything that can be checked before a byte is sent, then sends, records the reply and
// shows its notices. The window stays open afterwards, and the result is left in ResultCode and
// RoutingNumber for Execute.
void TCCForm::BitBtnProcessClick()
{
    TTable &firm = *PracticeData().Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();
    const QString host = Text(firm, "CC_SERVER");
    const QString processor = ProcessorCode(int(Field(firm, "CC_PROC").AsInteger()));
    // Off from the start, and switched on again only on paths where nothing was sent: a table that
    // failed to open, a refused amount or a request that never left. Once a reply has come, this
    // window makes no second charge.
    BitBtnProcess->setEnabled(false);
    if (processor.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("Invalid Processor"), mtCustom, mbOK);
        return;
    }
    // A capture whose amount could not be recorded would leave money taken with no record.
    std::unique_ptr<TTable> transactions;
    std::optional<TMoney> amount;
    try {
        transactions = OwnCursor(*PracticeData().CCTran, QStringLiteral("KEY"));
        // The limit comes from the column of the same cursor that RecordSaleReply later writes to.
        amount = CardSaleAmount(txtAmount->text(), Field(*transactions, "AMOUNT").Def());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        BitBtnProcess->setEnabled(true);
        return;
    }
    if (!amount) {
        TranslatedMessageDlg(NotAnAmount(QStringLiteral("Amount"), txtAmount->text()), mtError,
                             mbOK);
        BitBtnProcess->setEnabled(true);
        txtAmount->setFocus();
        return;
    }

    TCardSale sale;
    sale.CardNumber = txtCard->text();
    sale.ExpirationDate = txtExpDate->text();
    sale.Amount = amount->ToString();
    sale.Street = txtStreet->text();
    sale.Zip = txtZip->text();
    sale.Member = txtMember->text();
    sale.Issuer = txtIssuer->text();
    sale.TrackData = TrackData;
    sale.Swiped = Swiped;
    sale.Force = CheckBoxForce->isChecked();
    // Built anew for each press, so a retry starts with an empty request and does not repeat
    // earlier fields.
    TPPIConnection connection(host, CardServerPort());
    AddSaleFields(connection, Text(firm, "CC_MERC"), processor, sale);

    TCardSaleOutcome outcome;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard runs on a throw too, before the handlers below, so their messages appear with
        // the normal cursor.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // Blocks this thread until the reply is complete or a timeout expires, and throws on
        // failure, so recording starts only with a parsed reply.
        connection.Send();
        outcome = RecordSaleReply(TCardReply::From(connection), sale, CurrentEmployee, Today(),
                                  *transactions);
    } catch (const ECardServerError &error) {
        // A request that may have reached the server may have charged the card: Process
        // stays off, so that the card is not charged twice.
        if (error.RequestSent()) {
            TranslatedMessageDlg(error.Message() + u'\n'
                                     + TranslateText(QStringLiteral(
                                         "The charge may have gone through: look for it in "
                                         "the card transactions before charging the card "
                                         "again.")),
                                 mtError, mbOK);
            return;
        }
        TranslatedMessageDlg(error.Message() + u'\n'
                                 + TranslateText(QStringLiteral(
                                     "Nothing was charged. Press Process to try again.")),
                             mtError, mbOK);
        BitBtnProcess->setEnabled(true);
        return;
    } catch (const EDatabaseError &error) {
        // The server has already answered at this point, so the card may be charged although
        // writing the row failed. Process therefore stays off here too.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    for (const TCardNotice &notice : outcome.Notices)
        TranslatedMessageDlg(notice.Text, notice.Type, mbOK);
    // A sale that was not completed leaves ResultCode alone, so Execute reports no charge.
    if (outcome.Completed) {
        RoutingNumber = outcome.Routing;
        ResultCode = 13;
    }
}

TCardChargeResult ProcessCardCharge()
{
    TCCForm *window = nullptr;
    CreateLocalisedForm(window);
    // Takes ownership of the created window, which is destroyed once Execute's result has been
    // copied out.
    std::unique_ptr<TCCForm> owner(window);
    return window->Execute();
}

// Gives no payment when the right is missing, the sale was not completed or its transaction is not
// on file.
std::optional<TCardPayment> ChargeCardPayment()
{
    // The payment windows grey their card button without the right; a window left open while
    // another employee signs on keeps it lit, so the right is asked again here.
    if (!HasClearance(CardChargeFeature)) {
        TranslatedMessageDlg(ClearanceRefusal, mtError, mbOK);
        return std::nullopt;
    }
    const TCardChargeResult charge = ProcessCardCharge();
    if (!charge.Completed)
        return std::nullopt;
    // The amount is looked up by routing number and not taken from the window, so the payment
    // matches what was recorded for the card.
    const std::optional<TMoney> amount = CardTransactionAmount(charge.Routing);
    if (!amount)
        return std::nullopt;
    return TCardPayment{charge.Routing, *amount};
}
