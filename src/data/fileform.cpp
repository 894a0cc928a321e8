#include "data/fileform.h"

#include "data/secretstore.h"

#include "data/defaultdatafile.h"
#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/globals.h"
#include "data/oldformatconversion.h"
#include "data/referencetableloader.h"
#include "data/schemadictionary.h"
#include "data/schemawriter.h"
#include "data/secretstore.h"
#include "data/tableservices.h"
#include "data/versionupgrade.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <optional>
#include <stdexcept>
#include <utility>

TFileForm *FileForm = nullptr;

TFileForm &PracticeData()
{
    if (!FileForm)
        throw EDatabaseError(QStringLiteral("No practice is open."));
    return *FileForm;
}

QString TableCaption(const TTable &table)
{
    // A run's own cursor on a practice table carries no number: its name says which it is.
    const QString name = table.SqlName();
    for (int tag = 1; tag < TableTitles.size(); ++tag)
        if (TDatabase::SqlTableName(TFileForm::PracticeTableName(tag)) == name)
            return TableTitles[tag];
    return table.TableName();
}

namespace {

const QString FilesInUseText =
    QStringLiteral("Files in use.  Unable to access data at this time.");

// Rows with PILOT_STAT 2 were deleted here and wait for the next handheld
// synchronisation; the default-settings patient "0" never shows.
const char *const FilterF1 = "(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)";
const char *const FilterF2 = "((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')";

const QString CrLf = QStringLiteral("\r\n");

bool SqliteFileEncrypted(const QString &dataRoot)
{
    return TSqliteDriver::FileIsEncrypted(
        QDir(dataRoot).filePath(TSqliteDriver::DatabaseFileName()));
}

} // namespace

