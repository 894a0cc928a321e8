/*
 * Turns the selected journal lines into the slices, titles and footers of a graph. Gather sums the
 * lines into Slices, Label adds colours and texts to them, and Fill hands the result to the form,
 * so they must run in that order. The tag of the selection decides whether slices stand for
 * practice categories or for employees, and Label reads the slice names accordingly.
 */
#include "statements/journalgraph.h"

#include "data/engine/field.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "reports/graphform.h"
#include "statements/journalselection.h"

#include <QLocale>

namespace {

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

// Category names exist for 1 to 20; a higher category has no name of its own.
constexpr int CategoryCount = 20;

QString FooterDate(const QDate &date)
{
    // Month names stay English whatever the user's locale.
    return QLocale(QLocale::English).toString(date, QStringLiteral("MMMM, d, yyyy"));
}

} // namespace

TJournalGraph::TJournalGraph(TJournalSelection &selection) : Selection(selection) {}

int TJournalGraph::Tag() const
{
    return Selection.Options.Tag;
}

int TJournalGraph::Percent(const TMoney &amount, const TMoney &total)
{
    // Amounts that cancel out would otherwise divide by zero.
    if (total.Units() == 0)
        return 0;
    // Halves go to the even number: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. Each
    // share is rounded alone, so three equal slices show 33 each and add up to 99.
    return int(DivRoundHalfEven(amount.Units() * 100, total.Units()));
}

QColor TJournalGraph::GraphColor(int index)
{
    static const QColor colors[] = {Qt::red,     Qt::yellow,   QColor(0, 128, 0),
                                    Qt::blue,    Qt::cyan,     Qt::magenta,
                                    QColor(128, 0, 0), QColor(0, 0, 128), QColor(128, 0, 128),
                                    QColor(0, 128, 128)};
    // The colours repeat after ten, so index 10 is red again; the index must not be negative.
    return colors[index % 10];
}

QString TJournalGraph::ProviderName(const QString &first, const QString &middle,
                                    const QString &last)
{
    const QString initial = middle.trimmed();
    // A middle name "J" becomes "J. "; a blank one leaves just the single space between first and
    // last name.
    return first + u' ' + (initial.isEmpty() ? QString() : initial + QStringLiteral(". ")) + last;
}

void TJournalGraph::AddToSlice(const QString &key, const TMoney &amount)
{
    // The cut comes before the comparison, so keys alike in their first 40 characters share a
    // slice.
    const QString name = key.left(40);
    for (TGraphSlice &slice : Slices)
        if (slice.Name == name) {
            slice.Amount += amount;
            return;
        }
    // Slices stand in the order their keys first appear, which later decides their colours.
    Slices.append({name, amount, {}, {}});
}

bool TJournalGraph::Gather()
{
    Slices.clear();
    const int tag = Tag();
    TTable *firm = FileForm ? FileForm->Firm : nullptr;
    for (Selection.First(); !Selection.Eof(); Selection.Next()) {
        // True means cancelled; Slices then holds only the lines read so far.
        if (Cancelled && Cancelled())
            return true;
        if (!Selection.RecordPassesTests())
            continue;
        // A code missing from the file counts as a charge of no category.
        const bool found = Selection.SeekCode();
        TKeptRecords &code = *Selection.Code;
        const TMoney extended = Selection.Line(QStringLiteral("EXTENDED")).AsMoney();
        if (tag == jkGraphAnalysis) {
            const int category = found ? int(code.FieldByName(QStringLiteral("GRAPH_CAT")).AsInteger()) : 0;
            // Lines without a category, those with an unknown code included, stay out of the
            // practice analysis.
            if (category < 1)
                continue;
            // Category 3 takes its name from GRAPH3, while 21 or a missing firm table gives
            // "Other". Categories with the same name merge into one slice.
            const QString key = category > CategoryCount || !firm
                                    ? QStringLiteral("Other")
                                    : firm->FieldByName(QStringLiteral("GRAPH%1").arg(category))
                                          .AsString()
                                          .trimmed();
            AddToSlice(key, extended);
            continue;
        }
        const QString type = found ? code.FieldByName(QStringLiteral("CODE_TYPE")).AsString().trimmed().toUpper() : QString();
        const bool payment = IsPaymentType(type);
        // The receipts graph keeps only payments and the other employee graph only what is not a
        // payment.
        if ((tag == jkGraphReceipts) != payment)
            continue;
        // Payment lines are turned round, so one of -75 adds 75 to the slice.
        AddToSlice(Selection.LineText("EMPLOYEE"), payment ? -extended : extended);
    }
    return false;
}

void TJournalGraph::Label()
{
    const int tag = Tag();
    TitleLines.clear();
    FooterLines.clear();
    if (FileForm)
        TitleLines << Text(*FileForm->Firm, "NAME");
    TitleLines << TranslateText(tag == jkGraphBilling    ? QStringLiteral("Billing By Employee")
                                : tag == jkGraphReceipts ? QStringLiteral("Receipts By Employee")
                                                         : QStringLiteral("Practice Analysis"));
    const TJournalOptions &o = Selection.Options;
    // An open end of the service range gets no footer line.
    if (o.ServiceFrom.isValid())
        FooterLines << QStringLiteral("From: ") + FooterDate(o.ServiceFrom);
    if (o.ServiceTo.isValid())
        FooterLines << QStringLiteral("To: ") + FooterDate(o.ServiceTo);

    TMoney total;
    for (const TGraphSlice &slice : std::as_const(Slices))
        total += slice.Amount;
    // Amounts that cancel out leave nothing to share: no labels then.
    const bool labelled = qAbs(total.Units()) > 10;
    // Colours are set even when there are no labels, since Fill passes both on for each slice.
    for (int n = 0; n < Slices.size(); ++n) {
        TGraphSlice &slice = Slices[n];
        slice.Color = GraphColor(n);
        slice.Label.clear();
        if (!labelled)
            continue;
        const QString percent = QString::asprintf("%d", Percent(slice.Amount, total)) + u'%';
        if (tag == jkGraphAnalysis) {
            slice.Label = slice.Name + u' ' + percent;
            continue;
        }
        // A provider not on file is named by its code.
        QString name = slice.Name;
        // Here the slice name is the employee code Gather used as key; a successful seek leaves
        // the employee table on the record read below.
        if (Selection.SeekEmployee(slice.Name)) {
            TTable &employee = *Selection.TableEmployee;
            name = ProviderName(Text(employee, "FIRSTNAME"), Text(employee, "MIDDLE"),
                                Text(employee, "LASTNAME"));
        }
        slice.Label = name + u' ' + percent;
    }
}

void TJournalGraph::Fill(TGraphForm &form) const
{
    form.SetTitle(TitleLines.join(QStringLiteral("<br>")));
    form.SetFooter(FooterLines);
    // Old points go first, so filling the same form again does not add to the earlier graph.
    form.ClearPoints();
    for (const TGraphSlice &slice : Slices)
        form.AddPoint(slice.Amount.ToDouble(), slice.Label, slice.Color);
    // Comes last, once the title, footer and points are all in place.
    form.FormSetup();
}
