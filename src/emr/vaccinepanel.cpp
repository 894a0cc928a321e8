#include "emr/vaccinepanel.h"

#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "clinical/immschedulerules.h"
#include "clinical/immunizationdue.h"
#include "clinical/immunizationrecord.h"
#include "clinical/immunizationschedule.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/views/fieldbinder.h"
#include "emr/immunizationvisit.h"
#include "emr/immunpanel.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace EMRFormDetail;

TVaccinePanel::TVaccinePanel(TEMRForm &form)
    : TEMRPanel(form, "PanelVaccine")
{
    QWidget *panel = this;
    DSVaccEdit = new TFieldBinder(Form.TableVaccDue, this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Approved Immunizations"), panel));
    DBGridVaccApproved = RowGrid(panel, "DBGridVaccApproved",
                                 {QStringLiteral("Immunization"), QStringLiteral("Status"),
                                  QStringLiteral("Billing Code"), QStringLiteral("Date")});
    layout->addWidget(DBGridVaccApproved, 3);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    TCaptionedLines lines(grid);
    const auto add = [&lines](const QString &caption, QWidget *a, QWidget *b = nullptr,
                              QWidget *c = nullptr) { lines.Add(caption, a, b, c); };
    DBEditVaccBillCode = Named<QLineEdit>(panel, "DBEditVaccBillCode");
    KeepUpperCase(DBEditVaccBillCode);
    DBEditVaccBillCode->installEventFilter(this);
    SpeedButtonVaccBillCode =
        NamedToolButton(panel, "SpeedButtonVaccBillCode", QStringLiteral("..."),
                        QStringLiteral("List all billing codes [F5]"));
    add(QStringLiteral("Billing Code"), DBEditVaccBillCode, SpeedButtonVaccBillCode);
    DBEditVaccLot = Named<QLineEdit>(panel, "DBEditVaccLot");
    add(QStringLiteral("Lot"), DBEditVaccLot);
    DBComboBoxVaccSite = Named<TDrawnListBox>(panel, "DBComboBoxVaccSite");
    for (int site = 1; site <= 13; ++site)
        DBComboBoxVaccSite->addItem(QStringLiteral("%1").arg(site, 2, 10, QLatin1Char('0')));
    DBComboBoxVaccSite->DrawText = [](int, const QString &item) {
        return ImmunizationSiteName(item);
    };
    add(QStringLiteral("Site"), DBComboBoxVaccSite);
    DBComboBoxVaccVolume = Named<QComboBox>(panel, "DBComboBoxVaccVolume");
    DBComboBoxVaccVolume->setEditable(true);
    DBComboBoxVaccVolume->addItems(
        {QStringLiteral("0.25"), QStringLiteral("0.50"), QStringLiteral("1.00")});
    add(QStringLiteral("Volume"), DBComboBoxVaccVolume);
    DBComboBoxVaccRoute = Named<TDrawnListBox>(panel, "DBComboBoxVaccRoute");
    DBComboBoxVaccRoute->addItems({QString(), QStringLiteral("INM"), QStringLiteral("ORA"),
                                   QStringLiteral("SUB"), QStringLiteral("NAS")});
    DBComboBoxVaccRoute->DrawText = [](int, const QString &item) {
        return ImmunizationRouteWord(item);
    };
    add(QStringLiteral("Route"), DBComboBoxVaccRoute);
    DBEditVaccDate = Named<QLineEdit>(panel, "DBEditVaccDate");
    const auto prepare = [this] {
        PutVaccineRowInEdit();
        return Editing(*Form.TableVaccDue);
    };
    const TDateButtons vaccDate =
        MakeDateButtons(panel, QStringLiteral("1"), DBEditVaccDate, *DSVaccEdit, prepare);
    vaccDate.Calendar->setObjectName(QStringLiteral("SpeedButtonVaccDate"));
    SpinButton1Up = vaccDate.Up;
    SpinButton1Down = vaccDate.Down;
    add(QStringLiteral("Date"), DBEditVaccDate, vaccDate.Box);
    DBEditDocsProvided = Named<QLineEdit>(panel, "DBEditDocsProvided");
    DBEditVaccDate->installEventFilter(this);
    DBEditDocsProvided->installEventFilter(this);
    add(QStringLiteral("Documents Provided"), DBEditDocsProvided,
        MakeDateButtons(panel, QStringLiteral("DocsProvided"), DBEditDocsProvided, *DSVaccEdit,
                        prepare)
            .Box);
    DBMemoVaccNotes = Named<QPlainTextEdit>(panel, "DBMemoVaccNotes");
    DBMemoVaccNotes->setMaximumHeight(48);
    add(QStringLiteral("Notes"), DBMemoVaccNotes);
    const QList<std::pair<QWidget *, const char *>> bound{
        {DBEditVaccBillCode, "BILL_CODE"},    {DBEditVaccLot, "LOT"},
        {DBComboBoxVaccSite, "SITE"},         {DBComboBoxVaccVolume, "VOLUME"},
        {DBComboBoxVaccRoute, "ROUTE"},       {DBEditVaccDate, "DATE"},
        {DBEditDocsProvided, "DOC_PROVIDED"}, {DBMemoVaccNotes, "NOTES"}};
    for (const auto &[control, name] : bound)
        DSVaccEdit->Bind(control, QLatin1String(name));
    layout->addLayout(PanelButtonRow(
        panel,
        {{&ButtonVaccGiven, "ButtonVaccGiven", "&Given", [this] { ButtonVaccGivenClick(); }},
         {&ButtonVaccNotGiven, "ButtonVaccNotGiven", "&Not Given",
          [this] { ButtonVaccNotGivenClick(); }},
         {&Button13, "Button13", "Re&fused", [this] { Button13Click(); }},
         {&Button7, "Button7", "Ha&d Illness", [this] { Button7Click(); }},
         {&ButtonVaccOk, "ButtonVaccOk", "&OK", [this] { ButtonVaccOkClick(); }},
         {&ButtonVaccCancel, "ButtonVaccCancel", "&Cancel", [this] { ButtonVaccCancelClick(); }}}));
    connect(SpeedButtonVaccBillCode, &QToolButton::clicked, this,
            [this] { SpeedButtonVaccBillCodeClick(); });
    connect(DBGridVaccApproved, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_loadingGrid || row < 0 || row >= m_approvedGridRecnos.size())
            return;
        if (Editing(*Form.TableVaccDue) && DSVaccEdit->WriteAll())
            Form.TableVaccDue->Post();
        Form.TableVaccDue->GotoRecord(m_approvedGridRecnos.at(row));
        PutVaccineRowInEdit();
    });
    connect(DBGridVaccApproved, &QTableWidget::cellDoubleClicked, this, [this] {
        if (Form.VisitReadOnly())
            return;
        if (Text(*Form.TableVaccDue, "STATUS") == u"1")
            ButtonVaccNotGivenClick();
        else
            ButtonVaccGivenClick();
    });
}

