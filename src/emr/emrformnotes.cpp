/*
 * Fills and runs three panels for the selected patient: notes, reminders and past visits.
 * BuildNotesPanels attaches the table handlers and widgets once; each SpeedButton method then
 * checks clearance, sets the table's range and filter, shows its panel and loads the grids. A grid
 * row leads to its record through a list of record numbers, and choosing a row moves the table and
 * refreshes the memos. The notes and past-visit panels share one notes table, so each sets its
 * index, range and filter anew on opening. Code that changes a note reloads both note grids
 * afterwards.
 */
#include "emr/emrform.h"
#include "emr/visitsummary.h"
#include "emr/emrformprivate.h"

#include "data/accessrights.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/emrclock.h"
#include "emr/emrforms.h"
#include "emr/notetext.h"
#include "emr/printvisitform.h"
#include "emr/visitrecord.h"
#include "emr/vitalsrules.h"
#include "framework/autofill.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/notedialoghook.h"
#include "patients/recallform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The patient's record beyond the open visit: the dated notes, the reminders and the earlier
// visits with their complaint, diagnoses, vital signs, notes and plan.

using namespace EMRFormDetail;

namespace {

// Serves as the open end of a date range: no date that QDate users can type as four-digit year
// sorts after it.
const QDate LastDate(9999, 12, 31);

// A note this many days old or more is shown, never changed.
constexpr qint64 NoteEditDays = 3;

const QString CRLF = QStringLiteral("\r\n");

// A cursor of the screen's own on a practice table, on the index given.
TTable &OwnCursor(std::unique_ptr<TTable> &cursor, TTable &shared, const char *index)
{
    // The settings and the index are applied once, when the cursor is created and before it is
    // first opened. Later calls return the same cursor and only reopen it if it was closed, so a
    // caller must set any range or position it needs itself.
    if (!cursor) {
        cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, shared);
        cursor->SetIndexName(QLatin1String(index));
    }
    if (!cursor->Active())
        cursor->Open();
    return *cursor;
}

// A list's provider name through the screen's employee look-up; the code itself while the
// screen has none open.
QString ProviderNameOf(TTable *employee, const QString &code)
{
    return employee ? NoteProviderName(*employee, code.trimmed()) : code.trimmed();
}

// The note was written on a day at least NoteEditDays before now. Whole calendar days, so
// a clock change between does not move the limit.
bool NoteIsAged(const QDate &date)
{
    // A note of the 10th can be changed on the 10th, 11th and 12th and is aged from the 13th,
    // where daysTo gives 3. An invalid date never counts as aged, nor does a date in the future,
    // whose difference is negative.
    return date.isValid() && date.daysTo(EMRNow().date()) >= NoteEditDays;
}

void Refuse(const char *message)
{
    TranslatedMessageDlg(QLatin1String(message), mtError, mbOK);
}

QString DateCell(TTable &table, const char *field)
{
    const QDate date = Field(table, field).AsDate();
    return date.isValid() ? DateToShortText(date) : QString();
}

QStringList NoteRow(TTable &t)
{
    return {DateCell(t, "DATE"), Text(t, "TIME_STR"), Text(t, "PROVIDER_NAME"), Text(t, "TEXT")};
}

// The date a search edit stands for: none for a blank date, the last one applied while a
// date is still being typed.
QDate SearchDate(QLineEdit *edit, const QDate &lastApplied)
{
    const QString text = DateEditText(edit);
    if (text == BlankDate || text.trimmed().isEmpty())
        return {};
    if (!IsValidDateText(text))
        return lastApplied;
    return ShortTextToDate(text);
}

