/*
 * Shows the billing options of one bill and edits them directly in that bill's row.
 * OpenBillOptions hands over the tables and runs the window modally; FormShow puts the bill in
 * edit, fills missing values and loads the controls, and then OK posts the edit or Cancel drops
 * it. The controls are bound to fields by name through m_bill, so a method that writes a field
 * itself must reload the control afterwards. F5 in the code fields opens pick lists, whose choice
 * is read from the shared contact or employee table, while plain lookups use cloned tables and
 * leave the shared ones where they stand.
 */
#include "billing/billoptionsform.h"

#include "billing/billingcustomform.h"
#include "billing/billingform.h"
#include "billing/guarantorselectform.h"
#include "billing/invoicelist.h"
#include "billing/ledgerrules.h"
#include "billing/recordcontrols.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/autofill.h"
#include "framework/contactlist.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "framework/notespage.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "platform/dictationengine.h"
#include "shell/audittrailform.h"
#include "shell/employeelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The one window that OpenBillOptions reuses; null until the form registry has made it, and set
// back to null by the destructor.
TBillOptionsForm *BillOptionsForm = nullptr;

// Hooks to companion windows, kept in a function-local static so that they exist at first use
// whatever the start-up order. A hook may be unset, so the callers here test it before the call.
TBillCompanions &BillCompanions()
{
    static TBillCompanions companions;
    return companions;
}

