/*
 * The reminder window: it edits rows of the recall table through a table of its own, apart from
 * the shared Recall table. FormSetup opens that table and shows the window, and closeEvent posts,
 * closes and hides it again. Five fields travel through the binder DSRecall, while the date and
 * the type are carried by hand. Each edit begins with EditOrInsert, and each move to another row
 * goes through PostRecall first, so a row that is refused stays on screen. m_loading marks the
 * times when controls are filled by code and not by the user.
 */
#include "patients/recallform.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/callback.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/picklist.h"
#include "framework/spellingform.h"
#include "framework/tableviews.h"
#include "framework/windowplacement.h"
#include "patients/recalllist.h"
#include "patients/reminderrules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Filled by the form factory registered for this window and set back to null by the destructor.
// Callers test it after ensuring the form.
TRecallForm *RecallForm = nullptr;

namespace {

// Lays the widgets out from the left at their own width, with the stretch taking the rest. The
// layout has no parent until the caller adds it to another one.
QHBoxLayout *Row(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

// Builds the controls and wires them, but leaves the table closed; FormSetup opens it, so handlers
// that can run before then must test Active.
TRecallForm::TRecallForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("RecallForm"));
    setWindowTitle(QStringLiteral("Reminders"));
    TableRecall = new TTable(nullptr, this);
    TableRecall->setObjectName(QStringLiteral("TableRecall"));
    // Runs inside Post, where an exception stops the row from being saved.
    TableRecall->BeforePost = [this](TTable &table) { TableRecallBeforePost(table); };
    TableRecall->OnNewRecord = [this](TTable &table) { TableRecallNewRecord(table); };
    DSRecall = new TFieldBinder(TableRecall, this);
    DSRecall->setObjectName(QStringLiteral("DSRecall"));
    DSRecall->OnError = [this](const QString &message) { ShowError(message); };

