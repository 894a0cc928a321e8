/*
 * Drives the records request, the restriction and amendment dialog and the HIPAA forms tree
 * through their own widgets, then reads the tables back to see what was written. Tests that need
 * data call Ready(), which builds a practice with the one patient 000123, and they skip when no
 * practice can be had. Typed keys and clicks go in, and notes, recall rows, lookup categories and
 * recorded messages are what is compared. The date clock, the form registry, the command actions
 * and the print hook are shared by the whole process, so init() and cleanup() set them back around
 * each test.
 */
#include "../shell/signonfixture.h"

#include "data/accessrights.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/contactlist.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "patients/hipaaform.h"
#include "patients/hipaarequests.h"
#include "patients/patientsforms.h"
#include "patients/recordsrequestform.h"
#include "patients/restrictform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Every row of a table, read past the data module's cursors.
QList<QVariantMap> Rows(const TTable &shared, const QStringList &fields)
{
    // A cursor of its own, opened with the shared table's settings, walks the rows, so reading
    // does not move the position a form may be relying on.
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    QList<QVariantMap> rows;
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        QVariantMap row;
        // Values come back as trimmed text whatever the field type. That also strips a line end at
        // the close of a note, so a test that cares about the last CR LF has to read the field
        // itself.
        for (const QString &field : fields)
            row.insert(field, cursor.FieldByName(field).AsString().trimmed());
        rows << row;
    }
    return rows;
}


} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each row of a
// _data function, so no row sees another row's practice or registrations.
class TstHipaa : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestTextLines_data();
    void requestTextLines();
    void contactTexts();
    void recordsRequestWritesNoteAndCategoryOnce();
    void recordsRequestRefusals_data();
    void recordsRequestRefusals();
    void authorizerFromAddressList();
    void restrictionAndAmendment();
    void printReleaseNeedsClearance();
    void formsTreeListsRichTextOnly();
    void commandsOpenTheirWindows_data();
    void commandsOpenTheirWindows();

private:
    // Made by Ready() and dropped by cleanup(). It stays null in tests that need no practice, such
    // as requestTextLines.
    std::unique_ptr<TSignOnFixture> m_fixture;
    // Returns false when the practice is unavailable. The caller has to do the QSKIP itself,
    // because that macro only returns from the function it stands in.
    bool Ready();
};

void TstHipaa::init()
{
    ResetFormRegistry();
    ResetCommandActions();
    // Today is pinned to 5 March 2008, which is why the forms are expected to offer 03/05/2008 and
    // the notes to carry that date.
    SetDateClock([] { return QDate(2008, 3, 5); });
}

void TstHipaa::cleanup()
{
    m_fixture.reset();
    // The hook set in printReleaseNeedsClearance captures a local list by reference. Cleared here,
    // it cannot be called after that list is gone, even when the test stopped at a failed check.
    TRecordsRequestForm::PrintRecordsHook = {};
    SetDateClock({});
    ResetFormRegistry();
    ResetCommandActions();
}

bool TstHipaa::Ready()
{
    m_fixture = std::make_unique<TSignOnFixture>();
    // The fixture is kept even when this returns false, and cleanup() releases it either way.
    if (!m_fixture->Practice().Unavailable().isEmpty())
        return false;
    // The only patient the tests add. Codes such as 999999 and 000124 therefore count as unknown,
    // and CLIENT points back to the patient's own code.
    AddRow(*FileForm->Patient, {{"CODE", "000123"}, {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"},
                                {"CLIENTTYPE", "S"}, {"CLIENT", "000123"}});
    return true;
}

void TstHipaa::requestTextLines_data()
{
    QTest::addColumn<QStringList>("inputs"); // made, authorized, date, processed, sent, contact,
                                            // purpose
    QTest::addColumn<QString>("text");

    // The authorizer is a single blank here, not an empty string, so the row also shows that a
    // value of spaces gets no line.
    QTest::newRow("patient, date and processor only")
        << QStringList{"", " ", "03/05/2008", "JSMITH", "", "", ""}
        << "Request for Records\r\nDate of request: 03/05/2008\r\n"
           "Request processed by: JSMITH\r\n";
    // Every other line ends in CR LF, but the purpose closes the text without one. Compare the row
    // above, where the text ends after the processor's CR LF.
    QTest::newRow("purpose last without line end")
        << QStringList{"", "", "03/05/2008", "JSMITH", "", "", "Insurance"}
        << "Request for Records\r\nDate of request: 03/05/2008\r\n"
           "Request processed by: JSMITH\r\nPurpose of request: Insurance";
    QTest::newRow("every line in order")
        << QStringList{"JANE DOE", "MARY A. SMITH", "03/05/2008", "JSMITH", "ACME", "Bob", "Legal"}
        << "Request for Records\r\nRequest made by: JANE DOE\r\n"
           "Request authorized by: MARY A. SMITH\r\nDate of request: 03/05/2008\r\n"
           "Request processed by: JSMITH\r\nRecords sent to: ACME\r\nContact: Bob\r\n"
           "Purpose of request: Legal";
}

void TstHipaa::requestTextLines()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, text);
    TRecordsRequest request;
    // The inputs are taken by position, so their order has to match the column comment in the data
    // function. A row with fewer than seven entries would index past the end of the list.
    request.MadeBy = inputs[0];
    request.AuthorizedBy = inputs[1];
    request.DateText = inputs[2];
    request.ProcessedBy = inputs[3];
    request.SentTo = inputs[4];
    request.Contact = inputs[5];
    request.Purpose = inputs[6];
    QCOMPARE(THipaaRequests::RequestText(request), text);
}

