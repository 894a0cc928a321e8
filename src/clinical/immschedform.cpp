/*
 * Edits one vaccine and its schedule rows in a modal window over private clones of ImmLookup and
 * ImmSchedule. NewSchedule and EditSchedule record which case it is, open the tables through
 * Prepare and end in Run, after which the window deletes itself. FollowLookup narrows the schedule
 * to the rows of the vaccine's code, and binders, combo boxes and the series grid work on the
 * current row of that range. A row goes into edit when a control first needs it and gets its
 * derived fields just before it is posted. OK posts the vaccine before its schedule row and then
 * reloads the immunization schedule; Cancel drops what is still in edit.
 */
#include "clinical/immschedform.h"

#include "clinical/immschedulerules.h"
#include "clinical/immunizationschedule.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/windowplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Kept in the same order as UnitLetters, because a combo item is matched to its code by index:
// item 2 shows "Months" and stands for "M".
const QStringList UnitWords{QStringLiteral("Days"), QStringLiteral("Weeks"),
                            QStringLiteral("Months"), QStringLiteral("Years")};
// Codes of the Repeating page's unit boxes; the No Schedule page uses the full words as codes.
const QStringList UnitLetters{QStringLiteral("D"), QStringLiteral("W"), QStringLiteral("M"),
                              QStringLiteral("Y")};

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Keeps length and order, so an index into the result still fits the matching code list. Empty
// entries are passed through untranslated.
QStringList Translated(const QStringList &texts)
{
    QStringList words;
    for (const QString &text : texts)
        words << (text.isEmpty() ? text : TranslateText(text));
    return words;
}

// The series grid: the unit columns show their words translated, YF_FACT the unit in
// which YOUNGER is measured (the row's DATE_FACT), REQUIRED "True" or "False"; the number
// columns take typed values into the dose in edit, which the data grid posts as it is left.
class TScheduleGridModel : public TDataGridModel
{
public:
    // DATE_FACT appears twice because the due age and the "younger than" limit share one unit. The
    // order of the fields must stay that of the titles and of the list in SetGridCell.
    TScheduleGridModel(TImmSchedForm *form, TTable *table)
        : TDataGridModel(table,
                         {QStringLiteral("SEQ_NUM"), QStringLiteral("DUE_AGE"),
                          QStringLiteral("DATE_FACT"), QStringLiteral("YOUNGER"),
                          QStringLiteral("DATE_FACT"), QStringLiteral("INTERVAL"),
                          QStringLiteral("INTERVAL_FACT"), QStringLiteral("REQUIRED")},
                         form)
    {
        // Only the three number columns can be typed into as cells; units and REQUIRED are changed
        // by single keys in DBGridScheduleKeyPress.
        for (int column = 0; column < columnCount(); ++column)
            SetColumnReadOnly(column, column != TImmSchedForm::ColDueAge
                                          && column != TImmSchedForm::ColYounger
                                          && column != TImmSchedForm::ColInterval);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int column = index.column();
        if (column == TImmSchedForm::ColRequired) {
            // An empty check state keeps the view from drawing a check box beside the word.
            if (role == Qt::CheckStateRole)
                return {};
            if (role == Qt::DisplayRole) {
                // The edit role is asked for the value itself; a row without one shows an empty
                // cell rather than "False".
                const QVariant value = TTableModel::data(index, Qt::EditRole);
                if (!value.isValid())
                    return QString();
                return TranslateText(value.toBool() ? QStringLiteral("True")
                                                    : QStringLiteral("False"));
            }
        }
        if (role == Qt::DisplayRole
            && (column == TImmSchedForm::ColDateFact || column == TImmSchedForm::ColYfFact
                || column == TImmSchedForm::ColIntervalFact)) {
            // The table holds the untranslated word; translation happens for display alone.
            const QString word = TTableModel::data(index, role).toString().trimmed();
            return word.isEmpty() ? word : TranslateText(word);
        }
        return TDataGridModel::data(index, role);
    }

protected:
    // The numbers go in as the field reads a text, as the edits of the window do.
    void StoreText(int column, const QString &text) override
    {
        // Blanks around the number are dropped, so " 6 " is stored as "6".
        Table()->Fields(FieldIndexOfColumn(column)).SetAsString(text.trimmed());
    }
};

} // namespace

