/*
 * Runs the notes tab of the patient file: a filtered grid of dated history notes, and two memos
 * bound to fields of the patient record itself. LoadPage opens a private cursor on the notes
 * table, ApplyRange narrows it to the patient and the dates, and LoadGrid copies the rows into the
 * grid while m_recnos keeps their record numbers. Picking a row moves the cursor to that record,
 * and the note commands then work on the cursor's current record. A note left in edit is posted
 * before the cursor is moved or refiltered. Commands on the memos put the patient record into edit
 * instead. Database errors are mostly caught in the handlers and shown as messages.
 */
#include "emr/patientnotespage.h"

#include "data/accessrights.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/dictationform.h"
#include "emr/emrclock.h"
#include "emr/emrform.h"
#include "emr/medspanel.h"
#include "emr/emrformprivate.h"
#include "emr/emrforms.h"
#include "emr/notesform.h"
#include "emr/notetext.h"
#include "emr/patienttabrules.h"
#include "emr/templateline.h"
#include "framework/converterror.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/stringgrid.h"
#include "framework/systemroutines.h"
#include "framework/translation.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/notespage.h"
#include "framework/windowplacement.h"
#include "patients/notedialoghook.h"
#include "patients/patientform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextStream>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

using EMRFormDetail::Editing;
using EMRFormDetail::Field;
using EMRFormDetail::Text;

