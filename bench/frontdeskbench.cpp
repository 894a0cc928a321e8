// Times what the front desk waits on, on a generated practice (quil_genpractice): the
// patient list, the patient file with its ledger and family tabs, and posting through the
// data module, alone and from two processes at once. Each step runs beside the raw SQL
// that does the same reads or writes through the same driver, in the same run; the ratio
// is the figure that counts. A measurement, not a test: a missed aim exits 0; a run that
// could not measure, or a practice whose totals disagree afterwards, exits 1.

#include "practicebench.h"
#include "rawtables.h"

#include "billing/ledgerrules.h"
#include "clinical/laborderforms.h"
#include "clinical/laborderrun.h"
#include "clinical/labreviewform.h"
#include "data/engine/errors.h"
#include "data/engine/keyexpression.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/patientbalances.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/alertform.h"
#include "patients/patientform.h"
#include "patients/patientlist.h"
#include "patients/patientsforms.h"
#include "reports/reportform.h"
#include "schedule/daybook.h"
#include "schedule/freeapptsearch.h"
#include "schedule/groupschedule.h"
#include "schedule/monthview.h"
#include "schedule/weekschedule.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QSet>
#include <QTabWidget>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

// The median must lie strictly below this, while RatioAim is met when equalled: a step at exactly
// 100 ms misses, and a step at exactly twice the raw time meets its ratio.
constexpr double InteractiveAimMs = 100;
constexpr double RatioAim = 2.0;
// Posted lines and raw bills carry this date, and the schedule and search steps start from it, so
// the days they read do not move with the clock. It is a Thursday, which settles how many weekdays
// the year search covers.
const QDate PostingDay(2026, 1, 15);
const QString LockRetriesText = QStringLiteral("lock retries");

// Lets the windows finish what they queued and paints them, as the screen would.
void Paint(QWidget *widget)
{
    QCoreApplication::processEvents();
    // repaint() paints before it returns, where update() would only queue the work. The painting
    // therefore falls inside the caller's timer. Events go first, so that changes the window
    // queued for itself are on the screen being painted.
    widget->repaint();
}

// A field the table does not have, or a row shorter than the field's index, gives an invalid
// QVariant instead of an error. MoneyOf turns that into zero and toString() into an empty text, so
// callers need no check of their own.
QVariant ValueOf(TRaw &raw, int n, const QVariantList &row, const QString &field)
{
    const int index = raw.Field(n, field);
    return index >= 0 ? row.value(index) : QVariant();
}

TMoney MoneyOf(const QVariant &value)
{
    return value.isValid() ? TMoney::FromDecimal(value.value<TDecimal>()) : TMoney();
}

// Adds to the amount already in the row, an empty cell counting as zero, and stores the result
// with two decimals: 12.50 and -2.50 leave 10.00. Unlike ValueOf it does not test the index, so
// the field must exist in table n.
void AddMoneyTo(TRaw &raw, int n, QVariantList &row, const QString &field, TMoney amount)
{
    const int index = raw.Field(n, field);
    row[index] = QVariant::fromValue((MoneyOf(row[index]) + amount).RoundedToCents().ToDecimal(2));
}

// ---------------------------------------------------------------------------
// The results

struct TStep
{
    QString Name;
    // One sample in milliseconds per timed pass. Raw holds the samples of the hand-written reads
    // or writes made in the same run, and only the medians of the two lists are compared.
    QList<double> Engine;
    QList<double> Raw;
    // Holds the step to InteractiveAimMs as well as to the ratio. Step makes a step interactive
    // unless told otherwise; the posting steps and the order run are judged by the ratio alone.
    bool Interactive = true;
    QString Note;

    // Compares medians, so one slow pass does not decide the figure: an engine median of 30 ms
    // beside a raw median of 20 ms gives 1.5. A raw median of zero answers 0 and avoids the
    // division.
    double Ratio() const
    {
        const double raw = Median(Raw);
        return raw > 0 ? Median(Engine) / raw : 0;
    }
    // Both aims must hold for an interactive step. With 120 ms against 80 ms raw, the ratio of 1.5
    // is within its aim, yet an interactive step misses because 120 is not below 100; a posting
    // step with the same figures meets.
    bool Met() const
    {
        // Without raw samples there is nothing to compare with, so the step cannot miss.
        if (Raw.isEmpty())
            return true;
        return Ratio() <= RatioAim && (!Interactive || Median(Engine) < InteractiveAimMs);
    }
};

// ---------------------------------------------------------------------------
// Posting through the data module

// Waits a moment before a post held up by another workstation's row is tried again; a row
// held for half a minute ends the run rather than hang it.
class TRetry
{
public:
    // The half minute runs from construction, not from the first refusal, so the object is made
    // just before the first attempt of one operation and not shared by several. The count, by
    // contrast, belongs to the caller and adds up over many operations.
    explicit TRetry(int &count) : m_count(count), m_start(BenchClock::now()) {}
    // Called from the catch block of a retry loop. Returning means try again; the exception thrown
    // here leaves the loop altogether, because a throw inside a handler is not caught by the try
    // block that handler belongs to.
    void Wait(const ERecordLocked &error)
    {
        // The limit is looked at only after a refused attempt, so it bounds the number of tries
        // and does not cut short an attempt that is itself slow.
        if (MsSince(m_start) > 30000)
            throw EDatabaseError(QStringLiteral("still held after 30 s: %1").arg(error.Message()));
        // Counts refusals that led to another try; the one that gives up is not counted. The pause
        // that follows is 500 microseconds, half a millisecond, and is part of the time measured
        // for the post.
        ++m_count;
        QThread::usleep(500);
    }

private:
    int &m_count;
    BenchClock::time_point m_start;
};

// Takes the next bill number under the billing lock (the first row of the lock table held
// in edit), as transaction entry does; retries while another workstation holds it.
class TBillNumber
{
public:
    explicit TBillNumber(TFileForm &files) : m_files(files) {}
    // The lock lasts as long as the object. Callers keep it in scope until the first line of the
    // new bill is posted: were it let go sooner, another workstation could read the same last
    // number and take the same bill number.
    ~TBillNumber() { Release(); }

    // Works in two stages: hold the lock row, then read the highest bill number and add one. A
    // last bill of 1041 gives 1042, and a practice without bills starts at 1. The lock is still
    // held on return, so reading and using the number act as one step for everyone who goes
    // through this class.
    qint64 Take(int &retries)
    {
        TTable &locks = *m_files.MultiUserLocks;
        if (!locks.Active())
            locks.Open();
        TRetry retry(retries);
        for (;;) {
            // Everyone contends for the same row, so each try goes back to the first one before
            // asking to edit it.
            locks.First();
            try {
                locks.Edit();
                break;
            } catch (const ERecordLocked &error) {
                retry.Wait(error);
            }
        }
        // Set only once the edit has succeeded, so Release never cancels a lock this object did
        // not get, and set before the bills are read, so that the destructor frees the lock if
        // that reading throws.
        m_held = true;
        // A cursor of its own: the index and range put on it leave the data module's Invoice
        // table, which the posting works through, where it was.
        TTable bills(m_files.Database());
        CloneTableSettings(bills, *m_files.Invoice);
        bills.SetIndexName(QStringLiteral("INVOICE"));
        bills.Open();
        // Keeps bills numbered outside 1 to 9999999 from being taken for the last one. The INVOICE
        // order then puts the highest number at the end, where Last() finds it without a walk
        // through the bills.
        bills.SetRange({1}, {9999999});
        qint64 number = 1;
        if (!bills.IsEmpty()) {
            bills.Last();
            number = bills.FieldByName(QStringLiteral("INVOICE")).AsInteger() + 1;
        }
        return number;
    }

    // Cancels instead of posting, since the lock row is only held and nothing in it is changed.
    // Clearing m_held makes a second call, such as the destructor's after an explicit one, do
    // nothing.
    void Release()
    {
        if (m_held && m_files.MultiUserLocks->Active())
            m_files.MultiUserLocks->Cancel();
        m_held = false;
    }

private:
    TFileForm &m_files;
    bool m_held = false;
};

struct TPatientRef
{
    QString Code;
    // Says what Client refers to: "G" is the code of a Contact row and "P" the code of a Patient
    // row. With other values the raw roll-up treats the patient as the head of his own account.
    QString ClientType;
    QString Client;
};

// Posts a line through the data module's Tran, its rules rolling the bill, the patient
// and the family up; a post refused because another workstation holds a row is tried
// again. Answers the line's record number.
qint64 PostLine(TFileForm &files, const TPatientRef &patient, qint64 bill, const QString &code,
                TMoney amount, int item, int &retries)
{
    TTable &lines = *files.Tran;
    // The line is appended and filled once, outside the retry loop; only the Post is repeated.
    // This relies on a refused Post leaving the new line and its values in place. Appending inside
    // the loop would start another line for each refusal.
    lines.Append();
    lines.FieldByName(QStringLiteral("ITEM")).SetAsInteger(item);
    lines.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient.Code);
    lines.FieldByName(QStringLiteral("CLIENTTYPE")).SetAsString(patient.ClientType);
    lines.FieldByName(QStringLiteral("CLIENT")).SetAsString(patient.Client);
    lines.FieldByName(QStringLiteral("INVOICE")).SetAsInteger(bill);
    lines.FieldByName(QStringLiteral("DATE")).SetAsDate(PostingDay);
    lines.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("DR01"));
    lines.FieldByName(QStringLiteral("USER_CODE")).SetAsString(CurrentEmployee);
    lines.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    lines.FieldByName(QStringLiteral("AMOUNT")).SetAsMoney(amount);
    lines.FieldByName(QStringLiteral("UNITS")).SetAsDecimal(TDecimal(1, 0));
    TRetry retry(retries);
    for (;;) {
        try {
            lines.Post();
            // Read after Post has stored the line. Posting hands this number to DeleteLine, which
            // finds the same line by it.
            return lines.RecNo();
        } catch (const ERecordLocked &error) {
            retry.Wait(error);
        }
    }
}

void DeleteLine(TFileForm &files, qint64 recno, int &retries)
{
    TTable &lines = *files.Tran;
    TRetry retry(retries);
    for (;;) {
        // The cursor is placed again before every attempt, so that a retry deletes the intended
        // line wherever the refusal left the cursor. A line that cannot be found ends the run,
        // since otherwise the step would record the time of deleting nothing.
        if (!GotoRecord(lines, recno))
            throw EDatabaseError(QStringLiteral("line %1 is gone").arg(recno));
        try {
            lines.Delete();
            return;
        } catch (const ERecordLocked &error) {
            retry.Wait(error);
        }
    }
}

