/*
 * Drives the lookup list window against a real practice on disk. One fixture and one file form
 * serve the whole run, and initTestCase() enters the rows once, so what a test deletes or adds is
 * still there for those after it; the tests count on running in the order they are declared. Each
 * sets LookupType and perhaps SearchText, shows the list, calls its button handlers and checks the
 * grid, the result code and the tables.
 */
#include "../data/practicefixture.h"

#include "data/accessrights.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/lookuplist.h"
#include "framework/messagerecorder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

class TstLookupList : public QObject
{
    Q_OBJECT

private:
    // The form works on the fixture's practice, so it is declared after it and goes first.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // The very table the list works on, with its current row, index and range, and not a copy.
    TTable &Lookup() { return *m_form->Lookup; }

    // The codes as the grid would show them, in its order. Column 0 holds the code, and trimming
    // takes off field padding.
    static QStringList GridCodes(const TLookupList &list)
    {
        QStringList codes;
        const TTableModel *model = list.DSLookup;
        for (int row = 0; row < model->rowCount(); ++row)
            codes << model->data(model->index(row, 0)).toString().trimmed();
        return codes;
    }

    // Reads the record the table stands on, which is the row the list's buttons act on.
    static QString CurrentCode(const TLookupList &list)
    {
        return list.ListTable()->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    }

