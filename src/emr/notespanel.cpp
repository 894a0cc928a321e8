/*
 * Lists one patient's dated notes with the chosen note's text below, and adds, changes and deletes
 * notes through the note dialog. The constructor hooks this panel's handlers onto the shared notes
 * history table, so calculated columns, filtering, new-record defaults and sync marks come from
 * here even when another panel uses that table. SpeedButtonNotesClick opens the patient's whole
 * range, and each change of a search edit then sets a new range and filter. The grids hold copies
 * of the rows beside a list of record numbers, so LoadNotesGrids has to follow a change to the
 * table.
 */
#include "emr/notespanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/exampanel.h"
#include "emr/pastvisitspanel.h"
#include "emr/emrformprivate.h"
#include "framework/autofill.h"

#include "data/accessrights.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "emr/emrclock.h"
#include "emr/notetext.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/notedialoghook.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace EMRFormDetail;
using namespace NotesPanels;

namespace {

// Stands for an open end date. Ranges here start at the late date and finish at the early one, so
// this value lies ahead of a patient's newest note.
const QDate LastDate(9999, 12, 31);

// A note this many days old or more is shown, never changed.
constexpr qint64 NoteEditDays = 3;

// The note was written on a day at least NoteEditDays before now. Whole calendar days, so
// a clock change between does not move the limit.
bool NoteIsAged(const QDate &date)
{
    // A note dated the 10th can still be changed on the 12th, two days later, and is aged from the
    // 13th. A note without a valid date, or with one in the future, does not count as aged.
    return date.isValid() && date.daysTo(EMRNow().date()) >= NoteEditDays;
}

void Refuse(const char *message)
{
    TranslatedMessageDlg(QLatin1String(message), mtError, mbOK);
}

// The date a search edit stands for: none for a blank date, the last one applied while a
// date is still being typed.
QDate SearchDate(QLineEdit *edit, const QDate &lastApplied)
{
    const QString text = DateEditText(edit);
    // A masked date edit can hold the mask's blank form as well as no text at all; both give an
    // invalid date, which callers read as no limit.
    if (text == BlankDate || text.trimmed().isEmpty())
        return {};
    // Keeps the list steady while a date is half typed, instead of dropping the limit at the first
    // key and setting it again at the last.
    if (!IsValidDateText(text))
        return lastApplied;
    return ShortTextToDate(text);
}

} // namespace

namespace NotesPanels {

QVBoxLayout *ListPanel(QWidget *panel, const char *title, const char *listCaption,
                       QTableWidget *grid, const char *memoCaption, QPlainTextEdit *memo)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QLatin1String(title), panel));
    layout->addWidget(new QLabel(QLatin1String(listCaption), panel));
    layout->addWidget(grid, 3);
    layout->addWidget(new QLabel(QLatin1String(memoCaption), panel));
    memo->setReadOnly(true);
    layout->addWidget(memo, 2);
    // Handed back so the caller can add rows below the memo, as TNotesPanel does with its search
    // edits and buttons.
    return layout;
}

void FollowGrid(QWidget *panel, QTableWidget *grid, TTable *table, QList<qint64> *recnos,
                const std::function<void()> &shown)
{
    // The record numbers are held by pointer, so a list loaded later is seen here without
    // connecting again. The list and the table must live as long as the connection, which ends
    // with the panel or the grid.
    QObject::connect(grid, &QTableWidget::currentCellChanged, panel,
                     [table, recnos, shown](int r) {
                         // Qt reports row -1 when the grid loses its current cell, and a row
                         // beyond the list has no record to go to.
                         if (r < 0 || r >= recnos->size())
                             return;
                         // Grid row and list position go together: row 2 stands for the third
                         // record number. Sorting the grid alone would break this.
                         table->GotoRecord(recnos->at(r));
                         if (shown)
                             shown();
                     });
}

QStringList NoteRow(TTable &t)
{
    // The order must match the column titles given to the grid: Date, Time, Provider, Note. The
    // last three are calculated fields, so they are filled by TableNotesHistoryCalcFields.
    return {DateCell(t, "DATE"), Text(t, "TIME_STR"), Text(t, "PROVIDER_NAME"), Text(t, "TEXT")};
}

QString ProviderNameOf(TTable *employee, const QString &code)
{
    return employee ? NoteProviderName(*employee, code.trimmed()) : code.trimmed();
}

