#include "emrfixture.h"
#include "fakevisitcontext.h"

#include "emr/recallpanel.h"
#include "emr/vitalspanel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

// Panels of the Medical Records window built over a small visit context of the test's own,
// without the window: what they store of the visit row, which notices they raise and what
// they ask of the window.

namespace {

constexpr qint64 VisitA = 30000001;

void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class TstEMRPanels : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    std::unique_ptr<TFakeVisitContext> Context(const QVariantMap &visit = {})
    {
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), visit);
        auto context = std::make_unique<TFakeVisitContext>(*m_fx.Form->Visit,
                                                           *m_fx.Form->Patient, recno);
        context->Age = {2, 3, 10};
        return context;
    }

    QString Stored(const char *field)
    {
        return m_fx.Visit(VisitA).value(QLatin1String(field)).toString();
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Recall);
        m_fx.SecurityOff();
        CurrentEmployee = QStringLiteral("ANN");
    }

    // Entering the vitals stamps their first recorder. A measure typed while the panel shows
    // is converted, raises the vitals-changed notice, and leaving the panel stores it under
    // the clinician who typed it, the row kept in edit and held again. Nothing typed leaves
    // the recorder as it was; a change of the row while another panel shows raises nothing.
    void vitalsStoreWhatIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("recorder");
        QTest::addColumn<QString>("centimetres");
        QTest::newRow("typed") << "60" << "DR1" << "152.40";
        QTest::newRow("nothing typed") << "" << "ANN" << "";
    }
    void vitalsStoreWhatIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, recorder);
        QFETCH(QString, centimetres);
        auto context = Context();
        auto *vitals = new TVitalsPanel(*context);
        // Another panel shows: a change of the row is no change of the vitals.
        context->Visit().FieldByName(QStringLiteral("COMPLAINT")).SetAsString(QStringLiteral("cough"));
        QVERIFY(!context->VitalsChanged());

        QVERIFY(context->ShowPanel(vitals));
        vitals->Prepare();
        QCOMPARE(Stored("VITALS"), QStringLiteral("ANN"));
        QVERIFY(context->VisitEditing());
        QVERIFY(context->HasLeaveHook());
        QCOMPARE(vitals->PanelHC->isHidden(), false); // under three years

        CurrentEmployee = QStringLiteral("DR1");
        if (!typed.isEmpty()) {
            Type(vitals->DBEditVitalHeightInch, typed);
            QCOMPARE(vitals->DBEditVitalHeightCm->text(), QStringLiteral("152.40"));
            QVERIFY(context->VitalsChanged());
        }
        const int held = context->HeldRows;
        QVERIFY(context->ShowPanel(nullptr)); // leaving runs the panel's leave hook
        QVERIFY(!context->VitalsChanged());
        QCOMPARE(Stored("VITALS"), recorder);
        QCOMPARE(Stored("HT_CM"), centimetres);
        QCOMPARE(context->HeldRows, held + (typed.isEmpty() ? 0 : 1));
        QVERIFY(context->VisitEditing());
    }

    // Cancel drops what was typed with the row's edit, clears the notice and goes back to the
    // check-in; OK goes there keeping it for the window's save. The further blood pressures
    // open through the window's modal seam.
    void vitalsButtonsAskTheWindow()
    {
        auto context = Context({{"VITALS", "DR1"}, {"TEMP_F", 98.6}});
        auto *vitals = new TVitalsPanel(*context);
        QVERIFY(context->ShowPanel(vitals));
        vitals->Prepare();
        Type(vitals->DBEditVitalTempF, QStringLiteral("101"));
        QVERIFY(context->VitalsChanged());
        QTest::mouseClick(vitals->ButtonVitalsCancel, Qt::LeftButton);
        QVERIFY(!context->VitalsChanged());
        QCOMPARE(context->Asked.last(), QStringLiteral("CheckIn"));
        QCOMPARE(Stored("TEMP_F"), QStringLiteral("98.60"));
        QCOMPARE(Stored("VITALS"), QStringLiteral("DR1"));
        QCOMPARE(vitals->DBEditVitalTempF->text(), QStringLiteral("98.60"));

        context->Visit().Edit();
        QTest::mouseClick(vitals->SpeedButtonBP, Qt::LeftButton);
        QCOMPARE(context->Asked.last(), QStringLiteral("RunModal"));
        QTest::mouseClick(vitals->ButtonPlan, Qt::LeftButton);
        QCOMPARE(context->Asked.last(), QStringLiteral("Assessment"));
    }

    // The reminders panel reads the patient's reminders through a table of its own: from
    // today on, or with the past ones once the box is ticked; OK goes back to the visit, or
    // to the history for a patient without one.
    void recallsListThePatientsReminders()
    {
        const QList<std::pair<const char *, QDate>> rows{
            {"SMITH", QDate(2007, 1, 10)}, {"SMITH", QDate(2007, 9, 1)},
            {"SMITH", QDate(2008, 2, 1)},  {"DOE", QDate(2007, 10, 1)}};
        for (const auto &[patient, date] : rows)
            m_fx.Add(*m_fx.Form->Recall, {{"PATIENT", patient}, {"DATE", date},
                                          {"EMPLOYEE", "DR1"}, {"DESC", "Checkup"},
                                          {"NOTES", QStringLiteral("note %1").arg(date.month())}});
        auto context = Context();
        auto *recall = new TRecallPanel(*context);
        recall->OpenTables();
        QVERIFY(recall->TableRecall->Active());
        QCOMPARE(recall->TableRecall->objectName(), QStringLiteral("TableRecall"));
        QCOMPARE(recall->OwnTables(), QList<TTable *>{recall->TableRecall});

        recall->SpeedButtonRecallClick();
        QCOMPARE(context->Shown, recall);
        const auto dates = [recall] {
            QStringList texts;
            for (int r = 0; r < recall->DBGridRecall->rowCount(); ++r)
                texts << recall->DBGridRecall->item(r, 0)->text();
            return texts;
        };
        QCOMPARE(dates(), (QStringList{"09/01/2007", "02/01/2008"}));
        QCOMPARE(recall->DBMemoRecall->toPlainText(), QStringLiteral("note 9"));
        QTest::mouseClick(recall->CheckBoxRecall, Qt::LeftButton);
        QCOMPARE(dates(), (QStringList{"01/10/2007", "09/01/2007", "02/01/2008"}));

        QTest::mouseClick(recall->ButtonRecallOK, Qt::LeftButton);
        QCOMPARE(context->Asked.last(), QStringLiteral("CurrentVisit"));
        context->PatientMode = true;
        QTest::mouseClick(recall->ButtonRecallCancel, Qt::LeftButton);
        QCOMPARE(context->Asked.last(), QStringLiteral("History"));

        // Without a patient the panel does not show.
        context->Shown = nullptr;
        context->ClearSelectedPatient();
        recall->SpeedButtonRecallClick();
        QCOMPARE(context->Shown, nullptr);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstEMRPanels test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_emrpanels.moc"
