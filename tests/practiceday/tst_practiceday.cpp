#include "../emr/emrfixture.h"
#include "../billing/billingfixture.h"
#include "../reports/recordingdevice.h"
#include "../schedule/schedulefixture.h"
#include "../statements/statementfixture.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "claims/claimrun.h"
#include "claims/claimsforms.h"
#include "claims/insurance.h"
#include "claims/logform.h"
#include "claims/modulecatalogue.h"
#include "claims/printinsuranceform.h"
#include "claims/remitform.h"
#include "data/engine/query.h"
#include "emr/patientcheckinpage.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "framework/moneytext.h"
#include "patients/alertform.h"
#include "patients/patientform.h"
#include "patients/patientsforms.h"
#include "schedule/apptdetailform.h"
#include "schedule/scheduleforms.h"
#include "statements/agingform.h"
#include "statements/printcustomstatementform.h"
#include "statements/statementsforms.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>

// One day of the practice, from the appointment to the aging report, through the windows the
// staff use: after every step each bill's, patient's and family's stored balance is what its
// lines add up to, read by SQL on the practice's own engine.

namespace {

const QDate Day(2007, 6, 15);
constexpr int BookDay = 20070615;
enum { PxCpt = 1 };

QString Section(const QString &key, const QString &body)
{
    return key + QStringLiteral("]\n") + body + QStringLiteral("\n[END]\n");
}

// The statement as marker texts: each charge, the balance due and its periods.
QString StatementTemplate()
{
    return Fonts() + Section("[BILLDETAIL", R"(["D="+DETAIL:CODE+" "+DETAIL:EXTENDED,0,0,3,,1];)")
           + Section("[STATEMENTTOTAL",
                     R"(["A1="+{AGING1},0,0,1.5,,1]["A2="+{AGING2},1.5,0,1.5,,1])"
                     R"(["A3="+{AGING3},3,0,1.5,,1]["A4="+{AGING4},4.5,0,1.5,,1])"
                     R"(["A5="+{AGING5},6,0,1.5,,1];)"
                     "\n"
                     R"(["CB="+{CURRENTBALANCE},0,0,3,,1];)");
}

// The aging report as marker texts: per account its code, its five periods and its balance.
QString AgingTemplate()
{
    QString periods;
    for (int n = 1; n <= 5; ++n)
        periods += QStringLiteral(R"(["C%1="+{CLIENTAGING%1},%2,0,1,,1])").arg(n).arg(n);
    const QString totals = R"(["T="+PATIENT:CODE,0,0,1,,1])" + periods
                           + R"(["G="+{BALANCE},6,0,1,,1];)";
    // Each bill's line or the account's summary line, whichever the run's choice prints.
    return Fonts() + Section("[CLIENTHEADINGS", R"(["H="+PATIENT:CODE,0,0,3,,1];)")
           + Section("[CLIENTTOTALS", totals) + Section("[CLIENTSUMMARY", totals);
}

QString Printed(const char *text)
{
    return MoneyText(MoneyOf(text));
}

// The value after "KEY=" of every printed text that starts with it, in order.
QStringList Marked(const QStringList &texts, const QString &key)
{
    QStringList values;
    for (const QString &text : texts)
        if (text.startsWith(key + u'='))
            values << text.mid(key.size() + 1);
    return values;
}

// A printed amount back as money; a blank period is nothing, a text that is no amount
// shows as one that cannot match.
TMoney PrintedMoney(const QString &text)
{
    if (text.trimmed().isEmpty())
        return TMoney();
    return ParseMoneyText(text).value_or(MoneyOf("-999999"));
}

// An 835 interchange of one check paying the claims given (segments end with "~").
QString Remittance(const QString &payer, const QString &total, const QString &claims)
{
    return QStringLiteral("ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
                          "*070620*1200*^*00501*000000001*0*P*:~"
                          "GS*HP*SENDER*RECEIVER*20070620*1200*1*X*005010X221A1~ST*835*0001~"
                          "BPR*I*%1*C*CHK************20070620~TRN*1*CHK77*1%2~"
                          "DTM*405*20070620~N1*PR*ACME HEALTH~N1*PE*CLINIC*XX*1234567893~")
               .arg(total, payer)
           + claims
           // ST to SE: the six segments before the claims, the claims' and the SE.
           + QStringLiteral("SE*%1*0001~GE*1*1~IEA*1*000000001~").arg(6 + claims.count(u'~') + 1);
}

QStringList TextsOf(const QList<TStoredItem> &items)
{
    QStringList texts;
    for (const TStoredItem &item : items)
        if (item.code == picText && !item.text.isEmpty())
            texts << item.text;
    return texts;
}

void TypeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class TstPracticeDay : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    QTemporaryDir m_exchange;
    QString m_oldRoot;
    // What the day has made so far, for the steps after it.
    qint64 m_visit = 0;
    qint64 m_bill = 0;
    int m_item = 0;
    QString m_claimFile;
    // The line control number the 837 sent for the claim's line, which the payer echoes.
    QString m_lineControl;