void TVaccinePanel::Prepare()
{
    Form.ReturnPanel = Form.PreviousPanel;
    EnterVaccinePanel();
}

void TVaccinePanel::Shown()
{
    Form.PanelImmun->LoadImmunizationGrids();
    PutVaccineRowInEdit();
}

void TVaccinePanel::LoadApprovedGrid()
{
    m_loadingGrid = true;
    LoadTableRows(DBGridVaccApproved, *Form.TableVaccDue, m_approvedGridRecnos, [](TTable &t) {
        return QStringList{Text(t, "DESC").trimmed(), ImmunizationRowStatusText(t),
                           Text(t, "BILL_CODE").trimmed(), DateCell(t, "DATE")};
    });
    m_loadingGrid = false;
}

// ---------------------------------------------------------------------------
// The vaccine panel

void TVaccinePanel::PutVaccineRowInEdit()
{
    if (Form.VisitReadOnly() || !Form.TableVaccDue->HasRecord() || Editing(*Form.TableVaccDue))
        return;
    try {
        Form.TableVaccDue->Edit();
    } catch (const ERecordLocked &) {
        // Held by another workstation: its controls stay read-only.
    }
}

void TVaccinePanel::AfterVaccineChange()
{
    Form.PanelImmun->LoadImmunizationGrids();
    PutVaccineRowInEdit();
}

