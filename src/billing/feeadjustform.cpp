/*
 * Lets a user recalculate one fee schedule and look over the proposed amounts in a grid before
 * they are saved. The form opens its own exclusive cursor, Table1, on the fee detail table; the
 * model copies rows out of it and writes cell edits straight back through it. FormShow has to
 * succeed first, since it opens that cursor and collects the billing codes its row filter
 * consults. ApplySchedule then narrows the cursor to the schedule typed in, job objects calculate
 * or save through it, and ReloadGrid takes a fresh copy. Release gives the cursor up and opens the
 * shared fee detail table again.
 */
#include "billing/feeadjustform.h"

#include "billing/feelist.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "framework/codelist.h"
#include "framework/dbgrid.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/namedwidgets.h"
#include "framework/windowplacement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using billing::Field;
using billing::Text;

namespace {

// An invalid variant gives an empty cell rather than a zero amount; anything else is taken to hold
// a TDecimal.
QVariant MoneyCell(const QVariant &value)
{
    if (!value.isValid())
        return {};
    return MoneyText(TMoney::FromDecimal(value.value<TDecimal>()));
}

// The hourglass while a whole schedule is written.
class TBusyCursor
{
public:
    // Override cursors stack in Qt, so each set needs exactly one restore. The destructor supplies
    // it even when a job throws.
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// ---------------------------------------------------------------------------------------

void TFeeAdjustModel::Load(TTable *rows, const QHash<QString, QString> &descriptions)
{
    // Copy and table pointer change inside one reset, so views drop their old indexes. The table
    // is not owned and setData writes through it later, so the form loads null before it closes or
    // destroys the table.
    beginResetModel();
    m_table = rows;
    m_rows.clear();
    if (rows && rows->Active()) {
        // The walk moves the table's own cursor and sees just the rows its range and filter let
        // through.
        for (rows->First(); !rows->Eof(); rows->Next()) {
            TRow row = Read(*rows);
            row.Description = descriptions.value(row.Code);
            m_rows << row;
        }
        rows->First();
    }
    endResetModel();
}

// Reads the record under the cursor. The description is not taken from the fee row, so it stays
// empty here and both callers fill it in.
TFeeAdjustModel::TRow TFeeAdjustModel::Read(TTable &rows) const
{
    TRow row;
    // The record number is the way back from a grid row to its record, wherever the cursor stands
    // when the cell is edited.
    row.Recno = rows.RecNo();
    row.Code = Text(rows, "BILL_CODE");
    row.Fee = Field(rows, "AMOUNT").Value();
    row.WriteOff = Field(rows, "WO_AMOUNT").Value();
    row.NewFee = Field(rows, "SAVE_FEE").Value();
    row.NewWriteOff = Field(rows, "SAVE_WO").Value();
    return row;
}

int TFeeAdjustModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TFeeAdjustModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant TFeeAdjustModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TRow &row = m_rows[index.row()];
    // Relies on the amount columns following the two text columns in the column order.
    if (role == Qt::TextAlignmentRole && index.column() >= ColFee)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Display and edit roles share one text, so the editor starts from what the cell shows and
    // setData parses that form again.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case ColCode: return row.Code;
    case ColDescription: return row.Description;
    case ColFee: return MoneyCell(row.Fee);
    case ColWriteOff: return MoneyCell(row.WriteOff);
    case ColNewFee: return MoneyCell(row.NewFee);
    case ColNewWriteOff: return MoneyCell(row.NewWriteOff);
    }
    return {};
}

QVariant TFeeAdjustModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by column number, so the titles must keep the order of the column constants.
    static const char *const titles[] = {"Billing Code", "Description", "Current Fee",
                                         "Current W.O.", "New Fee", "New W.O."};
    return section >= 0 && section < ColCount ? TranslateText(QLatin1String(titles[section]))
                                               : QVariant();
}

