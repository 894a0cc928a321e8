/*
 * Drives one code list window over a practice with fixed rows and a fixed date, checking which
 * codes it offers and what it leaves behind for its caller. The set-up opens the practice, adds
 * the sample codes and creates the window; a test then sets the window's public fields, opens it
 * and presses buttons by calling their handlers. Results are read from the grid, from the list's
 * own cursor and from the shared code table, because a pick is answered by the row that table ends
 * on. One window serves the whole run, so cleanup puts search and filter fields back after each
 * test.
 */
#include "../data/practicefixture.h"

#include "data/engine/decimal.h"
#include "data/tableservices.h"
#include "framework/callback.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QtTest>

namespace {

// Expiry dates in the sample rows are counted from this day, so the results do not depend on the
// day the tests run.
const QDate FixedToday(2024, 5, 15);

} // namespace

class TstCodeList : public QObject
{
    Q_OBJECT

private:
    // Released by hand in cleanupTestCase, the form before the fixture that started it.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    // A copy of the global CodeList, which cleanupTestCase deletes; nothing is freed through this
    // pointer.
    TCodeList *m_list = nullptr;

    TTable &Code() { return *m_form->Code; }

    // Writes a charge unless the extra values say otherwise. They are laid over the defaults, and
    // inserting an existing key replaces its value, so passing CODE_TYPE as PP turns the CH row
    // into a PP row.
    void AddCode(const QString &code, const QString &desc, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"DESC", desc}, {"CODE_TYPE", "CH"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            values.insert(it.key(), it.value());
        AddRow(Code(), values);
    }

    // The codes the grid shows, in its order.
    QStringList GridCodes()
    {
        QStringList codes;
        QAbstractItemModel *model = m_list->DBGrid1->model();
        for (int row = 0; row < model->rowCount(); ++row)
            codes << model->index(row, 0).data().toString();
        return codes;
    }

    // The codes the list's cursor visits from its first row.
    QStringList CursorCodes()
    {
        QStringList codes;
        // The walk moves the list's real cursor and leaves it at the end, so a test that needs the
        // current row has to read it first or search again afterwards.
        TTable &table = *m_list->Table1;
        for (table.First(); !table.Eof(); table.Next())
            codes << table.FieldByName(QStringLiteral("CODE")).AsString();
        return codes;
    }

    void Open() { m_list->show(); }
    void Close()
    {
        // A test that picked or cancelled has already closed the list, and then there is nothing
        // left to cancel.
        if (m_list->isVisible())
            m_list->BitBtnCancelClick();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // Set before the list exists, so that its expiry filter works from 2024-05-15 whatever the
        // real date is.
        SetDateClock([] { return FixedToday; });
        if (!Code().Active())
            Code().Open();

        // This is the plain charge. The rows after it add the fields that a filter or search looks
        // at, so that a test can name one code that must show and another that must not.
        AddCode("99213", "Office visit established");
        AddCode("99214", "Office visit extended", {{"SHORT_LIST", "Y"}});
        AddCode("81000", "Urinalysis routine", {{"SHORT_LIST", "Y"}});
        // These two sit on either side of the expiry limit: in a pick, stock that expires on the
        // fixed day itself counts as expired, and stock that expires one day later does not.
        AddCode("EXPTODAY", "Flu vaccine lot A", {{"INV_EXP", FixedToday}});
        AddCode("EXPLATER", "Flu vaccine lot B", {{"INV_EXP", FixedToday.addDays(1)}});
        AddCode("OLD", "Retired code", {{"INACTIVE", true}});
        AddCode("GONE", "Deleted on handheld", {{"PILOT_STAT", 2}});
        AddCode("PP", "Patient payment", {{"CODE_TYPE", "PP"}, {"PMT_TYPE", "Y"}});
        AddCode("IP", "Insurance payment", {{"CODE_TYPE", "IP"}, {"PMT_TYPE", "Y"}});
        // MEDA carries exactly the medication code the stock test searches for but has none on
        // hand; MEDB's code only begins with it, and five are left.
        AddCode("MEDA", "Amoxicillin", {{"MED_CODE", "AMOX"}, {"INVENTORY", true}, {"ON_HAND", 0}});
        AddCode("MEDB", "Amoxicillin syrup", {{"MED_CODE", "AMOX2"}, {"INVENTORY", true},
                                              {"ON_HAND", 5}});
        // Both carry TD, so only the stock count tells them apart.
        AddCode("IMM1", "Tetanus", {{"IMM_CODE", "TD"}, {"INVENTORY", true}, {"ON_HAND", 3}});
        AddCode("IMM0", "Tetanus, none left", {{"IMM_CODE", "TD"}, {"INVENTORY", true},
                                               {"ON_HAND", 0}});

        // The registry is emptied first so that form 14 comes from what RegisterCodeList adds.
        // CodeList is read only after the form has been requested.
        ResetFormRegistry();
        RegisterCodeList();
        EnsureRegisteredForm(14);
        m_list = CodeList;
        QVERIFY(m_list);
    }

