/*
 * Runs the modal window that takes a desk payment and has it posted to a bill. A caller goes
 * through FormSetup(), SetCoPay() and ShowModal() in that order, since bills can be listed only
 * once TableInvoice is open. DataSource1 fills the grid, and FollowGrid() keeps TableInvoice on
 * the grid's row, from which OK reads the bill number. A card charge sets CardCharged, which fixes
 * the amount and holds the window open until PostCoPay() has posted the line.
 */
#include "billing/copayform1.h"

#include "billing/ccform.h"
#include "billing/copaybilllist.h"
#include "billing/copayposting.h"
#include "billing/paymentpickers.h"
#include "billing/tablefields.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dialogseam.h"
#include "framework/dbgrid.h"
#include "framework/gridpainter.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/namedwidgets.h"
#include "framework/windowplacement.h"
#include "patients/alertform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace billing;


TCoPayForm1::TCoPayForm1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CoPayForm1"));
    setWindowTitle(TranslateText(QStringLiteral("Accept Patient Co-Pay")));
    TableInvoice = new TTable(nullptr, this);
    TableInvoice->setObjectName(QStringLiteral("TableInvoice"));
    DataSource1 = new TCoPayBillList(this);

    auto *layout = new QVBoxLayout(this);
    auto *fields = new QFormLayout;
    layout->addLayout(fields);
    LabelPatient = new QLabel(TranslateText(QStringLiteral("Patient")), this);
    LabelPatient->setObjectName(QStringLiteral("LabelPatient"));
    MaskEditPatient = paymentpickers::CodeEdit("MaskEditPatient", this);
    SpeedButtonPatient = NamedButton(this, "SpeedButtonPatient", QStringLiteral("..."));
    auto *patient = new QHBoxLayout;
    patient->addWidget(MaskEditPatient, 1);
    patient->addWidget(SpeedButtonPatient);
    fields->addRow(LabelPatient, patient);
    LabelAmount = new QLabel(TranslateText(QStringLiteral("Co-pay Amount")), this);
    LabelAmount->setObjectName(QStringLiteral("LabelAmount"));
    MaskEditAmount = Named<TMaskEdit>(this, "MaskEditAmount");
    fields->addRow(LabelAmount, MaskEditAmount);
    MaskEditCode = paymentpickers::CodeEdit("MaskEditCode", this);
    SpeedButtonCode = NamedButton(this, "SpeedButtonCode", QStringLiteral("..."));
    auto *code = new QHBoxLayout;
    code->addWidget(MaskEditCode, 1);
    code->addWidget(SpeedButtonCode);
    fields->addRow(TranslateText(QStringLiteral("Payment Code")), code);
    MemoNotes = Named<QPlainTextEdit>(this, "MemoNotes");
    fields->addRow(TranslateText(QStringLiteral("Notes:")), MemoNotes);
    // OpenCoPay() hands the patient over through SetCoPay(), so this row starts hidden;
    // ShowPatientFields() brings it back for a caller with no patient to give.
    for (QWidget *widget : {static_cast<QWidget *>(LabelPatient),
                            static_cast<QWidget *>(MaskEditPatient),
                            static_cast<QWidget *>(SpeedButtonPatient)})
        widget->hide();

    RadioButtonNew = Named<QRadioButton>(this, "RadioButtonNew");
    RadioButtonNew->setText(TranslateText(QStringLiteral("Create &new bill")));
    RadioButtonNew->setChecked(true);
    RadioButtonExisting = Named<QRadioButton>(this, "RadioButtonExisting");
    RadioButtonExisting->setText(TranslateText(QStringLiteral("Apply to &existing bill")));
    layout->addWidget(RadioButtonNew);
    layout->addWidget(RadioButtonExisting);
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DataSource1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->SetColumnCurrency(TCoPayBillList::BalanceColumn, true);
    layout->addWidget(DBGrid1, 1);
    // RadioButtonNew was checked before its toggled signal is connected, so ExistingChoiceClick()
    // has not run and the list has to be switched off here to match.
    DataSource1->SetEnabled(false);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtnCard = NamedButton(this, "BitBtnCard", TranslateText(QStringLiteral("Credit Car&d")));
    BitBtnOK = NamedButton(this, "BitBtnOK", TranslateText(QStringLiteral("&OK")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    buttons->addWidget(BitBtnCard);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);

    AutoFill = CreateAutoFillPanel(this);
    paymentpickers::AttachAutoFill(MaskEditCode, PracticeData().Code, AutoFill);
    // textEdited fires for typing but not for setText(), so a code set by the program starts no
    // lookup. The engine error is caught here because an exception must not leave a slot and pass
    // through Qt's event loop.
    connect(MaskEditPatient, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (AutoFillOff)
            return;
        try {
            AutoFillLookup(MaskEditPatient, PracticeData().Patient, text, afBelow, AutoFill);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    connect(MaskEditPatient, &QLineEdit::editingFinished, this, [this] { MaskEditPatientExit(); });
    // The two buttons exclude each other, so this one signal covers both directions; when it
    // arrives, RadioButtonExisting already has its new state.
    connect(RadioButtonNew, &QRadioButton::toggled, this, [this] { ExistingChoiceClick(); });
    connect(SpeedButtonCode, &QPushButton::clicked, this, [this] { SpeedButtonCodeClick(); });
    connect(SpeedButtonPatient, &QPushButton::clicked, this,
            [this] { SpeedButtonPatientClick(); });
    connect(BitBtnCard, &QPushButton::clicked, this, [this] { BitBtnCardClick(); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // setModel() gives the grid a new selection model, so this connection has to come after it;
    // setting another model later would leave FollowGrid() without its signal.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { FollowGrid(current.row()); });
    MaskEditCode->installEventFilter(this);
    DBGrid1->viewport()->installEventFilter(this);
    MaskEditPatient->installEventFilter(this);
}

TCoPayForm1::~TCoPayForm1() = default;

// Opens a cursor of the window's own, so following the grid does not move the shared Invoice
// table. The index PATIENT1 is what lets ListBills() look up by patient code.
void TCoPayForm1::FormSetup()
{
    CloneTableSettings(*TableInvoice, *PracticeData().Invoice);
    TableInvoice->SetIndexName(QStringLiteral("PATIENT1"));
    TableInvoice->Open();
    CenterForm(this);
    SizeBillColumns();
}

void TCoPayForm1::SizeBillColumns()
{
    SetGridColumnWidths(*DBGrid1, {-1, -1, -1, -1});
    WidenColumnsToTitles(*DBGrid1);
}

// A blank provider becomes DefaultProvider. An amount of 0 leaves the field empty, while a
// negative one is still filled in. ListBills() comes last because it reads PatientCode.
void TCoPayForm1::SetCoPay(const QString &patient, const QString &provider, TMoney amount)
{
    PatientCode = patient.trimmed();
    ProviderCode = provider.trimmed().isEmpty() ? DefaultProvider : provider.trimmed();
    if (amount > NearZero || amount < -NearZero)
        MaskEditAmount->setText(MoneyText(amount));
    ListBills();
}

void TCoPayForm1::ListBills()
{
    if (!TableInvoice->Active())
        return;
    try {
        DataSource1->SetPatient(PatientCode);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // The patient's highest-numbered bill, the list's first row when the patient has one.
    TableInvoice->FindNearest({PatientCode});
    FollowGrid(0);
    if (DataSource1->Enabled() && DataSource1->rowCount() > 0)
        DBGrid1->setCurrentIndex(DataSource1->index(0, 0));
}

void TCoPayForm1::FollowGrid(int row)
{
    // An invalid index has row -1, as when the list is emptied; RecnoAt() then gives 0 and the
    // cursor stays where it is.
    const qint64 recno = DataSource1->RecnoAt(row);
    if (recno > 0 && TableInvoice->Active())
        TableInvoice->GotoRecord(recno);
}

void TCoPayForm1::ShowPatientFields()
{
    for (QWidget *widget : {static_cast<QWidget *>(LabelPatient),
                            static_cast<QWidget *>(MaskEditPatient),
                            static_cast<QWidget *>(SpeedButtonPatient)})
        widget->show();
}

// The card button depends on the user's clearance. TableInvoice is closed when the dialog ends, so
// showing the same window again would need another FormSetup().
int TCoPayForm1::ShowModal()
{
    BitBtnCard->setEnabled(HasClearance(CardChargeFeature));
    MaskEditAmount->setFocus();
    m_shown = true;
    const int result = ExecModalDialog(*this);
    m_shown = false;
    TableInvoice->Close();
    return result;
}

bool TCoPayForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's width is known only once the window is laid out, after the set-up.
    if (event->type() == QEvent::Resize && watched == DBGrid1->viewport())
        SizeBillColumns();
    // F5 opens the picker of the field it was pressed in and is swallowed, so the edit does not
    // see it; other events, the resize included, go on to QDialog.
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        if (watched == MaskEditCode)
            SpeedButtonCodeClick();
        else if (watched == MaskEditPatient)
            SpeedButtonPatientClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Switching the list on selects row 0 if there is one, so OK has a bill even when the user clicks
// none. FollowGrid() is called as well because currentRowChanged is silent when row 0 is already
// current.
void TCoPayForm1::ExistingChoiceClick()
{
    DataSource1->SetEnabled(RadioButtonExisting->isChecked());
    if (RadioButtonExisting->isChecked() && DataSource1->rowCount() > 0) {
        DBGrid1->setCurrentIndex(DataSource1->index(0, 0));
        FollowGrid(0);
    }
}

// editingFinished also fires when nothing was changed. Returning for the same code keeps the bill
// the user has chosen, since listing again would go back to the first row.
void TCoPayForm1::MaskEditPatientExit()
{
    AutoFillAccept(MaskEditPatient, AutoFill.PanelAutoFill);
    const QString code = MaskEditPatient->text().trimmed();
    if (code == PatientCode)
        return;
    PatientCode = code;
    ListBills();
}

void TCoPayForm1::SpeedButtonCodeClick()
{
    paymentpickers::PickPaymentCode(MaskEditCode, paymentpickers::TCodeListButtons::Hidden);
}

// A cancelled pick keeps the patient as it was. PatientCode is set before the focus moves, so a
// later exit from the patient field finds the same code and does not list the bills again.
void TCoPayForm1::SpeedButtonPatientClick()
{
    if (!paymentpickers::PickPatient(MaskEditPatient))
        return;
    PatientCode = MaskEditPatient->text().trimmed();
    ListBills();
    MemoNotes->setFocus();
}

// Without a payment nothing changes, and the user can take cash or try again. CardAmount keeps the
// charged sum apart from the edit's text, for BitBtnOKClick() to post.
void TCoPayForm1::BitBtnCardClick()
{
    const std::optional<TCardPayment> payment = ChargeCardPayment();
    if (!payment)
        return;
    MaskEditAmount->setText(MoneyText(payment->Amount));
    CardRouting = payment->Routing;
    CardAmount = payment->Amount;
    CardCharged = true;
    // The line must carry what the card paid, and a second charge would leave the first
    // with no line.
    MaskEditAmount->setReadOnly(true);
    BitBtnCard->setEnabled(false);
}

void TCoPayForm1::reject()
{
    // Nothing in this window sets CardCharged back, so after a charge the dialog ends through
    // accept() in BitBtnOKClick(), once the line is posted.
    if (CardCharged) {
        TranslatedMessageDlg(QStringLiteral("A card charge of %1 was taken and must be posted: "
                                            "choose the payment code and press OK.")
                                 .arg(MoneyText(CardAmount)),
                             mtWarning, mbOK);
        BitBtnOK->setFocus();
        return;
    }
    QDialog::reject();
}

// Checks first and posts last: payment code, amount, chosen bill, the question about another
// patient's bill, then a new bill's alerts. A failed check returns with the window open and the
// fields as typed.
void TCoPayForm1::BitBtnOKClick()
{
    const QString code = MaskEditCode->text().trimmed();
    try {
        auto codes = OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
        if (code.isEmpty() || !codes->FindKey({code})) {
            TranslatedMessageDlg(QStringLiteral("Invalid payment code."), mtError, mbOK);
            MaskEditCode->setFocus();
            return;
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Checked before a bill is opened, so a typing slip holds nothing. A card payment is what
    // the card was charged; a typed one is taken to the cent once, here, as the line keeps it.
    std::optional<TMoney> amount = ParseMoneyText(MaskEditAmount->text());
    if (amount)
        amount = amount->RoundedToCents();
    // Replaces even an amount that could not be read, so a charge of 25.00 is posted as 25.00 and
    // is not held up by the check below.
    if (CardCharged)
        amount = CardAmount;
    if (!amount) {
        TranslatedMessageDlg(NotAnAmount(QStringLiteral("Co-pay Amount"), MaskEditAmount->text()),
                             mtError, mbOK);
        MaskEditAmount->setFocus();
        return;
    }

    TCoPayRequest request;
    request.Patient = PatientCode;
    request.Provider = ProviderCode;
    request.ExistingBill = RadioButtonExisting->isChecked();
    if (request.ExistingBill) {
        if (!TableInvoice->Active() || !TableInvoice->HasRecord())
            return;
        request.BillNo = Field(*TableInvoice, "INVOICE").AsInteger();
    }
    try {
        // The question needs just Patient, ExistingBill and BillNo, so the rest of the request is
        // filled in after it. A new bill raises no question.
        const QString question = CoPayOtherPatientQuestion(request);
        if (!question.isEmpty()
            && TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes) {
            DBGrid1->setFocus();
            return;
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    request.Amount = *amount;
    request.Code = code;
    request.Notes = MemoNotes->toPlainText();
    if (CardCharged)
        request.CardRouting = CardRouting;
    TCoPayResult result;
    try {
        // PostCoPay() leaves these alerts to its caller. An engine error here ends the click
        // before a bill is opened.
        if (!request.ExistingBill)
            TAlertForm::CheckRecall(request.Patient, QStringLiteral("B"));
        result = PostCoPay(request);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    for (const TCoPayMessage &message : result.Messages)
        TranslatedMessageDlg(message.Text, message.Type, mbOK);
    // A refused bill or line leaves the window open: a card already charged still needs it.
    if (!result.Posted)
        return;
    // The closing message appears with the window already gone. accept() does not pass through
    // reject(), so a charged card no longer holds the dialog open.
    hide();
    TranslatedMessageDlg(CoPayDoneText(result), mtInformation, mbOK);
    accept();
}

// The unique_ptr takes the window before FormSetup() runs, so it is freed even when opening the
// bill table throws.
void OpenCoPay(const QString &patient, const QString &provider, TMoney amount)
{
    TCoPayForm1 *window = nullptr;
    CreateLocalisedForm(window);
    std::unique_ptr<TCoPayForm1> owner(window);
    window->FormSetup();
    window->SetCoPay(patient, provider, amount);
    window->ShowModal();
}
