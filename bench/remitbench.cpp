// Times the posting of generated 835 remittance files against parsing them alone, on a
// practice made for the run: claims per second, and how long a run keeps its
// transaction (on the embedded engine, the data file's write lock) open. A measurement,
// not a test: it exits 1 only when it could not measure.

#include "practicebench.h"

#include "billing/billingforms.h"
#include "claims/ansi835parser.h"
#include "claims/remitposting.h"
#include "claims/remitreconciliation.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "patients/alertform.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <algorithm>
#include <functional>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Remittance writes this day out as 20260115 in its DTM segments, so a change here has to be made
// there too.
const QDate ServiceDay(2026, 1, 15);

// Posts one record into an open table. QVariantMap hands its fields over sorted by key, not in the
// order a caller lists them, so nothing here may depend on one field being set before another.
void Row(TTable &table, const QVariantMap &values)
{
    table.Append();
    for (auto it = values.begin(); it != values.end(); ++it)
        table.FieldByName(it.key()).SetValue(it.value());
    table.Post();
}

// Gives the caller a table object of its own with the shared one's settings, so filling it does
// not go through the form's own table. Used as a temporary, as for Employee below, it lives until
// the end of the full statement, after Row has posted.
std::unique_ptr<TTable> Cursor(TTable &shared)
{
    auto cursor = std::make_unique<TTable>();
    CloneTableSettings(*cursor, shared);
    cursor->Open();
    return cursor;
}

