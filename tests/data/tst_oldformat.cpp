/*
 * Tests the change from old dBase and FoxPro files to engine tables, on two levels. The first
 * cases write a small DBF file with TDbaseWriter and read it back through TDbaseTable. The others
 * set up a practice fixture, write old files, and call Start, which runs the conversion. They then
 * check the messages kept by the fake host, the rows in the database and the files in the
 * converted folder. The old files must be in place before Start. ConversionFault,
 * ConversionChunkSize and ProgramFolder are globals, so a case that changes one needs it put back.
 */
#include "dbasewriter.h"
#include "fixturehelpers.h"

#include "data/dbasetable.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/oldformatconversion.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>


using TColumns = QList<TDbaseWriter::TColumn>;

namespace {

// Gives a value as text so that a decimal can be compared digit for digit, scale included: a
// balance of 12.5 with two decimals must read "12.50", which a comparison as double would not
// show.
QString Text(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>().ToString();
    return value.toString();
}

// Puts a placeholder beside a table. The content is no real index; the cases only follow where the
// file goes. A failed QVERIFY here leaves this helper alone, and the caller runs on with the
// failure recorded.
void Touch(const QString &name)
{
    QFile file(DataRoot + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old index");
}

// The practice record of an old data set, at an old data version.
void WriteFirm(quint8 version)
{
    // The version argument is the file type byte of the DBF header, so the same record can stand
    // in a dBase practice (0x03) or a FoxPro one (0x30). The 6000 is the practice's data version;
    // it stays in the converted row until the whole conversion is through, which lets a case tell
    // a stopped conversion from a finished one.
    TDbaseWriter firm(version, TColumns{{"NAME", 'C', 40}, {"VERSION", 'N', 5}});
    firm.Add({QStringLiteral("Old Practice"), 6000});
    firm.Write(DataRoot + QStringLiteral("data01.dbf"));
}

// A FoxPro patient table with a memo, a currency amount of four decimals and a date-time.
void WriteFoxPatients(bool encrypted = false)
{
    TDbaseWriter patients(0x30, TColumns{{"CODE", 'C', 10},
                                         {"LASTNAME", 'C', 30},
                                         {"FULLNAME", 'C', 40},
                                         {"NOTES", 'M', 4},
                                         {"BALANCE", 'Y', 8},
                                         {"BIRTHDATE", 'T', 8}});
    patients.Encrypted = encrypted;
    // 12.3456 has more decimals than the current layout keeps, so converting this row must round
    // to 12.35 and report the loss.
    patients.Add({QStringLiteral("000123"), QStringLiteral("SMITH"),
                  QStringLiteral("SMITH, JOHN Q"), QStringLiteral("Allergic to penicillin"),
                  12.3456, QDate(1960, 5, 17)});
    patients.Write(DataRoot + QStringLiteral("data04.dbf"));
}

// A second table without a memo. It shows that other tables still convert when the patient table
// fails, and that a table with no memo file leaves just its .dbf in the converted folder.
void WriteFoxLookup()
{
    TDbaseWriter lookup(0x30, TColumns{{"TYPE", 'C', 2},
                                       {"CODE", 'C', 10},
                                       {"DESC1", 'C', 40},
                                       {"DESC2", 'C', 40}});
    lookup.Add({QStringLiteral("12"), QStringLiteral("A"), QStringLiteral("Alert"),
                QStringLiteral("EXAM")});
    lookup.Write(DataRoot + QStringLiteral("data30.dbf"));
}

// A dBase practice: the practice record, employees with memos (and a production index), and
// patients, one of them deleted.
void WriteDBasePractice()
{
    WriteFirm(0x03);
    // LIST0 has one decimal here but becomes a whole number, and OLDONLY has no field in the
    // current layout, so this table exercises both rounding and a dropped column.
    TDbaseWriter employees(0x83, TColumns{{"EMPLOYEE", 'C', 10},
                                          {"LASTNAME", 'C', 30},
                                          {"NOTES", 'M', 10},
                                          {"PICTURE", 'M', 10},
                                          {"LIST0", 'N', 5, 1},
                                          {"SCHEDULE", 'L', 1},
                                          {"OLDONLY", 'C', 5}});
    // The name is given as raw bytes, 0xE9 being é in Windows-1252. The picture needs its explicit
    // length of 6 because it is binary data in a memo field, not text. 12.6 must round up to 13,
    // and 12.4 in the next row down to 12.
    employees.Add({QStringLiteral("DOC"), QByteArray("Ren\xe9"), QStringLiteral("Works Mondays"),
                   QByteArray("\x89PNG\x01\x02", 6), 12.6, true, QStringLiteral("x")});
    employees.Add({QStringLiteral("NURSE"), QStringLiteral("JONES"), QVariant(), QVariant(), 12.4,
                   false, QVariant()});
    employees.Write(DataRoot + QStringLiteral("data02.dbf"));
    // The index file has to travel to the converted folder with its table, so it must exist before
    // the start.
    Touch(QStringLiteral("data02.mdx"));
    TDbaseWriter patients(0x03, TColumns{{"CODE", 'C', 10},
                                         {"LASTNAME", 'C', 30},
                                         {"FIRSTNAME", 'C', 30},
                                         {"MIDDLE", 'C', 1},
                                         {"FULLNAME", 'C', 40},
                                         {"BALANCE", 'N', 10, 2},
                                         {"BIRTHDATE", 'D', 8}});
    patients.Add({QStringLiteral("000123"), QStringLiteral("SMITH"), QStringLiteral("JOHN"),
                  QStringLiteral("Q"), QStringLiteral("SMITH, JOHN Q"), 12.5, QDate(1960, 5, 17)});
    // The final true marks the record as deleted. It stays in the file, so the conversion has to
    // pass over it, and 000124 must not turn up among the patients.
    patients.Add({QStringLiteral("000124"), QStringLiteral("GONE"), QVariant(), QVariant(),
                  QVariant(), 1.0, QVariant()},
                 true);
    patients.Write(DataRoot + QStringLiteral("data04.dbf"));
}

// The files that the conversion has set aside, sorted by name so that a case can compare the list
// exactly. A folder that does not exist gives an empty list, which is what the declined and
// refused cases expect.
QStringList Converted()
{
    return QDir(ConvertedFolder()).entryList(QDir::Files, QDir::Name);
}

// The engine indexes of a table's tags, as the engine's own catalogue lists them.
int TagIndexCount(TDatabase &db, const QString &table)
{
    // Both statements take the table name and the name pattern in the same order, so one call
    // serves either engine. The pattern counts just the indexes with a dollar sign in their names,
    // which keeps out others such as those behind a primary key. PostgreSQL is held to the current
    // schema, so equal table names in other schemas do not add to the count.
    const QString sql =
        db.IsPostgres()
            ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() "
                             "AND tablename = ? AND indexname LIKE ?")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                             "AND tbl_name = ? AND name LIKE ?");
    return int(db.Driver().QueryInt(sql, {{table, {}}, {QStringLiteral("%$%"), {}}}));
}

