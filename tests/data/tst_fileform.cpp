/*
 * Runs the program's first and later starts against throwaway practices and checks what they leave
 * behind: tables, default rows, open cursors, filters and the questions put to the user. A fixture
 * supplies the data folder and engine, a fake host plays the user by handing out prepared answers
 * and recording each message, and the started form is then examined directly or through separate
 * reads of the stored tables. Program-wide values such as PracticeName, LanguageName,
 * VisionPractice and ProgramFolder steer a start, so a case sets them after making its fixture and
 * before starting. Cases that need an existing practice start twice, letting go of the first form
 * before the second start.
 */
#include "fixturehelpers.h"

#include "data/defaultdatafile.h"
#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/tableservices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// The message texts here are compared whole, so the double spaces between sentences and the line
// breaks inside the longer ones count as part of what is expected.
const QString CreateQuestion = QStringLiteral("Data files not found.  Create data files now?");
const QString UpdateQuestion = QStringLiteral(
    "The version of Quillomar Medical that you are running from this computer is older than "
    "other Quillomar versions running on your network.  Do you wish to update your program "
    "now?");

// The title is the table's caption, not its stored name: damage to data16 is expected to be
// announced as "File: CONTACTS".
QString CorruptionText(const QString &title)
{
    return QStringLiteral("** DATA CORRUPTION ENCOUNTERED **.\n\nFile: ") + title
           + QStringLiteral("\n\nYou may wish to restore from an earlier backup if available.  If "
                            "no earlier backup\nis available, you can select [OK] to have the "
                            "system attempt to repair your data files.\nIf you proceed, some "
                            "records may be lost.\n\n** MAKE SURE YOU HAVE A CURRENT BACKUP "
                            "BEFORE PROCEEDING **");
}

const QString FilesInUseText =
    QStringLiteral("Files in use.  Unable to access data at this time.");

// The break in this text is a carriage return plus line feed, unlike the plain line feeds of the
// corruption text, and a blank stands before it. Both matter to the exact comparison.
QString MissingFileText(const QString &name)
{
    return QStringLiteral("There was a problem opening ") + name
           + QStringLiteral(". \r\nSome default information may not be available.");
}

// Every row of a stored table, read through a cursor of its own.
int CountWhere(const QList<QVariantMap> &rows, const QString &field, const QVariant &value)
{
    // A row without the field yields an invalid QVariant, which equals no real value. A misspelt
    // field name therefore counts as 0, so a check that expects 0 means something only if the same
    // column was asked for when the rows were read.
    return int(std::count_if(rows.begin(), rows.end(),
                             [&](const QVariantMap &row) { return row.value(field) == value; }));
}

// Changes one field of the practice record to make the stored practice look older or newer before
// another start. It needs a form whose start succeeded, because Firm must be open. First puts the
// cursor on the practice's single record, and the value reaches the table only with Post.
void SetFirmField(TFileForm &form, const char *field, const QVariant &value)
{
    form.Firm->First();
    form.Firm->Edit();
    form.Firm->FieldByName(QLatin1String(field)).SetValue(value);
    form.Firm->Post();
}

// Returns void because QVERIFY leaves a failing function with a plain return. The file is closed
// when the QFile goes out of scope, so the rows are on disk by the time the caller starts the
// program.
void WriteJson(const QString &path, const QJsonArray &rows)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(rows).toJson());
}

// The order file as the program shipped it before the file carried its dates.
QString EarlierShippedHl7Order(const QString &lineBreak)
{
    // The lines are joined without a break after the last one, so the caller decides how the text
    // ends. Keep every character as it is: the update recognises this text as an untouched earlier
    // form, and changing a single segment would turn it into a hand-edited one.
    return QStringList{
        QStringLiteral("[FORMOPTIONS]"),
        QStringLiteral("ELECTRONIC"),
        QStringLiteral("[END FORMOPTIONS]"),
        QString(),
        QStringLiteral("[FORMDETAIL]"),
        QStringLiteral("[\"MSH|^~\\&|QUILLOMAR|\"+LAB:FACILITY+\"|\"+LAB:CONNECT+\"||||ORM^O01|\""
                       "+LAB:LAB+\"|P|2.3\",0,0,0,,1];"),
        QStringLiteral("[\"PID|1||\"+PATIENT:CODE+\"||\"+PATIENT:LASTNAME+\"^\"+PATIENT:FIRSTNAME"
                       "+\"|||\"+PATIENT:SEX,0,0,0,,1];"),
        QStringLiteral("[\"ORC|NW|\"+LAB:SPECID+\"||||||||||\"+LAB:ORDERBY+\"^\""
                       "+EMPLOYEE:LASTNAME+\"^\"+EMPLOYEE:FIRSTNAME,0,0,0,,1];"),
        QStringLiteral("[\"OBR|1|\"+LAB:SPECID+\"||\"+LAB:ORDCODE+\"^\"+CODE:DESC+\"|||||\""
                       "+LAB:SPECVOL+\"||||||\"+LAB:SPECSRC+\"|\"+LAB:ORDERBY,0,0,0,,1];"),
        QStringLiteral("[END FORMDETAIL]"),
    }.join(lineBreak);
}

// Reads the current form text straight from forms1.json, so the expectation follows the shipped
// file and needs no copy here. The first row with the code wins. An unknown code gives an empty
// string, which the caller has to rule out before comparing.
QString ShippedFormText(const QString &code)
{
    const TDefaultDataFile forms(QStringLiteral("forms1.json"));
    for (const QJsonObject &row : forms.Rows())
        if (TDefaultDataFile::Text(row, QStringLiteral("CODE")) == code)
            return row.value(QStringLiteral("FORMDATA")).toString();
    return {};
}

} // namespace

// Qt Test runs each private slot as a case. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each row, fetching its columns by name. Those names and
// types must match between the two, as QFETCH looks them up at run time.
class TstFileForm : public QObject
{
    Q_OBJECT

private slots:
    // These cases are about the first start itself: each makes its own practice.
    void initTestCase() { TPracticeTemplates::SetEnabled(false); }

    // Starts the same practice three times. The first start creates it, the second adds the
    // billing custom fields, and the third has to leave the counts alone, which shows that the
    // second start's additions are not repeated.
    void newPracticeIsCreatedAfterOneQuestion()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        // No answer has been prepared on this host, and creation still goes ahead; the declining
        // case has to put a cancel in Answers explicitly.
        auto form = fixture.Start(host);

        QVERIFY(!form->Aborted);
        QCOMPARE(host.Messages.size(), 1);
        QCOMPARE(host.Messages[0].Text, CreateQuestion);
        QCOMPARE(host.Messages[0].Kind, THostMessageKind::Confirmation);
        QCOMPARE(host.Messages[0].Buttons, THostButton::OK | THostButton::Cancel);
        QCOMPARE(host.SplashReleases, 1);
        QCOMPARE(host.StandardFeatures, 1);
        QCOMPARE(host.ProgramMenus, 1);
        QVERIFY(host.Captions >= 1);
        QCOMPARE(host.FontOverrides, 1);
        QCOMPARE(host.PatientWindows, 0);

