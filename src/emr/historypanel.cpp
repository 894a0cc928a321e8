/*
 * Runs the medical-history panels for infants, for 6 to 18 years and for adults over one shared
 * medical-record table. A common base builds the Yes/No rows, the packs combo and the buttons;
 * each derived constructor fills the left column, calls those builders and ends with
 * FinishButtons. Prepare loads the answers and then takes the row into edit, Save writes the bound
 * fields and the answers, and OK or Cancel ends the edit and begins another if the panel stays up.
 * The school is the exception: it lives in the patient row and is saved on its own.
 */
#include "emr/historypanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/exampanel.h"
#include "emr/medspanel.h"
#include "emr/problempanel.h"
#include "emr/emrformprivate.h"
#include "framework/autofill.h"
#include "emr/historyrules.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/medicalhistory.h"
#include "emr/vitalsrules.h"
#include "framework/callback.h"
#include "framework/clearance.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/standinform.h"
#include "framework/textroutines.h"
#include "patients/patientform.h"
#include "reports/customreportform.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace EMRFormDetail;

namespace {

constexpr int CodeWidth = 10;

// A code is searched at the full ten characters: "SOY" gains seven blanks, and anything past the
// tenth character is cut off.
QString ExactCode(const QString &code)
{
    return code.trimmed().leftJustified(CodeWidth, u' ', true);
}

// A field of the row with the key, through the panel's own cursor over the shared table
// (opened on first use); blank without such a row. Every search reads the stored rows afresh.
QString KeyedText(std::unique_ptr<TTable> &cursor, TTable &shared, const QString &tag,
                  const QVariantList &key, const char *field)
{
    // Searching on a cursor of its own leaves the shared table on the row where its other users
    // have it.
    TTable &own = OwnCursor(cursor, shared, tag);
    return own.FindKey(key) ? Text(own, field).trimmed() : QString();
}

// Both ends are included, so 16 to 44 gives 29 items.
QComboBox *NumberCombo(QWidget *panel, const char *name, int from, int to)
{
    auto *combo = Named<QComboBox>(panel, name);
    for (int value = from; value <= to; ++value)
        combo->addItem(QString::number(value));
    return combo;
}

// The items stay the stored codes while DrawText supplies the translated words. The words are
// asked for by position, so the codes and the text function have to keep the same order.
TDrawnListBox *DrawnCombo(QWidget *panel, const char *name, const QStringList &codes,
                          QString (*text)(int index))
{
    auto *combo = Named<TDrawnListBox>(panel, name);
    combo->addItems(codes);
    combo->DrawText = [text](int index, const QString &) { return TranslateText(text(index)); };
    return combo;
}

QPushButton *Button(QWidget *panel, const char *name, const char *caption)
{
    return NamedButton(panel, name, QLatin1String(caption));
}

QToolButton *ListButton(QWidget *panel, const char *name, const char *hint)
{
    return NamedToolButton(panel, name, QStringLiteral("..."), QLatin1String(hint));
}

// Appends below the rows already there, so the order of the calls is the order on screen. The
// first widget needs its parent beforehand, because the caption is created under that same parent.
void AddField(QGridLayout *grid, const QString &caption, QWidget *a, QWidget *b = nullptr,
              QWidget *c = nullptr)
{
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(caption, a->parentWidget()), row, 0);
    grid->addWidget(a, row, 1);
    if (b)
        grid->addWidget(b, row, 2);
    if (c)
        grid->addWidget(c, row, 3);
}

// An empty answer equals neither true nor false, so an unanswered question clears both boxes.
void ShowAnswer(THistoryRules::TAnswer answer, QCheckBox *yes, QCheckBox *no)
{
    yes->setChecked(answer == true);
    no->setChecked(answer == false);
}

