/*
 * Drives the wait list window and its entry editor through their own buttons and fields, then
 * checks what they show and what is stored. Each test starts a fixture, or skips, and opens the
 * list with ShowWaitList; New and Detail leave the editor they open in the list's Editor pointer.
 * An editor that closes is deleted later through the event queue, so tests hold it in a QPointer
 * and run the queued deletions before expecting null. A message recorder answers the questions,
 * with each answer set before the click or close that asks.
 */
#include "taskfixture.h"

#include "data/views/tablemodel.h"
#include "schedule/waitlistdetailform.h"
#include "schedule/waitlistform.h"
#include "schedule/waitlistrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

// The wait list and its entry editor.
class TstWaitList : public QObject
{
    Q_OBJECT

private slots:
    // BeepHook is static, and the hook set in emptyListOnlyBeeps refers to a local counter, so it
    // must not outlive that test, even when the test fails halfway.
    void cleanup() { TWaitListForm::BeepHook = nullptr; }
    void newEntryIsStampedOnce();
    void priorityOrderAndInactiveEntries();
    void searchAndNext();
    void editorChecksItsCodes_data();
    void editorChecksItsCodes();
    void closeBoxAsksToSave();
    void selectHandsTheEntryOver();
    void emptyListOnlyBeeps();

private:
    // Reads the names from the model in display order, so sorting and hidden entries are seen as
    // the user sees them and not as the table stores them.
    static QStringList Names(TWaitListForm *list)
    {
        QStringList names;
        for (int row = 0; row < list->DataSource1->rowCount(); ++row)
            names << list->DataSource1->index(row, 1).data().toString().trimmed();
        return names;
    }
    // The pointer returned becomes null by itself once the editor is deleted, which is how the
    // tests tell that it has gone.
    static QPointer<TWaitListDetailForm> NewEntry(TWaitListForm *list)
    {
        list->BitBtnNew->click();
        return list->Editor;
    }
};

void TstWaitList::newEntryIsStampedOnce()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    QPointer<TWaitListForm> list = ShowWaitList();
    QPointer<TWaitListDetailForm> editor = NewEntry(list);
    // Typed key by key, because the field turns the letters into capitals as they are entered.
    QTest::keyClicks(editor->MaskEditPatient, QStringLiteral("p2"));
    QCOMPARE(editor->MaskEditPatient->text(), QStringLiteral("P2"));
    // The exit handler is called directly, so the test does not depend on the focus moving. It
    // fills in the name of patient P2.
    editor->MaskEditPatientExit();
    QCOMPARE(editor->EditName->text(), QStringLiteral("Pia M Two"));
    editor->ComboBoxPriority->setCurrentText(QStringLiteral("High"));
    editor->MemoReason->setPlainText(QStringLiteral("Sooner please"));
    editor->BitBtnOK->click();
    // Deletions queued with deleteLater wait for the event loop, which this test does not return
    // to; without this line the editor would still exist below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.isNull());

    const QList<qint64> rows = fixture.RecordNumbers(*fixture.Form->WaitList);
    QCOMPARE(rows.size(), 1);
    // After a save the list holds the new record number in EditHolder, and its table stands on
    // that row.
    QCOMPARE(list->EditHolder->text(), QString::number(rows.first()));
    QCOMPARE(list->Table1->RecNo(), rows.first());
    QVariantMap row = fixture.Row(*fixture.Form->WaitList, rows.first());
    QCOMPARE(Stored(row, "TIME_STMP"), QStringLiteral("03/03/2008 02:05 PM"));
    QCOMPARE(Stored(row, "TIME_INX"), QStringLiteral("2008-03-03 14:05"));
    QCOMPARE(Stored(row, "PRIORITY"), QStringLiteral("High"));
    QCOMPARE(Stored(row, "REASON"), QStringLiteral("Sooner please"));

    // Moves the clock on two days: if saving an edit renewed the stamp, it would read 03/05/2008
    // and the check below would fail.
    fixture.Now = fixture.Now.addDays(2);
    list->BitBtnDetail->click();
    // The first editor is gone, so the one that Detail opened is fetched from the list again.
    editor = list->Editor;
    QCOMPARE(editor->EditName->text(), QStringLiteral("Pia M Two"));
    QCOMPARE(editor->ComboBoxPriority->currentText(), QStringLiteral("High"));
    editor->EditName->setText(QStringLiteral("Pia Two"));
    editor->BitBtnOK->click();
    row = fixture.Row(*fixture.Form->WaitList, rows.first());
    QCOMPARE(Stored(row, "NAME"), QStringLiteral("Pia Two"));
    QCOMPARE(Stored(row, "TIME_STMP"), QStringLiteral("03/03/2008 02:05 PM"));
    QCOMPARE(fixture.Count(*fixture.Form->WaitList), 1);
    list->close();
}

