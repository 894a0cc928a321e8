#pragma once

#include "data/engine/database.h"
#include "data/engine/query.h"
#include "data/engine/table.h"
#include "data/fileformhost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Who starts the practice data: the program itself, or the practice-selection command,
// which opens another practice and creates its missing tables without asking.
enum class TFileFormSender { ProgramStart, MenuSelectNewPractice };

// The data module: one connection to the practice data and the sixty practice tables,
// each a component named by its role with its table number in Tag. FileFormCreate is
// the start-up of a practice's data; the tables it opens stay open until the practice
// is closed.
class TRowHolds;

class TFileForm : public QObject
{
    Q_OBJECT

public:
    // The current data and program versions, kept in the practice record.
    static constexpr int DataVersion = 80006;
    static constexpr int ProgramVersion = 80005;

    // Makes this the program's FileForm when there is none. host is not owned and must
    // outlive this object.
    explicit TFileForm(TFileFormHost *host, QObject *parent = nullptr);
    ~TFileForm() override;

    // The practice tables, in table-number order (owned).
    TTable *Firm;
    TTable *Employee;
    TTable *InsuranceID;
    TTable *Patient;
    TTable *FeeSchedule;
    TTable *FeeDetail;
    TTable *Appt;
    TTable *ScheduleLock;
    TTable *Task;
    TTable *Code;
    TTable *Invoice;
    TTable *Tran;
    TTable *ReportHeader;
    TTable *ReportColumn;
    TTable *CustomFields;
    TTable *Contact;
    TTable *Recall;
    TTable *PilotMemos;
    TTable *Estimate;
    TTable *EstimateDetail;
    TTable *Diagnosis;
    TTable *Product;
    TTable *Images;
    TTable *BillHistory;
    TTable *Audit;
    TTable *Rx;
    TTable *Mail;
    TTable *Authorization;
    TTable *NotesHistory;
    TTable *Lookup;
    TTable *UB92;
    TTable *MedicalRecord;
    TTable *Problem;
    TTable *Visit;
    TTable *Guidance;
    TTable *System;
    TTable *Immunization;
    TTable *Medication;
    TTable *MultiUserLocks;
    TTable *Relation;
    TTable *Labs;
    TTable *Archive;
    TTable *LabConnection;
    TTable *ArchiveInvoice;
    TTable *ArchiveTran;
    TTable *Deposit;
    TTable *Document;
    TTable *Batch;
    TTable *RegisteredModules;
    TTable *ReportProfile;
    TTable *ReportGroup;
    TTable *LabPanel;
    TTable *EMRButton;
    TTable *WaitList;
    TTable *ImmLookup;
    TTable *ImmSchedule;
    TTable *SystemLookup;
    TTable *ExamLookup;
    TTable *AdjustmentLookup;
    TTable *CCTran;
    // SQL text over the practice tables (owned); connected at the end of start-up.
    TQuery *SQL;

    // Start-up of the practice data failed or was declined.
    bool Aborted = false;
    // The table OpenFiles is opening; names the damaged table in the repair message.
    quint16 OpeningTag = 0;
    // The two conditions of the employee filter (SetEmployeeFilter).
    bool HideInactiveEmployees = false;
    bool ScheduledEmployeesOnly = false;

    // Tables of other windows that answer report file words (FindReportFileTable): the
    // appointment book's employee table and the main window's scratch table. Set by
    // their owners; not owned.
    QPointer<TTable> ResourceTable;
    // The day book's print work table while it is open; "APPOINTMENT" means it then.
    QPointer<TTable> AppointmentTable;
    QPointer<TTable> InsuranceLabelTable;

    // Connects to these parameters instead of the ones start-up derives from the
    // program values (the engine, DataRoot, IPADDR). Takes effect at the next connection.
    void SetConnectionParams(const TConnectionParams &params);
    // The connection; null until start-up has connected.
    TDatabase *Database() const { return m_db.get(); }
    TFileFormHost *Host() const { return m_host; }

    // The start-up of the practice data; ends with the working tables open and the
    // default rows present, or with Aborted set after the host has shown why.
    void FileFormCreate(TFileFormSender sender = TFileFormSender::ProgramStart);
    // Opens the working tables; throws EDatabaseError naming nothing (OpeningTag says
    // which table failed). Tables already open stay open.
    void OpenFiles();

    // Rebuilds the filter of Employee from HideInactiveEmployees and
    // ScheduledEmployeesOnly.
    void SetEmployeeFilter();
    // Deletes the stored table behind a (temporary) table component.
    void RemoveTable(TTable &table);
    // Points a table at this data module's connection (when it is closed) and gives it
    // the open handlers of Firm.
    void SetTableLocation(TTable &table);

