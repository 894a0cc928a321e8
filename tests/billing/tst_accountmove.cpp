/*
 * Drives the responsible-party window and the patient file through their real controls, then reads
 * the tables back to see which rows and family totals followed the new party. Each test calls
 * Reset to lay down the same small practice, makes a choice, and compares what is stored with what
 * Parties, Family and the fixture's Row return. The shared tables of m_fx.Form are read through
 * separate cursors, since their index and range are themselves under test. One test needs a second
 * workstation, which is played by this program started with --child.
 */
#include "billingfixture.h"

#include "billing/accountmove.h"
#include "billing/billoptionsform.h"
#include "billing/guarantorselectform.h"
#include "data/tableservices.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "patients/guarantorform.h"
#include "patients/patientform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <iostream>

namespace {

// Runs in the second process, where the fixture holds one row. An exception there goes to the
// error output with exit code 2, so it does not end the process unhandled.
int RunChild()
{
    try {
        return HoldChildRow();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
}

} // namespace

// Choosing who is responsible for a patient or an insurance, and the account move that
// follows a new account party.
class TstAccountMove : public QObject
{
    Q_OBJECT

    TBillingFixture m_fx;
    // Value returned by Add for P1's bill, set anew by each Reset. HeldRowStopsTheWholeMove passes
    // it on as the record number for the child to hold, so it must come from the latest Reset.
    qint64 m_p1Bill = 0;