// Looks through a connection of its own, so it also works when the start was aborted and no form
// is left to ask.
bool HasTable(TPracticeFixture &fixture, const QString &name)
{
    return fixture.Engine().Connect()->TableExists(name);
}

} // namespace

class TstOldFormat : public QObject
{
    Q_OBJECT

private slots:
    // These cases are about the first start itself: each makes its own practice.
    void initTestCase() { TPracticeTemplates::SetEnabled(false); }

    // Qt Test runs this after each test function, and after each data row, even when a check
    // failed. Without it, a fault set for data04 would go on to stop the conversions of later
    // cases.
    void cleanup()
    {
        ConversionFault = nullptr;
        ConversionChunkSize = 2000;
    }

    void readsEveryFieldTypeOfAFoxProTable()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.dbf"));
        TDbaseWriter writer(0x30, TColumns{{"NAME", 'C', 10},
                                           {"AMOUNT", 'N', 8, 2},
                                           {"RATE", 'F', 10, 3},
                                           {"SEEN", 'D', 8},
                                           {"DONE", 'L', 1},
                                           {"NOTES", 'M', 4},
                                           {"COUNT", 'I', 4},
                                           {"WEIGHT", 'B', 8, 2},
                                           {"FEE", 'Y', 8},
                                           {"STAMP", 'T', 8},
                                           {"IMAGE", 'G', 4}});
        // The values follow the order of the columns. In Windows-1252 the bytes 0xE9 and 0x80 are
        // é and the euro sign. The image starts with a zero byte, so its length is given;
        // otherwise it would be read as an empty string.
        writer.Add({QByteArray("Caf\xe9 \x80"), 12.34, 0.125, QDate(2001, 2, 3), true,
                    QStringLiteral("first memo"), -7, 2.5, 19.9999,
                    QDateTime(QDate(1999, 12, 31), QTime(23, 58, 7, 125)),
                    QByteArray("\x00\x01\x02", 3)});
        writer.Add({QStringLiteral("deleted")}, true);
        // Only six of the eleven values are given, the first five of them null. The long memo
        // tests reading text that runs on past a single block.
        writer.Add({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                    QStringLiteral("second memo, longer than one block of the memo file: "
                                   "0123456789012345678901234567890123456789")});
        writer.Write(file);