TFileForm::TFileForm(TFileFormHost *host, QObject *parent) : QObject(parent), m_host(host)
{
    if (!m_host)
        throw std::invalid_argument("TFileForm needs a host");

    Firm = AddTable(1, "Firm", nullptr, nullptr);
    Employee = AddTable(2, "Employee", "EMPLOYEE", FilterF1);
    InsuranceID = AddTable(3, "InsuranceID", "KEY", nullptr);
    Patient = AddTable(4, "Patient", "CODE", FilterF2);
    FeeSchedule = AddTable(5, "FeeSchedule", "CODE", nullptr);
    FeeDetail = AddTable(6, "FeeDetail", "BILL_CODE", nullptr);
    Appt = AddTable(7, "Appt", "MASTER", FilterF1);
    ScheduleLock = AddTable(8, "ScheduleLock", "KEY", nullptr);
    Task = AddTable(9, "Task", "DATE", FilterF1);
    Code = AddTable(10, "Code", "CODE", FilterF1);
    Invoice = AddTable(11, "Invoice", "CLIENT", nullptr);
    Tran = AddTable(12, "Tran", "INVOICE", nullptr);
    ReportHeader = AddTable(13, "ReportHeader", "CODE", nullptr);
    ReportColumn = AddTable(14, "ReportColumn", "CODE", nullptr);
    CustomFields = AddTable(15, "CustomFields", "Item", nullptr);
    Contact = AddTable(16, "Contact", "CODE", FilterF1);
    Recall = AddTable(17, "Recall", "DATE", nullptr);
    PilotMemos = AddTable(18, "PilotMemos", "KEY", nullptr);
    Estimate = AddTable(19, "Estimate", "INVOICE", nullptr);
    EstimateDetail = AddTable(20, "EstimateDetail", "INVOICE", nullptr);
    Diagnosis = AddTable(21, "Diagnosis", "CODE", FilterF1);
    Product = AddTable(22, "Product", nullptr, nullptr);
    Images = AddTable(23, "Images", nullptr, nullptr);
    BillHistory = AddTable(24, "BillHistory", "INVOICE", nullptr);
    Audit = AddTable(25, "Audit", nullptr, nullptr);
    Rx = AddTable(26, "Rx", nullptr, nullptr);
    Mail = AddTable(27, "Mail", nullptr, nullptr);
    Authorization = AddTable(28, "Authorization", "KEY", nullptr);
    NotesHistory = AddTable(29, "NotesHistory", nullptr, nullptr);
    Lookup = AddTable(30, "Lookup", "KEY", nullptr);
    UB92 = AddTable(31, "UB92", "INVOICE", nullptr);
    MedicalRecord = AddTable(32, "MedicalRecord", "PATIENT", nullptr);
    Problem = AddTable(33, "Problem", nullptr, nullptr);
    Visit = AddTable(34, "Visit", nullptr, nullptr);
    Guidance = AddTable(35, "Guidance", "VISIT", nullptr);
    System = AddTable(36, "System", "CODE", nullptr);
    Immunization = AddTable(37, "Immunization", nullptr, nullptr);
    Medication = AddTable(38, "Medication", "PATIENT", nullptr);
    MultiUserLocks = AddTable(39, "MultiUserLocks", nullptr, nullptr);
    Relation = AddTable(40, "Relation", nullptr, nullptr);
    Labs = AddTable(41, "Labs", "PATIENT", nullptr);
    Archive = AddTable(42, "Archive", nullptr, nullptr);
    LabConnection = AddTable(43, "LabConnection", nullptr, nullptr);
    ArchiveInvoice = AddTable(44, "ArchiveInvoice", nullptr, nullptr);
    ArchiveTran = AddTable(45, "ArchiveTran", nullptr, nullptr);
    Deposit = AddTable(46, "Deposit", nullptr, nullptr);
    Document = AddTable(47, "Document", nullptr, nullptr);
    Batch = AddTable(48, "Batch", nullptr, nullptr);
    RegisteredModules = AddTable(49, "RegisteredModules", nullptr, nullptr);
    ReportProfile = AddTable(50, "ReportProfile", "CODE", nullptr);
    ReportGroup = AddTable(51, "ReportGroup", nullptr, nullptr);
    LabPanel = AddTable(52, "LabPanel", "CODE", nullptr);
    EMRButton = AddTable(53, "EMRButton", "ORDER", nullptr);
    WaitList = AddTable(54, "WaitList", nullptr, nullptr);
    ImmLookup = AddTable(55, "ImmLookup", "CODE", nullptr);
    ImmSchedule = AddTable(56, "ImmSchedule", "CODE", nullptr);
    SystemLookup = AddTable(57, "SystemLookup", "CODE", nullptr);
    ExamLookup = AddTable(58, "ExamLookup", "CODE", nullptr);
    AdjustmentLookup = AddTable(59, "AdjustmentLookup", "KEY", nullptr);
    CCTran = AddTable(60, "CCTran", "KEY", nullptr);

    SQL = new TQuery(nullptr, this);
    SQL->setObjectName(QStringLiteral("SQL"));

    Firm->OnNewRecord = [this](TTable &t) { FirmNewRecord(t); };
    Firm->BeforeOpen = [this](TTable &t) { FirmBeforeOpen(t); };
    Firm->AfterOpen = [this](TTable &t) { FirmAfterOpen(t); };
    Appt->OnNewRecord = [this](TTable &t) { ApptNewRecord(t); };
    Immunization->OnNewRecord = [this](TTable &t) { ImmunizationNewRecord(t); };
    Visit->OnFilterRecord = [this](TTable &t) { return VisitFilterRecord(t); };
    for (TTable *table : {Lookup, AdjustmentLookup, CCTran})
        table->OnFilterRecord = [this](TTable &t) { return LookupFilterRecord(t); };
    for (TTable *table : std::as_const(m_tables)) {
        table->BeforeOpen = Firm->BeforeOpen;
        table->AfterOpen = Firm->AfterOpen;
    }
    InstallDataSetRules();

    if (!FileForm)
        FileForm = this;
}

TFileForm::~TFileForm()
{
    if (FileForm == this)
        FileForm = nullptr;
    // The tables close through the connection, so they go before it.
    qDeleteAll(m_tables);
    m_tables.clear();
    delete SQL;
    m_db.reset();
}

