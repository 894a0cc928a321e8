/*
 * Prints custom report definitions, forms, label sheets and column reports, against a practice
 * with known records and compares the output with what is expected. A printing test stores a
 * definition with Define, and AddColumn for column reports, loads it into a TRun, prints, and
 * reads back the items on the form's page table; TTextRun reads the lines of a text file instead.
 * The tests share one practice, and Qt runs the slots in the order they are declared, so rows left
 * by one test are there for the next. Patients added along the way are deleted again, because
 * several tests expect exactly the first three; billing lines stay and are picked out by filters.
 */
#include "reportfixture.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "reports/customprintrun.h"
#include "reports/labeloptionsform.h"
#include "reports/recordfilter.h"

#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fixed moment, 5 March 2024 at 13:05, that a run gets both as its clock and as its report
// date, so nothing printed from the time of day can differ between two test runs.
QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5));
}

// A run of one definition on a fresh preview report form.
class TRun
{
public:
    // The form comes first because Load hands it to the interpreter. Label options are switched
    // off here, so a label definition starts printing without a dialog unless a test turns the
    // question on.
    TRun()
    {
        Form = NewTestReportForm(true);
        Run.Open();
        Run.AskLabelOptions = false;
        Run.Interpreter.Clock = PinnedNow;
        Run.Interpreter.ReportDate = PinnedNow();
    }
    // Closing the form may only post its deletion. Sending the deferred deletes at once destroys
    // such a form here instead of leaving it alive into the next run.
    ~TRun()
    {
        if (Form)
            Form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Loads a stored definition and then connects the form: StartReport begins the page table, and
    // the interpreter prints into it from there on. On false the report has not been started and
    // the interpreter has no form, so a test must check the result before it prints.
    bool Load(const QString &code)
    {
        if (!Run.LoadDefinition(code))
            return false;
        Form->StartReport();
        Run.Interpreter.Report = Form;
        return true;
    }
    // Passes the filters on as parallel lists, where entry n of each list describes filter n. The
    // order is files, values, operators, fields, so the values stand before the operators.
    void PrintForm(const QStringList &files = {}, const QStringList &values = {},
                   const QList<int> &ops = {}, const QStringList &fields = {})
    {
        Run.PrintForm(files, values, ops, fields);
    }
    QList<TStoredItem> Items() { return StoredItems(*Form); }
    QList<TStoredItem> Texts() { return StoredTexts(*Form); }
    QStringList TextList() { return StoredTextList(*Form); }
    int PageEnds() { return StoredPageEnds(*Form); }

    // A guarded pointer, because the form can be destroyed while the run still exists; it then
    // turns null, which the destructor and TTextRun::Lines test for.
    QPointer<TReportForm> Form;
    TCustomPrintRun Run;
};

// A column report written to a text file; its lines without trailing blanks.
class TTextRun : public TRun
{
public:
    // The base constructor has already made the form, and Load starts the report later, so text
    // mode and the file name are in place before StartReport.
    TTextRun()
    {
        Form->TextFileMode = true;
        Form->TextFileName = Dir.filePath(QStringLiteral("report.txt"));
    }
    // Ends the report so that the file is complete, then reads it, which makes this the last step
    // of a test. Anything wanted from the form, such as its column widths, has to be read before.
    // Empty lines inside the report are kept, since the sub-total test expects them; those at the
    // end are dropped.
    QStringList Lines()
    {
        Form->EndReport();
        // EndReport may have taken the form with it, so the name is built again from the folder
        // when the pointer is null.
        QFile file(Form ? Form->TextFileName : Dir.filePath(QStringLiteral("report.txt")));
        // The marker text makes a comparison fail with a readable reason instead of looking like
        // an empty report.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<no file>")};
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            QString text = line;
            text.remove(u'\r');
            while (text.endsWith(u' '))
                text.chop(1);
            lines << text;
        }
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The lines after the heading's blank line and three title lines.
    QStringList Body(int headingLines)
    {
        // With two heading lines the skip is 2 + 1 + 3 = 6, the index at which
        // columnLayoutAndHeadings finds its first patient. Body(0) starts at index 4.
        return Lines().mid(headingLines + 1 + 3);
    }
    QTemporaryDir Dir;
};

} // namespace

// Qt runs the private slots that return nothing and take no arguments, so LabelTemplate, which
// does neither, can stand among them as a helper. filters_data is called to supply the rows for
// filters.
class TstCustomPrint : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    // Record numbers of ADAMS, BAKER and CLARK in that order, so at(1) is BAKER.
    QList<qint64> m_patientRecords;

    TFileForm &Data() { return *FileForm; }

    // Replaces the definition stored under a code, so a test can define the same code several
    // times, as the loops do. It also removes the columns left under that code, which means
    // AddColumn has to be called after it. Empty form data leaves FORMDATA unset, as for column
    // reports.
    void Define(const QString &code, const QString &type, const QVariantMap &fields,
                const QString &formData = {})
    {
        QVariantMap row = fields;
        row.insert("CODE", code);
        row.insert("TYPE", type);
        if (!formData.isEmpty())
            row.insert("FORMDATA", formData);
        // Working on cursors of its own keeps the shared report tables on the records where they
        // stand.
        TTable cursor;
        CloneTableSettings(cursor, *Data().ReportHeader);
        cursor.Open();
        if (cursor.Locate(QStringLiteral("CODE"), {code}))
            cursor.Delete();
        AddRow(cursor, row);
        TTable columns;
        CloneTableSettings(columns, *Data().ReportColumn);
        columns.Open();
        // A definition can have many columns, and Locate finds one at a time, so the search is
        // repeated until no row with the code is left.
        while (columns.Locate(QStringLiteral("CODE"), {code}))
            columns.Delete();
    }
    void AddColumn(const QString &code, int number, const QString &file, const QString &field,
                   double width, const QVariantMap &more = {})
    {
        // Starting from the extra fields lets the five named arguments win should a key appear in
        // both.
        QVariantMap row = more;
        row.insert("CODE", code);
        row.insert("COLUMN", number);
        row.insert("FILE", file);
        row.insert("FIELD", field);
        row.insert("WIDTH", width);
        AddThroughOwnCursor(*Data().ReportColumn, row);
    }
    std::unique_ptr<TTable> Cursor(TTable &shared, const QString &index = {})
    {
        return OwnCursor(shared, index);
    }

