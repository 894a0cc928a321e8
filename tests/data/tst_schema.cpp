/*
 * Checks the table dictionary and the code that builds tables from it. The first tests look at the
 * dictionary alone: entry counts, definition texts and labels. The later ones connect to an
 * engine, let CreateTableIndexes build tables and compare the columns, tags and row order with the
 * dictionary's entries. KindOf and FinalTags work out the expected side here, apart from the code
 * under test. Each engine test sets up its own fixture, so none depends on tables made by another.
 */
#include "engine/enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/schemadictionary.h"
#include "data/schemawriter.h"

#include <QtTest>

namespace {

QString TableName(int n)
{
    // The number is filled to two digits, so table 4 becomes data04.adt.
    return QStringLiteral("data%1.adt").arg(n, 2, 10, QChar(u'0'));
}

TFieldKind KindOf(const TFieldEntry &entry)
{
    // Type 3 is the one type that needs the subtype: 23 is Binary, 27 is Image and the rest is
    // Memo. Types 5 and 7 both end in the default, Numeric; they differ in their default length,
    // which everyTableCreated checks.
    switch (entry.Type) {
    case 1:
        return TFieldKind::Char;
    case 2:
        return TFieldKind::Date;
    case 3:
        return entry.SubType == 23 ? TFieldKind::Binary
               : entry.SubType == 27 ? TFieldKind::Image
                                     : TFieldKind::Memo;
    case 4:
        return TFieldKind::Logical;
    case 6:
        return TFieldKind::Integer;
    default:
        return TFieldKind::Numeric;
    }
}

// The tags a table ends with: a tag given twice keeps its place and its last definition.
TIndexDefs FinalTags(int n)
{
    TIndexDefs tags;
    for (const TIndexTagEntry &entry : TableIndexTags(n)) {
        const TIndexDef def{QString::fromLatin1(entry.Tag), QString::fromLatin1(entry.Expression),
                            entry.Descending};
        // Replacing in place matters because the lists are compared in order: tags A, B and a
        // second A must give the new A followed by B.
        auto it = std::find_if(tags.begin(), tags.end(), [&](const TIndexDef &t) { return t.Name == def.Name; });
        if (it != tags.end())
            *it = def;
        else
            tags << def;
    }
    return tags;
}

} // namespace

class TstSchema : public QObject
{
    Q_OBJECT

private slots:
    void dictionaryCounts()
    {
        // The leading 0 shifts the list so that counts[n] belongs to table n, as table numbers
        // start at 1.
        const QList<int> counts{
            0,   227, 100, 5,  204, 2,  20, 47, 3,   33, 107, 198, 76, 92, 18, 7,  79,  13, 13,  198, 76,
            7,   2,   13,  9,  23,  112, 6,  11, 12,  11, 86,  66,  12, 218, 5, 9,  23,  31, 2,   13,  34,
            11,  14,  198, 76, 9,   9,   5,  12, 4,   3,  3,   5,   10, 7,   16, 11, 7,   4,  12};
        for (int n = 1; n <= TableCount; ++n) {
            // Starts at -1 so that a call which never sets the count is noticed.
            int count = -1;
            const QList<TFieldEntry> entries = GetTableStructure(n, count);
            QCOMPARE(count, counts[n]);
            QCOMPARE(entries.size(), qsizetype(counts[n]));
            QVERIFY(count <= MaxTableFields);
            for (int i = 0; i < entries.size(); ++i)
                QCOMPARE(int(entries[i].Number), i);
        }
        int count = -1;
        // Numbers on either side of the valid range, 0 and 61, give an empty list instead of
        // reading outside the dictionary, and the count is set to 0.
        QVERIFY(GetTableStructure(0, count).isEmpty());
        QCOMPARE(count, 0);
        QVERIFY(GetTableStructure(61).isEmpty());
        QVERIFY(TableIndexTags(1).empty());
        QVERIFY(TableIndexTags(39).empty());
        // Tables that share a layout share every entry.
        QCOMPARE(BuildFieldDefinitions(19), BuildFieldDefinitions(11));
        QCOMPARE(BuildFieldDefinitions(45), BuildFieldDefinitions(12));
        QCOMPARE(FinalTags(44), FinalTags(11));
    }

