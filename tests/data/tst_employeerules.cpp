/*
 * Checks the rules for deleting employees, accepting new employee codes and storing signature
 * PINs, run against one practice that the whole class shares. The form is started once and ADMIN
 * is signed on; rows added by one test stay for the next, so apart from ADMIN each test brings
 * employee codes of its own. Rows go in through the form's Employee table, while the rules that
 * change an employee work on a separate filtered cursor that must first be placed on the right
 * row.
 */
#include "practicefixture.h"

#include "data/accessrights.h"
#include "data/employeerules.h"
#include "data/engine/errors.h"
#include "data/secretstore.h"
#include "data/tableservices.h"

#include <QtTest>

class TstEmployeeRules : public QObject
{
    Q_OBJECT

private:
    // Declared before the host and the form because members are destroyed in reverse order: the
    // form goes first and the fixture last, even if cleanupTestCase never ran.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // The code doubles as the last name. A pilotId of 0 leaves PILOT_ID out of the insert
    // altogether, which is not the same as storing a zero.
    void AddEmployee(const QString &code, qint64 pilotId = 0)
    {
        QVariantMap values{{"EMPLOYEE", code}, {"LASTNAME", code}};
        if (pilotId != 0)
            values.insert(QStringLiteral("PILOT_ID"), pilotId);
        AddRow(*m_form->Employee, values);
    }

