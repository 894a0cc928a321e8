/*
 * Drives the appointment detail window against a freshly seeded practice and checks the stored
 * rows, the messages and the trail it leaves. Some tests go through the day book's edit button and
 * queue a step for the modal window beforehand; others build the window directly and press its
 * buttons themselves. Row counts and field values are read back through separate cursors, so they
 * show what was stored and not what a window holds. Started with --child, the same program holds
 * one row in edit for the lock test instead of running tests.
 */
#include "schedulefixture.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "data/engine/errors.h"
#include "framework/codelist.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "framework/moneytext.h"
#include "patients/patientform.h"
#include "patients/patientlist.h"
#include "patients/patientsforms.h"
#include "schedule/apptdetailform.h"
#include "schedule/apptdetailrules.h"
#include "schedule/apptrepeatform.h"
#include "schedule/scheduleform.h"
#include "schedule/scheduleforms.h"
#include "schedule/waitlistform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QProcess>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

#include <iostream>

// The appointment detail: opening it from the day book, its rules, saving with the trail,
// the hand-over to other windows and back, and its record lock (this program started
// again as the other workstation).

namespace {

// The other workstation: holds one appointment row in edit until it is killed.
int RunChild()
{
    // An exception must not escape into main: it is printed for whoever reads the child's error
    // output and becomes exit code 2.
    try {
        return HoldChildRow();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

// Answers the next detail window the book shows with what the step does to it.
void AnswerDetail(TDialogRecorder &dialogs, std::function<void(TApptDetailForm &)> step)
{
    // The step is queued here and runs later, inside the click that opens the window, so it is
    // captured by value, and the locals it refers to must still be alive then. Returning
    // detail.result() lets the button pressed in the step decide the modal result. The cast is
    // unchecked: the next dialog has to be a detail window.
    dialogs.Answer([step](QDialog &dialog) {
        auto &detail = static_cast<TApptDetailForm &>(dialog);
        step(detail);
        return detail.result();
    });
}

// A detail window on the book for a new appointment at time, set up.
std::unique_ptr<TApptDetailForm> NewDetail(TScheduleForm *book, int time,
                                           int day = TScheduleFixture::Day)
{
    // RecordNo is left alone, which makes this a new appointment. Book, day and time must be set
    // before FormSetup, which fills the window from them.
    auto detail = std::make_unique<TApptDetailForm>();
    detail->DayBook = book;
    detail->ApptDate = day;
    detail->ApptTime = time;
    detail->FormSetup();
    return detail;
}

// The day is the fixture's and is not read from the record, so pass only rows that fall on 15
// January 2008. The window comes back set up but not shown.
std::unique_ptr<TApptDetailForm> OpenDetail(TScheduleForm *book, qint64 recno)
{
    auto detail = std::make_unique<TApptDetailForm>();
    detail->DayBook = book;
    detail->ApptDate = TScheduleFixture::Day;
    detail->RecordNo = int(recno);
    detail->FormSetup();
    return detail;
}

// Runs the step on every modal window of type T the recorder answers, shown first.
template <class T>
void WhenListShows(TDialogRecorder &dialogs, std::function<void(T &)> step)
{
    // The list is made visible before the step, so that clicks and focus inside it act as they
    // would for a user. The step stays registered for later windows of the same type, unlike the
    // single answer queued by AnswerDetail.
    dialogs.AnswerEach<T>([step](T &list) {
        list.show();
        step(list);
    });
}

// Opens a cursor of its own for each count, so a row that a window has appended but not posted is
// not counted.
int ApptRows()
{
    TTable appt;
    CloneTableSettings(appt, *FileForm->Appt);
    appt.Open();
    return int(appt.RecordCount());
}

} // namespace

// One fixture object serves all the tests, but init and cleanup rebuild its practice around each
// of them, so no test sees rows of another.
class TstApptDetail : public QObject
{
    Q_OBJECT

    TScheduleFixture m_fx;

    QVariantMap Stored(qint64 recno, const QStringList &fields) { return m_fx.Row(recno, fields); }

private slots:
    void init()
    {
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
        // Registration has to follow Start, which resets the form registry and would drop these
        // windows again.
        RegisterScheduleForms();
        RegisterPatientForms();
        RegisterCodeList();
        RegisterContactList();
        // The co-pay line in the notes is compared as "$20.00", so the currency sign must not
        // depend on the machine's settings.
        CurrencyString = QStringLiteral("$");
    }
    void cleanup()
    {
        // The hook set by a test captures that test's locals by reference, so it must not outlive
        // the test.
        OpenCodeFormHook = nullptr;
        // The book's tables belong to the practice, so the window is closed and deleted before the
        // practice stops.
        if (ScheduleForm) {
            ScheduleForm->Book.Close();
            delete ScheduleForm;
        }
        // The option is written to the practice's own data, so it has to be switched off while the
        // practice is still open.
        TScheduleFixture::SetDayLocks(false);
        SetPracticeSecuritySwitch(false);
        m_fx.Stop();
    }

    // ---------------------------------------------------------------------------------
    // Pure rules

    void timeAndLengthRules_data()
    {
        // The text column holds what stands in the edit box, with the half of the day apart in pm.
        // For "up" and "down" the expected text joins three results: the stored time, the time as
        // shown and AM or PM.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pm");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1230 AM stores 30") << "enter" << "1230" << false << "30";
        QTest::newRow("1230 PM stores 1230") << "enter" << "1230" << true << "1230";
        QTest::newRow("0130 PM stores 1330") << "enter" << "0130" << true << "1330";
        // Only hour 12 and hours 1 to 11 shift with the half of the day. 0130 PM gains 1200 and
        // becomes 1330, 1230 AM loses 1200 and becomes 30, but 0000 stays 0 even with PM chosen.
        QTest::newRow("0000 stays 0") << "enter" << "0000" << true << "0";
        // Spinning does not cross midnight. 2345 plus 30 minutes would land on the next day, so
        // the result is held at 2330; in the row below, 15 minus 30 is held at 0, shown as 1200
        // AM.
        QTest::newRow("up from 11:45 PM") << "up" << "1145" << true << "2330 1130 PM";
        QTest::newRow("down from 12:15 AM") << "down" << "1215" << false << "0 1200 AM";
        QTest::newRow("up from 11:45 AM") << "up" << "1145" << false << "1215 1215 PM";
        // A length is read as hours and minutes: 0130 is 1 * 60 + 30 = 90. The row below passes
        // "00:45" with its colon and gets 45, so the separator does not matter.
        QTest::newRow("length 0130") << "length" << "0130" << false << "90";
        QTest::newRow("length 0045") << "length" << "00:45" << false << "45";
    }
    void timeAndLengthRules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, pm);
        QFETCH(QString, expected);
        QString got;
        if (kind == u"enter") {
            got = QString::number(TApptDetailRules::EnteredTime(text, pm));
        } else if (kind == u"length") {
            got = QString::number(TApptDetailRules::LengthMinutes(text));
        } else {
            // The spin works in steps of 30 minutes with +1 or -1 as direction, and returns the
            // stored form: 1145 AM going up gives 1215, which is then shown as 1215 PM.
            const int t = TApptDetailRules::SpunTime(text, pm, 30, kind == u"up" ? 1 : -1);
            got = QString::number(t) + u' ' + TApptDetailRules::ShownTime(t, true) + u' '
                  + (TApptDetailRules::ShownPm(t) ? QStringLiteral("PM") : QStringLiteral("AM"));
        }
        QCOMPARE(got, expected);
    }

