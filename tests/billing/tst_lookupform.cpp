/*
 * Tests the editor for lookup codes, the lookup list that opens it and the form for a medication's
 * formulations. A dialog is worked by a callback given to TDialogRecorder, which types and clicks
 * while the dialog runs, and TMessageRecorder supplies the answers to questions and keeps their
 * texts. For each test init seeds a medication O cited in several tables; RenameO renames it and
 * OnCode counts where a code stands afterwards. Two tests need a second workstation, so the
 * program also starts as a child process that holds one row.
 */
#include "billingfixture.h"
#include "gridtyping.h"

#include "billing/lookupform.h"
#include "billing/medsform.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dialogseam.h"
#include "framework/lookuplist.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <iostream>

// The lookup code editor: its three kinds of lookup, the rename of a medication code through
// every table that cites it, and the formulations of a medication.
class TstLookupForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(fixture.Start());
        TFileForm &files = *fixture.Form;
        Clear(*files.Lookup);
        // Lookup type 14 is a medication and type 15 one of its formulations, tied to it by the
        // same CODE. The record number is kept because RenameO finds the row by it.
        m_oldRecNo = fixture.Add(*files.Lookup, {{"TYPE", "14"}, {"CODE", "O"}, {"DESC1", "Old"}});
        fixture.Add(*files.Lookup, {{"TYPE", "14"}, {"CODE", "TAKEN"}, {"DESC1", "Taken"}});
        for (const char *form : {"10 MG", "20 MG", "SYRUP", "DROPS"})
            fixture.Add(*files.Lookup, {{"TYPE", "15"}, {"CODE", "O"}, {"DESC1", form}});
        // OX begins with O but is a different code. Its rows in three tables show whether a rename
        // matches whole codes or only their beginning.
        fixture.Add(*files.Lookup, {{"TYPE", "15"}, {"CODE", "OX"}, {"DESC1", "Other"}});
        for (int day = 1; day <= 3; ++day)
            fixture.Add(*files.Medication, {{"PATIENT", "P1"}, {"MED_CODE", "O"},
                                            {"DATE", QDate(2008, 7, day)}});
        fixture.Add(*files.Medication, {{"PATIENT", "P1"}, {"MED_CODE", "OX"}});
        fixture.AddCode(QStringLiteral("AMOX"), QStringLiteral("CH"), {{"MED_CODE", "O"}});
        // Second billing code that cites O. Its record number is kept so that a child process can
        // hold exactly this row in the middle of a rename.
        m_heldCode = fixture.Add(*files.Code, {{"CODE", "AMOX2"}, {"CODE_TYPE", "CH"},
                                               {"MED_CODE", "O"}});
        fixture.AddCode(QStringLiteral("OTHER"), QStringLiteral("CH"), {{"MED_CODE", "OX"}});
    }
    void cleanup() { fixture.Stop(); }

    void panelsFollowTheLookupType_data();
    void panelsFollowTheLookupType();
    void lookupListStoresWhatTheDialogChecked();
    void renameCarriesTheCodeEverywhere();
    void renameRefusals_data();
    void renameRefusals();
    void renameNeedsTheMedicationTableAlone();
    void stoppedRenameFinishesWhenRunAgain();
    void formulations();