    // A window's own cursor on Employee, filtered as the employee file filters it.
    std::unique_ptr<TTable> EmployeeCursor()
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Employee);
        // Lets through rows with no PILOT_STAT as well as those with a value other than 2, the
        // mark that a removed handheld employee carries.
        cursor->SetFilter(QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)"));
        cursor->SetFiltered(true);
        // FindKey matches its values against the active index, so looking up an employee by code
        // depends on this one.
        cursor->SetIndexName(QStringLiteral("EMPLOYEE"));
        cursor->Open();
        return cursor;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        CurrentEmployee = QStringLiteral("ADMIN");
        // This row serves two tests: the deletion test does not add ADMIN itself, and newCodes
        // needs a code that is already on file.
        AddEmployee(QStringLiteral("ADMIN"));
    }

    void cleanupTestCase()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void deletionIsRefusedWhileTheEmployeeIsInUse_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        // Index that must be current on the used table once the check has run.
        QTest::addColumn<QString>("restoredTag");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("signed-on employee")
            << "ADMIN" << QString() << QString() << QString()
            << "You cannot delete the currently logged in employee.";
        QTest::newRow("used on a bill")
            << "BILLED" << "Invoice" << "EMPLOYEE" << "CLIENT"
            << "This employee has already been used in a billing and cannot be deteted.";
        QTest::newRow("used on a transaction line")
            << "LINED" << "Tran" << "EMPLOYEE" << "INVOICE"
            << "This employee has already been used in a transaction and cannot be deteted.";
        QTest::newRow("used on an estimate")
            << "ESTIM" << "Estimate" << "EMPLOYEE" << "CLIENT"
            << "This employee has already been used in an estimate and cannot be deteted.";
        QTest::newRow("used on an estimate line")
            << "ESTLINE" << "EstimateDetail" << "EMPLOYEE" << "INVOICE"
            << "This employee has already been used in an estimate transaction and cannot be "
               "deteted.";
        QTest::newRow("provider of a patient")
            << "PROV" << "Patient" << "PROVIDER" << "CODE"
            << "This employee has already been assigned to a patient and cannot be deteted.";
        QTest::newRow("has a task")
            << "TASKED" << "Task" << "EMPLOYEE" << "DATE"
            << "This employee has already been assigned a task and cannot be deleted.";
        QTest::newRow("has an appointment")
            << "BOOKED" << "Appt" << "EMPLOYEE" << "MASTER"
            << "This employee has already been assigned an appointment and cannot be deteted.";
        QTest::newRow("has a reminder")
            << "RECALL" << "Recall" << "EMPLOYEE" << "DATE"
            << "This employee has already been assigned a reminder and cannot be deteted.";
    }

    void deletionIsRefusedWhileTheEmployeeIsInUse()
    {
        QFETCH(QString, code);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, restoredTag);
        QFETCH(QString, refusal);

        if (code != u"ADMIN")
            AddEmployee(code);
        // An empty name must not reach findChild, which would take a null name as no condition and
        // return whichever table it met first.
        TTable *used = table.isEmpty() ? nullptr : m_form->findChild<TTable *>(table);
        if (used) {
            // A table that was closed is opened just for the insert and closed again, so the check
            // meets it in the state it had before.
            const bool wasOpen = used->Active();
            if (!wasOpen)
                used->Open();
            QVariantMap values{{field, code}};
            // A patient row gets its own CODE besides the provider: for PROV, PROVIDER is "PROV"
            // and CODE is "PATPROV".
            if (table == u"Patient")
                values.insert(QStringLiteral("CODE"), QStringLiteral("PAT") + code);
            if (table == u"Invoice" || table == u"Tran") {
                // Past the data module's ledger rules, which would make a bill of their own.
                TTable bare;
                CloneTableSettings(bare, *used);
                bare.Open();
                AddRow(bare, values);
            } else {
                AddRow(*used, values);
            }
            if (!wasOpen)
                used->Close();
        }
        // Only this use stands in the way.
        QCOMPARE(TEmployeeRules::DeletionRefusal(*m_form, code), refusal);
        if (used) {
            QCOMPARE(used->IndexName(), restoredTag);
            // Task alone must be closed after the check and the other seven tables open, so a
            // check that left Task open would fail here.
            QCOMPARE(used->Active(), table != u"Task");
        }
        TTable &employee = *m_form->Employee;
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        // Asking for the refusal must not itself delete the employee.
        QVERIFY(employee.FindKey({code}));
    }

    void deletionRemovesTheRowAndItsSecrets()
    {
        AddEmployee(QStringLiteral("LEAVER"));
        TSecretStore store = PracticeSecretStore();
        store.Set(QStringLiteral("LEAVER"), TSecretKind::SignaturePin, QStringLiteral("ab12"));
        // An empty string means no objection; a stored PIN alone does not block deletion.
        QCOMPARE(TEmployeeRules::DeletionRefusal(*m_form, QStringLiteral("LEAVER")), QString());

        auto cursor = EmployeeCursor();
        // RemoveEmployee is given no code and acts on the cursor's current row, so the lookup has
        // to succeed first.
        QVERIFY(cursor->FindKey({QStringLiteral("LEAVER")}));
        TEmployeeRules::RemoveEmployee(*cursor);
        QVERIFY(!cursor->FindKey({QStringLiteral("LEAVER")}));
        QVERIFY(!store.IsSet(QStringLiteral("LEAVER"), TSecretKind::SignaturePin));
        // The code can be used again.
        QCOMPARE(TEmployeeRules::NewCodeRefusal(*m_form, QStringLiteral("LEAVER")), QString());
    }

    // With a PILOT_ID the row is not deleted but marked with PILOT_STAT 2, which the employee
    // filter hides.
    void handheldEmployeeIsKeptHiddenAndItsCodeTaken()
    {
        AddEmployee(QStringLiteral("PALM"), 4711);
        auto cursor = EmployeeCursor();
        QVERIFY(cursor->FindKey({QStringLiteral("PALM")}));
        TEmployeeRules::RemoveEmployee(*cursor);

        // A plain table without the filter, since the filtered cursors can no longer show the row.
        TTable raw(m_form->Database());
        raw.SetTableName(m_form->Employee->TableName());
        raw.Open();
        raw.SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(raw.FindKey({QStringLiteral("PALM")}));
        QCOMPARE(raw.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger(), 2);
        QCOMPARE(raw.FieldByName(QStringLiteral("PILOT_ID")).AsInteger(), 4711);

        auto fresh = EmployeeCursor();
        QVERIFY(!fresh->FindKey({QStringLiteral("PALM")}));
        m_form->Employee->Refresh();
        QVERIFY(!m_form->Employee->FindKey({QStringLiteral("PALM")}));
        QCOMPARE(TEmployeeRules::NewCodeRefusal(*m_form, QStringLiteral("PALM")),
                 QStringLiteral("Employee code already on file."));
    }

    void newCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("empty") << "" << "Missing employee code.";
        QTest::newRow("blanks only") << "   " << "Missing employee code.";
        QTest::newRow("on file") << "ADMIN" << "Employee code already on file.";
        // Outer blanks are ignored, so " ADMIN " collides with the stored "ADMIN".
        QTest::newRow("on file, blanks around") << " ADMIN " << "Employee code already on file.";
        QTest::newRow("free") << "NEWBIE" << "";
    }

    void newCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, refusal);
        QCOMPARE(TEmployeeRules::NewCodeRefusal(*m_form, code), refusal);
    }

    void signaturePinIsKeptOnlyAsAHash()
    {
        AddEmployee(QStringLiteral("SIGNER"));
        auto cursor = EmployeeCursor();
        QVERIFY(cursor->FindKey({QStringLiteral("SIGNER")}));
        TEmployeeRules::SetSignaturePin(*cursor, QStringLiteral("ab12"));
        // Browse state shows that the edit was finished and not left pending on the cursor.
        QCOMPARE(cursor->State(), TDataSetState::Browse);

        auto stored = EmployeeCursor();
        QVERIFY(stored->FindKey({QStringLiteral("SIGNER")}));
        const QString admin = PaddedAdmin(stored->FieldByName(QStringLiteral("ADMIN")).AsString());
        // Positions 125 to 130, counted from 0, hold an asterisk, four blanks and an asterisk; the
        // next check shows that the rest of the field is blank.
        QCOMPARE(admin.mid(125, 6), QStringLiteral("*    *"));
        QCOMPARE(admin.trimmed(), QStringLiteral("*    *"));
        // Searches every field both as raw bytes and as text, ignoring case, so the PIN cannot
        // hide in a binary field or in capitals.
        for (int i = 0; i < stored->FieldCount(); ++i) {
            const QString text = QString::fromLatin1(stored->Fields(i).AsBytes())
                                 + stored->Fields(i).AsString();
            QVERIFY2(!text.contains(QStringLiteral("AB12"), Qt::CaseInsensitive),
                     qPrintable(stored->Fields(i).FieldName()));
        }
        TSecretStore store = PracticeSecretStore();
        // Set as "ab12" and accepted as "AB12", so case does not matter; the AB13 check proves
        // that Verify does not accept just anything.
        QVERIFY(store.Verify(QStringLiteral("SIGNER"), TSecretKind::SignaturePin,
                             QStringLiteral("AB12")));
        QVERIFY(!store.Verify(QStringLiteral("SIGNER"), TSecretKind::SignaturePin,
                              QStringLiteral("AB13")));

        // Blank keeps what is stored.
        TEmployeeRules::SetSignaturePin(*cursor, QStringLiteral("  "));
        // Two blanks were neither stored as a new PIN nor taken as a wish to clear the old one.
        QVERIFY(store.Verify(QStringLiteral("SIGNER"), TSecretKind::SignaturePin,
                             QStringLiteral("ab12")));
    }
};

QTEST_GUILESS_MAIN(TstEmployeeRules)
#include "tst_employeerules.moc"
