/*
 * Shows and edits the insurance part of a patient's row: three insurance slots, dental pages and
 * general settings. The Bound helpers create widgets and list each with its field name.
 * AttachPatient hands the line edits to a TFieldBinder, while ShowRecord fills the other kinds,
 * whose own handlers write them back. The row is written only in edit, which TryEdit arranges, and
 * m_loading keeps handlers quiet while ShowRecord fills. BeforePatientPost has to run before the
 * row is saved, because typed codes, texts and dates may still exist only in the widgets.
 */
#include "patients/patientinsurancepage.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/callback.h"
#include "framework/contactlist.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/standinform.h"
#include "patients/champusform.h"
#include "patients/insurancerules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// These hooks start out empty, and calling an empty std::function throws, so each handler of this
// page tests its hook first and does nothing when it is unset.
std::function<void(const QString &, const QString &, TMoney)> OpenPatientCoPay;
// The code is an out parameter, used only when the hook returns true.
std::function<bool(QWidget *parent, QString &code)> PickFeeScheduleHook;
std::function<void(QWidget *, const QString &)> OpenPatientAuthorization;
// The choice is not in the return value: PickAccepted only says that one was made, and
// PickInsuredParty then reads the insured back from the patient's row.
std::function<int(const TResponsiblePartyRequest &)> SelectResponsibleParty;

namespace {

// Translates at each call, so the static tables below can hold plain text and need no translation
// at program start.
QString Tr(const char *text) { return TranslateText(QLatin1String(text)); }

// Indexed by slot minus 1, as slots are numbered 1 to 3 throughout. The ampersand marks the
// shortcut letter of the tab.
const char *const SlotTitles[3] = {"&Primary Insurance", "&Secondary Insurance",
                                   "&Tertiary Insurance"};
// Object names are kept apart from the titles because they are not translated, so a lookup by name
// works in any language.
const char *const SlotPageNames[3] = {"TabSheetPrimary", "TabSheetSecondary",
                                      "TabSheetTertiary"};

// Makes the small "..." button that stands beside a code box and opens its list.
QToolButton *ListButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    // A click leaves the focus in the box beside the button, so pressing it does not end the
    // editing of that box first.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Puts widgets side by side. Adding them to the layout makes the row their parent, whatever parent
// they were created with, so they are deleted with the row.
QWidget *Row(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    // The stretch takes the spare width, which keeps the widgets together at the left.
    layout->addStretch();
    return row;
}

} // namespace

TPatientInsurancePage::TPatientInsurancePage(QWidget *parent) : TPatientPage(parent)
{
    setObjectName(QStringLiteral("PatientInsurancePage"));

    // Must exist before the Build methods run, since they use it as the parent of their pages.
    PageControlIns = new QTabWidget(this);
    PageControlIns->setObjectName(QStringLiteral("PageControlIns"));
    for (int slot = 1; slot <= 3; ++slot)
        PageControlIns->addTab(BuildSlotPage(slot), Tr(SlotTitles[slot - 1]));
    TabSheetPrimary = Slots[0].Page;
    TabSheetSecondary = Slots[1].Page;
    TabSheetTertiary = Slots[2].Page;
    // Second pointers to the widgets in Slots, not widgets of their own.
    DBEditIns1Code = Slots[0].Code;
    DBEditIns2Code = Slots[1].Code;
    DBEditIns3Code = Slots[2].Code;
    // Both dental pages are built in either mode, because ShowRecord sets the co-pay radio buttons
    // without asking for DentalMode.
    TabSheetDentalCoPay = BuildDentalCoPayPage();
    TabSheetDentalClaims = BuildDentalClaimsPage();
    if (DentalMode) {
        PageControlIns->addTab(TabSheetDentalCoPay, Tr("Co-Pay"));
        PageControlIns->addTab(TabSheetDentalClaims, Tr("ADA Claims"));
    } else {
        // The pages are children of the tab widget without being tabs, so unless hidden they would
        // appear on top of it when it is shown.
        TabSheetDentalCoPay->hide();
        TabSheetDentalClaims->hide();
    }

    // What the whole tab holds besides the slots.
    auto *general = new QGroupBox(this);
    general->setObjectName(QStringLiteral("GroupBoxGeneral"));
    DBEditFee = BoundEdit(general, QStringLiteral("DBEditFee"), QStringLiteral("FEE_CODE"));
    SpeedButtonFee = ListButton(general, QStringLiteral("SpeedButtonFee"));
    LabelFee = new QLabel(general);
    LabelFee->setObjectName(QStringLiteral("LabelFee"));
    DBCheckBoxSigInfo = BoundCheck(general, QStringLiteral("DBCheckBoxSigInfo"),
                                   Tr("Signature on file - Release of Information"),
                                   QStringLiteral("SIG_INFO"));
    DBEditInfoDate = BoundDate(general, QStringLiteral("DBEditInfoDate"),
                               QStringLiteral("INFO_DATE"));
    DBCheckBoxSigAssign = BoundCheck(general, QStringLiteral("DBCheckBoxSigAssign"),
                                     Tr("Signature on file - Assignment of Benefits"),
                                     QStringLiteral("SIG_ASSIGN"));
    DBEditAssignDate = BoundDate(general, QStringLiteral("DBEditAssignDate"),
                                 QStringLiteral("ASSIGNDATE"));
    DBCheckBoxBillPat = BoundCheck(general, QStringLiteral("DBCheckBoxBillPat"),
                                   Tr("Bill Patient"), QStringLiteral("BILL_PAT"));
    DBCheckBoxEmailStmt = BoundCheck(general, QStringLiteral("DBCheckBoxEmailStmt"),
                                     Tr("E-Mail Statements"), QStringLiteral("EMAIL_STMT"));
    BitBtnChampus = new QPushButton(Tr("Cha&mpus"), general);
    BitBtnChampus->setObjectName(QStringLiteral("BitBtnChampus"));
    BitBtnAuthorization = new QPushButton(Tr("Authori&zation"), general);
    BitBtnAuthorization->setObjectName(QStringLiteral("BitBtnAuthorization"));
    auto *generalLayout = new QFormLayout(general);
    generalLayout->addRow(Tr("Fee Schedule"), Row(general, {DBEditFee, SpeedButtonFee, LabelFee}));
    generalLayout->addRow(Row(general, {DBCheckBoxSigInfo, DBEditInfoDate}));
    generalLayout->addRow(Row(general, {DBCheckBoxSigAssign, DBEditAssignDate}));
    generalLayout->addRow(Row(general, {DBCheckBoxBillPat, DBCheckBoxEmailStmt}));
    generalLayout->addRow(Row(general, {BitBtnChampus, BitBtnAuthorization}));

    // One panel serves the fee box and the three insurance code boxes; whichever box is left while
    // it is visible takes its entry.
    AutoFill = CreateAutoFillPanel(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControlIns, 1);
    layout->addWidget(general);

    connect(SpeedButtonFee, &QToolButton::clicked, this, &TPatientInsurancePage::PickFeeSchedule);
    // textChanged also fires when code sets the text, so the loading flag and the focus test limit
    // the lookup to changes made while the user is in the box.
    connect(DBEditFee, &QLineEdit::textChanged, this, [this] {
        if (!m_loading && DBEditFee->hasFocus() && FileForm && FileForm->FeeSchedule->Active())
            AutoFillLookup(DBEditFee, FileForm->FeeSchedule, QString(), afRight, AutoFill);
    });
    // Leaving the box with the panel still open accepts the panel's entry into FEE_CODE. The label
    // is then read from the row, not from the text in the box.
    connect(DBEditFee, &QLineEdit::editingFinished, this, [this] {
        if (AutoFill.PanelAutoFill && AutoFill.PanelAutoFill->isVisible() && m_patient
            && TryEdit())
            AutoFillAcceptField(*m_patient, QStringLiteral("FEE_CODE"), AutoFill.PanelAutoFill);
        RefreshLabels();
    });
    connect(BitBtnChampus, &QPushButton::clicked, this,
            &TPatientInsurancePage::BitBtnChampusClick);
    connect(BitBtnAuthorization, &QPushButton::clicked, this,
            &TPatientInsurancePage::BitBtnAuthorizationClick);
}