TImmSchedForm::TImmSchedForm(QWidget *parent)
    : QDialog(parent), m_lookup(std::make_unique<TTable>()), m_schedule(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("ImmSchedForm"));
    setWindowTitle(QStringLiteral("Immunization Schedule"));

    EditCode = Named<QLineEdit>(this, "EditCode");
    EditCode->setMaxLength(10);
    // A code is at most ten letters and digits, so blanks and punctuation cannot be typed.
    EditCode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,10}")), EditCode));
    LabelCode = Named<QLabel>(this, "LabelCode");
    DBEditName = Named<QLineEdit>(this, "DBEditName");
    ComboBoxSex = Named<QComboBox>(this, "ComboBoxSex");
    ComboBoxSex->addItems(Translated({QStringLiteral("Both"), QStringLiteral("Male"),
                                      QStringLiteral("Female")}));
    DBCheckBoxCert = Named<QCheckBox>(this, "DBCheckBoxCert");
    DBCheckBoxCert->setText(QStringLiteral("Include on Immunization Certificate"));
    DBMemoNotes = Named<QPlainTextEdit>(this, "DBMemoNotes");
    ComboBoxType = Named<QComboBox>(this, "ComboBoxType");
    // The item index also selects the page in Panels and the entry of ScheduleTypeCodes, so these
    // three orders must change together.
    ComboBoxType->addItems({QStringLiteral("Series"), QStringLiteral("Repeating"),
                            QStringLiteral("No Schedule")});
    LabelType = Named<QLabel>(this, "LabelType");
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);
    BitBtnRemoveLastDose =
        NamedButton(this, "BitBtnRemoveLastDose", QStringLiteral("&Remove Last Dose"));

    Panels = Named<QStackedWidget>(this, "Panels");
    PanelSeries = Named<QWidget>(Panels, "PanelSeries");
    PanelRepeating = Named<QWidget>(Panels, "PanelRepeating");
    PanelNoSchedule = Named<QWidget>(Panels, "PanelNoSchedule");
    // The pages are added in the order of the type box: 0 Series, 1 Repeating, 2 No Schedule.
    Panels->addWidget(PanelSeries);
    Panels->addWidget(PanelRepeating);
    Panels->addWidget(PanelNoSchedule);

    DBGridSchedule = Named<TDataGrid>(PanelSeries, "DBGridSchedule");
    auto *headings = new QHBoxLayout;
    for (const char *text : {"Dose", "Due Age", "Patient Younger than", "Minuimum Interval",
                             "Required"})
        headings->addWidget(new QLabel(QLatin1String(text), PanelSeries));
    auto *series = new QVBoxLayout(PanelSeries);
    series->addLayout(headings);
    series->addWidget(DBGridSchedule, 1);

    // With withEmpty a blank item comes first and shifts the units by one, which is why the code
    // lists of those boxes in m_combos also begin with an empty string.
    const auto unitCombo = [](QWidget *parent, const char *name, bool withEmpty) {
        auto *box = Named<QComboBox>(parent, name);
        if (withEmpty)
            box->addItem(QString());
        box->addItems(Translated(UnitWords));
        return box;
    };
    DBEditMinAge = Named<QLineEdit>(PanelRepeating, "DBEditMinAge");
    ComboBoxMinAgeFact = unitCombo(PanelRepeating, "ComboBoxMinAgeFact", false);
    DBEditFrequency = Named<QLineEdit>(PanelRepeating, "DBEditFrequency");
    ComboBoxIntervalFact = unitCombo(PanelRepeating, "ComboBoxIntervalFact", false);
    DBEditMinInterval = Named<QLineEdit>(PanelRepeating, "DBEditMinInterval");
    ComboBoxMinIntervalFact = unitCombo(PanelRepeating, "ComboBoxMinIntervalFact", false);
    ComboBoxFrom = Named<QComboBox>(PanelRepeating, "ComboBoxFrom");
    ComboBoxFrom->addItems(Translated({QStringLiteral("First Dose"), QStringLiteral("Lastest Dose")}));
    auto *repeating = new QGridLayout(PanelRepeating);
    repeating->addWidget(new QLabel(QStringLiteral("Minimum Age"), PanelRepeating), 0, 0);
    repeating->addWidget(DBEditMinAge, 0, 1);
    repeating->addWidget(ComboBoxMinAgeFact, 0, 2);
    repeating->addWidget(new QLabel(QStringLiteral("Frequency"), PanelRepeating), 1, 0);
    repeating->addWidget(DBEditFrequency, 1, 1);
    repeating->addWidget(ComboBoxIntervalFact, 1, 2);
    repeating->addWidget(new QLabel(QStringLiteral("Minimum Interval"), PanelRepeating), 2, 0);
    repeating->addWidget(DBEditMinInterval, 2, 1);
    repeating->addWidget(ComboBoxMinIntervalFact, 2, 2);
    repeating->addWidget(new QLabel(QStringLiteral("From"), PanelRepeating), 3, 0);
    repeating->addWidget(ComboBoxFrom, 3, 1);
    repeating->setRowStretch(4, 1);

    DBEditNSMinAge = Named<QLineEdit>(PanelNoSchedule, "DBEditNSMinAge");
    ComboBoxNSMinAgeFact = unitCombo(PanelNoSchedule, "ComboBoxNSMinAgeFact", true);
    DBEditNSMinInterval = Named<QLineEdit>(PanelNoSchedule, "DBEditNSMinInterval");
    ComboBoxNSMinIntervalFact = unitCombo(PanelNoSchedule, "ComboBoxNSMinIntervalFact", true);
    auto *none = new QGridLayout(PanelNoSchedule);
    auto *note = Named<QLabel>(PanelNoSchedule, "LabelNoSchedule");
    note->setText(
        QStringLiteral("Leave these settings blank if there are no minimums for this immunization."));
    none->addWidget(note, 0, 0, 1, 3);
    none->addWidget(new QLabel(QStringLiteral("Minimum Age"), PanelNoSchedule), 1, 0);
    none->addWidget(DBEditNSMinAge, 1, 1);
    none->addWidget(ComboBoxNSMinAgeFact, 1, 2);
    none->addWidget(new QLabel(QStringLiteral("Minimum Interval"), PanelNoSchedule), 2, 0);
    none->addWidget(DBEditNSMinInterval, 2, 1);
    none->addWidget(ComboBoxNSMinIntervalFact, 2, 2);
    none->setRowStretch(3, 1);

    auto *upper = new QFormLayout;
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(EditCode);
    codeRow->addWidget(LabelCode, 1);
    upper->addRow(QStringLiteral("Code"), codeRow);
    upper->addRow(QStringLiteral("Name"), DBEditName);
    upper->addRow(QStringLiteral("Sex"), ComboBoxSex);
    upper->addRow(QString(), DBCheckBoxCert);
    upper->addRow(QStringLiteral("Notes"), DBMemoNotes);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(ComboBoxType);
    typeRow->addWidget(LabelType, 1);
    upper->addRow(QStringLiteral("Type"), typeRow);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp, BitBtnRemoveLastDose})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *top = new QHBoxLayout;
    top->addLayout(upper, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Panels, 1);
    resize(815, 485);

    // The constructor only configures the two tables; Prepare gives them their settings and opens
    // them.
    m_schedule->AddCalcField({QStringLiteral("YF_FACT"), TFieldKind::Char, 10});
    m_schedule->OnCalcFields = [](TTable &table) {
        // YOUNGER is measured in the row's DATE_FACT unit, so that is the unit shown.
        Field(table, "YF_FACT").SetAsString(Field(table, "DATE_FACT").AsString());
    };
    // A new row gets its vaccine code and dose number at once, and LastDose remembers that number.
    // The code may still be empty for a new vaccine; BeforePost corrects that.
    m_schedule->OnNewRecord = [this](TTable &table) {
        const QString code = VaccineCode();
        Field(table, "CODE").SetAsString(code);
        LastDose = NextScheduleSeqNum(code);
        Field(table, "SEQ_NUM").SetAsInteger(LastDose);
    };
    m_schedule->BeforePost = [this](TTable &table) {
        // The name may still be in its edit.
        m_lookupBinder->WriteAll();
        // Read after the binder has written, so that the code and the name used below are the
        // current ones.
        const QString code = VaccineCode();
        if (table.State() == TDataSetState::Insert
            && Field(table, "CODE").AsString().trimmed() != code) {
            // The code of a new vaccine was typed after the row began.
            Field(table, "CODE").SetAsString(code);
            // The number was worked out for the earlier code. A row begun with no code and posted
            // after "MMR" was typed is numbered again for "MMR".
            Field(table, "SEQ_NUM").SetAsInteger(NextScheduleSeqNum(code));
        }
        // Comes last because it needs the final code and the description of the vaccine row.
        DeriveScheduleRow(table, code, Field(*m_lookup, "DESC").AsString(), IsSeries());
    };
    m_lookup->BeforePost = [this](TTable &table) {
        Field(table, "CDC").SetAsBoolean(false);
        // The type box is hidden for an existing vaccine, whose stored TYPE must then stay as it
        // is. isHidden tells an explicit hide apart from a window that is merely not on screen,
        // which isVisible would not.
        if (!ComboBoxType->isHidden())
            Field(table, "TYPE").SetAsString(ScheduleTypeCodes.value(ComboBoxType->currentIndex()));
    };

    m_model = new TScheduleGridModel(this, m_schedule.get());
    // The empty titles stand over the unit columns 2, 4 and 6, next to their numbers.
    const char *titles[] = {"Dose", "Due Age", "", "Patient Younger than", "",
                            "Minuimum Interval", "", "Required"};
    for (int column = 0; column < int(std::size(titles)); ++column)
        m_model->SetColumnTitle(column, QLatin1String(titles[column]));
    // Off until Prepare has opened the tables and calls SetSourcesEnabled.
    m_model->SetEnabled(false);
    DBGridSchedule->setModel(m_model);
    connect(DBGridSchedule->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // m_moving is set while this window moves the cursor itself; without the test such
                // a move would come back here and start another.
                if (!m_moving && current.isValid())
                    MoveScheduleTo(current.row());
            });

    // The grid posts a dose as it is left and starts the next on Down past the last; a new
    // dose counts even untouched, as every dose of a series is one.
    auto *model = static_cast<TScheduleGridModel *>(m_model);
    // Any change typed into a cell first puts the dose in edit, or begins the first dose of an
    // empty schedule.
    model->BeforeEdit = [this] { EnsureScheduleEdit(); };
    DBGridSchedule->OnError = [this](const QString &message) { ShowError(message); };
    // The grid uses the window's own posting, so leaving a dose follows the same path and error
    // message as OK.
    DBGridSchedule->OnPostRow = [this] { return PostScheduleRow(); };
    DBGridSchedule->IsNewRowBlank = [] { return false; };
    connect(m_schedule.get(), &TTable::FieldValueChanged, this, [this](int index) {
        // YF_FACT follows the due-age unit as it is typed.
        if (index == m_schedule->FieldIndex(QStringLiteral("DATE_FACT")))
            Field(*m_schedule, "YF_FACT").SetAsString(Field(*m_schedule, "DATE_FACT").AsString());
    });

    m_lookupBinder = new TFieldBinder(m_lookup.get(), this);
    m_lookupBinder->Bind(EditCode, QStringLiteral("CODE"));
    m_lookupBinder->Bind(DBEditName, QStringLiteral("DESC"));
    m_lookupBinder->Bind(DBCheckBoxCert, QStringLiteral("ON_IMM_CERT"));
    m_lookupBinder->Bind(DBMemoNotes, QStringLiteral("NOTES"));
    m_scheduleBinder = new TFieldBinder(m_schedule.get(), this);
    m_scheduleBinder->Bind(DBEditMinAge, QStringLiteral("MIN_AGE"));
    m_scheduleBinder->Bind(DBEditFrequency, QStringLiteral("INTERVAL"));
    m_scheduleBinder->Bind(DBEditMinInterval, QStringLiteral("MIN_INTERVAL"));
    // Same fields as on the Repeating page: both pages are views of one schedule row.
    m_scheduleBinder->Bind(DBEditNSMinAge, QStringLiteral("MIN_AGE"));
    m_scheduleBinder->Bind(DBEditNSMinInterval, QStringLiteral("MIN_INTERVAL"));
    for (TFieldBinder *binder : {m_lookupBinder, m_scheduleBinder})
        binder->OnError = [this](const QString &message) { ShowError(message); };
    // These edits pass their keys through eventFilter, which puts the right table in edit first.
    for (QWidget *control : {static_cast<QWidget *>(EditCode), static_cast<QWidget *>(DBEditName),
                             static_cast<QWidget *>(DBMemoNotes), static_cast<QWidget *>(DBEditMinAge),
                             static_cast<QWidget *>(DBEditFrequency),
                             static_cast<QWidget *>(DBEditMinInterval),
                             static_cast<QWidget *>(DBEditNSMinAge),
                             static_cast<QWidget *>(DBEditNSMinInterval)})
        control->installEventFilter(this);
    DBGridSchedule->installEventFilter(this);

    // Ties each box to a table, a field and the code of every item by index. Sex item 0, "Both",
    // stands for "B"; on the No Schedule page item 0 stands for an empty unit and item 1 for
    // "Days".
    m_combos = {
        {ComboBoxSex, m_lookup.get(), QStringLiteral("SEX"),
         {QStringLiteral("B"), QStringLiteral("M"), QStringLiteral("F")}},
        {ComboBoxMinAgeFact, m_schedule.get(), QStringLiteral("MIN_AGE_FACT"), UnitLetters},
        {ComboBoxIntervalFact, m_schedule.get(), QStringLiteral("INTERVAL_FACT"), UnitLetters},
        {ComboBoxMinIntervalFact, m_schedule.get(), QStringLiteral("MIN_INTERVAL_FACT"),
         UnitLetters},
        {ComboBoxFrom, m_schedule.get(), QStringLiteral("INTERVAL_START"),
         {QStringLiteral("F"), QStringLiteral("L")}},
        {ComboBoxNSMinAgeFact, m_schedule.get(), QStringLiteral("MIN_AGE_FACT"),
         QStringList{QString()} + UnitWords},
        {ComboBoxNSMinIntervalFact, m_schedule.get(), QStringLiteral("MIN_INTERVAL_FACT"),
         QStringList{QString()} + UnitWords},
    };
    // activated is emitted for a choice by the user, not for setCurrentIndex, so LoadCombos does
    // not set off WriteCombo. The entry is captured by copy and does not depend on the list
    // staying in place.
    for (const TCodeCombo &combo : std::as_const(m_combos))
        connect(combo.Box, &QComboBox::activated, this, [this, combo] { WriteCombo(combo); });
    // A move to another row or a change of state in either table can alter what the boxes should
    // show.
    for (TTable *table : {m_lookup.get(), m_schedule.get()}) {
        connect(table, &TTable::RecordChanged, this, &TImmSchedForm::LoadCombos);
        connect(table, &TTable::StateChanged, this, &TImmSchedForm::LoadCombos);
    }

    connect(ComboBoxType, &QComboBox::activated, this, &TImmSchedForm::ComboBoxTypeChange);
    KeepUpperCase(EditCode);
    // Once the code has been typed, the schedule range moves to it, so the grid shows the rows of
    // that code.
    connect(EditCode, &QLineEdit::editingFinished, this, [this] {
        m_lookupBinder->WriteAll();
        FollowLookup();
    });
    connect(BitBtnOK, &QPushButton::clicked, this, &TImmSchedForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TImmSchedForm::BitBtnCancelClick);
    connect(BitBtnRemoveLastDose, &QPushButton::clicked, this,
            &TImmSchedForm::BitBtnRemoveLastDoseClick);
}

