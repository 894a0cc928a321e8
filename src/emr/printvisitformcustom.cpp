#include "emr/printvisitform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/referencetableloader.h"
#include "data/tableservices.h"
#include "emr/guidancerules.h"
#include "emr/visitrecord.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/runnotice.h"
#include "reports/customprintrun.h"
#include "reports/documenttree.h"
#include "reports/reportform.h"
#include "reports/reportprocessform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QTabWidget>

#include <memory>
#include <utility>

namespace {

// The guidance caption words move the guide table to (ACTIVE, SEQUENCE, AGE) of a reviewed
// item; the shipped table is keyed (ACTIVE, AGE, SEQUENCE), so the dialog's clone gets a
// key of its own in the order the words look it up.
const QString GuideKeyTag = QStringLiteral("GUIDEKEY");

// Where a shared table stood before the run moved it, so that the windows working on it
// find it as they left it.
struct TSharedPlace
{
    TTable *Table = nullptr;
    bool Active = false;
    QString Index;
    bool Ranged = false;
    TBookmark Mark = 0;
};

QList<TSharedPlace> RememberShared(const QList<TTable *> &tables)
{
    QList<TSharedPlace> places;
    for (TTable *table : tables)
        if (table)
            places.append({table, table->Active(), table->IndexName(),
                           table->Active() && table->HasRange(),
                           table->Active() ? table->GetBookmark() : 0});
    return places;
}

void RestoreShared(const QList<TSharedPlace> &places)
{
    for (const TSharedPlace &place : places) {
        TTable &table = *place.Table;
        if (!table.Active())
            continue;
        if (!place.Active) {
            table.Close();
            table.SetIndexName(place.Index);
            continue;
        }
        if (!place.Ranged && table.HasRange())
            table.CancelRange();
        if (table.IndexName() != place.Index)
            table.SetIndexName(place.Index);
        if (place.Mark > 0)
            table.GotoBookmark(place.Mark);
    }
}

bool Blank(TTable &table, const QString &field)
{
    return table.FieldByName(field).AsString().trimmed().isEmpty();
}

} // namespace

QList<TTable *> TPrintVisitForm::EncounterTables() const
{
    return {TableLocation,  TableHistory,       TableHistoryCaption, TablePhysical,
            TablePhysicalCaption, TableHPI,     TableHPICaption,     TableReview,
            TableReviewCaption, TableFamily,    TableFamilyCaption,  TableSocial,
            TableSocialCaption, TableChart,     TableProblem,        TableAllergy,
            TableGuide,     TableGuidance,      TableMeds,           TableMedsAcute,
            TableVision,    TableHearing};
}

void TPrintVisitForm::OpenEncounterTables()
{
    if (!TableLocation) {
        // Tags from 1000 on: the dialog's own cursors, which the template's words never
        // take for the visit being printed (the shared Visit), though two are Visit clones.
        int tag = 1000;
        const auto make = [this, &tag](TTable *&table, const char *name) {
            table = new TTable(nullptr, this);
            table->setObjectName(QLatin1String(name));
            table->SetTag(++tag);
        };
        make(TableLocation, "TableLocation");
        make(TableHistory, "TableHistory");
        for (TTable **history : {&TablePhysical, &TableHPI, &TableReview, &TableFamily,
                                 &TableSocial})
            *history = TableHistory;
        make(TableHistoryCaption, "TableHistoryCaption");
        make(TablePhysicalCaption, "TablePhysicalCaption");
        make(TableHPICaption, "TableHPICaption");
        make(TableReviewCaption, "TableReviewCaption");
        make(TableFamilyCaption, "TableFamilyCaption");
        make(TableSocialCaption, "TableSocialCaption");
        make(TableChart, "TableChart");
        make(TableProblem, "TableProblem");
        make(TableAllergy, "TableAllergy");
        make(TableGuide, "TableGuide");
        make(TableGuidance, "TableGuidance");
        make(TableMeds, "TableMeds");
        make(TableMedsAcute, "TableMedsAcute");
        make(TableVision, "TableVision");
        make(TableHearing, "TableHearing");
    }
    if (TableLocation->Active())
        return;
    TFileForm &f = *FileForm;
    const auto clone = [](TTable *table, TTable *source, const char *index) {
        TVisitRecordCursors::OpenClone(*table, source, index);
    };
    clone(TableLocation, f.Lookup, "KEY");
    clone(TableHistory, f.System, "VISIT");
    for (TTable *caption : {TableHistoryCaption, TablePhysicalCaption, TableHPICaption,
                            TableReviewCaption, TableFamilyCaption, TableSocialCaption})
        clone(caption, f.Lookup, "DESC2");
    clone(TableProblem, f.Problem, "PATIENT");
    clone(TableAllergy, f.Problem, "PATIENT");
    clone(TableGuidance, f.Guidance, "VISIT");
    clone(TableMeds, f.Medication, "PATIENT1");
    clone(TableMedsAcute, f.Medication, "PATIENT1");
    clone(TableVision, f.Visit, "VISIT");
    clone(TableHearing, f.Visit, "VISIT");
    TVisitRecordCursors::OpenReference(*TableChart, QStringLiteral("chart.adt"),
                                       QStringLiteral("MASTER"));
    // The open and the change to the key the words look items up by each read a first row
    // that no reader keeps.
    const TOneRowReads oneRow(*TableGuide);
    if (OpenReferenceTable(*TableGuide, QStringLiteral("aguide.adt"))) {
        TableGuide->CreateTemporaryIndex(
            {GuideKeyTag, QStringLiteral("ACTIVE;SEQUENCE;AGE"), false});
        TableGuide->SetIndexName(GuideKeyTag);
    }
}