void TstHipaa::contactTexts()
{
    if (!Ready())
        QSKIP("no practice");
    TTable &contact = *FileForm->Contact;
    // INDIVIDUAL is false, so the company name has to be used. The first and last names are filled
    // with "Not" and "Used" so that a mix-up would show in the compared text.
    AddRow(contact, {{"CODE", "ACME"}, {"INDIVIDUAL", false}, {"COMPANY", "Acme Records"},
                     {"ADDRESS1", "1 Main St"}, {"ADDRESS2", ""}, {"CITY", "Springfield"},
                     {"STATE", "IL"}, {"ZIP", "62701"}, {"FIRSTNAME", "Not"},
                     {"LASTNAME", "Used"}});
    // FindKey searches by the current index, so CODE is chosen before the lookup. The lookup makes
    // ACME the current row, which ContactName and ContactAddress then read.
    contact.SetIndexName(QStringLiteral("CODE"));
    QVERIFY(contact.FindKey({QStringLiteral("ACME")}));
    QCOMPARE(THipaaRequests::ContactName(contact), QStringLiteral("Acme Records"));
    // No second address line: four lines become three.
    QCOMPARE(THipaaRequests::ContactAddress(contact),
             QStringLiteral("Acme Records\r\n1 Main St\r\nSpringfield, IL  62701"));
    // A missing part of the last line takes its separator with it.
    const struct
    {
        const char *Code, *City, *State, *Zip, *Line;
    } places[] = {{"NOCITY", "", "IL", "62701", "IL  62701"},
                  {"NOSTATE", "Springfield", "", "62701", "Springfield  62701"},
                  {"NOZIP", "Springfield", "IL", "", "Springfield, IL"},
                  {"CITYONLY", "Springfield", "", "", "Springfield"}};
    // Each place differs only in which parts of the last line are blank. With all three it reads
    // "Springfield, IL  62701", a comma before the state and two spaces before the zip. Without
    // the state the comma goes and the two spaces stay.
    for (const auto &place : places) {
        AddRow(contact, {{"CODE", place.Code}, {"INDIVIDUAL", false}, {"COMPANY", "Acme"},
                         {"ADDRESS1", "1 Main St"}, {"CITY", place.City},
                         {"STATE", place.State}, {"ZIP", place.Zip}});
        QVERIFY(contact.FindKey({QString::fromLatin1(place.Code)}));
        QCOMPARE(THipaaRequests::ContactAddress(contact),
                 QStringLiteral("Acme\r\n1 Main St\r\n") + QLatin1String(place.Line));
    }
    // A middle initial gains a period, and each part is trimmed. A middle name of one blank adds
    // neither a period nor a second space, so "JOHN ", " " and " DOE" give "JOHN DOE".
    QCOMPARE(THipaaRequests::PersonName("MARY", "A", "SMITH"), QStringLiteral("MARY A. SMITH"));
    QCOMPARE(THipaaRequests::PersonName("JOHN ", " ", " DOE"), QStringLiteral("JOHN DOE"));
}

