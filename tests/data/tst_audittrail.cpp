/*
 * Checks the trail that TAuditForm writes, both as text in a row's AUDIT memo and as rows of the
 * Audit table. Most tests edit through a cursor of their own whose BeforePost handler compares the
 * edited row with the stored one and adds an entry to the memo. The time comes from m_now through
 * a replaced clock and the user from CurrentEmployee, which makes the expected texts exact. One
 * practice serves all tests and rows stay in it, so tests use keys of their own.
 */
#include "practicefixture.h"

#include "data/audittrail.h"
#include "data/engine/errors.h"
#include "data/tableservices.h"

#include <QtTest>

namespace {

const QString CrLf = QStringLiteral("\r\n");

QDateTime At(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

class TstAuditTrail : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    // The time the replaced clock reports. Tests move it between posts to tell one entry from the
    // next.
    QDateTime m_now;

    // A window's own cursor on a shared table, writing the trail before every post as
    // the patient file does.
    std::unique_ptr<TTable> Clone(TTable &shared, const QString &index)
    {
        // Clone installs no trail handler. Rows posted before WithTrail is called therefore get no
        // entry from it, which the tests use to start from a known memo.
        auto clone = std::make_unique<TTable>();
        CloneTableSettings(*clone, shared);
        clone->SetIndexName(index);
        clone->Open();
        return clone;
    }

    void WithTrail(TTable &clone, TTable &stored)
    {
        // The row is passed twice because it is both the one compared and the one whose memo takes
        // the entry; the empty text is the note after the user's name. The stored table is
        // captured by reference, so it must outlive the clone.
        clone.BeforePost = [&stored](TTable &dataset) {
            TAuditForm::UpdateAuditTrail(dataset, dataset, QString(), stored);
        };
    }

    void AddPatient(TTable &patients, const QString &code, const QString &phone,
                    const QString &zip)
    {
        patients.Append();
        patients.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        patients.FieldByName(QStringLiteral("PHONE")).SetAsString(phone);
        patients.FieldByName(QStringLiteral("ZIP")).SetAsString(zip);
        patients.Post();
    }

    QString Memo(TTable &table) { return table.FieldByName(QStringLiteral("AUDIT")).AsString(); }

    void SetMemoWithoutTrail(TTable &table, const QString &text)
    {
        // The handler is taken off for this one post and then put back. Otherwise the post could
        // add an entry of its own to the text being planted.
        const TTable::TEvent handler = table.BeforePost;
        table.BeforePost = nullptr;
        table.Edit();
        table.FieldByName(QStringLiteral("AUDIT")).SetAsString(text);
        table.Post();
        table.BeforePost = handler;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // The clock reads m_now at each call, so assigning m_now is enough to move the time. It
        // holds a pointer to this object, which is why cleanupTestCase replaces it with an empty
        // one.
        TAuditForm::SetClock([this] { return m_now; });
    }

    void init()
    {
        // Separators and clock are static state of TAuditForm. The separator test changes the date
        // separator to a dot, so it is set back before each test and data row.
        TAuditForm::SetSeparators(u'/', u':');
        m_now = At(2008, 1, 15, 14, 5);
        CurrentEmployee = QStringLiteral("JSMITH");
    }

    void cleanupTestCase()
    {
        TAuditForm::SetClock({});
        m_form.reset();
        m_fixture.reset();
    }

    void createdThenChangedGivesTheFiveLines()
    {
        auto patients = Clone(*m_form->Patient, QStringLiteral("CODE"));
        WithTrail(*patients, *m_form->Patient);
        AddPatient(*patients, QStringLiteral("P1"), QStringLiteral("(555)123-4567"),
                   QStringLiteral("12345"));
        // A new row gets a single line without field values, although PHONE and ZIP were filled.
        // 14:05 becomes 02:05 PM.
        QCOMPARE(Memo(*patients), QStringLiteral("Created: 01/15/2008 02:05 PM - JSMITH"));

        m_now = At(2008, 2, 3, 9, 40);
        CurrentEmployee = QStringLiteral("ADMIN");
        patients->Edit();
        patients->FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("(555)765-4321"));
        patients->FieldByName(QStringLiteral("ZIP")).SetAsString(QStringLiteral("12346"));
        patients->Post();

        // The first entry is kept, a dashed line divides it from the second, and each changed
        // field has its own line. The blank after ADMIN stays at the end because the note is
        // empty.
        const QStringList expected = {
            QStringLiteral("Created: 01/15/2008 02:05 PM - JSMITH"),
            QStringLiteral("----------------"),
            QStringLiteral("Changed: 02/03/2008 09:40 AM - ADMIN "),
            // Fields in the table's order: ZIP comes before PHONE in a patient row.
            QStringLiteral("  Field: ZIP From: 12345, To: 12346"),
            QStringLiteral("  Field: PHONE From: (555)123-4567, To: (555)765-4321"),
        };
        QCOMPARE(Memo(*patients), expected.join(CrLf));
        // What the next reader sees is what was stored.
        QVERIFY(m_form->Patient->FindKey({QStringLiteral("P1")}));
        QCOMPARE(Memo(*m_form->Patient), expected.join(CrLf));
    }