TImmSchedForm::~TImmSchedForm()
{
    // The member tables are destroyed before the child grid and model, so the grid must stop
    // reading them now.
    DBGridSchedule->setModel(nullptr);
    for (TTable *table : {m_schedule.get(), m_lookup.get()}) {
        // Handled table by table, so that a failure in one does not leave the other in edit.
        try {
            if (table->Active() && table->State() != TDataSetState::Browse)
                table->Cancel();
        } catch (const EDatabaseError &) {
            // The window goes anyway; nothing pending is kept.
        }
        // The tables close after the combo list is gone: their closing must not refill it.
        table->disconnect(this);
    }
}

void TImmSchedForm::ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

// Opens only what is still closed. The range is set before the sources are switched on, so the
// controls do not first show rows of other vaccines.
void TImmSchedForm::Prepare()
{
    TFileForm &files = PracticeData();
    if (!m_lookup->Active()) {
        CloneTableSettings(*m_lookup, *files.ImmLookup);
        m_lookup->SetIndexName(QStringLiteral("CODE"));
        m_lookup->Open();
    }
    if (!m_schedule->Active()) {
        CloneTableSettings(*m_schedule, *files.ImmSchedule);
        m_schedule->SetIndexName(QStringLiteral("CODE"));
        m_schedule->Open();
    }
    FollowLookup();
    SetSourcesEnabled(true);
    CenterForm(this);
}

