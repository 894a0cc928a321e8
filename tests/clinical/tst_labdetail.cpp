/*
 * Drives the lab detail window through its own widgets, then reads the Labs and Task rows back to
 * see what was stored. Apart from the time rules, each test starts a practice, adds rows, opens
 * the window with NewLab, ShowLab or ShowAdministration, and types or clicks before OK or Cancel.
 * The lab clock, the signed-on employee and the PIN prompt are globals, so the practice clears
 * them when it ends. Tests with a second workstation point the global FileForm at that station's
 * data module while its window is used, and point it back afterwards.
 */
#include "labfixture.h"

#include "../emr/openedurls.h"
#include "../shell/signonfixture.h"
#include "clinical/formlabdetail.h"
#include "clinical/labconnectionlist.h"
#include "billing/diagnosisform.h"
#include "clinical/laborderrules.h"
#include "data/engine/errors.h"
#include "data/globals.h"
#include "framework/confirmpasswordform.h"
#include "framework/contactlist.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "platform/privatetempfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTextEdit>
#include "data/engine/errors.h"

#include <QtTest>

namespace {

// Clicks a check box on its box, which stays where it is however wide the row makes it.
void ClickBox(QCheckBox *box)
{
    // Without a position QTest clicks the middle of the widget, which in a wide row can lie beyond
    // both the box and its text and would then toggle nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// A practice with the lab detail's clock at 2026-03-14 14:05:00 and DRJ signed on.
struct TLabDetailPractice : TLabPractice
{
    // The base must have started before Form is used here. On false the caller skips its test, so
    // nothing may be added before that return.
    bool Start()
    {
        if (!TLabPractice::Start())
            return false;
        // The fixed time is what makes CREATED predictable: 14:05 is 14 * 3600 + 5 * 60 = 50700
        // seconds, stored on the task as 50700000 milliseconds.
        SetLabClock([] { return QDateTime(QDate(2026, 3, 14), QTime(14, 5)); });
        CurrentEmployee = QStringLiteral("DRJ");
        // ORD_ALT2 is left out on purpose of the data: the list of variants has to pass over the
        // gap and still offer 80053C. 80053A gets no Code row of its own.
        Add(*Form->Code, {{"CODE", "80053"}, {"DESC", "COMPREHENSIVE METABOLIC PANEL"},
                          {"ORD_ALT1", "80053A"}, {"ORD_ALT3", "80053C"}});
        // Of the codes offered for 80053, this one names a lab in ORD_FAC, so choosing it fills
        // the order's facility with LAB2.
        Add(*Form->Code, {{"CODE", "80053C"}, {"DESC", "CMP VARIANT"}, {"ORD_FAC", "LAB2"}});
        Add(*Form->Patient, {{"CODE", "P1"}, {"FULLNAME", "DOE, JANE"}, {"SEX", "F"},
                             {"BIRTHDATE", QDate(1980, 2, 1)}});
        return true;
    }
    // A derived destructor runs before its base's, so the practice is still there while the
    // windows waiting for deferred deletion are destroyed.
    ~TLabDetailPractice()
    {
        // Closed windows go before their database does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // These outlive the practice unless reset. The prompt set in reviewSignOff holds
        // references to that test's local variables, so it must not be called once the test is
        // over.
        SetLabClock({});
        SetSignaturePinPrompt({});
        CurrentEmployee.clear();
    }
};

} // namespace

// The lab detail: its rules and the window as staff key it.
// A second workstation: a data module on a connection of its own to the lab's practice.
struct TOtherStation
{
    // Copies the lab's connection parameters and changes only the holder, so both stations work on
    // the same tables while a lock taken here is reported under the name OTHER. The caller has to
    // check Form->Aborted before using the station.
    explicit TOtherStation(TLabDetailPractice &lab)
    {
        TConnectionParams params = lab.Practice->Engine().Params();
        params.Holder = QStringLiteral("OTHER");
        Form = std::make_unique<TFileForm>(&Host);
        Form->SetConnectionParams(params);
        Form->FileFormCreate(TFileFormSender::ProgramStart);
    }