namespace {

QString Tr(const char *text) { return TranslateText(QLatin1String(text)); }
QString L(const char *text) { return QLatin1String(text); }

// A null table counts as not in edit, so callers may pass DataSource1 or ClientTable without
// testing it first. Insert counts too: a new row also has something to post or cancel.
bool InEdit(const TTable *table)
{
    return table
           && (table->State() == TDataSetState::Edit || table->State() == TDataSetState::Insert);
}

QString Text(TTable &table, const QString &name)
{
    return table.FieldByName(name).AsString();
}

using TItems = QList<QPair<QString, QString>>;

// Builds the code and caption pairs of a combo box. An empty caption is passed on as an empty
// string and not sent to the translation, which is how the blank first entry of several lists is
// made.
TItems Translated(std::initializer_list<std::pair<const char *, const char *>> items)
{
    TItems result;
    for (const auto &[code, text] : items)
        result.append({L(code), *text ? Tr(text) : QString()});
    return result;
}

// The three insurances have the same fields under numbered names, so Prefix(2) + "CODE" gives
// INS2_CODE. The number runs from 1 to 3, while the control arrays run from 0 to 2.
QString Prefix(int insurance) { return QStringLiteral("INS%1_").arg(insurance); }

// A contact's or patient's name as the labels show it.
QString PersonName(TTable &table)
{
    return Text(table, L("LASTNAME")).trimmed() + L(", ") + Text(table, L("FIRSTNAME")).trimmed()
           + L(" ") + Text(table, L("MIDDLE")).trimmed();
}

// Bound to a scope, so the pointer is restored on an early return or an exception too. Qt stacks
// override cursors, which lets these nest.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The table is given to m_bill as a function because DataSource1 is set only later, by
// OpenBillOptions, and can be another table at the next opening.
TBillOptionsForm::TBillOptionsForm(QWidget *parent)
    : QDialog(parent), m_bill(new TRecordControls([this] { return DataSource1; }))
{
    setObjectName(QStringLiteral("BillOptionsForm"));
    setWindowTitle(Tr("Billing Options"));
    m_bill->OnError = [this](const QString &message) { Fail(message); };
    m_bill->OnChanged = [this](const QString &field) {
        if (field == u"LAB")
            LabChanged();
        // Two controls show these fields.
        if (field == u"ACC_DATE" || field == u"LOCATION")
            m_bill->LoadField(field);
        // The names beside the codes are looked up, not stored, and go stale when a code changes.
        // INS2_CODE and INS2_GUAR pass this test; INS2_GROUP does not.
        if (field.startsWith(u"INS") && (field.endsWith(u"_CODE") || field.endsWith(u"_GUAR")))
            ShowNames();
    };
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    // The builders create the edits that the type-ahead below is attached to, so they must run
    // first. Their order is also the order of the tabs.
    BuildBilling();
    for (int insurance = 1; insurance <= 3; ++insurance)
        BuildInsurance(insurance);
    BuildClaim();
    BuildAccident();
    BuildChiro();
    BuildDental();
    BuildNotes();

    const TAutoFillPanel autoFill = CreateAutoFillPanel(this);
    // PracticeData() is asked for only while FileForm exists; without it the type-ahead gets a
    // null table.
    const auto contacts = [] { return FileForm ? PracticeData().Contact : nullptr; };
    for (QLineEdit *edit : DBEditInsCode)
        m_bill->TypeAhead(edit, contacts, L("I"), autoFill);
    m_bill->TypeAhead(DBEditFacility, contacts, L("F"), autoFill);
    m_bill->TypeAhead(DBEditRefCode, contacts, L("P"), autoFill);
    m_bill->TypeAhead(DBEditLocation, contacts, L("L"), autoFill);
    m_bill->TypeAhead(DBEditProvider, [] { return FileForm ? PracticeData().Employee : nullptr; },
                      QString(), autoFill);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const auto button = [&](QPushButton *&target, const char *name, const char *caption,
                            void (TBillOptionsForm::*handler)()) {
        target = new QPushButton(Tr(caption), this);
        target->setObjectName(L(name));
        // In a QDialog, Enter presses an auto-default button. Turning that off keeps Enter in an
        // edit from closing the window or starting one of the other actions.
        target->setAutoDefault(false);
        buttons->addWidget(target);
        if (handler)
            connect(target, &QPushButton::clicked, this, handler);
    };
    button(BitBtnOK, "BitBtnOK", "&OK", &TBillOptionsForm::BitBtnOKClick);
    button(BitBtnCancel, "BitBtnCancel", "&Cancel", &TBillOptionsForm::BitBtnCancelClick);
    // Has no handler here, since ConnectHelpButton attaches its own just below.
    button(BitBtnHelp, "BitBtnHelp", "&Help", nullptr);
    ConnectHelpButton(BitBtnHelp);
    button(BitBtnUpdate, "BitBtnUpdate", "&Update Patient", &TBillOptionsForm::BitBtnUpdateClick);
    button(BitBtnHistory, "BitBtnHistory", "Billing Histo&ry...",
           &TBillOptionsForm::BitBtnHistoryClick);
    button(BitBtnUB92, "BitBtnUB92", "UB&92...", &TBillOptionsForm::BitBtnUB92Click);
    button(BitBtnCopy, "BitBtnCopy", "Copy &from Billing...", &TBillOptionsForm::BitBtnCopyClick);
    button(BitBtnAudit, "BitBtnAudit", "Audit Trail...", &TBillOptionsForm::BitBtnAuditClick);
    button(BitBtnCustom, "BitBtnCustom", "Custom Billing Fields...",
           &TBillOptionsForm::BitBtnCustomClick);
    button(BitBtnCustomFields, "BitBtnCustomFields", "Custom Fields...",
           &TBillOptionsForm::BitBtnCustomClick);
    // The dental controls are built whatever the mode and only their tab is hidden, so m_bill can
    // bind them and FormShow can set the tab again when the window opens.
    PageControl1->setTabVisible(PageControl1->indexOf(TabDental), DentalMode);
    PageControl1->setCurrentIndex(0);
}

// m_bill is owned by this window and its callbacks capture this, so it goes first. The global is
// cleared only if it still names this window, which leaves a newer one in place.
TBillOptionsForm::~TBillOptionsForm()
{
    delete m_bill;
    if (BillOptionsForm == this)
        BillOptionsForm = nullptr;
}

// Builds the first tab: general fields on the left, then one group for each insurance. The group
// boxes are kept in GroupBoxIns because FormShow adds the company name to their titles.
void TBillOptionsForm::BuildBilling()
{
    TabBilling = new QWidget;
    TabBilling->setObjectName(QStringLiteral("TabBilling"));
    PageControl1->addTab(TabBilling, Tr("&Billing"));
    auto *layout = new QHBoxLayout(TabBilling);
    auto *general = new QFormLayout;
    layout->addLayout(general);
    QWidget *tab = TabBilling;
    general->addRow(m_bill->Check(tab, L("DBCheckBoxBillPat"), Tr("Bill Patient"), L("BILL_PAT")));
    DBEditDate = m_bill->Date(tab, L("DBEditDate"), L("DATE"));
    general->addRow(Tr("Billing Date"), m_bill->DateRow(DBEditDate));
    DBEditProvider = m_bill->Text(tab, L("DBEditProvider"), L("EMPLOYEE"), 10);
    // The event filter is what makes F5 work in this edit; it opens the provider list. Each edit
    // with a pick list needs the same call.
    DBEditProvider->installEventFilter(this);
    general->addRow(Tr("Provider"), DBEditProvider);
    general->addRow(Tr("Co-pay/Deductible"),
                    m_bill->Text(tab, L("DBEditDeductible"), L("DEDUCTIBLE")));
    general->addRow(Tr("Tax Rate"), m_bill->Text(tab, L("DBEditTaxRate"), L("TAX_RATE")));
    DBEditLocation = m_bill->Text(tab, L("DBEditLocation"), L("LOCATION"), 10);
    DBEditLocation->installEventFilter(this);
    general->addRow(Tr("Billing Location"), DBEditLocation);
    const char *const captions[] = {"&Primary Insurance", "&Secondary Insurance",
                                    "Tertiar&y Insurance"};
    for (int insurance = 1; insurance <= 3; ++insurance) {
        const QString prefix = Prefix(insurance);
        const QString tag = QStringLiteral("DBCheckBoxIns%1").arg(insurance);
        auto *group = GroupBoxIns[insurance - 1] = new QGroupBox(Tr(captions[insurance - 1]), tab);
        group->setObjectName(QStringLiteral("GroupBoxIns%1").arg(insurance));
        auto *box = new QFormLayout(group);
        box->addRow(m_bill->Check(group, tag + L("Bill"), Tr("Bill Insurance"), prefix + L("BILL")));
        box->addRow(m_bill->Check(group, tag + L("Resub"), Tr("Resubmit Claim"), prefix + L("RESUB")));
        box->addRow(m_bill->Check(group, tag + L("Paid"), Tr("Insurance Paid"), prefix + L("PAID")));
        box->addRow(Tr("Last Billed"),
                    m_bill->DateRow(m_bill->Date(
                        group, QStringLiteral("DBEditIns%1Date").arg(insurance), prefix + L("DATE"))));
        // The letter is what INS1_STAT to INS3_STAT store, and only the caption is translated.
        // Changing a letter would cut the rows already stored off from their captions.
        box->addRow(Tr("Status"),
                    m_bill->Coded(group, QStringLiteral("DBComboBoxIns%1Stat").arg(insurance),
                                  prefix + L("STAT"),
                                  Translated({{"", ""}, {"P", "Pending"}, {"H", "Hold"},
                                              {"S", "Sent"}, {"R", "Rejected"},
                                              {"D", "Dispute"}, {"Q", "Queued"}})));
        layout->addWidget(group);
    }
}

// Builds the tab of one insurance. With insurance 2 the company edit is named DBEditIns2Code, is
// bound to INS2_CODE and is kept in DBEditInsCode[1]; the pick methods take the number 2 and not
// the index 1.
void TBillOptionsForm::BuildInsurance(int insurance)
{
    const char *const captions[] = {"&Primary Insurance", "&Secondary Insurance",
                                    "&Tertiary Insurance"};
    const int i = insurance - 1;
    const QString prefix = Prefix(insurance);
    const QString n = QString::number(insurance);
    auto *tab = TabIns[i] = new QWidget;
    tab->setObjectName(L("TabIns") + n);
    PageControl1->addTab(tab, Tr(captions[i]));
    auto *form = new QFormLayout(tab);
    DBEditInsCode[i] = m_bill->Text(tab, L("DBEditIns") + n + L("Code"), prefix + L("CODE"), 10);
    DBEditInsCode[i]->installEventFilter(this);
    LabelInsCo[i] = new QLabel(tab);
    LabelInsCo[i]->setObjectName(L("LabelInsCo") + n);
    auto *companyRow = new QHBoxLayout;
    companyRow->addWidget(DBEditInsCode[i]);
    companyRow->addWidget(LabelInsCo[i], 1);
    form->addRow(Tr("Insurance Company"), companyRow);
    DBEditInsGuar[i] = m_bill->Text(tab, L("DBEditIns") + n + L("Guar"), prefix + L("GUAR"), 10);
    DBEditInsGuar[i]->installEventFilter(this);
    LabelInsured[i] = new QLabel(tab);
    LabelInsured[i]->setObjectName(L("LabelInsured") + n);
    SpeedButtonGuar[i] = new QPushButton(QStringLiteral("..."), tab);
    SpeedButtonGuar[i]->setObjectName(L("SpeedButtonGuar") + n);
    SpeedButtonGuar[i]->setToolTip(Tr("List all guarantors [F5]"));
    SpeedButtonGuar[i]->setAutoDefault(false);
    // The insurance number is captured by value, as the click comes long after this method has
    // returned.
    connect(SpeedButtonGuar[i], &QPushButton::clicked, this,
            [this, insurance] { PickInsured(insurance); });
    auto *insuredRow = new QHBoxLayout;
    insuredRow->addWidget(DBEditInsGuar[i]);
    insuredRow->addWidget(SpeedButtonGuar[i]);
    insuredRow->addWidget(LabelInsured[i], 1);
    form->addRow(Tr("Insured Code"), insuredRow);
    form->addRow(Tr("ID No."), m_bill->Text(tab, L("DBEditIns") + n + L("ID"), prefix + L("ID"), 20));
    form->addRow(Tr("Group No."),
                 m_bill->Text(tab, L("DBEditIns") + n + L("Group"), prefix + L("GROUP"), 20));
    form->addRow(Tr("Program/Group Name"),
                 m_bill->Text(tab, L("DBEditIns") + n + L("Name"), prefix + L("NAME"), 20));
    // The letters do not follow the captions: Self is stored as M and Child as P.
    form->addRow(Tr("Relation to Insured"),
                 m_bill->Coded(tab, L("DBComboBoxIns") + n + L("Grel"), prefix + L("GREL"),
                               Translated({{"M", "Self"}, {"S", "Spouse"}, {"P", "Child"},
                                           {"O", "Other"}})));
    DBEditPrior[i] = m_bill->Text(tab, L("DBEditIns") + n + L("Prior"), prefix + L("PRIOR"), 20);
    DBEditPrior[i]->installEventFilter(this);
    form->addRow(Tr("Prior Authorization"), DBEditPrior[i]);
    form->addRow(Tr("Annual Deductible"),
                 m_bill->Text(tab, L("DBEditIns") + n + L("Ded"), prefix + L("DED")));
    form->addRow(Tr("Deductible Paid"),
                 m_bill->Text(tab, L("DBEditIns") + n + L("DedPd"), prefix + L("DEDPD")));
    // "Other Medical" is listed last although its code is 6.
    DBComboBoxInsType[i] = m_bill->Coded(
        tab, L("DBComboBoxIns") + n + L("Type"), prefix + L("TYPE"),
        Translated({{"0", "Medicare"}, {"1", "Medicaid"}, {"2", "Champus"}, {"3", "ChampVA"},
                    {"4", "Medical Group"}, {"5", "FECA"}, {"7", "BC/BS"},
                    {"8", "Workers Comp."}, {"6", "Other Medical"}}));
    form->addRow(Tr("Insurance Type"), DBComboBoxInsType[i]);
    form->addRow(m_bill->Check(tab, L("DBCheckBoxIns") + n + L("Assgn"), Tr("Accept Assignment"),
                               prefix + L("ASSGN")));
    form->addRow(Tr("Effective Date"),
                 m_bill->DateRow(m_bill->Date(tab, L("DBEditIns") + n + L("Eff"), prefix + L("EFF"))));
    form->addRow(Tr("Expire Date"),
                 m_bill->DateRow(m_bill->Date(tab, L("DBEditIns") + n + L("Exp"), prefix + L("EXP"))));
}

// Builds the claim tab. Facility, referring physician and adjustment reason get the event filter
// for their F5 lists; the lab charge edit is kept as a member because LabChanged reads its text.
void TBillOptionsForm::BuildClaim()
{
    auto *tab = TabClaim = new QWidget;
    tab->setObjectName(L("TabClaim"));
    PageControl1->addTab(tab, Tr("&Insurance Claim"));
    auto *form = new QFormLayout(tab);
    form->addRow(Tr("Symptom Type"),
                 m_bill->Coded(tab, L("DBComboBoxSymptom"), L("SYMPTOM"),
                               Translated({{"", ""}, {"I", "Illness"}, {"N", "Injury"},
                                           {"P", "Pregnancy"}})));
    form->addRow(Tr("Symptom Date"),
                 m_bill->DateRow(m_bill->Date(tab, L("DBEditSymptDate"), L("SYMPT_DATE"))));
    form->addRow(Tr("Date of Similar Symptom"),
                 m_bill->DateRow(m_bill->Date(tab, L("DBEditSimilar"), L("SIMILAR"))));
    form->addRow(Tr("Local Use (Box 10d.)"), m_bill->Text(tab, L("DBEditLocal"), L("LOCAL"), 60));
    form->addRow(Tr("Local Use (Box 19.)"), m_bill->Text(tab, L("DBEditLocal1"), L("LOCAL1"), 60));
    form->addRow(Tr("Medicaid Resub. Code"), m_bill->Text(tab, L("DBEditMedicaid"), L("MEDICAID"), 20));
    form->addRow(Tr("Medicaid Original Ref."), m_bill->Text(tab, L("DBEditMedRef"), L("MED_REF"), 20));
    DBEditFacility = m_bill->Text(tab, L("DBEditFacility"), L("FACILITY"), 10);
    DBEditFacility->installEventFilter(this);
    form->addRow(Tr("Facility"), DBEditFacility);
    DBEditLab = m_bill->Text(tab, L("DBEditLab"), L("LAB"));
    form->addRow(Tr("Outside Lab Charges"), DBEditLab);
    DBCheckBoxLabFlag = m_bill->Check(tab, L("DBCheckBoxLabFlag"),
                                      Tr("Mark 'Yes' for Lab on Claim Form"), L("LAB_FLAG"));
    form->addRow(DBCheckBoxLabFlag);
    DBEditLastXray = m_bill->Date(tab, L("DBEditLastXray"), L("LAST_XRAY"));
    // These two spin the other way: up goes back in time.
    form->addRow(Tr("Date of Last X-Ray"), m_bill->DateRow(DBEditLastXray, true));
    DBEditLastRx = m_bill->Date(tab, L("DBEditLastRx"), L("LAST_RX"));
    form->addRow(Tr("Last Vision/Hearing Rx."), m_bill->DateRow(DBEditLastRx, true));
    DBEditRefCode = m_bill->Text(tab, L("DBEditRefCode"), L("REF_CODE"), 10);
    DBEditRefCode->installEventFilter(this);
    form->addRow(Tr("Referring Physician"), DBEditRefCode);
    form->addRow(Tr("Primary Paid"),
                 m_bill->DateRow(m_bill->Date(tab, L("DBEditPriPdDate"), L("PRI_PDDATE"))));
    form->addRow(Tr("Claim Adj. Group"),
                 m_bill->Coded(tab, L("DBComboBoxAdjGroup"), L("ADJ_GROUP"),
                               Translated({{"", ""},
                                           {"CO", "Contractual Obligations"},
                                           {"PR", "Patient Responsibility"},
                                           {"CR", "Correction and Reversals"},
                                           {"OA", "Other Adjustments"},
                                           {"PI", "Payor Initiated Reductions"}})));
    DBEditAdjRsn = m_bill->Text(tab, L("DBEditAdjRsn"), L("ADJ_RSN"), 10);
    DBEditAdjRsn->installEventFilter(this);
    form->addRow(Tr("Claim Adj. Reason Code"), DBEditAdjRsn);
}

void TBillOptionsForm::BuildAccident()
{
    auto *tab = TabAccident = new QWidget;
    tab->setObjectName(L("TabAccident"));
    PageControl1->addTab(tab, Tr("&Accident/Disability"));
    auto *form = new QFormLayout(tab);
    // The blank entry must stay first: CheckAccidentType takes index 0 as no type chosen.
    DBComboBoxAccType = m_bill->Coded(tab, L("DBComboBoxAccType"), L("ACC_TYPE"),
                                      Translated({{"", ""}, {"A", "Auto"},
                                                  {"E", "Employment Related"},
                                                  {"O", "Other"}}));
    form->addRow(Tr("Accident Type"), DBComboBoxAccType);
    form->addRow(Tr("Accident State"), m_bill->Text(tab, L("DBEditAccState"), L("ACC_STATE"), 2));
    // The dental tab has a second edit on ACC_DATE. The OnChanged callback reloads the field after
    // a change in either one, so both show the same date.
    DBEditAccDate = m_bill->Date(tab, L("DBEditAccDate"), L("ACC_DATE"));
    form->addRow(Tr("Date of Accident"), m_bill->DateRow(DBEditAccDate));
    const struct
    {
        const char *name, *caption, *field;
    } dates[] = {{"DBEditWork1", "Unable to Work - From", "WORK1"},
                 {"DBEditWork2", "Unable to Work - To", "WORK2"},
                 {"DBEditHosp1", "Hospitalization - From", "HOSP1"},
                 {"DBEditHosp2", "Hospitalization - To", "HOSP2"},
                 {"DBEditWorkLast", "Date Last Worked", "WORK_LAST"},
                 {"DBEditWorkReturn", "Return to Work", "WORKRETURN"}};
    // These six dates need no handling of their own, so they are built from the table above and
    // not kept as members.
    for (const auto &date : dates)
        form->addRow(Tr(date.caption),
                     m_bill->DateRow(m_bill->Date(tab, L(date.name), L(date.field))));
}

void TBillOptionsForm::BuildChiro()
{
    auto *tab = TabChiro = new QWidget;
    tab->setObjectName(L("TabChiro"));
    PageControl1->addTab(tab, Tr("&Chiro"));
    auto *form = new QFormLayout(tab);
    form->addRow(Tr("Treatment Series Number"), m_bill->Text(tab, L("DBEditTreatNum"), L("TREAT_NUM")));
    form->addRow(Tr("Treatment Series Total"),
                 m_bill->Text(tab, L("DBEditTreatCount"), L("TREAT_COUNT")));
    // The levels in the order of their codes as text: T1 T10 T11 T12 T2 ..
    TItems levels;
    // The finished list has 28 entries: C1 to C7, CO, IL, L1 to L5, OC, SA and the twelve thoracic
    // levels. Both subluxation boxes share it, so their codes cannot drift apart.
    for (int i = 1; i <= 7; ++i)
        levels.append({QStringLiteral("C%1").arg(i), Tr("Cervical %1").arg(i)});
    levels.append({L("CO"), Tr("Coccyx")});
    levels.append({L("IL"), Tr("Ilium")});
    for (int i = 1; i <= 5; ++i)
        levels.append({QStringLiteral("L%1").arg(i), Tr("Lumbar %1").arg(i)});
    levels.append({L("OC"), Tr("Occiput")});
    levels.append({L("SA"), Tr("Sacrum")});
    for (int i : {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9})
        levels.append({QStringLiteral("T%1").arg(i), Tr("Thoracic %1").arg(i)});
    DBComboBoxSublux1 = m_bill->Coded(tab, L("DBComboBoxSublux1"), L("SUBLUX1"), levels);
    form->addRow(Tr("Subluxation Level 1"), DBComboBoxSublux1);
    form->addRow(Tr("Subluxation Level 2"),
                 m_bill->Coded(tab, L("DBComboBoxSublux2"), L("SUBLUX2"), levels));
    form->addRow(Tr("Unit/Basis for Measuring Code"),
                 m_bill->Coded(tab, L("DBComboBoxMeasure"), L("MEASURE_CODE"),
                               Translated({{"DA", "Days"}, {"MO", "Months"}, {"WK", "Week"},
                                           {"YR", "Years"}})));
    form->addRow(Tr("Treatment Period Count"),
                 m_bill->Text(tab, L("DBEditPeriodCount"), L("PERIOD_COUNT")));
    form->addRow(Tr("Monthly Treatment Count"),
                 m_bill->Text(tab, L("DBEditMonthCount"), L("MONTH_COUNT")));
    form->addRow(Tr("Nature of Condition Code"),
                 m_bill->Coded(tab, L("DBComboBoxNature"), L("NATURE_CODE"),
                               Translated({{"A", "Acute Condition"}, {"C", "Chronic Condition"},
                                           {"D", "Non-acute"}, {"E", "Non-life Threatening"},
                                           {"F", "Routine"}, {"G", "Symptomatic"},
                                           {"M", "Acute Chronic Condition"}})));
    form->addRow(Tr("Complication Indicator"),
                 m_bill->Coded(tab, L("DBComboBoxComp"), L("COMP_CODE"),
                               Translated({{"N", "No"}, {"Y", "Yes"}})));
    form->addRow(Tr("X-Ray Availability Indicator"),
                 m_bill->Coded(tab, L("DBComboBoxXray"), L("XRAY"),
                               Translated({{"N", "No"}, {"Y", "Yes"}})));
    form->addRow(Tr("Patient Condition Description"),
                 m_bill->Memo(tab, L("DBMemoCondDesc"), L("COND_DESC")));
}

void TBillOptionsForm::BuildDental()
{
    auto *tab = TabDental = new QWidget;
    tab->setObjectName(L("TabDental"));
    PageControl1->addTab(tab, Tr("Dental Claims"));
    auto *form = new QFormLayout(tab);
    auto *accident = new QGroupBox(Tr("Accident"), tab);
    auto *accidentForm = new QFormLayout(accident);
    // Each row gives the check box field, its caption and the field of the description beside it.
    // The second row makes DBCheckBoxACC_AUTO and DBEditACC_DESC2, with controls and fields
    // sharing the name.
    const char *const kinds[][3] = {{"ACC_OCCUP", "Occupational", "ACC_DESC1"},
                                    {"ACC_AUTO", "Auto", "ACC_DESC2"},
                                    {"ACC_OTHER", "Other", "ACC_DESC3"}};
    for (const auto &kind : kinds)
        accidentForm->addRow(
            m_bill->Check(accident, L("DBCheckBox") + L(kind[0]), Tr(kind[1]), L(kind[0])),
            m_bill->Text(accident, L("DBEdit") + L(kind[2]), L(kind[2]), 30));
    // Needs an object name of its own, since the accident tab already has a DBEditAccDate on the
    // same field.
    accidentForm->addRow(Tr("Accident Date"),
                         m_bill->DateRow(m_bill->Date(accident, L("DBEditDentalAccDate"), L("ACC_DATE"))));
    form->addRow(accident);
    auto *prosthesis = new QGroupBox(Tr("Prosthesis"), tab);
    auto *prosForm = new QFormLayout(prosthesis);
    prosForm->addRow(m_bill->Check(prosthesis, L("DBCheckBoxProsInit"), Tr("Initial Placement"),
                                   L("PROS_INIT")));
    prosForm->addRow(Tr("Reason to Replace"),
                     m_bill->Text(prosthesis, L("DBEditProsReas"), L("PROS_REAS"), 30));
    prosForm->addRow(Tr("Date of Prior"),
                     m_bill->DateRow(m_bill->Date(prosthesis, L("DBEditProsDate"), L("PROS_DATE"))));
    form->addRow(prosthesis);
    auto *ortho = new QGroupBox(Tr("Orthodontics"), tab);
    auto *orthoForm = new QFormLayout(ortho);
    orthoForm->addRow(m_bill->Check(ortho, L("DBCheckBoxOrtho"), Tr("Orthodontic Treatment"),
                                    L("ORTHO")));
    orthoForm->addRow(Tr("Date Placed"),
                      m_bill->DateRow(m_bill->Date(ortho, L("DBEditOrthoDate"), L("ORTHO_DATE"))));
    orthoForm->addRow(Tr("Months Remaining"), m_bill->Text(ortho, L("DBEditOrthoMos"), L("ORTHO_MOS")));
    form->addRow(ortho);
    form->addRow(m_bill->Check(tab, L("DBCheckBoxRadio"), Tr("Radiographs"), L("RADIOGRPHS")));
    form->addRow(Tr("Number"), m_bill->Text(tab, L("DBEditRadioNo"), L("RADIO_NO")));
    form->addRow(Tr("Current Series"),
                 m_bill->DateRow(m_bill->Date(tab, L("DBEditCurrDate"), L("CURR_DATE"))));
    // Bound to LOCATION, the same field as the Billing Location edit on the first tab, so a choice
    // here replaces the code typed there. The four codes have no captions.
    form->addRow(Tr("Location"),
                 m_bill->Coded(tab, L("DBComboBoxLocation"), L("LOCATION"),
                               {{L("O"), {}}, {L("H"), {}}, {L("E"), {}}, {L("X"), {}}}));
    form->addRow(Tr("EPSDT"), m_bill->Text(tab, L("DBEditEpsdt"), L("EPSDT"), 3));
}

void TBillOptionsForm::BuildNotes()
{
    auto *tab = TabNotes = new QWidget;
    tab->setObjectName(L("TabNotes"));
    PageControl1->addTab(tab, Tr("&Notes"));
    auto *layout = new QVBoxLayout(tab);
    DBMemoNotes = m_bill->Memo(tab, L("DBMemoNotes"), L("NOTES"));
    // Replaces the standard edit menu of the memo with the one built here, which holds only the
    // spelling command.
    DBMemoNotes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBMemoNotes, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(Tr("&Spell"), this, &TBillOptionsForm::SpellClick);
        // exec waits until the menu closes, so the menu can live on the stack.
        menu.exec(DBMemoNotes->mapToGlobal(at));
    });
    layout->addWidget(DBMemoNotes, 1);
    SpeedButtonDictation = new QPushButton(Tr("Voice Dictation"), tab);
    SpeedButtonDictation->setObjectName(L("SpeedButtonDictation"));
    SpeedButtonDictation->setAutoDefault(false);
    connect(SpeedButtonDictation, &QPushButton::clicked, this,
            &TBillOptionsForm::SpeedButtonDictationClick);
    layout->addWidget(SpeedButtonDictation);
}