void TstWaitList::priorityOrderAndInactiveEntries()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    // Neither the priorities nor the times are in sorted order here, so a sort that does nothing
    // cannot pass.
    const QList<QStringList> entries{
        {"Low 2", "Low", "2008-03-02 09:00"},     {"Urgent", "Urgent", "2008-03-01 09:00"},
        {"Blank 2", "", "2008-03-02 08:00"},      {"High", "High", "2008-03-01 10:00"},
        {"Medium", "Medium", "2008-03-01 11:00"}, {"Low 1", "Low", "2008-03-01 12:00"},
        {"Blank 1", "", "2008-03-01 08:00"}};
    for (const QStringList &entry : entries)
        fixture.Add(*fixture.Form->WaitList,
                    {{"NAME", entry[0]}, {"PRIORITY", entry[1]}, {"TIME_INX", entry[2]}});
    QPointer<TWaitListForm> list = ShowWaitList();
    // Until a sort is chosen the entries show in the order they were added.
    QCOMPARE(Names(list).first(), QStringLiteral("Low 2"));
    list->ComboBoxSort->setCurrentIndex(1);
    list->ComboBoxSortChange();
    // Priority sorts as plain text, not by urgency: blank, High, Low, Medium, Urgent. Equal
    // priorities go by TIME_INX, so Low 1 of 1 March comes before Low 2 of 2 March.
    const QStringList byPriority{"Blank 1", "Blank 2", "High", "Low 1", "Low 2", "Medium",
                                 "Urgent"};
    QCOMPARE(Names(list), byPriority);

    TMessageRecorder recorder;
    // Puts the cursor on Blank 1, which both delete clicks below aim at.
    list->Table1->First();
    recorder.Answer(mrNo);
    list->BitBtnDelete->click();
    QCOMPARE(recorder.Last().text, QStringLiteral("Delete record?"));
    QCOMPARE(Names(list), byPriority);
    recorder.Answer(mrYes);
    list->BitBtnDelete->click();
    // Yes takes Blank 1 out of the view, yet the table still counts 7 rows: the entry becomes
    // inactive and is not removed.
    QCOMPARE(Names(list), byPriority.mid(1));
    QCOMPARE(fixture.Count(*fixture.Form->WaitList), 7);

    list->CheckBoxInactive->click();
    QVERIFY(Names(list).contains(QStringLiteral("Blank 1")));
    // Index 0 sorts by time. Blank 1, at 08:00 on 1 March, is the earliest although it was added
    // last, and it is listed because inactive entries are now shown.
    list->ComboBoxSort->setCurrentIndex(0);
    list->ComboBoxSortChange();
    QCOMPARE(Names(list).first(), QStringLiteral("Blank 1"));
    list->close();
}