namespace {

// Stands in for a blank end date, so that the range in ApplyRange still has a complete start key.
const QDate LastDate(9999, 12, 31);
// Asked in LoadPage: without this clearance the list leaves out notes that belong to a visit.
constexpr int ViewNotesFeature = 76;
// Asked in MayChangeNote, and there just for notes that belong to a visit.
constexpr int EditNotesFeature = 78;

void Refuse(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

// The date a filter edit holds: none for a blank edit. A date still being typed keeps the
// list (nullopt without a message); a complete text that is no date is refused with the
// conversion message.
std::optional<QDate> FilterDate(TMaskEdit *edit)
{
    // Two results look alike but differ: an optional holding an invalid QDate means "no bound",
    // while nullopt means "not usable yet". MaskEditHistoryDate1Change relies on the difference;
    // LoadPage folds both into "no bound".
    const QString text = DateEditText(edit);
    try {
        return EditTextToDate(text);
    } catch (const EConvertError &error) {
        // A space or underscore left in the text marks a position not filled in yet, so no message
        // interrupts the typing.
        if (!text.contains(u' ') && !text.contains(u'_'))
            Refuse(error.Message());
        return std::nullopt;
    }
}

// A VISIT of 0 counts as a note without a visit. The record filter and the clearance check both
// use this test, so what is hidden and what is protected stay the same set.
bool VisitNote(TTable &notes)
{
    return Field(notes, "VISIT").AsInteger() > 0;
}

} // namespace

// Builds the cursor's handlers and the widgets but opens no table; that waits for LoadPage.
// Several slots use widgets created further down, so the order of creation and connection matters.
TPatientNotesPage::TPatientNotesPage(TPatientForm *form, QWidget *parent)
    : TPatientPage(parent), m_form(form)
{
    setObjectName(QStringLiteral("PatientNotesPage"));
    TableNotesHistory = new TTable(nullptr, this);
    TableNotesHistory->setObjectName(QStringLiteral("TableNotesHistory"));
    // Calculated fields have to exist before the table is opened. TableNotesHistoryCalcFields
    // fills them and LoadGrid shows them.
    for (const auto &[name, length] :
         {std::pair{"TIME_STR", 8}, std::pair{"TEXT", 204}, std::pair{"PROVIDER_NAME", 40}})
        TableNotesHistory->AddCalcField({QLatin1String(name), TFieldKind::Char, length, 0});
    TableNotesHistory->OnCalcFields = [this](TTable &t) { TableNotesHistoryCalcFields(t); };
    TableNotesHistory->OnFilterRecord = [this](TTable &t) {
        return TableNotesHistoryFilterRecord(t);
    };
    TableNotesHistory->OnNewRecord = [this](TTable &t) { TableNotesHistoryNewRecord(t); };
    // A new row gets SYNC_STAT 1 from TableNotesHistoryNewRecord and keeps it through posting. A
    // row with another value, say 0, is posted with 2, so a changed row can be told from a new
    // one.
    TableNotesHistory->BeforePost = [](TTable &t) {
        if (Field(t, "SYNC_STAT").AsInteger() != 1)
            Field(t, "SYNC_STAT").SetAsInteger(2);
    };

    PageControlNotes = new QTabWidget(this);
    PageControlNotes->setObjectName(QStringLiteral("PageControlNotes"));
    const auto addTab = [this](const char *name, const char *caption) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QLatin1String(name));
        PageControlNotes->addTab(sheet, QLatin1String(caption));
        return sheet;
    };
    TabSheetNotesHistory = addTab("TabSheetNotesHistory", "Patient Histor&y");
    TabSheetProgress = addTab("TabSheetProgress", "&Narrative");
    TabSheetAdmin = addTab("TabSheetAdmin", "A&dministrative Notes");

    // All four filter edits report to one slot, whatever its name says. The connection is made
    // after the mask is set, so setting the mask does not call the slot.
    const auto maskEdit = [this](const char *name, const QString &mask, const char *hint) {
        auto *edit = new TMaskEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->SetEditMask(mask);
        edit->setToolTip(QLatin1String(hint));
        connect(edit, &QLineEdit::textChanged, this,
                &TPatientNotesPage::MaskEditHistoryDate1Change);
        return edit;
    };
    MaskEditHistoryDate1 = maskEdit("MaskEditHistoryDate1", DateEditMask,
                                    "Select next/previous date [+/-]");
    MaskEditHistoryDate2 = maskEdit("MaskEditHistoryDate2", DateEditMask,
                                    "Select next/previous date [+/-]");
    AttachDateEditKeys(MaskEditHistoryDate1);
    AttachDateEditKeys(MaskEditHistoryDate2);
    // The blank character of the mask is a space, so the text can carry padding; the code that
    // reads these edits trims it.
    MaskEditHistoryProvider = maskEdit("MaskEditHistoryProvider",
                                       QStringLiteral(">aaaaaaaaaa;1; "), "List all providers [F5]");
    MaskEditNotesCategory = maskEdit("MaskEditNotesCategory", QStringLiteral(">aaaaaaaaaa;1; "),
                                     "List all categories [F5]");

    // The four columns stand in the order of the list that LoadGrid builds for each row. Cells
    // cannot be edited in place; a change goes through the note dialog.
    DBGridNotes = new TStringGrid(0, 4, this);
    DBGridNotes->setObjectName(QStringLiteral("DBGridNotes"));
    DBGridNotes->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"),
                                            QStringLiteral("Provider"), QStringLiteral("Note")});
    DBGridNotes->setToolTip(QStringLiteral("Double click on note to view full text or edit."));
    DBGridNotes->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridNotes->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridNotes->horizontalHeader()->setStretchLastSection(true);
    DBMemoRecord = new QPlainTextEdit(this);
    DBMemoRecord->setObjectName(QStringLiteral("DBMemoRecord"));
    DBMemoRecord->setReadOnly(true);

    auto *filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("Start Date"), this), 0, 0);
    filters->addWidget(MaskEditHistoryDate1, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("End Date"), this), 0, 2);
    filters->addWidget(MaskEditHistoryDate2, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("Provider"), this), 1, 0);
    filters->addWidget(MaskEditHistoryProvider, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("Category"), this), 1, 2);
    filters->addWidget(MaskEditNotesCategory, 1, 3);
    auto *history = new QVBoxLayout(TabSheetNotesHistory);
    history->addLayout(filters);
    auto *list = new QHBoxLayout;
    list->addWidget(DBGridNotes, 3);
    list->addWidget(DBMemoRecord, 2);
    history->addLayout(list);

    // Unlike DBMemoRecord, which gets a copy of the note's text, this memo and DBMemo_Admin are
    // bound to patient fields in AttachPatient.
    DBMemo_Progress = new QPlainTextEdit(this);
    DBMemo_Progress->setObjectName(QStringLiteral("DBMemo_Progress"));
    (new QVBoxLayout(TabSheetProgress))->addWidget(DBMemo_Progress);
    DBMemo_Admin = new QPlainTextEdit(this);
    DBMemo_Admin->setObjectName(QStringLiteral("DBMemo_Admin"));
    (new QVBoxLayout(TabSheetAdmin))->addWidget(DBMemo_Admin);

    ButtonNewNote = new QPushButton(QStringLiteral("Ne&w Note"), this);
    ButtonNewNote->setObjectName(QStringLiteral("ButtonNewNote"));
    ButtonNotesMenu = new QPushButton(QStringLiteral("F&ile..."), this);
    ButtonNotesMenu->setObjectName(QStringLiteral("ButtonNotesMenu"));
    ButtonSpelling = new QPushButton(QStringLiteral("&Spelling"), this);
    ButtonSpelling->setObjectName(QStringLiteral("ButtonSpelling"));
    BitBtnPrint = new QPushButton(QStringLiteral("&Print"), this);
    BitBtnPrint->setObjectName(QStringLiteral("BitBtnPrint"));
    SpeedButtonDictate = new QToolButton(this);
    SpeedButtonDictate->setObjectName(QStringLiteral("SpeedButtonDictate"));
    SpeedButtonDictate->setText(QStringLiteral("Voice Dictation"));
    SpeedButtonDictate->setToolTip(QStringLiteral("Voice Dictation"));

    PopupMenuNotes = new QMenu(this);
    PopupMenuNotes->setObjectName(QStringLiteral("PopupMenuNotes"));
    // Hands back the entry so that the aboutToShow handler can enable or disable it later.
    const auto action = [this](const char *name, const char *caption, void (TPatientNotesPage::*run)()) {
        QAction *item = PopupMenuNotes->addAction(QLatin1String(caption));
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, run);
        return item;
    };
    // The same slot as a double click on the grid, so both ways in pass the same checks.
    MenuEditNote = action("MenuEditNote", "&Edit Note", &TPatientNotesPage::DBGridNotesDblClick);
    MenuDeleteNote =
        action("MenuDeleteNote", "&Delete Note", &TPatientNotesPage::MenuDeleteNoteClick);
    PopupMenuNotes->addSeparator();
    MenuProblem = action("MenuProblem", "Add to &Problem List", &TPatientNotesPage::MenuProblemClick);
    MenuAllergy = action("MenuAllergy", "Add to &Allergy List", &TPatientNotesPage::MenuAllergyClick);
    GotoMedicationsList1 = action("GotoMedicationsList1", "Patient &Medications",
                                  &TPatientNotesPage::GotoMedicationsList1Click);
    PopupMenuNotes->addSeparator();
    MenuImport = PopupMenuNotes->addAction(QStringLiteral("&Import"));
    MenuImport->setObjectName(QStringLiteral("MenuImport"));
    // Import and Export need a file name first, so they ask for it here and hand it on; the
    // methods themselves work on a plain path without a dialog.
    connect(MenuImport, &QAction::triggered, this, [this] {
        TFileDialog dialog(this, QString(), DataRoot);
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            MenuImportClick(dialog.selectedFiles().first());
    });
    MenuExport = PopupMenuNotes->addAction(QStringLiteral("E&xport"));
    MenuExport->setObjectName(QStringLiteral("MenuExport"));
    connect(MenuExport, &QAction::triggered, this, [this] {
        TFileDialog dialog(this, QString(), DataRoot);
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            MenuExportClick(dialog.selectedFiles().first());
    });
    InsertTemplate1 =
        action("InsertTemplate1", "Insert &Template", &TPatientNotesPage::InsertTemplate1Click);
    MenuLocktoHistory = action("MenuLocktoHistory", "&Lock to History...",
                               &TPatientNotesPage::MenuLocktoHistoryClick);
    // Which entries serve which sub-page is decided as the menu opens.
    connect(PopupMenuNotes, &QMenu::aboutToShow, this, [this] {
        // On the Narrative page this leaves Import, Export, Insert Template and Lock to History
        // enabled. The administrative page has the first three, and the history page just the five
        // note entries.
        const bool history = PageControlNotes->currentWidget() == TabSheetNotesHistory;
        const bool narrative = PageControlNotes->currentWidget() == TabSheetProgress;
        for (QAction *item :
             {MenuEditNote, MenuDeleteNote, MenuProblem, MenuAllergy, GotoMedicationsList1})
            item->setEnabled(history);
        for (QAction *item : {MenuImport, MenuExport, InsertTemplate1})
            item->setEnabled(!history);
        MenuLocktoHistory->setEnabled(narrative);
    });
    connect(ButtonNotesMenu, &QPushButton::clicked, this,
            [this] { PopupMenuNotes->popup(MenuPosition()); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonNewNote);
    buttons->addWidget(ButtonNotesMenu);
    buttons->addWidget(ButtonSpelling);
    buttons->addWidget(BitBtnPrint);
    buttons->addWidget(SpeedButtonDictate);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControlNotes, 1);
    layout->addLayout(buttons);

    // Connected after the pages were added and the buttons made: adding the first page already
    // changes the current one, and the slot uses ButtonNewNote and ButtonSpelling.
    connect(PageControlNotes, &QTabWidget::currentChanged, this,
            &TPatientNotesPage::PageControlNotesChange);
    connect(ButtonNewNote, &QPushButton::clicked, this, &TPatientNotesPage::ButtonNewNoteClick);
    connect(ButtonSpelling, &QPushButton::clicked, this,
            &TPatientNotesPage::ButtonSpellingClick);
    connect(BitBtnPrint, &QPushButton::clicked, this, &TPatientNotesPage::BitBtnPrintClick);
    connect(SpeedButtonDictate, &QToolButton::clicked, this,
            &TPatientNotesPage::SpeedButtonDictateClick);
    connect(DBGridNotes, &QTableWidget::cellDoubleClicked, this,
            &TPatientNotesPage::DBGridNotesDblClick);
    // Ignored while LoadGrid fills the grid, when rows and m_recnos may not match yet. A row of -1
    // means that no cell is current, as in an emptied grid.
    connect(DBGridNotes, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_loading || row < 0 || row >= m_recnos.size())
            return;
        try {
            // Posting comes before the move, so a refused post leaves the cursor on the note that
            // still needs attention.
            PostPendingNote();
            TableNotesHistory->GotoRecord(m_recnos.at(row));
        } catch (const EDatabaseError &error) {
            Refuse(error.Message());
        }
        // Runs after an error too, so the memo shows the record the cursor is really on.
        ShowCurrent();
    });
}