// Neither box ticked is an answer of its own, kept apart from No.
THistoryRules::TAnswer TickedAnswer(const QCheckBox *yes, const QCheckBox *no)
{
    if (yes->isChecked())
        return true;
    if (no->isChecked())
        return false;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------
// What the three panels share

THistoryPanel::THistoryPanel(TEMRVisitContext &form, const char *name, const QString &caption)
    : TEMRPanel(form, name)
    , Binder(*form.MedicalRecordBinder())
{
    // Only the empty frame is made here. The derived constructors fill Left with their fields,
    // BuildYesNoRows fills Right, and ButtonRow takes each panel's own switch buttons before the
    // common ones.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption, this));
    auto *columns = new QHBoxLayout;
    layout->addLayout(columns, 1);
    Left = new QGridLayout;
    Right = new QGridLayout;
    columns->addLayout(Left, 1);
    columns->addLayout(Right, 1);
    ButtonRow = new QHBoxLayout;
    layout->addLayout(ButtonRow);
}

// Makes one line of caption, Yes box, No box and list button for each item and records the pair in
// Rows under the field it answers. The field is the panel name, an underscore and the item in
// capitals: MH5 and CMed give MH5_CMED. ReadRows and Save walk Rows, so a question added to a
// panel's list is loaded and saved without more code, provided the table has that field.
void THistoryPanel::BuildYesNoRows(const QString &panelName,
                                   const QList<std::pair<QString, QString>> &rows)
{
    QGridLayout *grid = Right;
    QWidget *panel = this;
    int line = 0;
    grid->addWidget(new QLabel(QStringLiteral("Yes"), panel), line, 1);
    grid->addWidget(new QLabel(QStringLiteral("No"), panel), line, 2);
    ++line;
    for (const auto &[caption, item] : rows) {
        const QString base = QStringLiteral("CheckBox") + panelName + item;
        auto *yes = new QCheckBox(panel);
        yes->setObjectName(base + QStringLiteral("Yes"));
        auto *no = new QCheckBox(panel);
        // The adult surgery box is named CheckBoxMHASurNO, with a capital O unlike the others, so
        // a search by object name has to use that spelling.
        const bool adultSurgery = panelName == u"MHA" && item == u"Sur";
        no->setObjectName(base + (adultSurgery ? QStringLiteral("NO") : QStringLiteral("No")));
        // At most one of the pair is ticked, whoever ticks it.
        connect(yes, &QCheckBox::toggled, no, [no](bool on) {
            if (on)
                no->setChecked(false);
        });
        connect(no, &QCheckBox::toggled, yes, [yes](bool on) {
            if (on)
                yes->setChecked(false);
        });
        auto *list = new QToolButton(panel);
        list->setObjectName(QStringLiteral("SpeedButton") + panelName + item);
        list->setText(QStringLiteral("..."));
        // The item decides what the list button opens, not the caption: the adult panel's
        // Allergies row passes Med and so comes here too.
        if (item == u"Med" || item == u"Imm") {
            connect(list, &QToolButton::clicked, this,
                    [this] { Form.Panel<TProblemPanel>("PanelAllergy")->ShowProblemPanel(5); });
        } else if (item == u"CMed") {
            list->setToolTip(QStringLiteral("List patient medications [F5]"));
            connect(list, &QToolButton::clicked, this,
                    [this] { Form.Panel<TMedsPanel>("PanelMeds")->SpeedButtonMedsClick(); });
        } else if (item != u"Day") {
            // The day care's list belongs to the infant panel, which connects it.
            connect(list, &QToolButton::clicked, this,
                    [this] { Form.Panel<TProblemPanel>("PanelAllergy")->ShowProblemPanel(7); });
        }
        grid->addWidget(new QLabel(caption, panel), line, 0);
        grid->addWidget(yes, line, 1);
        grid->addWidget(no, line, 2);
        grid->addWidget(list, line, 3);
        ++line;
        Rows.append({panelName + u'_' + item.toUpper(), yes, no});
    }
}

// Comes last in each derived constructor, so that the common buttons stand to the right of the
// panel's own switches. The prefix completes the object names of two of them: MH5 gives
// BitBtnMH5Family and BitBtnMH5Social.
void THistoryPanel::FinishButtons(const char *okName, const char *cancelName,
                                  const char *wellName, const char *prefix)
{
    ButtonOK = Button(this, okName, "&OK");
    ButtonCancel = Button(this, cancelName, "&Cancel");
    const QString name = QStringLiteral("BitBtn") + QLatin1String(prefix);
    auto *well = NamedButton(this, wellName, QStringLiteral("Well &Patient History..."));
    auto *family = NamedButton(this, "", QStringLiteral("&Family History..."));
    family->setObjectName(name + QStringLiteral("Family"));
    auto *social = NamedButton(this, "", QStringLiteral("&Social History..."));
    social->setObjectName(name + QStringLiteral("Social"));
    connect(well, &QPushButton::clicked, this, [this] { WellPatientHistoryClick(); });
    connect(family, &QPushButton::clicked, this, [this] { FamilyHistoryClick(); });
    connect(social, &QPushButton::clicked, this, [this] { SocialHistoryClick(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonMHOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonMHCancelClick(); });
    for (QWidget *w : {static_cast<QWidget *>(well), static_cast<QWidget *>(family),
                       static_cast<QWidget *>(social)})
        ButtonRow->addWidget(w);
    ButtonRow->addStretch();
    ButtonRow->addWidget(ButtonOK);
    ButtonRow->addWidget(ButtonCancel);
}

// The packs combo does not go through Binder, because its items differ from the stored codes:
// PacksItemOf turns a stored value into an item and PacksStoredCode turns the item back. LoadPacks
// and DBComboBoxPacksChange do the binding's work instead. A panel that has not called this must
// not call LoadPacks, which uses m_packs untested.
void THistoryPanel::BuildPacksCombo(TDrawnListBox *combo, const char *field,
                                    const char *smokerField)
{
    m_packs = combo;
    m_smokerField = QLatin1String(smokerField);
    combo->addItems(PacksItems());
    combo->DrawText = [](int, const QString &item) { return TranslateText(PacksText(item)); };
    // The field's name travels with the combo as a property, where both the load and the change
    // read it.
    combo->setProperty("field", QLatin1String(field));
    connect(combo, &QComboBox::activated, this, [this] { DBComboBoxPacksChange(); });
    // Both signals are needed, since LoadPacks shows the stored value and also enables the combo
    // only while the row edits.
    connect(Form.MedicalRecordTable(), &TTable::RecordChanged, this, [this] { LoadPacks(); });
    connect(Form.MedicalRecordTable(), &TTable::StateChanged, this, [this] { LoadPacks(); });
}

// The answers are shown before the row is taken into edit, so a row that cannot be edited is still
// displayed.
void THistoryPanel::Prepare()
{
    Load();
    Form.SetNavButtonDown(4, true);
    EditRows();
}

void THistoryPanel::Shown()
{
    // A panel that sets no first control leaves the focus where it is.
    if (FirstControl)
        FirstControl->setFocus();
}

// The bound controls go into the record first, then the answers of all Yes/No rows in one call. A
// refused write is told to the user here; the result is true either way, so a caller cannot learn
// of it from the return value.
bool THistoryPanel::Save()
{
    Binder.WriteAll();
    QList<std::pair<QString, THistoryRules::TAnswer>> answers;
    for (const TYesNoRow &row : std::as_const(Rows))
        answers.append({row.Field, TickedAnswer(row.Yes, row.No)});
    if (!THistoryRules::WriteAnswers(*Form.MedicalRecordTable(), answers))
        TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
    return true;
}

// Ticking one box unticks its partner through the connections made in BuildYesNoRows, so going
// from one record to the next leaves no stale tick.
void THistoryPanel::ReadRows()
{
    for (const TYesNoRow &row : std::as_const(Rows))
        ShowAnswer(THistoryRules::ReadAnswer(Form.MedicalRecordTable()->FieldByName(row.Field)),
                   row.Yes, row.No);
}

bool THistoryPanel::HistoryWritable() const
{
    return THistoryRules::Writable(*Form.MedicalRecordTable());
}

void THistoryPanel::EditRows()
{
    // The controls take input only while their row edits; a row another workstation holds
    // stays shown as it is.
    TTable &table = *Form.MedicalRecordTable();
    // A row already in edit is left alone, which lets Prepare, OK and Cancel call this without
    // asking first.
    if (!HistoryWritable() || Editing(table))
        return;
    try {
        // Only a lock held elsewhere is passed over; another database error still reaches the
        // caller.
        table.Edit();
    } catch (const ERecordLocked &) {
    }
}

// Shows the stored packs and opens the combo for input only while the row edits. m_loadingPacks
// stops a table signal raised meanwhile from starting the load again, and stops
// DBComboBoxPacksChange from taking the load for a user's choice.
void THistoryPanel::LoadPacks()
{
    if (m_loadingPacks)
        return;
    m_loadingPacks = true;
    TTable &table = *Form.MedicalRecordTable();
    const bool shown = table.Active() && table.HasRecord();
    const bool editing = shown && !table.ReadOnly() && Editing(table);
    const QString stored =
        shown ? table.FieldByName(m_packs->property("field").toString()).AsString() : QString();
    // Without a record the index is -1, nothing chosen; findText gives the same -1 for a stored
    // value that matches no item.
    m_packs->setCurrentIndex(shown ? m_packs->findText(PacksItemOf(stored)) : -1);
    m_packs->setEnabled(editing);
    m_loadingPacks = false;
}

void THistoryPanel::DBComboBoxPacksChange()
{
    if (m_loadingPacks)
        return;
    TTable &table = *Form.MedicalRecordTable();
    // The choice is stored only while the row is writable and in edit, as a field takes no value
    // otherwise.
    if (HistoryWritable() && Editing(table))
        table.FieldByName(m_packs->property("field").toString())
            .SetAsString(PacksStoredCode(m_packs->currentText()));
    // The first item, or none, leaves the smoker answer as it stands. A later item ticks Yes, and
    // that tick clears No.
    if (m_packs->currentIndex() <= 0)
        return;
    // Any number of packs, none included, makes the patient a smoker on this panel.
    for (const TYesNoRow &row : std::as_const(Rows))
        if (row.Field == m_smokerField)
            row.Yes->setChecked(true);
}

// The exam panel gets its text mode, visit 0 and the code before it is shown, so that it does not
// come up as an earlier use left it. SocialHistoryClick takes the same steps with its own code.
void THistoryPanel::FamilyHistoryClick()
{
    Form.Panel<TExamPanel>("PanelExam")->ExamWholeText = false;
    Form.SetCurrentExamVisit(0);
    Form.Panel<TExamPanel>("PanelExam")->SetExamCode(QStringLiteral("FAMILY"));
    Form.ShowPanelNamed("PanelExam");
}

void THistoryPanel::SocialHistoryClick()
{
    Form.Panel<TExamPanel>("PanelExam")->ExamWholeText = false;
    Form.SetCurrentExamVisit(0);
    Form.Panel<TExamPanel>("PanelExam")->SetExamCode(QStringLiteral("SOCIAL"));
    Form.ShowPanelNamed("PanelExam");
}

void THistoryPanel::WellPatientHistoryClick()
{
    Form.Panel<TExamPanel>("PanelExam")->PatientHistory();
}

// Posts the row before SpeedButtonCurrentClick moves on. Binder.WriteAll covers the bound controls
// only; the Yes/No answers are written by Save.
void THistoryPanel::ButtonMHOKClick()
{
    TTable &table = *Form.MedicalRecordTable();
    if (table.Active() && Editing(table) && !table.ReadOnly()) {
        Binder.WriteAll();
        table.Post();
    }
    // The shown panel is noted first, because the next call may change it. If the same history
    // panel is still up afterwards, its edit has ended with the Post, and without EditRows its
    // controls would take no more input.
    QWidget *panel = Form.ShownPanel();
    Form.SpeedButtonCurrentClick();
    if (auto *history = qobject_cast<THistoryPanel *>(panel); history && Form.ShownPanel() == panel)
        history->EditRows();
}

// Drops what was put into the medical record since its edit began. A school already saved stays,
// since that went into the patient row. The second half is the same as for OK.
void THistoryPanel::ButtonMHCancelClick()
{
    TTable &table = *Form.MedicalRecordTable();
    if (table.Active() && Editing(table) && !table.ReadOnly())
        table.Cancel();
    QWidget *panel = Form.ShownPanel();
    Form.SpeedButtonCurrentClick();
    if (auto *history = qobject_cast<THistoryPanel *>(panel); history && Form.ShownPanel() == panel)
        history->EditRows();
}

// ---------------------------------------------------------------------------
// Through 5 years

TInfantHistoryPanel::TInfantHistoryPanel(TEMRVisitContext &form)
    : THistoryPanel(form, "PanelMH5", QStringLiteral("Medical History Through 5 Years"))
    , m_lookupCodes(std::make_unique<TTable>())
{
    QWidget *panel = this;
    DBComboBoxMH5Delivery =
        DrawnCombo(panel, "DBComboBoxMH5Delivery", DeliveryCodes(), &DeliveryText);
    DBComboBoxMH5Gest = NumberCombo(panel, "DBComboBoxMH5Gest", 16, 44);
    DBComboBoxMH5Ap1 = NumberCombo(panel, "DBComboBoxMH5Ap1", 0, 10);
    DBComboBoxMH5Ap5 = NumberCombo(panel, "DBComboBoxMH5Ap5", 0, 10);
    DBEditMH5Len = Named<QLineEdit>(panel, "DBEditMH5Len");
    DBEditMH5Circ = Named<QLineEdit>(panel, "DBEditMH5Circ");
    // Pounds and ounces are two fields; the ounces stop at 15, as 16 make the next pound.
    DBComboBoxMH5_Lbs = NumberCombo(panel, "DBComboBoxMH5_Lbs", 0, 26);
    DBComboBoxMH5_Oz = NumberCombo(panel, "DBComboBoxMH5_Oz", 0, 15);
    DBCheckBoxMH5Breast = Named<QCheckBox>(panel, "DBCheckBoxMH5Breast");
    DBCheckBoxMH5Breast->setText(QStringLiteral("Breast"));
    DBEditMH5Formula = Named<QLineEdit>(panel, "DBEditMH5Formula");
    KeepUpperCase(DBEditMH5Formula);
    // The filter sees [F5] before the edit does, which is what lets eventFilter open the list.
    DBEditMH5Formula->installEventFilter(this);
    SpeedButtonMH5Formula = ListButton(panel, "SpeedButtonMH5Formula", "List all formulas [F5]");
    LabelFormula = Named<QLabel>(panel, "LabelFormula");
    LabelMH5_Len = Named<QLabel>(panel, "LabelMH5_Len");
    LabelMH5_HC = Named<QLabel>(panel, "LabelMH5_HC");
    LabelMH5_Lbs = Named<QLabel>(panel, "LabelMH5_Lbs");
    AddField(Left, QStringLiteral("Delivery"), DBComboBoxMH5Delivery);
    AddField(Left, QStringLiteral("Gestation"), DBComboBoxMH5Gest,
             new QLabel(QStringLiteral("Weeks"), panel));
    AddField(Left, QStringLiteral("Apgars  1 Min."), DBComboBoxMH5Ap1,
             new QLabel(QStringLiteral("5 Min"), panel), DBComboBoxMH5Ap5);
    AddField(Left, QStringLiteral("Length"), DBEditMH5Len, LabelMH5_Len);
    AddField(Left, QStringLiteral("Head Circ."), DBEditMH5Circ, LabelMH5_HC);
    AddField(Left, QStringLiteral("Weight"), DBComboBoxMH5_Lbs, DBComboBoxMH5_Oz, LabelMH5_Lbs);
    AddField(Left, QStringLiteral("Nutrition:"), DBCheckBoxMH5Breast);
    AddField(Left, QStringLiteral("Formula"), DBEditMH5Formula, SpeedButtonMH5Formula,
             LabelFormula);
    BuildYesNoRows(QStringLiteral("MH5"), {{QStringLiteral("Reactions to Medications"), "Med"},
                                           {QStringLiteral("Reactions to Immunization"), "Imm"},
                                           {QStringLiteral("Birth Complication"), "Comp"},
                                           {QStringLiteral("Developmental Problems"), "Dev"},
                                           {QStringLiteral("Chronic Illness"), "Ill"},
                                           {QStringLiteral("Chronic Medications"), "CMed"},
                                           {QStringLiteral("Hospitalization"), "Hos"},
                                           {QStringLiteral("Surgery"), "Sur"},
                                           {QStringLiteral("Injury"), "Inj"},
                                           {QStringLiteral("Day Care"), "Day"}});
    // BuildYesNoRows created this button and left it unconnected. It is found by the name composed
    // there, so this line has to follow that call, and the item text Day is part of the link.
    SpeedButtonMH5Day = findChild<QToolButton *>(QStringLiteral("SpeedButtonMH5Day"));
    connect(SpeedButtonMH5Day, &QToolButton::clicked, this, [this] { SpeedButtonMH5DayClick(); });
    // Controls listed here are read and written through Binder. The Yes/No boxes are left out
    // because ReadRows and Save look after them by way of Rows.
    const QList<std::pair<QWidget *, const char *>> bound{
        {DBComboBoxMH5Delivery, "MH5_DEL"}, {DBComboBoxMH5Gest, "MH5_GEST"},
        {DBComboBoxMH5Ap1, "MH5_AP1"},      {DBComboBoxMH5Ap5, "MH5_AP5"},
        {DBEditMH5Len, "MH5_LEN"},          {DBEditMH5Circ, "MH5_CIRC"},
        {DBComboBoxMH5_Lbs, "MH5_LBS"},     {DBComboBoxMH5_Oz, "MH5_OZS"},
        {DBCheckBoxMH5Breast, "MH5_BFED"},  {DBEditMH5Formula, "MH5_FRM"}};
    for (const auto &[control, name] : bound)
        Binder.Bind(control, QLatin1String(name));
    // textChanged also fires when the text is set by code, so the description follows a loaded
    // value too; the handler itself keeps the autofill for an edit that has the focus.
    connect(DBEditMH5Formula, &QLineEdit::textChanged, this, [this] { DBEditMH5FormulaChange(); });
    // Leaving the edit or pressing Enter accepts the autofill into the field, and only while the
    // row edits.
    connect(DBEditMH5Formula, &QLineEdit::editingFinished, this, [this] {
        if (Editing(*Form.MedicalRecordTable()))
            AutoFillAcceptField(*Form.MedicalRecordTable(), QStringLiteral("MH5_FRM"),
                                Form.CodeAutoFill().PanelAutoFill);
    });
    connect(SpeedButtonMH5Formula, &QToolButton::clicked, this,
            [this] { SpeedButtonMH5FormulaClick(); });
    auto *toYouth = Button(panel, "BitBtnMH5_6TO18", "&6 to 18 Years...");
    auto *toAdult = Button(panel, "BitBtnMH5_Adult", "As Ad&ult...");
    connect(toYouth, &QPushButton::clicked, this, [this] { Form.ShowPanelNamed("PanelMHY"); });
    connect(toAdult, &QPushButton::clicked, this, [this] { Form.ShowPanelNamed("PanelMHA"); });
    ButtonRow->addWidget(toYouth);
    ButtonRow->addWidget(toAdult);
    FinishButtons("ButtonMHOK", "ButtonMHCancel", "BitBtn2", "MH5");
    FirstControl = DBComboBoxMH5Delivery;

    // The birth measures' percentiles follow what is typed.
    connect(DBEditMH5Len, &QLineEdit::textChanged, this, [this] { DBEditMH5_LENChange(); });
    connect(DBEditMH5Circ, &QLineEdit::textChanged, this, [this] { DBEditMH5_HCChange(); });
    // Either combo recomputes the one weight label from both values.
    for (QComboBox *combo : {DBComboBoxMH5_Lbs, DBComboBoxMH5_Oz})
        connect(combo, &QComboBox::currentTextChanged, this,
                [this] { DBComboBoxMH5_LbsChange(); });
}

// The form's setup flag is raised for the length of the fill and must be lowered again at the end.
// The formula's label is refreshed by a direct call, because textChanged stays silent when the new
// code equals the one already shown.
void TInfantHistoryPanel::Load()
{
    Form.SetPanelSetupRunning(true);
    ReadRows();
    DBEditMH5FormulaChange();
    Form.SetPanelSetupRunning(false);
}

// The percentiles are worked out again after the load even if no text changed: 20 inches for a
// girl shown after 20 inches for a boy raises no signal, yet is looked up in other rows.
void TInfantHistoryPanel::Prepare()
{
    THistoryPanel::Prepare();
    DBEditMH5_LENChange();
    DBEditMH5_HCChange();
    DBComboBoxMH5_LbsChange();
}

void TInfantHistoryPanel::CloseCursors()
{
    // The look-up opens again on the practice of the next use.
    m_lookupCodes->Close();
}

bool TInfantHistoryPanel::eventFilter(QObject *watched, QEvent *event)
{
    // [F5] in the formula opens its list.
    if (watched == DBEditMH5Formula && IsF5(event)) {
        SpeedButtonMH5FormulaClick();
        // The key ends here and does not reach the edit; other events take the usual way through
        // the base.
        return true;
    }
    return THistoryPanel::eventFilter(watched, event);
}

void TInfantHistoryPanel::DBEditMH5FormulaChange()
{
    // Suggestions are sought only while the edit has the focus, so text that a load puts in is
    // left as stored.
    if (DBEditMH5Formula->hasFocus())
        AutoFillLookup(DBEditMH5Formula, PracticeData().Lookup, QStringLiteral("17"), afRight,
                       Form.CodeAutoFill());
    // Cleared before the tests, so that an emptied edit or a missing FileForm does not keep the
    // description of an earlier code.
    LabelFormula->clear();
    const QString code = DBEditMH5Formula->text().trimmed();
    if (code.isEmpty() || !FileForm)
        return;
    // The key is the list number 17 and the padded code; a code not on file leaves the label
    // empty.
    LabelFormula->setText(KeyedText(m_lookupCodes, *PracticeData().Lookup,
                                    QStringLiteral("KEY"), {QStringLiteral("17"), ExactCode(code)},
                                    "DESC1"));
}

void TInfantHistoryPanel::SpeedButtonMH5FormulaClick()
{
    // Asked before the list opens, so no choice is offered that could not be stored.
    if (!HistoryWritable())
        return;
    DBEditMH5Formula->setFocus();
    const std::optional<QString> code = PickLookupCode(QStringLiteral("17"));
    if (!code)
        return;
    // A field takes a value only while its row edits, so an edit is begun if none is running.
    if (!Editing(*Form.MedicalRecordTable()))
        Form.MedicalRecordTable()->Edit();
    Field(*Form.MedicalRecordTable(), "MH5_FRM").SetAsString(code->trimmed());
    DBEditMH5FormulaChange();
}

void TInfantHistoryPanel::SpeedButtonMH5DayClick()
{
    if (!Form.IsPatientSelected())
        return;
    // Override cursors stack up in Qt, so each way out below this line restores exactly once; a
    // new early return has to do the same.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Form.SetNavButtonDown(0, true);
    if (!CheckClearance(6)) {
        QApplication::restoreOverrideCursor();
        return;
    }
    // The visit row's patient comes first; the form's own code serves only when the visit names
    // none.
    QString patient = Text(*Form.VisitTable(), "PATIENT").trimmed();
    if (patient.isEmpty())
        patient = Form.PatientCode();
    TPatientForm *form = nullptr;
    const TField multi = PracticeData().Firm->FindField(QStringLiteral("MULTI_PAT"));
    if (multi.IsValid() && multi.AsBoolean()) {
        CreateLocalisedForm(form);
        // The code is set before FormSetup in both branches, so the setup already knows which
        // patient to go to.
        form->GotoCode = patient;
        form->FormSetup();
        form->ReleaseOnClose = true;
    } else {
        EnsureRegisteredForm(69);
        form = qobject_cast<TPatientForm *>(RegisteredForm(69));
        if (!form) {
            if (auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(69)))
                standIn->FormSetup();
            QApplication::restoreOverrideCursor();
            return;
        }
        form->GotoCode = patient;
        form->FormSetup();
        QApplication::processEvents();
    }
    form->SetCurrentPage(form->TabSheetPage2);
    form->PageControl1->setCurrentWidget(form->TabSheetPage2);
    form->PageControl1Change();
    // The focus comes after the page change, since a field on a page that is not showing cannot
    // take it.
    form->DBEditSchool->setFocus();
    QApplication::restoreOverrideCursor();
}

// Birth measures are looked up at age 0.

void TInfantHistoryPanel::DBEditMH5_LENChange()
{
    // Inches are typed and centimetres looked up: 20 inches are 50.8 cm. Under 0.001, as with an
    // empty edit, ShowPercentile is told that there is no measure.
    const double cm = TextToFloat(DBEditMH5Len->text().trimmed()) * Vitals::CmPerInch;
    ShowPercentile(LabelMH5_Len, cm >= 0.001, StatureForAgePercentile, *Form.ChartTable(),
                   *Form.PatientTable(), 0, cm);
}

void TInfantHistoryPanel::DBEditMH5_HCChange()
{
    const double cm = TextToFloat(DBEditMH5Circ->text().trimmed()) * Vitals::CmPerInch;
    ShowPercentile(LabelMH5_HC, cm >= 0.001, HeadCircumferenceForAgePercentile,
                   *Form.ChartTable(), *Form.PatientTable(), 0, cm);
}

void TInfantHistoryPanel::DBComboBoxMH5_LbsChange()
{
    // Ounces count as sixteenths of a pound: 7 pounds 8 ounces are 7.5 pounds, about 3.4 kg. Both
    // combos at 0 count as no weight.
    const double kg = (TextToFloat(DBComboBoxMH5_Lbs->currentText())
                       + TextToFloat(DBComboBoxMH5_Oz->currentText()) / 16)
                      * Vitals::KgPerPound;
    ShowPercentile(LabelMH5_Lbs, kg >= 0.001, WeightForAgePercentile, *Form.ChartTable(),
                   *Form.PatientTable(), 0, kg);
}

// ---------------------------------------------------------------------------
// 6 to 18 years

TYouthHistoryPanel::TYouthHistoryPanel(TEMRVisitContext &form)
    : THistoryPanel(form, "PanelMHY", QStringLiteral("Medical History - 6 to 18 Years"))
    , m_schools(std::make_unique<TTable>())
{
    QWidget *panel = this;
    DBEditMHYSchool = Named<QLineEdit>(panel, "DBEditMHYSchool");
    KeepUpperCase(DBEditMHYSchool);
    DBEditMHYSchool->installEventFilter(this);
    SpeedButtonSchool = ListButton(panel, "SpeedButtonSchool", "List all schools [F5]");
    LabelMHYSchool = Named<QLabel>(panel, "LabelMHYSchool");
    DBComboBoxMHYGrade = Named<QComboBox>(panel, "DBComboBoxMHYGrade");
    // K stands before 1 to 12, which makes 13 items.
    DBComboBoxMHYGrade->addItem(QStringLiteral("K"));
    for (int grade = 1; grade <= 12; ++grade)
        DBComboBoxMHYGrade->addItem(QString::number(grade));
    DBComboBoxMHYLevel = DrawnCombo(panel, "DBComboBoxMHYLevel", LevelCodes(), &LevelText);
    AddField(Left, QStringLiteral("School"), DBEditMHYSchool, SpeedButtonSchool, LabelMHYSchool);
    AddField(Left, QStringLiteral("Grade"), DBComboBoxMHYGrade);
    AddField(Left, QStringLiteral("Level"), DBComboBoxMHYLevel);
    // One pass builds a whole sport: edit, list button, binding and handlers. The field, object
    // names and array place all come from the number, so sport 2 is MHY_SPORT2 at index 1.
    for (int number = 1; number <= 3; ++number) {
        // A reference to the array's place, so that the assignment below fills the member itself;
        // the list button is handled the same way.
        QLineEdit *&edit = DBEditMHYSports[size_t(number - 1)];
        edit = new QLineEdit(panel);
        edit->setObjectName(QStringLiteral("DBEditMHYSports%1").arg(number));
        KeepUpperCase(edit);
        edit->installEventFilter(this);
        QToolButton *&list = SpeedButtonMHYSports[size_t(number - 1)];
        list = NamedToolButton(panel, "SpeedButtonMHYSports", QStringLiteral("..."),
                               QStringLiteral("List all sports [F5]"));
        // The three buttons are created under one common name and told apart only by this second,
        // numbered one.
        list->setObjectName(QStringLiteral("SpeedButtonMHYSports%1").arg(number));
        AddField(Left, number == 1 ? QStringLiteral("Sports") : QString(), edit, list);
        Binder.Bind(edit, QStringLiteral("MHY_SPORT%1").arg(number));
        // textEdited fires for the user's typing alone. Unlike the formula, a sport has no
        // description label that would have to follow loaded text. The number is captured by
        // value, so each handler keeps its own.
        connect(edit, &QLineEdit::textEdited, this,
                [this, number] { DBEditMHYSportsChange(number); });
        connect(edit, &QLineEdit::editingFinished, this, [this, number] {
            if (Editing(*Form.MedicalRecordTable()))
                AutoFillAcceptField(*Form.MedicalRecordTable(),
                                    QStringLiteral("MHY_SPORT%1").arg(number),
                                    Form.CodeAutoFill().PanelAutoFill);
        });
        connect(list, &QToolButton::clicked, this,
                [this, number] { SpeedButtonMHYSportsClick(number); });
    }
    DBComboBoxMHYActive = DrawnCombo(panel, "DBComboBoxMHYActive", ActivityCodes(), &ActivityText);
    DBComboBoxMHYNutrition =
        DrawnCombo(panel, "DBComboBoxMHYNutrition", NutritionCodes(), &NutritionText);
    DBComboBoxMHYPacks = Named<TDrawnListBox>(panel, "DBComboBoxMHYPacks");
    // MHY_SMO has to equal the name BuildYesNoRows forms from MHY and Smo, or choosing a number of
    // packs would tick nothing. Rows is searched only at the moment of the choice, so it may be
    // filled after this call.
    BuildPacksCombo(DBComboBoxMHYPacks, "MHY_PACKS", "MHY_SMO");
    AddField(Left, QStringLiteral("Activity Level"), DBComboBoxMHYActive);
    AddField(Left, QStringLiteral("Nutrition"), DBComboBoxMHYNutrition);
    AddField(Left, QStringLiteral("Tobacco Use"), DBComboBoxMHYPacks,
             new QLabel(QStringLiteral("(Packs / Day)"), panel));
    BuildYesNoRows(QStringLiteral("MHY"), {{QStringLiteral("Reactions to Medications"), "Med"},
                                           {QStringLiteral("Reactions to Immunization"), "Imm"},
                                           {QStringLiteral("Developmental Problems"), "Dev"},
                                           {QStringLiteral("Chronic Illness"), "Ill"},
                                           {QStringLiteral("Chronic Medications"), "CMed"},
                                           {QStringLiteral("Hospitalization"), "Hos"},
                                           {QStringLiteral("Surgery"), "Sur"},
                                           {QStringLiteral("Injury"), "Inj"},
                                           {QStringLiteral("Active Smoker"), "Smo"},
                                           {QStringLiteral("Consumes Alcohol"), "Alc"},
                                           {QStringLiteral("Emotional Issues"), "Emo"},
                                           {QStringLiteral("Sexually Active"), "Sex"},
                                           {QStringLiteral("Drug Use"), "Dru"}});
    // The packs and the school are not bound here: LoadPacks shows the first, and the second
    // belongs to the patient row and not to this binder's record.
    Binder.Bind(DBComboBoxMHYGrade, QStringLiteral("MHY_GRADE"));
    Binder.Bind(DBComboBoxMHYLevel, QStringLiteral("MHY_LEVEL"));
    Binder.Bind(DBComboBoxMHYActive, QStringLiteral("MHY_ACTIVE"));
    Binder.Bind(DBComboBoxMHYNutrition, QStringLiteral("MHY_NUT"));
    connect(DBEditMHYSchool, &QLineEdit::textChanged, this, [this] { DBEditMHYSchoolChange(); });
    // The autofill is accepted before the save, so that the completed code is what gets stored.
    connect(DBEditMHYSchool, &QLineEdit::editingFinished, this, [this] {
        AutoFillAccept(DBEditMHYSchool, Form.CodeAutoFill().PanelAutoFill);
        SaveSchool();
    });
    connect(SpeedButtonSchool, &QToolButton::clicked, this, [this] { SpeedButtonSchoolClick(); });
    auto *toInfant = Button(panel, "BitBtnMHY_5", "Through &5 Years...");
    auto *toAdult = Button(panel, "BitBtnMHY_Adult", "As Ad&ult...");
    connect(toInfant, &QPushButton::clicked, this, [this] { Form.ShowPanelNamed("PanelMH5"); });
    connect(toAdult, &QPushButton::clicked, this, [this] { Form.ShowPanelNamed("PanelMHA"); });
    ButtonRow->addWidget(toInfant);
    ButtonRow->addWidget(toAdult);
    FinishButtons("ButtonMHYOK", "ButtonMHYCancel", "BitBtn1", "MHY");
    FirstControl = DBEditMHYSchool;
}

// Fills the panel from two rows: the answers and packs from the medical record, the school from
// the patient.
void TYouthHistoryPanel::Load()
{
    Form.SetPanelSetupRunning(true);
    ReadRows();
    LabelMHYSchool->clear();
    {
        TTable &patient = *Form.PatientTable();
        // With its signals blocked, setting the school starts neither the autofill nor the name
        // look-up.
        const QSignalBlocker blocker(DBEditMHYSchool);
        DBEditMHYSchool->setText(patient.HasRecord() ? Text(patient, "SCHOOL").trimmed()
                                                     : QString());
    }
    // Called directly, since merely showing the panel need not raise the table signals that
    // LoadPacks otherwise waits for.
    LoadPacks();
    Form.SetPanelSetupRunning(false);
}

void TYouthHistoryPanel::EditRows()
{
    THistoryPanel::EditRows();
    // The school is the patient's; the patient row is taken only for the moment of its
    // change, so the patient file stays free meanwhile.
    const bool writable = Form.PatientTable()->Active() && !Form.PatientTable()->ReadOnly();
    // Read-only and not disabled, so the edit keeps the focus and [F5]: the school list can still
    // be looked through, though SpeedButtonSchoolClick then takes nothing from it.
    DBEditMHYSchool->setReadOnly(!writable);
}

// Two rows are written: the medical record by the base, then the patient's school. SaveSchool
// reports a held patient row itself.
bool TYouthHistoryPanel::Save()
{
    THistoryPanel::Save();
    SaveSchool();
    return true;
}

void TYouthHistoryPanel::CloseCursors()
{
    // The look-up opens again on the practice of the next use.
    m_schools->Close();
}

bool TYouthHistoryPanel::eventFilter(QObject *watched, QEvent *event)
{
    // [F5] in the school or a sport opens its list.
    if (IsF5(event)) {
        // The school and the sports share this one filter, so the watched object decides which
        // list opens.
        if (watched == DBEditMHYSchool) {
            SpeedButtonSchoolClick();
            return true;
        }
        for (int number = 1; number <= 3; ++number) {
            if (watched == DBEditMHYSports[size_t(number - 1)]) {
                SpeedButtonMHYSportsClick(number);
                return true;
            }
        }
    }
    return THistoryPanel::eventFilter(watched, event);
}

// Gives false only when the patient row is held, after telling the user. The text stays in the
// edit, so a later Save can try again. Any other outcome of WriteSchool counts as done.
bool TYouthHistoryPanel::SaveSchool()
{
    const THistoryRules::TSchoolWrite written =
        THistoryRules::WriteSchool(*Form.PatientTable(), DBEditMHYSchool->text());
    if (written != THistoryRules::TSchoolWrite::Held)
        return true;
    TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
    return false;
}

// The number runs from 1 to 3 and becomes the index 0 to 2; it is not checked, so callers must
// keep to that range.
void TYouthHistoryPanel::DBEditMHYSportsChange(int number)
{
    QLineEdit *edit = DBEditMHYSports[size_t(number - 1)];
    if (edit->hasFocus())
        AutoFillLookup(edit, PracticeData().Lookup, QStringLiteral("10"), afRight,
                       Form.CodeAutoFill());
}

void TYouthHistoryPanel::SpeedButtonMHYSportsClick(int number)
{
    DBEditMHYSports[size_t(number - 1)]->setFocus();
    const std::optional<QString> code = PickLookupCode(QStringLiteral("10"));
    // Here the list may be looked through even when the record cannot be written; a pick is then
    // dropped. The formula's button asks before opening instead.
    if (!code || !HistoryWritable())
        return;
    if (!Editing(*Form.MedicalRecordTable()))
        Form.MedicalRecordTable()->Edit();
    Form.MedicalRecordTable()->FieldByName(QStringLiteral("MHY_SPORT%1").arg(number))
        .SetAsString(code->trimmed());
}

// Works as DBEditMH5FormulaChange does, but over the contacts: the padded code alone is the key,
// and the label shows the COMPANY of that row.
void TYouthHistoryPanel::DBEditMHYSchoolChange()
{
    if (DBEditMHYSchool->hasFocus())
        AutoFillLookup(DBEditMHYSchool, PracticeData().Contact, QStringLiteral("S"), afRight,
                       Form.CodeAutoFill());
    LabelMHYSchool->clear();
    // Put in capitals for the search, as the edit keeps typed codes in capitals too.
    const QString code = DBEditMHYSchool->text().trimmed().toUpper();
    if (code.isEmpty() || !FileForm)
        return;
    LabelMHYSchool->setText(KeyedText(m_schools, *PracticeData().Contact,
                                      QStringLiteral("CODE"), {ExactCode(code)}, "COMPANY"));
}

void TYouthHistoryPanel::SpeedButtonSchoolClick()
{
    EnsureRegisteredForm(8);
    if (!ContactList) {
        if (auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(8)))
            standIn->FormSetup();
        return;
    }
    const bool writable = Form.PatientTable()->Active() && !Form.PatientTable()->ReadOnly();
    // A school made new from the list arrives in the edit and goes in with it. The list
    // outlives this window, so its target is a guarded pointer that empties with the edit.
    static QPointer<QLineEdit> schoolTarget;
    // Set anew at each opening, so it points at the edit of the panel in use; for a patient row
    // that cannot be written it is null, and a new school has nowhere to arrive.
    schoolTarget = writable ? DBEditMHYSchool : nullptr;
    ContactList->SetCallBackRef({}, QString(), ControlRef(schoolTarget));
    const int schoolView = 7;
    const int result = ContactList->PickContact(DBEditMHYSchool->text(), schoolView, 0);
    if (result != PickAccepted || !writable)
        return;
    // The accepted school is read from the current row of the shared Contact table, so nothing may
    // move that table between the pick and this line.
    DBEditMHYSchool->setText(Text(*PracticeData().Contact, "CODE").trimmed());
    // setText raises no editingFinished, so the save has to be called here.
    SaveSchool();
}