// Registers a line edit for a field. The real binding happens in AttachPatient, so an edit created
// after that call stays unbound until the next patient is attached.
QLineEdit *TPatientInsurancePage::BoundEdit(QWidget *parent, const QString &name,
                                            const QString &field)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    m_edits.append({edit, field});
    // The filter starts the edit of the patient on the first typed key and handles F5.
    edit->installEventFilter(this);
    return edit;
}

// Check boxes are not known to the field binder: ShowRecord fills them from m_checks, and the
// click handler here writes them straight to the field.
QCheckBox *TPatientInsurancePage::BoundCheck(QWidget *parent, const QString &name,
                                             const QString &caption, const QString &field)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    m_checks.append({box, field});
    // clicked comes from the user only, not from setChecked, so showing a record does not write it
    // back.
    connect(box, &QCheckBox::clicked, this, [this, box, field](bool checked) {
        if (m_loading)
            return;
        // The box has already changed when the click arrives, so a refused edit has to turn it
        // back.
        if (!TryEdit()) {
            const QSignalBlocker blocker(box);
            box->setChecked(!checked);
            return;
        }
        // Writes the value that came with the click rather than asking the box, since entering
        // edit can run ShowRecord, which puts the stored value back into the box.
        m_patient->FieldByName(field).SetAsBoolean(checked);
    });
    return box;
}

// Each item is a pair of stored code and shown caption. The caption becomes the item text and the
// code its data, so the row receives the code and never the translated caption.
QComboBox *TPatientInsurancePage::BoundCombo(QWidget *parent, const QString &name,
                                             const QString &field,
                                             const QList<QPair<QString, QString>> &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto &item : items)
        box->addItem(item.second, item.first);
    m_combos.append({box, field, items});
    // activated is sent for a user's pick only, unlike currentIndexChanged, which would also fire
    // when ShowRecord selects an item.
    connect(box, &QComboBox::activated, this, [this, box, field](int index) {
        if (m_loading || index < 0)
            return;
        if (!TryEdit()) {
            // The box already shows the refused pick; showing the record again brings back the
            // stored one.
            ShowRecord();
            return;
        }
        m_patient->FieldByName(field).SetAsString(box->itemData(index).toString());
        // Putting the patient into edit showed the stored record again, over the pick.
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index);
    });
    return box;
}

