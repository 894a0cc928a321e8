/*
 * Tests the generation of lab orders against a practice database that a test starts for itself.
 * Tests add connections and orders through TOrderPractice, choose with SelectOrders, print or send
 * with PrintConnections, and then compare stored page items, files in the outgoing folder, marks
 * on the lab rows and the run's notices. Others drive the same run from its windows, with
 * recorders for messages and dialogs and timers that act while it is under way. The signed-on
 * employee and the lab clock are global, so the fixture sets both and clears them afterwards.
 * Closed windows go by deferred deletion, which has to be flushed before widgets are counted.
 */
#include "labfixture.h"

#include "../reports/reportfixture.h"
#include "clinical/formlabdetail.h"
#include "clinical/hl7utility.h"
#include "clinical/laborderforms.h"
#include "clinical/laborderrules.h"
#include "clinical/laborderrun.h"
#include "clinical/labtasklist.h"
#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "reports/reportform.h"
#include "reports/reportprocessform.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

namespace {

// DRJ signed on, the clock at 2026-03-14 09:30; report definitions "ORD" (a form printing
// each order's LAB), "MAN" (a form printing "M" and the LAB) and "HL7" (electronic).
struct TOrderPractice : TLabPractice
{
    // Connections made without a folder of their own write below this one, in its outgoing
    // subfolder. QTemporaryDir removes it together with the fixture.
    QTemporaryDir Folder;
    // The lab clock returns this value, so file names and message time stamps can be compared as
    // constants.
    QDateTime Now{QDate(2026, 3, 14), QTime(9, 30)};

    bool Start()
    {
        // The tests skip when the practice cannot start; the clock and the employee are then still
        // unset.
        if (!TLabPractice::Start())
            return false;
        // The lambda holds a pointer to this object, so the clock has to be taken back before the
        // object is gone. The destructor does that.
        SetLabClock([this] { return Now; });
        CurrentEmployee = QStringLiteral("DRJ");
        // A letter in front of LAB tells the forms apart, so the stored items read as a list of
        // what was printed and in which order: order 2 gives "O2" on its order form and "M2" on
        // its manifest.
        Define("ORD", "[FORMDETAIL]\n[\"O\"+LAB:LAB,0,0,2,left,0]\n[END");
        Define("MAN", "[FORMDETAIL]\n[\"M\"+LAB:LAB,0,0,2,left,0]\n[END");
        // The ELECTRONIC option sends the orders to a file instead of a page. Its one detail turns
        // an order with SPECID S1 into ORC|NW|S1, enough to find the order again in the file.
        Define("HL7", "[FORMOPTIONS]\nELECTRONIC\n[END\n[FORMDETAIL]\n"
                      "[\"ORC|NW|\"+LAB:SPECID,0,0,20,left,0];\n[END");
        return true;
    }
    // Pending deletions run first, while the database and the clock are still there for windows
    // and reports that go; the base class is destroyed only after this body. Clearing the two
    // globals keeps the next test from inheriting them.
    ~TOrderPractice()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetLabClock({});
        CurrentEmployee.clear();
    }
    // Adds a definition of TYPE F through a separate cursor opened with the settings of the form's
    // ReportHeader, so the form's own table is not the one that inserts.
    void Define(const char *code, const char *formData)
    {
        TTable cursor;
        CloneTableSettings(cursor, *Form->ReportHeader);
        cursor.Open();
        AddRow(cursor, {{"CODE", code}, {"TYPE", "F"}, {"FORMDATA", formData}});
    }
    // An empty dir falls back to the temporary folder, so a connection without any folder cannot
    // be made here; the test that needs one adds its row directly.
    void Connection(const char *code, const char *order, const QString &dir = {})
    {
        Add(*Form->LabConnection, {{"CODE", code}, {"ORDER", order}, {"MANIFEST", "MAN"},
                                   {"DIR", dir.isEmpty() ? Folder.path() : dir}});
    }
    // The defaults make an order that a run picks up by itself: STATUS "!" is Ready to Order and
    // DRJ is signed on. SPECID follows from the number, S1 for order 1, and the fixed ORDCODE
    // supplies the test code without which an electronic run is refused.
    void Order(int lab, const char *connection, const char *status = "!",
               const char *admin = "DRJ")
    {
        Add(*Form->Labs, {{"LAB", lab}, {"CONNECT", connection}, {"STATUS", status},
                          {"ADMIN", admin}, {"SPECID", QStringLiteral("S%1").arg(lab)},
                          {"ORDCODE", "80053"}});
    }
    // Reads the marks back as a short string per lab row: the trimmed STATUS, then "+" when
    // ORD_DATE is the fixture's day and "-" otherwise. An order that was sent reads "A+" and an
    // untouched one "!-", so a status changed without its date shows up as well.
    QStringList Statuses()
    {
        QStringList statuses;
        for (const QVariantMap &row : Rows(*Form->Labs))
            statuses << row.value("STATUS").toString().trimmed()
                            + (row.value("ORD_DATE").toDate() == Now.date() ? QStringLiteral("+") : QStringLiteral("-"));
        return statuses;
    }
};

// Keeps the sequence of run.Orders, so a comparison checks the sorting of the run as well as its
// choice.
QList<qint64> Labs(const TLabOrderRun &run)
{
    QList<qint64> labs;
    for (const TLabRunOrder &order : run.Orders)
        labs << order.Lab;
    return labs;
}

// A second workstation, OTHER (a connection of its own), with a cursor on the labs by LAB.
struct TOtherWorkstation
{
    // Declared before Labs, which is built on its address and has to be destroyed before it.
    TDatabase Database;
    TTable Labs{&Database};

    explicit TOtherWorkstation(TLabPractice &lab) : Database(Params(lab))
    {
        Labs.SetTableName(lab.Form->Labs->TableName());
        // With this index FindKey({3}) looks for LAB 3.
        Labs.SetIndexName(QStringLiteral("LAB"));
        Labs.Open();
    }
    // Static because it is called from the initializer list, before the members exist. The
    // parameters are copied from the practice under test, so both connections see the same rows;
    // only the holder differs, and that is the name a refused run gives in its notice.
    static TConnectionParams Params(TLabPractice &lab)
    {
        TConnectionParams params = lab.Practice->Engine().Params();
        params.Holder = QStringLiteral("OTHER");
        return params;
    }
};

