// Times the claim-side lists on a generated practice (quil_genpractice): "Bill Management"
// opened, narrowed to "Any Unpaid Balance" and to "Unpaid by Insurance" and sorted by
// "Balance", and "Unbilled Visits" with a name search, each to its first screen; each step
// against reading the same screen of rows raw through the same driver in the same run. A
// measurement, not a test: it exits 1 only when it could not measure.

#include "practicebench.h"
#include "rawtables.h"

#include "claims/billstatusfilter.h"
#include "claims/billstatusform.h"
#include "data/engine/errors.h"
#include "data/engine/filterexpression.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/views/tablemodel.h"
#include "emr/unbilledvisitsform.h"
#include "framework/dbgrid.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTextStream>

namespace {

// Lets the window finish what it queued and paints it, as the screen would.
void Paint(QWidget *widget)
{
    // The queue is run first so that a pending resize or model change is settled before drawing.
    // repaint() then draws at once, where update() would only queue the work, so a clock read
    // after this call includes the drawing.
    QCoreApplication::processEvents();
    widget->repaint();
}

// Number of rows that reach into the viewport, found from the row under its bottom pixel, so a row
// cut off by the edge counts too. It takes the grid to be scrolled to the top: row index 27 at the
// bottom means 28 rows. rowAt() gives -1 when the rows end above the edge, and then the model's
// whole count is the answer. At least 1 is returned, so a raw read never gets LIMIT 0.
int VisibleRows(TDBGrid *grid)
{
    const int last = grid->rowAt(grid->viewport()->height() - 1);
    const int rows = last < 0 ? grid->model()->rowCount() : last + 1;
    return std::max(rows, 1);
}

// One line of the report. Engine and Raw gain one time in milliseconds per run, while Rows is
// overwritten by each run and so keeps the last count. Rows is the model's count after the step,
// not the number of rows on the screen.
struct TStep
{
    QString Name;
    QList<double> Engine, Raw;
    int Rows = 0;
};

// Runs both sides of each step in turn within the same run and gathers their times by step name.
// The form is held by reference and must outlive this object, whose raw reads go through that
// form's database.
class TClaimListBench
{
public:
    TClaimListBench(TFileForm &form, int repeats)
        : m_form(form), m_raw(*form.Database()), m_repeats(repeats)
    {}

    void Run()
    {
        BillManagement();
        UnbilledVisits();
    }

    // Call it after Run(). The lines come out in the order in which the steps were first timed.
    void Report(QTextStream &out, const QString &engine) const
    {
        out << engine << ": claim-side lists, median and worst of " << m_repeats << " runs"
            << Qt::endl;
        TRunTable table(out, QStringLiteral("step"), QStringLiteral("rows"));
        for (const TStep &step : m_steps)
            table.Line(step.Name, step.Engine, step.Raw, step.Rows);
    }

private:
    // Finds a step by its name or appends an empty one, so the engine and raw times meet on one
    // line only if both callers spell the name alike. The reference is good until the next new
    // step, since appending can move the list's items; callers therefore ask again each time
    // instead of keeping it.
    TStep &Step(const QString &name)
    {
        for (TStep &step : m_steps)
            if (step.Name == name)
                return step;
        m_steps.append({name, {}, {}, 0});
        return m_steps.last();
    }

    // The filter as the engine states it in SQL: the raw side reads the same rows.
    QString Condition(int table, const QString &filterText, TSqlParams &params)
    {
        // No filter gives no condition and leaves params untouched; ReadWhere then drops the WHERE
        // clause altogether.
        if (filterText.isEmpty())
            return {};
        const TFilterExpression filter(filterText, m_raw.Info(table)->Fields);
        return filter.ToSql([](const QString &name) { return Quote(name); }, params);
    }

    // One screen of bills raw in the order of tag, with the patient's name of each.
    void RawBills(const QString &tag, const QString &filterText, int rows)
    {
        TSqlParams params;
        const QString where = Condition(PracticeTable::Invoice, filterText, params);
        const QList<QVariantList> screen =
            ReadWhere(PracticeTable::Invoice, tag, where, params, rows);
        const int patient = m_raw.Field(PracticeTable::Invoice, QStringLiteral("PATIENT"));
        // The patients found are thrown away: the lookups are there for their cost, one for each
        // bill on the screen.
        for (const QVariantList &row : screen)
            m_raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"),
                        {row.value(patient).toString().trimmed()}, false, 1);
    }