TTable *TFileForm::AddTable(int tag, const char *name, const char *indexName, const char *filter)
{
    auto *table = new TTable(nullptr, this);
    table->setObjectName(QLatin1String(name));
    table->SetTag(tag);
    if (indexName)
        table->SetIndexName(QLatin1String(indexName));
    if (filter) {
        table->SetFilter(QLatin1String(filter));
        table->SetFiltered(true);
    }
    m_tables << table;
    return table;
}

TTable *TFileForm::TableByTag(int tag) const
{
    return tag >= 1 && tag <= m_tables.size() ? m_tables[tag - 1] : nullptr;
}

QString TFileForm::PracticeTableName(int tag)
{
    if (LanguageName == u"SPANISH" && (tag == 13 || tag == 14))
        return PracticeName + (tag == 13 ? QStringLiteral("S1.") : QStringLiteral("S2."))
               + TableExt;
    return PracticeName + QStringLiteral("%1").arg(tag, 2, 10, QChar(u'0')) + u'.' + TableExt;
}

void TFileForm::SetConnectionParams(const TConnectionParams &params)
{
    m_givenParams = params;
}

TConnectionParams TFileForm::ConnectionParams() const
{
    TConnectionParams params;
    if (m_givenParams) {
        params = *m_givenParams;
    } else if (ClientServerMode) {
        // The server, user and database come from libpq's own environment and service
        // files; IPADDR names the server.
        params.Kind = TConnectionParams::Engine::Postgres;
        if (IpAddrGiven)
            params.Host = IpServerAddress();
    } else {
        params.Kind = TConnectionParams::Engine::Sqlite;
        params.DataRoot = DataRoot.isEmpty() ? QDir::currentPath() : DataRoot;
    }
    if (params.Holder.isEmpty())
        params.Holder = QSysInfo::machineHostName();
    // The key belongs to the connection: an encrypted data set opens without asking.
    if (params.Kind == TConnectionParams::Engine::Sqlite && params.Key.isEmpty()
        && SqliteFileEncrypted(params.DataRoot))
        params.Key = DataTablePassword();
    return params;
}

void TFileForm::Connect()
{
    if (m_db)
        return;
    m_db = std::make_unique<TDatabase>(ConnectionParams());
    for (TTable *table : std::as_const(m_tables))
        if (!table->Active())
            table->SetDatabase(m_db.get());
}

bool TFileForm::PracticeTableExists(int tag)
{
    if (!m_db) {
        // Asking an embedded data set that is not there yet must not create it: the
        // user may still decline.
        const TConnectionParams params = ConnectionParams();
        if (params.Kind == TConnectionParams::Engine::Sqlite
            && !QFile::exists(QDir(params.DataRoot).filePath(TSqliteDriver::DatabaseFileName())))
            return false;
        Connect();
    }
    return m_db->TableExists(PracticeTableName(tag));
}

void TFileForm::SetTableLocation(TTable &table)
{
    if (!table.Active())
        table.SetDatabase(m_db.get());
    table.BeforeOpen = Firm->BeforeOpen;
    table.AfterOpen = Firm->AfterOpen;
}

void TFileForm::ReleaseSplash()
{
    if (!m_splashUp)
        return;
    m_splashUp = false;
    m_host->ReleaseSplash();
}

int TFileForm::Say(const QString &text, THostMessageKind kind, THostButtons buttons)
{
    ReleaseSplash();
    return m_host->ShowMessage(text, kind, buttons);
}

void TFileForm::Refuse(const QString &text)
{
    Say(text, THostMessageKind::Error, THostButton::OK);
    Aborted = true;
}

void TFileForm::ShowDefaultDataError(const QString &fileName)
{
    Say(QStringLiteral("There was a problem opening ") + fileName + QStringLiteral(". ") + CrLf
            + QStringLiteral("Some default information may not be available."),
        THostMessageKind::Error, THostButton::OK);
}

// ---------------------------------------------------------------------------
// Start-up

void TFileForm::FileFormCreate(TFileFormSender sender)
{
    try {
        Start(sender);
    } catch (const ERecordLocked &) {
        // Another workstation holds a table to itself (a finance-charge or contract run holds
        // the bills): nothing is damaged, so nothing is repaired, and nothing opens here
        // until that workstation lets go.
        RefuseFilesInUse();
    } catch (const EDatabaseError &error) {
        // Whatever stops start-up leaves it declined, never half done.
        Refuse(error.Message());
    }
}

