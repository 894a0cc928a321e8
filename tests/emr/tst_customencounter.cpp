#include "emrfixture.h"
#include "../reports/recordingdevice.h"
#include "../reports/reportfixture.h"
#include "growthfiles.h"

#include "data/referencetableloader.h"
#include "emr/printvisitform.h"
#include "framework/dialogseam.h"
#include "reports/documenttree.h"
#include "reports/reportform.h"
#include "reports/reportprocessform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <tuple>

// Printing the encounter through the practice's own print template: the tables handed to
// the template, their positioning per visit, and the shipped "ENCOUNTER" template.

namespace {

constexpr qint64 Visit1 = 30000011;
constexpr qint64 Visit2 = 30000012;
constexpr qint64 Visit3 = 30000013;

int Count(const QStringList &texts, const QString &text)
{
    return int(texts.count(text));
}

// Presses Cancel in the print run's progress box.
void Cancel()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TReportProcessForm *>(window); box && box->isVisible())
            box->CancelButton()->click();
}

// The recording device, with a hook on each page it starts.
class TPageDevice : public TRecordingDevice
{
public:
    std::function<void()> OnStartPage;
    void StartPage() override
    {
        TRecordingDevice::StartPage();
        if (OnStartPage)
            OnStartPage();
    }
};

} // namespace