void EditCurrentNote(TEMRVisitContext &form, bool withCategory, bool mayWrite)
{
    TTable &notes = *form.NotesHistoryTable();
    if (!notes.Active() || !notes.HasRecord())
        return;
    TNoteDialogRequest request;
    request.NoteText = Text(notes, "NOTES");
    request.PatientCode = Text(*form.PatientTable(), "CODE");
    request.ProviderCode = Text(notes, "PROVIDER");
    // Only the day goes to the dialog; the time of the note is kept in the separate TIME field and
    // is not changed by an edit.
    request.NoteDate = Field(notes, "DATE").AsDate().startOfDay();
    if (withCategory)
        request.Category = Text(notes, "CATEGORY");
    request.ReadOnly = !mayWrite || NoteIsAged(Field(notes, "DATE").AsDate()) || notes.ReadOnly();
    // The notes cursor is shared with the grids and may move while the dialog is open, so the
    // record is remembered and found again before anything is stored.
    const qint64 recno = notes.RecNo();
    const TNoteDialogAnswer answer = ShowNoteDialog(&form.Window(), request);
    // Read-only is checked again after the dialog, so even an answer of 13 stores nothing for a
    // note that was only shown.
    if (answer.ResultCode != 13 || request.ReadOnly)
        return;
    try {
        if (notes.RecNo() != recno)
            notes.GotoRecord(recno);
        if (answer.NoteText.trimmed().isEmpty()) {
            notes.Delete();
        } else {
            notes.Edit();
            Field(notes, "NOTES").SetAsString(answer.NoteText);
            if (withCategory)
                Field(notes, "CATEGORY").SetAsString(answer.Category);
            // Posting runs TableNotesHistoryBeforePost, which sets the sync mark of the changed
            // note. Without withCategory the stored category stays as it was.
            notes.Post();
        }
    } catch (const EDatabaseError &error) {
        // A failed Post can leave the record in edit state. It is cancelled here because other
        // methods post whatever edit they find open, and would try the same values again.
        if (Editing(notes))
            notes.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void ReturnFromPanel(TEMRVisitContext &form)
{
    if (form.InPatientMode())
        form.SpeedButtonHistoryClick();
    else
        form.SpeedButtonCurrentClick();
}

} // namespace NotesPanels

TNotesPanel::TNotesPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelNotes")
{
    // These columns are not stored; TableNotesHistoryCalcFields works them out for each record so
    // the lists can read them like ordinary fields.
    for (const auto &[name, length] :
         {std::pair{"TIME_STR", 8}, std::pair{"TEXT", 200}, std::pair{"PROVIDER_NAME", 40}})
        Form.NotesHistoryTable()->AddCalcField({QLatin1String(name), TFieldKind::Char, length, 0});
    // The four handlers capture this panel, so the table may call them only while the panel lives.
    Form.NotesHistoryTable()->OnCalcFields = [this](TTable &t) { TableNotesHistoryCalcFields(t); };
    Form.NotesHistoryTable()->OnFilterRecord = [this](TTable &t) {
        return TableNotesHistoryFilterRecord(t);
    };
    Form.NotesHistoryTable()->OnNewRecord = [this](TTable &t) { TableNotesHistoryNewRecord(t); };
    Form.NotesHistoryTable()->BeforePost = [this](TTable &t) { TableNotesHistoryBeforePost(t); };

    const QStringList noteTitles{QStringLiteral("Date"), QStringLiteral("Time"),
                                 QStringLiteral("Provider"), QStringLiteral("Note")};

    QWidget *panel = this;
    DBGridNotes = RowGrid(panel, "DBGridNotes", noteTitles);
    DBMemoRecord = Named<QPlainTextEdit>(panel, "DBMemoRecord");
    QVBoxLayout *layout = ListPanel(panel, "Patient Notes", "Note List", DBGridNotes,
                                    "Note Detail", DBMemoRecord);

    auto *search = new QGridLayout;
    search->addWidget(new QLabel(QStringLiteral("Search Notes By:"), panel), 0, 0, 1, 8);
    const auto dateEdit = [panel](const char *name) {
        auto *edit = Named<TMaskEdit>(panel, name);
        edit->SetEditMask(DateEditMask);
        AttachDateEditKeys(edit);
        return edit;
    };
    MaskEditHistoryDate1 = dateEdit("MaskEditHistoryDate1");
    MaskEditHistoryDate2 = dateEdit("MaskEditHistoryDate2");
    const auto codeEdit = [panel](const char *name) {
        auto *edit = Named<QLineEdit>(panel, name);
        edit->setMaxLength(10);
        KeepUpperCase(edit);
        return edit;
    };
    MaskEditHistoryProvider = codeEdit("MaskEditHistoryProvider");
    MaskEditHistoryCategory = codeEdit("MaskEditHistoryCategory");
    // Each date takes three columns, its edit and the two day buttons: the start date has 0 to 2
    // and the end date 3 to 5. The provider then gets 6 and 7, the category 8 and 9.
    int column = 0;
    for (const auto &[caption, edit, suffix] :
         {std::tuple{"Start Date", MaskEditHistoryDate1, "1"},
          std::tuple{"End Date", MaskEditHistoryDate2, "2"}}) {
        // A plain variable for the lambdas below, since a structured binding cannot be captured
        // before C++20.
        QLineEdit *dateBox = edit;
        search->addWidget(new QLabel(QLatin1String(caption), panel), 1, column);
        search->addWidget(dateBox, 2, column);
        const QString hint = QStringLiteral("Select next/previous date [+/-]");
        auto *up = NamedToolButton(
            panel, qPrintable(QStringLiteral("SpinButtonHistoryDate%1Up").arg(suffix)),
            QStringLiteral("+"), hint);
        auto *down = NamedToolButton(
            panel, qPrintable(QStringLiteral("SpinButtonHistoryDate%1Down").arg(suffix)),
            QStringLiteral("-"), hint);
        search->addWidget(up, 2, column + 1);
        search->addWidget(down, 2, column + 2);
        connect(up, &QToolButton::clicked, this, [dateBox] { DateEditNextDay(dateBox); });
        connect(down, &QToolButton::clicked, this, [dateBox] { DateEditPrevDay(dateBox); });
        column += 3;
    }
    auto *providerList = NamedToolButton(panel, "SpeedButtonHistoryProvider",
                                         QStringLiteral("..."),
                                         QStringLiteral("List all providers [F5]"));
    auto *categoryList = NamedToolButton(panel, "SpeedButtonHistoryCategory",
                                         QStringLiteral("..."),
                                         QStringLiteral("List all categories [F5]"));
    search->addWidget(new QLabel(QStringLiteral("Provider"), panel), 1, column);
    search->addWidget(MaskEditHistoryProvider, 2, column);
    search->addWidget(providerList, 2, column + 1);
    search->addWidget(new QLabel(QStringLiteral("Category"), panel), 1, column + 2);
    search->addWidget(MaskEditHistoryCategory, 2, column + 2);
    search->addWidget(categoryList, 2, column + 3);
    layout->addLayout(search);

    layout->addLayout(PanelButtonRow(
        panel, {{&ButtonNewNote, "ButtonNewNote", "&New Note...",
                 [this] { ButtonNewNoteClick(); }},
                {&ButtonEditNote, "ButtonEditNote", "E&dit Note...",
                 [this] { ButtonEditNoteClick(); }},
                {&ButtonWordList, "ButtonWordList", "Word Li&st...",
                 [this] { ButtonWordListClick(); }},
                {&ButtonNotesOK, "ButtonNotesOK", "&OK", [this] { ButtonNotesOKClick(); }},
                {&ButtonNotesCancel, "ButtonNotesCancel", "&Cancel",
                 [this] { ButtonNotesCancelClick(); }}}));

    // textChanged also fires when code sets the text, so the day buttons and the pick lists start
    // the search without calling it themselves.
    for (QLineEdit *edit : {MaskEditHistoryDate1, MaskEditHistoryDate2,
                            MaskEditHistoryProvider, MaskEditHistoryCategory})
        connect(edit, &QLineEdit::textChanged, this, [this] { MaskEditHistoryDate1Change(); });
    // textEdited fires only for the user's own typing, so a code set from the pick list does not
    // start a look-up again.
    connect(MaskEditHistoryProvider, &QLineEdit::textEdited, this, [this] {
        if (MaskEditHistoryProvider->hasFocus())
            AutoFillLookup(MaskEditHistoryProvider, PracticeData().Employee, QString(),
                           afRight, Form.CodeAutoFill());
    });
    // The group "22" has to agree with the one in SpeedButtonHistoryCategoryClick, so typing and
    // the list button offer the same codes.
    connect(MaskEditHistoryCategory, &QLineEdit::textEdited, this, [this] {
        if (MaskEditHistoryCategory->hasFocus())
            AutoFillLookup(MaskEditHistoryCategory, PracticeData().Lookup,
                           QStringLiteral("22"), afAboveRightAligned, Form.CodeAutoFill());
    });
    for (QLineEdit *edit : {MaskEditHistoryProvider, MaskEditHistoryCategory})
        connect(edit, &QLineEdit::editingFinished, this,
                [this, edit] { AutoFillAccept(edit, Form.CodeAutoFill().PanelAutoFill); });
    for (const auto &[edit, list] :
         {std::pair{MaskEditHistoryProvider, providerList},
          std::pair{MaskEditHistoryCategory, categoryList}}) {
        auto *key = new QShortcut(QKeySequence(Qt::Key_F5), edit);
        // F5 acts only while this very edit has the focus. With a wider context the two F5
        // shortcuts would be ambiguous and neither would be activated.
        key->setContext(Qt::WidgetShortcut);
        QToolButton *button = list;
        connect(key, &QShortcut::activated, button, &QToolButton::click);
    }
    connect(providerList, &QToolButton::clicked, this,
            [this] { SpeedButtonHistoryProviderClick(); });
    connect(categoryList, &QToolButton::clicked, this,
            [this] { SpeedButtonHistoryCategoryClick(); });
    FollowGrid(this, DBGridNotes, Form.NotesHistoryTable(), &m_notesGridRecnos,
               [this] { DBMemoRecord->setPlainText(Text(*Form.NotesHistoryTable(), "NOTES")); });
    connect(DBGridNotes, &QTableWidget::cellDoubleClicked, this,
            [this] { ButtonEditNoteClick(); });
}

bool TNotesPanel::Save()
{
    // Only an edit still open needs storing, as the dialog's notes are posted at once. An error
    // thrown by Post goes on to the caller.
    if (Editing(*Form.NotesHistoryTable()))
        Form.NotesHistoryTable()->Post();
    return true;
}

void TNotesPanel::SpeedButtonNotesClick()
{
    Form.SetNavButtonDown(11, true);
    if (!Form.IsPatientSelected())
        return;
    if (!CheckClearance(76))
        return;
    TTable &notes = *Form.NotesHistoryTable();
    // An open edit is stored before the range changes, since that moves the cursor off its record.
    if (Editing(notes))
        notes.Post();
    notes.SetFiltered(false);
    notes.SetFilter(QString());
    // The index comes before the range, because the range values are matched to its fields in
    // order: patient, then date.
    notes.SetIndexName(QStringLiteral("KEY1"));
    const QString patient = Form.PatientCode().trimmed();
    // The end names the patient alone, so the range covers all of that patient's notes down to the
    // oldest.
    notes.SetRange({patient, LastDate}, {patient});
    for (QLineEdit *edit : {MaskEditHistoryDate1, MaskEditHistoryDate2, MaskEditHistoryProvider}) {
        // The search runs once below, not for each edit cleared.
        const QSignalBlocker blocker(edit);
        edit->clear();
    }
    // Reset along with the edits, so a half-typed date cannot bring back a limit from an earlier
    // opening of the panel.
    m_notesFrom = QDate();
    m_notesTo = QDate();
    // The category keeps its text and goes on choosing the notes shown, so the list always
    // matches the edits, as on the past-visit panel.
    MaskEditHistoryDate1Change();
    notes.First();
    if (!Form.ShowPanel(this))
        return;
    LoadNotesGrids();
    DBGridNotes->setFocus();
}

void TNotesPanel::MaskEditHistoryDate1Change()
{
    if (!Form.NotesHistoryTable()->Active() || !Form.PatientTable()->HasRecord())
        return;
    // Each edit falls back on its own last applied date, so typing in one does not disturb the
    // other.
    const QDate from = SearchDate(MaskEditHistoryDate1, m_notesFrom);
    const QDate to = SearchDate(MaskEditHistoryDate2, m_notesTo);
    m_notesFrom = from;
    m_notesTo = to;
    TTable &notes = *Form.NotesHistoryTable();
    if (Editing(notes))
        notes.Post();
    const QString patient = Text(*Form.PatientTable(), "CODE").trimmed();
    // For 1 to 31 March the range runs from patient and 31 March to patient and 1 March. Without a
    // start date the end stays at the patient alone and reaches the oldest note.
    QVariantList end{patient};
    if (from.isValid())
        end.append(from);
    notes.SetRange({patient, to.isValid() ? to : LastDate}, end);
    // The search texts are compared in the record filter, never written into filter text.
    notes.SetFiltered(!MaskEditHistoryProvider->text().trimmed().isEmpty()
                      || !MaskEditHistoryCategory->text().trimmed().isEmpty());
    // Going from provider "A" to "AB" leaves the filter switched on, so nothing tells the table
    // that the text it is compared with has changed. Refresh makes it read the records again.
    notes.Refresh();
    notes.First();
    LoadNotesGrids();
}

bool TNotesPanel::TableNotesHistoryFilterRecord(TTable &table)
{
    // Whole codes are compared, so a partly typed code hides notes until it is complete. A
    // provider decides alone; the category is looked at only while the provider edit is blank.
    const QString provider = MaskEditHistoryProvider->text().trimmed().toUpper();
    if (!provider.isEmpty())
        return Text(table, "PROVIDER").trimmed() == provider;
    const QString category = MaskEditHistoryCategory->text().trimmed().toUpper();
    if (!category.isEmpty())
        return Text(table, "CATEGORY").trimmed() == category;
    return true;
}

void TNotesPanel::TableNotesHistoryCalcFields(TTable &table)
{
    // TIME is a whole number made of hour and minute, as TableNotesHistoryNewRecord writes it.
    Field(table, "TIME_STR").SetAsString(NoteTimeText(int(Field(table, "TIME").AsInteger())));
    Field(table, "TEXT").SetAsString(NoteListText(Text(table, "NOTES")));
    Field(table, "PROVIDER_NAME")
        .SetAsString(ProviderNameOf(Form.EmployeeLookup(), Text(table, "PROVIDER")));
}

// Runs on every Insert into the notes table, before the inserting code sets its own fields; that
// is why ButtonNewNoteClick fills in only text and category.
void TNotesPanel::TableNotesHistoryNewRecord(TTable &table)
{
    AssignSyncKey(table, *PracticeData().NotesHistory);
    // 1 marks a new note, and TableNotesHistoryBeforePost relies on it to tell new notes from
    // changed ones.
    Field(table, "SYNC_STAT").SetAsInteger(1);
    // The clock is read once, so date and time belong to the same moment even around midnight.
    const QDateTime now = EMRNow();
    Field(table, "DATE").SetAsDate(now.date());
    // 14:05 is stored as 1405 and 9:07 as 907.
    Field(table, "TIME").SetAsInteger(now.time().hour() * 100 + now.time().minute());
    Field(table, "PROVIDER").SetAsString(CurrentEmployee);
    Field(table, "PATIENT").SetAsString(Form.PatientCode().trimmed());
    // A note written while no visit is open gets visit 0.
    Field(table, "VISIT").SetAsInteger(Form.VisitTable()->Active() && Form.VisitTable()->HasRecord()
                                           ? Field(*Form.VisitTable(), "VISIT").AsInteger()
                                           : 0);
}

void TNotesPanel::TableNotesHistoryBeforePost(TTable &table)
{
    // A note the laptops have not taken yet stays new to them.
    if (Field(table, "SYNC_STAT").AsInteger() != 1)
        Field(table, "SYNC_STAT").SetAsInteger(2);
}

void TNotesPanel::ButtonNewNoteClick()
{
    if (!HasClearance(77)) {
        Refuse("No password clearance to add new.");
        return;
    }
    TTable &notes = *Form.NotesHistoryTable();
    TNoteDialogRequest request;
    request.PatientCode = Text(*Form.PatientTable(), "CODE");
    request.ProviderCode = CurrentEmployee;
    request.NoteDate = EMRNow();
    request.ReadOnly = notes.ReadOnly();
    // The dialog runs before any record is inserted, so cancelling it leaves no empty note behind.
    const TNoteDialogAnswer answer = ShowNoteDialog(&Form.Window(), request);
    // A blank text adds nothing here, whereas in EditCurrentNote it deletes the note.
    if (answer.ResultCode != 13 || request.ReadOnly || answer.NoteText.trimmed().isEmpty())
        return;
    try {
        if (Editing(notes))
            notes.Post();
        // Insert fills key, date, time, provider, patient and visit through
        // TableNotesHistoryNewRecord. The stored time is therefore that of the insert, not the
        // moment the dialog opened.
        notes.Insert();
        Field(notes, "NOTES").SetAsString(answer.NoteText);
        Field(notes, "CATEGORY").SetAsString(answer.Category);
        notes.Post();
    } catch (const EDatabaseError &error) {
        if (Editing(notes))
            notes.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    LoadNotesGrids();
}

void TNotesPanel::ButtonEditNoteClick()
{
    // Changing a note takes both rights, 78 and 77, and each has its own message.
    if (!HasClearance(78)) {
        Refuse("No password clearance to modify.");
        return;
    }
    if (!HasClearance(77)) {
        Refuse("No password clearance to edit note.");
        return;
    }
    EditCurrentNote(Form, true);
    // The grid shows copies, so it is read again to pick up a changed or deleted note.
    LoadNotesGrids();
}

void TNotesPanel::ButtonWordListClick()
{
    if (!HasClearance(77)) {
        Refuse("No password clearance to edit note.");
        return;
    }
    TTable &notes = *Form.NotesHistoryTable();
    if (notes.ReadOnly())
        return;
    try {
        // An empty note is stored first, so the word list opened below has a current record to
        // work on, already carrying its default fields.
        if (Editing(notes))
            notes.Post();
        notes.Insert();
        notes.Post();
    } catch (const EDatabaseError &error) {
        if (Editing(notes))
            notes.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    TExamPanel &exam = *Form.Panel<TExamPanel>("PanelExam");
    exam.OpenExamPickList(QStringLiteral("NOTES"), nullptr, QStringLiteral("NOTES"), &notes, -1);
    // If the word list did not come up, no leave hook is set; it would otherwise wait for some
    // later change of panel.
    if (Form.ShownPanel() != &exam)
        return;
    // OK of the word list comes back to the notes, read again.
    Form.SetLeaveHook([this, &exam] {
        // Only leaving through the word list's OK opens the notes again; any other way out goes on
        // to where the user was heading.
        if (exam.m_examOkRunning)
            SpeedButtonNotesClick();
        return true;
    });
    for (QWidget *control : std::initializer_list<QWidget *>{
             exam.LabelExamType, exam.LabelExamCode, exam.ComboBoxExam, exam.SpeedButtonExamType})
        control->show();
}

void TNotesPanel::ButtonNotesOKClick()
{
    if (Editing(*Form.NotesHistoryTable()))
        Form.NotesHistoryTable()->Post();
    ReturnFromPanel(Form);
}

void TNotesPanel::ButtonNotesCancelClick()
{
    // Drops only an edit still open on the table. Notes already stored through the dialog were
    // posted there and stay.
    if (Editing(*Form.NotesHistoryTable()))
        Form.NotesHistoryTable()->Cancel();
    ReturnFromPanel(Form);
}

void TNotesPanel::SpeedButtonHistoryProviderClick()
{
    MaskEditHistoryProvider->setFocus();
    // Setting the text fires textChanged, which runs the search. An empty answer leaves the edit
    // and the list alone.
    if (const std::optional<QString> code = PickEmployee())
        MaskEditHistoryProvider->setText(code->trimmed());
}

void TNotesPanel::SpeedButtonHistoryCategoryClick()
{
    MaskEditHistoryCategory->setFocus();
    if (const std::optional<QString> code = PickLookupCode(QStringLiteral("22")))
        MaskEditHistoryCategory->setText(code->trimmed());
}

void TNotesPanel::LoadNotesGrids()
{
    // Both lists are read from the one notes table, so the past-visit list shows whatever range
    // and filter are in force at the time. Each grid has its own record numbers, filled in the
    // same pass as its rows.
    LoadTableRows(DBGridNotes, *Form.NotesHistoryTable(), m_notesGridRecnos, NoteRow);
    TPastVisitsPanel &pastVisits = *Form.Panel<TPastVisitsPanel>("PanelPastVisits");
    LoadTableRows(pastVisits.DBGridPVNotes, *Form.NotesHistoryTable(),
                  pastVisits.m_pvNotesGridRecnos, NoteRow);
    TTable &notes = *Form.NotesHistoryTable();
    // The memo is set here too, because a reload need not change the grid's current cell and so
    // may not reach FollowGrid. With no record in the range it is emptied.
    DBMemoRecord->setPlainText(notes.Active() && notes.HasRecord() ? Text(notes, "NOTES")
                                                                   : QString());
}