        TDbaseTable table(file);
        QVERIFY(table.IsFoxPro());
        // The count takes in the deleted record: three were written, although Next will stop at
        // just two of them.
        QCOMPARE(table.RecordCount(), qint64(3));
        QVERIFY(table.Next());
        QCOMPARE(table.RecNo(), qint64(1));
        QCOMPARE(table.Value(0).toString(), QString::fromUtf8("Café €"));
        QCOMPARE(Text(table.Value(1)), QStringLiteral("12.34"));
        QCOMPARE(Text(table.Value(2)), QStringLiteral("0.125"));
        QCOMPARE(table.Value(3).toDate(), QDate(2001, 2, 3));
        QCOMPARE(table.Value(4), QVariant(true));
        QCOMPARE(table.Value(5).toString(), QStringLiteral("first memo"));
        QCOMPARE(table.Value(6).toLongLong(), qlonglong(-7));
        QCOMPARE(table.Value(7).toDouble(), 2.5);
        QCOMPARE(Text(table.Value(8)), QStringLiteral("19.9999"));
        QCOMPARE(table.Value(9).toDateTime().date(), QDate(1999, 12, 31));
        // The milliseconds are part of the check, as a date-time that is rounded to seconds would
        // lose the 125.
        QCOMPARE(table.Value(9).toDateTime().time(), QTime(23, 58, 7, 125));
        QCOMPARE(table.Value(10).toByteArray(), QByteArray("\x00\x01\x02", 3));

        // The deleted record is passed over; empty fields read empty.
        QVERIFY(table.Next());
        // RecNo is the position in the file, not the number of records read, so it goes from 1 to
        // 3 across the deleted record.
        QCOMPARE(table.RecNo(), qint64(3));
        for (int i = 0; i < 5; ++i)
            QVERIFY2(!table.Value(i).isValid(), qPrintable(table.Fields()[i].Name));
        QVERIFY(table.Value(5).toString().startsWith(QStringLiteral("second memo")));
        QVERIFY(!table.Next());