// A date is not written key by key, because a half-typed one cannot be converted. Typing only
// marks it dirty, and WriteDates stores it when the box is left or the patient is saved.
TMaskEdit *TPatientInsurancePage::BoundDate(QWidget *parent, const QString &name,
                                            const QString &field)
{
    auto *edit = new TMaskEdit(parent);
    edit->setObjectName(name);
    edit->SetEditMask(DateEditMask);
    AttachDateEditKeys(edit);
    edit->installEventFilter(this);
    m_dates.append({edit, field});
    // textEdited is not sent for setText, so filling the box from the record does not mark it
    // dirty.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
        for (TDateBinding &date : m_dates)
            if (date.Edit == edit)
                date.Dirty = true;
    });
    // Stores every dirty date, not just this one. The error is caught here because an exception
    // must not leave a slot into Qt's event loop; the failing date stays dirty and is tried again
    // at the next WriteDates.
    connect(edit, &QLineEdit::editingFinished, this, [this] {
        try {
            WriteDates();
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    return edit;
}

// Creates the widgets of one slot and stores them in Slots. The three pages differ only in the
// number inside object and field names, apart from the extra rows for slots 1 and 2.
QWidget *TPatientInsurancePage::BuildSlotPage(int slot)
{
    TSlotControls &c = Slots[slot - 1];
    auto *page = new QWidget(PageControlIns);
    page->setObjectName(QLatin1String(SlotPageNames[slot - 1]));
    c.Page = page;
    // Puts the slot number into a name pattern: for slot 2, "DBEditIns%1Code" becomes
    // "DBEditIns2Code".
    const auto name = [slot](const char *pattern) {
        return QString::fromLatin1(pattern).arg(slot);
    };
    c.Code = BoundEdit(page, name("DBEditIns%1Code"), SlotField(slot, "CODE"));
    c.CodeButton = ListButton(page, name("SpeedButtonIns%1Code"));
    c.Company = new QLabel(page);
    c.Company->setObjectName(name("LabelIns%1Company"));
    c.Insured = BoundEdit(page, name("DBEditIns%1Guar"), SlotField(slot, "GUAR"));
    c.InsuredButton = ListButton(page, name("SpeedButtonIns%1Guar"));
    c.InsuredCaption = new QLabel(page);
    c.InsuredCaption->setObjectName(name("LabelIns%1Guar"));
    c.Relation = BoundCombo(page, name("DBComboBoxIns%1Rel"), SlotField(slot, "GREL"),
                            RelationshipItems());
    c.Id = BoundEdit(page, name("DBEditIns%1ID"), SlotField(slot, "ID"));
    c.Group = BoundEdit(page, name("DBEditIns%1Group"), SlotField(slot, "GROUP"));
    c.Program = BoundEdit(page, name("DBEditIns%1Name"), SlotField(slot, "NAME"));
    c.Type = BoundCombo(page, name("DBComboBoxIns%1Type"), SlotField(slot, "TYPE"),
                        InsuranceTypeItems());
    c.Deductible = BoundEdit(page, name("DBEditIns%1Ded"), SlotField(slot, "DED"));
    c.DeductiblePaid = BoundEdit(page, name("DBEditIns%1DedPd"), SlotField(slot, "DEDPD"));
    c.AlwaysBill = BoundCheck(page, name("DBCheckBoxIns%1Bill"), Tr("Always Bill"),
                              SlotField(slot, "BILL"));
    c.Assignment = BoundCheck(page, name("DBCheckBoxIns%1Assgn"), Tr("Accept Assignment"),
                              SlotField(slot, "ASSGN"));
    c.Effective = BoundDate(page, name("DBEditIns%1Eff"), SlotField(slot, "EFF"));
    c.Expire = BoundDate(page, name("DBEditIns%1Exp"), SlotField(slot, "EXP"));

    auto *form = new QFormLayout(page);
    form->addRow(Tr("Insurance Code"), Row(page, {c.Code, c.CodeButton, c.Company}));
    form->addRow(Tr("Insured"), Row(page, {c.Insured, c.InsuredButton, c.InsuredCaption}));
    form->addRow(Tr("Relationship"), c.Relation);
    form->addRow(Tr("ID No."), c.Id);
    form->addRow(Tr("Group No."), c.Group);
    form->addRow(Tr("Program Name"), c.Program);
    form->addRow(Tr("Insurance Type"), c.Type);
    form->addRow(Tr("Annual Deductible"), c.Deductible);
    form->addRow(Tr("Deductible Paid"), c.DeductiblePaid);
    form->addRow(Row(page, {c.AlwaysBill, c.Assignment}));
    // The calendar and spin buttons of slots 1 to 3 are numbered across the slots.
    static constexpr int CalendarNumbers[3][2] = {{1, 2}, {6, 7}, {8, 9}};
    // Wraps a date box with its buttons, where which is 0 for the effective date and 1 for the
    // expire date. The callbacks give the buttons the same way into edit, and the same storing and
    // error message, as typing has.
    const auto dateRow = [this, slot](TMaskEdit *edit, int which) {
        QWidget *row = DateEditWithButtons(
            edit, [this] { return TryEdit(); },
            [this] {
                try {
                    WriteDates();
                } catch (const EConvertError &error) {
                    TranslatedMessageDlg(error.Message(), mtError, mbOK);
                }
            });
        // The calendar number comes from the table, the spin number is calculated. The expire date
        // of slot 2 gets SpeedButton7 and SpinButton4, from 2 * (2 - 1) + 1 + 1.
        NameDateButtons(
            row, edit, QStringLiteral("SpeedButton%1").arg(CalendarNumbers[slot - 1][which]),
            QStringLiteral("SpinButton%1").arg(2 * (slot - 1) + which + 1));
        return row;
    };
    form->addRow(Tr("Effective Date"), dateRow(c.Effective, 0));
    form->addRow(Tr("Expire Date"), dateRow(c.Expire, 1));
    // These fields exist once per patient and not per slot. CoPayClick later reads DBEditCoPay,
    // which is created only here.
    if (slot == 1) {
        DBEditCoPay = BoundEdit(page, QStringLiteral("DBEditCoPay"), QStringLiteral("COPAY"));
        form->addRow(Tr("Co-Pay per Visit"), DBEditCoPay);
        DBComboBoxContract = BoundCombo(page, QStringLiteral("DBComboBoxContract"),
                                        QStringLiteral("PRI_CTTYPE"), ContractTypeItems());
        form->addRow(Tr("Contract Type"), DBComboBoxContract);
    } else if (slot == 2) {
        DBComboBoxSecondary = BoundCombo(page, QStringLiteral("DBComboBoxSecondary"),
                                         QStringLiteral("SCNDRY_RSN"), SecondaryTypeItems());
        form->addRow(Tr("Type of Secondary"), DBComboBoxSecondary);
    }

    // Connected to textChanged so that the tab caption also follows a code filled in from the
    // record; the handler itself decides what applies to typing only.
    connect(c.Code, &QLineEdit::textChanged, this, [this, slot] { InsuranceCodeChanged(slot); });
    connect(c.Code, &QLineEdit::editingFinished, this, [this, slot] { InsuranceCodeExit(slot); });
    connect(c.CodeButton, &QToolButton::clicked, this,
            [this, slot] { PickInsuranceCompany(slot); });
    connect(c.InsuredButton, &QToolButton::clicked, this,
            [this, slot] { PickInsuredParty(slot); });
    // Set by typing only. InsuredCodeExit uses it to tell a typed code from one that was merely
    // shown or picked.
    connect(c.Insured, &QLineEdit::textEdited, this,
            [this, slot] { m_insuredTyped[slot - 1] = true; });
    // The order matters: the first call stores the insured in the row, and the second reads
    // caption and relationship from that row.
    connect(c.Insured, &QLineEdit::editingFinished, this, [this, slot] {
        InsuredCodeExit(slot);
        DBEditInsCodeChange(slot);
    });
    return page;
}

// Builds the co-pay page of dental mode: an amount per visit, five percentages, and the choice
// between the patient's percentages and the amounts of the code list.
QWidget *TPatientInsurancePage::BuildDentalCoPayPage()
{
    auto *page = new QWidget(PageControlIns);
    page->setObjectName(QStringLiteral("TabSheetDentalCoPay"));
    auto *form = new QFormLayout(page);
    // Bound to the same COPAY field as DBEditCoPay on the primary page, so the row holds one
    // amount for both boxes.
    form->addRow(Tr("Per Visit"),
                 BoundEdit(page, QStringLiteral("DBEditDentalCoPay"), QStringLiteral("COPAY")));
    const QList<QPair<const char *, const char *>> percents = {
        {"Preventative", "CP_PREV"}, {"Basic", "CP_BASIC"}, {"Major", "CP_MAJOR"},
        {"Orthodontic", "CP_ORTHO"}, {"Other", "CP_OTHER"}};
    // The object name is made from the field name, for example DBEditCP_PREV, so renaming a field
    // here renames its widget too.
    for (const auto &[caption, field] : percents)
        form->addRow(Tr(caption), BoundEdit(page, QStringLiteral("DBEdit") + QLatin1String(field),
                                            QLatin1String(field)));
    auto *method = new QGroupBox(Tr("Select the Co-Pay Method"), page);
    method->setObjectName(QStringLiteral("DBRadioGroupCoPay"));
    RadioButtonCoPayCodes = new QRadioButton(
        Tr("Use co-pay amounts from the billing code list, fee schedule"), method);
    RadioButtonCoPayCodes->setObjectName(QStringLiteral("RadioButtonCoPayCodes"));
    RadioButtonCoPayPatient = new QRadioButton(
        Tr("Use the co-pay percentages for this patient as indicated right"), method);
    RadioButtonCoPayPatient->setObjectName(QStringLiteral("RadioButtonCoPayPatient"));
    auto *methodLayout = new QVBoxLayout(method);
    methodLayout->addWidget(RadioButtonCoPayCodes);
    methodLayout->addWidget(RadioButtonCoPayPatient);
    form->addRow(method);
    // Two buttons share one boolean field: CP_PATIENT is true for the patient's percentages and
    // false for the code list.
    for (QRadioButton *button : {RadioButtonCoPayCodes, RadioButtonCoPayPatient}) {
        connect(button, &QRadioButton::clicked, this, [this, button] {
            if (m_loading)
                return;
            if (!TryEdit()) {
                // The click has already moved the mark to the other button; ShowRecord sets both
                // from the stored value again.
                ShowRecord();
                return;
            }
            m_patient->FieldByName(QStringLiteral("CP_PATIENT"))
                .SetAsBoolean(button == RadioButtonCoPayPatient);
        });
    }
    return page;
}

// Builds the page of dental claim details. All its fields go through the same Bound helpers, so it
// needs no handlers of its own.
QWidget *TPatientInsurancePage::BuildDentalClaimsPage()
{
    auto *page = new QWidget(PageControlIns);
    page->setObjectName(QStringLiteral("TabSheetDentalClaims"));
    auto *layout = new QVBoxLayout(page);

    auto *accident = new QGroupBox(Tr("Accident"), page);
    auto *accidentLayout = new QFormLayout(accident);
    const QList<std::tuple<const char *, const char *, const char *>> accidents = {
        {"Occupational", "ACC_OCCUP", "ACC_DESC1"},
        {"Auto", "ACC_AUTO", "ACC_DESC2"},
        {"Other", "ACC_OTHER", "ACC_DESC3"}};
    // Flag and description are separate fields: clearing a box leaves its text in the row.
    for (const auto &[caption, flag, desc] : accidents)
        accidentLayout->addRow(
            BoundCheck(accident, QStringLiteral("DBCheckBox") + QLatin1String(flag), Tr(caption),
                       QLatin1String(flag)),
            BoundEdit(accident, QStringLiteral("DBEdit") + QLatin1String(desc),
                      QLatin1String(desc)));
    layout->addWidget(accident);

    auto *prosthesis = new QGroupBox(Tr("Prosthesis"), page);
    auto *prosLayout = new QFormLayout(prosthesis);
    prosLayout->addRow(BoundCheck(prosthesis, QStringLiteral("DBCheckBoxProsInit"),
                                  Tr("Initial Placement"), QStringLiteral("PROS_INIT")));
    prosLayout->addRow(Tr("Reason to Replace"),
                       BoundEdit(prosthesis, QStringLiteral("DBEditProsReas"),
                                 QStringLiteral("PROS_REAS")));
    prosLayout->addRow(Tr("Date of Prior"), BoundDate(prosthesis, QStringLiteral("DBEditProsDate"),
                                                     QStringLiteral("PROS_DATE")));
    layout->addWidget(prosthesis);

    auto *ortho = new QGroupBox(Tr("Orthodontics"), page);
    auto *orthoLayout = new QFormLayout(ortho);
    orthoLayout->addRow(BoundCheck(ortho, QStringLiteral("DBCheckBoxOrtho"),
                                   Tr("Orthodontic Treatment"), QStringLiteral("ORTHO")));
    orthoLayout->addRow(Tr("Date Placed"), BoundDate(ortho, QStringLiteral("DBEditOrthoDate"),
                                                    QStringLiteral("ORTHO_DATE")));
    orthoLayout->addRow(Tr("Months Remaining"),
                        BoundEdit(ortho, QStringLiteral("DBEditOrthoMos"),
                                  QStringLiteral("ORTHO_MOS")));
    layout->addWidget(ortho);

    auto *radio = new QWidget(page);
    auto *radioLayout = new QFormLayout(radio);
    radioLayout->addRow(BoundCheck(radio, QStringLiteral("DBCheckBoxRadiographs"),
                                   Tr("Radiographs"), QStringLiteral("RADIOGRPHS")),
                        BoundEdit(radio, QStringLiteral("DBEditRadioNo"),
                                  QStringLiteral("RADIO_NO")));
    layout->addWidget(radio);
    layout->addStretch();
    return page;
}

// Moves the page to another patient table, or to none when the pointer is null. It may be called
// repeatedly, as the old connections and the old binder are removed first.
void TPatientInsurancePage::AttachPatient(TTable *patient)
{
    // Without this, changes in the previous table would still redraw the page.
    if (m_patient)
        disconnect(m_patient, nullptr, this, nullptr);
    m_patient = patient;
    // The binder belongs to one table, so it is replaced, not reused. With no patient it stays
    // null, which BeforePatientPost checks.
    delete DSPatient;
    DSPatient = nullptr;
    if (!patient)
        return;
    DSPatient = new TFieldBinder(patient, this);
    DSPatient->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };
    // Only the line edits go to the binder; checks, combos, dates and radio buttons are handled by
    // this class.
    for (const TEditBinding &binding : m_edits)
        DSPatient->Bind(binding.Edit, binding.Field);
    connect(patient, &TTable::RecordChanged, this, [this] {
        if (!m_loading)
            ShowRecord();
    });
    // Redraws when an edit starts as well as when it ends. After a cancel this brings the stored
    // values back, and at the start it is why handlers set a widget again after TryEdit.
    connect(patient, &TTable::StateChanged, this, [this] {
        if (!m_loading)
            ShowRecord();
    });
    ShowRecord();
}

// An inserted row that was never saved counts as being in edit too. False when no patient is
// attached.
bool TPatientInsurancePage::Editing() const
{
    return m_patient && (m_patient->State() == TDataSetState::Edit
                         || m_patient->State() == TDataSetState::Insert);
}

// The way into edit for the handlers of this page. It tells the user about a database error
// itself, so on false a caller only undoes what its widget already shows and writes nothing.
bool TPatientInsurancePage::TryEdit()
{
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return false;
    // A row already in edit or insert is left as it is, so pending changes go on.
    if (Editing())
        return true;
    try {
        m_patient->Edit();
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    } catch (const EAbort &) {
        return false;
    }
}

bool TPatientInsurancePage::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into a field starts the edit of the patient, as data-aware controls do.
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        // F5 opens the list that belongs to the box with the focus and is swallowed there. In
        // other boxes it goes on to the normal handling below.
        if (key->key() == Qt::Key_F5) {
            for (int slot = 1; slot <= 3; ++slot) {
                if (watched == Slots[slot - 1].Code) {
                    PickInsuranceCompany(slot);
                    return true;
                }
                if (watched == Slots[slot - 1].Insured) {
                    PickInsuredParty(slot);
                    return true;
                }
            }
            if (watched == DBEditFee) {
                PickFeeSchedule();
                return true;
            }
        }
        // Date boxes react to keys of their own besides ordinary typing, and these must start the
        // edit as well.
        bool dateKey = false;
        for (const TDateBinding &date : std::as_const(m_dates))
            dateKey = dateKey || (date.Edit == watched && IsDateEditKey(key));
        // When the patient cannot be edited the key is swallowed, so the box does not show text
        // that could not be stored. Once in edit, keys pass without another attempt.
        if ((IsEditingKey(key) || dateKey) && !Editing() && !TryEdit())
            return true;
    }
    return TPatientPage::eventFilter(watched, event);
}

