/*
 * Drives the maintenance windows as a person would and then reads the practice's tables to see
 * what really changed. The windows are modal, so a test first plans its clicks with InNextModal
 * and only then starts the command or opens the practice, which blocks until the window closes.
 * Results are read through separate cursors, which leave the form's own tables undisturbed. The
 * registered forms and upgrade hooks are global and are set up and cleared around each test.
 */
#include "signonfixture.h"

#include "data/versionupgrade.h"
#include "framework/formregistry.h"
#include "shell/maintenancecommands.h"
#include "shell/mainform.h"
#include "shell/rebuildform.h"
#include "shell/reindexform.h"
#include "shell/updateform.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Runs what a person does in the window once it is up as the modal window; another modal
// window met meanwhile, or none within ten seconds, is closed and fails the test.
template <class TWindow>
void InNextModal(std::function<void(TWindow &)> act)
{
    // On the heap because this function returns before the window appears; the timer deletes
    // itself once it has acted.
    auto *timer = new QTimer;
    // Shared, since the count must outlive this call and a non-mutable lambda could not change a
    // plain copy.
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *window = qobject_cast<TWindow *>(modal);
        // Keeps waiting only while no modal window is up: 1000 ticks of 10 ms make the ten
        // seconds. A modal window of another kind ends the wait at once.
        if (!window && !modal && ++*waited < 1000)
            return;
        // Stopped before the clicks, because they may run an event loop in which a further tick
        // would act a second time.
        timer->stop();
        timer->deleteLater();
        if (!window) {
            if (modal)
                modal->close();
            // Returns from this lambda only, so the clicks are skipped but the test function
            // itself goes on.
            QFAIL("the expected window is not up");
        }
        act(*window);
    });
    timer->start(10);
}

void Click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Opens its own table for every count, so the result comes from the stored data and not from the
// position or state of the form's table.
qint64 Count(TFileForm &form, int tag)
{
    TTable cursor(form.Database());
    cursor.SetTableName(form.TableByTag(tag)->TableName());
    cursor.Open();
    return cursor.RecordCount();
}

qint64 Version(TFileForm &form)
{
    TTable firm(form.Database());
    firm.SetTableName(form.Firm->TableName());
    firm.Open();
    return firm.FieldByName(QStringLiteral("VERSION")).AsInteger();
}

} // namespace

class TstMaintenanceForms : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ResetProgramValues();
        ResetFormRegistry();
        RegisterMaintenanceForms();
    }

    void cleanup()
    {
        SetUpgradeHooks({});
        ResetFormRegistry();
    }

    // Ticks a single table in the picker and checks that the rebuild touches no other.
    // Transactions start with two lines, one without a date, and must end with one.
    void rebuildOfTheTablesTickedInThePicker()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TFileForm &form = fixture.Form();
        AddThroughOwnCursor(*form.Tran, {{"INVOICE", 1}, {"DATE", QDate(2024, 1, 2)}});
        AddThroughOwnCursor(*form.Tran, {{"INVOICE", 1}});
        AddThroughOwnCursor(*form.Appt, {{"COLOR", 0}});
        TMainForm mainForm;
        mainForm.show();

        TMessageRecorder recorder;
        // Planned before RunCommand, which does not return until the picker has been answered.
        InNextModal<TRebuildForm>([](TRebuildForm &picker) {
            QVERIFY(!picker.CheckBoxPalm->isHidden());
            QVERIFY(picker.CheckBoxEncrypt->isHidden());
            Click(picker.BitBtnNone);
            // List rows count from zero and tables from one, so table 12 is at row 11. The None
            // button has cleared the other ticks first.
            picker.CheckListBox1->item(12 - 1)->setCheckState(Qt::Checked);
            Click(picker.BitBtnOK);
        });
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuRebuildData")));

        // Only the ticked table: the line without a date is dropped, the appointment stays.
        QCOMPARE(Count(form, 12), 1);
        QCOMPARE(Count(form, 7), 1);
        QVERIFY(recorder.Last().text.startsWith(QStringLiteral("Records not carried over:")));
        // The progress window is kept after the work but must no longer show, and the form's own
        // table must be open again.
        QVERIFY(ReindexForm && ReindexForm->isHidden());
        QVERIFY(form.Tran->Active());
    }

    void pickerCancelledRunsNothing()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TFileForm &form = fixture.Form();
        // A line without a date, which a rebuild would drop; its survival shows that Cancel
        // stopped the work.
        AddThroughOwnCursor(*form.Tran, {{"INVOICE", 1}});
        TMainForm mainForm;
        mainForm.show();

        TMessageRecorder recorder;
        InNextModal<TRebuildForm>([](TRebuildForm &picker) { Click(picker.BitBtnCancel); });
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuRebuildData")));
        QCOMPARE(Count(form, 12), 1);
        QCOMPARE(recorder.Count(), 0);
    }

    void updateWindowDecidesTheUpgrade_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    // Writes an old version number into the practice and starts it again. OK must raise the number
    // to DataVersion, while Cancel must abort the start and leave 6010.
    void updateWindowDecidesTheUpgrade()
    {
        QFETCH(bool, ok);
        TPracticeFixture practice;
        // The block ends the first start and closes its cursor, so that the second start meets the
        // practice afresh with the old number.
        QUIL_REQUIRE_PRACTICE(practice);
        {
            TFakeFileFormHost host;
            auto form = practice.Start(host);
            TTable firm(form->Database());
            firm.SetTableName(form->Firm->TableName());
            firm.Open();
            firm.Edit();
            firm.FieldByName(QStringLiteral("VERSION")).SetAsInteger(6010);
            firm.Post();
        }
        // The backup offered first runs in its upgrade mode and comes back to the question.
        int backups = 0;
        SetUpgradeBackup([&backups] { ++backups; });
        InNextModal<TUpdateForm>([ok](TUpdateForm &update) {
            QCOMPARE(update.windowTitle(), QStringLiteral("Quillomar 8.00 Update"));
            Click(update.BitBtnBackup);
            // The backup must not count as an answer: the window stays up for the click on OK or
            // Cancel.
            QVERIFY(update.isVisible());
            Click(ok ? update.BitBtnOK : update.BitBtnCancel);
        });
        TFakeFileFormHost host;
        auto form = practice.Start(host);
        // Taken back because the hook holds a reference to the local counter.
        SetUpgradeBackup({});
        QCOMPARE(backups, 1);
        QCOMPARE(form->Aborted, !ok);
        QCOMPARE(Version(*form), ok ? TFileForm::DataVersion : 6010);
    }
};

QTEST_MAIN(TstMaintenanceForms)
#include "tst_maintenanceforms.moc"