void TVaccinePanel::EnterVaccinePanel()
{
    DSVaccEdit->SetEnabled(false);
    const QString patient = Form.SelectedPatient.trimmed();
    Form.TableVaccDue->SetFiltered(false);
    Form.TableVaccDue->Refresh();
    Form.TableVaccDue->SetIndexName(QStringLiteral("PATIENT"));
    Form.TableVaccDue->SetRange({patient, QStringLiteral("1")},
                                {patient, QStringLiteral("2"), QDate(9999, 12, 31)});
    Form.HidePostedImmunizations = true;
    // Recorded rows not yet marked are marked now; the before-post rule keeps
    // approved rows unmarked.
    for (;;) {
        bool changed = false;
        for (Form.TableVaccDue->First(); !Form.TableVaccDue->Eof(); Form.TableVaccDue->Next()) {
            if (Field(*Form.TableVaccDue, "POSTED").AsBoolean()
                || Text(*Form.TableVaccDue, "STATUS") != u"1")
                continue;
            Form.TableVaccDue->Edit();
            Field(*Form.TableVaccDue, "POSTED").SetAsBoolean(true);
            Form.TableVaccDue->Post();
            changed = true;
            break;
        }
        if (!changed)
            break;
    }
    PracticeData().Immunization->Refresh();
    Form.TableVaccDue->SetFilter(QString());
    Form.TableVaccDue->SetFiltered(true);
    Form.TableVaccDue->Last();
    DSVaccEdit->SetEnabled(true);
}

void TVaccinePanel::ButtonVaccGivenClick()
{
    if (Form.VisitReadOnly() || !Form.TableVaccDue->HasRecord())
        return;
    PutVaccineRowInEdit();
    DSVaccEdit->WriteAll();
    const QString vaccine = MatchImmunizationCode(Text(*Form.TableVaccDue, "IMM_CODE").trimmed());
    const TGivenBilling billing = GivenBilling(
        ImmunizationDoseName(*Form.TableVaccDue), vaccine, DBEditVaccBillCode->text(),
        [this](const QString &code) -> std::optional<QString> {
            if (!Form.IsBillingCode(code))
                return std::nullopt;
            return Text(Form.CodeLookup(), "IMM_CODE");
        },
        VaccineHasBillingCode);
    if (!billing.Refusal.isEmpty()) {
        TranslatedMessageDlg(billing.Refusal, mtError, mbOK);
        DSVaccEdit->SetEnabled(true);
        DBEditVaccBillCode->setFocus();
        return;
    }
    const QString code = DBEditVaccBillCode->text().trimmed();
    if (billing.Parts.isEmpty())
        GiveSingleVaccine(QString(), Text(*Form.TableVaccDue, "IMM_CODE"));
    else if (billing.Parts.size() < 2)
        GiveSingleVaccine(code, billing.Parts.first());
    else
        GiveCombinationVaccine(code, billing.Parts);
}

void TVaccinePanel::GiveSingleVaccine(const QString &billingCode, const QString &immCode)
{
    GiveSingleImmunization(*Form.TableVaccDue, billingCode, immCode, Today(), CurrentEmployee);
    DSVaccEdit->LoadAll();
}

void TVaccinePanel::GiveCombinationVaccine(const QString &billingCode, const QStringList &parts)
{
    GiveCombinationImmunization(*Form.TableVaccDue, billingCode, parts, Today(), CurrentEmployee);
    AfterVaccineChange();
}

void TVaccinePanel::ButtonVaccNotGivenClick()
{
    if (Form.VisitReadOnly() || !Form.TableVaccDue->HasRecord())
        return;
    ImmunizationNotGiven(*Form.TableVaccDue);
    AfterVaccineChange();
}

void TVaccinePanel::Button13Click()
{
    if (Form.VisitReadOnly() || !Form.TableVaccDue->HasRecord())
        return;
    RefuseImmunization(*Form.TableVaccDue, Today());
    AfterVaccineChange();
}

void TVaccinePanel::Button7Click()
{
    if (Form.VisitReadOnly() || !Form.TableVaccDue->HasRecord())
        return;
    ImmunizationHadIllness(*Form.TableVaccDue, Today());
    AfterVaccineChange();
}

