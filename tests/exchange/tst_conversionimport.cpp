/*
 * Runs the delimited-text import and export against a real practice database and checks what ends
 * up in the tables. A test writes a small text file to a temporary folder, lets the import read it
 * into a table of the data module, and reads the rows back through a separate cursor. The expected
 * rows thus spell out the rules for splitting lines, converting values, handling duplicates,
 * refusing a file and resuming a failed run. The later tests drive the same code through the
 * import, export and fee schedule windows, with recorders standing in for the user's answers. The
 * fixture and data module are started once and shared, so the main tables are emptied before each
 * test.
 */
#include "../data/practicefixture.h"

#include "billing/feeadjustform.h"
#include "billing/ledgerrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "exchange/conversionimport.h"
#include "exchange/delimitedexport.h"
#include "exchange/exchangecommands.h"
#include "exchange/exportform.h"
#include "exchange/importform.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Ends every line, the last one included, with CR LF and stores the text as Latin-1, so characters
// outside that set cannot be written this way. A failed QVERIFY leaves only this helper; the
// calling test carries on.
void WriteFile(const QString &path, const QStringList &lines)
{
    // Makes the parent folder first, because a name such as 2031/ADDR03.TXT lies in a subfolder
    // that does not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

// Returns a null string when the file cannot be opened, so a missing export shows up as failed
// content checks in the caller.
QString ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The rows of a shared table as field texts, found by their key field.
QMap<QString, QVariantMap> Rows(TTable &shared, const QString &key, const QStringList &fields)
{
    // A cursor of its own walks the rows, so the position of the shared table is not moved by the
    // reading.
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    QMap<QString, QVariantMap> rows;
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        QVariantMap row;
        for (const QString &field : fields) {
            const TField value = cursor.FieldByName(field);
            // An empty logical reads false, as the export writes it.
            row.insert(field, value.Def().Kind == TFieldKind::Logical
                                  ? QString(value.AsBoolean() ? "True" : "False")
                                  : value.AsString());
        }
        // A repeated key replaces the earlier row, so duplicates are invisible in the result; use
        // RowCount where they matter. The map also sorts its keys, which is why tests can compare
        // keys() with a fixed list.
        rows.insert(cursor.FieldByName(key).AsString(), row);
    }
    return rows;
}

// Counts records rather than keys, so it also sees rows that share a key and that Rows would fold
// into one.
int RowCount(TTable &shared)
{
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    return cursor.RecordCount();
}

