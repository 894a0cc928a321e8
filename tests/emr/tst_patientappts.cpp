/*
 * Checks the appointments and vision prescription pages of the patient file, from the grid texts
 * to the book, prescription and print windows they open. A slot adds rows to the Appt or Rx table,
 * opens the file through OpenOn on the tab it wants, works the page's own controls and reads the
 * grid with Column. Rows meant for the first listing go in before the file is opened, and cleanup
 * closes and frees the file through m_form. Started with --child, the same program runs no tests
 * but acts as a second workstation through RunChild, speaking with the first over standard input
 * and output.
 */
#include "emrfixture.h"

#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/formspectacles.h"
#include "emr/patientapptspage.h"
#include "emr/patienttabpages.h"
#include "emr/patientvisionrxpage.h"
#include "emr/visionrxwindows.h"
#include "patients/patientform.h"
#include "reports/customprintform.h"
#include "schedule/apptdialogs.h"
#include "schedule/scheduleform.h"
#include "schedule/scheduleforms.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <iostream>
#include <string>

// The patient file's appointments and vision prescription tabs, and the EMR's way to the
// prescriptions.

namespace {

enum { ApptDate, ApptTime, ApptEmployee, ApptStatus, ApptDesc };
enum { RxType, RxSigned, RxDate, RxExpiration, RxNotes };

// A cell without an item reads as empty text, so a missing item and a blank one look alike to the
// tests.
QStringList Column(QTableWidget *grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts.append(grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

// The other workstation: prints the exam form of SMITH's appointment of 2024-05-10, says
// "READY" and the name of its print table, and closes the print window on a line of input,
// saying whether its table is gone.
int RunChild()
{
    // The exit code tells how far it came: 3 without a practice, 4 without a print window or its
    // table, 2 after an exception. A table that stays is reported by the word KEPT, while the code
    // is still 0.
    try {
        TChildPractice practice(QStringLiteral("DR1"));
        if (!practice.Form)
            return 3;
        // The same noon of 2024-05-10 that init gives the first workstation; without it the
        // appointment added there would count as past. The process shares no globals with its
        // parent, so the clocks, the form registry and VisionPractice are set again here.
        const QDateTime now(QDate(2024, 5, 10), QTime(12, 0));
        SystemDate = now;
        SetDateClock([now] { return now.date(); });
        SetEMRClock([now] { return now; });
        ResetFormRegistry();
        RegisterEMRForms();
        RegisterScheduleForms();
        VisionPractice = true;
        TMessageRecorder messages;
        TPatientForm *form = nullptr;
        CreateLocalisedForm(form);
        form->GotoCode = QStringLiteral("SMITH");
        form->FormSetup();
        // The appointments tab is visited first because the exam form takes its appointment from
        // there, though it is printed from the prescriptions tab.
        form->PageControl1->setCurrentWidget(form->TabSheetAppts);
        form->PageControl1->setCurrentWidget(form->TabSheetOptoRx);
        auto *page = form->TabSheetOptoRx->findChild<TPatientVisionRxPage *>();
        TCustomPrintForm *print = page ? page->PrintExamForm1Click() : nullptr;
        if (!print || !print->Run.TempTable)
            return 4;
        const QString name = print->Run.TempTable->TableName();
        // endl also flushes, and the parent waits for this line; text left in the buffer would
        // keep it waiting.
        std::cout << "READY " << qPrintable(name) << std::endl;
        std::string line;
        // Holds the print table open until the parent has made its own. What the line says is not
        // looked at, and a closed input ends the wait as well.
        std::getline(std::cin, line);
        print->close();
        // No event loop runs here, so deletions put off with deleteLater have to be sent by hand
        // before the table can be looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool gone = !practice.Form->Database()->TableExists(name);
        std::cout << (gone ? "GONE" : "KEPT") << std::endl;
        form->close();
        delete form;
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

} // namespace

class TstPatientAppts : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // Owned by hand: cleanup frees it, and a slot that opens a second file must delete the first,
    // as OpenOn writes the new one over this pointer.
    TPatientForm *m_form = nullptr;

    // The tab comes as a pointer to member because the form does not exist yet when the caller
    // names it. GotoCode is set before FormSetup, which opens the file on that patient.
    TPatientForm *OpenOn(QWidget *TPatientForm::*tab)
    {
        CreateLocalisedForm(m_form);
        m_form->GotoCode = QStringLiteral("SMITH");
        m_form->FormSetup();
        m_form->PageControl1->setCurrentWidget(m_form->*tab);
        return m_form;
    }
    TPatientApptsPage *Appts()
    {
        return OpenOn(&TPatientForm::TabSheetAppts)->TabSheetAppts->findChild<TPatientApptsPage *>();
    }
    TPatientVisionRxPage *Rx()
    {
        return OpenOn(&TPatientForm::TabSheetOptoRx)
            ->TabSheetOptoRx->findChild<TPatientVisionRxPage *>();
    }

    // Adds a 9:00 visit of SMITH with DR1 today and returns its record number. Inserting one map
    // into another replaces equal keys, so a caller names only what differs; TIME is hours times
    // 100 plus minutes, so 1305 is five past one.
    qint64 AddAppt(const QVariantMap &more)
    {
        QVariantMap values{{"PATIENT", "SMITH"}, {"DATE", m_fx.Now.date()}, {"TIME", 900},
                           {"EMPLOYEE", "DR1"}, {"DESC", "Visit"}, {"REPEAT", 0}};
        values.insert(more);
        return m_fx.Add(*m_fx.Form->Appt, values);
    }

    qint64 AddRx(const QVariantMap &more)
    {
        QVariantMap values{{"PATIENT", "SMITH"}, {"TYPE", "L"}, {"DATE", m_fx.Now.date()}};
        values.insert(more);
        return m_fx.Add(*m_fx.Form->Rx, values);
    }

    // Edits a stored row through a cursor with the shared table's settings, so the index and
    // position of the shared one are left alone; Refresh then lets it see the change. A key that
    // is not found fails the test and returns before Edit, but only from this helper.
    void SetRow(TTable &shared, const QString &tag, const QVariantList &key,
                const QVariantMap &values)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(tag);
        cursor.Open();
        QVERIFY(cursor.FindKey(key));
        cursor.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
        cursor.Post();
        shared.Refresh();
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        RegisterScheduleForms();
        VisionPractice = true;
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        for (TTable *table : {m_fx.Form->Appt, m_fx.Form->Rx})
            m_fx.Clear(*table);
        // Rights, clock and window handler outlive a slot, and newAppointment for one narrows the
        // rights, so all three go back to a known state.
        m_fx.SecurityOff();
        m_fx.Now = QDateTime(QDate(2024, 5, 10), QTime(12, 0));
        SetVisionRxWindows({});
    }
    void cleanup()
    {
        TMessageRecorder messages;
        if (m_form) {
            m_form->close();
            delete m_form;
            m_form = nullptr;
        }
        // The print window is closed after the file, and the deferred deletions are sent at once,
        // so its table does not reach the next slot.
        if (CustomPrintForm)
            CustomPrintForm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Times on the 12-hour clock, the repeat notes in their order, the status words.
    void listTexts()
    {
        // DAY_OF_WK has one character a day beginning with Sunday: in 0100100 the second and fifth
        // are set, giving Mondays and Thursdays. TIME 15 is a quarter past midnight and shows as
        // 00:15 AM, not 12:15.
        AddAppt({{"TIME", 15}, {"DESC", "Checkup"}, {"REPEAT", 2}, {"DAY_OF_WK", "0100100"},
                 {"END_DATE", QDate(2024, 6, 30)}, {"STATUS", 5}});
        AddAppt({{"DATE", QDate(2024, 5, 11)}, {"TIME", 1200}, {"DESC", "Daily"}, {"REPEAT", 1},
                 {"END_DATE", QDate(2024, 6, 30)}, {"STATUS", 7}});
        // No employee has this code, so the grid shows the code itself in place of a name. Status
        // 2 gives no word.
        AddAppt({{"DATE", QDate(2024, 5, 12)}, {"TIME", 1305}, {"DESC", "Plain"}, {"STATUS", 2},
                 {"EMPLOYEE", "NOBODY"}});
        TPatientApptsPage *page = Appts();
        QVERIFY(page);
        QCOMPARE(Column(page->DBGridAppt, ApptTime),
                 (QStringList{"00:15 AM", "12:00 PM", "01:05 PM"}));
        QCOMPARE(Column(page->DBGridAppt, ApptDesc),
                 (QStringList{"Checkup  ** Repeat, Mondays, Thursdays **",
                              "Daily  ** Repeat Daily **", "Plain"}));
        QCOMPARE(Column(page->DBGridAppt, ApptStatus),
                 (QStringList{"Cancelled", "Confirmed", ""}));
        QCOMPARE(Column(page->DBGridAppt, ApptEmployee),
                 (QStringList{"Doe, J", "Doe, J", "NOBODY"}));
        QVERIFY(page->BitBtnApptGoto->isEnabled());
    }

    // Past dates are compared by day; a series counts by its end.
    void pastDates()
    {
        AddAppt({{"DATE", QDate(2024, 5, 9)}, {"DESC", "Yesterday"}});
        // Now is noon, so this 9:00 visit is over as well, yet it stays in the list: the day
        // decides, not the time.
        AddAppt({{"DESC", "Today"}});
        // Starts in 2023 but ends on 2024-06-03, after today, so it is not past. Ended has the
        // same start and stops on 2024-05-09, one day too early.
        AddAppt({{"DATE", QDate(2023, 1, 2)}, {"DESC", "Series"}, {"REPEAT", 2},
                 {"DAY_OF_WK", "0100000"}, {"END_DATE", QDate(2024, 6, 3)}});
        AddAppt({{"DATE", QDate(2023, 1, 2)}, {"DESC", "Ended"}, {"REPEAT", 3},
                 {"END_DATE", QDate(2024, 5, 9)}});
        TPatientApptsPage *page = Appts();
        QVERIFY(page);
        QCOMPARE(Column(page->DBGridAppt, ApptDesc),
                 (QStringList{"Series  ** Repeat, Mondays **", "Today"}));
        QTest::mouseClick(page->CheckBoxAppt, Qt::LeftButton);
        QCOMPARE(page->DBGridAppt->rowCount(), 4);
        QTest::mouseClick(page->CheckBoxAppt, Qt::LeftButton);
        QCOMPARE(page->DBGridAppt->rowCount(), 2);
    }

    // "&New" opens the book on a provider it schedules, never changing the default
    // provider; without feature 18 nothing opens.
    void newAppointment()
    {
        SetRow(*m_fx.Form->Employee, QStringLiteral("EMPLOYEE"), {QStringLiteral("DR1")},
               {{"SCHEDULE", true}, {"APPT_LEN", 15}, {"FIRST_APPT", 800}, {"LAST_APPT", 1700}});
        SetRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {QStringLiteral("SMITH")},
               {{"PROVIDER", "jones"}});
        DefaultProvider = QStringLiteral("DR1");

        // Rights without 18. The handler is called directly as well, so the check has to be in the
        // handler and not just in the disabled button.
        m_fx.SetRights({6});
        TPatientApptsPage *page = Appts();
        QVERIFY(page);
        QVERIFY(!page->BitBtnApptNew->isEnabled());
        page->BitBtnApptNewClick();
        QVERIFY(!ScheduleForm);
        delete m_form;
        m_form = nullptr;

        m_fx.SecurityOff();
        page = Appts();
        QVERIFY(page->BitBtnApptNew->isEnabled());
        TMessageRecorder messages;
        QTest::mouseClick(page->BitBtnApptNew, Qt::LeftButton);
        QVERIFY(ScheduleForm);
        QCOMPARE(ScheduleForm->CurrentEmployee, QStringLiteral("DR1"));
        QCOMPARE(DefaultProvider, QStringLiteral("DR1"));
        // The book opens with the visit ready to be placed: the clip holds the patient, and its
        // text has the first name first, while the exam form further down has SMITH, JOHN Q.
        QVERIFY(ScheduleForm->Clip.PatientFileAppt);
        QCOMPARE(ScheduleForm->Clip.ClipSlot.Patient, QStringLiteral("SMITH"));
        QCOMPARE(ScheduleForm->Clip.ClipSlot.Desc, QStringLiteral("JOHN Q SMITH"));
        QVERIFY(ApptPasteForm && ApptPasteForm->isVisible());
        ApptPasteForm->hide();
        // The book is closed before its window is deleted, and the window is deleted here because
        // cleanup knows only the patient file and the print window.
        ScheduleForm->Book.Close();
        delete ScheduleForm;
    }

    // "&Zoom" opens the book on the selected appointment's day and provider, standing on it.
    void zoomSelectsTheAppointment()
    {
        SetRow(*m_fx.Form->Employee, QStringLiteral("EMPLOYEE"), {QStringLiteral("DR1")},
               {{"SCHEDULE", true}, {"APPT_LEN", 15}, {"FIRST_APPT", 800}, {"LAST_APPT", 1700}});
        // A window an earlier test freed is made afresh.
        ResetFormRegistry();
        RegisterEMRForms();
        RegisterScheduleForms();
        // The book lists a provider's appointments by its resources, as it stores them.
        AddAppt({{"TIME", 900}, {"DESC", "Early"}, {"RESOURCES", "DR1,"}});
        // Another patient's visit on the same day, half an hour earlier. It makes sure that
        // standing on the first visit of the day is not enough to pass.
        AddAppt({{"DATE", QDate(2024, 5, 13)}, {"TIME", 1000}, {"DESC", "Before"},
                 {"PATIENT", "DOE"}, {"RESOURCES", "DR1,"}});
        const qint64 late = AddAppt({{"DATE", QDate(2024, 5, 13)}, {"TIME", 1030}, {"DESC", "Late"},
                                     {"LENGTH", 15}, {"RESOURCES", "DR1,"}});
        TPatientApptsPage *page = Appts();
        QVERIFY(page);
        const int row = int(Column(page->DBGridAppt, ApptDesc).indexOf(QStringLiteral("Late")));
        QVERIFY(row >= 0);
        page->DBGridAppt->setCurrentCell(row, 0);
        TMessageRecorder messages;
        QTest::mouseClick(page->BitBtnApptGoto, Qt::LeftButton);
        QVERIFY(ScheduleForm);
        QCOMPARE(ScheduleForm->CurrentDate, 20240513);
        QCOMPARE(ScheduleForm->CurrentEmployee, QStringLiteral("DR1"));
        const int slot = ScheduleForm->CurrentSlot();
        QVERIFY(slot > 0 && slot < int(ScheduleForm->Book.DaySlots.size()));
        QCOMPARE(ScheduleForm->Book.DaySlots[size_t(slot)].RecNo, late);
        QCOMPARE(messages.Count(), 0);
        ScheduleForm->Book.Close();
        delete ScheduleForm;
    }

    // The non-dispensed filter, the grid's texts, and the windows by the row's type.
    void visionPrescriptions()
    {
        // RX60 marks the prescription as dispensed, so the filter that is on at the start hides
        // this row and leaves two of three.
        AddRx({{"DATE", QDate(2024, 1, 5)}, {"RX60", "X"}, {"NOTES", "Dispensed"}});
        AddRx({{"DATE", QDate(2024, 2, 5)}, {"TYPE", "C"}, {"SIG_DATE", QDate(2024, 2, 6)}});
        // The type is in lower case. The list shows this row as Lenses, while Edit below opens the
        // contact lens window, so the two are decided separately.
        const qint64 lower = AddRx({{"DATE", QDate(2024, 3, 5)}, {"TYPE", "c"},
                                    {"NOTES", "one\r\ntwo"}});
        TPatientVisionRxPage *page = Rx();
        QVERIFY(page);
        QVERIFY(page->CheckBoxNonDispensed->isChecked());
        QCOMPARE(Column(page->DBRxGrid, RxType), (QStringList{"Contacts", "Lenses"}));
        QCOMPARE(Column(page->DBRxGrid, RxSigned), (QStringList{"Yes", ""}));
        // CR and LF each turn into a space, which gives the two spaces here and keeps the note on
        // one grid line.
        QCOMPARE(Column(page->DBRxGrid, RxNotes).last(), QStringLiteral("one  two"));
        QTest::mouseClick(page->CheckBoxNonDispensed, Qt::LeftButton);
        QCOMPARE(page->DBRxGrid->rowCount(), 3);
        QTest::mouseClick(page->CheckBoxNonDispensed, Qt::LeftButton);

        TMessageRecorder messages;
        page->DBRxGrid->setCurrentCell(1, 0);
        QList<TVisionRxRequest> opened;
        // Takes the place of the real windows: it notes the request and returns null for no
        // window. The list is captured by reference, and init empties the handler before the next
        // slot.
        SetVisionRxWindows([&opened](QWidget *, const TVisionRxRequest &request) -> QWidget * {
            opened << request;
            return nullptr;
        });
        QTest::mouseClick(page->BitBtnRxEdit, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.last().Window, TVisionRxWindow::ContactLens);
        QCOMPARE(opened.last().RxRecordNumber, lower);
        QCOMPARE(opened.last().PatientCode, QStringLiteral("SMITH"));

        messages.Clear();
        page->DBRxGrid->setCurrentCell(0, 0);
        page->CopyLensRx1->trigger();
        QCOMPARE(messages.Last().text, QStringLiteral("Selected prescription is not for Lenses."));
        QCOMPARE(opened.size(), 1);
        page->NewLensRxItem->trigger();
        QCOMPARE(opened.last().Window, TVisionRxWindow::Spectacles);
        QCOMPARE(opened.last().RxRecordNumber, 0);
        QVERIFY(!opened.last().CopyMode);

        // The menu stands above the button: 17 pixels an item and 6 more.
        QCOMPARE(page->MenuPosition(),
                 page->BitBtnRxCurrent->mapToGlobal(QPoint(0, -(6 * 17 + 6))));
    }

    // A prescription made or changed in its window shows in the list as the window closes,
    // without another tab visited first.
    void listFollowsThePrescriptionWindow()
    {
        // init took the window handler away, so the real windows are put back for this slot.
        RegisterVisionRxWindows();
        TPatientVisionRxPage *page = Rx();
        QVERIFY(page);
        QCOMPARE(page->DBRxGrid->rowCount(), 0);
        const auto window = [] {
            TFormSpectacles *found = nullptr;
            for (QWidget *widget : QApplication::allWidgets())
                if (auto *w = qobject_cast<TFormSpectacles *>(widget); w && w->isVisible())
                    found = w;
            return found;
        };
        const auto ok = [&window](const QString &notes) {
            TFormSpectacles *w = window();
            QVERIFY(w);
            // With the caret at the end, typing adds to the old text: the second call turns "First
            // pair" into "First pair, tinted".
            w->DBMemoNotes->setFocus();
            w->DBMemoNotes->moveCursor(QTextCursor::End);
            QTest::keyClicks(w->DBMemoNotes, notes);
            QTest::mouseClick(w->BitBtnOK, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!window());
        };
        page->NewLensRxItem->trigger();
        ok(QStringLiteral("First pair"));
        QCOMPARE(Column(page->DBRxGrid, RxNotes), QStringList{"First pair"});

        page->DBRxGrid->setCurrentCell(0, 0);
        QTest::mouseClick(page->BitBtnRxEdit, Qt::LeftButton);
        ok(QStringLiteral(", tinted"));
        QCOMPARE(Column(page->DBRxGrid, RxNotes), QStringList{"First pair, tinted"});
        SetVisionRxWindows({});
    }

    // "&Print Rx" runs the prescription's own form for that row; "&Delete Rx" asks first.
    void printAndDeletePrescriptions()
    {
        const qint64 lens = AddRx({{"TYPE", "L"}});
        const qint64 contact = AddRx({{"TYPE", "C"}, {"DATE", m_fx.Now.date().addDays(1)}});
        TPatientVisionRxPage *page = Rx();
        QVERIFY(page);
        TMessageRecorder messages;
        // Each record has to bring its own report: the contact row CONTACTRX and the lens row
        // VISIONRX, with SingleRecord naming the row that is printed.
        for (auto [recno, report] : {std::pair{contact, "CONTACTRX"}, std::pair{lens, "VISIONRX"}}) {
            QVERIFY(page->TableRx->GotoRecord(recno));
            // QPointer turns null if the window frees itself on closing, and deleting null does
            // nothing, so the release below works either way.
            QPointer<TCustomPrintForm> print = page->PrintRx1Click();
            QVERIFY(print);
            QCOMPARE(print->MaskEditReport->text(), QLatin1String(report));
            QCOMPARE(print->Run.SingleRecord, recno);
            print->close();
            delete print.data();
        }

        // Reads the record numbers from the table with a cursor of its own, so a row that is
        // merely gone from the page's list still counts.
        const auto stored = [this] {
            TTable rx;
            CloneTableSettings(rx, *m_fx.Form->Rx);
            rx.Open();
            QList<qint64> recnos;
            for (rx.First(); !rx.Eof(); rx.Next())
                recnos << rx.RecNo();
            return recnos;
        };
        QVERIFY(page->TableRx->GotoRecord(lens));
        messages.Answer(mrNo);
        page->DeleteRx1->trigger();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete prescription?"));
        QCOMPARE(stored().size(), 2);
        messages.Answer(mrYes);
        page->DeleteRx1->trigger();
        QCOMPARE(stored(), QList<qint64>{contact});
    }

    void noPrescriptionToEdit()
    {
        TPatientVisionRxPage *page = Rx();
        QVERIFY(page);
        TMessageRecorder messages;
        QTest::mouseClick(page->BitBtnRxEdit, Qt::LeftButton);
        QCOMPARE(messages.Last().text, QStringLiteral("No prescription to edit."));
        QCOMPARE(messages.Last().type, mtInformation);
    }

    // Each print makes a table of its own, with the patient and the appointment on the
    // appointments tab, and the table goes with the print window.
    void printExamForm()
    {
        AddAppt({{"NOTES", "Bring glasses"}, {"REASON", "Blurred vision"}});
        OpenOn(&TPatientForm::TabSheetAppts);
        m_form->PageControl1->setCurrentWidget(m_form->TabSheetOptoRx);
        auto *page = m_form->TabSheetOptoRx->findChild<TPatientVisionRxPage *>();
        QVERIFY(page);
        TMessageRecorder messages;
        TCustomPrintForm *first = page->PrintExamForm1Click();
        QVERIFY(first);
        TTable *work = first->Run.TempTable;
        QVERIFY(work && work->Active());
        // The name is copied while the window is open, since the table goes with the window and
        // only the name is left to ask the database about.
        const QString firstName = work->TableName();
        QStringList fields;
        for (const TFieldDef &def : work->FieldDefs())
            fields << def.Name.toUpper();
        QCOMPARE(fields, (QStringList{"DATE", "TIME", "TIME_STR", "DESC", "PATIENT", "PROCEDURE",
                                      "LENGTH", "LEN_FLAG", "NEW_PAT", "MISSED", "CANCEL",
                                      "NOTES", "REASON"}));
        QCOMPARE(work->RecordCount(), 1);
        work->First();
        QCOMPARE(work->FieldByName(QStringLiteral("DESC")).AsString(), QStringLiteral("SMITH, JOHN Q"));
        QCOMPARE(work->FieldByName(QStringLiteral("PATIENT")).AsString(), QStringLiteral("SMITH"));
        QCOMPARE(work->FieldByName(QStringLiteral("DATE")).AsInteger(), 20240510);
        QCOMPARE(work->FieldByName(QStringLiteral("NOTES")).AsString(),
                 QStringLiteral("Bring glasses"));
        QCOMPARE(work->FieldByName(QStringLiteral("REASON")).AsString(),
                 QStringLiteral("Blurred vision"));
        QCOMPARE(first->MaskEditReport->text(), QStringLiteral("EYEEXAM"));

        TCustomPrintForm *second = page->PrintExamForm1Click();
        QVERIFY(second && second != first);
        const QString secondName = second->Run.TempTable->TableName();
        QVERIFY(secondName != firstName);
        QVERIFY(m_fx.Form->Database()->TableExists(firstName));

        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_fx.Form->Database()->TableExists(firstName));
        second->BitBtnCancelClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_fx.Form->Database()->TableExists(secondName));
    }