private:
    void Clear(TTable &table) { fixture.Clear(table); }
    // How many rows of the table hold the value in the field.
    int Holding(TTable &shared, const char *field, const QString &value)
    {
        // Counts through a table object of its own, so the shared table keeps its position and
        // filter.
        TTable cursor;
        CloneTableSettings(cursor, shared);
        // Both kinds of filter are switched off, as a row hidden by one would otherwise be missing
        // from the count.
        cursor.SetFiltered(false);
        cursor.OnFilterRecord = nullptr;
        cursor.Open();
        int count = 0;
        // Codes are stored padded, so they are trimmed before comparing, and the match is on the
        // whole value: O does not count OX. Each match adds 1 as true.
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            count += cursor.FieldByName(QLatin1String(field)).AsString().trimmed() == value;
        return count;
    }
    // The code and PILOT_STAT of a formulation, whatever its state; empty when it is gone.
    QString Formulation(const QString &text)
    {
        TTable cursor;
        CloneTableSettings(cursor, *fixture.Form->Lookup);
        // A formulation marked as deleted may be filtered out of normal view. Without filters the
        // test can tell a row that is marked from one that is really gone.
        cursor.SetFiltered(false);
        cursor.OnFilterRecord = nullptr;
        cursor.Open();
        // Returns the first row with this text, for example "O 2" for code O with PILOT_STAT 2.
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            if (cursor.FieldByName(QStringLiteral("DESC1")).AsString() == text)
                return cursor.FieldByName(QStringLiteral("CODE")).AsString().trimmed() + u' '
                       + QString::number(cursor.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger());
        return {};
    }
    // Where O stands: medication rows, billing codes, formulations, the medication itself.
    QList<int> OnCode(const QString &code)
    {
        // Gives the four counts in a fixed order. With the rows of init, O stands at {3, 2, 4, 1}:
        // three medication rows, two billing codes, four formulations and the medication itself.
        TFileForm &files = *fixture.Form;
        int medications = 0;
        TTable lookup;
        CloneTableSettings(lookup, *files.Lookup);
        lookup.Open();
        int formulations = 0;
        for (lookup.First(); !lookup.Eof(); lookup.Next()) {
            if (lookup.FieldByName(QStringLiteral("CODE")).AsString().trimmed() != code)
                continue;
            const QString type = lookup.FieldByName(QStringLiteral("TYPE")).AsString().trimmed();
            // The comparison counts as 1 or 0. This counter is for the medication's own lookup row
            // and goes last in the result; the patients' medication rows are counted by Holding.
            medications += type == u"14";
            formulations += type == u"15";
        }
        return {Holding(*files.Medication, "MED_CODE", code),
                Holding(*files.Code, "MED_CODE", code), formulations, medications};
    }
    // Edits the medication O in the dialog: shown on its row, the code typed, OK pressed with
    // the answers given. The dialog stays open for a look when OK did not close it.
    int RenameO(const QString &newCode, const QList<int> &answers, TMessageRecorder &messages,
                const std::function<void(TLookupForm &)> &afterOK = {})
    {
        TTable &lookup = *fixture.Form->Lookup;
        // The shared table may still have another index or a range that hides the row, so both are
        // reset before going to the record.
        lookup.SetIndexName(QStringLiteral("KEY"));
        lookup.CancelRange();
        // The answer -1 tells a missing seed row apart from a dialog that was opened and
        // cancelled.
        if (!GotoRecordNumber(lookup, m_oldRecNo))
            return -1;
        TLookupForm dialog;
        TDialogRecorder dialogs;
        // Set up before EditCode is called, because EditCode does not return until the dialog has
        // ended and this callback is what ends it.
        dialogs.Answer([&](QDialog &shown) {
            auto &form = static_cast<TLookupForm &>(shown);
            form.show();
            form.MaskEditCode->setText(newCode);
            form.MaskEditDesc->setText(QStringLiteral("New name"));
            // The answers are queued before OK is pressed, since the questions come up while that
            // click is still being handled.
            for (int answer : answers)
                messages.Answer(answer);
            form.BitBtnOK->click();
            // The last moment to look at the form or press its buttons again: the dialog is a
            // local of this method and is gone once it returns.
            if (afterOK)
                afterOK(form);
            return form.result();
        });
        return dialog.EditCode();
    }

    TBillingFixture fixture;
    qint64 m_oldRecNo = 0;
    qint64 m_heldCode = 0;
};

void TstLookupForm::panelsFollowTheLookupType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("billing");
    QTest::addColumn<bool>("picker");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("showNotRecorded");
    QTest::addColumn<bool>("formulations");
    // Picker and label are compared only where the billing panel is expected, so their values in
    // the last two rows have no effect.
    QTest::newRow("visit type") << "11" << true << true << "Billing Code" << false << false;
    QTest::newRow("exam type") << "9" << true << false << "Print Order" << true << false;
    QTest::newRow("medication") << "14" << false << true << "Billing Code" << false << true;
    QTest::newRow("other") << "3" << false << true << "Billing Code" << false << false;
}