// Shows the note under the notes cursor in the note dialog and stores what comes back: a
// text replaces the note (with the dialog's category when withCategory), a blank text
// deletes it. An aged note, a cursor that may not be written, or !mayWrite, is only shown.
void EditCurrentNote(TEMRForm &form, bool withCategory, bool mayWrite = true)
{
    // The table must already stand on the note wanted; with no open table or no record there is
    // nothing to show and the call does nothing.
    TTable &notes = *form.TableNotesHistory;
    if (!notes.Active() || !notes.HasRecord())
        return;
    TNoteDialogRequest request;
    request.NoteText = Text(notes, "NOTES");
    request.PatientCode = Text(*form.TablePatient, "CODE");
    request.ProviderCode = Text(notes, "PROVIDER");
    request.NoteDate = Field(notes, "DATE").AsDate().startOfDay();
    if (withCategory)
        request.Category = Text(notes, "CATEGORY");
    request.ReadOnly = !mayWrite || NoteIsAged(Field(notes, "DATE").AsDate()) || notes.ReadOnly();
    // Kept so that the answer goes to the note that was shown, even if the table has moved to
    // another record while the dialog was open.
    const qint64 recno = notes.RecNo();
    const TNoteDialogAnswer answer = ShowNoteDialog(&form, request);
    // Only result code 13 stores anything. The read-only flag is tested again here, so a note that
    // was merely shown is not written whatever the dialog returns.
    if (answer.ResultCode != 13 || request.ReadOnly)
        return;
    try {
        if (notes.RecNo() != recno)
            notes.GotoRecord(recno);
        // A text of nothing but spaces or line breaks is blank too and deletes the note.
        if (answer.NoteText.trimmed().isEmpty()) {
            notes.Delete();
        } else {
            // Posting this edit runs TableNotesHistoryBeforePost, which marks the note as changed
            // for the laptops.
            notes.Edit();
            Field(notes, "NOTES").SetAsString(answer.NoteText);
            if (withCategory)
                Field(notes, "CATEGORY").SetAsString(answer.Category);
            notes.Post();
        }
    } catch (const EDatabaseError &error) {
        // A failed Post can leave the record in edit state. Without the Cancel, the next method
        // that posts a pending edit would try to store the refused change again.
        if (Editing(notes))
            notes.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// OK and Cancel of the notes and reminder panels: back to the history for a patient
// served without a visit, else to the current visit.
void ReturnFromPanel(TEMRForm &form)
{
    if (form.PatientMode)
        form.SpeedButtonHistoryClick();
    else
        form.SpeedButtonCurrentClick();
}

} // namespace

// ---------------------------------------------------------------------------
// Building

void TEMRForm::BuildNotesPanels()
{
    // These calculated fields have the same names in three places that must agree: here, in the
    // two CalcFields handlers that fill them, and in the row functions that put them in the grids.
    // The numbers are the field lengths, so TEXT takes up to 200 characters of a note.
    for (const auto &[name, length] :
         {std::pair{"TIME_STR", 8}, std::pair{"TEXT", 200}, std::pair{"PROVIDER_NAME", 40}})
        TableNotesHistory->AddCalcField({QLatin1String(name), TFieldKind::Char, length, 0});
    for (const auto &[name, length] :
         {std::pair{"CALC_DATE", 10}, std::pair{"CALC_TIME", 7}, std::pair{"PROVIDER_NAME", 40}})
        TablePastVisit->AddCalcField({QLatin1String(name), TFieldKind::Char, length, 0});
    // The two filter handlers decide about rows only while the table's filtered flag is on, which
    // the methods that open and leave the panels switch.
    TableNotesHistory->OnCalcFields = [this](TTable &t) { TableNotesHistoryCalcFields(t); };
    TableNotesHistory->OnFilterRecord = [this](TTable &t) {
        return TableNotesHistoryFilterRecord(t);
    };
    TableNotesHistory->OnNewRecord = [this](TTable &t) { TableNotesHistoryNewRecord(t); };
    TableNotesHistory->BeforePost = [this](TTable &t) { TableNotesHistoryBeforePost(t); };
    TablePastVisit->OnCalcFields = [this](TTable &t) { TablePastVisitCalcFields(t); };
    TablePastVisit->OnFilterRecord = [this](TTable &t) { return TablePastVisitFilterRecord(t); };

    const QStringList noteTitles{QStringLiteral("Date"), QStringLiteral("Time"),
                                 QStringLiteral("Provider"), QStringLiteral("Note")};
    // The panel's title over a captioned list and, below it, a captioned read-only memo.
    const auto listPanel = [](QWidget *panel, const char *title, const char *listCaption,
                              QTableWidget *grid, const char *memoCaption,
                              QPlainTextEdit *memo) {
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QLatin1String(title), panel));
        layout->addWidget(new QLabel(QLatin1String(listCaption), panel));
        // The stretch factors 3 here and 2 for the memo share the spare height, so the list gets
        // three fifths of it.
        layout->addWidget(grid, 3);
        layout->addWidget(new QLabel(QLatin1String(memoCaption), panel));
        memo->setReadOnly(true);
        layout->addWidget(memo, 2);
        return layout;
    };
    // Choosing a row of the grid moves the table to it; then shown runs.
    const auto follow = [this](QTableWidget *grid, TTable *table, QList<qint64> *recnos,
                               const std::function<void()> &shown) {
        // The handler keeps a pointer to the form's list of record numbers, not a copy, so it sees
        // the list as it stands after each reload. Row r of the grid belongs to entry r of that
        // list. The check on r also covers -1, which Qt sends when no cell is current.
        connect(grid, &QTableWidget::currentCellChanged, this,
                [this, table, recnos, shown](int r) {
                    if (r < 0 || r >= recnos->size())
                        return;
                    table->GotoRecord(recnos->at(r));
                    // The callback may be empty, as it is for the past-visit panel's note list,
                    // and calling an empty std::function would throw.
                    if (shown)
                        shown();
                });
    };

    // Notes.
    {
        QWidget *panel = PanelNotes;
        DBGridNotes = RowGrid(panel, "DBGridNotes", noteTitles);
        DBMemoRecord = Named<QPlainTextEdit>(panel, "DBMemoRecord");
        QVBoxLayout *layout = listPanel(panel, "Patient Notes", "Note List", DBGridNotes,
                                        "Note Detail", DBMemoRecord);

        auto *search = new QGridLayout;
        search->addWidget(new QLabel(QStringLiteral("Search Notes By:"), panel), 0, 0, 1, 8);
        const auto dateEdit = [this, panel](const char *name) {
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
            // TableNotesHistoryFilterRecord compares with the text in upper case, so the edit
            // shows the code in the form that is searched.
            KeepUpperCase(edit);
            return edit;
        };
        MaskEditHistoryProvider = codeEdit("MaskEditHistoryProvider");
        MaskEditHistoryCategory = codeEdit("MaskEditHistoryCategory");
        // Each date takes three columns, one for the edit and two for its buttons. The start date
        // fills columns 0 to 2 and the end date 3 to 5, which leaves column at 6: the provider and
        // its list button go in 6 and 7, the category and its button in 8 and 9.
        int column = 0;
        for (const auto &[caption, edit, suffix] :
             {std::tuple{"Start Date", MaskEditHistoryDate1, "1"},
              std::tuple{"End Date", MaskEditHistoryDate2, "2"}}) {
            // Before C++20 a lambda cannot capture a structured binding, so the click handlers
            // below capture this plain pointer instead.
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

        // textChanged is also sent when the program sets the text, so a code chosen from a pick
        // list starts the search just as typing does.
        for (QLineEdit *edit : {MaskEditHistoryDate1, MaskEditHistoryDate2,
                                MaskEditHistoryProvider, MaskEditHistoryCategory})
            connect(edit, &QLineEdit::textChanged, this, [this] { MaskEditHistoryDate1Change(); });
        // textEdited is sent for typing only. A code set by the pick list button therefore starts
        // the search but not the look-up for completion.
        connect(MaskEditHistoryProvider, &QLineEdit::textEdited, this, [this] {
            if (MaskEditHistoryProvider->hasFocus())
                AutoFillLookup(MaskEditHistoryProvider, PracticeData().Employee, QString(),
                               afRight, AutoFill);
        });
        connect(MaskEditHistoryCategory, &QLineEdit::textEdited, this, [this] {
            if (MaskEditHistoryCategory->hasFocus())
                AutoFillLookup(MaskEditHistoryCategory, PracticeData().Lookup,
                               QStringLiteral("22"), afAboveRightAligned, AutoFill);
        });
        // Qt sends editingFinished on Return and when the edit loses the focus, so a completion is
        // accepted in both cases.
        for (QLineEdit *edit : {MaskEditHistoryProvider, MaskEditHistoryCategory})
            connect(edit, &QLineEdit::editingFinished, this,
                    [this, edit] { AutoFillAccept(edit, AutoFill.PanelAutoFill); });
        for (const auto &[edit, list] :
             {std::pair{MaskEditHistoryProvider, providerList},
              std::pair{MaskEditHistoryCategory, categoryList}}) {
            auto *key = new QShortcut(QKeySequence(Qt::Key_F5), edit);
            // Both edits have an F5 shortcut in the same window. Limiting each to its own edit
            // lets the focus decide which list opens; with the default window-wide context the key
            // would be ambiguous.
            key->setContext(Qt::WidgetShortcut);
            QToolButton *button = list;
            connect(key, &QShortcut::activated, button, &QToolButton::click);
        }
        connect(providerList, &QToolButton::clicked, this,
                [this] { SpeedButtonHistoryProviderClick(); });
        connect(categoryList, &QToolButton::clicked, this,
                [this] { SpeedButtonHistoryCategoryClick(); });
        follow(DBGridNotes, TableNotesHistory, &m_notesGridRecnos,
               [this] { DBMemoRecord->setPlainText(Text(*TableNotesHistory, "NOTES")); });
        connect(DBGridNotes, &QTableWidget::cellDoubleClicked, this,
                [this] { ButtonEditNoteClick(); });
    }

    // Reminders.
    {
        QWidget *panel = PanelRecall;
        DBGridRecall = RowGrid(panel, "DBGridRecall",
                               {QStringLiteral("Date"), QStringLiteral("Employee"),
                                QStringLiteral("Procedure"), QStringLiteral("Description")});
        DBMemoRecall = Named<QPlainTextEdit>(panel, "DBMemoRecall");
        QVBoxLayout *layout = listPanel(panel, "Patient Reminders", "Reminder List",
                                        DBGridRecall, "Reminder Note", DBMemoRecall);
        CheckBoxRecall = Named<QCheckBox>(panel, "CheckBoxRecall");
        CheckBoxRecall->setText(QStringLiteral("&Include Past Dates"));
        layout->addWidget(CheckBoxRecall);
        // OK and Cancel share one handler, because the panel's own controls do not edit a reminder
        // and there is no pending change to store or drop.
        layout->addLayout(PanelButtonRow(
            panel, {{&ButtonRecallNew, "ButtonRecallNew", "&New",
                     [this] { ButtonRecallNewClick(); }},
                    {&ButtonRecallEdit, "ButtonRecallEdit", "E&dit",
                     [this] { ButtonRecallEditClick(); }},
                    {&ButtonRecallOK, "ButtonRecallOK", "&OK", [this] { ButtonRecallOKClick(); }},
                    {&ButtonRecallCancel, "ButtonRecallCancel", "&Cancel",
                     [this] { ButtonRecallOKClick(); }}}));
        // clicked is sent for the user's clicks but not for setChecked, which is why
        // SpeedButtonRecallClick calls the handler itself after clearing the box.
        connect(CheckBoxRecall, &QCheckBox::clicked, this, [this] { CheckBoxRecallClick(); });
        follow(DBGridRecall, TableRecall, &m_recallGridRecnos,
               [this] { DBMemoRecall->setPlainText(Text(*TableRecall, "NOTES")); });
        connect(DBGridRecall, &QTableWidget::cellDoubleClicked, this,
                [this] { ButtonRecallEditClick(); });
    }

    // Past visits.
    {
        QWidget *panel = PanelPastVisits;
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Past Visit History"), panel));
        DBGridEMR = RowGrid(panel, "DBGridEMR",
                            {QStringLiteral("Date"), QStringLiteral("Time"),
                             QStringLiteral("Provider"), QStringLiteral("Visit Type")});
        layout->addWidget(DBGridEMR, 2);
        auto *memos = new QGridLayout;
        memos->addWidget(new QLabel(QStringLiteral("Chief Complaint/Diagnosis"), panel), 0, 0);
        memos->addWidget(new QLabel(QStringLiteral("Problem Resolution / Plan"), panel), 0, 1);
        MemoDiagnosis = Named<QPlainTextEdit>(panel, "MemoDiagnosis");
        MemoDiagnosis->setReadOnly(true);
        MemoPlan = Named<QPlainTextEdit>(panel, "MemoPlan");
        MemoPlan->setReadOnly(true);
        memos->addWidget(MemoDiagnosis, 1, 0);
        memos->addWidget(MemoPlan, 1, 1);
        layout->addLayout(memos, 3);
        layout->addWidget(new QLabel(QStringLiteral("Note List"), panel));
        DBGridPVNotes = RowGrid(panel, "DBGridPVNotes", noteTitles);
        DBGridPVNotes->setToolTip(
            QStringLiteral("Double click on note to view full text or edit."));
        layout->addWidget(DBGridPVNotes, 2);
        layout->addLayout(PanelButtonRow(
            panel, {{&ButtonViewDetail, "ButtonViewDetail", "View &Detail",
                     [this] { ButtonViewDetailClick(); }},
                    {&ButtonPrintVisit, "ButtonPrintVisit", "&Print Visit",
                     [this] { ButtonPrintVisitClick(); }},
                    {&Button12, "Button12", "&OK", [this] { Button12Click(); }}}));
        follow(DBGridEMR, TablePastVisit, &m_pastVisitGridRecnos,
               [this] { TablePastVisitAfterScroll(); });
        // This list moves the same notes table as the one on the notes panel but has no memo to
        // refresh, hence the empty callback.
        follow(DBGridPVNotes, TableNotesHistory, &m_pvNotesGridRecnos, {});
        connect(DBGridPVNotes, &QTableWidget::cellDoubleClicked, this,
                [this] { DBGridPVNotesDblClick(); });
    }
}

