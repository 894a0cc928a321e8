/*
 * Exercises a patient's documents from the numbering rules up to the buttons on the documents tab.
 * One practice, data module and patient form are set up in initTestCase and shared by all tests,
 * so each test sets the document number or empties the document table where it depends on them.
 * Checks read through fresh table cursors, and a second database session plays another
 * workstation. Dialogs are answered by a recorder, and files meant for the desktop go to a
 * catcher, so nothing is started. A message that no test expected fails the test in cleanup().
 */
#include "../data/lockprobe.h"
#include "../data/practicefixture.h"

#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "framework/systemroutines.h"
#include "patients/documentrules.h"
#include "patients/newdocform.h"
#include "patients/patientdocumentpage.h"
#include "patients/patientform.h"
#include "patients/patientsforms.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace DocumentRules;

// Catches what would be handed to the desktop, so that nothing is started.
class TDesktopCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Opened;

public slots:
    // Called by name through QDesktopServices::setUrlHandler, so it has to stay a slot with this
    // name and a single QUrl argument.
    void Open(const QUrl &url) { Opened << url; }
};

// Numbered documents from templates, attached files, and what may be handed to the desktop.
class TstPatientDocuments : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    // Collects messages during all tests. A test that expects messages creates its own recorder,
    // which receives them while it lives, so whatever lands here is a failure.
    std::unique_ptr<TMessageRecorder> m_unexpected;

    void SetFirm(const QVariantMap &values)
    {
        // Writes through a separate cursor and posts at once, so the shared Firm table is neither
        // moved nor left in edit. The practice's settings are in the first row.
        TTable firm;
        CloneTableSettings(firm, *m_form->Firm);
        firm.Open();
        firm.First();
        firm.Edit();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            firm.FieldByName(it.key()).SetValue(it.value());
        firm.Post();
    }

    qint64 NextNumber()
    {
        // Opened anew on each call, so the number is the one stored now, including a change made
        // by another session.
        TTable firm;
        CloneTableSettings(firm, *m_form->Firm);
        firm.Open();
        firm.First();
        return firm.FieldByName("DOC_NO").AsInteger();
    }

    TPatientDocumentPage *OpenPage()
    {
        PatientForm->GotoCode = QStringLiteral("000123");
        PatientForm->FormSetup();
        // Going to the first page and then to the documents makes the tab really change, even when
        // an earlier test left it on the documents.
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage1);
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetDocuments);
        // Null when the tab holds no document page, so callers check the result before using it.
        auto *page = PatientForm->TabSheetDocuments->findChild<TPatientDocumentPage *>();
        if (page)
            page->LoadPage();
        return page;
    }

    void ClosePatient()
    {
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage1);
        // A test may leave the patient row in edit, as editRefusesTheDataFile does. Cancelling
        // first means the form closes without a pending change.
        if (PatientForm->TablePatient->State() != TDataSetState::Browse)
            PatientForm->TablePatient->Cancel();
        PatientForm->close();
    }

    static QStringList GridNames(TPatientDocumentPage *page)
    {
        QStringList names;
        // Column 3 of the grid's model holds the document name. Reading the model gives what the
        // user sees, after the category filter.
        for (int row = 0; row < page->DSDocument->rowCount(); ++row)
            names << page->DSDocument->index(row, 3).data().toString().trimmed();
        return names;
    }

    void DeleteDocuments()
    {
        auto documents = Documents();
        documents->First();
        // Each delete brings another row under the cursor, so the loop needs no Next() and ends
        // when the table is empty.
        while (!documents->IsEmpty())
            documents->Delete();
    }

    std::unique_ptr<TDatabase> OtherSession()
    {
        TConnectionParams params = m_fixture->Engine().Params();
        // Same database but a different holder name, so locks taken here count as those of another
        // workstation.
        params.Holder = QStringLiteral("OTHER");
        return std::make_unique<TDatabase>(params);
    }

    std::unique_ptr<TTable> OtherFirm(TDatabase &db)
    {
        // The table works on the given session and must not outlive it. Callers declare the
        // session first, so the table is destroyed before it.
        auto firm = std::make_unique<TTable>(&db);
        firm->SetTableName(m_form->Firm->TableName());
        firm->Open();
        firm->First();
        return firm;
    }

    std::unique_ptr<TTable> Documents()
    {
        auto documents = std::make_unique<TTable>();
        CloneTableSettings(*documents, *m_form->Document);
        documents->Open();
        return documents;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        SetDateClock([] { return QDate(2008, 3, 5); });
        RegisterPatientForms();
        AddRow(*m_form->Patient, {{"CODE", "000123"}, {"LASTNAME", "SMITH"},
                                  {"FIRSTNAME", "JOHN"}, {"MIDDLE", "Q"},
                                  {"CLIENTTYPE", "S"}, {"CLIENT", "000123"}});
        // Fills the global PatientForm that the helpers use. It comes after the registration and
        // after the patient row exists, and FormCreate is then called directly.
        CreateLocalisedForm(PatientForm);
        PatientForm->FormCreate();
        m_unexpected = std::make_unique<TMessageRecorder>();
    }

    void cleanup()
    {
        QStringList texts;
        for (const TRecordedMessage &message : m_unexpected->Messages())
            texts << message.text;
        // Emptied before the check, because a failed check returns at once and the old messages
        // would then be blamed on the next test as well.
        m_unexpected->Clear();
        QVERIFY2(texts.isEmpty(), qPrintable("Unexpected messages: " + texts.join(" | ")));
    }

    void cleanupTestCase()
    {
        SetDateClock({});
        // Taken down in reverse order of building: the patient form before the data module whose
        // tables it shows, and the data module before the practice it was started from.
        delete PatientForm;
        m_unexpected.reset();
        m_form.reset();
        m_fixture.reset();
    }

    void documentIdsPadAndNeverCut()
    {
        // Numbers are padded with zeros to eight digits, so 41 becomes 00000041. A number of nine
        // digits is kept whole, since cutting it could repeat an earlier id.
        QCOMPARE(FormatDocumentId(41), QStringLiteral("00000041"));
        QCOMPARE(FormatDocumentId(123456789), QStringLiteral("123456789"));
        QCOMPARE(TypeExtension(DocumentTypes().first()), QStringLiteral("DOC"));
        // The last type in the list has no extension of its own, so an empty result is valid here.
        QCOMPARE(TypeExtension(DocumentTypes().last()), QString());
    }

    void numbersAreIssuedAndGivenBackOnlyWhenNoneFollowed()
    {
        SetFirm({{"DOC_NO", 41}});
        QString id;
        QString error;
        QVERIFY(IssueDocumentNumber(id, error));
        QCOMPARE(id, QStringLiteral("00000041"));
        QCOMPARE(NextNumber(), 42);
        // Issuing gave out 41 and stored 42. The number goes back only while the stored one is
        // still the next after it, so 42 drops to 41 here.
        ReturnDocumentNumber(id);
        QCOMPARE(NextNumber(), 41);

        // Another workstation takes 42 meanwhile: 41 is skipped for good.
        QVERIFY(IssueDocumentNumber(id, error));
        {
            auto other = OtherSession();
            auto firm = OtherFirm(*other);
            firm->Edit();
            QCOMPARE(firm->FieldByName("DOC_NO").AsInteger(), 42);
            firm->FieldByName("DOC_NO").SetAsInteger(43);
            firm->Post();
        }
        // The stored number is now 43, not 42. Setting it back to 41 would hand out 42 a second
        // time, so it has to stay.
        ReturnDocumentNumber(id);
        QCOMPARE(NextNumber(), 43);
    }

    void aHeldPracticeRowIssuesNoNumber()
    {
        SetFirm({{"DOC_NO", 50}});
        auto other = OtherSession();
        auto firm = OtherFirm(*other);
        // The edit is neither posted nor cancelled yet, so the other session holds the practice
        // row and no number can be issued.
        firm->Edit();
        QString id;
        QString error;
        QVERIFY(!IssueDocumentNumber(id, error));
        QCOMPARE(error, QStringLiteral("Firm file in use.  Cannot issue document number"));
        firm->Cancel();
        // The refused attempt must not have used up a number: 50 is still stored, and it is the
        // one issued once the row is free.
        QCOMPARE(NextNumber(), 50);
        QVERIFY(IssueDocumentNumber(id, error));
        QCOMPARE(id, QStringLiteral("00000050"));
    }

    void aNewDocumentIsACopyOfItsTemplate()
    {
        SetFirm({{"DOC_NO", 41}, {"DOC_PATH", ""}});
        // Several tests start again at number 41, and CreateDocument refuses a target that already
        // exists, so files left by earlier tests are removed.
        QDir(DataRoot + "Documents").removeRecursively();
        QString id;
        QString error;
        QVERIFY(IssueDocumentNumber(id, error));
        auto documents = Documents();
        TNewDocument document{id, "DOC", "000123", "DOC1", "LETTER", "Referral", Today()};
        // With an empty DOC_PATH the file goes to the Documents folder below DataRoot. The
        // function returns the path, or an empty string with the reason in error, and leaves the
        // new row current.
        const QString target = CreateDocument(*documents, document, error);
        QCOMPARE(error, QString());
        QCOMPARE(target, DataRoot + "Documents/00000041.DOC");
        QFile made(target);
        QFile shipped(ProgramFolder + "default.DOC");
        QVERIFY(made.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
        // The new file must hold the same bytes as the template default.DOC from the program
        // folder.
        QCOMPARE(made.readAll(), shipped.readAll());
        QCOMPARE(documents->FieldByName("NAME").AsString().trimmed(), u"00000041.DOC");
        QCOMPARE(documents->FieldByName("PATH").AsString().trimmed(), DataRoot + "Documents/");
        QCOMPARE(documents->FieldByName("PATIENT").AsString().trimmed(), u"000123");
        QCOMPARE(documents->FieldByName("DATE").AsDate(), QDate(2008, 3, 5));
        QCOMPARE(NextNumber(), 42);

        // The same target again, and a type without a shipped template.
        const qint64 rows = documents->RecordCount();
        QCOMPARE(CreateDocument(*documents, document, error), QString());
        QCOMPARE(error, "Document " + target + " already exists.  Cannot create.");
        // The changed extension makes the target 00000041.WPD, which does not exist, so the check
        // for an existing file passes and the missing template is what stops it.
        document.Extension = "WPD";
        QCOMPARE(CreateDocument(*documents, document, error), QString());
        QCOMPARE(error, "Could not find " + ProgramFolder + "default.WPD. "
                            "This file is used as a starting point for your new document.");
        // Neither refusal may leave a row behind. The table is read again so that the count is the
        // stored one.
        documents->Refresh();
        QCOMPARE(documents->RecordCount(), rows);
    }

    void attachingStoresFolderAndName()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("letters"));
        const QString file = dir.path() + "/letters/referral.doc";
        QFile(file).open(QIODevice::WriteOnly);
        auto documents = Documents();
        // Attaching stores a reference to the file where it lies. The folder keeps its closing
        // slash, so PATH and NAME joined give the full path again.
        AttachDocument(*documents, "000123", file);
        QCOMPARE(documents->FieldByName("PATH").AsString().trimmed(), dir.path() + "/letters/");
        QCOMPARE(documents->FieldByName("NAME").AsString().trimmed(), u"referral.doc");
        QCOMPARE(documents->FieldByName("DATE").AsDate(), QDate(2008, 3, 5));
        documents->Delete();
        // Deleting the row removes only the reference, and the user's file stays on disk.
        QVERIFY(QFile::exists(file));
    }

    // "&New..." on the tab: the dialog shows the issued number, OK makes the file and its
    // row and hands the file to the desktop; Cancel gives the number back.
    void theTabMakesNumberedDocuments()
    {
        DeleteDocuments();
        SetFirm({{"DOC_NO", 41}, {"DOC_PATH", ""}});
        QDir(DataRoot + "Documents").removeRecursively();
        TPatientDocumentPage *page = OpenPage();
        QVERIFY(page);
        QCOMPARE(GridNames(page), QStringList());

        TDesktopCatcher desktop;
        // Set before the click, since OK opens the new document at once. It is taken off again
        // before the catcher goes out of scope.
        QDesktopServices::setUrlHandler("file", &desktop, "Open");
        TDialogRecorder dialogs;
        QString shownId;
        QString shownPatient;
        // Runs when the page opens its dialog, and the returned value is the result the page gets
        // to see. The cast holds because this button opens a TNewDocForm.
        dialogs.Answer([&](QDialog &dialog) {
            auto &form = static_cast<TNewDocForm &>(dialog);
            shownId = form.EditDocID->text();
            shownPatient = form.EditPatient->text();
            QTest::keyClicks(form.EditCategory, "letter");
            QTest::keyClicks(form.EditDescription, "Referral");
            form.ButtonOK->click();
            return form.result();
        });
        page->BitBtnDocumentNew->click();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(shownId, u"00000041");
        QCOMPARE(shownPatient, u"000123");
        const QString target = DataRoot + "Documents/00000041.DOC";
        QVERIFY(QFile::exists(target));
        // The desktop is given the canonical path with links resolved, so the expected URL is
        // built in the same way.
        QCOMPARE(desktop.Opened,
                 QList<QUrl>{QUrl::fromLocalFile(QFileInfo(target).canonicalFilePath())});
        QCOMPARE(GridNames(page), QStringList{"00000041.DOC"});
        QCOMPARE(page->LabelPath->text(), DataRoot + "Documents/");
        auto documents = Documents();
        documents->First();
        // The category was typed in small letters and is stored in capitals, while the description
        // keeps its case.
        QCOMPARE(documents->FieldByName("DOC_CAT").AsString().trimmed(), u"LETTER");
        QCOMPARE(documents->FieldByName("DESC").AsString().trimmed(), u"Referral");
        QCOMPARE(NextNumber(), 42);

        // Cancelled at once: the number goes back.
        dialogs.Answer([](QDialog &dialog) {
            static_cast<TNewDocForm &>(dialog).ButtonCancel->click();
            return dialog.result();
        });
        page->BitBtnDocumentNew->click();
        // Opening the dialog issued 42 and raised the stored number to 43. Cancel puts it back to
        // 42, as no other number was taken in between.
        QCOMPARE(NextNumber(), 42);

        // A template that is not shipped: the message, the dialog stays; then Cancel.
        TMessageRecorder messages;
        dialogs.Answer([](QDialog &dialog) {
            auto &form = static_cast<TNewDocForm &>(dialog);
            form.ComboBoxType->setCurrentIndex(1); // WordPerfect
            form.ButtonOK->click();
            // A refused OK leaves the dialog without an accepted result, so it is still there to
            // be cancelled.
            const bool stayed = form.result() != QDialog::Accepted;
            form.ButtonCancel->click();
            return stayed ? 7 : 0;
        });
        page->BitBtnDocumentNew->click();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, "Could not find " + ProgramFolder + "default.WPD. "
                 "This file is used as a starting point for your new document.");
        // The failed attempt and the Cancel after it cost no number and add no row: 42 is still
        // next and the grid shows only the first document.
        QCOMPARE(NextNumber(), 42);
        QCOMPARE(GridNames(page).size(), 1);
        ClosePatient();
    }

    // The dialog's patient and category and the tab's category filter offer the record that
    // starts with what is typed; leaving the edit takes it.
    void codeEditsFillAsTyped()
    {
        AddRow(*m_form->Lookup, {{"TYPE", "28"}, {"CODE", "CONSULT"}, {"DESC1", "Consultation"}});
        const auto typeAndLeave = [](QWidget &window, QLineEdit *edit, const char *typed) {
            // The window has to be active before it can give an edit the focus, and the Tab at the
            // end moves the focus away, which is what takes the offered record.
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            edit->setFocus();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Tab);
        };
        {
            TNewDocForm form;
            // "0001" is enough to reach 000123, and "cons" below finds the lookup row CONSULT
            // added above.
            typeAndLeave(form, form.EditPatient, "0001");
            QCOMPARE(form.EditPatient->text(), u"000123");
            typeAndLeave(form, form.EditCategory, "cons");
            QCOMPARE(form.EditCategory->text(), u"CONSULT");
            // Emptied so that "zz" is typed into a blank edit and not added to CONSULT.
            form.EditCategory->clear();
            typeAndLeave(form, form.EditCategory, "zz");
            QCOMPARE(form.EditCategory->text(), u"ZZ"); // nothing found: the typed text stays
        }
        TPatientDocumentPage *page = OpenPage();
        QVERIFY(page);
        typeAndLeave(*page->window(), page->MaskEditDocCategory, "cons");
        QCOMPARE(page->MaskEditDocCategory->text(), u"CONSULT");
        // The page is used again by later tests, and a filter left here would hide their
        // documents.
        page->MaskEditDocCategory->clear();
        ClosePatient();
    }

    // "&Detail&s...", the category filter and "&Delete..." on attached references.
    void theTabEditsFiltersAndDeletesReferences()
    {
        DeleteDocuments();
        QTemporaryDir dir;
        for (const char *name : {"a.txt", "b.txt"})
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        TPatientDocumentPage *page = OpenPage();
        QVERIFY(page);
        page->AttachDocumentFile(dir.filePath("a.txt"));
        page->AttachDocumentFile(dir.filePath("b.txt"));
        QCOMPARE(GridNames(page), (QStringList{"a.txt", "b.txt"}));

        TDialogRecorder dialogs;
        bool idReadOnly = false;
        bool typeEnabled = true;
        QString shownId;
        dialogs.Answer([&](QDialog &dialog) {
            auto &form = static_cast<TNewDocForm &>(dialog);
            // For an existing document the id edit shows the file name and is locked, and the type
            // cannot be changed. The values are kept here and checked once the dialog has closed.
            idReadOnly = form.EditDocID->isReadOnly();
            typeEnabled = form.ComboBoxType->isEnabled();
            shownId = form.EditDocID->text();
            QTest::keyClicks(form.EditCategory, "xray");
            form.ButtonOK->click();
            return form.result();
        });
        // Selecting a grid row also moves the page's table, which the next check confirms, since
        // the detail button works on the current record.
        page->DBGridDocuments->selectRow(1);
        QCOMPARE(page->TableDocument->FieldByName("NAME").AsString().trimmed(), u"b.txt");
        page->BitBtnDocDetail->click();
        QVERIFY(idReadOnly);
        QVERIFY(!typeEnabled);
        QCOMPARE(shownId, u"b.txt");
        QCOMPARE(page->TableDocument->FieldByName("DOC_CAT").AsString().trimmed(), u"XRAY");

        // The filter works as the text is typed. Only b.txt was given the category XRAY, so a.txt
        // drops out.
        QTest::keyClicks(page->MaskEditDocCategory, "xray");
        QCOMPARE(GridNames(page), QStringList{"b.txt"});
        // A quote typed into the filter is text, not the end of it.
        QTest::keyClicks(page->MaskEditDocCategory, "'");
        QCOMPARE(GridNames(page), QStringList());
        page->MaskEditDocCategory->clear();
        QCOMPARE(GridNames(page).size(), 2);

        TMessageRecorder messages;
        // The question is answered No first, which must leave both rows, and then Yes, which
        // removes the reference to a.txt but not the file.
        messages.Answer(mrNo);
        page->DBGridDocuments->selectRow(0);
        page->BitBtnDocumentDelete->click();
        QCOMPARE(GridNames(page).size(), 2);
        messages.Answer(mrYes);
        page->BitBtnDocumentDelete->click();
        QCOMPARE(messages.Last().text, DeleteReferenceQuestion());
        QCOMPARE(GridNames(page), QStringList{"b.txt"});
        QVERIFY(QFile::exists(dir.filePath("a.txt")));
        ClosePatient();
    }

    // "Ed&it..." on a document that no program of the workstation opens says so; once one
    // opens it, the document is handed over without a word.
    void editSaysWhenNothingOpensTheDocument()
    {
        DeleteDocuments();
        QTemporaryDir dir;
        QFile(dir.filePath("scan.xyz")).open(QIODevice::WriteOnly);
        TPatientDocumentPage *page = OpenPage();
        QVERIFY(page);
        page->AttachDocumentFile(dir.filePath("scan.xyz"));
        page->DBGridDocuments->selectRow(0);
        // A handler that answers nothing: the desktop has no program for the file.
        QObject nothingOpens;
        // The named method does not exist on this object, so the call to the handler fails, and
        // the page reports that no program opens the file.
        QDesktopServices::setUrlHandler("file", &nothingOpens, "NoSuchProgram");
        TMessageRecorder messages;
        QTest::mouseClick(page->BitBtnDocumentEdit, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QString{"No program on this computer opens the document "
                             + QFileInfo(dir.filePath("scan.xyz")).canonicalFilePath() + "."});
        TDesktopCatcher desktop;
        QDesktopServices::setUrlHandler("file", &desktop, "Open");
        QTest::mouseClick(page->BitBtnDocumentEdit, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(desktop.Opened.size(), 1);
        // The count is still the one message from the first click, so the successful hand-over
        // added none.
        QCOMPARE(messages.Count(), 1);
        ClosePatient();
    }

    void editRefusesTheDataFile_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("the data file itself") << QString();
        QTest::newRow("a hard link to it") << "hard";
        QTest::newRow("a symbolic link to it") << "symbolic";
    }

    // "Ed&it..." on a document stored as the data file, or as a link to it, says why it is
    // not opened, and neither reads the file nor hands it over: the workstation keeps its
    // locks on it, which tell the others it is there.
    void editRefusesTheDataFile()
    {
        QFETCH(QString, link);
        // The test is about a database file that this workstation keeps open and locked, which
        // exists only with SQLite.
        if (m_fixture->Engine().IsPostgres())
            QSKIP("the practice's data is in no file of this workstation");
        DeleteDocuments();
        const QString data = DataRoot + TSqliteDriver::DatabaseFileName();
        QTemporaryDir links;
        QString stored = data;
        if (!link.isEmpty()) {
            stored = links.filePath("scan.pdf");
            // The test's own variable hides the system call of the same name, so the hard link
            // needs the leading "::". A hard link also requires both folders to be on one file
            // system. QFile::link makes the symbolic one.
            QVERIFY(link == u"hard" ? ::link(QFile::encodeName(data).constData(),
                                             QFile::encodeName(stored).constData())
                                          == 0
                                    : QFile::link(data, stored));
        }
        TPatientDocumentPage *page = OpenPage();
        QVERIFY(page);
        page->AttachDocumentFile(stored);
        page->DBGridDocuments->selectRow(0);
        // Puts the patient row in edit while the button is pressed. ClosePatient() cancels it at
        // the end.
        PatientForm->TablePatient->Edit();
        // The message is expected to quote the path as stored in the row, so for a link it is the
        // link's name and not that of the data file.
        const QString document = page->TableDocument->FieldByName("PATH").AsString().trimmed()
                                 + page->TableDocument->FieldByName("NAME").AsString().trimmed();
        TDesktopCatcher desktop;
        QDesktopServices::setUrlHandler("file", &desktop, "Open");
        TMessageRecorder messages;
        QTest::mouseClick(page->BitBtnDocumentEdit, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("file");
        // Under POSIX, closing any descriptor of a file drops the process's locks on it, so merely
        // reading the file through a link would lose them. Both the data file and its -shm
        // companion are checked.
        QVERIFY(LockedForOthers(data));
        QVERIFY(LockedForOthers(data + "-shm"));
        QVERIFY(desktop.Opened.isEmpty());
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 "The document " + document
                     + " is one of the files that hold the practice's data and is not opened. "
                       "Check where the document is stored.");
        ClosePatient();
    }

    // Typed category text is one value whatever quotes or backslashes it holds; the near
    // names beside each one catch a quote or backslash taken as syntax.
    void categoryFilterTakesTypedTextAsIs_data()
    {
        QTest::addColumn<QString>("category");
        QTest::newRow("both quote kinds") << "O'NEIL \"X\"";
        QTest::newRow("single quote") << "A'B";
        QTest::newRow("double quote") << "A\"B";
        // Stands beside A'B in the table. A filter that turned a doubled quote into one would show
        // the wrong document of the two.
        QTest::newRow("doubled single quote") << "A''B";
        QTest::newRow("backslash") << "A\\B";
        QTest::newRow("plain") << "AB";
    }

    void categoryFilterTakesTypedTextAsIs()
    {
        QFETCH(QString, category);
        DeleteDocuments();
        // Holds each category from the data rows plus close neighbours. In C++ escapes, the last
        // is A, two backslashes, B, which a filter that doubles backslashes would find for the
        // single one.
        const QStringList categories{"O'NEIL \"X\"", "O'NEIL", "A'B", "A\"B", "A''B", "A\\B",
                                     "AB", "A\\\\B"};
        auto documents = Documents();
        // Name and category are the same text, so the names in the grid tell directly which
        // categories passed the filter.
        for (const QString &other : categories)
            AddRow(*documents, {{"PATIENT", "000123"}, {"DATE", QDate(2008, 3, 5)},
                                {"DOC_CAT", other}, {"NAME", other}});
        TPatientDocumentPage *page = OpenPage();
        QVERIFY(page);
        page->MaskEditDocCategory->clear(); // a failed row before this one may leave text
        QCOMPARE(GridNames(page).size(), categories.size());
        QTest::keyClicks(page->MaskEditDocCategory, category);
        QCOMPARE(page->MaskEditDocCategory->text(), category);
        // Exactly one of the eight documents may remain, and after clearing the edit all eight
        // must be back.
        QCOMPARE(GridNames(page), QStringList{category});
        page->MaskEditDocCategory->clear();
        QCOMPARE(GridNames(page).size(), categories.size());
        ClosePatient();
    }

    void onlyDocumentsThatNothingRunsAreOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("opened");
        QTest::newRow("picture") << "scan.jpg" << QByteArray("\xFF\xD8\xFF\xE0 jpeg") << false
                                 << true;
        QTest::newRow("text") << "letter.txt" << QByteArray("Dear doctor") << false << true;
        QTest::newRow("script") << "run.sh" << QByteArray("#!/bin/sh\necho hi\n") << false
                                << false;
        // The name looks harmless, so it is the opening "#!" that has to give the script away.
        QTest::newRow("script named as a letter")
            << "letter.doc" << QByteArray("#!/bin/sh\necho hi\n") << false << false;
        QTest::newRow("launcher") << "notes.desktop"
                                  << QByteArray("[Desktop Entry]\nType=Application\nExec=xterm\n")
                                  << false << false;
        // The literal is split after \x7F because E is a hexadecimal digit and would otherwise be
        // read as part of the escape.
        QTest::newRow("program") << "tool.pdf" << QByteArray("\x7F" "ELF\x02\x01\x01") << false
                                 << false;
        // Name and content are those of plain text, so the permission alone has to lead to the
        // refusal.
        QTest::newRow("executable bit") << "report.txt" << QByteArray("text") << true << false;
    }
    void onlyDocumentsThatNothingRunsAreOpened()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes the buffered bytes to disk, so OpenDocument finds the content when it
        // looks at the file.
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
        TDesktopCatcher desktop;
        QDesktopServices::setUrlHandler("file", &desktop, "Open");
        TMessageRecorder messages;
        // The "/./" makes the given path differ from the canonical one. The desktop must receive
        // the canonical form, while a refusal quotes the path as it was given.
        QCOMPARE(OpenDocument(dir.path() + "/./" + name), opened);
        QDesktopServices::unsetUrlHandler("file");
        if (opened) {
            QCOMPARE(desktop.Opened,
                     QList<QUrl>{QUrl::fromLocalFile(QFileInfo(file).canonicalFilePath())});
            QCOMPARE(messages.Count(), 0);
        } else {
            QVERIFY(desktop.Opened.isEmpty());
            QCOMPARE(messages.Last().text, "The document " + dir.path() + "/./" + name
                                               + " is a program or script and is not opened.");
        }
    }
};

QTEST_MAIN(TstPatientDocuments)
#include "tst_patientdocuments.moc"