void TstLookupForm::panelsFollowTheLookupType()
{
    QFETCH(QString, type);
    TLookupForm dialog;
    TDialogRecorder dialogs;
    bool billing = false;
    bool picker = false;
    QString label;
    bool showNotRecorded = false;
    bool formulations = false;
    // The callback only copies what it sees into locals; the checks follow after the dialog has
    // closed, where a failed one can leave the test function itself.
    dialogs.Answer([&](QDialog &shown) {
        auto &form = static_cast<TLookupForm &>(shown);
        // Child widgets report isVisible only when their window is shown, so without this all the
        // flags would be false.
        form.show();
        billing = form.PanelBilling->isVisible();
        picker = form.SpeedButtonBilling->isVisible();
        label = form.LabelBilling->text();
        showNotRecorded = form.CheckBoxShowNR->isVisible();
        formulations = form.BitBtnFormulations->isVisible();
        form.BitBtnCancel->click();
        return form.result();
    });
    // Cancelling makes NewCode return 0, so no lookup row has been created.
    QCOMPARE(dialog.NewCode(type), 0);
    QCOMPARE(dialogs.Count(), 1);
    QTEST(billing, "billing");
    if (billing) {
        QTEST(picker, "picker");
        QTEST(label, "label");
    }
    QTEST(showNotRecorded, "showNotRecorded");
    QTEST(formulations, "formulations");
}

void TstLookupForm::lookupListStoresWhatTheDialogChecked()
{
    TMessageRecorder messages;
    TDialogRecorder dialogs;
    const auto typeIn = [&](const QString &code, const QString &billing) {
        // Captured by value, because the callback runs only when the list opens the dialog, long
        // after the references passed to typeIn have ended.
        dialogs.Answer([=](QDialog &shown) {
            auto &form = static_cast<TLookupForm &>(shown);
            form.show();
            form.MaskEditCode->setText(code);
            form.MaskEditDesc->setText(QStringLiteral("Office visit"));
            form.MaskEditBillingCode->setText(billing);
            form.BitBtnOK->click();
            // A refused entry leaves the dialog open. Cancel closes it, otherwise the list would
            // wait for it without end.
            if (form.isVisible())
                form.BitBtnCancel->click();
            return form.result();
        });
    };
    TLookupList list;
    list.LookupType = QStringLiteral("11");
    list.show();
    typeIn(QStringLiteral("ov"), QStringLiteral("99213"));
    list.BitBtnNewClick();
    // The key is given in stored form: the code in capitals although "ov" was typed, and filled
    // with blanks to ten characters.
    const QVariantMap row =
        fixture.Row(*fixture.Form->Lookup, QStringLiteral("KEY"), {QStringLiteral("11"), "OV        "});
    QCOMPARE(row.value("DESC1").toString(), QStringLiteral("Office visit"));
    QCOMPARE(row.value("DESC2").toString(), QStringLiteral("99213"));
    // A row entered through the dialog carries PILOT_STAT 1, so it can be told from one that has
    // not been touched, which has 0.
    QCOMPARE(row.value("PILOT_STAT").toString(), QStringLiteral("1"));

    // The same code again and a blank one are refused; nothing more is stored.
    typeIn(QStringLiteral("OV"), QString());
    list.BitBtnNewClick();
    typeIn(QStringLiteral("  "), QString());
    list.BitBtnNewClick();
    // The recorder covers all three attempts, so exactly two texts also prove that the first entry
    // was accepted without a message.
    QCOMPARE(Texts(messages),
             (QStringList{QStringLiteral("Code selected already in use."),
                          QStringLiteral("Code cannot be blank.")}));
    QCOMPARE(Holding(*fixture.Form->Lookup, "CODE", QStringLiteral("OV")), 1);
    list.BitBtnCancelClick();
}

void TstLookupForm::renameCarriesTheCodeEverywhere()
{
    TMessageRecorder messages;
    // Typed as a small "n"; the question already shows it as a capital N, and that is how it is
    // stored.
    const int renamed = RenameO(QStringLiteral("n"), {mrYes}, messages);
    QCOMPARE(Texts(messages).join(u'|'), QStringLiteral("Rename code from O to N?"));
    QCOMPARE(renamed, 13);
    QCOMPARE(Texts(messages), QStringList{QStringLiteral("Rename code from O to N?")});
    QCOMPARE(OnCode(QStringLiteral("O")), (QList<int>{0, 0, 0, 0}));
    // The same four counts that O had in init, so each row moved and none was lost or doubled.
    QCOMPARE(OnCode(QStringLiteral("N")), (QList<int>{3, 2, 4, 1}));
    // Codes that only begin with the old one stay where they are.
    QCOMPARE(OnCode(QStringLiteral("OX")), (QList<int>{1, 1, 1, 0}));
    const QVariantMap row =
        fixture.Row(*fixture.Form->Lookup, QStringLiteral("KEY"), {QStringLiteral("14"), "N         "});
    QCOMPARE(row.value("DESC1").toString(), QStringLiteral("New name"));
    // The rename works on the shared medication table and needs it exclusively for a while.
    // Afterwards the usual index must be back and the table open to others again, or the rest of
    // the program would read it in the wrong order and other workstations would be shut out.
    QCOMPARE(fixture.Form->Medication->IndexName(), QStringLiteral("PATIENT"));
    QVERIFY(!fixture.Form->Medication->Exclusive());
}