    void definitions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("subType");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("char") << 1 << 0 << 40 << 0 << "Char,40";
        QTest::newRow("date") << 2 << 0 << 0 << 0 << "Date";
        QTest::newRow("memo") << 3 << 0 << 0 << 0 << "Memo";
        QTest::newRow("binary") << 3 << 23 << 0 << 0 << "Binary";
        QTest::newRow("image") << 3 << 27 << 0 << 0 << "Image";
        QTest::newRow("logical") << 4 << 0 << 0 << 0 << "Logical";
        // A length below 2 is replaced by the type's default: 1 becomes 4 for type 5, while the 5
        // in the next row is kept.
        QTest::newRow("short whole number") << 5 << 0 << 1 << 0 << "Numeric,4,0";
        QTest::newRow("whole number") << 5 << 0 << 5 << 0 << "Numeric,5,0";
        QTest::newRow("integer") << 6 << 0 << 0 << 0 << "Integer";
        QTest::newRow("money") << 7 << 0 << 15 << 2 << "Numeric,15,2";
        // For type 7 the default is 15, so length 0 gives 15 digits with the 2 decimals kept.
        QTest::newRow("short money") << 7 << 0 << 0 << 2 << "Numeric,15,2";
    }

    void definitions()
    {
        QFETCH(int, type);
        QFETCH(int, subType);
        QFETCH(int, length);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        // The casts are needed because brace initialisation does not allow an int variable to be
        // narrowed to quint16.
        const TFieldEntry entry{0, "X", quint16(type), quint16(subType), quint16(length), quint16(decimals)};
        QCOMPARE(FieldEntryDefinition(entry), text);
    }

    void fieldDefinitionTexts()
    {
        const QString all = BuildFieldDefinitions(1);
        QVERIFY(all.startsWith("NAME,Char,40;ADDRESS1,Char,40;"));
        QVERIFY(all.contains(";PROGRAM,Numeric,5,0;"));
        QStringList names;
        QStringList definitions;
        // This overload fills both lists with one element per entry and returns the last
        // definition, not the whole text. Since each definition carries its own semicolon, joining
        // them without a separator must give the text of the other overload.
        const QString last = BuildFieldDefinitions(1, names, definitions);
        QCOMPARE(names.size(), 227);
        QCOMPARE(names.front(), QStringLiteral("NAME"));
        QCOMPARE(definitions.front(), QStringLiteral("NAME,Char,40;"));
        QCOMPARE(last, definitions.back());
        QCOMPARE(definitions.join(QString()), all);
        // The mixed case of this name has to survive; it is not turned into capitals.
        QVERIFY(BuildFieldDefinitions(26).contains(";Ins_TYPE,"));
        QVERIFY(BuildFieldDefinitions(0).isEmpty());
    }

    void fieldLabels()
    {
        // Fills TableFieldText, so it has to run before the lookups below. The array is indexed by
        // table number, the lists in it by entry position.
        BuildFieldNameMaps();
        QCOMPARE(TableFieldText[1].Labels[0], QStringLiteral("Practice Name"));
        QCOMPARE(TableFieldText[1].Names[0], QStringLiteral("NAME"));
        QCOMPARE(TableFieldText[1].Labels.size(), 227);
        // An entry without a label shows its name.
        const QList<TFieldEntry> locks = GetTableStructure(39);
        // Makes sure that entry 1 is the one meant, so that the next check really tests a label
        // falling back to the name.
        QCOMPARE(QString::fromLatin1(locks[1].Name), QStringLiteral("DESC"));
        QCOMPARE(TableFieldText[39].Labels[1], QStringLiteral("DESC"));
        QCOMPARE(TableFieldText[26].Names.count(QStringLiteral("Ins_TYPE")), 1);
        // Labels and names are read by the same position, so their lists must stay equally long.
        for (int n = 1; n <= TableCount; ++n)
            QCOMPARE(TableFieldText[n].Labels.size(), TableFieldText[n].Names.size());
    }

    void everyTableCreated()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        for (int n = 1; n <= TableCount; ++n)
            CreateTableIndexes(*db, TableName(n), n, false);
        for (int n = 1; n <= TableCount; ++n) {
            const auto info = db->TableInfo(TableName(n), true);
            QStringList seen;
            int column = 0;
            for (const TFieldEntry &entry : GetTableStructure(n)) {
                const QString name = FieldEntryName(entry);
                // A name given twice makes one column, taken from its first entry. That is why
                // table 1 has 227 entries but 225 columns.
                if (seen.contains(name))
                    continue;
                seen << name;
                // Stops before the next line would read past the created columns.
                QVERIFY2(column < info->Fields.size(), qPrintable(TableName(n)));
                const TFieldDef &def = info->Fields[column++];
                QCOMPARE(def.Name, name);
                QCOMPARE(def.Kind, KindOf(entry));
                // The other kinds have definitions without a length, so there is nothing to
                // compare for them.
                if (def.Kind == TFieldKind::Char || def.Kind == TFieldKind::Numeric) {
                    // The same defaults as in the definitions test: 4 for type 5 and 15 for the
                    // other numeric type, used when the entry's length is below 2. Char lengths
                    // are taken as they are.
                    const int shortLength = entry.Type == 5 ? 4 : 15;
                    const bool numeric = def.Kind == TFieldKind::Numeric;
                    QCOMPARE(def.Length, numeric && entry.Length < 2 ? shortLength : int(entry.Length));
                    QCOMPARE(def.Decimals, int(entry.Decimals));
                }
            }
            // Entries and columns must run out together, so an extra column is noticed too.
            QCOMPARE(info->Fields.size(), qsizetype(column));
            QCOMPARE(db->IndexDefs(TableName(n)), FinalTags(n));
        }
        QCOMPARE(db->TableInfo(TableName(1))->Fields.size(), 225);
        QCOMPARE(db->IndexDefs(TableName(4)).size(), 20);
        const TIndexDefs patientTags = db->IndexDefs(TableName(4));
        // The tag is built on two fields, joined by a semicolon, and ascending.
        QCOMPARE(patientTags[4], (TIndexDef{"REFERRAL", "REF_TYPE;REF_CODE", false}));
    }

    void tagsOrderRows()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        // Just the four tables used below are created.
        for (int n : {4, 11, 30, 37})
            CreateTableIndexes(*db, TableName(n), n, false);

        TTable patients(db.get());
        patients.SetTableName(TableName(4));
        patients.Open();
        const QList<QStringList> people{{"1", "SMITH", "Bob"}, {"2", "Jones", "Al"}, {"3", "smith", "Amy"}};
        for (const QStringList &person : people) {
            patients.Append();
            patients.FieldByName("CODE").SetAsString(person[0]);
            patients.FieldByName("LASTNAME").SetAsString(person[1]);
            patients.FieldByName("FIRSTNAME").SetAsString(person[2]);
            patients.Post();
        }
        patients.SetIndexName("NAME");
        QStringList codes;
        for (patients.First(); !patients.Eof(); patients.Next())
            codes << patients.FieldByName("CODE").AsString();
        // Jones comes first. SMITH and smith count as equal because the tag ignores case, so the
        // first name decides and Amy, code 3, stands before Bob, code 1.
        QCOMPARE(codes, (QStringList{"2", "3", "1"}));

        TTable bills(db.get());
        bills.SetTableName(TableName(11));
        bills.Open();
        for (int invoice : {5, 12, 7, 3}) {
            bills.Append();
            bills.FieldByName("INVOICE").SetAsInteger(invoice);
            // Invoice 3 goes to another patient, so the range below has a row to leave out.
            bills.FieldByName("PATIENT").SetAsString(invoice == 3 ? "9" : "1");
            bills.Post();
        }
        bills.SetIndexName("PATIENT1");
        bills.SetRange({"1"}, {"1"});
        QStringList invoices;
        for (bills.First(); !bills.Eof(); bills.Next())
            invoices << bills.FieldByName("INVOICE").AsString();
        // Within patient 1 the invoices run downwards and as numbers. Sorted downwards as text
        // they would read 7, 5, 12.
        QCOMPARE(invoices, (QStringList{"12", "7", "5"}));

        TTable lookups(db.get());
        lookups.SetTableName(TableName(30));
        lookups.Open();
        for (const char *desc2 : {"10", "9", "abc"}) {
            lookups.Append();
            lookups.FieldByName("TYPE").SetAsString("E");
            lookups.FieldByName("DESC2").SetAsString(desc2);
            lookups.Post();
        }
        lookups.SetIndexName("ENCOUNTER");
        QStringList order;
        for (lookups.First(); !lookups.Eof(); lookups.Next())
            order << lookups.FieldByName("DESC2").AsString();
        // The tag orders by numeric value: 9 stands before 10, which text order would reverse, and
        // the text without a number comes before both.
        QCOMPARE(order, (QStringList{"abc", "9", "10"}));

        TTable shots(db.get());
        shots.SetTableName(TableName(37));
        shots.Open();
        QList<qint64> recnos;
        for (int i = 0; i < 3; ++i) {
            shots.Append();
            shots.FieldByName("PATIENT").SetAsString("1");
            shots.Post();
            // Read after Post, when the row has been stored.
            recnos << shots.RecNo();
        }
        shots.SetIndexName("PATIENT3");
        QList<qint64> walked;
        for (shots.First(); !shots.Eof(); shots.Next())
            walked << shots.RecNo();
        // The three rows share one patient and leave the other fields unset, so rows with equal
        // keys must come in the order they were added.
        QCOMPARE(walked, recnos);
    }

    void schemaCheckRebuildsMissingTags()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        CreateTableIndexes(*db, TableName(4), 4, false);
        TTable patients(db.get());
        patients.SetTableName(TableName(4));
        patients.Open();
        for (int i = 0; i < 25; ++i) {
            patients.Append();
            // The codes run from 100 down to 76. Code 80 belongs to i = 20, and 20 % 7 = 6 gives
            // it the last name Name6, which is looked up at the end.
            patients.FieldByName("CODE").SetAsString(QString::number(100 - i));
            patients.FieldByName("LASTNAME").SetAsString(QStringLiteral("Name%1").arg(i % 7));
            patients.Post();
        }
        // Closed so that the table is not in use while its tags are removed and built again.
        patients.Close();
        // A table that has its tags is left alone, columns and all.
        CreateTableIndexes(*db, TableName(4), 4, false);
        // Removes the tags but not the rows. Finding no tags is what makes the following
        // CreateTableIndexes build them again.
        db->DeleteAllIndexes(TableName(4));
        QVERIFY(db->IndexDefs(TableName(4)).isEmpty());
        CreateTableIndexes(*db, TableName(4), 4, false);
        QCOMPARE(db->IndexDefs(TableName(4)), FinalTags(4));
        patients.SetIndexName("CODE");
        patients.Open();
        QCOMPARE(patients.RecordCount(), 25);
        // Codes are ordered as text, so "100" stands before "76" and is the first row under the
        // CODE tag.
        QCOMPARE(patients.FieldByName("CODE").AsString(), QStringLiteral("100"));
        QVERIFY(patients.FindKey({"80"}));
        QCOMPARE(patients.FieldByName("LASTNAME").AsString(), QStringLiteral("Name6"));
    }

    void tolerantMarkSkipsFailingTags()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        // An old table without the fields some tags need.
        db->CreateTable(TableName(17), "PATIENT,Char,10;DATE,Date");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, CreateTableIndexes(*db, TableName(17), 17, false));
        // The failed call may have built some tags before it threw. A table that has tags is left
        // alone, so they have to go for the next call to do its work.
        db->DeleteAllIndexes(TableName(17));
        CreateTableIndexes(*db, TableName(17), 17, true);
        // Tolerating the failing tags must not add the missing fields: the two original columns
        // remain.
        QCOMPARE(db->TableInfo(TableName(17), true)->Fields.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
