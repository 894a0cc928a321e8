/*
 * Checks that statements, ledgers and aging figures come out of text templates and practice tables
 * as expected. A typical test writes its rows through the helpers, builds a TStatementTestRun on a
 * template text, lets the selection pick an account and its lines, then prints a section and
 * compares the stored items or the run's totals. The tests share the practice's tables through
 * FileForm, so init empties the ones they fill most before each test. Order matters inside a test:
 * OpenBillTables comes before the bill and line cursors are used, and SetLineRange before a loop
 * over TableTran.
 */
#include "statementfixture.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "framework/moneytext.h"
#include "reports/colorwords.h"
#include "reports/insurancefileform.h"
#include "statements/agingbuckets.h"
#include "statements/statementfilters.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

namespace {

// The day the date clock is fixed to, and the default date of bills and lines. Expected texts such
// as "July 15, 2026" and the day counts of the current-bill test depend on it.
const QDate kToday(2026, 7, 15);

QString Section(const QString &key, const QString &body)
{
    return key + QStringLiteral("]\n") + body + QStringLiteral("\n[END]\n");
}

} // namespace

// Qt Test runs the private slots as tests, apart from the four setup and cleanup slots and the
// _data slots that feed the test of the same name. The helpers stand above that section so that
// they are not taken for tests.
class TstStatements : public QObject
{
    Q_OBJECT

private:
    // One practice serves the whole class: initTestCase starts it and cleanupTestCase stops it, so
    // rows outlive a test unless init clears them.
    TReportPractice m_practice;

    // Looks the form up through the global pointer at each call, so no reference to it is held
    // from before m_practice.Start().
    TFileForm &Data() { return *FileForm; }
    qint64 Add(TTable &shared, const QVariantMap &values)
    {
        return AddThroughOwnCursor(shared, values);
    }
    // Changes one existing row, found by key through the index named by tag. QVERIFY returns from
    // this helper alone: when the key is not found the failure is recorded and nothing is edited,
    // but the calling test carries on.
    void SetFields(TTable &shared, const QString &tag, const QVariantList &key,
                   const QVariantMap &values)
    {
        // A separate cursor does the work, so the index, position and edit state of the shared
        // table stay as the test left them.
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(tag);
        cursor.Open();
        QVERIFY(cursor.FindKey(key));
        // The row has to be in edit state before its fields are set, and Post is what stores them.
        // It comes once, after the last field, so the values go in together.
        cursor.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
        cursor.Post();
    }
    // A patient who is its own guarantor.
    void AddPatient(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"CLIENT", code}, {"CLIENTTYPE", "S"},
                           {"LASTNAME", code}};
        // QMap::insert with a map overwrites keys that are already there, so the caller's values
        // win over the defaults: {"CLIENT", "G1"} replaces the patient's own code. AddBill and
        // AddLine rely on the same rule.
        values.insert(more);
        Add(*Data().Patient, values);
    }
    // Unless told otherwise the bill is dated kToday, billed to the patient and under provider
    // DR1. No BALANCE is written by default, so tests that depend on whether a bill is paid pass
    // one.
    void AddBill(int number, const QString &client, const QVariantMap &more = {})
    {
        QVariantMap values{{"INVOICE", number}, {"CLIENT", client}, {"DATE", kToday},
                           {"BILL_PAT", true}, {"EMPLOYEE", "DR1"}};
        values.insert(more);
        Add(*Data().Invoice, values);
    }
    // The amount is given as text and goes into both EXTENDED and AMOUNT, so a test that needs the
    // two to differ must override one through more. The sign is the caller's: most payment lines
    // here pass a negative amount.
    void AddLine(int bill, const QString &client, const QString &patient, const QString &code,
                 const char *extended, const QVariantMap &more = {})
    {
        QVariantMap values{{"INVOICE", bill},         {"CLIENT", client},
                           {"PATIENT", patient},      {"CODE", code},
                           {"DATE", kToday},          {"EXTENDED", Amount(extended)},
                           {"AMOUNT", Amount(extended)}, {"EMPLOYEE", "DR1"}};
        values.insert(more);
        Add(*Data().Tran, values);
    }
    // Every selected line of the current account, added to the bill sums.
    void SumAccount(TStatementTestRun &run)
    {
        // Needs an account already chosen and the bill tables open, as OnPatient leaves them. The
        // reset drops the sums of an earlier account, and the split comes last because it works on
        // the finished sums of the account's bills.
        run.Selection.ResetAccountTotals();
        run.Selection.SetLineRange();
        for (TTable &lines = *run.Run.TableTran; !lines.Eof(); lines.Next())
            if (run.Selection.LineSelected())
                run.Selection.AddLineToBillSums();
        run.Selection.SplitResponsibility();
    }
    // The run's account lists on one patient code, with the practice's bills and lines.
    void OnPatient(TStatementTestRun &run, const QString &code)
    {
        // Sets both ends of the patient range to one code before SelectAccounts, so the selection
        // holds that patient alone. As in SetFields, a failed check here ends the helper and not
        // the test.
        run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        run.Run.Options.PatientFrom = run.Run.Options.PatientTo = code;
        run.Selection.SelectAccounts();
        QVERIFY(!run.Run.AccountTable->Eof());
    }
    // Walks the accounts in print order and marks each with the table it came from, G: for
    // TableClient and P: otherwise. AccountTable is read anew on each pass because advancing can
    // switch it to the other table, and the prefix keeps a guarantor and a patient of the same
    // code apart.
    QStringList AccountCodes(TStatementTestRun &run)
    {
        QStringList codes;
        run.Selection.SelectAccounts();
        while (!run.Selection.AccountsEnd()) {
            codes << (run.Run.AccountTable == run.Run.TableClient.get() ? "G:" : "P:")
                         + run.Run.AccountTable->FieldByName("CODE").AsString();
            run.Selection.AdvanceAccount();
        }
        return codes;
    }