// Switched off while code walks through the tables, so the controls do not follow each step;
// switching on also brings the boxes up to date.
void TImmSchedForm::SetSourcesEnabled(bool on)
{
    m_model->SetEnabled(on);
    m_lookupBinder->SetEnabled(on);
    m_scheduleBinder->SetEnabled(on);
    if (on)
        LoadCombos();
}

// For a new vaccine the edit box decides, as its text may not have reached the record yet: " mmr "
// gives "MMR". Otherwise the code is that of the current ImmLookup row, so that row must be found
// first.
QString TImmSchedForm::VaccineCode()
{
    if (m_isNew)
        return EditCode->text().trimmed().toUpper();
    return Field(*m_lookup, "CODE").AsString().trimmed();
}

void TImmSchedForm::FollowLookup()
{
    // A row in edit holds the range where it is; the callers post or cancel it before they need
    // another.
    if (!m_schedule->Active() || m_schedule->State() != TDataSetState::Browse)
        return;
    const QString code = VaccineCode();
    // Setting the range again would throw the cursor back to the first dose, so an unchanged code
    // leaves it alone.
    if (m_schedule->HasRange() && code == m_followedCode)
        return;
    m_followedCode = code;
    const QString key = ExactVaccineCode(code);
    // The same key at both ends leaves only the rows of this one vaccine.
    m_schedule->SetRange({key}, {key});
    m_schedule->First();
}

