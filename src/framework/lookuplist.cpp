/*
 * Lists the codes of one type from a table shared with the rest of the program, and lets the user
 * pick, add, edit or delete one. BindTable chooses the table by LookupType, SetUpList sets order,
 * range and caption from SearchText, and two sync slots keep grid row and table cursor together.
 * Both inputs must be set before the window is shown. Since it works on the shared table itself,
 * FormShow saves the filter it replaces, and FormClose, reached from done() or the destructor,
 * restores it, drops the range and returns to the current record. OK on a row with a code leaves
 * 13 in ResultCode.
 */
#include "framework/lookuplist.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/gridpainter.h"
#include "framework/listclose.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Holds the entry window's callback. The static is built on first use, so it can be set at any
// point of start-up; until then it is empty, which EditOrNew tests for.
TLookupEditor &Editor()
{
    static TLookupEditor editor;
    return editor;
}

// Rows deleted here while a handheld still knows them stay until it is synchronised;
// the grid hides them as the table's own record filter does.
const QString HandheldDeletedFilter = QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)");

// The types with rules of their own in this window; the numbers are the same ones TypeCaption uses
// as keys.
const QString MedicationType = QStringLiteral("14");
const QString FormulationType = QStringLiteral("15");
const QString ExamType = QStringLiteral("9");
const QString AdjustmentType = QStringLiteral("27");
constexpr int CodeWidth = 10;
constexpr int MedicationFeature = 74;

// A code as an exact key segment: padded to the field's width, so a range on it does not
// take the longer codes that start with it.
QString ExactCode(const QString &code)
{
    // The last argument also cuts: "AB" becomes "AB" and eight blanks, and a code of eleven
    // characters loses its last one.
    return code.trimmed().leftJustified(CodeWidth, u' ', true);
}

// The tables this window writes to need not have the same columns; a missing one is skipped
// without an error.
void SetIfPresent(TTable &table, const QString &fieldName, const QVariant &value)
{
    TField field = table.FindField(fieldName);
    if (field.IsValid())
        field.SetValue(value);
}

// Deletes every row of a clone of the FileForm table in the range of the tag.
void DeleteRange(TTable &source, const QString &tag, const QVariantList &key)
{
    // A table object of its own, so the index, range and deletions here do not move the cursor of
    // the shared source.
    TTable table;
    CloneTableSettings(table, source);
    table.SetIndexName(tag);
    table.Open();
    table.SetRange(key, key);
    // Each deletion takes a row out of the range, so First lands on the next one until none is
    // left. An empty range deletes nothing.
    while (!table.IsEmpty()) {
        table.First();
        table.Delete();
    }
}

} // namespace

// Replaces the editor set before. With an empty one EditOrNew returns before it touches a record.
void SetLookupEditor(TLookupEditor editor)
{
    Editor() = std::move(editor);
}

TLookupList::TLookupList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LookupList"));
    setWindowTitle(QStringLiteral("Code Lookup"));
    m_table = PracticeData().Lookup;

    LabelSearch = new QLabel(QStringLiteral("&Search:"), this);
    LabelSearch->setObjectName(QStringLiteral("LabelSearch"));
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    LabelSearch->setBuddy(EditSearch);
    LabelSort = new QLabel(QStringLiteral("Sort &by:"), this);
    LabelSort->setObjectName(QStringLiteral("LabelSort"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("Code"), QStringLiteral("Description")});
    LabelSort->setBuddy(ComboBox1);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // BindTable reads this pointer to see whether an old model has to be removed, so it must be
    // null before the first call.
    DSLookup = nullptr;

    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));

    auto *top = new QHBoxLayout;
    top->addWidget(LabelSearch);
    top->addWidget(EditSearch, 1);
    top->addWidget(LabelSort);
    top->addWidget(ComboBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNew);
    buttons->addWidget(BitBtnEdit);
    buttons->addWidget(BitBtnDelete);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(480, 400);

    // With no LookupType set yet this binds the general lookup table. FormShow calls BindTable
    // again for the type the caller has set by then.
    BindTable();

    connect(BitBtnOK, &QPushButton::clicked, this, &TLookupList::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TLookupList::BitBtnCancelClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TLookupList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TLookupList::BitBtnEditClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TLookupList::BitBtnDeleteClick);
    // textChanged also fires when code changes the text, which is why the methods below block the
    // field's signals before they clear or fill it.
    connect(EditSearch, &QLineEdit::textChanged, this, &TLookupList::EditSearchChange);
    // activated fires for the user's choice alone, so the setCurrentIndex in SelectSort does not
    // lead back into ComboBox1Change.
    connect(ComboBox1, &QComboBox::activated, this, &TLookupList::ComboBox1Change);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TLookupList::BitBtnOKClick);
    EditSearch->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