    DBEditPatient = Named<QLineEdit>(this, "DBEditPatient");
    SpeedButtonPatient = NamedButton(this, "SpeedButtonPatient", QStringLiteral("..."));
    SpeedButtonPatient->setToolTip(QStringLiteral("List all patients [F5]"));
    LabelPatientName = Named<QLabel>(this, "LabelPatientName");
    MaskEditDate = Named<TMaskEdit>(this, "MaskEditDate");
    MaskEditDate->SetEditMask(DateEditMask);
    SpeedButtonDate = NamedToolButton(this, "SpeedButtonDate", QStringLiteral("..."),
                           QStringLiteral("Select date from calendar [F5]"));
    SpinButtonDateUp = NamedToolButton(this, "SpinButtonDateUp", QStringLiteral("+"),
                            QStringLiteral("Select next date"));
    SpinButtonDateDown = NamedToolButton(this, "SpinButtonDateDown", QStringLiteral("-"),
                              QStringLiteral("Select previous date"));
    DBEditEmployee = Named<QLineEdit>(this, "DBEditEmployee");
    SpeedButtonEmployee = NamedButton(this, "SpeedButtonEmployee", QStringLiteral("..."));
    DBEditProcedure = Named<QLineEdit>(this, "DBEditProcedure");
    SpeedButtonProcedure = NamedButton(this, "SpeedButtonProcedure", QStringLiteral("..."));
    DBEditDesc = Named<QLineEdit>(this, "DBEditDesc");
    ComboBoxType = Named<QComboBox>(this, "ComboBoxType");
    // The labels must stand in the same order as RecallTypeCodes, because the position in this box
    // is what turns a label into a code and back.
    ComboBoxType->addItems(RecallTypeLabels());
    DBMemoNotes = Named<QPlainTextEdit>(this, "DBMemoNotes");
    BitBtnCopy = NamedButton(this, "BitBtnCopy", QStringLiteral("Copy"));
    BitBtnCut = NamedButton(this, "BitBtnCut", QStringLiteral("Cut"));
    BitBtnPaste = NamedButton(this, "BitBtnPaste", QStringLiteral("Paste"));
    BitBtnSpell = NamedButton(this, "BitBtnSpell", QStringLiteral("&Spell"));
    NavFirst = NamedToolButton(this, "NavFirst", QStringLiteral("|<"), QStringLiteral("First"));
    NavPrior = NamedToolButton(this, "NavPrior", QStringLiteral("<"), QStringLiteral("Prior"));
    NavNext = NamedToolButton(this, "NavNext", QStringLiteral(">"), QStringLiteral("Next"));
    NavLast = NamedToolButton(this, "NavLast", QStringLiteral(">|"), QStringLiteral("Last"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);
    AutoFill = CreateAutoFillPanel(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Patient"),
                 Row({DBEditPatient, SpeedButtonPatient, LabelPatientName}));
    form->addRow(QStringLiteral("Date"),
                 Row({MaskEditDate, SpeedButtonDate, SpinButtonDateDown, SpinButtonDateUp}));
    form->addRow(QStringLiteral("Provider"), Row({DBEditEmployee, SpeedButtonEmployee}));
    form->addRow(QStringLiteral("Procedure"), Row({DBEditProcedure, SpeedButtonProcedure}));
    form->addRow(QStringLiteral("Description"), DBEditDesc);
    form->addRow(QStringLiteral("Reminder Type"), ComboBoxType);
    form->addRow(QStringLiteral("Notes"), DBMemoNotes);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(Row({BitBtnCopy, BitBtnCut, BitBtnPaste, BitBtnSpell}));
    layout->addLayout(Row({NavFirst, NavPrior, NavNext, NavLast, BitBtnNew, BitBtnDelete,
                           BitBtnSearch, BitBtnOK, BitBtnCancel, BitBtnHelp}));
    resize(560, 440);

    // MaskEditDate and ComboBoxType are missing here on purpose: TableRecallAfterScroll fills
    // them, WriteDateAndType stores the date and TypeChosen stores the type.
    DSRecall->Bind(DBEditPatient, QStringLiteral("PATIENT"));
    DSRecall->Bind(DBEditEmployee, QStringLiteral("EMPLOYEE"));
    DSRecall->Bind(DBEditProcedure, QStringLiteral("PROCEDURE"));
    DSRecall->Bind(DBEditDesc, QStringLiteral("DESC"));
    DSRecall->Bind(DBMemoNotes, QStringLiteral("NOTES"));

    connect(TableRecall, &TTable::RecordChanged, this, &TRecallForm::TableRecallAfterScroll);
    connect(BitBtnNew, &QPushButton::clicked, this, &TRecallForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TRecallForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TRecallForm::BitBtnSearchClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TRecallForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TRecallForm::BitBtnCancelClick);
    connect(SpeedButtonPatient, &QPushButton::clicked, this, &TRecallForm::PickPatient);
    connect(SpeedButtonEmployee, &QPushButton::clicked, this, &TRecallForm::PickEmployee);
    connect(SpeedButtonProcedure, &QPushButton::clicked, this, &TRecallForm::PickProcedure);
    connect(BitBtnSpell, &QPushButton::clicked, this, &TRecallForm::SpellClick);
    connect(BitBtnCopy, &QPushButton::clicked, DBMemoNotes, &QPlainTextEdit::copy);
    // Cutting and pasting change the notes, so the row must be in edit first. Copying needs no
    // edit and is connected directly.
    connect(BitBtnCut, &QPushButton::clicked, this, [this] {
        if (EditOrInsert())
            DBMemoNotes->cut();
    });
    connect(BitBtnPaste, &QPushButton::clicked, this, [this] {
        if (EditOrInsert())
            DBMemoNotes->paste();
    });
    // The step is a code, not a distance: -2 and 2 mean the ends of the table, -1 and 1 the
    // neighbouring rows.
    connect(NavFirst, &QToolButton::clicked, this, [this] { Navigate(-2); });
    connect(NavPrior, &QToolButton::clicked, this, [this] { Navigate(-1); });
    connect(NavNext, &QToolButton::clicked, this, [this] { Navigate(1); });
    connect(NavLast, &QToolButton::clicked, this, [this] { Navigate(2); });
    connect(SpeedButtonDate, &QToolButton::clicked, this, [this] {
        if (!EditOrInsert())
            return;
        QString text = DateEditText(MaskEditDate);
        // PickDate cannot start from a text that does not convert to a date, so the calendar is
        // then opened again with a blank one.
        try {
            PickDate(text);
        } catch (const EConvertError &) {
            text = BlankDate;
            PickDate(text);
        }
        MaskEditDate->setText(text);
        // Has to follow setText, which clears the modified mark of a line edit; DateChanged sets
        // it again, and without it the chosen date would not be stored.
        DateChanged();
    });
    connect(SpinButtonDateUp, &QToolButton::clicked, this, [this] {
        if (EditOrInsert()) {
            DateEditNextDay(MaskEditDate);
            DateChanged();
        }
    });
    connect(SpinButtonDateDown, &QToolButton::clicked, this, [this] {
        if (EditOrInsert()) {
            DateEditPrevDay(MaskEditDate);
            DateChanged();
        }
    });
    // textEdited comes only from the user's typing, not from setText, so filling the edit from a
    // row does not start an edit.
    connect(MaskEditDate, &QLineEdit::textEdited, this, &TRecallForm::DateChanged);
    connect(ComboBoxType, &QComboBox::activated, this, &TRecallForm::TypeChosen);
    // The lookup searches the shared patient table while the user types. The focus test keeps it
    // from opening the panel for an edit the user is not in.
    connect(DBEditPatient, &QLineEdit::textEdited, this, [this] {
        if (FileForm && DBEditPatient->hasFocus())
            AutoFillLookup(DBEditPatient, FileForm->Patient, QString(), afRight, AutoFill);
    });
    connect(DBEditEmployee, &QLineEdit::textEdited, this, [this] {
        if (FileForm && DBEditEmployee->hasFocus())
            AutoFillLookup(DBEditEmployee, FileForm->Employee, QString(), afRight, AutoFill);
    });
    connect(DBEditProcedure, &QLineEdit::textEdited, this, [this] {
        if (FileForm && DBEditProcedure->hasFocus())
            AutoFillLookup(DBEditProcedure, FileForm->Code, QString(), afRight, AutoFill);
    });
    // These controls would handle keys and loss of focus by themselves; the filter lets
    // eventFilter see those events first.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             DBEditPatient, DBEditEmployee, DBEditProcedure, DBEditDesc, DBMemoNotes,
             MaskEditDate, ComboBoxType})
        widget->installEventFilter(this);
}