// Bills firstBill.. of claims patients, two charges each, and the codes and payer.
void MakePractice(TFileForm &form, int claims, qint64 firstBill)
{
    // One transaction spans every row of the practice and is committed once at the end, rather
    // than once a row.
    TTransaction transaction(*form.Database());
    Row(*Cursor(*form.Employee), {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"}});
    auto codes = Cursor(*form.Code);
    // These codes recur elsewhere: the two charges in the SVC segments of Remittance, and IPAY, WO
    // and DD in main's reconciliation and posting options. All the places have to agree.
    for (const auto &[code, type] : {std::pair{"99213", "CH"}, {"85025", "CH"}, {"IPAY", "IP"},
                                     {"WO", "WO"}, {"DD", "DD"}})
        Row(*codes, {{"CODE", code}, {"CODE_TYPE", type}, {"DESC", code}});
    Row(*Cursor(*form.Contact), {{"CODE", "PAYER"}, {"TYPE", "I"}, {"EMC_ID1", "99999"}});
    auto patients = Cursor(*form.Patient);
    auto bills = Cursor(*form.Invoice);
    auto lines = Cursor(*form.Tran);
    for (int n = 0; n < claims; ++n) {
        // Remittance builds the same padded code from the same n, so n = 7 is P000007 in both the
        // practice and the file.
        const QString patient = QStringLiteral("P%1").arg(n, 6, 10, QLatin1Char('0'));
        const qint64 bill = firstBill + n;
        // Each patient is his own client, so the family figures equal his own. The 300 is the sum
        // of the two charges below, 100 and 200, and stands on the patient and on the bill alike;
        // change one amount and all of these must follow.
        Row(*patients, {{"CODE", patient}, {"LASTNAME", patient}, {"CLIENTTYPE", "S"},
                        {"CLIENT", patient}, {"PROVIDER", "DR1"}, {"CHARGES", 300},
                        {"BALANCE", 300}, {"FAMILY_FEE", 300}, {"FAMILY_BAL", 300}});
        Row(*bills, {{"INVOICE", bill}, {"PATIENT", patient}, {"CLIENT", patient},
                     {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"}, {"DATE", ServiceDay},
                     {"CHARGES", 300}, {"BALANCE", 300}});
        // Items count from 1 within a bill. The REF segments of Remittance rest on this numbering:
        // item 2 of bill 1000 is referred to as 1000 * 1000 + 2 = 1000002.
        int item = 0;
        for (const auto &[code, amount] : {std::pair{"99213", 100}, {"85025", 200}})
            Row(*lines, {{"INVOICE", bill}, {"ITEM", ++item}, {"PATIENT", patient},
                         {"CLIENT", patient}, {"CLIENTTYPE", "S"}, {"CODE", code},
                         {"CODE_TYPE", "CH"}, {"AMOUNT", amount}, {"UNITS", 1},
                         {"EXTENDED", amount}, {"EMPLOYEE", "DR1"}, {"DATE", ServiceDay}});
    }
    transaction.Commit();
}

// Each claim pays 60.00 and 120.00 on its two lines with a contractual adjustment each.
QString Remittance(int claims, qint64 firstBill)
{
    // The padding matters: an ISA segment has fixed field widths, and its separators, here *, ^, :
    // and ~, are declared by the segment itself.
    QString text = QStringLiteral("ISA*00*          *00*          *ZZ*SENDER         *ZZ*"
                                  "RECEIVER       *260201*1200*^*00501*000000001*0*P*:~"
                                  "GS*HP*S*R*20260201*1200*1*X*005010X221A1~ST*835*0001~");
    // The payment total must equal the sum of the claims' payments: 500 claims at 180 make
    // 90000.00.
    text += QStringLiteral("BPR*I*%1.00*C*CHK~TRN*1*CHK1*199999~N1*PR*PAYER~N1*PE*CLINIC~")
                .arg(180 * claims);
    for (int n = 0; n < claims; ++n) {
        const QString patient = QStringLiteral("P%1").arg(n, 6, 10, QLatin1Char('0'));
        const qint64 bill = firstBill + n;
        // Charges balance on each line, 60 + 40 = 100 and 120 + 80 = 200, and the CLP carries
        // their sums, 300 charged and 180 paid. The first claim of bill 1000 is named
        // P000000B1000. A segment added or dropped here changes the eleven used in the SE count,
        // which for 500 claims is 5 + 5500 + 1 = 5506.
        text += QStringLiteral("LX*%1~CLP*%2B%3*1*300*180.00**MC*C%1~NM1*QC*1*%2*A~"
                               "SVC*HC:99213*100*60.00~DTM*472*20260115~CAS*CO*45*40.00~"
                               "REF*6R*%4~SVC*HC:85025*200*120.00~DTM*472*20260115~"
                               "CAS*CO*45*80.00~REF*6R*%5~")
                    .arg(n + 1)
                    .arg(patient)
                    .arg(bill)
                    .arg(bill * 1000 + 1)
                    .arg(bill * 1000 + 2);
    }
    // ST, BPR, TRN and the two N1 before the claims, eleven segments a claim, then SE.
    return text
           + QStringLiteral("SE*%1*0001~GE*1*1~IEA*1*000000001~").arg(5 + 11 * claims + 1);
}

} // namespace

// Takes the sizes one after another: makes a practice and a matching file, times the parse with
// reconciliation, then the posting, and prints one line. Bad location options or an engine error
// end the program with 1 and leave the later sizes out; a refused posting is only printed in its
// line.
int main(int argc, char *argv[])
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Posts generated 835 files and times them against the parse alone."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption sizes(QStringLiteral("claims"),
                                   QStringLiteral("Claims per file, comma-separated."),
                                   QStringLiteral("list"), QStringLiteral("500,5000"));
    parser.addOption(sizes);
    const QCommandLineOption statements(
        QStringLiteral("statements"),
        QStringLiteral("Also print the statements the posting ran, per claim, commonest first."));
    parser.addOption(statements);
    parser.process(app);

    QTextStream out(stdout);
    QTemporaryDir scratch;
    for (const QString &size : parser.value(sizes).split(u',', Qt::SkipEmptyParts)) {
        const int claims = size.toInt();
        QStringList arguments = QCoreApplication::arguments();
        TPracticeLocation location;
        QString why;
        // The location is read afresh for each size from a command line with a place added. This
        // parser has to know every option of the first, because process() ends the program on one
        // it does not know.
        QCommandLineParser sized;
        locationOptions.AddTo(sized);
        sized.addOption(sizes);
        sized.addOption(statements);
        sized.addHelpOption();
        QStringList withRoot = arguments;
        // Without a data root from the user, each size gets a folder named after it under the
        // temporary one, so 5000 does not start on the rows of 500. A root the user gave is taken
        // as it is for every size.
        if (!parser.isSet(QStringLiteral("data-root")))
            withRoot << QStringLiteral("--data-root") << scratch.filePath(size);
        // The process id keeps runs made at the same time on one server apart: size 500 in process
        // 4321 uses quil_remit500_4321.
        if (parser.value(QStringLiteral("engine")) == u"pg")
            withRoot << QStringLiteral("--schema")
                     << QStringLiteral("quil_remit%1_%2").arg(size).arg(QCoreApplication::applicationPid());
        sized.process(withRoot);
        if (!locationOptions.Read(sized, location, why)) {
            out << why << Qt::endl;
            return 1;
        }
        out << RunHeading(location) << Qt::endl;
        try {
            // Declared before the form, so it is destroyed after it.
            TBenchHost host;
            auto form = StartPractice(location, host);
            // Registrations are cleared before and after each pass, so that one size does not
            // register on top of the one before.
            ResetFormRegistry();
            ResetCommandActions();
            RegisterBillingForms();
            // The employee MakePractice adds. The clock is fixed as well, to the day used as the
            // effective date below, so a run does not depend on the day it is made.
            CurrentEmployee = QStringLiteral("DR1");
            SystemDate = QDateTime(QDate(2026, 2, 1), QTime(9, 0));
            // An alert form is answered by a handler that does nothing, since nobody is there to
            // close it.
            TDialogRecorder alerts(TDialogRecorder::OnlyEach);
            alerts.AnswerEach<TAlertForm>([](TAlertForm &) {});
            // MakePractice and Remittance must get the same first number, or the file would name
            // bills the practice does not have.
            const qint64 firstBill = 1000;
            MakePractice(*form, claims, firstBill);
            const QString text = Remittance(claims, firstBill);

            TMessageRecorder messages;
            const auto parseStart = BenchClock::now();
            QString errors;
            TANSI835Parser alone;
            // The order is fixed: the delimiters are needed to split the text, and the segments to
            // parse it.
            alone.ReadDelimiters(text);
            alone.SplitSegments(text);
            alone.Parse(errors);
            // Reading and reconciling the claims, before anything is written.
            TRemitReconciliation reconciliation({"IPAY", "WO", "DD"}, alone.PayerCode);
            // Each claim is reconciled against an empty history, as if nothing had been posted on
            // it. The count printed later comes from this side, not from the posting.
            int postings = 0;
            for (const TANSI835Parser::TClaimPostings &claim : alone.Claims())
                postings += int(reconciliation.Reconcile(claim, TClaimHistory()).Postings.size());
            const double parseMs = MsSince(parseStart);

            // The same three codes as the reconciliation above was given, so both sides work from
            // the same setup.
            TRemitOptions options;
            options.PaymentCode = QStringLiteral("IPAY");
            options.AdjustmentCode = QStringLiteral("WO");
            options.DeductibleCode = QStringLiteral("DD");
            options.EffectiveDate = QDate(2026, 2, 1);
            TRemitPosting posting(options);
            // Statements counted by their text with the literals of savepoint names dropped.
            QHash<QString, int> ran;
            TSqlDriver &driver = form->Database()->Driver();
            // Rewriting each statement's text takes time inside the timed stretch, so the trace is
            // set only on request, and timings taken with it include that work.
            if (parser.isSet(statements))
                driver.SetStatementTrace([&ran](const QString &sql, const TSqlParams &) {
                    // Static, so each pattern is compiled once and not for every statement.
                    // qm_level1 and qm_level2 both become qm_level and count as one text.
                    static const QRegularExpression level(QStringLiteral("qm_level\\d+"));
                    // A cursor's column list tells nothing; its condition and order do.
                    static const QRegularExpression columns(
                        QStringLiteral("^SELECT m\\.\"_RECNO\",.*? FROM "));
                    // The key is cut to 200 characters after the replacements, so statements that
                    // differ only beyond that are counted together.
                    ++ran[QString(sql)
                              .replace(level, QStringLiteral("qm_level"))
                              .replace(columns, QStringLiteral("SELECT ... FROM "))
                              .left(200)];
                });
            const auto postStart = BenchClock::now();
            // Posting starts from the raw text again, not from the parser above, so its time
            // includes reading the file.
            const TRemitPosting::TResult result = posting.Post835(text);
            const double postMs = MsSince(postStart);
            // Removed before CheckTotals, whose statements are not the posting's, and before ran,
            // which the trace holds by reference, goes out of scope.
            driver.SetStatementTrace({});
            const TTotalsCheck check = CheckTotals(*form->Database());
            // The time is in milliseconds: 500 claims in 2500 ms are 500 / 2.5 = 200 claims a
            // second. The floor of 0.001 keeps the ratio from dividing by zero.
            out << QStringLiteral("%1 %2 claims (%3 postings): parse %4 ms, post %5 ms, "
                                  "%6 claims/s, ratio %7; longest transaction %8 ms; %9; %10")
                       .arg(location.Engine)
                       .arg(claims)
                       .arg(postings)
                       .arg(parseMs, 0, 'f', 1)
                       .arg(postMs, 0, 'f', 0)
                       .arg(claims / (postMs / 1000), 0, 'f', 1)
                       .arg(postMs / qMax(parseMs, 0.001), 0, 'f', 0)
                       .arg(posting.LongestTransactionMs(), 0, 'f', 0)
                       .arg(result == TRemitPosting::TResult::Posted ? QStringLiteral("posted")
                                                                     : posting.Refusal())
                       .arg(check.Text())
                << Qt::endl;
            if (parser.isSet(statements)) {
                // The count comes first in the pair so that the descending sort goes by it; equal
                // counts fall in reverse order of their text.
                QList<std::pair<int, QString>> counted;
                int total = 0;
                for (auto it = ran.begin(); it != ran.end(); ++it) {
                    counted.append({it.value(), it.key()});
                    total += it.value();
                }
                std::sort(counted.begin(), counted.end(), std::greater<>());
                out << QStringLiteral("statements a claim: %1").arg(double(total) / claims, 0, 'f', 1)
                    << Qt::endl;
                // Shown per claim: with 500 claims, a statement run 1500 times prints 3.00 and one
                // run once prints 0.00.
                for (const auto &[count, sql] : counted)
                    out << QStringLiteral("%1  %2").arg(double(count) / claims, 6, 'f', 2).arg(sql)
                        << Qt::endl;
            }
            ResetFormRegistry();
            ResetCommandActions();
        } catch (const EDatabaseError &error) {
            out << error.Message() << Qt::endl;
            return 1;
        }
    }
    return 0;
}