// The Chiro tab is for practices whose PRACT_TYPE is C. A firm table that is closed or has no row
// hides the tab and is not read, as there is no field value to go by.
void TBillOptionsForm::ShowChiroTab()
{
    TTable &firm = *PracticeData().Firm;
    const bool chiro = firm.Active() && firm.HasRecord()
                       && Text(firm, L("PRACT_TYPE")).trimmed() == u"C";
    PageControl1->setTabVisible(PageControl1->indexOf(TabChiro), chiro);
}

// Tested again at each showing, so the tab follows the firm's practice type even when the window
// is shown without FormShow.
void TBillOptionsForm::showEvent(QShowEvent *event)
{
    ShowChiroTab();
    QDialog::showEvent(event);
}

void TBillOptionsForm::Fail(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

bool TBillOptionsForm::PutInEdit()
{
    return m_bill->PutInEdit();
}

// Finds the newest valid date in one field among the patient's bills, up to and including the
// given bill number. With bills 101, 102 and 105 and invoice 102, the walk starts at 102, goes
// back to 101 and never sees 105. Answers false, with date untouched, when none of them has one.
bool TBillOptionsForm::GetLatestDate(const QString &fieldName, const QString &patient,
                                     qint64 invoice, QDate &date)
{
    TTable bills;
    // A clone has its own order, range and position, so the shared invoice table is not moved by
    // the search.
    CloneTableSettings(bills, *PracticeData().Invoice);
    bills.SetIndexName(L("PATIENT"));
    bills.Open();
    // The upper key has the patient and the bill number, which cuts off the patient's later bills;
    // the lower key has the patient alone and so starts at the first one.
    bills.SetRange({patient}, {patient, invoice});
    for (bills.Last(); !bills.Bof() && bills.HasRecord(); bills.Prior()) {
        const QDate found = bills.FieldByName(fieldName).AsDate();
        if (found.isValid()) {
            date = found;
            return true;
        }
        if (bills.Bof())
            break;
    }
    return false;
}

// Prepares the window for the bill in DataSource1. The order matters: the bill goes into edit
// before any missing value is written, the controls are loaded after that, and the start page is
// chosen last. Without a table only the caption, tabs and position are set.
void TBillOptionsForm::FormShow()
{
    // The window is reused, so the flag is still set from the last closing. Left set, the title
    // bar would close the window without the checks of OK.
    m_closing = false;
    setWindowTitle(Tr("Billing Options") + L(" - ") + CaptionSuffix);
    ShowChiroTab();
    PageControl1->setTabVisible(PageControl1->indexOf(TabDental), DentalMode);
    PageControl1->setCurrentWidget(TabBilling);
    // Centred at the size it is shown at: placed first, at the size of a window never shown,
    // its right part went past the edge of the screen.
    adjustSize();
    CenterForm(this);
    if (!DataSource1)
        return;
    TTable &bill = *DataSource1;
    const char *const captions[] = {"&Primary Insurance", "&Secondary Insurance",
                                    "Tertiar&y Insurance"};
    TTable contacts;
    CloneTableSettings(contacts, *PracticeData().Contact);
    contacts.SetIndexName(L("CODE"));
    contacts.Open();
    for (int i = 0; i < 3; ++i) {
        // Built anew from the plain caption at each showing; adding to the present title would
        // pile up the company names of earlier bills. An empty or unknown code leaves the plain
        // caption.
        QString caption = Tr(captions[i]);
        const QString code = Text(bill, Prefix(i + 1) + L("CODE")).trimmed();
        if (!code.isEmpty() && contacts.FindKey({code}))
            caption += L(" - ") + Text(contacts, L("COMPANY")).trimmed();
        GroupBoxIns[i]->setTitle(caption);
    }
    if (!InEdit(&bill))
        bill.Edit();
    const QString patient = Text(bill, L("PATIENT")).trimmed();
    const qint64 invoice = bill.FieldByName(L("INVOICE")).AsInteger();
    // Carries the last X-ray and prescription dates over from the patient's earlier bills, but
    // only into an empty field; a date already in this bill stays. The bill itself is in the
    // searched range and does no harm there, as its own date is empty.
    for (const char *field : {"LAST_XRAY", "LAST_RX"}) {
        QDate date;
        if (!bill.FieldByName(L(field)).AsDate().isValid()
            && GetLatestDate(L(field), patient, invoice, date))
            bill.FieldByName(L(field)).SetAsDate(date);
    }
    // Gives the check box a definite state: a flag never set becomes No, and one already stored is
    // kept.
    if (bill.FieldByName(L("LAB_FLAG")).IsNull())
        bill.FieldByName(L("LAB_FLAG")).SetAsBoolean(false);
    // Loaded only now, so that the controls also show the dates and the flag filled in above.
    m_bill->Load();
    ShowNames();
    // StartPage is set when the window is to open on the tab of one insurance, as after adding a
    // company. It serves once: it is put back to 0 below, and the next opening starts on the
    // Billing tab.
    if (StartPage >= 1 && StartPage <= 3) {
        PageControl1->setCurrentWidget(TabIns[StartPage - 1]);
        DBEditInsCode[StartPage - 1]->setFocus();
    }
    StartPage = 0;
}

// FormShow has to run before the dialog loop, since it loads the bill and puts it in edit. Callers
// should open the window through here and not through exec().
int TBillOptionsForm::ShowModal()
{
    FormShow();
    return ExecModalDialog(*this);
}

// Fills the company and insured labels of all three insurances from the codes in the bill row, not
// from the text in the edits. A code that is empty or not found clears its label, so no name of an
// earlier code stays beside it.
void TBillOptionsForm::ShowNames()
{
    if (!DataSource1 || !DataSource1->Active())
        return;
    TTable &bill = *DataSource1;
    TTable contacts, patients;
    CloneTableSettings(contacts, *PracticeData().Contact);
    CloneTableSettings(patients, *PracticeData().Patient);
    contacts.SetIndexName(L("CODE"));
    patients.SetIndexName(L("CODE"));
    contacts.Open();
    patients.Open();
    for (int i = 0; i < 3; ++i) {
        const QString prefix = Prefix(i + 1);
        const QString company = Text(bill, prefix + L("CODE")).trimmed();
        LabelInsCo[i]->setText(!company.isEmpty() && contacts.FindKey({company})
                                   ? Text(contacts, L("COMPANY")).trimmed()
                                   : QString());
        const QString insured = Text(bill, prefix + L("GUAR")).trimmed();
        // The insured may be a contact or a patient, and GTYPE tells which: G searches the
        // contacts, anything else the patients. The same code can exist in both tables, so GUAR
        // means nothing without it.
        TTable &people = Text(bill, prefix + L("GTYPE")).trimmed() == u"G" ? contacts : patients;
        LabelInsured[i]->setText(!insured.isEmpty() && people.FindKey({insured})
                                     ? PersonName(people)
                                     : QString());
    }
}

// A lab charge ticks the flag by itself, and a negative one does too. With 25.00 the flag becomes
// Yes; with 0 or an empty charge it stays as it was, so removing the charge does not untick it.
void TBillOptionsForm::LabChanged()
{
    // The small tolerance treats a rounding remainder as zero. The charge is tested first, so
    // without one the bill is not put in edit for this.
    if (std::abs(TextToFloat(DBEditLab->text())) > 0.001 && PutInEdit()) {
        DataSource1->FieldByName(L("LAB_FLAG")).SetAsBoolean(true);
        m_bill->LoadField(L("LAB_FLAG"));
    }
}

// True when the accident date and type agree: either there is no date or a type is chosen. A date
// counts when it is typed in the edit or stored in the bill; the empty mask, BlankDate, is not a
// date.
bool TBillOptionsForm::CheckAccidentType()
{
    const QString text = DateEditText(DBEditAccDate);
    const bool dated = (text != BlankDate && !text.trimmed().isEmpty())
                       || (DataSource1 && DataSource1->FieldByName(L("ACC_DATE")).AsDate().isValid());
    return !dated || DBComboBoxAccType->currentIndex() > 0;
}

// The checks that OK makes before posting. Each failure turns to the tab of the field before
// setting the focus, because a control on a hidden tab cannot take it.
bool TBillOptionsForm::OKChecks()
{
    if (!CheckAccidentType()) {
        TranslatedMessageDlg(QStringLiteral("An accident type must be selected."), mtWarning, mbOK);
        PageControl1->setCurrentWidget(TabAccident);
        DBComboBoxAccType->setFocus();
        return false;
    }
    TTable employees;
    CloneTableSettings(employees, *PracticeData().Employee);
    employees.SetIndexName(L("EMPLOYEE"));
    employees.Open();
    const QString provider = DataSource1 ? Text(*DataSource1, L("EMPLOYEE")).trimmed() : QString();
    // The provider must be an existing employee, so a mistyped code is refused just like an empty
    // one. The bill field is tested, since that is what will be posted.
    if (provider.isEmpty() || !employees.FindKey({provider})) {
        PageControl1->setCurrentWidget(TabBilling);
        DBEditProvider->setFocus();
        TranslatedMessageDlg(QStringLiteral("Invalid provider entered."), mtError, mbOK);
        return false;
    }
    return true;
}

void TBillOptionsForm::BitBtnOKClick()
{
    if (!DataSource1 || !OKChecks())
        return;
    // The transaction entry window keeps its own copies of provider and date, both as values and
    // as text. They are brought up to date here, before FinishClose clears EntryForm.
    if (EntryForm) {
        TBillingForm &entry = *EntryForm;
        entry.BillProvider = Text(*DataSource1, L("EMPLOYEE")).trimmed();
        entry.BillDate = DataSource1->FieldByName(L("DATE")).AsDate();
        entry.MaskEditProvider->setText(entry.BillProvider);
        entry.LabelProviderName->setText(entry.BillProvider);
        entry.MaskEditDate->setText(DateToShortText(entry.BillDate));
        entry.LabelBillDate->setText(DateToShortText(entry.BillDate));
    }
    FinishClose();
}

// Posts the bill and closes the window. A post that fails leaves the window open with the bill as
// entered: EAbort ends without a message, a database error is shown.
void TBillOptionsForm::FinishClose()
{
    EntryForm = nullptr;
    try {
        if (InEdit(DataSource1))
            DataSource1->Post();
    } catch (const EAbort &) {
        return;
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
        return;
    }
    // Set before accept(), so that a close event from here on is let through and not turned into
    // another OK.
    m_closing = true;
    accept();
}

// Drops what was changed since the last Post. The audit trail, the custom fields, the adjustment
// reason list and copying from a bill all post on the way, and what they stored stays.
void TBillOptionsForm::BitBtnCancelClick()
{
    if (InEdit(DataSource1))
        DataSource1->Cancel();
    EntryForm = nullptr;
    m_closing = true;
    reject();
}

void TBillOptionsForm::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    // The title bar is OK: a bill without a provider is not posted that way either.
    event->ignore();
    // Closes the window by itself when the checks and the post succeed; otherwise the ignored
    // event keeps it open.
    BitBtnOKClick();
}

void TBillOptionsForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F11) {
        BitBtnOKClick();
        return;
    }
    // QDialog would answer Escape with a plain reject(), leaving the bill in edit. Going through
    // the Cancel button drops the edit first.
    if (event->key() == Qt::Key_Escape) {
        BitBtnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Stores the bill so far and goes on editing, for windows that need the row as stored. A bill not
// in edit has nothing to store and counts as success; false means the post was refused, and the
// caller must stop.
bool TBillOptionsForm::PostAndEdit()
{
    try {
        if (InEdit(DataSource1)) {
            DataSource1->Post();
            DataSource1->Edit();
        }
    } catch (const EAbort &) {
        return false;
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
        return false;
    }
    return true;
}

void TBillOptionsForm::BitBtnUpdateClick()
{
    if (!DataSource1 || !PatientTable)
        return;
    const bool typed = CheckAccidentType();
    if (!typed) {
        TranslatedMessageDlg(
            QStringLiteral("Accident Type is a necessary field when Date Of Accident is filled in."),
            mtInformation, mbOK);
        PageControl1->setCurrentWidget(TabAccident);
        DBComboBoxAccType->setFocus();
    }
    try {
        // Declared inside the try block, so the pointer is back to normal before the closing
        // message or an error is shown.
        std::optional<TWaitCursor> wait;
        if (typed)
            wait.emplace();
        // ClientTable's own pending edit is stored before the patient row is changed, and the
        // table is put in edit again below so that work on it can go on.
        if (InEdit(ClientTable))
            ClientTable->Post();
        if (!InEdit(PatientTable))
            PatientTable->Edit();
        // The target comes first: the fields go from the bill to the patient, with the values now
        // in the bill, posted or not.
        CopyBillingFields(*PatientTable, *DataSource1);
        PatientTable->Post();
        if (ClientTable && ClientTable->Active() && ClientTable->HasRecord()
            && !InEdit(ClientTable))
            ClientTable->Edit();
    } catch (const EAbort &) {
        return;
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
        return;
    }
    TranslatedMessageDlg(QStringLiteral("Patient billing information updated."), mtInformation,
                         mbOK);
}

// Fills this bill from another one picked in the bill list. The copy is posted at once, so Cancel
// does not take it back afterwards.
void TBillOptionsForm::BitBtnCopyClick()
{
    if (!DataSource1)
        return;
    auto list = FreshLocalisedWindow<TInvoiceList>();
    list->PatientCode = Text(*DataSource1, L("PATIENT")).trimmed();
    list->EstimateMode = false;
    list->ShowModal();
    // The answers must be read before Reset, which ends the list window they belong to.
    const int result = list->ResultCode;
    const qint64 number = list->InvoiceNumber;
    list.Reset();
    if (result != 13)
        return;
    try {
        // The other bill is read through a table of its own, because DataSource1 has to stay on
        // the bill being edited. A number that is not found ends here, before anything is changed.
        TTable source;
        CloneTableSettings(source, *PracticeData().Invoice);
        source.SetIndexName(L("INVOICE"));
        source.Open();
        if (!source.FindKey({number}))
            return;
        if (!PutInEdit())
            return;
        CopyPriorBillFields(*DataSource1, source);
        TTable &firm = *PracticeData().Firm;
        if (firm.Active() && firm.HasRecord() && Text(firm, L("PRACT_TYPE")).trimmed() == u"C") {
            // This number is the treatment number of the series and hides the bill number of the
            // same name above.
            const TField number = DataSource1->FieldByName(L("TREAT_NUM"));
            const qint64 count = DataSource1->FieldByName(L("TREAT_COUNT")).AsInteger();
            // A copy never raises the number to the series total.
            if (number.AsInteger() + 1 < count)
                number.SetAsInteger(number.AsInteger() + 1);
        }
        DataSource1->Post();
        DataSource1->Edit();
    } catch (const EAbort &) {
        return;
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
        return;
    }
    // The copy went into the table directly, so all controls and names are read again.
    m_bill->Load();
    ShowNames();
    TranslatedMessageDlg(QStringLiteral("Billing information copied."), mtInformation, mbOK);
}

// Does nothing when no history window has been hooked in. The same holds for the UB92 button
// below.
void TBillOptionsForm::BitBtnHistoryClick()
{
    if (DataSource1 && BillCompanions().BillHistory)
        BillCompanions().BillHistory(this, DataSource1->FieldByName(L("INVOICE")).AsInteger());
}

void TBillOptionsForm::BitBtnUB92Click()
{
    if (DataSource1 && BillCompanions().UB92)
        BillCompanions().UB92(this, DataSource1->FieldByName(L("INVOICE")).AsInteger(),
                              CaptionSuffix);
}

void TBillOptionsForm::BitBtnAuditClick()
{
    if (!DataSource1)
        return;
    // Posted first so that the trail is read from the stored bill; when the post is refused, the
    // message has been shown and the trail is not opened.
    if (!PostAndEdit())
        return;
    ShowAuditTrail(Text(*DataSource1, L("AUDIT")), this);
}

void TBillOptionsForm::BitBtnCustomClick()
{
    if (!DataSource1)
        return;
    if (!PostAndEdit())
        return;
    auto window = FreshLocalisedWindow<TBillingCustomForm>();
    // The custom fields window works on the same table, which PostAndEdit has left in edit.
    window->DataSource1 = DataSource1;
    window->FormShow();
    ExecModalDialog(*window);
}

void TBillOptionsForm::SpeedButtonDictationClick()
{
    const std::unique_ptr<TDictationEngine> engine = LoadDictationEngine();
    if (!engine) {
        TranslatedMessageDlg(QStringLiteral("Dragon NaturallySpeaking(r) not installed."),
                             mtError, mbOK);
        return;
    }
    QString dictated;
    // The bill goes into edit only after the dictation has ended with 13; any other result leaves
    // bill and notes alone.
    if (engine->Dictate(windowTitle(), dictated) != 13 || !PutInEdit())
        return;
    const TField notes = DataSource1->FieldByName(L("NOTES"));
    // Dictated text is added on a new line below the notes. Notes that are empty or only blanks
    // are replaced, so the text does not start with an empty line.
    notes.SetAsString(notes.AsString().trimmed().isEmpty()
                          ? dictated
                          : notes.AsString() + QStringLiteral("\r\n") + dictated);
    m_bill->LoadField(L("NOTES"));
}

void TBillOptionsForm::SpellClick()
{
    // A correction changes the notes, so the check starts only when the bill can be edited.
    if (PutInEdit())
        CheckNotesSpelling(DBMemoNotes);
}

// The selector is given the names of two fields, GTYPE and GUAR, which belong together: the type
// tells in which table the insured's code is found. All controls are read again afterwards, as the
// window cannot tell what was changed.
void TBillOptionsForm::PickInsured(int insurance)
{
    if (!DataSource1)
        return;
    const QString prefix = Prefix(insurance);
    auto window = FreshLocalisedWindow<TGuarantorSelectForm>();
    window->SelectGuarantor(DataSource1, prefix + L("GTYPE"), true, PatientTable,
                            prefix + L("GUAR"));
    window.Reset();
    m_bill->Load();
    ShowNames();
}

// Picks the company of one insurance, or goes on to the contact editor. The chosen code is taken
// from the shared contact table, so it must be read before anything else moves that table.
void TBillOptionsForm::PickCompany(int insurance)
{
    QLineEdit *edit = DBEditInsCode[insurance - 1];
    const QString field = Prefix(insurance) + L("CODE");
    auto list = FreshLocalisedWindow<TContactList>();
    // Only the lists of the first two insurances are asked for CloseForEdit. The results 113 and
    // 114 below are the ones that lead to the editor.
    const int flags = insurance == 3 ? TContactList::HideEditButtons : TContactList::CloseForEdit;
    const int result = list->PickContact(edit->text().trimmed(), 4, flags);
    const qint64 recno = list->RecordNumber;
    list.Reset();
    TTable &contacts = *PracticeData().Contact;
    if (result == 13 && PutInEdit()) {
        DataSource1->FieldByName(field).SetAsString(Text(contacts, L("CODE")));
        m_bill->LoadField(field);
        ShowNames();
    }
    // The list works on the shared contact table and may leave it in another order, so the order
    // by CODE is restored whether or not something was picked.
    if (contacts.Active())
        contacts.SetIndexName(L("CODE"));
    if (result == 113 || result == 114)
        OpenInsuranceCompany(insurance, result, recno);
}

// Leaves this window for the contact editor and arranges the way back. The editor is opened, this
// window closes through OK, and when the editor answers with a code, the callback writes it into
// the bill and opens the options again on the same insurance.
void TBillOptionsForm::OpenInsuranceCompany(int insurance, int listResult, qint64 recno)
{
    if (!OpenInsuranceCompanyForm)
        return;
    // Paints the window now, because opening the editor keeps the event loop from doing it.
    repaint();
    TContactDetail *editor = nullptr;
    {
        TWaitCursor wait;
        editor = OpenInsuranceCompanyForm();
        if (editor) {
            // 113 starts a new contact; 114, the other result that gets here, goes to the record
            // the list stood on.
            if (listResult == 113)
                editor->StartNewContact(0);
            else
                editor->GotoContactRecord(recno);
        }
    }
    // Copied before the OK below, which sets EntryForm to null. The QPointer turns null by itself
    // if the entry window is destroyed before the editor answers.
    QPointer<TBillingForm> entry = EntryForm;
    BitBtnOKClick();
    if (!editor || !entry)
        return;
    TCallBack &target = editor->DetailCallBack();
    target.Clear();
    target.SetTarget({}, QString(), {});
    // Captures the entry window and the number but not this window, which is closed by the time
    // the code arrives. The entry window may be gone as well, so it is tested first.
    target.OnValue = [entry, insurance](const QString &code) {
        if (!entry)
            return;
        entry->activateWindow();
        TTable &bill = *entry->TableInvoice;
        if (!InEdit(&bill))
            bill.Edit();
        bill.FieldByName(Prefix(insurance) + L("CODE")).SetAsString(code);
        // The options window may have been destroyed meanwhile. It must exist before StartPage can
        // be set, and StartPage must be set before the click, as FormShow reads it.
        EnsureRegisteredForm(89);
        if (BillOptionsForm)
            BillOptionsForm->StartPage = insurance;
        entry->BitBtnBillingClick();
    };
}

// Authorizations belong to a patient, so the list is opened for the code of the patient row;
// without a patient table or a hook F5 does nothing here. The number is written only when one was
// picked and the bill can be edited.
void TBillOptionsForm::PickPrior(int insurance)
{
    if (!PatientTable || !BillCompanions().PickAuthorization)
        return;
    QString number;
    if (!BillCompanions().PickAuthorization(this, Text(*PatientTable, L("CODE")).trimmed(),
                                            number)
        || !PutInEdit())
        return;
    const QString field = Prefix(insurance) + L("PRIOR");
    DataSource1->FieldByName(field).SetAsString(number);
    m_bill->LoadField(field);
}

void TBillOptionsForm::PickProvider()
{
    auto list = FreshLocalisedWindow<TEmployeeList>();
    list->HideEditButtons();
    const int result = list->ShowModal();
    list.Reset();
    if (result != TEmployeeList::ResultPicked || !PutInEdit())
        return;
    // The list leaves the shared employee table on the chosen row, and the code is read from
    // there.
    DataSource1->FieldByName(L("EMPLOYEE"))
        .SetAsString(Text(*PracticeData().Employee, L("EMPLOYEE")));
    m_bill->LoadField(L("EMPLOYEE"));
}

void TBillOptionsForm::PickContact(QLineEdit *edit, const QString &field, int view)
{
    auto list = FreshLocalisedWindow<TContactList>();
    // The list opens at the code now in the edit, except for the location, where it starts without
    // a search text.
    const int result = list->PickContact(field == u"LOCATION" ? QString() : edit->text().trimmed(),
                                         view, TContactList::HideEditButtons);
    list.Reset();
    TTable &contacts = *PracticeData().Contact;
    if (result == 13 && PutInEdit()) {
        DataSource1->FieldByName(field).SetAsString(Text(contacts, L("CODE")));
        m_bill->LoadField(field);
    }
    if (contacts.Active())
        contacts.SetIndexName(L("CODE"));
}

void TBillOptionsForm::PickAdjustmentReason()
{
    // The bill is posted before the list opens and so is out of edit while it shows.
    if (InEdit(DataSource1))
        DataSource1->Post();
    auto list = FreshLocalisedWindow<TLookupList>();
    list->LookupType = L("27");
    list->SearchText = DBEditAdjRsn->text().trimmed();
    const int result = list->ShowModal();
    // The code is copied out while the list still exists, since its table is not to be used after
    // Reset.
    QString code;
    if (result == 13 && list->ListTable())
        code = Text(*list->ListTable(), L("CODE"));
    list.Reset();
    // PutInEdit stands first on purpose: the bill goes back into edit even when nothing was
    // picked. With the two tests swapped, a cancelled list would leave the bill out of edit.
    if (PutInEdit() && result == 13) {
        DataSource1->FieldByName(L("ADJ_RSN")).SetAsString(code);
        m_bill->LoadField(L("ADJ_RSN"));
    }
}

// Handles the keys of the edits that have a pick list: F5 opens the list that belongs to the edit.
// Other keys and other controls go on to QDialog.
bool TBillOptionsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Return in the location edit moves on to the next control.
    if (watched == DBEditLocation && key->key() == Qt::Key_Return) {
        focusNextChild();
        return true;
    }
    if (key->key() != Qt::Key_F5)
        return QDialog::eventFilter(watched, event);
    // The pick methods called below do not catch database errors themselves, and Qt does not
    // support exceptions passing through its event handling, so they have to end here.
    try {
        for (int i = 0; i < 3; ++i) {
            if (watched == DBEditInsCode[i]) {
                PickCompany(i + 1);
                return true;
            }
            if (watched == DBEditInsGuar[i]) {
                PickInsured(i + 1);
                return true;
            }
            if (watched == DBEditPrior[i]) {
                PickPrior(i + 1);
                return true;
            }
        }
        if (watched == DBEditProvider)
            PickProvider();
        else if (watched == DBEditFacility)
            PickContact(DBEditFacility, L("FACILITY"), 8);
        else if (watched == DBEditRefCode)
            PickContact(DBEditRefCode, L("REF_CODE"), 5);
        else if (watched == DBEditLocation && !(key->modifiers() & Qt::ShiftModifier))
            PickContact(DBEditLocation, L("LOCATION"), 9);
        else if (watched == DBEditAdjRsn)
            PickAdjustmentReason();
        else
            return QDialog::eventFilter(watched, event);
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
    }
    // The key counts as handled even when the pick failed, so the edit does not get it as well.
    return true;
}

// Runs the options for one bill. The tables stay the caller's and must remain open until ShowModal
// returns; client, patient and entryForm may be null, and the parts that need them are then
// skipped.
void OpenBillOptions(TTable *bill, TTable *client, TTable *patient, TBillingForm *entryForm)
{
    // Makes sure the window exists, so BillOptionsForm is read only after this call. The window is
    // kept between openings, which is why the tables and the entry window are set anew before
    // ShowModal.
    EnsureRegisteredForm(89);
    TBillOptionsForm *window = BillOptionsForm;
    if (!window)
        return;
    window->DataSource1 = bill;
    window->ClientTable = client;
    window->PatientTable = patient;
    if (patient && patient->Active() && patient->HasRecord())
        window->CaptionSuffix =
            NameWithCode(Text(*patient, L("LASTNAME")), Text(*patient, L("FIRSTNAME")),
                         Text(*patient, L("MIDDLE")), Text(*patient, L("CODE")));
    window->EntryForm = entryForm;
    window->ShowModal();
}