// ---------------------------------------------------------------------------
// Adult

TAdultHistoryPanel::TAdultHistoryPanel(TEMRVisitContext &form)
    : THistoryPanel(form, "PanelMHA", QStringLiteral("Medical History - Adult"))
{
    QWidget *panel = this;
    // In spite of MHY in its name this combo belongs to the adult panel and is bound to
    // MHA_STATUS.
    DBComboBoxMHYMarital = DrawnCombo(panel, "DBComboBoxMHYMarital", MaritalCodes(), &MaritalText);
    DBComboBoxMHAChildren = NumberCombo(panel, "DBComboBoxMHAChildren", 0, 12);
    // A blank goes in front of 0 to 12, so that no entry can be told from no children: index 0 is
    // the blank, index 1 is the number 0.
    DBComboBoxMHAChildren->insertItem(0, QString());
    DBComboBoxMHAActive = DrawnCombo(panel, "DBComboBoxMHAActive", ActivityCodes(), &ActivityText);
    DBComboBoxMHANutrition =
        DrawnCombo(panel, "DBComboBoxMHANutrition", NutritionCodes(), &NutritionText);
    DBComboBoxMHASmoke = Named<TDrawnListBox>(panel, "DBComboBoxMHASmoke");
    // As on the youth panel, the smoker field has to match the row made from MHA and Smo below.
    BuildPacksCombo(DBComboBoxMHASmoke, "MHA_PACKS", "MHA_SMO");
    DBCheckBoxMHASexHist = Named<QCheckBox>(panel, "DBCheckBoxMHASexHist");
    DBCheckBoxMHASexHist->setText(QStringLiteral("Sexual History Taken"));
    AddField(Left, QStringLiteral("Marital Status"), DBComboBoxMHYMarital);
    AddField(Left, QStringLiteral("Number of Children"), DBComboBoxMHAChildren);
    AddField(Left, QStringLiteral("Activity Level"), DBComboBoxMHAActive);
    AddField(Left, QStringLiteral("Nutrition"), DBComboBoxMHANutrition);
    AddField(Left, QStringLiteral("Tobacco Use"), DBComboBoxMHASmoke,
             new QLabel(QStringLiteral("(Packs / Day)"), panel));
    AddField(Left, QString(), DBCheckBoxMHASexHist);
    // Allergies uses the item Med, so it is stored in MHA_MED and its list button opens the same
    // list as the reactions to medications on the other panels.
    BuildYesNoRows(QStringLiteral("MHA"), {{QStringLiteral("Allergies"), "Med"},
                                           {QStringLiteral("Chronic Illness"), "Ill"},
                                           {QStringLiteral("Chronic Medications"), "CMed"},
                                           {QStringLiteral("Hospitalization"), "Hos"},
                                           {QStringLiteral("Surgery"), "Sur"},
                                           {QStringLiteral("Injury"), "Inj"},
                                           {QStringLiteral("Active Smoker"), "Smo"},
                                           {QStringLiteral("Consumes Alcohol"), "Alc"},
                                           {QStringLiteral("Emotional Issues"), "Emo"},
                                           {QStringLiteral("Drug Use"), "Dru"}});
    Binder.Bind(DBComboBoxMHYMarital, QStringLiteral("MHA_STATUS"));
    Binder.Bind(DBComboBoxMHAChildren, QStringLiteral("MHA_CHILD"));
    Binder.Bind(DBComboBoxMHAActive, QStringLiteral("MHA_ACTIVE"));
    Binder.Bind(DBComboBoxMHANutrition, QStringLiteral("MHA_NUT"));
    Binder.Bind(DBCheckBoxMHASexHist, QStringLiteral("MHA_SHIST"));
    auto *toInfant = Button(panel, "BitBtnMHA_5", "Through &5 Years...");
    auto *toYouth = Button(panel, "BitBtn14", "&6 to 18 Years...");
    connect(toInfant, &QPushButton::clicked, this, [this] { Form.ShowPanelNamed("PanelMH5"); });
    connect(toYouth, &QPushButton::clicked, this, [this] { Form.ShowPanelNamed("PanelMHY"); });
    ButtonRow->addWidget(toInfant);
    ButtonRow->addWidget(toYouth);
    FinishButtons("ButtonMHAOK", "ButtonMHACancel", "BitBtn9", "MHA");
    FirstControl = DBComboBoxMHYMarital;
}

// Only the answers and the packs need loading by hand; the remaining fields of this panel are
// bound through Binder.
void TAdultHistoryPanel::Load()
{
    ReadRows();
    LoadPacks();
}
