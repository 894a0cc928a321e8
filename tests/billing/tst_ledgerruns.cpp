#include "billingfixture.h"

#include "billing/contractform.h"
#include "billing/contractpayments.h"
#include "billing/financechargeform.h"
#include "billing/financecharges.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QThread>

#include <iostream>

// Finance charges and contract payments driven through their windows, and the menu
// commands that open them. The other workstation is this program started again.

namespace {

int RunChild()
{
    try {
        TDatabase db(TEngineFixture::ChildParams());
        TTable table(&db);
        table.SetTableName(qEnvironmentVariable("QUIL_CHILD_TABLE"));
        table.Open();
        std::cout << "READY" << std::endl;
        QThread::sleep(120);
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

TMoney M(const char *text)
{
    return *TMoney::Parse(QLatin1String(text));
}

struct TExtraLine
{
    const char *Amount;
    QDate Date;
};

} // namespace
Q_DECLARE_METATYPE(QList<TExtraLine>)

class TstLedgerRuns : public QObject
{
    Q_OBJECT

    TBillingFixture m_fx;
    const QDate m_effective{2008, 3, 5};

    TFileForm &Files() { return *m_fx.Form; }

    void Patient(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"CLIENT", code}, {"CLIENTTYPE", "S"},
                           {"LASTNAME", "Last" + code}, {"FIRSTNAME", "First"}};
        values.insert(more);
        m_fx.Add(*Files().Patient, values);
    }

    void Bill(qint64 number, const QString &patient, const char *balance)
    {
        m_fx.Add(*Files().Invoice, {{"INVOICE", number}, {"PATIENT", patient},
                                    {"CLIENT", patient}, {"CLIENTTYPE", "S"},
                                    {"DATE", QDate(2008, 1, 15)}, {"CHARGES", Money(balance)},
                                    {"BALANCE", Money(balance)}});
    }

    void Line(qint64 bill, const QString &patient, const char *amount, const QDate &date)
    {
        m_fx.Add(*Files().Tran, {{"INVOICE", bill}, {"PATIENT", patient}, {"CLIENT", patient},
                                 {"CLIENTTYPE", "S"}, {"DATE", date}, {"CODE", "OV"},
                                 {"CODE_TYPE", "CH"}, {"AMOUNT", Money(amount)}, {"UNITS", 1},
                                 {"EXTENDED", Money(amount)}, {"EMPLOYEE", "DR1"}});
    }

    TMoney MoneyOf(TTable &shared, const QString &tag, const QVariantList &key, const char *field)
    {
        TTable cursor(Files().Database());
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(tag);
        cursor.Open();
        if (!cursor.FindKey(key))
            return M("-99999");
        return cursor.FieldByName(QLatin1String(field)).AsMoney();
    }

    // The lines of a code, as rows of text.
    QList<QVariantMap> LinesOf(const QString &code)
    {
        QList<QVariantMap> rows;
        TTable cursor(Files().Database());
        CloneTableSettings(cursor, *Files().Tran);
        cursor.Open();
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            if (cursor.FieldByName("CODE").AsString().trimmed() != code)
                continue;
            QVariantMap row;
            for (const char *name : {"INVOICE", "PATIENT", "CODE_TYPE", "EMPLOYEE", "NAME"})
                row.insert(name, cursor.FieldByName(name).AsString().trimmed());
            row.insert("AMOUNT", QVariant::fromValue(cursor.FieldByName("AMOUNT").AsMoney()));
            row.insert("EXTENDED", QVariant::fromValue(cursor.FieldByName("EXTENDED").AsMoney()));
            row.insert("DATE", cursor.FieldByName("DATE").AsDate());
            row.insert("AGE_DATE", cursor.FieldByName("AGE_DATE").AsDate());
            rows.append(row);
        }
        return rows;
    }

    TFinanceChargeForm *FinanceWindow(const QString &code, const QString &rate,
                                      const QString &minimumCharge = {})
    {
        TFinanceChargeForm *window = OpenFinanceCharges();
        window->MaskEditCode->setText(code);
        window->MaskEditRate->setText(rate);
        if (!minimumCharge.isEmpty())
            window->MaskEditCharge->setText(minimumCharge);
        return window;
    }

    // The finance-charge window's closing word.
    static QString FinanceWord(int patients, const QString &total)
    {
        return QStringLiteral("Finance charges generated: %1 patient(s) charged, %2 in all.")
            .arg(patients)
            .arg(total);
    }

    TContractForm *ContractWindow(const QString &contractType = {})
    {
        TContractForm *window = OpenContractPayments();
        window->MaskEditCode->setText(QStringLiteral("CONT"));
        window->MaskEditContract->setText(contractType);
        return window;
    }

    void Click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    void Contract(const QString &code, const char *amount, const char *billed,
                  const char *unbilled, const char *instalment, const QVariantMap &more = {})
    {
        QVariantMap values{{"CONT_AMT", Money(amount)}, {"CONT_BILL", Money(billed)},
                           {"CONT_BAL", Money(unbilled)}, {"CONT_PMT", Money(instalment)},
                           {"PROVIDER", "DR1"}};
        values.insert(more);
        Patient(code, values);
    }