// Fills the widgets from the current row, and blanks checks, combos and dates when there is none.
// It runs on every record or state change, including those caused by the page's own writes, so it
// must not destroy what the user is typing.
void TPatientInsurancePage::ShowRecord()
{
    if (!m_patient || !m_patient->Active())
        return;
    // Stays set until all widgets are filled. There is no return before it is cleared; one added
    // in between would leave the handlers switched off.
    m_loading = true;
    const bool hasRecord = m_patient->HasRecord();
    // A record no longer in edit has dropped whatever was typed.
    if (!Editing())
        std::fill(std::begin(m_insuredTyped), std::end(m_insuredTyped), false);
    for (const TCheckBinding &check : m_checks) {
        const QSignalBlocker blocker(check.Box);
        check.Box->setChecked(hasRecord && m_patient->FieldByName(check.Field).AsBoolean());
    }
    for (const TComboBinding &combo : m_combos) {
        const QSignalBlocker blocker(combo.Box);
        const QString code = hasRecord ? m_patient->FieldByName(combo.Field).AsString() : QString();
        combo.Box->setCurrentIndex(ItemIndexOfCode(combo.Items, code));
    }
    // A date typed but not yet stored survives a redraw while the patient is in edit. Ticking a
    // box halfway through a date could otherwise wipe it. Out of edit the typed text is dropped
    // and the stored date shown.
    for (TDateBinding &date : m_dates) {
        if (date.Dirty && Editing())
            continue;
        date.Dirty = false;
        const TField field = m_patient->FieldByName(date.Field);
        // A null date appears as the blank mask and not as some default day.
        const QString text =
            hasRecord && !field.IsNull() ? DateToShortText(field.AsDate()) : BlankDate;
        // The same date shown again keeps the caret and selection of the key that put the
        // patient into edit.
        if (DateEditText(date.Edit) == text)
            continue;
        const QSignalBlocker blocker(date.Edit);
        date.Edit->setText(text);
    }
    {
        const bool patientPays =
            hasRecord && m_patient->FieldByName(QStringLiteral("CP_PATIENT")).AsBoolean();
        const QSignalBlocker a(RadioButtonCoPayCodes);
        const QSignalBlocker b(RadioButtonCoPayPatient);
        RadioButtonCoPayCodes->setChecked(!patientPays);
        RadioButtonCoPayPatient->setChecked(patientPays);
    }
    // Cleared before the captions are refreshed, since those only read the row and box texts,
    // apart from the relationship that DBEditInsCodeChange may correct.
    m_loading = false;
    if (!hasRecord)
        return;
    RefreshSlotCaptions();
    RefreshLabels();
    for (int slot = 1; slot <= 3; ++slot)
        DBEditInsCodeChange(slot);
}

