/*
 * Drives the notes page of a real patient form against a test practice database and compares what
 * the grid shows, what is asked and what is stored. A test first writes its rows through helper
 * cursors, then opens the page, works its controls and reads the tables again with fresh cursors.
 * Dialogs and message boxes are answered from queues filled beforehand, so the order of the queued
 * answers must match the order in which the page asks. The fixture, the scripted note dialog and
 * the open form are shared members; they are reset before a test and closed after it. The same
 * program can also run as a child process that holds a row for the locking test.
 */
#include "emrfixture.h"

#include "data/tableservices.h"
#include "emr/notedetailform.h"
#include "emr/notesform.h"
#include "emr/patientnotespage.h"
#include "emr/templateline.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/spellchecker.h"
#include "framework/spellingform.h"
#include "patients/imagerules.h"
#include "patients/notedialoghook.h"
#include "patients/patientimagepage.h"
#include "patients/patientform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>

// The patient file's notes tab: the history list, its rules of age and access, problem and
// allergy entries, templates, locking memo text into the history and dictation.

namespace {

// Column numbers of the history grid, in the order the grid shows them; they are passed to
// Column() and must follow a change of that order.
enum { NoteDate, NoteTime, NoteProvider, NoteText };

// Stands in for the note dialog: it keeps the requests it was given and hands back prepared
// answers, first in, first out.
struct TScriptedNoteDialog
{
    QList<TNoteDialogRequest> Requests;
    QList<TNoteDialogAnswer> Answers;
    // Called inside the hook after the request is recorded and before the answer is taken, so a
    // change made here falls between the page's reading of a note and its storing.
    std::function<void()> WhileOpen; // what happens elsewhere while the dialog is shown

    // The hook captures this object's address, so the object must outlive the hook and must not be
    // moved. Members are looked up at each call, which lets a test queue answers after installing.
    void Install()
    {
        SetNoteDialogHook([this](QWidget *, const TNoteDialogRequest &request) {
            Requests.append(request);
            if (WhileOpen)
                WhileOpen();
            // With nothing queued the caller gets a default answer, so a test that cares about the
            // outcome must queue one for each time the dialog opens.
            return Answers.isEmpty() ? TNoteDialogAnswer{} : Answers.takeFirst();
        });
    }
    void Accept(const QString &text, int meds = 0)
    {
        TNoteDialogAnswer answer;
        answer.ResultCode = 13;
        answer.NoteText = text;
        answer.MedsRequested = meds;
        Answers.append(answer);
    }
};

// A cell without an item gives an empty string, not a gap, so the index in the list stays equal to
// the grid row. SelectNote relies on this.
QStringList Column(QTableWidget *grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts.append(grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

// Qt Test calls init before and cleanup after each test slot, so the tests share one database but
// not their notes, problems or visits. The tests work on the one patient SMITH.
class TstPatientNotes : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    TScriptedNoteDialog m_dialog;
    // Set by OpenNotes and deleted in cleanup, not in the tests, because a failed check leaves a
    // test early.
    TPatientForm *m_form = nullptr;

    // Opens the form on SMITH with the notes tab in front. GotoCode is set before FormSetup runs.
    // The result is null when the tab holds no notes page, so callers check it first. Rows written
    // before this call are the ones the page starts with.
    TPatientNotesPage *OpenNotes()
    {
        CreateLocalisedForm(m_form);
        m_form->GotoCode = QStringLiteral("SMITH");
        m_form->FormSetup();
        m_form->PageControl1->setCurrentWidget(m_form->TabSheetNotes);
        return m_form->TabSheetNotes->findChild<TPatientNotesPage *>();
    }

    // Stores a history note for SMITH and returns its record number, which Note() looks up later.
    // TIME is a number made of hours and minutes: 900 is nine o'clock and 1430 is half past two in
    // the afternoon.
    qint64 AddNote(const QVariantMap &more)
    {
        QVariantMap values{{"PATIENT", "SMITH"}, {"DATE", m_fx.Now.date()}, {"TIME", 900},
                           {"PROVIDER", "DR1"}, {"NOTES", "Seen."}, {"SYNC_STAT", 0}};
        // Inserting a map replaces the values of keys already there, so a test names just the
        // fields that differ, even to blank one, as PROVIDER in printLines.
        values.insert(more);
        return m_fx.Add(*m_fx.Form->NotesHistory, values);
    }

    // Reads the whole table through a cursor of its own, so the position of the shared table is
    // not moved. Keys are upper-case field names; dates come back as dates and other kinds as
    // text, so numbers are converted by the caller.
    QList<QVariantMap> Rows(TTable &shared)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        QList<QVariantMap> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            QVariantMap row;
            for (int i = 0; i < cursor.FieldCount(); ++i) {
                const TFieldDef &def = cursor.FieldDefs()[i];
                row.insert(def.Name.toUpper(), def.Kind == TFieldKind::Date
                                                   ? QVariant(cursor.Fields(i).AsDate())
                                                   : QVariant(cursor.Fields(i).AsString()));
            }
            // The record number is not a field of the table; it is added so that Note() can find a
            // row whose text has changed.
            row.insert(QStringLiteral("RECNO"), cursor.RecNo());
            rows.append(row);
        }
        return rows;
    }