    void exampleGivesItsFiveLinesInItsOrder()
    {
        // The example names PHONE before ZIP: a layout in that order gives its lines exactly.
        TDatabase &db = *m_form->Database();
        if (!db.TableExists(QStringLiteral("trail01")))
            db.CreateTable(QStringLiteral("trail01"), QStringLiteral("PHONE,Char,20;ZIP,Char,10;AUDIT,Memo"));
        // Two cursors on one table: rows holds the edit, while stored supplies the values from
        // before it. Stored is declared first so that it is still alive when rows, whose handler
        // refers to it, is destroyed.
        TTable stored(&db);
        stored.SetTableName(QStringLiteral("trail01"));
        stored.Open();
        TTable rows(&db);
        rows.SetTableName(QStringLiteral("trail01"));
        rows.Open();
        WithTrail(rows, stored);
        rows.Append();
        rows.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("(555)123-4567"));
        rows.FieldByName(QStringLiteral("ZIP")).SetAsString(QStringLiteral("12345"));
        rows.Post();
        m_now = At(2008, 2, 3, 9, 40);
        CurrentEmployee = QStringLiteral("ADMIN");
        rows.Edit();
        rows.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("(555)765-4321"));
        rows.FieldByName(QStringLiteral("ZIP")).SetAsString(QStringLiteral("12346"));
        rows.Post();
        // The same change as in the patient test, with the two field lines swapped. The order
        // follows the table's layout and not the order in which fields were assigned.
        QCOMPARE(Memo(rows), QStringList({QStringLiteral("Created: 01/15/2008 02:05 PM - JSMITH"),
                                          QStringLiteral("----------------"),
                                          QStringLiteral("Changed: 02/03/2008 09:40 AM - ADMIN "),
                                          QStringLiteral("  Field: PHONE From: (555)123-4567, To: (555)765-4321"),
                                          QStringLiteral("  Field: ZIP From: 12345, To: 12346")})
                                 .join(CrLf));
    }

    void postsThatChangeNoFieldLeaveTheMemo_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");

        // The trailing line breaks must survive. Trimming belongs to adding an entry, so a post
        // without a change may not touch the memo at all.
        QTest::newRow("nothing changed") << QStringLiteral("Created: x\r\n\r\n\r\n")
                                         << QString() << QString();
        // 99999 is the zip the row already has. Assigning a field is not a change; only a value
        // that differs from the stored one is.
        QTest::newRow("same value typed again") << QStringLiteral("Created: x  ")
                                                << QStringLiteral("ZIP")
                                                << QStringLiteral("99999");
        // The memo is left out of the comparison. Its new text is stored as typed, with no entry
        // about it.
        QTest::newRow("only the memo itself") << QStringLiteral("Created: x")
                                              << QStringLiteral("AUDIT")
                                              << QStringLiteral("typed over");
    }

    void postsThatChangeNoFieldLeaveTheMemo()
    {
        QFETCH(QString, memo);
        QFETCH(QString, field);
        QFETCH(QString, value);

        auto patients = Clone(*m_form->Patient, QStringLiteral("CODE"));
        // The function runs once per data row against the same practice. The static counter gives
        // the codes N1, N2 and N3, so each run finds its own patient.
        static int serial = 0;
        const QString code = QStringLiteral("N%1").arg(++serial);
        AddPatient(*patients, code, QString(), QStringLiteral("99999"));
        SetMemoWithoutTrail(*patients, memo);
        // The trail starts only after the row and its memo are in place, so the post under test is
        // the first one that could add an entry.
        WithTrail(*patients, *m_form->Patient);

        m_now = At(2009, 6, 1, 12, 0);
        patients->Edit();
        if (!field.isEmpty())
            patients->FieldByName(field).SetAsString(value);
        patients->Post();

        const QString expected = field == u"AUDIT" ? value : memo;
        QCOMPARE(Memo(*patients), expected);
        QVERIFY(m_form->Patient->FindKey({code}));
        QCOMPARE(Memo(*m_form->Patient), expected);
    }

    void entriesAppendToWhatTheMemoHolds_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("expected");

        // The blank before the line break belongs to the entry: it stands between the user's name
        // and the note, which is empty here.
        const QString entry = QStringLiteral("Changed: 03/04/2010 12:00 PM - ADMIN \r\n"
                                             "  Field: ZIP From: 11111, To: 22222");
        // The separator goes in only when there is text to divide from. A memo of blanks and line
        // breaks counts as empty and is replaced by the entry alone.
        QTest::newRow("empty memo: no separator") << QString() << entry;
        QTest::newRow("blanks only: no separator") << QStringLiteral(" \r\n ") << entry;
        // Both trailing line breaks go before the separator is added, so exactly one break stands
        // between the old text and the dashes.
        QTest::newRow("trailing blank lines dropped")
            << QStringLiteral("Created: x\r\n\r\n")
            << QStringLiteral("Created: x\r\n----------------\r\n") + entry;
    }

    void entriesAppendToWhatTheMemoHolds()
    {
        QFETCH(QString, memo);
        QFETCH(QString, expected);

        static int serial = 0;
        const QString code = QStringLiteral("A%1").arg(++serial);
        auto patients = Clone(*m_form->Patient, QStringLiteral("CODE"));
        AddPatient(*patients, code, QString(), QStringLiteral("11111"));
        SetMemoWithoutTrail(*patients, memo);
        WithTrail(*patients, *m_form->Patient);

        m_now = At(2010, 3, 4, 12, 0);
        CurrentEmployee = QStringLiteral("ADMIN");
        patients->Edit();
        patients->FieldByName(QStringLiteral("ZIP")).SetAsString(QStringLiteral("22222"));
        patients->Post();
        QCOMPARE(Memo(*patients), expected);
    }

    void emptyAndFilledValuesDiffer()
    {
        auto patients = Clone(*m_form->Patient, QStringLiteral("CODE"));
        AddPatient(*patients, QStringLiteral("E1"), QString(), QStringLiteral("11111"));
        WithTrail(*patients, *m_form->Patient);
        // Half past midnight must read 12:30 AM, not 00:30. The patient was added before the trail
        // was hooked, so the memo is empty and the entry needs no separator.
        m_now = At(2010, 3, 4, 0, 30);
        patients->Edit();
        patients->FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("(555)000-1111"));
        patients->FieldByName(QStringLiteral("ZIP")).Clear();
        patients->Post();
        // Filling an empty field and clearing a filled one both count as changes, with nothing
        // printed on the empty side. ZIP comes first because of the table's order, although PHONE
        // was set first.
        QCOMPARE(Memo(*patients),
                 QStringLiteral("Changed: 03/04/2010 12:30 AM - JSMITH \r\n"
                                "  Field: ZIP From: 11111, To: \r\n"
                                "  Field: PHONE From: , To: (555)000-1111"));
    }

    void billLineChangeGoesIntoTheBillsMemo()
    {
        auto bills = Clone(*m_form->Invoice, QStringLiteral("INVOICE"));
        bills->Append();
        bills->FieldByName(QStringLiteral("INVOICE")).SetAsInteger(501);
        bills->FieldByName(QStringLiteral("AUDIT")).SetAsString(QStringLiteral("Created: x"));
        bills->Post();
        auto lines = Clone(*m_form->Tran, QStringLiteral("ITEM"));
        lines->Append();
        lines->FieldByName(QStringLiteral("INVOICE")).SetAsInteger(501);
        lines->FieldByName(QStringLiteral("ITEM")).SetAsInteger(3);
        lines->FieldByName(QStringLiteral("AMOUNT")).SetAsString(QStringLiteral("10"));
        lines->Post();

        m_now = At(2011, 12, 31, 23, 59);
        CurrentEmployee = QStringLiteral("ADMIN");
        // The bill must be in edit as well, because the line's entry goes into the bill's memo and
        // is stored only when the bill is posted.
        bills->Edit();
        lines->Edit();
        lines->FieldByName(QStringLiteral("AMOUNT")).SetAsString(QStringLiteral("12.5"));
        // The call has to come before the line is posted: the old amount is read from the stored
        // line, which would already hold 12.50 afterwards. The note takes the place after the
        // user's name.
        TAuditForm::UpdateAuditTrail(*lines, *bills, QStringLiteral("(Item %1)").arg(3),
                                     *m_form->Tran);
        lines->Post();
        bills->Post();
        // Amounts are printed with the field's two decimals, so 10 shows as 10.00 and 12.5 as
        // 12.50.
        QCOMPARE(Memo(*bills), QStringLiteral("Created: x\r\n----------------\r\n"
                                              "Changed: 12/31/2011 11:59 PM - ADMIN (Item 3)\r\n"
                                              "  Field: AMOUNT From: 10.00, To: 12.50"));

        // A bill that is not being edited takes no entry.
        lines->Edit();
        lines->FieldByName(QStringLiteral("AMOUNT")).SetAsString(QStringLiteral("1"));
        // The bill left edit when it was posted, so this second call must leave its memo as it
        // was. The line's edit is cancelled and stores nothing either.
        const QString before = Memo(*bills);
        TAuditForm::UpdateAuditTrail(*lines, *bills, QStringLiteral("(Item 3)"), *m_form->Tran);
        lines->Cancel();
        QCOMPARE(Memo(*bills), before);
    }

    void separatorsAndTwelveHourClock_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QChar>("dateSeparator");
        QTest::addColumn<QString>("expected");

        QTest::newRow("dot separator") << At(2008, 1, 15, 14, 5) << QChar(u'.')
                                       << QStringLiteral("01.15.2008 02:05 PM - ");
        // Hour 0 and hour 12 both print as 12 and differ only in AM and PM. The text ends in a
        // dash and a blank, ready for the user's name.
        QTest::newRow("midnight") << At(2008, 1, 15, 0, 0) << QChar(u'/')
                                  << QStringLiteral("01/15/2008 12:00 AM - ");
        QTest::newRow("noon") << At(2008, 1, 15, 12, 1) << QChar(u'/')
                              << QStringLiteral("01/15/2008 12:01 PM - ");
    }

    void separatorsAndTwelveHourClock()
    {
        QFETCH(QDateTime, when);
        QFETCH(QChar, dateSeparator);
        QFETCH(QString, expected);
        TAuditForm::SetSeparators(dateSeparator, u':');
        QCOMPARE(TAuditForm::DateTimeText(when), expected);
    }

    void auditRowsCarryTheCommonStamp()
    {
        TTable &audit = *m_form->Audit;
        CurrentEmployee = QStringLiteral("JSMITH");
        m_now = At(2008, 1, 15, 14, 5);
        // No visit is passed here, and VISIT must then be null rather than 0. The second call
        // passes 77.
        TAuditForm::WriteRecordAccess(audit, QLatin1String(TAuditForm::PatientAccessBegin),
                                      QStringLiteral("P1"));
        m_now = At(2008, 1, 15, 14, 7);
        TAuditForm::WriteRecordAccess(audit, QLatin1String(TAuditForm::MedicalAccessEnd),
                                      QStringLiteral("P1"), 77);

        // In TIME order the 14:05 row comes first and the 14:07 row next, so First and Next reach
        // them in the order written.
        audit.SetIndexName(QStringLiteral("TIME"));
        audit.First();
        QCOMPARE(audit.FieldByName(QStringLiteral("AUDIT_USER")).AsString(), u"JSMITH");
        QCOMPARE(audit.FieldByName(QStringLiteral("AUDIT_DATE")).AsDate(), QDate(2008, 1, 15));
        QCOMPARE(audit.FieldByName(QStringLiteral("AUDIT_TIME")).AsString(), u"02:05 PM");
        QCOMPARE(audit.FieldByName(QStringLiteral("AUDIT_DESC")).AsString(),
                 u"Patient Record Accessed - Begin");
        QCOMPARE(audit.FieldByName(QStringLiteral("PATIENT")).AsString(), u"P1");
        QVERIFY(audit.FieldByName(QStringLiteral("VISIT")).IsNull());
        const qint64 first = audit.FieldByName(QStringLiteral("AUDIT_SEQ")).AsInteger();
        audit.Next();
        QCOMPARE(audit.FieldByName(QStringLiteral("AUDIT_DESC")).AsString(),
                 u"Medical Record Accessed - End");
        QCOMPARE(audit.FieldByName(QStringLiteral("VISIT")).AsInteger(), 77);
        // AUDIT_SEQ grows with the seconds between entries: 14:05 to 14:07 is two minutes, 2 x 60
        // = 120. The difference is compared because it does not depend on where the count starts.
        QCOMPARE(audit.FieldByName(QStringLiteral("AUDIT_SEQ")).AsInteger() - first, 120);
    }

    void lineChangeRowsCopyTheLine()
    {
        auto lines = Clone(*m_form->Tran, QStringLiteral("ITEM"));
        lines->Append();
        lines->FieldByName(QStringLiteral("INVOICE")).SetAsInteger(900);
        lines->FieldByName(QStringLiteral("ITEM")).SetAsInteger(2);
        lines->FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("99213"));
        lines->FieldByName(QStringLiteral("AMOUNT")).SetAsString(QStringLiteral("45.5"));
        lines->FieldByName(QStringLiteral("USER_CODE")).SetAsString(QStringLiteral("CLERK"));
        lines->Post();

        CurrentEmployee = QStringLiteral("ADMIN");
        m_now = At(2012, 5, 6, 7, 8);
        TTable &audit = *m_form->Audit;
        // With true the row is described as a deletion. The line itself is only read and stays in
        // its table.
        TAuditForm::WriteLineChange(audit, *lines, true);
        audit.SetIndexName(QStringLiteral("TIME"));
        // The 2012 time sorts after the 2008 rows of the access test, so the row just written is
        // the last one.
        audit.Last();
        QCOMPARE(audit.FieldByName(QStringLiteral("AUDIT_DESC")).AsString(), u"Record Deleted");
        QCOMPARE(audit.FieldByName(QStringLiteral("AUDIT_USER")).AsString(), u"ADMIN");
        QCOMPARE(audit.FieldByName(QStringLiteral("INVOICE")).AsInteger(), 900);
        QCOMPARE(audit.FieldByName(QStringLiteral("ITEM")).AsInteger(), 2);
        QCOMPARE(audit.FieldByName(QStringLiteral("CODE")).AsString(), u"99213");
        QCOMPARE(audit.FieldByName(QStringLiteral("AMOUNT")).AsString(), u"45.50");
        // Two users are kept apart: AUDIT_USER is whoever is signed on now, ADMIN, while USER_CODE
        // is copied from the line and stays CLERK.
        QCOMPARE(audit.FieldByName(QStringLiteral("USER_CODE")).AsString(), u"CLERK");
    }
};

// Runs under QCoreApplication, so the test needs no display. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstAuditTrail)
#include "tst_audittrail.moc"