// The statements of choosing DRJ's ready orders, of their run (orders and manifests,
// previewed) but for its page table's, and the updates of the labs among the latter; -1
// each when the run failed.
struct TRunStatements
{
    int Choice = 0;
    int Run = 0;
    int Updates = 0;
};

// Counts through the driver's statement trace. The lambda reaches its counter by way of a pointer,
// so one trace first fills Choice during SelectOrders and then, once the pointer is moved, Run
// during PrintConnections.
TRunStatements CountedRun(TFileForm &form)
{
    TSqlDriver &driver = form.Database()->Driver();
    TRunStatements counts;
    int *counted = &counts.Choice;
    const QString labs = form.Labs->SqlName();
    driver.SetStatementTrace([&](const QString &sql, const TSqlParams &) {
        // The report's pages are its own: their items go in with each page.
        if (sql.contains(QStringLiteral("\"report")))
            return;
        ++*counted;
        // An update of the labs counts in Run and once more in Updates, so Run minus Updates is
        // the part of the run that should not grow with its orders.
        if (sql.startsWith(QStringLiteral("UPDATE ")) && sql.contains(labs))
            ++counts.Updates;
    });
    TLabOrderRun run;
    run.SelectOrders(QStringLiteral("DRJ"));
    counted = &counts.Run;
    const bool printed =
        run.PrintConnections(TLabOrderRun::PrintOrders | TLabOrderRun::PrintManifests, true);
    // The trace refers to locals of this function and has to be gone before they are. Taking it
    // off here also keeps the closing of the report out of the counts.
    driver.SetStatementTrace({});
    if (run.Report)
        run.Report->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With -1 in its fields a failed run cannot pass for a cheap one, since the caller expects 2
    // and 24 updates.
    return printed ? counts : TRunStatements{-1, -1, -1};
}

// The patient, the test code and the HL7 connection an order run needs; the connection's
// folder is returned.
QString AddOrderBasics(TOrderPractice &lab)
{
    lab.Add(*lab.Form->Patient, {{"CODE", "P1"}, {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"},
                                 {"FULLNAME", "DOE, JANE"}, {"SEX", "F"},
                                 {"BIRTHDATE", QDate(1980, 5, 6)}});
    lab.Add(*lab.Form->Code, {{"CODE", "80053"}, {"DESC", "COMPREHENSIVE METABOLIC PANEL"}});
    // Only the path is composed here; the directory comes into being when the run writes its order
    // file.
    const QString dir = lab.Folder.filePath(QStringLiteral("co"));
    lab.Add(*lab.Form->LabConnection, {{"CODE", "LABCO"}, {"ORDER", "HL7ORDER"},
                                       {"MANIFEST", "LABMANIF"}, {"DIR", dir}});
    return dir;
}

} // namespace

// Choosing the orders of a run, printing them per connection, order files and marking.
class TstLabOrders : public QObject
{
    Q_OBJECT

private slots:
    // Without a list the run takes orders that are ready, administered by the employee and tied to
    // a connection on file. That leaves 12: 7 and 30 have another status, 40 has another
    // administrator and 41 names an unknown connection.
    void selectionTakesOnlyTheEmployeesOrders()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Connection("A", "ORD");
        lab.Order(12, "A", "!");
        lab.Order(7, "A", "A");
        lab.Order(30, "A", "N");
        lab.Order(40, "A", "!", "NURSE1");
        lab.Order(41, "NOCONN", "!");
        TLabOrderRun run;
        run.SelectOrders(QStringLiteral("DRJ"));
        QCOMPARE(Labs(run), QList<qint64>({12}));
        // A list of LABs lifts the condition on the status but not the one on the administrator: 7
        // and 30 come in although they are A and N, while 40 stays out. The result is sorted by
        // LAB, whatever the sequence of the list.
        run.SelectOrders(QStringLiteral("DRJ"), {12, 7, 30, 40});
        QCOMPARE(Labs(run), QList<qint64>({7, 12, 30}));
        // The employee's code travels as a value, never as statement text.
        run.SelectOrders(QStringLiteral("DRJ' OR '1'='1"));
        QVERIFY(run.Orders.isEmpty());