void TFileForm::Start(TFileFormSender sender)
{
    const bool anotherPractice = sender == TFileFormSender::MenuSelectNewPractice;

    TableExt = QStringLiteral("adt");
    IndexExt = QStringLiteral("adi");
    MemoExt = QStringLiteral("adm");
    BuildFieldNameMaps();
    Aborted = false;

    m_splashUp = false;
    if (!anotherPractice) {
        m_splashUp = true;
        if (!ClientServerMode && !LocalServerMode) {
            if (FileExistsAnyCase(DataRoot, QStringLiteral("SERVER.SET")))
                ClientServerMode = true;
            if (FileExistsAnyCase(DataRoot, QStringLiteral("LOCAL.SET")))
                LocalServerMode = true;
        }
    }

    // Old tables are due one by one: a conversion that stopped resumes with the tables it
    // had not finished.
    const TOldFormat oldFormat = OldPracticeFormat();
    const auto oldTablesDue = [this, oldFormat] {
        return !PendingOldTables(oldFormat, [this](int tag) { return PracticeTableExists(tag); })
                    .isEmpty();
    };
    bool convertedFromFoxPro = false;
    bool oldDataConverted = false;
    if (oldFormat == TOldFormat::FoxPro && oldTablesDue()) {
        ReleaseSplash();
        if (AskDataUpdate(*m_host) != HostModalOk
            || !ConvertFromFoxPro(*this, [this] { Connect(); })) {
            Aborted = true;
            return;
        }
        convertedFromFoxPro = true;
        oldDataConverted = true;
    }

    for (TTable *table : std::as_const(m_tables)) {
        SetTableLocation(*table);
        table->SetTableName(PracticeTableName(table->Tag()));
    }

    if (oldFormat == TOldFormat::DBase && oldTablesDue()) {
        ReleaseSplash();
        if (!ConvertFromDBase(*this, [this] { Connect(); })) {
            Aborted = true;
            return;
        }
        oldDataConverted = true;
    }

    if (!anotherPractice && !oldDataConverted && !PracticeTableExists(1)) {
        if (Say(QStringLiteral("Data files not found.  Create data files now?"),
                THostMessageKind::Confirmation, THostButton::OK | THostButton::Cancel)
            != HostResultOk) {
            Aborted = true;
            return;
        }
    }
    Connect();

    // A medical-record file left from an old format without its companions is
    // stale. Only that file goes: the practice's own medical-record table
    // holds live records and is never dropped for it.
    const auto old = [](const char *suffix) {
        return FileExistsAnyCase(DataRoot, PracticeName + QLatin1String(suffix));
    };
    if (old("32.dbf") && !old("32.cdx") && !old("32.fpt") && !old("33.dbf") && !old("34.dbf"))
        RemoveFileAnyCase(DataRoot, PracticeName + QStringLiteral("32.dbf"));

    // One read of every table's tags instead of two statements per table: on a server each
    // is a round trip, and a start on an existing practice finds nothing to add.
    std::optional<QHash<QString, TIndexDefs>> stored;
    try {
        stored = m_db->AllIndexDefs();
    } catch (const EDatabaseError &) {
        // Each table is asked on its own below, where a failure names the table.
    }
    for (TTable *table : std::as_const(m_tables)) {
        const int tag = table->Tag();
        try {
            CreateTableIndexes(*m_db, table->TableName(), tag, false,
                               stored ? &*stored : nullptr);
        } catch (const EDatabaseError &error) {
            Refuse(m_host->Translate(QStringLiteral("Unable to initialize database.")) + CrLf
                   + m_host->Translate(QStringLiteral("Table ")) + PracticeName
                   + QString::number(tag) + CrLf + error.Message());
            return;
        }
    }

    if (!OpenFirm())
        return;
    Firm->Close();

    if (FormSetupMode) {
        // The default report definitions are edited in place of the practice's own.
        ReportHeader->SetTableName(QStringLiteral("forms1.") + TableExt);
        ReportColumn->SetTableName(QStringLiteral("forms2.") + TableExt);
        CreateTableIndexes(*m_db, ReportHeader->TableName(), ReportHeader->Tag(), false);
        CreateTableIndexes(*m_db, ReportColumn->TableName(), ReportColumn->Tag(), false);
    }

    if (!OpenFirm())
        return;

    if (Firm->IsEmpty()) {
        Firm->Insert();
        Firm->FieldByName(QStringLiteral("VERSION")).SetAsInteger(DataVersion);
        // The shipped label sheet of the insurance companies a claim run billed.
        Firm->FieldByName(QStringLiteral("LBL_FORM")).SetAsString(QStringLiteral("INSCLAIM"));
        Firm->Post();
        try {
            LoadDefaultReports();
        } catch (const EDefaultDataError &error) {
            ShowDefaultDataError(error.FileName());
        }
        try {
            LoadDefaultImages();
        } catch (const EDefaultDataError &error) {
            ShowDefaultDataError(error.FileName());
        }
    }

    if (!convertedFromFoxPro) {
        BuildSystemLookup();
        BuildExamLookup();
    }

    Firm->First();
    if (Firm->FieldByName(QStringLiteral("VERSION")).AsInteger() < DataVersion) {
        ReleaseSplash();
        // Declined, or a pass failed after saying why: VERSION stays, so the next start
        // repeats the upgrade.
        if (!UpgradeDataVersion(*this)) {
            Aborted = true;
            return;
        }
        if (!Firm->Active())
            Firm->Open();
        Firm->First();
    }

    // A data set converted at this start has no program version to compare yet.
    const qint64 program = convertedFromFoxPro
                               ? qint64(ProgramVersion)
                               : Firm->FieldByName(QStringLiteral("PROGRAM")).AsInteger();
    if (program < ProgramVersion) {
        try {
            Firm->Edit();
            Firm->FieldByName(QStringLiteral("PROGRAM")).SetAsInteger(ProgramVersion);
            Firm->Post();
        } catch (const EDatabaseError &) {
            // Another workstation holds the practice record; the next start records it.
            if (Firm->State() != TDataSetState::Browse)
                Firm->Cancel();
        }
    } else if (program > ProgramVersion) {
        // The program is never replaced from the data folder: updates come from the
        // system's packages.
        const int answer = Say(
            QStringLiteral("The version of Quillomar Medical that you are running from this "
                           "computer is older than other Quillomar versions running on your "
                           "network.  Do you wish to update your program now?"),
            THostMessageKind::Warning, THostButton::Yes | THostButton::No | THostButton::Cancel);
        if (answer == HostResultYes) {
            Say(QStringLiteral("Please close Quillomar and update it on this computer through the "
                               "system's package manager, then start it again."),
                THostMessageKind::Information, THostButton::OK);
            Aborted = true;
            return;
        }
    }

    if (!OpenWithRepair())
        return;

    SeedDefaultRows();

    SQL->SetDatabase(m_db.get());
    if (!Firm->Active())
        Firm->Open();
    Firm->First();
    m_host->SetFontOverride(Firm->FieldByName(QStringLiteral("FONT_NAME")).AsString(),
                            int(Firm->FieldByName(QStringLiteral("FONT_SIZE")).AsInteger()));

    if (LinuxMode && !Firm->FieldByName(QStringLiteral("MULTI_PAT")).AsBoolean())
        m_host->CreatePatientWindow();

    m_host->SetStandardFeatures();
    m_host->SetProgramMenus();
    ReleaseSplash();
}