TPatientRef ReadPatientRef(TRaw &raw, const QString &code)
{
    // Reads by the CODE tag and takes the first match. An unknown code throws, so callers always
    // get a patient that exists.
    const QList<QVariantList> rows =
        raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"), {code});
    if (rows.isEmpty())
        throw EDatabaseError(QStringLiteral("no patient %1").arg(code));
    // Trimmed, because the account type is compared with one-letter texts later and the client
    // code is used to build search keys.
    const auto text = [&](const char *field) {
        return ValueOf(raw, PracticeTable::Patient, rows.front(), QLatin1String(field))
            .toString()
            .trimmed();
    };
    return {code, text("CLIENTTYPE"), text("CLIENT")};
}

// Posts rounds of a charge on a new bill and a payment on it; answers the milliseconds
// per post and counts the retries.
struct TPostRun
{
    // Charges and payments both count, so 500 posts are 250 bills with one charge and one payment
    // each.
    int Posts = 0;
    // The time of the whole run, waits for locks included; TwoProcesses divides it by Posts to get
    // the time per post.
    double Ms = 0;
    int Retries = 0;
};

// Even posts open a bill with a charge and odd ones pay 10.00 on the bill just opened, which is
// why bill is kept between passes. An odd number of posts ends with a charge that has no payment.
TPostRun PostRounds(TFileForm &files, const TPatientRef &patient, const QString &chargeCode,
                    TMoney fee, int posts)
{
    TPostRun run;
    const auto start = BenchClock::now();
    qint64 bill = 0;
    while (run.Posts < posts) {
        if (run.Posts % 2 == 0) {
            // Holds the billing lock until the end of this branch, after the charge is posted.
            // Payments need no new number and go in without the lock, so two processes collide on
            // it only at charges.
            TBillNumber number(files);
            bill = number.Take(run.Retries);
            PostLine(files, patient, bill, chargeCode, fee, 1, run.Retries);
        } else {
            PostLine(files, patient, bill, QStringLiteral("PP"), TMoney::FromCents(1000), 2,
                     run.Retries);
        }
        ++run.Posts;
    }
    run.Ms = MsSince(start);
    return run;
}

// ---------------------------------------------------------------------------
// The run

class TFrontDeskBench
{
public:
    // Keeps references to the data module and the output stream, so both must outlive the bench.
    // The worker arguments are those that lead another process to the same practice; StartWorker
    // adds its own to them.
    TFrontDeskBench(TFileForm &files, int repeats, int posts, QStringList workerArguments,
                    QTextStream &out)
        : m_files(files), m_db(*files.Database()), m_raw(m_db), m_repeats(repeats),
          m_posts(posts), m_workerArguments(std::move(workerArguments)), m_out(out)
    {}

    // FindSubjects comes first because the steps take their patient, prefixes and charge code from
    // it. The two-process step is the last to write, and the totals are checked after it, so the
    // check covers the posts of this process, the raw writes and the workers alike. Missed aims do
    // not affect the answer; a failed worker or disagreeing totals make it false.
    bool Run(bool plans, bool trace)
    {
        m_trace = trace;
        // GAP is the time since the previous statement was traced. The clock is read again after
        // the lines are written, which keeps the writing itself out of the next gap. The writing
        // does fall inside the timed steps, however, so figures from a traced run are higher than
        // those of a plain one.
        if (trace)
            m_db.Driver().SetStatementTrace([](const QString &sql, const TSqlParams &) {
                static auto last = BenchClock::now();
                QTextStream(stderr) << "GAP " << MsSince(last) << "\nSQL " << sql << Qt::endl;
                last = BenchClock::now();
            });
        FindSubjects();
        if (Wanted(1))
            PatientList();
        if (Wanted(2))
            PatientFile();
        if (Wanted(3))
            Posting();
        if (Wanted(5))
            GroupDay();
        // Groups 6 and 7 share one method, as 8 and 9 do, so asking for either one runs both and
        // prints both.
        if (Wanted(6) || Wanted(7))
            WeekAndFreeTime();
        if (Wanted(8) || Wanted(9))
            ReloadAndMonth();
        if (Wanted(10))
            LabOrders();
        // A two-process step that was not asked for counts as passed, leaving the result to the
        // totals.
        const bool concurrent = Wanted(4) ? TwoProcesses() : true;
        const TTotalsCheck check = CheckTotals(m_db);
        Print();
        m_out << QStringLiteral("\ntotals after the run: %1\n").arg(check.Text());
        if (plans)
            PrintPlans();
        m_out.flush();
        return check.Passed() && concurrent;
    }

    // The step groups to run (their leading numbers); empty runs them all.
    void SetOnly(const QSet<int> &groups) { m_only = groups; }

private:
    // Goes to standard error, so that standard output holds only the figures and the table.
    void Progress(const QString &text) { QTextStream(stderr) << "  " << text << Qt::endl; }

    bool Wanted(int group) const { return m_only.isEmpty() || m_only.contains(group); }

    QString Text(const QString &sql, const TSqlParams &params = {})
    {
        return m_raw.Scalar(sql, params).toString().trimmed();
    }