class TstCustomEncounter : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    QStringList m_documents;
    int m_textsBeforeDocuments = -1;
    TRecordingDevice *m_device = nullptr;
    QPointer<TReportForm> m_report; // the device lives as long as its report form
    bool m_askPrinter = false; // the printer choice shown (answered by a recorder)
    std::function<void()> m_onStartPage;

    // The dialog as the plan panel or the past-visit panel opens it, with the Ranges tab
    // shown for a date range.
    std::unique_ptr<TPrintVisitForm> Dialog(qint64 visit, bool ranges, const QString &code)
    {
        TPrintVisitForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TPrintVisitForm> owner(form);
        form->VisitNumber = visit;
        form->PatientCode = QStringLiteral("BOY");
        form->FormSetup();
        form->PageControl1->setTabVisible(form->PageControl1->indexOf(form->TabSheetRanges),
                                          ranges);
        form->FormShow();
        if (form->CheckBoxDefault->isChecked())
            form->CheckBoxDefault->click();
        form->MaskEditReport->setText(code);
        return owner;
    }

    // The texts printed, without the blank items that only move the line.
    static QStringList NotBlank(const QStringList &texts)
    {
        QStringList kept;
        for (const QString &text : texts)
            if (!text.trimmed().isEmpty())
                kept << text;
        return kept;
    }
    QStringList Printed() const
    {
        return m_report && m_device ? NotBlank(m_device->Texts()) : QStringList();
    }
    QStringList Page(int page) const { return NotBlank(m_device->TextsOfPage(page)); }

    void AddTemplate(const QString &code, const QString &text)
    {
        m_fx.Add(*m_fx.Form->ReportHeader,
                 {{"CODE", code}, {"TYPE", "S"}, {"DESC", code}, {"FORMDATA", text}});
    }

    // The shared Visit on the visit, as the print run stands before positioning the rest.
    void StandOn(qint64 visit)
    {
        TTable &shared = *m_fx.Form->Visit;
        shared.SetIndexName(QStringLiteral("VISIT"));
        QVERIFY(shared.FindKey({visit, QStringLiteral("BOY")}));
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.Form->LoadDefaultReports();
        m_fx.SetFirm({{"NAME", "Valley Clinic"}, {"ADDRESS1", "12 Main St"},
                      {"CITY", "Springfield"}, {"STATE", "IL"}, {"ZIP", "62701"},
                      {"OPTIONS", QString()}, {"VISIT_OPT", QString()}});
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "BOY"}, {"FIRSTNAME", "TOM"}, {"LASTNAME", "BOY"},
                  {"FULLNAME", "BOY, TOM"}, {"BIRTHDATE", QDate(2002, 3, 1)}, {"SEX", "M"},
                  {"CLIENTTYPE", "S"}, {"CLIENT", "BOY"}});
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "250.00"}, {"DESC", "Diabetes mellitus"}});
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "99213"}, {"DESC", "Office visit"}});
        const QVariantMap common{{"HT_IN", 43.31}, {"HT_CM", 110.01}, {"WT_LBS", 40},
                                 {"WT_OZS", 12},   {"WT_KGS", 18.5},  {"DIAG1", "250.00"},
                                 {"CPT1", "99213"}, {"CHECK_IN", "N"}};
        const auto visit = [&](qint64 number, const QDate &date, const char *complaint,
                               const char *plan) {
            QVariantMap values = common;
            values.insert("DATE_IN", date);
            values.insert("COMPLAINT", complaint);
            values.insert("PLAN", plan);
            m_fx.AddVisit(number, QStringLiteral("BOY"), values);
        };
        visit(Visit1, QDate(2007, 3, 14), "Cough", "Rest and fluids");
        visit(Visit2, QDate(2007, 3, 15), "Earache", "Ear drops");
        visit(Visit3, QDate(2007, 3, 16), "Rash", "Cream twice daily");

        const QString handouts = DataRoot + QStringLiteral("Handouts/");
        QDir().mkpath(handouts);
        QFile leaflet(handouts + QStringLiteral("asthma.rtf"));
        QVERIFY(leaflet.open(QIODevice::WriteOnly) && leaflet.write("{\\rtf1 x}") > 0);
        SetDocumentPrinter([this](TReportForm &, const QString &path) {
            m_documents << QFileInfo(path).fileName();
            m_textsBeforeDocuments = int(Printed().size());
        });
        TPrintVisitForm::PrepareReport = [this](TReportForm &report) {
            auto device = std::make_unique<TPageDevice>();
            device->OnStartPage = m_onStartPage;
            m_device = device.get();
            m_report = &report;
            report.Controller = std::move(device);
            report.NoPrinterDialog = !m_askPrinter;
        };
    }
    void cleanupTestCase()
    {
        TPrintVisitForm::PrepareReport = nullptr;
        SetDocumentPrinter({});
        m_fx.Stop();
    }
    void init()
    {
        m_device = nullptr;
        m_report = nullptr;
        m_documents.clear();
        m_textsBeforeDocuments = -1;
    }

    // An unknown code is refused before anything prints; the dialog stays open on its
    // Print Options tab with the code to correct.
    void unknownCode()
    {
        auto form = Dialog(Visit2, false, QStringLiteral("NOSUCH"));
        form->show();
        QApplication::setActiveWindow(form.get());
        form->PageControl1->setCurrentWidget(form->TabSheetSections);
        TMessageRecorder messages;
        form->BitBtnPrint->click();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid report code."));
        QCOMPARE(form->PageControl1->currentWidget(), form->TabSheetPrintOptions);
        QCOMPARE(form->focusWidget(), form->MaskEditReport);
        QVERIFY(form->isVisible());
        QVERIFY(!m_report);
    }

    // The tables handed to the template, slot 1 to 22 in the order its words name them, each
    // in its own order; the guidance table closed while the practice lacks it.
    void handedTables()
    {
        auto form = Dialog(Visit2, false, QStringLiteral("ENCOUNTER"));
        form->OpenEncounterTables();
        QStringList handed;
        for (TTable *table : form->EncounterTables())
            handed << table->objectName() + u' '
                          + (table->Active() ? table->IndexName() : QStringLiteral("closed"));
        // The six history sections read one cursor; each caption has its own.
        const QStringList expected{
            "TableLocation KEY",         "TableHistory VISIT",   "TableHistoryCaption DESC2",
            "TableHistory VISIT",        "TablePhysicalCaption DESC2", "TableHistory VISIT",
            "TableHPICaption DESC2",     "TableHistory VISIT",   "TableReviewCaption DESC2",
            "TableHistory VISIT",        "TableFamilyCaption DESC2", "TableHistory VISIT",
            "TableSocialCaption DESC2",  "TableChart MASTER",    "TableProblem PATIENT",
            "TableAllergy PATIENT",      "TableGuide closed",    "TableGuidance VISIT",
            "TableMeds PATIENT1",        "TableMedsAcute PATIENT1", "TableVision VISIT",
            "TableHearing VISIT"};
        QCOMPARE(handed, expected);
        form->CloseEncounterTables();
    }

    // The shipped template over a range of three visits: one detail section per visit, each
    // starting a page with the first-page title and its own client page 1; then the
    // handouts, whatever the provider range says. One visit from the plan panel prints that
    // visit only.
    void shippedTemplate()
    {
        auto form = Dialog(0, true, QStringLiteral("ENCOUNTER"));
        form->MaskEditDate1->setText(QStringLiteral("03/14/2007"));
        form->MaskEditDate2->setText(QStringLiteral("03/16/2007"));
        // The provider range is not applied on this path.
        form->MaskEditProvider1->setText(QStringLiteral("ZZZ"));
        form->MaskEditProvider2->setText(QStringLiteral("ZZZ"));
        const QList<QTreeWidgetItem *> leaflet = form->JvgCheckTreeHandouts->findItems(
            QStringLiteral("asthma.rtf"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(leaflet.size(), 1);
        leaflet.first()->setCheckState(0, Qt::Checked);
        form->show();
        TFileForm &f = *m_fx.Form;
        const QString visitOrder = f.Visit->IndexName();
        const QString notesOrder = f.NotesHistory->IndexName();
        // Open or closed, order, range and row of every shared table the words read.
        const QList<TTable *> shared{f.Visit,        f.Patient, f.Employee,
                                     f.Diagnosis,    f.Code,    f.Tran,
                                     f.Immunization, f.NotesHistory, f.Images};
        const auto places = [&shared] {
            QStringList places;
            for (TTable *table : shared)
                places << QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(table->TableName())
                              .arg(table->Active())
                              .arg(table->IndexName())
                              .arg(table->Active() && table->HasRange())
                              .arg(table->Active() ? table->GetBookmark() : 0);
            return places;
        };
        f.Images->Close(); // a table no window has open stays closed
        for (TTable *table : shared)
            if (table->Active())
                table->Last();
        const QStringList before = places();
        {
            TMessageRecorder messages;
            form->BitBtnPrint->click();
            QCOMPARE(messages.Count(), 0);
        }
        QVERIFY(m_report);
        QVERIFY(!form->isVisible());
        // The shared tables the template read are as the other windows left them.
        QCOMPARE(f.Visit->IndexName(), visitOrder);
        QCOMPARE(f.NotesHistory->IndexName(), notesOrder);
        QVERIFY(!f.NotesHistory->Active() || !f.NotesHistory->HasRange());
        QCOMPARE(places(), before);
        const QStringList texts = Printed();
        QCOMPARE(Count(texts, QStringLiteral("Patient Visit Record")), 3);
        QCOMPARE(Count(texts, QStringLiteral("Chief Complaint:")), 3);
        QCOMPARE(Count(texts, QStringLiteral("Valley Clinic")), 3);
        QCOMPARE(Count(texts, QStringLiteral("Page 1")), 3);
        // The handout starts a page of its own.
        QCOMPARE(m_device->DevicePages, 4);
        QVERIFY(Page(4).isEmpty());
        for (int page = 1; page <= 3; ++page) {
            const QStringList onPage = Page(page);
            QCOMPARE(onPage.first(), QStringLiteral("Valley Clinic"));
            QVERIFY(onPage.contains(QStringLiteral("Patient: BOY, TOM")));
        }
        QVERIFY(Page(1).contains(QStringLiteral("Cough")));
        QVERIFY(Page(2).contains(QStringLiteral("Earache")));
        QVERIFY(Page(3).contains(QStringLiteral("Rash")));
        QVERIFY(Page(3).contains(QStringLiteral("Cream twice daily")));
        QVERIFY(Page(3).contains(QStringLiteral("Visit Date: 03/16/2007")));
        // Vitals, assessments and procedures through the encounter words.
        for (const char *text : {"250.00", "Diabetes mellitus", "99213", "Office visit",
                                 "BMI: 15.3", "Provider: Jane Doe"})
            QVERIFY2(Page(1).contains(QLatin1String(text)), text);
        QCOMPARE(m_documents, QStringList{QStringLiteral("asthma.rtf")});
        QCOMPARE(m_textsBeforeDocuments, int(texts.size()));
        QVERIFY(m_device->Calls.endsWith(QStringLiteral("EndDoc")));

        auto one = Dialog(Visit2, false, QStringLiteral("ENCOUNTER"));
        one->BitBtnPrint->click();
        const QStringList single = Printed();
        QCOMPARE(Count(single, QStringLiteral("Chief Complaint:")), 1);
        QVERIFY(single.contains(QStringLiteral("Earache")));
        QVERIFY(!single.contains(QStringLiteral("Cough")));
        QVERIFY(!single.contains(QStringLiteral("Rash")));

        // Preview stores the same items for the preview window.
        auto preview = Dialog(Visit2, false, QStringLiteral("ENCOUNTER"));
        preview->BitBtnPreview->click();
        QVERIFY(m_report);
        const QStringList stored = StoredTextList(*m_report);
        QVERIFY(stored.contains(QStringLiteral("Earache")));
        QCOMPARE(Count(stored, QStringLiteral("Patient Visit Record")), 1);
        m_report->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A template of more than one page per visit: its page title on the later pages, and
    // the first-page title again when the next visit starts.
    void pageTitles()
    {
        QString lines;
        for (int n = 0; n < 70; ++n)
            lines += QStringLiteral("[\"Line %1\",0,0,7,left,1];\r\n").arg(n);
        AddTemplate(QStringLiteral("LONG"),
                    QStringLiteral("[FONTS]\r\nFont 1 = Arial, 10\r\n[END FONTS]\r\n"
                                   "[FIRSTPAGETITLE]\r\n[\"First \"+VISIT:DATE_IN,0,0,7,left,1];\r\n"
                                   "[END FIRSTPAGETITLE]\r\n[PAGETITLE]\r\n"
                                   "[\"Next \"+{PAGE},0,0,7,left,1];\r\n[END PAGETITLE]\r\n"
                                   "[FORMDETAIL]\r\n")
                        + lines + QStringLiteral("[END FORMDETAIL]\r\n"));
        auto form = Dialog(0, true, QStringLiteral("LONG"));
        form->MaskEditDate1->setText(QStringLiteral("03/14/2007"));
        form->MaskEditDate2->setText(QStringLiteral("03/15/2007"));
        form->BitBtnPrint->click();
        QVERIFY(m_report);
        QCOMPARE(m_device->DevicePages, 4);
        QCOMPARE(Page(1).first(), QStringLiteral("First 03/14/2007"));
        QCOMPARE(Page(2).first(), QStringLiteral("Next 2"));
        QCOMPARE(Page(3).first(), QStringLiteral("First 03/15/2007"));
        QCOMPARE(Page(4).first(), QStringLiteral("Next 2"));
        m_fx.Form->ReportHeader->Refresh();
    }

    // The positioning of one visit: unticked sections leave their tables on the last row,
    // ticked ones stand on the visit's patient; the social captions only with an answer.
    void syncTables()
    {
        TFileForm &f = *m_fx.Form;
        m_fx.Add(*f.Patient, {{"CODE", "ZED"}, {"LASTNAME", "ZED"}, {"CLIENTTYPE", "S"},
                              {"CLIENT", "ZED"}});
        m_fx.Add(*f.Problem, {{"TYPE", "P"}, {"PATIENT", "BOY"}, {"DESC", "Asthma"},
                              {"DATE", QDate(2006, 1, 1)}});
        m_fx.Add(*f.Problem, {{"TYPE", "P"}, {"PATIENT", "BOY"}, {"DESC", "Old fracture"},
                              {"DATE", QDate(2004, 1, 1)}, {"RESOLVED", QDate(2005, 1, 1)}});
        m_fx.Add(*f.Problem, {{"TYPE", "P"}, {"PATIENT", "ZED"}, {"DESC", "Other patient"}});
        m_fx.Add(*f.Lookup, {{"TYPE", "12"}, {"CODE", "S01"}, {"DESC1", "Smoker"},
                             {"DESC2", "SOCIAL"}});
        m_fx.Add(*f.System, {{"VISIT", 0}, {"PATIENT", "BOY"}, {"EXAM_TYPE", "SOCIAL"},
                             {"CODE", "S01"}, {"NOTES", "  "}});
        m_fx.Add(*f.Medication, {{"PATIENT", "BOY"}, {"CHRONIC", "Y"}, {"MED_CODE", "OLD"},
                                 {"DATE", QDate(2006, 1, 1)}});
        m_fx.Add(*f.Medication, {{"PATIENT", "BOY"}, {"CHRONIC", "Y"}, {"MED_CODE", "NEW"},
                                 {"DATE", QDate(2007, 1, 1)}});
        m_fx.Add(*f.Medication, {{"PATIENT", "ZED"}, {"CHRONIC", "Y"}, {"MED_CODE", "ZZZ"},
                                 {"DATE", QDate(2007, 2, 1)}});

        auto form = Dialog(Visit2, false, QStringLiteral("ENCOUNTER"));
        form->CheckBoxProblem->setChecked(false);
        form->CheckBoxSocHist->setChecked(true);
        form->CheckBoxCMeds->setChecked(true);
        StandOn(Visit2);
        form->SyncTables();
        const auto desc = [](TTable *table) { return table->FieldByName("DESC").AsString(); };
        QCOMPARE(desc(form->TableProblem), QStringLiteral("Other patient"));
        QVERIFY(!form->TableProblem->HasRange());
        QVERIFY(!form->TableSocialCaption->HasRange());
        QCOMPARE(form->TableMeds->FieldByName("MED_CODE").AsString(), QStringLiteral("NEW"));
        QCOMPARE(f.Patient->FieldByName("CODE").AsString(), QStringLiteral("BOY"));
        QCOMPARE(f.Employee->FieldByName("EMPLOYEE").AsString(), QStringLiteral("DR1"));

        // Ticked: the first unresolved problem of the patient; an answer brings the captions.
        form->CheckBoxProblem->setChecked(true);
        TTable system;
        CloneTableSettings(system, *f.System);
        system.Open();
        QVERIFY(system.Locate(QStringLiteral("PATIENT;CODE"), {QStringLiteral("BOY"), QStringLiteral("S01")}));
        system.Edit();
        system.FieldByName("NOTES").SetAsString(QStringLiteral("Never"));
        system.Post();
        form->SyncTables();
        QCOMPARE(desc(form->TableProblem), QStringLiteral("Asthma"));
        QCOMPARE(form->TableProblem->RecordCount(), 1);
        QVERIFY(form->TableSocialCaption->HasRange());
        QCOMPARE(form->TableSocialCaption->FieldByName("DESC1").AsString(), QStringLiteral("Smoker"));
        form->CloseEncounterTables();
    }

    // The history sections read one cursor: each word finds its own section's row, also
    // a section read again after another.
    void historySectionsReadTheirOwnRows()
    {
        TFileForm &f = *m_fx.Form;
        for (const auto &[type, code, desc] :
             {std::tuple{"PHYSICAL", "P01", "Lungs"}, {"HPI", "H01", "Onset"}}) {
            m_fx.Add(*f.Lookup, {{"TYPE", "12"}, {"CODE", code}, {"DESC1", desc},
                                 {"DESC2", type}});
        }
        m_fx.Add(*f.System, {{"VISIT", Visit3}, {"PATIENT", "BOY"}, {"EXAM_TYPE", "PHYSICAL"},
                             {"CODE", "P01"}, {"NOTES", "Clear on both sides"}});
        m_fx.Add(*f.System, {{"VISIT", Visit3}, {"PATIENT", "BOY"}, {"EXAM_TYPE", "HPI"},
                             {"CODE", "H01"}, {"NOTES", "Three days ago"}});
        AddTemplate(QStringLiteral("HISTORIES"),
                    QStringLiteral("[FORMDETAIL]\r\n[PHYSICAL:NOTES,0,0,7,left,1];\r\n"
                                   "[HPI:NOTES,0,0,7,left,1];\r\n"
                                   "[PHYSICAL:NOTES,0,0,7,left,1];\r\n[END FORMDETAIL]\r\n"));
        auto form = Dialog(Visit3, false, QStringLiteral("HISTORIES"));
        form->CheckBoxPhysical->setChecked(true);
        form->BitBtnPrint->click();
        QVERIFY(m_report);
        QCOMPARE(Printed(), (QStringList{QStringLiteral("Clear on both sides"),
                                         QStringLiteral("Three days ago"),
                                         QStringLiteral("Clear on both sides")}));
    }

    // Without the guidance and growth tables the template's guidance words print nothing, a
    // percentile says the growth tables are not installed, and the rest prints; with the
    // guidance table its captions print.
    void referenceTables()
    {
        DropGrowthTable(*m_fx.Form->Database());
        AddTemplate(QStringLiteral("GUIDES"),
                    QStringLiteral("[FORMDETAIL]\r\n[\"Patient \"+PATIENT:LASTNAME,0,0,7,left,1];\r\n"
                                   "[\"Height \"+{HEIGHTPERCENTILE},0,0,7,left,1];\r\n"
                                   "[IF GUIDANCE:VISIT<>NULL]\r\n"
                                   "[{GUIDANCETYPE}+\" \"+GUIDANCE_CAPTION:DESC,0,0,7,left,1];\r\n"
                                   "[END\r\n[\"Done\",0,0,7,left,1];\r\n[END FORMDETAIL]\r\n"));
        m_fx.Add(*m_fx.Form->Guidance, {{"VISIT", Visit3}, {"AGE", 60}, {"SEQUENCE", 2}});
        QVERIFY(!m_fx.Form->Database()->TableExists(QStringLiteral("aguide")));
        auto form = Dialog(Visit3, false, QStringLiteral("GUIDES"));
        form->CheckBoxGuidance->setChecked(true);
        {
            TMessageRecorder messages;
            form->BitBtnPrint->click();
            QCOMPARE(messages.Count(), 0);
        }
        QCOMPARE(Printed(), (QStringList{QStringLiteral("Patient BOY"),
                                         QStringLiteral("Height (growth tables not installed)"),
                                         QStringLiteral("Done")}));

        QTemporaryDir folder;
        QFile file(folder.filePath(TReferenceTableLoader::GuidanceFileName()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ACTIVE,AGE,SEQUENCE,TYPE,DESC\r\nY,60,1,DIET,Whole grains\r\n"
                   "Y,60,2,SAFETY,Booster seat\r\n");
        file.close();
        TReferenceTableLoader loader(*m_fx.Form->Database(), folder.path() + u'/');
        QVERIFY(loader.LoadGuidanceTable());
        auto again = Dialog(Visit3, false, QStringLiteral("GUIDES"));
        again->CheckBoxGuidance->setChecked(true);
        again->BitBtnPrint->click();
        QVERIFY(Printed().contains(QStringLiteral("Safety: Booster seat")));

        // In a range each visit's guidance is read at that visit's own age, whichever visit
        // the dialog was opened on.
        auto range = Dialog(0, true, QStringLiteral("GUIDES"));
        range->CheckBoxGuidance->setChecked(true);
        range->MaskEditDate1->setText(QStringLiteral("03/14/2007"));
        range->MaskEditDate2->setText(QStringLiteral("03/16/2007"));
        range->BitBtnPrint->click();
        QCOMPARE(Count(Printed(), QStringLiteral("Safety: Booster seat")), 1);
        QVERIFY(ReinstallGrowthTable(*m_fx.Form->Database()));
    }

    // The program prints encounters all day on one connection: the guidance print's
    // statements are prepared once, not again for every print and kept for good.
    void printsDoNotPileUpStatements()
    {
        TDatabase &db = *m_fx.Form->Database();
        if (!db.TableExists(QStringLiteral("aguide"))) {
            QTemporaryDir folder;
            QFile file(folder.filePath(TReferenceTableLoader::GuidanceFileName()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("ACTIVE,AGE,SEQUENCE,TYPE,DESC\r\nY,60,2,SAFETY,Booster seat\r\n");
            file.close();
            QVERIFY(TReferenceTableLoader(db, folder.path() + u'/').LoadGuidanceTable());
        }
        TTable guidance;
        CloneTableSettings(guidance, *m_fx.Form->Guidance);
        guidance.Open();
        if (!guidance.Locate(QStringLiteral("VISIT"), {Visit3}))
            m_fx.Add(*m_fx.Form->Guidance, {{"VISIT", Visit3}, {"AGE", 60}, {"SEQUENCE", 2}});
        AddTemplate(QStringLiteral("GUIDEDAY"),
                    QStringLiteral("[FORMDETAIL]\r\n[IF GUIDANCE:VISIT<>NULL]\r\n"
                                   "[{GUIDANCETYPE}+\" \"+GUIDANCE_CAPTION:DESC,0,0,7,left,1];\r\n"
                                   "[END\r\n[END FORMDETAIL]\r\n"));
        const auto print = [this] {
            auto form = Dialog(Visit3, false, QStringLiteral("GUIDEDAY"));
            form->CheckBoxGuidance->setChecked(true);
            form->BitBtnPrint->click();
            return Count(Printed(), QStringLiteral("Safety: Booster seat"));
        };
        // The connection prepares a statement for every text it has not run before.
        QSet<QString> texts;
        db.Driver().SetStatementTrace(
            [&texts](const QString &sql, const TSqlParams &) { texts.insert(sql); });
        QCOMPARE(print(), 1);
        const QSet<QString> afterOne = texts;
        for (int n = 0; n < 4; ++n)
            QCOMPARE(print(), 1);
        db.Driver().SetStatementTrace({});
        QCOMPARE(texts, afterOne);
    }

    // The diagnostic studies' slots are the dialog's own visit cursors: standing on the visit
    // only when the section is ticked, never taken for the visit being printed.
    void visionSlot()
    {
        TTable visits;
        CloneTableSettings(visits, *m_fx.Form->Visit);
        visits.SetIndexName(QStringLiteral("VISIT"));
        visits.Open();
        QVERIFY(visits.FindKey({Visit2, QStringLiteral("BOY")}));
        visits.Edit();
        visits.FieldByName(QStringLiteral("VISIONR")).SetAsString(QStringLiteral("20"));
        visits.Post();
        AddTemplate(QStringLiteral("EYES"),
                    QStringLiteral("[FORMDETAIL]\r\n[\"Eyes \"+VISION:VISIONR,0,0,7,left,1];\r\n"
                                   "[END FORMDETAIL]\r\n"));
        for (const bool ticked : {false, true}) {
            auto form = Dialog(Visit2, false, QStringLiteral("EYES"));
            form->CheckBoxDx->setChecked(ticked);
            form->BitBtnPrint->click();
            QCOMPARE(Printed(), QStringList{ticked ? QStringLiteral("Eyes 20")
                                                   : QStringLiteral("Eyes ")});
        }
    }

    // A provider or location not on file prints nothing for it, never the previous
    // visit's.
    void keysNotOnFile()
    {
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "6"}, {"CODE", "MAIN"}, {"DESC1", "Main Office"}});
        m_fx.AddVisit(Visit3 + 1, QStringLiteral("BOY"),
                      {{"CHECK_IN", "N"}, {"DATE_IN", QDate(2007, 4, 2)}, {"LOCATION", "MAIN"}});
        m_fx.AddVisit(Visit3 + 2, QStringLiteral("BOY"),
                      {{"CHECK_IN", "N"}, {"DATE_IN", QDate(2007, 4, 3)}, {"LOCATION", "GONE"},
                       {"EMPLOYEE", "GONE"}});
        auto form = Dialog(0, true, QStringLiteral("ENCOUNTER"));
        form->MaskEditDate1->setText(QStringLiteral("04/02/2007"));
        form->MaskEditDate2->setText(QStringLiteral("04/03/2007"));
        form->BitBtnPrint->click();
        QVERIFY(m_report);
        QVERIFY(Page(1).contains(QStringLiteral("Provider: Jane Doe")));
        QVERIFY(Page(1).contains(QStringLiteral("Location: Main Office")));
        QVERIFY(Page(2).contains(QStringLiteral("Provider:  ")));
        QVERIFY(Page(2).contains(QStringLiteral("Location: ")));
    }

    // A cancelled printer choice ends the run silently: nothing printed, the dialog open.
    void cancelledPrinterChoice()
    {
        auto form = Dialog(Visit2, false, QStringLiteral("ENCOUNTER"));
        form->show();
        m_askPrinter = true;
        TDialogRecorder dialogs;
        TMessageRecorder messages;
        form->BitBtnPrint->click();
        m_askPrinter = false;
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().className, QStringLiteral("QPrintDialog"));
        QCOMPARE(messages.Count(), 0);
        QVERIFY(!m_report);
        QVERIFY(form->isVisible());
        QVERIFY(!form->TableLocation->Active());
    }

    // Cancel pressed in the progress box before the first visit, or while the second prints
    // (the device starts the first page as the second visit's first item ends it): no
    // further visit prints, and the run still ends with the handouts and the end of the
    // report.
    void cancelStopsTheVisits()
    {
        for (const auto &[cancelOnPage, visitsPrinted] : {std::pair{0, 0}, std::pair{1, 2}}) {
            m_documents.clear();
            auto form = Dialog(0, true, QStringLiteral("ENCOUNTER"));
            form->MaskEditDate1->setText(QStringLiteral("03/14/2007"));
            form->MaskEditDate2->setText(QStringLiteral("03/16/2007"));
            form->JvgCheckTreeHandouts->findItems(QStringLiteral("asthma.rtf"),
                                                  Qt::MatchExactly | Qt::MatchRecursive)
                .first()
                ->setCheckState(0, Qt::Checked);
            int pages = 0;
            if (cancelOnPage == 0)
                QTimer::singleShot(0, [] { Cancel(); });
            else
                m_onStartPage = [&pages, page = cancelOnPage] {
                    if (++pages == page)
                        Cancel();
                };
            form->BitBtnPrint->click();
            m_onStartPage = nullptr;
            QVERIFY(m_report);
            QCOMPARE(Count(Printed(), QStringLiteral("Chief Complaint:")), visitsPrinted);
            QCOMPARE(m_documents, QStringList{QStringLiteral("asthma.rtf")});
            // A document begun is ended (nothing printed begins none).
            QVERIFY(visitsPrinted == 0 || m_device->Calls.endsWith(QStringLiteral("EndDoc")));
        }
    }
};

QTEST_MAIN(TstCustomEncounter)
#include "tst_customencounter.moc"