bool TFileForm::OpenFirm()
{
    try {
        Firm->Open();
        return true;
    } catch (const EDatabaseError &) {
        RestoreOpenSlot();
        Refuse(FilesInUseText);
        return false;
    }
}

void TFileForm::RefuseFilesInUse()
{
    RestoreOpenSlot();
    for (TTable *table : std::as_const(m_tables)) {
        try {
            table->Close();
        } catch (const EDatabaseError &) {
            // A table that will not close is closed with the connection.
        }
    }
    Refuse(FilesInUseText);
}

bool TFileForm::OpenWithRepair()
{
    for (;;) {
        try {
            OpenFiles();
            return true;
        } catch (const ERecordLocked &) {
            // Held by another workstation, not damaged: start-up is refused as a whole.
            throw;
        } catch (const EDatabaseError &) {
            RestoreOpenSlot();
        }
        const QString title = TableTitles.value(OpeningTag).toUpper();
        const QString text =
            QStringLiteral("** DATA CORRUPTION ENCOUNTERED **.\n\nFile: ") + title
            + QStringLiteral("\n\n")
            + QStringLiteral("You may wish to restore from an earlier backup if available.  If no "
                             "earlier backup")
            + QStringLiteral("\n")
            + QStringLiteral("is available, you can select [OK] to have the system attempt to "
                             "repair your data files.")
            + QStringLiteral("\n") + QStringLiteral("If you proceed, some records may be lost.")
            + QStringLiteral("\n\n")
            + QStringLiteral("** MAKE SURE YOU HAVE A CURRENT BACKUP BEFORE PROCEEDING **");
        if (Say(text, THostMessageKind::Warning, THostButton::OK | THostButton::Cancel)
            != HostResultOk) {
            Aborted = true;
            return false;
        }
        QList<int> tags{OpeningTag};
        if (m_host->ShowRebuildPicker(tags) != HostModalOk) {
            Aborted = true;
            return false;
        }
        try {
            m_host->RebuildTables(tags);
        } catch (const EDatabaseError &) {
            // The tables are tried again; a table still damaged is reported once more.
        }
    }
}