// ---------------------------------------------------------------------------
// Notes

void TEMRForm::SpeedButtonNotesClick()
{
    SetNavButtonDown(11, true);
    if (!IsPatientSelected())
        return;
    if (!CheckClearance(76))
        return;
    TTable &notes = *TableNotesHistory;
    // A pending edit is stored before the filter, index and range change, since these can take the
    // table away from the record being edited.
    if (Editing(notes))
        notes.Post();
    notes.SetFiltered(false);
    notes.SetFilter(QString());
    // The index comes before the range, because the range's key values are read against the fields
    // of the current index.
    notes.SetIndexName(QStringLiteral("KEY1"));
    const QString patient = SelectedPatient.trimmed();
    notes.SetRange({patient, LastDate}, {patient});
    for (QLineEdit *edit : {MaskEditHistoryDate1, MaskEditHistoryDate2, MaskEditHistoryProvider}) {
        // The search runs once below, not for each edit cleared.
        const QSignalBlocker blocker(edit);
        edit->clear();
    }
    // The remembered dates go with the cleared texts. A date half typed later then falls back to
    // no limit and not to one from the former search.
    m_notesFrom = QDate();
    m_notesTo = QDate();
    // The category keeps its text and goes on choosing the notes shown, so the list always
    // matches the edits, as on the past-visit panel.
    MaskEditHistoryDate1Change();
    notes.First();
    // SetPanel can refuse the change. The grids are then not loaded and the focus stays where it
    // is.
    if (!SetPanel(PanelNotes))
        return;
    LoadNotesGrids();
    DBGridNotes->setFocus();
}

