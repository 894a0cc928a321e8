/*
 * Opens the EMR screen on a checked-in visit, clicks through its notes, reminders and past-visit
 * panels, and compares grids, memos and stored rows with exact texts. A test first adds its rows,
 * then calls Open with the tag of a bar button, then queues answers for the note dialog before the
 * click that asks for one. The hook of TScriptedNoteDialog takes the place of the dialog and
 * records what it was asked. Fixture, patients and diagnosis are shared by all tests, while init
 * resets visits, notes, reminders, rights, clock and dialog script, so the order of the tests does
 * not matter to those.
 */
#include "emrfixture.h"
#include "growthfiles.h"

#include "data/tableservices.h"
#include "emr/notedetailform.h"
#include "emr/printvisitform.h"
#include "framework/dialogseam.h"
#include "patients/notedialoghook.h"
#include "patients/recallform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

// The notes, reminders and past-visit panels of the EMR screen, driven from the bar.

namespace {

// The visit that Open adds and goes to; a new note made on the screen is expected to carry it in
// its VISIT field.
constexpr qint64 OpenVisit = 30000001;
// Column numbers of the notes grid, used with Column(); they must follow the order of the columns
// in DBGridNotes.
enum { NoteDate, NoteTime, NoteProvider, NoteText };

// The note dialog as the user answers it: every request kept, the queued answers given.
struct TScriptedNoteDialog
{
    // Grows through a whole test, so the second dialog of a test is Requests.at(1).
    QList<TNoteDialogRequest> Requests;
    // Taken from the front, one for each dialog. An empty queue yields a default-built answer,
    // which newNoteAndSyncState uses as its cancelled dialog.
    QList<TNoteDialogAnswer> Answers;