    const QList<TTable *> &Tables() const { return m_tables; }
    // The table of number tag (1 to 60); null for other numbers.
    TTable *TableByTag(int tag) const;
    // The table name of table tag for the current practice and interface language,
    // "data04.adt", "dataS1.adt".
    static QString PracticeTableName(int tag);

    // Event handlers of the practice tables.
    void FirmNewRecord(TTable &dataset);
    void FirmBeforeOpen(TTable &dataset);
    void FirmAfterOpen(TTable &dataset);
    void ApptNewRecord(TTable &dataset);
    void ImmunizationNewRecord(TTable &dataset);
    bool VisitFilterRecord(TTable &dataset);
    bool LookupFilterRecord(TTable &dataset);

    // Rules that keep the derived fields of rows posted through these tables
    // (datasetrules.cpp). Posts through a window's own clone do not run them.
    void TranBeforePost(TTable &dataset);
    void TranBeforeDelete(TTable &dataset);
    void WriteLineWithTotals(const std::function<void()> &write);
    void InvoiceBeforePost(TTable &dataset);
    void PatientBeforePost(TTable &dataset);
    void ContactBeforePost(TTable &dataset);
    void EmployeeBeforePost(TTable &dataset);
    void RecallBeforePost(TTable &dataset);
    void CodeBeforePost(TTable &dataset);
    void TaskBeforePost(TTable &dataset);
    void ApptBeforePost(TTable &dataset);
    void VisitBeforePost(TTable &dataset);
    void ImmunizationBeforePost(TTable &dataset);
    void PatientAfterPost(TTable &dataset);
    void ImmunizationAfterPost(TTable &dataset);

    // Learns the zip code of table's current row (its ZIP, CITY and STATE) in Lookup.
    void UpdateZipCodes(TTable &table);
    // Fills CITY and STATE of dataset's current row from a learned zip code when the
    // city is blank; puts dataset into edit when it is not already editing.
    void GetCityFromZip(const QString &zip, const QString &city, TTable &dataset);

    // Default data shipped in the program folder. Each throws EDefaultDataError when
    // its file is missing or unreadable; open states and cursors are restored either way.
    void LoadDefaultReports();
    void LoadDefaultImages();
    void LoadDefaultImmunizations();
    // The report definitions only a vision practice keeps: LoadDefaultReports adds them
    // there and drops them elsewhere.
    static const QStringList &VisionReportCodes();
    // Those of the practice's type that ReportHeader lacks; empty outside a vision
    // practice. Opens ReportHeader for the look and restores its open state.
    QStringList MissingPracticeTypeReports();
    // The shipped vaccine codes and schedule for a practice that has no vaccine code yet;
    // run at start-up. Without the shipped files nothing is loaded and nothing is said: the
    // due list tells how to load a schedule later.
    void LoadImmunizationsWhenNone();
    // The EMR's growth and guidance tables from the files a practice installs in the folder
    // "reference" of its data folder, each built when it is missing; run at start-up.
    void LoadReferenceTables();
    void BuildSystemLookup();
    void BuildExamLookup();

private:
    struct TOpenSlot
    {
        QPointer<TTable> Table;
        TTable::TEvent OnCalcFields;
        bool Filtered = false;
    };

    TTable *AddTable(int tag, const char *name, const char *indexName, const char *filter);
    TConnectionParams ConnectionParams() const;
    void Connect();
    bool PracticeTableExists(int tag);
    void ReleaseSplash();
    int Say(const QString &text, THostMessageKind kind, THostButtons buttons);
    void Refuse(const QString &text);
    void ShowDefaultDataError(const QString &fileName);
    void Start(TFileFormSender sender);
    bool OpenFirm();
    bool OpenWithRepair();
    void RefuseFilesInUse();
    void SeedDefaultRows();
    void LoadSetupTables();
    void RestoreOpenSlot();
    void InstallDataSetRules();

    TFileFormHost *m_host; // not owned
    std::optional<TConnectionParams> m_givenParams;
    std::unique_ptr<TDatabase> m_db;
    QList<TTable *> m_tables;
    // One per open under way: a table opened while another is opening (from its signals)
    // must not take the outer one's saved settings.
    QList<TOpenSlot> m_openSlots;
    // The rows of the totals that the line being written changes; set while it is written.
    TRowHolds *m_lineHolds = nullptr; // not owned
    bool m_splashUp = false;
};

// The program's data module; null until one is created.
extern TFileForm *FileForm;
// The name staff know a table by, for the messages that name one: the title of the open
// practice's table it reads ("Billings" for the bills, through a run's own cursor too); any
// other table keeps its table name.
QString TableCaption(const TTable &table);
// The data module of the open practice; throws EDatabaseError "No practice is open." when
// there is none, for windows and rules that cannot work without one.
TFileForm &PracticeData();
