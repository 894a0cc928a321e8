/*
 * Works out what a billing code puts on a charge line: its fee and co-pay, and the plain codes a
 * compound code breaks down into. GetCodeFee reads the code and fee tables directly.
 * ExpandCompoundCode touches no table; it asks the lookup function it is given, and
 * CodeFileCompoundLookup builds the one that reads the code table.
 */
#include "billing/linedefaults.h"

#include "billing/ledgerrules.h"
#include "billing/tablefields.h"
#include "data/fileform.h"

using billing::Field;
using billing::Text;

namespace {

bool NearZero(TMoney amount)
{
    return amount.Units() < 1 && amount.Units() > -1;
}

bool NearZero(const TDecimal &value)
{
    const TDecimal limit(1, 4);
    return value < limit && value > -limit;
}

} // namespace

void GetCodeFee(const QString &code, const QString &feeSchedule, TMoney &fee, TMoney &coPay)
{
    // Cleared before the first return, so an unknown code gives zeros and not the caller's old
    // values.
    fee = TMoney();
    coPay = TMoney();
    TFileForm &files = PracticeData();
    const QString billCode = code.trimmed();
    if (billCode.isEmpty() || !billing::OwnCursor(*files.Code, QStringLiteral("CODE"))
                                   ->FindKey({billCode}))
        return;
    auto rows = billing::OwnCursor(*files.FeeDetail, QStringLiteral("BILL_CODE"));
    const QString schedule = feeSchedule.trimmed();
    if (schedule.isEmpty()) {
        // The range covers the first key field alone, so it takes the code's rows of every
        // schedule; the first in index order wins.
        rows->SetRange({billCode}, {billCode});
        if (rows->IsEmpty())
            return;
        rows->First();
    } else if (!rows->FindKey({billCode, schedule})) {
        return;
    }
    TTable &row = *rows;
    fee = Field(row, "AMOUNT").AsMoney();
    if (NearZero(fee))
        return;
    coPay = Field(row, "CO_PAY").AsMoney();
    // CO_PAY wins when filled in. Otherwise a fee of 80.00 with PERCENT 20 and COPAY_BASE off
    // gives 16.00.
    if (NearZero(coPay)) {
        const TDecimal percent = Field(row, "PERCENT").AsDecimal();
        coPay = TMoney();
        if (!NearZero(percent))
            coPay = MoneyPercent(Field(row, "COPAY_BASE").AsBoolean()
                                     ? Field(row, "ALLOWED").AsMoney()
                                     : fee,
                                 percent);
    }
    if (!NearZero(coPay))
        coPay = coPay.RoundedToCents();
}

std::optional<QList<TCompoundEntry>> ExpandCompoundCode(const QString &code,
                                                        const TCompoundLookup &lookup)
{
    QList<TCompoundEntry> current{{code.trimmed(), TDecimal::FromInteger(1)}};
    // A code that contains itself, at any depth, never ends: it is refused like one that
    // is too large.
    constexpr int MaxPasses = 1000;
    // Each pass opens one level. With A made of B and C, and B of D and E, the list goes A, then B
    // C, then D E C; the next pass meets no compound and returns it.
    for (int pass = 0; pass < MaxPasses; ++pass) {
        QList<TCompoundEntry> next;
        bool metCompound = false;
        for (const TCompoundEntry &entry : current) {
            const auto components = lookup(entry.Code);
            if (!components || components->isEmpty()) {
                next << entry;
            } else {
                metCompound = true;
                next << *components;
            }
            // 100 entries pass, 101 do not. A code made of just itself never grows and runs into
            // MaxPasses instead.
            if (next.size() > MaxCompoundLines)
                return std::nullopt;
        }
        if (!metCompound)
            return next;
        current = next;
    }
    return std::nullopt;
}

TCompoundLookup CodeFileCompoundLookup()
{
    // std::function needs a copyable callable, so the cursor is held by shared_ptr: copies of the
    // lookup share it and its position.
    auto codes = std::shared_ptr<TTable>(
        billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE")).release());
    return [codes](const QString &code) -> std::optional<QList<TCompoundEntry>> {
        if (!codes->FindKey({code.trimmed()}))
            return std::nullopt;
        QList<TCompoundEntry> components;
        if (!Field(*codes, "COMPOUND").AsBoolean())
            return components;
        for (int n = 1; n <= 5; ++n) {
            const QString member =
                Text(*codes, QStringLiteral("CODE%1").arg(n).toLatin1().constData());
            // A gap does not end the list: CODE1 and CODE3 filled give two components, each with
            // the UNITS of its own number.
            if (member.isEmpty())
                continue;
            components << TCompoundEntry{
                member, Field(*codes, QStringLiteral("UNITS%1").arg(n).toLatin1().constData())
                            .AsDecimal()};
        }
        return components;
    };
}
