/*
 * Books a payment against one charge line through the caller's line table and, for a credit, also
 * moves an amount off another bill. ShowModal runs FormShow, which gives the form's own cursors
 * their settings and opens them; the key lookups behind the buttons depend on that. The three
 * posting buttons meet in BitBtnOKClick, which checks the input first, writes in one transaction,
 * and updates running totals and default codes after the commit. WriteCredit does the credit side
 * for both BitBtnOKClick and ApplyCharge and leaves the transaction to them. A second, smaller
 * dialog takes an amount and reports through Result how it was closed.
 */
#include "billing/itempayform.h"

#include "billing/batchpayments.h"
#include "billing/ccform.h"
#include "billing/ledgerbatch.h"
#include "billing/ledgerrules.h"
#include "billing/paymentpickers.h"
#include "billing/tablefields.h"
#include "data/accessrights.h"
#include "data/datasetrules.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/autofill.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/moneytext.h"
#include "shell/standingforms.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace billing;

// The form's destructor resets this pointer, so it does not outlive the window it points to.
TApplyPaymentForm *ApplyPaymentForm = nullptr;

namespace {

// The parent widget owns the edit, so the form keeps a plain pointer and deletes nothing.
TMaskEdit *DateEdit(const char *name, QWidget *parent)
{
    auto *edit = new TMaskEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->SetEditMask(DateEditMask);
    AttachDateEditKeys(edit);
    return edit;
}

// The caption is translated here, so callers pass the untranslated text with its accelerator mark.
QPushButton *Button(const char *name, const char *caption, QWidget *parent)
{
    return NamedButton(parent, name, TranslateText(QLatin1String(caption)));
}

TMoney Amount(TTable &row, const char *name)
{
    return Field(row, name).AsMoney();
}

} // namespace

