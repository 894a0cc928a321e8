/*
 * Runs QtTest cases against the authorization and UB92 windows: a case seeds rows, opens a window,
 * sends it keys and clicks, then compares what it shows and what the tables hold. One fixture and
 * one started form serve the whole run, while both tables are emptied before each case and each
 * data row. Stored rows are read through separate cursors cloned from the form's shared tables, so
 * the checks do not depend on where a window's own cursor stands. The date clock is fixed for the
 * run, which makes results that mean "today" comparable.
 */
#include "../data/practicefixture.h"

#include "claims/authorizationform.h"
#include "claims/claimsforms.h"
#include "claims/ub92form.h"
#include "data/tableservices.h"
#include "framework/contactlist.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "patients/patientinsurancepage.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// The clock returns this date from initTestCase on, so a key that fills in today must give 5 March
// 2024 whatever day the tests run.
const QDate FixedToday(2024, 3, 5);

} // namespace

// The prior authorizations of a patient and the UB92 data of a bill, driven with keys and
// clicks into the real windows, with the stored rows checked.
class TstClaimData : public QObject
{
    Q_OBJECT

private:
    // The form is started from the fixture and the host, so it is declared last and goes first
    // when members are destroyed.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    static void Empty(TTable &shared)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        cursor.First();
        // There is no Next in the loop: it counts on Delete leaving the cursor on the following
        // row, and ends when no record is left.
        while (cursor.HasRecord() && !cursor.Eof())
            cursor.Delete();
    }

    void AddAuthorization(const QString &number, bool active, bool isDefault,
                          const QVariantMap &more = {})
    {
        QVariantMap values{{"PATIENT", "P1"}, {"NUMBER", number}, {"ACTIVE", active},
                           {"DEFAULT", isDefault}};
        // Inserting the map replaces values under the same key, so an entry in more wins over the
        // four defaults above.
        values.insert(more);
        AddThroughOwnCursor(*m_form->Authorization, values);
    }

    // The stored authorizations of P1 by number: ACTIVE and DEFAULT as "Y" or "N".
    QMap<QString, QString> StoredAuthorizations()
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_form->Authorization);
        cursor.Open();
        QMap<QString, QString> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            // The code is compared trimmed, so padding in the stored field does not make a row of
            // P1 drop out.
            if (cursor.FieldByName("PATIENT").AsString().trimmed() != u"P1")
                continue;
            // ACTIVE comes first: "YN" is an active row that is not the default. Two rows with the
            // same number would leave a single entry, the later one.
            rows.insert(cursor.FieldByName("NUMBER").AsString(),
                        QString(cursor.FieldByName("ACTIVE").AsBoolean() ? u'Y' : u'N')
                            + (cursor.FieldByName("DEFAULT").AsBoolean() ? u'Y' : u'N'));
        }
        return rows;
    }

    // Returns an open cursor resting on the first row with exactly this number, whoever the
    // patient is, so the caller can read any field from it. The result is null when no row
    // matches.
    std::unique_ptr<TTable> StoredAuthorization(const QString &number)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Authorization);
        cursor->Open();
        for (cursor->First(); !cursor->Eof(); cursor->Next())
            if (cursor->FieldByName("NUMBER").AsString() == number)
                return cursor;
        return nullptr;
    }

    // Counts the rows of all invoices, so a test that seeds a row for another bill has to include
    // it in the expected number.
    int UB92Rows()
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_form->UB92);
        cursor.Open();
        int count = 0;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            ++count;
        return count;
    }

    // An open cell editor is a child of the grid and holds the focus, so keys must go to it; with
    // no focus inside the grid they go to the grid itself.
    static QWidget *Target(QWidget *grid)
    {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == grid || grid->isAncestorOf(focus)) ? focus : grid;
    }
    static void Key(QWidget *grid, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Target(grid), key, modifiers);
    }
    static void Type(QWidget *grid, const QString &text)
    {
        // The target is looked up again for each character, because the first one may open an
        // editor that has to receive the rest. Text must be Latin-1.
        for (const QChar c : text)
            QTest::keyClick(Target(grid), c.toLatin1());
    }
    static void Click(TAuthorizationForm &window, int row, int column)
    {
        // visualRect gives viewport coordinates, which is why the click below is sent to the
        // viewport and not to the grid.
        const QRect cell =
            window.DBGrid1->visualRect(window.DSAuthorization->index(row, column));
        QTest::mouseClick(window.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    }
    static QString Shown(TAuthorizationForm &window, int row, int column)
    {
        return window.DSAuthorization->index(row, column).data().toString();
    }

    // Shows the window without exec, so control comes back to the test. Waiting for activation
    // matters because focusWidget, used by Target, is null while no window of the application is
    // active.
    static void Open(QDialog &window)
    {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    void OpenAuthorizations(TAuthorizationForm &window)
    {
        // The patient is set before the window is shown; the UB92 tests set Invoice before Open in
        // the same way.
        window.Patient = QStringLiteral("P1");
        Open(window);
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        SetDateClock([] { return FixedToday; });
        // init leaves the patient table alone, so this one patient serves all the tests, and its
        // name is what the window's label is checked against.
        AddThroughOwnCursor(*m_form->Patient,
                            {{"CODE", "P1"}, {"FIRSTNAME", "Ann"}, {"LASTNAME", "Baker"}});
    }

    void init()
    {
        for (TTable *table : {m_form->Authorization, m_form->UB92})
            Empty(*table);
    }

    void cleanupTestCase()
    {
        // The clock is replaced first, then the form goes before the fixture it was started from.
        SetDateClock({});
        m_form.reset();
        m_fixture.reset();
    }

    // Run with A1 active and inactive, since losing the default mark must not alter its ACTIVE
    // value, and an inactive row is not listed while the check box is off.
    void savedDefaultTakesTheMarkFromTheOthers_data()
    {
        QTest::addColumn<bool>("firstActive");
        QTest::newRow("first active") << true;
        QTest::newRow("first inactive") << false;
    }

    void savedDefaultTakesTheMarkFromTheOthers()
    {
        QFETCH(bool, firstActive);
        AddAuthorization("A1", firstActive, true);
        TAuthorizationForm window;
        OpenAuthorizations(window);
        QCOMPARE(window.LabelPatient->text(), u"P1: Ann Baker");

        QTest::mouseClick(window.BitBtnNew, Qt::LeftButton);
        // The row is asked for instead of assumed, as the place of a new row among the existing
        // ones is not part of this test.
        const int row = window.DSAuthorization->CurrentRow();
        QCOMPARE(Shown(window, row, TAuthorizationForm::ColActive), u"Yes");
        QCOMPARE(Shown(window, row, TAuthorizationForm::ColDefault), u"Yes");
        Click(window, row, TAuthorizationForm::ColNumber);
        // The blanks and small letters are deliberate: " ab12 " must come back as "AB12", both as
        // the chosen number and in the table.
        Type(window.DBGrid1, QStringLiteral(" ab12 "));
        Key(window.DBGrid1, Qt::Key_Return);
        QTest::mouseClick(window.BitBtnSelect, Qt::LeftButton);

        QCOMPARE(window.ResultCode, 13);
        QCOMPARE(window.ChosenNumber, u"AB12");
        // Only the second letter of A1 changes: "YY" becomes "YN", or "NY" becomes "NN".
        const QMap<QString, QString> expected{{"A1", firstActive ? "YN" : "NN"}, {"AB12", "YY"}};
        QCOMPARE(StoredAuthorizations(), expected);
    }

    void inactiveRowsHideUntilAsked()
    {
        AddAuthorization("A1", true, false);
        TAuthorizationForm window;
        OpenAuthorizations(window);
        QCOMPARE(window.DSAuthorization->rowCount(), 1);
        Click(window, 0, TAuthorizationForm::ColActive);
        Type(window.DBGrid1, QStringLiteral("n"));
        Key(window.DBGrid1, Qt::Key_Return);
        // Return ends the cell edit; posting the row is what lets the separate cursor below see
        // "NN".
        QVERIFY(window.DBGrid1->PostRow());
        QCOMPARE(StoredAuthorizations().value("A1"), u"NN");

        QTest::mouseClick(window.CheckBoxInactive, Qt::LeftButton);
        QVERIFY(window.CheckBoxInactive->isChecked());
        // The same row is listed as "No" with the box checked and gone once it is cleared, which
        // shows that the filter hides it and nothing deletes it.
        QCOMPARE(window.DSAuthorization->rowCount(), 1);
        QCOMPARE(Shown(window, 0, TAuthorizationForm::ColActive), u"No");
        QTest::mouseClick(window.CheckBoxInactive, Qt::LeftButton);
        QCOMPARE(window.DSAuthorization->rowCount(), 0);
        QTest::mouseClick(window.BitBtnCancel, Qt::LeftButton);
        QCOMPARE(window.ResultCode, 0);
    }

    void dateKeysInTheGrid_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QDate>("expected");

        // The last day of a month makes one step forward cross into 1 February, while one step
        // back stays in January. On an empty date, plus and minus both give today, not the day
        // after or before.
        const QDate january31(2024, 1, 31);
        QTest::newRow("plus on an empty date is today")
            << QVariant() << int(Qt::Key_Plus) << int(Qt::NoModifier) << FixedToday;
        QTest::newRow("minus on an empty date is today")
            << QVariant() << int(Qt::Key_Minus) << int(Qt::NoModifier) << FixedToday;
        QTest::newRow("plus steps over the month end")
            << QVariant(january31) << int(Qt::Key_Plus) << int(Qt::NoModifier)
            << QDate(2024, 2, 1);
        QTest::newRow("shift up steps forward")
            << QVariant(january31) << int(Qt::Key_Up) << int(Qt::ShiftModifier)
            << QDate(2024, 2, 1);
        QTest::newRow("shift down steps back")
            << QVariant(january31) << int(Qt::Key_Down) << int(Qt::ShiftModifier)
            << QDate(2024, 1, 30);
    }

    void dateKeysInTheGrid()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QDate, expected);
        // An invalid QVariant from the data rows stands for an empty END_DATE.
        AddAuthorization("A1", true, true, {{"END_DATE", stored}});
        TAuthorizationForm window;
        OpenAuthorizations(window);
        Click(window, 0, TAuthorizationForm::ColEndDate);
        Key(window.DBGrid1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The grid must show the new date before anything is saved; the stored date is compared
        // only after Select.
        QCOMPARE(Shown(window, 0, TAuthorizationForm::ColEndDate), DateToShortText(expected));
        QTest::mouseClick(window.BitBtnSelect, Qt::LeftButton);
        QCOMPARE(StoredAuthorization("A1")->FieldByName("END_DATE").AsDate(), expected);
    }

    void plusOnAnEmptyGridStartsARow()
    {
        TAuthorizationForm window;
        OpenAuthorizations(window);
        QCOMPARE(window.DSAuthorization->rowCount(), 0);
        window.DBGrid1->setCurrentIndex(window.DSAuthorization->index(0, 0));
        // With no rows there is no cell to send a key to, so the step is called directly. It must
        // start an insert and put today, not tomorrow, in the date.
        window.StepDate(TAuthorizationForm::ColStartDate, 1);
        QCOMPARE(window.TableAuthorization->State(), TDataSetState::Insert);
        QCOMPARE(window.TableAuthorization->FieldByName("START_DATE").AsDate(), FixedToday);
    }

    void newThenCancelLeavesNoRow()
    {
        TAuthorizationForm window;
        OpenAuthorizations(window);
        QTest::mouseClick(window.BitBtnNew, Qt::LeftButton);
        QCOMPARE(window.TableAuthorization->State(), TDataSetState::Insert);
        // The insert is still pending here, so Cancel has to discard it and the table stays empty.
        QTest::mouseClick(window.BitBtnCancel, Qt::LeftButton);
        QVERIFY(StoredAuthorizations().isEmpty());
    }

    // The default mark is on A2 while A1 is clicked, so the result shows that Select follows the
    // current row and not the default.
    void selectReturnsTheCurrentNumber()
    {
        AddAuthorization("A1", true, false);
        AddAuthorization("A2", true, true);
        TAuthorizationForm window;
        OpenAuthorizations(window);
        QCOMPARE(window.DSAuthorization->rowCount(), 2);
        // The order of the two rows is not assumed: A1 is in row 0 if its number shows there,
        // otherwise in row 1.
        const int row = window.DSAuthorization->index(0, TAuthorizationForm::ColNumber)
                                    .data()
                                    .toString()
                                    .trimmed()
                                == u"A1"
                            ? 0
                            : 1;
        Click(window, row, TAuthorizationForm::ColDesc);
        QTest::mouseClick(window.BitBtnSelect, Qt::LeftButton);
        QCOMPARE(window.ResultCode, 13);
        QCOMPARE(window.ChosenNumber, u"A1");
    }

    void columnWidths()
    {
        // 909 less a scroll bar of 9 leaves 900: a unit of 100.
        QCOMPARE(AuthorizationColumnWidths(909, 9),
                 (QList<int>{60, 60, 150, 909 - 60 - 60 - 150 - 200 - 300 - 9 - 9, 100, 100, 75,
                             75, 75, 75}));
    }

    void patientFileKeepsTheList()
    {
        // The registry, the command actions and the Open hooks are global, so they are reset
        // before the registration and cleared again at the end to keep this test from affecting
        // others.
        ResetFormRegistry();
        ResetCommandActions();
        RegisterClaimForms();
        QVERIFY(OpenPatientAuthorization);
        QString selectCaption;
        TDialogRecorder dialogs;
        // The caption is copied while the recorder is answering, because the dialog need not exist
        // once OpenPatientAuthorization returns.
        dialogs.Answer([&selectCaption](QDialog &dialog) {
            selectCaption = dialog.findChild<QPushButton *>("BitBtnSelect")->text();
            return int(QDialog::Accepted);
        });
        OpenPatientAuthorization(nullptr, QStringLiteral("P1"));
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().title, u"Prior Authorization Numbers");
        QCOMPARE(selectCaption, u"&OK");
        OpenPatientAuthorization = nullptr;
        OpenInsuranceCompanyForm = nullptr;
        ResetFormRegistry();
        ResetCommandActions();
    }

    void ub92OkWithoutTypingLeavesNoRow()
    {
        TUB92Form window;
        window.Invoice = 1234;
        window.CaptionText = QStringLiteral("Bill 1234");
        Open(window);
        QCOMPARE(window.windowTitle(), u"Billing Options - Bill 1234");
        QCOMPARE(window.PageControl1->currentIndex(), 0);
        QCOMPARE(window.PageControl1->tabText(2), u"Occ&urance");
        QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
        // Opening the window for a bill without a row and pressing OK must not store an empty one.
        QCOMPARE(UB92Rows(), 0);
    }

    void ub92FirstEntryCreatesTheRow()
    {
        // A row of another bill is present, so the empty TYPE below proves that 1234 does not show
        // the "111" of 999.
        AddThroughOwnCursor(*m_form->UB92, {{"INVOICE", 999}, {"TYPE", "111"}});
        TUB92Form window;
        window.Invoice = 1234;
        Open(window);
        QLineEdit *type = window.FieldEdit(QStringLiteral("TYPE"));
        QVERIFY(type->text().isEmpty());
        type->setFocus();
        QTest::keyClicks(type, QStringLiteral("131"));
        // A hidden widget does not get the focus, so the page holding the field is made current
        // before setFocus.
        window.PageControl1->setCurrentIndex(2);
        QLineEdit *occurrence = window.FieldEdit(QStringLiteral("OCCURDATE1"));
        occurrence->setFocus();
        QTest::keyClick(occurrence, Qt::Key_Plus);
        QCOMPARE(occurrence->text(), DateToShortText(FixedToday));
        QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);

        // The seeded row of 999 and the new one of 1234.
        QCOMPARE(UB92Rows(), 2);
        TTable row;
        CloneTableSettings(row, *m_form->UB92);
        // FindKey searches by the active index, so INVOICE is chosen before the lookup of 1234.
        row.SetIndexName("INVOICE");
        row.Open();
        QVERIFY(row.FindKey({1234}));
        QCOMPARE(row.FieldByName("TYPE").AsString(), u"131");
        QCOMPARE(row.FieldByName("OCCURDATE1").AsDate(), FixedToday);

        // Opened again, the bill's own row shows and a change edits it.
        TUB92Form again;
        again.Invoice = 1234;
        Open(again);
        QCOMPARE(again.FieldEdit(QStringLiteral("TYPE"))->text(), u"131");
        QLineEdit *remarks = again.FieldEdit(QStringLiteral("REMARKS1"));
        again.PageControl1->setCurrentIndex(5);
        remarks->setFocus();
        QTest::keyClicks(remarks, QStringLiteral("Late"));
        QTest::mouseClick(again.BitBtnCancel, Qt::LeftButton);
        QCOMPARE(UB92Rows(), 2);
        // This cursor has been open since before the second window, so it is refreshed to check
        // the table's present contents and not values read earlier. The row must still have no
        // remark after Cancel.
        row.Refresh();
        QVERIFY(row.FieldByName("REMARKS1").AsString().isEmpty());
    }
};

// Supplies main with the application object that the widgets need. The moc file is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TstClaimData)
#include "tst_claimdata.moc"
