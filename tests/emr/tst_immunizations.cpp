/*
 * Follows immunizations from the approval of a due row to its recording in a visit, on the tables
 * of a running practice and through the panels of the visit screen. Rows are seeded first, then
 * the screen is opened and worked by buttons, keys or mouse, and the results are read back over
 * separate cursors, so they show what was stored and not what a control displays. STATUS leads
 * through the tests: 4 pending, 3 due, 2 approved, 1 given. The visit, immunization and task
 * tables are emptied before each test; patients, billing codes and the schedule tables outlive it.
 */
#include "emrfixture.h"
#include "../framework/calendaranswer.h"

#include "clinical/immunizationschedule.h"
#include "emr/immunizationvisit.h"
#include "framework/codelist.h"
#include "framework/dbgrid.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "schedule/taskdetailform.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <optional>

// Immunizations at the visit: approval and its 60-day rule, the vaccine panel's given,
// refused and combination rows, recording into the visit, and the task that hands the
// visit over.

namespace {

// One visit number can serve test after test because init empties the Visit table. The tests look
// for it in the VISIT field of recorded rows.
constexpr qint64 VisitA = 30000001;

} // namespace

class TstImmunizations : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // The fixture's clock, not the computer's: init sets it to 15 June 2007, so texts such as
    // "9/13/2007" can be written out in the tests.
    QDate Today() const { return m_fx.Now.date(); }

    // Stores a row for SMITH that is not yet recorded in a visit. The given values can override
    // both defaults, because insert replaces a key that is already there. The returned record
    // number finds the row again after its status or code has changed, when a search by those
    // fields would miss it.
    qint64 AddRow(const QVariantMap &values)
    {
        QVariantMap row{{"PATIENT", "SMITH"}, {"POSTED", false}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        return m_fx.Add(*m_fx.Form->Immunization, row);
    }

    // The stored row of the record number, its fields as texts.
    QVariantMap Row(qint64 recno)
    {
        // A record number that is not found gives an empty map, in which any field reads as empty
        // text. Booleans come back as "True" or "False", or as empty text where the field holds no
        // value, so the tests compare texts.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Immunization);
        cursor.Open();
        QVariantMap row;
        if (!cursor.GotoRecord(recno))
            return row;
        for (int i = 0; i < cursor.FieldCount(); ++i)
            row.insert(cursor.FieldDefs()[i].Name.toUpper(), cursor.Fields(i).AsString());
        return row;
    }

    // Every stored row of the patient as "STATUS|IMM_CODE|DESC", sorted.
    QStringList Rows(const QString &patient = QStringLiteral("SMITH"))
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Immunization);
        cursor.Open();
        QStringList rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            if (cursor.FieldByName(QStringLiteral("PATIENT")).AsString().trimmed() == patient)
                rows << QStringList{cursor.FieldByName(QStringLiteral("STATUS")).AsString(),
                                    cursor.FieldByName(QStringLiteral("IMM_CODE")).AsString(),
                                    cursor.FieldByName(QStringLiteral("DESC")).AsString()}
                            .join(u'|');
        // Sorting makes the result independent of the record order. STATUS comes first in the
        // text, so given rows stand before approved and due ones.
        rows.sort();
        return rows;
    }

    // The screen on the immunization panel of SMITH's checked-in visit.
    TEMRForm *OpenImmunizations(const QString &provider = QStringLiteral("DR1"))
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"ROOM", "R2"}, {"EMPLOYEE", provider}});
        TEMRForm *form = m_fx.OpenList();
        if (!TEMRFixture::GoToVisit(*form, VisitA))
            return nullptr;
        form->PanelImmun->SpeedButtonImmunClick();
        return form->CurrentPanel == form->PanelImmun ? form : nullptr;
    }

    // Puts the vaccine panel's view on the record and types the billing code.
    static void OnRow(TEMRForm &form, qint64 recno, const QString &billingCode = QString())
    {
        TTable &view = *form.TableVaccDue;
        // A row still being edited is posted before the view moves on, so its changes are kept:
        // recordingIntoTheVisit relies on this for the row dated tomorrow.
        if (view.State() != TDataSetState::Browse)
            view.Post();
        QVERIFY(view.GotoRecord(recno));
        // The row is left open for editing when this returns, and the button pressed next works on
        // it. A test that wants to drop the entry has to call Cancel.
        view.Edit();
        form.PanelVaccine->DBEditVaccBillCode->setText(billingCode);
    }

    // One pending row for ANN, opened on the vaccine panel with `billingCode` typed and given.
    TEMRForm *GiveNewRow(qint64 &recno, const QString &billingCode = QStringLiteral("VA"))
    {
        recno = AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "A"}, {"PROVIDER", "ANN"}});
        TEMRForm *form = OpenImmunizations();
        if (!form)
            return nullptr;
        form->PanelImmun->ButtonImmNew->click();
        OnRow(*form, recno, billingCode);
        form->PanelVaccine->ButtonVaccGiven->click();
        return form;
    }

    // Three kinds of billing code: one for a single vaccine with a lot, one for a combination
    // written with plus signs, and one that names no vaccine. With VA on file, vaccine A counts as
    // billed, so a dose of it needs a code.
    void AddCodes()
    {
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "VA"}, {"DESC", "Vaccine A"}, {"IMM_CODE", "A"},
                                    {"INV_LOT", "LOT-A"}});
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "ABC"}, {"DESC", "A, B and C"},
                                    {"IMM_CODE", "A+B+C"}});
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "NOIMM"}, {"DESC", "Office visit"}});
    }

    // A girl of 8 years 9 months with nothing on file.
    void AddGirl(const QString &code)
    {
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", code}, {"LASTNAME", code}, {"FULLNAME", code + ", ANNA"},
                  {"BIRTHDATE", QDate(1998, 9, 15)}, {"SEX", "F"}, {"CLIENTTYPE", "S"},
                  {"CLIENT", code}});
    }

    // The shipped schedule loaded, and the screen opened on the checked-in visit of a girl
    // of 8 years 9 months with nothing on file: her row clicked in the check-in list, then
    // the immunization button.
    TEMRForm *OpenShippedScheduleFor(const QString &code)
    {
        // The order matters: this fills the schedule tables, and OpenScheduleFor then reads them
        // in with LoadImmunizationSchedule before the screen is opened.
        m_fx.Form->LoadDefaultImmunizations();
        return OpenScheduleFor(code);
    }

    // As OpenShippedScheduleFor, on the schedule the tables hold.
    TEMRForm *OpenScheduleFor(const QString &code)
    {
        LoadImmunizationSchedule();
        AddGirl(code);
        m_fx.AddVisit(VisitA, code);
        TEMRForm *form = m_fx.OpenList();
        // The window has to be on screen: the clicks below are placed by pixel positions, and a
        // label counts as visible only inside a visible window.
        form->show();
        QTableWidget *list = form->PanelCheckInList->DBGridCIList;
        const QList<QTableWidgetItem *> found = list->findItems(code + ", ANNA", Qt::MatchExactly);
        // Exactly one row has to match. With none there is nothing to click, and with two the
        // wrong visit could be opened, so either way the caller gets nullptr.
        if (found.size() != 1)
            return nullptr;
        const QRect cell = list->visualItemRect(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(form->FindNavButton(6), Qt::LeftButton);
        return form->CurrentPanel == form->PanelImmun ? form : nullptr;
    }

    // Clicks the grid's row whose first column reads text; false when there is none.
    static bool ClickRow(QTableWidget *grid, const QString &text)
    {
        for (int row = 0; row < grid->rowCount(); ++row) {
            QTableWidgetItem *item = grid->item(row, 0);
            if (!item || item->text() != text)
                continue;
            // The item is scrolled into view first, because visualItemRect gives its place within
            // the viewport and a click outside the visible part would miss it.
            grid->scrollToItem(item);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(item).center());
            // The click counts as done when the grid has really moved to the row. If several rows
            // show the text, the first one is taken.
            return grid->currentRow() == row;
        }
        return false;
    }

    // The text in a column of the grid's row whose first column reads text.
    static QString Cell(QTableWidget *grid, const QString &text, int column)
    {
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 0) && grid->item(row, 0)->text() == text)
                return grid->item(row, column) ? grid->item(row, column)->text() : QString();
        return QStringLiteral("(no row)");
    }

    // The patient's given rows by IMM_CODE, each as its fields' texts.
    QMap<QString, QVariantMap> GivenRows(const QString &patient)
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Immunization);
        cursor.Open();
        // The map keeps one row for a code, so a second given row with the same IMM_CODE would
        // replace the first. Codes such as HEPA1 carry the dose number, which keeps doses apart.
        // Refused and had-illness rows have STATUS 1 too and would be included.
        QMap<QString, QVariantMap> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            if (cursor.FieldByName(QStringLiteral("PATIENT")).AsString().trimmed() != patient
                || cursor.FieldByName(QStringLiteral("STATUS")).AsString().trimmed() != u"1")
                continue;
            QVariantMap row;
            for (int i = 0; i < cursor.FieldCount(); ++i)
                row.insert(cursor.FieldDefs()[i].Name.toUpper(), cursor.Fields(i).AsString());
            rows.insert(row.value("IMM_CODE").toString(), row);
        }
        return rows;
    }

    // init leaves these two tables alone, so a test that loaded the shipped schedule has to empty
    // them again at its end. The entry for vaccine A goes back in, because receivedList expects
    // its description from there.
    void UnloadShippedSchedule()
    {
        m_fx.Clear(*m_fx.Form->ImmLookup);
        m_fx.Clear(*m_fx.Form->ImmSchedule);
        m_fx.Add(*m_fx.Form->ImmLookup, {{"CODE", "A"}, {"DESC", "Vaccine A"}});
    }