    // Runs after each test function and each data row. EditOnOK and PatientPaymentsOnly are not
    // reset here: the filter test sets both for every row, and its last row leaves them false.
    void cleanup()
    {
        if (m_list) {
            Close();
            m_list->ImmunizationOnly = false;
            m_list->ShowPayments = false;
            m_list->SearchCode.clear();
            m_list->MedicationCode.clear();
            m_list->ImmunizationCode.clear();
            m_list->CheckBoxShortList->setChecked(false);
            m_list->CheckBoxWordSearch->setChecked(false);
        }
    }

    void cleanupTestCase()
    {
        // The window goes before the form whose code table it positions. The empty function then
        // takes the fixed clock away.
        delete CodeList;
        ResetFormRegistry();
        SetDateClock({});
        m_form.reset();
        m_fixture.reset();
    }

    void filterHidesWhatThePickMustNotOffer_data()
    {
        QTest::addColumn<bool>("editOnOK");
        QTest::addColumn<bool>("payments");
        QTest::addColumn<bool>("patientOnly");
        QTest::addColumn<bool>("immunizationOnly");
        // Both columns hold samples, not full lists: a code in neither, such as IMM0 in the last
        // row, is not checked.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");

        QTest::newRow("picking hides expired, inactive and handheld-deleted codes")
            << false << false << false << false << QStringList{"99213", "EXPLATER", "PP"}
            << QStringList{"EXPTODAY", "OLD", "GONE"};
        // Editing lifts only the expiry rule; inactive and handheld-deleted codes stay hidden.
        QTest::newRow("editing shows expired stock")
            << true << false << false << false << QStringList{"EXPTODAY", "EXPLATER"}
            << QStringList{"OLD", "GONE"};
        // IP still counts as a payment here and drops out only when the next row adds the
        // patient-only flag.
        QTest::newRow("payments hide charges") << false << true << false << false
                                               << QStringList{"PP", "IP"}
                                               << QStringList{"99213", "MEDA"};
        QTest::newRow("patient payments hide insurance payments")
            << false << true << true << false << QStringList{"PP"}
            << QStringList{"IP", "99213"};
        QTest::newRow("immunizations only") << false << false << false << true
                                            << QStringList{"IMM1"}
                                            << QStringList{"99213", "MEDB"};
    }

    void filterHidesWhatThePickMustNotOffer()
    {
        QFETCH(bool, editOnOK);
        QFETCH(bool, payments);
        QFETCH(bool, patientOnly);
        QFETCH(bool, immunizationOnly);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);

