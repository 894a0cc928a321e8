/*
 * Qt Test cases that fill the practice's tables through a fixture, open the encounter print dialog
 * on a visit, click Preview and check the items stored for the resulting report. Most tests read
 * those items as text with a page, row, column and font, so layout is asserted as positions and
 * not as pixels. Others look at picture records, SQL statements, PDF text or the calls made on a
 * recording print device. The fixture and its base rows are shared by the tests, while visits and
 * the practice's settings are reset before each one. A test that changes something further has to
 * restore it itself.
 */
#include "emrfixture.h"
#include "growthfiles.h"
#include "../reports/recordingdevice.h"
#include "../reports/reportfixture.h"

#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/referencetableloader.h"
#include "emr/encounterformprinter.h"
#include "emr/printvisitform.h"
#include "emr/visitrecord.h"
#include "framework/dialogseam.h"
#include "reports/documenttree.h"
#include "reports/printcontroller.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

// The built-in printed encounter form of the encounter print dialog: its page heading, its
// sections in the practice's print order, and the visits of a date range.

namespace {

// Visit numbers for the rows the tests add. They are consecutive, and rangeOfVisits also uses
// VisitC + 1 as a fourth number, so a new constant should not take that value.
constexpr qint64 VisitA = 30000001;
constexpr qint64 VisitB = 30000002;
constexpr qint64 VisitC = 30000003;

// The labels of the heading, which every page repeats.
const QStringList HeadingLabels{
    "Patient ID:", "Date/Time In:", "Date/Time Out:", "Birth Date:", "Age:", "Sex:", "Location:"};

// Closes the report windows still open, so that the next preview starts with none left over from
// this one.
void CloseReports()
{
    // topLevelWidgets returns its own list, so closing a window does not disturb the loop.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<TReportForm *>(window))
            window->close();
    // A widget released through deleteLater would otherwise wait for an event loop to run. Sending
    // the deferred deletes here destroys such windows before the caller goes on, so a caller has
    // to copy what it needs from the report first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds the first text item that equals the text once surrounding blanks are trimmed, and gives
// its index or -1. The search covers the pages in stored order, so a label repeated on later pages
// is found at its first place.
int IndexOf(const QList<TStoredItem> &items, const QString &text)
{
    // Items with another code, such as line ends and pictures, are skipped but still count in the
    // index. That is why tests step from one printed line to the next with + 2.
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).code == picText && items.at(i).text.trimmed() == text)
            return i;
    return -1;
}

// The text printed at that position on the label's row; "<none>" when there is none.
QString Beside(const QList<TStoredItem> &items, const QString &label, int col)
{
    const int at = IndexOf(items, label);
    if (at < 0)
        return QStringLiteral("<no label>");
    // The column has to match exactly. The label itself is among the candidates, so passing a text
    // and its own expected column checks where that text stands: Beside(items, "TOM BOY", 80)
    // gives "TOM BOY" only if an item stands at column 80 of that row.
    for (const TStoredItem &item : items)
        if (item.code == picText && item.page == items.at(at).page && item.row == items.at(at).row
            && item.col == col)
            return item.text.trimmed();
    return QStringLiteral("<none>");
}

// The text printed right of the label on its row: the label's value.
QString ValueOf(const QList<TStoredItem> &items, const QString &label)
{
    // Works like Beside but needs no column: the first text stored after the label on the same
    // page and row, further to the right, is taken as the value.
    const int at = IndexOf(items, label);
    if (at < 0)
        return QStringLiteral("<no label>");
    const TStoredItem &item = items.at(at);
    for (const TStoredItem &next : items.mid(at + 1))
        if (next.code == picText && next.page == item.page && next.row == item.row
            && next.col > item.col)
            return next.text.trimmed();
    return QStringLiteral("<none>");
}

// The bold labels of the sections, in print order, without the heading's.
QStringList SectionLabels(const QList<TStoredItem> &items)
{
    QStringList labels;
    // Font 1 is what marks a section label here. The page title has font 2 and so stays out, and
    // labels inside a section such as "Height:" do not appear in the lists printOrder expects.
    for (const TStoredItem &item : items)
        if (item.code == picText && item.font == 1 && !HeadingLabels.contains(item.text.trimmed()))
            labels << item.text.trimmed();
    return labels;
}