void Empty(TTable &shared)
{
    TTable cursor;
    CloneTableSettings(cursor, shared);
    cursor.Open();
    // The loop has no Next: deleting a row brings the cursor to the following one, and an extra
    // step would leave every second row behind.
    cursor.First();
    while (!cursor.Eof())
        cursor.Delete();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and feeds each slot the rows of
// the one with the same name plus _data.
class TstConversionImport : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the form goes before the host and the fixture it
    // was started with. Keep the fixture declared first.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    // One folder serves all tests and is removed with the test object. Files stay in it between
    // tests, and writing a name again truncates the old content.
    QTemporaryDir m_files;

    QString Path(const QString &name) const { return m_files.filePath(name); }

    // Writes the lines and imports them in one step. The file name is part of the input, since the
    // import takes the kind of address from it, and exceptions from Run pass through to the
    // caller.
    TImportResult Import(TTable &table, const QString &name, const QStringList &lines)
    {
        WriteFile(Path(name), lines);
        TConversionImport import(table, Path(name));
        return import.Run();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        // The practice has to be there before Start can open the data module on it, so this check
        // comes first.
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        InstallLedgerRules();
    }

    void cleanupTestCase()
    {
        // Same order as the destructor would take: the form first, then the fixture that started
        // it.
        m_form.reset();
        m_fixture.reset();
    }

    void init()
    {
        // Qt calls init before every data row as well as every plain test, so each starts with
        // these tables empty. Employees and fee schedules are not in the list: the fee schedule
        // test empties its own tables, and added employees stay.
        for (TTable *table : {m_form->Patient, m_form->Contact, m_form->Code, m_form->Invoice,
                              m_form->Tran, m_form->Diagnosis})
            Empty(*table);
    }

    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("plain") << "P1,Smith,555-123-4567"
                               << QStringList{"P1", "Smith", "555-123-4567"};
        // A blank ends an unquoted value just as a comma does, so this line gives three values,
        // not two.
        QTest::newRow("blank splits unquoted") << "Mary Ann,X" << QStringList{"Mary", "Ann", "X"};
        QTest::newRow("quoted keeps comma and blank")
            << "\"Smith, Jr\",\"a b\"" << QStringList{"Smith, Jr", "a b"};
        // Inside quotes a doubled quote stands for one quote character and does not end the value.
        QTest::newRow("doubled quote") << "\"O\"\"Brien\"" << QStringList{"O\"Brien"};
        // Blanks next to a comma add no values of their own: " a , ,b" gives a, an empty value and
        // b, not five values.
        QTest::newRow("empty values and blanks around")
            << " a , ,b" << QStringList{"a", "", "b"};
        // The empty value in front must be kept, or x would move into the first field.
        QTest::newRow("leading comma") << ",x" << QStringList{"", "x"};
    }

    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, values);
        // The splitter appends five empty values to whatever it finds, so ",x" returns seven. This
        // lets a line leave out up to five trailing fields and still match its header.
        QStringList padded = values;
        for (int i = 0; i < 5; ++i)
            padded << QString();
        QCOMPARE(SplitImportLine(line), padded);
    }

    void nameRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("phone with dashes") << "PHONE" << "555-123-4567" << "(555)123-4567";
        // An empty phone is not stored as empty text but as the blank mask of 13 characters.
        QTest::newRow("empty phone") << "PHONE_HOME" << "" << "(   )   -    ";
        // Digits fill the mask from the right, so seven of them leave the area code blank.
        QTest::newRow("seven digits") << "PHONE_CELL" << "123-4567" << "(   )123-4567";
        // Twelve digits are cut to the first ten: 555123456789 keeps 5551234567 and drops 89.
        QTest::newRow("fax too long") << "FAX" << "(555)123-456789" << "(555)123-4567";
        QTest::newRow("relationship 01") << "INS1_GREL" << "01" << "M";
        QTest::newRow("relationship 02") << "INS2_GREL" << "02" << "S";
        QTest::newRow("relationship other") << "INS3_GREL" << "09" << "O";
        // The relationship rule applies to two-character codes. 01 and 02 have their own letters
        // and 09 falls to O, while the single character 1 stays as it is.
        QTest::newRow("relationship short") << "INS1_GREL" << "1" << "1";
        QTest::newRow("guarantor type") << "CLIENTTYPE" << "1" << "S";
        QTest::newRow("insured type") << "INS2_GTYPE" << "3" << "G";
        QTest::newRow("insurance type C") << "INS1_TYPE" << "C" << "8";
        QTest::newRow("insurance type A") << "INS3_TYPE" << "A" << "4";
        QTest::newRow("insurance type other") << "INS1_TYPE" << "Z" << "Z";
        // The same 01 that becomes M in INS1_GREL passes unchanged here, because the field name
        // picks the rule.
        QTest::newRow("other field") << "LASTNAME" << "01" << "01";
    }

    void nameRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QCOMPARE(ImportTextValue(field, value), stored);
    }

    void patientsFromHeaderLine()
    {
        // The header has eight names. P3 splits into P3, Mary and Ann, and the five padding values
        // bring it to exactly eight, so the short line is accepted.
        const TImportResult result = Import(
            *m_form->Patient, "PATIENTS.TXT",
            {"CODE,LASTNAME,PHONE,FIRSTNAME,CLIENTTYPE,INS1_GREL,INS2_GREL,INS1_TYPE",
             "P1,Smith,555-123-4567,John,1,01,1,C",
             "P2,\"O\"\"Brien\",,\"Smith, Jr\"",
             "P3,Mary Ann",
             "P4,Skip\tme"});
        // Counts the data lines without the header. P4, whose line holds a tab, is counted as read
        // although no row is stored for it.
        QCOMPARE(result.LinesRead, 4);
        const auto rows = Rows(*m_form->Patient, "CODE",
                               {"LASTNAME", "FIRSTNAME", "PHONE", "CLIENTTYPE", "CLIENT",
                                "FEE_CODE", "INS1_GREL", "INS2_GREL", "INS1_TYPE", "BILL_PAT"});
        QCOMPARE(rows.keys(), (QStringList{"P1", "P2", "P3"}));
        const QVariantMap p1 = rows["P1"];
        QCOMPARE(p1["LASTNAME"].toString(), "Smith");
        QCOMPARE(p1["PHONE"].toString(), "(555)123-4567");
        QCOMPARE(p1["CLIENTTYPE"].toString(), "S");
        // CLIENT and FEE_CODE are not in the file: the new row gets its own CODE as CLIENT and 0
        // as FEE_CODE.
        QCOMPARE(p1["CLIENT"].toString(), "P1");
        QCOMPARE(p1["FEE_CODE"].toString(), "0");
        QCOMPARE(p1["INS1_GREL"].toString(), "M");
        QCOMPARE(p1["INS2_GREL"].toString(), "1");
        QCOMPARE(p1["INS1_TYPE"].toString(), "8");
        QCOMPARE(rows["P2"]["LASTNAME"].toString(), "O\"Brien");
        QCOMPARE(rows["P2"]["FIRSTNAME"].toString(), "Smith, Jr");
        // Text is stored without its trailing blanks.
        QCOMPARE(rows["P2"]["PHONE"].toString(), "(   )   -");
        // The blank ends the value: "Ann" lands in the next field.
        QCOMPARE(rows["P3"]["LASTNAME"].toString(), "Mary");
        // PHONE is the third name in the header, so it receives Ann, which fills the phone mask
        // from the right like digits do.
        QCOMPARE(rows["P3"]["PHONE"].toString(), "(   )   - Ann");
    }

    // Earlier versions of Quillomar wrote their files in Windows-1252, whose 0x80-0x9F are the euro sign,
    // curly quotes and dashes; a file that is whole UTF-8 is read as UTF-8.
    void textInTheFilesCodePage_data()
    {
        const QString expected = QStringLiteral("O\u2019N\u00E9il \u201CQ\u201D \u2013 \u20AC5");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("stored");
        // The bytes 92, 93, 94, 96 and 80 are the curly quotes, the dash and the euro sign in
        // Windows-1252. The 5 is a separate literal because it would otherwise be read as another
        // hex digit of \x80.
        QTest::newRow("windows-1252") << QByteArray("O\x92N\xE9il \x93Q\x94 \x96 \x80" "5")
                                      << expected;
        QTest::newRow("utf-8") << expected.toUtf8() << expected;
    }

    void textInTheFilesCodePage()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, stored);
        QFile file(Path("CP.TXT"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written as raw bytes, since WriteFile would convert the text to Latin-1 and the case
        // would no longer test the file's own encoding.
        file.write("CODE,LASTNAME,FIRSTNAME\r\nP1,\"" + value + "\",Ann\r\n");
        file.close();
        TConversionImport import(*m_form->Patient, Path("CP.TXT"));
        QCOMPARE(import.Run().RowsWritten, 1);
        const auto rows = Rows(*m_form->Patient, "CODE", {"LASTNAME", "FIRSTNAME"});
        QCOMPARE(rows.keys(), QStringList{"P1"});
        QCOMPARE(rows["P1"]["LASTNAME"].toString(), stored);
        // The field after the converted text must still be right: a curly quote inside the value
        // must not be taken for the closing quote.
        QCOMPARE(rows["P1"]["FIRSTNAME"].toString(), "Ann");
    }

    // A date-time keeps the time of day the file gives; a date alone, read as dates are,
    // lands at midnight.
    void dateTimeKeepsItsTimeOfDay_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDateTime>("stored");
        // The quotes belong to the file text. Without them the blank would split the value and the
        // time would land in another field.
        QTest::newRow("date and time") << "\"2002-03-04 15:16:17\""
                                       << QDateTime(QDate(2002, 3, 4), QTime(15, 16, 17), Qt::UTC);
        QTest::newRow("year, month, day") << "20020304"
                                          << QDateTime(QDate(2002, 3, 4), QTime(0, 0), Qt::UTC);
        // An empty value has to be stored as null, not as some default date; the default QDateTime
        // stands for that here.
        QTest::newRow("empty") << "" << QDateTime();
    }

    void dateTimeKeepsItsTimeOfDay()
    {
        QFETCH(QString, value);
        QFETCH(QDateTime, stored);
        TDatabase &db = *m_form->Database();
        const QString name = QStringLiteral("seenimport");
        // A failed check returns before the table is dropped at the end, so one may be left from
        // an earlier data row or run.
        if (db.TableExists(name))
            db.DeleteTable(name);
        db.CreateTable(name, QStringLiteral("CODE,Char,10;SEEN,DateTime"));
        TTable table(&db);
        table.SetTableName(name);
        QCOMPARE(Import(table, "SEEN.TXT", {"CODE,SEEN", "A," + value}).RowsWritten, 1);
        table.Open();
        table.First();
        QCOMPARE(table.FieldByName("CODE").AsString(), "A");
        const TField seen = table.FieldByName("SEEN");
        QCOMPARE(seen.IsNull(), stored.isNull());
        if (!stored.isNull())
            QCOMPARE(seen.AsDateTime(), stored);
        table.Close();
        db.DeleteTable(name);
    }

    void conversionFileNamesFirstDataLine()
    {
        // A conversion file in the data folder, named after the table, gives one field name per
        // value position, read from the first 12 columns. Its empty third line drops the third
        // value, so C1, Jones, unused, Ann fill CODE, LASTNAME, nothing and FIRSTNAME.
        WriteFile(DataRoot + "PATIENT.CVT", {"CODE        ignored after column 12", "LASTNAME",
                                             "", "FIRSTNAME"});
        Import(*m_form->Patient, "CONV.TXT",
               {"\"C1\",\"Jones\",\"unused\",\"Ann\"", "\"C2\",\"Brown\",\"x\",\"Bo\""});
        const auto rows = Rows(*m_form->Patient, "CODE", {"LASTNAME", "FIRSTNAME"});
        // With a conversion file the text file has no header, so C1 on the first line must be
        // stored as data.
        QCOMPARE(rows.keys(), (QStringList{"C1", "C2"}));
        QCOMPARE(rows["C1"]["FIRSTNAME"].toString(), "Ann");
        // The import finds this file by itself, so it must be gone before later tests import
        // patients with header lines.
        QFile::remove(DataRoot + "PATIENT.CVT");
    }

    void codesAndDiagnoses()
    {
        // This code is already on file, so its line updates the row instead of adding one, and
        // CUSTOM10, which the file does not name, must survive.
        AddThroughOwnCursor(*m_form->Code, {{"CODE", "99213"}, {"DESC", "Old"},
                                            {"CODE_TYPE", "CH"}, {"CUSTOM10", "keep"}});
        Import(*m_form->Code, "CODES.TXT",
               {"CODE,DESC,CODE_TYPE", "99213,\"New text\",02", "J1,Shot,06", "X1,\"Write off\",08"});
        const auto rows = Rows(*m_form->Code, "CODE", {"DESC", "CODE_TYPE", "CUSTOM10"});
        QCOMPARE(rows["99213"]["DESC"].toString(), "New text");
        QCOMPARE(rows["99213"]["CODE_TYPE"].toString(), "CH");
        QCOMPARE(rows["99213"]["CUSTOM10"].toString(), "keep");
        QCOMPARE(rows["J1"]["CODE_TYPE"].toString(), "IP");
        // The new code J1 keeps its original type 06 in CUSTOM10 beside the converted IP, whereas
        // the existing 99213 kept its own CUSTOM10 above.
        QCOMPARE(rows["J1"]["CUSTOM10"].toString(), "06");
        QCOMPARE(rows["X1"]["CODE_TYPE"].toString(), "WO");
    }

    void billsAndBillLines()
    {
        Import(*m_form->Invoice, "BILLS.TXT",
               {"INVOICE,PATIENT,DATE,BALANCE,INS1_CODE,DIAG1",
                "1001,P1,20240115,0.001,BCBS,250.00", "1002,P1,20240116,25,BCBS,"});
        const auto bills = Rows(*m_form->Invoice, "INVOICE", {"INS1_BILL", "INS1_DATE"});
        // A balance of 0.001 counts as nothing to bill, while 25 marks the bill for insurance and
        // fills in INS1_DATE, which the file does not supply.
        QCOMPARE(bills["1001"]["INS1_BILL"].toString(), "False");
        QCOMPARE(bills["1002"]["INS1_BILL"].toString(), "True");
        QVERIFY(!bills["1002"]["INS1_DATE"].toString().isEmpty());

        // Values 8 to 11 are the diagnoses whatever the header names.
        Import(*m_form->Tran, "TRAN08.TXT",
               {"INVOICE,CODE,ITEM,,,,",
                "1001,99213,1,,,,,250.00,401.9,,",
                "1002,99213,1,,,,,V20.2,,,",
                "9999,99213,1,,,,,V20.2,,,"});
        // Read with a loop of its own because the result is a list per bill, DIAG followed by
        // ITEM, so an unexpected extra line for a bill would lengthen the list and fail the
        // comparison.
        TTable lines;
        CloneTableSettings(lines, *m_form->Tran);
        lines.Open();
        QMap<QString, QStringList> byBill;
        for (lines.First(); !lines.Eof(); lines.Next())
            byBill[lines.FieldByName("INVOICE").AsString()]
                << lines.FieldByName("DIAG").AsString() << lines.FieldByName("ITEM").AsString();
        // Both lines give ITEM as 1, but a line whose bill is on file ends up with DIAG 1 and ITEM
        // 2.
        QCOMPARE(byBill["1001"], (QStringList{"1", "2"}));
        QCOMPARE(byBill["1002"], (QStringList{"1", "2"}));
        // No bill on file: stored without the diagnosis step.
        QCOMPARE(byBill["9999"], (QStringList{"", "1"}));
        const auto after = Rows(*m_form->Invoice, "INVOICE", {"DIAG1"});
        // Bill 1002 was imported with an empty DIAG1; importing its line wrote the diagnosis back
        // to the bill.
        QCOMPARE(after["1002"]["DIAG1"].toString(), "V20.2");
    }

    void addressKindFromFileNameOnly()
    {
        AddThroughOwnCursor(*m_form->Contact, {{"CODE", "A1"}, {"COMPANY", "Acme"},
                                               {"FIRSTNAME", "Al"}, {"LASTNAME", "Ames"}});
        // The folder name contains 31, which in a file name such as GUAR31 below makes the address
        // a G. Only the file name may count, so these rows must follow the rule for 03.
        TImportResult result =
            Import(*m_form->Contact, "2031/ADDR03.TXT",
                   {"CODE,COMPANY,FIRSTNAME,LASTNAME,TYPE", "A1,Other,Bo,Brown,P",
                    "A2,\"Lab Inc\",,,R", "A3,Shop,,,Q", "A4,Home,,,e"});
        const auto rows = Rows(*m_form->Contact, "CODE", {"TYPE", "INDIVIDUAL", "COMPANY"});
        // Unlike a billing code, an address that already exists is left alone; the refused line is
        // reported in DuplicateMessages instead.
        QCOMPARE(rows["A1"]["COMPANY"].toString(), "Acme");
        // For this file name the TYPE column is converted: R becomes P, the unknown Q becomes
        // empty, and a lower-case e becomes B.
        QCOMPARE(rows["A2"]["TYPE"].toString(), "P");
        QCOMPARE(rows["A3"]["TYPE"].toString(), "");
        QCOMPARE(rows["A4"]["TYPE"].toString(), "B");
        QCOMPARE(result.DuplicateMessages,
                 QStringList{"** Duplicate Code Used in Address File **\n\nCode: 'A1' is already "
                             "used by:\nAcme\nAl Ames\n\nYou will need to manually re-enter the "
                             "information for:\nOther\nBo Brown\n\nPlease make a note of it."});

        Import(*m_form->Contact, "GUAR31.TXT", {"CODE,LASTNAME", "G1,Payer"});
        // The file has no TYPE column, so the G can only come from the file name.
        QCOMPARE(Rows(*m_form->Contact, "CODE", {"TYPE"})["G1"]["TYPE"].toString(), "G");
    }

    void refusedFileStoresNothing_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("unknown field") << QStringList{"CODE,FOO", "R1,x"};
        // The fault sits on the last line, so R1 and R2 would already be stored if rows were
        // written before the whole file had been checked.
        QTest::newRow("bad date on last line")
            << QStringList{"CODE,BIRTHDATE", "R1,20240101", "R2,", "R3,99/99/99999"};
        // R2 splits into one value plus five padding values, which makes six for a header of seven
        // names.
        QTest::newRow("too few values")
            << QStringList{"CODE,A1,A2,A3,A4,A5,LASTNAME", "R1,1,2,3,4,5,x", "R2"};
    }

    void refusedFileStoresNothing()
    {
        QFETCH(QStringList, lines);
        // The exception has to leave Import, and the table, emptied by init, must still hold no
        // rows.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, Import(*m_form->Patient, "BAD.TXT", lines));
        QCOMPARE(RowCount(*m_form->Patient), 0);
    }

    void failedImportGoesOnAfterLastChunk()
    {
        QStringList lines{"CODE,LASTNAME"};
        for (int i = 1; i <= 7; ++i)
            lines << QStringLiteral("R%1,Name%1").arg(i);
        WriteFile(Path("CHUNKS.TXT"), lines);
        TTable &patients = *m_form->Patient;
        // The original handler is kept so the replacement can pass other rows on to it, and so it
        // can be put back. The lambda refers to this local, so it must not stay installed after
        // the test.
        const TTable::TEvent rules = patients.BeforePost;
        // The fourth row, the first of the second chunk, cannot be written.
        patients.BeforePost = [&](TTable &table) {
            if (table.FieldByName("CODE").AsString() == "R4")
                throw EDatabaseError("disk full");
            rules(table);
        };
        TConversionImport first(patients, Path("CHUNKS.TXT"));
        // Seven rows in chunks of three make R1 to R3, R4 to R6, and R7. The error on R4 undoes
        // the second chunk only, which leaves three rows.
        first.ChunkLines = 3;

        QVERIFY_THROWS_EXCEPTION(EDatabaseError, first.Run());
        patients.BeforePost = rules;
        QCOMPARE(RowCount(patients), 3);

        // A new object continues the work, so the progress must be kept outside the first one.
        TConversionImport again(patients, Path("CHUNKS.TXT"));
        again.ChunkLines = 3;
        const TImportResult result = again.Run();
        // Lines are counted with the header: one header line plus R1 to R3 makes 4.
        QCOMPARE(result.ResumedAfterLine, 4);
        QCOMPARE(Rows(patients, "CODE", {}).keys(),
                 (QStringList{"R1", "R2", "R3", "R4", "R5", "R6", "R7"}));
        // The keys alone would not reveal rows stored twice, as Rows folds them; the count of
        // seven does.
        QCOMPARE(RowCount(patients), 7);
    }

    void employeeImportNeedsPasswordClearance()
    {
        // The two employees differ only in feature 4, which is the clearance the import of this
        // table asks for.
        AddEmployeeWithFeatures(*m_form->Employee, "BOSS", {4});
        AddEmployeeWithFeatures(*m_form->Employee, "CLERK", {});
        QVERIFY(SetPracticeSecuritySwitch(true));
        // CurrentEmployee is global, so it is saved here and restored at the end, as is the
        // security switch, or later tests would run as BOSS with security on.
        const QString before = CurrentEmployee;
        CurrentEmployee = "CLERK";
        TMessageRecorder messages;
        TImportForm form;
        WriteFile(Path("EMP.TXT"), {"EMPLOYEE,ADMIN", "NEW,XXXXXXXX"});
        form.ImportFile(*m_form->Employee, Path("EMP.TXT"));
        QCOMPARE(messages.Last().text,
                 "Password clearance does not allow access to this feature.");
        QVERIFY(!Rows(*m_form->Employee, "EMPLOYEE", {}).contains("NEW"));
        CurrentEmployee = "BOSS";
        // The same form and file are used again with only the employee changed, so the clearance
        // alone decides the outcome.
        form.ImportFile(*m_form->Employee, Path("EMP.TXT"));
        QVERIFY(Rows(*m_form->Employee, "EMPLOYEE", {}).contains("NEW"));
        CurrentEmployee = before;
        QVERIFY(SetPracticeSecuritySwitch(false));
    }

    void importWindowShowsDuplicatesAfterWriting()
    {
        AddThroughOwnCursor(*m_form->Contact, {{"CODE", "D1"}, {"COMPANY", "First"}});
        WriteFile(Path("DUP03.TXT"), {"CODE,COMPANY", "D1,Second", "D2,Third"});
        TMessageRecorder messages;
        TImportForm form;
        form.ComboBox1->setCurrentText("Address");
        form.Edit1->setText(Path("DUP03.TXT"));
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        // Exactly one message: the duplicate is reported, and a finished import adds no message of
        // its own.
        QCOMPARE(messages.Count(), 1);
        QVERIFY(messages.Last().text.startsWith("** Duplicate Code Used in Address File **"));
        // The duplicate D1 does not stop the file, so the line after it is still stored.
        QVERIFY(Rows(*m_form->Contact, "CODE", {}).contains("D2"));
    }

    // The fee schedule window's "&Import New..." and "E&xport Current..." open the data
    // exchange windows without their table lists, on the window's rows of the schedule.
    void feeScheduleWindowImportsAndExportsItsSchedule()
    {
        // The init slot does not clear these two tables, so this test does it before adding its
        // schedules.
        for (TTable *table : {m_form->FeeSchedule, m_form->FeeDetail})
            Empty(*table);
        AddThroughOwnCursor(*m_form->FeeSchedule, {{"FEE_CODE", "S1"}, {"DESC", "One"}});
        AddThroughOwnCursor(*m_form->FeeSchedule, {{"FEE_CODE", "S2"}, {"DESC", "Two"}});
        for (const char *code : {"C1", "C2"})
            AddThroughOwnCursor(*m_form->Code, {{"CODE", code}, {"CODE_TYPE", "CH"}});
        AddThroughOwnCursor(*m_form->FeeDetail,
                            {{"FEE_CODE", "S1"}, {"BILL_CODE", "C1"}, {"AMOUNT", 10.0}});
        AddThroughOwnCursor(*m_form->FeeDetail,
                            {{"FEE_CODE", "S2"}, {"BILL_CODE", "C1"}, {"AMOUNT", 99.0}});
        // The transfer commands are registered before the window opens, since its import and
        // export buttons depend on them.
        RegisterTransferCommands();
        TFeeAdjustForm *form = OpenFeeAdjustForm();
        QVERIFY(form);
        QTest::keyClicks(form->MaskEditFee, "S1");
        form->EditPercent->setFocus();

        // The file does not name a schedule, so FEE_CODE has to come from the one entered in the
        // window.
        WriteFile(Path("FEES.TXT"), {"BILL_CODE,AMOUNT", "C1,12.50", "C2,7.25"});
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        // The answer must be set before the click, because the dialog opens and closes within it.
        // Returning 0 when the table list is visible makes the check of the dialog result fail.
        dialogs.Answer([this](QDialog &dialog) {
            auto &window = dynamic_cast<TImportForm &>(dialog);
            if (!window.ComboBox1->isHidden())
                return 0;
            window.Edit1->setText(Path("FEES.TXT"));
            window.ButtonOK->click();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(form->BitBtnImport, Qt::LeftButton);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().result, int(QDialog::Accepted));
        TTable fees;
        CloneTableSettings(fees, *m_form->FeeDetail);
        fees.Open();
        QMap<QString, QString> amounts;
        // The key joins schedule and code, since C1 occurs in both schedules and would overwrite
        // itself if used alone.
        for (fees.First(); !fees.Eof(); fees.Next())
            amounts.insert(fees.FieldByName("FEE_CODE").AsString().trimmed() + u'/'
                               + fees.FieldByName("BILL_CODE").AsString().trimmed(),
                           fees.FieldByName("AMOUNT").AsString());
        // S1/C1 changes from 10 to 12.50 and S1/C2 is added, while the C1 price of S2 must stay at
        // 99.00.
        QCOMPARE(amounts, (QMap<QString, QString>{
                              {"S1/C1", "12.50"}, {"S1/C2", "7.25"}, {"S2/C1", "99.00"}}));
        // The window holds the schedule again.
        QVERIFY(form->Table1 && form->Table1->Active());

        dialogs.Answer([this](QDialog &dialog) {
            auto &window = dynamic_cast<TExportForm &>(dialog);
            if (!window.ComboBox1->isHidden())
                return 0;
            window.Edit1->setText(Path("FEESOUT.TXT"));
            window.ButtonOK->click();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(form->BitBtnExport, Qt::LeftButton);
        QCOMPARE(dialogs.Count(), 2);
        const QString written = ReadFile(Path("FEESOUT.TXT"));
        QVERIFY2(written.contains("C1"), qPrintable(written));
        // 99 is the price in schedule S2, so finding it would mean the export went beyond the
        // window's own schedule.
        QVERIFY(!written.contains("99"));
        form->close();
        // Deferred deletions otherwise wait for an event loop; sending them now removes the closed
        // window before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void exportWritesWrittenFieldsAndFilteredRows()
    {
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "E1"}, {"LASTNAME", "Say \"hi\""},
                                               {"INACTIVE", true}});
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "E2"}, {"LASTNAME", "Two"}});
        TTable patients;
        CloneTableSettings(patients, *m_form->Patient);
        patients.SetIndexName("CODE");
        patients.SetFilter("CODE = \"E2\"");
        patients.SetFiltered(true);
        ExportDelimitedText(patients, Path("out.txt"));
        const QStringList lines = ReadFile(Path("out.txt")).split("\r\n");
        QCOMPARE(lines.size(), 3); // header, one row, the end of the last line
        const QStringList names = lines[0].split(',');
        TTable layout;
        CloneTableSettings(layout, *m_form->Patient);
        layout.Open();
        QStringList written;
        // Blob fields are left out of the export; the other names must appear in the table's own
        // field order.
        for (const TFieldDef &def : layout.FieldDefs())
            if (!def.IsBlob())
                written << def.Name;
        QCOMPARE(names, written);
        const QStringList values = lines[1].split(',');
        QCOMPARE(values.size(), names.size());
        // Text is quoted, a logical is a bare True or False even when never set, and an empty date
        // leaves nothing between the commas.
        QCOMPARE(values[names.indexOf("CODE")], "\"E2\"");
        QCOMPARE(values[names.indexOf("INACTIVE")], "False");
        QCOMPARE(values[names.indexOf("BIRTHDATE")], "");

        patients.SetFiltered(false);
        ExportDelimitedText(patients, Path("all.txt"));
        // With the filter off E1 is exported too, and each quote inside its name is doubled, the
        // form the splitter turns back into one.
        QVERIFY(ReadFile(Path("all.txt")).contains(",\"Say \"\"hi\"\"\","));
        QVERIFY(ReadFile(Path("all.txt")).contains(",True,"));
    }

    void exportedPatientsImportBackUnchanged()
    {
        // Through the data module, as the import posts, so both sides had its rules.
        AddRow(*m_form->Patient,
                            {{"CODE", "R1"}, {"LASTNAME", "O\"Brien"}, {"FIRSTNAME", "Mary Ann"},
                             {"BIRTHDATE", QDate(2006, 4, 15)}, {"FEE_CODE", "0"},
                             {"BILL_PAT", true}, {"SEND_EMAIL", true}, {"CITY", "A, B"},
                             {"PHONE", "(555)123-4567"}});
        AddRow(*m_form->Patient, {{"CODE", "R2"}, {"LASTNAME", "Plain"}, {"PHONE", "(312)555-0000"},
                                               {"FEE_CODE", "0"}, {"BILL_PAT", false}});
        QStringList compared;
        TTable layout;
        CloneTableSettings(layout, *m_form->Patient);
        layout.Open();
        for (const TFieldDef &def : layout.FieldDefs())
            // An empty phone comes back as the blank phone of the phone edits; the
            // synchronisation marks are the data module's own per post.
            if (!def.IsBlob() && !def.Name.startsWith("PHONE") && def.Name != "FAX" &&
                !def.Name.startsWith("SYNC_"))
                compared << def.Name;
        // PHONE is added back to the compared fields because both rows hold complete numbers,
        // which the phone mask returns unchanged.
        const auto before = Rows(*m_form->Patient, "CODE", compared + QStringList{"PHONE"});
        ExportDelimitedText(*m_form->Patient, Path("roundtrip.txt"));
        Empty(*m_form->Patient);
        // The file is read in full before Import rewrites it under the same name. The empty piece
        // after the last CR LF is skipped, as WriteFile adds that line end again.
        Import(*m_form->Patient, "roundtrip.txt", ReadFile(Path("roundtrip.txt"))
                                                      .split("\r\n", Qt::SkipEmptyParts));
        const auto after = Rows(*m_form->Patient, "CODE", compared + QStringList{"PHONE"});
        QCOMPARE(after, before);
    }
};

// Supplies main with an application object, which the window tests need. The moc output is
// included below because the Q_OBJECT class is defined in this source file rather than in a
// header.
QTEST_MAIN(TstConversionImport)
#include "tst_conversionimport.moc"