private slots:
    void init()
    {
        m_fx.Now = QDateTime(m_effective, QTime(9, 0));
        if (!m_fx.Start())
            QSKIP("no practice for this engine");
        m_fx.AddCode("OV", "CH");
        m_fx.AddCode("FC", "CH", {{"DESC", "Finance charge"}});
        m_fx.AddCode("CONT", "CH", {{"DESC", "Contract"}});
        m_fx.SetFirm({{"DS_SYNC_ID", 12}});
    }
    void cleanup() { m_fx.Stop(); }

    void defaults()
    {
        TFinanceChargeForm *finance = OpenFinanceCharges();
        QCOMPARE(finance->MaskEditEffectiveDate->text(), QStringLiteral("03/05/2008"));
        QCOMPARE(finance->MaskEditBalanceForwardDate->text(), QStringLiteral("02/04/2008"));
        QCOMPARE(finance->MaskEditRate->text(), QStringLiteral("0.000"));
        QCOMPARE(finance->MaskEditBalance->text(), QStringLiteral("0.01"));
        QCOMPARE(finance->MaskEditCharge->text(), QStringLiteral("0.00"));
        DiscardWindow(finance);
        TContractForm *contract = OpenContractPayments();
        QCOMPARE(contract->MaskEditEffectiveDate->text(), QStringLiteral("03/05/2008"));
        QCOMPARE(contract->MaskEditLastDate->text(), QStringLiteral("03/04/2008"));
        DiscardWindow(contract);
    }

    // Codes typed in part are completed on leaving the edit, from the table each edit
    // looks in; the date buttons step the date.
    void typeAheadAndDateButtons()
    {
        Patient("P01");
        m_fx.Add(*Files().Lookup, {{"TYPE", "1"}, {"CODE", "VIP"}, {"DESC1", "Important"}});
        m_fx.Add(*Files().Lookup, {{"TYPE", "25"}, {"CODE", "MONTHLY"}, {"DESC1", "Monthly"}});
        const auto typed = [](QLineEdit *edit, const char *text) {
            edit->setFocus();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Tab);
            return edit->text().trimmed();
        };
        TFinanceChargeForm *finance = OpenFinanceCharges();
        QApplication::setActiveWindow(finance);
        QVERIFY(QTest::qWaitForWindowActive(finance));
        QCOMPARE(typed(finance->MaskEditCode, "F"), QStringLiteral("FC"));
        QCOMPARE(typed(finance->MaskEditType1, "VI"), QStringLiteral("VIP"));
        QCOMPARE(typed(finance->MaskEditPatient1, "P0"), QStringLiteral("P01"));
        // Nothing found: the typed text stays.
        QCOMPARE(typed(finance->MaskEditType2, "VI"), QStringLiteral("VI"));
        finance->findChild<QToolButton *>("MaskEditEffectiveDateUp")->click();
        QCOMPARE(finance->MaskEditEffectiveDate->text(), QStringLiteral("03/06/2008"));
        finance->findChild<QToolButton *>("MaskEditBalanceForwardDateDown")->click();
        QCOMPARE(finance->MaskEditBalanceForwardDate->text(), QStringLiteral("02/03/2008"));
        QVERIFY(finance->findChild<QToolButton *>("SpeedButtonEmployee2"));
        DiscardWindow(finance);

        TContractForm *contract = OpenContractPayments();
        QApplication::setActiveWindow(contract);
        QVERIFY(QTest::qWaitForWindowActive(contract));
        QCOMPARE(typed(contract->MaskEditContract, "MO"), QStringLiteral("MONTHLY"));
        DiscardWindow(contract);
    }

    void financeChargeOfOnePatient_data()
    {
        QTest::addColumn<QString>("charge");
        QTest::addColumn<QList<TExtraLine>>("extra");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("minimumCharge");
        QTest::addColumn<QString>("expected"); // empty: no charge
        const QList<TExtraLine> none;
        QTest::newRow("1.5 % of 200.00") << "200.00" << none << "200.00" << "" << "3.00";
        QTest::newRow("a credit up to the effective date counts")
            << "200.00" << QList<TExtraLine>{{"-50.00", QDate(2008, 3, 1)}} << "150.00" << ""
            << "2.25";
        QTest::newRow("a charge after On Charges Through is left out")
            << "200.00" << QList<TExtraLine>{{"80.00", QDate(2008, 2, 20)}} << "280.00" << ""
            << "3.00";
        QTest::newRow("a line after the effective date never counts")
            << "200.00" << QList<TExtraLine>{{"-100.00", QDate(2008, 3, 10)}} << "100.00" << ""
            << "3.00";
        QTest::newRow("52.5 cents to even") << "35.00" << none << "35.00" << "" << "0.52";
        QTest::newRow("raised to the minimum charge") << "200.00" << none << "200.00" << "5.00"
                                                      << "5.00";
        QTest::newRow("a bill without balance counts nothing") << "200.00" << none << "0.00" << ""
                                                               << "";
        QTest::newRow("only credits") << "-20.00" << none << "-20.00" << "" << "";
    }

    void financeChargeOfOnePatient()
    {
        QFETCH(QString, charge);
        QFETCH(QList<TExtraLine>, extra);
        QFETCH(QString, balance);
        QFETCH(QString, minimumCharge);
        QFETCH(QString, expected);
        Patient("P1", {{"CHARGES", Money("200.00")}, {"BALANCE", Money("200.00")}});
        Bill(120000010, "P1", balance.toLatin1().constData());
        Line(120000010, "P1", charge.toLatin1().constData(), QDate(2008, 1, 15));
        for (const TExtraLine &line : extra)
            Line(120000010, "P1", line.Amount, line.Date);

        TMessageRecorder recorder;
        TFinanceChargeForm *window = FinanceWindow("FC", "1.5", minimumCharge);
        Click(window->BitBtnOK);
        QCOMPARE(Texts(recorder), QStringList{expected.isEmpty() ? FinanceWord(0, "0.00")
                                                                 : FinanceWord(1, expected)});
        QCOMPARE(recorder.Last().type, mtInformation);
        QVERIFY(window->isHidden());
        const QList<QVariantMap> lines = LinesOf("FC");
        if (expected.isEmpty()) {
            QVERIFY(lines.isEmpty());
            return;
        }
        const TMoney amount = *TMoney::Parse(expected);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["AMOUNT"].value<TMoney>(), amount);
        QCOMPARE(lines[0]["EXTENDED"].value<TMoney>(), amount);
        QCOMPARE(lines[0]["DATE"].toDate(), m_effective);
        QCOMPARE(lines[0]["AGE_DATE"].toDate(), m_effective);
        QCOMPARE(lines[0]["CODE_TYPE"].toString(), QStringLiteral("CH"));
        QCOMPARE(lines[0]["INVOICE"].toString(), QStringLiteral("120000010"));
        QCOMPARE(lines[0]["NAME"].toString(), QStringLiteral("LASTP1, FIRST"));
        QCOMPARE(lines[0]["EMPLOYEE"].toString(), QStringLiteral("DR1"));
        const TMoney before = *TMoney::Parse(balance);
        QCOMPARE(MoneyOf(*Files().Invoice, "INVOICE", {qint64(120000010)}, "BALANCE"),
                 before + amount);
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CHARGES"), M("200.00") + amount);
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "BALANCE"), M("200.00") + amount);
    }

    void financeChargeMovesTheFamilyTotal_data()
    {
        QTest::addColumn<QString>("clientType");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("name");
        QTest::newRow("self") << "S" << "P1" << "LASTP1, FIRST";
        QTest::newRow("head-of-family patient") << "P" << "P9" << "LASTP9, FIRST";
        QTest::newRow("guarantor") << "G" << "G1" << "GUARD, GAIL";
    }

    // The family total of whoever heads the family takes the charge, and the line his name.
    void financeChargeMovesTheFamilyTotal()
    {
        QFETCH(QString, clientType);
        QFETCH(QString, client);
        QFETCH(QString, name);
        m_fx.Add(*Files().Contact,
                 {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "Guard"}, {"FIRSTNAME", "Gail"}});
        Patient("P1", {{"CLIENT", client}, {"CLIENTTYPE", clientType}});
        Patient("P9");
        Bill(120000008, "P1", "50.00");
        Line(120000008, "P1", "50.00", QDate(2008, 1, 10));
        Bill(120000010, "P1", "150.00");
        Line(120000010, "P1", "150.00", QDate(2008, 1, 15));
        TMessageRecorder recorder;
        Click(FinanceWindow("FC", "1.5")->BitBtnOK);
        QCOMPARE(LinesOf("FC").value(0)["INVOICE"].toString(), QStringLiteral("120000010"));
        QCOMPARE(LinesOf("FC").value(0)["NAME"].toString(), name);
        TTable &family = clientType == u"G" ? *Files().Contact : *Files().Patient;
        QCOMPARE(MoneyOf(family, "CODE", {client}, "FAMILY_FEE"), M("3.00"));
        QCOMPARE(MoneyOf(family, "CODE", {client}, "FAMILY_BAL"), M("3.00"));
        if (clientType != u"S")
            QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "FAMILY_FEE"), M("0.00"));
    }

    // A run stopped part-way and started again with the same dates charges each patient once.
    void aStoppedFinanceRunChargesEachPatientOnce()
    {
        for (const QString patient : {"P1", "P2", "P3"}) {
            Patient(patient);
            const qint64 bill = 120000010 + patient.right(1).toInt();
            Bill(bill, patient, "100.00");
            Line(bill, patient, "100.00", QDate(2008, 1, 15));
        }
        bool failed = false;
        TFinanceChargeForm::PrepareRun = [&failed](TFinanceCharges &run) {
            run.BeforeWrite = [&failed](const QString &patient) {
                if (patient == u"P2" && !failed) {
                    failed = true;
                    throw EDatabaseError(QStringLiteral("The connection was lost."));
                }
            };
        };
        TMessageRecorder recorder;
        TFinanceChargeForm *window = FinanceWindow("FC", "1.5");
        Click(window->BitBtnOK);
        QCOMPARE(Texts(recorder), QStringList{"The connection was lost."});
        QVERIFY(!window->isHidden());
        QCOMPARE(LinesOf("FC").size(), 1);
        Click(window->BitBtnOK);
        TFinanceChargeForm::PrepareRun = nullptr;
        QStringList charged;
        for (const QVariantMap &line : LinesOf("FC"))
            charged << line["PATIENT"].toString();
        charged.sort();
        QCOMPARE(charged, (QStringList{"P1", "P2", "P3"}));
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CHARGES"), M("1.50"));
    }

    void financeRefusals()
    {
        Patient("P1", {{"TYPE1", "O'NEIL"}});
        Patient("P2", {{"TYPE1", "OTHER"}});
        for (const QString patient : {"P1", "P2"}) {
            const qint64 bill = 120000010 + patient.right(1).toInt();
            Bill(bill, patient, "100.00");
            Line(bill, patient, "100.00", QDate(2008, 1, 15));
        }
        TMessageRecorder recorder;
        // Under 0.01 percent: nothing charged, and the window closes.
        TFinanceChargeForm *window = FinanceWindow("FC", "0.005");
        Click(window->BitBtnOK);
        QVERIFY(window->isHidden());
        QCOMPARE(Texts(recorder), QStringList{FinanceWord(0, "0.00")});
        recorder.Clear();

        window = FinanceWindow("NOPE", "1.5");
        Click(window->BitBtnOK);
        QCOMPARE(Texts(recorder), QStringList{"Invalid billing code."});
        QVERIFY(!window->isHidden());
        recorder.Clear();

        auto child = m_fx.Practice->Engine().StartChild(
            QStringLiteral("open"), QStringLiteral("FRONT2 on WS2"),
            {{"QUIL_CHILD_TABLE", Files().Invoice->TableName()}});
        QVERIFY(child);
        window->MaskEditCode->setText(QStringLiteral("FC"));
        Click(window->BitBtnOK);
        QVERIFY(m_fx.Practice->Engine().StopChild(*child));
        QCOMPARE(Texts(recorder), QStringList{"All other users must be logged out of Quillomar "
                                              "before processing finance charges."});
        QVERIFY(LinesOf("FC").isEmpty());

        // A type holding a quote selects like any other.
        window = FinanceWindow("FC", "1.5");
        window->MaskEditType1->setText(QStringLiteral("O'NEIL"));
        Click(window->BitBtnOK);
        QCOMPARE(LinesOf("FC").size(), 1);
        QCOMPARE(LinesOf("FC")[0]["PATIENT"].toString(), QStringLiteral("P1"));
    }

    void contractInstalments_data()
    {
        QTest::addColumn<QVariantMap>("contract");
        QTest::addColumn<QString>("billed"); // empty: nothing billed
        QTest::addColumn<QString>("unbilled");
        QTest::newRow("the last instalment is capped")
            << QVariantMap{{"CONT_AMT", Money("1000.00")}, {"CONT_BILL", Money("960.00")},
                           {"CONT_BAL", Money("40.00")}, {"CONT_PMT", Money("100.00")}}
            << "40.00" << "0.00";
        QTest::newRow("an instalment")
            << QVariantMap{{"CONT_AMT", Money("1000.00")}, {"CONT_BILL", Money("0.00")},
                           {"CONT_BAL", Money("1000.00")}, {"CONT_PMT", Money("100.00")}}
            << "100.00" << "900.00";
        QTest::newRow("billed after Last Charge Before")
            << QVariantMap{{"CONT_AMT", Money("1000.00")}, {"CONT_BAL", Money("1000.00")},
                           {"CONT_PMT", Money("100.00")}, {"CONT_LDATE", QDate(2008, 3, 5)}}
            << "" << "1000.00";
        QTest::newRow("nothing left unbilled")
            << QVariantMap{{"CONT_AMT", Money("1000.00")}, {"CONT_BILL", Money("1000.00")},
                           {"CONT_BAL", Money("0.00")}, {"CONT_PMT", Money("100.00")}}
            << "" << "0.00";
    }

    void contractInstalments()
    {
        QFETCH(QVariantMap, contract);
        QFETCH(QString, billed);
        QFETCH(QString, unbilled);
        contract.insert("PROVIDER", "DR1");
        Patient("P1", contract);
        Patient("P0");
        Bill(120000041, "P0", "0.00");
        TMessageRecorder recorder;
        for (int run = 0; run < 2; ++run)
            Click(ContractWindow()->BitBtnOK);
        QCOMPARE(recorder.Count(), 0);
        const QList<QVariantMap> lines = LinesOf("CONT");
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CONT_BAL"), *TMoney::Parse(unbilled));
        if (billed.isEmpty()) {
            QVERIFY(lines.isEmpty());
            return;
        }
        const TMoney amount = *TMoney::Parse(billed);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["INVOICE"].toString(), QStringLiteral("120000042"));
        QCOMPARE(lines[0]["AMOUNT"].value<TMoney>(), amount);
        QCOMPARE(lines[0]["DATE"].toDate(), m_effective);
        QCOMPARE(MoneyOf(*Files().Invoice, "INVOICE", {qint64(120000042)}, "CHARGES"), amount);
        QCOMPARE(MoneyOf(*Files().Invoice, "INVOICE", {qint64(120000042)}, "BALANCE"), amount);
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CONT_BILL"),
                 M("1000.00") - *TMoney::Parse(unbilled));
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CHARGES"), amount);
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "FAMILY_FEE"), amount);
        QCOMPARE(m_fx.Row(*Files().Patient, "CODE", {"P1"}).value("CONT_LDATE").toString(),
                 QStringLiteral("03/05/2008"));
    }

    // Another workstation holds the billing lock for the whole run: the run bills nobody and
    // refuses with the lock's text without showing it; the window shows it.
    void contractRunWithTheBillingLockHeld_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("run") << false;
        QTest::newRow("window") << true;
    }

    void contractRunWithTheBillingLockHeld()
    {
        QFETCH(bool, window);
        Contract("P1", "1000.00", "0", "1000.00", "100.00");
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto locks = m_fx.OtherCursor(*other, *Files().MultiUserLocks, QString());
        locks->First();
        locks->Edit();
        const QString refusal =
            QStringLiteral("Unable to lock billing record.\n\rAlready locked by FRONTDESK");
        TMessageRecorder recorder;
        TContractForm *form = nullptr;
        if (window) {
            form = ContractWindow();
            Click(form->BitBtnOK);
            QCOMPARE(Texts(recorder), QStringList{refusal});
            QVERIFY(!form->isHidden());
        } else {
            TContractPayments run(Files());
            TContractInput input;
            input.Code = QStringLiteral("CONT");
            input.Effective = m_effective;
            input.LastChargeBefore = m_effective.addDays(-1);
            QCOMPARE(run.Run(input), TContractPayments::TResult::NoNumberLock);
            QCOMPARE(run.NumberLockRefusal(), refusal);
            QCOMPARE(recorder.Count(), 0);
        }
        QVERIFY(LinesOf("CONT").isEmpty());
        QCOMPARE(m_fx.Count(*Files().Invoice), 0);
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CONT_BAL"), M("1000.00"));
        locks->Cancel();
        // The window waits to run again once the lock is free.
        if (form) {
            Click(form->BitBtnOK);
            QCOMPARE(LinesOf("CONT").size(), 1);
            QCOMPARE(recorder.Count(), 1);
        }
    }

    // As a finance charge's: the guarantor heading the family takes the instalment in his
    // family total, and the line his name.
    void contractInstalmentOfAGuarantorsFamily()
    {
        m_fx.Add(*Files().Contact,
                 {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "Guard"}, {"FIRSTNAME", "Gail"}});
        Contract("P1", "500.00", "0", "500.00", "50.00", {{"CLIENT", "G1"}, {"CLIENTTYPE", "G"}});
        Patient("P0");
        Bill(120000041, "P0", "0.00");
        TMessageRecorder recorder;
        Click(ContractWindow()->BitBtnOK);
        QCOMPARE(recorder.Count(), 0);
        QCOMPARE(LinesOf("CONT").value(0)["NAME"].toString(), QStringLiteral("GUARD, GAIL"));
        QCOMPARE(MoneyOf(*Files().Contact, "CODE", {"G1"}, "FAMILY_FEE"), M("50.00"));
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CHARGES"), M("50.00"));
    }

    void contractBillsFollowTheRules()
    {
        Contract("P1", "500.00", "0", "500.00", "50.00",
                 {{"INS1_CODE", "IC1"}, {"INS1_BILL", true}, {"CONT_TYPE", "ORTHO"}});
        Contract("P2", "500.00", "0", "500.00", "60.00", {{"CONT_TYPE", "OTHER"}});
        Contract("P3", "500.00", "0", "500.00", "70.00", {{"CONT_TYPE", "ORTHO"}});
        Patient("P0");
        Bill(120000041, "P0", "0.00");
        TMessageRecorder recorder;
        Click(ContractWindow(QStringLiteral("ORTHO"))->BitBtnOK);
        QCOMPARE(recorder.Count(), 0);
        // In code order, each once, and only the contract type given.
        QCOMPARE(MoneyOf(*Files().Invoice, "INVOICE", {qint64(120000042)}, "CHARGES"), M("50.00"));
        QCOMPARE(MoneyOf(*Files().Invoice, "INVOICE", {qint64(120000043)}, "CHARGES"), M("70.00"));
        QCOMPARE(LinesOf("CONT").size(), 2);
        const QVariantMap bill = m_fx.Row(*Files().Invoice, "INVOICE", {qint64(120000042)});
        QCOMPARE(bill.value("INS1_CODE").toString().trimmed(), QStringLiteral("IC1"));
        QCOMPARE(bill.value("PENDING").toString().trimmed(), QStringLiteral("Y"));
    }

    // Each box of the finance-charge window typed the way people type amounts: read to the
    // amount meant, or refused naming the box with nothing charged and the window open on it.
    // P1 owes 200.00; the rate is 1.5 unless the row types another.
    void financeAmountsAreReadOrRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("charged"); // empty: nothing charged
        QTest::addColumn<QString>("refusal"); // empty: none
        const char *balance = "MaskEditBalance";
        const char *charge = "MaskEditCharge";
        const char *rate = "MaskEditRate";
        // A minimum balance read as 0 would charge every patient with a cent overdue.
        QTest::newRow("balance grouped") << balance << "1,000.00" << "" << "";
        QTest::newRow("balance with currency") << balance << "$1,000.00" << "" << "";
        QTest::newRow("balance whole") << balance << "1000" << "" << "";
        QTest::newRow("balance under the sum") << balance << "$150" << "3.00" << "";
        QTest::newRow("balance empty is zero") << balance << "" << "3.00" << "";
        QTest::newRow("balance letters") << balance << "abc" << ""
                                         << "Minimum Balance: 'abc' is not a valid amount.";
        QTest::newRow("balance 16 digits")
            << balance << "1234567890123456" << ""
            << "Minimum Balance: '1234567890123456' is not a valid amount.";
        QTest::newRow("balance negative") << balance << "-5.00" << ""
                                          << "Minimum Balance: '-5.00' is not a valid amount.";
        QTest::newRow("charge grouped") << charge << "1,000.00" << "1000.00" << "";
        QTest::newRow("charge with currency") << charge << "$1,000.00" << "1000.00" << "";
        QTest::newRow("charge to the cent, half to even") << charge << "12.345" << "12.34" << "";
        QTest::newRow("charge empty is zero") << charge << "" << "3.00" << "";
        QTest::newRow("charge comma for point") << charge << "5,00" << ""
                                                << "Minimum Charge: '5,00' is not a valid amount.";
        QTest::newRow("charge 16 digits")
            << charge << "9999999999999999" << ""
            << "Minimum Charge: '9999999999999999' is not a valid amount.";
        QTest::newRow("charge negative") << charge << "-5.00" << ""
                                         << "Minimum Charge: '-5.00' is not a valid amount.";
        QTest::newRow("rate keeps its decimals") << rate << "12.345" << "24.69" << "";
        QTest::newRow("rate letters") << rate << "1.5%" << ""
                                      << "Periodic Interest Rate: '1.5%' is not a valid amount.";
        QTest::newRow("rate 16 digits")
            << rate << "1234567890123456" << ""
            << "Periodic Interest Rate: '1234567890123456' is not a valid amount.";
    }

    void financeAmountsAreReadOrRefused()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, charged);
        QFETCH(QString, refusal);
        Patient("P1", {{"CHARGES", Money("200.00")}, {"BALANCE", Money("200.00")}});
        Bill(120000010, "P1", "200.00");
        Line(120000010, "P1", "200.00", QDate(2008, 1, 15));

        TMessageRecorder recorder;
        TFinanceChargeForm *window = FinanceWindow("FC", "1.5");
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *edit = window->findChild<QLineEdit *>(box);
        QVERIFY(edit);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        window->BitBtnOK->setFocus();
        Click(window->BitBtnOK);

        const QList<QVariantMap> lines = LinesOf("FC");
        if (!refusal.isEmpty()) {
            QCOMPARE(Texts(recorder), QStringList{refusal});
            QVERIFY(!window->isHidden());
            QCOMPARE(QApplication::focusWidget(), edit);
            QVERIFY(lines.isEmpty());
            QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CHARGES"), M("200.00"));
            DiscardWindow(window);
            return;
        }
        QCOMPARE(Texts(recorder), QStringList{charged.isEmpty() ? FinanceWord(0, "0.00")
                                                                : FinanceWord(1, charged)});
        QVERIFY(window->isHidden());
        if (charged.isEmpty()) {
            QVERIFY(lines.isEmpty());
            return;
        }
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["AMOUNT"].value<TMoney>(), *TMoney::Parse(charged));
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CHARGES"),
                 M("200.00") + *TMoney::Parse(charged));
    }

    // A payment or adjustment code would book the charge as a credit: both runs refuse it,
    // naming it, before anything is written, and the window stays open on the code.
    void runsRefuseACreditCode_data()
    {
        QTest::addColumn<bool>("contract");
        QTest::addColumn<QString>("type");
        QTest::newRow("finance, patient payment") << false << "PP";
        QTest::newRow("finance, insurance payment") << false << "IP";
        QTest::newRow("finance, write-off") << false << "WO";
        QTest::newRow("contract, credit adjustment") << true << "CA";
        QTest::newRow("contract, deductible") << true << "DD";
        QTest::newRow("contract, patient payment") << true << "PP";
    }

    void runsRefuseACreditCode()
    {
        QFETCH(bool, contract);
        QFETCH(QString, type);
        m_fx.AddCode("XCRED", type);
        Contract("P1", "1000.00", "0", "1000.00", "100.00");
        Bill(120000010, "P1", "200.00");
        Line(120000010, "P1", "200.00", QDate(2008, 1, 15));
        const int bills = m_fx.Count(*Files().Invoice);

        TMessageRecorder recorder;
        TLedgerRunForm *window = contract ? static_cast<TLedgerRunForm *>(ContractWindow())
                                          : FinanceWindow("FC", "1.5");
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->MaskEditCode->setFocus();
        window->MaskEditCode->selectAll();
        QTest::keyClick(window->MaskEditCode, Qt::Key_Delete);
        QTest::keyClicks(window->MaskEditCode, QStringLiteral("XCRED"));
        Click(window->BitBtnOK);
        QCOMPARE(Texts(recorder),
                 QStringList{"Billing code XCRED is a payment or adjustment code: choose a "
                             "charge code."});
        QVERIFY(!window->isHidden());
        QCOMPARE(QApplication::focusWidget(), window->MaskEditCode);
        QVERIFY(LinesOf("XCRED").isEmpty());
        QCOMPARE(m_fx.Count(*Files().Invoice), bills);
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CHARGES"), M("0.00"));
        QCOMPARE(MoneyOf(*Files().Patient, "CODE", {"P1"}, "CONT_BILL"), M("0.00"));

        // The same run with a charge code goes through.
        recorder.Clear();
        window->MaskEditCode->setText(contract ? QStringLiteral("CONT") : QStringLiteral("FC"));
        Click(window->BitBtnOK);
        QCOMPARE(Texts(recorder),
                 contract ? QStringList() : QStringList{FinanceWord(1, "3.00")});
        QCOMPARE(LinesOf(contract ? QStringLiteral("CONT") : QStringLiteral("FC")).size(), 1);
    }

    void menuCommandsOpenTheirRunsWithTheirRights_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("right");
        QTest::newRow("reset balances") << "MenuResetBalances" << 44;
        QTest::newRow("finance charges") << "MenuFinanceCharges" << 22;
        QTest::newRow("contract payments") << "MenuContractPayments" << 23;
    }

    void menuCommandsOpenTheirRunsWithTheirRights()
    {
        QFETCH(QString, command);
        QFETCH(int, right);
        TMainForm mainForm;
        const auto opened = [] {
            for (QWidget *widget : QApplication::allWidgets())
                if ((qobject_cast<TFinanceChargeForm *>(widget)
                     || qobject_cast<TContractForm *>(widget))
                    && !widget->isHidden())
                    return true;
            return false;
        };
        {
            m_fx.SetRights({});
            TMessageRecorder recorder;
            QVERIFY(mainForm.RunCommand(command));
            QCOMPARE(Texts(recorder), QStringList{"Password clearance does not allow access to "
                                                  "this feature."});
            QVERIFY(!opened());
        }
        m_fx.SetRights({right});
        TMessageRecorder recorder;
        recorder.Answer(mrCancel);
        QVERIFY(mainForm.RunCommand(command));
        if (right == 44)
            QCOMPARE(Texts(recorder), QStringList{"Reset patient and bill balances?"});
        else
            QVERIFY(opened());
        for (QWidget *widget : QApplication::allWidgets())
            if (qobject_cast<TLedgerRunForm *>(widget))
                widget->hide();
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstLedgerRuns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ledgerruns.moc"