    TDatabase &Db() { return *m_fx.Form->Database(); }
    QString Name(TTable &table) { return TDatabase::SqlTableName(table.TableName()); }

    // The rows of a query, each as its columns' texts joined by " ".
    QStringList Select(const QString &sql, const QVariantList &params = {})
    {
        TQuery query(&Db());
        query.SetSQL(sql);
        query.SetParams(params);
        query.Open();
        QStringList rows;
        for (query.First(); !query.Eof(); query.Next()) {
            QStringList columns;
            for (int i = 0; i < query.FieldCount(); ++i)
                columns << query.Fields(i).AsString().trimmed();
            rows << columns.join(u' ');
        }
        return rows;
    }

    // Rows of "what stored lines" whose stored money differs from their lines' sum; each
    // query gives the stored total and the lines' sum as its last two columns.
    QStringList Differences(const QString &sql)
    {
        TQuery query(&Db());
        query.SetSQL(sql);
        query.Open();
        QStringList wrong;
        const int n = query.FieldCount();
        for (query.First(); !query.Eof(); query.Next())
            if (query.Fields(n - 2).AsMoney() != query.Fields(n - 1).AsMoney()) {
                QStringList columns;
                for (int i = 0; i < n; ++i)
                    columns << query.Fields(i).AsString().trimmed();
                wrong << columns.join(u' ');
            }
        return wrong;
    }