void TstHipaa::recordsRequestWritesNoteAndCategoryOnce()
{
    if (!Ready())
        QSKIP("no practice");
    TMessageRecorder recorder;
    CurrentEmployee = QStringLiteral("JSMITH");
    // Two requests are saved, the first without a purpose and the second with one. Both need the
    // same note category, so the second pass shows that an existing category is not added again.
    for (const QString &purpose : {QString(), QStringLiteral("Insurance")}) {
        TRecordsRequestForm form;
        // FormShow is called directly, ahead of show(). The date and processor checked below come
        // from the pinned clock and from CurrentEmployee, which therefore has to be set before
        // this.
        form.FormShow();
        form.show();
        QCOMPARE(form.MaskEditDate->text(), QStringLiteral("03/05/2008"));
        QCOMPARE(form.MaskEditProcessed->text(), QStringLiteral("JSMITH"));
        QTest::keyClicks(form.MaskEditPatient, QStringLiteral("000123"));
        QTest::keyClicks(form.EditPurpose, purpose);
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }
    QCOMPARE(MessageTexts(recorder), QStringList());
    const QList<QVariantMap> notes =
        Rows(*FileForm->NotesHistory, {"PATIENT", "CATEGORY", "PROVIDER", "NOTES", "DATE"});
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes[0]["PATIENT"].toString(), QStringLiteral("000123"));
    QCOMPARE(notes[0]["CATEGORY"].toString(), QStringLiteral("REQUEST"));
    QCOMPARE(notes[0]["PROVIDER"].toString(), QStringLiteral("JSMITH"));
    // Rows() would trim the CR LF that closes the first note, so the text is read untrimmed
    // through a separate cursor, which also gives the date as a date.
    TTable history;
    CloneTableSettings(history, *FileForm->NotesHistory);
    history.Open();
    history.First();
    QCOMPARE(history.FieldByName("NOTES").AsString(),
             QStringLiteral("Request for Records\r\nDate of request: 03/05/2008\r\n"
                            "Request processed by: JSMITH\r\n"));
    QCOMPARE(history.FieldByName("DATE").AsDate(), QDate(2008, 3, 5));
    history.Next();
    QVERIFY(history.FieldByName("NOTES").AsString().endsWith(
        QStringLiteral("\r\nPurpose of request: Insurance")));
    QList<QVariantMap> categories;
    // Lookup holds several kinds of code, told apart by TYPE, and the note category is written
    // under type 22. One row after two saved requests means the category was added once.
    for (const QVariantMap &row : Rows(*FileForm->Lookup, {"TYPE", "CODE", "DESC1"})) {
        if (row["TYPE"].toString() == QStringLiteral("22"))
            categories << row;
    }
    QCOMPARE(categories.size(), 1);
    QCOMPARE(categories[0]["CODE"].toString(), QStringLiteral("REQUEST"));
    QCOMPARE(categories[0]["DESC1"].toString(), QStringLiteral("Records Request"));
}

void TstHipaa::recordsRequestRefusals_data()
{
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("message");

    // Each row has one bad entry beside a good one, so the message it expects can only come from
    // that entry.
    QTest::newRow("unknown patient") << "999999" << "03/05/2008" << "Invalid patient entered.";
    QTest::newRow("no patient") << "" << "03/05/2008" << "Invalid patient entered.";
    QTest::newRow("blank date") << "000123" << "" << "is not a valid date";
    // Month 13 and day 45 have the shape of a date but name no day, so this takes the check past
    // the case of an empty edit.
    QTest::newRow("no date") << "000123" << "13/45/2008" << "is not a valid date";
}

void TstHipaa::recordsRequestRefusals()
{
    QFETCH(QString, patient);
    QFETCH(QString, date);
    QFETCH(QString, message);
    if (!Ready())
        QSKIP("no practice");
    TMessageRecorder recorder;
    TRecordsRequestForm form;
    form.FormShow();
    form.show();
    QTest::keyClicks(form.MaskEditPatient, patient);
    // FormShow has already put today's date in the edit. It is emptied first so that the typed
    // date stands alone, and the blank date row really leaves nothing there.
    form.MaskEditDate->selectAll();
    form.MaskEditDate->del();
    QTest::keyClicks(form.MaskEditDate, date);
    QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
    QCOMPARE(recorder.Count(), 1);
    // The date rows give only part of the message, hence contains() and not a full comparison. The
    // whole text is printed when the check fails.
    QVERIFY2(recorder.Last().text.contains(message), qPrintable(recorder.Last().text));
    QCOMPARE(recorder.Last().type, mtError);
    // A refused request keeps the dialog open for correction and leaves no trace, neither a note
    // nor the REQUEST category.
    QVERIFY(form.isVisible());
    QCOMPARE(Rows(*FileForm->NotesHistory, {"PATIENT"}).size(), 0);
    for (const QVariantMap &row : Rows(*FileForm->Lookup, {"CODE"}))
        QVERIFY(row["CODE"].toString() != QStringLiteral("REQUEST"));
}