// Takes the number from the last row of the current range, 0 when it is empty. It leaves the
// cursor on that row, so a caller that needs its place must save it.
int TImmSchedForm::HighestDose()
{
    if (m_schedule->IsEmpty())
        return 0;
    m_schedule->Last();
    return int(Field(*m_schedule, "SEQ_NUM").AsInteger());
}

void TImmSchedForm::NewSchedule()
{
    // Set before Prepare, because FollowLookup in there asks VaccineCode, which depends on it.
    m_isNew = true;
    Prepare();
    // The vaccine row exists from the start, so the controls have a record to edit. It begins as
    // valid for both sexes and off the certificate.
    m_lookup->Append();
    Field(*m_lookup, "ON_IMM_CERT").SetAsBoolean(false);
    Field(*m_lookup, "SEX").SetAsString(QStringLiteral("B"));
    FollowLookup();
    Run();
}

// A blank code is treated as a new vaccine. An unknown one throws before the window is shown, with
// the controls still switched off, and the caller then has to release the window.
void TImmSchedForm::EditSchedule(const QString &code)
{
    if (code.trimmed().isEmpty()) {
        LastDose = 0;
        NewSchedule();
        return;
    }
    m_isNew = false;
    Prepare();
    SetSourcesEnabled(false);
    // Code and type of an existing vaccine are shown as labels and cannot be changed here.
    EditCode->hide();
    ComboBoxType->hide();
    LabelCode->setText(code.trimmed());
    if (!m_lookup->FindKey({ExactVaccineCode(code)}))
        throw EDatabaseError(QStringLiteral("The immunization code %1 was not found.").arg(code.trimmed()));
    FollowLookup();
    // HighestDose moves to the last row, so the place is kept and restored; without a usable
    // bookmark the first row is taken.
    const TBookmark row = m_schedule->GetBookmark();
    LastDose = HighestDose();
    if (row > 0)
        m_schedule->GotoBookmark(row);
    else
        m_schedule->First();
    SetSourcesEnabled(true);
    Run();
}