Qt::ItemFlags TFeeAdjustModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == ColNewFee || index.column() == ColNewWriteOff)
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Writes one proposed amount to its record at once, then rereads the row. False means the edit was
// refused and the grid's copy is unchanged.
bool TFeeAdjustModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_table || index.row() >= m_rows.size()
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString().trimmed();
    // Stays empty for blank text, which further down clears the field instead of storing a zero.
    std::optional<TMoney> amount;
    if (!text.isEmpty()) {
        amount = ParseMoneyText(text);
        if (!amount) {
            TranslatedMessageDlg(NotAnAmount(headerData(index.column(), Qt::Horizontal).toString(),
                                             text),
                                 mtError, mbOK);
            return false;
        }
    }
    // The flags check has let just two columns through, so whatever is not the new fee is the new
    // write-off.
    const char *field = index.column() == ColNewFee ? "SAVE_FEE" : "SAVE_WO";
    try {
        if (!m_table->GotoRecord(m_rows[index.row()].Recno))
            return false;
        m_table->Edit();
        if (amount)
            Field(*m_table, field).SetAsMoney(*amount);
        else
            Field(*m_table, field).Clear();
        m_table->Post();
    } catch (const EDatabaseError &error) {
        // The error may come before Edit took effect or out of Post. Only a record still being
        // edited is cancelled, which leaves the cursor fit for the next edit.
        if (billing::Editing(*m_table))
            m_table->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    // Read returns a row without a description, so the old one is carried over.
    const QString description = m_rows[index.row()].Description;
    m_rows[index.row()] = Read(*m_table);
    m_rows[index.row()].Description = description;
    // The whole row was read again, so the whole row is announced, not just the edited cell.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColCount - 1));
    return true;
}

// ---------------------------------------------------------------------------------------

TFeeAdjustForm::TFeeAdjustForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("FeeAdjustForm"));
    setWindowTitle(TranslateText(QStringLiteral("Adjust Fee Schedule")));
    const auto edit = [this](const char *name) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QLatin1String(name));
        // The filter is what applies the schedule when a box loses focus and opens the picker on
        // F5.
        line->installEventFilter(this);
        return line;
    };
    MaskEditFee = edit("MaskEditFee");
    MaskEditFee->setMaxLength(10);
    SpeedButtonFee = new QToolButton(this);
    SpeedButtonFee->setObjectName(QStringLiteral("SpeedButtonFee"));
    SpeedButtonFee->setText(QStringLiteral("..."));
    // A click on the button leaves the focus where it was, so it causes no FocusOut in the code
    // box before the picker opens.
    SpeedButtonFee->setFocusPolicy(Qt::NoFocus);
    LabelFeeDesc = new QLabel(this);
    LabelFeeDesc->setObjectName(QStringLiteral("LabelFeeDesc"));
    EditAmount = edit("EditAmount");
    EditPercent = edit("EditPercent");
    ComboBoxRound = new QComboBox(this);
    ComboBoxRound->setObjectName(QStringLiteral("ComboBoxRound"));
    ComboBoxRound->addItems({TranslateText(QStringLiteral("Round to Nearest")),
                             TranslateText(QStringLiteral("Round Up")),
                             TranslateText(QStringLiteral("Round Down"))});
    ComboBoxRound->installEventFilter(this);
    EditRound = edit("EditRound");
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    Model = new TFeeAdjustModel(this);
    DBGrid1->setModel(Model);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    BitBtnCalc = NamedButton(this, "BitBtnCalc", QStringLiteral("Calculate &New Fee Schedule"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&Save New Fee Schedule"));
    BitBtnImport = NamedButton(this, "BitBtnImport", QStringLiteral("&Import New..."));
    BitBtnExport = NamedButton(this, "BitBtnExport", QStringLiteral("E&xport Current..."));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    AutoFill = CreateAutoFillPanel(this);

    auto *fields = new QFormLayout;
    auto *schedule = new QHBoxLayout;
    schedule->addWidget(MaskEditFee);
    schedule->addWidget(SpeedButtonFee);
    schedule->addWidget(LabelFeeDesc, 1);
    fields->addRow(TranslateText(QStringLiteral("Fee Schedule")), schedule);
    fields->addRow(TranslateText(QStringLiteral("Adjust by Amount")), EditAmount);
    fields->addRow(TranslateText(QStringLiteral("Adjust by Percent")), EditPercent);
    fields->addRow(TranslateText(QStringLiteral("Rounding Method")), ComboBoxRound);
    fields->addRow(TranslateText(QStringLiteral("Round to Nearest")), EditRound);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnCalc);
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnImport);
    buttons->addWidget(BitBtnExport);
    buttons->addStretch();
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(720, 520);

    connect(BitBtnCalc, &QPushButton::clicked, this, &TFeeAdjustForm::BitBtnCalcClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFeeAdjustForm::BitBtnOKClick);
    connect(BitBtnImport, &QPushButton::clicked, this, &TFeeAdjustForm::BitBtnImportClick);
    connect(BitBtnExport, &QPushButton::clicked, this, &TFeeAdjustForm::BitBtnExportClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(SpeedButtonFee, &QToolButton::clicked, this, &TFeeAdjustForm::SpeedButtonFeeClick);
    // Qt emits activated for the user's choice only, so the index set in FormShow does not come
    // through here.
    connect(ComboBoxRound, &QComboBox::activated, this, &TFeeAdjustForm::ApplySchedule);
    // Text set by code while the box lacks focus starts no lookup.
    connect(MaskEditFee, &QLineEdit::textChanged, this, [this] {
        if (MaskEditFee->hasFocus())
            AutoFillLookup(MaskEditFee, PracticeData().FeeSchedule, QString(), afRight, AutoFill);
    });
}