TPatientNotesPage::~TPatientNotesPage() = default;

void TPatientNotesPage::AttachPatient(TTable *patient)
{
    m_patient = patient;
    // Typing into a memo starts the patient's edit, as on the window's other pages.
    m_form->DSPatient->Bind(DBMemo_Progress, QStringLiteral("NOTES"));
    m_form->DSPatient->Bind(DBMemo_Admin, QStringLiteral("ADMIN"));
    DBMemo_Progress->installEventFilter(m_form);
    DBMemo_Admin->installEventFilter(m_form);
}

// An empty result means there is no patient to work with: none attached, table closed or no
// record. Most commands test for it, and a non-empty code also proves that m_patient can be read.
QString TPatientNotesPage::PatientCode() const
{
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return {};
    return Text(*m_patient, "CODE").trimmed();
}

// A two-way choice: every page other than the Narrative gives DBMemo_Admin, the history page
// included. The menu disables Import, Export and Insert Template there.
QPlainTextEdit *TPatientNotesPage::ShownMemo() const
{
    return PageControlNotes->currentWidget() == TabSheetProgress ? DBMemo_Progress
                                                                  : DBMemo_Admin;
}

// Runs on each entry to the tab. The cursors are opened the first time and reused until
// PatientFormClosing, while clearance, filter, index and range are set again on every entry.
void TPatientNotesPage::LoadPage()
{
    if (!FileForm)
        return;
    ButtonNewNote->setEnabled(true);
    ButtonSpelling->setEnabled(false);
    {
        // The page is switched without its signal, as the two buttons were just set by hand to the
        // state that PageControlNotesChange gives the history page.
        const QSignalBlocker blocker(PageControlNotes);
        PageControlNotes->setCurrentWidget(TabSheetNotesHistory);
    }
    try {
        if (!TableNotesHistory->Active()) {
            CloneTableSettings(*TableNotesHistory, *FileForm->NotesHistory);
            TableNotesHistory->Open();
        }
        // A separate cursor on the employees for looking up provider names, so that the lookups
        // made for each calculated row do not move the shared Employee table.
        if (!m_employee) {
            m_employee = std::make_unique<TTable>();
            CloneTableSettings(*m_employee, *FileForm->Employee);
            m_employee->SetIndexName(QStringLiteral("EMPLOYEE"));
        }
        if (!m_employee->Active())
            m_employee->Open();
        // Filter, index and range are about to move the cursor, so a note still in edit is stored
        // first.
        PostPendingNote();
        // Read by the record filter and by ApplyRange, so it has to be set before the range is
        // applied.
        m_form->UnlinkedNotesOnly = !HasClearance(ViewNotesFeature);
        // Starts from an unfiltered table; ApplyRange then decides whether the record filter is
        // switched on.
        TableNotesHistory->SetFilter(QString());
        TableNotesHistory->SetFiltered(false);
        // ApplyRange builds its keys for this index: the patient first, then the date.
        TableNotesHistory->SetIndexName(QStringLiteral("KEY1"));
        // A date only half typed counts as no bound here, since on entry there is no earlier list
        // worth keeping.
        m_from = FilterDate(MaskEditHistoryDate1).value_or(QDate());
        m_to = FilterDate(MaskEditHistoryDate2).value_or(QDate());
        ApplyRange(m_from, m_to);
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
    }
    LoadGrid();
}