    // An empty map means the record is gone, which is how the tests prove a deletion.
    QVariantMap Note(qint64 recno)
    {
        for (const QVariantMap &row : Rows(*m_fx.Form->NotesHistory))
            if (row.value("RECNO").toLongLong() == recno)
                return row;
        return {};
    }

    // Finds the row by the text shown in the grid, which is the first line of the note, with dots
    // when more follows. With equal texts the first row wins, so tests give their notes different
    // texts.
    static bool SelectNote(TPatientNotesPage *page, const QString &text)
    {
        const int row = int(Column(page->DBGridNotes, NoteText).indexOf(text));
        if (row < 0)
            return false;
        page->DBGridNotes->setCurrentCell(row, 0);
        return true;
    }

    // Changes SMITH's stored record directly. The tests call it before OpenNotes, so the form
    // starts from the new values.
    void SetPatient(const QVariantMap &values)
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Patient);
        cursor.SetIndexName(QStringLiteral("CODE"));
        cursor.Open();
        // In a helper a failed check returns from the helper alone; the test is marked as failed
        // but its next statement still runs.
        QVERIFY(cursor.FindKey({QStringLiteral("SMITH")}));
        cursor.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
        cursor.Post();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the run, so a machine without the engine
        // reports them as skipped, not failed.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase()
    {
        RegisterNoteDetailForm();
        m_fx.Stop();
    }
    // Puts back what the tests change in common. ADMIN and the Images table are not reset here, so
    // a test that reads them must write them first.
    void init()
    {
        for (TTable *table : {m_fx.Form->NotesHistory, m_fx.Form->Problem, m_fx.Form->Visit})
            m_fx.Clear(*table);
        SetPatient({{"NOTES", QString()}, {"PROVIDER", "DR1"}});
        m_fx.SecurityOff();
        // A fixed clock: the age rules and the stored time depend on it, for example TIME 1200 in
        // newNoteAndMedications.
        m_fx.Now = QDateTime(QDate(2024, 5, 10), QTime(12, 0));
        // Also drops a WhileOpen or unused answers left behind by a test that stopped early.
        m_dialog = {};
        m_dialog.Install();
    }
    void cleanup()
    {
        if (m_form) {
            // The recorder of the test has gone out of scope by now, so closing the form gets one
            // of its own for what it may ask.
            TMessageRecorder messages;
            m_form->close();
            delete m_form;
            m_form = nullptr;
        }
        // EMR screens are windows of their own and do not go with the patient form. They are
        // collected first because closing changes the list of top-level widgets, and guarded
        // pointers turn null if closing one deletes another.
        QList<QPointer<TEMRForm>> screens;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *emr = qobject_cast<TEMRForm *>(widget))
                screens << emr;
        for (const QPointer<TEMRForm> &emr : screens)
            if (emr) {
                // Switched off so that closing leaves the object to the delete two lines below.
                emr->ReleaseOnClose = false;
                emr->close();
                delete emr.data();
            }
    }

    // Times on the 12-hour clock, the first line of a note, the newest first; a provider
    // given makes the category ignored; a note tied to a visit needs access feature 76.
    void listAndFilters()
    {
        // Expected as 00:05 AM: the hour after midnight is shown as 00, while 1230 gives 12:30 PM
        // and 1305 gives 01:05 PM. The line break at the end has no text after it, so no dots are
        // added.
        AddNote({{"DATE", QDate(2024, 5, 1)}, {"TIME", 5}, {"NOTES", "abc\r\n"}});
        AddNote({{"DATE", QDate(2024, 5, 2)}, {"TIME", 1230}, {"NOTES", "two\r\nlines"},
                 {"PROVIDER", "ANN"}, {"CATEGORY", "LAB"}});
        AddNote({{"DATE", QDate(2024, 5, 3)}, {"TIME", 1305}, {"NOTES", "visit note"},
                 {"VISIT", 30000001}, {"CATEGORY", "LAB"}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        QCOMPARE(Column(page->DBGridNotes, NoteTime),
                 (QStringList{"01:05 PM", "12:30 PM", "00:05 AM"}));
        QCOMPARE(Column(page->DBGridNotes, NoteText),
                 (QStringList{"visit note", "two...", "abc"}));
        QCOMPARE(Column(page->DBGridNotes, NoteProvider).first(), QStringLiteral("Doe, J"));

        // The category is stored as LAB and typed as lab, so the case typed must not matter; the
        // list follows the typing with no further command.
        QTest::keyClicks(page->MaskEditNotesCategory, QStringLiteral("lab"));
        QCOMPARE(Column(page->DBGridNotes, NoteText), (QStringList{"visit note", "two..."}));
        QTest::keyClicks(page->MaskEditHistoryProvider, QStringLiteral("dr1"));
        // Both notes are by DR1, but abc has no category. With the two filters combined it would
        // be missing.
        QCOMPARE(Column(page->DBGridNotes, NoteText), (QStringList{"visit note", "abc"}));

        // Without feature 76 the visit's note stays out whatever the filters say.
        m_fx.SetRights({});
        // The rights are changed while the page is open, so the page is refreshed to apply them.
        m_form->UpdatePage();
        QCOMPARE(Column(page->DBGridNotes, NoteText), QStringList{"abc"});
        page->MaskEditHistoryProvider->clear();
        page->MaskEditNotesCategory->clear();
        QCOMPARE(Column(page->DBGridNotes, NoteText), (QStringList{"two...", "abc"}));

        // A date range; a mistyped date is refused and the list stays.
        TMessageRecorder messages;
        // Typed as digits alone; the mask supplies the slashes. The note of May 1 drops out, and
        // that of May 3 is still hidden by the missing right, so one row remains.
        QTest::keyClicks(page->MaskEditHistoryDate1, QStringLiteral("05022024"));
        QCOMPARE(Column(page->DBGridNotes, NoteText), QStringList{"two..."});
        // Month 13 and day 45 do not exist. The error must come once, and the filter from the
        // first date must still hold.
        page->MaskEditHistoryDate2->setText(QStringLiteral("13/45/2024"));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(Column(page->DBGridNotes, NoteText), QStringList{"two..."});
    }

    // Deleting within 25 whole hours of the note's midnight, editing before its third day,
    // and feature 78 for a visit's note.
    void ageAndAccess()
    {
        // From midnight of May 9 to 00:59 on May 10 is 24 hours and 59 minutes, which is 24 whole
        // hours, so deleting is allowed. The note's own TIME of 900 does not count.
        m_fx.Now = QDateTime(QDate(2024, 5, 10), QTime(0, 59));
        const qint64 yesterday = AddNote({{"DATE", QDate(2024, 5, 9)}, {"NOTES", "Yesterday"}});
        // Has the same date as the note before it, so the clock alone makes the difference between
        // the two deletions.
        const qint64 late = AddNote({{"DATE", QDate(2024, 5, 9)}, {"NOTES", "Late"}});
        AddNote({{"DATE", QDate(2024, 5, 7)}, {"NOTES", "Three days"}});
        const qint64 two = AddNote({{"DATE", QDate(2024, 5, 8)}, {"NOTES", "Two days"}});
        AddNote({{"DATE", QDate(2024, 5, 8)}, {"NOTES", "Visit"}, {"VISIT", 30000001}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);

        TMessageRecorder messages;
        QVERIFY(SelectNote(page, QStringLiteral("Yesterday")));
        messages.Answer(mrYes);
        page->MenuDeleteNote->trigger();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete record?"));
        QVERIFY(Note(yesterday).isEmpty());

        // One minute later 25 whole hours have passed and the note may no longer be deleted.
        m_fx.Now = QDateTime(QDate(2024, 5, 10), QTime(1, 0));
        QVERIFY(SelectNote(page, QStringLiteral("Late")));
        // No answer is queued: the refusal has to come in place of the delete question.
        page->MenuDeleteNote->trigger();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Note is over a day old and can no longer be deleted."));
        QVERIFY(!Note(late).isEmpty());

        QVERIFY(SelectNote(page, QStringLiteral("Three days")));
        // This answer is used up by the read-only opening that follows; the next opening finds the
        // queue empty and gets the default answer.
        m_dialog.Accept(QStringLiteral("Changed"));
        page->MenuEditNote->trigger();
        QVERIFY(m_dialog.Requests.last().ReadOnly);
        // May 8 is two days before May 10 and still open to editing, while May 7 is three days
        // before and is not.
        QVERIFY(SelectNote(page, QStringLiteral("Two days")));
        page->MenuEditNote->trigger();
        QVERIFY(!m_dialog.Requests.last().ReadOnly);
        // Emptied with OK: the note goes.
        m_dialog.Accept(QStringLiteral("  \r\n"));
        // Spaces and a line break alone count as empty text.
        page->MenuEditNote->trigger();
        QVERIFY(Note(two).isEmpty());

        // Feature 76 lets the visit's note be listed, and 78 is left out, so the note can be
        // selected but neither changed nor deleted.
        m_fx.SetRights({76});
        m_form->UpdatePage();
        // Compared again after the loop to show that the edit command was refused before the
        // dialog opened.
        const int asked = int(m_dialog.Requests.size());
        QVERIFY(SelectNote(page, QStringLiteral("Visit")));
        for (QAction *command : {page->MenuEditNote, page->MenuDeleteNote}) {
            // Cleared for each command, so the message checked cannot be the one from the command
            // before.
            messages.Clear();
            command->trigger();
            QCOMPARE(messages.Last().text,
                     QStringLiteral("Password clearance does not allow access to this feature."));
        }
        QCOMPARE(m_dialog.Requests.size(), asked);
    }

    // A new note through the dialog: the dialog's text as it comes (ending in CR LF), today's
    // date and time, the signed-on employee; "Patient Medications..." then opens the EMR on
    // the patient's row without a visit, made once.
    void newNoteAndMedications()
    {
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        QCOMPARE(page->DBGridNotes->rowCount(), 0);
        TMessageRecorder messages;
        // The second round finds the patient's row without a visit already there and must use it
        // again.
        for (int i = 0; i < 2; ++i) {
            m_dialog.Accept(QStringLiteral("New note\r\n"), 13);
            QTest::mouseClick(page->ButtonNewNote, Qt::LeftButton);
        }
        const QList<QVariantMap> notes = Rows(*m_fx.Form->NotesHistory);
        QCOMPARE(notes.size(), 2);
        // The stored text keeps the line break that the grid leaves out.
        QCOMPARE(notes.first().value("NOTES").toString(), QStringLiteral("New note\r\n"));
        // ANN is the employee signed on, not the patient's own provider DR1.
        QCOMPARE(notes.first().value("PROVIDER").toString(), QStringLiteral("ANN"));
        QCOMPARE(notes.first().value("TIME").toInt(), 1200);
        // A note stored through the page gets 1 here, unlike the 0 that AddNote writes.
        QCOMPARE(notes.first().value("SYNC_STAT").toInt(), 1);
        QCOMPARE(Column(page->DBGridNotes, NoteText).first(), QStringLiteral("New note"));
        int unlinked = 0;
        for (const QVariantMap &visit : Rows(*m_fx.Form->Visit))
            if (visit.value("VISIT").toInt() == 0 && visit.value("PATIENT").toString() == u"SMITH")
                ++unlinked;
        QCOMPARE(unlinked, 1);
        int screens = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *emr = qobject_cast<TEMRForm *>(widget)) {
                ++screens;
                QVERIFY(!emr->FindNavButton(13)->isEnabled());
            }
        // One screen for each round, although both rounds share a single visit row.
        QCOMPARE(screens, 2);
    }

    // "Patient &Medications" opens the EMR on the patient's medication list, with the visit
    // buttons off, through the patient's one VISIT 0 row.
    void medicationsOpenTheEMROnTheList()
    {
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        TMessageRecorder messages;
        QList<TEMRForm *> screens;
        for (int i = 0; i < 2; ++i) {
            page->GotoMedicationsList1->trigger();
            // The screen of the first round is still open in the second, so those already
            // collected are passed over.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *emr = qobject_cast<TEMRForm *>(widget); emr && !screens.contains(emr))
                    screens.append(emr);
        }
        QCOMPARE(screens.size(), 2);
        for (TEMRForm *emr : std::as_const(screens)) {
            QCOMPARE(emr->SelectedPatient, QStringLiteral("SMITH"));
            QCOMPARE(emr->CurrentPanel, emr->PanelMeds);
            QCOMPARE(emr->FindNavButton(3)->text(), QStringLiteral("&Visit Detail"));
            for (int tag : {0, 13, 3, 11})
                QVERIFY2(!emr->IsNavButtonEnabled(tag), qPrintable(QString::number(tag)));
            QVERIFY(emr->IsNavButtonEnabled(8));
        }
        int unlinked = 0;
        for (const QVariantMap &visit : Rows(*m_fx.Form->Visit))
            if (visit.value("VISIT").toInt() == 0 && visit.value("PATIENT").toString() == u"SMITH")
                ++unlinked;
        QCOMPARE(unlinked, 1);
        QCOMPARE(messages.Count(), 0);
    }

    void problemEntries_data()
    {
        QTest::addColumn<bool>("allergy");
        QTest::addColumn<int>("length");
        // Serves as script and expectation: the number of answers is also the number of questions
        // that must be asked.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("critical"); // empty: nothing written
        QTest::addColumn<bool>("attached");
        // A description takes up to 80 characters. At 81 the text goes to NOTES and DESC points to
        // it; at exactly 80, as in the next row, it stays in DESC and NOTES is empty.
        QTest::newRow("81 characters, critical problem")
            << false << 81 << QList<int>{mrYes, mrYes} << "Y" << true;
        QTest::newRow("80 characters, allergy not critical")
            << true << 80 << QList<int>{mrNo, mrYes} << "N" << false;
        // Cancel ends the command before the second question, so one message is expected, not two.
        QTest::newRow("cancel at the first question")
            << false << 20 << QList<int>{mrCancel} << "" << false;
        QTest::newRow("no to adding") << false << 20 << QList<int>{mrYes, mrNo} << "" << false;
    }
    void problemEntries()
    {
        QFETCH(bool, allergy);
        QFETCH(int, length);
        QFETCH(QList<int>, answers);
        QFETCH(QString, critical);
        QFETCH(bool, attached);
        const QString text = QString(length, u'x');
        AddNote({{"NOTES", text}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        TMessageRecorder messages;
        for (int answer : answers)
            messages.Answer(answer);
        (allergy ? page->MenuAllergy : page->MenuProblem)->trigger();
        const QString word = allergy ? QStringLiteral("allergy") : QStringLiteral("problem");
        QCOMPARE(messages.Messages().first().text, "Flag " + word + " as critical?");
        // Catches a question too many, such as a second one after Cancel.
        QCOMPARE(messages.Count(), int(answers.size()));
        if (answers.size() > 1)
            QCOMPARE(messages.Last().text, "Add note to the patient's " + word + " list?");
        const QList<QVariantMap> problems = Rows(*m_fx.Form->Problem);
        // The rows that write nothing stop here, so their value for attached is never read.
        if (critical.isEmpty()) {
            QCOMPARE(problems.size(), 0);
            return;
        }
        QCOMPARE(problems.size(), 1);
        const QVariantMap &problem = problems.first();
        QCOMPARE(problem.value("PATIENT").toString(), QStringLiteral("SMITH"));
        QCOMPARE(problem.value("TYPE").toString(), allergy ? QStringLiteral("A") : QStringLiteral("P"));
        QCOMPARE(problem.value("CRITICAL").toString(), critical);
        QCOMPARE(problem.value("DESC").toString(),
                 attached ? QStringLiteral("See attached note.") : text);
        QCOMPARE(problem.value("NOTES").toString(), attached ? text : QString());
    }

    // The list is empty after init. Both commands must answer with a notice and ask nothing, which
    // the exact list of messages shows.
    void problemEntryWithoutNotes()
    {
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        TMessageRecorder messages;
        page->MenuProblem->trigger();
        page->MenuDeleteNote->trigger();
        QCOMPARE(Texts(messages),
                 (QStringList{"No notes on file.", "No notes on file to delete."}));
    }

    // A field name stands in square brackets and a prompt between tildes. The last column lists
    // the prompts in the order they must be asked.
    void templateLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("expanded");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("fields and a prompt") << "[FIRSTNAME] [LASTNAME] ~Reason~"
                                             << QStringList{"Checkup"} << "JOHN SMITH Checkup"
                                             << QStringList{"Reason"};
        QTest::newRow("neighbouring fields")
            << "[FIRSTNAME][LASTNAME]" << QStringList{} << "JOHNSMITH" << QStringList{};
        // A field the patient table does not have leaves nothing behind, not even its brackets.
        QTest::newRow("unknown field") << "[FOO]x" << QStringList{} << "x" << QStringList{};
        // Answers are not remembered by prompt: the same prompt is asked again and takes its own
        // answer, here 1 and then 2.
        QTest::newRow("a prompt twice") << "~A~ ~A~" << QStringList{"1", "2"} << "1 2"
                                        << QStringList{"A", "A"};
        QTest::newRow("unanswered prompt") << "a~B~c" << QStringList{} << "ac" << QStringList{"B"};
        // Without a closing bracket the name runs to the end of the line and is still looked up.
        QTest::newRow("unclosed marker")
            << "Dr. [LASTNAME" << QStringList{} << "Dr. SMITH" << QStringList{};
        QTest::newRow("empty line") << "" << QStringList{} << "" << QStringList{};
    }
    void templateLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, answers);
        QFETCH(QString, expanded);
        QFETCH(QStringList, asked);
        TTable patient;
        CloneTableSettings(patient, *m_fx.Form->Patient);
        // The index is chosen before opening because FindKey searches by the patient's code.
        patient.SetIndexName(QStringLiteral("CODE"));
        patient.Open();
        QVERIFY(patient.FindKey({QStringLiteral("SMITH")}));
        QStringList prompts;
        const QString result =
            ExpandTemplateLine(patient, line, [&](const QString &prompt) -> std::optional<QString> {
                prompts << prompt;
                // No value means that the prompt was dismissed, which is different from an empty
                // answer; the prompt is recorded in both cases.
                if (answers.isEmpty())
                    return std::nullopt;
                return answers.takeFirst();
            });
        QCOMPARE(result, expanded);
        QCOMPARE(prompts, asked);
    }

    // The template prompt dialog answered as the user does.
    void templatePromptDialog()
    {
        TTable patient;
        CloneTableSettings(patient, *m_fx.Form->Patient);
        // No record is looked up, as the line expanded below has prompts but no fields.
        patient.Open();
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("EditData"));
            edit->setText(QStringLiteral("Checkup"));
            return int(QDialog::Accepted);
        });
        dialogs.Answer(int(QDialog::Rejected));
        // Called without a callback, so the real prompt dialog opens. The first prompt is accepted
        // with Checkup and the second rejected, which leaves nothing after the slash.
        QCOMPARE(ExpandTemplateLine(patient, QStringLiteral("~Reason~/~Other~")),
                 QStringLiteral("Checkup/"));
        QCOMPARE(dialogs.Count(), 2);
    }

    // The selection of the narrative becomes a history note with the dialog's date and
    // provider; the narrative keeps its text.
    void lockToHistory()
    {
        SetPatient({{"NOTES", "Seen abc today"}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        page->PageControlNotes->setCurrentWidget(page->TabSheetProgress);
        QCOMPARE(page->DBMemo_Progress->toPlainText(), QStringLiteral("Seen abc today"));
        QTextCursor cursor = page->DBMemo_Progress->textCursor();
        // In "Seen abc today" the letters a, b and c are at positions 5 to 7, so a selection from
        // 5 to 8 holds exactly abc.
        cursor.setPosition(5);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        page->DBMemo_Progress->setTextCursor(cursor);
        TDialogRecorder dialogs;
        QString shown;
        // Runs while the dialog is open: it notes the text offered and then overwrites date and
        // provider. Both differ from today and from DR1, so the stored note shows whether the
        // dialog's values were used.
        dialogs.Answer([&shown](QDialog &dialog) {
            auto &notes = static_cast<TNotesForm &>(dialog);
            shown = notes.Memo1->toPlainText();
            notes.MaskEditDate->setText(QStringLiteral("05/08/2024"));
            notes.MaskEditProvider->setText(QStringLiteral("JONES"));
            return int(QDialog::Accepted);
        });
        page->MenuLocktoHistory->trigger();
        QCOMPARE(shown, QStringLiteral("abc"));
        const QList<QVariantMap> notes = Rows(*m_fx.Form->NotesHistory);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().value("NOTES").toString(), QStringLiteral("abc"));
        QCOMPARE(notes.first().value("DATE").toDate(), QDate(2024, 5, 8));
        QCOMPARE(notes.first().value("PROVIDER").toString(), QStringLiteral("JONES"));
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {QStringLiteral("SMITH")})
                     .value("NOTES")
                     .toString(),
                 QStringLiteral("Seen abc today"));

        // Nothing selected: the whole memo; Cancel stores nothing.
        page->DBMemo_Progress->moveCursor(QTextCursor::End);
        // Moving the caret to the end has dropped the selection, so the dialog must now offer the
        // full text.
        dialogs.Answer([&shown](QDialog &dialog) {
            shown = static_cast<TNotesForm &>(dialog).Memo1->toPlainText();
            return int(QDialog::Rejected);
        });
        page->MenuLocktoHistory->trigger();
        QCOMPARE(shown, QStringLiteral("Seen abc today"));
        // The one note is still that of the first half.
        QCOMPARE(Rows(*m_fx.Form->NotesHistory).size(), 1);
    }

    // "F&ile..." serves each sub-page with its own items and opens above the button.
    void fileMenuBySubPage()
    {
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        const QList<QPair<QWidget *, QStringList>> cases{
            {page->TabSheetProgress,
             {"&Import", "E&xport", "Insert &Template", "&Lock to History..."}},
            {page->TabSheetAdmin, {"&Import", "E&xport", "Insert &Template"}},
            {page->TabSheetNotesHistory,
             {"&Edit Note", "&Delete Note", "Add to &Problem List", "Add to &Allergy List",
              "Patient &Medications"}}};
        for (const auto &[sub, enabled] : cases) {
            page->PageControlNotes->setCurrentWidget(sub);
            // The items are switched when the menu is about to show. Emitting the signal by hand
            // does that without opening the menu.
            emit page->PopupMenuNotes->aboutToShow();
            QStringList on;
            for (QAction *item : page->PopupMenuNotes->actions())
                if (!item->isSeparator() && item->isEnabled())
                    on << item->text();
            QCOMPARE(on, enabled);
        }
        // The count takes in separators too, so it is higher than the nine different items named
        // above.
        QCOMPARE(page->PopupMenuNotes->actions().size(), 11);
        // Its bottom on the button's top edge, whatever height the style gives its items.
        const QPoint buttonTop = page->ButtonNotesMenu->mapToGlobal(QPoint(0, 0));
        // With the button's top at 500 and a menu 220 high, the menu must start at 500 - 220 =
        // 280.
        QCOMPARE(page->MenuPosition(),
                 QPoint(buttonTop.x(), buttonTop.y() - page->PopupMenuNotes->sizeHint().height()));
    }

    // Import pastes at the caret of the memo shown and leaves the text on the clipboard;
    // export writes the memo shown as lines.
    void importAndExport()
    {
        SetPatient({{"ADMIN", "AB"}, {"NOTES", "one\r\ntwo"}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        page->PageControlNotes->setCurrentWidget(page->TabSheetAdmin);
        QTextCursor caret = page->DBMemo_Admin->textCursor();
        // Places the caret between A and B, so that pasted text lands in the middle and not at an
        // end.
        caret.setPosition(1);
        page->DBMemo_Admin->setTextCursor(caret);
        QTemporaryDir dir;
        QFile in(dir.filePath("in.txt"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("x\ny\n");
        // Closed before the import so that the bytes are on disk when the page reads the file.
        in.close();
        page->MenuImportClick(in.fileName());
        // The last line break of the file is dropped; otherwise B would start a line of its own.
        QCOMPARE(page->DBMemo_Admin->toPlainText(), QStringLiteral("Ax\nyB"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("x\ny"));
        QCOMPARE(page->DBMemo_Progress->toPlainText(), QStringLiteral("one\ntwo"));
        // The import changes the memo of the open record; posting stores it, so the table is read
        // after this.
        QVERIFY(m_form->PostPatient());
        // Carriage returns are removed before comparing because the memo counts a line break as
        // one character.
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {QStringLiteral("SMITH")})
                     .value("ADMIN")
                     .toString()
                     .remove(u'\r'),
                 QStringLiteral("Ax\nyB"));

        page->PageControlNotes->setCurrentWidget(page->TabSheetProgress);
        page->MenuExportClick(dir.filePath("out.txt"));
        QFile out(dir.filePath("out.txt"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        // Read as raw bytes: lines end in a bare line feed, the last one included, although the
        // stored text has CR LF.
        QCOMPARE(out.readAll(), QByteArray("one\ntwo\n"));
    }

    // The narrative is checked in place and stored; a patient not saved yet is not checked.
    void spellingChecksTheMemoShown()
    {
        QTemporaryDir dir;
        // A dictionary of three words, so the result does not depend on those installed. The 3 at
        // the top of the word list is its number of words.
        for (auto [name, content] : {std::pair{"en_US.aff", "SET UTF-8\nTRY etaoinshrdlu\n"},
                                     std::pair{"en_US.dic", "3\nthe\ncat\nsat\n"}}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // The folder list is shared by the program; it is kept here and put back at the end of the
        // test.
        const QStringList folders = SpellingDictionaryFolders();
        SpellingDictionaryFolders() = {dir.path()};
        // Words the user adds go to the temporary folder and not to a real word list.
        SpellingUserWordsOverride = dir.filePath("words.dic");
        RegisterSpellingForm();
        EnsureRegisteredForm(40);
        QVERIFY(SpellingForm);
        // The form may have been created earlier with other folders, so it has to load again after
        // they are changed.
        SpellingForm->ReloadDictionary();

        SetPatient({{"NOTES", "teh cat"}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        page->PageControlNotes->setCurrentWidget(page->TabSheetProgress);
        TDialogRecorder dialogs;
        QString flagged;
        // Of the two words cat is in the dictionary and teh is not, so the dialog opens for teh
        // alone.
        dialogs.Answer([&flagged](QDialog &dialog) {
            auto &check = static_cast<TSpellCheckDialog &>(dialog);
            flagged = check.LabelWord->text();
            check.EditReplacement->setText(QStringLiteral("the"));
            check.ButtonChange->click();
            // The button decides how the dialog ends; its own result is passed on, not a fixed
            // one.
            return check.result();
        });
        TMessageRecorder messages;
        page->ButtonSpelling->click();
        QCOMPARE(flagged, QStringLiteral("teh"));
        QCOMPARE(page->DBMemo_Progress->toPlainText(), QStringLiteral("the cat"));
        QCOMPARE(messages.Last().text, QStringLiteral("The spelling check is complete."));
        QVERIFY(m_form->PostPatient());
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {QStringLiteral("SMITH")})
                     .value("NOTES")
                     .toString(),
                 QStringLiteral("the cat"));

        // Starts a new patient that has not been posted. The spelling button must now do nothing,
        // so the counts of dialogs and messages stay at 1.
        m_form->TablePatient->Insert();
        page->DBMemo_Progress->setPlainText(QStringLiteral("teh"));
        page->ButtonSpelling->click();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(messages.Count(), 1);
        // Drops the unsaved patient before cleanup closes the form.
        m_form->TablePatient->Cancel();
        SpellingDictionaryFolders() = folders;
        SpellingUserWordsOverride.clear();
        // Loads again after the folders are put back, as the temporary dictionary is deleted when
        // the test ends.
        SpellingForm->ReloadDictionary();
    }

    // The print: the patient, then the memo shown or the history note with its time and
    // provider (a blank provider prints the comma alone).
    void printLines()
    {
        SetPatient({{"NOTES", "Narr"}, {"ADMIN", "Adm"}});
        AddNote({{"TIME", 1430}, {"PROVIDER", ""}, {"NOTES", "Seen."}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        QVERIFY(SelectNote(page, QStringLiteral("Seen.")));
        const QString patient =
            "Patient: \t"
            + KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {QStringLiteral("SMITH")})
                  .value("FULLNAME")
                  .toString()
                  .trimmed();
        // The page starts on the history, so the selected note is printed: 1430 becomes 02:30 PM,
        // and an empty line parts the heading from the text.
        QCOMPARE(page->PrintLines(),
                 (QStringList{patient,
                              "Date/Time: \t" + DateToShortText(m_fx.Now.date()) + " 02:30 PM",
                              "Provider: \t, ", QString(), "Seen."}));
        page->PageControlNotes->setCurrentWidget(page->TabSheetProgress);
        // A memo belongs to no single date or provider, so both lines are left out.
        QCOMPARE(page->PrintLines(), (QStringList{patient, QString(), "Narr"}));
        page->PageControlNotes->setCurrentWidget(page->TabSheetAdmin);
        QCOMPARE(page->PrintLines(), (QStringList{patient, QString(), "Adm"}));
    }

    // The images tab's "Template...": the template expanded for the patient is appended to
    // the image note.
    void imageNoteTemplate()
    {
        // init does not clear this table, and the last check reads its first row.
        m_fx.Clear(*m_fx.Form->Images);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::white);
        m_fx.Add(*m_fx.Form->Images, {{"PATIENT", "SMITH"}, {"SEQUENCE", 1},
                                      {"PICTURE", JpegBytes(picture)}, {"NOTES", "Left hand"}});
        QTemporaryDir dir;
        QFile file(dir.filePath("hello.tpl"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[FIRSTNAME]\n");
        file.close();
        TTable patient;
        CloneTableSettings(patient, *m_fx.Form->Patient);
        patient.SetIndexName(QStringLiteral("CODE"));
        patient.Open();
        QVERIFY(patient.FindKey({QStringLiteral("SMITH")}));
        // The page is used on its own, without the patient form. It is declared after the patient
        // table so that it is destroyed before the table it was given.
        TPatientImagePage page;
        page.AttachPatient(&patient);
        page.LoadPage();
        TDialogRecorder dialogs;
        dialogs.Answer([&file](QDialog &dialog) {
            static_cast<QFileDialog &>(dialog).selectFile(file.fileName());
            return int(QDialog::Accepted);
        });
        page.BitBtnImageTemplate->click();
        QCOMPARE(dialogs.Count(), 1);
        // The template goes on a new line below the existing note, and its own last line break
        // adds no empty line.
        QCOMPARE(page.DBMemoImage->toPlainText(), QStringLiteral("Left hand\nJOHN"));
        // Closing stores the changed note, so the table is read after this call, where the line
        // break is CR LF.
        page.PatientFormClosing();
        QCOMPARE(Rows(*m_fx.Form->Images).first().value("NOTES").toString(),
                 QStringLiteral("Left hand\r\nJOHN"));
    }

    // No speech engine is installed here: the user is told and nothing is written.
    void dictation()
    {
        SetPatient({{"NOTES", "Before"}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        page->PageControlNotes->setCurrentWidget(page->TabSheetProgress);
        TMessageRecorder messages;
        QTest::mouseClick(page->SpeedButtonDictate, Qt::LeftButton);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Dragon NaturallySpeaking(r) not installed."));
        // The record must not have been put into edit; otherwise a refused dictation would leave a
        // change to save.
        QCOMPARE(m_form->TablePatient->State(), TDataSetState::Browse);
        QCOMPARE(page->DBMemo_Progress->toPlainText(), QStringLiteral("Before"));
    }

    // A note another workstation changed while the dialog was open, or holds in edit, is
    // not overwritten unseen.
    void noteEditedElsewhere()
    {
        const qint64 recno = AddNote({{"NOTES", "Original"}});
        TPatientNotesPage *page = OpenNotes();
        QVERIFY(page);
        QVERIFY(SelectNote(page, QStringLiteral("Original")));
        // Runs between the page's request and its answer: a second connection stores Elsewhere
        // after the page has read Original, and then the answer Mine arrives.
        m_dialog.WhileOpen = [this, recno] {
            std::unique_ptr<TDatabase> other = m_fx.Practice->Engine().Connect("DR1 on WS2");
            TTable notes(other.get());
            notes.SetTableName(m_fx.Form->NotesHistory->TableName());
            notes.Open();
            QVERIFY(notes.GotoRecord(recno));
            notes.Edit();
            notes.FieldByName(QStringLiteral("NOTES")).SetAsString(QStringLiteral("Elsewhere"));
            notes.Post();
        };
        TMessageRecorder messages;
        m_dialog.Accept(QStringLiteral("Mine"));
        page->MenuEditNote->trigger();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(Note(recno).value("NOTES").toString(), QStringLiteral("Elsewhere"));
        // Cleared so that the second half meets just a held record and not another change.
        m_dialog.WhileOpen = {};

        // Another process holds the record in edit this time. It is told the table and the record
        // number by name and value, and its user name is what the message must show.
        auto child = m_fx.Practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("DR1 on WS2"),
            {{"QUIL_CHILD_TABLE", m_fx.Form->NotesHistory->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(recno)}});
        QVERIFY(child);
        messages.Clear();
        m_dialog.Accept(QStringLiteral("Mine"));
        page->MenuEditNote->trigger();
        // Stopped before the results are compared, so that a failed comparison does not leave the
        // process holding the record.
        QVERIFY(m_fx.Practice->Engine().StopChild(*child));
        QCOMPARE(messages.Count(), 1);
        // The user must learn who holds the note, so the name given to the other process has to be
        // in the text.
        QVERIFY2(messages.Last().text.contains(QStringLiteral("DR1 on WS2")),
                 qPrintable(messages.Last().text));
        QCOMPARE(Note(recno).value("NOTES").toString(), QStringLiteral("Elsewhere"));
    }
};

} // namespace

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // As a child the program holds a row and runs no tests. The argument count is checked first,
    // as a normal run may have no first argument.
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return HoldChildRow();
    }
    QApplication app(argc, argv);
    TstPatientNotes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_patientnotes.moc"