// Runs on each change to one of the four search edits and applies dates and codes together. The
// dates narrow the index range, while the provider and the category work through the record
// filter. A pending edit is posted first, and the list starts again at its first note.
void TEMRForm::MaskEditHistoryDate1Change()
{
    if (!TableNotesHistory->Active() || !TablePatient->HasRecord())
        return;
    const QDate from = SearchDate(MaskEditHistoryDate1, m_notesFrom);
    const QDate to = SearchDate(MaskEditHistoryDate2, m_notesTo);
    // Remembered for the next call, where SearchDate returns them for an edit whose date is not
    // complete yet. The list so keeps its range until the whole date has been typed.
    m_notesFrom = from;
    m_notesTo = to;
    TTable &notes = *TableNotesHistory;
    if (Editing(notes))
        notes.Post();
    const QString patient = Text(*TablePatient, "CODE").trimmed();
    QVariantList end{patient};
    if (from.isValid())
        end.append(from);
    // The range runs from the later date to the earlier one. A search from 1 March to 31 March
    // gives the keys {patient, 31 March} and {patient, 1 March}; with both edits blank they are
    // {patient, LastDate} and {patient}, which takes in all the patient's notes.
    notes.SetRange({patient, to.isValid() ? to : LastDate}, end);
    // The search texts are compared in the record filter, never written into filter text.
    notes.SetFiltered(!MaskEditHistoryProvider->text().trimmed().isEmpty()
                      || !MaskEditHistoryCategory->text().trimmed().isEmpty());
    // Going from one code to another leaves the filtered flag on as before, so the table is
    // refreshed to choose its rows by the new text.
    notes.Refresh();
    notes.First();
    LoadNotesGrids();
}