// A plain picture of 40 by 20 pixels as PNG data, used for signatures and images. The tests rely
// on its 2 to 1 shape: 120 wide gives 60 high, and 468 wide gives 234 high.
QByteArray PngBytes()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Qt Test runs init before each test function and again before each row of a data-driven one, so a
// row never sees the visits of the row before. The functions run in the order they are declared,
// and they share one fixture and its database.
class TstPrintEncounter : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // The paths handed to the document printer, which initTestCase replaces with a recorder. init
    // empties the list, so it holds one test's documents.
    QStringList m_documents;

    // Adds a visit with a usual set of values, which the caller can override or extend field by
    // field.
    qint64 AddVisit(qint64 visit, const QString &patient, const QVariantMap &values = {})
    {
        // Times are hours and minutes written as one number: 905 prints as 09:05AM and 1430 as
        // 02:30PM. RJONES is an employee added in initTestCase, which lets the provider's name be
        // printed.
        QVariantMap all{{"EMPLOYEE", "RJONES"},
                        {"TIME_IN", 905},
                        {"DATE_IN", QDate(2007, 3, 16)},
                        {"DATE_OUT", QDate(2007, 3, 16)},
                        {"TIME_OUT", 1430}};
        // insert replaces the value of a key that is already there, so the caller's values win
        // over the defaults.
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        return m_fx.AddVisit(visit, patient, all);
    }

    // The boy of the percentile cases: 60.5 months old at the visit.
    qint64 AddBoyVisit(qint64 visit = VisitA, const QVariantMap &more = {})
    {
        // The inch and metric values agree with each other: 43.31 in is 110.01 cm, and 40 lbs 12
        // ozs is 40.75 lbs or about 18.5 kg. When one is changed, the other has to follow, as the
        // expected texts show both.
        QVariantMap values{
            {"HT_IN", 43.31}, {"HT_CM", 110.01}, {"WT_LBS", 40}, {"WT_OZS", 12}, {"WT_KGS", 18.5}};
        // The caller's values are laid over the measurements first, and AddVisit then lays the
        // result over its own defaults.
        for (auto it = more.begin(); it != more.end(); ++it)
            values.insert(it.key(), it.value());
        return AddVisit(visit, QStringLiteral("BOY"), values);
    }

    // The dialog as the EMR screen opens it (no Ranges tab), or with its Ranges tab.
    std::unique_ptr<TPrintVisitForm> Dialog(qint64 visit, const QString &patient,
                                            bool ranges = false)
    {
        // Builds the dialog and brings it to the state in which its buttons can be clicked. The
        // caller owns it, and it is destroyed with the returned pointer.
        TPrintVisitForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TPrintVisitForm> owner(form);
        // The visit and patient are set before FormSetup and FormShow run, so both work with this
        // visit.
        form->VisitNumber = visit;
        form->PatientCode = patient;
        form->FormSetup();
        QTabWidget *tabs = form->PageControl1;
        // The tab is hidden or shown in place and not removed, so its edit fields still exist in
        // either case.
        tabs->setTabVisible(tabs->indexOf(form->TabSheetRanges), ranges);
        // Called directly because the dialog is not shown on screen here. Ticks a test makes come
        // after it and so are not overwritten by it.
        form->FormShow();
        return owner;
    }

    // Preview, and the items of the report it made (none when it made none).
    QList<TStoredItem> Preview(TPrintVisitForm &form)
    {
        // ReportForm is a global that may still point to an earlier run's report. Clearing it
        // first means that a value found after the click belongs to this click.
        ReportForm = nullptr;
        form.BitBtnPreview->click();
        QList<TStoredItem> items;
        if (ReportForm)
            items = StoredItems(*ReportForm);
        // The items are copied out before this call, because it closes the report they come from.
        // It is also called when there was no report, which does no harm.
        CloseReports();
        return items;
    }

    // Builds a dialog, lets the caller tick boxes on it and previews it. The dialog is gone when
    // this returns; a test that needs to look at it afterwards calls Dialog and Preview itself.
    QList<TStoredItem> PreviewVisit(qint64 visit, const QString &patient,
                                    const std::function<void(TPrintVisitForm &)> &ticks = {})
    {
        const auto form = Dialog(visit, patient);
        if (ticks)
            ticks(*form);
        return Preview(*form);
    }

    // The first page of the dialog's preview printed to a PDF, as pdftotext lays it out.
    QString FirstPageText(qint64 visit, const QString &patient)
    {
        // Gives an empty string when no report was made, or when pdftotext cannot be started or
        // takes longer than 60 seconds. Callers check for empty text before they compare anything.
        const auto form = Dialog(visit, patient);
        ReportForm = nullptr;
        form->BitBtnPreview->click();
        if (!ReportForm)
            return {};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
        // Swapping the controller sends the pages already composed for the preview to a PDF file,
        // so the text tested is that of the previewed report and not of a second run.
        ReportForm->Controller = std::make_unique<TPDFPrintController>(pdf);
        ReportForm->PrintPages(1, 1);
        CloseReports();
        // The temporary folder is deleted when this function returns, so the PDF is copied out for
        // someone who wants to look at it. QFile::copy does not overwrite, so the target must not
        // exist yet.
        if (!qEnvironmentVariableIsEmpty("QUIL_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("QUIL_KEEP_PDF"));
        QProcess text;
        // The final "-" makes pdftotext write to standard output, where it is read below. The
        // -layout option keeps texts of the same printed line together on one line.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!text.waitForFinished(60000))
            return {};
        return QString::fromUtf8(text.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole class, since none of its tests can run without a database
        // engine.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // RJONES, the provider of the visits by default, has no signature picture. SIGNDR below
        // has one, which is what signedVisit needs.
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "RJONES"},
                                        {"LASTNAME", "JONES"},
                                        {"FIRSTNAME", "ROBERT"},
                                        {"ADMIN", PaddedAdmin(QString())}});
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "SIGNDR"},
                                        {"LASTNAME", "SIGNER"},
                                        {"FIRSTNAME", "SUE"},
                                        {"SIGN", PngBytes()},
                                        {"ADMIN", PaddedAdmin(QString())}});
        // The patient's zip code differs from the practice's 62701 while city and state are the
        // same, so the line "Springfield, IL  62704" can only be the patient's.
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "BOY"},
                                       {"FIRSTNAME", "TOM"},
                                       {"LASTNAME", "BOY"},
                                       {"ADDRESS1", "5 Oak Ave"},
                                       {"CITY", "Springfield"},
                                       {"STATE", "IL"},
                                       {"ZIP", "62704"},
                                       {"BIRTHDATE", QDate(2002, 3, 1)},
                                       {"SEX", "M"},
                                       {"CLIENTTYPE", "S"},
                                       {"CLIENT", "BOY"}});
        // Gives the medication code AMOX a name to print. The codes PLAIN and SECRET have no such
        // row and print as they are, which formItems relies on.
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "14"}, {"CODE", "AMOX"}, {"DESC1", "Amoxicillin"}});
        // Puts one handout in the folder before a dialog is built. invalidPatient ticks the first
        // entry of the handout tree and expects this file's path.
        const QString handouts = DataRoot + QStringLiteral("Handouts/");
        QVERIFY(QDir().mkpath(handouts));
        QFile handout(handouts + QStringLiteral("Care.rtf"));
        QVERIFY(handout.open(QIODevice::WriteOnly));
        handout.write("{\\rtf1 Care\\par}");
        handout.close();
        // Handouts are recorded and not printed. The function captures this, so cleanupTestCase
        // takes it out again before the test object goes.
        SetDocumentPrinter([this](TReportForm &, const QString &path) {
            m_documents << path;
        });
    }
    void cleanupTestCase()
    {
        SetDocumentPrinter({});
        m_fx.Stop();
    }
    void init()
    {
        // Only these five tables are emptied for each test. Patients, employees and lookups stay
        // from initTestCase, and a test that fills Guidance, Images or NotesHistory clears that
        // table itself.
        for (TTable *table : {m_fx.Form->Visit, m_fx.Form->Archive, m_fx.Form->Medication,
                              m_fx.Form->Immunization, m_fx.Form->Labs})
            m_fx.Clear(*table);
        // Sets the practice row back to a known state, including the print order in VISIT_OPT.
        // Later SetFirm calls name just the fields they change, and the rest keep the values given
        // here.
        m_fx.SetFirm({{"NAME", "Valley Clinic"},
                      {"ADDRESS1", "12 Main St"},
                      {"ADDRESS2", QString()},
                      {"CITY", "Springfield"},
                      {"STATE", "IL"},
                      {"ZIP", "62701"},
                      {"OPTIONS", QString()},
                      {"VISIT_OPT", QString()}});
        m_documents.clear();
    }

    // Without the growth and guidance tables each percentile says the growth tables are not
    // installed and there is no guidance block; the rest prints.
    void withoutGrowthTable()
    {
        // Takes the growth table away for this test. The last line of the test puts it back.
        DropGrowthTable(*m_fx.Form->Database());
        // The test depends on the guidance table not being there, so it checks this first.
        // Otherwise a block that did not print could not be put down to the table.
        QVERIFY(!m_fx.Form->Database()->TableExists(QStringLiteral("aguide")));
        AddBoyVisit(VisitA, {{"PLAN", "Rest."}});
        // The same row makes the block appear in guidanceBlock. With it and the ticked box in
        // place, the only thing left to hold the block back is the table that is not there.
        m_fx.Add(*m_fx.Form->Guidance,
                 {{"VISIT", VisitA}, {"PATIENT", "BOY"}, {"AGE", 60}, {"SEQUENCE", 1}});
        const QList<TStoredItem> items =
            PreviewVisit(VisitA, QStringLiteral("BOY"), [](TPrintVisitForm &form) {
                form.CheckBoxGuidance->setChecked(true);
            });
        // Cleared before the checks, since a failed check leaves the function at once and the row
        // would stay for later tests.
        m_fx.Clear(*m_fx.Form->Guidance);
        QVERIFY(!SectionLabels(items).contains(QStringLiteral("Anticipatory Guidance:")));
        // The measurements still print in full, and only the part in brackets, elsewhere a
        // percentage such as (50%), changes.
        QCOMPARE(Beside(items, QStringLiteral("Height:"), 90),
                 QStringLiteral("43.31in , 110.01cm  (growth tables not installed)"));
        QCOMPARE(Beside(items, QStringLiteral("Weight:"), 90),
                 QStringLiteral("40 lbs 12 ozs, 18.5 kgs  (growth tables not installed)"));
        // These two sections show that the form went on after the vitals and did not stop at the
        // absent tables.
        QVERIFY(SectionLabels(items).contains(QStringLiteral("Plan:")));
        QVERIFY(SectionLabels(items).contains(QStringLiteral("Diagnostic Studies:")));
        // Later tests need the table again: formItems expects the weight with "(50%)".
        QVERIFY(ReinstallGrowthTable(*m_fx.Form->Database()));
    }

    // Reviewed and unreviewed guidance items of the dialog's age group, under their types.
    void guidanceBlock()
    {
        QVERIFY(m_fx.LoadGuidanceItems());
        // Starts from no reviewed items, which the first half of the test depends on.
        m_fx.Clear(*m_fx.Form->Guidance);
        AddBoyVisit();
        // Both previews tick the guidance box, so the reviewed row is the only difference between
        // them.
        const auto guidance = [](TPrintVisitForm &form) {
            form.CheckBoxGuidance->setChecked(true);
        };
        // Nothing reviewed: no block.
        QList<TStoredItem> items = PreviewVisit(VisitA, QStringLiteral("BOY"), guidance);
        QVERIFY(!SectionLabels(items).contains(QStringLiteral("Anticipatory Guidance:")));

        // One reviewed item is enough to bring up the block. Item 1 of the age group 60 is "Whole
        // grains", and "Milk" then prints too, marked as not reviewed.
        m_fx.Add(*m_fx.Form->Guidance,
                 {{"VISIT", VisitA}, {"PATIENT", "BOY"}, {"AGE", 60}, {"SEQUENCE", 1}});
        items = PreviewVisit(VisitA, QStringLiteral("BOY"), guidance);
        QVERIFY(SectionLabels(items).contains(QStringLiteral("Anticipatory Guidance:")));
        QCOMPARE(Beside(items, QStringLiteral("Whole grains"), 144), QStringLiteral("Reviewed"));
        QCOMPARE(Beside(items, QStringLiteral("Milk"), 144), QStringLiteral("(Not Reviewed)"));
        // The type heading stands at column 18. The index is used unchecked, so if the text were
        // not printed, at would be called with -1 and stop the program instead of failing the
        // comparison.
        QCOMPARE(items.at(IndexOf(items, QStringLiteral("Safety:"))).col, 18);
        // An item outside the printed age group must not appear, even though the block itself is
        // there.
        QCOMPARE(IndexOf(items, QStringLiteral("Table foods")), -1);
        m_fx.Clear(*m_fx.Form->Guidance);
    }

    // A history template with and without its unrecorded items.
    void templateSection_data()
    {
        // The flag goes into the SHOWNR field of the template's lookup row, so both rows run the
        // same data and differ in that field alone.
        QTest::addColumn<bool>("showNotRecorded");
        QTest::newRow("shows not recorded") << true;
        QTest::newRow("hides not recorded") << false;
    }
    void templateSection()
    {
        QFETCH(bool, showNotRecorded);
        // The template tables are emptied so that just the items added below can print, whatever
        // earlier rows or tests put there.
        m_fx.Clear(*m_fx.Form->SystemLookup);
        m_fx.Clear(*m_fx.Form->System);
        m_fx.Clear(*m_fx.Form->Lookup);
        // Clearing Lookup also removed the row from initTestCase. It is put back because formItems
        // runs later and expects the name "Amoxicillin".
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "14"}, {"CODE", "AMOX"}, {"DESC1", "Amoxicillin"}});
        // DESC2 ties the parts together: its value SOCIAL is the EXAM of the template's items and
        // the EXAM_TYPE of the recorded answers.
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "9"},
                                      {"CODE", "SOC"},
                                      {"DESC1", "Social"},
                                      {"DESC2", "SOCIAL"},
                                      {"SHOWNR", showNotRecorded}});
        m_fx.Add(*m_fx.Form->SystemLookup,
                 {{"EXAM", "SOCIAL"}, {"CODE", "S1"}, {"DESC", "Smoking"}, {"SYS_ORDER", 1}});
        m_fx.Add(*m_fx.Form->SystemLookup,
                 {{"EXAM", "SOCIAL"}, {"CODE", "S2"}, {"DESC", "Alcohol"}, {"SYS_ORDER", 2}});
        // Only S1 has an answer, so Smoking prints "Never" and Alcohol is the unrecorded one. The
        // row has visit 0 and not VisitA, so the section has to find it by the patient.
        m_fx.Add(*m_fx.Form->System, {{"VISIT", 0},
                                      {"PATIENT", "BOY"},
                                      {"EXAM_TYPE", "SOCIAL"},
                                      {"CODE", "S1"},
                                      {"NOTES", "Never"}});
        AddBoyVisit();
        const QList<TStoredItem> items =
            PreviewVisit(VisitA, QStringLiteral("BOY"), [](TPrintVisitForm &form) {
                form.CheckBoxSocHist->setChecked(true);
            });
        QVERIFY(SectionLabels(items).contains(QStringLiteral("Social History:")));
        QCOMPARE(Beside(items, QStringLiteral("Smoking"), 144), QStringLiteral("Never"));
        // Compares in both directions: the item must be there when the flag is set and must be
        // absent when it is not.
        QCOMPARE(IndexOf(items, QStringLiteral("Alcohol")) >= 0, showNotRecorded);
        if (showNotRecorded)
            QCOMPARE(Beside(items, QStringLiteral("Alcohol"), 144),
                     QStringLiteral("(Not Recorded)"));
    }

    // One visit with a bit of nearly everything, previewed with the immunizations ticked and then
    // again with confidential medications shown and no logo.
    void formItems()
    {
        // Only the right eye and one hearing value are recorded. The vision line then prints the
        // left side with nothing after the slash, and the hearing value prints as "25Db" in its
        // own column.
        AddBoyVisit(VisitA, {{"RHEARING2", "25"}, {"VISIONR", "30"}});
        // The note is rich text with a bold word. It has to come out as the plain words "Glucose
        // 98", without its formatting codes.
        m_fx.Add(*m_fx.Form->Labs, {{"LAB", 1},
                                    {"PATIENT", "BOY"},
                                    {"VISIT", VisitA},
                                    {"NOTES", "{\\rtf1\\ansi {\\b Glucose} 98\\par}"}});
        // Carries both a date and the refusal, and the refusal is what prints in the value column.
        m_fx.Add(*m_fx.Form->Immunization, {{"PATIENT", "BOY"},
                                            {"STATUS", "1"},
                                            {"IMM_CODE", "MMR"},
                                            {"DESC", "MMR - measles"},
                                            {"REFUSED", true},
                                            {"DATE", QDate(2007, 3, 16)}});
        m_fx.Add(*m_fx.Form->Immunization,
                 {{"PATIENT", "BOY"}, {"STATUS", "1"}, {"IMM_CODE", "POLIO"}, {"DESC", "Polio"}});
        // Has both a date and a start date that differ, so the printed "Start Date: 03/01/2007"
        // shows which of them is used.
        m_fx.Add(*m_fx.Form->Medication, {{"PATIENT", "BOY"},
                                          {"MED_CODE", "AMOX"},
                                          {"CHRONIC", "Y"},
                                          {"DATE", QDate(2007, 3, 16)},
                                          {"START_DATE", QDate(2007, 3, 1)},
                                          {"DOSE", "250"},
                                          {"DOSE_TYPE", "MGS"},
                                          {"FREQUENCY", "2D"}});
        // Confidential, so the first preview must leave it out and the second, with the box
        // ticked, must print it.
        m_fx.Add(*m_fx.Form->Medication,
                 {{"PATIENT", "BOY"}, {"MED_CODE", "SECRET"}, {"CHRONIC", "Y"}, {"CONFID", true}});
        // Has no dose and no frequency. Its second line is expected to be printed all the same,
        // but blank.
        m_fx.Add(*m_fx.Form->Medication, {{"PATIENT", "BOY"},
                                          {"MED_CODE", "PLAIN"},
                                          {"CHRONIC", "N"},
                                          {"DATE", QDate(2007, 3, 16)}});
        const auto imm = [](TPrintVisitForm &form) {
            form.CheckBoxImm->setChecked(true);
        };
        QList<TStoredItem> items = PreviewVisit(VisitA, QStringLiteral("BOY"), imm);

        // The heading.
        const int title = IndexOf(items, QStringLiteral("Patient Visit Record"));
        QVERIFY(title >= 0);
        QCOMPARE(items.at(title).font, 2);
        // The page number is stored after the title, as an item of its own.
        QVERIFY(IndexOf(items, QStringLiteral("Page 1")) > title);
        // The text is its own label here, so this checks that the practice's name stands at column
        // 80, the place it has when the logo is printed.
        QCOMPARE(Beside(items, QStringLiteral("Valley Clinic"), 80),
                 QStringLiteral("Valley Clinic"));
        // With the logo, the patient's block starts in the same column as the practice's.
        QCOMPARE(Beside(items, QStringLiteral("TOM BOY"), 80), QStringLiteral("TOM BOY"));
        QCOMPARE(Beside(items, QStringLiteral("Springfield, IL  62704"), 80),
                 QStringLiteral("Springfield, IL  62704"));
        QCOMPARE(ValueOf(items, QStringLiteral("Date/Time Out:")),
                 QStringLiteral("03/16/2007 - 02:30PM"));
        // Vitals, with the percentiles of the metric values.
        QCOMPARE(Beside(items, QStringLiteral("Weight:"), 90),
                 QStringLiteral("40 lbs 12 ozs, 18.5 kgs  (50%)"));
        // The metric values give 18.5 / (1.1001 * 1.1001) = 15.29, printed as 15.3.
        QCOMPARE(Beside(items, QStringLiteral("BMI:"), 90), QStringLiteral("15.3"));
        // No pulse was given for this visit, so the label prints with the words for an unrecorded
        // value.
        QCOMPARE(Beside(items, QStringLiteral("Pulse:"), 280), QStringLiteral("(Not Recorded)"));
        // Vision and hearing only as recorded; the lab note read as rich text.
        QCOMPARE(Beside(items, QStringLiteral("Far Vision Screen:"), 90),
                 QStringLiteral("Right 20 / 30, Left 20 /"));
        // No near vision was recorded, and here the whole line is left out and not marked as
        // unrecorded.
        QCOMPARE(IndexOf(items, QStringLiteral("Near Vision Screen:")), -1);
        const int hearing = IndexOf(items, QStringLiteral("25Db"));
        QVERIFY(hearing >= 0);
        QCOMPARE(items.at(hearing).col, 126);
        QCOMPARE(items.at(hearing).width, 36);
        QCOMPARE(Beside(items, QStringLiteral("Notes:"), 60), QStringLiteral("Glucose 98"));
        // Immunizations, the unsigned visit's signature line.
        QCOMPARE(Beside(items, QStringLiteral("MMR"), 144), QStringLiteral("Refused"));
        QCOMPARE(Beside(items, QStringLiteral("Polio"), 144), QString());
        QVERIFY(
            IndexOf(items, QStringLiteral("Signature: ________________________________________  "
                                          "Date: ____________"))
            >= 0);
        // Medications: the confidential one left out; one with nothing but its code.
        const int amox = IndexOf(items, QStringLiteral("Amoxicillin  Start Date: 03/01/2007"));
        QVERIFY(amox >= 0);
        // The index amox + 1 is the line end, so + 2 is the medication's second line. The text is
        // compared untrimmed: the five leading blanks are its indent.
        QCOMPARE(items.at(amox + 2).text, QStringLiteral("     Dose: 250, Frequency: 2x Daily"));
        // The code is printed with no name or date after it. The second preview finds this same
        // text, which shows that the search text is right and the -1 here means it was left out.
        QCOMPARE(IndexOf(items, QStringLiteral("SECRET  Start Date:")), -1);
        const int plain = IndexOf(items, QStringLiteral("PLAIN  Date: 03/16/2007"));
        QVERIFY(plain >= 0);
        // The blank second line has to be a text item on a lower row. Leaving it out would move up
        // whatever follows the medication.
        const TStoredItem second = items.at(plain + 2);
        QCOMPARE(second.code, int(picText));
        QCOMPARE(second.text.trimmed(), QString());
        QVERIFY(second.row > items.at(plain).row);

        // Without the logo the practice and the patient move from column 80 to column 0, which the
        // last two checks confirm.
        items = PreviewVisit(VisitA, QStringLiteral("BOY"), [](TPrintVisitForm &form) {
            form.CheckBoxShowConfMeds->setChecked(true);
            form.CheckBoxLogo->setChecked(false);
        });
        QVERIFY(IndexOf(items, QStringLiteral("SECRET  Start Date:")) >= 0);
        QCOMPARE(Beside(items, QStringLiteral("Valley Clinic"), 0), QStringLiteral("Valley Clinic"));
        QCOMPARE(Beside(items, QStringLiteral("TOM BOY"), 0), QStringLiteral("TOM BOY"));
    }

    // Names as long as the tables hold and a long age print whole in the heading, each
    // field clear of its neighbours.
    void longNamesInTheHeading()
    {
        // Changes the name and address lines only. City, state and zip code stay as init set them,
        // and the expected "Springfield, IL  62701" relies on that.
        m_fx.SetFirm({{"NAME", "Northwestern Pediatric & Family Medicine"},
                      {"ADDRESS1", "12345 Old Settlers Memorial Highway East"},
                      {"ADDRESS2", "Professional Building, Suite 1200"}});
        // Born on 1 April 1994 and seen on 16 March 2007, the patient is two weeks short of 13,
        // which gives the long age text "12 Years, 11 Months".
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "WORTHINGTN"},
                                       {"FIRSTNAME", "Maximiliana Alexandrina"},
                                       {"MIDDLE", "Q"},
                                       {"LASTNAME", "Worthington-Fitzgerald-Smythe"},
                                       {"ADDRESS1", "98765 Northeast Brookhaven Heights Blvd"},
                                       {"ADDRESS2", "Apartment 4321, Building C"},
                                       {"CITY", "Fort Lauderdale Bch"},
                                       {"STATE", "FL"},
                                       {"ZIP", "33301-1234"},
                                       {"BIRTHDATE", QDate(1994, 4, 1)},
                                       {"SEX", "F"},
                                       {"CLIENTTYPE", "S"},
                                       {"CLIENT", "WORTHINGTN"}});
        // A location's long name. The visit stores the code NORTH, and the heading prints this
        // text for it.
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "6"},
                                      {"CODE", "NORTH"},
                                      {"DESC1", "Northside Pediatric Satellite Clinic Two"}});
        AddVisit(VisitA, QStringLiteral("WORTHINGTN"), {{"LOCATION", "NORTH"}});
        // Stored items tell where a text starts but not how wide it comes out, so this test reads
        // the text back from a real PDF.
        const QString page = FirstPageText(VisitA, QStringLiteral("WORTHINGTN"));
        QVERIFY2(!page.isEmpty(), "no PDF text");
        // Cuts the page at the first section below the heading, so a field cannot be found by
        // chance further down. If that label is not there, left is given -1 and returns the whole
        // page.
        const QString heading = page.left(page.indexOf(QStringLiteral("Attending Provider")));
        // pdftotext lays out overlapping texts as one run of letters, and a cut text shows
        // only its start: every field must stand as a whole, apart from the rest.
        const QStringList fields{
            "Northwestern Pediatric & Family Medicine", "Patient Visit Record", "Page 1",
            "March 16, 2007", "12345 Old Settlers Memorial Highway East",
            "Professional Building, Suite 1200", "Springfield, IL  62701",
            "Maximiliana Alexandrina Q. Worthington-Fitzgerald-Smythe",
            "98765 Northeast Brookhaven Heights Blvd, Apartment 4321, Building C",
            "Fort Lauderdale Bch, FL  33301-1234", "Location:",
            "Northside Pediatric Satellite Clinic Two", "Date/Time In:",
            "03/16/2007 - 09:05AM", "Date/Time Out:", "03/16/2007 - 02:30PM", "Patient ID:",
            "WORTHINGTN", "Birth Date:", "04/01/1994", "Age:", "12 Years, 11 Months", "Sex:",
            "Female"};
        // Two patterns are built for each field and one of them has to match: the words side by
        // side, or the words in order with other text between them.
        for (const QString &field : fields) {
            // A field may wrap onto the lines below, its words then following on in order
            // between the other columns' texts; pdftotext makes one space of two.
            QString sameLine, wrapped;
            for (const QString &word : field.split(u' ', Qt::SkipEmptyParts)) {
                // The fields contain characters such as "." that have a meaning in a pattern and
                // have to be taken literally.
                const QString escaped = QRegularExpression::escape(word);
                // For "Page 1" this gives "Page +1": one or more blanks between the words, as the
                // layout decides how many there are.
                sameLine += (sameLine.isEmpty() ? QString() : QStringLiteral(" +")) + escaped;
                // For "Page 1" this gives "Page\s(?:.*\s)?1": white space and, if need be, any
                // text up to further white space. A word must still stand apart from its
                // neighbours.
                wrapped += (wrapped.isEmpty() ? QString() : QStringLiteral("\\s(?:.*\\s)?"))
                           + escaped;
            }
            // Requires white space or the edge of the text on both sides, so a field run together
            // with its neighbour does not count. The option lets the dot match line ends too,
            // which a wrapped field needs.
            const auto whole = [](const QString &pattern) {
                return QRegularExpression(QStringLiteral("(?:^|\\s)") + pattern
                                              + QStringLiteral("(?:\\s|$)"),
                                          QRegularExpression::DotMatchesEverythingOption);
            };
            QVERIFY2(heading.contains(whole(sameLine)) || heading.contains(whole(wrapped)),
                     qPrintable(field + QStringLiteral(" in\n") + heading));
        }
    }

    // A re-signed visit whose provider has a signature picture prints it with the archived
    // name, and what follows goes below the picture; height without weight prints no BMI.
    void signedVisit()
    {
        // Puts the plan directly below the signature, so the plan's row shows whether room was
        // left for the picture.
        m_fx.SetFirm({{"VISIT_OPT", "Vitals\r\nProvider Signature\r\nPlan"}});
        AddVisit(VisitA, QStringLiteral("BOY"),
                 {{"HT_IN", 43.31}, {"HT_CM", 110.01}, {"PLAN", "Rest."}});
        // The archive names another provider than the visit's RJONES, and its PROV_NAME differs
        // from the name in the SIGNDR employee row. The expected line can therefore only come from
        // here, with 1405 printed as 02:05PM.
        m_fx.Add(*m_fx.Form->Archive, {{"VISIT", VisitA},
                                       {"PATIENT", "BOY"},
                                       {"STATUS", "R"},
                                       {"PROVIDER", "SIGNDR"},
                                       {"PROV_NAME", "Sue Signer MD"},
                                       {"DATE", QDate(2007, 3, 17)},
                                       {"TIME", 1405}});
        // The preview is run by hand because Preview closes the report, and this test also needs
        // the picture records from its page table.
        const auto form = Dialog(VisitA, QStringLiteral("BOY"));
        ReportForm = nullptr;
        form->BitBtnPreview->click();
        QVERIFY(ReportForm);
        const QList<TStoredItem> items = StoredItems(*ReportForm);
        QList<double> pictureColumns;
        double pictureRow = 0;
        TTable &table = *ReportForm->PageTable();
        // StoredItems is used for the texts, while the pictures' positions are read straight from
        // the page table's own fields.
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(QStringLiteral("CODE")).AsInteger() == picPicture) {
                pictureColumns << table.FieldByName(QStringLiteral("PIX_COL")).AsFloat();
                pictureRow = table.FieldByName(QStringLiteral("PIX_ROW")).AsFloat();
            }
        CloseReports();
        // Comparing the whole list also demands that the report holds exactly one picture.
        QCOMPARE(pictureColumns, QList<double>{50});
        // The 40 by 20 picture is 60 points high at 120 wide.
        QVERIFY(items.at(IndexOf(items, QStringLiteral("Plan:"))).row >= pictureRow + 60);
        QVERIFY(IndexOf(items, QStringLiteral("Sue Signer MD  03/17/2007 02:05PM")) >= 0);
        // A signed visit must not show the blank line for signing by hand as well.
        QCOMPARE(
            IndexOf(items, QStringLiteral("Signature: ________________________________________  "
                                          "Date: ____________")),
            -1);
        // The height is recorded but the weight is not, so the BMI is left out while the weight
        // prints as not recorded.
        QCOMPARE(IndexOf(items, QStringLiteral("BMI:")), -1);
        QCOMPARE(Beside(items, QStringLiteral("Weight:"), 90), QStringLiteral("(Not Recorded)"));
    }

    // Acute medications are the "N" and the blank ones together, newest first; a list of
    // nothing but confidential medications prints no heading either.
    void medicationLists()
    {
        AddBoyVisit();
        // Added neither in date order nor grouped by kind, so the expected order can only come
        // from sorting both kinds together by date.
        for (const auto &[code, chronic, date] :
             {std::tuple{"OLDN", "N", QDate(2007, 1, 1)}, std::tuple{"NEWBLANK", "", QDate(2007, 3, 10)},
              std::tuple{"MIDN", "N", QDate(2007, 2, 1)}})
            m_fx.Add(*m_fx.Form->Medication,
                     {{"PATIENT", "BOY"}, {"MED_CODE", code}, {"CHRONIC", chronic}, {"DATE", date}});
        // The only chronic medication, and a confidential one, so the chronic list has nothing to
        // show.
        m_fx.Add(*m_fx.Form->Medication,
                 {{"PATIENT", "BOY"}, {"MED_CODE", "SECRET"}, {"CHRONIC", "Y"}, {"CONFID", true}});
        const QList<TStoredItem> items = PreviewVisit(VisitA, QStringLiteral("BOY"));
        QStringList acute;
        // Medication lines are recognised by "  Date: " with two blanks before it. The signature
        // line contains the same and is excluded by its start. The first word of what is left is
        // the medication's code.
        for (const TStoredItem &item : items)
            if (item.code == picText && item.text.contains(QStringLiteral("  Date: "))
                && !item.text.startsWith(QStringLiteral("Signature:")))
                acute << item.text.section(u' ', 0, 0);
        QCOMPARE(acute, (QStringList{"NEWBLANK", "MIDN", "OLDN"}));
        QVERIFY(SectionLabels(items).contains(QStringLiteral("Acute Medications:")));
        QVERIFY(!SectionLabels(items).contains(QStringLiteral("Chronic Medications:")));
    }

    // A print with every section leaves the shared tables where they stood.
    void sharedTablesKeepTheirPlace()
    {
        AddBoyVisit(VisitA, {{"COMPLAINT", "Cough"}});
        // One chronic and one other medication, so that both medication lists have something to go
        // through.
        m_fx.Add(*m_fx.Form->Medication,
                 {{"PATIENT", "BOY"}, {"MED_CODE", "AMOX"}, {"CHRONIC", "Y"}});
        m_fx.Add(*m_fx.Form->Medication,
                 {{"PATIENT", "BOY"}, {"MED_CODE", "PLAIN"}, {"CHRONIC", "N"}});
        TFileForm &data = *m_fx.Form;
        const QList<TTable *> tables{data.Lookup, data.Medication, data.Problem,
                                     data.NotesHistory, data.System, data.Immunization,
                                     data.Archive, data.Labs, data.Employee};
        // Puts Medication on a definite row, which makes its record number worth comparing
        // afterwards.
        data.Medication->First();
        QList<QPair<QString, qint64>> before;
        // A closed table has no current record to ask for, so -1 stands for it. The same
        // expression is used after the print, so a table opened or closed by it would also show
        // up.
        for (TTable *table : tables)
            before << qMakePair(table->IndexName(), table->Active() ? table->RecNo() : -1);
        const QList<TStoredItem> items =
            PreviewVisit(VisitA, QStringLiteral("BOY"), [](TPrintVisitForm &form) {
                // Ticks the dialog's boxes whatever they are, so a section added later is covered
                // too. CheckBoxDS is left as it stands.
                for (QCheckBox *box : form.findChildren<QCheckBox *>())
                    if (box->objectName() != u"CheckBoxDS")
                        box->setChecked(true);
            });
        // Proves that the form was printed. Without it, the tables would also be unmoved if the
        // preview had done nothing.
        QVERIFY(IndexOf(items, QStringLiteral("Cough")) >= 0);
        for (int i = 0; i < tables.size(); ++i) {
            TTable &table = *tables.at(i);
            QCOMPARE(qMakePair(table.IndexName(), table.Active() ? table.RecNo() : -1),
                     before.at(i));
            // A range left on a shared table would hide rows from its next user, even with index
            // and record number unchanged.
            QVERIFY(!table.HasRange());
        }
    }

    // The print's cursors are moved by key as soon as they are open: the open reads the
    // first row once and alone, not a window of rows and then the same window again.
    void cursorOpensOnItsFirstRowAlone()
    {
        TSqlDriver &driver = m_fx.Form->Database()->Driver();
        // The start of a read from the patient table as the driver writes it, with the alias m.
        // Statements on other tables do not contain it.
        const QString from = QStringLiteral("FROM \"%1\" m").arg(m_fx.Form->Patient->SqlName());
        QStringList reads;
        // Keeps the part of each statement after the table name, where the conditions and the
        // limit stand.
        driver.SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            if (sql.contains(from))
                reads << sql.section(from, 1);
        });
        TTable cursor;
        TVisitRecordCursors::OpenClone(cursor, m_fx.Form->Patient, "CODE");
        // The trace is taken off before FindKey below, whose reads are not to be counted. It also
        // refers to local variables, so it must not outlive this function.
        driver.SetStatementTrace({});
        QCOMPARE(reads.size(), 1);
        QVERIFY2(reads.constFirst().endsWith(QStringLiteral("LIMIT 1")),
                 qPrintable(reads.constFirst()));
        // After the single read the cursor stands on a row and can still be moved to a given
        // patient by key.
        QVERIFY(cursor.HasRecord());
        QVERIFY(cursor.FindKey({QStringLiteral("BOY")}));
        QCOMPARE(cursor.FieldByName(QStringLiteral("FIRSTNAME")).AsString().trimmed(), u"TOM");
    }

    // The sections of a print are the next dialog's; a print that changes none of them
    // leaves the practice row alone: its cursors only open on it, nothing edits it.
    void sectionsKeptForTheNextPrint()
    {
        AddBoyVisit(VisitA);
        // Holds the state opposite to the one the first dialog came up with, so the second dialog
        // cannot match it by its default.
        bool vitals = false;
        {
            const auto form = Dialog(VisitA, QStringLiteral("BOY"));
            vitals = !form->CheckBoxVitals->isChecked();
            // The box is toggled by the space bar, as a user would do it. Unlike setChecked, that
            // also emits the clicked signal.
            form->CheckBoxVitals->setFocus();
            QTest::keyClick(form->CheckBoxVitals, Qt::Key_Space);
            QCOMPARE(form->CheckBoxVitals->isChecked(), vitals);
            // It is this run that hands the choice on. The dialog is then destroyed at the end of
            // the block, so the second one starts afresh.
            Preview(*form);
        }
        const auto again = Dialog(VisitA, QStringLiteral("BOY"));
        QCOMPARE(again->CheckBoxVitals->isChecked(), vitals);
        TSqlDriver &driver = m_fx.Form->Database()->Driver();
        const QString firm = QStringLiteral("\"%1\"").arg(m_fx.Form->Firm->SqlName());
        QStringList edits;
        // Collects the statements that name the practice table, except those containing " WHERE 1
        // = 1 ", which are taken to be the reads made when a cursor opens.
        driver.SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            if (sql.contains(firm) && !sql.contains(QStringLiteral(" WHERE 1 = 1 ")))
                edits << sql;
        });
        // Nothing was changed on this dialog, so the run has no reason to write to the practice
        // row.
        Preview(*again);
        // The trace writes to a local list and has to be gone before the function returns.
        driver.SetStatementTrace({});
        QVERIFY2(edits.isEmpty(), qPrintable(edits.join(u'\n')));
    }

    // One page per image, its date and notes above the picture; the signature after the
    // images goes below the last picture, not over it.
    void imagePages()
    {
        // init does not clear this table. The test counts image pages exactly, so it has to start
        // empty.
        m_fx.Clear(*m_fx.Form->Images);
        AddBoyVisit();
        // The note begins with a blank on purpose: the expected line is "03/16/2007Left ear", with
        // the note trimmed and set directly after the date.
        m_fx.Add(*m_fx.Form->Images, {{"PATIENT", "BOY"},
                                      {"SEQUENCE", 1},
                                      {"DATE", QDate(2007, 3, 16)},
                                      {"NOTES", " Left ear"},
                                      {"PICTURE", PngBytes()}});
        // Has no date, so its line is the note alone.
        m_fx.Add(*m_fx.Form->Images,
                 {{"PATIENT", "BOY"}, {"SEQUENCE", 2}, {"NOTES", "Rash"}, {"PICTURE", PngBytes()}});
        const auto form = Dialog(VisitA, QStringLiteral("BOY"));
        form->CheckBoxImages->setChecked(true);
        ReportForm = nullptr;
        form->BitBtnPreview->click();
        QVERIFY(ReportForm);
        const QList<TStoredItem> items = StoredItems(*ReportForm);
        QList<QList<double>> pictures; // page, column, row, width
        TTable &table = *ReportForm->PageTable();
        // The width of 468 serves to pick out the images, and each entry then holds three numbers:
        // page, column and row.
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(QStringLiteral("CODE")).AsInteger() == picPicture
                && table.FieldByName(QStringLiteral("PIX_WIDTH")).AsFloat() == 468)
                pictures << QList<double>{double(table.FieldByName(QStringLiteral("PAGE")).AsInteger()),
                                          table.FieldByName(QStringLiteral("PIX_COL")).AsFloat(),
                                          table.FieldByName(QStringLiteral("PIX_ROW")).AsFloat()};
        CloseReports();
        // Cleared before the checks, so that a failing one does not leave image pages to later
        // tests.
        m_fx.Clear(*m_fx.Form->Images);
        QList<int> imagePages;
        for (const TStoredItem &item : items)
            if (item.code == picText && item.text == u"Images:")
                imagePages << item.page;
        QCOMPARE(imagePages.size(), 2);
        // The images come after the visit's own page, and the second one directly follows the
        // first on a page of its own.
        QVERIFY(imagePages.at(0) > 1);
        QCOMPARE(imagePages.at(1), imagePages.at(0) + 1);
        QVERIFY(IndexOf(items, QStringLiteral("03/16/2007Left ear")) >= 0);
        QVERIFY(IndexOf(items, QStringLiteral("Rash")) >= 0);
        QCOMPARE(pictures.size(), 2);
        // Ties the second picture to the page that carries the second "Images:" label, at the left
        // edge.
        QCOMPARE(pictures.at(1).at(0), double(imagePages.at(1)));
        QCOMPARE(pictures.at(1).at(1), 0.0);
        // The 40 by 20 picture is 234 points high at 468 wide.
        const int signature = IndexOf(items, QStringLiteral("Signature: ________________________________________  "
                                                             "Date: ____________"));
        QVERIFY(signature >= 0);
        const TStoredItem &line = items.at(signature);
        // Rows start again on a new page, so they can be compared only when the signature is on
        // the last image's page. On a later page it cannot overlap the picture.
        QVERIFY(line.page > imagePages.at(1) || line.row >= pictures.at(1).at(2) + 234);
    }

    // Other visits' notes with their provider and time, and without the visit's own.
    void fileNotes()
    {
        m_fx.Clear(*m_fx.Form->NotesHistory);
        AddBoyVisit();
        // Prints with the provider as last name and first initial and the time in twelve-hour
        // form: 1305 becomes 01:05 PM.
        m_fx.Add(*m_fx.Form->NotesHistory, {{"PATIENT", "BOY"},
                                            {"VISIT", VisitB},
                                            {"DATE", QDate(2007, 3, 1)},
                                            {"TIME", 1305},
                                            {"PROVIDER", "RJONES"},
                                            {"NOTES", "Called back."}});
        // Belongs to the visit being printed, so it must not turn up among the file notes.
        m_fx.Add(*m_fx.Form->NotesHistory, {{"PATIENT", "BOY"},
                                            {"VISIT", VisitA},
                                            {"DATE", QDate(2007, 3, 16)},
                                            {"TIME", 930},
                                            {"PROVIDER", "RJONES"},
                                            {"NOTES", "Seen today."}});
        const auto allNotes = [](TPrintVisitForm &form) {
            form.CheckBoxAllNotes->setChecked(true);
        };
        const QList<TStoredItem> items = PreviewVisit(VisitA, QStringLiteral("BOY"), allNotes);
        // init leaves this table alone, so the notes are removed here, ahead of the checks.
        m_fx.Clear(*m_fx.Form->NotesHistory);
        const int label = IndexOf(items, QStringLiteral("File Notes:"));
        QVERIFY(label >= 0);
        const int note = IndexOf(items, QStringLiteral("Called back."));
        QVERIFY(note > label);
        // The index note + 1 is the line end, so + 2 is the line with the provider and time.
        QCOMPARE(items.at(note + 2).text.trimmed(),
                 QStringLiteral("(JONES, R - 03/01/2007 01:05 PM)"));
        QCOMPARE(IndexOf(items, QStringLiteral("Seen today.")), -1);
    }

    void printOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("labels");
        // The practice's order puts the provider last, unlike a heading would. The one entry
        // "Attending Provider" brings three bold labels with it.
        QTest::newRow("provider below vitals")
            << "Chief Complaint\r\nVitals\r\nAttending Provider"
            << QStringList{"Chief Complaint:", "Vitals:", "Attending Provider:",
                           "Vitals Recorded By:", "Accompanied By:"};
        QTest::newRow("the plan alone") << "Plan" << QStringList{"Plan:"};
        // An unknown name prints no section. The test expects the page heading to be absent as
        // well.
        QTest::newRow("a row nobody knows") << "Foo" << QStringList{};
    }
    void printOrder()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, labels);
        // The order is one text with a section name on each line, the lines ending in "\r\n".
        m_fx.SetFirm({{"VISIT_OPT", order}});
        // Both the complaint and the plan have text, so a section that is absent was left out by
        // the order and not for want of content.
        AddBoyVisit(VisitA, {{"COMPLAINT", "Cough"}, {"PLAN", "Rest."}});
        const QList<TStoredItem> items = PreviewVisit(VisitA, QStringLiteral("BOY"));
        QCOMPARE(SectionLabels(items), labels);
        if (labels.contains(QStringLiteral("Attending Provider:")))
            QCOMPARE(Beside(items, QStringLiteral("Attending Provider:"), 90),
                     QStringLiteral("JONES, ROBERT"));
        if (labels == QStringList{QStringLiteral("Plan:")}) {
            const int plan = IndexOf(items, QStringLiteral("Plan:"));
            // The label's line end, the line, its line end, and nothing after.
            QCOMPARE(IndexOf(items, QStringLiteral("Rest.")), plan + 2);
            // The items end with the line end after "Rest.", so no signature, blank line or
            // further section follows.
            QCOMPARE(plan + 3, int(items.size()) - 1);
        }
        if (labels.isEmpty())
            QCOMPARE(IndexOf(items, QStringLiteral("Patient Visit Record")), -1);
    }

    // Both dates on one day: each of its visits from a new page, counted from page 1.
    void rangeOfVisits()
    {
        // Another provider's visit that day, outside the provider range, is passed over.
        AddBoyVisit(VisitC + 1, {{"TIME_IN", 800}, {"EMPLOYEE", "ZZDOC"}});
        // Two visits on 16 March within the range, in time order. The one below is on 20 March and
        // falls outside the dates.
        AddBoyVisit(VisitA, {{"TIME_IN", 900}});
        AddBoyVisit(VisitB, {{"TIME_IN", 1000}});
        AddBoyVisit(VisitC, {{"DATE_IN", QDate(2007, 3, 20)}});
        // The tab with the range fields is shown for this test, and the fields are then filled as
        // a user would fill them.
        const auto form = Dialog(VisitA, QStringLiteral("BOY"), true);
        form->MaskEditDate1->setText(QStringLiteral("03/16/2007"));
        form->MaskEditDate2->setText(QStringLiteral("03/16/2007"));
        // Typed in lower case, it still has to match RJONES. As the upper end of the provider
        // range it shuts out ZZDOC, which sorts after it.
        form->MaskEditProvider2->setText(QStringLiteral("rjones"));
        const QList<TStoredItem> items = Preview(*form);
        QList<int> titlePages, pageOnes;
        QStringList timesIn;
        // Collects the report pages carrying a title, those whose printed number is 1, and the
        // texts that start with a March date.
        for (const TStoredItem &item : items) {
            if (item.code != picText)
                continue;
            if (item.text == u"Patient Visit Record")
                titlePages << item.page;
            if (item.text == u"Page 1")
                pageOnes << item.page;
            if (item.text.startsWith(u"03/"))
                timesIn << item.text;
        }
        // The title is on report pages 1 and 2, one for each visit in the range. Both also read
        // "Page 1", so the printed number starts again while the report's own page count goes on.
        QCOMPARE(titlePages, (QList<int>{1, 2}));
        QCOMPARE(pageOnes, titlePages);
        // The visit of 20 March kept the default time 905, which is how its text would read had it
        // been printed.
        QVERIFY(!timesIn.contains(QStringLiteral("03/20/2007 - 09:05AM")));
        QVERIFY(timesIn.contains(QStringLiteral("03/16/2007 - 10:00AM")));
        QVERIFY(!timesIn.contains(QStringLiteral("03/16/2007 - 08:00AM")));
    }

    // A visit whose patient is missing ends the visits; the handouts and the end still run.
    void invalidPatient()
    {
        // The visit exists but there is no patient row with this code.
        AddVisit(VisitA, QStringLiteral("GHOST"));
        const auto form = Dialog(VisitA, QStringLiteral("GHOST"));
        QTreeWidgetItem *handout = form->JvgCheckTreeHandouts->topLevelItem(0);
        // The tree's first entry is the file written in initTestCase. topLevelItem gives null for
        // an empty tree, so this is checked before the entry is used.
        QVERIFY(handout);
        handout->setCheckState(0, Qt::Checked);
        // Takes the message instead of a box on screen, which would wait for a click.
        TMessageRecorder messages;
        const QList<TStoredItem> items = Preview(*form);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid patient selected."));
        // The ticked handout is still passed to the document printer, although no visit could be
        // printed.
        QCOMPARE(m_documents, QStringList{DataRoot + QStringLiteral("Handouts/Care.rtf")});
        QCOMPARE(IndexOf(items, QStringLiteral("Patient Visit Record")), -1);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }

    // A cancelled printer choice ends the run without a message and closes the dialog.
    void cancelledPrinter()
    {
        AddBoyVisit();
        const auto form = Dialog(VisitA, QStringLiteral("BOY"));
        TDialogRecorder dialogs;
        // The next dialog to come up is answered with Cancel, so nothing waits for a user.
        dialogs.Answer(int(QDialog::Rejected));
        TMessageRecorder messages;
        ReportForm = nullptr;
        form->BitBtnPrint->click();
        // Runs pending deferred deletes, so that the check on ReportForm below sees the state
        // after them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(!ReportForm);
        // The dialog closes as accepted although the printer choice was cancelled.
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }

    // Printing without the preview: the same form on the printer, with its fonts.
    void printedOnDevice()
    {
        AddBoyVisit(VisitA);
        TTable visit;
        // A separate cursor with the shared table's settings, so finding the visit and printing
        // from it do not move the shared Visit table.
        CloneTableSettings(visit, *m_fx.Form->Visit);
        visit.SetIndexName(QStringLiteral("VISIT"));
        visit.Open();
        // The VISIT index is searched by visit number and patient code together, in that order.
        // PrintVisits below gets the cursor already standing on its visit.
        QVERIFY(visit.FindKey({VisitA, QStringLiteral("BOY")}));
        TReportForm *report = nullptr;
        CreateLocalisedForm(report);
        TEncounterFormPrinter::PrepareReport(*report, false);
        auto device = std::make_unique<TRecordingDevice>();
        // The report takes over the device in the next line. This reference keeps it reachable,
        // and is good only while the report still holds it.
        TRecordingDevice &recorder = *device;
        report->Controller = std::move(device);
        // Set before StartReport, so that the run does not stop to ask for a printer.
        report->NoPrinterDialog = true;
        QVERIFY(report->StartReport());
        // The order of calls matters: prepare and start the report, set the patient, visit and
        // print order, print the visits, and then end the report.
        TEncounterFormPrinter printer(*report);
        printer.PatientCode = QStringLiteral("BOY");
        printer.VisitNumber = VisitA;
        printer.PrintOrder = DefaultPrintOrder();
        QVERIFY(printer.PrintVisits(visit));
        QVERIFY(report->EndReport());
        // The recorder returns texts as they were sent to the device, so they are matched whole
        // and untrimmed; "JONES, ROBERT " has its trailing blank for that reason.
        const QStringList texts = recorder.Texts();
        for (const char *text : {"Patient Visit Record", "Page 1", "Valley Clinic",
                                 "Vitals:", "Attending Provider:", "JONES, ROBERT "})
            QVERIFY2(texts.contains(QString::fromLatin1(text)),
                     qPrintable(QString::fromLatin1(text) + " in " + texts.join(u'|')));
        QCOMPARE(report->FontName[3], QStringLiteral("Times New Roman"));
        QCOMPARE(report->FontSize[3], 14);
        QCOMPARE(report->FontName[4], QStringLiteral("Courier New"));
        // Nothing may be sent to the device once the document has been closed.
        QCOMPARE(recorder.Calls.last(), QStringLiteral("EndDoc"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void medicationWords_data()
    {
        // The field column chooses the function under test: "unit" goes to UnitText, and the other
        // value, "freq", goes to FrequencyWords. The hours matter to the second alone.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("hours");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tablets") << "unit"
                                 << "TAB" << 0.0 << "Tablets";
        QTest::newRow("milligrams") << "unit"
                                    << "MGS" << 0.0 << "Mg.";
        QTest::newRow("micrograms") << "unit"
                                    << "MCG" << 0.0 << "Micrograms";
        // An unknown unit gives an empty text, while an unknown frequency, such as "1W" further
        // down, gives back the code itself.
        QTest::newRow("unit not listed") << "unit"
                                         << "TRO" << 0.0 << "";
        QTest::newRow("twice daily") << "freq"
                                     << "2D" << 0.0 << "2x Daily";
        QTest::newRow("as necessary") << "freq"
                                      << "3DN" << 0.0 << "3x Daily As Necessary";
        QTest::newRow("bedtime") << "freq"
                                 << "BED" << 0.0 << "Bedtime";
        QTest::newRow("frequency not listed") << "freq"
                                              << "1W" << 0.0 << "1W";
        // Hours other than 0 take the place of the code: "2D" with 6.005 prints the hours and not
        // "2x Daily". A value this close to a whole number prints without decimals, while 6.5
        // prints as 6.50.
        QTest::newRow("whole hours") << "freq"
                                     << "2D" << 6.005 << "Every 6 hrs.";
        QTest::newRow("part hours") << "freq"
                                    << "" << 6.5 << "Every 6.50 hrs.";
    }
    void medicationWords()
    {
        QFETCH(QString, field);
        QFETCH(QString, code);
        QFETCH(double, hours);
        QFETCH(QString, expected);
        QCOMPARE(field == u"unit" ? TEncounterFormPrinter::UnitText(code)
                                  : TEncounterFormPrinter::FrequencyWords(code, hours),
                 expected);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The dialogs and reports are widgets, so the application object has to exist before the test
    // object is made and has to outlive it.
    QApplication app(argc, argv);
    TstPrintEncounter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printencounter.moc"