TLookupList::~TLookupList()
{
    // Covers a window destroyed without done(): the shared table would otherwise keep this
    // window's filter and range. A set m_closing means FormClose is already under way.
    if (m_shown && !m_closing) {
        m_closing = true;
        // An exception leaving a destructor ends the program, so a database error is dropped here
        // without a message.
        try {
            FormClose();
        } catch (const EDatabaseError &) {
            // The window goes anyway; the shared table keeps what it had.
        }
    }
}

int TLookupList::ShowModal()
{
    ExecModalDialog(*this);
    // Callers get ResultCode, which the handlers set before done(), and not the dialog's own
    // Accepted or Rejected.
    return ResultCode;
}

// An unknown type gets the general caption. Only the caption itself is translated; the
// medication's description is data and is appended as it is, so type 15 with "Aspirin" gives
// "Formulations - Aspirin" where the caption has no translation.
QString TLookupList::TypeCaption(const QString &lookupType, const QString &medicationDesc)
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("1"), QStringLiteral("Patient Type 1 Codes")},
        {QStringLiteral("2"), QStringLiteral("Patient Type 2 Codes")},
        {QStringLiteral("3"), QStringLiteral("Type of Service Codes")},
        {QStringLiteral("4"), QStringLiteral("Place of Service Codes")},
        {QStringLiteral("6"), QStringLiteral("Locations/Rooms")},
        {QStringLiteral("7"), QStringLiteral("Complaint Codes")},
        {QStringLiteral("8"), QStringLiteral("Allergy Codes")},
        {QStringLiteral("9"), QStringLiteral("Exam Type")},
        {QStringLiteral("10"), QStringLiteral("Sports")},
        {QStringLiteral("11"), QStringLiteral("Visit Types")},
        {QStringLiteral("14"), QStringLiteral("Medications")},
        {QStringLiteral("15"), QStringLiteral("Formulations")},
        {QStringLiteral("16"), QStringLiteral("Inventory Location")},
        {QStringLiteral("17"), QStringLiteral("Formula")},
        {QStringLiteral("18"), QStringLiteral("Insurance Type")},
        {QStringLiteral("19"), QStringLiteral("Manufacturers")},
        {QStringLiteral("21"), QStringLiteral("Image Categories")},
        {QStringLiteral("22"), QStringLiteral("Note Categories")},
        {QStringLiteral("23"), QStringLiteral("Anesthesia")},
        {QStringLiteral("24"), QStringLiteral("Specialty Taxonomy Codes")},
        {QStringLiteral("25"), QStringLiteral("Contract Types")},
        {QStringLiteral("27"), QStringLiteral("Adjustment Reason Codes")},
        {QStringLiteral("28"), QStringLiteral("Document Categories")},
    };
    const QString type = lookupType.trimmed();
    QString caption = TranslateText(captions.value(type, QStringLiteral("Lookup Codes")));
    if (type == FormulationType && !medicationDesc.isEmpty())
        caption += QStringLiteral(" - ") + medicationDesc;
    return caption;
}

// Searches a clone of the System table, so the shared one keeps its position and filter. Only rows
// that pass the PATIENT filter count as use.
bool TLookupList::ExamInUse(const QString &code)
{
    TTable system;
    CloneTableSettings(system, *PracticeData().System);
    system.SetFilter(QStringLiteral("PATIENT <> ''"));
    system.SetFiltered(true);
    system.Open();
    return system.Locate(QStringLiteral("EXAM_TYPE"), {code.trimmed()});
}

// For formulations SearchText carries the code of the medication they belong to, not a text to
// search for. A non-empty result therefore also switches Search off.
QString TLookupList::MedicationCode() const
{
    return LookupType.trimmed() == FormulationType ? SearchText.trimmed() : QString();
}