    // Declared before Form because Form keeps a pointer to it: members are destroyed in reverse
    // order, so the data module goes first.
    TFakeFileFormHost Host;
    std::unique_ptr<TFileForm> Form;
};

// A slot whose name ends in _data supplies rows to the slot without that ending, which then runs
// once for each row. The other slots build a practice of their own, so no rows carry over from one
// to the next.
class TstLabDetail : public QObject
{
    Q_OBJECT

private slots:
    // A time is stored as one number, hours * 100 + minutes on the 24-hour clock, and shown as
    // four digits with AM or PM. The step is in minutes.
    void collectionTime_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("amPm");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownAmPm");
        // 02 PM becomes hour 14, so 0230 is stored as 14 * 100 + 30 = 1430.
        QTest::newRow("0230 PM") << "0230" << "PM" << 0 << 1430 << "0230" << "PM";
        // Hour 12 with AM is hour 0, so the stored number is just the five minutes. Showing it has
        // to turn 5 back into 1205.
        QTest::newRow("1205 AM is past midnight") << "1205" << "AM" << 0 << 5 << "1205" << "AM";
        QTest::newRow("1230 PM is noon") << "1230" << "PM" << 0 << 1230 << "1230" << "PM";
        // 0 is the lowest time. A step below it stays there and does not wrap round to 2359, just
        // as the next row stays at the top.
        QTest::newRow("down from 12:00 AM stays") << "1200" << "AM" << -1 << 0 << "1200" << "AM";
        QTest::newRow("up from 11:59 PM stays") << "1159" << "PM" << 1 << 2359 << "1159" << "PM";
        // Adding 1 to 959 as a plain number would give 960, which is no time. The step has to
        // carry the sixty minutes into the hour, giving 1000.
        QTest::newRow("up across the hour") << "0959" << "AM" << 1 << 1000 << "1000" << "AM";
        QTest::newRow("up across noon") << "1159" << "AM" << 1 << 1200 << "1200" << "PM";
        QTest::newRow("not a number") << "ab" << "AM" << 0 << 0 << "1200" << "AM";
        // With neither AM nor PM the digits are taken as a 24-hour time, and the half of the day
        // appears only when the time is shown again.
        QTest::newRow("no half stands as typed") << "1430" << "" << 0 << 1430 << "0230" << "PM";
    }
    void collectionTime()
    {
        QFETCH(QString, digits);
        QFETCH(QString, amPm);
        QFETCH(int, step);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(QString, shownAmPm);
        // Reading, stepping and showing are chained as the window uses them, so a row with step 0
        // checks that a typed time survives the round trip.
        const int value = TLabOrderRules::StepCollectionTime(
            TLabOrderRules::ReadCollectionTime(digits, amPm), step);
        QCOMPARE(value, stored);
        const TCollectionTime back = TLabOrderRules::ShowCollectionTime(value);
        QCOMPARE(back.Digits, shown);
        QCOMPARE(back.AmPm, shownAmPm);
    }

    void newOrderPostsTheOrderAndItsTask()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The window deletes itself after it closes, so a plain pointer would dangle. The QPointer
        // turns null, which is how the deletion is noticed below.
        QPointer<TFormLabDetail> form = TFormLabDetail::Create();
        int closed = 0;
        // With the Labs table still empty the call returns -1, not a record number.
        QCOMPARE(form->NewLab(QString(), QStringLiteral("DRJ"), 0,
                              QStringLiteral("New Diagnostic Order"), QString()),
                 qint64(-1));
        form->OnClosed = [&closed] { ++closed; };
        // Set after NewLab and before OK. The order reopened with ShowLab at the end of this test
        // leaves it alone, and saving that one adds no task.
        form->NewOrder = true;
        QVERIFY(form->DBEditPatient->isVisibleTo(form));
        TypeOnPage(form->DBEditPatient, QStringLiteral("P1"));
        TypeOnPage(form->DBEditCPT, QStringLiteral("80053"));
        // Typed in lower case to show that the code is stored in capitals, both on the order and
        // as the task's employee.
        TypeOnPage(form->DBEditAdmin, QStringLiteral("nurse1"));
        QCOMPARE(form->LabelCPTDesc->text(), QStringLiteral("COMPREHENSIVE METABOLIC PANEL"));
        form->BitBtnOK->click();
        // The click runs the whole save, so OnClosed has been called by the time it returns. The
        // deletion comes later from the event loop, hence the waiting check that follows.
        QCOMPARE(closed, 1);
        QTRY_VERIFY(form.isNull());