// Clears the global only if it points to this window, so that destroying another instance does not
// lose the registered one.
TRecallForm::~TRecallForm()
{
    if (RecallForm == this)
        RecallForm = nullptr;
}

void TRecallForm::ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

// May be called again while the window is open: the table is then not reopened, only moved to its
// first row. If opening or moving fails, the error is shown and the window is not brought up.
void TRecallForm::FormSetup()
{
    TFileForm &data = PracticeData();
    // The data sources are off while the table opens and moves, so the controls do not follow the
    // steps in between. Both ways out of the block below must switch them on again and reset
    // m_loading.
    SetDataSourcesEnabled(this, false);
    m_loading = true;
    try {
        if (!TableRecall->Active()) {
            // A table of its own lets this window move and edit without disturbing the position of
            // the shared Recall table. It takes over the index the shared one has at this moment,
            // and so its order of rows.
            CloneTableSettings(*TableRecall, *data.Recall);
            TableRecall->SetIndexName(data.Recall->IndexName());
            TableRecall->Open();
        }
        TableRecall->First();
    } catch (const EDatabaseError &error) {
        m_loading = false;
        SetDataSourcesEnabled(this, true);
        ShowError(error.Message());
        return;
    }
    m_loading = false;
    SetDataSourcesEnabled(this, true);
    // A global flag that holds while the window is open; closeEvent sets it back.
    AutoFillNoAlert = true;
    TableRecallAfterScroll();
    FitFormToScreen(this);
    ShowMDIChild(this);
    DBEditPatient->setFocus();
}