        // The definitions keep the order of the file's columns, so the indexes below are those of
        // the writer's list: 1 is AMOUNT, 3 SEEN, 5 NOTES, 9 STAMP and 10 IMAGE.
        const TFieldDefs defs = table.EngineFields();
        QCOMPARE(defs.size(), 11);
        QCOMPARE(defs[1].Kind, TFieldKind::Numeric);
        QCOMPARE(defs[1].Decimals, 2);
        QCOMPARE(defs[5].Kind, TFieldKind::Memo);
        QCOMPARE(defs[3].Kind, TFieldKind::Date);
        QCOMPARE(defs[9].Kind, TFieldKind::DateTime);
        QCOMPARE(defs[10].Kind, TFieldKind::Binary);
    }

    void readsTheCodePageAndMemoOfADBaseTable_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("name");
        // Each row reads the same two bytes, 0xE9 and 0x92, under another code page mark.
        // Windows-1252 makes them é and a right quotation mark, DOS 437 Θ and Æ, and DOS 850 Ú and
        // Æ. A file with no mark is read as Windows-1252.
        QTest::newRow("no code page: Windows-1252") << 0x00 << QString::fromUtf8("Ren\u00e9\u2019");
        QTest::newRow("Windows-1252") << 0x03 << QString::fromUtf8("Ren\u00e9\u2019");
        QTest::newRow("DOS 437") << 0x01 << QString::fromUtf8("Ren\u0398\u00c6");
        QTest::newRow("DOS 850") << 0x02 << QString::fromUtf8("Ren\u00da\u00c6");
    }

    void readsTheCodePageAndMemoOfADBaseTable()
    {
        QFETCH(int, mark);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("T.DBF"));
        TDbaseWriter writer(0x83, TColumns{{"NAME", 'C', 10}, {"NOTES", 'M', 10}});
        writer.CodePageMark = quint8(mark);
        writer.Add({QByteArray("Ren\xe9\x92"), QByteArray("memo \xe9")});
        writer.Write(file);

        TDbaseTable table(file);
        QVERIFY(!table.IsFoxPro());
        QVERIFY(table.Next());
        QTEST(table.Value(0).toString(), "name");
        // The last memo byte also decodes differently from row to row, so the text is compared
        // over its five plain characters and the whole memo as undecoded bytes.
        QCOMPARE(table.Value(1).toString().left(5), QStringLiteral("memo "));
        QCOMPARE(table.MemoBytes(1), QByteArray("memo \xe9"));
    }

    void refusesDamagedAndEncryptedTables()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.dbf"));
        TDbaseWriter writer(0x03, TColumns{{"NAME", 'C', 10}});
        // The flag takes effect when the file is written, so the same writer and record can give
        // first an encrypted file and then a plain one.
        writer.Encrypted = true;
        writer.Add({QStringLiteral("secret")});
        writer.Write(file);
        QVERIFY(TDbaseTable::IsEncrypted(file));
        QVERIFY_THROWS_EXCEPTION(EOldTableError, TDbaseTable{file});

        writer.Encrypted = false;
        writer.Write(file);
        // A record is 11 bytes here, the deletion mark and ten characters. Cutting 6 bytes off the
        // end leaves the header whole but the record short, so the table still opens and the error
        // comes from Next.
        QVERIFY(QFile::resize(file, QFileInfo(file).size() - 6));
        TDbaseTable cut(file);
        QVERIFY_THROWS_EXCEPTION(EOldTableError, cut.Next());

        // Ten bytes are less than the 32-byte start of a DBF header, so this time the constructor
        // itself must refuse the file.
        QVERIFY(QFile::resize(file, 10));
        QVERIFY_THROWS_EXCEPTION(EOldTableError, TDbaseTable{file});
    }

    void convertsADBasePractice()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        WriteDBasePractice();
        ConversionChunkSize = 1; // every row committed by itself
        TFakeFileFormHost host;
        auto form = fixture.Start(host);

        QVERIFY(!form->Aborted);
        QVERIFY(!host.Messages.isEmpty());
        // The order matters: the dBase question has to be the first message, and it must offer
        // Cancel, because the case for a declined conversion relies on that answer.
        QVERIFY(host.Messages[0].Text.startsWith(
            QStringLiteral("Quillomar 3.10 Update\n\nYou are about to rebuild your data files.")));
        QVERIFY(host.Messages[0].Buttons == (THostButton::OK | THostButton::Cancel));
        // The 8.00 question belongs to FoxPro practices; a dBase practice must not be asked a
        // second time.
        for (const QString &text : host.Texts())
            QVERIFY2(!text.startsWith(QStringLiteral("Quillomar 8.00")), qPrintable(text));

        TDatabase &db = *form->Database();
        const auto employees =
            TableRows(db, "data02", {"EMPLOYEE", "LASTNAME", "NOTES", "PICTURE", "LIST0", "SCHEDULE"});
        QCOMPARE(employees.size(), 2);
        QCOMPARE(employees[0]["LASTNAME"].toString(), QString::fromUtf8("René"));
        QCOMPARE(employees[0]["NOTES"].toString(), QStringLiteral("Works Mondays"));
        QCOMPARE(employees[0]["PICTURE"].toByteArray(), QByteArray("\x89PNG\x01\x02", 6));
        QCOMPARE(Text(employees[0]["LIST0"]), QStringLiteral("13"));
        QCOMPARE(Text(employees[1]["LIST0"]), QStringLiteral("12"));
        QCOMPARE(employees[0]["SCHEDULE"], QVariant(true));
        QCOMPARE(db.TableInfo("data02")->FieldIndex("OLDONLY"), -1);
        // Keeps the comparison below from passing on nothing: with no index definitions and no
        // indexes built, 0 would equal 0.
        QVERIFY(!db.IndexDefs("data02").isEmpty());
        // The tags' indexes were built as the tables took their places.
        for (const QString table : {"data02", "data04"})
            QCOMPARE(TagIndexCount(db, table), int(db.IndexDefs(table).size()));
        // Tables with the cvt prefix are for the time of the conversion, and none may be left once
        // the real tables stand.
        QVERIFY(!db.TableExists("cvtdata02") && !db.TableExists("cvtdata04"));

        const auto patients = TableRows(db, "data04", {"CODE", "FULLNAME", "BALANCE", "BIRTHDATE"});
        QCOMPARE(patients.size(), 1);
        QCOMPARE(patients[0]["CODE"].toString(), QStringLiteral("000123"));
        QCOMPARE(patients[0]["FULLNAME"].toString(), QStringLiteral("SMITH, JOHN Q"));
        QCOMPARE(Text(patients[0]["BALANCE"]), QStringLiteral("12.50"));
        QCOMPARE(patients[0]["BIRTHDATE"].toDate(), QDate(1960, 5, 17));
        QCOMPARE(Text(TableRows(db, "data01", {"VERSION"})[0]["VERSION"]),
                 QString::number(TFileForm::DataVersion));

        // A table moves together with its companions, here the .dbt memo file and the .mdx index.
        // The patients have no memo, so they add a single file.
        QCOMPARE(Converted(), (QStringList{"data01.dbf", "data02.dbf", "data02.dbt", "data02.mdx",
                                          "data04.dbf"}));
        QVERIFY(!QFile::exists(DataRoot + "data02.dbf"));

        // A second start finds nothing left to convert.
        form.reset();
        // A fresh host starts with an empty message list, so any question or report in it must
        // come from the second start.
        TFakeFileFormHost again;
        form = fixture.Start(again);
        QVERIFY(!form->Aborted);
        QVERIFY(again.Messages.isEmpty());
        QCOMPARE(TableRows(*form->Database(), "data02", {"EMPLOYEE"}).size(), 2);
    }

    // The program folder's demonstration and translation tables convert with the practice,
    // in their own layout: a date-time keeps its time of day, a translation table is looked
    // up by its English text, a table that cannot be read is named, and none converts twice.
    void convertsTheProgramFolderTablesWithTheirTimes()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        QTemporaryDir programFolder;
        const QString shipped = ProgramFolder;
        // File names are appended directly to ProgramFolder, so it needs the closing slash.
        ProgramFolder = programFolder.path() + u'/';
        // Puts the folder back even when a failed check returns early; cleanup does not do this.
        // Being declared after the temporary folder, the guard runs before that folder is deleted.
        const auto restore = qScopeGuard([&] { ProgramFolder = shipped; });
        const QDateTime seen(QDate(2002, 3, 4), QTime(15, 16, 17, 250));
        TDbaseWriter demos(0x30, TColumns{{"CODE", 'C', 10}, {"SEEN", 'T', 8}, {"NOTES", 'M', 4}});
        demos.Add({QStringLiteral("DEMO1"), seen, QStringLiteral("First visit")});
        demos.Add({QStringLiteral("DEMO2"), QVariant(), QVariant()});
        demos.Write(ProgramFolder + QStringLiteral("DEMOS1.DBF"));
        TDbaseWriter spanish(0x30, TColumns{{"ENGLISH", 'C', 100}, {"TRANSLATE", 'C', 120}, {"NOTE", 'M', 4}});
        spanish.Add({QStringLiteral("Patient"), QStringLiteral("Paciente"), QVariant()});
        spanish.Write(ProgramFolder + QStringLiteral("spanish.dbf"));
        TDbaseWriter locked(0x30, TColumns{{"CODE", 'C', 10}});
        // This table cannot be read, which must lead to a message naming demos2 while the other
        // two tables still convert.
        locked.Encrypted = true;
        locked.Add({QStringLiteral("X")});
        locked.Write(ProgramFolder + QStringLiteral("demos2.dbf"));
        WriteFirm(0x30);

        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);
        QVERIFY(host.Texts().contains(QStringLiteral("Problem with demos2")));

        auto program = ConnectProgramTables();
        TTable table(program.get());
        table.SetTableName(QStringLiteral("demos1"));
        table.Open();
        QCOMPARE(table.RecordCount(), 2);
        table.First();
        QCOMPARE(table.FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("DEMO1"));
        QCOMPARE(table.FieldByName(QStringLiteral("SEEN")).AsDateTime().date(), seen.date());
        QCOMPARE(table.FieldByName(QStringLiteral("SEEN")).AsDateTime().time(), seen.time());
        QCOMPARE(table.FieldByName(QStringLiteral("NOTES")).AsString(), QStringLiteral("First visit"));
        table.Next();
        QVERIFY(table.FieldByName(QStringLiteral("SEEN")).IsNull());
        table.Close();

        TTable translations(program.get());
        // The name is in capitals with a trailing dot, yet it must find the table made from
        // spanish.dbf. The key is in capitals too, while the row holds "Patient", so the lookup
        // through KEY has to disregard case.
        translations.SetTableName(QStringLiteral("SPANISH."));
        translations.SetIndexName(QStringLiteral("KEY"));
        translations.Open();
        QVERIFY(translations.FindKey({QStringLiteral("PATIENT")}));
        QCOMPARE(TagIndexCount(*program, "spanish"), 1);
        QCOMPARE(translations.FieldByName(QStringLiteral("TRANSLATE")).AsString(), QStringLiteral("Paciente"));
        QVERIFY(!program->TableExists(QStringLiteral("demos2")));
        // Unlike the practice's files, a converted program file stays where it is. A later run
        // therefore meets it again, and must see from the existing table that the work is done;
        // otherwise the two rows could become four.
        QVERIFY(QFile::exists(ProgramFolder + QStringLiteral("DEMOS1.DBF")));

        // Already there: a later conversion leaves them alone.
        TFakeFileFormHost again;
        QCOMPARE(ConvertProgramTables(again), QStringList());
        QCOMPARE(TableRows(*program, "demos1", {"CODE"}).size(), 2);
    }

    void declinedDBaseConversionCreatesNothing()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        WriteDBasePractice();
        TFakeFileFormHost host;
        // The single prepared answer declines the first question. Exactly one message may follow
        // from that, so the start has to give up without asking or reporting anything more.
        host.Answers = {HostResultCancel};
        auto form = fixture.Start(host);
        QVERIFY(form->Aborted);
        QCOMPARE(host.Messages.size(), 1);
        form.reset();
        // The form is released first and a new connection asks the engine, so this shows what was
        // really left behind: no table, with the old files still in place.
        QVERIFY(fixture.Engine().Connect()->TableNames().isEmpty());
        QVERIFY(Converted().isEmpty());
        QVERIFY(QFile::exists(DataRoot + "data02.dbf"));
    }

    void convertsAFoxProPracticeWithPlainCopy()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        WriteFirm(0x30);
        WriteFoxPatients();
        WriteFoxLookup();
        TFakeFileFormHost host;
        auto form = fixture.Start(host);

        QVERIFY(!form->Aborted);
        QVERIFY(host.Messages[0].Text.startsWith(QStringLiteral("Quillomar 8.00 Update")));
        // One question covers the whole practice, however many tables it has.
        QCOMPARE(host.Texts().filter(QStringLiteral("Quillomar 8.00 Update")).size(), 1);
        // The currency amount had four decimals; the layout keeps two, and says so.
        QCOMPARE(host.Texts().filter(QStringLiteral("Values not carried over whole")).size(), 1);
        QVERIFY(host.Texts().join(u'|').contains(QStringLiteral("Patient: ")));

        TDatabase &db = *form->Database();
        const auto patients = TableRows(db, "data04", {"CODE", "NOTES", "BALANCE", "BIRTHDATE", "LASTNAME"});
        QCOMPARE(patients.size(), 1);
        QCOMPARE(patients[0]["NOTES"].toString(), QStringLiteral("Allergic to penicillin"));
        // 12.3456 is rounded to two decimals, not cut off, which would give 12.34.
        QCOMPARE(Text(patients[0]["BALANCE"]), QStringLiteral("12.35"));
        QCOMPARE(patients[0]["BIRTHDATE"].toDate(), QDate(1960, 5, 17));
        // The current layout in full, with its tags.
        QVERIFY(db.TableInfo("data04")->FieldIndex("INS1_GTYPE") >= 0);
        QVERIFY(!db.IndexDefs("data04").isEmpty());
        QCOMPARE(TagIndexCount(db, "data04"), int(db.IndexDefs("data04").size()));
        QCOMPARE(Text(TableRows(db, "data01", {"VERSION"})[0]["VERSION"]),
                 QString::number(TFileForm::DataVersion));
        // A converted data set skips the exam-lookup builds of this start.
        QCOMPARE(TableRows(db, "data57", {"CODE"}).size(), 0);
        QCOMPARE(Converted(), (QStringList{"data01.dbf", "data04.dbf", "data04.fpt", "data30.dbf"}));
        // A plain copy may use either of two working names, cvt and cvtnew, and both must be gone.
        QVERIFY(!db.TableExists("cvtdata04") && !db.TableExists("cvtnewdata04"));
    }

    void anUnreadableTableIsReportedAndTheOthersConvert()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        WriteFirm(0x30);
        // Encrypted patients cannot be read, while the practice record and the lookup table can.
        WriteFoxPatients(true);
        WriteFoxLookup();
        TFakeFileFormHost host;
        auto form = fixture.Start(host);

        QVERIFY(!form->Aborted);
        QVERIFY(host.Texts().contains(QStringLiteral("Problem with Patient")));
        TDatabase &db = *form->Database();
        QCOMPARE(TableRows(db, "data30", {"CODE"}).size(), 1);
        // The failed table reads as empty and its file stays in the data folder, out of the
        // converted one, so the old records are not lost from sight.
        QCOMPARE(TableRows(db, "data04", {"CODE"}).size(), 0);
        QVERIFY(QFile::exists(DataRoot + "data04.dbf"));
        QVERIFY(!Converted().contains("data04.dbf"));
    }

    void aStoppedConversionResumesWithTheRemainingTables()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        WriteFirm(0x30);
        WriteFoxPatients();
        // The hook is called with the name of the table being converted. Throwing for data04 alone
        // imitates a failure after data01 has been finished.
        ConversionFault = [](const QString &table) {
            if (table == u"data04")
                throw EDatabaseError(QStringLiteral("The disk is full."));
        };
        {
            // The inner block ends the first form and its host before the database is looked at
            // and the second start begins.
            TFakeFileFormHost host;
            auto form = fixture.Start(host);
            QVERIFY(form->Aborted);
            QVERIFY(host.Texts().contains(QStringLiteral("The disk is full.")));
        }
        // Each table is completed by itself. The finished data01 stays and its file is moved,
        // while data04 leaves neither a table nor a working copy, so the next start can tell what
        // remains.
        QVERIFY(HasTable(fixture, "data01"));
        QVERIFY(!HasTable(fixture, "data04"));
        QVERIFY(!HasTable(fixture, "cvtdata04"));
        QCOMPARE(Converted(), QStringList{"data01.dbf"});
        {
            auto db = fixture.Engine().Connect();
            // Not marked current while a table waits.
            QCOMPARE(Text(TableRows(*db, "data01", {"VERSION"})[0]["VERSION"]), QStringLiteral("6000"));
        }

        // Replaces the failing hook, so data04 can now go through, and watches for data01 being
        // converted again. QFAIL leaves only the lambda, but the failure is recorded and the case
        // still fails.
        ConversionFault = [](const QString &table) {
            if (table == u"data01")
                QFAIL("the practice record was converted twice");
        };
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);
        TDatabase &db = *form->Database();
        QCOMPARE(TableRows(db, "data01", {"NAME"}).size(), 1);
        QCOMPARE(TableRows(db, "data04", {"CODE"}).size(), 1);
        QCOMPARE(Text(TableRows(db, "data01", {"VERSION"})[0]["VERSION"]),
                 QString::number(TFileForm::DataVersion));
        // The list joins both starts: data01.dbf was moved by the first, the patient files by the
        // second.
        QCOMPARE(Converted(), (QStringList{"data01.dbf", "data04.dbf", "data04.fpt"}));
    }

    void aPracticeInUseElsewhereIsNotConverted()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        WriteFirm(0x30);
        WriteFoxPatients();
        // A separate process holds the practice table under another station's name, so the start
        // cannot get the exclusive use it needs for converting.
        auto child = fixture.Engine().StartChild(QStringLiteral("open"),
                                                 QStringLiteral("FRONT on WS2"),
                                                 {{"QUIL_CHILD_TABLE", "data01.adt"}});
        QVERIFY(child);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        // The child is stopped before the checks on the form, since a failed check returns at once
        // and would leave the process running.
        QVERIFY(fixture.Engine().StopChild(*child));

        QVERIFY(form->Aborted);
        QCOMPARE(host.Texts().last(), QStringLiteral("Could not open Practice Information exclusively."));
        form.reset();
        // The refusal has to come before any work is done: no table is created and no file is
        // moved.
        QVERIFY(!HasTable(fixture, "data01"));
        QVERIFY(!HasTable(fixture, "data04"));
        QVERIFY(Converted().isEmpty());
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QCoreApplication app(argc, argv);
    // The same program also serves as the child process. This must be decided before qExec, which
    // would take --child for one of its own arguments, and after the application object exists, so
    // that both roles have it.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return HoldChildTableOpen();
    TstOldFormat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_oldformat.moc"