    // Guarantors G1 (fee 500.00, paid -150.00) and G2 (nothing); P1 and P2 in G1's family,
    // P3 on his own. P1 has a bill of 300.00 charged and -100.00 paid with a line, and an
    // appointment, a task, a reminder and a visit; P2 has the same kinds of row.
    void Reset(const char *charges = "300.00", const char *payments = "-100.00")
    {
        // All eight tables are emptied first because the tests count rows exactly: one left over
        // for P1 would make Parties return more than six entries.
        TFileForm &files = *m_fx.Form;
        for (TTable *table : {files.Patient, files.Contact, files.Invoice, files.Tran, files.Appt,
                              files.Task, files.Recall, files.Visit})
            m_fx.Clear(*table);
        // G1's totals agree among themselves (500.00 - 150.00 = 350.00) but not with the two
        // bills, which add up to 600.00 and -200.00 by default. The expected results therefore
        // hold only if the move shifts the bill's amounts and does not recompute the family.
        m_fx.Add(*files.Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "One"},
                                  {"FAMILY_FEE", Money("500.00")}, {"FAMILY_PAY", Money("-150.00")},
                                  {"FAMILY_BAL", Money("350.00")}});
        // No family amounts are set, so Family returns an empty string for G2 until money is moved
        // to him. Tests that expect no move compare with QString() for that reason.
        m_fx.Add(*files.Contact, {{"CODE", "G2"}, {"TYPE", "G"}, {"LASTNAME", "Two"}});
        for (const char *code : {"P1", "P2"})
            m_fx.Add(*files.Patient, {{"CODE", code}, {"LASTNAME", "Family"},
                                      {"CLIENTTYPE", "G"}, {"CLIENT", "G1"}});
        // P3 heads his own account, so his family totals are on his patient row and not on a
        // contact. His 40.00 has no bill here; NewGuarantorIsHandedBack adds the matching one.
        m_fx.Add(*files.Patient, {{"CODE", "P3"}, {"LASTNAME", "Alone"}, {"CLIENTTYPE", "S"},
                                  {"CLIENT", "P3"}, {"FAMILY_FEE", Money("40.00")},
                                  {"FAMILY_BAL", Money("40.00")}});
        // P1's bill gets number 100 and P2's 110; InsuredOfABill looks up 100.
        int invoice = 100;
        for (const char *code : {"P1", "P2"}) {
            const QVariantMap party{{"PATIENT", code}, {"CLIENTTYPE", "G"}, {"CLIENT", "G1"}};
            // Adds patient, kind and party code to a row's own values. The map is taken by value,
            // so each call starts from its own copy, and the party's entries win if a key appears
            // in both.
            const auto with = [&](QVariantMap values) {
                values.insert(party);
                return values;
            };
            const qint64 bill = m_fx.Add(
                *files.Invoice, with({{"INVOICE", invoice}, {"DATE", QDate(2008, 3, 1)},
                                      {"CHARGES", Money(charges)}, {"PAYMENTS", Money(payments)}}));
            if (QLatin1String(code) == u"P1")
                m_p1Bill = bill;
            m_fx.Add(*files.Tran, with({{"INVOICE", invoice}, {"DATE", QDate(2008, 3, 1)},
                                        {"CODE", "C1"}}));
            m_fx.Add(*files.Appt, with({{"DATE", QDate(2008, 3, 2)}}));
            m_fx.Add(*files.Task, with({{"DATE", QDate(2008, 3, 3)}}));
            m_fx.Add(*files.Recall, with({{"DATE", QDate(2008, 3, 4)}}));
            m_fx.Add(*files.Visit, with({{"DATE_IN", QDate(2008, 3, 5)}}));
            invoice += 10;
        }
    }

    // Every row of the six tables of the patient, as "CLIENTTYPE CLIENT".
    QStringList Parties(const QString &patient)
    {
        TFileForm &files = *m_fx.Form;
        QStringList parties;
        for (TTable *shared : {files.Appt, files.Task, files.Recall, files.Invoice, files.Tran,
                               files.Visit}) {
            // A cursor of its own leaves the position, index and range of the shared table as the
            // move left them. The patient is matched in code over a full scan, so the result does
            // not rest on an index by patient.
            TTable cursor;
            CloneTableSettings(cursor, *shared);
            cursor.Open();
            for (cursor.First(); !cursor.Eof(); cursor.Next())
                if (cursor.FieldByName("PATIENT").AsString().trimmed() == patient)
                    parties << cursor.FieldByName("CLIENTTYPE").AsString().trimmed() + " "
                                   + cursor.FieldByName("CLIENT").AsString().trimmed();
        }
        // Reset gives a patient one row in each table, so comparing with a list of six equal
        // entries also catches a lost or doubled row.
        return parties;
    }

    // Reads the guarantor's stored contact row as text; an unset field comes back as an empty
    // string. Patients who head their own family keep their totals elsewhere and cannot be read
    // this way.
    QString Family(const char *code, const char *field)
    {
        return m_fx.Row(*m_fx.Form->Contact, "CODE", {code}).value(field).toString();
    }

    // The patient file's clone of Patient standing on the patient.
    std::unique_ptr<TTable> PatientRecord(const char *code)
    {
        // The index is chosen before FindKey so that the code is looked up in CODE order. Returns
        // null when no patient has the code; otherwise the caller owns the table and must put it
        // in edit or insert before choosing a party.
        auto table = std::make_unique<TTable>();
        CloneTableSettings(*table, *m_fx.Form->Patient);
        table->SetIndexName("CODE");
        table->Open();
        if (!table->FindKey({code}))
            return nullptr;
        return table;
    }

    // The window over the patient's account party, as the patient file opens it; the kind
    // and code chosen through its controls, then OK.
    int ChooseParty(TTable &patient, const char *kind, const char *code)
    {
        // The third Bind argument is false here, for a patient's own account party, and true in
        // InsuredOfABill, where the two fields belong to the bill and the patient is a separate
        // table.
        TGuarantorSelectForm window;
        window.Bind(&patient, "CLIENTTYPE", false, &patient, "CLIENT");
        window.FormShow();
        // S and P pick their own buttons; any other kind falls to the guarantor button.
        QRadioButton *button = QLatin1String(kind) == u"S"   ? window.RadioSelf
                               : QLatin1String(kind) == u"P" ? window.RadioPatient
                                                             : window.RadioGuarantor;
        button->click();
        // isVisible is true only while the parent window is showing too, so the kind is tested as
        // well; otherwise the code might never be typed for P or G.
        if (window.DBEdit1->isVisible() || QLatin1String(kind) != u"S") {
            // The field may already show the present party's code; without clearing, the typed
            // code would be added to it.
            window.DBEdit1->clear();
            QTest::keyClicks(window.DBEdit1, code);
        }
        window.BitBtnOK->click();
        // The tests expect 13 when the choice went through, and 0 when it was refused or the move
        // failed.
        return window.ResultCode;
    }