    // ---------------------------------------------------------------------------------
    // Opening from the book

    void openingFromTheBook()
    {
        // A blocked template at 1000; an unblocked one at 1100 reserved for NP, no colour.
        const qint64 blocked = m_fx.AddAppt(1000, 30, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                            {"DATE", QDate(2008, 1, 1)}, {"BLOCK", "T"}});
        // REPEAT 1 with FREQUENCY 1 repeats daily, so templates that start on 1 January also stand
        // on the book's day, the 15th.
        m_fx.AddAppt(1100, 30, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"VISIT_TYPE", "NP"}});
        TScheduleForm *book = OpenBook();
        TMessageRecorder messages;
        TDialogRecorder dialogs;

        // A slot filled by a template does not count as free, so Row has to be asked for a taken
        // one. No answer is queued yet: the refusal must come before a window is built.
        book->SetCurrentSlot(Row(book, 1000, false));
        book->SpeedButtonEditClick();
        QCOMPARE(messages.Last().text, QStringLiteral("This time has been blocked."));
        QCOMPARE(dialogs.Count(), 0);

        // The template item opens the template itself.
        book->SetCurrentSlot(Row(book, 1000, false));
        // The template item passes over the block that stopped the edit button. The window then
        // holds the master row itself, with its "^" description, and is cancelled so that the
        // template stays unchanged for the rest of the test.
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            QCOMPARE(qint64(detail.RecordNo), blocked);
            QVERIFY(detail.IsRepeatInstance);
            QCOMPARE(detail.EditDesc->text(), QStringLiteral("^"));
            detail.BitBtnCancelClick();
        });
        book->MenuEditTemplateClick();
        QCOMPARE(dialogs.Count(), 1);

        // Any other sender books a new appointment in the template's time.
        const int before = ApptRows();
        book->SetCurrentSlot(Row(book, 1100, false));
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            // Record number 0 marks a new row. The template lends its visit type but not its "^"
            // text, and since it has no colour of its own the new appointment takes 0x99FFFF.
            QCOMPARE(detail.RecordNo, 0);
            QCOMPARE(detail.ApptColor, 0x99FFFF);
            QCOMPARE(detail.EditVisitType->text(), QStringLiteral("NP"));
            QCOMPARE(detail.EditDesc->text(), QString());
            QCOMPARE(detail.MaskEditTime->text(), QStringLiteral("11:00"));
            QVERIFY(!detail.IsRepeatInstance);
            detail.EditDesc->setText(QStringLiteral("New patient visit"));
            detail.BitBtnOKClick();
        });
        book->SpeedButtonEditClick();
        QCOMPARE(ApptRows(), before + 1);
        const int saved = Row(book, 1100, false);
        QVERIFY(saved > 0);
        bool found = false;
        // The template and the new appointment share the time 1100, so looking up the slot by time
        // could return the wrong one. The loop goes through every slot and picks the row by its
        // description.
        for (int i = 1; i <= book->Book.SlotCount; ++i) {
            const TDaySlot &slot = book->Book.DaySlots[size_t(i)];
            if (slot.Desc == u"New patient visit") {
                found = true;
                const QVariantMap row =
                    Stored(slot.RecNo, {"TIME", "COLOR", "VISIT_TYPE", "REPEAT"});
                QCOMPARE(row["TIME"].toInt(), 1100);
                QCOMPARE(row["COLOR"].toInt(), 0x99FFFF);
                QCOMPARE(row["VISIT_TYPE"].toString(), QStringLiteral("NP"));
                QCOMPARE(row["REPEAT"].toInt(), 0);
            }
        }
        QVERIFY(found);

        // A save on another day moves the book there and re-reads it (result 13).
        book->SetCurrentSlot(Row(book, 900, true));
        // The result code is checked inside the step because the test has no hold on the window
        // once the click has returned.
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            detail.EditDesc->setText(QStringLiteral("Moved"));
            detail.MaskEditDate->setText(QStringLiteral("01/17/2008"));
            detail.BitBtnOKClick();
            QCOMPARE(detail.ResultCode, 13);
        });
        book->SpeedButtonEditClick();
        // The book's day is a number in year, month, day order, so 01/17/2008 in the edit box
        // becomes 20080117. The moved row must then be found at 900 on that day.
        QCOMPARE(book->CurrentDate, 20080117);
        QVERIFY(Row(book, 900, false) > 0);
        QCOMPARE(book->Book.DaySlots[size_t(Row(book, 900, false))].Desc, QStringLiteral("Moved"));
    }

    void typedTextIsWrittenBeforeTheDetailOpens()
    {
        // Day locks have to be switched on before the book opens, because the book takes its day
        // while it is being set up.
        TScheduleFixture::SetDayLocks(true);
        TScheduleForm *book = OpenBook();
        QVERIFY(book->Book.DayHeld());
        const int row = Row(book, 900, true);
        // The text is only placed in the slot here. The click below has to store it first, which
        // the step proves by finding a record number and the same description in the stored row.
        QVERIFY(book->Book.SetSlotText(row, QStringLiteral("Checkup")));
        book->SetCurrentSlot(row);
        TDialogRecorder dialogs;
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            QVERIFY(detail.RecordNo > 0);
            QCOMPARE(detail.EditMode, 2);
            QCOMPARE(detail.EditDesc->text(), QStringLiteral("Checkup"));
            QCOMPARE(Stored(detail.RecordNo, {"DESC"})["DESC"].toString(),
                     QStringLiteral("Checkup"));
            detail.BitBtnCancelClick();
        });
        book->SpeedButtonEditClick();
        QCOMPARE(dialogs.Count(), 1);
        // Cancelling the detail must not give up the day: the book still holds it after the window
        // has closed.
        QVERIFY(book->Book.DayHeld());
    }

    void billingOpensTransactionEntry()
    {
        // Features only decide while the practice's security is on. FRONT1, signed on by the
        // fixture, has 131 alone, whereas BILLER also has 13, the feature this button asks for.
        QVERIFY(SetPracticeSecuritySwitch(true));
        AddEmployeeWithFeatures(*m_fx.Form->Employee, QStringLiteral("BILLER"), {13, 131});
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Pat"}, {"LASTNAME", "One"}});
        RegisterBillingForms();
        TScheduleForm *book = OpenBook();
        TMessageRecorder messages;
        TDialogRecorder dialogs;

        // Without feature 13: refused, nothing saved, the window stays open.
        const int before = ApptRows();
        book->SetCurrentSlot(Row(book, 900, true));
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            detail.EditDesc->setText(QStringLiteral("Visit"));
            detail.MaskEditPatient->setText(QStringLiteral("P1"));
            detail.BitBtnBillingClick();
            // The refusal leaves the result at 0, so the window is still open and has to be
            // cancelled by the step.
            QCOMPARE(messages.Last().text,
                     QStringLiteral("Password clearance does not allow access to this feature."));
            QCOMPARE(detail.ResultCode, 0);
            detail.BitBtnCancelClick();
        });
        book->SpeedButtonEditClick();
        QCOMPARE(ApptRows(), before);

        // With it: saved with 114 and transaction entry opens on the patient, system date.
        CurrentEmployee = QStringLiteral("BILLER");
        // The system date is moved to the 20th while the appointment stays on the 15th, so the
        // date found in transaction entry shows which of the two was used.
        SystemDate = QDateTime(QDate(2008, 1, 20), QTime(9, 0));
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            detail.EditDesc->setText(QStringLiteral("Visit"));
            detail.MaskEditPatient->setText(QStringLiteral("P1"));
            detail.BitBtnBillingClick();
            QCOMPARE(detail.ResultCode, 114);
        });
        book->SpeedButtonEditClick();
        QCOMPARE(ApptRows(), before + 1);
        TBillingForm *billing = nullptr;
        // The billing window is opened by the book and not handed back to the test, so it is
        // looked up among the application's widgets; hidden ones are passed over.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<TBillingForm *>(widget); found && !found->isHidden())
                billing = found;
        QVERIFY(billing);
        QCOMPARE(billing->MaskEditPatient->text().trimmed(), QStringLiteral("P1"));
        QCOMPARE(billing->MaskEditDate->text(), QStringLiteral("01/20/2008"));
        QVERIFY(!billing->EstimateMode);
        // With release on close switched off, closing does not free the window, and the explicit
        // delete below is the one that does.
        billing->ReleaseOnClose = false;
        billing->close();
        delete billing;
    }

    // ---------------------------------------------------------------------------------
    // Rules of the window

    void slotChecks()
    {
        // Both templates repeat daily from 1 January: the first blocks 1000, the second only
        // reserves 1100 for visit type NP.
        m_fx.AddAppt(1000, 15, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"BLOCK", "T"}});
        m_fx.AddAppt(1100, 15, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"VISIT_TYPE", "NP"}});
        TScheduleForm *book = OpenBook();
        TMessageRecorder messages;
        // The book's own slots of a master carry its record number: the master's own
        // slot never refuses the master.
        const qint64 master = book->Book.DaySlots[size_t(Row(book, 1000, false))].RecNo;
        // One row for each call of the check: own is the record number of the row being saved, 0
        // for a new one, and refusal is the expected message, empty when the slot may be taken.
        struct TCase {
            const char *name;
            int time;
            qint64 own;
            const char *visitType;
            const char *refusal;
        } cases[] = {
            {"new on a blocked slot", 1000, 0, "", "This time slot has been blocked."},
            {"the row filling it", 1000, master, "", ""},
            {"another visit type", 1100, 0, "FU",
             "This time slot has been reserved for visit type: NP"},
            {"the reserved type", 1100, 0, "NP", ""},
            {"a free slot", 900, 0, "FU", ""},
        };
        for (const TCase &c : cases)
            QVERIFY2(TApptDetailRules::CheckBlock(book->Book, c.time, c.own,
                                                  QString::fromLatin1(c.visitType))
                         == QString::fromLatin1(c.refusal),
                     c.name);

        // Through the window: refused with the message, nothing written, the window open.
        const int before = ApptRows();
        // The same window is used twice on purpose. The refusal for FU must leave it able to save,
        // and after the type is corrected to NP exactly one row has been added, so the first try
        // left nothing behind.
        auto detail = NewDetail(book, 1100);
        detail->EditVisitType->setText(QStringLiteral("FU"));
        detail->BitBtnOKClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This time slot has been reserved for visit type: NP"));
        QCOMPARE(detail->ResultCode, 0);
        QCOMPARE(ApptRows(), before);
        detail->EditVisitType->setText(QStringLiteral("NP"));
        detail->BitBtnOKClick();
        QCOMPARE(detail->ResultCode, 13);
        QCOMPARE(ApptRows(), before + 1);
    }

    void savedFields()
    {
        // A length of 45 differs from the provider's 15-minute slots, so finding 45 in the saved
        // row shows that it came from the procedure.
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "PROC45"}, {"DESC", "Long visit"}, {"APPT_LEN", 45}});
        TScheduleForm *book = OpenBook();
        // edit runs on a window that already has the description "Visit". Only the fields named in
        // expected are compared, and an empty QVariant there stands for a field that is null or
        // blank.
        struct TCase {
            const char *name;
            std::function<void(TApptDetailForm &)> edit;
            QVariantMap expected;
        };
        // The status cases tie three fields together: CANCEL is set with status 5 alone and MISSED
        // with status 6 alone, while 4, 7 and a blank status leave both false. A procedure or
        // patient that is not on file is dropped and the appointment is saved without it.
        const TCase cases[] = {
            {"length 0130", [](TApptDetailForm &d) { d.MaskEditLength->setText("0130"); },
             {{"LENGTH", 90}}},
            {"length from the procedure",
             [](TApptDetailForm &d) { d.MaskEditProcedure->setText("PROC45"); },
             {{"LENGTH", 45}, {"PROCEDURE", "PROC45"}}},
            {"unknown procedure cleared",
             [](TApptDetailForm &d) { d.MaskEditProcedure->setText("NOPE"); },
             {{"PROCEDURE", QVariant()}}},
            {"1230 AM", [](TApptDetailForm &d) {
                 // Index 0 of the box is AM and 1 is PM, so 1230 here is stored as 30, and 0130 in
                 // the next case as 1330.
                 d.MaskEditTime->setText("1230");
                 d.ComboBoxAMPM->setCurrentIndex(0);
             }, {{"TIME", 30}}},
            {"0130 PM", [](TApptDetailForm &d) {
                 d.MaskEditTime->setText("0130");
                 d.ComboBoxAMPM->setCurrentIndex(1);
             }, {{"TIME", 1330}}},
            {"empty description with a repeat rule", [](TApptDetailForm &d) {
                 // The rule is filled in directly, without opening the repeat window. An empty
                 // description becomes the template mark "^" only because a rule is present; the
                 // case after this one shows it staying empty without one.
                 d.EditDesc->clear();
                 d.RepeatRule.Slot.RepeatKind = RepeatDaily;
                 d.RepeatRule.Frequency = 1;
             }, {{"DESC", "^"}, {"REPEAT", 1}}},
            {"empty description without one", [](TApptDetailForm &d) { d.EditDesc->clear(); },
             {{"DESC", QString()}, {"REPEAT", 0}}},
            {"Confirmed", [](TApptDetailForm &d) { d.ComboBoxStatus->setCurrentText("Confirmed"); },
             {{"STATUS", 7}, {"CANCEL", false}, {"MISSED", false}}},
            {"Cancelled", [](TApptDetailForm &d) { d.ComboBoxStatus->setCurrentText("Cancelled"); },
             {{"STATUS", 5}, {"CANCEL", true}, {"MISSED", false}}},
            {"Missed", [](TApptDetailForm &d) { d.ComboBoxStatus->setCurrentText("Missed"); },
             {{"STATUS", 6}, {"CANCEL", false}, {"MISSED", true}}},
            {"Rescheduled",
             [](TApptDetailForm &d) { d.ComboBoxStatus->setCurrentText("Rescheduled"); },
             {{"STATUS", 4}, {"CANCEL", false}, {"MISSED", false}}},
            {"blank status", [](TApptDetailForm &d) { d.ComboBoxStatus->setCurrentIndex(0); },
             {{"STATUS", QVariant()}, {"CANCEL", false}, {"MISSED", false}}},
            {"patient not on file", [](TApptDetailForm &d) { d.MaskEditPatient->setText("GHOST"); },
             {{"PATIENT", QVariant()}}},
        };
        // The cases share one practice and all book at 900, so their rows pile up. Each row is
        // therefore read back by the record number its own window ended on, not by its time.
        for (const TCase &c : cases) {
            auto detail = NewDetail(book, 900);
            detail->EditDesc->setText(QStringLiteral("Visit"));
            c.edit(*detail);
            detail->BitBtnOKClick();
            QVERIFY2(detail->ResultCode == 13, c.name);
            const QVariantMap row = Stored(detail->TableAppt->RecNo(), c.expected.keys());
            for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
                const QVariant got = row.value(it.key());
                // Values are compared as text, so the field's own number type does not matter. An
                // expected null accepts an empty string as well.
                const bool same = it.value().isNull()
                                      ? (got.isNull() || got.toString().isEmpty())
                                      : got.toString() == it.value().toString();
                const QString why = QStringLiteral("%1: %2 is %3")
                                        .arg(QLatin1String(c.name), it.key(), got.toString());
                QVERIFY2(same, qPrintable(why));
            }
        }
    }

    // The repeat window driven with the keys: a date typed into its blank end date box
    // fills the box's mask; a text that is no date is refused and nothing is stored.
    void repeatEndDateTypedIntoTheBlankBox_data()
    {
        // The digits are typed without separators. 01112027 is read month first and gives 11
        // January 2027, while 13452027 has month 13 and day 45: it is refused, so no repeat and no
        // end date are stored.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QDate>("endDate");
        QTest::newRow("a date") << "01112027" << "" << 2 << QDate(2027, 1, 11);
        QTest::newRow("no date") << "13452027" << "'13/45/2027' is not a valid date" << 0
                                 << QDate();
    }
    void repeatEndDateTypedIntoTheBlankBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, repeat);
        QFETCH(QDate, endDate);
        TScheduleForm *book = OpenBook();
        TMessageRecorder messages;
        auto detail = NewDetail(book, 900);
        detail->EditDesc->setText(QStringLiteral("Weekly visit"));

        // This recorder is there for the repeat window alone. The step below stores what it sees
        // in locals, because the checks run after that window has closed.
        TDialogRecorder repeats(TDialogRecorder::OnlyEach);
        QString shownEnd;
        bool refused = false;
        bool focusOnEnd = false;
        WhenListShows<TApptRepeatForm>(repeats, [&](TApptRepeatForm &window) {
            QRadioButton *weekly = window.RadioKind[RepeatWeekly];
            // The click goes 8 pixels from the left edge, onto the round indicator, since the
            // middle of a wide radio button can lie beyond its label and would then select
            // nothing.
            QTest::mouseClick(weekly, Qt::LeftButton, {}, QPoint(8, weekly->height() / 2));
            TMaskEdit *end = window.EditEndDate;
            QTest::mouseClick(end, Qt::LeftButton, {},
                              QPoint(end->width() / 2, end->height() / 2));
            // The click in the middle leaves the cursor where it landed. Home brings it to the
            // first blank of the mask, so the digits fill the date from its start.
            QTest::keyClick(end, Qt::Key_Home);
            QTest::keyClicks(end, typed);
            shownEnd = end->displayText();
            QTest::mouseClick(window.CheckBoxWeekday[1], Qt::LeftButton); // Monday
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            // A refused OK leaves the window open. It must then be cancelled here, or the click
            // that opened it would not return.
            refused = window.isVisible();
            if (refused) {
                focusOnEnd = window.focusWidget() == end;
                QTest::mouseClick(window.BitBtnCancel, Qt::LeftButton);
            }
        });
        // The repeat window opens within this click, so the step above has finished and its locals
        // are filled when the click returns.
        QTest::mouseClick(detail->BitBtnRepeat, Qt::LeftButton);

        // Rebuilds the expected display from the typed digits: 01112027 becomes 01/11/2027.
        QCOMPARE(shownEnd, typed.left(2) + u'/' + typed.mid(2, 2) + u'/' + typed.mid(4));
        QCOMPARE(refused, !message.isEmpty());
        QCOMPARE(focusOnEnd, refused);
        QCOMPARE(messages.Count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(messages.Last().text, message);

        // The detail saves in both cases. After the refused date it is stored as a single
        // appointment, with REPEAT 0.
        detail->BitBtnOKClick();
        QCOMPARE(detail->ResultCode, 13);
        const QVariantMap row =
            Stored(detail->TableAppt->RecNo(), {"DATE", "REPEAT", "END_DATE", "DAY_OF_WK"});
        // DATE keeps the book's Tuesday, 15 January, although Monday was ticked. The weekday goes
        // into DAY_OF_WK, where index 1 gives "0100000", a week counted from Sunday.
        QCOMPARE(row["DATE"].toDate(), QDate(2008, 1, 15));
        QCOMPARE(row["REPEAT"].toInt(), repeat);
        QCOMPARE(row["END_DATE"].toDate(), endDate);
        if (repeat)
            QCOMPARE(row["DAY_OF_WK"].toString(), QStringLiteral("0100000"));
    }

    void reopeningAndLeavingEdits()
    {
        // The middle name is stored with a trailing blank to show that the joined name comes out
        // with single blanks, as "JOHN Q SMITH".
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P1"}, {"FIRSTNAME", "JOHN"}, {"MIDDLE", "Q "},
                                       {"LASTNAME", "SMITH"}});
        const qint64 alarm = m_fx.AddAppt(900, 15, "Alarm", {{"ALARM", true}, {"ALARM_LEAD", 2},
                                                             {"ALARM_UNIT", 2}, {"STATUS", 3}});
        TScheduleForm *book = OpenBook();
        auto detail = OpenDetail(book, alarm);
        // The stored numbers pick texts in the boxes: ALARM_UNIT 2 shows as Hours and STATUS 3 as
        // Out.
        QCOMPARE(detail->ComboBoxAlarmUnit->currentText(), QStringLiteral("Hours"));
        QCOMPARE(detail->ComboBoxStatus->currentText(), QStringLiteral("Out"));
        QVERIFY(detail->CheckBoxAlarm->isChecked());

        // Leaving the patient edit: a code on file names an empty description, others go.
        detail->EditDesc->clear();
        detail->MaskEditPatient->setText(QStringLiteral("P1"));
        // Setting the text moves no focus, so the exit handler is called by hand. It fills the
        // description only because that was cleared before.
        detail->MaskEditPatientExit();
        QCOMPARE(detail->EditDesc->text(), QStringLiteral("JOHN Q SMITH"));
        detail->MaskEditPatient->setText(QStringLiteral("GHOST"));
        detail->MaskEditPatientExit();
        QCOMPARE(detail->MaskEditPatient->text(), QString());
    }

    // ---------------------------------------------------------------------------------
    // Saving and the trail

    void savingWritesTheTrail()
    {
        // The new row's SYNC_REC must follow the highest one of this station. The seeded row
        // carries the station's number with 41, so the appointment saved below has to get 42. Its
        // date in 2007 keeps it out of the book's day.
        TTable firm;
        CloneTableSettings(firm, *m_fx.Form->Firm);
        firm.Open();
        const qint64 station = firm.FieldByName("DS_SYNC_ID").AsInteger();
        m_fx.AddAppt(1600, 15, "Old", {{"SYNC_ID", station}, {"SYNC_REC", 41},
                                       {"DATE", QDate(2007, 1, 1)}});
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P1"}, {"COPAY", 20}});
        TScheduleForm *book = OpenBook();
        QVERIFY(book->Book.AuditAppointments);

        auto created = NewDetail(book, 900);
        created->EditDesc->setText(QStringLiteral("Checkup"));
        created->MaskEditPatient->setText(QStringLiteral("P1"));
        created->MemoNotes->setPlainText(QStringLiteral("Bring films"));
        created->BitBtnOKClick();
        QCOMPARE(created->ResultCode, 13);
        const qint64 recno = created->TableAppt->RecNo();
        QVariantMap row = Stored(recno, {"EMPLOYEE", "RESOURCES", "SYNC_STAT", "SYNC_REC", "AUDIT",
                                         "NOTES", "TIME"});
        QCOMPARE(row["EMPLOYEE"].toString(), QStringLiteral("DRA"));
        QCOMPARE(row["RESOURCES"].toString(), QStringLiteral("DRA,"));
        QCOMPARE(row["SYNC_STAT"].toInt(), 1);
        QCOMPARE(row["SYNC_REC"].toInt(), 42);
        QCOMPARE(row["AUDIT"].toString(), QStringLiteral("Created: 01/15/2008 02:05 PM - FRONT1"));
        // The patient's co-pay of 20 is put in front of the typed notes as a line of its own.
        QCOMPARE(row["NOTES"].toString(), QStringLiteral("Co-pay of $20.00\r\nBring films"));
        QCOMPARE(AuditRows(QStringLiteral("Appointment Created")), 1);
        TTable audit;
        CloneTableSettings(audit, *FileForm->Audit);
        audit.Open();
        // The row just written is the last one, so the cursor goes there after each save.
        audit.Last();
        QCOMPARE(audit.FieldByName("APPT_TIME").AsString(), QStringLiteral("09:00 AM"));

        // Moved to 10:00: a change block for TIME and "Appointment Changed" with the new time.
        auto moved = OpenDetail(book, recno);
        moved->MaskEditTime->setText(QStringLiteral("1000"));
        moved->BitBtnOKClick();
        row = Stored(recno, {"AUDIT", "NOTES", "TIME"});
        QCOMPARE(row["TIME"].toInt(), 1000);
        // The change block names the field with both values in their stored form, 900 and 1000,
        // whereas the Audit row below holds the new time as shown text.
        QVERIFY(row["AUDIT"].toString().contains(
            QStringLiteral("Field: TIME From: 900, To: 1000")));
        QVERIFY(!row["NOTES"].toString().contains(QStringLiteral("Co-pay of $20.00\r\nCo-pay")));
        // The cursor was opened before this save, so it is refreshed to see the row that the
        // detail added through another cursor.
        audit.Refresh();
        audit.Last();
        QCOMPARE(audit.FieldByName("AUDIT_DESC").AsString(), QStringLiteral("Appointment Changed"));
        QCOMPARE(audit.FieldByName("NEW_TIME").AsString(), QStringLiteral("10:00 AM"));
        QCOMPARE(audit.FieldByName("NEW_DATE").AsDate(), QDate(2008, 1, 15));

        // The description alone: changed, without a new time or day.
        auto renamed = OpenDetail(book, recno);
        renamed->EditDesc->setText(QStringLiteral("Checkup 2"));
        renamed->BitBtnOKClick();
        audit.Refresh();
        audit.Last();
        QCOMPARE(audit.FieldByName("AUDIT_DESC").AsString(), QStringLiteral("Appointment Changed"));
        // NEW_TIME and NEW_DATE are filled only for a move. An empty pair tells a reader of the
        // trail that the appointment stayed where it was.
        QVERIFY(audit.FieldByName("NEW_TIME").AsString().isEmpty());
        QVERIFY(audit.FieldByName("NEW_DATE").IsNull());
        // The row has now been saved three times with the same patient, and the co-pay line must
        // still stand there once.
        QCOMPARE(Stored(recno, {"NOTES"})["NOTES"].toString().count(QStringLiteral("Co-pay")), 1);

        // Without the access-trail flag no Audit row.
        book->Book.AuditAppointments = false;
        const int rows = AuditRows(QStringLiteral("Appointment Changed"));
        const QString trail = Stored(recno, {"AUDIT"})["AUDIT"].toString();
        auto quiet = OpenDetail(book, recno);
        quiet->EditDesc->setText(QStringLiteral("Checkup 3"));
        quiet->BitBtnOKClick();
        QCOMPARE(AuditRows(QStringLiteral("Appointment Changed")), rows);
        // Nor does the row's own trail grow, and a new row starts without one.
        QCOMPARE(Stored(recno, {"AUDIT"})["AUDIT"].toString(), trail);
        auto unaudited = NewDetail(book, 1100);
        unaudited->EditDesc->setText(QStringLiteral("Quiet"));
        unaudited->BitBtnOKClick();
        QCOMPARE(unaudited->ResultCode, 13);
        QVERIFY(Stored(unaudited->TableAppt->RecNo(), {"AUDIT"})["AUDIT"].toString().isEmpty());
    }

    void repeatingQuestion_data()
    {
        // The exceptions column is what the master holds beforehand. Answering No adds the day
        // shown, 4 July 2007, as 20070704, after a comma when the list is not empty; Yes and
        // Cancel leave the list as it was.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("exceptions");
        QTest::addColumn<QString>("expected");
        QTest::newRow("yes changes the master") << int(mrYes) << "" << "";
        QTest::newRow("no, first exception") << int(mrNo) << "" << "20070704";
        QTest::newRow("no, appended") << int(mrNo) << "20070701" << "20070701,20070704";
        QTest::newRow("cancel") << int(mrCancel) << "" << "";
    }
    void repeatingQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, exceptions);
        QFETCH(QString, expected);
        // In spite of its description the master repeats daily. It has to: counted weekly from
        // Sunday 1 July it would not fall on Wednesday 4 July, the day opened below.
        const qint64 master = m_fx.AddAppt(900, 15, "Weekly check", {
            {"REPEAT", 1}, {"FREQUENCY", 1}, {"DATE", QDate(2007, 7, 1)},
            {"EXCEPTIONS", exceptions}});
        TScheduleForm *book = OpenBook(20070704);
        const int before = ApptRows();
        TMessageRecorder messages;
        // The answer is queued before the click, because the question comes up inside the OK
        // pressed by the step.
        messages.Answer(answer);
        TDialogRecorder dialogs;
        book->SetCurrentSlot(Row(book, 900, false));
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            QVERIFY(detail.IsRepeatInstance);
            QCOMPARE(qint64(detail.RecordNo), master);
            detail.EditDesc->setText(QStringLiteral("Changed"));
            detail.BitBtnOKClick();
        });
        book->SpeedButtonEditClick();
        QCOMPARE(messages.Count(), 1);
        QVERIFY(messages.Last().text.startsWith(
            QStringLiteral("You have chosen to modify a repeating appointment.  Do you wish")));
        const QVariantMap stored = Stored(master, {"DESC", "EXCEPTIONS", "REPEAT"});
        // Yes rewrites the master, so the text changes for the whole series and no row is added.
        if (answer == mrYes) {
            QCOMPARE(stored["DESC"].toString(), QStringLiteral("Changed"));
            QCOMPARE(ApptRows(), before);
        } else if (answer == mrNo) {
            // No splits the day off: the master keeps its text and its rule but skips 4 July, and
            // a single appointment with REPEAT 0 takes its place there. Without the exception both
            // would show on that day.
            QCOMPARE(stored["DESC"].toString(), QStringLiteral("Weekly check"));
            QCOMPARE(stored["EXCEPTIONS"].toString(), expected);
            QCOMPARE(stored["REPEAT"].toInt(), 1);
            QCOMPARE(ApptRows(), before + 1);
            TTable appt;
            CloneTableSettings(appt, *FileForm->Appt);
            appt.Open();
            // Searching by the new text finds the split-off row, since the master has kept its old
            // description.
            QVERIFY(appt.Locate("DESC", {"Changed"}));
            QCOMPARE(appt.FieldByName("REPEAT").AsInteger(), 0);
            QCOMPARE(appt.FieldByName("DATE").AsDate(), QDate(2007, 7, 4));
        } else {
            // Cancel must leave the master untouched and add no row.
            QCOMPARE(stored["DESC"].toString(), QStringLiteral("Weekly check"));
            QCOMPARE(stored["EXCEPTIONS"].toString(), exceptions);
            QCOMPARE(ApptRows(), before);
        }
    }

    // ---------------------------------------------------------------------------------
    // Hand-over and call-backs

    void patientHandOverAndBack()
    {
        TScheduleForm *book = OpenBook();
        TDialogRecorder dialogs;
        TMessageRecorder messages;
        book->SetCurrentSlot(Row(book, 900, true));
        qint64 saved = 0;
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            // The patient list opens from within the detail's own step, so its answer is
            // registered there. Its New button makes the detail save itself, with result 113,
            // before the patient window takes over.
            WhenListShows<TPatientList>(dialogs, [](TPatientList &list) { list.BitBtnNewClick(); });
            detail.SpeedButtonPatientClick();
            QCOMPARE(detail.ResultCode, 113);
            saved = detail.TableAppt->RecNo();
        });
        book->SpeedButtonEditClick();
        QVERIFY(saved > 0);
        // The book remembers the saved record so that the call-back can find it again. The
        // appointment had no description yet, so "*" is stored in its place.
        QCOMPARE(book->CallBackRecNo, saved);
        QCOMPARE(Stored(saved, {"DESC"})["DESC"].toString(), QStringLiteral("*"));
        TPatientForm *patientForm = nullptr;
        // The patient window is not returned by the click. It is picked out of the application's
        // widgets as the one that frees itself on closing.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<TPatientForm *>(widget); found && found->ReleaseOnClose)
                patientForm = found;
        QVERIFY(patientForm);

        // The patient is saved as P9 while the book shows another employee's day.
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P9"}, {"FIRSTNAME", "JOHN"}, {"MIDDLE", "Q"},
                                       {"LASTNAME", "SMITH"}});
        // The book is moved to another employee and day first, so the checks at the end can show
        // that the call-back brings it back to the saved appointment.
        book->ShowResource(QStringLiteral("AB"));
        book->CurrentDate = 20080201;
        book->ReadAppts();
        // Applying the call-back reopens the detail as a modal window, so the step must be queued
        // before it. The "*" then gives way to the patient's name because the code is on file.
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            QCOMPARE(qint64(detail.RecordNo), saved);
            QCOMPARE(detail.MaskEditPatient->text(), QStringLiteral("P9"));
            QCOMPARE(detail.EditDesc->text(), QStringLiteral("JOHN Q SMITH"));
            detail.BitBtnOKClick();
        });
        patientForm->CallBack.Apply(QStringLiteral("P9"));
        QCOMPARE(book->CurrentDate, TScheduleFixture::Day);
        QCOMPARE(book->CurrentEmployee, QStringLiteral("DRA"));
        const QVariantMap row = Stored(saved, {"PATIENT", "DESC"});
        QCOMPARE(row["PATIENT"].toString(), QStringLiteral("P9"));
        QCOMPARE(row["DESC"].toString(), QStringLiteral("JOHN Q SMITH"));
        patientForm->close();
    }

    void codeAndLocationCallBacks()
    {
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "C1"}, {"DESC", "Office visit"}});
        TScheduleForm *book = OpenBook();
        TDialogRecorder dialogs;
        TMessageRecorder messages;

        // The billing-code list's New hands over to the code file with a call-back.
        TCodeFormRequest request;
        // The request is copied, because its functions are called after the detail that made it
        // has closed.
        OpenCodeFormHook = [&](const TCodeFormRequest &r) { request = r; };
        book->SetCurrentSlot(Row(book, 900, true));
        qint64 saved = 0;
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            WhenListShows<TCodeList>(dialogs, [](TCodeList &list) { list.BitBtnNewClick(); });
            detail.SpeedButtonProcedureClick();
            // Unlike the hand-over to the patient window, which ends with 113, this one ends with
            // the plain save result 13.
            QCOMPARE(detail.ResultCode, 13);
            saved = detail.TableAppt->RecNo();
        });
        book->SpeedButtonEditClick();
        QVERIFY(saved > 0);
        QVERIFY(request.NewCode);
        QVERIFY(request.Control && request.OnDone);
        QCOMPARE(Stored(saved, {"DESC"})["DESC"].toString(), QStringLiteral("*"));
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            // The "*" stored at the hand-over is shown as an empty description, so the user does
            // not have to delete it.
            QCOMPARE(detail.EditDesc->text(), QString());
            QCOMPARE(detail.MaskEditProcedure->text(), QStringLiteral("C1"));
            detail.EditDesc->setText(QStringLiteral("Office"));
            detail.BitBtnOKClick();
        });
        // Plays the part of the code window: it writes the chosen code into the control the
        // request names and then reports that it is done, which reopens the detail. The step above
        // must be queued by then.
        SetControlText(request.Control(), QStringLiteral("C1"));
        request.OnDone();
        QCOMPARE(Stored(saved, {"PROCEDURE"})["PROCEDURE"].toString(), QStringLiteral("C1"));

        // A location handed back survives the show step and is saved.
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            QCOMPARE(detail.MaskEditLocation->text(), QStringLiteral("ROOM3"));
            detail.BitBtnOKClick();
        });
        // No location window is opened here. The record number and the code are placed in the book
        // by hand, as a call-back would leave them, and LocationCallback works from these two.
        book->CallBackRecNo = saved;
        book->EditCallBackCode->setText(QStringLiteral("ROOM3"));
        book->LocationCallback();
        QCOMPARE(Stored(saved, {"LOCATION"})["LOCATION"].toString(), QStringLiteral("ROOM3"));
    }

    void waitListEntryFillsTheDetail()
    {
        const qint64 entry = m_fx.Add(*m_fx.Form->WaitList, {
            {"NAME", "Mary Waiting"}, {"PATIENT", "P2"}, {"PROCEDURE", "C2"},
            {"NOTES", "Any morning"}, {"REASON", "Follow-up"}, {"PRIORITY", "High"}});
        TScheduleForm *book = OpenBook();
        auto detail = NewDetail(book, 900);
        detail->BitBtnWaitListClick();
        // The list is still open when the click returns and is a child of the detail, which is how
        // it can be found here.
        auto *list = detail->findChild<TWaitListForm *>();
        QVERIFY(list);
        // The entry's record number travels as text through the same kind of call-back that
        // carries codes elsewhere.
        list->CallBack.Apply(QString::number(entry));
        QCOMPARE(detail->EditDesc->text(), QStringLiteral("Mary Waiting"));
        QCOMPARE(detail->MaskEditPatient->text(), QStringLiteral("P2"));
        QCOMPARE(detail->MaskEditProcedure->text(), QStringLiteral("C2"));
        QCOMPARE(detail->MemoNotes->toPlainText(), QStringLiteral("Any morning"));
        QCOMPARE(detail->MemoReason->toPlainText(), QStringLiteral("Follow-up"));
        TTable entries;
        CloneTableSettings(entries, *FileForm->WaitList);
        entries.Open();
        QVERIFY(entries.GotoRecord(entry));
        // The entry turns from High to Inactive as soon as it is taken over; the test has not
        // saved the detail at this point.
        QCOMPARE(entries.FieldByName("PRIORITY").AsString(), QStringLiteral("Inactive"));
    }

    // ---------------------------------------------------------------------------------
    // Locks and closing

    void heldRecordEndsTheWindow()
    {
        const qint64 recno = m_fx.AddAppt(900, 15, "Held");
        TScheduleForm *book = OpenBook();
        // The hold comes from a second process, so the row is held by a session other than this
        // program's own. The child is told the table and the record number to hold.
        auto other = m_fx.Practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("FRONT2 on WS2"),
            {{"QUIL_CHILD_TABLE", FileForm->Appt->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(recno)}});
        QVERIFY(other);
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        book->SetCurrentSlot(Row(book, 900, false));
        // No answer is queued: the refusal must come before a window is shown, which the count of
        // 0 confirms.
        book->SpeedButtonEditClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Appointment in use on another workstation."));
        QCOMPARE(dialogs.Count(), 0);
        QCOMPARE(Stored(recno, {"DESC"})["DESC"].toString(), QStringLiteral("Held"));
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
    }

    void closeBoxSavesAsOKDoes()
    {
        m_fx.AddAppt(1000, 15, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"BLOCK", "T"}});
        TScheduleForm *book = OpenBook();
        TMessageRecorder messages;
        const int before = ApptRows();

        // Yes saves the entries as OK does.
        auto detail = NewDetail(book, 900);
        detail->EditDesc->setText(QStringLiteral("Typed"));
        detail->show();
        // The question comes up inside close(), so its answer has to be waiting. close() returns
        // true only when the window accepts the closing, here after the save went through.
        messages.Answer(mrYes);
        QVERIFY(detail->close());
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Do you want to save changes to this appointment"));
        QCOMPARE(detail->ResultCode, 13);
        const QVariantMap row =
            Stored(detail->TableAppt->RecNo(), {"DESC", "EMPLOYEE", "TIME", "DATE"});
        QCOMPARE(row["DESC"].toString(), QStringLiteral("Typed"));
        QCOMPARE(row["EMPLOYEE"].toString(), QStringLiteral("DRA"));
        QCOMPARE(row["TIME"].toInt(), 900);
        QCOMPARE(row["DATE"].toDate(), QDate(2008, 1, 15));
        QCOMPARE(ApptRows(), before + 1);

        // On a blocked slot Yes shows the refusal and the window stays; No leaves no row.
        auto blocked = NewDetail(book, 1000);
        // Yes leads to a save that the block refuses, so the closing itself is refused as well and
        // the typed text is not lost. Answering No to the second question is then the way out
        // without a row.
        blocked->EditDesc->setText(QStringLiteral("Over the block"));
        blocked->show();
        messages.Clear();
        messages.Answer(mrYes);
        QVERIFY(!blocked->close());
        QCOMPARE(messages.Last().text, QStringLiteral("This time slot has been blocked."));
        QVERIFY(blocked->isVisible());
        messages.Answer(mrNo);
        QVERIFY(blocked->close());
        QCOMPARE(blocked->ResultCode, 0);
        QCOMPARE(ApptRows(), before + 1);

        // [Ctrl+Shift+F9] hides the window to save; a refusal shows it again.
        auto hotkey = NewDetail(book, 1000);
        hotkey->show();
        messages.Clear();
        // The last message is the refusal, so the key saves directly. The window hides itself for
        // the save, and the check for visibility makes sure that a refused save does not leave it
        // out of reach.
        QTest::keyClick(hotkey.get(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(messages.Last().text, QStringLiteral("This time slot has been blocked."));
        QVERIFY(hotkey->isVisible());
        QCOMPARE(hotkey->ResultCode, 0);
        hotkey->BitBtnCancelClick();

        // Esc asks the same; No closes without a row.
        auto escaped = NewDetail(book, 1100);
        escaped->EditDesc->setText(QStringLiteral("Dropped"));
        escaped->show();
        messages.Clear();
        messages.Answer(mrNo);
        // The single message counted below is the question itself, so leaving with No brings no
        // further message.
        QTest::keyClick(escaped.get(), Qt::Key_Escape);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Do you want to save changes to this appointment"));
        QVERIFY(!escaped->isVisible());
        QCOMPARE(escaped->ResultCode, 0);
        QCOMPARE(ApptRows(), before + 1);
    }

    // Esc on a detail in which nothing was changed closes it without a question and
    // leaves the stored row as it was, its edit ended; one change asks again.
    void escapeWithNothingChanged()
    {
        const qint64 recno = m_fx.AddAppt(900, 15, "Existing", {{"NOTES", "Kept"}});
        TScheduleForm *book = OpenBook();
        TMessageRecorder messages;
        const int before = ApptRows();

        auto existing = OpenDetail(book, recno);
        // FormShow is called by hand after show(), so that its work is done before the key
        // arrives. None of it may count as a change, or Esc would ask a question.
        existing->show();
        existing->FormShow();
        QTest::keyClick(existing.get(), Qt::Key_Escape);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(!existing->isVisible());
        QCOMPARE(existing->ResultCode, 0);
        QCOMPARE(Stored(recno, {"DESC"})["DESC"].toString(), QStringLiteral("Existing"));
        // Browse state means that the edit begun for this window has ended, so the row is not left
        // in edit after Esc.
        QVERIFY(existing->TableAppt->State() == TDataSetState::Browse);

        auto fresh = NewDetail(book, 1100);
        fresh->show();
        // A new appointment without entries is dropped just as quietly, and the row count stays
        // the same.
        QTest::keyClick(fresh.get(), Qt::Key_Escape);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(!fresh->isVisible());
        QCOMPARE(ApptRows(), before);

        auto typed = OpenDetail(book, recno);
        typed->show();
        typed->FormShow();
        typed->MemoNotes->setFocus();
        // The text is typed with keys and not set, so the change reaches the window the way a
        // user's would. With No as the answer the stored notes must still read "Kept".
        QTest::keyClicks(typed->MemoNotes, QStringLiteral(" more"));
        messages.Answer(mrNo);
        QTest::keyClick(typed.get(), Qt::Key_Escape);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Do you want to save changes to this appointment"));
        QVERIFY(!typed->isVisible());
        QCOMPARE(Stored(recno, {"NOTES"})["NOTES"].toString(), QStringLiteral("Kept"));
    }

    void presetStatus()
    {
        const qint64 recno = m_fx.AddAppt(900, 15, "Existing");
        m_fx.AddAppt(1000, 15, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"BLOCK", "T"}});
        const qint64 underBlock = m_fx.AddAppt(1000, 15, "Under the block");
        TScheduleForm *book = OpenBook();
        TDialogRecorder dialogs;
        // Built by hand and not with OpenDetail, because PresetStatus has to be set before
        // FormSetup.
        auto existing = std::make_unique<TApptDetailForm>();
        existing->DayBook = book;
        existing->ApptDate = TScheduleFixture::Day;
        existing->RecordNo = int(recno);
        existing->PresetStatus = 1;
        existing->FormSetup();
        // ShowModal returns the save result 13 while the recorder has counted no dialog, so the
        // status was stored without the window being shown.
        QCOMPARE(existing->ShowModal(), 13);
        QCOMPARE(dialogs.Count(), 0);
        QCOMPARE(Stored(recno, {"STATUS"})["STATUS"].toInt(), 1);

        auto fresh = std::make_unique<TApptDetailForm>();
        fresh->DayBook = book;
        fresh->ApptDate = TScheduleFixture::Day;
        fresh->ApptTime = 930;
        fresh->PresetStatus = 1;
        fresh->FormSetup();
        QCOMPARE(fresh->ShowModal(), 13);
        // For a new appointment the row is saved as well, but the preset is not carried into it:
        // STATUS stays null.
        QVERIFY(Stored(fresh->TableAppt->RecNo(), {"STATUS"})["STATUS"].isNull());

        // A refused save shows the window with the refusal instead of leaving it hidden.
        TMessageRecorder messages;
        auto refused = std::make_unique<TApptDetailForm>();
        refused->DayBook = book;
        refused->ApptDate = TScheduleFixture::Day;
        // This row shares 1000 with the blocked template but has a record number of its own, so it
        // is refused, whereas the template's own row would not be.
        refused->RecordNo = int(underBlock);
        refused->PresetStatus = 1;
        refused->FormSetup();
        QCOMPARE(refused->ShowModal(), 0);
        QCOMPARE(messages.Last().text, QStringLiteral("This time slot has been blocked."));
        // The recorder has now seen one dialog, the window brought up by the refusal. It ends with
        // 0 and the status is not stored.
        QCOMPARE(dialogs.Count(), 1);
        QVERIFY(Stored(underBlock, {"STATUS"})["STATUS"].isNull());
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The application object comes first because the arguments are read through it. With --child
    // the program returns before a test object exists, so the child runs no tests of its own.
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstApptDetail test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apptdetail.moc"
