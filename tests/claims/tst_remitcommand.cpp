#include "../data/fixturehelpers.h"
#include "../shell/signonfixture.h"
#include "remitwindow.h"

#include "claims/claimsforms.h"
#include "claims/remitform.h"
#include "data/engine/table.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QPushButton>
#include <QtTest>

// The main window's "Post Electronic Remittance File" opens the remittance window, set up
// from the practice, with no access check.
class TstRemitCommand : public QObject
{
    Q_OBJECT

private slots:
    void commandOpensTheWindow()
    {
        ResetFormRegistry();
        ResetCommandActions();
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TTable &firm = *fixture.Form().Firm;
        firm.Edit();
        firm.FieldByName(QStringLiteral("APPLY_PMT")).SetAsString(QStringLiteral("IPAY"));
        firm.FieldByName(QStringLiteral("APPLY_WO")).SetAsString(QStringLiteral("WO"));
        firm.Post();
        RegisterClaimForms();
        TMainForm mainForm;
        TMessageRecorder recorder;

        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuPostRemittance")));
        TRemitForm *window = ShownRemitForm();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Post Online Remittance"));
        QCOMPARE(window->MaskEditCode->text(), QStringLiteral("IPAY"));
        QCOMPARE(window->MaskEditWO->text(), QStringLiteral("WO"));
        QVERIFY(window->MaskEditDeduct->text().isEmpty());
        QCOMPARE(window->MaskEditDate->text(), DateToShortText(Today()));
        QCOMPARE(recorder.Count(), 0);
        delete window;
        ResetFormRegistry();
        ResetCommandActions();
    }

    // The codes a practice starts a remittance from: the kept ones while they are billing
    // codes of their kind, else the first active payment and write-off code (never a
    // deductible the practice did not choose); a box that still holds no billing code is
    // refused by name, with what to set up.
    void theCodeBoxesStartFromUsableCodes_data()
    {
        QTest::addColumn<QStringList>("codes"); // "CODE TYPE", "CODE TYPE inactive"
        QTest::addColumn<QStringList>("kept");  // APPLY_PMT, APPLY_WO, APPLY_DD
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("answer");
        const QString notFound = QStringLiteral("Remittance file not found: ");
        QTest::newRow("new practice")
            << QStringList() << QStringList{"", "", ""} << QStringList{"", "", ""}
            << "Invalid billing code.\nPayment Code is empty: enter the insurance payment code "
               "to post payments with, or set one up in Billing Codes (code type Insurance "
               "Payment).";
        QTest::newRow("first active code of each kind")
            << QStringList{"AIP IP inactive", "INSPAY IP", "OV CH", "WO1 WO", "DED DD"}
            << QStringList{"", "", ""} << QStringList{"INSPAY", "WO1", ""} << notFound;
        QTest::newRow("kept codes win")
            << QStringList{"INSPAY IP", "IP2 IP", "WOA WO", "WO1 WO", "DED DD"}
            << QStringList{"IP2", "WO1", "DED"} << QStringList{"IP2", "WO1", "DED"}
            << notFound;
        // The batch window keeps the codes of its last deposit, a patient's too.
        QTest::newRow("kept codes of other kinds")
            << QStringList{"PPAY PP", "INSPAY IP", "CRED CA", "WO1 WO", "WO2 WO"}
            << QStringList{"PPAY", "CRED", "WO2"} << QStringList{"INSPAY", "WO1", ""} << notFound;
        QTest::newRow("kept patient payment code, no insurance payment code")
            << QStringList{"PPAY PP", "WO1 WO"} << QStringList{"PPAY", "WO1", ""}
            << QStringList{"", "WO1", ""}
            << "Invalid billing code.\nPayment Code is empty: enter the insurance payment code "
               "to post payments with, or set one up in Billing Codes (code type Insurance "
               "Payment).";
        QTest::newRow("kept payment code no longer on file")
            << QStringList{"WO1 WO"} << QStringList{"OLD", "", ""}
            << QStringList{"OLD", "WO1", ""}
            << "Invalid billing code.\nPayment Code OLD is not a billing code: enter the "
               "insurance payment code to post payments with, or set one up in Billing Codes "
               "(code type Insurance Payment).";
        QTest::newRow("no write-off code")
            << QStringList{"INSPAY IP"} << QStringList{"", "", ""}
            << QStringList{"INSPAY", "", ""}
            << "Invalid adjustment code.\nAdjustment Code is empty: enter the write-off code "
               "to post adjustments with, or set one up in Billing Codes (code type "
               "Write-Off).";
    }
    void theCodeBoxesStartFromUsableCodes()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, boxes);
        QFETCH(QString, answer);
        ResetFormRegistry();
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        for (const QString &code : codes) {
            const QStringList parts = code.split(u' ');
            AddThroughOwnCursor(*fixture.Form().Code,
                                {{"CODE", parts.at(0)}, {"CODE_TYPE", parts.at(1)},
                                 {"PMT_TYPE", parts.at(1) == u"CH" ? "N" : "Y"},
                                 {"INACTIVE", parts.size() > 2}});
        }
        SetFirstRow(*fixture.Form().Firm, {{"APPLY_PMT", kept.at(0)},
                                           {"APPLY_WO", kept.at(1)},
                                           {"APPLY_DD", kept.at(2)}});
        TMessageRecorder recorder;
        OpenRemitForm();
        TRemitForm *window = ShownRemitForm();
        QVERIFY(window);
        const std::unique_ptr<TRemitForm> owner(window);
        QCOMPARE((QStringList{window->MaskEditCode->text().trimmed(),
                              window->MaskEditWO->text().trimmed(),
                              window->MaskEditDeduct->text().trimmed()}),
                 boxes);
        QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
        QCOMPARE(Texts(recorder), QStringList{answer});
        ResetFormRegistry();
    }
};

QTEST_MAIN(TstRemitCommand)
#include "tst_remitcommand.moc"
