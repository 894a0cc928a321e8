#include "../data/practicefixture.h"

#include "data/engine/sqldriver.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "patients/ledgerview.h"
#include "patients/ledgermodel.h"
#include "patients/patientform.h"
#include "patients/patientsforms.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

// What the patient file reads when it opens, counted in the engine's statements: the
// tabs that are not shown read nothing, and the names and definitions every patient needs
// are read once per opening, however often the set-up moves the cursor.
class TstPatientFileReads : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // The statements of the work that name the table.
    QStringList Reads(TTable &table, const QStringList &statements)
    {
        const QString name = u'"' + table.SqlName().section(u'.', -1).remove(u'"') + u'"';
        QStringList hits;
        for (const QString &sql : statements)
            if (sql.contains(name))
                hits << sql;
        return hits;
    }

    QStringList Traced(const std::function<void()> &work)
    {
        QStringList statements;
        TSqlDriver &driver = m_form->Patient->Database()->Driver();
        driver.SetStatementTrace(
            [&statements](const QString &sql, const TSqlParams &) { statements << sql; });
        work();
        driver.SetStatementTrace({});
        return statements;
    }

    void ClickTab(QWidget *sheet)
    {
        QTabWidget *tabs = PatientForm->PageControl1;
        QTabBar *bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(sheet)).center());
        QCOMPARE(tabs->currentWidget(), sheet);
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        SetDateClock([] { return QDate(2008, 3, 5); });
        RegisterPatientForms();
        AddThroughOwnCursor(*m_form->Employee,
                            {{"EMPLOYEE", "DR1"}, {"FIRSTNAME", "ANN"}, {"LASTNAME", "LEE"}});
        AddThroughOwnCursor(*m_form->Employee,
                            {{"EMPLOYEE", "DR2"}, {"FIRSTNAME", "BO"}, {"LASTNAME", "RAY"}});
        {
            // The practice comes with the twenty rows of each file; three are given captions.
            TTable defs;
            CloneTableSettings(defs, *m_form->CustomFields);
            defs.Open();
            for (int item = 1; item <= 3; ++item) {
                if (!defs.Locate(QStringLiteral("FILE;ITEM"), {QStringLiteral("PATIENT"), item}))
                    AddRow(defs, {{"FILE", "PATIENT"}, {"ITEM", item}});
                defs.Edit();
                defs.FieldByName("DESC").SetAsString(QStringLiteral("Field %1").arg(item));
                defs.FieldByName("TYPE").SetAsString("C");
                defs.Post();
            }
        }
        for (const char *code : {"000100", "000200"})
            AddThroughOwnCursor(*m_form->Patient,
                                {{"CODE", code}, {"LASTNAME", "SMITH"}, {"FIRSTNAME", "JO"},
                                 {"CLIENTTYPE", "S"}, {"CLIENT", code}, {"PROVIDER", "DR1"},
                                 {"PCPROVTYP", "P"}, {"PCPROV", "DR2"}});
        AddThroughOwnCursor(*m_form->Invoice, {{"INVOICE", 1}, {"PATIENT", "000100"},
                                               {"CLIENT", "000100"},
                                               {"DATE", QDate(2008, 1, 5)}});
        for (int line = 1; line <= 30; ++line)
            AddThroughOwnCursor(*m_form->Tran,
                                {{"PATIENT", "000100"}, {"CLIENT", "000100"}, {"INVOICE", 1},
                                 {"DATE", QDate(2008, 1, 5)}, {"CODE_TYPE", "CH"},
                                 {"DESC", QStringLiteral("Line %1").arg(line)},
                                 {"EXTENDED", "10.00"}});
        CreateLocalisedForm(PatientForm);
        PatientForm->FormCreate();
        PatientForm->resize(1014, 644);
    }

    void cleanupTestCase()
    {
        SetDateClock({});
        delete PatientForm;
        m_form.reset();
        m_fixture.reset();
    }

    // Opened on a patient, the file reads no ledger line, one statement for the custom field
    // definitions and one for each employee it names; the ledger tab reads its lines when
    // it is shown. The second opening reads the same, not what the first one left.
    void openingReadsWhatItShows()
    {
        TMessageRecorder messages;
        for (const char *code : {"000100", "000200"}) {
            const QStringList opening = Traced([code] {
                PatientForm->GotoCode = QLatin1String(code);
                PatientForm->FormSetup();
                PatientForm->show();
                QCoreApplication::processEvents();
            });
            QVERIFY2(Reads(*m_form->Tran, opening).isEmpty(),
                     qPrintable(Reads(*m_form->Tran, opening).join(u'\n')));
            QVERIFY2(Reads(*m_form->CustomFields, opening).size() == 1,
                     qPrintable(Reads(*m_form->CustomFields, opening).join(u'\n')));
            QVERIFY2(Reads(*m_form->Employee, opening).size() == 2,
                     qPrintable(Reads(*m_form->Employee, opening).join(u'\n')));
            // What they read is shown all the same.
            QCOMPARE(PatientForm->LabelProvider->text(), QStringLiteral("LEE, ANN"));
            QCOMPARE(PatientForm->LabelPCP->text(), QStringLiteral("BO RAY"));
            QCOMPARE(PatientForm->DrawGridCustom->rowCount(), 3);
            QCOMPARE(PatientForm->DrawGridCustom->item(2, 0)->text(), QStringLiteral("Field 3"));

            const QStringList ledger =
                Traced([this] { ClickTab(PatientForm->TabSheetHistory); });
            QVERIFY(!Reads(*m_form->Tran, ledger).isEmpty());
            auto *view = PatientForm->TabSheetHistory->findChild<TLedgerView *>();
            QVERIFY(view);
            QCOMPARE(view->DSLedger->rowCount(), code == QLatin1String("000100") ? 30 : 0);
            ClickTab(PatientForm->TabSheetPage1);
            PatientForm->close();
        }
        QCOMPARE(messages.Count(), 0);
    }
};

QTEST_MAIN(TstPatientFileReads)
#include "tst_patientfilereads.moc"
