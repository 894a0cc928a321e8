/*
 * Checks transaction journal reports, analyses and graphs, and the window that starts them,
 * against a practice database filled afresh for each test. Small builders add codes, patients,
 * bills and lines; the tests then read a selection directly, print it through Run() into a
 * previewed report and compare its texts, or click through the journal window. The practice, the
 * pinned clock and the form registry are set up once and shared, while init() empties the tables
 * and cleanup() closes a leftover journal window. Expected figures are worked out by hand from the
 * rows a test adds. Started with --child, the same program holds a database row instead of running
 * tests.
 */
#include "statementfixture.h"

#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "framework/moneytext.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"
#include "reports/graphform.h"
#include "reports/reportprocessform.h"
#include "reports/reportsforms.h"
#include "statements/codetotals.h"
#include "statements/journalgraph.h"
#include "statements/journalreports.h"
#include "statements/journalselection.h"
#include "statements/statementfilters.h"
#include "statements/statementsforms.h"
#include "statements/tranjournalform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPicture>
#include <QPieSeries>
#include <QPieSlice>
#include <QAbstractBarSeries>
#include <QChartView>
#include <QChart>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <iostream>

namespace {

// The day the tests take as today. It is pinned so that default dates, the date heading of an
// undated report and the print date in the footer have fixed expected texts.
const QDate kToday(2026, 7, 15);

// Formats an expected amount with MoneyText, so that tests state plain figures such as "300.00"
// and do not spell out the currency format.
QString Money(const char *amount)
{
    return MoneyText(MoneyOf(amount));
}

// The year is fixed at that of kToday, so a test has to build a QDate itself when it needs a line
// from another year, as filterRows does.
QDate Day(int month, int day)
{
    return QDate(2026, month, day);
}

// The line numbers (ITEM) of a selection, in its order.
QList<int> Items(TJournalSelection &selection)
{
    // The walk leaves the selection at its end; a caller that reads it again has to begin with
    // First().
    QList<int> items;
    // Stepping to a line is not enough for it to count: RecordPassesTests has the last word, which
    // is how the filter rows take effect here.
    for (selection.First(); !selection.Eof(); selection.Next())
        if (selection.RecordPassesTests())
            items << int(selection.Line(QStringLiteral("ITEM")).AsInteger());
    return items;
}

// Compares whole texts, so "Totals" does not match "Report Totals". Passing the index of a section
// heading as from finds a label that also occurs in an earlier section. Gives -1 when nothing
// matches.
int IndexOf(const QStringList &texts, const QString &text, int from = 0)
{
    for (int i = from; i < texts.size(); ++i)
        if (texts.at(i) == text)
            return i;
    return -1;
}

// Stands in for the printer of the graph window: pages are drawn into a picture in memory, and
// Calls records in order whether the dialog was asked for and whether a page was begun.
class TCountingGraphPrinter : public TGraphPrinter
{
public:
    // Holds "Dialog" and "Page" entries in call order. A run that prints without asking leaves
    // just "Page"; a cancelled one leaves the list empty.
    QStringList Calls;
    // At 100 pixels an inch the 1100 by 850 page below is 11 by 8.5 inches, which agrees with
    // Landscape() being true.
    int PixelsPerInchX() override { return 100; }
    int PixelsPerInchY() override { return 100; }
    bool ShowDialog() override
    {
        // Answers as if the user had accepted the dialog, so a run that does ask goes on to print
        // and shows up as both entries.
        Calls << "Dialog";
        return true;
    }
    void SetLandscape(bool) override {}
    bool Landscape() const override { return true; }
    QSize PageSize() override { return QSize(1100, 850); }
    QPainter *BeginPage() override
    {
        Calls << "Page";
        // A QPainter can be active on one device at a time, so BeginPage has to be matched by
        // EndPage before the next page is begun.
        m_painter.begin(&m_picture);
        return &m_painter;
    }
    void EndPage() override { m_painter.end(); }

private:
    // Declared before the painter, so it is destroyed after it; a painter still active at that
    // point would otherwise be left with a device that is gone.
    QPicture m_picture;
    QPainter m_painter;
};

} // namespace

// Qt Test runs the parameterless private slots in the order they stand, with init() before and
// cleanup() after each data row. A slot ending in _data supplies the rows for the slot of the same
// name. Helpers therefore sit under "private:", where Qt Test does not take them for tests.
class TstJournal : public QObject
{
    Q_OBJECT

private:
    // Started in initTestCase and stopped in cleanupTestCase, so its database lives through the
    // whole run and rows last until init() clears them.
    TReportPractice m_practice;
    QString m_title;              // the last run's document title
    QList<TStoredItem> m_texts;   // the last run's texts, with their pages