        TDatabase &db = *form->Database();
        QCOMPARE(form->Tables().size(), 60);
        // Tags count from 1 while the list counts from 0, so tag 1 is Tables()[0] and is stored as
        // data01.adt, and tag 60 is Tables()[59] and data60.adt. Other code finds tables by tag,
        // so the order of the list, the tag and the two-digit number in the name have to agree.
        for (int tag = 1; tag <= 60; ++tag) {
            TTable *table = form->Tables()[tag - 1];
            QCOMPARE(table->Tag(), tag);
            QCOMPARE(form->TableByTag(tag), table);
            QCOMPARE(table->TableName(), QStringLiteral("data%1.adt").arg(tag, 2, 10, QChar(u'0')));
            QVERIFY2(db.TableExists(table->TableName()), qPrintable(table->objectName()));
        }
        // The tags just outside 1 to 60 give a null pointer, not a neighbouring table, so a caller
        // with a doubtful tag can test for it.
        QCOMPARE(form->TableByTag(0), nullptr);
        QCOMPARE(form->TableByTag(61), nullptr);
        QCOMPARE(form->SQL->Database(), &db);

        const auto firm = TableRows(db, "data01", {"VERSION", "PROGRAM", "PRACT_TYPE", "OPTIONS",
                                                     "TRAP_CR", "MULTI_PAT", "INV_COST"});
        QCOMPARE(firm.size(), 1);
        // Numeric columns come back as TDecimal inside the variant, hence the unpacking before the
        // comparison with a plain integer.
        QCOMPARE(firm[0]["VERSION"].value<TDecimal>().ToInteger(), TFileForm::DataVersion);
        QCOMPARE(firm[0]["PROGRAM"].value<TDecimal>().ToInteger(), 80005);
        QCOMPARE(firm[0]["PRACT_TYPE"].toString(), QStringLiteral("M"));
        QCOMPARE(firm[0]["INV_COST"].toString(), QStringLiteral("Standard Cost"));
        QCOMPARE(firm[0]["TRAP_CR"].toBool(), true);
        QCOMPARE(firm[0]["MULTI_PAT"].toBool(), false);
        // Pads the text to its full 250 characters so that fixed positions can be read even if
        // trailing blanks are not returned. Positions 4 to 13 hold STATEMENT and one blank, 14 to
        // 23 hold INVOICE and three blanks, and 33 holds Y.
        const QString options = firm[0]["OPTIONS"].toString().leftJustified(250);
        QCOMPARE(options.mid(4, 10), QStringLiteral("STATEMENT "));
        QCOMPARE(options.mid(14, 10), QStringLiteral("INVOICE   "));
        QCOMPARE(options.at(33), QChar(u'Y'));
        // The three entries use 9, 7 and 1 characters, which leaves 233 blanks out of 250.
        // Counting them shows that no other position has been filled.
        QCOMPARE(options.count(u' '), 250 - 9 - 7 - 1);
        QVERIFY(EnterAsTab);

        const auto fees = TableRows(db, "data05", {"FEE_CODE", "DESC"});
        QCOMPARE(fees.size(), 1);
        QCOMPARE(fees[0]["FEE_CODE"].toString(), QStringLiteral("0"));
        QCOMPARE(fees[0]["DESC"].toString(), QStringLiteral("Standard Fee Schedule"));

        // Three files with 20 items each make 60 rows. The BILLING set is not among them yet; it
        // arrives with the next start and brings the total to 80.
        const auto custom = TableRows(db, "data15", {"FILE", "ITEM"});
        QCOMPARE(custom.size(), 60);
        for (const char *file : {"PATIENT", "CONTACT", "EMPLOYEE"})
            QCOMPARE(CountWhere(custom, "FILE", QLatin1String(file)), 20);

        const auto locks = TableRows(db, "data39", {"DESC"});
        QCOMPARE(locks.size(), 3);
        // This name is compared as it is stored, ten characters ending in "Numbe". Completing the
        // word here would make the comparison fail.
        QCOMPARE(locks[0]["DESC"].toString(), QStringLiteral("Bill Numbe"));
        QCOMPARE(locks[1]["DESC"].toString(), QStringLiteral("Lab Number"));
        QCOMPARE(locks[2]["DESC"].toString(), QStringLiteral("Visit No"));

        // A report is one row in data13 and its columns are rows in data14, so COMPANY is expected
        // once here and four times there. VISIONRX and EYEEXAM belong to vision practices, and
        // this practice was created as type M.
        const auto reports = TableRows(db, "data13", {"CODE"});
        QCOMPARE(CountWhere(reports, "CODE", QStringLiteral("COMPANY")), 1);
        QCOMPARE(CountWhere(reports, "CODE", QStringLiteral("VISIONRX")), 0);
        QCOMPARE(CountWhere(reports, "CODE", QStringLiteral("EYEEXAM")), 0);
        QCOMPARE(CountWhere(TableRows(db, "data14", {"CODE"}), "CODE", QStringLiteral("COMPANY")),
                 4);
        QCOMPARE(CountWhere(TableRows(db, "data23", {"PATIENT"}), "PATIENT", QStringLiteral("0")),
                 1);
        // The expected counts come from the shipped JSON files, so adding rows to those files
        // needs no change here. The list is kept for the whole case because the second start is
        // measured against it too.
        const QList<QJsonObject> setup30 = TDefaultDataFile(QStringLiteral("setup30.json")).Rows();
        QCOMPARE(TableRows(db, "data30", {"TYPE"}).size(), setup30.size());
        QCOMPARE(TableRows(db, "data36", {"CODE"}).size(),
                 TDefaultDataFile(QStringLiteral("setup36.json")).Rows().size());
        // The exam lookups are built as soon as the lookup rows arrive, at the first start.
        const auto typed = [&setup30](const char *type) {
            // Counts the shipped lookup rows of exactly one type. Type 12 rows become the entries
            // of data57 and type 9 rows those of data58, one for one. The list is captured by
            // reference, so it has to outlive the lambda.
            return std::count_if(setup30.begin(), setup30.end(), [type](const QJsonObject &row) {
                return row.value(QStringLiteral("TYPE")).toString() == QLatin1String(type);
            });
        };
        QCOMPARE(TableRows(db, "data57", {"CODE"}).size(), typed("12"));
        QCOMPARE(TableRows(db, "data58", {"CODE"}).size(), typed("9"));