// A note still in edit is dropped, not posted, before the cursors close. LoadPage opens them again
// for the next patient.
void TPatientNotesPage::PatientFormClosing()
{
    if (TableNotesHistory->Active()) {
        if (Editing(*TableNotesHistory))
            TableNotesHistory->Cancel();
        TableNotesHistory->Close();
    }
    if (m_employee && m_employee->Active())
        m_employee->Close();
    // The next opening starts without date and provider filters.
    for (TMaskEdit *edit : {MaskEditHistoryDate1, MaskEditHistoryDate2, MaskEditHistoryProvider}) {
        // Keeps the clearing from calling the filter slot once for each edit.
        const QSignalBlocker blocker(edit);
        edit->clear();
    }
    // Reset by hand because the blocked signals did not do it.
    m_from = m_to = QDate();
}

// The range starts at the later date and ends at the earlier one, so it relies on an index that
// lists a patient's notes newest first. For code A12 from 1 March to 31 March, the start key is
// {A12, 31 March} and the end key {A12, 1 March}.
void TPatientNotesPage::ApplyRange(const QDate &from, const QDate &to)
{
    const QString code = PatientCode();
    // Without a start date the end key is the patient code alone, which leaves the range open
    // towards the oldest notes.
    QVariantList end{code};
    if (from.isValid())
        end << from;
    TTable &notes = *TableNotesHistory;
    notes.SetRange({code, to.isValid() ? to : LastDate}, end);
    // The searched texts are compared in the record filter, never written into filter text.
    notes.SetFiltered(m_form->UnlinkedNotesOnly
                      || !MaskEditHistoryProvider->text().trimmed().isEmpty()
                      || !MaskEditNotesCategory->text().trimmed().isEmpty());
    // The filter reads the edits, so its outcome can change while range and filter switch stay as
    // they were: going from provider AB to ABC needs the rows read afresh. First then goes to the
    // newest note left.
    notes.Refresh();
    notes.First();
}

// Serves the date, provider and category edits alike and runs on every keystroke. A date that is
// not usable leaves list and bounds untouched.
void TPatientNotesPage::MaskEditHistoryDate1Change()
{
    if (!TableNotesHistory->Active() || PatientCode().isEmpty())
        return;
    const std::optional<QDate> from = FilterDate(MaskEditHistoryDate1);
    // The end date is not looked at when the start date failed, so one keystroke brings up one
    // message at most.
    const std::optional<QDate> to = from ? FilterDate(MaskEditHistoryDate2) : std::nullopt;
    if (!from || !to)
        return;
    m_from = *from;
    m_to = *to;
    try {
        PostPendingNote();
        ApplyRange(m_from, m_to);
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
    }
    LoadGrid();
}

// Decides row by row, and runs just while ApplyRange has the filter switched on. The clearance
// test comes first, so no typed filter can bring a hidden visit note back.
bool TPatientNotesPage::TableNotesHistoryFilterRecord(TTable &table)
{
    if (m_form->UnlinkedNotesOnly && VisitNote(table))
        return false;
    // The whole code is compared, not its beginning: typing AB does not list the notes of ABC. The
    // typed text is put in upper case, the stored code is taken as it is. With a provider given,
    // the category is not consulted.
    const QString provider = MaskEditHistoryProvider->text().trimmed().toUpper();
    if (!provider.isEmpty())
        return Text(table, "PROVIDER").trimmed() == provider;
    const QString category = MaskEditNotesCategory->text().trimmed().toUpper();
    if (!category.isEmpty())
        return Text(table, "CATEGORY").trimmed() == category;
    return true;
}