void TPrintVisitForm::CloseEncounterTables()
{
    for (TTable *table : EncounterTables())
        if (table)
            table->Close();
}

void TPrintVisitForm::SyncTables()
{
    OpenEncounterTables();
    TFileForm &f = *FileForm;
    TTable &visit = *f.Visit;
    TTemplateInterpreter *words = m_customPrint ? &m_customPrint->Interpreter : nullptr;
    // A key that is not on file leaves its table on no record for the template's words,
    // rather than on another visit's patient, provider or location.
    const auto found = [words](TTable *table, bool onKey) {
        if (words)
            words->SetNoRecord(table, !onKey);
        return onKey;
    };
    const qint64 visitNumber = visit.FieldByName(QStringLiteral("VISIT")).AsInteger();
    const QString patient = visit.FieldByName(QStringLiteral("PATIENT")).AsString();

    // The patient and the age at the visit, the location and the provider.
    TTable &patientTable = *f.Patient;
    if (patientTable.IndexName() != u"CODE")
        patientTable.SetIndexName(QStringLiteral("CODE"));
    patientTable.Refresh();
    int years = 0, months = 0, days = 0;
    if (found(&patientTable, patientTable.FindKey({patient}))) {
        const QDate born = patientTable.FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
        if (born.isValid())
            DateDiffYMD(false, years, months, days, born,
                        visit.FieldByName(QStringLiteral("DATE_IN")).AsDate());
    }
    const int ageMonths = years * 12 + months;
    found(TableLocation, TableLocation->FindKey(
                             {QStringLiteral("6"), visit.FieldByName(QStringLiteral("LOCATION")).AsString()}));
    TTable &employee = *f.Employee;
    if (employee.IndexName() != u"EMPLOYEE")
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    employee.Refresh();
    found(&employee, employee.FindKey({visit.FieldByName(QStringLiteral("EMPLOYEE")).AsString()}));

    // The shared tables' orders the template's words read them in.
    const auto order = [](TTable &table, const char *index) {
        if (!table.Active())
            table.Open();
        if (table.IndexName() != QLatin1String(index))
            table.SetIndexName(QLatin1String(index));
    };
    order(*f.Immunization, "PATIENT2");
    order(*f.NotesHistory, "VISIT");
    order(*f.Images, "KEY");

    const auto captions = [](TTable *caption, const QString &desc2) {
        caption->SetRange({QStringLiteral("12"), desc2},
                          {QStringLiteral("12"), desc2, QStringLiteral("zzz")});
        caption->First();
    };
    const auto answered = [&](TTable *history, const QString &examType) {
        history->SetRange({0, patient, examType}, {0, patient, examType, QStringLiteral("ZZZ")});
        bool any = false;
        for (history->First(); !history->Eof() && !any; history->Next())
            any = !Blank(*history, QStringLiteral("NOTES"));
        history->CancelRange();
        history->Last();
        return any;
    };
    const auto unresolved = [&patient](TTable *problems, const QString &type) {
        problems->Refresh();
        problems->SetRange({type, patient}, {type, patient, QDate(1, 1, 1)});
        problems->First();
    };
    const auto medications = [this](TTable *meds, const QString &chronic) {
        meds->SetRange({PatientCode, chronic, QDate(9999, 12, 31)}, {PatientCode, chronic});
        meds->First();
    };

    // The ticked sections' tables are positioned below; the rest stand on their last row.
    // The history a section's captions depend on is walked first, so that no table reads a
    // last row only to be moved at once.
    const bool social =
        CheckBoxSocHist->isChecked() && answered(TableSocial, QStringLiteral("SOCIAL"));
    const bool family =
        CheckBoxFamHist->isChecked() && answered(TableFamily, QStringLiteral("FAMILY"));
    const bool physical = CheckBoxPhysical->isChecked();
    QList<std::pair<TTable *, bool>> sections = {
        {TableHistory, social || family}, // left on its last row by the walk
        {TableHistoryCaption, CheckBoxWellHistory->isChecked()},
        {TablePhysicalCaption, physical},
        {TableHPICaption, physical},
        {TableReviewCaption, physical},
        {TableFamilyCaption, family},
        {TableSocialCaption, social},
        {TableProblem, CheckBoxProblem->isChecked()},
        {TableAllergy, CheckBoxAllergy->isChecked()},
        {TableMeds, CheckBoxCMeds->isChecked()},
        {TableMedsAcute, CheckBoxMeds->isChecked()},
        // Found by key below, and left where they stand when the key is not on file.
        {TableVision, false},
        {TableHearing, false},
        {TableGuidance, CheckBoxGuidance->isChecked()}};
    for (const auto &[shared, ticked] :
         {std::pair{f.Diagnosis, CheckBoxAssess->isChecked()}, {f.Code, CheckBoxCPT->isChecked()},
          {f.Tran, CheckBoxPlan->isChecked()},
          {f.NotesHistory, CheckBoxNotes->isChecked() || CheckBoxAllNotes->isChecked()},
          {f.Images, CheckBoxImages->isChecked()}}) {
        if (!shared->Active())
            shared->Open();
        sections.append({shared, ticked});
    }
    for (const auto &[table, positioned] : std::as_const(sections)) {
        if (table->HasRange())
            table->CancelRange();
        if (!positioned) {
            // Only the last row is wanted, not the window a walk back from it would read.
            const TOneRowReads oneRow(*table);
            table->Last();
        }
        if (words)
            words->SetNoRecord(table, false);
    }
    if (f.Immunization->HasRange())
        f.Immunization->CancelRange();

    if (CheckBoxProblem->isChecked())
        unresolved(TableProblem, QStringLiteral("P"));
    if (CheckBoxAllergy->isChecked())
        unresolved(TableAllergy, QStringLiteral("A"));
    if (social)
        captions(TableSocialCaption, QStringLiteral("SOCIAL"));
    if (family)
        captions(TableFamilyCaption, QStringLiteral("FAMILY"));
    if (CheckBoxWellHistory->isChecked())
        captions(TableHistoryCaption, TVisitRecordWriter::HistoryTemplateCode(ageMonths));
    if (physical) {
        captions(TableHPICaption, QStringLiteral("HPI"));
        captions(TableReviewCaption, QStringLiteral("REVIEW"));
        captions(TablePhysicalCaption, QStringLiteral("PHYSICAL"));
    }
    if (CheckBoxGuidance->isChecked()) {
        // Each visit of a range by its own patient age, like the text record; for one visit
        // this is the dialog's age band.
        const quint16 age = Guidance::AgeGroupCode(Guidance::AgeGroupItem(ageMonths));
        TableGuidance->SetRange({visitNumber, age}, {visitNumber, age, 999999999});
        TableGuidance->First();
    }
    if (CheckBoxCMeds->isChecked())
        medications(TableMeds, QStringLiteral("Y"));
    if (CheckBoxMeds->isChecked())
        medications(TableMedsAcute, QStringLiteral("N"));
    if (CheckBoxDx->isChecked()) {
        TableVision->FindKey({visitNumber, patient});
        bool hearing = false;
        for (const char *side : {"R", "L"})
            for (int n = 1; n <= 8 && !hearing; ++n)
                hearing = !Blank(visit, QStringLiteral("%1HEARING%2").arg(QLatin1String(side)).arg(n));
        if (hearing)
            TableHearing->FindKey({visitNumber, patient});
    }
    if (CheckBoxAssess->isChecked())
        f.Diagnosis->First();
    if (CheckBoxCPT->isChecked())
        f.Code->First();
    if (CheckBoxPlan->isChecked())
        f.Tran->First();
    if (CheckBoxImm->isChecked()) {
        f.Immunization->SetRange({patient, QStringLiteral("1")}, {patient, QStringLiteral("1")});
        f.Immunization->First();
    }
    if (CheckBoxNotes->isChecked()) {
        f.NotesHistory->SetRange({patient, visitNumber}, {patient, visitNumber});
        f.NotesHistory->First();
    }
    if (CheckBoxAllNotes->isChecked()) {
        f.NotesHistory->SetRange({patient}, {patient, 999999999});
        f.NotesHistory->First();
    }
    if (CheckBoxImages->isChecked()) {
        f.Images->SetRange({PatientCode}, {PatientCode, 999999999});
        f.Images->First();
    }
}