    // Follows the global FileForm, which has to be set before the first call; initTestCase starts
    // the practice for that before anything touches a table.
    TFileForm &Data() { return *FileForm; }
    void Add(TTable &shared, const QVariantMap &values) { AddThroughOwnCursor(shared, values); }
    // Gives the code a description made from its name, such as "PMT desc", which the report tests
    // use to find the code's row.
    void AddCode(const QString &code, const QString &type, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"CODE_TYPE", type}, {"DESC", code + " desc"}};
        // Inserting a map replaces values under keys already present, so more overrides the
        // defaults as well as adding fields. The patient, bill and line builders work the same
        // way.
        values.insert(more);
        Add(*Data().Code, values);
    }
    // By default patients are their own guarantor: CLIENT repeats the code and CLIENTTYPE is "P".
    // Pass CLIENT, and CLIENTTYPE for a contact, to give them another one.
    void AddPatient(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},         {"CLIENT", code},       {"CLIENTTYPE", "P"},
                           {"LASTNAME", code},     {"FIRSTNAME", "Ann"}};
        values.insert(more);
        Add(*Data().Patient, values);
    }
    // Without a table the bill goes to the live invoices; archivedOnly passes the archive instead.
    // The number is not checked for being free, which lets a test put two bills with the same
    // number on file.
    void AddBill(int number, const QString &patient, const QVariantMap &more = {},
                 TTable *table = nullptr)
    {
        QVariantMap values{{"INVOICE", number}, {"CLIENT", patient}, {"DATE", Day(1, 10)}};
        values.insert(more);
        Add(table ? *table : *Data().Invoice, values);
    }
    // A line on its bill; the guarantor is the patient's own code unless given.
    void AddLine(int item, int bill, const QString &patient, const QString &code,
                 const QDate &date, const char *extended, const QVariantMap &more = {},
                 TTable *table = nullptr)
    {
        // The line takes its type from the code on file, so the code has to be added first. With
        // PMT on file the line gets "PP"; a code that is not found, such as GONE, gives "CH".
        const QVariantMap codeRow = KeyedRow(*Data().Code, "CODE", {code});
        QVariantMap values{{"ITEM", item},
                           {"INVOICE", bill},
                           {"CLIENT", patient},
                           {"PATIENT", patient},
                           {"NAME", patient},
                           {"CODE", code},
                           {"CODE_TYPE", codeRow.value("CODE_TYPE", "CH")},
                           {"DATE", date},
                           {"UNITS", Amount("1.00")},
                           {"EXTENDED", Amount(extended)},
                           {"AMOUNT", Amount(extended)},
                           {"EMPLOYEE", "DR1"}};
        // Applied last, so a test can change the guarantor, units, provider or even the type that
        // was just looked up.
        values.insert(more);
        Add(table ? *table : *Data().Tran, values);
    }
    void SetFirm(const QVariantMap &values) { SetFirstRow(*Data().Firm, values); }
    // Loads the options anew on each call, so what it returns is what has been stored and not the
    // state of an open window.
    QString OptionsText()
    {
        TPracticeOptionSet options;
        options.Load();
        return options.Options();
    }

    // A run of the body the Tag names into a previewed report; its texts, trimmed.
    QStringList Run(const TJournalOptions &options, const std::function<bool()> &cancel = {},
                    int *pageEnds = nullptr)
    {
        // The selection has to be open before a report body walks it, and it has to outlive the
        // reports object, which works on it by reference.
        TJournalSelection selection(options);
        selection.Open();
        TReportForm *form = nullptr;
        CreateLocalisedForm(form);
        // A QPointer turns null when the form is deleted, so the close at the end is skipped if
        // the form has already gone.
        QPointer<TReportForm> guard = form;
        TJournalReports reports(selection, *form);
        // Set before any body runs, since the bodies poll it as they walk the lines. An empty
        // function stands for a run nobody cancels.
        reports.Cancelled = cancel;
        // A report that cannot start leaves nothing to compare, and a helper returning a list
        // cannot fail the test with QVERIFY, so the program is stopped here.
        if (!reports.Start(true, true))
            qFatal("the report did not start");
        bool cancelled = false;
        switch (options.Tag) {
        // The day sheet is two bodies in one report: the line detail, then the code summary. A
        // cancel in the first skips the second.
        case jkDaySheet:
            cancelled = reports.PrintJournal();
            if (!cancelled)
                cancelled = reports.PrintCodeSummary();
            break;
        case jkJournal:
            cancelled = reports.PrintJournal();
            break;
        case jkInsurancePayments:
            cancelled = reports.PrintInsurancePaymentAnalysis();
            break;
        case jkCostOfGoods:
            cancelled = reports.PrintCostOfGoodsSold();
            break;
        // Reached by the practice analysis and the comparative analysis, which share the code
        // summary.
        default:
            cancelled = reports.PrintCodeSummary();
        }
        // Told about a cancel so that the report can end with its cancellation line; it has to
        // come before the texts are read, or that line would be missing.
        reports.Finish(cancelled);
        QStringList texts;
        for (const QString &text : StoredTextList(*form))
            texts << text.trimmed();
        // Counts the page ends between pages, not the pages: a report whose second section starts
        // a new page gives 1, and the three sections of the day sheet give 2.
        if (pageEnds)
            *pageEnds = StoredPageEnds(*form);
        // Title and texts are copied out while the form still exists, because closing it below can
        // delete it.
        m_title = form->DocumentTitle();
        m_texts = StoredTexts(*form);
        if (guard)
            guard->close();
        // No event loop runs between the steps of a test, so a deletion postponed by the close has
        // to be delivered by hand or the form would stay on into the next run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }

    // The text printed right after label (the amount on its row).
    static QString After(const QStringList &texts, const QString &label, int from = 0)
    {
        const int at = IndexOf(texts, label, from);
        return at >= 0 && at + 1 < texts.size() ? texts.at(at + 1) : QStringLiteral("<none>");
    }

    // Every code type, one line each, on bills 1 (patient PA, guarantor B1) and 2 (PB).
    void AddEveryType()
    {
        // Guarantor B1 differs from the patient's own code, which lets the selection test tell a
        // guarantor range from a patient range. The two bills carry insurance AB in different
        // places, first on bill 1 and second on bill 2.
        AddPatient("PA", {{"CLIENT", "B1"}});
        AddPatient("PB");
        AddBill(1, "PA", {{"INS1_CODE", "AB"}, {"DIAG3", "401.9"}});
        AddBill(2, "PB", {{"INS2_CODE", "AB"}});
        // The position gives the line number: OV is item 1 and MISC item 8. Items 1 to 4 are on
        // bill 1, 5 to 8 on bill 2, dated 10 to 17 January in turn, so item 4 falls on the 13th.
        const char *codes[] = {"OV", "PC1", "PMT", "INSP", "CR", "WOFF", "DED", "MISC"};
        for (int n = 0; n < 8; ++n)
            AddLine(n + 1, n < 4 ? 1 : 2, n < 4 ? "PA" : "PB", QLatin1String(codes[n]),
                    Day(1, 10 + n), n < 2 || n > 5 ? "10.00" : "-5.00",
                    {{"CLIENT", n < 4 ? "B1" : "PB"}});
    }

private slots:
    void initTestCase()
    {
        // Fixes number and date formats to US English, so that expected texts such as "January 1,
        // 2026" do not depend on the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Start gives back a reason when the practice cannot be set up. Skipping here, in
        // initTestCase, makes Qt Test skip the tests of the class as well.
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrencyString = QStringLiteral("$");
        // Both sources of the current time are pinned to the same day, the clock function and the
        // global SystemDate.
        SetDateClock([] { return kToday; });
        SystemDate = QDateTime(kToday, QTime(9, 0));
        // The registry and the command actions are emptied first, then the statement forms are
        // registered. The graph window is not among them; tests that need it register the report
        // forms through GraphWindowRun.
        ResetFormRegistry();
        ResetCommandActions();
        RegisterStatementForms();
    }
    void cleanupTestCase()
    {
        // An empty function takes the pinned clock away again.
        SetDateClock({});
        m_practice.Stop();
    }
    void init()
    {
        // The firm table is not in this list: its row is kept and just OPTIONS is blanked below.
        // Values such as INV_COST or GRAPH3 last from one test into the next, so a test that
        // depends on one has to set it.
        for (TTable *table : {Data().Patient, Data().Contact, Data().Invoice, Data().Tran,
                              Data().Code, Data().ArchiveInvoice, Data().ArchiveTran,
                              Data().Employee})
            ClearRows(*table);
        // One code for each type the tests use. OV alone has a ledger account, which is what the
        // ledger range and ledger filter tests rely on; MISC has a type outside the usual ones and
        // changes the labels of the totals.
        AddCode("OV", "CH", {{"GL", "FEES"}});
        AddCode("PC1", "PC");
        AddCode("PMT", "PP");
        AddCode("INSP", "IP");
        AddCode("CR", "CA");
        AddCode("WOFF", "WO");
        AddCode("DED", "DD");
        AddCode("MISC", "XX");
        SetFirm({{"OPTIONS", QString()}});
    }
    void cleanup()
    {
        // Tests also call this halfway to close a window before opening the next one, so it has to
        // do no harm when no window is registered.
        if (auto *form = RegisteredForm(TTranJournalForm::RegistryNumber))
            form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- selection

    void selection_data()
    {
        // The setup text is a list of key=value parts separated by semicolons, with ".." between
        // the ends of a range; selection() turns it into options. The items refer to the lines of
        // AddEveryType.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QList<int>>("items");
        // Item 7, the DED line of type DD, is missing from this and the rows below, whatever their
        // ranges.
        QTest::newRow("all but DD") << "" << QList<int>{1, 2, 3, 4, 5, 6, 8};
        // MISC, item 8, comes in with the charges: a type that is neither payment nor credit
        // counts as one.
        QTest::newRow("charges only") << "include=1" << QList<int>{1, 2, 8};
        QTest::newRow("payments and credits only") << "include=2" << QList<int>{3, 4, 5, 6};
        // With no upper end, both B1 and PB are in range. Starting at C instead drops B1, and with
        // it bill 1.
        QTest::newRow("guarantor From alone runs to z") << "client=B" << QList<int>{1, 2, 3, 4, 5, 6, 8};
        QTest::newRow("guarantor From C leaves out B1") << "client=C" << QList<int>{5, 6, 8};
        // AB lies between A and B as text. Without a level either insurance of the bill may match,
        // so bill 2 gets in through its second one; level 2 then leaves bill 2 alone.
        QTest::newRow("all insurance matches INS2_CODE") << "ins=A..B" << QList<int>{1, 2, 3, 4, 5, 6, 8};
        QTest::newRow("secondary insurance only") << "ins=A..B;level=2" << QList<int>{5, 6, 8};
        // Diagnosis 401.9 lies between 401 and 402 and stands in the third place of bill 1, so
        // matching the first diagnosis alone would find nothing.
        QTest::newRow("diagnosis on DIAG3") << "diag=401..402" << QList<int>{1, 2, 3, 4};
        QTest::newRow("service dates") << "service=13..15" << QList<int>{4, 5, 6};
        QTest::newRow("bill range") << "bills=2..2" << QList<int>{5, 6, 8};
        // Ends are included and compared as text: OV, PC1 and PMT are in, INSP, CR and MISC sort
        // before OV, and WOFF after PMT.
        QTest::newRow("billing codes") << "codes=OV..PMT" << QList<int>{1, 2, 3};
        // The account is on the billing code and not on the line, so the selection has to look up
        // the code to decide.
        QTest::newRow("ledger accounts through the code") << "gl=FEES..FEES" << QList<int>{1};
    }
    void selection()
    {
        QFETCH(QString, setup);
        QFETCH(QList<int>, items);
        AddEveryType();
        TJournalOptions o;
        o.Sort = 3; // date, then bill: the lines in ITEM order
        // Empty parts are skipped, so the empty setup leaves the options at their defaults apart
        // from the sort.
        for (const QString &part : setup.split(u';', Qt::SkipEmptyParts)) {
            const QString key = part.section(u'=', 0, 0);
            const QString value = part.section(u'=', 1);
            // "13..15" splits into "13" and "15". A value without dots, such as "B", leaves to
            // empty, and the keys that take a single value do not read it.
            const QString from = value.section(QStringLiteral(".."), 0, 0);
            const QString to = value.section(QStringLiteral(".."), 1);
            if (key == u"include")
                o.Include = value.toInt();
            else if (key == u"client")
                o.ClientFrom = value;
            else if (key == u"ins")
                o.InsFrom = from, o.InsTo = to;
            else if (key == u"level")
                o.InsLevel = value.toInt();
            else if (key == u"diag")
                o.DiagFrom = from, o.DiagTo = to;
            else if (key == u"service")
                o.ServiceFrom = Day(1, from.toInt()), o.ServiceTo = Day(1, to.toInt());
            else if (key == u"bills")
                o.BillFrom = from.toLongLong(), o.BillTo = to.toLongLong();
            else if (key == u"codes")
                o.CodeFrom = from, o.CodeTo = to;
            else if (key == u"gl")
                o.GLFrom = from, o.GLTo = to;
        }
        TJournalSelection selection(o);
        selection.Open();
        QCOMPARE(Items(selection), items);
    }

    // A guarantor code with a quote is a value like any other.
    void quotedGuarantor()
    {
        AddPatient("PQ", {{"CLIENT", "O'BRIEN"}});
        AddPatient("PR");
        AddBill(1, "PQ");
        // The guarantor is given on the line as well as on the patient, since AddLine would
        // otherwise fill in PQ. The second line has guarantor PR and must stay out.
        AddLine(1, 1, "PQ", "OV", Day(1, 10), "10.00", {{"CLIENT", "O'BRIEN"}});
        AddLine(2, 1, "PR", "OV", Day(1, 10), "10.00");
        // Run once without dates, through the table, and once with a starting date, which sends
        // the selection through a query. In query text a bare quote would end the string early.
        for (bool withDate : {false, true}) {
            TJournalOptions o;
            o.ClientFrom = o.ClientTo = QStringLiteral("O'BRIEN");
            if (withDate)
                o.ServiceFrom = Day(1, 1);
            TJournalSelection selection(o);
            selection.Open();
            // Makes sure the intended path was taken; without it a change in when the query is
            // used could leave one path untested.
            QCOMPARE(selection.UsesQuery(), withDate);
            QCOMPARE(Items(selection), QList<int>{1});
        }
    }

    // Each sort orders the lines alike through the table and through the query, and both
    // read the same exact amounts.
    void sortAndQueryAgree_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QList<int>>("items");
        // One date; names Z, Y, X; patient codes A, C, B; guarantors G3, G1, G2; bills 3, 1, 2.
        QTest::newRow("patient name") << 0 << QList<int>{3, 2, 1};
        QTest::newRow("patient code") << 1 << QList<int>{1, 3, 2};
        QTest::newRow("guarantor code") << 2 << QList<int>{2, 3, 1};
        QTest::newRow("bill number") << 3 << QList<int>{2, 3, 1};
    }
    void sortAndQueryAgree()
    {
        QFETCH(int, sort);
        QFETCH(QList<int>, items);
        const char *patients[] = {"A", "C", "B"};
        const char *names[] = {"Z", "Y", "X"};
        const char *clients[] = {"G3", "G1", "G2"};
        const int bills[] = {3, 1, 2};
        const char *amounts[] = {"0.10", "1234567.89", "0.07"};
        // The three lines share a date, so it cannot decide their order. Patient codes, names,
        // guarantors and bills are given in different orders against the item numbers.
        for (int n = 0; n < 3; ++n) {
            AddPatient(QLatin1String(patients[n]));
            AddBill(bills[n], QLatin1String(patients[n]));
            AddLine(n + 1, bills[n], QLatin1String(patients[n]), "OV", Day(1, 10), amounts[n],
                    {{"NAME", names[n]}, {"CLIENT", clients[n]}, {"UNITS", Amount("1.25")}});
        }
        // One list of amounts for each path, compared after both have been read.
        QList<QStringList> read;
        for (bool withDate : {false, true}) {
            TJournalOptions o;
            o.Sort = sort;
            // The last day of the year takes in the three January lines, so the date changes the
            // path without changing the result.
            if (withDate)
                o.ServiceTo = Day(12, 31);
            TJournalSelection selection(o);
            selection.Open();
            QCOMPARE(selection.UsesQuery(), withDate);
            QCOMPARE(Items(selection), items);
            QStringList amountsRead;
            // Units are brought to five decimals before they are compared as text; otherwise 1.25
            // and 1.25000 from the two paths would differ though equal.
            for (selection.First(); !selection.Eof(); selection.Next())
                amountsRead << selection.Line("EXTENDED").AsMoney().ToString() + u'/'
                                   + selection.Line("UNITS").AsDecimal().Rescaled(5).ToString();
            read << amountsRead;
        }
        QCOMPARE(read.at(1), read.at(0));
        // Two paths that are wrong in the same way would still agree, so one amount is also
        // checked against its known text.
        QVERIFY(read.at(0).contains(QStringLiteral("1234567.89/1.25000")));
    }

    // The patients and billing codes a run keeps answer as the tables' own key searches do,
    // on both paths (a dated run reads its patients in one statement): a line whose patient
    // code is the start of another's, a patient not on file, two codes alike but for case,
    // and fields nobody keeps (read from the table) or the dated run does not select.
    void keptRecordsAnswerAsTheTables()
    {
        AddCode("OV", "CH");
        // Differs from OV by case alone, with another type, so the line that uses "ov" shows
        // whether the kept codes and the table settle on the same record.
        AddCode("ov", "PP");
        AddPatient("ABC", {{"CITY", "Springfield"}, {"FEE_CODE", "2"}});
        AddPatient("PB", {{"CITY", "Shelbyville"}});
        AddBill(1, "ABC");
        AddBill(2, "PB");
        AddBill(3, "QQ");
        // Patient AB is not on file but is the start of ABC. A search that accepts a partial match
        // would find ABC here, so the kept patients and the table have to agree on it.
        AddLine(1, 1, "AB", "OV", Day(1, 10), "10.00", {{"SUB_ITEM", 4}});
        AddLine(2, 2, "PB", "ov", Day(1, 11), "20.00", {{"SUB_ITEM", 5}});
        AddLine(3, 3, "QQ", "OV", Day(1, 12), "30.00");
        AddLine(4, 1, "ABC", "OV", Day(1, 13), "40.00");
        for (bool withDate : {false, true}) {
            TJournalOptions o;
            o.Sort = 3;
            if (withDate)
                o.ServiceTo = Day(12, 31);
            TJournalSelection selection(o);
            selection.Open();
            QCOMPARE(selection.UsesQuery(), withDate);
            QStringList read, searched;
            for (selection.First(); !selection.Eof(); selection.Next()) {
                const QString patient = selection.LineText("PATIENT");
                const bool found = selection.SeekLinePatient();
                // One text for each line, made of found, city, last name, code type and sub-item.
                // For a patient who is not found the fields are left empty, so values from an
                // earlier line's record cannot slip into the comparison.
                read << QStringLiteral("%1:%2:%3:%4:%5")
                            .arg(found)
                            .arg(found ? selection.Patient->FieldByName("CITY").AsString() : "")
                            .arg(found ? selection.Patient->FieldByName("LASTNAME").AsString() : "")
                            .arg(selection.SeekCode()
                                     ? selection.Code->FieldByName("CODE_TYPE").AsString()
                                     : "-")
                            .arg(selection.Line("SUB_ITEM").AsInteger());
                // The table searches come after the kept records have answered for this line. The
                // other way round, a kept answer might be read from a record the search had just
                // found.
                TTable &patients = *selection.TablePatient;
                TTable &codes = *selection.TableCode;
                const bool onFile = patients.FindKey({patient});
                searched << QStringLiteral("%1:%2:%3:%4:%5")
                                .arg(onFile)
                                .arg(onFile ? patients.FieldByName("CITY").AsString() : "")
                                .arg(onFile ? patients.FieldByName("LASTNAME").AsString() : "")
                                .arg(codes.FindKey({selection.LineText("CODE")})
                                         ? codes.FieldByName("CODE_TYPE").AsString()
                                         : "-")
                                .arg(selection.Line("SUB_ITEM").AsInteger());
            }
            // Two empty lists would be equal, so the number of lines is checked first.
            QCOMPARE(read.size(), 4);
            QCOMPARE(read, searched);
        }
    }

    // A run reads its lines a few at a time and lets its patients go as it reads on, and
    // selects as one whole read does: a chunk the bill ranges leave empty, a line whose bill
    // is not on file (left out once a range needs the bill), a bill number two bills carry
    // (the line still once), and patients read again after they were let go.
    void chunkedReadingSelectsAsAWholeRead_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QList<int>>("items");
        // Without ranges the line on bill 9, which is not on file, is listed as well, because
        // nothing needs its bill.
        QTest::newRow("no ranges") << "" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("service dates") << "service" << QList<int>{1, 2, 3, 4, 6, 7};
        QTest::newRow("facility") << "facility" << QList<int>{1, 2, 6, 7, 8};
    }
    void chunkedReadingSelectsAsAWholeRead()
    {
        QFETCH(QString, setup);
        QFETCH(QList<int>, items);
        for (const char *code : {"PA", "PB", "PC"})
            AddPatient(QLatin1String(code), {{"CITY", QLatin1String(code) + QStringLiteral(" town")}});
        AddBill(1, "PA", {{"FACILITY", "F1"}});
        AddBill(2, "PB", {{"FACILITY", "F2"}});
        AddBill(3, "PC", {{"FACILITY", "F1"}});
        AddBill(3, "PC", {{"FACILITY", "F1"}});
        const struct
        {
            int Bill;
            const char *Patient;
        } lines[] = {{1, "PA"}, {1, "PB"}, {2, "PB"}, {2, "PC"},
                     {9, "PA"}, {3, "PC"}, {3, "PA"}, {1, "PC"}};
        for (int n = 0; n < 8; ++n)
            AddLine(n + 1, lines[n].Bill, QLatin1String(lines[n].Patient), "OV", Day(2, n + 1),
                    "10.00");
        TJournalOptions o;
        o.Sort = 3;
        if (setup == u"service")
            o.ServiceFrom = Day(2, 1), o.ServiceTo = Day(2, 7);
        else if (setup == u"facility")
            o.FacilityFrom = o.FacilityTo = QStringLiteral("F1");
        // Both sizes are static members shared by all selections, so their values are remembered
        // here and put back after each reading.
        const int chunkLines = TJournalSelection::ChunkLines;
        const qsizetype keptPatients = TJournalSelection::KeptPatients;
        for (const bool small : {false, true}) {
            // The first pass reads with the normal sizes, the second with two lines a chunk and
            // one kept patient. Both have to give the same items and towns.
            TJournalSelection::ChunkLines = small ? 2 : chunkLines;
            TJournalSelection::KeptPatients = small ? 1 : keptPatients;
            TJournalSelection selection(o);
            selection.Open();
            QList<int> read;
            QStringList towns, expected;
            for (selection.First(); !selection.Eof(); selection.Next()) {
                read << int(selection.Line(QStringLiteral("ITEM")).AsInteger());
                QVERIFY(selection.SeekLinePatient());
                // Each patient's town is made from the code, "PA town" for PA, so a record left
                // over from another patient shows up as the wrong town.
                towns << selection.Patient->FieldByName(QStringLiteral("CITY")).AsString();
                expected << selection.LineText("PATIENT") + QStringLiteral(" town");
            }
            // Put back before the comparisons, because a failing QCOMPARE leaves the function at
            // once and the small sizes would then carry over into later tests.
            TJournalSelection::ChunkLines = chunkLines;
            TJournalSelection::KeptPatients = keptPatients;
            QCOMPARE(read, items);
            QCOMPARE(towns, expected);
        }
    }

    void archivedOnly()
    {
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "OV", Day(1, 10), "10.00");
        // The archived bill and line differ from the live ones in number, so a selection that read
        // the live tables, or both, would give a different item list.
        AddBill(2, "PA", {}, Data().ArchiveInvoice);
        AddLine(2, 2, "PA", "OV", Day(1, 10), "20.00", {}, Data().ArchiveTran);
        TJournalOptions o;
        o.ArchivedOnly = true;
        TJournalSelection selection(o);
        selection.Open();
        QCOMPARE(Items(selection), QList<int>{2});
        o.ServiceFrom = Day(1, 1); // through the query, on the archive's bills
        TJournalSelection query(o);
        query.Open();
        QCOMPARE(Items(query), QList<int>{2});
    }

    // ---- comparative periods

    void comparativePeriods_data()
    {
        // A period runs from its first day up to the effective date, not to the end of the
        // calendar period: for 15 February the quarter is 1 January to 15 February.
        QTest::addColumn<QDate>("effective");
        QTest::addColumn<QDate>("quarterStart");
        QTest::addColumn<QDate>("quarterEnd");
        QTest::addColumn<QDate>("monthStart");
        QTest::addColumn<QDate>("monthEnd");
        QTest::newRow("15 February") << Day(2, 15) << Day(1, 1) << Day(2, 15) << Day(2, 1)
                                     << Day(2, 15);
        QTest::newRow("30 June") << Day(6, 30) << Day(4, 1) << Day(6, 30) << Day(6, 1)
                                 << Day(6, 30);
        QTest::newRow("15 May") << Day(5, 15) << Day(4, 1) << Day(5, 15) << Day(5, 1)
                                << Day(5, 15);
        QTest::newRow("31 December") << Day(12, 31) << Day(10, 1) << Day(12, 31) << Day(12, 1)
                                     << Day(12, 31);
    }
    void comparativePeriods()
    {
        QFETCH(QDate, effective);
        const TComparativePeriods p = ComparativePeriods(effective);
        // The year start is the same for the rows, all in 2026, so it is compared here and has no
        // column.
        QCOMPARE(p.YearStart, Day(1, 1));
        QTEST(p.QuarterStart, "quarterStart");
        QTEST(p.QuarterEnd, "quarterEnd");
        QTEST(p.MonthStart, "monthStart");
        QTEST(p.MonthEnd, "monthEnd");
    }

    // ---- code totals

    void codeTotalsFillUp()
    {
        TCodeTotals totals;
        // Builds a line whose code counts as found, so what ends up under "Other" gets there
        // because the table is full and not because the code is unknown.
        const auto line = [](const QString &code, const char *type, const char *amount) {
            TTotalsLine l;
            l.Code = code;
            l.CodeFound = true;
            l.CodeType = QLatin1String(type);
            l.Extended = MoneyOf(amount);
            l.Units = TDecimal(100000, 5);
            return l;
        };
        // Fills the table with codes "0" to "998", 999 entries; the next line takes the last
        // place, which is kept for "Other".
        for (int n = 0; n < 999; ++n)
            totals.AddToCodeTotals(line(QString::number(n), "CH", "1.00"));
        // Full: even a code already in the table, and a payment, go under "Other" as charges.
        totals.AddToCodeTotals(line("5", "CH", "2.00"));
        // After 2.00 for code "5" this adds -3.00, so "Other" comes to -1.00. Entry 5 keeps its
        // 1.00 from the filling.
        totals.AddToCodeTotals(line("NEW", "PP", "-3.00"));
        QCOMPARE(totals.Entries.size(), 1000);
        QCOMPARE(totals.Entries.last().Name, u"Other");
        QCOMPARE(totals.Entries.last().Amount, MoneyOf("-1.00"));
        QVERIFY(!totals.Entries.last().IsPayment);
        QCOMPARE(totals.Entries.at(5).Amount, MoneyOf("1.00"));
        // The payment was booked under "Other" as a charge, so the payment side stays at zero.
        QCOMPARE(totals.PaymentSideTotals[0], TMoney());

        TCodeTotals payments;
        for (int n = 0; n < 999; ++n)
            payments.AddToPaymentTotals(QString::number(n), line("X", "CH", "1.00"));
        // The payment totals behave differently when full: a code already in the table is still
        // found, so "5" takes the payment, and only the new code goes to "Other". The -4.00 is
        // kept there as a payment of 4.00.
        payments.AddToPaymentTotals("5", line("X", "IP", "-4.00"));
        payments.AddToPaymentTotals("NEW", line("X", "CH", "2.00"));
        QCOMPARE(payments.Entries.at(5).Payments, MoneyOf("4.00"));
        QCOMPARE(payments.Entries.last().Name, u"Other");
        QCOMPARE(payments.Entries.last().Amount, MoneyOf("2.00"));
    }

    void codeTotalsRowsAndSides()
    {
        TCodeTotals totals;
        // Takes found as an argument, because an unknown code is one of the cases here; such a
        // line has an empty type.
        const auto add = [&totals](const char *code, bool found, const char *type,
                                   const char *amount) {
            TTotalsLine l;
            l.Code = QLatin1String(code);
            l.CodeFound = found;
            l.CodeType = QLatin1String(type);
            l.Extended = MoneyOf(amount);
            totals.AddToCodeTotals(l);
        };
        add("CR", true, "CA", "-7.00");
        add("WOFF", true, "WO", "-3.00");
        add("PMT", true, "PP", "-50.00");
        add("GONE", false, "", "12.00");
        // Credits are added to the write-off row: -7.00 and -3.00 make -10.00, and the CA row
        // itself stays at zero.
        QCOMPARE(totals.CodeTypeTotals[TCodeTotals::WO][0], MoneyOf("-10.00"));
        QCOMPARE(totals.CodeTypeTotals[TCodeTotals::CA][0], TMoney());
        QCOMPARE(totals.CodeTypeTotals[TCodeTotals::PP][0], MoneyOf("-50.00"));
        // The payment side holds payments with their sign turned: -50.00 becomes 50.00. Credits
        // and write-offs are not part of it.
        QCOMPARE(totals.PaymentSideTotals[0], MoneyOf("50.00"));
        // 12.00 for the unknown code, less 7.00 credit and 3.00 write-off, leaves 2.00 on the
        // charge side.
        QCOMPARE(totals.ChargeSideTotals[0], MoneyOf("2.00"));
        QCOMPARE(totals.Entries.last().Name, u"Other");
    }

    void paidChargeCode()
    {
        AddCode("LAB", "CH");
        AddPatient("PA");
        AddBill(1, "PA");
        // Charges and payment carry the same item number, which is how a payment is tied to what
        // it pays. Item 1 has two charges, OV on the 10th and LAB on the 12th.
        AddLine(1, 1, "PA", "OV", Day(1, 10), "30.00");
        AddLine(1, 1, "PA", "LAB", Day(1, 12), "20.00");
        AddLine(1, 1, "PA", "INSP", Day(1, 20), "-40.00");
        AddLine(2, 1, "PA", "OV", Day(1, 10), "30.00");
        AddLine(2, 1, "PA", "PMT", Day(1, 20), "-30.00");
        TJournalSelection selection(TJournalOptions{});
        selection.Open();
        // Arguments are bill and item. Of the two charges on item 1 the later one, LAB, is named.
        QCOMPARE(selection.PaidChargeCode(1, 1), u"LAB");
        // Item 2 has a charge too, but it was paid by the patient and not by insurance, and the
        // answer is empty.
        QCOMPARE(selection.PaidChargeCode(1, 2), QString());
    }

    // ---- the journal

    void journalListing()
    {
        // The name on file gives the provider heading "DR1 - John Smith"; a provider without a
        // record is headed by the code alone.
        Add(*Data().Employee, {{"EMPLOYEE", "DR1"}, {"FIRSTNAME", "John"}, {"LASTNAME", "Smith"}});
        // PA and PB have BAL_FLAG set and PC has not, so receivables come to 600.00 plus 400.00,
        // and PC's 50.00 is left out.
        AddPatient("PA", {{"BALANCE", Amount("600.00")}, {"BAL_FLAG", true}});
        AddPatient("PB", {{"BALANCE", Amount("400.00")}, {"BAL_FLAG", true}});
        AddPatient("PC", {{"BALANCE", Amount("50.00")}, {"BAL_FLAG", false}});
        AddBill(1, "PA", {{"DIAG1", "250.00"}, {"DIAG3", "401.9"}});
        // DIAG "13" points at the first and third diagnosis of the bill, which gives "250.00,
        // 401.9" in the printed line.
        AddLine(1, 1, "PA", "OV", Day(1, 10), "300.00", {{"DIAG", "13"}});
        AddLine(2, 1, "PA", "PMT", Day(1, 11), "-100.00");
        // A line without an employee is listed under the heading "TAX", which comes after DR1.
        AddLine(3, 1, "PB", "OV", Day(1, 12), "15.00", {{"EMPLOYEE", ""}});
        TJournalOptions o;
        o.AccountsReceivable = true;
        o.PrintDiagnosis = true;
        const QStringList texts = Run(o);
        QVERIFY(texts.contains("Transaction Journal"));
        QCOMPARE(m_title, "Transaction Journal");
        QVERIFY(texts.contains("Billing Code"));
        QVERIFY(texts.contains("Diagnosis: 250.00, 401.9"));
        const int dr1 = IndexOf(texts, "DR1 - John Smith");
        const int tax = IndexOf(texts, "TAX");
        QVERIFY(dr1 > 0 && tax > dr1);
        // The search starts at DR1's heading, since the same labels are printed again for TAX and
        // in the report totals. For DR1, 300.00 less 100.00 paid leaves a balance of 200.00.
        QCOMPARE(After(texts, "Procedures", dr1), Money("300.00"));
        QCOMPARE(After(texts, "Patient Payments", dr1), Money("-100.00"));
        QCOMPARE(After(texts, "Provider Balance", dr1), Money("200.00"));
        const int totals = IndexOf(texts, "Report Totals");
        QVERIFY(totals > tax);
        QCOMPARE(After(texts, "Report Totals"), "Procedures");
        // 300.00 of DR1 and 15.00 under TAX; less the payment of 100.00 that leaves the report
        // balance of 215.00.
        QCOMPARE(After(texts, "Procedures", totals), Money("315.00"));
        QCOMPARE(After(texts, "Report Balance"), Money("215.00"));
        // Worked back from the total: 1000.00 receivable now, less the 215.00 this report added,
        // leaves 785.00 before it.
        QCOMPARE(After(texts, "Previous Accounts Receivable"), Money("785.00"));
        QCOMPARE(After(texts, "Total Accounts Receivable"), Money("1000.00"));

        // One line of another code type: the short labels at both levels.
        AddLine(4, 1, "PA", "MISC", Day(1, 13), "20.00");
        // The added MISC line has a type the detailed rows have no place for, so the totals fall
        // back to plain charges, payments and balance for the whole report, not just for that
        // provider.
        o.TotalsOnly = true;
        const QStringList mixed = Run(o);
        for (const char *label : {"Charges", "Payments", "Balance", "Total Charges",
                                  "Total Payments"})
            QVERIFY2(mixed.contains(QLatin1String(label)), label);
        QVERIFY(!mixed.contains("Procedures"));
        // Totals only: no column titles and no line blocks.
        QVERIFY(!mixed.contains("Billing Code"));
        QVERIFY(!mixed.contains("OV"));
        // 300.00, 15.00 and the new 20.00.
        QCOMPARE(After(mixed, "Total Charges"), Money("335.00"));
    }

    // However many lines come before them, a provider's totals and the report's totals each
    // print on one page.
    void totalsBlocksStayOnOnePage()
    {
        Add(*Data().Employee, {{"EMPLOYEE", "DR1"}, {"FIRSTNAME", "John"}, {"LASTNAME", "Smith"}});
        AddPatient("PA");
        AddBill(1, "PA");
        TJournalOptions o;
        o.AccountsReceivable = true;
        // Looks in m_texts, which belongs to the most recent Run, so it has to be called after the
        // run it asks about and before the next.
        const auto pageOf = [this](const QString &text) {
            for (const TStoredItem &item : std::as_const(m_texts))
                if (item.text.trimmed() == text)
                    return item.page;
            return -1;
        };
        bool broke = false;
        // Each pass adds one line and prints again, so the totals slide down the page a line at a
        // time and meet the page end at each offset along the way.
        for (int n = 1; n <= 40; ++n) {
            AddLine(n, 1, "PA", "OV", Day(1, 10), "10.00");
            int pageEnds = 0;
            Run(o, {}, &pageEnds);
            // Remembers whether a run got past one page end. The check after the loop then fails
            // if forty lines were too few to put the totals near a break.
            broke = broke || pageEnds > 1;
            const QString at = QStringLiteral(" with %1 lines").arg(n);
            QVERIFY2(pageOf("DR1 - John Smith") == pageOf("Provider Balance"), qPrintable(at));
            QVERIFY2(pageOf("Report Totals") == pageOf("Total Accounts Receivable"),
                     qPrintable(at));
        }
        QVERIFY(broke);
    }

    void thousandProviders()
    {
        AddPatient("PA");
        AddBill(1, "PA");
        {
            // The block ends the cursor's life before the report runs. One transaction around the
            // 1001 lines commits them together, which is much quicker than a commit for each.
            auto lines = OwnCursor(*Data().Tran);
            Data().Database()->StartTransaction();
            for (int n = 1; n <= 1001; ++n) {
                lines->Append();
                lines->FieldByName("ITEM").SetValue(n);
                lines->FieldByName("INVOICE").SetValue(1);
                lines->FieldByName("PATIENT").SetValue("PA");
                lines->FieldByName("CLIENT").SetValue("PA");
                lines->FieldByName("CODE").SetValue("OV");
                lines->FieldByName("CODE_TYPE").SetValue("CH");
                lines->FieldByName("DATE").SetValue(Day(1, 10));
                lines->FieldByName("EXTENDED").SetValue(Amount("1.00"));
                // Pads the number to four digits, so providers run from P0001 to P1001 and each
                // has one line of 1.00.
                lines->FieldByName("EMPLOYEE").SetValue(QStringLiteral("P%1").arg(n, 4, 10, QChar(u'0')));
                lines->Post();
            }
            Data().Database()->Commit();
        }
        TJournalOptions o;
        o.TotalsOnly = true;
        o.Sort = 3;
        const QStringList texts = Run(o);
        // 999 providers of their own and "Other" make 1000 balances. P0999 is the last with its
        // own heading.
        QCOMPARE(texts.count("Provider Balance"), 1000);
        QVERIFY(texts.contains("P0999"));
        QVERIFY(!texts.contains("P1000"));
        const int other = IndexOf(texts, "Other");
        QVERIFY(other > 0);
        // P1000 and P1001 share "Other", with 1.00 each.
        QCOMPARE(After(texts, "Procedures", other), Money("2.00"));
    }

    void footerAndDateLine()
    {
        TJournalOptions o;
        o.EmployeeFrom = "ADAMS";
        o.EmployeeTo = "JONES";
        o.ServiceFrom = Day(1, 1);
        o.ServiceTo = Day(1, 31);
        // The billing date does not appear in the first footer, where service dates are given; it
        // shows up once those are cleared further down.
        o.BillDateFrom = Day(1, 1);
        QCOMPARE(RangeFooterText(o), "Employees From: ADAMS To: JONES, Service Dates From: "
                                     "01/01/2026 To: 01/31/2026");
        // A range is headed with both of its ends; a single day with itself.
        QCOMPARE(ReportDateText(o), "January 1, 2026 - January 31, 2026");
        // Both ends now fall on 31 January, so the heading is one date and not a range.
        o.ServiceFrom = o.ServiceTo;
        QCOMPARE(ReportDateText(o), "January 31, 2026");
        o.ServiceTo = {};
        o.ServiceFrom = {};
        o.ProviderTo = "DR9";
        // A range with one end prints that end alone, "To: DR9" or "From: 01/01/2026".
        QCOMPARE(RangeFooterText(o), "Employees From: ADAMS To: JONES, Providers To: DR9, "
                                     "Billing Dates From: 01/01/2026");
        // Without service dates the heading falls back to today, the pinned 15 July, even though a
        // billing date is set.
        QCOMPARE(ReportDateText(o), "July 15, 2026");
        TReportForm *form = nullptr;
        CreateLocalisedForm(form);
        TJournalSelection selection(o);
        TJournalReports reports(selection, *form);
        // The footer is filled in by Start, so no lines have to be read and the selection is not
        // opened here.
        QVERIFY(reports.Start(true, true));
        QVERIFY(form->FooterText1.startsWith("Print Date: 07/15/2026 "));
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- the analyses

    void practiceAnalysis()
    {
        // Mixed case checks the order of the rows: abc has to come before ABD, while a plain
        // comparison of character codes would put the capitals first.
        AddCode("abc", "CH");
        AddCode("ABD", "CH");
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "ABD", Day(1, 10), "100.00");
        AddLine(2, 1, "PA", "abc", Day(1, 11), "300.00", {{"UNITS", Amount("3.00")}});
        AddLine(3, 1, "PA", "PMT", Day(1, 12), "-250.00");
        TJournalOptions o;
        o.Tag = jkPracticeAnalysis;
        int pages = 0;
        const QStringList texts = Run(o, {}, &pages);
        const int abc = IndexOf(texts, "abc");
        const int abd = IndexOf(texts, "ABD");
        QVERIFY(abc > 0 && abd > abc);
        // A row is code, description, amount, units and share of the charges: 300.00 of 400.00 is
        // 75.00%. The text after it is already the next code.
        QCOMPARE(texts.mid(abc, 6),
                 (QStringList{"abc", "abc desc", Money("300.00"), "3.00", "75.00%", "ABD"}));
        QCOMPARE(texts.mid(abd + 2, 3), (QStringList{Money("100.00"), "1.00", "25.00%"}));
        const int totals = IndexOf(texts, "Totals");
        // Units are added up as well: 3.00 of abc and 1.00 of ABD.
        QCOMPARE(texts.mid(totals + 1, 3), (QStringList{Money("400.00"), "4.00", "100.00%"}));
        const int payments = IndexOf(texts, "Payments Summary");
        QVERIFY(payments > totals);
        // Payments are printed here without their minus sign, while the accounting totals below
        // keep it.
        QCOMPARE(After(texts, "PMT desc", payments), Money("250.00"));
        QCOMPARE(texts.at(IndexOf(texts, "PMT desc", payments) + 3), "100.00%");
        QCOMPARE(pages, 1); // the payment summary starts a page of its own
        const int accounting = IndexOf(texts, "Accounting Totals");
        QVERIFY(accounting > payments);
        QCOMPARE(After(texts, "Procedures", accounting), Money("400.00"));
        QCOMPARE(After(texts, "Patient Payments", accounting), Money("-250.00"));
        QCOMPARE(After(texts, "Report Balance", accounting), Money("150.00"));

        AddLine(4, 1, "PA", "MISC", Day(1, 13), "20.00");
        // A single line of type XX is enough to leave out the accounting totals block altogether.
        QVERIFY(!Run(o).contains("Accounting Totals"));
    }

    void chargesNettingToZero()
    {
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "OV", Day(1, 10), "50.00");
        // Brings the charges to a total of zero, where a share cannot be worked out by division.
        // Both rows then print 0.00%, and the count of exactly two rules out a third.
        AddLine(2, 1, "PA", "PC1", Day(1, 10), "-50.00");
        TJournalOptions o;
        o.Tag = jkPracticeAnalysis;
        const QStringList texts = Run(o);
        QCOMPARE(texts.count("0.00%"), 2);
    }

    void daySheetPagesAndCancel()
    {
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "OV", Day(1, 10), "50.00");
        AddLine(2, 1, "PA", "PMT", Day(1, 11), "-20.00");
        TJournalOptions o;
        o.Tag = jkDaySheet;
        int pages = 0;
        const QStringList texts = Run(o, {}, &pages);
        const int detail = IndexOf(texts, "Day Sheet - Transaction Detail");
        const int charges = IndexOf(texts, "Day Sheet - Charge Summary");
        const int payments = IndexOf(texts, "Day Sheet - Payment Summary");
        QVERIFY(detail >= 0 && charges > detail && payments > charges);
        // Three sections, each starting a page, have two page ends between them.
        QCOMPARE(pages, 2);
        // The document title stays that of the first section, although two more headings follow.
        QCOMPARE(m_title, "Day Sheet - Transaction Detail");

        int polls = 0;
        // The first poll lets the run go on and the second cancels it, so the cancel comes in the
        // middle of the detail and the summaries are not started.
        const QStringList cancelled = Run(o, [&polls] { return ++polls > 1; });
        QVERIFY(cancelled.contains("** PRINTING CANCELLED **"));
        QVERIFY(!cancelled.contains("Day Sheet - Charge Summary"));
    }

    void comparativeColumns()
    {
        AddPatient("PA");
        AddBill(1, "PA");
        // The three payments fall in the month, the quarter and the year of the effective date 15
        // May, one in each that the shorter period does not cover.
        AddLine(1, 1, "PA", "PMT", Day(5, 10), "-40.00");
        AddLine(2, 1, "PA", "PMT", Day(4, 20), "-25.00");
        AddLine(3, 1, "PA", "PMT", Day(2, 3), "-10.00");
        TJournalOptions o;
        o.Tag = jkComparative;
        o.EffectiveDate = Day(5, 15);
        // The lines have to be selected from the start of the year, since the columns can add up
        // only what the selection gives them.
        o.ServiceFrom = Day(1, 1);
        o.ServiceTo = Day(5, 15);
        const QStringList texts = Run(o);
        const int payments = IndexOf(texts, "Payments Summary");
        const int line = IndexOf(texts, "PMT desc", payments);
        QVERIFY(payments > 0 && line > payments);
        // The columns build on each other: 40.00 in May, plus 25.00 from April makes 65.00 for the
        // quarter, plus 10.00 from February makes 75.00 for the year.
        QCOMPARE(texts.mid(line + 1, 3),
                 (QStringList{Money("40.00"), Money("65.00"), Money("75.00")}));
    }

    void insurancePaymentAnalysis()
    {
        AddPatient("PA");
        AddBill(1, "PA", {{"INS1_BILL", true}, {"INS1_PAID", true}});
        // Three units for 300.00 give an average charge of 100.00. The payment for the same item
        // is a single one of 180.00, so its total and average are equal.
        AddLine(1, 1, "PA", "OV", Day(1, 10), "300.00", {{"UNITS", Amount("3.00")}});
        AddLine(1, 1, "PA", "INSP", Day(1, 20), "-180.00");
        // Billed to a second insurance not yet paid: nothing.
        AddBill(2, "PA", {{"INS1_BILL", true}, {"INS1_PAID", true}, {"INS2_BILL", true}});
        // 999.00 occurs nowhere else in the data, so finding it in the report would mean that the
        // bill still waiting for its second insurance was counted.
        AddLine(1, 2, "PA", "OV", Day(1, 10), "999.00");
        AddLine(1, 2, "PA", "INSP", Day(1, 20), "-999.00");
        TJournalOptions o;
        o.Tag = jkInsurancePayments;
        const QStringList texts = Run(o);
        const int ov = IndexOf(texts, "OV");
        QVERIFY(ov > 0);
        QCOMPARE(texts.mid(ov + 1, 5), (QStringList{"OV desc", Money("300.00"), Money("100.00"),
                                                    Money("180.00"), Money("180.00")}));
        const int totals = IndexOf(texts, "Totals");
        QCOMPARE(texts.mid(totals + 1, 4), (QStringList{Money("300.00"), Money("100.00"),
                                                        Money("180.00"), Money("180.00")}));
        QVERIFY(!texts.contains(Money("999.00")));
    }

    void insuranceAveragesAndKeys()
    {
        AddCode("LAB", "CH");
        AddPatient("PA");
        AddBill(1, "PA", {{"INS1_BILL", true}, {"INS1_PAID", true}});
        // 1.25 over 10 units is 0.125 a unit, exactly halfway between two cents; the expected 0.12
        // shows that it is not rounded up.
        AddLine(1, 1, "PA", "OV", Day(1, 10), "1.25", {{"UNITS", Amount("10.00")}});
        AddLine(1, 1, "PA", "INSP", Day(1, 20), "-1.00");
        // Item 2 has two charges and one payment, so the analysis has to choose a single code to
        // file it under.
        AddLine(2, 1, "PA", "OV", Day(1, 10), "5.00");
        AddLine(2, 1, "PA", "LAB", Day(1, 11), "7.00");
        AddLine(2, 1, "PA", "INSP", Day(1, 20), "-6.00");
        TJournalOptions o;
        o.Tag = jkInsurancePayments;
        o.Sort = 3;
        const QStringList texts = Run(o);
        const int ov = IndexOf(texts, "OV");
        QCOMPARE(texts.at(ov + 3), Money("0.12"));
        // The second item files under its later charge's code, LAB.
        const int lab = IndexOf(texts, "LAB");
        QVERIFY(lab > ov);
        // The whole item goes under LAB: OV's 5.00 and LAB's 7.00 make 12.00, and OV's row keeps
        // item 1 alone.
        QCOMPARE(texts.at(lab + 2), Money("12.00"));

        // With no lines at all the report holds no text, not even headings, unlike the cost of
        // goods report.
        ClearRows(*Data().Tran);
        QVERIFY(Run(o).isEmpty());
    }

    // ---- filter rows

    void filterRows_data()
    {
        // The numbers for op are 0 equal, 1 not equal, 3 greater, 4 contains and 5 whole word, as
        // the row names show. The items refer to the lines added in filterRows.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("items");
        QTest::newRow("month and day greater") << "Billing Detail" << "DATE" << 3 << "12/25"
                                               << QList<int>{2, 3};
        QTest::newRow("memo contains") << "Billing Detail" << "NOTES" << 4 << "booster"
                                       << QList<int>{2};
        // Case does not matter, and a comma or hyphen ends a word, so "flu," and "FLU-A" match.
        // "FLUID" does not, and neither does "FLUID FLU", where FLU first occurs inside a longer
        // word.
        QTest::newRow("whole word") << "Billing Detail" << "NOTES" << 5 << "FLU"
                                    << QList<int>{1, 2, 3};
        QTest::newRow("logical not equal Y") << "Billing Detail" << "PAID" << 1 << "Y"
                                             << QList<int>{2, 3, 4, 5};
        QTest::newRow("billing code ledger") << "Billing Code" << "GL" << 0 << "FEES"
                                             << QList<int>{1, 2, 3, 4};
        // The stored name is "Acme", so the comparison ignores case. It is reached from the line
        // through the patient's guarantor G1.
        QTest::newRow("client company") << "Client" << "COMPANY" << 0 << "ACME"
                                        << QList<int>{1, 2};
        // A row without a file name is not in use, so its unknown field must neither raise an
        // error nor leave out lines.
        QTest::newRow("empty file ignored") << "" << "NOPE" << 3 << "x"
                                            << QList<int>{1, 2, 3, 4, 5};
    }
    void filterRows()
    {
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QList<int>, items);
        // The company is on the contact record. PA points at it through CLIENT and CLIENTTYPE "G",
        // so the filter has to follow the guarantor type to find the right table.
        Add(*Data().Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"COMPANY", "Acme"}});
        AddPatient("PA", {{"CLIENT", "G1"}, {"CLIENTTYPE", "G"}});
        // Their own guarantor: the patient file has no company, which reads empty.
        AddPatient("PB");
        AddBill(1, "PA");
        AddBill(2, "PB");
        // The years differ so that the month and day comparison can be told from a comparison of
        // whole dates.
        AddLine(1, 1, "PA", "OV", QDate(2025, 3, 1), "1.00",
                {{"NOTES", "FLU"}, {"PAID", true}});
        AddLine(2, 1, "PA", "OV", QDate(2024, 12, 26), "1.00", {{"NOTES", "shot flu, booster"}});
        AddLine(3, 2, "PB", "OV", Day(12, 31), "1.00", {{"NOTES", "FLU-A"}});
        AddLine(4, 2, "PB", "OV", Day(12, 25), "1.00", {{"NOTES", "FLUID"}});
        AddLine(5, 2, "PB", "PMT", Day(3, 1), "-1.00", {{"NOTES", "FLUID FLU"}});
        TJournalOptions o;
        o.Sort = 3;
        o.Filters[0] = LoadFilterRow(file, field, op, value);
        TJournalSelection selection(o);
        // Checked before opening, so that a wrong field name is reported before lines are read.
        selection.CheckFilterRows();
        selection.Open();
        QList<int> found = Items(selection);
        std::sort(found.begin(), found.end());
        QCOMPARE(found, items);
    }

    void unknownFilterField()
    {
        TJournalOptions o;
        // The third row is used, with the two before it empty, so the check has to go on past
        // unused rows. A file is named here, which makes the empty field an error.
        o.Filters[2] = LoadFilterRow("Billing", "", 0, "x");
        TJournalSelection selection(o);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, selection.CheckFilterRows());
    }

    // ---- the window

    void windowSetup_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("focus");
        QTest::newRow("day sheet") << 0 << "Print Day Sheet" << "MaskEditEmployee1";
        QTest::newRow("insurance payments") << 7 << "Print Insurance Payment Analysis"
                                            << "MaskEditEmployee1";
        // The odd capitals belong to the object name. Names are compared with their case, so the
        // spelling here has to match the window's.
        QTest::newRow("comparative") << 8 << "Print Comparative Analysis"
                                     << "MaskEditcOMPAREDate";
    }
    void windowSetup()
    {
        QFETCH(int, tag);
        QFETCH(QString, focus);
        TTranJournalForm *form = OpenJournalWindow(tag);
        QVERIFY(form);
        QTEST(form->windowTitle(), "caption");
        // The insurance payment analysis uses the guarantor range for insurance companies and
        // relabels it.
        QCOMPARE(form->LabelGuarantors->text(), tag == 7 ? "Insurance Companies from:"
                                                         : "Guarantors from:");
        const QString today = DateToShortText(kToday);
        // Compares two truths: the date equals today exactly when the tag is 0. For the other tags
        // it fails if today is filled in.
        QCOMPARE(form->MaskEditDate1->text() == today, tag == 0);
        QCOMPARE(form->MaskEditDate2->text() == today, tag == 0);
        const QTabWidget *pages = form->PageControl1;
        // The pages are checked for the three tags in the data; the journal, which is not among
        // them, has the print page as well.
        QCOMPARE(pages->isTabVisible(pages->indexOf(form->TabSheetPrint)), tag == 0);
        QCOMPARE(pages->isTabVisible(pages->indexOf(form->TabSheetCompare)), tag == 8);
        QCOMPARE(pages->isTabVisible(pages->indexOf(form->TabSheetOptions)), tag != 8);
        // The window's own focusWidget() tells which child has its focus even when the window is
        // not the active one, which is not certain in a test run.
        QCOMPARE(form->focusWidget() ? form->focusWidget()->objectName() : QString(), focus);
    }

    // [F5] in the diagnosis and fee schedule ranges opens their lists; closed without a
    // choice, the edit keeps its text.
    void rangeListsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("window");
        QTest::newRow("diagnosis codes") << "MaskEditDiag1" << "TDiagnosisForm";
        QTest::newRow("fee schedules") << "MaskEditFee1" << "TFeeList";
    }
    void rangeListsOpenTheirWindows()
    {
        QFETCH(QString, edit);
        TTranJournalForm *form = OpenJournalWindow(jkJournal);
        // The edit is on the ranges page, and a widget on a hidden page cannot take the focus the
        // key press needs.
        form->PageControl1->setCurrentWidget(form->TabSheetRanges);
        auto *line = form->findChild<QLineEdit *>(edit);
        QVERIFY(line);
        // A known text, so that a list closed without a choice can be seen to leave the edit as it
        // was.
        line->setText(QStringLiteral("A1"));
        line->setFocus();
        // Notes the dialogs that are opened and their class names, which is how the test learns
        // which list the key brought up.
        TDialogRecorder dialogs;
        TMessageRecorder messages;
        QTest::keyClick(line, Qt::Key_F5);
        QCOMPARE(dialogs.Count(), 1);
        QTEST(dialogs.Dialogs().first().className, "window");
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(line->text(), QStringLiteral("A1"));
    }

    // The journal's options through the window: kept at 70 to 76, loaded again next time.
    void optionsKeptByTheWindow()
    {
        // The practice starts with blank options, set by init(), so what is read back later comes
        // from this test's clicks.
        TTranJournalForm *form = OpenJournalWindow(jkJournal);
        form->PageControl1->setCurrentWidget(form->TabSheetPrint);
        // Blank options load every box off, "Subtotal by Provider" included.
        QVERIFY(!form->CheckBoxProviderTotals->isChecked());
        for (QCheckBox *box : {form->CheckBoxAR, form->CheckBoxNotes})
            box->click();
        form->ComboBoxIns->setFocus();
        // The End key picks the last entry as a user would, so the window's own handling of the
        // change takes place; the last entry of both boxes is number 3.
        QTest::keyClick(form->ComboBoxIns, Qt::Key_End);
        form->PageControl1->setCurrentWidget(form->TabSheetOptions);
        form->ComboBoxSort->setFocus();
        QTest::keyClick(form->ComboBoxSort, Qt::Key_End);
        QCOMPARE(form->ComboBoxSort->currentIndex(), 3);
        QVERIFY(!form->CheckBoxProviderTotals->isChecked() && form->CheckBoxAR->isChecked());
        // Cleared first, so that a form found afterwards is known to come from this click.
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        if (ReportForm)
            ReportForm->close();
        cleanup();
        // Index 69 counted from zero is position 70. The blank is the provider totals box, left
        // off; the two X's are the boxes that were clicked, and the two 3's are the choices in the
        // combo boxes.
        QCOMPARE(OptionsText().mid(69, 7), " XX  33");
        // A new window has to show the stored choices. The first one was closed by cleanup(), so
        // nothing can carry over from it.
        form = OpenJournalWindow(jkJournal);
        QVERIFY(!form->CheckBoxProviderTotals->isChecked());
        QVERIFY(form->CheckBoxAR->isChecked() && form->CheckBoxNotes->isChecked());
        QCOMPARE(form->ComboBoxSort->currentIndex(), 3);
        QCOMPARE(form->ComboBoxIns->currentIndex(), 3);
        cleanup();
        form = OpenJournalWindow(jkPracticeAnalysis);
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        if (ReportForm)
            ReportForm->close();
        cleanup();
        // The practice analysis writes to the same seven positions with nothing clicked: an X in
        // the first, blanks for the other boxes and 0 for both choices.
        QCOMPARE(OptionsText().mid(69, 7), "X    00");
    }

    // Service dates typed into the window head the journal with the whole range.
    void journalHeadedWithItsRange()
    {
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "OV", Day(1, 10), "10.00");
        TMessageRecorder recorder;
        TTranJournalForm *form = OpenJournalWindow(jkJournal);
        // Goes through both edits with the text for each. The dates are typed key by key, so they
        // pass the edit's own input handling, which setText would go round.
        for (const auto &[edit, typed] :
             {std::pair{form->MaskEditDate1, "01/01/2026"}, {form->MaskEditDate2, "01/31/2026"}}) {
            edit->clear();
            edit->setFocus();
            QTest::keyClicks(edit, QLatin1String(typed));
        }
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        // A QPointer, so that the check below sees null if the form has been deleted by then.
        QPointer<TReportForm> report = ReportForm;
        QVERIFY(report);
        const QStringList texts = StoredTextList(*report);
        report->close();
        QVERIFY(texts.contains("Transaction Journal"));
        QVERIFY2(texts.contains("January 1, 2026 - January 31, 2026"), qPrintable(texts.join('|')));
        // A question or an error on the way would have been recorded, even if the report was
        // printed all the same.
        QCOMPARE(Texts(recorder), QStringList{});
    }

    // The practice record held in edit by another workstation: the run goes on, the options
    // stay as they were, nothing is said and the record is left neither in edit nor held.
    void optionsLeftWhenThePracticeIsHeld()
    {
        // Options that are not blank, so that an overwritten record can be told from one left as
        // it was.
        SetFirm({{"OPTIONS", QStringLiteral("X")}});
        const QString before = OptionsText();
        // A second process holds the practice record, since a hold by another workstation needs
        // another connection. Table and record number reach it through the two variables, and
        // main() serves it under --child.
        auto other = m_practice.Fixture().Engine().StartChild(
            "hold", "FRONT2 on WS2",
            {{"QUIL_CHILD_TABLE", Data().Firm->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(Data().Firm->RecNo())}});
        QVERIFY(other);
        TMessageRecorder recorder;
        TTranJournalForm *form = OpenJournalWindow(jkJournal);
        // Changes an option, so the run has something to save and meets the held record when it
        // tries.
        form->CheckBoxAR->setChecked(true);
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        QPointer<TReportForm> report = ReportForm;
        QVERIFY(report);
        QVERIFY(StoredTextList(*report).contains("Transaction Journal"));
        report->close();
        // The record stays held until the report has been made and closed; let go sooner, the save
        // could have succeeded.
        QVERIFY(m_practice.Fixture().Engine().StopChild(*other));
        QCOMPARE(Texts(recorder), QStringList{});
        // An attempt to edit that was given up has to leave the shared table browsing, or later
        // code would find it in the middle of an edit.
        QCOMPARE(Data().Firm->State(), TDataSetState::Browse);
        QVERIFY(!Data().Firm->IsRecordHeld());
        // Reads the record again from the database, so the comparison is with what is stored and
        // not with values kept in the table's buffer.
        Data().Firm->Refresh();
        QCOMPARE(OptionsText(), before);
    }

    void refusalsLeaveTheWindowOpen_data()
    {
        // An empty edit name stands for the filter row case, where the fault is set through the
        // file box and nothing is typed.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank effective date") << 8 << "MaskEditcOMPAREDate" << ""
                                              << "Effective date may not be blank.";
        QTest::newRow("bill number") << 1 << "MaskEditInvoice1" << "12A"
                                     << "Invalid billing number.";
        // The starting date is today by default for the day sheet, so an ending date in 2000 is
        // enough to reverse the range.
        QTest::newRow("dates reversed") << 0 << "MaskEditDate2" << "01/01/2000"
                                        << "The ending date is before the starting date.";
        // The two spaces are right: the empty field name stands between them.
        QTest::newRow("filter row without a field") << 1 << "" << ""
                                                    << "Field  not found in table";
    }
    void refusalsLeaveTheWindowOpen()
    {
        QFETCH(int, tag);
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "OV", Day(1, 10), "10.00");
        TMessageRecorder recorder;
        TTranJournalForm *form = OpenJournalWindow(tag);
        QLineEdit *target = nullptr;
        if (!edit.isEmpty()) {
            target = form->findChild<QLineEdit *>(edit);
            QVERIFY(target);
            // The edit may already hold a default, such as today's date, and typing would add to
            // it.
            target->clear();
            target->setFocus();
            QTest::keyClicks(target, typed);
        } else {
            form->ComboBoxFile[0]->setCurrentIndex(3); // "Billing", no field
        }
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPrint, Qt::LeftButton);
        QVERIFY(!ReportForm);
        QCOMPARE(recorder.Messages().size(), 1);
        // Compares the start of the message, since more text may follow, and shows the whole
        // message when it differs.
        QVERIFY2(recorder.Last().text.startsWith(message), qPrintable(recorder.Last().text));
        // The same window has to be registered still, not a new one opened in its place.
        QCOMPARE(RegisteredForm(TTranJournalForm::RegistryNumber), form);
        QVERIFY(form->isVisible());
        // After a refusal the focus is on the edit at fault, so the user can correct it straight
        // away.
        if (target)
            QCOMPARE(form->focusWidget(), target);
    }

    // The menu commands (and the graph button) open the window with their Tag's caption
    // after the right checks; without the right only the refusal shows.
    void menuCommands_data()
    {
        // The right is the number the command asks for. The two analyses share 31, and the graph
        // button shares 42 with the billing graph menu.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("caption");
        QTest::newRow("day sheet") << "MenuDaySheet" << 28 << "Print Day Sheet";
        QTest::newRow("journal") << "MenuJournal" << 30 << "Print Transaction Journal";
        QTest::newRow("practice analysis") << "MenuPracticeAnalysis" << 31
                                           << "Print Practice Analysis";
        QTest::newRow("comparative") << "MenuComparativeAnalysis" << 31
                                     << "Print Comparative Analysis";
        QTest::newRow("insurance payments") << "MenuInsurancePayments" << 35
                                            << "Print Insurance Payment Analysis";
        QTest::newRow("cost of goods") << "MenuCostOfGoods" << 36
                                       << "Print Inventory Cost of Goods Sold";
        QTest::newRow("graph analysis") << "MenuGraphAnalysis" << 41 << "Graph Practice Analysis";
        QTest::newRow("graph billing") << "MenuGraphBilling" << 42 << "Graph Billing by Employee";
        QTest::newRow("graph button") << "SpeedButtonGraph" << 42 << "Graph Billing by Employee";
        QTest::newRow("graph receipts") << "MenuGraphReceipts" << 43
                                        << "Graph Receipts by Employee";
    }
    void menuCommands()
    {
        QFETCH(QString, command);
        QFETCH(int, right);
        Add(*Data().Employee, {{"EMPLOYEE", "CLERK"}, {"LASTNAME", "Clerk"}});
        CurrentEmployee = QStringLiteral("CLERK");
        // A scope guard also runs when a failing check leaves the function early. Without it the
        // security switch and the current employee would carry over into the tests that follow.
        const auto restore = qScopeGuard([this] {
            cleanup();
            SetPracticeSecuritySwitch(false);
            CurrentEmployee.clear();
        });
        TMainForm mainForm;
        mainForm.resize(1000, 800);
        mainForm.show();
        // Declared after the main window, so it runs before that window is destroyed and the
        // journal window is closed first.
        const auto closeWindows = qScopeGuard([this] { cleanup(); });
        TMessageRecorder messages;
        // Grants the right numbered one below, so the refusal shows that the exact number is asked
        // for and that some other right does not do.
        QVERIFY(SetEmployeeRights(*Data().Employee, QStringLiteral("CLERK"), {right - 1}));
        // True here although the window does not open: the command was known and dealt with, even
        // if refused.
        QVERIFY(mainForm.RunCommand(command));
        QVERIFY(!RegisteredForm(TTranJournalForm::RegistryNumber));
        QCOMPARE(messages.Messages().size(), 1);
        QVERIFY(SetEmployeeRights(*Data().Employee, QStringLiteral("CLERK"), {right}));
        QVERIFY(mainForm.RunCommand(command));
        // Looks the window up by its plain number, so the test also notices if the window is
        // registered under another one.
        auto *form = qobject_cast<TTranJournalForm *>(RegisteredForm(26));
        QVERIFY(form && form->isVisible());
        QTEST(form->windowTitle(), "caption");
        // Still the one refusal from before, so opening the window with the right added no
        // message.
        QCOMPARE(messages.Messages().size(), 1);
    }

    // ---- cost of goods sold