// Derives the three display columns from the stored fields, so nothing here reaches the table's
// own fields.
void TPatientNotesPage::TableNotesHistoryCalcFields(TTable &table)
{
    Field(table, "TIME_STR").SetAsString(NoteTimeText(int(Field(table, "TIME").AsInteger())));
    Field(table, "TEXT").SetAsString(PatientNoteListText(Text(table, "NOTES")));
    // Until the employee cursor is open the column shows the bare provider code in place of the
    // name.
    const QString provider = Text(table, "PROVIDER").trimmed();
    Field(table, "PROVIDER_NAME")
        .SetAsString(m_employee && m_employee->Active() ? NoteProviderName(*m_employee, provider)
                                                        : provider);
}

// Fires on Insert and fills in the defaults, so code that inserts a note sets its own fields
// afterwards and overrides what it needs, as MenuLocktoHistoryClick does with date and provider.
void TPatientNotesPage::TableNotesHistoryNewRecord(TTable &table)
{
    Field(table, "SYNC_STAT").SetAsInteger(1);
    AssignSyncKey(table, *PracticeData().NotesHistory);
    // One reading of the clock serves both fields, so a note made around midnight cannot get the
    // date of one day and the time of the other.
    const QDateTime now = EMRNow();
    Field(table, "DATE").SetAsDate(now.date());
    // The time is kept as one number, hours times 100 plus minutes: 14:05 becomes 1405, and 0:05
    // becomes 5.
    Field(table, "TIME").SetAsInteger(now.time().hour() * 100 + now.time().minute());
    Field(table, "PROVIDER").SetAsString(CurrentEmployee);
    Field(table, "PATIENT").SetAsString(PatientCode());
}

// Rebuilds all rows and, in step with them, m_recnos, which the row handler uses to find the
// record. That handler is silent during the fill, so ShowCurrent is called here at the end.
void TPatientNotesPage::LoadGrid()
{
    m_loading = true;
    EMRFormDetail::LoadTableRows(DBGridNotes, *TableNotesHistory, m_recnos, [](TTable &t) {
        const QDate date = Field(t, "DATE").AsDate();
        return QStringList{date.isValid() ? DateToShortText(date) : QString(),
                           Text(t, "TIME_STR"), Text(t, "PROVIDER_NAME"), Text(t, "TEXT")};
    });
    m_loading = false;
    ShowCurrent();
}

// Shows the stored text of the note, where the grid has just the list form from TEXT. Without an
// open table or a record the memo goes blank.
void TPatientNotesPage::ShowCurrent()
{
    TTable &notes = *TableNotesHistory;
    DBMemoRecord->setPlainText(notes.Active() && notes.HasRecord() ? Text(notes, "NOTES")
                                                                    : QString());
}

// A failed post arrives as an exception and not as false, so the call belongs inside a try block.
// Nothing happens when no note is in edit.
bool TPatientNotesPage::PostPendingNote()
{
    if (TableNotesHistory->Active() && Editing(*TableNotesHistory))
        TableNotesHistory->Post();
    return true;
}

// Needs a current record, so callers test HasRecord first. It shows the refusal itself, and
// callers just return. Notes without a visit need no clearance.
bool TPatientNotesPage::MayChangeNote()
{
    if (VisitNote(*TableNotesHistory) && !HasClearance(EditNotesFeature)) {
        Refuse(QStringLiteral("Password clearance does not allow access to this feature."));
        return false;
    }
    return true;
}

// Takes the note out of edit before the message appears, so the failed change is not posted by the
// next PostPendingNote. Where the notes cursor is not being changed, Refuse alone is enough.
void TPatientNotesPage::Fail(const QString &message)
{
    if (TableNotesHistory->Active() && Editing(*TableNotesHistory))
        TableNotesHistory->Cancel();
    Refuse(message);
}

void TPatientNotesPage::PageControlNotesChange()
{
    const bool history = PageControlNotes->currentWidget() == TabSheetNotesHistory;
    ButtonNewNote->setEnabled(history);
    ButtonSpelling->setEnabled(!history);
}

// A ResultCode of 13 is the answer on which the note is stored; with any other, nothing is
// written.
void TPatientNotesPage::ButtonNewNoteClick()
{
    if (PatientCode().isEmpty() || !TableNotesHistory->Active())
        return;
    TNoteDialogRequest request;
    request.PatientCode = PatientCode();
    request.ProviderCode = CurrentEmployee;
    request.NoteDate = EMRNow();
    const TNoteDialogAnswer answer = ShowNoteDialog(this, request);
    if (answer.ResultCode == 13) {
        try {
            PostPendingNote();
            // Insert fills date, time, provider and patient through TableNotesHistoryNewRecord.
            // The note therefore carries the time at which it was stored, not the moment the
            // dialog was opened.
            TableNotesHistory->Insert();
            Field(*TableNotesHistory, "NOTES").SetAsString(answer.NoteText);
            Field(*TableNotesHistory, "CATEGORY").SetAsString(answer.Category);
            TableNotesHistory->Post();
        } catch (const EDatabaseError &error) {
            Fail(error.Message());
        }
        LoadGrid();
    }
    // Stands outside the test above: the medications open on request even when no note was stored.
    if (answer.MedsRequested == 13)
        GotoMedicationsList1Click();
}

