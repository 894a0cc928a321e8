/*
 * Checks that option strings, one character per position, are read, changed and written back
 * without disturbing the neighbouring positions. One practice is started in initTestCase and
 * shared through m_form, so a test first stores the OPTIONS text it needs instead of counting on
 * what an earlier one left. Values go in through the form's Firm or Employee table, pass through
 * an option set's Load, setters and Save, and are read back by a fresh table or a second option
 * set.
 */
#include "practicefixture.h"

#include "data/optionset.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

// A practice string with something at every position, so a change anywhere shows.
QString BusyOptions()
{
    // The step 7 shares no factor with 90, so 90 different characters from '!' to 'z' pass before
    // the pattern repeats: position 1 holds '!', position 2 '(' and position 14 '"'. A blank never
    // occurs, which makes a cleared position visible.
    QString text;
    for (int i = 0; i < 250; ++i)
        text += QChar(u'!' + (i * 7) % 90);
    return text;
}

QString StoredFirmOptions(TFileForm &form)
{
    // A table of its own reads what was posted, not the row held by form.Firm. After Open it
    // stands on the first record, the row StoreFirmOptions edits.
    TTable firm(form.Database());
    firm.SetTableName(form.Firm->TableName());
    firm.Open();
    return firm.FieldByName(QStringLiteral("OPTIONS")).AsString();
}

void StoreFirmOptions(TFileForm &form, const QString &text)
{
    form.Firm->First();
    form.Firm->Edit();
    form.Firm->FieldByName(QStringLiteral("OPTIONS")).SetAsString(text);
    form.Firm->Post();
}

} // namespace