void TFileForm::OpenFiles()
{
    OpeningTag = Firm->Tag();
    if (!Firm->Active())
        Firm->Open();
    Firm->First();
    EnterAsTab = Firm->FieldByName(QStringLiteral("TRAP_CR")).AsBoolean();

    const QList<TTable *> working{
        Appt,         Employee,       ScheduleLock, Contact,      InsuranceID,
        Patient,      Recall,         Invoice,      Tran,         Estimate,
        EstimateDetail, Code,         Images,       Diagnosis,    Product,
        ReportHeader, CustomFields,   FeeSchedule,  Audit,        Lookup,
        Immunization, Medication,     Visit,        MedicalRecord, NotesHistory,
    };
    for (TTable *table : working) {
        OpeningTag = table->Tag();
        table->Open();
    }

    if (FeeSchedule->IsEmpty()) {
        FeeSchedule->Insert();
        FeeSchedule->FieldByName(QStringLiteral("FEE_CODE")).SetAsString(QStringLiteral("0"));
        FeeSchedule->FieldByName(QStringLiteral("DESC")).SetAsString(
            QStringLiteral("Standard Fee Schedule"));
        FeeSchedule->Post();
    }

    OpeningTag = FeeDetail->Tag();
    FeeDetail->Open();
    m_host->SetMainCaption();
    if (VisionPractice) {
        OpeningTag = Rx->Tag();
        Rx->Open();
    }
}