// Also the Edit Note entry of the menu. The clearance is checked before the dialog opens, so the
// user does not type a change that would then be refused.
void TPatientNotesPage::DBGridNotesDblClick()
{
    TTable &notes = *TableNotesHistory;
    if (!notes.Active() || !notes.HasRecord() || !MayChangeNote())
        return;
    const TNoteEditResult result = EditNoteInDialog(this, notes, PatientCode(), false);
    if (!result.Error.isEmpty())
        Refuse(result.Error);
    // After an error the list is read again as well, since the row may have been changed by
    // somebody else.
    if (result.Changed || !result.Error.isEmpty())
        LoadGrid();
}

// The checks run from the cheapest to the question put to the user: a record, the clearance, the
// age of the note, then the confirmation.
void TPatientNotesPage::MenuDeleteNoteClick()
{
    TTable &notes = *TableNotesHistory;
    try {
        PostPendingNote();
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
        return;
    }
    if (!notes.Active() || !notes.HasRecord()) {
        Refuse(QStringLiteral("No notes on file to delete."));
        return;
    }
    if (!MayChangeNote())
        return;
    // Age is judged from the note's DATE alone; its TIME plays no part.
    if (!NoteIsDeletableAt(Field(notes, "DATE").AsDate(), EMRNow())) {
        Refuse(QStringLiteral("Note is over a day old and can no longer be deleted."));
        return;
    }
    // No, Cancel and closing the box all keep the note; just a plain Yes deletes it.
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        notes.Delete();
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
    }
    LoadGrid();
}