void TstLookupForm::renameRefusals_data()
{
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("codeAfter");
    // The clash is reported only after the question was answered with yes, and the typed code
    // stays in the box so that it can be corrected.
    QTest::newRow("new code already a medication")
        << "TAKEN" << int(mrYes)
        << QStringList{"Rename code from O to TAKEN?", "New code selected already in use."}
        << "TAKEN";
    // Answering no puts the old code back in the box. The dialog stays open, and cancel, the next
    // case, has the same effect.
    QTest::newRow("no to the question keeps the old code")
        << "N" << int(mrNo) << QStringList{"Rename code from O to N?"} << "O";
    QTest::newRow("cancel as well") << "N" << int(mrCancel) << QStringList{"Rename code from O to N?"}
                                    << "O";
}

void TstLookupForm::renameRefusals()
{
    QFETCH(QString, newCode);
    QFETCH(int, answer);
    TMessageRecorder messages;
    bool open = false;
    QString code;
    // Code and visibility are read before Cancel is pressed, since that closes the form.
    RenameO(newCode, {answer}, messages, [&](TLookupForm &form) {
        open = form.isVisible();
        code = form.MaskEditCode->text().trimmed();
        form.BitBtnCancel->click();
    });
    QVERIFY(open);
    QTEST(code, "codeAfter");
    QTEST(Texts(messages), "messages");
    // In all three cases the data stands as init left it.
    QCOMPARE(OnCode(QStringLiteral("O")), (QList<int>{3, 2, 4, 1}));
}

void TstLookupForm::renameNeedsTheMedicationTableAlone()
{
    // A second process under another user name holds a row of the medication table, which is
    // enough to stop it from being opened exclusively.
    auto child = fixture.Practice->Engine().StartChild(
        QStringLiteral("hold"), QStringLiteral("NURSE on WS2"),
        {{"QUIL_CHILD_TABLE", fixture.Form->Medication->TableName()}, {"QUIL_CHILD_RECNO", "4"}});
    QVERIFY(child);
    TMessageRecorder messages;
    bool open = false;
    QString code;
    RenameO(QStringLiteral("N"), {mrYes}, messages, [&](TLookupForm &form) {
        open = form.isVisible();
        code = form.MaskEditCode->text().trimmed();
        form.BitBtnCancel->click();
    });
    // The child is stopped ahead of the remaining checks, because each of them leaves the test at
    // once when it fails.
    QVERIFY(fixture.Practice->Engine().StopChild(*child));
    QVERIFY(open);
    QCOMPARE(code, QStringLiteral("O"));
    QCOMPARE(messages.Last().text, QStringLiteral("Could not open Medications exclusively."));
    // The table is claimed before any row is changed, so a refusal here leaves no half-finished
    // rename behind.
    QCOMPARE(OnCode(QStringLiteral("O")), (QList<int>{3, 2, 4, 1}));
    QVERIFY(!fixture.Form->Medication->Exclusive());
}

void TstLookupForm::stoppedRenameFinishesWhenRunAgain()
{
    TEngineFixture &engine = fixture.Practice->Engine();
    // This time the held row is the billing code AMOX2. The medication table is free, so the
    // rename gets under way and stops in the middle.
    auto child = engine.StartChild(
        QStringLiteral("hold"), QStringLiteral("NURSE on WS2"),
        {{"QUIL_CHILD_TABLE", fixture.Form->Code->TableName()},
         {"QUIL_CHILD_RECNO", QString::number(m_heldCode)}});
    QVERIFY(child);
    TMessageRecorder messages;
    // Serves only as a sign that the dialog was still open. It must not be followed after RenameO
    // returns, as the form no longer exists by then.
    TLookupForm *stopped = nullptr;
    QList<int> midway;
    QString released;
    int result = RenameO(QStringLiteral("N"), {mrYes}, messages, [&](TLookupForm &form) {
        stopped = form.isVisible() ? &form : nullptr;
        // Taken while the other process still holds the row, so it shows how far the first attempt
        // came.
        midway = OnCode(QStringLiteral("O"));
        released = Texts(messages).join(u'|');
        QVERIFY(engine.StopChild(*child));
        // OK again once the other workstation let the code go.
        messages.Answer(mrYes);
        // The same dialog takes a second OK. Rows already moved to N do not disturb it; it finds
        // those still on O and brings the rename to its end.
        form.BitBtnOK->click();
        return;
    });
    QVERIFY(stopped);
    QCOMPARE(result, 13);
    // The message names who holds the row, so the user knows whom to ask.
    QVERIFY2(released.contains(QStringLiteral("NURSE on WS2")), qPrintable(released));
    // The medication rows moved, the held code and what follows it did not.
    QCOMPARE(midway.value(0), 0);
    // The medication's own row is still on O after the stop. It goes last, which is what allows
    // the rename to be started again from the old code.
    QCOMPARE(midway.value(3), 1);
    QCOMPARE(OnCode(QStringLiteral("O")), (QList<int>{0, 0, 0, 0}));
    QCOMPARE(OnCode(QStringLiteral("N")), (QList<int>{3, 2, 4, 1}));
}