private slots:
    void initTestCase()
    {
        // A fixed default locale keeps text that depends on it, such as dates and amounts, the
        // same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // A skip in initTestCase makes Qt pass over all the tests, so none of them runs without an
        // open practice.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // The same day as PinnedNow, for code that asks the date routines instead of the
        // interpreter.
        SetDateClock([] { return QDate(2024, 3, 5); });
        TFileForm &f = Data();
        // The three patients differ in REF_CODE on purpose: ADAMS names the contact DRWHO added
        // below, BAKER names a code that does not exist, and CLARK has none. The tests of
        // secondary files need all three cases.
        m_patientRecords << AddThroughOwnCursor(
            *f.Patient, {{"CODE", "ADAMS"}, {"LASTNAME", "ADAMS"}, {"FIRSTNAME", "ANN"},
                         {"FULLNAME", "ADAMS, ANN"}, {"ADDRESS1", "1 Elm St"}, {"CITY", "Salem"},
                         {"STATE", "OR"}, {"ZIP", "97301"}, {"REF_CODE", "DRWHO"}});
        m_patientRecords << AddThroughOwnCursor(
            *f.Patient, {{"CODE", "BAKER"}, {"LASTNAME", "BAKER"}, {"FIRSTNAME", "BOB"},
                         {"FULLNAME", "BAKER, BOB"}, {"ADDRESS1", "2 Oak St"}, {"CITY", "Bend"},
                         {"STATE", "OR"}, {"ZIP", "97701"}, {"REF_CODE", "NOBODY"}});
        m_patientRecords << AddThroughOwnCursor(
            *f.Patient, {{"CODE", "CLARK"}, {"LASTNAME", "CLARK"}, {"FIRSTNAME", "CAL"},
                         {"FULLNAME", "CLARK, CAL"}, {"ADDRESS1", "3 Ash St"}, {"CITY", "Hood"},
                         {"STATE", "OR"}, {"ZIP", "97031"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "DRWHO"}, {"TYPE", "R"}, {"LASTNAME", "WHO"},
                                         {"FULLNAME", "DR WHO"}});
    }

    void cleanupTestCase()
    {
        m_practice.Stop();
    }

    // -----------------------------------------------------------------------------------
    // Filters

    void filters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("stored");
        // The operators by number, as the rows show them: 0 equal, 1 not equal, 2 less, 3 greater,
        // 4 contains, 5 whole word.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("passes");
        const QVariant smithJones = QStringLiteral("Smith-Jones");
        // Case does not count, and the hyphen ends the word just as a blank does in the next row.
        QTest::newRow("whole word, hyphen") << "LASTNAME" << smithJones << 5 << "SMITH" << true;
        QTest::newRow("whole word, blank") << "LASTNAME" << QVariant("JOHN SMITH") << 5 << "SMITH" << true;
        QTest::newRow("whole word, longer word") << "LASTNAME" << QVariant("SMITHSON") << 5 << "SMITH" << false;
        QTest::newRow("whole word, inside") << "LASTNAME" << QVariant("SMITH") << 5 << "MITH" << false;
        QTest::newRow("contains, inside") << "LASTNAME" << QVariant("SMITH") << 4 << "MITH" << true;
        // Only the first place where the text occurs is looked at. In SMITHS SMITH that is the
        // start of SMITHS, where an S follows, so the record fails although its second word
        // matches.
        QTest::newRow("whole word, first only") << "LASTNAME" << QVariant("SMITHS SMITH") << 5 << "SMITH" << false;
        QTest::newRow("equal, trimmed and upper") << "LASTNAME" << QVariant("smith ") << 0 << "SMITH" << true;
        QTest::newRow("equal, quote in the value") << "LASTNAME" << QVariant("O'Neil") << 0 << "O'NEIL" << true;
        QTest::newRow("less, no case") << "LASTNAME" << QVariant("adams") << 2 << "BAKER" << true;
        // A value without a year is compared by month and day alone. 3 July 1990 comes before
        // 07/04, and so does 1 January 2030 two rows down, although its year is later.
        QTest::newRow("month-day before July 4") << "BIRTHDATE" << QVariant(QDate(1990, 7, 3)) << 2 << "07/04" << true;
        QTest::newRow("month-day July 4 itself") << "BIRTHDATE" << QVariant(QDate(2021, 7, 4)) << 2 << "07/04" << false;
        QTest::newRow("month-day later year") << "BIRTHDATE" << QVariant(QDate(2030, 1, 1)) << 2 << "07/04" << true;
        QTest::newRow("whole date equal") << "BIRTHDATE" << QVariant(QDate(2023, 12, 25)) << 0 << "12/25/2023" << true;
        QTest::newRow("whole date other year") << "BIRTHDATE" << QVariant(QDate(2022, 12, 25)) << 0 << "12/25/2023" << false;
        // The contains operator does not narrow a date field: the record passes although no date
        // holds an X.
        QTest::newRow("date contains") << "BIRTHDATE" << QVariant(QDate(2022, 1, 1)) << 4 << "X" << true;
        QTest::newRow("logical not equal Y, true") << "INACTIVE" << QVariant(true) << 1 << "Y" << false;
        QTest::newRow("logical not equal Y, false") << "INACTIVE" << QVariant(false) << 1 << "Y" << true;
        QTest::newRow("logical equal YES") << "INACTIVE" << QVariant(true) << 0 << "YES" << true;
        // Greater has no meaning of its own for a logical field and acts as equal, so true passes
        // against T.
        QTest::newRow("logical greater keeps equality") << "INACTIVE" << QVariant(true) << 3 << "T" << true;
        QTest::newRow("floating greater") << "BALANCE" << QVariant(10.5) << 3 << "10.4" << true;
        // The two numbers differ by 0.0000001, which still counts as equal.
        QTest::newRow("floating within tolerance") << "BALANCE" << QVariant(10.5) << 0 << "10.5000001" << true;
    }

    void filters()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, stored);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(bool, passes);
        auto patient = Cursor(*Data().Patient);
        // The record is only pending while the filter reads it, and Cancel drops it at the end, so
        // no ZZFILTER patient reaches the table and the rows of the test do not affect each other.
        patient->Append();
        patient->FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("ZZFILTER"));
        patient->FieldByName(field).SetValue(stored);
        TRecordFilter filter{patient.get(), field, op, value};
        QCOMPARE(RecordPassesFilter(filter), passes);
        patient->Cancel();
    }

    void integerFilterContainsPassesEveryRecord()
    {
        auto bill = Cursor(*Data().Invoice);
        bill->Append();
        bill->FieldByName(QStringLiteral("INS1_BATCH")).SetAsInteger(7);
        // The batch is 7 and the value 99, yet the record passes: as with dates, the contains
        // operator lets integer fields through. With equal, a value that is not a number, such as
        // X, does not match 7.
        QVERIFY(RecordPassesFilter({bill.get(), QStringLiteral("INS1_BATCH"), 4, QStringLiteral("99")}));
        QVERIFY(RecordPassesFilter({bill.get(), QStringLiteral("INS1_BATCH"), 0, QStringLiteral("7")}));
        QVERIFY(!RecordPassesFilter({bill.get(), QStringLiteral("INS1_BATCH"), 0, QStringLiteral("8")}));
        QVERIFY(!RecordPassesFilter({bill.get(), QStringLiteral("INS1_BATCH"), 0, QStringLiteral("X")}));
        bill->Cancel();
    }

    void filterPresets()
    {
        TCustomPrintRun run;
        run.Open();
        // An operator of -1, which stands for nothing chosen, becomes 0. The comparison covers the
        // whole list, so it also shows that a run has five filters.
        run.SetFilterOps({0, 3, -1, 2, 1});
        QList<int> ops;
        for (const TRecordFilter &filter : run.Filters)
            ops << filter.Op;
        QCOMPARE(ops, (QList<int>{0, 3, 0, 2, 1}));
        // A list shorter than the filters changes only the entries it has, so filter 1 keeps its
        // 3.
        run.SetFilterOps({0});
        QCOMPARE(run.Filters[1].Op, 3);
        // Values are trimmed, put in upper case and cut to 20 characters: the second has 25 and
        // loses its last five.
        run.SetFilterValues({QStringLiteral("  smith  "), QStringLiteral("A123456789012345678901234")});
        QCOMPARE(run.Filters[0].Value, QStringLiteral("SMITH"));
        QCOMPARE(run.Filters[1].Value, QStringLiteral("A1234567890123456789"));
        QCOMPARE(run.Filters[2].Value, QString());
        // File names are matched without regard to case or surrounding blanks, and the filter then
        // points at the practice's shared table.
        run.SetFilterFiles({QStringLiteral(" patient ")});
        QCOMPARE(run.Filters[0].Table, Data().Patient);
    }

    // -----------------------------------------------------------------------------------
    // Forms

    void formPerRecord()
    {
        // The heading belongs to the form, not to the report, so it is printed again for each
        // record that gets a form.
        const QString tpl = QStringLiteral(
            "[FONTS]\nFont 1 = Arial, 10\n[END\n[FORMHEADING]\n[\"Heading\",0,0,2,left,1]\n[END\n"
            "[FORMDETAIL]\n[PATIENT:LASTNAME,0,1,2,left,1]\n[END");
        Define(QStringLiteral("FORMTEST"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}}, tpl);
        {
            TRun run;
            QVERIFY(run.Load(QStringLiteral("FORMTEST")));
            run.PrintForm();
            QCOMPARE(run.TextList(), (QStringList{"Heading", "ADAMS", "Heading", "BAKER",
                                                  "Heading", "CLARK"}));
            QList<int> pages;
            for (const TStoredItem &item : run.Texts())
                pages << item.page;
            // The heading and the detail of a patient share a page, and each patient starts a new
            // one.
            QCOMPARE(pages, (QList<int>{1, 1, 2, 2, 3, 3}));
        }
        {
            TRun run;
            // A record number here limits the run to that one record, in this case BAKER.
            run.Run.SingleRecord = m_patientRecords.at(1);
            QVERIFY(run.Load(QStringLiteral("FORMTEST")));
            run.PrintForm();
            QCOMPARE(run.TextList(), (QStringList{"Heading", "BAKER"}));
        }
        {
            // A filter that fails prints no page for that record.
            TRun run;
            QVERIFY(run.Load(QStringLiteral("FORMTEST")));
            run.PrintForm({QStringLiteral("Patient")}, {QStringLiteral("BAKER")}, {1},
                          {QStringLiteral("CODE")});
            QCOMPARE(run.TextList(), (QStringList{"Heading", "ADAMS", "Heading", "CLARK"}));
        }
    }

    void repeatInsideDetailPrintsOneFormPerBill()
    {
        // Five lines on two bills. The filter below takes invoices above 500, which is enough only
        // because the tests that add higher invoice numbers come later in the class.
        TFileForm &f = Data();
        for (int line = 0; line < 3; ++line)
            AddThroughOwnCursor(*f.Tran, {{"INVOICE", 501}, {"PATIENT", "ADAMS"},
                                          {"CODE", QStringLiteral("L%1").arg(line)},
                                          {"DATE", QDate(2024, 2, 1)}});
        for (int line = 0; line < 2; ++line)
            AddThroughOwnCursor(*f.Tran, {{"INVOICE", 502}, {"PATIENT", "BAKER"},
                                          {"CODE", QStringLiteral("M%1").arg(line)},
                                          {"DATE", QDate(2024, 2, 2)}});
        // The inner [END closes the repeat and the last one closes the detail. The repeat prints a
        // line for each record while INVOICE stays the same.
        const QString tpl = QStringLiteral(
            "[FORMHEADING]\n[\"Bill\",0,0,2,left,0]\n[END\n"
            "[FORMDETAIL]\n[REPEATON BILLDETAIL:INVOICE]\n[BILLDETAIL:CODE,0,0,2,left,0];\n[END\n[END");
        Define(QStringLiteral("BILLFORM"), QStringLiteral("F"),
               {{"PRI_FILE", "Billing Detail"}, {"PRI_KEY", "INVOICE"}}, tpl);
        TRun run;
        QVERIFY(run.Load(QStringLiteral("BILLFORM")));
        run.PrintForm({QStringLiteral("Billing Detail")}, {QStringLiteral("500")}, {3},
                      {QStringLiteral("INVOICE")});
        // The repeat uses up the lines it prints, so the run goes on with the next bill: L1 and L2
        // do not start forms of their own.
        QCOMPARE(run.TextList(), (QStringList{"Bill", "L0", "L1", "L2", "Bill", "M0", "M1"}));
    }

    void secondaryFileStandsOnNoRecordWithoutItsKey()
    {
        const QString tpl = QStringLiteral(
            "[FORMDETAIL]\n[PATIENT:CODE+\"=\"+ADDRESS:FULLNAME,0,0,3,left,0]\n[END");
        Define(QStringLiteral("REFFORM"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}, {"SEC_FILE1", "Address"},
                {"SEC_KEY1", "CODE"}, {"REL_FILE1", "Patient"}, {"REL_KEY1", "REF_CODE"}},
               tpl);
        // The shared contact table stands on a contact before the run.
        Data().Contact->Open();
        // Were the run to use the table's current position when a key finds nothing, this
        // contact's name would appear after BAKER= and CLARK=.
        Data().Contact->First();
        TRun run;
        QVERIFY(run.Load(QStringLiteral("REFFORM")));
        run.PrintForm();
        QCOMPARE(run.TextList(), (QStringList{"ADAMS=DR WHO", "BAKER=", "CLARK="}));
        // Its filter fields count as empty there, not as the previous record's.
        TRun filtered;
        QVERIFY(filtered.Load(QStringLiteral("REFFORM")));
        // An empty value with the equal operator is a real condition here. It drops ADAMS, whose
        // contact has a name, and keeps the two patients without a contact.
        filtered.PrintForm({QStringLiteral("Address")}, {QString()}, {0}, {QStringLiteral("FULLNAME")});
        QCOMPARE(filtered.TextList(), (QStringList{"BAKER=", "CLARK="}));
        // Without a related file nothing keys it: it stands on no record for every record.
        Define(QStringLiteral("NORELATED"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}, {"SEC_FILE1", "Address"},
                {"SEC_KEY1", "CODE"}},
               tpl);
        // DRWHO is chosen because it has a name to print, so a position left over from here would
        // show in the output.
        QVERIFY(Data().Contact->Locate(QStringLiteral("CODE"), {QStringLiteral("DRWHO")}));
        TRun unrelated;
        QVERIFY(unrelated.Load(QStringLiteral("NORELATED")));
        unrelated.PrintForm();
        QCOMPARE(unrelated.TextList(), (QStringList{"ADAMS=", "BAKER=", "CLARK="}));
    }

    void secondaryFileOnThePrimaryLeavesTheRunAlone()
    {
        // The secondary is the primary itself: keying it must not move the run's record.
        Define(QStringLiteral("SELFREF"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}, {"SEC_FILE1", "Patient"},
                {"SEC_KEY1", "CODE"}, {"REL_FILE1", "Patient"}, {"REL_KEY1", "REF_CODE"}},
               QStringLiteral("[FORMDETAIL]\n[PATIENT:CODE,0,0,3,left,0]\n[END"));
        // DRWHO and NOBODY are contact codes or no codes at all, so looking them up among the
        // patients fails; the run must still go on from ADAMS to BAKER and CLARK.
        TRun run;
        QVERIFY(run.Load(QStringLiteral("SELFREF")));
        run.PrintForm();
        QCOMPARE(run.TextList(), (QStringList{"ADAMS", "BAKER", "CLARK"}));
    }

    void clientFilesFollowTheResponsiblePartysType()
    {
        TFileForm &f = Data();
        QList<qint64> added;
        // CLIENTTYPE and INS1_GTYPE decide where a code is looked up: G among the contacts, P
        // among the patients. ZCG and ZCP use the two types the opposite way round, so a mix-up of
        // the fields would show. ZCX names a contact that does not exist and no second party,
        // hence two empty names.
        AddThroughOwnCursor(*f.Contact, {{"CODE", "GUAR1"}, {"TYPE", "G"}, {"FULLNAME", "GUARANTOR ONE"}});
        added << AddThroughOwnCursor(*f.Patient, {{"CODE", "ZCG"}, {"LASTNAME", "ZCG"}, {"CLIENTTYPE", "G"},
                                         {"CLIENT", "GUAR1"}, {"INS1_GTYPE", "P"}, {"INS1_GUAR", "ADAMS"}});
        added << AddThroughOwnCursor(*f.Patient, {{"CODE", "ZCP"}, {"LASTNAME", "ZCP"}, {"CLIENTTYPE", "P"},
                                         {"CLIENT", "BAKER"}, {"INS1_GTYPE", "G"}, {"INS1_GUAR", "GUAR1"}});
        added << AddThroughOwnCursor(*f.Patient, {{"CODE", "ZCX"}, {"LASTNAME", "ZCX"}, {"CLIENTTYPE", "G"},
                                         {"CLIENT", "NOSUCH"}});
        const QString tpl = QStringLiteral(
            "[FORMDETAIL]\n[PATIENT:CODE+\"/\"+CLIENT:FULLNAME+\"/\"+CLIENTPRIMARY:FULLNAME,0,0,4,left,0]\n[END");
        Define(QStringLiteral("CLIENTS"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"},
                {"SEC_FILE1", "Client"}, {"SEC_KEY1", "CODE"}, {"REL_FILE1", "Patient"}, {"REL_KEY1", "CLIENT"},
                {"SEC_FILE2", "Client Primary"}, {"SEC_KEY2", "CODE"}, {"REL_FILE2", "Patient"},
                {"REL_KEY2", "INS1_GUAR"}},
               tpl);
        TRun run;
        QVERIFY(run.Load(QStringLiteral("CLIENTS")));
        run.PrintForm({QStringLiteral("Patient")}, {QStringLiteral("ZC")}, {4}, {QStringLiteral("CODE")});
        QCOMPARE(run.TextList(), (QStringList{"ZCG/GUARANTOR ONE/ADAMS, ANN", "ZCP/BAKER, BOB/GUARANTOR ONE",
                                              "ZCX//"}));
        // Later tests print the patient file without a filter and count on three patients, so
        // these have to go.
        auto patients = OwnCursor(*f.Patient);
        for (qint64 recno : added)
            if (GotoRecord(*patients, recno))
                patients->Delete();
    }

    void bandsBreakPagesAndRepeatTheHeading()
    {
        // The two definitions differ only in the DETAIL line put in for %1; BANDHEIGHT alone does
        // not turn bands on. With bands the records follow each other down the page, without them
        // each has its own.
        const QString body = QStringLiteral(
            "[MARGINS]\nTOP=0.5\nBOTTOM=0.5\n%1BANDHEIGHT=1.5\n[END\n"
            "[FORMHEADING]\n[\"Title\",0,0,2,left,0];\n[END\n"
            "[FORMDETAIL]\n[PATIENT:LASTNAME,0,0,2,left,0];\n[END");
        Define(QStringLiteral("BANDS"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}}, body.arg(QStringLiteral("DETAIL\n")));
        Define(QStringLiteral("NOBANDS"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}}, body.arg(QString()));
        {
            TRun run;
            QVERIFY(run.Load(QStringLiteral("BANDS")));
            // Two lines and a band fit above the page's bottom limit, not three.
            run.Form->PageHeight = 2.3;
            // The height was changed after Load had started the report, so the page limits are
            // worked out again before anything is printed.
            run.Form->SetPageMetrics();
            run.PrintForm();
            QCOMPARE(run.TextList(), (QStringList{"Title", "ADAMS", "BAKER", "Title", "CLARK"}));
            const QList<TStoredItem> texts = run.Texts();
            QCOMPARE(texts.at(3).page, 2);
            QCOMPARE(texts.at(4).page, 2);
        }
        {
            TRun run;
            QVERIFY(run.Load(QStringLiteral("NOBANDS")));
            run.PrintForm();
            // Page ends stand between the forms: three forms give two, as none follows the last.
            QCOMPARE(run.PageEnds(), 2);
            QCOMPARE(run.TextList(), (QStringList{"Title", "ADAMS", "Title", "BAKER", "Title", "CLARK"}));
        }
    }

    // -----------------------------------------------------------------------------------
    // Label sheets

    QString LabelTemplate(const QString &across)
    {
        // The margins leave 7.5 by 10 inches of the sheet. Three labels across are then 2.5 inches
        // or 180 points wide, and ten down are 1 inch or 72 points high, the steps the label tests
        // expect.
        return QStringLiteral(
                   "[MARGINS]\nTOP=0.5\nLEFT=0.5\nRIGHT=0.5\nBOTTOM=0.5\n[END\n"
                   "[LABELSHEET]\nWIDTH=8.5\nHEIGHT=11\nLABELSACCROSS=%1\nLABELSDOWN=10\n[END\n"
                   "[LABELMARGINS]\nTOP=0\nLEFT=0\n[END\n"
                   "[FORMDETAIL]\n[PATIENT:CODE,0,0,2,left,0]\n[END")
            .arg(across);
    }

    void labelGeometry()
    {
        TFileForm &f = Data();
        TTable patients;
        CloneTableSettings(patients, *f.Patient);
        patients.Open();
        QList<qint64> added;
        // One label more than the 3 x 10 that fit on a sheet. The two-digit numbers make the order
        // by CODE the same as the order of the index.
        for (int n = 0; n < 31; ++n)
            added << AddThroughOwnCursor(*f.Patient, {{"CODE", QStringLiteral("LB%1").arg(n, 2, 10, QChar(u'0'))},
                                                     {"LASTNAME", "LABEL"}});
        Define(QStringLiteral("LABELTEST"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}, {"LABEL", true}},
               LabelTemplate(QStringLiteral("3")));
        TRun run;
        QVERIFY(run.Load(QStringLiteral("LABELTEST")));
        run.PrintForm({QStringLiteral("Patient")}, {QStringLiteral("LB")}, {4}, {QStringLiteral("CODE")});
        const QList<TStoredItem> texts = run.Texts();
        QCOMPARE(texts.size(), 31);
        QCOMPARE(texts.at(4).text, QStringLiteral("LB04"));
        // Labels fill a row before the next one starts. Index 4 is therefore row 1, column 1,
        // counted from 0, at 1 x 180 and 1 x 72 points from the margins.
        QCOMPARE(texts.at(4).col, 180);
        QCOMPARE(texts.at(4).row, 72);
        QCOMPARE(texts.at(29).page, 1);
        // Index 30 is the 31st label, which opens the second sheet at its first place.
        QCOMPARE(texts.at(30).page, 2);
        QCOMPARE(texts.at(30).row, 0);
        QCOMPARE(texts.at(30).col, 0);
        // The records that failed the filter (the fixture's other patients) took no label.
        QCOMPARE(texts.at(0).col, 0);
        QCOMPARE(texts.at(0).row, 0);
        for (qint64 recno : added)
            if (GotoRecord(patients, recno))
                patients.Delete();
    }

    void labelOptionsAndZeroAcross()
    {
        Define(QStringLiteral("LABELTEST"), QStringLiteral("F"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}, {"LABEL", true}},
               LabelTemplate(QStringLiteral("3")));
        // The first two labels' places after answering "Label Options" with a row and column.
        const auto firstTwo = [](const char *row, const char *column) {
            // The recorder has to exist before the run prints, so that it answers the dialog in
            // the user's place.
            TDialogRecorder dialogs;
            dialogs.Answer([&](QDialog &dialog) {
                auto &options = static_cast<TLabelOptionsForm &>(dialog);
                options.MaskEditRow->setText(QLatin1String(row));
                options.MaskEditCol->setText(QLatin1String(column));
                options.BitBtnOKClick();
                return options.result();
            });
            TRun run;
            run.Run.AskLabelOptions = true;
            QList<int> places;
            // An empty list matches none of the expected ones, so a failed load fails the
            // comparison in the caller.
            if (!run.Load(QStringLiteral("LABELTEST")))
                return places;
            run.PrintForm();
            const QList<TStoredItem> texts = run.Texts();
            // The list starts with the number of dialogs and of labels, followed by column and row
            // of the first two labels. One dialog for three patients shows that the question is
            // asked once per run, not per label.
            places << int(dialogs.Count()) << int(texts.size());
            for (int i = 0; i < 2 && i < texts.size(); ++i)
                places << texts.at(i).col << texts.at(i).row;
            return places;
        };
        // r = 1, c = 2, then the next row.
        QCOMPARE(firstTwo("2", "3"), (QList<int>{1, 3, 360, 72, 0, 144}));
        // A start outside the sheet starts on its edge.
        QCOMPARE(firstTwo("-1", "9"), (QList<int>{1, 3, 360, 0, 0, 72}));
        {
            TDialogRecorder dialogs;
            dialogs.Answer([](QDialog &dialog) {
                static_cast<TLabelOptionsForm &>(dialog).BitBtnOKClick();
                return dialog.result();
            });
            // Starting from -1 shows that the answer really writes both values. Left as it opens,
            // the dialog gives the first label of the sheet.
            int row = -1, column = -1;
            QVERIFY(TLabelOptionsForm::AskStartPosition(row, column));
            QCOMPARE(row, 0);
            QCOMPARE(column, 0);
        }
        {
            Define(QStringLiteral("LABELZERO"), QStringLiteral("F"),
                   {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}, {"LABEL", true}},
                   LabelTemplate(QStringLiteral("0")));
            TRun run;
            QVERIFY(run.Load(QStringLiteral("LABELZERO")));
            run.PrintForm();
            const QList<TStoredItem> texts = run.Texts();
            QCOMPARE(texts.size(), 3);
            // Zero labels across are taken as one, so the labels stand below each other in a
            // single column.
            QCOMPARE(texts.at(1).col, 0);
            QCOMPARE(texts.at(1).row, 72);
        }
    }

    // -----------------------------------------------------------------------------------
    // Column reports

    void columnLayoutAndHeadings()
    {
        TFileForm &f = Data();
        f.Firm->Edit();
        f.Firm->FieldByName(QStringLiteral("BANK_ACCT")).SetAsString(QStringLiteral("12345"));
        f.Firm->Post();
        Define(QStringLiteral("COLTEST"), QStringLiteral("C"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"}, {"COL_SPACE", 0.25},
                {"HEADING1", "{Bank Account}"}, {"HEADING2", " {practice name} "}});
        AddColumn(QStringLiteral("COLTEST"), 1, QStringLiteral("Patient"), QStringLiteral("CODE"), 1.5,
                  {{"TITLE1", "Code"}});
        AddColumn(QStringLiteral("COLTEST"), 2, QStringLiteral("Patient"), QStringLiteral("LASTNAME"), 2);
        AddColumn(QStringLiteral("COLTEST"), 3, QStringLiteral("Patient"), QStringLiteral("CITY"), 1);
        TTextRun run;
        QVERIFY(run.Load(QStringLiteral("COLTEST")));
        run.Run.PrintColumnReport();
        // Three columns with a spacer between each two make five. The widths are inches times 72:
        // 1.5 gives 108, the 0.25 spacing gives 18, and 2 gives 144.
        QCOMPARE(run.Form->ColumnCount, 5);
        const QList<int> widths(run.Form->ColumnWidth.begin(), run.Form->ColumnWidth.begin() + 5);
        QCOMPARE(widths, (QList<int>{108, 18, 144, 18, 72}));
        QCOMPARE(run.Form->FontName[0], QStringLiteral("Arial"));
        // The test form came with size 9 in this slot, so the 10 was set by the run.
        QCOMPARE(run.Form->FontSize[0], 10);
        const QStringList lines = run.Lines();
        // The names in braces are replaced from the practice's own record, whatever their case,
        // and the account number gets a label in front. Two headings, an empty line and three
        // title lines put the first patient at index 6.
        QCOMPARE(lines.value(0).trimmed(), QStringLiteral("Account Number:12345"));
        QCOMPARE(lines.value(1).trimmed(), QStringLiteral("Lakeside Family Practice"));
        QCOMPARE(lines.value(3).trimmed(), QStringLiteral("Code"));
        QCOMPARE(lines.mid(6).size(), 3);
        QVERIFY(lines.value(6).startsWith(QStringLiteral("ADAMS")));
    }

    void sortExpression()
    {
        Define(QStringLiteral("SORTTEST"), QStringLiteral("C"),
               {{"PRI_FILE", "Billing Detail"}, {"SORT_FLD1", "DATE"}, {"SORT_FLD2", "amount"}});
        TRun run;
        QVERIFY(run.Load(QStringLiteral("SORTTEST")));
        // The sort key is a text, so each field is turned into one that sorts properly as text: a
        // date by DTOS as year, month, day, and a number by STR with a fixed width. The table
        // supplies the field types, and the lower-case name comes out in upper case.
        QCOMPARE(run.Run.SortExpression(*Data().Tran), QStringLiteral("DTOS(DATE)+STR(AMOUNT,20,5)"));
    }

    void unknownSortFieldEndsTheRun()
    {
        Define(QStringLiteral("BADSORT"), QStringLiteral("C"),
               {{"PRI_FILE", "Patient"}, {"SORT_FLD1", "LASTNAME"}, {"SORT_FLD2", "NOSUCH"}});
        AddColumn(QStringLiteral("BADSORT"), 1, QStringLiteral("Patient"), QStringLiteral("CODE"), 1);
        TRun run;
        QVERIFY(run.Load(QStringLiteral("BADSORT")));
        try {
            run.Run.PrintColumnReport();
            QFAIL("the run went on");
        } catch (const EDatabaseError &error) {
            QVERIFY2(error.Message().contains(QStringLiteral("NOSUCH")), qPrintable(error.Message()));
        }
        // The error leaves the run tidy: its sorted data is closed, while the column that was read
        // stays loaded.
        QVERIFY(!run.Run.TableData->Active());
        QCOMPARE(run.Run.ColumnTotal(), 1);
    }

    void subTotalsAndGrandTotals()
    {
        TFileForm &f = Data();
        const QList<QVariantMap> lines = {
            {{"INVOICE", 701}, {"PATIENT", "A"}, {"CODE", "S1"}, {"EXTENDED", 10.0}, {"DATE", QDate(2025, 1, 1)}},
            {{"INVOICE", 702}, {"PATIENT", "A"}, {"CODE", "S2"}, {"EXTENDED", 0.0}, {"DATE", QDate(2025, 1, 2)}},
            {{"INVOICE", 703}, {"PATIENT", "B"}, {"CODE", "S3"}, {"EXTENDED", 5.5}, {"DATE", QDate(2025, 1, 3)}},
        };
        // Invoice 702 has an amount of zero, which prints as blank; that is why its line below
        // reads A 702 S2.
        for (const QVariantMap &line : lines)
            AddThroughOwnCursor(*f.Tran, line);
        // The third pass reads no line: no sub-total prints, only the grand totals.
        for (const int pass : {0, 1, 2}) {
            const bool totalsOnly = pass == 1;
            Define(QStringLiteral("SUBTEST"), QStringLiteral("C"),
                   {{"PRI_FILE", "Billing Detail"}, {"SORT_FLD1", "INVOICE"},
                    {"TOTAL_ONLY", totalsOnly}, {"COL_SPACE", 0.1}});
            AddColumn(QStringLiteral("SUBTEST"), 1, QStringLiteral("Billing Detail"), QStringLiteral("PATIENT"), 1);
            // SUB_TOTAL 1 ties the sub-total to column 1, the patient. The invoice changes on
            // every line, yet no break comes between 701 and 702, only after the last line of A
            // and of B.
            AddColumn(QStringLiteral("SUBTEST"), 2, QStringLiteral("Billing Detail"), QStringLiteral("EXTENDED"), 1,
                      {{"SUB_TOTAL", 1}, {"GRAND_TOTL", true}, {"ALIGN", "Right"}});
            AddColumn(QStringLiteral("SUBTEST"), 3, QStringLiteral("Billing Detail"), QStringLiteral("INVOICE"), 1,
                      {{"GRAND_TOTL", false}});
            // A grand total on a text column gives the number of lines instead of a sum.
            AddColumn(QStringLiteral("SUBTEST"), 4, QStringLiteral("Billing Detail"), QStringLiteral("CODE"), 2,
                      {{"GRAND_TOTL", true}});
            TTextRun run;
            QVERIFY(run.Load(QStringLiteral("SUBTEST")));
            run.Run.SetFilterFiles({QStringLiteral("Billing Detail")});
            run.Run.SetFilterFields({QStringLiteral("INVOICE")});
            run.Run.SetFilterOps({3});
            run.Run.SetFilterValues({pass == 2 ? QStringLiteral("99999") : QStringLiteral("700")});
            run.Run.PrintColumnReport();
            QStringList body = run.Body(0);
            // Taking out the column padding leaves the texts alone to compare; a blank column
            // disappears with it.
            for (QString &line : body)
                line = line.simplified();
            if (pass == 2) {
                QCOMPARE(body, (QStringList{"\\- \\-", "0.00 Report Count: 0", "\\= \\="}));
                continue;
            }
            // A break prints its rule line, the sub-total line and an empty line; the text
            // file keeps the rule texts as they are.
            if (!totalsOnly) {
                QCOMPARE(body, (QStringList{"A 10.00 701 S1", "A 702 S2", "\\-", "10.00", "",
                                            "B 5.50 703 S3", "\\-", "5.50", "", "\\- \\-",
                                            "15.50 Report Count: 3", "\\= \\="}));
            } else {
                // Without the detail lines the sub-totals and their empty lines remain, and the
                // count still covers all three lines.
                QCOMPARE(body, (QStringList{"10.00", "", "5.50", "", "\\- \\-",
                                            "15.50 Report Count: 3", "\\= \\="}));
            }
        }
    }

    void dateRangeOfTransactionReports()
    {
        TFileForm &f = Data();
        for (const QDate &date : {QDate(2023, 12, 30), QDate(2023, 12, 31), QDate(2024, 1, 1),
                                  QDate(2024, 1, 15), QDate(2024, 1, 31), QDate(2024, 2, 1),
                                  QDate(2024, 2, 2)})
            AddThroughOwnCursor(*f.Tran, {{"INVOICE", 801}, {"PATIENT", "RANGE"},
                                          {"CODE", date.toString(QStringLiteral("MMdd"))},
                                          {"DATE", date}});
        for (const bool sorted : {false, true}) {
            Define(QStringLiteral("RANGETEST"), QStringLiteral("C"),
                   {{"PRI_FILE", "Billing Detail"}, {"PRI_KEY", "DATE"},
                    {"SORT_FLD1", sorted ? "DATE" : ""}});
            AddColumn(QStringLiteral("RANGETEST"), 1, QStringLiteral("Billing Detail"), QStringLiteral("CODE"), 1);
            TTextRun run;
            QVERIFY(run.Load(QStringLiteral("RANGETEST")));
            run.Run.SetFilterFiles({QStringLiteral("Billing Detail"), QStringLiteral("Billing Detail"),
                                    QStringLiteral("Billing Detail")});
            run.Run.SetFilterFields({QStringLiteral("DATE"), QStringLiteral("DATE"), QStringLiteral("PATIENT")});
            // Two operators for three filters: the patient filter keeps equal. Greater and less
            // leave out the limits themselves, so of the lines added above only the one of 15
            // January prints.
            run.Run.SetFilterOps({3, 2});
            run.Run.SetFilterValues({QStringLiteral("01/01/2024"), QStringLiteral("01/31/2024"),
                                     QStringLiteral("RANGE")});
            int read = 0;
            // The run asks this for each line it reads, so it serves as a counter; false lets the
            // run go on.
            run.Run.Cancelled = [&read] {
                ++read;
                return false;
            };
            run.Run.PrintColumnReport();
            QCOMPARE(run.Body(0), (QStringList{"0115"}));
            // The range reads the lines from 12/31/2023 to 02/01/2024 only; with the run's
            // own sort the filters decide alone over every line.
            int inRange = 0, all = 0;
            auto lines = Cursor(*f.Tran);
            for (lines->First(); !lines->Eof(); lines->Next(), ++all) {
                const QDate date = lines->FieldByName(QStringLiteral("DATE")).AsDate();
                inRange += date >= QDate(2023, 12, 31) && date <= QDate(2024, 2, 1);
            }
            QCOMPARE(read, sorted ? all : inRange);
        }
    }

    void invoiceColumnsAndMoreThanTwentyColumns()
    {
        AddThroughOwnCursor(*Data().Tran, {{"INVOICE", 12345}, {"PATIENT", "INV"}, {"CODE", "X"},
                                           {"EXTENDED", 0.0}, {"DATE", QDate(2026, 1, 1)}});
        Define(QStringLiteral("INVTEST"), QStringLiteral("C"),
               {{"PRI_FILE", "Billing Detail"}, {"PRI_KEY", "INVOICE"}});
        // Odd columns show the invoice and even ones an amount of zero, which prints blank. Of the
        // 22 columns 20 are printed, with 19 spacers between them, 39 in all, and the ten odd ones
        // give the ten invoice numbers.
        for (int n = 1; n <= 22; ++n)
            AddColumn(QStringLiteral("INVTEST"), n, QStringLiteral("Billing Detail"),
                      n % 2 ? QStringLiteral("INVOICE") : QStringLiteral("EXTENDED"), 0.6);
        // Catches message boxes during the run; without it one would wait for a click and hold up
        // the test.
        TMessageRecorder messages;
        TTextRun run;
        QVERIFY(run.Load(QStringLiteral("INVTEST")));
        run.Run.SetFilterFiles({QStringLiteral("Billing Detail")});
        run.Run.SetFilterFields({QStringLiteral("PATIENT")});
        run.Run.SetFilterValues({QStringLiteral("INV")});
        run.Run.PrintColumnReport();
        // The run tells it and shows nothing: its window does.
        QCOMPARE(messages.Count(), 0);
        const TRunNotices told{
            TRunNotice{QStringLiteral("Only the first 20 columns of this report are printed."),
                       mtInformation}};
        QCOMPARE(run.Run.Interpreter.Notices, told);
        QCOMPARE(run.Form->ColumnCount, 39);
        const QStringList body = run.Body(0);
        QCOMPARE(body.value(0).simplified(), QStringLiteral("12345 12345 12345 12345 12345 12345 12345 12345 12345 12345"));
    }
};

// The class with Q_OBJECT is declared in a source file, so the code moc generates for it has to be
// included here, after the class.
QTEST_MAIN(TstCustomPrint)
#include "tst_customprint.moc"