void TFileForm::SeedDefaultRows()
{
    // The employees' secrets live in a table of their own; it exists from the
    // first start so that no later transaction has to create it.
    PracticeSecretStore().Ensure();

    MultiUserLocks->Open();
    if (MultiUserLocks->IsEmpty()) {
        // The record transaction entry locks while it numbers a bill.
        MultiUserLocks->Insert();
        MultiUserLocks->FieldByName(QStringLiteral("DESC"))
            .SetAsString(QStringLiteral("Bill Number"));
        MultiUserLocks->Post();
    }
    if (!MultiUserLocks->Locate(QStringLiteral("DESC"), {QStringLiteral("Lab Number")})) {
        // The record the lab import locks while it numbers a new lab row.
        MultiUserLocks->Append();
        MultiUserLocks->FieldByName(QStringLiteral("DESC"))
            .SetAsString(QStringLiteral("Lab Number"));
        MultiUserLocks->Post();
    }
    if (!MultiUserLocks->Locate(QStringLiteral("DESC"), {QStringLiteral("Visit No")})) {
        // The record the EMR screen locks while it numbers a visit.
        MultiUserLocks->Append();
        MultiUserLocks->FieldByName(QStringLiteral("DESC"))
            .SetAsString(QStringLiteral("Visit No"));
        MultiUserLocks->Post();
    }

    Patient->SetIndexName(QStringLiteral("CODE"));

    if (!ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("COMPANY")})) {
        try {
            LoadDefaultReports();
        } catch (const EDefaultDataError &error) {
            ShowDefaultDataError(error.FileName());
        }
    }

    const auto addCustomFields = [this](const QString &file) {
        for (int item = 1; item <= 20; ++item) {
            CustomFields->Insert();
            CustomFields->FieldByName(QStringLiteral("FILE")).SetAsString(file);
            CustomFields->FieldByName(QStringLiteral("ITEM")).SetAsInteger(item);
            CustomFields->Post();
        }
    };
    if (CustomFields->IsEmpty()) {
        TTransaction transaction(*m_db);
        for (const char *file : {"PATIENT", "CONTACT", "EMPLOYEE"})
            addCustomFields(QLatin1String(file));
        transaction.Commit();
    } else if (!CustomFields->Locate(QStringLiteral("FILE;ITEM"), {QStringLiteral("BILLING"), 1})) {
        TTransaction transaction(*m_db);
        addCustomFields(QStringLiteral("BILLING"));
        transaction.Commit();
    }

    if (Lookup->IsEmpty())
        LoadSetupTables();

    LoadImmunizationsWhenNone();
    LoadReferenceTables();
}

void TFileForm::LoadImmunizationsWhenNone()
{
    {
        const TOpenStateGuard lookupState(*ImmLookup);
        ImmLookup->Open();
        if (!ImmLookup->IsEmpty())
            return;
    }
    if (!QFile::exists(QDir(ProgramFolder).filePath(QStringLiteral("imm1.json"))))
        return;
    try {
        LoadDefaultImmunizations();
    } catch (const EDefaultDataError &error) {
        ShowDefaultDataError(error.FileName());
    } catch (const EDatabaseError &) {
        // Another workstation loading the same schedule at this moment: its rows serve.
    }
}

void TFileForm::LoadReferenceTables()
{
    TReferenceTableLoader loader(*m_db, DataRoot + QStringLiteral("reference"));
    for (bool (TReferenceTableLoader::*load)() :
         {&TReferenceTableLoader::LoadGrowthTable, &TReferenceTableLoader::LoadGuidanceTable}) {
        try {
            (loader.*load)();
        } catch (const EDefaultDataError &error) {
            ShowDefaultDataError(error.FileName());
        } catch (const EDatabaseError &) {
            // Another workstation building the same table at this moment: its table serves.
        }
    }
}

void TFileForm::LoadSetupTables()
{
    try {
        TDefaultDataFile(QStringLiteral("setup30.json")).AppendRowsTo(*Lookup);
        const TOpenStateGuard systemState(*System);
        System->Open();
        if (System->IsEmpty())
            TDefaultDataFile(QStringLiteral("setup36.json")).AppendRowsTo(*System);
        // The exam templates were built from a still empty Lookup at this start; a new
        // practice gets them now, not only at its next start.
        BuildSystemLookup();
        BuildExamLookup();
    } catch (const EDefaultDataError &error) {
        ShowDefaultDataError(error.FileName());
    }
}

// ---------------------------------------------------------------------------
// Handlers

void TFileForm::FirmNewRecord(TTable &dataset)
{
    const QString practiceType = ChiroPractice    ? QStringLiteral("C")
                                 : VisionPractice ? QStringLiteral("O")
                                                  : QStringLiteral("M");
    dataset.FieldByName(QStringLiteral("PRACT_TYPE")).SetAsString(practiceType);
    dataset.FieldByName(QStringLiteral("INV_COST")).SetAsString(QStringLiteral("Standard Cost"));
    dataset.FieldByName(QStringLiteral("VERSION")).SetAsInteger(0);
    for (const char *name : {"CLIENT_NO", "PATIENT_NO", "TRAP_CR"})
        dataset.FieldByName(QLatin1String(name)).SetAsBoolean(true);
    for (const char *name : {"MULTI_PAT", "MULTI_BILL", "BACK_REM"})
        dataset.FieldByName(QLatin1String(name)).SetAsBoolean(false);
    QString options(250, u' ');
    options.replace(4, 10, QStringLiteral("STATEMENT").leftJustified(10));
    options.replace(14, 10, QStringLiteral("INVOICE").leftJustified(10));
    options[33] = u'Y';
    dataset.FieldByName(QStringLiteral("OPTIONS")).SetAsString(options);
}