// Fills the controls that the binder does not serve: date, type and patient name. It runs on
// RecordChanged and is also called directly after moves, inserts and deletes. Without a row the
// date is blank.
void TRecallForm::TableRecallAfterScroll()
{
    if (!TableRecall->Active())
        return;
    m_loading = true;
    const bool hasRow = TableRecall->HasRecord();
    const TField date = TableRecall->FieldByName(QStringLiteral("DATE"));
    // While the row is in edit the date edit holds what the user typed.
    if (TableRecall->State() == TDataSetState::Browse || !MaskEditDate->isModified())
        MaskEditDate->setText(hasRow && !date.IsNull() ? DateToShortText(date.AsDate())
                                                       : BlankDate);
    MaskEditDate->setModified(false);
    const QString type =
        hasRow ? TableRecall->FieldByName(QStringLiteral("RCL_TYPE")).AsString().trimmed()
               : QString();
    // A code that is not in the list gives -1, which leaves the box with no entry chosen.
    ComboBoxType->setCurrentIndex(int(RecallTypeCodes().indexOf(type)));
    m_loading = false;
    ShowPatientName();
}

// Looks the name up from the PATIENT field, not from the edit, so typed text has to be written to
// the field first. A failed lookup just empties the label, since a message on each refresh would
// get in the way.
void TRecallForm::ShowPatientName()
{
    const QString code = TableRecall->Active() && TableRecall->HasRecord()
                             ? TableRecall->FieldByName(QStringLiteral("PATIENT")).AsString()
                             : QString();
    try {
        LabelPatientName->setText(PatientAlertName(code));
    } catch (const EDatabaseError &) {
        LabelPatientName->clear();
    }
}