    void Install()
    {
        // The hook keeps a pointer to this object, so the object must stay at its address for as
        // long as the hook is installed.
        SetNoteDialogHook([this](QWidget *, const TNoteDialogRequest &request) {
            Requests.append(request);
            return Answers.isEmpty() ? TNoteDialogAnswer{} : Answers.takeFirst();
        });
    }
    // Has to be called before the click that opens the dialog, because the hook answers at once.
    // An answer that no dialog takes would go to the next one.
    void Accept(const QString &text, const QString &category = {})
    {
        TNoteDialogAnswer answer;
        answer.ResultCode = 13;
        answer.NoteText = text;
        answer.Category = category;
        Answers.append(answer);
    }
};

// Gives one entry for each row, so an index in the list is a row number. A cell without an item
// gives an empty text and looks the same as a cell holding one.
QStringList Column(QTableWidget *grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts.append(grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

class TstEMRNotes : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    TScriptedNoteDialog m_dialog;

    // The screen on the patient's checked-in visit, the panel of the bar's tag opened.
    TEMRForm *Open(int tag, const QString &patient = QStringLiteral("SMITH"))
    {
        // The visit is dated by the fixture's clock, so a test that needs another day must set Now
        // before calling Open.
        m_fx.AddVisit(OpenVisit, patient, {{"DATE_IN", m_fx.Now.date()}});
        TEMRForm *form = m_fx.OpenList();
        // A null result means the visit was not found in the list; callers check it with QVERIFY
        // before touching a panel.
        if (!TEMRFixture::GoToVisit(*form, OpenVisit))
            return nullptr;
        // The screen is used again and its category edit keeps its text.
        form->PanelNotes->MaskEditHistoryCategory->clear();
        // A negative tag leaves the screen on the panel it opens with. refusals() needs this, as
        // it clicks the bar itself once the rights are cut.
        if (tag >= 0)
            form->FindNavButton(tag)->click();
        return form;
    }

    // Adds a note for SMITH and returns its record number. The defaults describe a synchronised
    // note of 9 May 2024, one day before the fixed clock.
    qint64 AddNote(const QVariantMap &more)
    {
        QVariantMap values{{"PATIENT", "SMITH"}, {"DATE", QDate(2024, 5, 9)}, {"TIME", 900},
                           {"PROVIDER", "DR1"}, {"NOTES", "Seen."}, {"SYNC_STAT", 0}};
        // Inserting a map replaces the values of keys already present, so passing TIME 1159
        // overrides the default 900 and leaves the other defaults alone.
        values.insert(more);
        return m_fx.Add(*m_fx.Form->NotesHistory, values);
    }

    // The stored notes, each as its fields' texts, in the order of their record numbers.
    QList<QVariantMap> Notes()
    {
        // A table object of its own is walked from first to last, so reading the stored rows does
        // not move the cursor of the form's table, on which the panels work.
        TTable notes;
        CloneTableSettings(notes, *m_fx.Form->NotesHistory);
        notes.Open();
        QList<QVariantMap> rows;
        for (notes.First(); !notes.Eof(); notes.Next()) {
            QVariantMap row;
            for (const char *name :
                 {"PATIENT", "TIME", "VISIT", "PROVIDER", "CATEGORY", "NOTES", "SYNC_STAT"})
                row.insert(QLatin1String(name),
                           notes.FieldByName(QLatin1String(name)).AsString());
            // The date is written in ISO form, 2024-05-10 for example, so comparisons do not
            // depend on the date format of the screen.
            row.insert(QStringLiteral("DATE"),
                       notes.FieldByName(QStringLiteral("DATE")).AsDate().toString(Qt::ISODate));
            // The record number identifies a note across edits, when its text, category and sync
            // state may all have changed.
            row.insert(QStringLiteral("RECNO"), notes.RecNo());
            rows.append(row);
        }
        return rows;
    }

    // Reads the table afresh on each call, so it sees what the last click stored. An empty map
    // means that no such record is left, which is how a deletion is checked.
    QVariantMap Note(qint64 recno)
    {
        for (const QVariantMap &row : Notes())
            if (row.value("RECNO").toLongLong() == recno)
                return row;
        return {};
    }

    // The memo and the edit button work on the grid's current row, so a row has to be chosen
    // before either is used.
    static void SelectNote(TEMRForm *form, int row) { form->PanelNotes->DBGridNotes->setCurrentCell(row, 0); }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        RegisterFormFactory(72, [] { return CreateLocalisedForm(RecallForm); });
        // BOY has the birth date and sex that pastVisitVitals needs for its percentiles. The row
        // is added once, as init does not empty the patient table.
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "BOY"}, {"LASTNAME", "BOY"}, {"FULLNAME", "BOY"},
                                       {"BIRTHDATE", QDate(2002, 3, 1)}, {"SEX", "M"},
                                       {"CLIENTTYPE", "S"}, {"CLIENT", "BOY"}});
        // The one diagnosis code added here. pastVisits also uses 999.99, without adding it, to
        // see what happens to a code with no description.
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "250.00"}, {"DESC", "Diabetes mellitus"}});
    }
    void cleanupTestCase()
    {
        RegisterNoteDetailForm();
        m_fx.Stop();
    }
    void init()
    {
        // A test such as search() returns with its screen open, and so does a test whose check
        // fails halfway. The screen is closed before its tables are emptied beneath it.
        if (EMRForm && EMRForm->isVisible()) {
            TMessageRecorder messages;
            TEMRForm *open = EMRForm;
            m_fx.Close(open);
        }
        // Patients and diagnoses are missing here on purpose: initTestCase adds them once and the
        // later tests still need them.
        for (TTable *table : {m_fx.Form->Visit, m_fx.Form->NotesHistory, m_fx.Form->Recall})
            m_fx.Clear(*table);
        m_fx.SecurityOff();
        // The ages and dates in the tests count from this moment: 7 May is three days old, 10 May
        // is today, and a new note gets TIME 1200.
        m_fx.Now = QDateTime(QDate(2024, 5, 10), QTime(12, 0));
        // Assigning an empty script keeps the object at its address and drops unused answers, so
        // none reaches the next test.
        m_dialog = {};
        m_dialog.Install();
    }

    // The note list's rows: the 12-hour time, the note's first displayed line, the provider.
    void noteListRows()
    {
        const QString longNote = QStringLiteral(
            "Patient reports improvement since the last visit and wants to stop the drops.");
        // TIME holds hours times 100 plus minutes, so 1305 is shown as 01:05 PM. The edges are
        // noon, which stays 12:00 PM, and midnight, whose 0 is shown as 00:00 AM.
        const QList<std::tuple<int, QString, QString, QString>> cases{
            // TIME, NOTES, shown time, shown note
            {0, QStringLiteral("Call back."), QStringLiteral("00:00 AM"),
             QStringLiteral("Call back.")},
            {1159, QStringLiteral("Fine\r\n"), QStringLiteral("11:59 AM"), QStringLiteral("Fine")},
            {1200, longNote, QStringLiteral("12:00 PM"), QString()},
            {1305, QString(), QStringLiteral("01:05 PM"), QString()},
            {2359, QStringLiteral("Late"), QStringLiteral("11:59 PM"), QStringLiteral("Late")}};
        int day = 1;
        // The cases get the days 1 to 5 April in turn, so the list shows them backwards: the last
        // case, 2359, is row 0 and the first, 0, is row 4.
        for (const auto &[time, notes, shownTime, shown] : cases)
            AddNote({{"TIME", time}, {"NOTES", notes}, {"DATE", QDate(2024, 4, day++)}});
        TEMRForm *form = Open(11);
        QVERIFY(form);
        QCOMPARE(form->CurrentPanel, form->PanelNotes);
        // Newest first.
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteTime),
                 (QStringList{"11:59 PM", "01:05 PM", "12:00 PM", "11:59 AM", "00:00 AM"}));
        // The notes store the code DR1, while the grid shows the name belonging to it.
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteProvider).first(), QStringLiteral("Doe, J"));
        const QStringList texts = Column(form->PanelNotes->DBGridNotes, NoteText);
        QCOMPARE(texts.at(0), QStringLiteral("Late"));
        QCOMPARE(texts.at(1), QString());
        // Stored as "Fine" with a line break after it; the break must not show in the cell.
        QCOMPARE(texts.at(3), QStringLiteral("Fine"));
        QCOMPARE(texts.at(4), QStringLiteral("Call back."));
        // A long note: its first line in the 90-pixel box, then the dots.
        QVERIFY2(texts.at(2).endsWith(QStringLiteral("...")), qPrintable(texts.at(2)));
        // With the three dots cut off, what remains must be the start of the note. Where the text
        // is cut depends on the font, so no exact length is expected.
        QVERIFY(longNote.startsWith(texts.at(2).chopped(3)));
        QVERIFY(texts.at(2).size() < longNote.size());
        // Row 2 is the note of 3 April, the long one. The memo shows it in full although the cell
        // is shortened.
        SelectNote(form, 2);
        QCOMPARE(form->PanelNotes->DBMemoRecord->toPlainText(), longNote);
    }

    // A note three days old is only shown; a younger one emptied with OK is deleted.
    void agedNotesAndDeletion()
    {
        // With the clock at 10 May, this note is three days old and the next one two, the two
        // sides of the limit.
        const qint64 old = AddNote({{"DATE", QDate(2024, 5, 7)}, {"NOTES", "Old"}});
        const qint64 young = AddNote({{"DATE", QDate(2024, 5, 8)}, {"NOTES", "Young"}});
        TEMRForm *form = Open(11);
        QVERIFY(form);
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"Young", "Old"}));

        m_dialog.Accept(QString()); // the user empties the old note: it is only shown
        SelectNote(form, 1);
        form->PanelNotes->ButtonEditNote->click();
        QCOMPARE(m_dialog.Requests.size(), 1);
        QVERIFY(m_dialog.Requests.at(0).ReadOnly);
        QCOMPARE(m_dialog.Requests.at(0).NoteText, QStringLiteral("Old"));
        // The scripted dialog returned an empty text for this read-only request too. The stored
        // text is unchanged, so an answer to a read-only dialog is not written back.
        QCOMPARE(Note(old).value("NOTES").toString(), QStringLiteral("Old"));

        // Spaces and line breaks alone count as an empty note, so this answer must delete the
        // record just as an empty string would.
        m_dialog.Accept(QStringLiteral("  \r\n"));
        SelectNote(form, 0);
        TMessageRecorder messages;
        form->PanelNotes->ButtonEditNote->click();
        QVERIFY(!m_dialog.Requests.at(1).ReadOnly);
        QCOMPARE(messages.Count(), 0); // no further question
        QVERIFY(Note(young).isEmpty());
        QVERIFY(!Note(old).isEmpty());
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"Old"}));
    }

    // The search: the provider alone decides when a category is typed too; a date still
    // being typed keeps the last search.
    void search()
    {
        // Provider and category are mixed so that each search leaves a different set of rows, and
        // the days 1 to 3 May fix the order in which they are listed.
        AddNote({{"PROVIDER", "DRJ"}, {"CATEGORY", "GEN"}, {"NOTES", "J gen"},
                 {"DATE", QDate(2024, 5, 1)}});
        AddNote({{"PROVIDER", "DR1"}, {"CATEGORY", "LAB"}, {"NOTES", "1 lab"},
                 {"DATE", QDate(2024, 5, 2)}});
        AddNote({{"PROVIDER", "DRJ"}, {"CATEGORY", "LAB"}, {"NOTES", "J lab"},
                 {"DATE", QDate(2024, 5, 3)}});
        // Matches provider DRJ but belongs to DOE, so it would show up if a search lost its limit
        // to the patient.
        AddNote({{"PATIENT", "DOE"}, {"PROVIDER", "DRJ"}, {"NOTES", "other patient"}});
        TEMRForm *form = Open(11);
        QVERIFY(form);
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"J lab", "1 lab", "J gen"}));

        // The grid follows the typing with no button pressed, and the lower-case text finds the
        // notes stored with LAB.
        form->PanelNotes->MaskEditHistoryCategory->setText(QStringLiteral("lab"));
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"J lab", "1 lab"}));
        form->PanelNotes->MaskEditHistoryProvider->setText(QStringLiteral("DRJ"));
        // "J gen" is listed although "lab" is still typed. If both fields counted, "J lab" would
        // be the one row left.
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"J lab", "J gen"}));
        form->PanelNotes->MaskEditHistoryProvider->clear();
        form->PanelNotes->MaskEditHistoryCategory->clear();

        // A start date alone leaves the end open and includes its own day: 2 May stays in the list
        // and 1 May drops out.
        form->PanelNotes->MaskEditHistoryDate1->setText(QStringLiteral("05/02/2024"));
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"J lab", "1 lab"}));
        // The end date includes its day as well, so the same date in both fields finds the notes
        // of that one day.
        form->PanelNotes->MaskEditHistoryDate2->setText(QStringLiteral("05/02/2024"));
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"1 lab"}));
        // Half a date: the last search stays until the date is whole again.
        form->PanelNotes->MaskEditHistoryDate2->setText(QStringLiteral("05/0"));
        // Had the half date been read as no end date, "J lab" of 3 May would be back in the list.
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"1 lab"}));
        form->PanelNotes->MaskEditHistoryDate2->setText(QStringLiteral("05/03/2024"));
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"J lab", "1 lab"}));
        form->PanelNotes->MaskEditHistoryDate1->clear();
        form->PanelNotes->MaskEditHistoryDate2->clear();
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"J lab", "1 lab", "J gen"}));

        // Back on the panel: dates and provider cleared, the kept category still choosing.
        form->PanelNotes->MaskEditHistoryDate1->setText(QStringLiteral("05/03/2024"));
        form->PanelNotes->MaskEditHistoryProvider->setText(QStringLiteral("DR1"));
        form->PanelNotes->MaskEditHistoryCategory->setText(QStringLiteral("LAB"));
        // Going to the reminders and returning is what clears the fields. If the start date of 3
        // May and provider DR1 had stayed, no note would match, since the DR1 note is of 2 May.
        form->FindNavButton(10)->click();
        form->FindNavButton(11)->click();
        QCOMPARE(form->PanelNotes->MaskEditHistoryProvider->text(), QString());
        QCOMPARE(form->PanelNotes->MaskEditHistoryCategory->text(), QStringLiteral("LAB"));
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText), (QStringList{"J lab", "1 lab"}));
    }

    // A new note's row values; SYNC_STAT 1 stays while the laptops have not taken the note,
    // a synchronised note becomes 2 when edited.
    void newNoteAndSyncState()
    {
        // Keeps the default SYNC_STAT 0, so it stands for a note already taken over, in contrast
        // to the one made by the button.
        const qint64 synced = AddNote({{"DATE", QDate(2024, 5, 9)}, {"NOTES", "Synced"}});
        TEMRForm *form = Open(11);
        QVERIFY(form);
        m_dialog.Accept(QStringLiteral("New one\r\n"), QStringLiteral("GEN"));
        form->PanelNotes->ButtonNewNote->click();
        QCOMPARE(m_dialog.Requests.size(), 1);
        QCOMPARE(m_dialog.Requests.at(0).PatientCode, QStringLiteral("SMITH"));
        // ANN is offered to the dialog and is also stored below, although the note added above
        // belongs to DR1.
        QCOMPARE(m_dialog.Requests.at(0).ProviderCode, QStringLiteral("ANN"));
        QVERIFY(!m_dialog.Requests.at(0).ReadOnly);
        QList<QVariantMap> rows = Notes();
        QCOMPARE(rows.size(), 2);
        // Notes() lists by record number, so the record just made comes after the one added at the
        // start. In the grid it is the other way round, newest first.
        const QVariantMap made = rows.at(1);
        QCOMPARE(made.value("PATIENT").toString(), QStringLiteral("SMITH"));
        QCOMPARE(made.value("DATE").toString(), QStringLiteral("2024-05-10"));
        QCOMPARE(made.value("TIME").toString(), QStringLiteral("1200"));
        QCOMPARE(made.value("PROVIDER").toString(), QStringLiteral("ANN"));
        QCOMPARE(made.value("VISIT").toString(), QString::number(OpenVisit));
        QCOMPARE(made.value("CATEGORY").toString(), QStringLiteral("GEN"));
        // The line break at the end is stored as typed; the list drops it when it shows the first
        // line.
        QCOMPARE(made.value("NOTES").toString(), QStringLiteral("New one\r\n"));
        QCOMPARE(made.value("SYNC_STAT").toString(), QStringLiteral("1"));
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteDate).first(), QStringLiteral("05/10/2024"));
        QCOMPARE(Column(form->PanelNotes->DBGridNotes, NoteText).first(), QStringLiteral("New one"));

        // Edited later: the new note stays 1, the synchronised one becomes 2.
        m_dialog.Accept(QStringLiteral("Changed"), QStringLiteral("LAB"));
        // Row 0 is the new note of 10 May and row 1 the synchronised one of 9 May.
        SelectNote(form, 0);
        form->PanelNotes->ButtonEditNote->click();
        // The note is looked up by its number from here on, since its text and category have just
        // been replaced.
        const qint64 newRecno = made.value("RECNO").toLongLong();
        QCOMPARE(Note(newRecno).value("NOTES").toString(), QStringLiteral("Changed"));
        QCOMPARE(Note(newRecno).value("CATEGORY").toString(), QStringLiteral("LAB"));
        QCOMPARE(Note(newRecno).value("SYNC_STAT").toString(), QStringLiteral("1"));
        m_dialog.Accept(QStringLiteral("Synced too"));
        SelectNote(form, 1);
        form->PanelNotes->ButtonEditNote->click();
        QCOMPARE(Note(synced).value("NOTES").toString(), QStringLiteral("Synced too"));
        QCOMPARE(Note(synced).value("SYNC_STAT").toString(), QStringLiteral("2"));

        // A cancelled dialog or a blank new note stores nothing.
        form->PanelNotes->ButtonNewNote->click();
        // The click above found no queued answer and stood for the cancelled dialog. This answer
        // is the other case, accepted with nothing but a space and a line break.
        m_dialog.Accept(QStringLiteral(" \r\n"));
        form->PanelNotes->ButtonNewNote->click();
        QCOMPARE(Notes().size(), 2);
    }

    // Every refusal, worded exactly, with nothing changed and no dialog shown.
    void refusals_data()
    {
        QTest::addColumn<QString>("control"); // a button of the notes panel, or "tag N"
        QTest::addColumn<QList<int>>("rights");
        QTest::addColumn<QString>("message");
        // The full set of clearances used on these panels. The rows below tie 76 to the notes, 19
        // to the reminders, 58 to the past visits, 77 to adding and 78 to modifying notes.
        const QList<int> all{54, 57, 58, 19, 76, 77, 78};
        // Takes one clearance out of the full set, so a refusal can be put down to that one alone.
        const auto without = [&all](int feature) {
            QList<int> rights = all;
            rights.removeAll(feature);
            return rights;
        };
        const QString access =
            QStringLiteral("Password clearance does not allow access to this feature.");
        QTest::newRow("notes") << "tag 11" << without(76) << access;
        QTest::newRow("reminders") << "tag 10" << without(19) << access;
        QTest::newRow("past visits") << "tag 9" << without(58) << access;
        QTest::newRow("new") << "ButtonNewNote" << without(77)
                             << "No password clearance to add new.";
        QTest::newRow("edit, 78") << "ButtonEditNote" << without(78)
                                  << "No password clearance to modify.";
        QTest::newRow("edit, 77") << "ButtonEditNote" << without(77)
                                  << "No password clearance to edit note.";
        // Without both, the right to modify is the one named.
        QTest::newRow("edit, 77 and 78") << "ButtonEditNote" << QList<int>{54, 57, 58, 19, 76}
                                         << "No password clearance to modify.";
        QTest::newRow("word list") << "ButtonWordList" << without(77)
                                   << "No password clearance to edit note.";
    }
    void refusals()
    {
        QFETCH(QString, control);
        QFETCH(QList<int>, rights);
        QFETCH(QString, message);
        // Two notes, one synchronised and one not, so a change to either a text or a sync state
        // would show in the comparison with before.
        AddNote({{"NOTES", "Kept"}});
        AddNote({{"DATE", QDate(2024, 5, 10)}, {"NOTES", "Kept too"}, {"SYNC_STAT", 1}});
        const QList<QVariantMap> before = Notes();
        // The screen is opened while security is still off. With the rights already cut, Open's
        // own click on the bar could be refused before the step under test.
        TEMRForm *form = Open(control.startsWith(QLatin1String("tag")) ? -1 : 11);
        QVERIFY(form);
        QWidget *panel = form->CurrentPanel;
        m_fx.SetRights(rights);
        TMessageRecorder messages;
        // Skipping the four characters of "tag " leaves the number, so "tag 11" clicks the button
        // of tag 11. Other values are the object name of a push button on the form.
        if (control.startsWith(QLatin1String("tag")))
            form->FindNavButton(control.mid(4).toInt())->click();
        else
            form->findChild<QPushButton *>(control)->click();
        // Exactly one message is expected, so a refusal must stop the action there and not go on
        // to a second check with its own message.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(form->CurrentPanel, panel);
        QCOMPARE(Notes(), before);
        QVERIFY(m_dialog.Requests.isEmpty());
    }

    // "Word Li&st..." stores an empty note and opens the word list on it; OK comes back.
    void wordList()
    {
        TEMRForm *form = Open(11);
        QVERIFY(form);
        form->PanelNotes->ButtonWordList->click();
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        QCOMPARE(form->PanelExam->ExamCode(), QStringLiteral("NOTES"));
        // The word list is pointed at the form's own notes table, so chosen words go into the
        // record that was just stored, through the same cursor.
        QCOMPARE(form->PanelExam->ExamTargetTable, form->TableNotesHistory);
        QCOMPARE(form->PanelExam->ExamTargetField, QStringLiteral("NOTES"));
        QVERIFY(form->PanelExam->ComboBoxExam->isVisibleTo(form->PanelExam));
        // The record is already in the table before a word has been chosen, and it carries the
        // sync state of a new note.
        QCOMPARE(Notes().size(), 1);
        QCOMPARE(Notes().first().value("SYNC_STAT").toString(), QStringLiteral("1"));
        form->PanelExam->ButtonExamOK->click();
        QCOMPARE(form->CurrentPanel, form->PanelNotes);
        QCOMPARE(form->PanelNotes->DBGridNotes->rowCount(), 1);
    }

    // Reminders from today unless past dates are included; "&New" through the reminder
    // window, filled for the patient.
    void reminders()
    {
        // The rows are added out of date order, so the lists checked below show that the panel
        // sorts by date: 5 January, 10 May, 1 June.
        m_fx.Add(*m_fx.Form->Recall, {{"PATIENT", "SMITH"}, {"CLIENT", "SMITH"},
                                      {"DATE", QDate(2024, 1, 5)}, {"DESC", "Past"}});
        m_fx.Add(*m_fx.Form->Recall, {{"PATIENT", "SMITH"}, {"CLIENT", "SMITH"},
                                      {"DATE", QDate(2024, 6, 1)}, {"DESC", "Coming"},
                                      {"NOTES", "Bring the card."}});
        m_fx.Add(*m_fx.Form->Recall, {{"PATIENT", "SMITH"}, {"CLIENT", "SMITH"},
                                      {"DATE", QDate(2024, 5, 10)}, {"DESC", "Today"}});
        m_fx.Add(*m_fx.Form->Recall, {{"PATIENT", "DOE"}, {"CLIENT", "DOE"},
                                      {"DATE", QDate(2024, 6, 1)}, {"DESC", "Other"}});
        TEMRForm *form = Open(10);
        QVERIFY(form);
        QCOMPARE(form->CurrentPanel, form->PanelRecall);
        // A reminder due today counts as coming. The one from January is hidden, and DOE's is not
        // SMITH's to show.
        QCOMPARE(Column(form->PanelRecall->DBGridRecall, 3), (QStringList{"Today", "Coming"}));
        form->PanelRecall->DBGridRecall->setCurrentCell(1, 0);
        QCOMPARE(form->PanelRecall->DBMemoRecall->toPlainText(), QStringLiteral("Bring the card."));
        form->PanelRecall->CheckBoxRecall->click();
        QCOMPARE(Column(form->PanelRecall->DBGridRecall, 3), (QStringList{"Past", "Today", "Coming"}));
        form->PanelRecall->CheckBoxRecall->click();
        QCOMPARE(Column(form->PanelRecall->DBGridRecall, 3), (QStringList{"Today", "Coming"}));

        // A setting shared by the whole program, from which the new reminder takes its EMPLOYEE.
        // It is emptied again below so that later tests do not inherit it.
        DefaultProvider = QStringLiteral("DR1");
        form->PanelRecall->ButtonRecallNew->click();
        QVERIFY(RecallForm);
        TTable &recall = *RecallForm->TableRecall;
        // The new reminder is filled in but not yet stored, which is why its fields can be read
        // here and thrown away with Cancel.
        QCOMPARE(recall.State(), TDataSetState::Insert);
        QCOMPARE(recall.FieldByName(QStringLiteral("PATIENT")).AsString(), QStringLiteral("SMITH"));
        QCOMPARE(recall.FieldByName(QStringLiteral("CLIENT")).AsString(), QStringLiteral("SMITH"));
        QCOMPARE(recall.FieldByName(QStringLiteral("EMPLOYEE")).AsString(), QStringLiteral("DR1"));
        // Drops the pending record, so the edit below starts from a table with nothing half
        // entered.
        recall.Cancel();

        // Row 1 is "Coming" once past dates are hidden again; the reminder window must open on
        // that same record.
        form->PanelRecall->DBGridRecall->setCurrentCell(1, 0);
        form->PanelRecall->ButtonRecallEdit->click();
        QCOMPARE(RecallForm->TableRecall->FieldByName(QStringLiteral("DESC")).AsString(),
                 QStringLiteral("Coming"));
        RecallForm->close();
        DefaultProvider.clear();
        form->PanelRecall->ButtonRecallOK->click();
        // With a visit open, OK leads to the vitals. patientModeReturnsToTheHistory covers the
        // other way, without a visit.
        QCOMPARE(form->CurrentPanel, form->PanelVitals);
    }

    // The past-visit list and the text shown for a visit.
    void pastVisits()
    {
        // Common values of a visit no longer checked in. Each visit below copies them and adds its
        // own, so the three differ just in the fields listed there.
        const QVariantMap seen{{"PATIENT", "SMITH"}, {"CHECK_IN", "N"}, {"EMPLOYEE", "DR1"},
                               {"VISIT_TYPE", "WELL"}};
        QVariantMap older = seen;
        // Filled with edge cases: a time of 0, a diagnosis code without a record, a plan with
        // blanks around it and a weight of whole pounds.
        older.insert({{"VISIT", 11}, {"DATE_IN", QDate(2024, 1, 2)}, {"TIME_IN", 0},
                      {"COMPLAINT", "Cough"}, {"DIAG1", "250.00"}, {"DIAG2", "999.99"},
                      {"PLAN", "  Rest.  "}, {"WT_LBS", 7}, {"WT_OZS", 0}, {"WT_KGS", 3.18}});
        const qint64 olderRecno = m_fx.Add(*m_fx.Form->Visit, older);
        QVariantMap newer = seen;
        newer.insert({{"VISIT", 12}, {"DATE_IN", QDate(2024, 3, 4)}, {"TIME_IN", 1305}});
        m_fx.Add(*m_fx.Form->Visit, newer);
        QVariantMap never = seen;
        // Later than the other two, so if it were listed it would come last and be the row the
        // panel opens on.
        never.insert({{"VISIT", 0}, {"DATE_IN", QDate(2024, 4, 4)}});
        m_fx.Add(*m_fx.Form->Visit, never);
        AddNote({{"VISIT", 11}, {"NOTES", "Note of the visit"}});

        TEMRForm *form = Open(9);
        QVERIFY(form);
        QCOMPARE(form->CurrentPanel, form->PanelPastVisits);
        // The checked-in visit and the row without a visit number are left out.
        QCOMPARE(Column(form->PanelPastVisits->DBGridEMR, 0), (QStringList{QString(), "03/04/2024"}));
        // The visit of January has TIME_IN 0, and both its date and its time cell are expected to
        // be empty. The 1305 of the March visit becomes 01:05PM, here without a blank before PM.
        QCOMPARE(Column(form->PanelPastVisits->DBGridEMR, 1), (QStringList{QString(), "01:05PM"}));
        QCOMPARE(Column(form->PanelPastVisits->DBGridEMR, 2).first(), QStringLiteral("Doe, J"));
        // The list runs from oldest to newest and opens on its last row, so visit 12 is current
        // before anything is clicked.
        QCOMPARE(form->PanelPastVisits->TablePastVisit->FieldByName(QStringLiteral("VISIT")).AsInteger(), 12);
        QCOMPARE(form->PanelPastVisits->MemoPlan->toPlainText(), QString());

        form->PanelPastVisits->DBGridEMR->setCurrentCell(0, 0);
        // The code 999.99 has no record in the diagnosis table, and the expected text goes
        // straight from 250.00 to the vitals, without a line for it.
        const QString text = form->PanelPastVisits->MemoDiagnosis->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("Chief Complaint:\nCough\n\nDiagnosis:\n"
                                                "250.00\tDiabetes mellitus\n\nVITALS:\n")),
                 qPrintable(text));
        // WT_OZS is 0, so the ounces are left out and the text goes from pounds to kilograms.
        // pastVisitVitals has a visit with ounces.
        QVERIFY(text.contains(QStringLiteral("\nWeight: 7 lbs, 3.18 kgs  ")));
        QVERIFY(text.contains(QStringLiteral("\nHeight: (Not Recorded)\n")));
        QVERIFY(!text.contains(QStringLiteral("Head Circ")));
        // The notes linked by their VISIT number come first and the plan follows, with the blanks
        // around it removed.
        QCOMPARE(form->PanelPastVisits->MemoPlan->toPlainText(),
                 QStringLiteral("Note of the visit\n\nPlan:\nRest."));
        // The function itself uses CR LF, whereas the texts read back from the memo above have
        // plain line feeds. The 11 characters are the heading with a break on either side.
        QCOMPARE(form->PanelPastVisits->GetPastVisitVitals().left(11), QStringLiteral("\r\nVITALS:\r\n"));

        // "View &Detail": a second screen on that visit.
        form->PanelPastVisits->ButtonViewDetail->click();
        // Two EMR screens are open now, so the new one is found as the top-level window of that
        // type other than form.
        TEMRForm *detail = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *emr = qobject_cast<TEMRForm *>(window); emr && emr != form)
                detail = emr;
        QVERIFY(detail);
        // VisitRecNo is the record number returned when the row was added; the number 11 in VISIT
        // is a different value.
        QCOMPARE(detail->VisitRecNo, olderRecno);
        QCOMPARE(detail->TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger(), 11);
        m_fx.Close(detail);

        // "&Print Visit" prepares the encounter dialog on the visit's day.
        TDialogRecorder dialogs;
        bool checked = false;
        // The results are gathered in a flag because QVERIFY returns without a value, which a
        // function returning an int cannot do. The flag starts false, so the test fails if the
        // dialog does not come up.
        dialogs.Answer([&checked](QDialog &dialog) {
            // The cast is unchecked and relies on the print button opening this type of dialog.
            auto &print = static_cast<TPrintVisitForm &>(dialog);
            checked = print.VisitNumber == 11 && print.PatientCode == QStringLiteral("SMITH")
                      && print.BitBtnOK->isHidden()
                      && print.PageControl1->isTabVisible(
                          print.PageControl1->indexOf(print.TabSheetRanges))
                      && print.MaskEditDate1->text() == QStringLiteral("01/02/2024")
                      && print.MaskEditDate2->text() == QStringLiteral("01/02/2024");
            return 0;
        });
        form->PanelPastVisits->ButtonPrintVisit->click();
        QCOMPARE(dialogs.Count(), 1);
        QVERIFY(checked);

        // A double click on a note replaces its text and leaves its category.
        m_dialog.Accept(QStringLiteral("Corrected"), QStringLiteral("LAB"));
        form->PanelPastVisits->DBGridPVNotes->setCurrentCell(0, 0);
        form->PanelPastVisits->DBGridPVNotesDblClick();
        QCOMPARE(m_dialog.Requests.size(), 1);
        // The note keeps the default date of 9 May, one day old, so its age does not make it
        // read-only.
        QVERIFY(!m_dialog.Requests.at(0).ReadOnly);
        QCOMPARE(Notes().first().value("NOTES").toString(), QStringLiteral("Corrected"));
        // The scripted answer carried LAB, yet the category is still empty: this path takes over
        // the text alone.
        QCOMPARE(Notes().first().value("CATEGORY").toString(), QString());
        // Without the clearances to change notes, the note is only shown there too.
        for (const QList<int> &rights : {QList<int>{58, 76, 77}, QList<int>{58, 76, 78}}) {
            // The first list lacks 78 and the second 77, so either one missing is enough to make
            // the note read-only. Both keep 58 and 76.
            m_fx.SetRights(rights);
            // An empty answer would delete or blank an editable note; the text that stays shows
            // the answer was ignored.
            m_dialog.Accept(QString());
            form->PanelPastVisits->DBGridPVNotesDblClick();
            QVERIFY(m_dialog.Requests.last().ReadOnly);
            QCOMPARE(Notes().first().value("NOTES").toString(), QStringLiteral("Corrected"));
        }
        m_fx.SecurityOff();

        // Leaving the panel by this button must take the filter off its table, which would
        // otherwise go on hiding rows.
        form->PanelPastVisits->Button12->click();
        QVERIFY(!form->PanelPastVisits->TablePastVisit->Filtered());
    }

    // The growth percentiles of a past visit's vitals.
    void pastVisitVitals()
    {
        // Born on 1 March 2002, BOY is five years and 15 days old at this visit. The units agree
        // with each other: 43.31 inches are 110.01 cm, and 40 lbs 12 ozs are about 18.5 kg.
        m_fx.Add(*m_fx.Form->Visit,
                 {{"VISIT", 21}, {"PATIENT", "BOY"}, {"CHECK_IN", "N"},
                  {"DATE_IN", QDate(2007, 3, 16)}, {"TIME_IN", 900}, {"HT_IN", 43.31},
                  {"HT_CM", 110.01}, {"WT_LBS", 40}, {"WT_OZS", 12}, {"WT_KGS", 18.5},
                  {"PO1_SAT", 97}, {"PO1_INH", "RA"}, {"PO1_TREAT", true}});
        TEMRForm *form = Open(9, QStringLiteral("BOY"));
        QVERIFY(form);
        // Reads the visit the list stands on. Nothing has to be selected, since this is the one
        // past visit BOY has.
        const QString vitals = form->PanelPastVisits->GetPastVisitVitals();
        QVERIFY2(vitals.contains(QStringLiteral("\r\nHeight: 43.31in , 110.01cm  (56%)\r\n")),
                 qPrintable(vitals));
        // Here the ounces are not zero and are written out, and the percentile follows the
        // kilograms.
        QVERIFY(vitals.contains(QStringLiteral("\r\nWeight: 40 lbs 12 ozs, 18.5 kgs  (49%)\r\n")));
        QVERIFY(vitals.contains(QStringLiteral("-----------\r\nPULSE OXIMETRY:\r\nSat: 97\r\n"
                                               "Inhaled: RA\r\n")));
        // The logical field PO1_TREAT is written as a word, and a line holding a single dot closes
        // the section.
        QVERIFY(vitals.contains(QStringLiteral("Treated: Yes\r\n.\r\n")));
    }

    // A patient served without a visit goes back to the history from both panels.
    void patientModeReturnsToTheHistory()
    {
        // The 0 stands in the place of a visit, so the screen serves the patient alone.
        TEMRForm *form = OpenEMRForPatient(QStringLiteral("SMITH"), 0);
        QVERIFY(form);
        form->ReleaseOnClose = false;
        // Any of the three history panels will do, so the test does not depend on which of them
        // the screen picks for SMITH.
        const auto inHistory = [form] {
            return form->CurrentPanel == form->PanelMH5 || form->CurrentPanel == form->PanelMHY
                   || form->CurrentPanel == form->PanelMHA;
        };
        QVERIFY(inHistory());
        for (const auto &[tag, ok] : {std::pair{11, form->PanelNotes->ButtonNotesCancel},
                                      std::pair{10, form->PanelRecall->ButtonRecallOK}}) {
            form->FindNavButton(tag)->click();
            // Shows that the bar button did leave the history. Without this check, a click that
            // did nothing would let the next check pass.
            QVERIFY(!inHistory());
            ok->click();
            QVERIFY(inHistory());
        }
        m_fx.Close(form);
    }

    void emptyPastVisitList()
    {
        // The checked-in visit added by Open is the one visit in the table, and as it is kept out
        // of the list, no row is left.
        TEMRForm *form = Open(9);
        QVERIFY(form);
        QCOMPARE(form->PanelPastVisits->DBGridEMR->rowCount(), 0);
        // Without a current visit the result is an empty string, with not even the VITALS heading.
        QCOMPARE(form->PanelPastVisits->GetPastVisitVitals(), QString());
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        form->PanelPastVisits->ButtonViewDetail->click();
        form->PanelPastVisits->ButtonPrintVisit->click();
        // Each button answers with its own message, in the order clicked. The print dialog must
        // not appear, as the count of dialogs below confirms.
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Messages().at(0).text, QStringLiteral("No records on file to view."));
        QCOMPARE(messages.Messages().at(1).text, QStringLiteral("No records on file to print."));
        QCOMPARE(dialogs.Count(), 0);
    }
};

} // namespace

QTEST_MAIN(TstEMRNotes)
#include "tst_emrnotes.moc"