// Uses the text in the box, not the stored field, so the tab follows typing. With the code AB1 the
// first tab reads "Primary Insurance - AB1"; an empty box leaves the plain title.
void TPatientInsurancePage::RefreshSlotCaptions()
{
    for (int slot = 1; slot <= 3; ++slot) {
        const QString code = Slots[slot - 1].Code->text().trimmed();
        QString caption = Tr(SlotTitles[slot - 1]);
        if (!code.isEmpty())
            caption += QStringLiteral(" - ") + code;
        PageControlIns->setTabText(PageControlIns->indexOf(Slots[slot - 1].Page), caption);
    }
}

// Looks up the names behind the stored codes. It reads the row, so a code still being typed
// changes the labels only after it is stored.
void TPatientInsurancePage::RefreshLabels()
{
    if (!m_patient || !m_patient->HasRecord())
        return;
    for (int slot = 1; slot <= 3; ++slot)
        Slots[slot - 1].Company->setText(
            InsuranceCompanyName(m_patient->FieldByName(SlotField(slot, "CODE")).AsString()));
    QString fee;
    const QString feeCode = m_patient->FieldByName(QStringLiteral("FEE_CODE")).AsString().trimmed();
    if (!feeCode.isEmpty()) {
        // A private table on the same data, closed at the end of the block. Searching in the
        // shared FeeSchedule would change its index and move its current record for the others who
        // use it.
        TTable schedule;
        CloneTableSettings(schedule, *FileForm->FeeSchedule);
        schedule.SetIndexName(QStringLiteral("CODE"));
        schedule.Open();
        if (schedule.FindKey({feeCode}))
            fee = schedule.FieldByName(QStringLiteral("DESC")).AsString();
    }
    // Empty when there is no code or the code is not in the schedule, which clears the name of an
    // earlier one.
    LabelFee->setText(fee);
}