private:
    void AddInventory(const QString &code, const QString &type, const char *standard,
                      const char *average)
    {
        // Both costs are stored, so the firm's method alone decides which is used. The account
        // names are made from the code, which lets a report row be checked for accounts of the
        // right item.
        AddCode(code, type,
                {{"INVENTORY", true},
                 {"STD_COST", Amount(standard)},
                 {"AVG_COST", Amount(average)},
                 {"GL_INV", code + "-INV"},
                 {"GL_COGS", code + "-COGS"}});
    }

private slots:
    void costOfGoodsSold_data()
    {
        // Three units are sold: at the standard cost of 6.50 that is 19.50, at the average of 6.00
        // it is 18.00.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("cost");
        QTest::newRow("standard") << "S" << "19.50";
        QTest::newRow("empty counts as standard") << "" << "19.50";
        // The leading blank and small letters show that the method is recognised in spite of both.
        QTest::newRow("average") << " avg" << "18.00";
    }
    void costOfGoodsSold()
    {
        QFETCH(QString, method);
        QFETCH(QString, cost);
        AddInventory("ZINV", "CH", "6.50", "6.00");
        // A second item of type PC, with the same standard and average cost, so its share of the
        // total cost is 1.00 under either method.
        AddInventory("AINV", "PC", "1.00", "1.00");
        SetFirm({{"INV_COST", method}});
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "ZINV", Day(1, 10), "45.00", {{"UNITS", Amount("3.00")}});
        // OV is not an inventory code, so its 50.00 must appear neither in a row nor in the
        // totals.
        AddLine(2, 1, "PA", "OV", Day(1, 11), "50.00");
        AddLine(3, 1, "PA", "AINV", Day(1, 12), "2.00");
        TJournalOptions o;
        o.Tag = jkCostOfGoods;
        const QStringList texts = Run(o);
        QVERIFY(texts.contains("Inventory Cost of Goods Sold"));
        for (const char *title : {"G/L Asset", "G/L C.O.G.S.", "Count", "Total Cost", "Total Sales"})
            QVERIFY2(texts.contains(QLatin1String(title)), title);
        const int zinv = IndexOf(texts, "ZINV");
        QVERIFY(zinv > 0 && IndexOf(texts, "AINV") > zinv); // first appearance, not sorted
        // A row is code, description, asset account, cost account, count, cost and sales.
        QCOMPARE(texts.mid(zinv, 7),
                 (QStringList{"ZINV", "ZINV desc", "ZINV-INV", "ZINV-COGS", "3.00",
                              Money(cost.toLatin1()), Money("45.00")}));
        QVERIFY(!texts.contains("OV"));
        const int totals = IndexOf(texts, "Totals");
        QVERIFY(totals > zinv);
        // Adds AINV's single unit to ZINV's cost: 20.50 for standard and 19.00 for average. Count
        // and sales are 3 plus 1 and 45.00 plus 2.00.
        const QString totalCost = MoneyText(*ParseMoneyText(cost) + MoneyOf("1.00"));
        QCOMPARE(texts.mid(totals + 1, 3), (QStringList{"4.00", totalCost, Money("47.00")}));
    }

    // A return lowers count, cost and sales; without inventory only headings and zeros.
    void costOfGoodsReturnsAndNothingListed()
    {
        SetFirm({{"INV_COST", "S"}});
        AddInventory("ZINV", "CH", "6.50", "6.00");
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "ZINV", Day(1, 10), "45.00", {{"UNITS", Amount("3.00")}});
        // Units and amount are both negative for a return. Count 3 less 1 is 2, cost 2 times 6.50
        // is 13.00, and sales 45.00 less 15.00 is 30.00.
        AddLine(2, 1, "PA", "ZINV", Day(1, 11), "-15.00", {{"UNITS", Amount("-1.00")}});
        TJournalOptions o;
        o.Tag = jkCostOfGoods;
        QStringList texts = Run(o);
        QCOMPARE(texts.mid(IndexOf(texts, "ZINV") + 4, 3),
                 (QStringList{"2.00", Money("13.00"), Money("30.00")}));

        // Leaves one line that is not inventory, so the selection has lines but the report has
        // nothing to list.
        ClearRows(*Data().Tran);
        AddLine(1, 1, "PA", "OV", Day(1, 10), "45.00");
        texts = Run(o);
        QVERIFY(texts.contains("Total Sales"));
        QCOMPARE(texts.mid(IndexOf(texts, "Totals") + 1, 3),
                 (QStringList{"0.00", Money("0.00"), Money("0.00")}));
    }

    // Cancel in the progress box ends the walk: what was gathered is printed, totals
    // included, then the cancellation line.
    void costOfGoodsCancelled()
    {
        SetFirm({{"INV_COST", "S"}});
        AddInventory("ZINV", "CH", "6.50", "6.00");
        AddInventory("AINV", "PC", "1.00", "1.00");
        AddPatient("PA");
        AddBill(1, "PA");
        AddLine(1, 1, "PA", "ZINV", Day(1, 10), "45.00", {{"UNITS", Amount("3.00")}});
        AddLine(2, 1, "PA", "AINV", Day(1, 12), "2.00");
        TJournalOptions o;
        o.Tag = jkCostOfGoods;
        int polls = 0;
        // Cancels at the second poll, after the first line has been taken in and before the
        // second.
        const QStringList texts = Run(o, [&polls] { return ++polls > 1; });
        QVERIFY(texts.contains("ZINV"));
        QVERIFY(!texts.contains("AINV"));
        const int totals = IndexOf(texts, "Totals");
        // The totals cover ZINV alone: 3 units, 19.50 cost and 45.00 sales.
        QCOMPARE(texts.mid(totals + 1, 3),
                 (QStringList{"3.00", Money("19.50"), Money("45.00")}));
        QVERIFY(IndexOf(texts, "** PRINTING CANCELLED **") > totals);
    }

    // ---- graphs