void TstWaitList::searchAndNext()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    // The notes repeat the name, so the memo's text tells which row it is showing.
    for (const char *name : {"Ann Lee", "John Smith", "Bob Brown", "Smithers, Ann", "Zed Last"})
        fixture.Add(*fixture.Form->WaitList, {{"NAME", name}, {"NOTES", name}});
    QPointer<TWaitListForm> list = ShowWaitList();
    const auto current = [&] { return list->Table1->FieldByName("NAME").AsString(); };
    list->EditSearch->setText(QStringLiteral("smi"));
    list->BitBtnSearch->click();
    QCOMPARE(current(), QStringLiteral("John Smith"));
    QCOMPARE(list->DBMemo1->toPlainText(), QStringLiteral("John Smith"));
    // Next uses the same search text but starts behind the current row, so it passes John Smith.
    list->BitBtnNext->click();
    QCOMPARE(current(), QStringLiteral("Smithers, Ann"));
    list->EditSearch->setText(QStringLiteral("xyz"));
    list->BitBtnSearch->click();
    // A search without a match ends on the last row, so the current entry after a search need not
    // be a hit.
    QCOMPARE(current(), QStringLiteral("Zed Last"));
    list->close();
}

void TstWaitList::editorChecksItsCodes_data()
{
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("message");
    // In each refused row one code is unknown and the others are known or blank, so the message
    // can come from that code alone. An empty message means that the entry is saved.
    QTest::newRow("unknown provider") << "P1" << "ZZ" << "" << "Invalid provider entered.";
    QTest::newRow("unknown procedure") << "" << "DRB" << "ZZ" << "Invalid procedure code entered.";
    QTest::newRow("unknown patient") << "ZZ" << "" << "" << "Invalid patient entered.";
    QTest::newRow("blank codes") << "" << "" << "" << "";
    QTest::newRow("known codes") << "P1" << "DRB" << "OV" << "";
}

void TstWaitList::editorChecksItsCodes()
{
    QFETCH(QString, patient);
    QFETCH(QString, provider);
    QFETCH(QString, procedure);
    QFETCH(QString, message);
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    QPointer<TWaitListForm> list = ShowWaitList();
    QPointer<TWaitListDetailForm> editor = NewEntry(list);
    TMessageRecorder recorder;
    editor->MaskEditPatient->setText(patient);
    // setText does not emit editingFinished, so the signal has to be sent by hand after it.
    editor->EditName->setText(QStringLiteral("ann lee"));
    emit editor->EditName->editingFinished(); // leaving the name capitalises it
    editor->MaskEditEmployee->setText(provider);
    editor->MaskEditProcedure->setText(procedure);
    editor->BitBtnOK->click();
    // Needed for both outcomes: an accepted editor must be gone after this, and a refused one must
    // survive it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (message.isEmpty()) {
        QCOMPARE(recorder.Count(), 0);
        QVERIFY(editor.isNull());
        QCOMPARE(fixture.Count(*fixture.Form->WaitList), 1);
        const QVariantMap row = fixture.Row(*fixture.Form->WaitList,
                                            fixture.RecordNumbers(*fixture.Form->WaitList)[0]);
        QCOMPARE(Stored(row, "NAME"), QStringLiteral("Ann Lee"));
    } else {
        QCOMPARE(recorder.Last().text, message);
        QVERIFY(!editor.isNull() && editor->isVisible());
        QCOMPARE(fixture.Count(*fixture.Form->WaitList), 0);
        // The refused editor is still open with its entry, so it is cancelled before the list
        // closes.
        editor->BitBtnCancel->click();
    }
    list->close();
}

void TstWaitList::closeBoxAsksToSave()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    QPointer<TWaitListForm> list = ShowWaitList();
    QPointer<TWaitListDetailForm> editor = NewEntry(list);
    TMessageRecorder recorder;
    editor->EditName->setText(QStringLiteral("Walk In"));
    // The answer is set before close, because the question is asked and answered inside that call.
    recorder.Answer(mrCancel);
    editor->close();
    QCOMPARE(recorder.Last().text, QStringLiteral("Save Changes?"));
    QVERIFY(editor->isVisible());

    // Answering Yes runs the same code checks as OK, so the unknown patient makes the save fail,
    // and a failed save keeps the editor open.
    editor->MaskEditPatient->setText(QStringLiteral("ZZ"));
    recorder.Answer(mrYes);
    editor->close();
    QCOMPARE(recorder.Last().text, QStringLiteral("Invalid patient entered."));
    QVERIFY(editor->isVisible());
    QCOMPARE(fixture.Count(*fixture.Form->WaitList), 0);

    // No drops the entry unchecked, so the bad patient code does not hold the editor back this
    // time.
    recorder.Answer(mrNo);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.isNull());
    QCOMPARE(fixture.Count(*fixture.Form->WaitList), 0);

    editor = NewEntry(list);
    editor->EditName->setText(QStringLiteral("Walk In"));
    recorder.Answer(mrYes);
    editor->close();
    // The row is written during close itself, so it can be counted without running the queued
    // deletions.
    QCOMPARE(fixture.Count(*fixture.Form->WaitList), 1);
    list->close();
}

