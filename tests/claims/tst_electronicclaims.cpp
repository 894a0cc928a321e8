/*
 * Runs electronic claim files end to end against a practice database and checks the result in
 * three places: the file on disk, the bill and batch rows, and the messages shown. A test adds
 * bills, sets up a claim run with a pinned clock and a recording device, runs it with the dialog
 * answered, and parses the file back into segments. The same program started with --child plays
 * another workstation, which is killed at a chosen stage or races a second one for the same bills.
 * The tests share one practice, one temporary data folder and the global tables; bills, their
 * lines and batches are emptied before each test. Patients, contacts, the practice row and claim
 * forms persist between tests, which is why many tests undo their changes in a scope guard.
 */
#include "../data/fixturehelpers.h"
#include "../reports/recordingdevice.h"
#include "../reports/reportfixture.h"
#include "x12hierarchy.h"
#include "x12reader.h"

#include "billing/billnumbering.h"
#include "claims/claimexchange.h"
#include "claims/claimfilejournal.h"
#include "claims/claimformats.h"
#include "claims/claimnumbering.h"
#include "claims/claimrun.h"
#include "claims/claimrunlock.h"
#include "claims/claimsforms.h"
#include "claims/formclaimbatchlist.h"
#include "claims/insurance.h"
#include "claims/printinsuranceform.h"
#include "data/defaultdatafile.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/versionupgrade.h"
#include "data/views/tablemodel.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/messagerecorder.h"
#include "framework/moneytext.h"
#include "reports/insurancefileform.h"
#include "reports/reportform.h"
#include "shell/mainform.h"
#include "testpaths.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>

namespace {

// Handed to each run's engine as its clock, so what the run takes from that clock is the same
// whenever the tests are run. The moment lies after the date AddBill gives its bills, 1 February
// 2024.
QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5));
}

// A file that cannot be opened reads as an empty array, the same as an empty file. Where that
// difference matters the caller also asks QFile::exists, as noClaimsNoFile does.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever stood under the path. QVERIFY inside a helper returns from the helper alone: a
// file that cannot be opened marks the test as failed, but the calling test goes on to its next
// statement.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The tag is element 0, so value(n) is the element X12 numbers n. Empty elements are kept, which
// holds the positions: in "NM1*IL*1*GRAY*GUS****MI*XYZ123" value(3) is GRAY and value(9) is
// XYZ123.
QStringList Elements(const QString &segment)
{
    return segment.split(u'*');
}

// A bill another workstation has in edit, holding its record lock until this goes.
class THeldBill
{
public:
    // Opens the bill table over a connection of its own, since a lock taken on the practice's
    // connection would not stand for another workstation. A bill that is not found is not edited,
    // and Held then answers false instead of the constructor failing.
    THeldBill(const TConnectionParams &practice, qint64 bill)
        : m_db(FrontDesk(practice)), m_bills(&m_db)
    {
        m_bills.SetTableName(FileForm->Invoice->TableName());
        m_bills.SetIndexName(QStringLiteral("INVOICE"));
        m_bills.Open();
        if (m_bills.FindKey({bill}))
            m_bills.Edit();
    }
    // The edit is cancelled, not posted, so the hold ends without writing to the bill. The state
    // is checked first because the constructor leaves the table in browse state when it found no
    // bill.
    ~THeldBill()
    {
        if (m_bills.State() != TDataSetState::Browse)
            m_bills.Cancel();
    }
    // Asserted by the tests after building the object: without it a test could pass merely because
    // the hold was not taken.
    bool Held() const { return m_bills.State() == TDataSetState::Edit; }

private:
    // Takes the parameters by value, so the practice's own are not renamed. The holder name set
    // here is the one a refused run shows, as in "is in use on FRONT DESK".
    static TConnectionParams FrontDesk(TConnectionParams params)
    {
        params.Holder = QStringLiteral("FRONT DESK");
        return params;
    }
    // Declared before the table that points to it: members are built in this order and destroyed
    // in reverse, so the table is gone before its connection closes.
    TDatabase m_db;
    TTable m_bills;
};

// A claim file template writing one CLM segment per claim into the data folder.
QString KillTemplate()
{
    // For bills 2401 and 2402 the file holds "ST*837*0001~CLM*2401~CLM*2402~". The bill number
    // ends its segment, which ClaimsInFiles counts on when it turns the rest of the segment into a
    // number. The name must keep matching KILL*.CLM, the pattern by which the claim files are
    // counted and removed.
    return QStringLiteral("[FORMOPTIONS]\nFORMTYPE=ANSI\nFILE=KILL.CLM\n[END\n"
                          "[HEADER]\n[\"ST*837*0001~\",0,0,0,,1];\n[END\n"
                          "[CLAIMINFORMATION]\n[\"CLM*\"+BILL:INVOICE+\"~\",0,0,0,,1];\n[END\n");
}

// A claim file template writing one "CLAIM" line per claim, in the paper layout.
QString PlainKillTemplate()
{
    // Without FORMTYPE=ANSI, so the run goes through the other kind of form. KILLTXT.CLM still
    // matches KILL*.CLM, and ClaimsInFiles reads its "CLAIM 2501" lines as it reads CLM segments,
    // so both forms pass the same checks.
    return QStringLiteral("[FORMOPTIONS]\nFILE=KILLTXT.CLM\n[END\n"
                          "[PATIENTINFORMATION]\n[\"CLAIM \"+BILL:INVOICE,0,0,2,,0];\n[END\n");
}

// The other workstation runs the claim form QUIL_CHILD_FORM into QUIL_CHILD_ROOT. "claims": it
// is killed (SIGKILL) as the run reaches the stage QUIL_CHILD_STAGE. "race": it says READY,
// runs when a line comes on its input, and says "RESULT" and the run's messages.
int RunChild()
{
    // The exit code tells the parent what happened: 3 for an unknown mode, 4 when the file form
    // aborted, 2 for an exception, 5 when a run to be killed came to its end, 0 for a finished
    // race. In "claims" mode success is none of these but death by the signal.
    try {
        const QString mode = qEnvironmentVariable("QUIL_CHILD_MODE");
        if (mode != u"claims" && mode != u"race")
            return 3;
        const TConnectionParams params = TEngineFixture::ChildParams();
        ResetProgramValues();
        ProgramFolder = TestDefaultsDir() + u'/';
        QTemporaryDir pgRoot;
        // DataRoot is set twice. While the file form is created it is the database's own folder
        // for SQLite, or an empty temporary folder for another engine; once the form stands it is
        // switched to the parent's folder, so that the claim file lands where the parent looks for
        // it.
        DataRoot = (params.Kind == TConnectionParams::Engine::Sqlite ? params.DataRoot
                                                                     : pgRoot.path())
                   + u'/';
        TFakeFileFormHost host;
        TFileForm form(&host);
        form.SetConnectionParams(params);
        form.FileFormCreate(TFileFormSender::ProgramStart);
        if (form.Aborted)
            return 4;
        DataRoot = qEnvironmentVariable("QUIL_CHILD_ROOT") + u'/';
        const QString named = qEnvironmentVariable("QUIL_CHILD_STAGE");
        // A name not listed here, or none, falls through to Written. A misspelt stage therefore
        // kills the run at Written without complaint, so the names must match those in
        // killedRun_data. Race mode does not use the stage.
        const TClaimFileStage stage = named == u"billed"    ? TClaimFileStage::Billed
                                      : named == u"billing" ? TClaimFileStage::Billing
                                      : named == u"moved"   ? TClaimFileStage::Moved
                                      : named == u"placed"  ? TClaimFileStage::Placed
                                                            : TClaimFileStage::Written;
        // The same settings as the test class's Prepare, repeated because that is a member of a
        // class this process does not create. Keep the two alike, or the child's run will differ
        // from the parent's in more than its fate.
        TClaimRun run;
        run.Options.FormCode = run.Options.InsFormCode = qEnvironmentVariable("QUIL_CHILD_FORM");
        run.Options.Electronic = true;
        run.BatchNumber = 57;
        run.Engine.Clock = PinnedNow;
        run.PrepareReport = [](TInsurance &report) {
            report.NoPrinterDialog = true;
            report.Controller = std::make_unique<TRecordingDevice>();
        };
        TDialogRecorder dialogs;
        dialogs.Answer(TInsuranceFileForm::OkResult);
        TMessageRecorder messages;
        if (mode == u"race") {
            // Flushed at once by endl so the parent can see it through the pipe. The slow part,
            // opening the practice, is over by now; the child then blocks in getline, so two
            // children released together start their runs close enough to collide.
            std::cout << "READY" << std::endl;
            std::string line;
            std::getline(std::cin, line);
            ShowClaimRun(run);
            // Newlines become spaces so the whole answer stays on one line of output. "0 claim(s)
            // processed.\nNo claims were selected..." comes out as "RESULT 0 claim(s) processed.
            // No claims were selected...", the form twoStationsAtOnce compares with.
            std::cout << "RESULT " << Texts(messages).join(u'|').replace(u'\n', u' ').toStdString()
                      << std::endl;
            return 0;
        }
        // SIGKILL cannot be caught, so no destructor, rollback or unlock of this process runs.
        // Files, journal row and locks stay just as they were at the stage, as they would after a
        // power cut; an exception or exit here would tidy up first and prove nothing.
        run.AtFileStage = [stage](TClaimFileStage reached) {
            if (reached == stage)
                std::raise(SIGKILL);
        };
        ShowClaimRun(run);
        // Reached when the run ended by itself. The parent expects a crash exit, so the normal
        // exit with code 5 fails its check, and this text on the error stream is what it prints as
        // the reason.
        std::cerr << "the run ended without reaching its stage: "
                  << Texts(messages).join(u'|').toStdString() << std::endl;
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 5;
}

} // namespace