// Copies the text of the current note into the problem table, marked A for an allergy or P for a
// problem. The note itself is not changed.
void TPatientNotesPage::AddToProblemList(bool allergy)
{
    TTable &notes = *TableNotesHistory;
    try {
        PostPendingNote();
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
        return;
    }
    if (!notes.Active() || !notes.HasRecord()) {
        Refuse(QStringLiteral("No notes on file."));
        return;
    }
    const QString word = allergy ? QStringLiteral("allergy") : QStringLiteral("problem");
    // Here No is an answer, not a way out: the entry is then added as not critical. Cancel ends
    // the command.
    const int critical =
        TranslatedMessageDlg(QStringLiteral("Flag ") + word + QStringLiteral(" as critical?"),
                             mtConfirmation, mbYes | mbNo | mbCancel);
    if (critical == mrCancel)
        return;
    if (TranslatedMessageDlg(QStringLiteral("Add note to the patient's ") + word
                                 + QStringLiteral(" list?"),
                             mtConfirmation, mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // Works on a cursor of its own, so the record that other users of the shared Problem table
    // stand on is not moved by the insert.
    try {
        TTable problem;
        CloneTableSettings(problem, *PracticeData().Problem);
        problem.Open();
        AddProblemEntry(problem, PatientCode(),
                        allergy ? QStringLiteral("A") : QStringLiteral("P"), critical == mrYes,
                        Text(notes, "NOTES"));
        // The shared table is refreshed, if it is open, so that it takes in the row added through
        // the other cursor.
        if (PracticeData().Problem->Active())
            PracticeData().Problem->Refresh();
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
    }
}

// Finds or makes the patient's VISIT 0 row, opens the EMR on its record number and goes to the
// medications there.
void TPatientNotesPage::GotoMedicationsList1Click()
{
    const QString code = PatientCode();
    if (code.isEmpty())
        return;
    qint64 visitRecNo = 0;
    try {
        // The EMR serves a patient without a visit through the patient's VISIT 0 row.
        TTable visits;
        CloneTableSettings(visits, *PracticeData().Visit);
        visits.Open();
        // The values follow the order of the field names: 0 for VISIT, then the patient code.
        if (visits.Locate(QStringLiteral("VISIT;PATIENT"), {0, code})) {
            visitRecNo = visits.RecNo();
        } else {
            // Made once: the next call for this patient finds the row through Locate and adds no
            // second one.
            visits.Insert();
            Field(visits, "VISIT").SetAsInteger(0);
            Field(visits, "PATIENT").SetAsString(code);
            Field(visits, "CHECK_IN").SetAsString(QString());
            visits.Post();
            visitRecNo = visits.RecNo();
        }
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
        return;
    }
    // No window may come back; the row made above stays on file and is used again next time.
    TEMRForm *emr = OpenEMRForPatient(code, visitRecNo);
    if (!emr)
        return;
    emr->SetNavButtonCaption(3, QStringLiteral("&Visit Detail"));
    emr->PanelMeds->SpeedButtonMedsClick();
    for (int tag : {0, 13, 3, 11})
        emr->EnableNavButton(tag, false);
}

void TPatientNotesPage::InsertTemplate1Click()
{
    if (!m_patient)
        return;
    // The callback lets InsertTemplate ask for the patient to be put into edit; false means that
    // it was not possible and the user has been told.
    InsertTemplate(this, ShownMemo(), *m_patient, [this] { return EditPatient(); });
}

// Copies text from the memo into a new history note after the user has checked it in a dialog. The
// patient is posted first, and a failed post ends the command. The memo keeps its text.
void TPatientNotesPage::MenuLocktoHistoryClick()
{
    if (!m_form->PostPatient() || PatientCode().isEmpty() || !TableNotesHistory->Active())
        return;
    QPlainTextEdit *memo = ShownMemo();
    // Qt returns a selection with paragraph separators (U+2029) in place of line ends, so they are
    // turned back into newlines. Without that a selection of two lines would be stored as one.
    QString text = memo->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // With nothing selected the whole memo is taken.
    if (text.isEmpty())
        text = memo->toPlainText();
    TNotesForm *dialog = nullptr;
    CreateLocalisedForm(dialog, this);
    // Deletes the dialog on every way out, the early return included, instead of leaving it to
    // live as long as its parent page.
    const std::unique_ptr<TNotesForm> owner(dialog);
    dialog->Memo1->setPlainText(text);
    dialog->MaskEditDate->setText(DateToShortText(Today()));
    dialog->MaskEditProvider->setText(Text(*m_patient, "PROVIDER").trimmed());
    if (dialog->ShowModal() != 13)
        return;
    try {
        // Converted before the Insert, so a date that cannot be read ends in the handler below
        // with no half-made row.
        const QDate date = EditTextToDate(DateEditText(dialog->MaskEditDate));
        PostPendingNote();
        TableNotesHistory->Insert();
        Field(*TableNotesHistory, "NOTES").SetAsString(dialog->Memo1->toPlainText());
        // A blank date is no error: the row keeps the current date it got from
        // TableNotesHistoryNewRecord.
        if (date.isValid())
            Field(*TableNotesHistory, "DATE").SetAsDate(date);
        Field(*TableNotesHistory, "PROVIDER")
            .SetAsString(dialog->MaskEditProvider->text().trimmed());
        TableNotesHistory->Post();
    } catch (const EConvertError &error) {
        Fail(error.Message());
    } catch (const EDatabaseError &error) {
        Fail(error.Message());
    }
    LoadGrid();
}

// Dictation is taken before the patient is put into edit, so the record is not held while the user
// speaks.
void TPatientNotesPage::SpeedButtonDictateClick()
{
    QString dictated;
    if (!TakeDictation(this, dictated, m_form->WindowTitle))
        return;
    if (!m_patient || !m_patient->HasRecord())
        return;
    try {
        // A patient already in edit or being inserted stays in that state.
        if (m_patient->State() == TDataSetState::Browse)
            m_patient->Edit();
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
        return;
    }
    QPlainTextEdit *memo = ShownMemo();
    const char *field = memo == DBMemo_Progress ? "NOTES" : "ADMIN";
    // The memo is read after Edit, because going into edit shows the record again and a text taken
    // earlier might be out of date.
    const QString text = AddDictation(memo->toPlainText(), dictated);
    Field(*m_patient, field).SetAsString(text);
}

// Callers make sure that m_patient is set. Every state other than browsing counts as ready, so a
// newly inserted patient passes too; ButtonSpellingClick has its own test for that case.
bool TPatientNotesPage::EditPatient()
{
    if (m_patient->State() != TDataSetState::Browse)
        return true;
    try {
        m_patient->Edit();
        return true;
    } catch (const EDatabaseError &error) {
        Refuse(error.Message());
        return false;
    }
}

QPoint TPatientNotesPage::MenuPosition() const
{
    return PointAboveButton(*PopupMenuNotes, *ButtonNotesMenu);
}

// Reads the whole file before touching the patient, so a file that cannot be read leaves the
// record as it was. The line end after the last line is dropped: a file with two lines gives "a",
// a newline and "b".
void TPatientNotesPage::MenuImportClick(const QString &fileName)
{
    if (!m_patient || PatientCode().isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Refuse(file.fileName() + QStringLiteral(": ") + file.errorString());
        return;
    }
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    if (in.status() != QTextStream::Ok) {
        Refuse(file.fileName() + QStringLiteral(": ") + file.errorString());
        return;
    }
    // Through the clipboard, as a paste by hand: the text stays there for another paste.
    QApplication::clipboard()->setText(lines.join(u'\n'));
    QPlainTextEdit *memo = ShownMemo();
    // Going into edit shows the record again; the text goes where the caret was.
    const int caret = memo->textCursor().position();
    if (!EditPatient())
        return;
    memo->setFocus();
    QTextCursor at = memo->textCursor();
    // The record shown after Edit can be shorter than before: a caret at 500 in a text that now
    // has 420 characters is put at 420. Setting the position also clears a selection, so the paste
    // replaces nothing.
    at.setPosition(std::min(caret, int(memo->toPlainText().size())));
    memo->setTextCursor(at);
    memo->paste();
    // Carries the pasted text from the memo into the bound field now, without waiting for the user
    // to leave the memo.
    m_form->DSPatient->WriteAll();
}

// An existing file is overwritten, as Truncate empties it on opening.
void TPatientNotesPage::MenuExportClick(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        Refuse(file.fileName() + QStringLiteral(": ") + file.errorString());
        return;
    }
    QTextStream out(&file);
    // Each line gets a line end, the last one too; an empty memo gives a file with one empty line.
    for (const QString &line : ShownMemo()->toPlainText().split(u'\n'))
        out << line << '\n';
    // The stream buffers its output, so a write error shows in the status after the flush and not
    // before.
    out.flush();
    // A full disk must not pass for a written file.
    if (out.status() != QTextStream::Ok || !file.flush())
        Refuse(file.fileName() + QStringLiteral(": ") + file.errorString());
}

void TPatientNotesPage::ButtonSpellingClick()
{
    if (!m_patient || !m_patient->Active() || PageControlNotes->currentWidget() == TabSheetNotesHistory)
        return;
    if (!EditPatient())
        return;
    // A patient not saved yet has nothing to check against.
    if (m_patient->State() != TDataSetState::Edit)
        return;
    QPlainTextEdit *memo = ShownMemo();
    CheckNotesSpelling(memo);
    // The corrections were made in the memo, so they are written to the record's fields here.
    m_form->DSPatient->WriteAll();
}

// Gives the lines for the sub-page in view, under a line with the patient's name. Without a
// patient record the list is empty, and on the history page without a note just the name is
// printed.
QStringList TPatientNotesPage::PrintLines() const
{
    QStringList lines;
    if (!m_patient || !m_patient->HasRecord())
        return lines;
    lines << TranslateText(QStringLiteral("Patient:")) + QStringLiteral(" \t")
                 + Text(*m_patient, "FULLNAME").trimmed();
    // Stored text may have Windows line ends; splitting at the newline alone would leave a
    // carriage return at the end of each printed line.
    const auto memoLines = [](const QString &text) {
        QString plain = text;
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return plain.split(u'\n');
    };
    if (PageControlNotes->currentWidget() == TabSheetProgress) {
        lines << QString() << memoLines(Text(*m_patient, "NOTES"));
    } else if (PageControlNotes->currentWidget() == TabSheetAdmin) {
        lines << QString() << memoLines(Text(*m_patient, "ADMIN"));
    } else if (TableNotesHistory->Active() && TableNotesHistory->HasRecord()) {
        // A cursor made for this one lookup, so printing moves neither the shared Employee table
        // nor m_employee.
        TTable employee;
        CloneTableSettings(employee, *PracticeData().Employee);
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        employee.Open();
        const bool found =
            employee.FindKey({Text(*TableNotesHistory, "PROVIDER").trimmed()});
        const QDate date = Field(*TableNotesHistory, "DATE").AsDate();
        lines << QStringLiteral("Date/Time: \t")
                     + (date.isValid() ? DateToShortText(date) : QString()) + u' '
                     + Text(*TableNotesHistory, "TIME_STR");
        lines << QStringLiteral("Provider: \t")
                     + (found ? Text(employee, "LASTNAME").trimmed() : QString())
                     + QStringLiteral(", ")
                     + (found ? Text(employee, "FIRSTNAME").trimmed() : QString());
        lines << QString() << memoLines(Text(*TableNotesHistory, "NOTES"));
    }
    return lines;
}

// The lines are gathered after the print dialog is accepted, so cancelling reads no tables.
void TPatientNotesPage::BitBtnPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    PrintStrings(PrintLines(), &printer);
}