// True means that the row is in edit or insert and may be changed. A closed table gives false
// without a message; a failed start of the edit is reported and gives false.
bool TRecallForm::EditOrInsert()
{
    if (!TableRecall->Active())
        return false;
    if (TableRecall->State() != TDataSetState::Browse)
        return true;
    try {
        // With no rows there is nothing to edit, so typing into an empty table starts its first
        // reminder.
        if (TableRecall->IsEmpty())
            TableRecall->Insert();
        else
            TableRecall->Edit();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
    return true;
}

// Runs for each inserted row, whether it comes from the New button or from typing into an empty
// table, before the user's values are stored in it.
void TRecallForm::TableRecallNewRecord(TTable &table)
{
    table.FieldByName(QStringLiteral("RCL_TYPE")).SetAsString(QString());
    AssignSyncKey(table, *PracticeData().Recall);
}

// Despite its name it stores only the date; TypeChosen has already written the type when it was
// picked. A date nobody touched is not written again.
void TRecallForm::WriteDateAndType()
{
    if (MaskEditDate->isModified()) {
        const QString text = DateEditText(MaskEditDate);
        // A text that is no date saves no date, which the save rule then refuses.
        if (IsValidDateText(text))
            SetDateField(*TableRecall, QStringLiteral("DATE"), text);
        else
            TableRecall->FieldByName(QStringLiteral("DATE")).Clear();
        MaskEditDate->setModified(false);
    }
}

// Marks the date as changed by the user, which WriteDateAndType looks for, and puts the row into
// edit. Code that sets the text itself calls this afterwards.
void TRecallForm::DateChanged()
{
    if (m_loading)
        return;
    MaskEditDate->setModified(true);
    EditOrInsert();
}

// Stores the code at the position of the chosen label, so the third label, index 2, writes the
// third code. An index outside the list writes an empty type.
void TRecallForm::TypeChosen(int index)
{
    if (m_loading || !EditOrInsert())
        return;
    const QStringList &codes = RecallTypeCodes();
    TableRecall->FieldByName(QStringLiteral("RCL_TYPE"))
        .SetAsString(index >= 0 && index < codes.size() ? codes[index] : QString());
}

// The save rule is applied here, so it holds for each post of this table. The message comes first,
// then the focus moves to the field at fault, with the description for a field not named in the
// switch.
void TRecallForm::TableRecallBeforePost(TTable &table)
{
    const TRecallCheck check = CheckRecallSave(table);
    if (check.Ok())
        return;
    ShowError(check.Message);
    switch (check.Field) {
    case TRecallField::Patient:
        DBEditPatient->setFocus();
        break;
    case TRecallField::Date:
        MaskEditDate->setFocus();
        break;
    case TRecallField::Procedure:
        DBEditProcedure->setFocus();
        break;
    default:
        DBEditDesc->setFocus();
        break;
    }
    // Stops the post without a second message, as the user has just seen the reason. PostRecall
    // turns it into false.
    throw EAbort();
}

// Saves the row if it is being edited and tells the caller whether it may go on. True therefore
// also means that there was nothing to save, as with a closed table. After false the caller must
// stay on the row.
bool TRecallForm::PostRecall()
{
    if (!TableRecall->Active() || TableRecall->State() == TDataSetState::Browse)
        return true;
    // The edits may hold text not yet in the fields. It must get there before Post, because the
    // check in TableRecallBeforePost reads the fields.
    if (!DSRecall->WriteAll())
        return false;
    try {
        WriteDateAndType();
        TableRecall->Post();
    } catch (const EAbort &) {
        return false;
    } catch (const EConvertError &error) {
        ShowError(error.Message());
        return false;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
    return true;
}

// Posts the current row first; if that is refused, no new row is started and the user stays with
// the old one.
void TRecallForm::BitBtnNewClick()
{
    if (!TableRecall->Active() || !PostRecall())
        return;
    try {
        TableRecall->Insert();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    TableRecallAfterScroll();
    DBEditPatient->setFocus();
}

void TRecallForm::BitBtnDeleteClick()
{
    if (!TableRecall->Active() || !TableRecall->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation, mbYes | mbNo)
        == mrYes) {
        try {
            // A row still being inserted is not in the table yet, so it is dropped by cancelling.
            // A stored row is deleted, even while it is being edited.
            if (TableRecall->State() == TDataSetState::Insert)
                TableRecall->Cancel();
            else
                TableRecall->Delete();
            // The shared table still holds its own view of the rows and must read them again to
            // notice the deletion. It is left alone while someone edits through it.
            if (FileForm && FileForm->Recall->State() == TDataSetState::Browse)
                FileForm->Recall->Refresh();
        } catch (const EDatabaseError &error) {
            ShowError(error.Message());
        }
        TableRecallAfterScroll();
    }
    DBEditPatient->setFocus();
}

// The list reports its choice through the shared Recall table: it leaves that table on the picked
// row, whose record number then positions this window's own table.
void TRecallForm::BitBtnSearchClick()
{
    if (!PostRecall())
        return;
    TRecallList *list = nullptr;
    CreateLocalisedForm(list);
    const int result = list->ShowModal();
    // The result was taken before, so the list is no longer needed once the choice is to be read
    // from the shared table.
    DiscardWindow(list);
    try {
        TTable &shared = *PracticeData().Recall;
        if (result == TRecallList::ResultPicked && shared.HasRecord())
            GotoRecordNumber(*TableRecall, shared.RecNo());
        // Done whether or not a row was picked, so the shared table ends in date order. It follows
        // the reading of the record number, which needs the picked row.
        shared.SetIndexName(QStringLiteral("DATE"));
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    TableRecallAfterScroll();
}

// close() runs closeEvent, which posts again; by then the row is back in browse and that second
// post does nothing.
void TRecallForm::BitBtnOKClick()
{
    if (PostRecall())
        close();
}

// The edit is cancelled before closing, because closeEvent saves a row that is still in edit.
// Clearing the mark also drops a date that was typed.
void TRecallForm::BitBtnCancelClick()
{
    if (TableRecall->Active() && TableRecall->State() != TDataSetState::Browse)
        TableRecall->Cancel();
    MaskEditDate->setModified(false);
    close();
}

// Closing by the window frame saves as OK does. When the row is refused the event is ignored, and
// the window stays open with the edit intact.
void TRecallForm::closeEvent(QCloseEvent *event)
{
    if (!PostRecall()) {
        event->ignore();
        return;
    }
    // Taken while the table is open and used after it is closed, to refresh the other views of the
    // same table.
    const QString tableName = TableRecall->TableName();
    TableRecall->Close();
    AutoFillNoAlert = false;
    AutoFill.PanelAutoFill->hide();
    HideMDIChild(this, event);
    if (!tableName.isEmpty())
        RefreshTableViews(tableName);
    // HideMDIChild has already dealt with the event for a child window, so the ordinary handling
    // is left to a window that stands alone.
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
}

// Moves by the step codes of the buttons, any value but -2, -1 and 1 meaning the last row. The
// current row is posted first, and a refused post cancels the move.
void TRecallForm::Navigate(int step)
{
    if (!TableRecall->Active() || !PostRecall())
        return;
    try {
        switch (step) {
        case -2:
            TableRecall->First();
            break;
        case -1:
            TableRecall->Prior();
            break;
        case 1:
            TableRecall->Next();
            break;
        default:
            TableRecall->Last();
            break;
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    TableRecallAfterScroll();
}

// Page Up and Page Down step one row back or on; with Ctrl they go to the first or last row, so
// Ctrl+Page Up becomes step -2.
void TRecallForm::keyPressEvent(QKeyEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_PageUp) {
        Navigate(control ? -2 : -1);
        return;
    }
    if (event->key() == Qt::Key_PageDown) {
        Navigate(control ? 2 : 1);
        return;
    }
    TMdiChildForm::keyPressEvent(event);
}

// Sees the events of the input controls before they do; returning true keeps a key from the
// control. Special keys are handled first, then ordinary typing starts the edit. The type box is
// left out of that, as TypeChosen starts its edit once an entry is picked.
bool TRecallForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        // F5 opens the list or calendar that belongs to the control. It is used up even in
        // controls without one, such as the description.
        if (key->key() == Qt::Key_F5) {
            if (watched == DBEditPatient)
                PickPatient();
            else if (watched == DBEditEmployee)
                PickEmployee();
            else if (watched == DBEditProcedure)
                PickProcedure();
            else if (watched == MaskEditDate)
                SpeedButtonDate->click();
            return true;
        }
        if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
            // The notes keep these keys for scrolling their own text. In the other controls they
            // move between rows.
            if (watched != DBMemoNotes) {
                keyPressEvent(key);
                return true;
            }
        }
        if (watched == MaskEditDate) {
            // Keys such as the arrows carry no text, so the first character may be read only after
            // the test.
            QChar character = key->text().isEmpty() ? QChar() : key->text().at(0);
            if (character == u'+' || character == u'-') {
                if (EditOrInsert()) {
                    DateEditKeyPress(MaskEditDate, character);
                    DateChanged();
                }
                return true;
            }
        }
        // Typing into a field starts the edit of the reminder, as data-aware controls do.
        if (IsEditingKey(key) && watched != ComboBoxType && !EditOrInsert())
            return true;
    }
    // Leaving a field completes it: a proposal still visible in the autofill panel is taken over.
    // Patient and procedure have more to do and get methods of their own.
    if (event->type() == QEvent::FocusOut && !m_loading) {
        if (watched == DBEditPatient)
            PatientExit();
        else if (watched == DBEditProcedure)
            ProcedureExit();
        else if (watched == DBEditEmployee && AutoFill.PanelAutoFill->isVisible()
                 && TableRecall->Active()) {
            try {
                AutoFillAcceptField(*TableRecall, QStringLiteral("EMPLOYEE"), AutoFill.PanelAutoFill);
            } catch (const EDatabaseError &error) {
                ShowError(error.Message());
            }
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Takes the proposal from the panel if it is open, then writes the edits to the row and shows the
// matching name.
void TRecallForm::PatientExit()
{
    if (TableRecall->Active() && AutoFill.PanelAutoFill->isVisible()) {
        try {
            AutoFillAcceptField(*TableRecall, QStringLiteral("PATIENT"), AutoFill.PanelAutoFill);
        } catch (const EDatabaseError &error) {
            ShowError(error.Message());
        }
    }
    // Must come before ShowPatientName, which reads the field.
    DSRecall->WriteAll();
    ShowPatientName();
}

// Fills in the description that belongs to the procedure code. An empty or unknown code leaves the
// description as it is.
void TRecallForm::ProcedureExit()
{
    if (!TableRecall->Active())
        return;
    try {
        if (AutoFill.PanelAutoFill->isVisible())
            AutoFillAcceptField(*TableRecall, QStringLiteral("PROCEDURE"), AutoFill.PanelAutoFill);
        DSRecall->WriteAll();
        // Passing through the field without changing the row ends here, so a description the user
        // wrote earlier is not replaced.
        if (TableRecall->State() == TDataSetState::Browse)
            return;
        const QString code =
            TableRecall->FieldByName(QStringLiteral("PROCEDURE")).AsString().trimmed();
        if (code.isEmpty())
            return;
        TTable &codes = *PracticeData().Code;
        // FindKey searches by the current index, so the index on the code must be chosen first.
        codes.SetIndexName(QStringLiteral("CODE"));
        // The found code must also equal the wanted one letter for letter, so a row that merely
        // satisfies the key search does not supply its description.
        if (codes.FindKey({code}) && codes.FieldByName(QStringLiteral("CODE")).AsString() == code)
            TableRecall->FieldByName(QStringLiteral("DESC"))
                .SetAsString(codes.FieldByName(QStringLiteral("DESC")).AsString());
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// The edit starts only after a patient was accepted, so closing the list without a choice leaves
// the row alone. The choice is read from the shared patient table, on whose current row the list
// leaves it.
void TRecallForm::PickPatient()
{
    if (PickFromRegisteredList(70, DBEditPatient) != PickAccepted || !EditOrInsert())
        return;
    try {
        TableRecall->FieldByName(QStringLiteral("PATIENT"))
            .SetAsString(PracticeData().Patient->FieldByName(QStringLiteral("CODE")).AsString());
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    ShowPatientName();
}

// Works like PickPatient with the shared employee table, but has no name to show afterwards.
void TRecallForm::PickEmployee()
{
    if (PickFromRegisteredList(5, DBEditEmployee) != PickAccepted || !EditOrInsert())
        return;
    try {
        TableRecall->FieldByName(QStringLiteral("EMPLOYEE"))
            .SetAsString(PracticeData().Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString());
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// Copies both code and description from the chosen row, replacing a description that was already
// there.
void TRecallForm::PickProcedure()
{
    if (PickFromRegisteredList(14, DBEditProcedure) != PickAccepted || !EditOrInsert())
        return;
    try {
        TTable &codes = *PracticeData().Code;
        TableRecall->FieldByName(QStringLiteral("PROCEDURE"))
            .SetAsString(codes.FieldByName(QStringLiteral("CODE")).AsString());
        TableRecall->FieldByName(QStringLiteral("DESC"))
            .SetAsString(codes.FieldByName(QStringLiteral("DESC")).AsString());
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// The spelling check may change the notes, so the row is put into edit before it starts; if that
// fails there is no check.
void TRecallForm::SpellClick()
{
    if (!EditOrInsert())
        return;
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(DBMemoNotes);
    // Brings the corrected text from the memo into the NOTES field.
    DSRecall->WriteAll();
}

// Opens the window on a new reminder for the given patient and provider. The row is only prepared
// here; the user completes it and saves it.
void OpenNewRecall(TTable &patient, const QString &employee)
{
    EnsureRegisteredForm(72);
    if (!RecallForm)
        return;
    RecallForm->FormSetup();
    RecallForm->BitBtnNewClick();
    TTable &recall = *RecallForm->TableRecall;
    // BitBtnNewClick may have stopped at a refused post or an error, and the window would then
    // stand on some other reminder that must not be overwritten.
    if (recall.State() != TDataSetState::Insert)
        return;
    // CLIENT has no control in this window, so it has to be set here; the value is passed on
    // unconverted.
    recall.FieldByName(QStringLiteral("CLIENT"))
        .SetValue(patient.FieldByName(QStringLiteral("CLIENT")).Value());
    recall.FieldByName(QStringLiteral("PATIENT"))
        .SetAsString(patient.FieldByName(QStringLiteral("CODE")).AsString().trimmed());
    recall.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
    // The click above refreshed the window while the row was still empty, so it is refreshed again
    // to show the patient's name.
    RecallForm->TableRecallAfterScroll();
    RecallForm->MaskEditDate->setFocus();
}

// Opens the window on an existing reminder by its record number. The move has to follow FormSetup,
// which opens the table and places it on the first row.
void OpenRecallRecord(qint64 recordNumber)
{
    EnsureRegisteredForm(72);
    if (!RecallForm)
        return;
    RecallForm->FormSetup();
    GotoRecordNumber(*RecallForm->TableRecall, recordNumber);
    RecallForm->TableRecallAfterScroll();
}