// Builds both tabs and wires them, but opens no table: the values that depend on the caller's
// fields are filled in by FormShow. PracticeData() must be usable by now, because the auto-fill
// lists are attached to its tables.
TItemPayForm::TItemPayForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ItemPayForm"));
    setWindowTitle(TranslateText(QStringLiteral("Apply Item Payment")));
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(StatusBar);

    // Created without a parent: addTab below hands the page to the tab widget, which then owns it.
    // TabCredit is handled the same way.
    TabPayment = new QWidget;
    TabPayment->setObjectName(QStringLiteral("TabPayment"));
    auto *payment = new QFormLayout(TabPayment);
    MaskEditPayCode = paymentpickers::CodeEdit("MaskEditPayCode", TabPayment);
    MaskEditPayDate = DateEdit("MaskEditPayDate", TabPayment);
    MaskEditProvider = paymentpickers::CodeEdit("MaskEditProvider", TabPayment);
    EditAmount = new QLineEdit(TabPayment);
    EditAmount->setObjectName(QStringLiteral("EditAmount"));
    MaskEditAgeDate = DateEdit("MaskEditAgeDate", TabPayment);
    MemoNotes = new QPlainTextEdit(TabPayment);
    MemoNotes->setObjectName(QStringLiteral("MemoNotes"));
    payment->addRow(TranslateText(QStringLiteral("Payment Code")), MaskEditPayCode);
    payment->addRow(TranslateText(QStringLiteral("Payment Date")),
                    DateEditWithButtons(MaskEditPayDate));
    payment->addRow(TranslateText(QStringLiteral("Provider")), MaskEditProvider);
    payment->addRow(TranslateText(QStringLiteral("Payment Amount")), EditAmount);
    payment->addRow(TranslateText(QStringLiteral("Patient Aging Date")),
                    DateEditWithButtons(MaskEditAgeDate));
    payment->addRow(TranslateText(QStringLiteral("Notes")), MemoNotes);
    auto *paymentButtons = new QHBoxLayout;
    BitBtnOK = Button("BitBtnOK", "&OK", TabPayment);
    BitBtnNew = Button("BitBtnNew", "&New", TabPayment);
    BitBtnCancel = Button("BitBtnCancel", "&Cancel", TabPayment);
    BitBtnCard = Button("BitBtnCard", "Credit Car&d", TabPayment);
    for (QPushButton *button : {BitBtnOK, BitBtnNew, BitBtnCancel, BitBtnCard})
        paymentButtons->addWidget(button);
    payment->addRow(paymentButtons);
    PageControl->addTab(TabPayment, TranslateText(QStringLiteral("Apply &Payment")));

    TabCredit = new QWidget;
    TabCredit->setObjectName(QStringLiteral("TabCredit"));
    auto *credit = new QFormLayout(TabCredit);
    MaskEditCreditCode = paymentpickers::CodeEdit("MaskEditCreditCode", TabCredit);
    MaskEditCreditDate = DateEdit("MaskEditCreditDate", TabCredit);
    MaskEditCreditProvider = paymentpickers::CodeEdit("MaskEditCreditProvider", TabCredit);
    EditCreditAmount = new QLineEdit(TabCredit);
    EditCreditAmount->setObjectName(QStringLiteral("EditCreditAmount"));
    MaskEditCreditAgeDate = DateEdit("MaskEditCreditAgeDate", TabCredit);
    MaskEditChargeCode = paymentpickers::CodeEdit("MaskEditChargeCode", TabCredit);
    MemoCreditNotes = new QPlainTextEdit(TabCredit);
    MemoCreditNotes->setObjectName(QStringLiteral("MemoCreditNotes"));
    credit->addRow(TranslateText(QStringLiteral("Adjustment Credit Code")), MaskEditCreditCode);
    credit->addRow(TranslateText(QStringLiteral("Payment Date")),
                   DateEditWithButtons(MaskEditCreditDate));
    credit->addRow(TranslateText(QStringLiteral("Provider")), MaskEditCreditProvider);
    credit->addRow(TranslateText(QStringLiteral("Payment Amount")), EditCreditAmount);
    credit->addRow(TranslateText(QStringLiteral("Patient Aging Date")),
                   DateEditWithButtons(MaskEditCreditAgeDate));
    credit->addRow(TranslateText(QStringLiteral("Adjustment Charge Code")), MaskEditChargeCode);
    credit->addRow(TranslateText(QStringLiteral("Notes")), MemoCreditNotes);
    auto *creditButtons = new QHBoxLayout;
    BitBtnCreditOK = Button("BitBtnCreditOK", "&OK", TabCredit);
    BitBtnCreditCancel = Button("BitBtnCreditCancel", "&Cancel", TabCredit);
    creditButtons->addWidget(BitBtnCreditOK);
    creditButtons->addWidget(BitBtnCreditCancel);
    credit->addRow(creditButtons);
    PageControl->addTab(TabCredit, TranslateText(QStringLiteral("Apply Credit &Balance")));

    // The sender value tells the shared handler which tab's edits to read and whether the dialog
    // stays open after posting.
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(PaymentOK); });
    connect(BitBtnNew, &QPushButton::clicked, this, [this] { BitBtnOKClick(PaymentNew); });
    connect(BitBtnCreditOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(CreditOK); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(BitBtnCreditCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(BitBtnCard, &QPushButton::clicked, this, [this] { BitBtnCardClick(); });

    // eventFilter casts the watched object to QLineEdit without a check, so install the filter on
    // line edits alone.
    for (QLineEdit *edit : {static_cast<QLineEdit *>(MaskEditPayCode),
                            static_cast<QLineEdit *>(MaskEditCreditCode),
                            static_cast<QLineEdit *>(MaskEditChargeCode),
                            static_cast<QLineEdit *>(MaskEditProvider),
                            static_cast<QLineEdit *>(MaskEditCreditProvider)})
        edit->installEventFilter(this);

    AutoFill = CreateAutoFillPanel(this);
    TFileForm &files = PracticeData();
    for (QLineEdit *code : {static_cast<QLineEdit *>(MaskEditPayCode),
                            static_cast<QLineEdit *>(MaskEditCreditCode),
                            static_cast<QLineEdit *>(MaskEditChargeCode)})
        paymentpickers::AttachAutoFill(code, files.Code, AutoFill);
    paymentpickers::AttachAutoFill(MaskEditProvider, files.Employee, AutoFill);
    paymentpickers::AttachAutoFill(MaskEditCreditProvider, files.Employee, AutoFill);

    // These tables have no settings yet. FormShow copies them from the practice tables before
    // opening, and ShowModal closes them again.
    m_invoice = std::make_unique<TTable>();
    m_tran = std::make_unique<TTable>();
    m_code = std::make_unique<TTable>();
    m_employee = std::make_unique<TTable>();
    // Runs inside each post of m_invoice, so WriteCredit moves the bill's totals and leaves the
    // status to this rule.
    m_invoice->BeforePost = [](TTable &bill) { UpdateInvoiceStatus(bill); };
    // Completes a line as it is posted: a missing USER_DATE takes the line's DATE, INVENTORY
    // follows UNITS, and EXTENDED is worked out again from the code on file.
    m_tran->BeforePost = [this](TTable &line) {
        const TMoney amount = Amount(line, "AMOUNT");
        if (!Field(line, "USER_DATE").AsDate().isValid())
            Field(line, "USER_DATE").SetAsDate(Field(line, "DATE").AsDate());
        Field(line, "INVENTORY").SetAsDecimal(Field(line, "UNITS").AsDecimal());
        // Moves the same m_code cursor that the button handlers search with. WriteCredit therefore
        // reads DESC and CODE_TYPE before it posts its line.
        m_code->FindKey({Text(line, "CODE")});
        // Replaces the EXTENDED that FillLedgerLine stored, because this calculation also takes
        // the code's ANEST_UNIT into account.
        Field(line, "EXTENDED")
            .SetAsMoney(RolledUpExtended(Text(*m_code, "CODE_TYPE"), Amount(*m_code, "ANEST_UNIT"),
                                         amount, Field(line, "UNITS").AsDecimal()));
    };
}

// Defined here, where TTable is a complete type: the header merely declares it, and the unique_ptr
// members need the full type to delete their tables.
TItemPayForm::~TItemPayForm() = default;

// Handles F5 in the code and provider edits and passes other events to QDialog. Returning true
// keeps the key from reaching the edit, whether or not something was picked.
bool TItemPayForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        auto *edit = static_cast<QLineEdit *>(watched);
        const bool picked = edit == MaskEditProvider || edit == MaskEditCreditProvider
                                ? paymentpickers::PickProvider(edit)
                                : paymentpickers::PickPaymentCode(
                                      edit, paymentpickers::TCodeListButtons::Hidden);
        // Focus moves on after a pick; otherwise it stays in the edit so that the user can type.
        if (picked)
            focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The result tells how the dialog was closed, not whether anything was written: payments posted
// with &New stay booked even if the user then leaves with Cancel.
int TItemPayForm::ShowModal()
{
    FormShow();
    ExecModalDialog(*this);
    for (TTable *table : {m_invoice.get(), m_tran.get(), m_code.get(), m_employee.get()})
        table->Close();
    return result();
}

// Copies from the payment edits and the public balance fields, so the caller must have set these
// before the dialog is shown.
void TItemPayForm::FormShow()
{
    TFileForm &files = PracticeData();
    TTable &firm = *files.Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();
    MaskEditCreditCode->setText(Text(firm, "CREDIT_CODE"));
    MaskEditChargeCode->setText(Text(firm, "CHARGE_CODE"));
    PageControl->setCurrentWidget(TabPayment);
    // Without a credit bill there is nothing to move, so the credit tab is hidden and its OK
    // button cannot be reached.
    PageControl->setTabVisible(PageControl->indexOf(TabCredit), CreditBillNo > 0);
    BitBtnCard->setEnabled(HasClearance(CardChargeFeature));
    // Closes the target first, so that FormShow can run again on the same form, and sets the index
    // before opening.
    auto clone = [](TTable &target, TTable &source, const char *tag) {
        target.Close();
        CloneTableSettings(target, source);
        target.SetIndexName(QLatin1String(tag));
        target.Open();
    };
    // The tag matters: WriteCredit finds the credit bill by its number through this index, just as
    // the code and employee lookups rely on theirs.
    clone(*m_invoice, *files.Invoice, "INVOICE");
    clone(*m_tran, *files.Tran, "INVOICE");
    clone(*m_code, *files.Code, "CODE");
    clone(*m_employee, *files.Employee, "EMPLOYEE");
    MaskEditCreditDate->setText(MaskEditPayDate->text());
    MaskEditCreditAgeDate->setText(MaskEditAgeDate->text());
    MaskEditCreditProvider->setText(MaskEditProvider->text());
    // CreditAvailable is negative, so it is negated for display. The proposal never exceeds the
    // credit: with -80.00 available, an item owing 50.00 proposes 50.00, one owing 120.00 proposes
    // 80.00, and one whose balance is not above NearZero proposes the full 80.00.
    const TMoney available = -CreditAvailable;
    EditCreditAmount->setText(MoneyText(ItemBalance > NearZero && ItemBalance < available
                                            ? ItemBalance
                                            : available));
    EditAmount->setFocus();
}

// The return value is false in every case, so a handler can show the message and leave in one
// statement. A null focus leaves the focus where it is, as for engine errors that belong to no
// single edit.
bool TItemPayForm::Refuse(const QString &message, QWidget *focus)
{
    TranslatedMessageDlg(message, mtError, mbOK);
    if (focus)
        focus->setFocus();
    return false;
}

// Every check on the input comes before the transaction, so a refused entry leaves the tables
// unwritten and the typed text in place for correction.
bool TItemPayForm::BitBtnOKClick(TSender sender)
{
    const bool credit = sender == CreditOK;
    // The credit tab is copied over the payment tab, so that the code below, WriteCredit and
    // SaveDefaultCodes read one set of edits. A refusal still puts the focus on the credit tab's
    // own edit, since that is the tab the user sees.
    if (credit) {
        EditAmount->setText(EditCreditAmount->text());
        MaskEditPayCode->setText(MaskEditCreditCode->text());
        MaskEditPayDate->setText(MaskEditCreditDate->text());
        MaskEditAgeDate->setText(MaskEditCreditAgeDate->text());
        MaskEditProvider->setText(MaskEditCreditProvider->text());
        MemoNotes->setPlainText(MemoCreditNotes->toPlainText());
    }
    const QString code = MaskEditPayCode->text().trimmed().toUpper();
    if (code.isEmpty() || !m_code->FindKey({code}))
        return Refuse(QStringLiteral("Invalid payment code entered."),
                      credit ? MaskEditCreditCode : MaskEditPayCode);
    // Checked here because WriteCredit does not stop at an unknown charge code: it would book the
    // line without description and type.
    const QString chargeCode = MaskEditChargeCode->text().trimmed().toUpper();
    if (credit && (chargeCode.isEmpty() || !m_code->FindKey({chargeCode})))
        return Refuse(QStringLiteral("Invalid adjustment charge code entered."),
                      MaskEditChargeCode);
    const QString provider = MaskEditProvider->text().trimmed().toUpper();
    if (provider.isEmpty() || !m_employee->FindKey({provider}))
        return Refuse(QStringLiteral("Invalid provider entered."),
                      credit ? MaskEditCreditProvider : MaskEditProvider);
    const auto amount = TypedAmount(EditAmount->text());
    if (!amount)
        return Refuse(NotAnAmount(QStringLiteral("Payment Amount"), EditAmount->text()),
                      credit ? EditCreditAmount : EditAmount);
    // The pointer clears itself when the caller's table is destroyed; the handler then ends
    // without a message.
    TTable *lines = CallerTran.data();
    if (!lines)
        return false;
    // Both dates are converted before the transaction starts, so unreadable text ends in a refusal
    // and not in a rollback.
    QDate paid;
    QDate aging;
    try {
        paid = ShortTextToDate(MaskEditPayDate->text().trimmed());
        aging = ShortTextToDate(MaskEditAgeDate->text().trimmed());
    } catch (const EConvertError &error) {
        return Refuse(error.Message(), credit ? MaskEditCreditDate : MaskEditPayDate);
    }
    // The item's aging date, the payment line and a credit's bill and line are one
    // transaction: a failure on any of them leaves none behind.
    try {
        // Needed on each call: after a payment posted with &New the cursor stands on that new
        // line, and the aging date would be written there instead of on the item.
        if (!lines->GotoRecord(ItemRecNo))
            return false;
        // Leaving the block without Commit rolls everything back. The object is already destroyed
        // when a catch block runs, so RestoreAfterFailure reads the rows as they are after the
        // rollback.
        TTransaction transaction(*lines->Database());
        lines->Edit();
        Field(*lines, "AGE_DATE").SetAsDate(aging);
        lines->Post();
        // The item's edit must be posted first, because the new line goes through the same cursor.
        // Patient, client and bill are not set here: the caller's table rules complete the line,
        // whereas WriteCredit has to fill them in itself.
        lines->Append();
        Field(*lines, "ITEM").SetAsInteger(ItemNo);
        Field(*lines, "DATE").SetAsDate(paid);
        Field(*lines, "EMPLOYEE").SetAsString(provider);
        Field(*lines, "CODE").SetAsString(code);
        Field(*lines, "AMOUNT").SetAsMoney(*amount);
        if (m_cardUsed)
            Field(*lines, "CC_TROUTD").SetAsString(m_cardTroutd);
        Field(*lines, "NOTES").SetAsString(MemoNotes->toPlainText());
        lines->Post();
        // Inside the transaction, so a missing credit bill, reported by an exception, also undoes
        // the payment line and the aging date.
        if (credit)
            WriteCredit(*amount);
        transaction.Commit();
    } catch (const EAbort &) {
        // An EAbort ends the attempt silently, without a message from this form; a database error
        // is shown with its own text.
        RestoreAfterFailure();
        return false;
    } catch (const EDatabaseError &error) {
        RestoreAfterFailure();
        return Refuse(error.Message(), nullptr);
    }
    // Waits for the commit, because a rollback would not undo the running totals, which are plain
    // fields of the form.
    if (credit)
        CreditApplied(*amount);
    // A card pays one payment only: a later cash payment must not carry its routing number.
    m_cardUsed = false;
    m_cardTroutd.clear();
    // &New empties the amounts and payment codes and keeps dates, provider and notes for the next
    // payment. The other two senders close the dialog.
    if (sender == PaymentNew) {
        for (QLineEdit *edit : std::initializer_list<QLineEdit *>{
                 EditAmount, EditCreditAmount, MaskEditPayCode, MaskEditCreditCode})
            edit->clear();
        EditAmount->setFocus();
    } else {
        accept();
    }
    return true;
}

// Moves a credit without booking a payment line. Errors are not caught here: they pass to the
// caller, and CreditApplied is then not reached, so the running totals stay as they were.
void TItemPayForm::ApplyCharge(TMoney amount)
{
    {
        // The inner block ends the transaction before CreditApplied refreshes the shared bill
        // table.
        TTransaction transaction(*m_invoice->Database());
        WriteCredit(amount);
        transaction.Commit();
    }
    CreditApplied(amount);
}

// Must run inside a transaction of the caller, since the bill and its line are posted separately
// and have to stand or fall together.
void TItemPayForm::WriteCredit(TMoney amount)
{
    const QString chargeCode = MaskEditChargeCode->text().trimmed().toUpper();
    // Read before anything is posted. An unknown code leaves the line's description and type
    // empty.
    const bool coded = m_code->FindKey({chargeCode});
    TTable &bill = *m_invoice;
    if (!bill.FindKey({CreditBillNo}))
        throw EDatabaseError(QStringLiteral("Bill %1 not on file.").arg(CreditBillNo));
    // Both totals rise by the amount, which uses up the credit: with a BALANCE of -80.00 and 50.00
    // moved, -30.00 remains. The post then runs the status rule set in the constructor.
    bill.Edit();
    Field(bill, "PAYMENTS").SetAsMoney(Amount(bill, "PAYMENTS") + amount);
    Field(bill, "BALANCE").SetAsMoney(Amount(bill, "BALANCE") + amount);
    bill.Post();
    // The patient and party of the bill being paid, as its charge line carries them.
    TTable &caller = *CallerTran;
    // BitBtnOKClick has left the caller's cursor on the payment line just posted, so it goes back
    // to the item before the account fields are read.
    caller.GotoRecord(ItemRecNo);
    TLedgerEntry entry;
    entry.Bill = CreditBillNo;
    entry.Patient = Text(caller, "PATIENT");
    entry.Client = Text(caller, "CLIENT");
    entry.ClientType = Text(caller, "CLIENTTYPE");
    entry.Provider = MaskEditProvider->text().trimmed().toUpper();
    // The adjustment line is dated and aged from SystemDate, not from the payment date typed on
    // the tab.
    entry.Date = SystemDate.date();
    entry.AgeDate = SystemDate.date();
    entry.Code = chargeCode;
    entry.Desc = coded ? Field(*m_code, "DESC").AsString() : QString();
    entry.Type = coded ? Text(*m_code, "CODE_TYPE").toUpper() : QString();
    // Positive and without the Credit flag, so FillLedgerLine stores the amount unchanged. This
    // line accounts for the rise in the bill's balance.
    entry.Amount = amount;
    TTable &line = *m_tran;
    line.Append();
    FillLedgerLine(line, entry);
    if (m_cardUsed)
        Field(line, "CC_TROUTD").SetAsString(m_cardTroutd);
    line.Post();
}

// PatientCharges and FamilyCharges are the totals the caller reads back. The bill was changed
// through the form's own cursor, so the shared invoice table has to be refreshed to show it.
void TItemPayForm::CreditApplied(TMoney amount)
{
    SaveDefaultCodes();
    PatientCharges += amount;
    FamilyCharges += amount;
    RefreshShared(*PracticeData().Invoice);
}

// A rolled-back write leaves the cursors on rows as they were before it (a rollback does not
// read them again): each reads its row again, the caller's back on the item. A connection
// lost meanwhile leaves them as they are; the failure is reported already.
void TItemPayForm::RestoreAfterFailure()
{
    try {
        // m_code and m_employee are missing from this list because the form does no more than
        // search them. A pending edit is cancelled before the refresh.
        for (TTable *table : {CallerTran.data(), m_invoice.get(), m_tran.get()}) {
            if (!table || !table->Active())
                continue;
            if (Editing(*table))
                table->Cancel();
            table->Refresh();
        }
        if (CallerTran)
            CallerTran->GotoRecord(ItemRecNo);
    } catch (const EDatabaseError &) {
    }
}

// Takes the credit code from MaskEditPayCode, where BitBtnOKClick has copied it. These are the
// firm fields from which FormShow fills the credit tab.
void TItemPayForm::SaveDefaultCodes()
{
    StoreFirmTexts(*PracticeData().Firm,
                   {{"CREDIT_CODE", MaskEditPayCode->text().trimmed().toUpper()},
                    {"CHARGE_CODE", MaskEditChargeCode->text().trimmed().toUpper()}});
}

// No result leaves the amount and any earlier card details as they are. Otherwise the routing
// number is held in the form until BitBtnOKClick writes it to the next payment line and clears it
// after the commit.
void TItemPayForm::BitBtnCardClick()
{
    const std::optional<TCardPayment> payment = ChargeCardPayment();
    if (!payment)
        return;
    EditAmount->setText(MoneyText(payment->Amount));
    m_cardTroutd = payment->Routing;
    m_cardUsed = true;
}

// The prompt does not check or convert the typed amount; EditAmount keeps the raw text.
TApplyPaymentForm::TApplyPaymentForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ApplyPaymentForm"));
    setWindowTitle(TranslateText(QStringLiteral("Apply Payment  to Invoice")));
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QFormLayout;
    layout->addLayout(fields);
    EditAmount = new QLineEdit(this);
    EditAmount->setObjectName(QStringLiteral("EditAmount"));
    fields->addRow(TranslateText(QStringLiteral("Payment Amount")), EditAmount);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtnOK = Button("BitBtnOK", "&OK", this);
    BitBtnOK->setDefault(true);
    BitBtnCancel = Button("BitBtnCancel", "&Cancel", this);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    // Result is set before accept() closes the dialog, so it is in place once the modal call
    // returns. Cancel leaves the 0 that showEvent stored.
    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        Result = 13;
        accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TApplyPaymentForm::~TApplyPaymentForm()
{
    // Another instance may be the registered one, so the global is cleared when it points to this
    // form and otherwise left alone.
    if (ApplyPaymentForm == this)
        ApplyPaymentForm = nullptr;
}

// Resets Result at each showing, so a reused prompt does not report an earlier OK after a Cancel.
// The text in EditAmount is kept.
void TApplyPaymentForm::showEvent(QShowEvent *event)
{
    Result = 0;
    EditAmount->setFocus();
    QDialog::showEvent(event);
}