    // Every stored balance against its lines: one query per total.
    void CheckBalances(const char *step)
    {
        const QString lines = Name(*m_fx.Form->Tran);
        const QString bills = Name(*m_fx.Form->Invoice);
        const QString patients = Name(*m_fx.Form->Patient);
        const QString contacts = Name(*m_fx.Form->Contact);
        QStringList wrong;
        wrong << Differences(QStringLiteral(
                     "SELECT b.INVOICE, b.BALANCE, COALESCE(SUM(t.EXTENDED), 0) AS LINES "
                     "FROM %1 b LEFT JOIN %2 t ON t.INVOICE = b.INVOICE "
                     "GROUP BY b.INVOICE, b.BALANCE")
                                    .arg(bills, lines));
        // The bill's charges and payments are the two halves of its balance.
        wrong << Differences(
            QStringLiteral("SELECT INVOICE, BALANCE, CHARGES + PAYMENTS AS PARTS FROM %1")
                .arg(bills));
        wrong << Differences(QStringLiteral(
                     "SELECT p.CODE, p.BALANCE, COALESCE(SUM(t.EXTENDED), 0) AS LINES "
                     "FROM %1 p LEFT JOIN %2 t ON t.PATIENT = p.CODE "
                     "GROUP BY p.CODE, p.BALANCE")
                                    .arg(patients, lines));
        // A family's lines: those of its members ("P", under the head) and the head's own.
        wrong << Differences(QStringLiteral(
                     "SELECT p.CODE, p.FAMILY_BAL, COALESCE(SUM(t.EXTENDED), 0) AS LINES "
                     "FROM %1 p LEFT JOIN %2 t ON (t.CLIENTTYPE = 'P' AND t.CLIENT = p.CODE) "
                     "OR (t.CLIENTTYPE = 'S' AND t.PATIENT = p.CODE) "
                     "WHERE p.CLIENTTYPE = 'S' GROUP BY p.CODE, p.FAMILY_BAL")
                                    .arg(patients, lines));
        wrong << Differences(QStringLiteral(
                     "SELECT c.CODE, c.FAMILY_BAL, COALESCE(SUM(t.EXTENDED), 0) AS LINES "
                     "FROM %1 c LEFT JOIN %2 t ON t.CLIENTTYPE = 'G' AND t.CLIENT = c.CODE "
                     "GROUP BY c.CODE, c.FAMILY_BAL")
                                    .arg(contacts, lines));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("after %1: %2")
                                                 .arg(QLatin1String(step), wrong.join(u"; "))));
    }

    // A stored money field of a row found by SQL.
    TMoney Stored(const QString &sql, const QVariantList &params)
    {
        TQuery query(&Db());
        query.SetSQL(sql);
        query.SetParams(params);
        query.Open();
        return query.IsEmpty() ? MoneyOf("-999999") : query.Fields(0).AsMoney();
    }
    TMoney PatientBalance(const QString &code)
    {
        return Stored(QStringLiteral("SELECT BALANCE FROM %1 WHERE CODE = ?")
                          .arg(Name(*m_fx.Form->Patient)),
                      {code});
    }
    TMoney FamilyBalance(const QString &code)
    {
        return Stored(QStringLiteral("SELECT FAMILY_BAL FROM %1 WHERE CODE = ?")
                          .arg(Name(*m_fx.Form->Patient)),
                      {code});
    }
    TMoney BillBalance(qint64 bill)
    {
        return Stored(QStringLiteral("SELECT BALANCE FROM %1 WHERE INVOICE = ?")
                          .arg(Name(*m_fx.Form->Invoice)),
                      {bill});
    }
    QVariantMap Bill() { return KeyedRow(*m_fx.Form->Invoice, QStringLiteral("INVOICE"), {m_bill}); }

    void AddCode(const QString &code, const QString &type, const char *fee = nullptr,
                 const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"CODE_TYPE", type}, {"DESC", code},
                           {"CPT_CODE", type == u"CH" ? code : QString()}};
        values.insert(more);
        m_fx.Add(*m_fx.Form->Code, values);
        if (fee)
            m_fx.Add(*m_fx.Form->FeeDetail, {{"BILL_CODE", code}, {"FEE_CODE", "0"},
                                             {"CPT_CODE", code}, {"AMOUNT", Amount(fee)}});
    }

    // The registered day book on DR1's day of the visit.
    TScheduleForm *OpenBook()
    {
        EnsureRegisteredForm(4);
        ScheduleForm->CurrentEmployee = QStringLiteral("DR1");
        ScheduleForm->CurrentDate = BookDay;
        ScheduleForm->FormSetup();
        return ScheduleForm;
    }

    // Types a code into a cell of a plan grid and leaves it with Tab.
    static void TypeCell(QTableWidget *grid, int row, int column, const QString &text)
    {
        grid->setFocus();
        grid->setCurrentCell(row, column);
        grid->editItem(grid->item(row, column));
        auto *edit = grid->findChild<QLineEdit *>();
        QVERIFY(edit);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    std::optional<TDialogRecorder> m_alertFormShown;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_fx.Now = QDateTime(Day, QTime(9, 40));
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        CurrencyString = QStringLiteral("$");
        RegisterBillingForms();
        RegisterPatientForms();
        RegisterScheduleForms();
        RegisterClaimForms();
        RegisterContactList();
        RegisterStatementForms();
        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        m_alertFormShown->AnswerEach<TAlertForm>([](TAlertForm &) {});
        m_fx.SecurityOff();

        TFileForm &f = *m_fx.Form;
        m_fx.SetFirm({{"ADDRESS1", "1 Lake Road"}, {"CITY", "Lakeside"}, {"STATE", "MN"},
                      {"ZIP", "55101-1234"}, {"NPI", "1234567893"}, {"EID", "41-1234567"},
                      {"PHONE", "(612) 555-0100"}, {"APPLY_PMT", "IPAY"}, {"APPLY_WO", "WO"},
                      {"STMT_MIN", Amount("0.00")}, {"STMT_PMIN", Amount("0.00")},
                      {"AGE_FORM1", "DAYAGING"}});
        TBillingFixture().SetFields(*f.Employee, QStringLiteral("EMPLOYEE"), {"DR1"},
                                    {{"NPI", "1234567893"}, {"SCHEDULE", true}, {"APPT_LEN", 15},
                                     {"FIRST_APPT", 800}, {"LAST_APPT", 1700}});
        m_fx.Add(*f.FeeSchedule, {{"FEE_CODE", "0"}, {"DESC", "Standard"}});
        AddCode(QStringLiteral("99213"), QStringLiteral("CH"), "100.00");
        // The insurer's payment code: a bill it pays is paid on the primary level.
        AddCode(QStringLiteral("IPAY"), QStringLiteral("IP"), nullptr, {{"INS1_PMT", true}});
        AddCode(QStringLiteral("WO"), QStringLiteral("WO"));
        AddCode(QStringLiteral("DD"), QStringLiteral("DD"));
        m_fx.Add(*f.Diagnosis, {{"CODE", "H66.90"}, {"DESC", "Otitis media"}});
        m_fx.Add(*f.ReportHeader, {{"CODE", "DAYSTMT"}, {"TYPE", "S"}, {"DESC", "Statement"},
                                   {"FORMDATA", StatementTemplate()}});
        m_fx.Add(*f.ReportHeader, {{"CODE", "DAYAGING"}, {"TYPE", "S"}, {"DESC", "Aging"},
                                   {"FORMDATA", AgingTemplate()}});

        // The claim exchange folders of the practice, and its clearinghouse module.
        m_oldRoot = DataRoot;
        ClaimFolder = m_exchange.filePath(QStringLiteral("Practice"));
        ClaimOutgoingFolder = ClaimFolder + QStringLiteral("/Outgoing");
        ClaimSentFolder = ClaimFolder + QStringLiteral("/Sent");
        ClaimIncomingFolder = ClaimFolder + QStringLiteral("/Incoming");
        RegisterCatalogueModules();
    }
    void cleanupTestCase()
    {
        if (PatientForm)
            PatientForm->close();
        if (ScheduleForm) {
            ScheduleForm->Book.Close();
            delete ScheduleForm;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_alertFormShown.reset();
        m_fx.Stop();
    }

    // The family SMITH (head) with the child KIDD, insured by ACME through the head. Keyed
    // through the patient file elsewhere; here the rows are the start of the day.
    void insuredPatient()
    {
        TFileForm &f = *m_fx.Form;
        m_fx.Add(*f.Contact, {{"CODE", "ACME"}, {"TYPE", "I"}, {"COMPANY", "Acme Health"},
                              {"EMC_ID1", "77777"}, {"DIR_MOD", "QFOLDER"}});
        TBillingFixture().SetFields(*f.Patient, QStringLiteral("CODE"), {"SMITH"},
                                    {{"SEX", "M"}, {"BIRTHDATE", QDate(1975, 2, 3)},
                                     {"ADDRESS1", "5 Elm St"}, {"CITY", "Lakeside"},
                                     {"STATE", "MN"}, {"ZIP", "55101"}});
        m_fx.Add(*f.Patient, {{"CODE", "KIDD"}, {"LASTNAME", "SMITH"}, {"FIRSTNAME", "KID"},
                              {"FULLNAME", "SMITH, KID"}, {"SEX", "F"},
                              {"BIRTHDATE", QDate(2003, 4, 5)}, {"ADDRESS1", "5 Elm St"},
                              {"CITY", "Lakeside"}, {"STATE", "MN"}, {"ZIP", "55101"},
                              {"CLIENTTYPE", "P"}, {"CLIENT", "SMITH"}, {"PROVIDER", "DR1"}, {"FEE_CODE", "0"},
                              {"INS1_CODE", "ACME"}, {"INS1_BILL", true}, {"INS1_GTYPE", "P"},
                              {"INS1_GUAR", "SMITH"}, {"INS1_ID", "XYZ123"},
                              {"INS1_ASSGN", true}});
        f.Patient->Refresh();
        CheckBalances("the patient");
    }

    // Booked in the day book through the appointment detail, then checked in from the book.
    void appointmentBookedAndCheckedIn()
    {
        TScheduleForm *book = OpenBook();
        const int slot = Row(book, 1000, true);
        QVERIFY(slot > 0);
        book->SetCurrentSlot(slot);
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &detail = static_cast<TApptDetailForm &>(dialog);
            TypeInto(detail.EditDesc, QStringLiteral("Ear ache"));
            TypeInto(detail.MaskEditPatient, QStringLiteral("KIDD"));
            QTest::keyClick(detail.MaskEditPatient, Qt::Key_Tab);
            QTest::mouseClick(detail.BitBtnOK, Qt::LeftButton);
            return detail.result();
        });
        TMessageRecorder messages;
        book->SpeedButtonEditClick();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(Texts(messages), QStringList());
        QCOMPARE(Select(QStringLiteral("SELECT PATIENT, TIME, EMPLOYEE FROM %1 WHERE DESC = ?")
                            .arg(Name(*m_fx.Form->Appt)),
                        {QStringLiteral("Ear ache")}),
                 QStringList{"KIDD 1000 DR1"});

        const int booked = Row(book, 1000, false);
        QVERIFY(booked > 0);
        book->SetCurrentSlot(booked);
        book->PopupPatientCheckinClick();
        QVERIFY(PatientForm);
        auto *page = PatientForm->findChild<TPatientCheckInPage *>();
        QVERIFY(page);
        QCOMPARE(page->DBEditCIProvider->text().trimmed(), QStringLiteral("DR1"));
        QTest::mouseClick(page->BitBtnCheckIn, Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList());
        const QStringList visits =
            Select(QStringLiteral("SELECT VISIT, CHECK_IN, EMPLOYEE FROM %1 WHERE PATIENT = ?")
                       .arg(Name(*m_fx.Form->Visit)),
                   {QStringLiteral("KIDD")});
        QCOMPARE(visits.size(), 1);
        QVERIFY2(visits.first().endsWith(QStringLiteral(" Y DR1")), qPrintable(visits.first()));
        m_visit = visits.first().section(u' ', 0, 0).toLongLong();
        PatientForm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CheckBalances("the check-in");
    }

    // The visit's plan keyed on the EMR screen: a diagnosis and a procedure, then Bill Now.
    void visitBilledNow()
    {
        QVERIFY(m_visit > 0);
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, m_visit));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->ButtonAssessmentClick();
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        TypeCell(form->PanelPlan->DBGridDiagnosis, 0, 1, QStringLiteral("H66.90"));
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[0].Code, QStringLiteral("H66.90"));
        QTest::mouseClick(form->PanelPlan->SpeedButtonPlanCPT, Qt::LeftButton);
        TypeCell(form->PanelPlan->DBGridProcedure, 0, PxCpt, QStringLiteral("99213"));
        QCOMPARE(form->PanelPlan->Plan.TableProcedure[0].Cpt, QStringLiteral("99213"));

        TMessageRecorder messages;
        QTest::mouseClick(form->PanelPlan->ButtonPlanBillNow, Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList());
        QPointer<TBillingForm> window = form->PanelPlan->BillNowWindow;
        QVERIFY(window && window->BillOpen());
        m_bill = window->BillNumber;
        // Transaction entry finishes the bill as its New button does.
        window->BitBtnNewClick();
        QVERIFY(!window->BillOpen());
        window->ReleaseOnClose = false;
        window->close();
        delete window;
        m_fx.Close(form);

        const QStringList lines =
            Select(QStringLiteral("SELECT CODE, EXTENDED, ITEM, DIAG FROM %1 WHERE INVOICE = ?")
                       .arg(Name(*m_fx.Form->Tran)),
                   {m_bill});
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("99213 100.00 ")), qPrintable(lines.first()));
        m_item = lines.first().section(u' ', 2, 2).toInt();
        const QVariantMap bill = Bill();
        QCOMPARE(bill.value("PATIENT").toString(), QStringLiteral("KIDD"));
        QCOMPARE(bill.value("CLIENT").toString(), QStringLiteral("SMITH"));
        QCOMPARE(bill.value("INS1_CODE").toString(), QStringLiteral("ACME"));
        QCOMPARE(bill.value("DIAG1").toString(), QStringLiteral("H66.90"));
        QCOMPARE(m_fx.Visit(m_visit).value("INVOICE").toLongLong(), m_bill);
        QCOMPARE(BillBalance(m_bill).ToString(), QStringLiteral("100.00"));
        QCOMPARE(FamilyBalance(QStringLiteral("SMITH")).ToString(), QStringLiteral("100.00"));
        CheckBalances("Bill Now");
    }

    // The electronic claim window sends the bill through the clearinghouse module: an 837
    // in the exchange folder's Outgoing, held there since the claims are not sent now.
    void claimRunWrites837()
    {
        QVERIFY(m_bill > 0);
        TPrintInsuranceForm *window = OpenPrintInsuranceForm(true);
        QVERIFY(window && window->ElectronicMode);
        window->PrepareRun = [](TClaimRun &run) {
            run.Engine.Clock = [] { return QDateTime(Day, QTime(17, 0)); };
            run.PrepareReport = [](TInsurance &report) {
                report.NoPrinterDialog = true;
                report.Controller = std::make_unique<TRecordingDevice>();
            };
        };
        QTest::mouseClick(window->RadioButtonDirectModule, Qt::LeftButton);
        TypeInto(window->MaskEditDirectModule, QStringLiteral("QFOLDER"));
        const int batch = window->BatchNumber;
        TMessageRecorder messages;
        messages.Answer(mrOk);
        messages.Answer(mrNo);
        QTest::mouseClick(window->BitBtnPrint, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Texts(messages), (QStringList{"1 claim(s) processed.",
                                               "Would you like to send claims now?"}));
        const QStringList files = QDir(ClaimOutgoingFolder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        m_claimFile = QDir(ClaimOutgoingFolder).filePath(files.first());
        QVERIFY2(files.first().startsWith(QStringLiteral("QFOLDER-%1-").arg(batch)),
                 qPrintable(files.first()));
        QFile file(m_claimFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList segments = QString::fromLatin1(file.readAll()).split(u'~');
        QVERIFY(segments.first().startsWith(QStringLiteral("ISA*")));
        QVERIFY(segments.contains(QStringLiteral("ST*837*0001*005010X222A1"))
                || !segments.filter(QRegularExpression(QStringLiteral("^ST\\*837\\*"))).isEmpty());
        const QStringList claims = segments.filter(QRegularExpression(QStringLiteral("^\\s*CLM\\*")));
        QCOMPARE(claims.size(), 1);
        QCOMPARE(claims.first().trimmed().section(u'*', 1, 2),
                 QStringLiteral("%1*100").arg(m_bill));
        QVERIFY(!segments.filter(QStringLiteral("SV1*HC:99213*100")).isEmpty());
        const QStringList controls =
            segments.filter(QRegularExpression(QStringLiteral("^\\s*REF\\*6R\\*")));
        QCOMPARE(controls.size(), 1);
        m_lineControl = controls.first().trimmed().section(u'*', 2, 2);
        QCOMPARE(m_lineControl,
                 QStringLiteral("%1%2").arg(m_bill).arg(m_item, 3, 10, QLatin1Char('0')));
        QCOMPARE(Bill().value("INS1_STAT").toString(), QStringLiteral("Q"));
        CheckBalances("the claim run");
    }

    // The payer's 835 for that claim: 60.00 paid, 25.00 written off under CO 45, 15.00 the
    // family's to pay (PR 2, co-insurance).
    void remittancePosted()
    {
        QVERIFY(m_bill > 0 && m_item > 0 && !m_lineControl.isEmpty());
        // The check comes in five days later; the statement and the aging are run that day.
        m_fx.Now = QDateTime(QDate(2007, 6, 20), QTime(16, 0));
        m_fx.UseClock();
        // The payer places its line by the control number the 837 sent.
        const QString ref = m_lineControl;
        const QString claims =
            QStringLiteral("LX*1~CLP*KIDDB%1*1*100*60.00**MC*CTRL1~NM1*QC*1*SMITH*KID~"
                           "SVC*HC:99213*100*60.00**1~DTM*472*20070615~CAS*CO*45*25.00~"
                           "CAS*PR*2*15.00~REF*6R*%2~")
                .arg(m_bill)
                .arg(ref);
        QFile file(m_exchange.filePath(QStringLiteral("acme.835")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Remittance(QStringLiteral("77777"), QStringLiteral("60.00"), claims).toLatin1());
        file.close();

        TRemitForm *window = nullptr;
        CreateLocalisedForm(window);
        window->FormSetup();
        TMessageRecorder messages;
        TypeInto(window->EditFile, file.fileName());
        TypeInto(window->MaskEditDate, QStringLiteral("06/20/2007"));
        TypeInto(window->MaskEditDeduct, QStringLiteral("DD"));
        QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList());
        if (window->LogForm)
            window->LogForm->close();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QStringList posted = Select(
            QStringLiteral("SELECT CODE, EXTENDED FROM %1 WHERE INVOICE = ? AND CODE <> '99213'")
                .arg(Name(*m_fx.Form->Tran)),
            {m_bill});
        posted.sort();
        // The service line's payment and no line of the claim's own, which paid nothing more;
        // the co-insurance is noted and leaves the balance to the family.
        QCOMPARE(posted.join(u'|'), QStringLiteral("DD 0.00|IPAY -60.00|WO -25.00"));
        QCOMPARE(BillBalance(m_bill).ToString(), QStringLiteral("15.00"));
        QCOMPARE(PatientBalance(QStringLiteral("KIDD")).ToString(), QStringLiteral("15.00"));
        QCOMPARE(FamilyBalance(QStringLiteral("SMITH")).ToString(), QStringLiteral("15.00"));
        // The primary has paid: what is left is the family's.
        QCOMPARE(Bill().value("INS1_PAID").toString(), QStringLiteral("True"));
        QCOMPARE(Bill().value("AGING_TYPE").toString(), QStringLiteral("P"));
        CheckBalances("the remittance");
    }

    // The family's statement: the charge, the balance due, and its periods adding up to it.
    void statementPrinted()
    {
        TPrintCustomStatementForm *form = OpenStatementWindow(false);
        QVERIFY(form);
        TMessageRecorder messages;
        TypeInto(form->MaskEditForm, QStringLiteral("DAYSTMT"));
        TypeInto(form->MaskEditClient1, QStringLiteral("SMITH"));
        TypeInto(form->MaskEditClient2, QStringLiteral("SMITH"));
        const QStringList texts = TextsOf(PreviewItemsOf(form));
        QCOMPARE(Texts(messages), QStringList());
        QVERIFY2(Marked(texts, "D").contains("99213 " + Printed("100.00")), qPrintable(texts.join(u'|')));
        const TMoney family = FamilyBalance(QStringLiteral("SMITH"));
        QCOMPARE(Marked(texts, "CB"), QStringList{MoneyText(family)});
        TMoney periods;
        for (int n = 1; n <= 5; ++n) {
            const QStringList amount = Marked(texts, QStringLiteral("A%1").arg(n));
            QCOMPARE(amount.size(), 1);
            periods += PrintedMoney(amount.first());
        }
        QCOMPARE(periods.ToString(), family.ToString());
        if (auto *open = RegisteredForm(58))
            open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CheckBalances("the statement");
    }

    // The patient aging report: each account's periods add up to its balance, and the
    // accounts' balances are the patients' stored balances.
    void agingAddsUp()
    {
        TAgingForm *form = OpenAgingWindow(true);
        QVERIFY(form);
        TMessageRecorder messages;
        QCOMPARE(form->MaskEditForm->text(), QStringLiteral("DAYAGING"));
        QTest::mouseClick(form->RadioGroupIncludeItems[1], Qt::LeftButton);
        const QStringList texts = TextsOf(PreviewItemsOf(form));
        QCOMPARE(Texts(messages), QStringList());
        const QStringList accounts = Marked(texts, "T");
        QVERIFY2(!accounts.isEmpty(), qPrintable(texts.join(u'|')));
        TMoney reported;
        for (int i = 0; i < accounts.size(); ++i) {
            TMoney periods;
            for (int n = 1; n <= 5; ++n)
                periods += PrintedMoney(Marked(texts, QStringLiteral("C%1").arg(n)).value(i));
            const TMoney balance = PrintedMoney(Marked(texts, "G").value(i));
            QCOMPARE(periods.ToString(), balance.ToString());
            reported += balance;
        }
        QCOMPARE(accounts, QStringList{"KIDD"});
        // The patients' balances, all of them, by SQL: the report leaves none out.
        const TMoney patients = Stored(
            QStringLiteral("SELECT SUM(BALANCE) FROM %1").arg(Name(*m_fx.Form->Patient)), {});
        QCOMPARE(reported.ToString(), patients.ToString());
        QCOMPARE(reported.ToString(), QStringLiteral("15.00"));
        for (int number : {54, 58})
            if (auto *open = RegisteredForm(number))
                open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CheckBalances("the aging report");
    }
};

QTEST_MAIN(TstPracticeDay)
#include "tst_practiceday.moc"