private slots:
    void initTestCase()
    {
        // Without an engine the whole class is skipped, not failed.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        AddCodes();
        m_fx.Add(*m_fx.Form->ImmLookup, {{"CODE", "A"}, {"DESC", "Vaccine A"}});
    }
    void cleanupTestCase()
    {
        ClearImmunizationSchedule();
        m_fx.Stop();
    }
    void init()
    {
        // A failed check leaves its test at once, before the Close at the end. A window still open
        // from such a test is closed here, so one failure does not spoil the next test.
        if (EMRForm && EMRForm->isVisible()) {
            TEMRForm *open = EMRForm;
            m_fx.Close(open);
        }
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Immunization);
        m_fx.Clear(*m_fx.Form->Task);
        m_fx.SecurityOff();
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
        // With the loaded schedule dropped, opening the panel brings no due rows unless a test
        // loads a schedule itself. ImmCodes is set to a known list, from which billingCodeChoice
        // expects A and A+B+C to be offered.
        ClearImmunizationSchedule();
        ImmCodes = QStringList{"A", "A+B+C", "B", "C"};
    }

    void approvalRule_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("isDue");
        QTest::addColumn<int>("dueInDays");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("provider");
        // The results travel as int, so the enum needs no registration as a Qt meta type.
        const int approved = int(TApprovalResult::Approved);
        const int withdrawn = int(TApprovalResult::Withdrawn);
        // 60 days ahead is the last day that passes; 61 is refused even for a row marked as due.
        // Approving writes the employee's code as provider. Withdrawing leaves the provider as it
        // was and takes the new status from IS_DUE: 3 when it is set, 4 when it is not.
        QTest::newRow("due, 61 days ahead") << "3" << true << 61 << int(TApprovalResult::TooEarly)
                                            << "3" << "";
        QTest::newRow("due, 60 days ahead") << "3" << true << 60 << approved << "2" << "ANN";
        QTest::newRow("pending, 10 days ahead") << "4" << false << 10 << approved << "2" << "ANN";
        QTest::newRow("approved, due") << "2" << true << 0 << withdrawn << "3" << "DR1";
        QTest::newRow("approved, not due") << "2" << false << 20 << withdrawn << "4" << "DR1";
    }
    void approvalRule()
    {
        QFETCH(QString, status);
        QFETCH(bool, isDue);
        QFETCH(int, dueInDays);
        QFETCH(int, result);
        QFETCH(QString, after);
        QFETCH(QString, provider);
        // An approved row starts with the provider DR1 and the others with none, so the expected
        // provider tells a newly written ANN from a value that was left alone.
        const qint64 recno =
            AddRow({{"STATUS", status}, {"IMM_CODE", "A1"}, {"IS_DUE", isDue},
                    {"DUE_DATE", Today().addDays(dueInDays)},
                    {"PROVIDER", status == u"2" ? "DR1" : ""}});
        TTable view;
        CloneTableSettings(view, *m_fx.Form->Immunization);
        view.SetIndexName(QStringLiteral("PATIENT"));
        view.Open();
        QVERIFY(view.GotoRecord(recno));
        // The toggle works on the record the view stands on, so GotoRecord has to come first. The
        // view must still be on that record afterwards although the status has changed, and Row
        // then confirms that the change was stored.
        QCOMPARE(int(ToggleImmunizationApproval(view, Today(), QStringLiteral("ANN"))), result);
        QCOMPARE(view.RecNo(), recno);
        QCOMPARE(Row(recno).value("STATUS").toString(), after);
        QCOMPARE(Row(recno).value("PROVIDER").toString(), provider);
    }

    void statusTexts()
    {
        // A pending row shows its due date, without leading zeros. For STATUS 1 the two flags come
        // before "Given", so refused and had-illness rows do not read as given doses.
        QCOMPARE(ImmunizationStatusText("4", false, false, QDate(2007, 8, 5)),
                 QStringLiteral("8/5/2007"));
        QCOMPARE(ImmunizationStatusText("1", true, false, {}), QStringLiteral("Refused"));
        QCOMPARE(ImmunizationStatusText("1", false, true, {}), QStringLiteral("Had Illness"));
        QCOMPARE(ImmunizationStatusText("1", false, false, {}), QStringLiteral("Given"));
        QCOMPARE(ImmunizationStatusText("2", false, false, {}), QStringLiteral("Approved"));
        QCOMPARE(ImmunizationStatusText("3", false, false, {}), QStringLiteral("Due"));
        // A candidate has to contain the row's vaccine, and all its parts have to be among the
        // open ones. For A with A, B and C open, A+D falls out because of D and B+C because it
        // lacks A.
        QCOMPARE(ImmunizationCodeCandidates("A", {"A", "B", "C"}, {"A", "A+B", "A+D", "B+C"}),
                 (QStringList{"A", "A+B"}));
    }

    // The screen's toggle: an approved row that is not due goes back to pending, showing its
    // due date; approving it again, 90 days early, is refused; the visit is marked "IMM"
    // both times.
    void toggleOnTheScreen()
    {
        TMessageRecorder messages;
        // 15 June plus 90 days is 13 September, the text looked for in the grid below. It is also
        // 30 days beyond the limit for approving, which the second toggle runs into.
        const qint64 recno = AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "Vaccine A"},
                                     {"IS_DUE", false}, {"DUE_DATE", Today().addDays(90)},
                                     {"PROVIDER", "DR1"}});
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        QVERIFY(form->TableVaccDue->GotoRecord(recno));
        form->PanelImmun->SpeedButtonVaccToggleClick();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(Row(recno).value("STATUS").toString(), QStringLiteral("4"));
        QCOMPARE(m_fx.Visit(VisitA).value("STATUS").toString(), QStringLiteral("IMM"));
        QVERIFY(form->PanelImmun->DBGridVaccDue->findItems(QStringLiteral("9/13/2007"), Qt::MatchExactly)
                    .size() == 1);

        // The visit's status is blanked, so the second "IMM" has to come from the refused attempt
        // and cannot be left over from the first toggle.
        form->SetVisitField(QStringLiteral("STATUS"), QString());
        QVERIFY(form->TableVaccDue->GotoRecord(recno));
        form->PanelImmun->SpeedButtonVaccToggleClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Vaccine cannot be approved at this date."));
        QCOMPARE(Row(recno).value("STATUS").toString(), QStringLiteral("4"));
        QCOMPARE(m_fx.Visit(VisitA).value("STATUS").toString(), QStringLiteral("IMM"));
        m_fx.Close(form);
    }

    // The provider column names an approving employee, and says so of any other code.
    void providerColumn()
    {
        TMessageRecorder messages;
        AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "A"}, {"PROVIDER", "DR1"}});
        // DR1 is on the employee file and is shown by name; NOBODY is not, so this row gets the
        // general text in brackets. The column is sorted before the comparison because the order
        // of the rows is not the point here.
        AddRow({{"STATUS", "2"}, {"IMM_CODE", "B1"}, {"DESC", "B"}, {"PROVIDER", "NOBODY"}});
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        QTableWidget *grid = form->PanelImmun->DBGridVaccDue;
        QCOMPARE(grid->rowCount(), 2);
        QStringList providers;
        for (int row = 0; row < grid->rowCount(); ++row)
            providers << grid->item(row, 2)->text();
        providers.sort();
        QCOMPARE(providers, (QStringList{"(Immunization Approved)", "Jane Doe"}));
        m_fx.Close(form);
    }

    // On a visit that is read-only for its age the panel shows, and its actions do nothing,
    // without a message.
    void readOnlyVisit()
    {
        TMessageRecorder messages;
        // The row is approved and due: on an open visit the toggle would take it to 3, and
        // ButtonImmNew would move on to the vaccine panel. An unchanged status and panel therefore
        // show that the lock held.
        const qint64 a = AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "A"},
                                 {"IS_DUE", true}, {"PROVIDER", "ANN"}});
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"),
                                           {{"CHECK_IN", "N"}, {"DATE_OUT", QDate(2007, 6, 1)}});
        TEMRForm *form = m_fx.NewWindow([&](TEMRForm &f) { f.VisitRecNo = recno; });
        LockAgedVisit(form, QDateTime(QDate(2007, 6, 1), QTime(0, 0)));
        form->PanelImmun->SpeedButtonImmunClick();
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        int dialogs = 0;
        {
            TDialogRecorder shown;
            // The comma expression counts the dialog and then answers it with 0.
            // SpeedButtonVaccOther opens the code list on an open visit, so the count would show
            // it if the lock let it through.
            shown.AnswerEvery([&](QDialog &) { return ++dialogs, 0; });
            QVERIFY(form->TableVaccDue->GotoRecord(a));
            form->PanelImmun->SpeedButtonVaccToggle->click();
            form->PanelImmun->SpeedButtonVaccOther->click();
            form->PanelImmun->ButtonImmNew->click();
        }
        QCOMPARE(dialogs, 0);
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        QCOMPARE(Row(a).value("STATUS").toString(), QStringLiteral("2"));
        QCOMPARE(m_fx.Visit(VisitA).value("STATUS").toString(), QString());
        m_fx.Close(form);
    }

    void administerWithoutRows()
    {
        TMessageRecorder messages;
        // No row is on file and no schedule is loaded, so nothing is approved. The button has to
        // say so and stay, instead of opening a vaccine panel without rows.
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        form->PanelImmun->ButtonImmNew->click();
        QCOMPARE(messages.Last().text, QStringLiteral("No approved immunizations on file."));
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        m_fx.Close(form);
    }

    // A combination code given on approved A, B and C: the current row becomes the one given
    // row carrying the joined code, the other components go back to due with "*".
    void combinationGiven_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("rows");
        // The two cases put the view on different components, to show that the current record is
        // the one kept as given. On A the rows left over are B and C, on B they are A and C.
        QTest::newRow("on A") << 0 << QStringList{"1|A+B+C|A+B+C", "3|*|B", "3|*|C"};
        QTest::newRow("on B") << 1 << QStringList{"1|A+B+C|A+B+C", "3|*|A", "3|*|C"};
    }
    void combinationGiven()
    {
        QFETCH(int, current);
        QFETCH(QStringList, rows);
        TMessageRecorder messages;
        QList<qint64> recnos;
        // C2 is a second dose while A1 and B1 are first ones, so the dose numbers need not agree
        // for a combination. Each description is the first letter of the code, and the three are
        // joined in the given row just as the codes are.
        for (const char *code : {"A1", "B1", "C2"})
            recnos << AddRow({{"STATUS", "2"}, {"IMM_CODE", code},
                              {"DESC", QString(QLatin1Char(code[0]))}, {"DUE_DATE", Today()},
                              {"IS_DUE", true}, {"PROVIDER", "ANN"}});
        const qint64 given = recnos.at(current);
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        form->PanelImmun->ButtonImmNew->click();
        QCOMPARE(form->CurrentPanel, form->PanelVaccine);
        OnRow(*form, given, QStringLiteral("ABC"));
        form->PanelVaccine->ButtonVaccGiven->click();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(Rows(), rows);
        QCOMPARE(Row(given).value("STATUS").toString(), QStringLiteral("1"));
        QCOMPARE(Row(given).value("BILL_CODE").toString(), QStringLiteral("ABC"));
        QCOMPARE(Row(given).value("PROVIDER").toString(), QStringLiteral("ANN"));
        // The other components were changed in the same table. The view has to stand on the given
        // row afterwards, so that further entries go into that dose.
        QCOMPARE(form->TableVaccDue->RecNo(), given);
        m_fx.Close(form);
    }

    // Vaccine A is billed (code VA gives it): no code, a code not on file and a code without
    // an immunization code each say so, naming the dose, keep the focus on the code and
    // change nothing.
    void givenWithBadCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The texts begin with the row's description, here A, which tells the user which dose is
        // meant. The two cases with a code typed in quote it as well.
        QTest::newRow("empty")
            << "" << "A has no billing code: enter the vaccine's billing code ([F5] lists them).";
        QTest::newRow("not on file") << "ZZ9" << "A has no billing code: \"ZZ9\" is not on file.";
        QTest::newRow("no immunization code")
            << "NOIMM" << "A has no billing code: \"NOIMM\" is not a vaccine's billing code.";
    }
    void givenWithBadCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        TMessageRecorder messages;
        qint64 a = 0;
        TEMRForm *form = GiveNewRow(a, code);
        QVERIFY(form);
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(form->focusWidget(), form->PanelVaccine->DBEditVaccBillCode);
        // The refused press can leave the row in edit state with the bad code in it. Cancel drops
        // that entry, so closing the window has nothing unfinished to save.
        if (form->TableVaccDue->State() != TDataSetState::Browse)
            form->TableVaccDue->Cancel();
        QCOMPARE(Row(a).value("STATUS").toString(), QStringLiteral("2"));
        // Giving a dose fills in its date, so an empty one shows that the check came before the
        // row was changed.
        QCOMPARE(Row(a).value("DATE").toString(), QString());
        m_fx.Close(form);
    }

    // A dose given by a signed-on user who is no employee is refused naming that user, and
    // stays unrecorded.
    void givenByANonEmployee_data()
    {
        QTest::addColumn<QString>("signedOn");
        QTest::addColumn<QString>("message");
        // The tail begins with a space, so the sentence reads well both after a user code and,
        // with nobody signed on, without one.
        const QString tail = QStringLiteral(
            " is not on the employee file: sign on as an employee to record immunizations.");
        QTest::newRow("user not on file") << "GUEST" << "The signed-on user GUEST" + tail;
        QTest::newRow("nobody signed on") << "" << "The signed-on user" + tail;
    }
    void givenByANonEmployee()
    {
        QFETCH(QString, signedOn);
        QFETCH(QString, message);
        CurrentEmployee = signedOn;
        // The signed-on employee is a global, and the following tests expect it to be ANN. The
        // guard sets it back even when a failed check leaves the function early.
        const auto restore = qScopeGuard([] { CurrentEmployee = QStringLiteral("ANN"); });
        TMessageRecorder messages;
        qint64 a = 0;
        TEMRForm *form = GiveNewRow(a);
        QVERIFY(form);
        // The Given button raises no message here. The giver is checked at OK, when the dose is to
        // be recorded.
        QCOMPARE(messages.Count(), 0);
        form->PanelVaccine->ButtonVaccOk->click();
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(form->CurrentPanel, form->PanelVaccine);
        QCOMPARE(Row(a).value("POSTED").toString(), QStringLiteral("False"));
        form->TableVaccDue->Cancel();
        m_fx.Close(form);
    }

    // Leaving the panel records the given row into the visit; a row dated tomorrow keeps
    // the panel; a refused row needs no checks.
    void recordingIntoTheVisit()
    {
        TMessageRecorder messages;
        const qint64 a = AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "A"},
                                 {"PROVIDER", "ANN"}});
        const qint64 b = AddRow({{"STATUS", "2"}, {"IMM_CODE", "B1"}, {"DESC", "B"},
                                 {"PROVIDER", "ANN"}});
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        form->PanelImmun->ButtonImmNew->click();
        OnRow(*form, a, QStringLiteral("VA"));
        form->PanelVaccine->ButtonVaccGiven->click();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        // One press moves the date from today to 16 June. That single day is enough for a refusal:
        // the date given may be today but not later.
        form->PanelVaccine->SpinButton1Up->click();
        QCOMPARE(form->TableVaccDue->FieldByName(QStringLiteral("DATE")).AsDate(),
                 Today().addDays(1));
        // Moving to b posts row a with tomorrow's date. Row b is then refused by Button13, without
        // a billing code.
        OnRow(*form, b);
        form->PanelVaccine->Button13->click();
        QCOMPARE(Row(b).value("REFUSED").toString(), QStringLiteral("True"));

        form->PanelVaccine->ButtonVaccOk->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Cannot record a future date."));
        QCOMPARE(form->CurrentPanel, form->PanelVaccine);
        QCOMPARE(Row(a).value("POSTED").toString(), QStringLiteral("False"));

        OnRow(*form, a);
        form->PanelVaccine->SpinButton1Down->click();
        QCOMPARE(form->TableVaccDue->FieldByName(QStringLiteral("DATE")).AsDate(), Today());
        form->PanelVaccine->ButtonVaccOk->click();
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        // A refusal is recorded in the same way as a dose: both rows end with STATUS 1, the posted
        // mark and the visit's number.
        for (qint64 recno : {a, b}) {
            QCOMPARE(Row(recno).value("STATUS").toString(), QStringLiteral("1"));
            QCOMPARE(Row(recno).value("POSTED").toString(), QStringLiteral("True"));
            QCOMPARE(Row(recno).value("VISIT").toString(), QString::number(VisitA));
        }
        m_fx.Close(form);
    }

    void invalidProviderAndStarCode()
    {
        TMessageRecorder messages;
        // The walk takes the rows in code order: B's "*" first, then C's unknown provider.
        const qint64 a = AddRow({{"STATUS", "1"}, {"IMM_CODE", "C"}, {"DESC", "C"},
                                 {"PROVIDER", "NOBODY"}, {"BILL_CODE", "VA"}, {"DATE", Today()},
                                 {"POSTED", false}});
        const qint64 b = AddRow({{"STATUS", "1"}, {"IMM_CODE", "B"}, {"DESC", "B"},
                                 {"PROVIDER", "ANN"}, {"BILL_CODE", "*"}, {"DATE", Today()},
                                 {"POSTED", false}});
        TTable view;
        CloneTableSettings(view, *m_fx.Form->Immunization);
        view.SetIndexName(QStringLiteral("PATIENT"));
        view.Open();
        // The checks are passed in as functions, so the recording is tested here without the
        // employee and code tables. ANN is the one employee, VA the one billing code, and any
        // vaccine counts as billed.
        const auto employee = [](const QString &code) { return code == u"ANN"; };
        const auto billing = [](const QString &code) { return code == u"VA"; };
        const auto billed = [](const QString &) { return true; };
        QCOMPARE(int(RecordGivenImmunizations(view, Today(), VisitA, employee, billing, billed)),
                 int(TRecordResult::InvalidProvider));
        // C stops the walk and stays unrecorded, with the view left on it so that it can be
        // mended. B came before it, and its change is kept: it is due again, with its "*" and
        // without the posted mark.
        QCOMPARE(Row(a).value("POSTED").toString(), QStringLiteral("False"));
        QCOMPARE(view.RecNo(), a);
        QCOMPARE(Row(b).value("STATUS").toString(), QStringLiteral("3"));
        QCOMPARE(Row(b).value("BILL_CODE").toString(), QStringLiteral("*"));
        QCOMPARE(Row(b).value("POSTED").toString(), QStringLiteral("False"));
    }

    // Leaving the panel checks a given row's date, then its provider, then its billing code
    // ("*" off file sends it back to due); refused and had-illness rows are not checked.
    void recordingChecksInOrder_data()
    {
        QTest::addColumn<int>("dateInDays");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("billingCode");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("illness");
        QTest::addColumn<bool>("billed");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("status");
        // stamped means that the row is marked as posted and carries the visit's number. The
        // result alone does not say so: in the star case the walk ends as Recorded, but the row is
        // due again and gets neither.
        QTest::addColumn<bool>("stamped");
        const int recorded = int(TRecordResult::Recorded);
        const int invalidBilling = int(TRecordResult::InvalidBillingCode);
        QTest::newRow("valid") << 0 << "ANN" << "VA" << false << false << true << recorded << "1"
                               << true;
        // These rows carry several mistakes at once, so the result tells which check came first.
        // With tomorrow's date, an unknown provider and an unknown code, FutureDate is reported;
        // with today's date the same row gives InvalidProvider.
        QTest::newRow("date before provider")
            << 1 << "NOBODY" << "ZZ" << false << false << true << int(TRecordResult::FutureDate)
            << "1" << false;
        QTest::newRow("provider before billing code")
            << 0 << "NOBODY" << "ZZ" << false << false << true
            << int(TRecordResult::InvalidProvider) << "1" << false;
        // The star does not excuse the provider: the row keeps STATUS 1 instead of going back to
        // due.
        QTest::newRow("provider before the star")
            << 0 << "NOBODY" << "*" << false << false << true
            << int(TRecordResult::InvalidProvider) << "1" << false;
        QTest::newRow("billing code not on file")
            << 0 << "ANN" << "ZZ" << false << false << true << invalidBilling << "1" << false;
        QTest::newRow("star back to due") << 0 << "ANN" << "*" << false << false << true
                                          << recorded << "3" << false;
        // The same values as in "date before provider", which fail there, pass here because the
        // row is refused.
        QTest::newRow("refused, unchecked") << 1 << "NOBODY" << "ZZ" << true << false << true
                                            << recorded << "1" << true;
        QTest::newRow("had illness, unchecked") << 1 << "" << "" << false << true << true
                                                << recorded << "1" << true;
        // A vaccine no billing code on file gives is recorded without one; a billed one is not.
        QTest::newRow("no billing code, vaccine not billed")
            << 0 << "ANN" << "" << false << false << false << recorded << "1" << true;
        QTest::newRow("no billing code, vaccine billed")
            << 0 << "ANN" << "" << false << false << true << invalidBilling << "1" << false;
        // A vaccine that is not billed excuses a missing code but not a wrong one, so ZZ is still
        // refused.
        QTest::newRow("code not on file, vaccine not billed")
            << 0 << "ANN" << "ZZ" << false << false << false << invalidBilling << "1" << false;
    }
    void recordingChecksInOrder()
    {
        QFETCH(int, dateInDays);
        QFETCH(QString, provider);
        QFETCH(QString, billingCode);
        QFETCH(bool, refused);
        QFETCH(bool, illness);
        QFETCH(bool, billed);
        QFETCH(int, result);
        QFETCH(QString, status);
        QFETCH(bool, stamped);
        const qint64 recno =
            AddRow({{"STATUS", "1"}, {"IMM_CODE", "A1"}, {"DESC", "A"}, {"PROVIDER", provider},
                    {"BILL_CODE", billingCode}, {"DATE", Today().addDays(dateInDays)},
                    {"REFUSED", refused}, {"ILLNESS", illness}});
        TTable view;
        CloneTableSettings(view, *m_fx.Form->Immunization);
        view.SetIndexName(QStringLiteral("PATIENT"));
        view.Open();
        const auto employee = [](const QString &code) { return code == u"ANN"; };
        const auto billing = [](const QString &code) { return code == u"VA"; };
        // The row holds A1, but the function answers for A, so the dose number has to be taken off
        // before it is asked. If it were left on, the case "no billing code, vaccine billed" would
        // be recorded instead of refused.
        const auto billedVaccine = [billed](const QString &vaccine) {
            return billed && vaccine == u"A";
        };
        QCOMPARE(int(RecordGivenImmunizations(view, Today(), VisitA, employee, billing,
                                              billedVaccine)),
                 result);
        const QVariantMap row = Row(recno);
        QCOMPARE(row.value("STATUS").toString(), status);
        // Each of the two fields is turned into a bool and compared with stamped, so both marks
        // have to be there together or be missing together.
        QCOMPARE(row.value("POSTED").toString() == u"True", stamped);
        QCOMPARE(row.value("VISIT").toString() == QString::number(VisitA), stamped);
    }

    // The billing-code choice offers the vaccine codes the panel's rows can fill, preset to
    // the row's own; a pick fills the billing code and its lot, a cancelled one changes
    // nothing; [F5] in the billing code opens it too.
    void billingCodeChoice()
    {
        TMessageRecorder messages;
        const qint64 a = AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "A"},
                                 {"DUE_DATE", Today()}, {"IS_DUE", true}, {"PROVIDER", "ANN"}});
        AddRow({{"STATUS", "2"}, {"IMM_CODE", "B1"}, {"DESC", "B"}, {"DUE_DATE", Today()},
                {"IS_DUE", true}, {"PROVIDER", "ANN"}});
        AddRow({{"STATUS", "2"}, {"IMM_CODE", "C2"}, {"DESC", "C"}, {"DUE_DATE", Today()},
                {"IS_DUE", true}, {"PROVIDER", "ANN"}});
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        form->PanelImmun->ButtonImmNew->click();
        QCOMPARE(form->CurrentPanel, form->PanelVaccine);
        OnRow(*form, a);
        QStringList offered;
        QString preset;
        int shown = 0;
        // The answer below reads pick by reference: a code means that it is taken, an empty text
        // means that the list is cancelled. One recorder can so serve both openings.
        QString pick = QStringLiteral("VA");
        // Held in an optional so that reset can end the recording before the last checks, and not
        // at the end of the function.
        std::optional<TDialogRecorder> dialogs(std::in_place);
        dialogs->AnswerEvery([&](QDialog &dialog) {
            auto *list = qobject_cast<TCodeList *>(&dialog);
            if (!list)
                return 0;
            ++shown;
            offered.clear();
            for (int i = 0; i < list->ComboBoxImm->count(); ++i)
                offered << list->ComboBoxImm->itemText(i);
            preset = list->ComboBoxImm->currentText();
            if (pick.isEmpty())
                return 0;
            // The pick goes through the shared Code table: it is placed on the wanted record, then
            // 13 is set and returned. FindKey searches the current index, so CODE has to be
            // selected before it. A code that is not found ends like a cancelled list.
            m_fx.Form->Code->SetIndexName(QStringLiteral("CODE"));
            m_fx.Form->Code->Refresh();
            if (!m_fx.Form->Code->FindKey({pick}))
                return 0;
            list->ResultCode = 13;
            return 13;
        });
        form->PanelVaccine->SpeedButtonVaccBillCode->click();
        QCOMPARE(shown, 1);
        // Row A can be filled by A alone or by A+B+C, because B and C are approved too. B and C by
        // themselves are not offered, since they would not cover the current row.
        QCOMPARE(offered, (QStringList{"A", "A+B+C"}));
        QCOMPARE(preset, QStringLiteral("A"));
        TTable &view = *form->TableVaccDue;
        // The view has to be on its row still, or the code and its lot would go into another dose.
        QCOMPARE(view.RecNo(), a);
        QCOMPARE(form->PanelVaccine->DBEditVaccBillCode->text().trimmed(), QStringLiteral("VA"));
        QCOMPARE(view.FieldByName(QStringLiteral("BILL_CODE")).AsString(), QStringLiteral("VA"));
        QCOMPARE(view.FieldByName(QStringLiteral("LOT")).AsString(), QStringLiteral("LOT-A"));

        pick.clear();
        QTest::keyClick(form->PanelVaccine->DBEditVaccBillCode, Qt::Key_F5);
        dialogs.reset();
        QCOMPARE(shown, 2);
        QCOMPARE(view.FieldByName(QStringLiteral("BILL_CODE")).AsString(), QStringLiteral("VA"));
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        m_fx.Close(form);
    }

    // [F5] in the billing code lists the vaccine's billing codes: those that are no stocked
    // item, and stocked ones with some on hand; the one picked in the list fills the row.
    void billingCodeListOffersTheVaccinesCodes()
    {
        // VASTOCK has two on hand and is offered, VAGONE has none and is not, and VB belongs to
        // another vaccine. VA is not marked as an inventory item, so no count is needed for it.
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "VASTOCK"}, {"DESC", "Vaccine A, stocked"},
                                    {"IMM_CODE", "A"}, {"INVENTORY", true}, {"ON_HAND", 2}});
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "VAGONE"}, {"DESC", "Vaccine A, none left"},
                                    {"IMM_CODE", "A"}, {"INVENTORY", true}, {"ON_HAND", 0}});
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "VB"}, {"DESC", "Vaccine B"}, {"IMM_CODE", "B"}});
        // init does not touch the billing codes, so they are rebuilt here, also after a failed
        // check. Clearing comes first, because AddCodes would otherwise add its three codes a
        // second time.
        const auto restoreCodes = qScopeGuard([this] {
            m_fx.Clear(*m_fx.Form->Code);
            AddCodes();
        });
        TMessageRecorder messages;
        const qint64 a = AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "A"},
                                 {"DUE_DATE", Today()}, {"IS_DUE", true}, {"PROVIDER", "ANN"}});
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        form->PanelImmun->ButtonImmNew->click();
        OnRow(*form, a);
        QStringList listed;
        TDialogRecorder dialogs;
        dialogs.AnswerEvery([&listed](QDialog &dialog) {
            auto *list = qobject_cast<TCodeList *>(&dialog);
            if (!list)
                return 0;
            // The list is shown so that its own OK button can be clicked. The result returned is
            // then the one the dialog has set, not one made up by the test.
            list->show();
            QAbstractItemModel *model = list->DBGrid1->model();
            for (int row = 0; row < model->rowCount(); ++row)
                listed << model->index(row, 0).data().toString().trimmed();
            // MatchFixedString compares the whole text, so VA does not hit VASTOCK. The 1 ends the
            // search at the first match.
            const QModelIndexList found =
                model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("VA"), 1,
                             Qt::MatchFixedString);
            if (!found.isEmpty())
                list->DBGrid1->setCurrentIndex(found.first());
            QTest::mouseClick(list->BitBtnOK, Qt::LeftButton);
            return list->ResultCode;
        });
        form->PanelVaccine->DBEditVaccBillCode->setFocus();
        QTest::keyClick(form->PanelVaccine->DBEditVaccBillCode, Qt::Key_F5);
        listed.sort();
        // ABC is listed because its A+B+C contains A, although no rows for B and C were added
        // here. NOIMM names no vaccine and is missing.
        QCOMPARE(listed, (QStringList{"ABC", "VA", "VASTOCK"}));
        QCOMPARE(form->PanelVaccine->DBEditVaccBillCode->text().trimmed(), QStringLiteral("VA"));
        QCOMPARE(form->TableVaccDue->FieldByName(QStringLiteral("LOT")).AsString(),
                 QStringLiteral("LOT-A"));
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        m_fx.Close(form);
    }

    // The calendar buttons beside the date given and the documents date: a chosen day goes
    // into the row, a cancelled calendar leaves it; a blank date opens on today.
    void calendarButtons()
    {
        TMessageRecorder messages;
        qint64 a = 0;
        TEMRForm *form = GiveNewRow(a);
        QVERIFY(form);
        TTable &view = *form->TableVaccDue;
        // The buttons are looked up by object name. findChild gives a null pointer for a name that
        // does not exist, so both are checked before the first use.
        const auto button = [form](const char *name) {
            return form->PanelVaccine->findChild<QToolButton *>(QLatin1String(name));
        };
        QVERIFY(button("SpeedButtonVaccDate") && button("SpeedButtonDocsProvided"));

        // The answer has to be set up before the click: the date is compared straight after it,
        // when the calendar has already been closed again. Two days back from 15 June is 13 June.
        OnCalendar([](TSelectDateForm &calendar) {
            calendar.MoveDays(-2);
            calendar.BitBtnOK->click();
        });
        button("SpeedButtonVaccDate")->click();
        QCOMPARE(view.FieldByName(QStringLiteral("DATE")).AsDate(), Today().addDays(-2));

        // Five days on from 13 June would be a future date. As the calendar is cancelled, that
        // date must not reach the row.
        OnCalendar([](TSelectDateForm &calendar) {
            calendar.MoveDays(5);
            calendar.BitBtnCancel->click();
        });
        button("SpeedButtonVaccDate")->click();
        QCOMPARE(view.FieldByName(QStringLiteral("DATE")).AsDate(), Today().addDays(-2));

        int opened = 0;
        // The calendar's date is noted before OK is pressed. OK without a move then writes that
        // same date into DOC_PROVIDED.
        OnCalendar([&opened](TSelectDateForm &calendar) {
            opened = calendar.SelectedDate;
            calendar.BitBtnOK->click();
        });
        button("SpeedButtonDocsProvided")->click();
        QCOMPARE(opened, DateToYMD(Today()));
        QCOMPARE(view.FieldByName(QStringLiteral("DOC_PROVIDED")).AsDate(), Today());

        // A dose dated two days back is recorded without a message, because the date check is
        // against later dates only.
        form->PanelVaccine->ButtonVaccOk->click();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(Row(a).value("DATE").toString(), DateToShortText(Today().addDays(-2)));
        QCOMPARE(Row(a).value("DOC_PROVIDED").toString(), DateToShortText(Today()));
        m_fx.Close(form);
    }

    // Leaving the vaccine panel through the bar keeps what was typed into the row and not
    // yet confirmed in its control.
    void leavingKeepsTypedValues()
    {
        TMessageRecorder messages;
        qint64 a = 0;
        TEMRForm *form = GiveNewRow(a);
        QVERIFY(form);
        QTest::keyClicks(form->PanelVaccine->DBEditVaccLot, QStringLiteral("L77"));
        form->PanelImmun->SpeedButtonImmunClick();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        QCOMPARE(Row(a).value("LOT").toString(), QStringLiteral("L77"));
        // Leaving by the bar records the dose as well, just as OK does.
        QCOMPARE(Row(a).value("POSTED").toString(), QStringLiteral("True"));
        m_fx.Close(form);
    }

    // A date the user mistyped is not moved or picked: the conversion error is shown and the
    // typed text stays for mending.
    void mistypedDate()
    {
        TMessageRecorder messages;
        qint64 a = 0;
        TEMRForm *form = GiveNewRow(a);
        QVERIFY(form);
        QLineEdit *edit = form->PanelVaccine->DBEditVaccDate;
        edit->setFocus();
        edit->selectAll();
        // There is no month 13, so the text cannot be converted. The date filled in by the Given
        // button was selected first and is replaced as a whole.
        QTest::keyClicks(edit, QStringLiteral("13/45/2007"));
        form->PanelVaccine->SpinButton1Up->click();
        QCOMPARE(messages.Last().text, QStringLiteral("'13/45/2007' is not a valid date"));
        // The spin button, the calendar button and the plus key each have to read the date first,
        // and each gives one message, hence the count of 3. No answer is prepared for a calendar,
        // because none may open.
        form->PanelVaccine->findChild<QToolButton *>(QStringLiteral("SpeedButtonVaccDate"))->click();
        QTest::keyClick(edit, Qt::Key_Plus);
        QCOMPARE(messages.Count(), 3);
        QCOMPARE(edit->text(), QStringLiteral("13/45/2007"));
        QCOMPARE(form->CurrentPanel, form->PanelVaccine);
        form->PanelVaccine->ButtonVaccCancel->click();
        m_fx.Close(form);
    }

    void cancelPutsGivenRowsBack()
    {
        TMessageRecorder messages;
        const qint64 a = AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "A"},
                                 {"PROVIDER", "DR1"}});
        const qint64 b = AddRow({{"STATUS", "2"}, {"IMM_CODE", "B1"}, {"DESC", "B"},
                                 {"PROVIDER", "DR1"}});
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        form->PanelImmun->ButtonImmNew->click();
        OnRow(*form, a, QStringLiteral("VA"));
        form->PanelVaccine->ButtonVaccGiven->click();
        OnRow(*form, b);
        // Button7 also takes its row to STATUS 1 without a billing code, so Cancel has a second
        // kind of row to undo.
        form->PanelVaccine->Button7->click();
        QCOMPARE(Row(a).value("STATUS").toString(), QStringLiteral("1"));
        QCOMPARE(Row(b).value("STATUS").toString(), QStringLiteral("1"));
        form->PanelVaccine->ButtonVaccCancel->click();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        for (qint64 recno : {a, b}) {
            // The rows are approved again, but not restored field by field: the provider ends up
            // empty and does not go back to DR1. The two flags are emptied as well, so they read
            // as blank text and not as "False".
            const QVariantMap row = Row(recno);
            QCOMPARE(row.value("STATUS").toString(), QStringLiteral("2"));
            QCOMPARE(row.value("PROVIDER").toString(), QString());
            QCOMPARE(row.value("DATE").toString(), QString());
            QCOMPARE(row.value("REFUSED").toString(), QString());
            QCOMPARE(row.value("ILLNESS").toString(), QString());
            QCOMPARE(row.value("POSTED").toString(), QStringLiteral("False"));
        }
        m_fx.Close(form);
    }

    void approveOther()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        bool immunizationOnly = false;
        std::optional<TDialogRecorder> dialogs(std::in_place);
        dialogs->AnswerEvery([&](QDialog &dialog) {
            auto *list = qobject_cast<TCodeList *>(&dialog);
            if (!list)
                return 0;
            // The flag is noted while the dialog exists and is checked after it has closed. It has
            // to be set, so that the list opens for immunization codes.
            immunizationOnly = list->ImmunizationOnly;
            m_fx.Form->Code->SetIndexName(QStringLiteral("CODE"));
            m_fx.Form->Code->Refresh();
            if (!m_fx.Form->Code->FindKey({QStringLiteral("VA")}))
                return 0;
            list->ResultCode = 13;
            return 13;
        });
        form->PanelImmun->SpeedButtonVaccOther->click();
        dialogs.reset();
        QVERIFY(immunizationOnly);
        // The row did not exist before. It starts as approved, without having been pending or due,
        // and takes the vaccine code A of the billing code, without a dose number.
        QCOMPARE(Rows(), (QStringList{"2|A|Vaccine A"}));
        TTable &view = *form->TableVaccDue;
        // The panel's own view has to find the new row too, with the billing code, its lot and the
        // visit filled in.
        QVERIFY(view.Locate(QStringLiteral("IMM_CODE"), {QStringLiteral("A")}));
        QCOMPARE(view.FieldByName(QStringLiteral("BILL_CODE")).AsString(), QStringLiteral("VA"));
        QCOMPARE(view.FieldByName(QStringLiteral("LOT")).AsString(), QStringLiteral("LOT-A"));
        QCOMPARE(view.FieldByName(QStringLiteral("VISIT")).AsInteger(), VisitA);
        m_fx.Close(form);
    }

    // "Create Task": the approved vaccines as notes, the employee's usual administrator
    // proposed, a new choice remembered, and the visit handed over until the vaccine
    // panel's OK.
    void taskHandsTheVisitOver()
    {
        TMessageRecorder messages;
        AddRow({{"STATUS", "2"}, {"IMM_CODE", "A1"}, {"DESC", "Vaccine A"}, {"PROVIDER", "ANN"}});
        TEMRForm *form = OpenImmunizations(QStringLiteral("ANN"));
        QVERIFY(form);
        // Starts with a text no dialog would propose, so that an empty proposal can be told from a
        // dialog that never came up.
        QString proposed = QStringLiteral("(not shown)");
        TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
        // The proposal is read before DR1 is typed over it. The first task has none to offer,
        // because no administrator has been chosen for ANN yet.
        taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &detail) {
            proposed = detail.MaskEditEmployee->text().trimmed();
            detail.MaskEditEmployee->setText(QStringLiteral("DR1"));
            detail.BitBtnOKClick();
        });
        form->PanelImmun->Button15->click();
        QCOMPARE(proposed, QString());
        // The choice is written to the record of the employee ANN, from where the second task
        // proposes it.
        const QVariantMap employee =
            KeyedRow(*m_fx.Form->Employee, QStringLiteral("EMPLOYEE"), {QStringLiteral("ANN")});
        QCOMPARE(employee.value("IMM_ADMIN").toString(), QStringLiteral("DR1"));
        {
            TTable tasks;
            CloneTableSettings(tasks, *m_fx.Form->Task);
            tasks.Open();
            QCOMPARE(tasks.RecordCount(), 1);
            tasks.First();
            QCOMPARE(tasks.FieldByName(QStringLiteral("TASK")).AsString(),
                     QStringLiteral("Immunization in R2"));
            QCOMPARE(tasks.FieldByName(QStringLiteral("EMPLOYEE")).AsString(), QStringLiteral("DR1"));
            QVERIFY(tasks.FieldByName(QStringLiteral("NOTES")).AsString().contains(u"Vaccine A"));
        }
        // The visit now belongs to DR1, while LAST_EMP keeps ANN. When the visit has been given
        // back at the end, EMPLOYEE is ANN again and LAST_EMP is empty.
        QCOMPARE(m_fx.Visit(VisitA).value("EMPLOYEE").toString(), QStringLiteral("DR1"));
        QCOMPARE(m_fx.Visit(VisitA).value("LAST_EMP").toString(), QStringLiteral("ANN"));

        // The next task proposes the administrator chosen last.
        taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &detail) {
            proposed = detail.MaskEditEmployee->text().trimmed();
            detail.BitBtnCancelClick();
        });
        form->PanelImmun->Button15->click();
        QCOMPARE(proposed, QStringLiteral("DR1"));

        // Passing through the vaccine panel with OK ends the handover, even though no dose is
        // given there. The visit is checked after the move to the check-in list.
        form->PanelImmun->ButtonImmNew->click();
        QCOMPARE(form->CurrentPanel, form->PanelVaccine);
        form->PanelVaccine->ButtonVaccOk->click();
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        form->SpeedButtonCheckInClick();
        QCOMPARE(m_fx.Visit(VisitA).value("EMPLOYEE").toString(), QStringLiteral("ANN"));
        QCOMPARE(m_fx.Visit(VisitA).value("LAST_EMP").toString(), QString());
        m_fx.Close(form);
    }

    // The shipped schedule on a new practice: a child two months old has the schedule's
    // due rows; one is approved, given with a billing code naming its vaccine and recorded.
    void shippedSchedule()
    {
        TMessageRecorder messages;
        // The tables are filled first and then read in, both before the panel opens, because the
        // due rows follow from the loaded schedule.
        m_fx.Form->LoadDefaultImmunizations();
        LoadImmunizationSchedule();
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "BABY"}, {"LASTNAME", "BABY"},
                                       {"FULLNAME", "BABY, NEW"}, {"BIRTHDATE", QDate(2007, 4, 15)},
                                       {"SEX", "F"}, {"CLIENTTYPE", "S"}, {"CLIENT", "BABY"}});
        // The billing code names the vaccine DTAP and no dose. The row to be given is DTAP1, and
        // it keeps that code when it is recorded.
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "90700"}, {"DESC", "DTaP vaccine"},
                                    {"IMM_CODE", "DTAP"}});
        m_fx.AddVisit(VisitA, QStringLiteral("BABY"));
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->PanelImmun->SpeedButtonImmunClick();
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        QVERIFY(form->PanelImmun->DBGridVaccDue->rowCount() >= 3);
        QVERIFY(form->FindNavButton(6)->font().bold());
        TTable &view = *form->TableVaccDue;
        qint64 dtap = 0;
        // Takes the first due DTaP row: once dtap is set, the last condition keeps later doses
        // from replacing it. The loop runs to the end of the view, so the test has to go back to
        // the row before it toggles it.
        for (view.First(); !view.Eof(); view.Next())
            if (view.FieldByName(QStringLiteral("IMM_CODE")).AsString().startsWith(u"DTAP")
                && view.FieldByName(QStringLiteral("STATUS")).AsString() == u"3" && !dtap)
                dtap = view.RecNo();
        QVERIFY(dtap > 0);
        QCOMPARE(Row(dtap).value("STATUS").toString(), QStringLiteral("3"));
        QVERIFY(view.GotoRecord(dtap));
        form->PanelImmun->SpeedButtonVaccToggle->click();
        QCOMPARE(Row(dtap).value("STATUS").toString(), QStringLiteral("2"));
        form->PanelImmun->ButtonImmNew->click();
        QCOMPARE(form->CurrentPanel, form->PanelVaccine);
        OnRow(*form, dtap, QStringLiteral("90700"));
        form->PanelVaccine->ButtonVaccGiven->click();
        form->PanelVaccine->ButtonVaccOk->click();
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        const QVariantMap given = Row(dtap);
        QCOMPARE(given.value("STATUS").toString(), QStringLiteral("1"));
        QCOMPARE(given.value("POSTED").toString(), QStringLiteral("True"));
        QCOMPARE(given.value("VISIT").toString(), QString::number(VisitA));
        QCOMPARE(given.value("IMM_CODE").toString(), QStringLiteral("DTAP1"));
        QCOMPARE(given.value("BILL_CODE").toString(), QStringLiteral("90700"));
        // The recorded dose is in DBGridImmun at once, without the window being opened again.
        QCOMPARE(form->PanelImmun->DBGridImmun->rowCount(), 1);
        m_fx.Close(form);
        m_fx.Clear(*m_fx.Form->ImmLookup);
        m_fx.Clear(*m_fx.Form->ImmSchedule);
        m_fx.Add(*m_fx.Form->ImmLookup, {{"CODE", "A"}, {"DESC", "Vaccine A"}});
    }

    // An eight-year-old girl with nothing on file, her visit clicked in the check-in list and
    // the immunization button clicked once: the shipped schedule's first doses and the
    // yearly influenza dose are listed at once, and stored as due.
    void firstOpeningListsTheDueDoses()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenShippedScheduleFor(QStringLiteral("GIRL"));
        QVERIFY(form);
        QStringList listed;
        QTableWidget *grid = form->PanelImmun->DBGridVaccDue;
        // Column 0 holds the dose and column 1 its status. Taking the rows that read "Due" leaves
        // out pending ones, which show a date there.
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 1)->text() == u"Due")
                listed << grid->item(row, 0)->text();
        listed.sort();
        const QStringList due{"Hep A #1", "Hep B #1", "IPV #1", "Influenza", "MMR #1",
                              "Varicella #1"};
        QCOMPARE(listed, due);
        QStringList stored;
        // Each text has the form "STATUS|IMM_CODE|DESC", and section with 1, 1 takes the code in
        // the middle. The six codes are the stored side of the six doses listed above, from FLU
        // for Influenza to VAR1.
        for (const QString &row : Rows(QStringLiteral("GIRL")))
            if (row.startsWith(u"3|"))
                stored << row.section(u'|', 1, 1);
        stored.sort();
        QCOMPARE(stored, (QStringList{"FLU", "HEPA1", "HEPB1", "IPV1", "MMR1", "VAR1"}));
        QVERIFY(form->FindNavButton(6)->font().bold());
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        m_fx.Close(form);
        UnloadShippedSchedule();
    }

    // With no schedule loaded an empty due list is no "nothing due": the panel says why and
    // names the command that loads the shipped schedule.
    void dueListSaysWhenNoScheduleIsLoaded_data()
    {
        QTest::addColumn<bool>("shipped");
        QTest::newRow("shipped schedule") << true;
        QTest::newRow("schedule tables empty") << false;
    }

    void dueListSaysWhenNoScheduleIsLoaded()
    {
        QFETCH(bool, shipped);
        // In the second case the schedule tables are emptied as well, so LoadImmunizationSchedule,
        // called in OpenScheduleFor, finds no schedule to load.
        if (shipped)
            m_fx.Form->LoadDefaultImmunizations();
        else
            UnloadShippedSchedule();
        TMessageRecorder messages;
        // Patients stay in the database between the two cases, so each case adds one under its own
        // code.
        TEMRForm *form = OpenScheduleFor(shipped ? QStringLiteral("SCHED")
                                                 : QStringLiteral("NOSCHED"));
        QVERIFY(form);
        QLabel *notice = form->findChild<QLabel *>(QStringLiteral("LabelNoSchedule"));
        QVERIFY(notice);
        // isVisible needs the window itself to be shown, which OpenScheduleFor has done. The
        // notice and the due rows take turns: with a schedule there are rows and no notice,
        // without one there is the notice and no row.
        QCOMPARE(notice->isVisible(), !shipped);
        QCOMPARE(form->PanelImmun->DBGridVaccDue->rowCount() > 0, shipped);
        if (!shipped)
            QCOMPARE(notice->text(),
                     QStringLiteral("No vaccine schedule is loaded, so no immunization is shown "
                                    "as due. Load the shipped schedule with Utilities > "
                                    "Miscellaneous > Update Immunizations."));
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        m_fx.Close(form);
        UnloadShippedSchedule();
    }

    // The girl checked in through the check-in form, and the immunization button pressed
    // straight after, without a click on her row: the due doses are listed at once.
    void dueDosesListedRightAfterCheckIn()
    {
        TMessageRecorder messages;
        m_fx.Form->LoadDefaultImmunizations();
        LoadImmunizationSchedule();
        AddGirl(QStringLiteral("GIRLC"));
        // The test adds no visit of its own here; the check-in form has to create it.
        TEMRForm *form = m_fx.OpenList();
        form->show();
        QTest::mouseClick(form->PanelCheckInList->ButtonCheckInNew, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        // A control gets the focus only in the active window, so the window is made active before
        // setFocus.
        QApplication::setActiveWindow(form);
        form->PanelCheckIn->DBEditPatient->setFocus();
        QTest::keyClicks(form->PanelCheckIn->DBEditPatient, QStringLiteral("GIRLC"));
        // Clicking into the provider control takes the focus from the patient control, as when a
        // user goes on to the next field, and the typed patient code is taken over.
        QTest::mouseClick(form->PanelCheckIn->DBEditCIProvider, Qt::LeftButton);
        QTest::keyClicks(form->PanelCheckIn->DBEditCIProvider, QStringLiteral("DR1"));
        QTest::mouseClick(form->PanelCheckIn->ButtonCIOK, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        // Nothing is selected in between, so the visit just checked in has to be the current one
        // already when the panel works out its rows.
        QTest::mouseClick(form->FindNavButton(6), Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelImmun);
        QStringList listed;
        QTableWidget *grid = form->PanelImmun->DBGridVaccDue;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 1)->text() == u"Due")
                listed << grid->item(row, 0)->text();
        listed.sort();
        QCOMPARE(listed, (QStringList{"Hep A #1", "Hep B #1", "IPV #1", "Influenza", "MMR #1",
                                      "Varicella #1"}));
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        m_fx.Close(form);
        UnloadShippedSchedule();
    }

    // Two approved doses given through the vaccine panel by clicks and keys: Hep A, which no
    // billing code on file gives, is recorded without one with its lot, date and giver;
    // Varicella, which code 90716 gives, is refused without a code, naming the dose, and
    // recorded once the code is typed. Approved rows name their approver, due rows nobody.
    void givenWithAndWithoutBillingCode()
    {
        TMessageRecorder messages;
        // With this code on file Varicella is a billed vaccine. No code on file names HEPA, so a
        // dose of Hep A can be recorded without one.
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "90716"}, {"DESC", "Varicella vaccine"},
                                    {"IMM_CODE", "VAR"}});
        TEMRForm *form = OpenShippedScheduleFor(QStringLiteral("GIRLB"));
        QVERIFY(form);
        QTableWidget *due = form->PanelImmun->DBGridVaccDue;
        // The row is searched by its text for each dose, so it does not matter if approving the
        // first one changes the order of the grid.
        for (const char *dose : {"Hep A #1", "Varicella #1"}) {
            QVERIFY(ClickRow(due, QLatin1String(dose)));
            QTest::mouseClick(form->PanelImmun->SpeedButtonVaccToggle, Qt::LeftButton);
        }
        QCOMPARE(Cell(due, QStringLiteral("Hep A #1"), 1), QStringLiteral("Approved"));
        QCOMPARE(Cell(due, QStringLiteral("Hep A #1"), 2), QStringLiteral("Ann Clerk"));
        QCOMPARE(Cell(due, QStringLiteral("Hep B #1"), 2), QString());

        QTest::mouseClick(form->PanelImmun->ButtonImmNew, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelVaccine);
        QTableWidget *approved = form->PanelVaccine->DBGridVaccApproved;
        QVERIFY(ClickRow(approved, QStringLiteral("Hep A #1")));
        QTest::keyClicks(form->PanelVaccine->DBEditVaccLot, QStringLiteral("HA-77"));
        QTest::mouseClick(form->PanelVaccine->ButtonVaccGiven, Qt::LeftButton);
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));

        QVERIFY(ClickRow(approved, QStringLiteral("Varicella #1")));
        QTest::mouseClick(form->PanelVaccine->ButtonVaccGiven, Qt::LeftButton);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Varicella #1 has no billing code: enter the vaccine's billing "
                                "code ([F5] lists them)."));
        QCOMPARE(form->focusWidget(), form->PanelVaccine->DBEditVaccBillCode);
        // Hep A is stored as given while Varicella is not: the refused press has written nothing.
        QCOMPARE(GivenRows(QStringLiteral("GIRLB")).size(), 1);
        QTest::keyClicks(form->PanelVaccine->DBEditVaccBillCode, QStringLiteral("90716"));
        QTest::mouseClick(form->PanelVaccine->ButtonVaccGiven, Qt::LeftButton);
        QTest::mouseClick(form->PanelVaccine->ButtonVaccOk, Qt::LeftButton);
        // The one message is the refusal above; giving the dose again and pressing OK have added
        // none.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(form->CurrentPanel, form->PanelImmun);

        const QMap<QString, QVariantMap> given = GivenRows(QStringLiteral("GIRLB"));
        // QMap returns its keys in sorted order, so the list can be compared directly. Each of the
        // two doses is checked for the same visit, giver and date.
        QCOMPARE(given.keys(), (QStringList{"HEPA1", "VAR1"}));
        for (const QVariantMap &row : given) {
            QCOMPARE(row.value("POSTED").toString(), QStringLiteral("True"));
            QCOMPARE(row.value("VISIT").toString(), QString::number(VisitA));
            QCOMPARE(row.value("PROVIDER").toString(), QStringLiteral("ANN"));
            QCOMPARE(row.value("DATE").toString(), DateToShortText(Today()));
        }
        QCOMPARE(given["HEPA1"].value("BILL_CODE").toString(), QString());
        QCOMPARE(given["HEPA1"].value("LOT").toString(), QStringLiteral("HA-77"));
        QCOMPARE(given["VAR1"].value("BILL_CODE").toString(), QStringLiteral("90716"));
        QCOMPARE(form->PanelImmun->DBGridImmun->rowCount(), 2);
        m_fx.Close(form);
        UnloadShippedSchedule();
        // Code 90716 has to go again, because init does not clear the billing codes. The three
        // usual ones are then put back.
        m_fx.Clear(*m_fx.Form->Code);
        AddCodes();
    }

    // The received list: a new recorded row gets fresh sync keys and the immunization
    // list's description; while the history window holds the table nothing is rebuilt.
    void receivedList()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenImmunizations();
        QVERIFY(form);
        TTable &imm = *form->TableImm;
        // Tag 99 marks the table as held by the history window while the row is entered. It goes
        // back to 0 after Post, so the panel works as usual again.
        imm.SetTag(99);
        imm.Insert();
        imm.FieldByName(QStringLiteral("STATUS")).SetAsString(QStringLiteral("1"));
        imm.FieldByName(QStringLiteral("IMM_CODE")).SetAsString(QStringLiteral("A"));
        imm.FieldByName(QStringLiteral("REFUSED")).SetAsBoolean(true);
        imm.FieldByName(QStringLiteral("SYNC_STAT")).SetAsInteger(1);
        imm.Post();
        imm.SetTag(0);
        // The test has set no description, sync keys or visit, so these were filled in along with
        // Insert and Post. The description is the list's text for A with the refusal added to it.
        QCOMPARE(imm.FieldByName(QStringLiteral("DESC")).AsString(),
                 QStringLiteral("Vaccine A - Refused"));
        QCOMPARE(imm.FieldByName(QStringLiteral("SYNC_ID")).AsInteger(), 3);
        QVERIFY(imm.FieldByName(QStringLiteral("SYNC_REC")).AsInteger() > 0);
        QCOMPARE(imm.FieldByName(QStringLiteral("VISIT")).AsInteger(), VisitA);
        m_fx.Close(form);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // QApplication has to be there before the first widget, and it has to outlive the test object,
    // which is why it is declared first.
    QApplication app(argc, argv);
    TstImmunizations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_immunizations.moc"