void TstHipaa::authorizerFromAddressList()
{
    if (!Ready())
        QSKIP("no practice");
    // The list is answered with a plain OK and no row is picked, so the test depends on this
    // person being the one the list stands on.
    AddRow(*FileForm->Contact, {{"CODE", "MSMITH"}, {"INDIVIDUAL", true}, {"FIRSTNAME", "MARY"},
                                {"MIDDLE", "A"}, {"LASTNAME", "SMITH"}, {"TYPE", "O"}});
    TMessageRecorder recorder;
    TRecordsRequestForm form;
    form.FormShow();
    form.show();
    TDialogRecorder lists(TDialogRecorder::OnlyEach);
    lists.AnswerEach<TContactList>([](TContactList &list) {
        list.show();
        QTest::mouseClick(list.BitBtnOK, Qt::LeftButton);
    });
    QTest::mouseClick(form.SpeedButtonAuthAddress, Qt::LeftButton);
    QCOMPARE(form.EditAuthorizedBy->text(), QStringLiteral("MARY A. SMITH"));
    // The button beside the authorizer fills that edit alone, so "made by" has to stay empty.
    QCOMPARE(form.EditMadeBy->text(), QString());

    // A cancelled list leaves what was typed into "Records Sent to".
    form.MemoSentTo->setPlainText(QStringLiteral("typed"));
    // Replaces the answer given above, so the second list is cancelled. The recorder keeps
    // counting, which is why two lists are expected after the next click.
    lists.AnswerEach<TContactList>([](TContactList &list) {
        list.show();
        list.reject();
    });
    QTest::mouseClick(form.SpeedButtonSentTo, Qt::LeftButton);
    QCOMPARE(lists.Count(), 2);
    QCOMPARE(form.MemoSentTo->toPlainText(), QStringLiteral("typed"));
    QCOMPARE(MessageTexts(recorder), QStringList());
}

void TstHipaa::restrictionAndAmendment()
{
    if (!Ready())
        QSKIP("no practice");
    TMessageRecorder recorder;
    CurrentEmployee = QStringLiteral("JSMITH");
    {
        TRestrictForm form;
        form.FormShow();
        form.show();
        // Patient 000124 does not exist. The refusal has to leave the same form usable, so the
        // code is then corrected in place and accepted.
        QTest::keyClicks(form.MaskEditPatient, QStringLiteral("000124"));
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(MessageTexts(recorder), QStringList{"Invalid patient entered."});
        QVERIFY(form.isVisible());
        form.MaskEditPatient->clear();
        QTest::keyClicks(form.MaskEditPatient, QStringLiteral("000123"));
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }
    // A restriction is stored as one recall row of type L and not as a note, so NotesHistory must
    // still be empty at this point.
    const QList<QVariantMap> alerts = Rows(*FileForm->Recall, {"PATIENT", "RCL_TYPE", "NOTES", "DATE"});
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts[0]["PATIENT"].toString(), QStringLiteral("000123"));
    QCOMPARE(alerts[0]["RCL_TYPE"].toString(), QStringLiteral("L"));
    QCOMPARE(alerts[0]["NOTES"].toString(),
             QStringLiteral("This patient has requested restricted access to patient records."));
    QCOMPARE(Rows(*FileForm->NotesHistory, {"PATIENT"}).size(), 0);

    // The recorder still holds the refusal from the first half. Without clearing it, the check for
    // no messages after the amendment would fail.
    recorder.Clear();
    {
        TRestrictForm form;
        // The mode is set before FormShow, so that the title and what OK writes are those of an
        // amendment.
        form.AmendmentMode = true;
        form.FormShow();
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Amendment to Patient Record"));
        QTest::keyClicks(form.MaskEditPatient, QStringLiteral("000123"));
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
    }
    QCOMPARE(MessageTexts(recorder), QStringList());
    const QList<QVariantMap> notes =
        Rows(*FileForm->NotesHistory, {"CATEGORY", "PROVIDER", "NOTES"});
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes[0]["CATEGORY"].toString(), QStringLiteral("AMENDMENT"));
    QCOMPARE(notes[0]["PROVIDER"].toString(), QStringLiteral("JSMITH"));
    QCOMPARE(notes[0]["NOTES"].toString(),
             QStringLiteral("Patient requests amendment to patient record."));
    // Stays false when no AMENDMENT row of type 22 exists, so the check fails for a missing
    // category as well as for a wrong description.
    bool category = false;
    for (const QVariantMap &row : Rows(*FileForm->Lookup, {"TYPE", "CODE", "DESC1"})) {
        if (row["TYPE"].toString() == QStringLiteral("22") && row["CODE"].toString() == QStringLiteral("AMENDMENT"))
            category = row["DESC1"].toString() == QStringLiteral("Amendment Request to Patient Record");
    }
    QVERIFY(category);
    // Still the one row from the restriction, so the amendment added a note but no alert.
    QCOMPARE(Rows(*FileForm->Recall, {"PATIENT"}).size(), 1);
}