        const QList<QVariantMap> labs = lab.Rows(*lab.Form->Labs);
        QCOMPARE(labs.size(), 1);
        const QVariantMap &row = labs.front();
        QCOMPARE(row.value("LAB").toString(), QStringLiteral("1"));
        QCOMPARE(row.value("STATUS").toString(), QStringLiteral("N"));
        // Compared with QVariant(false) because toBool() would also read an invalid variant, as
        // for a column the row lacks, as false.
        QCOMPARE(row.value("REVIEWED"), QVariant(false));
        QCOMPARE(row.value("ABNORMAL"), QVariant(false));
        QCOMPARE(row.value("ORDCODE").toString(), QStringLiteral("80053"));
        QCOMPARE(row.value("ADMIN").toString(), QStringLiteral("NURSE1"));
        QCOMPARE(row.value("DATE").toDate(), QDate(2026, 3, 14));

        const QList<QVariantMap> tasks = lab.Rows(*lab.Form->Task);
        QCOMPARE(tasks.size(), 1);
        const QVariantMap &task = tasks.front();
        // The task goes to the person in ADMIN and is written by the signed-on employee. Its text
        // is the code's description with the code in brackets, and REF holds the lab number, here
        // 1.
        const QList<std::pair<const char *, QString>> expected{
            {"EMPLOYEE", "NURSE1"}, {"AUTHOR", "DRJ"},
            {"TASK", "COMPREHENSIVE METABOLIC PANEL (80053)"}, {"PRT_KEY", "B"},
            {"PRIORITY", "High"}, {"REFTYPE", "O"}, {"REF", "1"}, {"DONE", "N"},
            {"REMINDER", "N"}, {"CREATED", "50700000"}, {"PATIENT", "P1"}};
        for (const auto &[name, value] : expected)
            QCOMPARE(task.value(QLatin1String(name)).toString().trimmed(), value);
        QCOMPARE(task.value("DATE").toDate(), QDate(2026, 3, 14));
        QCOMPARE(task.value("ASSIGNED").toDate(), QDate(2026, 3, 14));