        // A start leaves the everyday tables open and some others closed. Rx is closed here only
        // because this is not a vision practice; the case for the default loaders finds it open.
        for (TTable *table : {form->Firm, form->Appt, form->Patient, form->FeeDetail, form->Lookup,
                              form->NotesHistory, form->MultiUserLocks})
            QVERIFY2(table->Active(), qPrintable(table->objectName()));
        for (TTable *table : {form->Mail, form->Rx, form->System, form->SystemLookup})
            QVERIFY2(!table->Active(), qPrintable(table->objectName()));
        // The start has to open the patients in code order with their filter switched on. Were the
        // filter left off after opening, the row with code 0 and those with PILOT_STAT 2 would
        // show up among the patients.
        QCOMPARE(form->Patient->IndexName(), QStringLiteral("CODE"));
        QVERIFY(form->Patient->Filtered());
        QCOMPARE(form->Patient->Filter(),
                 QStringLiteral("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')"));
        QVERIFY(form->Employee->Filtered());
        QVERIFY(!form->Lookup->Filtered());
        // The old form has to go before the next start. Assigning the new form directly would run
        // that start first and destroy the old form only afterwards, leaving two forms on one
        // practice. The reference db ends with the form, which is why the second start takes its
        // own.
        form.reset();

        // The next start asks nothing, adds the billing custom fields and nothing twice.
        LinuxMode = true;
        TFakeFileFormHost next;
        form = fixture.Start(next);
        QVERIFY(!form->Aborted);
        QVERIFY2(next.Messages.isEmpty(), qPrintable(next.Texts().join(u'|')));
        // The first start opened no patient window. This one, with LinuxMode set and the practice
        // already there, opens exactly one.
        QCOMPARE(next.PatientWindows, 1);
        TDatabase &db2 = *form->Database();
        const auto custom2 = TableRows(db2, "data15", {"FILE", "ITEM"});
        // The 60 rows of the first start plus 20 for BILLING.
        QCOMPARE(custom2.size(), 80);
        QCOMPARE(CountWhere(custom2, "FILE", QStringLiteral("BILLING")), 20);
        QCOMPARE(TableRows(db2, "data01", {"VERSION"}).size(), 1);
        QCOMPARE(TableRows(db2, "data05", {"FEE_CODE"}).size(), 1);
        QCOMPARE(TableRows(db2, "data39", {"DESC"}).size(), 3);
        QCOMPARE(CountWhere(TableRows(db2, "data13", {"CODE"}), "CODE", QStringLiteral("COMPANY")),
                 1);
        // Nothing is loaded or built twice.
        QCOMPARE(TableRows(db2, "data30", {"TYPE"}).size(), setup30.size());
        QCOMPARE(TableRows(db2, "data57", {"CODE"}).size(), typed("12"));
        QCOMPARE(TableRows(db2, "data58", {"CODE"}).size(), typed("9"));
        form.reset();