// Runs on each change of the text, whether typed or filled in. The lookup needs the focus, the
// caption is always refreshed, and the billing flag needs a patient in edit.
void TPatientInsurancePage::InsuranceCodeChanged(int slot)
{
    QLineEdit *edit = Slots[slot - 1].Code;
    if (!m_loading && edit->hasFocus() && FileForm && FileForm->Contact->Active())
        AutoFillLookup(edit, FileForm->Contact, QStringLiteral("I"), afRight, AutoFill);
    RefreshSlotCaptions();
    // A primary insurance is billed unless staff say otherwise; the others keep their flag.
    if (slot == 1 && !edit->text().trimmed().isEmpty() && Editing()) {
        const TField bill = m_patient->FieldByName(QStringLiteral("INS1_BILL"));
        if (!bill.AsBoolean()) {
            bill.SetAsBoolean(true);
            // Sets the box beside the field, with signals blocked.
            const QSignalBlocker blocker(Slots[0].AlwaysBill);
            Slots[0].AlwaysBill->setChecked(true);
        }
    }
}

// Takes the entry of the open panel into this slot's code field; with the panel closed only the
// labels are refreshed.
void TPatientInsurancePage::InsuranceCodeExit(int slot)
{
    if (AutoFill.PanelAutoFill && AutoFill.PanelAutoFill->isVisible() && TryEdit())
        AutoFillAcceptField(*m_patient, SlotField(slot, "CODE"), AutoFill.PanelAutoFill);
    RefreshLabels();
}