bool TEMRForm::TableNotesHistoryFilterRecord(TTable &table)
{
    const QString provider = MaskEditHistoryProvider->text().trimmed().toUpper();
    // A provider code decides alone, and the category counts only while the provider is blank.
    // Codes must match in full, so a half-typed code shows no notes unless it happens to be a code
    // itself.
    if (!provider.isEmpty())
        return Text(table, "PROVIDER").trimmed() == provider;
    const QString category = MaskEditHistoryCategory->text().trimmed().toUpper();
    if (!category.isEmpty())
        return Text(table, "CATEGORY").trimmed() == category;
    return true;
}

void TEMRForm::TableNotesHistoryCalcFields(TTable &table)
{
    Field(table, "TIME_STR").SetAsString(NoteTimeText(int(Field(table, "TIME").AsInteger())));
    Field(table, "TEXT").SetAsString(NoteListText(Text(table, "NOTES")));
    // Without an open employee look-up, the column shows the provider's code in place of the name.
    Field(table, "PROVIDER_NAME")
        .SetAsString(ProviderNameOf(m_employeeLookup.get(), Text(table, "PROVIDER")));
}

// Gives an inserted note everything but its text and category. ButtonNewNoteClick sets only those
// two, and ButtonWordListClick can post the record just as it is.
void TEMRForm::TableNotesHistoryNewRecord(TTable &table)
{
    AssignSyncKey(table, *PracticeData().NotesHistory);
    Field(table, "SYNC_STAT").SetAsInteger(1);
    const QDateTime now = EMRNow();
    Field(table, "DATE").SetAsDate(now.date());
    // The time is stored as one number, hours times 100 plus minutes: 14:05 becomes 1405 and 0:30
    // becomes 30. The calculated TIME_STR is made from this number.
    Field(table, "TIME").SetAsInteger(now.time().hour() * 100 + now.time().minute());
    Field(table, "PROVIDER").SetAsString(CurrentEmployee);
    Field(table, "PATIENT").SetAsString(SelectedPatient.trimmed());
    // With no visit open, the note gets visit number 0.
    Field(table, "VISIT").SetAsInteger(TableVisit->Active() && TableVisit->HasRecord()
                                           ? Field(*TableVisit, "VISIT").AsInteger()
                                           : 0);
}

void TEMRForm::TableNotesHistoryBeforePost(TTable &table)
{
    // A note the laptops have not taken yet stays new to them.
    if (Field(table, "SYNC_STAT").AsInteger() != 1)
        Field(table, "SYNC_STAT").SetAsInteger(2);
}