private slots:
    void initTestCase()
    {
        // Fixes the default locale, so texts formed through QLocale do not change with the machine
        // the tests run on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // A practice that cannot start gives its reason as text. Skipping in initTestCase skips
        // the whole class with that reason, in place of a failure in each test.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // These program-wide settings shape the expected texts: "07/04/2026" follows from the date
        // format and "$1,234.50" from the currency sign. The form options test also compares a
        // run's default date format with this one.
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrencyString = QStringLiteral("$");
        SetDateClock([] { return kToday; });
    }
    void cleanupTestCase()
    {
        // An empty function takes the place of the fixed clock before the practice is stopped.
        SetDateClock({});
        m_practice.Stop();
    }
    void init()
    {
        // Runs before each test and each data row, which lets them reuse codes such as P1 and bill
        // number 1. Firm is not in the list, so what SetFirstRow writes there, a picture or
        // OPTIONS1, stays for the tests that follow.
        for (TTable *table : {Data().Patient, Data().Contact, Data().Invoice, Data().Tran,
                              Data().Code, Data().Appt, Data().Diagnosis})
            ClearRows(*table);
        // The loop has just emptied the code table, so the three codes are put back. They differ
        // in CODE_TYPE: OV is the charge, PMT the PP payment, and INSP supplies the IP line of the
        // pending insurance test.
        Add(*Data().Code, {{"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"DESC", "Office visit"}});
        Add(*Data().Code, {{"CODE", "PMT"}, {"CODE_TYPE", "PP"}, {"DESC", "Payment"}});
        Add(*Data().Code, {{"CODE", "INSP"}, {"CODE_TYPE", "IP"}, {"DESC", "Insurance"}});
    }

    // ---- line printer

    void fieldItemsPrintByKind()
    {
        // Times are whole numbers of hours and minutes: 1315 prints as "1:15 pm". They are added
        // out of clock order, and the expected texts keep the order in which they were added.
        for (int time : {1230, 930, 1315})
            Add(*Data().Appt, {{"TIME", time}, {"DATE", kToday}});
        AddBill(1, "P1");
        // UNITS is parsed to five places so that its half cent survives until the item rounds it:
        // 12.345 goes to the even cent 12.34, and CENTS( prints "34". DOLLARS( of -12.50 prints
        // "-12". The item joining DAY( and MONTH( is expected to print the month alone, "07".
        AddLine(1, "P1", "P1", "OV", "-12.50",
                {{"UNITS", QVariant::fromValue(*TDecimal::Parse("12.345", 5))},
                 {"DATE", QDate(2026, 7, 4)}});
        TStatementTestRun run(Fonts() + Section("[BODY", QStringLiteral(
            "[APPOINTMENT:TIME,1,0,1,,1];")) + Section("[LINE", QStringLiteral(
            "[CENTS(DETAIL:UNITS),1,0,1,,1];\n"
            "[DOLLARS(DETAIL:AMOUNT),1,0,1,,1];\n"
            "[DAY(DETAIL:DATE)+\"/\"+MONTH(DETAIL:DATE),1,0,1,,0];\n"
            "[YEAR(\"as written\"),1,0,1,,0];\n"
            "[DETAIL:DATE,1,0,1,,1];\n"
            "[\"Pt: \"+PATIENT:LASTNAME,1,0,2,,0];\n"
            "[{INVOICECHARGES},1,0,1,,1][{INVOICEPAYEMNTS},3,0,1,,1];")));
        run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        run.Run.TableTran->First();
        // Leaves the patient table without a matching row. The item "Pt: "+PATIENT:LASTNAME then
        // prints nothing at all, not even its fixed part, which is why no "Pt: " is among the
        // expected texts.
        run.Run.SeekKey(Data().Patient, {QStringLiteral("NOBODY")});
        run.Run.BillCharges = MoneyOf("1234.50");
        run.Run.BillPayments = MoneyOf("-1234.50");
        // The body section prints once for each appointment, so the three times come ahead of the
        // texts of the line section.
        for (TTable &appointments = run.Run.ApptTable(); !appointments.Eof(); appointments.Next())
            run.Print("[BODY");
        run.Print("[LINE");
        QCOMPARE(run.Texts(), (QStringList{"12:30 pm", "9:30 am", "1:15 pm", "34", "-12", "07",
                                           "as written", "07/04/2026", "1234.50", "($1,234.50)"}));

        // A second run reads UNITS without a function around it: 1.5 prints with two places as
        // "1.50". The field is changed before this run opens its tables.
        TStatementTestRun units(Fonts() + Section("[LINE", "[DETAIL:UNITS,1,0,1,,1];"));
        SetFields(*Data().Tran, "INVOICE", {1}, {{"UNITS", Amount("1.5")}});
        units.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        units.Run.TableTran->First();
        units.Print("[LINE");
        QCOMPARE(units.Texts(), QStringList{"1.50"});
    }

    // DOLLARS( and CENTS( of a field read it rounded to the cent, so together they print the
    // amount, and both keep its sign.
    void dollarsAndCents_data()
    {
        QTest::addColumn<QString>("amount");
        // The pair is the amount rounded to the cent and then cut at the point. 12.9950 lies
        // halfway between 12.99 and 13.00 and goes to the even 13.00, so the dollars change too;
        // -12.3450 goes to -12.34. For -0.50 the sign shows in both parts, "-0" and "-50".
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("half a cent up to the even cent") << "12.9950" << QStringList{"13", "00"};
        QTest::newRow("a negative half dollar") << "-0.50" << QStringList{"-0", "-50"};
        QTest::newRow("half a cent down to the even cent") << "0.005" << QStringList{"0", "00"};
        QTest::newRow("negative, half a cent to even") << "-12.3450"
                                                       << QStringList{"-12", "-34"};
        QTest::newRow("thousands") << "1234.5" << QStringList{"1234", "50"};
    }

    void dollarsAndCents()
    {
        QFETCH(QString, amount);
        QFETCH(QStringList, texts);
        AddBill(1, "P1");
        // The amount under test goes into UNITS, parsed to five places, because the half cent has
        // to be there still when the template item rounds it. The line's own 1.00 plays no part.
        AddLine(1, "P1", "P1", "OV", "1.00",
                {{"UNITS", QVariant::fromValue(*TDecimal::Parse(amount, 5))}});
        TStatementTestRun run(Fonts() + Section("[LINE", QStringLiteral(
            "[DOLLARS(DETAIL:UNITS),1,0,1,,1];\n[CENTS(DETAIL:UNITS),1,0,1,,1];")));
        run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        run.Run.TableTran->First();
        run.Print("[LINE");
        QCOMPARE(run.Texts(), texts);
    }

    // Five items give three texts. A lookup that names CLIENT finds the row P1 among the patients,
    // while the field CLIENT:LASTNAME gives the guarantor G1. Blanks around the bars do not count,
    // and a key may be a field: DETAIL:CODE holds OV, whose DESC is "Office visit". An unknown
    // table, or an argument that is not a quoted lookup, prints nothing.
    void lookupCodeReadsItsOwnWords()
    {
        Add(*Data().Contact, {{"CODE", "G1"}, {"LASTNAME", "GUARDIAN"}});
        AddPatient("P1", {{"LASTNAME", "PATIENT ONE"}, {"CLIENT", "G1"}, {"CLIENTTYPE", "G"}});
        AddBill(1, "G1");
        AddLine(1, "G1", "P1", "OV", "1.00");
        TStatementTestRun run(Fonts() + Section("[BODY", QStringLiteral(
            "[LookupCode(\"CLIENT|P1|LASTNAME\"),0,0,2,,1];\n"
            "[\"Code: \"+LookupCode(\"BillingCode | DETAIL:CODE | DESC\"),0,0,2,,1];\n"
            "[CLIENT:LASTNAME,0,0,2,,1];\n"
            "[LookupCode(\"NOWHERE|P1|LASTNAME\"),0,0,2,,1];\n"
            "[LookupCode(CLIENT),0,0,2,,1];")));
        run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        run.Run.Options.PatientFrom = run.Run.Options.PatientTo = QStringLiteral("P1");
        run.Selection.SelectAccounts();
        run.Run.TableTran->First();
        run.Print("[BODY");
        QCOMPARE(run.Texts(), (QStringList{"PATIENT ONE", "Code: Office visit", "GUARDIAN"}));
    }

    void literalTextWaitsForTheNextLine()
    {
        TStatementTestRun run(Fonts() + Section("[BODY", QStringLiteral(
            "Dear patient\n"
            "[\"X\",2,0,1,,1];")));
        run.Print("[BODY");
        // The items themselves are gathered here, since Texts() would not give the row and column.
        // Empty texts are left out so that only the two visible ones are counted.
        QList<TStoredItem> texts;
        for (const TStoredItem &item : run.Items())
            if (item.code == picText && !item.text.isEmpty())
                texts << item;
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0].text, QStringLiteral("Dear patient"));
        QCOMPARE(texts[0].col, 0);
        QCOMPARE(texts[1].text, QStringLiteral("X"));
        // Positions are stored at 72 to the inch, so column 2 of the item becomes 144. The literal
        // text starts at 0 and shares the row of the item line after it.
        QCOMPARE(texts[1].col, 144);
        QCOMPARE(texts[0].row, texts[1].row);
    }

    void notesWrapOntoTheFollowingLines()
    {
        AddBill(1, "P1");
        AddLine(1, "P1", "P1", "OV", "10.00",
                {{"NOTES", "first part\nsecond part\nthird part"}});
        const QString text = Fonts() + Section("[LINE", QStringLiteral(
            "[DETAIL:NOTES,1,0,3,,2][\"after\",5,0,1,,1];\n[\"next\",0,0,1,,1];"));
        // With ShowNotes off the note item leaves no text, and the rest of the section prints as
        // usual. With it on, the first note line shares the row with "after", and the other note
        // lines print before "next" does.
        for (bool shown : {true, false}) {
            TStatementTestRun run(text);
            run.Run.Options.ShowNotes = shown;
            run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
            run.Run.TableTran->First();
            run.Print("[LINE");
            QList<TStoredItem> items;
            for (const TStoredItem &item : run.Items())
                if (item.code == picText && !item.text.isEmpty())
                    items << item;
            if (!shown) {
                QCOMPARE(run.Texts(), (QStringList{"after", "next"}));
                continue;
            }
            QCOMPARE(run.Texts(), (QStringList{"first part", "after", "second part",
                                               "third part", "next"}));
            // The second note line keeps the place of its item: column 1 inch is 72, width 3
            // inches is 216, and the item's font 2 is stored as 1. Each later line must lie on a
            // lower row, or the note and "next" would print over one another.
            QCOMPARE(items[2].col, 72);
            QCOMPARE(items[2].width, 216);
            QCOMPARE(items[2].font, 1);
            QVERIFY(items[2].row > items[0].row);
            QVERIFY(items[3].row > items[2].row);
            QVERIFY(items[4].row > items[3].row);
        }
        // A long note wraps at the item's width.
        SetFields(*Data().Tran, "INVOICE", {1},
                  {{"NOTES", "one two three four five six seven eight nine ten"}});
        // The item is half an inch wide and does not close with the ";" that ends the other item
        // lines. The wrapped rest of the note is therefore expected to be still waiting in
        // NoteLines after the print.
        TStatementTestRun narrow(Fonts() + Section("[LINE", "[DETAIL:NOTES,1,0,0.5,,1]"));
        narrow.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        narrow.Run.TableTran->First();
        narrow.Print("[LINE");
        QVERIFY(narrow.Run.NotesPending);
        QVERIFY(narrow.Run.NoteLines.size() >= 2);
    }

    void boxesImagesAndPictures()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        QVERIFY(image.save(folder.filePath(QStringLiteral("logo.png"))));
        // IMAGE items give a bare file name, so the program folder is pointed at the temporary
        // one, with the slash at its end that the name is joined to. The old value is kept because
        // the setting is global.
        const QString programFolder = ProgramFolder;
        ProgramFolder = folder.path() + u'/';
        // The section prints twice, giving two boxes. The image that exists prints both times and
        // the missing one is passed over without an error. The practice's picture prints on the
        // second pass alone, which makes three pictures in all.
        TStatementTestRun run(Fonts() + Section("[BODY", QStringLiteral(
            "[{BOX, 1, 2, 3, 0.5, 2, Red, Blue},0,0,0,,1];\n"
            "[{IMAGE,logo.png,1,1,2},0,0,0,,1];\n"
            "[{IMAGE,missing.png,1,1,2},0,0,0,,1];\n"
            "[PRACTICE:PICTURE,0.5,1,2,,1];")));
        run.Print("[BODY");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Stored between the two prints, so the same template item is seen once without a picture
        // and once with one.
        SetFirstRow(*Data().Firm, {{"PICTURE", png}});
        run.Print("[BODY");
        // Put back before the checks below, because a failing QCOMPARE returns from the test at
        // once and would leave the global folder changed for later tests.
        ProgramFolder = programFolder;
        QList<TStoredItem> boxes, pictures;
        for (const TStoredItem &item : run.Items()) {
            if (item.code == picBox)
                boxes << item;
            if (item.code == picPicture)
                pictures << item;
        }
        QCOMPARE(boxes.size(), 2);
        // Box places and widths are in inches as well: 1, 2 and 3 become 72, 144 and 216.
        QCOMPARE((QList<int>{boxes[0].col, boxes[0].row, boxes[0].width}), (QList<int>{72, 144, 216}));
        QCOMPARE(pictures.size(), 3); // the image twice, the practice's picture once it has one
        // Steps back from the last stored row to the last picture, the practice's own, whose 0.5
        // inch column is stored as 36. The count checked above makes sure there is a picture for
        // the loop to stop at.
        TTable &page = *run.Report->PageTable();
        for (page.Last(); page.FieldByName(QStringLiteral("CODE")).AsInteger() != picPicture;)
            page.Prior();
        QCOMPARE(page.FieldByName(QStringLiteral("PIX_COL")).AsFloat(), 36.0);
        QVERIFY(run.Texts().isEmpty());
    }

    void ledgerHeadingsAndLines()
    {
        // Bill 1 is paid and bill 2 open, so IncludePaidBills decides on the first alone. Bill 2
        // has BILL_PAT false and is still kept in a ledger. The line of type DD and the line of
        // another patient are left out in all three cases.
        AddPatient("P1");
        AddBill(1, "P1", {{"BALANCE", Amount("0")}});
        AddBill(2, "P1", {{"BALANCE", Amount("5")}, {"BILL_PAT", false}});
        AddLine(1, "P1", "P1", "OV", "1.00", {{"DESC", "paid bill"}});
        AddLine(2, "P1", "P1", "OV", "2.00", {{"DESC", "open bill"}});
        AddLine(2, "P1", "P1", "OV", "3.00", {{"DESC", "deductible"}, {"CODE_TYPE", "DD"}});
        AddLine(2, "P1", "OTHER", "OV", "4.00", {{"DESC", "other patient"}});
        const QString text = Fonts() + Section("[PAGETITLE", "[\"title\",0,0,1,,1];")
                             + Section("[CLIENTNAME", "[\"name\",0,0,1,,1];")
                             + Section("[HEADINGS", "[\"head\",0,0,1,,1];")
                             + Section("[BODY", "[\"b\",0,0,1,,1];");
        // The texts show what heads each page. The account name comes on the first page alone. The
        // headings return on the second page when a detail line has been printed, and stay away
        // from both pages when only aging is asked for.
        const struct {
            bool includePaid;
            bool agingOnly;
            bool detailPrinted;
            QStringList lines;
            QStringList texts;
        } cases[] = {
            {false, false, false, {"open bill"}, {"title", "name", "head", "b", "title", "b"}},
            {true, false, true, {"paid bill", "open bill"},
             {"title", "name", "head", "b", "title", "head", "b"}},
            {true, true, true, {"paid bill", "open bill"}, {"title", "name", "b", "title", "b"}},
        };
        for (const auto &c : cases) {
            TStatementTestRun run(text);
            run.Run.Options.LedgerMode = true;
            run.Run.Options.IncludePaidBills = c.includePaid;
            run.Run.Options.LedgerAgingOnly = c.agingOnly;
            OnPatient(run, "P1");
            QStringList kept;
            run.Selection.SetLineRange();
            for (TTable &lines = *run.Run.TableTran; !lines.Eof(); lines.Next())
                if (run.Selection.LineSelected())
                    kept << lines.FieldByName("DESC").AsString();
            QCOMPARE(kept, c.lines);
            // Set by hand because the loop above selects lines without printing them. The second
            // page reads it to decide on the headings.
            run.Run.DetailPrinted = c.detailPrinted;
            run.Print("[BODY");
            run.Report->NewPage();
            run.Print("[BODY");
            QCOMPARE(run.Texts(), c.texts);
        }
    }

    // ---- conditions and sections

    void conditionsPickTheirBranch()
    {
        AddBill(1, "P1", {{"BALANCE", Amount("10.00")}});
        AddBill(2, "P1", {{"BALANCE", Amount("5.00")}});
        AddLine(1, "P1", "P1", "OV", "10.00");
        // Nothing is summed in this run, so {BALANCE}, {CHARGES} and {PAYMENTS} are zero
        // throughout. In the nested section the outer test holds and the inner one fails, giving
        // "b". The outer [ELSE] part is then skipped together with the [IF] and [END] inside it,
        // and printing resumes at "e".
        const QString text = Fonts()
            + Section("[BALANCE", "[IF {BALANCE} > 0]\n[\"owes\",0,0,1,,1];\n[ELSE]\n"
                                  "[\"nothing\",0,0,1,,1];\n[END]")
            + Section("[NOTES", "[IF DETAIL:NOTES = NULL]\n[\"no notes\",0,0,1,,1];\n[END]")
            + Section("[BILL", "[IF BILL:BALANCE >= 5]\n[\"five\",0,0,1,,1];\n[ELSE]\n"
                               "[\"other\",0,0,1,,1];\n[END]")
            + Section("[NESTED", "[IF {CHARGES} = 0]\n[IF {PAYMENTS} <> 0]\n[\"a\",0,0,1,,1];\n"
                                 "[ELSE]\n[\"b\",0,0,1,,1];\n[END]\n[ELSE]\n[\"c\",0,0,1,,1];\n"
                                 "[IF {BALANCE} = 0]\n[\"d\",0,0,1,,1];\n[END]\n[END]\n"
                                 "[\"e\",0,0,1,,1];")
            + Section("[BRANCHBREAK", "[IF {BALANCE} = 0]\n[PAGEBREAK]\n[END]")
            + QStringLiteral("[OPEN]\n[\"t1\",0,0,1,,1];\n[\"t2\",0,0,1,,1];");
        TStatementTestRun run(text);
        run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        run.Run.TableTran->First();
        run.Print("[BALANCE");
        run.Print("[NOTES");
        // The two bills take different branches of BALANCE >= 5: bill 1 at 10.00 prints "other"
        // and bill 2 at 5.00 prints "five". That is the order of the values as texts, in which
        // "10.00" comes before "5".
        run.Run.TableInvoice->FindKey({1});
        run.Print("[BILL");
        run.Run.TableInvoice->FindKey({2});
        run.Print("[BILL");
        run.Print("[NESTED");
        run.Print("[BRANCHBREAK");
        // This section has no [END] and is the last in the template, so it prints through to the
        // end of the text.
        run.Print("[OPEN");
        QCOMPARE(run.Texts(), (QStringList{"nothing", "no notes", "other", "five", "b", "e",
                                           "t1", "t2"}));
        // The condition around the [PAGEBREAK] holds, yet the page is expected not to end: a break
        // inside a branch has no effect.
        QVERIFY(!Codes(run.Items()).contains(picPageEnd));

        // With "Show Notes" off the line's notes count as empty.
        SetFields(*Data().Tran, "INVOICE", {1}, {{"NOTES", "seen"}});
        TStatementTestRun notes(text);
        notes.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        notes.Run.TableTran->First();
        notes.Print("[NOTES");
        QVERIFY(notes.Texts().isEmpty());
        notes.Run.Options.ShowNotes = false;
        notes.Print("[NOTES");
        QCOMPARE(notes.Texts(), QStringList{"no notes"});

        // A text of blanks counts as null; a picture field does not restrict.
        SetFields(*Data().Tran, "INVOICE", {1}, {{"DESC", "   "}});
        TStatementTestRun kinds(Fonts()
            + Section("[KINDS", "[IF DETAIL:DESC = NULL]\n[\"blank\",0,0,1,,1];\n[END]\n"
                                "[IF DETAIL:DESC <> NULL]\n[\"text\",0,0,1,,1];\n[END]\n"
                                "[IF PRACTICE:PICTURE = \"X\"]\n[\"picture\",0,0,1,,1];\n[END]"));
        kinds.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        kinds.Run.TableTran->First();
        kinds.Print("[KINDS");
        QCOMPARE(kinds.Texts(), (QStringList{"blank", "picture"}));
    }

    // The break ends the page in the middle of the body, and "b2" goes on under a full new head
    // with the account's page number raised to 2. The e-mail mark is still written once, since it
    // belongs to the first page of the statement.
    void pageBreakStartsOneNewPage()
    {
        AddPatient("P1", {{"EMAIL_STMT", true}, {"SS", "123-45-6789"},
                          {"EMAIL", "pat@example.org"}});
        AddPatient("P2");
        const QString text = Fonts() + Section("[PAGETITLE", "[{PAGE},0,0,1,,1];")
                             + Section("[CLIENTNAME", "[\"name\",0,0,1,,1];")
                             + Section("[HEADINGS", "[\"head\",0,0,1,,1];")
                             + Section("[BODY", "[\"b1\",0,0,1,,1];\n[PAGEBREAK]\n[\"b2\",0,0,1,,1];");
        TStatementTestRun run(text);
        run.Run.Options.PatientFrom = QStringLiteral("P1");
        run.Run.Options.PatientTo = QStringLiteral("P2");
        run.Selection.SelectAccounts();
        // Printing a page head in the middle of a section must not move the account table, or
        // AdvanceAccount would go on from another row and skip or repeat an account. P2 is there
        // to be that next account.
        const qint64 account = run.Run.AccountTable->RecNo();
        run.Print("[BODY");
        QCOMPARE(run.Texts(), (QStringList{"Page 1", "name", "head", "b1", "Page 2", "name",
                                           "head", "b2"}));
        QCOMPARE(run.Run.AccountPage, quint16(2));
        QCOMPARE(Codes(run.Items()).count(picPageEnd), 1);
        QCOMPARE(run.Marks().size(), 1);
        QCOMPARE(run.Run.AccountTable->RecNo(), account);
        QVERIFY(run.Selection.AdvanceAccount()); // the next account is still visited
    }

    // [IF]s nested past the bound are refused with a word and the line before the run can
    // exhaust its stack; 150 still print.
    void deepConditionsAreRefused_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("refused");
        QTest::newRow("100,000 nested") << 100000 << true;
        QTest::newRow("150 nested") << 150 << false;
    }
    void deepConditionsAreRefused()
    {
        QFETCH(int, depth);
        QFETCH(bool, refused);
        // The balance is zero, so every condition holds and "deep" prints only if each level has
        // been entered. The template has one [END] for each [IF], so depth is the only thing that
        // differs between the rows.
        TStatementTestRun run(Fonts()
                              + Section("[BODY", QStringLiteral("[IF {BALANCE} = 0]\n").repeated(depth)
                                                     + QStringLiteral("[\"deep\",0,0,1,,1];\n")
                                                     + QStringLiteral("[END]\n").repeated(depth)));
        // Both outcomes pass through here. If Print returns, the depth was accepted and the text
        // must be there; if it throws, the row must be one that expects refusal, with a single
        // notice that names the bound of 200.
        try {
            run.Print("[BODY");
            QVERIFY(!refused);
            QCOMPARE(run.Texts(), QStringList{"deep"});
        } catch (const std::exception &) {
            QVERIFY(refused);
            QCOMPARE(run.Interpreter.Notices.size(), 1);
            QVERIFY2(run.Interpreter.Notices.last().Text.startsWith(
                         QStringLiteral("The template's [IF], [REPEATON] and [PRINTSECTION] blocks "
                                        "nest more than 200 deep.\r\nLine: ")),
                     qPrintable(run.Interpreter.Notices.last().Text));
        }
    }

    // A page break in the sections that head each page would end that page for ever: it is
    // passed over there, on the first page and the next, and the body's breaks once.
    void pageBreakInThePageHeadIsPassedOver()
    {
        AddPatient("P1");
        // One break stands after the title item and another before the heading item, so both
        // places in a head are covered. The expected texts match those of a template without them,
        // and the single page end comes from the body.
        const QString text = Fonts() + Section("[PAGETITLE", "[{PAGE},0,0,1,,1];\n[PAGEBREAK]")
                             + Section("[CLIENTNAME", "[\"name\",0,0,1,,1];")
                             + Section("[HEADINGS", "[PAGEBREAK]\n[\"head\",0,0,1,,1];")
                             + Section("[BODY", "[\"b1\",0,0,1,,1];\n[PAGEBREAK]\n[\"b2\",0,0,1,,1];");
        TStatementTestRun run(text);
        run.Run.Options.PatientFrom = QStringLiteral("P1");
        run.Run.Options.PatientTo = QStringLiteral("P1");
        run.Selection.SelectAccounts();
        run.Print("[BODY");
        QCOMPARE(run.Texts(), (QStringList{"Page 1", "name", "head", "b1", "Page 2", "name",
                                           "head", "b2"}));
        QCOMPARE(Codes(run.Items()).count(picPageEnd), 1);
    }

    void lineErrorNamesLineAndForm()
    {
        AddBill(1, "P1");
        AddLine(1, "P1", "P1", "OV", "1.00");
        TStatementTestRun run(Fonts() + QStringLiteral(
            "[BODY]\n[\"a\",0,0,1,,1];\n[\"b\",0,0,1,,1];\n[DETAIL:NOSUCHFIELD,0,0,1,,1];\n[END]\n"));
        run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        run.Run.TableTran->First();
        // Records messages while the section fails. None may appear, since the error goes to the
        // interpreter's Notices and the exception stops the print.
        TMessageRecorder messages;
        QVERIFY_THROWS_EXCEPTION(std::exception, run.Print("[BODY"));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(run.Interpreter.Notices.size(), 1);
        QVERIFY2(
            run.Interpreter.Notices.last().Text.endsWith(QStringLiteral("\r\nLine: 7 of STMT1")),
            qPrintable(run.Interpreter.Notices.last().Text));
    }

    // ---- options and heading

    void marginsAndFonts()
    {
        TStatementTestRun plain(Fonts());
        QCOMPARE((QList<double>{plain.Report->LeftMargin, plain.Report->TopMargin,
                                plain.Report->RightMargin, plain.Report->BottomMargin}),
                 (QList<double>{1, 1, 1, 1}));
        // A [MARGIN] section with nothing in it is not the same as none: the top margin becomes
        // 0.5 in place of 1. The last run shows that names match in either case and with blanks
        // around the equals sign.
        TStatementTestRun empty(QStringLiteral("[MARGIN]\n[END]\n") + Fonts());
        QCOMPARE((QList<double>{empty.Report->LeftMargin, empty.Report->TopMargin,
                                empty.Report->RightMargin, empty.Report->BottomMargin}),
                 (QList<double>{1, 0.5, 1, 1}));
        TStatementTestRun set(QStringLiteral("[MARGIN]\nLeft = 0.25\nBOTTOM=2\n[END]\n"));
        QCOMPARE(set.Report->LeftMargin, 0.25);
        QCOMPARE(set.Report->BottomMargin, 2.0);

        // Offers 34 fonts with sizes from 8 to 11, each valid in itself, so the count of 32 shows
        // the limit of the report and not lines dropped for other reasons.
        QString many = QStringLiteral("[FONTS]\n");
        for (int number = 1; number <= 34; ++number)
            many += QStringLiteral("%1=Arial,%2,,Black\n").arg(number).arg(8 + number % 4);
        TStatementTestRun full(many + QStringLiteral("[END]\n"));
        QCOMPARE(full.Report->FontCount, 32);

        // The line with size 0 and the line without a number are dropped, and the other three fill
        // slots 0 to 2 in their order. Number 3 appears twice and keeps both slots, but a lookup
        // finds the first, slot 0.
        TStatementTestRun skipped(QStringLiteral(
            "[FONTS]\n5=Arial,0,BOLD,Red\n=Arial,9,,Black\n3=Arial,9,BOLD,Red\n"
            "3=Times New Roman,14,ITALIC,Navy\n4=Arial,8,,Black\n[END]\n"));
        TStatement &report = *skipped.Report;
        QCOMPARE(report.FontCount, 3);
        QCOMPARE(report.FontSize[0], 9);
        QCOMPARE(report.FontStyle[0], TFontStyles(fsBold));
        QCOMPARE(report.FontColor[0], TColor(0x0000FF));
        QCOMPARE(report.FontName[1], QStringLiteral("TIMES NEW ROMAN"));
        QCOMPARE(report.FontColor[1], TColor(0x800000));
        QCOMPARE(skipped.Interpreter.FontSlot(3), 0);
        QCOMPARE(skipped.Interpreter.FontSlot(4), 2);
        // No font has number 7, and the number itself comes back. The number 60, beyond the 32
        // fonts a report holds, gives slot 0.
        QCOMPARE(skipped.Interpreter.FontSlot(7), 7);
        QCOMPARE(skipped.Interpreter.FontSlot(60), 0);

        // Colours hold blue in the high byte and red in the low one, so navy is 0x800000 and red,
        // above, 0x0000FF. Case does not matter, and a name that is not known gives 0, which is
        // black.
        QCOMPARE(ColorFromName(QStringLiteral("navy")), TColor(0x800000));
        QCOMPARE(ColorFromName(QStringLiteral("Fuchsia")), TColor(0xFF00FF));
        QCOMPARE(ColorFromName(QStringLiteral("Orange")), TColor(0));
    }

    void agingPeriodsFoldIntoTheLast()
    {
        TStatementTestRun run(QStringLiteral("[FORMOPTIONS]\nAGINGPERIODS = 3\n[END]\n") + Fonts());
        QCOMPARE(run.Run.AgingPeriods, qint16(3));
        // With three periods the third takes in all that is older: 3 + 4 + 5 gives $12.00. A
        // period past the last has no value and reads as an empty text.
        run.Run.BillAging = {MoneyOf("1"), MoneyOf("2"), MoneyOf("3"), MoneyOf("4"), MoneyOf("5")};
        QCOMPARE(run.Interpreter.StatementValue("{AGING1}"), QStringLiteral("$1.00"));
        QCOMPARE(run.Interpreter.StatementValue("{AGING3}"), QStringLiteral("$12.00"));
        QCOMPARE(run.Interpreter.StatementValue("{AGING4}"), QString());
        // A statement shows a period of nothing under its title; the aging report leaves it
        // blank.
        run.Run.BillAging[1] = MoneyOf("0.0009");
        QCOMPARE(run.Interpreter.StatementValue("{AGING2}"), QStringLiteral("$0.00"));
        run.Run.BucketBalance = true;
        QCOMPARE(run.Interpreter.StatementValue("{AGING2}"), QString());
        run.Run.BucketBalance = false;
        run.Run.BillAging[1] = MoneyOf("0.0011");
        QCOMPARE(run.Interpreter.StatementValue("{AGING2}"), QStringLiteral("$0.00"));

        // The same set is added twice, so the first bucket holds 2 and the last 4. AgingBucket
        // counts periods from 1 while the array counts from 0, so period 5 reads totals[4].
        TAgingBuckets totals{};
        AddAgingBuckets({MoneyOf("1"), {}, {}, {}, MoneyOf("2")}, totals);
        AddAgingBuckets({MoneyOf("1"), {}, {}, {}, MoneyOf("2")}, totals);
        QCOMPARE(totals[0], MoneyOf("2"));
        QCOMPARE(AgingBucket(5, totals, 5), MoneyOf("4"));
        ClearAgingBuckets(totals);
        QCOMPARE(totals[4], TMoney());
    }

    void namedValues()
    {
        Add(*Data().Diagnosis, {{"CODE", "J01"}, {"DESC", "Sinusitis"}});
        AddPatient("P1", {{"DIAG2", "J01"}});
        TStatementTestRun run(Fonts());
        TStatementRun &r = run.Run;
        r.SeekKey(Data().Patient, {QStringLiteral("P1")});
        r.EffectiveDate = QDateTime(QDate(2026, 7, 4), QTime(9, 0));
        // Payments are held as negative amounts, so each balance is a plain sum: 10.00 + 1234.50 -
        // 4.50 gives $1,240.00, and the report's 100 - 40 gives $60.00. Each pair has amounts of
        // its own, so a mixed-up pair would show.
        r.BalanceForward = MoneyOf("10.00");
        r.Charges = MoneyOf("1234.5");
        r.Payments = MoneyOf("-4.50");
        r.PatientCharges = MoneyOf("7");
        r.PatientPayments = MoneyOf("-2");
        r.ReportCharges = MoneyOf("100");
        r.ReportPayments = MoneyOf("-40");
        r.CurrentFees = MoneyOf("3");
        r.CurrentPayments = MoneyOf("-1");
        r.BillCharges = MoneyOf("8");
        r.BillPayments = MoneyOf("-3");
        r.BillAging = {MoneyOf("1"), MoneyOf("1"), {}, {}, {}};
        r.DunningText = QStringLiteral("Please pay");
        r.AccountPage = 3;
        // {DATE} follows the effective date while {TODAY} follows the clock. "{ balance }" shows
        // that case and inner blanks are ignored. An empty diagnosis and an unknown name both give
        // an empty text, while a payment amount without any payment entry gives $0.00.
        const struct {
            const char *name;
            QString text;
        } cases[] = {{"{BALANCEFORWARD}", "$10.00"},  {"{ balance }", "$1,240.00"},
                     {"{CHARGES}", "$1,234.50"},     {"{PAYMENTS}", "($4.50)"},
                     {"{PATIENTBALANCE}", "$5.00"},  {"{REPORTBALANCE}", "$60.00"},
                     {"{CURRENTBALANCE}", "$2.00"},  {"{BILLBALANCE}", "$5.00"},
                     {"{DATE}", "July 4, 2026"},     {"{TODAY}", "July 15, 2026"},
                     {"{PAGE}", "Page 3"},           {"{DUNNING}", "Please pay"},
                     {"{DIAGNOSIS2}", "Sinusitis"},  {"{DIAGNOSIS1}", ""},
                     {"{PAYMENTAMOUNT}", "$0.00"},   {"{NOSUCHVALUE}", ""}};
        for (const auto &c : cases)
            QCOMPARE(run.Interpreter.StatementValue(QString::fromLatin1(c.name)), c.text);
        QCOMPARE(run.Run.LastValue.Kind, TStatementValue::TKind::Text);
        // With this set, the bill balance is the sum of the aging buckets, 1 + 1, and no longer
        // charges less payments, 8 - 3.
        r.BucketBalance = true;
        QCOMPARE(run.Interpreter.StatementValue("{BILLBALANCE}"), QStringLiteral("$2.00"));
        // A ledger does not number its pages by AccountPage, which is still 3 here. Nothing has
        // been printed, so the page reads 0.
        r.Options.LedgerMode = true;
        QCOMPARE(run.Interpreter.StatementValue("{PAGE}"), QStringLiteral("Page 0"));

        // The current-detail values belong to the account being printed.
        run.Selection.ResetAccountTotals();
        QCOMPARE(run.Interpreter.StatementValue("{CURRENTBALANCE}"), QStringLiteral("$0.00"));
        // The report's totals run across accounts, so the reset for a new account must leave them
        // alone.
        QCOMPARE(r.ReportCharges, MoneyOf("100"));

        // The footer text comes from OPTIONS1 of the practice with its leading blanks removed.
        SetFirstRow(*Data().Firm, {{"OPTIONS1", "  Lakeside Billing Service"}});
        run.Interpreter.SetLedgerFooter();
        QCOMPARE(run.Report->FooterText2, QStringLiteral("Lakeside Billing Service"));
        QCOMPARE(run.Report->FooterJustify, qint16(1));
        QCOMPARE(run.Report->FooterFontSize, 9);
    }

    void formOptionsSetTheRun()
    {
        AddBill(1, "P1");
        AddLine(1, "P1", "P1", "OV", "1.00", {{"DATE", QDate(2026, 7, 4)}});
        // Names may hold blanks and mixed case. The detail length is turned into 72nds of an inch,
        // 1.5 giving 108, while the line height stays in inches. A period count that is not a
        // number gives 0, and an unknown option is passed over. STRIP removes its characters from
        // printed text, so "a*b#c" becomes "abc".
        TStatementTestRun run(QStringLiteral(
            "[FORMOPTIONS]\nDetail Length = 1.5\nSTRIP=*#\nLINEHEIGHT=0.25\nLEFTOFFSET=3\n"
            "DATEFORMAT = dd.mm.yy\nAGINGPERIODS=four\nUNKNOWN=1\n[END]\n")
            + Fonts() + Section("[BODY", "[\"a*b#c\",0,0,1,,1][DETAIL:DATE,2,0,1,,1];"));
        QCOMPARE(run.Run.DetailLength, 108);
        QCOMPARE(run.Run.AgingPeriods, qint16(0));
        QCOMPARE(run.Report->FixedLineHeight, 0.25);
        QCOMPARE(run.Report->TextColumnOffset, 3);
        run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        run.Run.TableTran->First();
        run.Print("[BODY");
        QCOMPARE(run.Texts(), (QStringList{"abc", "04.07.26"}));

        // Each run starts from the defaults.
        run.Run.SetTemplate(Fonts());
        // The interpreter is attached again after the template has changed and before the options
        // are read, so that it reads the new text. This one has no [FORMOPTIONS], so what is left
        // is the defaults.
        run.Interpreter.AttachTemplate();
        QVERIFY(run.Interpreter.ReadFormOptions());
        QCOMPARE(run.Run.AgingPeriods, qint16(5));
        QCOMPARE(run.Run.DetailLength, 0);
        QCOMPARE(run.Run.DateFormat, ShortDateFormat);
    }

    void fileOptionWritesIntoTheDataFolder()
    {
        const QString text = QStringLiteral("[FORMOPTIONS]\nFILE=C:\\STMT.TXT\nCPI=12\n[END]\n")
                             + Fonts() + Section("[BODY", "[\"hello\",0,0,1,,1];");
        {
            // The recorder has to be in place before the run is built, because building it reads
            // the options and a FILE option asks the user at that point. The block ends the run
            // before the file is opened for reading.
            TDialogRecorder dialogs;
            dialogs.Answer(TInsuranceFileForm::OkResult);
            TStatementTestRun run(text);
            QVERIFY(run.OptionsRead);
            QCOMPARE(dialogs.Count(), 1);
            // Of the path in the template only the file name is kept; the folder is replaced by
            // the data folder.
            QCOMPARE(run.Report->TextFileName, QDir(DataRoot).filePath(QStringLiteral("STMT.TXT")));
            QVERIFY(run.Report->TextFileMode);
            QCOMPARE(run.Report->CharsPerInch, 12);
            run.Print("[BODY");
            // Finishes the report, so that the text is in the file when it is read back below.
            run.Report->EndReport();
        }
        QFile file(QDir(DataRoot).filePath(QStringLiteral("STMT.TXT")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("hello"));
        file.close();
        file.remove();

        TDialogRecorder dialogs;
        // Any answer but OK gives up the file, and the reading of the options then reports
        // failure, which callers must take as the end of the run.
        dialogs.Answer(0);
        TStatementTestRun abandoned(text);
        QVERIFY(!abandoned.OptionsRead);
    }

    void firstPageCarriesTheEmailMark()
    {
        AddPatient("P1", {{"EMAIL_STMT", true}, {"SS", "123-45-6789"},
                          {"EMAIL", "pat@example.org"}});
        AddPatient("P2", {{"EMAIL", "other@example.org"}});
        Add(*Data().Contact, {{"CODE", "G1"}, {"LASTNAME", "GUARD"}, {"EMAIL_STMT", true},
                              {"SS", "987-65-4321"}, {"EMAIL", "g@example.org"}});
        // Members printed alone: their statements are addressed to their guarantors.
        AddPatient("P3", {{"CLIENT", "P1"}, {"CLIENTTYPE", "P"}, {"EMAIL_STMT", true},
                          {"SS", "111-11-1111"}, {"EMAIL", "member@example.org"}});
        AddPatient("K1", {{"CLIENT", "G1"}, {"CLIENTTYPE", "G"}, {"EMAIL", "kid@example.org"}});
        const QString text = Fonts() + Section("[PAGETITLE", "[\"title\",0,0,1,,1];")
                             + Section("[BODY", "[\"b\",0,0,1,,1];");
        // A mark reads kind, code and address, with P for a patient and G for a guarantor. The
        // password is the last four digits of SS, 123-45-6789 giving "6789". P2 has an address but
        // has not asked for e-mail, so its mark is there but empty. P3 and K1 have addresses of
        // their own, which are not used.
        const struct {
            QString account;
            bool guarantor;
            QString mark;
            QString password;
        } cases[] = {{"P1", false, "P|P1|pat@example.org", "6789"},
                     {"P2", false, "", ""},
                     {"G1", true, "G|G1|g@example.org", "4321"},
                     {"P3", false, "P|P1|pat@example.org", "6789"},
                     {"K1", false, "G|G1|g@example.org", "4321"}};
        for (const auto &c : cases) {
            TStatementTestRun run(text);
            run.Run.Options.CombineFamily = c.guarantor;
            run.Run.Options.GuarantorFrom = run.Run.Options.GuarantorTo = c.account;
            run.Run.Options.PatientFrom = run.Run.Options.PatientTo = c.account;
            run.Selection.SelectAccounts();
            QCOMPARE(run.Run.AccountTable->FieldByName("CODE").AsString(), c.account);
            run.Print("[BODY");
            run.Report->NewPage(); // the next page of the same statement
            run.Print("[BODY");
            const QList<TStoredItem> marks = run.Marks();
            QCOMPARE(marks.size(), 1);
            QCOMPARE(marks[0].text, c.mark);
            // The password is kept apart from the mark's text and is asked from the report by the
            // mark's item number.
            QCOMPARE(run.Report->EmailMarkPassword(marks[0].item), c.password);
            QCOMPARE(run.Texts(), (QStringList{"title", "b", "title", "b"}));
        }
    }

    // ---- filter rows

    void filterRowsCompareByFieldType()
    {
        // The rows differ in one respect each. W1 and W2 hold SMITH as a word next to a blank or a
        // hyphen, W3 holds it inside a longer word and W4 does both. W3 also lacks a birth date,
        // and W5 has a name of 25 letters.
        const QString long25 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
        AddPatient("W1", {{"LASTNAME", "JOHN SMITH"}, {"BIRTHDATE", QDate(2019, 7, 4)},
                          {"EMAIL_STMT", true}, {"BALANCE", Amount("3.00")}});
        AddPatient("W2", {{"LASTNAME", "SMITH-JONES"}, {"BIRTHDATE", QDate(2024, 7, 4)}});
        AddPatient("W3", {{"LASTNAME", "SMITHSON"}, {"EMAIL_STMT", false}});
        AddPatient("W4", {{"LASTNAME", "SMITHSON SMITH"}});
        AddPatient("W5", {{"LASTNAME", long25}});
        // Operator 5 looks for a whole word, and W4 fails although SMITH follows later in the
        // name. Dates are compared by month and day, so 07/04 fits both 2019 and 2024, and a
        // missing date counts as 12/30. Operators 0 and 1 give opposite answers on the yes/no
        // field. The 25-letter name is expected not to equal even the same text.
        const struct {
            const char *patient;
            const char *field;
            int op;
            QString value;
            bool holds;
        } cases[] = {
            {"W1", "LASTNAME", 5, "smith", true},
            {"W2", "LASTNAME", 5, "SMITH", true},
            {"W3", "LASTNAME", 5, "SMITH", false},
            {"W4", "LASTNAME", 5, "SMITH", false},
            {"W1", "BIRTHDATE", 0, "07/04", true},
            {"W2", "BIRTHDATE", 0, "07/04", true},
            {"W3", "BIRTHDATE", 0, "12/30", true},
            {"W3", "BIRTHDATE", 0, "07/04", false},
            {"W1", "EMAIL_STMT", 0, "yes", true},
            {"W3", "EMAIL_STMT", 0, "yes", false},
            {"W3", "EMAIL_STMT", 1, "yes", true},
            {"W1", "EMAIL_STMT", 1, "yes", false},
            {"W5", "LASTNAME", 0, long25, false},
            {"W1", "BALANCE", 4, "99", true},
            {"W1", "BIRTHDATE", 4, "01/01", true},
            {"W1", "BALANCE", 3, "2.5", true},
            {"W1", "BALANCE", 2, "2.5", false},
            {"W1", "NOTES", 0, "ANYTHING", true}, // a memo does not restrict
        };
        // A cursor of its own, ordered by CODE so that FindKey can place it on each case's
        // patient, without moving the shared table.
        auto patients = OwnCursor(*Data().Patient, QStringLiteral("CODE"));
        for (const auto &c : cases) {
            QVERIFY(patients->FindKey({QString::fromLatin1(c.patient)}));
            const TStatementFilterRow row =
                LoadFilterRow(QStringLiteral("Patient"), QString::fromLatin1(c.field), c.op, c.value);
            QVERIFY2(RowMatches(row, *patients) == c.holds,
                     qPrintable(QStringLiteral("%1 %2 %3 %4").arg(c.patient, c.field).arg(c.op).arg(c.value)));
        }

        TStatementRun run;
        QVERIFY(RecordMatches(run)); // five inactive rows
        // The table is chosen by the words a user sees, blank included. Words that name no table
        // give None.
        QCOMPARE(FilterTable(QStringLiteral("Billing Detail")), TFilterSource::BillingDetail);
        QCOMPARE(FilterTable(QStringLiteral("Nothing")), TFilterSource::None);
    }

    // ---- balances and thresholds

    void responsibilitySplitsBetweenPatientAndInsurance()
    {
        AddPatient("P1", {{"BALANCE", Amount("100.00")}});
        AddBill(1, "P1", {{"CHARGES", Amount("100.00")}, {"BALANCE", Amount("100.00")},
                          {"INS1_BILL", true}});
        // The line's 100.00 is shared out as 20.00 for the patient, its PAT_RESP, and the
        // remaining 80.00 for insurance, as long as the insurance billed has not paid.
        AddLine(1, "P1", "P1", "OV", "100.00", {{"PAT_RESP", Amount("20.00")}});
        {
            TStatementTestRun run(Fonts());
            OnPatient(run, "P1");
            SumAccount(run);
            QCOMPARE(run.Interpreter.StatementValue("{INSURANCERESPONSIBILITY}"), QStringLiteral("$80.00"));
            QCOMPARE(run.Interpreter.StatementValue("{PATIENTRESPONSIBILITY}"), QStringLiteral("$20.00"));
            QVERIFY(!run.Run.InsurancePaid);
        }
        // Once the insurance has paid, nothing more is expected from it, and the whole 100.00
        // falls to the patient in spite of PAT_RESP.
        SetFields(*Data().Invoice, "INVOICE", {1}, {{"INS1_PAID", true}});
        {
            TStatementTestRun run(Fonts());
            OnPatient(run, "P1");
            SumAccount(run);
            QCOMPARE(run.Run.InsuranceResponsibility, TMoney());
            QCOMPARE(run.Run.PatientResponsibility, MoneyOf("100.00"));
            QVERIFY(run.Run.InsurancePaid);
        }
        // A deductible line goes to the patient while the bill's deductible lasts.
        AddPatient("P2");
        AddBill(2, "P2", {{"CHARGES", Amount("100.00")}, {"BALANCE", Amount("100.00")},
                          {"INS1_BILL", true}, {"DEDUCTIBLE", Amount("150.00")}});
        AddLine(2, "P2", "P2", "OV", "100.00", {{"DEDUCT", true}});
        TStatementTestRun run(Fonts());
        OnPatient(run, "P2");
        run.Selection.ResetAccountTotals();
        run.Selection.SetLineRange();
        QVERIFY(run.Selection.LineSelected());
        run.Selection.AddLineToBillSums();
        QCOMPARE(run.Run.BillSums.size(), 1);
        QCOMPARE(run.Run.BillSums[0].PatientPart, MoneyOf("100.00"));
        QCOMPARE(run.Run.BillSums[0].InsurancePart, TMoney());
        // The line uses 100.00 of the deductible of 150.00. The 50.00 left is kept with the bill's
        // sum, where a further line of the same bill would find it.
        QCOMPARE(run.Run.BillSums[0].DeductibleLeft, MoneyOf("50.00"));
        // An account without bills.
        run.Selection.ResetAccountTotals();
        run.Selection.SplitResponsibility();
        // The reset has emptied the bill sums. With no bill waiting for insurance, the account
        // counts as paid by it.
        QVERIFY(run.Run.InsurancePaid);
    }

    void deductibleTakesThePatientShareWhileItLasts()
    {
        // One bill per case: its deductible left, the line's PAT_RESP and DEDUCT, and what
        // the line of 100.00 adds to the bill's parts and leaves of the deductible.
        const struct {
            const char *deductible;
            const char *patientShare;
            bool deduct;
            const char *patient;
            const char *insurance;
            const char *left;
        } cases[] = {
            {"150.00", "0", true, "100.00", "0", "50.00"},    // the whole line, some left
            {"100.00", "0", true, "100.00", "0", "0"},        // just used up
            {"50.00", "20.00", true, "50.00", "50.00", "0"},  // more than the patient's share
            {"10.00", "20.00", true, "20.00", "80.00", "0"},  // less than the patient's share
            {"150.00", "20.00", false, "20.00", "80.00", "150.00"},  // not a deductible line
            {"150.00", "100.00", true, "100.00", "0", "150.00"},     // nothing for insurance
        };
        int bill = 0;
        for (const auto &c : cases) {
            // Each case has its own patient and bill, D1 to D6, so no deductible is shared between
            // them. The code is also the text shown when a check fails.
            ++bill;
            const QString code = QStringLiteral("D%1").arg(bill);
            AddPatient(code);
            AddBill(bill, code, {{"CHARGES", Amount("100.00")}, {"BALANCE", Amount("100.00")},
                                 {"INS1_BILL", true}, {"DEDUCTIBLE", Amount(c.deductible)}});
            AddLine(bill, code, code, "OV", "100.00",
                    {{"DEDUCT", c.deduct}, {"PAT_RESP", Amount(c.patientShare)}});
            TStatementTestRun run(Fonts());
            OnPatient(run, code);
            run.Selection.ResetAccountTotals();
            run.Selection.SetLineRange();
            QVERIFY(run.Selection.LineSelected());
            run.Selection.AddLineToBillSums();
            QCOMPARE(run.Run.BillSums.size(), 1);
            const TBillSum &sum = run.Run.BillSums.at(0);
            const QByteArray what = code.toLatin1();
            // On a deductible line the patient's part is the larger of PAT_RESP and what the
            // deductible covers of the line. With 50.00 left and a share of 20.00 it is 50.00;
            // with 10.00 left it stays 20.00, and the 10.00 is used up all the same. Where the
            // patient already owes the whole line, the deductible is not touched.
            QVERIFY2(sum.PatientPart == MoneyOf(c.patient), what);
            QVERIFY2(sum.InsurancePart == MoneyOf(c.insurance), what);
            QVERIFY2(sum.DeductibleLeft == MoneyOf(c.left), what);
        }
    }

    void pendingInsuranceLeavesThePatientTheRestOfTheBill()
    {
        // While insurance is pending the patient owes the bill's charges and tax less its
        // payments and what insurance is still expected to pay; an insurance part that
        // payments took below zero counts as nothing.
        const struct {
            const char *tax;
            const char *payments;
            const char *insurancePayment; // an IP line on the bill, or none
            const char *patient;
            const char *insurance;
        } cases[] = {
            {"8.00", "0", nullptr, "28.00", "80.00"},
            {"0", "-30.00", "-30.00", "20.00", "50.00"},
            {"0", "-90.00", "-90.00", "10.00", "0"},
        };
        int bill = 20;
        for (const auto &c : cases) {
            ++bill;
            const QString code = QStringLiteral("R%1").arg(bill);
            AddPatient(code);
            // BALANCE is 100.00 in all three cases although tax and payments differ, so the
            // expected shares can only come from charges, tax and payments.
            AddBill(bill, code, {{"CHARGES", Amount("100.00")}, {"TAX", Amount(c.tax)},
                                 {"PAYMENTS", Amount(c.payments)}, {"BALANCE", Amount("100.00")},
                                 {"INS1_BILL", true}});
            AddLine(bill, code, code, "OV", "100.00", {{"PAT_RESP", Amount("20.00")}});
            if (c.insurancePayment)
                AddLine(bill, code, code, "INSP", c.insurancePayment);
            TStatementTestRun run(Fonts());
            OnPatient(run, code);
            SumAccount(run);
            const QByteArray what = code.toLatin1();
            // Traced by case: 100 + 8 tax - 80 expected from insurance leaves 28. A payment of 30
            // by insurance brings its part to 50, and 100 - 30 - 50 leaves 20. A payment of 90
            // would bring that part to -10, which counts as 0, so 100 - 90 leaves 10.
            QVERIFY2(run.Run.PatientResponsibility == MoneyOf(c.patient),
                     what + " " + run.Run.PatientResponsibility.ToString().toLatin1());
            QVERIFY2(run.Run.InsuranceResponsibility == MoneyOf(c.insurance),
                     what + " " + run.Run.InsuranceResponsibility.ToString().toLatin1());
            QVERIFY(!run.Run.InsurancePaid);
        }
    }

    void thresholdsSkipSmallAccounts()
    {
        // Gives one account a balance, a single bill with the same balance and the listed lines.
        // The bill number is static, so it goes on counting from call to call and gives each
        // account a bill of its own, 101 to 104.
        const auto account = [this](const char *code, const char *balance,
                                    const QList<const char *> &lines) {
            AddPatient(code, {{"BALANCE", Amount(balance)}});
            static int bill = 100;
            ++bill;
            AddBill(bill, code, {{"BALANCE", Amount(balance)}});
            for (const char *amount : lines)
                AddLine(bill, code, code, "PMT", amount);
        };
        account("A1", "9.99", {"5.00", "4.99"});
        account("A2", "10.00", {"5.00", "5.00"});
        account("A3", "100.00", {"4.99"});
        account("A4", "-5.00", {"20.00"});
        // Two limits are tested apart from each other: the account's balance, and the sum of its
        // lines as the amount the patient owes. A limit of 0 switches its test off, which is why
        // A4 prints with a balance of -5.00. At 10.001 account A2 is short by exactly 0.001 and
        // passes; at 10.0011 it does not.
        const struct {
            const char *code;
            const char *minimumBalance;
            const char *minimumOwed;
            bool printed;
        } cases[] = {{"A1", "10.00", "0", false}, {"A2", "10.00", "0", true},
                     {"A3", "0", "5.00", false},  {"A3", "0", "4.99", true},
                     {"A4", "10.00", "0", false}, {"A4", "0", "0", true},
                     // A tenth of a cent or less short still prints.
                     {"A2", "10.001", "0", true}, {"A2", "10.0011", "0", false},
                     {"A3", "0", "4.991", true},  {"A3", "0", "4.9911", false}};
        for (const auto &c : cases) {
            TStatementTestRun run(Fonts());
            OnPatient(run, c.code);
            run.Run.MinimumBalance = MoneyOf(c.minimumBalance);
            run.Run.MinimumPatientOwed = MoneyOf(c.minimumOwed);
            QVERIFY2(run.Selection.CheckAccountBalance() == c.printed, c.code);
        }

        // A combined family is measured by its guarantor's family balance.
        Add(*Data().Contact, {{"CODE", "G9"}, {"LASTNAME", "GUARD"}, {"FAMILY_BAL", Amount("50.00")}});
        AddPatient("S9", {{"CLIENT", "G9"}, {"CLIENTTYPE", "G"}, {"BALANCE", Amount("-5.00")}});
        AddBill(109, "G9", {{"BALANCE", Amount("20.00")}});
        AddLine(109, "G9", "S9", "PMT", "20.00");
        // The bill's balance of 20.00 would pass the minimum of 10.00 both times, and the
        // patient's own -5.00 would fail both times. Since the result changes with FAMILY_BAL, it
        // must be the figure that is measured.
        for (const char *family : {"50.00", "-5.00"}) {
            SetFields(*Data().Contact, "CODE", {"G9"}, {{"FAMILY_BAL", Amount(family)}});
            TStatementTestRun run(Fonts());
            run.Run.Options.CombineFamily = true;
            run.Run.Options.GuarantorFrom = run.Run.Options.GuarantorTo = QStringLiteral("G9");
            run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
            run.Selection.SelectAccounts();
            QVERIFY(run.Run.AccountTable == run.Run.TableClient.get());
            run.Run.MinimumBalance = MoneyOf("10.00");
            QVERIFY2(run.Selection.CheckAccountBalance() == (family[0] != '-'), family);
        }
    }

    void paymentsOfOneDayAndCodeAreSummarized()
    {
        AddPatient("P1");
        AddBill(1, "P1");
        // The first two lines share day and code and become one entry of -25.50. The third is a
        // day older and has to stay an entry of its own.
        AddLine(1, "P1", "P1", "PMT", "-10.00");
        AddLine(1, "P1", "P1", "PMT", "-15.50");
        AddLine(1, "P1", "P1", "PMT", "-1.00", {{"DATE", kToday.addDays(-1)}});
        TStatementTestRun run(Fonts() + Section("[PAY", "[{PAYMENTAMOUNT},0,0,1,,1][{PAYMENTDESC},2,0,1,,1];"));
        OnPatient(run, "P1");
        run.Selection.SetLineRange();
        for (TTable &lines = *run.Run.TableTran; !lines.Eof(); lines.Next())
            run.Selection.AddPaymentSummary(true);
        QCOMPARE(run.Run.PaymentList.size(), 2);
        // Looks for today's entry by its date, so the test does not depend on the order in which
        // the list keeps the days.
        const int at = run.Run.PaymentList.at(0).Date == kToday ? 0 : 1;
        const TPaymentEntry &today = run.Run.PaymentList.at(at);
        QCOMPARE(today.Extended, MoneyOf("-25.50"));
        QCOMPARE(today.Amount, MoneyOf("-25.50"));
        // The payment items of a template read the entry that PaymentIndex points to, so it is set
        // before the section prints. The description comes from the code table, where PMT is
        // "Payment".
        run.Run.PaymentIndex = at;
        run.Print("[PAY");
        QCOMPARE(run.Texts(), (QStringList{"($25.50)", "Payment"}));
    }

    // ---- selection

    // Counted from the run's effective date, as aging counts, not from today.
    void currentBillsStayForTwentyNineDays()
    {
        // The effective date is ten days ahead, so the bills lie 20 and 19 days before kToday.
        // Counted from today both would be current; counted from the effective date they are 30
        // and 29 days old, and only the second stays. Both have a zero balance, so being unpaid
        // cannot keep them.
        const QDate effective = kToday.addDays(10);
        AddPatient("P1");
        AddBill(1, "P1", {{"DATE", effective.addDays(-30)}, {"BALANCE", Amount("0")}});
        AddBill(2, "P1", {{"DATE", effective.addDays(-29)}, {"BALANCE", Amount("0")}});
        AddLine(1, "P1", "P1", "OV", "1.00");
        AddLine(2, "P1", "P1", "OV", "2.00");
        TStatementTestRun run(Fonts());
        // With a valid date and no time, QDateTime takes midnight. The date is set before any line
        // is tested, because the age of a bill is measured from it.
        run.Run.EffectiveDate = QDateTime(effective, QTime());
        run.Run.Options.Bills = TStatementOptions::TBills::UnpaidPlusCurrent;
        OnPatient(run, "P1");
        QList<qint64> kept;
        run.Selection.SetLineRange();
        for (TTable &lines = *run.Run.TableTran; !lines.Eof(); lines.Next())
            if (run.Selection.LineSelected())
                kept << lines.FieldByName("INVOICE").AsInteger();
        QCOMPARE(kept, QList<qint64>{2});
    }

    void eachLineTestRejects()
    {
        Add(*Data().Contact, {{"CODE", "G1"}, {"LASTNAME", "GUARD"}});
        AddPatient("S1", {{"CLIENT", "G1"}, {"CLIENTTYPE", "G"}, {"TYPE1", "B"}});
        AddPatient("S3", {{"CLIENT", "G1"}, {"CLIENTTYPE", "G"}, {"TYPE1", "Z"}});
        AddPatient("S9", {{"CLIENT", "G1"}, {"CLIENTTYPE", "G"}, {"TYPE1", "B"}});
        AddBill(10, "G1", {{"BALANCE", Amount("50")}, {"EMPLOYEE", "DR2"}});
        AddBill(11, "G1", {{"BALANCE", Amount("50")}, {"EMPLOYEE", "ZZ"}});
        AddBill(12, "G1", {{"BALANCE", Amount("50")}, {"EMPLOYEE", "DR2"}, {"BILL_PAT", false}});
        const QDate day(2026, 3, 1);
        // Each line departs from the accepted one in a single respect, named in DESC, so a test
        // that no longer rejects would show up by name in the kept list. The default date of 1
        // March lies inside the service dates, and more can replace it.
        const auto line = [&](const char *desc, const QVariantMap &more, int bill = 10,
                              const char *patient = "S1", const char *code = "OV") {
            QVariantMap values{{"DESC", desc}, {"DATE", day}};
            values.insert(more);
            AddLine(bill, "G1", patient, code, "1.00", values);
        };
        line("OK", {});
        line("billed to insurance only", {{"BILL_INS", true}});
        line("never billed", {{"BILL_NEVER", true}});
        line("before the dates", {{"DATE", QDate(2025, 12, 31)}});
        line("after the dates", {{"DATE", QDate(2026, 6, 1)}});
        line("patient type", {}, 10, "S3");
        line("patient range", {}, 10, "S9");
        line("payment", {}, 10, "S1", "PMT");
        // The lines themselves carry provider DR1, which is inside the range, while bill 11
        // carries ZZ. The line can be rejected only by the provider of its bill.
        line("provider", {}, 11);
        line("not the patient's bill", {}, 12);
        line("NO", {});
        TStatementTestRun run(Fonts());
        TStatementOptions &o = run.Run.Options;
        o.CombineFamily = true;
        o.GuarantorFrom = o.GuarantorTo = QStringLiteral("G1");
        o.ServiceFrom = QDate(2026, 1, 1);
        o.ServiceTo = QDate(2026, 5, 31);
        // The limits are given in small letters and the patients have B and Z, so the range must
        // compare without regard to case. S3 is inside the patient range set later and fails by
        // its type alone.
        o.Type1From = QStringLiteral("a");
        o.Type1To = QStringLiteral("c");
        o.ProviderFrom = QStringLiteral("DR1");
        o.ProviderTo = QStringLiteral("DR5");
        o.Payments = TStatementOptions::TPayments::IncludeInsurance;
        // Operator 1 keeps the rows whose DESC is not "no", which drops the line "NO" whatever its
        // case. The row sits in the third place and the others stay inactive.
        run.Run.Filters[2] = LoadFilterRow(QStringLiteral("Billing Detail"), QStringLiteral("DESC"),
                                           1, QStringLiteral("no"));
        run.Run.OpenBillTables(*Data().Invoice, *Data().Tran);
        run.Selection.SelectAccounts();
        // The patients of G1 are not accounts of their own under the family: G1 first.
        QVERIFY(run.Run.AccountTable == run.Run.TableClient.get());
        // The patient range is set after the accounts have been chosen, so that here it acts on
        // the lines alone. S9 lies beyond S5, and its line must go.
        o.PatientFrom = QStringLiteral("S1");
        o.PatientTo = QStringLiteral("S5");
        QStringList kept;
        run.Selection.SetLineRange();
        for (TTable &lines = *run.Run.TableTran; !lines.Eof(); lines.Next())
            if (run.Selection.LineSelected())
                kept << lines.FieldByName("DESC").AsString();
        QCOMPARE(kept, QStringList{"OK"});
        // All eleven lines are in the account's range, so the ten missing from the kept list were
        // turned down by LineSelected and not left out by SetLineRange.
        QCOMPARE(run.Run.TableTran->RecordCount(), 11);
    }

    void familyMergeOrdersGuarantorsAndPatients()
    {
        // A guarantor and a patient share a code. In the default order the guarantor comes first,
        // although by last name ABLE would come before ZED.
        Add(*Data().Contact, {{"CODE", "SAME"}, {"LASTNAME", "ZED"}});
        AddPatient("SAME", {{"LASTNAME", "ABLE"}});
        {
            TStatementTestRun run(Fonts());
            run.Run.Options.CombineFamily = true;
            QCOMPARE(AccountCodes(run), (QStringList{"G:SAME", "P:SAME"}));
        }
        Add(*Data().Contact, {{"CODE", "C2"}, {"LASTNAME", "ABBOTTS"}});
        AddPatient("J1", {{"LASTNAME", "JONES"}});
        // A family member with a guarantor is printed with the guarantor's statement.
        AddPatient("K1", {{"LASTNAME", "KANE"}, {"CLIENT", "C2"}, {"CLIENTTYPE", "G"}});
        TStatementTestRun run(Fonts());
        run.Run.Options.CombineFamily = true;
        // By name the two tables are merged into one order: ABBOTTS, ABLE, JONES, ZED. K1 belongs
        // to C2 and does not appear, though KANE would fall after JONES.
        run.Run.Options.Sort = TStatementOptions::TSort::Name;
        QCOMPARE(AccountCodes(run), (QStringList{"G:C2", "P:SAME", "P:J1", "G:SAME"}));
    }

    void rangesSelectAccountsAsTyped()
    {
        // The names hold an apostrophe, which must be matched as typed: OBRIENS stays outside a
        // range from O'BRIEN to O'BRIEN. The limit typed in small letters finds the same patients.
        AddPatient("P1", {{"LASTNAME", "O'BRIEN"}, {"ZIP", "10001"}});
        AddPatient("P2", {{"LASTNAME", "O'BRIEN"}, {"ZIP", "20001"}});
        AddPatient("P3", {{"LASTNAME", "OBRIENS"}});
        AddPatient("P4", {{"LASTNAME", "ADAMS"}, {"EMAIL_STMT", true}, {"SS", "123-45-6789"}});
        AddPatient("P5", {{"LASTNAME", "BAKER"}, {"EMAIL_STMT", true}, {"SS", "123456789"}});
        AddPatient("P6", {{"LASTNAME", "CLARK"}, {"EMAIL_STMT", false}, {"SS", "123-45-6789"}});
        {
            TStatementTestRun run(Fonts());
            run.Run.Options.LastNameFrom = run.Run.Options.LastNameTo = QStringLiteral("o'brien");
            QCOMPARE(AccountCodes(run), (QStringList{"P:P1", "P:P2"}));
        }
        {
            TStatementTestRun run(Fonts());
            run.Run.Options.LastNameFrom = run.Run.Options.LastNameTo = QStringLiteral("O'BRIEN");
            // Only the upper end is given, so the range is open below: 10001 passes and 20001 does
            // not. It narrows the range of names and does not replace it.
            run.Run.Options.ZipTo = QStringLiteral("15000");
            QCOMPARE(AccountCodes(run), (QStringList{"P:P1"}));
        }
        {
            TStatementTestRun run(Fonts());
            run.Run.Options.LastNameFrom = run.Run.Options.LastNameTo = QStringLiteral("O'BRIEN");
            // When both a patient range and a range of names are given, the patient range decides:
            // P4 is ADAMS and is still the one listed.
            run.Run.Options.PatientFrom = run.Run.Options.PatientTo = QStringLiteral("P4");
            QCOMPARE(AccountCodes(run), (QStringList{"P:P4"}));
        }
        {
            TStatementTestRun run(Fonts());
            // An e-statement run takes patients who asked for e-mail and whose SS is written with
            // its hyphens. P5 fails by the form of the number and P6 by the flag.
            run.Run.Options.EStatementRun = true;
            QCOMPARE(AccountCodes(run), (QStringList{"P:P4"}));
        }
        {
            // With families combined, guarantors are held to the same rule: GE is listed, while
            // GN, with the flag off, is left out.
            Add(*Data().Contact, {{"CODE", "GE"}, {"EMAIL_STMT", true}, {"SS", "987-65-4321"}});
            Add(*Data().Contact, {{"CODE", "GN"}, {"EMAIL_STMT", false}, {"SS", "987-65-4321"}});
            TStatementTestRun run(Fonts());
            run.Run.Options.EStatementRun = true;
            run.Run.Options.CombineFamily = true;
            QCOMPARE(AccountCodes(run), (QStringList{"G:GE", "P:P4"}));
        }
    }
};

// Supplies main(), which runs the slots in the order they are declared. The class has Q_OBJECT
// inside a source file, so its moc file is included after the class it describes.
QTEST_MAIN(TstStatements)
#include "tst_statements.moc"
