/*
 * Operates the vaccine code list and the schedule editor through their real widgets and then
 * checks what reached the tables. RunEditor and RunList hand a callback to a TDialogRecorder
 * before opening the form, and the callback clicks and types while the dialog is up. ScheduleRows
 * and LookupField read the outcome afterwards through tables of their own. The practice is started
 * before a test and stopped after it. The due computation works from a schedule held in memory, so
 * rows added straight to the tables count there only after LoadImmunizationSchedule.
 */
#include "immunizationfixture.h"

#include "clinical/immlistform.h"
#include "clinical/immschedform.h"
#include "clinical/immschedulerules.h"
#include "clinical/immunizationdue.h"
#include "clinical/immunizationschedule.h"
#include "data/views/tablemodel.h"
#include "framework/datagrid.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The vaccine code list and the schedule editor, driven as staff use them.
class TstImmSchedule : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests in this class; init() starts it and cleanup() stops it, so a test
    // finds it running and must not keep anything from it for the next one.
    TImmunizationPractice m_practice;

    using TSteps = std::function<void(TImmSchedForm &)>;

    // Opens the editor on a code (a new vaccine for an empty one) as the menu does; the
    // steps drive it while it is up. The editor's result.
    int RunEditor(const QString &code, const TSteps &steps)
    {
        // Stays -1 when no schedule editor came up, which differs from both QDialog::Rejected (0)
        // and QDialog::Accepted (1).
        int result = -1;
        // The recorder has to exist before the form is opened, because its answer is what operates
        // the dialog and closes it.
        TDialogRecorder dialogs;
        dialogs.Answer([&](QDialog &dialog) {
            auto *editor = qobject_cast<TImmSchedForm *>(&dialog);
            // Any other dialog is answered with 0, the value of QDialog::Rejected, and the steps
            // are not run on it.
            if (!editor)
                return 0;
            // QCOMPARE and QVERIFY return only from the function they stand in. After a failed
            // check inside the steps, control comes back here and the test goes on, with the
            // failure already recorded.
            steps(*editor);
            // The result is copied while the dialog still exists; the steps are expected to have
            // pressed OK or Cancel by now.
            result = dialog.result();
            return result;
        });
        TImmSchedForm *editor = nullptr;
        CreateLocalisedForm(editor);
        if (code.isEmpty())
            editor->NewSchedule();
        else
            editor->EditSchedule(code);
        // Carries out deletions requested with deleteLater() now, as they would otherwise wait for
        // an event loop that the test body does not run. RunList needs no such step for its form,
        // which it owns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result;
    }

    // The stored schedule rows of a code in dose order.
    QList<QVariantMap> ScheduleRows(const QString &code)
    {
        TTable rows;
        // A separate table with the same settings, so that reading the rows does not move the data
        // module's own ImmSchedule.
        CloneTableSettings(rows, *m_practice.Form().ImmSchedule);
        // This index is keyed by code and then dose number, as the FindKey({"TV", 2}) in gridKeys
        // shows, and that gives the dose order.
        rows.SetIndexName(QStringLiteral("CODE"));
        rows.Open();
        QList<QVariantMap> list;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            // Stored text is compared without its padding, so the code passed in must have no
            // blanks around it. The whole table is walked, and a code without rows gives an empty
            // list.
            if (rows.FieldByName("CODE").AsString().trimmed() != code)
                continue;
            QVariantMap row;
            for (const char *name : {"SEQ_NUM", "DESC", "BASIS", "BASE_CODE", "DUE_AGE",
                                     "DATE_FACT", "REQUIRED", "INTERVAL_START", "INTERVAL",
                                     "INTERVAL_FACT"}) {
                const TField field = rows.FieldByName(QLatin1String(name));
                // Logical fields stay booleans for toBool(); the others become trimmed text, so a
                // dose number is compared as "1" and an empty field as "".
                row.insert(QLatin1String(name), field.Def().Kind == TFieldKind::Logical
                                                    ? QVariant(field.AsBoolean())
                                                    : QVariant(field.AsString().trimmed()));
            }
            list << row;
        }
        return list;
    }

    QString LookupField(const QString &code, const char *field)
    {
        TTable lookup;
        CloneTableSettings(lookup, *m_practice.Form().ImmLookup);
        lookup.SetIndexName(QStringLiteral("CODE"));
        lookup.Open();
        if (!lookup.FindKey({code}))
            return QStringLiteral("<none>");
        return lookup.FieldByName(QLatin1String(field)).AsString().trimmed();
    }

    // Sends real key presses, so the control's own input handling runs, which setText() would
    // partly bypass. The text goes in at the cursor and does not replace what is already there.
    static void TypeInto(QWidget *control, const QString &text)
    {
        QTest::keyClicks(control, text);
    }

    // Puts the grid on a cell of a dose, as a click does.
    static void GoToCell(TImmSchedForm &editor, int row, int column)
    {
        // Rows count from 0 and doses from 1, so dose 2 is row 1.
        editor.DBGridSchedule->setCurrentIndex(editor.ScheduleModel()->index(row, column));
    }

    // Fills in the code and the name without pressing OK, leaving the steps free to go on to the
    // type, the grid or the save.
    static void NewVaccine(TImmSchedForm &editor, const QString &code, const QString &name)
    {
        TypeInto(editor.EditCode, code);
        TypeInto(editor.DBEditName, name);
    }

    // Gives vaccine TV with doses TV1 and TV2. The load has to come after the rows are added,
    // since the schedule in memory does not follow the tables by itself.
    void AddSeriesTV()
    {
        m_practice.AddTwoDoseSeries();
        LoadImmunizationSchedule();
    }

    // Runs the code list as the menu does and lets steps drive it; its close code.
    int RunList(const std::function<void(TImmListForm &)> &steps)
    {
        TDialogRecorder dialogs;
        dialogs.Answer([&](QDialog &dialog) {
            auto *list = qobject_cast<TImmListForm *>(&dialog);
            if (list)
                steps(*list);
            // Reports the result that the steps' own clicks left on the dialog, so the list closes
            // as it would for a user.
            return dialog.result();
        });
        TImmListForm *list = nullptr;
        CreateLocalisedForm(list);
        // The owner deletes the list on return, after Execute has given its close code. The
        // reference the steps receive must not be kept beyond that.
        const std::unique_ptr<TImmListForm> owner(list);
        return list->Execute(1);
    }

    // Reads a column from the grid's model, top to bottom, so the result shows the order the user
    // sees under the current sorting.
    static QStringList ListColumn(TImmListForm &list, int column)
    {
        QStringList texts;
        TTableModel *model = list.DBGrid1->TableModel();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->data(model->index(row, column)).toString().trimmed();
        return texts;
    }