        // A second order, Administration left blank, is DRJ's and numbered 2; opening the
        // first again and saving adds no task.
        form = TFormLabDetail::Create();
        // A patient passed to NewLab is already known, so the window shows the name in bold in
        // place of the box for the code.
        form->NewLab(QStringLiteral("P1"), QStringLiteral("DRJ"), 0, QString(), QString());
        form->NewOrder = true;
        QVERIFY(form->LabelPatientName->isVisibleTo(form));
        QVERIFY(!form->DBEditPatient->isVisibleTo(form));
        QCOMPARE(form->LabelPatientName->text(), QStringLiteral("DOE, JANE"));
        QVERIFY(form->LabelPatientName->font().bold());
        form->BitBtnOK->click();
        // A cursor of its own, so moving it or changing its index leaves the position of the
        // practice's Labs table alone.
        TTable labs2;
        CloneTableSettings(labs2, *lab.Form->Labs);
        labs2.Open();
        // Ordered by lab number, Last is the newest order and First the oldest, whatever order the
        // rows were written in.
        labs2.SetIndexName(QStringLiteral("LAB"));
        labs2.Last();
        QCOMPARE(labs2.FieldByName("LAB").AsInteger(), qint64(2));
        QCOMPARE(labs2.FieldByName("ADMIN").AsString().trimmed(), QStringLiteral("DRJ"));
        labs2.First();
        form = TFormLabDetail::Create();
        // ShowLab takes the record number, not the lab number, which is why RecNo is passed.
        form->ShowLab(QStringLiteral("Lab"), labs2.RecNo());
        form->BitBtnOK->click();
        // One task for each of the two new orders. The third save, on an existing order, left the
        // count as it was.
        QCOMPARE(lab.Rows(*lab.Form->Task).size(), 2);
    }

    // Shows that a number is settled when the order is saved. Both windows open on an empty table,
    // so a number taken on opening would be 1 for both.
    void twoWorkstationsNumberTheirNewOrdersApart()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        TOtherStation station(lab);
        QVERIFY(!station.Form->Aborted);
        std::unique_ptr<TFileForm> &other = station.Form;
        TFileForm *own = FileForm;
        // Runs a step as the other workstation: whatever the window does through FileForm then
        // goes to that station's data module. The step has to return normally for FileForm to be
        // set back.
        const auto onOther = [&](const std::function<void()> &step) {
            FileForm = other.get();
            step();
            FileForm = own;
        };
        // Both open a new order before either saves it.
        QPointer<TFormLabDetail> second;
        onOther([&] {
            second = TFormLabDetail::Create();
            second->NewLab(QStringLiteral("P1"), QStringLiteral("DRJ"), 0, QString(), QString());
            second->NewOrder = true;
        });
        QPointer<TFormLabDetail> first = TFormLabDetail::Create();
        first->NewLab(QStringLiteral("P1"), QStringLiteral("DRJ"), 0, QString(), QString());
        first->NewOrder = true;
        onOther([&] { second->BitBtnOK->click(); });
        first->BitBtnOK->click();
        QStringList numbers;
        for (const QVariantMap &row : lab.Rows(*lab.Form->Labs))
            numbers << row.value("LAB").toString();
        // Which station gets which number does not matter here, only that they differ.
        numbers.sort();
        QCOMPARE(numbers, QStringList({"1", "2"}));
        // The station is destroyed before the practice, whose destructor would process deferred
        // deletions too late for the other station's window. They are therefore carried out while
        // both data modules exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The order is held in edit for the window's life: a second workstation opening it gets
    // the engine's refusal, naming the holder, and no window.
    void labHeldElsewhereOpensNoWindow()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"PATIENT", "P1"}, {"ORDERBY", "DRJ"},
                                  {"STATUS", "A"}});
        TOtherStation station(lab);
        QVERIFY(!station.Form->Aborted);
        std::unique_ptr<TFileForm> &other = station.Form;
        TFileForm *own = FileForm;
        FileForm = other.get();
        QPointer<TFormLabDetail> holding = TFormLabDetail::Create();
        // Takes the order into edit under the holder OTHER and stays open, so the lock lasts until
        // the click on OK further down.
        holding->ShowLab(QStringLiteral("Lab"), 1);
        FileForm = own;

        QPointer<TFormLabDetail> second = TFormLabDetail::Create();
        QString refusal;
        // If nothing is thrown the text stays empty, so the check for the holder's name fails
        // without a separate test for the missing exception.
        try {
            second->ShowLab(QStringLiteral("Lab"), 1);
        } catch (const ERecordLocked &error) {
            refusal = error.Message();
        }
        QVERIFY2(refusal.contains(QStringLiteral("OTHER")), qPrintable(refusal));
        QVERIFY(!second->isVisible());
        // The window was never shown and so never closes, which is what would otherwise get it
        // deleted.
        delete second.data();

        // Once the holder closes the order, it opens here.
        FileForm = other.get();
        holding->BitBtnOK->click();
        // Destroys the closed window while FileForm still points at the station it belongs to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FileForm = own;
        QPointer<TFormLabDetail> third = TFormLabDetail::Create();
        third->ShowLab(QStringLiteral("Lab"), 1);
        // An open window alone would not prove that the lock was taken again; the Edit state does.
        QCOMPARE(third->TableLabs.State(), TDataSetState::Edit);
        third->BitBtnOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void variantsAndLabs()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The first record, although its lab number is 5. It is opened below by record number 1.
        lab.Add(*lab.Form->Labs, {{"LAB", 5}, {"PATIENT", "P1"}, {"CPT", "80053"},
                                  {"CONNECT", "KEEP"}, {"STATUS", "N"}});
        QPointer<TFormLabDetail> form = TFormLabDetail::Create();
        // Opens the same window for the administration of an order, with the first page hidden.
        form->ShowAdministration(1);
        QStringList listed;
        for (int i = 0; i < form->ComboProcedure->count(); ++i)
            listed << form->ComboProcedure->itemText(i);
        // The order's own code comes first, then its alternatives, with no empty entry for the
        // missing ORD_ALT2.
        QCOMPARE(listed, QStringList({"80053", "80053A", "80053C"}));
        QCOMPARE(form->ComboProcedure->currentText(), QStringLiteral("80053"));
        QVERIFY(!form->PageControl->isTabVisible(0));

        form->ComboProcedure->setCurrentIndex(2);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit form->ComboProcedure->activated(2);
        QCOMPARE(form->DBEditAdminFacility->text(), QStringLiteral("LAB2"));
        QCOMPARE(form->DBEditConnect->text(), QStringLiteral("KEEP"));
        // A lab without a connection keeps it; one with a connection fills it.
        TypeOnPage(form->DBEditAdminFacility, QStringLiteral("NOLAB"));
        QCOMPARE(form->DBEditConnect->text(), QStringLiteral("KEEP"));
        TypeOnPage(form->DBEditAdminFacility, QStringLiteral("LABCO"));
        QCOMPARE(form->DBEditConnect->text(), QStringLiteral("CONN1"));
        // LAB2 brings no connection of its own, so the CONN1 that LABCO filled in stays and is
        // what gets stored.
        TypeOnPage(form->DBEditAdminFacility, QStringLiteral("LAB2"));
        TypeOnPage(form->EditTime, QStringLiteral("0230"));
        form->ComboAmPm->setCurrentText(QStringLiteral("PM"));
        form->BitBtnOK->click();
        const QVariantMap row = lab.Rows(*lab.Form->Labs).front();
        QCOMPARE(row.value("ORDCODE").toString(), QStringLiteral("80053C"));
        QCOMPARE(row.value("FACILITY").toString(), QStringLiteral("LAB2"));
        QCOMPARE(row.value("CONNECT").toString(), QStringLiteral("CONN1"));
        QCOMPARE(row.value("COLTIME").toString(), QStringLiteral("1430"));
        // Saving an order that already existed posts no task, even with its procedure and lab
        // changed.
        QVERIFY(lab.Rows(*lab.Form->Task).isEmpty());

        form = TFormLabDetail::Create();
        form->ShowAdministration(1);
        QCOMPARE(form->TimeDigits(), QStringLiteral("0230"));
        // The spin buttons step the typed time.
        form->SpinTimeUp->click();
        QCOMPARE(form->TimeDigits(), QStringLiteral("0231"));
        // Up and down cancel out: 0230 to 0231 and back, still in the afternoon.
        form->SpinTimeDown->click();
        QCOMPARE(form->ComboAmPm->currentText(), QStringLiteral("PM"));
        QCOMPARE(form->ComboProcedure->currentText(), QStringLiteral("80053C"));
        form->BitBtnCancel->click();
    }

    void listsFillTheirFields()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The lab is the contact of TYPE D. The next one, of TYPE B, must not appear in the list
        // opened from the Lab box, though AAA would sort first.
        lab.Add(*lab.Form->Contact, {{"CODE", "LABCO"}, {"COMPANY", "Lab Co"}, {"TYPE", "D"}});
        lab.Add(*lab.Form->Contact, {{"CODE", "AAA"}, {"COMPANY", "Not a lab"}, {"TYPE", "B"}});
        // Sorts before the fixture's CONN1, so a list opening on the first code and one opening on
        // the current value give different results.
        lab.AddConnection(QStringLiteral("CONN0"), QStringLiteral("SP"));
        lab.Add(*lab.Form->Labs, {{"LAB", 5}, {"PATIENT", "P1"}, {"CPT", "80053"},
                                  {"CONNECT", "KEEP"}, {"STATUS", "N"}});
        QPointer<TFormLabDetail> form = TFormLabDetail::Create();
        form->ShowAdministration(1);
        // Focus and key presses need an active window, which the platform may not provide by
        // itself during a test.
        QApplication::setActiveWindow(form->window());

        // [F5] in Lab: the labs only; the chosen lab brings its connection.
        QStringList shown;
        TDialogRecorder dialogs;
        // Answers are used in the order they are given: this one for the list of labs, the next
        // for the list of connections. Any other dialog here is rejected, leaving the list of
        // shown codes empty so that the comparison fails.
        dialogs.Answer([&shown](QDialog &dialog) {
            auto *list = qobject_cast<TContactList *>(&dialog);
            if (!list)
                return int(QDialog::Rejected);
            list->show();
            QAbstractItemModel *model = list->DBGrid1->model();
            for (int row = 0; row < model->rowCount(); ++row)
                shown << model->index(row, 0).data().toString().trimmed();
            QTest::mouseClick(list->BitBtnOK, Qt::LeftButton);
            return list->result();
        });
        dialogs.Answer([](QDialog &dialog) {
            // A cast to a reference throws when the dialog is of another type, so a wrong dialog
            // cannot pass unnoticed.
            auto &list = dynamic_cast<TLabConnectionList &>(dialog);
            list.BitBtnOKClick();
            return list.result();
        });
        form->DBEditAdminFacility->setFocus();
        QTest::keyClick(form->DBEditAdminFacility, Qt::Key_F5);
        QCOMPARE(shown, QStringList({"LABCO"}));
        QCOMPARE(form->DBEditAdminFacility->text(), QStringLiteral("LABCO"));
        QCOMPARE(form->DBEditConnect->text(), QStringLiteral("CONN1"));

        // The connection's button: the list starts on the first connection in code order.
        form->ListButtons.value(form->DBEditConnect)->click();
        QCOMPARE(dialogs.Count(), 2); // the lab list, then the connections
        QCOMPARE(form->DBEditConnect->text(), QStringLiteral("CONN0"));
        form->BitBtnOK->click();
        const QVariantMap row = lab.Rows(*lab.Form->Labs).front();
        QCOMPARE(row.value("FACILITY").toString(), QStringLiteral("LABCO"));
        QCOMPARE(row.value("CONNECT").toString(), QStringLiteral("CONN0"));

        // A known patient hides the code with its button; the diagnosis list's choice goes
        // into the diagnosis.
        lab.Add(*lab.Form->Diagnosis, {{"CODE", "250.00"}, {"DESC", "Diabetes"}});
        form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        QVERIFY(!form->ListButtons.value(form->DBEditPatient)->isVisibleTo(form));
        TDialogRecorder diagnoses;
        diagnoses.Answer([](QDialog &shown) {
            auto *list = qobject_cast<TDiagnosisForm *>(&shown);
            if (!list)
                return int(QDialog::Rejected);
            list->show();
            // The sort is set to code before the search text is entered, since 250.00 is a code
            // and not a description.
            list->ComboBoxSort->setCurrentIndex(TDiagnosisForm::SortCode);
            list->ComboBoxSortChange();
            list->EditFind->setText(QStringLiteral("250.00"));
            list->BitBtnOK->click();
            return int(QDialog::Accepted);
        });
        form->ListButtons.value(form->DBEditDiag)->click();
        QCOMPARE(form->DBEditDiag->text(), QStringLiteral("250.00"));
        // After a choice from the list the focus moves on to the next box, as if the code had been
        // typed.
        QCOMPARE(form->focusWidget(), form->DBEditRequestedBy);
        form->BitBtnCancel->click();
    }

    // The first page names who requested the order, with the title beside the code; it is
    // the order's ordering provider, so a change on either page is the one stored.
    void requestedByOnTheFirstPage()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Two employees with different titles, so the label beside the code shows whether it
        // follows a change of provider.
        lab.Add(*lab.Form->Employee, {{"EMPLOYEE", "DRJ"}, {"TITLE", "Internist"}});
        lab.Add(*lab.Form->Employee, {{"EMPLOYEE", "DRK"}, {"TITLE", "Pediatrician"}});
        lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"PATIENT", "P1"}, {"ORDERBY", "DRJ"},
                                  {"STATUS", "A"}});
        QPointer<TFormLabDetail> form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        QCOMPARE(form->PageControl->currentWidget(), form->TabDiagnostic);
        QVERIFY(form->DBEditRequestedBy->isVisibleTo(form));
        QCOMPARE(form->DBEditRequestedBy->text(), QStringLiteral("DRJ"));
        QCOMPARE(form->LabelRequestedBy->text(), QStringLiteral("Internist"));

        // Both boxes stand for the one ORDERBY field, so typing here has to show on the other page
        // at once. The comparison there ignores case, while the stored value must be in capitals.
        TypeOnPage(form->DBEditRequestedBy, QStringLiteral("drk"));
        QCOMPARE(form->LabelRequestedBy->text(), QStringLiteral("Pediatrician"));
        QCOMPARE(form->DBEditOrderBy->text().toUpper(), QStringLiteral("DRK"));
        form->BitBtnOK->click();
        QCOMPARE(lab.Rows(*lab.Form->Labs).front().value("ORDERBY").toString(),
                 QStringLiteral("DRK"));

        form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        // The same change made from the other page, to show that the two boxes follow each other
        // in both directions.
        TypeOnPage(form->DBEditOrderBy, QStringLiteral("DRJ"));
        QCOMPARE(form->DBEditRequestedBy->text(), QStringLiteral("DRJ"));
        form->BitBtnOK->click();
        QCOMPARE(lab.Rows(*lab.Form->Labs).front().value("ORDERBY").toString(),
                 QStringLiteral("DRJ"));
    }

    void reviewSignOff()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"PATIENT", "P1"}, {"REVIEWED", false}});
        lab.Add(*lab.Form->Labs, {{"LAB", 2}, {"PATIENT", "P1"}, {"REVIEWED", true},
                                  {"REV_DR", "DRA"}, {"REV_DATE", QDate(2026, 3, 1)}});
        // The prompt reads this by reference, so changing it later decides how the next request
        // for a PIN ends.
        bool pin = false;
        int asked = 0;
        SetSignaturePinPrompt([&](TConfirmPasswordForm &) {
            ++asked;
            return pin;
        });
        QPointer<TFormLabDetail> form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        // The PIN is refused: the box must go back to unticked and no reviewer may be left in the
        // record.
        ClickBox(form->DBCheckBoxReviewed);
        QCOMPARE(asked, 1);
        QVERIFY(!form->DBCheckBoxReviewed->isChecked());
        QCOMPARE(form->TableLabs.FieldByName("REV_DR").AsString().trimmed(), QString());
        pin = true;
        ClickBox(form->DBCheckBoxReviewed);
        QVERIFY(form->DBCheckBoxReviewed->isChecked());
        // A review signed by the employee at work leaves the order open to that employee, unlike
        // the one by DRA below.
        QVERIFY(form->ComboStatus->isEnabled());
        form->BitBtnOK->click();
        QVariantMap row = lab.Rows(*lab.Form->Labs).front();
        QCOMPARE(row.value("REV_DR").toString(), QStringLiteral("DRJ"));
        QCOMPARE(row.value("REV_DATE").toDate(), QDate(2026, 3, 14));
        QCOMPARE(row.value("REVIEWED"), QVariant(true));

        // Reviewed by DRA: closed to DRJ until DRJ unticks it, which asks no PIN.
        form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 2);
        // Text boxes become read-only, so their contents can still be read and copied, while
        // lists, check boxes and buttons are disabled.
        QVERIFY(form->DBRichEditNotes->isReadOnly());
        QVERIFY(form->DBEditDate->isReadOnly());
        QVERIFY(!form->ComboStatus->isEnabled());
        QVERIFY(!form->ComboCategory->isEnabled());
        QVERIFY(!form->DBCheckBoxAbnormal->isEnabled());
        QVERIFY(!form->ListButtons.value(form->DBEditCPT)->isEnabled());
        ClickBox(form->DBCheckBoxReviewed);
        // Still the two requests from the first order: ticking asks for a PIN, unticking does not.
        QCOMPARE(asked, 2);
        QVERIFY(!form->DBRichEditNotes->isReadOnly());
        QVERIFY(form->ListButtons.value(form->DBEditCPT)->isEnabled());
        QVERIFY(form->ComboStatus->isEnabled());
        form->BitBtnOK->click();
        row = lab.Rows(*lab.Form->Labs).at(1);
        // Withdrawing the review clears both the reviewer and the date, so no trace of DRA's
        // sign-off stays on the order.
        QCOMPARE(row.value("REV_DR").toString(), QString());
        QVERIFY(!row.value("REV_DATE").toDate().isValid());
    }

    void notesAreKeptAsRichText()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        TRtfDocument imported;
        imported.AddParagraph(QStringLiteral("GLUCOSE"), true);
        imported.AddParagraph(QStringLiteral("90 mg/dL"));
        // Latin-1 maps each byte to one character, so the text in the field matches the bytes of
        // the document one for one.
        const QString rtf = QString::fromLatin1(imported.ToRtf());
        lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"PATIENT", "P1"}, {"NOTES", rtf}});
        QPointer<TFormLabDetail> form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        QCOMPARE(form->DBRichEditNotes->toPlainText(), QStringLiteral("GLUCOSE\n90 mg/dL"));
        // Saved untouched, the notes keep their formatting; changed, they are rich text still.
        form->BitBtnOK->click();
        // Compared as raw text: loading notes into the editor and writing them back would change
        // the markup, so untouched notes must not be rewritten.
        QCOMPARE(lab.Rows(*lab.Form->Labs).front().value("NOTES").toString(), rtf);
        form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        form->DBRichEditNotes->setPlainText(QStringLiteral("Called patient\nRepeat in May"));
        form->BitBtnOK->click();
        const TRtfDocument saved = TLabPractice::Notes(lab.Rows(*lab.Form->Labs).front());
        // PlainText ends each paragraph with a line feed, which explains the one after the last
        // line.
        QCOMPARE(saved.PlainText(), QStringLiteral("Called patient\nRepeat in May\n"));
        QVERIFY(lab.Rows(*lab.Form->Labs).front().value("NOTES").toString().startsWith(
            QStringLiteral("{\\rtf")));
    }

    void attachmentAndPrintout()
    {
        TLabDetailPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Used as part of a path, this patient code would lead out of the folder. The check of the
        // viewed file's folder further down depends on it.
        lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"PATIENT", "../P1"}, {"DATE", QDate(2026, 3, 14)}});
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("r.pdf"));
        WriteFile(pdf, "%PDF-1.4 result");
        QPointer<TFormLabDetail> form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        QCOMPARE(form->ActionAttach->text(), QStringLiteral("Attach PDF"));
        QVERIFY(!form->ActionView->isEnabled());
        {
            // The file chosen is read as it is: no copy under a shared name.
            TDialogRecorder dialogs;
            dialogs.Answer([&pdf](QDialog &dialog) {
                dynamic_cast<QFileDialog &>(dialog).selectFile(pdf);
                return int(QDialog::Accepted);
            });
            form->ActionAttach->trigger();
        }
        QVERIFY(form->LabelAttachment->isVisibleTo(form));
        QCOMPARE(form->ActionAttach->text(), QStringLiteral("Replace PDF"));
        QVERIFY(form->ActionView->isEnabled());
        // The attachment showed in the window, but Cancel drops it together with the other
        // changes, so the stored field is still empty.
        form->BitBtnCancel->click();
        QVERIFY(lab.Rows(*lab.Form->Labs).front().value("ATTACHMENT").toByteArray().isEmpty());

        form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        // Attaches directly, without the file dialog, as that path was covered above.
        form->AttachPDF(pdf);
        form->BitBtnOK->click();
        QCOMPARE(lab.Rows(*lab.Form->Labs).front().value("ATTACHMENT").toByteArray(),
                 QByteArray("%PDF-1.4 result"));

        form = TFormLabDetail::Create();
        form->ShowLab(QStringLiteral("Lab"), 1);
        QVERIFY(form->LabelAttachment->isVisibleTo(form));
        {
            // Viewing writes into the user's private folder only, whatever the patient code.
            TOpenedUrls opened;
            form->ViewPDF();
            QCOMPARE(opened.Urls.size(), 1);
            const QString file = opened.Urls.first().toLocalFile();
            // QFileInfo::path() has no slash at its end and PrivateTempFolder() has one, so it is
            // added before comparing. Equality rules out subfolders as well.
            QCOMPARE(QFileInfo(file).path() + u'/', PrivateTempFolder());
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), QByteArray("%PDF-1.4 result"));
        }
        {
            TMessageRecorder messages;
            // Stands for the user agreeing to the question asked before the attachment is removed.
            messages.Answer(mrYes);
            form->DeleteAttachment();
        }
        QVERIFY(!form->LabelAttachment->isVisibleTo(form));
        form->BitBtnOK->click();
        QVERIFY(lab.Rows(*lab.Form->Labs).front().value("ATTACHMENT").toByteArray().isEmpty());

        TLabReportInput input;
        // Only the code is given. Name, birth date and sex on the report come from the patient's
        // record.
        input.Patient = QStringLiteral("P1");
        input.LabDate = QDate(2026, 3, 14);
        input.Reviewed = true;
        input.Reviewer = QStringLiteral("DRJ");
        input.ReviewDate = QDate(2026, 3, 15);
        input.Notes = QStringLiteral("Glucose 90");
        const QStringList lines = LabReportLines(input);
        QCOMPARE(lines, QStringList({"Patient Name: DOE, JANE", "DOB: 02/01/1980", "Sex: F", "",
                                     "Lab Date: 03/14/2026", "Reviewed By: DRJ",
                                     "Reviewed On: 03/15/2026", "", "Glucose 90"}));
        input.Reviewed = false;
        QVERIFY(LabReportLines(input).contains(QStringLiteral("Unreviewed")));
        TDialogRecorder dialogs;
        // The print dialog is cancelled, so nothing is sent to a printer. The count shows that it
        // was asked for exactly once.
        dialogs.Answer(QDialog::Rejected);
        PrintLabReport(input);
        QCOMPARE(dialogs.Count(), 1);
    }
};

// Supplies main with a QApplication, which widgets need. The moc output is included after it
// because a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TstLabDetail)

#include "tst_labdetail.moc"