void TstWaitList::selectHandsTheEntryOver()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    const qint64 entry = fixture.Add(
        *fixture.Form->WaitList,
        {{"NAME", "Pia Two"}, {"PATIENT", "P2"}, {"PROCEDURE", "OV"}, {"NOTES", "Mornings"},
         {"REASON", "Earlier visit"}, {"PRIORITY", "High"}});

    // As the appointment detail takes it: the record number into its target, then the
    // appointment is filled from the entry.
    TTable appointment;
    // The appointment and the wait list each get a cursor of their own, so filling the appointment
    // does not depend on where the list's table stands.
    CloneTableSettings(appointment, *fixture.Form->Appt);
    appointment.Open();
    appointment.Insert();
    TTable entries;
    CloneTableSettings(entries, *fixture.Form->WaitList);
    entries.Open();
    QLineEdit target;
    {
        QPointer<TWaitListForm> list = ShowWaitList();
        // The target is given as two functions. With no table and a widget, the record number goes
        // into the line edit as text.
        list->CallBack.SetTarget([]() -> TTable * { return nullptr; }, QString(),
                                 [&target]() -> QWidget * { return &target; });
        // Runs within the Select click. It reads the target's text, so the record number must
        // already be there when OnDone is called.
        list->CallBack.OnDone = [&] {
            TWaitListRules::TakeIntoAppointment(entries, target.text().toLongLong(),
                                                appointment);
        };
        list->BitBtnSelect->click();
        QVERIFY(!list->isVisible());
    }
    QCOMPARE(target.text(), QString::number(entry));
    // The name becomes the description of the appointment; the other four keep their field names.
    const QList<std::pair<const char *, QString>> taken{
        {"DESC", "Pia Two"}, {"PATIENT", "P2"}, {"PROCEDURE", "OV"}, {"NOTES", "Mornings"},
        {"REASON", "Earlier visit"}};
    for (const auto &[field, value] : taken)
        QCOMPARE(appointment.FieldByName(field).AsString(), value);
    // Cancelling the appointment does not give the entry back: taking it has already stored the
    // priority Inactive.
    appointment.Cancel();
    QCOMPARE(Stored(fixture.Row(*fixture.Form->WaitList, entry), "PRIORITY"),
             QStringLiteral("Inactive"));

    // Opened from the day book there is no target: Select only closes.
    QPointer<TWaitListForm> plain = ShowWaitList();
    plain->Table1->First();
    // The one entry became Inactive above, so it has to be brought back into view for Select to
    // have a row.
    plain->CheckBoxInactive->click();
    plain->BitBtnSelect->click();
    QVERIFY(!plain->isVisible());
}

void TstWaitList::emptyListOnlyBeeps()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    int beeps = 0;
    TWaitListForm::BeepHook = [&] { ++beeps; };
    // No answer is set, since an empty list must not ask at all; a question would show in the
    // recorder's count.
    TMessageRecorder recorder;
    QPointer<TWaitListForm> list = ShowWaitList();
    list->BitBtnDetail->click();
    list->BitBtnDelete->click();
    // One beep for Detail and one for Delete.
    QCOMPARE(beeps, 2);
    QCOMPARE(recorder.Count(), 0);
    QVERIFY(list->Editor.isNull());
    list->close();
}

QTEST_MAIN(TstWaitList)
#include "tst_waitlist.moc"