class TstOptionSet : public QObject
{
    Q_OBJECT

private:
    // Declared before the form that it starts, so that it is destroyed after it; cleanupTestCase
    // keeps the same order.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
    }

    void cleanupTestCase()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void emptyPracticeStringReadsOff()
    {
        StoreFirmOptions(*m_form, QString());
        TPracticeOptionSet options;
        QVERIFY(options.Load());
        // A text shorter than 250 is filled with blanks on loading. A blank is off for a flag and
        // yields the caller's default for a digit, hence 1 and 0 below.
        QCOMPARE(options.Options(), QString(250, u' '));
        for (int n = 1; n <= 250; ++n)
            QVERIFY(!options.GetFlag(n));
        QCOMPARE(options.GetDigit(25, 1), 1);
        QCOMPARE(options.GetDigit(75, 0), 0);
    }

    void flagChangesOnlyItsPosition_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QChar>("stored");
        // BusyOptions holds 'f', 'Q', '!' and 'B' at positions 88, 85, 1 and 250, so each of the
        // four rows really changes a character.
        QTest::newRow("force zip format on") << 88 << true << QChar(u'X');
        QTest::newRow("ledger order off") << 85 << false << QChar(u' ');
        QTest::newRow("first position") << 1 << true << QChar(u'X');
        QTest::newRow("last position") << 250 << true << QChar(u'X');
    }

    void flagChangesOnlyItsPosition()
    {
        QFETCH(int, position);
        QFETCH(bool, on);
        QFETCH(QChar, stored);
        const QString before = BusyOptions();
        StoreFirmOptions(*m_form, before);
        TPracticeOptionSet options;
        options.Load();
        options.SetFlag(position, on);
        QVERIFY(options.Save());

        // Padding to 250 keeps the comparison independent of trailing blanks the field may not
        // give back.
        const QString after = StoredFirmOptions(*m_form).leftJustified(250);
        QCOMPARE(after.at(position - 1), stored);
        QString expected = before;
        expected[position - 1] = stored;
        QCOMPARE(after, expected);
        TPracticeOptionSet reread;
        reread.Load();
        QCOMPARE(reread.GetFlag(position), on);
    }

    void digitsAndTexts()
    {
        StoreFirmOptions(*m_form, BusyOptions());
        TPracticeOptionSet options;
        options.Load();
        // Turning the flag off leaves a blank at position 4, so GetDigit falls back to its
        // default.
        options.SetFlag(4, false);
        QCOMPARE(options.GetDigit(4, 1), 1);
        // One position holds one digit, so 12 is kept as its first digit 1. The default 7 is then
        // ignored because a digit is stored.
        options.SetDigit(4, 12);
        QCOMPARE(options.Options().at(3), QChar(u'1'));
        QCOMPARE(options.GetDigit(4, 7), 1);
        options.SetDigit(25, 2);
        options.SetText(96, QStringLiteral("ENCOUNTER FORM"));
        // This text is filled with blanks to ten positions, 106 to 115, and so replaces whatever
        // stood there.
        options.SetText(106, QStringLiteral("FAX"));
        // From position 245 only six positions are left, so the text is cut to LONGER and the
        // string keeps its 250 characters.
        options.SetText(245, QStringLiteral("LONGER THAN THE END"));
        QCOMPARE(options.Options().size(), 250);
        QVERIFY(options.Save());

        const QString after = StoredFirmOptions(*m_form).leftJustified(250);
        QCOMPARE(after.mid(95, 10), QStringLiteral("ENCOUNTER "));
        QCOMPARE(after.mid(105, 10), QStringLiteral("FAX       "));
        QCOMPARE(after.mid(244, 6), QStringLiteral("LONGER"));
        QCOMPARE(after.at(24), QChar(u'2'));
        // Positions 116 to 244 lie between the texts written above and must still hold the
        // original pattern.
        QCOMPARE(after.mid(115, 129), BusyOptions().mid(115, 129));
        // Positions just outside 1 to 250 read as off instead of reaching past the string.
        QVERIFY(!options.GetFlag(0) && !options.GetFlag(251));
    }

    void saveRefusesAnotherLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("shortened") << 249;
        QTest::newRow("lengthened") << 251;
        QTest::newRow("empty") << 0;
    }

    void saveRefusesAnotherLength()
    {
        QFETCH(int, length);
        StoreFirmOptions(*m_form, BusyOptions());
        TPracticeOptionSet options;
        // SetOptions takes a text of any of these lengths; the check comes in Save, which must
        // fail before it leaves the Firm row in edit.
        options.SetOptions(QString(length, u'X'));
        QVERIFY(!options.Save());
        QCOMPARE(StoredFirmOptions(*m_form), BusyOptions());
        QCOMPARE(m_form->Firm->State(), TDataSetState::Browse);
    }

    // The encounter print saves its sections on every print: the same text again sends
    // nothing, while a practice row in edit is still posted with its other changes.
    void unchangedTextIsNotWritten()
    {
        StoreFirmOptions(*m_form, BusyOptions());
        TSqlDriver &driver = m_form->Database()->Driver();
        int statements = 0;
        // The trace is set before Load, so the count of 0 below covers reading the options as well
        // as saving them.
        driver.SetStatementTrace([&statements](const QString &, const TSqlParams &) {
            ++statements;
        });
        // The driver outlives this test while the trace refers to a local counter, so it has to be
        // removed even when a failed check returns early.
        const auto untrace = qScopeGuard([&driver] { driver.SetStatementTrace({}); });
        TPracticeOptionSet options;
        options.Load();
        QVERIFY(options.Save());
        QCOMPARE(statements, 0);

        TTable &firm = *m_form->Firm;
        const QString name = firm.FieldByName(QStringLiteral("NAME")).AsString();
        // The practice is shared with the other tests, so its name is put back on leaving. The
        // name is captured by value, as the field itself changes below.
        const auto unname = qScopeGuard([&firm, name] {
            firm.Edit();
            firm.FieldByName(QStringLiteral("NAME")).SetAsString(name);
            firm.Post();
        });
        firm.Edit();
        firm.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("EDITED"));
        QVERIFY(options.Save());
        QCOMPARE(firm.State(), TDataSetState::Browse);
        QVERIFY(statements > 0);
        TTable stored(m_form->Database());
        stored.SetTableName(firm.TableName());
        stored.Open();
        QCOMPARE(stored.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("EDITED"));
        QCOMPARE(stored.FieldByName(QStringLiteral("OPTIONS")).AsString(), BusyOptions());
    }

    void employeeOptions()
    {
        TTable &employee = *m_form->Employee;
        employee.Append();
        employee.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("DOC"));
        // Three characters are stored: position 1 is on, position 2 is off and position 4, beyond
        // the end, reads as blank. Load fills the text to 50.
        employee.FieldByName(QStringLiteral("OPTIONS")).SetAsString(QStringLiteral("X X"));
        employee.Post();

        TEmployeeOptionSet missing;
        QVERIFY(!missing.Load(QStringLiteral("NOBODY")));

        TEmployeeOptionSet options;
        QVERIFY(options.Load(QStringLiteral("DOC")));
        QCOMPARE(options.Options().size(), 50);
        QVERIFY(options.GetFlag(1));
        QVERIFY(!options.GetFlag(2));
        QCOMPARE(options.GetDigit(4, 1), 1);
        options.SetFlag(14, true);
        options.SetDigit(4, 0);
        employee.First(); // the table may stand anywhere when the set is saved
        QVERIFY(options.Save());

        TEmployeeOptionSet reread;
        QVERIFY(reread.Load(QStringLiteral("DOC")));
        // The 0 stands at position 4, blanks reach to 13, the X is position 14 and 36 blanks
        // complete the 50.
        QCOMPARE(reread.Options(), QStringLiteral("X X0").leftJustified(13) + u'X'
                                       + QString(36, u' '));

        // Once the row is gone Save has nothing to write to and must report failure. The delete
        // also takes DOC out of the shared table again.
        QVERIFY(employee.FindKey({QStringLiteral("DOC")}));
        employee.Delete();
        QVERIFY(!options.Save());
    }
};

QTEST_MAIN(TstOptionSet)
#include "tst_optionset.moc"