// Qt Test calls the private slots in the order they are declared, with init before each of them
// and before each data row. The common cast is built once in initTestCase: payer INSA, guarantor
// G1, patients P1 (insured through G1), P2 and P3 (insured in their own names), and providers DR1
// to DR3. Tests that need other people add them and delete them again.
class TstElectronicClaims : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    // Serves as DataRoot for the whole class, so claim files, backups, hidden work folders and the
    // exchange folders all land here, and the folder goes with the object.
    QTemporaryDir m_root;
    // DataRoot is a program-wide variable; its former value is kept here from initTestCase and put
    // back in cleanupTestCase.
    QString m_oldRoot;

    // Also the source for putting one field back: incompleteClaimsRefused blanks a field of the
    // practice and restores it from this map. A value changed here thus changes both the start and
    // the restored state.
    static QVariantMap PracticeRow()
    {
        return {{"ADDRESS1", "1 Lake Road"}, {"CITY", "Lakeside"},    {"STATE", "MN"},
                {"ZIP", "55101-1234"},       {"NPI", "1234567893"},   {"EID", "41-1234567"},
                {"PHONE", "(612) 555-0100"}};
    }

    // Fields come back as the practice shows them, so the tests compare dates as text in the
    // ShortDateFormat set in initTestCase, for example "03/05/2024", and test for "no date" with
    // an empty string.
    QVariantMap Bill(qint64 number)
    {
        return KeyedRow(*FileForm->Invoice, QStringLiteral("INVOICE"), {number});
    }

    // TYPE "S" is the type the shipped 837 row carries, as shippedTemplate checks. The code
    // doubles as the description.
    void AddForm(const QString &code, const QString &text)
    {
        AddThroughOwnCursor(*FileForm->ReportHeader, {{"CODE", code}, {"TYPE", "S"},
                                                      {"DESC", code}, {"FORMDATA", text}});
    }

    // A bill billed to INSA on level 1, with its charge lines.
    void AddBill(qint64 number, const QVariantMap &fields, const QStringList &charges = {"10.00"})
    {
        // The defaults make a bill that is due and complete: pending, to be billed on level 1 to
        // INSA, insured through G1, with one diagnosis that the charge line points to. Tests state
        // just what departs from that.
        QVariantMap row{{"INVOICE", number},   {"PATIENT", "P1"},      {"EMPLOYEE", "DR1"},
                        {"CLIENTTYPE", "G"},   {"CLIENT", "G1"},       {"DATE", QDate(2024, 2, 1)},
                        {"PENDING", "Y"},      {"PRINT_FLAG", "N"},    {"INS1_CODE", "INSA"},
                        {"INS1_BILL", true},   {"INS1_GTYPE", "G"},    {"INS1_GUAR", "G1"},
                        {"INS1_ID", "XYZ123"}, {"DIAG1", "J06.9"}};
        // Inserting a map overwrites the keys already there, so the caller's fields win over the
        // defaults: {"INS1_BILL", false} turns the due level off. It has to come after the
        // defaults for that reason.
        row.insert(fields);
        AddThroughOwnCursor(*FileForm->Invoice, row);
        // Items are numbered from 1 in list order, so {"10.00", "15.50"} gives item 1 and item 2.
        // The line control numbers in the file are built from these items.
        int item = 0;
        for (const QString &amount : charges)
            AddThroughOwnCursor(*FileForm->Tran,
                                {{"INVOICE", number}, {"ITEM", ++item}, {"CODE", "99213"},
                                 {"CODE_TYPE", "CH"}, {"EXTENDED", amount}, {"UNITS", 1},
                                 {"DIAG", "1"}, {"DATE", QDate(2024, 2, 1)}});
    }

    // Overwrites the batch number with 57. A caller that needs another batch sets it after this
    // call, and the tests working through the claim window save the window's number before and
    // restore it after.
    void Prepare(TClaimRun &run, const QString &form)
    {
        run.Options.FormCode = form;
        run.Options.InsFormCode = form;
        run.Options.Electronic = true;
        run.BatchNumber = 57;
        run.Engine.Clock = PinnedNow;
        // Keeps the run away from a real printer: no printer dialog, and a device that records
        // what is drawn.
        run.PrepareReport = [](TInsurance &report) {
            report.NoPrinterDialog = true;
            report.Controller = std::make_unique<TRecordingDevice>();
        };
    }

    // Runs the claim form, answering "Electronic File Creation" with its own name.
    QList<TRecordedMessage> Run(TClaimRun &run)
    {
        // The recorders stand in for the dialog and the message boxes while they live, so they
        // must be created before ShowClaimRun and last until it returns. Without the answer the
        // run would have no reply to its file dialog.
        TDialogRecorder dialogs;
        dialogs.Answer(TInsuranceFileForm::OkResult);
        TMessageRecorder messages;
        ShowClaimRun(run);
        // A run need not leave a report, hence the check. Closing it only schedules its deletion,
        // and no event loop runs here, so the pending deletions are carried out by hand; otherwise
        // a report of this run could live on into the next one.
        if (run.LastReport)
            run.LastReport->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return messages.Messages();
    }

    // Looks for the tables claim00 to claim99 and nsf00 to nsf99, the number padded to two digits
    // (7 becomes "claim07"). Each run takes a pair and has to drop it again, after a refusal or an
    // error too, which the tests check by this returning false.
    bool WorkTablesLeft()
    {
        TDatabase &db = *FileForm->Database();
        for (int n = 0; n < 100; ++n)
            for (const char *family : {"claim", "nsf"})
                if (db.TableExists(QLatin1String(family) + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'))))
                    return true;
        return false;
    }

    // Shorthand for the commonest change, fields of one bill found by its number.
    void SetRow(qint64 bill, const QVariantMap &values)
    {
        SetFields(*FileForm->Invoice, QStringLiteral("INVOICE"), {bill}, values);
    }

    QString Exchange(const char *name) const { return m_root.filePath(QLatin1String(name)); }

    // Sets fields of the row of a shared table found by the key fields.
    void SetFields(TTable &shared, const QString &keyFields, const QVariantList &key,
                   const QVariantMap &values)
    {
        // Works on a cursor of its own with the shared table's settings, so the shared table's
        // position and index stay as they are; the refresh at the end lets it see the new values.
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        // A key that is not found ends this helper with nothing changed and the test marked as
        // failed. The calling test still goes on, so later failures may just be consequences of
        // this one.
        QVERIFY(cursor.Locate(keyFields, key));
        cursor.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
        cursor.Post();
        shared.Refresh();
    }

    // Runs the shipped 837 into a fresh file and reads it back with the independent parser.
    TParsedX12 RunShipped837(QList<TRecordedMessage> &messages)
    {
        const QString path = m_root.filePath(QStringLiteral("837P.CLM"));
        // Two reasons: a claim file still standing under the name can make the run refuse to
        // write, as runAgainAfterUnsentFile shows, and without the removal a run that wrote
        // nothing would be judged by the file of an earlier test.
        QFile::remove(path);
        TClaimRun run;
        Prepare(run, QStringLiteral("ANSI837P"));
        messages = Run(run);
        // No file gives an empty result with no segments and no diagnostic, so a test that expects
        // claims must look at the message or the segments, not just at the diagnostic.
        if (!QFile::exists(path))
            return {};
        return ParseX12(path);
    }

    // The shipped 837 as the program folder holds it.
    static QString Shipped837()
    {
        // Gives the FORMDATA text untouched, line ends included, because the callers cut and
        // replace parts of it by exact text. Empty when the data file has no such form.
        const TDefaultDataFile forms(QStringLiteral("forms1.json"));
        for (const QJsonObject &row : forms.Rows())
            if (TDefaultDataFile::Text(row, QStringLiteral("CODE")) == u"ANSI837P")
                return row.value(QStringLiteral("FORMDATA")).toString();
        return {};
    }

    // The service line's control number, as the shipped 837 writes it.
    static QString LineControlBlock()
    {
        // Must match the shipped template character for character, including the CR LF line ends:
        // it is removed by plain text replacement. The callers first check that the shipped text
        // contains it, so a reworded template fails loudly there instead of leaving the "earlier"
        // text unchanged.
        return QStringLiteral("[IF ANSI:LINE_CTRL<>NULL]\r\n"
                              "[\"REF*6R*\"+ANSI:LINE_CTRL+\"~\",0,0,0,,1];\r\n[END\r\n");
    }

    // The 837 as shipped before it named the claim's other payers, with the adjustments at
    // the end of the claim and of each line.
    static QString WithoutOtherPayers(const QString &shipped)
    {
        QString text = shipped;
        for (const char *section : {"OTHERPAYER", "LINEOTHERPAYER"}) {
            // The opening bracket is part of the search text, which keeps "[OTHERPAYER]" from
            // being found inside "[LINEOTHERPAYER]". The end mark includes the blank line after
            // it, so cutting a section leaves no gap behind.
            const QString start = QStringLiteral("[%1]\r\n").arg(QLatin1String(section));
            const QString end = QStringLiteral("[END %1]\r\n\r\n").arg(QLatin1String(section));
            const qsizetype from = text.indexOf(start), to = text.indexOf(end);
            // A section that is not there is passed over, not reported.
            // upgradeBringsLineControlNumbers therefore checks that the result differs from the
            // shipped text.
            if (from >= 0 && to > from)
                text.remove(from, to + end.size() - from);
        }
        for (const char *section : {"CLAIMINFORMATION", "SERVICEDETAIL"}) {
            const QString end = QStringLiteral("[END %1]").arg(QLatin1String(section));
            // Puts the adjustments line directly before the end mark, making it the last thing
            // printed for the claim and for each service line.
            text.replace(end, QStringLiteral("[{ADJUSTMENTS},0,0,0,,1];\r\n") + end);
        }
        return text;
    }

    // The segments of the claim CLM01 bill, from its CLM up to the next claim, level or
    // trailer.
    static QStringList ClaimSegments(const QStringList &s, qint64 bill)
    {
        // The star after the number closes it, so bill 260 does not match the claim of bill 2601.
        // With no such claim the first loop runs to the end and the result is empty.
        const QString start = QStringLiteral("CLM*%1*").arg(bill);
        qsizetype i = 0;
        while (i < s.size() && !s[i].startsWith(start))
            ++i;
        QStringList segments;
        for (; i < s.size(); ++i) {
            const QString tag = Elements(s[i]).first();
            // The list is empty only when the loop stands on the claim's own CLM, so that one is
            // let through and the next CLM, HL or SE stops the copy.
            if (!segments.isEmpty() && (tag == u"CLM" || tag == u"HL" || tag == u"SE"))
                break;
            segments << s[i];
        }
        return segments;
    }

    // What breaks the balancing of each prior payer in a claim's segments: each line's SVD02
    // and the CAS after it make the line's charge (SV102); the claim's charge (CLM02) less all
    // the payer's CAS, of its 2320 and of its lines, is what it paid (AMT*D).
    static QStringList CobBalanceFaults(const QStringList &claim)
    {
        // Amounts are turned into whole cents, so that sums and differences compare exactly:
        // "12.25" becomes 1225.
        const auto cents = [](const QString &amount) { return qRound64(amount.toDouble() * 100); };
        QStringList faults;
        // Both are keyed by the payer's identifier, which is NM1*PR element 9 at claim level and
        // SVD element 1 on a line. That shared key is what lets the adjustments of both places be
        // added up per payer.
        QHash<QString, qint64> adjusted, paid;
        // A CAS does not say whose it is; its place does. After an SBR it belongs to that other
        // payer's claim level, after an SVD to that payer's decision on the line, so the walk has
        // to remember where it stands.
        enum { Claim, OtherPayer, Line, Adjudication } where = Claim;
        qint64 charge = 0, lineCharge = 0, pendingCas = 0, svdPaid = 0, svdCas = 0;
        // Stays empty for a payer without an AMT*D. Such a payer stated no payment and is left out
        // of the claim-level check, which is different from having paid zero.
        std::optional<qint64> pendingPaid;
        QString svd;
        // Called when the next thing begins: the next SVD, the next LX and the end of the claim,
        // since only then have the CAS of the current SVD been read. Example: charge 100, CAS 25
        // and 15, SVD02 60; 100 - 40 = 60 balances.
        const auto closeSvd = [&] {
            if (where == Adjudication && lineCharge - svdCas != svdPaid)
                faults << QStringLiteral("%1 and its CAS do not make the line's charge").arg(svd);
        };
        for (const QString &segment : claim) {
            const QStringList e = Elements(segment);
            const QString tag = e.first();
            if (tag == u"CLM") {
                charge = cents(e.value(2));
            } else if (tag == u"SBR") {
                where = OtherPayer;
                // The payer's CAS and AMT come before the NM1*PR that names it, so they are
                // collected as pending from its SBR on and booked once the name is read. Without
                // the reset one payer's sums would run into the next.
                pendingCas = 0;
                pendingPaid.reset();
            } else if (tag == u"CAS") {
                qint64 sum = 0;
                // Reasons come in threes of code, amount and quantity after the group, so the
                // amounts are elements 3, 6, 9 and so on. "CAS*CO*45*10**253*5" has 10 at 3 and 5
                // at 6, together 15.
                for (int n = 3; n < e.size(); n += 3)
                    sum += cents(e[n]);
                (where == Adjudication ? svdCas : pendingCas) += sum;
                // A line adjustment counts twice: for the line's own balance and, here, towards
                // the claim balance of the payer the SVD names.
                if (where == Adjudication)
                    adjusted[Elements(svd).value(1)] += sum;
            } else if (tag == u"AMT" && e.value(1) == u"D" && where == OtherPayer) {
                pendingPaid = cents(e.value(2));
            } else if (tag == u"NM1" && e.value(1) == u"PR" && where == OtherPayer) {
                // Adds to what may already be there and does not overwrite it, while the payment
                // is stated once per payer and is simply set.
                adjusted[e.value(9)] += pendingCas;
                if (pendingPaid)
                    paid[e.value(9)] = *pendingPaid;
            } else if (tag == u"LX") {
                // The old line's last SVD must be judged before the state changes, because
                // closeSvd looks at the state and at the old line's charge.
                closeSvd();
                where = Line;
            } else if (tag == u"SV1") {
                lineCharge = cents(e.value(2));
            } else if (tag == u"SVD") {
                // A line decided by two payers has two SVD in a row. The first is closed before
                // its payment and adjustments are replaced by those of the second.
                closeSvd();
                where = Adjudication;
                svd = segment;
                svdPaid = cents(e.value(2));
                svdCas = 0;
            }
        }
        // The last line has no LX after it, so its SVD is checked here.
        closeSvd();
        for (auto it = paid.cbegin(); it != paid.cend(); ++it)
            if (charge - adjusted.value(it.key()) != *it)
                faults << QStringLiteral("%1's adjustments do not take the claim's charge to its "
                                         "AMT*D")
                              .arg(it.key());
        return faults;
    }

    // Each service line of the file as "CLM01 SV1-charge REF*6R-values...", in file order.
    static QStringList ServiceLines(const QStringList &s)
    {
        // A result reads "2401 11.25 2401001"; a line without a control number has two parts only.
        // The comparison with a plain list thus checks the order, the charges and the numbers at
        // once.
        QStringList lines;
        QString claim;
        for (int i = 0; i < s.size(); ++i) {
            if (s[i].startsWith(QStringLiteral("CLM*")))
                claim = Elements(s[i]).value(1);
            if (!s[i].startsWith(QStringLiteral("LX*")))
                continue;
            // Takes the segment after LX to be the SV1 and its element 2 to be the charge. Beyond
            // the end of the list value() gives an empty string, so a truncated file yields a
            // short text, not a crash.
            QString line = claim + u' ' + Elements(s.value(i + 1)).value(2);
            for (int j = i + 1; j < s.size(); ++j) {
                const QString tag = Elements(s[j]).first();
                if (tag == u"LX" || tag == u"CLM" || tag == u"HL" || tag == u"SE")
                    break;
                if (s[j].startsWith(QStringLiteral("REF*6R*"))) {
                    // The line's reference follows its date of service.
                    if (!s[j - 1].startsWith(QStringLiteral("DTP*472*")))
                        line += QStringLiteral(" after ") + s[j - 1];
                    line += u' ' + Elements(s[j]).value(2);
                }
            }
            lines << line;
        }
        return lines;
    }

    // Whether no workstation holds a row of the claim file journal: the server ends a killed
    // workstation's session, and its locks, a moment after the process is gone.
    bool JournalFree()
    {
        // No journal table means that nobody can hold a row of it. The tests wait for this
        // together with RunLockFree before they start the run after a killed one.
        TDatabase &db = m_practice.Database();
        if (!db.TableExists(TClaimFileJournal::TableName()))
            return true;
        TTable rows(&db);
        rows.SetTableName(TClaimFileJournal::TableName());
        rows.Open();
        for (rows.First(); !rows.Eof(); rows.Next()) {
            try {
                // Each row is locked and released at once; the try is the question. The first row
                // held by someone else settles the answer, so the remaining rows are not tried.
                rows.LockRecord();
            } catch (const ERecordLocked &) {
                return false;
            }
            rows.UnlockRecord();
        }
        return true;
    }

    // Deletes a bill's lines, as another workstation would.
    static void DeleteLines(qint64 bill)
    {
        TTable lines;
        CloneTableSettings(lines, *FileForm->Tran);
        lines.Open();
        // Each pass finds a line that is left and deletes it, until none is found. The table is a
        // separate cursor, so the position of the shared line table is not moved under a run that
        // is reading it.
        while (lines.Locate(QStringLiteral("INVOICE"), {bill}))
            lines.Delete();
    }

    // Another workstation runs the claim form T_KILL into the data folder and is killed as its
    // run reaches the stage.
    void KillClaimRunAt(const QString &stage)
    {
        // The child runs RunChild in "claims" mode under the name BILLING DESK; form, folder and
        // stage travel in the environment variables it reads. The form T_KILL must be in the
        // practice before this call, because the child takes it from there.
        auto child = m_practice.Fixture().Engine().Child(
            QStringLiteral("claims"), QStringLiteral("BILLING DESK"),
            {{QStringLiteral("QUIL_CHILD_FORM"), QStringLiteral("T_KILL")},
             {QStringLiteral("QUIL_CHILD_ROOT"), m_root.path()},
             {QStringLiteral("QUIL_CHILD_STAGE"), stage}});
        child->start();
        QVERIFY(child->waitForFinished(120000));
        // A child that ended normally did not get to the stage, and then its error output says
        // why. The checks leave this helper alone, so the callers ask QTest::currentTestFailed()
        // before going on.
        QVERIFY2(child->exitStatus() == QProcess::CrashExit,
                 child->readAllStandardError().constData());
    }

    // The STATE of each row of the claim file journal, or of those naming the file.
    QStringList JournalStates(const QString &file = {})
    {
        // States are returned in the table's order, one for each row, so an empty list means that
        // no row is left for the file. The file is compared as the full path the journal stores.
        // The table has to exist: unlike JournalFree, this does not ask.
        QStringList states;
        TTable rows(&m_practice.Database());
        rows.SetTableName(TClaimFileJournal::TableName());
        rows.Open();
        for (rows.First(); !rows.Eof(); rows.Next())
            if (file.isEmpty() || rows.FieldByName(QStringLiteral("FILENAME")).AsString() == file)
                states << rows.FieldByName(QStringLiteral("STATE")).AsString().trimmed();
        return states;
    }

    // How often each bill's claim is in the claim files KILL*.CLM of the data folder (X12
    // segments "CLM*bill", or lines "CLAIM bill").
    QHash<qint64, int> ClaimsInFiles()
    {
        // Counts instead of collecting a set, so a claim written to two files shows as 2 where 1
        // is expected. Backups (.BAK) do not match the pattern and are not counted.
        QHash<qint64, int> claims;
        const QDir root(m_root.path());
        // Splits at the tilde as well as at CR and LF, so the one pass reads both the X12 stream
        // and the line-by-line form.
        static const QRegularExpression separators(QStringLiteral("[~\r\n]"));
        for (const QString &name : root.entryList({QStringLiteral("KILL*.CLM")}, QDir::Files))
            for (const QString &segment :
                 QString::fromLatin1(ReadAll(root.filePath(name))).split(separators)) {
                // The whole rest of the segment must be the number. That holds for KillTemplate,
                // which writes "CLM*2401~"; a claim segment with further elements would convert to
                // 0 here.
                if (segment.startsWith(QStringLiteral("CLM*")))
                    ++claims[segment.mid(4).toLongLong()];
                else if (segment.startsWith(QStringLiteral("CLAIM ")))
                    ++claims[segment.mid(6).trimmed().toLongLong()];
            }
        return claims;
    }

    void RemoveClaimFiles()
    {
        // Wider than the pattern for counting: backups and other companions of the KILL files go
        // too, so one round leaves nothing that the next could mistake for its own.
        const QDir root(m_root.path());
        for (const QString &name : root.entryList({QStringLiteral("KILL*.*")}, QDir::Files))
            QFile::remove(root.filePath(name));
    }

    // The files and the bills agree: a bill billed is in exactly one claim file, any other in
    // none, and no work of a run is left in the folder.
    void CheckFilesAgree(const QList<qint64> &bills)
    {
        // Billed is read from INS1_STAT being "Q". A bill whose file has been sent and taken away
        // must not be in the list, since its status would still ask for a claim in a file;
        // killedRun empties its list for that case.
        const QHash<qint64, int> claims = ClaimsInFiles();
        for (qint64 bill : bills) {
            const bool billed = Bill(bill).value("INS1_STAT").toString() == u"Q";
            QVERIFY2(claims.value(bill) == (billed ? 1 : 0),
                     qPrintable(QStringLiteral("bill %1 %2 is in %3 claim files")
                                    .arg(bill)
                                    .arg(billed ? "billed" : "not billed")
                                    .arg(claims.value(bill))));
        }
        // A leftover work folder could hold a second copy of claims that a later recovery might
        // put in place, so it counts as a disagreement even when the visible files are right.
        const QStringList work = WorkFolders();
        QVERIFY2(work.isEmpty(), qPrintable(work.join(u' ')));
    }

    // The hidden work folders of claim files on their way into the data folder.
    QStringList WorkFolders() const
    {
        // Work folders have names that begin with a dot, so the hidden entries must be asked for.
        // "." and ".." match the pattern too and are filtered out.
        return QDir(m_root.path())
            .entryList({QStringLiteral(".*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Whether no workstation runs claims (the server lets a killed one's lock go a moment
    // after the process is gone).
    bool RunLockFree()
    {
        // Takes the lock and gives it straight back. Without waiting for this, the run after a
        // killed one could be refused because the dead workstation still seems to be processing
        // claims.
        TSqlDriver &driver = m_practice.Database().Driver();
        if (!driver.TryLockTable(TClaimRunLock::Name(), true))
            return false;
        driver.UnlockTable(TClaimRunLock::Name(), true);
        return true;
    }

    // Families insured in every way the 837 tells apart, added with their pending bills: a
    // subscriber insured in his own name with several dependents, children and a spouse,
    // insured through him, through a guarantor in the address file, or in their own name; two
    // payers, secondary claims beside primary ones, and the members' codes, and so the order of
    // their bills in the run, shuffled by the seed (the first family always has a child whose
    // code sorts before the subscriber's). Returns each claim as the 837's hierarchy should
    // place it, in the form TX12Hierarchy reads it; the codes of the rows added are in `added`.
    QStringList AddFamilies(quint32 seed, QStringList &added)
    {
        // The seed fixes the whole family, so a failing data row can be run again. Each draw
        // depends on how many came before it: adding or moving one random call changes the
        // families of every seed.
        QRandomGenerator random(seed);
        const auto chance = [&random](int percent) { return int(random.bounded(100)) < percent; };
        const QStringList payerCodes{QStringLiteral("HLPAYA"), QStringLiteral("HLPAYB")};
        const QStringList payerIds{QStringLiteral("PAYERA"), QStringLiteral("PAYERB")};
        for (int n = 0; n < 2; ++n) {
            AddThroughOwnCursor(*FileForm->Contact, {{"CODE", payerCodes[n]},
                                                     {"TYPE", "I"},
                                                     {"COMPANY", n ? "Bolt Mutual" : "Acme Health"},
                                                     {"EMC_ID1", payerIds[n]}});
            added << payerCodes[n];
        }
        QStringList firstNames{"ADA",  "BEN",  "CORA", "DAN",  "EVE", "FINN", "GIA",  "HUGO",
                               "IVY",  "JON",  "KAI",  "LILY", "MAX", "NORA", "OTTO", "PIA",
                               "QUIN", "ROSE", "SAM",  "TESS", "UMA", "VIC",  "WREN", "ZOE"};
        QStringList lastNames{"GRANT", "HOLT", "MARSH", "REED", "STONE", "WEBB"};
        std::shuffle(firstNames.begin(), firstNames.end(), random);
        std::shuffle(lastNames.begin(), lastNames.end(), random);
        // One number for each bill, taken from the front of a shuffled list, so the bill numbers
        // do not follow the order of the members. Two families of at most five members with at
        // most two bills use 20 of the 99.
        QList<int> invoices;
        for (int n = 6001; n <= 6099; ++n)
            invoices << n;
        std::shuffle(invoices.begin(), invoices.end(), random);
        const QVariantMap home{
            {"ADDRESS1", "5 Elm St"}, {"CITY", "Lakeside"}, {"STATE", "MN"}, {"ZIP", "55101"}};
        QStringList expected;
        // Runs on across both families, so no first name is used twice. familyHierarchy leans on
        // that when it takes equal names to mean the same person. The most that can be used is 12
        // of the 24: a subscriber, a guarantor and four dependents in each family.
        int person = 0;
        for (int family = 0; family < 2; ++family) {
            const QString last = lastNames[family];
            // The insurance a member is billed under on a level: its payer (0 or 1), and who
            // the insured is ("S" himself, "P" another patient, "G" a guarantor).
            struct TCover
            {
                // -1 means no cover on this level, and the code below skips such a level.
                int Payer = -1;
                QString Type, Insured, InsuredName, Id, Relation;
            };
            struct TMember
            {
                QString Code, Name;
                TCover Primary, Secondary;
            };
            // The subscriber's payer and the other one. The other parent, and a spouse with cover
            // of her own, are insured with the second, which is how one family comes to have
            // claims for both payers.
            const int own = int(random.bounded(2));
            const int other = 1 - own;
            const int dependents = 2 + int(random.bounded(3));
            // Codes for the subscriber and his dependents, in shuffled order.
            QList<int> numbers;
            for (int n = 0; n <= dependents; ++n)
                numbers << n;
            std::shuffle(numbers.begin(), numbers.end(), random);
            // The first family's first child, insured through the subscriber, sorts first.
            if (family == 0)
                std::swap(numbers[1], numbers[numbers.indexOf(0)]);
            // Seed 3, family 0 and number 0 give "H00300". The swap above hands number 0 to member
            // 1 of the first family, so that child gets the lowest code and the subscriber a
            // higher one, the order in which a patient comes before his own subscriber.
            const auto code = [&](int member) {
                return QStringLiteral("H%1%2%3")
                    .arg(seed % 1000, 3, 10, QLatin1Char('0'))
                    .arg(family)
                    .arg(numbers[member]);
            };
            std::vector<TMember> members;
            // Insured in his own name with the payer: as "self", or as another patient who is
            // himself, under any relationship a practice may hold for it.
            const auto ownName = [&random](int payer, const TMember &member) {
                // The relationship is varied only for the "P" way, where the insured is a patient
                // record that happens to be the patient. The expected claim is the same for each
                // of them: he is sent as himself.
                static const char *const relationships[] = {"M", "S", "P", "O", "1", "2", "3", ""};
                const bool asAnother = random.bounded(2) == 1;
                return TCover{payer,
                              asAnother ? "P" : "S",
                              member.Code,
                              member.Name,
                              QStringLiteral("ID%1").arg(member.Code),
                              asAnother ? relationships[random.bounded(8)] : "M"};
            };
            // Names are kept as "LAST FIRST", the form in which the reader of the hierarchy gives
            // them back; section(' ', 1) later takes the first name out again for the patient row.
            TMember subscriber{code(0), last + u' ' + firstNames[person++], {}, {}};
            subscriber.Primary = ownName(own, subscriber);
            members.push_back(subscriber);
            // The other parent, in the address file, insured with the other payer.
            const bool otherParent = chance(70);
            // Code and name are drawn whether or not there is such a parent, and throughGuarantor
            // below is built from them as well. It is given to a member only where otherParent is
            // true, so no cover refers to a contact that was not added.
            const QString guarantor =
                QStringLiteral("HG%1%2").arg(seed % 1000, 3, 10, QLatin1Char('0')).arg(family);
            const QString guarantorName = last + u' ' + firstNames[person++];
            if (otherParent) {
                QVariantMap row{{"CODE", guarantor}, {"TYPE", "G"},
                                {"LASTNAME", last},  {"FIRSTNAME", guarantorName.section(u' ', 1)},
                                {"SEX", "F"},        {"BIRTHDATE", QDate(1972, 5, 6)}};
                row.insert(home);
                AddThroughOwnCursor(*FileForm->Contact, row);
                added << guarantor;
            }
            // Carries the subscriber's own member ID, so his claims and those of his dependents
            // are expected under the same insured and ID.
            const TCover throughSubscriber{
                own, "P", subscriber.Code, subscriber.Name, subscriber.Primary.Id, "P"};
            const TCover throughGuarantor{
                other, "G", guarantor, guarantorName, QStringLiteral("ID%1").arg(guarantor), "P"};
            bool spouse = false;
            for (int n = 1; n <= dependents; ++n) {
                TMember member{code(n), last + u' ' + firstNames[person++], {}, {}};
                // The first dependent of the first family is not left to chance: kind 0 makes him
                // a child insured through the subscriber, the member whose code was arranged to
                // sort first.
                const int kind = family == 0 && n == 1 ? 0 : int(random.bounded(3));
                // At most one spouse for each family. A second draw of kind 1 falls through to the
                // last branch and becomes a child insured through the subscriber, as does kind 2
                // when there is no other parent.
                if (kind == 1 && !spouse) {
                    // A spouse insured in her own name elsewhere, and through him second.
                    spouse = true;
                    member.Primary = ownName(other, member);
                    member.Secondary = throughSubscriber;
                    member.Secondary.Relation = QStringLiteral("S");
                } else if (kind == 2 && otherParent) {
                    // A child insured elsewhere, through the other parent.
                    member.Primary = throughGuarantor;
                    if (chance(50))
                        member.Secondary = throughSubscriber;
                } else {
                    member.Primary = throughSubscriber;
                    if (otherParent && chance(50))
                        member.Secondary = throughGuarantor;
                }
                members.push_back(member);
            }
            for (size_t n = 0; n < members.size(); ++n) {
                const TMember &member = members[n];
                // The subscriber is his own client with type "S"; the dependents name him as
                // client with type "P". Month and parity come from the member's index, which stays
                // below 5, so the birth dates are valid and differ within the family.
                QVariantMap patient{{"CODE", member.Code},
                                    {"CLIENT", members[0].Code},
                                    {"CLIENTTYPE", n == 0 ? "S" : "P"},
                                    {"LASTNAME", last},
                                    {"FIRSTNAME", member.Name.section(u' ', 1)},
                                    {"SEX", n % 2 ? "F" : "M"},
                                    {"BIRTHDATE", QDate(n == 0 ? 1970 : 2008, 1 + int(n), 9)}};
                patient.insert(home);
                QVariantMap insurance;
                // The fields are collected once and put on both the patient and the bills, under
                // INS1_ and INS2_. A level without cover adds nothing. Each member has a primary
                // cover, so the INSA defaults of AddBill are overwritten on every bill.
                for (int level = 1; level <= 2; ++level) {
                    const TCover &cover = level == 1 ? member.Primary : member.Secondary;
                    const QString prefix = QStringLiteral("INS%1_").arg(level);
                    if (cover.Payer < 0)
                        continue;
                    insurance.insert(prefix + QLatin1String("CODE"), payerCodes[cover.Payer]);
                    insurance.insert(prefix + QLatin1String("GTYPE"), cover.Type);
                    insurance.insert(prefix + QLatin1String("GUAR"), cover.Insured);
                    insurance.insert(prefix + QLatin1String("ID"), cover.Id);
                    insurance.insert(prefix + QLatin1String("GREL"), cover.Relation);
                }
                patient.insert(insurance);
                AddThroughOwnCursor(*FileForm->Patient, patient);
                added << member.Code;
                const int bills = 1 + int(random.bounded(2));
                for (int b = 0; b < bills; ++b) {
                    const int invoice = invoices.takeFirst();
                    QVariantMap bill{{"PATIENT", member.Code},
                                     {"CLIENT", members[0].Code},
                                     {"CLIENTTYPE", n == 0 ? "S" : "P"},
                                     {"INS1_BILL", true}};
                    bill.insert(insurance);
                    // The second level is billed only where there is cover, and then in some 60 of
                    // 100 cases. The chance is not drawn for a member without secondary cover.
                    const bool secondary = member.Secondary.Payer >= 0 && chance(60);
                    bill.insert(QStringLiteral("INS2_BILL"), secondary);
                    AddBill(invoice, bill);
                    // One expected entry for each level billed, so a bill with both levels stands
                    // for two claims. An entry reads like "6017 S REED ADA | REED BEN IDH00301 |
                    // PAYERA": bill, level, patient, then insured with his ID, then payer.
                    for (int level = 1; level <= (secondary ? 2 : 1); ++level) {
                        const TCover &cover = level == 1 ? member.Primary : member.Secondary;
                        expected << QStringLiteral("%1 %2 %3 | %4 %5 | %6")
                                        .arg(invoice)
                                        .arg(level == 1 ? QStringLiteral("P") : QStringLiteral("S"))
                                        .arg(member.Name,
                                             cover.Type == u"S" ? member.Name : cover.InsuredName,
                                             cover.Id, payerIds[cover.Payer]);
                    }
                }
            }
        }
        return expected;
    }

    // Deletes the patients and contacts of the codes.
    static void DeletePeople(const QStringList &codes)
    {
        // Looks for each code in both tables, so callers may mix patients and contacts in one
        // list, and a code that is absent is passed over. That makes it fit for a scope guard
        // after a test that stopped half way.
        for (TTable *shared : {FileForm->Patient, FileForm->Contact}) {
            TTable rows;
            CloneTableSettings(rows, *shared);
            rows.Open();
            for (const QString &code : codes)
                if (rows.Locate(QStringLiteral("CODE"), {code}))
                    rows.Delete();
            shared->Refresh();
        }
    }

private slots:
    void initTestCase()
    {
        // Pins what dates and amounts look like as text: the tests compare strings such as
        // "03/05/2024", which must not depend on the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // Start gives the reason when the practice cannot be set up. Skipping here skips the whole
        // class instead of failing each test for want of a database.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrencyString = QStringLiteral("$");
        m_oldRoot = DataRoot;
        DataRoot = m_root.path() + u'/';
        TFileForm &f = *FileForm;
        SetFirstRow(*f.Firm, PracticeRow());
        // DR1 carries the same NPI as the practice row, which is why her claims have no rendering
        // provider loop; renderingProvider sets DR2 and DR3 against her.
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"},
                                          {"NPI", "1234567893"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "99213"}, {"DESC", "Office visit"},
                                      {"CODE_TYPE", "CH"}});
        // The payer that AddBill bills by default; EMC_ID1 is what appears in the file as the
        // payer's identifier.
        AddThroughOwnCursor(*f.Contact, {{"CODE", "INSA"}, {"TYPE", "I"},
                                         {"COMPANY", "Acme Health"}, {"EMC_ID1", "PAYER1"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "Gray"},
                                         {"FIRSTNAME", "Gus"}, {"ADDRESS1", "5 Elm St"},
                                         {"CITY", "Lakeside"}, {"STATE", "MN"}, {"ZIP", "55101"},
                                         {"SEX", "M"}, {"BIRTHDATE", QDate(1970, 1, 2)}});
        const QVariantMap home{{"ADDRESS1", "5 Elm St"}, {"CITY", "Lakeside"}, {"STATE", "MN"},
                               {"ZIP", "55101"}};
        // Adds the common address to a row. Patients need it, since a claim without a patient
        // address is refused.
        const auto patient = [&home](QVariantMap row) {
            row.insert(home);
            return row;
        };
        AddThroughOwnCursor(*f.Patient, patient({{"CODE", "P1"}, {"CLIENT", "G1"},
                                                 {"CLIENTTYPE", "G"}, {"FIRSTNAME", "Ann"},
                                                 {"LASTNAME", "Gray"}, {"SEX", "F"},
                                                 {"BIRTHDATE", QDate(2010, 9, 5)},
                                                 {"INS1_GTYPE", "G"}, {"INS1_GUAR", "G1"}}));
        AddThroughOwnCursor(*f.Patient, patient({{"CODE", "P2"}, {"CLIENT", "P2"},
                                                 {"CLIENTTYPE", "P"}, {"FIRSTNAME", "Bob"},
                                                 {"LASTNAME", "Jones"}, {"SEX", "M"},
                                                 {"BIRTHDATE", QDate(1960, 4, 7)},
                                                 {"INS1_GTYPE", "S"}, {"INS1_GUAR", "P2"}}));
        // The star in the last name is also the element separator. streamDetails expects it to be
        // dropped, "ONEIL", since written as it stands it would split the name into two elements.
        AddThroughOwnCursor(*f.Patient, patient({{"CODE", "P3"}, {"CLIENT", "P3"},
                                                 {"CLIENTTYPE", "P"}, {"LASTNAME", "O*NEIL"},
                                                 {"INS1_GTYPE", "S"}, {"INS1_GUAR", "P3"}}));
        // A provider billing under her own NPI, and one whose taxonomy is not known.
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Smith"},
                                          {"FIRSTNAME", "Jane"}, {"NPI", "1245319599"},
                                          {"SPECIALTY", "207Q00000X"}});
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR3"}, {"LASTNAME", "Lee"},
                                          {"FIRSTNAME", "Kim"}, {"NPI", "1679576722"}});
        // These paths lie inside the temporary folder but are not created here; transferLog and
        // claimResponses call CreateClaimFolders for that.
        ClaimFolder = Exchange("Practice");
        ClaimOutgoingFolder = ClaimFolder + QStringLiteral("/Outgoing");
        ClaimSentFolder = ClaimFolder + QStringLiteral("/Sent");
        ClaimIncomingFolder = ClaimFolder + QStringLiteral("/Incoming");
    }

    // Only what a run bills is emptied. Changes to patients, contacts, the practice row or the
    // forms outlive a test unless it takes them back. twoStationsAtOnce also calls this itself
    // between its rounds.
    void init()
    {
        for (TTable *table : {FileForm->Invoice, FileForm->Tran, FileForm->Batch})
            ClearRows(*table);
    }

    void cleanupTestCase()
    {
        // Objects waiting for deletion may still hold tables of the practice, so they are deleted
        // before the practice is stopped.
        DataRoot = m_oldRoot;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    // A run that selects no claim writes no claim file and says so; a file of claims not
    // sent yet stays as it was.
    void noClaimsNoFile()
    {
        // The bill is pending, but its one level is switched off, so the run finds nothing due.
        AddBill(2101, {{"INS1_BILL", false}});
        const QString path = m_root.filePath(QStringLiteral("837P.CLM"));
        QFile::remove(path);
        const QString said = QStringLiteral(
            "0 claim(s) processed.\nNo claims were selected; no claim file was written.");
        // The first pass has no file at all, the second one with content. An empty array stands
        // for "no file", which is why existence is compared separately from the content below.
        for (const QByteArray &before : {QByteArray(), QByteArray("ISA*earlier claims~")}) {
            if (!before.isEmpty())
                WriteFile(path, before);
            TClaimRun run;
            Prepare(run, QStringLiteral("ANSI837P"));
            const QList<TRecordedMessage> messages = Run(run);
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().text, said);
            QCOMPARE(QFile::exists(path), !before.isEmpty());
            QCOMPARE(ReadAll(path), before);
            QCOMPARE(Bill(2101).value("PRINT_FLAG").toString(), QStringLiteral("N"));
            QCOMPARE(CountRows(*FileForm->Batch), 0);
            QVERIFY(!WorkTablesLeft());
        }
        QFile::remove(path);
    }

    // The shipped 837 template over a family insured through its guarantor and a patient
    // insured in his own name, read back by an independent X12 parser.
    void shippedTemplate()
    {
        {
            // In a block of its own so that this cursor on the forms is closed before the run.
            TTable header;
            CloneTableSettings(header, *FileForm->ReportHeader);
            header.Open();
            header.SetIndexName(QStringLiteral("CODE"));
            QVERIFY(header.FindKey({QStringLiteral("ANSI837P")}));
            QCOMPARE(header.FieldByName(QStringLiteral("TYPE")).AsString().trimmed(), QStringLiteral("S"));
        }
        // Bills 2001 and 2002 belong to P1, insured as a child through G1, and 2003 to P2 in his
        // own name: two subscribers, one dependent, three claims and four service lines, the
        // counts checked at the end.
        AddBill(2001, {{"INS1_GREL", "P"}}, {"10.00", "15.50"});
        AddBill(2002, {{"INS1_GREL", "P"}}, {"20.00"});
        AddBill(2003, {{"PATIENT", "P2"}, {"CLIENT", "P2"}, {"CLIENTTYPE", "P"},
                       {"INS1_GTYPE", "S"}, {"INS1_GUAR", "P2"}, {"INS1_ID", "P2ID"}},
                {"40.00"});
        TClaimRun run;
        Prepare(run, QStringLiteral("ANSI837P"));
        const QList<TRecordedMessage> messages = Run(run);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, QStringLiteral("3 claim(s) processed."));
        // Billing shows in three fields: the level's status goes to "Q", the batch number is
        // stored, and the mark used while the run works is back at "N".
        for (qint64 bill : {2001, 2002, 2003}) {
            QCOMPARE(Bill(bill).value("INS1_STAT").toString(), QStringLiteral("Q"));
            QCOMPARE(Bill(bill).value("BATCH_NUM").toInt(), 57);
            QCOMPARE(Bill(bill).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        }
        QCOMPARE(CountRows(*FileForm->Batch), 1);
        // The key is batch number and insurance level. All three bills were billed on level 1, so
        // there is exactly one batch row.
        const QVariantMap batch = KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {57, 1});
        QCOMPARE(batch.value("STATUS").toString(), QStringLiteral("Q"));
        QVERIFY(!WorkTablesLeft());

        const QString path = m_root.filePath(QStringLiteral("837P.CLM"));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const TParsedX12 x12 = ParseX12(path);
        if (!x12.Independent)
            qWarning("X12::Parser is not installed: the envelope is checked on the raw file");
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const QStringList &s = x12.Segments;
        // Gives the index of the first segment with the tag, or -1. The tag is compared as a whole
        // element, so "SE" cannot match a longer tag that begins with the same letters.
        const auto find = [&s](const QString &tag, int from = 0) {
            for (int i = from; i < s.size(); ++i)
                if (Elements(s[i]).first() == tag)
                    return i;
            return -1;
        };
        const int isa = find(QStringLiteral("ISA")), gs = find(QStringLiteral("GS")),
                  st = find(QStringLiteral("ST")), se = find(QStringLiteral("SE")),
                  ge = find(QStringLiteral("GE")), iea = find(QStringLiteral("IEA"));
        // Fixes the envelope by position: ISA, GS and ST open the file in that order, and SE, GE
        // and IEA close it with nothing between them. The size check after it shows that nothing
        // follows IEA.
        QVERIFY(isa == 0 && gs == 1 && st == 2 && se > st && ge == se + 1 && iea == ge + 1);
        QCOMPARE(s.size(), iea + 1);
        QCOMPARE(s[isa].size(), 105); // the fixed-width interchange header, without its "~"
        // Opening and closing segments must carry the same control number: ISA13 with IEA02, GS06
        // with GE02, ST02 with SE02. The interchange number is the batch number padded to nine
        // digits, 57 becoming "000000057".
        QCOMPARE(Elements(s[isa]).value(13), Elements(s[iea]).value(2));
        QCOMPARE(Elements(s[isa]).value(13), QStringLiteral("000000057"));
        QCOMPARE(Elements(s[isa]).value(15), QStringLiteral("T")); // a test until the keys are set
        QCOMPARE(Elements(s[gs]).value(6), Elements(s[ge]).value(2));
        QCOMPARE(Elements(s[ge]).value(1), QStringLiteral("1"));
        // SE01 counts the segments from ST to SE, both included: with ST at index 2 and SE at
        // index 40 it has to say 39.
        QCOMPARE(Elements(s[se]).value(1).toInt(), se - st + 1);
        QCOMPARE(Elements(s[se]).value(2), Elements(s[st]).value(2));

        QStringList hierarchy;
        for (const QString &segment : s)
            if (segment.startsWith(QStringLiteral("HL*")))
                hierarchy << segment;
        // Elements are own number, parent, level code and whether children follow. G1 is
        // subscriber 2 under provider 1, with P1 as patient 3 under him; P2 is subscriber 4,
        // directly under the provider, without a patient level.
        QCOMPARE(hierarchy, (QStringList{"HL*1**20*1", "HL*2*1*22*1", "HL*3*2*23*0",
                                         "HL*4*1*22*0"}));
        const int hl3 = s.indexOf(QStringLiteral("HL*3*2*23*0"));
        const int hl4 = s.indexOf(QStringLiteral("HL*4*1*22*0"));
        QStringList claimsOfP1, claimsOfP2;
        for (int i = 0; i < s.size(); ++i) {
            // Which patient a claim belongs to is told by its place alone: between levels 3 and 4
            // it is P1's, elsewhere it goes to the other list. A claim written after the wrong
            // level therefore shows up in the wrong list.
            if (!s[i].startsWith(QStringLiteral("CLM*")))
                continue;
            (i > hl3 && i < hl4 ? claimsOfP1 : claimsOfP2) << Elements(s[i]).value(1);
            // The claim's total is the sum of its service lines' charges.
            double lines = 0;
            for (int j = i + 1; j < se && !s[j].startsWith(QStringLiteral("CLM*"))
                                && !s[j].startsWith(QStringLiteral("HL*"));
                 ++j)
                if (s[j].startsWith(QStringLiteral("SV1*")))
                    lines += Elements(s[j]).value(2).toDouble();
            // Compared as floating point without a tolerance; that works because the amounts used
            // are whole or half, which add up exactly, as 10 + 15.50 = 25.50.
            QCOMPARE(Elements(s[i]).value(2).toDouble(), lines);
        }
        QCOMPARE(claimsOfP1, (QStringList{"2001", "2002"}));
        QCOMPARE(claimsOfP2, QStringList{"2003"});
        QVERIFY(s.contains(QStringLiteral("NM1*IL*1*GRAY*GUS****MI*XYZ123")));
        // The child's relationship as X12 codes it, and her name without a middle name.
        QVERIFY(s.contains(QStringLiteral("PAT*19")));
        QVERIFY(s.contains(QStringLiteral("NM1*QC*1*GRAY*ANN")));
        QVERIFY(s.contains(QStringLiteral("NM1*IL*1*JONES*BOB****MI*P2ID")));
        QVERIFY(s.contains(QStringLiteral("SV1*HC:99213*15.50*UN*1***1")));
        if (x12.Independent) {
            // Without the independent parser the loops are not known, so these counts are checked
            // only when it is installed; the checks above work on the raw segments either way.
            QCOMPARE(x12.Loops.count(QStringLiteral("2000B")), 2);
            QCOMPARE(x12.Loops.count(QStringLiteral("2000C")), 1);
            QCOMPARE(x12.Loops.count(QStringLiteral("2300")), 3);
            QCOMPARE(x12.Loops.count(QStringLiteral("2400")), 4);
        }
    }

    // The stored relationship of the patient to the insured becomes the X12 code; a sex not
    // on file is written "unknown".
    void shippedTemplateCodes_data()
    {
        // Each row gives the stored relationship and sex and the PAT and DMG segments they have to
        // become.
        QTest::addColumn<QString>("relationship");
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("pat");
        QTest::addColumn<QString>("dmg");
        QTest::newRow("spouse") << "S" << "F" << "PAT*01" << "DMG*D8*20100905*F";
        QTest::newRow("child") << "P" << "F" << "PAT*19" << "DMG*D8*20100905*F";
        QTest::newRow("other") << "O" << "F" << "PAT*G8" << "DMG*D8*20100905*F";
        QTest::newRow("none, sex not on file") << "" << "" << "PAT*21" << "DMG*D8*20100905*U";
    }

    void shippedTemplateCodes()
    {
        QFETCH(QString, relationship);
        QFETCH(QString, sex);
        QFETCH(QString, pat);
        QFETCH(QString, dmg);
        // P1 is shared by most tests, so her sex is put back by the guard even when a check below
        // ends the test early.
        SetFields(*FileForm->Patient, QStringLiteral("CODE"), {QStringLiteral("P1")},
                  {{"SEX", sex}});
        const auto restore = qScopeGuard([this] {
            SetFields(*FileForm->Patient, QStringLiteral("CODE"), {QStringLiteral("P1")},
                      {{"SEX", "F"}});
        });
        AddBill(2011, {{"INS1_GREL", relationship}});
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        QCOMPARE(messages.value(0).text, QStringLiteral("1 claim(s) processed."));
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const QStringList &s = x12.Segments;
        QCOMPARE(s.filter(QRegularExpression(QStringLiteral("^PAT\\*"))), QStringList{pat});
        // Positions count from PAT: the name comes directly after it and the birth date segment
        // four places on, with two segments in between.
        const qsizetype patient = s.indexOf(pat);
        QCOMPARE(s.value(patient + 1), QStringLiteral("NM1*QC*1*GRAY*ANN"));
        QCOMPARE(s.value(patient + 4), dmg);
        // A segment must not end in empty elements, which the separators left at its end would
        // show.
        for (const QString &segment : s.mid(1)) // the interchange header ends with ":"
            QVERIFY2(!segment.endsWith(u'*') && !segment.endsWith(u':'), qPrintable(segment));
    }

    // A patient who is the insured is sent as himself however his insurance names him:
    // insured as "self", as another patient who is himself (with any relationship the
    // insurance window or an older practice stored), or related to the insured as himself.
    // No patient loop makes him his own dependent.
    void patientInsuredAsHimself_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("insured");
        QTest::addColumn<QString>("relationship");
        // The same eight relationships as in AddFamilies. Since the insured code is the patient's
        // own, none of them may turn her into a dependent.
        for (const char *relationship : {"M", "S", "P", "O", "1", "2", "3", ""})
            QTest::addRow("another patient who is himself, relationship \"%s\"", relationship)
                << "P" << "P1" << relationship;
        QTest::newRow("self") << "S" << "P1" << "M";
        QTest::newRow("self, no insured code on the bill") << "S" << "" << "";
        QTest::newRow("a guarantor, related as self") << "G" << "G1" << "M";
    }

    void patientInsuredAsHimself()
    {
        QFETCH(QString, type);
        QFETCH(QString, insured);
        QFETCH(QString, relationship);
        // The member ID is the same on both bills, so the two claims differ in who the insured is,
        // not in the number. That makes it a real test of whether the second one gets a subscriber
        // of its own.
        AddBill(2021, {{"INS1_GTYPE", type}, {"INS1_GUAR", insured}, {"INS1_ID", "P1ID"},
                       {"INS1_GREL", relationship}});
        // A dependent of a guarantor right after him still gets a patient loop of her own.
        AddBill(2022, {{"INS1_GREL", "P"}, {"INS1_ID", "P1ID"}});
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        QCOMPARE(messages.value(0).text, QStringLiteral("2 claim(s) processed."));
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const TX12Hierarchy read = ReadX12Hierarchy(x12.Segments);
        QVERIFY2(read.Faults.isEmpty(), qPrintable(read.Faults.join(u'\n')));
        QCOMPARE(read.Claims, (QStringList{"2021 P GRAY ANN | GRAY ANN P1ID | PAYER1",
                                           "2022 P GRAY ANN | GRAY GUS P1ID | PAYER1"}));
        const QStringList &s = x12.Segments;
        const qsizetype claim = s.indexOf(QRegularExpression(QStringLiteral("CLM\\*2021\\*.*")));
        QVERIFY(claim > 0);
        // What stands before the first claim is the loop that the patient was placed in. It must
        // hold no PAT and no level of kind 23, and its one SBR must say 18, the patient being the
        // subscriber.
        const QStringList own = s.mid(0, claim);
        QCOMPARE(own.filter(QRegularExpression(QStringLiteral("^(PAT|HL\\*\\d+\\*\\d+\\*23)\\*"))),
                 QStringList());
        QCOMPARE(own.filter(QRegularExpression(QStringLiteral("^SBR\\*"))),
                 QStringList{QStringLiteral("SBR*P*18*******CI")});
        // Exactly one PAT in the whole file, which belongs to the second bill: the child of the
        // guarantor.
        QCOMPARE(s.filter(QRegularExpression(QStringLiteral("^PAT\\*"))),
                 QStringList{QStringLiteral("PAT*19")});
    }

    // The reading the hierarchy tests trust: it places claims as a payer does, and names
    // each way a hierarchy breaks the 837's rules.
    void hierarchyReading_data()
    {
        // The second column holds one of two things: claims, told by their "|", or part of the
        // text of the one rule that is broken.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("read");
        // Building blocks for small hierarchies. "dad" is a subscriber who is not the patient (no
        // SBR02), "self" is the same man as his own patient (SBR02 is 18), and "ann" is a
        // dependent's PAT and name.
        const QString provider = QStringLiteral("HL*1**20*1~");
        const QString dad =
            QStringLiteral("SBR*P~NM1*IL*1*GRAY*GUS****MI*G1~NM1*PR*2*A*****PI*PA~");
        const QString self =
            QStringLiteral("SBR*P*18~NM1*IL*1*GRAY*GUS****MI*G1~NM1*PR*2*A*****PI*PA~");
        const QString ann = QStringLiteral("PAT*19~NM1*QC*1*GRAY*ANN~");
        QTest::newRow("sound")
            << provider + "HL*2*1*22*1~" + dad + "HL*3*2*23*0~" + ann + "CLM*1~CLM*2~HL*4*1*22*0~"
                   + self + "CLM*3~SE*1"
            << "1 P GRAY ANN | GRAY GUS G1 | PA\n2 P GRAY ANN | GRAY GUS G1 | PA\n"
               "3 P GRAY GUS | GRAY GUS G1 | PA";
        // Well formed, and read without complaint as a claim for Ann, although it was meant for
        // her father. A check of the structure cannot see this, so familyHierarchy also compares
        // the claims with where they should stand.
        QTest::newRow("subscriber's claim in the child's loop")
            << provider + "HL*2*1*22*1~" + dad + "HL*3*2*23*0~" + ann + "CLM*1~CLM*3"
            << "1 P GRAY ANN | GRAY GUS G1 | PA\n3 P GRAY ANN | GRAY GUS G1 | PA";
        QTest::newRow("numbers skipped") << provider + "HL*3*1*22*0~" + self + "CLM*1"
                                         << "HL01 is not the next number";
        QTest::newRow("patient under the provider") << provider + "HL*2*1*23*0~" + ann + "CLM*1"
                                                    << "HL02 names a level of the wrong kind";
        QTest::newRow("parent not yet written") << provider + "HL*2*3*22*0~" + self + "CLM*1"
                                                << "HL02 names no earlier level";
        QTest::newRow("child code without children") << provider + "HL*2*1*22*1~" + self + "CLM*1"
                                                     << "HL04 does not say";
        QTest::newRow("no child code with children")
            << provider + "HL*2*1*22*0~" + dad + "HL*3*2*23*0~" + ann + "CLM*1"
            << "HL04 does not say";
        QTest::newRow("self with patients under him")
            << provider + "HL*2*1*22*1~" + self + "HL*3*2*23*0~" + ann + "CLM*1"
            << "SBR02 does not say whether the subscriber is the patient";
        QTest::newRow("claim of a dependent without his loop")
            << provider + "HL*2*1*22*0~" + dad + "CLM*1"
            << "a claim in a subscriber level whose subscriber is not the patient";
        QTest::newRow("PAT for the subscriber") << provider + "HL*2*1*22*0~" + self + "PAT*19~CLM*1"
                                                << "PAT outside a patient level";
        QTest::newRow("patient without PAT")
            << provider + "HL*2*1*22*1~" + dad + "HL*3*2*23*0~NM1*QC*1*GRAY*ANN~CLM*1"
            << "a patient level without one PAT";
        QTest::newRow("claim under the provider") << provider + "CLM*1"
                                                  << "a claim outside a subscriber";
        QTest::newRow("empty patient loop")
            << provider + "HL*2*1*22*1~" + dad + "HL*3*2*23*0~" + ann
            << "a patient level without claims";
    }

    void hierarchyReading()
    {
        QFETCH(QString, file);
        QFETCH(QString, read);
        const TX12Hierarchy reading = ReadX12Hierarchy(file.split(u'~'));
        // A fault's text has no "|" in it, so the character tells the two kinds of row apart. For
        // claims the reading must be free of faults and equal; for a fault it is enough that the
        // text occurs among those reported.
        if (read.contains(u'|')) {
            QVERIFY2(reading.Faults.isEmpty(), qPrintable(reading.Faults.join(u'\n')));
            QCOMPARE(reading.Claims.join(u'\n'), read);
        } else {
            QVERIFY2(reading.Faults.join(u'\n').contains(read),
                     qPrintable(reading.Faults.join(u'\n')));
        }
    }

    // Every claim stands in its own patient's loop under the subscriber and payer it is
    // billed to, whatever the order of the family's bills in the run: the 837 read back as a
    // payer reads its hierarchy.
    void familyHierarchy_data()
    {
        QTest::addColumn<quint32>("seed");
        // The seed is the only input, and QtTest names the row after it, so a failure can be run
        // again by its row name.
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
            QTest::addRow("seed %u", seed) << seed;
    }

    void familyHierarchy()
    {
        QFETCH(quint32, seed);
        QStringList added;
        // Set up before the people are added and bound to the list by reference: whatever
        // AddFamilies got as far as adding is deleted, even if the test ends early.
        const auto cleanup = qScopeGuard([&added] { DeletePeople(added); });
        QStringList expected = AddFamilies(seed, added);
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        // The run counts claims and not bills: a bill due on two levels is two claims, just as it
        // has two entries in the expected list.
        QCOMPARE(messages.value(0).text,
                 QStringLiteral("%1 claim(s) processed.").arg(expected.size()));
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const TX12Hierarchy read = ReadX12Hierarchy(x12.Segments);
        QVERIFY2(read.Faults.isEmpty(), qPrintable(read.Faults.join(u'\n')));
        // Every member's name is his own: a patient loop naming its subscriber makes the
        // subscriber his own dependent.
        QString subscriber;
        for (const QString &segment : x12.Segments) {
            // Elements 3 and 4 are last and first name. The subscriber's name comes before those
            // of his patients, so remembering the latest one is enough.
            const QString name = segment.section(u'*', 3, 4);
            if (segment.startsWith(u"NM1*IL*"))
                subscriber = name;
            else if (segment.startsWith(u"NM1*QC*"))
                QVERIFY2(name != subscriber, qPrintable(segment));
        }
        // Sorted on both sides, since the file follows the order of the run and the expected list
        // the order in which members were created. The placing is part of each entry, so nothing
        // is lost by it.
        QStringList claims = read.Claims;
        claims.sort();
        expected.sort();
        QCOMPARE(claims, expected);
    }

    // Two bills of one patient in a row share the subscriber loop only when they are billed
    // to the same insurance: payer, level, insured, member ID and group; and the patient
    // loop only when the patient's relationship to him is the same.
    void loopsPerInsurance_data()
    {
        // The column "second" holds what the second bill changes against the first; the numbers
        // are the subscriber and patient levels expected in the file for both bills together.
        QTest::addColumn<QVariantMap>("second");
        QTest::addColumn<int>("subscribers");
        QTest::addColumn<int>("patients");
        QTest::newRow("the same insurance") << QVariantMap{} << 1 << 1;
        // The insured stays the same, so his loop is kept, but the relationship is written in the
        // patient loop, which therefore has to be opened again: 1 and 2.
        QTest::newRow("another relationship") << QVariantMap{{"INS1_GREL", "O"}} << 1 << 2;
        QTest::newRow("another member ID") << QVariantMap{{"INS1_ID", "XYZ999"}} << 2 << 2;
        QTest::newRow("another group") << QVariantMap{{"INS1_GROUP", "GRP2"}} << 2 << 2;
        QTest::newRow("another insured") << QVariantMap{{"INS1_GUAR", "HLG2"}} << 2 << 2;
        QTest::newRow("another payer") << QVariantMap{{"INS1_CODE", "HLPAYB"}} << 2 << 2;
        // The bill, not the patient's file as it is now, says who was insured.
        QTest::newRow("insured herself on the bill alone")
            << QVariantMap{{"INS1_GTYPE", "S"}, {"INS1_GUAR", "P1"}, {"INS1_ID", "P1ID"}} << 2 << 1;
        QTest::newRow("another level")
            << QVariantMap{{"INS1_BILL", false}, {"INS2_BILL", true}, {"INS2_CODE", "INSA"},
                           {"INS2_GTYPE", "G"},  {"INS2_GUAR", "G1"}, {"INS2_ID", "XYZ123"},
                           {"INS2_GREL", "P"}}
            << 2 << 2;
    }

    void loopsPerInsurance()
    {
        QFETCH(QVariantMap, second);
        QFETCH(int, subscribers);
        QFETCH(int, patients);
        AddThroughOwnCursor(
            *FileForm->Contact,
            {{"CODE", "HLPAYB"}, {"TYPE", "I"}, {"COMPANY", "Bolt Mutual"}, {"EMC_ID1", "PAYERB"}});
        AddThroughOwnCursor(*FileForm->Contact, {{"CODE", "HLG2"},
                                                 {"TYPE", "G"},
                                                 {"LASTNAME", "Gray"},
                                                 {"FIRSTNAME", "Gail"},
                                                 {"ADDRESS1", "5 Elm St"},
                                                 {"CITY", "Lakeside"},
                                                 {"STATE", "MN"},
                                                 {"ZIP", "55101"},
                                                 {"BIRTHDATE", QDate(1972, 5, 6)}});
        const auto cleanup = qScopeGuard([] { DeletePeople({"HLPAYB", "HLG2"}); });
        AddBill(2501, {{"INS1_GREL", "P"}});
        // The base values go in first, so that a row may replace the relationship.
        QVariantMap fields{{"INS1_GREL", "P"}};
        fields.insert(second);
        AddBill(2502, fields);
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        QCOMPARE(messages.value(0).text, QStringLiteral("2 claim(s) processed."));
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const TX12Hierarchy read = ReadX12Hierarchy(x12.Segments);
        QVERIFY2(read.Faults.isEmpty(), qPrintable(read.Faults.join(u'\n')));
        QCOMPARE(read.Claims.size(), 2);
        // Counts the HL segments by level code, 22 for subscribers and 23 for patients. The parent
        // number may be empty in the pattern.
        const auto levels = [&x12](const char *code) {
            return x12.Segments
                .filter(QRegularExpression(
                    QStringLiteral("^HL\\*\\d+\\*\\d*\\*%1\\*").arg(QLatin1String(code))))
                .size();
        };
        QCOMPARE(levels("22"), subscribers);
        QCOMPARE(levels("23"), patients);
    }

    // A bill whose provider has an NPI of her own names her in the claim's rendering provider
    // loop, with her taxonomy where it is known; a provider under the practice's NPI does not.
    // A practice still holding an 837 as shipped before gets the new one through Add New
    // Forms.
    void renderingProvider()
    {
        const QString oldProgramFolder = ProgramFolder;
        // Points the program at the test defaults, where LoadDefaultReports finds the shipped form
        // that should replace the stored one.
        ProgramFolder = TestDefaultsDir() + u'/';
        const auto programFolder = qScopeGuard([&] { ProgramFolder = oldProgramFolder; });
        QString shipped;
        const TDefaultDataFile forms(QStringLiteral("forms1.json"));
        for (const QJsonObject &row : forms.Rows())
            if (TDefaultDataFile::Text(row, QStringLiteral("CODE")) == u"ANSI837P")
                shipped = row.value(QStringLiteral("FORMDATA")).toString();
        // The 837 before its lines carried control numbers, and before that, before it wrote
        // X12 codes for the relationship and an unknown sex.
        QVERIFY(shipped.contains(LineControlBlock()));
        // Works backwards from the shipped text to the earlier ones, step by step, so the test
        // needs no stored copies. Each step depends on the exact wording of the present template.
        QString letters = WithoutOtherPayers(shipped).remove(LineControlBlock());
        // Swaps a block of template lines, joined with CR LF as in the file, for what stood there
        // before. The check leaves this lambda only, but it marks the test as failed and names the
        // block that was not found.
        const auto revert = [&letters](const QStringList &coded, const QString &before) {
            const QString block = coded.join(QStringLiteral("\r\n"));
            QVERIFY2(letters.contains(block), qPrintable(block));
            letters.replace(block, before);
        };
        // The nested choice of S, P, O and otherwise shrinks to one line that writes the stored
        // letter itself, such as PAT*P. Three IF need three [END, which have to be removed along
        // with them.
        revert({"[IF BILL:INS1_GREL=S]", "[\"PAT*01~\",0,0,0,,1];", "[ELSE",
                "[IF BILL:INS1_GREL=P]", "[\"PAT*19~\",0,0,0,,1];", "[ELSE",
                "[IF BILL:INS1_GREL=O]", "[\"PAT*G8~\",0,0,0,,1];", "[ELSE",
                "[\"PAT*21~\",0,0,0,,1];", "[END", "[END", "[END"},
               QStringLiteral("[\"PAT*\"+BILL:INS1_GREL+\"~\",0,0,0,,1];"));
        // The birth date segment is written for the guarantor and for the patient, each with a
        // case for a missing sex, so the same change is undone twice.
        for (const char *insured : {"GUARANTOR1", "PATIENT"}) {
            const QString who = QLatin1String(insured);
            revert({QStringLiteral("[IF %1:SEX=NULL]").arg(who),
                    QStringLiteral("[\"DMG*D8*\"+LDATE(%1:BIRTHDATE)+\"*U~\",0,0,0,,1];").arg(who),
                    QStringLiteral("[ELSE"),
                    QStringLiteral("[\"DMG*D8*\"+LDATE(%1:BIRTHDATE)+\"*\"+%1:SEX+\"~\",0,0,0,,1];")
                        .arg(who),
                    QStringLiteral("[END")},
                   QStringLiteral("[\"DMG*D8*\"+LDATE(%1:BIRTHDATE)+\"*\"+%1:SEX+\"~\",0,0,0,,1];")
                       .arg(who));
        }
        // And before that, without the rendering provider.
        const qsizetype from = letters.indexOf(QStringLiteral("[IF REPORT:RENDERING_PROVIDER"));
        // The rendering provider block runs from its IF up to the adjustments line that
        // WithoutOtherPayers put at the end of the claim section; that line has to be there for
        // the cut to have an end.
        const qsizetype to = letters.indexOf(QStringLiteral("[{ADJUSTMENTS}"), from);
        QVERIFY(from > 0 && to > from);
        // Two earlier states, with and without the rendering provider. Each is stored as the
        // practice's form and must come out of the default loading equal to the shipped text.
        for (const QString &earlier : {letters, QString(letters).remove(from, to - from)}) {
            SetFields(*FileForm->ReportHeader, QStringLiteral("CODE"), {QStringLiteral("ANSI837P")},
                      {{"FORMDATA", earlier}});
            FileForm->LoadDefaultReports();
            QCOMPARE(KeyedRow(*FileForm->ReportHeader, QStringLiteral("CODE"), {"ANSI837P"})
                         .value("FORMDATA").toString(),
                     shipped);
        }

        // The three cases: DR1 with the practice's NPI, DR2 with an NPI and a taxonomy of her own,
        // DR3 with an NPI but no taxonomy. They should give no loop, a loop with PRV, and a loop
        // without it.
        AddBill(2301, {});
        AddBill(2302, {{"EMPLOYEE", "DR2"}});
        AddBill(2303, {{"EMPLOYEE", "DR3"}});
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        QCOMPARE(messages.value(0).text, QStringLiteral("3 claim(s) processed."));
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const QStringList &s = x12.Segments;
        QVERIFY(!s.isEmpty());
        // Each claim's segments, from its CLM up to the next claim, level or trailer.
        const auto claim = [&s](const char *invoice) {
            QStringList segments;
            const QString start = QStringLiteral("CLM*%1*").arg(QLatin1String(invoice));
            qsizetype i = 0;
            while (i < s.size() && !s[i].startsWith(start))
                ++i;
            for (; i < s.size(); ++i) {
                if (!segments.isEmpty()
                    && (s[i].startsWith(QStringLiteral("CLM*")) || s[i].startsWith(QStringLiteral("HL*"))
                        || s[i].startsWith(QStringLiteral("SE*"))))
                    break;
                segments << s[i];
            }
            return segments;
        };
        const QStringList own = claim("2301"), smith = claim("2302"), lee = claim("2303");
        QVERIFY(!own.isEmpty() && !smith.isEmpty() && !lee.isEmpty());
        const auto rendering = [](const QStringList &segments) {
            return segments.filter(QRegularExpression(QStringLiteral("^(NM1\\*82|PRV)\\*")));
        };
        QCOMPARE(rendering(own), QStringList());
        QCOMPARE(rendering(smith), (QStringList{"NM1*82*1*SMITH*JANE****XX*1245319599",
                                                "PRV*PE*PXC*207Q00000X"}));
        QCOMPARE(rendering(lee), QStringList{"NM1*82*1*LEE*KIM****XX*1679576722"});
        // The loop follows the claim's diagnoses, and the trailer counts its segments.
        const qsizetype hi = smith.indexOf(QRegularExpression(QStringLiteral("HI\\*.*")));
        // Segments must come in the order X12 gives them, so being present is not enough: the
        // provider's name has to stand after the diagnoses.
        QVERIFY(hi >= 0 && hi < smith.indexOf(QRegularExpression(QStringLiteral("NM1\\*82\\*.*"))));
        const int st = int(s.indexOf(QRegularExpression(QStringLiteral("ST\\*.*"))));
        const int se = int(s.indexOf(QRegularExpression(QStringLiteral("SE\\*.*"))));
        QCOMPARE(Elements(s[se]).value(1).toInt(), se - st + 1);
        if (x12.Independent)
            QCOMPARE(x12.Loops.count(QStringLiteral("2310B")), 2);
    }

    // Every service line carries its line control number after its date of service (REF*6R,
    // the bill times 1000 plus the item), which reads back as the bill its claim names and the
    // line's item; a line whose item cannot be numbered goes out without one.
    void lineControlNumbers()
    {
        AddBill(2401, {}, {"11.25", "15.50"});
        // Item 1000 does not fit the three places left for the item: 2401 * 1000 + 1000 = 2402000
        // would read back as bill 2402, item 0. The line is expected without a number.
        AddThroughOwnCursor(*FileForm->Tran, {{"INVOICE", 2401},
                                              {"ITEM", 1000},
                                              {"CODE", "99213"},
                                              {"CODE_TYPE", "CH"},
                                              {"EXTENDED", "7.25"},
                                              {"UNITS", 1},
                                              {"DIAG", "1"},
                                              {"DATE", QDate(2024, 2, 1)}});
        // A nine-digit bill: 987654321 * 1000 + 1 = 987654321001 is far beyond 32 bits, so this
        // fails if any step narrows the number.
        AddBill(987654321, {}, {"20.75"});
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        QCOMPARE(messages.value(0).text, QStringLiteral("2 claim(s) processed."));
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const QStringList lines = ServiceLines(x12.Segments);
        QCOMPARE(lines, (QStringList{"2401 11.25 2401001", "2401 15.50 2401002", "2401 7.25",
                                     "987654321 20.75 987654321001"}));
        for (const QString &line : lines) {
            const QStringList parts = line.split(u' ');
            // Two parts only are the line that carries no control number, so there is nothing to
            // read back.
            if (parts.size() < 3)
                continue;
            const auto claim = TClaimNumber::Read(parts[0]);
            const auto control = TLineControlNumber::Read(parts[2]);
            QVERIFY(claim && control);
            QCOMPARE(control->Bill, claim->Bill);
        }
        // Reads the item part back: 2401002 is bill 2401, item 2.
        QCOMPARE(TLineControlNumber::Read(QStringLiteral("2401002"))->Item, 2);
        const QStringList &s = x12.Segments;
        const int st = int(s.indexOf(QRegularExpression(QStringLiteral("ST\\*.*"))));
        const int se = int(s.indexOf(QRegularExpression(QStringLiteral("SE\\*.*"))));
        QCOMPARE(Elements(s[se]).value(1).toInt(), se - st + 1);
        if (x12.Independent) {
            QCOMPARE(x12.Loops.count(QStringLiteral("2400")), 4);
            // A segment in the right order could still be counted to another loop by a parser, so
            // the loop of each control number is asked for as well.
            for (int i = 0; i < s.size(); ++i)
                if (s[i].startsWith(QStringLiteral("REF*6R*")))
                    QCOMPARE(x12.SegmentLoops.value(i), QStringLiteral("2400"));
        }
    }

    // A practice still holding the 837 as shipped before its lines carried control numbers
    // gets the new one when its data is brought up to this version, and its claims carry them.
    void upgradeBringsLineControlNumbers()
    {
        const QString oldProgramFolder = ProgramFolder;
        ProgramFolder = TestDefaultsDir() + u'/';
        // The first hook answers OK in place of a person, so the upgrade goes on unattended. Both
        // hooks are cleared by the guard, since they are shared by the whole program.
        SetUpgradeHooks({[] { return HostModalOk; }, {}});
        const auto restore = qScopeGuard([&] {
            ProgramFolder = oldProgramFolder;
            SetUpgradeHooks({});
        });
        const QString shipped = Shipped837();
        QVERIFY(shipped.contains(LineControlBlock()));
        // Also the 837 before it named the other payers.
        const QString withoutOthers = WithoutOtherPayers(shipped);
        QVERIFY(withoutOthers != shipped);
        for (const QString &earlier :
             {withoutOthers, QString(withoutOthers).remove(LineControlBlock())}) {
            SetFields(*FileForm->ReportHeader, QStringLiteral("CODE"), {QStringLiteral("ANSI837P")},
                      {{"FORMDATA", earlier}});
            // Set back on each pass: the first upgrade raises the stored version, and without this
            // the second text would meet a practice that is already up to date.
            SetFirstRow(*FileForm->Firm, {{"VERSION", 80005}});
            QVERIFY(UpgradeDataVersion(*FileForm));
            QCOMPARE(KeyedRow(*FileForm->ReportHeader, QStringLiteral("CODE"), {"ANSI837P"})
                         .value("FORMDATA")
                         .toString(),
                     shipped);
        }
        // The upgrade may have written through another cursor, so the row is read again before the
        // version is compared.
        FileForm->Firm->Refresh();
        FileForm->Firm->First();
        QCOMPARE(FileForm->Firm->FieldByName(QStringLiteral("VERSION")).AsInteger(),
                 TFileForm::DataVersion);

        AddBill(2501, {}, {"30.00"});
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        QCOMPARE(messages.value(0).text, QStringLiteral("1 claim(s) processed."));
        // A whole amount is written without decimals, 30.00 as "30", while 15.50 keeps both
        // digits.
        QCOMPARE(ServiceLines(x12.Segments), QStringList{"2501 30 2501001"});
    }

    // A claim names each other payer of the bill (2320, 2330A, 2330B) and, of a payer that
    // came before it, states what it did as its account of the bill holds it: line by line
    // (2430) when the account settles each line, for the claim as a whole when only the
    // whole balances, not at all when it does not balance; every claim balances.
    void otherPayers_data()
    {
        QTest::addColumn<QVariantMap>("bill");
        // "item type group reason amount", of INSA or of the payer written after them
        QTest::addColumn<QStringList>("postings");
        QTest::addColumn<QStringList>("expected"); // the claim's segments after its HI
        // Level 1 is switched off and level 2 is due, so the claim goes to INSB, and INSA is the
        // earlier payer whose account has to be reported.
        const QVariantMap secondary{
            {"INS1_BILL", false},   {"INS2_BILL", true},   {"INS1_GREL", "P"},
            {"INS1_GROUP", "GRPA"}, {"INS2_CODE", "INSB"}, {"INS2_GTYPE", "G"},
            {"INS2_GUAR", "G1"},    {"INS2_ID", "B777"},   {"INS2_GREL", "P"}};
        // A payer's 2320 and 2330 loops: its SBR, the amounts, OI and the names, then the
        // date of its claim-level account.
        const auto payer = [](const QString &sbr, const QStringList &amounts, const QString &id,
                              const QString &company, const QString &payerId,
                              const QStringList &date = {}) {
            return QStringList{sbr} + amounts
                   + QStringList{"OI***Y***Y", QStringLiteral("NM1*IL*1*GRAY*GUS****MI*") + id,
                                 "N3*5 ELM ST", "N4*LAKESIDE*MN*55101",
                                 QStringLiteral("NM1*PR*2*%1*****PI*%2").arg(company, payerId)}
                   + date;
        };
        const auto primary = [&payer](const QStringList &amounts, const QStringList &date = {}) {
            return payer("SBR*P*19*GRPA******CI", amounts, "XYZ123", "ACME HEALTH", "PAYER1", date);
        };
        const QStringList paidOn{"DTP*573*D8*20240220"};
        // The charge, the date and the control number of the line, then what the payers decided on
        // it. The control number is written out for bill 2601: item 1 gives 2601001.
        const auto line = [](int n, const char *charge, const QStringList &adjudication = {}) {
            return QStringList{
                       QStringLiteral("LX*%1").arg(n),
                       QStringLiteral("SV1*HC:99213*%1*UN*1***1").arg(QLatin1String(charge)),
                       "DTP*472*D8*20240201", QStringLiteral("REF*6R*260100%1").arg(n)}
                   + adjudication;
        };
        const QStringList lines = line(1, "100") + line(2, "50");
        const QStringList firstLine{"SVD*PAYER1*60*HC:99213**1", "CAS*CO*45*25", "CAS*PR*1*15",
                                    "DTP*573*D8*20240220"};
        const QStringList lineByLine{"1 IP - - 60", "1 WO CO 45 25", "1 DD PR 1 15",
                                     "2 WO CO 50 50"};
        // Item 9 is none of the bill's lines, so its rows belong to the claim as a whole: payment
        // 60 - 3 = 57, with CO-253 for the 3. AMT*EAF is the patient's part, here the 15 of PR-1.
        QTest::newRow("line by line")
            << secondary << lineByLine + QStringList{"9 IP - - -3", "9 WO CO 253 3"}
            << primary({"CAS*CO*253*3", "AMT*D*57", "AMT*EAF*15"}) + line(1, "100", firstLine)
                   + line(2, "50", {"SVD*PAYER1*0*HC:99213**1", "CAS*CO*50*50", paidOn[0]});
        // Its adjustment of the claim as a whole (PR-3 20) was taken off the lines' payments
        // when it was posted: they are stated as the payer stated them.
        QTest::newRow("its claim's adjustment taken off the lines")
            << secondary << QStringList{"1 IP - - 50", "1 WO CO 45 25", "1 DD PR 1 15",
                                        "2 IP - - 20", "2 WO CO 45 20", "9 DD PR 3 20"}
            << primary({"CAS*PR*3*20", "AMT*D*70", "AMT*EAF*35"}) + line(1, "100", firstLine)
                   + line(2, "50", {"SVD*PAYER1*30*HC:99213**1", "CAS*CO*45*20", paidOn[0]});
        // No row names a line, so nothing can be said line by line, but the whole balances: 150 -
        // 75 - 15 = 60. The adjustments then stand at claim level, with the payment date, and the
        // lines stay bare.
        QTest::newRow("posted on the bill as a whole")
            << secondary << QStringList{"9 IP - - 60", "9 WO CO 45 75", "9 DD PR 1 15"}
            << primary({"CAS*CO*45*75", "CAS*PR*1*15", "AMT*D*60", "AMT*EAF*15"}, paidOn) + lines;
        // Neither line balances, as 100 - 5 is not 110 and 50 - 45 is not -10, but the sums do:
        // 150 - 50 = 100. The two CO-45 of 5 and 45 are merged into one of 50 for the claim.
        QTest::newRow("money moved between lines")
            << secondary
            << QStringList{"1 IP - - 110", "1 WO CO 45 5", "2 IP - - -10", "2 WO CO 45 45"}
            << primary({"CAS*CO*45*50", "AMT*D*100"}, paidOn) + lines;
        QTest::newRow("a line it did not adjudicate")
            << secondary << lineByLine.mid(0, 3) << primary({}) + lines;
        QTest::newRow("paid in full, on the bill as a whole")
            << secondary << QStringList{"9 IP - - 150"} << primary({}) + lines;
        // The secondary's account holds no OA-23, the primary's part it stated on each line.
        QVariantMap tertiary = secondary;
        // Moves the due level to the third payer, so two earlier payers have to be reported: INSA
        // as in the first row, and INSB after it.
        tertiary.insert(QVariantMap{{"INS2_BILL", false},
                                    {"INS3_BILL", true},
                                    {"INS3_CODE", "INSC"},
                                    {"INS3_GTYPE", "G"},
                                    {"INS3_GUAR", "G1"},
                                    {"INS3_ID", "C55"},
                                    {"INS3_GREL", "P"}});
        QTest::newRow("tertiary claim")
            << tertiary << lineByLine + QStringList{"1 IP - - 10 INSB", "1 DD PR 2 5 INSB"}
            << primary({"AMT*D*60", "AMT*EAF*15"})
                   + payer("SBR*S*19*******CI", {"AMT*D*10", "AMT*EAF*5"}, "B777", "BOLT MUTUAL",
                           "PAYER2")
                   + line(1, "100",
                          firstLine
                              + QStringList{"SVD*PAYER2*10*HC:99213**1", "CAS*OA*23*85",
                                            "CAS*PR*2*5", paidOn[0]})
                   + line(2, "50",
                          {"SVD*PAYER1*0*HC:99213**1", "CAS*CO*50*50", paidOn[0],
                           "SVD*PAYER2*0*HC:99213**1", "CAS*OA*23*50", paidOn[0]});
        // Here INSA is the payer being billed, and INSB comes after it. INSB has done nothing yet,
        // and the payment posted for INSA is not reported to INSA itself, so the expected lines
        // are bare.
        QVariantMap ownCoverage = secondary;
        ownCoverage.insert(QVariantMap{{"INS1_BILL", true},
                                       {"INS2_BILL", false},
                                       {"INS2_GTYPE", "S"},
                                       {"INS2_GUAR", "P1"},
                                       {"INS2_GREL", "M"},
                                       {"INS2_GROUP", "GRPB"}});
        QStringList herOwn = payer("SBR*S*18*GRPB******CI", {}, "B777", "BOLT MUTUAL", "PAYER2");
        // Index 2 is the insured's name, after SBR and OI, because no amounts were given. She is
        // insured in her own name with this payer, so her name replaces the guarantor's.
        herOwn.replace(2, "NM1*IL*1*GRAY*ANN****MI*B777");
        QTest::newRow("primary claim, the patient insured herself elsewhere")
            << ownCoverage << QStringList{"1 IP - - 60"} << herOwn + lines;
    }

    void otherPayers()
    {
        QFETCH(QVariantMap, bill);
        QFETCH(QStringList, postings);
        QFETCH(QStringList, expected);
        AddThroughOwnCursor(
            *FileForm->Contact,
            {{"CODE", "INSB"}, {"TYPE", "I"}, {"COMPANY", "Bolt Mutual"}, {"EMC_ID1", "PAYER2"}});
        AddThroughOwnCursor(
            *FileForm->Contact,
            {{"CODE", "INSC"}, {"TYPE", "I"}, {"COMPANY", "Cole Care"}, {"EMC_ID1", "PAYER3"}});
        const auto cleanup = qScopeGuard([] { DeletePeople({"INSB", "INSC"}); });
        AddBill(2601, bill, {"100.00", "50.00"});
        // Numbers the postings one after another, so that several rows of one item keep apart by
        // their sub-item.
        int sub = 0;
        for (const QString &posting : std::as_const(postings)) {
            const QStringList p = posting.split(u' ');
            // The sixth word names the payer and may be left out, INSA then being meant. The one
            // date on all rows is what comes back as DTP*573*D8*20240220.
            QVariantMap row{
                {"INVOICE", 2601},           {"ITEM", p[0].toInt()},
                {"SUB_ITEM", ++sub},         {"CODE", "INSPAY"},
                {"CODE_TYPE", p[1]},         {"AMOUNT", p[4]},
                {"PAYOR_TYPE", "I"},         {"PAYOR_CODE", p.value(5, QStringLiteral("INSA"))},
                {"DATE", QDate(2024, 2, 20)}};
            if (p[2] != u"-")
                row.insert(QVariantMap{{"ADJ_GROUP", p[2]}, {"ADJ_RSN", p[3]}});
            AddThroughOwnCursor(*FileForm->Tran, row);
        }
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        QCOMPARE(messages.value(0).text, QStringLiteral("1 claim(s) processed."));
        QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
        const QStringList claim = ClaimSegments(x12.Segments, 2601);
        // Leaves out CLM and HI, so the comparison starts at the first other payer and runs to the
        // end of the claim, service lines included.
        QCOMPARE(claim.mid(2), expected);
        // Checked apart from the expected list: an expected row written with a wrong sum would
        // match the file and still be caught here.
        const QStringList faults = CobBalanceFaults(claim);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        const TX12Hierarchy read = ReadX12Hierarchy(x12.Segments);
        QVERIFY2(read.Faults.isEmpty(), qPrintable(read.Faults.join(u'\n')));
        const QStringList &s = x12.Segments;
        const int st = int(s.indexOf(QRegularExpression(QStringLiteral("ST\\*.*"))));
        const int se = int(s.indexOf(QRegularExpression(QStringLiteral("SE\\*.*"))));
        QCOMPARE(Elements(s[se]).value(1).toInt(), se - st + 1);
    }

    // A claim the receiver would refuse is not written and its bill not billed: the run
    // names the bill and what it lacks, and writes the complete claim beside it. What the
    // practice lacks refuses every claim.
    void incompleteClaimsRefused_data()
    {
        // Each row spoils one field of one table and gives the text the refusal has to name; an
        // empty text means that the claim must go out all the same.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("missing");
        const auto row = [](const char *name, const char *table, const char *field,
                            const char *value, const char *missing) {
            QTest::newRow(name) << QString::fromLatin1(table) << QString::fromLatin1(field)
                                << QString::fromLatin1(value) << QString::fromLatin1(missing);
        };
        row("practice NPI", "practice", "NPI", "", "practice NPI");
        // The tax ID is written without its punctuation, so a value that holds nothing else counts
        // as missing although the field is not empty.
        row("practice tax id of punctuation only", "practice", "EID", " - ", "practice tax ID");
        row("practice city", "practice", "CITY", "", "practice city");
        row("practice zip", "practice", "ZIP", "", "practice zip code");
        row("practice phone", "practice", "PHONE", "", "practice phone");
        row("subscriber id", "bill", "INS1_ID", "", "primary subscriber ID");
        row("patient address", "patient", "ADDRESS1", "", "patient address");
        row("patient zip", "patient", "ZIP", "", "patient zip code");
        row("patient state of four letters", "patient", "STATE", "ILIL", "patient state");
        row("practice state of one letter", "practice", "STATE", "M", "practice state");
        // Insured through a guarantor: the subscriber loop writes the guarantor's address
        // and birth date.
        row("insured address", "insured", "ADDRESS1", "", "primary insured address");
        row("insured city", "insured", "CITY", "", "primary insured city");
        row("insured state", "insured", "STATE", "", "primary insured state");
        row("insured state of four letters", "insured", "STATE", "ILIL", "primary insured state");
        row("insured zip", "insured", "ZIP", "", "primary insured zip code");
        row("insured birth date", "insured", "BIRTHDATE", "", "primary insured birth date");
        // "G5" is no contact, so everything that would be read from the insured is missing at once
        // and listed in one message.
        row("insured not on file", "insured", "CODE", "G5",
            "primary insured address, primary insured city, primary insured state, "
            "primary insured zip code, primary insured birth date");
        // The patient insured in her own name: her guarantor's address is not written.
        row("guarantor address of a self-insured patient", "guarantor", "ADDRESS1", "", "");
        row("guarantor birth date of a self-insured patient", "guarantor", "BIRTHDATE", "", "");
        row("payer id", "payer", "EMC_ID1", "", "primary payer ID");
        row("payer id of blanks", "payer", "EMC_ID1", "  ", "primary payer ID");
        // Two complaints from one empty field: the claim has no diagnosis, and its line still
        // points to number 1.
        row("no diagnosis", "bill", "DIAG1", "", "diagnosis, line 1: diagnosis 1");
        row("line without a pointer", "line", "DIAG", "", "line 1: diagnosis pointer");
        // Each digit of the pointer is one diagnosis, so "12" means the first and the second, and
        // the bill has only the first.
        row("pointer past the diagnoses", "line", "DIAG", "12", "line 1: diagnosis 2");
        // The claim carries the diagnoses up to the first empty one.
        row("pointer past a gap", "bill", "DIAG3", "R05", "line 1: diagnosis 3");
    }

    void incompleteClaimsRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, missing);
        // Built for this test so that spoiling a patient, guarantor or payer touches bill 2402
        // alone. Bill 2401 uses P1, G1 and INSA and has to stay complete.
        AddThroughOwnCursor(*FileForm->Patient,
                            {{"CODE", "P4"}, {"CLIENT", "P4"}, {"CLIENTTYPE", "P"},
                             {"FIRSTNAME", "Eve"}, {"LASTNAME", "Hart"}, {"SEX", "F"},
                             {"BIRTHDATE", QDate(1980, 6, 1)}, {"ADDRESS1", "9 Oak Ave"},
                             {"CITY", "Lakeside"}, {"STATE", "MN"}, {"ZIP", "55101"},
                             {"INS1_GTYPE", "S"}, {"INS1_GUAR", "P4"}});
        // Her guarantor, and a second insurance company billed for her.
        AddThroughOwnCursor(*FileForm->Contact,
                            {{"CODE", "G4"}, {"TYPE", "G"}, {"LASTNAME", "Hart"},
                             {"FIRSTNAME", "Hal"}, {"ADDRESS1", "9 Oak Ave"},
                             {"CITY", "Lakeside"}, {"STATE", "MN"}, {"ZIP", "55101"},
                             {"SEX", "M"}, {"BIRTHDATE", QDate(1950, 3, 4)}});
        AddThroughOwnCursor(*FileForm->Contact, {{"CODE", "INSB"}, {"TYPE", "I"},
                                                 {"COMPANY", "Bolt Mutual"},
                                                 {"EMC_ID1", "PAYER2"}});
        // The practice field is restored from PracticeRow and the added people are deleted, so
        // each data row starts from sound data, even after one that failed.
        const auto restore = qScopeGuard([&] {
            if (table == u"practice")
                SetFirstRow(*FileForm->Firm, {{field, PracticeRow().value(field)}});
            TTable patients;
            CloneTableSettings(patients, *FileForm->Patient);
            patients.Open();
            if (patients.Locate(QStringLiteral("CODE"), {"P4"}))
                patients.Delete();
            TTable contacts;
            CloneTableSettings(contacts, *FileForm->Contact);
            contacts.Open();
            for (const char *code : {"G4", "INSB"})
                if (contacts.Locate(QStringLiteral("CODE"), {QLatin1String(code)}))
                    contacts.Delete();
        });
        AddBill(2401, {});
        AddBill(2402, {{"PATIENT", "P4"}, {"CLIENT", "G4"}, {"CLIENTTYPE", "G"},
                       {"INS1_CODE", "INSB"}, {"INS1_GTYPE", "S"}, {"INS1_GUAR", "P4"},
                       {"INS1_ID", "P4ID"}});
        // An empty value becomes null for the contact's fields, since the birth date is among them
        // and an empty text is no date.
        const QVariant stored = value.isEmpty() ? QVariant() : QVariant(value);
        if (table == u"practice")
            SetFirstRow(*FileForm->Firm, {{field, value}});
        else if (table == u"patient")
            SetFields(*FileForm->Patient, QStringLiteral("CODE"), {"P4"}, {{field, value}});
        else if (table == u"guarantor")
            SetFields(*FileForm->Contact, QStringLiteral("CODE"), {"G4"}, {{field, stored}});
        else if (table == u"payer")
            SetFields(*FileForm->Contact, QStringLiteral("CODE"), {"INSB"}, {{field, value}});
        else if (table == u"insured" && field == u"CODE")
            SetRow(2402, {{"INS1_GTYPE", "G"}, {"INS1_GUAR", value}});
        else if (table == u"insured") {
            // The bill is turned over from self-insured to insured through G4, and then one field
            // of G4 is spoiled. Otherwise the subscriber loop would not use G4 at all.
            SetRow(2402, {{"INS1_GTYPE", "G"}, {"INS1_GUAR", "G4"}});
            SetFields(*FileForm->Contact, QStringLiteral("CODE"), {"G4"}, {{field, stored}});
        }
        else if (table == u"bill")
            SetRow(2402, {{field, value}});
        else
            SetFields(*FileForm->Tran, QStringLiteral("INVOICE;ITEM"), {2402, 1},
                      {{field, value}});
        // DIAG2 is empty and DIAG3 filled. The pointer is set to "13" so that the line refers to
        // the diagnosis behind the gap, which the claim does not carry.
        if (field == u"DIAG3")
            SetFields(*FileForm->Tran, QStringLiteral("INVOICE;ITEM"), {2402, 1},
                      {{"DIAG", "13"}});

        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        // The rows without a missing text end here: both claims are written, and no refusal may be
        // shown.
        if (missing.isEmpty()) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().text, QStringLiteral("2 claim(s) processed."));
            QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
            QCOMPARE(x12.Segments.filter(QRegularExpression(QStringLiteral("^CLM\\*"))).size(), 2);
            QCOMPARE(Bill(2402).value("INS1_STAT").toString(), QStringLiteral("Q"));
            return;
        }
        const bool practice = table == u"practice";
        const QString refused = QStringLiteral(
            "Claims not written, information missing (the bills stay pending):\n");
        // A field of the practice hits every claim, so both bills are named in one line; the other
        // tables concern bill 2402 alone.
        QCOMPARE(messages.value(0).text,
                 refused + (practice ? QStringLiteral("Bills 2401, 2402: ")
                                     : QStringLiteral("Bill 2402: "))
                     + missing);
        QCOMPARE(messages.value(0).type, mtError);
        // A refused bill keeps no trace of the run: no status, no date, still pending, unmarked. A
        // written one is queued, dated and no longer pending.
        for (qint64 bill : {2401, 2402}) {
            const QVariantMap row = Bill(bill);
            const bool written = bill == 2401 && !practice;
            QCOMPARE(row.value("INS1_STAT").toString(), written ? QStringLiteral("Q") : QString());
            QCOMPARE(row.value("INS1_DATE").toString().isEmpty(), !written);
            QCOMPARE(row.value("PENDING").toString(), written ? QStringLiteral("N") : QStringLiteral("Y"));
            QCOMPARE(row.value("PRINT_FLAG").toString(), QStringLiteral("N"));
        }
        if (practice) {
            // Every claim refused: the refusal alone, no claim file and no batch rows.
            QVERIFY(x12.Segments.isEmpty());
            QCOMPARE(messages.size(), 1);
            QCOMPARE(CountRows(*FileForm->Batch), 0);
        } else {
            QCOMPARE(messages.value(1).text, QStringLiteral("1 claim(s) processed."));
            QVERIFY2(x12.Diagnostic.isEmpty(), qPrintable(x12.Diagnostic));
            QCOMPARE(x12.Segments.filter(QRegularExpression(QStringLiteral("^CLM\\*"))).size(), 1);
            QVERIFY(x12.Segments.filter(QRegularExpression(QStringLiteral("^CLM\\*2401\\*"))).size() == 1);
            QCOMPARE(messages.size(), 2);
        }
        QVERIFY(!WorkTablesLeft());
    }

    // A run whose only selected claim is refused says that alone and uses no batch number:
    // the claim window stays open showing it, and the run once the bill is mended uses it.
    void onlySelectedClaimRefused()
    {
        RegisterClaimForms();
        // The practice stores the number last used. The window shows the one after it, 71, and the
        // stored number should move only when a run goes through.
        SetFirstRow(*FileForm->Firm, {{"BATCH", 70}, {"INS_FORM", "ANSI837P"}});
        // Reads the practice row through a cursor of its own, so the answer is the stored value
        // and not what the shared table still holds.
        const auto storedBatch = [] {
            TTable firm;
            CloneTableSettings(firm, *FileForm->Firm);
            firm.Open();
            firm.First();
            return int(firm.FieldByName(QStringLiteral("BATCH")).AsInteger());
        };
        const QString path = m_root.filePath(QStringLiteral("837P.CLM"));
        QFile::remove(path);
        AddBill(2501, {{"INS1_ID", ""}});
        // Guarded pointer: it turns to null when the window is deleted, which is how the test
        // learns whether the window closed.
        QPointer<TPrintInsuranceForm> window = OpenPrintInsuranceForm(true);
        QVERIFY(window);
        QCOMPARE(window->LabelBatch->text(), QStringLiteral("71"));
        QCOMPARE(storedBatch(), 70);
        // Prepare would set batch 57, but the point of the test is the window's own number, so
        // that is kept across the call.
        window->PrepareRun = [this](TClaimRun &run) {
            const int batch = run.BatchNumber;
            Prepare(run, QStringLiteral("ANSI837P"));
            run.BatchNumber = batch;
        };
        // The run belongs to the window here, so there is no LastReport to close. Any report still
        // open is found among the top-level windows instead, and the pending deletions are then
        // carried out, the window's own included.
        const auto process = [&window] {
            TDialogRecorder dialogs;
            dialogs.Answer(TInsuranceFileForm::OkResult);
            TMessageRecorder messages;
            QTest::mouseClick(window->BitBtnPrint, Qt::LeftButton);
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<TReportForm *>(w))
                    w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return messages.Messages();
        };

        QList<TRecordedMessage> said = process();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().text,
                 QStringLiteral("Claims not written, information missing (the bills stay "
                                "pending):\nBill 2501: primary subscriber ID"));
        // Both are asked: the pointer first, because a deleted window has no visibility to ask
        // for.
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->LabelBatch->text(), QStringLiteral("71"));
        QCOMPARE(storedBatch(), 70);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(CountRows(*FileForm->Batch), 0);
        QCOMPARE(Bill(2501).value("PENDING").toString(), QStringLiteral("Y"));

        // Mending the bill and pressing the button again must use number 71, the one that the
        // refused run left unused.
        SetRow(2501, {{"INS1_ID", "XYZ123"}});
        said = process();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().text, QStringLiteral("1 claim(s) processed."));
        QVERIFY(!window);
        QCOMPARE(Bill(2501).value("BATCH_NUM").toInt(), 71);
        QCOMPARE(Bill(2501).value("INS1_STAT").toString(), QStringLiteral("Q"));
        QCOMPARE(storedBatch(), 71);
        QFile::remove(path);
    }

    // Fixture templates with one segment to a line: the segment count, data that holds a
    // separator, fixed blocks, and a selected bill with no level due.
    void streamDetails()
    {
        // The template puts one segment on a line for reading, but the file should come out as one
        // stream. The parameter adds an option, so both forms differ in BLOCKSIZE alone and their
        // output can be compared.
        const auto form = [](const char *extra) {
            return QStringLiteral("[FORMOPTIONS]\nFORMTYPE=ANSI\nUPPERCASE\nFILE=T.CLM\n%1[END\n"
                                  "[HEADER]\nGS*[\"HC~\",0.3,0,0,,1];\n[\"ST*837*0001~\",0,0,0,,1];\n"
                                  "[\"BHT*0019~\",0,0,0,,1];\n[END\n"
                                  "[SUBSCRIBERINFORMATION]\n[\"HL*\"+NSF:LOOP1+\"~\",0,0,0,,1];\n"
                                  "[\"NM1*IL*1*\"+PATIENT:LASTNAME+\"~\",0,0,0,,1];\n[END\n"
                                  "[CLAIMINFORMATION]\n[\"CLM*\"+BILL:INVOICE+\"~\",0,0,0,,1];\n"
                                  "[END\n[SERVICEDETAIL]\n[\"LX*\"+ANSI:LINE_NO+\"~\",0,0,0,,1];\n"
                                  "[\"SV1*\"+ANSINUM(DETAIL:EXTENDED)+\"~\",0,0,0,,1];\n[END\n"
                                  "[FOOTER]\n[\"SE*\"+ANSI:LINE_COUNT+\"*0001~\",0,0,0,,1];\n"
                                  "GE*[\"1~\",0.3,0,0,,1];\n[END\n")
                .arg(QLatin1String(extra));
        };
        AddForm(QStringLiteral("T_STREAM"), form(""));
        AddForm(QStringLiteral("T_BLOCKS"), form("BLOCKSIZE=250\n"));
        const QVariantMap self{{"PATIENT", "P3"}, {"CLIENT", "P3"}, {"CLIENTTYPE", "P"},
                               {"INS1_GTYPE", "S"}, {"INS1_GUAR", "P3"}};
        // Ten bills with two lines each make the stream long enough for several blocks of 250.
        // They are billed for P3, whose name holds a star.
        for (qint64 bill = 2101; bill <= 2110; ++bill)
            AddBill(bill, self, {"10.00", "12.25"});
        // Selected (pending) but with its only level held: billed on no level.
        AddBill(2120, {{"INS1_STAT", "H"}});

        const QString path = m_root.filePath(QStringLiteral("T.CLM"));
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_STREAM"));
            const auto messages = Run(run);
            QCOMPARE(messages.value(0).text, QStringLiteral("10 claim(s) processed."));
        }
        const QByteArray stream = ReadAll(path);
        QVERIFY(!stream.contains('\n'));
        const QStringList segments = QString::fromLatin1(stream).split(u'~', Qt::SkipEmptyParts);
        const int st = segments.indexOf(QStringLiteral("ST*837*0001"));
        int se = -1;
        // Keeps the last match, so the count is taken up to the final SE.
        for (int i = 0; i < segments.size(); ++i)
            if (segments[i].startsWith(QStringLiteral("SE*")))
                se = i;
        QVERIFY(st > 0 && se > st);
        QCOMPARE(segments[se], QStringLiteral("SE*%1*0001").arg(se - st + 1));
        QVERIFY(segments.contains(QStringLiteral("NM1*IL*1*ONEIL")));
        QCOMPARE(segments.count(QStringLiteral("SV1*12.25")), 10);

        const QVariantMap held = Bill(2120);
        // The run marked the held bill as selected and must undo that fully: no flag, no date, its
        // status still "H".
        QCOMPARE(held.value("PRINT_FLAG").toString(), QStringLiteral("N"));
        for (const char *flag : {"FLAG1", "FLAG2", "FLAG3"})
            QVERIFY(!held.value(QLatin1String(flag)).toBool());
        QVERIFY(held.value("INS1_DATE").toString().isEmpty());
        QCOMPARE(held.value("INS1_STAT").toString(), QStringLiteral("H"));
        QCOMPARE(held.value("PENDING").toString(), QStringLiteral("Y")); // the window's rule

        // The same claims again, cut into blocks of 250 bytes.
        for (qint64 bill = 2101; bill <= 2110; ++bill)
            SetRow(bill, {{"INS1_DATE", QVariant()}, {"INS1_STAT", ""}, {"PENDING", "Y"}});
        {
            // A validation run first: it neither replaces the claim file nor marks a bill.
            TClaimRun run;
            Prepare(run, QStringLiteral("T_STREAM"));
            run.Options.Validation = true;
            Run(run);
            QCOMPARE(ReadAll(path), stream);
            QVERIFY(Bill(2101).value("INS1_STAT").toString().isEmpty());
        }
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_BLOCKS"));
            Run(run);
        }
        const QByteArray blocked = ReadAll(path);
        const QList<QByteArray> lines = blocked.split('\n');
        // The run that replaces the claim file keeps the former one under .BAK.
        QCOMPARE(ReadAll(m_root.filePath(QStringLiteral("T.BAK"))), stream);
        QByteArray joined;
        // Splitting at LF leaves the CR on each block, hence 250 + 1 = 251 bytes, and an empty
        // piece after the last LF, which is not visited. The last block may be shorter, so its
        // size is not checked.
        for (int i = 0; i < lines.size() - 1; ++i) {
            QVERIFY(lines[i].endsWith('\r'));
            if (i < lines.size() - 2)
                QCOMPARE(lines[i].size(), 251);
            joined += lines[i].chopped(1);
        }
        // With the line ends taken out the blocks give back the stream, so blocking adds line ends
        // and changes nothing else, even where a cut falls inside a segment.
        QCOMPARE(joined, stream);
    }

    // An error while the file is written names the bill, and the run takes its marks back.
    void streamError()
    {
        // The header is sound and the claim asks for a field that does not exist, so the error
        // comes after writing has begun, the moment at which a half-made file could be left
        // behind.
        AddForm(QStringLiteral("T_BROKEN"),
                QStringLiteral("[FORMOPTIONS]\nFORMTYPE=ANSI\nFILE=BROKEN.CLM\n[END\n"
                               "[HEADER]\n[\"ST*837*0001~\",0,0,0,,1];\n[END\n"
                               "[CLAIMINFORMATION]\n[\"CLM*\"+BILL:NO_SUCH_FIELD+\"~\",0,0,0,,1];\n"
                               "[END\n"));
        AddBill(2201, {});
        // The claim file of an earlier run, not sent yet, is kept.
        WriteFile(m_root.filePath(QStringLiteral("BROKEN.CLM")), "EARLIER CLAIMS");
        TClaimRun run;
        Prepare(run, QStringLiteral("T_BROKEN"));
        const auto messages = Run(run);
        QCOMPARE(messages.size(), 1);
        // The cause comes first and the bill in hand is added as the last line, so the message can
        // be traced to a bill.
        QVERIFY2(messages.first().text.endsWith(QStringLiteral("\nInvoice 2201")),
                 qPrintable(messages.first().text));
        const QVariantMap bill = Bill(2201);
        QCOMPARE(bill.value("PRINT_FLAG").toString(), QStringLiteral("N"));
        QVERIFY(bill.value("INS1_STAT").toString().isEmpty());
        QCOMPARE(CountRows(*FileForm->Batch), 0);
        QVERIFY(!WorkTablesLeft());
        QCOMPARE(ReadAll(m_root.filePath(QStringLiteral("BROKEN.CLM"))), QByteArray("EARLIER CLAIMS"));

        // Every work-table number held by other workstations: the run says so, marks nothing.
        TConnectionParams params = m_practice.Database().Params();
        // Another holder on another connection: locks taken on the practice's own connection would
        // not stand in the way of the run.
        params.Holder = QStringLiteral("FRONT DESK");
        TDatabase other(params);
        for (int n = 0; n < 100; ++n)
            QVERIFY(other.Driver().TryLockTable(QStringLiteral("claim%1").arg(n, 2, 10, QLatin1Char('0')), true));
        AddForm(QStringLiteral("T_FULL"),
                QStringLiteral("[FORMOPTIONS]\nFORMTYPE=ANSI\nFILE=FULL.CLM\n[END\n"
                               "[HEADER]\n[\"ST*837*0001~\",0,0,0,,1];\n[END\n"));
        TClaimRun full;
        Prepare(full, QStringLiteral("T_FULL"));
        const auto refused = Run(full);
        // Released before the checks, so a failing check does not leave a hundred locks behind for
        // the next test.
        for (int n = 0; n < 100; ++n)
            other.Driver().UnlockTable(QStringLiteral("claim%1").arg(n, 2, 10, QLatin1Char('0')), true);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().text, QStringLiteral("All claim work tables CLAIM00 to CLAIM99 are in use"));
        QCOMPARE(Bill(2201).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        QVERIFY(Bill(2201).value("INS1_STAT").toString().isEmpty());
        QVERIFY(!QFile::exists(m_root.filePath(QStringLiteral("FULL.CLM"))));
    }

    // A work table's name stays locked from its close to its delete: another workstation
    // cannot take the number in between and then lose its new table to this delete.
    void workTablesDroppedUnderLock()
    {
        TConnectionParams params = m_practice.Database().Params();
        params.Holder = QStringLiteral("FRONT DESK");
        TDatabase other(params);
        TClaimRun run;
        // Makes and drops the work tables directly, without a claim run, to look at the short time
        // between closing and deleting them.
        run.CreateClaimWorkTables();
        QStringList takenMeanwhile;
        for (TTable *table : {run.TableClaim.get(), run.TableNSF.get()}) {
            // Called when a table has been closed and is about to be deleted. If the other
            // workstation gets the lock at this point, the name was free too early; the lock is
            // given back so that the drop itself can go on.
            table->AfterClose = [&other, &takenMeanwhile](TTable &closed) {
                const QString name = closed.SqlName();
                if (other.Driver().TryLockTable(name, true)) {
                    takenMeanwhile << name;
                    other.Driver().UnlockTable(name, true);
                }
            };
        }
        run.DropClaimWorkTables();
        QVERIFY2(takenMeanwhile.isEmpty(), qPrintable(takenMeanwhile.join(u' ')));
        QVERIFY(!WorkTablesLeft());
    }

    // A workstation killed while its claim run bills the claims of its file, then the next
    // run: every billed claim is in exactly one claim file, every other claim in none.
    void killedRun_data()
    {
        // The stages follow the order of a run: written, billing, billed, moved, placed. "sent" is
        // set only where the file already stands in place, since an earlier stage leaves nothing
        // to send.
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("sent"); // the file in place was sent before the next run
        QTest::newRow("killed after writing, before billing") << "written" << false;
        QTest::newRow("killed while billing") << "billing" << false;
        QTest::newRow("killed after billing, before the move") << "billed" << false;
        QTest::newRow("killed after the move, before the journal said so") << "moved" << false;
        QTest::newRow("killed after the move, its file then sent") << "moved" << true;
        QTest::newRow("killed before the work folder was removed") << "placed" << false;
        QTest::newRow("killed before the work folder was removed, its file then sent")
            << "placed" << true;
    }

    void killedRun()
    {
        QFETCH(QString, stage);
        QFETCH(bool, sent);
        AddForm(QStringLiteral("T_KILL"), KillTemplate());
        QList<qint64> bills;
        // Twenty bills leave room for being killed in the middle of billing them, where some but
        // not all have been dealt with.
        for (qint64 bill = 2401; bill <= 2420; ++bill) {
            AddBill(bill, {});
            bills << bill;
        }
        const QString path = m_root.filePath(QStringLiteral("KILL.CLM"));
        QFile::remove(path);
        KillClaimRunAt(stage);
        if (QTest::currentTestFailed())
            return;
        // Stopped there: the file in place only after the move, the bills billed only after
        // the commit, and the run's hidden work folder left behind.
        const bool billed = stage != u"written" && stage != u"billing";
        QCOMPARE(QFile::exists(path), stage == u"moved" || stage == u"placed");
        for (qint64 bill : bills)
            QCOMPARE(Bill(bill).value("INS1_STAT").toString(), billed ? QStringLiteral("Q") : QString());
        QVERIFY(!WorkFolders().isEmpty());
        // The next run would be refused, or would leave the journal row alone, while the server
        // still counts the dead workstation's locks.
        QVERIFY(QTest::qWaitFor([this] { return JournalFree() && RunLockFree(); }, 20000));
        if (sent) {
            // Plays the sending: the file has left the folder. The twenty bills stay queued
            // without a claim in a file, so they leave the list that CheckFilesAgree goes by.
            QFile::remove(path);
            bills.clear(); // they went out with the file
        }

        // Claims entered after the stop wait for the next run with those left unbilled.
        for (qint64 bill = 2421; bill <= 2425; ++bill) {
            AddBill(bill, {});
            bills << bill;
        }
        TClaimRun run;
        Prepare(run, QStringLiteral("T_KILL"));
        const QList<TRecordedMessage> messages = Run(run);
        CheckFilesAgree(bills);
        const QHash<qint64, int> claims = ClaimsInFiles();
        // Five claims for the sent case, 20 when the killed run had billed, and 25 when it had
        // not: there the first twenty are still pending and go out with the five new ones.
        if (sent) {
            // The sent file's run is done: nothing of it is left, and the new claims go.
            QCOMPARE(claims.size(), 5);
            QCOMPARE(messages.value(0).text, QStringLiteral("5 claim(s) processed."));
            QVERIFY2(!JournalStates().contains(QStringLiteral("B")),
                     qPrintable(JournalStates().join(u' ')));
        } else if (billed) {
            // The killed run's file is put in place; the receiver reads that one name, so the
            // new claims wait until it is sent.
            QCOMPARE(claims.size(), 20);
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.first().text.startsWith(QStringLiteral("The claim file ")),
                     qPrintable(messages.first().text));
            // The refusal takes its mark back, so the waiting bills can be picked up by the run
            // after the file is sent.
            QCOMPARE(Bill(2421).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        } else {
            QCOMPARE(claims.size(), 25);
            QCOMPARE(messages.value(0).text, QStringLiteral("25 claim(s) processed."));
        }
        QFile::remove(path);
    }

    // A workstation killed after moving its file into place, before the journal said so; the
    // file is then sent (its claims marked sent) and the next start has nothing to bill. The
    // journal keeps no row for the file that is gone: a claim file that later stands under the
    // name, one the journal never wrote, still counts as holding unsent claims, and the next
    // run refuses to write over it.
    void sentFileOfAKilledRunLeavesNoRow()
    {
        AddForm(QStringLiteral("T_KILL"), KillTemplate());
        for (qint64 bill = 2431; bill <= 2433; ++bill)
            AddBill(bill, {});
        const QString path = m_root.filePath(QStringLiteral("KILL.CLM"));
        QFile::remove(path);
        KillClaimRunAt(QStringLiteral("moved"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([this] { return JournalFree() && RunLockFree(); }, 20000));
        // State "B" with the file already in place: the run was killed before it could note the
        // move, so the journal still shows the earlier step.
        QCOMPARE(JournalStates(path), QStringList({"B"}));
        QVERIFY(QFile::exists(path));
        QVERIFY(!WorkFolders().isEmpty());
        const int batch = Bill(2431).value("BATCH_NUM").toInt();
        QVERIFY(batch > 0);
        QFile::remove(path);
        {
            TTable bills;
            CloneTableSettings(bills, *FileForm->Invoice);
            bills.Open();
            // In a block so that the cursor is closed before the next run. The claims go from "Q"
            // to "S", as they do when a file has been sent.
            MarkBatchSent(bills, batch);
        }
        QCOMPARE(Bill(2431).value("INS1_STAT").toString(), QStringLiteral("S"));

        // Nothing is due, but starting a run also clears up after the killed one. That is what
        // this run is for: row and work folder should be gone and no file put in place again.
        TClaimRun idle;
        Prepare(idle, QStringLiteral("T_KILL"));
        Run(idle);
        QCOMPARE(JournalStates(path), QStringList());
        QVERIFY(WorkFolders().isEmpty());
        QVERIFY(!QFile::exists(path));

        WriteFile(path, "ISA*EARLIER CLAIMS~");
        AddBill(2434, {});
        TClaimRun next;
        Prepare(next, QStringLiteral("T_KILL"));
        // Uses the killed run's batch number on purpose: that its claims are marked sent must not
        // let the stranger's file pass for one that has been sent.
        next.BatchNumber = batch;
        const QList<TRecordedMessage> messages = Run(next);
        QVERIFY2(messages.value(0).text.startsWith(QStringLiteral("The claim file ")),
                 qPrintable(messages.value(0).text));
        QCOMPARE(ReadAll(path), QByteArray("ISA*EARLIER CLAIMS~"));
        QVERIFY(Bill(2434).value("INS1_STAT").toString().isEmpty());
        QCOMPARE(JournalStates(path), QStringList());
        QFile::remove(path);
    }

    // The next run finds a killed run's journal row still locked (the server lets a killed
    // workstation's locks go a moment after it): holding the claim run lock, it waits for the
    // row and removes the run's work folder.
    void recoveryWaitsForAKilledRunsLock()
    {
        TDatabase &db = m_practice.Database();
        {
            // Beginning a journal entry creates the table that the row below is written to. The
            // block ends the entry's object before the killed run's row is added.
            TClaimFileJournal made(db); // the journal's table
            made.Begin(m_root.filePath(QStringLiteral("KILL.CLM")));
        }
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        // Named as the work folders are, a dot and the token, so that WorkFolders sees it and
        // recovery can tie it to the row.
        const QString folder = m_root.filePath(u'.' + token);
        QVERIFY(QDir().mkpath(folder));
        WriteFile(QDir(folder).filePath(QStringLiteral("KILL.CLM")), "CLM*1~");
        TConnectionParams params = db.Params();
        params.Holder = QStringLiteral("BILLING DESK");
        // The row is written and locked over another connection, and held by the object that lives
        // on below, which takes the part of the killed workstation.
        TDatabase killed(params);
        TTable row(&killed);
        row.SetTableName(TClaimFileJournal::TableName());
        row.Open();
        row.Append();
        row.FieldByName(QStringLiteral("TOKEN")).SetAsString(token);
        row.FieldByName(QStringLiteral("STATE")).SetAsString(QStringLiteral("W"));
        row.FieldByName(QStringLiteral("WORKDIR")).SetAsString(folder);
        row.FieldByName(QStringLiteral("FILENAME")).SetAsString(m_root.filePath(QStringLiteral("KILL.CLM")));
        row.FieldByName(QStringLiteral("BATCH")).SetValue(0);
        row.Post();
        row.LockRecord();

        // A run that does not hold the claim run lock leaves a held row to its run.
        TClaimFileJournal::Recover(db);
        QVERIFY(QDir(folder).exists());
        int waits = 0;
        // Replaces the pause between two tries for a lock. Nothing is waited for in real time: the
        // first pause changes nothing, the second lets the row go, so the next try succeeds. Two
        // pauses show that recovery tried again and stopped once it had the row.
        SetLockRetryWait([&row, &waits](int) {
            if (++waits == 2)
                row.UnlockRecord();
        });
        // The hook refers to local variables, so it must be removed before they go. The guard is
        // declared after them and therefore runs first.
        const auto restore = qScopeGuard([] { SetLockRetryWait({}); });
        TClaimFileJournal::Recover(db, true);
        QCOMPARE(waits, 2);
        QVERIFY(!QDir(folder).exists());
        QVERIFY(WorkFolders().isEmpty());
    }

    // Two workstations press the claim run on the same due bills at once, again and again:
    // one runs, the other is refused or, coming after it, finds nothing due. Every billed bill
    // is in exactly one claim file, and every bill in a claim file is billed.
    void twoStationsAtOnce_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain-text form") << "T_RACETXT" << PlainKillTemplate();
        QTest::newRow("ANSI form") << "T_RACE" << KillTemplate();
    }

    void twoStationsAtOnce()
    {
        QFETCH(QString, form);
        QFETCH(QString, text);
        AddForm(form, text);
        // The race is repeated because a single meeting may miss the critical moment. The number
        // of bills appears again as text in the expected result below, so the two have to be
        // changed together.
        constexpr int Rounds = 4;
        constexpr qint64 Bills = 40;
        for (int round = 0; round < Rounds; ++round) {
            // The bills of the last round are queued by now; emptying the tables and the folder
            // gives both stations the same fresh work.
            init();
            RemoveClaimFiles();
            QList<qint64> bills;
            for (qint64 bill = 2501; bill < 2501 + Bills; ++bill) {
                AddBill(bill, {});
                bills << bill;
            }
            QString why;
            const QStringList results = m_practice.Fixture().Engine().RunChildrenAtOnce(
                QStringLiteral("race"), {QStringLiteral("WS2"), QStringLiteral("WS3")},
                {{QStringLiteral("QUIL_CHILD_FORM"), form},
                 {QStringLiteral("QUIL_CHILD_ROOT"), m_root.path()}},
                why);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            CheckFilesAgree(bills);
            // Forty different bills in the files. Together with the check before it, that means
            // each exactly once.
            QCOMPARE(ClaimsInFiles().size(), int(Bills));
            const QString all = results.join(u'|');
            QStringList others = results;
            // Takes the one full result out of the two, leaving the other station's. If both had
            // run, or neither, this or the next check fails.
            QVERIFY2(others.removeOne(QStringLiteral("RESULT 40 claim(s) processed.")),
                     qPrintable(all));
            const QString other = others.value(0);
            // Two proper endings for the one that lost: refused while the other was at work,
            // naming it if known, or started after it and found nothing due.
            QVERIFY2(QRegularExpression(QStringLiteral(
                                            "^RESULT Claims are being processed on (WS[23]|another "
                                            "workstation)\\. "
                                            "Process the claims again when that run has "
                                            "finished\\.$"))
                             .match(other)
                             .hasMatch()
                         || other
                                == QStringLiteral("RESULT 0 claim(s) processed. No claims were "
                                                  "selected; no claim file was written."),
                     qPrintable(all));
        }
        RemoveClaimFiles();
    }

    // A bill held elsewhere when the run bills the claims of its file: nothing is billed, no
    // file is put in place, and the message names the bill, its patient and the workstation.
    void heldBillStopsFileRun()
    {
        AddForm(QStringLiteral("T_KILL"), KillTemplate());
        RemoveClaimFiles();
        AddBill(2601, {});
        AddBill(2602, {{"PATIENT", "P2"}, {"CLIENT", "P2"}, {"CLIENTTYPE", "P"}});
        // Declared before the run and released by hand further down, so the hold lasts through the
        // billing.
        std::unique_ptr<THeldBill> held;
        TClaimRun run;
        Prepare(run, QStringLiteral("T_KILL"));
        // The bill is taken once the run has marked it: too late for selection, in time for
        // billing. The check of held keeps later calls from trying a second time.
        run.AfterBill = [this, &held, &run] {
            if (!held && run.MarkedBills().contains(2602))
                held = std::make_unique<THeldBill>(m_practice.Database().Params(), 2602);
        };
        const QList<TRecordedMessage> messages = Run(run);
        QVERIFY(held && held->Held());
        // Released before the rows are checked, so the checks see the bill without another
        // workstation's hold on it.
        held.reset();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text,
                 QStringLiteral("Bill 2602 of Bob Jones is in use on FRONT DESK. No claims were "
                                "billed; process the claims again when the bill is free."));
        for (qint64 bill : {2601, 2602})
            QVERIFY(Bill(bill).value("INS1_STAT").toString().isEmpty());
        // The held bill keeps its mark, which selects nothing.
        QCOMPARE(Bill(2601).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        CheckFilesAgree({2601, 2602});
        QVERIFY(!QFile::exists(m_root.filePath(QStringLiteral("KILL.CLM"))));
    }

    // In the claim window: a run refused for the claim file still waiting to be sent, the file
    // then sent, and Process Claims pressed again. The second run is a run like any other:
    // it writes the file, says what it processed, and bills the complete claims under the
    // window's batch, leaving the incomplete one pending.
    void runAgainAfterUnsentFile()
    {
        RegisterClaimForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString path = m_root.filePath(QStringLiteral("837P.CLM"));
        // Written by the test, so the journal knows nothing of it; it has to count as unsent all
        // the same.
        WriteFile(path, "ISA*EARLIER CLAIMS~");
        AddBill(2801, {});
        AddBill(2802, {{"INS1_ID", ""}}); // refused: no subscriber ID
        QPointer<TPrintInsuranceForm> window = OpenPrintInsuranceForm(true);
        QVERIFY(window);
        const int batch = window->BatchNumber;
        window->MaskEditForm->setText(QStringLiteral("ANSI837P"));
        window->PrepareRun = [this](TClaimRun &run) {
            const int windowBatch = run.BatchNumber;
            Prepare(run, QStringLiteral("ANSI837P"));
            run.BatchNumber = windowBatch;
        };
        // One answer for each time the button is pressed, since both runs ask for the file name.
        TDialogRecorder dialogs;
        dialogs.Answer(TInsuranceFileForm::OkResult);
        dialogs.Answer(TInsuranceFileForm::OkResult);
        QStringList first, second;
        {
            TMessageRecorder messages;
            QTest::mouseClick(window->BitBtnPrint, Qt::LeftButton);
            first = Texts(messages);
        }
        // The first run reports both matters: the file in the way, and the incomplete bill 2802.
        QCOMPARE(first.size(), 2);
        QVERIFY2(first.value(0).startsWith(QStringLiteral("The claim file ")), qPrintable(first.join(u'|')));
        QVERIFY2(first.value(1).contains(QStringLiteral("2802")), qPrintable(first.join(u'|')));
        QCOMPARE(ReadAll(path), QByteArray("ISA*EARLIER CLAIMS~"));
        QVERIFY(Bill(2801).value("INS1_STAT").toString().isEmpty());

        // The window would be deleted here if the refused run had asked it to close, so the check
        // that it is still open comes after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(window && window->isVisible(), "the window closed with the refused run");
        QCOMPARE(window->LabelBatch->text(), QString::number(batch));

        QFile::remove(path); // sent
        {
            TMessageRecorder messages;
            QTest::mouseClick(window->BitBtnPrint, Qt::LeftButton);
            second = Texts(messages);
        }
        QVERIFY2(second.size() == 2, qPrintable(second.join(u'|')));
        QVERIFY2(second.value(0).contains(QStringLiteral("2802")), qPrintable(second.join(u'|')));
        QCOMPARE(second.value(1), QStringLiteral("1 claim(s) processed."));
        QVERIFY(ReadAll(path).contains("CLM*2801*"));
        QCOMPARE(Bill(2801).value("INS1_STAT").toString(), QStringLiteral("Q"));
        QCOMPARE(Bill(2801).value("BATCH_NUM").toInt(), batch);
        QVERIFY(Bill(2802).value("INS1_STAT").toString().isEmpty());
        QCOMPARE(Bill(2802).value("PENDING").toString(), QStringLiteral("Y"));
        // One batch row after two runs: the refused one left none.
        QCOMPARE(CountRows(*FileForm->Batch), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window); // a run that went closes its window
        QFile::remove(path);
    }

    // What another workstation does to a marked bill while the claim file is written, and
    // lets go before the run bills: the bill held in edit is in the file and billed; a bill
    // whose lines were deleted meanwhile cannot be written, and then nothing is billed. Either
    // way every billed claim is in the file and every claim in the file is billed.
    void markedBillChangedWhileWritten_data()
    {
        QTest::addColumn<bool>("linesDeleted");
        QTest::newRow("held in edit") << false;
        QTest::newRow("lines deleted") << true;
    }

    void markedBillChangedWhileWritten()
    {
        QFETCH(bool, linesDeleted);
        AddForm(QStringLiteral("T_KILL"), KillTemplate());
        RemoveClaimFiles();
        const QList<qint64> bills{2611, 2612, 2613};
        for (qint64 bill : bills)
            AddBill(bill, {});
        std::unique_ptr<THeldBill> held;
        TClaimRun run;
        Prepare(run, QStringLiteral("T_KILL"));
        // AfterBill is called again and again, and the change should happen once, at the first
        // call at which bill 2612 is among the marked.
        bool changed = false;
        run.AfterBill = [&] {
            if (changed || !run.MarkedBills().contains(2612))
                return;
            changed = true;
            if (linesDeleted)
                DeleteLines(2612);
            else
                held = std::make_unique<THeldBill>(m_practice.Database().Params(), 2612);
        };
        bool heldWhileWritten = false;
        // Lets the bill go when the file is written and before billing starts. The state is noted
        // first, to prove that the bill was held during the whole writing.
        run.AtFileStage = [&](TClaimFileStage stage) {
            if (stage != TClaimFileStage::Written)
                return;
            heldWhileWritten = held && held->Held();
            held.reset();
        };
        const QList<TRecordedMessage> messages = Run(run);
        QVERIFY(changed);
        QCOMPARE(heldWhileWritten, !linesDeleted);
        CheckFilesAgree(bills);
        QCOMPARE(messages.size(), 1);
        // A bill without lines gives no claim, so the file lacks one of the three marked bills.
        // The run must notice the difference and bill none of them, and take back all three marks.
        if (linesDeleted) {
            QCOMPARE(messages.first().text,
                     QStringLiteral("The claims written do not agree with the bills marked "
                                    "(bill 2612). No claims were billed; process the claims "
                                    "again."));
            QVERIFY(ClaimsInFiles().isEmpty());
            for (qint64 bill : bills)
                QCOMPARE(Bill(bill).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        } else {
            QCOMPARE(messages.first().text, QStringLiteral("3 claim(s) processed."));
            QCOMPARE(ClaimsInFiles().size(), 3);
        }
        RemoveClaimFiles();
    }

    // The CAS segments of a claim and of its lines.
    // A practice's own 837 that writes {ADJUSTMENTS} still gets the bill's adjustment lines,
    // claim level and line level, counted in SE01: the shipped one no longer prints them.
    void ownTemplateWritesAdjustments()
    {
        // The text of an earlier 837 stands in for a practice's own form, because it still has the
        // adjustments lines that the shipped one lacks.
        const QString own = WithoutOtherPayers(Shipped837());
        QVERIFY(own.contains(QStringLiteral("{ADJUSTMENTS}")));
        SetFields(*FileForm->ReportHeader, QStringLiteral("CODE"), {QStringLiteral("ANSI837P")},
                  {{"FORMDATA", own}});
        // The form row is shared with the other tests, so the shipped text is put back even when a
        // check fails.
        const auto restore = qScopeGuard([this] {
            SetFields(*FileForm->ReportHeader, QStringLiteral("CODE"),
                      {QStringLiteral("ANSI837P")}, {{"FORMDATA", Shipped837()}});
        });
        AddBill(3101, {});
        // Item 1 is the charge line and item 0 none, so the second row belongs to the claim as a
        // whole. That is why CO-253 comes out first, before the service line with its CO-45.
        for (const auto &[item, extended, reason] :
             {std::tuple{1, "-4.00", "45"}, std::tuple{0, "-1.50", "253"}})
            AddThroughOwnCursor(*FileForm->Tran,
                                {{"INVOICE", 3101}, {"ITEM", item}, {"SUB_ITEM", 2},
                                 {"CODE", "ADJ"}, {"CODE_TYPE", "WO"}, {"EXTENDED", extended},
                                 {"ADJ_GROUP", "CO"}, {"ADJ_RSN", reason},
                                 {"DATE", QDate(2024, 2, 2)}});
        QList<TRecordedMessage> messages;
        const TParsedX12 x12 = RunShipped837(messages);
        QCOMPARE(messages.value(0).text, QStringLiteral("1 claim(s) processed."));
        QCOMPARE(x12.Segments.filter(QRegularExpression(QStringLiteral("^CAS\\*"))),
                 (QStringList{"CAS*CO*253*1.50", "CAS*CO*45*4"}));
        const qsizetype st = x12.Segments.indexOf(QRegularExpression(QStringLiteral("ST\\*.*")));
        const qsizetype se = x12.Segments.indexOf(QRegularExpression(QStringLiteral("SE\\*.*")));
        QVERIFY(st >= 0 && se > st);
        QCOMPARE(Elements(x12.Segments[se]).value(1), QString::number(se - st + 1));
    }

    void adjustmentSegments()
    {
        AddBill(3001, {});
        // Gives each row the same entry date and time, so that within an item the sub-item decides
        // which came first.
        const auto line = [](int item, int sub, const char *type, const char *extended,
                             const char *group, const char *reason, const char *amount = "0") {
            AddThroughOwnCursor(*FileForm->Tran,
                                {{"INVOICE", 3001}, {"ITEM", item}, {"SUB_ITEM", sub},
                                 {"CODE", "ADJ"}, {"CODE_TYPE", type}, {"EXTENDED", extended},
                                 {"AMOUNT", amount}, {"ADJ_GROUP", group}, {"ADJ_RSN", reason},
                                 {"USER_DATE", QDate(2024, 2, 2)}, {"USER_TIME", "10:00"},
                                 {"DATE", QDate(2024, 2, 2)}});
        };
        // Stored as negative charges and written as positive reductions: -10.00 becomes 10. The DD
        // row is taken from AMOUNT instead, which is why its extended value of -99.00 must not
        // show up and its 30 must.
        line(1, 1, "WO", "-10.00", "CO", "45");
        line(1, 2, "DD", "-99.00", "PR", "1", "30.00");
        line(1, 3, "WO", "-5.00", "CO", "253");
        line(1, 4, "WO", "-7.00", "", "45"); // no group: not written
        line(1, 5, "IP", "-50.00", "OA", "23"); // not an adjustment type
        line(2, 1, "CA", "-8.00", "CO", "23"); // a group that starts without a charge
        line(2, 2, "CH", "3.00", "", "");
        // Entered later but with the lower sub-item: the charge of item 3 still comes first.
        AddThroughOwnCursor(*FileForm->Tran,
                            {{"INVOICE", 3001}, {"ITEM", 3}, {"SUB_ITEM", 1}, {"CODE", "ADJ"},
                             {"CODE_TYPE", "WO"}, {"EXTENDED", "-2.00"}, {"ADJ_GROUP", "CO"},
                             {"ADJ_RSN", "45"}, {"USER_DATE", QDate(2024, 2, 2)},
                             {"USER_TIME", "10:00"}, {"DATE", QDate(2024, 2, 2)}});
        AddThroughOwnCursor(*FileForm->Tran,
                            {{"INVOICE", 3001}, {"ITEM", 3}, {"SUB_ITEM", 2}, {"CODE", "99213"},
                             {"CODE_TYPE", "CH"}, {"EXTENDED", "20.00"},
                             {"USER_DATE", QDate(2024, 2, 2)}, {"USER_TIME", "09:00"},
                             {"DATE", QDate(2024, 2, 2)}});

        TClaimRun run;
        // The segments are built from the run's own tables, so these have to be open before the
        // first case and are closed after the last one.
        run.OpenTables();
        struct TCase
        {
            const char *name;
            QChar field;
            qint64 item;
            bool lineLevel;
            QString expected;
        };
        const TCase cases[] = {
            {"line 1", u'*', 1, true, "CAS*CO*45*10**253*5~CAS*PR*1*30~"},
            {"claim level", u'*', 0, false, "CAS*CO*23*8~"},
            {"line 2, a charge of its own", u'*', 2, true, "CAS*CO*23*8~"},
            {"line 3, entered after its charge", u'*', 3, true, "CAS*CO*45*2~"},
            {"ANSIFIELD=124", u'|', 1, true, "CAS|CO|45|10||253|5~CAS|PR|1|30~"},
            {"a line without adjustments", u'*', 7, true, ""},
        };
        for (const TCase &c : cases) {
            // Set anew for each case, because the last but one also has to work with "|" as the
            // separator.
            run.Engine.Options.FieldSeparator = c.field;
            run.BuildAdjustmentSegments(3001, c.item, c.lineLevel);
            QVERIFY2(run.Engine.Adjustments == c.expected,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name),
                                                             run.Engine.Adjustments)));
        }
        run.CloseTables();
        // A group of more than six reasons goes on in another segment; an amount taken back
        // keeps its sign.
        QList<TAnsiAdjustment> many;
        // Seven reasons of one group: the first six fill a segment, "1*1**2*2" and so on, and the
        // seventh opens a new one for the same group.
        for (int n = 1; n <= 7; ++n)
            many.append({QStringLiteral("CO"), QString::number(n), TMoney::FromCents(n * 100)});
        many.append({QStringLiteral("OA"), QStringLiteral("23"), TMoney::FromCents(-1250)});
        QCOMPARE(AnsiAdjustmentSegments(many, u'*', u'~'),
                 QStringLiteral("CAS*CO*1*1**2*2**3*3**4*4**5*5**6*6~CAS*CO*7*7~"
                                "CAS*OA*23*-12.50~"));

        // A batch whose bills hold no queued level still goes to sent.
        AddThroughOwnCursor(*FileForm->Batch,
                            {{"BATCH_NUM", 58}, {"INS_TYPE", 1}, {"STATUS", "Q"}});
        AddThroughOwnCursor(*FileForm->Batch,
                            {{"BATCH_NUM", 58}, {"INS_TYPE", 2}, {"STATUS", "Q"}});
        // Level 1 is sent already, with its own date. Marking the batch as sent must still move
        // both batch rows to "S", but leave the level's older date alone.
        SetRow(3001, {{"BATCH_NUM", 58}, {"INS1_STAT", "S"}, {"INS1_DATE", QDate(2024, 1, 9)}});
        TTable bills;
        CloneTableSettings(bills, *FileForm->Invoice);
        bills.Open();
        MarkBatchSent(bills, 58, QDate(2024, 3, 5));
        for (int level : {1, 2})
            QCOMPARE(KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {58, level})
                         .value("STATUS").toString(),
                     QStringLiteral("S"));
        QCOMPARE(Bill(3001).value("INS1_DATE").toString(), QStringLiteral("01/09/2024"));
    }

    void claimFileNames_data()
    {
        // The batch is the part between the last two dashes, so a dash in the module code does no
        // harm. With fewer than two dashes there is no such part, and the result is "0".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("batch");
        QTest::newRow("module EMC1") << "EMC1-57-20240102.CLM" << "57";
        QTest::newRow("module code with a dash") << "EMC-1-57-20240102.CLM" << "57";
        QTest::newRow("one dash") << "EMC1-57.CLM" << "0";
        QTest::newRow("no dash") << "CLAIMS.CLM" << "0";
    }

    void claimFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, batch);
        QCOMPARE(BatchFromClaimFileName(name), batch);
    }

    // The exchange folders, the transfer log and the reblocking of a claim file.
    void transferLog()
    {
        QVERIFY(CreateClaimFolders());
        for (const QString &folder :
             {ClaimFolder, ClaimOutgoingFolder, ClaimSentFolder, ClaimIncomingFolder})
            QVERIFY(QDir(folder).exists());

        // Level 1 is queued and level 2 has another status. Sending the batch must change the
        // first and leave the second.
        AddBill(4001, {{"BATCH_NUM", 57}, {"INS1_STAT", "Q"}, {"INS2_STAT", "P"},
                       {"INS1_DATE", QDate(2024, 1, 2)}});
        AddBill(4002, {{"BATCH_NUM", 58}, {"INS1_STAT", "Q"}, {"INS1_DATE", QDate(2024, 1, 2)}});
        AddThroughOwnCursor(*FileForm->Batch, {{"BATCH_NUM", 57}, {"INS_TYPE", 1}, {"STATUS", "Q"}});
        const QString sent = QDir(ClaimSentFolder).filePath(QStringLiteral("EMC1-57-20240102.CLM"));
        WriteFile(QDir(ClaimOutgoingFolder).filePath(QStringLiteral("EMC1-57-20240102.CLM")), "CLAIMS 57");
        // Files a log line must never reach: one beside the folders, one by absolute path.
        const QString outside = QDir(ClaimFolder).filePath(QStringLiteral("EMC1-58-20240102.CLM"));
        WriteFile(outside, "OUTSIDE");
        // Five lines: the first is no success, the second names a file in Outgoing, and the other
        // three name batch 58 by a path upwards, an absolute path and a drive letter. Batch 58
        // must stay queued.
        WriteFile(QDir(ClaimOutgoingFolder).filePath(QStringLiteral("transfer.log")),
                  "10:01 sending EMC1-57-20240102.CLM\r\n"
                  "10:02 transfer finished OK EMC1-57-20240102.CLM\r\n"
                  "10:03 transfer finished OK ../EMC1-58-20240102.CLM\r\n"
                  "10:04 transfer finished OK " + outside.toLocal8Bit() + "\r\n"
                  "10:05 transfer finished OK C:EMC1-58-20240102.CLM\r\n");
        // A drive-relative name elsewhere, though a file here happens to carry it.
        const QString driveName =
            QDir(ClaimOutgoingFolder).filePath(QStringLiteral("C:EMC1-58-20240102.CLM"));
        WriteFile(driveName, "DRIVE");
        ProcessTransferLog(QDate(2024, 3, 5));
        QCOMPARE(ReadAll(sent), QByteArray("CLAIMS 57"));
        // Moved, not copied: the file stands in Sent and is gone from Outgoing.
        QVERIFY(!QFile::exists(QDir(ClaimOutgoingFolder).filePath(QStringLiteral("EMC1-57-20240102.CLM"))));
        const QVariantMap bill = Bill(4001);
        QCOMPARE(bill.value("INS1_STAT").toString(), QStringLiteral("S"));
        QCOMPARE(bill.value("INS1_DATE").toString(), QStringLiteral("03/05/2024"));
        QCOMPARE(bill.value("INS2_STAT").toString(), QStringLiteral("P"));
        QCOMPARE(KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {57, 1}).value("STATUS").toString(),
                 QStringLiteral("S"));
        QCOMPARE(Bill(4002).value("INS1_STAT").toString(), QStringLiteral("Q"));
        QCOMPARE(ReadAll(outside), QByteArray("OUTSIDE"));
        QCOMPARE(ReadAll(driveName), QByteArray("DRIVE"));

        // The same log again: the copy in Sent stays, and a line whose file has gone marks
        // nothing, not even a claim queued under the number since.
        SetRow(4001, {{"INS2_STAT", "Q"}});
        // The log is read a day later by the pinned date, so a bill wrongly marked a second time
        // would show 03/06/2024.
        ProcessTransferLog(QDate(2024, 3, 6));
        QCOMPARE(ReadAll(sent), QByteArray("CLAIMS 57"));
        QCOMPARE(Bill(4001).value("INS1_DATE").toString(), QStringLiteral("03/05/2024"));
        QCOMPARE(Bill(4001).value("INS2_STAT").toString(), QStringLiteral("Q"));

        // A file that cannot be moved: its batch is sent, the file waits for the next reading.
        AddBill(4003, {{"BATCH_NUM", 59}, {"INS1_STAT", "Q"}});
        AddThroughOwnCursor(*FileForm->Batch, {{"BATCH_NUM", 59}, {"INS_TYPE", 1}, {"STATUS", "Q"}});
        const QString waiting = QDir(ClaimOutgoingFolder).filePath(QStringLiteral("EMC1-59-20240102.CLM"));
        const QString blocker = QDir(ClaimSentFolder).filePath(QStringLiteral("EMC1-59-20240102.CLM"));
        WriteFile(waiting, "CLAIMS 59");
        // A folder under the file's name in Sent stops the move. The marking is done all the same,
        // and the claims are sent, since the log says so.
        QVERIFY(QDir().mkpath(blocker));
        WriteFile(QDir(ClaimOutgoingFolder).filePath(QStringLiteral("transfer.log")),
                  "10:05 transfer finished OK EMC1-59-20240102.CLM\r\n");
        ProcessTransferLog(QDate(2024, 3, 5));
        QCOMPARE(Bill(4003).value("INS1_STAT").toString(), QStringLiteral("S"));
        QCOMPARE(KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {59, 1}).value("STATUS").toString(),
                 QStringLiteral("S"));
        QCOMPARE(ReadAll(waiting), QByteArray("CLAIMS 59"));
        QVERIFY(QDir().rmdir(blocker));
        // With the obstacle gone the second reading moves the file. The claim keeps the date of
        // the first reading, because its level is already "S".
        ProcessTransferLog(QDate(2024, 3, 6));
        QVERIFY(!QFile::exists(waiting));
        QCOMPARE(ReadAll(blocker), QByteArray("CLAIMS 59"));
        QCOMPARE(Bill(4003).value("INS1_DATE").toString(), QStringLiteral("03/05/2024"));

        // A bill another workstation holds: nothing of the batch is marked and its file stays
        // in Outgoing, so the next reading marks the whole batch.
        AddBill(4004, {{"BATCH_NUM", 60}, {"INS1_STAT", "Q"}});
        AddBill(4005, {{"BATCH_NUM", 60}, {"INS1_STAT", "Q"}});
        AddThroughOwnCursor(*FileForm->Batch, {{"BATCH_NUM", 60}, {"INS_TYPE", 1}, {"STATUS", "Q"}});
        const QString held = QDir(ClaimOutgoingFolder).filePath(QStringLiteral("EMC1-60-20240102.CLM"));
        WriteFile(held, "CLAIMS 60");
        WriteFile(QDir(ClaimOutgoingFolder).filePath(QStringLiteral("transfer.log")),
                  "10:06 transfer finished OK EMC1-60-20240102.CLM\r\n");
        {
            // The hold lasts for this block only, so it is gone when the retry further down
            // begins.
            const THeldBill other(m_practice.Database().Params(), 4005);
            QVERIFY(other.Held());
            bool refused = false;
            // The lock error comes out to the caller and must not be swallowed, or nobody would
            // learn that the batch is still open.
            try {
                ProcessTransferLog(QDate(2024, 3, 5));
            } catch (const ERecordLocked &) {
                refused = true;
            }
            QVERIFY(refused);
        }
        QCOMPARE(Bill(4004).value("INS1_STAT").toString(), QStringLiteral("Q"));
        QCOMPARE(KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {60, 1}).value("STATUS").toString(),
                 QStringLiteral("Q"));
        QCOMPARE(ReadAll(held), QByteArray("CLAIMS 60"));
        // The server may take a moment to let the other workstation's lock go.
        QVERIFY(QTest::qWaitFor(
            [] {
                try {
                    ProcessTransferLog(QDate(2024, 3, 6));
                } catch (const ERecordLocked &) {
                    return false;
                }
                return true;
            },
            10000));
        for (qint64 bill : {4004, 4005})
            QCOMPARE(Bill(bill).value("INS1_STAT").toString(), QStringLiteral("S"));
        QCOMPARE(KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {60, 1}).value("STATUS").toString(),
                 QStringLiteral("S"));
        QVERIFY(!QFile::exists(held));

        // Reblocking, also over an older backup.
        const QString file = m_root.filePath(QStringLiteral("R.CLM"));
        const QString backup = m_root.filePath(QStringLiteral("R.BAK"));
        for (bool olderBackup : {false, true}) {
            QByteArray claims;
            // The second pass shifts the alphabet by one, so its content differs from the first
            // and a backup left over from before could not pass for the new one.
            for (int i = 0; i < 1000; ++i)
                claims += char('A' + (i + int(olderBackup)) % 26);
            WriteFile(file, claims);
            if (olderBackup)
                WriteFile(backup, "OLD");
            QVERIFY(ReblockClaimFile(file, 250));
            const QByteArray blocked = ReadAll(file);
            // Four blocks of 250 bytes and CR LF are 4 * 252 = 1008, and an empty line at the end
            // makes 1010. The length here is an exact multiple of the block size; the 300 bytes
            // further down are not, and are expected to end with a single CR LF.
            QCOMPARE(blocked.size(), 4 * 252 + 2);
            QCOMPARE(blocked.right(4), QByteArray("\r\n\r\n"));
            QByteArray expected;
            for (int b = 0; b < 4; ++b)
                expected += claims.mid(b * 250, 250) + "\r\n";
            QCOMPARE(blocked, expected + "\r\n");
            QCOMPARE(ReadAll(backup), claims);
        }
        // A block size above 255 is cut to 255.
        WriteFile(file, QByteArray(300, 'X'));
        // Asked for 300 and cut at 255: 255 bytes, then the remaining 45.
        QVERIFY(ReblockClaimFile(file, 300));
        QCOMPARE(ReadAll(file), QByteArray(255, 'X') + "\r\n" + QByteArray(45, 'X') + "\r\n");
    }

    // Response files: a rejection marks the level billed last.
    void claimResponses_data()
    {
        // The dates decide which level the answer belongs to; the last two columns are the
        // statuses expected afterwards.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QDate>("primaryDate");
        QTest::addColumn<QDate>("secondaryDate");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        const QDate jan(2024, 1, 2), feb(2024, 2, 2);
        QTest::newRow("primary billed last") << "R" << feb << QDate() << "R" << "";
        QTest::newRow("secondary billed last") << "R" << jan << feb << "S" << "R";
        // With equal dates there is no last one, and the primary is taken.
        QTest::newRow("same date: the primary") << "R" << feb << feb << "R" << "S";
        QTest::newRow("accepted") << "A" << jan << feb << "S" << "S";
    }

    void claimResponses()
    {
        QFETCH(QString, status);
        QFETCH(QDate, primaryDate);
        QFETCH(QDate, secondaryDate);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QVERIFY(CreateClaimFolders());
        QVariantMap fields{{"INS1_STAT", "S"}, {"INS1_DATE", primaryDate}};
        // Without a secondary date the bill gets no second level at all, and its status is then
        // expected to be empty.
        if (secondaryDate.isValid())
        {
            fields.insert(QStringLiteral("INS2_CODE"), QStringLiteral("INSA"));
            fields.insert(QStringLiteral("INS2_STAT"), QStringLiteral("S"));
            fields.insert(QStringLiteral("INS2_DATE"), secondaryDate);
        }
        AddBill(1234, fields);
        const QDir incoming(ClaimIncomingFolder);
        // Answers left from an earlier data row would be read as well and could mark the bill a
        // second time.
        for (const QString &name : incoming.entryList(QDir::Files))
            QFile::remove(incoming.filePath(name));
        // The line to be found stands after one that says nothing. The bill number is the part of
        // the PCN after the "B": 0042B1234 is bill 1234.
        WriteFile(incoming.filePath(QStringLiteral("answer.rsp")),
                  "HEADER LINE\r\n  PATIENT SMITH PCN: 0042B1234 Status: " + status.toLatin1()
                      + " more\r\n");
        ReadClaimResponses();
        QCOMPARE(Bill(1234).value("INS1_STAT").toString(), primary);
        QCOMPARE(Bill(1234).value("INS2_STAT").toString(), secondary);
    }

    // The batch list: set to sent, the status views, the results and the menu command.
    void batchList()
    {
        // Three batches, one of each status, with the middle one of the numbers already sent, so
        // that each view has a different number of rows.
        AddThroughOwnCursor(*FileForm->Batch, {{"BATCH_NUM", 57}, {"INS_TYPE", 2}, {"STATUS", "Q"}});
        AddThroughOwnCursor(*FileForm->Batch, {{"BATCH_NUM", 56}, {"INS_TYPE", 1}, {"STATUS", "S"}});
        AddThroughOwnCursor(*FileForm->Batch, {{"BATCH_NUM", 55}, {"INS_TYPE", 1}, {"STATUS", "R"}});
        const QDate jan(2024, 1, 2);
        AddBill(5001, {{"BATCH_NUM", 57}, {"INS1_STAT", "Q"}, {"INS2_STAT", "P"}, {"INS1_DATE", jan}});
        AddBill(5002, {{"BATCH_NUM", 57}, {"INS1_STAT", "S"}, {"INS1_DATE", jan}});
        AddBill(5003, {{"BATCH_NUM", 56}, {"INS1_STAT", "Q"}, {"INS1_DATE", jan}});

        TFormClaimBatchList list;
        // The list dates the sent claims by the program's date, so that is pinned and set free
        // again by the guard.
        SetDateClock([] { return QDate(2024, 3, 5); });
        const auto clock = qScopeGuard([] { SetDateClock({}); });
        QAbstractItemModel &model = *list.DBGrid1->model();
        // The table model may still be counting its rows, so it is made to finish before the
        // number is taken.
        const auto rows = [&model] {
            if (auto *table = qobject_cast<TTableModel *>(&model))
                table->FinishCount();
            return model.rowCount();
        };
        QCOMPARE(list.SelectedBatch(), 57); // newest first
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Secondary"));
        QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("Queued"));

        TMessageRecorder messages;
        // Answering no must change nothing, which is checked on the bill before yes is tried.
        messages.Answer(mrNo);
        list.BitBtnSent->click();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This process will update the status of the batch and all its "
                                "claims.\n Are you sure you want to proceed?"));
        QCOMPARE(Bill(5001).value("INS1_STAT").toString(), QStringLiteral("Q"));
        messages.Answer(mrYes);
        {
            // A bill of the batch held by another workstation: neither the batch nor any
            // of its claims goes to sent.
            AddBill(5004, {{"BATCH_NUM", 57}, {"INS1_STAT", "Q"}, {"INS1_DATE", jan}});
            const THeldBill other(m_practice.Database().Params(), 5004);
            QVERIFY(other.Held());
            list.BitBtnSent->click();
            QCOMPARE(messages.Last().type, mtError);
            QCOMPARE(Bill(5001).value("INS1_STAT").toString(), QStringLiteral("Q"));
            QCOMPARE(KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {57, 2}).value("STATUS").toString(),
                     QStringLiteral("Q"));
        }
        // The server may take a moment to let the other workstation's lock go.
        QVERIFY(QTest::qWaitFor(
            [&] {
                list.BitBtnSent->click();
                return Bill(5004).value("INS1_STAT").toString() == u"S";
            },
            10000));
        const QVariantMap sent = Bill(5001);
        QCOMPARE(sent.value("INS1_STAT").toString(), QStringLiteral("S"));
        QCOMPARE(sent.value("INS1_DATE").toString(), QStringLiteral("03/05/2024"));
        QCOMPARE(sent.value("INS2_STAT").toString(), QStringLiteral("P"));
        QVERIFY(sent.value("INS2_DATE").toString().isEmpty());
        // Was sent before, so it keeps its date, while the claim that was still queued gets the
        // date of today as pinned.
        QCOMPARE(Bill(5002).value("INS1_DATE").toString(), QStringLiteral("01/02/2024"));
        QCOMPARE(Bill(5003).value("INS1_STAT").toString(), QStringLiteral("Q"));
        QCOMPARE(KeyedRow(*FileForm->Batch, QStringLiteral("BATCH"), {57, 2}).value("STATUS").toString(),
                 QStringLiteral("S"));

        // The list now holds batch 57 and 56 as sent and 55 as "R": none queued, two sent, three
        // in all.
        list.ComboBoxView->setCurrentIndex(1); // Queued
        list.ComboBoxViewChange();
        QCOMPARE(rows(), 0);
        list.ComboBoxView->setCurrentIndex(2); // Sent
        list.ComboBoxViewChange();
        QCOMPARE(rows(), 2);
        list.ComboBoxView->setCurrentIndex(0); // All
        list.ComboBoxViewChange();
        QCOMPARE(rows(), 3);
        // Going back to all batches also changes the order: index 1 sorts by status, and the
        // selection moves to the first row of it.
        QCOMPARE(list.ComboBoxSort->currentIndex(), 1);
        QCOMPARE(list.SelectedBatch(), 55); // "R" sorts first
        list.BitBtnOK->click();
        QCOMPARE(list.result(), TFormClaimBatchList::OkResult);
        list.BitBtnCancel->click();
        QCOMPARE(list.result(), TFormClaimBatchList::CancelResult);

        // The main window's command opens the list.
        RegisterClaimForms();
        CurrentEmployee = QStringLiteral("DR1");
        QVERIFY(SetEmployeeRights(*FileForm->Employee, QStringLiteral("DR1"), {13}));
        // The employee and the security switch are program-wide; left as they are they would
        // govern what later code may do.
        const auto restore = qScopeGuard([] {
            SetPracticeSecuritySwitch(false);
            CurrentEmployee.clear();
        });
        TMainForm mainForm;
        mainForm.show();
        TDialogRecorder dialogs;
        // The list opens as a dialog, which would wait for a person, so its answer is laid ready
        // before the command runs.
        dialogs.Answer(TFormClaimBatchList::CancelResult);
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuClaimBatchList")));
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().title, QStringLiteral("Claim Batch List"));
    }
};

// One program in two roles. The application object is created first for both, as the child uses
// windows too; with --child it then runs as the other workstation and does not start the tests,
// which would otherwise start children of their own.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstElectronicClaims test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_electronicclaims.moc"