void TLookupList::BindTable()
{
    TFileForm &data = PracticeData();
    const QString type = LookupType.trimmed();
    TTable *table = data.Lookup;
    // The kind is set before the early return below, as the other methods choose column names,
    // tags and keys by it.
    m_kind = TKind::General;
    if (type == AdjustmentType) {
        table = data.AdjustmentLookup;
        m_kind = TKind::Adjustment;
    } else if (type == ExamType) {
        table = data.ExamLookup;
        m_kind = TKind::Exam;
    }
    // For the same table the model and its connections stay; connecting again would run the sync
    // slots twice.
    if (DSLookup && DSLookup->Table() == table)
        return;
    // The view lets go of the model before it is deleted. The deletion also ends the old table's
    // RecordChanged connection, whose context is the model.
    if (DSLookup) {
        DBGrid1->setModel(nullptr);
        delete DSLookup;
    }
    m_table = table;
    // The exam table names its description column DESC, the other two DESC1.
    const QString desc = m_kind == TKind::Exam ? QStringLiteral("DESC") : QStringLiteral("DESC1");
    DSLookup = new TTableModel(table, {QStringLiteral("CODE"), desc}, this);
    DSLookup->setObjectName(QStringLiteral("DSLookup"));
    DSLookup->SetColumnTitle(0, QStringLiteral("Code"));
    DSLookup->SetColumnTitle(1, QStringLiteral("Description"));
    // The model stays off until FormShow has opened and filtered the table.
    DSLookup->SetEnabled(false);
    DBGrid1->setModel(DSLookup);
    DBGrid1->setColumnWidth(0,
                            DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    // Made after setModel, because the view gets a new selection model with each model it is
    // given.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TLookupList::SyncTableToGrid);
    // The model is the context here, so a table bound earlier stops driving the grid once its
    // model is gone.
    connect(table, &TTable::RecordChanged, DSLookup, [this] { SyncGridToTable(); });
    connect(DSLookup, &QAbstractItemModel::modelReset, this, &TLookupList::SyncGridToTable);
}

void TLookupList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The error is shown here because it must not travel through Qt's event delivery; the window
    // stays open.
    try {
        FormShow();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TLookupList::FormShow()
{
    BindTable();
    TTable &table = *m_table;
    if (!table.Active())
        table.Open();
    // The shared table may arrive with an unposted row. It is dropped before filter, order and
    // range change.
    if (table.State() != TDataSetState::Browse)
        table.Cancel();
    // Tells FormClose whether there is a filter to put back.
    m_filterSet = false;
    // A filter in force with a text of its own is left alone. One that is switched off, or on
    // without a text, is saved and replaced.
    if (table.FindField(QStringLiteral("PILOT_STAT")).IsValid()
        && (!table.Filtered() || table.Filter().isEmpty())) {
        m_savedFilter = table.Filter();
        m_savedFiltered = table.Filtered();
        table.SetFilter(HandheldDeletedFilter);
        table.SetFiltered(true);
        m_filterSet = true;
    }
    // Set before SetUpList, so that an error in there still lets done() or the destructor restore
    // the table.
    m_shown = true;
    DSLookup->SetEnabled(true);
    SetUpList();
    // SetUpList hides the field when it shows the formulations of one medication.
    if (EditSearch->isVisible())
        EditSearch->setFocus();
    // Off while the list is open; FormClose sets it again from the firm's TRAP_CR.
    EnterAsTab = false;
    ResultCode = 0;
}

// Builds the list from LookupType and SearchText. It runs at each show and again after a deletion,
// so it first resets whatever the user had typed or sorted.
void TLookupList::SetUpList()
{
    TTable &table = *m_table;
    const QString type = LookupType.trimmed();
    {
        const QSignalBlocker blocker(EditSearch);
        EditSearch->clear();
    }
    // Code order comes first because both the formulation range and the first search below are
    // made on the code tag.
    SelectSort(SortByCode);

    QString medicationDesc;
    const QString medication = MedicationCode();
    if (m_kind == TKind::General) {
        BitBtnDelete->setEnabled(true);
        if (!medication.isEmpty()) {
            // A separate table finds the medication's description, so the shared cursor is not
            // moved for it.
            TTable lookup;
            CloneTableSettings(lookup, table);
            lookup.SetIndexName(QStringLiteral("KEY"));
            lookup.Open();
            if (lookup.FindKey({MedicationType, ExactCode(medication)}))
                medicationDesc = lookup.FieldByName(QStringLiteral("DESC1")).AsString().trimmed();
            // The formulations of one medication are shown as they are.
            const QVariantList key{FormulationType, ExactCode(medication)};
            table.SetRange(key, key);
            for (QWidget *control :
                 {static_cast<QWidget *>(LabelSearch), static_cast<QWidget *>(EditSearch),
                  static_cast<QWidget *>(LabelSort), static_cast<QWidget *>(ComboBox1)})
                control->hide();
        }
    }
    if (medication.isEmpty()) {
        const QString find = SearchText.trimmed().toUpper();
        if (find.isEmpty()) {
            Search();
        } else {
            {
                const QSignalBlocker blocker(EditSearch);
                EditSearch->setText(SearchText.trimmed());
            }
            Search();
            // Decides whether SearchText is a code or a description. With "ab", a current row AB1
            // after the search counts as a code match: the full list is then shown by description
            // with the cursor on AB1. Without such a row, "AB" is searched among the descriptions
            // instead.
            const bool onCode =
                table.HasRecord()
                && table.FieldByName(QStringLiteral("CODE")).AsString().trimmed().toUpper().startsWith(
                    find);
            if (!onCode) {
                SelectSort(SortByDescription);
                Search();
            } else {
                // Read before the order and range change, since afterwards another row may be
                // current.
                const qint64 recno = table.RecNo();
                SelectSort(SortByDescription);
                {
                    const QSignalBlocker blocker(EditSearch);
                    EditSearch->clear();
                }
                Search();
                GotoRecordNumber(table, recno);
            }
        }
    }

    setWindowTitle(TypeCaption(type, medicationDesc));
    // Exam types may be deleted only where AllowExamDelete permits it; BitBtnDeleteClick relies on
    // this button state.
    if (m_kind == TKind::Exam)
        BitBtnDelete->setEnabled(AllowExamDelete);
    SyncGridToTable();
}

// Sets the box and the index tag, but no range. Callers set the range afterwards through Search or
// SetRange, because its key values must fit the tag. The exam table's code tag is CODE, that of
// the other tables KEY.
void TLookupList::SelectSort(int sort)
{
    ComboBox1->setCurrentIndex(sort);
    QString tag;
    if (sort == SortByDescription)
        tag = QStringLiteral("DESC");
    else
        tag = m_kind == TKind::Exam ? QStringLiteral("CODE") : QStringLiteral("KEY");
    m_table->SetIndexName(tag);
}

void TLookupList::ComboBox1Change()
{
    try {
        SelectSort(ComboBox1->currentIndex());
        Search();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TLookupList::EditSearchChange()
{
    try {
        Search();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Narrows the table to the rows whose code or description, depending on the current tag, begins
// with the typed text. Typing, sorting and saving a row all come through here.
void TLookupList::Search()
{
    TTable &table = *m_table;
    // For formulations of one medication SetUpList has set a fixed range, which a search would
    // replace.
    if (!table.Active() || !MedicationCode().isEmpty())
        return;
    // The text is a key value of the range, never part of a filter text.
    const QString text = EditSearch->text().trimmed().toUpper();
    // The general table holds many types, so its key starts with the type: type 7 and "ab" give 7,
    // "AB" as both bounds. The adjustment and exam tables are searched by the text alone.
    if (m_kind == TKind::General) {
        const QVariantList key{LookupType.trimmed(), text};
        table.SetRange(key, key);
    } else {
        table.SetRange({text}, {text});
    }
}

void TLookupList::BitBtnOKClick()
{
    // Double clicks and the key handling in eventFilter end here too. An empty list or a row with
    // a blank code closes the window as a cancel, so 13 stands for a usable row.
    const bool picked = m_table->HasRecord()
                        && !m_table->FieldByName(QStringLiteral("CODE")).AsString().trimmed().isEmpty();
    ResultCode = picked ? 13 : 0;
    done(picked ? QDialog::Accepted : QDialog::Rejected);
}

void TLookupList::BitBtnCancelClick()
{
    ResultCode = 0;
    done(QDialog::Rejected);
}

void TLookupList::BitBtnNewClick()
{
    EditOrNew(true);
}

void TLookupList::BitBtnEditClick()
{
    EditOrNew(false);
}

// Collects the values through the registered editor, then writes them to the shared table itself
// and shows the row in the list. New and changed rows share this path; only Append or Edit
// differs.
void TLookupList::EditOrNew(bool isNew)
{
    const QString type = LookupType.trimmed();
    // Medications need a clearance for adding as well as editing; other types are not checked
    // here.
    if (type == MedicationType && !HasClearance(MedicationFeature)) {
        TranslatedMessageDlg(ClearanceRefusal, mtError, mbOK);
        return;
    }
    if (!isNew && m_kind == TKind::Exam) {
        // The exam-type editor belongs to the caller.
        ResultCode = 13;
        done(QDialog::Accepted);
        return;
    }
    TTable &table = *m_table;
    if (!isNew && !table.HasRecord())
        return;
    if (!Editor())
        return; // billing, which owns the entry window, sets it at start-up
    TLookupEntry entry;
    // 13 means the user accepted the entry; with any other result nothing from it is written
    // below.
    ResultCode = Editor()(this, type, isNew, table, entry);
    if (ResultCode != 13)
        return;

    qint64 recno = 0;
    // The grid follows again once the row is posted and found; until then its resets
    // must not move the table.
    DSLookup->SetEnabled(false);
    try {
        if (isNew)
            table.Append();
        else
            table.Edit();
        table.FieldByName(QStringLiteral("CODE")).SetAsString(entry.Code.trimmed());
        if (m_kind == TKind::Exam) {
            table.FieldByName(QStringLiteral("DESC")).SetAsString(entry.Desc1.trimmed());
        } else {
            table.FieldByName(QStringLiteral("DESC1")).SetAsString(entry.Desc1.trimmed());
            SetIfPresent(table, QStringLiteral("DESC2"), entry.Desc2.trimmed());
            // Without its type a new row would lie outside the range Search sets and would not
            // appear in the list.
            SetIfPresent(table, QStringLiteral("TYPE"), type);
        }
        // HandheldDeletedFilter hides the value 2 alone, so a row saved with 1 stays visible.
        table.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(1);
        SetIfPresent(table, QStringLiteral("SHOWNR"), entry.ShowNotRecorded);
        table.Post();
        // Taken after Post, so it is the number of the stored row.
        recno = table.RecNo();
    } catch (const EDatabaseError &error) {
        // A failed Post can leave the table in insert or edit state; Cancel brings it back to
        // browsing before the grid follows it again.
        if (table.State() != TDataSetState::Browse)
            table.Cancel();
        // The editor's 13 must not reach the caller for a row that was not saved.
        ResultCode = 0;
        DSLookup->SetEnabled(true);
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // A new exam type closes the window at once, with ResultCode still 13 and the new row current
    // for the caller.
    if (m_kind == TKind::Exam) {
        DSLookup->SetEnabled(true);
        done(QDialog::Accepted);
        return;
    }
    {
        // A leftover search text could keep the saved row out of the range: with "X" typed, a new
        // code AB would not be listed. The signal is blocked because Search is called once below.
        const QSignalBlocker blocker(EditSearch);
        EditSearch->clear();
    }
    Search();
    GotoRecordNumber(table, recno);
    DSLookup->SetEnabled(true);
    SyncGridToTable();
    DBGrid1->setFocus();
}

// Refuses codes still in use, then deletes the row with what depends on it, and rebuilds the list.
// Both refusals return before the model is switched off.
void TLookupList::BitBtnDeleteClick()
{
    TTable &table = *m_table;
    // The button's state carries the exam rule set by SetUpList, so it is tested here as well,
    // whatever way the call came.
    if (!BitBtnDelete->isEnabled() || !table.HasRecord())
        return;
    const QString type = LookupType.trimmed();
    const QString question = m_kind == TKind::Exam ? QStringLiteral("Delete exam type?")
                                                   : QStringLiteral("Delete record?");
    if (TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo | mbCancel) != mrYes)
        return;
    // Kept now, because the row it comes from is gone when the dependent rows are deleted.
    const QString code = table.FieldByName(QStringLiteral("CODE")).AsString().trimmed();

    try {
        if (type == MedicationType) {
            TTable medication;
            CloneTableSettings(medication, *PracticeData().Medication);
            medication.Open();
            if (medication.Locate(QStringLiteral("MED_CODE"), {code})) {
                TranslatedMessageDlg(TranslateText(QStringLiteral("Medication code ")) + code
                                         + TranslateText(QStringLiteral(" has already been used in the"))
                                         + TranslateText(QStringLiteral(" system and cannot be deleted.")),
                                     mtError, mbOK);
                return;
            }
        }
        if (m_kind == TKind::Exam && ExamInUse(code)) {
            TranslatedMessageDlg(TranslateText(QStringLiteral("Exam code ")) + code
                                     + TranslateText(QStringLiteral(" has already been used in the"))
                                     + TranslateText(QStringLiteral(" system and cannot be deleted.")),
                                 mtError, mbOK);
            return;
        }

        // Off so that the model's resets during the deletions do not move the table.
        DSLookup->SetEnabled(false);
        if (m_kind == TKind::Exam) {
            DeleteExamType(code);
        } else {
            const TField pilotId = table.FindField(QStringLiteral("PILOT_ID"));
            // A row with a handheld ID, say 5, is only marked with 2 and then hidden by the
            // filter. With ID 0, or in a table without the column, the row is deleted at once.
            if (pilotId.IsValid() && pilotId.AsInteger() != 0) {
                table.Edit();
                table.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
                table.Post();
            } else {
                table.Delete();
            }
            // A medication's formulations go with it, also when the medication row itself was only
            // marked.
            if (type == MedicationType)
                DeleteRange(*PracticeData().Lookup, QStringLiteral("KEY"),
                            {FormulationType, ExactCode(code)});
        }
        // DeleteRange works through another table object, so this one has to read its rows again.
        table.Refresh();
    } catch (const EDatabaseError &error) {
        if (table.State() != TDataSetState::Browse)
            table.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Reached after a success and after a reported database error alike, so the grid does not stay
    // switched off.
    DSLookup->SetEnabled(true);
    // Starts again from SearchText, not from what the user typed last.
    SetUpList();
}

// Deletes the table's current row without looking it up, so the cursor must be on the row of this
// code. The rows that refer to the code follow in two other tables; ExamInUse must have been asked
// before.
void TLookupList::DeleteExamType(const QString &code)
{
    TFileForm &data = PracticeData();
    m_table->Delete();
    DeleteRange(*data.SystemLookup, QStringLiteral("EXAM"), {ExactCode(code)});
    // The template items of an exam type are its rows of visit 0.
    DeleteRange(*data.System, QStringLiteral("CODE"), {0, ExactCode(code)});
}

void TLookupList::done(int result)
{
    // The shared table is restored before QDialog::done ends the modal run, so the caller finds it
    // in order. A later done() finds m_shown cleared and just closes.
    if (m_shown)
        CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

void TLookupList::FormClose()
{
    // Cleared first, so neither a nested done() nor the destructor repeats the work, even if a
    // step below fails.
    m_shown = false;
    TTable &table = *m_table;
    if (table.Active()) {
        if (table.State() != TDataSetState::Browse)
            table.Cancel();
        // Noted before range, filter and index change, as each can move the cursor; 0 stands for
        // no row.
        const qint64 recno = table.HasRecord() ? table.RecNo() : 0;
        table.CancelRange();
        if (m_filterSet) {
            table.SetFilter(m_savedFilter);
            table.SetFiltered(m_savedFiltered);
            m_filterSet = false;
        }
        // The table is left in code order, whichever order the user had chosen.
        table.SetIndexName(m_kind == TKind::Exam ? QStringLiteral("CODE") : QStringLiteral("KEY"));
        // Puts the cursor back on the picked row, which the caller reads from the shared table.
        GotoRecordNumber(table, recno);
    }
    DSLookup->SetEnabled(false);
    // Without a TRAP_CR column EnterAsTab stays false, as FormShow set it.
    const TField trapCr = PracticeData().Firm->FindField(QStringLiteral("TRAP_CR"));
    if (trapCr.IsValid())
        EnterAsTab = trapCr.AsBoolean();
}

// Table to grid: runs when the table's record changes, when the model is reset, and directly after
// the list is set up or a row is saved.
void TLookupList::SyncGridToTable()
{
    m_gridLink.SelectCurrentRow(DBGrid1, DSLookup);
}

// Grid to table: a row the user picks becomes the table's current record, which OK, Edit and
// Delete then act on.
void TLookupList::SyncTableToGrid()
{
    m_gridLink.MoveCursorToGrid(DBGrid1, DSLookup);
}

bool TLookupList::eventFilter(QObject *watched, QEvent *event)
{
    // Handles keys for the search field and the grid together, with the OK action passed in. True
    // means the event is used up and does not reach the widget.
    if (ListSearchKey(watched, event, EditSearch, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}