private slots:
    void init()
    {
        // Qt Test calls this before every data row as well as every plain test, so each row gets a
        // newly started practice. Reset is left to the tests because they choose the bill amounts.
        if (!m_fx.Start())
            QSKIP("no practice for this engine");
    }
    void cleanup() { m_fx.Stop(); }

    // P1 from G1 to G2: every row of P1 follows, P2's stay, and the bills' charges and
    // payments leave G1's family totals for G2's. The shared tables keep their index.
    void MovesRowsAndFamilyTotals_data()
    {
        QTest::addColumn<QString>("charges");
        QTest::addColumn<QString>("payments");
        // Both lists hold fee, payments and balance, in the order the totals lambda reads them.
        QTest::addColumn<QStringList>("g1");
        QTest::addColumn<QStringList>("g2");
        // G1 loses what the bill holds: 500.00 - 300.00 = 200.00, -150.00 + 100.00 = -50.00,
        // 350.00 - 200.00 = 150.00. In the next row the bill nets to zero, so G1's balance stays
        // 350.00 while his fee drops to 200.00 and his payments turn to +150.00; a move skipped
        // for a zero balance would fail there.
        QTest::newRow("300 charged, 100 paid")
            << "300.00" << "-100.00" << QStringList{"200.00", "-50.00", "150.00"}
            << QStringList{"300.00", "-100.00", "200.00"};
        // Charges and payments that cancel out are still money of the family.
        QTest::newRow("paid in full")
            << "300.00" << "-300.00" << QStringList{"200.00", "150.00", "350.00"}
            << QStringList{"300.00", "-300.00", "0.00"};
    }
    void MovesRowsAndFamilyTotals()
    {
        QFETCH(QString, charges);
        QFETCH(QString, payments);
        QFETCH(QStringList, g1);
        QFETCH(QStringList, g2);
        // The temporary byte arrays live until the call returns, so the pointers passed to Reset
        // stay valid throughout it.
        Reset(charges.toLatin1().constData(), payments.toLatin1().constData());
        TFileForm &files = *m_fx.Form;
        // Three different starting points for the index: none, PATIENT, and whatever the fixture
        // left. The move has to put each back, whichever it uses meanwhile.
        files.Appt->SetIndexName("");
        files.Recall->SetIndexName("PATIENT");
        const QString visitIndex = files.Visit->IndexName();
        auto patient = PatientRecord("P1");
        patient->Edit();
        TMessageRecorder messages;
        QCOMPARE(ChooseParty(*patient, "G", "G2"), 13);
        QCOMPARE(Texts(messages), QStringList());
        QCOMPARE(Parties("P1"), QStringList(6, "G G2"));
        QCOMPARE(Parties("P2"), QStringList(6, "G G1"));
        const auto totals = [&](const char *code) {
            return QStringList{Family(code, "FAMILY_FEE"), Family(code, "FAMILY_PAY"),
                               Family(code, "FAMILY_BAL")};
        };
        QCOMPARE(totals("G1"), g1);
        QCOMPARE(totals("G2"), g2);
        // The test never posts the patient record itself, so a stored G2 shows that the window's
        // OK did.
        QCOMPARE(m_fx.Row(*files.Patient, "CODE", {"P1"}).value("CLIENT").toString(), "G2");
        QCOMPARE(files.Appt->IndexName(), QString());
        QCOMPARE(files.Recall->IndexName(), QString("PATIENT"));
        QCOMPARE(files.Visit->IndexName(), visitIndex);
        for (TTable *shared : {files.Appt, files.Recall, files.Visit})
            QVERIFY(!shared->HasRange());
    }

    // A new patient has no rows to move; a party that is on no file is refused.
    void MovesNothing_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("result");
        QTest::newRow("new patient") << true << "G" << "G2" << QStringList() << 13;
        QTest::newRow("guarantor not on file")
            << false << "G" << "G9" << QStringList{"Invalid guarantor code selected."} << 0;
        QTest::newRow("patient not on file")
            << false << "P" << "P9" << QStringList{"Invalid patient entered."} << 0;
    }
    void MovesNothing()
    {
        QFETCH(bool, insert);
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QStringList, messages);
        QFETCH(int, result);
        Reset();
        auto patient = PatientRecord("P1");
        if (insert) {
            // The appended record takes the code of a patient who already has rows. If the move
            // ran for an unsaved patient it would find P1's six rows and change them, which the
            // checks below would show.
            patient->Append();
            patient->FieldByName("CODE").SetAsString("P1");
        } else {
            patient->Edit();
        }
        TMessageRecorder recorder;
        QCOMPARE(ChooseParty(*patient, kind.toLatin1().constData(), code.toLatin1().constData()),
                 result);
        QCOMPARE(Texts(recorder), messages);
        QCOMPARE(Parties("P1"), QStringList(6, "G G1"));
        QCOMPARE(Family("G1", "FAMILY_FEE"), QString("500.00"));
        QCOMPARE(Family("G2", "FAMILY_FEE"), QString());
        // Drops the appended record, which would otherwise be a second P1.
        if (insert)
            patient->Cancel();
    }

    // P1's bill held by another workstation: the move stops with the engine's error, and
    // nothing of it stays.
    void HeldRowStopsTheWholeMove()
    {
        Reset();
        // The child holds P1's bill in edit, found by table name and record number, until
        // StopChild ends it.
        auto other = m_fx.Practice->Engine().StartChild(
            "hold", "FRONT2 on WS2",
            {{"QUIL_CHILD_TABLE", m_fx.Form->Invoice->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(m_p1Bill)}});
        QVERIFY(other);
        auto patient = PatientRecord("P1");
        patient->Edit();
        TMessageRecorder messages;
        QCOMPARE(ChooseParty(*patient, "G", "G2"), 0);
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
        QCOMPARE(messages.Count(), 1);
        // Either wording is accepted: one names the workstation's user, the other only says the
        // row is in use.
        QVERIFY2(messages.Last().text.contains("FRONT2")
                     || messages.Last().text.contains("in use"),
                 qPrintable(messages.Last().text));
        // Only the bill was held, yet the appointment, task, reminder, line and visit must also
        // still name G1, so changes made before the failure have to be undone with it.
        QCOMPARE(Parties("P1"), QStringList(6, "G G1"));
        QCOMPARE(Family("G1", "FAMILY_FEE"), QString("500.00"));
        QCOMPARE(Family("G1", "FAMILY_PAY"), QString("-150.00"));
        QCOMPARE(Family("G2", "FAMILY_FEE"), QString());
        // The choice is still on screen, to be tried again or cancelled.
        QCOMPARE(patient->State(), TDataSetState::Edit);
        QCOMPARE(patient->FieldByName("CLIENT").AsString().trimmed(), QString("G2"));
        patient->Cancel();
    }

    // Patient File > Responsible Party "..." > Guarantor "..." > New > OK: the new guarantor
    // comes back to the responsible-party window, chosen. OK there makes him the patient's
    // party and moves the account from the party the patient had (Self); Cancel there, or
    // giving up the new guarantor, leaves the patient as he was.
    void NewGuarantorIsHandedBack_data()
    {
        // Giving up the new guarantor never brings the responsible-party window back, so confirm
        // has no effect there and no fourth row is needed.
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true << true;
        QTest::newRow("cancelled in the responsible-party window") << true << false;
        QTest::newRow("new guarantor given up") << false << false;
    }
    void NewGuarantorIsHandedBack()
    {
        QFETCH(bool, save);
        QFETCH(bool, confirm);
        Reset();
        TFileForm &files = *m_fx.Form;
        m_fx.SecurityOff();
        m_fx.SetFirm({{"CLIENT_NO", true}});
        // This bill matches the 40.00 already in P3's family fee, so a confirmed move leaves him
        // 0.00 and gives the new guarantor 40.00.
        m_fx.Add(*files.Invoice, {{"INVOICE", 300}, {"PATIENT", "P3"}, {"CLIENTTYPE", "S"},
                                  {"CLIENT", "P3"}, {"DATE", QDate(2008, 3, 1)},
                                  {"CHARGES", Money("40.00")}});
        TPatientForm *patientFile = nullptr;
        CreateLocalisedForm(patientFile);
        // Takes ownership once the form has been created, so the patient file is deleted even when
        // a check returns early.
        const std::unique_ptr<TPatientForm> owner(patientFile);
        patientFile->GotoCode = "P3";
        patientFile->FormSetup();
        patientFile->show();

        TMessageRecorder messages;
        TDialogRecorder dialogs;
        // Answers must be queued in the order the dialogs open, because each one casts its dialog
        // to the expected type without checking.
        dialogs.Answer([&dialogs](QDialog &dialog) {
            auto &window = static_cast<TGuarantorSelectForm &>(dialog);
            window.RadioGuarantor->click();
            // Queued before the click on the list button, since the contact list opens and is
            // answered inside that click.
            dialogs.Answer([](QDialog &shown) {
                auto &list = static_cast<TContactList &>(shown);
                list.show();
                list.BitBtnNew->click();
                return list.result();
            });
            window.SpeedButtonList->click();
            return window.ResultCode;
        });
        patientFile->SpeedButtonClient->click();
        QPointer<TGuarantorForm> guarantorFile;
        // The click has returned and the guarantor file is open on its own, with no pointer handed
        // to the test, so it is searched for among the visible widgets.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<TGuarantorForm *>(widget); found && found->isVisible())
                guarantorFile = found;
        QVERIFY(guarantorFile);
        QCOMPARE(guarantorFile->TableContact->State(), TDataSetState::Insert);

        QTest::keyClicks(guarantorFile->DBEditFirstName, "Ann");
        QTest::keyClicks(guarantorFile->DBEditLastName, "Gray");
        QTest::keyClicks(guarantorFile->DBEditAddress1, "9 Oak Ave");
        if (save)
            messages.Answer(mrNo); // no review of the fields left blank
        QString kindShown, codeShown;
        // Replies when the responsible-party window opens for the second time. What it shows is
        // copied out before the click, as the window cannot be asked afterwards.
        dialogs.Answer([&](QDialog &dialog) {
            auto &window = static_cast<TGuarantorSelectForm &>(dialog);
            kindShown = window.RadioGuarantor->isChecked() ? "G" : "";
            codeShown = window.DBEdit1->text();
            (confirm ? window.BitBtnOK : window.BitBtnCancel)->click();
            return window.ResultCode;
        });
        (save ? guarantorFile->BitBtnOK : guarantorFile->BitBtnCancel)->click();
        // Lets queued events run, in case the hand-back waits for the event loop.
        QCoreApplication::processEvents();

        const QVariantMap made = m_fx.Row(*files.Contact, "NAME", {"GRAY"});
        // The test types no code for the guarantor, so the one he was given is read from his
        // stored row. It is empty when no such row exists, which is what giving up must leave.
        const QString code = made.value("CODE").toString().trimmed();
        QCOMPARE(code.isEmpty(), !save);
        // The party window, the contact list, and the party window again make three; giving up
        // stops at two.
        QCOMPARE(dialogs.Count(), save ? 3 : 2); // the contact list counts too
        if (save) {
            QCOMPARE(kindShown, QString("G"));
            QCOMPARE(codeShown, code);
        }
        TTable &record = *patientFile->TablePatient;
        if (confirm) {
            QVERIFY2(patientFile->LabelClient->text().contains("Gray", Qt::CaseInsensitive),
                     qPrintable(patientFile->LabelClient->text()));
            QCOMPARE(patientFile->DBEditAddress1->text(), QString("9 Oak Ave"));
        }
        // If the patient file still has the record open, its own OK stores it, so the checks below
        // read the final row in every case.
        if (record.State() != TDataSetState::Browse)
            patientFile->BitBtnOK->click();
        QCOMPARE(messages.Count(), save ? 1 : 0);
        if (save)
            QVERIFY(messages.Last().text.startsWith("Leaving these fields blank"));
        const QVariantMap stored = m_fx.Row(*files.Patient, "CODE", {"P3"});
        QCOMPARE(stored.value("CLIENTTYPE").toString(), QString(confirm ? "G" : "S"));
        QCOMPARE(stored.value("CLIENT").toString(), confirm ? code : QString("P3"));
        QCOMPARE(stored.value("FAMILY_FEE").toString(), QString(confirm ? "0.00" : "40.00"));
        if (confirm)
            QCOMPARE(Family(code.toLatin1().constData(), "FAMILY_FEE"), QString("40.00"));
        QCOMPARE(m_fx.Row(*files.Invoice, "INVOICE", {300}).value("CLIENT").toString(),
                 confirm ? code : QString("P3"));
    }

    // An insured of a bill: S writes the patient's own code; Cancel puts back the kind and
    // code the bill had, whatever was chosen meanwhile.
    void InsuredOfABill()
    {
        Reset();
        TTable bill;
        CloneTableSettings(bill, *m_fx.Form->Invoice);
        bill.SetIndexName("INVOICE");
        bill.Open();
        QVERIFY(bill.FindKey({100}));
        // The insured is set on the open edit only and never posted; Cancel at the end discards
        // it.
        bill.Edit();
        bill.FieldByName("INS1_GTYPE").SetAsString("G");
        bill.FieldByName("INS1_GUAR").SetAsString("G1");
        auto patient = PatientRecord("P1");
        {
            // Each window has its own scope, so the first is gone before the bill is checked and
            // the second is bound to it.
            TGuarantorSelectForm window;
            window.Bind(&bill, "INS1_GTYPE", true, patient.get(), "INS1_GUAR");
            window.FormShow();
            QCOMPARE(window.LabelCode->text(), QString("Guarantor Code"));
            window.RadioPatient->click();
            QCOMPARE(window.LabelCode->text(), QString("Patient Code"));
            window.DBEdit1->clear();
            QTest::keyClicks(window.DBEdit1, "P3");
            window.BitBtnCancel->click();
        }
        QCOMPARE(bill.FieldByName("INS1_GTYPE").AsString(), QString("G"));
        QCOMPARE(bill.FieldByName("INS1_GUAR").AsString(), QString("G1"));
        {
            TGuarantorSelectForm window;
            window.Bind(&bill, "INS1_GTYPE", true, patient.get(), "INS1_GUAR");
            window.FormShow();
            window.RadioSelf->click();
            // isHidden reports the field's own state, so it can be relied on even when the window
            // itself is not showing.
            QVERIFY(window.DBEdit1->isHidden());
            window.BitBtnOK->click();
            QCOMPARE(window.ResultCode, 13);
        }
        QCOMPARE(bill.FieldByName("INS1_GTYPE").AsString(), QString("S"));
        // No code was typed: Self replaced G1 with P1, taken from the patient table given to Bind.
        QCOMPARE(bill.FieldByName("INS1_GUAR").AsString(), QString("P1"));
        bill.Cancel();
        // Changing a bill's insured is not a change of account party, so P1's rows stay with G1.
        QCOMPARE(Parties("P1"), QStringList(6, "G G1"));
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // Tested before qExec, so that the second process holds its row and does not run the tests.
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstAccountMove test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accountmove.moc"