void TstHipaa::printReleaseNeedsClearance()
{
    if (!Ready())
        QSKIP("no practice");
    // The two employees differ only in ADMIN position 59, so a different outcome for them can only
    // come from that right.
    m_fixture->AddEmployee({.Code = "CLERK", .Admin = AdminWith({1})});
    m_fixture->AddEmployee({.Code = "DOC", .Admin = AdminWith({1, 59})});
    m_fixture->SetPracticeSecurity(true);
    QStringList hooked;
    // Takes the place of the actual printing and notes which patient it was asked for.
    TRecordsRequestForm::PrintRecordsHook = [&hooked](const QString &patient) {
        hooked << patient;
    };
    TMessageRecorder recorder;
    for (const QString &employee : {QStringLiteral("CLERK"), QStringLiteral("DOC")}) {
        CurrentEmployee = employee; // feature 58 is held at ADMIN position 59
        TRecordsRequestForm form;
        form.FormShow();
        form.show();
        QTest::keyClicks(form.MaskEditPatient, QStringLiteral("000123"));
        QTest::mouseClick(form.BitBtnPrint, Qt::LeftButton);
    }
    // One message and one hook call from two clicks: CLERK is refused before the hook is reached,
    // and DOC gets through with the typed code. Printing alone files no note.
    QCOMPARE(MessageTexts(recorder), QStringList{"No password clearance."});
    QCOMPARE(hooked, QStringList{"000123"});
    QCOMPARE(Rows(*FileForm->NotesHistory, {"PATIENT"}).size(), 0);
}

void TstHipaa::formsTreeListsRichTextOnly()
{
    QTemporaryDir root;
    // The form looks for its documents in the HIPAA folder below DataRoot, so the folder is built
    // first and DataRoot is then pointed at it. No practice is needed.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("HIPAA")));
    for (const char *name : {"a.rtf", "B.RTF", "c.txt"}) {
        QFile file(root.filePath(QStringLiteral("HIPAA/") + QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    DataRoot = root.path() + QLatin1Char('/');
    THipaaForm form;
    form.FormShow();
    QStringList leaves;
    for (int i = 0; i < form.JvgCheckTree1->topLevelItemCount(); ++i)
        leaves << form.JvgCheckTree1->topLevelItem(i)->text(0);
    // Sorted here so that the order of the tree does not matter. B.RTF must be listed as well,
    // which shows that the extension is matched without regard to case.
    leaves.sort(Qt::CaseInsensitive);
    // The inner parentheses are needed, because the preprocessor would otherwise take the comma
    // inside the braces as separating macro arguments.
    QCOMPARE(leaves, (QStringList{"a.rtf", "B.RTF"}));
}

void TstHipaa::commandsOpenTheirWindows_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");

    QTest::newRow("restriction") << "MenuRestrictedAccess" << "Restrict Patient Record Request";
    // The same title TRestrictForm shows in its amendment mode, so this row also tells whether the
    // command set that mode.
    QTest::newRow("amendment") << "MenuAmendment" << "Amendment to Patient Record";
    QTest::newRow("records request") << "MenuRecordRequest" << "Request for Medical Records";
    QTest::newRow("forms") << "MenuHipaaForms" << "Print HIPAA Forms";
}

void TstHipaa::commandsOpenTheirWindows()
{
    QFETCH(QString, command);
    QFETCH(QString, title);
    if (!Ready())
        QSKIP("no practice");
    // init() emptied the registry, so the windows have to be registered again for each row before
    // a command can find them.
    RegisterPatientForms();
    TMainForm mainForm;
    TMessageRecorder recorder;
    TDialogRecorder dialogs;
    QVERIFY(mainForm.RunCommand(command));
    QCOMPARE(dialogs.Count(), 1);
    QCOMPARE(dialogs.Dialogs().first().title, title);
    QCOMPARE(MessageTexts(recorder), QStringList());
}

// The test class is declared in a source file, so its moc output is included below, under a name
// that has to follow the name of this file.
QTEST_MAIN(TstHipaa)
#include "tst_hipaa.moc"