        TFakeFileFormHost third;
        // The second start did add rows, so its own counts cannot show that the billing fields go
        // in only once. A total still at 80 after this start does.
        form = fixture.Start(third);
        QVERIFY(third.Messages.isEmpty());
        QCOMPARE(TableRows(*form->Database(), "data15", {"FILE"}).size(), 80);
    }

    // A window's table that opens another table from its signals while it opens (a page
    // reading its data, say) keeps its own filter.
    void aTableOpenedWhileAnotherOpensKeepsBothFilters()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);

        // Both cursors take their settings from the form's tables but are separate objects, so
        // their filters can be changed without touching the form. The filters are set after the
        // cloning, which would otherwise be free to replace them.
        TTable outer;
        CloneTableSettings(outer, *form->Patient);
        outer.SetFilter(QStringLiteral("CODE <> '0'"));
        outer.SetFiltered(true);
        TTable inner;
        CloneTableSettings(inner, *form->Contact);
        inner.SetFilter(QStringLiteral("TYPE = 'G'"));
        inner.SetFiltered(true);
        // Opens the inner table while outer.Open is still running, so one open is nested in the
        // other. The signal also comes with other state changes: the test on inner prevents a
        // second open, and the test on outer keeps the inner table from being opened again when
        // the outer one closes.
        QObject::connect(&outer, &TTable::StateChanged, &outer, [&] {
            if (outer.Active() && !inner.Active())
                inner.Open();
        });
        outer.Open();

        // Nothing but the signal handler opens the inner table, so this first confirms that the
        // nested open took place. Without it the two filter checks would say nothing about
        // nesting.
        QVERIFY(inner.Active());
        QVERIFY(inner.Filtered());
        QVERIFY(outer.Filtered());
        outer.Close();
        inner.Close();
    }

    // Cancelling the creation question has to end the start before anything is written: no table,
    // no stray file and, with the embedded engine, no database file either.
    void declinedCreationLeavesNothing()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        host.Answers = {HostResultCancel};
        auto form = fixture.Start(host);

        QVERIFY(form->Aborted);
        QCOMPARE(host.Messages.size(), 1);
        QCOMPARE(host.Messages[0].Text, CreateQuestion);
        QCOMPARE(host.SplashReleases, 1);
        QCOMPARE(host.StandardFeatures, 0);
        form.reset();
        QVERIFY(fixture.ForeignFiles().isEmpty());
        // The file check comes before the connection below, because opening an SQLite database
        // normally creates its file and would spoil the result.
        if (!fixture.Engine().IsPostgres())
            QVERIFY(!QFile::exists(DataRoot + TSqliteDriver::DatabaseFileName()));
        QVERIFY(fixture.Engine().Connect()->TableNames().isEmpty());
    }

    // Switches a running form to a second practice, using the same form object and the same
    // connection. Naming the practice was the user's choice, so this route creates it without the
    // question that a first start asks.
    void anotherPracticeIsCreatedWithoutAsking()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);
        TDatabase *db = form->Database();

        // The practice-selection command closes the practice and names the next one.
        for (TTable *table : form->Tables())
            table->Close();
        // The tables and the query are closed while they still refer to the old practice; only
        // then does PracticeName change, since the table names are built from it. The host's
        // records are cleared so that the creation question of the first start is not counted
        // against the switch.
        form->SQL->Close();
        PracticeName = QStringLiteral("clinic2");
        host.Messages.clear();
        host.SplashReleases = 0;
        form->FileFormCreate(TFileFormSender::MenuSelectNewPractice);

        QVERIFY(!form->Aborted);
        QVERIFY(host.Messages.isEmpty());
        QCOMPARE(host.SplashReleases, 0);
        // The pointer must be the same one, because holders of the old pointer go on using it.
        // Practices share one database and are told apart by the prefix of their table names.
        QCOMPARE(form->Database(), db);
        for (int tag = 1; tag <= 60; ++tag)
            QVERIFY(db->TableExists(QStringLiteral("clinic2%1").arg(tag, 2, 10, QChar(u'0'))));
        // Code has tag 10, so clinic2 and 10 give clinic210.adt. The name used in SQL is the same
        // without the extension.
        QCOMPARE(form->Code->TableName(), QStringLiteral("clinic210.adt"));
        QCOMPARE(SqlTableName(*form->Code), QStringLiteral("clinic210"));
        QCOMPARE(SqlTableName(*form->Patient), QStringLiteral("clinic204"));
        QVERIFY(form->Patient->Active());
        QVERIFY(form->Patient->Filtered());
        // Each practice has its own single practice record. The second check shows that creating
        // clinic2 left the record of the first practice in place.
        QCOMPARE(TableRows(*db, "clinic201", {"VERSION"}).size(), 1);
        QCOMPARE(TableRows(*db, "data01", {"VERSION"}).size(), 1);
    }

    // Creates a vision practice and then calls the loaders again by hand, to see that a repeated
    // load adds nothing and that the two vision reports follow the current setting instead of the
    // one at creation.
    void defaultDataLoaders()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        VisionPractice = true;
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);
        TDatabase &db = *form->Database();
        QVERIFY(form->Rx->Active());
        // The start writes the practice type from VisionPractice: O here, M in the ordinary first
        // start.
        QCOMPARE(TableRows(db, "data01", {"PRACT_TYPE"})[0]["PRACT_TYPE"].toString(),
                 QStringLiteral("O"));
        auto reports = TableRows(db, "data13", {"CODE"});
        QCOMPARE(CountWhere(reports, "CODE", QStringLiteral("VISIONRX")), 1);
        QCOMPARE(CountWhere(reports, "CODE", QStringLiteral("EYEEXAM")), 1);

        // Outside a vision practice every load drops the two; nothing is loaded twice.
        VisionPractice = false;
        form->LoadDefaultReports();
        reports = TableRows(db, "data13", {"CODE"});
        QCOMPARE(CountWhere(reports, "CODE", QStringLiteral("VISIONRX")), 0);
        QCOMPARE(CountWhere(reports, "CODE", QStringLiteral("EYEEXAM")), 0);
        QCOMPARE(CountWhere(reports, "CODE", QStringLiteral("COMPANY")), 1);
        QCOMPARE(CountWhere(TableRows(db, "data14", {"CODE"}), "CODE", QStringLiteral("COMPANY")),
                 4);

        // The start has already loaded the image row, so a further call must leave the single row
        // alone.
        form->LoadDefaultImages();
        QCOMPARE(TableRows(db, "data23", {"PATIENT"}).size(), 1);
        QVERIFY(!form->ImmLookup->Active());
        // The loader opens the two vaccine tables itself and closes them again, so they are closed
        // before and after. Running it twice on tables already filled at the start must leave
        // exactly the shipped number of rows.
        form->LoadDefaultImmunizations();
        form->LoadDefaultImmunizations();
        QVERIFY(!form->ImmLookup->Active() && !form->ImmSchedule->Active());
        QCOMPARE(TableRows(db, "data55", {"CODE"}).size(),
                 TDefaultDataFile(QStringLiteral("imm1.json")).Rows().size());
        const auto doses = TableRows(db, "data56", {"CODE", "SEQ_NUM"});
        QCOMPARE(doses.size(), TDefaultDataFile(QStringLiteral("imm2.json")).Rows().size());
        QCOMPARE(CountWhere(doses, "CODE", QStringLiteral("MMR")), 2);

        QTemporaryDir empty;
        // The trailing slash is needed, as file names are appended to ProgramFolder as they are.
        ProgramFolder = empty.path() + u'/';
        try {
            form->LoadDefaultImmunizations();
            QFAIL("a missing file must be reported");
        } catch (const EDefaultDataError &error) {
            // The vaccine codes are read before the doses, so the first missing file is the one
            // named. It is reported even though the tables already hold their rows, and the table
            // must be closed again when the exception leaves the loader.
            QCOMPARE(error.FileName(), QStringLiteral("imm1.json"));
        }
        QVERIFY(!form->ImmLookup->Active());
    }

    void addNewFormsUpdatesOnlyUntouchedShippedForms_data()
    {
        QTest::addColumn<QString>("code");
        // Empty: the text the program ships now.
        QTest::addColumn<QString>("stored");
        // Whether the stored text becomes the shipped one; otherwise it stays as stored.
        QTest::addColumn<bool>("replaced");
        const QString crlf = QStringLiteral("\r\n");
        const QString earlier = EarlierShippedHl7Order(crlf);
        QTest::newRow("earlier shipped text") << "HL7ORDER" << earlier << true;
        // The definition editor stores its own line breaks; the text is still the shipped one.
        QTest::newRow("earlier text saved by the editor")
            << "HL7ORDER" << EarlierShippedHl7Order(QStringLiteral("\n")) + u'\n' << true;
        // A single changed digit, 2.3 to 2.5, makes the text the practice's own, and the load has
        // to leave it alone.
        QTest::newRow("earlier text changed by hand")
            << "HL7ORDER" << QString(earlier).replace(QStringLiteral("|P|2.3"),
                                                      QStringLiteral("|P|2.5"))
            << false;
        QTest::newRow("earlier text with a segment added")
            << "HL7ORDER" << earlier + crlf + QStringLiteral("[\"NTE|1\",0,0,0,,1];") << false;
        // An empty text is swapped for the shipped one in the test, so the stored and the expected
        // text are equal and the flag makes no difference to this row.
        QTest::newRow("current text") << "HL7ORDER" << QString() << true;
        // The fingerprints belong to their form: a practice's own copy is its own.
        QTest::newRow("earlier text under the practice's own code")
            << "MYORDER" << earlier << false;
    }

    // Puts a given text into a report's row, runs the report loader again and reads the row back.
    // The outcome shows whether the loader took the text for an untouched earlier form, which it
    // replaces, or for the practice's own work, which it keeps.
    void addNewFormsUpdatesOnlyUntouchedShippedForms()
    {
        QFETCH(QString, code);
        QFETCH(QString, stored);
        QFETCH(bool, replaced);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);
        const QString shipped = ShippedFormText(QStringLiteral("HL7ORDER"));
        QVERIFY(!shipped.isEmpty());
        if (stored.isEmpty())
            stored = shipped;
        TTable &header = *form->ReportHeader;
        if (!header.Active())
            header.Open();
        // A code that is already there is edited in place so that it keeps a single row. A code of
        // the practice's own, such as MYORDER, is not found and gets a new row, which needs its
        // code and type as well as the text.
        if (header.Locate(QStringLiteral("CODE"), {code})) {
            header.Edit();
        } else {
            header.Insert();
            header.FieldByName(QStringLiteral("CODE")).SetAsString(code);
            header.FieldByName(QStringLiteral("TYPE")).SetAsString(QStringLiteral("F"));
        }
        header.FieldByName(QStringLiteral("FORMDATA")).SetAsString(stored);
        header.Post();

        form->LoadDefaultReports();

        // Collects the text of every row with this code and compares the list with a list of one,
        // so a duplicate or missing row fails the case just as a wrong text does. The code is
        // trimmed because it may come back padded.
        QStringList texts;
        const auto rows = TableRows(*form->Database(), "data13", {"CODE", "FORMDATA"});
        for (const QVariantMap &row : rows)
            if (row.value("CODE").toString().trimmed() == code)
                texts << row.value("FORMDATA").toString();
        QCOMPARE(texts, QStringList(replaced ? shipped : stored));
    }

    void tableNames_data()
    {
        QTest::addColumn<QString>("practice");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first table") << "clinic2" << "" << 1 << "clinic201.adt";
        QTest::newRow("last table") << "clinic2" << "" << 60 << "clinic260.adt";
        QTest::newRow("reports in English") << "clinic2" << "" << 13 << "clinic213.adt";
        // In Spanish only the two report tables are renamed: tag 13 becomes S1 and tag 14 becomes
        // S2, while tag 12 keeps its number. A language without report tables of its own, as
        // Portuguese in the next rows, keeps 13.
        QTest::newRow("reports in Spanish") << "clinic2" << "SPANISH" << 13 << "clinic2S1.adt";
        QTest::newRow("columns in Spanish") << "clinic2" << "SPANISH" << 14 << "clinic2S2.adt";
        QTest::newRow("other table in Spanish") << "clinic2" << "SPANISH" << 12 << "clinic212.adt";
        QTest::newRow("reports in Portuguese")
            << "clinic2" << "PORTUGUESE" << 13 << "clinic213.adt";
        QTest::newRow("default practice") << "data" << "" << 4 << "data04.adt";
    }

    void tableNames()
    {
        QFETCH(QString, practice);
        QFETCH(QString, language);
        QFETCH(int, tag);
        QFETCH(QString, expected);
        // There is no fixture here, so the program-wide values are reset by hand on both sides.
        // The last reset keeps these names from reaching later cases, and the first one clears
        // whatever an earlier row left when a failed comparison returned early.
        ResetProgramValues();
        PracticeName = practice;
        LanguageName = language;
        TableExt = QStringLiteral("adt");
        QCOMPARE(TFileForm::PracticeTableName(tag), expected);
        ResetProgramValues();
    }

    void reportTablesFollowLanguageAndFormSetup_data()
    {
        QTest::addColumn<bool>("formSetup");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("columns");
        QTest::newRow("Spanish") << false << "dataS1.adt" << "dataS2.adt";
        QTest::newRow("Spanish with form setup") << true << "forms1.adt" << "forms2.adt";
    }

    // The language and the form setup switch both want to choose the report tables, and form setup
    // wins: with both set, the form works on forms1 and forms2 instead of dataS1 and dataS2.
    void reportTablesFollowLanguageAndFormSetup()
    {
        QFETCH(bool, formSetup);
        QFETCH(QString, header);
        QFETCH(QString, columns);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        LanguageName = QStringLiteral("SPANISH");
        FormSetupMode = formSetup;
        TFakeFileFormHost host;
        auto form = fixture.Start(host);

        QVERIFY2(!form->Aborted, qPrintable(host.Texts().join(u'|')));
        QCOMPARE(form->ReportHeader->TableName(), header);
        QCOMPARE(form->ReportColumn->TableName(), columns);
        QVERIFY(form->ReportHeader->Active());
        // The Spanish report table is created in both rows, even when form setup points the form
        // elsewhere, so the practice is complete once form setup is left.
        QVERIFY(form->Database()->TableExists(QStringLiteral("dataS1")));
        // The definitions that ship with the program are edited, not loaded, in form setup.
        QCOMPARE(form->ReportHeader->Locate("CODE", {QStringLiteral("COMPANY")}), !formSetup);
    }

    void programVersion_data()
    {
        QTest::addColumn<int>("program");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("aborted");
        QTest::addColumn<int>("stored");
        // The program number in the practice record only goes up. A stored 80004 is raised to
        // 80005 without a question, while a stored 80006 stays whatever the user answers, so an
        // older workstation does not hide that a newer one has been used.
        QTest::newRow("older program raised") << 80004 << QList<int>{} << false << false << 80005;
        QTest::newRow("same program") << 80005 << QList<int>{} << false << false << 80005;
        QTest::newRow("newer program, update") << 80006 << QList<int>{HostResultYes} << true << true
                                               << 80006;
        QTest::newRow("newer program, no") << 80006 << QList<int>{HostResultNo} << true << false
                                           << 80006;
        // Cancel counts as no: the start continues with the older program. Only yes stops it.
        QTest::newRow("newer program, cancel") << 80006 << QList<int>{HostResultCancel} << true
                                               << false << 80006;
    }

    void programVersion()
    {
        QFETCH(int, program);
        QFETCH(QList<int>, answers);
        QFETCH(bool, asked);
        QFETCH(bool, aborted);
        QFETCH(int, stored);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            // The inner block ends the first form, and with it its hold on the tables, before the
            // second start. The practice record is changed while that form still has it open.
            TFakeFileFormHost first;
            auto form = fixture.Start(first);
            QVERIFY(!form->Aborted);
            SetFirmField(*form, "PROGRAM", program);
        }
        TFakeFileFormHost host;
        host.Answers = answers;
        auto form = fixture.Start(host);

        QCOMPARE(form->Aborted, aborted);
        if (asked) {
            QVERIFY(!host.Messages.isEmpty());
            QCOMPARE(host.Messages[0].Text, UpdateQuestion);
            QCOMPARE(host.Messages[0].Kind, THostMessageKind::Warning);
            QCOMPARE(host.Messages[0].Buttons,
                     THostButton::Yes | THostButton::No | THostButton::Cancel);
            // Agreeing to the update brings a second message, which refers the user to the package
            // manager, and the start ends there. Answering no or cancel leaves the question as the
            // only message.
            QCOMPARE(host.Messages.size(), aborted ? 2 : 1);
            if (aborted) {
                QCOMPARE(host.Messages[1].Kind, THostMessageKind::Information);
                QVERIFY(host.Messages[1].Text.contains(QStringLiteral("package manager")));
                QCOMPARE(host.StandardFeatures, 0);
            }
        } else {
            QVERIFY(host.Messages.isEmpty());
        }
        // The form goes first and the record is read over a new connection, so the check sees what
        // was stored and not a value held by the form.
        form.reset();
        const auto firm = TableRows(*fixture.Engine().Connect(), "data01", {"PROGRAM"});
        QCOMPARE(firm[0]["PROGRAM"].value<TDecimal>().ToInteger(), stored);
        // Nothing is ever placed in the data folder to be run.
        QCOMPARE(fixture.ForeignFiles(), QStringList());
    }

    void olderDataAsksFirst_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("question");
        QTest::newRow("FoxPro tables") << "foxpro" << "Quillomar 8.00 Update";
        QTest::newRow("dBase tables") << "dbase" << "Quillomar 3.10 Update";
        QTest::newRow("older data version") << "version" << "Quillomar 8.00 Update";
    }

    void olderDataAsksFirst()
    {
        QFETCH(QString, kind);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        // Creates an empty file. Its name alone is enough for the start to recognise older data,
        // and the mixed case of the names used below shows that upper and lower case do not
        // matter.
        const auto touch = [](const QString &name) {
            QFile file(DataRoot + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        if (kind == u"foxpro") {
            touch(QStringLiteral("DATA01.DBF"));
        } else if (kind == u"dbase") {
            touch(QStringLiteral("Data02.Mdx"));
            touch(QStringLiteral("data02.dbf"));
        } else {
            // Older data in the current format needs a real practice, so one is created and its
            // data version lowered to 80002. The block ends that form before the start under test.
            TFakeFileFormHost first;
            auto form = fixture.Start(first);
            QVERIFY(!form->Aborted);
            SetFirmField(*form, "VERSION", 80002);
        }
        TFakeFileFormHost host;
        host.Answers = {HostResultCancel};
        auto form = fixture.Start(host);

        QVERIFY(form->Aborted);
        QCOMPARE(host.Messages.size(), 1);
        QFETCH(QString, question);
        QVERIFY(host.Messages[0].Text.startsWith(question));
        QCOMPARE(host.Messages[0].Kind, THostMessageKind::Warning);
        QCOMPARE(host.StandardFeatures, 0);
        // In the version case the first start has already created tables, so an empty database can
        // be expected only for the two cases that consist of old files.
        if (kind != u"version") {
            // Declined, the old data stays as it is and nothing is created.
            form.reset();
            QVERIFY(fixture.Engine().Connect()->TableNames().isEmpty());
        }
    }

    // An old medical record file lying beside tables that are already in use must not be taken for
    // data to bring over. The start deletes the file and the record entered since is still there.
    void staleOldMedicalRecordFileKeepsTheRecords()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            TFakeFileFormHost first;
            auto form = fixture.Start(first);
            QVERIFY(!form->Aborted);
            form->MedicalRecord->Append();
            form->MedicalRecord->FieldByName("PATIENT").SetAsString("1");
            form->MedicalRecord->Post();
        }
        // With the practice name data this is data32.DBF. It is closed before the start so that
        // nothing holds it when the start removes it.
        QFile stale(DataRoot + PracticeName + QStringLiteral("32.DBF"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);
        QVERIFY(!stale.exists());
        QCOMPARE(form->MedicalRecord->RecordCount(), 1);
    }

    // Repair takes two consents: OK to the corruption message, then OK in the picker that lists
    // the tables. Refusing either one leaves the table unrepaired and ends the start. The 0 in the
    // last row is a picker closed without OK.
    void damagedTableIsRepaired_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QList<int>>("pickerAnswers");
        QTest::addColumn<bool>("repaired");
        QTest::newRow("repair") << QList<int>{HostResultOk} << QList<int>{HostModalOk} << true;
        QTest::newRow("repair declined") << QList<int>{HostResultCancel} << QList<int>{} << false;
        QTest::newRow("picker cancelled") << QList<int>{HostResultOk} << QList<int>{0} << false;
    }

    void damagedTableIsRepaired()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QList<int>, pickerAnswers);
        QFETCH(bool, repaired);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            TFakeFileFormHost first;
            QVERIFY(!fixture.Start(first)->Aborted);
        }
        // A tag the contacts' design-time order needs has gone.
        fixture.Engine().Connect()->DeleteIndex(QStringLiteral("data16"), QStringLiteral("CODE"));

        TFakeFileFormHost host;
        host.Answers = answers;
        host.PickerAnswers = pickerAnswers;
        // The fake host only records a rebuild, so this puts the missing index back to let the
        // second attempt at opening succeed. It goes through the global FileForm because it runs
        // during Start, before the local variable has received the form.
        host.OnRebuild = [](const QList<int> &) {
            FileForm->Database()->AddIndex(QStringLiteral("data16"), {"CODE", "CODE", false});
        };
        auto form = fixture.Start(host);

        // Exactly one message is expected even when the repair goes ahead, which shows that the
        // table opened on the next attempt without a second complaint.
        QCOMPARE(host.Messages.size(), 1);
        QCOMPARE(host.Messages[0].Text, CorruptionText(QStringLiteral("CONTACTS")));
        QCOMPARE(host.Messages[0].Kind, THostMessageKind::Warning);
        QCOMPARE(host.Messages[0].Buttons, THostButton::OK | THostButton::Cancel);
        QCOMPARE(form->Aborted, !repaired);
        // The picker depends only on the first answer. With OK and then a cancelled picker,
        // PickerTags holds the one request for tag 16, Rebuilt stays empty, the start is aborted
        // and the contacts stay closed.
        const bool pickerShown = answers.first() == HostResultOk;
        QCOMPARE(host.PickerTags, pickerShown ? QList<QList<int>>{{16}} : QList<QList<int>>{});
        QCOMPARE(host.Rebuilt, repaired ? QList<QList<int>>{{16}} : QList<QList<int>>{});
        // The tables opened before the damaged one stay open either way.
        QVERIFY(form->Appt->Active());
        QCOMPARE(form->Contact->Active(), repaired);
        // The failed open gave back the table's design-time filter.
        QVERIFY(form->Contact->Filtered());
        QCOMPARE(host.StandardFeatures, repaired ? 1 : 0);
    }

    void tableHeldElsewhereOpensNothing_data()
    {
        QTest::addColumn<int>("tag");
        // A finance-charge or contract run holds the bills and their lines; a rebuild may
        // hold the practice record.
        QTest::newRow("bills") << 11;
        QTest::newRow("bill lines") << 12;
        QTest::newRow("practice record") << 1;
    }

    // Another workstation's run that holds a table to itself keeps this one out: it says the
    // files are in use, repairs nothing and leaves no table open; once the run is over the
    // same workstation starts as usual.
    void tableHeldElsewhereOpensNothing()
    {
        QFETCH(int, tag);
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            TFakeFileFormHost first;
            QVERIFY(!fixture.Start(first)->Aborted);
        }
        // A second connection under another workstation's name stands for the other computer.
        // Exclusive use has to be requested before Open, and the hold lasts until run is closed
        // further down.
        auto other = fixture.Engine().Connect(QStringLiteral("BILLING on WS2"));
        TTable run(other.get());
        run.SetTableName(TFileForm::PracticeTableName(tag));
        run.SetExclusive(true);
        run.Open();

        {
            TFakeFileFormHost host;
            auto form = fixture.Start(host);
            QVERIFY(form->Aborted);
            // A table in use must not be mistaken for a damaged one. The only message is the one
            // about files in use, with OK as its single button, and neither the picker nor a
            // rebuild is reached.
            QCOMPARE(host.Texts(), QStringList{FilesInUseText});
            QCOMPARE(host.Messages[0].Kind, THostMessageKind::Error);
            QCOMPARE(host.Messages[0].Buttons, THostButtons(THostButton::OK));
            QVERIFY(host.PickerTags.isEmpty());
            QVERIFY(host.Rebuilt.isEmpty());
            QCOMPARE(host.StandardFeatures, 0);
            // Unlike a declined repair, which keeps the tables opened so far, this outcome closes
            // all of them, so the refused workstation does not stand in the way of the other one's
            // run.
            for (const TTable *table : form->Tables())
                QVERIFY2(!table->Active(), qPrintable(table->objectName()));
            // The refused open gave back the design-time filters.
            QVERIFY(form->Employee->Filtered());
            QVERIFY(form->Patient->Filtered());
        }

        // Ends the exclusive hold. The start that follows runs on the same data with a fresh host,
        // so an empty message list shows that the refusal left nothing behind.
        run.Close();
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);
        QVERIFY(host.Messages.isEmpty());
        QVERIFY(form->Invoice->Active());
        QVERIFY(form->Tran->Active());
        QCOMPARE(host.StandardFeatures, 1);
    }

    // A caption is found from the table's name within the current practice, whatever its case and
    // with or without extension: DATA38 is found as readily as data01.adt. A name that does not
    // belong to the practice comes back unchanged, so there is always something to show.
    void tableCaption_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::newRow("practice record") << "" << "data01.adt" << "Practice Information";
        QTest::newRow("bills") << "" << "data11.adt" << "Billings";
        QTest::newRow("named as the engine names it") << "" << "DATA38" << "Medications";
        QTest::newRow("reports in Spanish") << "SPANISH" << "dataS1.adt" << "Report Options";
        QTest::newRow("another practice's table") << "" << "clinic211.adt" << "clinic211.adt";
        QTest::newRow("not a practice table") << "" << "chart.adt" << "chart.adt";
    }

    void tableCaption()
    {
        QFETCH(QString, language);
        QFETCH(QString, table);
        QFETCH(QString, caption);
        ResetProgramValues();
        PracticeName = QStringLiteral("data");
        LanguageName = language;
        TableExt = QStringLiteral("adt");
        // The cursor has no database and is never opened, since the caption depends on the name
        // alone. PracticeName is data, which is what makes clinic211.adt a foreign table in its
        // row.
        TTable cursor;
        cursor.SetTableName(table);
        QCOMPARE(TableCaption(cursor), caption);
        ResetProgramValues();
    }

    void missingDefaultFilesAreReported()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        QTemporaryDir emptyFolder;
        ProgramFolder = emptyFolder.path() + u'/';
        TFakeFileFormHost host;
        auto form = fixture.Start(host);

        QVERIFY(!form->Aborted);
        // The list is exact, in both content and order. forms1.json is expected twice, and the
        // start goes on after each report, so missing default files cost the practice its default
        // rows but do not stop it from being created.
        QCOMPARE(host.Texts(), (QStringList{CreateQuestion, MissingFileText("forms1.json"),
                                            MissingFileText("images.json"),
                                            MissingFileText("forms1.json"),
                                            MissingFileText("setup30.json")}));
        // Begins at 1 because message 0 is the creation question, which is a confirmation and not
        // an error.
        for (int i = 1; i < host.Messages.size(); ++i)
            QCOMPARE(host.Messages[i].Kind, THostMessageKind::Error);
        QVERIFY(form->NotesHistory->Active());
        // The custom fields do not come from the default files, so all 60 are there even with an
        // empty program folder.
        QCOMPARE(TableRows(*form->Database(), "data15", {"FILE"}).size(), 60);
    }

    // A new practice starts with the shipped vaccine schedule; a practice that keeps vaccine
    // codes of its own is left with them at its next start.
    void newPracticeGetsTheShippedSchedule()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        {
            TFakeFileFormHost first;
            auto form = fixture.Start(first);
            QVERIFY(!form->Aborted);
            QVERIFY2(first.Texts() == QStringList{CreateQuestion},
                     qPrintable(first.Texts().join(u'|')));
            TDatabase &db = *form->Database();
            QCOMPARE(TableRows(db, "data55", {"CODE"}).size(),
                     TDefaultDataFile(QStringLiteral("imm1.json")).Rows().size());
            const auto doses = TableRows(db, "data56", {"CODE"});
            QCOMPARE(doses.size(), TDefaultDataFile(QStringLiteral("imm2.json")).Rows().size());
            QCOMPARE(CountWhere(doses, "CODE", QStringLiteral("DTAP")), 5);
            // The form's own vaccine cursors are closed after loading, which is why the rows are
            // changed below through a separate cursor on data55.
            QVERIFY(!form->ImmLookup->Active() && !form->ImmSchedule->Active());

            TTable lookup(&db);
            lookup.SetTableName(QStringLiteral("data55.adt"));
            lookup.Open();
            // Deletes from the front until the table is empty, going back to the first row each
            // time so that the loop does not depend on where Delete leaves the cursor.
            while (!lookup.IsEmpty()) {
                lookup.First();
                lookup.Delete();
            }
            AddRow(lookup, {{"CODE", "OWN"}, {"DESC", "The practice's own"}});
        }
        TFakeFileFormHost next;
        auto form = fixture.Start(next);
        QVERIFY(!form->Aborted);
        // Still one row after the second start: finding any code is enough for the shipped list to
        // be left out, even though not one of the shipped codes is present.
        const auto codes = TableRows(*form->Database(), "data55", {"CODE"});
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes[0]["CODE"].toString().trimmed(), QStringLiteral("OWN"));
    }

    // Feeds the start a small lookup file with known rows and checks how they are turned into the
    // exam tables. A second start follows before the check, so the result also has to survive a
    // start that finds the tables already built.
    void examLookupsAreBuiltFromLookupRows()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        QTemporaryDir folder;
        // The other default files are copied from the real program folder before ProgramFolder is
        // redirected. Only setup30.json differs, so the lookup rows are under the test's control.
        for (const char *name : {"forms1.json", "forms2.json", "images.json", "setup36.json"})
            QVERIFY(QFile::copy(ProgramFolder + QLatin1String(name),
                                folder.filePath(QLatin1String(name))));
        const auto row = [](const char *type, const char *code, const char *desc1,
                            const char *desc2) {
            return QJsonObject{{"TYPE", type}, {"CODE", code}, {"DESC1", desc1}, {"DESC2", desc2}};
        };
        // The rows are out of order on purpose: A2 comes before A1, and B1 sits between rows of
        // the other exam. Types 91 and 1 are there to catch a comparison that looks at only part
        // of the type; neither T91 nor T1 may turn up in the exam tables.
        WriteJson(folder.filePath("setup30.json"),
                  QJsonArray{row("12", "A2", "Second", "EXAM1"), row("12", "B1", "Other", "EXAM2"),
                             row("12", "A1", "First", "EXAM1"), row("12", "A3", "Third", "EXAM1"),
                             row("9", "hist2", "History", "3"), row("9", "FAMILYHX", "Family", ""),
                             row("9", "HPIPLAN", "Both", "1"), row("9", "XPLANX", "Plan", "2"),
                             row("9", "VITALS", "Vitals", "abc"), row("9", "REVIEW", "Review", "6"),
                             row("9", "SOCIAL", "Social", "4"), row("9", "ADVICE", "Advice", "8"),
                             row("9", "PHYSICAL", "Exam", "7"), row("9", "COMPLAINT", "Why", "9"),
                             row("91", "T91", "Not an exam", "5"), row("1", "T1", "Other", "1")});
        ProgramFolder = folder.path() + u'/';
        {
            TFakeFileFormHost first;
            QVERIFY(!fixture.Start(first)->Aborted);
        }
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(!form->Aborted);

        const auto systems = TableRows(*form->Database(), "data57",
                                        {"CODE", "EXAM", "SYS_ORDER", "SHOWNR", "REQUIRED"});
        // Keyed by code, so the comparison does not depend on the order in which the rows are
        // read.
        QMap<QString, QPair<QString, qint64>> systemOrder;
        for (const QVariantMap &s : systems) {
            const qint64 order = s["SYS_ORDER"].value<TDecimal>().ToInteger();
            systemOrder.insert(s["CODE"].toString(), {s["EXAM"].toString(), order});
            QCOMPARE(s["SHOWNR"].toBool(), true);
            QCOMPARE(s["REQUIRED"].toBool(), false);
        }
        QCOMPARE(systemOrder.size(), 4);
        // The order number counts by code within each exam. EXAM1 gives A1, A2 and A3 the numbers
        // 1, 2 and 3 although the file lists A2 first, and EXAM2 starts again at 1 with B1.
        QCOMPARE(systemOrder["A1"], qMakePair(QStringLiteral("EXAM1"), qint64(1)));
        QCOMPARE(systemOrder["A2"], qMakePair(QStringLiteral("EXAM1"), qint64(2)));
        QCOMPARE(systemOrder["A3"], qMakePair(QStringLiteral("EXAM1"), qint64(3)));
        QCOMPARE(systemOrder["B1"], qMakePair(QStringLiteral("EXAM2"), qint64(1)));

        const auto exams =
            TableRows(*form->Database(), "data58", {"CODE", "DESC", "EXAM_TYPE", "PRINT_ORD"});
        QMap<QString, QPair<QString, QVariant>> examType;
        // An empty PRINT_ORD is kept as an invalid variant and not turned into 0, so that no
        // number and the number 0 remain different in the comparison.
        for (const QVariantMap &e : exams)
            examType.insert(e["CODE"].toString(),
                            {e["EXAM_TYPE"].toString(),
                             e["PRINT_ORD"].isValid()
                                 ? QVariant(e["PRINT_ORD"].value<TDecimal>().ToInteger())
                                 : QVariant()});
        // The exam type is taken from the code: hist2 gives PH in spite of its lower case, XPLANX
        // gives PL from the middle of the word, and HPIPLAN gives HPI, so HPI goes before PLAN.
        // VITALS matches nothing and stays blank. The print order is the number in DESC2; an empty
        // text and "abc" both leave it empty.
        const QMap<QString, QPair<QString, QVariant>> expected{
            {"hist2", {"PH", qint64(3)}},      {"FAMILYHX", {"FH", QVariant()}},
            {"HPIPLAN", {"HPI", qint64(1)}},   {"XPLANX", {"PL", qint64(2)}},
            {"VITALS", {"", QVariant()}},      {"REVIEW", {"ROS", qint64(6)}},
            {"SOCIAL", {"SH", qint64(4)}},     {"ADVICE", {"ADV", qint64(8)}},
            {"PHYSICAL", {"PHYS", qint64(7)}}, {"COMPLAINT", {"CMP", qint64(9)}},
        };
        QCOMPARE(examType, expected);
        // The lookup table is back in its own order after the builds.
        QCOMPARE(form->Lookup->IndexName(), QStringLiteral("KEY"));
        QVERIFY(!form->Lookup->HasRange());
    }

    void serverMarkerIsFoundInAnyCase()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        // The name is in mixed case so that, on a file system that distinguishes case, the marker
        // is found only by a search that ignores it. The file is closed before the start so that
        // its content can be read.
        QFile marker(DataRoot + QStringLiteral("Server.Set"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("*");
        marker.close();
        TFakeFileFormHost host;
        auto form = fixture.Start(host);
        QVERIFY(ClientServerMode);
        QVERIFY(!LocalServerMode);
    }

    // Prepares an encrypted database with one unrelated table, then lets the program start on it.
    // The practice's own tables do not exist yet, so the start has to unlock the file and create
    // them inside it.
    void encryptedDataOpensWithTheKey()
    {
        TPracticeFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture);
        if (fixture.Engine().IsPostgres())
            QSKIP("The key belongs to the embedded engine's data file");
        TConnectionParams params = fixture.Engine().Params();
        params.Key = DataTablePassword();
        // The temporary database object ends with this statement and gives up the file before the
        // form opens it. The key is set on a copy of the fixture's connection values.
        TDatabase(params).CreateTable(QStringLiteral("probe"), QStringLiteral("A,Char,5"));

        TFakeFileFormHost host;
        auto form = std::make_unique<TFileForm>(&host);
        // The form is made and started by hand here. Constructing it does not start anything;
        // FileFormCreate does the work.
        form->FileFormCreate();

        QVERIFY2(!form->Aborted, qPrintable(host.Texts().join(u'|')));
        QVERIFY(form->Database()->IsEncrypted());
        // The probe table shows that the start opened the existing encrypted file and did not put
        // a new one in its place.
        QVERIFY(form->Database()->TableExists(QStringLiteral("probe")));
        QVERIFY(form->Firm->Active());
    }
};

// Supplies main with an application object and runs the class. Because the class with Q_OBJECT is
// defined in a source file, the moc file has to be included after the definition or its
// meta-object code would be missing at link time.
QTEST_MAIN(TstFileForm)
#include "tst_fileform.moc"