void TVaccinePanel::SpeedButtonVaccBillCodeClick()
{
    if (Form.VisitReadOnly() || !Form.TableVaccDue->HasRecord())
        return;
    DBEditVaccBillCode->setFocus();
    if (Editing(*Form.TableVaccDue) && DSVaccEdit->WriteAll())
        Form.TableVaccDue->Post();
    const QString current = MatchImmunizationCode(Text(*Form.TableVaccDue, "IMM_CODE").trimmed());
    QStringList present;
    DSVaccEdit->SetEnabled(false);
    const qint64 recno = Form.TableVaccDue->RecNo();
    for (Form.TableVaccDue->First(); !Form.TableVaccDue->Eof(); Form.TableVaccDue->Next())
        present << MatchImmunizationCode(Text(*Form.TableVaccDue, "IMM_CODE").trimmed());
    Form.TableVaccDue->GotoRecord(recno);
    DSVaccEdit->SetEnabled(true);
    const QStringList candidates = ImmunizationCodeCandidates(current, present, ImmCodes);
    int result = 0;
    {
        const auto list = FreshWindow<TCodeList>();
        list->OfferImmunizations(candidates, current);
        TEMRForm::ShowModal(*list);
        result = list->ResultCode;
    }
    PutVaccineRowInEdit();
    if (result == 13 && Editing(*Form.TableVaccDue)) {
        TTable &code = *PracticeData().Code;
        Field(*Form.TableVaccDue, "BILL_CODE").SetAsString(Text(code, "CODE").trimmed());
        Field(*Form.TableVaccDue, "LOT").SetAsString(Text(code, "INV_LOT").trimmed());
        DSVaccEdit->LoadAll();
    }
}

bool TVaccinePanel::Save()
{
    // What was typed and not yet confirmed in its control goes with the row.
    if (Editing(*Form.TableVaccDue) && !DSVaccEdit->WriteAll())
        return false;
    DSVaccEdit->SetEnabled(false);
    if (Editing(*Form.TableVaccDue))
        Form.TableVaccDue->Post();
    const qint64 visit = Field(*Form.TableVisit, "VISIT").AsInteger();
    const TRecordResult result = RecordGivenImmunizations(
        *Form.TableVaccDue, Today(), visit,
        [this](const QString &code) { return Form.IsEmployeeCode(code); },
        [this](const QString &code) { return Form.IsBillingCode(code); }, VaccineHasBillingCode);
    // The failing row stays current and in edit, with the control to mend
    // focused.
    const auto refuse = [this](const QString &message, QWidget *mend) {
        TranslatedMessageDlg(message, mtError, mbOK);
        DSVaccEdit->SetEnabled(true);
        Form.PanelImmun->LoadImmunizationGrids();
        PutVaccineRowInEdit();
        if (mend)
            mend->setFocus();
        return false;
    };
    switch (result) {
    case TRecordResult::FutureDate:
        return refuse(QStringLiteral("Cannot record a future date."), DBEditVaccDate);
    case TRecordResult::InvalidProvider:
        return refuse(
            InvalidDoseProviderText(Text(*Form.TableVaccDue, "PROVIDER"), CurrentEmployee),
            nullptr);
    case TRecordResult::InvalidBillingCode:
        return refuse(MissingBillingCodeText(ImmunizationDoseName(*Form.TableVaccDue),
                                             Text(*Form.TableVaccDue, "BILL_CODE")),
                      DBEditVaccBillCode);
    case TRecordResult::Recorded:
        break;
    }
    Form.HidePostedImmunizations = false;
    PracticeData().Immunization->Refresh();
    Form.TableImm->Refresh();
    try {
        RenumberImmunizationDoses(Form.SelectedPatient.trimmed());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    Form.PreviousPanel = Form.ReturnPanel;
    DSVaccEdit->SetEnabled(false);
    Form.TableVaccDue->SetFilter(QString());
    Form.TableVaccDue->SetFiltered(false);
    return true;
}

void TVaccinePanel::ButtonVaccOkClick()
{
    if (Editing(*Form.TableVaccDue)) {
        DSVaccEdit->WriteAll();
        Form.TableVaccDue->Post();
    }
    if (!Form.VisitReadOnly() && Form.TableVisit->HasRecord()) {
        Form.SetVisitStatus(QString());
        Form.RestoreVisitProvider();
    }
    Form.PanelImmun->SpeedButtonImmunClick();
}

void TVaccinePanel::ButtonVaccCancelClick()
{
    CancelGivenImmunizations(*Form.TableVaccDue);
    Form.PanelImmun->SpeedButtonImmunClick();
}

bool TVaccinePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *edit = qobject_cast<QLineEdit *>(watched);
        edit && (edit == DBEditVaccDate || edit == DBEditDocsProvided) && !Form.VisitReadOnly()
        && Form.TableVaccDue->HasRecord()
        && HandleDateKey(edit, event, *DSVaccEdit, [this] { PutVaccineRowInEdit(); }))
        return true;
    // [F5] in the billing code opens its list.
    if (watched == DBEditVaccBillCode && IsF5(event) && !Form.VisitReadOnly()) {
        SpeedButtonVaccBillCodeClick();
        return true;
    }
    return TEMRPanel::eventFilter(watched, event);
}