void TImmSchedForm::Run()
{
    FormShow();
    ExecModalDialog(*this);
    // The window releases itself after closing, so it must be created on the heap and not be used
    // once NewSchedule or EditSchedule returns.
    deleteLater();
}

void TImmSchedForm::FormShow()
{
    if (!m_isNew) {
        const QString type = Field(*m_lookup, "TYPE").AsString().trimmed();
        // "S" gives 0 and "R" gives 1; whatever else is stored, a blank included, counts as No
        // Schedule.
        int item = 2;
        if (type == u"S")
            item = 0;
        else if (type == u"R")
            item = 1;
        // The hidden type box still supplies the wording, which keeps label and list the same.
        LabelType->setText(TranslateText(ComboBoxType->itemText(item)));
        LabelType->show();
        LabelCode->show();
        ShowPanel(item);
    } else {
        EditCode->show();
        ComboBoxType->show();
        LabelCode->hide();
        LabelType->hide();
        ShowPanel(ComboBoxType->currentIndex());
        EditCode->setFocus();
    }
}

void TImmSchedForm::ShowPanel(int typeItem)
{
    // An index out of range is pulled to the nearest page: -1, a box without selection, shows
    // Series.
    Panels->setCurrentIndex(qBound(0, typeItem, 2));
}

void TImmSchedForm::ComboBoxTypeChange()
{
    try {
        ShowPanel(ComboBoxType->currentIndex());
        EnsureLookupEdit();
        Field(*m_lookup, "TYPE").SetAsString(ScheduleTypeCodes.value(ComboBoxType->currentIndex()));
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// The visible box is asked as well, since a new vaccine has no TYPE in its record until the box is
// used or the row is posted.
bool TImmSchedForm::IsSeries()
{
    const bool comboOnSeries = !ComboBoxType->isHidden() && ComboBoxType->currentIndex() == 0;
    return comboOnSeries || Field(*m_lookup, "TYPE").AsString().trimmed() == u"S";
}

// A row already in edit or being inserted is left alone, and without a record nothing happens.
void TImmSchedForm::EnsureLookupEdit()
{
    if (m_lookup->State() == TDataSetState::Browse && m_lookup->HasRecord())
        m_lookup->Edit();
}

void TImmSchedForm::EnsureScheduleEdit()
{
    if (m_schedule->State() != TDataSetState::Browse)
        return;
    // The range is brought to the current code first, so that the row put in edit belongs to this
    // vaccine.
    FollowLookup();
    if (m_schedule->IsEmpty())
        AppendScheduleRow();
    else
        m_schedule->Edit();
}

// Starts a new dose after the last one. m_moving keeps the grid from answering the cursor moves,
// and it is cleared on an error too, or the grid would ignore row changes from then on.
void TImmSchedForm::AppendScheduleRow()
{
    m_moving = true;
    try {
        if (m_schedule->State() == TDataSetState::Browse && !m_schedule->IsEmpty())
            m_schedule->Last();
        m_schedule->Append();
    } catch (...) {
        m_moving = false;
        throw;
    }
    m_moving = false;
}

// True when nothing is pending or the row was stored; false leaves the row in edit, so callers
// must stay on it.
bool TImmSchedForm::PostScheduleRow()
{
    if (m_schedule->State() == TDataSetState::Browse)
        return true;
    try {
        // Text still standing in the Repeating or No Schedule edits has to be in the record before
        // it is posted.
        if (!m_scheduleBinder->WriteAll())
            return false;
        m_schedule->Post();
        return true;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
}

// Makes another dose current after posting the one being left. If that fails, the cursor stays so
// that the entry can be corrected.
bool TImmSchedForm::MoveScheduleTo(int row)
{
    // An edit of the same row goes on unposted. A row being inserted is posted first even when the
    // target equals the model's current row.
    if (m_model->CurrentRow() == row && m_schedule->State() != TDataSetState::Insert)
        return true;
    if (!PostScheduleRow())
        return false;
    m_moving = true;
    bool moved = false;
    try {
        moved = m_model->MoveCursorTo(row);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    m_moving = false;
    return moved;
}

// Writes a cell as text without the grid's editor, so it reaches the read-only columns as well.
// Column 3 with " 5 " stores "5" in YOUNGER; a column outside 0 to 7 answers false.
bool TImmSchedForm::SetGridCell(int row, int column, const QString &text)
{
    static const char *const fields[] = {"SEQ_NUM",  "DUE_AGE",       "DATE_FACT",
                                         "YOUNGER",  "DATE_FACT",     "INTERVAL",
                                         "INTERVAL_FACT", "REQUIRED"};
    if (column < 0 || column >= int(std::size(fields)))
        return false;
    try {
        if (m_model->CurrentRow() != row && !MoveScheduleTo(row))
            return false;
        EnsureScheduleEdit();
        m_schedule->FieldByName(QLatin1String(fields[column])).SetAsString(text.trimmed());
        return true;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
}

// Entering the grid of a vaccine without rows begins its first dose, so there is a row to type
// into.
void TImmSchedForm::DBGridScheduleEnter()
{
    try {
        FollowLookup();
        if (m_schedule->State() == TDataSetState::Browse && m_schedule->IsEmpty())
            AppendScheduleRow();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// Answers true when the key is used up and the grid must not see it. It serves the two stored unit
// columns and REQUIRED; the second display of DATE_FACT is not among them.
bool TImmSchedForm::DBGridScheduleKeyPress(QKeyEvent *key)
{
    const QModelIndex current = DBGridSchedule->currentIndex();
    const int column = current.isValid() ? current.column() : -1;
    const bool unit = column == ColDateFact || column == ColIntervalFact;
    if (!unit && column != ColRequired)
        return false;
    // Arrows, Tab and Enter carry no printable text and keep their meaning in the grid.
    if (key->text().isEmpty() || !key->text().at(0).isPrint())
        return false;
    const QChar typed = key->text().at(0).toUpper();
    try {
        // When the dose being left cannot be posted, the key is dropped instead of changing the
        // wrong row.
        if (m_model->CurrentRow() != current.row() && !MoveScheduleTo(current.row()))
            return true;
        EnsureScheduleEdit();
        if (unit) {
            TField field = m_schedule->FieldByName(column == ColDateFact ? QStringLiteral("DATE_FACT")
                                                                         : QStringLiteral("INTERVAL_FACT"));
            // The key is looked up in upper case, so "w" and "W" are the same. A blank clears the
            // unit, and a key without a unit word leaves the value as it was.
            const QString word = ScheduleUnitWord(typed);
            if (!word.isEmpty())
                field.SetAsString(word);
            else if (typed == u' ')
                field.Clear();
        } else {
            TField field = Field(*m_schedule, "REQUIRED");
            // Y or T sets the flag, N or F clears it and a blank turns it over; other keys change
            // nothing.
            if (typed == u'Y' || typed == u'T')
                field.SetAsBoolean(true);
            else if (typed == u'N' || typed == u'F')
                field.SetAsBoolean(false);
            else if (typed == u' ')
                field.SetAsBoolean(!field.AsBoolean());
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Keys without a meaning here are used up as well, so the grid does not act on them.
    return true;
}

void TImmSchedForm::BitBtnRemoveLastDoseClick()
{
    SetSourcesEnabled(false);
    try {
        // FollowLookup does nothing while a row is in edit, so a pending one is dropped before the
        // range is checked.
        if (m_schedule->State() != TDataSetState::Browse)
            m_schedule->Cancel();
        FollowLookup();
        if (!m_schedule->IsEmpty()) {
            m_schedule->Last();
            m_schedule->Delete();
        }
        // Read again from the rows that are left: with doses 1, 2 and 3, removing the last leaves
        // 2.
        LastDose = HighestDose();
    } catch (const EDatabaseError &error) {
        // The controls have to be switched on again on this path too, or the window would stay
        // dead after the message.
        SetSourcesEnabled(true);
        ShowError(error.Message());
        return;
    }
    SetSourcesEnabled(true);
}

// Only a new vaccine is checked. An empty or existing code is refused with a message, and the
// focus goes back to the code.
bool TImmSchedForm::CheckNewCode()
{
    if (!m_isNew)
        return true;
    const QString code = VaccineCode();
    QString refusal;
    if (code.isEmpty()) {
        refusal = QStringLiteral("Enter a code for the immunization.");
    } else {
        // A cursor of its own does the search, because m_lookup is holding the new row that is not
        // yet posted.
        TTable others;
        CloneTableSettings(others, *m_lookup);
        others.SetIndexName(QStringLiteral("CODE"));
        others.Open();
        if (others.FindKey({ExactVaccineCode(code)}))
            refusal = TranslateText(QStringLiteral("This immunization code already exists: ")) + code;
    }
    if (refusal.isEmpty())
        return true;
    ShowError(refusal);
    EditCode->setFocus();
    return false;
}

void TImmSchedForm::BitBtnOKClick()
{
    try {
        // Text still in the controls goes into the records before anything is checked or posted.
        if (!m_lookupBinder->WriteAll() || !m_scheduleBinder->WriteAll())
            return;
        if (!CheckNewCode())
            return;
        // The vaccine goes first: the schedule row takes its description from this record when it
        // is posted.
        if (m_lookup->State() != TDataSetState::Browse)
            m_lookup->Post();
        if (!PostScheduleRow())
            return;
        // Now that no row is pending, the range can follow the final code, and the test for an
        // empty schedule counts this vaccine's rows.
        FollowLookup();
        if (m_schedule->IsEmpty()) {
            // Every vaccine keeps at least one schedule row.
            AppendScheduleRow();
            // Posted at once without input; OnNewRecord and BeforePost supply its code, number and
            // derived fields.
            m_schedule->Post();
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    done(QDialog::Accepted);
    try {
        // Runs after the window has closed with its rows stored, so an error here is reported but
        // undoes nothing.
        LoadImmunizationSchedule();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TImmSchedForm::BitBtnCancelClick()
{
    // Each table is cancelled under its own handler, so that the vaccine row is dropped even when
    // the schedule row reports an error.
    for (TTable *table : {m_schedule.get(), m_lookup.get()}) {
        try {
            if (table->Active() && table->State() != TDataSetState::Browse)
                table->Cancel();
        } catch (const EDatabaseError &error) {
            ShowError(error.Message());
        }
    }
    done(QDialog::Rejected);
}

// Sets every box from its field. "Months", "M" and "m" all select the item coded "M"; an empty
// value selects the blank item where there is one and otherwise nothing.
void TImmSchedForm::LoadCombos()
{
    for (const TCodeCombo &combo : std::as_const(m_combos)) {
        // Stays empty for a closed table or one without a record.
        QString value;
        if (combo.Table->Active() && combo.Table->HasRecord())
            value = combo.Table->FieldByName(combo.Field).AsString().trimmed();
        const QSignalBlocker blocker(combo.Box);
        int item = -1;
        for (int i = 0; i < combo.Codes.size(); ++i) {
            const QString &code = combo.Codes.at(i);
            // Unit fields may hold a word or its letter; the first letter decides.
            if (code.left(1).compare(value.left(1), Qt::CaseInsensitive) == 0) {
                item = i;
                break;
            }
        }
        // A vaccine without a recognised sex is shown as "Both" rather than with an empty box.
        if (item < 0 && combo.Box == ComboBoxSex)
            item = 0;
        combo.Box->setCurrentIndex(item);
    }
}

void TImmSchedForm::WriteCombo(const TCodeCombo &combo)
{
    try {
        if (combo.Table == m_lookup.get())
            EnsureLookupEdit();
        else
            EnsureScheduleEdit();
        combo.Table->FieldByName(combo.Field).SetAsString(combo.Codes.value(combo.Box->currentIndex()));
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        // After a refusal the boxes are read back from the tables, so they do not show a choice
        // that was not stored.
        LoadCombos();
    }
}

bool TImmSchedForm::eventFilter(QObject *watched, QEvent *event)
{
    // The grid is handled apart from the edits. Gaining focus may start a dose but the event goes
    // on; a key stops here only when DBGridScheduleKeyPress has used it.
    if (watched == DBGridSchedule) {
        if (event->type() == QEvent::FocusIn)
            DBGridScheduleEnter();
        else if (event->type() == QEvent::KeyPress
                 && DBGridScheduleKeyPress(static_cast<QKeyEvent *>(event)))
            return true;
        return QDialog::eventFilter(watched, event);
    }
    // Keys that only move the cursor or the focus should not put a row in edit.
    if (event->type() == QEvent::KeyPress && IsEditingKey(static_cast<QKeyEvent *>(event))) {
        // The row goes into edit before the control takes the key.
        try {
            // These five edits belong to the schedule row; the other watched controls, code, name
            // and notes, belong to the vaccine row.
            const bool schedule = watched == DBEditMinAge || watched == DBEditFrequency
                                  || watched == DBEditMinInterval || watched == DBEditNSMinAge
                                  || watched == DBEditNSMinInterval;
            if (schedule)
                EnsureScheduleEdit();
            else
                EnsureLookupEdit();
        } catch (const EDatabaseError &error) {
            ShowError(error.Message());
            // The key is swallowed when the row cannot be edited, so the control does not show
            // text its record has not accepted.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