    // Reads the first rows of a table in the order of a tag, with every field fetched. The values
    // in params must stand in the order of the question marks in where.
    QList<QVariantList> ReadWhere(int table, const QString &tag, const QString &where,
                                  const TSqlParams &params, int rows)
    {
        const auto info = m_raw.Info(table);
        const TTagInfo &key = m_raw.Tag(*info, tag);
        QStringList columns;
        for (const TFieldDef &def : info->Fields)
            columns << Quote(def.Name);
        // The direction is used twice in the statement, for the key and for the record number that
        // settles equal keys. A descending tag and 28 rows end it with "key DESC, recno DESC LIMIT
        // 28".
        const QString order = key.Def.Descending ? QStringLiteral(" DESC") : QString();
        const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4%5, %6%5 LIMIT %7")
                                .arg(columns.join(u','), Quote(info->Name),
                                     where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where,
                                     Quote(key.Column), order, Quote(RecnoColumn))
                                .arg(rows);
        TStatementLease statement(m_form.Database()->Driver(), sql);
        statement->Bind(params);
        statement->Exec();
        QList<QVariantList> result;
        while (statement->Next()) {
            // Values keep the order of info->Fields, which is also the SELECT's column order, so
            // an index from m_raw.Field() picks the right value out of a row.
            QVariantList values;
            for (int i = 0; i < info->Fields.size(); ++i)
                values << statement->Value(i, info->Fields[i]);
            result << values;
        }
        return result;
    }