private:
    QList<TGraphSlice> Graph(const TJournalOptions &o)
    {
        TJournalSelection selection(o);
        selection.Open();
        TJournalGraph graph(selection);
        // Gather returns true when it was cancelled. No cancel is wired up here, so that would be
        // an error, and a helper returning a list cannot report it with QVERIFY.
        if (graph.Gather())
            qFatal("not cancelled");
        // Labels hold percentages of the total, so they can be made only after the amounts have
        // been gathered.
        graph.Label();
        return graph.Slices;
    }
    static QStringList Labels(const QList<TGraphSlice> &slices)
    {
        QStringList labels;
        for (const TGraphSlice &slice : slices)
            labels << slice.Label;
        return labels;
    }
    void AddProviders()
    {
        // DR1 has a middle initial and DR2 has none, which covers both forms of the name: "First
        // Q. Last" and "Bob Jones".
        Add(*Data().Employee, {{"EMPLOYEE", "DR1"}, {"FIRSTNAME", "First"}, {"MIDDLE", "Q"},
                               {"LASTNAME", "Last"}});
        Add(*Data().Employee, {{"EMPLOYEE", "DR2"}, {"FIRSTNAME", "Bob"}, {"LASTNAME", "Jones"}});
        AddPatient("PA");
        AddBill(1, "PA");
    }

    // March billings of two providers for a graph through the window; the guard closes the
    // chart window.
    auto GraphWindowRun()
    {
        // initTestCase registers the statement forms alone, so the graph window has to be
        // registered before a test opens it.
        RegisterReportForms();
        AddProviders();
        // DR2 comes first, so the slices follow the lines and not the provider codes. Shares are
        // 500 and 300 of 800.
        AddLine(1, 1, "PA", "OV", Day(3, 2), "500.00", {{"EMPLOYEE", "DR2"}});
        AddLine(2, 1, "PA", "OV", Day(3, 3), "300.00", {{"EMPLOYEE", "DR1"}});
        // The caller has to keep the returned guard in a variable; dropped at once, it would close
        // the graph window before the test began. As the return type is deduced, this function
        // also has to stand above the tests that call it.
        return qScopeGuard([] {
            if (QWidget *graph = RegisteredForm(TGraphForm::RegistryNumber))
                graph->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    }

private slots:
    void graphPercents_data()
    {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QList<int>>("percents");
        // The shares are rounded separately and not adjusted to reach 100: three thirds add up to
        // 99.
        QTest::newRow("thirds round one by one") << QStringList{"1", "1", "1"}
                                                 << QList<int>{33, 33, 33};
        // One eighth is 12.5 and seven eighths 87.5; halves go to the even number, so 12 and 88.
        QTest::newRow("halves to even") << QStringList{"1", "7"} << QList<int>{12, 88};
        // 37.5 goes up to 38 and 62.5 goes down to 62, each to its even neighbour.
        QTest::newRow("half up to even") << QStringList{"3", "5"} << QList<int>{38, 62};
        // The total is 4, so -1 is -25 percent and 5 is 125 percent; shares are not held between 0
        // and 100.
        QTest::newRow("negative share") << QStringList{"-1", "5"} << QList<int>{-25, 125};
    }
    void graphPercents()
    {
        QFETCH(QStringList, amounts);
        QFETCH(QList<int>, percents);
        TMoney total;
        for (const QString &a : amounts)
            total += *ParseMoneyText(a);
        QList<int> got;
        for (const QString &a : amounts)
            got << TJournalGraph::Percent(*ParseMoneyText(a), total);
        QCOMPARE(got, percents);
        // The colours repeat after ten slices, so an index past the end of the list is still
        // valid.
        QCOMPARE(TJournalGraph::GraphColor(10), TJournalGraph::GraphColor(0));
        QCOMPARE(TJournalGraph::GraphColor(2), QColor(0, 128, 0));
    }

    void graphBillingAndReceipts()
    {
        AddProviders();
        AddLine(1, 1, "PA", "OV", Day(3, 2), "500.00", {{"EMPLOYEE", "DR2"}});
        AddLine(2, 1, "PA", "OV", Day(3, 3), "300.00", {{"EMPLOYEE", "DR1"}});
        // DR3 and DR4 have no employee record, so their slices are labelled with the code.
        AddLine(3, 1, "PA", "PC1", Day(3, 4), "200.00", {{"EMPLOYEE", "DR3"}});
        AddLine(4, 1, "PA", "PMT", Day(3, 5), "-40.00", {{"EMPLOYEE", "DR1"}});
        AddLine(5, 1, "PA", "INSP", Day(3, 6), "-60.00", {{"EMPLOYEE", "DR2"}});
        // A positive payment is a refund and lowers DR1's receipts: 40.00 less 10.00 is 30.00.
        AddLine(6, 1, "PA", "PMT", Day(3, 7), "10.00", {{"EMPLOYEE", "DR1"}});
        // A code not on file counts as a charge.
        AddLine(7, 1, "PA", "GONE", Day(3, 8), "0.00", {{"EMPLOYEE", "DR4"}});
        TJournalOptions o;
        o.Tag = jkGraphBilling;
        // 500, 300 and 200 of 1000, in the order the providers are first met. DR4's zero still
        // makes a slice.
        QCOMPARE(Labels(Graph(o)), (QStringList{"Bob Jones 50%", "First Q. Last 30%", "DR3 20%",
                                                "DR4 0%"}));
        o.Tag = jkGraphReceipts;
        const QList<TGraphSlice> receipts = Graph(o);
        // Receipts have their sign turned, so DR1 has 30.00 and DR2 60.00 of 90.00; charges are
        // left out, and with them DR3 and DR4.
        QCOMPARE(Labels(receipts), (QStringList{"First Q. Last 33%", "Bob Jones 67%"}));
        QCOMPARE(receipts.at(0).Amount, MoneyOf("30.00"));

        // Receipts and refunds that cancel out: slices without labels.
        AddLine(8, 1, "PA", "PMT", Day(3, 9), "90.00", {{"EMPLOYEE", "DR2"}});
        // The refund of 90.00 takes DR2 from 60.00 to -30.00, which cancels DR1's 30.00. With a
        // total of zero no percentage exists, so both labels stay empty.
        QCOMPARE(Labels(Graph(o)), (QStringList{"", ""}));
    }

    void graphPracticeAnalysisAndFooter()
    {
        // Two codes share category 3, so their lines have to end up in one slice.
        AddCode("CAT3A", "CH", {{"GRAPH_CAT", 3}});
        AddCode("CAT3B", "PC", {{"GRAPH_CAT", 3}});
        AddCode("CAT25", "CH", {{"GRAPH_CAT", 25}});
        // GRAPH3 names category 3, and the firm's name becomes the first title line.
        SetFirm({{"GRAPH3", "Office Visits"}, {"NAME", "Test Practice"}});
        AddProviders();
        AddLine(1, 1, "PA", "CAT3A", Day(3, 2), "30.00");
        // OV has no category, so its 500.00 is left out of the graph; counted, it would have
        // changed both shares.
        AddLine(2, 1, "PA", "OV", Day(3, 3), "500.00");
        AddLine(3, 1, "PA", "CAT25", Day(3, 4), "20.00");
        AddLine(4, 1, "PA", "CAT3B", Day(3, 5), "50.00");
        TJournalOptions o;
        o.Tag = jkGraphAnalysis;
        o.ServiceFrom = Day(3, 1);
        o.ServiceTo = Day(3, 31);
        TJournalSelection selection(o);
        selection.Open();
        TJournalGraph graph(selection);
        QVERIFY(!graph.Gather());
        graph.Label();
        // 30.00 and 50.00 in category 3 are 80 of 100. Category 25 is shown as "Other" with the
        // remaining 20.
        QCOMPARE(Labels(graph.Slices), (QStringList{"Office Visits 80%", "Other 20%"}));
        QCOMPARE(graph.TitleLines, (QStringList{"Test Practice", "Practice Analysis"}));
        QCOMPARE(graph.FooterLines,
                 (QStringList{"From: March, 1, 2026", "To: March, 31, 2026"}));
    }

    // Through the window: a preview stays open on the pie with the same points in all four
    // charts; a profile run prints at once without the dialog and closes; nothing to draw
    // shows no window.
    void graphWindow()
    {
        const auto closeGraph = GraphWindowRun();

        // The data has charges and no payments, so a receipts graph has nothing to draw.
        TTranJournalForm *form = OpenJournalWindow(jkGraphReceipts);
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *graph = qobject_cast<TGraphForm *>(RegisteredForm(TGraphForm::RegistryNumber));
        // The graph window may have been created on the way; what counts is that it is not shown.
        QVERIFY(!graph || !graph->isVisible());

        form = OpenJournalWindow(jkGraphBilling);
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The journal window closes itself once the graph is up; its deletion was delivered by the
        // line above.
        QVERIFY(!RegisteredForm(TTranJournalForm::RegistryNumber));
        graph = qobject_cast<TGraphForm *>(RegisteredForm(TGraphForm::RegistryNumber));
        QVERIFY(graph && graph->isVisible());
        QCOMPARE(graph->ComboBox1->currentText(), "Pie Chart");
        QCOMPARE(graph->ShownChart(), int(TGraphForm::PieChart));
        // In the pie a point is a slice, in the bar charts a bar set, so the count is taken from
        // whichever kind of series the chart has. Two providers give 2 in both.
        for (QChartView *chart : graph->Charts) {
            QAbstractSeries *series = chart->chart()->series().constFirst();
            const int points = qobject_cast<QPieSeries *>(series)
                                   ? qobject_cast<QPieSeries *>(series)->count()
                                   : qobject_cast<QAbstractBarSeries *>(series)->count();
            QCOMPARE(points, 2);
        }
        auto *pie = qobject_cast<QPieSeries *>(graph->Charts[0]->chart()->series().constFirst());
        // 300 of 800 is 37.5, which rounds to the even 38.
        QCOMPARE(pie->slices().at(1)->label(), "First Q. Last 38%");

        auto *printer = new TCountingGraphPrinter;
        // The graph window now owns the printer. The plain pointer is kept for reading Calls and
        // is good for as long as the window keeps that printer.
        graph->Printer.reset(printer);
        form = OpenJournalWindow(jkGraphBilling);
        // A record number here marks the run as coming from a profile, which is what leaves out
        // the printer dialog.
        form->ProfileRecNo = 3;
        QTest::mouseClick(form->BitBtnPrint, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // One page and no "Dialog" entry before it.
        QCOMPARE(printer->Calls, QStringList{"Page"});
        graph = qobject_cast<TGraphForm *>(RegisteredForm(TGraphForm::RegistryNumber));
        QVERIFY(!graph || !graph->isVisible());
    }

    // Cancel in the progress box "Calculate Graph Data" shows no chart, for a preview and
    // for a print alike, and the journal window is gone.
    void graphCancelled()
    {
        const auto closeGraph = GraphWindowRun();
        for (const bool preview : {true, false}) {
            auto *printer = new TCountingGraphPrinter;
            // The window has to exist before the run, so that the counting printer can be put in
            // place first.
            EnsureRegisteredForm(TGraphForm::RegistryNumber);
            auto *graph = qobject_cast<TGraphForm *>(RegisteredForm(TGraphForm::RegistryNumber));
            QVERIFY(graph);
            graph->Printer.reset(printer);
            TTranJournalForm *form = OpenJournalWindow(jkGraphBilling);
            // Cancel is pressed once the progress box shows.
            QString progressTitle;
            // The click on preview or print does not return until the run ends, so Cancel has to
            // be pressed from a timer that fires while the run handles events.
            QTimer canceller;
            connect(&canceller, &QTimer::timeout, &canceller, [&progressTitle, &canceller] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *box = qobject_cast<TReportProcessForm *>(w); box && box->isVisible()) {
                        progressTitle = box->windowTitle();
                        // Stopped before the click, so that events handled during the click cannot
                        // press the button again.
                        canceller.stop();
                        QTest::mouseClick(box->CancelButton(), Qt::LeftButton);
                    }
            });
            // An interval of zero fires each time events are handled, so the box is caught soon
            // after it shows.
            canceller.start(0);
            QTest::mouseClick(preview ? form->BitBtnPreview : form->BitBtnPrint, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Also shows that Cancel was pressed at all: had the box not appeared, the title would
            // be empty.
            QCOMPARE(progressTitle, QStringLiteral("Calculate Graph Data"));
            QVERIFY(!RegisteredForm(TTranJournalForm::RegistryNumber));
            graph = qobject_cast<TGraphForm *>(RegisteredForm(TGraphForm::RegistryNumber));
            QVERIFY(!graph || !graph->isVisible());
            // Neither a dialog nor a page, so the cancelled print did not reach the printer.
            QCOMPARE(printer->Calls, QStringList());
        }
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // The child run has to be told apart before the tests start, or the helper process would run
    // the whole test class itself.
    if (app.arguments().contains(QStringLiteral("--child"))) {
        try {
            // The result becomes the exit code of the child; an exception is written to the error
            // output and gives 2.
            return HoldChildRow();
        } catch (const std::exception &error) {
            std::cerr << error.what() << std::endl;
            return 2;
        }
    }
    // Created after the application and so destroyed before it, since widgets and other Qt objects
    // held by the tests need the application to exist.
    TstJournal test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_journal.moc"