TFeeAdjustForm::~TFeeAdjustForm()
{
    // Covers a form destroyed without a close event; after a close, Release finds its work done
    // and returns.
    Release();
}

// While a hook is empty, its button checks the schedule code and then does nothing. A hook
// receives the form, the clone and the trimmed, upper-case code.
std::function<void(QWidget *, TTable &, const QString &)> TFeeAdjustForm::ImportHook;
std::function<void(QWidget *, TTable &, const QString &)> TFeeAdjustForm::ExportHook;

bool TFeeAdjustForm::FormShow()
{
    TFileForm &files = PracticeData();
    Table1 = std::make_unique<TTable>(files.FeeDetail->Database());
    CloneTableSettings(*Table1, *files.FeeDetail);
    // The import fills fee rows by the table's number: without it an imported row would
    // keep a blank schedule code.
    Table1->SetTag(files.FeeDetail->Tag());
    Table1->SetIndexName(QStringLiteral("FEE_CODE"));
    Table1->SetExclusive(true);
    // The filter looks in m_descriptions each time it runs, so it passes no row until the codes
    // have been read further down.
    Table1->OnFilterRecord = [this](TTable &row) {
        return m_descriptions.contains(Text(row, "BILL_CODE"));
    };
    Table1->SetFiltered(true);
    // The shared cursor would stand in the way of an exclusive open. Release opens it again, also
    // after a failure here.
    files.FeeDetail->Close();
    try {
        Table1->Open();
    } catch (const EDatabaseError &) {
        TranslatedMessageDlg(QStringLiteral("Cannot open fee schedule file exclusively."), mtError,
                             mbOK);
        return false;
    }
    // Only charges on file, and none a handheld marked deleted, are adjusted.
    auto codes = billing::OwnCursor(*files.Code, QStringLiteral("CODE"));
    // The map serves twice: its keys decide which fee rows pass the filter, its values fill the
    // description column. If a code occurs twice, the description read last stays.
    for (codes->First(); !codes->Eof(); codes->Next())
        if (Text(*codes, "CODE_TYPE").toUpper() == LineType::Charge
            && Field(*codes, "PILOT_STAT").AsInteger() != 2)
            m_descriptions.insert(Text(*codes, "CODE"), Field(*codes, "DESC").AsString());
    for (QLineEdit *line : {MaskEditFee, EditAmount, EditPercent, EditRound})
        line->clear();
    LabelFeeDesc->clear();
    ComboBoxRound->setCurrentIndex(0);
    ScheduleCode.clear();
    FitFormToScreen(this);
    // ScheduleCode is empty at this point, so the grid starts blank until a schedule is applied.
    ReloadGrid();
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return true;
}