// Works on whichever notes cursor it is given, with a current record as the precondition. It shows
// no errors itself: the caller gets either Changed or a text in Error, and neither of them when
// the user cancelled or the note was read-only.
TNoteEditResult EditNoteInDialog(QWidget *parent, TTable &notes, const QString &patientCode,
                                 bool readOnly)
{
    TNoteEditResult result;
    // Remembered because the cursor may stand elsewhere once the dialog has closed.
    const qint64 recno = notes.RecNo();
    TNoteDialogRequest request;
    request.NoteText = Text(notes, "NOTES");
    request.PatientCode = patientCode;
    request.ProviderCode = Text(notes, "PROVIDER");
    request.NoteDate = Field(notes, "DATE").AsDate().startOfDay();
    request.Category = Text(notes, "CATEGORY");
    // The caller can ask for read-only; otherwise the date of the note decides.
    request.ReadOnly = readOnly || NoteIsReadOnlyAt(Field(notes, "DATE").AsDate(), EMRNow());
    const TNoteDialogAnswer answer = ShowNoteDialog(parent, request);
    // The second test keeps a read-only note unwritten even when the dialog was closed with 13.
    if (answer.ResultCode != 13 || request.ReadOnly)
        return result;
    try {
        // Some other edit may be pending on this cursor; it is stored before the cursor moves back
        // to the note.
        if (Editing(notes))
            notes.Post();
        if (notes.RecNo() != recno)
            notes.GotoRecord(recno);
        // The edit reads the note as stored now: a change another workstation made while the
        // dialog was open is not overwritten unseen.
        notes.Edit();
        if (Text(notes, "NOTES") != request.NoteText) {
            notes.Cancel();
            result.Error = QStringLiteral("The note was changed on another workstation. "
                                          "Open it again to see the change.");
            return result;
        }
        // Emptying the text is the same as deleting the note. The edit is cancelled first, so that
        // the delete starts from a browsed record.
        if (answer.NoteText.trimmed().isEmpty()) {
            notes.Cancel();
            notes.Delete();
        } else {
            Field(notes, "NOTES").SetAsString(answer.NoteText);
            Field(notes, "CATEGORY").SetAsString(answer.Category);
            notes.Post();
        }
        // Reached after the post or delete has gone through, so Changed is never set together with
        // an error.
        result.Changed = true;
    } catch (const EDatabaseError &error) {
        // Ends the edit, so that the row is not left held after a failure.
        if (notes.Active() && Editing(notes))
            notes.Cancel();
        result.Error = error.Message();
    }
    return result;
}