void TstLookupForm::formulations()
{
    TFileForm &files = *fixture.Form;
    // PILOT_ID is filled here and in none of the other formulations, which makes this the row that
    // deleting must mark and not remove.
    fixture.Add(*files.Lookup, {{"TYPE", "15"}, {"CODE", "O"}, {"DESC1", "HANDHELD"},
                                {"PILOT_ID", 7}});
    TMessageRecorder messages;
    TDialogRecorder dialogs;
    QString label;
    int rows = -1;
    dialogs.Answer([&](QDialog &shown) {
        auto &meds = static_cast<TMedsForm &>(shown);
        meds.show();
        label = meds.LabelMedication->text();
        // Five rows are expected: the four from init and HANDHELD. The formulation of OX must not
        // appear.
        rows = meds.DSLookup->rowCount();
        // The handheld's row is marked, the others go; a new one belongs to the medication.
        TTable &table = *meds.TableLookup;
        // Delete works on the current row, so the table is moved to HANDHELD first; the loop also
        // ends if the row is not there.
        table.First();
        while (!table.Eof()
               && table.FieldByName(QStringLiteral("DESC1")).AsString() != u"HANDHELD")
            table.Next();
        // Queued ahead of the deletion, which asks for confirmation before it returns.
        messages.Answer(mrYes);
        meds.BitBtnDeleteClick();
        meds.BitBtnNewClick();
        TypeIntoGrid(meds.DBGrid1, QStringLiteral("TABLET"));
        meds.BitBtnOK->click();
        return meds.result();
    });
    TLookupForm dialog;
    // The editor is never shown here. Type, code and description are set by hand, because these
    // are what the formulations form is opened with.
    dialog.SetLookupType(QStringLiteral("14"));
    dialog.MaskEditCode->setText(QStringLiteral("o"));
    dialog.MaskEditDesc->setText(QStringLiteral("old"));
    dialog.BitBtnFormulationsClick();
    // Small letters were typed, and both the name and the code arrive in capitals.
    QCOMPARE(label, QStringLiteral("OLD (O)"));
    QCOMPARE(rows, 5);
    // The deleted row is still on file with PILOT_STAT 2, while the new TABLET has 1 and the
    // untouched 10 MG has 0. TABLET was given code O without anyone typing it.
    QCOMPARE(Formulation(QStringLiteral("HANDHELD")), QStringLiteral("O 2"));
    QCOMPARE(Formulation(QStringLiteral("TABLET")), QStringLiteral("O 1"));
    QCOMPARE(Formulation(QStringLiteral("10 MG")), QStringLiteral("O 0"));

    dialog.MaskEditCode->clear();
    dialog.BitBtnFormulationsClick();
    QCOMPARE(messages.Last().text, QStringLiteral("Missing Medication Code."));
    // Still the one dialog from before: without a code the message appears and the formulations
    // form is not opened.
    QCOMPARE(dialogs.Count(), 1);
}

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The tests start this same program again with --child to play the other workstation. It has
    // to be recognised before the test application is created, or the child would run the whole
    // suite itself.
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        // An exception must not escape from main. Its text goes to the error output and exit code
        // 2 reports that the child failed.
        try {
            return HoldChildRow();
        } catch (const std::exception &error) {
            std::cerr << error.what() << std::endl;
            return 2;
        }
    }
    // The normal run needs the full QApplication, as the tests show real forms; the child above
    // manages with QCoreApplication.
    QApplication app(argc, argv);
    TstLookupForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lookupform.moc"