        m_list->EditOnOK = editOnOK;
        m_list->ShowPayments = payments;
        m_list->PatientPaymentsOnly = patientOnly;
        m_list->ImmunizationOnly = immunizationOnly;
        Open();
        // Grid and cursor are checked separately, because a code missing from the grid must also
        // be out of reach of the list's table cursor. The grid is read first, before the walk
        // moves that cursor.
        const QStringList grid = GridCodes();
        const QStringList cursor = CursorCodes();
        for (const QString &code : shown) {
            QVERIFY2(grid.contains(code), qPrintable(code));
            QVERIFY2(cursor.contains(code), qPrintable(code));
        }
        for (const QString &code : hidden) {
            QVERIFY2(!grid.contains(code), qPrintable(code));
            QVERIFY2(!cursor.contains(code), qPrintable(code));
        }
    }

    void pickPositionsTheSharedTable()
    {
        // Parks the shared table on record 1, so that finding it on 99214 afterwards shows the
        // pick moved it.
        GotoRecord(Code(), 1);
        // PickCode does not return until the list is closed, so the step that presses OK has to be
        // queued beforehand; it runs once the pick is processing events.
        QTimer::singleShot(0, m_list, [this] {
            QCOMPARE(m_list->Table1->FieldByName("CODE").AsString(), QStringLiteral("99214"));
            m_list->BitBtnOKClick();
        });
        QCOMPARE(m_list->PickCode(QStringLiteral("99214"), 0), PickAccepted);
        QCOMPARE(Code().FieldByName("CODE").AsString(), QStringLiteral("99214"));
        QCOMPARE(Code().IndexName(), QStringLiteral("CODE"));
    }

    void searchCodeFallsBackToDescription()
    {
        QTimer::singleShot(0, m_list, [this] {
            // No code begins with "urin", but the description "Urinalysis routine" does when case
            // is ignored, so the list opens sorted by description and stands on 81000.
            QCOMPARE(m_list->ComboBoxSort->currentIndex(), int(TCodeList::SortDescription));
            QCOMPARE(m_list->Table1->FieldByName("CODE").AsString(), QStringLiteral("81000"));
            m_list->BitBtnOKClick();
        });
        QCOMPARE(m_list->PickCode(QStringLiteral("urin"), 0), PickAccepted);
        QCOMPARE(Code().FieldByName("CODE").AsString(), QStringLiteral("81000"));
    }

    void okOnAnEmptyListPicksNothing()
    {
        // Any known record will do: the test ends by checking that the shared table has not left
        // it.
        GotoRecord(Code(), 2);
        m_list->ImmunizationOnly = true;
        m_list->ShowPayments = true; // no immunization is a payment: nothing passes
        Open();
        QVERIFY(GridCodes().isEmpty());
        // With no row to pick, OK neither closes the list nor reports a pick; cleanup closes it.
        m_list->BitBtnOKClick();
        QVERIFY(m_list->isVisible());
        QCOMPARE(m_list->ResultCode, PickCancelled);
        QCOMPARE(Code().RecNo(), 2);
    }

    void wordSearchFindsAWordInsideDescriptions()
    {
        Open();
        m_list->CheckBoxWordSearch->setChecked(true);
        // setChecked does not emit clicked, so the handler has to be called by hand after each
        // change of the box.
        m_list->CheckBoxWordSearchClick();
        m_list->EditSearch->setText(QStringLiteral("visit"));
        QCOMPARE(GridCodes(), (QStringList{"99213", "99214"}));
        QCOMPARE(CursorCodes(), (QStringList{"99213", "99214"}));

        // Cleared, the same text searches from the start of descriptions.
        m_list->ComboBoxSort->setCurrentIndex(TCodeList::SortDescription);
        m_list->ComboBoxSortChange();
        m_list->CheckBoxWordSearch->setChecked(false);
        m_list->CheckBoxWordSearchClick();
        m_list->EditSearch->setText(QStringLiteral("office"));
        // Without word search the text only positions the cursor and the other rows stay listed,
        // hence more than two rows with the current one starting with "Office".
        QVERIFY(GridCodes().size() > 2);
        QVERIFY(m_list->Table1->FieldByName("DESC").AsString().startsWith(u"Office"));

        // Typed quotes reach the engine only as a value.
        m_list->CheckBoxWordSearch->setChecked(true);
        m_list->CheckBoxWordSearchClick();
        // Taken as plain text, this occurs in no description, so grid and cursor must both come up
        // empty.
        m_list->EditSearch->setText(QStringLiteral("' OR CODE <> '"));
        QVERIFY(GridCodes().isEmpty());
        QVERIFY(CursorCodes().isEmpty());
    }

    void shortListSearchesOnlyShortListCodes()
    {
        Open();
        m_list->ComboBoxSort->setCurrentIndex(TCodeList::SortBillingCode);
        m_list->ComboBoxSortChange();
        m_list->CheckBoxShortList->setChecked(true);
        m_list->CheckBoxShortListClick();
        // The two short-list rows were added as 99214, then 81000; the walk returns them the other
        // way round because this index orders them by code.
        QCOMPARE(m_list->Table1->IndexName(), QStringLiteral("SHORT_CODE"));
        QCOMPARE(CursorCodes(), (QStringList{"81000", "99214"}));
        // 99213 also begins with 99 but is not on the short list, so only 99214 may remain.
        m_list->EditSearch->setText(QStringLiteral("99"));
        QCOMPARE(GridCodes(), QStringList{"99214"});
    }

    void stockSearchHidesWhatIsNotOnHand()
    {
        m_list->MedicationCode = QStringLiteral("AMOX");
        Open();
        // A medication code set before opening selects the matching sort by itself.
        QCOMPARE(m_list->ComboBoxSort->currentIndex(), int(TCodeList::SortMedication));
        QCOMPARE(GridCodes(), QStringList{"MEDB"});
    }

    void immunizationPickOffersWhatIsOnHand()
    {
        QTimer::singleShot(0, m_list, [this] {
            QCOMPARE(m_list->ComboBoxSort->currentIndex(), int(TCodeList::SortImmunization));
            // The vaccine box takes the place of the search field. isHidden is asked because it
            // reports the widget's own state.
            QVERIFY(!m_list->ComboBoxImm->isHidden());
            QVERIFY(m_list->EditSearch->isHidden());
            QCOMPARE(GridCodes(), QStringList{"IMM1"});
            m_list->BitBtnOKClick();
        });
        QCOMPARE(m_list->PickFromList({"TD", "MMR"}, QStringLiteral("TD")), PickAccepted);
        QCOMPARE(Code().FieldByName("CODE").AsString(), QStringLiteral("IMM1"));
        // The window is reused and cleanup does not touch this box, so its entries are removed
        // here.
        m_list->ComboBoxImm->clear();
    }

    void closeForNewEditAnswersTheCaller_data()
    {
        QTest::addColumn<bool>("newPressed");
        QTest::addColumn<int>("result");
        QTest::newRow("new") << true << PickNewRecord;
        QTest::newRow("edit") << false << PickEditRecord;
    }

    void closeForNewEditAnswersTheCaller()
    {
        QFETCH(bool, newPressed);
        QFETCH(int, result);
        // Makes New and Edit close the list and hand the work to the caller. It holds for one
        // opening only: the last check expects it to be false again.
        m_list->CloseForNewEdit = true;
        m_list->SearchCode = QStringLiteral("81000");
        Open();
        newPressed ? m_list->BitBtnNewClick() : m_list->BitBtnEditClick();
        QVERIFY(!m_list->isVisible());
        QCOMPARE(m_list->ResultCode, result);
        QCOMPARE(Code().FieldByName("CODE").AsString(), QStringLiteral("81000"));
        QVERIFY(!m_list->CloseForNewEdit);
    }

    void multiSelectionAppendsEverySelectedCode()
    {
        // The entry already present shows that PickCodes appends to the caller's list instead of
        // replacing it.
        QStringList codes{"FIRST"};
        QTimer::singleShot(0, m_list, [this] {
            QAbstractItemModel *model = m_list->DBGrid1->model();
            const QStringList grid = GridCodes();
            // Any row selected on opening is cleared first, otherwise it would be returned along
            // with the two chosen here.
            auto *selection = m_list->DBGrid1->selectionModel();
            selection->clearSelection();
            for (const char *code : {"99214", "81000"})
                selection->select(model->index(int(grid.indexOf(code)), 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
            m_list->BitBtnOKClick();
        });
        QCOMPARE(m_list->PickCodes(codes, 0), PickAccepted);
        QCOMPARE(codes, (QStringList{"FIRST", "99214", "81000"}));
    }

    void deleteNeverRemovesACodeUnchecked()
    {
        TMessageRecorder recorder;
        Open();
        const int before = Code().RecordCount();
        // Without billing's rules nothing is asked and nothing goes.
        m_list->BitBtnDeleteClick();
        QCOMPARE(recorder.Count(), 0);
        QCOMPARE(Code().RecordCount(), before);

        // With them the question comes first and the rules decide.
        int checked = 0;
        // Stands in for billing's rules: it counts the call, adds one notice and returns false,
        // which refuses the deletion.
        DeleteBillingCodeHook = [&checked](TTable &, TRunNotices &refusals) {
            ++checked;
            refusals << TRunNotice{QStringLiteral("In use.")};
            return false;
        };
        recorder.Answer(mrYes);
        m_list->BitBtnDeleteClick();
        // Cleared before the checks, because a failing QCOMPARE leaves the function at once and
        // the hook refers to a local counter.
        DeleteBillingCodeHook = nullptr;
        QCOMPARE(recorder.Messages().value(0).text, QStringLiteral("Delete record?"));
        // The list shows what the rules refused with.
        QCOMPARE(recorder.Messages().value(1).text, QStringLiteral("In use."));
        QCOMPARE(checked, 1);
        QCOMPARE(Code().RecordCount(), before);
    }
};

// The test class is declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TstCodeList)
#include "tst_codelist.moc"