    void BillManagement()
    {
        // These filters serve the raw side only. The form reaches the same states through its
        // combo boxes, so the two must be kept in step when either is changed.
        TBillStatusFilter anyUnpaid, byInsurance, balance;
        anyUnpaid.Unpaid = TBillStatusFilter::UnpaidAny;
        byInsurance.Unpaid = TBillStatusFilter::UnpaidInsurance;
        // Copied after Unpaid is set, because the sort step runs with the insurance filter of the
        // step before still applied.
        balance = byInsurance;
        balance.Sort = TBillStatusFilter::SortBalance;
        for (int run = 0; run < m_repeats; ++run) {
            auto start = BenchClock::now();
            TBillStatusForm *form = OpenBillStatusForm();
            // A fixed size keeps the number of visible rows, and with it the raw side's LIMIT,
            // alike from run to run.
            form->resize(1000, 700);
            Paint(form);
            Step(QStringLiteral("3a bill management: open, first screen")).Engine << MsSince(start);
            Step(QStringLiteral("3a bill management: open, first screen")).Rows = form->Model()->rowCount();
            // Measured once, on the unfiltered list, and used for all four raw reads. A filter
            // that leaves 3 bills still asks for a full screen, and the query simply returns the
            // 3.
            const int rows = VisibleRows(form->DBGrid1);
            start = BenchClock::now();
            RawBills(QStringLiteral("DATE_DESC"), {}, rows);
            Step(QStringLiteral("3a bill management: open, first screen")).Raw << MsSince(start);

            start = BenchClock::now();
            // The enum value serves as the combo box index, so the items must stand in the order
            // of the enum.
            form->ComboBoxUnpaid->setCurrentIndex(TBillStatusFilter::UnpaidAny);
            form->BitBtnApply->click();
            Paint(form);
            Step(QStringLiteral("3b apply Any Unpaid Balance")).Engine << MsSince(start);
            Step(QStringLiteral("3b apply Any Unpaid Balance")).Rows = form->Model()->rowCount();
            start = BenchClock::now();
            RawBills(QStringLiteral("DATE_DESC"), anyUnpaid.FilterText(), rows);
            Step(QStringLiteral("3b apply Any Unpaid Balance")).Raw << MsSince(start);

            start = BenchClock::now();
            form->ComboBoxUnpaid->setCurrentIndex(TBillStatusFilter::UnpaidInsurance);
            form->BitBtnApply->click();
            Paint(form);
            Step(QStringLiteral("3c apply Unpaid by Insurance")).Engine << MsSince(start);
            Step(QStringLiteral("3c apply Unpaid by Insurance")).Rows = form->Model()->rowCount();
            start = BenchClock::now();
            RawBills(QStringLiteral("DATE_DESC"), byInsurance.FilterText(), rows);
            Step(QStringLiteral("3c apply Unpaid by Insurance")).Raw << MsSince(start);

            start = BenchClock::now();
            form->ComboBoxSort->setCurrentIndex(TBillStatusFilter::SortBalance);
            form->ComboBoxSortChange();
            Paint(form);
            Step(QStringLiteral("3d switch the sort to Balance")).Engine << MsSince(start);
            start = BenchClock::now();
            RawBills(QStringLiteral("BALANCE"), balance.FilterText(), rows);
            Step(QStringLiteral("3d switch the sort to Balance")).Raw << MsSince(start);
            Step(QStringLiteral("3d switch the sort to Balance")).Rows = form->Model()->rowCount();
            form->close();
            // Objects handed to deleteLater() wait for a DeferredDelete event, which
            // processEvents() does not deliver. Sending it here, outside the timed stretches,
            // clears them away before the next run opens its form.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The most common last name's first four letters, as a clerk types them.
    QString CommonPrefix()
    {
        // Names that occur equally often are ordered by the name itself, so the same data gives
        // the same prefix each time. Blanks are trimmed before cutting, so they use up none of the
        // four letters: "Johnson" gives "JOHN", and "Lee" gives "LEE".
        const QString sql = QStringLiteral(
                                "SELECT \"LASTNAME\" FROM %1 WHERE COALESCE(\"LASTNAME\", '') <> "
                                "'' GROUP BY \"LASTNAME\" ORDER BY COUNT(*) DESC, \"LASTNAME\" "
                                "LIMIT 1")
                                .arg(PracticeSql(PracticeTable::Patient));
        return m_raw.Scalar(sql, {}).toString().trimmed().left(4).toUpper();
    }

    void UnbilledVisits()
    {
        // Found once, ahead of the clock, so the grouping query weighs on neither side.
        const QString prefix = CommonPrefix();
        for (int run = 0; run < m_repeats; ++run) {
            auto start = BenchClock::now();
            TUnbilledVisitsForm *form = OpenUnbilledVisits(TUnbilledVisitsForm::UnbilledMode);
            form->resize(1000, 700);
            // The search is set before the first paint, so opening, searching and drawing make up
            // one time.
            form->SetSearchText(prefix);
            Paint(form);
            const QString step = QStringLiteral("4 unbilled visits with a name search");
            Step(step).Engine << MsSince(start);
            Step(step).Rows = form->Model()->rowCount();
            const int rows = VisibleRows(form->DBGrid1);

            // Raw: the patients of the prefix, then a screen of their waiting visits.
            start = BenchClock::now();
            const QList<QVariantList> patients = m_raw.Equal(
                PracticeTable::Patient, QStringLiteral("NAME"), {prefix}, true);
            const int code = m_raw.Field(PracticeTable::Patient, QStringLiteral("CODE"));
            QStringList codes;
            for (const QVariantList &row : patients)
                codes << QStringLiteral("(PATIENT = %1)")
                             .arg(FilterLiteral(row.value(code).toString().trimmed()));
            TSqlParams params;
            QString where = Condition(PracticeTable::Visit, codes.join(QStringLiteral(" OR ")),
                                      params);
            const auto info = m_raw.Info(PracticeTable::Visit);
            // The status condition is a half-open range on the tag's stored key: from the key for
            // "L" up to, but not including, its successor. Stated on the key column, it can be
            // answered from an index on that column.
            const QByteArray low = m_raw.SearchKey(PracticeTable::Visit, QStringLiteral("STATUS"),
                                                   {QStringLiteral("L")}, true);
            where = QStringLiteral("%1 >= ? AND %1 < ?%2")
                        .arg(Quote(m_raw.Tag(*info, QStringLiteral("STATUS")).Column),
                             where.isEmpty() ? QString() : QStringLiteral(" AND ") + where);
            // Question marks are filled by position, and the status range stands before the
            // patient condition in the text. Prepending the upper bound and then the lower turns
            // [p1, p2] into [low, high, p1, p2]; swapping these two lines would swap the bounds.
            params.prepend({KeySuccessor(low), KeyDef});
            params.prepend({low, KeyDef});
            const QList<QVariantList> screen =
                ReadWhere(PracticeTable::Visit, QStringLiteral("STATUS"), where, params, rows);
            const int patient = m_raw.Field(PracticeTable::Visit, QStringLiteral("PATIENT"));
            for (const QVariantList &row : screen)
                m_raw.Equal(PracticeTable::Patient, QStringLiteral("CODE"),
                            {row.value(patient).toString().trimmed()}, false, 1);
            Step(step).Raw << MsSince(start);
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TFileForm &m_form;
    TRaw m_raw;
    int m_repeats;
    QList<TStep> m_steps;
};

} // namespace

int main(int argc, char *argv[])
{
    // Must be set before QApplication is constructed, which is when the platform plugin is chosen.
    // With "offscreen" the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times bill management and the unbilled visits against reading their rows raw."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption repeats(QStringLiteral("repeats"),
                                     QStringLiteral("Runs of each side (median reported)."),
                                     QStringLiteral("n"), QStringLiteral("5"));
    parser.addOption(repeats);
    // process() ends the program itself on --help or an unknown option, so nothing below runs
    // then.
    parser.process(app);

    QTextStream out(stdout);
    TPracticeLocation location;
    QString why;
    if (!locationOptions.Read(parser, location, why)) {
        out << why << Qt::endl;
        return 1;
    }
    out << RunHeading(location) << Qt::endl;
    try {
        // Declared before the form so that it is destroyed after it.
        TBenchHost host;
        auto form = StartPractice(location, host);
        CurrentEmployee = QStringLiteral("BENCH");
        // Anything that asks is answered at once; a message is a finding of the run.
        TMessageRecorder messages;
        // Text that is not a number converts to 0, and 0 or less becomes 1, so each step has at
        // least one time to take a median from.
        TClaimListBench bench(*form, qMax(1, parser.value(repeats).toInt()));
        bench.Run();
        bench.Report(out, location.Engine);
        out << "messages: " << messages.Count() << Qt::endl;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