    // The patient with a ledger of 400 lines, a common and a rare last name, the family.
    void FindSubjects()
    {
        const QString patients = PracticeSql(PracticeTable::Patient);
        const QString lines = PracticeSql(PracticeTable::Tran);
        // The generator gives one patient 400 lines; posting runs add to other patients.
        m_patient = Text(QStringLiteral("SELECT \"PATIENT\" FROM %1 GROUP BY \"PATIENT\" ORDER BY "
                                        "ABS(COUNT(*) - 400), \"PATIENT\" LIMIT 1")
                             .arg(lines));
        // The exact length of the chosen ledger, for the heading. The subject is the patient whose
        // line count lies nearest to 400, ties going to the lowest code: 398 lines are preferred
        // to 410, and a practice without a 400-line ledger still yields a subject.
        m_patientLines = m_db.Driver().QueryInt(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"PATIENT\" = ?").arg(lines),
            {{m_patient, {QStringLiteral("PATIENT"), TFieldKind::Char, 10}}});
        // The default-settings patient "0" has no name.
        const QString named = QStringLiteral("FROM %1 WHERE COALESCE(\"LASTNAME\", '') <> '' AND "
                                             "\"CODE\" <> '0' GROUP BY \"LASTNAME\"")
                                  .arg(patients);
        // The last name most patients share, and below it the alphabetically first name that only
        // one patient has. Sorting by name as well makes the choice the same each time the same
        // data is read.
        const QString common = Text(QStringLiteral("SELECT \"LASTNAME\" %1 ORDER BY COUNT(*) DESC, "
                                                   "\"LASTNAME\" LIMIT 1")
                                        .arg(named));
        const QString rare = Text(QStringLiteral("SELECT \"LASTNAME\" %1 HAVING COUNT(*) = 1 "
                                                 "ORDER BY \"LASTNAME\" LIMIT 1")
                                      .arg(named));
        // Four letters of the common name and seven of the rare one; a shorter name is taken
        // whole. A prefix can also match other names, Hend finding both Henderson and Hendricks,
        // so PatientList notes how many rows really matched.
        m_commonPrefix = common.left(4);
        m_rarePrefix = rare.left(7);
        // This is the subject patient's own reference. Its Client names the account that ties the
        // family together, and the members are the patients with the same Client.
        const TPatientRef head = ReadPatientRef(m_raw, m_patient);
        m_head = head;
        QList<QVariantList> members = m_raw.Equal(PracticeTable::Patient, QStringLiteral("CLIENT"),
                                                  {head.Client});
        for (const QVariantList &row : members) {
            const QString code =
                ValueOf(m_raw, PracticeTable::Patient, row, QStringLiteral("CODE")).toString().trimmed();
            // The subject is left out, so the posting steps, which pick from this list, work on
            // other members and leave the long ledger at its length. Only a patient without family
            // gets the posts himself.
            if (code != m_patient)
                m_members << code;
        }
        // The first billing code at or after "1": there is a lower bound, no upper bound and a
        // limit of one row. The posting worker makes the same read, so both processes charge the
        // same code and fee.
        const QList<QVariantList> codes = m_raw.Read(PracticeTable::Code, QStringLiteral("CODE"),
                                                     m_raw.SearchKey(PracticeTable::Code,
                                                                     QStringLiteral("CODE"),
                                                                     {QStringLiteral("1")}, true),
                                                     {}, 1);
        if (codes.isEmpty())
            throw EDatabaseError(QStringLiteral("the practice has no billing codes"));
        m_chargeCode = ValueOf(m_raw, PracticeTable::Code, codes.front(), QStringLiteral("CODE"))
                           .toString()
                           .trimmed();
        m_fee = MoneyOf(ValueOf(m_raw, PracticeTable::Code, codes.front(), QStringLiteral("FEE")));
        m_out << QStringLiteral("subjects: patient %1 with %2 ledger lines and %3 other family "
                                "members; name prefixes \"%4\" (common) and \"%5\" (rare); "
                                "charge code %6\n")
                     .arg(m_patient)
                     .arg(m_patientLines)
                     .arg(m_members.size())
                     .arg(m_commonPrefix, m_rarePrefix, m_chargeCode);
        m_out.flush();
    }

    // Finds the step by its exact name or adds it, so the timing calls of one step must spell it
    // alike, and the table prints steps in the order they were first named. The interactive flag
    // matters only on the call that creates the step. The reference is for immediate use: adding
    // another step may move the list's elements.
    TStep &Step(const QString &name, bool interactive = true)
    {
        // Callers ask for the step when they store a time, after the work is done, so in the trace
        // this mark follows the statements it names.
        if (m_trace)
            QTextStream(stderr) << "== " << name << Qt::endl;
        for (TStep &step : m_steps)
            if (step.Name == name)
                return step;
        m_steps << TStep{name, {}, {}, interactive, {}};
        return m_steps.back();
    }

    // -----------------------------------------------------------------------
    // 1. The patient list

    static constexpr const char *ListFilter =
        "(\"PILOT_STAT\" IS NULL OR \"PILOT_STAT\" <> 2) AND \"CODE\" <> '0'";

    // One screen of the list by hand: the rows, and the name of each row's guarantor.
    void RawScreen(const QString &tag, const QByteArray &low, const QByteArray &below, int rows)
    {
        // Empty bounds read from the start of the order. The filter drops patients whose
        // PILOT_STAT is 2 and the default-settings patient, as PrintPlans also does when it
        // explains this read.
        const QList<QVariantList> screen = m_raw.Read(PracticeTable::Patient, tag, low, below,
                                                      rows, QLatin1String(ListFilter));
        for (const QVariantList &row : screen) {
            // One more key read for each row whose client is a contact or a patient, and none for
            // other types, so a screen of 25 rows costs at most 26 reads. The rows found are
            // dropped; only the time of fetching them is wanted.
            const QString type =
                ValueOf(m_raw, PracticeTable::Patient, row, QStringLiteral("CLIENTTYPE"))
                    .toString()
                    .trimmed();
            const QString client =
                ValueOf(m_raw, PracticeTable::Patient, row, QStringLiteral("CLIENT")).toString().trimmed();
            if (type == u"G")
                m_raw.Equal(PracticeTable::Contact, QStringLiteral("CODE"), {client}, false, 1);
            else if (type == u"P")
                m_raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"), {client}, false, 1);
        }
    }

    static int VisibleRows(TDBGrid *grid)
    {
        // rowAt answers -1 when the bottom of the viewport lies below the last row, which means
        // that the whole list fits. Otherwise the index found is turned into a count: row 24 at
        // the bottom edge makes 25 rows, one cut off at the edge included.
        const int last = grid->rowAt(grid->viewport()->height() - 1);
        const int rows = last < 0 ? grid->model()->rowCount() : last + 1;
        // At least 1, because this becomes the limit of a raw read, and 0 is what ScheduledCodes
        // passes to read without a limit.
        return std::max(rows, 1);
    }

    void PatientList()
    {
        Progress(QStringLiteral("patient list, %1 runs").arg(m_repeats));
        // The list takes its starting order from this employee setting, so it is set to name order
        // before the first window opens. It is set again after each run because step 1d leaves the
        // list sorted by birth date.
        SetEmployeeListSetting(QStringLiteral("LIST7"), TPatientList::KindName);
        // The prefix is put in upper case for the NAME tag. With KeySuccessor of the same key as
        // the exclusive upper end, the range holds just the keys that begin with the prefix.
        const auto nameKey = [&](const QString &prefix) {
            return m_raw.SearchKey(PracticeTable::Patient, QStringLiteral("NAME"),
                                   {prefix.toUpper()}, true);
        };
        const QByteArray commonLow = nameKey(m_commonPrefix);
        const QByteArray rareLow = nameKey(m_rarePrefix);
        // The birth date screen is read between two far-off dates, 1800 and 3000, with
        // KeySuccessor making the upper one inclusive.
        const QByteArray birthLow = m_raw.SearchKey(PracticeTable::Patient,
                                                    QStringLiteral("BIRTHDATE"),
                                                    {QDate(1800, 1, 1)}, false);
        const QByteArray birthHigh = KeySuccessor(m_raw.SearchKey(
            PracticeTable::Patient, QStringLiteral("BIRTHDATE"), {QDate(3000, 1, 1)}, false));
        for (int run = 0; run < m_repeats; ++run) {
            // A new window each run, so each one pays for a first showing. Building and sizing it
            // happen before the timer starts; showing, reading and painting are measured.
            auto *list = new TPatientList;
            list->resize(1000, 700);
            auto start = BenchClock::now();
            list->show();
            Paint(list);
            Step(QStringLiteral("1a patient list: open by name, first screen")).Engine << MsSince(start);
            // Counted on the painted window and used as the limit of the four raw reads of this
            // run, so both sides fetch about the same number of rows.
            const int rows = VisibleRows(list->DBGrid1);
            start = BenchClock::now();
            RawScreen(QStringLiteral("NAME"), {}, {}, rows);
            Step(QStringLiteral("1a patient list: open by name, first screen")).Raw << MsSince(start);

            start = BenchClock::now();
            // The whole prefix is put in at once, so this times one search and not one for each
            // letter typed.
            list->MaskEdit1->setText(m_commonPrefix);
            Paint(list);
            Step(QStringLiteral("1b type a common name prefix")).Engine << MsSince(start);
            start = BenchClock::now();
            RawScreen(QStringLiteral("NAME"), commonLow, KeySuccessor(commonLow), rows);
            Step(QStringLiteral("1b type a common name prefix")).Raw << MsSince(start);
            // Taken between the timers, after the raw read is stored and before the next step
            // starts, so counting the matches adds to neither figure. The last run's count goes
            // into the note.
            m_commonMatches = list->GridModel->rowCount();

            start = BenchClock::now();
            list->MaskEdit1->setText(m_rarePrefix);
            Paint(list);
            Step(QStringLiteral("1c type a rare name prefix")).Engine << MsSince(start);
            start = BenchClock::now();
            RawScreen(QStringLiteral("NAME"), rareLow, KeySuccessor(rareLow), rows);
            Step(QStringLiteral("1c type a rare name prefix")).Raw << MsSince(start);
            m_rareMatches = list->GridModel->rowCount();

            start = BenchClock::now();
            list->ComboBox1->setCurrentIndex(TPatientList::KindBirthDate);
            // Called by hand because setting the index from code does not emit QComboBox's
            // activated signal, which a user's choice would.
            list->ComboBox1Change();
            Paint(list);
            Step(QStringLiteral("1d switch the sort to birth date")).Engine << MsSince(start);
            start = BenchClock::now();
            RawScreen(QStringLiteral("BIRTHDATE"), birthLow, birthHigh, rows);
            Step(QStringLiteral("1d switch the sort to birth date")).Raw << MsSince(start);

            list->BitBtnCancelClick();
            delete list;
            SetEmployeeListSetting(QStringLiteral("LIST7"), TPatientList::KindName);
        }
        Step(QStringLiteral("1b type a common name prefix")).Note =
            QStringLiteral("%1 rows match").arg(m_commonMatches);
        Step(QStringLiteral("1c type a rare name prefix")).Note =
            QStringLiteral("%1 rows match").arg(m_rareMatches);
    }

    // -----------------------------------------------------------------------
    // 2. The patient file

    void PatientFile()
    {
        Progress(QStringLiteral("patient file, %1 runs").arg(m_repeats));
        // Makes the window behind the global PatientForm. The one window serves all the runs and
        // PatientsAcrossCodes after them, so step 2a times opening it on a patient and not
        // building it.
        EnsureRegisteredForm(69);
        if (!PatientForm)
            throw EDatabaseError(QStringLiteral("the patient file could not be made"));
        PatientForm->resize(1100, 760);
        const QString open = QStringLiteral("2a patient file: open on the patient");
        const QString ledger = QStringLiteral("2b switch to the ledger tab");
        const QString family = QStringLiteral("2c switch to the family tab");
        for (int run = 0; run < m_repeats; ++run) {
            auto start = BenchClock::now();
            // GotoCode has to be set before FormSetup, which brings the window to that patient.
            PatientForm->GotoCode = m_patient;
            PatientForm->FormSetup();
            PatientForm->show();
            Paint(PatientForm);
            Step(open).Engine << MsSince(start);
            start = BenchClock::now();
            m_raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"), {m_patient}, false, 1);
            Step(open).Raw << MsSince(start);

            start = BenchClock::now();
            PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetHistory);
            Paint(PatientForm);
            Step(ledger).Engine << MsSince(start);
            start = BenchClock::now();
            // The ledger tab is set against two reads, the patient's lines and his bills. Only the
            // lines are counted for the note.
            const int lines =
                m_raw.Equal(PracticeTable::Tran, QStringLiteral("PATIENT"), {m_patient}).size();
            m_raw.Equal(PracticeTable::Invoice, QStringLiteral("PATIENT"), {m_patient});
            Step(ledger).Raw << MsSince(start);
            Step(ledger).Note = QStringLiteral("%1 lines").arg(lines);

            start = BenchClock::now();
            PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetFamily);
            Paint(PatientForm);
            Step(family).Engine << MsSince(start);
            start = BenchClock::now();
            // Reads the family members and then the account they share, from Contact or Patient
            // according to the account type.
            const int members =
                m_raw.Equal(PracticeTable::Patient, QStringLiteral("CLIENT"), {m_head.Client})
                    .size();
            if (m_head.ClientType == u"G")
                m_raw.Equal(PracticeTable::Contact, QStringLiteral("CODE"), {m_head.Client});
            else
                m_raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"), {m_head.Client});
            Step(family).Raw << MsSince(start);
            Step(family).Note = QStringLiteral("%1 members").arg(members);

            // Goes back to the first page so that the next run's switch to the ledger is a real
            // change: making the current page current again would do nothing, and the step would
            // time an idle window.
            PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage1);
            PatientForm->close();
        }
        PatientsAcrossCodes();
    }

    // The first, middle and last patient codes (the default-settings patient "0" aside): a
    // search that walks an order costs most at its far end.
    QStringList SpreadCodes()
    {
        const QString patients = PracticeSql(PracticeTable::Patient);
        const qint64 count = m_db.Driver().QueryInt(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"CODE\" <> '0'").arg(patients));
        QStringList codes;
        // Offsets into the codes in order. With 1000 patients these are 0, 500 and 999. In a
        // practice without patients the last would be -1, which qMax raises to 0.
        for (const qint64 at : {qint64(0), count / 2, count - 1})
            codes << Text(QStringLiteral("SELECT \"CODE\" FROM %1 WHERE \"CODE\" <> '0' ORDER BY "
                                         "\"CODE\" LIMIT 1 OFFSET %2")
                              .arg(patients)
                              .arg(qMax<qint64>(at, 0)));
        return codes;
    }

    // The patient file opened on patients spread over the codes, and the search by code it
    // and many windows make (Locate, with the cursor in name order) against FindKey on the
    // code's own tag; each beside reading the patient by its key.
    void PatientsAcrossCodes()
    {
        const QStringList codes = SpreadCodes();
        const QString open = QStringLiteral("2d patient file: open first, middle, last code");
        const QString locate = QStringLiteral("2e Locate a code in name order (same codes)");
        const QString findKey = QStringLiteral("2f FindKey on the code's tag (same codes)");
        // Two cursors opened ahead of the timers, each staying in its own order. byName makes
        // Locate search for a code while the rows are in name order; byCode lets FindKey use the
        // tag that matches.
        TTable byName(&m_db);
        CloneTableSettings(byName, *m_files.Patient);
        byName.SetIndexName(QStringLiteral("NAME"));
        byName.Open();
        TTable byCode(&m_db);
        CloneTableSettings(byCode, *m_files.Patient);
        byCode.SetIndexName(QStringLiteral("CODE"));
        byCode.Open();
        for (int run = 0; run < m_repeats; ++run) {
            for (const QString &code : codes) {
                auto start = BenchClock::now();
                PatientForm->GotoCode = code;
                PatientForm->FormSetup();
                PatientForm->show();
                Paint(PatientForm);
                Step(open).Engine << MsSince(start);
                PatientForm->close();

                start = BenchClock::now();
                // A search that finds nothing ends the run, as its time would say nothing about
                // finding a patient.
                if (!byName.Locate(QStringLiteral("CODE"), {code}))
                    throw EDatabaseError(QStringLiteral("Locate did not find patient %1").arg(code));
                Step(locate).Engine << MsSince(start);
                start = BenchClock::now();
                if (!byCode.FindKey({code}))
                    throw EDatabaseError(QStringLiteral("FindKey did not find patient %1").arg(code));
                Step(findKey).Engine << MsSince(start);

                // The same key read is timed anew for each of the three steps, so each has as many
                // raw samples as engine samples: with 5 runs over 3 codes, 15 of each.
                for (const QString &step : {open, locate, findKey}) {
                    start = BenchClock::now();
                    m_raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"), {code}, false, 1);
                    Step(step).Raw << MsSince(start);
                }
            }
        }
        Step(open).Note = QStringLiteral("codes %1").arg(codes.join(QStringLiteral(", ")));
        // Sets the two searches side by side: Locate at 6 ms against FindKey at 2 ms is noted as
        // 3.0x. A FindKey median of zero gives 0 in place of a division.
        const double findKeyMs = Median(Step(findKey).Engine);
        Step(locate).Note = QStringLiteral("%1x FindKey")
                                .arg(findKeyMs > 0 ? Median(Step(locate).Engine) / findKeyMs : 0,
                                     0, 'f', 1);
    }

    // -----------------------------------------------------------------------
    // 3. Posting through the data module, beside the raw writes it needs

    struct TRawAccount
    {
        // Patient and Head are record numbers. Head belongs to the table in HeadTable, and numbers
        // from two tables can be equal, so whether the patient is his own head is decided by
        // comparing the table and the number together.
        qint64 Patient = 0;
        qint64 Head = 0;
        int HeadTable = PracticeTable::Patient;
    };

    qint64 RawRecno(int n, const QString &code)
    {
        QList<qint64> recnos;
        // The last argument collects the record numbers of the rows found. The limit is one row,
        // and an unknown code throws, so the update that follows always has a row to work on.
        m_raw.Equal(n, QStringLiteral("CODE"), {code}, false, 1, {}, &recnos);
        if (recnos.isEmpty())
            throw EDatabaseError(QStringLiteral("raw: no row %1").arg(code));
        return recnos.front();
    }

    // Finds the two rows a post must change. Type "G" gives a contact as head and "P" another
    // patient's row, possibly the patient's own; with other types the patient is the head.
    TRawAccount RawAccount(const TPatientRef &patient)
    {
        TRawAccount account;
        account.Patient = RawRecno(PracticeTable::Patient, patient.Code);
        if (patient.ClientType == u"G") {
            account.HeadTable = PracticeTable::Contact;
            account.Head = RawRecno(PracticeTable::Contact, patient.Client);
        } else {
            account.Head = patient.ClientType == u"P"
                               ? RawRecno(PracticeTable::Patient, patient.Client)
                               : account.Patient;
        }
        return account;
    }

    // The roll-ups of one line (sign -1 takes it off), by hand.
    void RawRollUp(const TPatientRef &patient, qint64 billRecno, TMoney extended, bool payment,
                   int sign)
    {
        // The extended amount is already signed: a charge passes its fee and a payment passes
        // minus what was paid. A payment of 10.00 thus adds -10.00 to PAYMENTS and to the bill's
        // BALANCE, and deleting a charge of 80.00 with sign -1 adds -80.00 to CHARGES and BALANCE.
        const TMoney amount = sign > 0 ? extended : -extended;
        const TRawAccount account = RawAccount(patient);
        const QString total = payment ? QStringLiteral("PAYMENTS") : QStringLiteral("CHARGES");
        const QString family = payment ? QStringLiteral("FAMILY_PAY") : QStringLiteral("FAMILY_FEE");
        m_raw.Update(PracticeTable::Invoice, billRecno, [&](QVariantList &row) {
            AddMoneyTo(m_raw, PracticeTable::Invoice, row, total, amount);
            AddMoneyTo(m_raw, PracticeTable::Invoice, row, QStringLiteral("BALANCE"), amount);
        });
        // Works the balances out again from the totals in the row, so it must run after AddMoneyTo
        // has changed them. The family balance is written to either table; the patient's own
        // balance and its flag exist only for Patient rows.
        const auto balances = [&](int n, QVariantList &row) {
            const auto money = [&](const char *field) {
                return MoneyOf(ValueOf(m_raw, n, row, QLatin1String(field)));
            };
            const TPatientBalances sums = ComputePatientBalances(
                money("CHARGES"), money("PAYMENTS"), money("FAMILY_FEE"), money("FAMILY_PAY"));
            row[m_raw.Field(n, QStringLiteral("FAMILY_BAL"))] =
                QVariant::fromValue(sums.FamilyBalance.ToDecimal(2));
            if (n == PracticeTable::Patient) {
                row[m_raw.Field(n, QStringLiteral("BALANCE"))] =
                    QVariant::fromValue(sums.Balance.ToDecimal(2));
                row[m_raw.Field(n, QStringLiteral("BAL_FLAG"))] = sums.BalanceFlag;
            }
        };
        m_raw.Update(PracticeTable::Patient, account.Patient, [&](QVariantList &row) {
            AddMoneyTo(m_raw, PracticeTable::Patient, row, total, amount);
            // A patient who heads his own account gets the family total in this same update,
            // before the balances are worked out. For anyone else the head's row takes it in the
            // second update below, so a post writes one or two account rows besides the bill.
            if (account.HeadTable == PracticeTable::Patient && account.Head == account.Patient)
                AddMoneyTo(m_raw, PracticeTable::Patient, row, family, amount);
            balances(PracticeTable::Patient, row);
        });
        if (account.HeadTable != PracticeTable::Patient || account.Head != account.Patient)
            m_raw.Update(account.HeadTable, account.Head, [&](QVariantList &row) {
                AddMoneyTo(m_raw, account.HeadTable, row, family, amount);
                balances(account.HeadTable, row);
            });
    }

    QVariantList RawLine(const TPatientRef &patient, qint64 bill, const QString &code,
                         const QString &type, TMoney amount, TMoney extended, int item)
    {
        const auto info = m_raw.Info(PracticeTable::Tran);
        // Starts with every field empty; those not set below are stored that way. The names must
        // be fields of Tran, since the index found is used without a test.
        QVariantList row(info->Fields.size());
        const auto set = [&](const char *field, const QVariant &value) {
            row[info->FieldIndex(QLatin1String(field))] = value;
        };
        set("ITEM", QVariant::fromValue(TDecimal(item, 0)));
        set("PATIENT", patient.Code);
        set("CLIENTTYPE", patient.ClientType);
        set("CLIENT", patient.Client);
        set("INVOICE", QVariant::fromValue(TDecimal(bill, 0)));
        set("DATE", PostingDay);
        set("USER_DATE", PostingDay);
        set("EMPLOYEE", QStringLiteral("DR01"));
        set("USER_CODE", CurrentEmployee);
        set("CODE", code);
        set("CODE_TYPE", type);
        set("AMOUNT", QVariant::fromValue(amount.ToDecimal(2)));
        set("UNITS", QVariant::fromValue(TDecimal(1, 0)));
        set("INVENTORY", QVariant::fromValue(TDecimal(1, 0)));
        set("EXTENDED", QVariant::fromValue(extended.ToDecimal(2)));
        return row;
    }

    // Each run posts a charge, a payment and the removal of the charge through the data module,
    // then repeats the three by hand. The payments stay: a raw bill ends at fee - 10.00 - fee,
    // which is -10.00. The raw writes must keep lines, bills and accounts in step, as the totals
    // are checked over them too.
    void Posting()
    {
        Progress(QStringLiteral("posting, %1 runs").arg(m_repeats));
        // Another member of the family where there is one, so the subject's ledger keeps its
        // length for the other steps.
        const TPatientRef patient = m_members.isEmpty() ? m_head
                                                        : ReadPatientRef(m_raw, m_members.front());
        const QString charge = QStringLiteral("3a post a charge on a new bill");
        const QString payment = QStringLiteral("3b post a payment on it");
        const QString remove = QStringLiteral("3c delete the charge");
        for (const QString &name : {charge, payment, remove})
            Step(name, false).Note =
                QStringLiteral("patient %1, family of %2").arg(patient.Code, patient.Client);
        int retries = 0;
        for (int run = 0; run < m_repeats; ++run) {
            auto start = BenchClock::now();
            qint64 bill = 0;
            qint64 line = 0;
            {
                // The block ends the billing lock before the time is taken, so step 3a includes
                // taking the number, posting the charge and letting the lock go.
                TBillNumber number(m_files);
                bill = number.Take(retries);
                line = PostLine(m_files, patient, bill, m_chargeCode, m_fee, 1, retries);
            }
            Step(charge, false).Engine << MsSince(start);
            start = BenchClock::now();
            PostLine(m_files, patient, bill, QStringLiteral("PP"), TMoney::FromCents(1000), 2,
                     retries);
            Step(payment, false).Engine << MsSince(start);
            start = BenchClock::now();
            // Removes only the charge; the payment remains on the bill.
            DeleteLine(m_files, line, retries);
            Step(remove, false).Engine << MsSince(start);

            // The same by hand: each post one transaction of the line and its roll-ups.
            start = BenchClock::now();
            qint64 rawBill = 0;
            qint64 rawLine = 0;
            qint64 rawBillRecno = 0;
            {
                // The bill, its line and the roll-ups are committed together, so this process
                // leaves no bill whose totals lack its line.
                TTransaction transaction(m_db);
                // The last bill number by the INVOICE tag's key, as the window takes it.
                const auto info = m_raw.Info(PracticeTable::Invoice);
                {
                    // The inner block returns the statement to the driver before the inserts
                    // begin.
                    TStatementLease last(
                        m_db.Driver(),
                        QStringLiteral("SELECT \"INVOICE\" FROM %1 ORDER BY %2 DESC LIMIT 1")
                            .arg(PracticeSql(PracticeTable::Invoice),
                                 Quote(m_raw.Tag(*info, QStringLiteral("INVOICE")).Column)));
                    last->Exec();
                    const TFieldDef &def = info->Fields[info->FieldIndex(QStringLiteral("INVOICE"))];
                    // Same rule as TBillNumber, the last number plus one or 1 when there are no
                    // bills, but without the billing lock: the workers of step 4 are not running
                    // yet.
                    rawBill = (last->Next() ? last->Value(0, def).value<TDecimal>().ToInteger() : 0)
                              + 1;
                }
                QVariantList row(info->Fields.size());
                const auto set = [&](const char *field, const QVariant &value) {
                    row[info->FieldIndex(QLatin1String(field))] = value;
                };
                set("INVOICE", QVariant::fromValue(TDecimal(rawBill, 0)));
                set("PATIENT", patient.Code);
                set("CLIENTTYPE", patient.ClientType);
                set("CLIENT", patient.Client);
                set("DATE", PostingDay);
                set("EMPLOYEE", QStringLiteral("DR01"));
                set("CHARGES", QVariant::fromValue(TMoney().ToDecimal(2)));
                set("PAYMENTS", QVariant::fromValue(TMoney().ToDecimal(2)));
                set("BALANCE", QVariant::fromValue(TMoney().ToDecimal(2)));
                set("TAX", QVariant::fromValue(TMoney().ToDecimal(2)));
                // The bill is inserted with zero totals, and its record number is kept because
                // RawRollUp finds the bill by it. The totals are then raised from zero by the same
                // routine that serves later posts.
                rawBillRecno = m_raw.Insert(PracticeTable::Invoice, row);
                rawLine = m_raw.Insert(PracticeTable::Tran,
                                       RawLine(patient, rawBill, m_chargeCode, QStringLiteral("CH"),
                                               m_fee, m_fee, 1));
                RawRollUp(patient, rawBillRecno, m_fee, false, +1);
                transaction.Commit();
            }
            Step(charge, false).Raw << MsSince(start);
            start = BenchClock::now();
            {
                TTransaction transaction(m_db);
                // A payment line holds a positive AMOUNT and a negative EXTENDED, here 10.00 and
                // -10.00. The negative figure is the one rolled up.
                const TMoney paid = TMoney::FromCents(1000);
                m_raw.Insert(PracticeTable::Tran,
                             RawLine(patient, rawBill, QStringLiteral("PP"), QStringLiteral("PP"),
                                     paid, -paid, 2));
                RawRollUp(patient, rawBillRecno, -paid, true, +1);
                transaction.Commit();
            }
            Step(payment, false).Raw << MsSince(start);
            start = BenchClock::now();
            {
                TTransaction transaction(m_db);
                m_raw.Delete(PracticeTable::Tran, rawLine);
                // Passes the fee with sign -1, which takes back exactly what the charge added
                // above. The bill row itself stays.
                RawRollUp(patient, rawBillRecno, m_fee, false, -1);
                transaction.Commit();
            }
            Step(remove, false).Raw << MsSince(start);
        }
        // The counter runs over the three posting steps of all the runs, though only the note of
        // step 3a shows it.
        if (retries > 0)
            Step(charge, false).Note += QStringLiteral(", %1 %2").arg(retries).arg(LockRetriesText);
    }

    // -----------------------------------------------------------------------
    // 4. Two processes posting on one family

    struct TWorkerResult
    {
        // Stays false until the figures have been read, so each early return in Finish reports a
        // failure.
        bool Ok = false;
        TPostRun Run;
        QString Error;
    };

    // Runs this same program again with the arguments that open the same practice, plus the
    // patient and the number of posts. start() does not wait for the process to end, which lets
    // two workers overlap. The caller must keep the returned object until Finish has read it.
    std::unique_ptr<QProcess> StartWorker(const QString &patient)
    {
        auto process = std::make_unique<QProcess>();
        // The two streams are kept apart because Finish parses the figures from standard output
        // and takes the error text from standard error.
        process->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments = m_workerArguments;
        arguments << QStringLiteral("--worker") << patient << QStringLiteral("--posts")
                  << QString::number(m_posts);
        process->start(QCoreApplication::applicationFilePath(), arguments);
        return process;
    }

    static TWorkerResult Finish(QProcess &process)
    {
        TWorkerResult result;
        // Waits without a time limit; a worker that meets a held row gives up by itself after
        // TRetry's 30 seconds. The wait also fails for a process that never started.
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            result.Error = QString::fromUtf8(process.readAllStandardError()).trimmed();
            return result;
        }
        // "posts N ms T retries R"
        const QStringList words =
            QString::fromUtf8(process.readAllStandardOutput()).simplified().split(u' ');
        // The line "posts 500 ms 2000.000 retries 3" splits into six words, the figures being
        // words 1, 3 and 5 counted from zero. A change to what the worker prints in main has to be
        // made here too.
        if (words.size() < 6) {
            result.Error = QStringLiteral("the worker printed no figures");
            return result;
        }
        result.Run.Posts = words[1].toInt();
        result.Run.Ms = words[3].toDouble();
        result.Run.Retries = words[5].toInt();
        result.Ok = true;
        return result;
    }

    bool TwoProcesses()
    {
        // Zero posts skip the step without failing the run. It also keeps the divisions by Posts
        // below from meeting a zero.
        if (m_posts <= 0)
            return true;
        // Two other members of the subject's family. With only one, both workers post on that
        // patient, and with none, both use the subject. The shared account is what makes them
        // contend for the same rows.
        const QString first = m_members.value(0, m_patient);
        const QString second = m_members.value(1, first);
        Progress(QStringLiteral("two processes, %1 posts each, on patients %2 and %3 of one "
                                "family")
                     .arg(m_posts)
                     .arg(first, second));
        // Nothing of this process holds a row the workers need.
        for (TTable *table : {m_files.Tran, m_files.Invoice, m_files.Patient, m_files.Contact})
            if (table->State() != TDataSetState::Browse && table->Active())
                table->Cancel();

        // One worker runs alone to its end for the baseline, then two start together. Each times
        // only its own posts, so starting the program and opening the practice are not in the
        // figures.
        auto alone = StartWorker(first);
        const TWorkerResult single = Finish(*alone);
        auto a = StartWorker(first);
        auto b = StartWorker(second);
        const TWorkerResult one = Finish(*a);
        const TWorkerResult two = Finish(*b);
        for (const TWorkerResult *result : {&single, &one, &two})
            if (!result->Ok) {
                m_out << QStringLiteral("\nA posting worker failed: %1\n").arg(result->Error);
                return false;
            }
        // The Raw column holds the lone worker here, not hand-written SQL. If it takes 1250 ms for
        // 500 posts, 2.5 ms each, and the two together take 2000 ms apiece, 4 ms each, the ratio
        // is 1.6.
        TStep step{QStringLiteral("4  post from two processes at once (per post)"),
                   {one.Run.Ms / one.Run.Posts, two.Run.Ms / two.Run.Posts},
                   {single.Run.Ms / single.Run.Posts},
                   false,
                   QStringLiteral("raw = one process alone; %1 %2")
                       .arg(one.Run.Retries + two.Run.Retries)
                       .arg(LockRetriesText)};
        m_steps << step;
        return true;
    }

    // -----------------------------------------------------------------------
    // 5. The group schedule: one day of 19 employees, one of them with 3 000 repeating
    // masters, read into the grid's cells (LoadRepeatAppts + ReadAppts)

    static constexpr int GroupColumns = 19;
    // The number the employee should have over repeat kinds 1 to 4, those already in the book
    // included.
    static constexpr int BenchMasters = 3000;

    // The codes of the first scheduled employees, at most most of them.
    QStringList ScheduledCodes(int most)
    {
        QStringList codes;
        // Reads the employees in code order without a limit and stops at the wanted number, so the
        // answer can be shorter than asked. The fixed order makes the first code the same in
        // groups 5, 6 and 8, which therefore share one set of repeating masters.
        const QList<QVariantList> employees =
            m_raw.Read(PracticeTable::Employee, QStringLiteral("EMPLOYEE"), {}, {}, 0);
        for (const QVariantList &row : employees) {
            if (!ValueOf(m_raw, PracticeTable::Employee, row, QStringLiteral("SCHEDULE")).toBool())
                continue;
            codes << ValueOf(m_raw, PracticeTable::Employee, row, QStringLiteral("EMPLOYEE"))
                         .toString()
                         .trimmed();
            if (codes.size() == most)
                break;
        }
        return codes;
    }

    // Adds the repeating masters the step needs once; later runs find them in place.
    void AddBenchMasters(const QString &employee, const QDate &from)
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_files.Appt);
        cursor.SetIndexName(QStringLiteral("MASTER"));
        cursor.Open();
        int present = 0;
        for (int kind = 1; kind <= 4; ++kind)
            present += m_raw.Equal(PracticeTable::Appt, QStringLiteral("MASTER"),
                                   {kind, employee}, true)
                           .size();
        // Counting first is what keeps a second run, or a second step, from adding another 3 000.
        if (present >= BenchMasters)
            return;
        TTransaction transaction(m_db);
        // Starts at the number already there and fills up the rest: with 2998 present, only 2998
        // and 2999 are added. All of it is one transaction, so a failure part way does not commit
        // some of the masters.
        for (int i = present; i < BenchMasters; ++i) {
            cursor.Append();
            // The remainders of i spread the masters over kinds, frequencies and the rest. For i =
            // 5 they give kind 2, frequency 3 and REPEAT_ON 2.
            const int kind = 1 + i % 4;
            cursor.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
            cursor.FieldByName(QStringLiteral("RESOURCES")).SetAsString(employee + u',');
            cursor.FieldByName(QStringLiteral("REPEAT")).SetAsInteger(kind);
            cursor.FieldByName(QStringLiteral("FREQUENCY")).SetAsInteger(1 + i % 3);
            cursor.FieldByName(QStringLiteral("REPEAT_ON")).SetAsInteger(1 + i % 2);
            cursor.FieldByName(QStringLiteral("DAY_OF_WK")).SetAsString(QStringLiteral("0111110"));
            // Start dates lie 0 to 699 days before the given day, so none of the masters begins
            // after it.
            cursor.FieldByName(QStringLiteral("DATE")).SetAsDate(from.addDays(-(i % 700)));
            // Times are hours and minutes written as one number. The division by 4 is a
            // whole-number one and picks the hour, the remainder the quarter: i = 5 gives 800 +
            // 100 + 15 = 915, and i = 35 gives 800 + 800 + 45 = 1645, the latest.
            cursor.FieldByName(QStringLiteral("TIME")).SetAsInteger(800 + (i % 36) / 4 * 100
                                                                    + (i % 4) * 15);
            cursor.FieldByName(QStringLiteral("LENGTH")).SetAsInteger(15);
            cursor.FieldByName(QStringLiteral("DESC")).SetAsString(
                QStringLiteral("Bench repeat %1").arg(i));
            cursor.FieldByName(QStringLiteral("EXCEPTIONS")).SetAsString(
                i % 10 == 0 ? QStringLiteral("20200101,20200102") : QString());
            cursor.Post();
        }
        transaction.Commit();
    }

    void GroupDay()
    {
        Progress(QStringLiteral("group schedule day, %1 runs").arg(m_repeats));
        const QStringList codes = ScheduledCodes(GroupColumns);
        // Without scheduled employees the step is left out of the table and the run goes on.
        if (codes.isEmpty())
            return;
        // A day of the generated book near the posting day.
        TTable days;
        CloneTableSettings(days, *m_files.Appt);
        days.SetIndexName(QStringLiteral("DATE"));
        days.Open();
        // The leading 0 stands for appointments that do not repeat, the way the raw reads ask for
        // them too. The cursor lands on the first entry at or after the posting day; at the end of
        // the book, or on an entry without a valid date, the posting day itself is used.
        days.FindNearest({0, PostingDay});
        QDate day = days.Eof() ? PostingDay : days.FieldByName(QStringLiteral("DATE")).AsDate();
        if (!day.isValid())
            day = PostingDay;
        days.Close();
        // Done before the timers, as adding the masters is preparation.
        AddBenchMasters(codes.front(), day);

        std::vector<TGroupEmployee> columns;
        for (const QString &code : std::as_const(codes)) {
            TGroupEmployee employee;
            employee.Code = code;
            columns.push_back(employee);
        }
        const QString name = QStringLiteral("5  group schedule: a day of %1 employees")
                                 .arg(codes.size());
        int cells = 0;
        int masters = 0;
        for (int run = 0; run < m_repeats; ++run) {
            // A new schedule each run, so nothing read in the run before is still in it. Opening
            // it and setting its columns and date are left out of the time; loading the masters
            // and then reading the day are measured.
            TGroupSchedule group;
            group.Open();
            group.SetColumns(columns);
            group.CurrentDate = DateToYMD(day);
            auto start = BenchClock::now();
            group.LoadRepeatAppts();
            group.ReadAppts();
            Step(name).Engine << MsSince(start);
            cells = 0;
            masters = 0;
            // Columns and rows that hold appointments count from 1, while GroupRepeats counts from
            // 0, hence c - 1. Both totals are set to zero in each run, so the note shows one run's
            // counts and not their sum.
            for (int c = 1; c <= group.ColumnCount(); ++c) {
                masters += int(group.GroupRepeats[size_t(c - 1)].size());
                for (int r = 1; r < group.RowCount(); ++r)
                    cells += group.Cell(c, r).HasAppt() ? 1 : 0;
            }

            // The same rows by hand: the day's single appointments and each column's
            // masters, by their keys.
            start = BenchClock::now();
            // One read for the day and four for each employee's masters, so 19 employees make 1 +
            // 76 = 77 key reads.
            m_raw.Equal(PracticeTable::Appt, QStringLiteral("DATE"), {0, day}, true);
            for (const QString &code : std::as_const(codes)) {
                for (int kind = 1; kind <= 4; ++kind)
                    m_raw.Equal(PracticeTable::Appt, QStringLiteral("MASTER"), {kind, code}, true);
            }
            Step(name).Raw << MsSince(start);
        }
        Step(name).Note = QStringLiteral("%1 on %2: %3 cells, %4 masters")
                              .arg(codes.size())
                              .arg(day.toString(Qt::ISODate))
                              .arg(cells)
                              .arg(masters);
    }

    // -----------------------------------------------------------------------
    // 6. The weekly view: a week of the employee with 3 000 repeating masters
    // 7. The free-time search, Book All of three resources over 365 days, the third one
    //    blocked every day, so no slot is found and every day of each resource is read

    static constexpr const char *BenchBlock = "Bench block: all day";

    // A daily master that covers the employee's whole day, added once.
    void AddBenchBlock(const QString &employee, const QDate &from)
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_files.Appt);
        cursor.SetIndexName(QStringLiteral("MASTER"));
        cursor.Open();
        // Walks the employee's masters of kind 1 and stops when the key moves to another kind or
        // employee. The description marks the block; finding it ends the method, so repeated runs
        // do not pile up blocks.
        for (cursor.FindNearest({1, employee});
             !cursor.Eof() && cursor.FieldByName(QStringLiteral("REPEAT")).AsInteger() == 1
             && cursor.FieldByName(QStringLiteral("EMPLOYEE")).AsString() == employee;
             cursor.Next())
            if (cursor.FieldByName(QStringLiteral("DESC")).AsString() == QLatin1String(BenchBlock))
                return;
        cursor.Append();
        cursor.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
        cursor.FieldByName(QStringLiteral("RESOURCES")).SetAsString(employee + u',');
        cursor.FieldByName(QStringLiteral("REPEAT")).SetAsInteger(1);
        cursor.FieldByName(QStringLiteral("FREQUENCY")).SetAsInteger(1);
        // Starts a day early, so that the first day searched is already covered.
        cursor.FieldByName(QStringLiteral("DATE")).SetAsDate(from.addDays(-1));
        cursor.FieldByName(QStringLiteral("TIME")).SetAsInteger(1);
        // 1439 minutes from one minute past midnight reach exactly to the next midnight, which
        // leaves no quarter hour of the day free.
        cursor.FieldByName(QStringLiteral("LENGTH")).SetAsInteger(24 * 60 - 1);
        cursor.FieldByName(QStringLiteral("DESC")).SetAsString(QLatin1String(BenchBlock));
        cursor.Post();
    }

    void WeekAndFreeTime()
    {
        const QStringList codes = ScheduledCodes(4);
        // Four employees are needed: the first for the week view and the other three for the
        // search. With fewer, neither step is run.
        if (codes.size() < 4)
            return;
        const QDate day = PostingDay;
        AddBenchMasters(codes.front(), day);

        Progress(QStringLiteral("week view, %1 runs").arg(m_repeats));
        const QString week = QStringLiteral("6  week view: a week, 3 000 masters");
        int cells = 0;
        for (int run = 0; run < m_repeats; ++run) {
            TWeekSchedule schedule;
            schedule.Open();
            schedule.EmployeeCode = codes.front();
            schedule.CurrentDate = DateToYMD(day);
            auto start = BenchClock::now();
            // The employee and the dates are set before anything is read, because the masters and
            // appointments are loaded for them. The four calls are timed together as the work of
            // showing a week.
            schedule.SetEmployee();
            schedule.SetDates();
            schedule.LoadRepeatAppts();
            schedule.ReadAppts();
            Step(week).Engine << MsSince(start);
            cells = 0;
            for (int c = 1; c <= 7; ++c)
                for (int r = 1; r < schedule.RowCount(); ++r)
                    cells += schedule.Cell(c, r).HasAppt() ? 1 : 0;

            start = BenchClock::now();
            m_raw.Equal(PracticeTable::Employee, QStringLiteral("EMPLOYEE"), {codes.front()}, false, 1);
            // Uses the schedule's own seven dates, so both sides read the same week. Together with
            // the employee row and the four kinds of masters this makes 12 key reads.
            for (int d = 0; d < 7; ++d)
                m_raw.Equal(PracticeTable::Appt, QStringLiteral("DATE"),
                            {0, DayDate(schedule.WeekDays[size_t(d)])}, true);
            for (int kind = 1; kind <= 4; ++kind)
                m_raw.Equal(PracticeTable::Appt, QStringLiteral("MASTER"), {kind, codes.front()}, true);
            Step(week).Raw << MsSince(start);
        }
        Step(week).Note = QStringLiteral("%1: %2 cells").arg(codes.front()).arg(cells);

        // Not the employee with the 3 000 masters, whose book has no free row: the first
        // resource has free rows, so each is checked against the other two.
        const QStringList three = codes.mid(1, 3);
        // The third resource gets the block. Each free row of the first must then be checked
        // against the others and fails, which keeps the search going to its last day.
        AddBenchBlock(three.at(2), day);
        Progress(QStringLiteral("free-time search over a year, %1 runs").arg(m_repeats));
        const QString search = QStringLiteral("7  free-time search: Book All of 3, 365 days");
        int daysRead = 0;
        int offers = 0;
        int searchedDays = 0;
        for (int run = 0; run < m_repeats; ++run) {
            TDayBook book;
            book.Open();
            book.CurrentEmployee = three.front();
            book.CurrentDate = DateToYMD(day);
            auto start = BenchClock::now();
            // The masters are loaded before the search is made on the book, and their loading is
            // part of the measured time.
            book.LoadRepeatAppts();
            TFreeApptSearch free(book);
            SetYearSearch(free, day, three);
            free.Desc = QStringLiteral("Bench");
            // Takes the place of asking the user. Should a slot be found it is counted, and the
            // answer sends the search on to the next day without booking. The count is not reset
            // between runs, so the note shows the total of them all.
            free.AskBook = [&offers](const QString &, const QString &) {
                ++offers;
                return int(TFreeApptSearch::ChoiceNextDay);
            };
            free.Run();
            Step(search).Engine << MsSince(start);
            daysRead = free.DaysRead;

            // The same days' rows by hand: each searched day's appointments for each of
            // the three resources, and each resource's masters once.
            start = BenchClock::now();
            searchedDays = 0;
            // Both ends count, which makes 366 dates. From a Thursday these are 52 whole weeks
            // plus a Thursday and a Friday, or 262 weekdays; read three times each, with 12 reads
            // of masters, they come to 798 key reads.
            for (QDate d = day; d <= day.addDays(365); d = d.addDays(1)) {
                if (d.dayOfWeek() > 5)
                    continue;
                for (int resource = 0; resource < 3; ++resource)
                    m_raw.Equal(PracticeTable::Appt, QStringLiteral("DATE"), {0, d}, true);
                ++searchedDays;
            }
            for (const QString &code : three)
                for (int kind = 1; kind <= 4; ++kind)
                    m_raw.Equal(PracticeTable::Appt, QStringLiteral("MASTER"), {kind, code}, true);
            Step(search).Raw << MsSince(start);
        }
        // How soon "Open Time Found" lists its first slot: the first two resources, which
        // have free rows, searched a day at a time as the window does.
        QList<double> firstOffer;
        // A separate measurement that goes into the note and not into the samples of step 7. It
        // leaves out the blocked resource, as with it no offer would ever come.
        for (int run = 0; run < m_repeats; ++run) {
            TDayBook book;
            book.Open();
            book.CurrentEmployee = three.front();
            book.CurrentDate = DateToYMD(day);
            const auto start = BenchClock::now();
            book.LoadRepeatAppts();
            TFreeApptSearch free(book);
            SetYearSearch(free, day, three.mid(0, 2));
            free.Begin();
            // The condition does the work: each SearchDay takes one more day, and the loop ends at
            // the first offer or when there are no days left. The time is taken before End.
            while (free.Offers.empty() && free.SearchDay()) {
            }
            firstOffer << MsSince(start);
            free.End();
        }
        Step(search).Note =
            QStringLiteral("%1: %2 weekdays, %3 day reads, %4 offers; first offer of 2 in "
                           "%5 / %6 ms")
                .arg(three.join(u','))
                .arg(searchedDays)
                .arg(daysRead)
                .arg(offers)
                .arg(Median(firstOffer), 0, 'f', 1)
                .arg(Worst(firstOffer), 0, 'f', 1);
    }

    // A Book All search of quarter-hour slots, all day, over the year from day.
    static void SetYearSearch(TFreeApptSearch &free, const QDate &day, const QStringList &resources)
    {
        free.DateFrom = DateToYMD(day);
        // The last day is included, in line with the raw loop that runs up to day + 365.
        free.DateTo = DateToYMD(day.addDays(365));
        // From midnight to 23:59, written as hours and minutes in one number, like the appointment
        // times.
        free.TimeFrom = 0;
        free.TimeTo = 2359;
        free.ApptMinutes = 15;
        // Every code is followed by a comma, the last one too, in the form the bench's masters use
        // for RESOURCES: three codes A, B and C become "A,B,C,".
        free.Resources = resources.join(u',') + u',';
    }

    // -----------------------------------------------------------------------
    // 10. Lab orders of the administering provider DR01: Manage Orders opened, the review
    //     list of every patient opened, and an order run of 50 ready orders (each order's
    //     page and the manifest, previewed, the orders marked ordered)

    static constexpr int RunOrders = 50;

    void LabOrders()
    {
        const QString admin = QStringLiteral("DR01");
        const QString openOrders = QStringLiteral("10a Manage Orders: open");
        const QString openReview = QStringLiteral("10b Review Lab Results: open, all patients");
        const QString run = QStringLiteral("10c order run: %1 ready orders").arg(RunOrders);
        const int labs = PracticeTable::Labs;
        const QString ready =
            QStringLiteral("\"ADMIN\" = '%1' AND \"STATUS\" = '!'").arg(admin);
        // A small practice has too few ready orders for the run; the lists still open.
        const bool runnable =
            m_raw.Read(labs, QStringLiteral("LAB"), {}, {}, RunOrders, ready).size() >= RunOrders;
        if (!runnable)
            Progress(QStringLiteral("lab orders: the practice has too few ready orders to run"));
        Progress(QStringLiteral("lab orders, %1 runs").arg(m_repeats));
        // The order windows work for the current employee, so DR01 stands in while they are timed
        // and the earlier employee is put back afterwards.
        const QString saved = CurrentEmployee;
        CurrentEmployee = admin;
        // Reads the patient of each lab row by key, one read per row even when a patient comes up
        // twice.
        const auto patientsOf = [this](const QList<QVariantList> &rows) {
            const int patient = m_raw.Field(PracticeTable::Labs, QStringLiteral("PATIENT"));
            for (const QVariantList &row : rows)
                m_raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"),
                            {row.at(patient).toString().trimmed()}, false, 1);
        };
        for (int repeat = 0; repeat < m_repeats; ++repeat) {
            auto start = BenchClock::now();
            TOrdersForm *orders = TOrdersForm::Open();
            orders->resize(1000, 700);
            Paint(orders);
            Step(openOrders).Engine << MsSince(start);
            // Discarded after the time is stored, so closing is not measured and no earlier window
            // is left open in the next run.
            DiscardWindow(orders);
            start = BenchClock::now();
            const QList<QVariantList> listed = m_raw.Read(
                labs, QStringLiteral("DATE"), {}, {}, 0,
                QStringLiteral("\"ADMIN\" = '%1' AND \"STATUS\" <> 'F'").arg(admin));
            Step(openOrders).Raw << MsSince(start);
            Step(openOrders).Note = QStringLiteral("%1 orders").arg(listed.size());

            start = BenchClock::now();
            TLabReviewForm *review = TLabReviewForm::Open();
            review->resize(1000, 700);
            Paint(review);
            Step(openReview).Engine << MsSince(start);
            DiscardWindow(review);
            start = BenchClock::now();
            // The STATUS tag's key begins with a yes-or-no value, and searching for false with an
            // exclusive upper end picks out the labs not yet reviewed.
            const QByteArray low =
                m_raw.SearchKey(labs, QStringLiteral("STATUS"), {false}, true);
            const QList<QVariantList> unreviewed =
                m_raw.Read(labs, QStringLiteral("STATUS"), low, KeySuccessor(low), 0);
            patientsOf(unreviewed);
            Step(openReview).Raw << MsSince(start);
            Step(openReview).Note = QStringLiteral("%1 labs").arg(unreviewed.size());

            // Steps 10a and 10b have their figures by now; in a practice with fewer than 50 ready
            // orders step 10c simply does not appear in the table.
            if (!runnable)
                continue;
            // The run marks its orders; they are made ready again, untimed, for the next.
            start = BenchClock::now();
            TLabOrderRun orderRun;
            // Selects all of the provider's orders and then keeps the first 50. The selection is
            // part of the measured time whatever its size.
            orderRun.SelectOrders(admin);
            orderRun.Orders = orderRun.Orders.mid(0, RunOrders);
            if (!orderRun.PrintConnections(TLabOrderRun::PrintOrders | TLabOrderRun::PrintManifests,
                                           true))
                throw EDatabaseError(QStringLiteral("the order run stopped"));
            Step(run).Engine << MsSince(start);
            if (orderRun.Report)
                orderRun.Report->close();
            // Deletions asked for with deleteLater wait for an event loop, and none is running
            // here. Delivering them now frees the closed report before the next run.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QList<qint64> marked;
            // Gathers the record numbers of the orders just run. The loop relies on Equal adding
            // to the list it is given, so that marked ends up with the whole run.
            for (const TLabRunOrder &order : std::as_const(orderRun.Orders))
                m_raw.Equal(labs, QStringLiteral("LAB"), {order.Lab}, false, 1, {}, &marked);
            const auto setStatus = [this](const QList<qint64> &recnos, const char *status) {
                const int field = m_raw.Field(labs, QStringLiteral("STATUS"));
                for (qint64 recno : recnos)
                    m_raw.Update(labs, recno, [&](QVariantList &row) {
                        row[field] = QString::fromLatin1(status);
                    });
            };
            // Must come before the raw pass: that pass looks for orders whose status is "!", and
            // would not find the ones the run has just marked.
            setStatus(marked, "!");

            start = BenchClock::now();
            QList<qint64> recnos;
            const QList<QVariantList> rows =
                m_raw.Read(labs, QStringLiteral("LAB"), {}, {}, RunOrders, ready, &recnos);
            patientsOf(rows);
            patientsOf(rows); // the order pages and the manifest each read the patient
            // The hand-made counterpart of marking the orders, one update for each. Setting them
            // back to "!" comes after the time is stored.
            setStatus(recnos, "A");
            Step(run).Raw << MsSince(start);
            // Set here because Step made the entry as interactive; a run of 50 orders is judged by
            // its ratio only.
            Step(run).Interactive = false;
            setStatus(recnos, "!");
        }
        CurrentEmployee = saved;
    }

    // -----------------------------------------------------------------------
    // 8. The day book's ten-second reload of the busy employee's day: the repeating masters
    //    and the day read again, as every workstation does every ten seconds
    // 9. The monthly view's month of that employee

    void ReloadAndMonth()
    {
        const QStringList codes = ScheduledCodes(1);
        if (codes.isEmpty())
            return;
        const QDate day = PostingDay;
        AddBenchMasters(codes.front(), day);
        const QDate first(day.year(), day.month(), 1);
        // For January this is the 1st plus 30 days, the 31st.
        const QDate last = first.addDays(first.daysInMonth() - 1);

        Progress(QStringLiteral("day book reload, %1 runs").arg(m_repeats));
        const QString reload = QStringLiteral("8  day book: ten-second reload of a day");
        int dayRows = 0;
        int masters = 0;
        // One open book for all runs, unlike the other schedule steps, since a reload happens in a
        // window that is already up. Each pass loads the masters and the day again over what it
        // holds.
        TDayBook book;
        book.Open();
        book.CurrentEmployee = codes.front();
        book.CurrentDate = DateToYMD(day);
        for (int run = 0; run < m_repeats; ++run) {
            auto start = BenchClock::now();
            book.LoadRepeatAppts();
            book.ReadAppts();
            Step(reload).Engine << MsSince(start);
            dayRows = book.SlotCount;
            masters = book.RepeatCount;

            start = BenchClock::now();
            // Six key reads: the employee, the day's single appointments and the four kinds of
            // masters.
            m_raw.Equal(PracticeTable::Employee, QStringLiteral("EMPLOYEE"), {codes.front()}, false, 1);
            m_raw.Equal(PracticeTable::Appt, QStringLiteral("DATE"), {0, day}, true);
            for (int kind = 1; kind <= 4; ++kind)
                m_raw.Equal(PracticeTable::Appt, QStringLiteral("MASTER"), {kind, codes.front()}, true);
            Step(reload).Raw << MsSince(start);
        }
        book.Close();
        Step(reload).Note = QStringLiteral("%1 on %2: %3 rows, %4 masters")
                                .arg(codes.front(), day.toString(Qt::ISODate))
                                .arg(dayRows)
                                .arg(masters);

        Progress(QStringLiteral("monthly view, %1 runs").arg(m_repeats));
        const QString month = QStringLiteral("9  monthly view: a month");
        int entries = 0;
        for (int run = 0; run < m_repeats; ++run) {
            // A new view each run, opened before the timer starts, so each pass fills an empty
            // month.
            TMonthView view;
            view.Open();
            view.CurrentEmployee = codes.front();
            view.CurrentDate = DateToYMD(day);
            auto start = BenchClock::now();
            view.LoadRepeatAppts();
            view.DrawMonth();
            view.ReadAppts();
            Step(month).Engine << MsSince(start);
            entries = 0;
            for (const auto &row : view.CellEntries)
                for (const QStringList &cell : row)
                    entries += int(cell.size());

            // The month's appointments and tasks as key ranges, and the masters, by keys.
            start = BenchClock::now();
            m_raw.Equal(PracticeTable::Employee, QStringLiteral("EMPLOYEE"), {codes.front()}, false, 1);
            // Reads from one key up to and including another. KeySuccessor turns the last day's
            // key into an exclusive end just behind it, so entries on the last day of the month
            // are kept.
            const auto range = [this](int table, const QString &tag, const QVariantList &from,
                                      const QVariantList &to) {
                m_raw.Read(table, tag, m_raw.SearchKey(table, tag, from, true),
                           KeySuccessor(m_raw.SearchKey(table, tag, to, true)), 0);
            };
            // Kind 0 in the MASTER order holds the employee's appointments that do not repeat,
            // sorted by date, so one range covers the month without touching other employees.
            range(PracticeTable::Appt, QStringLiteral("MASTER"), {0, codes.front(), first},
                  {0, codes.front(), last});
            range(PracticeTable::Task, QStringLiteral("EMPLOYEE"), {codes.front(), first},
                  {codes.front(), last});
            for (int kind = 1; kind <= 4; ++kind)
                m_raw.Equal(PracticeTable::Appt, QStringLiteral("MASTER"), {kind, codes.front()}, true);
            Step(month).Raw << MsSince(start);
        }
        Step(month).Note = QStringLiteral("%1, %2: %3 entries")
                               .arg(codes.front(), first.toString(QStringLiteral("yyyy-MM")))
                               .arg(entries);
    }

    // -----------------------------------------------------------------------

    void Print()
    {
        // The widths 46, 10, 9, 10, 9 and 6 are repeated in the row format below; change them in
        // both places or the columns drift apart.
        m_out << QStringLiteral("\n%1 | %2 | %3 | %4 | %5 | %6 | %7\n")
                     .arg(QStringLiteral("step").leftJustified(46))
                     .arg(QStringLiteral("median ms").rightJustified(10))
                     .arg(QStringLiteral("worst ms").rightJustified(9))
                     .arg(QStringLiteral("raw median").rightJustified(10))
                     .arg(QStringLiteral("raw worst").rightJustified(9))
                     .arg(QStringLiteral("ratio").rightJustified(6))
                     .arg(QStringLiteral("aim"));
        // The ratio is printed with one decimal but judged unrounded, so 2.04 shows as 2.0 and
        // still reads MISSED.
        for (const TStep &step : std::as_const(m_steps)) {
            m_out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7%8\n")
                         .arg(step.Name.leftJustified(46))
                         .arg(Median(step.Engine), 10, 'f', 2)
                         .arg(Worst(step.Engine), 9, 'f', 2)
                         .arg(Median(step.Raw), 10, 'f', 2)
                         .arg(Worst(step.Raw), 9, 'f', 2)
                         .arg(step.Ratio(), 6, 'f', 1)
                         .arg(step.Met() ? QStringLiteral("met") : QStringLiteral("MISSED"))
                         .arg(step.Note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(step.Note));
        }
        m_out << QStringLiteral("aims: interactive steps (1, 2) under %1 ms and within %2x of "
                                "the raw SQL; posts (3, 4) within %2x\n")
                     .arg(InteractiveAimMs)
                     .arg(RatioAim);
    }

    void PrintPlans()
    {
        // The two databases word the request differently and also answer differently: PostgreSQL
        // gives the plan text in its first column, SQLite in its last. The reading loop at the end
        // picks the column to match.
        const bool pg = m_db.IsPostgres();
        const QString explain = pg ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ");
        const auto info = m_raw.Info(PracticeTable::Patient);
        const auto lines = m_raw.Info(PracticeTable::Tran);
        const QString name = Quote(m_raw.Tag(*info, QStringLiteral("NAME")).Column);
        const QString patient = Quote(m_raw.Tag(*lines, QStringLiteral("PATIENT")).Column);
        // Each query has exactly two placeholders, the low key and the exclusive high key, because
        // the loop below binds two values to every one of them.
        const QList<QPair<QString, QString>> queries = {
            {QStringLiteral("patient list screen by name"),
             QStringLiteral("SELECT * FROM %1 WHERE %2 >= ? AND %2 < ? AND %3 ORDER BY %2, %4 LIMIT 30")
                 .arg(PracticeSql(PracticeTable::Patient), name, QLatin1String(ListFilter),
                      Quote(RecnoColumn))},
            {QStringLiteral("count of a name range (what a grid model reads to size its scroll bar)"),
             QStringLiteral("SELECT count(*) FROM %1 WHERE %2 >= ? AND %2 < ? AND %3")
                 .arg(PracticeSql(PracticeTable::Patient), name, QLatin1String(ListFilter))},
            {QStringLiteral("ledger lines of a patient"),
             QStringLiteral("SELECT * FROM %1 WHERE %2 >= ? AND %2 < ? ORDER BY %2, %3")
                 .arg(PracticeSql(PracticeTable::Tran), patient, Quote(RecnoColumn))},
        };
        const QByteArray low = m_raw.SearchKey(PracticeTable::Patient, QStringLiteral("NAME"),
                                               {m_commonPrefix.toUpper()}, true);
        const QByteArray lineLow = m_raw.SearchKey(PracticeTable::Tran, QStringLiteral("PATIENT"),
                                                   {m_patient}, false);
        m_out << QStringLiteral("\nPlans (%1)\n").arg(explain.trimmed());
        for (int i = 0; i < queries.size(); ++i) {
            // The choice goes by position: the first two queries search by name and the third by
            // patient. A query added to the list has to keep that order or change this test.
            const QByteArray from = i < 2 ? low : lineLow;
            m_out << QStringLiteral("\n%1\n  %2\n").arg(queries[i].first, queries[i].second);
            TStatementLease statement(m_db.Driver(), explain + queries[i].second);
            statement->Bind({{from, KeyDef}, {KeySuccessor(from), KeyDef}});
            statement->Exec();
            while (statement->Next())
                m_out << QStringLiteral("    %1\n")
                             .arg(statement->NaturalValue(pg ? 0 : statement->ColumnCount() - 1)
                                      .toString());
        }
    }

    TFileForm &m_files;
    // Declared before m_raw on purpose: members are initialised in the order of declaration, and
    // m_raw is built from m_db.
    TDatabase &m_db;
    bool m_trace = false;
    QSet<int> m_only;
    TRaw m_raw;
    int m_repeats;
    int m_posts;
    QStringList m_workerArguments;
    QTextStream &m_out;
    QList<TStep> m_steps;

    QString m_patient;
    qint64 m_patientLines = 0;
    TPatientRef m_head;
    // The codes of the family without the subject patient; it may be empty, which the posting
    // steps allow for.
    QStringList m_members;
    QString m_commonPrefix;
    QString m_rarePrefix;
    int m_commonMatches = 0;
    int m_rareMatches = 0;
    QString m_chargeCode;
    TMoney m_fee;
};

