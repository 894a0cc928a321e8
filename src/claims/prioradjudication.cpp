#include "claims/prioradjudication.h"

#include <QSet>

namespace {

// Adds the adjustment to the one of its group and reason, or as a new one after them.
void Merge(QList<TPayerAccount::TEntry> &adjustments, const TPayerAccount::TEntry &entry)
{
    for (TPayerAccount::TEntry &adjustment : adjustments)
        if (adjustment.Group == entry.Group && adjustment.Reason == entry.Reason) {
            adjustment.Amount += entry.Amount;
            adjustment.Date = qMax(adjustment.Date, entry.Date);
            return;
        }
    adjustments << entry;
}

// Adjustments of a group and reason that came to nothing tell the receiver nothing.
QList<TPayerAccount::TEntry> Standing(const QList<TPayerAccount::TEntry> &adjustments)
{
    QList<TPayerAccount::TEntry> standing;
    for (const TPayerAccount::TEntry &adjustment : adjustments)
        if (!adjustment.Amount.IsZero())
            standing << adjustment;
    return standing;
}

} // namespace

TPriorAdjudication TPriorAdjudication::Of(const TPayerAccount &account,
                                          const QMap<qint64, TMoney> &charges, bool afterAnother)
{
    QSet<qint64> items{0};
    TMoney charged;
    for (auto it = charges.cbegin(); it != charges.cend(); ++it) {
        items.insert(it.key());
        charged += *it;
    }
    TPriorAdjudication found;
    QMap<qint64, TMoney> settled; // per item, what it paid and adjusted
    QList<TPayerAccount::TEntry> all;
    bool any = false;
    for (const TPayerAccount::TEntry &entry : account.Entries(items)) {
        if (entry.Amount.IsZero())
            continue;
        any = true;
        settled[entry.Item] += entry.Amount;
        found.Date = qMax(found.Date, entry.Date);
        TLine &line = found.Lines[entry.Item];
        line.Date = qMax(line.Date, entry.Date);
        if (entry.Payment) {
            found.Paid += entry.Amount;
            line.Paid += entry.Amount;
            continue;
        }
        if (entry.Group == u"PR")
            found.PatientShare += entry.Amount;
        Merge(line.Adjustments, entry);
        Merge(all, entry);
    }
    if (!any)
        return {};
    // What the payers before it settled of a line it stated as theirs (OA-23), which is no
    // part of its own account: the rest of each line's charge.
    if (afterAnother)
        for (auto it = charges.cbegin(); it != charges.cend(); ++it) {
            const TMoney theirs = *it - settled.value(it.key());
            if (theirs <= TMoney())
                continue;
            const TPayerAccount::TEntry entry{
                it.key(), false, QStringLiteral("OA"), QStringLiteral("23"), theirs, found.Date};
            TLine &line = found.Lines[it.key()];
            line.Date = qMax(line.Date, found.Date);
            Merge(line.Adjustments, entry);
            Merge(all, entry);
            settled[it.key()] += theirs;
        }
    // A partial account stated would not balance the claim.
    TMoney total;
    for (const TMoney &amount : std::as_const(settled))
        total += amount;
    if (total != charged)
        return {};
    // Line by line when it adjudicated every line and none is settled past its charge: what a
    // line lacks is what the posting kept on the bill as a whole (the payer's adjustments of
    // the claim taken off the lines' payments, money posted on no line), and it goes back
    // onto the line's payment, as the payer stated the line.
    bool byLine = true;
    for (auto it = charges.cbegin(); it != charges.cend(); ++it)
        byLine = byLine && *it - settled.value(it.key()) >= TMoney()
                 && (found.Lines.contains(it.key()) || it->IsZero());
    if (byLine) {
        found.Form = TForm::Lines;
        found.ClaimAdjustments = Standing(found.Lines.value(0).Adjustments);
        found.Lines.remove(0);
        for (auto it = found.Lines.begin(); it != found.Lines.end(); ++it) {
            it->Paid += charges.value(it.key()) - settled.value(it.key());
            it->Adjustments = Standing(it->Adjustments);
        }
        return found;
    }
    // Else for the claim as a whole, when it adjusted something: a claim's payment with
    // neither lines nor adjustments to account for it does not balance as a receiver reads it.
    found.ClaimAdjustments = Standing(all);
    if (found.ClaimAdjustments.isEmpty())
        return {};
    found.Form = TForm::Claim;
    found.Lines.clear();
    return found;
}