// Reached from both the close event and the destructor; m_released lets the work happen once. The
// order matters: the model drops its pointer, the exclusive clone goes, and only then can the
// shared table be opened.
void TFeeAdjustForm::Release()
{
    if (m_released)
        return;
    m_released = true;
    Model->Load(nullptr, {});
    if (Table1)
        Table1->Close();
    Table1.reset();
    try {
        TTable &fees = *PracticeData().FeeDetail;
        if (!fees.Active())
            fees.Open();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TFeeAdjustForm::closeEvent(QCloseEvent *event)
{
    HideMDIChild(this, event);
    Release();
    // Deletion waits for the event loop, because this runs inside the form's own event and, after
    // a save, inside its button handler.
    deleteLater();
}

void TFeeAdjustForm::ReloadGrid()
{
    if (Table1 && Table1->Active() && !ScheduleCode.isEmpty())
        Model->Load(Table1.get(), m_descriptions);
    else
        Model->Load(nullptr, {});
}

void TFeeAdjustForm::ApplySchedule()
{
    // Focus events can still arrive when the clone was never opened or is already released.
    if (!Table1 || !Table1->Active())
        return;
    const QString code = MaskEditFee->text().trimmed();
    auto schedules = billing::OwnCursor(*PracticeData().FeeSchedule, QStringLiteral("CODE"));
    // An unknown or blank code empties ScheduleCode but leaves the cursor's range alone, so
    // ScheduleCode is what tells ReloadGrid whether there is anything to show.
    if (code.isEmpty() || !schedules->FindKey({code})) {
        LabelFeeDesc->clear();
        ScheduleCode.clear();
    } else {
        LabelFeeDesc->setText(Field(*schedules, "DESC").AsString());
        ScheduleCode = code;
        // The range ends on the billing code, so "1" is matched whole and never shows "10".
        Table1->SetRange({code, QString()}, {code, QStringLiteral("zzz")});
    }
    ReloadGrid();
}

// Gate for the four buttons that act on a schedule. On false the message has been shown and the
// focus is back in the code box, so callers simply return.
bool TFeeAdjustForm::CheckFeeSchedule()
{
    TFeeScheduleJobs jobs(PracticeData());
    if (jobs.ScheduleExists(MaskEditFee->text()))
        return true;
    TranslatedMessageDlg(QStringLiteral("Invalid Fee Schedule."), mtError, mbOK);
    MaskEditFee->setFocus();
    return false;
}

TFeeAdjustment TFeeAdjustForm::Adjustment() const
{
    // Built from the inputs at each call, so a calculation uses what they hold at that moment.
    return TFeeAdjustment::FromTexts(EditAmount->text(), EditPercent->text(),
                                     ComboBoxRound->currentIndex(), EditRound->text());
}

TMoney TFeeAdjustForm::GetNewFee()
{
    // Table1 must exist: call this only after FormShow has created the clone and before Release
    // resets it.
    TFeeAdjustJob job(PracticeData(), *Table1);
    return job.NewFee(Adjustment());
}

void TFeeAdjustForm::BitBtnCalcClick()
{
    if (!CheckFeeSchedule())
        return;
    // A keyboard shortcut can press the button while the focus stays in the code box, so no
    // FocusOut has applied the typed code yet. Without this call the job could run over the range
    // of the schedule chosen before.
    ApplySchedule();
    TBusyCursor busy;
    try {
        TFeeAdjustJob job(PracticeData(), *Table1);
        job.ChunkRows = ChunkRows;
        job.Calculate(Adjustment());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Runs after a failure too, so the grid shows what the table now holds instead of the earlier
    // copy.
    ReloadGrid();
}

void TFeeAdjustForm::BitBtnOKClick()
{
    if (!CheckFeeSchedule())
        return;
    // Only Yes goes on; No and Cancel leave the form open with its proposals untouched.
    if (TranslatedMessageDlg(QStringLiteral("Update selected fee schedule?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    ApplySchedule();
    try {
        // Declared inside the try, so the hourglass is gone before the catch block shows its
        // message.
        TBusyCursor busy;
        TFeeAdjustJob job(PracticeData(), *Table1);
        job.ChunkRows = ChunkRows;
        job.Save();
    } catch (const EDatabaseError &error) {
        // The rows saved so far have lost their proposals: Save again does the rest.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        ReloadGrid();
        return;
    }
    // Reached only after a complete save; the close event then releases the tables and schedules
    // the deletion.
    close();
}

void TFeeAdjustForm::BitBtnImportClick()
{
    if (!CheckFeeSchedule() || !ImportHook || !Table1)
        return;
    // The import window writes through the clone, which must not hold the table
    // exclusively meanwhile; the grid lets go of its rows until the clone is back.
    Model->Load(nullptr, {});
    try {
        // The exclusive setting applies from the next Open, so each switch sits between a Close
        // and an Open.
        Table1->Close();
        Table1->SetExclusive(false);
        Table1->Open();
        ImportHook(this, *Table1, MaskEditFee->text().trimmed().toUpper());
        Table1->Close();
        Table1->SetExclusive(true);
        Table1->Open();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Sets the range anew on the reopened clone and refills the grid. If an error has left the
    // clone closed, it returns at once and the grid stays empty.
    ApplySchedule();
}

void TFeeAdjustForm::BitBtnExportClick()
{
    if (!CheckFeeSchedule() || !ExportHook || !Table1)
        return;
    Model->Load(nullptr, {});
    try {
        ExportHook(this, *Table1, MaskEditFee->text().trimmed().toUpper());
        Table1->First();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Unlike the import, the export does not reopen the clone, so a reload is enough and no range
    // is set again.
    ReloadGrid();
}

void TFeeAdjustForm::SpeedButtonFeeClick()
{
    QString code;
    if (PickFeeSchedule(this, code, false)) {
        MaskEditFee->setText(code);
        // Changing the text alone applies no schedule, and the box may not lose focus for a while,
        // so the choice is applied here.
        ApplySchedule();
    }
    MaskEditFee->setFocus();
}

bool TFeeAdjustForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes F5, so the line edit does not see the key.
    if (event->type() == QEvent::KeyPress && watched == MaskEditFee
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        SpeedButtonFeeClick();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // Auto-fill gets its turn before ApplySchedule reads the box, so any text it puts there is
        // the text looked up. The event itself is passed on, since the widget needs its own focus
        // handling.
        if (watched == MaskEditFee)
            AutoFillAccept(MaskEditFee, AutoFill.PanelAutoFill);
        if (watched == MaskEditFee || watched == EditAmount || watched == EditPercent
            || watched == EditRound || watched == ComboBoxRound)
            ApplySchedule();
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Returns null when the fee table cannot be had exclusively. Otherwise the form deletes itself on
// closing, so the caller must not delete it or keep the pointer beyond that.
TFeeAdjustForm *OpenFeeAdjustForm()
{
    TFeeAdjustForm *form = nullptr;
    CreateLocalisedForm(form);
    if (!form->FormShow()) {
        // Closing a form that was never shown still runs its close event, which reopens the shared
        // fee table and schedules the deletion.
        form->close();
        return nullptr;
    }
    ShowMDIChild(form);
    form->MaskEditFee->setFocus();
    return form;
}