void TEMRForm::ButtonNewNoteClick()
{
    // Right 77 covers adding a note. Changing an existing one needs 78 as well, as
    // ButtonEditNoteClick checks.
    if (!HasClearance(77)) {
        Refuse("No password clearance to add new.");
        return;
    }
    TTable &notes = *TableNotesHistory;
    TNoteDialogRequest request;
    request.PatientCode = Text(*TablePatient, "CODE");
    request.ProviderCode = CurrentEmployee;
    request.NoteDate = EMRNow();
    request.ReadOnly = notes.ReadOnly();
    const TNoteDialogAnswer answer = ShowNoteDialog(this, request);
    // A blank text adds nothing here, whereas in EditCurrentNote it deletes the note.
    if (answer.ResultCode != 13 || request.ReadOnly || answer.NoteText.trimmed().isEmpty())
        return;
    try {
        if (Editing(notes))
            notes.Post();
        // Insert runs TableNotesHistoryNewRecord, which dates the note by the clock at this
        // moment. A dialog opened at 23:58 and confirmed at 00:03 gives a note of the new day,
        // whatever request.NoteDate said.
        notes.Insert();
        Field(notes, "NOTES").SetAsString(answer.NoteText);
        Field(notes, "CATEGORY").SetAsString(answer.Category);
        notes.Post();
    } catch (const EDatabaseError &error) {
        if (Editing(notes))
            notes.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // The grids are reloaded after a failure too, so they show what the table holds.
    LoadNotesGrids();
}

void TEMRForm::ButtonEditNoteClick()
{
    if (!HasClearance(78)) {
        Refuse("No password clearance to modify.");
        return;
    }
    if (!HasClearance(77)) {
        Refuse("No password clearance to edit note.");
        return;
    }
    EditCurrentNote(*this, true);
    LoadNotesGrids();
}

void TEMRForm::ButtonWordListClick()
{
    if (!HasClearance(77)) {
        Refuse("No password clearance to edit note.");
        return;
    }
    TTable &notes = *TableNotesHistory;
    if (notes.ReadOnly())
        return;
    try {
        if (Editing(notes))
            notes.Post();
        // An empty note is stored first, so that the word list opened below has a record of its
        // own whose NOTES field it can fill.
        notes.Insert();
        notes.Post();
    } catch (const EDatabaseError &error) {
        if (Editing(notes))
            notes.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        // Without a stored note the word list would work on whatever record the table stands on,
        // so it is not opened.
        return;
    }
    PanelExam->OpenExamPickList(QStringLiteral("NOTES"), nullptr, QStringLiteral("NOTES"), &notes, -1);
    // The call above returns no result, so the current panel tells whether the word list opened.
    // If it did not, the hook must not be set, or it would wait for the next panel left.
    if (CurrentPanel != PanelExam)
        return;
    // OK of the word list comes back to the notes, read again.
    LeaveHook = [this] {
        if (PanelExam->m_examOkRunning)
            SpeedButtonNotesClick();
        return true;
    };
    for (QWidget *control : std::initializer_list<QWidget *>{
             PanelExam->LabelExamType, PanelExam->LabelExamCode, PanelExam->ComboBoxExam,
             PanelExam->SpeedButtonExamType})
        control->show();
}

void TEMRForm::ButtonNotesOKClick()
{
    // Notes entered through the dialog are posted at once. Only an edit still pending in the table
    // is left for OK to store and for Cancel to drop, so Cancel does not take back a note that was
    // added or changed before.
    if (Editing(*TableNotesHistory))
        TableNotesHistory->Post();
    ReturnFromPanel(*this);
}

void TEMRForm::ButtonNotesCancelClick()
{
    if (Editing(*TableNotesHistory))
        TableNotesHistory->Cancel();
    ReturnFromPanel(*this);
}

void TEMRForm::SpeedButtonHistoryProviderClick()
{
    MaskEditHistoryProvider->setFocus();
    // Leaving the list without a choice gives no value, and the edit keeps its text.
    if (const std::optional<QString> code = PickEmployee())
        MaskEditHistoryProvider->setText(code->trimmed());
}

void TEMRForm::SpeedButtonHistoryCategoryClick()
{
    MaskEditHistoryCategory->setFocus();
    if (const std::optional<QString> code = PickLookupCode(QStringLiteral("22")))
        MaskEditHistoryCategory->setText(code->trimmed());
}

// Both note grids show the same table, so they are loaded together, each with its own list of
// record numbers. The memo is set here as well, because a reload need not change the grid's
// current cell, and without that signal the old text would stay. It is emptied when there is no
// note.
void TEMRForm::LoadNotesGrids()
{
    LoadTableRows(DBGridNotes, *TableNotesHistory, m_notesGridRecnos, NoteRow);
    LoadTableRows(DBGridPVNotes, *TableNotesHistory, m_pvNotesGridRecnos, NoteRow);
    DBMemoRecord->setPlainText(TableNotesHistory->Active() && TableNotesHistory->HasRecord()
                                   ? Text(*TableNotesHistory, "NOTES")
                                   : QString());
}

// Tidies up after the panel being left: a pending note is stored, and the past-visit filter is
// switched off until SpeedButtonPastVisitsClick turns it on again. Other panels need nothing here.
void TEMRForm::LeaveNotesPanels(QWidget *left)
{
    if (left == PanelNotes && Editing(*TableNotesHistory))
        TableNotesHistory->Post();
    else if (left == PanelPastVisits)
        TablePastVisit->SetFiltered(false);
}

// ---------------------------------------------------------------------------
// Reminders

void TEMRForm::SpeedButtonRecallClick()
{
    SetNavButtonDown(10, true);
    if (!IsPatientSelected())
        return;
    if (!CheckClearance(19))
        return;
    CheckBoxRecall->setChecked(false);
    // setChecked does not send clicked, so the range is set by calling the handler directly. This
    // also moves the table to the patient now selected.
    CheckBoxRecallClick();
    if (!SetPanel(PanelRecall))
        return;
    LoadRecallGrid();
    DBGridRecall->setFocus();
}

void TEMRForm::CheckBoxRecallClick()
{
    const QString patient = SelectedPatient.trimmed();
    // Without past dates the range starts at today: on 10 May a reminder of the 9th is left out
    // and one of the 10th is shown. A start key holding only the patient begins at that patient's
    // earliest reminder. The end key takes in all later dates in both cases.
    if (CheckBoxRecall->isChecked())
        TableRecall->SetRange({patient}, {patient, LastDate});
    else
        TableRecall->SetRange({patient, Today()}, {patient, LastDate});
    TableRecall->First();
    LoadRecallGrid();
}

void TEMRForm::LoadRecallGrid()
{
    LoadTableRows(DBGridRecall, *TableRecall, m_recallGridRecnos, [](TTable &t) {
        return QStringList{DateCell(t, "DATE"), Text(t, "EMPLOYEE").trimmed(),
                           Text(t, "PROCEDURE").trimmed(), Text(t, "DESC").trimmed()};
    });
    // Set directly, as in LoadNotesGrids, so that the memo is right even when the grid's current
    // cell stays the same, and empty when no reminder is in range.
    DBMemoRecall->setPlainText(TableRecall->Active() && TableRecall->HasRecord()
                                   ? Text(*TableRecall, "NOTES")
                                   : QString());
}

void TEMRForm::ButtonRecallNewClick()
{
    OpenNewRecall(*TablePatient, DefaultProvider);
}

void TEMRForm::ButtonRecallEditClick()
{
    // Nothing at the list's end.
    if (TableRecall->Active() && TableRecall->HasRecord())
        OpenRecallRecord(TableRecall->RecNo());
}

void TEMRForm::ButtonRecallOKClick()
{
    ReturnFromPanel(*this);
}

// ---------------------------------------------------------------------------
// Past visits

void TEMRForm::SpeedButtonPastVisitsClick()
{
    if (!IsPatientSelected())
        return;
    if (!CheckClearance(58))
        return;
    const QString patient = SelectedPatient.trimmed();
    TTable &visits = *TablePastVisit;
    // The filter is off while the range changes and goes on again for the new patient's rows. Last
    // then opens the list at the end of the range.
    visits.SetFiltered(false);
    visits.SetRange({patient}, {patient});
    visits.SetFiltered(true);
    visits.Last();

    TTable &notes = *TableNotesHistory;
    if (Editing(notes))
        notes.Post();
    notes.SetFiltered(false);
    notes.SetFilter(QString());
    // The old range belongs to the index in use before, so it is dropped before the index is set.
    notes.CancelRange();
    notes.SetIndexName(QStringLiteral("KEY1"));
    // Neither key holds a date, so the dates typed on the notes panel do not limit this list. The
    // provider and category edits still do, through the filter switched on below; with both blank
    // the filter accepts every note.
    notes.SetRange({patient}, {patient});
    notes.SetFiltered(true);
    notes.First();

    SetNavButtonDown(9, true);
    if (!SetPanel(PanelPastVisits))
        return;
    LoadPastVisitGrid();
    LoadNotesGrids();
    DBGridEMR->setFocus();
}

bool TEMRForm::TablePastVisitFilterRecord(TTable &table)
{
    // Visits still on the check-in list, and rows that never became a visit.
    return Text(table, "CHECK_IN") != QStringLiteral("Y") && Field(table, "VISIT").AsInteger() != 0;
}

void TEMRForm::TablePastVisitCalcFields(TTable &table)
{
    QString date;
    QString time;
    // TIME_IN holds hours and minutes in one number: 1435 is split into 14 and 35 and shown as
    // 02:35PM. A time of 0, an impossible one such as 1275 with its 75 minutes, or an invalid date
    // leaves both the date and the time column blank.
    const int hhmm = int(Field(table, "TIME_IN").AsInteger());
    const QTime timeIn(hhmm / 100, hhmm % 100);
    const QDate dateIn = Field(table, "DATE_IN").AsDate();
    if (hhmm != 0 && dateIn.isValid() && timeIn.isValid()) {
        date = DateToShortText(dateIn);
        time = timeIn.toString(QStringLiteral("hh:mmAP"));
    }
    Field(table, "CALC_DATE").SetAsString(date);
    Field(table, "CALC_TIME").SetAsString(time);
    Field(table, "PROVIDER_NAME")
        .SetAsString(ProviderNameOf(m_employeeLookup.get(), Text(table, "EMPLOYEE")));
}

void TEMRForm::LoadPastVisitGrid()
{
    LoadTableRows(DBGridEMR, *TablePastVisit, m_pastVisitGridRecnos, [](TTable &t) {
        return QStringList{Text(t, "CALC_DATE"), Text(t, "CALC_TIME"), Text(t, "PROVIDER_NAME"),
                           Text(t, "VISIT_TYPE").trimmed()};
    });
    // The memos are filled here too, because loading the rows need not change the grid's current
    // cell.
    TablePastVisitAfterScroll();
}

// Shows the texts of the visit the table stands on, and clears both memos when there is none, so
// that no text of another visit or patient remains.
void TEMRForm::TablePastVisitAfterScroll()
{
    TTable &visit = *TablePastVisit;
    if (!visit.Active() || !visit.HasRecord()) {
        MemoDiagnosis->clear();
        MemoPlan->clear();
        return;
    }
    TTable &lookup = OwnCursor(m_notesDiagnosis, *PracticeData().Diagnosis, "CODE");
    MemoDiagnosis->setPlainText(VisitDiagnosisText(visit, lookup) + GetPastVisitVitals());
    // The plan is gathered through a separate cursor on the VISIT index. Using TableNotesHistory
    // would change the index and range that the note list depends on.
    TTable &notes = OwnCursor(m_visitNotes, *PracticeData().NotesHistory, "VISIT");
    const QString plan = VisitPlanText(visit, notes);
    MemoPlan->setPlainText(plan);
}

QString TEMRForm::GetPastVisitVitals()
{
    TTable &visit = *TablePastVisit;
    if (!visit.Active() || !visit.HasRecord())
        return {};
    double ageMonths = 0;
    const QDate born = Field(*TablePatient, "BIRTHDATE").AsDate();
    if (born.isValid()) {
        int years = 0, months = 0, days = 0;
        // The age is taken at the day of the visit and not today, because the vital signs are
        // judged by the age the patient had then. Without a valid birth date the age stays at 0
        // months.
        DateDiffYMD(false, years, months, days, born, Field(visit, "DATE_IN").AsDate());
        ageMonths = Vitals::AgeInMonths(years, months, days);
    }
    // The text starts with a line break, since the caller puts it straight after the diagnosis
    // text, and the heading has to begin on a new line.
    QString text = CRLF + QStringLiteral("VITALS:") + CRLF;
    for (const QString &line :
         TVisitRecordWriter::VitalsLines(visit, *TableChart, Text(*TablePatient, "SEX"), ageMonths))
        text += line + CRLF;
    return text;
}

void TEMRForm::ButtonViewDetailClick()
{
    if (!TablePastVisit->Active() || !TablePastVisit->HasRecord()) {
        TranslatedMessageDlg(QStringLiteral("No records on file to view."), mtInformation, mbOK);
        return;
    }
    // A second screen on that visit, read-only once the visit is old.
    OpenEMRForVisitRecord(TablePastVisit->RecNo());
}

void TEMRForm::ButtonPrintVisitClick()
{
    TTable &visit = *TablePastVisit;
    if (!visit.Active() || !visit.HasRecord()) {
        TranslatedMessageDlg(QStringLiteral("No records on file to print."), mtInformation, mbOK);
        return;
    }
    // The visit is passed on by its number and patient, whereas ButtonViewDetailClick passes the
    // record number in the table.
    OpenPrintVisitForm(Field(visit, "VISIT").AsInteger(), Text(visit, "PATIENT"),
                       DateCell(visit, "DATE_IN"));
}

void TEMRForm::DBGridPVNotesDblClick()
{
    // Below, the category is left out of the request, so an edit from this list changes the text
    // and keeps the stored category.
    if (!TableNotesHistory->Active() || !TableNotesHistory->HasRecord())
        return;
    // Changing or deleting a note takes the same clearances here as on the notes panel;
    // without them the note is only shown.
    EditCurrentNote(*this, false, HasClearance(78) && HasClearance(77));
    LoadNotesGrids();
}

void TEMRForm::Button12Click()
{
    // Goes to the history in either mode, whereas ReturnFromPanel chooses by PatientMode.
    SpeedButtonHistoryClick();
}