void TPrintVisitForm::PrintCustomEncounterForm(const QString &formCode, bool preview)
{
    TFileForm &f = *FileForm;
    // The template run alone, without the custom report window around it: building that
    // window's controls on every print cost more than the print's reads.
    auto owner = std::make_unique<TCustomPrintRun>();
    TCustomPrintRun &run = *owner;
    run.Interpreter.ReportDate = QDateTime::currentDateTime();
    run.Open();
    TTemplateInterpreter &words = run.Interpreter;
    words.ExternalMode = true;
    words.BeginRun();

    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    report->InitReport();
    report->FontCount = 0;
    if (PrepareReport)
        PrepareReport(*report);
    words.Report = report;
    report->HeadingCallback = [&run] { run.PrintPageTitle(); };
    const auto discardReport = [&] {
        words.Report = nullptr;
        DiscardWindow(report);
    };

    OpenEncounterTables();
    const QList<TTable *> tables = EncounterTables();
    for (int n = 0; n < tables.size(); ++n) {
        TTable *table = tables.at(n);
        // A reference table the practice lacks is handed as none: the words that read it
        // then print nothing, and the rest of the form prints.
        words.SourceSlots[n + 1] = table->Active() ? table : nullptr;
    }

    if (!run.LoadDefinition(formCode)) {
        PageControl1->setCurrentWidget(TabSheetPrintOptions);
        MaskEditReport->setFocus();
        discardReport();
        CloseEncounterTables();
        owner.reset();
        TranslatedMessageDlg(QStringLiteral("Invalid report code."), mtError, mbOK);
        return;
    }
    words.ReadMargins();
    words.ReadFonts();
    report->Preview = preview;
    if (!report->StartReport()) {
        discardReport();
        CloseEncounterTables();
        return;
    }

    // The template's words read the shared tables; they are put back afterwards.
    const QList<TSharedPlace> shared = RememberShared(
        {f.Visit, f.Patient, f.Employee, f.Diagnosis, f.Code, f.Tran, f.Immunization,
         f.NotesHistory, f.Images});
    TTable &visits = *TableVisit;
    TTable &master = *f.Visit;
    if (master.IndexName() != u"VISIT")
        master.SetIndexName(QStringLiteral("VISIT"));
    words.SourceSlots[0] = &master;

    auto box = std::make_unique<TReportProcessForm>();
    box->show();
    TReportProcessForm *progress = box.get();
    const bool oneVisit = !PageControl1->isTabVisible(PageControl1->indexOf(TabSheetRanges));
    m_customPrint = &run;
    bool failed = false;
    words.Notices.clear();
    try {
        while (!visits.Eof()) {
            QCoreApplication::processEvents();
            if (progress->Cancelled)
                break;
            const bool onVisit = master.FindKey(
                {visits.FieldByName(QStringLiteral("VISIT")).Value(),
                 visits.FieldByName(QStringLiteral("PATIENT")).Value()});
            if (onVisit) {
                SyncTables();
                words.FreeText.clear();
                report->PrintColumn(0, QString(), 0, 0);
                words.PrintSection(QStringLiteral("[FORMDETAIL]"));
            }
            if (oneVisit)
                break;
            visits.Next();
            if (!visits.Eof() && onVisit) {
                report->NewPage();
                report->ClientPage = 0;
            }
        }
    } catch (const EAbort &) {
        failed = true;
    } catch (const std::exception &error) {
        failed = true;
        if (words.Notices.isEmpty() || words.Notices.last().Type != mtError) {
            const auto *database = dynamic_cast<const EDatabaseError *>(&error);
            words.Notices << TRunNotice{database ? database->Message()
                                                 : QString::fromUtf8(error.what())};
        }
    }
    m_customPrint = nullptr;
    ShowRunNotices(std::exchange(words.Notices, {}));
    box.reset();
    CloseEncounterTables();
    RestoreShared(shared);
    if (failed) {
        discardReport();
        return;
    }
    // The documents' pages carry no template heading: its tables are closed by now.
    report->HeadingCallback = nullptr;
    PrintCheckedDocuments(JvgCheckTreeHandouts, *report);
    PrintCheckedDocuments(JvgCheckTreeHipaa, *report);
    close();
    try {
        report->EndReport();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    words.Report = nullptr;
}