void TFileForm::FirmBeforeOpen(TTable &dataset)
{
    RestoreOpenSlot();
    m_openSlots.append({&dataset, dataset.OnCalcFields, dataset.Filtered()});
    dataset.OnCalcFields = nullptr;
    dataset.SetFiltered(false);
}

void TFileForm::FirmAfterOpen(TTable &dataset)
{
    // The open read its first row without the filter and the calculated fields; that row
    // is read again only when one of them comes back, as a cursor without either (every
    // clone a print or a lookup opens) already stands where First would put it.
    bool readAgain = true;
    for (qsizetype i = m_openSlots.size() - 1; i >= 0; --i) {
        if (m_openSlots[i].Table != &dataset)
            continue;
        const TOpenSlot slot = m_openSlots.takeAt(i);
        dataset.OnCalcFields = slot.OnCalcFields;
        dataset.SetFiltered(slot.Filtered);
        readAgain = slot.Filtered || slot.OnCalcFields;
        break;
    }
    if (readAgain)
        dataset.First();
}

void TFileForm::RestoreOpenSlot()
{
    // An open that failed after its before-open handler left its table's filter switch
    // and calculation handler in the slot; they go back so the next open finds them. The
    // slots of opens still under way (their tables are active already) stay.
    for (qsizetype i = m_openSlots.size() - 1; i >= 0; --i) {
        const TOpenSlot &slot = m_openSlots[i];
        if (slot.Table && slot.Table->Active())
            continue;
        if (slot.Table) {
            slot.Table->SetFiltered(slot.Filtered);
            slot.Table->OnCalcFields = slot.OnCalcFields;
        }
        m_openSlots.removeAt(i);
    }
}

void TFileForm::ApptNewRecord(TTable &dataset)
{
    dataset.FieldByName(QStringLiteral("REPEAT")).SetAsInteger(0);
}

void TFileForm::ImmunizationNewRecord(TTable &dataset)
{
    dataset.FieldByName(QStringLiteral("REFUSED")).SetAsBoolean(false);
    dataset.FieldByName(QStringLiteral("ILLNESS")).SetAsBoolean(false);
}

bool TFileForm::VisitFilterRecord(TTable &dataset)
{
    return dataset.FieldByName(QStringLiteral("VISIT")).AsInteger() > 0;
}

bool TFileForm::LookupFilterRecord(TTable &dataset)
{
    // The credit-card table has no handheld state: all its rows are current.
    const TField state = dataset.FindField(QStringLiteral("PILOT_STAT"));
    return !state.IsValid() || state.IsNull() || state.AsInteger() != 2;
}

// ---------------------------------------------------------------------------
// Services

void TFileForm::SetEmployeeFilter()
{
    QStringList conditions;
    if (HideInactiveEmployees)
        conditions << QStringLiteral("((INACTIVE = NULL) OR (INACTIVE = FALSE))");
    if (ScheduledEmployeesOnly)
        conditions << QStringLiteral("SCHEDULE = TRUE");
    const QString filter = conditions.join(QStringLiteral(" AND "));
    Employee->SetFilter(filter);
    Employee->SetFiltered(!filter.isEmpty());
}

void TFileForm::RemoveTable(TTable &table)
{
    QString base = table.TableName().toLower();
    const QString ending = u'.' + TableExt.toLower();
    if (base.endsWith(ending))
        base.chop(ending.size());
    TDatabase *db = table.Database() ? table.Database() : m_db.get();
    if (!db)
        throw EDatabaseError(QStringLiteral("Table %1 has no database").arg(table.TableName()));
    DeleteTableFiles(*db, base);
}