private slots:
    // Qt Test runs this before each test function and before each row of a data-driven one, so
    // gridKeys starts the practice nine times.
    void init()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
    }
    void cleanup()
    {
        m_practice.Stop();
    }

    // The steps leave the type alone and stay out of the grid, so the values checked are what
    // saving gives by default: type S, sex B and one dose with basis N, described by the name and
    // its dose number.
    void newSeriesSavedWithoutTheGridGetsOneDose()
    {
        const int result = RunEditor({}, [&](TImmSchedForm &editor) {
            NewVaccine(editor, "zz", "Zeta");
            // The code is already in capitals before OK is pressed, which is why the lookups below
            // ask for ZZ.
            QCOMPARE(editor.EditCode->text(), QStringLiteral("ZZ"));
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(LookupField("ZZ", "TYPE"), QStringLiteral("S"));
        QCOMPARE(LookupField("ZZ", "SEX"), QStringLiteral("B"));
        const QList<QVariantMap> rows = ScheduleRows("ZZ");
        // The size is checked before the row is used: a failed QCOMPARE returns here, so rows[0]
        // is not read from an empty list.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["SEQ_NUM"].toString(), QStringLiteral("1"));
        QCOMPARE(rows[0]["BASIS"].toString(), QStringLiteral("N"));
        QCOMPARE(rows[0]["DESC"].toString(), QStringLiteral("Zeta #1"));
        // The engine's schedule was loaded again on OK.
        QVERIFY(ImmCodes.contains("ZZ"));
    }

    // Builds three doses and marks only the third as required. Doses 1 and 2 keep basis N, while
    // dose 3 gets basis S and the code of the dose before it.
    void requiredDoseIsTimedFromThePreviousOne()
    {
        TMessageRecorder messages;
        RunEditor({}, [&](TImmSchedForm &editor) {
            NewVaccine(editor, "ZZ", "Zeta");
            // Stands in for moving into the grid. Row 0 can be edited right after it, although the
            // steps have added no dose.
            editor.DBGridScheduleEnter();
            QVERIFY(editor.SetGridCell(0, TImmSchedForm::ColDueAge, "2"));
            for (int dose = 2; dose <= 3; ++dose) {
                // The Down key on the last row adds the next dose. For dose 2 the grid stands on
                // row 0, for dose 3 on row 1, and LastDose follows each time.
                GoToCell(editor, dose - 2, TImmSchedForm::ColDueAge);
                QTest::keyClick(editor.DBGridSchedule, Qt::Key_Down);
                QCOMPARE(editor.LastDose, dose);
            }
            GoToCell(editor, 2, TImmSchedForm::ColRequired);
            QTest::keyClick(editor.DBGridSchedule, Qt::Key_T);
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
        });
        // Saving must not have raised any message; the recorder was set up before the editor
        // opened so that it would catch one.
        QCOMPARE(messages.Count(), 0);
        const QList<QVariantMap> rows = ScheduleRows("ZZ");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]["DUE_AGE"].toString(), QStringLiteral("2"));
        QCOMPARE(rows[0]["DESC"].toString(), QStringLiteral("Zeta #1"));
        QCOMPARE(rows[1]["BASIS"].toString(), QStringLiteral("N"));
        QCOMPARE(rows[1]["DESC"].toString(), QStringLiteral("Zeta #2"));
        QCOMPARE(rows[2]["BASIS"].toString(), QStringLiteral("S"));
        // The base is the vaccine code with the previous dose number: dose 3 of ZZ counts from
        // ZZ2.
        QCOMPARE(rows[2]["BASE_CODE"].toString(), QStringLiteral("ZZ2"));
        QCOMPARE(rows[2]["DESC"].toString(), QStringLiteral("Zeta #3"));
        QCOMPARE(rows[2]["REQUIRED"].toBool(), true);
    }

    void repeatingRowTakesTheVaccinesName()
    {
        RunEditor({}, [&](TImmSchedForm &editor) {
            NewVaccine(editor, "RV", "Rho");
            editor.ComboBoxType->setCurrentIndex(1);
            // setCurrentIndex() does not emit activated(), the signal for a user's choice. The
            // handler is therefore called here, and the signal is emitted by hand for the two
            // boxes below.
            editor.ComboBoxTypeChange();
            QCOMPARE(editor.Panels->currentWidget(), editor.PanelRepeating);
            TypeInto(editor.DBEditFrequency, "1");
            editor.ComboBoxIntervalFact->setCurrentIndex(3);
            emit editor.ComboBoxIntervalFact->activated(3);
            editor.ComboBoxFrom->setCurrentIndex(0);
            emit editor.ComboBoxFrom->activated(0);
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
        });
        QCOMPARE(LookupField("RV", "TYPE"), QStringLiteral("R"));
        const QList<QVariantMap> rows = ScheduleRows("RV");
        QCOMPARE(rows.size(), 1);
        // A repeating row carries the bare name, without the " #1" that a series dose gets.
        QCOMPARE(rows[0]["DESC"].toString(), QStringLiteral("Rho"));
        QCOMPARE(rows[0]["REQUIRED"].toBool(), false);
        QCOMPARE(rows[0]["INTERVAL"].toString(), QStringLiteral("1"));
        QCOMPARE(rows[0]["INTERVAL_FACT"].toString(), QStringLiteral("Y"));
        // Every post of a repeating row sets the start to the latest dose.
        QCOMPARE(rows[0]["INTERVAL_START"].toString(), QStringLiteral("L"));
    }

    // Each row types its keys into one column of dose 2 and names the field and the value expected
    // there. The field starts as "Months" for the due unit and as true for REQUIRED, so the
    // expected results count from those.
    void gridKeys_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::newRow("w in the due unit") << int(TImmSchedForm::ColDateFact) << "w"
                                           << "DATE_FACT" << "Weeks";
        QTest::newRow("D in the interval unit") << int(TImmSchedForm::ColIntervalFact) << "D"
                                                << "INTERVAL_FACT" << "Days";
        QTest::newRow("y in the due unit") << int(TImmSchedForm::ColDateFact) << "y"
                                           << "DATE_FACT" << "Years";
        // A letter that stands for no unit leaves the old word in place, whereas a blank in the
        // same column clears it.
        QTest::newRow("Q changes nothing") << int(TImmSchedForm::ColDateFact) << "Q"
                                           << "DATE_FACT" << "Months";
        QTest::newRow("blank empties") << int(TImmSchedForm::ColDateFact) << " "
                                       << "DATE_FACT" << "";
        QTest::newRow("y is required") << int(TImmSchedForm::ColRequired) << "y"
                                       << "REQUIRED" << "true";
        QTest::newRow("t then f") << int(TImmSchedForm::ColRequired) << "tf"
                                  << "REQUIRED" << "false";
        QTest::newRow("blank toggles") << int(TImmSchedForm::ColRequired) << " "
                                       << "REQUIRED" << "false";
        // The dose starts as required, so the first blank makes it false and the second makes it
        // true again.
        QTest::newRow("two blanks toggle back") << int(TImmSchedForm::ColRequired) << "  "
                                                << "REQUIRED" << "true";
    }
    void gridKeys()
    {
        QFETCH(int, column);
        QFETCH(QString, keys);
        QFETCH(QString, field);
        QFETCH(QString, stored);
        AddSeriesTV();
        // Dose 2 is required: a blank toggles it off.
        TTable rows;
        CloneTableSettings(rows, *m_practice.Form().ImmSchedule);
        rows.SetIndexName("CODE");
        rows.Open();
        // The row is changed in the table before the editor opens, so that the editor reads
        // REQUIRED as true from the start.
        QVERIFY(rows.FindKey({"TV", 2}));
        rows.Edit();
        rows.FieldByName("REQUIRED").SetAsBoolean(true);
        rows.Post();
        RunEditor("TV", [&](TImmSchedForm &editor) {
            GoToCell(editor, 1, column);
            for (const QChar key : keys)
                QTest::keyClick(editor.DBGridSchedule, key.toLatin1());
            TTable &schedule = editor.ScheduleTable();
            // Makes sure the table's current record followed the grid to dose 2; otherwise the
            // fields read below would belong to another dose.
            QCOMPARE(schedule.FieldByName("SEQ_NUM").AsInteger(), 2);
            const TField value = schedule.FieldByName(field);
            // A logical value is turned into "true" or "false" so that one text column of test
            // data serves both kinds of field.
            QCOMPARE(value.Def().Kind == TFieldKind::Logical
                         ? QString(value.AsBoolean() ? "true" : "false")
                         : value.AsString().trimmed(),
                     stored);
            if (field == u"DATE_FACT") {
                // The unit of YOUNGER is the row's due-age unit.
                QCOMPARE(schedule.FieldByName("YF_FACT").AsString().trimmed(), stored);
                // The grid's own text is checked as well as the record, since the change in one
                // column has to show in another.
                QCOMPARE(editor.ScheduleModel()
                             ->data(editor.ScheduleModel()->index(1, TImmSchedForm::ColYfFact))
                             .toString(),
                         stored);
            }
            QTest::mouseClick(editor.BitBtnCancel, Qt::LeftButton);
        });
        // Cancel dropped the pending edit.
        QCOMPARE(ScheduleRows("TV")[1]["DATE_FACT"].toString(), QStringLiteral("Months"));
    }

    // Removing a dose is not undone by Cancel: after the click and a Cancel the table holds one TV
    // row. This differs from a cell edit, which Cancel drops.
    void removeLastDose()
    {
        AddSeriesTV();
        m_practice.AddVaccine("NS", "No schedule yet", "N");
        RunEditor("TV", [&](TImmSchedForm &editor) {
            QCOMPARE(editor.LastDose, 2);
            QCOMPARE(editor.LabelType->text(), QStringLiteral("Series"));
            // The type of an existing vaccine is shown as a label instead of a choice. isHidden()
            // tells whether this box itself was hidden, whatever its parents are doing.
            QVERIFY(editor.ComboBoxType->isHidden());
            QTest::mouseClick(editor.BitBtnRemoveLastDose, Qt::LeftButton);
            QCOMPARE(editor.LastDose, 1);
            QTest::mouseClick(editor.BitBtnCancel, Qt::LeftButton);
        });
        QCOMPARE(ScheduleRows("TV").size(), 1);
        RunEditor("NS", [&](TImmSchedForm &editor) {
            QCOMPARE(editor.Panels->currentWidget(), editor.PanelNoSchedule);
            QTest::mouseClick(editor.BitBtnRemoveLastDose, Qt::LeftButton);
            // With no dose to remove, the button leaves the count at 0 and does not take it below.
            QCOMPARE(editor.LastDose, 0);
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
        });
        // OK gives a vaccine without a schedule row its one row.
        const QList<QVariantMap> rows = ScheduleRows("NS");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["DESC"].toString(), QStringLiteral("No schedule yet"));
    }

    // The due computation reads the schedule in memory, so the new due age of 6 months counts only
    // if OK loaded the schedule again.
    void okReloadsTheScheduleForTheDueComputation()
    {
        AddSeriesTV();
        m_practice.AddPatient("P1", QDate(2025, 1, 15), "F");
        RunEditor("TV", [&](TImmSchedForm &editor) {
            QVERIFY(editor.SetGridCell(0, TImmSchedForm::ColDueAge, "6"));
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
        });
        // With the old two months the dose would have been due on 15 March 2025, before this day.
        // With six it falls on 15 July, which is still ahead.
        m_practice.SetToday(QDate(2025, 4, 20));
        auto patient = m_practice.PatientCursor("P1");
        auto view = m_practice.View();
        ComputeImmunizationsDue(*patient, *view);
        const QList<TImmRow> rows = m_practice.Rows("P1");
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows[0].Code, QStringLiteral("TV1"));
        // Six months from birth now, not two: pending, not due.
        QCOMPARE(rows[0].Status, QStringLiteral("4"));
        QCOMPARE(rows[0].DueDate, QDate(2025, 7, 15));
    }

    // A failed OK has to leave the editor open with its contents, since the steps go on typing
    // into the same form: first there is no code, then one that is taken. The last checks show
    // that the existing vaccine was left as it was.
    void newCodeMustBeGivenAndNew()
    {
        AddSeriesTV();
        TMessageRecorder messages;
        RunEditor({}, [&](TImmSchedForm &editor) {
            TypeInto(editor.DBEditName, "Nameless");
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
            QCOMPARE(messages.Count(), 1);
            TypeInto(editor.EditCode, "TV");
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
            QCOMPARE(messages.Count(), 2);
            // The second message must name the code that is already in use.
            QVERIFY(messages.Last().text.contains("TV"));
            QTest::mouseClick(editor.BitBtnCancel, Qt::LeftButton);
        });
        QCOMPARE(ScheduleRows("TV").size(), 2);
        QCOMPARE(LookupField("TV", "DESC"), QStringLiteral("Test vaccine"));
    }

    // The code is a value of the query: a quote in it neither breaks the query nor widens it.
    void nextDoseNumberOfACodeWithAQuote()
    {
        AddSeriesTV();
        for (int seq : {1, 2, 3})
            m_practice.AddDose("O'B", seq, "Quoted", "M", seq, 0);
        // The three doses just added make 4 the next number; TV has two doses, so its next is 3.
        QCOMPARE(NextScheduleSeqNum("O'B"), 4);
        QCOMPARE(NextScheduleSeqNum("TV"), 3);
        // Taken as one plain value, this text matches no row and gives 1, like the unknown code
        // below. If its quotes ended the value, rows of other codes would count and the number
        // would be higher.
        QCOMPARE(NextScheduleSeqNum("X' OR 'A'='A"), 1);
        QCOMPARE(NextScheduleSeqNum("NEW"), 1);
    }

    // An empty message means that the delete must go through; otherwise it is the exact refusal
    // expected.
    void deleteChecks_data()
    {
        QTest::addColumn<QString>("billingCode");
        QTest::addColumn<QString>("givenCode");
        QTest::addColumn<QString>("givenStatus");
        QTest::addColumn<QString>("message");
        // The billing code names two vaccines joined by a plus sign, so TV has to be found as one
        // part of the text.
        QTest::newRow("named by a billing code") << "TV+MMR" << "" << ""
            << "This immunization code is being used in at least one billing code. It can "
               "not be deleted.";
        QTest::newRow("given to a patient") << "" << "TV2" << "1"
            << "This immunization code has been given or approved for at least one patient. "
               "It can not be deleted.";
        QTest::newRow("approved for a patient") << "" << "TV" << "2"
            << "This immunization code has been given or approved for at least one patient. "
               "It can not be deleted.";
        // TVX1 begins with the same letters but belongs to vaccine TVX, so it must not hold back
        // the delete of TV.
        QTest::newRow("another vaccine given") << "" << "TVX1" << "1" << "";
        // A dose that is merely due, status 3, does not block the delete, unlike status 1 or 2
        // above.
        QTest::newRow("only due") << "" << "TV1" << "3" << "";
    }
    void deleteChecks()
    {
        QFETCH(QString, billingCode);
        QFETCH(QString, givenCode);
        QFETCH(QString, givenStatus);
        QFETCH(QString, message);
        AddSeriesTV();
        if (!billingCode.isEmpty())
            TImmunizationPractice::Add(*m_practice.Form().Code,
                                       {{"CODE", "90700"}, {"CODE_TYPE", "CH"},
                                        {"IMM_CODE", billingCode}});
        if (!givenCode.isEmpty())
            m_practice.AddImmunization({{"PATIENT", "P1"}, {"STATUS", givenStatus},
                                        {"IMM_CODE", givenCode}, {"DATE", QDate(2025, 3, 1)}});
        TMessageRecorder messages;
        // Answers the "Delete record?" question with Yes, so that the checks behind it are
        // reached.
        messages.Answer(mrYes);
        RunList([&](TImmListForm &list) {
            // Delete acts on the list's current row, so the test first makes sure that this is TV.
            QCOMPARE(list.Table().FieldByName("CODE").AsString().trimmed(), QStringLiteral("TV"));
            QTest::mouseClick(list.BitBtnDelete, Qt::LeftButton);
            QTest::mouseClick(list.BitBtnCancel, Qt::LeftButton);
        });
        // The question comes before the checks. A refused delete therefore shows two messages, and
        // one that goes through shows just the question.
        QCOMPARE(messages.Messages().first().text, QStringLiteral("Delete record?"));
        if (message.isEmpty()) {
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(LookupField("TV", "DESC"), QStringLiteral("<none>"));
            // The schedule rows go together with the vaccine, leaving no doses without a code.
            QCOMPARE(ScheduleRows("TV").size(), 0);
            // The loaded schedule keeps the vaccine until it is loaded again.
            QVERIFY(ImmCodes.contains("TV"));
            LoadImmunizationSchedule();
            QVERIFY(!ImmCodes.contains("TV"));
        } else {
            QCOMPARE(messages.Count(), 2);
            QCOMPARE(messages.Last().text, message);
            QCOMPARE(messages.Last().type, mtInformation);
            QCOMPARE(ScheduleRows("TV").size(), 2);
        }
    }

    void listAndEditorOnTheShippedSchedule()
    {
        m_practice.Form().LoadDefaultImmunizations();
        LoadImmunizationSchedule();
        QStringList byCode;
        QStringList byDesc;
        const int code = RunList([&](TImmListForm &list) {
            byCode = ListColumn(list, 0);
            list.ComboBoxSort->setCurrentIndex(1);
            // The list is sorted by description from here on, so the search text below is matched
            // against descriptions: "diph" finds DTAP.
            list.ComboBoxSortChange();
            byDesc = ListColumn(list, 1);
            QTest::keyClicks(list.EditFind, "diph");
            QCOMPARE(list.Table().FieldByName("CODE").AsString().trimmed(), QStringLiteral("DTAP"));
            // With OK acting as Edit, the data module stands on the chosen vaccine.
            QTest::keyClick(list.EditFind, Qt::Key_Return);
        });
        QCOMPARE(code, int(TImmListForm::ClosedEdit));
        QCOMPARE(byCode, ImmCodes);
        QStringList sorted = byDesc;
        // The expected order ignores case, so the descriptions are compared in capitals.
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return a.toUpper() < b.toUpper();
        });
        QCOMPARE(byDesc, sorted);
        // The list form is gone by now; the choice survives as the position of the data module's
        // table.
        QCOMPARE(m_practice.Form().ImmLookup->FieldByName("CODE").AsString().trimmed(),
                 QStringLiteral("DTAP"));

        const QString name = LookupField("DTAP", "DESC");
        RunEditor("DTAP", [&](TImmSchedForm &editor) {
            QCOMPARE(editor.LastDose, 5);
            QCOMPARE(editor.ScheduleModel()->rowCount(), 5);
            QCOMPARE(editor.Panels->currentWidget(), editor.PanelSeries);
            for (int row = 0; row < 5; ++row)
                QVERIFY(editor.SetGridCell(row, TImmSchedForm::ColYounger,
                                           row == 4 ? "7" : "84"));
            GoToCell(editor, 0, TImmSchedForm::ColDueAge);
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
        });
        const QList<QVariantMap> rows = ScheduleRows("DTAP");
        QCOMPARE(rows.size(), 5);
        // Saving rebuilds the chain for the whole series: row 0 has basis N and no base, while row
        // 2, for example, has basis S, base DTAP2 and a description ending in " #3".
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(rows[row]["BASIS"].toString(), QLatin1String(row == 0 ? "N" : "S"));
            QCOMPARE(rows[row]["BASE_CODE"].toString(),
                     row == 0 ? QString() : QStringLiteral("DTAP%1").arg(row));
            QCOMPARE(rows[row]["DESC"].toString(), name + QStringLiteral(" #%1").arg(row + 1));
        }
    }

    // Four answers are queued for two runs of the command, each opening the list and then the
    // editor. The casts below are unchecked and hold only while the dialogs appear in exactly this
    // order.
    void menuOpensTheEditorFromTheList()
    {
        AddSeriesTV();
        TDialogRecorder dialogs;
        // New from the list, then the editor on the new vaccine.
        dialogs.Answer([](QDialog &dialog) {
            QTest::mouseClick(static_cast<TImmListForm &>(dialog).BitBtnNew, Qt::LeftButton);
            return dialog.result();
        });
        dialogs.Answer([](QDialog &dialog) {
            auto &editor = static_cast<TImmSchedForm &>(dialog);
            NewVaccine(editor, "NV", "New vaccine");
            QTest::mouseClick(editor.BitBtnOK, Qt::LeftButton);
            return dialog.result();
        });
        // Edit on the list's row, then the editor on that vaccine.
        QString edited;
        dialogs.Answer([](QDialog &dialog) {
            auto &list = static_cast<TImmListForm &>(dialog);
            QTest::keyClicks(list.EditFind, "tv");
            QTest::mouseClick(list.BitBtnEdit, Qt::LeftButton);
            return dialog.result();
        });
        dialogs.Answer([&edited](QDialog &dialog) {
            auto &editor = static_cast<TImmSchedForm &>(dialog);
            // The label is copied out while the editor is open, because the form may no longer
            // exist when the test compares it.
            edited = editor.LabelCode->text();
            QTest::mouseClick(editor.BitBtnCancel, Qt::LeftButton);
            return dialog.result();
        });
        RunImmunizationsCommand();
        RunImmunizationsCommand();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Four dialogs mean that both runs went on from the list to the editor and that each
        // queued answer was used.
        QCOMPARE(dialogs.Count(), 4);
        QCOMPARE(dialogs.Dialogs()[0].title, QStringLiteral("Immunization List"));
        QCOMPARE(dialogs.Dialogs()[1].title, QStringLiteral("Immunization Schedule"));
        QCOMPARE(LookupField("NV", "DESC"), QStringLiteral("New vaccine"));
        QCOMPARE(ScheduleRows("NV").size(), 1);
        QCOMPARE(edited, QStringLiteral("TV"));
    }

    // The unit letters work in either case, and an unknown letter gives an empty word.
    void unitWords_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<QString>("word");
        QTest::newRow("d") << QChar(u'd') << "Days";
        QTest::newRow("W") << QChar(u'W') << "Weeks";
        QTest::newRow("m") << QChar(u'm') << "Months";
        QTest::newRow("Y") << QChar(u'Y') << "Years";
        QTest::newRow("q") << QChar(u'q') << "";
    }
    void unitWords()
    {
        QFETCH(QChar, key);
        QFETCH(QString, word);
        QCOMPARE(ScheduleUnitWord(key), word);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstImmSchedule)
#include "tst_immschedule.moc"