// The program's windows and rules as the program registers them, with nothing that
// would wait for a person.
void PrepareProgram()
{
    // Needed before the first post, since these rules do the rolling up of bill, patient and
    // family. Posting workers come through here as well, so they post under the same rules as the
    // parent.
    InstallLedgerRules();
    RegisterPatientForms();
    // Goes into USER_CODE of every line posted, by the data module or by hand.
    CurrentEmployee = QStringLiteral("ADMIN");
    // Alerts are answered unseen for the whole run.
    static TDialogRecorder alerts(TDialogRecorder::OnlyEach);
    alerts.AnswerEach<TAlertForm>([](TAlertForm &) {});
}

// The offscreen platform says so each time a window asks it for what only a screen does.
void DropPlatformNotes(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Only warnings that begin with this text are dropped. Everything else is still written to
    // standard error, because installing a handler replaces Qt's own output.
    if (type == QtWarningMsg && text.startsWith(QStringLiteral("This plugin does not support")))
        return;
    QTextStream(stderr) << text << Qt::endl;
}

} // namespace

// Parses the options, opens the practice and then acts either as a posting worker or as the bench
// itself. Exit codes: 0 for a finished run, 1 for a database error, a failed worker or disagreeing
// totals, and 2 for arguments that cannot be used.
int main(int argc, char *argv[])
{
    // Has to come before QApplication, which picks its platform while it is being built. A
    // platform already chosen in the environment is respected.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(DropPlatformNotes);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the front desk's windows and posts on a practice made by quil_genpractice, "
        "beside raw SQL through the same driver."));
    parser.addHelpOption();
    const TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption repeatsOption(QStringLiteral("repeats"),
                                           QStringLiteral("Runs of each step (default 5)."),
                                           QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption postsOption(
        QStringLiteral("posts"),
        QStringLiteral("Posts of each process in the two-process step (default 500; 0 skips)."),
        QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption plansOption(QStringLiteral("plans"),
                                         QStringLiteral("Also print the plans of the key reads."));
    const QCommandLineOption traceOption(
        QStringLiteral("trace"),
        QStringLiteral("Also write every statement to standard error, each step's end marked."));
    QCommandLineOption workerOption(QStringLiteral("worker"),
                                    QStringLiteral("Internal: post as one process on a patient."),
                                    QStringLiteral("patient"));
    workerOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption onlyOption(
        QStringLiteral("only"),
        QStringLiteral("Run only these step groups, by number (e.g. 1,2); default all."),
        QStringLiteral("groups"));
    parser.addOptions(
        {repeatsOption, postsOption, plansOption, traceOption, workerOption, onlyOption});
    // Ends the program by itself for --help and for options it does not know.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool repeatsOk = false;
    bool postsOk = false;
    const int repeats = parser.value(repeatsOption).toInt(&repeatsOk);
    const int posts = parser.value(postsOption).toInt(&postsOk);
    // A text that is no number fails through the flags, not by its value, as toInt would answer 0,
    // which is a valid number of posts.
    if (!repeatsOk || repeats < 1 || !postsOk || posts < 0) {
        err << "--repeats takes a whole number of at least 1, --posts one of at least 0\n";
        return 2;
    }
    TPracticeLocation location;
    QString why;
    if (!locationOptions.Read(parser, location, why)) {
        err << why << "\n";
        return 2;
    }
    // A posting worker's output is its figures alone: its parent reads them.
    if (!parser.isSet(workerOption))
        out << RunHeading(location) << Qt::endl;

    try {
        // Declared before the data module so that it is destroyed after it, whichever way the
        // block is left.
        TBenchHost host;
        std::unique_ptr<TFileForm> files = StartPractice(location, host);
        PrepareProgram();
        // Messages a window would show are answered and counted, never waited for.
        TMessageRecorder messages;
        // A worker leaves here with its one line of figures, before any bench is made, so it never
        // starts workers in its turn.
        if (parser.isSet(workerOption)) {
            TRaw raw(*files->Database());
            const TPatientRef patient = ReadPatientRef(raw, parser.value(workerOption));
            const QList<QVariantList> codes = raw.Read(
                PracticeTable::Code, QStringLiteral("CODE"),
                raw.SearchKey(PracticeTable::Code, QStringLiteral("CODE"), {QStringLiteral("1")},
                              true),
                {}, 1);
            const QString code =
                ValueOf(raw, PracticeTable::Code, codes.value(0), QStringLiteral("CODE"))
                    .toString()
                    .trimmed();
            const TMoney fee =
                MoneyOf(ValueOf(raw, PracticeTable::Code, codes.value(0), QStringLiteral("FEE")));
            const TPostRun run = PostRounds(*files, patient, code, fee, posts);
            // Finish takes the figures out of this line by position, so its words and their order
            // are fixed between the two.
            out << QStringLiteral("posts %1 ms %2 retries %3\n")
                       .arg(run.Posts)
                       .arg(run.Ms, 0, 'f', 3)
                       .arg(run.Retries);
            return 0;
        }
        out << QStringLiteral("== frontdeskbench, %1, %2 runs of each step ==\n")
                   .arg(location.Engine)
                   .arg(repeats);
        out.flush();
        // The location arguments are passed on so that the workers open the practice this process
        // has open.
        TFrontDeskBench bench(*files, repeats, posts, locationOptions.Arguments(parser), out);
        // Stays empty when the option is not given, which Wanted takes as all groups. Blanks
        // around a number and empty entries are tolerated, so "1, 2," means groups 1 and 2.
        QSet<int> only;
        for (const QString &group : parser.value(onlyOption).split(u',', Qt::SkipEmptyParts))
            only.insert(group.trimmed().toInt());
        bench.SetOnly(only);
        const bool agreed = bench.Run(parser.isSet(plansOption), parser.isSet(traceOption));
        // The windows go before the data module does, as files is destroyed only at the end of
        // this block. Deleting a null pointer does nothing, so a run that never made them passes
        // through.
        delete PatientForm;
        delete PatientList;
        // The count shows that a window wanted to say something during the run, which would
        // otherwise go unnoticed because the messages were answered unseen.
        if (messages.Count() > 0) {
            out << QStringLiteral("%1 messages were answered on the way; the last: %2\n")
                       .arg(messages.Count())
                       .arg(messages.Last().text);
        }
        out.flush();
        if (!agreed) {
            err << "the run did not finish cleanly or the totals disagree afterwards\n";
            return 1;
        }
    } catch (const EDatabaseError &error) {
        // Standard error is also what the parent reads when a worker fails, so this line becomes
        // the reason it reports for step 4.
        err << location.Engine << ": " << error.Message() << "\n";
        return 1;
    }
    return 0;
}