    // Two workstations printing the exam form at once each take a print table of their own,
    // and each table goes with its own print window only.
    void printExamFormOnTwoWorkstations()
    {
        AddAppt({{"NOTES", "Bring glasses"}, {"REASON", "Blurred vision"}});
        auto child = m_fx.Practice->Engine().Child(QStringLiteral("exam"),
                                                   QStringLiteral("DR1 on WS2"));
        child->start();
        // The child's table exists once READY has come, so both tables are sure to be there
        // together when this workstation makes its own.
        QVERIFY(child->waitForReadyRead(60000));
        const QByteArray ready = child->readLine().trimmed();
        QVERIFY2(ready.startsWith("READY "), ready + child->readAllStandardError());
        const QString childName = QString::fromUtf8(ready.mid(6));
        QVERIFY(m_fx.Form->Database()->TableExists(childName));

        OpenOn(&TPatientForm::TabSheetAppts);
        m_form->PageControl1->setCurrentWidget(m_form->TabSheetOptoRx);
        auto *page = m_form->TabSheetOptoRx->findChild<TPatientVisionRxPage *>();
        TMessageRecorder messages;
        TCustomPrintForm *print = page->PrintExamForm1Click();
        QVERIFY(print && print->Run.TempTable);
        const QString name = print->Run.TempTable->TableName();
        QVERIFY(name != childName);
        QCOMPARE(print->Run.TempTable->RecordCount(), 1);

        // Any line releases the child, which then closes its window. READY has been read already,
        // so GONE is all that is left to read at the end.
        child->write("GO\n");
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(child->readAllStandardOutput()).trimmed(),
                 QStringLiteral("GONE"));
        QVERIFY(!m_fx.Form->Database()->TableExists(childName));
        QVERIFY(m_fx.Form->Database()->TableExists(name));
        print->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_fx.Form->Database()->TableExists(name));
    }

    // The EMR's "Vision RX": a patient file of its own on the prescriptions, without visits,
    // showing them the first time it is shown.
    void visionRxFromTheEMR()
    {
        AddRx({{"DATE", QDate(2024, 2, 5)}, {"TYPE", "C"}});
        AddRx({{"DATE", QDate(2024, 3, 5)}, {"TYPE", "L"}});
        TEMRForm *emr = OpenEMRForPatient(QStringLiteral("SMITH"), 0);
        QVERIFY(emr);
        // A snapshot of the windows before the click, so the new patient file can be told from
        // PatientForm and from the ones already open.
        const auto before = QApplication::topLevelWidgets();
        emr->FindNavButton(26)->click();
        TPatientForm *opened = nullptr;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *patient = qobject_cast<TPatientForm *>(widget);
                patient && patient != PatientForm && !before.contains(widget))
                opened = patient;
        QVERIFY(opened);
        QCOMPARE(opened->PageControl1->currentWidget(), opened->TabSheetOptoRx);
        QCOMPARE(opened->CurrentPage, opened->TabSheetOptoRx);
        QVERIFY(!opened->PageControl1->isTabVisible(opened->PageControl1->indexOf(opened->TabSheetEMR)));
        QVERIFY(opened->ReleaseOnClose);
        QVERIFY(opened->CancelCloses);
        QCOMPARE(opened->TablePatient->FieldByName(QStringLiteral("CODE")).AsString(),
                 QStringLiteral("SMITH"));
        auto *page = opened->TabSheetOptoRx->findChild<TPatientVisionRxPage *>();
        QVERIFY(page && page->isVisible());
        QCOMPARE(Column(page->DBRxGrid, RxType), (QStringList{"Contacts", "Lenses"}));
        // With ReleaseOnClose off, closing leaves the object in place and the delete that follows
        // is the only one.
        opened->ReleaseOnClose = false;
        opened->close();
        delete opened;
        emr->ReleaseOnClose = false;
        emr->close();
        delete emr;
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // Both ways need the QApplication, as the child makes windows too; the switch is looked at
    // before the test object exists.
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstPatientAppts test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_patientappts.moc"