// Shows who the insured is, from the type and code stored in the row, and brings the relationship
// into line with it.
void TPatientInsurancePage::DBEditInsCodeChange(int slot)
{
    if (!m_patient || !m_patient->HasRecord())
        return;
    bool self = false;
    const QString caption =
        InsuredCaption(m_patient->FieldByName(SlotField(slot, "GTYPE")).AsString(),
                       m_patient->FieldByName(SlotField(slot, "GUAR")).AsString(), &self);
    Slots[slot - 1].InsuredCaption->setText(caption);
    const TField relation = m_patient->FieldByName(SlotField(slot, "GREL"));
    // A patient who is their own insured gets relationship M. It is written only in edit and only
    // when different, so a redraw caused by this write finds M already there and does not write
    // again.
    if (self && Editing() && relation.AsString() != u"M")
        relation.SetAsString(QStringLiteral("M"));
    // The relationship shown is the one stored beside the insured just shown.
    const QSignalBlocker blocker(Slots[slot - 1].Relation);
    Slots[slot - 1].Relation->setCurrentIndex(
        ItemIndexOfCode(RelationshipItems(), relation.AsString()));
}

// Turns a typed code into an insured party and stores its type and code together. Called when the
// box is left and again before saving; the typed flag makes a second call do nothing.
void TPatientInsurancePage::InsuredCodeExit(int slot)
{
    if (!m_insuredTyped[slot - 1])
        return;
    // Cleared before any exit below, so a refused edit or a failed lookup is not repeated with the
    // same text.
    m_insuredTyped[slot - 1] = false;
    if (!TryEdit())
        return;
    const QString typed = Slots[slot - 1].Insured->text().trimmed();
    // An emptied box names no party, so none is looked up and the stored type stays as it is.
    if (typed.isEmpty())
        return;
    try {
        // The type already stored and the patient's own code go in with the text, as the code
        // alone does not say what kind of party is meant.
        const TInsuredParty party =
            TypedInsured({m_patient->FieldByName(SlotField(slot, "GTYPE")).AsString(), typed},
                         m_patient->FieldByName(QStringLiteral("CODE")).AsString());
        WriteInsured(*m_patient, slot, party);
        // The box shows the code as stored, which the field binder would otherwise write
        // over with the text as typed.
        QLineEdit *edit = Slots[slot - 1].Insured;
        const QSignalBlocker blocker(edit);
        edit->setText(m_patient->FieldByName(SlotField(slot, "GUAR")).AsString());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Lets the user choose the company from the contact list and stores its code in the slot.
void TPatientInsurancePage::PickInsuranceCompany(int slot)
{
    QLineEdit *edit = Slots[slot - 1].Code;
    edit->setFocus();
    EnsureRegisteredForm(8);
    if (!ContactList) {
        if (auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(8)))
            standIn->FormSetup();
        return;
    }
    const QString field = SlotField(slot, "CODE");
    ContactList->SetCallBackRef(DataSetRef(m_patient), field, {});
    const int insuranceView = 4;
    const int result = ContactList->PickContact(edit->text(), insuranceView, 0);
    // Edit is entered only after a choice was accepted, so a cancelled list leaves the patient
    // alone. The chosen code is read from the current record of the shared Contact table, so
    // nothing may move that table in between.
    if (result == PickAccepted && TryEdit())
        m_patient->FieldByName(field).SetAsString(
            FileForm->Contact->FieldByName(QStringLiteral("CODE")).AsString());
    // Done after a cancel too, so that the shared list does not keep the insurance view for its
    // next user.
    ContactList->ComboBoxView->setCurrentIndex(0);
    RefreshLabels();
}

// Lets the user choose who is insured. The dialog works on the row itself, and this method then
// settles the stored result and the caption.
void TPatientInsurancePage::PickInsuredParty(int slot)
{
    Slots[slot - 1].Insured->setFocus();
    if (!SelectResponsibleParty)
        return;
    TResponsiblePartyRequest request;
    request.Record = m_patient;
    request.TypeField = QStringLiteral("INS%1_GTYPE").arg(slot);
    request.CodeField = QStringLiteral("INS%1_GUAR").arg(slot);
    request.Patient = m_patient;
    // Only the primary slot gives a target to fill; when that is done all three captions are
    // refreshed, not just the first.
    if (slot == 1) {
        request.TargetDataSet = [this] { return m_patient; };
        request.TargetField = QStringLiteral("INS1_GUAR");
        request.TargetDone = [this] {
            for (int each = 1; each <= 3; ++each)
                DBEditInsCodeChange(each);
        };
    }
    // A pick replaces typed text. If the flag stayed set, leaving the box would treat the typed
    // code as the newer one and store it over the pick.
    m_insuredTyped[slot - 1] = false;
    try {
        // Tests Editing rather than calling TryEdit: only a row the selection left in edit is
        // changed. What it stored is read back, adjusted with the patient's own code and written
        // again.
        if (SelectResponsibleParty(request) == PickAccepted && Editing()) {
            const QString own = m_patient->FieldByName(QStringLiteral("CODE")).AsString();
            WriteInsured(*m_patient, slot, ChosenInsured(StoredInsured(*m_patient, slot), own));
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Also runs after a cancel or an error, so caption and relationship match whatever the row now
    // holds.
    DBEditInsCodeChange(slot);
}

void TPatientInsurancePage::PickFeeSchedule()
{
    DBEditFee->setFocus();
    if (!PickFeeScheduleHook)
        return;
    QString code;
    // The order of the tests matters: the list opens only for an attached patient, and edit starts
    // only after a code was picked.
    if (!m_patient || !PickFeeScheduleHook(this, code) || !TryEdit())
        return;
    m_patient->FieldByName(QStringLiteral("FEE_CODE")).SetAsString(code);
    {
        // The box has the focus here, so an unblocked change would open the auto-fill panel as if
        // the code had been typed.
        const QSignalBlocker blocker(DBEditFee);
        DBEditFee->setText(code);
    }
    RefreshLabels();
}

// The form works on a copy of the values: FillFrom reads the row before it opens, and only OK
// followed by a successful edit writes them back.
void TPatientInsurancePage::BitBtnChampusClick()
{
    if (!m_patient || !m_patient->HasRecord())
        return;
    auto champus = FreshLocalisedWindow<TChampusForm>(this);
    champus->FillFrom(*m_patient);
    ExecModalDialog(*champus);
    if (champus->ResultCode == TChampusForm::ResultOk && TryEdit())
        champus->WriteTo(*m_patient);
}

void TPatientInsurancePage::BitBtnAuthorizationClick()
{
    if (!OpenPatientAuthorization || !m_patient || !m_patient->HasRecord())
        return;
    OpenPatientAuthorization(this, m_patient->FieldByName(QStringLiteral("CODE")).AsString());
}

void TPatientInsurancePage::CoPayClick(const QString &providerCode)
{
    if (!OpenPatientCoPay || !m_patient || !m_patient->HasRecord())
        return;
    // Takes the amount from the box, so a co-pay typed but not yet stored is already used.
    OpenPatientCoPay(m_patient->FieldByName(QStringLiteral("CODE")).AsString(), providerCode,
                     CoPayAmountFromText(DBEditCoPay->text()));
    // Reads the row again, so that changes made to it by the co-pay window show here.
    m_patient->Refresh();
}

// Prepares the tab for display, starting at the primary insurance whatever tab was open before.
void TPatientInsurancePage::LoadPage()
{
    PageControlIns->setCurrentWidget(TabSheetPrimary);
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return;
    // A patient without a stored choice gets an explicit false. Opening the page can therefore put
    // the patient into edit; if that is refused the field simply stays null.
    if (m_patient->FieldByName(QStringLiteral("EMAIL_STMT")).IsNull() && TryEdit())
        m_patient->FieldByName(QStringLiteral("EMAIL_STMT")).SetAsBoolean(false);
    ShowRecord();
}

// Stores the dates the user changed and leaves the rest alone. Outside an edit it does nothing and
// the marks remain for ShowRecord to clear.
void TPatientInsurancePage::WriteDates()
{
    if (!m_patient || !Editing())
        return;
    for (TDateBinding &date : m_dates) {
        if (!date.Dirty)
            continue;
        // If this throws, the dates before it are already stored, while this one and those after
        // it stay dirty for the next attempt.
        SetDateField(*m_patient, date.Field, DateEditText(date.Edit));
        date.Dirty = false;
    }
}

// Brings everything still in the widgets into the row before it is saved, or stops the save.
// Insured codes come first, because resolving one can rewrite its box, and WriteAll then takes the
// text from the boxes.
void TPatientInsurancePage::BeforePatientPost()
{
    // A code typed into an Insured box that saving leaves without an exit is taken as well.
    for (int slot = 1; slot <= 3; ++slot)
        InsuredCodeExit(slot);
    // A value that the binder cannot write stops the save, so the row is not saved with only part
    // of the input.
    if (DSPatient && !DSPatient->WriteAll())
        Abort();
    try {
        WriteDates();
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        // The user has seen the message, and the date stays dirty in its box to be corrected
        // before saving again.
        Abort();
    }
}