        TGenerateOrdersForm form;
        form.FormSetup();
        QVERIFY(!form.RadioSelected->isEnabled());
        QVERIFY(form.RadioReady->isChecked());
        TGenerateOrdersForm selected;
        for (qint64 record : {1, 2, 3})
            selected.AddSelectedOrder(record);
        selected.FormSetup();
        QVERIFY(selected.RadioSelected->isChecked());
        // AddSelectedOrder takes record numbers, not LABs. Records 1, 2 and 3 are the first three
        // rows added above, with LABs 12, 7 and 30, and the text keeps the sequence in which they
        // were handed over.
        QCOMPARE(selected.SelectedLabList(), QStringLiteral("12, 7, 30"));
    }

    void manageOrdersListsTheEmployeesOrders()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Add(*lab.Form->Code, {{"CODE", "80053"}, {"DESC", "CMP"}});
        lab.Add(*lab.Form->Code, {{"CODE", "80053C"}, {"DESC", "CMP VARIANT"}});
        // FACILITY follows the parity of the number, LABA for odd and LABB for even, which gives
        // the later sort by facility a known first row.
        const auto order = [&](int number, const char *status, const char *admin,
                               const char *patient, const char *cpt, const char *ordered) {
            lab.Add(*lab.Form->Labs, {{"LAB", number}, {"STATUS", status}, {"ADMIN", admin},
                                      {"PATIENT", patient}, {"CPT", cpt}, {"ORDCODE", ordered},
                                      {"FACILITY", number % 2 ? "LABA" : "LABB"}});
        };
        // Order 1 has two codes, and the description shown is that of ORDCODE, CMP VARIANT; where
        // ORDCODE is empty it is that of CPT. Order 5 names a code that is not on file and is
        // still listed, with an empty description.
        order(1, "!", "DRJ", "P1", "80053", "80053C");
        order(2, "F", "DRJ", "P2", "80053", "");
        order(3, "!", "NURSE1", "P1", "80053", "");
        order(4, "N", "DRJ", "P2", "80053", "");
        order(5, "!", "DRJ", "P1", "NOSUCH", "");
        QPointer<TOrdersForm> form = TOrdersForm::Open();
        // The listed LABs in the list's order, each with its description.
        const auto listed = [&form] {
            QStringList rows;
            TTable &labs = form->TableLabs;
            for (labs.First(); !labs.Eof(); labs.Next())
                rows << labs.FieldByName(QStringLiteral("LAB")).AsString().trimmed() + u'='
                            + form->LabDescription();
            return rows;
        };
        QStringList rows = listed();
        // Only the set of rows matters at this point, so the test sorts them itself; the list's
        // own sequence is checked further down.
        rows.sort();
        QCOMPARE(rows, QStringList({"1=CMP VARIANT", "4=CMP", "5="}));
        // Order 2 has STATUS F and is hidden until this box is clicked. Order 3 stays out in both
        // cases because NURSE1 administers it.
        form->CheckBoxShowFinal->click();
        rows = listed();
        rows.sort();
        QCOMPARE(rows, QStringList({"1=CMP VARIANT", "2=CMP", "4=CMP", "5="}));
        form->EditPatient->setText(QStringLiteral("p1"));
        // setText does not emit editingFinished, so the signal that ends the typing is sent by
        // hand. The lowercase p1 has to find the patient P1.
        emit form->EditPatient->editingFinished();
        rows = listed();
        rows.sort();
        QCOMPARE(rows, QStringList({"1=CMP VARIANT", "5="}));
        form->EditPatient->clear();
        emit form->EditPatient->editingFinished();

        // "Sort By:" pairs by meaning.
        form->ComboSortBy->setCurrentText(QStringLiteral("Facility"));
        QCOMPARE(form->TableLabs.IndexName(), QStringLiteral("FACILITY"));
        // LABA sorts before LABB and holds orders 1 and 5, so order 1 comes out on top.
        QCOMPARE(listed().first().section(u'=', 0, 0), QStringLiteral("1"));
        form->ComboSortBy->setCurrentText(QStringLiteral("Provider"));
        QCOMPARE(form->TableLabs.IndexName(), QStringLiteral("ORDERBY"));

        TMessageRecorder messages;
        // None of the orders has this facility, so the list runs empty and the button clicked next
        // has no record to open.
        form->EditFacility->setText(QStringLiteral("NOLAB"));
        emit form->EditFacility->editingFinished();
        form->BitBtnAdmin->click();
        QCOMPARE(messages.Last().text, QStringLiteral("No records on file to edit."));
        form->close();
    }

    void runPrintsPerConnectionAndMarks()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The connections are added out of sequence and the orders are spread over them, so the
        // expected list shows the run's own sorting: A first with orders 2 and 4, then B with 1,
        // then C with 3. Within a connection the orders print before the manifest.
        for (const char *code : {"B", "A", "C"})
            lab.Connection(code, "ORD");
        lab.Order(1, "B");
        lab.Order(2, "A");
        lab.Order(3, "C");
        lab.Order(4, "A");
        TLabOrderRun run;
        run.SelectOrders(QStringLiteral("DRJ"));
        QVERIFY(run.PrintConnections(TLabOrderRun::PrintOrders | TLabOrderRun::PrintManifests,
                                     true));
        QVERIFY(run.Report);
        QCOMPARE(StoredTextList(*run.Report),
                 QStringList({"O2", "O4", "M2", "M4", "O1", "M1", "O3", "M3"}));
        QCOMPARE(lab.Statuses(), QStringList({"A+", "A+", "A+", "A+"}));
        run.Report->close();

        // Manifests only still marks.
        lab.Order(5, "A");
        // The four earlier orders now have STATUS A and are no longer ready, so this choice finds
        // order 5 alone.
        TLabOrderRun manifests;
        manifests.SelectOrders(QStringLiteral("DRJ"));
        QVERIFY(manifests.PrintConnections(TLabOrderRun::PrintManifests, true));
        QCOMPARE(StoredTextList(*manifests.Report), QStringList({"M5"}));
        QCOMPARE(lab.Statuses().last(), QStringLiteral("A+"));
        manifests.Report->close();
    }

    void electronicOrdersGoToAFileOfTheirOwn()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Neither Labs nor Co exists yet; writing the order file has to create the whole path down
        // to outgoing.
        const QString dir = lab.Folder.filePath(QStringLiteral("Labs/Co"));
        lab.Connection("LABCO", "HL7", dir);
        lab.Order(1, "LABCO");
        lab.Order(2, "LABCO");
        TLabOrderRun run;
        run.SelectOrders(QStringLiteral("DRJ"));
        QVERIFY(run.PrintConnections(TLabOrderRun::PrintOrders, true));
        // The name is the connection's code in lower case followed by the clock as a day number:
        // 46095 days lie between 30 December 1899 and 14 March 2026, and 09:30 is 9.5 / 24 =
        // 0.3958333333 of a day.
        const QString name = dir + QStringLiteral("/outgoing/labco46095.3958333333.hl7");
        QCOMPARE(run.OrderFiles, QStringList({name}));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("ORC|NW|S1")) && text.contains(QStringLiteral("ORC|NW|S2")),
                 qPrintable(text));
        // The preview names the file, not its content, in a font that can be read: the
        // definition has none of its own.
        const QList<TStoredItem> lines = StoredTexts(*run.Report);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.front().text, QStringLiteral("Order file written: ") + name);
        QCOMPARE(run.Report->FontSize.at(size_t(lines.front().font)), 10);
        run.Report->close();

        // The same instant again: the name is read anew until it is free.
        int reads = 0;
        // The first read gives 09:30 exactly, whose name the file above has taken; later reads
        // give a millisecond more. That is about 0.0000000116 of a day, so the new name differs
        // only in its last digits and still begins with 46095.39583.
        SetLabClock([&] {
            return QDateTime(QDate(2026, 3, 14), QTime(9, 30)).addMSecs(reads++ ? 1 : 0);
        });
        const QString next = TLabOrderRun::LabOrderFileName(QStringLiteral("LABCO"), dir);
        QVERIFY(next != name);
        QVERIFY(next.startsWith(dir + QStringLiteral("/outgoing/labco46095.39583")));
        // A code cannot climb out of the folder.
        QVERIFY(TLabOrderRun::LabOrderFileName(QStringLiteral("../X"), dir)
                    .startsWith(dir + QStringLiteral("/outgoing/x")));
    }

    void shippedDefinitionsPrintAndSendOrders()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The connections of this test use HL7ORDER, LABORDER and LABMANIF, which the fixture does
        // not define; they come from the defaults loaded here.
        lab.Form->LoadDefaultReports();
        lab.Add(*lab.Form->Employee, {{"EMPLOYEE", "DRJ"}, {"FIRSTNAME", "JOHN"},
                                      {"LASTNAME", "JONES"}});
        const QString dir = AddOrderBasics(lab);
        lab.Add(*lab.Form->LabConnection, {{"CODE", "PAPER"}, {"ORDER", "LABORDER"},
                                           {"MANIFEST", "LABMANIF"}, {"DIR", dir}});
        // COLTIME is a plain number, 815 for 08:15. The message has to pad it to four digits
        // behind the collection date, which gives 202603140815.
        const auto order = [&](int number, const char *connection) {
            lab.Add(*lab.Form->Labs, {{"LAB", number}, {"CONNECT", connection}, {"STATUS", "!"},
                                      {"ADMIN", "DRJ"}, {"ORDERBY", "DRJ"}, {"PATIENT", "P1"},
                                      {"CPT", "80053"}, {"ORDCODE", "80053"},
                                      {"DATE", QDate(2026, 3, 14)},
                                      {"COLDATE", QDate(2026, 3, 14)}, {"COLTIME", 815},
                                      {"SPECID", QStringLiteral("SP%1").arg(number)}});
        };
        order(1, "LABCO");
        order(2, "LABCO");
        order(3, "PAPER");
        order(4, "PAPER");
        TLabOrderRun run;
        run.SelectOrders(QStringLiteral("DRJ"));
        QVERIFY(run.PrintConnections(TLabOrderRun::PrintOrders | TLabOrderRun::PrintManifests,
                                     true));
        // Orders 1 and 2 share the one file of LABCO; the two orders of PAPER are printed and
        // write none.
        QCOMPARE(run.OrderFiles.size(), 1);
        QFile file(run.OrderFiles.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // One message per order, read alike by the import and by an independent parser.
        QCOMPARE(ImportReading(bytes),
                 QStringList({"MSH", "PID", "ORC", "OBR|COMPREHENSIVE METABOLIC PANEL|202603140815||",
                              "MSH", "PID", "ORC", "OBR|COMPREHENSIVE METABOLIC PANEL|202603140815||"}));
        QVERIFY(CrossChecked(bytes));
        // The message's time (the run's), the birth date and the collection time, as HL7
        // time stamps.
        const QStringList stamps{"MSH.7=202603140930", "PID.7=19800506", "OBR.7=202603140815"};
        QCOMPARE(CheckerFields(bytes, {"MSH.7", "PID.7", "OBR.7"}), stamps + stamps);
        THL7Message message;
        message.LoadLines(THL7SpoolQueue::SplitLines(bytes));
        QStringList placers;
        for (int n = 0; n < message.SegmentCount(); ++n) {
            const TX12Segment &segment = *message.GetSegment(n);
            // In MSH the field separator itself counts as the first field, so index 8 is MSH-9,
            // the message type. In ORC and OBR the index equals the field number: ORC-1 is the
            // order control, ORC-2 the placer's order number and OBR-4 the test.
            if (segment.GetComponent(0, 0) == u"MSH")
                placers << segment.GetComponent(8, 0).section(u'^', 0, 0);
            if (segment.GetComponent(0, 0) == u"ORC")
                placers << segment.GetComponent(1, 0) + u'/' + segment.GetComponent(2, 0);
            if (segment.GetComponent(0, 0) == u"OBR")
                placers << segment.GetComponent(4, 0);
        }
        QCOMPARE(placers, QStringList({"ORM", "NW/SP1", "80053", "ORM", "NW/SP2", "80053"}));
        // The lab's answer to the first order finds it by its placer number.
        THL7Builder answer;
        answer.Placer = QStringLiteral("SP1");
        answer.Flags = {QString()};
        THL7Utility utility;
        utility.OpenTables();
        TLabTaskList tasks;
        utility.StoreResults(Results(answer.Build(QStringLiteral("MSH PID ORC OBR OBX"))),
                             QStringLiteral("LABCO"), QStringLiteral("LABCO"), tasks);
        // Still four rows: the result went to order 1, whose STATUS becomes F, and no further
        // order was added to hold it.
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 4);
        const QVariantMap answered = lab.Rows(*lab.Form->Labs).front();
        QCOMPARE(answered.value("LAB").toString(), QStringLiteral("1"));
        QCOMPARE(answered.value("STATUS").toString(), QStringLiteral("F"));

        // The paper orders a page each with the patient and the procedure; the manifests
        // a line per order.
        const QStringList printed = StoredTextList(*run.Report);
        const QString all = printed.join(u'\n');
        QCOMPARE(printed.count(QStringLiteral("Patient: DOE, JANE")), 2);
        QCOMPARE(printed.count(QStringLiteral("Procedure: 80053 COMPREHENSIVE METABOLIC PANEL")), 2);
        QVERIFY2(StoredPageEnds(*run.Report) >= 2, qPrintable(all));
        // SP1 and SP2 belong to orders that went out by file, so on the pages they can only come
        // from the manifest. Finding a number exactly once, for the paper orders too, means that
        // no line is missing or doubled.
        for (const char *specimen : {"SP1", "SP2", "SP3", "SP4"})
            QVERIFY2(printed.count(QLatin1String(specimen)) == 1, qPrintable(all));
        run.Report->close();
    }

    // An order keyed in the lab detail and sent from the generation window: the collection
    // date and time typed on its Administration page are the request's time (OBR-7), each
    // segment ends with CR alone, and the preview says which file was written.
    void anOrderKeyedInTheWindowsGoesOutWhole()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Form->LoadDefaultReports();
        const QString dir = AddOrderBasics(lab);

        QPointer<TFormLabDetail> detail = TFormLabDetail::Create();
        detail->NewLab(QStringLiteral("P1"), QStringLiteral("DRJ"), 0,
                       QStringLiteral("New Diagnostic Order"), QString());
        detail->NewOrder = true;
        TypeOnPage(detail->DBEditCPT, QStringLiteral("80053"));
        detail->BitBtnOK->click();
        // Has to be read before the next line: OK has closed the window, and flushing the deferred
        // deletions destroys it and clears the pointer.
        const qint64 recordNumber = detail->SavedRecordNumber;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        detail = TFormLabDetail::OpenAdministration(recordNumber);
        TypeOnPage(detail->DBEditConnect, QStringLiteral("labco"));
        TypeOnPage(detail->DBEditSpecID, QStringLiteral("SP1"));
        TypeOnPage(detail->DBEditColDate, QStringLiteral("03/13/2026"));
        // Typed as on a twelve-hour clock; together with the PM chosen next, 0415 becomes 1615 in
        // COLTIME.
        TypeOnPage(detail->EditTime, QStringLiteral("0415"));
        detail->ComboAmPm->setFocus();
        QTest::keyClick(detail->ComboAmPm, Qt::Key_Down); // PM
        detail->ComboAdminStatus->setFocus();
        QTest::keyClick(detail->ComboAdminStatus, Qt::Key_Down); // Ready to Order
        detail->BitBtnOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QVariantMap row = lab.Rows(*lab.Form->Labs).front();
        QCOMPARE(row.value("COLDATE").toDate(), QDate(2026, 3, 13));
        QCOMPARE(row.value("COLTIME").toString(), QStringLiteral("1615"));

        // The collection date shows again.
        detail = TFormLabDetail::OpenAdministration(recordNumber);
        QCOMPARE(detail->DBEditColDate->text(), QStringLiteral("03/13/2026"));
        detail->BitBtnCancel->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        TMessageRecorder messages;
        QPointer<TGenerateOrdersForm> generate = new TGenerateOrdersForm;
        generate->FormSetup();
        generate->show();
        // The run takes place inside this click, so messages, marks and files can be checked as
        // soon as it returns.
        QTest::mouseClick(generate->BitBtnPreview, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(lab.Statuses(), QStringList({"A+"}));
        const QStringList files = TLabPractice::Files(dir + QStringLiteral("/outgoing"));
        QCOMPARE(files.size(), 1);
        const QString name = dir + QStringLiteral("/outgoing/") + files.first();
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains('\n'), bytes.constData());
        QStringList segments;
        for (const QByteArray &segment : bytes.split('\r'))
            segments << QString::fromLatin1(segment.left(4));
        // The empty last part is what follows the final CR, so it shows that the closing OBR
        // segment is terminated like the others.
        QCOMPARE(segments, QStringList({"MSH|", "PID|", "ORC|", "OBR|", ""}));
        QCOMPARE(CheckerFields(bytes, {"OBR.7"}), QStringList({"OBR.7=202603131615"}));

        TReportForm *preview = nullptr;
        // Several report widgets may be alive at this point. Those in TextFileMode are passed
        // over, and the last of the others is taken for the preview.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *report = qobject_cast<TReportForm *>(widget); report && !report->TextFileMode)
                preview = report;
        QVERIFY(preview);
        QVERIFY2(StoredTextList(*preview).contains(QStringLiteral("Order file written: ") + name),
                 qPrintable(StoredTextList(*preview).join(u'\n')));
        preview->close();

        // Emptied, the collection date goes from the row.
        detail = TFormLabDetail::OpenAdministration(recordNumber);
        TypeOnPage(detail->DBEditColDate, QString());
        detail->BitBtnOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!lab.Rows(*lab.Form->Labs).front().value("COLDATE").toDate().isValid());
    }

    // The collection date is typed as every date of the program: its digits alone make the
    // date, and a text that is no date is refused with the window kept open.
    void collectionDateTypedAsADate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("stored"); // none: refused
        QTest::newRow("digits alone") << "12152026" << QDate(2026, 12, 15);
        QTest::newRow("with its slashes") << "03/13/2026" << QDate(2026, 3, 13);
        QTest::newRow("emptied") << "" << QDate();
        QTest::newRow("no such month") << "13152026" << QDate();
    }
    void collectionDateTypedAsADate()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, stored);
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The row starts with a date so that a refusal can be told from a clearing: a refused text
        // has to leave 2026-01-02 in place.
        const QDate before(2026, 1, 2);
        const qint64 recordNumber =
            lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"STATUS", "N"}, {"ADMIN", "DRJ"},
                                      {"COLDATE", before}});
        TMessageRecorder messages;
        QPointer<TFormLabDetail> detail = TFormLabDetail::OpenAdministration(recordNumber);
        QCOMPARE(detail->DBEditColDate->text(), QStringLiteral("01/02/2026"));
        TypeOnPage(detail->DBEditColDate, typed);
        detail->BitBtnOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QDate onFile = lab.Rows(*lab.Form->Labs).front().value("COLDATE").toDate();
        // An invalid stored date does not by itself mean a refusal, because the emptied field
        // expects no date either and is accepted. Of the four rows only "13152026", with its month
        // 13, goes on to the checks after this block.
        if (stored.isValid() || typed.isEmpty()) {
            QVERIFY2(messages.Count() == 0,
                     qPrintable(messages.Count() ? messages.Last().text : QString()));
            // An accepted OK closes the window and the flush above deletes it, which clears the
            // pointer. After a refusal the same pointer must still be set.
            QVERIFY(!detail);
            QCOMPARE(onFile, stored);
            return;
        }
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(detail);
        QCOMPARE(onFile, before);
        detail->BitBtnCancel->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The run alone, with no window and no message seam: why it stopped comes back in its
    // notices, in the words the order window shows, and a new run starts without them.
    void theRunReturnsWhyItStopped()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Connection("A", "HL7");
        // Added directly because Order() would give it a test code. It has no patient either, so
        // the notice says just "order 2", without the name in parentheses that follows when a
        // patient is on file.
        lab.Add(*lab.Form->Labs, {{"LAB", 2}, {"CONNECT", "A"}, {"STATUS", "!"},
                                  {"ADMIN", "DRJ"}, {"SPECID", "S2"}});
        lab.Connection("B", "NOSUCH");
        lab.Order(3, "B");
        TLabOrderRun run;
        run.SelectOrders(QStringLiteral("DRJ"), {2});
        QVERIFY(!run.PrintConnections(TLabOrderRun::PrintOrders, true));
        QCOMPARE(run.Notices,
                 (TRunNotices{{QStringLiteral("No orders were sent: order 2 has no test code. "
                                              "Choose its Procedure on the order's "
                                              "Administration page."),
                               mtError}}));
        QVERIFY(!run.Report);
        // The same object runs again, now with order 3, whose connection names a report that is
        // not defined. The comparison covers the whole list of notices, so the one from the first
        // run has to be gone.
        run.SelectOrders(QStringLiteral("DRJ"), {3});
        QVERIFY(!run.PrintConnections(TLabOrderRun::PrintOrders, true));
        QCOMPARE(run.Notices,
                 (TRunNotices{{QStringLiteral("Invalid order report entered."), mtError}}));
        QCOMPARE(lab.Statuses(), QStringList({"!-", "!-"}));
    }

    // An order without a test code would ask the lab for nothing: the run stops before
    // anything is written, printed or marked, and names it.
    void anOrderWithoutTestCodeIsRefused()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Connection("A", "HL7");
        // Order 1 has its test code and could go out alone; it shows that one incomplete order
        // holds back the rest of the run as well.
        lab.Order(1, "A");
        lab.Add(*lab.Form->Patient, {{"CODE", "P1"}, {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"},
                                     {"FULLNAME", "DOE, JANE"}});
        lab.Add(*lab.Form->Labs, {{"LAB", 2}, {"CONNECT", "A"}, {"STATUS", "!"},
                                  {"ADMIN", "DRJ"}, {"SPECID", "S2"}, {"PATIENT", "P1"}});
        const auto reports = [] {
            int count = 0;
            for (QWidget *widget : QApplication::allWidgets())
                count += qobject_cast<TReportForm *>(widget) != nullptr;
            return count;
        };
        // Reports closed earlier may still be waiting for their deletion and would be counted, so
        // they are flushed before the first count, as they are before the second.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int reportsBefore = reports();
        TMessageRecorder messages;
        QPointer<TGenerateOrdersForm> generate = new TGenerateOrdersForm;
        generate->FormSetup();
        generate->show();
        QTest::mouseClick(generate->BitBtnPreview, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("No orders were sent: order 2 (DOE, JANE) has no test code. "
                                "Choose its Procedure on the order's Administration page."));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(reports(), reportsBefore);
        QCOMPARE(TLabPractice::Files(lab.Folder.filePath(QStringLiteral("outgoing"))),
                 QStringList());
        QCOMPARE(lab.Statuses(), QStringList({"!-", "!-"}));
    }

    // Generate pressed with nothing to send: the reason, and no page, file or mark.
    void nothingToSendSaysWhyAndPrintsNothing_data()
    {
        QTest::addColumn<QString>("employee"); // signed on
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("selected"); // handed over from Manage Orders
        QTest::addColumn<QString>("message");
        const QString noConnection = QStringLiteral(
            "No orders were sent: no lab connection is set for the orders. Set the Connection "
            "on the order's Administration page.");
        QTest::newRow("none ready") << "DRJ" << "DRJ" << "N" << "A" << false
                                    << "No orders were sent: none of your orders is Ready to "
                                       "Order.";
        QTest::newRow("no connection") << "DRJ" << "DRJ" << "!" << "" << false << noConnection;
        QTest::newRow("connection not on file")
            << "DRJ" << "DRJ" << "!" << "NOSUCH" << false << noConnection;
        QTest::newRow("selected, another's")
            << "DRJ" << "NURSE1" << "!" << "A" << true
            << "No orders were sent: none of the selected orders is administered by the "
               "signed-on employee.";
        // The empty code would pick the orders that nobody administers.
        QTest::newRow("nobody signed on")
            << "" << "" << "!" << "A" << false
            << "No orders were sent: no employee is signed on. Sign on as the employee who "
               "administers the orders.";
    }

    void nothingToSendSaysWhyAndPrintsNothing()
    {
        QFETCH(QString, employee);
        QFETCH(QString, admin);
        QFETCH(QString, status);
        QFETCH(QString, connection);
        QFETCH(bool, selected);
        QFETCH(QString, message);
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Connection("A", "HL7");
        lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"CONNECT", connection}, {"STATUS", status},
                                  {"ADMIN", admin}, {"SPECID", "S1"}});
        // Set after Start, which has already signed on DRJ, because one row of the data needs
        // nobody signed on.
        CurrentEmployee = employee;
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        const auto reports = [] {
            int count = 0;
            for (QWidget *widget : QApplication::allWidgets())
                count += qobject_cast<TReportForm *>(widget) != nullptr;
            return count;
        };
        const int reportsBefore = reports();
        QPointer<TGenerateOrdersForm> form = new TGenerateOrdersForm;
        // The order is handed over before FormSetup, after which the window has its Selected
        // option checked. The number is a record number, here that of the only lab row.
        if (selected)
            form->AddSelectedOrder(1);
        form->FormSetup();
        form->show();
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BitBtnPrint")),
                          Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(dialogs.Count(), 0); // no printer asked for
        // The window outlives the refusal, so the preview can be tried from it next and has to
        // give the same reason.
        QVERIFY(form);
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BitBtnPreview")),
                          Qt::LeftButton);
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Last().text, message);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(reports(), reportsBefore);
        QCOMPARE(TLabPractice::Files(lab.Folder.filePath(QStringLiteral("outgoing"))),
                 QStringList());
        QCOMPARE(lab.Statuses(), QStringList({status + u'-'}));
    }

    // The run's one progress box counts the orders; its Cancel stops the run after the
    // report in progress: the connections finished are sent and marked, the one in
    // progress and those after it keep their status and leave no file.
    void cancelStopsTheRunAfterWhatWasDone_data()
    {
        QTest::addColumn<QString>("stopAt"); // the progress on which Cancel is clicked
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("filesA");
        QTest::addColumn<QString>("message");
        QTest::newRow("on the first order")
            << "Order 1 of 5" << QStringList({"!-", "!-", "!-", "!-", "!-"}) << 0
            << "Order generation stopped: 0 of 5 orders were sent and marked Ordered; the "
               "others keep their status.";
        // Orders 1 and 2 belong to A, 3 and 4 to B, and 5 to C. A stop on order 4 finds A
        // finished, so its two orders count as sent and its one file stays. Order 3 had its turn
        // too, but its connection was not finished, so it keeps its status.
        QTest::newRow("within the second connection")
            << "Order 4 of 5" << QStringList({"A+", "A+", "!-", "!-", "!-"}) << 1
            << "Order generation stopped: 2 of 5 orders were sent and marked Ordered; the "
               "others keep their status.";
        QTest::newRow("not stopped") << "" << QStringList({"A+", "A+", "A+", "A+", "A+"}) << 1
                                     << "";
    }

    void cancelStopsTheRunAfterWhatWasDone()
    {
        QFETCH(QString, stopAt);
        QFETCH(QStringList, statuses);
        QFETCH(int, filesA);
        QFETCH(QString, message);
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        const QString dirA = lab.Folder.filePath(QStringLiteral("a"));
        const QString dirB = lab.Folder.filePath(QStringLiteral("b"));
        lab.Connection("A", "HL7", dirA);
        lab.Connection("B", "HL7", dirB);
        lab.Connection("C", "ORD");
        for (int order = 1; order <= 5; ++order)
            lab.Order(order, order <= 2 ? "A" : order <= 4 ? "B" : "C");

        // Staff watch the box and press its Cancel when it shows the order.
        QStringList seen;
        QTimer watch;
        // At interval zero the timer fires whenever the run lets events be processed. That is the
        // only way to act during the run, since the click that starts it does not return before
        // the end.
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<TReportProcessForm *>(window);
                if (!box || !box->isVisible())
                    continue;
                const auto *label = box->findChild<QLabel *>(QStringLiteral("LabelProgress"));
                // A text that was just noted is skipped, so seen holds one entry per progress step
                // and Cancel is clicked once, not at each tick.
                if (!label || label->text().isEmpty()
                    || (!seen.isEmpty() && seen.last() == label->text()))
                    continue;
                seen << label->text();
                if (label->text() == stopAt)
                    QTest::mouseClick(box->CancelButton(), Qt::LeftButton);
            }
        });
        watch.start();
        TMessageRecorder messages;
        QPointer<TGenerateOrdersForm> form = new TGenerateOrdersForm;
        form->FormSetup();
        form->show();
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BitBtnPreview")),
                          Qt::LeftButton);
        watch.stop();
        QCOMPARE(lab.Statuses(), statuses);
        QCOMPARE(TLabPractice::Files(dirA + QStringLiteral("/outgoing")).size(), filesA);
        // Index 2 is order 3, the first one of B, so B may leave a file only when its orders are
        // marked.
        QCOMPARE(TLabPractice::Files(dirB + QStringLiteral("/outgoing")).size(),
                 statuses.at(2) == u"A+" ? 1 : 0);
        QCOMPARE(messages.Count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(messages.Last().text, message);
        // The box went through the orders in run order.
        QVERIFY2(seen.startsWith(QStringLiteral("Order 1 of 5")), qPrintable(seen.join(u',')));
        // Only the run that nobody stops has to get as far as the last order.
        if (stopAt.isEmpty())
            QVERIFY2(seen.contains(QStringLiteral("Order 5 of 5")), qPrintable(seen.join(u',')));
        // The window owns the run here, so the test has no run object through which to close the
        // preview and looks for the reports among the open windows.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<TReportForm *>(window))
                window->close();
    }

    void aFailedRunSendsAndMarksNothing()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // A works by itself and comes before B in the run. Were its file written or its order
        // marked as soon as A was through, both would remain after B fails on its undefined
        // report.
        lab.Connection("A", "HL7");
        lab.Connection("B", "NOSUCH");
        lab.Order(1, "A");
        lab.Order(2, "B");
        {
            TMessageRecorder messages;
            TLabOrderRun run;
            run.SelectOrders(QStringLiteral("DRJ"));
            QVERIFY(!run.PrintConnections(TLabOrderRun::PrintOrders, true));
            QCOMPARE(run.Notices,
                     (TRunNotices{{QStringLiteral("Invalid order report entered."), mtError}}));
            QCOMPARE(messages.Count(), 0);
            QVERIFY(!run.Report);
        }
        QCOMPARE(TLabPractice::Files(lab.Folder.filePath(QStringLiteral("outgoing"))),
                 QStringList());
        QCOMPARE(lab.Statuses(), QStringList({"!-", "!-"}));

        // An electronic connection without a folder writes nowhere.
        lab.Add(*lab.Form->LabConnection, {{"CODE", "NODIR"}, {"ORDER", "HL7"},
                                           {"MANIFEST", "MAN"}, {"DIR", ""}});
        lab.Order(3, "NODIR");
        {
            TMessageRecorder messages;
            TLabOrderRun run;
            run.SelectOrders(QStringLiteral("DRJ"), {3});
            QVERIFY(!run.PrintConnections(TLabOrderRun::PrintOrders, true));
            QCOMPARE(run.Notices.size(), 1);
            QCOMPARE(run.Notices.last().Text,
                     QStringLiteral("No orders were sent: the lab connection NODIR has no "
                                    "folder for its order files."));
            QCOMPARE(messages.Count(), 0);
            // An empty folder followed by /outgoing could turn into a path relative to the working
            // directory, so that is where a stray folder is looked for.
            QVERIFY(!QDir(QStringLiteral("outgoing")).exists());
        }
        QCOMPARE(lab.Statuses(), QStringList({"!-", "!-", "!-"}));

        // A cancelled printer dialog changes nothing either.
        TDialogRecorder dialogs;
        dialogs.Answer(QDialog::Rejected);
        TLabOrderRun printed;
        printed.SelectOrders(QStringLiteral("DRJ"), {1});
        // The false asks for the printer instead of a preview. The recorder answers the dialog
        // with Rejected, and the call returns false with the orders unmarked.
        QVERIFY(!printed.PrintConnections(TLabOrderRun::PrintManifests, false));
        QCOMPARE(lab.Statuses(), QStringList({"!-", "!-", "!-"}));
    }

    // The statements of a run beyond one update per order mark stay as they are however
    // many orders it sends: the orders, their connection, their locks and their marks are
    // read a statement for many.
    void aRunsStatementsDoNotGrowWithItsOrders()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Connection("A", "ORD");
        for (int order = 1; order <= 2; ++order)
            lab.Order(order, "A");
        const TRunStatements few = CountedRun(*lab.Form);
        // The first count has marked orders 1 and 2, which are no longer ready, so the second run
        // gets exactly these 24 new ones.
        for (int order = 3; order <= 26; ++order)
            lab.Order(order, "A");
        // The second run has 22 orders more than the first. One more statement per order besides
        // its update would add 22 and break the allowance of 4 below.
        const TRunStatements many = CountedRun(*lab.Form);
        QCOMPARE(few.Updates, 2);
        QCOMPARE(many.Updates, 24);
        // The first choice also opens what the second finds open.
        QVERIFY2(many.Choice <= few.Choice,
                 qPrintable(QStringLiteral("%1 statements for 2 orders, %2 for 24")
                                .arg(few.Choice)
                                .arg(many.Choice)));
        // The run's own cursor reads its orders in windows, a few more for more orders.
        QVERIFY2(many.Run - many.Updates <= few.Run - few.Updates + 4,
                 qPrintable(QStringLiteral("%1 statements for 2 orders, %2 for 24")
                                .arg(few.Run)
                                .arg(many.Run)));
        QCOMPARE(lab.Statuses(), QStringList(26, QStringLiteral("A+")));
    }

    // An order taken by another workstation while the run prints leaves every order as it
    // was and nothing in the outgoing folder: the marks go on all the orders or on none.
    void anOrderTakenDuringTheRunSendsAndMarksNothing()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Connection("A", "HL7");
        for (int order = 1; order <= 3; ++order)
            lab.Order(order, "A");
        TOtherWorkstation other(lab);
        TTable &held = other.Labs;
        // Only places the cursor. The edit has to wait until the run is under way, because an
        // order held beforehand is refused at the outset, which is the case of the next test.
        QVERIFY(held.FindKey({3}));
        // The second workstation edits order 3 once the run shows its progress.
        QTimer watch;
        watch.setInterval(0);
        // The timer fires again and again while the progress box is visible; the check of the
        // state keeps it from calling Edit on a row that is already being edited.
        connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (qobject_cast<TReportProcessForm *>(window) && window->isVisible()
                    && held.State() != TDataSetState::Edit)
                    held.Edit();
        });
        watch.start();
        TMessageRecorder messages;
        TLabOrderRun run;
        run.SelectOrders(QStringLiteral("DRJ"));
        QVERIFY(!run.PrintConnections(TLabOrderRun::PrintOrders, true));
        watch.stop();
        // Makes sure that the edit did happen during the run, so that the refusal comes from the
        // held order and not from something else.
        QCOMPARE(held.State(), TDataSetState::Edit);
        held.Cancel();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(run.Notices.size(), 1);
        QCOMPARE(run.Notices.last().Type, mtError);
        QVERIFY2(run.Notices.last().Text.contains(QStringLiteral("OTHER")),
                 qPrintable(run.Notices.last().Text));
        QCOMPARE(TLabPractice::Files(lab.Folder.filePath(QStringLiteral("outgoing"))),
                 QStringList());
        QCOMPARE(lab.Statuses(), QStringList({"!-", "!-", "!-"}));
        QVERIFY(!run.Report);
    }

    void anOrderHeldElsewhereStopsTheRunFirst()
    {
        TOrderPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Connection("A", "HL7");
        lab.Order(1, "A");
        lab.Order(2, "A");
        const QString outgoing = lab.Folder.filePath(QStringLiteral("outgoing"));
        {
            // A second workstation holds order 2 in edit.
            TOtherWorkstation other(lab);
            TTable &held = other.Labs;
            QVERIFY(held.FindKey({2}));
            // Holds order 2 before the run begins. Order 1 is free, yet it must stay unmarked too.
            held.Edit();
            TMessageRecorder messages;
            TLabOrderRun run;
            run.SelectOrders(QStringLiteral("DRJ"));
            QVERIFY(!run.PrintConnections(TLabOrderRun::PrintOrders, true));
            QCOMPARE(run.Notices.size(), 1);
            QCOMPARE(messages.Count(), 0);
            QCOMPARE(TLabPractice::Files(outgoing), QStringList());
            QCOMPARE(lab.Statuses(), QStringList({"!-", "!-"}));
            held.Cancel();
        }
        // With the edit cancelled the same choice goes through, which shows that the refused run
        // left nothing behind that would block the next one. Both orders end up in a single file.
        TLabOrderRun run;
        run.SelectOrders(QStringLiteral("DRJ"));
        QVERIFY(run.PrintConnections(TLabOrderRun::PrintOrders, true));
        QCOMPARE(TLabPractice::Files(outgoing).size(), 1);
        QCOMPARE(lab.Statuses(), QStringList({"A+", "A+"}));
        run.Report->close();
    }
};

// With the widgets module in use this main creates a QApplication, which the windows need. The moc
// output is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TstLabOrders)

#include "tst_laborders.moc"