    // How many rows of a FileForm table match, through a clone that sees every row.
    int CountRows(TTable &source, const QString &fields, const QVariantList &values)
    {
        // Going through the source itself would move its current row and be held to the list's
        // range.
        TTable table;
        CloneTableSettings(table, source);
        table.Open();
        int count = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            // Fields and values go in pairs, so there must be a value for each name: "TYPE;CODE"
            // with 14 and PEN. Values must match in full, so AMOX does not count AMOX2.
            const QStringList names = fields.split(u';');
            bool all = true;
            for (int i = 0; i < names.size(); ++i)
                all = all && table.FieldByName(names[i]).AsString().trimmed() == values[i].toString();
            count += all ? 1 : 0;
        }
        return count;
    }

    void SetSecurity(bool on)
    {
        TPracticeOptionSet options;
        // Loaded first, so that saving changes one flag and writes the others back as they were.
        options.Load();
        options.SetFlag(SecuritySwitchPosition, on);
        QVERIFY(options.Save());
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // Some of these may be open already after the start, so just the closed ones are opened.
        for (TTable *table : {m_form->Lookup, m_form->AdjustmentLookup, m_form->Medication,
                              m_form->ExamLookup, m_form->SystemLookup, m_form->System,
                              m_form->Employee})
            if (!table->Active())
                table->Open();

        const auto add = [this](const char *type, const char *code, const char *desc) {
            AddRow(Lookup(), {{"TYPE", type}, {"CODE", code}, {"DESC1", desc}});
        };
        // Three codes whose order by code and by description is the same: Back, Chest, Headache.
        add("7", "HA", "Headache");
        add("7", "BK", "Back pain");
        add("7", "CP", "Chest pain");
        // Begins like HA but has another type, so it would show up if the list looked beyond its
        // own type.
        add("8", "HAY", "Hay fever");
        add("14", "AMOX", "Amoxicillin");
        // AMOX is the beginning of AMOX2, which catches a comparison by beginning where a whole
        // code is meant.
        add("14", "AMOX2", "Amoxicillin forte");
        add("14", "PEN", "Penicillin");
        // A formulation carries its medication's code, so a code may occur more than once in this
        // type.
        add("15", "AMOX", "250 mg");
        add("15", "AMOX", "500 mg");
        add("15", "AMOX2", "875 mg");
        add("15", "PEN", "1 MU");
        // A PILOT_STAT of 2 marks the row as deleted, and the list must not show it.
        AddRow(Lookup(), {{"TYPE", "7"}, {"CODE", "GONE"}, {"DESC1", "Deleted on a handheld"},
                          {"PILOT_ID", 42}, {"PILOT_STAT", 2}});
        AddRow(*m_form->AdjustmentLookup, {{"CODE", "CO45"}, {"DESC1", "Over fee schedule"}});
        // A patient has PEN, which is what later stops its deletion.
        AddRow(*m_form->Medication, {{"PATIENT", "P1"}, {"MED_CODE", "PEN"}});

        AddRow(*m_form->ExamLookup, {{"CODE", "A"}, {"DESC", "Adult exam"}});
        AddRow(*m_form->ExamLookup, {{"CODE", "AB"}, {"DESC", "Abdomen exam"}});
        AddRow(*m_form->ExamLookup, {{"CODE", "USED"}, {"DESC", "Used exam"}});
        // A and AB repeat the trap of the common beginning for exam types. Their rows at visit 0
        // do not count as use and go with the exam type.
        for (const char *exam : {"A", "AB"}) {
            AddRow(*m_form->SystemLookup, {{"CODE", "SKIN"}, {"EXAM", exam}});
            AddRow(*m_form->System, {{"VISIT", 0}, {"EXAM_TYPE", exam}, {"CODE", "SKIN"}});
        }
        // A row at a real visit with a patient: this makes USED an exam type in use.
        AddRow(*m_form->System, {{"VISIT", 7}, {"PATIENT", "P1"}, {"EXAM_TYPE", "USED"},
                                 {"CODE", "SKIN"}});
    }

    // The editors set by the tests refer to their local variables, so none may outlive its test.
    void cleanup() { SetLookupEditor({}); }

    void cleanupTestCase()
    {
        // The form goes before the practice it has open.
        m_form.reset();
        m_fixture.reset();
    }

    void captionsByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("caption");
        QTest::newRow("patient type 1") << "1" << "Patient Type 1 Codes";
        QTest::newRow("rooms") << "6" << "Locations/Rooms";
        QTest::newRow("exam") << "9" << "Exam Type";
        QTest::newRow("formulations alone") << "15" << "Formulations";
        QTest::newRow("taxonomy") << "24" << "Specialty Taxonomy Codes";
        QTest::newRow("adjustments") << "27" << "Adjustment Reason Codes";
        QTest::newRow("documents") << "28" << "Document Categories";
        // A type without a caption of its own gets the general one.
        QTest::newRow("unknown") << "12" << "Lookup Codes";
    }

    void captionsByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, caption);
        QCOMPARE(TLookupList::TypeCaption(type), caption);
    }

    // "h" begins the code HA, so the list stays whole and just moves there, with the search box
    // empty. No code begins with "chest", so the text goes into the box and narrows the list by
    // description. A quote must be searched for as a character and not upset the filter.
    void openingWithASearchText_data()
    {
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QString>("editText");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("current");

        // Every code of the type shows, in description order, on the code found.
        QTest::newRow("beginning of a code")
            << "h" << "" << QStringList{"BK", "CP", "HA"} << "HA";
        QTest::newRow("a description") << "chest" << "chest" << QStringList{"CP"} << "CP";
        QTest::newRow("a quote stays a value") << "o'b" << "o'b" << QStringList{} << "";
    }

    void openingWithASearchText()
    {
        QFETCH(QString, searchText);
        QFETCH(QString, editText);
        QFETCH(QStringList, rows);
        QFETCH(QString, current);

        TMessageRecorder recorder;
        TLookupList list;
        list.LookupType = QStringLiteral("7");
        list.SearchText = searchText;
        list.show();
        QCOMPARE(recorder.Count(), 0);
        QCOMPARE(list.windowTitle(), u"Complaint Codes");
        QCOMPARE(list.ComboBox1->currentIndex(), TLookupList::SortByDescription);
        QCOMPARE(list.EditSearch->text(), editText);
        // The handheld's deleted row is hidden; the allergy "HAY" is another type.
        QCOMPARE(GridCodes(list), rows);
        // With no row left there is no current code to compare.
        if (!current.isEmpty())
            QCOMPARE(CurrentCode(list), current);
        list.BitBtnCancelClick();
        // Zero tells the caller that nothing was chosen.
        QCOMPARE(list.ResultCode, 0);
        // Closing gives the shared table back without the list's range and order.
        QCOMPARE(Lookup().IndexName(), u"KEY");
        QVERIFY(!Lookup().HasRange());
    }

    void typingNarrowsByCodeOrDescription()
    {
        TLookupList list;
        list.LookupType = QStringLiteral("7");
        list.show();
        QCOMPARE(GridCodes(list), (QStringList{"BK", "CP", "HA"}));
        // Typing matches beginnings: "c" finds CP but not "Back pain", which has a c inside.
        QTest::keyClicks(list.EditSearch, QStringLiteral("c"));
        QCOMPARE(GridCodes(list), QStringList{"CP"});
        list.ComboBox1->setCurrentIndex(TLookupList::SortByDescription);
        // The handler is called directly after the index is set from code, so the new order is
        // applied whichever signal the window listens to.
        list.ComboBox1Change();
        QCOMPARE(GridCodes(list), QStringList{"CP"}); // "Chest pain"
        // Setting the text from code narrows the list just as typing does. No code begins with
        // "back", so the description decides.
        list.EditSearch->setText(QStringLiteral("back"));
        QCOMPARE(GridCodes(list), QStringList{"BK"});
        list.BitBtnCancelClick();
    }

    // With type 15 the search text is a medication's code and picks its formulations in full. The
    // medication's description goes into the caption, and as there is nothing left to search, the
    // search box and the order box are hidden.
    void formulationsOfOneMedication()
    {
        TLookupList list;
        list.LookupType = QStringLiteral("15");
        list.SearchText = QStringLiteral("AMOX");
        list.show();
        QCOMPARE(list.windowTitle(), u"Formulations - Amoxicillin");
        // Not the formulations of AMOX2, whose code starts with AMOX.
        QCOMPARE(GridCodes(list), (QStringList{"AMOX", "AMOX"}));
        QVERIFY(list.EditSearch->isHidden());
        QVERIFY(list.ComboBox1->isHidden());
        list.BitBtnCancelClick();
    }

    void okNeedsACode()
    {
        TLookupList empty;
        empty.LookupType = QStringLiteral("3");
        empty.show();
        QVERIFY(GridCodes(empty).isEmpty());
        // OK on an empty list closes it with 0, as if cancelled, so the caller never takes a code
        // that is not there.
        empty.BitBtnOKClick();
        QCOMPARE(empty.ResultCode, 0);
        QVERIFY(!empty.isVisible());

        TLookupList list;
        list.LookupType = QStringLiteral("27");
        list.show();
        // This type has its own table, so the list works on that one and not on the shared lookup
        // table.
        QCOMPARE(list.ListTable(), m_form->AdjustmentLookup);
        QCOMPARE(GridCodes(list), QStringList{"CO45"});
        QTest::keyClick(list.DBGrid1, Qt::Key_Return);
        // Return in the grid counts as OK, and 13 reports a choice.
        QCOMPARE(list.ResultCode, 13);
        // The caller reads the chosen code from the table, so closing must leave it on that row.
        QCOMPARE(m_form->AdjustmentLookup->FieldByName(QStringLiteral("CODE")).AsString(), u"CO45");
    }

    void deletingMedications()
    {
        TMessageRecorder recorder;
        TLookupList list;
        list.LookupType = QStringLiteral("14");
        list.SearchText = QStringLiteral("PEN");
        list.show();
        QCOMPARE(CurrentCode(list), u"PEN");
        // The answer is laid in before the click, because the question is asked and answered
        // inside the handler.
        recorder.Answer(mrYes);
        list.BitBtnDeleteClick();
        // The question comes first and the refusal last: use is checked after the user has said
        // yes.
        QCOMPARE(recorder.Last().text,
                 u"Medication code PEN has already been used in the system and cannot be deleted.");
        QCOMPARE(CountRows(Lookup(), "TYPE;CODE", {"14", "PEN"}), 1);

        // The search text is read when the list is shown, so it takes closing and showing again to
        // move to AMOX2.
        list.SearchText = QStringLiteral("AMOX2");
        list.BitBtnCancelClick();
        list.show();
        QCOMPARE(CurrentCode(list), u"AMOX2");
        // Drops the messages about PEN, so the count below covers this deletion alone.
        recorder.Clear();
        recorder.Answer(mrYes);
        list.BitBtnDeleteClick();
        QCOMPARE(recorder.Count(), 1); // the question only
        QCOMPARE(CountRows(Lookup(), "TYPE;CODE", {"14", "AMOX2"}), 0);
        // The formulation goes with its medication, while AMOX keeps both of its own and its
        // entry.
        QCOMPARE(CountRows(Lookup(), "TYPE;CODE", {"15", "AMOX2"}), 0);
        QCOMPARE(CountRows(Lookup(), "TYPE;CODE", {"15", "AMOX"}), 2);
        QCOMPARE(CountRows(Lookup(), "TYPE;CODE", {"14", "AMOX"}), 1);

        // Answering No deletes nothing.
        list.EditSearch->setText(QStringLiteral("AMOX"));
        recorder.Answer(mrNo);
        list.BitBtnDeleteClick();
        QCOMPARE(CountRows(Lookup(), "TYPE;CODE", {"14", "AMOX"}), 1);
        list.BitBtnCancelClick();
    }

    // A row with a PILOT_ID is also held by a handheld, so it stays in the table with PILOT_STAT
    // 2, and the list just stops showing it.
    void aSynchronisedRowIsOnlyMarked()
    {
        TMessageRecorder recorder;
        AddRow(Lookup(), {{"TYPE", "10"}, {"CODE", "GOLF"}, {"DESC1", "Golf"},
                          {"PILOT_ID", 9}});
        TLookupList list;
        list.LookupType = QStringLiteral("10");
        list.show();
        QCOMPARE(GridCodes(list), QStringList{"GOLF"});
        recorder.Answer(mrYes);
        list.BitBtnDeleteClick();
        QVERIFY(GridCodes(list).isEmpty());
        list.BitBtnCancelClick();

        TTable table;
        CloneTableSettings(table, Lookup());
        // The key index runs over type and code, the two values looked up below.
        table.SetIndexName(QStringLiteral("KEY"));
        table.Open();
        QVERIFY(table.FindKey({QStringLiteral("10"), QStringLiteral("GOLF")}));
        QCOMPARE(table.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger(), 2);
    }

    void deletingExamTypes()
    {
        TMessageRecorder recorder;
        TLookupList list;
        list.LookupType = QStringLiteral("9");
        list.SearchText = QStringLiteral("A");
        list.show();
        QCOMPARE(list.ListTable(), m_form->ExamLookup);
        // Exam types can be deleted only where the caller has set AllowExamDelete.
        QVERIFY(!list.BitBtnDelete->isEnabled());
        list.BitBtnCancelClick();

        // Set before the list is shown again, since the button's state is worked out then.
        list.AllowExamDelete = true;
        list.SearchText = QStringLiteral("USED");
        list.show();
        QCOMPARE(CurrentCode(list), u"USED");
        recorder.Answer(mrYes);
        list.BitBtnDeleteClick();
        QCOMPARE(recorder.Messages().first().text, u"Delete exam type?");
        QCOMPARE(recorder.Last().text,
                 u"Exam code USED has already been used in the system and cannot be deleted.");
        QCOMPARE(CountRows(*m_form->ExamLookup, "CODE", {"USED"}), 1);

        list.EditSearch->setText(QStringLiteral("A"));
        // The text fits both A and AB; ordering by code puts A first and so makes it the current
        // row.
        list.ComboBox1->setCurrentIndex(TLookupList::SortByCode);
        list.ComboBox1Change();
        QCOMPARE(CurrentCode(list), u"A");
        recorder.Answer(mrYes);
        list.BitBtnDeleteClick();
        list.BitBtnCancelClick();
        // The exam type goes together with its lookup entries and its visit 0 rows. AB must lose
        // nothing, which shows that the code is compared in full.
        QCOMPARE(CountRows(*m_form->ExamLookup, "CODE", {"A"}), 0);
        QCOMPARE(CountRows(*m_form->SystemLookup, "EXAM", {"A"}), 0);
        QCOMPARE(CountRows(*m_form->System, "EXAM_TYPE", {"A"}), 0);
        QCOMPARE(CountRows(*m_form->ExamLookup, "CODE", {"AB"}), 1);
        QCOMPARE(CountRows(*m_form->SystemLookup, "EXAM", {"AB"}), 1);
        QCOMPARE(CountRows(*m_form->System, "EXAM_TYPE", {"AB"}), 1);
    }

    void newAndEditWriteTheEntry()
    {
        TMessageRecorder recorder;
        TLookupList list;
        list.LookupType = QStringLiteral("8");
        // This works because cleanup() leaves no editor set after each test.
        list.show();
        // Without an entry window nothing is written and nothing is said.
        list.BitBtnNewClick();
        QCOMPARE(recorder.Count(), 0);

        QList<bool> asked;
        // Stands in for the entry window: it fills the entry and returns 13 for accepted. The type
        // is handed back as the second description, so the stored row shows which type the editor
        // was given.
        SetLookupEditor([&](QWidget *, const QString &type, bool isNew, TTable &table,
                            TLookupEntry &entry) {
            asked << isNew;
            // The blanks around the new code must be trimmed before it is stored.
            entry.Code = isNew ? QStringLiteral(" DUST ") : table.FieldByName("CODE").AsString();
            entry.Desc1 = isNew ? QStringLiteral("Dust") : QStringLiteral("House dust");
            entry.Desc2 = type;
            entry.ShowNotRecorded = true;
            return 13;
        });
        list.BitBtnNewClick();
        // The list stands on the new row, so the edit below meets DUST without a search.
        QCOMPARE(CurrentCode(list), u"DUST");
        QCOMPARE(GridCodes(list), (QStringList{"DUST", "HAY"}));
        TTable &lookup = Lookup();
        QCOMPARE(lookup.FieldByName(QStringLiteral("TYPE")).AsString(), u"8");
        QCOMPARE(lookup.FieldByName(QStringLiteral("DESC2")).AsString(), u"8");
        // A new row is marked 1, in the same field where 2 marks a deleted one.
        QCOMPARE(lookup.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger(), 1);
        QVERIFY(lookup.FieldByName(QStringLiteral("SHOWNR")).AsBoolean());
        list.BitBtnEditClick();
        // New first, then edit; an extra or missing call would change the list.
        QCOMPARE(asked, (QList<bool>{true, false}));
        QCOMPARE(lookup.FieldByName(QStringLiteral("DESC1")).AsString(), u"House dust");
        // The edit changed the row in place and added none.
        QCOMPARE(GridCodes(list).size(), 2);
        list.BitBtnCancelClick();

        // An adjustment reason keeps what its table holds.
        TLookupList reasons;
        reasons.LookupType = QStringLiteral("27");
        reasons.show();
        reasons.BitBtnNewClick();
        // The editor is still set, so the same entry is now written to the adjustment reasons.
        QCOMPARE(GridCodes(reasons), (QStringList{"CO45", "DUST"}));
        QCOMPARE(m_form->AdjustmentLookup->FieldByName(QStringLiteral("DESC1")).AsString(), u"Dust");
        reasons.BitBtnCancelClick();
    }

    void medicationsNeedTheirRight()
    {
        TMessageRecorder recorder;
        // Rights are checked only with the security switch on.
        SetSecurity(true);
        // An employee whose rights are empty, made the current one below.
        AddRow(*m_form->Employee, {{"EMPLOYEE", "CLERK"}, {"LASTNAME", "Clerk"},
                                   {"ADMIN", PaddedAdmin(QString())}});
        CurrentEmployee = QStringLiteral("CLERK");
        int edits = 0;
        SetLookupEditor([&](QWidget *, const QString &, bool, TTable &, TLookupEntry &) {
            ++edits;
            // Zero means cancelled, so the calls are counted and no row is written.
            return 0;
        });
        TLookupList list;
        list.LookupType = QStringLiteral("14");
        list.show();
        list.BitBtnNewClick();
        list.BitBtnEditClick();
        // Both buttons are refused before the editor opens, each with its own message.
        QCOMPARE(edits, 0);
        QCOMPARE(recorder.Count(), 2);
        QCOMPARE(recorder.Last().text, ClearanceRefusal);
        QCOMPARE(recorder.Last().type, mtError);

        // Other types are open to everyone.
        list.BitBtnCancelClick();
        // The type is changed while the list is closed and takes effect when it is shown again.
        list.LookupType = QStringLiteral("7");
        list.show();
        list.BitBtnNewClick();
        QCOMPARE(edits, 1);
        list.BitBtnCancelClick();
        // The practice outlives this test, so the switch and the employee are put back.
        SetSecurity(false);
        CurrentEmployee.clear();
    }
};

QTEST_MAIN(TstLookupList)
#include "tst_lookuplist.moc"
